#pragma once
// The lane kind of every timeline row, as the timeline's track tree keeps them
// (0 ordinary, 1 folder, 2 VCA, 3 take lane, 4 taken out), for what menus, track
// duplication and the recorder ask of one row. [[ gui_thread ]]

#include <QList>

#include <utility>

class LaneKinds
{
public:
    static constexpr int kTakeLane = 3;

    explicit LaneKinds(QList<int> kinds) : m_kinds(std::move(kinds)) {}

    /** True for a row inside the list whose kind is a take lane; false for any other row. */
    bool isTakeLane(int row) const { return row >= 0 && row < m_kinds.size() && m_kinds[row] == kTakeLane; }

private:
    QList<int> m_kinds;
};
