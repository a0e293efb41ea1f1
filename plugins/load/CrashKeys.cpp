/*
 * Turns a plugin's path and ids into a lookup key, a format label and a short hash of the key. An
 * auId takes precedence over a stockUid, and either over the path; prefixes keep these kinds of
 * key apart. Nothing is stored, so equal inputs give equal results.
 */
#include "plugins/load/CrashKeys.h"

#include <QDir>
#include <QFileInfo>

#include <cstdint>

namespace crash {

QString pathKey(const QString& path)
{
    QString p = path;
    // Must precede cleanPath, which resolves ".." only between forward slashes: "C:\A\..\B.dll"
    // becomes "c:/b.dll".
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::cleanPath(p).toLower();
}

QString pluginKey(const QString& path, const QString& stockUid, const QString& auId)
{
    if (!auId.isEmpty())
        return QStringLiteral("au:") + auId;
    if (!stockUid.isEmpty())
        return QStringLiteral("uid:") + stockUid;
    if (path.endsWith(QStringLiteral(".mvp"), Qt::CaseInsensitive))
        return QStringLiteral("mvp:") + pathKey(path);
    return pathKey(path);
}

QString pluginFormat(const QString& path, const QString& stockUid, const QString& auId)
{
    if (!auId.isEmpty())
        return QStringLiteral("au");
    if (!stockUid.isEmpty() || path.endsWith(QStringLiteral(".mvp"), Qt::CaseInsensitive))
        return QStringLiteral("stock");
    QString p = path;
    // "Foo.vst3/" would otherwise have an empty file name and no suffix.
    while (p.endsWith(QLatin1Char('/')) || p.endsWith(QLatin1Char('\\')))
        p.chop(1);
    const QString suffix = QFileInfo(p).suffix().toLower();
    if (suffix == QLatin1String("vst3"))
        return QStringLiteral("vst3");
    if (suffix == QLatin1String("clap"))
        return QStringLiteral("clap");
    if (suffix == QLatin1String("dll") || suffix == QLatin1String("vst") || suffix == QLatin1String("so"))
        return QStringLiteral("vst2");
    if (suffix == QLatin1String("component"))
        return QStringLiteral("au");
    return QStringLiteral("plugin");
}

QString keyHash(const QString& crashKey)
{
    // 32-bit FNV-1a over the UTF-8 bytes; the unsigned product wraps.
    std::uint32_t h = 0x811C9DC5u;
    for (const char c : crashKey.toUtf8()) {
        h ^= std::uint8_t(c);
        h *= 16777619u;
    }
    return QStringLiteral("%1").arg(h, 8, 16, QLatin1Char('0'));
}

} // namespace crash
