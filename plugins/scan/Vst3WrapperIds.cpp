/*
 * Builds the 16-byte class id from the VST2 id and each cleaned-up name, and returns the distinct
 * ids as one comma-separated text in the order of the names.
 */
#include "plugins/scan/Vst3WrapperIds.h"

QString vst3WrapperClassIds(std::uint32_t uniqueId, const QStringList& names)
{
    if (uniqueId == 0)
        return {};
    QStringList ids;
    for (QString name : names) {
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
        if (name.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive))
            name.chop(4);
        name = name.trimmed();
        if (name.isEmpty())
            continue;
        QByteArray bytes("VST");
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.append(char((uniqueId >> shift) & 0xFF));
        QByteArray latin = name.toLatin1().left(9);
        for (char& c : latin)
            if (c >= 'A' && c <= 'Z')
                c = char(c - 'A' + 'a');
        bytes.append(latin);
        // Id 0x41424344 with "My Synth.dll" has 3 + 4 + 8 bytes, so one zero is added:
        // 565354414243446D792073796E746800.
        bytes.append(QByteArray(16 - bytes.size(), '\0'));
        const QString id = QString::fromLatin1(bytes.toHex().toUpper());
        if (!ids.contains(id))
            ids.append(id);
    }
    return ids.join(QLatin1Char(','));
}
