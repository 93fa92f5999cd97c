// The toolbar and the status bar as the main window builds them: standard and
// own images, buttons sending their commands, switching buttons, and both
// controls fitting the client area's edges.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QSizeGrip>
#include <QStatusBar>
#include <QToolBar>
#include <vector>

#include "platform/ui/ui_testing.h"
#include "platform/ui/user_interface.h"
#include "tests/support/test_window.h"

namespace {

// Filled in step with commandSources, one entry in each for every WM_COMMAND, so the same index
// describes the same command.
std::vector<int> commands;
std::vector<LPARAM> commandSources;
HWND toolbar = nullptr;
HWND statusBar = nullptr;
// Index that the toolbar gave the first image of the program's own bitmap, known once WM_CREATE
// has been handled.
LRESULT firstOwnImage = -1;

// The image numbers come from two sets. STD_FILESAVE already indexes the standard images, while
// the last two rows start as 0 and 1 within the program's own bitmap and are shifted in place
// during WM_CREATE. With 15 standard images they become 15 and 16.
TBBUTTON buttons[] = {
    {STD_FILESAVE, 103, TBSTATE_ENABLED, TBSTYLE_BUTTON, 0, 0},
    {0, 0, TBSTATE_ENABLED, TBSTYLE_SEP, 0, 0},
    {0, 40010, TBSTATE_ENABLED, TBSTYLE_BUTTON, 0, 0},
    {1, 40011, TBSTATE_ENABLED, TBSTYLE_BUTTON, 0, 0},
};

// Builds both controls on WM_CREATE, passes size changes on to them and records commands. The
// handles it stores are globals, so they always refer to the window created last.
LRESULT programLikeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE: {
        InitCommonControls();
        statusBar = CreateStatusWindowA(static_cast<LONG>(WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP | CCS_BOTTOM), "",
                                        window, 1001);
        // Only the first two rows, the save button and the separator, are added here. The other
        // two need image numbers that are not known until the own bitmap has been added.
        toolbar = CreateToolbarEx(window, WS_CHILD | WS_VISIBLE | WS_BORDER, 102, 2, HINST_COMMCTRL,
                                  IDB_STD_SMALL_COLOR, buttons, 2, 0, 0, 100, 30, sizeof(TBBUTTON));
        if (toolbar != nullptr) {
            HBITMAP bitmap = CreateMappedBitmap(GetModuleHandleA(nullptr), 104, 0, nullptr, 0);
            // With a null instance, the second member is taken as a bitmap handle rather than a
            // resource number.
            TBADDBITMAP added{nullptr, reinterpret_cast<UINT_PTR>(bitmap)};
            // The 2 is the number of images in the bitmap, and the answer is the index of the
            // first one added. It must come before the buttons that use it.
            firstOwnImage = SendMessageA(toolbar, TB_ADDBITMAP, 2, reinterpret_cast<LPARAM>(&added));
            buttons[2].iBitmap += static_cast<int>(firstOwnImage);
            buttons[3].iBitmap += static_cast<int>(firstOwnImage);
            SendMessageA(toolbar, TB_ADDBUTTONS, 2, reinterpret_cast<LPARAM>(&buttons[2]));
        }
        return DefWindowProcA(window, message, wParam, lParam);
    }
    case WM_SIZE:
        // The size sent is zero because the controls do not take it from the message: each fits
        // itself to the parent's client area.
        SendMessageA(statusBar, WM_SIZE, 0, 0);
        SendMessageA(toolbar, WM_SIZE, 0, 0);
        return DefWindowProcA(window, message, wParam, lParam);
    case WM_COMMAND:
        // The low word holds the command number, and lParam the handle of the control that sent
        // it.
        commands.push_back(LOWORD(wParam));
        commandSources.push_back(lParam);
        return 0;
    default: return DefWindowProcA(window, message, wParam, lParam);
    }
}

