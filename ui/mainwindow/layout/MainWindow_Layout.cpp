// The layout file step and the status flash; capture and application of the
// arrangement are in MainWindow_Workspaces.cpp.
#include "ui/mainwindow/MainWindow.h"

#include "ui/settings/LayoutHandlers.h"

bool MainWindow::applyLayoutFile(const QString& path)
{
    return layouthandlers::applyLayoutFile(*this, path);
}

void MainWindow::flashStatus(const QString& text)
{
    statusText = text;
    showToast(text, 4500);
}

void MainWindow::reapplyHeaderLayout()
{
    LayoutIO::State state;
    for (int z = 0; z < kHeaderZoneCount; ++z)
        state.*headerZoneMembers()[z] = headerZones[z];
    state.bareButtons = headerBareButtons;
    applyHeaderLayout(state, clipLauncherPairKeys());
}
