// The window's arrangement as a layout record: capture, application in a
// fixed order, and the choice of a layout by built-in name, by layout
// package and at start-up.
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/patterns/StepSeqWindow.h"

#include "ui/browser/BrowserPanel.h"
#include "ui/mainwindow/layout/WindowLayouts.h"
#include "ui/mixer/MixerView.h"
#include "ui/theme/PackageServices.h"

#include <QLabel>
#include <QListWidget>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>

namespace {

// The list holds two entries, left then right, and either may be null. Callers index tabs[0] and
// tabs[1] without a size check, so both places must stay filled even when a sidebar has no tab
// widget.
QList<QTabWidget*> sidebarTabWidgets(const MainWindow& w)
{
    QTabWidget* left = nullptr;
    if (QWidget* assets = w.paneIndexInSplitter(QStringLiteral("assets")))
        left = assets->findChild<QTabWidget*>();
    return { left, w.sidebarTabs };
}

// The count test has to come before the clamp: an empty tab widget would give std::clamp the
// bounds 0 and -1, which it does not allow. With three tabs, a recorded index of 7 selects tab 2.
void selectClamped(QTabWidget* tabs, int index)
{
    if (tabs && tabs->count() > 0)
        tabs->setCurrentIndex(std::clamp(index, 0, tabs->count() - 1));
}

} // namespace

// Reads the live widgets without changing them. A part that does not exist leaves its field at the
// State default.
LayoutIO::State MainWindow::captureLayout() const
{
    LayoutIO::State state;
    if (workspaceSplitter) {
        state.mainSplitterSizes = workspaceSplitter->sizes();
        QStringList names;
        for (int i = 0; i < workspaceSplitter->count(); ++i) {
            QWidget* pane = workspaceSplitter->widget(i);
            // The right sidebar is recorded as "browser" whatever its object name; panes without a
            // name are left out of the order.
            const QString name = pane == rightSidebar ? QStringLiteral("browser") : pane->objectName();
            if (!name.isEmpty())
                names.append(name);
        }
        if (!names.isEmpty())
            state.mainSplitterOrder = names;
    }
    if (centerSplitter)
        state.centerSplitterSizes = centerSplitter->sizes();
    if (outerSplitter)
        state.outerSplitterSizes = outerSplitter->sizes();
    // isVisibleTo() tells whether the pane would show if the window did, so a capture taken while
    // the window is hidden still records the pane's own state.
    if (rightSidebar)
        state.browserVisible = rightSidebar->isVisibleTo(const_cast<MainWindow*>(this));
    if (pianoRollDock) {
        const bool open = pianoRollDock->isVisibleTo(const_cast<MainWindow*>(this));
        state.pianoRollDockOpen = open;
        // A height of 40 or less can be a dock caught while it slides open, so the remembered
        // height is recorded instead: open at 25 with 300 remembered gives 300.
        state.pianoRollDockHeight = open && pianoRollDock->height() > 40 ? pianoRollDock->height()
                                                                          : pianoRollDockRemembered;
    }
    state.mixerOpen = mixerShown;
    state.mixerPlacement = mixerViewState == 1 ? QStringLiteral("fullscreen") : QStringLiteral("docked");
    if (stepDock) {
        state.stepSequencerOpen = stepseqwin::dockShown(*this);
        state.stepSequencerFloating = stepseqwin::dockFloating(*this);
    }
    QWidget* front = centreStack ? centreStack->currentWidget() : nullptr;
    if (front && front == pianoRoll)
        state.workspacePage = QStringLiteral("pianoRoll");
    else if (front && mixerViewWidget && front == mixerViewWidget.data())
        state.workspacePage = QStringLiteral("mixer");
    else
        state.workspacePage = QStringLiteral("timeline");
    const QList<QTabWidget*> tabs = sidebarTabWidgets(*this);
    if (tabs[0])
        state.leftSidebarTab = tabs[0]->currentIndex();
    if (tabs[1])
        state.rightSidebarTab = tabs[1]->currentIndex();
    if (browserPanel)
        state.browserPath = browserPanel->levels;
    // Each zone list goes into the State field at the same index of headerZoneMembers(), so that
    // table and headerZones must keep the same order.
    for (int z = 0; z < kHeaderZoneCount; ++z)
        state.*headerZoneMembers()[z] = headerZones[z];
    state.bareButtons = headerBareButtons;
    state.hasHeaderLayout = true;
    return state;
}

