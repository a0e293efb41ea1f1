// The browser's Extensions, Layouts, Themes and Get Extensions levels: their
// texts and entries from the package list, the store's shelf against a
// loopback server with clicks on its cards, applying a built-in theme and
// sharing a theme package; pictures of each level.
#include "StoreTestSupport.h"
#include "../../ui/browser/CardStyleGuard.h"

#include "app/core/SettingsKeys.h"
#include "extensions/packages/PackageArchive.h"
#include "extensions/packages/PackageState.h"
#include "extensions/store/BrowserStore.h"
#include "extensions/store/ExtensionShelf.h"
#include "ui/browser/BrowserPanel.h"
#include "ui/browser/BuiltInLayouts.h"
#include "ui/browser/ExtensionLevels.h"
#include "ui/browser/NavCards.h"
#include "ui/browser/NavStack.h"
#include "ui/theme/Appearance.h"
#include "ui/theme/BuiltInThemes.h"
#include "ui/theme/LayoutIO.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiPrefs.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QVBoxLayout>

#include <optional>

using namespace storetest;

namespace {

// A shown browser panel, 320 wide, in a fixed theme and without animation, so that texts and
// pictures come out alike on each run. The look guard is declared before the panel, so it is
// destroyed after it and the card style holds for the panel's whole life.
struct Panel
{
    /** A card style of −1 keeps the theme's own. */
    explicit Panel(int height, int cardStyle = -1)
    {
        saved = uiprefs::current().animatePanels;
        // This preference is shared by the whole process, so the old value is kept in saved and
        // put back by the destructor.
        uiprefs::current().animatePanels = false;
        theme::applyBuiltInTheme(1);
        theme::applyAppearance();
        if (cardStyle >= 0)
            look.emplace(cardStyle);
        panel.resize(320, height);
        panel.build({});
        panel.show();
        QApplication::processEvents();
    }
    ~Panel() { uiprefs::current().animatePanels = saved; }
    // Goes from the home level through the Extensions card to the titled level, so
    // open("Extensions") follows the path Extensions, Extensions. A level reads the package list
    // when it is opened, which is why tests change the list or safe mode and then call this again.
    // The returned widget belongs to the panel and should not be used after the path changes.
    QWidget* open(const QString& title)
    {
        panel.openPath({ "Extensions", title });
        settle();
        return panel.navStack->top();
    }
    static void settle()
    {
        // processEvents alone does not carry out deleteLater requests made at this loop level, so
        // they are sent explicitly. Handling one round can post further events or deletions, hence
        // three rounds.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QApplication::processEvents();
        }
    }
    bool shoot(const QString& name)
    {
        settle();
        return panel.grab().save(artefact(name));
    }
    std::optional<LookGuard> look;
    BrowserPanel panel;
    bool saved = true;
};

// A level is a scroll area around its content. Anything else, null included, gives null, which the
// callers have to check.
QWidget* contentOf(QWidget* level)
{
    auto* area = qobject_cast<QScrollArea*>(level);
    return area ? area->widget() : nullptr;
}

/** The level's rows in order: labels, buttons and entries ("name | placeholder"). */
QStringList rows(QWidget* level)
{
    QStringList out;
    QWidget* content = contentOf(level);
    if (!content || !content->layout())
        return out;
    QLayout* layout = content->layout();
    // Spacers and nested layouts have no widget and are skipped. A widget of an unexpected kind is
    // written as its class name in angle brackets, so a stray row makes the comparison fail and
    // does not go unnoticed.
    for (int i = 0; i < layout->count(); ++i) {
        QWidget* w = layout->itemAt(i)->widget();
        if (auto* label = qobject_cast<QLabel*>(w))
            out << label->text();
        else if (auto* button = qobject_cast<QPushButton*>(w))
            out << "[" + button->text() + "]";
        else if (auto* entry = dynamic_cast<browsernav::LeafEntry*>(w))
            out << entry->name + " | " + entry->placeholder;
        else if (w)
            out << "<" + QString::fromLatin1(w->metaObject()->className()) + ">";
    }
    return out;
}

// The entries alone, in layout order. Positions here leave out headings and buttons, so they
// differ from those in rows(): on the Layouts level the first entry is number 0 here but row 2
// there.
QList<browsernav::LeafEntry*> entries(QWidget* level)
{
    QList<browsernav::LeafEntry*> out;
    QWidget* content = contentOf(level);
    for (int i = 0; content && i < content->layout()->count(); ++i)
        if (auto* e = dynamic_cast<browsernav::LeafEntry*>(content->layout()->itemAt(i)->widget()))
            out << e;
    return out;
}

// Makes a package record in memory that is valid, compatible and enabled; a test then clears the
// one flag it is about. The folder stays empty unless the level has to read a file such as
// theme.json from it.
Packages::Package record(const QString& id, const QString& name, const QStringList& provides, const QString& folder = {})
{
    Packages::Package p;
    p.id = id;
    p.name = name;
    p.version = "1.0";
    p.author = "Maker";
    p.provides = provides;
    p.folder = folder;
    p.valid = p.compatible = p.enabled = true;
    return p;
}

