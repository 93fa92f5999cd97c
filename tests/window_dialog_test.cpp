// Modal dialogs from the templates of the resources: captions, sizes and
// control layout in dialog units, radio groups, the keyboard (Tab among the
// tab stops, the arrow keys within a control group), and the commands that
// OK, Cancel, Escape, Enter and the close box deliver.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <functional>
#include <vector>

#include "platform/ui/ui_testing.h"
#include "platform/ui/user_interface.h"
#include "tests/support/modal_answer.h"
#include "tests/support/test_window.h"

namespace {

// One message as the dialog procedure got it. The window handle is not kept, since a test looks at
// one dialog at a time.
struct Received {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
// Filled by recordingDialogProc and read by the tests once the dialog has ended. SetUp empties it;
// a test that runs several dialogs and compares the commands of each must empty it between runs.
std::vector<Received> received;
// SetUp resets it, so a lambda that refers to the locals of one test is never called in the next.
std::function<void(HWND)> onInit;  // runs inside WM_INITDIALOG

// Records the message before acting on it, so the command that ends the dialog is in the list too.
INT_PTR recordingDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    received.push_back({message, wParam, lParam});
    if (message == WM_INITDIALOG) {
        if (onInit) onInit(dialog);
        // TRUE leaves the first focus to the dialog manager; the tests count on it landing on the
        // first tab stop.
        return TRUE;
    }
    if (message == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
        // The added 100 tells a result that came through this branch from the plain 0 of tests
        // that end the dialog themselves: OK (1) gives 101, Cancel (2) gives 102.
        EndDialog(dialog, 100 + LOWORD(wParam));
        return TRUE;
    }
    return FALSE;
}

LRESULT ownerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(window, message, wParam, lParam);
}

// Gives each test a visible owner window and an empty message list. Tests open a dialog with
// run(), act on it from inside its modal loop, and check the recorded messages and the result
// after run() has returned.
class Dialog : public testing::Test {
protected:
    void SetUp() override
    {
        // The order is fixed: Qt must run before a window can exist, and the window class must be
        // registered before a window of it is created.
        ASSERT_TRUE(startQtApplication());
        ASSERT_TRUE(registerTestWindowClass(ownerProc));
        owner = createTestWindow(100, 80, 640, 480);
        ASSERT_NE(owner, nullptr);
        ShowWindow(owner, SW_SHOWNORMAL);
        received.clear();
        onInit = nullptr;
    }
    void TearDown() override { DestroyWindow(owner); }

    // Opens dialog `number` and hands it to `act` once it runs modally.
    INT_PTR run(int number, const std::function<void(HWND, QDialog*)>& act, LPARAM initParam = 0)
    {
        // This has to be set up before the dialog opens, because DialogBoxParamA does not return
        // until the dialog has ended. For the same reason `act` must end the dialog, by EndDialog
        // or by a command the procedure answers with it; otherwise run() never returns.
        whenModalOpens([act](QWidget* modal) { act(windowOfWidget(modal), qobject_cast<QDialog*>(modal)); });
        return DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(static_cast<WORD>(number)), owner,
                               recordingDialogProc, initParam);
    }

    // Reduces the recorded messages to the control ids of the WM_COMMANDs, in the order they came.
    // The notification code in the high word is dropped; RadioClicksNotifyTheProcedure looks at
    // that one itself.
    std::vector<int> commandsReceived() const
    {
        std::vector<int> commands;
        for (const Received& r : received)
            if (r.message == WM_COMMAND) commands.push_back(LOWORD(r.wParam));
        return commands;
    }
    HWND owner = nullptr;
};

// Null when the control is not a button. The callers use the result at once, so `id` must name a
// push button or radio button of the open dialog.
QAbstractButton* buttonOf(HWND dialog, int id)
{
    return qobject_cast<QAbstractButton*>(qtWidgetOf(GetDlgItem(dialog, id)));
}

