// The control surfaces' actions on the window's mixer and transport.
#include "ui/mainwindow/SurfaceActions.h"

#include "app/core/ActionRegistry.h"
#include "engine/transport/TransportControl.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mixer/MixerView.h"
#include "ui/timeline/TimelineView.h"

#include <QPointer>

// Fills the set of callbacks through which a control surface reads and drives the window: the
// track list, gain, pan, mute, solo, arm, transport and seeking. The callbacks hold a guarded
// pointer and find the mixer anew on every call, so they may outlive the window and then answer
// with neutral values or do nothing. State is read straight from the mixer, the window or the
// engine, while seeks and named commands go through the action registry. A second function finds
// the surface device that listens on a given input port.
ControlSurface::Actions surfaceActionsFor(MainWindow& window)
{
    QPointer<MainWindow> w(&window);
    // QPointer turns null when the window is destroyed, so a non-null mixer here also proves that
    // the window is alive; setGain and setPan rely on that when they use w unchecked.
    const auto mixer = [w]() -> MixerView* { return w ? w->mixerViewWidget.data() : nullptr; };
    // Mute, solo and arm also need a new sequencer snapshot; gain and pan skip it and only mark
    // the project dirty.
    const auto changed = [w] {
        if (!w)
            return;
        w->publishSequencerSnapshot();
        w->markDirty();
    };
    ControlSurface::Actions a;
    a.tracks = [mixer] {
        QList<std::int32_t> tracks;
        if (MixerView* m = mixer())
            for (int t = 0, n = m->countTrackStrips(); t < n; ++t)
                tracks.append(t);
        return tracks;
    };
    a.selectedTrack = [mixer] {
        MixerView* m = mixer();
        return m && m->selectedTrackId >= 0 ? m->selectedTrackId : -1;
    };
    a.selectTrack = [mixer](std::int32_t t) {
        if (MixerView* m = mixer())
            m->selectStrip(t);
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
    a.toggleMute = [mixer, changed](std::int32_t t) {
        if (MixerView* m = mixer()) {
            // The call sets both flags at once, so the one not being toggled is read back and
            // passed through unchanged.
            m->setStripMuteSolo(t, !m->isStripMuted(t), m->isStripSoloed(t));
            changed();
        }
    };
    a.toggleSolo = [mixer, changed](std::int32_t t) {
        if (MixerView* m = mixer()) {
            m->setStripMuteSolo(t, m->isStripMuted(t), !m->isStripSoloed(t));
            changed();
        }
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
    a.seekStep = [] { return 2.0; };
    return a;
}

ControlSurface::Device* surfaceForPort(int port)
{
    // The first match wins if two devices share a port. The list keeps ownership, so the returned
    // pointer is good only while the device stays in it.
    for (const auto& d : ControlSurface::instance().devices)
        if (d->inputPort == port)
            return d.get();
    return nullptr;
}
