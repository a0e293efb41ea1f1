// Probes and class listings through the host programs, real and fake.
#include "plugins/scan/PluginCaches.h"
#include "plugins/scan/PluginProbes.h"
#include "support/TestSandbox.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdlib>

using namespace pluginscan;

namespace {

QString sandboxPath(const QString& name)
{
    return QString::fromStdString(testsupport::sandboxDir()) + QLatin1Char('/') + name;
}

QString writeScript(const QString& name, const QByteArray& body)
{
    const QString path = sandboxPath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("#!/bin/sh\n" + body);
    f.close();
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

class Probes : public ::testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("MORVELLAN_PLUGIN_SCAN_CACHE", sandboxPath(QStringLiteral("c/plugin-scan.json")).toUtf8().constData(), 1);
        ::setenv("MORVELLAN_PLUGIN_SHELL_CACHE", sandboxPath(QStringLiteral("c/plugin-shells.json")).toUtf8().constData(), 1);
        ::setenv("MORVELLAN_PLUGIN_FACTS_CACHE", sandboxPath(QStringLiteral("c/plugin-facts.json")).toUtf8().constData(), 1);
    }
};

bool zamInstalled()
{
    return QFileInfo::exists(QStringLiteral("/usr/lib/vst/Kars-vst.so"))
        && QFileInfo::exists(QStringLiteral("/usr/lib/vst3/ZamComp.vst3"));
}

} // namespace

TEST_F(Probes, HostProgramsLieBesideTheProgram)
{
    const QString folder = QCoreApplication::applicationDirPath();
    EXPECT_EQ(hostProgramFor(QStringLiteral("/v/A.vst3")), folder + QStringLiteral("/MorvellanPluginHostVST3"));
    EXPECT_EQ(hostProgramFor(QStringLiteral("/v/A.vst3/Contents/x86_64-linux/A.so")),
              folder + QStringLiteral("/MorvellanPluginHostVST3"));
    EXPECT_EQ(hostProgramFor(QStringLiteral("/missing/A.so")), folder + QStringLiteral("/MorvellanPluginHostVST2_x64"));
}

TEST_F(Probes, RealHostProgramsTellInstrumentsFromEffects)
{
    if (!zamInstalled())
        GTEST_SKIP() << "the zam and dpf plug-ins are not installed";
    EXPECT_EQ(probePluginKind(QStringLiteral("/usr/lib/vst/Kars-vst.so"), 30000), 1);
    EXPECT_EQ(probePluginKind(QStringLiteral("/usr/lib/vst/Nekobi-vst.so"), 30000), 1);
    EXPECT_EQ(probePluginKind(QStringLiteral("/usr/lib/vst/ZamComp-vst.so"), 30000), 0);
    EXPECT_EQ(probePluginKind(QStringLiteral("/usr/lib/vst3/ZamComp.vst3"), 30000), 0);
    EXPECT_EQ(cachedKind(QStringLiteral("/usr/lib/vst/Kars-vst.so")), 1);
    const ProbeRecord effect = scanCache().records.value(QStringLiteral("/usr/lib/vst/ZamComp-vst.so"));
    EXPECT_EQ(effect.w, 0);
    EXPECT_EQ(effect.g, 0);
    saveScanCache();
    EXPECT_TRUE(QFileInfo::exists(pluginScanCachePath()));
}

TEST_F(Probes, ASleepingHostIsKilledAndProbedAgainOnlyUnderALongerLimit)
{
    const QString sleeper = writeScript(QStringLiteral("fake/sleeper"), "exec sleep 30\n");
    QFile plugin(sandboxPath(QStringLiteral("Slow.so")));
    plugin.open(QIODevice::WriteOnly);
    plugin.write("x");
    plugin.close();
    const QString path = plugin.fileName();
    EXPECT_EQ(probeWithProgram(sleeper, path, 300), -1);
    const ProbeRecord r = scanCache().records.value(path);
    EXPECT_EQ(r.t, -1);
    EXPECT_EQ(r.w, 1);
    EXPECT_EQ(r.g, 300);
    EXPECT_TRUE(probeWorkList({ path }, false, 300).isEmpty());
    EXPECT_EQ(probeWorkList({ path }, false, 30000), QStringList { path });
    EXPECT_EQ(probeWorkList({ path }, true, 300), QStringList { path });

    // A child that ends with 3 (a fault) is recorded without a limit and not repeated.
    const QString faulting = writeScript(QStringLiteral("fake/faulting"), "exit 3\n");
    EXPECT_EQ(probeWithProgram(faulting, path, 30000), -1);
    EXPECT_EQ(scanCache().records.value(path).g, 0);
    EXPECT_TRUE(probeWorkList({ path }, false, 30000).isEmpty());
    const QString effect = writeScript(QStringLiteral("fake/effect"), "exit 11\n");
    EXPECT_EQ(probeWithProgram(effect, path, 30000), 0);

    // A record whose file went away is dropped, even when forced.
    QFile::remove(path);
    EXPECT_TRUE(probeWorkList({ path }, true, 30000).isEmpty());
}