// Asks by message, as a program would, and not through Qt's isChecked(), so each use also tests
// the BM_GETCHECK answer.
bool checked(HWND dialog, int id)
{
    return SendMessageA(GetDlgItem(dialog, id), BM_GETCHECK, 0, 0) == static_cast<LRESULT>(BST_CHECKED);
}

// Hands the key straight to `target`, whatever has the focus, and returns when both events have
// been handled. The release goes to the same widget, so `target` must outlive whatever the press
// sets off.
void pressKey(QWidget* target, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
}

// ---- templates ----

struct DialogRow {
    int number;
    const char* caption;
    int width;
    int height;
    const char* screenshot;
};
// number  caption   size in dialog units  artefact
constexpr DialogRow dialogRows[] = {
    {101, "Dialog", 187, 114, "dialog_101_style"}, {102, "About", 187, 97, "dialog_102_about"},
    {107, "Tempo", 187, 147, "dialog_107_tempo"},  {108, "Voices", 227, 130, "dialog_108_voices"},
    {136, "Key", 222, 124, "dialog_136_key"},
};

// DefaultButton and Button are the same Qt class and differ only in isDefault(); the other three
// each have a class of their own.
enum Kind { DefaultButton, Button, Radio, GroupBox, Text };
// Position and size are in dialog units, relative to the dialog. An id means something only
// together with its dialog: 1002 is a group box in dialog 101 and a radio button in 108.
struct ControlRow {
    int dialog;
    int id;
    Kind kind;
    const char* text;
    int x, y, width, height;
};
// dialog id    kind          text            x    y    w    h
constexpr ControlRow controlRows[] = {
    {101, 1, DefaultButton, "OK", 38, 93, 50, 14},     {101, 2, Button, "Cancel", 98, 93, 50, 14},
    {101, 1002, GroupBox, "", 46, 7, 95, 63},          {101, 1001, Radio, "Simple", 71, 16, 37, 14},
    {101, 1003, Radio, "Root-Chord", 71, 33, 46, 14},  {101, 1004, Radio, "Broken Chord", 71, 50, 55, 14},
    {102, 1, DefaultButton, "OK", 69, 76, 50, 14},     {102, 2, Button, "Cancel", 190, 24, 50, 14},
    {102, 1076, Text, "Velorin", 7, 10, 113, 11},      {102, 1077, Text, "Version 1.00E", 7, 21, 85, 11},
    {102, 1079, Text, "", 7, 55, 160, 11},
    {107, 1, DefaultButton, "OK", 39, 126, 50, 14},    {107, 2, Button, "Cancel", 99, 126, 50, 14},
    {107, 1005, Radio, "30", 51, 17, 31, 12},          {107, 1006, Radio, "40", 51, 34, 31, 12},
    {107, 1007, Radio, "50", 51, 51, 31, 12},          {107, 1008, Radio, "60", 51, 68, 31, 12},
    {107, 1009, Radio, "80", 51, 85, 31, 12},          {107, 1010, Radio, "100", 106, 17, 31, 12},
    {107, 1011, Radio, "120", 106, 34, 31, 12},        {107, 1012, Radio, "150", 106, 51, 31, 12},
    {107, 1013, Radio, "160", 106, 68, 31, 12},        {107, 1014, Radio, "200", 106, 85, 31, 12},
    {108, 1, DefaultButton, "OK", 59, 109, 50, 14},    {108, 2, Button, "Cancel", 119, 109, 50, 14},
    {108, 1000, GroupBox, "Melody", 17, 16, 89, 71},   {108, 1002, Radio, "Piano", 31, 29, 56, 12},
    {108, 1004, Radio, "Guitar", 31, 42, 56, 12},      {108, 1003, Radio, "Flute", 31, 55, 56, 12},
    {108, 1007, Radio, "Clarinet", 31, 68, 56, 12},    {108, 1001, GroupBox, "Accompaniment", 122, 16, 89, 50},
    {108, 1005, Radio, "Piano", 136, 29, 34, 10},      {108, 1006, Radio, "Guitar", 136, 42, 34, 10},
    {136, 1, DefaultButton, "OK", 56, 103, 50, 14},    {136, 2, Button, "Cancel", 116, 103, 50, 14},
    {136, 1023, GroupBox, "", 7, 7, 142, 73},          {136, 1030, GroupBox, "", 155, 7, 60, 41},
    {136, 1024, Radio, "C", 14, 20, 22, 10},           {136, 1025, Radio, "G", 14, 34, 22, 10},
    {136, 1026, Radio, "D", 14, 48, 22, 10},           {136, 1027, Radio, "A", 14, 62, 22, 10},
    {136, 1031, Radio, "E", 44, 20, 22, 10},           {136, 1032, Radio, "B", 44, 34, 22, 10},
    {136, 1033, Radio, "F#", 44, 48, 22, 10},          {136, 1034, Radio, "C#", 44, 62, 22, 10},
    {136, 1035, Radio, "Ab", 78, 20, 22, 10},          {136, 1036, Radio, "Eb", 78, 34, 22, 10},
    {136, 1037, Radio, "Bb", 78, 48, 22, 10},          {136, 1038, Radio, "F", 78, 62, 22, 10},
    {136, 1039, Radio, "Db", 109, 20, 22, 10},         {136, 1040, Radio, "Gb", 109, 34, 22, 10},
    {136, 1041, Radio, "Cb", 109, 48, 22, 10},         {136, 1028, Radio, "Major", 171, 20, 33, 10},
    {136, 1029, Radio, "Minor", 171, 32, 33, 10},
};

