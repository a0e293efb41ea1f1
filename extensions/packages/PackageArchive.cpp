/*
 * Turns a package archive into an installed folder, and a package folder into an archive.
 * Installing reads the file into memory, judges its listing, unpacks into a temporary folder,
 * reads the result as a package and asks for consent; only then is the packages folder touched,
 * with the earlier copy kept until the new one is in place. Exporting collects the files, builds
 * the zip in memory and puts it through the same checkArchive that an install uses, so a package
 * that would be turned away there is never written out. Both stop at the first problem and return
 * its message.
 */
#include "extensions/packages/PackageArchive.h"

#include "extensions/packages/PackageLinks.h"
#include "extensions/packages/PackageRecord.h"
#include "extensions/packages/PackageScan.h"
#include "extensions/packages/PackageState.h"
#include "plugins/scan/ProgramFolders.h"
#include "ui/skin/SkinScriptSide.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSaveFile>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QUuid>

#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace PackageInstall {
namespace {

// Sets only the message; ok, cancelled, id and name keep their defaults.
Result failure(const QString& message)
{
    Result r;
    r.message = message;
    return r;
}

// The constant false lets a check record its reason and leave in one statement. Callers that need
// no reason may pass null.
bool fail(QString* message, const QString& text)
{
    if (message)
        *message = text;
    return false;
}

struct ZipCloser
{
    // zip_discard closes without writing anything back, which suits an archive that is only read.
    // unique_ptr does not call this for a null handle.
    void operator()(zip_t* z) const { zip_discard(z); }
};

} // namespace

// Goes by the manifest's record alone: a skin payload counts only when skinScript is set as well.
// The wider question, which also looks at permissions and files, is carriesScripts.
bool declaresScripts(const Packages::Package& p)
{
    return p.payloads.contains(QStringLiteral("scripts")) || (p.payloads.contains(QStringLiteral("skin")) && p.skinScript);
}

bool holdsLuaFile(const QString& folder)
{
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        return false;
    // Hidden and system files are listed too, so a script such as ".init.LUA" is found; the suffix
    // test ignores case.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (it.fileName().endsWith(QLatin1String(".lua"), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool carriesScripts(const Packages::Package& p)
{
    // The folder walk comes last, so the disk is searched only when the record itself gives no
    // sign of scripts.
    return declaresScripts(p) || p.permissions.contains(QStringLiteral("scripts")) || holdsLuaFile(p.folder);
}

// Empty by default. A function stored here takes over the final move of installFromArchive,
// receiving the unpacked folder and the destination; returning false sets off the same rollback as
// a real failure.
std::function<bool(const QString&, const QString&)>& moveHook()
{
    static std::function<bool(const QString&, const QString&)> hook;
    return hook;
}

// Judges the name as text, without touching the disk. Install and export share these rules, and
// the first one broken supplies the message.
bool checkEntryPath(const QString& path, QString* message)
{
    const auto reject = [&](const char* reason) {
        return fail(message, QStringLiteral("The package entry \"%1\" %2.").arg(path, QLatin1String(reason)));
    };
    if (path.isEmpty())
        return reject("has an empty name");
    // Counted in UTF-16 units: 200 pass, 201 do not.
    if (path.size() > 200)
        return reject("has too long a path");
    if (path.startsWith(QLatin1Char('/')))
        return reject("is an absolute path");
    // Windows treats a backslash as a separator, so "a\..\b" would get past the split on "/" below
    // as one harmless-looking component.
    if (path.contains(QLatin1Char('\\')))
        return reject("uses backslash separators");
    if (path.contains(QLatin1Char(':')))
        return reject("names a drive or stream");
    for (const QChar c : path) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return reject("contains a control character");
        // U+FFFD is what decoding puts in place of bytes that are not UTF-8. A name that really
        // contains this character is refused with them.
        if (c.unicode() == 0xFFFD)
            return reject("is not valid UTF-8");
    }
    int parts = 0;
    for (const QString& part : path.split(QLatin1Char('/'))) {
        // Empty parts come from a trailing or doubled slash and do not count: the folder entry
        // "skin/" has one part, and "a//b" has two.
        if (part.isEmpty())
            continue;
        if (part == QLatin1String("."))
            return reject("contains a \".\" component");
        if (part == QLatin1String(".."))
            return reject("tries to escape the package directory");
        ++parts;
    }
    if (parts == 0)
        return reject("has no usable path");
    // The file name counts as a part, so a file may sit at most eleven folders deep.
    if (parts > 12)
        return reject("is nested too deeply");
    return true;
}

