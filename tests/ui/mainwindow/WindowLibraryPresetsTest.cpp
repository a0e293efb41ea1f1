// Library items applied to the window (saved lanes, pattern documents, MIDI
// files) with their undo, and what a linked pattern sync reaches besides the
// clips: revisions, muted placements, hashes, the notes-changed set, the
// update guard and the definition clips off the arrangement.
#include "engine/instances/PluginInstances.h"
#include "model/PatternContentHash.h"
#include "plugins/router/BackendRouter.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/shared/ScriptBridge.h"
#include "ui/mixer/EnginePluginList.h"
#include "ui/mixer/MixerView.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"
#include "support/TestSandbox.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUndoStack>

#include <gtest/gtest.h>

using morvellan::ClipData;

namespace {

// Only the folder is created here, never the file, so a name that no test has written, such as
// "missing.mvauto", yields a path with nothing behind it. mkpath also succeeds when the folder
// already exists, so calls can repeat freely.
QString sandboxFile(const QString& name)
{
    const QString dir = QString::fromStdString(testsupport::sandboxDir()) + QStringLiteral("/presets");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name;
}

// The file is flushed and closed when f goes out of scope, so the caller can read it straight
// away. A failed open gives an empty path, and Truncate keeps leftovers of a longer earlier file
// from trailing behind the new text.
QString writeJson(const QString& name, const QJsonObject& doc)
{
    const QString path = sandboxFile(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    f.write(QJsonDocument(doc).toJson());
    return path;
}

/** A format-0 file at 96 ticks a quarter: one note from step 0 lasting `steps` steps. */
QString writeMidi(const QString& name, int steps)
{
    // Four steps make a quarter, so a step is 96 / 4 = 24 ticks: 17 steps last 408 ticks.
    const int ticks = steps * 24;
    QByteArray track;
    // The explicit length is needed because the data starts with a zero byte, at which a plain C
    // string would end. Delta 0, then note on for key 60 at velocity 100.
    track.append("\x00\x90\x3c\x64", 4);
    QByteArray delta;
    // MIDI delta times are stored in groups of 7 bits, highest first, with the top bit set on
    // every byte but the last. Building from the low end therefore prepends: 408 = 3 * 128 + 24
    // becomes 0x83 0x18.
    delta.prepend(char(ticks & 0x7f));
    for (int v = ticks >> 7; v > 0; v >>= 7)
        delta.prepend(char(0x80 | (v & 0x7f)));
    track.append(delta);
    // The note off completes the delta just written, so the note ends exactly `steps` steps after
    // it began.
    track.append("\x80\x3c\x00", 3);
    // A track chunk has to finish with the end-of-track event, here at delta 0.
    track.append("\x00\xff\x2f\x00", 4);
    // Header of six bytes: format 0, one track, 0x60 = 96 ticks a quarter. That last value must
    // agree with the 24 ticks a step used above.
    QByteArray bytes("MThd\0\0\0\6\0\0\0\1\0\x60", 14);
    bytes.append("MTrk", 4);
    // The chunk length is big-endian and counts the event bytes only, so it can be written only
    // once the track is complete. For 17 steps that is 4 + 2 + 3 + 4 = 13 bytes.
    for (int shift : { 24, 16, 8, 0 })
        bytes.append(char((track.size() >> shift) & 0xff));
    bytes.append(track);
    const QString path = sandboxFile(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    f.write(bytes);
    return path;
}

// Builds a lane as a preset file stores it. pluginRefId is not an engine id but a number within
// the document: 1 stands for its instrument, 2 and up for its inserts in saved order. paramId is 7
// for every lane, so callers that need different targets overwrite it in the JSON.
QJsonObject laneObject(const QString& name, int kind, int pluginRefId, const QString& patternId = {})
{
    morvellan::AutomationLaneState lane;
    lane.name = name;
    lane.targetKind = kind;
    lane.pluginRefId = pluginRefId;
    lane.paramId = 7;
    lane.patternId = patternId;
    // The saved lane id and track 5 are deliberately not where the tests expect the lane to land,
    // so a lane that kept its old place would fail their parentTrack checks.
    lane.laneId = 42;
    lane.parentTrack = 5;
    lane.trackIndex = 5;
    morvellan::AutomationClipState clip;
    clip.startSeconds = 0.0;
    clip.durationSeconds = 4.0;
    clip.points = { { 0.0, 0.2 }, { 2.0, 0.8 } };
    lane.clips = { clip };
    return lane.toJson();
}

// Each test gets its own window with an eight-track timeline; `view` is borrowed from that window
// and lives no longer than it.
class WindowPresets : public ::testing::Test
{
protected:
    // A failed ASSERT here makes the framework skip the test body, so the tests may use view and
    // undoStack without checking them again.
    void SetUp() override
    {
        view = w.timeline.data();
        ASSERT_TRUE(view);
        view->setTrackCount(8);
        ASSERT_TRUE(w.undoStack);
    }

    // Places a 16-step clip and returns the clip owned by its item, not the local copy, so writing
    // through the pointer changes what the timeline holds. The result is null if no item was
    // created. The name equals the pattern id, which the rename test relies on.
    ClipData* pattern(const QString& id, int track, double start)
    {
        ClipData clip;
        clip.kind = QStringLiteral("pattern");
        clip.patternId = id;
        clip.name = id;
        clip.trackIndex = track;
        clip.timelinePositionSeconds = start;
        clip.clipLengthSeconds = 2.0;
        clip.patternSteps = 16;
        clip.patternBeats = 4.0;
        ClipItem* item = view->createClipFromData(clip, false);
        return item ? item->clip : nullptr;
    }

    // Returns the first match as a pointer into the view's own list. Look the lane up again after
    // anything that adds or removes lanes, such as an apply, undo or redo.
    const Automation::Lane* laneNamed(const QString& name) const
    {
        for (const Automation::Lane& lane : view->automationLanes)
            if (lane.name == name)
                return &lane;
        return nullptr;
    }

    MainWindow w;
    TimelineView* view = nullptr;
};

} // namespace

TEST_F(WindowPresets, SavedLaneGoesToTrackOneWithUndoAndRefusesADuplicate)
{
    // The lane is saved with pattern "p9" and track 5; the checks below show that both are
    // replaced when it lands on a track.
    QJsonObject doc { { "kind", "morvellan.automation" }, { "lane", laneObject("Cutoff sweep", 0, 0, "p9") } };
    const QString path = writeJson("sweep.mvauto", doc);
    const int undoBefore = w.undoStack->count();

    w.applyLanePreset(path);
    const Automation::Lane* lane = laneNamed("Cutoff sweep");
    ASSERT_TRUE(lane);
    EXPECT_EQ(lane->parentTrack, 0) << "no track row is current: row 0";
    EXPECT_EQ(lane->target.trackIndex, 0);
    EXPECT_TRUE(lane->target.patternId.isEmpty());
    ASSERT_EQ(lane->clips.size(), 1);
    EXPECT_EQ(lane->clips[0].points.size(), 2);
    EXPECT_EQ(w.statusText, QStringLiteral("Applied \"Cutoff sweep\" to track 1"));
    ASSERT_EQ(w.undoStack->count(), undoBefore + 1);
    EXPECT_EQ(w.undoStack->undoText(), QStringLiteral("Apply automation: Cutoff sweep"));

    // Applying the same file again finds the lane already there: only the status text changes, and
    // no undo step is added. The undo below therefore still takes back the first apply.
    w.applyLanePreset(path);
    EXPECT_EQ(w.statusText, QStringLiteral("Track 1 already has an automation lane for \"Cutoff sweep\""));
    EXPECT_EQ(w.undoStack->count(), undoBefore + 1);

    w.undoStack->undo();
    EXPECT_FALSE(laneNamed("Cutoff sweep"));
    w.undoStack->redo();
    EXPECT_TRUE(laneNamed("Cutoff sweep"));

    // Files that are not JSON objects are passed over without a word.
    w.statusText.clear();
    w.applyLanePreset(sandboxFile("missing.mvauto"));
    QFile junk(sandboxFile("junk.mvauto"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // This is valid JSON but an array, so it gets past the parser and tests the demand for an
    // object.
    junk.write("[1, 2]");
    junk.close();
    w.applyLanePreset(junk.fileName());
    EXPECT_TRUE(w.statusText.isEmpty());
}

TEST_F(WindowPresets, MidiFilesBecomeLockedPatternsOfWholeBars)
{
    // Lengths round up to whole bars of 16 steps: 17 steps need two bars, so 32, while 16 fill one
    // bar exactly. An empty name falls back to the file name without its extension.
    struct Case {
        int steps;
        const char* name;
        int expectedSteps;
    } cases[] = { { 17, "", 32 }, { 16, "Hook", 16 } };
    for (const Case& c : cases) {
        // The upper-case extension checks that the file type is recognised whatever its case.
        const QString path = writeMidi(QStringLiteral("riff%1.MID").arg(c.steps), c.steps);
        const QString id = w.applyTrackPreset(path, QString::fromLatin1(c.name));
        ASSERT_FALSE(id.isEmpty()) << c.steps;
        const morvellan::PatternInfo& p = w.patterns.at(id);
        EXPECT_EQ(p.steps, c.expectedSteps);
        // Four steps make a beat, so 32 steps are 8 beats and 16 steps are 4.
        EXPECT_DOUBLE_EQ(p.beats, c.expectedSteps * 0.25);
        EXPECT_TRUE(p.lengthLocked && p.lengthSettled);
        ASSERT_EQ(p.notes.size(), 1u);
        EXPECT_EQ(p.notes[0].note, 60);
        // Only the pattern is rounded up to bars; the note keeps its 17 steps.
        EXPECT_DOUBLE_EQ(p.notes[0].lengthSteps, double(c.steps));
        EXPECT_EQ(p.name, *c.name ? QString::fromLatin1(c.name) : QStringLiteral("riff%1").arg(c.steps));
    }

    QFile bad(sandboxFile("broken.mid"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    // The data stops right after the chunk tag, so the header cannot be read. The import must fail
    // without leaving a half-made pattern in the library.
    bad.write("MThd");
    bad.close();
    const std::size_t before = w.patterns.size();
    EXPECT_TRUE(w.applyTrackPreset(bad.fileName(), QString()).isEmpty());
    EXPECT_EQ(w.statusText, QStringLiteral("Could not read MIDI: broken.mid"));
    EXPECT_EQ(w.patterns.size(), before);
}

TEST_F(WindowPresets, PatternDocumentMakesOnePatternUndoneInOneStep)
{
    morvellan::PatternState record;
    record.name = "Saved bass";
    record.patternSteps = 32;
    record.patternBeats = 8.0;
    record.durationSeconds = 4.0;
    morvellan::Note n;
    n.note = 40;
    n.startStep = 4;
    n.lengthSteps = 2;
    n.pluginId = 55; // the saved instrument's old id
    morvellan::Note pad = n;
    pad.pluginId = 800000;
    record.midiNotes = { n, pad };
    QJsonObject doc = record.toJson();
    doc.insert("kind", "morvellan.pattern");
    // Nothing exists at this path, so the instrument fails to load while the notes still have to
    // arrive.
    doc.insert("instrument", QJsonObject { { "path", "/nowhere/Gone Synth.vst3" }, { "name", "Gone Synth" } });
    // The first lane points at the instrument through number 1, the second at a pattern through
    // its old id. One target has to be dropped, the other rewritten to the new pattern.
    doc.insert("automation", QJsonArray { laneObject("Synth cutoff", 2, 1), laneObject("Notes", 8, 0, "old") });
    const QString path = writeJson("bass.mvpat", doc);

    const int undoBefore = w.undoStack->count();
    const QString id = w.applyTrackPreset(path, QString());
    ASSERT_FALSE(id.isEmpty());
    const morvellan::PatternInfo& p = w.patterns.at(id);
    EXPECT_EQ(p.name, QStringLiteral("Saved bass"));
    EXPECT_EQ(p.steps, 32);
    EXPECT_TRUE(p.lengthSettled);
    ASSERT_EQ(p.notes.size(), 2u);
    EXPECT_EQ(p.pluginId, 0) << "the instrument did not load";
    EXPECT_EQ(w.statusText, QStringLiteral("Loaded the notes - Gone Synth could not be opened."));

    // The lanes lose their plug-in target; a pattern's lane follows the new pattern.
    const Automation::Lane* cutoff = laneNamed("Synth cutoff");
    const Automation::Lane* notes = laneNamed("Notes");
    ASSERT_TRUE(cutoff && notes);
    EXPECT_EQ(cutoff->target.pluginId, 0);
    EXPECT_EQ(notes->target.patternId, id);
    EXPECT_EQ(notes->parentTrack, 0);

    // The pattern and both lanes share a single step, so one undo must remove all three.
    ASSERT_EQ(w.undoStack->count(), undoBefore + 1);
    EXPECT_EQ(w.undoStack->undoText(), QStringLiteral("Apply preset: Saved bass"));
    // From here on the cutoff and notes pointers must not be used, since the undo takes their
    // lanes away.
    w.undoStack->undo();
    EXPECT_EQ(w.patterns.count(id), 0u);
    EXPECT_FALSE(laneNamed("Synth cutoff"));
    EXPECT_FALSE(laneNamed("Notes"));
    // Redo brings the pattern back under the same id, so anything that refers to it by id still
    // finds it.
    w.undoStack->redo();
    ASSERT_EQ(w.patterns.count(id), 1u);
    EXPECT_EQ(w.patterns.at(id).notes.size(), 2u);
    EXPECT_TRUE(laneNamed("Synth cutoff") && laneNamed("Notes"));

    EXPECT_TRUE(w.applyTrackPreset(sandboxFile("absent.mvpat"), QString()).isEmpty());
}

// Strips are counted from 0 in the call and from 1 in the text, so strip 3 reads "Strip 4". A
// strip of -1 means none was free, and a count of 1 takes the singular "effect".
TEST_F(WindowPresets, RoutingToastTexts)
{
    struct Case {
        int strip;
        int count;
        const char* text;
    } cases[] = {
        { -1, 2, "Pad loaded, but every mixer strip is in use - route it by hand." },
        { 3, 1, "Pad routed to Strip 4 with 1 effect" },
        { 0, 3, "Pad routed to Strip 1 with 3 effects" },
    };
    for (const Case& c : cases) {
        w.reportPresetRouting(QStringLiteral("Pad"), c.strip, c.count, true);
        EXPECT_EQ(w.lastToast, QString::fromLatin1(c.text));
    }
    // Cleared first, because the last case's text would otherwise still be there and hide that no
    // toast was raised.
    w.lastToast.clear();
    w.reportPresetRouting(QStringLiteral("Pad"), 2, 0, false);
    EXPECT_TRUE(w.lastToast.isEmpty());
}

TEST_F(WindowPresets, SyncReachesRevisionsHashesMutedPlacementsAndDefinitionClips)
{
    ClipData* a = pattern("p1", 0, 0.0);
    ClipData* b = pattern("p1", 1, 4.0);
    ASSERT_TRUE(a && b);
    // This first sync puts "p1" into the library. detachedPatternClip needs that: for an id the
    // library does not know it returns null, as "nope" shows below.
    w.syncPatternToLibrary(*a);
    // Both flags together mark a placement that was silenced for want of an instrument, which is
    // the state the next sync has to lift.
    b->isMuted = true;
    b->mutedUntilInstrument = true;
    ClipData* definition = w.detachedPatternClip("p1");
    ASSERT_TRUE(definition);
    EXPECT_EQ(definition->trackIndex, -1);
    EXPECT_EQ(w.detachedPatternClip("p1"), definition) << "kept by pattern id";
    EXPECT_EQ(w.detachedPatternClip("nope"), nullptr);
    // Indexing creates an empty pattern, enough to get a definition clip for it. After the erase,
    // the next lookup must return null and also drop the stored clip.
    w.patterns["gone"];
    ASSERT_TRUE(w.detachedPatternClip("gone"));
    w.patterns.erase("gone");
    EXPECT_EQ(w.detachedPatternClip("gone"), nullptr) << "a deleted pattern's definition clip goes too";
    EXPECT_FALSE(w.detachedPatternClips.contains("gone"));
    // Differs from the 16 steps of the placements, so a sync that copied the length too would be
    // noticed.
    definition->patternSteps = 64;

    const auto revisions = w.editRevisions;
    // The hook mask is shared by the whole process, so it is saved here and put back after each
    // use. No ASSERT stands between setting and restoring it, since an early return would leak the
    // changed mask into later tests.
    const quint32 mask = Scripts::switches().hookMask;
    Scripts::switches().hookMask = 1u << Scripts::NotesChanged;
    w.extensionHookState.changedPatterns.clear();
    // One note and an instrument are changed on this placement alone; the sync has to carry them
    // to the library, to the other placement's mute state and to the definition clip.
    a->midiNotes = { morvellan::Note {} };
    a->pluginId = 21;
    w.syncPatternToLibrary(*a);
    Scripts::switches().hookMask = mask;

    // Both counters go up by exactly one for a single sync, however many clips it touched.
    EXPECT_EQ(w.editRevisions[0], revisions[0] + 1);
    EXPECT_EQ(w.editRevisions[1], revisions[1] + 1);
    EXPECT_TRUE(w.extensionHookState.changedPatterns.contains("p1"));
    EXPECT_EQ(w.patternHashes.value("p1"), morvellan::patternContentHash(w.patterns.at("p1")));
    EXPECT_FALSE(b->isMuted);
    EXPECT_FALSE(b->mutedUntilInstrument);
    EXPECT_EQ(w.statusText, QStringLiteral("\"p1\" has an instrument now - its 1 muted placement(s) are playing again"));
    EXPECT_EQ(definition->midiNotes.size(), 1);
    EXPECT_EQ(definition->pluginId, 21);
    EXPECT_EQ(definition->patternSteps, 64) << "a definition clip takes the content, never the length";

    // Without listeners the notes-changed set stays as it is.
    Scripts::switches().hookMask = 0;
    // The earlier sync left "p1" in the set, so it has to be emptied for the check below to mean
    // anything.
    w.extensionHookState.changedPatterns.clear();
    w.syncPatternToLibrary(*a);
    Scripts::switches().hookMask = mask;
    EXPECT_TRUE(w.extensionHookState.changedPatterns.isEmpty());

    // Every hash at once, and a removed pattern loses its hash.
    w.patterns["p2"].notes = { morvellan::Note {} };
    // An empty id refreshes the hashes of all patterns; a given id updates just that one, or
    // removes its hash if the pattern is no longer in the library.
    w.updatePatternHashes(QString());
    EXPECT_EQ(w.patternHashes.size(), qsizetype(w.patterns.size()));
    w.patterns.erase("p2");
    w.updatePatternHashes("p2");
    EXPECT_FALSE(w.patternHashes.contains("p2"));
}

TEST_F(WindowPresets, InstrumentAndEffectsLoadAndTheLanesFollowTheirNumbers)
{
    ASSERT_TRUE(w.mixerViewWidget);
    morvellan::PatternState record;
    record.name = "Saved lead";
    record.patternSteps = 16;
    record.patternBeats = 4.0;
    // The three notes cover each case of renumbering: 55 is replaced by the id of the newly loaded
    // instrument, while 800000 and 0 are kept as they are.
    morvellan::Note played;
    played.pluginId = 55;
    morvellan::Note pad = played;
    pad.pluginId = 800000;
    morvellan::Note bare = played;
    bare.pluginId = 0;
    record.midiNotes = { played, pad, bare };
    QJsonObject doc = record.toJson();
    doc.insert("instrument", QJsonObject { { "stockUid", "morvellan.dynamiceq" }, { "name", "Lead EQ" } });
    doc.insert("inserts", QJsonArray { QJsonObject { { "path", "/nowhere/Lost.vst3" }, { "name", "Lost" } },
                                       QJsonObject { { "stockUid", "morvellan.dynamiceq" },
                                                     { "name", "Dynamic EQ" },
                                                     { "label", "EQ 2" } } });
    // Numbers follow the saved list: the instrument is 1, the insert that cannot load is 2 and the
    // working one is 3. The failed insert keeps its number, so the lane for 3 must not slip onto
    // something else.
    QJsonObject second = laneObject("Second insert", 2, 3);
    QJsonObject lost = laneObject("Lost insert", 2, 2);
    // A lane whose target the track already has is left out, so each of the three gets its own
    // parameter number: 7, 8 and 9.
    lost["paramId"] = 8;
    QJsonObject own = laneObject("Instrument", 2, 1);
    own["paramId"] = 9;
    doc.insert("automation", QJsonArray { second, lost, own });

    const QString id = w.applyTrackPreset(writeJson("lead.mvpat", doc), QStringLiteral("Lead"));
    ASSERT_FALSE(id.isEmpty());
    const morvellan::PatternInfo& p = w.patterns.at(id);
    // Stops the test with a clear message when the plug-in could not be loaded, as every later
    // check depends on a live instance.
    ASSERT_GE(p.pluginId, 900000) << "the shipped dynamic EQ is needed in " MVP_PLUGIN_DIR;
    ASSERT_EQ(p.notes.size(), 3u);
    EXPECT_EQ(p.notes[0].pluginId, p.pluginId);
    EXPECT_EQ(p.notes[1].pluginId, 800000);
    EXPECT_EQ(p.notes[2].pluginId, 0);

    const Automation::Lane* toSecond = laneNamed("Second insert");
    const Automation::Lane* toLost = laneNamed("Lost insert");
    const Automation::Lane* toOwn = laneNamed("Instrument");
    ASSERT_TRUE(toSecond && toLost && toOwn);
    const int strip = toSecond->parentTrack;
    ASSERT_GE(strip, 0);
    EXPECT_EQ(w.lastToast, QStringLiteral("Lead routed to Strip %1 with 2 effects").arg(strip + 1));
    const QList<std::int32_t> inserts = w.mixerViewWidget->stripInsertIds(strip);
    ASSERT_EQ(inserts.size(), 1) << "the insert that failed is left out";
    // Saved number 3 ends up at position 0 of the strip, so lanes are matched by saved number and
    // not by their place on the strip.
    EXPECT_EQ(toSecond->target.pluginId, inserts[0]);
    EXPECT_EQ(toLost->target.pluginId, 0);
    EXPECT_EQ(toOwn->target.pluginId, p.pluginId);
}

TEST_F(WindowPresets, ALaneTheTrackAlreadyHasIsNamedAndLeftOut)
{
    morvellan::PatternState record;
    record.name = "Swell";
    record.patternSteps = 16;
    record.patternBeats = 4.0;
    record.midiNotes = { morvellan::Note {} };
    QJsonObject doc = record.toJson();
    // The two lanes differ only in name. What counts as a duplicate is the target, so the first is
    // kept and the second is refused and named in the message.
    doc.insert("automation", QJsonArray { laneObject("Volume", 0, 0), laneObject("Volume again", 0, 0) });
    const QString id = w.applyTrackPreset(writeJson("swell.mvpat", doc), QString());
    ASSERT_FALSE(id.isEmpty());
    const Automation::Lane* kept = laneNamed("Volume");
    ASSERT_TRUE(kept);
    EXPECT_FALSE(laneNamed("Volume again"));
    const QString text = QStringLiteral("Track %1 already has automation for Volume again, so the preset's curve "
                                        "for it was not added")
                             .arg(kept->parentTrack + 1);
    EXPECT_EQ(w.statusText, text);
    EXPECT_EQ(w.lastToast, text);
}

TEST_F(WindowPresets, UndoUnloadsThePresetsPluginsAndRestoresTheStripRedoLoadsThemAgain)
{
    // The back ends take part, so that removing an instance reaches the in-house host.
    struct Backends {
        Backends() { morvellan::plugins::registerPluginBackends(); }
        // Also runs when an ASSERT leaves the test early. Instances are removed before the back
        // ends are unregistered, because removal has to go through them to reach the host.
        ~Backends()
        {
            for (const auto& [id, name] : listEnginePlugins())
                if (id >= 900000)
                    engine::removePlugin(id);
            morvellan::plugins::unregisterPluginBackends();
        }
    } backends;
    ASSERT_TRUE(w.mixerViewWidget);
    MixerView* mixer = w.mixerViewWidget.data();
    morvellan::PatternState record;
    record.name = "Saved keys";
    record.patternSteps = 16;
    record.patternBeats = 4.0;
    morvellan::Note played;
    played.pluginId = 55;
    record.midiNotes = { played };
    QJsonObject doc = record.toJson();
    doc.insert("instrument", QJsonObject { { "stockUid", "morvellan.dynamiceq" }, { "name", "Keys EQ" } });
    doc.insert("inserts", QJsonArray { QJsonObject { { "stockUid", "morvellan.dynamiceq" },
                                                     { "name", "Dynamic EQ" },
                                                     { "label", "EQ 2" } } });
    QJsonObject onInsert = laneObject("Insert band", 2, 2);
    QJsonObject onInstrument = laneObject("Instrument band", 2, 1);
    onInstrument["paramId"] = 9;
    doc.insert("automation", QJsonArray { onInsert, onInstrument });
    const QString path = writeJson("keys.mvpat", doc);

    const qsizetype pluginsBefore = listEnginePlugins().size();
    // Read before the preset is applied, because the preset is expected to take this strip;
    // afterwards another one would be the first free. Its state is kept for comparison after each
    // undo.
    const int free = w.firstFreeTrack(false);
    ASSERT_GE(free, 0);
    const MixerStripState stripBefore = mixer->stripState(free);
    const int depth = w.undoStack->count();

    const QString id = w.applyTrackPreset(path, QStringLiteral("Keys"));
    ASSERT_FALSE(id.isEmpty());
    ASSERT_GE(w.patterns.at(id).pluginId, 900000) << "the shipped dynamic EQ is needed in " MVP_PLUGIN_DIR;
    EXPECT_EQ(w.undoStack->count(), depth + 1);
    // Two new instances: the instrument and its one insert.
    EXPECT_EQ(listEnginePlugins().size(), pluginsBefore + 2);
    const MixerStripState applied = mixer->stripState(free);
    EXPECT_EQ(applied.pluginId, w.patterns.at(id).pluginId);
    ASSERT_EQ(applied.inserts.size(), 1);

    // The second round matters because its undo has to unload the instances that the first redo
    // created, not those of the original apply.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        w.undoStack->undo();
        EXPECT_EQ(w.patterns.count(id), 0u);
        EXPECT_FALSE(laneNamed("Insert band"));
        EXPECT_FALSE(laneNamed("Instrument band"));
        EXPECT_EQ(listEnginePlugins().size(), pluginsBefore);
        const MixerStripState undone = mixer->stripState(free);
        EXPECT_EQ(undone.kind, stripBefore.kind);
        EXPECT_EQ(undone.pluginId, stripBefore.pluginId);
        EXPECT_EQ(undone.name, stripBefore.name);
        EXPECT_EQ(undone.sourceName, stripBefore.sourceName);
        EXPECT_EQ(undone.inserts.size(), stripBefore.inserts.size());

        w.undoStack->redo();
        ASSERT_EQ(w.patterns.count(id), 1u);
        // Fetched again in each round, since the undo erased the pattern that an earlier reference
        // pointed to.
        const morvellan::PatternInfo& p = w.patterns.at(id);
        EXPECT_EQ(listEnginePlugins().size(), pluginsBefore + 2);
        const MixerStripState redone = mixer->stripState(free);
        EXPECT_EQ(redone.name, applied.name);
        EXPECT_EQ(redone.sourceName, applied.sourceName);
        ASSERT_GE(redone.pluginId, 900000);
        EXPECT_EQ(p.pluginId, redone.pluginId) << "the pattern plays the instrument loaded again";
        ASSERT_EQ(p.notes.size(), 1u);
        EXPECT_EQ(p.notes[0].pluginId, redone.pluginId);
        const QList<std::int32_t> inserts = mixer->stripInsertIds(free);
        ASSERT_EQ(inserts.size(), 1);
        const Automation::Lane* toInsert = laneNamed("Insert band");
        const Automation::Lane* toInstrument = laneNamed("Instrument band");
        ASSERT_TRUE(toInsert && toInstrument);
        // The lanes were made for the first instances; after a redo they have to point at the ones
        // now on the strip.
        EXPECT_EQ(toInsert->target.pluginId, inserts[0]);
        EXPECT_EQ(toInstrument->target.pluginId, redone.pluginId);
    }

    // An instrument alone stays off the strips; its undo and redo still follow it.
    QJsonObject alone = record.toJson();
    alone.insert("instrument", QJsonObject { { "stockUid", "morvellan.dynamiceq" }, { "name", "Solo EQ" } });
    // Counted with the Keys preset still loaded from the last redo, so the solo instrument adds
    // exactly one to it.
    const qsizetype withKeys = listEnginePlugins().size();
    const QString soloId = w.applyTrackPreset(writeJson("solo.mvpat", alone), QStringLiteral("Solo"));
    ASSERT_FALSE(soloId.isEmpty());
    const std::int32_t first = w.patterns.at(soloId).pluginId;
    ASSERT_GE(first, 900000);
    EXPECT_EQ(mixer->trackForInstrument(first), -1);
    EXPECT_EQ(listEnginePlugins().size(), withKeys + 1);
    w.undoStack->undo();
    EXPECT_EQ(listEnginePlugins().size(), withKeys);
    EXPECT_EQ(w.patterns.count(soloId), 0u);
    w.undoStack->redo();
    EXPECT_EQ(listEnginePlugins().size(), withKeys + 1);
    ASSERT_EQ(w.patterns.count(soloId), 1u);
    const std::int32_t again = w.patterns.at(soloId).pluginId;
    // The reloaded instrument is a new instance with a new id, so the pattern and its notes must
    // be moved over to it instead of keeping the old number.
    EXPECT_NE(again, first);
    EXPECT_TRUE(engine::pluginExists(again));
    EXPECT_EQ(w.patterns.at(soloId).notes[0].pluginId, again);
}

TEST_F(WindowPresets, RenamingAPatternRenamesTheClipsThatCarriedItsName)
{
    ClipData* a = pattern("p1", 0, 0.0);
    ClipData* b = pattern("p1", 1, 4.0);
    ASSERT_TRUE(a && b);
    w.syncPatternToLibrary(*a);
    // This clip no longer carries the pattern's name "p1", so the rename has to leave it alone,
    // while the clips still called "p1" follow.
    b->name = "My own name";
    ClipData* definition = w.detachedPatternClip("p1");
    ASSERT_TRUE(definition);

    // The surrounding spaces are trimmed before the name is stored and shown.
    w.renamePattern("p1", "  Verse bass ");
    EXPECT_EQ(w.patterns.at("p1").name, QStringLiteral("Verse bass"));
    EXPECT_EQ(a->name, QStringLiteral("Verse bass"));
    EXPECT_EQ(b->name, QStringLiteral("My own name"));
    EXPECT_EQ(definition->name, QStringLiteral("Verse bass"));
    EXPECT_EQ(w.statusText, QStringLiteral("Renamed pattern to \"Verse bass\""));

    // Empty names, unknown ids and the same name change nothing.
    w.statusText.clear();
    // The name " " is empty once trimmed. The first entry has to spell out std::pair, because the
    // loop takes the element type from it and the other braces have none of their own.
    for (const auto& [id, name] : { std::pair { "p1", " " }, { "nope", "X" }, { "p1", "Verse bass" } })
        w.renamePattern(id, name);
    EXPECT_TRUE(w.statusText.isEmpty());
    // A rename must not create a pattern merely by looking up an unknown id.
    EXPECT_EQ(w.patterns.count("nope"), 0u);
}