// The casts double as null checks: a control of the wrong class gives false, not a crash.
bool hasKind(QWidget* widget, Kind kind)
{
    switch (kind) {
    case DefaultButton: return qobject_cast<QPushButton*>(widget) != nullptr && qobject_cast<QPushButton*>(widget)->isDefault();
    case Button: return qobject_cast<QPushButton*>(widget) != nullptr && !qobject_cast<QPushButton*>(widget)->isDefault();
    case Radio: return qobject_cast<QRadioButton*>(widget) != nullptr;
    case GroupBox: return qobject_cast<QGroupBox*>(widget) != nullptr;
    case Text: return qobject_cast<QLabel*>(widget) != nullptr;
    }
    return false;
}

// Push buttons and radio buttons share the QAbstractButton branch. A widget of another class gives
// an empty string, which would match the rows with an empty text, so the kind has to be checked
// separately.
QString textOf(QWidget* widget)
{
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) return button->text();
    if (auto* box = qobject_cast<QGroupBox*>(widget)) return box->title();
    if (auto* label = qobject_cast<QLabel*>(widget)) return label->text();
    return {};
}

TEST_F(Dialog, EachTemplateHasItsCaptionSizeAndControls)
{
    for (const DialogRow& row : dialogRows) {
        SCOPED_TRACE(row.number);
        // The row and the fixture can be captured by reference, since run() returns only after the
        // dialog has ended.
        run(row.number, [this, &row](HWND dialog, QDialog* widget) {
            ASSERT_NE(widget, nullptr);
            EXPECT_EQ(widget->windowTitle(), row.caption);
            // Dialog units follow the dialog's own font, so the expected pixels are worked out
            // from its metrics and hold for whatever font the platform supplies.
            const QFontMetrics metrics(widget->font());
            const int charWidth = metrics.averageCharWidth();
            const int charHeight = metrics.height();
            // A horizontal unit is a quarter of the average character width, a vertical one an
            // eighth of the character height; adding 2 or 4 before dividing rounds to the nearest
            // pixel. With characters 6 wide, 187 units are (1122 + 2) / 4 = 281 pixels; with a
            // height of 13, 114 units are (1482 + 4) / 8 = 185.
            const auto ux = [charWidth](int units) { return (units * charWidth + 2) / 4; };
            const auto uy = [charHeight](int units) { return (units * charHeight + 4) / 8; };
            EXPECT_EQ(widget->size(), QSize(ux(row.width), uy(row.height)));
            // At 0,0 of the owner's client area, blocking the owner only (the
            // help viewer, a window of its own, stays usable).
            EXPECT_EQ(widget->pos(), qtClientOf(owner)->mapToGlobal(QPoint(0, 0)));
            EXPECT_EQ(widget->parentWidget(), qtWidgetOf(owner));
            EXPECT_EQ(widget->windowModality(), Qt::WindowModal);
            int controls = 0;
            for (const ControlRow& control : controlRows) {
                if (control.dialog != row.number) continue;
                SCOPED_TRACE(control.id);
                ++controls;
                QWidget* item = qtWidgetOf(GetDlgItem(dialog, control.id));
                ASSERT_NE(item, nullptr);
                EXPECT_TRUE(hasKind(item, control.kind));
                EXPECT_EQ(textOf(item), control.text);
                // Position and size are rounded separately, so a right edge can differ by a pixel
                // from the converted sum. With characters 6 wide, x 71 and width 37 become 107 and
                // 56, together 163, while 108 units would be 162.
                const QRect templated(ux(control.x), uy(control.y), ux(control.width), uy(control.height));
                EXPECT_EQ(item->pos(), templated.topLeft());
                EXPECT_EQ(item->height(), templated.height());
                if (control.kind == Radio || control.kind == Text) {
                    // grown until the caption fits, if the template's width is too narrow
                    EXPECT_EQ(item->width(), std::max(templated.width(), item->sizeHint().width()));
                } else {
                    EXPECT_EQ(item->width(), templated.width());
                }
            }
            // Without this a dialog that has no rows in the table would pass with nothing
            // compared.
            EXPECT_GT(controls, 0);
            saveScreenshot(widget, row.screenshot);
            // Lets run() return, so the loop can go on to the next template.
            EndDialog(dialog, 0);
        });
    }
}