// Works from the archive's listing and unpacks nothing. The sizes are those the listing states,
// which is why installFromArchive counts again while it inflates. Use carriesCode only after a
// true result, since a refusal can come before later entries have been looked at.
bool checkArchive(const QByteArray& bytes, QList<ArchiveEntry>& entries, bool& carriesCode, QString* message)
{
    carriesCode = false;
    if (!listArchiveEntries(bytes, entries, message))
        return false;
    if (entries.isEmpty())
        return fail(message, QStringLiteral("The package is empty."));
    bool manifest = false;
    qint64 total = 0;
    for (const ArchiveEntry& e : entries) {
        if (!checkEntryPath(e.name, message))
            return false;
        const bool scripts = e.name.startsWith(QLatin1String("scripts/"));
        if (e.isDir) {
            // A scripts folder marks the package as carrying code even when no file follows in it.
            // Folders have no content to measure, so the size checks are skipped.
            carriesCode = carriesCode || scripts;
            continue;
        }
        // Compared with the whole path: "skin/manifest.json" does not count as the manifest.
        manifest = manifest || e.name == QLatin1String("manifest.json");
        if (scripts || (e.name.startsWith(QLatin1String("skin/")) && e.name.endsWith(QLatin1String(".lua"), Qt::CaseInsensitive)))
            carriesCode = true;
        if (e.uncompressedSize > kMaxEntryBytes)
            return fail(message, QStringLiteral("The file \"%1\" unpacks to %2 MB; the limit is %3 MB per file.")
                                     .arg(e.name)
                                     .arg(e.uncompressedSize >> 20)
                                     .arg(kMaxEntryBytes >> 20));
        // The per-file limit was applied just above and the loop ends once the total is exceeded,
        // so the sum cannot grow far past its limit.
        total += e.uncompressedSize;
        if (total > kMaxTotalBytes)
            return fail(message, QStringLiteral("The package unpacks to more than %1 MB.").arg(kMaxTotalBytes >> 20));
        // The zero test guards the division. Files up to 64 KB are exempt, as short repetitive
        // text can shrink a great deal without being unusual.
        if (e.compressedSize != 0 && e.uncompressedSize > 65536) {
            // Whole-number division rounds down: 200,999 bytes packed into 1,000 give 200 and
            // pass, while 201,000 give 201 and are refused.
            const qint64 ratio = e.uncompressedSize / e.compressedSize;
            if (ratio > 200)
                return fail(message,
                            QStringLiteral("The file \"%1\" is compressed %2:1, which is far outside what real content does.")
                                .arg(e.name)
                                .arg(ratio));
        }
    }
    if (!manifest)
        return fail(message, QStringLiteral("The package has no manifest.json at its root."));
    return true;
}

// Picks pictures by suffix and refuses the package at the first one that is too heavy, unreadable
// or too large in pixels. Files with other suffixes are not judged here.
bool checkAssets(const QString& folder, QString* message)
{
    static const QStringList pictures = { QStringLiteral("png"), QStringLiteral("jpg"),  QStringLiteral("jpeg"),
                                          QStringLiteral("bmp"), QStringLiteral("gif"),  QStringLiteral("webp"),
                                          QStringLiteral("svg"), QStringLiteral("svgz") };
    constexpr qint64 kMaxPictureBytes = 4ll << 20;
    constexpr int kMaxSide = 4096;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        const QString suffix = info.suffix().toLower();
        if (!pictures.contains(suffix))
            continue;
        const QString name = info.fileName();
        if (info.size() > kMaxPictureBytes)
            return fail(message, QStringLiteral("The asset \"%1\" is %2 KB; the limit is %3 KB.")
                                     .arg(name)
                                     .arg(info.size() / 1024)
                                     .arg(kMaxPictureBytes / 1024));
        QSize size;
        // The prefix covers both svg and svgz. These are parsed in full, because the size comes
        // from the document itself.
        if (suffix.startsWith(QLatin1String("svg"))) {
            QSvgRenderer svg(info.absoluteFilePath());
            if (!svg.isValid())
                return fail(message, QStringLiteral("The asset \"%1\" is not a readable SVG.").arg(name));
            size = svg.defaultSize();
            // A drawing without a usable size of its own has no sides to measure, so only the byte
            // limit and the parse apply.
            if (!size.isValid() || size.isEmpty())
                continue;
        } else {
            QImageReader reader(info.absoluteFilePath());
            // The content chooses the decoder, so a JPEG saved as "icon.png" is accepted. An image
            // that no installed Qt format plugin recognises yields no size and is refused.
            reader.setDecideFormatFromContent(true);
            size = reader.size();
            if (!size.isValid())
                return fail(message, QStringLiteral("The asset \"%1\" is not a readable image.").arg(name));
        }
        if (size.width() > kMaxSide || size.height() > kMaxSide)
            return fail(message, QStringLiteral("The asset \"%1\" is %2x%3; the limit is %4 pixels on a side.")
                                     .arg(name)
                                     .arg(size.width())
                                     .arg(size.height())
                                     .arg(kMaxSide));
    }
    return true;
}

