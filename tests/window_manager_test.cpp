// The window layer under a real window manager (openbox on an X server of
// the test's own): what the manager is asked for and allows the modal
// dialogs (a fixed size, a close box, no minimise or maximise), the keys a
// user types reaching the dialog manager through the X server, and the help
// viewer placed wholly on the screen with the manager's frame round it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QRadioButton>
#include <QScreen>
#include <QTextBrowser>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/ui_testing.h"
#include "platform/ui/user_interface.h"
#include "tests/support/modal_answer.h"
#include "tests/support/program_run.h"
#include "tests/support/test_servers.h"
#include "tests/support/test_window.h"

namespace {

std::string xprop(const QWidget* window, const char* property)
{
    return runCommand("xprop", {"-id", std::to_string(window->winId()), property}).out;
}

// The manager has taken the window in: it says what it allows on it.
bool managed(const QWidget* window)
{
    return xprop(window, "_NET_WM_ALLOWED_ACTIONS").find("_NET_WM_ACTION_CLOSE") != std::string::npos;
}

// xdotool types into the window that has the X input focus, as a keyboard
// does.
void typeKeys(const std::vector<std::string>& keys)
{
    std::vector<std::string> arguments{"key", "--delay", "20"};
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    runCommand("xdotool", arguments);
}

// One X server for the whole program: Qt connects to it once, and it is
// stopped only when Qt has no more use for it, after the last test.
class UnderWindowManager : public testing::Test {
protected:
    static TestServer& server()
    {
        static TestServer xvfb;
        return xvfb;
    }
    static void SetUpTestSuite()
    {
        if (!startTestServer(server(), "xvfb-wm.sh")) return;
        setenv("DISPLAY", server().env["DISPLAY"].c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        started = startQtApplication();
    }
    static void TearDownTestSuite() { stopTestServer(server()); }
    void SetUp() override
    {
        ASSERT_TRUE(started);
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        ASSERT_TRUE(registerTestWindowClass(plainWindowProc));
        owner = createTestWindow(60, 60, 640, 480);
        ASSERT_NE(owner, nullptr);
        ShowWindow(owner, SW_SHOWNORMAL);
        ASSERT_TRUE(waitUntil([this] { return managed(qtWidgetOf(owner)); }));
    }
    void TearDown() override
    {
        if (owner != nullptr) DestroyWindow(owner);
    }

    // Opens dialog `number` over the owner and hands it over once the
    // manager has taken it in.
    void runDialog(int number, const std::function<void(HWND, QDialog*)>& act)
    {
        whenModalOpens([act](QWidget* modal) {
            auto* dialog = qobject_cast<QDialog*>(modal);
            EXPECT_TRUE(waitUntil([dialog] { return managed(dialog) && QApplication::activeWindow() == dialog; }));
            act(windowOfWidget(dialog), dialog);
            if (dialog->isVisible()) EndDialog(windowOfWidget(dialog), 0);
        });
        DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(static_cast<WORD>(number)), owner,
                        closingDialogProc, 0);
    }

