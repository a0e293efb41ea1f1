// The window's arrangement as a LayoutIO::State and its header layout. The
// panes themselves are not built yet: the state is kept as applied and the
// header lists as normalised; the layout handlers of the settings dialog
// reach the window through these calls.
#include "ui/mainwindow/MainWindow.h"

#include "ui/settings/LayoutHandlers.h"

bool MainWindow::applyLayoutFile(const QString& path)
{
    return layouthandlers::applyLayoutFile(*this, path);
}

LayoutIO::State MainWindow::captureLayout() const
{
    LayoutIO::State state = appliedLayout;
    for (int z = 0; z < kHeaderZoneCount; ++z)
        state.*headerZoneMembers()[z] = headerZones[z];
    state.bareButtons = headerBareButtons;
    state.hasHeaderLayout = true;
    return state;
}

void MainWindow::applyLayout(const LayoutIO::State& state)
{
    appliedLayout = state;
    if (state.hasHeaderLayout) {
        applyHeaderLayout(state, clipLauncherPairKeys());
        saveHeaderLayout(captureLayout());
    } else {
        LayoutIO::State header;
        loadHeaderLayout(header);
        applyHeaderLayout(header, clipLauncherPairKeys());
    }
}

void MainWindow::flashStatus(const QString& text)
{
    statusText = text;
    showToast(text, 4500);
}

void MainWindow::applyHeaderLayout(const LayoutIO::State& state, const QStringList& clipLauncherPair)
{
    headerZones = normaliseHeaderZones(state, clipLauncherPair);
    headerBareButtons = state.bareButtons;
}

void MainWindow::reapplyHeaderLayout()
{
    LayoutIO::State state;
    for (int z = 0; z < kHeaderZoneCount; ++z)
        state.*headerZoneMembers()[z] = headerZones[z];
    state.bareButtons = headerBareButtons;
    applyHeaderLayout(state, clipLauncherPairKeys());
}
