#pragma once

// The arrangement timeline view. Only the switch that the editing conventions
// keep is here so far.

#include "model/AutomationState.h"
#include "model/ClipData.h"

#include <QList>
#include <QWidget>

class TimelineView : public QWidget
{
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

private:
    bool m_rightClickDeletes = false;
    int m_rowCount = 0;
};
