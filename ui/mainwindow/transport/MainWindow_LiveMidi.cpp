// Live MIDI input: the drain of the input ring, the routing of every message,
// the live target instrument, audition notes, live keys through the
// instrument's MIDI effects with its key switches, and live controllers.
#include "ui/mainwindow/MainWindow.h"

#include "app/core/WorkflowState.h"

#include "app/core/SettingsStore.h"
#include "engine/devices/MidiIo.h"
#include "engine/transport/TransportControl.h"
#include "model/AudioFile.h"
#include "ui/editors/padsampler/PadSamplerPanel.h"
#include "ui/mainwindow/audio/AudioClips.h"
#include "ui/mainwindow/plugins/MidiFxChanges.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/shared/ScriptBridge.h"
#include "ui/mainwindow/transport/SurfaceActions.h"
#include "ui/mixer/MixerView.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/plugins/PluginContainerWindow.h"
#include "ui/settings/HardwareNames.h"
#include "ui/timeline/TimelineView.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>
#include <cmath>
#include <optional>

using morvellan::ClipData;

namespace {

// Messages are popped from the input ring and offered in a fixed order: control surfaces, scripts,
// note learning, pad learning, capture and recording, the keyboard sample, and last the live
// instrument. A key that gets through is expanded by the instrument's MIDI effects, and its notes
// are started one by one. Two tables carry the state between press and release: liveKeyNotes maps
// a key to the notes it made, and heldAuditionNotes maps a sounding note to the instrument that
// plays it. Releases work from these tables and not from the present target, which may have
// changed while the key was down.
bool isNoteOn(int status, int data2) { return status == 0x90 && data2 > 0; }
// A note-on with velocity 0 is a release by MIDI convention, so 0x90, 60, 0 counts as off here and
// is refused by isNoteOn.
bool isNoteOff(int status, int data2) { return status == 0x80 || (status == 0x90 && data2 == 0); }

// Turns an exception from an engine call into false, so callers handle a throw just like a
// refusal. The callable's result must convert to bool.
template<typename F>
bool guarded(F&& call)
{
    try {
        return call();
    } catch (...) {
        return false;
    }
}

// The container itself counts as inside, because the walk starts at the active widget before it
// climbs to the parents.
bool insideWindow(const QWidget* active, const QWidget* container)
{
    for (const QWidget* w = active; w; w = w->parentWidget())
        if (w == container)
            return true;
    return false;
}

/** The instrument a track plays: the window's seam, else the mixer's instrument of the track while it is loaded. */
std::int32_t instrumentOfTrack(const MainWindow& w, int track)
{
    return w.trackInstrumentPluginId ? w.trackInstrumentPluginId(track) : w.liveTrackInstrument(track);
}

/** The live target and instrument of the message being played, asked of the window once. [[ gui_thread ]] */
struct PluginIdMemo {
    const MainWindow* window = nullptr;
    std::int32_t id = 0;
    // A separate flag is needed because 0 is a proper answer, meaning no instrument, and must be
    // remembered too.
    bool known = false;
    ClipData* target = nullptr;
    // Likewise, a null target is a valid result that need not be searched for again.
    bool targetKnown = false;
};
// Null while no message is being routed; the lookups then work out their answer afresh at each
// call.
PluginIdMemo* activeMemo = nullptr;

// Puts a fresh memo in force for one message and restores the previous one on leaving, so a
// message routed from within another does not spoil the outer answers. Copying is barred because
// activeMemo points into the object.
struct MemoScope {
    explicit MemoScope(const MainWindow* w) : previous(activeMemo)
    {
        memo.window = w;
        activeMemo = &memo;
    }
    ~MemoScope() { activeMemo = previous; }
    MemoScope(const MemoScope&) = delete;
    MemoScope& operator=(const MemoScope&) = delete;
    PluginIdMemo memo;
    PluginIdMemo* previous;
};

} // namespace

