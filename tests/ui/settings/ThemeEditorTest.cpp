// The theme editor: its launch from the settings dialog, saves into a theme
// package of the user's own, Undo All, the window's controls and the
// scripted self-check. The real package services run over sandbox folders.
#include "SettingsFixtures.h"

#include "extensions/authoring/PackageWriters.h"
#include "extensions/packages/PackageScan.h"
#include "plugins/scan/ProgramFolders.h"
#include "ui/browser/BrowserPanel.h"
#include "support/TestSandbox.h"
#include "ui/theme/KitUtilities.h"
#include "ui/theme/ThemeFile.h"
#include "ui/theme/PackageActions.h"
#include "ui/themeeditor/ThemeDerive.h"
#include "ui/themeeditor/ThemeEditorDialog.h"

#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QJsonDocument>
#include <QTest>

using namespace settingstest;
using themeeditor::ThemeEditorDialog;

namespace {

// Runs the theme editor from the settings dialog against real package services and compares the
// files on disk, the active theme and the palette before and after. A test opens the editor, calls
// a control's handler, stops saveTimer and calls save() itself, so that the write happens at a
// known moment. Saving takes one of two routes: a theme that is not the user's own gets a new
// linked package, which undoAll() deletes, while a linked one is edited in place and undoAll()
// puts its files back. The active theme, the palette and the package hooks are shared by the whole
// program, so they are set before the dialog is built.
QString sandbox(const QString& name)
{
    return QString::fromStdString(testsupport::sandboxDir()) + QLatin1Char('/') + name;
}

// Replaces the whole file. Missing parent folders are made first, since opening a QFile does not
// create them.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

// A missing file and an empty one both give empty bytes, so a comparison with real contents fails
// for either.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Points the package services at sandbox folders and empties those that earlier tests may have
// filled.
class ThemeEditorTest : public SettingsTest
{
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        // The order matters: the variable is set before packagesHome() is called, because the
        // folder it returns is then removed with everything in it.
        qputenv("MORVELLAN_PACKAGES_HOME", sandbox(QStringLiteral("editor-packages")).toUtf8());
        QDir(packagesHome()).removeRecursively();
        QDir().mkpath(packagesHome());
        // Leftover theme folders would shift the number that a new package gets, such as the -3
        // expected in the first test.
        QDir(documentsRoot() + QStringLiteral("/Themes")).removeRecursively();
        // The function returns a reference to a shared value, so this assignment outlasts the test
        // until TearDown() clears it.
        Packages::bundledFolderOverride() = sandbox(QStringLiteral("editor-bundled"));
        QDir().mkpath(Packages::bundledFolderOverride());
        Packages::installScanner();
        packageauthoring::installHooks();
        // A fixed answer, so the packages in these tests do not depend on how the program was
        // started.
        Packages::safeModeHook() = [] { return false; };
    }

    void TearDown() override
    {
        // The hook and the folder override are given up before the base fixture winds down, so the
        // next fixture does not inherit them.
        Packages::safeModeHook() = {};
        Packages::bundledFolderOverride().clear();
        SettingsTest::TearDown();
    }

    // Gives null when no editor is open, which is why callers assert on the result before using
    // it.
    static ThemeEditorDialog* editorOf(SettingsDialog& d) { return dynamic_cast<ThemeEditorDialog*>(d.themeEditor.data()); }
};

} // namespace

