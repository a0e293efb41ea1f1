// The script and launcher actions through the action registry, on a window
// whose engine calls are replaced.

#include "ui/mainwindow/extensions/ScriptActions.h"
#include "ui/mainwindow/extensions/ScriptPluginArgs.h"

#include "app/core/ActionRegistry.h"
#include "ui/mainwindow/audio/AudioClips.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/mixer/MixerView.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackHeaderWidget.h"
#include "ui/timeline/TrackTree.h"

#include "interchange/media/WavIo.h"
#include "model/AudioFile.h"
#include "support/TestSandbox.h"
#include "support/WaitFor.h"
#include "support/WriteFile.h"
#include "ui/shared/AudioLoadPool.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <QUndoStack>
#include <QVariantList>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>

using morvellan::ClipData;

namespace {

// Triggers the script and launcher actions by id with an argument map, on a real window whose
// engine-facing callbacks are lambdas. The callbacks write what they receive into lists, so a test
// can compare an action's return value with what really reached the engine, the timeline and the
// undo stack. Arguments out of range must make the trigger return false and leave those untouched.
// The fixture fixes the tempo at 120 BPM and names plug-ins 3 and 7 as live, and the expected
// steps, defaults and refusals below rest on that.
class ScriptActions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view = w.timeline.data();
        ASSERT_TRUE(view);
        // Requests that change a plug-in parameter are refused while the window is not ready, so
        // the tests need it ready from the start.
        ASSERT_TRUE(w.ready);
        view->setTempo(120.0);
        w.songTempo = 120.0;
        // Building the window may leave steps behind; the counts below start from 0.
        w.undoStack->clear();
        // Returns true so that the window takes the note as sounding and later releases it.
        w.scripting.noteOn = [this](std::int32_t id, int note, int velocity) {
            ons.append({ id, note, velocity });
            return true;
        };
        w.scripting.noteOff = [this](std::int32_t id, int note) {
            // Releases are stored with velocity 0, which lets them share the Note type and be
            // compared as whole lists.
            offs.append({ id, note, 0 });
            return true;
        };
        // An explicit pluginId must be in this list. The tests use 99 as one that is not.
        w.scripting.livePlugins = [] { return QList<std::int32_t> { 3, 7 }; };
        w.liveMidi.newPatternInstrumentId = [] { return 3; }; // what live MIDI input plays
    }

    // Adds a 2 second clip without going through an action. The returned pointer is the timeline's
    // own clip, or null when no item was made.
    ClipData* addClip(int track, double start, const QString& kind = QStringLiteral("audio"))
    {
        ClipData clip;
        clip.kind = kind;
        clip.trackIndex = track;
        clip.timelinePositionSeconds = start;
        clip.clipLengthSeconds = 2.0;
        ClipItem* item = view->createClipFromData(clip, false);
        return item ? item->clip : nullptr;
    }

    // Triggers an action whose result value is of no interest and passes on whether it was carried
    // out.
    static bool run(const char* id, const QVariantMap& args = {})
    {
        return Actions::trigger(QString::fromLatin1(id), args);
    }

    struct Note {
        std::int32_t id;
        int note;
        int velocity;
        // The defaulted comparison covers all three fields, so comparing two lists checks plug-in,
        // pitch and velocity in order.
        bool operator==(const Note&) const = default;
    };
    MainWindow w;
    TimelineView* view = nullptr;
    QList<Note> ons, offs;
};

} // namespace

TEST_F(ScriptActions, RegisteredHiddenAndGlobal)
{
    // Actions meant for scripts: they are registered but hidden, unlike launcher.stopAll below,
    // which has a label and can be shown.
    const char* ids[] = { "clip.move", "clip.placePattern", "clip.placeAudio", "pattern.create", "launcher.setSlot", "clip.delete", "clip.setMuted", "clip.select", "track.rename", "track.setMute",
                          "track.setSolo", "track.setVolume", "track.setPan", "transport.seek", "plugin.setParameter",
                          "note.preview", "note.stopPreview", "pattern.setInstrument", "launcher.clearSlot",
                          "launcher.clearAll", "launcher.launch", "launcher.stop", "launcher.stopTrack" };
    for (const char* id : ids) {
        const Actions::Action* a = Actions::find(QString::fromLatin1(id));
        ASSERT_TRUE(a) << id;
        EXPECT_TRUE(a->hidden) << id;
        EXPECT_EQ(a->scope, Actions::Global) << id;
        EXPECT_TRUE(a->provider.isEmpty()) << id;
        const QByteArray name(id);
        // Undoable are the clip actions except clip.select, and pattern.create. Track, plug-in,
        // note, transport and launcher actions do not claim to leave an undo step.
        EXPECT_EQ(a->undoable, (name.startsWith("clip.") && name != "clip.select") || name == "pattern.create") << id;
    }
    const Actions::Action* stopAll = Actions::find(QStringLiteral("launcher.stopAll"));
    ASSERT_TRUE(stopAll);
    EXPECT_FALSE(stopAll->hidden);
    EXPECT_EQ(stopAll->label, QStringLiteral("Stop All Launched Clips"));
}

