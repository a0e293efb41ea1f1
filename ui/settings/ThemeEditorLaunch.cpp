// The theme editor's launch and its four callbacks: live apply, saves into a
// theme package of the user's own, Undo All and sharing; and the self-check.

#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "plugins/scan/ProgramFolders.h"
#include "ui/browser/ExtensionLevels.h"
#include "ui/settings/SettingsDialog.h"
#include "ui/settings/SettingsPrompts.h"
#include "ui/theme/Appearance.h"
#include "ui/theme/BuiltInThemes.h"
#include "ui/theme/KitUtilities.h"
#include "ui/theme/PackageActions.h"
#include "ui/theme/PackageAuthoring.h"
#include "ui/theme/Restyle.h"
#include "ui/theme/ThemeFile.h"
#include "ui/themeeditor/ThemeEditorDialog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QSaveFile>

using themeeditor::ThemeEditorDialog;

namespace {

// openThemeEditor reads this package's palette into setup.reference; when the package is not found
// or its theme.json does not read, fillDefaultPalette supplies the reference instead.
const QString kReferenceTheme = QStringLiteral("com.morvellan.theme-stealth-dark-2");

/** The README text after its title, line by line. */
QString themeReadmeBody()
{
    return QStringLiteral(
        "A Morvellan colour theme, written from the colours on screen when you made it.\n"
        "\n"
        "## Editing\n"
        "\n"
        "1. Edit `theme.json`: every colour role is there (the reference below lists them).\n"
        "2. While this is the active theme, every save recolours Morvellan at once. (It is linked\n"
        "   from **Settings > Packages > Load Folder**; pick it in **Browser > Extensions > Themes** or\n"
        "   **Settings > General > Appearance**.)\n"
        "3. To share it, select it in **Settings > Packages** and click **Export .mvpkg...**.\n"
        "\n");
}

// Goes through QSaveFile, which collects the bytes in a temporary file and replaces the target
// only on commit. A failed open, a short write or a failed commit returns false and leaves the old
// file as it was.
bool writeAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

// Gives the same empty array for a missing, unreadable or empty file. undoThemeEdits relies on
// that: it skips a file whose opening bytes are empty instead of overwriting it with nothing.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The hook, when set, takes over completely, also for an empty id; the settings key is touched
// only without it. There an empty id removes the key instead of storing an empty string.
void setActiveTheme(const QString& id)
{
    if (packageactions::hooks().setActiveThemeId)
        packageactions::hooks().setActiveThemeId(id);
    else if (id.isEmpty())
        app::openSettings()->remove(settingskey::activeTheme);
    else
        app::openSettings()->setValue(settingskey::activeTheme, id);
}

} // namespace

/** The theme.json "editor" object; empty when the file cannot be read or has none. */
QJsonObject readEditorBlock(const QString& path)
{
    // Each step of the chain tolerates failure: bytes that do not parse give a null document with
    // an empty object, and a missing or non-object "editor" gives an empty object, so callers need
    // only test isEmpty.
    return QJsonDocument::fromJson(readAll(path)).object().value(QStringLiteral("editor")).toObject();
}

/** Writes a new theme package under root through the package writer. */
packageauthoring::Result createThemePackageFiles(const QString& root, const QString& name, const QString& author,
                                                 const QString& id, const QByteArray& themeJson,
                                                 const QString& reference, QString* folder)
{
    // The package writer is a hook that may be unset. Then nothing is written, folder keeps its
    // value and the caller gets a failed result with a message it can show.
    if (!packageauthoring::hooks().createPackage)
        return {false, id, name, QStringLiteral("Packages cannot be made in this build.")};
    packageauthoring::Kind kind = packageauthoring::themeKind();
    kind.readmeBody = themeReadmeBody();
    return packageauthoring::hooks().createPackage(kind, root, name.trimmed(), author, id, themeJson, reference, folder);
}

