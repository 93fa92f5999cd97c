// The Run menu and the toolbar while playing, on a real window of the layer
// (menu 106 and a toolbar with Play and Stop), the test's thread being the
// user-interface thread: the end of a piece switches them from the timer
// thread through that thread's event loop.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <array>
#include <ostream>
#include <string_view>
#include <vector>
#include <chrono>
#include <thread>

#include "platform/midi/midi_testing.h"
#include "platform/timers/timers_testing.h"
#include "platform/ui/ui_testing.h"
#include "sequencer/sequencer.h"
#include "sequencer/sequencer_testing.h"
#include "tests/support/playback_fixture.h"
#include "tests/support/timing.h"
#include "tests/support/test_window.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Commands {
    bool compose;
    bool playItem;
    bool stopItem;
    bool playButton;
    bool stopButton;
};
constexpr Commands idle{true, true, false, true, false};
constexpr Commands playing{false, false, true, false, true};

// One switch as the widgets saw it: which command where, and its new state.
struct Switch {
    const char* what;
    bool enabled;
    bool operator==(const Switch& other) const
    {
        return std::string_view(what) == other.what && enabled == other.enabled;
    }
};
void PrintTo(const Switch& s, std::ostream* out) { *out << s.what << (s.enabled ? " on" : " off"); }

// The order of the design: the menu's Play, Stop, Compose, then the
// toolbar's Stop before its Play.
const std::vector<Switch> toPlaying{{"Play item", false}, {"Stop item", true}, {"Compose item", false},
                                    {"Stop button", true}, {"Play button", false}};
const std::vector<Switch> toIdle{{"Play item", true}, {"Stop item", false}, {"Compose item", true},
                                 {"Stop button", false}, {"Play button", true}};

std::vector<Switch> concatenated(const std::vector<Switch>& a, const std::vector<Switch>& b)
{
    std::vector<Switch> all = a;
    all.insert(all.end(), b.begin(), b.end());
    return all;
}

class PlaybackCommands : public testing::Test {
protected:
    HWND window = nullptr;
    HMENU menu = nullptr;
    HWND toolbar = nullptr;

    void SetUp() override
    {
        ASSERT_TRUE(startQtApplication());
        ASSERT_TRUE(registerTestWindowClass(DefWindowProcA));
        window = createTestWindow(CW_USEDEFAULT, CW_USEDEFAULT, 400, 300);
        ASSERT_NE(window, nullptr);
        menu = GetMenu(window);
        ASSERT_NE(menu, nullptr);
        const std::array<TBBUTTON, 2> buttons{{
            {0, 40010, TBSTATE_ENABLED, TBSTYLE_BUTTON, 0, 0},
            {1, 40011, 0, TBSTYLE_BUTTON, 0, 0},
        }};
        toolbar = CreateToolbarEx(window, WS_CHILD | WS_VISIBLE | WS_BORDER, 1, 2, HINST_COMMCTRL,
                                  IDB_STD_SMALL_COLOR, buttons.data(), 2, 0, 0, 16, 16, sizeof(TBBUTTON));
        ASSERT_NE(toolbar, nullptr);
        ShowWindow(window, SW_SHOW);
        // The start states, as the shell sets them once a piece exists.
        EnableMenuItem(menu, 40009, MF_ENABLED);
        EnableMenuItem(menu, 40010, MF_ENABLED);
        EnableMenuItem(menu, 40011, MF_GRAYED);
        ASSERT_NO_FATAL_FAILURE(expectCommands(idle));
        watchSwitches();
    }

    // Every change of an item's or a button's enabled state, in the order the
    // widgets saw them (always on this thread, whichever thread asked).
    std::vector<Switch> switches;

    std::array<bool, 5> lastEnabled{};

    void watchSwitches()
    {
        const auto watched = actions();
        for (std::size_t i = 0; i < watched.size(); ++i) {
            const char* what = watched[i].first;
            QAction* action = watched[i].second;
            lastEnabled[i] = action->isEnabled();
            QObject::connect(action, &QAction::changed, action, [this, i, what, action]() {
                if (action->isEnabled() == lastEnabled[i]) return;
                lastEnabled[i] = action->isEnabled();
                switches.push_back({what, lastEnabled[i]});
            });
        }
    }

    void TearDown() override
    {
        for (const auto& entry : actions()) QObject::disconnect(entry.second, &QAction::changed, nullptr, nullptr);
        DestroyWindow(window);
    }

    std::array<std::pair<const char*, QAction*>, 5> actions()
    {
        return {{
            {"Compose item", qtMenuActionOf(menu, 40009)},
            {"Play item", qtMenuActionOf(menu, 40010)},
            {"Stop item", qtMenuActionOf(menu, 40011)},
            {"Play button", qtToolbarActionOf(toolbar, 40010)},
            {"Stop button", qtToolbarActionOf(toolbar, 40011)},
        }};
    }

    void expectCommands(const Commands& expected)
    {
        const auto actions = this->actions();
        const std::array<bool, 5> enabled{expected.compose, expected.playItem, expected.stopItem,
                                          expected.playButton, expected.stopButton};
        for (std::size_t i = 0; i < actions.size(); ++i) {
            SCOPED_TRACE(actions[i].first);
            ASSERT_NE(actions[i].second, nullptr);
            EXPECT_EQ(actions[i].second->isEnabled(), enabled[i]);
        }
    }