std::int32_t MainWindow::armedTrackInstrument()
{
    if (liveMidi.armedTrackInstrument)
        return liveMidi.armedTrackInstrument();
    QList<int> armed(armedTracks.cbegin(), armedTracks.cend());
    // Sorting makes the choice repeatable: with tracks 5 and 2 armed and both holding instruments,
    // track 2 plays. A track without an instrument is passed over.
    std::sort(armed.begin(), armed.end());
    for (int track : armed)
        if (const std::int32_t id = instrumentOfTrack(*this, track); id > 0)
            return id;
    return 0;
}

std::int32_t MainWindow::newPatternInstrumentId()
{
    // A negative answer from the hook is turned into 0, so callers see one value for no
    // instrument.
    if (liveMidi.newPatternInstrumentId)
        return std::max(liveMidi.newPatternInstrumentId(), 0);
    // The mixer's selected track's instrument, else the first track's that has one.
    if (const MixerView* mixer = mixerView()) {
        if (mixer->selectedTrackId >= 0)
            if (const std::int32_t id = instrumentOfTrack(*this, mixer->selectedTrackId); id > 0)
                return id;
    }
    const int tracks = trackCount();
    for (int track = 0; track < tracks; ++track)
        if (const std::int32_t id = instrumentOfTrack(*this, track); id > 0)
            return id;
    return 0;
}

// Takes waiting input in the order it arrived, then lets the control surfaces update their
// feedback, which happens even when no message was waiting.
void MainWindow::drainMidiInput()
{
    livemidi::State& s = liveMidi;
    if (!s.calls.popInput)
        return;
    // The clock starts at the first drain and keeps running, since the port clocks compare event
    // times with it across drains.
    if (!s.drainClock.isValid())
        s.drainClock.start();
    ControlSurface& surfaces = ControlSurface::instance();
    std::optional<ControlSurface::Actions> actions; // built at the first use of this drain
    const auto surfaceActions = [&]() -> const ControlSurface::Actions& {
        if (!actions)
            actions = surfaceActionsFor(*this);
        return *actions;
    };
    midiio::InputEvent e;
    // The limit bounds the work of one call; messages beyond it are left for the next drain.
    for (int taken = 0; taken < livemidi::kDrainLimit && s.calls.popInput(&e); ++taken) {
        // A control surface's messages drive the mixer, never the live MIDI path;
        // while the hardware page maps controls they go to neither.
        if (ControlSurface::Device* surface = surfaceForPort(int(e.port))) {
            if (!hwpage::capturingMidi)
                surface->handleInput({e.type, e.channel, e.data1, e.data2}, surfaceActions());
            continue;
        }
        const double now = s.drainClock.nsecsElapsed() / 1e9;
        // The age holds just while this message is routed. It goes back to 0 afterwards, so notes
        // from other sources are not taken for late ones.
        s.liveEventAgeSeconds = s.portClocks.ageOf(int(e.port), now, e.timeStamp);
        routeMidiMessage(e.type, e.channel, e.data1, e.data2, false);
        s.liveEventAgeSeconds = 0.0;
    }
    if (surfaces.needsDetection())
        surfaces.detectModel();
    for (const auto& device : surfaces.devices)
        device->syncFeedback(surfaceActions());
}

