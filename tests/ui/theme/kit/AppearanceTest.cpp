// The appearance pass, the skin choice and the theme fade's rules, offscreen.
#include "ui/theme/Appearance.h"
#include "ui/theme/ThemeFade.h"
#include "ui/theme/WindowChrome.h"

#include "KitTestSupport.h"
#include "app/core/SettingsStore.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/theme/UiPrefs.h"

#include <QMenu>

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Gives the lap names in the order they were recorded and leaves out the times, which differ from
// run to run.
QStringList labels()
{
    QStringList out;
    for (const auto& lap : themeRefreshTimings())
        out << lap.first;
    return out;
}

TEST(Appearance, LapsOfTwoWindowsThenTheMainWindowsInOrder)
{
    QWidget a, b;
    a.show();
    b.show();
    // The window laps repeat for each top-level widget, so a window left over from elsewhere would
    // lengthen the list. Two windows give 5 shared laps and 2 * 3 window laps, 11 in all.
    ASSERT_EQ(QApplication::topLevelWidgets().size(), 2);
    bool served = false;
    skinparts::wearHooks().serveRestyles = [&] { served = true; };
    theme::applyAppearance(Packages::PackageList {});
    // The hook holds a reference to the local flag, so it is cleared before that flag goes out of
    // scope.
    skinparts::wearHooks().serveRestyles = nullptr;
    const QStringList pass { "packages.scan", "icons.roots", "fonts", "skin", "app.palette",
                             "window.palette", "window.styles", "window.update",
                             "window.palette", "window.styles", "window.update" };
    EXPECT_EQ(labels(), pass);
    EXPECT_TRUE(served);
    for (const auto& lap : themeRefreshTimings())
        EXPECT_GE(lap.second, 0.0);
    EXPECT_EQ(a.palette().color(QPalette::Window), currentPalette()[PaletteRole::panelBg]);
}

TEST(Appearance, MainWindowRefreshRecordsEveryLapEvenForMissingParts)
{
    MainWindow window;
    // Cleared after the window is built, so that only the laps of the refreshTheme() call below
    // are compared.
    themeRefreshTimings().clear();
    window.refreshTheme();
    EXPECT_EQ(labels(), (QStringList { "topHeader.refreshTheme", "statusCluster.refreshTheme", "lcd.refreshTheme",
                                       "timeline.refreshTheme", "applyStripLook", "mixerView.applyLook",
                                       "trackHeaderDetails", "refreshIcons", "refreshViewButtonStates",
                                       "plugins.refreshActivePluginsTheme", "browserPanel.refreshTheme" }));
}

// Replaces the skin hooks with lambdas that only write to the fixture's own fields, so the choice
// made by wearActiveSkin() can be tested without a real skin. An empty worn id means that nothing
// is worn, and the two counters tell a skin that was put on again from one that was left alone.
struct WearFixture : ::testing::Test
{
    void SetUp() override
    {
        auto& h = skinparts::wearHooks();
        // Taking off clears the id but leaves the folder, so wornFolder still gives the last
        // folder while worn already reports false.
        h.takeOff = [this] {
            ++takeOffs;
            worn.clear();
        };
        h.wear = [this](const Packages::Package& p) {
            ++wears;
            worn = p.id;
            folder = p.folder;
        };
        h.worn = [this] { return !worn.isEmpty(); };
        h.wornId = [this] { return worn; };
        h.wornFolder = [this] { return folder; };
        h.wornHasScript = [this] { return script; };
        h.scriptHeld = [this](const QString&) { return scriptHeld; };
    }
    void TearDown() override
    {
        // The hooks capture this fixture and must not outlive it. The session theme and the safe
        // mode hook are shared state too, and would steer later tests if they were left set.
        skinparts::wearHooks() = {};
        Packages::sessionThemeId().clear();
        Packages::sessionThemePackage() = {};
        Packages::safeModeHook() = nullptr;
    }
    // Builds a package that passes all three usability flags and offers a skin. A test turns off
    // one flag, or passes a shorter provides list, to get a package that must not be worn.
    static Packages::Package look(const char* id, QStringList provides = { "theme", "skin", "icons" })
    {
        Packages::Package p;
        p.id = id;
        p.folder = QString("/packages/") + id;
        p.valid = p.compatible = p.enabled = true;
        p.provides = provides;
        return p;
    }
    int takeOffs = 0;
    int wears = 0;
    QString worn, folder;
    bool script = false;
    bool scriptHeld = true;
};

