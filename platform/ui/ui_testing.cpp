/*
 * Exposes the Qt objects behind the layer's window, menu, toolbar and bitmap records, and saves
 * pictures of widgets. Lookups by handle answer a null handle with null, zero or an empty value,
 * so they can be chained without checks: the window form of saveScreenshot passes qtWidgetOf's
 * result straight to the widget form.
 */
#include "platform/ui/ui_testing.h"

#include <QDir>
#include <QPixmap>
#include <cstdlib>

#include "platform/ui/records.h"


QWidget* qtWidgetOf(HWND window)
{
    return window != nullptr ? window->frame.data() : nullptr;
}

QWidget* qtClientOf(HWND window)
{
    return window != nullptr ? window->client.data() : nullptr;
}

// Climbs from the widget itself through its parents to the nearest one with a record, so a part
// inside a control leads to that control.
HWND windowOfWidget(const QWidget* widget)
{
    for (; widget != nullptr; widget = widget->parentWidget())
        if (Window* window = windowOf(widget)) return window;
    return nullptr;
}

QMenuBar* qtMenuBarOf(HMENU menu)
{
    return menu != nullptr ? menu->bar.data() : nullptr;
}

QAction* qtMenuActionOf(HMENU menu, UINT commandId)
{
    if (menu == nullptr) return nullptr;
    // Searches this menu's own items without descending into submenus; the first match wins.
    for (const MenuItem& item : menu->items)
        if (item.commandId == commandId) return item.action;
    return nullptr;
}

QAction* qtToolbarActionOf(HWND toolbar, int commandId)
{
    if (toolbar == nullptr) return nullptr;
    for (const ToolbarButton& button : toolbar->buttons)
        if (button.action != nullptr && button.commandId == commandId) return button.action;
    return nullptr;
}

QToolButton* qtToolbarButtonOf(HWND toolbar, int commandId)
{
    QAction* action = qtToolbarActionOf(toolbar, commandId);
    if (action == nullptr) return nullptr;
    // The toolbar itself is among the action's associated objects too; the cast picks out the
    // button that shows it.
    for (QObject* object : action->associatedObjects())
        if (auto* button = qobject_cast<QToolButton*>(object)) return button;
    return nullptr;
}

int qtToolbarImageCount(HWND toolbar)
{
    return toolbar != nullptr ? static_cast<int>(toolbar->images.size()) : 0;
}

QIcon qtToolbarImage(HWND toolbar, int index)
{
    // With 15 images the valid indexes are 0 to 14.
    if (toolbar == nullptr || index < 0 || index >= qtToolbarImageCount(toolbar)) return {};
    return toolbar->images[static_cast<std::size_t>(index)].icon;
}

QImage qtImageOf(HBITMAP bitmap)
{
    return bitmap != nullptr && bitmap->kind == GdiKind::Bitmap ? bitmap->image : QImage();
}

QWidget* qtHelpViewer()
{
    return helpViewerWindow();
}

QString qtDataDirectory()
{
    return programModule()->dataDirectory;
}

QString saveScreenshot(QWidget* widget, const QString& name)
{
    const char* artifacts = std::getenv("VELORIN_TEST_ARTIFACTS");
    if (widget == nullptr || artifacts == nullptr || *artifacts == '\0') return {};
    // The result can be ignored: if the directory could not be made, save fails below and the
    // answer is an empty path.
    QDir().mkpath(QString::fromLocal8Bit(artifacts));
    const QString path = QString::fromLocal8Bit(artifacts) + "/" + name + ".png";
    // grab renders the widget with its children into a pixmap, so it need not be visible on a
    // screen.
    return widget->grab().save(path, "PNG") ? path : QString();
}

QString saveScreenshot(HWND window, const QString& name)
{
    return saveScreenshot(qtWidgetOf(window), name);
}
