// A small in-house plug-in library for the host tests, built in several
// variants (see tests/plugins/CMakeLists.txt):
//   FAKE_ABI          value returned by mvpAbiVersion (default 6)
//   FAKE_NO_BOOTSTRAP leave out the bootstrap export
//   FAKE_DESCRIPTORS  result of mvpQueryDescriptors (default 1)
//   FAKE_NAME         display name of the class
//   FAKE_ID           class id of the first descriptor (default "test.probe")
// Its class "test.probe" is an instrument that records what the host calls.
#include "mvp/MvpInterface.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef FAKE_ABI
#define FAKE_ABI 6
#endif
#ifndef FAKE_DESCRIPTORS
// With more than one, the extra descriptors are listed but cannot be instantiated, as bootstrap
// accepts the plain FAKE_ID alone.
#define FAKE_DESCRIPTORS 1
#endif
#ifndef FAKE_NAME
#define FAKE_NAME "Probe"
#endif
#ifndef FAKE_ID
#define FAKE_ID "test.probe"
#endif

using namespace morvellan::mvp;

// One recorded call. The meaning of the fields depends on kind, and fields a call has no use for
// are stored as 0.
struct FakeEvent {
    int kind; // 0 note-off, 1 note-on, 2 all notes off, 3 bend, 4 controller, 5 expression
    // a is the note or the controller number; b is the controller value, or the type of a note
    // expression.
    int a, b;
    // Velocity, bend or expression amount.
    float value;
    int offset;
};

// Plain fixed-size data without containers, so a test can read it through a pointer across the
// library boundary. All Probe instances of one loaded library share it.
struct FakeLog {
    FakeEvent events[1024];
    int eventCount;
    int processCalls;
    // Sum over all calls, while largestBlock keeps the maximum: pieces of 2048 and 952 frames give
    // 3000 here and 2048 there.
    int processFrames;
    int largestBlock;
    double lastPrepareRate;
    int prepareCalls;
    int destroyed;
    // Borrowed, and replaced by each successful bootstrap, so it belongs to the newest instance.
    IMorvellanHost* lastHost;
};

// Static storage starts out zeroed, and the counts outlive the instances that made them.
static FakeLog gLog;

MVP_EXPORT FakeLog* fakeProbeLog()
{
    return &gLog;
}

static void record(int kind, int a, int b, float value, int offset)
{
    // Once 1024 events are stored, further ones are dropped and eventCount stays at 1024.
    if (gLog.eventCount < 1024)
        gLog.events[gLog.eventCount++] = { kind, a, b, value, offset };
}

// Index 0 gets the plain FAKE_ID; the others get a suffix, so index 5 becomes "test.probe.5".
// Clearing first leaves every field that is not set at zero.
static void fill(MvpDescriptor* d, int index)
{
    std::memset(d, 0, sizeof *d);
    if (index == 0)
        std::snprintf(d->id, sizeof d->id, "%s", FAKE_ID);
    else
        std::snprintf(d->id, sizeof d->id, "%s.%d", FAKE_ID, index);
    std::snprintf(d->name, sizeof d->name, "%s", FAKE_NAME);
    std::snprintf(d->vendor, sizeof d->vendor, "Tests");
    d->kind = 1;
    d->fixedValue = 100;
    d->paramCount = 1;
}

