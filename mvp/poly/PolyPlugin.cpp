/*
 * Stands between a host, an on-screen editor and the sound engine. Parameters live in atomics that
 * process copies into the engine at the start of a block. Notes and controls arrive by two routes:
 * host calls fill hostEvents_, to act at their frame offsets, and postUiEvent fills a lock-free
 * ring, whose events act before the block's first frame. process drains the ring, sorts the host
 * events, renders the stretches between them and then publishes the active voices, peaks and scope
 * samples. Whenever the engine is prepared, the parameters are copied in first and
 * updateParameters follows.
 */
#include "mvp/poly/PolyPlugin.h"

#include "mvp/MvpState.h"
#include "mvp/kit/PluginKit.h"
#include "mvp/poly/FactorySounds.h"
#include "mvp/poly/editor/PolyEditor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace mpoly {

using namespace morvellan::mvp;

namespace {

// Raises a published peak; the editor may take it (exchange with 0) at any time.
void raisePeak(std::atomic<float>& peak, float value)
{
    // A failed exchange reloads seen, so the loop ends once another thread has stored something at
    // least as high, and tries again if the editor has just reset the peak to 0.
    float seen = peak.load(std::memory_order_relaxed);
    while (value > seen && !peak.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
    }
}

} // namespace

void fillDescriptor(MvpDescriptor* out)
{
    if (!out)
        return;
    mvpkit::fillDescriptor(*out, kClassId, kDisplayName, kVendor, 1, kParamCount);
}

PolyPlugin::PolyPlugin(IMorvellanHost* host)
    : host_(host)
{
    const auto& defaults = defaultValues();
    for (int i = 0; i < kParamCount; ++i)
        params_[i].store(defaults[std::size_t(i)], std::memory_order_relaxed);
    for (auto& s : scopeRing_)
        s.store(0.f, std::memory_order_relaxed);
    copyParametersToEngine();
    engine_.prepare(sampleRate_);
    engine_.updateParameters(false);
}

void PolyPlugin::getDescriptor(MvpDescriptor* out)
{
    fillDescriptor(out);
}

bool PolyPlugin::getParameterInfo(std::int32_t index, ParameterInfo* out)
{
    return mvpkit::parameterInfoFromRows(parameterTable(), index, out);
}

void PolyPlugin::copyParametersToEngine()
{
    float values[kParamCount];
    for (int i = 0; i < kParamCount; ++i)
        values[i] = params_[i].load(std::memory_order_relaxed);
    engine_.setParameters(values);
}

// The engine takes the values before its reset, so it starts from the current
// sound instead of gliding from the previous one.
void PolyPlugin::prepare(double rate, std::int32_t)
{
    sampleRate_ = rate > 0 ? rate : 48000.0;
    copyParametersToEngine();
    engine_.prepare(sampleRate_);
    engine_.updateParameters(false);
}

void PolyPlugin::reset()
{
    copyParametersToEngine();
    engine_.reset();
    hostEventCount_ = 0;
}

void PolyPlugin::setParameter(std::int32_t index, float value)
{
    if (std::uint32_t(index) >= std::uint32_t(kParamCount))
        return;
    params_[index].store(conformValue(index, value), std::memory_order_relaxed);
}

float PolyPlugin::getParameter(std::int32_t index)
{
    if (std::uint32_t(index) >= std::uint32_t(kParamCount))
        return 0.f;
    return params_[index].load(std::memory_order_relaxed);
}

std::int32_t PolyPlugin::getState(std::uint8_t* buffer, std::int32_t capacity)
{
    return mvpkit::writeParameterState<kParamCount>(
        buffer, capacity, kStateTag, [this](int i) { return params_[i].load(std::memory_order_relaxed); },
        factorySound());
}

bool PolyPlugin::setState(const std::uint8_t* data, std::int32_t size)
{
    StateHeader header;
    if (!readStateHeader(data, size, kStateTag, kStateVersion, header) || header.version != kStateVersion)
        return false;
    // The whole sound is worked out first and each value stored once, so no
    // block plays a half-restored sound.
    std::array<float, kParamCount> values = defaultValues();
    // Parameters with no row get their default rather than keep the current value, rows with
    // unknown ids are skipped, and of two rows with the same id the later wins.
    for (std::int32_t i = 0; i < header.rowsToApply; ++i) {
        const StateRow row = readStateRow(data, i);
        if (std::uint32_t(row.id) < std::uint32_t(kParamCount))
            values[std::size_t(row.id)] = conformValue(row.id, row.value);
    }
    for (int i = 0; i < kParamCount; ++i)
        params_[i].store(values[std::size_t(i)], std::memory_order_relaxed);
    setFactorySound(header.extra >= 0 && header.extra < kFactorySoundCount ? header.extra : -1);
    return true;
}

QWidget* PolyPlugin::createEditor(QWidget* parent)
{
    return mvpkit::createEditorOnce(editor_, this, parent);
}