TEST_F(WearFixture, WhichSkinIsWorn)
{
    Packages::Package disabled = look("com.my.off");
    disabled.enabled = false;
    const Packages::PackageList list { look("com.my.night"), look("com.my.day"), look("com.my.plain", { "theme" }), disabled };
    const struct {
        const char* session; // session theme package id, or empty
        const char* themeId;
        const char* wornAfter;
    } cases[] = {
        { "", "com.my.night", "com.my.night" },
        { "", "-", "" },
        { "", "com.my.plain", "" },       // a theme without a skin
        { "", "com.my.off", "" },         // not usable
        { "", "com.my.missing", "" },
        { "com.my.day", "com.my.day", "com.my.day" },     // the session's package
        { "com.my.day", "com.my.night", "com.my.night" }, // the given id differs: found in the list
    };
    for (const auto& c : cases) {
        // Each case starts with nothing worn, so an empty result means that no skin was put on.
        // Without this the skin of the case before could pass for the result.
        worn.clear();
        Packages::sessionThemeId() = c.session;
        // The session package is filled only together with its id, so the cases without a session
        // theme can find a skin only through the list.
        Packages::sessionThemePackage() = QString(c.session).isEmpty() ? Packages::Package {} : look(c.session);
        skinparts::wearActiveSkin(list, c.themeId);
        EXPECT_EQ(worn, c.wornAfter) << c.session << " / " << c.themeId;
    }
}

TEST_F(WearFixture, SameSkinIsNotReWornUnlessItsScriptIsGoneAndSafeModeTakesItOff)
{
    const Packages::PackageList list { look("com.my.night") };
    skinparts::wearActiveSkin(list, "com.my.night");
    EXPECT_EQ(wears, 1);
    skinparts::wearActiveSkin(list, "com.my.night");
    EXPECT_EQ(wears, 1);
    // From here the worn skin counts as having a script. While scriptHeld is true the repeated
    // call leaves it alone; once it is false the same id is worn again and the count goes from 1
    // to 2.
    script = true;
    skinparts::wearActiveSkin(list, "com.my.night");
    EXPECT_EQ(wears, 1); // the script host still holds it
    scriptHeld = false;
    skinparts::wearActiveSkin(list, "com.my.night");
    EXPECT_EQ(wears, 2);
    // Safe mode outranks an id that would otherwise match: the skin comes off, and the count stays
    // at 2 because nothing is put on in its place.
    Packages::safeModeHook() = [] { return true; };
    skinparts::wearActiveSkin(list, "com.my.night");
    EXPECT_TRUE(worn.isEmpty());
    EXPECT_EQ(wears, 2);
}

TEST(Appearance, IconFoldersOfThePackages)
{
    auto pkg = [](const char* id, QStringList payloads, bool usable = true) {
        Packages::Package p;
        p.id = id;
        p.folder = QString("/p/") + id;
        p.valid = p.compatible = true;
        p.enabled = usable;
        p.provides = p.payloads = payloads;
        return p;
    };
    QTemporaryDir extra;
    // The folder named by this variable comes ahead of the packages' own folders, which is why the
    // theme's icons are looked up at index 1 below.
    qputenv("MORVELLAN_ICONS_EXTRA_DIR", extra.path().toUtf8());
    app::openSettings()->setValue("packages/activeTheme", "com.my.look");
    // the active theme's icons come first whatever its place; other themes give none
    const Packages::PackageList list { pkg("com.my.pack1", { "icons" }), pkg("com.my.other", { "theme", "icons" }),
                                       pkg("com.my.look", { "theme", "icons" }), pkg("com.my.pack2", { "icons" }),
                                       pkg("com.my.off", { "icons" }, false), pkg("com.my.plain", { "layout" }) };
    // The active theme is third in the list but leads the packages, and the two packs follow in
    // list order. The second theme is not active, the disabled pack is skipped, and the layout
    // package has no icons to give.
    EXPECT_EQ(Packages::iconSearchFolders(list),
              (QStringList { extra.path(), "/p/com.my.look/icons", "/p/com.my.pack1/icons", "/p/com.my.pack2/icons" }));
    // the run's choice wins over the stored one
    Packages::sessionThemeId() = "com.my.other";
    EXPECT_EQ(Packages::iconSearchFolders(list).at(1), "/p/com.my.other/icons");
    Packages::sessionThemeId() = "-";
    // The id "-" stands for no theme at all and also hides the stored choice, which leaves the
    // extra folder and the two packs.
    EXPECT_EQ(Packages::iconSearchFolders(list).size(), 3);
    Packages::sessionThemeId().clear();
    Packages::safeModeHook() = [] { return true; };
    // Safe mode drops the extra folder as well, not just those of the packages.
    EXPECT_TRUE(Packages::iconSearchFolders(list).isEmpty());
    Packages::safeModeHook() = nullptr;
    // The environment variable and the stored theme outlast the test body, so both are removed
    // again.
    qunsetenv("MORVELLAN_ICONS_EXTRA_DIR");
    app::openSettings()->remove("packages/activeTheme");
}

TEST(ThemeFade, NothingOffscreenOrWithAnimationsOff)
{
    QWidget window;
    window.resize(300, 200);
    window.show();
    themeswitch::fadeAllWindows();
    EXPECT_TRUE(themeswitch::detail::liveFades().isEmpty()); // the offscreen platform
    uiprefs::current().animatePanels = false;
    themeswitch::fadeAllWindows();
    EXPECT_TRUE(themeswitch::detail::liveFades().isEmpty());
    // The switch lives in the shared preferences object, so it is put back for whatever runs next.
    uiprefs::current().animatePanels = true;
}