TEST_F(ScriptActions, ArgumentRanges)
{
    // Only parameters listed here may be written. The second is the largest 32-bit value and
    // checks the upper end of the id range.
    w.scripting.readableParameters[7] = { 5u, 4294967295u };
    QList<double> written;
    w.scripting.writeParameter = [&](std::int32_t, std::uint32_t, double v) {
        written.append(v);
        return true;
    };
    QList<double> seeks;
    w.scripting.seekPattern = [&](double step) { seeks.append(step); };
    // Infinity passes a check that merely asks whether the volume is at least 0, so it gets its
    // own row.
    const double inf = std::numeric_limits<double>::infinity();
    // Rows come in pairs around a limit where there is one: volume 4.0 is accepted and 4.01 is
    // not, pan stops at -1.0, and parameter id 4294967295 fits while 4294967296 does not. A track
    // index of 1.5 is refused instead of rounded, and a name must hold more than blanks. An empty
    // note list is valid and plays nothing.
    const struct {
        const char* id;
        QVariantMap args;
        bool ok;
    } cases[] = {
        { "track.setVolume", { { "index", 0 }, { "volume", 4.0 } }, true },
        { "track.setVolume", { { "index", 0 }, { "volume", 4.01 } }, false },
        { "track.setVolume", { { "index", 0 }, { "volume", inf } }, false },
        { "track.setVolume", { { "index", 9999 }, { "volume", 1.0 } }, false },
        { "track.setPan", { { "index", 1 }, { "pan", -1.0 } }, true },
        { "track.setPan", { { "index", 1 }, { "pan", -1.5 } }, false },
        { "track.setPan", { { "index", 1.5 }, { "pan", 0.0 } }, false },
        { "track.setMute", { { "index", 1 }, { "muted", true } }, true },
        { "track.setMute", { { "index", 1 }, { "muted", 1 } }, false }, // only a boolean counts
        { "track.setSolo", { { "index", 2 }, { "soloed", true } }, true },
        { "track.rename", { { "index", 2 }, { "name", "  Bass  " } }, true },
        { "track.rename", { { "index", 2 }, { "name", "   " } }, false },
        { "transport.seek", { { "seconds", -0.5 } }, false },
        { "plugin.setParameter", { { "pluginId", 7 }, { "paramId", 5 }, { "value", 0.25 } }, true },
        { "plugin.setParameter", { { "pluginId", 7 }, { "paramId", 4294967295.0 }, { "value", 1.0 } }, true },
        { "plugin.setParameter", { { "pluginId", 7 }, { "paramId", 4294967296.0 }, { "value", 0.5 } }, false },
        { "plugin.setParameter", { { "pluginId", 7 }, { "paramId", 5 }, { "value", 1.01 } }, false },
        { "plugin.setParameter", { { "pluginId", 7 }, { "paramId", 6 }, { "value", 0.5 } }, false }, // not readable
        { "note.preview", { { "notes", QVariantList(17, 60) } }, false },
        { "note.preview", { { "notes", QVariantList { 60 } }, { "velocity", 0 } }, false },
        { "note.preview", { { "notes", QVariantList { 60 } }, { "seconds", 0.04 } }, false },
        { "note.preview", { { "notes", QVariantList { 128 } } }, false },
        { "note.preview", { { "notes", QVariantList { 60 } }, { "pluginId", 99 } }, false }, // not live
        { "note.preview", { { "notes", QVariantList {} } }, true },
    };
    // All rows run on the same window, so the checks after the loop also show that a refused row
    // did not overwrite what an earlier one set.
    for (const auto& c : cases)
        EXPECT_EQ(run(c.id, c.args), c.ok) << c.id << " " << QVariant(c.args).toString().toStdString();
    // Four writes were refused or accepted by their arguments, and just the two accepted values
    // arrived, in order.
    EXPECT_EQ(written, (QList<double> { 0.25, 1.0 }));
    // The refused 4.01 and infinity came after 4.0 and left it in place.
    EXPECT_FLOAT_EQ(w.mixerViewWidget->stripGain(0), 4.0f);
    EXPECT_FLOAT_EQ(w.mixerViewWidget->stripPan(1), -1.0f);
    EXPECT_TRUE(w.trackHeaders[1]->muted);
    EXPECT_TRUE(w.trackHeaders[2]->soloed);
    // The name was given with blanks at both ends and is stored trimmed.
    EXPECT_EQ(w.trackName(2), QStringLiteral("Bass"));
    EXPECT_TRUE(ons.isEmpty());

    // In pattern mode at 120 BPM one second is step 8.
    w.transportMode = QStringLiteral("pattern");
    EXPECT_TRUE(run("transport.seek", { { "seconds", 1.0 } }));
    EXPECT_EQ(seeks, QList<double> { 8.0 });
    w.scripting.seekPattern = nullptr; // the window's own pattern position
    // 0.75 s is 1.5 beats at 120 BPM, and four steps to a beat give step 6.
    EXPECT_TRUE(run("transport.seek", { { "seconds", 0.75 } }));
    EXPECT_DOUBLE_EQ(w.patternPositionSteps, 6.0);
    // The window's own method moves a negative time to 0, whereas the transport.seek action
    // refuses one outright.
    w.setPlayAt(-3.0, true);
    EXPECT_DOUBLE_EQ(w.patternPositionSteps, 0.0);
    w.transportMode = QStringLiteral("song");
}