// The template gives control 1079 no text and puts Cancel at x 190 of a dialog 187 units wide. The
// notice is set inside WM_INITDIALOG, so the label has to be widened for a text that arrives only
// then.
TEST_F(Dialog, AboutBoxShowsTheTextSetWhenItOpensAndHidesCancel)
{
    constexpr char notice[] = "Copyright (C) 2026 the Velorin developers";
    onInit = [&notice](HWND dialog) { SetWindowTextA(GetDlgItem(dialog, 1079), notice); };
    run(102, [&notice](HWND dialog, QDialog* widget) {
        auto* label = qobject_cast<QLabel*>(qtWidgetOf(GetDlgItem(dialog, 1079)));
        EXPECT_EQ(label->text(), notice);
        // on one line, whole, inside the dialog
        EXPECT_FALSE(label->wordWrap());
        EXPECT_GE(label->width(), label->sizeHint().width());
        // right() is the last column inside the label, not the one after it.
        EXPECT_LE(label->geometry().right(), widget->width());
        // Cancel lies beyond the right edge: it cannot be seen.
        EXPECT_GE(qtWidgetOf(GetDlgItem(dialog, IDCANCEL))->x(), widget->width());
        saveScreenshot(widget, "dialog_102_about");
        // Escape must work although the button it stands for cannot be seen.
        pressKey(widget, Qt::Key_Escape);
    });
    // Exactly one command: setting the label's text must not send one of its own.
    EXPECT_EQ(commandsReceived(), (std::vector<int>{IDCANCEL}));
}

TEST_F(Dialog, InitDialogComesFirstWithTheParamAndFocusGoesToTheFirstTabStop)
{
    const INT_PTR result = run(107, [](HWND dialog, QDialog* widget) {
        EXPECT_EQ(widget->focusWidget(), qtWidgetOf(GetDlgItem(dialog, IDOK)));
        buttonOf(dialog, IDOK)->click();
    }, 4242);
    // Guards the access to received[0] below, which would be invalid on an empty list.
    ASSERT_FALSE(received.empty());
    EXPECT_EQ(received[0].message, WM_INITDIALOG);
    EXPECT_EQ(received[0].lParam, 4242);
    EXPECT_EQ(result, 100 + IDOK);  // what EndDialog was given
}

