// Vst2Instance in this process with the 64-bit test plug-in: the host callback,
// time information, slot events, the parameter ring, processing without a process
// function and the state forms.

#include "hosts/vst2/Vst2HostProgram.h"
#include "tests/hosts/vst2/FixturePluginState.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <memory>

using namespace hostproto;
using morvellan::vst2host::Vst2Instance;

namespace {

// Ties one plug-in instance to the shared block it was loaded with. The block is declared before
// the instance, so it is destroyed after it and the raw pointer given to load stays valid. When
// loading fails, state stays null, so a test that reads state asserts it first.
struct Loaded
{
    std::unique_ptr<Vst2SharedBlock> block = std::make_unique<Vst2SharedBlock>();
    Vst2Instance inst;
    FixturePluginState* state = nullptr;

    explicit Loaded(const char* path, std::int32_t rate = 48000)
    {
        // Cleared before initVst2Block fills in its fields; the other order would wipe them.
        std::memset(block.get(), 0, sizeof(Vst2SharedBlock));
        initVst2Block(*block, rate, 2048, 2, 2, 1);
        if (!inst.load(path, rate, 512, block.get()))
            return;
        // RTLD_NOLOAD yields a handle to the copy that load already brought in and does not load
        // one itself, so fixtureState reports on the same library the instance drives. The dlclose
        // below gives back the extra reference, which would otherwise keep the library mapped
        // after unload.
        void* h = dlopen(path, RTLD_NOW | RTLD_NOLOAD);
        if (h != nullptr) {
            state = reinterpret_cast<FixtureStateFn>(dlsym(h, "fixtureState"))();
            dlclose(h);
        }
    }
    vst2::VstIntPtr call(std::int32_t op, std::int32_t index = 0, vst2::VstIntPtr value = 0, void* ptr = nullptr)
    {
        // Enters through the static callback with the effect pointer, as a plug-in does, so the
        // lookup from effect to instance is tested too.
        return Vst2Instance::vst2HostCallback(inst.effect(), op, index, value, ptr, 0.0f);
    }
};

} // namespace

TEST(Vst2Instance, HostCallbackAnswers)
{
    Loaded l(VST2_FIXTURE_FX);
    ASSERT_NE(l.state, nullptr);
    EXPECT_EQ(l.state->entrySampleRate, 48000); // asked before the entry point returned
    // Without an effect there is no instance to ask, so fixed answers come back: 44100 and 2048,
    // not this instance's 48000 and 512.
    EXPECT_EQ(Vst2Instance::vst2HostCallback(nullptr, vst2::audioMasterGetSampleRate, 0, 0, nullptr, 0), 44100);
    EXPECT_EQ(Vst2Instance::vst2HostCallback(nullptr, vst2::audioMasterGetBlockSize, 0, 0, nullptr, 0), 2048);
    EXPECT_EQ(l.call(vst2::audioMasterVersion), 2400);
    EXPECT_EQ(l.call(vst2::audioMasterGetBlockSize), 512);
    char text[64];
    EXPECT_EQ(l.call(vst2::audioMasterGetVendorString, 0, 0, text), 1);
    EXPECT_STREQ(text, "Morvellan");
    EXPECT_EQ(l.call(vst2::audioMasterGetProductString, 0, 0, text), 1);
    EXPECT_STREQ(text, "MorvellanPluginHostVST2");
    // A null text pointer is answered with 0 and nothing is written.
    EXPECT_EQ(l.call(vst2::audioMasterGetVendorString), 0);
    struct CanDo
    {
        const char* text;
        int answer;
    };
    // The last two names check that the whole string is compared: one extends a supported name and
    // the other is a prefix of one.
    for (const CanDo& c : {CanDo{"sendVstEvents", 1}, CanDo{"sizeWindow", 1}, CanDo{"startStopProcess", 1},
                           CanDo{"receiveVstEvents", 0}, CanDo{"sendVstEventsPlus", 0}, CanDo{"sendVst", 0}})
        EXPECT_EQ(l.call(vst2::audioMasterCanDo, 0, 0, const_cast<char*>(c.text)), c.answer) << c.text;
    EXPECT_EQ(l.call(vst2::audioMasterCanDo), 0);

    // Size requests are counted, also 0 x 0.
    EXPECT_EQ(l.call(vst2::audioMasterSizeWindow, 0, 0), 1);
    EXPECT_EQ(l.block->header.editorSizeSeq, 1u);
    // The width travels in the index and the height in the value. The 0 x 0 request before it
    // already raised the counter to 1, so this one makes it 2.
    EXPECT_EQ(l.call(vst2::audioMasterSizeWindow, 640, 480), 1);
    EXPECT_EQ(l.block->header.editorWidth, 640);
    EXPECT_EQ(l.block->header.editorSizeSeq, 2u);

    // Parameter touches from the plug-in's editor.
    l.call(vst2::audioMasterAutomate, 2);
    // One more than the index 2 that was passed in.
    EXPECT_EQ(l.block->header.lastTouched, 3);
    EXPECT_EQ(l.block->header.editSeq, 1u);
    l.inst.unload();
}

