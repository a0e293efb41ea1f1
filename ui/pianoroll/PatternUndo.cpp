/*
 * Compares pattern contents and carries step-lane changes through undo and redo. The equality
 * functions go by stored values, and the order-free note comparison sorts index lists with
 * noteBefore() and then applies sameNote() pair by pair. translatePluginId() swaps placeholder
 * plug-in ids for real ones. StepLanesEditCommand keeps full copies of the lanes from before and
 * after an edit and hands one of them to the window in apply().
 */
#include "ui/pianoroll/PatternUndo.h"

#include <algorithm>
#include <numeric>
#include <tuple>
#include <vector>

using morvellan::MidiCcPoint;
using morvellan::Note;
using morvellan::PatternStepLane;

namespace patternundo {

namespace {

bool sameNote(const Note& a, const Note& b)
{
    // Expressions are held by pointer: the same pointer or two nulls are equal, two different ones
    // are compared by content, and a null never equals a set one.
    const bool sameExpr = a.expression == b.expression || (a.expression && b.expression && *a.expression == *b.expression);
    return sameExpr && a.note == b.note && a.velocity == b.velocity && a.startStep == b.startStep
           && a.lengthSteps == b.lengthSteps && a.pluginId == b.pluginId && a.mute == b.mute && a.ratchet == b.ratchet
           && a.probability == b.probability && a.sampleStart == b.sampleStart && a.slide == b.slide
           && a.fullSample == b.fullSample && a.artic == b.artic;
}

// A strict order over the fields sameNote() compares, apart from the expression. Start step comes
// first, then pitch.
bool noteBefore(const Note& a, const Note& b)
{
    return std::tie(a.startStep, a.note, a.lengthSteps, a.velocity, a.pluginId, a.ratchet, a.probability, a.sampleStart,
                    a.artic, a.mute, a.slide, a.fullSample)
           < std::tie(b.startStep, b.note, b.lengthSteps, b.velocity, b.pluginId, b.ratchet, b.probability,
                      b.sampleStart, b.artic, b.mute, b.slide, b.fullSample);
}

} // namespace

bool notesEqual(const QList<Note>& a, const QList<Note>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!sameNote(a[i], b[i]))
            return false;
    return true;
}

bool notesEqualIgnoringOrder(const QList<Note>& a, const QList<Note>& b)
{
    if (a.size() != b.size())
        return false;
    // Lists already in the same order are settled here without building or sorting any index.
    if (notesEqual(a, b))
        return true;
    // Sorts positions instead of notes, so the lists stay untouched and no note is copied.
    auto order = [](const QList<Note>& list) {
        std::vector<qsizetype> index(std::size_t(list.size()));
        std::iota(index.begin(), index.end(), qsizetype(0));
        std::stable_sort(index.begin(), index.end(), [&](qsizetype x, qsizetype y) { return noteBefore(list[x], list[y]); });
        return index;
    };
    const auto ia = order(a), ib = order(b);
    for (std::size_t i = 0; i < ia.size(); ++i)
        if (!sameNote(a[ia[i]], b[ib[i]]))
            return false;
    return true;
}

bool eventsEqual(const QList<MidiCcPoint>& a, const QList<MidiCcPoint>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].param != b[i].param || !(a[i].step == b[i].step) || a[i].value != b[i].value
            || a[i].pluginId != b[i].pluginId)
            return false;
    return true;
}

bool stepLanesEqual(const QList<PatternStepLane>& a, const QList<PatternStepLane>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        // The step counts must match before the inner loop, which indexes both lanes by the first
        // one's count.
        if (a[i].steps.size() != b[i].steps.size())
            return false;
        for (qsizetype j = 0; j < a[i].steps.size(); ++j) {
            const auto& x = a[i].steps[j];
            const auto& y = b[i].steps[j];
            if (x.on != y.on || x.velocity != y.velocity || x.ratchet != y.ratchet || x.probability != y.probability)
                return false;
        }
    }
    return true;
}

std::int32_t translatePluginId(std::int32_t id, const QMap<std::int32_t, std::int32_t>* table)
{
    // Both ends of the placeholder range belong to it, and ids outside pass through unchanged.
    // With an entry 1980000005 to 42 in the table, that id becomes 42; with no entry, or one of 0
    // or less, it stays 1980000005.
    if (id < kPendingFirst || id > kPendingLast || !table)
        return id;
    const auto it = table->constFind(id);
    return it != table->constEnd() && it.value() > 0 ? it.value() : id;
}

QString laneName(const PatternStepLane& lane)
{
    return lane.assetPath;
}

} // namespace patternundo

StepLanesEditCommand::StepLanesEditCommand(PianoRollHost* window, int clipId, const QString& patternId,
                                           QList<PatternStepLane> before, QList<PatternStepLane> after,
                                           const QString& text)
    : QUndoCommand(text), m_window(window), m_clip(clipId), m_pattern(patternId), m_before(std::move(before)),
      m_after(std::move(after))
{
}

void StepLanesEditCommand::undo()
{
    apply(m_before);
}

void StepLanesEditCommand::redo()
{
    // QUndoStack::push() calls redo() at once, but the edit is already in the pattern by then. The
    // flag swallows that one call and is cleared by it, so later redos do apply.
    if (std::exchange(m_skipRedo, false))
        return;
    apply(m_after);
}

void StepLanesEditCommand::apply(const QList<PatternStepLane>& lanes)
{
    // The guard is tested on each call; when it holds no window, the step does nothing.
    if (m_window)
        m_window->applyStepLanes(m_clip, m_pattern, lanes);
}
