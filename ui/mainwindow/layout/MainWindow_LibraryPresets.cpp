// Library items applied to the open project: a saved automation lane onto a
// track, and a saved pattern (its instrument, the effects of its strip and
// their lanes) or a MIDI file as a new pattern.
#include "ui/mainwindow/MainWindow.h"

#include "engine/instances/PluginId.h"
#include "engine/instances/PluginInstances.h"
#include "engine/tuning/Tuning.h"
#include "interchange/midi/MidiFile.h"
#include "plugins/router/ProjectLoads.h"
#include "ui/mainwindow/patterns/Arrangements.h"
#include "ui/mainwindow/EngineApi.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/plugins/controller/PluginLoads.h"
#include "ui/mainwindow/plugins/PluginStateCommands.h"
#include "ui/shared/UndoCommands.h"
#include "ui/mixer/MixerView.h"
#include "ui/plugins/InstanceNames.h"
#include "ui/timeline/TimelineView.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QUndoCommand>

#include <algorithm>
#include <cmath>

namespace {

// Note and controller ids with this value keep it when a preset's events are pointed at the newly
// loaded instrument.
constexpr std::int32_t kPadSampler = 800000;

// ok ends up true only when the file opens and its JSON root is an object; an unreadable file,
// broken JSON or a root array all give an empty object with ok false.
QJsonObject readObject(const QString& path, bool* ok)
{
    QFile file(path);
    *ok = false;
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    *ok = doc.isObject();
    return doc.object();
}

/** The undo step of a lane already on the timeline. */
QUndoCommand* appliedLaneStep(TimelineView* timeline, const Automation::Lane& lane)
{
    // Both callers pass the lane as read back from the timeline, so the step holds the laneId the
    // timeline assigned, not the 0 the preset was added with.
    auto* step = new AddAutomationLaneCommand(timeline, lane);
    step->setText(QStringLiteral("Apply automation: %1").arg(lane.name));
    return step;
}

/** The plug-ins a preset loaded and the strip it set up: undone, they are
    captured and removed and the strip is put back; redone, they are loaded
    again and the preset's pattern and lanes are pointed at the new instances.
    The last step of the preset's macro; its first redo is skipped. */
class PresetPluginsStep : public QUndoCommand
{
public:
    // Must be built after the preset is fully applied: the plug-in states and m_after are read
    // from the live window here, while `before` was taken before the strip was touched. ids come
    // with the instrument first, then the effects; a strip of -1 means no strip was used.
    PresetPluginsStep(MainWindow* window, QString patternId, int strip, MixerStripState before,
                      const QList<std::int32_t>& ids, QList<int> laneIds)
        : m_window(window), m_patternId(std::move(patternId)), m_strip(strip), m_before(std::move(before)),
          m_laneIds(std::move(laneIds))
    {
        PluginController* controller = window->pluginController();
        for (std::int32_t id : ids) {
            Loaded one;
            one.ids = { id };
            // This first capture is what undo falls back on when it cannot capture the instance
            // again.
            if (controller)
                controller->capturePluginState(id, pluginui::instanceDisplayName(id), one.record);
            m_plugins.append(one);
        }
        if (MixerView* mixer = window->mixerViewWidget.data(); mixer && strip >= 0)
            m_after = mixer->stripState(strip);
    }

    // Within the macro this runs first on undo, because a macro undoes its steps in reverse, so
    // the plug-ins go before the lanes and the pattern do.
    void undo() override
    {
        MainWindow* w = m_window.data();
        if (!w)
            return;
        PluginController* controller = w->pluginController();
        // Removed in reverse of loading, effects before the instrument.
        for (qsizetype i = m_plugins.size() - 1; i >= 0; --i) {
            Loaded& one = m_plugins[i];
            const std::int32_t id = one.ids.back();
            // A 0 was appended by a redo that could not reload this plug-in, so there is no
            // instance to remove. The record stays for the next redo to try again.
            if (id <= 0)
                continue;
            morvellan::PluginState fresh;
            // Captured again just before removal, so knob changes made since the preset was
            // applied come back on redo. A failed capture leaves the previous record in place.
            if (controller && controller->capturePluginState(id, pluginui::instanceDisplayName(id), fresh))
                one.record = fresh;
            w->removePluginInstance(id);
        }
        if (MixerView* mixer = w->mixerViewWidget.data(); mixer && m_strip >= 0) {
            // Comes after the removals, so the strip is put back last and ends in its state from
            // before the preset.
            mixer->restoreStrip(m_strip, m_before);
            mixer->refreshAllStrips();
        }
        if (controller)
            controller->refreshActivePluginsAccordion();
    }