// `close` is a plain function pointer, so only lambdas without captures fit; what they need comes
// in as arguments.
struct CloseRow {
    const char* way;
    void (*close)(HWND dialog, QDialog* widget);
    int command;
};
// way             how the user closes the dialog                                        command
const CloseRow closeRows[] = {
    {"OK button", [](HWND dialog, QDialog*) { buttonOf(dialog, IDOK)->click(); }, IDOK},
    {"Enter", [](HWND dialog, QDialog* widget) {
         // Moves the focus to a radio button first, so that Enter has to find the default button
         // itself and is not simply pressed on OK.
         qtWidgetOf(GetDlgItem(dialog, 1010))->setFocus();
         pressKey(widget->focusWidget() != nullptr ? widget->focusWidget() : widget, Qt::Key_Return);
     }, IDOK},
    {"Cancel button", [](HWND dialog, QDialog*) { buttonOf(dialog, IDCANCEL)->click(); }, IDCANCEL},
    {"Escape", [](HWND, QDialog* widget) { pressKey(widget, Qt::Key_Escape); }, IDCANCEL},
    {"close box", [](HWND, QDialog* widget) { widget->close(); }, IDCANCEL},
};

TEST_F(Dialog, EachWayOfClosingDeliversItsCommand)
{
    for (const CloseRow& row : closeRows) {
        SCOPED_TRACE(row.way);
        // The list keeps growing across the runs of one test, and the comparison below expects the
        // single command of this row.
        received.clear();
        const INT_PTR result = run(107, [&row](HWND dialog, QDialog* widget) { row.close(dialog, widget); });
        EXPECT_EQ(commandsReceived(), (std::vector<int>{row.command}));
        EXPECT_EQ(result, 100 + row.command);
    }
}

TEST_F(Dialog, CloseRequestsAreOnlyRequests)
{
    // A procedure that does not end the dialog keeps it open.
    static int cancels = 0;
    // The procedure below is passed as a function pointer and cannot capture, hence the static
    // counter. Setting it here as well gives a repeated run of the test in the same process a
    // fresh start.
    cancels = 0;
    whenModalOpens([](QWidget* modal) {
        auto* widget = qobject_cast<QDialog*>(modal);
        pressKey(widget, Qt::Key_Escape);
        widget->close();
        EXPECT_TRUE(widget->isVisible());
        // Nothing in the procedure ends this dialog, so the test does, with a value that can have
        // come from nowhere else.
        EndDialog(windowOfWidget(widget), 5);
    });
    const INT_PTR result = DialogBoxParamA(
        GetModuleHandleA(nullptr), MAKEINTRESOURCEA(101), owner,
        [](HWND, UINT message, WPARAM wParam, LPARAM) -> INT_PTR {
            if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL) ++cancels;
            // Returning FALSE for WM_COMMAND marks the cancel as not handled, and the dialog must
            // not close by itself because of that.
            return message == WM_INITDIALOG ? TRUE : FALSE;
        },
        0);
    // One from Escape and one from the close box.
    EXPECT_EQ(cancels, 2);
    EXPECT_EQ(result, 5);
}

TEST_F(Dialog, CheckAndAskTheRadioButtons)
{
    onInit = [](HWND dialog) { SendMessageA(GetDlgItem(dialog, 1010), BM_SETCHECK, BST_CHECKED, 0); };
    run(107, [](HWND dialog, QDialog*) {
        for (int id = 1005; id <= 1014; ++id) {
            SCOPED_TRACE(id);
            EXPECT_EQ(checked(dialog, id), id == 1010);
        }
        // The user cannot clear a button of an exclusive group by clicking it, but the message
        // must be able to leave the group with none checked.
        SendMessageA(GetDlgItem(dialog, 1010), BM_SETCHECK, BST_UNCHECKED, 0);
        EXPECT_FALSE(checked(dialog, 1010));
        // A push button has no check state and must still give a defined answer.
        EXPECT_EQ(SendMessageA(GetDlgItem(dialog, IDOK), BM_GETCHECK, 0, 0), static_cast<LRESULT>(BST_UNCHECKED));
        EXPECT_EQ(GetDlgItem(dialog, 4711), nullptr);
        EndDialog(dialog, 0);
    });
}