TEST_F(Probes, OldRecordsWithoutTheFailureMarkAreProbedAgain)
{
    QFile plugin(sandboxPath(QStringLiteral("Old.so")));
    plugin.open(QIODevice::WriteOnly);
    plugin.write("x");
    plugin.close();
    const QString path = plugin.fileName();
    recordProbeResult(path, -1, 0);
    scanCache().records[path].w = -1; // read from a file without "w"
    EXPECT_EQ(probeWorkList({ path }, false, 30000), QStringList { path });
    scanCache().records[path].w = 1;
    scanCache().records[path].g = 30000;
    EXPECT_TRUE(probeWorkList({ path }, false, 30000).isEmpty());
}

TEST_F(Probes, Vst2UniqueIdIsReadOnceFromTheIdFile)
{
    const QString helpers = sandboxPath(QStringLiteral("helpers"));
    const QString count = sandboxPath(QStringLiteral("runs.txt"));
    writeScript(QStringLiteral("helpers/MorvellanPluginHostVST2_x64"),
                "echo run >> '" + count.toUtf8() + "'\nprintf 00a1b2c3 > \"$4\"\n");
    ::setenv("MORVELLAN_VST2_HELPER_DIR", helpers.toUtf8().constData(), 1);
    EXPECT_EQ(Vst2Probe::run(QStringLiteral("/opt/vst/Some.so")), 0xA1B2C3u);
    EXPECT_EQ(Vst2Probe::run(QStringLiteral("/OPT//vst/./Some.so")), 0xA1B2C3u);
    QFile runs(count);
    ASSERT_TRUE(runs.open(QIODevice::ReadOnly));
    EXPECT_EQ(runs.readAll(), QByteArray("run\n"));
}

TEST_F(Probes, ClassListOfAVst3ModuleLandsInTheShellsCache)
{
    if (!zamInstalled())
        GTEST_SKIP() << "the zam plug-ins are not installed";
    const QStringList modules = modulesNeedingClassList({ QStringLiteral("/usr/lib/vst3") });
    EXPECT_TRUE(modules.contains(QStringLiteral("/usr/lib/vst3/ZamComp.vst3")));
    ASSERT_TRUE(runClassListing(QStringLiteral("/usr/lib/vst3/ZamComp.vst3"), 30000));
    saveShellsCache();
    QFile file(pluginShellsCachePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    const QJsonObject record = root.value(QStringLiteral("/usr/lib/vst3/zamcomp.vst3")).toObject();
    ASSERT_FALSE(record.isEmpty());
    EXPECT_GE(record.value(QStringLiteral("c")).toArray().size(), 1);
    EXPECT_EQ(record.value(QStringLiteral("c")).toArray()[0].toArray()[0].toString(),
              QStringLiteral("2046504473616C63504D435A00000000"));
    EXPECT_FALSE(modulesNeedingClassList({ QStringLiteral("/usr/lib/vst3") }).contains(QStringLiteral("/usr/lib/vst3/ZamComp.vst3")));
}

TEST_F(Probes, ModulesAnsweredByModuleInformationAreNoCandidates)
{
    const QString folder = sandboxPath(QStringLiteral("v"));
    for (const char* name : { "Info", "Bare" }) {
        const QString module = folder + QStringLiteral("/%1.vst3/Contents/x86_64-linux/%1.so").arg(QLatin1String(name));
        QDir().mkpath(QFileInfo(module).absolutePath());
        QFile f(module);
        f.open(QIODevice::WriteOnly);
        f.write("m");
    }
    QFile info(folder + QStringLiteral("/Info.vst3/Contents/moduleinfo.json"));
    info.open(QIODevice::WriteOnly);
    info.write(R"({"Classes":[{"Category":"Audio Module Class","Sub Categories":["Instrument"]}]})");
    info.close();
    const QStringList candidates = collectProbeCandidates({ folder, folder + QStringLiteral("/") }, false);
    ASSERT_EQ(candidates.size(), 1);
    EXPECT_TRUE(candidates[0].endsWith(QStringLiteral("Bare.so")));
    EXPECT_EQ(modulesNeedingClassList({ folder }), QStringList { folder + QStringLiteral("/Bare.vst3") });
}