TEST_F(ScriptActions, PluginArgumentRules)
{
    using namespace scriptactions;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A result of 0 means that no plug-in is addressed. A missing id falls back to the live MIDI
    // instrument, but a given id that is unusable does not: 3.5, a text, NaN or 3e9, which is
    // beyond a signed 32-bit number, all give 0.
    const struct { QVariantMap args; std::int32_t target; } targets[] = {
        { {}, 3 },                                // what live MIDI input plays
        { { { "pluginId", 7 } }, 7 },
        { { { "pluginId", 7.0000000001 } }, 7 },  // within 1e-9 of a whole number
        { { { "pluginId", 3.5 } }, 0 },
        { { { "pluginId", 99 } }, 0 },            // not loaded
        { { { "pluginId", 0 } }, 0 },
        { { { "pluginId", -3 } }, 0 },
        { { { "pluginId", 3e9 } }, 0 },
        { { { "pluginId", nan } }, 0 },
        { { { "pluginId", QStringLiteral("7") } }, 0 },
    };
    for (const auto& t : targets)
        EXPECT_EQ(scriptTargetPluginId(w, t.args), t.target) << QVariant(t.args).toString().toStdString();

    // The optional keeps parameter 0, a valid id, apart from no id at all. The same small
    // tolerance applies as for plug-in ids: 5.0000000001 reads as 5, while 5.5 is refused.
    const struct { QVariant id; std::optional<std::uint32_t> param; } params[] = {
        { 0, 0u }, { 4294967295.0, 4294967295u }, { 5.0000000001, 5u }, { -1, std::nullopt },
        { 4294967296.0, std::nullopt }, { 5.5, std::nullopt }, { QVariant(), std::nullopt },
    };
    for (const auto& p : params)
        EXPECT_EQ(scriptParamIdArg({ { QStringLiteral("paramId"), p.id } }), p.param) << p.id.toString().toStdString();

    w.scripting.readableParameters[7] = { 5u };
    // Ids get a tolerance but the value gets none: 1.0 is accepted and 1.0000001 is not. The third
    // row is a correct request that fails only because the window is not ready.
    const struct { QVariantMap args; bool ready; bool ok; } requests[] = {
        { { { "pluginId", 7 }, { "paramId", 5 }, { "value", 0.5 } }, true, true },
        { { { "pluginId", 7 }, { "paramId", 5 }, { "value", 1.0 } }, true, true },
        { { { "pluginId", 7 }, { "paramId", 5 }, { "value", 0.5 } }, false, false },
        { { { "pluginId", 7 }, { "paramId", 5 }, { "value", 1.0000001 } }, true, false },
        { { { "pluginId", 7 }, { "paramId", -1 }, { "value", 0.5 } }, true, false },
        { { { "pluginId", 7 }, { "paramId", 5 } }, true, false },
        { { { "pluginId", 7.5 }, { "paramId", 5 }, { "value", 0.5 } }, true, false },
        { { { "pluginId", 7 }, { "paramId", 6 }, { "value", 0.5 } }, true, false }, // not exposed
    };
    for (const auto& r : requests) {
        // The flag is set from the row each time and put back after the loop, since the actions
        // triggered later need a ready window.
        w.ready = r.ready;
        EXPECT_EQ(scriptParameterRequestValid(w, r.args), r.ok) << QVariant(r.args).toString().toStdString();
    }
    w.ready = true;

    // The instrument as the plug-in controller counts it; a pattern placed, one not.
    w.pluginController()->instrumentFlags.insert(7, true);
    w.pluginController()->instrumentFlags.insert(3, false);
    ClipData* placed = patternclips::addMidiPatternClip(w, 0, 0.0, false);
    ASSERT_TRUE(placed);
    // Makes this the current pattern clip, the one used when patternId is missing or empty.
    patternclips::setActiveClip(w, placed);
    // A pattern without a clip on the timeline. It is still found by id, through a detached clip
    // that holds its definition.
    const QString unplaced = w.createPattern(QColor(), QString());
    ASSERT_FALSE(unplaced.isEmpty());
    ClipData* definition = clipForPatternId(w, unplaced);
    ASSERT_TRUE(definition);
    EXPECT_TRUE(definition->detached);
    EXPECT_EQ(clipForPatternId(w, QString()), nullptr);
    // An empty patternId falls back to the current clip, but an unknown one gives nothing;
    // otherwise a mistyped id would change whichever pattern happens to be open.
    const struct { QVariantMap args; ClipData* clip; } patterns[] = {
        { { { "pluginId", 7 } }, placed },        // the current pattern clip
        { { { "pluginId", 7 }, { "patternId", QString() } }, placed },
        { { { "pluginId", 7 }, { "patternId", placed->patternId } }, placed },
        { { { "pluginId", 7 }, { "patternId", unplaced } }, definition },
        { { { "pluginId", 7 }, { "patternId", QStringLiteral("no such pattern") } }, nullptr },
        { { { "pluginId", 3 }, { "patternId", unplaced } }, nullptr },  // not an instrument
        { { { "pluginId", 99 }, { "patternId", unplaced } }, nullptr }, // not loaded
        { { { "pluginId", 7.5 } }, nullptr },
        { { { "patternId", unplaced } }, nullptr },
    };
    for (const auto& p : patterns) {
        const PatternInstrument found = scriptArgsPatternInstrument(w, p.args);
        EXPECT_EQ(found.clip, p.clip) << QVariant(p.args).toString().toStdString();
        // Clip and plug-in are found together or not at all: without a clip the id is 0, even when
        // the plug-in itself was valid.
        EXPECT_EQ(found.pluginId, p.clip ? 7 : 0) << QVariant(p.args).toString().toStdString();
    }

    // The action gives the unplaced pattern its instrument.
    EXPECT_TRUE(run("pattern.setInstrument", { { "pluginId", 7 }, { "patternId", unplaced } }));
    // The instrument is kept in the window's patterns, in the pattern library and in the detached
    // clip. All three must agree, or the pattern would have a different instrument depending on
    // where it is read.
    EXPECT_EQ(w.patterns[unplaced].pluginId, 7);
    EXPECT_EQ(w.patternLibrary[unplaced].pluginId, 7); // the stored pattern follows
    EXPECT_EQ(definition->pluginId, 7);
    // Setting the instrument a pattern already has still counts as success.
    EXPECT_TRUE(run("pattern.setInstrument", { { "pluginId", 7 }, { "patternId", unplaced } })); // already so
    EXPECT_FALSE(run("pattern.setInstrument", { { "pluginId", 3 }, { "patternId", unplaced } }));
}

