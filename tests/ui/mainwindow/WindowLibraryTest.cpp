// The user library's side of the window: linked pattern clips synchronised
// through the window, a group's sound shared with its empty patterns,
// favourite folders, the pitch-mode import and saved patterns.
#include "interchange/media/WavIo.h"
#include "ui/browser/library/FileFacts.h"
#include "ui/browser/library/LinkedPatternSync.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/timeline/AssetBinList.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"
#include "support/TestSandbox.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QUndoStack>

#include <gtest/gtest.h>

using morvellan::ClipData;

namespace {

// The message handler below is a plain function pointer and cannot carry state, so the lines it
// keeps go into this shared list. A test must clear the list before installing the handler.
QStringList captured;
void keepInfo(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtInfoMsg)
        captured << text;
}

// Creates the folder as a side effect of asking for its path. Repeated calls with one name give
// the same path, and a path that must stay missing has to be built by hand.
QString sandboxFolder(const QString& name)
{
    const QString path = QString::fromStdString(testsupport::sandboxDir()) + QLatin1Char('/') + name;
    QDir().mkpath(path);
    return path;
}

// Each test runs against a fresh window. The view is borrowed from that window, so the clips a
// test gets from it must not be used beyond the test.
class WindowLibrary : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view = w.timeline.data();
        ASSERT_TRUE(view);
        view->setTrackCount(8);
    }

    // Puts an unsynchronised pattern clip on the timeline. The factors fix the scale: 16 steps
    // make 2.0 seconds and 4 beats. The returned pointer is the clip held by the timeline's item,
    // not the local one, so edits to it are what a later sync sees. It is null when no item was
    // created, which callers assert against before use.
    ClipData* pattern(const QString& id, int track, double start, int steps, bool locked = false,
                      const QString& group = {})
    {
        ClipData clip;
        clip.kind = QStringLiteral("pattern");
        clip.patternId = id;
        clip.name = id;
        clip.trackIndex = track;
        clip.timelinePositionSeconds = start;
        clip.clipLengthSeconds = steps * 0.125;
        clip.patternSteps = steps;
        clip.patternBeats = steps * 0.25;
        clip.patternLengthLocked = locked;
        clip.instrumentGroup = group;
        ClipItem* item = view->createClipFromData(clip, false);
        return item ? item->clip : nullptr;
    }

    // Start and length are counted in steps, so note(36, 4) ends at step 40.
    static morvellan::Note note(double start, double length, int pitch = 60)
    {
        morvellan::Note n;
        n.note = pitch;
        n.startStep = start;
        n.lengthSteps = length;
        return n;
    }

    MainWindow w;
    TimelineView* view = nullptr;
};

} // namespace

TEST_F(WindowLibrary, AnEditReachesTheLinkedClipsAndTheTable)
{
    ClipData* a = pattern("p1", 0, 0.0, 16);
    ClipData* b = pattern("p1", 1, 4.0, 16);
    ClipData* c = pattern("p1", 2, 8.0, 16, true);
    ASSERT_TRUE(a && b && c);
    w.syncPatternToLibrary(*a); // the entry takes its length from the first clip
    // The second note ends at step 40, past the first two bars of 16 steps. The entry therefore
    // has to grow to three bars: 48 steps, or 48 * 0.25 = 12 beats.
    a->midiNotes = { note(0, 2), note(36, 4, 64) };
    a->pluginId = 11;

    // The log variable and the handler surround this one sync, so the list holds just its info
    // lines. The previous handler goes back before the expectations run, and the variable is unset
    // so that later tests do not inherit it.
    qputenv("MORVELLAN_PATLOG", "1");
    captured.clear();
    const QtMessageHandler old = qInstallMessageHandler(keepInfo);
    w.syncPatternToLibrary(*a);
    qInstallMessageHandler(old);
    qunsetenv("MORVELLAN_PATLOG");

    const morvellan::PatternInfo& entry = w.patterns.at("p1");
    EXPECT_EQ(entry.notes.size(), 2u);
    EXPECT_EQ(entry.pluginId, 11);
    EXPECT_EQ(entry.steps, 48); // fitted to the content's whole bars
    EXPECT_DOUBLE_EQ(entry.beats, 12.0);
    for (const ClipData* clip : { b, c }) {
        EXPECT_EQ(clip->midiNotes.size(), 2);
        EXPECT_EQ(clip->pluginId, 11);
    }
    // The unlocked clip takes the entry's new length as well as its notes and plugin. The lock
    // holds back the length alone.
    EXPECT_EQ(b->patternSteps, 48);
    EXPECT_EQ(c->patternSteps, 16); // locked clips keep their own length
    EXPECT_EQ(w.patternLibrary["p1"].midiNotes.size(), 2);
    ASSERT_EQ(captured.size(), 1);
    // The clip side of the line still reads 16 steps although the library side already reads 48,
    // so it reports the edited clip as it came in.
    EXPECT_EQ(captured.front(), "sync  id=p1  clip[steps=16 beats=4.00 locked=0]  -> lib[steps=48 beats=12.00 locked=0]");

    // A clip without pattern id changes nothing.
    ClipData loose = *a;
    // Losing both the id and the notes makes a wrong write visible: if this clip reached the
    // entry, its note count would drop from 2 to 0.
    loose.patternId.clear();
    loose.midiNotes.clear();
    w.syncPatternToLibrary(loose);
    EXPECT_EQ(w.patterns.at("p1").notes.size(), 2u);
}

