/*
 * Finds the kept versions that belong to a project file and turns them into rows, newest first.
 * Rows come from up to three places: a subfolder of "Versions" named by the project's identity,
 * the "Versions" folder itself, and a fallback under the diagnostics folder. When several projects
 * share a folder, the loose files in "Versions" are told apart by the project id read from their
 * contents, which is cached per path because it means reading and expanding whole files. A
 * version's picture and name lie beside it under the same stem, so those files have to be moved or
 * removed together.
 */
#include "ui/mainwindow/versions/KeptVersions.h"

#include "model/VersionFileBytes.h"
#include "services/diag/DiagnosticsFolder.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTime>
#include <QTimeZone>

#include <algorithm>

namespace versions {

namespace {

// An identity together with the file size and modification time it was read at; a differing key
// means the file has to be read again.
struct CachedIdentity
{
    QString key;
    QString identity;
};

// One cache for the whole process, keyed by file path. It has no lock, so its users must not run
// at the same time on different threads.
QHash<QString, CachedIdentity>& identityCache()
{
    static QHash<QString, CachedIdentity> cache;
    return cache;
}

bool hasSuffix(const QFileInfo& info, QLatin1String suffix)
{
    return info.suffix().compare(suffix, Qt::CaseInsensitive) == 0;
}

bool isVersionFile(const QFileInfo& info)
{
    return hasSuffix(info, QLatin1String("mvv")) || hasSuffix(info, QLatin1String("mvproj"));
}

void readFolderRows(const QString& folderPath, QList<Entry>& out)
{
    if (folderPath.isEmpty())
        return;
    const QDir folder(folderPath);
    if (!folder.exists())
        return;
    // A single listing serves versions, pictures and names. The first pass collects the side files
    // by stem, so the second can match them without asking the disk for each version.
    const QFileInfoList files = folder.entryInfoList(QDir::Files | QDir::Hidden, QDir::Unsorted);
    QHash<QString, int64_t> pictures;
    QSet<QString> names;
    for (const QFileInfo& info : files) {
        if (hasSuffix(info, QLatin1String("png")))
            pictures.insert(info.completeBaseName(), info.size());
        else if (hasSuffix(info, QLatin1String("name")))
            names.insert(info.completeBaseName());
    }
    for (const QFileInfo& info : files) {
        if (!isVersionFile(info))
            continue;
        Entry e;
        e.id = info.completeBaseName();
        e.path = info.absoluteFilePath();
        // The time in the file name wins because copying a file can change its modification time,
        // which is used only when the stem does not parse.
        e.time = timeFromStem(e.id);
        if (!e.time.isValid())
            e.time = info.lastModified();
        e.bytes = info.size();
        const QString base = info.absolutePath() + QLatin1Char('/') + e.id;
        if (const auto it = pictures.constFind(e.id); it != pictures.constEnd()) {
            e.picture = base + QStringLiteral(".png");
            e.pictureBytes = it.value();
        }
        if (names.contains(e.id)) {
            QFile f(base + QStringLiteral(".name"));
            if (f.open(QIODevice::ReadOnly))
                e.name = QString::fromUtf8(f.readAll()).trimmed();
        }
        out.append(e);
    }
}

} // namespace

QString versionsFolder(const QString& projectPath)
{
    if (projectPath.isEmpty())
        return {};
    return QFileInfo(projectPath).absolutePath() + QStringLiteral("/Versions");
}

QString versionsSubfolder(const QString& projectPath, const QString& identity)
{
    const QString folder = versionsFolder(projectPath);
    // An identity that cannot serve as a folder name falls back to the shared folder, so it never
    // becomes part of a path.
    if (folder.isEmpty() || !isFolderIdentity(identity))
        return folder;
    return folder + QLatin1Char('/') + identity;
}

QString fallbackFolder(const QString& projectPath)
{
    if (projectPath.isEmpty())
        return {};
    const QString root = diag::diagnosticsFolder();
    if (root.isEmpty())
        return {};
    // The digest is taken from the lower-cased absolute path, so spellings that differ only in
    // case share a folder, and a project that is moved or renamed gets another one.
    const QByteArray digest = QCryptographicHash::hash(QFileInfo(projectPath).absoluteFilePath().toLower().toUtf8(),
                                                       QCryptographicHash::Md5)
                                  .toHex();
    return root + QStringLiteral("/project-versions/") + QString::fromLatin1(digest);
}

int projectFileCount(const QString& folder)
{
    int count = 0;
    for (const QString& name : QDir(folder).entryList({ QStringLiteral("*.morvellan") }, QDir::Files | QDir::Hidden)) {
        // Dot files are left out, among them the comparison's temporary projects, which would
        // otherwise make a folder with one project look shared and change how list() assigns
        // versions.
        if (!name.startsWith(QLatin1Char('.')))
            ++count;
    }
    return count;
}

QStringList subfolderNames(const QString& folder)
{
    QStringList out;
    const QDir dir(folder);
    // The empty check matters because QDir would read an empty path as the current directory.
    if (folder.isEmpty() || !dir.exists())
        return out;
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Unsorted)) {
        if (!name.startsWith(QLatin1Char('.')))
            out << name;
    }
    return out;
}

