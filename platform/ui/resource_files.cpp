#include "platform/ui/resource_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

bool holdsResources(const QString& directory)
{
    return !directory.isEmpty() && QFileInfo::exists(directory + "/resources.json");
}

QString executableDirectory()
{
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return QString::fromStdString(exe.parent_path().string());
}

}  // namespace

QString dataDirectory()
{
    const char* chosen = std::getenv("VELORIN_DATA_DIR");
    if (chosen != nullptr && *chosen != '\0') return QString::fromLocal8Bit(chosen);
    const QString exeDir = executableDirectory();
    const QString candidates[] = {
        exeDir.isEmpty() ? QString() : QDir::cleanPath(exeDir + "/../share/velorin"),
        QString::fromUtf8(VELORIN_BUILD_DATA_DIR),
        QString::fromUtf8(VELORIN_INSTALL_DATA_DIR),
    };
    for (const QString& candidate : candidates)
        if (holdsResources(candidate)) return candidate;
    return {};
}

QString dataFile(const QString& directory, const QString& name)
{
    return directory + "/" + name;
}

// resources.json is read once per directory; a broken file is reported once
// on stderr and then answers like an empty one.
QJsonObject resourceEntry(const QString& directory, const char* kind, int number)
{
    static QHash<QString, QJsonObject> loaded;
    auto found = loaded.find(directory);
    if (found == loaded.end()) {
        QJsonObject root;
        QFile file(dataFile(directory, "resources.json"));
        if (directory.isEmpty()) {
            // reported once by programModule()
        } else if (file.open(QIODevice::ReadOnly)) {
            QJsonParseError error{};
            const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
            if (error.error != QJsonParseError::NoError)
                std::fprintf(stderr, "velorin: %s: %s at offset %d\n", qPrintable(file.fileName()),
                             qPrintable(error.errorString()), error.offset);
            root = document.object();
        } else {
            std::fprintf(stderr, "velorin: cannot read the resources in \"%s\"\n", qPrintable(directory));
        }
        found = loaded.insert(directory, root);
    }
    return found->value(QString::fromLatin1(kind)).toObject().value(QString::number(number)).toObject();
}
