/*
 * Tests how the interface language is chosen and what translate returns afterwards, then the
 * pseudo-language text form by itself. A choice comes from the command line, MORVELLAN_LANGUAGE or
 * the saved setting, in that order; installTranslations acts on it and currentLanguage reports the
 * outcome. In pseudo mode translate must give the same form of "Open" as the table for
 * pseudoLocalize further down.
 */
#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "app/Translations.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

namespace {

class Language : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Morvellan"));
        QCoreApplication::setApplicationName(QStringLiteral("Morvellan"));
        // An inherited value would outrank the saved language. The saved one is not reset here, so
        // cases that save nothing count on an empty store.
        qunsetenv("MORVELLAN_LANGUAGE");
    }
    static void save(const char* code)
    {
        app::openNativeSettings()->setValue(settingskey::uiLanguage, QString::fromUtf8(code));
    }
};

// Puts the program name first, so args({}) still has one entry and options start at the second.
QStringList args(std::initializer_list<const char*> list)
{
    QStringList out { QStringLiteral("Morvellan") };
    for (const char* a : list)
        out << QString::fromUtf8(a);
    return out;
}

} // namespace

TEST_F(Language, switchBeatsEnvironmentBeatsSavedValue)
{
    save("de");
    EXPECT_EQ(i18n::detail::requestedLanguage(args({})), QStringLiteral("de"));
    qputenv("MORVELLAN_LANGUAGE", "fr");
    EXPECT_EQ(i18n::detail::requestedLanguage(args({})), QStringLiteral("fr"));
    EXPECT_EQ(i18n::detail::requestedLanguage(args({ "--language", "pseudo" })), QStringLiteral("pseudo"));
    // Last argument: ignored, the environment applies.
    EXPECT_EQ(i18n::detail::requestedLanguage(args({ "--language" })), QStringLiteral("fr"));
    // First occurrence wins.
    EXPECT_EQ(i18n::detail::requestedLanguage(args({ "--language", "es", "--language", "de" })), QStringLiteral("es"));
}

TEST_F(Language, nothingChosenMeansEnglishWithoutTranslator)
{
    // English is reported even before installTranslations has run.
    EXPECT_EQ(i18n::currentLanguage(), QStringLiteral("en"));
    installTranslations(QCoreApplication::instance());
    EXPECT_EQ(i18n::currentLanguage(), QStringLiteral("en"));
    EXPECT_EQ(QCoreApplication::translate("ctx", "Open"), QStringLiteral("Open"));
}

TEST_F(Language, anUnsupportedCodeFallsBackToEnglish)
{
    // Codes are compared with case: "DE" is refused although "de" is supported.
    qputenv("MORVELLAN_LANGUAGE", "DE");
    installTranslations(QCoreApplication::instance());
    EXPECT_EQ(i18n::currentLanguage(), QStringLiteral("en"));
    EXPECT_FALSE(i18n::isSupportedLanguage(QStringLiteral("DE")));
    EXPECT_TRUE(i18n::isSupportedLanguage(QStringLiteral("pt_BR")));
    // Pseudo mode can be requested but is not counted among the supported languages.
    EXPECT_FALSE(i18n::isSupportedLanguage(QStringLiteral("pseudo")));
}

TEST_F(Language, aSupportedCodeLoadsTheToolkitTextsAndNamesTheLanguage)
{
    save("de");
    installTranslations(QCoreApplication::instance());
    EXPECT_EQ(i18n::currentLanguage(), QStringLiteral("de"));
    // QPlatformTheme is the context of Qt's own button texts, so the German word proves that a Qt
    // translation was loaded.
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
    // The program's own texts have no translation file yet: they stay English.
    EXPECT_EQ(QCoreApplication::translate("ctx", "Open"), QStringLiteral("Open"));
}

TEST_F(Language, pseudoModeTranslatesEveryText)
{
    save("de");
    qputenv("MORVELLAN_LANGUAGE", "pseudo");
    installTranslations(QCoreApplication::instance());
    EXPECT_EQ(i18n::currentLanguage(), QStringLiteral("pseudo"));
    EXPECT_EQ(QCoreApplication::translate("ctx", "Open"), QStringLiteral("⟦Öþéñéüßå⟧"));
    // An empty source stays empty, without brackets or padding.
    EXPECT_EQ(QCoreApplication::translate("ctx", ""), QString());
}

TEST(PseudoLocalize, matchesTheReferenceForms)
{
    // "Open" becomes four accented letters plus the padding éüßå, inside brackets. Mnemonic
    // ampersands, placeholders, tags and entities stay intact; a tab and the shortcut after it
    // stay outside the brackets; padding goes before closing dots or a colon. A text with a space
    // gets another one before its padding, and the row with tags gets no brackets.
    const struct
    {
        const char* source;
        const char* pseudo;
    } cases[] = {
        { "Open", "⟦Öþéñéüßå⟧" },
        { "&File", "⟦&Fîļééüßå⟧" },
        { "Save As...", "⟦Šåvé Åš éüßåöéü...⟧" },
        { "%n file(s)", "⟦%n ƒîļé(š) éüßåöéü⟧" },
        { "Open\tCtrl+O", "⟦Öþéñéüßå⟧\tCtrl+O" },
        { "<b>Bold</b> text", "<b>Böļđ</b> ţéxţ éüßåöé" },
        { "A &amp; B", "⟦Å &amp; B éü⟧" },
        { "x", "⟦xé⟧" },
        { "Loading\u2026", "⟦Ļöåđîñĝéüßåöé\u2026⟧" },
        { "%L1 of %2:", "⟦%L1 öƒ %2 éüßåöéü:⟧" },
        { "100%", "⟦100%éüßå⟧" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(i18n::detail::pseudoLocalize(QString::fromUtf8(c.source)).toStdString(), std::string(c.pseudo))
            << c.source;
    EXPECT_EQ(i18n::detail::pseudoLocalize(QString()), QString());
}

TEST(PseudoLocalize, paddingGrowsSlowerForLongTexts)
{
    // Counts 6, 8, 12, 13, 30, 31 and 40 give 5, 6, 9, 7, 15, 13 and 16 padding characters.
    const struct
    {
        int letters;
        int padding;
    } cases[] = { { 1, 1 }, { 5, 5 }, { 6, 5 }, { 7, 5 }, { 8, 6 }, { 12, 9 }, { 13, 7 }, { 30, 15 }, { 31, 13 }, { 40, 16 } };
    // The 2 stands for the brackets. Padding does not simply rise with length: 12 letters give 12
    // + 9 + 2 = 23 characters, 13 letters give 13 + 7 + 2 = 22.
    for (const auto& c : cases) {
        const QString result = i18n::detail::pseudoLocalize(QString(c.letters, u'q'));
        EXPECT_EQ(result.size(), c.letters + c.padding + 2) << c.letters;
    }
}