QDateTime timeFromStem(const QString& stem)
{
    QString text = stem;
    const bool utc = text.endsWith(QLatin1Char('Z'));
    if (utc)
        text.chop(1);
    // The form is yyyyMMdd-HHmmss-zzz, 8 + 1 + 6 + 1 + 3 = 19 characters, with an optional Z for
    // UTC. "20010203-040506-789Z" is read as UTC and converted to local time; without the Z it is
    // taken as local time already.
    if (text.size() != 19 || text[8] != QLatin1Char('-'))
        return {};
    const QDate date = QDate::fromString(text.left(8), QStringLiteral("yyyyMMdd"));
    const QTime time = QTime::fromString(text.mid(9), QStringLiteral("HHmmss-zzz"));
    if (!date.isValid() || !time.isValid())
        return {};
    if (utc)
        return QDateTime(date, time, QTimeZone::utc()).toLocalTime();
    return QDateTime(date, time);
}

QString projectIdOf(const QByteArray& bytes)
{
    return readProjectIdFromBytes(bytes);
}

QString identityOf(const QString& filePath, bool decompress)
{
    const QFileInfo info(filePath);
    if (!info.exists())
        return {};
    // Size and modification time in milliseconds stand for the content: 2048 bytes changed at 5000
    // ms give "2048/5000". A rewrite that keeps both is not noticed until clearIdentityCache().
    const QString key = QString::number(info.size()) + QLatin1Char('/')
        + QString::number(info.lastModified().toMSecsSinceEpoch());
    auto& cache = identityCache();
    if (const auto it = cache.constFind(filePath); it != cache.constEnd() && it->key == key)
        return it->identity;
    QByteArray bytes;
    if (decompress) {
        bytes = readVersionFile(filePath);
    } else {
        QFile f(filePath);
        if (f.open(QIODevice::ReadOnly))
            bytes = f.readAll();
    }
    const QString identity = projectIdOf(bytes);
    cache.insert(filePath, { key, identity });
    return identity;
}

void clearIdentityCache()
{
    identityCache().clear();
}

QList<Entry> list(const QString& projectPath, const QString& identity)
{
    QList<Entry> out;
    if (projectPath.isEmpty())
        return out;
    const QFileInfo project(projectPath);
    // With fewer than two project files in the folder, the loose versions can only be this
    // project's, so they are accepted without opening them.
    const bool alone = projectFileCount(project.absolutePath()) < 2;
    const QString shared = versionsFolder(projectPath);
    QString chosen = identity;
    if (chosen.isEmpty()) {
        // A lone project with at most one subfolder takes that name without reading the project
        // file; with no subfolder, value(0) is empty. Several projects or subfolders leave the
        // choice open, so the id is read from the project itself.
        const QStringList subfolders = alone ? subfolderNames(shared) : QStringList();
        if (alone && subfolders.size() <= 1)
            chosen = subfolders.value(0);
        else
            chosen = identityOf(project.absoluteFilePath(), false);
    }
    // An identity that cannot name a folder is none.
    if (!isFolderIdentity(chosen))
        chosen.clear();
    if (!chosen.isEmpty())
        readFolderRows(versionsSubfolder(projectPath, chosen), out);
    QList<Entry> flat;
    readFolderRows(shared, flat);
    for (Entry& e : flat) {
        if (alone) {
            out.append(e);
            continue;
        }
        const QString own = identityOf(e.path, true);
        // A version without a readable id could belong to any project here, so it is shown but
        // marked unconfirmed. One with a different id is dropped.
        if (own.isEmpty()) {
            e.confirmed = false;
            out.append(e);
        } else if (!chosen.isEmpty() && own == chosen) {
            out.append(e);
        }
    }
    readFolderRows(fallbackFolder(projectPath), out);
    // The stable sort keeps rows of equal time in the order they were gathered: identity folder,
    // shared folder, fallback.
    std::stable_sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.time > b.time; });
    return out;
}

// Returns the path of the file that holds the name, not the name itself; empty when the path is
// not a version file.
QString versionName(const QString& versionPath)
{
    const QFileInfo info(versionPath);
    if (!isVersionFile(info))
        return {};
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".name");
}

// Only .mvv content goes through expandVersionBytes; other files are returned as stored. A file
// that cannot be opened gives empty bytes, which callers treat as failure.
QByteArray readVersionFile(const QString& versionPath)
{
    QFile f(versionPath);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    if (versionPath.endsWith(QLatin1String(".mvv"), Qt::CaseInsensitive))
        return expandVersionBytes(bytes);
    return bytes;
}

} // namespace versions
