// The control surfaces' actions on the window's mixer and transport.
#include "ui/mainwindow/transport/SurfaceActions.h"

#include "app/core/ActionRegistry.h"
#include "engine/transport/TransportControl.h"
#include "ui/mainwindow/MainWindow.h"
#include "engine/mixer/MixerState.h"
#include "ui/mixer/MixerView.h"
#include "ui/timeline/TrackHeaderWidget.h"
#include "ui/timeline/TimelineView.h"

#include <QPointer>

#include <utility>

// Connects a control surface to the window through a set of callbacks that read and change tracks,
// mixer strips and transport. Each callback that needs the window checks that it still exists and
// otherwise does nothing or returns a neutral value. The track the surface works on comes from
// surfacefocus::focusedTrack, which weighs the timeline selection against the mixer's strip
// selection over the rows listed by surfaceTrackList. Mixer changes mark the window dirty, while
// seeking goes through the action registry.
ControlSurface::Actions surfaceActionsFor(MainWindow& window)
{
    // The callbacks can be kept longer than the window lives, so they hold a guarded pointer and
    // not the reference.
    QPointer<MainWindow> w(&window);
    // Looked up again on each call, so a mixer view created or closed later is noticed.
    const auto mixer = [w]() -> MixerView* { return w ? w->mixerViewWidget.data() : nullptr; };
    const auto changed = [w] {
        if (!w)
            return;
        w->publishSequencerSnapshot();
        w->markDirty();
    };
    ControlSurface::Actions a;
    a.tracks = [w] { return w ? surfaceTrackList(*w) : QList<std::int32_t>(); };
    a.selectedTrack = [w] {
        if (!w)
            return std::int32_t(-1);
        static surfacefocus::Memory memory; // one focus for all surfaces
        // The lowest selected header counts when several are selected; -1 means none.
        int selected = -1;
        for (int t = 0; t < w->trackHeaders.size() && selected < 0; ++t)
            if (w->trackHeaders[t] && w->trackHeaders[t]->selected)
                selected = t;
        const MixerView* m = w->mixerViewWidget.data();
        const int strip = m && m->selectedTrackId >= 0 ? m->selectedTrackId : -1;
        return std::int32_t(surfacefocus::focusedTrack(memory, selected, strip, surfaceTrackList(*w)));
    };
    a.selectTrack = [w](std::int32_t t) {
        if (w)
            w->selectTrackRow(t, Qt::NoModifier);
    };
    a.gainOf = [mixer](std::int32_t t) { return mixer() ? mixer()->stripGain(t) : 1.0f; };
    a.setGain = [mixer, w](std::int32_t t, float g) {
        if (MixerView* m = mixer()) {
            m->setStripVolume(t, g);
            w->markDirty();
        }
    };
    a.panOf = [mixer](std::int32_t t) { return mixer() ? mixer()->stripPan(t) : 0.0f; };
    a.setPan = [mixer, w](std::int32_t t, float p) {
        if (MixerView* m = mixer()) {
            m->setStripPan(t, p);
            w->markDirty();
        }
    };
    a.isMuted = [mixer](std::int32_t t) { return mixer() && mixer()->isStripMuted(t); };
    a.isSoloed = [mixer](std::int32_t t) { return mixer() && mixer()->isStripSoloed(t); };
    a.isArmed = [w](std::int32_t t) { return w && w->armedTracks.contains(t); };
    a.toggleMute = [w, mixer](std::int32_t t) {
        if (!w || t < 0)
            return;
        MixerView* m = mixer();
        const bool on = !(m && m->isStripMuted(t));
        // A track with a header is muted through that header. Other strips have none, so the
        // engine, the strip and the snapshot are updated here directly.
        if (t < w->trackHeaders.size() && w->trackHeaders[t]) {
            w->trackHeaders[t]->setMuted(on);
        } else if (m) {
            engine::setChannelMuted(t, on);
            // The call sets both flags together, so the current solo state is read back and passed
            // along; toggleSolo does the same with mute.
            m->setStripMuteSolo(t, on, m->isStripSoloed(t));
            w->publishSequencerSnapshot();
        }
        w->markProjectModified();
        w->markDirty();
    };
    a.toggleSolo = [w, mixer](std::int32_t t) {
        if (!w || t < 0)
            return;
        MixerView* m = mixer();
        const bool on = !(m && m->isStripSoloed(t));
        if (t < w->trackHeaders.size() && w->trackHeaders[t]) {
            w->trackHeaders[t]->setSoloed(on);
        } else if (m) {
            engine::setChannelSoloed(t, on);
            m->setStripMuteSolo(t, m->isStripMuted(t), on);
            w->publishSequencerSnapshot();
        }
        w->markProjectModified();
        w->markDirty();
    };
    a.toggleArm = [w, changed](std::int32_t t) {
        if (!w)
            return;
        w->setTrackArmed(t, !w->armedTracks.contains(t));
        changed();
    };
    a.isPlaying = [] { return engine::isPlaying(); };
    a.isRecording = [w] { return w && w->isRecordingAnything(); };
    a.isLooping = [w] { return w && w->timeline && w->timeline->loopEnabled(); };
    a.isClickOn = [w] { return w && w->metronomeOn; };
    a.triggerAction = [](const QString& id) { Actions::trigger(id); };
    a.position = [] { return engine::positionSeconds(); };
    a.seek = [](double seconds) { Actions::trigger(QStringLiteral("transport.seek"), {{QStringLiteral("seconds"), seconds}}); };
    a.seekStep = [w] {
        if (!w || !w->timeline)
            return 2.0;
        return w->timeline->secondsPerBarAt(w->timeline->tempoBpm());
    };
    return a;
}