// Live apply in three depths: 0 repaints the top-level windows, 1 also restyles their widget
// trees, and any other value reapplies the whole appearance and tells listeners through
// themeChanged. The two lower levels return early, so they emit nothing and leave icons and swatch
// alone.
void SettingsDialog::applyThemeEditorLevel(int level)
{
    if (level == 0) {
        for (QWidget* w : QApplication::topLevelWidgets())
            w->update();
        return;
    }
    if (level == 1) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            Theme::restyleTree(w);
            w->update();
        }
        return;
    }
    theme::applyAppearance();
    applyDialogStyle();
    refreshIcons();
    refreshAccentSwatch();
    emit themeChanged();
}

// Starts a run: takes the snapshot that undoThemeEdits restores, then decides whether saves go
// into the active package or a new one. Whatever look is current at this moment becomes the
// restore point, so call it before the first edit, and after an undo only once the old look is
// back.
void SettingsDialog::prepareThemeEditRun(ThemeEditorSetup& setup)
{
    ThemeEditRun& run = themeEditRun;
    // Clears the earlier run first; a leftover ownPackageId would send the next save into the
    // earlier run's package.
    run = ThemeEditRun();
    run.themeIdAtOpen = activeThemeId();
    run.paletteAtOpen = currentPalette();
    run.themeNameAtOpen = theme::currentThemeName();
    const Packages::PackageList packages = scanPackages();
    const Packages::Package* p = Packages::findById(packages, run.themeIdAtOpen);
    setup.editorBlock = p ? readEditorBlock(p->themeJsonPath()) : QJsonObject();
    // Editing in place needs a non-modal editor and an active package that is linked, not built
    // in, provides a theme and has a writable theme.json. If one condition fails, ownPackageId
    // stays empty and the first save makes a new package.
    setup.inPlace = !themeEditorModal && p && p->linked && !p->builtIn && p->providesTheme()
                 && QFileInfo(p->themeJsonPath()).isWritable();
    if (setup.inPlace) {
        run.ownPackageId = p->id;
        // The raw bytes are kept, not parsed JSON, so an undo also brings back the formatting and
        // any keys the editor does not write.
        run.themeJsonAtOpen = readAll(p->themeJsonPath());
        run.manifestAtOpen = readAll(p->folder + QStringLiteral("/manifest.json"));
        setup.name = theme::currentThemeName();
    } else {
        // "Ink" is proposed as "My Ink" and "Onyx" as "My Onyx (Old Theming)", while a theme
        // already called "My Ink" keeps its name instead of becoming "My My Ink".
        const QString display = themeDisplayName(theme::currentThemeName());
        setup.name = display.startsWith(QStringLiteral("My ")) ? display : QStringLiteral("My %1").arg(display);
    }
}

void SettingsDialog::openThemeEditor()
{
    // An editor that still exists, even a hidden one, is shown again with its run untouched.
    // Preparing a run here would lose the restore point and the package its saves go to.
    if (themeEditor) {
        themeEditor->show();
        themeEditor->raise();
        themeEditor->activateWindow();
        return;
    }
    ThemeEditorSetup setup;
    setup.apply = [this](int level) { applyThemeEditorLevel(level); };
    setup.save = [this](const QString& name, const ThemePalette& palette, const QJsonObject& block, QString* error) {
        return saveEditedTheme(name, palette, block, error);
    };
    // The callback returns nothing, so a failed undo is reported in the editor's status line. The
    // cast gives null when the editor is already gone, and the text is then dropped.
    setup.undoAll = [this] {
        QString error;
        if (!undoThemeEdits(&error))
            if (auto* editor = dynamic_cast<ThemeEditorDialog*>(themeEditor.data()); editor && editor->statusLabel)
                editor->statusLabel->setText(error);
    };
    setup.share = [this](const QString& name) { shareEditedTheme(name); };
    const Packages::PackageList packages = scanPackages();
    QString ignored;
    bool haveReference = false;
    if (const Packages::Package* p = Packages::findById(packages, kReferenceTheme))
        haveReference = readThemeJson(p->themeJsonPath(), ignored, setup.reference);
    if (!haveReference)
        fillDefaultPalette(setup.reference);
    // Fills the setup's name, inPlace and editorBlock, so it has to come before the setup is moved
    // into the editor.
    prepareThemeEditRun(setup);
    auto* editor = new ThemeEditorDialog(this, std::move(setup));
    themeEditor = editor;
    if (themeEditorModal)
        editor->setWindowModality(Qt::ApplicationModal);
    connect(editor, &QDialog::finished, this, [this] { refreshAccentSwatch(); });
    editor->show();
    editor->raise();
    editor->activateWindow();
}

