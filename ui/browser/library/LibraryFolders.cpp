/*
 * Builds the list of sound packs and manages the files, edits and covers that belong to it.
 * scanSoundPacks gathers manifest packs first, then Splice folders, then folders kept in the
 * settings, and finally lays the user's edits over the result. The key from packKey ties the parts
 * together: it rejects duplicate folders, and its MD5 names both the settings group and the stored
 * cover file. The file-list cache and the cover generation are function-local statics used without
 * a lock, so all calls belong on one thread.
 */
#include "ui/browser/library/LibraryFolders.h"

#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "model/SpliceFolders.h"
#include "model/media/AudioFiles.h"
#include "model/WinPath.h"
#include "ui/browser/library/FileFacts.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <cmath>

namespace {

// 4 MiB, or 4194304 bytes. A longer manifest is cut there and normally no longer parses, so the
// pack falls back to its folder name and generated colours.
constexpr qint64 kMaxManifestBytes = 4 << 20;

// Both tables are indexed by Item::kind, so their order must match each other and the kind
// numbers.
const char* const kKindFolders[] = { "Audio", "Patterns", "MIDI", "Automation" };
const char* const kKindSuffixes[] = { "wav", "mvpat", "mvmid", "mvauto" };

// Keeps table lookups in range: a kind of 7 or -1 becomes 0, the Audio folder and suffix.
int kindIndex(int kind)
{
    return kind >= 0 && kind < 4 ? kind : 0;
}

QString packGroup(const QString& key)
{
    // The hash stands in for the path because slashes in a settings key would open nested groups.
    return QStringLiteral("library/packs/") + userlib::packSettingsId(key);
}

QString coversFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/library-covers");
}

int& generation()
{
    // One counter for the whole process, returned by reference so that reading and raising work on
    // the same value.
    static int value = 0;
    return value;
}

// Fills the pack with defaults first and lets the manifest replace them. A missing or unparsable
// pack.json leaves an empty object, whose lookups yield empty strings and arrays, so the folder is
// still listed.
soundpacks::Pack manifestPack(const QString& folder, const QString& folderName)
{
    soundpacks::Pack pack;
    pack.path = folder;
    pack.name = folderName;
    pack.key = userlib::packKey(folder);
    QJsonObject manifest;
    QFile file(folder + QStringLiteral("/pack.json"));
    if (file.open(QIODevice::ReadOnly))
        manifest = QJsonDocument::fromJson(file.read(kMaxManifestBytes)).object();
    if (manifest.value(QLatin1String("name")).isString())
        pack.name = manifest.value(QLatin1String("name")).toString();
    pack.description = manifest.value(QLatin1String("description")).toString();
    pack.licence = manifest.value(QLatin1String("licence")).toString();
    pack.credit = manifest.value(QLatin1String("credit")).toString();
    pack.coverCredit = manifest.value(QLatin1String("coverCredit")).toString();
    for (const QJsonValue& tag : manifest.value(QLatin1String("tags")).toArray())
        if (tag.isString() && !tag.toString().isEmpty())
            pack.tags << tag.toString();
    // Runs after the name is settled, since the colours derive from it. The manifest can then
    // replace them only as a pair; one bad colour keeps both generated ones.
    soundpacks::nameColors(pack.name, pack.colors[0], pack.colors[1]);
    const QJsonArray colours = manifest.value(QLatin1String("colors")).toArray();
    if (colours.size() >= 2) {
        const QColor a(colours.at(0).toString()), b(colours.at(1).toString());
        if (colours.at(0).isString() && colours.at(1).isString() && a.isValid() && b.isValid())
            pack.colors = { a, b };
    }
    // Only the last component counts: a cover always lies at the pack's top.
    const QString cover = winpath::fileName(manifest.value(QLatin1String("cover")).toString());
    // A cover that is not an existing file leaves the field empty, which makes scanSoundPacks try
    // the usual picture names.
    if (!cover.isEmpty() && cover != QLatin1String("..") && QFileInfo(folder + QLatin1Char('/') + cover).isFile())
        pack.cover = folder + QLatin1Char('/') + cover;
    return pack;
}

} // namespace

namespace soundpacks {

void nameColors(const QString& name, QColor& first, QColor& second)
{
    // Hashes UTF-16 units, not UTF-8 bytes. For "a" the hash is 3826002220, so the hue is 340 and
    // the second hue wraps from 364 to 4.
    quint32 hash = 2166136261u;
    for (const QChar c : name) {
        hash ^= c.unicode();
        // Unsigned overflow is intended here: the hash is defined modulo 2^32.
        hash *= 16777619u;
    }
    const int hue = int(hash % 360u);
    first = QColor::fromHsv(hue, 150, 120);
    second = QColor::fromHsv((hue + 24) % 360, 170, 34);
}

} // namespace soundpacks

