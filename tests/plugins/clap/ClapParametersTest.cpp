// CLAP parameters, state, latency, automation and the plug-in's own edits.

#include "ClapTestFixture.h"

#include "plugins/PluginStateEntries.h"
#include "plugins/clap/ClapInternal.h"

#include <cstring>

namespace {

// Checks what the host passes to a plug-in as parameters, state and side-chain settings, and what
// it keeps from the plug-in's own edits. A value that is set reaches the plug-in with the next
// processed block, so the tests run block() between setting a value and reading it back. What
// arrived is read from the probe's event record, which the helper here searches from the newest
// event to the oldest, so a later value wins over an earlier one. It answers -1e9, a value no test
// sends, when the parameter has no event at all. State tests compare bytes and then carry on with
// the same instance, to show what a failed load leaves behind.
double lastParamValue(const TestClapProbe& p, std::uint32_t id)
{
    for (int i = p.eventCount - 1; i >= 0; --i)
        if (p.events[i].type == CLAP_EVENT_PARAM_VALUE && p.events[i].id == id)
            return p.events[i].value;
    return -1e9;
}

} // namespace

TEST_F(ClapTest, ParametersReadNormalizedAndSetPlainValues)
{
    TestClapProbe& p = probe(synthPath());
    const PluginId id = ClapHost::createInstance(synthPath().c_str(), kEffect, 0);
    ASSERT_EQ(ClapHost::paramCount(id), 2);
    // Room for three characters and the closing zero, to force the name to be cut.
    char name[4];
    std::uint32_t pid = 0, flags = 0;
    double def = -1, lo = 0, hi = 0;
    // paramInfo takes an index, the other calls take the parameter's id: index 1 has id 2. The
    // default comes back normalized while the limits are plain.
    ASSERT_TRUE(ClapHost::paramInfo(id, 1, name, sizeof name, &pid, &def, &flags, &lo, &hi));
    EXPECT_STREQ(name, "Gai"); // cut to the buffer
    EXPECT_EQ(pid, 2u);
    EXPECT_DOUBLE_EQ(def, 0.5);
    EXPECT_DOUBLE_EQ(lo, -24.0);
    // With two parameters, 2 is the first index past the end. The null outputs also show that a
    // caller may ask without wanting any value.
    EXPECT_FALSE(ClapHost::paramInfo(id, 2, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_FALSE(ClapHost::paramInfo(id, -1, nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr));

    // Cutoff 20..20,000: the plug-in's value goes through the range.
    struct Case { double normalized; double plain; };
    for (Case c : {Case{0.0, 20.0}, Case{1.0, 20000.0}}) {
        ASSERT_TRUE(ClapHost::setParamNormalized(id, 1, c.normalized));
        ASSERT_TRUE(block(id));
        EXPECT_DOUBLE_EQ(lastParamValue(p, 1), c.plain);
        EXPECT_DOUBLE_EQ(ClapHost::paramNormalized(id, 1), c.normalized);
    }
    // With the range -24 to 24, 1.5 is first cut to 1.0 and gives -24 + 1.0 * 48 = 24. Without the
    // cut it would be 48.
    ASSERT_TRUE(ClapHost::setParamNormalized(id, 2, 1.5)); // clamped: +24 dB
    ASSERT_TRUE(ClapHost::setParamNormalized(id, 99, 1.0)); // unknown range: unchanged
    ASSERT_TRUE(block(id));
    EXPECT_DOUBLE_EQ(lastParamValue(p, 2), 24.0);
    EXPECT_DOUBLE_EQ(lastParamValue(p, 99), 1.0);
    EXPECT_EQ(ClapHost::paramNormalized(id, 99), 0.0); // the plug-in has no such value
    // No instance has this id, so nothing can be queued and the call says so.
    EXPECT_FALSE(ClapHost::setParamNormalized(810999, 1, 0.5));
}

// Automation values are plain ones and replace an entry already waiting for the same id. Id 1
// takes one entry and ends at 200, ids 1000 to 1062 take the other 63, and 1063 finds no room and
// is lost.
TEST_F(ClapTest, AutomationKeepsOneValuePerParameterAndAtMost64)
{
    TestClapProbe& p = probe(synthPath());
    const PluginId id = ClapHost::createInstance(synthPath().c_str(), kEffect, 0);
    ASSERT_TRUE(block(id));
    ClapHost::setParamFromAutomation(id, 1, 100.0);
    ClapHost::setParamFromAutomation(id, 1, 200.0);
    for (std::uint32_t k = 0; k < 64; ++k)
        ClapHost::setParamFromAutomation(id, 1000 + k, 1.0); // the 64th distinct id is the 65th entry
    // Events are counted from here, since the record also holds those of earlier blocks.
    const int first = p.eventCount;
    ASSERT_TRUE(block(id));
    EXPECT_EQ(p.eventCount - first, 64);
    EXPECT_DOUBLE_EQ(lastParamValue(p, 1), 200.0);
    EXPECT_EQ(lastParamValue(p, 1063), -1e9);
}

TEST_F(ClapTest, StateIsSavedAndAppliedAgain)
{
    const PluginId id = ClapHost::createInstance(synthPath().c_str(), kEffect, 0);
    ASSERT_TRUE(ClapHost::setParamNormalized(id, 2, 0.75));
    ASSERT_TRUE(block(id));
    std::vector<std::uint8_t> saved;
    ASSERT_TRUE(ClapHost::saveState(id, saved));
    ASSERT_EQ(saved.size(), 20u);
    // Moves the parameter away from the saved value, so that a load without effect would be
    // noticed.
    ASSERT_TRUE(ClapHost::setParamNormalized(id, 2, 0.0));
    ASSERT_TRUE(block(id));
    EXPECT_DOUBLE_EQ(ClapHost::paramNormalized(id, 2), 0.0);
    const std::uint64_t counter = ClapHost::changeCounter();
    ASSERT_TRUE(ClapHost::loadState(id, saved));
    EXPECT_GT(ClapHost::changeCounter(), counter);
    EXPECT_DOUBLE_EQ(ClapHost::paramNormalized(id, 2), 0.75);
    EXPECT_TRUE(block(id)); // processing goes on after the load
    EXPECT_FALSE(ClapHost::loadState(id, {1, 2, 3})); // the plug-in refuses it
    EXPECT_FALSE(ClapHost::loadState(810999, saved));

    probe(synthPath()).stateSaveFails = 1;
    std::vector<std::uint8_t> again;
    EXPECT_FALSE(ClapHost::saveState(id, again)); // the kept state is not handed out instead
    EXPECT_TRUE(again.empty());
}

TEST_F(ClapTest, StateOfAPluginThatFaultedWhileApplyingItIsTheBlobBeingApplied)
{
    const PluginId id = ClapHost::createInstance(faultPath().c_str(), "org.morvellan.test.fault.state", 0);
    ASSERT_GT(id, 0);
    // Holds a zero byte and the highest byte value, so that a copy that stops at zero or alters
    // bytes would fail the comparison.
    const std::vector<std::uint8_t> blob = {'T', 'C', 'S', '1', 0, 1, 2, 3, 255};
    EXPECT_FALSE(ClapHost::loadState(id, blob));
    EXPECT_TRUE(hasLine("Morvellan CLAP: CRASHED while its saved sound was applied (caught, quarantined): Fault State"));
    EXPECT_EQ(pluginFaultKind(id), kFaultStateLoad);
    // saveState appends to the vector: the 9 stays in front and the blob follows, hence the
    // comparison from the second byte. Callers that want only the state must pass an empty vector,
    // as is done further down.
    std::vector<std::uint8_t> out = {9};
    ASSERT_TRUE(ClapHost::saveState(id, out));
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin() + 1, out.end()), blob);
    // A quarantined instance keeps the user's later state without calling the plug-in.
    EXPECT_FALSE(ClapHost::loadState(id, {7, 7}));
    // The refused load still replaced the kept blob, so the state handed out is the newest one
    // given, not the one that caused the fault.
    out.clear();
    ASSERT_TRUE(ClapHost::saveState(id, out));
    EXPECT_EQ(out, (std::vector<std::uint8_t>{7, 7}));
    EXPECT_FALSE(block(id));
}

