/*
 * Finds the directory that holds the program's data and answers lookups in its resources.json.
 * dataDirectory settles on a directory; resourceEntry then goes through loadedResources, which has
 * readResources parse the file at the first request for that directory and answers from a static
 * table afterwards. Failures travel as text in the stored entry, not as exceptions, so a lookup in
 * an unusable file yields an empty object.
 */
#include "platform/ui/resource_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonParseError>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace {

bool holdsResources(const QString& directory)
{
    // Without the first test an empty directory would become "/resources.json", a file in the root
    // of the file system.
    return !directory.isEmpty() && QFileInfo::exists(directory + "/resources.json");
}

QString executableDirectory()
{
    // With an error_code read_symlink reports failure instead of throwing; the empty result makes
    // dataDirectoryCandidates skip the entry beside the executable.
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return QString::fromStdString(exe.parent_path().string());
}

// Why resources.json in the directory cannot be used, in words for the
// user; empty when root holds it.
QString readResources(const QString& directory, QJsonObject* root)
{
    const QFileInfo where(directory);
    if (!where.exists()) return QStringLiteral("there is no such directory");
    if (!where.isDir()) return QStringLiteral("it is not a directory");
    QFile file(dataFile(directory, "resources.json"));
    if (!file.exists()) return QStringLiteral("resources.json is missing");
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("resources.json cannot be read (%1)").arg(file.errorString());
    const QByteArray bytes = file.readAll();
    // readAll gives no sign of failure itself, so a read that broke off would otherwise be
    // reported as damaged JSON.
    if (file.error() != QFileDevice::NoError)
        return QStringLiteral("resources.json cannot be read (%1)").arg(file.errorString());
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return QStringLiteral("resources.json is damaged (%1 at offset %2)").arg(error.errorString()).arg(error.offset);
    // A top-level array parses without error, and object() would silently turn it into an empty
    // object.
    if (!document.isObject()) return QStringLiteral("resources.json is damaged (it holds no object)");
    *root = document.object();
    return {};
}

}  // namespace

QStringList dataDirectoryCandidates()
{
    const QString exeDir = executableDirectory();
    QStringList candidates;
    // cleanPath resolves the "..", so /opt/app/bin gives /opt/app/share/velorin. Duplicates are
    // found by comparing text, and the earlier place in the order is kept.
    for (const QString& candidate : {exeDir.isEmpty() ? QString() : QDir::cleanPath(exeDir + "/../share/velorin"),
                                     QString::fromUtf8(VELORIN_BUILD_DATA_DIR),
                                     QString::fromUtf8(VELORIN_INSTALL_DATA_DIR)})
        if (!candidate.isEmpty() && !candidates.contains(candidate)) candidates.append(candidate);
    return candidates;
}

QString dataDirectory()
{
    const char* chosen = std::getenv("VELORIN_DATA_DIR");
    // A chosen directory is returned unchecked, so a mistake in it surfaces as a problem from
    // readResources instead of a quiet fallback to a candidate. An empty value counts as unset.
    if (chosen != nullptr && *chosen != '\0') return QString::fromLocal8Bit(chosen);
    for (const QString& candidate : dataDirectoryCandidates())
        if (holdsResources(candidate)) return candidate;
    return {};
}

QString dataFile(const QString& directory, const QString& name)
{
    return directory + "/" + name;
}

// Read once per directory: what the program's start checks is what its
// windows are built from afterwards.
const LoadedResources& loadedResources(const QString& directory)
{
    static QHash<QString, LoadedResources> loaded;
    auto found = loaded.find(directory);
    if (found == loaded.end()) {
        LoadedResources resources;
        if (!directory.isEmpty()) resources.problem = readResources(directory, &resources.root);
        // Failures are stored too: a file repaired while the program runs is not read again.
        found = loaded.insert(directory, resources);
    }
    return *found;
}

// A broken file answers like an empty one; the program's start has said why
// (checkModuleResources).
QJsonObject resourceEntry(const QString& directory, const char* kind, int number)
{
    const QJsonObject& root = loadedResources(directory).root;
    // JSON keys are strings, so "menus" and 101 read root["menus"]["101"]. A missing key or a
    // value of another type becomes an empty object at each step, which is why nothing is checked
    // in between.
    return root.value(QString::fromLatin1(kind)).toObject().value(QString::number(number)).toObject();
}