// Opens the editor as an application-modal window. A visible editor is only raised; a hidden one
// has its session finished and is discarded, because openThemeEditor would otherwise show it again
// with the modality it was built with.
void SettingsDialog::showThemeEditor()
{
    if (themeEditor && themeEditor->isVisible()) {
        themeEditor->raise();
        themeEditor->activateWindow();
        return;
    }
    if (themeEditor) {
        if (auto* editor = dynamic_cast<ThemeEditorDialog*>(themeEditor.data()))
            editor->finishSession();
        discardThemeEditor();
    }
    // Set before openThemeEditor, which reads it for the window modality and, through
    // prepareThemeEditRun, to rule out editing in place: the first save of a modal session makes a
    // new package.
    themeEditorModal = true;
    openThemeEditor();
}

// Keeps one dialog across calls and makes another when the window differs. The QPointer turns null
// once the dialog is deleted, for instance together with its parent window, and the next call then
// builds a new one.
SettingsDialog* SettingsDialog::themeEditorOwner(QWidget* window)
{
    static QPointer<SettingsDialog> owner;
    if (!owner || owner->parentWidget() != window)
        owner = new SettingsDialog(window);
    return owner;
}

// The first save of a run without a package creates and links one and stores its id in the run;
// later saves overwrite that package's theme.json. The failure returns come before the active
// theme and the settings are touched. A true result can still leave a note in error, when the
// wallpaper was not copied.
bool SettingsDialog::saveEditedTheme(const QString& name, const ThemePalette& palette, const QJsonObject& block,
                                     QString* error)
{
    ThemeEditRun& run = themeEditRun;
    // The generated text is parsed again so that the editor's block can be added under "editor",
    // where readEditorBlock finds it when the theme is next opened.
    QJsonObject object = QJsonDocument::fromJson(writeThemeJson(name, palette, true)).object();
    object.insert(QStringLiteral("editor"), block);
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);
    bool listChanged = false;
    QString wallpaperNote;
    if (run.ownPackageId.isEmpty()) {
        const QString root = documentsRoot() + QStringLiteral("/Themes");
        const Packages::PackageList packages = scanPackages();
        const QString base = packageactions::proposePackageId(QStringLiteral("my"), name);
        QString candidate = base;
        // A candidate is refused when a scanned package has that id or a file or folder of that
        // name exists under root, so nothing already there is overwritten. With base and base-2
        // taken, the loop stops at base-3.
        for (int counter = 2; Packages::findById(packages, candidate) || QFileInfo::exists(root + QLatin1Char('/') + candidate);
             ++counter)
            candidate = base + QLatin1Char('-') + QString::number(counter);
        QString folder;
        const packageauthoring::Result made =
            createThemePackageFiles(root, name, QStringLiteral("Me"), candidate, bytes,
                                    packageauthoring::themeReferenceMarkdown(palette), &folder);
        if (!made.ok) {
            if (error)
                *error = made.message;
            return false;
        }
        if (!palette.wallpaperImage.isEmpty()) {
            const QString target = folder + QLatin1Char('/') + QFileInfo(palette.wallpaperImage).fileName();
            if (!QFile::copy(palette.wallpaperImage, target))
                wallpaperNote = QStringLiteral("the wallpaper %1 was not copied").arg(QFileInfo(palette.wallpaperImage).fileName());
        }
        const QString linkError = packageauthoring::hooks().linkFolder ? packageauthoring::hooks().linkFolder(folder)
                                                                       : QStringLiteral("Folders cannot be linked in this build.");
        // A package that cannot be linked is deleted again. The run is filled in only below, so
        // after a failure the next save starts with creation once more.
        if (!linkError.isEmpty()) {
            QDir(folder).removeRecursively();
            if (error)
                *error = linkError;
            return false;
        }
        // The folder is remembered beside the id so that undoThemeEdits can delete it even when a
        // scan no longer finds the package.
        run.ownPackageId = candidate;
        run.createdPackage = true;
        run.ownPackageDir = folder;
        noteOwnWrite(folder + QStringLiteral("/theme.json"), bytes);
        listChanged = true;
    } else {
        const Packages::PackageList packages = scanPackages();
        const Packages::Package* p = Packages::findById(packages, run.ownPackageId);
        if (!p) {
            if (error)
                *error = QStringLiteral("the theme's folder is missing");
            return false;
        }
        // Noted before the commit, so the reload that the write wakes sees its own bytes.
        noteOwnWrite(p->themeJsonPath(), bytes);
        if (!writeAtomically(p->themeJsonPath(), bytes)) {
            if (error)
                *error = QStringLiteral("theme.json could not be written");
            return false;
        }
        // Only a rename touches manifest.json and has the lists rebuilt. A manifest that does not
        // read parses to an empty object and is left alone, since writing it would leave a file
        // holding nothing but the name.
        if (p->name != name) {
            const QString manifestPath = p->folder + QStringLiteral("/manifest.json");
            QJsonObject manifest = QJsonDocument::fromJson(readAll(manifestPath)).object();
            if (!manifest.isEmpty()) {
                manifest.insert(QStringLiteral("name"), name);
                writeAtomically(manifestPath, QJsonDocument(manifest).toJson(QJsonDocument::Indented));
            }
            listChanged = true;
        }
    }
    setActiveTheme(run.ownPackageId);
    saveThemeToSettings();
    m_savedPalette = palette;
    m_savedThemeName = name;
    m_savedThemeId = run.ownPackageId;
    if (listChanged) {
        rebuildThemeList();
        rebuildPackagesPage();
    }
    if (!wallpaperNote.isEmpty() && error)
        *error = wallpaperNote;
    // Queued, so the text is set from the event loop after this save has returned to its caller.
    // With the editor as context object, Qt drops the call if the editor is destroyed first.
    if (!wallpaperNote.isEmpty())
        if (auto* editor = dynamic_cast<ThemeEditorDialog*>(themeEditor.data()); editor && editor->statusLabel)
            QMetaObject::invokeMethod(editor, [editor, wallpaperNote] {
                editor->statusLabel->setText(QStringLiteral("Saved, but %1").arg(wallpaperNote));
            }, Qt::QueuedConnection);
    return true;
}

