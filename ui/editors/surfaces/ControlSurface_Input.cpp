// What a surface's messages do, and what the surface is sent back: motor
// faders, LEDs and encoder rings, each only when it changed.
#include "ui/editors/surfaces/ControlSurface.h"

#include "ui/kit/ControlSurfaceButtons.h"

#include <algorithm>
#include <cmath>

namespace {

// Turns surface messages into calls on Actions and sends the program's state back to the hardware.
// handleInput finds the control by its binding, and button presses go through surfaceButtonPressed
// to the shared button helper. syncFeedback compares the current state with what was last sent and
// transmits the differences. The two meet in lastFaderValue, lastFaderMove and touched: input
// records where the hand put a fader, so that feedback doesn't drive the motor against it. Fader
// positions are 14-bit, 0 to 16383.
constexpr int kFaderSteps = 16383;

// Fader travel: 66 p - 60 dB, the bottom thousandth silent.
float gainForPosition(int value)
{
    const double p = double(value) / kFaderSteps;
    // Values 0 to 16 fall under this limit and give true silence instead of about -60 dB. The top,
    // 16383, gives +6 dB.
    if (p <= 0.001)
        return 0.0f;
    return float(std::pow(10.0, (66.0 * std::clamp(p, 0.0, 1.0) - 60.0) / 20.0));
}

// Inverse of gainForPosition: gain 1.0 is 0 dB, and 60 / 66 * 16383 rounds to 14894. Gains outside
// -60 to +6 dB land on the ends of the travel.
int positionForGain(float gain)
{
    // Written as a negation so that NaN also ends at 0 and doesn't reach the logarithm.
    if (!(gain > 0.0001f))
        return 0;
    const double db = std::clamp(20.0 * std::log10(double(gain)), -60.0, 6.0);
    return int(std::lround((db + 60.0) / 66.0 * kFaderSteps));
}

// The program's track indices as the button helper's ids.
ControlSurfaceHost hostFor(const ControlSurface::Actions& a)
{
    ControlSurfaceHost h;
    if (a.isPlaying)
        h.isPlaying = a.isPlaying;
    if (a.triggerAction)
        h.trigger = a.triggerAction;
    // Hooks are set only for actions that exist; wrapping an empty function would make the hook
    // look present and throw when called. The lambdas hold copies, so the host doesn't depend on
    // the lifetime of a.
    if (a.tracks)
        h.trackIds = [tracks = a.tracks] {
            QStringList ids;
            for (const std::int32_t t : tracks())
                ids.append(QString::number(t));
            return ids;
        };
    if (a.selectedTrack)
        h.selectedTrack = [selected = a.selectedTrack] {
            const std::int32_t t = selected();
            return t >= 0 ? QString::number(t) : QString();
        };
    if (a.selectTrack)
        h.selectTrack = [select = a.selectTrack](const QString& id) { select(id.toInt()); };
    if (a.position)
        h.playhead = a.position;
    if (a.seek)
        h.setPlayhead = a.seek;
    if (a.seekStep)
        h.jogStep = a.seekStep;
    return h;
}

} // namespace

// The helper works on a temporary state. Only shift and the bank offset are copied back, so these
// are what a device carries from one press to the next.
void surfaceButtonPressed(ControlSurface::Device& device, int kind, const ControlSurface::Actions& actions)
{
    ControlSurfaceState state;
    state.bankSize = device.stripCount;
    state.shift = device.shift;
    state.mode = device.stripCount == 1 ? 1 : 0;
    state.bankOffset = device.bank;
    controlSurfaceButton(state, kind, hostFor(actions));
    device.shift = state.shift;
    device.bank = state.bankOffset;
}

