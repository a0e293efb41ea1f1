#include "ui/editors/clipeditor/ClipQuickParts.h"

ClipCardStrip::ClipCardStrip(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ClipCardStrip"));
}

void ClipCardStrip::setCards(const QList<int>& clipIds)
{
    cards = clipIds;
    if (!cards.contains(current))
        current = -1;
    update();
}

void ClipCardStrip::setCurrent(int clipId)
{
    if (clipId == current)
        return;
    current = clipId;
    update();
    if (onCurrentChanged)
        onCurrentChanged(clipId);
}

void ClipCardStrip::activate(int clipId)
{
    current = clipId;
    update();
    if (onActivated)
        onActivated(clipId);
}
