// The glyph hook of the style-sheet templates: tinted copies of one-colour
// glyph drawings, written once per name, colour and source version.
#include "ui/theme/Icons.h"
#include "ui/theme/control_kit.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

constexpr qint64 kMaxGlyphBytes = 65536;

QHash<QString, QString>& glyphMap()
{
    static QHash<QString, QString> map;
    return map;
}

QString copyGlyph(const QString& name, const QColor& colour)
{
    const QString source = iconFileFor(name, 16);
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (source.isEmpty() || folder.isEmpty() || !QDir().mkpath(folder))
        return QString();
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return QString();
    // A cut drawing would be broken SVG: an oversized source gives no glyph.
    const QByteArray bytes = in.read(kMaxGlyphBytes + 1);
    if (bytes.size() > kMaxGlyphBytes)
        return QString();
    const QString ink = colour.name(QColor::HexRgb);
    QString suffix;
    if (!source.startsWith(icons::lineRoot()))
        suffix = QStringLiteral("-p%1").arg(qChecksum(bytes), 4, 16, QLatin1Char('0'));
    const QString path = folder + QStringLiteral("/kit-%1-%2%3.svg").arg(name, ink.mid(1), suffix);
    if (QFile::exists(path))
        return path;
    QByteArray copy = bytes;
    copy.replace("#000000", ink.toLatin1());
    // Written under a temporary name, so a crash never leaves half a glyph under the final one.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(copy) != copy.size() || !out.flush()) {
        out.cancelWriting();
        return QString();
    }
    return out.commit() ? path : QString();
}

} // namespace

namespace kit {

QString glyphFile(const QString& name, const QColor& colour)
{
    const QString key = name + colour.name(QColor::HexRgb) + QLatin1Char('|') + QString::number(icons::folderGeneration());
    auto& map = glyphMap();
    const auto it = map.constFind(key);
    if (it != map.constEnd())
        return it.value();
    const QString path = QDir::fromNativeSeparators(copyGlyph(name, colour));
    map.insert(key, path);
    return path;
}

} // namespace kit
