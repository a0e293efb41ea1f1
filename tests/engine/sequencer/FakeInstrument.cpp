/*
 * Stands in for a plugin back end by filling a table of callbacks and registering it for one
 * back-end kind. Each callback turns its user pointer back into the object, refuses ids outside
 * the accepted range and appends a record of what it was given. Tests read the records with take()
 * or snapshot(), while deliver() stamps the timed ones as their block passes. One mutex guards the
 * records, since the sequencer thread can add to them while a test reads.
 */
#include "FakeInstrument.h"

namespace seqtest {

// The table holds `this`, so the object must stay at its address while registered. Registration
// comes last, when the callbacks are all in place.
FakeInstrument::FakeInstrument(engine::BackendKind kind, std::int32_t first, std::int32_t last)
    : kind_(kind), first_(first), last_(last)
{
    table_.user = this;
    table_.claims = [](void* u, std::int32_t id) { return static_cast<FakeInstrument*>(u)->accepts(id); };
    table_.noteOn = &noteOn;
    table_.noteOff = &noteOff;
    table_.controlChange = &cc;
    table_.pitchBend = &bend;
    table_.rawMidi = &raw;
    // Only the in-process kind gets a ring callback, so its traffic can be recorded as Ring events
    // that hold the whole engine event.
    if (kind == engine::BackendKind::InProcessVst3)
        table_.pushRing = &ring;
    table_.liveIds = &live;
    table_.noteExpression = &expression;
    table_.takesExpression = [](void* u, std::int32_t id) { return static_cast<FakeInstrument*>(u)->accepts(id); };
    events_.reserve(4096);
    engine::setNoteBackend(kind, &table_);
}

// Withdraws the table before the members it points to are destroyed.
FakeInstrument::~FakeInstrument() { engine::setNoteBackend(kind_, nullptr); }

void FakeInstrument::add(Received r)
{
    std::lock_guard<std::mutex> lock(lock_);
    events_.push_back(r);
}

std::vector<Received> FakeInstrument::take()
{
    std::lock_guard<std::mutex> lock(lock_);
    std::vector<Received> out;
    // Empties the record in one step under the lock, so no event is lost or returned twice between
    // two calls.
    out.swap(events_);
    return out;
}

std::vector<Received> FakeInstrument::snapshot()
{
    std::lock_guard<std::mutex> lock(lock_);
    return events_;
}

void FakeInstrument::deliver(std::uint64_t clock, std::uint32_t frames)
{
    std::lock_guard<std::mutex> lock(lock_);
    for (Received& r : events_) {
        // All ones means not yet delivered; an event keeps the first stamp it gets.
        if (r.delivered != ~std::uint64_t(0))
            continue;
        // With clock 1000 and 64 frames, due 0 (at once) and a late 990 are stamped 1000, 1010 is
        // stamped 1010, and 1064 waits for the next block.
        if (r.due == 0 || r.due < clock + frames)
            r.delivered = r.due == 0 || r.due < clock ? clock : r.due;
    }
}

bool FakeInstrument::noteOn(void* u, std::int32_t id, int p, int v, std::uint64_t due)
{
    auto* f = static_cast<FakeInstrument*>(u);
    if (!f->accepts(id))
        return false;
    f->add({ Received::NoteOn, id, p, v, 0, due });
    return true;
}

bool FakeInstrument::noteOff(void* u, std::int32_t id, int p, std::uint64_t due)
{
    auto* f = static_cast<FakeInstrument*>(u);
    if (!f->accepts(id))
        return false;
    f->add({ Received::NoteOff, id, p, 0, 0, due });
    return true;
}

bool FakeInstrument::cc(void* u, std::int32_t id, int c, int v)
{
    auto* f = static_cast<FakeInstrument*>(u);
    if (!f->accepts(id))
        return false;
    f->add({ Received::Cc, id, c, v, 0, 0 });
    return true;
}

bool FakeInstrument::bend(void* u, std::int32_t id, int v)
{
    auto* f = static_cast<FakeInstrument*>(u);
    if (!f->accepts(id))
        return false;
    f->add({ Received::Bend, id, v, 0, 0, 0 });
    return true;
}

bool FakeInstrument::raw(void* u, std::int32_t id, int s, int d1, int d2, std::uint64_t due)
{
    auto* f = static_cast<FakeInstrument*>(u);
    if (!f->accepts(id))
        return false;
    f->add({ Received::Raw, id, s, d1, d2, due });
    return true;
}

bool FakeInstrument::ring(void* u, std::int32_t id, const engine::InProcMidiEvent& e)
{
    auto* f = static_cast<FakeInstrument*>(u);
    if (!f->accepts(id))
        return false;
    {
        // The scope ends before add(), which locks the same non-recursive mutex and would deadlock
        // otherwise.
        std::lock_guard<std::mutex> lock(f->lock_);
        // The count is never lowered, not even by take(), so the capacity limits the pushes over
        // the object's whole life.
        if (f->ringCount_ >= f->ringCapacity)
            return false;
        ++f->ringCount_;
    }
    // The due clock is copied out of the event so that deliver() can treat ring events like the
    // others.
    Received r { Received::Ring, id, 0, 0, 0, e.dueClock };
    r.ring = e;
    f->add(r);
    return true;
}

bool FakeInstrument::expression(void* u, std::int32_t id, int pitch, int kind, float value, std::uint64_t due)
{
    auto* f = static_cast<FakeInstrument*>(u);
    if (!f->accepts(id))
        return false;
    Received r { Received::Expression, id, pitch, kind, 0, due };
    r.value = value;
    f->add(r);
    return true;
}

int FakeInstrument::live(void* u, std::int32_t* out, int cap)
{
    auto* f = static_cast<FakeInstrument*>(u);
    if (cap < 1)
        return 0;
    // Lists only the first id, however wide the accepted range is.
    out[0] = f->first_;
    return 1;
}

} // namespace seqtest
