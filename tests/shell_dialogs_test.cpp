// The four option dialogs, answered as a user would: the stored choice is
// checked when a dialog opens, OK stores what is checked, and Cancel, Escape
// and the close box store nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/core.h"
#include "platform/ui/ui_testing.h"
#include "shell/shell_testing.h"
#include "tests/support/shell_window.h"

namespace {

class Dialogs : public testing::Test {
protected:
    void SetUp() override
    {
        mainWindow();
        initSettings();  // each test starts from the defaults
    }
};

bool sameSettings(const Settings& a, const Settings& b)
{
    return std::memcmp(&a, &b, sizeof(Settings)) == 0;
}

// The dialog a command opens: its caption, its radio buttons and, right
// after start, the ones that are checked.
struct DialogCase {
    UINT commandId;
    const char* caption;
    const char* artefact;
    std::vector<int> radioButtons;
    std::vector<int> checkedAtStart;
};

const std::vector<DialogCase> dialogCases = {
    {commandTempo, "Tempo", "dialog_tempo",
     {1005, 1006, 1007, 1008, 1009, 1010, 1011, 1012, 1013, 1014}, {1010}},
    {commandKey, "Key", "dialog_key",
     {1024, 1025, 1026, 1027, 1031, 1032, 1033, 1034, 1035, 1036, 1037, 1038, 1039, 1040, 1041, 1028, 1029},
     {1024, 1028}},
    {commandVoices, "Voices", "dialog_voices", {1002, 1004, 1003, 1007, 1005, 1006}, {1003, 1005}},
    {commandStyle, "Dialog", "dialog_style", {1001, 1003, 1004}, {1003}},
};

TEST_F(Dialogs, EachOpensWithTheDefaultChoiceChecked)
{
    for (const DialogCase& c : dialogCases) {
        SCOPED_TRACE(c.caption);
        bool opened = false;
        answerDialog(c.commandId, [&](QWidget* dialog) {
            opened = true;
            EXPECT_EQ(dialog->windowTitle().toStdString(), c.caption);
            for (int id : c.radioButtons) {
                SCOPED_TRACE(id);
                const bool expected =
                    std::find(c.checkedAtStart.begin(), c.checkedAtStart.end(), id) != c.checkedAtStart.end();
                EXPECT_EQ(isChecked(dialog, id), expected);
                // the caption is not cut off
                QAbstractButton* button = dialogButton(dialog, id);
                EXPECT_LE(button->sizeHint().width(), button->width()) << button->text().toStdString();
            }
            saveArtefact(dialog, c.artefact);
            closeDialog(dialog, Closing::CancelButton);
        });
        EXPECT_TRUE(opened);
    }
}

TEST_F(Dialogs, OkWithoutAChangeStoresTheSameChoices)
{
    const Settings before = settings;
    for (const DialogCase& c : dialogCases) {
        SCOPED_TRACE(c.caption);
        answerDialog(c.commandId, [](QWidget* dialog) { closeDialog(dialog, Closing::OkButton); });
        EXPECT_TRUE(sameSettings(settings, before));
    }
}

// Another choice in every dialog, then each way out but OK: nothing is
// stored, and the next opening shows the stored choice again.
TEST_F(Dialogs, CancelEscapeAndCloseBoxChangeNothing)
{
    struct Other {
        UINT commandId;
        std::vector<int> clicks;
        std::vector<int> checkedAfter;  // as stored: the defaults
    } others[] = {
        {commandTempo, {1014}, {1010}},
        {commandKey, {1035, 1029}, {1024, 1028}},
        {commandVoices, {1004, 1006}, {1003, 1005}},
        {commandStyle, {1004}, {1003}},
    };
    const Settings before = settings;
    for (Closing closing : {Closing::CancelButton, Closing::EscapeKey, Closing::CloseBox}) {
        SCOPED_TRACE(closingName(closing));
        for (const Other& other : others) {
            SCOPED_TRACE(other.commandId);
            answerDialog(other.commandId, [&](QWidget* dialog) {
                for (int id : other.clicks) {
                    clickDialogButton(dialog, id);
                    EXPECT_TRUE(isChecked(dialog, id));
                }
                closeDialog(dialog, closing);
            });
            EXPECT_TRUE(sameSettings(settings, before));
            answerDialog(other.commandId, [&](QWidget* dialog) {
                for (int id : other.checkedAfter) EXPECT_TRUE(isChecked(dialog, id)) << id;
                for (int id : other.clicks) EXPECT_FALSE(isChecked(dialog, id)) << id;
                closeDialog(dialog, Closing::CancelButton);
            });
        }
    }
}

void chooseInDialog(UINT commandId, std::initializer_list<int> clicks)
{
    answerDialog(commandId, [&](QWidget* dialog) {
        for (int id : clicks) clickDialogButton(dialog, id);
        closeDialog(dialog, Closing::OkButton);
    });
}

TEST_F(Dialogs, TempoStoresIndexAndValue)
{
    struct Case {
        int controlId;
        std::int32_t index, tempo;
    } cases[] = {{1014, 9, 200}, {1005, 0, 30}, {1009, 4, 80}, {1013, 8, 160}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tempo);
        chooseInDialog(commandTempo, {c.controlId});
        EXPECT_EQ(settings.tempoIndex, c.index);
        EXPECT_EQ(settings.tempo, c.tempo);
    }
    // the last choice is what the dialog shows next time
    answerDialog(commandTempo, [](QWidget* dialog) {
        EXPECT_TRUE(isChecked(dialog, 1013));
        EXPECT_FALSE(isChecked(dialog, 1010));
        closeDialog(dialog, Closing::CancelButton);
    });
}

