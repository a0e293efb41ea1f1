/*
 * Turns a project into a package: a manifest, a zip held in memory and a list of media files,
 * which the manifest names with digest and size but the zip does not hold. buildPackage walks the
 * media paths twice, first to hold the Audio/ names the project already uses, then to choose a
 * package path for each file, list it and rewrite some paths in its own copy of the state. That
 * copy goes into the zip after the second walk, so it carries the new paths. previewFiles makes a
 * similar count without hashing or packing.
 */
#include "services/collab/CollabPackage.h"

#include "services/collab/CollabPlaces.h"

#include "model/MediaWalker.h"
#include "model/ProjectState.h"
#include "model/SfzFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSettings>

#include <zip.h>

#include <algorithm>
#include <list>
#include <memory>

namespace collab {

namespace {

// Spellings that differ only in case or in dot segments share one key: /p/x/../Kick.WAV and
// /p/kick.wav both give /p/kick.wav.
QString lowerKey(const QString& path)
{
    return QDir::cleanPath(path).toLower();
}

// Backslashes are turned first so that Audio\Kick.wav splits into folders on every platform; with
// the project folder /p it gives /p/Audio/Kick.wav.
QString absoluteSource(const QString& path, const QString& projectFolder)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::cleanPath(QDir::isRelativePath(p) ? projectFolder + QLatin1Char('/') + p : p);
}

// Entries go in order; each is deflated unless that makes it larger.
class ZipWriter
{
public:
    ZipWriter()
    {
        zip_error_t error;
        zip_error_init(&error);
        m_source = zip_source_buffer_create(nullptr, 0, 0, &error);
        if (m_source) {
            // The archive takes over one reference and drops it on close; this second one keeps
            // the buffer alive so that finish can read the written bytes.
            zip_source_keep(m_source);
            m_zip = zip_open_from_source(m_source, ZIP_TRUNCATE, &error);
        }
        zip_error_fini(&error);
    }
    ~ZipWriter()
    {
        // Still set when finish never ran or zip_close failed, since a failed close leaves the
        // archive open.
        if (m_zip)
            zip_discard(m_zip);
        if (m_source)
            zip_source_free(m_source);
    }

