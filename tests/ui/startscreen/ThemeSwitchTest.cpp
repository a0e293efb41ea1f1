// The theme chip and its popover on the start screen, the theme list cache
// (reuse of a warmed list, a stale warm-up dropped) and the outcome texts the
// start screen shows for the store's installs.
#include "StartTestSupport.h"

#include "app/core/SettingsStore.h"
#include "ui/browser/ExtensionLevels.h"
#include "ui/startscreen/MorvellanDashboard.h"
#include "ui/startscreen/StartPages.h"
#include "ui/startscreen/ThemeSwitch.h"
#include "ui/theme/ThemePalette.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

// Checks the theme chip with its popover, the cached theme list behind them and the notes shown
// after a store install. themePackage writes a small theme.json to disk and returns the matching
// package record, and ScanGuard makes the package scan return such records in place of the real
// ones. The list is built either ahead of time on the thread pool or on demand by cachedThemeList,
// and buildCount tells a reused list from a new one. The scan hook, the build gate and the cache
// are shared by the process, so they have to be reset between tests.
Packages::Package themePackage(const QString& folder, const QString& id, const QString& name)
{
    QDir().mkpath(folder);
    QFile f(folder + "/theme.json");
    f.open(QIODevice::WriteOnly);
    f.write(QStringLiteral("{\"name\":\"%1\",\"colors\":{\"accent\":\"#e5a857\",\"workspaceBg\":\"#17120e\","
                           "\"panelBg\":\"#2b241e\"}}")
                .arg(name)
                .toUtf8());
    Packages::Package p;
    p.id = id;
    p.name = name;
    p.folder = folder;
    p.provides = { "theme" };
    p.valid = p.compatible = p.enabled = true;
    return p;
}

// Replaces the package scan for the length of a test and drops the cached list at both ends, so no
// list built from one test's packages is left for the next.
struct ScanGuard
{
    explicit ScanGuard(Packages::PackageList list)
    {
        // The hook holds its own copy of the list. Packages the test adds to its variable later
        // stay unseen until it sets the hook again.
        Packages::scanHook() = [list] { return list; };
        dropThemeListPreviews();
    }
    ~ScanGuard()
    {
        // Pool builds have to finish first: one still running could call the hook or the gate
        // while they are being cleared, or fill the cache after it was dropped.
        QThreadPool::globalInstance()->waitForDone(20000);
        Packages::scanHook() = {};
        themeswitch::poolBuildGate() = {};
        dropThemeListPreviews();
    }
};

} // namespace

TEST(ThemeSwitch, theChipTogglesThePopoverAndIsLitExactlyWhileItExists)
{
    // Declared before the guard and so destroyed after it: the theme files stay on disk until the
    // pool has finished.
    QTemporaryDir dir;
    ScanGuard scan({ themePackage(dir.filePath("walnut"), "com.test.walnut", "Walnut") });
    MorvellanDashboard d;
    d.resize(1080, 700);
    d.show();
    ASSERT_TRUE(d.themeChip);
    EXPECT_FALSE(d.themeChip->open);
    QTest::mouseClick(d.themeChip, Qt::LeftButton);
    ASSERT_TRUE(d.themePopover);
    EXPECT_TRUE(d.themeChip->open);
    EXPECT_EQ(d.themePopover->objectName(), "ThemePopover");
    // The list holds only what the scan returns, so the one package gives exactly one row.
    ASSERT_EQ(d.themePopover->list->themes.size(), 1);
    EXPECT_EQ(d.themePopover->list->themes.first().name, "Walnut");
    // The popover's bottom overlaps the chip's top by 6 px, 14 px to its left, unless the screen edge moves it.
    const QPoint chip = d.themeChip->mapToGlobal(QPoint(0, 0));
    const QRect screen = d.themeChip->screen()->availableGeometry();
    // With the chip's top at 600 and a popover 300 high, the popover starts at 306 and ends at
    // 606, 6 px into the chip.
    const QPoint want(std::max(screen.left(), chip.x() - 14), chip.y() - d.themePopover->height() + 6);
    // Without enough room above the chip the popover is moved, so the exact place is checked only
    // when it fits.
    if (want.y() >= screen.top()) {
        EXPECT_EQ(d.themePopover->pos(), want);
    }
    d.themePopover->grab().save(artefacts() + "theme-popover.png");

    QTest::mouseClick(d.themeChip, Qt::LeftButton);
    // The popover is not destroyed within the click itself, so the event loop has to run until the
    // guarded pointer turns null.
    ASSERT_TRUE(waitFor([&] { return d.themePopover.isNull(); }));
    EXPECT_FALSE(d.themeChip->open);
    QTest::mouseClick(d.themeChip, Qt::LeftButton);
    EXPECT_TRUE(d.themePopover);
    EXPECT_TRUE(d.themeChip->open);
    // Closed directly this time, not by the chip, and the chip must go dark all the same.
    d.themePopover->close();
    ASSERT_TRUE(waitFor([&] { return d.themePopover.isNull(); }));
    EXPECT_FALSE(d.themeChip->open);
}

