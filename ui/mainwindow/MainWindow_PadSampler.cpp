// The pad sampler's workspace window: made on first use, then only shown,
// raised and closed; the panel's signals reach the window's handlers.
#include "ui/mainwindow/MainWindow.h"

#include "ui/editors/padsampler/PadSamplerPanel.h"
#include "ui/mainwindow/ShellWidgets.h"
#include "ui/theme/Icons.h"
#include "ui/timeline/AssetBinList.h"

#include <QIcon>
#include <QBoxLayout>

void MainWindow::showPadSamplerWorkspace()
{
    if (!padSamplerPanel) {
        auto* panel = new PadSamplerPanel(this);
        connect(panel, &PadSamplerPanel::sampleAssigned, this, [this](const QString& path) {
            if (!path.isEmpty())
                addAssetFile(path, false);
        });
        // Pad edits are no undo steps, but they change the project.
        connect(panel, &PadSamplerPanel::kitChanged, this, [this] { markProjectModified(); });
        connect(panel, &PadSamplerPanel::sliceExportRequested, this, &MainWindow::exportPadSlices);
        connect(panel, &PadSamplerPanel::statusMessage, this, [this](const QString& text) {
            statusText = text;
            showToast(text, 4500);
        });
        padSamplerPanel = panel;

        auto* window = new DawToolWindow(QStringLiteral("Morvellan - Live Trigger"), this);
        window->setResizable(true);
        window->setWindowIcon(QIcon(themedIcon(QStringLiteral("live-trigger.svg"))));
        if (auto* content = qobject_cast<QBoxLayout*>(window->content->layout()))
            content->addWidget(panel, 1);
        window->resize(1280, 800);
        new ViewStateWatcher(window, this, &MainWindow::scheduleViewButtonRefresh, false);
        padSamplerWindow = window;
    }
    padSamplerWindow->show();
    padSamplerWindow->raise();
    padSamplerWindow->activateWindow();
    refreshPatternColors();
}

void MainWindow::togglePadSampler()
{
    // No sound stays chosen in the bin beside the timeline.
    if (assetList)
        assetList->setCurrentRow(-1);
    if (padSamplerWindow && padSamplerWindow->isVisible())
        padSamplerWindow->close();
    else
        showPadSamplerWorkspace();
}
