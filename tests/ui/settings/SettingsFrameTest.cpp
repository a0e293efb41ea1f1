// The settings dialog's frame: sections and pages, the page remembered in
// the settings, page paths, keyboard steps, pages built once, Cancel and OK.
#include "SettingsFixtures.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace settingstest;

namespace {

class SettingsFrame : public SettingsTest
{
};

} // namespace

TEST_F(SettingsFrame, theWindowHasItsTitleSizesAndSectionTooltips)
{
    SettingsDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Settings"));
    EXPECT_EQ(dialog.minimumSize(), QSize(900, 600));
    EXPECT_EQ(dialog.size(), QSize(920, 680));
    const QList<QToolButton*> buttons = dialog.findChildren<QToolButton*>(QStringLiteral("SectionButton"));
    ASSERT_EQ(buttons.size(), 8);
    EXPECT_EQ(buttons.first()->toolTip(), QStringLiteral("General (Ctrl+1)"));
    EXPECT_EQ(buttons.last()->toolTip(), QStringLiteral("Experimental (Ctrl+8)"));
    // The total is summed over the sections, so a page moved from one section to another leaves it
    // at 16, while one added or removed changes it.
    int pages = 0;
    for (const auto& section : dialog.sections())
        pages += int(section.pages.size());
    EXPECT_EQ(pages, 16);
    EXPECT_FALSE(buttons.first()->icon().isNull());
}

TEST_F(SettingsFrame, theLastPageIsRestoredOnlyWhenItNamesAPageExactly)
{
    // The remembered text has to match section and page letter for letter. A section alone, a
    // third part, other letter case or an empty text all lead to the first page,
    // General/Appearance.
    const std::pair<const char*, const char*> cases[] = {
        {"Audio/Latency", "Audio/Latency"},   {"audio/latency", "General/Appearance"},
        {"Audio", "General/Appearance"},      {"Audio/Latency/x", "General/Appearance"},
        {"Hardware/MIDI", "Hardware/MIDI"},   {"", "General/Appearance"},
    };
    for (const auto& [stored, shown] : cases) {
        // The value is stored before the dialog is created, because the constructor is what
        // restores the page; nothing is shown here.
        app::openNativeSettings()->setValue(settingskey::settingsLastPage, QString::fromLatin1(stored));
        SettingsDialog dialog;
        EXPECT_EQ(currentPath(dialog), QString::fromLatin1(shown)) << stored;
    }
}

TEST_F(SettingsFrame, pagePathsMatchWithoutCaseAndFallBackToTheRememberedPage)
{
    // A section without a page opens its first page when coming from another section, but keeps
    // the current page when that section is already open: after Hardware/MIDI, "Hardware" stays on
    // MIDI, while from the start it gives Devices. An unknown section is not searched for its page
    // part, so "Nowhere/Device" does not reach Audio/Device.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        // first path, then path, expected
        {"", "audio/latency", "Audio/Latency"},
        {"Hardware/MIDI", "General", "General/Appearance"},
        {"Hardware/MIDI", "Hardware", "Hardware/MIDI"},
        {"", "Hardware", "Hardware/Devices"},
        {"Hardware/MIDI", "Hardware/Nothing", "Hardware/MIDI"},
        {"Audio/Recording", "", "Audio/Recording"},
        {"Audio/Recording", "Nowhere/Device", "Audio/Recording"},
    };
    for (const auto& [first, path, expected] : cases) {
        SettingsDialog dialog;
        // With this attribute page changes are not stored, so the page one case ends on does not
        // become the starting page of the next.
        dialog.setAttribute(Qt::WA_DontShowOnScreen);
        dialog.openPagePath(QString::fromLatin1(first));
        dialog.openPagePath(QString::fromLatin1(path));
        EXPECT_EQ(currentPath(dialog), QString::fromLatin1(expected)) << first << " then " << path;
    }
}

TEST_F(SettingsFrame, pageChangesAreStoredExceptInADialogNotMeantToBeSeen)
{
    {
        SettingsDialog dialog;
        dialog.showPage(2, 1);
        EXPECT_EQ(native(settingskey::settingsLastPage).toString(), QStringLiteral("Audio/Recording"));
        // Neither target exists: the sections run from 0 to 7, and Audio has no page 7. Such a
        // call leaves the current page alone.
        dialog.showPage(2, 7);
        dialog.showPage(9, 0);
        EXPECT_EQ(currentPath(dialog), QStringLiteral("Audio/Recording"));
    }
    // The second dialog really moves to another page, so finding Audio/Recording still stored
    // shows that the attribute kept it from writing.
    SettingsDialog hidden;
    hidden.setAttribute(Qt::WA_DontShowOnScreen);
    hidden.showPage(4, 1);
    EXPECT_EQ(native(settingskey::settingsLastPage).toString(), QStringLiteral("Audio/Recording"));
}