TEST_F(ScriptActions, ClipEditsAreUndoSteps)
{
    ClipData* a = addClip(0, 1.0);
    ClipData* b = addClip(1, 1.0);
    ClipData* c = addClip(2, 5.0);
    ASSERT_TRUE(a && b && c);
    // The uids are copied because the clip deleted below must not be reached through its pointer
    // afterwards.
    const int uidB = b->id, uidC = c->id;

    // The uids 1.6-ish and a whole one: each is rounded.
    EXPECT_TRUE(run("clip.select", { { "uids", QVariantList { uidB - 0.4, uidC, QStringLiteral("x") } } }));
    EXPECT_FALSE(view->clipItemForId(a->id)->isSelected());
    EXPECT_TRUE(view->clipItemForId(uidB)->isSelected());
    EXPECT_TRUE(view->clipItemForId(uidC)->isSelected());
    EXPECT_TRUE(run("clip.select", { { "uids", QVariantMap {} } })); // an empty table clears
    EXPECT_FALSE(view->clipItemForId(uidB)->isSelected());
    // A single number is neither a list nor an empty table, so it is refused and not taken as one
    // uid.
    EXPECT_FALSE(run("clip.select", { { "uids", 3 } }));

    // The text \"yes\" is not accepted as a boolean. The count of 1 after the next call also shows
    // that this refusal left no undo step.
    EXPECT_FALSE(run("clip.setMuted", { { "uid", uidB }, { "muted", "yes" } }));
    ASSERT_TRUE(run("clip.setMuted", { { "uid", uidB }, { "muted", true } }));
    EXPECT_TRUE(b->isMuted);
    EXPECT_EQ(w.undoStack->count(), 1);
    w.undoStack->undo();
    EXPECT_FALSE(b->isMuted);
    w.undoStack->redo();
    EXPECT_TRUE(b->isMuted);

    // 0 names no clip.
    EXPECT_FALSE(run("clip.delete", { { "uid", 0 } }));
    ASSERT_TRUE(run("clip.delete", { { "uid", uidC } }));
    EXPECT_FALSE(view->clipItemForId(uidC));
    EXPECT_EQ(w.undoStack->undoText(), QStringLiteral("Delete Clip"));
    w.undoStack->undo();
    // The clip comes back under its old uid, so a script that kept the uid can go on using it and
    // redo finds the clip again.
    EXPECT_TRUE(view->clipItemForId(uidC));
    w.undoStack->redo();
    EXPECT_FALSE(view->clipItemForId(uidC));
}

