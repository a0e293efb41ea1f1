// The theme in use as the settings keep it, and back as the start-up reads it.
#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "support/TestSandbox.h"
#include "ui/settings/SettingsDialog.h"
#include "ui/theme/BuiltInThemes.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemeColors.h"
#include "ui/theme/ThemeFile.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

class ThemeSettings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Morvellan"));
        QCoreApplication::setApplicationName(QStringLiteral("Morvellan"));
        app::applySettingsFolder();
    }

    static QVariant stored(const QString& key) { return app::openNativeSettings()->value(key); }
};

} // namespace

TEST_F(ThemeSettings, aBuiltInThemeKeepsOnlyItsNameAndColours)
{
    auto store = app::openNativeSettings();
    store->setValue(settingskey::themeLook, QStringLiteral("{}"));
    store->setValue(settingskey::themeShape, QStringLiteral("{}"));
    store->setValue(settingskey::themeExtra, QStringLiteral("{}"));
    theme::applyBuiltInTheme(3);
    storeThemeSettings();
    EXPECT_EQ(stored(settingskey::themeName).toString(), QStringLiteral("Graphite"));
    const QString colours = stored(settingskey::themePalette).toString();
    EXPECT_FALSE(colours.contains(QLatin1Char('\n')));
    EXPECT_EQ(QJsonDocument::fromJson(colours.toUtf8()).object().size(), 101);
    EXPECT_FALSE(stored(settingskey::themeLook).isValid());
    EXPECT_FALSE(stored(settingskey::themeShape).isValid());
    EXPECT_FALSE(stored(settingskey::themeExtra).isValid());
}

TEST_F(ThemeSettings, aCustomThemeComesBackWholeFromTheSettings)
{
    const QString picture = QString::fromStdString(testsupport::sandboxDir()) + QStringLiteral("/wall.png");
    {
        QFile f(picture);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("png");
    }
    ThemePalette p = builtInPalette(2);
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
    EXPECT_FLOAT_EQ(back.wallpaperStrength, 0.7f);
}
