// Track colours and pattern names the user picks, each one undo step.
#include "ui/shared/TrackColourUndo.h"

#include "ui/mainwindow/MainWindow.h"
#include "ui/shared/UndoCommands.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackHeaderList.h"

#include <QFrame>
#include <QHash>
#include <QPointer>
#include <QUndoStack>

#include <utility>

namespace {

using Names = QHash<int, QString>;

/** The names of the pattern's placements on the timeline, by clip id. */
Names placementNames(const MainWindow& w, const QString& id)
{
    Names out;
    if (!w.timeline)
        return out;
    for (const int clipId : w.clipIdsUsingPattern(id))
        if (const ClipItem* item = w.timeline->clipItemForId(clipId); item && item->clip)
            out.insert(clipId, item->clip->name);
    return out;
}

/** A pattern's name with the names its placements had with it. */
void applyPatternName(MainWindow& w, const QString& id, const QString& name, const Names& names)
{
    const auto it = w.patterns.find(id);
    if (it == w.patterns.end())
        return;
    if (!name.trimmed().isEmpty()) {
        w.renamePattern(id, name);
    } else if (it->second.name != name) {
        // The setter refuses a blank name; a pattern that had none gets it back here.
        it->second.name = name;
        if (const auto kept = w.detachedPatternClips.constFind(id); kept != w.detachedPatternClips.constEnd() && *kept)
            (*kept)->name = name;
        w.refreshPatternBin();
    }
    if (!w.timeline)
        return;
    for (auto n = names.constBegin(); n != names.constEnd(); ++n)
        if (ClipItem* item = w.timeline->clipItemForId(n.key()); item && item->clip && item->clip->name != n.value()) {
            item->clip->name = n.value();
            item->update();
        }
    w.timeline->relayoutClips();
}

/** Recorded after the rename; the names after it are read on the first undo, as the clip
    menu names the clicked placement itself once the pattern is renamed. */
class PatternRenameCommand : public QUndoCommand
{
public:
    PatternRenameCommand(MainWindow* w, QString id, QString before, QString after, Names beforeNames)
        : QUndoCommand(QStringLiteral("Rename Pattern")), m_window(w), m_id(std::move(id)),
          m_before(std::move(before)), m_after(std::move(after)), m_beforeNames(std::move(beforeNames))
    {
    }

    void redo() override
    {
        if (std::exchange(m_skip, false) || !m_window)
            return;
        applyPatternName(*m_window, m_id, m_after, m_afterNames);
    }

    void undo() override
    {
        if (!m_window)
            return;
        if (!std::exchange(m_haveAfter, true))
            m_afterNames = placementNames(*m_window, m_id);
        applyPatternName(*m_window, m_id, m_before, m_beforeNames);
    }

private:
    QPointer<MainWindow> m_window;
    QString m_id, m_before, m_after;
    Names m_beforeNames, m_afterNames;
    bool m_skip = true;
    bool m_haveAfter = false;
};

/** The colours of a track's automation lanes, by lane id. */
QHash<int, QColor> laneColours(MainWindow& w, int track)
{
    QHash<int, QColor> out;
    if (w.timeline)
        for (const Automation::Lane& lane : std::as_const(w.timeline->automationLanes))
            if (lane.parentTrack == track)
                out.insert(lane.laneId, lane.color);
    return out;
}

/** Lanes back to their colours, their stripes in the track list with them. */
void restoreLaneColours(MainWindow& w, const QHash<int, QColor>& colours)
{
    if (!w.timeline)
        return;
    bool changed = false;
    for (auto c = colours.constBegin(); c != colours.constEnd(); ++c) {
        Automation::Lane* lane = w.timeline->laneForId(c.key());
        if (!lane || lane->color == c.value())
            continue;
        lane->color = c.value();
        changed = true;
        if (!w.trackHeaderList)
            continue;
        for (QWidget* row : w.trackHeaderList->findChildren<QWidget*>(QStringLiteral("AutomationLaneRow")))
            if (row->property("laneId").toInt() == c.key())
                if (auto* stripe = row->findChild<QFrame*>(QStringLiteral("AutomationLaneStripe"))) {
                    if (c.value().isValid())
                        stripe->setStyleSheet(QStringLiteral("background:%1;border:none;").arg(c.value().name()));
                    else
                        applyThemeTemplate(stripe, QStringLiteral("QFrame{background:${accent};border:none;}"));
                }
    }
    if (changed)
        w.timeline->viewport()->update();
}

} // namespace

namespace trackundo {

void chooseTrackColour(MainWindow& w, int track, const QColor& colour)
{
    if (track < 0 || track >= w.trackColors.size())
        return;
    const QColor before = w.trackColors[track];
    const QHash<int, QColor> lanes = laneColours(w, track);
    w.setTrackColor(track, colour);
    const QColor after = w.trackColors[track];
    if (after == before || !w.undoStack)
        return;
    QPointer<MainWindow> guard(&w);
    w.undoStack->push(new FnCommand(
        [guard, track, after] {
            if (guard)
                showTrackColour(*guard, track, after); // its lanes take it too
        },
        [guard, track, before, lanes] {
            if (!guard)
                return;
            showTrackColour(*guard, track, before);
            restoreLaneColours(*guard, lanes);
        },
        QStringLiteral("Recolor Track")));
}

void renamePattern(MainWindow& w, const QString& patternId, const QString& name)
{
    const auto it = w.patterns.find(patternId);
    if (it == w.patterns.end())
        return;
    const QString before = it->second.name;
    const Names beforeNames = placementNames(w, patternId);
    w.renamePattern(patternId, name);
    const auto now = w.patterns.find(patternId);
    if (now == w.patterns.end() || now->second.name == before || !w.undoStack)
        return;
    w.undoStack->push(new PatternRenameCommand(&w, patternId, before, now->second.name, beforeNames));
}

} // namespace trackundo
