// Collaboration packages: the zip and its manifest, package paths and the
// rewritten project, SFZ samples; the plug-in inventory; stand-ins laid and
// retired; a received package taken apart.
#include "services/collab/CollabClient.h"
#include "services/collab/CollabPackage.h"
#include "services/collab/CollabPlaces.h"
#include "services/collab/ShareExport.h"

#include "model/ProjectState.h"
#include "support/TestSandbox.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using morvellan::ClipState;
using morvellan::PluginState;
using morvellan::ProjectState;
using morvellan::TrackState;

QString place(const QString& name)
{
    return QString::fromStdString(testsupport::sandboxDir()) + "/collab-package/" + name;
}

// Creates the parent folders first, since QFile makes none, and replaces what the file held
// before. The QFile closes when the function returns, so the bytes are on disk for the python
// processes and the code under test.
QString writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// Leaves the other fields at their defaults; an absolute path and one relative to the project
// folder are both used by the tests.
ClipState audioClip(const QString& path)
{
    ClipState c;
    c.filePath = path;
    return c;
}

// Puts the clips on a single track, so tracks[0].clips[i] is the i-th clip handed in.
ProjectState withClips(const QList<ClipState>& clips)
{
    ProjectState s;
    TrackState t;
    t.clips = clips;
    s.tracks.append(t);
    return s;
}