QString soundPacksFolder()
{
    const QString env = qEnvironmentVariable("MORVELLAN_SOUND_PACKS_HOME");
    const QString folder = !env.isEmpty()
        ? env
        : QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) + QStringLiteral("/Morvellan/Sound Packs");
    QDir().mkpath(folder);
    // Turns a relative path from the environment into an absolute one, resolved against the
    // working directory.
    return QFileInfo(folder).absoluteFilePath();
}

QStringList soundPackRoots()
{
    // The order sets precedence: scanSoundPacks keeps the first pack of a name, so one in the
    // user's folder hides a namesake shipped beside the program.
    QStringList roots { soundPacksFolder(), QCoreApplication::applicationDirPath() + QStringLiteral("/Sound Packs") };
    const QString extra = qEnvironmentVariable("MORVELLAN_SOUND_PACKS");
    if (!extra.isEmpty())
        roots << extra;
    return roots;
}

// Picks the noun for a pack's contents from its file list, which packFiles may have to collect
// from disk first. Files that are neither instrument nor MIDI count as sounds. Two MIDI files
// alone give "patterns", one more WAV gives "items", and an empty pack gives "sounds".
QString describeLibraryCounts(const soundpacks::Pack& pack)
{
    int instruments = 0, patterns = 0, sounds = 0;
    for (const library::FileEntry& f : userlib::packFiles(pack)) {
        if (f.isInstrument)
            ++instruments;
        else if (f.isMidi)
            ++patterns;
        else
            ++sounds;
    }
    if (instruments == 0) {
        if (patterns > 0 && sounds > 0)
            return QStringLiteral("items");
        return patterns > 0 ? QStringLiteral("patterns") : QStringLiteral("sounds");
    }
    return patterns > 0 || sounds > 0 ? QStringLiteral("items") : QStringLiteral("instruments");
}

// Tests the largest unit first. 12600000 gives "13 MB" and 1270000 gives "1.3 MB". Kilobytes are
// cut, not rounded, so 1999 gives "1 KB", and anything smaller, zero included, also shows as "1
// KB".
QString formatByteSize(qint64 bytes)
{
    if (bytes >= 1000000000)
        return QStringLiteral("%1 GB").arg(double(bytes) / 1e9, 0, 'f', 1);
    if (bytes >= 10000000)
        return QStringLiteral("%1 MB").arg(qint64(std::round(double(bytes) / 1e6)));
    if (bytes >= 1000000)
        return QStringLiteral("%1 MB").arg(double(bytes) / 1e6, 0, 'f', 1);
    return QStringLiteral("%1 KB").arg(std::max<qint64>(1, bytes / 1000));
}

namespace userlib {

// Lower-casing makes spellings that differ only in case one folder, so the key serves for
// comparison while files are opened through Pack::path. "C:\Sounds\Kit\..\Drums" becomes
// "c:/sounds/drums".
QString packKey(const QString& path)
{
    return QDir::cleanPath(winpath::toSlashes(path)).toLower();
}

// Gives a fixed-length name usable in settings and as a file name. Changing this or packKey would
// cut stored edits and covers off from their packs.
QString packSettingsId(const QString& key)
{
    return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Md5).toHex());
}

void addFolderPack(QList<soundpacks::Pack>& packs, QSet<QString>& keys, const QString& path, const QString& name,
                   bool isSplice, const QString& note)
{
    // `keys` must already hold the keys of the packs in the list, or the same folder could be
    // added twice.
    const QString key = packKey(path);
    if (!QFileInfo(path).isDir() || keys.contains(key))
        return;
    soundpacks::Pack pack;
    pack.path = QDir::cleanPath(path);
    pack.key = key;
    pack.name = name;
    pack.isFolder = true;
    pack.isSplice = isSplice;
    // Splice folders are found anew on each scan, so removing them from the settings list would
    // have no effect.
    pack.removable = !isSplice;
    pack.note = note;
    pack.description = QDir::toNativeSeparators(pack.path);
    soundpacks::nameColors(name, pack.colors[0], pack.colors[1]);
    keys.insert(key);
    packs.append(pack);
}