TEST_F(ClapTest, LatencyCountsOnlyWhileNotBypassedAndTheTotalFollowsChanges)
{
    TestClapProbe& p = probe(synthPath());
    // Set before the instance is created, so that the host finds this latency from the start.
    p.latency = 256;
    const PluginId id = ClapHost::createInstance(synthPath().c_str(), kEffect, 0);
    EXPECT_EQ(ClapHost::latency(id), 256u);
    ClapHost::setBypassed(id, true);
    EXPECT_EQ(ClapHost::latency(id), 0u);
    const std::uint64_t bypassedTotal = ClapHost::latencyTotal();
    ClapHost::setBypassed(id, false);
    // The total grows by 257, not 256: each change adds one step besides the latency itself. It
    // serves to notice changes and is not a plain sum of latencies.
    EXPECT_EQ(ClapHost::latencyTotal(), bypassedTotal + 1 + 256);
    EXPECT_EQ(ClapHost::latency(700000), 0u);
}

TEST_F(ClapTest, PluginsOwnParameterEditIsRememberedWithItsInstance)
{
    const PluginId id = ClapHost::createInstance(synthPath().c_str(), kEffect, 0);
    std::uint32_t param = 0;
    EXPECT_FALSE(ClapHost::lastTouchedParameter(id, &param));
    const clap_output_events_t* out = nullptr;
    {
        std::lock_guard<std::mutex> lock(ClapHost::registryMutex());
        // The lock covers only the lookup. The pointer leads into the instance, so it may be used
        // afterwards only because this test keeps the instance alive.
        out = &ClapHost::findInstance(id)->outEvents;
    }
    // Plays the plug-in's part: the start of a gesture, pushed through the host's output list, is
    // enough to mark parameter 2 as touched, without any value event.
    clap_event_param_gesture_t g{};
    g.header = {sizeof g, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_GESTURE_BEGIN, 0};
    g.param_id = 2;
    const std::uint64_t touches = engine::parameterTouchCounter();
    EXPECT_TRUE(out->try_push(out, &g.header));
    clap_event_note_t other{};
    other.header = {sizeof other, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_NOTE_ON, 0};
    EXPECT_TRUE(out->try_push(out, &other.header)); // accepted and ignored
    ASSERT_TRUE(ClapHost::lastTouchedParameter(id, &param));
    EXPECT_EQ(param, 2u);
    ASSERT_TRUE(ClapHost::lastTouchedParameter(id, &param)); // reading does not reset it
    EXPECT_EQ(param, 2u);
    // One step for two pushed events: the note did not count as a touch.
    EXPECT_EQ(engine::parameterTouchCounter(), touches + 1);
    EXPECT_EQ(engine::lastTouchedPlugin(), id);
}

