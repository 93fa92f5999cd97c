// The About box: its lines, and the three ways of closing it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>

#include "shell/shell_testing.h"
#include "tests/support/program_run.h"
#include "tests/support/shell_window.h"

namespace {

std::string controlText(QWidget* dialog, int controlId)
{
    // The cast gives null for a control that is not a label; the substitute text then fails the
    // caller's comparison with a readable message instead of a crash.
    auto* label = qobject_cast<QLabel*>(dialogControl(dialog, controlId));
    return label != nullptr ? label->text().toStdString() : std::string("(not a text control)");
}

TEST(About, ShowsNameVersionAndCopyrightNotice)
{
    mainWindow();
    // The checks sit in a callback, so a dialog that never opened would pass unnoticed without
    // this flag.
    bool opened = false;
    answerDialog(commandAbout, [&](QWidget* dialog) {
        opened = true;
        EXPECT_EQ(dialog->windowTitle().toStdString(), "About");
        EXPECT_EQ(controlText(dialog, 1076), "Velorin");
        EXPECT_EQ(controlText(dialog, 1077), "Version 1.00E");
        EXPECT_EQ(controlText(dialog, 1079), copyrightNotice);
        // The label was compared with this same constant, so its wording needs a check of its own.
        EXPECT_NE(std::string(copyrightNotice).find("Copyright"), std::string::npos);
        // shown whole, on one line
        auto* notice = qobject_cast<QLabel*>(dialogControl(dialog, 1079));
        ASSERT_NE(notice, nullptr);
        const QFontMetrics metrics(notice->font());
        // The text's width in the label's own font must fit the label, or the end of the notice
        // would be cut off.
        EXPECT_LE(metrics.horizontalAdvance(notice->text()), notice->width());
        EXPECT_GE(notice->height(), metrics.height());
        EXPECT_LE(notice->geometry().right(), dialog->width());
        // The hidden Cancel button lies beyond the dialog's right edge.
        QWidget* cancel = dialogControl(dialog, IDCANCEL);
        ASSERT_NE(cancel, nullptr);
        // Pixel columns run from 0 to width - 1, so in a dialog 300 wide the button may start at
        // 299 at the earliest.
        EXPECT_GE(cancel->geometry().left(), dialog->width() - 1);
        saveArtefact(dialog, "dialog_about");
        closeDialog(dialog, Closing::OkButton);
    });
    EXPECT_TRUE(opened);
}

// The template's icon control, named 128, shows the program's own icon at
// the size of a standard icon, as the build rendered it.
TEST(About, ShowsTheProgramsIcon)
{
    mainWindow();
    const QImage expected(QString::fromStdString(buildPath("share/icons/hicolor/32x32/apps/org.velorin.Velorin.png")));
    // A missing or unreadable file gives a null image; stopping here tells that apart from a wrong
    // icon.
    ASSERT_FALSE(expected.isNull());
    bool opened = false;
    answerDialog(commandAbout, [&](QWidget* dialog) {
        opened = true;
        const QLabel* icon = nullptr;
        // The icon is found by its having a pixmap, not by control number; if several labels had
        // one, the last would be taken.
        for (const QLabel* label : dialog->findChildren<QLabel*>())
            if (!label->pixmap().isNull()) icon = label;
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->size(), QSize(32, 32));
        EXPECT_TRUE(icon->isVisible());
        EXPECT_LE(icon->geometry().right(), dialog->width());
        // Both sides are brought to one pixel format first, since QImage's comparison also depends
        // on the format, not just on the colours.
        EXPECT_EQ(icon->pixmap().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  expected.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        closeDialog(dialog, Closing::OkButton);
    });
    EXPECT_TRUE(opened);
}

TEST(About, OkEscapeAndCloseBoxCloseIt)
{
    mainWindow();
    for (Closing closing : {Closing::OkButton, Closing::EscapeKey, Closing::CloseBox}) {
        SCOPED_TRACE(closingName(closing));
        // Declared inside the loop, so each way of closing has to open the box anew.
        bool opened = false;
        answerDialog(commandAbout, [&](QWidget* dialog) {
            opened = true;
            closeDialog(dialog, closing);
        });
        EXPECT_TRUE(opened);
        // Lets pending events run first, so that a close still being handled is finished before
        // the check that no modal window remains.
        pumpEvents();
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

}  // namespace
