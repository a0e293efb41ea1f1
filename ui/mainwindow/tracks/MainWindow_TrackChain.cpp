// The track chain page in the bottom pane: opening and hiding it, its content
// from the mixer, the plug-ins and the MIDI effects, the actions it sends back,
// and the one-time tip that tells how to open it again.
#include "ui/mainwindow/MainWindow.h"

#include "app/core/WorkflowState.h"
#include "model/ClipData.h"
#include "model/edits/MidiFxChain.h"
#include "ui/mainwindow/layout/BottomPanePages.h"
#include "ui/mixer/MixerSends.h"
#include "ui/mixer/MixerView.h"
#include "ui/plugins/InstanceNames.h"
#include "ui/plugins/PluginContainerWindow.h"
#include "ui/plugins/WindowFly.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/shared/PluginPictures.h"
#include "ui/shared/TrackColourUndo.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackColorPopup.h"
#include "ui/timeline/TrackHeaderWidget.h"
#include "ui/workflow/chain/TipBubble.h"
#include "ui/workflow/chain/TrackChainPage.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QRegularExpression>
#include <QSettings>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Shows one track's instrument, MIDI effects and inserts on a page in the bottom pane, and carries
// out the page's actions through the mixer and the plug-in controller. The page is built once;
// callbacks that need a track ask for the current one when they run, so the same page serves
// whichever track is shown. Each refresh builds a new content value and hands it over whole.
// Refreshes are held to one in 150 ms, and setting trackChainRefreshMs to 0 lifts that hold for
// the next call. A timer runs the separate one-time tip.
QString stripTrailingNumber(const QString& name)
{
    // Needs blank space, a hash and digits at the very end: "Delay #2" becomes "Delay", while
    // "Delay 2" and "Delay#2" stay as they are.
    static const QRegularExpression suffix(QStringLiteral("\\s+#\\d+$"));
    QString out = name;
    out.remove(suffix);
    return out;
}

const QString& fxChainTipKey()
{
    static const QString key = QStringLiteral("workflow/fxChainTipShown");
    return key;
}

// Looked up without the instance number, so instances whose names differ only in that number share
// one picture.
QPixmap pictureOf(std::int32_t id)
{
    return pluginPicture(QString(), stripTrailingNumber(pluginui::instanceDisplayName(id)));
}

} // namespace