TEST_F(Dialogs, KeyStoresTonicIndexAndPosition)
{
    struct Case {
        const char* caption;
        int controlId;
        std::int32_t index, position;
    } cases[] = {
        {"F", 1038, 8, -1}, {"Ab", 1035, 11, -4}, {"Cb", 1041, 14, -7}, {"Bb", 1037, 9, -2},
        {"Eb", 1036, 10, -3}, {"C#", 1034, 7, 7}, {"E", 1031, 4, 4}, {"C", 1024, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        chooseInDialog(commandKey, {c.controlId});
        EXPECT_EQ(settings.tonicIndex, c.index);
        EXPECT_EQ(settings.tonicPosition, c.position);
        EXPECT_EQ(settings.modeIndex, 0);
        EXPECT_EQ(settings.mode, 0);
    }
}

// The Settings keep the tonic; only the signature handed to compose is the
// minor key's.
TEST_F(Dialogs, AMinorKeepsTheTonicAndComposesWithNoSignature)
{
    chooseInDialog(commandKey, {1027, 1029});
    EXPECT_EQ(settings.tonicIndex, 3);
    EXPECT_EQ(settings.tonicPosition, 3);
    EXPECT_EQ(settings.modeIndex, 1);
    EXPECT_EQ(settings.mode, 1);
    chooseMenuItem(commandCompose);
    EXPECT_EQ(composition.keyPosition, 0);
    EXPECT_EQ(composition.mode, 1);
    EXPECT_EQ(settings.tonicPosition, 3);
    answerDialog(commandKey, [](QWidget* dialog) {
        EXPECT_TRUE(isChecked(dialog, 1027));
        EXPECT_TRUE(isChecked(dialog, 1029));
        EXPECT_FALSE(isChecked(dialog, 1028));
        closeDialog(dialog, Closing::CancelButton);
    });
}

// The two groups of the Key and Voices dialogs exclude only within
// themselves.
TEST_F(Dialogs, VoicesGroupsAreIndependent)
{
    const Settings before = settings;
    chooseInDialog(commandVoices, {1004});  // Guitar under "Melody"
    EXPECT_EQ(settings.melodyIndex, 1);
    EXPECT_EQ(settings.melodyProgram, 24);
    EXPECT_EQ(settings.accompanimentIndex, before.accompanimentIndex);
    EXPECT_EQ(settings.accompanimentProgram, before.accompanimentProgram);

    initSettings();
    answerDialog(commandVoices, [](QWidget* dialog) {
        clickDialogButton(dialog, 1006);  // Guitar under "Accompaniment"
        EXPECT_TRUE(isChecked(dialog, 1006));
        EXPECT_FALSE(isChecked(dialog, 1005));
        EXPECT_TRUE(isChecked(dialog, 1003));  // the melody's Flute stays
        closeDialog(dialog, Closing::OkButton);
    });
    EXPECT_EQ(settings.accompanimentIndex, 1);
    EXPECT_EQ(settings.accompanimentProgram, 24);
    EXPECT_EQ(settings.melodyIndex, before.melodyIndex);
    EXPECT_EQ(settings.melodyProgram, before.melodyProgram);

    chooseInDialog(commandVoices, {1007, 1005});  // Clarinet over Piano
    EXPECT_EQ(settings.melodyIndex, 3);
    EXPECT_EQ(settings.melodyProgram, 71);
    EXPECT_EQ(settings.accompanimentIndex, 0);
    EXPECT_EQ(settings.accompanimentProgram, 0);
}

TEST_F(Dialogs, KeyGroupsAreIndependent)
{
    answerDialog(commandKey, [](QWidget* dialog) {
        clickDialogButton(dialog, 1029);  // Minor
        EXPECT_TRUE(isChecked(dialog, 1024));  // C stays
        clickDialogButton(dialog, 1040);  // Gb
        EXPECT_TRUE(isChecked(dialog, 1029));
        EXPECT_FALSE(isChecked(dialog, 1024));
        closeDialog(dialog, Closing::OkButton);
    });
    EXPECT_EQ(settings.tonicIndex, 13);
    EXPECT_EQ(settings.tonicPosition, -6);
    EXPECT_EQ(settings.mode, 1);
}

// A group left with no button checked keeps its stored pair; the other
// group is stored as usual.
TEST_F(Dialogs, AGroupWithNothingCheckedKeepsItsChoice)
{
    settings.tonicIndex = 11;  // Ab, as a previous OK would have left it
    settings.tonicPosition = -4;
    answerDialog(commandKey, [](QWidget* dialog) {
        HWND dialogWindow = windowOfWidget(dialog);
        SendMessageA(GetDlgItem(dialogWindow, 1035), BM_SETCHECK, BST_UNCHECKED, 0);
        ASSERT_FALSE(isChecked(dialog, 1035));
        for (int id : {1024, 1025, 1026, 1027, 1031, 1032, 1033, 1034, 1036, 1037, 1038, 1039, 1040, 1041})
            ASSERT_FALSE(isChecked(dialog, id)) << id;
        clickDialogButton(dialog, 1029);  // Minor
        closeDialog(dialog, Closing::OkButton);
    });
    EXPECT_EQ(settings.tonicIndex, 11);
    EXPECT_EQ(settings.tonicPosition, -4);
    EXPECT_EQ(settings.modeIndex, 1);
    EXPECT_EQ(settings.mode, 1);
}

// The Style dialog's three buttons are one group.
TEST_F(Dialogs, StyleIsOneGroup)
{
    struct Case {
        int controlId;
        std::int32_t style;
    } cases[] = {{1001, 0}, {1004, 2}, {1003, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        answerDialog(commandStyle, [&](QWidget* dialog) {
            clickDialogButton(dialog, c.controlId);
            for (int id : {1001, 1003, 1004}) EXPECT_EQ(isChecked(dialog, id), id == c.controlId) << id;
            closeDialog(dialog, Closing::OkButton);
        });
        EXPECT_EQ(settings.styleIndex, c.style);
        EXPECT_EQ(settings.style, c.style);
    }
}

// Compose hands the choices of the dialogs to the composition.
TEST_F(Dialogs, ComposeUsesTheChoicesMadeInTheDialogs)
{
    chooseInDialog(commandKey, {1036});      // Eb major
    chooseInDialog(commandStyle, {1004});    // Broken Chord
    chooseInDialog(commandVoices, {1002, 1006});  // Piano over Guitar
    chooseMenuItem(commandCompose);
    EXPECT_EQ(composition.keyPosition, -3);
    EXPECT_EQ(composition.mode, 0);
    EXPECT_EQ(composition.style, 2);
    EXPECT_EQ(composition.melodyProgram, 0);
    EXPECT_EQ(composition.accompanimentProgram, 24);
}

}  // namespace