// "name compress_type" per entry, read by python's zipfile.
QStringList zipEntries(const QByteArray& zip)
{
    const QString file = writeFile(place("read.zip"), zip);
    QProcess p;
    p.start("python3", {"-c", "import sys,zipfile\nfor i in zipfile.ZipFile(sys.argv[1]).infolist(): "
                              "print(i.filename, i.compress_type)",
                        file});
    // If python does not start or end in ten seconds, the output is empty or short and the
    // comparison in the test fails instead of hanging.
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// Runs the script lines with the open archive as z, then closes it, which is when zipfile writes
// the central directory. This allows archives that buildPackage would not make, such as one with
// its project in a subfolder.
QByteArray pythonZip(const QString& script)
{
    const QString file = place("made.zip");
    QProcess p;
    p.start("python3", {"-c", "import sys,zipfile,json\nz=zipfile.ZipFile(sys.argv[1],'w')\n" + script + "\nz.close()", file});
    p.waitForFinished(10000);
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Keeps the order of p.files, so the tests check the order of collection along with the names.
QStringList packagePaths(const collab::Package& p)
{
    QStringList out;
    for (const collab::PackageFile& f : p.files)
        out.append(f.path);
    return out;
}

// The slash in "My/Song" would make a folder inside the archive, so it becomes an underscore in
// the entry name. A name of nothing but blanks and dots leaves no usable text and falls back to
// "Project".
TEST(CollabPackage, TheZipHoldsProjectManifestAndPictureInOrder)
{
    const collab::Package p = collab::buildPackage(ProjectState(), place("empty"), "My/Song", {}, {"Synth", "Echo"},
                                                   QByteArray(3000, 'p'), nullptr);
    ASSERT_FALSE(p.zip.isEmpty());
    // The digest is that of the finished zip bytes, in lower-case hex, the form in which it is
    // later compared with a download.
    EXPECT_EQ(p.sha256, QString::fromLatin1(QCryptographicHash::hash(p.zip, QCryptographicHash::Sha256).toHex()));
    // The repeated picture shrinks, so everything is deflated (8).
    EXPECT_EQ(zipEntries(p.zip), QStringList({"My_Song.morvellan 8", "collab.json 8", "pictures/window.png 8"}));
    // QJsonObject hands out its keys sorted, so this list is alphabetical and says nothing about
    // the order of insertion.
    EXPECT_EQ(p.manifest.keys(),
              QStringList({"build", "files", "format", "maker", "name", "plugins", "projectId", "standIns"}));
    EXPECT_EQ(p.manifest["format"].toInt(), 1);
    EXPECT_EQ(p.manifest["build"].toInt(), 22);
    EXPECT_EQ(p.manifest["plugins"].toArray(), QJsonArray({"Synth", "Echo"}));
    EXPECT_TRUE(p.manifest["files"].toArray().isEmpty());

    // Noise does not shrink: stored (0). Without a picture there are two entries.
    QByteArray noise(4096, 0);
    // The fixed seed gives the same noise on each run. fillRange counts 32-bit words, hence 4096 /
    // 4 = 1024 of them.
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    const collab::Package stored = collab::buildPackage(ProjectState(), place("empty"), " . ", {}, {}, noise, nullptr);
    EXPECT_EQ(zipEntries(stored.zip).last(), "pictures/window.png 0");
    EXPECT_EQ(zipEntries(stored.zip).first(), "Project.morvellan 8");
    EXPECT_EQ(zipEntries(collab::buildPackage(ProjectState(), place("empty"), "A", {}, {}, {}, nullptr).zip).size(), 2);
}

// The picture alone is as large as the limit and, being noise, does not shrink. The project, the
// manifest and the zip's own headers then push the archive past it.
TEST(CollabPackage, AZipOverTheLimitIsDropped)
{
    QByteArray noise(qsizetype(collab::kPartBytes), 0);
    QRandomGenerator(3).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    const collab::Package p = collab::buildPackage(ProjectState(), place("big"), "Big", {}, {}, noise, nullptr);
    // An empty zip is how buildPackage reports the refusal, so callers must look at it before they
    // send. The digest stays empty as well, not the hash of no bytes.
    EXPECT_TRUE(p.zip.isEmpty());
    EXPECT_TRUE(p.sha256.isEmpty());
}

// Covers the naming rules in one project: equal file names from different folders, one file used
// twice, a name with an inner dot, relative paths, a file that is not there and a type that is not
// sent.
TEST(CollabPackage, PackagePathsAndTheRewrittenProject)
{
    const QString a = writeFile(place("songs/one/kick.wav"), "kick one");
    const QString b = writeFile(place("songs/two/kick.wav"), "kick two");
    const QString l1 = writeFile(place("songs/one/loop.01.wav"), "loop one");
    const QString l2 = writeFile(place("songs/two/loop.01.wav"), "loop two");
    writeFile(place("proj/Samples/snare.wav"), "snare");
    writeFile(place("proj/Audio/kick.wav"), "own kick");
    writeFile(place("proj/notes.pdf"), "pdf");
    ProjectState s = withClips({audioClip(a), audioClip(b), audioClip(a), audioClip(l1), audioClip(l2),
                                audioClip("Samples/snare.wav"), audioClip("Audio/kick.wav"), audioClip("gone.wav"),
                                audioClip("gone.wav"), audioClip(place("proj/notes.pdf"))});
    // This clip comes first, so its samplePath is the first mention of file a and gives it the
    // number 1. File b, in the next clip, gets 2, and the third clip, which names a again, reuses
    // kick_1.wav instead of adding a copy.
    s.tracks[0].clips[0].samplePath = a; // a pattern sample keeps its absolute text
    s.tracks[0].clips[0].kind = "pattern";
    s.tracks[0].clips[0].filePath.clear();

    // The number goes before the last suffix only: the second loop.01.wav becomes loop.01_1.wav,
    // not loop_1.01.wav.
    const collab::Package p = collab::buildPackage(s, place("proj"), "Paths", {}, {}, {}, nullptr);
    // The project's own "Audio/kick.wav" is held: the absolute kick files get numbers.
    EXPECT_EQ(packagePaths(p), QStringList({"Audio/kick_1.wav", "Audio/kick_2.wav", "Audio/loop.01.wav",
                                            "Audio/loop.01_1.wav", "Samples/snare.wav", "Audio/kick.wav"})
                                   .replaceInStrings("Samples/snare.wav", "Audio/snare.wav"));
    // gone.wav stands in two clips but is one missing file, so it counts once. notes.pdf exists
    // and is left out for its type, which is a separate count.
    EXPECT_EQ(p.missing, 1);
    EXPECT_EQ(p.notSent, 1);

    QStringList written;
    QProcess unzip;
    // The project is read out of the archive itself, as a receiver would get it; the ProjectState
    // given to buildPackage still holds the old paths.
    const QString zipFile = writeFile(place("paths.zip"), p.zip);
    unzip.start("python3", {"-c", "import sys,zipfile\nprint(zipfile.ZipFile(sys.argv[1]).read('Paths.morvellan').decode())",
                            zipFile});
    unzip.waitForFinished(10000);
    const ProjectState packed = ProjectState::fromJson(QJsonDocument::fromJson(unzip.readAllStandardOutput()).object());
    ASSERT_EQ(packed.tracks.size(), 1);
    for (const ClipState& c : packed.tracks[0].clips)
        written.append(c.filePath);
    // Only absolute paths of packed files are rewritten. "Samples/snare.wav" keeps its text
    // although the package path is "Audio/snare.wav", gone.wav stays as it was, and the unsent PDF
    // keeps its absolute path.
    EXPECT_EQ(written, QStringList({"", "Audio/kick_2.wav", "Audio/kick_1.wav", "Audio/loop.01.wav", "Audio/loop.01_1.wav",
                                    "Samples/snare.wav", "Audio/kick.wav", "gone.wav", "gone.wav", "Audio/notes.pdf"})
                           .replaceInStrings("Audio/notes.pdf", place("proj/notes.pdf")));
    EXPECT_EQ(packed.tracks[0].clips[0].samplePath, a);
}

// An SFZ file names its samples relative to itself. The one below its folder travels along and
// keeps its subfolder, so the reference still fits after unpacking; the one reached through ".."
// is counted in notSent.
TEST(CollabPackage, SfzSamplesComeAlongUnlessOutside)
{
    writeFile(place("inst/samples/a.wav"), "a");
    writeFile(place("other/b.wav"), "b");
    const QString sfz = writeFile(place("inst/piano.sfz"), "<region> sample=samples/a.wav\n<region> sample=../other/b.wav\n");
    const ProjectState s = withClips({audioClip(sfz)});
    const collab::Package p = collab::buildPackage(s, place("inst"), "Piano", {}, {}, {}, nullptr);
    EXPECT_EQ(packagePaths(p), QStringList({"Audio/piano.sfz", "Audio/samples/a.wav"}));
    EXPECT_EQ(p.notSent, 1);
    const collab::SendPreview preview = collab::previewFiles(s, place("inst"), nullptr);
    // The preview arrives at 3 here, where the package holds 2 files and reports 1 as not sent, so
    // the two numbers must not be taken for the same thing.
    EXPECT_EQ(preview.files, 3);
}

// Three clips use one excluded file. The package result counts clips that lose their audio, giving
// 3, while the preview counts distinct files, giving 1.
TEST(CollabPackage, ExcludedFilesCountPerReferenceInPackagesAndOnceInPreviews)
{
    const QString x = writeFile(place("ex/x.wav"), "x");
    const ProjectState s = withClips({audioClip(x), audioClip(x), audioClip(x)});
    const auto excluded = [](const QString& path) { return path.endsWith("x.wav"); };
    EXPECT_EQ(collab::buildPackage(s, place("ex"), "Ex", {}, {}, {}, excluded).excluded, 3);
    EXPECT_EQ(collab::previewFiles(s, place("ex"), excluded).excluded, 1);
}

// An empty stock id marks a plug-in that the other side may lack. Channel -1 is reported as
// "master or unrouted", and channel 0 as "Track 1".
PluginState plugin(int id, const QString& name, const QString& role, int channel, const QString& stock = {})
{
    PluginState p;
    p.refId = id;
    p.name = name;
    p.role = role;
    p.mixerChannel = channel;
    p.stockUid = stock;
    return p;
}

ClipState patternClip(const QString& patternId, int pluginId, int track = 0)
{
    ClipState c;
    c.kind = "pattern";
    c.patternId = patternId;
    c.pluginId = pluginId;
    c.trackIndex = track;
    c.clipLengthSeconds = 4;
    return c;
}

// The same project is taken through the three modes, so differences in the result come from the
// options alone. Two plug-ins are both called Echo, to show that names are listed once while
// places are listed apart.
TEST(ShareInventory, WhatTheCollaboratorCannotPlay)
{
    ProjectState s;
    s.plugins = {plugin(1, "Synth X #2", "instrument", 0), plugin(2, "Echo", "effect", -1),
                 plugin(3, "Echo", "effect", 0), plugin(4, "Drum", "instrument", 1, "morvellan.drums"),
                 plugin(1900000000, "Lost", "instrument", 2)};
    TrackState t0;
    t0.clips = {patternClip("p1", 1, 0), audioClip("a.wav")};
    TrackState t1;
    t1.clips = {patternClip("p1", 1, 1), patternClip("lost", 1900000000, 1)};
    t1.clips.first().isMuted = true;
    s.tracks = {t0, t1};

    // In mode 0 nothing counts as unplayable and nothing is rendered, yet the plug-in that is not
    // loaded here is still reported.
    shareexport::Options none;
    none.mode = 0;
    const shareexport::Inventory zero = shareexport::takeInventory(s, none);
    EXPECT_TRUE(zero.cantPlayIds.isEmpty());
    EXPECT_TRUE(zero.jobs.isEmpty());
    EXPECT_EQ(zero.notLoaded, QList<QString>({"Lost"}));

    shareexport::Options stockOnly;
    stockOnly.mode = 1;
    const shareexport::Inventory inv = shareexport::takeInventory(s, stockOnly);
    // The names are sorted and free of repeats. Drum is absent because its stock id means the
    // collaborator has it.
    EXPECT_EQ(inv.cantPlayNames, QList<QString>({"Echo", "Lost", "Synth X #2"}));
    ASSERT_EQ(inv.jobs.size(), 1); // the muted clip and the one not loaded here stay notes
    EXPECT_EQ(inv.jobs[0].trackIndex, 0);
    EXPECT_EQ(inv.patternIds, QList<QString>({"p1"}));
    // The audio clip keeps channel 0 live.
    EXPECT_EQ(inv.notHeard, QList<QString>({"Echo (master or unrouted)", "Echo on Track 1"}));

    // Their plug-ins are given in lower case and without instance numbers: "synth x" has to match
    // "Synth X #2", or a render would be asked for.
    shareexport::Options theirs;
    theirs.mode = 2;
    theirs.theirPlugins = {"synth x", "echo", "lost"};
    EXPECT_TRUE(shareexport::takeInventory(s, theirs).jobs.isEmpty());
}

// The loop length and the file length are separate because a render may ring on after its loop:
// with 4 and 6 there are 2 s of tail.
shareexport::PatternRender render(double loop, double file)
{
    shareexport::PatternRender r;
    r.path = "/renders/Beat (bounce).wav";
    r.loopSeconds = loop;
    r.fileSeconds = file;
    r.name = "Beat";
    r.hash = "h";
    r.sampleRate = 48000;
    return r;
}

// One laid audio clip in seconds: where it starts on the timeline, how long it sounds, where in
// the render it begins, and its fades. The order of the fields matters, as the tests fill them by
// position.
struct Piece
{
    double at, length, fileStart, fadeIn, fadeOut;
};

// Lays the render for a single pattern clip and returns the pieces from the new track, which is
// appended behind the source at index 1. The source must end up muted, or both would sound
// together.
QList<Piece> placed(const ClipState& source, double loop, double file, double secondsPerStep = 0.125)
{
    ProjectState s;
    TrackState t;
    t.trackId = 0;
    t.trackName = "Drums";
    t.clips = {source};
    s.tracks = {t};
    shareexport::Inventory inv;
    inv.jobs = {shareexport::RenderJob{0, 0, source.patternId}};
    shareexport::placePatternRenders(s, inv, {{source.patternId, render(loop, file)}}, secondsPerStep);
    QList<Piece> out;
    EXPECT_TRUE(s.tracks[0].clips[0].isMuted);
    // value(1) gives an empty track if none was added, so a failure shows as a wrong number of
    // pieces and not as an index out of range.
    for (const ClipState& c : s.tracks.value(1).clips)
        out.append({c.timelinePositionSeconds, c.clipLengthSeconds, c.sourceWindowStartSeconds, c.fadeInSeconds,
                    c.fadeOutSeconds});
    return out;
}

// The size check must come first, since it ends the function before the loop can index past the
// shorter list. Times are sums and products of doubles and get a tolerance; the fades are fixed
// values and are compared exactly.
void expectPieces(const QList<Piece>& got, const QList<Piece>& want, const char* what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (int i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].at, want[i].at, 1e-9) << what << i;
        EXPECT_NEAR(got[i].length, want[i].length, 1e-9) << what << i;
        EXPECT_NEAR(got[i].fileStart, want[i].fileStart, 1e-9) << what << i;
        EXPECT_EQ(got[i].fadeIn, want[i].fadeIn) << what << i;
        EXPECT_EQ(got[i].fadeOut, want[i].fadeOut) << what << i;
    }
}