    // The macro redoes its steps in order, so the pattern and the lanes are already back when this
    // runs, still carrying ids of instances that no longer exist. The plug-ins are loaded first to
    // learn their new ids, then everything that refers to them is rewritten.
    void redo() override
    {
        // QUndoStack::push calls redo at once, while the plug-ins are still loaded from applying
        // the preset; without the skip they would be loaded twice.
        if (m_skipRedo) {
            m_skipRedo = false;
            return;
        }
        MainWindow* w = m_window.data();
        if (!w)
            return;
        // Maps every id an entry has ever had to its current one, since the restored pattern may
        // hold any of them. With ids {7} and a reload giving 12, 7 maps to 12; after another undo
        // and a reload giving 15, both 7 and 12 map to 15.
        QHash<std::int32_t, std::int32_t> map;
        for (Loaded& one : m_plugins) {
            // A record without a path is not loaded. That case and a failed load both become 0, so
            // references turn into "no plug-in" and not into a stale id.
            const std::int32_t id = one.record.path.isEmpty() ? -1 : w->loadProjectPlugin(one.record);
            const std::int32_t now = id > 0 ? id : 0;
            for (std::int32_t old : std::as_const(one.ids))
                map.insert(old, now);
            one.ids.append(now);
        }
        // Ids this preset did not load pass through unchanged, which keeps pad sampler notes and
        // notes of other instruments as they are.
        auto remap = [&map](std::int32_t x) { return map.value(x, x); };
        if (MixerView* mixer = w->mixerViewWidget.data()) {
            if (m_strip >= 0)
                if (MixerStripState* s = mixer->stripFor(m_strip)) {
                    // Only these four fields are taken from m_after; the rest of the strip stays
                    // as the reload above left it.
                    s->name = m_after.name;
                    s->sourceName = m_after.sourceName;
                    s->sourcePath = m_after.sourcePath;
                    s->routeChosen = m_after.routeChosen;
                }
            mixer->refreshAllStrips();
        }
        // The pattern is looked up by id each time, because undo and redo take it out of the map
        // and put it back.
        const auto found = w->patterns.find(m_patternId);
        if (found != w->patterns.end()) {
            morvellan::PatternInfo& p = found->second;
            p.pluginId = remap(p.pluginId);
            for (morvellan::Note& n : p.notes)
                n.pluginId = remap(n.pluginId);
            for (morvellan::MidiCcPoint& e : p.controllerPoints)
                e.pluginId = remap(e.pluginId);
            w->refreshPatternBin();
        }
        if (TimelineView* timeline = w->timeline.data()) {
            // Only the preset's own lanes are rewritten, matched by laneId; this relies on a lane
            // returning with the same laneId when its own step is redone.
            for (Automation::Lane& lane : timeline->automationLanes)
                if (m_laneIds.contains(lane.laneId))
                    lane.target.pluginId = remap(lane.target.pluginId);
            w->syncAutomationHeaders();
        }
        if (PluginController* controller = w->pluginController())
            controller->refreshActivePluginsAccordion();
        // Published last, once pattern and lanes name the new instances, so the sequencer is not
        // handed the old ids.
        w->publishSequencerSnapshot();
    }

private:
    struct Loaded {
        morvellan::PluginState record;
        QList<std::int32_t> ids; // every instance this entry has been, the current one last
    };
    // Becomes null when the window is destroyed; undo and redo then do nothing.
    QPointer<MainWindow> m_window;
    QString m_patternId;
    int m_strip;
    MixerStripState m_before;
    MixerStripState m_after;
    QList<int> m_laneIds;
    QList<Loaded> m_plugins;
    // True until push has made its first redo call.
    bool m_skipRedo = true;
};

// The first selected track takes the preset; with nothing selected it is row 0.
int targetTrackRow(const MainWindow& w)
{
    const QList<int> selected = w.selectedTrackIdsInOrder();
    return selected.isEmpty() ? 0 : selected.front();
}

} // namespace