// Sends one message through its possible takers, and a taker that claims it ends the route. The
// order matters: learning comes before capture, so a learned note is neither captured nor
// recorded.
void MainWindow::routeMidiMessage(int status, int channel, int data1, int data2, bool fromComputerKeyboard)
{
    livemidi::State& s = liveMidi;
    Scripts::offerMidiToScripts(status, channel, data1, data2);

    const bool on = isNoteOn(status, data2);
    const bool off = isNoteOff(status, data2);
    if (off && data1 <= 127)
        livemidi::unlightKey(data1, livemidi::kLiveLight);
    else if (on)
        livemidi::lightKey(data1, data2, livemidi::kLiveLight);

    if (s.noteLearnCallback && (on || off)) {
        if (on) {
            // The callback is cleared before it is called, so it fires once and may itself set up
            // a new learn without having it wiped.
            auto learn = std::exchange(s.noteLearnCallback, nullptr);
            learn(data1);
        }
        // Releases are swallowed as well while learning waits, but controllers and bends pass on,
        // being neither on nor off.
        return;
    }
    // A pad learning its note takes the message: it neither plays nor is recorded.
    if (routeMidiToPadSampler(status, data1, data2, fromComputerKeyboard, true))
        return;

    // The live instrument is asked once for the capture, the key and its notes; a take that is
    // recorded may place a clip, so it is asked again after recording.
    MemoScope memo(this);
    const bool padPage = padSamplerPanel && padSamplerPanel->isVisible();
    if (s.captureMidiEvent)
        s.captureMidiEvent(status | (channel & 0x0F), data1, data2);
    else
        captureMidiEvent(status, data1, data2, fromComputerKeyboard);
    const bool recording = s.midiRecordingRunning ? s.midiRecordingRunning() : midiRecording;
    if (recording || padRecording) {
        // A pad hit needs a message from a MIDI device, a visible pad panel that owns the
        // keyboard, and a pad mapped to the note. Notes typed on the computer keyboard are never
        // pad hits.
        const bool padHit = !fromComputerKeyboard && padPage && padsOwnKeyboard() && s.calls.padForNote
                         && guarded([&] { return s.calls.padForNote(data1) >= 0; });
        if (padHit) {
            if (on)
                recordPadHit(data1, data2);
        } else if (recording && !padRecording) {
            // Other notes are recorded as MIDI notes, but not during a pad recording, where they
            // are left out of the take.
            if (on)
                recordMidiNote(data1, data2);
            else if (off)
                finishRecordedMidiNote(data1);
        }
        memo.memo.known = memo.memo.targetKnown = false;
    }

    // The sample on the keyboard takes the whole message. Controllers end here too, since a plain
    // sample has no instrument to send them to.
    if (keyboardSampleOwnsKeyboard()) {
        if (on)
            auditionLiveMidiNote(data1, data2);
        else if (off)
            releaseLiveMidiNote(data1);
        return;
    }

    const bool padsTake = !fromComputerKeyboard && padPage && padsOwnKeyboard() && s.calls.padForNote
                       && guarded([&] { return s.calls.padForNote(data1) >= 0; });
    routeMidiToPadSampler(status, data1, data2, fromComputerKeyboard, false); // the panel shows the last hit
    // Controllers are handled before the pads' claim is looked at, so they still reach the live
    // instrument while the pads own the keyboard.
    if (status == 0xB0 || status == 0xE0) {
        handleLiveController(status, data1, data2);
        return;
    }
    if (padsTake)
        return; // the pads sound from the MIDI input itself
    if (on)
        playLiveKey(data1, data2);
    else if (off)
        releaseLiveKey(data1);
}

// The clip in a visible piano roll wins over the active pattern clip. During a routed message the
// answer is kept in the memo, null included.
ClipData* MainWindow::liveMidiTarget() const
{
    PluginIdMemo* memo = activeMemo && activeMemo->window == this ? activeMemo : nullptr;
    if (memo && memo->targetKnown)
        return memo->target;
    ClipData* target = pianoRollView && pianoRollView->isVisible() && pianoRollView->clip
                           ? pianoRollView->clip
                           : patternclips::activeClip(*this);
    if (memo) {
        memo->target = target;
        memo->targetKnown = true;
    }
    return target;
}

// Finds the plug-in whose editor the user is working in, or 0. If a plug-in window is active its
// own plug-in is the answer, even when that is 0.
std::int32_t MainWindow::foregroundEditorPluginId() const
{
    if (!m_pluginController)
        return 0;
    const QList<PluginContainerWindow*> windows = m_pluginController->containerWindows();
    QWidget* active = QApplication::activeWindow();
    if (active) {
        for (PluginContainerWindow* w : windows)
            if (w && insideWindow(active, w)) {
                const std::int32_t id = w->activePluginId();
                return id > 0 ? id : 0;
            }
        // With the main window in front, open editors behind it do not take the keys. With no
        // active window at all the answer is 0 as well.
        if (active == this)
            return 0;
    } else {
        return 0;
    }
    // Some other window is active, such as a dialog: the first visible plug-in window that holds a
    // plug-in keeps the keys.
    for (PluginContainerWindow* w : windows)
        if (w && w->isVisible() && w->activePluginId() > 0)
            return w->activePluginId();
    return 0;
}

