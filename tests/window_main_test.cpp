// The main window: class, creation messages, painting, the message loop and
// closing, against real widgets on Qt's offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QTimer>
#include <thread>
#include <vector>

#include "platform/ui/ui_testing.h"
#include "platform/ui/user_interface.h"
#include "tests/support/test_window.h"

namespace {

// A window procedure notes each message it gets and draws two lines of text, while the tests drive
// the window through the Win32-style calls and check both the notes and the Qt widgets behind the
// handles. The two sides share the globals here. The fixture resets them before each test, except
// charWidth and lineHeight, which WM_CREATE fills in, so a test must create a window before it
// reads them. Tests of the message loop need a quit or a posted message to arrive, since
// GetMessageA waits until one does.
std::vector<UINT> received;
int paintedLines = 0;
int lineTop = 0;
int charWidth = 0;
int lineHeight = 0;
bool quitOnDestroy = false;

LRESULT recordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Recorded ahead of the switch, so messages left to DefWindowProcA, such as WM_SIZE and
    // WM_CLOSE, are in the list too.
    received.push_back(message);
    switch (message) {
    case WM_CREATE: {
        HDC dc = GetDC(window);
        TEXTMETRICA metrics{};
        GetTextMetricsA(dc, &metrics);
        charWidth = metrics.tmAveCharWidth;
        lineHeight = metrics.tmHeight + metrics.tmExternalLeading;
        ReleaseDC(window, dc);
        return 0;
    }
    case WM_PAINT: {
        PAINTSTRUCT paint{};
        HDC dc = BeginPaint(window, &paint);
        const char* lines[] = {"Velorin", "Version 1.00E"};
        // Line j starts j * lineHeight below lineTop: with lineTop 30 the second is at 30 +
        // lineHeight. Only successful TextOutA calls count, so one full paint adds 2.
        for (int j = 0; j < 2; ++j)
            if (TextOutA(dc, charWidth, lineTop + j * lineHeight, lines[j], lstrlenA(lines[j]))) ++paintedLines;
        EndPaint(window, &paint);
        return 0;
    }
    case WM_DESTROY:
        // Quits only on request: otherwise each DestroyWindow would post a quit that a later
        // GetMessageA could pick up.
        if (quitOnDestroy) PostQuitMessage(7);
        return 0;
    default: return DefWindowProcA(window, message, wParam, lParam);
    }
}

class MainWindow : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without
        // the application or the window class.
        ASSERT_TRUE(startQtApplication());
        ASSERT_TRUE(registerTestWindowClass(recordingProc));
        received.clear();
        paintedLines = 0;
        lineTop = 0;
        quitOnDestroy = false;
    }

    HWND create() { return createTestWindow(); }
};

TEST_F(MainWindow, CreateDeliversCreateDuringTheCallThenSize)
{
    HWND window = create();
    ASSERT_NE(window, nullptr);
    ASSERT_GE(received.size(), 2u);
    EXPECT_EQ(received[0], WM_CREATE);
    EXPECT_EQ(received[1], WM_SIZE);
    EXPECT_EQ(qtWidgetOf(window)->windowTitle(), "Velorin");
    EXPECT_FALSE(qtWidgetOf(window)->windowIcon().isNull());
    EXPECT_EQ(qtWidgetOf(window)->size(), QSize(640, 480));  // CW_USEDEFAULT
    RECT client{};
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(client.right, 640);
    EXPECT_GT(client.bottom, 400);  // less the menu bar
    EXPECT_LT(client.bottom, 480);
    EXPECT_GT(charWidth, 0);
    EXPECT_GT(lineHeight, charWidth);
    DestroyWindow(window);
}

TEST_F(MainWindow, TextMetricsAreThoseOfTheWindowsFont)
{
    HWND window = create();
    const QFontMetrics fm(qtClientOf(window)->font());
    EXPECT_EQ(charWidth, fm.averageCharWidth());
    // Qt may report a negative leading, which counts as none: height 15 with leading -1 gives 15.
    EXPECT_EQ(lineHeight, fm.height() + std::max(0, fm.leading()));
    HDC dc = GetDC(window);
    TEXTMETRICA metrics{};
    ASSERT_TRUE(GetTextMetricsA(dc, &metrics));
    EXPECT_EQ(metrics.tmAscent + metrics.tmDescent, metrics.tmHeight);
    EXPECT_FALSE(TextOutA(dc, 0, 0, "x", 1));  // outside WM_PAINT nothing is painted
    EXPECT_EQ(ReleaseDC(window, dc), 1);
    DestroyWindow(window);
}

TEST_F(MainWindow, ShowAndUpdatePaintTheTextAtOnce)
{
    HWND window = create();
    lineTop = 30;
    ShowWindow(window, SW_SHOWDEFAULT);
    // Showing the window may already have painted it; from zero, the count of 2 below means
    // exactly one full paint inside UpdateWindow, with no event processing by the test.
    paintedLines = 0;
    UpdateWindow(window);
    EXPECT_EQ(paintedLines, 2);
    // The text is black on the class's white background, where it was drawn.
    const QImage image = qtClientOf(window)->grab().toImage();
    EXPECT_EQ(image.pixelColor(2, 2), QColor(255, 255, 255));
    bool inked = false;
    // Looks through the first line's rows over seven average widths, one for each letter of
    // "Velorin". A single dark pixel is enough, so smoothed glyph edges do no harm.
    for (int y = lineTop; y < lineTop + lineHeight; ++y)
        for (int x = charWidth; x < charWidth + 7 * charWidth; ++x)
            if (qGray(image.pixel(x, y)) < 100) inked = true;
    EXPECT_TRUE(inked);
    bool aboveClean = true;
    // Stops two rows short of the text: with lineTop 30, rows 0 to 27 must be near white.
    for (int y = 0; y < lineTop - 2; ++y)
        for (int x = 0; x < 200; ++x)
            if (qGray(image.pixel(x, y)) < 250) aboveClean = false;
    EXPECT_TRUE(aboveClean);
    saveScreenshot(window, "main_window_text");
    DestroyWindow(window);
}