TEST(StandIns, PiecesCoverThePatternClip)
{
    ClipState looping = patternClip("p", 1);
    looping.timelinePositionSeconds = 1;
    looping.clipLengthSeconds = 10;
    // The clip runs from 1 to 11 s: full passes at 1 and 5, then 2 s from 9. That last pass is cut
    // inside the loop and needs the short fade out to avoid a click.
    expectPieces(placed(looping, 4, 6), {{1, 4, 0, 0, 0}, {5, 4, 0, 0, 0}, {9, 2, 0, 0, 0.005}}, "10 s on 4 s");
    // The clip is exactly one loop long, so the single piece may run on into the tail and lasts
    // the 6 s of the file.
    looping.clipLengthSeconds = 4;
    expectPieces(placed(looping, 4, 6), {{1, 6, 0, 0, 0}}, "runs into the tail");
    ClipState once = looping;
    once.patternLoops = false;
    once.clipLengthSeconds = 10;
    // Without looping the render is laid once and ends with its file, 6 s into the 10 s clip.
    expectPieces(placed(once, 4, 6), {{1, 6, 0, 0, 0}}, "no loop");
    looping.clipLengthSeconds = 10;
    looping.patternOffsetSteps = 6;
    // Six steps of 0.125 s skip 0.75 s, so the first piece has 4 - 0.75 = 3.25 s left and fades
    // in, as it starts inside the file. Later passes begin at 0 again, and 11 - 8.25 leaves 2.75
    // s.
    expectPieces(placed(looping, 4, 6), {{1, 3.25, 0.75, 0.003, 0}, {4.25, 4, 0, 0, 0}, {8.25, 2.75, 0, 0, 0.005}},
                 "offset");
}

