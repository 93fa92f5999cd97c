// Menu bars loaded from menu resources, and switching their items.
#include <QAction>
#include <QJsonArray>
#include <QJsonObject>
#include <QMenu>
#include <QMenuBar>
#include <memory>
#include <vector>

#include "platform/ui/records.h"
#include "platform/ui/resource_files.h"
#include "platform/ui/thread_calls.h"

namespace {

std::vector<std::unique_ptr<Menu>>& menus()
{
    static std::vector<std::unique_ptr<Menu>> all;
    return all;
}

bool hasFlag(const QJsonObject& entry, const char* flag)
{
    return entry.value("state").toArray().contains(QString::fromLatin1(flag));
}

void addItems(Menu* menu, QMenu* popup, const QJsonArray& items)
{
    for (const QJsonValue& value : items) {
        const QJsonObject item = value.toObject();
        if (item.value("separator").toBool()) {
            popup->addSeparator();
            continue;
        }
        if (item.contains("items")) {
            addItems(menu, popup->addMenu(item.value("text").toString()), item.value("items").toArray());
            continue;
        }
        const UINT commandId = static_cast<UINT>(item.value("id").toInt());
        QAction* action = popup->addAction(item.value("text").toString());
        action->setEnabled(!hasFlag(item, "MF_GRAYED") && !hasFlag(item, "MF_DISABLED"));
        // Queued, as Windows posts a menu's command once the menu has
        // ended: a dialog the command opens then runs its loop after the
        // menu's handling, or an accessibility client's press of the item,
        // has returned.
        QObject::connect(
            action, &QAction::triggered, action,
            [menu, commandId] {
                if (isLive(menu->owner)) deliverCommand(menu->owner, static_cast<int>(commandId), 0, nullptr);
            },
            Qt::QueuedConnection);
        menu->items.push_back(MenuItem{commandId, action});
    }
}

}  // namespace

Menu* loadMenuResource(Module* module, int id)
{
    if (module == nullptr) return nullptr;
    const QJsonObject resource = resourceEntry(module->dataDirectory, "menus", id);
    const QJsonArray popups = resource.value("popups").toArray();
    if (popups.isEmpty()) return nullptr;
    menus().push_back(std::make_unique<Menu>());
    Menu* menu = menus().back().get();
    menu->bar = new QMenuBar;  // owned by the frame it is placed in
    for (const QJsonValue& value : popups) {
        const QJsonObject popup = value.toObject();
        addItems(menu, menu->bar->addMenu(popup.value("text").toString()), popup.value("items").toArray());
    }
    return menu;
}

QString menuItemName(const Menu* menu, UINT commandId)
{
    if (menu == nullptr) return {};
    for (const MenuItem& item : menu->items) {
        if (item.commandId != commandId || item.action == nullptr) continue;
        const QString text = item.action->text();
        QString name;
        for (qsizetype i = 0; i < text.size(); ++i) {
            if (text[i] == u'&' && i + 1 < text.size()) ++i;  // "&&" stands for one &
            name += text[i];
        }
        return name;
    }
    return {};
}

// Only by command id: the program never switches an item by position.
BOOL EnableMenuItem(HMENU menu, UINT commandId, UINT flags)
{
    if (menu == nullptr) return -1;
    BOOL previous = -1;
    runOnUiThread([&] {
        for (const MenuItem& item : menu->items) {
            if (item.commandId != commandId || item.action == nullptr) continue;
            previous = item.action->isEnabled() ? static_cast<BOOL>(MF_ENABLED) : static_cast<BOOL>(MF_GRAYED);
            item.action->setEnabled((flags & (MF_GRAYED | MF_DISABLED)) == 0);
            return;
        }
    });
    return previous;
}