// Gives each test a fresh, visible window with both controls. The ASSERTs in SetUp stop a test
// whose window or controls are missing before its body uses them.
class Toolbar : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(startQtApplication());
        ASSERT_TRUE(registerTestWindowClass(programLikeProc));
        // WM_CREATE adds the offset to the global array itself, so the rows must start again from
        // 0 and 1. Without this the second test's window would ask for image 15 + 15 = 30.
        buttons[2].iBitmap = 0;
        buttons[3].iBitmap = 1;
        window = createTestWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_NE(toolbar, nullptr);
        ASSERT_NE(statusBar, nullptr);
        ShowWindow(window, SW_SHOWNORMAL);
        // Emptied after the window is shown, so that a test sees only the commands it causes
        // itself.
        commands.clear();
        commandSources.clear();
    }
    void TearDown() override { DestroyWindow(window); }
    HWND window = nullptr;
};

TEST_F(Toolbar, StandardImagesComeFirstThenTheProgramsOwn)
{
    EXPECT_EQ(firstOwnImage, 15);  // after the fifteen small standard images
    // The 15 standard images plus the two of the program's own.
    EXPECT_EQ(qtToolbarImageCount(toolbar), 17);
    EXPECT_FALSE(qtToolbarImage(toolbar, STD_FILESAVE).isNull());
    const QImage save = qtToolbarImage(toolbar, STD_FILESAVE).pixmap(16, 16).toImage();
    int opaque = 0;
    for (int y = 0; y < save.height(); ++y)
        for (int x = 0; x < save.width(); ++x)
            if (qAlpha(save.pixel(x, y)) > 128) ++opaque;
    EXPECT_GT(opaque, 40);  // a drawn floppy, not an empty square
    // Equal cache keys mean the button holds the very same icon, not merely one that looks alike.
    EXPECT_EQ(qtToolbarButtonOf(toolbar, 40010)->icon().cacheKey(), qtToolbarImage(toolbar, 15).cacheKey());
    EXPECT_EQ(qtToolbarButtonOf(toolbar, 40011)->icon().cacheKey(), qtToolbarImage(toolbar, 16).cacheKey());
    saveScreenshot(window, "main_window_toolbar");
}

TEST_F(Toolbar, ButtonsSendTheirCommandsToTheParent)
{
    for (int id : {103, 40010, 40011}) qtToolbarButtonOf(toolbar, id)->click();
    EXPECT_EQ(commands, (std::vector<int>{103, 40010, 40011}));
    EXPECT_EQ(commandSources[0], reinterpret_cast<LPARAM>(toolbar));
}

TEST_F(Toolbar, EnableButtonSwitchesAButton)
{
    EXPECT_EQ(SendMessageA(toolbar, TB_ENABLEBUTTON, 40010, 0), TRUE);
    EXPECT_FALSE(qtToolbarActionOf(toolbar, 40010)->isEnabled());
    EXPECT_FALSE(qtToolbarButtonOf(toolbar, 40010)->isEnabled());
    // A click on a disabled button must not reach the parent, so the list stays empty.
    qtToolbarButtonOf(toolbar, 40010)->click();
    EXPECT_TRUE(commands.empty());
    EXPECT_EQ(SendMessageA(toolbar, TB_ENABLEBUTTON, 40010, 1), TRUE);
    EXPECT_TRUE(qtToolbarButtonOf(toolbar, 40010)->isEnabled());
    // The answer tells whether the button exists, not its state: disabling 40010 above gave TRUE,
    // and an unknown number gives FALSE.
    EXPECT_EQ(SendMessageA(toolbar, TB_ENABLEBUTTON, 999, 0), FALSE);
    EXPECT_EQ(SendMessageA(nullptr, TB_ENABLEBUTTON, 40010, 0), 0);  // a null toolbar is ignored
    EXPECT_TRUE(qtToolbarButtonOf(toolbar, 40010)->isEnabled());
}