// Three patterns share the group "Drums" and one belongs to "Keys". Syncing the one that has a
// plugin must fill the empty pattern of its own group, both in its clip and in its library entry,
// and leave the pattern with notes and the other group alone.
TEST_F(WindowLibrary, AGroupsSoundGoesToItsEmptyPatterns)
{
    ClipData* drums = pattern("p1", 0, 0.0, 16, false, "Drums");
    ClipData* empty = pattern("p2", 1, 0.0, 16, false, "Drums");
    ClipData* busy = pattern("p3", 2, 0.0, 16, false, "Drums");
    ClipData* keys = pattern("p4", 3, 0.0, 16, false, "Keys");
    ASSERT_TRUE(drums && empty && busy && keys);
    // This pattern is synced before the group's sound exists, so its library entry already holds a
    // note when the sharing runs. That note is what keeps its plugin id at 0.
    busy->midiNotes = { note(0, 1) };
    w.syncPatternToLibrary(*busy);
    drums->midiNotes = { note(0, 1) };
    drums->pluginId = 21;
    w.syncPatternToLibrary(*drums);
    EXPECT_EQ(empty->pluginId, 21);
    EXPECT_EQ(w.patterns.at("p2").pluginId, 21);
    EXPECT_EQ(busy->pluginId, 0);
    EXPECT_EQ(keys->pluginId, 0);
    // The flag has to be down again once the sync has returned.
    EXPECT_FALSE(w.sharingGroupSound);

    // Without an instrument the sample path travels.
    ClipData* pads = pattern("p5", 4, 0.0, 16, false, "Pads");
    ClipData* padsEmpty = pattern("p6", 5, 0.0, 16, false, "Pads");
    // The plugin id stays 0 here, so the path is the one sound there is to share. The source clip
    // has no notes either, which shows that a pattern need not have content to pass its sound on.
    pads->samplePath = "/s/pad.wav";
    w.syncPatternToLibrary(*pads);
    EXPECT_EQ(padsEmpty->samplePath, "/s/pad.wav");
    EXPECT_EQ(w.patterns.at("p6").samplePath, "/s/pad.wav");
}

// Adding and removing compare names differently: adding refuses a folder that differs from a
// pinned one just in case, while removing needs the exact spelling. The stored list is checked
// through the settings rather than through the window.
TEST_F(WindowLibrary, FavouriteFoldersPinOnceAndUnpin)
{
    const QString loops = sandboxFolder("Fav/Loops");
    QFile file(sandboxFolder("Fav") + "/note.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // The trailing slash is dropped before storing, since the list is later searched for the path
    // without it.
    EXPECT_TRUE(w.addFavoriteFolder(loops + "/"));
    const QString shouted = sandboxFolder("Fav/LOOPS"); // another folder here, the same name to the list
    EXPECT_FALSE(w.addFavoriteFolder(shouted));
    EXPECT_FALSE(w.addFavoriteFolder(loops));
    // An existing path that is a file is refused, and so is a folder that does not exist. The
    // missing path is joined by hand because sandboxFolder would create it.
    EXPECT_FALSE(w.addFavoriteFolder(file.fileName()));
    EXPECT_FALSE(w.addFavoriteFolder(sandboxFolder("Fav") + "/missing"));
    auto favourites = [] {
        QSettings s(QStringLiteral("Morvellan"), QStringLiteral("Morvellan"));
        return s.value(QStringLiteral("files/favoriteFolders")).toStringList();
    };
    EXPECT_TRUE(favourites().contains(loops));
    w.removeFavoriteFolder(loops.toUpper()); // exact entries only
    EXPECT_TRUE(favourites().contains(loops));
    w.removeFavoriteFolder(loops);
    EXPECT_FALSE(favourites().contains(loops));
}

// The import returns before the sound is on the timeline, and the clip is placed later from the
// event loop. The test moves the playhead in between to show that the position was taken when the
// import was asked for.
TEST_F(WindowLibrary, PitchModeImportPlacesAtTheChosenPlayheadOnceLoaded)
{
    const QString wav = sandboxFolder("Pitch") + "/Vox.wav";
    // One second of a constant level in mono: 44100 samples at 44100 per second.
    ASSERT_TRUE(wavio::writeWav(wav, std::vector<float>(44100, 0.1f), 44100, 1, 44100));
    view->seekToSeconds(2.0);
    // The position is read back instead of assumed to be 2.0, so the check holds wherever the seek
    // really put the line.
    const double chosenAt = view->playheadLineSeconds();
    // Stands in for the file chooser. The second path has a type that the bin refuses, so the two
    // chosen files leave a single row.
    w.chooseAudioAssets = [&] { return QStringList { wav, sandboxFolder("Pitch") + "/notes.pdf" }; };
    w.importAudioForPitchMode();
    view->seekToSeconds(5.0); // moved meanwhile
    EXPECT_TRUE(w.assetList && w.assetList->count() == 1);
    ClipData* placed = nullptr;
    QElapsedTimer clock;
    clock.start();
    // Events must be processed here or the load could never finish. Each pass gives them up to 20
    // ms, and the 20 second limit turns a load that never ends into a failed assertion instead of
    // a hang.
    while (!placed && clock.elapsed() < 20000) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        for (ClipData* c : view->clips)
            if (c && QDir::cleanPath(c->filePath) == QDir::cleanPath(wav))
                placed = c;
    }
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->trackIndex, 0);
    EXPECT_NEAR(placed->timelinePositionSeconds, chosenAt, 1e-6);
    EXPECT_TRUE(placed->pianoRollEnabled);
    // A placement left waiting after the clip has landed would show up here.
    EXPECT_TRUE(w.pendingPlacements.isEmpty());
    // Added again: already in the bin, still true, no second row.
    EXPECT_TRUE(w.addAssetFile(wav, false));
    EXPECT_EQ(w.assetList->count(), 1);
    EXPECT_FALSE(w.addAssetFile(sandboxFolder("Pitch") + "/notes.pdf", false));
}

