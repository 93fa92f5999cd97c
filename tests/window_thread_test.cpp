// Calls from another thread (the playback's timer) carried out on the
// user-interface thread while the caller waits.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <thread>

#include "platform/ui/ui_testing.h"
#include "platform/ui/user_interface.h"
#include "tests/support/modal_answer.h"
#include "tests/support/test_window.h"

namespace {

// Set while WM_CREATE is handled, so it is valid only once createWindow has returned a window.
HWND toolbar = nullptr;

// Gives the window a toolbar with one enabled button, 40010, the same number as the menu item that
// the tests switch. All messages, WM_CREATE included, go on to the default handling.
LRESULT windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CREATE) {
        const TBBUTTON buttons[] = {{0, 40010, TBSTATE_ENABLED, TBSTYLE_BUTTON, 0, 0}};
        toolbar = CreateToolbarEx(window, WS_CHILD | WS_VISIBLE, 102, 2, HINST_COMMCTRL, IDB_STD_SMALL_COLOR,
                                  buttons, 1, 0, 0, 16, 15, sizeof(TBBUTTON));
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Returns null if the class cannot be registered. Creating the window runs windowProc, which fills
// in toolbar before this returns.
HWND createWindow()
{
    if (!registerTestWindowClass(windowProc)) return nullptr;
    return createTestWindow();
}

// Carries out the calls that other threads are waiting on, until the quit message makes
// GetMessageA return 0. The tests run it before joining their threads: a join first would block
// the user-interface thread while the other thread waits for it.
void runLoopUntilQuit()
{
    MSG message{};
    while (GetMessageA(&message, nullptr, 0, 0)) DispatchMessageA(&message);
}

TEST(UiThreadCalls, MenuAndToolbarSwitchesFromAnotherThreadRunOnTheUiThread)
{
    ASSERT_TRUE(startQtApplication());
    HWND window = createWindow();
    ASSERT_NE(window, nullptr);
    HMENU menu = GetMenu(window);
    QAction* play = qtMenuActionOf(menu, 40010);
    QAction* button = qtToolbarActionOf(toolbar, 40010);
    std::atomic<int> changesOnUiThread{0};
    std::atomic<int> changesElsewhere{0};
    // A direct connection runs the lambda in whichever thread emits the signal. A queued one would
    // move it to the action's own thread and hide a change made elsewhere.
    for (QAction* action : {play, button})
        QObject::connect(action, &QAction::changed, action, [&] {
            (QThread::currentThread() == qApp->thread() ? changesOnUiThread : changesElsewhere)++;
        }, Qt::DirectConnection);

    // 99 is neither a menu state nor a TRUE or FALSE answer, so a call that never delivered its
    // result would be noticed.
    BOOL previous = 99;
    LRESULT enabled = 99;
    std::thread timer([&] {
        previous = EnableMenuItem(menu, 40010, MF_ENABLED);  // grayed in the resource
        enabled = SendMessageA(toolbar, TB_ENABLEBUTTON, 40010, 0);
        // Posted from the timer thread, yet it has to end the loop on the user-interface thread,
        // or runLoopUntilQuit would not return.
        PostQuitMessage(0);
    });
    runLoopUntilQuit();
    timer.join();
    EXPECT_EQ(previous, static_cast<BOOL>(MF_GRAYED));  // an answer only the real work can give
    EXPECT_EQ(enabled, TRUE);
    EXPECT_TRUE(play->isEnabled());
    EXPECT_FALSE(button->isEnabled());
    // At least one change for the menu item being enabled and one for the button being disabled.
    EXPECT_GE(changesOnUiThread.load(), 2);
    EXPECT_EQ(changesElsewhere.load(), 0);
    DestroyWindow(window);
}

TEST(UiThreadCalls, ManyCallsFromTwoThreadsAllArrive)
{
    ASSERT_TRUE(startQtApplication());
    HWND window = createWindow();
    HMENU menu = GetMenu(window);
    std::atomic<int> answered{0};
    // Even rounds enable and odd rounds gray, so the last round, i = 199, leaves the item grayed.
    // An answer of -1 would mean the item was not found and is not counted.
    auto hammer = [&](UINT id) {
        for (int i = 0; i < 200; ++i)
            if (EnableMenuItem(menu, id, (i % 2) != 0 ? MF_GRAYED : MF_ENABLED) != -1) ++answered;
    };
    std::thread first(hammer, 40010u);
    std::thread second(hammer, 40011u);
    // A third thread does the joining because this one must stay in the loop to answer the calls.
    // Quit is posted only after both threads have finished, so none of the 400 calls is left
    // without a loop.
    std::thread quit([&] {
        first.join();
        second.join();
        PostQuitMessage(0);
    });
    runLoopUntilQuit();
    quit.join();
    EXPECT_EQ(answered.load(), 400);
    EXPECT_FALSE(qtMenuActionOf(menu, 40010)->isEnabled());  // the last call of each grayed it
    DestroyWindow(window);
}

TEST(UiThreadCalls, AMessageBoxFromAnotherThreadOpensOnTheUiThread)
{
    ASSERT_TRUE(startQtApplication());
    std::atomic<bool> onUiThreadWhenShown{false};
    QString shownText;
    // Set up before the box opens, since MessageBoxA does not return until somebody closes the
    // box.
    whenModalOpens([&](QWidget* modal) {
        onUiThreadWhenShown = QThread::currentThread() == qApp->thread();
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box == nullptr) return;
        shownText = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    int result = 0;
    std::thread timer([&] {
        result = MessageBoxA(nullptr, "ERROR: timer ID", "Velorin", MB_ICONERROR);
        PostQuitMessage(0);
    });
    runLoopUntilQuit();
    // Joining first makes the timer thread's write to result visible here.
    timer.join();
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(onUiThreadWhenShown.load());
    EXPECT_EQ(shownText, "ERROR: timer ID");
}

TEST(UiThreadCalls, AnOwnedMessageBoxIsTheOwnersChild)
{
    ASSERT_TRUE(startQtApplication());
    HWND window = createWindow();
    ShowWindow(window, SW_SHOWNORMAL);
    QWidget* parent = nullptr;
    // The parent is noted while the box is open, as the box need not outlive the call. MessageBoxA
    // is called on the user-interface thread itself here, so no separate loop is run.
    whenModalOpens([&](QWidget* modal) {
        parent = modal->parentWidget();
        qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Ok)->click();
    });
    MessageBoxA(window, "Status Bar not created!", nullptr, MB_OK);
    EXPECT_EQ(parent, qtWidgetOf(window));
    DestroyWindow(window);
}

TEST(UiThreadCalls, AfterTheLoopHasEndedForGoodCallersDoNotWait)
{
    // This style starts the test program afresh for the child instead of continuing from a bare
    // fork, which would carry over only the calling thread.
    testing::GTEST_FLAG(death_test_style) = "threadsafe";
    // Runs in a child process because endUiThreadCalls ends the calls for good and would spoil the
    // other tests. No loop runs there, so a call that waited would hang in timer.join. Instead it
    // returns -1, which is printed to stderr, where the expected pattern is looked for.
    EXPECT_EXIT(
        {
            startQtApplication();
            HWND window = createWindow();
            HMENU menu = GetMenu(window);
            endUiThreadCalls();
            BOOL answer = 0;
            std::thread timer([&] { answer = EnableMenuItem(menu, 40010, MF_ENABLED); });
            timer.join();
            std::fprintf(stderr, "answer %d\n", answer);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "answer -1");
}

}  // namespace