namespace {

/** The live instrument as the window's state names it now. */
std::int32_t findLiveMidiPluginId(MainWindow& w)
{
    const livemidi::State& s = w.liveMidi;
    // The editor in front beats everything else, so the keys play the plug-in being edited
    // whatever clip is selected.
    if (const std::int32_t p = w.foregroundEditorPluginId(); p > 0)
        return p;
    const int workflow = patternclips::workflowNumber(w);
    // Armed tracks come next, but just in the workflows that linearOrSimple accepts; elsewhere
    // arming has no say in the live instrument.
    if (workflow::linearOrSimple(workflow))
        if (const std::int32_t a = w.armedTrackInstrument(); a > 0)
            return a;
    const std::int32_t d = w.newPatternInstrumentId();
    const ClipData* c = w.liveMidiTarget();
    if (!c)
        return d;
    const std::int32_t i = c->pluginId;
    // The clip's own id is accepted if it is the pad sampler, lies above the placeholder floor, or
    // is reported as loaded. A check that throws counts as not loaded.
    if (i > 0
        && (i == livemidi::kPadSamplerId || i > livemidi::kPlaceholderFloor
            || (s.calls.isPluginLoaded && guarded([&] { return s.calls.isPluginLoaded(i); }))))
        return i;
    // A sample clip without a usable instrument gives 0, which makes auditionLiveMidiNote play the
    // clip's sample through the sampler.
    if (!c->samplePath.isEmpty())
        return 0;
    // With no default instrument to fall back on, the clip's id is returned though it was not
    // confirmed as loaded.
    return d > 0 ? d : i;
}

} // namespace

// Answers from the memo while a message is routed, so the key, its switches and its notes agree on
// one instrument.
std::int32_t MainWindow::liveMidiPluginId()
{
    PluginIdMemo* memo = activeMemo && activeMemo->window == this ? activeMemo : nullptr;
    if (memo && memo->known)
        return memo->id;
    const std::int32_t id = findLiveMidiPluginId(*this);
    if (memo) {
        memo->id = id;
        memo->known = true;
    }
    return id;
}

// The pads hold the keyboard while their panel is visible, until a plug-in window becomes active.
// They keep it when no window of the application is active.
bool MainWindow::padsOwnKeyboard() const
{
    if (!padSamplerPanel || !padSamplerPanel->isVisible())
        return false;
    QWidget* active = QApplication::activeWindow();
    if (!active)
        return true;
    if (m_pluginController)
        for (PluginContainerWindow* w : m_pluginController->containerWindows())
            if (w && insideWindow(active, w))
                return false;
    return true;
}

void MainWindow::updateMidiDestination()
{
    livemidi::State& s = liveMidi;
    const bool r = padsOwnKeyboard();
    // The engine is told at a change alone, so repeated calls neither send the setting again nor
    // cut pad voices.
    if (r == s.padsTakeMidi)
        return;
    s.padsTakeMidi = r;
    if (s.calls.setPadsTakeInput)
        s.calls.setPadsTakeInput(r);
    // Pad voices are reset when the pads lose the input, as the releases of held pads would no
    // longer be routed to them.
    if (!r && s.calls.resetPadVoices)
        s.calls.resetPadVoices();
}

