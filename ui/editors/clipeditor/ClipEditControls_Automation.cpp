// The automation menu of the strip's Pitch, Gain and Pan knobs: automate the
// clip's target in a lane of its own, or put the knob back to its default.
#include "ui/editors/clipeditor/ClipEditControls.h"

#include "ui/editors/clipeditor/ClipEditorHost.h"
#include "ui/kit/TransportKnob.h"
#include "ui/shared/AutomationLanes.h"
#include "ui/theme/control_kit.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

using morvellan::ClipData;

namespace {

/** The clip's target of a kind, when the clip's item is in a scene. */
bool clipTarget(ClipEditControls* strip, int kind, AutomationChoice& out)
{
    ClipItem* item = strip ? strip->currentItem() : nullptr;
    if (!item || !item->scene() || !strip->timeline)
        return false;
    const QList<AutomationChoice> targets = automationlanes::clipAutomationTargets(
        item->clip->trackIndex, item->clip->id, item->isPattern, {}, item->clip->patternId);
    // The first target with the wanted kind and a non-empty label wins. An unlabelled one is
    // passed over, so a title built from the choice has a name in it.
    for (const AutomationChoice& c : targets)
        if (c.target.kind == kind && !c.label.isEmpty()) {
            out = c;
            return true;
        }
    return false;
}

// Runs the whole menu, from building it to acting on the pick. Without a host or a target nothing
// opens.
void showAutomationMenu(ClipEditControls* strip, TransportKnob* knob, int kind, QPoint at)
{
    AutomationChoice choice;
    if (!strip->host || !clipTarget(strip, kind, choice))
        return;
    const QString first = automationMenuTitle(strip, kind);
    QMenu menu(knob);
    menu.setStyleSheet(uikit::menuStyleSheet());
    QAction* automate = menu.addAction(first);
    const bool automated = strip->timeline->automationLaneFor(choice.target) != nullptr;
    // A target that already has a lane shows its entry ticked and disabled, so the menu reports
    // the state and cannot ask for a second lane.
    if (automated) {
        automate->setCheckable(true);
        automate->setChecked(true);
        automate->setEnabled(false);
    }
    menu.addSeparator();
    QAction* reset = menu.addAction(QStringLiteral("Reset to Default"));
    // exec() runs its own event loop, in which the strip or the knob can be destroyed. These
    // pointers turn null then, and nothing below touches a dead widget.
    QPointer<ClipEditControls> guard(strip);
    QPointer<TransportKnob> knobGuard(knob);
    QAction* picked = menu.exec(knob->mapToGlobal(at));
    if (!guard || !knobGuard || !picked)
        return;
    if (picked == automate && !automated) {
        // Asked for again after the menu closes, because the clip may have gone in the meantime.
        ClipData* clip = strip->currentClip();
        if (clip && strip->host)
            strip->host->createAutomationLane(choice.target, clip->trackIndex, clip->id);
    } else if (picked == reset) {
        // Pitch goes back to 0 semitones whatever the target says; Gain and Pan take the target's
        // own default.
        const double v = kind == Automation::ClipPitch ? 0.0 : choice.target.defaultValue;
        // The value must be set before the handler runs: the pitch handler ignores its argument
        // and reads the knob. The handler also sets undoText, which the commit below uses.
        knob->setValue(v);
        if (knob->onValueChanged)
            knob->onValueChanged(v);
        strip->commitEdit(strip->undoText);
    }
}

} // namespace

// Gives an empty string when the clip has no such target.
QString automationMenuTitle(ClipEditControls* strip, int kind)
{
    AutomationChoice choice;
    if (!clipTarget(strip, kind, choice))
        return {};
    return strip->timeline->automationLaneFor(choice.target) ? QStringLiteral("%1 is automated").arg(choice.label)
                                                             : QStringLiteral("Automate %1").arg(choice.label);
}

void attachAutomationMenu(ClipEditControls* strip, TransportKnob* knob, int kind)
{
    knob->setContextMenuPolicy(Qt::CustomContextMenu);
    // With the strip as context object, Qt drops the connection when either the strip or the knob
    // is destroyed.
    QObject::connect(knob, &QWidget::customContextMenuRequested, strip,
                     [strip, knob, kind](const QPoint& at) { showAutomationMenu(strip, knob, kind, at); });
}