TEST(ThemeSwitch, aWarmedListIsReusedAndARatioChangeBuildsAgain)
{
    QTemporaryDir dir;
    ScanGuard scan({ themePackage(dir.filePath("ink"), "com.test.ink", "Ink") });
    warmThemeListPreviews(1.0);
    warmThemeListPreviews(1.0); // under way: no second build
    QThreadPool::globalInstance()->waitForDone(20000);
    // The counter keeps running across tests, so only differences from this value mean anything.
    const int built = themeswitch::buildCount();
    const auto first = themeswitch::cachedThemeList(1.0);
    EXPECT_EQ(themeswitch::buildCount(), built);
    EXPECT_EQ(first->previewSize, QSize(116, 58));
    // Compares the pointers, not the contents: the same list object must come back.
    EXPECT_EQ(themeswitch::cachedThemeList(1.0), first);
    const auto wide = themeswitch::cachedThemeList(2.0);
    EXPECT_EQ(themeswitch::buildCount(), built + 1);
    // The size is worked out anew from the ratio: doubling the rounded 116 would give 232, not
    // 231.
    EXPECT_EQ(wide->previewSize, QSize(231, 116));
}

TEST(ThemeSwitch, anInstallDuringAHeldWarmUpDropsTheStaleList)
{
    QTemporaryDir dir;
    Packages::PackageList packages { themePackage(dir.filePath("ink"), "com.test.ink", "Ink") };
    ScanGuard scan(packages);
    QSemaphore gate;
    // The semaphore starts with no permits, so the build on the pool thread stops here until the
    // test releases it.
    themeswitch::poolBuildGate() = [&gate] { gate.acquire(); };
    warmThemeListPreviews(1.0);
    // A theme package arrives while the warm-up is held.
    packages.append(themePackage(dir.filePath("walnut"), "com.test.walnut", "Walnut"));
    // The new scan result has to be in place before the drop, so that a build started after it
    // sees both packages.
    Packages::scanHook() = [packages] { return packages; };
    dropThemeListPreviews();
    gate.release();
    QThreadPool::globalInstance()->waitForDone(20000);
    // The gate refers to the local semaphore, which is destroyed before the guard's destructor
    // runs, so it is cleared here already.
    themeswitch::poolBuildGate() = {};
    const int built = themeswitch::buildCount();
    const auto list = themeswitch::cachedThemeList(1.0);
    // The held build had finished before the count was read. One more build now proves that its
    // result was thrown away, and the two themes below prove a fresh scan.
    EXPECT_EQ(themeswitch::buildCount(), built + 1);
    EXPECT_EQ(list->themes.size(), 2);
}

TEST(ThemeSwitch, builtInThemesRankInTheirOrderAndOthersAfter)
{
    // Rank 100 stands for every unknown name, the empty one included, and sorts behind the known
    // ranks. "Prototype" has 18, but with its suffix doubled it is unknown, so a matching
    // beginning alone is not enough.
    const QList<std::pair<QString, int>> cases { { "Dizidar Ezaz 2", 0 }, { "ink", 1 }, { "Walnut", 7 },
                                                 { "Abyss (old theming)", 9 }, { "Prototype", 18 },
                                                 { "Prototype (Old Theming) (Old Theming)", 100 },
                                                 { "My Theme", 100 }, { "", 100 } };
    for (const auto& [name, rank] : cases)
        EXPECT_EQ(builtInThemeRank(name), rank) << name.toStdString();
}