// Replaces what the levels ask of the running program: the package list, safe mode, and which
// scripts are loaded or have failed. Tests set these through the helpers and the two id lists,
// then open a level and read its rows.
class Levels : public StoreFixture
{
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        extstore::placeInBrowser();
        // Both hooks look at the lists when they are called, so a test may fill failing and
        // running after the fixture is set up, as long as it does so before opening the level.
        browserext::hooks().scriptError = [this](const QString& id) { return failing.contains(id) ? "boom" : QString(); };
        browserext::hooks().scriptLoaded = [this](const QString& id) { return running.contains(id); };
        savedSafe = Packages::safeModeHook();
    }
    void TearDown() override
    {
        // The script hooks hold a pointer to this fixture, so they are cleared before it goes
        // away.
        browserext::hooks() = {};
        Packages::safeModeHook() = savedSafe;
        StoreFixture::TearDown();
    }
    void usePackages(const Packages::PackageList& list)
    {
        // The list is copied into the hook, so the caller's own list may go out of scope. A level
        // that is already open keeps its rows until it is opened again.
        Packages::scanHook() = [list] { return list; };
    }
    void setSafeMode(bool on)
    {
        Packages::safeModeHook() = [on] { return on; };
    }
    QStringList failing, running;
    std::function<bool()> savedSafe;
};

TEST_F(Levels, ExtensionsLevelListsScriptPackagesWithTheirState)
{
    Panel p(600);
    usePackages({});
    EXPECT_EQ(rows(p.open("Extensions")),
              (QStringList { "Extensions", "No packages are installed. Install a .mvpkg from Settings > Packages, or drag "
                                           "one onto the Morvellan window." }));
    // There is a package now, but none with scripts, which calls for a different text than having
    // no packages at all.
    usePackages({ record("com.test.theme", "Theme", { "theme" }) });
    EXPECT_EQ(rows(p.open("Extensions")),
              (QStringList { "Extensions", "No installed package provides scripts. Themes and layouts are on the levels "
                                           "above; open Settings > Packages to see everything installed." }));

    // Broken is both invalid and disabled, and its row reads "failed to load": the load state is
    // tested before the enabled flag.
    Packages::Package broken = record("com.test.broken", "Broken", { "scripts" });
    broken.valid = false;
    broken.enabled = false;
    Packages::Package old = record("com.test.old", "Old", { "scripts" });
    old.compatible = false;
    Packages::Package off = record("com.test.off", "Off", { "scripts" });
    off.enabled = false;
    usePackages({ broken, old, off, record("com.test.run", "Runner", { "scripts" }),
                  record("com.test.fail", "Failing", { "scripts" }), record("com.test.plain", "Plain", { "scripts", "theme" }),
                  record("com.test.theme", "Theme", { "theme" }) });
    // Failing is in both lists and reads "its script failed", so an error outranks being loaded.
    // Plain is in neither list and falls through to "enabled". The package that only provides a
    // theme gets no row, which leaves 6 entries out of 7 packages.
    running = { "com.test.run", "com.test.fail" };
    failing = { "com.test.fail" };
    int opened = 0;
    p.panel.openPackageSettings = [&] { ++opened; };
    const QString managed = "Installed extensions are managed in Settings > Packages - enable, disable, remove, grant MIDI "
                            "devices and read their output there. Click one to open it.";
    QWidget* level = p.open("Extensions");
    EXPECT_EQ(rows(level), (QStringList { "Extensions", "Broken | Maker  -  v1.0  -  failed to load",
                                          "Old | Maker  -  v1.0  -  not compatible with this build",
                                          "Off | Maker  -  v1.0  -  disabled", "Runner | Maker  -  v1.0  -  running",
                                          "Failing | Maker  -  v1.0  -  its script failed",
                                          "Plain | Maker  -  v1.0  -  enabled", managed }));
    EXPECT_TRUE(p.shoot("ext_level_states_320x600.png"));
    QList<browsernav::LeafEntry*> list = entries(level);
    ASSERT_EQ(list.size(), 6);
    // An entry's seed is its position among the entries, counted from 0.
    EXPECT_EQ(list[2]->seed, 2);
    // Even a package that failed to load opens the package settings when it is clicked.
    QTest::mouseClick(list[0], Qt::LeftButton);
    EXPECT_EQ(opened, 1);

    // Safe mode replaces the text only for packages that could otherwise run. Broken, Old and Off
    // keep their own reasons because those are tested first. The slice of 6 from row 1 skips the
    // title and the closing hint.
    setSafeMode(true);
    EXPECT_EQ(rows(p.open("Extensions")).mid(1, 6),
              (QStringList { "Broken | Maker  -  v1.0  -  failed to load",
                             "Old | Maker  -  v1.0  -  not compatible with this build",
                             "Off | Maker  -  v1.0  -  disabled", "Runner | Maker  -  v1.0  -  blocked by safe mode",
                             "Failing | Maker  -  v1.0  -  blocked by safe mode",
                             "Plain | Maker  -  v1.0  -  blocked by safe mode" }));
}