// Puts files, active theme, palette and settings back to the start of the run, then begins a new
// run. A file that cannot be written does not stop the rest: the look is still restored, and the
// result is false with the failed names in error.
bool SettingsDialog::undoThemeEdits(QString* error)
{
    ThemeEditRun& run = themeEditRun;
    QStringList failed;
    const Packages::PackageList packages = scanPackages();
    // A package made in this run is unlinked and its folder deleted, while one edited in place
    // gets its opening bytes back. A run that saved nothing matches neither branch, and no theme
    // file is touched.
    if (run.createdPackage) {
        if (const Packages::Package* p = Packages::findById(packages, run.ownPackageId))
            if (packageactions::hooks().unlinkFolder)
                packageactions::hooks().unlinkFolder(*p);
        if (!run.ownPackageDir.isEmpty())
            QDir(run.ownPackageDir).removeRecursively();
    } else if (!run.ownPackageId.isEmpty() && !run.themeJsonAtOpen.isEmpty()) {
        if (const Packages::Package* p = Packages::findById(packages, run.ownPackageId)) {
            noteOwnWrite(p->themeJsonPath(), run.themeJsonAtOpen);
            if (!writeAtomically(p->themeJsonPath(), run.themeJsonAtOpen))
                failed << QStringLiteral("theme.json");
            if (!run.manifestAtOpen.isEmpty()
                && !writeAtomically(p->folder + QStringLiteral("/manifest.json"), run.manifestAtOpen))
                failed << QStringLiteral("manifest.json");
        }
    }
    setActiveTheme(run.themeIdAtOpen);
    currentPalette() = run.paletteAtOpen;
    theme::currentThemeName() = run.themeNameAtOpen;
    theme::applyAppearance();
    applyDialogStyle();
    refreshIcons();
    refreshAccentSwatch();
    emit themeChanged();
    saveThemeToSettings();
    m_savedPalette = run.paletteAtOpen;
    m_savedThemeName = run.themeNameAtOpen;
    m_savedThemeId = run.themeIdAtOpen;
    rebuildThemeList();
    rebuildPackagesPage();
    ThemeEditorSetup next;
    // Resets themeEditRun, which run refers to, so it must follow the last use of the old
    // snapshot. The restored look becomes the new restore point, and the next save decides afresh
    // between the active package and a new one.
    prepareThemeEditRun(next);
    if (auto* editor = dynamic_cast<ThemeEditorDialog*>(themeEditor.data()))
        editor->resetToCurrentLook(next);
    if (!failed.isEmpty() && error)
        *error = QStringLiteral("Not put back: %1 could not be written").arg(failed.join(QStringLiteral(" and ")));
    return failed.isEmpty();
}

