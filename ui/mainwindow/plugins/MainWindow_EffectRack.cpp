// The effect rack page in the bottom pane: opening it on a rack slot of a
// strip, the window's side of its hooks, and following mixer changes.
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/layout/BottomPanePages.h"

#include "plugins/scan/PluginCatalogue.h"
#include "ui/mainwindow/plugins/PluginEditorRequest.h"
#include "ui/mixer/MixerSends.h"
#include "ui/mixer/MixerView.h"
#include "ui/mixer/RackPage.h"

#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// A track number that stands for the master strip. The subtitle tests for it before asking for a
// track name.
constexpr int kMasterTrack = -1000;

// False also for a null mixer, so callers need no test of their own before asking.
bool holdsRack(const MixerView* mixer, int track, int slot)
{
    return mixer && mixer->rackChainsAt(track, slot) != nullptr;
}

} // namespace

// Shows the rack at this track and slot, building the page on first use and reusing it afterwards.
// When the slot holds no rack it returns before changing anything, so the page shown so far stays.
void MainWindow::openEffectRack(int track, int slot)
{
    MixerView* mixer = mixerViewWidget.data();
    if (!bottomPaneHost || !holdsRack(mixer, track, slot))
        return;
    // The page's hooks read these two members on each call, so they must be set before the page
    // places its controls or draws.
    effectRackTrack = track;
    effectRackSlot = slot;
    if (bottomPaneStack && bottomPaneStack->currentWidget() != bottomEditorPage) {
        bottomPaneStack->setCurrentWidget(bottomEditorPage);
        attachExtendBar();
    }
    auto* page = dynamic_cast<rackpage::Page*>(effectRackPage.data());
    if (!page) {
        page = new rackpage::Page(effectRackHooks(), bottomPaneHost);
        bottomPaneLayout->addWidget(page, 1);
        effectRackPage = page;
    }

    // Runs before the flag is set and the page shown, so that the bottom pane is clear of its
    // other pages. The rack page is passed as the one to keep.
    hideBottomPanePagesBesides(*this, page);

    effectRackShown = true;
    page->show();
    page->placeControls();
    page->update();
    openBottomPane(page);
    pianoRollWorkspaceInFront = false;
    updateEditingToolbar();
}

// Brings the shown page up to date after the mixer has changed. Does nothing when the page is
// hidden or was never built.
void MainWindow::refreshEffectRack()
{
    auto* page = dynamic_cast<rackpage::Page*>(effectRackPage.data());
    MixerView* mixer = mixerViewWidget.data();
    if (!page || !effectRackShown || !mixer)
        return;
    // When inserts are moved or removed the rack may sit in another slot, so the strip's first
    // rack is taken. If slot 0 is removed, a rack from slot 2 is found at 1. With no rack left the
    // slot number stays as it is and the rack hook returns null.
    if (!holdsRack(mixer, effectRackTrack, effectRackSlot)) {
        const QList<MixerInsert> inserts = mixer->stripInserts(effectRackTrack);
        for (int i = 0; i < inserts.size(); ++i)
            if (inserts[i].rack) {
                effectRackSlot = i;
                break;
            }
    }
    page->placeControls();
    page->update();
}

