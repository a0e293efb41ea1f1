#pragma once
// A fake instrument registered as a note back end: it records every note,
// controller and raw message it is handed, and (optionally) "renders" its
// timed events in the sub-block whose frames contain them.

#include "engine/instances/PluginId.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace seqtest {

struct Received {
    enum Kind { NoteOn, NoteOff, Cc, Bend, Raw, Ring, Expression } kind;
    std::int32_t id = 0;
    int a = 0;        // pitch / controller / status
    int b = 0;        // velocity / value / data1
    int c = 0;        // data2
    std::uint64_t due = 0;
    std::uint64_t delivered = ~std::uint64_t(0); // clock frame of the block that took it
    engine::InProcMidiEvent ring {};
    float value = 0.0f;
};

class FakeInstrument {
public:
    /** Registers itself for kind; ids are accepted when in [first, last]. */
    FakeInstrument(engine::BackendKind kind, std::int32_t first, std::int32_t last);
    ~FakeInstrument();

    std::vector<Received> take();
    std::vector<Received> snapshot();
    int ringCapacity = 1 << 30; // ring pushes refused once this many were taken

    /** Sub-block listener: marks events due inside [clock, clock + frames). */
    void deliver(std::uint64_t clock, std::uint32_t frames);

private:
    static bool noteOn(void* u, std::int32_t id, int p, int v, std::uint64_t due);
    static bool noteOff(void* u, std::int32_t id, int p, std::uint64_t due);
    static bool cc(void* u, std::int32_t id, int c, int v);
    static bool bend(void* u, std::int32_t id, int v);
    static bool raw(void* u, std::int32_t id, int s, int d1, int d2, std::uint64_t due);
    static bool ring(void* u, std::int32_t id, const engine::InProcMidiEvent& e);
    static int live(void* u, std::int32_t* out, int cap);
    static bool expression(void* u, std::int32_t id, int pitch, int kind, float value, std::uint64_t due);
    bool accepts(std::int32_t id) const { return id >= first_ && id <= last_; }
    void add(Received r);

    engine::BackendKind kind_;
    std::int32_t first_, last_;
    engine::NoteBackend table_;
    std::mutex lock_;
    std::vector<Received> events_;
    int ringCount_ = 0;
};

} // namespace seqtest
