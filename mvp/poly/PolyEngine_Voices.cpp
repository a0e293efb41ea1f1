// PolyEngine's voices: starting and releasing them, slot allocation in "POLY"
// mode, the note stack of the other modes, sustain and all notes off.
#include "mvp/poly/PolyEngine.h"

#include "mvp/poly/PolyDsp.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace mpoly {

const Envelope& PolyEngine::ampEnvelope(const Voice& v) const
{
    return steppedValue(p(AmpMode), 0, 1) == 1 ? v.gateEnv : v.env2;
}

void PolyEngine::noteOn(int note, float velocity)
{
    if (unsigned(note) > 127u)
        return;
    if (arpOn_)
        arpKeyDown(note, velocity);
    else
        voicesNoteOn(note, velocity);
}

void PolyEngine::noteOff(int note)
{
    if (unsigned(note) > 127u)
        return;
    if (arpOn_)
        arpKeyUp(note);
    else
        voicesNoteOff(note);
}

void PolyEngine::startVoice(int index, int note, float velocity, bool retrigger, float detune, float pan)
{
    Voice& v = voices_[std::size_t(index)];
    const bool wasActive = v.active;
    v.velocity = velocity;
    v.targetPitch = float(note);
    v.active = true;
    v.gate = true;
    v.note = note;
    // A voice still sounding with Glide above zero keeps its present pitch, which leaves a
    // distance to targetPitch to glide over. Otherwise the pitch begins on the note.
    if (!wasActive || !(p(Glide) > 0.f))
        v.pitch = float(note);
    v.detune = detune;
    // Equal-power pan scaled by the square root of 2, so the squared gains add up to 2. Centre
    // gives an angle of pi/4 and 1.0 on both sides; pan -1 gives angle 0, so about 1.414 left and
    // 0 right.
    const float pc = std::clamp(pan, -1.f, 1.f);
    const float angle = (pc * 0.5f + 0.5f) * float(std::numbers::pi / 2.0);
    v.panLeft = std::cos(angle) * std::numbers::sqrt2_v<float>;
    v.panRight = std::sin(angle) * std::numbers::sqrt2_v<float>;
    // An idle voice restarts its envelopes even when retrigger is false; a sounding one without it
    // runs on.
    if (retrigger || !wasActive) {
        v.env1.retrigger();
        v.env2.retrigger();
        v.gateEnv.retrigger();
        v.age = 0.f;
        if (on(LfoRetrigger)) {
            v.lfoPhase = 0.f;
            // Keeps the old value before the new draw replaces it; swapped, both fields would hold
            // the same number.
            v.lfoPrevious = v.lfoCurrent;
            v.lfoCurrent = xorshiftDraw(v.lfoRng);
        }
    }
    // Heard from its own frame: the ramps cover the rest of this period. A
    // start on a period boundary keeps them for the whole period, so the
    // control update does not advance the new note a second time.
    updateVoiceControls(v, periodPos_, kPeriod - periodPos_);
    v.rampsFresh = true;
}

// active stays set so that the release can be heard. ampEnvelope may pick env2 or gateEnv, so both
// are released here.
void PolyEngine::releaseVoice(Voice& v)
{
    v.gate = false;
    v.env1.startRelease();
    v.env2.startRelease();
    v.gateEnv.startRelease();
}

// Searches in passes, going on only while nothing is found: the note's own newest released slot,
// the first free one, the quietest released one, then the oldest. With two slots held at orders 5
// and 9, the last pass takes order 5 and its note gives way. Returns -1 when capacity is not
// positive.
int PolyEngine::allocateSlot(int note)
{
    if (slots_.capacity <= 0)
        return -1;
    const int limit = std::clamp(slots_.activeLimit, 1, kVoiceCount);
    VoiceSlot* s = slots_.entries;
    int chosen = -1;
    for (int i = 0; i < limit; ++i)
        if (s[i].inUse && s[i].released && s[i].note == note && (chosen < 0 || s[i].order > s[chosen].order))
            chosen = i;
    if (chosen < 0)
        for (int i = 0; i < limit && chosen < 0; ++i)
            if (!s[i].inUse)
                chosen = i;
    if (chosen < 0)
        for (int i = 0; i < limit; ++i)
            if (s[i].released && (chosen < 0 || s[i].level < s[chosen].level))
                chosen = i;
    if (chosen < 0)
        for (int i = 0; i < limit; ++i)
            if (chosen < 0 || s[i].order < s[chosen].order)
                chosen = i;
    VoiceSlot& slot = s[chosen];
    slot.inUse = true;
    slot.released = false;
    slot.sustained = false;
    slot.note = note;
    slot.order = slots_.orderCounter++;
    slot.level = 1.f;
    return chosen;
}

// Carries the released mark from slots to their voices. The gate test keeps a voice already in
// release from starting it again, and voices with slot -1 belong to the other modes.
void PolyEngine::polyReleasePass()
{
    for (Voice& v : voices_)
        if (v.active && v.gate && v.slot >= 0 && v.slot < kVoiceCount && slots_.entries[v.slot].released)
            releaseVoice(v);
}