namespace {

// Adds a constant to its input, so even silent input leaves a visible trace: one pass over zeros
// yields 0.25.
struct Probe final : IMorvellanPlugin {
    IMorvellanHost* host;
    float gain = 0.25f;
    explicit Probe(IMorvellanHost* h)
        : host(h)
    {
    }
    void getDescriptor(MvpDescriptor* out) override { fill(out, 0); }
    bool getParameterInfo(std::int32_t index, ParameterInfo* out) override
    {
        if (index != 0)
            return false;
        std::memset(out, 0, sizeof *out);
        // The id differs from the index 0 on purpose of lookup: setParameter and getParameter know
        // 7, and passing the index instead has no effect and reads 0.
        out->id = 7;
        std::snprintf(out->name, sizeof out->name, "Level");
        out->max = 1.f;
        return true;
    }
    void prepare(double rate, std::int32_t) override
    {
        gLog.lastPrepareRate = rate;
        ++gLog.prepareCalls;
    }
    void reset() override {}
    // The first input and output channels must be present. The second ones may be null: a missing
    // right input is replaced by the left, a missing right output is skipped.
    void process(float** in, float** out, std::int32_t frames) override
    {
        ++gLog.processCalls;
        gLog.processFrames += frames;
        if (frames > gLog.largestBlock)
            gLog.largestBlock = frames;
        for (int n = 0; n < frames; ++n) {
            out[0][n] = in[0][n] + gain;
            if (out[1])
                out[1][n] = (in[1] ? in[1][n] : in[0][n]) + gain;
        }
    }
    void setParameter(std::int32_t id, float value) override
    {
        if (id == 7)
            gain = value;
        else if (id == 77) // stands in for an edit in the plug-in's own editor
            host->parameterTouched(id, value);
    }
    float getParameter(std::int32_t id) override { return id == 7 ? gain : 0.f; }
    std::int32_t getState(std::uint8_t* buffer, std::int32_t capacity) override
    {
        // A null or too small buffer is left alone; the size is returned either way, so the same
        // call serves as a size query.
        if (buffer && capacity >= 4)
            std::memcpy(buffer, "PRB1", 4);
        return 4;
    }
    // Accepts any 4 bytes and stores nothing; gain is not part of the state.
    bool setState(const std::uint8_t* data, std::int32_t size) override { return data && size == 4; }
    QWidget* createEditor(QWidget*) override { return nullptr; }
    void editorClosed() override {}
    // The instance deletes itself and must not be used afterwards. The count is kept in gLog
    // because it has to survive the object.
    void destroy() override
    {
        ++gLog.destroyed;
        delete this;
    }
    void noteOn(std::int32_t note, float velocity, std::int32_t offset) override { record(1, note, 0, velocity, offset); }
    void noteOff(std::int32_t note, std::int32_t offset) override { record(0, note, 0, 0.f, offset); }
    void allNotesOff() override { record(2, 0, 0, 0.f, 0); }
    void pitchBend(float value, std::int32_t offset) override { record(3, 0, 0, value, offset); }
    void controlChange(std::int32_t c, std::int32_t v, std::int32_t offset) override { record(4, c, v, 0.f, offset); }
    std::int32_t latency() override { return 12; }
    std::int32_t sidechainChannel() override { return 5; }
    // Covers the cases a host must tell apart: name with valid colour, true with nothing written,
    // name with a colour to ignore, and false. For key 61 the caller must have cleared the name
    // beforehand.
    bool keyName(std::int32_t key, MvpKeyName* out) override
    {
        if (key == 60) {
            std::snprintf(out->name, sizeof out->name, "Kick");
            out->colour = 0x112233;
            out->flags = 1;
            return true;
        }
        if (key == 61)
            return true; // empty name: no name
        if (key == 62) {
            std::snprintf(out->name, sizeof out->name, "Snare");
            out->colour = 0x445566; // flag not set: colour not valid
            return true;
        }
        return false;
    }

protected:
    // Not public, so outside code cannot delete a Probe and has to go through destroy().
    ~Probe() = default;
};

// Holds no state, so one object serves every instance; the log does not show which instance an
// expression was meant for.
struct Expression final : IMvpNoteExpression {
    void noteExpression(std::int32_t note, std::int32_t type, float value, std::int32_t offset) override
    {
        record(5, note, type, value, offset);
    }
};

Expression gExpression;

} // namespace

MVP_EXPORT IMvpNoteExpression* mvpNoteExpressionFor(IMorvellanPlugin* plugin)
{
    return plugin ? &gExpression : nullptr;
}

MVP_EXPORT std::int32_t mvpAbiVersion()
{
    return FAKE_ABI;
}

MVP_EXPORT std::int32_t mvpQueryDescriptors(MvpDescriptor* out, std::int32_t capacity)
{
    // Lets a test see whether the host called this export at all.
    if (const char* marker = std::getenv("FAKE_MVP_QUERY_MARKER")) {
        // Opening for writing creates the file, and its existence is the whole message.
        if (FILE* f = std::fopen(marker, "w"))
            std::fclose(f);
    }
    const int count = FAKE_DESCRIPTORS;
    // Writes no more than capacity entries but returns the full count, so a call with null and 0
    // asks how many there are.
    for (int i = 0; out && i < count && i < capacity; ++i)
        fill(out + i, i);
    return count;
}

#ifndef FAKE_NO_BOOTSTRAP
MVP_EXPORT IMorvellanPlugin* bootstrapMorvellanPlugin(IMorvellanHost* host, const char* id, std::uint32_t tag)
{
    // The null test on host comes before the call through it, and id is tested before strcmp reads
    // it.
    if (!host || tag != kBootstrapTag || host->abiVersion() != kAbiVersion || !id)
        return nullptr;
    if (std::strcmp(id, FAKE_ID) != 0)
        return nullptr;
    gLog.lastHost = host;
    // The caller owns the result and gives it back through destroy().
    return new Probe(host);
}
#endif