// Follows one theme from its first change to its removal: no package before a change, a new one at
// the first save, the same one at the second, and no trace after Undo All.
TEST_F(ThemeEditorTest, theFirstSaveMakesALinkedActivePackageAndUndoAllTakesItAway)
{
    // Share before any change explains instead of saving.
    {
        SettingsDialog first;
        first.openThemeEditor();
        editorOf(first)->shareNow();
        // An assertion and not an expectation, because the next line indexes the list.
        ASSERT_EQ(prompts.told.size(), 1);
        EXPECT_EQ(prompts.told[0], QStringLiteral("Share Theme|Change something first: your theme is saved as your own "
                                                  "the moment you do, and then it can be shared."));
        EXPECT_TRUE(first.themeEditRun.ownPackageId.isEmpty());
    }
    // Two names are taken on purpose: com.my.walnut by a package in the packages folder, and
    // com.my.walnut-2 by a bare folder under Themes. The new package must avoid both places and so
    // ends up as com.my.walnut-3.
    const QString taken = packagesHome() + QStringLiteral("/com.my.walnut");
    writeFile(taken + QStringLiteral("/manifest.json"),
              R"({"format":"morvellan.package","formatVersion":1,"id":"com.my.walnut","name":"Walnut","version":"1.0","author":"Me","provides":["theme"]})");
    writeFile(taken + QStringLiteral("/theme.json"), "{}");
    QDir().mkpath(documentsRoot() + QStringLiteral("/Themes/com.my.walnut-2"));
    // Copied before the editor opens, to be compared once everything has been undone.
    const QString nameAtOpen = theme::currentThemeName();
    const ThemePalette paletteAtOpen = currentPalette();

    SettingsDialog dialog;
    dialog.openThemeEditor();
    ThemeEditorDialog* editor = editorOf(dialog);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->windowTitle(), QStringLiteral("Edit Theme"));
    EXPECT_EQ(editor->width(), 470);
    EXPECT_EQ(editor->themeName, QStringLiteral("My ") + themeDisplayName(nameAtOpen));
    // Renamed before the first save, because the package id is made from the name: "Walnut" gives
    // com.my.walnut plus a number where needed.
    editor->rename(QStringLiteral("Walnut"));
    editor->onContrastChanged(0.25, true);
    // Stopped so that the delayed save cannot run as well; the direct call below then is the one
    // write.
    editor->saveTimer.stop();
    editor->save();
    // The dot's colour is read from the current palette after the save, since the edit may have
    // changed the palette.
    EXPECT_EQ(editor->statusLabel->text(), QStringLiteral("<span style=\"color:%1\">&#9679;</span> Saved")
                                               .arg(currentPalette()[PaletteRole::ledActive].name()));
    EXPECT_FALSE(editor->changed);

    const QString folder = documentsRoot() + QStringLiteral("/Themes/com.my.walnut-3");
    EXPECT_EQ(dialog.themeEditRun.ownPackageId, QStringLiteral("com.my.walnut-3"));
    EXPECT_EQ(activeThemeId(), QStringLiteral("com.my.walnut-3"));
    const QJsonObject manifest = QJsonDocument::fromJson(readFile(folder + QStringLiteral("/manifest.json"))).object();
    EXPECT_EQ(manifest.value(QStringLiteral("description")).toString(), QStringLiteral("A Morvellan colour theme."));
    EXPECT_EQ(manifest.value(QStringLiteral("author")).toString(), QStringLiteral("Me"));
    EXPECT_EQ(manifest.value(QStringLiteral("name")).toString(), QStringLiteral("Walnut"));
    const Packages::PackageList packages = scanPackages();
    // The result points into the list above, so the list has to stay alive while it is used.
    const Packages::Package* made = Packages::findById(packages, QStringLiteral("com.my.walnut-3"));
    ASSERT_NE(made, nullptr);
    // The package stays in the documents folder and is found through a link.
    EXPECT_TRUE(made->linked);
    EXPECT_TRUE(isOwnWrite(folder + QStringLiteral("/theme.json")));
    const QJsonObject block = dialog.themeEditorState();
    EXPECT_TRUE(block.value(QStringLiteral("hasEditorBlock")).toBool());
    EXPECT_TRUE(block.value(QStringLiteral("ownWrite")).toBool());
    EXPECT_TRUE(readFile(folder + QStringLiteral("/README.md")).startsWith(
        "# Walnut\n\nA Morvellan colour theme, written from the colours on screen when you made it.\n"));

    // A later save rewrites theme.json only, and it still counts as the program's own write.
    editor->onContrastChanged(0.75, true);
    editor->saveTimer.stop();
    editor->save();
    EXPECT_EQ(dialog.themeEditRun.ownPackageId, QStringLiteral("com.my.walnut-3"));
    EXPECT_TRUE(isOwnWrite(folder + QStringLiteral("/theme.json")));
    // The slider's travel from 0 to 1 covers 0.7 to 1.3, so 0.75 becomes 0.75 * 0.6 + 0.7 = 1.15.
    // The comparison is exact, so the file has to keep the full precision of the number.
    EXPECT_EQ(QJsonDocument::fromJson(readFile(folder + QStringLiteral("/theme.json")))
                  .object().value(QStringLiteral("editor")).toObject().value(QStringLiteral("seeds")).toObject()
                  .value(QStringLiteral("contrast")).toDouble(),
              0.75 * 0.6 + 0.7);

    editor->undoAll();
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_EQ(Packages::findById(scanPackages(), QStringLiteral("com.my.walnut-3")), nullptr);
    // The key itself has to be gone, since a value left behind would name a deleted package.
    EXPECT_FALSE(app::openSettings()->contains(settingskey::activeTheme));
    EXPECT_EQ(theme::currentThemeName(), nameAtOpen);
    EXPECT_EQ(currentPalette()[PaletteRole::panelBg], paletteAtOpen[PaletteRole::panelBg]);
    EXPECT_TRUE(dialog.themeEditRun.ownPackageId.isEmpty());
    EXPECT_FALSE(editor->changed);
    // The copy is gone, so the status no longer says it is saved.
    EXPECT_EQ(editor->statusLabel->text(), QStringLiteral("Your first change makes your own copy"));
}