// An unreadable file or a missing timeline ends this silently; any later outcome is told in the
// status line.
void MainWindow::applyLanePreset(const QString& path)
{
    bool ok = false;
    const QJsonObject doc = readObject(path, &ok);
    if (!ok || !timeline)
        return;
    morvellan::AutomationLaneState state = morvellan::AutomationLaneState::fromJson(doc.value(QStringLiteral("lane")).toObject());
    const int track = targetTrackRow(*this);
    // The saved position and identity are dropped: the lane moves to the target track, and with
    // laneId, clipUid and patternId emptied it no longer refers to the lane, clip or pattern it
    // was saved from.
    state.parentTrack = track;
    state.trackIndex = track;
    state.laneId = 0;
    state.clipUid = 0;
    state.patternId.clear();
    const Automation::Lane lane = arrangements::laneFromState(state);
    const int id = timeline->addAutomationLane(lane);
    // A lane that was not added gives no positive id. Only then is the target looked up, to tell a
    // track that already has such a lane from any other failure.
    if (id > 0) {
        syncAutomationHeaders();
        if (undoStack)
            if (const Automation::Lane* added = timeline->laneForId(id))
                undoStack->push(appliedLaneStep(timeline, *added));
        markProjectModified();
        flashStatus(QStringLiteral("Applied \"%1\" to track %2").arg(lane.name).arg(track + 1));
        return;
    }
    if (timeline->automationLaneFor(lane.target))
        flashStatus(QStringLiteral("Track %1 already has an automation lane for \"%2\"").arg(track + 1).arg(lane.name));
    else
        flashStatus(QStringLiteral("\"%1\" could not be added to track %2").arg(lane.name).arg(track + 1));
}

// Returns a positive instance id, or a value of 0 or less when nothing could be loaded. The first
// matching field decides: an auId is refused, then a stockUid creates a built-in plug-in, then the
// path is used, with a .clap ending choosing the CLAP loader. Callers only need to test the id, as
// exceptions are turned into -1.
int MainWindow::loadSavedPlugin(const QJsonObject& entry)
{
    const QString path = entry.value(QStringLiteral("path")).toString();
    const QString stockUid = entry.value(QStringLiteral("stockUid")).toString();
    const QString clapId = entry.value(QStringLiteral("clapPluginId")).toString();
    const QString auId = entry.value(QStringLiteral("auId")).toString();
    int id = -1;
    try {
        if (!auId.isEmpty())
            id = -1; // no Audio Units on this system
        else if (!stockUid.isEmpty())
            id = engine::createInHousePlugin(stockUid.toUtf8().constData(), 0);
        else if (path.isEmpty())
            id = -1;
        else if (path.endsWith(QLatin1String(".clap"), Qt::CaseInsensitive))
            id = loadClapByPath(path, clapId, 0);
        else
            id = loadPluginByPath(path, 0, QString());
    } catch (...) {
        id = -1;
    }
    const QByteArray state = QByteArray::fromBase64(entry.value(QStringLiteral("state")).toString().toLatin1());
    if (id > 0 && !state.isEmpty()) {
        // An out-of-process plug-in may have its id before the instance exists, so its state
        // cannot be set yet. It is queued with a time 40 seconds (40000 ms) ahead; otherwise the
        // state is set at once and the plug-in retuned after it.
        if (engine::isOutOfProcessPlugin(id) && !engine::pluginExists(id)) {
            pluginController()->queuePendingState(id, state, QDateTime::currentMSecsSinceEpoch() + 40000);
        } else {
            engineapi::setPluginState(id, state);
            engine::retunePlugin(id);
        }
    }
    return id;
}