// The order of the steps matters: manifest packs claim their keys before Splice and added folders
// are tried, and the user's edits come last so that they win.
QList<soundpacks::Pack> scanSoundPacks()
{
    QList<soundpacks::Pack> packs;
    QSet<QString> names;
    for (const QString& root : soundPackRoots()) {
        const QDir dir(root);
        if (!dir.exists())
            continue;
        for (const QString& sub : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
            // Dot folders are not hidden by the file system on Windows, so they are skipped by
            // name.
            if (sub.startsWith(QLatin1Char('.')))
                continue;
            soundpacks::Pack pack = manifestPack(dir.absoluteFilePath(sub), sub);
            // Duplicates are judged by the manifest name, before any user edit, so renaming a pack
            // never hides another.
            const QString folded = pack.name.toCaseFolded();
            if (names.contains(folded))
                continue;
            names.insert(folded);
            packs.append(pack);
        }
    }
    QSet<QString> keys;
    for (const soundpacks::Pack& pack : std::as_const(packs))
        keys.insert(pack.key);

    const QString spliceNote = QStringLiteral(
        "This Splice folder was found on your computer. Only the sounds Splice has downloaded show up here. To see all "
        "of your Splice sounds, open the Splice app, go to your library and sync them.");
    for (const auto& [account, folder] : spliceSampleFolders()) {
        const QString name = account.isEmpty() ? QStringLiteral("Splice") : QStringLiteral("Splice (%1)").arg(account);
        QString chosen = folder;
        // The most specific folder comes first and the search stops at the first hit; with none of
        // them present the Splice folder itself is used.
        for (const char* sub : { "/Samples/packs", "/sounds/packs", "/Samples", "/sounds" }) {
            if (QFileInfo(folder + QLatin1String(sub)).isDir()) {
                chosen = folder + QLatin1String(sub);
                break;
            }
        }
        addFolderPack(packs, keys, chosen, name, true, spliceNote);
    }

    const QStringList added = app::openNativeSettings()->value(settingskey::libraryFolders).toStringList();
    for (const QString& entry : added) {
        // An entry without a last path component is shown in full, so the pack is not left
        // nameless.
        const QString last = winpath::fileName(QDir::cleanPath(winpath::toSlashes(entry)));
        addFolderPack(packs, keys, entry, last.isEmpty() ? entry : last, false, QString());
    }

    for (soundpacks::Pack& pack : packs) {
        // Picture names are tried in this order, and only when the manifest gave no cover.
        if (pack.cover.isEmpty()) {
            for (const char* name : { "cover.jpg", "cover.png", "folder.jpg", "folder.png", "artwork.jpg", "artwork.png" }) {
                const QString candidate = pack.path + QLatin1Char('/') + QLatin1String(name);
                if (QFileInfo::exists(candidate)) {
                    pack.cover = candidate;
                    break;
                }
            }
        }
        // An empty field means no edit and keeps the pack's own value. The placeholder colours
        // stay those of the unedited name.
        const PackOverrides edits = readPackOverrides(pack.key);
        if (!edits.name.isEmpty())
            pack.name = edits.name;
        if (!edits.description.isEmpty())
            pack.description = edits.description;
        if (!edits.cover.isEmpty())
            pack.cover = edits.cover;
    }
    return packs;
}

void scanSoundPacks(QList<soundpacks::Pack>& out)
{
    out = scanSoundPacks();
}

QList<Item> listLibraryFiles()
{
    QList<Item> items;
    const QDir root(userLibraryFolder());
    for (int kind = 0; kind < 4; ++kind) {
        const QDir folder(root.filePath(QLatin1String(kKindFolders[kind])));
        // Sounds keep their own suffixes, so the Audio folder lists every audio kind and instruments.
        QStringList patterns { QStringLiteral("*.") + QLatin1String(kKindSuffixes[kind]) };
        if (kind == 0) {
            patterns.clear();
            for (const QString& suffix : media::audioFileSuffixes())
                patterns << QStringLiteral("*.") + suffix;
            patterns << QStringLiteral("*.mvinst");
        }
        const QStringList names = folder.entryList(patterns, QDir::Files, QDir::Name);
        // completeBaseName drops only the last suffix: "Kick.v2.wav" is listed as "Kick.v2".
        for (const QString& name : names)
            items.append({ kind, QFileInfo(name).completeBaseName(), folder.absoluteFilePath(name) });
    }
    return items;
}

