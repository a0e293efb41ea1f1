// Two project states compared in words, the text lines of kept versions,
// the version state cache and the content hash.
#include "ui/mainwindow/versions/ProjectDiff.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <functional>

// Builds small project states, edits one side and checks the lines, weights and categories given
// for the difference. clip, track and song make the states; the VersionFiles tests also write them
// to a temporary folder as compressed JSON and read them back, partly through a cache the caller
// owns. The last test checks which edits change the content hash. PrintTo makes a failed check
// show a QString as quoted text; googletest finds it by argument-dependent lookup, so it stands in
// the global namespace, as QString does.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

using morvellan::ClipState;
using morvellan::ProjectState;
using morvellan::TrackState;

namespace {

// Without a file the path comes from the name, so clips with different names also get different
// media. Pass a file to let several clips share one.
ClipState clip(int id, const QString& name, double at, double length, const QString& file = {})
{
    ClipState c;
    c.clipId = id;
    c.name = name;
    c.filePath = file.isEmpty() ? "/media/" + name + ".wav" : file;
    c.timelinePositionSeconds = at;
    c.clipLengthSeconds = length;
    return c;
}

TrackState track(int id, const QString& name, QList<ClipState> clips = {})
{
    TrackState t;
    t.trackId = id;
    t.trackName = name;
    t.clips = std::move(clips);
    return t;
}

// Base state that the tests edit. At 120 BPM a beat is 0.5 s and a bar of four beats 2 s, which
// gives the expected move texts. Track ids 0 and 1 equal the list places.
ProjectState song()
{
    ProjectState s;
    s.metadata.tempo = 120.0;
    s.tracks = { track(0, "Drums", { clip(1, "Beat", 0, 8) }), track(1, "Bass", { clip(2, "Intro", 0, 4) }) };
    return s;
}

} // namespace

