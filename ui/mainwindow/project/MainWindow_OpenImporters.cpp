// The importer front ends of foreign projects. The readers are not part of
// this build: each front end says so in its own "Import Failed" text.
#include "ui/mainwindow/MainWindow.h"

#include "interchange/logic/LogicPaths.h"
#include "ui/mainwindow/project/ProjectOpenBoxes.h"

namespace {

// The one sentence shared by all front ends: "REAPER" gives "the REAPER importer is not part of
// this build".
QString notBuilt(const QString& program)
{
    return QStringLiteral("the %1 importer is not part of this build").arg(program);
}

// The text needs both %1 for the path and %2 for the error. Filling them in a single arg call
// matters: a path such as "/songs/%2.flp" keeps its own "%2" instead of having the error put
// there. The error also goes to the warning on its own.
void refuse(MainWindow& window, const QString& text, const QString& path, const QString& program)
{
    const QString error = notBuilt(program);
    projectopen::warnImportFailed(window, text.arg(path, error), error);
}

} // namespace

// The path is not opened here; it only appears in the message. The other front ends that call
// refuse work the same way and differ just in wording and program name.
void MainWindow::importFlProject(const QString& path)
{
    refuse(*this, QStringLiteral("Could not read this FL Studio project:\n%1\n\n%2"), path,
           QStringLiteral("FL Studio"));
}

void MainWindow::importDawProject(const QString& path)
{
    refuse(*this, QStringLiteral("Could not read this DAWproject file:\n%1\n\n%2"), path,
           QStringLiteral("DAWproject"));
}

void MainWindow::importRppProject(const QString& path)
{
    refuse(*this, QStringLiteral("Could not read this REAPER project:\n%1\n\n%2"), path, QStringLiteral("REAPER"));
}

void MainWindow::importAlsProject(const QString& path)
{
    refuse(*this, QStringLiteral("Could not read this Live Set:\n%1\n\n%2"), path, QStringLiteral("Ableton Live"));
}

void MainWindow::importSongProject(const QString& path)
{
    refuse(*this, QStringLiteral("Could not read this Studio One song:\n%1\n\n%2"), path,
           QStringLiteral("Studio One"));
}

// Does not go through refuse, because the program name depends on the path and the message has
// three places to fill.
void MainWindow::importLogicProject(const QString& path)
{
    const QString program =
        logicimport::isGarageBandPath(path) ? QStringLiteral("GarageBand") : QStringLiteral("Logic Pro");
    const QString error = notBuilt(program);
    // The message shows the package root instead of the path passed in, which may point somewhere
    // inside the package.
    projectopen::warnImportFailed(
        *this,
        QStringLiteral("Could not read this %1 project:\n%2\n\n%3").arg(program, logicimport::packageRoot(path), error),
        error);
}

void MainWindow::importFlmProject(const QString& path)
{
    refuse(*this, QStringLiteral("Could not read this FL Studio Mobile project:\n%1\n\n%2"), path,
           QStringLiteral("FL Studio Mobile"));
}

void MainWindow::importAafProject(const QString& path)
{
    refuse(*this, QStringLiteral("Could not read this AAF file:\n%1\n\n%2"), path, QStringLiteral("AAF"));
}