// Scripting is switched off once per process, so this runs in a child of its own.
TEST_F(Levels, ScriptingSwitchedOffReadsSoAfterTheLoadStates)
{
    // The parent run starts this same program with the variable set to 0 and a filter for this
    // test alone. In the child the condition is false, so it goes on to the real checks and starts
    // no further process. The parent passes if the child exits with 0, and prints the child's
    // output if it does not.
    if (qgetenv("MORVELLAN_EXTENSIONS") != "0") {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("MORVELLAN_EXTENSIONS", "0");
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    { "--gtest_filter=Levels.ScriptingSwitchedOffReadsSoAfterTheLoadStates" });
        ASSERT_TRUE(child.waitForFinished(120000));
        EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString();
        return;
    }
    Panel p(400);
    Packages::Package broken = record("com.test.broken", "Broken", { "scripts" });
    broken.valid = false;
    usePackages({ broken, record("com.test.run", "Runner", { "scripts" }) });
    // Runner is reported as loaded, yet the row must name the switch: it is tested before the
    // running state.
    running = { "com.test.run" };
    EXPECT_EQ(rows(p.open("Extensions")).mid(1, 2),
              (QStringList { "Broken | Maker  -  v1.0  -  failed to load",
                             "Runner | Maker  -  v1.0  -  scripting is switched off (MORVELLAN_EXTENSIONS=0)" }));
    // With both in force safe mode is the reason shown, so the order is load state, safe mode,
    // switch, script state. Row 2 is Runner, after the title and Broken.
    setSafeMode(true);
    EXPECT_EQ(rows(p.open("Extensions")).at(2), "Runner | Maker  -  v1.0  -  blocked by safe mode");
}

TEST(LayoutPresets, TheSixPresetsChangeOnlyTheirFields)
{
    const QList<LayoutIO::NamedLayout>& presets = builtInLayoutPresets();
    ASSERT_EQ(presets.size(), 6);
    const QStringList names { "Morvellan (default)", "FL Studio style", "Ableton Live style", "Pro Tools style",
                              "Studio One style", "REAPER style" };
    const QStringList lines { "Assets left, browser right.", "Browser left, step sequencer open.",
                              "Browser left, editor at the bottom.", "No browser; wide edit window.",
                              "Browser right, wide arrangement.", "Mixer at the bottom, no browser." };
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(presets[i].name, names[i]);
        EXPECT_EQ(presets[i].description, lines[i]);
    }
    // A default state is the yardstick: fields a preset does not set must still equal it.
    const LayoutIO::State d;
    const QStringList browserFirst { "browser", "assets", "trackHeaders", "timeline" };
    const LayoutIO::State& fl = presets[1].state;
    EXPECT_EQ(fl.mainSplitterOrder, browserFirst);
    // The sizes are given pane by pane in the order above: browser 240, assets 210, track headers
    // 180, timeline 1010. They need no common total; these add up to 1640, the Studio One ones to
    // 1760.
    EXPECT_EQ(fl.mainSplitterSizes, (QList<int> { 240, 210, 180, 1010 }));
    EXPECT_EQ(fl.leftSidebarTab, 0);
    EXPECT_TRUE(fl.stepSequencerOpen);
    EXPECT_FALSE(fl.mixerOpen);
    EXPECT_EQ(fl.browserVisible, d.browserVisible);
    const LayoutIO::State& live = presets[2].state;
    EXPECT_EQ(live.mainSplitterSizes, (QList<int> { 300, 190, 180, 970 }));
    EXPECT_TRUE(live.pianoRollDockOpen);
    EXPECT_EQ(live.pianoRollDockHeight, 300);
    EXPECT_EQ(live.centerSplitterSizes, (QList<int> { 520, 300 }));
    EXPECT_EQ(live.mixerOpen, d.mixerOpen);
    EXPECT_FALSE(presets[3].state.browserVisible);
    // A preset without a browser clears the visible flag and also gives the last pane a size of 0,
    // here and in the REAPER preset.
    EXPECT_EQ(presets[3].state.mainSplitterSizes, (QList<int> { 190, 180, 1290, 0 }));
    EXPECT_EQ(presets[4].state.mainSplitterSizes, (QList<int> { 200, 180, 1000, 380 }));
    EXPECT_EQ(presets[4].state.rightSidebarTab, 0);
    EXPECT_EQ(presets[4].state.mainSplitterOrder, d.mainSplitterOrder);
    const LayoutIO::State& reaper = presets[5].state;
    EXPECT_FALSE(reaper.browserVisible);
    EXPECT_EQ(reaper.mainSplitterSizes, (QList<int> { 180, 180, 1300, 0 }));
    EXPECT_TRUE(reaper.mixerOpen);
    EXPECT_EQ(reaper.mixerPlacement, "docked");
    EXPECT_EQ(reaper.outerSplitterSizes, (QList<int> { 520, 300 }));
    EXPECT_EQ(presets[0].state.mainSplitterSizes, d.mainSplitterSizes);
}

