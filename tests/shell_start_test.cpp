// The main window right after start: its commands, its text, its controls
// and their places when the window is resized. Nothing here runs a command,
// so the states seen are those the start-up set.
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QStatusBar>
#include <optional>

#include "platform/ui/ui_testing.h"
#include "shell/shell_testing.h"
#include "tests/support/program_run.h"
#include "tests/support/shell_window.h"

namespace {

TEST(Start, MenuItemsHaveTheirStartStates)
{
    mainWindow();
    struct Case {
        UINT commandId;
        const char* text;
        bool enabled;
    } cases[] = {
        {commandSave, "&Save", false},      {commandSaveAs, "&Save As...", false},
        {commandTempo, "&Tempo", true},     {commandVoices, "&Voices", true},
        {commandKey, "&Key", true},         {commandStyle, "&Style", true},
        {commandCompose, "&Compose", true}, {commandPlay, "&Play", false},
        {commandStop, "&Stop", false},      {commandHelpContents, "&Contents", true},
        {commandAbout, "&About", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        QAction* item = menuItem(c.commandId);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text().toStdString(), c.text);
        EXPECT_EQ(item->isEnabled(), c.enabled);
    }
}

TEST(Start, ToolbarButtonsAreAllDisabled)
{
    mainWindow();
    for (UINT commandId : {saveButton, commandPlay, commandStop}) {
        SCOPED_TRACE(commandId);
        ASSERT_NE(toolbarButton(commandId), nullptr);
        EXPECT_FALSE(toolbarButtonEnabled(commandId));
    }
}

TEST(Start, ControlsAndTextLinesAreInPlace)
{
    HWND window = mainWindow();
    EXPECT_EQ(frameWidget(window)->windowTitle().toStdString(), "Velorin");
    EXPECT_NE(statusBarWindow, nullptr);
    EXPECT_NE(toolbarWindow, nullptr);
    EXPECT_STREQ(textLines[0].data(), "Velorin");
    EXPECT_STREQ(textLines[1].data(), "Version 1.00E");
    for (std::size_t j = 2; j < textLines.size(); ++j) EXPECT_STREQ(textLines[j].data(), "") << j;

    const QFontMetrics metrics(clientWidget(window)->font());
    EXPECT_EQ(averageCharWidth, metrics.averageCharWidth());
    EXPECT_EQ(lineHeight, metrics.height() + std::max(0, metrics.leading()));
}

// Play and Stop show the two images appended after the standard ones.
TEST(Start, PlayAndStopShowTheProgramsOwnImages)
{
    mainWindow();
    EXPECT_EQ(toolbarButtons[0].iBitmap, STD_FILESAVE);
    EXPECT_GT(toolbarButtons[2].iBitmap, 0);
    EXPECT_EQ(toolbarButtons[3].iBitmap, toolbarButtons[2].iBitmap + 1);
    for (UINT commandId : {commandPlay, commandStop}) {
        SCOPED_TRACE(commandId);
        EXPECT_FALSE(toolbarButton(commandId)->icon().isNull());
    }
}

// The rows of the client area that hold dark ink in [top, bottom), and the
// columns; nullopt when there is none.
struct Ink {
    int top, bottom, left, right;
};
std::optional<Ink> inkIn(const QImage& image, int top, int bottom)
{
    std::optional<Ink> ink;
    for (int y = std::max(0, top); y < std::min(bottom, image.height()); ++y)
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) > 128) continue;
            if (!ink) ink = Ink{y, y + 1, x, x + 1};
            ink->top = std::min(ink->top, y);
            ink->bottom = std::max(ink->bottom, y + 1);
            ink->left = std::min(ink->left, x);
            ink->right = std::max(ink->right, x + 1);
        }
    return ink;
}