TEST(ProjectDiff, EachKindOfChangeIsDescribedWithItsWeight)
{
    // change gets both states because some differences need the old side edited: the unmute row
    // mutes a track in a only, so the untouched b reads as unmuted.
    struct Case {
        const char* what;
        std::function<void(ProjectState&, ProjectState&)> change;
        QStringList lines; // "weight|category|line|detail"
    };
    // Volumes are linear and shown in dB: 2 gives 20 * log10(2) = +6.0 and 0.5 gives -6.0, while
    // 0, which has no logarithm, is shown as -144.0. A track without a name is called by its id
    // plus one, so id 2 reads "Track 3".
    const Case cases[] = {
        { "nothing", [](ProjectState&, ProjectState&) {}, {} },
        { "a tiny tempo change", [](ProjectState&, ProjectState& b) { b.metadata.tempo = 120.005; }, {} },
        { "tempo", [](ProjectState&, ProjectState& b) { b.metadata.tempo = 128; },
          { "2|0|Tempo 120.00 -> 128.00 BPM|" } },
        { "master to silence", [](ProjectState&, ProjectState& b) { b.metadata.masterVolumeLinear = 0; },
          { "1|0|Master volume -144.0 dB|" } },
        { "master louder", [](ProjectState&, ProjectState& b) { b.metadata.masterVolumeLinear = 2; },
          { "1|0|Master volume +6.0 dB|" } },
        { "project renamed", [](ProjectState& a, ProjectState& b) { a.metadata.projectName = "Old"; b.metadata.projectName = "New"; },
          { "0|0|Renamed from \"Old\"|" } },
        { "track removed", [](ProjectState&, ProjectState& b) { b.tracks.removeAt(1); },
          { "2|2|Bass: Track removed (1 clip)|" } },
        { "track added", [](ProjectState&, ProjectState& b) {
              b.tracks.append(track(5, "Keys", { clip(7, "a", 0, 1), clip(8, "b", 1, 1), clip(9, "c", 2, 1) }));
          },
          { "1|1|Keys: Track added (3 clips)|" } },
        { "track renamed", [](ProjectState& a, ProjectState& b) { a.tracks.append(track(2, "")); b.tracks.append(track(2, "Bass 2")); },
          { "0|4|Bass 2: Renamed from \"Track 3\"|" } },
        { "volume", [](ProjectState&, ProjectState& b) { b.tracks[1].volumeLevel = 0.5; },
          { "1|3|Bass: Volume -6.0 dB|0.0 dB -> -6.0 dB" } },
        { "pan", [](ProjectState&, ProjectState& b) { b.tracks[1].panLevel = -0.25; },
          { "0|3|Bass: Pan center -> 25% left|" } },
        { "mute and solo", [](ProjectState&, ProjectState& b) { b.tracks[0].isMuted = true; b.tracks[0].isSoloed = true; },
          { "2|3|Drums: MUTED|", "2|3|Drums: SOLOED|" } },
        { "unmute", [](ProjectState& a, ProjectState&) { a.tracks[0].isMuted = true; a.tracks[0].isSoloed = true; },
          { "2|3|Drums: Unmuted|", "2|3|Drums: Un-soloed|" } },
        { "a bar later", [](ProjectState&, ProjectState& b) { b.tracks[1].clips[0].timelinePositionSeconds = 2; },
          { "1|8|Bass: \"Intro\" moved 1 bar later|0.000 s -> 2.000 s" } },
        { "a little later", [](ProjectState&, ProjectState& b) { b.tracks[1].clips[0].timelinePositionSeconds = 0.3; },
          { "1|8|Bass: \"Intro\" moved 0.300 s later|0.000 s -> 0.300 s" } },
        { "moved, shortened, transposed", [](ProjectState&, ProjectState& b) {
              ClipState& c = b.tracks[1].clips[0];
              c.timelinePositionSeconds = 1;
              c.clipLengthSeconds = 3;
              c.pitchSemitones = 2;
          },
          { "1|8|Bass: \"Intro\" moved 2 beats later|0.000 s -> 1.000 s", "1|9|Bass: \"Intro\" shortened|4.000 s -> 3.000 s",
            "1|9|Bass: \"Intro\" pitch +2.00 semitones|" } },
        { "clip removed and added", [](ProjectState&, ProjectState& b) {
              b.tracks[1].clips[0] = clip(5, "Verse", 16, 4);
          },
          { "2|7|Bass: Removed \"Intro\"|", "1|6|Bass: Added \"Verse\"|" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ProjectState a = song();
        ProjectState b = song();
        c.change(a, b);
        const projectdiff::Result r = compareProjectStates(a, b);
        QStringList got;
        const QStringList lines = changeLines(r);
        // changeLines must give one line per change in the same order, as lines[i] is paired with
        // r[i]. The single arg call for both texts keeps a percent sign in the first from being
        // read as a placeholder.
        for (qsizetype i = 0; i < r.size(); ++i)
            got << QStringLiteral("%1|%2|%3|%4").arg(r[i].weight).arg(r[i].category).arg(lines[i], r[i].detail);
        EXPECT_EQ(got, c.lines);
    }
}

TEST(ProjectDiff, ChangesComeMajorFirstInTheOrderFound)
{
    ProjectState a = song();
    a.tracks.append(track(3, "Pad", { clip(4, "Air", 0, 8) }));
    // Copied after Pad was added, so that track is no change itself. The numbers beside the edits
    // are weights: found as 0, 1, 2, 2, 1, they must come out as 2, 2, 1, 1, 0, equal ones in the
    // order found.
    ProjectState b = a;
    b.tracks[0].panLevel = 0.5;                            // 0: found first
    b.tracks[0].clips[0].timelinePositionSeconds = 4;      // 1
    b.tracks[1].isMuted = true;                            // 2
    b.tracks[2].clips.clear();                             // 2: removed clip
    b.tracks.append(track(9, "Lead"));                     // 1: track added
    const projectdiff::Result r = compareProjectStates(a, b);
    ASSERT_EQ(r.size(), 5);
    const QStringList expected = { "Bass: MUTED", "Pad: Removed \"Air\"", "Drums: \"Beat\" moved 2 bars later",
                                   "Lead: Track added (0 clips)", "Drums: Pan center -> 50% right" };
    EXPECT_EQ(changeLines(r), expected);
    // seconds is the clip's place: 0 for the removed clip, the new 4.0 and not the old 0 for the
    // moved one, and -1 for the added track. trackId is Pad's id 3, not its list index 2.
    EXPECT_EQ(r[1].seconds, 0.0);
    EXPECT_EQ(r[2].seconds, 4.0);
    EXPECT_EQ(r[3].seconds, -1.0);
    EXPECT_EQ(r[1].trackId, 3);
}

TEST(ProjectDiff, DeletingOneClipOfRenumberedClipsIsOneChange)
{
    ProjectState a;
    TrackState t = track(0, "Loops");
    for (int i = 0; i < 6; ++i)
        t.clips.append(clip(i + 1, QStringLiteral("Loop %1").arg(i), i * 2.0, 2.0, "/media/loop.wav"));
    a.tracks = { t };
    ProjectState b = a;
    b.tracks[0].clips.removeAt(2);
    // Loop 3 now takes id 3, which was Loop 2's, and the shared file cannot tell them apart
    // either. Pairing by id alone would report Loops 3 to 5 as changed and the last old clip as
    // removed.
    for (int i = 0; i < b.tracks[0].clips.size(); ++i)
        b.tracks[0].clips[i].clipId = i + 1; // a build numbers clips afresh
    EXPECT_EQ(changeLines(compareProjectStates(a, b)), QStringList{ "Loops: Removed \"Loop 2\"" });

    // Moving a clip after the deleted one still reads as one move.
    b.tracks[0].clips[3].timelinePositionSeconds += 2.0;
    // Index 3 is now Loop 4, moved from 8 s to 10 s, where Loop 5 also starts; the pairing must
    // hold even when two clips share file and place.
    EXPECT_EQ(changeLines(compareProjectStates(a, b)),
              (QStringList{ "Loops: Removed \"Loop 2\"", "Loops: \"Loop 4\" moved 1 bar later" }));
}

TEST(ProjectDiff, MoveTexts)
{
    const struct {
        double seconds;
        double tempo;
        const char* text;
    } cases[] = {
        { 2.0, 120, "moved 1 bar later" },   { -4.0, 120, "moved 2 bars earlier" }, { 0.5, 120, "moved 1 beat later" },
        { 1.5, 120, "moved 3 beats later" }, { 0.3, 120, "moved 0.300 s later" },   { 2.02, 120, "moved 1 bar later" },
        { -0.25, 120, "moved 0.250 s earlier" }, { 1.25, 0, "1.250 s" },          { -1.25, -5, "-1.250 s" },
    };
    // At 120 BPM 1.5 s is 3 beats, 2.02 s is 1.01 bars and still reads as 1 bar, and 0.3 s is 0.6
    // beat, so seconds are given. A tempo of 0 or below has no beat length, which leaves the bare
    // seconds.
    for (const auto& c : cases)
        EXPECT_EQ(projectdiff::moveText(c.seconds, c.tempo), QString::fromLatin1(c.text)) << c.seconds;
    EXPECT_EQ(projectdiff::panText(0.004), QStringLiteral("center"));
    EXPECT_EQ(projectdiff::panText(1.0), QStringLiteral("100% right"));
    EXPECT_EQ(projectdiff::signedDbText(0.0), QStringLiteral("+0.0 dB"));
}

namespace {

class VersionFiles : public ::testing::Test
{
protected:
    // Truncating lets a test rewrite a name it used before. The check is an EXPECT because
    // googletest's ASSERT macros need a function returning void. f closes as it leaves scope, so
    // the file is complete when the caller reads it.
    QString keep(const QString& name, const ProjectState& state)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(qCompress(QJsonDocument(state.toJson()).toJson(QJsonDocument::Compact), 9));
        return path;
    }
    static projectversions::Entry entry(const QString& path, const QString& label = {})
    {
        projectversions::Entry e;
        e.path = path;
        e.label = label;
        return e;
    }
    QTemporaryDir dir;
};

} // namespace

TEST_F(VersionFiles, LinesBetweenVersionsAndAgainstTheLiveProject)
{
    ProjectState older = song();
    ProjectState newer = song();
    newer.metadata.tempo = 128;
    const QString a = keep("a.mvv", older);
    const QString b = keep("b.mvv", newer);
    versionStateCache::Cache cache;
    EXPECT_EQ(versionChangeLines(cache, entry(a), entry(b)), QStringList{ "Tempo 120.00 -> 128.00 BPM" });
    EXPECT_TRUE(versionChangeLines(cache, entry(a), entry(dir.filePath("gone.mvv"))).isEmpty());

    ProjectState live = song();
    live.tracks.removeAt(0);
    // Drums is missing from the live project only. With the kept version as the old side that is a
    // removal; a label swaps the sides, and the same difference reads as an addition.
    EXPECT_EQ(liveChangeLines(entry(a), live), QStringList{ "Drums: Track removed (1 clip)" });
    // A copy from someone else is compared with the user's project as the old side.
    EXPECT_EQ(liveChangeLines(entry(a, "Their copy"), live), QStringList{ "Drums: Track added (1 clip)" });
    QFile broken(dir.filePath("broken.mvv"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write(qCompress("not json"));
    broken.close();
    EXPECT_TRUE(liveChangeLines(entry(broken.fileName()), live).isEmpty());
}

TEST_F(VersionFiles, TheStateCacheKeepsTheFourLatestReads)
{
    versionStateCache::Cache cache;
    QStringList paths;
    for (int i = 0; i < 5; ++i) {
        ProjectState s = song();
        s.metadata.projectName = QStringLiteral("v%1").arg(i);
        paths << keep(QStringLiteral("v%1.mvv").arg(i), s);
    }
    ProjectState got;
    for (const QString& p : paths)
        ASSERT_TRUE(versionStateCache::get(cache, p, got));
    // Entries stand oldest first: the fifth read pushed v0 out, which leaves v1 at the front.
    ASSERT_EQ(cache.entries.size(), versionStateCache::kCapacity);
    EXPECT_EQ(cache.entries.first().first, paths[1]);

    // v1 is still cached: a changed file is not read again; v0 was dropped and is.
    ProjectState changed = song();
    changed.metadata.projectName = "rewritten";
    keep("v1.mvv", changed);
    keep("v0.mvv", changed);
    ASSERT_TRUE(versionStateCache::get(cache, paths[1], got));
    EXPECT_EQ(got.metadata.projectName, QStringLiteral("v1"));
    ASSERT_TRUE(versionStateCache::get(cache, paths[0], got));
    EXPECT_EQ(got.metadata.projectName, QStringLiteral("rewritten"));
    EXPECT_FALSE(versionStateCache::get(cache, dir.filePath("none.mvv"), got));
    EXPECT_EQ(cache.entries.size(), versionStateCache::kCapacity);
}

TEST(ProjectDiff, TheContentHashIgnoresTheLineageOnly)
{
    ProjectState a = song();
    ProjectState b = song();
    b.metadata.lineage = { "abc", "def" };
    const QString hash = projectContentHash(a);
    EXPECT_EQ(hash.size(), 32);
    EXPECT_EQ(hash, hash.toLower());
    EXPECT_EQ(projectContentHash(b), hash);
    // A hash that ignored too much would pass the checks above, so moving one clip by a second has
    // to change it.
    b.tracks[0].clips[0].timelinePositionSeconds = 1;
    EXPECT_NE(projectContentHash(b), hash);
}
