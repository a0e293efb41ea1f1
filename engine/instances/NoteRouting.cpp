/*
 * Routes notes, controllers and pitch bends to the back end that handles an instance, using a
 * table of registered function sets. The id decides first: in-house and CLAP ids go straight to
 * their own back end, and reserved ids are refused. Other ids are offered to VST2, then to the
 * out-of-process VST3 host, and whatever neither accepts is pushed to the in-process ring. Live
 * and sequenced calls share the same routing and differ in due clock, logging and pad handling.
 */
#include "engine/instances/PluginId.h"

#include "engine/Vst3EngineHooks.h"
#include "engine/mpe/Mpe.h"
#include "engine/pads/PadSampler.h"
#include "engine/sequencer/SequencerProgress.h"
#include "engine/tuning/Tuning.h"

#include <algorithm>
#include <string>

namespace engine {

namespace {

std::atomic<const NoteBackend*> g_backends[static_cast<int>(BackendKind::Count)] = {};
std::atomic<std::int32_t> g_ringGeneration { 0 };

// The acquire load pairs with the release store in setNoteBackend, so a reader that sees the
// pointer also sees the function table written before it was registered. The result may be null,
// which is why callers test it as well as the function they need.
const NoteBackend* nb(BackendKind k) { return g_backends[static_cast<int>(k)].load(std::memory_order_acquire); }

bool hostClaims(BackendKind k, PluginId id)
{
    const NoteBackend* b = nb(k);
    return b && b->claims && b->claims(b->user, id);
}

// Last stop of the routing. The event is taken by value so that it can be stamped with the current
// ring generation; events pushed before and after an all-notes-off thus carry different numbers.
bool pushRing(PluginId id, InProcMidiEvent e)
{
    const NoteBackend* b = nb(BackendKind::InProcessVst3);
    if (!b || !b->pushRing)
        return false;
    e.generation = inProcessRingGeneration();
    return b->pushRing(b->user, id, e);
}

void ipLine(const char* what, PluginId id, int pitch, std::uint64_t due, bool sequenced, bool ok, bool off)
{
    if (!ipdbgEnabled())
        return;
    std::string line = std::string(what) + (sequenced ? "(seq) id=" : "(live) id=") + std::to_string(id)
        + " pitch=" + std::to_string(pitch);
    if (sequenced)
        line += " f=" + std::to_string(due);
    line += ok ? " -> ip-OK" : " -> ip-DROP(no such plugin)";
    (void)off;
    ipdbgLog(line);
}

// Returns whether some destination took the note. The order of the tests matters, because the
// first match decides and the in-process ring is only the fallback.
bool noteOn(PluginId id, int pitch, int velocity, std::uint64_t due, bool sequenced)
{
    // Only live notes play pads here; a sequenced note for the same target goes on to the routing
    // below.
    if (id == kPadSamplerTarget && !sequenced) {
        const int pad = padForNote(pitch);
        if (pad < 0)
            return false;
        padNoteOn(pad, velocity);
        return true;
    }
    // The key is built from the pitch as played, not the transposed one, so the note-off for the
    // same id and pitch can look up what this note-on started. From here on the back ends get the
    // sounding pitch.
    const int sounding = soundingPitchOn(transpositionKey(id, pitch), pitch, id);
    if (isInHousePluginId(id)) {
        const NoteBackend* b = nb(BackendKind::InHouse);
        // A missing back end or function means false; an in-house id never falls through to the
        // other hosts.
        return b && b->noteOn && b->noteOn(b->user, id, sounding, velocity, due);
    }
    if (isClapPluginId(id)) {
        const NoteBackend* b = nb(BackendKind::Clap);
        return b && b->noteOn && b->noteOn(b->user, id, sounding, velocity, due);
    }
    // This test comes after the in-house and CLAP branches, so MPE handling here applies only to
    // ids that neither of them took.
    if (isMpeEnabled(id))
        return mpeNoteOn(id, sounding, velocity, due);
    if (isReservedPluginId(id))
        return false;
    // No ownership test is made first: each host is offered the note, and its true result ends the
    // search.
    for (BackendKind k : { BackendKind::Vst2, BackendKind::OutOfProcessVst3 }) {
        const NoteBackend* b = nb(k);
        if (b && b->noteOn && b->noteOn(b->user, id, sounding, velocity, due)) {
            if (sequenced && ipdbgEnabled())
                ipdbgLog("noteon(seq) id=" + std::to_string(id) + (k == BackendKind::Vst2 ? " -> vst2" : " -> oop"));
            return true;
        }
    }
    InProcMidiEvent e;
    e.noteOn = 1;
    // Ring events hold data in bytes, so values are clamped before the cast: a sounding pitch of
    // 130 becomes 127 instead of relying on a wider type. The back ends above receive the values
    // unclamped.
    e.data1 = static_cast<std::uint8_t>(std::clamp(sounding, 0, 127));
    e.data2 = static_cast<std::uint8_t>(std::clamp(velocity, 0, 127));
    e.dueClock = due;
    const bool ok = pushRing(id, e);
    ipLine("noteon", id, sounding, due, sequenced, ok, false);
    return ok;
}

// Mirrors the order of noteOn, so that a release takes the same path as its note-on. Change the
// two together, or notes may hang.
bool noteOff(PluginId id, int pitch, std::uint64_t due, bool sequenced)
{
    if (id == kPadSamplerTarget && !sequenced) {
        const int pad = padForNote(pitch);
        if (pad < 0)
            return false;
        padNoteOff(pad);
        return true;
    }
    const int sounding = soundingPitchOff(transpositionKey(id, pitch), pitch, id);
    if (isInHousePluginId(id)) {
        const NoteBackend* b = nb(BackendKind::InHouse);
        return b && b->noteOff && b->noteOff(b->user, id, sounding, due);
    }
    if (isClapPluginId(id)) {
        const NoteBackend* b = nb(BackendKind::Clap);
        return b && b->noteOff && b->noteOff(b->user, id, sounding, due);
    }
    if (isMpeEnabled(id))
        return mpeNoteOff(id, sounding, due);
    if (isReservedPluginId(id))
        return false;
    for (BackendKind k : { BackendKind::Vst2, BackendKind::OutOfProcessVst3 }) {
        const NoteBackend* b = nb(k);
        if (b && b->noteOff && b->noteOff(b->user, id, sounding, due))
            return true;
    }
    // A note-off sets none of the kind flags; only pitch and due clock are filled in.
    InProcMidiEvent e;
    e.data1 = static_cast<std::uint8_t>(std::clamp(sounding, 0, 127));
    e.dueClock = due;
    const bool ok = pushRing(id, e);
    ipLine("noteOFF", id, sounding, due, sequenced, ok, true);
    return ok;
}

} // namespace

// Keeps the pointer, not a copy, so the table must stay valid for as long as another thread may
// still be using it. Null unregisters the kind.
void setNoteBackend(BackendKind kind, const NoteBackend* backend)
{
    g_backends[static_cast<int>(kind)].store(backend, std::memory_order_release);
}

const NoteBackend* noteBackend(BackendKind kind) { return nb(kind); }

std::int32_t inProcessRingGeneration() { return g_ringGeneration.load(std::memory_order_acquire); }

void allBackEndsNotesOff()
{
    // The generation moves on before any back end is told, so events pushed while the loop runs
    // already carry the new number.
    g_ringGeneration.fetch_add(1, std::memory_order_acq_rel);
    for (int k = 0; k < static_cast<int>(BackendKind::Count); ++k) {
        const NoteBackend* b = nb(static_cast<BackendKind>(k));
        if (b && b->allNotesOff)
            b->allNotesOff(b->user);
    }
}

// VST2 instances count as out of process here too. With neither back end registered the answer is
// false.
bool isOutOfProcessPlugin(PluginId id)
{
    return hostClaims(BackendKind::Vst2, id) || hostClaims(BackendKind::OutOfProcessVst3, id);
}

int hostPipelineDepth()
{
    int depth = 0;
    for (BackendKind k : { BackendKind::Vst2, BackendKind::OutOfProcessVst3 }) {
        const NoteBackend* b = nb(k);
        // The deepest pipeline counts, not the sum: depths of 2 and 3 give 3, and no back end
        // gives 0.
        if (b && b->pipelineDepth)
            depth = std::max(depth, b->pipelineDepth(b->user));
    }
    return depth;
}

bool noteOnLive(PluginId id, int pitch, int velocity) { return noteOn(id, pitch, velocity, 0, false); }
bool noteOffLive(PluginId id, int pitch) { return noteOff(id, pitch, 0, false); }
bool noteOnSequenced(PluginId id, int pitch, int velocity, std::uint64_t dueClock)
{
    return noteOn(id, pitch, velocity, dueClock, true);
}
bool noteOffSequenced(PluginId id, int pitch, std::uint64_t dueClock) { return noteOff(id, pitch, dueClock, true); }

bool sendControlChange(PluginId id, int controller, int value)
{
    controller = std::clamp(controller, 0, 127);
    value = std::clamp(value, 0, 127);
    // Count stands for no direct back end, in which case the id goes on to the host search below.
    BackendKind direct = BackendKind::Count;
    if (isInHousePluginId(id))
        direct = BackendKind::InHouse;
    else if (isClapPluginId(id))
        direct = BackendKind::Clap;
    if (direct != BackendKind::Count) {
        const NoteBackend* b = nb(direct);
        return b && b->controlChange && b->controlChange(b->user, id, controller, value);
    }
    if (isReservedPluginId(id))
        return false;
    for (BackendKind k : { BackendKind::Vst2, BackendKind::OutOfProcessVst3 }) {
        const NoteBackend* b = nb(k);
        if (b && b->controlChange && b->controlChange(b->user, id, controller, value))
            return true;
    }
    InProcMidiEvent e;
    e.isControlChange = 1;
    e.data1 = static_cast<std::uint8_t>(controller);
    e.data2 = static_cast<std::uint8_t>(value);
    return pushRing(id, e);
}

void sendPitchBend(PluginId id, int value)
{
    // The 14-bit MIDI bend range, with 8192 as its centre.
    value = std::clamp(value, 0, 16383);
    BackendKind direct = BackendKind::Count;
    if (isInHousePluginId(id))
        direct = BackendKind::InHouse;
    else if (isClapPluginId(id))
        direct = BackendKind::Clap;
    if (direct != BackendKind::Count) {
        const NoteBackend* b = nb(direct);
        if (b && b->pitchBend)
            b->pitchBend(b->user, id, value);
        // Returns even when the back end has no pitch bend, so the event is not offered to the
        // other hosts.
        return;
    }
    if (isReservedPluginId(id))
        return;
    for (BackendKind k : { BackendKind::Vst2, BackendKind::OutOfProcessVst3 }) {
        const NoteBackend* b = nb(k);
        if (b && b->pitchBend && b->pitchBend(b->user, id, value))
            return;
    }
    InProcMidiEvent e;
    e.isPitchBend = 1;
    e.bend = value;
    pushRing(id, e);
}

int collectLiveInstanceIds(PluginId* out, int capacity)
{
    int n = 0;
    for (BackendKind k : { BackendKind::InProcessVst3, BackendKind::OutOfProcessVst3, BackendKind::Vst2,
                           BackendKind::InHouse, BackendKind::Clap }) {
        const NoteBackend* b = nb(k);
        if (b && b->liveIds && n < capacity)
            n += std::max(0, b->liveIds(b->user, out + n, capacity - n));
    }
    // Guards against a back end that reports more ids than it had room for.
    return std::min(n, capacity);
}

void silenceAllInstances()
{
    PluginId ids[1024];
    const int n = collectLiveInstanceIds(ids, 1024);
    for (int i = 0; i < n; ++i) {
        const PluginId id = ids[i];
        if (id <= 0 || isReservedPluginId(id))
            continue;
        // These two kinds can release a whole instance in one call, so the pitch loop is skipped
        // even if that function is absent.
        if (isInHousePluginId(id) || isClapPluginId(id)) {
            const NoteBackend* b = nb(isInHousePluginId(id) ? BackendKind::InHouse : BackendKind::Clap);
            if (b && b->instanceNotesOff)
                b->instanceNotesOff(b->user, id);
            continue;
        }
        // Sends a release for every key through the normal live path, so transposed and MPE notes
        // are handled as they are for a single note-off.
        for (int p = 0; p < 128; ++p)
            noteOffLive(id, p);
    }
}

} // namespace engine
