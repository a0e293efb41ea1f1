// Opening files from the start screen: the two file dialogs, what a drop
// carries (projects, extension packages, library items), the "Drop to open"
// overlay, and the bug report window.

#include "ui/startscreen/MorvellanDashboard.h"

#include "app/core/SettingsStore.h"
#include "plugins/scan/ProgramFolders.h"
#include "services/crash/CrashReports.h"
#include "ui/startscreen/BugReportWindow.h"
#include "ui/startscreen/StartPages.h"

#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeData>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

namespace {

// Turns a picked or dropped file into a choice the window acts on. Both dialogs ask through
// choose(), store the pick with selectFile() and emit proceed(); a dropped project takes the same
// route, but its proceed() waits until the drop handler has returned. The FromDrop helpers look
// only at the mime data and the disk, so drag enter, drag move and drop can ask them afresh. When
// a drop holds several kinds, a project wins over a package, and a package over library items.
QString ts(const char* text, int n = -1)
{
    return QCoreApplication::translate("StartScreen", text, nullptr, n);
}

// Matched against the end of the path without regard to case, so "Song.FLP" counts.
// ".song.autosave" needs its own entry because such a path does not end in ".song". A match here
// still has to be a regular file; projects that are folders go through endsWithFolderProject().
const char* const kProjectSuffixes[] = { ".morvellan", ".mrv", ".morvproj", ".flp", ".flm", ".dawproject", ".rpp",
                                         ".als", ".song", ".song.autosave", ".logicx", ".band", ".aaf" };

// Formats that can be a directory on disk. The path has to be cleaned first, because
// "Song.logicx/" with its trailing slash would not match.
bool endsWithFolderProject(const QString& path)
{
    return path.endsWith(QLatin1String(".logicx"), Qt::CaseInsensitive)
        || path.endsWith(QLatin1String(".band"), Qt::CaseInsensitive);
}

QString choose(QWidget* parent, const QString& caption, const QString& folder, const QString& filter)
{
    // A chooser that has been set replaces the Qt dialog and gets the same arguments. With either
    // one, callers take an empty string as a cancelled pick.
    if (const auto& chooser = MorvellanDashboard::fileChooser())
        return chooser(parent, caption, folder, filter);
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

QString documentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

} // namespace

void MorvellanDashboard::openProjectFile()
{
    const QString file = choose(
        this, ts("Open an existing project"), documentsRoot(),
        ts("Projects (*.mrv *.morvellan *.morvproj *.flp *.flm *.dawproject *.rpp *.als *.song *.logicx *.band *.aaf);;"
           "Morvellan Projects (*.mrv *.morvellan *.morvproj);;FL Studio Projects (*.flp);;FL Studio Mobile Projects "
           "(*.flm);;Ableton Live Sets (*.als);;Studio One Songs (*.song *.song.autosave);;Logic Pro Projects "
           "(*.logicx);;GarageBand Projects (*.band);;DAWproject - Bitwig, Studio One, Cubase (*.dawproject);;REAPER "
           "Projects (*.rpp);;AAF - Pro Tools, Cubase, Nuendo, Media Composer (*.aaf);;All Files (*)"));
    if (file.isEmpty())
        return;
    // The path has to be in place before the signal, since a directly connected slot runs inside
    // the emit.
    selectFile(file);
    Q_EMIT proceed();
}

void MorvellanDashboard::importFromOtherDaw()
{
    auto store = app::openSettings();
    // Until an import has been made there is no remembered folder, and the dialog starts in
    // Documents.
    const QString start = store->value(QStringLiteral("startScreen/lastImportDir"), documentsFolder()).toString();
    const QString file = choose(
        this, ts("Import a project from another DAW"), start,
        ts("Projects from other DAWs (*.flp *.flm *.als *.rpp *.song *.logicx *.band *.dawproject *.aaf);;FL Studio "
           "Projects (*.flp);;FL Studio Mobile Projects (*.flm);;Ableton Live Sets (*.als);;REAPER Projects (*.rpp);;"
           "Studio One Songs (*.song *.song.autosave);;Logic Pro Projects (*.logicx);;GarageBand Projects (*.band);;"
           "DAWproject - Bitwig, Studio One, Cubase (*.dawproject);;AAF - Pro Tools, Cubase, Nuendo, Media Composer "
           "(*.aaf)"));
    if (file.isEmpty())
        return;
    // Reached only after a real pick, so cancelling keeps the old folder. Picking "/music/a.flp"
    // stores "/music".
    store->setValue(QStringLiteral("startScreen/lastImportDir"), QFileInfo(file).absolutePath());
    store->sync();
    selectFile(file);
    Q_EMIT proceed();
}

// Returns the first local project in drop order that exists on disk, or an empty string; later
// ones in the same drop are ignored.
QString MorvellanDashboard::projectFileFromDrop(const QMimeData* mime)
{
    if (!mime || !mime->hasUrls())
        return {};
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        bool suffix = false;
        for (const char* s : kProjectSuffixes)
            if (path.endsWith(QLatin1String(s), Qt::CaseInsensitive)) {
                suffix = true;
                break;
            }
        // The disk check turns away a plain folder that happens to be called "Set.als". A
        // ".logicx" folder fails here too and is caught by the folder test below.
        if (suffix && QFileInfo(path).isFile())
            return path;
        // Cleaning turns "/m/Song.logicx/" into "/m/Song.logicx". Without it the suffix test would
        // fail, and fileName() in dragEnterEvent() would give an empty name for the overlay.
        const QString cleaned = QDir::cleanPath(path);
        if (endsWithFolderProject(cleaned) && QFileInfo(cleaned).isDir())
            return cleaned;
    }
    return {};
}

