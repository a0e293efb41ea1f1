// An effect chain saved beside an audio file, rebuilt with real plug-ins: the
// dynamic equaliser and ZamComp as CLAP; a VST2 lying beside the audio is never
// loaded.
// The VST2 client first: its shared blocks name members "slots".
#include "plugins/oopvst2/Vst2OopProcess.h"

#include "engine/Vst3EngineHooks.h"
#include "plugins/clap/ClapHost.h"
#include "plugins/mvphost/InHousePluginHost.h"
#include "plugins/router/BackendRouter.h"
#include "support/TestSandbox.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/plugins/controller/PluginLoads.h"
#include "engine/instances/PluginInstances.h"
#include "ui/mixer/MixerView.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>

using namespace morvellan::plugins;

// Writes an effect-chain sidecar with three entries beside an audio file, has MainWindow restore
// it onto the first strip, and checks that only two of them become inserts. The in-house equaliser
// and the CLAP compressor load as real plug-ins, while the VST2 copied next to the audio must not.
// Sample rates and block size are set and the backends registered before anything loads, and at
// the end instances are removed before the backends are unregistered. The test is skipped where
// the plug-ins are not installed.
TEST(SidecarPlugins, DynEqAndZamCompClapOntoStripOne)
{
    const QString dynEq = QString::fromUtf8(MVP_PLUGIN_DIR) + QStringLiteral("/MorvellanDynamicEq.mvp");
    const QString vst2 = QStringLiteral("/usr/lib/vst/ZamComp-vst.so");
    if (!QFileInfo::exists(dynEq) || !QFileInfo::exists(QStringLiteral("/usr/lib/clap/ZamComp.clap")) ||
        !QFileInfo::exists(vst2))
        GTEST_SKIP() << "zam-plugins or the built dynamic equaliser missing";
    engine::setSampleRate(48000);
    ClapHost::setSampleRate(48000.0);
    ClapHost::setMaxBlockSize(512);
    InHousePluginHost::instance().setSampleRate(48000.0);
    registerPluginBackends();
    ::setenv("MORVELLAN_VST2_HOST_EXE_X64", VST2_HOST_X64, 1);
    ::setenv("MORVELLAN_PLUGIN_FOLDERS", "/usr/lib/vst3;/usr/lib/vst", 1);

    const QString pack = QString::fromStdString(testsupport::sandboxDir()) + QStringLiteral("/Shared Pack");
    QDir().mkpath(pack);
    // A copy of a real plug-in, so a refusal to load it cannot be put down to a broken file.
    const QString beside = pack + QStringLiteral("/Comp-vst.so");
    ASSERT_TRUE(QFile::copy(vst2, beside));
    const QString audio = pack + QStringLiteral("/kick.wav");
    // Creates an empty file; the restore goes by its name, and the test writes no sound into it.
    QFile(audio).open(QIODevice::WriteOnly);
    QJsonArray inserts;
    inserts.append(QJsonObject { { "stockUid", "morvellan.dynamiceq" }, { "path", dynEq }, { "label", "DynEQ" } });
    // No ZamComp.clap is ever put in this folder, so the plug-in has to be found by its id and not
    // by the saved path.
    inserts.append(QJsonObject { { "clapPluginId", "com.zamaudio.ZamComp" },
                                 { "path", pack + QStringLiteral("/ZamComp.clap") },
                                 { "name", "ZamComp" } });
    inserts.append(QJsonObject { { "path", beside }, { "label", "Comp" } });
    // The suffix is added to the whole name, which gives kick.wav.mvfx.
    QFile sidecar(audio + QStringLiteral(".mvfx"));
    ASSERT_TRUE(sidecar.open(QIODevice::WriteOnly));
    sidecar.write(QJsonDocument(QJsonObject { { "kind", "morvellan.audiofx" }, { "schema", 29 }, { "inserts", inserts } })
                      .toJson());
    // Closing writes out the buffered data before the restore reads the file.
    sidecar.close();

    MainWindow w;
    auto* mixer = new MixerView(&w);
    w.mixerViewWidget = mixer;
    // Counts the effects that were loaded: two of the three entries.
    EXPECT_EQ(w.restoreEffectChainSidecar(audio, 0), 2);
    EXPECT_EQ(w.lastToast, QStringLiteral("Restored 2 effects onto Strip 1"));
    const auto names = mixer->insertNames(0);
    ASSERT_EQ(names.size(), 2);
    // The first name comes from the entry's "label", the second from its "name".
    EXPECT_EQ(names[0].second, QStringLiteral("DynEQ"));
    EXPECT_EQ(names[1].second, QStringLiteral("ZamComp"));
    EXPECT_GT(names[0].first, 0);
    EXPECT_GE(names[1].first, 810000) << "a CLAP instance";
    // Looks through ids 100000 to 100015 for an instance that the VST2 entry might have left.
    for (std::int32_t id = 100000; id < 100016; ++id)
        EXPECT_FALSE(engine::pluginExists(id)) << "no VST2 instance " << id;
    // One refresh for the whole chain, not one for each insert.
    EXPECT_EQ(mixer->stripRefreshes, 1);

    // The load entry point: a CLAP file without an id gives its first plug-in.
    const int first = loadClapByPath(QStringLiteral("/usr/lib/clap/ZamComp.clap"), QString(), 1);
    EXPECT_GE(first, 810000);
    // An id that the file does not contain gives a negative result, not the file's first plug-in.
    EXPECT_LT(loadClapByPath(QStringLiteral("/usr/lib/clap/ZamComp.clap"), QStringLiteral("no.such.id"), 1), 0);
    EXPECT_EQ(clapModuleForId(QStringLiteral("com.zamaudio.ZamComp")), QStringLiteral("/usr/lib/clap/ZamComp.clap"));

    ::unsetenv("MORVELLAN_PLUGIN_FOLDERS");
    // The VST2 helper processes are shut down first, then the in-process hosts drop their
    // instances while their backends are still registered.
    for (Vst2OopProcess* p : vst2Processes())
        p->shutdown();
    ClapHost::removeAllInstances();
    InHousePluginHost::instance().removeAllInstances();
    unregisterPluginBackends();
}
