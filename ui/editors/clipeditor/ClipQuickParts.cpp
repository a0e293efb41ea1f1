#include "ui/editors/clipeditor/ClipQuickParts.h"

#include <algorithm>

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

ClipEditControls::ClipEditControls(TimelineView* timelineView, MainWindow* mainWindow, bool compactForm, QWidget* parent)
    : QWidget(parent)
    , timeline(timelineView)
    , window(mainWindow)
    , compact(compactForm)
{
    setObjectName(QStringLiteral("ClipEditControls"));
    setMinimumHeight(compact ? 44 : 120);
}

void ClipEditControls::edited(bool commit)
{
    ++edits;
    if (onEditStateChanged)
        onEditStateChanged();
    if (commit && onChanged)
        onChanged();
}

void ClipEditControls::applyClipRange(double start, double end)
{
    rangeStart = std::min(start, end);
    rangeEnd = std::max(start, end);
    ++edits;
}

void ClipEditControls::levelOnRange(double start, double end, double gainDb, bool commit)
{
    levels.append({ std::min(start, end), std::max(start, end), std::clamp(gainDb, -100.0, 24.0) });
    edited(commit);
}

void ClipEditControls::levelShape(double start, double end, double gainDb, double fadeIn, double fadeOut, bool commit)
{
    levels.append({ std::min(start, end), std::max(start, end), std::clamp(gainDb, -100.0, 24.0), fadeIn, fadeOut });
    edited(commit);
}

void ClipEditControls::copyLevels(double start, double end, double newStart, bool commit)
{
    const double shift = newStart - std::min(start, end);
    const QList<cliplevel::Level> before = levels;
    for (cliplevel::Level l : before) {
        if (l.end <= std::min(start, end) || l.start >= std::max(start, end))
            continue;
        l.start += shift;
        l.end += shift;
        levels.append(l);
    }
    edited(commit);
}

void ClipEditControls::split(double, double)
{
    edited(true);
}

void ClipEditControls::setLevelsMany(const QList<cliplevel::Level>& many, bool commit)
{
    levels = many;
    edited(commit);
}
