// Compose, Play and Stop from the menu and the toolbar, end to end through
// the real playback and timer, into a recording of the MIDI output.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <vector>

#include "sequencer/sequencer_testing.h"
#include "shell/shell_testing.h"
#include "tests/support/shell_window.h"
#include "tests/support/smf_reader.h"
#include "tests/support/timing.h"

namespace {

struct States {
    bool compose, play, stop;       // menu items
    bool playButton, stopButton;  // toolbar buttons
};

std::string describe(const States& s)
{
    return std::string("compose ") + (s.compose ? "on" : "off") + ", play " + (s.play ? "on" : "off") +
           ", stop " + (s.stop ? "on" : "off") + ", play button " + (s.playButton ? "on" : "off") +
           ", stop button " + (s.stopButton ? "on" : "off");
}

States currentStates()
{
    return {menuItemEnabled(commandCompose), menuItemEnabled(commandPlay), menuItemEnabled(commandStop),
            toolbarButtonEnabled(commandPlay), toolbarButtonEnabled(commandStop)};
}

bool operator==(const States& a, const States& b)
{
    return a.compose == b.compose && a.play == b.play && a.stop == b.stop && a.playButton == b.playButton &&
           a.stopButton == b.stopButton;
}

constexpr States playingStates{false, false, true, false, true};
constexpr States idleStates{true, true, false, true, false};

// Pumps Qt's events until the states are reached or the time is up: the
// timer thread's switches run on this thread, inside the event loop.
bool waitForStates(const States& wanted, int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (!(currentStates() == wanted)) {
        if (clock.elapsed() > milliseconds) return false;
        pumpEvents(10);
    }
    return true;
}

class Play : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        recordings_ = new QTemporaryDir();
        configureMidiOut({.setting = ("record:" + recording()).c_str()});
        mainWindow();
    }
    static void TearDownTestSuite()
    {
        delete recordings_;
        recordings_ = nullptr;
    }
    void SetUp() override
    {
        initSettings();
        resetCommandStates(GetMenu(mainWindow()));
    }
    // Leaves no chain running into the next test: after Stop the pending
    // event ends it, within a second on an idle machine, later on a loaded
    // one; the loop runs meanwhile, since the chain's end waits for it.
    void TearDown() override
    {
        if (menuItemEnabled(commandStop)) chooseMenuItem(commandStop);
        EXPECT_TRUE(pumpUntilTheChainEnds());
    }
    static bool pumpUntilTheChainEnds()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (playbackChainLive() != 0 && std::chrono::steady_clock::now() < until) pumpEvents(20);
        pumpEvents();
        return playbackChainLive() == 0;
    }
    static std::string recording() { return recordings_->filePath("piece.mid").toStdString(); }
    static QTemporaryDir* recordings_;
};
QTemporaryDir* Play::recordings_ = nullptr;

TEST_F(Play, PlayFromTheMenuThenStop)
{
    chooseMenuItem(commandCompose);
    chooseMenuItem(commandPlay);
    EXPECT_TRUE(currentStates() == playingStates) << describe(currentStates());
    EXPECT_FALSE(toolbarButtonEnabled(saveButton));
    saveArtefact(frameWidget(mainWindow()), "main_window_playing");
    chooseMenuItem(commandStop);
    EXPECT_TRUE(currentStates() == idleStates) << describe(currentStates());
}

// The stopped chain's first event ends it on the timer thread, and switching
// the commands back waits for this thread: while it does not pump, the
// chain stays ending. A Play chosen then is carried out, through the
// window's message queue, as soon as the chain has ended.
TEST_F(Play, APlayDuringAnEndingChainStartsOnceItHasEnded)
{
    chooseMenuItem(commandCompose);
    chooseMenuItem(commandPlay);
    chooseMenuItem(commandStop);
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));   // past the first event, not pumping
    ASSERT_EQ(playbackChainLive(), 1);
    chooseMenuItem(commandPlay);
    EXPECT_FALSE(menuItemEnabled(commandStop));   // not started yet
    // The program's own loop, until the posted Play has been dispatched (a
    // guard message after ten seconds).
    bool guardSeen = false;
    QTimer::singleShot(10000, [] { PostMessageA(mainWindow(), WM_USER + 999, 0, 0); });
    MSG message{};
    while (!menuItemEnabled(commandStop) && !guardSeen && GetMessageA(&message, nullptr, 0, 0)) {
        DispatchMessageA(&message);
        guardSeen = message.message == WM_USER + 999;
    }
    EXPECT_FALSE(guardSeen);
    EXPECT_TRUE(currentStates() == playingStates) << describe(currentStates());
    EXPECT_EQ(playbackChainLive(), 1);
}

