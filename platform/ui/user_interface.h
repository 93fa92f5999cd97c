// The window-system operations the program calls (user32, gdi32, comctl32
// by their own names), implemented over Qt 6 Widgets. Each behaves as the
// program relies on; where it differs from how Windows behaves, the
// declaration says so. All run on the user-interface thread, except EnableMenuItem,
// SendMessageA (to a toolbar above all) and MessageBoxA, which may be called
// from any thread: they are carried out on the user-interface thread while
// the caller waits, and PostMessageA and PostQuitMessage, which only queue.
// Such a wait ends because the user-interface thread never waits for another
// thread in turn: code that must (waiting for a timer callback to end) has to
// keep running the event loop, or serveUiThreadCalls() of
// platform/ui/thread_calls.h, while it waits.
//
// Handles are records private to the layer; tests reach the Qt widgets
// behind them through platform/ui/ui_testing.h.
#pragma once

#include <vector>

#include "platform/win_types.h"

// ---- messages ----
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_USER = 0x0400;

constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr WPARAM BST_UNCHECKED = 0;
constexpr WPARAM BST_CHECKED = 1;
constexpr UINT BN_CLICKED = 0;
constexpr WPARAM SIZE_RESTORED = 0;

inline WPARAM MAKEWPARAM(WORD low, WORD high) { return static_cast<WPARAM>(low) | (static_cast<WPARAM>(high) << 16); }
inline LPARAM MAKELPARAM(WORD low, WORD high) { return static_cast<LPARAM>(MAKEWPARAM(low, high)); }

constexpr UINT TB_ENABLEBUTTON = WM_USER + 1;    // 1025
constexpr UINT TB_ADDBITMAP = WM_USER + 19;      // 1043
constexpr UINT TB_ADDBUTTONS = WM_USER + 20;     // 1044
constexpr UINT TB_BUTTONSTRUCTSIZE = WM_USER + 30;
constexpr UINT SB_SETTEXTA = WM_USER + 1;        // to a status bar: lParam the text
constexpr UINT SB_SETTIPTEXTA = WM_USER + 16;    // to a status bar: lParam the tooltip's text

// ---- styles and flags ----
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;

constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_SHOW = 5;
constexpr int SW_SHOWDEFAULT = 10;

constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_ICONERROR = 0x00000010;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

constexpr DWORD SBARS_SIZEGRIP = 0x0100;
constexpr DWORD CCS_BOTTOM = 0x0003;

constexpr BYTE TBSTATE_ENABLED = 0x04;
constexpr BYTE TBSTYLE_BUTTON = 0x00;
constexpr BYTE TBSTYLE_SEP = 0x01;
constexpr int STD_FILESAVE = 8;
constexpr UINT_PTR IDB_STD_SMALL_COLOR = 0;
inline HINSTANCE const HINST_COMMCTRL = reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(-1));

// The system colours the layer itself paints with (GetSysColor).
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_BTNHIGHLIGHT = 20;

constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
inline LPCSTR const IDI_APPLICATION = MAKEINTRESOURCEA(32512);
inline LPCSTR const IDC_ARROW = MAKEINTRESOURCEA(32512);

constexpr UINT HELP_FINDER = 0x000B;

// ---- records ----
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

struct POINT {
    LONG x;
    LONG y;
};

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

struct WNDCLASSEXA {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
    HICON hIconSm;
};

// Only the metrics the program reads, in their original order.
struct TEXTMETRICA {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
};

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
};

struct TBBUTTON {
    int iBitmap;
    int idCommand;
    BYTE fsState;
    BYTE fsStyle;
    DWORD_PTR dwData;
    INT_PTR iString;
};

struct TBADDBITMAP {
    HINSTANCE hInst;
    UINT_PTR nID;
};

struct COLORMAP {
    COLORREF from;
    COLORREF to;
};

