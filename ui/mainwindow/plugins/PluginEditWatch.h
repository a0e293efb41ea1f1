#pragma once
// Settings changes made inside a plug-in's own editor, turned into undo steps:
// a plug-in is watched while its editor is open; every touch of one of its
// parameters stamps its record, and once it has been left alone for half a
// second its state is compared with the baseline and the difference becomes
// one "Change %1 Settings" step. Changes within 1.5 s of opening only move the
// baseline (the editor settling). Times are milliseconds since the epoch, given
// by the caller. [[ gui_thread ]]

#include <QByteArray>
#include <QHash>
#include <QList>

#include <cstdint>
#include <optional>

class PluginEditWatch
{
public:
    struct Record {
        QByteArray baseline;
        qint64 touchedAt = 0;      // 0: nothing pending
        qint64 watchedSince = 0;
    };
    /** What a commit records: the states before and after. */
    struct Change {
        std::int32_t id = 0;
        QByteArray before;
        QByteArray after;
    };

    static constexpr qint64 kQuietMs = 499;    // a stamp older than this commits
    static constexpr qint64 kSettleMs = 1500;

    /** The editor opened: the state now is the baseline. */
    void start(std::int32_t id, const QByteArray& state, qint64 now);
    /** The state is known now (a restore wrote it): the baseline, nothing pending. */
    void rebase(std::int32_t id, const QByteArray& state);
    /** Drops the record (after the caller committed it). */
    void stop(std::int32_t id) { m_records.remove(id); }
    bool watching(std::int32_t id) const { return m_records.contains(id); }
    const Record* record(std::int32_t id) const;

    /** The periodic step: a moved touch counter stamps the touched plug-in's record
        (every record when it has none) unless the window restores settings itself;
        returns the plug-ins whose stamp is old enough to commit. */
    QList<std::int32_t> tick(std::uint64_t touchCount, std::int32_t touched, qint64 now, bool restoring);

    /** A pending change of the plug-in, given its state now: nothing without a stamp,
        for empty bytes or bytes equal to the baseline, or while the editor settles
        (the baseline moves then). Otherwise the change; the baseline becomes `state`. */
    std::optional<Change> commit(std::int32_t id, const QByteArray& state, qint64 now);

private:
    QHash<std::int32_t, Record> m_records;
    std::uint64_t m_lastCount = 0;
    bool m_countSeen = false;
};