// The sign of step picks the button and its size becomes the bank size: -1 is Bank left with a
// bank of 1. The given track list replaces the one in actions for this call, and the device's
// shift state is left alone.
void surfaceBankBy(const QList<std::int32_t>& tracks, ControlSurface::Device& device, int step,
                   const ControlSurface::Actions& actions)
{
    if (tracks.isEmpty() || step == 0)
        return;
    ControlSurface::Actions listed = actions;
    listed.tracks = [tracks] { return tracks; };
    // The bank buttons move by the helper's bank size: here, the step itself.
    ControlSurfaceState state;
    state.bankSize = std::abs(step);
    state.mode = device.stripCount == 1 ? 1 : 0;
    state.bankOffset = device.bank;
    state.shift = device.shift;
    controlSurfaceButton(state, step < 0 ? ControlSurface::BankLeft : ControlSurface::BankRight, hostFor(listed));
    device.bank = state.bankOffset;
}

void ControlSurface::Device::send(int status, int data1, int data2)
{
    if (sendHook)
        sendHook(status, data1, data2);
    else
        ControlSurface::ports().sendShortMessage(outputPort, status, data1, data2);
}

// Bindings to controllers or pitch bend are ignored, since only notes have an LED here. An LED
// with no remembered state is sent even when dark, which is how clearing ledState forces a full
// refresh.
void ControlSurface::Device::setLed(const Binding& binding, bool lit)
{
    if (binding.status != 0x90 || binding.number < 0)
        return;
    const auto it = ledState.constFind(binding.number);
    if (it != ledState.cend() && *it == lit)
        return;
    ledState.insert(binding.number, lit);
    send(0x90, binding.number, lit ? 127 : 0);
}

// Pitch bend and controllers are settled first; what remains is treated as notes. The first
// matching control takes the message, so touch comes before the strip buttons and those before the
// transport buttons.
void ControlSurface::Device::handleInput(const Message& m, const Actions& a)
{
    if (m.status == 0xE0) {
        for (int i = 0; i < stripCount; ++i) {
            const Binding b = faderBinding(i);
            if (b.status != 0xE0 || b.channel != m.channel)
                continue;
            // data2 holds the upper seven bits: data2 64 and data1 0 give 8192, about -27 dB.
            const int value = (m.data2 & 0x7F) * 128 + (m.data1 & 0x7F);
            if (const std::int32_t t = trackForStrip(i, a); t >= 0 && a.setGain)
                a.setGain(t, gainForPosition(value));
            // Recorded as if it had been sent, so syncFeedback sees the motor already at this
            // place and doesn't echo the move.
            lastFaderValue[std::size_t(i)] = value;
            lastFaderMove = clock();
            return;
        }
        return;
    }
    if (m.status == 0xB0) {
        for (int i = 0; i < stripCount; ++i) {
            const Binding b = encoderBinding(i);
            if (b.status != 0xB0 || b.number != m.data1)
                continue;
            const std::int32_t t = trackForStrip(i, a);
            if (t >= 0 && a.panOf && a.setPan) {
                // The encoder sends relative steps: bit 6 is the direction, the lower six bits the
                // count. 0x43 means three steps down, moving pan by -0.06.
                const int magnitude = m.data2 & 0x3F;
                const int step = (m.data2 & 0x40) ? -magnitude : magnitude;
                a.setPan(t, std::clamp(a.panOf(t) + float(step) * 0.02f, -1.0f, 1.0f));
            }
            return;
        }
        return;
    }
    const bool press = m.status == 0x90 && m.data2 > 0;
    // Note-on with velocity 0 counts as a release, as MIDI defines it.
    const bool release = m.status == 0x80 || (m.status == 0x90 && m.data2 == 0);
    if (!press && !release)
        return;
    for (int i = 0; i < stripCount; ++i) {
        if (touchBinding(i).number != m.data1)
            continue;
        touched[std::size_t(i)] = press;
        if (release)
            lastFaderValue[std::size_t(i)] = -1; // the next refresh puts the fader at the track's level
        return;
    }
    // Only fader touch needs the release; going on would run button actions a second time.
    if (release)
        return;
    for (int i = 0; i < stripCount; ++i) {
        const std::int32_t t = trackForStrip(i, a);
        const auto run = [&](const std::function<void(std::int32_t)>& f) {
            if (t >= 0 && f)
                f(t);
        };
        if (soloBinding(i).number == m.data1)
            return run(a.toggleSolo);
        if (muteBinding(i).number == m.data1)
            return run(a.toggleMute);
        if (armBinding(i).number == m.data1)
            return run(a.toggleArm);
        if (stripCount > 1 && selectBinding(i).number == m.data1)
            return run(a.selectTrack);
    }
    for (int kind = 0; kind <= Save; ++kind) {
        const Binding b = buttonBinding(kind);
        if (b.status >= 0 && b.number == m.data1) {
            surfaceButtonPressed(*this, kind, a);
            return;
        }
    }
}

