// WinHelpA: the help file of the data directory in a viewer window of its
// own, with the program's icon, on the screen of the program's window;
// Escape closes it. The tests run with two screens side by side.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QAbstractTextDocumentLayout>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextLayout>
#include <QTextTable>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

#include "platform/ui/ui_testing.h"
#include "platform/ui/user_interface.h"
#include "tests/support/test_window.h"

namespace {

// Qt's offscreen platform reads its screens from a file named with the
// platform; it must be set before Qt starts, so before any test runs.
const bool twoScreens = [] {
    // The process id keeps test programs that run at the same time from writing to the same file.
    const std::string path = testing::TempDir() + "velorin_help_screens_" + std::to_string(getpid()) + ".json";
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before Qt reads it. The right screen starts at x 1024, where the left one ends, and is
    // smaller.
    std::ofstream(path) << R"({"screens": [)"
                           R"({"name": "left", "x": 0, "y": 0, "width": 1024, "height": 768},)"
                           R"({"name": "right", "x": 1024, "y": 0, "width": 800, "height": 600}]})";
    // The last argument replaces a platform already set in the environment; the placement tests
    // need exactly these two screens.
    setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + path).c_str(), 1);
    return true;
}();

// Points the layer at a data directory of the test's own for one test.
class HelpViewer : public testing::Test {
protected:
    // Saves the variable and then replaces it, after the program's own data directory has been
    // asked for under the old value. TearDown undoes the change.
    void SetUp() override
    {
        ASSERT_TRUE(startQtApplication());
        ASSERT_TRUE(dataDir.isValid());
        qtDataDirectory();  // the program's own resources (its icon) stay the build tree's
        const char* old = std::getenv("VELORIN_DATA_DIR");
        // Remembered apart from the text, so that TearDown can tell a variable that was not set
        // from one set to an empty value.
        hadOld = old != nullptr;
        // Copied into a string, because the setenv below may invalidate the pointer getenv
        // returned.
        if (hadOld) oldValue = old;
        setenv("VELORIN_DATA_DIR", qPrintable(dataDir.path()), 1);
    }
    void TearDown() override
    {
        if (hadOld)
            setenv("VELORIN_DATA_DIR", oldValue.c_str(), 1);
        else
            unsetenv("VELORIN_DATA_DIR");
        // The viewer outlives the call that opened it, so it is closed here and does not stay
        // visible into the next test.
        if (qtHelpViewer() != nullptr) qtHelpViewer()->close();
    }
    static void write(const QString& path, const char* text)
    {
        // The QFile closes when the function returns, so the text is on disk before WinHelpA looks
        // for it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    // Gives an empty string without a viewer or a browser. A check that some text is absent
    // therefore proves something only next to one that finds text.
    static QString shownText()
    {
        auto* browser = qtHelpViewer() != nullptr ? qtHelpViewer()->findChild<QTextBrowser*>() : nullptr;
        return browser != nullptr ? browser->toPlainText() : QString();
    }
    // New for each test and deleted with the fixture, so a help file written by one test is not
    // there for another.
    QTemporaryDir dataDir;
    bool hadOld = false;
    std::string oldValue;
};

TEST_F(HelpViewer, ShowsTheTopicsPageOfTheHelpFile)
{
    write(dataDir.filePath("vlr100e.hlp"),
          "<html><body><h1>Help Topics</h1><p>Compose, then <b>Play</b>.</p></body></html>");
    EXPECT_EQ(WinHelpA(nullptr, "vlr100e.hlp", HELP_FINDER, 0), TRUE);
    ASSERT_NE(qtHelpViewer(), nullptr);
    EXPECT_TRUE(qtHelpViewer()->isVisible());
    EXPECT_EQ(qtHelpViewer()->windowModality(), Qt::NonModal);
    EXPECT_TRUE(shownText().contains("Help Topics"));
    EXPECT_TRUE(shownText().contains("Compose, then Play."));  // rendered as HTML, not shown as source
    EXPECT_FALSE(shownText().contains("<h1>"));
    saveScreenshot(qtHelpViewer(), "help_viewer");
}

TEST_F(HelpViewer, AMissingFileSaysSoAndTheCurrentDirectoryIsNotSearched)
{
    // A decoy: the file exists here under the right name, while the data directory stays empty.
    QTemporaryDir current;
    write(current.filePath("vlr100e.hlp"), "<h1>Wrong place</h1>");
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(current.path()));
    const BOOL shown = WinHelpA(nullptr, "vlr100e.hlp", HELP_FINDER, 0);
    // Put back before the checks, so that a failing ASSERT cannot leave later tests in a directory
    // that is about to be deleted.
    QDir::setCurrent(before);
    // The call reports failure and still shows the viewer, which carries the message for the user.
    EXPECT_EQ(shown, FALSE);
    ASSERT_NE(qtHelpViewer(), nullptr);
    EXPECT_TRUE(qtHelpViewer()->isVisible());
    EXPECT_TRUE(shownText().contains("could not be found"));
    EXPECT_FALSE(shownText().contains("Wrong place"));
}

