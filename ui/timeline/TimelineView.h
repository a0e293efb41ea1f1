#pragma once

// The arrangement timeline view. Only the switch that the editing conventions
// keep is here so far.

#include <QWidget>

class TimelineView : public QWidget
{
public:
    explicit TimelineView(QWidget* parent = nullptr);

    /** A right click on a clip deletes it instead of opening its menu. */
    void setRightClickDeletes(bool on) { m_rightClickDeletes = on; }
    bool rightClickDeletes() const { return m_rightClickDeletes; }

private:
    bool m_rightClickDeletes = false;
};