TEST_F(Levels, LayoutsLevelOffersTheBuiltInsAndReadableLayoutPackages)
{
    // Writes a layout package to disk and returns its record. A null byte array means no
    // layout.json at all, which differs from a file with bad content; the folder is still made, so
    // only the file is absent.
    const auto layoutPackage = [&](const QString& id, const QString& name, const QByteArray& file) {
        const QString folder = work.filePath("layouts/" + id);
        if (!file.isNull())
            pkgtest::writeFile(folder + "/layout.json", file);
        QDir().mkpath(folder);
        return record(id, name, { "layout" }, folder);
    };
    LayoutIO::State wide;
    wide.mainSplitterSizes = { 100, 100, 1400, 200 };
    // Off has a perfectly readable layout, so being disabled is the one reason for it to be absent
    // from the level.
    Packages::Package off = layoutPackage("com.test.off", "Off", writeLayoutJson("Off", wide));
    off.enabled = false;
    usePackages({ layoutPackage("com.test.wide", "Wide Desk", writeLayoutJson("Inside name", wide)),
                  layoutPackage("com.test.unnamed", "", writeLayoutJson("x", wide)),
                  layoutPackage("com.test.bad", "Bad", "{ not json"), layoutPackage("com.test.none", "None", QByteArray()),
                  off });
    Panel p(800);
    QStringList applied, packagesApplied;
    int created = 0;
    p.panel.applyBuiltInLayout = [&](const QString& n) { applied << n; };
    p.panel.applyPackageLayout = [&](const QString& id) { packagesApplied << id; };
    p.panel.newWorkspacePackage = [&] { ++created; };
    QWidget* level = p.open("Layouts");
    const QString unavailable = " | Preview unavailable";
    // Bad, None and Off have no row: a package is offered only if it is enabled and its layout can
    // be read. The row shows the package's name, not the "Inside name" stored in the file, and the
    // id where the name is empty.
    EXPECT_EQ(rows(level), (QStringList { "[+  New Layout Package...]", "Built in", "Morvellan (default)" + unavailable,
                                          "FL Studio style" + unavailable, "Ableton Live style" + unavailable,
                                          "Pro Tools style" + unavailable, "Studio One style" + unavailable,
                                          "REAPER style" + unavailable, "Packages", "Wide Desk" + unavailable,
                                          "com.test.unnamed" + unavailable }));
    EXPECT_TRUE(p.shoot("layouts_level_320x800.png"));
    const QList<browsernav::LeafEntry*> list = entries(level);
    // Six presets and two packages. The seed counts on across the headings, so the last package
    // has 7.
    ASSERT_EQ(list.size(), 8);
    for (browsernav::LeafEntry* e : list) {
        EXPECT_TRUE(bool(e->previewPainter));
        EXPECT_DOUBLE_EQ(e->aspect, 1.6);
    }
    EXPECT_EQ(list[7]->seed, 7);
    // Entry 3 is a preset and is passed on by its name; entry 6 is the first package and is passed
    // on by its id. The two go to separate callbacks.
    QTest::mouseClick(list[3], Qt::LeftButton);
    QTest::mouseClick(list[6], Qt::LeftButton);
    auto* button = qobject_cast<QPushButton*>(contentOf(level)->layout()->itemAt(0)->widget());
    ASSERT_TRUE(button);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(applied, QStringList { "Pro Tools style" });
    EXPECT_EQ(packagesApplied, QStringList { "com.test.wide" });
    EXPECT_EQ(created, 1);
    // A miniature paints its state: the piano-roll drawer of the Ableton preset shows.
    QImage picture(320, 200, QImage::Format_ARGB32_Premultiplied);
    // The picture starts out transparent, so any alpha at its centre shows that the painter drew
    // there. At 320 x 200 it has the entries' aspect of 1.6.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    list[2]->previewPainter(painter, picture.rect());
    painter.end();
    EXPECT_NE(picture.pixelColor(160, 100).alpha(), 0);

    // The 8 rows are the button, the "Built in" heading and six presets. The "Packages" heading
    // goes together with its entries.
    setSafeMode(true);
    EXPECT_EQ(rows(p.open("Layouts")).size(), 8) << "no layout package in safe mode";
}

// Adds a local server with a package list and two archives to the level fixture. These tests run
// the real path from the list through download and install, so they use the real scanner and not
// usePackages.
class Shelves : public Levels, protected ServedPackages
{
protected:
    void SetUp() override
    {
        Levels::SetUp();
        Packages::installScanner();
        // A fatal failure inside a helper only leaves that helper. The macro makes SetUp stop as
        // well, so nothing below runs on a half-made server.
        ASSERT_NO_FATAL_FAILURE(servePackages(work));
        QJsonObject scriptEntry = entryJson("com.test.script", "Script Tool", "1.0", "community", "script.mvpkg", script, true);
        pkgtest::writeFile(served + "/list.json",
                           key.envelope(listPayload({ entryJson("com.test.theme", "Night Theme", "1.0", "reviewed",
                                                                "theme.mvpkg", theme),
                                                      scriptEntry })));
    }
    void TearDown() override
    {
        // The server goes first, while the folders of the base fixture still exist.
        server.reset();
        Levels::TearDown();
    }
    extshelf::Shelf* shelfOf(QWidget* level)
    {
        QWidget* content = contentOf(level);
        return content ? content->findChild<extshelf::Shelf*>() : nullptr;
    }
    // Collects the labels that would show if the shelf itself were shown. Labels that have been
    // hidden, for example from a section no longer in use, are left out, so the result is what a
    // user would read.
    QStringList sectionTexts(extshelf::Shelf* shelf)
    {
        QStringList out;
        for (QLabel* l : shelf->sectionsContainer->findChildren<QLabel*>())
            if (l->isVisibleTo(shelf))
                out << l->text();
        return out;
    }
};