QString MorvellanDashboard::packageFileFromDrop(const QMimeData* mime)
{
    if (!mime || !mime->hasUrls())
        return {};
    for (const QUrl& url : mime->urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        if (path.endsWith(QLatin1String(".mvpkg"), Qt::CaseInsensitive) && QFileInfo(path).isFile())
            return path;
    }
    return {};
}

// A folder counts unless its name marks it as a folder project, which keeps ".logicx" and ".band"
// bundles on the project route. A path that does not exist is neither folder nor file and gives
// false.
bool MorvellanDashboard::isLibraryItem(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return !endsWithFolderProject(QDir::cleanPath(path));
    return info.isFile()
        && (path.endsWith(QLatin1String(".zip"), Qt::CaseInsensitive)
            || path.endsWith(QLatin1String(".mvpack"), Qt::CaseInsensitive));
}

// Unlike the project and package helpers, this gathers every match, in drop order and with cleaned
// paths.
QStringList MorvellanDashboard::libraryItemsFromDrop(const QMimeData* mime)
{
    QStringList out;
    if (!mime || !mime->hasUrls())
        return out;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile() && isLibraryItem(url.toLocalFile()))
            out.append(QDir::cleanPath(url.toLocalFile()));
    return out;
}

void MorvellanDashboard::dragEnterEvent(QDragEnterEvent* event)
{
    // On the loading page the project is taken as empty, so the overlay is not offered there; the
    // package and library checks below still run.
    const QString project = pageStack->currentWidget() == loadingPage ? QString()
                                                                      : projectFileFromDrop(event->mimeData());
    if (!project.isEmpty()) {
        event->acceptProposedAction();
        dropOverlay->fileName = QFileInfo(project).fileName();
        // resizeEvent() follows the window only while the overlay is visible, so its size has to
        // be set anew at each show.
        dropOverlay->setGeometry(rect());
        dropOverlay->raise();
        dropOverlay->show();
        return;
    }
    if (!packageFileFromDrop(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
        extensionsPage->setHighlighted(true);
        return;
    }
    if (libraryPage && !libraryItemsFromDrop(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
        libraryPage->setHighlighted(true);
        return;
    }
    event->ignore();
}

void MorvellanDashboard::dragMoveEvent(QDragMoveEvent* event)
{
    // A visible overlay means dragEnterEvent() already accepted a project, which saves looking for
    // one again on each move.
    if (dropOverlay->isVisible() || !packageFileFromDrop(event->mimeData()).isEmpty()
        || (libraryPage && !libraryItemsFromDrop(event->mimeData()).isEmpty()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void MorvellanDashboard::dragLeaveEvent(QDragLeaveEvent* event)
{
    // Nothing records which mark the drag switched on, so the overlay and both highlights are
    // reset together.
    dropOverlay->hide();
    extensionsPage->setHighlighted(false);
    if (libraryPage)
        libraryPage->setHighlighted(false);
    QWidget::dragLeaveEvent(event);
}

void MorvellanDashboard::dropEvent(QDropEvent* event)
{
    dropOverlay->hide();
    extensionsPage->setHighlighted(false);
    const QMimeData* mime = event->mimeData();
    const QString project = projectFileFromDrop(mime);
    if (!project.isEmpty()) {
        event->acceptProposedAction();
        selectFile(project);
        emitProceedLater();
        return;
    }
    const QString package = packageFileFromDrop(mime);
    const QStringList items = libraryPage ? libraryItemsFromDrop(mime) : QStringList();
    // A drop with both a package and library items skips this branch, so the package wins, as in
    // dragEnterEvent().
    if (package.isEmpty() && !items.isEmpty()) {
        event->acceptProposedAction();
        libraryPage->setHighlighted(false);
        // Runs from the event loop once the drop handler has returned. The paths are captured by
        // value because the mime data belongs to the event, and with this as context the call is
        // dropped if the window is destroyed first.
        QTimer::singleShot(0, this, [this, items] {
            showSection(QStringLiteral("library"));
            libraryPage->addPaths(items);
        });
        return;
    }
    if (!package.isEmpty() && extensionsPage) {
        event->acceptProposedAction();
        if (libraryPage)
            libraryPage->setHighlighted(false);
        QTimer::singleShot(0, this, [this, package] {
            // Section first: showSection() refreshes the installed list and the grid before the
            // install begins.
            showSection(QStringLiteral("extensions"));
            extensionsPage->installDropped(package);
        });
        return;
    }
    event->ignore();
}

void MorvellanDashboard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (dropOverlay && dropOverlay->isVisible())
        dropOverlay->setGeometry(rect());
}

QWidget* MorvellanDashboard::showBugReport()
{
    helpui::SubmitFunction submit;
    // Without a configured upload, submit stays an empty function and is handed to the report
    // window like that.
    if (crashreports::uploadConfigured())
        submit = [](const QString& a, const QString& b, const QString& c, const QStringList& files,
                    std::function<void(bool, const QString&)> done) {
            crashreports::createManualReport(a, b, c, files, std::move(done));
        };
    return helpui::showBugReport(this, QStringLiteral("not open (reported from the Main Menu)"), std::move(submit));
}
