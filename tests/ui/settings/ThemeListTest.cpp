// The theme list of the Appearance page and its theme files, the dialog's
// top bar colour and tick pictures, the theme keys and the seed codec.
#include "SettingsFixtures.h"

#include "ui/theme/ThemeFile.h"

#include <QComboBox>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace settingstest;

namespace {

// Checks the theme list, the theme files behind it and the helpers that store a theme. Tests
// either put files into the themes folder or hand made-up packages to the scan hook, then build a
// dialog, whose combo lists them. An entry carries its source as data: "file:" with a path, "pkg:"
// with an id, or "current" for a theme in use that the list does not otherwise hold. Answers to
// questions are put into prompts before a call, and the messages come back in prompts.told as
// "title|text". The current theme's name and palette are shared, so a test that changes them
// directly calls rebuildThemeList() to see the effect in the combo.
class ThemeList : public SettingsTest
{
protected:
    /** A package folder holding a theme.json of `name` (accent changed a little). */
    Packages::Package themePackage(const QString& id, const QString& name, bool builtIn)
    {
        const QString folder = packages.path() + QLatin1Char('/') + id;
        QDir().mkpath(folder);
        ThemePalette palette = builtInPalette(1);
        // The green part grows with the length of the id: "a.odd" has 5 characters and gets 0x85.
        // This keeps the accent apart from the built-in palette.
        palette[PaletteRole::accent] = QColor(0x30, 0x80 + int(id.size()), 0x40);
        QFile file(folder + QStringLiteral("/theme.json"));
        // An expectation, because a Google Test assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(writeThemeJson(name, palette, false));
        Packages::Package p;
        p.id = id;
        p.name = name;
        p.folder = folder;
        p.builtIn = builtIn;
        // The three flags together make the package one that the list may offer.
        p.valid = p.compatible = p.enabled = true;
        p.provides = {QStringLiteral("theme")};
        return p;
    }

    // Skips entries without text, as separators are, so positions in the result do not match the
    // indexes of the combo. Section headings have text and stay in.
    static QStringList items(QComboBox* combo)
    {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i)
            if (!combo->itemText(i).isEmpty())
                out << combo->itemText(i);
        return out;
    }

    // Created anew for each test and deleted with its contents afterwards.
    QTemporaryDir packages;
};

} // namespace