void MainWindow::openTrackChain(int track)
{
    if (!bottomPaneHost || !timeline || !mixerViewWidget)
        return;
    // A negative track means the first selected one, or with nothing selected the track that was
    // shown last.
    if (track < 0) {
        const QList<int> selected = selectedTrackIdsInOrder();
        track = selected.isEmpty() ? chainTrack : selected.first();
    }
    chainTrack = track;
    // The timeline comes to the front only when some other page hides it and the mixer is not
    // visible either; with the mixer in view the centre stays as it is.
    if (centreStack && timelinePage && centreStack->currentWidget() != timelinePage && !mixerViewWidget->isVisible()) {
        centreStack->setCurrentWidget(timelinePage);
        attachExtendBar();
    }
    if (!trackChainPage) {
        // The callbacks are held by the page and by popups, so each one checks this pointer, which
        // turns null once the window is destroyed.
        QPointer<MainWindow> self(this);
        trackchain::Callbacks cb;
        cb.openNotes = [self] {
            if (self)
                self->openTrackNotes(self->trackChainTrack());
        };
        cb.closePage = [self] {
            if (self && self->trackChainShown)
                self->hideBottomPane();
        };
        cb.chooseColor = [self](QPoint at) {
            if (!self)
                return;
            const int t = self->trackChainTrack();
            if (t < 0)
                return;
            auto* popup = new TrackColorPopup(self->trackColorAt(t), self);
            popup->setAttribute(Qt::WA_DeleteOnClose);
            // The track is fixed when the popup opens. A colour picked later still goes to that
            // track, even if the page has moved on to another one meanwhile.
            QObject::connect(popup, &TrackColorPopup::colorChosen, self, [self, t](const QColor& c) {
                if (!self || !c.isValid())
                    return;
                trackundo::chooseTrackColour(*self, t, c);
                self->trackChainRefreshMs = 0;
            });
            popup->move(at);
            popup->show();
        };
        cb.chooseInstrument = [self] {
            if (self)
                self->chooseTrackInstrument(self->trackChainTrack());
        };
        cb.openMidiEffects = [self] {
            if (!self || !self->mixerViewWidget)
                return;
            const int t = self->trackChainTrack();
            if (t < 0)
                return;
            // MIDI effects belong to an instrument, so a track without a plug-in id above zero
            // gets a status message instead of the mixer.
            if (self->mixerViewWidget->pluginForTrack(t) > 0) {
                self->openMixer(0);
                self->mixerViewWidget->selectStrip(t);
            } else {
                self->flashStatus(QCoreApplication::translate("TrackChain",
                                                              "MIDI effects play into an instrument: choose one first"));
            }
        };
        cb.openPluginWindow = [self](int id, QRect from) {
            if (!self)
                return;
            PluginController* controller = self->pluginController();
            QWidget* window = controller ? controller->containerWindowFor(id) : nullptr;
            // The opening animation needs an existing window that is still hidden and a rectangle
            // to start from. In the other cases the editor is shown directly.
            if (window && !window->isVisible() && !from.isEmpty()) {
                windowanim::openWithFly(window, id, QRectF(from), [self, id] {
                    if (self)
                        self->showPluginEditor(id);
                });
                return;
            }
            self->showPluginEditor(id);
        };
        cb.openRack = [self](int index) {
            if (self)
                self->openEffectRack(self->trackChainTrack(), index);
        };
        cb.addEffect = [self](QPoint at) {
            if (!self)
                return;
            const int t = self->trackChainTrack();
            if (self->mixerViewWidget && t >= 0)
                self->mixerViewWidget->showAddEffectMenu(t, at);
            self->trackChainRefreshMs = 0;
        };
        cb.setEffectOn = [self](int id, bool on) {
            if (!self)
                return;
            const int t = self->trackChainTrack();
            if (self->mixerViewWidget && t >= 0) {
                // The page names an effect by plug-in id but the mixer by insert index, so the
                // inserts are searched for the id. Bypass is the opposite of on, hence the
                // negation.
                const QList<MixerInsert> inserts = self->mixerViewWidget->stripInserts(t);
                for (int i = 0; i < inserts.size(); ++i)
                    if (inserts[i].pluginId == id)
                        self->mixerViewWidget->setInsertBypassed(t, i, !on);
            }
            self->markDirty();
            // Cleared before the update, or a refresh less than 150 ms ago would swallow it and
            // the page would keep showing the old state.
            self->trackChainRefreshMs = 0;
            self->updateTrackChain();
        };
        cb.removeEffect = [self](int index) {
            if (!self)
                return;
            const int t = self->trackChainTrack();
            if (self->mixerViewWidget && t >= 0)
                self->mixerViewWidget->removeInsert(t, index);
            self->trackChainRefreshMs = 0;
            self->updateTrackChain();
        };
        cb.moveEffect = [self](int from, int to) {
            if (!self || !self->mixerViewWidget)
                return;
            const int t = self->trackChainTrack();
            if (t < 0)
                return;
            self->mixerViewWidget->editInsertChain(t, QStringLiteral("Move Effect"), 0,
                                                   [from, to](QList<MixerInsert>& chain, int&) {
                                                       // The indexes come from the page, so they are
                                                       // checked against the chain as it is at the moment
                                                       // of the edit. With A, B, C, moving 0 to 2 gives B,
                                                       // C, A.
                                                       if (from < 0 || to < 0 || from >= chain.size() ||
                                                           to >= chain.size() || from == to)
                                                           return false;
                                                       chain.move(from, to);
                                                       return true;
                                                   });
            self->markDirty();
            self->trackChainRefreshMs = 0;
            self->updateTrackChain();
        };
        cb.dropPlugin = [self](const QString& payload) {
            if (!self)
                return;
            const int t = self->trackChainTrack();
            PluginController* controller = self->pluginController();
            if (t < 0 || !controller)
                return;
            // A payload with this ending, in upper or lower case, is a file for the sampler;
            // anything else goes to the plug-in loader as a reference.
            if (payload.endsWith(QLatin1String(".mvinst"), Qt::CaseInsensitive)) {
                self->createSamplerFromFile(t, payload);
                return;
            }
            controller->loadPlugin(payload, t, QString());
            self->trackChainRefreshMs = 0;
        };
        cb.dropOnInstrument = [self](const QString& payload) {
            if (!self)
                return;
            // The payload may hold two parts split by the first line break. Without a break the
            // whole of it is the reference and the second part is empty.
            const int cut = payload.indexOf(QLatin1Char('\n'));
            const QString reference = cut < 0 ? payload : payload.left(cut);
            const QString second = cut < 0 ? QString() : payload.mid(cut + 1);
            const int t = self->trackChainTrack();
            if (self->pluginController() && self->mixerViewWidget && t >= 0) {
                self->loadTrackInstrument(t, reference, second);
                self->trackChainRefreshMs = 0;
            }
        };
        trackChainPage = new trackchain::Page(std::move(cb), bottomPaneHost);
        if (bottomPaneLayout)
            bottomPaneLayout->addWidget(trackChainPage);
    }
    hideBottomPanePagesBesides(*this, trackChainPage);
    // updateTrackChain returns early unless this flag is set, the page is visible and the hold has
    // run out, so all three are seen to before it is called.
    trackChainShown = true;
    trackChainPage->show();
    trackChainRefreshMs = 0;
    updateTrackChain();
    openBottomPane(trackChainPage);
    pianoRollWorkspaceInFront = false;
    updateEditingToolbar();
}

// The page is hidden, not deleted, so the next opening reuses it with its callbacks. Clearing the
// flag stops refreshes and makes bottomPanePage pass the page over.
void MainWindow::hideTrackChain()
{
    if (trackChainPage)
        trackChainPage->hide();
    trackChainShown = false;
}