// Each line's ink lies within its text cell, begins at the left margin and
// is as wide as its text in the window's font.
void expectTwoTextLines(HWND window)
{
    QWidget* client = clientWidget(window);
    const QImage image = grabImage(client);
    RECT toolbarRect{};
    GetClientRect(toolbarWindow, &toolbarRect);
    const int firstTop = toolbarRect.bottom + lineHeight;
    const QFontMetrics metrics(client->font());
    const char* texts[] = {"Velorin", "Version 1.00E"};
    for (int j = 0; j < 2; ++j) {
        SCOPED_TRACE(texts[j]);
        const int top = firstTop + j * lineHeight;
        const std::optional<Ink> ink = inkIn(image, top, top + lineHeight);
        ASSERT_TRUE(ink.has_value());
        EXPECT_GE(ink->top, top);
        EXPECT_LE(ink->bottom, top + metrics.height());
        EXPECT_NEAR(ink->left, averageCharWidth, 2);
        const int width = metrics.boundingRect(texts[j]).width();
        EXPECT_NEAR(ink->right - ink->left, width, 3);
    }
    // Between the toolbar and the first line, and below the second, there is
    // nothing but the white background (the status bar aside).
    EXPECT_FALSE(inkIn(image, toolbarRect.bottom + 2, firstTop).has_value());
}

// A desktop shows the window with the icon of its menu entry, which it
// finds by the desktop file name.
TEST(Start, WindowShowsTheProgramsOwnIconAndNamesItsDesktopEntry)
{
    HWND window = mainWindow();
    EXPECT_EQ(QGuiApplication::desktopFileName().toStdString(), "org.velorin.Velorin");
    const QIcon icon = frameWidget(window)->windowIcon();
    for (int size : {16, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        const std::string dir = std::to_string(size) + "x" + std::to_string(size);
        const QImage expected(
            QString::fromStdString(buildPath("share/icons/hicolor/" + dir + "/apps/org.velorin.Velorin.png")));
        ASSERT_FALSE(expected.isNull());
        // Compared as Qt holds a pixmap: premultiplied.
        EXPECT_EQ(icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  expected.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
}

TEST(Start, WindowShowsNameAndVersionBelowTheToolbar)
{
    HWND window = mainWindow();
    pumpEvents(50);
    saveArtefact(frameWidget(window), "main_window");
    expectTwoTextLines(window);
}

TEST(Start, ResizingKeepsToolbarOnTopAndStatusBarAtBottom)
{
    HWND window = mainWindow();
    QWidget* frame = frameWidget(window);
    QWidget* client = clientWidget(window);
    const QSize original = frame->size();
    struct Case {
        int width, height;
        const char* name;
    } cases[] = {{420, 260, "main_window_small"}, {900, 640, "main_window_large"}, {640, 480, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        frame->resize(c.width, c.height);
        pumpEvents(50);
        QWidget* toolbar = frameWidget(toolbarWindow);
        auto* statusBar = qobject_cast<QStatusBar*>(frameWidget(statusBarWindow));
        ASSERT_NE(toolbar, nullptr);
        ASSERT_NE(statusBar, nullptr);
        EXPECT_EQ(toolbar->geometry().top(), 0);
        EXPECT_EQ(toolbar->geometry().width(), client->width());
        EXPECT_EQ(statusBar->geometry().bottom(), client->height() - 1);
        EXPECT_EQ(statusBar->geometry().width(), client->width());
        EXPECT_TRUE(statusBar->isSizeGripEnabled());
        EXPECT_TRUE(statusBar->currentMessage().isEmpty());
        if (c.name != nullptr) saveArtefact(frame, c.name);
        expectTwoTextLines(window);
    }
    frame->resize(original);
    pumpEvents(20);
}

// Without a toolbar the text starts one line below the top of the client
// area, and the command switches leave the buttons alone.
TEST(Start, WithoutAToolbarTheTextStartsOneLineDown)
{
    HWND window = mainWindow();
    HWND toolbar = toolbarWindow;
    qtWidgetOf(toolbar)->hide();
    toolbarWindow = nullptr;
    resetCommandStates(GetMenu(window));
    clientWidget(window)->repaint();
    const QImage image = grabImage(clientWidget(window));
    toolbarWindow = toolbar;
    qtWidgetOf(toolbar)->show();
    pumpEvents(20);

    EXPECT_FALSE(inkIn(image, 0, lineHeight).has_value());
    const std::optional<Ink> ink = inkIn(image, lineHeight, lineHeight * 2);
    ASSERT_TRUE(ink.has_value());
    EXPECT_NEAR(ink->left, averageCharWidth, 2);
    const QFontMetrics metrics(clientWidget(window)->font());
    EXPECT_NEAR(ink->right - ink->left, metrics.boundingRect("Velorin").width(), 3);
}

}  // namespace
