/*
 * Makes new layout, theme and Look packages from what the window currently shows. Each command
 * settles a name, has an authoring hook create the folder, links it, and only then makes the
 * package active or applies it live. A failed creation or link ends the command there, while a
 * wallpaper that cannot be copied is only added to the final status text. Dialogs and folder
 * opening go through the seams, which replace the real ones when set.
 */
#include "ui/mainwindow/layout/PackageCommands.h"

#include "plugins/scan/ProgramFolders.h"
#include "ui/browser/BrowserPanel.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/layout/WindowLayouts.h"
#include "ui/theme/InputSheet.h"
#include "ui/theme/LayoutIO.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/PackageAuthoring.h"
#include "ui/theme/PackageServices.h"
#include "ui/theme/ThemeFile.h"
#include "ui/theme/ThemePalette.h"
#include "ui/startscreen/StartLook.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMessageBox>
#include <QUrl>

namespace packagecommands {

// One shared instance, made on first use and returned by reference, so a function assigned here
// takes effect for later commands. A seam left empty falls back to the real dialog or desktop
// call.
Seams& seams()
{
    static Seams s;
    return s;
}

namespace {

// The name is both input and output: it carries the suggested text in and the typed text back.
// False means the question was cancelled.
bool askName(MainWindow& window, const QString& title, const QString& body, QString& name)
{
    if (seams().askName)
        return seams().askName(title, name);
    return uisheet::detail::askTextSheet(&window, title, body, name);
}

void warn(MainWindow& window, const QString& title, const QString& text)
{
    if (seams().warn)
        seams().warn(title, text);
    else
        QMessageBox::warning(&window, title, text);
}

void openFolder(const QString& folder)
{
    if (seams().openFolder)
        seams().openFolder(folder);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

// The trimmed name asked for; empty when cancelled or left blank.
QString askNewName(MainWindow& window, const QString& title, const QString& body, const QString& start)
{
    QString name = start;
    if (!askName(window, title, body, name))
        return QString();
    return name.trimmed();
}

// Links the new package folder where a linker exists; empty when linked, else the error.
QString linkNewFolder(const QString& folder)
{
    const packageauthoring::Hooks& hooks = packageauthoring::hooks();
    return hooks.linkFolder ? hooks.linkFolder(folder) : QString();
}

// Shows the browser's Extensions level again when it is open, so the new package is listed.
void reopenExtensionsLevel(MainWindow& window, const QString& level)
{
    BrowserPanel* panel = window.browserPanel;
    const QList<QString> levels { QStringLiteral("Extensions"), level };
    // Only a panel showing exactly Extensions and this level is reopened; a user browsing
    // elsewhere is not moved.
    if (panel && panel->openLevels() == levels)
        panel->openPath(levels);
}

} // namespace

// The package records the arrangement as captureLayout() reads it after the name has been entered.
// Its folder path comes back through the last argument of the hook and is used only once creation
// has succeeded.
void newLayoutPackageFromWorkspace(MainWindow& window)
{
    const QString title = QStringLiteral("New Layout Package");
    const QString name = askNewName(window, title, QStringLiteral("Name this layout:"), QStringLiteral("My Layout"));
    if (name.isEmpty())
        return;
    const packageauthoring::Hooks& hooks = packageauthoring::hooks();
    if (!hooks.createPackage) {
        warn(window, title, QStringLiteral("Packages cannot be made in this build."));
        return;
    }
    const QString id = packageauthoring::suggestPackageId(QStringLiteral("my"), name);
    const QString parent = documentsRoot() + QStringLiteral("/Layouts");
    const QByteArray content = writeLayoutJson(name, window.captureLayout());
    QString folder;
    const packageauthoring::Result made = hooks.createPackage(packageauthoring::layoutKind(), parent, name,
                                                               QStringLiteral("Me"), id, content,
                                                               packageauthoring::layoutReferenceMarkdown(), &folder);
    if (!made.ok) {
        warn(window, title, made.message);
        return;
    }
    // A link failure returns before the active layout is changed, so the earlier choice stays in
    // force.
    if (const QString error = linkNewFolder(folder); !error.isEmpty()) {
        warn(window, title, error);
        return;
    }
    // What the window shows is this layout: it is not applied again.
    Packages::setActiveLayoutId(made.id);
    // The built-in name has to be cleared, because restoreStartupLayout() tries it first and would
    // otherwise pass over the new package at the next start.
    setActiveBuiltInLayout(QString());
    openFolder(folder);
    window.flashStatus(
        QStringLiteral("Created layout package '%1'. Edit layout.json, then apply it from Browser > Extensions > Layouts")
            .arg(made.name));
    reopenExtensionsLevel(window, QStringLiteral("Layouts"));
}

namespace {

// The on-screen palette with the wallpaper of the look on screen.
ThemePalette paletteWithWallpaper()
{
    // This is a copy, so filling in the wallpaper does not alter the palette on screen.
    ThemePalette palette = currentPalette();
    const LookSettings look = effectiveLookSettings();
    palette.wallpaperImage = look.wallpaperImage;
    palette.wallpaperStrength = look.wallpaperStrength;
    palette.wallpaperBlur = look.wallpaperBlur;
    // The two settings run opposite ways: a fitted wallpaper is stored as tile 0, one that is not
    // fitted as tile 1.
    palette.wallpaperTile = look.wallpaperFit ? 0 : 1;
    return palette;
}

// The icons a new Look starts from: the worn theme package's, else the line set when worn.
QString iconsOfWornTheme(const ThemePalette& palette)
{
    const Packages::PackageList packages = scanPackages();
    // A theme worn for this session only takes precedence over the saved active theme.
    const QString id = Packages::sessionThemeId().isEmpty() ? activeThemeId() : Packages::sessionThemeId();
    if (const Packages::Package* worn = Packages::findById(packages, id); worn && worn->providesIcons())
        return worn->iconFolder();
    for (const LookOption& option : lookOptionTable()) {
        if (QLatin1String(option.key) != QLatin1String("icons.set"))
            continue;
        // The option yields an index into its list of choices, so the range is checked before the
        // lookup. Any choice other than "line" falls through to the empty result.
        const int chosen = option.get(palette.look);
        if (chosen >= 0 && chosen < int(option.choices.size())
            && QLatin1String(option.choices[std::size_t(chosen)]) == QLatin1String("line"))
            return QStringLiteral(":/icons-line");
    }
    return QString();
}

// Copies the wallpaper beside theme.json; only a file that reads as a picture.
// Empty when there was nothing to copy or it was copied, else what went wrong.
QString copyWallpaper(const QString& picture, const QString& folder)
{
    // No wallpaper, or a path that no longer leads to a file, counts as nothing to copy and is not
    // reported.
    if (picture.isEmpty() || !QFileInfo(picture).isFile())
        return QString();
    const QString name = QFileInfo(picture).fileName();
    // canRead() looks into the file, so a picture's extension on other content is not enough.
    if (!QImageReader(picture).canRead())
        return QStringLiteral("the wallpaper %1 is not a picture and was not copied").arg(name);
    const QString target = folder + QLatin1Char('/') + name;
    // QFile::copy() does not overwrite, so a file of the same name has to go first.
    QFile::remove(target);
    if (!QFile::copy(picture, target))
        return QStringLiteral("the wallpaper %1 could not be copied").arg(name);
    return QString();
}

} // namespace

// Unlike the layout command, this one applies the new package at once, so the window wears the
// copy that the user is about to edit.
void newThemePackageFromCurrent(MainWindow& window)
{
    const QString title = QStringLiteral("New Theme Package");
    const QString name = askNewName(window, title, QStringLiteral("Name this theme:"), QStringLiteral("My Theme"));
    if (name.isEmpty())
        return;
    const packageauthoring::Hooks& hooks = packageauthoring::hooks();
    if (!hooks.createPackage) {
        warn(window, title, QStringLiteral("Packages cannot be made in this build."));
        return;
    }
    const QString id = packageauthoring::suggestPackageId(QStringLiteral("my"), name);
    const ThemePalette palette = paletteWithWallpaper();
    QString folder;
    const packageauthoring::Result made = hooks.createPackage(
        packageauthoring::themeKind(), documentsRoot() + QStringLiteral("/Themes"), name, QStringLiteral("Me"), id,
        writeThemeJson(name, palette, true), packageauthoring::themeReferenceMarkdown(palette), &folder);
    if (!made.ok) {
        warn(window, title, made.message);
        return;
    }
    // The picture is copied before the theme is applied, so it already lies beside theme.json when
    // the package is loaded. A problem is kept for the report and does not stop the command.
    const QString wallpaperProblem = copyWallpaper(palette.wallpaperImage, folder);
    if (const QString error = linkNewFolder(folder); !error.isEmpty()) {
        warn(window, title, error);
        return;
    }
    QString error;
    // The call fills error when it fails, and the text that uses it is built only in that branch,
    // after the call has returned. Passing both values to one arg() keeps a "%2" typed in the name
    // from being replaced.
    QString report = window.applyThemePackageLive(made.id, &error)
                         ? QStringLiteral("Created theme package '%1'. Edit theme.json: every save recolours Morvellan")
                               .arg(made.name)
                         : QStringLiteral("Created theme package '%1', but it could not be applied: %2")
                               .arg(made.name, error);
    if (!wallpaperProblem.isEmpty())
        report += QStringLiteral(" (%1)").arg(wallpaperProblem);
    window.flashStatus(report);
    openFolder(folder);
    reopenExtensionsLevel(window, QStringLiteral("Themes"));
}

// An empty nameIn makes the command interactive, with a name question and warning boxes; a given
// name runs it without dialogs and reports through the status text. The result is the new folder,
// or empty when cancelled or failed.
QString newLookPackageFromCurrent(MainWindow& window, const QString& nameIn, bool open)
{
    const QString title = QStringLiteral("New Look Package");
    const bool asked = nameIn.isEmpty();
    QString name = nameIn.trimmed();
    if (asked) {
        name = askNewName(window, title, QStringLiteral("Name this Look:"), QStringLiteral("My Look"));
        if (name.isEmpty())
            return QString();
    }
    // Returns an empty string so that callers can report and leave in one statement. The prefix is
    // used only for the status text, since the warning box has its own title.
    const auto fail = [&](const QString& prefix, const QString& text) {
        if (asked)
            warn(window, title, text);
        else
            window.flashStatus(prefix.arg(text));
        return QString();
    };
    const packageauthoring::Hooks& hooks = packageauthoring::hooks();
    if (!hooks.createLook)
        return fail(QStringLiteral("New Look Package failed: %1"), QStringLiteral("Packages cannot be made in this build."));
    const QString id = packageauthoring::suggestPackageId(QStringLiteral("my"), name);
    // When set, the environment variable replaces the whole parent folder; "/Themes" is not
    // appended to it.
    const QString override = qEnvironmentVariable("MORVELLAN_NEW_LOOK_PARENT");
    const QString parent = override.isEmpty() ? documentsRoot() + QStringLiteral("/Themes") : override;
    const ThemePalette palette = paletteWithWallpaper();
    QString folder;
    const packageauthoring::Result made =
        hooks.createLook(parent, name, QStringLiteral("Me"), id, writeThemeJson(name, palette, true),
                         packageauthoring::themeReferenceMarkdown(palette), iconsOfWornTheme(palette), &folder);
    if (!made.ok)
        return fail(QStringLiteral("New Look Package failed: %1"), made.message);
    const QString wallpaperProblem = copyWallpaper(palette.wallpaperImage, folder);
    if (const QString error = linkNewFolder(folder); !error.isEmpty())
        return fail(QStringLiteral("New Look Package: %1"), error);
    QString error;
    // A Look that cannot be worn still exists on disk, so the command goes on and returns its
    // folder; only the report differs.
    QString report = window.applyThemePackageLive(made.id, &error)
                         ? QStringLiteral("Created Look '%1'. Edit skin/skin.lua or theme.json: every save redraws "
                                          "Morvellan")
                               .arg(made.name)
                         : QStringLiteral("Created Look '%1', but it could not be worn: %2").arg(made.name, error);
    if (!wallpaperProblem.isEmpty())
        report += QStringLiteral(" (%1)").arg(wallpaperProblem);
    window.flashStatus(report);
    if (open)
        openFolder(folder);
    reopenExtensionsLevel(window, QStringLiteral("Themes"));
    return folder;
}

} // namespace packagecommands
