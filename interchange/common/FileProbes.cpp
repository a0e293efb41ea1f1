/*
 * Answers questions about plug-in files and folders, and picks metre changes out of a marker list.
 * The three functions are independent and share no state.
 */
#include "interchange/common/FileProbes.h"

#include <QByteArrayMatcher>
#include <QFile>

#include <algorithm>

bool fileContainsAll(const QString& path, const QList<QByteArray>& needles)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = file.size();
    if (size <= 0 || size > 2147483648LL)
        return false;
    QByteArray whole;
    const char* data = nullptr;
    qint64 length = 0;
    // Mapping spares a copy of the file in memory; where it fails, the file is read whole instead.
    if (uchar* mapped = file.map(0, size)) {
        data = reinterpret_cast<const char*>(mapped);
        length = size;
    } else {
        whole = file.readAll();
        data = whole.constData();
        length = whole.size();
    }
    // The needles may occur in any order and may overlap. An empty list is met by any file that
    // got this far.
    for (const QByteArray& needle : needles)
        if (QByteArrayMatcher(needle).indexIn(data, qsizetype(length)) < 0)
            return false;
    return true;
}

QString programDataFolder(const QString& pluginPath)
{
    const QString path = QString(pluginPath).replace(QLatin1Char('\\'), QLatin1Char('/'));
    // A path inside a Wine prefix gets that prefix's own folder: "/home/u/.wine/drive_c/x.dll"
    // gives "/home/u/.wine/drive_c/ProgramData".
    const qsizetype at = path.indexOf(QLatin1String("/drive_c/"), 0, Qt::CaseInsensitive);
    if (at >= 0)
        return path.left(at) + QStringLiteral("/drive_c/ProgramData");
    const QString env = qEnvironmentVariable("ProgramData");
    return env.isEmpty() ? QStringLiteral("C:/ProgramData") : QString(env).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QList<TimeSignatureChange> timeSignatureChanges(const QList<morvellan::MarkerState>& markers)
{
    QList<TimeSignatureChange> out;
    for (const morvellan::MarkerState& m : markers)
        if (m.sigNum > 0 && m.sigDen > 0)
            out.append({std::max(m.beats, 0.0), m.sigNum, m.sigDen});
    return out;
}