// Both clips of the track share one new audio track. It takes the sort key after its source, 3 + 1
// = 4, in the same parent, so the sibling that held 4 has to move to 5.
TEST(StandIns, AudioTracksSortAfterTheirSourceAndStopAt128)
{
    ProjectState s;
    TrackState drums;
    drums.trackId = 0;
    drums.trackName = "Drums";
    drums.parentTrack = 7;
    drums.sortKey = 3;
    drums.clips = {patternClip("p", 1), patternClip("p", 1)};
    drums.clips[1].timelinePositionSeconds = 8;
    TrackState sibling;
    sibling.trackId = 1;
    sibling.parentTrack = 7;
    sibling.sortKey = 4;
    s.tracks = {drums, sibling};
    shareexport::Inventory inv;
    inv.jobs = {{0, 0, "p"}, {0, 1, "p"}};
    const shareexport::PlaceCounts counts = shareexport::placePatternRenders(s, inv, {{"p", render(4, 4)}}, 0.125);
    EXPECT_EQ(counts.placed, 2);
    ASSERT_EQ(s.tracks.size(), 3);
    EXPECT_EQ(s.tracks[2].trackName, "Drums (audio)");
    EXPECT_EQ(s.tracks[2].sortKey, 4);
    EXPECT_EQ(s.tracks[2].parentTrack, 7);
    EXPECT_EQ(s.tracks[1].sortKey, 5);
    EXPECT_EQ(s.tracks[2].clips.size(), 2);
    EXPECT_EQ(s.tracks[2].clips[0].clipId, 1);
    EXPECT_EQ(s.tracks[2].clips[1].clipId, 2);
    // The end offset counts samples of the render: 4 s at 48000 per second, 192000.
    EXPECT_EQ(s.tracks[2].clips[0].sourceSampleOffsetEnd, 4 * 48000);
    EXPECT_EQ(s.metadata.activeTrackCount, 3);
    // The list names each file relative to the folder passed in, since the sender's absolute path
    // means nothing on another machine.
    const QJsonArray listed = shareexport::listStandIns(s, "/renders");
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed[0].toObject()["file"].toString(), "Beat (bounce).wav");
    EXPECT_EQ(listed[1].toObject()["start"].toDouble(), 8);

    ProjectState full;
    TrackState last;
    // Track ids end at 127, so no new track fits after this one. The job is counted as failed and
    // its source must stay unmuted, or the part would fall silent with nothing in its place.
    last.trackId = 127;
    last.clips = {patternClip("p", 1)};
    full.tracks = {last};
    inv.jobs = {{0, 0, "p"}};
    EXPECT_EQ(shareexport::placePatternRenders(full, inv, {{"p", render(4, 4)}}, 0.125).failed, 1);
    EXPECT_FALSE(full.tracks[0].clips[0].isMuted);
}

