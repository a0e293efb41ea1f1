/*
 * Implements undo steps as before and after states: redo hands the after state to a stored
 * function or host, undo the before state. QUndoStack::push calls redo at once, so a step recorded
 * after its change swallows that first call, while a step that makes the change itself lets it
 * through. GuardedCommand settles both this and the target check, leaving its subclasses to supply
 * applyAfter and applyBefore. Where mergeWith accepts a newer step, the older one takes over its
 * after state and keeps its own before state.
 */
#include "ui/shared/UndoCommands.h"

#include "ui/shared/SongKey.h"

#include <QtGlobal>

#include <utility>

namespace undo {

bool sameParamValue(float a, float b)
{
    // qFuzzyCompare is relative and so hardly matches anything near zero. The offset cures that: 0
    // and 0.00003 become 4 and 4.00003, which count as equal, while 0 and 0.001 still differ.
    return qFuzzyCompare(a + 4.0f, b + 4.0f);
}

} // namespace undo

GuardedCommand::GuardedCommand(QObject* target, bool skipFirstRedo, const QString& text)
    : QUndoCommand(text), m_target(target), m_skip(skipFirstRedo)
{
}

void GuardedCommand::redo()
{
    // The exchange stands on the left so that the skip is used up even when the target is gone.
    if (std::exchange(m_skip, false) || !m_target)
        return;
    applyAfter();
}

void GuardedCommand::undo()
{
    if (m_target)
        applyBefore();
}

// ---- Mixer parameters

MixerParamCommand::MixerParamCommand(QObject* window, Setter setter, int channel, int kind, float before, float after,
                                     const void* mergeToken, const QString& text)
    : GuardedCommand(window, true, text), m_setter(std::move(setter)), m_channel(channel), m_kind(kind),
      m_before(before), m_after(after), m_token(mergeToken)
{
}

bool MixerParamCommand::mergeWith(const QUndoCommand* other)
{
    if (other->id() != kId)
        return false;
    const auto* newer = static_cast<const MixerParamCommand*>(other);
    if (!m_token || m_token != newer->m_token || m_channel != newer->m_channel || m_kind != newer->m_kind)
        return false;
    m_after = newer->m_after;
    // A drag that ends where it began changes nothing, and the stack removes an obsolete step
    // after the merge.
    if (undo::sameParamValue(m_after, m_before))
        setObsolete(true);
    return true;
}

void MixerParamCommand::applyAfter()
{
    // A kind outside 0..2 is dropped here rather than passed to the setter.
    if (m_setter && m_kind >= 0 && m_kind <= 2)
        m_setter(m_channel, m_kind, m_after);
}

void MixerParamCommand::applyBefore()
{
    if (m_setter && m_kind >= 0 && m_kind <= 2)
        m_setter(m_channel, m_kind, m_before);
}

// ---- MIDI effects

MidiFxCommand::MidiFxCommand(QObject* window, Apply apply, std::int32_t ownerId, const QString& ownerKey,
                             const midifx::Chain& before, const midifx::Chain& after, const void* mergeToken,
                             const QString& text)
    : GuardedCommand(window, false, text), m_apply(std::move(apply)), m_owner(ownerId), m_key(ownerKey),
      m_before(before), m_after(after), m_token(mergeToken)
{
}

// Owner id and key must both match, so edits to two chains stay apart even under one token. The
// newer chain was already applied by its own push, so only the stored state changes here.
bool MidiFxCommand::mergeWith(const QUndoCommand* other)
{
    if (other->id() != kId)
        return false;
    const auto* newer = static_cast<const MidiFxCommand*>(other);
    if (!m_token || m_token != newer->m_token || m_owner != newer->m_owner || m_key != newer->m_key)
        return false;
    m_after = newer->m_after;
    return true;
}

void MidiFxCommand::applyAfter()
{
    if (m_apply)
        m_apply(m_owner, m_key, m_after);
}

void MidiFxCommand::applyBefore()
{
    if (m_apply)
        m_apply(m_owner, m_key, m_before);
}

// ---- Insert layouts

InsertLayoutCommand::InsertLayoutCommand(QObject* mixer, Apply apply, int strip, const InsertLayout& before,
                                         const InsertLayout& after, std::int32_t mergeKey, const QString& text)
    : GuardedCommand(mixer, true, text), m_apply(std::move(apply)), m_strip(strip), m_before(before), m_after(after),
      m_key(mergeKey)
{
}

bool InsertLayoutCommand::mergeWith(const QUndoCommand* other)
{
    if (other->id() != kId)
        return false;
    const auto* newer = static_cast<const InsertLayoutCommand*>(other);
    // A key of 0 marks a step that stands alone, even beside another 0.
    if (m_key == 0 || m_key != newer->m_key || m_strip != newer->m_strip)
        return false;
    m_after = newer->m_after;
    return true;
}

void InsertLayoutCommand::applyAfter()
{
    // target() is not null here, because the base class checks it just before the call.
    if (m_apply)
        m_apply(target(), m_strip, m_after);
}