TEST(ThemeFade, WhichWindowsAreCovered)
{
    using themeswitch::detail::canFade;
    QWidget plain;
    plain.resize(200, 100);
    plain.show();
    EXPECT_TRUE(canFade(&plain));
    QWidget tiny;
    tiny.resize(1, 100);
    tiny.show();
    EXPECT_FALSE(canFade(&tiny));
    QWidget hidden;
    EXPECT_FALSE(canFade(&hidden));
    QWidget faint;
    faint.resize(200, 100);
    faint.setWindowOpacity(0.9);
    faint.show();
    EXPECT_FALSE(canFade(&faint));
    QWidget translucent;
    translucent.setAttribute(Qt::WA_TranslucentBackground);
    translucent.resize(200, 100);
    translucent.show();
    EXPECT_FALSE(canFade(&translucent));
    QMenu popup;
    popup.addAction("One");
    // popup() returns at once, where exec() would block the test until the menu closed.
    popup.popup(QPoint(10, 10));
    EXPECT_FALSE(canFade(&popup));
    QWidget cover;
    // Same size and visibility as the plain window above, so the property alone is what rules it
    // out.
    cover.setProperty("morvellanThemeFade", true);
    cover.resize(200, 100);
    cover.show();
    EXPECT_FALSE(canFade(&cover));
    QWidget editorHost;
    editorHost.resize(300, 200);
    auto* native = new QWidget(&editorHost);
    // The attribute gives the child a native window of its own. It rules out its host only while
    // it is visible, as the check after hide() shows.
    native->setAttribute(Qt::WA_NativeWindow);
    editorHost.show();
    EXPECT_FALSE(canFade(&editorHost));
    native->hide();
    EXPECT_TRUE(canFade(&editorHost));
    QWidget minimised;
    minimised.resize(200, 100);
    minimised.showMinimized();
    // Whether the request to minimise takes effect depends on the platform, so the rule is checked
    // only where it did.
    if (minimised.isMinimized()) {
        EXPECT_FALSE(canFade(&minimised));
    }
    EXPECT_FALSE(canFade(nullptr));
}

TEST(ThemeFade, OpacityFollowsTheQuadraticEase)
{
    using themeswitch::detail::fadeOpacity;
    EXPECT_DOUBLE_EQ(fadeOpacity(0), 0.998);
    EXPECT_NEAR(fadeOpacity(0.5), 0.499, 1e-12);
    // The ease is 2t² in the first half and mirrored in the second, and the opacity is 0.998 times
    // what remains. At 0.25 the ease is 2 * 0.0625 = 0.125; at 0.75 it is 0.875, which leaves
    // 0.125.
    EXPECT_NEAR(fadeOpacity(0.25), (1 - 0.125) * 0.998, 1e-12);
    EXPECT_NEAR(fadeOpacity(0.75), 0.125 * 0.998, 1e-12);
    EXPECT_DOUBLE_EQ(fadeOpacity(1), 0.0);
}

} // namespace

namespace {

TEST(WindowChrome, ToolFramesKeepTheirComputedColour)
{
    // The palette is shared, so it is copied here and put back on the last line.
    const ThemePalette saved = currentPalette();
    currentPalette()[PaletteRole::border] = QColor(40, 200, 10);
    currentPalette()[PaletteRole::textSecondary] = QColor(203, 100, 12);
    currentPalette()[PaletteRole::accent] = QColor(1, 2, 3);
    // Two fifths of the way, truncated towards zero: 40 + 163*2/5, 200 - 100*2/5, 10 + 2*2/5.
    EXPECT_EQ(windowchrome::toolFrameColour(false), QColor(105, 160, 10));
    EXPECT_EQ(windowchrome::toolFrameColour(true), QColor(1, 2, 3));

    QWidget tool(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    QWidget framed(nullptr, Qt::Tool);
    QWidget cover(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    cover.setProperty("morvellanThemeFade", true);
    QWidget unshown(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    for (QWidget* w : { &tool, &framed, &cover }) {
        w->resize(100, 60);
        w->show();
        windowchrome::tintToolFrame(w);
    }
    windowchrome::tintToolFrame(&unshown);
    // Whether the shown tool window becomes active is up to the platform, so the expected colour
    // follows its actual state: accent when active, the mix when not.
    EXPECT_EQ(windowchrome::frameColourOf(&tool), tool.isActiveWindow() ? QColor(1, 2, 3) : QColor(105, 160, 10));
    EXPECT_FALSE(windowchrome::frameColourOf(&framed).isValid());
    EXPECT_FALSE(windowchrome::frameColourOf(&cover).isValid());
    EXPECT_FALSE(windowchrome::frameColourOf(&unshown).isValid()); // no native window yet
    windowchrome::roundCorners(&framed, true);
    // Rounding the corners gives the frame the plain border colour, not the mix, and does so even
    // for a window that tintToolFrame() left alone.
    EXPECT_EQ(windowchrome::frameColourOf(&framed), QColor(40, 200, 10));
    windowchrome::applyTitleBarMode(&framed, true); // not X11: nothing, and no crash
    windowchrome::applyTitleBarMode(nullptr, false);
    currentPalette() = saved;
}

} // namespace