void SettingsDialog::shareEditedTheme(const QString& name)
{
    const Packages::PackageList packages = scanPackages();
    const Packages::Package* p = themeEditRun.ownPackageId.isEmpty() ? nullptr
                                                                      : Packages::findById(packages, themeEditRun.ownPackageId);
    // Null both before the first save of a new theme and when the package has disappeared from the
    // scan; either way the user gets the message below instead of the share step.
    if (p) {
        shareThemePackage(themeEditor, *p, name);
        return;
    }
    settingsprompts::current().tell(themeEditor ? themeEditor.data() : static_cast<QWidget*>(this),
                                    settingsprompts::Tone::Information, tr("Share Theme"),
                                    tr("Change something first: your theme is saved as your own the moment you do, "
                                       "and then it can be shared."));
}

// Snapshot for the self-check. The keys from "hasEditorBlock" on appear only when the run has a
// package that the scan finds, and "seeds" only when the block holds it, so a reader must allow
// for missing keys.
QJsonObject SettingsDialog::themeEditorState()
{
    const ThemeEditRun& run = themeEditRun;
    QJsonObject state {{QStringLiteral("package"), run.ownPackageId},
                       {QStringLiteral("created"), run.createdPackage},
                       {QStringLiteral("dir"), run.ownPackageDir},
                       {QStringLiteral("activePackage"), activeThemeId()}};
    const Packages::PackageList packages = scanPackages();
    if (const Packages::Package* p = run.ownPackageId.isEmpty() ? nullptr : Packages::findById(packages, run.ownPackageId)) {
        const QJsonObject block = readEditorBlock(p->themeJsonPath());
        state.insert(QStringLiteral("hasEditorBlock"), !block.isEmpty());
        if (block.contains(QStringLiteral("seeds")))
            state.insert(QStringLiteral("seeds"), block.value(QStringLiteral("seeds")));
        state.insert(QStringLiteral("linked"), p->linked);
        state.insert(QStringLiteral("ownWrite"), isOwnWrite(p->themeJsonPath()));
    }
    return state;
}

// Drives a real editor through its self-check and returns the report, which is empty when no
// editor could be obtained. Pictures are taken only if this dialog has a parent window.
QJsonObject SettingsDialog::runThemeEditorCheck(const QString& folder)
{
    QDir().mkpath(folder);
    openThemeEditor();
    QJsonObject report;
    auto* editor = dynamic_cast<ThemeEditorDialog*>(themeEditor.data());
    if (!editor)
        return report;
    QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
    const auto picture = [window](const QString& path) {
        if (window)
            window->grab().save(path);
    };
    editor->runSelfCheck(report, folder, window ? std::function<void(const QString&)>(picture) : nullptr,
                         [this] { return themeEditorState(); });
    const QString dir = report.value(QStringLiteral("saved")).toObject().value(QStringLiteral("dir")).toString();
    // True only if the check reported a folder for its save and that folder is gone now; a check
    // that saved nothing gives false, not a pass by default.
    report.insert(QStringLiteral("madeDirRemovedByUndo"), !dir.isEmpty() && !QFileInfo::exists(dir));
    report.insert(QStringLiteral("activePackageAtEnd"), activeThemeId());
    discardThemeEditor();
    return report;
}
