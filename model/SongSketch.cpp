/*
 * Condenses a project's clips into a short text for a small drawing. buildSongSketch gathers the
 * clips, songSketchLayout turns them into rows and fractions of the song length and thins them
 * out, and encodeSongSketch writes the result.
 */
#include "model/SongSketch.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace morvellan {

namespace {

// Rounds to the nearest whole number, halves away from zero: 0.1234 gives 123.
int thousandths(float fraction)
{
    const float v = fraction * 1000.0f;
    return v >= 0.0f ? int(v + 0.5f) : int(v - 0.5f);
}

} // namespace

QList<SketchEntry> songSketchLayout(QList<SketchClip> clips)
{
    QList<SketchEntry> out;
    double end = 0.0;
    for (const SketchClip& c : clips)
        end = std::max(end, c.start + std::max(c.length, 0.0));
    // Without a clip that ends after 0 there is no length to divide by.
    if (!(end > 0.0))
        return out;
    QList<int32_t> tracks;
    for (const SketchClip& c : clips)
        tracks.append(c.track);
    std::sort(tracks.begin(), tracks.end());
    tracks.erase(std::unique(tracks.begin(), tracks.end()), tracks.end());
    const int n = int(tracks.size());
    std::sort(clips.begin(), clips.end(), [](const SketchClip& a, const SketchClip& b) { return a.start < b.start; });
    const qsizetype count = clips.size();
    // Rounded up, so 80 clips keep a stride of 1, while 81 get 2 and leave 41.
    const qsizetype stride = std::max<qsizetype>(1, (count + 79) / 80);
    for (qsizetype i = 0; i < count; i += stride) {
        const SketchClip& c = clips[i];
        const int r = int(std::lower_bound(tracks.begin(), tracks.end(), c.track) - tracks.begin());
        SketchEntry e;
        // Up to eight tracks keep their own row. With 12 tracks, index 5 gives 35 / 11 = 3 and the
        // last, 11, gives 7.
        e.row = n > 8 ? (r * 7) / std::max(1, n - 1) : r;
        e.start = float(std::clamp(c.start / end, 0.0, 1.0));
        e.end = float(std::clamp((c.start + std::max(c.length, 0.0)) / end, 0.0, 1.0));
        e.pattern = c.pattern;
        // Compared after clamping, so clips without length or wholly before 0 drop out.
        if (e.start < e.end)
            out.append(e);
    }
    return out;
}

QString encodeSongSketch(const QList<SketchEntry>& entries)
{
    if (entries.isEmpty())
        return {};
    int rows = 0;
    // Counts up to the highest row in use; two entries may give "1|2|0,0,500,0;1,250,1000,1".
    for (const SketchEntry& e : entries)
        rows = std::max(rows, e.row + 1);
    QStringList items;
    for (const SketchEntry& e : entries)
        items.append(QStringLiteral("%1,%2,%3,%4")
                         .arg(e.row)
                         .arg(thousandths(e.start))
                         .arg(thousandths(e.end))
                         .arg(e.pattern ? 1 : 0));
    return QStringLiteral("1|%1|%2").arg(rows).arg(items.join(QLatin1Char(';')));
}

QString buildSongSketch(const ProjectState& project)
{
    QList<SketchClip> clips;
    for (const TrackState& t : project.tracks)
        for (const ClipState& c : t.clips)
            clips.append({ c.trackIndex, c.timelinePositionSeconds, c.clipLengthSeconds,
                           c.kind == QLatin1String("pattern") });
    return encodeSongSketch(songSketchLayout(std::move(clips)));
}

} // namespace morvellan