// Compares keys rather than text, so every spelling of the folder goes, while the other entries
// keep theirs and their order.
void removeLibraryFolder(const QString& path)
{
    auto settings = app::openNativeSettings();
    const QString wanted = packKey(path);
    QStringList kept;
    for (const QString& entry : settings->value(settingskey::libraryFolders).toStringList())
        if (packKey(entry) != wanted)
            kept << entry;
    settings->setValue(settingskey::libraryFolders, kept);
}

PackOverrides readPackOverrides(const QString& key)
{
    auto settings = app::openNativeSettings();
    const QString group = packGroup(key);
    PackOverrides out;
    out.name = settings->value(group + QStringLiteral("/name")).toString();
    out.description = settings->value(group + QStringLiteral("/description")).toString();
    out.cover = settings->value(group + QStringLiteral("/cover")).toString();
    // A cover file that has disappeared reads as no edit, so the pack shows its own cover again;
    // the stored setting is left alone.
    if (!out.cover.isEmpty() && !QFileInfo::exists(out.cover))
        out.cover.clear();
    return out;
}

void writePackOverrides(const QString& key, const QString& name, const QString& description, const QString& cover)
{
    auto settings = app::openNativeSettings();
    const QString group = packGroup(key);
    // Clearing the group first makes an empty argument delete that edit. Callers must therefore
    // pass all three values, including those that did not change.
    settings->remove(group);
    if (!name.isEmpty())
        settings->setValue(group + QStringLiteral("/name"), name);
    if (!description.isEmpty())
        settings->setValue(group + QStringLiteral("/description"), description);
    if (!cover.isEmpty())
        settings->setValue(group + QStringLiteral("/cover"), cover);
}

// Writes only the picture file; the returned path still has to be saved through writePackOverrides
// to take effect.
QString storeCustomCover(const QString& key, const QString& pictureFile)
{
    QImageReader reader(pictureFile);
    // Applies the rotation recorded in the picture's metadata, so the pixels themselves are stored
    // upright.
    reader.setAutoTransform(true);
    QImage picture = reader.read();
    if (picture.isNull())
        return {};
    // Only shrinks, keeping the proportions: 2800 x 1000 becomes 1400 x 500.
    if (std::max(picture.width(), picture.height()) > 1400)
        picture = picture.scaled(1400, 1400, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QString folder = coversFolder();
    QDir().mkpath(folder);
    const QString target = folder + QLatin1Char('/') + packSettingsId(key) + QStringLiteral(".jpg");
    if (!picture.convertToFormat(QImage::Format_RGB32).save(target, "JPG", 88))
        return {};
    // A new cover overwrites the old one under the same path, so caches can only notice the change
    // through this counter.
    raiseCoverGeneration();
    return target;
}

int coverGeneration()
{
    return generation();
}

void raiseCoverGeneration()
{
    ++generation();
}

QHash<QString, QList<library::FileEntry>>& packInfoCache()
{
    static QHash<QString, QList<library::FileEntry>> cache;
    return cache;
}

// The cache is keyed by path, not by key, and an empty result is kept too. Changes on disk stay
// unseen until the cache is emptied.
QList<library::FileEntry> packFiles(const soundpacks::Pack& pack)
{
    auto it = packInfoCache().constFind(pack.path);
    if (it != packInfoCache().constEnd())
        return *it;
    const QList<library::FileEntry> files = library::collectFiles(pack.path);
    packInfoCache().insert(pack.path, files);
    return files;
}

QString uniqueLibraryPath(int kind, const QString& name)
{
    const int k = kindIndex(kind);
    const QString folder = userLibraryFolder() + QLatin1Char('/') + QLatin1String(kKindFolders[k]);
    const QString suffix = QLatin1String(kKindSuffixes[k]);
    QString base = name.trimmed();
    // Replaces characters that Windows forbids in file names, slashes included, so the name cannot
    // add folders: "Kick/Snare" becomes "Kick-Snare".
    for (const QChar bad : QStringLiteral("\\/:*?\"<>|"))
        base.replace(bad, QLatin1Char('-'));
    if (base.isEmpty())
        base = QStringLiteral("Untitled");
    QString candidate = folder + QLatin1Char('/') + base + QLatin1Char('.') + suffix;
    // Numbering starts at 2, so "Kick.wav" is followed by "Kick (2).wav". Nothing is reserved: two
    // calls without creating the file return the same path.
    for (int n = 2; QFileInfo::exists(candidate); ++n)
        candidate = folder + QLatin1Char('/') + QStringLiteral("%1 (%2).%3").arg(base).arg(n).arg(suffix);
    return candidate;
}

} // namespace userlib
