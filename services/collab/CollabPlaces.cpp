#include "services/collab/CollabPlaces.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRandomGenerator64>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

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

QJsonObject& hashCache()
{
    static QJsonObject cache = [] {
        QFile file(hashCachePath());
        if (!file.open(QIODevice::ReadOnly))
            return QJsonObject();
        return QJsonDocument::fromJson(file.readAll()).object();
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
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return {};
    if (size)
        *size = info.size();
    const QString stamp = QStringLiteral("%1:%2").arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch());
    const QString key = hashKey(info.absoluteFilePath());
    QJsonObject& cache = hashCache();
    const QJsonObject known = cache.value(key).toObject();
    if (known.value(QStringLiteral("s")).toString() == stamp)
        return known.value(QStringLiteral("h")).toString();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {};
    const QString digest = QString::fromLatin1(hash.result().toHex());
    cache.insert(key, QJsonObject{{QStringLiteral("s"), stamp}, {QStringLiteral("h"), digest}});
    if (cache.size() > kMaxCacheEntries)
        cache = QJsonObject();
    return digest;
}

void saveFileHashes()
{
    QDir().mkpath(folder());
    QSaveFile file(hashCachePath());
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(QJsonDocument(hashCache()).toJson(QJsonDocument::Compact));
    file.commit();
}

} // namespace collab
