// A project's sounds bin, colours, rows and restore through the window: the
// bin's rows and roles as applied and as built, refused files, the colour
// sequence after a load, looped folder chains, and what the stepped restore
// says while and after it runs.

#include "ui/mainwindow/project/ProjectLive.h"

#include "app/core/ActionRegistry.h"
#include "model/MarkerState.h"
#include "ui/kit/CenterNotice.h"
#include "ui/mainwindow/audio/AudioClips.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/project/ProjectWarmUp.h"
#include "ui/mainwindow/tracks/WindowTracks.h"
#include "ui/mixer/MixerView.h"
#include "ui/timeline/AssetBinList.h"
#include "ui/timeline/TimelineRows.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackTree.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <atomic>

#include "ProjectApplyTestSupport.h"

#include <gtest/gtest.h>

namespace {

/** A short silent 16-bit mono WAV file. */
bool writeWav(const QString& path, int frames = 441)
{
    // The file is flushed and closed when f goes out of scope, so a caller can load it straight
    // after the return. Opening does not create folders: with a missing parent folder the function
    // returns false.
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    // Both helpers write the bytes in the machine's memory order, while a WAV header is
    // little-endian, so the files come out right on little-endian machines.
    auto u32 = [&f](quint32 v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&f](quint16 v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    // One mono 16-bit sample takes two bytes: the default 441 frames make 882 bytes, which is 10
    // ms at 44100 Hz.
    const quint32 data = quint32(frames) * 2;
    f.write("RIFF");
    // The RIFF size counts what follows this field: 4 bytes of form type, 24 of format chunk, 8 of
    // data chunk header, then the samples. For 882 bytes of data that is 918, in a file of 926.
    u32(36 + data);
    f.write("WAVEfmt ");
    // The format chunk has to agree with itself: 16 bytes long, PCM, one channel, 44100 frames a
    // second, 88200 bytes a second (44100 * 2), 2 bytes a frame, 16 bits a sample.
    u32(16);
    u16(1);
    u16(1);
    u32(44100);
    u32(88200);
    u16(2);
    u16(16);
    f.write("data");
    u32(data);
    f.write(QByteArray(int(data), '\0'));
    return true;
}

using projecttest::json;
using projecttest::waitFor;

morvellan::AssetState asset(const QString& path, const QString& name, const QString& group)
{
    morvellan::AssetState a;
    a.path = path;
    a.name = name;
    a.groupId = group;
    return a;
}

} // namespace

// One state goes through the whole circle: applied to a window, checked row by row, built again
// and compared as JSON, then passed through a second window, which a new project finally empties.
// Later steps use what earlier ones built, so the order matters.
TEST(ProjectAssets, TheBinComesBackWithItsFoldersNamesAndEdits)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString kick = dir.filePath(QStringLiteral("kick.wav"));
    const QString snare = dir.filePath(QStringLiteral("snare.wav"));
    const QString pad = dir.filePath(QStringLiteral("Audio/pad.wav"));
    // The folder has to be there before the loop below writes the pad into it.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Audio")));
    for (const QString& p : { kick, snare, pad })
        ASSERT_TRUE(writeWav(p));

    morvellan::ProjectState s;
    s.metadata.activeTrackCount = 16; // as a build writes it
    // The first folder is closed, which hides its two files further down. The second one's sole
    // member is a file that is not written, so it gets no row but must still survive the build.
    s.assetGroups = { { QStringLiteral("assetgrp_7"), QStringLiteral("Drums"), true },
                      { QStringLiteral("assetgrp_9"), QStringLiteral("Never"), false } };
    morvellan::AssetState edited = asset(pad, QStringLiteral("Kick"), QString()); // the name is taken: made unique
    // The trim and the fade have to fit into the 10 ms test file: 2 ms and 1 ms do.
    edited.trimStartSeconds = 0.002;
    edited.timeStretchRatio = 1.25;
    edited.audioEdit.present = true;
    edited.audioEdit.gainDb = -3.0;
    edited.audioEdit.reversed = true;
    edited.audioEdit.fadeInSeconds = 0.001;
    s.assetBin = { asset(kick, QStringLiteral("Kick"), QStringLiteral("assetgrp_7")),
                   asset(snare, QStringLiteral("Snare"), QStringLiteral("assetgrp_7")),
                   asset(dir.filePath(QStringLiteral("gone.wav")), QStringLiteral("Gone"), QStringLiteral("assetgrp_9")),
                   edited,
                   asset(kick, QStringLiteral("Kick again"), QString()) }; // listed twice: two rows