// Stops at the first failure and leaves what was already copied, so the caller has to clear the
// destination. QFile::copy does not overwrite, so a file already there counts as a failure too.
bool copyFolder(const QString& source, const QString& destination)
{
    if (!QDir().mkpath(destination))
        return false;
    const QDir dir(source);
    for (const QFileInfo& info : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        const QString to = destination + QLatin1Char('/') + info.fileName();
        if (info.isDir() ? !copyFolder(info.absoluteFilePath(), to) : !QFile::copy(info.absoluteFilePath(), to))
            return false;
    }
    return true;
}

// The order of steps matters: each refusal up to the question to the user happens while the files
// are still in memory or in the temporary folder, so an installed copy stays as it was.
Result installFromArchive(const QString& archivePath, const Confirm& confirm)
{
    const QFileInfo info(archivePath);
    if (!info.exists() || !info.isFile())
        return failure(QStringLiteral("That file does not exist."));
    if (info.size() > kMaxArchiveBytes)
        return failure(QStringLiteral("The package is %1 MB; the limit is %2 MB.")
                           .arg(info.size() / 1048576)
                           .arg(kMaxArchiveBytes >> 20));
    // An empty zip consists of its 22-byte end record alone, so anything shorter cannot be an
    // archive.
    if (info.size() < 22)
        return failure(QStringLiteral("That file is too small to be a package."));
    QFile file(archivePath);
    if (!file.open(QIODevice::ReadOnly))
        return failure(QStringLiteral("The package could not be opened."));
    // The read is capped as well, in case the file has grown since its size was taken.
    const QByteArray bytes = file.read(kMaxArchiveBytes);
    file.close();

    QList<ArchiveEntry> entries;
    bool code = false;
    QString message;
    if (!checkArchive(bytes, entries, code, &message))
        return failure(message);
    // Decided from the entry names, before a single file is unpacked.
    if (code && !skinparts::scriptingEnabled())
        return failure(QStringLiteral("This package contains scripts. Scripting is not enabled in this build of "
                                      "Morvellan, so the package was not installed."));
    // Its destructor removes the folder on each return below, so the failure paths need no cleanup
    // of their own.
    QTemporaryDir temp;
    if (!temp.isValid())
        return failure(QStringLiteral("A temporary folder for the install could not be created."));
    const QString root = QDir::cleanPath(temp.path());

    zip_error_t zerr;
    zip_error_init(&zerr);
    // The 0 tells libzip not to free the data; it reads straight from bytes, which therefore has
    // to outlive the zip handle. Being declared earlier, it is destroyed later.
    zip_source_t* source = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &zerr);
    std::unique_ptr<zip_t, ZipCloser> zip(source ? zip_open_from_source(source, ZIP_RDONLY, &zerr) : nullptr);
    zip_error_fini(&zerr);
    if (!zip) {
        // The handle takes over the source only when opening succeeds; after a failure it is still
        // ours to free.
        if (source)
            zip_source_free(source);
        return failure(QStringLiteral("The package archive could not be read."));
    }
    // Entries are inflated as streams: each stops at its declared size or the
    // per-file limit, and the total counts the bytes really written.
    qint64 total = 0;
    // The position in entries doubles as the index for zip_fopen_index, so the list must keep the
    // archive's own order with no entry left out.
    for (int i = 0; i < entries.size(); ++i) {
        const ArchiveEntry& e = entries.at(i);
        if (e.isDir)
            continue;
        const QString target = root + QLatin1Char('/') + e.name;
        // A second guard after checkEntryPath: that one judged the name, this one the path it
        // leads to.
        if (!Packages::isInsideFolder(root, target))
            return failure(QStringLiteral("The package entry \"%1\" resolves outside the package directory.").arg(e.name));
        // Folders are made from the paths of the files in them; an empty folder in the archive is
        // not recreated.
        if (!QDir().mkpath(QFileInfo(target).absolutePath()))
            return failure(QStringLiteral("A folder inside the package could not be created."));
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return failure(QStringLiteral("A file inside the package could not be written."));
        zip_file_t* zf = zip_fopen_index(zip.get(), zip_uint64_t(i), 0);
        if (!zf)
            return failure(QStringLiteral("The file \"%1\" could not be decompressed.").arg(e.name));
        const qint64 bound = std::min(e.uncompressedSize, kMaxEntryBytes);
        qint64 written = 0;
        char chunk[65536];
        QString problem;
        for (;;) {
            const zip_int64_t n = zip_fread(zf, chunk, sizeof chunk);
            if (n < 0) {
                problem = QStringLiteral("The file \"%1\" could not be decompressed.").arg(e.name);
                break;
            }
            if (n == 0)
                break;
            written += n;
            total += n;
            // Checked before the chunk is written. A file declared as 100,000 bytes arrives as
            // 65,536 and 34,464, which just fits; one byte more and the loop stops.
            if (written > bound) {
                problem = QStringLiteral("The file \"%1\" unpacked far larger than the archive declared.").arg(e.name);
                break;
            }
            if (total > kMaxTotalBytes) {
                problem = QStringLiteral("The package unpacks to more than %1 MB.").arg(kMaxTotalBytes >> 20);
                break;
            }
            if (out.write(chunk, n) != n) {
                problem = QStringLiteral("A file inside the package could not be written in full.");
                break;
            }
        }
        // Problems inside the loop break out instead of returning, so the entry is closed on each
        // path.
        zip_fclose(zf);
        // Too few bytes is an error as well: a file declared as 100 that ends after 60 is refused.
        // An earlier problem keeps its own message.
        if (problem.isEmpty() && written != e.uncompressedSize)
            problem = QStringLiteral("The file \"%1\" could not be decompressed.").arg(e.name);
        if (!problem.isEmpty())
            return failure(problem);
    }
    zip.reset();

    Packages::Package record = Packages::readPackageFolder(root, false);
    if (!record.valid)
        return failure(record.problem.isEmpty() ? QStringLiteral("The package is not valid.") : record.problem);
    if (!record.compatible)
        return failure(record.problem);
    if (const QString linked = Packages::linkedFolderProviding(record.id); !linked.isEmpty())
        return failure(QStringLiteral("A folder loaded with Load Folder already provides this package (%1). "
                                      "Unlink it in Settings > Packages first.")
                           .arg(QDir::toNativeSeparators(linked)));
    // The earlier test went by file names, this one goes by the manifest, so a package that
    // declares scripts without holding such files is stopped here.
    if (declaresScripts(record) && !skinparts::scriptingEnabled())
        return failure(QStringLiteral("This package contains scripts. Scripting is not enabled in this build of Morvellan."));
    // The level matters only to packages that declare scripts; a level equal to the build's own
    // passes.
    if (declaresScripts(record) && record.apiLevel > kScriptApiLevel)
        return failure(QStringLiteral("This package needs script API level %1; this build of Morvellan implements level %2.")
                           .arg(record.apiLevel)
                           .arg(kScriptApiLevel));
    if (!checkAssets(root, &message))
        return failure(message);
    // Without a confirm function the install goes ahead unasked. Declining is reported through
    // cancelled, with id and name but no message, so callers can tell it from a failure.
    if (confirm && !confirm(record)) {
        Result r;
        r.cancelled = true;
        r.id = record.id;
        r.name = record.name;
        return r;
    }
    const QString home = packagesHome();
    if (!QDir().mkpath(home))
        return failure(QStringLiteral("The packages folder could not be created."));
    const QString destination = QDir::cleanPath(home + QLatin1Char('/') + record.id);
    // The id becomes a folder name: ".." would lead outside, and "." cleans to the packages folder
    // itself, which the rollback or replacement below would then treat as one package.
    if (!Packages::isInsideFolder(home, destination) || destination == QDir::cleanPath(home))
        return failure(QStringLiteral("The package id does not resolve to a folder inside the packages directory."));
    // The old copy is set aside first and put back when the new one cannot take its place.
    QString aside;
    if (QFileInfo::exists(destination)) {
        // Staying within the packages folder keeps this a plain rename, and the random part avoids
        // a clash with a folder left from before.
        aside = home + QStringLiteral("/.replaced-") + QUuid::createUuid().toString(QUuid::Id128);
        if (!QDir().rename(destination, aside))
            return failure(QStringLiteral("The previously installed copy could not be replaced. Is a file in it open?"));
    }
    const auto move = [&] {
        if (moveHook())
            return moveHook()(root, destination);
        // A folder cannot be renamed across volumes, and the temporary folder may be on another
        // one; copying covers that case.
        return QDir().rename(root, destination) || copyFolder(root, destination);
    };
    if (!move()) {
        // A half-made copy has to go first, because the rename back needs the name to be free.
        Packages::removeFolder(destination);
        if (!aside.isEmpty())
            QDir().rename(aside, destination);
        return failure(QStringLiteral("The package could not be moved into the packages folder."));
    }
    if (!aside.isEmpty())
        Packages::removeFolder(aside);
    // Both calls wait until the new folder is in place, so a failed install leaves these records
    // as they were.
    Packages::setBundledEnabled(record.id, false);
    Packages::forgetOrigin(record.id);
    Result r;
    r.ok = true;
    r.id = record.id;
    r.name = record.name;
    return r;
}

