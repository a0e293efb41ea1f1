/*
 * Connects a mixer view to the undo stack by filling in two of its hooks. The view reports an
 * insert edit after making it; the hook then reads the strip's present chain as the "after" state
 * and pushes a command holding both states. Undo and redo put one of them back through the view,
 * which is held weakly, as is the stack.
 */
#include "ui/mainwindow/tracks/MixerHooks.h"

#include "engine/graph/PluginBackend.h"
#include "engine/instances/PluginInstances.h"
#include "plugins/router/ProjectLoads.h"
#include "ui/mixer/MixerView.h"

#include <QPointer>
#include <QUndoCommand>
#include <QUndoStack>

namespace {

/** A strip's insert chain before and after an edit that has already been applied. */
class MixerLayoutCommand : public QUndoCommand
{
public:
    MixerLayoutCommand(MixerView* view, int track, QList<MixerInsert> before, QList<MixerInsert> after,
                       const QString& text, std::function<void()> changed, int mergeId = 0)
        : QUndoCommand(text), m_view(view), m_track(track), m_before(std::move(before)), m_after(std::move(after)),
          m_changed(std::move(changed)), m_mergeId(mergeId)
    {
    }
    // Continuous edits (a fader drag) carry one non-zero merge id: one step.
    int id() const override { return m_mergeId != 0 ? kLayoutCommandId : -1; }
    // Qt calls this only for commands with the same id. The older "before" stays and the newer
    // "after" is taken over, so A to B followed by B to C undoes straight to A.
    bool mergeWith(const QUndoCommand* other) override
    {
        const auto* next = static_cast<const MixerLayoutCommand*>(other);
        if (next->m_mergeId != m_mergeId || next->m_track != m_track)
            return false;
        m_after = next->m_after;
        return true;
    }
    void undo() override { apply(m_before); }
    void redo() override
    {
        // QUndoStack::push calls redo at once, but the edit is already in the view, so that first
        // call is skipped.
        if (m_first) {
            m_first = false;
            return;
        }
        apply(m_after);
    }

private:
    void apply(const QList<MixerInsert>& layout)
    {
        if (!m_view)
            return;
        m_view->applyInsertLayout(m_track, layout);
        if (m_changed)
            m_changed();
    }
    QPointer<MixerView> m_view;
    int m_track;
    QList<MixerInsert> m_before, m_after;
    std::function<void()> m_changed;
    int m_mergeId = 0;
    bool m_first = true;
    static constexpr int kLayoutCommandId = 0x4d4c;
};

} // namespace

void installMixerUndoHooks(MixerView* view, QUndoStack* stack, std::function<void()> changed)
{
    if (!view)
        return;
    QPointer<QUndoStack> guardedStack(stack);
    QPointer<MixerView> guardedView(view);
    view->insertLayoutHook = [guardedView, guardedStack, changed](int track, const QList<MixerInsert>& before,
                                                                   const QString& text, int mergeId) {
        if (!guardedView)
            return;
        // Needed here because the skipped first redo does not reach apply; it runs even without a
        // stack.
        if (changed)
            changed();
        if (guardedStack)
            guardedStack->push(new MixerLayoutCommand(guardedView, track, before,
                                                      copyInsertsDeep(guardedView->stripInserts(track)), text, changed,
                                                      mergeId));
    };
    view->pluginUsableHook = [](int id) {
        // In-process ids pass once they are positive and not faulted; out-of-process ids must also
        // exist.
        if (id < 1 || engine::pluginFaulted(id))
            return false;
        return !engine::isOutOfProcessId(id) || engine::pluginExists(id);
    };
}
