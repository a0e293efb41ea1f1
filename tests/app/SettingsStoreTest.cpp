/*
 * Checks where settings are kept and how stored values are read back. applySettingsFolder reads
 * MORVELLAN_SETTINGS_DIR and sends stores opened the default way into that folder, while native
 * stores keep their usual file, so the variable must be set before the call and the call made
 * before a store is opened. The other tests pin the fall-backs for malformed values, the limits on
 * numbers and a few constants that other code or stored files depend on.
 */
#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "app/Translations.h"
#include "app/Workflow.h"
#include "support/TestSandbox.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace {

QString sandboxPath(const char* sub)
{
    return QString::fromStdString(testsupport::sandboxDir()) + QLatin1String(sub);
}

class SettingsStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // QSettings builds its default file name from these two names, so they must be set before
        // a store is opened; they give the Morvellan/Morvellan part of the paths below.
        QCoreApplication::setOrganizationName(QStringLiteral("Morvellan"));
        QCoreApplication::setApplicationName(QStringLiteral("Morvellan"));
    }
};

QString nativeFile()
{
    return sandboxPath("/config/Morvellan/Morvellan.conf");
}

} // namespace

TEST_F(SettingsStore, aSettingsFolderTakesDefaultStoresWhileNamedStoresStayNative)
{
    const QString folder = sandboxPath("/settings/not/yet/there");
    qputenv("MORVELLAN_SETTINGS_DIR", folder.toUtf8());
    EXPECT_EQ(app::applySettingsFolder(), folder);
    EXPECT_TRUE(QFileInfo(folder).isDir());

    const QString ini = folder + QStringLiteral("/Morvellan/Morvellan.ini");
    // A QSettings constructed directly must land in the same file as openSettings, or the two
    // would hold different values.
    EXPECT_EQ(QSettings().fileName(), ini);
    EXPECT_EQ(app::openSettings()->fileName(), ini);
    EXPECT_EQ(app::openNativeSettings()->fileName(), nativeFile());

    // The workflow is opened the default way, the language by name.
    app::openSettings()->setValue(settingskey::workflowActive, QStringLiteral("simple"));
    app::openNativeSettings()->setValue(settingskey::uiLanguage, QStringLiteral("de"));

    QSettings iniStore(ini, QSettings::IniFormat);
    // The native .conf file is INI text, so it can be read by path, independently of the functions
    // under test.
    QSettings nativeStore(nativeFile(), QSettings::IniFormat);
    EXPECT_EQ(iniStore.value(settingskey::workflowActive).toString(), QStringLiteral("simple"));
    // Each key must also be missing from the other store, which a value written to both would
    // fail.
    EXPECT_FALSE(iniStore.contains(settingskey::uiLanguage));
    EXPECT_EQ(nativeStore.value(settingskey::uiLanguage).toString(), QStringLiteral("de"));
    EXPECT_FALSE(nativeStore.contains(settingskey::workflowActive));

    // The stored workflow has to be read before active is asked for it.
    workflow::readActive({});
    EXPECT_EQ(workflow::active(), workflow::kSimple);
    EXPECT_EQ(i18n::savedLanguage(), QStringLiteral("de"));
}

TEST_F(SettingsStore, anEmptySettingsFolderVariableLeadsToTheNativeStore)
{
    qputenv("MORVELLAN_SETTINGS_DIR", "");
    EXPECT_TRUE(app::applySettingsFolder().isEmpty());
    EXPECT_EQ(app::openSettings()->fileName(), nativeFile());

    qunsetenv("MORVELLAN_SETTINGS_DIR");
    EXPECT_EQ(app::openSettings()->fileName(), nativeFile());
}

TEST_F(SettingsStore, projectsFolderFallsBackToDocumentsForEmptyRelativeOrMalformedValues)
{
    // The fallback is cleaned just as the result is, so the comparison does not hinge on redundant
    // separators.
    const QString fallback = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                                             + QStringLiteral("/Morvellan/Songs"));
    const QString absolute = sandboxPath("/music/My Songs");
    // Relative paths are refused even if cleaning would tidy them, and a drive path counts as
    // relative on Unix. A list of two strings has no single string value. For absolute paths the
    // outer white space goes first, then "//./sub/../" collapses, leaving the bare folder.
    const struct
    {
        QVariant stored;
        QString expected;
    } cases[] = {
        { QVariant(), fallback },
        { QStringLiteral("   "), fallback },
        { QStringLiteral("Songs"), fallback },
        { QStringLiteral("./Songs/../x"), fallback },
        { QStringLiteral("C:\\Users\\me\\Songs"), fallback },
        { QVariant(QStringList { QStringLiteral("/a"), QStringLiteral("/b") }), fallback },
        { QString(QStringLiteral("  ") + absolute + QStringLiteral("//./sub/../ ")), absolute },
        { QString(QStringLiteral("\t") + absolute + QStringLiteral("/ \n")), absolute },
    };
    for (const auto& c : cases) {
        // An invalid variant marks the case without a stored value. The key is removed because the
        // native store may still hold one from another case.
        if (c.stored.isValid())
            app::openNativeSettings()->setValue(settingskey::projectsFolder, c.stored);
        else
            app::openNativeSettings()->remove(settingskey::projectsFolder);
        EXPECT_EQ(app::projectsFolder(), c.expected) << c.stored.toString().toStdString();
    }
}