TEST_F(ThemeList, withoutThemePackagesTheBuiltInsAreListedInTheirOrder)
{
    ASSERT_TRUE(ensureThemesFolder());
    QFile mine(themesFolder() + QStringLiteral("/mine.json"));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write(writeThemeJson(QStringLiteral("Mine"), builtInPalette(3), false));
    // Closed before the dialog is built, so the whole file is on disk when the list reads it.
    mine.close();
    QFile broken(themesFolder() + QStringLiteral("/broken.json"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // Valid JSON, but an array and not a theme object. The file has to be left out of the list
    // without upsetting its neighbour.
    broken.write("[1, 2]");
    broken.close();

    SettingsDialog dialog;
    EXPECT_EQ(items(dialog.themeCombo),
              (QStringList {"Older themes", "Varazuv Odid (Old Theming)", "Onyx (Old Theming)", "Graphite (Old Theming)",
                            "Morvellan Light (Old Theming)", "Prototype", "Your themes", "Mine"}));
    EXPECT_EQ(dialog.themeCombo->currentText(), QStringLiteral("Varazuv Odid (Old Theming)"));
}

// Built-in packages are split between the top of the list and "Older themes" by their name, and
// the others go under "Installed". Nebula comes before Aurora although it is given later, so the
// order is the program's own; Zebra, a name it does not know, comes after them.
TEST_F(ThemeList, packagesFillTheProductClassicAndInstalledSections)
{
    const Packages::PackageList list = {
        themePackage(QStringLiteral("a.aurora"), QStringLiteral("Aurora"), true),
        themePackage(QStringLiteral("a.nebula"), QStringLiteral("Nebula"), true),
        themePackage(QStringLiteral("a.odd"), QStringLiteral("Zebra"), true),
        themePackage(QStringLiteral("a.dark"), QStringLiteral("Varazuv Odid"), true),
        themePackage(QStringLiteral("b.onyx"), QStringLiteral("Onyx"), false),
    };
    // The hook holds its own copy of the list, so it does not depend on this variable staying
    // alive.
    Packages::scanHook() = [list] { return list; };
    // No package has this name, so the theme in use gets an entry of its own at the top, with
    // "current" as its data.
    theme::currentThemeName() = QStringLiteral("Ink");

    SettingsDialog dialog;
    EXPECT_EQ(items(dialog.themeCombo),
              (QStringList {"Ink", "Morvellan", "Nebula", "Aurora", "Zebra", "Older themes", "Varazuv Odid (Old Theming)",
                            "Installed", "Onyx (Old Theming)"}));
    EXPECT_EQ(dialog.themeCombo->currentData().toString(), QStringLiteral("current"));

    // The theme in use chosen again: the package stays, the look is refreshed.
    app::openSettings()->setValue(settingskey::activeTheme, QStringLiteral("a.ink"));
    {
        QSignalSpy again(&dialog, &SettingsDialog::themeChanged);
        dialog.applyThemeChoice(0);
        EXPECT_EQ(again.count(), 1);
        EXPECT_EQ(stored(settingskey::activeTheme).toString(), QStringLiteral("a.ink"));
    }

    // A refill applies nothing.
    QSignalSpy changed(&dialog, &SettingsDialog::themeChanged);
    // Refilling moves the combo's index about, and those moves must not be taken for a choice by
    // the user.
    dialog.rebuildThemeList();
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(theme::currentThemeName(), QStringLiteral("Ink"));

    // Setting the index goes through the combo's signal, the same way as a choice by hand.
    dialog.themeCombo->setCurrentIndex(dialog.themeCombo->findData(QStringLiteral("pkg:a.aurora")));
    EXPECT_EQ(theme::currentThemeName(), QStringLiteral("Aurora"));
    EXPECT_EQ(stored(settingskey::activeTheme).toString(), QStringLiteral("a.aurora"));
    EXPECT_EQ(changed.count(), 1);

    // A look without a name is listed as "Custom".
    theme::currentThemeName().clear();
    dialog.rebuildThemeList();
    EXPECT_EQ(dialog.themeCombo->itemText(0), QStringLiteral("Custom"));
}

TEST_F(ThemeList, orderAndDisplayNames)
{
    // The order ignores case and puts unknown names at 100. "onyx" gains the suffix and keeps its
    // small letter, a name that has the suffix does not get it twice, and "Prototype" has a place
    // in the order but takes no suffix.
    const std::tuple<const char*, int, const char*> cases[] = {
        {"Dizidar Ezaz 2", 0, "Dizidar Ezaz 2"}, {"aurora", 11, "aurora"},
        {"Onyx (old theming)", 15, "Onyx (old theming)"}, {"onyx", 15, "onyx (Old Theming)"},
        {"Prototype", 18, "Prototype"}, {"Something", 100, "Something"},
    };
    for (const auto& [name, order, shown] : cases) {
        EXPECT_EQ(themeOrder(QString::fromLatin1(name)), order) << name;
        EXPECT_EQ(themeDisplayName(QString::fromLatin1(name)), QString::fromLatin1(shown)) << name;
    }
    EXPECT_EQ(exportFileNameFor(QStringLiteral("Dizidar Ezaz 2")), QStringLiteral("dizidar-ezaz-2.json"));
    // The colon, the space and the slash each become a hyphen, hence the double one after "My".
    // Unlike the export name above, this one keeps its capitals.
    EXPECT_EQ(themeFileNameFor(QStringLiteral("My: Theme/1")), QStringLiteral("My--Theme-1.json"));
}

TEST_F(ThemeList, saveAsNewWritesTheSanitisedFileAndAsksBeforeReplacingOne)
{
    SettingsDialog dialog;
    prompts.textAnswer = QStringLiteral("My: Theme/1");
    dialog.saveThemeAsNew();
    const QString path = themesFolder() + QStringLiteral("/My--Theme-1.json");
    QString name;
    ThemePalette palette;
    ASSERT_TRUE(readThemeJson(path, name, palette));
    // The cleaning affects the file name; the theme inside keeps the name as typed.
    EXPECT_EQ(name, QStringLiteral("My: Theme/1"));
    EXPECT_EQ(theme::currentThemeName(), QStringLiteral("My: Theme/1"));
    EXPECT_EQ(dialog.themeCombo->currentData().toString(), QStringLiteral("file:") + path);
    EXPECT_TRUE(prompts.asked.isEmpty());

    // The same name again: refused, then accepted.
    currentPalette()[PaletteRole::accent] = QColor(1, 2, 3);
    dialog.saveThemeAsNew();
    ASSERT_EQ(prompts.asked.size(), 1);
    ASSERT_TRUE(readThemeJson(path, name, palette));
    // Read back from disk: the refused question left the earlier accent in the file.
    EXPECT_NE(palette[PaletteRole::accent], QColor(1, 2, 3));
    prompts.confirmAnswer = true;
    dialog.saveThemeAsNew();
    ASSERT_TRUE(readThemeJson(path, name, palette));
    EXPECT_EQ(palette[PaletteRole::accent], QColor(1, 2, 3));

    prompts.textAnswer = QStringLiteral("   ");
    const int told = int(prompts.told.size());
    dialog.saveThemeAsNew();
    // A name of spaces ends the command quietly, with no message.
    EXPECT_EQ(prompts.told.size(), told);
}

TEST_F(ThemeList, importKeepsEveryImportedFileAndReportsAFailedCopy)
{
    QTemporaryDir outside;
    const QString source = outside.path() + QStringLiteral("/night.json");
    QFile file(source);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(writeThemeJson(QStringLiteral("Night"), builtInPalette(4), false));
    file.close();

    SettingsDialog dialog;
    prompts.openAnswer = source;
    // Three imports of one source must give three files, as a later copy takes the next free
    // number and does not replace an earlier one.
    dialog.importTheme();
    dialog.importTheme();
    dialog.importTheme();
    EXPECT_TRUE(QFileInfo::exists(themesFolder() + QStringLiteral("/night.json")));
    EXPECT_TRUE(QFileInfo::exists(themesFolder() + QStringLiteral("/night-2.json")));
    EXPECT_TRUE(QFileInfo::exists(themesFolder() + QStringLiteral("/night-3.json")));
    EXPECT_EQ(prompts.told.last(), QStringLiteral("Import Theme|Imported and applied 'Night'."));
    EXPECT_EQ(theme::currentThemeName(), QStringLiteral("Night"));

    // A file already in the themes folder is applied without a copy.
    prompts.openAnswer = themesFolder() + QStringLiteral("/night-2.json");
    dialog.importTheme();
    // This is the name that a needless second copy would have received.
    EXPECT_FALSE(QFileInfo::exists(themesFolder() + QStringLiteral("/night-2-2.json")));

    // The themes folder cannot take the copy: a plain file stands in its place.
    theme::applyBuiltInTheme(1);
    ASSERT_TRUE(QDir(themesFolder()).removeRecursively());
    // With a plain file at the folder's path, the folder cannot be made and the copy has to fail.
    QFile blocker(themesFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    prompts.openAnswer = source;
    dialog.importTheme();
    EXPECT_TRUE(prompts.told.last().startsWith(QStringLiteral("Import Theme|Could not write the theme file:\n")));
    // The built-in theme applied just before stays in use, so a failed copy applies nothing.
    EXPECT_EQ(theme::currentThemeName(), QStringLiteral("Varazuv Odid"));
    // Taken away so that the themes folder can be made again.
    QFile::remove(themesFolder());

    prompts.openAnswer = outside.path() + QStringLiteral("/none.json");
    dialog.importTheme();
    // A missing file gets the same message as one with unusable contents.
    EXPECT_EQ(prompts.told.last(), QStringLiteral("Import Theme|That file is not a valid Morvellan theme."));
}

TEST_F(ThemeList, exportProposesTheNameMadeFromTheTheme)
{
    SettingsDialog dialog;
    theme::currentThemeName() = QStringLiteral("Dizidar Ezaz 2");
    prompts.saveAnswer = themesFolder() + QStringLiteral("/out.json");
    dialog.exportTheme();
    // The proposal comes from the theme's name, while the file is written to the path the user
    // picked.
    EXPECT_EQ(prompts.proposedSave, themesFolder() + QStringLiteral("/dizidar-ezaz-2.json"));
    EXPECT_TRUE(QFileInfo::exists(prompts.saveAnswer));
    // The export went into the themes folder and shows up without a rebuild by the test;
    // findData() gives -1 for a missing entry.
    EXPECT_GE(dialog.themeCombo->findData(QStringLiteral("file:") + prompts.saveAnswer), 0);

    // The parent folders do not exist and the export does not make them, so the write fails.
    prompts.saveAnswer = themesFolder() + QStringLiteral("/no/such/folder.json");
    dialog.exportTheme();
    EXPECT_TRUE(prompts.told.last().startsWith(QStringLiteral("Export Theme|Could not write the theme file:\n")));
}

TEST_F(ThemeList, theTopBarSitsBetweenPanelAndWorkspace)
{
    ThemePalette palette = builtInPalette(1);
    palette[PaletteRole::panelBg] = QColor(32, 32, 32);
    palette[PaletteRole::workspaceBg] = QColor(16, 16, 16);
    // Going from 16 to 32, the result 26 is ten of sixteen steps along, closer to the panel than
    // the midpoint of 24.
    EXPECT_EQ(topBarColour(palette), QColor(26, 26, 26));
}

TEST_F(ThemeList, oneTickPicturePerColour)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // Emptied first, because the files are counted below.
    QDir(folder).removeRecursively();
    auto ticks = [&folder] { return QDir(folder).entryList({QStringLiteral("settings-check-*.svg")}, QDir::Files); };
    currentPalette()[PaletteRole::textOnAccent] = QColor(0x12, 0x34, 0x56);
    const QString rule = checkMarkStyle();
    // The second call with the same colour returns the same rule and adds no file, since the file
    // name is made from the colour.
    EXPECT_EQ(checkMarkStyle(), rule);
    EXPECT_EQ(ticks(), QStringList {QStringLiteral("settings-check-123456.svg")});
    EXPECT_TRUE(rule.startsWith(QStringLiteral("QCheckBox::indicator:checked { image: url(\"")));
    QFile tick(folder + QStringLiteral("/settings-check-123456.svg"));
    ASSERT_TRUE(tick.open(QIODevice::ReadOnly));
    EXPECT_TRUE(tick.readAll().contains("stroke=\"#123456\""));
    currentPalette()[PaletteRole::textOnAccent] = QColor(0xff, 0xff, 0xff);
    checkMarkStyle();
    // The new colour gets its own file, and the earlier one stays.
    EXPECT_EQ(ticks().size(), 2);
}

TEST_F(ThemeList, theThemeKeysKeepOnlyWhatIsSet)
{
    auto store = app::openNativeSettings();
    // Each case holds a label, one change to the built-in palette and the keys that this change
    // should leave in the store.
    const std::tuple<const char*, std::function<void(ThemePalette&)>, QStringList> cases[] = {
        {"default", [](ThemePalette&) {}, {}},
        {"shape 0", [](ThemePalette& p) { p.shape[0] = 0.0f; }, {settingskey::themeShape}},
        {"look", [](ThemePalette& p) { p.look[2] = 1; }, {settingskey::themeLook}},
        {"dark", [](ThemePalette& p) { p.dark = 1; }, {settingskey::themeExtra}},
    };
    for (const auto& [label, change, present] : cases) {
        // Filled in beforehand, so a missing key afterwards shows that the save removed it, not
        // merely that it was left unwritten.
        for (const QString& key : {settingskey::themeLook, settingskey::themeShape, settingskey::themeExtra})
            store->setValue(key, QStringLiteral("{}"));
        // Starts each case from a plain palette, so a change does not carry over to the next.
        theme::applyBuiltInTheme(3);
        change(currentPalette());
        SettingsDialog::saveThemeToSettings();
        store->sync();
        EXPECT_EQ(store->value(settingskey::themeName).toString(), QStringLiteral("Graphite")) << label;
        for (const QString& key : {settingskey::themeLook, settingskey::themeShape, settingskey::themeExtra})
            EXPECT_EQ(store->contains(key), present.contains(key)) << label << " " << key.toStdString();
    }

    theme::applyBuiltInTheme(1);
    // An alpha of 128 is 0x80 and goes in front, giving "#80112233". An opaque colour is stored
    // without alpha, as "#" and six digits, hence the length of 7 below.
    currentPalette()[PaletteRole::accent] = QColor(0x11, 0x22, 0x33, 128);
    SettingsDialog::saveThemeToSettings();
    const QJsonObject colours = QJsonDocument::fromJson(store->value(settingskey::themePalette).toString().toUtf8()).object();
    EXPECT_EQ(colours.value(QStringLiteral("accent")).toString(), QStringLiteral("#80112233"));
    EXPECT_EQ(colours.value(QStringLiteral("workspaceBg")).toString().size(), 7);
}

TEST_F(ThemeList, seedsAreReadWithinTheirBoundsAndWrittenBack)
{
    themederive::Seeds seeds;
    // A hue outside the circle wraps round, so 400 becomes 400 - 360 = 40. The strengths are held
    // at their limits: 0.5 drops to 0.06 and 0.1 rises to 0.7.
    ASSERT_TRUE(themederive::seedsFromJson(QJsonObject {{"tint", 400}, {"tintStrength", 0.5}, {"contrast", 0.1}}, seeds));
    EXPECT_DOUBLE_EQ(seeds.tint, 40.0);
    EXPECT_DOUBLE_EQ(seeds.tintStrength, 0.06);
    EXPECT_DOUBLE_EQ(seeds.contrast, 0.7);
    // Not in the input, so this is the default.
    EXPECT_DOUBLE_EQ(seeds.accentHue, 230.0);
    EXPECT_EQ(seeds.tracks, 0);
    EXPECT_EQ(themederive::seedsToJson(seeds).value(QStringLiteral("tracks")).toString(), QStringLiteral("bright"));

    ASSERT_TRUE(themederive::seedsFromJson(QJsonObject {{"tint", -400}, {"tracks", "themeOwn"}, {"light", true}}, seeds));
    // Negative hues wrap too: -400 + 720 = 320.
    EXPECT_DOUBLE_EQ(seeds.tint, 320.0);
    EXPECT_EQ(seeds.tracks, 3);
    // Written and read once more, to show that the text form loses neither the track choice nor
    // the light flag.
    themederive::Seeds back;
    ASSERT_TRUE(themederive::seedsFromJson(themederive::seedsToJson(seeds), back));
    EXPECT_EQ(back.tracks, 3);
    EXPECT_TRUE(back.light);

    themederive::Seeds untouched;
    untouched.tint = 12;
    // The light flag alone does not count as a set of seeds. A refused object leaves the caller's
    // values as they were, which the tint of 12 shows.
    EXPECT_FALSE(themederive::seedsFromJson(QJsonObject {{"light", true}}, untouched));
    EXPECT_FALSE(themederive::seedsFromJson(QJsonObject {}, untouched));
    EXPECT_DOUBLE_EQ(untouched.tint, 12.0);
}

TEST_F(ThemeList, aThemeFileThatNoLongerReadsKeepsThePaletteAndSaysSo)
{
    ASSERT_TRUE(ensureThemesFolder());
    const QString path = themesFolder() + QStringLiteral("/gone.json");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(writeThemeJson(QStringLiteral("Gone"), builtInPalette(2), false));
    file.close();
    app::openSettings()->setValue(settingskey::activeTheme, QStringLiteral("a.pkg"));

    SettingsDialog dialog;
    const int index = dialog.themeCombo->findData(QStringLiteral("file:") + path);
    ASSERT_GE(index, 0);
    // Deleted after the dialog has listed it, so the combo still offers an entry whose file is
    // gone.
    QFile::remove(path);
    const QColor accent = currentPalette()[PaletteRole::accent];
    QSignalSpy changed(&dialog, &SettingsDialog::themeChanged);
    dialog.themeCombo->setCurrentIndex(index);
    EXPECT_EQ(prompts.told.value(0), QStringLiteral("Theme|Could not load theme file:\n") + path);
    EXPECT_EQ(currentPalette()[PaletteRole::accent], accent);
    // Choosing a file gives up the active package even though the file could not be read, and the
    // change is still announced once.
    EXPECT_FALSE(stored(settingskey::activeTheme).isValid());
    EXPECT_EQ(changed.count(), 1);
}