TEST(InstalledHelpFile, RendersAsHtml)
{
    ASSERT_TRUE(startQtApplication());
    // These tests do without the fixture's temporary directory: with the variable gone, the help
    // file comes from the build's own data directory.
    unsetenv("VELORIN_DATA_DIR");
    // The build copies it there.
    ASSERT_TRUE(QFile::exists(qtDataDirectory() + "/vlr100e.hlp")) << qtDataDirectory().toStdString();
    EXPECT_EQ(WinHelpA(nullptr, "vlr100e.hlp", HELP_FINDER, 0), TRUE);
    auto* browser = qtHelpViewer()->findChild<QTextBrowser*>();
    ASSERT_NE(browser, nullptr);
    EXPECT_FALSE(browser->toPlainText().trimmed().isEmpty());
    EXPECT_FALSE(browser->toPlainText().contains("</"));  // markup rendered, not shown
    saveScreenshot(qtHelpViewer(), "help_viewer_installed");
    qtHelpViewer()->close();
}

TEST_F(HelpViewer, EscapeClosesIt)
{
    write(dataDir.filePath("vlr100e.hlp"), "<h1>Topics</h1>");
    WinHelpA(nullptr, "vlr100e.hlp", HELP_FINDER, 0);
    ASSERT_NE(qtHelpViewer(), nullptr);
    // Sent to the browser inside the viewer, where a user's keys would go, so Escape has to work
    // from there too.
    QTest::keyClick(qtHelpViewer()->findChild<QTextBrowser*>(), Qt::Key_Escape);
    // Whether closing destroys the viewer or only hides it is left open; both count as closed.
    EXPECT_TRUE(qtHelpViewer() == nullptr || !qtHelpViewer()->isVisible());
    // and opens again
    EXPECT_EQ(WinHelpA(nullptr, "vlr100e.hlp", HELP_FINDER, 0), TRUE);
    ASSERT_NE(qtHelpViewer(), nullptr);
    EXPECT_TRUE(qtHelpViewer()->isVisible());
}

TEST_F(HelpViewer, CarriesTheProgramsIcon)
{
    write(dataDir.filePath("vlr100e.hlp"), "<h1>Topics</h1>");
    ASSERT_TRUE(registerTestWindowClass(plainWindowProc));
    HWND owner = createTestWindow(100, 100, 300, 200);
    WinHelpA(owner, "vlr100e.hlp", HELP_FINDER, 0);
    ASSERT_NE(qtHelpViewer(), nullptr);
    const QImage own = qtWidgetOf(owner)->windowIcon().pixmap(32, 32).toImage();
    // Two null images compare equal, so without this a program window with no icon would let the
    // comparison below pass.
    ASSERT_FALSE(own.isNull());
    EXPECT_EQ(qtHelpViewer()->windowIcon().pixmap(32, 32).toImage(), own);
    DestroyWindow(owner);
}

// Where a line of a table cell begins, the text before it ends a word.
int wordsBrokenInTables(QTextDocument* document)
{
    int broken = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (QTextCursor(block).currentTable() == nullptr) continue;
        const QString text = block.text();
        QTextLayout* layout = block.layout();
        // Starts at the second line, because the first begins the block and has nothing before it
        // to break.
        for (int i = 1; i < layout->lineCount(); ++i) {
            const int start = layout->lineAt(i).textStart();
            // A break is wrong only between two letters or digits. If "Accompaniment" is split
            // after "Accomp", start is 6 and characters 5 and 6 are both letters; after a space or
            // a hyphen the character before is neither, and the break is allowed.
            if (start > 0 && text[start - 1].isLetterOrNumber() && text[start].isLetterOrNumber()) {
                ADD_FAILURE() << "broken: " << text.left(start).toStdString() << " | " << text.mid(start).toStdString();
                ++broken;
            }
        }
    }
    return broken;
}