TEST(StandIns, RetiringRemovesOnlyUntouchedStandInsOfPlayablePatterns)
{
    ProjectState s;
    TrackState t;
    t.clips = {patternClip("a", 1), patternClip("b", 1), patternClip("c", 1)};
    t.clips[1].timelinePositionSeconds = 10;
    t.clips[2].timelinePositionSeconds = 20;
    s.tracks = {t};
    shareexport::Inventory inv;
    inv.jobs = {{0, 0, "a"}, {0, 1, "b"}, {0, 2, "c"}};
    shareexport::placePatternRenders(s, inv, {{"a", render(4, 4)}, {"b", render(4, 4)}, {"c", render(4, 4)}}, 0.125);
    // The list has to be taken before the edits below, because it holds the original places and
    // lengths against which retiring compares.
    const QJsonArray standIns = shareexport::listStandIns(s, "/renders");
    ASSERT_EQ(standIns.size(), 3);
    s.tracks[1].clips[1].clipLengthSeconds = 2;           // b shortened
    s.tracks[1].clips[2].timelinePositionSeconds += 0.01; // c moved
    QJsonArray withUnplayable = standIns;
    const collab::StandInOutcome out = collab::retireStandIns(s, withUnplayable, [](const QString&) { return true; });
    EXPECT_EQ(out.retired, 1);
    // Both edited clips stay on the audio track, but only one of them counts as kept.
    EXPECT_EQ(out.kept, 1);
    EXPECT_EQ(out.keptNames, QList<QString>({"Beat"}));
    EXPECT_FALSE(s.tracks[0].clips[0].isMuted);
    EXPECT_TRUE(s.tracks[0].clips[1].isMuted);
    EXPECT_EQ(s.tracks[1].clips.size(), 2);

    // With no playable pattern nothing may be retired, whatever state the clips are in.
    const collab::StandInOutcome none = collab::retireStandIns(s, standIns, [](const QString&) { return false; });
    EXPECT_EQ(none.retired, 0);
}