// The host may keep the widget past this plug-in: cut it off so that it
// never reaches a freed plug-in.
void PolyPlugin::editorClosed()
{
    mvpkit::detachEditor(editor_, &PolyEditor::detachPlugin);
}

void PolyPlugin::editorDestroyed(PolyEditor* editor)
{
    mvpkit::forgetEditor(editor_, editor);
}

void PolyPlugin::destroy()
{
    editorOpen_.store(false, std::memory_order_relaxed);
    // The editor is detached and deleted while the plug-in still exists. The delete of this must
    // stay last, since no member may be touched after it.
    delete mvpkit::detachEditor(editor_, &PolyEditor::detachPlugin);
    engine_.releaseBuffers();
    delete this;
}

void PolyPlugin::queue(std::int32_t kind, std::int32_t offset, std::int32_t note, float value)
{
    // A full queue drops the event; room returns when process, reset or allNotesOff empties it.
    // Offsets are stored unchecked and clamped in process.
    if (hostEventCount_ >= kHostQueueSize)
        return;
    hostEvents_[hostEventCount_++] = { kind, offset, note, value };
}

void PolyPlugin::noteOn(std::int32_t note, float velocity, std::int32_t offset)
{
    queue(HostEvent::NoteOn, offset, note, velocity);
}

void PolyPlugin::noteOff(std::int32_t note, std::int32_t offset)
{
    queue(HostEvent::NoteOff, offset, note, 0.f);
}

void PolyPlugin::pitchBend(float value, std::int32_t offset)
{
    queue(HostEvent::PitchBend, offset, 0, value);
}

// The factor is about 1/127, so controller 1 spans 0..1, and controller 64 counts as down from 64
// up. Other controllers are ignored.
void PolyPlugin::controlChange(std::int32_t controller, std::int32_t value, std::int32_t offset)
{
    if (controller == 1)
        queue(HostEvent::Modulation, offset, 0, float(value) * 0.007874016f);
    else if (controller == 64)
        queue(HostEvent::Sustain, offset, 0, value >= 64 ? 1.f : 0.f);
}

void PolyPlugin::allNotesOff()
{
    // Waiting events go first, or a queued note-on would start sounding after the command.
    hostEventCount_ = 0;
    engine_.allNotesOff();
    clearHeld();
}

// The counts run on and wrap, and unsigned subtraction still gives the fill: w = 2 and r =
// 4294967295 makes 3. The slot order holds across the wrap only if kUiRingSize is a power of two.
// One thread at a time may post, because the write count is loaded and stored in separate steps.
// When the ring is full the event is not queued and the result is false.
bool PolyPlugin::postUiEvent(UiEvent::Kind kind, std::int32_t note, float value)
{
    const std::uint32_t w = uiWriteCount_.load(std::memory_order_relaxed);
    const std::uint32_t r = uiReadCount_.load(std::memory_order_acquire);
    if (w - r >= std::uint32_t(kUiRingSize))
        return false;
    uiEvents_[w % kUiRingSize] = { std::uint8_t(kind), note, value };
    // Release makes the filled slot visible before the new count, which process reads with
    // acquire.
    uiWriteCount_.store(w + 1, std::memory_order_release);
    return true;
}

bool PolyPlugin::noteHeld(int note) const
{
    if (unsigned(note) > 127u)
        return false;
    // Two 64-bit words cover 128 notes: note 70 is word 1, bit 6.
    return (heldNotes_[note >> 6].load(std::memory_order_relaxed) >> (note & 63)) & 1u;
}

void PolyPlugin::setHeld(int note, bool held)
{
    if (unsigned(note) > 127u)
        return;
    const std::uint64_t bit = std::uint64_t(1) << (note & 63);
    if (held)
        heldNotes_[note >> 6].fetch_or(bit, std::memory_order_relaxed);
    else
        heldNotes_[note >> 6].fetch_and(~bit, std::memory_order_relaxed);
}

void PolyPlugin::clearHeld()
{
    heldNotes_[0].store(0, std::memory_order_relaxed);
    heldNotes_[1].store(0, std::memory_order_relaxed);
}

void PolyPlugin::applyHostEvent(const HostEvent& e)
{
    switch (e.kind) {
    case HostEvent::NoteOn:
        engine_.noteOn(e.note, e.value);
        setHeld(e.note, true);
        break;
    case HostEvent::NoteOff:
        engine_.noteOff(e.note);
        setHeld(e.note, false);
        break;
    case HostEvent::PitchBend: {
        // Host bends are halved, so 2 is a full bend up; the wheel value in applyUiEvent is taken
        // unhalved.
        const float bend = std::clamp(e.value * 0.5f, -1.f, 1.f);
        engine_.setBend(bend);
        bendShown_.store(bend, std::memory_order_relaxed);
        break;
    }
    case HostEvent::Modulation:
        engine_.setModulation(std::clamp(e.value, 0.f, 1.f));
        modShown_.store(e.value, std::memory_order_relaxed);
        break;
    case HostEvent::Sustain:
        engine_.sustain(e.value >= 0.5f);
        break;
    default:
        break;
    }
}

