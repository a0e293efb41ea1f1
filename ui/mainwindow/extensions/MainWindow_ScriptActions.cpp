// The actions extensions change the project with, besides the pattern-clip
// ones: clips, tracks, the transport, note previews, plug-in parameters, the
// patterns' instruments and the clip launcher.

// The launcher's header names a member `slots`: it comes before any Qt header.
#include "engine/launch/LaunchRuntime.h"

#include "ui/mainwindow/extensions/ScriptActions.h"
#include "ui/mainwindow/extensions/ScriptPluginArgs.h"

#include "app/core/ActionRegistry.h"
#include "engine/instances/PluginId.h"
#include "engine/transport/TransportControl.h"
#include "model/PatternClipRules.h"
#include "plugins/PluginStateEntries.h"
#include "ui/mainwindow/audio/AudioClips.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/mixer/MixerView.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineEditCommands.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackHeaderWidget.h"

#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <limits>

namespace scriptactions {

namespace {

// Registers window-changing commands that scripts call by id with named arguments, and supplies
// the argument readers they share. Each registration pairs a handler with an optional check; a
// check passes nothing on, so handlers read the arguments again. Note, parameter, seek and
// launcher calls first look for a hook in `w.scripting` and otherwise go to the engine or the
// window. The same struct holds the preview state: a generation number that cancels pending
// timers, and the list of sounding notes still to be released.
const QString kUid = QStringLiteral("uid");

using Check = std::function<bool(MainWindow&, const QVariantMap&)>;
using Run = std::function<bool(MainWindow&, const QVariantMap&)>;

// A built-in action hidden from the palette; check and handler hold the window weakly.
void add(MainWindow& w, const char* id, const char* label, bool undoable, QList<Actions::Param> params,
         Check check, Run run, bool hidden = true)
{
    // Both lambdas copy this pointer, so an action that outlives the window reports itself
    // disabled and fails instead of touching a destroyed object.
    QPointer<MainWindow> guard(&w);
    Actions::Action a;
    a.id = QString::fromLatin1(id);
    a.label = QString::fromLatin1(label);
    a.scope = Actions::Global;
    a.undoable = undoable;
    a.hidden = hidden;
    a.params = std::move(params);
    // Without a check, `enabled` stays unset; launcher.clearAll and note.stopPreview register that
    // way because they take no arguments.
    if (check)
        a.enabled = [guard, check](const QVariantMap& args) { return guard && check(*guard, args); };
    a.handler = [guard, run](const QVariantMap& args) { return guard && run(*guard, args); };
    Actions::registerAction(std::move(a));
}

// Fills in the name and the kind alone; the other two fields stay empty.
Actions::Param param(const char* name, int kind)
{
    return { QString::fromLatin1(name), kind, {}, {} };
}

// Gives null for a missing, unreadable or zero uid, without a timeline, and for an item that has
// no clip. A caller that gets a pointer may therefore dereference both the item and `item->clip`.
ClipItem* clipArg(const MainWindow& w, const QVariantMap& args)
{
    const std::optional<std::int64_t> uid = intArg(args, kUid);
    if (!uid || *uid == 0 || !w.timeline)
        return nullptr;
    ClipItem* item = w.timeline->clipItemForId(int(*uid));
    return item && item->clip ? item : nullptr;
}

// Valid rows run from 0 to rowCount - 1: with 8 rows, 7 is accepted and 8 refused. The range is
// tested on the 64-bit value, before it is narrowed to int.
std::optional<int> trackIndexArg(const MainWindow& w, const QVariantMap& args)
{
    const std::optional<std::int64_t> index = intArg(args, QStringLiteral("index"));
    if (!index || !w.timeline || *index < 0 || *index >= patternclips::rowCount(w))
        return std::nullopt;
    return int(*index);
}

// Both bounds count as inside, so a volume of exactly 4.0 passes. A missing key and a value out of
// range give the same empty result, so a caller that allows a missing key has to test contains()
// first.
std::optional<double> rangeArg(const QVariantMap& args, const char* key, double lo, double hi)
{
    const std::optional<double> v = numberArg(args, QString::fromLatin1(key));
    if (!v || *v < lo || *v > hi)
        return std::nullopt;
    return v;
}

// "path" of a decoded audio file and a track that takes clips, from "startSeconds" on.
struct AudioPlacement {
    QString path;
    int track = 0;
    double start = 0.0;
};

std::optional<AudioPlacement> audioPlacementArgs(MainWindow& w, const QVariantMap& args)
{
    const std::optional<QString> raw = morvellan::scriptargs::text(args.value(QStringLiteral("path")));
    const std::optional<std::int64_t> track = intArg(args, QStringLiteral("track"));
    const std::optional<double> start = numberArg(args, QStringLiteral("startSeconds"));
    if (!raw || !track || !start || *start < 0.0 || !patternclips::trackAcceptsClips(w, int(*track)))
        return std::nullopt;
    // The lookup needs one spelling per file: a/./b.wav and a//b.wav both become a/b.wav. The
    // cleaned path is also the one handed on for placement.
    const QString path = QDir::cleanPath(*raw);
    const auto found = w.audioClips().decodedAudio.constFind(path);
    // An entry can exist with `ok` false; such a file is refused just like one with no entry.
    if (found == w.audioClips().decodedAudio.constEnd() || !found->ok)
        return std::nullopt;
    return AudioPlacement { path, int(*track), *start };
}

// Can be null for a valid index too, when the stored pointer is empty, so callers test the result
// and not only the index.
TrackHeaderWidget* headerAt(const MainWindow& w, int index)
{
    return index >= 0 && index < w.trackHeaders.size() ? w.trackHeaders[index].data() : nullptr;
}

// A hook, when set, replaces the engine call and its answer is returned unchanged.
bool noteOn(MainWindow& w, std::int32_t id, int note, int velocity)
{
    if (w.scripting.noteOn)
        return w.scripting.noteOn(id, note, velocity);
    return engine::noteOnLive(engine::PluginId(id), note, velocity);
}

// Chooses between hook and engine independently of noteOn, so a substitute has to set both hooks
// to keep a note's start and end on the same side.
void noteOff(MainWindow& w, std::int32_t id, int note)
{
    if (w.scripting.noteOff)
        w.scripting.noteOff(id, note);
    else
        engine::noteOffLive(engine::PluginId(id), note);
}

std::int32_t previewTarget(MainWindow& w, const QVariantMap& args)
{
    return scriptTargetPluginId(w, args);
}

// Absent options are fine and get their defaults in runPreview, but one that is present must be
// readable and in range. This is what lets runPreview dereference the notes and the velocity
// without testing them again.
bool previewArgsValid(MainWindow& w, const QVariantMap& args)
{
    if (!w.ready || !noteListArg(args))
        return false;
    if (args.contains(QStringLiteral("velocity"))) {
        const std::optional<std::int64_t> v = intArg(args, QStringLiteral("velocity"));
        if (!v || *v < 1 || *v > 127)
            return false;
    }
    // These limits also bound the timers: 16 notes at the top values start no later than 4.0 + 15
    // * 0.5 = 11.5 s and end at 19.5 s.
    const struct {
        const char* key;
        double lo, hi;
    } ranges[] = { { "seconds", 0.05, 8.0 }, { "delay", 0.0, 4.0 }, { "stagger", 0.0, 0.5 } };
    for (const auto& r : ranges)
        if (args.contains(QString::fromLatin1(r.key)) && !rangeArg(args, r.key, r.lo, r.hi))
            return false;
    // A target of 0 means no plug-in was found to play the notes.
    return previewTarget(w, args) > 0;
}

// The window is the timer's context object, so Qt drops the call if the window is destroyed first.
// A call handed to the schedule hook has only the guard it captured itself.
void later(MainWindow& w, int ms, std::function<void()> call)
{
    if (w.scripting.schedule)
        w.scripting.schedule(ms, std::move(call));
    else
        QTimer::singleShot(ms, &w, std::move(call));
}

// Starts the notes one by one and releases them together with a single timer. The callbacks carry
// the generation they were made in, so a newer preview or note.stopPreview turns the pending ones
// into no-ops.
bool runPreview(MainWindow& w, const QVariantMap& args)
{
    if (!previewArgsValid(w, args))
        return false;
    const QList<int> notes = *noteListArg(args);
    const std::int32_t target = previewTarget(w, args);
    const int velocity = args.contains(QStringLiteral("velocity")) ? int(*intArg(args, QStringLiteral("velocity"))) : 96;
    const double seconds = numberArg(args, QStringLiteral("seconds")).value_or(1.0);
    const double delay = numberArg(args, QStringLiteral("delay")).value_or(0.0);
    const double stagger = numberArg(args, QStringLiteral("stagger")).value_or(0.0);
    // The previous preview is silenced here because raising the generation disables the timer that
    // would have released it. With an empty note list this is all that happens: the old notes stop
    // and nothing new starts.
    releaseScriptNotes(w);
    const std::uint64_t g = ++w.scripting.previewGeneration;
    QPointer<MainWindow> guard(&w);
    auto start = [guard, g, target, velocity](int note) {
        // `ready` is tested again because the window's state may have changed during the wait.
        if (!guard || guard->scripting.previewGeneration != g || !guard->ready)
            return;
        try {
            noteOn(*guard, target, note, velocity);
            // Recorded after the call, so a note whose start threw is not in the list to be
            // released.
            guard->scripting.soundingNotes.append({ target, note });
        } catch (...) {
            // a failing engine call skips the note
        }
    };
    for (qsizetype i = 0; i < notes.size(); ++i) {
        // With delay 0.5 and stagger 0.1, three notes start at 500, 600 and 700 ms.
        const int wait = int(std::lround((delay + double(i) * stagger) * 1000.0));
        const int note = notes[i];
        // A note without a wait starts before this function returns, not on a later turn of the
        // event loop.
        if (wait == 0)
            start(note);
        else
            later(w, wait, [start, note] { start(note); });
    }
    if (!notes.isEmpty()) {
        // Counted from the last start: with `seconds` 1.0 the three notes above all end at 1700
        // ms, so the first sounds for 1.2 s and the last for 1.0 s.
        const int end = int(std::lround((delay + double(notes.size() - 1) * stagger + seconds) * 1000.0));
        later(w, end, [guard, g] {
            if (guard && guard->scripting.previewGeneration == g)
                releaseScriptNotes(*guard);
        });
    }
    return true;
}

// Returns a reference to one of two long-lived tables; the engine's table is built once, on first
// use.
const LauncherCalls& launcher(const MainWindow& w)
{
    static const LauncherCalls engineCalls {
        [](int slot) { launchrt::clearSlot(slot); },
        [] { launchrt::clearAll(); },
        [](int slot, int bars) { return launchrt::launchSlot(slot, bars); },
        [](int slot, int bars) { launchrt::stopSlot(slot, bars); },
        [](int track, int bars) { launchrt::stopGroup(track, bars); },
        [](int bars) { launchrt::stopAll(bars); },
        [] { return engine::isTransportActive(); },
    };
    // The `launch` member alone decides, and the chosen table is used whole. A substitute that
    // sets `launch` must therefore fill in the other members that get called.
    return w.scripting.launcher.launch ? w.scripting.launcher : engineCalls;
}

// Slots run from 0 to 1023; anything else gives an empty result before the value is narrowed to
// int.
std::optional<int> slotArg(const QVariantMap& args)
{
    const std::optional<std::int64_t> slot = intArg(args, QStringLiteral("slot"));
    if (!slot || *slot < 0 || *slot > 1023)
        return std::nullopt;
    return int(*slot);
}

// A missing "bars" is fine because launchBars supplies a default; one that is present but not
// readable as a whole number is refused rather than replaced by that default.
bool barsChecked(const QVariantMap& args)
{
    return !args.contains(QStringLiteral("bars")) || intArg(args, QStringLiteral("bars")).has_value();
}

// The instrument a script names for a pattern: a live plug-in the controller counts as one.
bool patternInstrumentArgs(MainWindow& w, const QVariantMap& args, QString& patternId, std::int32_t& plugin)
{
    const PatternInstrument found = scriptArgsPatternInstrument(w, args);
    // The pattern must already be in `w.patterns`. pattern.setInstrument later uses operator[]
    // with this id, which would otherwise add an empty pattern. The two output arguments are
    // written on success only.
    if (!found.clip || !w.patterns.count(found.clip->patternId))
        return false;
    patternId = found.clip->patternId;
    plugin = found.pluginId;
    return true;
}

} // namespace

// An absent key and a value that cannot be read as a number look the same to the caller; use
// contains() where the difference matters.
std::optional<double> numberArg(const QVariantMap& args, const QString& key)
{
    const auto it = args.constFind(key);
    return it == args.constEnd() ? std::nullopt : morvellan::scriptargs::number(*it);
}

std::optional<std::int64_t> intArg(const QVariantMap& args, const QString& key)
{
    const auto it = args.constFind(key);
    return it == args.constEnd() ? std::nullopt : morvellan::scriptargs::wholeNumber(*it);
}

// Takes a real boolean only: 1 or the text "true" gives an empty result, although QVariant could
// convert both.
std::optional<bool> boolArg(const QVariantMap& args, const QString& key)
{
    const auto it = args.constFind(key);
    if (it == args.constEnd() || it->typeId() != QMetaType::Bool)
        return std::nullopt;
    return it->toBool();
}

// Collects distinct notes from 0 to 127, keeping the first place of a repeated one: 60, 64, 60
// becomes 60, 64. One bad entry refuses the whole list, while an empty list is a valid result.
std::optional<QList<int>> noteListArg(const QVariantMap& args)
{
    const auto it = args.constFind(QStringLiteral("notes"));
    if (it == args.constEnd())
        return std::nullopt;
    QVariantList items = it->toList();
    // The notes may also arrive as a map, whose values are then taken and its keys ignored.
    if (items.isEmpty() && it->canConvert<QVariantMap>())
        items = it->toMap().values();
    // The limit applies before repeats are dropped, so 17 entries are refused even if they are all
    // the same note.
    if (items.size() > 16)
        return std::nullopt;
    QList<int> notes;
    for (const QVariant& item : std::as_const(items)) {
        const std::optional<std::int64_t> n = morvellan::scriptargs::wholeNumber(item);
        if (!n || *n < 0 || *n > 127)
            return std::nullopt;
        if (!notes.contains(int(*n)))
            notes.append(int(*n));
    }
    return notes;
}

// A missing value gives 1 and others are pulled into 0 to 64: 100 becomes 64 and -3 becomes 0.
// Clamping comes before the cast, so a huge 64-bit number cannot wrap.
int launchBars(const QVariantMap& args)
{
    return int(std::clamp<std::int64_t>(intArg(args, QStringLiteral("bars")).value_or(1), 0, 64));
}

QList<std::int32_t> livePlugins(const MainWindow& w)
{
    if (w.scripting.livePlugins)
        return w.scripting.livePlugins();
    // The buffer size is passed along as the limit, so at most 4096 ids are asked for; only the
    // first `n` entries are read back.
    std::vector<engine::PluginId> ids(4096);
    const int n = engine::collectLiveInstanceIds(ids.data(), int(ids.size()));
    QList<std::int32_t> out;
    for (int i = 0; i < n; ++i)
        out.append(std::int32_t(ids[std::size_t(i)]));
    return out;
}

// The result is normalized to the parameter's own range: a value of 0 between -24 and 24 gives 24
// / 48 = 0.5. An id that is not in the plug-in's list gives an empty result.
std::optional<double> readParameter(const MainWindow& w, std::int32_t id, std::uint32_t param)
{
    if (w.scripting.readParameter)
        return w.scripting.readParameter(id, param);
    // A parameter whose range is empty or reversed reads as 0.0, which avoids a division by zero.
    for (const MainWindow::PluginParameter& p : w.pluginParameterList(id))
        if (p.id == param)
            return p.maximum > p.minimum ? (p.value - p.minimum) / (p.maximum - p.minimum) : 0.0;
    return std::nullopt;
}

// Answers from a cache of parameter ids per plug-in, so repeated requests don't have to list the
// parameters each time. Writes pass through here too, by way of scriptParameterRequestValid.
bool mayReadParameter(MainWindow& w, std::int32_t id, std::uint32_t param)
{
    auto& cache = w.scripting.readableParameters;
    if (cache.value(id).contains(param))
        return true;
    // A miss for a plug-in that is gone also drops its cached ids, so the cache does not keep
    // them.
    if (!livePlugins(w).contains(id)) {
        cache.remove(id);
        return false;
    }
    // A miss on a live plug-in rebuilds the whole set, so a parameter that appeared after the last
    // listing is found.
    QSet<std::uint32_t>& entry = cache[id];
    entry.clear();
    for (const MainWindow::PluginParameter& p : w.pluginParameterList(id))
        entry.insert(p.id);
    return entry.contains(param);
}

// A step is a quarter of a beat: at 120 beats per minute a beat lasts 0.5 s and a step 0.125 s.
// The tempo floor and the final minimum keep the result above zero, because transport.seek divides
// by it.
double stepSeconds(const MainWindow& w)
{
    const double beat = w.timeline ? w.timeline->secondsPerBeat() : 60.0 / std::max(w.songTempo, 1.0);
    return std::max(beat * 0.25, 0.000001);
}

void releaseScriptNotes(MainWindow& w)
{
    // The list is emptied before the first release, so no pair is released twice. If the window is
    // not ready, the pairs are dropped without an engine call.
    const QList<QPair<std::int32_t, int>> sounding = std::exchange(w.scripting.soundingNotes, {});
    if (!w.ready)
        return;
    for (const auto& [id, note] : sounding) {
        try {
            noteOff(w, id, note);
        } catch (...) {
            // the next pair is still released
        }
    }
}

void registerTrackActions(MainWindow& w)
{
    add(w, "clip.delete", "Delete Clip", true, { param("uid", 0) },
        [](MainWindow& m, const QVariantMap& a) { return clipArg(m, a) != nullptr; },
        [](MainWindow& m, const QVariantMap& a) {
            ClipItem* item = clipArg(m, a);
            if (!item)
                return false;
            // The item was looked up again just above, so the command is built from the clip as it
            // is now and not as it was when the check ran.
            auto* command = new DeleteClipCommand(m.timeline, *item->clip);
            // QUndoStack::push runs redo() itself and takes ownership of the command. Calling
            // redo() or deleting it here as well would delete the clip twice or free the command
            // twice.
            if (m.undoStack)
                m.undoStack->push(command);
            else {
                // With no stack to own it, the command is run once by hand and then freed, so this
                // deletion cannot be undone.
                command->redo();
                delete command;
            }
            return true;
        });
    add(w, "clip.placeAudio", "Place Audio Clip", true,
        { param("path", 3), param("track", 0), param("startSeconds", 1) },
        [](MainWindow& m, const QVariantMap& a) { return audioPlacementArgs(m, a).has_value(); },
        [](MainWindow& m, const QVariantMap& a) {
            const std::optional<AudioPlacement> p = audioPlacementArgs(m, a);
            if (!p || !m.timeline)
                return false;
            QPointer<MainWindow> guard(&m);
            // The callback refers to `p` on this stack frame, so it is valid only while this call
            // runs and must not be kept for later.
            morvellan::ClipData* clip = m.timeline->autoCrossfadeNewClip(p->track, [guard, &p]() -> morvellan::ClipData* {
                return guard ? guard->requestAudioPlacement(p->path, p->track, p->start, false, false) : nullptr;
            });
            // The new clip's id becomes the action's result, which is how a script learns the uid
            // to use in later clip actions.
            if (clip)
                Actions::setResult(clip->id);
            return clip != nullptr;
        });
    add(w, "clip.setMuted", "Set Clip Muted", true, { param("uid", 0), param("muted", 2) },
        [](MainWindow& m, const QVariantMap& a) {
            return clipArg(m, a) && boolArg(a, QStringLiteral("muted"));
        },
        [](MainWindow& m, const QVariantMap& a) {
            ClipItem* item = clipArg(m, a);
            const std::optional<bool> muted = boolArg(a, QStringLiteral("muted"));
            if (!item || !muted)
                return false;
            const bool pattern = item->clip->kind == QLatin1String("pattern");
            const bool done = m.timeline->setClipMuted(item->clip->id, *muted);
            // Only a pattern clip needs a new sequencer snapshot, and only after the mute change
            // was accepted.
            if (done && pattern)
                m.publishSequencerSnapshot();
            return done;
        });
    add(w, "clip.select", "Select Clips", false, { param("uids", 3), param("add", 2) },
        [](MainWindow& m, const QVariantMap& a) {
            const QVariant uids = a.value(QStringLiteral("uids"));
            // An empty map counts as an empty list. It converts to no uids at all, so without
            // "add" the handler clears the selection.
            return m.timeline && (uids.typeId() == QMetaType::QVariantList || uids.typeId() == QMetaType::QStringList
                                  || (uids.typeId() == QMetaType::QVariantMap && uids.toMap().isEmpty()));
        },
        [](MainWindow& m, const QVariantMap& a) {
            if (!m.timeline)
                return false;
            QSet<int> wanted;
            for (const QVariant& v : a.value(QStringLiteral("uids")).toList())
                if (const std::optional<double> x = morvellan::scriptargs::number(v))
                    wanted.insert(int(std::lround(*x)));
            // Without "add" the named clips replace the selection; with it, clips that are not
            // named keep their state. Entries that aren't numbers were skipped above.
            const bool keep = boolArg(a, QStringLiteral("add")).value_or(false);
            for (ClipItem* item : m.timeline->clipItems()) {
                if (!item || !item->clip)
                    continue;
                if (wanted.contains(item->clip->id))
                    item->setSelected(true);
                else if (!keep)
                    item->setSelected(false);
            }
            return true;
        });
    add(w, "track.rename", "Rename Track", false, { param("index", 0), param("name", 3) },
        [](MainWindow& m, const QVariantMap& a) {
            return trackIndexArg(m, a) && !a.value(QStringLiteral("name")).toString().trimmed().isEmpty();
        },
        [](MainWindow& m, const QVariantMap& a) {
            const std::optional<int> index = trackIndexArg(m, a);
            const QString name = a.value(QStringLiteral("name")).toString();
            // Trimming serves only to refuse blank names; renameTrack gets the text with its outer
            // spaces.
            if (!index || name.trimmed().isEmpty())
                return false;
            m.renameTrack(*index, name);
            return true;
        });
    // Registers two actions from one body. The key is captured by value, so each action keeps its
    // own after the loop ends.
    for (const bool solo : { false, true }) {
        const QString key = solo ? QStringLiteral("soloed") : QStringLiteral("muted");
        auto check = [key](MainWindow& m, const QVariantMap& a) {
            const std::optional<int> index = trackIndexArg(m, a);
            return index && headerAt(m, *index) && boolArg(a, key);
        };
        add(w, solo ? "track.setSolo" : "track.setMute", solo ? "Set Track Solo" : "Set Track Mute", false,
            { param("index", 0), param(solo ? "soloed" : "muted", 2) }, check,
            [check, key, solo](MainWindow& m, const QVariantMap& a) {
                // Repeating the check makes the dereferences below valid: index, header and
                // boolean are all known to exist.
                if (!check(m, a))
                    return false;
                TrackHeaderWidget* header = headerAt(m, *trackIndexArg(m, a));
                if (solo)
                    header->setSoloed(*boolArg(a, key));
                else
                    header->setMuted(*boolArg(a, key));
                return true;
            });
    }
    for (const bool pan : { false, true }) {
        // A plain pointer may be captured here because string literals live as long as the
        // program.
        const char* key = pan ? "pan" : "volume";
        // Pan runs from -1 to 1 and volume from 0 to 4; values outside are refused, not clamped.
        const double lo = pan ? -1.0 : 0.0, hi = pan ? 1.0 : 4.0;
        auto check = [key, lo, hi](MainWindow& m, const QVariantMap& a) {
            return m.mixerViewWidget && trackIndexArg(m, a) && rangeArg(a, key, lo, hi);
        };
        add(w, pan ? "track.setPan" : "track.setVolume", pan ? "Set Track Pan" : "Set Track Volume", false,
            { param("index", 0), param(key, 1) }, check, [check, key, pan](MainWindow& m, const QVariantMap& a) {
                if (!check(m, a))
                    return false;
                const int index = *trackIndexArg(m, a);
                const float value = float(*numberArg(a, QString::fromLatin1(key)));
                if (pan)
                    m.mixerViewWidget->setStripPan(index, value);
                else
                    m.mixerViewWidget->setStripVolume(index, value);
                return true;
            });
    }
    // The upper limit is the largest finite double, so this refuses negative and infinite
    // positions but sets no bound at the end of the song.
    add(w, "transport.seek", "Seek", false, { param("seconds", 1) },
        [](MainWindow&, const QVariantMap& a) { return rangeArg(a, "seconds", 0.0, std::numeric_limits<double>::max()).has_value(); },
        [](MainWindow& m, const QVariantMap& a) {
            const std::optional<double> seconds = rangeArg(a, "seconds", 0.0, std::numeric_limits<double>::max());
            if (!seconds)
                return false;
            if (m.transportMode == QLatin1String("pattern")) {
                // Pattern mode counts in steps, not seconds: at 120 beats per minute, 1 s is 1 /
                // 0.125 = step 8. Fractions of a step are kept.
                const double step = *seconds / stepSeconds(m);
                if (m.scripting.seekPattern)
                    m.scripting.seekPattern(step);
                else
                    m.setPlayAt(step, true);
                return true;
            }
            if (!m.timeline)
                return false;
            m.timeline->seekToSeconds(*seconds);
            return true;
        });
}

void registerPluginActions(MainWindow& w)
{
    auto parameterCheck = [](MainWindow& m, const QVariantMap& a) { return scriptParameterRequestValid(m, a); };
    add(w, "plugin.setParameter", "Set Plugin Parameter", false,
        { param("pluginId", 0), param("paramId", 0), param("value", 1) }, parameterCheck,
        [parameterCheck](MainWindow& m, const QVariantMap& a) {
            // After this the three arguments are known to be present, the value lies in 0 to 1 and
            // the parameter is one the plug-in lists.
            if (!parameterCheck(m, a))
                return false;
            const std::int32_t id = std::int32_t(*intArg(a, QStringLiteral("pluginId")));
            const std::uint32_t paramId = *scriptParamIdArg(a);
            const double value = *numberArg(a, QStringLiteral("value"));
            if (m.scripting.writeParameter)
                return m.scripting.writeParameter(id, paramId, value);
            // An id above 2147483647 is passed on as a negative number with the same bits.
            return engine::setPluginParamNormalized(id, std::int32_t(paramId), value);
        });
    add(w, "pattern.setInstrument", "Set Pattern Instrument", false, { param("patternId", 3), param("pluginId", 0) },
        [](MainWindow& m, const QVariantMap& a) {
            QString id;
            std::int32_t plugin = 0;
            return patternInstrumentArgs(m, a, id, plugin);
        },
        [](MainWindow& m, const QVariantMap& a) {
            QString id;
            std::int32_t plugin = 0;
            if (!patternInstrumentArgs(m, a, id, plugin))
                return false;
            morvellan::PatternInfo& p = m.patterns[id];
            // Nothing to change, so this succeeds without marking the project dirty or reporting a
            // changed pattern. A pattern that still has a sample path goes on, because the path
            // has to be cleared.
            if (p.pluginId == plugin && p.samplePath.isEmpty())
                return true;
            // Notes without a plug-in of their own are tied to the old one before it is
            // overwritten. Going from 5 to 9, notes with ids 0 and 7 become 5 and 7, so the
            // existing notes don't move to the new instrument.
            if (p.pluginId > 0)
                for (morvellan::Note& n : p.notes)
                    if (n.pluginId == 0)
                        n.pluginId = p.pluginId;
            p.pluginId = plugin;
            p.samplePath.clear();
            // Clips hold their own copy of the instrument and the notes, so both are rewritten
            // from the pattern; this must come after the note ids above are settled.
            auto take = [&p, plugin](morvellan::ClipData& clip) {
                clip.pluginId = plugin;
                clip.samplePath.clear();
                clip.midiNotes = QList<morvellan::Note>(p.notes.begin(), p.notes.end());
            };
            if (m.timeline)
                for (morvellan::ClipData* clip : m.timeline->clips)
                    if (clip && clip->kind == QLatin1String("pattern") && clip->patternId == id)
                        take(*clip);
            // The stored pattern follows, from the pattern's own clip.
            if (morvellan::ClipData* own = clipForPatternId(m, id)) {
                take(*own);
                m.syncPatternToLibrary(*own);
            }
            // An open piano roll is reloaded only if it shows this pattern; another pattern being
            // edited is left alone.
            if (PianoRollView* roll = m.pianoRollView; roll && roll->clip && roll->clip->patternId == id)
                roll->showPattern(roll->clip, QStringLiteral("midi_notes"));
            if (m.transportMode != QLatin1String("pattern") && engine::isPlaying())
                m.refreshZoomLimits();
            else if (m.timeline)
                m.timeline->relayoutClips();
            // Records the pattern as changed for the extension hooks, in addition to marking the
            // project dirty.
            m.extensionHookState.changedPatterns.insert(id);
            m.markDirty();
            return true;
        });
}

void registerLauncherActions(MainWindow& w)
{
    add(w, "launcher.clearSlot", "Clear Launcher Slot", false, { param("slot", 0) },
        [](MainWindow&, const QVariantMap& a) { return slotArg(a).has_value(); },
        [](MainWindow& m, const QVariantMap& a) {
            const std::optional<int> slot = slotArg(a);
            if (!slot)
                return false;
            launcher(m).clearSlot(*slot);
            return true;
        });
    add(w, "launcher.clearAll", "Clear Clip Launcher", false, {}, nullptr, [](MainWindow& m, const QVariantMap&) {
        launcher(m).clearAll();
        return true;
    });
    add(w, "launcher.launch", "Launch Clip", false, { param("slot", 0), param("bars", 0) },
        [](MainWindow& m, const QVariantMap& a) { return m.ready && slotArg(a) && barsChecked(a); },
        [](MainWindow& m, const QVariantMap& a) {
            const std::optional<int> slot = slotArg(a);
            // A refused launch ends here, so a failed request does not start the transport.
            if (!slot || !launcher(m).launch(*slot, launchBars(a)))
                return false;
            // The clip is launched first and the transport started only if it is idle. The playing
            // flag and song mode are set before transport.play is triggered, so that action
            // already sees them.
            if (!launcher(m).transportActive()) {
                m.playing = true;
                m.setTransportMode(QStringLiteral("song"));
                Actions::trigger(QStringLiteral("transport.play"));
            }
            return true;
        });
    add(w, "launcher.stop", "Stop Launched Clip", false, { param("slot", 0), param("bars", 0) },
        [](MainWindow&, const QVariantMap& a) { return slotArg(a) && barsChecked(a); },
        [](MainWindow& m, const QVariantMap& a) {
            const std::optional<int> slot = slotArg(a);
            if (!slot)
                return false;
            launcher(m).stop(*slot, launchBars(a));
            return true;
        });
    add(w, "launcher.stopTrack", "Stop Launched Clips on Track", false, { param("track", 0), param("bars", 0) },
        [](MainWindow& m, const QVariantMap& a) {
            const std::optional<std::int64_t> track = intArg(a, QStringLiteral("track"));
            return track && *track >= 0 && *track < patternclips::rowCount(m) && barsChecked(a);
        },
        [](MainWindow& m, const QVariantMap& a) {
            launcher(m).stopTrack(int(intArg(a, QStringLiteral("track")).value_or(0)), launchBars(a));
            return true;
        });
    // The only launcher action registered as visible: the last argument overrides the default that
    // hides the others.
    add(w, "launcher.stopAll", "Stop All Launched Clips", false, { param("bars", 0) },
        [](MainWindow&, const QVariantMap& a) { return barsChecked(a); },
        [](MainWindow& m, const QVariantMap& a) {
            launcher(m).stopAll(launchBars(a));
            return true;
        },
        false);
}

void registerNoteActions(MainWindow& w)
{
    add(w, "note.preview", "Preview Notes", false,
        { param("notes", 3), param("velocity", 0), param("seconds", 1), param("pluginId", 0), param("delay", 1),
          param("stagger", 1) },
        [](MainWindow& m, const QVariantMap& a) { return previewArgsValid(m, a); }, &runPreview);
    add(w, "note.stopPreview", "Stop Note Preview", false, {}, nullptr, [](MainWindow& m, const QVariantMap&) {
        // Raised before the release, so notes still waiting to start and the pending release timer
        // find an old generation and do nothing.
        ++m.scripting.previewGeneration;
        releaseScriptNotes(m);
        return true;
    });
}

} // namespace scriptactions
