// MorvPoly's plug-in object: descriptor, parameters, the state blob, host and
// editor events and how a block is rendered around them.
#include "PolyTestHost.h"

#include "mvp/poly/PolyPlugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace mpoly;
using mpolytest::TestHost;

namespace {

// Drives PolyPlugin through its public calls, with or without a TestHost, and reads back what it
// stored or rendered. Host notes and controllers wait in one queue and editor gestures in a ring;
// process() drains both, which is why most tests render a block before they look at the result.
// State blobs are built byte by byte, so the stored layout is pinned independently of getState.
// The smart pointer ends each plug-in through destroy() instead of a plain delete.
struct PluginDeleter {
    void operator()(PolyPlugin* p) const { p->destroy(); }
};
using PluginPtr = std::unique_ptr<PolyPlugin, PluginDeleter>;

PluginPtr makePlugin(TestHost* host = nullptr)
{
    return PluginPtr(new PolyPlugin(host));
}

// Builds a 16-byte header (tag, version, count, factory index) followed by 8-byte rows of index
// and value. The count is written as given and not taken from rows, so a test can make the header
// disagree with the data that follows.
std::vector<std::uint8_t> blob(std::uint32_t version, std::int32_t count, std::int32_t factory,
                               const std::vector<std::pair<std::int32_t, float>>& rows)
{
    std::vector<std::uint8_t> b(16 + 8 * rows.size());
    std::memcpy(b.data(), "MVPY", 4);
    std::memcpy(b.data() + 4, &version, 4);
    std::memcpy(b.data() + 8, &count, 4);
    std::memcpy(b.data() + 12, &factory, 4);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::memcpy(b.data() + 16 + 8 * i, &rows[i].first, 4);
        std::memcpy(b.data() + 20 + 8 * i, &rows[i].second, 4);
    }
    return b;
}

// Renders one block of silence-initialised stereo output.
std::vector<float> renderBlock(PolyPlugin& p, int frames, std::vector<float>* right = nullptr)
{
    // Both buffers start at 7, so a frame that process() leaves unwritten can't pass for silence.
    std::vector<float> l(std::size_t(frames), 7.f), r(std::size_t(frames), 7.f);
    float* out[2] = { l.data(), r.data() };
    p.process(nullptr, out, frames);
    if (right)
        *right = r;
    return l;
}

} // namespace

TEST(PolyPlugin, DescribesItselfAsAnInstrumentWithSeventyThreeParameters)
{
    auto p = makePlugin();
    morvellan::mvp::MvpDescriptor d;
    // The filler makes a field that getDescriptor skips show up as garbage; the zero checks on
    // reserved and on the last byte of id depend on it.
    std::memset(&d, 0x5a, sizeof d);
    p->getDescriptor(&d);
    EXPECT_STREQ(d.id, "morvellan.poly");
    EXPECT_STREQ(d.name, "MorvPoly");
    EXPECT_STREQ(d.vendor, "Morvellan");
    EXPECT_EQ(d.kind, 1);
    EXPECT_EQ(d.fixedValue, 100);
    EXPECT_EQ(d.paramCount, 73);
    EXPECT_EQ(d.reserved, 0);
    EXPECT_EQ(d.id[63], 0);
    EXPECT_EQ(p->latency(), 10);
    EXPECT_EQ(p->sidechainChannel(), -1);

    morvellan::mvp::ParameterInfo info;
    std::memset(&info, 0x11, sizeof info);
    ASSERT_TRUE(p->getParameterInfo(72, &info));
    EXPECT_STREQ(info.name, "Tune");
    EXPECT_FALSE(p->getParameterInfo(73, &info));
    EXPECT_FALSE(p->getParameterInfo(-1, &info));
    EXPECT_STREQ(info.name, "Tune"); // untouched by the refusals
}

TEST(PolyPlugin, ParametersAreRoundedClampedAndIndexedUnsigned)
{
    auto p = makePlugin();
    // The first and last two cases round (7.5 to 8, -12.4 to -12, 0.6 to 1), while 30 and 20 are
    // cut to the row maxima of 24 and 12.
    struct Case {
        int index;
        float value, stored;
    } cases[] = { { 58, 7.5f, 8 }, { 61, 30, 24 }, { 71, 20, 12 }, { 12, -12.4f, -12 }, { 62, 0.6f, 1 } };
    for (const Case& c : cases) {
        p->setParameter(c.index, c.value);
        EXPECT_EQ(p->getParameter(c.index), c.stored) << c.index;
    }
    // Writes just outside the table are dropped and reads there give 0. Parameter 0 still holds
    // its default of 1, so neither write landed on the first row.
    p->setParameter(73, 1.f);
    p->setParameter(-1, 1.f);
    EXPECT_EQ(p->getParameter(73), 0.f);
    EXPECT_EQ(p->getParameter(-1), 0.f);
    EXPECT_EQ(p->getParameter(0), 1.f);
}