TEST(Version, isTheYearRelease)
{
    // The number is fixed here, so a version change has to be made in this test too.
    EXPECT_EQ(app::versionString(), QStringLiteral("2027.0.0"));
}

TEST(SettingsLimits, applyWhereTheValueIsUsed)
{
    EXPECT_EQ(settingslimit::autosaveIntervalSeconds(120), 120);
    // Values are clamped to 15 to 3600 seconds: 5 becomes 15, 7200 becomes 3600, and 16, just
    // above the lower end, stays.
    EXPECT_EQ(settingslimit::autosaveIntervalSeconds(5), 15);
    EXPECT_EQ(settingslimit::autosaveIntervalSeconds(16), 16);
    EXPECT_EQ(settingslimit::autosaveIntervalSeconds(7200), 3600);
    EXPECT_EQ(settingslimit::countInBars(12), 8);
    EXPECT_EQ(settingslimit::countInBars(-3), 0);
    EXPECT_EQ(settingslimit::countInBars(1), 1);
    EXPECT_EQ(settingslimit::velocityFixedValue(128), 127);
    // The lowest velocity is 1, not 0; in MIDI a note-on with velocity 0 means note off.
    EXPECT_EQ(settingslimit::velocityFixedValue(0), 1);
    EXPECT_DOUBLE_EQ(settingslimit::velocityCurveGamma(0.0), 0.02);
    EXPECT_DOUBLE_EQ(settingslimit::velocityCurveGamma(9.0), 6.0);
    // Comparisons with NaN are false, so a plain clamp could let it through; it gives the neutral
    // 1.0 instead.
    EXPECT_DOUBLE_EQ(settingslimit::velocityCurveGamma(std::nan("")), 1.0);
    EXPECT_FALSE(settingslimit::frameRateUncapped(QStringLiteral("Uncapped")));
    EXPECT_TRUE(settingslimit::frameRateUncapped(QStringLiteral("uncapped")));
    // 49 and 301 lie just outside the range of 50 to 300. 100 lies inside it but does not count as
    // a scale to apply.
    for (int p : { 49, 100, 301, -5 })
        EXPECT_FALSE(settingslimit::scalePercentApplies(p)) << p;
    for (int p : { 50, 75, 125, 300 })
        EXPECT_TRUE(settingslimit::scalePercentApplies(p)) << p;
}

TEST(SettingsRead, malformedValuesGiveTheDefault)
{
    EXPECT_TRUE(settingsread::boolValue(QVariant(), true));
    // The same text is tried with both defaults, to show that the default comes back and not a
    // fixed value.
    EXPECT_FALSE(settingsread::boolValue(QStringLiteral("banana"), false));
    EXPECT_TRUE(settingsread::boolValue(QStringLiteral("banana"), true));
    EXPECT_TRUE(settingsread::boolValue(QStringLiteral("TRUE"), false));
    EXPECT_FALSE(settingsread::boolValue(QStringLiteral("0"), true));
    EXPECT_TRUE(settingsread::boolValue(QVariant(true), false));
    // The whole text must be a number that fits an int. envswitch::parseInteger differs: it takes
    // 250 from "250us" and clamps on overflow, where this returns the default.
    EXPECT_EQ(settingsread::intValue(QStringLiteral("12x"), 100), 100);
    EXPECT_EQ(settingsread::intValue(QStringLiteral("99999999999"), 100), 100);
    EXPECT_EQ(settingsread::intValue(QStringLiteral("125"), 100), 125);
}

TEST(SettingsKeys, topBarControlsKeepTheirHelpOrder)
{
    EXPECT_STREQ(topbar::controls.front().key, "transport.restart");
    EXPECT_STREQ(topbar::controls.back().key, "transport");
    // Entries are checked by position, so one inserted before index 13 breaks this line.
    EXPECT_STREQ(topbar::controls[13].description,
                 "Arrangement button paired with the Clip Launcher button (a second Arrangement button)");
    EXPECT_EQ(uiconst::renderCacheSuffix, QByteArray("\nrender-method:2"));
    // Values already saved under this key would no longer be found if its text changed.
    EXPECT_EQ(settingskey::autosaveIntervalSeconds, QStringLiteral("saving/autosaveIntervalSeconds"));
}