// Saving works from the library and not from the timeline, so the clip is synced first. An id
// without an entry returns false.
TEST_F(WindowLibrary, SavedPatternDocument)
{
    ClipData* a = pattern("p1", 0, 0.0, 16);
    ASSERT_TRUE(a);
    a->midiNotes = { note(0, 2), note(4, 2, 67) };
    w.syncPatternToLibrary(*a);
    const QString path = sandboxFolder("Saved") + "/Bass.mvpat";
    EXPECT_FALSE(w.savePatternToLibrary("nope", path, false));
    ASSERT_TRUE(w.savePatternToLibrary("p1", path, false));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonObject doc = QJsonDocument::fromJson(f.readAll()).object();
    EXPECT_EQ(doc["kind"].toString(), "morvellan.pattern");
    EXPECT_EQ(doc["schema"].toInt(), 29);
    EXPECT_EQ(doc["midiNotes"].toArray().size(), 2);
    // The clip was never given a plugin, and the document then leaves the key out altogether.
    EXPECT_FALSE(doc.contains("instrument"));
}

// The lane holds an empty curve at index 0 and one with two points at index 1, so one lane covers
// the refusal, the bad index and the save.
TEST_F(WindowLibrary, CurvesAreSavedUnderTheNameAskedFor)
{
    Automation::Lane lane;
    lane.name = QStringLiteral("Cutoff");
    lane.parentTrack = 0;
    lane.target.kind = Automation::TrackVolume;
    lane.target.trackIndex = 0;
    lane.clips.append(Automation::Clip {});
    Automation::Clip shaped;
    shaped.startSeconds = 1.0;
    shaped.durationSeconds = 2.0;
    shaped.points = { { 0.0, 0.2 }, { 1.0, 0.9 } };
    lane.clips.append(shaped);
    const int id = view->addAutomationLane(lane);
    int asked = 0;
    // The name arrives holding the lane's name as a suggestion and carries the answer back by
    // reference; returning true accepts it. The answer has outer spaces and two characters that
    // the file name cannot keep.
    w.askCurveName = [&](QString& name) {
        ++asked;
        EXPECT_EQ(name, QStringLiteral("Cutoff"));
        name = QStringLiteral("  Rise: slow/long ");
        return true;
    };
    // A curve without points is turned down before the name is asked for, so the counter stays at
    // 0.
    w.saveCurveToLibrary(id, 0);
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(w.statusText, QStringLiteral("That curve has no points yet."));
    w.saveCurveToLibrary(id, 5); // no such clip
    w.saveCurveToLibrary(id, 1);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(w.statusText, QStringLiteral("Saved \"Rise: slow/long\" to your library"));
    // The typed name is trimmed for both uses, but the colon and the slash become hyphens in the
    // file name alone. The status line and the document keep "Rise: slow/long".
    QFile f(userLibraryFolder() + QStringLiteral("/Automation/Rise- slow-long.mvauto"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QJsonObject doc = QJsonDocument::fromJson(f.readAll()).object();
    EXPECT_EQ(doc["kind"].toString(), "morvellan.automation");
    const QJsonObject saved = doc["lane"].toObject();
    EXPECT_EQ(saved["name"].toString(), "Rise: slow/long");
    // Just the chosen curve is written, although the lane on the timeline has two.
    ASSERT_EQ(saved["clips"].toArray().size(), 1);
    EXPECT_EQ(saved["clips"].toArray()[0].toObject()["points"].toArray().size(), 2);
}