TEST(Vst2Instance, TimeInformation)
{
    Loaded l(VST2_FIXTURE_FX, 44100);
    Vst2Instance& i = l.inst;
    // A negative position means it is worked out from the samples: 88200 at 44100 Hz is 2 seconds,
    // which at 120 beats per minute is 4 quarter notes.
    i.ppqPosition = -1;
    i.samplePosition = 88200;
    i.tempo = 120;
    EXPECT_DOUBLE_EQ(i.fillTimeInfo()->ppqPos, 4.0);
    i.timeSigNumerator = 3;
    // Bars of three quarter notes start at 0, 3 and 6, so position 4 lies in the bar that starts
    // at 3.
    EXPECT_DOUBLE_EQ(i.fillTimeInfo()->barStartPos, 3.0);
    i.playing = 1;
    // Bit 1 says the transport is playing and bit 0 that this changed. The call that reports a
    // change also uses it up, so each of these lines depends on the calls before it.
    EXPECT_EQ(i.fillTimeInfo()->flags, 0x2E03);
    EXPECT_EQ(i.fillTimeInfo()->flags, 0x2E02);
    i.playing = 0;
    EXPECT_EQ(i.fillTimeInfo()->flags, 0x2E01);
    EXPECT_EQ(i.fillTimeInfo()->flags, 0x2E00);
    // Positions that are not negative are taken as given, while a tempo of 0 is replaced by 120.
    i.ppqPosition = 2.5;
    i.barStartPpq = 2.0;
    i.tempo = 0;
    vst2::VstTimeInfo* t = i.fillTimeInfo();
    EXPECT_DOUBLE_EQ(t->ppqPos, 2.5);
    EXPECT_DOUBLE_EQ(t->barStartPos, 2.0);
    EXPECT_DOUBLE_EQ(t->tempo, 120.0);
    l.inst.unload();
}

TEST(Vst2Instance, SlotEventsAndParameterRing)
{
    Loaded l(VST2_FIXTURE_FX);
    ASSERT_NE(l.state, nullptr);
    Vst2Slot& slot = l.block->slots[1];
    slot.frames = 512;
    // Claims more events than are passed on: the plug-in sees 256. Offsets outside the 512 frames
    // are pulled to the nearest frame, so -3 becomes 0 and 5000 becomes 511.
    slot.eventCount = 300;
    for (int e = 0; e < kVst2SlotEvents; ++e)
        slot.events[e] = Vst2SlotEvent{{0x80, 60, 0}, 0, e == 255 ? 5000 : -3};
    Vst2Header& h = l.block->header;
    // Index 9999 is beyond the plug-in's parameters. The entry is consumed without a setParameter
    // call, so the read counter reaches 2 after one call.
    h.paramRing[0] = Vst2ParamEntry{9999, 0, 1.0, 0, 0};
    h.paramRing[1] = Vst2ParamEntry{1, 0, 0.125, 0, 0};
    h.paramWrite = 2;
    l.inst.process(*l.block, slot);
    EXPECT_EQ(l.state->lastEventCount, 256);
    EXPECT_EQ(l.state->firstDelta, 0);
    EXPECT_EQ(l.state->lastDelta, 511);
    EXPECT_EQ(h.paramRead, 2u);
    EXPECT_EQ(l.state->setParameterCalls, 1);
    EXPECT_EQ(l.state->lastParameterIndex, 1);
    EXPECT_FLOAT_EQ(l.state->lastParameterValue, 0.125f);
    // A parameter the host hands over is not reported back as an edit.
    EXPECT_EQ(h.editSeq, 0u);
    // While paused the slot is silent and the plug-in is not called.
    const int calls = l.state->processCalls;
    // A leftover sample, which shows that pausing overwrites the output and does not merely skip
    // it.
    slot.output[0][3] = 1.0f;
    l.inst.pauseRequest.store(1);
    l.inst.process(*l.block, slot);
    EXPECT_EQ(l.state->processCalls, calls);
    EXPECT_EQ(slot.output[0][3], 0.0f);
    l.inst.pauseRequest.store(0);
    l.inst.unload();
}

