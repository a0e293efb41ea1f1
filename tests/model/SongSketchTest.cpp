// The song sketch: rows, the clips kept, fractions and the text.

#include "model/SongSketch.h"

#include <gtest/gtest.h>

namespace {

using morvellan::SketchClip;

// Each track gets its place in the outer list as trackId, while the trackIndex of its clips stays
// as the case set it. "track 5 alone" uses that gap: a clip naming track 5 sits in the first
// track, and the sketch still has one row, row 0.
morvellan::ProjectState projectOf(const QList<QList<morvellan::ClipState>>& tracks)
{
    morvellan::ProjectState p;
    for (int i = 0; i < tracks.size(); ++i) {
        morvellan::TrackState t;
        t.trackId = i;
        t.clips = tracks[i];
        p.tracks.append(t);
    }
    return p;
}

morvellan::ClipState clip(int track, double start, double length, const char* kind = "audio")
{
    morvellan::ClipState c;
    c.trackIndex = track;
    c.timelinePositionSeconds = start;
    c.clipLengthSeconds = length;
    c.kind = QString::fromLatin1(kind);
    return c;
}

TEST(SongSketch, TextsOfSmallProjects)
{
    // In the texts, the second number is the row count, and each clip reads row, start, end,
    // pattern flag, with times in thousandths of the song's end. For "three rows" the end is 1 + 7
    // = 8 s, so 2 s gives 250 and 1 s gives 125. The zero-length clip on track 1 has no entry, yet
    // its row still counts.
    struct Case { const char* what; QList<QList<morvellan::ClipState>> tracks; const char* text; };
    const Case cases[] = {
        { "no clips", {}, "" },
        { "nothing after 0", { { clip(0, 0.0, 0.0), clip(0, -2.0, 1.0) } }, "" },
        { "three rows", { { clip(0, 0.0, 2.0, "pattern") }, { clip(1, 0.0, 0.0) }, { clip(2, 1.0, 7.0) } },
          "1|3|0,0,250,1;2,125,1000,0" },
        { "track 5 alone", { { clip(5, 0.0, 4.0) } }, "1|1|0,0,1000,0" },
        { "\"Pattern\" counts as audio", { { clip(0, 0.0, 4.0, "Pattern") } }, "1|1|0,0,1000,0" },
        { "a start before 0", { { clip(0, -1.0, 3.0), clip(0, 1.0, 1.0) } }, "1|1|0,0,1000,0;0,500,1000,0" },
        { "overlaps stay apart", { { clip(0, 0.0, 3.0), clip(0, 1.0, 3.0) } }, "1|1|0,0,750,0;0,250,1000,0" },
        { "rounding", { { clip(0, 0.0005, 0.2489), clip(0, 0.0, 1.0) } }, "1|1|0,0,1000,0;0,1,249,0" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(morvellan::buildSongSketch(projectOf(c.tracks)), QString::fromLatin1(c.text)) << c.what;
}

TEST(SongSketch, TwelveTracksAreSqueezedIntoEightRows)
{
    // Track numbers run 1, 4, 7 up to 34, so rows must follow the order of the tracks and not
    // their numbers. The wanted rows equal t * 7 / 11 rounded down: the first track takes row 0,
    // the last row 7, and t = 10 gives 70 / 11, so 6.
    QList<SketchClip> clips;
    for (int t = 0; t < 12; ++t)
        clips.append({ t * 3 + 1, double(t), 1.0, false });
    QList<int> rows;
    for (const morvellan::SketchEntry& e : morvellan::songSketchLayout(clips))
        rows << e.row;
    EXPECT_EQ(rows, (QList<int> { 0, 0, 1, 1, 2, 3, 3, 4, 5, 5, 6, 7 }));
}

TEST(SongSketch, ManyClipsAreThinnedByStride)
{
    // At most 80 entries are kept, by taking each stride-th clip in start order: 81 clips need
    // stride 2 and leave 0, 2, ... 80, which is 41.
    struct Case { int clips; int entries; int stride; };
    for (const Case c : { Case { 80, 80, 1 }, Case { 81, 41, 2 }, Case { 160, 80, 2 }, Case { 200, 67, 3 } }) {
        QList<SketchClip> clips;
        for (int i = c.clips - 1; i >= 0; --i) // given backwards: the layout sorts by start
            clips.append({ 0, double(i), 1.0, false });
        const QList<morvellan::SketchEntry> out = morvellan::songSketchLayout(clips);
        ASSERT_EQ(out.size(), c.entries) << c.clips;
        // The end comes from the full list, even when thinning drops the last clip, as it does
        // with 160 clips and stride 2.
        const float end = float(c.clips);
        for (int i = 0; i < out.size(); ++i)
            EXPECT_FLOAT_EQ(out[i].start, float(double(i * c.stride) / end));
    }
}

} // namespace
