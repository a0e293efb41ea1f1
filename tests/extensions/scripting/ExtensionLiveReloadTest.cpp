// Live reload of a linked folder, driven poll by poll, and starting the
// active packages' scripts.

#include "extensions/scripting/ExtensionLiveReload.h"
#include "extensions/packages/PackageRecord.h"
#include "extensions/scripting/ExtensionRuntime.h"
#include "extensions/scripting/SkinScriptHost.h"
#include "ScriptPackages.h"
#include "engine/devices/MidiIo.h"
#include "../../engine/midi/FakeMidi.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

namespace {

using ExtensionLiveReload::Watcher;

using scripttest::writeFile;

// Checks how edits in a package folder turn into script reloads, with each poll made by hand so
// that no timer decides the outcome. SetUp writes a linked package into a temporary folder, makes
// the package scan return it, and collects console lines in sink and reload outcomes in reports;
// the cases edit files, poll, and compare those lists. The first poll only records the folder, a
// poll that finds a change waits, and the next poll without a further change reloads. The script
// host outlives the fixture, so TearDown must detach the callbacks that refer to it.
struct LiveReloadTest : ::testing::Test
{
    QTemporaryDir dir;
    QString folder;
    QStringList sink;
    QStringList reports; // "<id> <ok> <files>"
    Watcher watcher;
    Packages::Package package;

    void SetUp() override
    {
        // The watcher's folders are looked up by this exact string below, so the path is
        // normalised once here and then used unchanged.
        folder = QDir::cleanPath(dir.path() + QStringLiteral("/dev/com.example.live"));
        writeFile(folder + QStringLiteral("/manifest.json"),
                  R"({"format": "morvellan.package", "formatVersion": 1, "id": "com.example.live", "name": "Live",
                      "version": "1", "author": "me", "provides": ["scripts"], "entry": "scripts/main.lua",
                      "apiLevel": 1})");
        writeFile(folder + QStringLiteral("/scripts/main.lua"), "n = 1");
        qputenv("MORVELLAN_LINKED_FOLDER", folder.toUtf8());
        qputenv("MORVELLAN_PACKAGES_HOME", (dir.path() + QStringLiteral("/home")).toUtf8());
        package.id = QStringLiteral("com.example.live");
        package.name = QStringLiteral("Live");
        package.folder = folder;
        package.linked = true;
        package.valid = package.compatible = package.enabled = true;
        package.provides = package.payloads = { QStringLiteral("scripts") };
        // The hook reads the member package at each scan, so it captures the fixture and must be
        // cleared before the fixture goes.
        Packages::scanHook() = [this] { return Packages::PackageList { package }; };
        Scripts::Host::instance().setConsoleSink([this](const QString& id, int level, const QString& text) {
            sink << QStringLiteral("%1 %2: %3").arg(level).arg(id, text);
        });
        // ok prints as 1 or 0, so a good reload of one file reads com.example.live 1
        // scripts/main.lua.
        watcher.onReloaded = [this](const QString& id, bool ok, const QStringList& files) {
            reports << QStringLiteral("%1 %2 %3").arg(id).arg(ok).arg(files.join(QLatin1Char(',')));
        };
    }
    void TearDown() override
    {
        Scripts::Host::instance().unloadAll();
        // A function that does nothing replaces the sink, because the host keeps the old one when
        // it is given an empty function.
        Scripts::Host::instance().setConsoleSink([](const QString&, int, const QString&) {});
        Packages::scanHook() = {};
        qunsetenv("MORVELLAN_LINKED_FOLDER");
    }
};