// The sample plays from the keys while nothing more specific claims them: a visible pad panel, an
// open piano roll on a clip with a plug-in, or a plug-in editor in front each take precedence.
bool MainWindow::keyboardSampleOwnsKeyboard()
{
    if (liveMidi.keyboardSamplePath.isEmpty())
        return false;
    if (padSamplerPanel && padSamplerPanel->isVisible())
        return false;
    if (pianoRollView && pianoRollView->isVisible() && pianoRollView->clip && pianoRollView->clip->pluginId > 0)
        return false;
    return foregroundEditorPluginId() < 1;
}

void MainWindow::applyMidiVelocitySettings()
{
    QSettings settings;
    midiio::setVelocityCurvePower(settings.value(QStringLiteral("midi/velocityCurveGamma"), 1.0).toDouble());
    // The lower bound is 1 because a note-on with velocity 0 would count as a release.
    const int value = std::clamp(settings.value(QStringLiteral("midi/velocityFixedValue"), 100).toInt(), 1, 127);
    midiio::setFixedVelocity(settings.value(QStringLiteral("midi/velocityFixed"), false).toBool(), value);
}

// Starts one note on the sampler or the live instrument. A note enters heldAuditionNotes only if
// its start succeeded, so nothing is released that never sounded.
void MainWindow::auditionLiveMidiNote(int note, int velocity)
{
    livemidi::State& s = liveMidi;
    if (!engineReady)
        return;
    note = std::clamp(note, 0, 127);
    // The same note played again is released first; otherwise the new entry would overwrite the
    // old one and one release would be lost.
    if (s.heldAuditionNotes.contains(note))
        releaseLiveMidiNote(note);
    velocity = std::clamp(velocity, 1, 127);
    // Instrument 0 in the table marks a note of the sampler, which is how releaseLiveMidiNote
    // knows where to send the note-off.
    auto samplerOn = [&] {
        if (s.calls.samplerNoteOn && guarded([&] { return s.calls.samplerNoteOn(note, velocity, 0.0, false, -1); }))
            s.heldAuditionNotes.insert(note, 0);
    };
    if (keyboardSampleOwnsKeyboard()) {
        if (useSongSamplerSample(s.keyboardSamplePath))
            samplerOn();
        return;
    }
    const ClipData* c = liveMidiTarget();
    const std::int32_t i = liveMidiPluginId();
    if (i <= 0) {
        // A note the sequencer is sounding is left alone. As it is not entered in the table
        // either, letting go of the key cannot cut the sequencer's note.
        if (sequencerHoldsNote(c, note))
            return;
        // Without an instrument the clip's sample is used, then the asset last selected. With no
        // path at all the sampler is played without loading anything into it.
        QString sample = c && !c->samplePath.isEmpty() ? c->samplePath : audioClips().lastSelectedAssetPath;
        if (sample.isEmpty() || useSongSamplerSample(sample))
            samplerOn();
        return;
    }
    // Just the clip's own instrument is checked: if the keys play another plug-in, the same pitch
    // in the sequence does not get in their way.
    if (c && c->pluginId == i && sequencerHoldsNote(c, note))
        return;
    if (s.calls.noteOn && guarded([&] { return s.calls.noteOn(i, note, velocity); }))
        s.heldAuditionNotes.insert(note, i);
}

void MainWindow::releaseLiveMidiNote(int note)
{
    livemidi::State& s = liveMidi;
    note = std::clamp(note, 0, 127);
    if (!s.heldAuditionNotes.contains(note))
        return;
    // The entry is taken out before the engine is checked, so a note is forgotten even when no
    // note-off can be sent. The stored instrument gets the note-off, whatever the target is now.
    const std::int32_t instrument = s.heldAuditionNotes.take(note);
    if (!engineReady)
        return;
    if (instrument <= 0) {
        if (s.calls.samplerNoteOff)
            guarded([&] { return s.calls.samplerNoteOff(note); });
    } else if (s.calls.noteOff) {
        guarded([&] { return s.calls.noteOff(instrument, note); });
    }
}

