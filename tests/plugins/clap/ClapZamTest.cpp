// Real CLAP plug-ins (Debian's zam-plugins) next to our test modules on CLAP_PATH.

#include "ClapTestFixture.h"

#include <cmath>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {
// Takes a compressor from an installed package and the two test modules through one host, from the
// folder scan to sound. The test fills a folder, points CLAP_PATH at it, lists the descriptors and
// creates instances from what the listing returned. The effect stays alive while the instrument
// plays and the faulting module is refused, and a last block through it shows that the refusal did
// not spread.
constexpr const char* kZamComp = "/usr/lib/clap/ZamComp.clap";
}

TEST_F(ClapTest, ScannedClapPathPlaysZamCompAndOurInstrumentAndQuarantinesTheFaultingModule)
{
    if (!fs::exists(kZamComp))
        GTEST_SKIP() << "zam-plugins is not installed";
    // Fresh: only the first listing of a process scans the search folders.
    inFreshProcess([this] {
        // create_symlink and copy_file throw when the target exists, so HOME must name a folder in
        // which clap-path has not been filled before.
        const fs::path dir = fs::path(std::getenv("HOME")) / "clap-path";
        fs::create_directories(dir);
        fs::create_symlink(kZamComp, dir / "ZamComp.clap"); // another spelling of the standard folder's module
        fs::copy_file(synthPath(), dir / "TestClapSynth.clap");
        fs::copy_file(faultPath(), dir / "TestClapFault.clap");
        // Set before the listing below, which is the one that scans, and kept until the body ends.
        const ScopedEnv clapPath("CLAP_PATH", dir.c_str());

        std::vector<morvellan::plugins::ClapDescriptorInfo> list;
        ClapHost::listPluginDescriptors(list);
        // Points into list, so list must not change while comp is in use.
        const morvellan::plugins::ClapDescriptorInfo* comp = nullptr;
        bool synthListed = false, faultListed = false;
        for (const auto& d : list) {
            if (d.modulePath == (dir / "ZamComp.clap").string())
                comp = &d;
            // The synth module holds several descriptors, so the id is compared too. For the fault
            // module one descriptor of any id is enough.
            synthListed |= d.modulePath == (dir / "TestClapSynth.clap").string() && d.id == kSynth;
            faultListed |= d.modulePath == (dir / "TestClapFault.clap").string();
        }
        ASSERT_NE(comp, nullptr);
        EXPECT_FALSE(comp->isInstrument);
        EXPECT_TRUE(synthListed);
        EXPECT_TRUE(faultListed);

        // The effect: a compressor on a loud sine, with a parameter change and a state round trip.
        const PluginId fx = ClapHost::createInstance(comp->modulePath.c_str(), comp->id.c_str(), 1);
        ASSERT_GE(fx, 810000);
        EXPECT_TRUE(hasLine("Morvellan CLAP: created id " + std::to_string(fx) + " (" + comp->name +
                            ") on channel 1 [effect]"));
        const int n = ClapHost::paramCount(fx);
        ASSERT_GT(n, 0);
        std::uint32_t paramId = 0;
        char name[64];
        ASSERT_TRUE(ClapHost::paramInfo(fx, 0, name, sizeof name, &paramId, nullptr, nullptr, nullptr, nullptr));
        const int frames = 256;
        std::vector<float> l(frames), r(frames), ol(frames), orr(frames);
        float* in[2] = {l.data(), r.data()};
        float* out[2] = {ol.data(), orr.data()};
        float peak = 0.0f;
        for (int b = 0; b < 200; ++b) {
            // The phase counts on from block to block, so the sine has no jumps: block 1 begins at
            // sample 256.
            for (int i = 0; i < frames; ++i)
                l[static_cast<std::size_t>(i)] = r[static_cast<std::size_t>(i)] =
                    0.9f * static_cast<float>(std::sin(2 * M_PI * 440.0 * (b * frames + i) / 44100.0));
            // Changed in mid-run, so 50 blocks play before the change and 150 with it.
            if (b == 50) {
                ASSERT_TRUE(ClapHost::setParamNormalized(fx, paramId, 0.25));
            }
            ClapHost::setBlockPosition(static_cast<std::int64_t>(b) * frames, frames);
            ASSERT_TRUE(ClapHost::processInChain(fx, in, out, frames, false, nullptr, nullptr));
            for (float v : ol) {
                ASSERT_TRUE(std::isfinite(v));
                peak = std::max(peak, std::abs(v));
            }
        }
        EXPECT_GT(peak, 0.01f);
        EXPECT_NEAR(ClapHost::paramNormalized(fx, paramId), 0.25, 1e-3);
        // zam-plugins' CLAP builds offer no state extension: their sound lives in the parameters.
        std::vector<std::uint8_t> none;
        EXPECT_FALSE(ClapHost::saveState(fx, none));
        EXPECT_TRUE(none.empty());

        // The instrument: notes become sound.
        const std::string synth = (dir / "TestClapSynth.clap").string();
        const PluginId inst = ClapHost::createInstance(synth.c_str(), kSynth, 2);
        ASSERT_GT(inst, fx);
        ClapHost::noteOnLive(inst, 69, 100);
        // Silence at the input, so the peak below can only come from the note.
        std::fill(l.begin(), l.end(), 0.0f);
        ASSERT_TRUE(ClapHost::processInChain(inst, in, out, frames, false, nullptr, nullptr));
        peak = 0.0f;
        for (float v : ol)
            peak = std::max(peak, std::abs(v));
        // The synth's voice peaks at 0.2 times its velocity. With 100 of 127 that is about 0.157
        // at the default gain of 0 dB, clear of the limit.
        EXPECT_GT(peak, 0.1f);

        // The instrument's state survives a save and a reload.
        ASSERT_TRUE(ClapHost::setParamNormalized(inst, 2, 0.75));
        // The synth saves its own fields, so a block runs first to carry the change to it. On the
        // range -24 to 24 dB, 0.75 stands for 12 dB.
        ASSERT_TRUE(ClapHost::processInChain(inst, in, out, frames, false, nullptr, nullptr));
        std::vector<std::uint8_t> state;
        ASSERT_TRUE(ClapHost::saveState(inst, state));
        // Moves the gain away from the saved value, so that a load that did nothing would fail the
        // check below.
        ASSERT_TRUE(ClapHost::setParamNormalized(inst, 2, 0.1));
        ASSERT_TRUE(ClapHost::processInChain(inst, in, out, frames, false, nullptr, nullptr));
        ASSERT_TRUE(ClapHost::loadState(inst, state));
        EXPECT_DOUBLE_EQ(ClapHost::paramNormalized(inst, 2), 0.75);
        std::vector<std::uint8_t> again;
        ASSERT_TRUE(ClapHost::saveState(inst, again));
        // The synth's state is a tag and two raw doubles, so an exact reload gives the same bytes
        // again.
        EXPECT_EQ(again, state);

        // The faulting module: -9 on its fault, refused from then on.
        const std::string fault = (dir / "TestClapFault.clap").string();
        EXPECT_EQ(ClapHost::createInstance(fault.c_str(), "org.morvellan.test.fault.init", 0), -9);
        // This plug-in's own init would succeed. The refusal therefore comes from the earlier
        // fault of its module, not from a fault of its own.
        EXPECT_EQ(ClapHost::createInstance(fault.c_str(), "org.morvellan.test.fault.process", 0), -1);
        EXPECT_TRUE(hasLine("Morvellan CLAP: create: refused, a plug-in from this module crashed earlier: " + fault));
        // The other modules go on working.
        EXPECT_TRUE(ClapHost::processInChain(fx, in, out, frames, false, nullptr, nullptr));
    });
}
