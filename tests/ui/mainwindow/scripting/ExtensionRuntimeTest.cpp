// The window's start of the extension runtime: the bridge, the texts it
// shows, the held-back project-loaded event and the live reload's watcher.

#include "ui/mainwindow/extensions/ExtensionRuntime.h"

#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/project/MainWindowProjectBridge.h"
#include "ui/shared/ScriptBridge.h"
#include "ui/mainwindow/layout/WindowLayouts.h"
#include "ui/skin/SkinScriptSide.h"
#include "ui/theme/Appearance.h"
#include "ui/theme/LayoutIO.h"
#include "ui/theme/PackageServices.h"
#include "ui/theme/ThemeFile.h"
#include "ui/theme/ThemePalette.h"
#include "ui/settings/ThemeFiles.h"

#include "model/ProjectState.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QMessageBox>
#include <QObject>
#include <QTemporaryDir>

#include "tests/support/WriteFile.h"

#include <gtest/gtest.h>

namespace {

// Drives a real MainWindow through the start of the extension runtime and through live reloads,
// with its collaborators replaced. The Listener records the hook runs and the bridge it is handed,
// while lambdas in the extruntime, Packages and skinparts hooks count calls or return made-up
// packages. Those hooks are shared by the whole process, so they have to be set before the window
// call that reads them and cleared again afterwards. What a test sees is the window's toast and
// status text, the shared console and the recorded runs.
struct Listener : Scripts::Extensions
{
    // One bit per hook kind, at the position of the kind's number. A test that sets the mask to 0
    // stands for extensions that want no event, and the window then has to skip runHook.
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
    // The QObject the window passes as the watcher's parent, kept so that a test can compare it
    // with the window itself.
    QObject* parentSeen = nullptr;
    extruntime::Reloaded reloaded;