void MainWindow::updateTrackChain()
{
    if (!trackChainPage || !trackChainShown || !trackChainPage->isVisible() || !timeline || !mixerViewWidget)
        return;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // After a refresh at 1000 ms a call at 1100 is dropped and one at 1150 runs. Dropped calls are
    // not queued, so code that must be seen at once sets the time to 0 first.
    if (now - trackChainRefreshMs < 150)
        return;
    trackChainRefreshMs = now;
    const int track = trackChainTrack();
    // Remembered so that opening the page later without a track or a selection comes back to this
    // one.
    chainTrack = track;
    trackchain::Content content;
    content.track = track;
    if (track >= 0) {
        content.name = trackName(track);
        if (content.name.isEmpty())
            content.name = defaultTrackName(track);
        content.color = trackColorAt(track);
        content.instrumentId = mixerViewWidget->pluginForTrack(track);
        // Without an instrument the clips decide. The track counts as audio only if it has at
        // least one clip and none of them is a pattern; an empty track is not audio.
        if (content.instrumentId <= 0) {
            bool pattern = false, other = false;
            for (const morvellan::ClipData* clip : timeline->clips)
                if (clip && clip->trackIndex == track)
                    (clip->kind == QLatin1String("pattern") ? pattern : other) = true;
            content.isAudio = other && !pattern;
        } else {
            content.instrumentName = pluginui::instanceDisplayName(content.instrumentId);
            content.instrumentPicture = pictureOf(content.instrumentId);
            // Entries of kind 0 are left out, and effects that are switched off stay listed with a
            // mark.
            for (const midifx::Effect& e : midiFxFor(content.instrumentId))
                if (e.kind != 0)
                    content.midiEffects << midifx::kindName(e.kind) + (e.on ? QString() : QStringLiteral(" (off)"));
        }
        const QList<MixerInsert> inserts = mixerViewWidget->stripInserts(track);
        for (int i = 0; i < inserts.size(); ++i) {
            const MixerInsert& insert = inserts[i];
            if (!insert.used())
                continue;
            trackchain::EffectEntry entry;
            // The index in the mixer's own list is kept, counting unused inserts: with 0 and 2 in
            // use the entries carry 0 and 2, not 0 and 1.
            entry.insertIndex = i;
            entry.isRack = insert.rack != nullptr;
            // A rack has no single plug-in behind it, so its id is 0 and it gets no picture below.
            entry.pluginId = entry.isRack ? 0 : insert.pluginId;
            entry.name = !insert.name.isEmpty() ? insert.name
                         : entry.isRack         ? QCoreApplication::translate("TrackChain", "Effect Rack")
                                                : pluginui::instanceDisplayName(insert.pluginId);
            entry.off = insert.bypassed;
            if (entry.pluginId > 0)
                entry.picture = pictureOf(entry.pluginId);
            content.effects << entry;
        }
    }
    trackChainPage->setContent(content);
}

// Arming again while the timer runs replaces the track and restarts the wait, so one timer is
// enough. Once the tip has been shown, the stored setting makes this do nothing.
void MainWindow::armFxChainTip(int track)
{
    if (QSettings().value(fxChainTipKey(), false).toBool())
        return;
    fxChainTipTrack = track;
    if (!fxChainTipTimer) {
        fxChainTipTimer = new QTimer(this);
        fxChainTipTimer->setInterval(250);
        connect(fxChainTipTimer, &QTimer::timeout, this, &MainWindow::pollFxChainTip);
    }
    fxChainTipTimer->start();
}

void MainWindow::pollFxChainTip()
{
    // Waits until the chain page and the plug-in search are both closed.
    if ((pianoRollDock && pianoRollDock->isVisible()) || (spotlightOverlay && spotlightOverlay->isVisible()))
        return;
    // Stopped before the remaining checks, so each arming leads to one attempt at most.
    if (fxChainTipTimer)
        fxChainTipTimer->stop();
    if (!workflow::isLinearOrSimple())
        return;
    QSettings settings;
    if (settings.value(fxChainTipKey(), false).toBool())
        return;
    // The track may have gone while the timer waited, so the index is checked again. A missing or
    // hidden header drops the tip without storing the setting, and a later arming can still show
    // it.
    TrackHeaderWidget* header =
        fxChainTipTrack >= 0 && fxChainTipTrack < trackHeaders.size() ? trackHeaders[fxChainTipTrack].data() : nullptr;
    if (!header || !header->isVisible())
        return;
    settings.setValue(fxChainTipKey(), true);
    auto* bubble = new tipbubble::Bubble(this, QCoreApplication::translate("Workflow",
        "To open Instrument and Effects again, right-click the track and pick the first option, or double-click the track."));
    // Points just inside the header's right edge at half its height: a header of 200 by 60 gives
    // 196, 30, which is then mapped to the window.
    const QPoint spot = header->mapTo(this, QPoint(header->width() - 4, header->height() / 2));
    bubble->placeBeside(spot, size());
    bubble->show();
    bubble->raise();
}
