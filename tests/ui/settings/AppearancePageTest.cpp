// The Appearance page: language and size with their restart notes, the
// wallpaper controls, header badges, the interface switches, and its
// pictures in the dark and the light theme.
#include "SettingsFixtures.h"

#include "ui/settings/SettingsKit.h"
#include "ui/theme/UiPrefs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QVariantAnimation>

using namespace settingstest;

namespace {

// Finds the Appearance page's controls inside a real SettingsDialog, operates them, and checks
// what reaches the settings stores, the signals and the running interface. Most tests write
// settings before building the dialog, because its controls take their starting values from them.
// Language and interface size live in the native store, the other settings checked here in the
// application's own. The finders go by item text, object name, property or label, and apart from
// the list of notes they return null when nothing matches. The last test saves pictures for each
// theme and size.
class AppearancePage : public SettingsTest
{
protected:
    // Identifies a list by an entry it contains: "Deutsch" finds the languages and "100%
    // (default)" the interface sizes. The first match wins.
    static QComboBox* comboWith(SettingsDialog& dialog, const QString& item)
    {
        for (QComboBox* combo : dialog.findChildren<QComboBox*>())
            if (combo->findText(item) >= 0)
                return combo;
        return nullptr;
    }

    // Keeps the order in which the dialog's children are found; the language test takes the first
    // as its own note.
    static QList<QLabel*> restartNotes(SettingsDialog& dialog)
    {
        QList<QLabel*> notes;
        for (QLabel* label : dialog.findChildren<QLabel*>())
            if (label->property("restartNote").toBool())
                notes << label;
        return notes;
    }

    template <class T>
    static T* named(SettingsDialog& dialog, const char* name)
    {
        return dialog.findChild<T*>(QString::fromLatin1(name));
    }

    // Compares wrapText(), where these boxes keep their caption, so an ordinary QCheckBox is not
    // found.
    static QCheckBox* check(SettingsDialog& dialog, const QString& text)
    {
        for (auto* box : dialog.findChildren<ui::WrapCheckBox*>())
            if (box->wrapText() == text)
                return box;
        return nullptr;
    }
};

} // namespace

TEST_F(AppearancePage, languageIsStoredWithARestartNoteAndEnglishRemovesIt)
{
    // Both an unset code and "it", which the list does not offer, show as English.
    const std::pair<const char*, const char*> shown[] = {{"", "English"}, {"it", "English"}, {"fr", "Français"}};
    for (const auto& [code, name] : shown) {
        app::openNativeSettings()->setValue(settingskey::uiLanguage, QString::fromLatin1(code));
        SettingsDialog dialog;
        EXPECT_EQ(comboWith(dialog, QStringLiteral("Deutsch"))->currentText(), QString::fromUtf8(name)) << code;
    }
    // Building the dialog must not write the setting back: "fr", the last code stored, is still
    // there.
    EXPECT_EQ(native(settingskey::uiLanguage).toString(), QStringLiteral("fr"));
    app::openNativeSettings()->remove(settingskey::uiLanguage);

    SettingsDialog dialog;
    dialog.show();
    QComboBox* language = comboWith(dialog, QStringLiteral("Deutsch"));
    // value(0) gives null for an empty list, so a missing note fails the assertion below instead
    // of crashing.
    QLabel* note = restartNotes(dialog).value(0);
    ASSERT_TRUE(note);
    // isHidden() reports the note's own state, whether or not the page around it is on screen.
    EXPECT_TRUE(note->isHidden());
    language->setCurrentIndex(language->findText(QStringLiteral("Deutsch")));
    EXPECT_EQ(native(settingskey::uiLanguage).toString(), QStringLiteral("de"));
    EXPECT_FALSE(note->isHidden());
    // Entry 0 is English, which is stored by removing the key. The note stays visible, because
    // this too is a change since the dialog opened.
    language->setCurrentIndex(0);
    EXPECT_FALSE(native(settingskey::uiLanguage).isValid());
    EXPECT_FALSE(note->isHidden());
}

