// The plug-in manager's own start: candidates found off the GUI thread, rows
// that are not plug-ins dropped, then one probe pass; and the delayed grab of
// an in-house editor just attached to its tab.
#include "plugins/scan/PluginCaches.h"
#include "plugins/scan/PluginCatalogue.h"
#include "services/crash/Blackbox.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/shared/PluginPictures.h"
#include "support/PictureFolders.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace {

QString freshFolder(const QString& name)
{
    return testsupport::freshSandboxFolder(QStringLiteral("background-"), name);
}

// Checks every 10 ms. qWait() runs the event loop meanwhile, so results queued from other threads
// can arrive. The condition is asked once more at the end, so one that comes true during the last
// wait still counts.
bool waitFor(const std::function<bool()>& condition, int ms = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < ms)
        QTest::qWait(10);
    return condition();
}

// rfind() with position 0 matches only at the start of a line. The log may hold lines of earlier
// tests, so callers that need an exact number compare with a count taken before.
int linesStartingWith(const char* prefix)
{
    const std::vector<std::string> lines = blackbox::lines();
    return int(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

// The record is read after close(), so its size and time are those of the finished file: 12 bytes
// of text that no loader can take as a module.
pluginscan::FileRecord writeFile(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("not a module");
    f.close();
    const QFileInfo info(path);
    return { info.absoluteFilePath(), info.size(), info.lastModified().toMSecsSinceEpoch() };
}

} // namespace

TEST(PluginBackgroundStart, OnceDropsNonPluginRowsThenProbesTheNewFiles)
{
    const QString folder = freshFolder(QStringLiteral("start"));
    QDir().mkpath(folder + QStringLiteral("/plugins"));
    // The caches and the plug-in folder are pointed into the sandbox before the catalogue is
    // loaded. The same list drives the unsetenv() calls at the end, so a name added here is also
    // taken back.
    const QList<QPair<const char*, QString>> env {
        { "MORVELLAN_PLUGIN_SCAN_CACHE", folder + QStringLiteral("/plugin-scan.json") },
        { "MORVELLAN_PLUGIN_SHELL_CACHE", folder + QStringLiteral("/plugin-shells.json") },
        { "MORVELLAN_PLUGIN_CATALOG_CACHE", folder + QStringLiteral("/plugin-catalog.json") },
        { "MORVELLAN_PLUGIN_FOLDERS", folder + QStringLiteral("/plugins") },
    };
    for (const auto& [name, value] : env)
        ::setenv(name, value.toUtf8().constData(), 1);
    pluginscan::scanCache() = {};
    blackbox::open();
    writeFile(folder + QStringLiteral("/plugins/Lone.vst3"));

    // A catalogue row whose file has no plug-in entry point.
    loadPluginCatalogOnce();
    // The file lies beside the plugins folder, not in it, so Lone.vst3 is the one file that folder
    // offers and the pass must report 1 queued.
    const pluginscan::FileRecord odd = writeFile(folder + QStringLiteral("/NotAPlugin.so"));
    pluginscan::setFileFact(odd, pluginscan::Fact::V, 0);
    PluginDescriptor row;
    row.name = QStringLiteral("NotAPlugin");
    row.path = odd.path;
    pluginscan::catalogue().append(row);

    const int launchesBefore = linesStartingWith("launch probes: ");
    PluginController controller;
    controller.startBackgroundProbe();
    controller.startBackgroundProbe(); // once per controller
    EXPECT_TRUE(controller.backgroundStartDone);
    // Both conditions are needed: the log line shows that the pass was started, the flag that it
    // is over.
    ASSERT_TRUE(waitFor([&] { return linesStartingWith("launch probes: ") > launchesBefore && !controller.probePassActive; }));
    // Gives a second start, had the repeated call caused one, time to log its line before the
    // exact count.
    QTest::qWait(50);
    EXPECT_EQ(linesStartingWith("launch probes: "), launchesBefore + 1);
    EXPECT_GE(linesStartingWith("catalogue: 1 rows were not plug-ins"), 1);
    EXPECT_TRUE(std::none_of(pluginscan::catalogue().begin(), pluginscan::catalogue().end(),
                             [&](const PluginDescriptor& d) { return d.path == odd.path; }));
    const std::vector<std::string> lines = blackbox::lines();
    // Searched from the back, so the newest pass is read and not one an earlier test logged.
    const auto pass = std::find_if(lines.rbegin(), lines.rend(), [](const std::string& l) { return l.rfind("launch probes: ", 0) == 0; });
    ASSERT_NE(pass, lines.rend());
    EXPECT_EQ(pass->rfind("launch probes: 1 queued, ", 0), 0u) << *pass;

    // A controller that goes before the candidates arrive drops them.
    auto* gone = new PluginController;
    gone->startBackgroundProbe();
    delete gone;
    // Results still under way arrive during this wait, when the controller is already deleted. The
    // variables are unset only afterwards, so that late work still sees the sandbox.
    QTest::qWait(300);
    for (const auto& entry : env)
        ::unsetenv(entry.first);
}

TEST(PluginBackgroundStart, AnAttachedEditorIsPicturedOnceItHadTimeToDraw)
{
    const QString folder = freshFolder(QStringLiteral("grab"));
    ::setenv("MORVELLAN_PLUGIN_PREVIEW_DIR", folder.toUtf8().constData(), 1);
    // The picture folder has just changed, so what was indexed for another folder must not answer
    // here.
    pictureIndexBuilt() = false;
    markHarvestPicturesStale();
    // The colours vary in both directions, so the editor is not a flat area: pixel (10, 4) has red
    // 70, green 12 and blue (10 ^ 4) * 5 = 70.
    QImage image(400, 200, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 7) & 255, (y * 3) & 255, ((x ^ y) * 5) & 255));

    // An editor still open when the delay ends gets its picture stored; one deleted earlier gets
    // none, and the pending grab must cope with its absence.
    struct Case { const char* name; bool closedFirst; bool stored; };
    for (const Case& c : { Case { "Kept Open", false, true }, Case { "Closed Early", true, false } }) {
        auto* editor = new QLabel;
        editor->setPixmap(QPixmap::fromImage(image));
        editor->resize(image.size());
        editor->show();
        const QString name = QLatin1String(c.name);
        const QString file = pluginPictureSavePath(pluginPictureSlug(name));
        captureEditorPictureLater(editor, name, 200);
        EXPECT_FALSE(QFileInfo::exists(file)) << c.name << ": not before the delay";
        if (c.closedFirst)
            delete editor;
        // The grab is due after 200 ms; 600 ms leaves room for a slow machine.
        QTest::qWait(600);
        EXPECT_EQ(QFileInfo::exists(file), c.stored) << c.name;
        if (!c.closedFirst)
            delete editor;
    }
    // Without an editor the call must simply do nothing.
    captureEditorPictureLater(nullptr, QStringLiteral("Nothing"));
    ::unsetenv("MORVELLAN_PLUGIN_PREVIEW_DIR");
}
