// The program's resources (menu, dialog templates, bitmap) read as data from
// the data directory: resources.json names each by number, bitmaps are BMP
// files beside it.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// The directory holding the resources: $VELORIN_DATA_DIR when set, else
// the first of dataDirectoryCandidates that holds resources.json. Never the
// current directory. Empty when none holds it.
QString dataDirectory();
// Where the resources are looked for without VELORIN_DATA_DIR, in order:
// <exe dir>/../share/velorin, the build tree's, the installed one.
QStringList dataDirectoryCandidates();

// resources.json of a directory, read once: its root object, or an empty
// one and in problem why it cannot be used ("resources.json is missing").
struct LoadedResources {
    QJsonObject root;
    QString problem;
};
const LoadedResources& loadedResources(const QString& directory);

// The resource of the given kind ("menus", "dialogs", "bitmaps") and number
// from resources.json in `directory`; an empty object when there is none.
QJsonObject resourceEntry(const QString& directory, const char* kind, int number);

// The path of a file in the data directory (it may not exist).
QString dataFile(const QString& directory, const QString& name);
