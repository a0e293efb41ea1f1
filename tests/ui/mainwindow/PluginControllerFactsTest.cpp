// What the plug-in controller reads about plug-in files and instances: the
// data check of a plug-in's companion files (told once, kept only while
// nothing is missing), class names of a fresh class listing, the module facts a
// rescan drops, and the output routes a capture keeps.

#include "ui/mainwindow/MainWindow.h"
#include "ui/plugins/controller/PluginController.h"

#include "engine/graph/PluginBackend.h"
#include "model/PluginState.h"
#include "plugins/scan/FolderListing.h"
#include "plugins/scan/PluginCaches.h"
#include "plugins/scan/Vst3Bundles.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Creates the parent folders as well, so a test can write a file deep in a bundle in one call. The
// path is returned for use in the same expression.
QString writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// The literal is split after \x7f because a hex escape takes every hex digit that follows, and the
// E would become part of it. The length is given so that the array holds exactly these 7 bytes.
const QByteArray kElf("\x7f" "ELF\x02\x01\x01", 7);

} // namespace

// An empty string means that nothing is missing. That answer is kept for the file's current
// version, while a complaint is worked out anew on each call, so copying the missing folder into
// place helps at once.
TEST(PluginDataChecks, AMissingCompanionIsToldAndOnlyACompleteAnswerIsKept)
{
    QTemporaryDir dir;
    // The text inside the module marks it as one that needs a companion folder: Plain.so below has
    // the same leading bytes but other text, and gets no message.
    const QString keys = writeFile(dir.filePath(QStringLiteral("Keys.so")),
                                   kElf + "Maize Sampler Cannot find any instruments. .instruments");
    const QString told =
        QStringLiteral("Keys cannot play: its samples are in a folder named \"Keys.instruments\" that must be in the "
                       "same folder as Keys.so, and it is not there, so Keys fails as soon as a note plays. Copy "
                       "Keys.instruments from Keys's download into that folder, or drop Keys.so on Morvellan again from "
                       "the folder that holds both (the folder then comes with it).");
    // With no path there is nothing to check. The next call comes to the same, since cutting at
    // the tab leaves an empty path.
    EXPECT_EQ(checkPluginDataCached(QString(), QStringLiteral("Keys")), QString());
    EXPECT_EQ(checkPluginDataCached(QStringLiteral("\tclass"), QString()), QString());
    EXPECT_EQ(checkPluginDataCached(keys + QStringLiteral("\tclass"), QString()), told) << "cut at the tab";
    EXPECT_EQ(checkPluginDataCached(keys, QString()), told) << "a missing answer is asked again";
    EXPECT_TRUE(checkPluginDataCached(keys, QStringLiteral("Grand Keys")).startsWith(QStringLiteral("Grand Keys cannot play")));

    const QString sample = writeFile(dir.filePath(QStringLiteral("Keys.instruments/Piano.mse")), "s");
    EXPECT_EQ(checkPluginDataCached(keys, QString()), QString());
    // The sample is gone again but Keys.so has not changed, so the stored complete answer still
    // holds.
    QFile::remove(sample);
    EXPECT_EQ(checkPluginDataCached(keys, QString()), QString()) << "complete once: kept for this file version";
    // The new content is longer, so the file differs in size even if both writes fall within one
    // tick of the file clock.
    writeFile(keys, kElf + "Maize Sampler Cannot find any instruments. .instruments (v2)");
    EXPECT_EQ(checkPluginDataCached(keys, QString()), told) << "a new version is checked again";

    const QString plain = writeFile(dir.filePath(QStringLiteral("Plain.so")), kElf + "nothing special");
    EXPECT_EQ(checkPluginDataCached(plain, QString()), QString());
}

