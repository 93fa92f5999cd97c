// The program's resources (menu, dialog templates, bitmap) read as data from
// the data directory: resources.json names each by number, bitmaps are BMP
// files beside it.
#pragma once

#include <QJsonObject>
#include <QString>

// The directory holding the resources: $VELORIN_DATA_DIR when set, else
// <exe dir>/../share/velorin, else the build tree's, else the installed one.
// Never the current directory. Empty when none holds resources.json.
QString dataDirectory();

// The resource of the given kind ("menus", "dialogs", "bitmaps") and number
// from resources.json in `directory`; an empty object when there is none.
QJsonObject resourceEntry(const QString& directory, const char* kind, int number);

// The path of a file in the data directory (it may not exist).
QString dataFile(const QString& directory, const QString& name);
