// Where the mixer shows: docked under the centre or as its own page of the
// centre stack, the return to the page in front before it, and the extension
// pages that bring the mixer with them.
#include "ui/mainwindow/MainWindow.h"

#include "ui/mixer/MixerView.h"
#include "ui/timeline/AssetBinList.h"

#include <QFileInfo>

#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// The first two bound the third of the height given to the docked mixer; taller strips may exceed
// the maximum. The last is the height kept for the centre above it.
constexpr int kDockedMinimum = 300;
constexpr int kDockedMaximum = 340;
constexpr int kCentreMinimum = 160;

// The height the docked mixer needs to show its strips whole: its toolbar,
// the top scroll bar (which keeps its room while hidden) and the strip host
// at its layout's minimum.
int dockedStripsHeight(const MixerView* mixer)
{
    int height = 0;
    // Equal minimum and maximum mean a fixed height, which is used as it is; otherwise the size
    // hint decides. A child that isn't found adds nothing.
    for (const char* name : { "MixerToolbar", "MixerStripTopBar" })
        if (const auto* w = mixer->findChild<QWidget*>(QLatin1String(name)))
            height += w->minimumHeight() == w->maximumHeight() ? w->minimumHeight() : w->sizeHint().height();
    if (const auto* host = mixer->findChild<QWidget*>(QStringLiteral("MixerStripHost")))
        height += host->layout() ? host->layout()->minimumSize().height() : host->minimumSizeHint().height();
    return height;
}
}

// Gives pairs of path and display name, leaving out group headers and entries without a path. Just
// the last suffix is cut: "kick.01.wav" is listed as "kick.01".
QList<QPair<QString, QString>> MainWindow::mixerInputSources() const
{
    QList<QPair<QString, QString>> sources;
    if (!assetList)
        return sources;
    for (int i = 0; i < assetList->count(); ++i) {
        const QListWidgetItem* item = assetList->item(i);
        const QString path = item->data(AssetBinList::PathRole).toString();
        if (!path.isEmpty() && !item->data(AssetBinList::GroupHeaderRole).toBool())
            sources.append({ path, QFileInfo(path).completeBaseName() });
    }
    return sources;
}

// Layout changes can switch the centre page and lead back here or to syncPageMixer. The outermost
// call holds the flag, and a page sync asked for meanwhile runs once after the layout is finished.
void MainWindow::applyMixerLayout()
{
    if (!mixerViewWidget || !outerSplitter || !centreStack)
        return;
    const bool outermost = !applyingMixerLayout;
    applyingMixerLayout = true;
    applyMixerLayoutNow();
    if (outermost) {
        applyingMixerLayout = false;
        // The request is cleared before the sync runs, because the sync may start another layout
        // that has to begin with a clean flag.
        if (std::exchange(pageSyncRequested, false))
            syncPageMixer();
    }
}

void MainWindow::applyMixerLayoutNow()
{
    MixerView* mixer = mixerViewWidget.data();
    if (!mixer || !outerSplitter || !centreStack || !mixerDock)
        return;
    scheduleViewButtonRefresh();
    auto* dockLayout = qobject_cast<QVBoxLayout*>(mixerDock->layout());
    auto backToDock = [&] {
        if (mixer->parentWidget() != mixerDock) {
            // The stack lets go of the mixer before it gets its new parent. removeWidget doesn't
            // delete the page, so the same mixer moves back and forth with its state.
            if (centreStack->indexOf(mixer) >= 0)
                centreStack->removeWidget(mixer);
            mixer->setParent(mixerDock);
            if (dockLayout)
                dockLayout->addWidget(mixer);
        }
    };
    auto extendBarForPage = [&] {
        if (centreStack->currentWidget() == pianoRoll)
            detachExtendBar();
        else
            attachExtendBar();
    };
    if (mixerShown && mixerViewState == 1) {
        mixerDock->hide();
        // Noted before the stack switches, and not when the mixer is already in front; otherwise a
        // repeated layout would store the mixer as its own way back.
        if (centreStack->currentWidget() != mixer)
            pageBeforeMixer = centreStack->currentWidget();
        if (centreStack->indexOf(mixer) < 0)
            centreStack->addWidget(mixer);
        mixer->show();
        centreStack->setCurrentWidget(mixer);
        mixer->setViewState(1);
    } else if (mixerShown) {
        // The stack is given another page first, since backToDock takes the mixer out of it.
        if (centreStack->currentWidget() == mixer)
            centreStack->setCurrentWidget(timelinePage);
        backToDock();
        mixerDock->show();
        mixer->show();
        const int available = std::max(0, outerSplitter->height() - outerSplitter->handleWidth());
        // A third of the splitter, but never less than the strips need while
        // the centre keeps its minimum.
        const int third = std::clamp(available / 3, kDockedMinimum, kDockedMaximum);
        // With 900 available and strips needing 380, the third is 300, so the dock gets 380 and
        // the centre 520. With 500 available the strips may take 500 - 160 = 340, which leaves the
        // centre its 160.
        const int docked = std::max(third, std::min(dockedStripsHeight(mixer), available - kCentreMinimum));
        const int centre = std::max(kCentreMinimum, available - docked);
        outerSplitter->setSizes({ centre, docked });
        extendBarForPage();
        mixer->setViewState(0);
    } else {
        if (centreStack->currentWidget() == mixer) {
            QWidget* before = pageBeforeMixer.data();
            // The noted page may have been deleted or taken out of the stack since, so it is
            // checked and the timeline used instead.
            centreStack->setCurrentWidget(before && before != mixer && centreStack->indexOf(before) >= 0 ? before
                                                                                                        : timelinePage);
        }
        pageBeforeMixer = nullptr;
        backToDock();
        mixerDock->hide();
        extendBarForPage();
    }
    updateEditingToolbar();
}