    MainWindow w;
    w.headless = true;
    w.applyProjectState(s);
    AssetBinList* bin = w.assetList.data();
    ASSERT_TRUE(bin);
    ASSERT_EQ(bin->count(), 5); // a folder and four files; the missing file and its group are left out

    // What one row must show. For a file row, collapsed and members are empty variants, which
    // stand for roles that were not set, not for false or 0.
    struct Row {
        QString text, path, label, group;
        bool folder;
        QVariant collapsed, members;
        bool hidden;
    };
    // A folder's row stands before its members. The pad's row shows the made-unique name, and the
    // kick's path appears twice because the bin lists it twice.
    const Row expected[] = {
        { "Drums", "", "Drums", "assetgrp_7", true, true, 2, false },
        { "Kick", kick, "Kick", "assetgrp_7", false, {}, {}, true }, // in a closed folder
        { "Snare", snare, "Snare", "assetgrp_7", false, {}, {}, true },
        { "Kick (1)", pad, "Kick (1)", "", false, {}, {}, false },
        { "Kick again", kick, "Kick again", "", false, {}, {}, false },
    };
    // The rows keep their facts under plain role numbers: 256 the path, 318 the label, 319 the
    // group id, 320 whether it is a folder, 321 whether that is closed, 322 how many members it
    // has.
    for (int r = 0; r < 5; ++r) {
        const QListWidgetItem* item = bin->item(r);
        const Row& e = expected[r];
        EXPECT_EQ(item->text(), e.text) << r;
        EXPECT_EQ(item->data(256).toString(), e.path) << r;
        EXPECT_EQ(item->data(318).toString(), e.label) << r;
        EXPECT_EQ(item->data(319).toString(), e.group) << r;
        EXPECT_EQ(item->data(320).toBool(), e.folder) << r;
        EXPECT_EQ(item->data(321), e.collapsed) << r;
        EXPECT_EQ(item->data(322), e.members) << r;
        EXPECT_EQ(item->isHidden(), e.hidden) << r;
    }
    EXPECT_TRUE(w.audioClips().editMemory.contains(pad));
    // Four file rows but three distinct paths: the kick's two rows count once here.
    EXPECT_EQ(w.audioClips().assetFiles.size(), 3);

    // Built: the rows' groups, the files under their shown names, the edits as applied; the missing
    // file and its folder are kept after them as the file had them, so saving loses neither.
    morvellan::ProjectState want = s;
    // The bin was kick, snare, gone, pad, kick again. Moving entry 2 to the end makes it kick,
    // snare, pad, kick again, gone, so the rename below finds the pad at index 2 and has to come
    // after the move.
    want.assetBin.move(2, 4);
    want.assetBin[2].name = QStringLiteral("Kick (1)");
    const morvellan::ProjectState built = w.buildProjectState();
    EXPECT_EQ(json(built), json(want));

    // In a second window, from the written file, with the pad named relative to the project's folder.
    morvellan::ProjectState written = morvellan::ProjectState::fromJson(built.toJson());
    written.assetBin[2].path = QStringLiteral("Audio/pad.wav");
    MainWindow other;
    other.headless = true;
    // Must be set before the apply, which resolves the relative pad path against it. It can be
    // cleared right after, since the row then holds the absolute path.
    other.mediaBaseFolder = dir.path();
    other.applyProjectState(written);
    other.mediaBaseFolder.clear();
    ASSERT_EQ(other.assetList->count(), 5);
    EXPECT_EQ(other.assetList->item(3)->data(256).toString(), pad);
    other.currentProjectPath = dir.filePath(QStringLiteral("song.morvellan"));
    const morvellan::ProjectState again = other.buildProjectState();
    EXPECT_EQ(again.assetBin[2].path, "Audio/pad.wav") << "a path keeps the form the file gave it";
    // These edits have been through JSON and two windows, so a value lost in either direction
    // shows up here.
    EXPECT_EQ(again.assetBin[2].audioEdit, want.assetBin[2].audioEdit);
    EXPECT_EQ(again.assetGroups, want.assetGroups);
    EXPECT_EQ(again.assetBin.last(), want.assetBin.last()) << "the missing file's entry travels on";

