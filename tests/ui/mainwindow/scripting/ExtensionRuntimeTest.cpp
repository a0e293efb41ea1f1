// The window's start of the extension runtime: the bridge, the texts it
// shows, the held-back project-loaded event and the live reload's watcher.

#include "ui/mainwindow/ExtensionRuntime.h"

#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/MainWindowProjectBridge.h"
#include "ui/mainwindow/ScriptBridge.h"
#include "ui/theme/PackageServices.h"

#include "model/ProjectState.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QMessageBox>
#include <QObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Listener : Scripts::Extensions
{
    uint32_t mask = 1u << Scripts::ProjectLoaded;
    QList<QPair<int, QVariantMap>> runs;
    Scripts::ProjectBridge* bridge = nullptr;
    uint32_t hookMask() const override { return mask; }
    void runHook(int kind, const QVariantMap& payload) override { runs.append({ kind, payload }); }
    void setProjectBridge(Scripts::ProjectBridge* b) override { bridge = b; }
    QList<Scripts::MenuEntry> menuEntriesFor(const QString&, const QString&) const override { return {}; }
};

struct ExtensionRuntime : ::testing::Test
{
    Listener host;
    int watchers = 0;
    QObject* parentSeen = nullptr;
    extruntime::Reloaded reloaded;

    void SetUp() override
    {
        Scripts::setExtensions(&host);
        extruntime::hooks().startLiveReload = [this](QObject* parent, const extruntime::Reloaded& r) {
            ++watchers;
            parentSeen = parent;
            reloaded = r;
            return new QObject(parent);
        };
    }
    void TearDown() override
    {
        extruntime::hooks() = {};
        Packages::safeModeHook() = {};
        Scripts::setExtensions(nullptr);
    }
};

TEST_F(ExtensionRuntime, StartsOnceWithItsCountsAndTheHeldBackProjectLoaded)
{
    const struct {
        extruntime::Counts counts;
        const char* status; // "" : left alone
    } cases[] = {
        { { 2, 1 }, "Extensions: 2 loaded, 1 failed" },
        { { 0, 1 }, "Extensions: 0 loaded, 1 failed" },
        { { 0, 0 }, "" },
    };
    for (const auto& c : cases) {
        extruntime::hooks().startActive = [&c](const extruntime::FailureReporter& report) {
            if (c.counts.failed)
                report(QStringLiteral("com.example.bad"), QStringLiteral("it broke"));
            return c.counts;
        };
        host.runs.clear();
        MainWindow w;
        w.statusText = QStringLiteral("before");
        // A project opened before the start waits for it.
        w.pendingProjectLoaded = { { QStringLiteral("path"), QStringLiteral("/p/song.morvellan") },
                                   { QStringLiteral("name"), QStringLiteral("song") } };
        w.startExtensionRuntime();
        EXPECT_TRUE(w.extensionRuntimeStarted);
        EXPECT_TRUE(w.pendingProjectLoaded.isEmpty());
        EXPECT_EQ(host.bridge, &MainWindowProjectBridge::instance());
        EXPECT_EQ(w.statusText, *c.status ? QString::fromLatin1(c.status) : QStringLiteral("before"));
        ASSERT_EQ(host.runs.size(), 1);
        EXPECT_EQ(host.runs[0].first, int(Scripts::ProjectLoaded));
        EXPECT_EQ(host.runs[0].second.value(QStringLiteral("name")).toString(), QStringLiteral("song"));
        EXPECT_EQ(parentSeen, &w);
        w.startLiveReload(); // one watcher per window
    }
    EXPECT_EQ(watchers, 3);
    ASSERT_TRUE(reloaded);
}

TEST_F(ExtensionRuntime, NoListenerNoEventAndSafeModeLoadsNothing)
{
    int starts = 0;
    extruntime::hooks().startActive = [&starts](const extruntime::FailureReporter&) {
        ++starts;
        return extruntime::Counts { 1, 0 };
    };
    host.mask = 0;
    {
        MainWindow w;
        w.pendingProjectLoaded = { { QStringLiteral("name"), QStringLiteral("song") } };
        w.startExtensionRuntime();
        EXPECT_TRUE(host.runs.isEmpty());
        EXPECT_EQ(starts, 1);
    }
    Packages::safeModeHook() = [] { return true; };
    MainWindow w;
    w.startExtensionRuntime();
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(w.statusText, QStringLiteral("Safe mode: no extensions loaded"));
    EXPECT_EQ(w.lastToast, QStringLiteral("Safe mode: no extensions loaded"));
    EXPECT_EQ(watchers, 1); // no watcher in safe mode
}

TEST_F(ExtensionRuntime, AProjectOpenedBeforeTheStartReachesTheExtensionsOnce)
{
    int starts = 0;
    extruntime::hooks().startActive = [&starts](const extruntime::FailureReporter&) {
        ++starts;
        return extruntime::Counts { 1, 0 };
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("early.morvellan"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(morvellan::ProjectState().toJson()).toJson());
    file.close();

    MainWindow w; // queues the start
    w.modalBoxShown = [](QMessageBox*) {};
    w.loadProjectFromFile(path);
    EXPECT_TRUE(host.runs.isEmpty());
    EXPECT_EQ(w.pendingProjectLoaded.value(QStringLiteral("name")).toString(), QStringLiteral("early"));
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 1500) // the first pass starts the runtime; later passes must not send it again
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(w.extensionRuntimeStarted);
    EXPECT_EQ(starts, 1);
    ASSERT_EQ(host.runs.size(), 1);
    EXPECT_EQ(host.runs[0].second.value(QStringLiteral("path")).toString(), path);
}

} // namespace