namespace {

// Carried through the whole recursion of collectFiles, so the limits apply to the package and not
// to each folder. Each pair holds the entry name in the archive, then the file's path on disk.
struct Walk
{
    QString message;
    qint64 total = 0;
    QList<QPair<QString, QString>> files;
};

bool collectFiles(Walk& walk, const QString& folder, const QString& prefix)
{
    const QDir dir(folder);
    // Sorting by name gives the same entry order for the same files. Hidden and system files are
    // listed so that they are packed too, unless the name test below drops them.
    const QFileInfoList list =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& info : list) {
        const QString name = info.fileName();
        // Skipping a folder skips everything below it, so ".git" adds nothing to the size or the
        // file count.
        if (name.startsWith(QLatin1Char('.')) || name == QLatin1String("__MACOSX"))
            continue;
        const QString entry = prefix.isEmpty() ? name : prefix + QLatin1Char('/') + name;
        // Must come before the isDir test, which follows links and would walk into the linked
        // folder.
        if (info.isSymLink()) {
            walk.message = QStringLiteral("\"%1\" is a link or shortcut, which a package cannot contain. Replace it "
                                          "with the real file.")
                               .arg(entry);
            return false;
        }
        if (info.isDir()) {
            if (!collectFiles(walk, info.absoluteFilePath(), entry))
                return false;
            continue;
        }
        if (!info.isFile())
            continue;
        if (!checkEntryPath(entry, &walk.message))
            return false;
        if (info.size() > kMaxEntryBytes) {
            walk.message = QStringLiteral("\"%1\" is %2 MB; the limit is %3 MB per file.")
                               .arg(entry)
                               .arg(info.size() / 1048576)
                               .arg(kMaxEntryBytes >> 20);
            return false;
        }
        walk.total += info.size();
        if (walk.total > kMaxTotalBytes) {
            walk.message = QStringLiteral("The package is larger than %1 MB.").arg(kMaxTotalBytes >> 20);
            return false;
        }
        // Tested before the append, so the list never holds more than kMaxEntries files.
        if (walk.files.size() >= kMaxEntries) {
            walk.message = QStringLiteral("The package has more than %1 files.").arg(kMaxEntries);
            return false;
        }
        walk.files.append({ entry, info.absoluteFilePath() });
    }
    return true;
}

} // namespace