TEST_F(Shelves, CardsInstallFromTheListAndReportEachEnd)
{
    // The address has to be set before the level is opened, because opening it starts the request.
    qputenv("MORVELLAN_EXTENSIONS_URL", server->url("list.json").toUtf8());
    Panel p(800);
    QWidget* level = p.open("Get Extensions");
    extshelf::Shelf* shelf = shelfOf(level);
    ASSERT_TRUE(shelf);
    EXPECT_EQ(sectionTexts(shelf), QStringList { "Asking for the list..." });
    EXPECT_TRUE(p.shoot("get_extensions_asking_320x800.png"));
    ASSERT_TRUE(waitFor([&] { return shelf->cards->size() == 2; }));
    // Each section has a title and a line on where its packages come from. The theme is listed as
    // reviewed and the script as community, which gives one card in each.
    EXPECT_EQ(sectionTexts(shelf),
              (QStringList { "Reviewed", "read line by line by us", "Community", "from their makers on GitHub" }));
    EXPECT_EQ(p.panel.shelfListeners.size(), 1);
    EXPECT_TRUE(p.shoot("get_extensions_list_320x800.png"));

    extshelf::Card* themeCard = shelf->cards->value("com.test.theme");
    extshelf::Card* scriptCard = shelf->cards->value("com.test.script");
    ASSERT_TRUE(themeCard && scriptCard);
    // State 0 is a card that can be installed, with a hand cursor; 1 is an installed one, with a
    // plain arrow. A progress of -1 means that no download is running.
    EXPECT_EQ(themeCard->state, 0);
    EXPECT_EQ(themeCard->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(themeCard, Qt::LeftButton);
    // The status text is empty until the first install ends, so any text means that it is over,
    // whether it went well or not.
    ASSERT_TRUE(waitFor([&] { return !shelf->statusLabel->text().isEmpty(); }));
    EXPECT_EQ(shelf->statusLabel->text(), "com.test.theme is installed. Settings > Packages has its switches.");
    EXPECT_EQ(themeCard->state, 1);
    EXPECT_EQ(themeCard->cursor().shape(), Qt::ArrowCursor);
    EXPECT_DOUBLE_EQ(themeCard->progress, -1.0);

    QString note;
    // Stands in for the question put to the user and answers no, keeping the note that would have
    // been shown.
    p.panel.store->confirm = [&](const Packages::Package&, const QString& n) {
        note = n;
        return false;
    };
    QTest::mouseClick(scriptCard, Qt::LeftButton);
    // The label still holds the message of the first install, so this waits for a change and not
    // merely for some text.
    ASSERT_TRUE(waitFor([&] { return shelf->statusLabel->text() != "com.test.theme is installed. Settings > Packages has its switches."; }));
    EXPECT_EQ(shelf->statusLabel->text(), "com.test.script was not installed.");
    EXPECT_EQ(note, "Morvellan hasn't read this one's code yet.");
    EXPECT_EQ(scriptCard->state, 0);
    // After a refusal nothing may stay behind: no package folder in home and no downloaded
    // archive.
    EXPECT_FALSE(QDir(home.filePath("com.test.script")).exists());
    EXPECT_TRUE(downloadsLeft().isEmpty());

    // Leaving the level drops its shelf; the next one replaces the dead listener.
    p.panel.openPath({});
    // Sends the pending deletion, so the old shelf is really gone before the next one is made.
    // Without it the count below would not show a dead listener being replaced.
    Panel::settle();
    p.open("Get Extensions");
    EXPECT_EQ(p.panel.shelfListeners.size(), 1);
    EXPECT_FALSE(p.panel.store->listReply) << "the loaded list is not fetched again";
}

TEST_F(Shelves, FailedListsShowTheReasonAndTryAgain)
{
    struct Case
    {
        QString url;
        QString text;
    };
    // Three ends of a list request. The first gets no usable answer. The second uses the server's
    // port on another address and is refused for not being https. The third asks for a file that
    // is not there, which is shown as an empty shelf and not as an error.
    const QList<Case> cases {
        { server->url("drop"),
          "The list could not be loaded: Morvellan could not reach it. Check the internet connection and try again." },
        { QStringLiteral("http://127.0.0.2:%1/list.json").arg(server->port()),
          "The list could not be loaded: the extension list's address is not https." },
        { server->url("missing.json"), "Nothing on the shelf yet." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        qputenv("MORVELLAN_EXTENSIONS_URL", c.url.toUtf8());
        // Each case needs a panel of its own, as a list that has been loaded is not fetched again.
        Panel p(800);
        extshelf::Shelf* shelf = shelfOf(p.open("Get Extensions"));
        ASSERT_TRUE(shelf);
        // The store also counts as loaded after a failure, so this wait ends for all three cases.
        // The store may not exist yet at the first look, hence the null test.
        ASSERT_TRUE(waitFor([&] { return p.panel.store && p.panel.store->loaded; }));
        Panel::settle();
        ASSERT_FALSE(sectionTexts(shelf).isEmpty());
        EXPECT_EQ(sectionTexts(shelf).first(), c.text);
        if (c.url.endsWith("drop")) {
            EXPECT_TRUE(p.shoot("get_extensions_error_320x800.png"));
            QPushButton* retry = nullptr;
            for (QPushButton* b : shelf->sectionsContainer->findChildren<QPushButton*>())
                if (b->text() == "Try Again" && b->isVisibleTo(shelf))
                    retry = b;
            ASSERT_TRUE(retry);
            // Counted just before the click, so the check below shows that one click makes exactly
            // one new request.
            const int before = server->hits().size();
            QTest::mouseClick(retry, Qt::LeftButton);
            ASSERT_TRUE(waitFor([&] { return !p.panel.store->listReply; }));
            EXPECT_EQ(server->hits().size(), before + 1);
        }
    }
    // Only the refused case uses this path, so its absence shows that the address was turned down
    // before anything was sent.
    EXPECT_FALSE(server->hits().contains("/list.json")) << "the refused address made no request";
}

TEST_F(Shelves, ALinkOfOnlyBlanksDoesNothingAndBadLinksReportUnderLink)
{
    qputenv("MORVELLAN_EXTENSIONS_URL", server->url("missing.json").toUtf8());
    Panel p(800);
    extshelf::Shelf* shelf = shelfOf(p.open("Get Extensions"));
    ASSERT_TRUE(shelf);
    // Blanks count as no input: the click reports nothing and the status line stays hidden.
    shelf->linkEdit->setText("   ");
    QTest::mouseClick(shelf->installButton, Qt::LeftButton);
    EXPECT_TRUE(shelf->statusLabel->isHidden());
    shelf->linkEdit->setText("not a link");
    QTest::mouseClick(shelf->installButton, Qt::LeftButton);
    // Text that cannot be a link is turned down during the click itself, so no wait is needed. The
    // field keeps its text and the button stays usable, so the user can correct the link and try
    // again.
    EXPECT_EQ(shelf->statusLabel->text(),
              "Not installed: That is not an owner/repo or a GitHub release link.");
    EXPECT_EQ(shelf->linkEdit->text(), "not a link") << "a failed link stays";
    EXPECT_TRUE(shelf->installButton->isEnabled());
}

TEST_F(Levels, ThemesLevelGroupsAndSortsThemes)
{
    Panel p(900);
    // Without packages only the five older themes remain, and the headings for the other two
    // groups are left out.
    usePackages({});
    EXPECT_EQ(rows(p.open("Themes")),
              (QStringList { "[+  Create Theme]", "Older themes", "Varazuv Odid (Old Theming) | Preview unavailable",
                             "Onyx (Old Theming) | Preview unavailable", "Graphite (Old Theming) | Preview unavailable",
                             "Morvellan Light (Old Theming) | Preview unavailable", "Prototype | Preview unavailable" }));
    // Writes a theme.json and returns its record. themeName goes into the file and name into the
    // record, which lets the rows show which of the two is used. The stock flag decides between
    // the Morvellan and Installed groups.
    const auto themePackage = [&](const QString& id, const QString& themeName, bool stock, const QString& name = "Pkg") {
        const QString folder = work.filePath("themes/" + id);
        pkgtest::writeFile(folder + "/theme.json", QStringLiteral(R"({"name":"%1"})").arg(themeName).toUtf8());
        Packages::Package rec = record(id, name, { "theme" }, folder);
        rec.builtIn = stock;
        return rec;
    };
    Packages::Package off = themePackage("com.test.off", "Silk", true);
    off.enabled = false;
    // Covers the sorting and the names. Ink and Aurora have fixed places; alpha and Zeta follow by
    // name without regard to case, since otherwise Z would come before a. "varazuv odid" is
    // dropped because an older theme has that name. Stock rows show the theme's name, installed
    // ones the package's, or its id if that is empty.
    usePackages({ themePackage("com.test.aurora", "Aurora", true), themePackage("com.test.zeta", "Zeta", true),
                  themePackage("com.test.ink", "Ink", true), themePackage("com.test.alpha", "alpha", true),
                  themePackage("com.test.dup", "varazuv odid", true), off,
                  themePackage("com.test.mine", "Mine", false, ""), themePackage("com.test.yours", "Yours", false, "Yours") });
    QWidget* level = p.open("Themes");
    const QString u = " | Preview unavailable";
    EXPECT_EQ(rows(level),
              (QStringList { "[+  Create Theme]", "Morvellan", "Ink" + u, "Aurora" + u, "alpha" + u, "Zeta" + u,
                             "Older themes", "Varazuv Odid (Old Theming)" + u, "Onyx (Old Theming)" + u,
                             "Graphite (Old Theming)" + u, "Morvellan Light (Old Theming)" + u, "Prototype" + u,
                             "Installed", "com.test.mine" + u, "Yours" + u }));
    EXPECT_TRUE(p.shoot("themes_level_320x900.png"));
    QStringList applied;
    p.panel.applyThemePackage = [&](const QString& id) { applied << id; };
    const QList<browsernav::LeafEntry*> list = entries(level);
    // Four stock, five older and two installed themes. Entry 9 is thus the first installed one,
    // and the seeds run through all three groups.
    ASSERT_EQ(list.size(), 11);
    EXPECT_EQ(list[10]->seed, 10);
    EXPECT_TRUE(bool(list[9]->onContextMenu)) << "installed themes can be shared";
    EXPECT_FALSE(bool(list[0]->onContextMenu));
    QTest::mouseClick(list[1], Qt::LeftButton);
    QTest::mouseClick(list[9], Qt::LeftButton);
    EXPECT_EQ(applied, (QStringList { "com.test.aurora", "com.test.mine" }));
    // In safe mode no theme package is offered, stock or installed; the five older themes need
    // none and stay.
    setSafeMode(true);
    EXPECT_EQ(entries(p.open("Themes")).size(), 5);
}

TEST_F(Levels, ABuiltInThemeForgetsThePackageAndIsStored)
{
    Panel p(900);
    usePackages({});
    // Pretends that a package's theme is active, so the click has something to forget.
    app::openSettings()->setValue(settingskey::activeTheme, "com.test.theme");
    int applied = 0;
    p.panel.themeApplied = [&] { ++applied; };
    QList<browsernav::LeafEntry*> list = entries(p.open("Themes"));
    ASSERT_EQ(list.size(), 5);
    QTest::mouseClick(list[1], Qt::LeftButton); // Onyx
    // Two stores are involved: the active package's id is removed from the one behind
    // openSettings, while the theme's name and palette are written to the native one.
    EXPECT_FALSE(app::openSettings()->contains(settingskey::activeTheme));
    const auto s = app::openNativeSettings();
    EXPECT_EQ(s->value(settingskey::themeName).toString(), "Onyx");
    EXPECT_FALSE(s->value(settingskey::themePalette).toString().isEmpty());
    EXPECT_EQ(theme::currentThemeName(), "Onyx");
    // Onyx is palette 4 although it is entry 1 on the level, so a row's position must not be taken
    // for a palette number.
    EXPECT_EQ(currentPalette()[PaletteRole::workspaceBg], builtInPalette(4)[PaletteRole::workspaceBg]);
    EXPECT_EQ(applied, 1);
    // Works without a panel as well: the first argument may be null, and the theme is still
    // applied and stored.
    applyBuiltInThemeFromBrowser(nullptr, 1);
    EXPECT_EQ(app::openNativeSettings()->value(settingskey::themeName).toString(), "Varazuv Odid");
}

TEST_F(Levels, ASharedThemeIsOneFileThatInstallsAgain)
{
    Packages::installScanner();
    const Archive a = zipPackage(work.path(), work.filePath("in.mvpkg"), "com.test.share", R"("theme")", {}, { "theme.json" });
    ASSERT_TRUE(PackageInstall::installFromArchive(a.path, {}).ok);
    // p points into this list, so the list has to live until the last use of p. The record can
    // still be read after the package has been removed below.
    const Packages::PackageList list = scanPackages();
    const Packages::Package* p = Packages::findById(list, "com.test.share");
    ASSERT_TRUE(p);
    QString proposed, report;
    bool reportedOk = false;
    const QString target = work.filePath("out/My-Theme.mvpkg");
    QDir().mkpath(work.filePath("out"));
    auto savedChooser = shareTargetChooser();
    auto savedReporter = shareReporter();
    // Takes the place of the save dialog. It is given the proposed path, and what it returns is
    // where the file goes; an empty string means cancelled.
    shareTargetChooser() = [&](QWidget*, const QString& path) {
        proposed = path;
        return target;
    };
    shareReporter() = [&](QWidget*, bool ok, const QString& text) {
        reportedOk = ok;
        report = text;
    };
    shareThemePackage(nullptr, *p, "My Theme/x");
    // The blank and the slash both become hyphens, so the name cannot point into another folder.
    // The proposal is only a suggestion: the file is written to target.
    EXPECT_TRUE(proposed.endsWith("/My-Theme-x.mvpkg")) << proposed.toStdString();
    EXPECT_TRUE(reportedOk) << report.toStdString();
    EXPECT_EQ(report, "Saved " + QDir::toNativeSeparators(target) + ". Anyone can install it by dropping it on Morvellan's window.");
    // The package is removed first, so the second install has only the exported file to work from.
    ASSERT_TRUE(Packages::removePackage("com.test.share").ok);
    const PackageInstall::Result again = PackageInstall::installFromArchive(target, {});
    EXPECT_TRUE(again.ok) << again.message.toStdString();
    EXPECT_EQ(again.id, "com.test.share");
    // A cancelled dialog does nothing; a failed export shows its message.
    report.clear();
    shareTargetChooser() = [](QWidget*, const QString&) { return QString(); };
    shareThemePackage(nullptr, *p, QString());
    EXPECT_TRUE(report.isEmpty());
    // A target inside the package's own folder makes the export fail. reportedOk is still true
    // from the first share, so false below means that the reporter was called again.
    shareTargetChooser() = [&](QWidget*, const QString&) { return p->folder + "/inside.mvpkg"; };
    shareThemePackage(nullptr, *p, QString());
    EXPECT_FALSE(reportedOk);
    EXPECT_FALSE(report.isEmpty());
    shareTargetChooser() = savedChooser;
    shareReporter() = savedReporter;

    // The file name comes from the given name, else the package's name, else its id. Dots and
    // blanks turn into hyphens, while underscores and hyphens are kept: "com.x" gives com-x and
    // "a_b-c" stays as it is.
    Packages::Package named;
    named.id = "com.x";
    EXPECT_EQ(shareFileName(named, QString()), "com-x.mvpkg");
    named.name = "Night Sky";
    EXPECT_EQ(shareFileName(named, QString()), "Night-Sky.mvpkg");
    EXPECT_EQ(shareFileName(named, "a_b-c"), "a_b-c.mvpkg");
}

TEST_F(Levels, TheExtensionsCardShowsStockThemeSwatchesAndTheCount)
{
    const auto stockTheme = [&](const QString& id) {
        const QString folder = work.filePath("stock/" + id);
        pkgtest::writeFile(folder + "/theme.json", R"({"name":"Stock"})");
        Packages::Package rec = record(id, "Stock", { "theme" }, folder);
        rec.builtIn = true;
        return rec;
    };
    struct Case
    {
        Packages::PackageList packages;
        int tiles;
    };
    // The count on the card covers all packages, the swatches only stock themes: three packages of
    // which two are themes give "3 installed" and 2 tiles. With no packages one tile is still
    // shown.
    const QList<Case> cases {
        { {}, 1 },
        { { stockTheme("com.morvellan.theme-aurora"), stockTheme("com.morvellan.theme-nebula"),
            record("com.test.other", "Other", { "scripts" }) },
          2 },
    };
    for (const Case& c : cases) {
        usePackages(c.packages);
        // The count is shared by all panels, so the value left by an earlier one is set back to -1
        // before a new panel is built.
        BrowserPanel::installedPackageCount() = -1;
        Panel p(600, 2);
        browsernav::NavCard* card = nullptr;
        // Layout items without a widget, and widgets of other kinds, give null here and are passed
        // over.
        for (int i = 0; i < p.panel.homeLayout->count(); ++i)
            if (auto* n = dynamic_cast<browsernav::NavCard*>(p.panel.homeLayout->itemAt(i)->widget()); n && n->title == "Extensions")
                card = n;
        ASSERT_TRUE(card);
        const QString line = QStringLiteral("%1 installed").arg(c.packages.size());
        // The count reaches the card some time after the panel is built, so the test waits for the
        // line and then checks the tiles.
        ASSERT_TRUE(waitFor([&] { return card->countLine == line; })) << card->countLine.toStdString();
        EXPECT_EQ(card->tiles.size(), c.tiles);
        EXPECT_EQ(BrowserPanel::installedPackageCount(), int(c.packages.size()));
    }
}

TEST(ThemeOrder, SortIndexOfNames)
{
    // Names match without regard to case and only as a whole: "ink" is 1, but "Ink (Old Theming)
    // x" is unknown. Unknown and empty names get 100, which puts them behind the listed ones, and
    // the older themes come after Silk at 13.
    const QList<QPair<QString, int>> cases { { "Dizidar Ezaz 2", 0 }, { "ink", 1 },        { "Silk", 13 },
                                             { "Varazuv Odid", 14 },  { "onyx (old theming)", 15 },
                                             { "Prototype", 18 },     { "Zeta", 100 },     { "", 100 },
                                             { "Ink (Old Theming) x", 100 } };
    for (const auto& c : cases)
        EXPECT_EQ(themeSortIndex(c.first), c.second) << c.first.toStdString();
}

TEST(ThemePreview, StripHeadersAndRowsAt160x90)
{
    ThemePalette pal = builtInPalette(1);
    // Each role gets a colour of its own, so a single pixel tells which part of the preview was
    // drawn there.
    pal[PaletteRole::workspaceBg] = QColor(1, 2, 3);
    pal[PaletteRole::panelBg] = QColor(10, 20, 30);
    pal[PaletteRole::border] = QColor(200, 0, 0);
    pal[PaletteRole::trackHeaderBg] = QColor(0, 200, 0);
    pal[PaletteRole::trackLane] = QColor(0, 0, 200);
    pal[PaletteRole::clipFill] = QColor(250, 250, 0);
    pal[PaletteRole::playhead] = QColor(255, 255, 255);
    // With no wallpaper image the space between the parts is the plain workspace colour, which the
    // gap checks rely on.
    pal.wallpaperImage.clear();
    QImage img(160, 90, QImage::Format_RGB32);
    QPainter painter(&img);
    browsernav::themePreviewPainter(pal)(painter, img.rect());
    painter.end();
    // Title strip of 12 pixels with its border line; headers 32 wide; three rows of 22.
    EXPECT_EQ(img.pixelColor(100, 5), QColor(10, 20, 30));
    EXPECT_EQ(img.pixelColor(100, 11), QColor(200, 0, 0));
    EXPECT_EQ(img.pixelColor(3, 15), QColor(0, 200, 0));
    EXPECT_EQ(img.pixelColor(33, 15), QColor(0, 200, 0));
    EXPECT_EQ(img.pixelColor(34, 15), QColor(1, 2, 3));
    EXPECT_EQ(img.pixelColor(150, 15), QColor(0, 0, 200));
    // Row tops are 15, 39 and 63: 22 high plus a gap of 2. The first row thus ends at 36, and 37
    // shows the background.
    EXPECT_EQ(img.pixelColor(3, 15 + 21), QColor(0, 200, 0));
    EXPECT_EQ(img.pixelColor(3, 15 + 22), QColor(1, 2, 3)) << "rows are 2 apart";
    EXPECT_EQ(img.pixelColor(3, 63 + 21), QColor(0, 200, 0)) << "third row";
    EXPECT_EQ(img.pixelColor(40, 20), QColor(250, 250, 0)) << "first clip";
    // The division drops the remainder: 53 + 32 + 4 = 89. At height 50 that point lies in the
    // second row, which runs from 39 to 60.
    EXPECT_EQ(img.pixelColor(160 / 3 + 32 + 4, 50), QColor(255, 255, 255)) << "playhead";
}

} // namespace