TEST_F(Toolbar, ControlsSpanTheTopAndBottomEdgesAndFitAgainOnSize)
{
    QWidget* client = qtClientOf(window);
    QWidget* bar = qtWidgetOf(toolbar);
    QWidget* status = qtWidgetOf(statusBar);
    EXPECT_EQ(bar->parentWidget(), client);
    EXPECT_EQ(status->parentWidget(), client);
    RECT toolbarRect{};
    ASSERT_TRUE(GetClientRect(toolbar, &toolbarRect));
    EXPECT_EQ(toolbarRect.left, 0);
    EXPECT_EQ(toolbarRect.top, 0);
    EXPECT_GT(toolbarRect.bottom, 16);  // room for a 16-pixel image
    EXPECT_LT(toolbarRect.bottom, 60);
    // The client rectangle starts at 0, so its bottom is the toolbar's height.
    EXPECT_EQ(bar->geometry(), QRect(0, 0, client->width(), toolbarRect.bottom));
    // QRect counts the last row as inside, so the bottom of a bar touching the edge is the height
    // less 1.
    EXPECT_EQ(status->geometry().bottom(), client->height() - 1);
    EXPECT_EQ(status->width(), client->width());
    auto* grip = status->findChild<QSizeGrip*>();
    ASSERT_NE(grip, nullptr);
    EXPECT_TRUE(grip->isVisible());

    qtWidgetOf(window)->resize(900, 700);
    // Lets the pending resize events through, so that WM_SIZE has reached both controls before
    // they are measured.
    QApplication::processEvents();
    EXPECT_EQ(bar->width(), client->width());
    EXPECT_EQ(status->width(), client->width());
    EXPECT_EQ(status->geometry().bottom(), client->height() - 1);
    // The client area is as wide as the window, so no side border is taken off the 900.
    EXPECT_EQ(client->width(), 900);
}

TEST_F(Toolbar, StatusBarShowsItsText)
{
    EXPECT_TRUE(SetWindowTextA(statusBar, "ready"));
    auto* label = qtWidgetOf(statusBar)->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "ready");
}

}  // namespace

// Disabled, the program's own images are drawn etched in the shadow and
// highlight colours; none of the enabled image's black remains.
TEST_F(Toolbar, DisabledOwnImageIsEtchedNotBlack)
{
    // The image is found through the index stored during WM_CREATE: the first own image, which
    // button 40010 shows.
    const QIcon play = qtToolbarImage(toolbar, static_cast<int>(firstOwnImage));
    // Converted to plain ARGB so that colour values can be compared directly, without alpha
    // multiplied in.
    const QImage enabled = play.pixmap(16, 15, QIcon::Normal).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage disabled = play.pixmap(16, 15, QIcon::Disabled).toImage().convertToFormat(QImage::Format_ARGB32);
    const QRgb text = QApplication::palette().color(QPalette::Active, QPalette::ButtonText).rgb();
    const QRgb shadow = QApplication::palette().color(QPalette::Active, QPalette::Dark).rgb();
    int textInEnabled = 0, textInDisabled = 0, shadowInDisabled = 0;
    for (int y = 0; y < enabled.height(); ++y) {
        for (int x = 0; x < enabled.width(); ++x) {
            // Only fully opaque pixels count, and the mask drops the alpha byte so that just the
            // colour is compared.
            if (qAlpha(enabled.pixel(x, y)) == 255 && (enabled.pixel(x, y) & 0xFFFFFF) == (text & 0xFFFFFF)) ++textInEnabled;
            if (qAlpha(disabled.pixel(x, y)) == 255 && (disabled.pixel(x, y) & 0xFFFFFF) == (text & 0xFFFFFF)) ++textInDisabled;
            if (qAlpha(disabled.pixel(x, y)) == 255 && (disabled.pixel(x, y) & 0xFFFFFF) == (shadow & 0xFFFFFF)) ++shadowInDisabled;
        }
    }
    // One number for each of the 11 rows, 71 pixels in all.
    EXPECT_EQ(textInEnabled, 2 + 4 + 6 + 8 + 10 + 11 + 10 + 8 + 6 + 4 + 2);  // the Play triangle
    EXPECT_EQ(textInDisabled, 0);
    // Every pixel of the triangle has its counterpart in the shadow colour. The totals are
    // compared, not the positions.
    EXPECT_EQ(shadowInDisabled, textInEnabled);
}