TEST_F(ScriptActions, PlaceAudioTakesDecodedFilesOnlyAsOneUndoStep)
{
    // Puts a decoded file straight into the window's map, so no file has to exist on disk. 66150
    // samples for 1.5 s in one channel fit a rate of 44100.
    AudioFile file;
    file.ok = true;
    file.channels = 1;
    file.durationSeconds = 1.5;
    file.samples.assign(66150, 1000);
    w.audioClips().decodedAudio.insert(QStringLiteral("/s/kick.wav"), file);
    view->tree.setKind(2, TrackTree::Folder);
    // After the first row each one breaks a single condition: a decoded file, a path that is not
    // blank, a track that is no folder, a start not before 0, and a track given at all, as there
    // is no default for it.
    const struct {
        QVariantMap args;
        bool ok;
    } cases[] = {
        { { { "path", "/s/x/../kick.wav" }, { "track", 1 }, { "startSeconds", 2.0 } }, true }, // cleaned
        { { { "path", "/s/snare.wav" }, { "track", 1 }, { "startSeconds", 2.0 } }, false },    // not decoded
        { { { "path", "   " }, { "track", 1 }, { "startSeconds", 2.0 } }, false },
        { { { "path", "/s/kick.wav" }, { "track", 2 }, { "startSeconds", 2.0 } }, false },     // a folder
        { { { "path", "/s/kick.wav" }, { "track", 1 }, { "startSeconds", -0.5 } }, false },
        { { { "path", "/s/kick.wav" }, { "startSeconds", 2.0 } }, false },
    };
    for (const auto& c : cases) {
        // Cleared for each row so that a refused call can be checked for leaving no step and an
        // accepted one for leaving exactly one.
        w.undoStack->clear();
        QVariant result;
        EXPECT_EQ(Actions::trigger(QStringLiteral("clip.placeAudio"), c.args, &result), c.ok) << c.args.value("path").toString().toStdString();
        if (!c.ok) {
            EXPECT_EQ(w.undoStack->count(), 0);
            continue;
        }
        // The action's result is the uid of the new clip.
        ClipItem* item = view->clipItemForId(result.toInt());
        ASSERT_TRUE(item && item->clip);
        EXPECT_EQ(item->clip->trackIndex, 1);
        EXPECT_DOUBLE_EQ(item->clip->timelinePositionSeconds, 2.0); // no gap search
        EXPECT_EQ(QDir::cleanPath(item->clip->filePath), QStringLiteral("/s/kick.wav"));
        EXPECT_EQ(w.undoStack->count(), 1);
        EXPECT_EQ(w.undoStack->undoText(), QStringLiteral("Place Audio Clip"));
        const int uid = result.toInt();
        // Counts the clips on the track that use this file. After redo the test relies on this
        // count and not on the uid, and it would also notice a clip placed twice.
        auto placed = [this] {
            return std::count_if(view->clips.begin(), view->clips.end(), [](const ClipData* c) {
                return c && c->trackIndex == 1 && c->filePath.endsWith(QLatin1String("kick.wav"));
            });
        };
        w.undoStack->undo();
        EXPECT_FALSE(view->clipItemForId(uid));
        EXPECT_EQ(placed(), 0);
        w.undoStack->redo();
        EXPECT_EQ(placed(), 1);
    }
}