Result exportToArchive(const Packages::Package& package, const QString& targetPath)
{
    if (!package.valid)
        return failure(package.problem.isEmpty() ? QStringLiteral("This package has a problem, so it cannot be exported.")
                                                 : QStringLiteral("Fix this first: %1").arg(package.problem));
    const QString folder = QDir::cleanPath(QFileInfo(package.folder).absoluteFilePath());
    const QString target = QDir::cleanPath(QFileInfo(targetPath).absoluteFilePath());
    if (Packages::isInsideFolder(folder, target))
        return failure(QStringLiteral("Save the .mvpkg outside the package's own folder, or it would try to include itself."));
    Walk walk;
    if (!collectFiles(walk, folder, QString()))
        return failure(walk.message);

    zip_error_t zerr;
    zip_error_init(&zerr);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &zerr);
    zip_error_fini(&zerr);
    if (!buffer)
        return failure(QStringLiteral("The archive could not be written."));
    // Opening hands one reference to the zip handle, and closing the handle drops it. This extra
    // one keeps the buffer alive so that the finished bytes can be read afterwards.
    zip_source_keep(buffer);
    zip_t* zip = zip_open_from_source(buffer, ZIP_TRUNCATE, nullptr);
    if (!zip) {
        // With no handle to take its reference, both are still ours, hence two calls.
        zip_source_free(buffer);
        zip_source_free(buffer);
        return failure(QStringLiteral("The archive could not be written."));
    }
    // For use only while the handle is open: discarding drops its reference to the buffer, and the
    // second call drops ours.
    const auto abandon = [&](const QString& message) {
        zip_discard(zip);
        zip_source_free(buffer);
        return failure(message);
    };
    for (const auto& [entry, path] : walk.files) {
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly))
            return abandon(QStringLiteral("\"%1\" could not be read.").arg(entry));
        const QByteArray data = in.read(kMaxEntryBytes);
        // Must come from malloc, since the 1 passed to zip_source_buffer has libzip release it
        // with free. At least one byte is asked for because malloc(0) may return null, which would
        // make an empty file look like a failure.
        void* copy = std::malloc(std::size_t(std::max<qsizetype>(data.size(), 1)));
        if (!copy)
            return abandon(QStringLiteral("The archive could not be written."));
        std::memcpy(copy, data.constData(), std::size_t(data.size()));
        zip_source_t* s = zip_source_buffer(zip, copy, zip_uint64_t(data.size()), 1);
        if (!s) {
            std::free(copy);
            return abandon(QStringLiteral("The archive could not be written."));
        }
        // Ownership moves step by step: the copy belongs to the source once that exists, and the
        // source to the archive once it is added. Each failure frees only what has not been handed
        // on.
        if (zip_file_add(zip, entry.toUtf8().constData(), s, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(s);
            return abandon(QStringLiteral("The archive could not be written."));
        }
    }
    // The entries are read and compressed here. On failure the handle stays open, so abandon may
    // still discard it; after success it is gone and only the buffer is left to free.
    if (zip_close(zip) != 0)
        return abandon(QStringLiteral("The archive could not be written."));
    QByteArray bytes;
    if (zip_source_open(buffer) == 0) {
        zip_source_seek(buffer, 0, SEEK_END);
        const zip_int64_t size = zip_source_tell(buffer);
        zip_source_seek(buffer, 0, SEEK_SET);
        if (size > 0) {
            bytes.resize(qsizetype(size));
            // A short read empties the array, so it ends in the same refusal as a buffer that
            // would not open.
            if (zip_source_read(buffer, bytes.data(), zip_uint64_t(size)) != size)
                bytes.clear();
        }
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    if (bytes.isEmpty())
        return failure(QStringLiteral("The archive could not be written."));
    if (bytes.size() > kMaxArchiveBytes)
        return failure(QStringLiteral("The finished package is %1 MB; the limit is %2 MB.")
                           .arg(bytes.size() / 1048576)
                           .arg(kMaxArchiveBytes >> 20));
    QList<ArchiveEntry> entries;
    bool code = false;
    QString message;
    // The walk could not know how well files compress: a large file of repeated bytes may pass
    // there and still break the 200:1 limit here.
    if (!checkArchive(bytes, entries, code, &message))
        return failure(QStringLiteral("The exported file would not install: %1").arg(message));
    // QSaveFile writes beside the target and replaces it on commit, so a failed export leaves an
    // existing file as it was.
    QSaveFile save(target);
    if (!save.open(QIODevice::WriteOnly))
        return failure(QStringLiteral("\"%1\" could not be created.").arg(QDir::toNativeSeparators(target)));
    if (save.write(bytes) != bytes.size() || !save.commit())
        return failure(QStringLiteral("\"%1\" could not be written.").arg(QDir::toNativeSeparators(target)));
    Result r;
    r.ok = true;
    r.id = package.id;
    r.name = package.name;
    return r;
}

} // namespace PackageInstall
