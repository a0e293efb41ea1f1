/*
 * Finds sample folders by reading Splice's JSON state files under a settings root. Both the
 * current-user lookup and the list of all users end in spliceUserSampleFolder, which reads one
 * user's settings. Failures travel as empty values, so callers test for empty.
 */
#include "model/SpliceFolders.h"

#include "model/locations/SpliceLocations.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

namespace {

constexpr qint64 kMaxJsonBytes = 8388608;

QStringList userFolders(const QString& root, QDir::SortFlags sort)
{
    return QDir(root + QStringLiteral("/users/default")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, sort);
}

} // namespace

QJsonObject readJsonObjectFile(const QString& path)
{
    // Only regular files: a pipe or device in its place could block the read.
    if (!QFileInfo(path).isFile())
        return {};
    QFile file(path);
    // The read below is bounded too, so a file that grows after this check cannot bring in more
    // than one byte over the limit.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxJsonBytes)
        return {};
    return QJsonDocument::fromJson(file.read(kMaxJsonBytes + 1)).object();
}

QString spliceUserSampleFolder(const QString& root, const QString& user)
{
    // The name becomes part of a path, so separators and dot names are refused before the path is
    // built.
    if (user.isEmpty() || user.contains(QLatin1Char('/')) || user.contains(QLatin1Char('\\'))
        || user == QLatin1String(".") || user == QLatin1String(".."))
        return {};
    const QJsonObject settings = readJsonObjectFile(root + QStringLiteral("/users/default/") + user
                                                    + QStringLiteral("/settings.json"));
    return existingFolder(settings.value(QLatin1String("splice_folder")).toString());
}

QString currentSpliceSampleFolder(const QString& root)
{
    if (root.isEmpty() || !QFileInfo(root).isDir())
        return {};
    const QJsonObject state = readJsonObjectFile(root + QStringLiteral("/appState.json"));
    const QString name = state.value(QLatin1String("user")).toObject().value(QLatin1String("username")).toString();
    // A named user is final: if that user's folder is not found, the result is empty and no other
    // user is tried.
    if (!name.isEmpty())
        return spliceUserSampleFolder(root, name);
    const QStringList users = userFolders(root, QDir::Unsorted);
    // With several users and no name it is unclear whose folder is meant, so the result is empty.
    return users.size() == 1 ? spliceUserSampleFolder(root, users.first()) : QString();
}

SpliceFolderList spliceUserSampleFolders(const QString& root)
{
    SpliceFolderList out;
    if (root.isEmpty() || !QFileInfo(root).isDir())
        return out;
    for (const QString& user : userFolders(root, QDir::Name)) {
        const QString folder = spliceUserSampleFolder(root, user);
        if (!folder.isEmpty())
            out.append({user, folder});
    }
    return out;
}

SpliceFolderList spliceSampleFolders()
{
    SpliceFolderList list = spliceUserSampleFolders(spliceSettingsRoot());
    // The fallback entry has an empty user name, which tells it from a configured one.
    if (list.isEmpty()) {
        const QString docs = spliceDocumentsFolder();
        if (!docs.isEmpty())
            list.append({QString(), docs});
    }
    return list;
}
