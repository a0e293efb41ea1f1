/*
 * Tracks the session's media files from their creation until a project folder holds them or they
 * are deleted. `noteFile` adds an entry without a home, and `copyIntoFolder` copies the file and
 * sets the home, which takes the entry out of reach of `unsavedEntries` and `deleteUnsaved`.
 * Entries are looked up by cleaned path without regard to case. Before deletion the real location
 * on disk is checked as well.
 */
#include "model/AssetBin.h"

#include "model/WinPath.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>

#include <unistd.h>

AssetBin& AssetBin::instance()
{
    static AssetBin bin;
    return bin;
}

void AssetBin::noteFile(const QString& path, int32_t kind, const QString& name, const QString& origin)
{
    if (path.isEmpty())
        return;
    const QString clean = winpath::clean(path);
    for (Entry& e : m_entries) {
        if (e.path.compare(clean, Qt::CaseInsensitive) == 0) {
            if (!name.isEmpty())
                e.name = name;
            // A known file keeps its kind, date, origin and home, so noting a recovered file again
            // does not turn it into one this session made.
            return;
        }
    }
    Entry e;
    e.path = clean;
    e.kind = kind;
    e.name = name.isEmpty() ? QFileInfo(winpath::fileName(clean)).completeBaseName() : name;
    e.added = QDateTime::currentDateTime();
    e.origin = origin;
    m_entries.append(e);
}

namespace {

bool sameFolder(const QString& a, const QString& b)
{
    return QDir::cleanPath(a).compare(QDir::cleanPath(b), Qt::CaseInsensitive) == 0;
}

bool inside(const QString& path, const QString& folder)
{
    // The closing slash stops a mere name prefix from matching: "/tmp/ab" does not lie inside
    // "/tmp/a".
    const QString f = QDir::cleanPath(folder) + QLatin1Char('/');
    return QDir::cleanPath(path).startsWith(f);
}

QByteArray contentHash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {};
    return hash.result();
}

bool sameContent(const QFileInfo& a, const QFileInfo& b)
{
    // Comparing sizes first saves hashing two files that cannot be equal.
    if (a.size() != b.size())
        return false;
    const QByteArray ha = contentHash(a.absoluteFilePath());
    // An empty hash means the file could not be read; without this test two unreadable files would
    // count as equal.
    return !ha.isEmpty() && ha == contentHash(b.absoluteFilePath());
}

} // namespace

void AssetBin::removeFile(const QString& path)
{
    const QString clean = winpath::clean(path);
    for (int i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].path.compare(clean, Qt::CaseInsensitive) == 0) {
            m_entries.removeAt(i);
            return;
        }
}

QList<AssetBin::Entry> AssetBin::unsavedEntries() const
{
    QList<Entry> out;
    for (const Entry& e : m_entries) {
        if (e.kind != Kit && e.home.isEmpty() && QFileInfo(e.path).isFile())
            out.append(e);
    }
    return out;
}

QStringList AssetBin::generatedFolders()
{
    // Where the program writes what it generates: "Morvellan/Temp" in the data
    // folder, else in the temporary folder or the user's own folder there.
    QStringList folders;
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!data.isEmpty())
        folders << QDir::cleanPath(data + QStringLiteral("/Morvellan/Temp"));
    const QString temp = QDir::cleanPath(QDir::tempPath());
    // The user's own folder carries the numeric user id, such as "morvellan-1000".
    folders << temp + QStringLiteral("/Morvellan/Temp") << temp + QStringLiteral("/morvellan-%1").arg(getuid());
    return folders;
}

int AssetBin::deleteUnsaved(const QStringList& paths)
{
    const QStringList roots = generatedFolders();
    int deleted = 0;
    for (const QString& raw : paths) {
        const QString path = winpath::clean(raw);
        int found = -1;
        for (int i = 0; i < m_entries.size(); ++i) {
            // Only entries without a home are considered, so a file already held by a project is
            // passed over.
            if (m_entries[i].home.isEmpty() && m_entries[i].path.compare(path, Qt::CaseInsensitive) == 0) {
                found = i;
                break;
            }
        }
        if (found < 0)
            continue;
        const Entry& e = m_entries[found];
        // Only what this session wrote into its own folders: never a file a
        // recovery named, never one through a link or outside those folders.
        const QFileInfo info(e.path);
        // The canonical path is empty when the file does not exist, so such an entry stays in the
        // list.
        const QString real = info.canonicalFilePath();
        const bool ours = e.origin.isEmpty() && !info.isSymLink() && !real.isEmpty() &&
                          std::any_of(roots.begin(), roots.end(), [&](const QString& root) {
                              // The root is resolved too, since comparing a resolved file path
                              // with a root reached through a link would fail.
                              const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
                              return !canonicalRoot.isEmpty() && inside(real, canonicalRoot);
                          });
        if (!ours)
            continue;
        // `e` refers into the list, so it must be used before `removeAt`. The entry goes even when
        // the removal fails; only successful ones are counted.
        if (QFile::remove(e.path))
            ++deleted;
        m_entries.removeAt(found);
    }
    return deleted;
}

QHash<QString, QString> AssetBin::copyIntoFolder(const QString& folder)
{
    QHash<QString, QString> moved;
    if (folder.isEmpty())
        return moved;
    const QString target = QDir::cleanPath(folder);
    if (!QDir().mkpath(target))
        return moved;
    for (Entry& e : m_entries) {
        const QFileInfo source(e.path);
        if (!source.isFile())
            continue;
        // A file already in the target folder only gains its home and is not reported as moved.
        if (sameFolder(source.absolutePath(), target)) {
            e.home = target;
            continue;
        }
        if (!e.home.isEmpty() && sameFolder(e.home, target))
            continue;
        const QString base = source.completeBaseName();
        const QString suffix = source.suffix().isEmpty() ? QString() : QLatin1Char('.') + source.suffix();
        QString name = source.fileName();
        bool reuse = false;
        // If "take.wav" is taken by other content, "take_1.wav" and then "take_2.wav" are tried.
        // Each existing candidate is compared too, so identical files share one copy and two
        // entries can end up with the same path.
        for (int n = 1; QFileInfo::exists(target + QLatin1Char('/') + name); ++n) {
            if (sameContent(QFileInfo(target + QLatin1Char('/') + name), source)) {
                reuse = true;
                break;
            }
            name = base + QStringLiteral("_%1").arg(n) + suffix;
        }
        const QString copy = target + QLatin1Char('/') + name;
        // `QFile::copy` does not overwrite an existing file; on failure the entry keeps its old
        // path and home.
        if (!reuse && !QFile::copy(e.path, copy))
            continue;
        // The old path is the key, so it has to be recorded before the entry's path is replaced.
        if (copy.compare(e.path, Qt::CaseInsensitive) != 0)
            moved.insert(e.path, copy);
        e.path = copy;
        e.home = target;
    }
    return moved;
}
