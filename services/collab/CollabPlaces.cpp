/*
 * Keeps a user's collaboration settings, cleans names and paths before they are used on disk, and
 * answers file hashes from a cache. fileSha256 stats the file, builds a stamp from size and time,
 * and reads the content only when the cached stamp differs. The cache lives in memory and reaches
 * the disk through saveFileHashes, so code that has hashed files must call it if the digests are
 * to last beyond this run. Nothing here locks, so the calls belong on one thread.
 */
#include "services/collab/CollabPlaces.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator64>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

#include <sys/stat.h>

namespace collab {

namespace {
constexpr int kMaxName = 40;
constexpr int kMaxCacheEntries = 20000;

bool hasDriveLetter(const QString& path)
{
    return path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).isLetter();
}
} // namespace

QString installKey()
{
    static const QRegularExpression valid(QStringLiteral("^[0-9a-f]{64}$"));
    QSettings settings;
    const QString stored = settings.value(QStringLiteral("collab/installKey")).toString();
    if (valid.match(stored).hasMatch())
        return stored;
    quint32 words[8];
    // Eight 32-bit words are 32 bytes, which toHex turns into the 64 digits the pattern above asks
    // for.
    QRandomGenerator64::system()->fillRange(words);
    const QString key = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex());
    settings.setValue(QStringLiteral("collab/installKey"), key);
    return key;
}

QString myName()
{
    return QSettings().value(QStringLiteral("collab/myName")).toString();
}

void setMyName(const QString& name)
{
    QSettings().setValue(QStringLiteral("collab/myName"), name.trimmed().left(kMaxName));
}

QString folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Morvellan/Collaboration");
}

QString versionFolder(const QString& id, int version)
{
    return folder() + QStringLiteral("/%1/v%2").arg(id).arg(version);
}

QString safeFileName(const QString& name)
{
    QString out = name;
    // Control characters and those Windows forbids in names become underscores: "a/b:c" gives
    // "a_b_c".
    for (QChar& c : out)
        if (c.unicode() < 0x20 || QStringLiteral("\\/:*?\"<>|").contains(c))
            c = QLatin1Char('_');
    out = out.trimmed();
    // Dots and spaces go from the end together: ". . ." leaves nothing.
    while (out.endsWith(QLatin1Char('.')) || (!out.isEmpty() && out.back().isSpace()))
        out.chop(1);
    return out.isEmpty() ? QStringLiteral("Project") : out.left(80);
}

QString safeMediaPath(const QString& root, const QString& relative)
{
    QString rel = relative;
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Cleaning folds inner ".." parts first, so an escape shows at the front: "Audio\..\..\x"
    // becomes "../x" and is refused, while "Audio/a/../b.wav" becomes "Audio/b.wav" and passes.
    const QString clean = QDir::cleanPath(rel);
    if (clean.startsWith(QStringLiteral("..")) || !QDir::isRelativePath(clean) || hasDriveLetter(clean)
        || clean.contains(QStringLiteral("/../")))
        return {};
    if (!clean.startsWith(QStringLiteral("Audio/"), Qt::CaseInsensitive))
        return {};
    return QDir::cleanPath(root + QLatin1Char('/') + clean);
}

QString hashCachePath()
{
    return folder() + QStringLiteral("/file-hashes.json");
}

HashCache& hashCache()
{
    static HashCache cache = [] {
        HashCache loaded;
        // A missing or unparsable file leaves the cache empty, which costs rehashing but loses
        // nothing else.
        QFile file(hashCachePath());
        if (!file.open(QIODevice::ReadOnly))
            return loaded;
        const QJsonObject o = QJsonDocument::fromJson(file.readAll()).object();
        for (auto it = o.begin(); it != o.end(); ++it) {
            const QJsonObject e = it.value().toObject();
            loaded.insert(it.key(), HashEntry{e.value(QStringLiteral("s")).toString(), e.value(QStringLiteral("h")).toString()});
        }
        return loaded;
    }();
    return cache;
}

QString hashKey(const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    return hasDriveLetter(clean) ? clean.toLower() : clean;
}

QString fileSha256(const QString& path, std::int64_t* size)
{
    // One stat, and no time-zone work: this is the warm path of every package.
    struct stat st {};
    // Folders, devices and missing files end here. Past this point *size is filled in even when
    // reading the content fails later.
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    const std::int64_t bytes = st.st_size;
    // A file of 2048 bytes changed at 5 s plus 250000000 ns has ms 5250 and the stamp "2048:5250".
    const std::int64_t ms = std::int64_t(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    if (size)
        *size = bytes;
    const QString stamp = QString::number(bytes) + QLatin1Char(':') + QString::number(qint64(ms));
    const QString key = hashKey(QFileInfo(path).absoluteFilePath());
    HashCache& cache = hashCache();
    if (const auto known = cache.constFind(key); known != cache.constEnd() && known->stamp == stamp)
        return known->sha256;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {};
    const QString digest = QString::fromLatin1(hash.result().toHex());
    cache.insert(key, HashEntry{stamp, digest});
    // Past the limit every entry goes, the one just added included. The digest is held separately,
    // so the result still stands, and later calls fill the cache again.
    if (cache.size() > kMaxCacheEntries)
        cache.clear();
    return digest;
}

void saveFileHashes()
{
    QDir().mkpath(folder());
    // QSaveFile swaps the new file in at commit, so a failed write leaves the previous cache file
    // as it was.
    QSaveFile file(hashCachePath());
    if (!file.open(QIODevice::WriteOnly))
        return;
    QJsonObject o;
    const HashCache& cache = hashCache();
    for (auto it = cache.begin(); it != cache.end(); ++it)
        o.insert(it.key(), QJsonObject{{QStringLiteral("s"), it->stamp}, {QStringLiteral("h"), it->sha256}});
    file.write(QJsonDocument(o).toJson(QJsonDocument::Compact));
    file.commit();
}

} // namespace collab