// Unpacks archives without a service. The address is plain http to a host that is not loopback,
// which the client refuses, so a job that still needs media ends with ok false.
class Unpacking : public ::testing::Test
{
protected:
    void SetUp() override { QSettings().setValue("sharing/serviceUrl", "http://offline.example"); }

    // Runs one job and waits for its end. The flag is cleared before unpacking starts, because
    // done may be called before unpackPackage returns as well as later from the event loop.
    std::shared_ptr<collab::Job> unpack(const QByteArray& zip, const QString& folder, const QStringList& reuse = {})
    {
        auto job = std::make_shared<collab::Job>();
        job->folder = folder;
        job->reuseFolders = reuse;
        job->done = [this](bool ok, const QString& message, const QJsonObject&) {
            ended = true;
            this->ok = ok;
            this->message = message;
        };
        client.receiveJob = job;
        ended = false;
        collab::unpackPackage(client, job, zip);
        QTest::qWaitFor([&] { return ended; }, 5000);
        return job;
    }

    // Declared before the client, which holds its address, so it is built first and destroyed
    // last.
    QObject owner;
    collab::Client client{&owner};
    bool ended = false;
    bool ok = false;
    QString message;
};

// A project counts only at the top level of the archive: sub/Song.morvellan is a valid entry but
// gives the same answer as no project.
TEST_F(Unpacking, ArchivesWithoutAProjectOrNoArchiveAtAll)
{
    unpack("this is not a zip", place("un/none"));
    EXPECT_EQ(message, "The project that arrived could not be read.");
    unpack(pythonZip("z.writestr('sub/Song.morvellan','{}')\nz.writestr('collab.json','{}')"), place("un/sub"));
    EXPECT_EQ(message, "The download held no project.");
}