void MainWindow::releaseAllLiveMidiNotes()
{
    livemidi::State& s = liveMidi;
    s.liveKeyNotes.clear();
    // The loop runs over a copy of the keys because releasing a note removes its entry from the
    // table.
    const QList<int> notes = s.heldAuditionNotes.keys();
    for (int note : notes)
        releaseLiveMidiNote(note);
    s.heldAuditionNotes.clear();
    for (int k = 0; k < 128; ++k)
        livemidi::unlightKey(k, livemidi::kLiveLight);
}

// Plays a key in three steps: the articulation's switches go down, the notes made by the MIDI
// effects start, and the switches are let go on the way out.
void MainWindow::playLiveKey(int key, int velocity)
{
    livemidi::State& s = liveMidi;
    if (refuseWhilePluginsLoad())
        return;
    // A key struck again without a release first ends its former notes, since its list is about to
    // be replaced.
    if (s.liveKeyNotes.contains(key))
        releaseLiveKey(key);
    const std::int32_t p = liveMidiPluginId();
    // The destructor lets go of the key switches however the function is left, so an exception in
    // the notes does not keep them held.
    struct SwitchOff {
        MainWindow* w;
        std::int32_t p;
        ~SwitchOff() { w->releaseLiveArticulationSwitch(p); }
    } switchOff { this, p };
    sendLiveArticulationSwitch(p);
    QList<int> notes;
    for (const auto& [note, vel] : liveKeyThroughMidiFx(p, key, velocity)) {
        auditionLiveMidiNote(note, vel);
        notes.append(note);
    }
    // If effects turn key 60 into 60, 64 and 67, all three are stored under 60 and end with it. An
    // empty list is stored too, so a key the effects silenced is still known at its release.
    s.liveKeyNotes.insert(key, notes);
}

void MainWindow::releaseLiveKey(int key)
{
    livemidi::State& s = liveMidi;
    // A key that did not come through playLiveKey may still be sounding as a plain audition note.
    if (!s.liveKeyNotes.contains(key)) {
        releaseLiveMidiNote(key);
        return;
    }
    const QList<int> notes = s.liveKeyNotes.take(key);
    for (int note : notes) {
        // Two keys can share a note: if 60 and 64 both made 67, releasing 60 leaves 67 sounding
        // until 64 is released as well.
        bool heldElsewhere = false;
        for (auto it = s.liveKeyNotes.cbegin(); it != s.liveKeyNotes.cend() && !heldElsewhere; ++it)
            heldElsewhere = it.value().contains(note);
        if (!heldElsewhere)
            releaseLiveMidiNote(note);
    }
}

// Runs one key through the instrument's effect chain and returns pitch and velocity pairs. Timing
// and length in the result are dropped, so the notes all start together.
QList<std::pair<int, int>> MainWindow::liveKeyThroughMidiFx(std::int32_t pluginId, int note, int velocity)
{
    livemidi::State& s = liveMidi;
    // The chain is a copy, so switching effects off below leaves the stored chain as it was.
    midifx::Chain chain = pluginId > 0 ? midiFxFor(pluginId) : midifx::Chain {};
    bool active = false;
    for (midifx::Effect& e : chain) {
        // These three kinds are left out for live keys. If nothing else is on, the key passes
        // unchanged and the counter that seeds the chain does not advance.
        if (e.kind == 5 || e.kind == 7 || e.kind == 8)
            e.on = false;
        active = active || (e.on && e.kind != 0);
    }
    if (!active)
        return { { note, velocity } };
    ++s.liveKeyCounter;
    midifx::MidiFxNote key;
    key.start = 0.0;
    key.length = 1.0;
    key.pitch = note;
    key.velocity = velocity;
    // The song's metre and key without a clip; the key counter seeds the random effects.
    midifx::MidiFxContext context = midifx::renderContext(midifxchange::midiFxContext(*this, nullptr));
    context.seed = std::uint32_t(s.liveKeyCounter);
    const std::vector<midifx::MidiFxNote> input { key };
    const std::vector<midifx::MidiFxNote> out =
        s.runChain ? s.runChain(input, chain, context) : midifx::processChain(input, chain, context);
    QList<std::pair<int, int>> result;
    for (const midifx::MidiFxNote& e : out) {
        if (e.pitch >= 128 || e.pitch < 0)
            continue;
        // The first of several notes on one pitch wins; a second would make auditionLiveMidiNote
        // release and restart the first.
        if (std::any_of(result.cbegin(), result.cend(), [&](const auto& r) { return r.first == e.pitch; }))
            continue;
        result.append({ e.pitch, std::clamp(e.velocity, 1, 127) });
    }
    return result;
}