void PolyEngine::playStackNote(int note, float velocity, bool retrigger)
{
    const int mode = voiceMode();
    const int n = steppedValue(p(Voices), 1, 16);
    if (mode == 1 && n > 1) {
        const float u = p(UnisonDetune);
        for (int k = 0; k < n; ++k) {
            // h runs evenly from -0.5 to 0.5. With n = 4 and u = 1, voice 0 gets detune -25 and
            // pan -0.7, voice 1 about -8.3 and +0.42. The n > 1 test above keeps the divisor from
            // being zero.
            const float h = float(k) / float(n - 1) - 0.5f;
            const float pan = (std::fabs(2.f * h) * 0.6f + 0.4f) * (k % 2 ? 0.7f : -0.7f);
            voices_[std::size_t(k)].slot = -1;
            startVoice(k, note, velocity, retrigger, h * u * 50.f, pan);
        }
        return;
    }
    voices_[0].slot = -1;
    startVoice(0, note, velocity, retrigger, 0.f, 0.f);
}

void PolyEngine::releaseGatedVoices()
{
    for (Voice& v : voices_)
        if (v.active && v.gate)
            releaseVoice(v);
}

void PolyEngine::voicesNoteOn(int note, float velocity)
{
    const int mode = voiceMode();
    if (mode == 0) {
        const int i = allocateSlot(note);
        if (i < 0)
            return;
        voices_[std::size_t(i)].slot = i;
        startVoice(i, note, velocity, true, 0.f, 0.f);
        return;
    }
    int w = 0;
    // Drops an earlier entry for this note, so a repeated key moves to the top: 60, 64 and then 60
    // leaves 64, 60.
    for (int i = 0; i < stackCount_; ++i)
        if (stack_[i].note != note)
            stack_[w++] = stack_[i];
    stackCount_ = w;
    if (stackCount_ == kStackSize) {
        std::move(stack_ + 1, stack_ + kStackSize, stack_);
        --stackCount_;
    }
    stack_[stackCount_++] = { note, velocity };
    // stackCount_ already includes the new note, so a count above 1 means another is still on the
    // stack; in mode 3 the envelopes then run on.
    const bool retrigger = !(mode == 3 && stackCount_ > 1);
    playStackNote(note, velocity, retrigger);
}

void PolyEngine::voicesNoteOff(int note)
{
    if (voiceMode() == 0) {
        int chosen = -1;
        for (int i = 0; i < kVoiceCount; ++i) {
            const VoiceSlot& s = slots_.entries[i];
            if (s.inUse && !s.released && s.note == note && (chosen < 0 || s.order < slots_.entries[chosen].order))
                chosen = i;
        }
        if (chosen >= 0) {
            // With the pedal down the slot is merely marked; sustain(false) turns the mark into a
            // release.
            if (slots_.polySustain)
                slots_.entries[chosen].sustained = true;
            else
                slots_.entries[chosen].released = true;
        }
        polyReleasePass();
        return;
    }
    // Read before the loop below takes the note off the stack.
    const bool wasNewest = stackCount_ > 0 && stack_[stackCount_ - 1].note == note;
    int w = 0;
    bool found = false;
    for (int i = 0; i < stackCount_; ++i) {
        if (stack_[i].note == note)
            found = true;
        else
            stack_[w++] = stack_[i];
    }
    stackCount_ = w;
    // The stack is updated even under the pedal, because sustain(false) looks at its count to
    // decide whether to release.
    if (monoSustain_)
        return;
    if (stackCount_ > 0) {
        // Lifting the newest key falls back to the one below without restarting envelopes; lifting
        // an older one starts nothing.
        if (found && wasNewest)
            playStackNote(stack_[stackCount_ - 1].note, stack_[stackCount_ - 1].velocity, false);
    } else {
        releaseGatedVoices();
    }
}

void PolyEngine::sustain(bool down)
{
    monoSustain_ = down;
    if (voiceMode() == 0) {
        slots_.polySustain = down;
        if (!down) {
            for (VoiceSlot& s : slots_.entries)
                if (s.inUse && s.sustained) {
                    s.sustained = false;
                    s.released = true;
                }
            polyReleasePass();
        }
    } else if (!down && stackCount_ == 0) {
        releaseGatedVoices();
    }
}

// Clears the note stack, the arpeggiator's keys and the slots' pedal marks, then sends the active
// voices into release rather than cutting them.
void PolyEngine::allNotesOff()
{
    stackCount_ = 0;
    arpHeldCount_ = 0;
    arpStepCount_ = 0;
    arpLatched_ = false;
    arpSounding_ = -1;
    slots_.polySustain = false;
    for (VoiceSlot& s : slots_.entries)
        if (s.inUse) {
            s.released = true;
            s.sustained = false;
        }
    for (Voice& v : voices_)
        if (v.active)
            releaseVoice(v);
}

} // namespace mpoly