TEST(ThemeSwitch, aNarrowChipDropsTheLabelBeforeTheName)
{
    theme::currentThemeName() = QStringLiteral("Walnut");
    themeswitch::ThemeChip chip;
    chip.resize(220, 40);
    EXPECT_TRUE(chip.labelShown());
    chip.resize(90, 40);
    EXPECT_FALSE(chip.labelShown());
    // Paints the narrow form once; the picture itself is not compared.
    chip.grab();
}

TEST(StoreOutcomes, theStartScreenTellsHowAnInstallEnded)
{
    QTemporaryDir dir;
    const Packages::Package theme = themePackage(dir.filePath("t"), "com.test.theme", "Theme");
    // This package provides nothing, so it is not a theme and must not reach applyThemePackage.
    Packages::Package tool;
    tool.id = "com.test.tool";
    tool.valid = tool.compatible = tool.enabled = true;
    ScanGuard scan({ theme, tool });
    // The fields up to scriptError describe the setting and the outcome; applies is what the fake
    // loader answers; the last three are expected.
    struct Case
    {
        const char* what;
        QString id, name, active;
        bool installed, declined, updated;
        QString error, scriptError;
        bool applies;
        QString note;
        bool problem;
        QStringList applied;
    };
    // A newly installed theme is put on, while an updated one is applied only if it was already
    // active. Errors, a script that did not start and unreadable colours count as problems;
    // declining does not. A missing name falls back to the id, and without an id to "It".
    const QList<Case> cases {
        { "new theme", "com.test.theme", "Theme", "", true, false, false, "", "", true, "Theme is installed and on.",
          false, { "com.test.theme" } },
        { "unreadable theme", "com.test.theme", "Theme", "", true, false, false, "", "", false,
          "Theme is installed, but its colours did not read.", true, { "com.test.theme" } },
        { "update of another theme", "com.test.theme", "Theme", "com.test.other", true, false, true, "", "", true,
          "Theme is updated.", false, {} },
        { "update of the active theme", "com.test.theme", "Theme", "com.test.theme", true, false, true, "", "", true,
          "Theme is installed and on.", false, { "com.test.theme" } },
        { "a tool", "com.test.tool", "Tool", "", true, false, false, "", "", true, "Tool is installed.", false, {} },
        { "a script that did not start", "com.test.tool", "", "", true, false, false, "", "boom", true,
          "com.test.tool is installed, but its script did not start: boom", true, {} },
        { "declined without a name", "com.test.tool", "", "", false, true, false, "", "", true,
          "com.test.tool was not installed.", false, {} },
        { "declined without anything", "", "", "", false, true, false, "", "", true, "It was not installed.", false, {} },
        { "failed", "com.test.tool", "Tool", "", false, false, false, "the server said no", "", true,
          "Could not get it: the server said no", true, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        app::openSettings()->setValue("packages/activeTheme", c.active);
        // A new dashboard for each case keeps the note of one outcome from showing up in the next.
        MorvellanDashboard d;
        QStringList applied;
        // Takes the place of loading the theme: it records the id and reports success or failure
        // as the case asks.
        d.applyThemePackage = [&](const QString& id) {
            applied << id;
            return c.applies;
        };
        extstore::Outcome o;
        o.id = c.id;
        o.name = c.name;
        o.installed = c.installed;
        o.declined = c.declined;
        o.updated = c.updated;
        o.error = c.error;
        o.scriptError = c.scriptError;
        d.onStoreFinished(c.id, o);
        // The test never opens this page, so handling the outcome has to create it.
        ASSERT_TRUE(d.extensionsPage);
        EXPECT_EQ(d.extensionsPage->noteText, c.note);
        EXPECT_EQ(d.extensionsPage->noteProblem, c.problem);
        // Comparing the whole list also catches a theme applied twice.
        EXPECT_EQ(applied, c.applied);
    }
    app::openSettings()->remove("packages/activeTheme");
}
