// Real plug-ins' states through the preset containers: ZamComp's VST2 state
// from its host program kept by a program or bank file, and its VST3 state
// split from its host blob, written as a .vstpreset and found again through
// the chunk list.
// The in-process host's headers come before Qt's, whose keywords they use as names.
#include "engine/Vst3EngineHooks.h"
#include "plugins/vst3/InProcHost.h"
#include "plugins/vst3/StateVault.h"
#include "plugins/vst3/Vst3Host.h"
#include "plugins/oopvst2/Vst2OopProcess.h"

#include "interchange/presets/PluginPresets.h"
#include "interchange/presets/Vst3StateBlob.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

using namespace morvellan::plugins;

// Sends a state taken from the running plug-in through writeFxFile and readFxp, then back into the
// same instance. The order matters: the state can be saved only once the loaded instance reports
// ready, and shutdown comes last because loadState still needs the host program.
TEST(RealPluginState, zamCompVst2StateSurvivesAProgramFile)
{
    const char* zam = "/usr/lib/vst/ZamComp-vst.so";
    // Only the result 2 lets the test run, and the same 2 is given to Vst2OopProcess below. A
    // missing file or another architecture skips the test instead of failing it.
    if (vst2FileArch(zam) != 2)
        GTEST_SKIP() << zam << " is not installed";
    ::setenv("MORVELLAN_VST2_HOST_EXE_X64", VST2_HOST_X64, 1);
    Vst2OopProcess p(2);
    Vst2OopInstance::Config config;
    config.path = zam;
    const std::int32_t id = p.load(config);
    ASSERT_GT(id, 0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The loop ends either when the instance is ready or after 20 seconds, so isReady is asked
    // once more below to tell the two apart. The steady clock keeps the limit right if the system
    // time changes.
    while (!p.isReady(id) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(p.isReady(id));
    std::vector<std::uint8_t> saved;
    ASSERT_TRUE(p.saveState(id, saved));
    ASSERT_FALSE(saved.empty());
    const QByteArray state(reinterpret_cast<const char*>(saved.data()), qsizetype(saved.size()));
    const QByteArray file = pluginstate::writeFxFile(state, 0x5A6D436D, QStringLiteral("Default"));
    ASSERT_FALSE(file.isEmpty());
    QByteArray back;
    QString kind;
    ASSERT_TRUE(pluginstate::readFxp(file, back, kind));
    EXPECT_EQ(back, state);
    // The expected kind follows from the first bytes of the state itself: one that begins with
    // MPF0 must read back as "parameters", one that does not as "bank".
    EXPECT_EQ(kind, state.startsWith("MPF0") ? QStringLiteral("parameters") : QStringLiteral("bank"));
    const std::vector<std::uint8_t> again(back.begin(), back.end());
    EXPECT_TRUE(p.loadState(id, again));
    p.shutdown();
}

TEST(RealPluginState, zamCompStateIsFoundThroughThePresetList)
{
    constexpr const char* kZamComp = "/usr/lib/vst3/ZamComp.vst3";
    if (!std::filesystem::exists(kZamComp))
        GTEST_SKIP() << "zam-plugins is not installed";
    engine::setProcessing(false);
    const int id = vst3host::loadInProcess(vst3host::host(), kZamComp, -1, 48000.0, nullptr);
    ASSERT_GT(id, 0);
    std::vector<std::uint8_t> blob;
    ASSERT_TRUE(statevault::captureOne(vst3host::host(), id, blob));
    const std::uint8_t *component = nullptr, *controller = nullptr;
    std::size_t nc = 0, nk = 0;
    ASSERT_TRUE(vst3state::unpack(blob.data(), blob.size(), component, nc, controller, nk));
    // Only the component part has to hold something. With nk at 0 the controller array is simply
    // empty and the test goes on.
    ASSERT_GT(nc, 0u);
    const QByteArray comp(reinterpret_cast<const char*>(component), qsizetype(nc));
    const QByteArray cont(reinterpret_cast<const char*>(controller), qsizetype(nk));

    const QByteArray file = pluginstate::writeVstPreset(QStringLiteral("5A616D436F6D70"), comp, cont);
    // The list offset is the last field of the 48-byte header: 4 bytes of tag, 4 of version, 32 of
    // class ID, then 8 of offset at byte 40. A list offset below 48 would point into the header
    // itself.
    const qint64 list = qFromLittleEndian<qint64>(file.constData() + 40);
    ASSERT_GE(list, 48);
    ASSERT_EQ(file.mid(list, 4), QByteArray("List"));
    const quint32 entries = qFromLittleEndian<quint32>(file.constData() + list + 4);
    QByteArray found;
    for (quint32 i = 0; i < entries; ++i) {
        // Entries start after the "List" tag and the count, 8 bytes in, and take 20 bytes each: a
        // 4-byte id, a 64-bit offset and a 64-bit size. The second entry thus begins at list + 28.
        const char* e = file.constData() + list + 8 + i * 20;
        if (QByteArray(e, 4) == "Comp")
            found = file.mid(qFromLittleEndian<qint64>(e + 4), qFromLittleEndian<qint64>(e + 12));
    }
    // Without a "Comp" entry the found bytes stay empty, which fails here because comp is known to
    // hold at least one byte.
    EXPECT_EQ(found, comp);
    // The plug-in takes the state found in the file back.
    std::vector<std::uint8_t> repacked;
    vst3host::packState(std::vector<std::uint8_t>(found.begin(), found.end()),
                        std::vector<std::uint8_t>(cont.begin(), cont.end()), repacked);
    EXPECT_TRUE(statevault::restoreOne(vst3host::host(), id, repacked.data(), std::int64_t(repacked.size())));
    vst3host::shutdownAll();
}
