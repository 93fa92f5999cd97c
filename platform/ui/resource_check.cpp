// Whether the program's resources can be used at all, asked by its start
// before any window opens: a window without its menu, or a command whose
// dialog cannot open, would look like a program that works and does not.
// Only what the loaders read is checked, with the JSON types they read it
// as; the values themselves are the templates' business.
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <initializer_list>

#include "platform/ui/records.h"
#include "platform/ui/resource_files.h"

namespace {

// The test is a QJsonValue member such as isDouble. A missing key yields an undefined value, which
// fails it too, so one call checks both presence and type.
bool hasAll(const QJsonObject& entry, std::initializer_list<const char*> keys, bool (QJsonValue::*is)() const)
{
    for (const char* key : keys)
        if (!(entry.value(QLatin1String(key)).*is)()) return false;
    return true;
}

bool completeMenuItems(const QJsonArray& items)
{
    for (const QJsonValue& value : items) {
        // A value that is no object converts to an empty one, so reading it ahead of the test
        // below does no harm.
        const QJsonObject item = value.toObject();
        if (!value.isObject()) return false;
        // The order of the cases follows addItems in menus.cpp: separator first, then submenu,
        // then command. A separator therefore needs no text, and a submenu needs no id.
        if (item.value("separator").toBool()) continue;
        if (!item.value("text").isString()) return false;
        if (item.contains("items")) {
            // Submenus are checked to any depth. An empty "items" array passes, since the loop
            // then finds nothing to reject.
            if (!item.value("items").isArray() || !completeMenuItems(item.value("items").toArray())) return false;
        } else if (!item.value("id").isDouble()) {
            return false;
        }
    }
    return true;
}

bool completeMenu(const QJsonObject& menu)
{
    // A missing or wrongly typed "popups" becomes an empty array, so one test covers all three
    // cases, the same ones in which loadMenuResource returns null.
    const QJsonArray popups = menu.value("popups").toArray();
    if (popups.isEmpty()) return false;
    for (const QJsonValue& value : popups) {
        const QJsonObject popup = value.toObject();
        if (!popup.value("text").isString() || !popup.value("items").isArray()) return false;
        if (!completeMenuItems(popup.value("items").toArray())) return false;
    }
    return true;
}

// A dialog needs its own position and size and at least one control, and each control a class, an
// id, a position and a size. Other keys, such as a caption, are not looked at.
bool completeDialog(const QJsonObject& dialog)
{
    if (!hasAll(dialog, {"x", "y", "width", "height"}, &QJsonValue::isDouble)) return false;
    const QJsonArray controls = dialog.value("controls").toArray();
    if (controls.isEmpty()) return false;
    for (const QJsonValue& value : controls) {
        const QJsonObject control = value.toObject();
        if (!hasAll(control, {"class"}, &QJsonValue::isString)) return false;
        if (!hasAll(control, {"id", "x", "y", "width", "height"}, &QJsonValue::isDouble)) return false;
    }
    return true;
}

// Each row ties a resource type to its section, its wording in messages and its check, so
// missingResource needs no case of its own for a new type.
struct ResourceKind {
    LPCSTR type;
    const char* section;   // in resources.json
    const char* name;      // for the user
    bool (*complete)(const QJsonObject& entry);
};

//   type       section    name               complete
const ResourceKind resourceKinds[] = {
    {RT_MENU, "menus", "menu", completeMenu},
    {RT_DIALOG, "dialogs", "dialog template", completeDialog},
};

// Types are compared as pointer values, never as text: a resource type is a number carried in a
// pointer, and reading it as a string would follow an invalid address.
const ResourceKind* kindOf(LPCSTR type)
{
    for (const ResourceKind& kind : resourceKinds)
        if (kind.type == type) return &kind;
    return nullptr;
}

// Empty when the root holds every needed resource, complete.
QString missingResource(const QJsonObject& root, const NeededResource* needed, int count)
{
    // The first problem ends the search, so the order of the needed list decides which one the
    // user is told of.
    for (int i = 0; i < count; i++) {
        const ResourceKind* kind = kindOf(needed[i].type);
        if (kind == nullptr) return QStringLiteral("resource type %1 is unknown").arg(reinterpret_cast<ULONG_PTR>(needed[i].type));
        // Entries are keyed by their decimal number: menu 101 is looked up under "menus", then
        // "101". A missing section reads as an empty object and ends in the same message as a
        // missing entry.
        const QJsonValue entry = root.value(QLatin1String(kind->section)).toObject().value(QString::number(needed[i].number));
        if (!entry.isObject())
            return QStringLiteral("resources.json has no %1 %2").arg(QLatin1String(kind->name)).arg(needed[i].number);
        if (!kind->complete(entry.toObject()))
            return QStringLiteral("the %1 %2 in resources.json is incomplete").arg(QLatin1String(kind->name)).arg(needed[i].number);
    }
    return {};
}

// Finishes the caller's "neither in": directories a, b and c give "a", "b" nor in "c", each
// quoted.
QString quotedList(const QStringList& directories)
{
    QStringList quoted;
    for (const QString& directory : directories) quoted.append(QStringLiteral("\"%1\"").arg(directory));
    if (quoted.size() < 2) return quoted.join(QString());
    const QString last = quoted.takeLast();
    return quoted.join(QStringLiteral(", ")) + QStringLiteral(" nor in ") + last;
}

}  // namespace

// TRUE leaves an empty text, and FALSE a message for the user. With a null module or an unusable
// buffer the result is FALSE and the text is not touched, so a caller should not print it then.
BOOL checkModuleResources(HINSTANCE module, const NeededResource* needed, int count, LPSTR text, int size)
{
    if (module == nullptr || text == nullptr || size <= 0) return FALSE;
    const QString directory = module->dataDirectory;
    QString message;
    if (directory.isEmpty()) {
        message = QStringLiteral("Velorin cannot start: its resources (resources.json) were found neither in %1.")
                      .arg(quotedList(dataDirectoryCandidates()));
    } else {
        const LoadedResources& resources = loadedResources(directory);
        QString problem = resources.problem;
        // The root is examined only if loading reported no problem; otherwise a file that failed
        // to load would be blamed for a missing menu.
        if (problem.isEmpty()) problem = missingResource(resources.root, needed, count);
        // Both values go into one arg call, so a "%2" within the directory's name is not taken for
        // a placeholder.
        if (!problem.isEmpty())
            message = QStringLiteral("Velorin cannot start: its resources in \"%1\" cannot be used: %2.").arg(directory, problem);
    }
    if (message.isEmpty()) {
        text[0] = '\0';
        return TRUE;
    }
    message += QStringLiteral("\nReinstall Velorin, or set VELORIN_DATA_DIR to the directory that holds its resources.");
    // The message is cut to size - 1 bytes and always terminated. It passes through "%s" because a
    // path in it may contain percent signs.
    std::snprintf(text, static_cast<std::size_t>(size), "%s", message.toLocal8Bit().constData());
    return FALSE;
}