    // Runs the event loop until the chain has ended.
    static bool pumpUntilChainEnd(int timeoutMs)
    {
        const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
        while (playbackChainLive() != 0) {
            if (Clock::now() > until) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        QCoreApplication::processEvents();
        return true;
    }
};

}  // namespace

TEST_F(PlaybackCommands, PlaySwitchesToPlayingAndTheEndSwitchesBack)
{
    makePlaybackSources({{0, ProgramChange, 0, 0}, {0, Note, 60, 127}, {192, Note, 60, 0}}, {});
    recordInto("commands_end.mid");
    ASSERT_EQ(play(menu, toolbar, 200), 1);
    expectCommands(playing);
    EXPECT_EQ(switches, toPlaying);
    ASSERT_TRUE(pumpUntilChainEnd(5000));
    expectCommands(idle);
    EXPECT_EQ(switches, concatenated(toPlaying, toIdle));
}

TEST_F(PlaybackCommands, StopSwitchesBackAtOnceAndTheEndAgain)
{
    makePlaybackSources({{0, ProgramChange, 0, 0}, {0, Note, 60, 127}, {192, Note, 60, 0}}, {});
    recordInto("commands_stop.mid");
    ASSERT_EQ(play(menu, toolbar, 200), 1);
    stopPlayback();
    expectCommands(idle);
    EXPECT_EQ(switches, concatenated(toPlaying, toIdle));
    EXPECT_EQ(playbackChainLive(), 1);
    ASSERT_TRUE(pumpUntilChainEnd(5000));
    expectCommands(idle);   // switched again, to where they already were
    EXPECT_EQ(switches, concatenated(toPlaying, toIdle));
}

TEST_F(PlaybackCommands, FailedOpenLeavesThemAsTheyWere)
{
    makePlaybackSources({}, {});
    configureMidiOut({.setting = "record:/nonexistent-dir/x.mid"});
    EXPECT_EQ(play(menu, toolbar, 120), 0);
    expectCommands(idle);
    EXPECT_TRUE(switches.empty());
    // As a user who chooses Play once more, with a device now there.
    recordInto("commands_again.mid");
    ASSERT_EQ(play(menu, toolbar, 120), 1);
    expectCommands(playing);
    ASSERT_TRUE(pumpUntilChainEnd(5000));
}

TEST_F(PlaybackCommands, FailedFirstEventSwitchesThemBack)
{
    makePlaybackSources({}, {});
    recordInto("commands_first_fails.mid");
    failNthTimeSetEvent(1);
    EXPECT_EQ(play(menu, toolbar, 120), 0);
    expectCommands(idle);
    EXPECT_EQ(switches, concatenated(toPlaying, toIdle));
    EXPECT_EQ(raisedPeriodCount(), 0);
    EXPECT_EQ(openMidiDeviceCount(), 0);
}

// The last event of a piece waits inside EnableMenuItem for this thread,
// which does not run its event loop; a Play now must neither wait for that
// event (a deadlock) nor start a second chain. It returns 0 at once, and once
// the loop has run, Play works again.
TEST_F(PlaybackCommands, PlayWhileTheEndingChainWaitsForThisThreadReturnsAtOnce)
{
    makePlaybackSources({}, {});
    recordInto("commands_ending.mid");
    ASSERT_EQ(play(menu, toolbar, 120), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));   // the first event ends the piece
    ASSERT_EQ(playbackChainLive(), 1);                                // ...and waits for this thread
    EXPECT_EQ(openMidiDeviceCount(), 0);                              // its device already closed
    const Clock::time_point before = Clock::now();
    EXPECT_EQ(play(menu, toolbar, 120), 0);
    if (timeAsserted) {
        EXPECT_LT(Clock::now() - before, std::chrono::milliseconds(100));
    }
    EXPECT_EQ(openMidiDeviceCount(), 0);
    EXPECT_EQ(raisedPeriodCount(), 0);

    ASSERT_TRUE(pumpUntilChainEnd(5000));
    expectCommands(idle);
    ASSERT_EQ(play(menu, toolbar, 120), 1);
    expectCommands(playing);
    ASSERT_TRUE(pumpUntilChainEnd(5000));
    expectCommands(idle);
}

// Play after Stop, while the stopped chain's event is still pending: the old
// playback ends at once on this thread and the new one switches to playing;
// the old event never comes to switch anything back.
TEST_F(PlaybackCommands, PlayAfterStopWhileTheEventIsPendingSwitchesToPlaying)
{
    makePlaybackSources({{0, ProgramChange, 0, 0}, {0, Note, 60, 127}, {192, Note, 60, 0}}, {});
    recordInto("commands_again_first.mid");
    ASSERT_EQ(play(menu, toolbar, 200), 1);
    stopPlayback();
    recordInto("commands_again_second.mid");
    ASSERT_EQ(play(menu, toolbar, 200), 1);
    expectCommands(playing);
    const std::vector<Switch> expected = concatenated(concatenated(toPlaying, toIdle), toPlaying);
    EXPECT_EQ(switches, expected);
    ASSERT_TRUE(pumpUntilChainEnd(5000));
    expectCommands(idle);
    EXPECT_EQ(switches, concatenated(expected, toIdle));
}
