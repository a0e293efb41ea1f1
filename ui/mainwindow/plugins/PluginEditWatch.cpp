/*
 * Turns a running count of touches into finished state changes, each with the state before and
 * after. start sets an instance's baseline, tick marks touched instances and lists those that have
 * been quiet long enough, and commit compares a fresh state with the baseline and moves it
 * forward. tick needs regular calls, as it sees a touch only as a difference between two counts.
 */
#include "ui/mainwindow/plugins/PluginEditWatch.h"

#include <algorithm>

void PluginEditWatch::start(std::int32_t id, const QByteArray& state, qint64 now)
{
    m_records.insert(id, Record { state, 0, now });
}

void PluginEditWatch::rebase(std::int32_t id, const QByteArray& state)
{
    const auto it = m_records.find(id);
    if (it == m_records.end())
        return;
    it->baseline = state;
    it->touchedAt = 0;
}

const PluginEditWatch::Record* PluginEditWatch::record(std::int32_t id) const
{
    const auto it = m_records.constFind(id);
    return it == m_records.constEnd() ? nullptr : &it.value();
}

QList<std::int32_t> PluginEditWatch::tick(std::uint64_t touchCount, std::int32_t touched, qint64 now, bool restoring)
{
    QList<std::int32_t> due;
    if (m_records.isEmpty()) {
        m_lastCount = touchCount;
        m_countSeen = true;
        return due;
    }
    // The first count seen is only a reference and marks nothing.
    const bool moved = m_countSeen && touchCount != m_lastCount;
    m_lastCount = touchCount;
    m_countSeen = true;
    // Touches during a restore are counted but not marked. A touched id without a record marks
    // each watched instance, and commit later drops those whose state is the same.
    if (moved && !restoring) {
        auto it = m_records.find(touched);
        if (it != m_records.end())
            it->touchedAt = now;
        else
            for (Record& r : m_records)
                r.touchedAt = now;
    }
    for (auto it = m_records.cbegin(); it != m_records.cend(); ++it)
        if (it->touchedAt != 0 && now - it->touchedAt > kQuietMs)
            due.append(it.key());
    std::sort(due.begin(), due.end());
    return due;
}

std::optional<PluginEditWatch::Change> PluginEditWatch::commit(std::int32_t id, const QByteArray& state, qint64 now)
{
    auto it = m_records.find(id);
    if (it == m_records.end() || it->touchedAt == 0)
        return std::nullopt;
    // Cleared before the checks, so tick stops listing the instance even when no change results.
    it->touchedAt = 0;
    if (state.isEmpty() || state == it->baseline)
        return std::nullopt;
    // A change soon after start becomes the new baseline without being reported; a watchedSince of
    // 0 turns this off.
    if (it->watchedSince != 0 && now - it->watchedSince < kSettleMs) {
        it->baseline = state;
        return std::nullopt;
    }
    Change change { id, it->baseline, state };
    it->baseline = state;
    return change;
}