TEST(PolyPlugin, StateIsSixHundredLittleEndianBytes)
{
    auto p = makePlugin();
    p->setParameter(Cutoff, 0.4f);
    p->setFactorySound(5);
    std::vector<std::uint8_t> buf(600, 0xee);
    // The return value is the size needed, 16 + 8 * 73 = 600, even when nothing is written. A
    // buffer one byte short stays untouched, and a null buffer is a plain size query.
    EXPECT_EQ(p->getState(buf.data(), 599), 600);
    EXPECT_EQ(buf[0], 0xee);
    EXPECT_EQ(p->getState(nullptr, 1000), 600);
    ASSERT_EQ(p->getState(buf.data(), 600), 600);
    // The three integers after the tag are the version 1, the count 73 and the factory index 5,
    // each with its low byte first.
    const std::uint8_t header[16] = { 'M', 'V', 'P', 'Y', 1, 0, 0, 0, 73, 0, 0, 0, 5, 0, 0, 0 };
    EXPECT_EQ(std::memcmp(buf.data(), header, 16), 0);
    // Rows are written in index order, each value four bytes after its index.
    for (int i = 0; i < 73; ++i) {
        std::int32_t index;
        float value;
        std::memcpy(&index, buf.data() + 16 + 8 * i, 4);
        std::memcpy(&value, buf.data() + 20 + 8 * i, 4);
        EXPECT_EQ(index, i);
        EXPECT_EQ(value, p->getParameter(i));
    }

    auto q = makePlugin();
    ASSERT_TRUE(q->setState(buf.data(), 600));
    EXPECT_EQ(q->getParameter(Cutoff), 0.4f);
    EXPECT_EQ(q->factorySound(), 5);
}

TEST(PolyPlugin, RestoringAppliesTheRowsPresentAndRefusesBadBlobs)
{
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        bool accepted;
        float cutoff, voices;
        int factory;
    };
    // The header promises 73 rows but only two follow, which is still accepted: restoring reads
    // the rows that are there.
    auto shortBlob = blob(1, 73, 3, { { Cutoff, 0.2f }, { Voices, 4.f } });
    auto wrongTag = blob(1, 73, 3, { { Cutoff, 0.2f } });
    wrongTag[0] = 'X';
    // An accepted blob starts from the defaults and lays its rows over them, so a header alone
    // gives cutoff 0.75 and 8 voices. A factory index outside the list becomes -1 without refusing
    // the blob. A refused blob changes nothing, so the values 0.5, 3 and 7 set beforehand survive.
    const Case cases[] = {
        { "header only resets", blob(1, 73, 2, {}), true, 0.75f, 8, 2 },
        { "count 73, two rows present", shortBlob, true, 0.2f, 4, 3 },
        { "count limits the rows", blob(1, 1, 0, { { Cutoff, 0.2f }, { Voices, 4.f } }), true, 0.2f, 8, 0 },
        { "index 200 skipped, values clamped", blob(1, 73, 0, { { 200, 0.f }, { Voices, 40.5f } }), true, 0.75f, 16, 0 },
        { "factory 37", blob(1, 73, 37, {}), true, 0.75f, 8, -1 },
        { "factory -5", blob(1, 73, -5, {}), true, 0.75f, 8, -1 },
        { "version 2", blob(2, 73, 0, { { Cutoff, 0.2f } }), false, 0.5f, 3, 7 },
        { "version 0", blob(0, 73, 0, { { Cutoff, 0.2f } }), false, 0.5f, 3, 7 },
        { "wrong tag", wrongTag, false, 0.5f, 3, 7 },
        { "15 bytes", std::vector<std::uint8_t>(shortBlob.begin(), shortBlob.begin() + 15), false, 0.5f, 3, 7 },
    };
    for (const Case& c : cases) {
        // The starting values differ from the defaults, so a reset and an untouched plug-in can be
        // told apart.
        auto p = makePlugin();
        p->setParameter(Cutoff, 0.5f);
        p->setParameter(Voices, 3.f);
        p->setFactorySound(7);
        EXPECT_EQ(p->setState(c.bytes.data(), std::int32_t(c.bytes.size())), c.accepted) << c.what;
        EXPECT_EQ(p->getParameter(Cutoff), c.cutoff) << c.what;
        EXPECT_EQ(p->getParameter(Voices), c.voices) << c.what;
        EXPECT_EQ(p->factorySound(), c.factory) << c.what;
    }
    auto p = makePlugin();
    EXPECT_FALSE(p->setState(nullptr, 600));
}

