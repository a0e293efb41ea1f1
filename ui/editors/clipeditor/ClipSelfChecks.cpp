#include "ui/editors/clipeditor/ClipSelfChecks.h"

#include "model/ClipData.h"
#include "model/ClipProps.h"
#include "ui/editors/clipeditor/ClipEditControls.h"
#include "ui/editors/clipeditor/ClipEditorWidgets.h"
#include "ui/editors/clipeditor/ClipWaveformCanvas.h"
#include "ui/editors/cliprender/ClipRenderService.h"
#include "ui/kit/TransportKnob.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"

#include <QJsonArray>
#include <QPushButton>
#include <QUndoStack>

using morvellan::ClipData;

namespace clipcheck {

namespace {

bool ready(ClipEditControls* strip)
{
    return strip && strip->host && strip->undoStack() && strip->timeline && strip->clipId != 0
        && strip->currentItem() && strip->currentClip();
}

QJsonObject noClip()
{
    return { { "error", "no clip" } };
}

void store(QJsonObject& out, const QString& key, QJsonObject step)
{
    if (!step.isEmpty())
        out[key] = step;
}

void undoTo(QUndoStack* stack, int index)
{
    while (stack->index() > index)
        stack->undo();
}

} // namespace

void turnKnob(TransportKnob* knob, double value)
{
    if (!knob)
        return;
    knob->setValue(value);
    if (knob->onValueChanged)
        knob->onValueChanged(value);
    if (knob->onEditFinished)
        knob->onEditFinished();
}

void waitForRender(ClipEditControls* strip, const Wait& wait, QJsonObject& record)
{
    if (strip) {
        strip->renderTiming(wait, record);
        return;
    }
    wait(30);
    record["renderMs"] = 30.0;
    record["firstHeardMs"] = 30.0;
    record["pending"] = true;
}

QJsonObject clipCopiesCheck(ClipEditControls* strip, const Wait& wait)
{
    if (!ready(strip))
        return noClip();
    QUndoStack* stack = strip->undoStack();
    QJsonObject out;
    out["clips"] = int(strip->editedItems().size());
    const int index0 = stack->index();
    out["before"] = strip->itemsSnapshot();
    turnKnob(strip->pitchKnob, -2.0);
    out["afterPitch"] = strip->itemsSnapshot();
    turnKnob(strip->gainKnob, -6.0);
    if (strip->reverseChip)
        strip->reverseChip->click();
    wait(200);
    out["after"] = strip->itemsSnapshot();
    out["undoSteps"] = stack->index() - index0;
    out["lastUndoText"] = stack->undoText();
    stack->undo();
    wait(100);
    out["afterOneUndo"] = strip->itemsSnapshot();
    undoTo(stack, index0);
    wait(100);
    out["restored"] = strip->itemsSnapshot();
    return out;
}

QJsonObject clipPitchCheck(ClipEditControls* strip, const Wait& wait)
{
    if (!ready(strip))
        return noClip();
    QUndoStack* stack = strip->undoStack();
    const int index0 = stack->index();
    // The check starts from plain tape outside the undo stack; the clip's own
    // props are kept and put back at the end.
    const int id = strip->clipId;
    const morvellan::ClipProps kept = morvellan::ClipProps::capture(*strip->currentClip());
    {
        ClipData& c = *strip->currentClip();
        c.warp.on = false;
        c.stretchMode = 0;
        c.pitchSemitones = 0.0;
        c.repitchSemitones = 0.0;
        c.timeStretchRatio = 1.0;
        strip->retimeTapeClips();
        strip->refreshItems();
        strip->refreshFromClip();
    }
    QJsonObject out;
    const double dur0 = strip->currentClip()->clipLengthSeconds;
    out["dur0"] = dur0;
    auto step = [&](const QString& key, const QJsonObject& extra = {}) {
        QJsonObject taken;
        strip->tempoSnapshot(dur0, strip->undoStack(), index0, taken, key);
        if (taken.isEmpty())
            return;
        QJsonObject s = taken[key].toObject();
        for (auto it = extra.begin(); it != extra.end(); ++it)
            s[it.key()] = it.value();
        store(out, key, s);
    };
    auto rendered = [&] {
        QJsonObject r;
        waitForRender(strip, wait, r);
        return QJsonObject { { "render", r } };
    };

    turnKnob(strip->pitchKnob, -3.0);
    step(QStringLiteral("tapePitchMinus3"));
    if (strip->keepSpeedSwitch)
        strip->keepSpeedSwitch->click();
    step(QStringLiteral("keepSpeedOn"), rendered());

    for (double v : { -1.0, -2.0, -3.0, -4.0, -5.0 }) {
        strip->pitchKnob->setValue(v);
        strip->pitchKnob->onValueChanged(v);
        wait(120);
    }
    QJsonObject drag;
    const ClipItem* item = strip->currentItem();
    drag["renderingWhileHeld"] = ClipRenderService::instance().pendingCount() > 0 || (item && item->renderKey != 0);
    drag["pitchWhileHeld"] = strip->currentClip() ? strip->currentClip()->pitchSemitones : 0.0;
    if (strip->pitchKnob->onEditFinished)
        strip->pitchKnob->onEditFinished();
    QJsonObject held = rendered();
    held["drag"] = drag;
    step(QStringLiteral("keepSpeedMinus5"), held);

    turnKnob(strip->fineKnob, -25.0);
    step(QStringLiteral("fineMinus25"), rendered());

    stack->undo();
    wait(50);
    strip->refreshFromClip();
    stack->undo();
    stack->undo();
    wait(50);
    strip->refreshFromClip();
    step(QStringLiteral("undoneToTape"));

    if (strip->syncSwitch)
        strip->syncSwitch->click();
    step(QStringLiteral("warpOn"), rendered());
    turnKnob(strip->pitchKnob, -4.0);
    step(QStringLiteral("warpedMinus4"), rendered());
    if (strip->syncSwitch)
        strip->syncSwitch->click();
    step(QStringLiteral("warpOff"), rendered());
    turnKnob(strip->pitchKnob, -2.0);
    step(QStringLiteral("afterWarpMinus2"), rendered());
    if (strip->keepSpeedSwitch)
        strip->keepSpeedSwitch->click();
    step(QStringLiteral("keepSpeedOff"), rendered());

    undoTo(stack, index0);
    wait(50);
    strip->refreshFromClip();
    step(QStringLiteral("restored"));

    if (strip->clipId == id)
        if (ClipItem* it = strip->currentItem()) {
            kept.applyTo(*it->clip);
            strip->refreshItems();
            strip->refreshFromClip();
        }
    return out;
}

} // namespace clipcheck
