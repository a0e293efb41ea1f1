#pragma once
// The window's undo steps that merge the edits of one gesture or guard the
// object they change, and the general ones built from functions. Every step
// reaches what it changes through a guarded pointer: when that object is gone,
// undo and redo do nothing (a pending skip is still used up). [[ gui_thread ]]

#include "model/PatternInfo.h"
#include "model/edits/MidiFxChain.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUndoCommand>

#include <cstdint>
#include <functional>
#include <vector>

namespace undo {

/** The window's stack keeps this many steps; the oldest goes first. */
inline constexpr int kStackLimit = 200;

/** Two parameter values count as one when they agree once 4 is added to both. */
bool sameParamValue(float a, float b);

} // namespace undo

/** Shared part of the guarded steps: the guard and the skip of the first redo. */
class GuardedCommand : public QUndoCommand
{
public:
    GuardedCommand(QObject* target, bool skipFirstRedo, const QString& text);
    void redo() final;
    void undo() final;
    bool targetAlive() const { return !m_target.isNull(); }

protected:
    virtual void applyAfter() = 0;
    virtual void applyBefore() = 0;
    QObject* target() const { return m_target.data(); }

private:
    QPointer<QObject> m_target;
    bool m_skip = false;
};

/** One mixer parameter (0 volume, 1 pan, 2 width) of a channel (negative = master). */
class MixerParamCommand : public GuardedCommand
{
public:
    static constexpr int kId = 0x4D58;
    /** Writes a value into the mixer and marks the project changed; nothing without a mixer. */
    using Setter = std::function<void(int channel, int kind, float value)>;
    MixerParamCommand(QObject* window, Setter setter, int channel, int kind, float before, float after,
                      const void* mergeToken, const QString& text);
    int id() const override { return kId; }
    bool mergeWith(const QUndoCommand* other) override;
    float before() const { return m_before; }
    float after() const { return m_after; }

private:
    void applyAfter() override;
    void applyBefore() override;
    Setter m_setter;
    int m_channel = 0;
    int m_kind = 0;
    float m_before = 0.0f;
    float m_after = 0.0f;
    const void* m_token = nullptr;
};

/** A MIDI-effect chain of one owner (an instrument id or a pattern key); pushing it applies. */
class MidiFxCommand : public GuardedCommand
{
public:
    static constexpr int kId = 0x4D46;
    using Apply = std::function<void(std::int32_t ownerId, const QString& ownerKey, const midifx::Chain& chain)>;
    MidiFxCommand(QObject* window, Apply apply, std::int32_t ownerId, const QString& ownerKey,
                  const midifx::Chain& before, const midifx::Chain& after, const void* mergeToken, const QString& text);
    int id() const override { return kId; }
    bool mergeWith(const QUndoCommand* other) override;

private:
    void applyAfter() override;
    void applyBefore() override;
    Apply m_apply;
    std::int32_t m_owner = 0;
    QString m_key;
    midifx::Chain m_before;
    midifx::Chain m_after;
    const void* m_token = nullptr;
};

/** The plug-in ids of a mixer strip's inserts, in slot order. */
using InsertLayout = QList<std::int32_t>;

/** A strip's insert layout; guards the mixer view. */
class InsertLayoutCommand : public GuardedCommand
{
public:
    static constexpr int kId = 0x5241;
    using Apply = std::function<void(QObject* mixer, int strip, const InsertLayout& layout)>;
    InsertLayoutCommand(QObject* mixer, Apply apply, int strip, const InsertLayout& before, const InsertLayout& after,
                        std::int32_t mergeKey, const QString& text);
    int id() const override { return kId; }
    bool mergeWith(const QUndoCommand* other) override;

private:
    void applyAfter() override;
    void applyBefore() override;
    Apply m_apply;
    int m_strip = 0;
    InsertLayout m_before;
    InsertLayout m_after;
    std::int32_t m_key = 0;
};