TEST_F(Dialog, RadioClicksNotifyTheProcedure)
{
    run(136, [](HWND dialog, QDialog*) {
        buttonOf(dialog, 1038)->click();
        EndDialog(dialog, 0);
    });
    // The loop checks the code only of messages it finds; the flag makes the test fail when none
    // came.
    bool notified = false;
    for (const Received& r : received)
        if (r.message == WM_COMMAND && LOWORD(r.wParam) == 1038) {
            notified = true;
            EXPECT_EQ(HIWORD(r.wParam), BN_CLICKED);
        }
    EXPECT_TRUE(notified);
}

// The order of `clicks` matters, that of `checked` and `all` does not: the test looks each id of
// `all` up in `checked`, so the buttons that must be off are tested too.
struct GroupRow {
    int dialog;
    std::vector<int> clicks;   // radio buttons clicked in this order
    std::vector<int> checked;  // the ones checked afterwards
    std::vector<int> all;      // every radio button of the dialog
};

TEST_F(Dialog, RadioGroupsAreExclusiveAsTemplated)
{
    const std::vector<int> tempo = {1005, 1006, 1007, 1008, 1009, 1010, 1011, 1012, 1013, 1014};
    const std::vector<int> key = {1024, 1025, 1026, 1027, 1031, 1032, 1033, 1034, 1035,
                                  1036, 1037, 1038, 1039, 1040, 1041, 1028, 1029};
    // The first four ids are the melody group and the last two the accompaniment; numeric order
    // does not follow the groups here.
    const std::vector<int> voices = {1002, 1004, 1003, 1007, 1005, 1006};
    const std::vector<int> style = {1001, 1003, 1004};
    const GroupRow rows[] = {
        {107, {1005, 1012}, {1012}, tempo},                      // one group of ten
        {136, {1024, 1029, 1041}, {1041, 1029}, key},            // key and mode apart
        {136, {1028, 1035, 1029}, {1035, 1029}, key},
        {108, {1003, 1006, 1007}, {1007, 1006}, voices},         // melody and accompaniment apart
        {108, {1005, 1002, 1006}, {1002, 1006}, voices},
        {101, {1001, 1004}, {1004}, style},                      // no group start: one group
        {101, {1004, 1003}, {1003}, style},
    };
    for (const GroupRow& row : rows) {
        SCOPED_TRACE(testing::Message() << "dialog " << row.dialog << " last click " << row.clicks.back());
        // Each row opens a new dialog, so no check carries over. In each group the last click
        // wins: after 1024, 1029, 1041 in dialog 136, 1041 has replaced 1024 in the key group,
        // while 1029 stays on in the mode group.
        run(row.dialog, [&row](HWND dialog, QDialog*) {
            for (int id : row.clicks) buttonOf(dialog, id)->click();
            for (int id : row.all) {
                SCOPED_TRACE(id);
                const bool expected = std::find(row.checked.begin(), row.checked.end(), id) != row.checked.end();
                EXPECT_EQ(checked(dialog, id), expected);
            }
            EndDialog(dialog, 0);
        });
    }
}

// ---- the keyboard ----

// A key pressed where the focus is, as a user presses it.
void typeKey(QDialog* widget, int key)
{
    // The focus is looked up anew for each key, because the key before may have moved it. With no
    // focus the dialog itself gets the key.
    QWidget* target = widget->focusWidget() != nullptr ? widget->focusWidget() : widget;
    QTest::keyClick(target, static_cast<Qt::Key>(key));
}

// The id of the control that holds the dialog's focus, among those given; 0
// when none of them does.
int focusedId(HWND dialog, QDialog* widget, const std::vector<int>& ids)
{
    for (int id : ids)
        if (qtWidgetOf(GetDlgItem(dialog, id)) == widget->focusWidget()) return id;
    return 0;
}

