/*
 * Turns the float settings of a MIDI effect into a short text, with one branch per effect kind.
 * Settings pass through n() before they are shown as numbers or index a table, and table positions
 * are clamped first. formatMusicalKey() also serves the scale branch when that effect follows the
 * song key.
 */
#include "ui/shared/EffectSummary.h"

#include "model/edits/MidiFxProcess.h"
#include "ui/shared/SongKey.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// Nearest whole number, halves away from zero.
long n(float v)
{
    // NaN and infinity have no defined result in lround, so they count as 0.
    return std::isfinite(v) ? std::lround(v) : 0;
}

QString rateName(float v)
{
    // Clamped before the cast, since a negative number would turn into a huge index; the table
    // needs at least 17 rows.
    return QString::fromLatin1(midifx::rateTable()[std::size_t(std::clamp(n(v), 0L, 16L))].name);
}

QString rootName(long root)
{
    return QString::fromLatin1(midifx::pitchClassNames()[std::size_t(std::clamp(root, 0L, 11L))]);
}

} // namespace

QString formatMusicalKey(const MusicalKey& key, bool shortForm)
{
    if (key.scale <= 0)
        return shortForm ? QStringLiteral("--") : QStringLiteral("No key");
    const QString name = key.root >= 0 && key.root <= 11 ? rootName(key.root) : QString();
    // Major and minor are the only scales with a short form; the others read the same either way.
    if (key.scale == 1)
        return name + (shortForm ? QStringLiteral(" maj") : QStringLiteral(" major"));
    if (key.scale == 2)
        return name + (shortForm ? QStringLiteral(" min") : QStringLiteral(" minor"));
    return name + QLatin1Char(' ') + midifx::scaleName(key.scale);
}

namespace midifxui {

QString effectSummary(const midifx::Effect& effect)
{
    static const char* const kOrders[] = {"Up", "Down", "Up-Down", "Down-Up", "Played", "Random"};
    const auto& s = effect.settings;
    switch (effect.kind) {
    case 1: {
        // s[1] counts octaves and s[0] semitones: 1 and -5 give 7, shown as "+7 st". Negative
        // results bring their own sign.
        const long t = n(12.0f * s[1] + s[0]);
        if (t == 0)
            return QStringLiteral("0 st");
        return QStringLiteral("%1%2 st").arg(t > 0 ? QStringLiteral("+") : QString()).arg(t);
    }
    case 2: {
        // While following the song key, the effect's own root and scale are ignored.
        if (s[3] >= 0.5f) {
            const MusicalKey song = publishedSongKey();
            if (song.scale <= 0)
                return QStringLiteral("Song key (none set)");
            return QStringLiteral("Song key (%1)").arg(formatMusicalKey(song, false));
        }
        // The scale is stored as a mask and looked up in the table; a negative row means that no
        // named scale matches.
        const int row = midifx::scaleIndexForMask(int(n(s[1])));
        if (row == 0)
            return QStringLiteral("Off");
        return rootName(n(s[0])) + QLatin1Char(' ')
               + (row < 0 ? QStringLiteral("Custom") : midifx::scaleName(row));
    }
    case 3: {
        // A fixed velocity overrides the rest, so the other settings are not listed.
        if (s[0] >= 0.5f)
            return QStringLiteral("Fixed %1").arg(n(s[1]));
        QStringList parts;
        // Differences too small to change the rounded percentage are left out: 1.004 would read
        // "100%", while 1.2 gives "120%".
        if (std::fabs(s[4] - 1.0f) > 0.005f)
            parts.append(QStringLiteral("%1%").arg(n(100.0f * s[4])));
        if (const long offset = n(s[5]); offset != 0)
            parts.append(QStringLiteral("%1%2").arg(offset > 0 ? QStringLiteral("+") : QString()).arg(offset));
        if (s[2] > 0.005f)
            parts.append(QStringLiteral("compressed"));
        if (s[6] > 0.5f)
            parts.append(QStringLiteral("random"));
        return parts.isEmpty() ? QStringLiteral("As played") : parts.join(QStringLiteral(", "));
    }
    case 4: {
        const int row = midifx::chordIndexOf(effect);
        return row < 0 ? QStringLiteral("Custom") : QString::fromLatin1(midifx::ChordTable()[std::size_t(row)].name);
    }
    case 5: {
        // Mode 0 shows a percentage of s[1]; the other modes show the rate in s[2], with mode 2
        // marked as on release.
        const long mode = n(s[0]);
        if (mode == 0)
            return QStringLiteral("%1%").arg(n(100.0f * s[1]));
        if (mode == 2)
            return QStringLiteral("On release, %1").arg(rateName(s[2]));
        return rateName(s[2]);
    }
    case 6: {
        QStringList parts;
        if (s[0] > 0.005f)
            parts.append(QStringLiteral("drop %1%").arg(n(100.0f * s[0])));
        if (const long range = n(s[1]); range > 0)
            parts.append(QStringLiteral("pitch %1%2").arg(QChar(0x00B1)).arg(range));
        return parts.isEmpty() ? QStringLiteral("Off") : parts.join(QStringLiteral(", "));
    }
    case 7:
        // The clamp to 0..5 matches the six entries of kOrders.
        return QStringLiteral("%1, %2").arg(rateName(s[1]), QLatin1String(kOrders[std::clamp(n(s[0]), 0L, 5L)]));
    case 8:
        return rateName(s[0]);
    default:
        return QString();
    }
}

} // namespace midifxui
