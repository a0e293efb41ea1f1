/*
 * Finds the kept versions of a project in up to three places: a subfolder named by the project's
 * identity, the shared Versions folder beside the project, and a fallback folder under the
 * diagnostics folder. list() decides which identity applies, collects entries through
 * readFolderRows() and sorts them newest first. Two static caches, one for folder listings and one
 * for file identities, spare repeated disk reads. Neither has a lock, so calls must not overlap
 * between threads.
 */
#include "ui/shared/KeptVersions.h"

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
#include <chrono>
#include <filesystem>
#include <limits>
#include <vector>

namespace versions {

namespace {

// The key is the file's size and modification time; the identity counts only while both still
// match, and may be empty.
struct CachedIdentity
{
    QString key;
    QString identity;
};

QHash<QString, CachedIdentity>& identityCache()
{
    static QHash<QString, CachedIdentity> cache;
    return cache;
}

bool hasSuffix(const QString& name, QLatin1String suffix)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && QStringView(name).mid(dot + 1).compare(suffix, Qt::CaseInsensitive) == 0;
}

bool isVersionFile(const QString& name)
{
    return hasSuffix(name, QLatin1String("mvv")) || hasSuffix(name, QLatin1String("mvproj"));
}

// A version, its picture and its name file share this stem, which is how folderRows() joins them.
QString baseName(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

// rows and named run in parallel: the same index means the same version.
struct FolderRows
{
    std::filesystem::file_time_type changed;
    QList<Entry> rows;  // names not filled in
    QList<bool> named;  // a ".name" file lies beside the version
};

// The versions of one folder: one look at each file whose name the store
// uses (the directory listing already tells plain files). Kept per folder
// while the folder itself is unchanged (versions and pictures are written by
// replacing files); names are read afresh by the caller.
FolderRows folderRows(const QString& folderPath)
{
    namespace fs = std::filesystem;
    static QHash<QString, FolderRows> cache;
    const fs::path where(QFile::encodeName(folderPath).toStdString());
    std::error_code ec;
    const fs::file_time_type changed = fs::last_write_time(where, ec);
    // A folder that is missing or cannot be read gives no rows.
    if (ec)
        return {};
    // Compared for equality and not for being newer, so a folder time that moved backwards also
    // causes a fresh listing.
    if (const auto it = cache.constFind(folderPath); it != cache.constEnd() && it->changed == changed)
        return it.value();

    struct File
    {
        QString name;
        int64_t size = 0;
    };
    QList<File> files;
    QHash<QString, int64_t> pictures;
    QSet<QString> names;
    for (fs::directory_iterator it(where, ec), end; !ec && it != end; it.increment(ec)) {
        const QString name = QFile::decodeName(QByteArray::fromStdString(it->path().filename().string()));
        const bool version = isVersionFile(name);
        const bool picture = !version && hasSuffix(name, QLatin1String("png"));
        const bool named = !version && !picture && hasSuffix(name, QLatin1String("name"));
        // Names are filtered first, so unrelated files cost no further look.
        if (!version && !picture && !named)
            continue;
        std::error_code fileEc;
        if (!it->is_regular_file(fileEc) || fileEc)
            continue;
        if (named) {
            names.insert(baseName(name));
            continue;
        }
        const auto size = it->file_size(fileEc);
        if (picture)
            pictures.insert(baseName(name), fileEc ? 0 : int64_t(size));
        else
            files.append({ name, fileEc ? 0 : int64_t(size) });
    }
    FolderRows result;
    result.changed = changed;
    const QString base = folderPath + QLatin1Char('/');
    // The directory lists files in no fixed order, so pictures and names can be matched only after
    // the whole scan.
    for (const File& f : std::as_const(files)) {
        Entry e;
        e.id = baseName(f.name);
        e.path = base + f.name;
        // The time in the file name comes first because copying a file can change its modification
        // time.
        e.time = timeFromStem(e.id);
        if (!e.time.isValid())
            e.time = QFileInfo(e.path).lastModified();
        e.bytes = f.size;
        if (const auto it = pictures.constFind(e.id); it != pictures.constEnd()) {
            e.picture = base + e.id + QStringLiteral(".png");
            e.pictureBytes = it.value();
        }
        result.rows.append(e);
        result.named.append(names.contains(e.id));
    }
    // A folder changed within its clock's last tick may change again unseen: keep only older listings.
    if (!ec && fs::file_time_type::clock::now() - changed > std::chrono::seconds(2))
        cache.insert(folderPath, result);
    else
        cache.remove(folderPath);
    return result;
}

void readFolderRows(const QString& folderPath, QList<Entry>& out)
{
    if (folderPath.isEmpty())
        return;
    const QDir folder(folderPath);
    if (!folder.exists())
        return;
    const FolderRows found = folderRows(folder.absolutePath());
    // Only versions known to have a name file cause another file to be opened. The text is read
    // each time because rewriting a name file in place need not change the folder's time.
    for (qsizetype i = 0; i < found.rows.size(); ++i) {
        Entry e = found.rows[i];
        if (found.named[i]) {
            QFile name(versionName(e.path));
            if (name.open(QIODevice::ReadOnly))
                e.name = QString::fromUtf8(name.readAll()).trimmed();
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
    // An identity that cannot serve as a folder name gives the shared folder, so list() must skip
    // this call without one or the shared versions would appear twice.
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
    // The hash of the absolute path makes a fixed-length folder name. Lower-casing first lets
    // spellings that differ only in case share one folder, and moving the project leads to
    // another.
    const QByteArray digest = QCryptographicHash::hash(QFileInfo(projectPath).absoluteFilePath().toLower().toUtf8(),
                                                       QCryptographicHash::Md5)
                                  .toHex();
    return root + QStringLiteral("/project-versions/") + QString::fromLatin1(digest);
}

int projectFileCount(const QString& folder)
{
    int count = 0;
    for (const QString& name : QDir(folder).entryList({ QStringLiteral("*.morvellan") }, QDir::Files | QDir::Hidden)) {
        // Names starting with a dot are not counted, though files hidden by an attribute are.
        if (!name.startsWith(QLatin1Char('.')))
            ++count;
    }
    return count;
}

QStringList subfolderNames(const QString& folder)
{
    QStringList out;
    const QDir dir(folder);
    // The empty check matters because QDir takes an empty path as the current directory.
    if (folder.isEmpty() || !dir.exists())
        return out;
    for (const QString& name : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Unsorted)) {
        if (!name.startsWith(QLatin1Char('.')))
            out << name;
    }
    return out;
}

// Expects yyyyMMdd-HHmmss-zzz, 19 characters with dashes at positions 8 and 15, and an optional Z
// for UTC. The result is in local time, or invalid when the stem does not fit.
QDateTime timeFromStem(const QString& stem)
{
    QStringView text(stem);
    const bool utc = text.endsWith(QLatin1Char('Z'));
    if (utc)
        text.chop(1);
    if (text.size() != 19 || text[8] != QLatin1Char('-') || text[15] != QLatin1Char('-'))
        return {};
    // Read by hand: the date-time parser is far slower and this runs for every listed version.
    auto number = [&](qsizetype from, qsizetype count, bool& ok) {
        int v = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            const char16_t c = text[i].unicode();
            if (c < '0' || c > '9')
                ok = false;
            v = v * 10 + int(c - '0');
        }
        return v;
    };
    bool ok = true;
    const QDate date(number(0, 4, ok), number(4, 2, ok), number(6, 2, ok));
    const QTime time(number(9, 2, ok), number(11, 2, ok), number(13, 2, ok), number(16, 3, ok));
    if (!ok || !date.isValid() || !time.isValid())
        return {};
    if (utc)
        return QDateTime(date, time, QTimeZone::utc()).toLocalTime();
    return QDateTime(date, time);
}

QString projectIdOf(const QByteArray& bytes)
{
    return readProjectIdFromBytes(bytes);
}

// Set decompress for version files and leave it off for the project file itself. The cache does
// not record the flag, so a path should always be asked for in the same way.
QString identityOf(const QString& filePath, bool decompress)
{
    const QFileInfo info(filePath);
    if (!info.exists())
        return {};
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
    // An empty identity is kept too, so a file without one is not read again until its size or
    // time changes.
    cache.insert(filePath, { key, identity });
    return identity;
}

// Folder listings are cached separately and stay.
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
    // With no other project file in the folder, the loose versions in the shared folder are taken
    // as this project's without reading them.
    const bool alone = projectFileCount(project.absolutePath()) < 2;
    const QString shared = versionsFolder(projectPath);
    QString chosen = identity;
    if (chosen.isEmpty()) {
        const QStringList subfolders = alone ? subfolderNames(shared) : QStringList();
        // At most one subfolder leaves nothing to choose, which saves reading the project file;
        // value(0) is empty when there is none. Otherwise the id comes from the project file.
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
        // Several projects share the folder, so each loose version must be read to learn its
        // owner. Versions of another project are dropped, and so is every identified one when
        // chosen is empty; those without an identity stay, marked unconfirmed.
        const QString own = identityOf(e.path, true);
        if (own.isEmpty()) {
            e.confirmed = false;
            out.append(e);
        } else if (!chosen.isEmpty() && own == chosen) {
            out.append(e);
        }
    }
    readFolderRows(fallbackFolder(projectPath), out);
    // Newest first, stable; the instants are taken once (comparing local times converts each time).
    std::vector<std::pair<qint64, qsizetype>> order;
    order.reserve(size_t(out.size()));
    for (qsizetype i = 0; i < out.size(); ++i)
        order.emplace_back(out[i].time.isValid() ? out[i].time.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min(), i);
    // Equal times keep the order of collection: subfolder, shared folder, fallback folder.
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QList<Entry> sorted;
    sorted.reserve(out.size());
    // Each index occurs once in order, so no entry is moved from twice.
    for (const auto& o : order)
        sorted.append(std::move(out[o.second]));
    return sorted;
}

// For "take.mvv" this is "take.name" in the same folder; other suffixes give an empty path.
QString versionName(const QString& versionPath)
{
    const QFileInfo info(versionPath);
    if (!isVersionFile(info.fileName()))
        return {};
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".name");
}

QByteArray readVersionFile(const QString& versionPath)
{
    QFile f(versionPath);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    // Only .mvv files are expanded; the rest come back as stored. A file that cannot be opened
    // gives empty bytes, as an empty file does.
    if (versionPath.endsWith(QLatin1String(".mvv"), Qt::CaseInsensitive))
        return expandVersionBytes(bytes);
    return bytes;
}

} // namespace versions