// The hooks hold a guarded pointer to the window and look up the rack's track and slot when
// called. One page can therefore serve whichever rack was opened last, and a hook called after the
// window is gone does nothing or returns a fallback.
rackpage::Hooks MainWindow::effectRackHooks()
{
    QPointer<MainWindow> self(this);
    rackpage::Hooks h;
    h.rack = [self]() -> MixerRack* {
        if (!self || !self->mixerViewWidget)
            return nullptr;
        return self->mixerViewWidget->rackChainsAt(self->effectRackTrack, self->effectRackSlot).get();
    };
    h.title = [self] {
        const QString fallback = QStringLiteral("Effect Rack");
        if (!self || !self->mixerViewWidget)
            return fallback;
        // The list is indexed by slot. A slot outside it or an empty name gives the general title.
        const QList<QPair<std::int32_t, QString>> names = self->mixerViewWidget->insertNames(self->effectRackTrack);
        const int slot = self->effectRackSlot;
        if (slot < 0 || slot >= names.size() || names[slot].second.isEmpty())
            return fallback;
        return names[slot].second;
    };
    h.subtitle = [self] {
        if (!self)
            return QString();
        QString track;
        if (self->effectRackTrack == kMasterTrack) {
            track = QStringLiteral("Master");
        } else {
            track = self->trackName(self->effectRackTrack);
            if (track.isEmpty())
                track = defaultTrackName(self->effectRackTrack);
        }
        // Slots count from 0 inside and from 1 for the user, so slot 0 reads "slot 1".
        return QStringLiteral("on %1, slot %2").arg(track).arg(self->effectRackSlot + 1);
    };
    // Runs the page's change through the mixer's chain edit, passing on the label and the merge
    // id. The change is applied to the chain list the mixer hands in, not to a rack pointer held
    // from before.
    h.applyEdit = [self](const QString& label, int mergeId, const std::function<bool(MixerRack&)>& change) {
        if (!self || !self->mixerViewWidget || !change)
            return;
        const int slot = self->effectRackSlot;
        self->mixerViewWidget->editInsertChain(self->effectRackTrack, label, mergeId,
                                               [slot, change](QList<MixerInsert>& chain, int&) {
                                                   // The slot is checked against the list being edited.
                                                   // Returning false tells the mixer that nothing was
                                                   // changed.
                                                   if (slot < 0 || slot >= chain.size() || !chain[slot].rack)
                                                       return false;
                                                   return change(*chain[slot].rack);
                                               });
    };
    h.addEffect = [self](int chain) {
        if (!self)
            return;
        const MixerRack* rack = self->mixerViewWidget
            ? self->mixerViewWidget->rackChainsAt(self->effectRackTrack, self->effectRackSlot).get()
            : nullptr;
        // An unnamed chain is called by its number from 1, so chain 0 becomes "Chain 1"; its own
        // name replaces that when it has one.
        QString label = QStringLiteral("Chain %1").arg(chain + 1);
        if (rack && chain >= 0 && chain < rack->chains.size() && !rack->chains[chain].name.isEmpty())
            label = rack->chains[chain].name;
        const QString title = QStringLiteral("Effect Rack  ") + QChar(0x203A) + QStringLiteral("  ") + label;
        // The answer lands on the rack as it was when asked, or nowhere once the window or mixer is gone.
        const int track = self->effectRackTrack;
        const int slot = self->effectRackSlot;
        PluginEditorRequest request;
        request.targetTrack = -1;
        request.mode = 1;
        request.title = title;
        request.chosen = [self, track, slot, chain](const PluginDescriptor& entry) {
            if (self && self->mixerViewWidget)
                self->mixerViewWidget->addToRackChain(track, slot, chain, entry);
        };
        self->showPluginEditorWhenReady(request);
    };
    h.openEditor = [self](int pluginId) {
        if (self && pluginId > 0)
            self->showPluginEditor(pluginId);
    };
    h.removeEffect = [self](int pluginId) {
        if (self && self->mixerViewWidget)
            self->mixerViewWidget->retirePlugin(pluginId);
    };
    h.renameRack = [self] {
        if (self && self->mixerViewWidget)
            self->mixerViewWidget->renameInsert(self->effectRackTrack, self->effectRackSlot);
    };
    // The page is hidden, not deleted, so openEffectRack can show it again. Clearing the flag
    // makes refreshEffectRack skip it meanwhile, and a second close returns at once.
    h.closePage = [self] {
        if (!self || !self->effectRackShown)
            return;
        self->hideBottomPane();
        if (self->effectRackPage)
            self->effectRackPage->hide();
        self->effectRackShown = false;
    };
    return h;
}

// Clears the bottom pane for one page. The piano roll, the docked editor and the track chain are
// hidden whatever keep is; only the three pages in the loop can be spared.
void hideBottomPanePagesBesides(MainWindow& w, const QWidget* keep)
{
    // The piano roll page is left alone when it is shown somewhere other than the bottom pane.
    if (w.pianoRollPage && w.pianoRollInBottomPane) {
        w.pianoRollPage->hide();
        w.pianoRollInBottomPane = false;
    }
    // Each page is paired with a pointer to its flag, so the loop writes to the window's own
    // members. A flag is cleared even if its page was never built, while the kept page's flag
    // stays untouched.
    for (auto [page, shown] : { std::pair { w.clipEditorPage.data(), &w.clipEditorShown },
                                std::pair { w.automationEditorPage.data(), &w.automationEditorShown },
                                std::pair { w.effectRackPage.data(), &w.effectRackShown } }) {
        if (page == keep)
            continue;
        if (page)
            page->hide();
        *shown = false;
    }
    if (w.dockedEditorContainer)
        w.dockedEditorContainer->hide();
    w.dockedEditorShown = false;
    w.hideTrackChain();
}