// The theme is the user's own linked folder, so saves go into its files. Undo All must bring back
// the very bytes and must not delete the folder.
TEST_F(ThemeEditorTest, undoAllInPlaceRestoresBothFilesByteForByte)
{
    const QString folder = sandbox(QStringLiteral("my-theme"));
    QDir(folder).removeRecursively();
    // The doubled space before "version" is deliberate: a manifest that was parsed and written
    // again would lose it.
    const QByteArray manifest =
        R"({"format":"morvellan.package","formatVersion":1,"id":"com.me.linked","name":"Linked",  "version":"1.0","author":"Me","provides":["theme"]})";
    QByteArray theme = writeThemeJson(QStringLiteral("Linked"), currentPalette(), true);
    // Blank lines at the end serve the same purpose for the theme file. Restoring passes only if
    // the original bytes were kept.
    theme.append("\n\n");
    writeFile(folder + QStringLiteral("/manifest.json"), manifest);
    writeFile(folder + QStringLiteral("/theme.json"), theme);
    ASSERT_TRUE(packageactions::hooks().linkFolder(folder, {}).ok);
    // The active id and the theme name are both in place before the dialog is built, so the editor
    // opens on this package.
    app::openSettings()->setValue(settingskey::activeTheme, QStringLiteral("com.me.linked"));
    theme::currentThemeName() = QStringLiteral("Linked");

    SettingsDialog dialog;
    dialog.openThemeEditor();
    ThemeEditorDialog* editor = editorOf(dialog);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->setup.inPlace);
    EXPECT_EQ(editor->themeName, QStringLiteral("Linked"));
    editor->rename(QStringLiteral("Linked Again"));
    editor->onAccentStrengthChanged(1.0, true);
    editor->saveTimer.stop();
    editor->save();
    // Shows that the save really changed the file; without it the comparison after the undo would
    // prove nothing.
    EXPECT_NE(readFile(folder + QStringLiteral("/theme.json")), theme);
    EXPECT_TRUE(readFile(folder + QStringLiteral("/manifest.json")).contains("Linked Again"));
    EXPECT_TRUE(isOwnWrite(folder + QStringLiteral("/theme.json")));
    editor->undoAll();
    EXPECT_EQ(readFile(folder + QStringLiteral("/theme.json")), theme);
    EXPECT_EQ(readFile(folder + QStringLiteral("/manifest.json")), manifest);
    EXPECT_EQ(activeThemeId(), QStringLiteral("com.me.linked"));
    // Unlike a package that the editor made, this folder was there before and has to survive.
    EXPECT_TRUE(QFileInfo::exists(folder));
}

