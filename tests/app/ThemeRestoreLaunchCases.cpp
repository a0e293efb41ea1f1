/*
 * Tests which theme is current after start-up has restored the saved one, including the single
 * move from an old default theme to a package on disk. A case prepares a theme.json in the
 * sandbox, the native settings or the settings folder's store, then calls restore and looks at the
 * theme name, the palette, the active package id and the stored generation. Generation 2 is
 * written once the question of moving is settled; no value means it is still open. Several cases
 * save nothing first and so count on stores that earlier cases have not filled.
 */
#include "app/ThemeRestore.h"

#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "support/TestSandbox.h"
#include "ui/settings/SettingsDialog.h"
#include "ui/theme/BuiltInThemes.h"
#include "ui/theme/ThemePalette.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

namespace {

// Used both as the folder name under Packages and as the id expected in the settings, so the two
// have to agree.
const QString kPackage = QStringLiteral("com.morvellan.theme-stealth-dark-2");

// Name, palette and generation are read from the native settings, but the active package id from
// the store that openSettings gives. A helper that used the wrong one would look in the wrong
// place.
class ThemeRestore : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before any store is opened, because a QSettings made without arguments derives its
        // location from these names.
        QCoreApplication::setOrganizationName(QStringLiteral("Morvellan"));
        QCoreApplication::setApplicationName(QStringLiteral("Morvellan"));
        app::applySettingsFolder();
        packages = QString::fromStdString(testsupport::sandboxDir()) + QStringLiteral("/Packages");
    }

    void writeDefaultPackage(const QByteArray& json)
    {
        QDir().mkpath(packages + QLatin1Char('/') + kPackage);
        QFile f(packages + QLatin1Char('/') + kPackage + QStringLiteral("/theme.json"));
        // A failed ASSERT leaves only this helper; the calling case runs on with the failure
        // recorded.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(json);
    }

    void saveTheme(const QString& name, const QString& palette)
    {
        auto s = app::openNativeSettings();
        s->setValue(QStringLiteral("appearance/themeName"), name);
        s->setValue(QStringLiteral("appearance/themePalette"), palette);
    }

    void restore(bool safeMode = false, QStringList args = {})
    {
        // The program name takes the first place, as in a real argument list, and the options
        // follow it.
        app::restoreSavedTheme({ safeMode, QStringList { QStringLiteral("Morvellan") } + args, packages });
    }

    // Returned as a QVariant so that a case can tell a value never stored from a stored number.
    static QVariant generation() { return app::openNativeSettings()->value(QStringLiteral("appearance/defaultThemeGeneration")); }
    static QString activeTheme() { return app::openSettings()->value(settingskey::activeTheme).toString(); }
    // The colours a user of the untouched old default has in the settings.
    static QString defaultColoursJson()
    {
        // Lets the program's own routine write built-in theme 1, so the text has exactly the form
        // a user's settings would hold. As a side effect that theme becomes the current one and
        // the stored palette is overwritten.
        theme::applyBuiltInTheme(1);
        storeThemeSettings();
        return app::openNativeSettings()->value(QStringLiteral("appearance/themePalette")).toString();
    }

    QString packages;
};

} // namespace

