// WinHelpA: the help file of the data directory in a viewer window of its own.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <cstdlib>
#include <unistd.h>

#include "platform/ui/ui_testing.h"
#include "platform/ui/user_interface.h"

namespace {

// Points the layer at a data directory of the test's own for one test.
class HelpViewer : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(startQtApplication());
        ASSERT_TRUE(dataDir.isValid());
        const char* old = std::getenv("VELORIN_DATA_DIR");
        hadOld = old != nullptr;
        if (hadOld) oldValue = old;
        setenv("VELORIN_DATA_DIR", qPrintable(dataDir.path()), 1);
    }
    void TearDown() override
    {
        if (hadOld)
            setenv("VELORIN_DATA_DIR", oldValue.c_str(), 1);
        else
            unsetenv("VELORIN_DATA_DIR");
        if (qtHelpViewer() != nullptr) qtHelpViewer()->close();
    }
    static void write(const QString& path, const char* text)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    static QString shownText()
    {
        auto* browser = qtHelpViewer() != nullptr ? qtHelpViewer()->findChild<QTextBrowser*>() : nullptr;
        return browser != nullptr ? browser->toPlainText() : QString();
    }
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
    QTemporaryDir current;
    write(current.filePath("vlr100e.hlp"), "<h1>Wrong place</h1>");
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(current.path()));
    const BOOL shown = WinHelpA(nullptr, "vlr100e.hlp", HELP_FINDER, 0);
    QDir::setCurrent(before);
    EXPECT_EQ(shown, FALSE);
    ASSERT_NE(qtHelpViewer(), nullptr);
    EXPECT_TRUE(qtHelpViewer()->isVisible());
    EXPECT_TRUE(shownText().contains("could not be found"));
    EXPECT_FALSE(shownText().contains("Wrong place"));
}

TEST(InstalledHelpFile, RendersAsHtml)
{
    ASSERT_TRUE(startQtApplication());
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

TEST_F(HelpViewer, OneViewerIsReused)
{
    write(dataDir.filePath("vlr100e.hlp"), "<h1>Topics</h1>");
    WinHelpA(nullptr, "vlr100e.hlp", HELP_FINDER, 0);
    QWidget* first = qtHelpViewer();
    WinHelpA(nullptr, "vlr100e.hlp", HELP_FINDER, 0);
    EXPECT_EQ(qtHelpViewer(), first);
}

}  // namespace