TEST_F(ScriptActions, PlaceAudioTakesOnlyAFileTheWindowImportedAndDecoded)
{
    // Cleaned at once, because paths built from it are later compared with cleaned paths and
    // looked up in the decoded map.
    const QString folder = QDir::cleanPath(QString::fromStdString(testsupport::sandboxDir()) + QStringLiteral("/script-audio"));
    // Creates the working folder and, inside it, a folder with a sound file's name. It serves
    // twice: as a path that must be refused, and as a detour in a path that must be accepted once
    // cleaned.
    QDir().mkpath(folder + QStringLiteral("/folder.wav"));
    const QString hit = folder + QStringLiteral("/Hit.wav");
    const QString other = folder + QStringLiteral("/NotImported.wav");
    const QString broken = folder + QStringLiteral("/Broken.wav");
    // Both files are written alike and can be decoded; what separates them is that only the first
    // is imported.
    ASSERT_TRUE(wavio::writeWav(hit, std::vector<float>(4800, 0.25f), 4800, 1, 48000));
    ASSERT_TRUE(wavio::writeWav(other, std::vector<float>(4800, 0.25f), 4800, 1, 48000));
    writeFile(broken, QByteArray("RIFF not a sound at all"));
    // The import path: the bin takes the files and decodes them off the GUI thread.
    w.presentLoadReport = [](const QString&, const QString&, const std::function<void()>& closed) { closed(); };
    ASSERT_TRUE(w.addAssetFile(hit, false));
    w.addAssetFile(broken, false);
    // Decoding goes on in the background. Without this wait the decoded map might not hold the
    // file yet and the accepted rows would be refused. A missing pool counts as finished.
    ASSERT_TRUE(waitFor([&] { return !w.audioLoads || w.audioLoads->loadingCount() == 0; }, 10000));
    ASSERT_TRUE(w.audioClips().decodedAudio.contains(hit));

    // A file that would appear if the path with $(touch ...) were ever run as a command; the last
    // line of the test checks that it does not exist.
    const QString marker = folder + QStringLiteral("/ran");
    const struct {
        QString path;
        bool ok;
    } cases[] = {
        { hit, true },
        { folder + QStringLiteral("/folder.wav/../Hit.wav"), true },      // cleaned
        { other, false },                                                  // on disk, never imported
        { broken, false },                                                 // imported, did not decode
        { folder + QStringLiteral("/folder.wav"), false },                 // a folder
        { QStringLiteral("$(touch %1).wav").arg(marker), false },          // no shell reads it
        { QStringLiteral(""), false },
    };
    for (const auto& c : cases) {
        w.undoStack->clear();
        const QVariantMap args { { "path", c.path }, { "track", 1 }, { "startSeconds", 3.0 } };
        const Actions::Action* a = Actions::find(QStringLiteral("clip.placeAudio"));
        ASSERT_TRUE(a && a->enabled);
        // The enabled check and the trigger must give the same answer for the same arguments, or
        // an action could be offered and then refuse to run.
        EXPECT_EQ(a->enabled(args), c.ok) << c.path.toStdString();
        QVariant result;
        // The number of clips before the call is the measure for a refused row, and for undo and
        // redo of an accepted one.
        const qsizetype clips = view->clips.size();
        EXPECT_EQ(Actions::trigger(QStringLiteral("clip.placeAudio"), args, &result), c.ok) << c.path.toStdString();
        if (!c.ok) {
            EXPECT_EQ(view->clips.size(), clips) << c.path.toStdString();
            EXPECT_EQ(w.undoStack->count(), 0) << c.path.toStdString();
            continue;
        }
        ClipItem* item = view->clipItemForId(result.toInt());
        ASSERT_TRUE(item && item->clip);
        EXPECT_EQ(item->clip->trackIndex, 1);
        EXPECT_DOUBLE_EQ(item->clip->timelinePositionSeconds, 3.0);
        EXPECT_EQ(QDir::cleanPath(item->clip->filePath), hit);
        ASSERT_EQ(w.undoStack->count(), 1);
        EXPECT_EQ(w.undoStack->undoText(), QStringLiteral("Place Audio Clip"));
        const int uid = result.toInt();
        w.undoStack->undo();
        EXPECT_FALSE(view->clipItemForId(uid));
        EXPECT_EQ(view->clips.size(), clips);
        w.undoStack->redo();
        EXPECT_EQ(view->clips.size(), clips + 1);
        // Takes the clip away again, so the next row starts from the same timeline.
        w.undoStack->undo();
    }
    EXPECT_FALSE(QFileInfo::exists(marker));
}