void MainWindow::openMixer(int viewState)
{
    if (!mixerViewWidget)
        return;
    mixerViewWidget->setInputSources(mixerInputSources());
    mixerViewState = viewState == 1 ? 1 : 0;
    mixerShown = true;
    applyMixerLayout();
}

void MainWindow::closeMixer()
{
    mixerShown = false;
    applyMixerLayout();
}

void MainWindow::toggleMixer()
{
    MixerView* mixer = mixerViewWidget.data();
    // The mixer can be open as a page while another page is in front. Toggling then brings it
    // forward instead of closing it.
    const bool pageBehind = mixerShown && mixerViewState == 1 && centreStack && centreStack->currentWidget() != mixer;
    if (!mixerShown || pageBehind) {
        if (mixer)
            mixer->setInputSources(mixerInputSources());
        mixerShown = true;
    } else {
        mixerShown = false;
    }
    // The shown flag has changed by now even if the widgets don't exist yet, so a later layout can
    // follow it.
    if (mixer && outerSplitter && centreStack)
        applyMixerLayout();
}

// Switches an open mixer between docked and page. A closed one is opened docked, whatever state it
// had before.
void MainWindow::toggleMixerState()
{
    if (mixerShown) {
        mixerViewState = mixerViewState == 1 ? 0 : 1;
        applyMixerLayout();
        return;
    }
    if (mixerViewWidget)
        mixerViewWidget->setInputSources(mixerInputSources());
    mixerViewState = 0;
    mixerShown = true;
    applyMixerLayout();
}

void MainWindow::syncPageMixer()
{
    if (!centreStack)
        return;
    // The page may still change while a layout runs, so the sync is put off until applyMixerLayout
    // has finished.
    if (applyingMixerLayout) {
        pageSyncRequested = true;
        return;
    }
    QWidget* current = centreStack->currentWidget();
    bool wants = false;
    for (const ExtensionPage& page : extensionPages)
        wants = wants || (current && page.widget == current && page.wantsMixer);
    if (mixerViewWidget)
        mixerViewWidget->setSidePanelOnRight(wants);
    if (wants) {
        if (!mixerShown) {
            // Set before opening, so the later branch knows the mixer came with the page. A sync
            // nested in this layout finds the mixer shown and docked and does nothing more, which
            // ends the recursion.
            mixerOpenedForPage = true;
            openMixer(0);
        } else if (mixerViewState == 1) {
            mixerOpenedForPage = true;
            mixerViewState = 0;
            applyMixerLayout();
        }
        return;
    }
    if (mixerOpenedForPage) {
        mixerOpenedForPage = false;
        // The mixer is closed with its page if it is still docked. If it was turned into a page or
        // is itself in front, the user is working with it and it stays.
        if (mixerShown && mixerViewState == 0 && current != mixerViewWidget.data()) {
            mixerShown = false;
            applyMixerLayout();
        }
    }
}