TEST(InstalledHelpFile, TableCellsBreakOnlyBetweenWordsAtAnyWidth)
{
    ASSERT_TRUE(startQtApplication());
    unsetenv("VELORIN_DATA_DIR");
    ASSERT_TRUE(QFile::exists(qtDataDirectory() + "/vlr100e.hlp")) << qtDataDirectory().toStdString();   // the build copies it
    ASSERT_EQ(WinHelpA(nullptr, "vlr100e.hlp", HELP_FINDER, 0), TRUE);
    QWidget* viewer = qtHelpViewer();
    auto* browser = viewer->findChild<QTextBrowser*>();
    const QSize opened = viewer->size();
    for (const int width : {opened.width(), 420, 300, 200}) {
        SCOPED_TRACE(width);
        viewer->resize(width, opened.height());
        // Lets the new size reach the browser inside the viewer before its document is measured.
        QCoreApplication::processEvents();
        // Called for its effect, not for its result: the line positions read next must belong to
        // the new width.
        browser->document()->documentLayout()->documentSize();  // laid out to its end
        EXPECT_EQ(wordsBrokenInTables(browser->document()), 0);
    }
    saveScreenshot(viewer, "help_viewer_narrow");
    viewer->close();
}

// With both flags false, a row asks only that the viewer lies wholly on the right screen.
struct PlacementRow {
    const char* where;
    QRect owner;       // the program window's client area, in the screens' space
    int screen;        // the screen that shows it: 0 left, 1 right
    bool besideRight;  // the viewer's frame lies wholly to the right of the window's
    bool besideLeft;
};
// where                                owner rect                    screen right  left
const PlacementRow placementRows[] = {
    {"room on the right", QRect(40, 60, 300, 200), 0, true, false},
    {"room on the left only", QRect(600, 60, 300, 200), 0, false, true},
    {"on the right screen", QRect(1040, 40, 200, 150), 1, true, false},
    {"at the right screen's edge", QRect(1620, 300, 200, 200), 1, false, true},
    {"no room either side", QRect(1300, 380, 300, 200), 1, false, false},
    {"wider than the room", QRect(1034, 10, 700, 500), 1, false, false},
};

TEST_F(HelpViewer, OpensWhollyOnTheScreenThatShowsTheProgramWindow)
{
    write(dataDir.filePath("vlr100e.hlp"), "<h1>Topics</h1>");
    ASSERT_TRUE(registerTestWindowClass(plainWindowProc));
    const QList<QScreen*> screens = QGuiApplication::screens();
    // The rows index this list, so a platform with fewer screens has to stop the test here.
    ASSERT_EQ(screens.size(), 2);
    for (const PlacementRow& row : placementRows) {
        SCOPED_TRACE(row.where);
        HWND owner = createTestWindow(row.owner.x(), row.owner.y(), row.owner.width(), row.owner.height());
        ShowWindow(owner, SW_SHOWNORMAL);
        QWidget* frame = qtWidgetOf(owner);
        // Checks the premise of the row first: the viewer's place means nothing if the program
        // window is on another screen.
        ASSERT_EQ(frame->screen(), screens[row.screen]);
        WinHelpA(owner, "vlr100e.hlp", HELP_FINDER, 0);
        QWidget* viewer = qtHelpViewer();
        ASSERT_NE(viewer, nullptr);
        const QRect area = screens[row.screen]->availableGeometry();
        EXPECT_EQ(viewer->screen(), screens[row.screen]);
        EXPECT_TRUE(area.contains(viewer->frameGeometry()))
            << viewer->frameGeometry().x() << "," << viewer->frameGeometry().y() << " "
            << viewer->frameGeometry().width() << "x" << viewer->frameGeometry().height();
        // The right screen covers x 1024 to 1823. A window from 1620 to 1819 leaves no room on its
        // right, so the viewer must go left; one from 1300 to 1599 leaves 276 pixels on the left
        // and 224 on the right, too few for either side.
        if (row.besideRight) {
            EXPECT_GT(viewer->frameGeometry().left(), frame->frameGeometry().right());
        }
        if (row.besideLeft) {
            EXPECT_LT(viewer->frameGeometry().right(), frame->frameGeometry().left());
        }
        // Closed for each row, so the next call has to place the viewer anew for another owner.
        viewer->close();
        DestroyWindow(owner);
    }
}

TEST_F(HelpViewer, OneViewerIsReused)
{
    write(dataDir.filePath("vlr100e.hlp"), "<h1>Topics</h1>");
    WinHelpA(nullptr, "vlr100e.hlp", HELP_FINDER, 0);
    QWidget* first = qtHelpViewer();
    WinHelpA(nullptr, "vlr100e.hlp", HELP_FINDER, 0);
    // The first viewer is still open at the second call, and the same pointer shows that no second
    // window was made.
    EXPECT_EQ(qtHelpViewer(), first);
}

}  // namespace