// Entries with a path out of the folder, an absolute path, another folder or a malformed digest
// are passed over without failing the job. Each has its own size, so a wrong totalBytes hints at
// the entry that slipped through.
TEST_F(Unpacking, UnsafeEntriesAreSkippedAndIntactMediaReused)
{
    const QByteArray kick = "kick bytes";
    const QString kickSha = QString::fromLatin1(QCryptographicHash::hash(kick, QCryptographicHash::Sha256).toHex());
    const QString reuse = place("un/mine");
    writeFile(reuse + "/Audio/kick.wav", kick);
    // The raw string keeps both backslashes, and JSON reads them as one, so the last path arrives
    // as Audio\kick.wav and must land in Audio/kick.wav. Its size, 10, is the length of the kick
    // bytes.
    const QString manifest = QString(R"({"format":1,"files":[
        {"path":"../evil.wav","sha256":"%1","bytes":1},
        {"path":"/tmp/abs.wav","sha256":"%1","bytes":2},
        {"path":"Other/x.wav","sha256":"%1","bytes":4},
        {"path":"audio/short.wav","sha256":"abc","bytes":8},
        {"path":"Audio\\kick.wav","sha256":"%2","bytes":10}]})")
                                 .arg(QString(64, 'a'), kickSha);
    // Python's string literal would swallow one backslash of each pair, so they are doubled to
    // reach collab.json unchanged.
    const QByteArray zip = pythonZip("z.writestr('My Song.morvellan','{}')\nz.writestr('collab.json', '''"
                                     + QString(manifest).replace("\\", "\\\\")
                                     + "''')\nz.writestr('pictures/window.png','png')");
    const QString folder = place("un/theirs");
    std::shared_ptr<collab::Job> job = unpack(zip, folder, {reuse});
    EXPECT_TRUE(ok) << message.toStdString();
    EXPECT_EQ(job->projectFile, folder + "/My Song.morvellan");
    EXPECT_TRUE(QFile::exists(folder + "/window.png"));
    EXPECT_TRUE(QFile::exists(folder + "/collab.json"));
    // Only media still to be fetched count here. The kick was found by its digest in the reuse
    // folder and copied, and the other entries were dropped.
    EXPECT_EQ(job->totalBytes, 0);
    QFile copied(folder + "/Audio/kick.wav");
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), kick);
    // "../evil.wav" seen from un/theirs would be un/evil.wav, so that is the place to look.
    EXPECT_FALSE(QFile::exists(place("un/evil.wav")));

    // A second time nothing is fetched or copied.
    job = unpack(zip, folder);
    EXPECT_TRUE(ok);
    EXPECT_EQ(job->totalBytes, 0);

    // Without the reuse folder a changed file is left to fetch.
    writeFile(folder + "/Audio/kick.wav", "changed");
    job = unpack(zip, folder);
    EXPECT_FALSE(ok); // the fetch is refused offline
    EXPECT_EQ(job->totalBytes, 10);
}

} // namespace
