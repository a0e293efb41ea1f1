#pragma once

// The arrangement timeline view. Only the switch that the editing conventions
// keep is here so far.

#include "model/AutomationState.h"
#include "model/ClipData.h"
#include "ui/timeline/TimelineRows.h"

#include <QList>
#include <QWidget>

class TimelineView : public QWidget
{
    Q_OBJECT
public:
    explicit TimelineView(QWidget* parent = nullptr);

    /** A right click on a clip deletes it instead of opening its menu. */
    void setRightClickDeletes(bool on) { m_rightClickDeletes = on; }
    bool rightClickDeletes() const { return m_rightClickDeletes; }

    // Track rows, clips and automation lanes, as the main window's plug-in operations read them.

    /** Lane kinds of track rows. */
    enum LaneKind { Ordinary = 0, Folder = 1, Vca = 2, TakeLane = 3, NoPlugins = 4 };

    int rowCount() const { return m_rowCount; }
    void setRowCount(int count) { m_rowCount = count < 0 ? 0 : count; }
    /** The row's lane kind; -1 when it is not recorded. */
    int laneKind(int row) const { return row >= 0 && row < laneKinds.size() ? laneKinds[row] : -1; }
    /** The lane that automates the target, or none. */
    const Automation::Lane* automationLaneFor(const Automation::Target& target) const
    {
        for (const Automation::Lane& lane : automationLanes)
            if (lane.target == target)
                return &lane;
        return nullptr;
    }

    QList<int> laneKinds;                   // per row, as far as recorded
    QList<morvellan::ClipData*> clips;      // the clips the window owns
    QList<Automation::Lane> automationLanes;

    // Laid-out rows: folders open and close, automation lanes show and hide.

    /** Shows or hides the track's automation lanes and relayouts the rows. */
    void setLaneVisible(int trackIndex, bool visible);
    /** Opens or closes a folder track; nothing for a plain track or no change. */
    void setFolderCollapsed(int trackIndex, bool collapsed);
    /** Folds or unfolds the track's take-lane group; nothing without one or no change. */
    void setGroupCollapsed(int trackIndex, bool collapsed);
    /** Lays the rows out again, grows to hold them and repaints. */
    void relayoutRows();

    TimelineRows trackRows;

signals:
    /** Rows were shown or hidden by a folder or group change. */
    void trackVisibilityChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_rightClickDeletes = false;
    int m_rowCount = 0;
};