TEST_F(AppearancePage, anOddInterfaceSizeIsAddedAndKept)
{
    // 80 is not among the eight sizes on offer, so it is appended as a ninth entry at index 8 and
    // selected.
    app::openNativeSettings()->setValue(settingskey::scalePercent, 80);
    SettingsDialog dialog;
    QComboBox* size = comboWith(dialog, QStringLiteral("100% (default)"));
    ASSERT_TRUE(size);
    EXPECT_EQ(size->count(), 9);
    EXPECT_EQ(size->currentText(), QStringLiteral("80%"));
    EXPECT_EQ(size->itemText(8), QStringLiteral("80%"));
    size->setCurrentIndex(size->findText(QStringLiteral("100% (default)")));
    // Unlike the default language, the default size is written out as 100 and its key is not
    // removed.
    EXPECT_EQ(native(settingskey::scalePercent).toInt(), 100);
}

TEST_F(AppearancePage, wallpaperControlsStoreEachStepAndFollowTheSource)
{
    auto store = app::openSettings();
    // The slider works in whole percent, so 0.375 is 37.5 and shows as 38.
    store->setValue(settingskey::wallpaperStrength, 0.375);
    store->setValue(settingskey::wallpaperFit, 2);
    store->setValue(settingskey::wallpaperSource, QStringLiteral("picture"));
    SettingsDialog dialog;
    QSignalSpy changed(&dialog, &SettingsDialog::wallpaperChanged);
    auto* strength = named<QSlider>(dialog, "WallpaperStrength");
    auto* fit = named<QComboBox>(dialog, "WallpaperFit");
    auto* source = named<QComboBox>(dialog, "WallpaperSource");
    QLabel* label = nullptr;
    for (QLabel* l : dialog.findChildren<QLabel*>())
        if (l->property("wallpaperPicture").toBool())
            label = l;
    ASSERT_TRUE(strength && fit && source && label);
    EXPECT_EQ(strength->value(), 38);
    // No frost value was stored, so this is the default.
    EXPECT_EQ(named<QSlider>(dialog, "WallpaperFrost")->value(), 60);
    EXPECT_EQ(fit->currentText(), QStringLiteral("Fill the timeline"));
    EXPECT_EQ(label->text(), QStringLiteral("No picture chosen yet"));
    EXPECT_TRUE(strength->isEnabled());

    strength->setValue(30);
    EXPECT_DOUBLE_EQ(stored(settingskey::wallpaperStrength).toDouble(), 0.3);
    // One change of value gives one signal; the two key presses below bring the count to 3.
    EXPECT_EQ(changed.count(), 1);
    strength->setFocus();
    // Each press moves the slider by one, from 30 to 32, and every step is stored at once, not
    // only the last.
    QTest::keyClick(strength, Qt::Key_Right);
    QTest::keyClick(strength, Qt::Key_Right);
    EXPECT_EQ(changed.count(), 3);
    EXPECT_DOUBLE_EQ(stored(settingskey::wallpaperStrength).toDouble(), 0.32);

    // Sets the answer that the file prompt will give, so that the click on the button opens no
    // real dialog.
    prompts.openAnswer = QStringLiteral("/pictures/sky.png");
    for (auto* button : dialog.findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("Choose Picture..."))
            button->click();
    EXPECT_EQ(stored(settingskey::wallpaperPicture).toString(), QStringLiteral("/pictures/sky.png"));
    EXPECT_EQ(label->text(), QStringLiteral("/pictures/sky.png"));

    // The dialog starts on "picture", so beginning with "theme" makes each step a real change.
    // Coming back to "picture" at the end shows that the other sources did not erase the chosen
    // path.
    const std::tuple<const char*, bool, const char*> sources[] = {
        {"theme", false, "This theme has no picture."}, {"none", false, ""}, {"picture", true, "/pictures/sky.png"}};
    for (const auto& [data, enabled, text] : sources) {
        // Chosen by the entry's data, which is also the value that gets stored, and not by its
        // visible text.
        source->setCurrentIndex(source->findData(QString::fromLatin1(data)));
        EXPECT_EQ(stored(settingskey::wallpaperSource).toString(), QString::fromLatin1(data));
        EXPECT_EQ(strength->isEnabled(), enabled) << data;
        EXPECT_EQ(fit->isEnabled(), enabled) << data;
        EXPECT_EQ(label->text(), QString::fromLatin1(text)) << data;
    }
    fit->setCurrentIndex(1);
    EXPECT_EQ(stored(settingskey::wallpaperFit).toInt(), 1);
}