    // A new project empties the bin and its tables (the actions reach the newest window).
    ASSERT_TRUE(Actions::trigger(QStringLiteral("file.new")));
    EXPECT_EQ(other.assetList->count(), 0);
    EXPECT_TRUE(other.audioClips().assetFiles.isEmpty());
    EXPECT_TRUE(other.audioClips().editMemory.isEmpty());
    // The bin built here also covers the missing file's entry, which has no row: a new project
    // must drop that too, or it would be saved into the next song.
    EXPECT_TRUE(other.buildProjectState().assetBin.isEmpty());
}

// Works on a bare list widget and on plain strings, so the row and path helpers are checked
// without a window.
TEST(ProjectAssets, FolderRowsAndPaths)
{
    QListWidget list;
    for (const char* t : { "a", "b", "c" })
        list.addItem(QString::fromLatin1(t));
    QListWidgetItem* folder = projectlive::insertFolderRow(&list, QStringLiteral("assetgrp_2"), QStringLiteral("Loops"), 1000);
    ASSERT_TRUE(folder);
    EXPECT_EQ(list.row(folder), 3) << "past the end: appended";
    EXPECT_TRUE(folder->data(320).toBool());
    EXPECT_EQ(folder->data(319).toString(), "assetgrp_2");
    // A new folder starts open and without members, with both roles set.
    EXPECT_EQ(folder->data(321).toBool(), false);
    EXPECT_EQ(folder->data(322).toInt(), 0);
    EXPECT_EQ(folder->data(318).toString(), "Loops");
    EXPECT_TRUE(folder->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(folder->flags() & Qt::ItemIsDragEnabled);
    EXPECT_EQ(list.row(projectlive::insertFolderRow(&list, QStringLiteral("g"), QStringLiteral("First"), 0)), 0);
    EXPECT_EQ(projectlive::insertFolderRow(nullptr, QStringLiteral("g"), QStringLiteral("x"), 0), nullptr);

    // The four cases: a relative path is joined to the base, without a base it is just cleaned, an
    // absolute path ignores the base, and an empty path stays empty instead of turning into the
    // base folder.
    EXPECT_EQ(projectlive::resolvePathAgainst(QStringLiteral("Audio/a.wav"), QStringLiteral("/songs/one")),
              "/songs/one/Audio/a.wav");
    EXPECT_EQ(projectlive::resolvePathAgainst(QStringLiteral("Audio/../a.wav"), QString()), "a.wav");
    EXPECT_EQ(projectlive::resolvePathAgainst(QStringLiteral("/x/./b.wav"), QStringLiteral("/songs")), "/x/b.wav");
    EXPECT_EQ(projectlive::resolvePathAgainst(QString(), QStringLiteral("/songs")), "");
}

TEST(ProjectAssets, AFileAddedTwiceAndAFileThatDidNotDecode)
{
    QTemporaryDir dir;
    // The folder must really exist: some systems walk "sub/../good.wav" part by part and would not
    // find the file without it.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("sub")));
    const QString good = dir.filePath(QStringLiteral("good.wav"));
    ASSERT_TRUE(writeWav(good));
    MainWindow w;
    w.headless = true;
    // An empty project first, so the row counts below start from an empty bin.
    w.applyProjectState(morvellan::ProjectState());
    AssetBinList* bin = w.assetList.data();
    ASSERT_TRUE(bin);

    // Stored clean; once without force, twice with it.
    ASSERT_TRUE(w.addAssetFile(dir.filePath(QStringLiteral("sub/../good.wav")), false));
    EXPECT_EQ(bin->item(0)->data(256).toString(), good);
    // True means the file is accepted, not that a row was added: the count stays at 1 without
    // force and goes to 2 with it.
    EXPECT_TRUE(w.addAssetFile(good, false));
    EXPECT_EQ(bin->count(), 1);
    EXPECT_TRUE(w.addAssetFile(good, true));
    EXPECT_EQ(bin->count(), 2);
    EXPECT_FALSE(w.addAssetFile(dir.filePath(QStringLiteral("notes.txt")), true)) << "not a sound file";

    // A file that does not decode: refused afterwards, even forced, and even changed within 2000 ms.
    const QString bad = dir.filePath(QStringLiteral("bad.wav"));
    {
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a sound at all");
    }
    // The add itself succeeds, because the failure to decode becomes known only later. The
    // refusals below hold only once it is recorded, hence the wait.
    ASSERT_TRUE(w.addAssetFile(bad, false));
    ASSERT_TRUE(waitFor([&] { return w.isKnownLoadFailure(bad); }));
    // Counted after the failure is recorded, so the last check sees just what the two refused adds
    // do to the bin.
    const int rows = bin->count();
    EXPECT_FALSE(w.addAssetFile(bad, true));
    {
        // Opening for writing truncates the file, and the new text is 33 bytes instead of 18, so
        // the refusal cannot depend on the file being unchanged. The block closes the file before
        // the next add.
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("something else, still not a sound");
    }
    EXPECT_FALSE(w.addAssetFile(bad, true));
    EXPECT_EQ(bin->count(), rows);
}

TEST(ProjectColours, NewTracksGoOnFromTheLongestUnusedRun)
{
    const QList<QColor>& palette = markers::paletteColors();
    // The cursor expected below depends on the palette's length, so a palette of another size
    // stops the test here.
    ASSERT_EQ(palette.size(), 48);
    morvellan::ProjectState s;
    for (int t : { 0, 1 }) {
        morvellan::TrackState track;
        track.trackId = t;
        track.sortKey = t;
        track.trackName = QStringLiteral("T%1").arg(t);
        track.trackColorHex = palette[t == 0 ? 0 : 2].name();
        s.tracks.append(track);
    }
    morvellan::PatternState pattern;
    pattern.id = QStringLiteral("pattern_1");
    pattern.name = QStringLiteral("Riff");
    pattern.color = palette[4].name(); // a pattern's colour counts as used too
    s.patterns = { pattern };
    MainWindow w;
    w.headless = true;
    w.applyProjectState(s);
    // Colours 0, 2 and 4 are used. The unused runs are 1, 3 and 5 to 47; the last is the longest,
    // and the cursor rests on the used colour just before it, 4.
    EXPECT_EQ(windowColourCursor(w), 4);
    EXPECT_EQ(w.trackColors[1].name(), palette[2].name());

    // A project without colours leaves the sequence to start afresh.
    w.applyProjectState(morvellan::ProjectState());
    EXPECT_EQ(windowColourCursor(w), -1);
}

TEST(ProjectRows, ALoopedParentChainEnds)
{
    // Written into the tree directly, past the load's repair: 0 -> 1 -> 2 -> 0.
    TrackTree tree;
    // Tree and rows need the same track count. Track 3 stays outside the loop and shows what an
    // ordinary row must still look like.
    tree.setTrackCount(4);
    for (int t = 0; t < 3; ++t) {
        tree.kinds[t] = TrackTree::Folder;
        tree.parents[t] = (t + 1) % 3;
    }
    // A walk up the parents without a limit would never return here. The check bounds the depth
    // and does not ask for an exact value, as a loop has no true depth.
    EXPECT_LE(tree.folderDepth(0), 129);
    TimelineRows rows;
    rows.tree = &tree;
    rows.setTrackCount(4);
    rows.rebuild();
    ASSERT_TRUE(rows.trackRow(3));
    EXPECT_EQ(rows.trackRow(3)->depth, 0);
    for (int t = 0; t < 3; ++t) {
        ASSERT_TRUE(rows.trackRow(t)) << t;
        EXPECT_LE(rows.trackRow(t)->depth, 129) << t;
    }
    // Closing a folder inside the loop makes the rebuild look for closed parents along the looped
    // chain. It must end again, and track 3, which has no parent in the loop, must stay visible.
    tree.collapsed[1] = true;
    rows.rebuild();
    EXPECT_FALSE(rows.trackRow(3)->hidden);
}

TEST(ProjectBuild, SmallMixChangesAndAPluginThatDidNotLoad)
{
    morvellan::ProjectState s;
    // The list index is not the track id: tracks[0] is track 2 and tracks[1] is track 5.
    for (int t : { 2, 5 }) {
        morvellan::TrackState track;
        track.trackId = t;
        track.sortKey = t;
        track.trackName = QStringLiteral("Track %1").arg(t + 1);
        s.tracks.append(track);
    }
    s.tracks[0].panLevel = 0.00005; // below what counts as a change
    s.tracks[1].widthLevel = 0.5;
    morvellan::PluginState gone;
    gone.refId = 4;
    gone.name = QStringLiteral("Gone");
    gone.path = QStringLiteral("/nowhere/Gone.vst3");
    gone.mixerChannel = 5;
    // The length is given explicitly: the 16 characters without the closing zero.
    gone.stateChunk = QByteArray("the sound it had", 16);
    gone.tabAlias = QStringLiteral("Lead");
    s.plugins = { gone };
    morvellan::AutomationLaneState lane;
    lane.laneId = 1;
    lane.name = QStringLiteral("Cutoff");
    lane.targetKind = 2;
    lane.trackIndex = 5;
    lane.parentTrack = 5;
    lane.pluginRefId = 4;
    lane.paramId = 7;
    s.automation = { lane };

    MainWindow w;
    w.headless = true;
    // An id of -1 tells the window that the plug-in did not load.
    w.projectPluginLoader = [](const morvellan::PluginState&, QList<int>*) { return -1; };
    w.applyProjectState(s);
    const morvellan::ProjectState built = w.buildProjectState();
    // Track 2 has just its numbered name and a pan of 0.00005, too small to count, so the build
    // leaves it out. Track 5 stays with its width of 0.5.
    ASSERT_EQ(built.tracks.size(), 1) << json(built);
    EXPECT_EQ(built.tracks[0].trackId, 5);
    EXPECT_DOUBLE_EQ(built.tracks[0].widthLevel, 0.5);

    // Written back as it came, under the id that marks it as not loaded; its lane follows.
    ASSERT_EQ(built.plugins.size(), 1);
    morvellan::PluginState back = built.plugins[0];
    // The record leaves with a new id instead of 4. The lane must carry the same new id, or it
    // would no longer point at its plug-in.
    EXPECT_GE(back.refId, 1900000000);
    ASSERT_EQ(built.automation.size(), 1);
    EXPECT_EQ(built.automation[0].pluginRefId, back.refId);
    // The id is the one field meant to differ. With the old one put back, the whole record, sound
    // data and alias included, can be compared as text.
    back.refId = gone.refId;
    EXPECT_EQ(QJsonDocument(back.toJson()).toJson().toStdString(), QJsonDocument(gone.toJson()).toJson().toStdString());
}

namespace {

// The id doubles as the mixer channel, and the name also makes the path. The loader in the test
// below looks up its load times by this name.
morvellan::PluginState plugin(int refId, const QString& name)
{
    morvellan::PluginState p;
    p.refId = refId;
    p.name = name;
    p.path = QStringLiteral("/opt/fx/%1.vst3").arg(name);
    p.mixerChannel = refId;
    return p;
}

} // namespace

// Nothing here waits for real time: the clock is a variable that the loader moves on, and the
// restore's steps are run by hand, so the reported times are exact.
TEST(ProjectRestore, PlayWaitsAndTheHeadlessLineSaysHowItWent)
{
    MainWindow w;
    w.headless = true;
    w.backgroundRestoreAllowed = true;
    qint64 now = 1000;
    w.restoreClock = [&now] { return now; };
    QList<qint64> passes;
    // The step is only noted, not run. The loop below passes the latest job number back to the
    // restore itself.
    w.scheduleRestoreStep = [&](int, qint64 job) { passes << job; };
    // Beta and Gamma tie at 70 ms, and the line must name the first of them. The sum is 30 + 70 +
    // 70 = 170 ms.
    const QHash<QString, int> took = { { "Alpha", 30 }, { "Beta", 70 }, { "Gamma", 70 } };
    w.projectPluginLoader = [&](const morvellan::PluginState& p, QList<int>*) {
        now += took.value(p.name);
        return 500 + p.refId;
    };
    morvellan::ProjectState s;
    s.plugins = { plugin(1, "Alpha"), plugin(2, "Beta"), plugin(3, "Gamma") };
    w.applyProjectState(s);
    // The apply returns with the restore still open; the refusal of Play below depends on that.
    ASSERT_TRUE(w.pendingRestore);

    // Play is refused while the plug-ins come in.
    EXPECT_TRUE(w.refuseWhilePluginsLoad());
    ASSERT_TRUE(w.centerNotice);
    EXPECT_EQ(w.centerNotice->detail, "Play works as soon as they are in.");

    // The limit of six passes turns a restore that never finishes into a failed check below
    // instead of an endless loop.
    for (int i = 0; i < 6 && w.pendingRestore; ++i)
        w.continueAsyncPluginRestore(passes.last());
    ASSERT_FALSE(w.pendingRestore);
    ASSERT_FALSE(w.harnessNotes.isEmpty());
    EXPECT_TRUE(w.harnessNotes.contains(QStringLiteral("plugin restore across passes: 3 plug-ins in 170 ms, longest "
                                                       "single load 70 ms (Beta), 0 set up on a background thread")))
        << w.harnessNotes.join(QLatin1Char('\n')).toStdString();
}

TEST(ProjectWarmUp, TheFirstIsolatedModuleStartsTheHostOnce)
{
    auto record = [](const char* path, const char* stock = "", const char* clap = "") {
        morvellan::PluginState p;
        p.path = QString::fromLatin1(path);
        p.stockUid = QString::fromLatin1(stock);
        p.clapPluginId = QString::fromLatin1(clap);
        return p;
    };
    // Stands in for the real decision: a path with "inproc" in it runs inside the program, any
    // other is isolated.
    const auto isolated = [](const QString& path) { return !path.contains(QLatin1String("inproc")); };
    struct Case {
        QList<morvellan::PluginState> plugins;
        int first;
    };
    // The expected value is an index into the list, or -1 when no entry qualifies. With
    // inproc.vst3 at 0 and Iso.vst3 at 1 the answer is 1: entries that do not qualify are skipped
    // but still counted.
    const Case cases[] = {
        { {}, -1 },
        { { record("") }, -1 },                                            // no module
        { { record("/x/Comp.vst3", "mvp.comp") }, -1 },                    // in-house
        { { record("/x/Synth.clap", "", "org.synth") }, -1 },              // CLAP
        { { record("/x/Old.DLL"), record("/x/Old.so") }, -1 },             // VST2, either kind
        { { record("/x/inproc.vst3"), record("/x/Iso.vst3") }, 1 },        // the first isolated one
        { { record("/x/Iso.vst3"), record("/x/Other.vst3") }, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(projectwarmup::warmUpCandidate(c.plugins, isolated), c.first) << c.plugins.size();

    MainWindow w;
    // Atomic, so the work may count from whichever thread runs it.
    std::atomic<int> runs{0};
    auto work = [&runs] { ++runs; };
    // Without a candidate the call returns false and there is nothing to start.
    EXPECT_FALSE(projectwarmup::warmUpHost(w, { record("/x/inproc.vst3") }, isolated, work));
    EXPECT_TRUE(projectwarmup::warmUpHost(w, { record("/x/Iso.vst3") }, isolated, work));
    EXPECT_TRUE(projectwarmup::warmUpHost(w, { record("/x/Iso.vst3") }, isolated, work)); // joins the first
    EXPECT_GE(runs.load(), 1);
    EXPECT_FALSE(projectwarmup::pluginRunsIsolated(QString()));
}

TEST(ProjectTempoLane, AnOldTempoLaneComesBackAsTempoMarkers)
{
    // A fixture that is missing or does not parse gives an empty object. The two checks below stop
    // on that, so the comparison never runs on empty documents.
    auto read = [](const char* name) {
        QFile f(QStringLiteral(PROJECT_FIXTURE_DIR "/") + QLatin1String(name));
        return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
    };
    const QJsonObject withLane = read("ten-plugins-tempo-lane.morvellan");
    // The lane's steps to 140 and 160 BPM; its start at the song's own 120 needs no marker.
    const QJsonObject withMarkers = read("ten-plugins-tempo-lane.expected.morvellan");
    ASSERT_FALSE(withLane.isEmpty());
    ASSERT_FALSE(withMarkers.isEmpty());
    MainWindow w;
    w.headless = true;
    QList<morvellan::PluginState> live; // stand-ins that keep the records they were loaded from
    // The loader keeps each record and the capture below hands them back to the build. This way
    // the plug-ins appear in the built project without a real one being loaded.
    w.projectPluginLoader = [&live](const morvellan::PluginState& p, QList<int>*) {
        live << p;
        return p.refId;
    };
    w.livePluginCapture = [&live](QList<morvellan::PluginState>& out) { out += live; };
    w.applyProjectState(morvellan::ProjectState::fromJson(withLane));
    // The whole documents are compared, so anything else the conversion changed would show as
    // well. Qt keeps an object's keys sorted, so their order in the fixture does not matter.
    EXPECT_EQ(QJsonDocument(w.buildProjectState().toJson()).toJson().toStdString(),
              QJsonDocument(withMarkers).toJson().toStdString());
    // Said on the next turn: the last notice and a line of the headless run.
    const QString notice = QStringLiteral("This project's Tempo lane is now 2 tempo marker(s) in the ruler's marker strip");
    // Checked before the events run: the notice must not be there yet when the apply returns.
    // Processing the events delivers it, so these lines cannot change places.
    EXPECT_FALSE(w.harnessNotes.contains(notice));
    QApplication::processEvents();
    EXPECT_EQ(w.statusText, notice);
    EXPECT_TRUE(w.harnessNotes.contains(notice));
}