TEST_F(SettingsFrame, keyboardStepsWrapRoundAndSectionKeysOpenTheirSection)
{
    SettingsDialog dialog;
    dialog.show();
    dialog.activateWindow();
    // Key sequences reach the dialog's shortcuts only in an active window, so the test stops here
    // if activation fails.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));

    // Steps run through all pages as one ring. Latency is the last page of Audio, so one step
    // forward crosses into Hardware, and a step forward from Experimental comes round to General.
    // Qt reports Shift+Tab as Key_Backtab, hence the spelling of the backward step. Ctrl+9 has no
    // ninth section to open and changes nothing.
    const std::tuple<const char*, QKeySequence, const char*> cases[] = {
        {"Experimental", QKeySequence(Qt::CTRL | Qt::Key_Tab), "General/Appearance"},
        {"General", QKeySequence(Qt::CTRL | Qt::Key_PageUp), "Experimental/Experimental"},
        {"Audio/Latency", QKeySequence(Qt::CTRL | Qt::Key_PageDown), "Hardware/Devices"},
        {"Audio/Latency", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), "Audio/Recording"},
        {"General", QKeySequence(Qt::CTRL | Qt::Key_8), "Experimental/Experimental"},
        {"General", QKeySequence(Qt::CTRL | Qt::Key_9), "General/Appearance"},
    };
    for (const auto& [from, keys, expected] : cases) {
        dialog.openPagePath(QString::fromLatin1(from));
        QTest::keySequence(&dialog, keys);
        EXPECT_EQ(currentPath(dialog), QString::fromLatin1(expected)) << from << " " << keys.toString().toStdString();
    }
}

TEST_F(SettingsFrame, aPageIsBuiltOnceAndAFailedBuildIsTriedAgain)
{
    SettingsDialog dialog;
    int built = 0, failed = 0;
    // The builders are replaced before either page has been opened, so the counters see the first
    // build too.
    dialog.sections()[2].pages[2].build = [&built] {
        ++built;
        return new QWidget;
    };
    dialog.sections()[3].pages[1].build = [&failed]() -> QWidget* {
        ++failed;
        return nullptr;
    };
    // pageWidget() builds the page without showing it. The two visits that follow must reuse that
    // widget, which is why the count stays at 1.
    QWidget* first = dialog.pageWidget(2, 2);
    dialog.showPage(2, 2);
    dialog.showPage(0, 0);
    dialog.showPage(2, 2);
    EXPECT_EQ(built, 1);
    EXPECT_EQ(dialog.pageWidget(2, 2), first);
    EXPECT_EQ(dialog.pageWidget(7, 3), nullptr);

    // A null result is not kept, so showing the page again calls the builder again, even though it
    // is already the current page. The page still becomes current without a widget.
    dialog.showPage(3, 1);
    dialog.showPage(3, 1);
    EXPECT_EQ(failed, 2);
    EXPECT_EQ(currentPath(dialog), QStringLiteral("Hardware/MIDI"));
}

TEST_F(SettingsFrame, cancelAfterAThemeSwitchPutsTheOldThemeBack)
{
    // Stored before the dialog opens, so that Cancel has a value to put back.
    app::openSettings()->setValue(settingskey::activeTheme, QStringLiteral("com.example.theme"));
    const QColor oldAccent = currentPalette()[PaletteRole::accent];
    const QString oldName = theme::currentThemeName();

    SettingsDialog dialog;
    QSignalSpy changed(&dialog, &SettingsDialog::themeChanged);
    ASSERT_TRUE(dialog.themeCombo);
    const int graphite = dialog.themeCombo->findData(QStringLiteral("builtin:Graphite"));
    ASSERT_GE(graphite, 0);
    dialog.themeCombo->setCurrentIndex(graphite);
    EXPECT_EQ(theme::currentThemeName(), QStringLiteral("Graphite"));
    // Choosing a built-in theme acts at once: the palette changes and the package theme's key is
    // removed while the dialog is still open.
    EXPECT_FALSE(stored(settingskey::activeTheme).isValid());
    // Drops the signals sent by the switch itself, so the count below belongs to reject() alone.
    changed.clear();

    dialog.reject();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(theme::currentThemeName(), oldName);
    EXPECT_EQ(currentPalette()[PaletteRole::accent], oldAccent);
    EXPECT_EQ(stored(settingskey::activeTheme).toString(), QStringLiteral("com.example.theme"));
    // SetUp left this key unset, so undoing the switch has to leave it missing and not write the
    // old theme's name into it.
    EXPECT_FALSE(native(settingskey::themeName).isValid());
}

TEST_F(SettingsFrame, cancelWithoutASwitchSendsNothingAndOkStoresTheTheme)
{
    {
        SettingsDialog dialog;
        QSignalSpy changed(&dialog, &SettingsDialog::themeChanged);
        dialog.reject();
        EXPECT_EQ(changed.count(), 0);
    }
    SettingsDialog dialog;
    dialog.themeCombo->setCurrentIndex(dialog.themeCombo->findData(QStringLiteral("builtin:Onyx")));
    auto* ok = dialog.findChild<QAbstractButton*>(QStringLiteral("Primary"));
    ASSERT_TRUE(ok);
    // The click is handled before it returns, so the result and the stored name can be checked
    // straight away.
    ok->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(native(settingskey::themeName).toString(), QStringLiteral("Onyx"));
}