// ---- window class, window and message loop ----
ATOM RegisterClassExA(const WNDCLASSEXA* windowClass);
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
BOOL ShowWindow(HWND window, int showCommand);
BOOL UpdateWindow(HWND window);
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
// Waits inside Qt's event loop, which meanwhile delivers input, painting and
// sizing to the windows directly, until a posted message is queued. Toolbar
// commands reach the window procedure directly as well; a menu's command
// comes through Qt's own queue once the menu's handling has returned, as
// Windows posts it, so a dialog it opens never runs its loop inside the menu
// (nor inside a screen reader's press of the item). Neither passes through
// this queue. Without a display it answers WM_QUIT at once.
BOOL GetMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax);
// Keys reach the widgets as Qt events: nothing to translate, FALSE.
BOOL TranslateMessage(const MSG* message);
LRESULT DispatchMessageA(const MSG* message);
// Runs the receiver's handling at once and returns its result; from another
// thread than the user-interface thread it runs there while the caller waits.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Queues the message for GetMessageA; from any thread.
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Sends WM_DESTROY to the window and then to its children, and removes them.
BOOL DestroyWindow(HWND window);
// Makes SIGINT, SIGTERM and SIGHUP end the program as the close boxes of its
// windows do: the message loop closes them, and once the program has left
// and its exit handlers have run, the signal is raised again with its
// default action. Further signals while that close runs are ignored; one
// that comes when it has run for more than 2 s ends the process at once,
// after atOnce (null: nothing), which runs in the signal handler and so may
// only do what is safe there. Call it on the user-interface thread before
// any output is opened; FALSE when it cannot.
BOOL endOnSignals(void (*atOnce)());
// Where the connection to the display server breaks, Qt ends the process
// itself (under Wayland at once, with no exit handler). words runs first,
// once, on whichever thread Qt found the break, after Qt has said why on
// stderr; it may block for a moment but must not need the message loop.
// Call it before the window system starts.
void endOnLostDisplay(void (*words)());
// The program's module for a null name: where its resources are found.
HINSTANCE GetModuleHandleA(LPCSTR moduleName);

// ---- the program's resources ----
inline LPCSTR const RT_MENU = MAKEINTRESOURCEA(4);
inline LPCSTR const RT_DIALOG = MAKEINTRESOURCEA(5);

// A resource the program cannot work without: RT_MENU or RT_DIALOG, and
// its number.
struct NeededResource {
    LPCSTR type;
    WORD number;
};
// Whether the module's resources can be used: their directory was found,
// its resources.json reads whole, and each needed menu and dialog template
// is there with everything its loader reads. TRUE with "" in text; else
// FALSE with a message for the user in text (size bytes with the end):
// the directory looked in, what is wrong there, and what to do.
BOOL checkModuleResources(HINSTANCE module, const NeededResource* needed, int count, LPSTR text, int size);

// ---- menus ----
HMENU GetMenu(HWND window);
// Returns the item's previous state (MF_ENABLED or MF_GRAYED), or -1 when the
// menu has no such item. A null menu is ignored. Items are named by command
// id only (MF_BYPOSITION is not offered). From any thread.
BOOL EnableMenuItem(HMENU menu, UINT commandId, UINT flags);

// ---- common controls ----
void InitCommonControls();
// A status bar shows one text, set by SB_SETTEXTA, and shows a tooltip of
// its own (SB_SETTIPTEXTA; "" for none) when the pointer rests on it.
HWND CreateStatusWindowA(LONG style, LPCSTR text, HWND parent, UINT id);
// The images keep the platform's small size (16 x 15) whatever sizes are asked
// for; HINST_COMMCTRL adds the whole standard list of 15 images, so the
// program's own images that TB_ADDBITMAP appends next are numbered from 15.
// The toolbar, like the status bar, is a child of the parent's client area and
// fits its edge again on WM_SIZE. Besides TB_ADDBITMAP, TB_ADDBUTTONS and
// TB_ENABLEBUTTON it answers TB_ISBUTTONENABLED (WM_USER + 9).
HWND CreateToolbarEx(HWND parent, DWORD style, UINT id, int bitmapCount, HINSTANCE bitmapInstance,
                     UINT_PTR bitmapId, const TBBUTTON* buttons, int buttonCount, int buttonWidth,
                     int buttonHeight, int bitmapWidth, int bitmapHeight, UINT buttonStructSize);