    void SetUp() override
    {
        Scripts::setExtensions(&host);
        // Stands in for the watcher factory. The returned object is parented to the window, so Qt
        // deletes it with the window and nothing here has to free it. The callback is kept to show
        // later that the window passed a callable one.
        extruntime::hooks().startLiveReload = [this](QObject* parent, const extruntime::Reloaded& r) {
            ++watchers;
            parentSeen = parent;
            reloaded = r;
            return new QObject(parent);
        };
    }
    void TearDown() override
    {
        // The hooks hold lambdas that capture the fixture and locals of a test by pointer or
        // reference. Left in place, they would be called by the next test after those objects are
        // gone.
        extruntime::hooks() = {};
        Packages::safeModeHook() = {};
        // The registered pointer refers to a member of this fixture, so it is withdrawn before the
        // fixture is destroyed.
        Scripts::setExtensions(nullptr);
    }
};

TEST_F(ExtensionRuntime, StartsOnceWithItsCountsAndTheHeldBackProjectLoaded)
{
    // A start with failures but nothing loaded still gives a summary. Only when both counts are 0
    // does the status line keep its earlier text.
    const struct {
        extruntime::Counts counts;
        const char* status; // "" : left alone
    } cases[] = {
        { { 2, 1 }, "Extensions: 2 loaded, 1 failed" },
        { { 0, 1 }, "Extensions: 0 loaded, 1 failed" },
        { { 0, 0 }, "" },
    };
    for (const auto& c : cases) {
        // The failure is reported from inside the start, before the counts are returned. The
        // summary therefore has to be written last, or the status line would end with the failure
        // text instead of the counts.
        extruntime::hooks().startActive = [&c](const extruntime::FailureReporter& report) {
            if (c.counts.failed)
                report(QStringLiteral("com.example.bad"), QStringLiteral("it broke"));
            return c.counts;
        };
        host.runs.clear();
        // A new window for each row, because the started flag and the watcher belong to one
        // window. The start is called directly here rather than left to the event loop.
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
        // The runs were cleared for this row, so a size of 1 means the held-back event went out
        // exactly once during the start.
        ASSERT_EQ(host.runs.size(), 1);
        EXPECT_EQ(host.runs[0].first, int(Scripts::ProjectLoaded));
        EXPECT_EQ(host.runs[0].second.value(QStringLiteral("name")).toString(), QStringLiteral("song"));
        EXPECT_EQ(parentSeen, &w);
        w.startLiveReload(); // one watcher per window
    }
    // Three windows with one watcher each. The second call to startLiveReload in each pass would
    // make this 6 if the window did not remember its watcher.
    EXPECT_EQ(watchers, 3);
    ASSERT_TRUE(reloaded);
    MainWindow w;
    // Both texts carry the reason alone; the extension's id does not appear in them.
    w.reportExtensionFailure(QStringLiteral("com.example.bad"), QStringLiteral("it broke"));
    EXPECT_EQ(w.lastToast, QStringLiteral("Extension failed: it broke"));
    EXPECT_EQ(w.statusText, w.lastToast);
}

TEST_F(ExtensionRuntime, NoListenerNoEventAndSafeModeLoadsNothing)
{
    int starts = 0;
    extruntime::hooks().startActive = [&starts](const extruntime::FailureReporter&) {
        ++starts;
        return extruntime::Counts { 1, 0 };
    };
    // Without a subscribed kind the runtime still starts, which is why starts is 1 below while the
    // runs stay empty.
    host.mask = 0;
    {
        MainWindow w;
        w.pendingProjectLoaded = { { QStringLiteral("name"), QStringLiteral("song") } };
        w.startExtensionRuntime();
        EXPECT_TRUE(host.runs.isEmpty());
        EXPECT_EQ(starts, 1);
    }
    // The counting startActive from above stays installed, so starts remaining at 1 shows that
    // safe mode ends the start before any package is loaded. The single watcher counted at the end
    // belongs to the first window.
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
    // A default project written through its own serializer gives a file the loader accepts. The
    // project's name is expected to be the file's base name, \"early\".
    file.write(QJsonDocument(morvellan::ProjectState().toJson()).toJson());
    file.close();

    MainWindow w; // queues the start
    w.modalBoxShown = [](QMessageBox*) {};
    w.loadProjectFromFile(path);
    // No events have been processed yet, so the queued start has not run and the load can only be
    // held back.
    EXPECT_TRUE(host.runs.isEmpty());
    EXPECT_EQ(w.pendingProjectLoaded.value(QStringLiteral("name")).toString(), QStringLiteral("early"));
    // The loop runs for its full time instead of stopping at the first event, since a second start
    // or a repeated delivery would show up only on a later pass.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 1500) // the first pass starts the runtime; later passes must not send it again
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(w.extensionRuntimeStarted);
    EXPECT_EQ(starts, 1);
    ASSERT_EQ(host.runs.size(), 1);
    EXPECT_EQ(host.runs[0].second.value(QStringLiteral("path")).toString(), path);
}

TEST_F(ExtensionRuntime, ALiveReloadWearsAppliesAndSaysWhatChanged)
{
    QTemporaryDir dir;
    // Builds a package that qualifies in every respect, with its folder created on disk. The same
    // list fills provides and payloads, so what the package claims and what it holds agree.
    auto package = [&dir](const char* id, const char* name, QStringList provides) {
        Packages::Package p;
        p.id = QString::fromLatin1(id);
        p.name = QString::fromLatin1(name);
        p.folder = dir.filePath(p.id);
        p.valid = p.compatible = p.enabled = true;
        p.provides = p.payloads = std::move(provides);
        QDir().mkpath(p.folder);
        return p;
    };
    const Packages::Package look = package("com.t.look", "Look", { "theme", "skin" });
    const Packages::Package desk = package("com.t.desk", "Desk", { "layout" });
    const Packages::Package other = package("com.t.other", "Other", { "theme", "layout" });
    // Three packages for three situations: look is the session's theme and the worn skin, desk is
    // the active layout, and other offers both kinds but is neither. The reload decides from this
    // whether to apply a change or merely to mention it.
    Packages::scanHook() = [&] { return Packages::PackageList { look, desk, other }; };
    Packages::sessionThemeId() = look.id;
    Packages::setActiveLayoutId(desk.id);
    // TearDown does not touch the wear hooks, so the test copies them here and puts them back at
    // its end.
    const skinparts::WearHooks kept = skinparts::wearHooks();
    QStringList worn;
    skinparts::wearHooks().worn = [] { return true; };
    skinparts::wearHooks().wornId = [&look] { return look.id; };
    skinparts::wearHooks().wornFolder = [&look] { return look.folder; };
    skinparts::wearHooks().wornHasScript = [] { return false; };
    // Wearing and taking off write to one list, so a test can see which of them happened and in
    // what order.
    skinparts::wearHooks().wear = [&worn](const Packages::Package& p) { worn << p.id; };
    skinparts::wearHooks().takeOff = [&worn] { worn << QStringLiteral("off"); };
    const QByteArray edited = writeThemeJson(QStringLiteral("Edited Look"), currentPalette(), true);
    writeFile(look.themeJsonPath(), edited);
    writeFile(desk.folder + QStringLiteral("/layout.json"), writeLayoutJson(QStringLiteral("Desk"), LayoutIO::State()));
    // The console is shared and keeps its earlier entries, so a caller notes its size first and
    // gets back what was added since. Each entry becomes \"level source: message\", for example
    // \"2 com.t.look: ...\" for a theme that could not be applied.
    auto consoleSince = [](qsizetype from) {
        QStringList out;
        const QList<skinparts::ConsoleEntry>& all = skinparts::console().entries;
        for (qsizetype i = from; i < all.size(); ++i)
            out << QStringLiteral("%1 %2: %3").arg(all[i].level).arg(all[i].source, all[i].message);
        return out;
    };

    MainWindow w;
    // The toast names the last thing applied: look changes both its skin and its theme, and the
    // theme's text is the one left. For other, theme.json and layout.json each give a console hint
    // while skin/a.png gives none.
    const struct {
        const char* id;
        bool ok;
        QStringList files;
        const char* toast;
        QStringList console;
    } cases[] = {
        { "", false, {}, "Extension did not reload: a linked folder (see Settings > Packages > Console)", {} },
        { "com.t.desk", false, {}, "Extension did not reload: com.t.desk (see Settings > Packages > Console)", {} },
        { "com.t.look", true, { "skin/skin.json", "theme.json" }, "Theme updated: com.t.look", {} },
        { "com.t.desk", true, { "layout.json" }, "Layout updated: com.t.desk", {} },
        { "com.t.other", true, { "layout.json", "skin/a.png", "theme.json" }, "Extension reloaded: com.t.other",
          { "0 com.t.other: theme.json changed; pick this theme in Browser > Extensions > Themes to see edits as you "
            "save",
            "0 com.t.other: layout.json changed; apply this layout from Browser > Extensions > Layouts to see edits as "
            "you save" } },
    };
    for (const auto& c : cases) {
        // A name no package uses, so a changed value afterwards can come only from a theme applied
        // by this reload.
        theme::currentThemeName() = QStringLiteral("before");
        worn.clear();
        const qsizetype from = skinparts::console().entries.size();
        w.handleLiveReload(QString::fromLatin1(c.id), c.ok, c.files);
        EXPECT_EQ(w.lastToast, QString::fromLatin1(c.toast)) << c.id;
        EXPECT_EQ(w.statusText, w.lastToast);
        EXPECT_EQ(consoleSince(from), c.console) << c.id;
        const bool lookSaved = QString::fromLatin1(c.id) == look.id;
        EXPECT_EQ(worn, lookSaved ? QStringList { look.id } : QStringList()) << c.id;
        EXPECT_EQ(theme::currentThemeName(), lookSaved ? QStringLiteral("Edited Look") : QStringLiteral("before"));
    }

    // The file as it was applied, or as the program wrote it, is no edit: nothing is shown or applied.
    for (const bool written : { false, true }) {
        // The first pass leaves the file as the loop above applied it. The second writes new
        // content through writeThemeFile, the program's own writer, and even the new name \"Saved
        // Here\" must then not count as an edit.
        if (written)
            ASSERT_TRUE(writeThemeFile(look.themeJsonPath(), QStringLiteral("Saved Here"), currentPalette()));
        theme::currentThemeName() = QStringLiteral("before");
        w.lastToast = QStringLiteral("unchanged");
        const qsizetype from = skinparts::console().entries.size();
        w.handleLiveReload(look.id, true, { QStringLiteral("theme.json") });
        EXPECT_EQ(theme::currentThemeName(), QStringLiteral("before")) << written;
        EXPECT_EQ(w.lastToast, QStringLiteral("unchanged")) << written;
        EXPECT_EQ(consoleSince(from), QStringList()) << written;
    }
    // The skin's toast stays when the theme file is no edit; a skin file alone ends with the reload.
    worn.clear();
    // The image changed, so the skin is worn again. The theme file still holds what the program
    // wrote itself, so it adds no toast of its own.
    w.handleLiveReload(look.id, true, { QStringLiteral("skin/a.png"), QStringLiteral("theme.json") });
    EXPECT_EQ(worn, QStringList { look.id });
    EXPECT_EQ(w.lastToast, QStringLiteral("Skin updated: com.t.look"));
    w.handleLiveReload(look.id, true, { QStringLiteral("skin/a.png") });
    EXPECT_EQ(w.lastToast, QStringLiteral("Extension reloaded: com.t.look"));
    // An edit by hand is applied again.
    writeFile(look.themeJsonPath(), writeThemeJson(QStringLiteral("By Hand"), currentPalette(), true));
    // The file was written here with the plain writeFile helper instead of writeThemeFile. The
    // reload therefore sees content it neither applied nor wrote, and treats it as an edit.
    w.handleLiveReload(look.id, true, { QStringLiteral("theme.json") });
    EXPECT_EQ(w.lastToast, QStringLiteral("Theme updated: com.t.look"));
    EXPECT_EQ(theme::currentThemeName(), QStringLiteral("By Hand"));
    // A broken file or layout stops with the reason.
    writeFile(look.themeJsonPath(), "{ not json");
    writeFile(desk.folder + QStringLiteral("/layout.json"), "[");
    qsizetype from = skinparts::console().entries.size();
    w.handleLiveReload(look.id, true, { QStringLiteral("theme.json") });
    EXPECT_EQ(w.lastToast, QStringLiteral("Theme not applied: theme.json could not be read (is it valid JSON?)"));
    EXPECT_EQ(consoleSince(from),
              QStringList { "2 com.t.look: theme not applied: theme.json could not be read (is it valid JSON?)" });
    from = skinparts::console().entries.size();
    // The two failures differ in where the reason appears: the theme's toast includes it, while
    // the layout's toast names the package and leaves the reason to the console.
    w.handleLiveReload(desk.id, true, { QStringLiteral("layout.json") });
    EXPECT_EQ(w.lastToast, QStringLiteral("Layout not applied: com.t.desk"));
    EXPECT_EQ(consoleSince(from), QStringList { "2 com.t.desk: layout.json could not be applied (is it valid JSON?)" });

    // A skin that no longer qualifies is taken off.
    Packages::Package broken = look;
    // Same id and folder as the worn skin, but disabled. The reload still recognises it as the
    // worn one, finds that it does not qualify, and calls takeOff instead of wear.
    broken.enabled = false;
    Packages::scanHook() = [&] { return Packages::PackageList { broken }; };
    worn.clear();
    w.handleLiveReload(look.id, true, { QStringLiteral("skin/skin.json") });
    EXPECT_EQ(worn, QStringList { QStringLiteral("off") });

    // The wear hooks, the scan hook, the session theme and the active layout outlive the window,
    // and TearDown resets none of them.
    skinparts::wearHooks() = kept;
    Packages::scanHook() = {};
    Packages::sessionThemeId().clear();
    Packages::setActiveLayoutId(QString());
}

} // namespace