// Takes in group boxes and texts as well, so a focus that wrongly lands on one of them is reported
// by its id and not as 0.
std::vector<int> controlIds(int dialog)
{
    std::vector<int> ids;
    for (const ControlRow& row : controlRows)
        if (row.dialog == dialog) ids.push_back(row.id);
    return ids;
}

// `checked` has a second use: when an arrow step has the same id in `focus` and `checked`, the
// test also expects a WM_COMMAND from that button.
struct KeyStep {
    int key;
    int focus;    // the control that has the focus afterwards
    int checked;  // a radio button checked afterwards; 0: none asked
};
// `checkedAtStart` is applied by message inside WM_INITDIALOG, `focusAtStart` once the dialog
// runs; the steps then go on from each other without a reset.
struct KeyRow {
    const char* what;
    int dialog;
    std::vector<int> checkedAtStart;
    int focusAtStart;  // 0: where the dialog puts it
    std::vector<KeyStep> steps;
};

constexpr int Tab = Qt::Key_Tab;
constexpr int Backtab = Qt::Key_Backtab;
constexpr int Up = Qt::Key_Up;
constexpr int Down = Qt::Key_Down;
constexpr int Left = Qt::Key_Left;
constexpr int Right = Qt::Key_Right;

// In the first row the focus starts on OK. Tab goes to Cancel, then to 1012 and not to 1005,
// because the group is entered at its checked button, and the next Tab leaves the group for OK. In
// the Style dialog the push buttons belong to the same ring as the radio buttons: Down from 1004
// passes OK and Cancel, with 1004 still checked, and reaches 1001, which it checks.
const KeyRow keyRows[] = {
    // what                                   dialog checked       focus  steps: key, focus, checked
    {"Tab lands on a group's checked button", 107, {1012}, 0,
     {{Tab, IDCANCEL, 0}, {Tab, 1012, 1012}, {Tab, IDOK, 1012}, {Backtab, 1012, 1012}, {Backtab, IDCANCEL, 0}}},
    {"each group of the Key dialog is a stop", 136, {1038, 1029}, 0,
     {{Tab, IDCANCEL, 0}, {Tab, 1038, 1038}, {Tab, 1029, 1029}, {Tab, IDOK, 0}, {Backtab, 1029, 1029}}},
    {"melody and accompaniment apart", 108, {1003, 1006}, 0,
     {{Tab, IDCANCEL, 0}, {Tab, 1003, 1003}, {Tab, 1006, 1006}, {Tab, IDOK, 0}}},
    {"a group with none checked: its first", 107, {}, 0, {{Tab, IDCANCEL, 0}, {Tab, 1005, 0}, {Tab, IDOK, 0}}},
    {"the About box's Cancel is out of sight", 102, {}, 0, {{Tab, IDOK, 0}, {Backtab, IDOK, 0}}},
    {"arrows step through the group in order and check", 107, {1005}, 1005,
     {{Down, 1006, 1006}, {Right, 1007, 1007}, {Up, 1006, 1006}, {Left, 1005, 1005}}},
    {"arrows wrap round within the group", 107, {1005}, 1005, {{Up, 1014, 1014}, {Down, 1005, 1005}}},
    {"down the columns in the template's order", 107, {1009}, 1009, {{Down, 1010, 1010}}},
    {"the key group and the mode group apart", 136, {1041, 1028}, 1041,
     {{Down, 1024, 1024}, {Tab, 1028, 1028}, {Down, 1029, 1029}, {Down, 1028, 1028}}},
    {"one control group for the Style dialog", 101, {1004}, 1004,
     {{Down, IDOK, 1004}, {Down, IDCANCEL, 1004}, {Down, 1001, 1001}, {Up, IDCANCEL, 1001}}},
    {"arrows between the push buttons", 107, {1005}, IDOK, {{Right, IDCANCEL, 1005}, {Right, IDOK, 1005}}},
};

