/*
 * Turns a sound pack's folder into one zip ready for a share link. packPack first runs scanPack,
 * which walks the folder, applies the suffix rules and either refuses the pack or hands over
 * relative paths. The files are then queued in libzip, which writes the archive when it is closed.
 * Size and hash are taken last, since they describe the finished zip on disk. Nothing is kept
 * between calls apart from constant suffix lists, and failures come back as text in the result's
 * error.
 */
#include "ui/startscreen/PackPacking.h"

#include "engine/devices/takes/TakeRecorder.h"
#include "platform/PrivateFolder.h"
#include "ui/shared/PadMedia.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <zip.h>

#include <algorithm>

namespace libshare {

namespace {

// Takes the text after the last dot of the file name alone, so "v1.2/kick" has no suffix and
// "kit.tar.gz" gives "gz".
QString lowerSuffix(const QString& path)
{
    const QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

// libzip's C callback: state is the address of the caller's std::function, which must stay alive
// until zip_close returns.
void onProgress(zip_t*, double fraction, void* state)
{
    const auto* fn = static_cast<const std::function<void(double)>*>(state);
    if (fn && *fn)
        (*fn)(fraction);
}

} // namespace

bool isBlockedFile(const QString& relativePath)
{
    static const QStringList blocked = {
        "exe", "dll", "msi", "msix", "msp", "appx", "appxbundle", "bat", "cmd", "com", "scr", "pif", "cpl", "ps1",
        "psm1", "psd1", "vbs", "vbe", "js", "jse", "mjs", "wsf", "wsh", "hta", "jar", "class", "dmg", "pkg", "mpkg",
        "app", "sh", "command", "bash", "zsh", "csh", "py", "pyw", "pl", "rb", "php", "lnk", "url", "webloc",
        "desktop", "iso", "img", "vhd", "vhdx", "apk", "deb", "rpm", "so", "dylib", "sys", "drv", "ocx", "reg",
        "inf", "scf", "gadget", "workflow", "action", "applescript", "scpt", "terminal", "xpi", "crx", "vst",
        "vst3", "component", "clap", "aaxplugin", "mvp", "zip", "rar", "7z", "tar", "gz", "tgz", "bz2", "xz", "zst",
        "cab", "lzh", "arj", "mvpack", "mvpkg"};
    // Lower case and forward slashes first, so that "Tool.APP\run" is caught by the ".app/" test
    // as well.
    const QString path = QDir::fromNativeSeparators(relativePath).toLower();
    if (path.contains(QLatin1String(".app/")))
        return true;
    return blocked.contains(lowerSuffix(path));
}

bool isStoredSuffix(const QString& path)
{
    static const QStringList stored = {"flac", "mp3", "ogg", "m4a", "aac", "opus", "jpg", "jpeg", "png", "webp", "zip", "wv"};
    return stored.contains(lowerSuffix(path));
}

bool isSoundFile(const QString& path)
{
    const QString lower = path.toLower();
    if (lower.endsWith(QLatin1String(".mid")) || lower.endsWith(QLatin1String(".midi"))
        || lower.endsWith(QLatin1String(".mvinst")))
        return true;
    // The pad sampler's list of video suffixes, not the model's: both define it.
    return media::isAudioFile(path) && !media::videoFileSuffixes().contains(lowerSuffix(path));
}

// Replaces characters that file systems refuse, and control characters, with dashes: "Kick/Snare:
// 01" becomes "Kick-Snare- 01". The name is used for the zip and for the top folder inside it.
QString packSafeName(const QString& name)
{
    QString out;
    for (const QChar c : name) {
        static const QString bad = QStringLiteral("\\/:*?\"<>|");
        out.append(bad.contains(c) || c.unicode() < 0x20 || c.unicode() == 0x7f ? QChar(u'-') : c);
    }
    out = out.trimmed();
    // Tested after trimming, so a name made of spaces also gets the fallback.
    if (out.isEmpty() || out.startsWith(QLatin1Char('.')))
        return QStringLiteral("Sound Pack");
    return out.left(80);
}

// The random 64-bit folder name keeps attempts apart, so one can be deleted without touching
// another.
QString makeShareWorkFolder()
{
    const std::string temp = audiodev::takesFolder();
    if (temp.empty())
        return {};
    const QString folder = QString::fromStdString(temp) + QStringLiteral("/Morvellan Library Shares/")
        + QString::number(QRandomGenerator::system()->generate64(), 16);
    return platform::ensurePrivateFolder(folder.toStdString()) ? folder : QString();
}

// Walks the folder and its subfolders, hidden files included, and decides what may be packed.
// Paths are kept relative to the folder because they become the entry names in the zip.
PackScan scanPack(const QString& folder)
{
    PackScan scan;
    const QDir root(folder);
    // Links are not followed: a link to a private file never reaches a public share.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        // Finder's own file is passed over without being counted, so the user is not told that
        // something was left out.
        if (info.fileName() == QLatin1String(".DS_Store"))
            continue;
        const QString rel = root.relativeFilePath(path);
        if (info.isSymLink() || isBlockedFile(rel) || !info.isFile()) {
            ++scan.leftOut;
            continue;
        }
        scan.files.append(rel);
        scan.totalBytes += info.size();
        if (isSoundFile(rel))
            ++scan.sounds;
    }
    // The order picks the message. A folder holding nothing but blocked files has leftOut above 0,
    // so it is reported as having no sounds, not as empty.
    if (scan.files.isEmpty() && scan.leftOut == 0)
        scan.error = QStringLiteral("That pack is empty.");
    else if (scan.sounds == 0)
        scan.error = QStringLiteral("That pack has no sounds in it.");
    else if (scan.totalBytes > kMaxPackedBytes)
        scan.error = QStringLiteral("That pack is over 2 GB, the most one link can hold.");
    return scan;
}

// Runs on the calling thread until the zip is written and hashed, so it belongs on a worker. The
// result is good only when ok is true; otherwise error says why.
PackResult packPack(const QString& folder, const QString& name, const std::function<void(double)>& progress,
                    const QString& workFolder)
{
    PackResult result;
    const PackScan scan = scanPack(folder);
    result.leftOut = scan.leftOut;
    if (!scan.error.isEmpty()) {
        result.error = scan.error;
        return result;
    }
    const QString work = workFolder.isEmpty() ? makeShareWorkFolder() : workFolder;
    const QString safe = packSafeName(name);
    result.zipPath = work + QLatin1Char('/') + safe + QStringLiteral(".zip");
    const QString diskFull = QStringLiteral("The pack could not be packed (is the disk full?).");
    if (work.isEmpty()) {
        result.error = diskFull;
        return result;
    }
    int err = 0;
    zip_t* zip = zip_open(QFile::encodeName(result.zipPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!zip) {
        result.error = diskFull;
        return result;
    }
    const QDir root(folder);
    for (const QString& rel : scan.files) {
        const QString path = root.filePath(rel);
        // libzip does not read the file until the archive closes. Opening it here finds an
        // unreadable file early and gives it a message of its own.
        QFile probe(path);
        if (!probe.open(QIODevice::ReadOnly)) {
            zip_discard(zip);
            result.error = QStringLiteral("A file in the pack could not be read.");
            return result;
        }
        probe.close();
        zip_source_t* source = zip_source_file(zip, QFile::encodeName(path).constData(), 0, -1);
        const QByteArray entry = (safe + QLatin1Char('/') + rel).toUtf8();
        const zip_int64_t index = source ? zip_file_add(zip, entry.constData(), source, ZIP_FL_ENC_UTF_8) : -1;
        // zip_file_add takes over the source only when it succeeds; after a failure the source
        // must be freed here.
        if (index < 0) {
            if (source)
                zip_source_free(source);
            zip_discard(zip);
            result.error = diskFull;
            return result;
        }
        // Audio and pictures that are already compressed gain little from deflate, so they are
        // stored. The last 0 asks for the default level.
        if (zip_set_file_compression(zip, static_cast<zip_uint64_t>(index),
                                     isStoredSuffix(rel) ? ZIP_CM_STORE : ZIP_CM_DEFAULT, 0)
            != 0) {
            zip_discard(zip);
            result.error = diskFull;
            return result;
        }
        if (isSoundFile(rel))
            ++result.sounds;
    }
    // The files are read and written while the archive closes; its progress is the packing's.
    zip_register_progress_callback_with_state(zip, 0.01, onProgress, nullptr,
                                              const_cast<std::function<void(double)>*>(&progress));
    // A failed zip_close leaves the archive open, so it still has to be discarded to free it.
    if (zip_close(zip) != 0) {
        zip_discard(zip);
        result.error = diskFull;
        return result;
    }
    if (progress)
        progress(1.0);
    result.bytes = QFileInfo(result.zipPath).size();
    if (static_cast<quint64>(result.bytes) - 1 > 2147483647ull) {
        result.error = QStringLiteral("That pack is over 2 GB, the most one link can hold.");
        return result;
    }
    // The hash reads through the file device, so the zip is never held in memory as a whole.
    QFile zipFile(result.zipPath);
    if (zipFile.open(QIODevice::ReadOnly)) {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        if (hash.addData(&zipFile))
            result.sha256 = QString::fromLatin1(hash.result().toHex());
    }
    if (result.sha256.isEmpty())
        result.error = QStringLiteral("The packed file could not be read back.");
    result.ok = !result.sha256.isEmpty();
    return result;
}

} // namespace libshare