// Presets without effects get no toast. Strips count from 0 in the code and from 1 in the text, so
// strip 2 reads "Strip 3"; a negative strip means none was assigned.
void MainWindow::reportPresetRouting(const QString& name, int strip, int effectCount, bool hasEffects)
{
    if (!hasEffects)
        return;
    QString text;
    if (strip < 0)
        text = QStringLiteral("%1 loaded, but every mixer strip is in use - route it by hand.").arg(name);
    else if (effectCount == 1)
        text = QStringLiteral("%1 routed to Strip %2 with 1 effect").arg(name).arg(strip + 1);
    else
        text = QStringLiteral("%1 routed to Strip %2 with %3 effects").arg(name).arg(strip + 1).arg(effectCount);
    showToast(text, 4500);
}

// Returns the id of the new pattern, or an empty string when the file cannot be read or no pattern
// was made. The file is read before createPattern, so a bad file leaves no empty pattern behind.
// An instrument, effect or lane that fails does not stop the rest: the pattern is still made and
// the user is told.
QString MainWindow::applyTrackPreset(const QString& path, const QString& name)
{
    const QString lower = path.toLower();
    const bool midi = lower.endsWith(QLatin1String(".mid")) || lower.endsWith(QLatin1String(".midi"));
    // Without a timeline, 0.5 seconds per beat stands for 120 beats per minute.
    const double secondsPerBeat = timeline ? timeline->secondsPerBeat() : 0.5;

    midifile::Result song;
    QJsonObject doc;
    if (midi) {
        song = midifile::read(path, 4);
        if (!song.ok || song.notes.isEmpty()) {
            statusText = QStringLiteral("Could not read MIDI: %1").arg(QFileInfo(path).fileName());
            showToast(statusText, 4500);
            return {};
        }
    } else {
        bool ok = false;
        doc = readObject(path, &ok);
        if (!ok)
            return {};
    }
    const QString id = createPattern(QColor(), QString());
    auto found = patterns.find(id);
    if (id.isEmpty() || found == patterns.end())
        return {};
    // A working copy: the pattern in the map changes only when this is written back near the end.
    morvellan::PatternInfo entry = found->second;
    QList<Automation::Lane> addedLanes;
    QList<std::int32_t> loadedIds; // the instrument first, then the inserts
    int strip = -1;
    MixerStripState stripBefore;

    if (midi) {
        entry.name = name.isEmpty() ? QFileInfo(path).completeBaseName() : name;
        entry.notes.clear();
        double end = 0.0;
        for (const midifile::Note& n : std::as_const(song.notes)) {
            morvellan::Note note;
            // Values from the file are forced into range: velocity is at least 1, as MIDI reads a
            // note-on of velocity 0 as a note-off, starts are not negative, and a zero-length note
            // gets 1/256 of a step.
            note.note = std::clamp(n.note, 0, 127);
            note.velocity = std::clamp(n.velocity, 1, 127);
            note.startStep = std::max(0.0, n.start);
            note.lengthSteps = std::max(1.0 / 256.0, n.length);
            end = std::max(end, note.startStep + note.lengthSteps);
            entry.notes.push_back(note);
        }
        entry.controllerPoints.clear();
        for (const midifile::Controller& c : std::as_const(song.controllers))
            entry.controllerPoints.push_back({ c.controller, double(std::max(0, c.position)), c.value });
        // Steps in one bar at four steps to a quarter note: 4/4 gives 4 * 4 / 4 * 4 = 16, and 6/8
        // gives 6 * 4 / 8 * 4 = 12. The lower limits keep the divisions here and below away from
        // zero.
        const int barSteps =
            std::max(1, int(std::lround(double(songMetreNumerator) * 4.0 / std::max(1, songMetreDenominator) * 4.0)));
        // Rounds up to whole bars. The small subtraction keeps rounding noise from adding a bar:
        // in 4/4 an end of 16.0000005 stays one bar, while an end of 17 gives two bars, so 32
        // steps and 8 beats. A song always gets at least one bar.
        const int bars = std::max(1, int(std::ceil((end - 0.000001) / barSteps)));
        entry.steps = bars * barSteps;
        entry.beats = entry.steps * 0.25;
        entry.durationSeconds = std::max(entry.beats * secondsPerBeat, 0.1);
        entry.lengthLocked = true;
        entry.lengthSettled = true;
    } else {
        const morvellan::PatternState record = morvellan::PatternState::fromJson(doc);
        entry.name = name.isEmpty() ? record.name : name;
        entry.samplePath = record.samplePath;
        // The lower limits give a record with a missing or zero length a usable pattern: one step,
        // a quarter beat, a tenth of a second.
        entry.steps = std::max(1, record.patternSteps);
        entry.beats = std::max(record.patternBeats, 0.25);
        entry.durationSeconds = std::max(record.durationSeconds, 0.1);
        entry.lengthSettled = true;
        entry.notes.assign(record.midiNotes.begin(), record.midiNotes.end());
        entry.stepLanes.assign(record.stepLanes.begin(), record.stepLanes.end());
        entry.controllerPoints.assign(record.midiEvents.begin(), record.midiEvents.end());

        // A preset's lanes name plug-ins by place, not by instance: 1 is the instrument and 2 + i
        // the effect at index i. This map turns those places into the ids just loaded.
        QHash<int, std::int32_t> idMap;
        bool mapped = false;
        const QJsonObject instrument = doc.value(QStringLiteral("instrument")).toObject();
        const QJsonArray inserts = doc.value(QStringLiteral("inserts")).toArray();
        if (!instrument.isEmpty()) {
            const int loaded = loadSavedPlugin(instrument);
            // When the instrument fails, the effects are not loaded either and mapped stays false;
            // the notes are kept.
            if (loaded <= 0) {
                const QString saved = instrument.value(QStringLiteral("name")).toString();
                flashStatus(QStringLiteral("Loaded the notes - %1 could not be opened.")
                                .arg(saved.isEmpty() ? QStringLiteral("the saved instrument") : saved));
            } else {
                mapped = true;
                loadedIds.append(loaded);
                idMap.insert(1, loaded);
                entry.pluginId = loaded;
                // Ids of 0 or less and the pad sampler are left alone; every other saved id
                // belonged to the session the preset was saved in and now means this instrument.
                for (morvellan::Note& n : entry.notes)
                    if (n.pluginId > 0 && n.pluginId != kPadSampler)
                        n.pluginId = loaded;
                for (morvellan::MidiCcPoint& p : entry.controllerPoints)
                    if (p.pluginId > 0 && p.pluginId != kPadSampler)
                        p.pluginId = loaded;
                int track = -1;
                // A strip is looked for only when there are effects to hold.
                if (mixerViewWidget && !inserts.isEmpty())
                    track = firstFreeTrack(true);
                if (track >= 0 && mixerViewWidget) {
                    // Taken before the first change to the strip, as undo restores exactly this.
                    stripBefore = mixerViewWidget->stripState(track);
                    const QString saved = instrument.value(QStringLiteral("name")).toString();
                    mixerViewWidget->setStripInstrument(track, loaded, saved.isEmpty() ? name : saved,
                                                        instrument.value(QStringLiteral("path")).toString(), false);
                    for (qsizetype i = 0; i < inserts.size(); ++i) {
                        const QJsonObject insert = inserts[i].toObject();
                        const int effect = loadSavedPlugin(insert);
                        if (effect <= 0)
                            continue;
                        loadedIds.append(effect);
                        // Keyed by the position in the file, not by how many have loaded. With
                        // three effects of which the second fails, the others stay at 2 and 4, so
                        // lanes of the third still find it.
                        idMap.insert(2 + int(i), effect);
                        const QString label = insert.value(QStringLiteral("label")).toString();
                        mixerViewWidget->placeLoadedPlugin(
                            track, label.isEmpty() ? insert.value(QStringLiteral("name")).toString() : label,
                            insert.value(QStringLiteral("path")).toString(), effect, false, -1, -1, -1);
                    }
                    mixerViewWidget->refreshAllStrips();
                    strip = track;
                }
                pluginController()->refreshActivePluginsAccordion();
                if (!inserts.isEmpty())
                    reportPresetRouting(name, strip, int(inserts.size()), true);
            }
        }

        const QJsonArray automation = doc.value(QStringLiteral("automation")).toArray();
        if (!automation.isEmpty() && timeline) {
            // Lanes go to the row of the strip the preset was routed to, so they sit with its
            // sound; without a strip they go to the selected track.
            const int track = strip >= 0 ? strip : targetTrackRow(*this);
            QStringList present, failed;
            for (const QJsonValue& v : automation) {
                morvellan::AutomationLaneState state = morvellan::AutomationLaneState::fromJson(v.toObject());
                state.laneId = 0;
                state.clipUid = 0;
                state.parentTrack = track;
                state.trackIndex = track;
                // A lane that belonged to the saved pattern is tied to the new one; a lane with no
                // pattern stays that way.
                if (!state.patternId.isEmpty())
                    state.patternId = id;
                // A reference to an effect that failed, or any reference when the instrument
                // failed, becomes 0.
                state.pluginRefId = mapped ? idMap.value(state.pluginRefId, 0) : 0;
                const Automation::Lane lane = arrangements::laneFromState(state);
                const int laneId = timeline->addAutomationLane(lane);
                if (laneId > 0) {
                    // Copied with its assigned laneId, which the undo steps below need.
                    if (const Automation::Lane* added = timeline->laneForId(laneId))
                        addedLanes.append(*added);
                } else if (timeline->automationLaneFor(lane.target)) {
                    present << lane.name;
                } else {
                    failed << lane.name;
                }
            }
            if (!addedLanes.isEmpty()) {
                syncAutomationHeaders();
                markProjectModified();
            }
            QString text;
            // One message at most: lanes already present are reported ahead of lanes that failed.
            if (!present.isEmpty())
                text = QStringLiteral("Track %1 already has automation for %2, so the preset's curve for it was not added")
                           .arg(track + 1)
                           .arg(present.join(QStringLiteral(", ")));
            else if (!failed.isEmpty())
                text = QStringLiteral("The preset's automation (%1) could not be added to Track %2")
                           .arg(failed.join(QStringLiteral(", ")))
                           .arg(track + 1);
            if (!text.isEmpty()) {
                statusText = text;
                showToast(text, 4500);
            }
        }
    }

    // Must come before recordPatternCreation below, so the map holds the finished pattern when its
    // creation is recorded.
    patterns[id] = entry;
    refreshPatternBin();
    markProjectModified();
    if (undoStack) {
        const QString text = QStringLiteral("Apply preset: %1").arg(entry.name);
        // One macro makes the whole preset a single undo. The order matters: pattern first, then
        // lanes, and the plug-in step last, because its redo rewrites ids in the pattern and lanes
        // the earlier steps bring back.
        undoStack->beginMacro(text);
        recordPatternCreation(id, text);
        for (const Automation::Lane& lane : std::as_const(addedLanes))
            undoStack->push(appliedLaneStep(timeline, lane));
        if (!loadedIds.isEmpty()) {
            QList<int> laneIds;
            for (const Automation::Lane& lane : std::as_const(addedLanes))
                laneIds.append(lane.laneId);
            undoStack->push(new PresetPluginsStep(this, id, strip, stripBefore, loadedIds, laneIds));
        }
        undoStack->endMacro();
    }
    return id;
}
