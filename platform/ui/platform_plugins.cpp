// Which Qt platform plugins are installed, read before Qt starts: Qt itself
// aborts when the platform it is asked for has no plugin. A plugin's keys
// are in its metadata, which QPluginLoader reads without loading the
// library (the "wayland" key lives in libqwayland-generic.so, so a file
// name does not tell).
#include <QByteArray>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QString>
#include <QStringList>
#include <cstdlib>

#include "platform/ui/user_interface.h"

namespace {

QStringList pluginDirectories()
{
    QStringList directories;
    for (const QString& path : qEnvironmentVariable("QT_PLUGIN_PATH").split(':', Qt::SkipEmptyParts))
        directories << path + "/platforms";
    if (qEnvironmentVariableIsSet("QT_QPA_PLATFORM_PLUGIN_PATH"))
        directories << qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH");
    directories << QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms";
    return directories;
}

bool pluginHasKey(const QString& file, const QString& key)
{
    const QJsonObject metaData = QPluginLoader(file).metaData();
    const QJsonArray keys = metaData.value("MetaData").toObject().value("Keys").toArray();
    for (const auto& each : keys)
        if (each.toString().compare(key, Qt::CaseInsensitive) == 0) return true;
    return false;
}

bool platformInstalled(const QString& key)
{
    for (const QString& directory : pluginDirectories()) {
        const QDir dir(directory);
        for (const QString& name : dir.entryList({"*.so"}, QDir::Files))
            if (pluginHasKey(dir.filePath(name), key)) return true;
    }
    return false;
}

}  // namespace

int qtPlatformInstalled(const char* platforms)
{
    for (const QString& named : QString::fromLocal8Bit(platforms).split(';', Qt::SkipEmptyParts))
        if (platformInstalled(named.section(':', 0, 0))) return 1;
    return 0;
}
