// Window classes, the program's module, stock objects, icons and cursors.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "platform/ui/application.h"
#include "platform/ui/records.h"
#include "platform/ui/resource_files.h"
#include "platform/ui/window_class.h"

namespace {

std::vector<WindowClass>& classes()
{
    static std::vector<WindowClass> registered;
    return registered;
}

// A resource name given as MAKEINTRESOURCEA(n) or as the text "n" or "#n".
int resourceNumber(LPCSTR name)
{
    if (name == nullptr) return 0;
    if (IS_INTRESOURCE(name)) return static_cast<int>(reinterpret_cast<ULONG_PTR>(name));
    const char* digits = name[0] == '#' ? name + 1 : name;
    return std::atoi(digits);
}

// The shape of the system's generic application icon: a white window with a
// blue caption bar, drawn when the desktop theme offers no icon of its own.
QIcon drawnApplicationIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48}) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        const int edge = size / 16 + 1;
        const QRect frame(edge - 1, edge + size / 8, size - 2 * edge + 1, size - 2 * edge - size / 8);
        painter.fillRect(frame, QColor(255, 255, 255));
        painter.fillRect(QRect(frame.left(), frame.top(), frame.width(), size / 5 + 1), QColor(0, 84, 166));
        painter.setPen(QColor(64, 64, 64));
        painter.drawRect(frame.adjusted(0, 0, -1, -1));
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

// The sizes the build renders the program's icon at.
constexpr int iconSizes[] = {16, 32, 48, 64, 128, 256};

// An icon of the hicolor theme by name: first the renders beside the
// resources (share/icons next to share/velorin, in the build tree as once
// installed), so that the program run from anywhere shows its own; then the
// desktop's icon theme, which finds it installed elsewhere.
QIcon themeIcon(const QString& name, const QString& dataDirectory)
{
    QIcon icon;
    if (!dataDirectory.isEmpty()) {
        for (int size : iconSizes) {
            const QString file = QDir::cleanPath(
                QString("%1/../icons/hicolor/%2x%2/apps/%3.png").arg(dataDirectory).arg(size).arg(name));
            if (QFile::exists(file)) icon.addFile(file, QSize(size, size));
        }
    }
    return icon.isNull() ? QIcon::fromTheme(name) : icon;
}

}  // namespace

const WindowClass* findWindowClass(LPCSTR name)
{
    if (name == nullptr) return nullptr;
    for (const WindowClass& windowClass : classes())
        if (windowClass.name == name) return &windowClass;
    return nullptr;
}

ATOM RegisterClassExA(const WNDCLASSEXA* windowClass)
{
    if (windowClass == nullptr || windowClass->lpszClassName == nullptr || windowClass->lpfnWndProc == nullptr)
        return 0;
    if (findWindowClass(windowClass->lpszClassName) != nullptr) return 0;  // already registered
    WindowClass entry;
    entry.name = windowClass->lpszClassName;
    entry.procedure = windowClass->lpfnWndProc;
    entry.module = windowClass->hInstance;
    entry.icon = windowClass->hIcon;
    entry.cursor = windowClass->hCursor;
    entry.background = windowClass->hbrBackground;
    entry.menuNumber = resourceNumber(windowClass->lpszMenuName);
    classes().push_back(entry);
    return static_cast<ATOM>(0xC000 + classes().size() - 1);
}

// Without its resources the program has no menu and no dialogs: its start
// asks checkModuleResources, which says where they were looked for.
Module* programModule()
{
    static Module module{dataDirectory()};
    return &module;
}

HINSTANCE GetModuleHandleA(LPCSTR moduleName)
{
    return moduleName == nullptr ? programModule() : nullptr;
}

// The system's generic application icon stands for the program's own here:
// on a desktop a window shows the icon its menu entry shows.
QIcon applicationIcon()
{
    if (!startQtApplication()) return {};
    static const QIcon icon = [] {
        const QIcon own = themeIcon(QString::fromUtf8(VELORIN_APP_ID), programModule()->dataDirectory);
        if (!own.isNull()) return own;
        const QIcon themed = QIcon::fromTheme("application-x-executable");
        return themed.isNull() ? drawnApplicationIcon() : themed;
    }();
    return icon;
}

QIcon resourceIcon(int number)
{
    if (!startQtApplication()) return {};
    const QString directory = programModule()->dataDirectory;
    const QString name = resourceEntry(directory, "icons", number).value("name").toString();
    return name.isEmpty() ? QIcon() : themeIcon(name, directory);
}

HGDIOBJ GetStockObject(int object)
{
    // rows in the order of the stock object numbers 0..4
    //   kind          fixed colour              system colour
    static GdiObject brushes[] = {
        {GdiKind::Brush, QColor(255, 255, 255), COLOR_WINDOW, {}, {}, {}},  // WHITE_BRUSH
        {GdiKind::Brush, QColor(192, 192, 192), -1, {}, {}, {}},            // LTGRAY_BRUSH
        {GdiKind::Brush, QColor(128, 128, 128), -1, {}, {}, {}},            // GRAY_BRUSH
        {GdiKind::Brush, QColor(64, 64, 64), -1, {}, {}, {}},               // DKGRAY_BRUSH
        {GdiKind::Brush, QColor(0, 0, 0), -1, {}, {}, {}},                  // BLACK_BRUSH
    };
    if (object < 0 || object >= static_cast<int>(std::size(brushes))) return nullptr;
    return &brushes[object];
}

// The system's icons are asked for with a null module, the program's own by
// their number in its resources. An icon once loaded is kept for the
// program's life, as the system shares a loaded icon resource.
HICON LoadIconA(HINSTANCE instance, LPCSTR name)
{
    if (!startQtApplication()) return nullptr;
    if (instance == nullptr) {
        if (name != IDI_APPLICATION) return nullptr;
        static Icon icon{applicationIcon(), Qt::ArrowCursor};
        return &icon;
    }
    if (instance != programModule()) return nullptr;
    // A deque: the handles given out stay valid as more icons are loaded.
    static std::deque<std::pair<int, Icon>> loaded;
    const int number = resourceNumber(name);
    for (auto& [known, icon] : loaded)
        if (known == number) return &icon;
    const QIcon icon = resourceIcon(number);
    if (icon.isNull()) return nullptr;
    loaded.emplace_back(number, Icon{icon, Qt::ArrowCursor});
    return &loaded.back().second;
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name)
{
    if (instance != nullptr || name != IDC_ARROW) return nullptr;
    static Icon arrow{{}, Qt::ArrowCursor};
    return &arrow;
}
