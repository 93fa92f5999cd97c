// Menu 106: its items, ids, captions, mnemonics and states, and switching
// items with EnableMenuItem.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMenu>
#include <vector>

#include "platform/ui/ui_testing.h"
#include "platform/ui/user_interface.h"
#include "tests/support/test_window.h"

namespace {

// A window procedure collects the ids of the menu commands it receives, and the tests read the
// window's menu through the Qt menu bar and actions behind its handle. One test compares the whole
// menu with a table; others choose items by key or by trigger() and then look at the collected
// ids. Commands arrive as posted messages, so a test must let posted events run before it reads
// the list.
std::vector<int> commands;

LRESULT commandProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND) {
        // The low word of wParam carries the item's id; the high word is not part of it.
        commands.push_back(LOWORD(wParam));
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

class MenuResource : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(startQtApplication());
        ASSERT_TRUE(registerTestWindowClass(commandProc));
        window = createTestWindow();
        ASSERT_NE(window, nullptr);
        // Cleared last, so the list holds only commands that come during the test body.
        commands.clear();
    }
    void TearDown() override { DestroyWindow(window); }
    // Starts null because GoogleTest runs TearDown even when an ASSERT has ended SetUp before the
    // window was made.
    HWND window = nullptr;
};

// One expected item. Rows must stand in menu order, popup by popup, because the test walks the
// menu with a single running index. The ampersands belong to the compared text.
struct MenuRow {
    const char* popup;
    const char* item;
    UINT id;
    bool enabled;
};
// popup       item            id     enabled at start
constexpr MenuRow menuRows[] = {
    {"&File", "&Save", 40002, false},       {"&File", "&Save As...", 40007, false},
    {"&Options", "&Tempo", 40014, true},    {"&Options", "&Voices", 40012, true},
    {"&Options", "&Key", 40015, true},      {"&Options", "&Style", 40001, true},
    {"&Run", "&Compose", 40009, true},      {"&Run", "&Play", 40010, false},
    {"&Run", "&Stop", 40011, false},        {"&Help", "&Contents", 40004, true},
    {"&Help", "&About", 40005, true},
};

TEST_F(MenuResource, ItemsIdsCaptionsAndStartStates)
{
    HMENU menu = GetMenu(window);
    ASSERT_NE(menu, nullptr);
    QMenuBar* bar = qtMenuBarOf(menu);
    ASSERT_NE(bar, nullptr);
    // The window has not been shown, so isVisible() would be false; this asks whether the bar
    // would appear along with its window.
    EXPECT_TRUE(bar->isVisibleTo(qtWidgetOf(window)));
    const QList<QAction*> popups = bar->actions();
    ASSERT_EQ(popups.size(), 4);
    const char* titles[] = {"&File", "&Options", "&Run", "&Help"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(popups[i]->text(), titles[i]);
    int row = 0;
    for (QAction* popup : popups) {
        for (QAction* action : popup->menu()->actions()) {
            // Stops before reading past the table when the menu has too many items; the count
            // after the loops catches too few. A full match ends with row at 11: 2 + 4 + 3 + 2.
            ASSERT_LT(row, static_cast<int>(std::size(menuRows)));
            const MenuRow& expected = menuRows[row++];
            SCOPED_TRACE(expected.item);
            EXPECT_EQ(popup->text(), expected.popup);
            EXPECT_EQ(action->text(), expected.item);
            // Looking an item up by id must give the very action found by walking the popups.
            EXPECT_EQ(qtMenuActionOf(menu, expected.id), action);
            EXPECT_EQ(action->isEnabled(), expected.enabled);
        }
    }
    EXPECT_EQ(row, static_cast<int>(std::size(menuRows)));
}

TEST_F(MenuResource, MnemonicsAreAltAndTheMarkedLetter)
{
    QMenuBar* bar = qtMenuBarOf(GetMenu(window));
    const QKeySequence expected[] = {QKeySequence("Alt+F"), QKeySequence("Alt+O"), QKeySequence("Alt+R"),
                                     QKeySequence("Alt+H")};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        // Qt derives the shortcut from the letter after the ampersand, so "&Options" gives Alt+O.
        EXPECT_EQ(QKeySequence::mnemonic(bar->actions()[i]->text()), expected[i]);
    }
    EXPECT_EQ(QKeySequence::mnemonic(qtMenuActionOf(GetMenu(window), 40009)->text()), QKeySequence("Alt+C"));
}