TEST(PolyPlugin, QueuedEventsActAtTheirOwnFrameInOffsetOrder)
{
    // Offset 20 queued after offset 100: it still starts at frame 20, and
    // the late one waits for the end of the block.
    auto late = makePlugin();
    auto alone = makePlugin();
    // The chorus adds noise of its own, which would spoil the exact comparison with zero before
    // the note begins.
    for (PolyPlugin* p : { late.get(), alone.get() }) {
        p->setParameter(ChorusI, 0.f);
        p->reset();
    }
    // Offset 100 lies beyond the 64-frame block, so this note must leave the first block identical
    // to the one from the plug-in that never got it.
    late->noteOn(72, 1.f, 100);
    late->noteOn(60, 1.f, 20);
    alone->noteOn(60, 1.f, 20);
    const auto a = renderBlock(*late, 64);
    const auto b = renderBlock(*alone, 64);
    EXPECT_EQ(a, b);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(a[std::size_t(i)], 0.f) << i;
    float after = 0;
    // The window runs to frame 40, which leaves room for the 10 frames that latency() reports
    // after the note at 20.
    for (int i = 20; i < 40; ++i)
        after = std::max(after, std::fabs(a[std::size_t(i)]));
    EXPECT_GT(after, 1e-4f);
    // The note at 100 acted at frame 64: the next blocks differ.
    EXPECT_NE(renderBlock(*late, 64), renderBlock(*alone, 64));
}

TEST(PolyPlugin, ControllersBendAndSustainReachTheEngine)
{
    auto p = makePlugin();
    // Controller 7 isn't used, so it never takes a place in the queue.
    p->controlChange(7, 100, 0);
    EXPECT_EQ(p->hostEventCount(), 0);
    p->controlChange(1, 127, 0);
    // The shown bend is half the amount passed here: 2 shows as 1, and -1 further down shows as
    // -0.5.
    p->pitchBend(2.f, 0);
    renderBlock(*p, 32);
    EXPECT_NEAR(p->modShown(), 1.f, 1e-6f);
    EXPECT_EQ(p->bendShown(), 1.f);
    p->pitchBend(-1.f, 0);
    renderBlock(*p, 32);
    EXPECT_EQ(p->bendShown(), -0.5f);

    // The pedal counts as down from 64 upwards, so 63 and 64 test both sides of the switch.
    struct Case {
        int value;
        bool holds;
    } pedal[] = { { 64, true }, { 127, true }, { 63, false }, { 0, false } };
    for (const Case& c : pedal) {
        p->allNotesOff();
        // The pedal left down by the previous case is lifted before the new note. The offsets then
        // put the pedal at 1, ahead of the key release at 2, because a pedal pressed after the
        // release would have nothing to hold.
        p->controlChange(64, 0, 0);
        p->noteOn(60, 1.f, 0);
        p->controlChange(64, c.value, 1);
        p->noteOff(60, 2);
        renderBlock(*p, 32);
        // The gate may stay open under the pedal while noteHeld already reports false: one follows
        // the sound, the other the key.
        EXPECT_EQ(p->engine().voice(0).gate, c.holds) << c.value;
        EXPECT_FALSE(p->noteHeld(60));
    }
}

TEST(PolyPlugin, HeldNotesFollowHostAndEditorNotes)
{
    auto p = makePlugin();
    p->noteOn(61, 0.8f, 0);
    ASSERT_TRUE(p->postUiEvent(UiEvent::Note, 100, 0.5f));
    renderBlock(*p, 16);
    EXPECT_TRUE(p->noteHeld(61));
    EXPECT_TRUE(p->noteHeld(100));
    EXPECT_FALSE(p->noteHeld(60));
    // A negative value on a note gesture releases the key.
    p->postUiEvent(UiEvent::Note, 100, -1.f);
    renderBlock(*p, 16);
    EXPECT_FALSE(p->noteHeld(100));
    p->postUiEvent(UiEvent::AllNotesOff, 0, 0.f);
    renderBlock(*p, 16);
    EXPECT_FALSE(p->noteHeld(61));

    // The ring holds 128 gestures; the next is dropped until the audio side drains it.
    int accepted = 0;
    // Gestures 0 to 127 fill the ring, and 128 and 129 are refused. The wheel therefore ends at
    // 127 / 200, the last value that was accepted.
    for (int i = 0; i < 130; ++i)
        accepted += p->postUiEvent(UiEvent::ModWheel, 0, float(i) / 200.f);
    EXPECT_EQ(accepted, 128);
    renderBlock(*p, 16);
    EXPECT_FLOAT_EQ(p->modShown(), 127.f / 200.f);
    EXPECT_TRUE(p->postUiEvent(UiEvent::PitchWheel, 0, -0.25f));
    renderBlock(*p, 16);
    EXPECT_EQ(p->bendShown(), -0.25f);
}

