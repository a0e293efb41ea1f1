#pragma once
// A move on the track tree as one undo step: where every row sat (its parent
// and its place among its siblings) before and after. A move that made a new
// folder takes the folder out on undo, through the slot machinery, and puts it
// back on redo, so every other track keeps its index. [[ gui_thread ]]

#include "ui/mainwindow/tracks/TrackSlots.h"
#include "ui/shared/UndoCommands.h"

#include <QList>

#include <functional>

class TrackTree;

class TrackTreeCommand : public GuardedCommand
{
public:
    /** The rows' parents and sibling keys. */
    struct Layout {
        QList<int> parents;
        QList<int> keys;
        static Layout of(const TrackTree& tree);
        /** Gives the rows the layout holds their places again and rebuilds the order. */
        void applyTo(TrackTree& tree) const;
        bool operator==(const Layout&) const = default;
    };

    /** The move is already made; `folder` is the folder it made, -1 for none. */
    TrackTreeCommand(QObject* window, TrackSlots* trackSlots, const Layout& before, const Layout& after, int folder,
                     std::function<void()> refresh, const QString& text);
    ~TrackTreeCommand() override;

private:
    void applyAfter() override;
    void applyBefore() override;

    TrackSlots* m_slots;
    Layout m_before;
    Layout m_after;
    int m_folder;
    std::function<void()> m_refresh;
    TrackBundle m_bundle; // the new folder while the move is undone
};
