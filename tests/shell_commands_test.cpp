// The Run menu and toolbar after Compose, the commands that do nothing, and
// Help.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTextBrowser>
#include <cstring>

#include <QMenu>
#include <QMenuBar>

#include "core/core.h"
#include "platform/ui/ui_testing.h"
#include "shell/shell_testing.h"
#include "tests/support/shell_window.h"

namespace {

struct States {
    bool compose, play, stop;                   // menu items
    bool saveButton_, playButton, stopButton;  // toolbar buttons
};

States currentStates()
{
    return {menuItemEnabled(commandCompose), menuItemEnabled(commandPlay), menuItemEnabled(commandStop),
            toolbarButtonEnabled(saveButton), toolbarButtonEnabled(commandPlay),
            toolbarButtonEnabled(commandStop)};
}

void expectStates(const States& expected)
{
    const States now = currentStates();
    EXPECT_EQ(now.compose, expected.compose);
    EXPECT_EQ(now.play, expected.play);
    EXPECT_EQ(now.stop, expected.stop);
    EXPECT_EQ(now.saveButton_, expected.saveButton_);
    EXPECT_EQ(now.playButton, expected.playButton);
    EXPECT_EQ(now.stopButton, expected.stopButton);
}

constexpr States startStates{true, false, false, false, false, false};
constexpr States composedStates{true, true, false, false, true, false};

class Commands : public testing::Test {
protected:
    void SetUp() override
    {
        HWND window = mainWindow();
        initSettings();
        resetCommandStates(GetMenu(window));
    }
};

TEST_F(Commands, ResetGivesTheStartStates)
{
    chooseMenuItem(commandCompose);
    resetCommandStates(GetMenu(mainWindow()));
    expectStates(startStates);
}

TEST_F(Commands, ComposeEnablesPlayAndLeavesStopDisabled)
{
    chooseMenuItem(commandCompose);
    expectStates(composedStates);
    EXPECT_GT(composition.tracks[0].noteCount, 0);
    pumpEvents(20);
    saveArtefact(frameWidget(mainWindow()), "main_window_composed");
    // The Run menu as it drops down.
    QAction* run = nullptr;
    for (QAction* action : qtMenuBarOf(GetMenu(mainWindow()))->actions())
        if (action->text() == "&Run") run = action;
    ASSERT_NE(run, nullptr);
    ASSERT_NE(run->menu(), nullptr);
    run->menu()->popup(frameWidget(mainWindow())->mapToGlobal(QPoint(100, 20)));
    pumpEvents(50);
    saveArtefact(run->menu(), "menu_run_composed");
    run->menu()->hide();
}

// The second piece replaces the first, and Play stays available.
TEST_F(Commands, ComposeTwiceKeepsPlayEnabled)
{
    chooseMenuItem(commandCompose);
    settings.style = 0;  // as if the Style dialog had chosen Simple
    chooseMenuItem(commandCompose);
    expectStates(composedStates);
    EXPECT_EQ(composition.style, 0);
}

// Compose passes the Settings of the moment; the tempo is not part of it.
TEST_F(Commands, ComposePassesTheDefaultSettings)
{
    chooseMenuItem(commandCompose);
    EXPECT_EQ(composition.keyPosition, 0);
    EXPECT_EQ(composition.mode, 0);
    EXPECT_EQ(composition.style, 1);
    EXPECT_EQ(composition.melodyProgram, 73);
    EXPECT_EQ(composition.accompanimentProgram, 0);
}

// The Settings' tonic and mode are turned into the key signature compose
// takes; the Settings themselves keep the tonic.
TEST_F(Commands, ComposeTurnsTonicAndModeIntoASignature)
{
    struct Case {
        std::int32_t tonicPosition, mode, keyPosition;
    } cases[] = {{3, 1, 0}, {0, 1, -3}, {-5, 1, 4}, {-7, 1, 2}, {-4, 0, -4}, {7, 0, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tonicPosition << " mode " << c.mode);
        settings.tonicPosition = c.tonicPosition;
        settings.mode = c.mode;
        chooseMenuItem(commandCompose);
        EXPECT_EQ(composition.keyPosition, c.keyPosition);
        EXPECT_EQ(composition.mode, c.mode);
        EXPECT_EQ(settings.tonicPosition, c.tonicPosition);
    }
}

// Saving is not offered: the items and the button stay disabled, and their
// commands, should they arrive, do nothing.
TEST_F(Commands, SaveIsNeverOffered)
{
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_FALSE(menuItemEnabled(commandSave));
        EXPECT_FALSE(menuItemEnabled(commandSaveAs));
        EXPECT_FALSE(toolbarButtonEnabled(saveButton));
        chooseMenuItem(commandCompose);
    }
    const States before = currentStates();
    const Composition composed = composition;
    for (UINT commandId : {commandSave, commandSaveAs, saveButton, UINT{12345}}) {
        SCOPED_TRACE(commandId);
        EXPECT_EQ(SendMessageA(mainWindow(), WM_COMMAND, commandId, 0), 0);
        pumpEvents();
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_EQ(std::memcmp(&composed, &composition, sizeof(Composition)), 0);
    }
    expectStates(before);
}

// Every command, handled or not, answers 0.
TEST_F(Commands, EveryCommandReturnsZero)
{
    for (UINT commandId : {commandCompose, commandSave, saveButton}) {
        SCOPED_TRACE(commandId);
        EXPECT_EQ(SendMessageA(mainWindow(), WM_COMMAND, commandId, 0), 0);
    }
}

QTextBrowser* helpViewer()
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        if (auto* browser = top->findChild<QTextBrowser*>()) return browser;
    }
    return nullptr;
}

TEST_F(Commands, ContentsShowsTheHelpTopics)
{
    chooseMenuItem(commandHelpContents);
    pumpEvents(100);
    QTextBrowser* browser = helpViewer();
    ASSERT_NE(browser, nullptr);
    EXPECT_TRUE(browser->source().toString().endsWith("vlr100e.hlp")) << browser->source().toString().toStdString();
    EXPECT_EQ(browser->documentTitle().toStdString(), "Velorin Help Topics");
    const QString text = browser->toPlainText();
    for (const char* topic : {"Compose", "Play", "Stop", "Tempo", "Key and mode", "Broken Chord",
                              "VELORIN_MIDI_OUT", "VELORIN_SOUNDFONT"})
        EXPECT_TRUE(text.contains(topic)) << topic;
    saveArtefact(browser->window(), "help_viewer");
    // the program goes on: the help viewer is not modal
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    browser->window()->close();
    expectStates(startStates);
}

}  // namespace