TEST_F(LiveReloadTest, ABurstOfSavesGivesOneReloadAfterAQuietPoll)
{
    watcher.poll(); // the first snapshot never reloads
    EXPECT_EQ(watcher.folders.value(folder).packageId, QStringLiteral("com.example.live"))
        << qPrintable(Packages::readPackageFolder(folder, false).problem);
    // The poll after n = 22 sees a change, the poll after n = 333 sees another and starts the wait
    // again, and only the third poll, with nothing new, reloads once for both.
    writeFile(folder + QStringLiteral("/scripts/main.lua"), "n = 22");
    watcher.poll();
    writeFile(folder + QStringLiteral("/scripts/main.lua"), "n = 333");
    writeFile(folder + QStringLiteral("/.git/HEAD"), "ignored");
    writeFile(folder + QStringLiteral("/node_modules/x.js"), "ignored");
    watcher.poll();
    EXPECT_EQ(watcher.reloads, 0);
    watcher.poll();
    EXPECT_EQ(watcher.reloads, 1);
    ASSERT_EQ(reports, QStringList { QStringLiteral("com.example.live 1 scripts/main.lua") });
    EXPECT_TRUE(sink.contains(QStringLiteral("0 com.example.live: reloaded (scripts/main.lua changed)")))
        << qPrintable(sink.join('\n'));
    EXPECT_TRUE(Scripts::Host::instance().isLoaded(QStringLiteral("com.example.live")));
    // The reload has used up the pending change, so a further poll must not repeat it.
    watcher.poll();
    EXPECT_EQ(watcher.reloads, 1);

    // A file made and removed between two polls is no change.
    writeFile(folder + QStringLiteral("/tmp.lua"), "x");
    QFile::remove(folder + QStringLiteral("/tmp.lua"));
    watcher.poll();
    watcher.poll();
    EXPECT_EQ(watcher.reloads, 1);

    // A script that no longer runs is reported with the start's message.
    writeFile(folder + QStringLiteral("/scripts/main.lua"), "this is not lua");
    watcher.poll();
    watcher.poll();
    EXPECT_EQ(reports.last(), QStringLiteral("com.example.live 0 scripts/main.lua"));
    EXPECT_TRUE(sink.last().startsWith(QStringLiteral("2 com.example.live: did not reload after scripts/main.lua "
                                                      "changed: 'com.example.live': ")))
        << qPrintable(sink.last());
}

/** How often the fake's output port 0 was opened. */
static int opens(const miditest::FakeMidi& midi)
{
    return int(std::count(midi.calls.begin(), midi.calls.end(), "open out 0"));
}

TEST_F(LiveReloadTest, AReloadStartsThePackageByIdWithItsGrantedOutputOpenedFirst)
{
    miditest::FakeMidi midi;
    midi.outputs = { "Synth" };
    midiio::setMidiBackend(&midi);
    // The grant names the fake's only output, which is port 0, so one open of port 0 is expected.
    // It belongs to the reload, not to the poll that first noticed the edit.
    const QString grants = QStringLiteral("packages/grants/com.example.live/midiOut");
    QSettings().setValue(grants, QStringList { QStringLiteral("Synth") });
    watcher.poll();
    writeFile(folder + QStringLiteral("/scripts/main.lua"), "n = 2");
    watcher.poll();
    EXPECT_EQ(opens(midi), 0);
    watcher.poll();
    EXPECT_EQ(watcher.reloads, 1);
    EXPECT_EQ(opens(midi), 1);
    EXPECT_TRUE(Scripts::Host::instance().isLoaded(QStringLiteral("com.example.live")));

    // Unloading and closing still talk to the backend, and midi is a local, so the backend is
    // detached last, before midi is destroyed.
    QSettings().remove(grants);
    Scripts::Host::instance().unloadAll();
    midiio::closeOutput();
    midiio::setMidiBackend(nullptr);
}