TEST_F(MenuResource, AltAndTheMnemonicOpenThePopupAndTheItemsLetterChoosesIt)
{
    ShowWindow(window, SW_SHOWNORMAL);
    QWidget* frame = qtWidgetOf(window);
    // The popup is opened by a key press, so the window is activated first to give the keys a
    // focused widget where there is one.
    frame->activateWindow();
    QApplication::processEvents();
    QMenuBar* bar = qtMenuBarOf(GetMenu(window));
    // Alt+R as the user types it, to the window that has the focus.
    QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : frame;
    QKeyEvent altR(QEvent::KeyPress, Qt::Key_R, Qt::AltModifier, "r");
    QKeyEvent altRUp(QEvent::KeyRelease, Qt::Key_R, Qt::AltModifier, "r");
    QApplication::sendEvent(target, &altR);
    QApplication::sendEvent(target, &altRUp);
    QApplication::processEvents();
    // Popups are counted from 0 in bar order: File, Options, Run, Help, so 2 is Run.
    QMenu* run = bar->actions()[2]->menu();
    ASSERT_TRUE(run->isVisible());
    QKeyEvent c(QEvent::KeyPress, Qt::Key_C, Qt::NoModifier, "c");
    QApplication::sendEvent(run, &c);
    // Delivers the posted command; without this the list could still be empty at the check.
    QApplication::processEvents();
    EXPECT_EQ(commands, (std::vector<int>{40009}));
    EXPECT_FALSE(run->isVisible());
}

// The command comes as a posted message once the item's own handling has
// returned, never inside it: a dialog it opens does not run its loop inside
// the menu's handling, nor inside a screen reader's press of the item.
TEST_F(MenuResource, ChoosingAnItemPostsItsCommand)
{
    HMENU menu = GetMenu(window);
    qtMenuActionOf(menu, 40009)->trigger();
    qtMenuActionOf(menu, 40005)->trigger();
    // Still empty right after both triggers, which shows that neither command was sent from inside
    // trigger(). Once posted events run, both arrive in the order chosen.
    EXPECT_TRUE(commands.empty());
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(commands, (std::vector<int>{40009, 40005}));
}

TEST_F(MenuResource, EnableMenuItemSwitchesAndAnswersThePreviousState)
{
    HMENU menu = GetMenu(window);
    // The answer is the state before the call: 40010 starts grayed, so the first call gives
    // MF_GRAYED and the same call again gives MF_ENABLED.
    EXPECT_EQ(EnableMenuItem(menu, 40010, MF_ENABLED), static_cast<BOOL>(MF_GRAYED));
    EXPECT_TRUE(qtMenuActionOf(menu, 40010)->isEnabled());
    EXPECT_EQ(EnableMenuItem(menu, 40010, MF_ENABLED), static_cast<BOOL>(MF_ENABLED));
    EXPECT_EQ(EnableMenuItem(menu, 40009, MF_GRAYED), static_cast<BOOL>(MF_ENABLED));
    EXPECT_FALSE(qtMenuActionOf(menu, 40009)->isEnabled());
    // An id the menu lacks answers -1, which is neither of the two states, and so does a null
    // menu.
    EXPECT_EQ(EnableMenuItem(menu, 12345, MF_GRAYED), -1);
    EXPECT_EQ(EnableMenuItem(nullptr, 40009, MF_ENABLED), -1);
    // A grayed item cannot be chosen.
    qtMenuActionOf(menu, 40009)->trigger();
    // Runs posted events first, so that a command queued by the grayed item would show up in the
    // list.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(commands.empty());
}

}  // namespace
