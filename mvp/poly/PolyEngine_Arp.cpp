// PolyEngine's arpeggiator: held keys become a list of steps played one at a
// time on the control-period grid, at a rate tied to the host's tempo.
#include "mvp/poly/PolyEngine.h"

#include "mvp/poly/PolyDsp.h"

#include <algorithm>

namespace mpoly {

namespace {
// Turns held keys into a step list and plays it one note at a time. Key events edit the held list
// and rebuild the steps; arpTick, called once per control period, ends gates and starts steps
// through the same voice functions that notes use. The step timer, counter and sounding note are
// shared state, so a rebuild in mid-run changes the notes without disturbing the beat.
constexpr double kBeatsPerStep[6] = { 1.0, 0.5, 1.0 / 3.0, 0.25, 1.0 / 6.0, 0.125 };
} // namespace

// Timers count host frames: a period is exactly 32 of them, so a step that
// falls on a period boundary starts there rather than a period late.
double PolyEngine::arpStepFrames() const
{
    const double bpm = tempo_ > 1.0 ? tempo_ : 120.0;
    // At 120 bpm, rate 3 and 48 kHz a step is 0.5 s * 0.25 * 48000 = 6000 frames.
    return 60.0 / bpm * kBeatsPerStep[steppedValue(p(ArpRate), 0, 5)] * hostRate_;
}

void PolyEngine::arpClear()
{
    arpStepCount_ = 0;
    arpHeldCount_ = 0;
    arpLatched_ = false;
}

void PolyEngine::arpStopSounding()
{
    if (arpSounding_ >= 0) {
        const int note = arpSounding_;
        arpSounding_ = -1;
        voicesNoteOff(note);
    }
}

void PolyEngine::arpKeyDown(int note, float velocity)
{
    bool anyHeld = false;
    for (int i = 0; i < arpHeldCount_; ++i)
        anyHeld = anyHeld || arpHeld_[i].held;
    // The first key after all were released starts a new chord: a latched list is thrown away, and
    // the zero timer makes the first step play at the next tick.
    if (!anyHeld) {
        if (arpLatched_) {
            arpHeldCount_ = 0;
            arpStepCount_ = 0;
            arpStepTimer_ = 0.0;
            arpCounter_ = 0;
        } else if (arpHeldCount_ == 0) {
            arpStepTimer_ = 0.0;
            arpCounter_ = 0;
        }
    }
    for (int i = 0; i < arpHeldCount_; ++i)
        if (arpHeld_[i].note == note) {
            arpHeld_[i].held = true;
            arpHeld_[i].velocity = velocity;
            arpRebuild();
            return;
        }
    if (arpHeldCount_ < kArpHeldSize)
        arpHeld_[arpHeldCount_++] = { note, velocity, true };
    arpLatched_ = false;
    arpRebuild();
}

void PolyEngine::arpKeyUp(int note)
{
    for (int i = 0; i < arpHeldCount_; ++i)
        if (arpHeld_[i].note == note)
            arpHeld_[i].held = false;
    // With hold on, released keys stay in the list and go on playing; letting go of the last one
    // only marks the list as latched.
    if (on(ArpHold)) {
        bool anyHeld = false;
        for (int i = 0; i < arpHeldCount_; ++i)
            anyHeld = anyHeld || arpHeld_[i].held;
        if (!anyHeld)
            arpLatched_ = true;
        return;
    }
    int w = 0;
    for (int i = 0; i < arpHeldCount_; ++i)
        if (arpHeld_[i].held)
            arpHeld_[w++] = arpHeld_[i];
    arpHeldCount_ = w;
    arpRebuild();
    if (arpHeldCount_ == 0)
        arpStopSounding();
}

void PolyEngine::arpRebuild()
{
    StackEntry notes[kArpHeldSize];
    const int count = arpHeldCount_;
    for (int i = 0; i < count; ++i)
        notes[i] = { arpHeld_[i].note, arpHeld_[i].velocity };
    // Modes other than 4 sort by pitch, while 4 keeps the order of the keys. Keys 64 then 60 over
    // two octaves give 60, 64, 72, 76 when sorted, and 64, 60, 76, 72 in mode 4.
    if (steppedValue(p(ArpMode), 0, 4) != 4) {
        for (int i = 1; i < count; ++i) {
            const StackEntry e = notes[i];
            int j = i - 1;
            while (j >= 0 && notes[j].note > e.note) {
                notes[j + 1] = notes[j];
                --j;
            }
            notes[j + 1] = e;
        }
    }
    const int octaves = steppedValue(p(ArpRange), 1, 4);
    int n = 0;
    for (int j = 0; j < octaves && n < kArpStepSize; ++j)
        for (int i = 0; i < count && n < kArpStepSize; ++i) {
            arpStepNotes_[n] = notes[i].note + 12 * j;
            arpStepVelocities_[n] = notes[i].velocity;
            ++n;
        }
    arpStepCount_ = n;
}

void PolyEngine::arpTick()
{
    if (!arpOn_ || arpStepCount_ <= 0)
        return;
    const double period = double(kPeriod);
    if (arpSounding_ >= 0) {
        arpGateTimer_ -= period;
        if (arpGateTimer_ <= 0.0)
            arpStopSounding();
    }
    // The remainder carries over, so rounding to periods never adds up: steps of 6000 frames, or
    // 187.5 periods, start alternately 188 and 187 periods apart.
    if (arpStepTimer_ <= 0.0) {
        const int n = arpStepCount_;
        const int k = arpCounter_;
        int index = -1;
        switch (steppedValue(p(ArpMode), 0, 4)) {
        case 1: index = n - 1 - (k % n); break;
        case 2: {
            // Up and down without repeating the end notes: four steps give 0, 1, 2, 3, 2, 1. A
            // single step needs its own case, as 2 * n - 2 would be 0.
            const int r = n == 1 ? 1 : 2 * n - 2;
            const int t = k % r;
            index = t < n ? t : r - t;
            break;
        }
        case 3: {
            const float x = xorshiftDraw(arpRng_);
            // A draw of exactly 1 would give n, so the clamp is needed.
            index = std::clamp(int((x * 0.5f + 0.5f) * float(n)), 0, n - 1);
            break;
        }
        default: index = k % n; break;
        }
        ++arpCounter_;
        const double step = arpStepFrames();
        if (index >= 0 && index < n) {
            arpStopSounding();
            arpSounding_ = arpStepNotes_[index];
            voicesNoteOn(arpSounding_, arpStepVelocities_[index]);
            arpGateTimer_ = double(p(ArpGate)) * step;
        }
        arpStepTimer_ += step;
    }
    arpStepTimer_ -= period;
}

} // namespace mpoly
