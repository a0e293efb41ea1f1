// The theme in use as the settings keep it, and back as the start-up reads it;
// the interface preference check boxes.
#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "support/TestSandbox.h"
#include "ui/settings/SettingsDialog.h"
#include "ui/theme/BuiltInThemes.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemeColors.h"
#include "ui/theme/ThemeFile.h"
#include "ui/theme/UiPrefs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTreeView>
#include <QVariantAnimation>

namespace {

// Takes themes and interface preferences through the settings and checks what lands there. The
// theme tests make a theme current, have storeThemeSettings() write it, and read the raw keys back
// through stored(), so they compare the stored text and not the live palette. The custom theme is
// then rebuilt from that text over another base palette. The preference test calls the dialog's
// toggle with no dialog open, and looks at the preference, the settings and live widgets after
// each call.
class ThemeSettings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A default QSettings takes its location from these two names, so they are set before a
        // test opens its store.
        QCoreApplication::setOrganizationName(QStringLiteral("Morvellan"));
        QCoreApplication::setApplicationName(QStringLiteral("Morvellan"));
        app::applySettingsFolder();
    }

    // Asks for the settings anew on each read. An absent key gives an invalid QVariant, which the
    // isValid() checks rely on.
    static QVariant stored(const QString& key) { return app::openNativeSettings()->value(key); }
};

} // namespace

TEST_F(ThemeSettings, aBuiltInThemeKeepsOnlyItsNameAndColours)
{
    auto store = app::openNativeSettings();
    // Seeds the three keys that a built-in theme must not leave behind. Without them the isValid()
    // checks below would pass even if storing removed nothing.
    store->setValue(settingskey::themeLook, QStringLiteral("{}"));
    store->setValue(settingskey::themeShape, QStringLiteral("{}"));
    store->setValue(settingskey::themeExtra, QStringLiteral("{}"));
    theme::applyBuiltInTheme(3);
    storeThemeSettings();
    EXPECT_EQ(stored(settingskey::themeName).toString(), QStringLiteral("Graphite"));
    const QString colours = stored(settingskey::themePalette).toString();
    EXPECT_FALSE(colours.contains(QLatin1Char('\n')));
    // Text that fails to parse gives an empty object of size 0, so the count also proves that the
    // stored text is valid JSON.
    EXPECT_EQ(QJsonDocument::fromJson(colours.toUtf8()).object().size(), 101);
    EXPECT_FALSE(stored(settingskey::themeLook).isValid());
    EXPECT_FALSE(stored(settingskey::themeShape).isValid());
    EXPECT_FALSE(stored(settingskey::themeExtra).isValid());
}

TEST_F(ThemeSettings, aCustomThemeComesBackWholeFromTheSettings)
{
    const QString picture = QString::fromStdString(testsupport::sandboxDir()) + QStringLiteral("/wall.png");
    {
        // The three bytes are no decodable image. The inner scope closes the file, so they are
        // written out before the theme names its path.
        QFile f(picture);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("png");
    }
    // Grown from palette 2, while the rebuild below starts from palette 1: a value lost in storage
    // shows up wherever the two differ.
    ThemePalette p = builtInPalette(2);
    // The alpha of 40 makes the rgba() comparison catch a colour stored without its alpha.
    p[PaletteRole::hoverBg] = QColor(10, 20, 30, 40);
    p.look[13] = 1;
    p.look[3] = 2;
    p.shape[1] = 3.5f;
    p.clipTone[0] = 0.5f;
    p.trackColors = { QColor(1, 2, 3) };
    p.dark = 0;
    p.typeUi = QStringLiteral("Inter");
    p.fontDir = QStringLiteral("/fonts");
    p.wallpaperImage = picture;
    p.wallpaperStrength = 0.7f;
    theme::setCurrentTheme(p, QStringLiteral("Sunrise"));
    storeThemeSettings();

    // What start-up rebuilds from the same keys, over the Varazuv Odid base.
    ThemePalette back = themeColorsFromJsonText(builtInPalette(1), stored(settingskey::themePalette).toString());
    back.look = lookOptionsFromJsonText(stored(settingskey::themeLook).toString());
    back.shape = shapeTokensFromJsonText(stored(settingskey::themeShape).toString());
    readThemeExtra(stored(settingskey::themeExtra).toString(), back);

    EXPECT_EQ(stored(settingskey::themeName).toString(), QStringLiteral("Sunrise"));
    for (int i = 0; i < kPaletteRoleCount; ++i)
        EXPECT_EQ(back.colors[i].rgba(), p.colors[i].rgba()) << paletteRoleTable()[i].name;
    EXPECT_EQ(back.look, p.look);
    EXPECT_EQ(back.shape, p.shape);
    EXPECT_EQ(back.clipTone, p.clipTone);
    EXPECT_EQ(back.trackColors, p.trackColors);
    EXPECT_EQ(back.dark, p.dark);
    EXPECT_EQ(back.typeUi, p.typeUi);
    EXPECT_EQ(back.fontDir, p.fontDir);
    EXPECT_EQ(back.wallpaperImage, p.wallpaperImage);
    // 0.7 has no exact binary form, unlike the 3.5 and 0.5 above, so it is compared within float
    // rounding.
    EXPECT_FLOAT_EQ(back.wallpaperStrength, 0.7f);
}

TEST_F(ThemeSettings, interfacePreferencesAreWrittenInPlaceAndStoredAtOnce)
{
    QWidget window;
    auto* tree = new QTreeView(&window);
    tree->setProperty("morvellanAnimatedTree", true);
    tree->setAnimated(true);
    auto* slide = new QVariantAnimation(&window);
    // Records 240 ms as the length to return to. The animation named plain gets no such record, so
    // the toggle must leave its 100 ms alone.
    setNaturalDuration(slide, 240);
    auto* plain = new QVariantAnimation(&window);
    plain->setDuration(100);

    SettingsDialog::interfacePreferenceToggled(settingskey::animatePanels, false);
    EXPECT_FALSE(uiprefs::current().animatePanels);
    EXPECT_FALSE(app::openSettings()->value(settingskey::animatePanels).toBool());
    EXPECT_FALSE(qApp->property("mvpAnimateInterface").toBool());
    EXPECT_FALSE(QApplication::isEffectEnabled(Qt::UI_AnimateMenu));
    EXPECT_FALSE(tree->isAnimated());
    EXPECT_EQ(slide->duration(), 0);
    EXPECT_EQ(plain->duration(), 100);

    SettingsDialog::interfacePreferenceToggled(settingskey::animatePanels, true);
    EXPECT_TRUE(tree->isAnimated());
    EXPECT_EQ(slide->duration(), 240);

    // The same state again stores nothing.
    app::openSettings()->remove(settingskey::hoverNames);
    // hoverNames is already on here, so this is no change. Its key was removed just before and
    // would reappear if the call wrote anyway.
    SettingsDialog::interfacePreferenceToggled(settingskey::hoverNames, true);
    EXPECT_FALSE(app::openSettings()->contains(settingskey::hoverNames));
    SettingsDialog::interfacePreferenceToggled(settingskey::showTooltips, false);
    EXPECT_FALSE(uiprefs::current().showTooltips);
    EXPECT_FALSE(app::openSettings()->value(settingskey::showTooltips).toBool());
    SettingsDialog::interfacePreferenceToggled(QStringLiteral("interface/other"), false);
}