// The toolbar's buttons carry the menu's command ids: a click does what the
// menu item does.
TEST_F(Play, ToolbarButtonsDoWhatTheMenuItemsDo)
{
    chooseMenuItem(commandCompose);
    clickToolbarButton(commandPlay);
    EXPECT_TRUE(currentStates() == playingStates) << describe(currentStates());
    clickToolbarButton(commandStop);
    EXPECT_TRUE(currentStates() == idleStates) << describe(currentStates());
}

// The option dialogs stay available while a piece plays.
TEST_F(Play, OptionsStayAvailableDuringPlayback)
{
    chooseMenuItem(commandCompose);
    chooseMenuItem(commandPlay);
    for (UINT commandId : {commandTempo, commandVoices, commandKey, commandStyle, commandHelpContents,
                           commandAbout}) {
        SCOPED_TRACE(commandId);
        EXPECT_TRUE(menuItemEnabled(commandId));
    }
    answerDialog(commandTempo, [](QWidget* dialog) {
        clickDialogButton(dialog, 1014);
        closeDialog(dialog, Closing::OkButton);
    });
    EXPECT_EQ(settings.tempo, 200);
    EXPECT_TRUE(currentStates() == playingStates) << describe(currentStates());
}

// The gaps between the instants of a recording, in milliseconds: messages
// closer together than 20 ms belong to one instant.
std::vector<double> instantGaps(const SmfFile& file)
{
    std::vector<double> gaps;
    for (std::size_t i = 1; i < file.messages.size(); ++i) {
        const double gap = file.messages[i].ms - file.messages[i - 1].ms;
        if (gap >= 20.0) gaps.push_back(gap);
    }
    return gaps;
}

// A playback keeps the tempo it was started with: at 100 the shortest
// distance, an eighth, lasts 300 ms, where at 200 it would last 150.
TEST_F(Play, TempoChosenDuringPlaybackWaitsForTheNextPlay)
{
    chooseMenuItem(commandCompose);
    chooseMenuItem(commandPlay);
    answerDialog(commandTempo, [](QWidget* dialog) {
        clickDialogButton(dialog, 1014);  // 200
        closeDialog(dialog, Closing::OkButton);
    });
    ASSERT_EQ(settings.tempo, 200);
    pumpEvents(3500);
    chooseMenuItem(commandStop);
    ASSERT_TRUE(pumpUntilTheChainEnds());   // the pending event closes the device and writes the file

    SmfFile file{};
    std::string error;
    ASSERT_EQ(readSmfFile(recording().c_str(), &file, &error), 1) << error;
    const std::vector<double> gaps = instantGaps(file);
    ASSERT_GE(gaps.size(), 3u);
    for (double gap : gaps) EXPECT_GE(gap, 290.0);
}

// A tempo chosen after Compose applies to the next Play. At 200 a piece of
// sixteen measures lasts 64 x 300 ms after the first second; when it ends
// the timer thread switches the commands back, and the recording holds the
// instruments chosen in the Voices dialog.
TEST_F(Play, PieceEndingByItselfRestoresTheCommands)
{
    answerDialog(commandVoices, [](QWidget* dialog) {
        clickDialogButton(dialog, 1007);  // Clarinet under "Melody"
        clickDialogButton(dialog, 1006);  // Guitar under "Accompaniment"
        closeDialog(dialog, Closing::OkButton);
    });
    chooseMenuItem(commandCompose);
    answerDialog(commandTempo, [](QWidget* dialog) {
        clickDialogButton(dialog, 1014);  // 200
        closeDialog(dialog, Closing::OkButton);
    });
    chooseMenuItem(commandPlay);
    ASSERT_TRUE(currentStates() == playingStates) << describe(currentStates());
    EXPECT_FALSE(waitForStates(idleStates, 15000)) << "ended too early";
    EXPECT_TRUE(waitForStates(idleStates, 10000)) << describe(currentStates());

    SmfFile file{};
    std::string error;
    ASSERT_EQ(readSmfFile(recording().c_str(), &file, &error), 1) << error;
    ASSERT_FALSE(file.messages.empty());
    auto sent = [&](std::uint8_t status, std::uint8_t data1) {
        for (const SmfMessage& m : file.messages)
            if (m.status == status && (m.length < 2 || m.data1 == data1)) return true;
        return false;
    };
    EXPECT_TRUE(sent(0xC0, 71));  // clarinet on channel 0
    EXPECT_TRUE(sent(0xC1, 24));  // nylon-string guitar on channel 1
    if (timeAsserted) {
        EXPECT_NEAR(file.messages.front().ms, 1000.0, 100.0);
        EXPECT_NEAR(file.messages.back().ms - file.messages.front().ms, 64 * 300.0, 400.0);
    }

    // and it can be played again
    chooseMenuItem(commandPlay);
    EXPECT_TRUE(currentStates() == playingStates) << describe(currentStates());
}

}  // namespace