void InsertLayoutCommand::applyBefore()
{
    if (m_apply)
        m_apply(target(), m_strip, m_before);
}

// ---- Pattern notes

PatternEditCommand::PatternEditCommand(QObject* roll, Apply apply, int clipId, const QString& patternId,
                                       const State& before, const State& after, std::int64_t mergeKey,
                                       const QString& text)
    : QUndoCommand(text), m_roll(roll), m_apply(std::move(apply)), m_clip(clipId), m_pattern(patternId),
      m_before(before), m_after(after), m_key(mergeKey)
{
}

bool PatternEditCommand::mergeWith(const QUndoCommand* other)
{
    // id() is -1 when the key is 0, and two such steps would pass the first test, hence the
    // second.
    if (other->id() != id() || id() == -1)
        return false;
    const auto* newer = static_cast<const PatternEditCommand*>(other);
    if (m_key != newer->m_key || m_clip != newer->m_clip || m_pattern != newer->m_pattern)
        return false;
    m_after = newer->m_after;
    return true;
}

void PatternEditCommand::redo()
{
    // The exchange returns the old value: false on the push, which ends here because the roll
    // already holds the edit, and true on later calls.
    if (!std::exchange(m_armed, true))
        return;
    if (m_roll && m_apply)
        m_apply(m_roll.data(), m_clip, m_pattern, m_after);
}

void PatternEditCommand::undo()
{
    if (m_roll && m_apply)
        m_apply(m_roll.data(), m_clip, m_pattern, m_before);
}

// ---- Pattern library

PatternCreateCommand::PatternCreateCommand(QObject* window, PatternLibraryHost* host,
                                           const morvellan::PatternLibraryEntry& entry, const QString& text)
    : GuardedCommand(window, true, text), m_host(host), m_entry(entry)
{
}

void PatternCreateCommand::applyAfter()
{
    // The guard watches the window, not m_host, so the host must live at least as long as the
    // window does.
    if (m_host)
        m_host->restorePattern(m_entry);
}

void PatternCreateCommand::applyBefore()
{
    if (!m_host)
        return;
    // Edits made since the creation have to survive an undo and redo, so the current entry is
    // copied before the removal. If the library no longer has the pattern, the older copy stays.
    if (const morvellan::PatternLibraryEntry* now = m_host->patternEntry(m_entry.id))
        m_entry = *now;
    m_host->removeUnplacedPattern(m_entry.id);
}

PatternOrderCommand::PatternOrderCommand(QObject* window, PatternLibraryHost* host, const QStringList& before,
                                         const QStringList& after, const QString& text)
    : GuardedCommand(window, true, text), m_host(host), m_before(before), m_after(after)
{
}

void PatternOrderCommand::applyAfter()
{
    if (m_host)
        m_host->setPatternOrder(m_after);
}

void PatternOrderCommand::applyBefore()
{
    if (m_host)
        m_host->setPatternOrder(m_before);
}

// ---- Function steps

FnCommand::FnCommand(std::function<void()> redoFn, std::function<void()> undoFn, const QString& text)
    : QUndoCommand(text), m_redo(std::move(redoFn)), m_undo(std::move(undoFn))
{
}

void FnCommand::redo()
{
    // There is no target check in this class: functions that capture an object must make sure
    // themselves that it still exists.
    if (std::exchange(m_skip, false))
        return;
    if (m_redo)
        m_redo();
}

void FnCommand::undo()
{
    if (m_undo)
        m_undo();
}

TempoFollowBaseCommand::TempoFollowBaseCommand(std::function<void(double)> setter, double before, double after,
                                               const QString& text)
    : QUndoCommand(text), m_setter(std::move(setter)), m_before(before), m_after(after)
{
}

void TempoFollowBaseCommand::redo()
{
    // Nothing is skipped, so the push itself sets the after value.
    if (m_setter)
        m_setter(m_after);
}

void TempoFollowBaseCommand::undo()
{
    if (m_setter)
        m_setter(m_before);
}

// ---- Song key

ProjectKeyCommand::ProjectKeyCommand(QObject* window, Apply apply, const Key& before, const Key& after)
    : GuardedCommand(window, false, textFor(after)), m_apply(std::move(apply)), m_before(before), m_after(after)
{
}

// Static, because the constructor needs the text for its base class before the object's own
// members exist.
QString ProjectKeyCommand::textFor(const Key& after)
{
    if (after.mode < 1)
        return QStringLiteral("Clear Song Key");
    return QStringLiteral("Set Song Key to %1").arg(formatMusicalKey(after.root, after.mode));
}

// Without an apply function the key goes straight to applyProjectKey, which also publishes it and
// tells the listeners.
void ProjectKeyCommand::applyAfter()
{
    if (m_apply)
        m_apply(m_after);
    else
        applyProjectKey(m_after.root, m_after.mode);
}

void ProjectKeyCommand::applyBefore()
{
    if (m_apply)
        m_apply(m_before);
    else
        applyProjectKey(m_before.root, m_before.mode);
}
