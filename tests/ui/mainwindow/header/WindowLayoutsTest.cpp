// Layouts: the built-in table, start-up restore, the order applyLayout keeps,
// packages, and apply-then-capture through a layout file.
#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "support/TestSandbox.h"
#include "ui/browser/BuiltInLayouts.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/layout/WindowLayouts.h"
#include "ui/theme/PackageServices.h"
#include "ui/theme/UiPrefs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSplitter>
#include <QTabWidget>

namespace {

// Lists the splitter's panes from left to right by the names that a layout's mainSplitterOrder
// uses. The right sidebar is recognised by pointer and reported as "browser"; the other panes give
// their object names.
QStringList paneNames(const MainWindow& w)
{
    QStringList names;
    for (int i = 0; i < w.workspaceSplitter->count(); ++i) {
        QWidget* pane = w.workspaceSplitter->widget(i);
        names << (pane == w.rightSidebar ? QStringLiteral("browser") : pane->objectName());
    }
    return names;
}

} // namespace

// Pins the built-in table: its order, its display names and the exact-match lookup that settings
// and applyBuiltInLayout rely on. Renaming an entry would leave a stored name that no longer finds
// its layout.
TEST(WindowLayouts, BuiltInLayoutsAndTheirNames)
{
    const QList<LayoutIO::NamedLayout>& presets = builtInLayoutPresets();
    QStringList names;
    for (const auto& p : presets) {
        names << p.name;
        // No preset carries a header, so choosing one keeps the toolbar the user has arranged.
        EXPECT_FALSE(p.state.hasHeaderLayout) << p.name.toStdString();
    }
    EXPECT_EQ(names, (QStringList { "Morvellan (default)", "FL Studio style", "Ableton Live style", "Pro Tools style",
                                    "Studio One style", "REAPER style" }));
    // The first preset equals a default-constructed State, so applying an empty State and applying
    // the default layout ask for the same thing.
    EXPECT_EQ(presets[0].state, LayoutIO::State {});
    EXPECT_EQ(presets[2].state.centerSplitterSizes, (QList<int> { 520, 300 }));
    EXPECT_FALSE(findBuiltInLayout(QString()));
    EXPECT_FALSE(findBuiltInLayout(QStringLiteral("reaper style"))); // exact names only
    ASSERT_TRUE(findBuiltInLayout(QStringLiteral("REAPER style")));
}

// Runs the real start-up path: the layout name is stored before the window is built, and the
// window picks it up without any call from the test.
TEST(WindowLayouts, StartUpRestoresTheActiveBuiltInLayout)
{
    app::openSettings()->setValue(settingskey::layoutBuiltIn, QStringLiteral("REAPER style"));
    MainWindow w;
    w.resize(1700, 920);
    w.show();
    QApplication::processEvents(); // the restore runs from the event loop
    const LayoutIO::State state = w.captureLayout();
    EXPECT_FALSE(state.browserVisible);
    EXPECT_TRUE(state.mixerOpen);
    // Four sizes come back although the browser is hidden, because a hidden pane keeps its entry
    // in the splitter's size list.
    EXPECT_EQ(state.mainSplitterSizes.size(), 4);
    EXPECT_EQ(w.engineStatusLabel->text(), QStringLiteral("Workspace: REAPER style"));
}

// Calls restoreStartupLayout directly for each pair of stored names, so the status text can be
// checked without running the event loop.
TEST(WindowLayouts, StartUpMessagesForPackagesAndSafeMode)
{
    struct Case {
        const char* builtIn;
        const char* package;
        bool safeMode;
        const char* status;
    };
    // The first row stores both an unknown built-in name and a missing package, and the message is
    // about the package. The last row shows that with nothing stored and safe mode off, the
    // restore stays silent.
    const Case cases[] = {
        { "Nope style", "com.x.gone", false, "Layout package 'com.x.gone' is not loaded: it is unavailable" },
        { "", "", true, "Safe mode: no packages loaded" },
        { "", "", false, "" },
    };
    for (const Case& c : cases) {
        // The flag is captured by value, so the hook stays valid after the loop variable has gone.
        Packages::safeModeHook() = [safe = c.safeMode] { return safe; };
        auto settings = app::openSettings();
        settings->setValue(settingskey::layoutBuiltIn, QLatin1String(c.builtIn));
        settings->setValue(settingskey::activeLayout, QLatin1String(c.package));
        MainWindow w;
        // Cleared so that the comparison sees only what the restore writes, which matters for the
        // row that expects an empty text.
        w.statusText.clear();
        w.restoreStartupLayout();
        EXPECT_EQ(w.statusText, QLatin1String(c.status)) << c.status;
    }
    // The hook outlives any single window, so it is reset here; otherwise the last row's lambda
    // would stay installed for later code.
    Packages::safeModeHook() = nullptr;
    MainWindow w;
    w.applyPackageLayout(QStringLiteral("com.x.gone"));
    EXPECT_EQ(w.statusText, QStringLiteral("That layout package is not available"));
}