// Lists the tracks in display order without those hidden in a collapsed parent. A collapsed folder
// stays in the list itself, since only its ancestors are tested.
QList<std::int32_t> surfaceTrackList(const MainWindow& window)
{
    QList<std::int32_t> tracks;
    const TimelineView* view = window.timeline.data();
    if (!view)
        return tracks;
    const int count = view->trackCount();
    for (int t : view->tree.displayOrder) {
        if (t < 0 || t >= count)
            continue;
        bool folded = false; // inside a closed folder or a folded take-lane group
        int at = view->tree.parent(t);
        // Climbs from parent to parent until one is collapsed or the top is reached. The limit of
        // 128 steps ends the climb even if the parents form a ring.
        for (int steps = 0; at >= 0 && at < view->tree.collapsed.size() && steps < 128 && !folded; ++steps) {
            folded = view->tree.collapsed[at];
            at = view->tree.parent(at);
        }
        if (!folded)
            tracks.append(t);
    }
    return tracks;
}

// Lets the latest change win: a new selection or a new strip moves the focus, and with neither the
// last result stays. If track 2 is focused and the strip changes to 5, the result is 5 until one
// of them changes again. When both change in one call, the strip wins because it is handled
// second.
int surfacefocus::focusedTrack(Memory& memory, int selected, int strip, const QList<std::int32_t>& tracks)
{
    int result = memory.lastResult;
    if (selected != memory.lastSelection) {
        memory.lastSelection = selected;
        if (!tracks.isEmpty() && tracks.contains(selected))
            result = selected;
    }
    if (strip != memory.lastStrip) {
        const int before = std::exchange(memory.lastStrip, strip);
        // A previous value of -2 means no strip has been seen yet, so the first reading is stored
        // without moving the focus.
        if (before != -2) {
            if (tracks.isEmpty())
                result = 0;
            else if (tracks.contains(strip))
                result = strip;
        }
    }
    // The remembered track may have been removed or folded away; the selection then takes over if
    // it is listed, else -1.
    if (!tracks.contains(result))
        result = tracks.contains(selected) ? selected : -1;
    memory.lastResult = result;
    return result;
}

// Returns the first device on that input port, or null. The device list keeps ownership, so the
// pointer lasts no longer than its entry there.
ControlSurface::Device* surfaceForPort(int port)
{
    for (const auto& d : ControlSurface::instance().devices)
        if (d->inputPort == port)
            return d.get();
    return nullptr;
}
