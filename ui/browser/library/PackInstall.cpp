/*
 * Unpacks a pack archive step by step on the event loop and swaps the result into the packs
 * folder. installPack lists the entries and prepares staging, unpackStep reschedules itself until
 * the list is done, and finish renames the staging folder into place. A failure on the way goes
 * through failInstall, which clears up before it reports. The archive path, pack id and name have
 * to be set before installPack is called.
 */
#include "ui/browser/library/PackInstall.h"

#include "ui/browser/library/LibraryFolders.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <zip.h>

#include <vector>

namespace packstore {

namespace {

constexpr qint64 kSliceMs = 11;
constexpr std::size_t kPiece = 1 << 20;

const QString kOutside = QStringLiteral("the pack holds a file outside its own folder");
const QString kNotWritten = QStringLiteral("a file in the pack could not be written (is the disk full?)");
const QString kNoManifest = QStringLiteral("the pack has no pack.json");
const QString kNotMoved = QStringLiteral("the pack could not be moved into place");

bool outsidePack(const QString& rel)
{
    // Expects a cleaned path, where ".." can remain only at the front: "a/../../b" arrives as
    // "../b". The colon test also refuses drive letters.
    return rel.isEmpty() || rel.startsWith(QLatin1Char('/')) || rel.contains(QLatin1Char(':'))
        || rel == QLatin1String("..") || rel.startsWith(QLatin1String("../")) || rel.contains(QLatin1String("/../"));
}

/** An install of ours: a real folder holding a pack.json. */
bool replaceable(const QFileInfo& info)
{
    // The link test is needed because isDir follows links.
    return !info.isSymLink() && info.isDir() && QFileInfo(info.filePath() + QStringLiteral("/pack.json")).isFile();
}

} // namespace

bool removeTree(const QString& path)
{
    const QFileInfo info(path);
    // Links are handled first: isDir would follow one to a folder, and the removal must stay with
    // the link. A path that does not exist counts as success.
    if (info.isSymLink() || info.isFile())
        return QFile::remove(path);
    if (info.isDir())
        return QDir(path).removeRecursively();
    return true;
}

QString packFolderName(const QString& name)
{
    QString out = name;
    for (QChar& c : out)
        if (c.unicode() < 32 || QStringLiteral("<>:\"/\\|?*").contains(c))
            c = QLatin1Char(' ');
    out = out.simplified();
    qsizetype dots = 0;
    // Dots are counted after the blanks are trimmed, so "..My: Pack" becomes "My Pack" and the
    // folder is not hidden.
    while (dots < out.size() && out[dots] == QLatin1Char('.'))
        ++dots;
    out.remove(0, dots);
    return out.isEmpty() ? QStringLiteral("Pack") : out;
}

Installer::Installer(QObject* owner)
    : context(owner)
    , renameFolder([](const QString& from, const QString& to) { return QDir().rename(from, to); })
{
}

Installer::~Installer()
{
    closeReader();
}

void Installer::closeReader()
{
    // The archive is open for reading, so discarding just releases it. The null pointer makes
    // repeated calls harmless and stops a step that is still scheduled.
    if (reader)
        zip_discard(reader);
    reader = nullptr;
}

bool Installer::installPack()
{
    closeReader();
    int code = 0;
    reader = zip_open(QFile::encodeName(archivePath).constData(), ZIP_RDONLY, &code);
    if (!reader) {
        failInstall(QStringLiteral("the pack could not be opened"));
        return false;
    }
    entries.clear();
    const zip_int64_t count = zip_get_num_entries(reader, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(reader, zip_uint64_t(i), 0, &st) != 0 || !st.name)
            continue;
        Entry e;
        e.index = zip_uint64_t(i);
        e.path = QString::fromUtf8(st.name);
        // An unknown size becomes 0, and writeEntry then accepts nothing but an empty file.
        e.size = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : 0;
        e.isDir = e.path.endsWith(QLatin1Char('/'));
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(reader, zip_uint64_t(i), 0, &system, &attributes) == 0
            && system == ZIP_OPSYS_UNIX)
            e.isSymLink = ((attributes >> 16) & 0170000) == 0120000;
        e.isFile = !e.isDir && !e.isSymLink;
        entries.append(e);
    }
    nextEntry = 0;
    // The staging folder is removed: it must be a direct child of the packs folder.
    const QString packs = QDir::cleanPath(soundPacksFolder());
    stagingFolder = QDir::cleanPath(packs + QStringLiteral("/.installing-") + packId);
    if (packId.isEmpty() || packId.contains(QLatin1Char('/')) || packId.contains(QLatin1Char('\\'))
        || QFileInfo(stagingFolder).path() != packs) {
        // Cleared before failing, because failInstall deletes whatever folder this names.
        stagingFolder.clear();
        failInstall(QStringLiteral("could not create the pack's folder"));
        return false;
    }
    removeTree(stagingFolder);
    if (!QDir().mkpath(stagingFolder)) {
        failInstall(QStringLiteral("could not create the pack's folder"));
        return false;
    }
    // The context object may outlive the installer. The weak pointer then fails to lock, and the
    // step does not touch the deleted object.
    std::weak_ptr<bool> alive = m_alive;
    QTimer::singleShot(0, context, [this, alive] {
        if (alive.lock())
            unpackStep();
    });
    return true;
}