// Covers three things: an untouched editor reproduces the theme exactly, slider positions beyond
// the ends are held at the limits, and a drag sends light updates until the release sends a full
// one.
TEST_F(ThemeEditorTest, slidersMapTheirEndsAndReleaseAppliesTheFullLevel)
{
    SettingsDialog dialog;
    dialog.openThemeEditor();
    ThemeEditorDialog* editor = editorOf(dialog);
    ASSERT_NE(editor, nullptr);
    const ThemePalette start = editor->startPalette;
    // Untouched: the composed palette keeps every colour of the theme.
    const ThemePalette composed = editor->paletteFromSeeds();
    // Compared without tolerance, because a colour worked out anew from the seeds could be off by
    // a step.
    for (int i = 0; i < kPaletteRoleCount; ++i)
        EXPECT_EQ(composed.colors[i], start.colors[i]) << paletteRoleTable()[i].name;

    QList<int> levels;
    // Takes the place of the real callback, so from here on the levels are recorded and nothing is
    // applied.
    editor->setup.apply = [&levels](int level) { levels << level; };
    editor->contrastSlider->dragTo(0, false);
    EXPECT_NEAR(editor->seeds.contrast, 0.7, 1e-12);
    // Forty pixels past the right edge still gives the top value of 1.3.
    editor->contrastSlider->dragTo(editor->contrastSlider->width() + 40, false);
    EXPECT_NEAR(editor->seeds.contrast, 1.3, 1e-12);
    EXPECT_FALSE(editor->untouched);

    // A repaint left over from the drags above would add a level of its own, so the timer is
    // stopped before the list is cleared.
    editor->repaintTimer.stop();
    levels.clear();
    QWidget* slider = editor->accentStrengthSlider;
    QTest::mousePress(slider, Qt::LeftButton, {}, QPoint(20, 11));
    // Nine moves, from x = 30 to x = 110; the release then lands on 120.
    for (int x = 30; x < 120; x += 10)
        QTest::mouseMove(slider, QPoint(x, 11));
    QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(120, 11));
    // first() and last() need a list that is not empty.
    ASSERT_FALSE(levels.isEmpty());
    EXPECT_EQ(levels.first(), 0);
    EXPECT_EQ(levels.last(), 2);
    // The full level comes once, at the release, and not during the moves.
    EXPECT_EQ(levels.count(2), 1);
    // The travel starts 9 pixels in from either end and covers 0.3 to 1.6. On a slider 240 wide, x
    // = 120 would be 111 / 222 = 0.5, which gives 0.5 * 1.3 + 0.3 = 0.95.
    EXPECT_NEAR(editor->seeds.accentStrength, (120 - 9) / double(slider->width() - 18) * 1.3 + 0.3, 1e-9);

    // The right button does nothing on a slider or a colour row.
    const double before = editor->seeds.accentStrength;
    // The point is well away from the last one, so a press that was taken would change the value.
    QTest::mousePress(slider, Qt::RightButton, {}, QPoint(200, 11));
    EXPECT_EQ(editor->seeds.accentStrength, before);
    EXPECT_FALSE(editor->accentStrengthSlider->dragging);
}

// The dialog runs its own scripted tour of the editor, saves pictures and returns a report; the
// test checks the report and the files.
TEST_F(ThemeEditorTest, theSelfCheckLeavesTheLookAsItFoundIt)
{
    QWidget window;
    window.resize(1700, 920);
    auto* dialog = new SettingsDialog(&window);
    const QString folder = sandbox(QStringLiteral("editor-check"));
    // Old pictures are removed first, so the ones found at the end come from this run.
    QDir(folder).removeRecursively();
    const QJsonObject report = dialog->runThemeEditorCheck(folder);
    // Deleted by hand before its parent. Qt then takes it off the parent's list of children, so
    // the window does not delete it again.
    delete dialog;
    // The open colour list takes the window from 470 to 941, a difference of 471.
    EXPECT_EQ(report.value(QStringLiteral("widthGrewBy")).toInt(), 471);
    EXPECT_TRUE(report.value(QStringLiteral("listOpened")).toBool());
    EXPECT_TRUE(report.value(QStringLiteral("presetSelected")).toBool());
    // On a failure the whole report is printed, since this one flag does not tell which step went
    // wrong.
    EXPECT_TRUE(report.value(QStringLiteral("undoRestored")).toBool()) << QJsonDocument(report).toJson().toStdString();
    EXPECT_TRUE(report.value(QStringLiteral("madeDirRemovedByUndo")).toBool());
    EXPECT_TRUE(report.value(QStringLiteral("saved")).toObject().value(QStringLiteral("created")).toBool());
    EXPECT_TRUE(report.value(QStringLiteral("saved")).toObject().value(QStringLiteral("ownWrite")).toBool());
    EXPECT_TRUE(report.value(QStringLiteral("muteKept")).toBool());
    EXPECT_TRUE(report.value(QStringLiteral("litDiffers")).toBool());
    EXPECT_TRUE(report.value(QStringLiteral("unlitBack")).toBool());
    EXPECT_EQ(report.value(QStringLiteral("readabilityProblem")).toString(),
              QStringLiteral("Quiet text is hard to read on panels"));
    EXPECT_TRUE(report.value(QStringLiteral("showItOpenedList")).toBool());
    EXPECT_TRUE(report.value(QStringLiteral("handResetByArrow")).toBool());
    EXPECT_EQ(report.value(QStringLiteral("afterUndo")).toObject().value(QStringLiteral("package")).toString(), QString());
    EXPECT_EQ(report.value(QStringLiteral("activePackageAtEnd")).toString(), QString());
    for (const char* name : {"editor_open", "editor_moved", "app_moved", "editor_light", "app_light", "editor_list",
                             "app_before_lit", "editor_list_lit", "app_lit", "editor_readability", "editor_after_undo"})
        EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/%1.png").arg(QLatin1String(name)))) << name;
}