TEST_F(LiveReloadTest, SummariesAndTheFileLimit)
{
    // One and three names are listed in full; of five, two are named and the other 5 - 2 = 3 are
    // only counted.
    const struct {
        QStringList files;
        const char* text;
    } cases[] = {
        { { QStringLiteral("a") }, "a" },
        { { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") }, "a, b, c" },
        { { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e") },
          "a, b and 3 more" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtensionLiveReload::summary(c.files), QString::fromLatin1(c.text));

    watcher.poll();
    // Written in reverse order, so the expected a.lua, b.lua shows that the changed files are
    // sorted before they are summarised.
    for (const char* name : { "e.lua", "d.lua", "c.lua", "b.lua", "a.lua" })
        writeFile(folder + QStringLiteral("/scripts/lib/") + QLatin1String(name), "return 1");
    watcher.poll();
    watcher.poll();
    EXPECT_TRUE(sink.contains(QStringLiteral("0 com.example.live: reloaded (scripts/lib/a.lua, scripts/lib/b.lua and 3 "
                                             "more changed)")))
        << qPrintable(sink.join('\n'));

    // 2001 files: one warning, no reloads; back at 2000 the changes are seen.
    for (int i = 0; i < 1993; ++i)
        writeFile(folder + QStringLiteral("/data/%1.txt").arg(i, 4, 10, QLatin1Char('0')), "x");
    // Starts as true so that the check below proves the call sets it to false. The folder holds
    // the manifest, main.lua and five library files, and 7 + 1993 = 2000 is exactly the limit.
    bool truncated = true;
    EXPECT_EQ(ExtensionLiveReload::snapshotFolder(folder, &truncated).size(), 2001 - 1);
    EXPECT_FALSE(truncated);
    writeFile(folder + QStringLiteral("/data/extra.txt"), "x");
    ExtensionLiveReload::snapshotFolder(folder, &truncated);
    EXPECT_TRUE(truncated);
    const int before = watcher.reloads;
    sink.clear();
    for (int i = 0; i < 3; ++i)
        watcher.poll();
    EXPECT_EQ(watcher.reloads, before);
    EXPECT_EQ(sink, QStringList { QStringLiteral("1 com.example.live: live reload is off for %1: it holds more than "
                                                 "2000 files (use Reload Scripts in Settings > Packages)")
                                      .arg(QDir::toNativeSeparators(folder)) });
    // With 2000 files again, the first poll finds the data files that were not yet taken in, and
    // the second, being quiet, reloads once.
    QFile::remove(folder + QStringLiteral("/data/extra.txt"));
    watcher.poll();
    watcher.poll();
    EXPECT_EQ(watcher.reloads, before + 1);
}

TEST_F(LiveReloadTest, ActivePackagesStartWithTheirFailuresReported)
{
    // Only package can load: broken raises an error, off is disabled and theme carries no scripts
    // payload. The last two are skipped without counting as failures, hence one loaded and one
    // failed.
    Packages::Package broken = package;
    broken.id = QStringLiteral("com.example.broken");
    broken.folder = dir.path() + QStringLiteral("/broken");
    writeFile(broken.folder + QStringLiteral("/scripts/main.lua"), "error('no')");
    Packages::Package off = package;
    off.id = QStringLiteral("com.example.off");
    off.enabled = false;
    Packages::Package theme = package;
    theme.id = QStringLiteral("com.example.theme");
    theme.payloads = { QStringLiteral("theme") };
    Packages::scanHook() = [&] { return Packages::PackageList { package, broken, off, theme }; };
    QStringList failures;
    const extruntime::Counts counts = Scripts::startActiveExtensions(
        [&](const QString& id, const QString& message) { failures << id + QLatin1Char(' ') + message; });
    EXPECT_EQ(counts.loaded, 1);
    EXPECT_EQ(counts.failed, 1);
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].startsWith(QStringLiteral("com.example.broken 'com.example.broken': "))) << qPrintable(failures[0]);
    Scripts::Host::instance().unloadAll();

    // The scan still returns the same four packages, so two zeros show that safe mode starts none
    // of them and reports no failure either.
    Packages::safeModeHook() = [] { return true; };
    const extruntime::Counts safe = Scripts::startActiveExtensions({});
    Packages::safeModeHook() = {};
    EXPECT_EQ(safe.loaded + safe.failed, 0);
    EXPECT_FALSE(Scripts::Host::instance().isLoaded(package.id));
    midiio::closeOutput(); // the start listed the system's ports; later cases list their own
}

} // namespace
