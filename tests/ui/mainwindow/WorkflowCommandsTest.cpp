// The markers of a bulk edit: its steps run with the batch flag set, and the
// marker that runs last clears it and refreshes once, forwards and backwards.
#include "ui/mainwindow/actions/WorkflowCommands.h"

#include <QUndoStack>

#include <gtest/gtest.h>

namespace {

// A step of the bulk edit that notes the flag it ran under.
class FlagProbe : public QUndoCommand
{
public:
    explicit FlagProbe(QList<bool>* seen) : m_seen(seen) {}
    void redo() override { m_seen->append(patternBatchFlag()); }
    void undo() override { m_seen->append(patternBatchFlag()); }

private:
    QList<bool>* m_seen;
};

} // namespace

TEST(WorkflowMarkers, StepsRunUnderTheBatchFlagAndTheLastMarkerRefreshesOnce)
{
    QUndoStack stack;
    int refreshes = 0;
    QList<bool> seen;
    const auto refresh = [&refreshes] {
        EXPECT_FALSE(patternBatchFlag()) << "the refresh runs once the batch is over";
        ++refreshes;
    };
    stack.beginMacro(QStringLiteral("Bulk"));
    stack.push(new RefreshCommand(RefreshCommand::Begin, refresh));
    stack.push(new FlagProbe(&seen));
    stack.push(new FlagProbe(&seen));
    stack.push(new RefreshCommand(RefreshCommand::End, refresh));
    stack.endMacro();
    EXPECT_EQ(refreshes, 0) << "pushing the markers does nothing";
    EXPECT_FALSE(patternBatchFlag());

    struct Pass {
        const char* name;
        bool undo;
    };
    for (const Pass pass : { Pass { "undo", true }, Pass { "redo", false }, Pass { "undo again", true } }) {
        seen.clear();
        const int before = refreshes;
        pass.undo ? stack.undo() : stack.redo();
        EXPECT_EQ(seen, (QList<bool> { true, true })) << pass.name;
        EXPECT_EQ(refreshes, before + 1) << pass.name;
        EXPECT_FALSE(patternBatchFlag()) << pass.name;
    }
}
