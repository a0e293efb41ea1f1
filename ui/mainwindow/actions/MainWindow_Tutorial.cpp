// The first-sound tutorial: its steps for the workflow in force and the spots
// they point at.
#include "ui/mainwindow/MainWindow.h"

#include "ui/topbar/HoverButton.h"
#include "ui/pianoroll/PianoRollGridWidget.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackHeaderLayout.h"
#include "ui/timeline/TrackHeaderWidget.h"
#include "ui/workflow/chain/TrackChainPage.h"
#include "ui/workflow/simpleface/TutorialGuide.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QTabWidget>

namespace {

QString tr(const char* text) { return QCoreApplication::translate("MainWindow", text); }

// Covers the full area of a widget. A null widget gives a null anchor with an empty rectangle, so
// callers can pass the result of a lookup unchecked.
TutorialGuide::Anchor whole(QWidget* w) { return { w, w ? w->rect() : QRect() }; }

} // namespace

// Builds the step list for the current workflow and hands it to the guide, which is created on
// first use and then reused. Steps hold functions instead of fixed rectangles, so a spot is worked
// out when it is asked for and can follow scrolling, zooming or widgets that appear later.
void MainWindow::showFirstSoundTutorial()
{
    if (!tutorialGuide)
        tutorialGuide = new TutorialGuide(this);
    // Without a workflow callback the tutorial takes the steps of workflow 0.
    const int flow = activeWorkflow ? activeWorkflow() : 0;
    // The lambdas are stored in the steps and may be called much later, so they hold a guarded
    // pointer and test it before each use.
    QPointer<MainWindow> self(this);
    using Anchor = TutorialGuide::Anchor;
    // Spans one bar from second 0 across and the topmost track row down, in scene units, then maps
    // that to viewport pixels. The anchor must name the viewport, since the rectangle is in its
    // coordinates.
    const auto firstBar = [self]() -> Anchor {
        if (!self || !self->timeline)
            return {};
        TimelineView* view = self->timeline;
        const double x0 = view->xForSeconds(0.0);
        const double x1 = view->xForSeconds(view->secondsPerBarAt());
        const QRectF scene(x0, 0, x1 - x0, timeline::trackRowHeight());
        // The inset of 2 pixels on each side turns a 100 by 60 area into 96 by 56.
        const QRect r = view->mapFromScene(scene).boundingRect().normalized().adjusted(2, 2, -2, -2);
        return { view->viewport(), r };
    };
    const auto newPattern = [self]() -> Anchor {
        if (!self)
            return {};
        // The button can exist yet be hidden, for instance while another sidebar tab is in front;
        // the step then points at the whole tab widget.
        if (self->patternNewButton && self->patternNewButton->isVisible())
            return whole(self->patternNewButton);
        return whole(self->findChild<QTabWidget*>(QStringLiteral("LeftSidebarTabs")));
    };
    const auto instrument = [self]() -> Anchor {
        return whole(self && self->pianoRollView ? self->pianoRollView->instrumentBox : nullptr);
    };
    const auto grid = [self]() -> Anchor {
        QWidget* g = self && self->pianoRollView ? self->pianoRollView->grid : nullptr;
        if (!g)
            return {};
        // Only the part of the grid that can be seen counts, so a scrolled grid is still marked
        // where the user is looking. The width is capped: 900 visible pixels become 220, while 150
        // stay 150.
        QRect r = g->visibleRegion().boundingRect();
        r.setWidth(std::min(r.width(), 220));
        return { g, r };
    };
    const auto chain = [self]() -> Anchor {
        return whole(self && self->pianoRollView ? self->pianoRollView->chainButton : nullptr);
    };
    const auto addEffect = [self]() -> Anchor {
        trackchain::Page* page = self ? self->trackChainPage.data() : nullptr;
        return { page, page ? page->addEffectCardRect() : QRect() };
    };
    const auto trackFx = [self]() -> Anchor {
        // The empty test has to come before first(), which must not be called on an empty list.
        if (!self || self->trackHeaders.isEmpty() || !self->trackHeaders.first())
            return {};
        TrackHeaderWidget* header = self->trackHeaders.first();
        return { header, header->partRect(trackhdr::Fx) };
    };
    const auto play = [self]() -> Anchor { return whole(self ? self->playButton : nullptr); };

    QList<TutorialGuide::Step> steps;
    // Workflow 0 starts from a pattern placed on the track and gets seven steps in all; the others
    // start from a note clip and get six.
    if (flow == 0) {
        steps.append({ tr("Create a pattern"), tr("In a blank song, open Patterns in the left sidebar and click New Pattern."), newPattern, {} });
        steps.append({ tr("Place the pattern on Track 1"), tr("Drag your new pattern from the Patterns list onto Track 1 at bar 1."), firstBar, {} });
        steps.append({ tr("Open the Piano Roll"), tr("Double-click the pattern clip you just placed on Track 1."), firstBar, {} });
    } else {
        steps.append({ tr("Make a note clip"),
                       tr("In a blank song, double-click the empty lane on Track 1 at bar 1. This creates a note clip and opens it in the Piano Roll."),
                       firstBar, {} });
    }
    steps.append({ tr("Choose TrioSynth"),
                   tr("Open the Instrument menu in the Piano Roll and choose Find an instrument. Search for TrioSynth and select it. Close the synth window if it opens over the Piano Roll."),
                   instrument, {} });
    steps.append({ tr("Draw your first note"),
                   tr("Click an empty cell near the start of the clip to place a note. Try C4, marked on the keyboard at the left."), grid, {} });
    if (flow == 0) {
        steps.append({ tr("Add Morvellan Reverb to Track 1"),
                       tr("Click FX on Track 1's header, then choose Add Effect. Search for Morvellan Reverb and select it. The effect processes the sound from the pattern on this track."),
                       trackFx, {} });
    } else {
        // Workflow 2 differs from the other non-zero workflows only in the button's wording; the
        // anchor is the same.
        steps.append({ tr("Open the track's effects"),
                       flow == 2 ? tr("Click Sound and effects above the Piano Roll to open Track 1's chain.")
                                 : tr("Click Instrument and effects above the Piano Roll to open Track 1's chain."),
                       chain, {} });
        steps.append({ tr("Add Morvellan Reverb"),
                       tr("Click Add an effect in Track 1's chain. Search for Morvellan Reverb and select it. The effect processes the sound from TrioSynth on this track."),
                       addEffect, {} });
    }
    // The last field is a function, so the transport mode is read when the text is needed and not
    // when the tutorial starts. It adds a sentence only in pattern mode.
    steps.append({ tr("Listen to your track"),
                   tr("Click bar 1 on the arrangement ruler, then click Play. Listen for the reverb after the note ends."), play,
                   [self] {
                       return self && self->transportMode == QLatin1String("pattern") ? tr("Switch from Pattern to Arrange. ")
                                                                                       : QString();
                   } });
    tutorialGuide->start(tr("First Sound"), steps);
}