TEST_F(ClapTest, SidechainSourceIsKeptForPluginsWithASidechainInput)
{
    const PluginId fx = ClapHost::createInstance(synthPath().c_str(), kEffect, 0);
    const PluginId synth = ClapHost::createInstance(synthPath().c_str(), kSynth, 0);
    // -1 stands for no source. The synth keeps answering it after a source was set, and so does
    // the effect while it is bypassed.
    EXPECT_EQ(ClapHost::sidechainSource(fx), -1);
    ClapHost::setSidechainSource(fx, 5);
    ClapHost::setSidechainSource(synth, 5);
    EXPECT_EQ(ClapHost::sidechainSource(fx), 5);
    EXPECT_EQ(ClapHost::sidechainSource(synth), -1);
    ClapHost::setBypassed(fx, true);
    EXPECT_EQ(ClapHost::sidechainSource(fx), -1);
}

TEST_F(ClapTest, TheEnginesParameterReadReachesTheInstancesBackEnd)
{
    probe(synthPath());
    const PluginId id = ClapHost::createInstance(synthPath().c_str(), kEffect, 0);
    ASSERT_TRUE(engine::setPluginParamNormalized(id, 1, 1.0));
    ASSERT_TRUE(block(id));
    // Starts outside 0 to 1, so that a call which succeeds without writing cannot pass.
    double value = -1.0;
    ASSERT_TRUE(engine::pluginParamNormalized(id, 1, &value));
    EXPECT_DOUBLE_EQ(value, 1.0);
    // A second, different value shows that the read follows the plug-in instead of repeating the
    // first answer.
    ASSERT_TRUE(engine::setPluginParamNormalized(id, 1, 0.0));
    ASSERT_TRUE(block(id));
    ASSERT_TRUE(engine::pluginParamNormalized(id, 1, &value));
    EXPECT_DOUBLE_EQ(value, 0.0);
    // No id, an out-of-process VST2 instance's range, a VST3 id no instance holds.
    for (std::int32_t other : { 0, 150000, 99999 })
        EXPECT_FALSE(engine::pluginParamNormalized(other, 1, &value)) << other;
}
