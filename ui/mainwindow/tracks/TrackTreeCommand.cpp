/*
 * Switches the track tree between two recorded layouts for undo and redo. When the move made a
 * folder, undo first takes that track into a bundle and redo puts it back before the layout is
 * applied, so a filled bundle marks the undone state.
 */
#include "ui/mainwindow/tracks/TrackTreeCommand.h"

#include "ui/timeline/TrackTree.h"

#include <algorithm>
#include <utility>

TrackTreeCommand::Layout TrackTreeCommand::Layout::of(const TrackTree& tree)
{
    return { tree.parents, tree.siblingKeys };
}

void TrackTreeCommand::Layout::applyTo(TrackTree& tree) const
{
    // Rows beyond the shortest list keep their place: a layout of 5 rows leaves row 5 of a 6-row
    // tree alone.
    const int n = std::min({ tree.count(), int(parents.size()), int(keys.size()) });
    for (int t = 0; t < n; ++t) {
        tree.parents[t] = parents[t];
        tree.siblingKeys[t] = keys[t];
    }
    tree.rebuildOrder();
}

TrackTreeCommand::TrackTreeCommand(QObject* window, TrackSlots* trackSlots, const Layout& before, const Layout& after,
                                   int folder, std::function<void()> refresh, const QString& text)
    : GuardedCommand(window, true, text)
    , m_slots(trackSlots)
    , m_before(before)
    , m_after(after)
    , m_folder(folder)
    , m_refresh(std::move(refresh))
{
}

TrackTreeCommand::~TrackTreeCommand()
{
    if (targetAlive() && m_slots && !m_bundle.isEmpty())
        m_slots->discardTrackBundle(m_bundle);
}

void TrackTreeCommand::applyAfter()
{
    if (!m_slots)
        return;
    if (!m_bundle.isEmpty()) {
        // The folder must be back before the layout can place it; the emptied bundle lets the next
        // undo take it again.
        m_slots->putTracks(m_bundle);
        m_bundle = TrackBundle();
    }
    m_after.applyTo(m_slots->host().tree());
    if (m_refresh)
        m_refresh();
}

void TrackTreeCommand::applyBefore()
{
    if (!m_slots)
        return;
    TrackTree& tree = m_slots->host().tree();
    if (m_folder >= 0 && m_bundle.isEmpty()) {
        m_slots->takeTracks({ m_folder }, m_bundle);
        if (tree.contains(m_folder) && m_folder >= m_before.parents.size())
            tree.parents[m_folder] = -1; // a row the move added stands loose while vacated
    }
    m_before.applyTo(tree);
    if (m_refresh)
        m_refresh();
}
