// The records behind the window-system handles. Private to platform/: the
// program sees only the opaque pointers of win_types.h.
#pragma once

#include <QIcon>
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <memory>
#include <vector>

#include "platform/ui/user_interface.h"

class QAction;
class QButtonGroup;
class QMenuBar;
class QPainter;

enum class WindowKind { TopLevel, Toolbar, StatusBar, Dialog, Control };

struct ToolbarButton {
    int commandId;
    QPointer<QAction> action;  // null for a separator
    int image = -1;            // its number in the toolbar's image list
};

// An image of a toolbar's list: standard image number `part`, or part
// `part` (16 pixels wide) of a bitmap of the program, which is mapped again
// into the button colours whenever the palette changes.
struct ToolbarImage {
    QIcon icon;
    const GdiObject* bitmap = nullptr;
    int part = 0;
};

// A text the window procedure painted into a client area with TextOutA, in
// the client's coordinates: what a screen reader reads as the window's text.
struct PaintedText {
    QRect rect;
    QString text;
    bool operator==(const PaintedText&) const = default;
};

struct Window {
    WindowKind kind = WindowKind::Control;
    QPointer<QWidget> frame;   // the outer widget: the top-level frame, the dialog, the control
    QPointer<QWidget> client;  // where children live and WM_PAINT paints; the frame for controls
    WNDPROC procedure = nullptr;
    DLGPROC dialogProcedure = nullptr;
    Window* parent = nullptr;
    int id = 0;
    bool tabStop = false;     // a dialog control marked WS_TABSTOP
    bool groupStart = false;  // a dialog control marked WS_GROUP: a control group begins here
    Menu* menu = nullptr;
    bool destroyed = false;
    QPainter* painter = nullptr;  // set only while the client's paintEvent runs
    std::vector<PaintedText> paintedTexts;  // by the last WM_PAINT, in order
    int lastWidth = -1;           // the client size last reported by WM_SIZE
    int lastHeight = -1;
    const GdiObject* background = nullptr;  // top-level: its class's brush
    // toolbar: its image list and its buttons in order
    std::vector<ToolbarImage> images;
    std::vector<ToolbarButton> buttons;
    // dialog
    bool ending = false;
    INT_PTR result = 0;
    std::vector<QButtonGroup*> radioGroups;
    std::vector<Window*> controls;  // in the template's order, which is the keyboard's
};

struct MenuItem {
    UINT commandId;
    QPointer<QAction> action;
};

struct Menu {
    Window* owner = nullptr;  // the window that receives the commands
    QPointer<QMenuBar> bar;
    std::vector<MenuItem> items;
};

struct Module {
    QString dataDirectory;
};

enum class GdiKind { Brush, Bitmap };

struct GdiObject {
    GdiKind kind;
    QColor colour;          // brush: its fixed colour,
    int systemColour = -1;  // or the system colour it stands for (COLOR_*)
    QImage image;           // bitmap: mapped, ARGB32, as when it was made
    QImage source;          // bitmap: the resource's own pixels
    std::vector<COLORMAP> colourMap;  // bitmap: the caller's map
};

struct DeviceContext {
    Window* window = nullptr;
    QPainter* painter = nullptr;  // null for a context from GetDC: metrics only
};

struct Icon {
    QIcon icon;
    Qt::CursorShape cursor;
};

// ---- shared between the files of the layer ----

// Every window record lives until the process ends, so a stale handle is
// never a dangling pointer; a destroyed window answers as an invalid one.
Window* newWindow(WindowKind kind);
Window* windowOf(const QWidget* widget);  // null when the widget is not a window of ours
void attachWidget(Window* window, QWidget* frame, QWidget* client);
bool isLive(const Window* window);
// The widgets of a live window; null for a destroyed or invalid one.
QWidget* frameOf(const Window* window);
QWidget* clientOf(const Window* window);
// Returns once a shown top-level widget is on the screen (bounded).
void waitUntilExposed(QWidget* frame);
// Marks the window and its children destroyed; each gets WM_DESTROY first.
void destroyWindowRecords(Window* window);

// Sends a message to the window's procedure (the window or dialog procedure,
// or the control's own handling) on the calling thread. UI thread only.
LRESULT deliverMessage(Window* window, UINT message, WPARAM wParam, LPARAM lParam);
// A command from a menu item, a toolbar button or a dialog control.
void deliverCommand(Window* window, int commandId, int notification, Window* control);

// Control messages handled by the layer itself; false when not handled.
bool toolbarMessage(Window* toolbar, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
bool statusBarMessage(Window* statusBar, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
bool buttonMessage(Window* control, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);

// A dialog control grows to fit its caption again once its text has changed.
void fitControlCaption(Window* control);

// The menu of resource number `id`, loaded into a new menu bar.
Menu* loadMenuResource(Module* module, int id);
// The text of the menu's item for the command, without its mnemonic's &;
// empty when there is none.
QString menuItemName(const Menu* menu, UINT commandId);

// The image of bitmap resource `id`, as the file holds it; null when missing.
QImage loadBitmapResource(Module* module, int id);

// The bitmap in the system's button colours (see CreateMappedBitmap).
QImage mapToButtonColours(const QImage& source, const COLORMAP* colorMap, int mapCount);
// A bitmap of CreateMappedBitmap mapped with the palette as it is now.
QImage currentBitmapImage(const GdiObject* bitmap);

// A system colour (COLOR_*) of the palette as it is now; black when unknown.
QColor systemColour(int index);
// What a brush paints with now; the window colour for a null brush.
QColor brushColour(const GdiObject* brush);

// The text a status bar shows.
void setStatusText(Window* statusBar, const QString& text);

// The generic application icon (the system's IDI_APPLICATION): the
// program's own icon, else the desktop theme's generic one.
QIcon applicationIcon();

// The icon the resources name by this number (resources.json "icons"),
// looked up by its name in the hicolor icon theme; null when there is none.
QIcon resourceIcon(int number);

// What assistive technology (AT-SPI, through Qt) finds of the windows:
// top-level windows as frames, the texts painted into a client area, the
// help viewer's text as a document of links. Installed once Qt's
// application is made.
void installAccessibility();
// Tells assistive technology that the texts of the window's client area
// have changed (after a WM_PAINT that painted others).
void paintedTextsChanged(Window* window);
// The help viewer's window; null while it is not open.
QWidget* helpViewerWindow();

// The module of the program, whose resources live in the data directory.
Module* programModule();