TEST_F(ThemeRestore, aFreshStoreMovesToTheDefaultThemePackageOnce)
{
    writeDefaultPackage(R"({"name":"Stealth Night","colors":{"workspaceBg":"#010203"}})");
    restore();
    EXPECT_EQ(theme::currentThemeName(), QStringLiteral("Stealth Night"));
    EXPECT_EQ(currentPalette()[PaletteRole::workspaceBg], QColor(1, 2, 3));
    EXPECT_EQ(activeTheme(), kPackage);
    EXPECT_EQ(generation().toInt(), 2);
    // The migrated theme is what the appearance settings now hold.
    EXPECT_EQ(app::openNativeSettings()->value(QStringLiteral("appearance/themeName")).toString(),
              QStringLiteral("Stealth Night"));
}

TEST_F(ThemeRestore, aThemeFileWithAnEmptyNameGivesTheFallbackName)
{
    // An empty name counts as no name, yet the colours of the same file are still used.
    writeDefaultPackage(R"({"name":"","colors":{"accent":"#00ff00"}})");
    restore();
    EXPECT_EQ(theme::currentThemeName(), QStringLiteral("Dizidar Ezaz 2"));
    EXPECT_EQ(currentPalette()[PaletteRole::accent], QColor(0, 255, 0));
}

TEST_F(ThemeRestore, aMissingDefaultPackageIsTriedAgainNextTime)
{
    restore();
    // Nothing is stored when the package cannot be found, so a later start can still make the
    // move.
    EXPECT_FALSE(generation().isValid());
    EXPECT_TRUE(activeTheme().isEmpty());
    EXPECT_EQ(theme::currentThemeName(), QStringLiteral("Varazuv Odid"));
}

TEST_F(ThemeRestore, aChangedColourOfTheOldDefaultKeepsTheUsersTheme)
{
    writeDefaultPackage(R"({"name":"Stealth Night"})");
    // The name is that of the old default; the differing accent alone marks the theme as the
    // user's own.
    saveTheme(QStringLiteral("Varazuv Odid"), QStringLiteral("{\"accent\":\"#ff0000\"}"));
    app::openNativeSettings()->setValue(QStringLiteral("appearance/themeLook"), QStringLiteral("{\"clip.style\":\"banded\"}"));
    restore();
    // The question counts as settled although nothing was moved.
    EXPECT_EQ(generation().toInt(), 2);
    EXPECT_TRUE(activeTheme().isEmpty());
    EXPECT_EQ(theme::currentThemeName(), QStringLiteral("Varazuv Odid"));
    EXPECT_EQ(currentPalette()[PaletteRole::accent], QColor(255, 0, 0));
    // The stored clip.style "banded" arrives as 1, so look choices are restored along with the
    // colours.
    EXPECT_EQ(currentPalette().look[13], 1);
}

TEST_F(ThemeRestore, theUntouchedOldDefaultIsMigrated)
{
    writeDefaultPackage(R"({"name":"Stealth Night"})");
    // The argument is evaluated before saveTheme runs, so the values written by saveTheme are the
    // last ones and are what restore finds.
    saveTheme(QStringLiteral("Varazuv Odid"), defaultColoursJson());
    restore();
    EXPECT_EQ(theme::currentThemeName(), QStringLiteral("Stealth Night"));
}

// The package id is written to the settings folder's store; it must be read
// back from there too, or the old default would be migrated over a package
// the user chose.
TEST_F(ThemeRestore, anActivePackageInTheSettingsFolderStopsTheMigration)
{
    ASSERT_FALSE(qEnvironmentVariable("MORVELLAN_SETTINGS_DIR").isEmpty());
    writeDefaultPackage(R"({"name":"Stealth Night"})");
    saveTheme(QStringLiteral("Varazuv Odid"), defaultColoursJson());
    // The saved colours equal the old default, so this id is all that holds back the move. No file
    // is written for that package, and the id is kept all the same.
    app::openSettings()->setValue(settingskey::activeTheme, QStringLiteral("com.example.sunrise"));
    restore();
    EXPECT_EQ(theme::currentThemeName(), QStringLiteral("Varazuv Odid"));
    EXPECT_EQ(activeTheme(), QStringLiteral("com.example.sunrise"));
    EXPECT_EQ(generation().toInt(), 2);
}

TEST_F(ThemeRestore, safeModeLeavesAPackageThemeUnapplied)
{
    writeDefaultPackage(R"({"name":"Stealth Night"})");
    saveTheme(QStringLiteral("Sunrise"), QStringLiteral("{\"accent\":\"#ff0000\"}"));
    app::openSettings()->setValue(settingskey::activeTheme, QStringLiteral("com.example.sunrise"));
    restore(true);
    // Safe mode shows built-in theme 1 in place of the saved Sunrise colours and leaves the
    // generation unset, so the move stays open for a normal start.
    EXPECT_EQ(theme::currentThemeName(), QStringLiteral("Varazuv Odid"));
    EXPECT_EQ(currentPalette()[PaletteRole::accent], builtInPalette(1)[PaletteRole::accent]);
    EXPECT_FALSE(generation().isValid());
}

TEST_F(ThemeRestore, theThemeBootValueAppliesOnlyInHeadlessPictureRuns)
{
    const QString file = QString::fromStdString(testsupport::sandboxDir()) + QStringLiteral("/boot.json");
    {
        // The inner scope closes the file, which writes out the JSON before restore reads it.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"name":"Boot Look","colors":{"accent":"#123456"}})");
    }
    saveTheme(QStringLiteral("Mine"), QStringLiteral("{\"accent\":\"#ff0000\"}"));
    // Marks the move as settled, which keeps it out of this case.
    app::openNativeSettings()->setValue(QStringLiteral("appearance/defaultThemeGeneration"), 2);

    // With --pad-shot the boot value does not count, so Mine stays although the file exists.
    restore(false, { QStringLiteral("--pad-shot"), QStringLiteral("/o"), QStringLiteral("--theme-boot"), file });
    EXPECT_EQ(theme::currentThemeName(), QStringLiteral("Mine"));

    testing::internal::CaptureStderr();
    // An unknown name is reported on stderr and the saved theme remains.
    restore(false, { QStringLiteral("--window-shot"), QStringLiteral("o.png"), QStringLiteral("--theme-boot"),
                     QStringLiteral("No Such Theme") });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("--theme: nothing is called 'No Such Theme'"), std::string::npos) << err;
    EXPECT_EQ(theme::currentThemeName(), QStringLiteral("Mine"));

    // The value may also be a file path; the theme's name then comes from the JSON inside it.
    restore(false, { QStringLiteral("--window-shot"), QStringLiteral("o.png"), QStringLiteral("--theme-boot"), file });
    EXPECT_EQ(theme::currentThemeName(), QStringLiteral("Boot Look"));
    EXPECT_EQ(currentPalette()[PaletteRole::accent], QColor(0x12, 0x34, 0x56));
}
