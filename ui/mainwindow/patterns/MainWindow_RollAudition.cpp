// The window's side of the piano roll's audition: the road's hooks, the roll's
// wiring to it and the key activity table shown on the roll's keyboard.
#include "ui/mainwindow/patterns/RollAuditionRoad.h"

#include "model/ClipData.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/transport/KeyGlowModel.h"
#include "ui/pianoroll/PianoRollChildren.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/pianoroll/RollAudition.h"

#include <QObject>
#include <QPointer>

namespace rollaudition {

namespace {

// Keeps one RollAudition for each window and joins it to the window on one side and the piano roll
// on the other. It sits in a child object of the window that is found again by its object name, so
// the first call to of() builds it and later calls return the same one. Requests from the road
// reach the window through the installed hooks, while the free functions carry notes and key
// states the other way. The roll and its keyboard see the road only after wire() has run with a
// roll present.
constexpr const char* kHolderName = "RollAuditionRoad";

struct Holder : QObject
{
    explicit Holder(MainWindow* w) : QObject(w) { setObjectName(QString::fromLatin1(kHolderName)); }
    RollAudition road;
};

void installHooks(MainWindow& w, RollAudition& a)
{
    // Each hook holds a guarded pointer, so a call made after the window is gone does nothing, or
    // answers false or an empty string.
    QPointer<MainWindow> self(&w);
    a.refuseWhilePluginsLoad = [self] { return self && self->refuseWhilePluginsLoad(); };
    a.stopAuditionNotes = [self] {
        if (self)
            self->stopAuditionNotes();
    };
    a.noteOnLive = [self](int pluginId, int note, int velocity) {
        if (self && self->liveMidi.calls.noteOn)
            self->liveMidi.calls.noteOn(pluginId, note, velocity);
    };
    a.notePickedSample = [self] { return self ? self->lastPickedSamplePath() : QString(); };
    a.useSongSamplerSample = [self](const QString& path) {
        if (self)
            self->useSongSamplerSample(path);
    };
    a.queueLiveNoteIfRunning = [self](int note, int velocity) {
        if (self)
            self->queueLiveNoteIfRunning(note, velocity);
    };
    // The window holds the note for its stop; its key table lights the key and fades it after.
    a.keyLit = [self](int note, int instrumentId, int velocity) {
        // Notes outside 0 to 127 are dropped, the same range that follow() copies.
        if (self && note >= 0 && note < 128)
            self->setPreviewKey(note, instrumentId, velocity);
    };
}

} // namespace

RollAudition& of(MainWindow& w)
{
    if (auto* found = w.findChild<Holder*>(QString::fromLatin1(kHolderName), Qt::FindDirectChildrenOnly))
        return found->road;
    // The window is the parent, which both frees the holder and lets the next lookup find it.
    // Hooks are installed on this path only, so once per window.
    auto* holder = new Holder(&w);
    installHooks(w, holder->road);
    return holder->road;
}

void wire(MainWindow& w)
{
    PianoRollView* roll = w.pianoRollView;
    if (!roll)
        return;
    RollAudition* road = &of(w);
    roll->audition = road;
    QPointer<MainWindow> self(&w);
    // The clip is read when the note is previewed, not when the roll is wired, so a later change
    // of clip is followed.
    roll->windowPreviewNote = [self](int pitch, int velocity) {
        if (self && self->pianoRollView)
            self->previewNote(self->pianoRollView->clip, pitch, velocity);
    };
    if (roll->keyboard)
        roll->keyboard->keyTable = [road] { return road; };
}

void auditionPatternNote(MainWindow& w, const morvellan::ClipData* clip, int note, int velocity)
{
    // Without a clip the road gets plug-in id 0 and an empty sample path.
    of(w).auditionPatternNote(clip ? clip->pluginId : 0, clip ? clip->samplePath : QString(), note, velocity);
}

void auditionRollNote(MainWindow& w, const morvellan::ClipData* clip, int note, int velocity)
{
    of(w).auditionRollNote(clip ? clip->pluginId : 0, clip ? clip->samplePath : QString(), note, velocity);
}

void lightRollKey(MainWindow& w, int note, std::int32_t instrumentId, int velocity)
{
    of(w).lightRollKey(note, instrumentId, velocity);
}

void follow(MainWindow& w)
{
    const KeyGlowModel& table = KeyGlowModel::instance();
    RollAudition& road = of(w);
    for (int i = 0; i < 128; ++i) {
        const KeyGlowModel::Key& k = table.keys[std::size_t(i)];
        road.showKey(i, std::uint32_t(k.flags), k.glow, k.peak);
    }
}

} // namespace rollaudition