// Expects to be called repeatedly, and sends little when nothing has changed. Fader, LED and ring
// values are each checked against their own memory.
void ControlSurface::Device::syncFeedback(const Actions& a)
{
    if (!sendHook) {
        SurfacePorts& p = ControlSurface::ports();
        // Opens the output on first use. A failure returns before any memory is changed, so the
        // next call tries again with nothing lost.
        if (outputPort < 0 || (!p.isOutputPortOpen(outputPort) && !p.openOutputPort(outputPort)))
            return;
    }
    // A strip showing another track sends its fader and every LED of the device
    // again; the LED memory is cleared before any is sent, so each goes out once.
    std::vector<std::int32_t> shown(static_cast<std::size_t>(stripCount));
    for (int i = 0; i < stripCount; ++i) {
        const std::size_t s = std::size_t(i);
        shown[s] = trackForStrip(i, a);
        if (shown[s] != lastTrack[s]) {
            lastTrack[s] = shown[s];
            lastFaderValue[s] = -1;
            ledState.clear();
        }
    }
    for (int i = 0; i < stripCount; ++i) {
        const std::size_t s = std::size_t(i);
        const std::int32_t t = shown[s];
        // A held fader isn't driven. handleInput resets lastFaderValue on release, which makes the
        // following call send the position.
        if (!touched[s]) {
            const Binding b = faderBinding(i);
            const int value = t >= 0 && a.gainOf ? positionForGain(a.gainOf(t)) : 0;
            // The time of the last move is shared by the device's strips, so moving one fader
            // delays small corrections on the others too, until more than 120 ms have passed.
            const bool settled = clock() - lastFaderMove > 120;
            // A forced send (-1) skips the wait. Otherwise differences of up to 6 steps are
            // ignored: from 14894 a target of 14900 stays put, 14901 moves the motor.
            if (lastFaderValue[s] == -1 || (std::abs(lastFaderValue[s] - value) > 6 && settled)) {
                send(0xE0 | ((b.channel >= 0 ? b.channel : i) & 0x0F), value & 0x7F, (value >> 7) & 0x7F);
                lastFaderValue[s] = value;
            }
        }
        const auto state = [&](const std::function<bool(std::int32_t)>& f) { return t >= 0 && f && f(t); };
        setLed(soloBinding(i), state(a.isSoloed));
        setLed(muteBinding(i), state(a.isMuted));
        setLed(armBinding(i), state(a.isArmed));
        if (stripCount > 1) {
            setLed(selectBinding(i), t >= 0 && a.selectedTrack && t == a.selectedTrack());
            if (t >= 0 && a.panOf) {
                // Maps pan to 1 through 11: -1 gives 1, centre gives 6, +1 gives 11.
                const int ring = int(std::lround((double(a.panOf(t)) + 1.0) * 5.0)) + 1;
                const auto it = ringState.constFind(48 + i);
                if (it == ringState.cend() || *it != ring) {
                    send(0xB0, 48 + i, ring);
                    ringState.insert(48 + i, ring);
                }
            }
        }
    }
    const auto on = [](const std::function<bool()>& f) { return f && f(); };
    setLed(buttonBinding(Play), on(a.isPlaying));
    setLed(buttonBinding(Record), on(a.isRecording));
    setLed(buttonBinding(Loop), on(a.isLooping));
    setLed(buttonBinding(Click), on(a.isClickOn));
    // Shift is the device's own state, not the program's, so it needs no action.
    setLed(buttonBinding(Shift), shift);
}