TEST_F(AppearancePage, badgesAndInterfaceSwitchesStoreTheirKeys)
{
    // Set before the dialog is built, so that both boxes start ticked and the first click switches
    // them off.
    uiprefs::current().animatePanels = true;
    uiprefs::current().showTooltips = true;
    SettingsDialog dialog;
    QSignalSpy badges(&dialog, &SettingsDialog::statusBadgesChanged);
    check(dialog, QStringLiteral("Memory use"))->click();
    EXPECT_EQ(stored(settingskey::statusBadgeRam).toBool(), false);
    EXPECT_EQ(badges.count(), 1);

    QWidget host;
    // These animations belong to a widget outside the dialog, so the switch has to reach beyond
    // its own window.
    auto* animation = new QVariantAnimation(&host);
    animation->setDuration(240);
    // Remembers the normal duration, so that 240 can come back after the switch has set it to 0.
    // An animation without this property is left alone, as the 500 below shows.
    animation->setProperty("morvellanNaturalMs", 240);
    auto* unmarked = new QVariantAnimation(&host);
    unmarked->setDuration(500);
    QCheckBox* animate = check(dialog, QStringLiteral("Animate panels and transitions"));
    animate->click();
    EXPECT_EQ(animation->duration(), 0);
    EXPECT_EQ(unmarked->duration(), 500);
    EXPECT_FALSE(stored(settingskey::animatePanels).toBool());
    animate->click();
    EXPECT_EQ(animation->duration(), 240);

    check(dialog, QStringLiteral("Show tooltips"))->click();
    EXPECT_FALSE(uiprefs::current().showTooltips);
    EXPECT_FALSE(stored(settingskey::showTooltips).toBool());
    // These preferences are shared by the process, so the tooltips are switched on again for later
    // tests.
    uiprefs::current().showTooltips = true;
}

TEST_F(AppearancePage, picturesInTheDarkAndTheLightTheme)
{
    const std::pair<int, const char*> themes[] = {{1, "dark"}, {2, "light"}};
    for (const auto& [kind, look] : themes) {
        // Applied before any dialog is made, so each one is built in the theme it is pictured in.
        theme::applyBuiltInTheme(kind);
        for (const QSize size : {QSize(920, 680), QSize(900, 600)}) {
            SettingsDialog dialog;
            dialog.resize(size);
            dialog.show();
            QCoreApplication::processEvents();
            // Fails if the contents force the dialog to be larger than asked, which would also
            // make the file name wrong.
            EXPECT_EQ(dialog.size(), size);
            EXPECT_TRUE(dialog.accentLabel && !dialog.accentLabel->text().isEmpty());
            saveShot(&dialog, QStringLiteral("settings-appearance-%1x%2-%3.png").arg(size.width()).arg(size.height()).arg(QLatin1String(look)));
            // The dark pictures are saved a second time under a name without the theme.
            if (kind == 1)
                saveShot(&dialog, QStringLiteral("settings-appearance-%1x%2.png").arg(size.width()).arg(size.height()));
            if (auto* scroll = dialog.findChild<ui::HfwScrollArea*>()) {
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() / 2);
                saveShot(&dialog, QStringLiteral("settings-appearance-%1x%2-%3-middle.png").arg(size.width()).arg(size.height()).arg(QLatin1String(look)));
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
                // The page must be taller than its view; otherwise the middle and end pictures
                // would show the same part as the first.
                EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0);
                saveShot(&dialog, QStringLiteral("settings-appearance-%1x%2-%3-end.png").arg(size.width()).arg(size.height()).arg(QLatin1String(look)));
            }
        }
        SettingsDialog dialog;
        dialog.show();
        // Typing into the search field is enough to filter; the picture is taken straight after,
        // with nothing pressed.
        dialog.searchField()->setText(QStringLiteral("rate"));
        saveShot(&dialog, QStringLiteral("settings-search-%1.png").arg(QLatin1String(look)));
    }
}