// The poll starts the data check and a worker does it, so the result has to come back through the
// event loop before a status or toast appears. Two polls over the same instances must still give
// one message.
TEST(PluginDataChecks, TheWatchChecksEachNewInstanceOnceOffTheGuiThread)
{
    QTemporaryDir dir;
    // The telling text is in the inner .so, while modulePathOf below returns the bundle folder, so
    // the check has to look inside the bundle.
    const QString pads = writeFile(dir.filePath(QStringLiteral("Pads.vst3/Contents/x86_64-linux/Pads.so")),
                                   kElf + "Could not find .csd file <CsoundSynthesizer>");
    const QString bundle = dir.filePath(QStringLiteral("Pads.vst3"));
    // Pointed into the temporary folder, so that a value set on the machine cannot change the
    // outcome.
    qputenv("ProgramData", dir.filePath(QStringLiteral("ProgramData")).toUtf8());
    MainWindow window;
    PluginController* c = window.pluginController();
    // The second instance has neither a name nor a module path and must not lead to a message; one
    // status and one toast are expected in all.
    c->livePlugins = [] { return QList<QPair<std::int32_t, QString>>{{810700, QStringLiteral("Pads")}, {810701, QString()}}; };
    c->modulePathOf = [&](std::int32_t id) { return id == 810700 ? bundle : QString(); };
    // No instance is ever at fault, which keeps crash messages out of the lists.
    c->faultQuery = [](std::int32_t) { return false; };
    QStringList statuses;
    QList<QPair<QString, int>> toasts;
    QObject::connect(c, &PluginController::statusMessage, [&](const QString& t) { statuses << t; });
    QObject::connect(c, &PluginController::toastRequested, [&](const QString& t, int ms) { toasts.append({t, ms}); });
    c->pollPluginCrashes();
    c->pollPluginCrashes();
    ASSERT_TRUE(c->waitForDataChecks(10000));
    QElapsedTimer t;
    t.start();
    // waitForDataChecks() covers the checks themselves; the signals come only once events are
    // processed.
    while (statuses.isEmpty() && t.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // One more round brings in the toast, or a surplus message, before the lists are counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(statuses, QStringList{QStringLiteral("Pads cannot make sound")});
    ASSERT_EQ(toasts.size(), 1);
    EXPECT_EQ(toasts[0].second, 20000);
    EXPECT_TRUE(toasts[0].first.contains(QStringLiteral("put Pads.csd in the same folder as Pads.vst3.")));
    EXPECT_TRUE(c->dataMissingById.contains(810700));
    qunsetenv("ProgramData");
    Q_UNUSED(pads);
}

TEST(PluginModuleFacts, ClassNamesComeFromAFreshListingOnly)
{
    QTemporaryDir dir;
    const QString module = writeFile(dir.filePath(QStringLiteral("Shell.vst3")), kElf + "shell");
    const QString id = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
    EXPECT_EQ(vst3ClassName(module, id), QString()) << "not listed";
    // The wanted class is stored second, so a lookup that just took the first entry would return
    // Other.
    pluginscan::storeShellClasses(module, {{QStringLiteral("FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"), QStringLiteral("Other"),
                                            QString(), QString()},
                                           {id, QStringLiteral("Shell Synth"), QStringLiteral("Instrument"), QString()}});
    EXPECT_EQ(vst3ClassName(module, id), QStringLiteral("Shell Synth"));
    EXPECT_EQ(vst3ClassName(module, id.toLower()), QString()) << "ids compare exactly";
    EXPECT_EQ(vst3ClassName(module, QString()), QString());
    // A longer file no longer fits the version the classes were listed for, so the old names must
    // not be used.
    writeFile(module, kElf + "shell, rebuilt larger");
    EXPECT_EQ(vst3ClassName(module, id), QString()) << "the listing is stale";
}

// Both lookups remember their first answer, so a changed vendor and an added bundle stay unseen
// until the clearing call.
TEST(PluginModuleFacts, ClearingMakesTheNextLookupsReadTheModulesAgain)
{
    QTemporaryDir dir;
    const QString bundle = dir.filePath(QStringLiteral("Maker.vst3"));
    auto info = [&](const char* vendor) {
        writeFile(bundle + QStringLiteral("/Contents/Resources/moduleinfo.json"),
                  QByteArray(R"({"Factory Info": {"Vendor": ")") + vendor +
                      R"("}, "Classes": [{"Category": "Audio Module Class", "Sub Categories": ["Fx"]}]})");
    };
    info("First Maker");
    writeFile(bundle + QStringLiteral("/Contents/x86_64-linux/Maker.so"), kElf);
    EXPECT_EQ(vst3bundle::parseModuleInfo(bundle).vendor, QStringLiteral("First Maker"));
    info("Second Maker");
    EXPECT_EQ(vst3bundle::parseModuleInfo(bundle).vendor, QStringLiteral("First Maker")) << "remembered";
    const int before = int(pluginscan::listPluginFiles(dir.path()).size());
    writeFile(dir.filePath(QStringLiteral("Later.vst3/Contents/x86_64-linux/Later.so")), kElf);
    EXPECT_EQ(int(pluginscan::listPluginFiles(dir.path()).size()), before) << "the folder listing is remembered";
    // One call drops both memories, the vendor facts of the bundle and the folder listing,
    // although its name speaks of the module info alone.
    clearModuleInfoCache();
    EXPECT_EQ(vst3bundle::parseModuleInfo(bundle).vendor, QStringLiteral("Second Maker"));
    EXPECT_GT(int(pluginscan::listPluginFiles(dir.path()).size()), before);
}

// The routes are set in the engine by instance id, read by the capture and carried through JSON.
// No plug-in stands behind the id; the replaced path hook is enough for the capture to succeed.
TEST(PluginCapture, OutputRoutesTravelThroughTheProjectRecord)
{
    MainWindow window;
    PluginController* c = window.pluginController();
    c->modulePathOf = [](std::int32_t) { return QStringLiteral("/usr/lib/clap/Routed.clap"); };
    const std::int32_t id = 810901;
    morvellan::PluginState plain;
    ASSERT_TRUE(c->capturePluginState(id, QStringLiteral("Routed"), plain));
    // Without routes the key is left out of the record altogether, not written as an empty list.
    EXPECT_TRUE(plain.outputRoutes.isEmpty());
    EXPECT_FALSE(plain.toJson().contains(QStringLiteral("outputRoutes")));

    // The -1 has to survive as an entry of its own: dropping it would shift 5 and 12 to other
    // outputs.
    const std::int32_t targets[3] = {-1, 5, 12};
    engine::setPluginOutputRoutes(id, targets, 3);
    morvellan::PluginState routed;
    ASSERT_TRUE(c->capturePluginState(id, QStringLiteral("Routed"), routed));
    EXPECT_EQ(routed.outputRoutes, (QList<std::int32_t>{-1, 5, 12}));
    EXPECT_EQ(morvellan::PluginState::fromJson(routed.toJson()).outputRoutes, (QList<std::int32_t>{-1, 5, 12}));

    // Forty routes, alternating -1 and their own index: -1, 1, -1, 3 and so on. The capture cuts
    // them to 31. Since routed still holds three from before, 31 also shows that they are replaced
    // and not added to.
    std::int32_t many[40];
    for (int i = 0; i < 40; ++i)
        many[i] = i % 2 ? i : -1;
    engine::setPluginOutputRoutes(id, many, 40);
    ASSERT_TRUE(c->capturePluginState(id, QStringLiteral("Routed"), routed));
    EXPECT_EQ(routed.outputRoutes.size(), 31) << "at most 31 routes";
    // The routes belong to the engine and not to the window, so they are taken back by hand for
    // this id.
    engine::setPluginOutputRoutes(id, nullptr, 0);
}