TEST_F(MainWindow, ResizeSendsSize)
{
    HWND window = create();
    ShowWindow(window, SW_SHOWNORMAL);
    // Sizes caused by showing the window are handled before the list is cleared, so a WM_SIZE
    // found later comes from the resize.
    QApplication::processEvents();
    received.clear();
    qtWidgetOf(window)->resize(800, 600);
    QApplication::processEvents();
    ASSERT_FALSE(received.empty());
    EXPECT_NE(std::find(received.begin(), received.end(), WM_SIZE), received.end());
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 800);
    DestroyWindow(window);
}

TEST_F(MainWindow, GetMessageReturnsZeroAfterQuit)
{
    PostQuitMessage(3);
    MSG message{};
    EXPECT_EQ(GetMessageA(&message, nullptr, 0, 0), FALSE);
    EXPECT_EQ(message.message, WM_QUIT);
    EXPECT_EQ(message.wParam, 3u);
}

TEST_F(MainWindow, GetMessageWaitsInTheEventLoopForPostedMessages)
{
    HWND window = create();
    int timerRan = 0;
    // The timer can fire only if GetMessageA runs Qt's event loop; a wait that blocked the thread
    // would never see the message.
    QTimer::singleShot(20, [&] {
        ++timerRan;  // Qt events are served while GetMessageA waits
        PostMessageA(window, WM_USER + 5, 11, 22);
    });
    MSG message{};
    ASSERT_EQ(GetMessageA(&message, nullptr, 0, 0), TRUE);
    EXPECT_EQ(timerRan, 1);
    EXPECT_EQ(message.hwnd, window);
    EXPECT_EQ(message.message, WM_USER + 5);
    // Drops what arrived during the wait, so the single entry below is the one DispatchMessageA
    // delivered.
    received.clear();
    DispatchMessageA(&message);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], WM_USER + 5);
    DestroyWindow(window);
}

TEST_F(MainWindow, PostFromAnotherThreadWakesTheLoop)
{
    std::thread poster([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        PostQuitMessage(0);
    });
    MSG message{};
    // Not an ASSERT: returning before join would destroy a joinable std::thread, which ends the
    // whole program.
    EXPECT_EQ(GetMessageA(&message, nullptr, 0, 0), FALSE);
    poster.join();
}

TEST_F(MainWindow, CloseBoxDestroysTheWindowAndTheLoopEnds)
{
    HWND window = create();
    ShowWindow(window, SW_SHOWNORMAL);
    received.clear();
    quitOnDestroy = true;
    QTimer::singleShot(10, [window] { qtWidgetOf(window)->close(); });
    MSG message{};
    int dispatched = 0;
    // GetMessageA gives zero for WM_QUIT, which ends the loop and leaves the exit code in
    // message.wParam.
    while (GetMessageA(&message, nullptr, 0, 0)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
        ++dispatched;
    }
    EXPECT_EQ(message.wParam, 7u);  // from WM_DESTROY
    const auto close = std::find(received.begin(), received.end(), WM_CLOSE);
    const auto destroy = std::find(received.begin(), received.end(), WM_DESTROY);
    ASSERT_NE(close, received.end());
    ASSERT_NE(destroy, received.end());
    // Both iterators point into the same vector, so the smaller one is the message that came
    // first.
    EXPECT_LT(close, destroy);
    EXPECT_EQ(GetMenu(window), nullptr);  // a destroyed window answers as an invalid one
    RECT client{};
    EXPECT_FALSE(GetClientRect(window, &client));
}

TEST_F(MainWindow, StockObjectsIconsAndCursors)
{
    EXPECT_NE(GetStockObject(WHITE_BRUSH), nullptr);
    EXPECT_EQ(GetStockObject(99), nullptr);
    HICON icon = LoadIconA(nullptr, IDI_APPLICATION);
    ASSERT_NE(icon, nullptr);
    EXPECT_NE(LoadCursorA(nullptr, IDC_ARROW), nullptr);
    // The program's icon 128 is its own icon, the one that also stands for
    // the generic application icon; a number it does not have gives none.
    HICON own = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(128));
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(LoadIconA(GetModuleHandleA(nullptr), "#128"), own);
    // Compares the drawn pixels, since the two icons may have different handles.
    EXPECT_EQ(own->icon.pixmap(32, 32).toImage(), icon->icon.pixmap(32, 32).toImage());
    EXPECT_EQ(LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(129)), nullptr);
    EXPECT_EQ(lstrlenA("Version 1.00E"), 13);
    EXPECT_EQ(lstrlenA(nullptr), 0);
}

}  // namespace