TEST(PolyPlugin, NothingToRenderIntoKeepsTheQueue)
{
    auto p = makePlugin();
    p->noteOn(60, 1.f, 0);
    // A null array, null channels and a zero length all return before the queue is read, so the
    // note is still waiting afterwards.
    p->process(nullptr, nullptr, 64);
    float* none[2] = { nullptr, nullptr };
    p->process(nullptr, none, 64);
    std::vector<float> l(64);
    float* out[2] = { l.data(), nullptr };
    p->process(nullptr, out, 0);
    EXPECT_EQ(p->hostEventCount(), 1);
    // One note-on plus 300 note-offs would make 301 events; the queue stops at 256. allNotesOff
    // then empties it at once, without a render.
    for (int i = 0; i < 300; ++i)
        p->noteOff(i % 128, 0);
    EXPECT_EQ(p->hostEventCount(), 256);
    p->allNotesOff();
    EXPECT_EQ(p->hostEventCount(), 0);
}

TEST(PolyPlugin, ASingleOutputCarriesTheLeftChannel)
{
    std::vector<float> stereo, mono, same;
    for (int layout = 0; layout < 3; ++layout) {
        auto p = makePlugin();
        p->setParameter(VoiceMode, 1.f); // unison: left and right differ
        p->reset();
        p->noteOn(57, 1.f, 3);
        std::vector<float> l(700), r(700);
        // Layout 0 has two separate buffers, layout 1 has no right buffer, and layout 2 passes the
        // same buffer twice. In the last two the left channel must win, with no mix and no
        // overwriting by the right.
        float* out[2] = { l.data(), layout == 0 ? r.data() : (layout == 1 ? nullptr : l.data()) };
        p->process(nullptr, out, 700);
        (layout == 0 ? stereo : layout == 1 ? mono : same) = l;
        if (layout == 0) {
            // If both channels were equal, the comparisons below would pass whichever channel was
            // written.
            EXPECT_NE(l, r);
        }
    }
    EXPECT_EQ(mono, stereo);
    EXPECT_EQ(same, stereo);
}

TEST(PolyPlugin, TheTempoComesFromTheHostTransport)
{
    // The host is declared before the plug-in, so it is destroyed after it and the pointer stays
    // valid throughout.
    TestHost host;
    // A tempo of 0.5 is treated as unknown and replaced by 120, while 93 is taken as it is. The
    // transport is read again for each block.
    host.tempo = 0.5; // unknown
    auto p = makePlugin(&host);
    renderBlock(*p, 32);
    EXPECT_EQ(host.transportCalls, 1);
    EXPECT_EQ(p->engine().tempo(), 120.0);
    host.tempo = 93.0;
    renderBlock(*p, 32);
    EXPECT_EQ(p->engine().tempo(), 93.0);
}

TEST(PolyPlugin, TheEditorReadsPeaksAndTheScopeWhileOpen)
{
    auto p = makePlugin();
    p->noteOn(60, 1.f, 0);
    renderBlock(*p, 256);
    // With the editor closed, neither the scope nor the peak meter is fed, although a note is
    // sounding.
    EXPECT_EQ(p->scopeWrite(), 0);
    EXPECT_EQ(p->takePeakLeft(), 0.f);
    p->setEditorOpen(true);
    std::vector<float> right;
    const auto left = renderBlock(*p, 256, &right);
    EXPECT_EQ(p->scopeWrite(), 256);
    // The scope stores the mean of both channels, one sample per frame.
    EXPECT_EQ(p->scopeSample(255), (left[255] + right[255]) * 0.5f);
    float peak = 0;
    for (float v : left)
        peak = std::max(peak, std::fabs(v));
    // Reading the peak also clears it, so the second read gives 0.
    EXPECT_EQ(p->takePeakLeft(), peak);
    EXPECT_EQ(p->takePeakLeft(), 0.f);
}
