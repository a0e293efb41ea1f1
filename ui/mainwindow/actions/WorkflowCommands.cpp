// Undo markers of the workflows' bulk edits and the pattern batch flag.
#include "ui/mainwindow/actions/WorkflowCommands.h"

#include <utility>

bool& patternBatchFlag()
{
    static bool batch = false;
    return batch;
}

RefreshCommand::RefreshCommand(Marker marker, std::function<void()> refresh)
    : m_marker(marker), m_refresh(std::move(refresh))
{
}

void RefreshCommand::redo()
{
    if (std::exchange(m_skip, false))
        return;
    // Redo runs the macro forwards: the begin marker comes first, the end marker last.
    setBatch(m_marker == Begin);
}

void RefreshCommand::undo()
{
    // Undo runs it backwards: the end marker comes first.
    setBatch(m_marker == End);
}

void RefreshCommand::setBatch(bool on)
{
    patternBatchFlag() = on;
    if (!on && m_refresh)
        m_refresh();
}