TEST_F(ThemeEditorTest, theWindowIsPicturedClosedAndOpen)
{
    SettingsDialog dialog;
    dialog.openPagePath(QStringLiteral("General/Appearance"));
    // Goes through the real button, so the connection from the Appearance page to the editor is
    // tested too.
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        if (b->text() == QLatin1String("Edit Theme..."))
            b->click();
    ThemeEditorDialog* editor = editorOf(dialog);
    ASSERT_NE(editor, nullptr);
    // Lets the pending layout finish before the size is read and the picture taken.
    QApplication::processEvents();
    EXPECT_EQ(editor->size(), QSize(470, 760));
    saveShot(editor, QStringLiteral("theme-editor-470x760.png"));
    editor->toggleColourList();
    QApplication::processEvents();
    EXPECT_EQ(editor->width(), 941);
    saveShot(editor, QStringLiteral("theme-editor-941x760.png"));
    editor->toggleColourList();
    EXPECT_EQ(editor->width(), 470);

    // The browser's command opens the same editor window, owned by the window's dialog.
    QWidget window;
    auto* browser = new BrowserPanel(&window);
    // Checked before the call, because an unset callback cannot be called.
    ASSERT_TRUE(bool(browser->openThemeEditor));
    browser->openThemeEditor();
    SettingsDialog* owner = SettingsDialog::themeEditorOwner(&window);
    EXPECT_NE(editorOf(*owner), nullptr);
    // Asking again for the same window gives the same dialog, so a window does not collect several
    // owners.
    EXPECT_EQ(SettingsDialog::themeEditorOwner(&window), owner);
    EXPECT_TRUE(owner->themeEditorModal);
    EXPECT_EQ(editorOf(*owner)->windowModality(), Qt::ApplicationModal);
}

// Two partial failures, in which the status line has to name the file concerned: a save without
// its wallpaper, and an undo that cannot write theme.json.
TEST_F(ThemeEditorTest, aWallpaperLeftBehindAndAFileNotPutBackAreNamed)
{
    // The picture does not exist, so it cannot be copied into the new package.
    currentPalette().wallpaperImage = sandbox(QStringLiteral("gone/wall.png"));
    SettingsDialog dialog;
    dialog.openThemeEditor();
    ThemeEditorDialog* editor = editorOf(dialog);
    ASSERT_NE(editor, nullptr);
    editor->onContrastChanged(0.4, true);
    editor->saveTimer.stop();
    editor->save();
    QApplication::processEvents();
    EXPECT_EQ(editor->statusLabel->text(), QStringLiteral("Saved, but the wallpaper wall.png was not copied"));
    // The missing wallpaper does not stop the save; the package is made all the same.
    EXPECT_TRUE(dialog.themeEditRun.createdPackage);
    editor->undoAll();
    // Cleared so that the second half does not carry the missing wallpaper along.
    currentPalette().wallpaperImage.clear();

    // In place: a theme.json that can no longer be written back.
    const QString folder = sandbox(QStringLiteral("blocked-theme"));
    QDir(folder).removeRecursively();
    writeFile(folder + QStringLiteral("/manifest.json"),
              R"({"format":"morvellan.package","formatVersion":1,"id":"com.me.blocked","name":"Blocked","version":"1.0","author":"Me","provides":["theme"]})");
    writeFile(folder + QStringLiteral("/theme.json"), writeThemeJson(QStringLiteral("Blocked"), currentPalette(), true));
    ASSERT_TRUE(packageactions::hooks().linkFolder(folder, {}).ok);
    app::openSettings()->setValue(settingskey::activeTheme, QStringLiteral("com.me.blocked"));
    SettingsDialog second;
    second.openThemeEditor();
    ThemeEditorDialog* inPlace = editorOf(second);
    ASSERT_TRUE(inPlace->setup.inPlace);
    inPlace->onContrastChanged(0.9, true);
    inPlace->saveTimer.stop();
    inPlace->save();
    ASSERT_TRUE(QFile::remove(folder + QStringLiteral("/theme.json")));
    // A folder now stands where the file was, so opening that path for writing fails whatever
    // rights the user has.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/theme.json")));
    inPlace->undoAll();
    EXPECT_EQ(inPlace->statusLabel->text(), QStringLiteral("Not put back: theme.json could not be written"));
    // A failed undo leaves the package active.
    EXPECT_EQ(activeThemeId(), QStringLiteral("com.me.blocked"));
}