TEST_F(ScriptActions, NotePreviewPlaysReleasesAndIsCancelled)
{
    // The repeated 60 is played once. Missing arguments are filled in: velocity 96, and plug-in 3
    // from the live MIDI input. Without a stagger both notes start during the call itself.
    ASSERT_TRUE(run("note.preview", { { "notes", QVariantList { 60, 60, 64 } }, { "seconds", 0.5 } }));
    EXPECT_EQ(ons, (QList<Note> { { 3, 60, 96 }, { 3, 64, 96 } }));
    EXPECT_TRUE(offs.isEmpty());
    // The release comes from a real timer after half a second; the limit is generous so that a
    // slow machine does not fail the test.
    QTRY_COMPARE_WITH_TIMEOUT(offs.size(), 2, 10000);
    EXPECT_EQ(offs, (QList<Note> { { 3, 60, 0 }, { 3, 64, 0 } }));

    // A later preview releases the first one's notes; the first one's timer then does nothing.
    ons.clear();
    offs.clear();
    // The two previews follow each other with no events in between, so the 0.05 s timer of the
    // first is still pending when the second begins. The release must go to plug-in 7, where the
    // note was started, and not to the second preview's plug-in 3.
    ASSERT_TRUE(run("note.preview", { { "notes", QVariantList { 50 } }, { "seconds", 0.05 }, { "pluginId", 7 } }));
    ASSERT_TRUE(run("note.preview", { { "notes", QVariantList { 52 } }, { "seconds", 8.0 }, { "velocity", 20 } }));
    EXPECT_EQ(ons, (QList<Note> { { 7, 50, 96 }, { 3, 52, 20 } }));
    EXPECT_EQ(offs, (QList<Note> { { 7, 50, 0 } }));
    // Long enough for the first preview's timer to fire. If it did not notice that it is outdated,
    // it would release a note again and the count would be 2.
    QTest::qWait(300);
    EXPECT_EQ(offs.size(), 1);
    // Stopping releases the note at once, well before its 8 seconds are over, and empties the list
    // of sounding notes.
    EXPECT_TRUE(run("note.stopPreview"));
    EXPECT_EQ(offs, (QList<Note> { { 7, 50, 0 }, { 3, 52, 0 } }));
    EXPECT_TRUE(w.scripting.soundingNotes.isEmpty());
}