    void add(const QString& name, const QByteArray& bytes)
    {
        if (!m_zip)
            return;
        // libzip reads entry data at zip_close and does not copy it here, so the bytes have to
        // live until then.
        m_kept.push_back(bytes);
        const QByteArray& held = m_kept.back();
        zip_source_t* data = zip_source_buffer(m_zip, held.constData(), zip_uint64_t(held.size()), 0);
        if (!data)
            return;
        const zip_int64_t index = zip_file_add(m_zip, name.toUtf8().constData(), data, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            // Only a successful zip_file_add hands the source to the archive; after a failure it
            // is still ours to free.
            zip_source_free(data);
            return;
        }
        const QByteArray packed = qCompress(held); // zlib estimate of the deflated size
        // qCompress puts 4 length bytes before a zlib stream that has 6 bytes of header and
        // checksum. For 100 bytes in, a result of 108 means 98 deflated, so the entry is
        // compressed; 110 means 100, so it is stored.
        const bool deflate = packed.size() - 4 - 6 < held.size();
        zip_set_file_compression(m_zip, zip_uint64_t(index), deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
    }

    QByteArray finish()
    {
        if (!m_zip || zip_close(m_zip) != 0)
            return {};
        m_zip = nullptr;
        QByteArray out;
        zip_stat_t st;
        if (zip_source_stat(m_source, &st) != 0 || zip_source_open(m_source) != 0)
            return {};
        out.resize(qsizetype(st.size));
        const zip_int64_t got = zip_source_read(m_source, out.data(), st.size);
        zip_source_close(m_source);
        if (got != zip_int64_t(st.size))
            return {};
        return out;
    }

private:
    zip_source_t* m_source = nullptr;
    zip_t* m_zip = nullptr;
    std::list<QByteArray> m_kept;
};

} // namespace

// Gives a source the path it already has, or else the first free one: when another source holds
// Audio/Kick.wav, the answer is Audio/Kick_1.wav, then Audio/Kick_2.wav. Held paths are compared
// without case.
QString PackageNames::claim(const QString& source, const QString& wanted)
{
    const QString key = lowerKey(source);
    if (const auto it = bySource.constFind(key); it != bySource.constEnd())
        return *it;
    const QFileInfo info(wanted);
    const QString dir = info.path();
    const QString base = info.completeBaseName();
    const QString ext = info.suffix();
    QString candidate = wanted;
    for (int n = 1;; ++n) {
        const auto held = byPath.constFind(candidate.toLower());
        if (held == byPath.constEnd() || *held == key)
            break;
        candidate = dir + QStringLiteral("/%1_%2").arg(base).arg(n) + (ext.isEmpty() ? QString() : QLatin1Char('.') + ext);
    }
    bySource.insert(key, candidate);
    byPath.insert(candidate.toLower(), key);
    return candidate;
}

// Fails only when another source holds the path. A source may hold several paths, but the first
// one stays its answer in claim.
bool PackageNames::reserve(const QString& source, const QString& path)
{
    const QString key = lowerKey(source);
    const auto held = byPath.constFind(path.toLower());
    if (held != byPath.constEnd() && *held != key)
        return false;
    byPath.insert(path.toLower(), key);
    if (!bySource.contains(key))
        bySource.insert(key, path);
    return true;
}

bool isPackableExtension(const QString& lowerExt)
{
    static const QSet<QString> kinds{
        QStringLiteral("wav"),  QStringLiteral("wave"), QStringLiteral("rf64"), QStringLiteral("aif"),
        QStringLiteral("aiff"), QStringLiteral("aifc"), QStringLiteral("flac"), QStringLiteral("mp3"),
        QStringLiteral("ogg"),  QStringLiteral("oga"),  QStringLiteral("opus"), QStringLiteral("m4a"),
        QStringLiteral("aac"),  QStringLiteral("mp4"),  QStringLiteral("mov"),  QStringLiteral("m4v"),
        QStringLiteral("wv"),   QStringLiteral("caf"),  QStringLiteral("mid"),  QStringLiteral("midi"),
        QStringLiteral("sf2"),  QStringLiteral("sfz"),  QStringLiteral("mvinst"), QStringLiteral("wma")};
    return kinds.contains(lowerExt);
}

void addPackageFile(Package& package, const QString& source, const QString& packagePath)
{
    const QString ext = QFileInfo(source).suffix().toLower();
    if (!isPackableExtension(ext)) {
        ++package.notSent;
        return;
    }
    // One entry per package path, whatever its case: the first file there stays, and a listed file
    // used by many clips is not hashed again.
    for (const PackageFile& f : package.files)
        if (f.path.compare(packagePath, Qt::CaseInsensitive) == 0)
            return;
    std::int64_t size = 0;
    const QString sha = fileSha256(source, &size);
    // A file of zero bytes counts as missing, like one that gives no digest.
    if (sha.isEmpty() || size <= 0) {
        ++package.missing;
        return;
    }
    package.files.append(PackageFile{packagePath, QFileInfo(source).absoluteFilePath(), sha, ext, size});
}

Package buildPackage(morvellan::ProjectState state, const QString& projectFolder, const QString& name,
                     const QJsonArray& standIns, const QList<QString>& pluginNames, const QByteArray& picturePng,
                     const ExcludeTest& excluded)
{
    Package package;
    package.name = name;
    PackageNames names;
    QSet<QString> missing;

    // Paths the project names itself under "Audio/" are held first, so that a
    // file met through an absolute path never gets one of them.
    missingmedia::forEachMediaPath(static_cast<const morvellan::ProjectState&>(state),
                                   [&](const QString& path, const QString&) {
        QString slashed = path;
        slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (slashed.isEmpty() || !QDir::isRelativePath(slashed) || slashed.contains(QStringLiteral(".."))
            || !slashed.startsWith(QStringLiteral("Audio/"), Qt::CaseInsensitive))
            return;
        const QString source = absoluteSource(path, projectFolder);
        // Only a file that exists holds its name; a dead reference leaves it free for others.
        if (QFileInfo(source).isFile())
            names.reserve(source, QDir::cleanPath(slashed));
    });

    missingmedia::forEachMediaPath(state, [&](QString& path, const QString& kind) {
        if (path.isEmpty())
            return;
        QString slashed = path;
        slashed.replace(QLatin1Char('\\'), QLatin1Char('/'));
        // Where QDir takes C:/a.wav for relative, as on Linux, the colon at index 1 still marks it
        // as absolute.
        const bool relative = QDir::isRelativePath(slashed) && !(slashed.size() > 1 && slashed.at(1) == QLatin1Char(':'));
        const QString source = absoluteSource(path, projectFolder);
        if (!QFileInfo(source).isFile()) {
            const QString key = source.toLower();
            if (!missing.contains(key)) {
                missing.insert(key);
                ++package.missing;
            }
            return;
        }
        if (excluded && excluded(source)) {
            ++package.excluded;
            return;
        }
        // The fallback is the bare file name directly under Audio/: D:/loops/Kick.wav asks for
        // Audio/Kick.wav, and claim adds a number if another source has that.
        const QString wanted = QStringLiteral("Audio/") + QFileInfo(source).fileName();
        QString chosen;
        if (relative && !slashed.contains(QStringLiteral(".."))) {
            chosen = QDir::cleanPath(slashed);
            // A path the project names itself is held, so no other file is given it.
            if (chosen.startsWith(QStringLiteral("Audio/"), Qt::CaseInsensitive) && !names.reserve(source, chosen))
                chosen = names.claim(source, wanted);
        } else {
            chosen = names.claim(source, wanted);
        }
        if (!chosen.startsWith(QStringLiteral("Audio/"), Qt::CaseInsensitive))
            chosen = names.claim(source, wanted);
        addPackageFile(package, source, chosen);
        if (QFileInfo(source).suffix().compare(QStringLiteral("sfz"), Qt::CaseInsensitive) == 0) {
            const QDir sfzDir = QFileInfo(source).absoluteDir();
            // Samples keep their place relative to the sfz, so its own references still resolve:
            // beside Audio/Piano.sfz, samples/C4.wav becomes Audio/samples/C4.wav.
            const QString packedDir = QFileInfo(chosen).path();
            for (const QString& sample : sfzReferencedFiles(source)) {
                const QString rel = sfzDir.relativeFilePath(sample);
                // A sample outside the sfz's folder has no such place; for another Windows drive
                // relativeFilePath returns an absolute path.
                if (rel.startsWith(QStringLiteral("..")) || QDir::isAbsolutePath(rel)) {
                    ++package.notSent;
                    continue;
                }
                addPackageFile(package, QDir::cleanPath(sample), QDir::cleanPath(packedDir + QLatin1Char('/') + rel));
            }
        }
        // Rewritten only to a package path that holds this very file.
        const bool packed = std::any_of(package.files.cbegin(), package.files.cend(), [&](const PackageFile& f) {
            // The path alone proves nothing: addPackageFile keeps the first file at a path, which
            // may be a sample of some sfz, and lists nothing for a refused or unreadable source.
            return f.path.compare(chosen, Qt::CaseInsensitive) == 0 && lowerKey(f.source) == lowerKey(source);
        });
        // An absolute path is rewritten for these three kinds; with another kind the file is still
        // packed, but the project keeps the path it had.
        if (!relative && packed
            && (kind == QLatin1String(missingmedia::kAudioClip) || kind == QLatin1String(missingmedia::kAudioAssetBin)
                || kind == QLatin1String(missingmedia::kStepSequencerLane)))
            path = chosen;
    });

    QJsonArray files;
    for (const PackageFile& f : package.files)
        files.append(QJsonObject{{QStringLiteral("path"), f.path},
                                 {QStringLiteral("sha256"), f.sha256},
                                 {QStringLiteral("bytes"), double(f.bytes)}});
    QJsonArray plugins;
    for (const QString& p : pluginNames)
        plugins.append(p);
    package.manifest = QJsonObject{{QStringLiteral("format"), 1},
                                   {QStringLiteral("name"), name},
                                   {QStringLiteral("build"), 22},
                                   {QStringLiteral("maker"), myName()},
                                   {QStringLiteral("projectId"), state.metadata.projectId},
                                   {QStringLiteral("plugins"), plugins},
                                   {QStringLiteral("standIns"), standIns},
                                   {QStringLiteral("files"), files}};

    {
        ZipWriter zip;
        zip.add(safeFileName(name) + QStringLiteral(".morvellan"), QJsonDocument(state.toJson()).toJson(QJsonDocument::Indented));
        zip.add(QStringLiteral("collab.json"), QJsonDocument(package.manifest).toJson(QJsonDocument::Indented));
        if (!picturePng.isEmpty())
            zip.add(QStringLiteral("pictures/window.png"), picturePng);
        package.zip = zip.finish();
    }
    saveFileHashes();
    // Too large a zip is dropped and gets no digest, while the manifest, file list and counts stay
    // filled for the caller.
    if (package.zip.size() > kPartBytes) {
        package.zip.clear();
        return package;
    }
    if (!package.zip.isEmpty())
        package.sha256 = QString::fromLatin1(QCryptographicHash::hash(package.zip, QCryptographicHash::Sha256).toHex());
    return package;
}

SendPreview previewFiles(morvellan::ProjectState state, const QString& projectFolder, const ExcludeTest& excluded)
{
    SendPreview preview;
    QSet<QString> seen;
    const auto count = [&](const QString& path) {
        const QString key = lowerKey(path);
        if (seen.contains(key))
            return;
        seen.insert(key);
        const QFileInfo info(path);
        // The extension decides first, so a path of an unpackable kind counts as refused even when
        // no such file exists.
        if (isPackableExtension(info.suffix().toLower())) {
            if (info.isFile()) {
                ++preview.files;
                preview.bytes += info.size();
            } else {
                ++preview.missing;
            }
        } else {
            ++preview.refused;
        }
    };
    missingmedia::forEachMediaPath(static_cast<const morvellan::ProjectState&>(state),
                                   [&](const QString& path, const QString&) {
        if (path.isEmpty())
            return;
        const QString source = absoluteSource(path, projectFolder);
        // Exclusion applies to files that exist; a lost one goes on to count instead. An excluded
        // sfz returns here, before its samples are looked at.
        if (QFileInfo(source).isFile() && excluded && excluded(source)) {
            // absoluteSource has already cleaned the path, so lower-casing it gives the same key
            // as lowerKey, and both branches can share one set.
            const QString key = source.toLower();
            if (!seen.contains(key)) {
                seen.insert(key);
                ++preview.excluded;
            }
            return;
        }
        count(source);
        if (QFileInfo(source).suffix().compare(QStringLiteral("sfz"), Qt::CaseInsensitive) == 0)
            for (const QString& sample : sfzReferencedFiles(source))
                count(sample);
    });
    return preview;
}

} // namespace collab
