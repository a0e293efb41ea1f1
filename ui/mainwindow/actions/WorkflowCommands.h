#pragma once
// Undo markers of the linear and simple workflows' bulk edits. A bulk edit is
// a macro that opens with a begin marker and closes with an end marker: while
// the macro is undone or redone, the pattern batch flag holds back the
// per-step refreshes of the pattern bin and views, and the marker that runs
// last clears it and refreshes once. [[ gui_thread ]]

#include <QUndoCommand>

#include <functional>

/** True while a bulk edit's steps run; set and cleared only by the batch owners. [[ gui_thread ]] */
bool& patternBatchFlag();

/** One end of a bulk edit's macro; its first redo does nothing. */
class RefreshCommand : public QUndoCommand
{
public:
    enum Marker { Begin, End };
    RefreshCommand(Marker marker, std::function<void()> refresh);
    void redo() override;
    void undo() override;

private:
    /** Setting starts the batch; clearing ends it and runs the refresh. */
    void setBatch(bool on);
    Marker m_marker;
    std::function<void()> m_refresh;
    bool m_skip = true;
};