TEST_F(ScriptActions, NotePreviewTimingOnAFakeClock)
{
    // Scheduled calls by due time; the clock moves only when the test says so.
    QList<QPair<int, std::function<void()>>> due;
    int now = 0;
    w.scripting.schedule = [&](int ms, std::function<void()> call) { due.append({ now + ms, std::move(call) }); };
    // Moves the clock to t and makes the calls due by then. The sort is stable, so calls for the
    // same time keep the order they were scheduled in. Each is taken out of the list before it
    // runs, because it may schedule more and so change the list. The clock stands at the call's
    // own time meanwhile, so further delays count from there.
    auto advanceTo = [&](int t) {
        std::stable_sort(due.begin(), due.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        while (!due.isEmpty() && due.first().first <= t) {
            now = due.first().first;
            const auto call = due.takeFirst().second;
            call();
        }
        now = t;
    };
    // Starts fall at 0, 100 and 200 ms. The release comes 0.5 s after the last start, at 700 ms,
    // and ends all three notes together.
    ASSERT_TRUE(run("note.preview", { { "notes", QVariantList { 60, 62, 64 } }, { "stagger", 0.1 }, { "seconds", 0.5 } }));
    // The counts are running totals up to that time. The rows at 99 and 699 look just before a
    // change, so an event that comes a millisecond early is noticed.
    const struct {
        int at;
        int ons, offs;
    } steps[] = { { 0, 1, 0 }, { 99, 1, 0 }, { 100, 2, 0 }, { 200, 3, 0 }, { 699, 3, 0 }, { 700, 3, 3 } };
    for (const auto& s : steps) {
        advanceTo(s.at);
        EXPECT_EQ(ons.size(), s.ons) << s.at;
        EXPECT_EQ(offs.size(), s.offs) << s.at;
    }
    // A delay shifts every start; a newer preview cancels the older's pending starts and release.
    ons.clear();
    offs.clear();
    // The clock stands at 700, so 48 is due at 950 and 50 at 1450. The next preview begins at 950,
    // between the two.
    ASSERT_TRUE(run("note.preview", { { "notes", QVariantList { 48, 50 } }, { "delay", 0.25 }, { "stagger", 0.5 } }));
    advanceTo(now + 250);
    EXPECT_EQ(ons.size(), 1);
    ASSERT_TRUE(run("note.preview", { { "notes", QVariantList { 40 } }, { "seconds", 2.0 } }));
    EXPECT_EQ(offs.size(), 1); // the first preview's sounding note
    // Moves to 2450, past the 1450 at which 50 was due, while 40 still sounds until 2950.
    advanceTo(now + 1500);
    EXPECT_EQ(ons.size(), 2); // 48 and 40; 50 never started
    EXPECT_EQ(offs.size(), 1);
    // Moves to 3050, past the end of the 2 second preview, so its release is the second one.
    advanceTo(now + 600);
    EXPECT_EQ(offs.size(), 2);
    EXPECT_TRUE(w.scripting.soundingNotes.isEmpty());
    // The window lives longer than this test body, and the lambda refers to the local list and
    // clock.
    w.scripting.schedule = nullptr;
}

TEST_F(ScriptActions, LauncherSlotsAndBars)
{
    QStringList calls;
    // Read through a reference by transportActive, so changing it later changes what the window is
    // told.
    bool active = true;
    w.scripting.launcher.clearSlot = [&](int s) { calls << QStringLiteral("clear %1").arg(s); };
    w.scripting.launcher.clearAll = [&] { calls << QStringLiteral("clearAll"); };
    w.scripting.launcher.launch = [&](int s, int bars) {
        calls << QStringLiteral("launch %1 %2").arg(s).arg(bars);
        return s != 5; // slot 5 holds nothing
    };
    w.scripting.launcher.stop = [&](int s, int bars) { calls << QStringLiteral("stop %1 %2").arg(s).arg(bars); };
    w.scripting.launcher.stopTrack = [&](int t, int bars) { calls << QStringLiteral("track %1 %2").arg(t).arg(bars); };
    w.scripting.launcher.stopAll = [&](int bars) { calls << QStringLiteral("all %1").arg(bars); };
    w.scripting.launcher.transportActive = [&] { return active; };
    // Track numbers run from 0 to rows - 1, so rows itself is the first one refused.
    const int rows = patternclips::rowCount(w);
    // Slots run from 0 to 1023 and a number outside is refused. For bars a fraction is refused,
    // but a whole number out of range is moved to the nearest limit: 100 becomes 64 and -3 becomes
    // 0. Left out, bars is 1.
    const struct {
        const char* id;
        QVariantMap args;
        bool ok;
        const char* call; // what the engine got, empty for nothing
    } cases[] = {
        { "launcher.launch", { { "slot", 1024 } }, false, "" },
        { "launcher.launch", { { "slot", -1 } }, false, "" },
        { "launcher.launch", { { "slot", 0 }, { "bars", 2.5 } }, false, "" },
        { "launcher.launch", { { "slot", 1023 }, { "bars", 100 } }, true, "launch 1023 64" },
        { "launcher.launch", { { "slot", 2 } }, true, "launch 2 1" },
        { "launcher.stop", { { "slot", 4 } }, true, "stop 4 1" },
        { "launcher.stop", { { "slot", 4 }, { "bars", -3 } }, true, "stop 4 0" },
        { "launcher.stopTrack", { { "track", rows } }, false, "" },
        { "launcher.stopTrack", { { "track", rows - 1 }, { "bars", 0 } }, true, "" },
        { "launcher.stopAll", {}, true, "all 1" },
        { "launcher.clearSlot", { { "slot", 1024 } }, false, "" },
        { "launcher.clearSlot", { { "slot", 0 } }, true, "clear 0" },
        { "launcher.clearAll", {}, true, "clearAll" },
    };
    for (const auto& c : cases) {
        calls.clear();
        EXPECT_EQ(run(c.id, c.args), c.ok) << c.id;
        // The stopTrack rows carry no expected call and are checked by their return value alone.
        // For the others an empty text means that the engine must not have been called.
        if (QByteArray(c.call).isEmpty() && QByteArray(c.id) != "launcher.stopTrack")
            EXPECT_TRUE(calls.isEmpty()) << c.id;
        else if (!QByteArray(c.call).isEmpty())
            EXPECT_EQ(calls, QStringList { QString::fromLatin1(c.call) }) << c.id;
    }

    // An empty slot starts nothing; a launch while stopped switches to song mode and plays.
    active = false;
    w.transportMode = QStringLiteral("pattern");
    w.playing = false;
    // The engine refuses slot 5, and the window must then leave mode and playback alone. Switching
    // first and launching afterwards would start the song for an empty slot.
    EXPECT_FALSE(run("launcher.launch", { { "slot", 5 } }));
    EXPECT_EQ(w.transportMode, QStringLiteral("pattern"));
    EXPECT_FALSE(w.playing);
    EXPECT_TRUE(run("launcher.launch", { { "slot", 6 } }));
    EXPECT_EQ(w.transportMode, QStringLiteral("song"));
}