/** A pattern's notes and controller events as the piano roll edits them. Its
    first redo only arms it; later redos apply. A key of 0 never merges. */
class PatternEditCommand : public QUndoCommand
{
public:
    static constexpr int kId = 0x7E57;
    struct State {
        std::vector<morvellan::Note> notes;
        std::vector<morvellan::MidiCcPoint> events;
    };
    using Apply = std::function<void(QObject* roll, int clipId, const QString& patternId, const State& state)>;
    PatternEditCommand(QObject* roll, Apply apply, int clipId, const QString& patternId, const State& before,
                       const State& after, std::int64_t mergeKey, const QString& text);
    int id() const override { return m_key != 0 ? kId : -1; }
    bool mergeWith(const QUndoCommand* other) override;
    void redo() override;
    void undo() override;

private:
    QPointer<QObject> m_roll;
    Apply m_apply;
    int m_clip = 0;
    QString m_pattern;
    State m_before;
    State m_after;
    std::int64_t m_key = 0;
    bool m_armed = false;
};

/** What the pattern steps need of the window's pattern library. */
class PatternLibraryHost
{
public:
    virtual ~PatternLibraryHost() = default;
    virtual const morvellan::PatternLibraryEntry* patternEntry(const QString& id) const = 0;
    virtual void restorePattern(const morvellan::PatternLibraryEntry& entry) = 0;
    /** Removes a pattern that no placed clip plays; false when one does. */
    virtual bool removeUnplacedPattern(const QString& id) = 0;
    virtual void setPatternOrder(const QStringList& order) = 0;
};

/** A created pattern: undo takes it out unless a placed clip still plays it. */
class PatternCreateCommand : public GuardedCommand
{
public:
    PatternCreateCommand(QObject* window, PatternLibraryHost* host, const morvellan::PatternLibraryEntry& entry,
                         const QString& text);
    const morvellan::PatternLibraryEntry& entry() const { return m_entry; }

private:
    void applyAfter() override;
    void applyBefore() override;
    PatternLibraryHost* m_host = nullptr;
    morvellan::PatternLibraryEntry m_entry;
};

/** The user order of the pattern bin. */
class PatternOrderCommand : public GuardedCommand
{
public:
    PatternOrderCommand(QObject* window, PatternLibraryHost* host, const QStringList& before, const QStringList& after,
                        const QString& text);

private:
    void applyAfter() override;
    void applyBefore() override;
    PatternLibraryHost* m_host = nullptr;
    QStringList m_before;
    QStringList m_after;
};

/** A step made of a redo and an undo function, recorded after its change. */
class FnCommand : public QUndoCommand
{
public:
    FnCommand(std::function<void()> redoFn, std::function<void()> undoFn, const QString& text);
    void redo() override;
    void undo() override;

private:
    std::function<void()> m_redo;
    std::function<void()> m_undo;
    bool m_skip = true;
};

/** Adding an effect to a pattern: the same scheme as FnCommand. */
class PatternEffectAddCommand : public FnCommand
{
public:
    using FnCommand::FnCommand;
};

/** A value set through a setter; pushing it applies. */
class TempoFollowBaseCommand : public QUndoCommand
{
public:
    TempoFollowBaseCommand(std::function<void(double)> setter, double before, double after, const QString& text);
    void redo() override;
    void undo() override;

private:
    std::function<void(double)> m_setter;
    double m_before = 0.0;
    double m_after = 0.0;
};

/** The song key; guards the window and names itself. A mode below 1 is no key. */
class ProjectKeyCommand : public GuardedCommand
{
public:
    struct Key {
        int root = 0;
        int mode = 0;
    };
    using Apply = std::function<void(const Key& key)>;
    ProjectKeyCommand(QObject* window, Apply apply, const Key& before, const Key& after);
    static QString textFor(const Key& after);

private:
    void applyAfter() override;
    void applyBefore() override;
    Apply m_apply;
    Key m_before;
    Key m_after;
};