// Feeds applyLayout partial, out-of-range and conflicting records one after another on the same
// window. Each block starts from the state the previous one left, so their order matters.
TEST(WindowLayouts, ApplyLayoutStepsAndTheirLimits)
{
    uiprefs::current().animatePanels = false; // the bottom pane opens and closes at once, without its slide
    MainWindow w;
    w.resize(1700, 920);
    w.show();
    QApplication::processEvents();
    // Read after the events have run, when the splitter has been laid out at the window's real
    // size.
    const QList<int> before = w.workspaceSplitter->sizes();

    LayoutIO::State three;
    three.mainSplitterSizes = { 100, 200, 300 }; // three sizes for four panes: ignored
    w.applyLayout(three);
    EXPECT_EQ(w.workspaceSplitter->sizes(), before);

    LayoutIO::State s;
    // "nothing" matches no pane and is skipped. The named panes move to the front in the order
    // given, and the two that are not named follow them.
    s.mainSplitterOrder = { "browser", "nothing", "timeline" };
    s.mainSplitterSizes = {};
    s.pianoRollDockHeight = 40;              // 40 or less is not remembered
    // Both tab numbers lie outside the valid range, one above and one below; the sidebar must
    // still end on tab 0.
    s.leftSidebarTab = 99;
    s.rightSidebarTab = -3;
    w.applyLayout(s);
    EXPECT_EQ(paneNames(w), (QStringList { "browser", "timeline", "assets", "trackHeaders" }));
    // The refused 40 leaves the remembered height at 360.
    EXPECT_EQ(w.captureLayout().pianoRollDockHeight, 360);
    if (w.sidebarTabs && w.sidebarTabs->count() > 0)
        EXPECT_EQ(w.sidebarTabs->currentIndex(), 0);

    // The dock opens only when the piano roll is not the page in front.
    LayoutIO::State dock;
    dock.pianoRollDockOpen = true;
    dock.pianoRollDockHeight = 300;
    w.applyLayout(dock);
    EXPECT_TRUE(w.captureLayout().pianoRollDockOpen);
    dock.workspacePage = QStringLiteral("pianoRoll");
    w.applyLayout(dock);
    EXPECT_FALSE(w.captureLayout().pianoRollDockOpen);
    // The height is remembered even when the dock itself stays closed, so a later opening can use
    // 300.
    EXPECT_EQ(w.pianoRollDockRemembered, 300);
    EXPECT_EQ(w.captureLayout().pianoRollDockHeight, 300);

    // Any placement other than "fullscreen" counts as docked.
    LayoutIO::State mixer;
    mixer.mixerOpen = true;
    mixer.mixerPlacement = QStringLiteral("sideways");
    w.applyLayout(mixer);
    EXPECT_EQ(w.captureLayout().mixerPlacement, QStringLiteral("docked"));
    // A default State is not a no-op: it asks for a closed mixer, and the mixer opened above
    // closes.
    w.applyLayout(LayoutIO::State {});
    EXPECT_FALSE(w.captureLayout().mixerOpen);
}

// Writes a record to disk, applies the file and captures the window again, so the JSON writer, the
// reader, applyLayout and captureLayout must agree on the same fields.
TEST(WindowLayouts, ApplyThenCaptureRoundTripsThroughALayoutFile)
{
    MainWindow w;
    w.resize(1700, 920);
    w.show();
    QApplication::processEvents();
    const QString path = QString::fromStdString(testsupport::sandboxDir()) + QStringLiteral("/layout.json");
    LayoutIO::State wanted = findBuiltInLayout(QStringLiteral("FL Studio style"))->state;
    wanted.headerRight = { QStringLiteral("status"), QStringLiteral("menus") };
    wanted.bareButtons = { QStringLiteral("view.mixer") };
    // Marks the header lists as part of the record. Without the flag they count as absent and the
    // stored toolbar is kept, as the end of this test shows.
    wanted.hasHeaderLayout = true;
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(writeLayoutJson(QStringLiteral("Mine"), wanted));
    // Closing flushes the buffered bytes; applyLayoutFile opens the path on its own and must find
    // the whole document.
    f.close();
    ASSERT_TRUE(w.applyLayoutFile(path));
    EXPECT_EQ(w.statusText, QStringLiteral("Applied layout 'Mine'"));
    QApplication::processEvents();
    const LayoutIO::State got = w.captureLayout();
    EXPECT_EQ(got.mainSplitterOrder, wanted.mainSplitterOrder);
    EXPECT_TRUE(got.stepSequencerOpen);
    EXPECT_EQ(got.headerRight, wanted.headerRight);
    EXPECT_EQ(got.bareButtons, wanted.bareButtons);
    // The header setting now holds the file's header.
    LayoutIO::State toolbar;
    ASSERT_TRUE(loadHeaderLayout(toolbar));
    EXPECT_EQ(toolbar.headerRight, wanted.headerRight);
    // A record without a header leaves the toolbar as stored.
    w.applyLayout(LayoutIO::State {});
    EXPECT_EQ(w.captureLayout().headerRight, wanted.headerRight);
    EXPECT_TRUE(w.applyBuiltInLayout(QStringLiteral("Pro Tools style")));
    EXPECT_FALSE(w.captureLayout().browserVisible);
    // An unknown name is reported through the return value.
    EXPECT_FALSE(w.applyBuiltInLayout(QStringLiteral("Nope")));
}