TEST_F(Dialog, TheKeyboardMovesAsTheDialogManagerMovesIt)
{
    for (const KeyRow& row : keyRows) {
        SCOPED_TRACE(row.what);
        received.clear();
        onInit = [&row](HWND dialog) {
            // Checking by message must not notify the procedure: the commands expected below come
            // from the arrow steps alone.
            for (int id : row.checkedAtStart) SendMessageA(GetDlgItem(dialog, id), BM_SETCHECK, BST_CHECKED, 0);
        };
        run(row.dialog, [&row](HWND dialog, QDialog* widget) {
            const std::vector<int> ids = controlIds(row.dialog);
            if (row.focusAtStart != 0) qtWidgetOf(GetDlgItem(dialog, row.focusAtStart))->setFocus();
            int step = 0;
            for (const KeyStep& key : row.steps) {
                SCOPED_TRACE(testing::Message() << "step " << ++step);
                typeKey(widget, key.key);
                EXPECT_EQ(focusedId(dialog, widget, ids), key.focus);
                // Control ids here start at 1, so 0 is free to mean that the step asks nothing.
                if (key.checked != 0) {
                    EXPECT_TRUE(checked(dialog, key.checked));
                }
            }
            EndDialog(dialog, 0);
        });
        // Each radio button an arrow checked told the procedure, as a click does.
        std::vector<int> expected;
        // A step onto a push button names another id as checked and adds nothing, and Tab steps
        // are left out even where the two ids agree. For the Style dialog only the third step,
        // Down to 1001, counts, so the list is {1001}.
        for (const KeyStep& key : row.steps)
            if (key.key != Tab && key.key != Backtab && key.checked == key.focus) expected.push_back(key.checked);
        // This also shows that an arrow reaching OK or Cancel only moves the focus there: a press
        // would have added its id.
        EXPECT_EQ(commandsReceived(), expected);
    }
}

TEST_F(Dialog, AHiddenOrDisabledControlNeverTakesTheFocus)
{
    // 1006 and 1007 come straight after the checked 1005, one hidden and one disabled, so a single
    // Down has to pass over both to reach 1008.
    onInit = [](HWND dialog) {
        SendMessageA(GetDlgItem(dialog, 1005), BM_SETCHECK, BST_CHECKED, 0);
        ShowWindow(GetDlgItem(dialog, 1006), SW_HIDE);
        qtWidgetOf(GetDlgItem(dialog, 1007))->setEnabled(false);
        qtWidgetOf(GetDlgItem(dialog, IDCANCEL))->setEnabled(false);
    };
    run(107, [](HWND dialog, QDialog* widget) {
        const std::vector<int> ids = controlIds(107);
        EXPECT_EQ(focusedId(dialog, widget, ids), IDOK);
        typeKey(widget, Qt::Key_Tab);  // past the disabled Cancel
        EXPECT_EQ(focusedId(dialog, widget, ids), 1005);
        typeKey(widget, Qt::Key_Down);  // past the hidden and the disabled button
        EXPECT_EQ(focusedId(dialog, widget, ids), 1008);
        EXPECT_TRUE(checked(dialog, 1008));
        // The checked button hidden: a Tab into the group lands on its first.
        ShowWindow(GetDlgItem(dialog, 1008), SW_HIDE);
        EXPECT_EQ(focusedId(dialog, widget, ids), IDOK);  // the focus left it for the next tab stop
        typeKey(widget, Qt::Key_Tab);
        // 1008 is still the checked button but cannot take the focus, so the group is entered at
        // its first usable button instead.
        EXPECT_EQ(focusedId(dialog, widget, ids), 1005);
        EXPECT_TRUE(checked(dialog, 1008));  // a Tab checks nothing
        EndDialog(dialog, 0);
    });
}

TEST_F(Dialog, AMissingTemplateRunsNothing)
{
    // No whenModalOpens here, since no dialog may open; -1 is how DialogBoxParamA reports that it
    // could not create one.
    EXPECT_EQ(DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(999), owner, recordingDialogProc, 0), -1);
    EXPECT_TRUE(received.empty());
}

}  // namespace