bool Installer::writeEntry(const Entry& entry, const QString& target)
{
    zip_file_t* in = zip_fopen_index(reader, entry.index, 0);
    if (!in)
        return false;
    QFile out(target);
    bool ok = out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    std::vector<char> piece(kPiece);
    qint64 written = 0;
    while (ok) {
        const zip_int64_t got = zip_fread(in, piece.data(), piece.size());
        if (got < 0)
            ok = false;
        if (got <= 0)
            break;
        written += got;
        // Output beyond the size listed in the archive stops the copy at once, before the surplus
        // is written. Too little output fails at the end.
        ok = written <= entry.size && out.write(piece.data(), got) == got;
    }
    zip_fclose(in);
    return ok && written == entry.size;
}

void Installer::unpackStep()
{
    if (!reader)
        return;
    QElapsedTimer clock;
    clock.start();
    // The clock is read between entries, so an entry that has been started is written whole within
    // its slice.
    while (nextEntry < entries.size() && clock.elapsed() < kSliceMs) {
        const Entry entry = entries[nextEntry++];
        if (!entry.isFile)
            continue;
        QString rel = entry.path;
        // Backslashes are turned first so that cleanPath sees them as separators on every
        // platform.
        rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
        rel = QDir::cleanPath(rel);
        if (outsidePack(rel)) {
            failInstall(kOutside);
            return;
        }
        const QString target = stagingFolder + QLatin1Char('/') + rel;
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (!writeEntry(entry, target)) {
            failInstall(kNotWritten);
            return;
        }
    }
    if (onProgress)
        onProgress(packId, entries.isEmpty() ? 1.0 : double(nextEntry) / double(entries.size()), true);
    if (nextEntry < entries.size()) {
        std::weak_ptr<bool> alive = m_alive;
        QTimer::singleShot(0, context, [this, alive] {
            if (alive.lock())
                unpackStep();
        });
        return;
    }
    // The archive is released before finish or failInstall deletes its file.
    closeReader();
    if (!QFileInfo(stagingFolder + QStringLiteral("/pack.json")).isFile()) {
        failInstall(kNoManifest);
        return;
    }
    finish();
}

void Installer::finish()
{
    const QString folder = soundPacksFolder();
    const QString base = packFolderName(packName);
    QString destination;
    // Takes the plain name if it is free or holds an earlier install, else tries "Name (2)", "Name
    // (3)" and so on. A dangling link does not "exist", hence the separate link test.
    for (int n = 1;; ++n) {
        destination = folder + QLatin1Char('/') + (n == 1 ? base : QStringLiteral("%1 (%2)").arg(base).arg(n));
        const QFileInfo info(destination);
        if ((!info.exists() && !info.isSymLink()) || replaceable(info))
            break;
    }
    const QString aside = folder + QStringLiteral("/.replacing-") + packId;
    const bool replacing = QFileInfo(destination).exists();
    if (replacing) {
        // A leftover from an interrupted replacement would block the rename.
        removeTree(aside);
        if (!renameFolder(destination, aside)) {
            failInstall(kNotMoved);
            return;
        }
    }
    if (!renameFolder(stagingFolder, destination)) {
        // Puts the earlier install back if the new one cannot take its place.
        if (replacing)
            renameFolder(aside, destination);
        failInstall(kNotMoved);
        return;
    }
    if (replacing)
        removeTree(aside);
    installedFolder = destination;
    QFile::remove(archivePath);
    // Cleared before the callback, which therefore finds no download in progress.
    const QString id = std::exchange(currentDownload, QString());
    if (onInstalled)
        onInstalled(id);
}

void Installer::failInstall(const QString& message)
{
    closeReader();
    if (!stagingFolder.isEmpty())
        removeTree(stagingFolder);
    if (!archivePath.isEmpty())
        QFile::remove(archivePath);
    // The id of a download for some other pack stays.
    if (currentDownload == packId)
        currentDownload.clear();
    if (onFailed)
        onFailed(packId, message);
}

} // namespace packstore