// Sends the chosen articulation's controllers and then its key switches, before the played notes,
// so the instrument has changed over when they start.
void MainWindow::sendLiveArticulationSwitch(std::int32_t pluginId)
{
    livemidi::State& s = liveMidi;
    if (!engineReady || pluginId <= 0 || keyboardSampleOwnsKeyboard())
        return;
    const artic::Map map = articulationMapFor(pluginId);
    if (map.items.isEmpty())
        return;
    const int wanted = s.liveArticulationFor ? s.liveArticulationFor(pluginId) : 0;
    const artic::Item* a = nullptr;
    for (const artic::Item& candidate : map.items)
        if (candidate.id == wanted)
            a = &candidate;
    if (!a || (a->keys.isEmpty() && a->cc.isEmpty()))
        return;
    try {
        for (const auto& cc : a->cc)
            if (s.calls.controlChange)
                s.calls.controlChange(pluginId, cc.first, cc.second);
        for (int pitch : a->keys)
            if (s.calls.noteOn)
                s.calls.noteOn(pluginId, pitch, a->keyVelocity);
    } catch (...) {
        return;
    }
    QList<int> pitches(a->keys.cbegin(), a->keys.cend());
    // releaseLiveArticulationSwitch takes this entry to know which switches to let go.
    s.heldKeySwitches.insert(pluginId, pitches);
    s.lastKeySwitch = pitches;
}

void MainWindow::releaseLiveArticulationSwitch(std::int32_t pluginId)
{
    livemidi::State& s = liveMidi;
    const QList<int> pitches = s.heldKeySwitches.take(pluginId);
    if (!engineReady || !s.calls.noteOff)
        return;
    for (int pitch : pitches) {
        // The pitch is also sounding as a played note on this instrument, so its note-off waits
        // for the key. The default of -1 matches no plug-in id passed here.
        if (s.heldAuditionNotes.value(pitch, -1) == pluginId)
            continue;
        guarded([&] { return s.calls.noteOff(pluginId, pitch); });
    }
}

// Passes a controller or bend to the live instrument and, while a take runs, writes it into the
// target clip. An exception from the instrument does not stop the recording.
void MainWindow::handleLiveController(int status, int data1, int data2)
{
    livemidi::State& s = liveMidi;
    if (!engineReady)
        return;
    ClipData* c = liveMidiTarget();
    const std::int32_t p = liveMidiPluginId();
    const bool bend = status == 0xE0;
    // Bends are stored under controller -1, which cannot clash with a real controller number from
    // 0 to 127.
    const int controller = bend ? -1 : (data1 & 0x7F);
    // A bend joins two 7-bit halves with data2 as the upper one: data2 64 and data1 0 give 64 *
    // 128 = 8192, the wheel's centre.
    const int value = bend ? (data2 & 0x7F) * 128 + (data1 & 0x7F) : (data2 & 0x7F);
    if (p > 0) {
        try {
            if (bend) {
                if (s.calls.pitchBend)
                    s.calls.pitchBend(p, value);
            } else if (s.calls.controlChange) {
                s.calls.controlChange(p, controller, value);
            }
        } catch (...) {
        }
    }
    if (!c || !s.midiRecordingRunning || !s.midiRecordingRunning())
        return;
    // A step is a sixteenth: at tempo 120 it lasts 60 / 120 * 0.25 = 0.125 seconds, so a pattern
    // position of 0.8 seconds is 6.4 steps and lands on step 6.
    const double secondsPerStep = 60.0 / std::max(songTempo, 1e-9) * 0.25;
    if (!(secondsPerStep > 0))
        return;
    double position = 0.0;
    if (transportMode == QStringLiteral("pattern"))
        position = engine::patternPositionSeconds() / secondsPerStep;
    else if (timeline)
        position = timeline->sixteenthsFromClipStart(*c, engine::positionSeconds());
    const double step = std::floor(std::max(position, 0.0));
    // A clip keeps one value per controller and step; a later move within the same step replaces
    // the earlier one, which keeps a fast sweep from piling up points.
    for (morvellan::MidiCcPoint& e : c->midiEvents)
        if (e.param == controller && e.step == step) {
            e.value = value;
            return;
        }
    morvellan::MidiCcPoint e;
    e.param = controller;
    e.step = step;
    e.value = value;
    e.pluginId = 0;
    c->midiEvents.append(e);
    publishSequencerSnapshot();
    markProjectModified();
}