void PolyPlugin::applyUiEvent(const UiEvent& e)
{
    switch (e.kind) {
    case UiEvent::Note:
        // A negative value is a note-off, so 0 still counts as a note-on.
        if (e.value >= 0.f) {
            engine_.noteOn(e.note, e.value);
            setHeld(e.note, true);
        } else {
            engine_.noteOff(e.note);
            setHeld(e.note, false);
        }
        break;
    case UiEvent::PitchWheel:
        engine_.setBend(std::clamp(e.value, -1.f, 1.f));
        bendShown_.store(e.value, std::memory_order_relaxed);
        break;
    case UiEvent::ModWheel:
        engine_.setModulation(std::clamp(e.value, 0.f, 1.f));
        modShown_.store(e.value, std::memory_order_relaxed);
        break;
    case UiEvent::Hold:
        engine_.sustain(e.value >= 0.5f);
        break;
    case UiEvent::AllNotesOff:
        engine_.allNotesOff();
        clearHeld();
        break;
    default:
        break;
    }
}

void PolyPlugin::renderRange(float** out, int from, int to)
{
    if (to <= from)
        return;
    // With no right buffer, or the same one for both sides, stereo rendering would lack a target
    // or overwrite the left channel.
    if (out[1] && out[1] != out[0]) {
        engine_.renderStereo(out[0] + from, out[1] + from, to - from);
        return;
    }
    // A single output carries the left channel; the right one is thrown away.
    for (int at = from; at < to; at += kMonoPiece) {
        const int n = std::min(kMonoPiece, to - at);
        engine_.renderStereo(out[0] + at, scratchRight_, n);
    }
}

void PolyPlugin::process(float**, float** out, std::int32_t frames)
{
    if (!out || !out[0] || frames <= 0)
        return;
    if (host_) {
        MvpTransport transport;
        // Zeroed first, so a host that fills in nothing yields tempo 0 and thus the fallback of
        // 120.
        std::memset(&transport, 0, sizeof transport);
        host_->getTransport(&transport);
        engine_.setTempo(transport.tempo > 1.0 ? transport.tempo : 120.0);
    }
    copyParametersToEngine();
    engine_.updateParameters(false);

    // The count is read once: events posted during the loop wait for the next block. Storing it
    // with release afterwards hands the slots back to postUiEvent once they have been read.
    const std::uint32_t w = uiWriteCount_.load(std::memory_order_acquire);
    for (std::uint32_t r = uiReadCount_.load(std::memory_order_relaxed); r != w; ++r)
        applyUiEvent(uiEvents_[r % kUiRingSize]);
    uiReadCount_.store(w, std::memory_order_release);

    // A stable sort by offset: an event queued late but due early acts at its own frame.
    for (int i = 1; i < hostEventCount_; ++i) {
        const HostEvent e = hostEvents_[i];
        int j = i - 1;
        // Strictly greater keeps events at one offset in arrival order, so a note-off followed by
        // a note-on at the same frame is not swapped.
        while (j >= 0 && hostEvents_[j].offset > e.offset) {
            hostEvents_[j + 1] = hostEvents_[j];
            --j;
        }
        hostEvents_[j + 1] = e;
    }
    int rendered = 0;
    for (int i = 0; i < hostEventCount_; ++i) {
        const HostEvent& e = hostEvents_[i];
        // With 256 frames and offsets 100, 100 and 300, frames 0..99 are rendered, two events act,
        // and the third acts after frame 255, to be heard in the next block.
        const int target = std::clamp(e.offset, 0, frames);
        if (target > rendered) {
            renderRange(out, rendered, target);
            rendered = target;
        }
        applyHostEvent(e);
    }
    hostEventCount_ = 0;
    renderRange(out, rendered, frames);
    // One bit per voice: voices 0 and 3 active give 9. kVoiceCount must not exceed 32.
    std::uint32_t voices = 0;
    for (int i = 0; i < kVoiceCount; ++i)
        voices |= std::uint32_t(engine_.voice(i).active) << i;
    activeVoices_.store(voices, std::memory_order_relaxed);

    if (editorOpen_.load(std::memory_order_relaxed)) {
        const float* left = out[0];
        const float* right = out[1] ? out[1] : out[0];
        const std::int32_t start = scopeWrite_.load(std::memory_order_relaxed);
        float pl = 0.f, pr = 0.f;
        for (int i = 0; i < frames; ++i) {
            // The mask replaces a modulo, which needs kScopeSize to be a power of two.
            scopeRing_[std::uint32_t(start + i) & (kScopeSize - 1)].store((left[i] + right[i]) * 0.5f,
                                                                            std::memory_order_relaxed);
            pl = std::max(pl, std::fabs(left[i]));
            pr = std::max(pr, std::fabs(right[i]));
        }
        raisePeak(peakLeft_, pl);
        raisePeak(peakRight_, pr);
        // Stored last with release, so a reader that acquires the count finds the samples behind
        // it written.
        scopeWrite_.store(start + frames, std::memory_order_release);
    }
}

} // namespace mpoly