// Order, visibility and pages are settled before the splitter sizes, because sizes are matched to
// panes by position and the earlier steps move, show and hide those panes.
void MainWindow::applyLayout(const LayoutIO::State& state)
{
    // 1: pane order by name.
    if (workspaceSplitter) {
        // Inserting a pane the splitter already holds moves it. The position advances only for
        // panes that were found, so an order of browser, an unknown name, assets puts them at 0
        // and 1, and unlisted panes end up behind them.
        int position = 0;
        for (const QString& name : state.mainSplitterOrder) {
            QWidget* pane = paneIndexInSplitter(name);
            if (!pane || workspaceSplitter->indexOf(pane) < 0)
                continue;
            workspaceSplitter->insertWidget(position++, pane);
        }
    }
    // 2-3: the piano-roll dock.
    if (state.pianoRollDockHeight > 40)
        pianoRollDockRemembered = state.pianoRollDockHeight;
    // A layout with the piano roll as its page does not open the dock as well, even if it records
    // both.
    const bool wantDock = state.pianoRollDockOpen && state.workspacePage != QLatin1String("pianoRoll");
    if (pianoRollDock) {
        // isHidden() tests the dock's own flag, so the comparison also holds before the window is
        // on screen. The dock is touched only when its state has to change.
        if (wantDock && pianoRollDock->isHidden())
            showPianoRollPane();
        else if (!wantDock && !pianoRollDock->isHidden())
            hideBottomPane();
    }
    // 4: the mixer.
    if (state.mixerOpen && mixerViewWidget) {
        mixerViewWidget->setInputSources(mixerInputSources());
        // Any placement other than "fullscreen" means docked. Both fields are set before
        // applyMixerLayout(), which takes no arguments. An open mixer is laid out again even if
        // already shown, since its placement may differ.
        mixerViewState = state.mixerPlacement == QLatin1String("fullscreen") ? 1 : 0;
        mixerShown = true;
        applyMixerLayout();
    } else if (!state.mixerOpen && mixerShown) {
        mixerShown = false;
        applyMixerLayout();
    }
    // 5: the step sequencer.
    if (stepDock) {
        stepseqwin::applyLayoutFlags(*this, state.stepSequencerOpen, state.stepSequencerFloating);
        stepDockFloating = state.stepSequencerFloating;
    }
    // 6: the browser's pane.
    if (rightSidebar)
        rightSidebar->setVisible(state.browserVisible);
    // 7: the page in front, unless the mixer fills the window.
    const bool mixerFullscreen = state.mixerOpen && state.mixerPlacement == QLatin1String("fullscreen");
    // A page recorded as "mixer" matches neither branch and leaves the current page in front.
    if (!mixerFullscreen) {
        if (state.workspacePage == QLatin1String("pianoRoll")) {
            showPianoRollWorkspace(true);
        } else if (state.workspacePage == QLatin1String("timeline")) {
            // With the dock wanted, the timeline is brought forward piece by piece;
            // showSongWorkspace() serves the case where no dock should be open.
            if (wantDock) {
                setTransportMode(QStringLiteral("song"));
                if (centreStack && timelinePage)
                    centreStack->setCurrentWidget(timelinePage);
                attachExtendBar();
                updateEditingToolbar();
            } else {
                showSongWorkspace();
            }
        }
    }
    // 8-9: sidebar tabs and the browser's levels.
    const QList<QTabWidget*> tabs = sidebarTabWidgets(*this);
    selectClamped(tabs[0], state.leftSidebarTab);
    selectClamped(tabs[1], state.rightSidebarTab);
    if (browserPanel)
        browserPanel->openPath(state.browserPath);
    // 10: the header, its own or the saved toolbar.
    if (state.hasHeaderLayout) {
        // A layout's own header also becomes the saved toolbar, which is what a later layout
        // without a header falls back to.
        applyHeaderLayout(state, clipLauncherPairKeys());
        saveHeaderLayout(state);
    } else {
        LayoutIO::State toolbar;
        loadHeaderLayout(toolbar);
        applyHeaderLayout(toolbar, clipLauncherPairKeys());
    }
    // 11-12: splitter sizes now and once more when the panes have settled.
    applySplitterSizes(state);
    // The dock animation, set up with 240 ms, resizes the centre splitter at each step and so
    // overrides the sizes just applied; the second pass is timed to come after it. The state is
    // copied because the caller's object may be gone by then, and the call is dropped if the
    // window is destroyed first.
    QTimer::singleShot(320, this, [this, copy = state] { applySplitterSizes(copy); });
}