// Changes the plug-in's own bend range parameters as one undoable command. It returns false, with
// nothing changed, for an invalid id or range, unreadable parameters or a plug-in whose parameters
// are not recognised.
bool MainWindow::setPluginBendRange(std::int32_t pluginId, int semitones, const QString& message)
{
    livemidi::State& s = liveMidi;
    if (pluginId < 1 || semitones < 1)
        return false;
    const QString name = s.bend.title ? s.bend.title(pluginId) : QString();
    // The bend parameters' present values as the plug-in reports them; a failed read refuses.
    const std::optional<QList<bendrange::Parameter>> parameters =
        s.bend.parameters ? s.bend.parameters(pluginId) : std::nullopt;
    if (!parameters)
        return false;
    const std::optional<bendrange::Description> d = bendrange::ownBendRangeParams(*parameters, name);
    if (!d)
        return false;
    auto valueOf = [&](std::int32_t index) {
        for (const bendrange::Parameter& p : *parameters)
            if (p.index == index)
                return p.normalized;
        return 0.0;
    };
    const double oldUp = valueOf(d->up);
    const double oldDown = d->down >= 0 ? valueOf(d->down) : 0.0;
    const int oldRange = s.bend.engineRange ? s.bend.engineRange(pluginId) : 48;
    // A request above the largest range the plug-in offers is cut down to it, and the message
    // built here names the reduced value.
    const int h = std::min(semitones, d->row->largest);
    // Semitones become a normalised position: with upMin 0 and upMax 48, a range of 12 gives 0.25.
    // The downward value uses -h, so limits of 0 and -48 give 0.25 too. A negative down index
    // means there is no such parameter.
    const double newUp = std::clamp((h - d->row->upMin) / (d->row->upMax - d->row->upMin), 0.0, 1.0);
    const double newDown =
        d->down >= 0 ? std::clamp((-h - d->row->downMin) / (d->row->downMax - d->row->downMin), 0.0, 1.0) : 0.0;
    // The title may be a file name, so its extension is dropped for display; if that leaves
    // nothing, the whole title is shown.
    const QString shown = QFileInfo(name).completeBaseName().isEmpty() ? name : QFileInfo(name).completeBaseName();
    auto* command = new bendrange::OwnBendRangeCommand(s.bend, pluginId, *d, oldUp, oldDown, oldRange, newUp, newDown,
                                                       h, QStringLiteral("Set %1's bend range to %2").arg(shown).arg(h));
    // Noted before the command runs, so the entry is already there when the redo changes the
    // parameters.
    s.ownBendRangeChanges.insert(pluginId, QDateTime::currentMSecsSinceEpoch());
    if (undoStack) {
        // The stack runs redo on push and owns the command from then on. Without a stack both jobs
        // fall to the branch below.
        undoStack->push(command);
    } else {
        command->redo();
        delete command;
    }
    markProjectModified();
    flashStatus(!message.isEmpty() ? message
                                   : QStringLiteral("%1's bend range set to %2 semitones, to match MPE").arg(shown).arg(h));
    return true;
}