// Black, dark grey, light grey and white become the button text, shadow,
// face (transparent) and highlight colours; the bitmap keeps its source, so
// that a toolbar showing it maps it again when the palette changes.
HBITMAP CreateMappedBitmap(HINSTANCE instance, INT_PTR bitmapId, UINT flags, COLORMAP* colorMap,
                           int mapCount);

// ---- painting ----
// A context from GetDC answers text metrics (of the window's font) but paints
// nothing: painting happens between BeginPaint and EndPaint in WM_PAINT,
// which runs inside the client area's Qt paint event.
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics);
BOOL GetClientRect(HWND window, RECT* rect);
HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length);
int lstrlenA(LPCSTR text);
// The colours of the desktop's palette as it is now (Qt's palette roles:
// the window colour is its base, the button shadow its dark role), 0 (black)
// for an index not listed above. They follow the palette when it changes,
// and so does all the layer paints with them: a window's client area and its
// text, and the images CreateMappedBitmap maps.
COLORREF GetSysColor(int index);
// The white brush stands for the window colour (COLOR_WINDOW), which it is
// under a light palette: a client area filled with it follows a dark palette
// as a window of the desktop does. The other brushes keep their greys.
HGDIOBJ GetStockObject(int object);
HICON LoadIconA(HINSTANCE instance, LPCSTR name);
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);

// ---- dialogs ----
// Templates are named by number only; -1 when there is none. The dialog font is
// the desktop's interface font standing in for 8-point "MS Sans Serif", and a
// radio button or text whose caption is wider than its templated width grows
// to the right until the caption fits. Escape and the close box send
// WM_COMMAND IDCANCEL; the dialog closes only through EndDialog.
INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC procedure,
                        LPARAM initParam);
BOOL EndDialog(HWND dialog, INT_PTR result);
HWND GetDlgItem(HWND dialog, int controlId);
BOOL SetWindowTextA(HWND window, LPCSTR text);

// ---- message box and help ----
// Modal until dismissed; a child of the owner's window when there is one.
// Also writes the text to standard error, so that a fatal error is visible
// from a terminal; where no display can be opened it only does that and
// returns IDOK as if dismissed. From another thread it opens on the
// user-interface thread while the caller waits.
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
// Shows the help file (HTML) of the data directory in a viewer window of its
// own, beside the program, at its first page whatever the command; FALSE, with
// a viewer saying so, when the file is not there.
BOOL WinHelpA(HWND window, LPCSTR helpFile, UINT command, ULONG_PTR data);

// ---- the window system's start and end, for main() ----
// Qt's own options from the command line (-platform NAME, -display NAME,
// ...), handed to Qt as they are when the window system starts; the strings
// must live as long as the program. Called before anything starts it.
void setQtArguments(const std::vector<char*>& arguments);
// 1 when one of the platforms named (Qt's "-platform" value: names split
// by ';', each perhaps with ":OPTIONS") has a plugin in Qt's plugin
// directories (QT_PLUGIN_PATH's, QT_QPA_PLATFORM_PLUGIN_PATH, Qt's own);
// else 0. Needs no window system; reads the plugins' metadata only.
int qtPlatformInstalled(const char* platforms);
// The X display the window system would open: -display's value, else
// DISPLAY's; may be null.
const char* displayName();
// Starts the window system when a display can be opened (a Wayland
// compositor or an X server that answers, or a platform other than these
// asked for); FALSE, with nothing started, when none can. Never aborts,
// where Qt itself would.
BOOL startWindowSystem();
// Why startWindowSystem could open no display: each platform tried and what
// failed ("cannot connect to :1", "DISPLAY is not set", ...).
const char* noDisplayReason();
// The version of Qt the window system runs with ("6.4.2"); needs no display.
const char* windowSystemVersion();
// Called by main() once the message loop has ended for good: a call from
// another thread that would wait for the user-interface thread (a timer
// callback switching the commands) returns at once instead, now and later.
void endUiThreadCalls();