TEST(Vst2Instance, WithoutProcessFunctionInputsPassThrough)
{
    Loaded l(VST2_FIXTURE_NOPROCESS);
    ASSERT_NE(l.inst.effect(), nullptr);
    Vst2Slot& slot = l.block->slots[0];
    slot.frames = 64;
    for (int i = 0; i < 64; ++i) {
        slot.input[0][i] = 0.5f;
        slot.input[1][i] = -0.5f;
        // The third output has no filled input to copy, so it must be cleared; the 9 would show up
        // if it were left alone.
        slot.output[2][i] = 9.0f;
    }
    l.inst.process(*l.block, slot);
    EXPECT_EQ(slot.output[0][10], 0.5f);
    EXPECT_EQ(slot.output[1][10], -0.5f);
    EXPECT_EQ(slot.output[2][10], 0.0f);
    l.inst.unload();
}

TEST(Vst2Instance, StateFormsAndSampleRate)
{
    Loaded l(VST2_FIXTURE_FX);
    Vst2Instance& i = l.inst;
    // MPF0 with 12 values on a plug-in with 4 parameters sets 0 to 3.
    std::vector<std::uint8_t> blob(8 + 4 * 12);
    // The form is a four-byte tag, a four-byte count and one four-byte float per value, 56 bytes
    // here.
    std::memcpy(blob.data(), "MPF0", 4);
    const std::uint32_t n = 12;
    std::memcpy(blob.data() + 4, &n, 4);
    for (std::uint32_t k = 0; k < n; ++k) {
        const float v = 0.01f * static_cast<float>(k + 1);
        std::memcpy(blob.data() + 8 + 4 * k, &v, 4);
    }
    ASSERT_TRUE(i.setState(blob.data(), blob.size()));
    EXPECT_FLOAT_EQ(i.effect()->getParameter(i.effect(), 3), 0.04f);
    // 20 bytes hold the header and three floats, but the count promises twelve.
    EXPECT_FALSE(i.setState(blob.data(), 20)); // shorter than its count claims
    EXPECT_FALSE(i.setState(blob.data(), 0));
    EXPECT_FALSE(i.setState(reinterpret_cast<const std::uint8_t*>("chunk"), 5)); // no chunk support
    std::vector<std::uint8_t> out;
    ASSERT_TRUE(i.getState(out));
    // Written for the plug-in's own 4 parameters, not for the 12 values that were read in.
    EXPECT_EQ(out.size(), 8u + 16u);

    EXPECT_FALSE(i.setSampleRate(0));
    ASSERT_TRUE(i.setSampleRate(48000.4));
    EXPECT_EQ(i.sampleRate(), 48000);
    // A rate change must not leave the instance paused, or later blocks would stay silent.
    EXPECT_EQ(i.pauseRequest.load(), 0);
    std::string list;
    ASSERT_TRUE(i.buildParameterList(list));
    // Each line is the value with six decimals, a tab and the name. Parameter 0 still has the 0.01
    // set above, so the refused states changed nothing there.
    EXPECT_EQ(list.substr(0, 14), "0.010000\tGain\n");
    i.unload();
    EXPECT_FALSE(i.getState(out));
}