    static bool started;
    HWND owner = nullptr;
};

bool UnderWindowManager::started = false;

// The words of a Motif hints property: flags, functions, decorations.
std::vector<unsigned long> motifHints(const QWidget* window)
{
    const std::string text = xprop(window, "_MOTIF_WM_HINTS");
    std::vector<unsigned long> words;
    std::size_t at = text.find('=');
    while (at != std::string::npos && at + 1 < text.size()) {
        words.push_back(std::strtoul(text.c_str() + at + 1, nullptr, 0));
        at = text.find(',', at + 1);
    }
    return words;
}

// "program specified minimum size: W by H" and the like, from WM_NORMAL_HINTS.
QSize sizeHint(const QWidget* window, const char* which)
{
    const std::string text = xprop(window, "WM_NORMAL_HINTS");
    const std::string label = std::string("program specified ") + which + " size: ";
    const std::size_t at = text.find(label);
    if (at == std::string::npos) return {};
    int width = 0, height = 0;
    std::sscanf(text.c_str() + at + label.size(), "%d by %d", &width, &height);
    return {width, height};
}

// Motif's bits, as the hints property carries them.
constexpr unsigned long motifFunctionsGiven = 1ul, motifDecorationsGiven = 2ul;
constexpr unsigned long functionMove = 4ul, functionMinimise = 8ul, functionMaximise = 16ul, functionClose = 32ul;
constexpr unsigned long decorationTitle = 8ul, decorationMenu = 16ul, decorationMinimise = 32ul,
                        decorationMaximise = 64ul;

TEST_F(UnderWindowManager, ModalDialogsAskForAFixedSizeAndNoMinimiseOrMaximise)
{
    for (const int number : {101, 102, 107, 108, 136}) {
        SCOPED_TRACE(number);
        runDialog(number, [](HWND, QDialog* dialog) {
            // What the dialog asks of the manager.
            const std::vector<unsigned long> motif = motifHints(dialog);
            ASSERT_EQ(motif.size(), 5u);
            EXPECT_EQ(motif[0] & (motifFunctionsGiven | motifDecorationsGiven), motifFunctionsGiven | motifDecorationsGiven);
            EXPECT_EQ(motif[1] & (functionMove | functionClose), functionMove | functionClose);
            EXPECT_EQ(motif[1] & (functionMinimise | functionMaximise), 0u);
            EXPECT_EQ(motif[2] & (decorationTitle | decorationMenu), decorationTitle | decorationMenu);
            EXPECT_EQ(motif[2] & (decorationMinimise | decorationMaximise), 0u);
            EXPECT_EQ(sizeHint(dialog, "minimum"), dialog->size());
            EXPECT_EQ(sizeHint(dialog, "maximum"), dialog->size());
            EXPECT_NE(xprop(dialog, "_NET_WM_WINDOW_TYPE").find("_NET_WM_WINDOW_TYPE_DIALOG"), std::string::npos);
            EXPECT_NE(xprop(dialog, "WM_TRANSIENT_FOR").find("window id"), std::string::npos);
            // What the manager makes of it.
            const std::string actions = xprop(dialog, "_NET_WM_ALLOWED_ACTIONS");
            for (const char* refused : {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT",
                                        "_NET_WM_ACTION_RESIZE"})
                EXPECT_EQ(actions.find(refused), std::string::npos) << refused << " in " << actions;
            EXPECT_NE(actions.find("_NET_WM_ACTION_MOVE"), std::string::npos) << actions;
            EXPECT_NE(actions.find("_NET_WM_ACTION_CLOSE"), std::string::npos) << actions;
        });
    }
}

// Resizing through the X server, and filling the screen (which the manager
// would allow), leave the dialog at its size.
TEST_F(UnderWindowManager, ModalDialogsKeepTheirSize)
{
    runDialog(107, [](HWND, QDialog* dialog) {
        const QSize size = dialog->size();
        runCommand("xdotool", {"windowsize", std::to_string(dialog->winId()), "900", "700"});
        waitUntil([dialog, size] { return dialog->size() != size; }, 500);
        EXPECT_EQ(dialog->size(), size);
        for (const Qt::WindowState filling : {Qt::WindowFullScreen, Qt::WindowMaximized}) {
            SCOPED_TRACE(filling);
            dialog->windowHandle()->setWindowStates(filling);
            EXPECT_TRUE(waitUntil([dialog, size] {
                return dialog->windowState() == Qt::WindowNoState && dialog->size() == size &&
                       xprop(dialog, "_NET_WM_STATE").find("FULLSCREEN") == std::string::npos;
            }));
            EXPECT_TRUE(dialog->isVisible());
        }
    });
}

// The keys come through the X server to the focused dialog, as a user types
// them: Tab to the tempo group's checked button (80, at the foot of the
// left column), Down to the next in the template's order (100, atop the
// right column), Left twice back past it, Enter.
TEST_F(UnderWindowManager, KeysTypedReachTheDialogManager)
{
    int checkedAtEnd = 0;
    whenModalOpens([&checkedAtEnd](QWidget* modal) {
        auto* dialog = qobject_cast<QDialog*>(modal);
        ASSERT_TRUE(waitUntil([dialog] { return managed(dialog) && QApplication::activeWindow() == dialog; }));
        HWND handle = windowOfWidget(dialog);
        typeKeys({"Tab", "Tab", "Down", "Left", "Left"});
        waitUntil([handle] { return SendMessageA(GetDlgItem(handle, 1008), BM_GETCHECK, 0, 0) == BST_CHECKED; }, 2000);
        for (int id = 1005; id <= 1014; ++id)
            if (SendMessageA(GetDlgItem(handle, id), BM_GETCHECK, 0, 0) == static_cast<LRESULT>(BST_CHECKED))
                checkedAtEnd = id;
        EXPECT_EQ(dialog->focusWidget(), qtWidgetOf(GetDlgItem(handle, 1008)));
        typeKeys({"Return"});
        if (!waitUntil([dialog] { return !dialog->isVisible(); }, 2000)) EndDialog(handle, 0);
    });
    const INT_PTR result = DialogBoxParamA(
        GetModuleHandleA(nullptr), MAKEINTRESOURCEA(107), owner,
        [](HWND dialog, UINT message, WPARAM wParam, LPARAM) -> INT_PTR {
            if (message == WM_INITDIALOG) {
                SendMessageA(GetDlgItem(dialog, 1009), BM_SETCHECK, BST_CHECKED, 0);
                return TRUE;
            }
            return closingDialogProc(dialog, message, wParam, 0);
        },
        0);
    EXPECT_EQ(result, IDOK);  // Enter pressed the default button
    EXPECT_EQ(checkedAtEnd, 1008);
}

// The program window at the right edge of the screen: the viewer opens to
// its left, its whole frame, the manager's decorations included, on the
// screen; Escape typed into it closes it.
TEST_F(UnderWindowManager, TheHelpViewerOpensWhollyOnTheScreenAndEscapeClosesIt)
{
    QWidget* frame = qtWidgetOf(owner);
    const QRect area = frame->screen()->availableGeometry();
    frame->move(area.right() - frame->frameGeometry().width() + 1, area.top() + 40);
    ASSERT_TRUE(waitUntil([frame, area] { return area.contains(frame->frameGeometry()); }));
    WinHelpA(owner, "vlr100e.hlp", HELP_FINDER, 0);
    QWidget* viewer = qtHelpViewer();
    ASSERT_NE(viewer, nullptr);
    ASSERT_TRUE(waitUntil([viewer] { return managed(viewer) && viewer->frameGeometry() != viewer->geometry(); }));
    const QRect shown = viewer->frameGeometry();
    EXPECT_TRUE(area.contains(shown)) << shown.x() << "," << shown.y() << " " << shown.width() << "x"
                                      << shown.height();
    EXPECT_EQ(viewer->screen(), frame->screen());
    EXPECT_LT(shown.right(), frame->frameGeometry().left());
    ASSERT_TRUE(waitUntil([viewer] { return QApplication::activeWindow() == viewer; }));
    typeKeys({"Escape"});
    EXPECT_TRUE(waitUntil([] { return qtHelpViewer() == nullptr || !qtHelpViewer()->isVisible(); }));
}

}  // namespace