// Sizes are used only when there is one for each pane. Three recorded sizes for a splitter of four
// panes are skipped, and so is an empty list for a splitter that has panes.
void MainWindow::applySplitterSizes(const LayoutIO::State& state)
{
    const std::pair<QSplitter*, const QList<int>*> pairs[] = {
        { workspaceSplitter, &state.mainSplitterSizes },
        { centerSplitter, &state.centerSplitterSizes },
        { outerSplitter, &state.outerSplitterSizes },
    };
    for (const auto& [splitter, sizes] : pairs)
        if (splitter && splitter->count() == sizes->size())
            splitter->setSizes(*sizes);
}

// An unknown name returns false before anything changes; restoreStartupLayout() relies on that to
// go on to the package layout.
bool MainWindow::applyBuiltInLayout(const QString& name)
{
    const std::optional<LayoutIO::NamedLayout> layout = findBuiltInLayout(name);
    if (!layout)
        return false;
    applyLayout(layout->state);
    if (engineStatusLabel)
        engineStatusLabel->setText(QStringLiteral("Workspace: %1").arg(layout->name));
    return true;
}

namespace {

bool providesLayout(const Packages::Package& package)
{
    return package.provides.contains(QStringLiteral("layout"));
}

bool usableOutsideSafeMode(const Packages::Package& package)
{
    return package.usable() && !Packages::inSafeMode();
}

QString packageLayoutFile(const Packages::Package& package)
{
    return package.folder + QStringLiteral("/layout.json");
}

} // namespace

// The package must be found, must list "layout" among what it provides and must be usable outside
// safe mode. Otherwise the arrangement stays as it is and only a status message appears.
void MainWindow::applyPackageLayout(const QString& packageId)
{
    const Packages::PackageList packages = scanPackages();
    const Packages::Package* package = Packages::findById(packages, packageId);
    if (package && providesLayout(*package) && usableOutsideSafeMode(*package)) {
        Packages::setActiveLayoutId(packageId);
        if (applyLayoutFile(packageLayoutFile(*package)) && engineStatusLabel)
            engineStatusLabel->setText(QStringLiteral("Workspace: %1").arg(package->name));
        return;
    }
    flashStatus(QStringLiteral("That layout package is not available"));
}

// A built-in layout wins over a package layout. It is tried before the safe-mode test because it
// needs no package, so it is restored in safe mode too.
void MainWindow::restoreStartupLayout()
{
    const QString builtIn = activeBuiltInLayout();
    if (!builtIn.isEmpty() && applyBuiltInLayout(builtIn))
        return;
    if (Packages::inSafeMode()) {
        flashStatus(QStringLiteral("Safe mode: no packages loaded"));
        return;
    }
    // No id means no package layout was chosen, so the window keeps the arrangement it was built
    // with and no message is shown.
    const QString id = activePackageLayoutId();
    if (id.isEmpty())
        return;
    const Packages::PackageList packages = scanPackages();
    const Packages::Package* package = Packages::findById(packages, id);
    // usable() is enough here, as safe mode has already returned above.
    if (package && providesLayout(*package) && package->usable()) {
        applyLayoutFile(packageLayoutFile(*package));
        return;
    }
    flashStatus(QStringLiteral("Layout package '%1' is not loaded: %2").arg(id, QStringLiteral("it is unavailable")));
}
