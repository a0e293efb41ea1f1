#pragma once
// The restore of a project's plug-ins across event-loop passes, one record per
// pass: the job's state and the callbacks queued for its end, which run in
// order when it finishes. [[ gui_thread ]]

#include "model/ProjectState.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class PluginRestoreJob
{
public:
    void addCallback(std::function<void()> callback) { m_callbacks.push_back(std::move(callback)); }
    /** Runs the callbacks in order, once. */
    void finish()
    {
        m_finished = true;
        std::vector<std::function<void()>> callbacks;
        callbacks.swap(m_callbacks);
        for (auto& c : callbacks)
            c();
    }

    bool finished() const { return m_finished; }

    qint64 jobId = 0;
    std::uint64_t generation = 0;                // the window's load generation at the start
    morvellan::ProjectState state;
    QList<morvellan::PluginState> plugins;       // sorted by channel, slot, rack chain, rack slot
    int nextIndex = 0;
    QList<int> outOfProcessIds;
    std::shared_ptr<QMap<std::int32_t, std::int32_t>> idMap; // the window's id map while the job runs
    QMap<std::int32_t, std::int32_t> placeholders; // saved id to its placeholder, as the job began
    QString projectFolder;
    qint64 startMs = 0;                          // the window's restore clock at the start
    qint64 pauseMs = 0;
    QList<QPair<QString, qint64>> timings;       // (name field, load ms)
    int lastAnnouncedIndex = -1;
    qint64 backgroundWaitMs = 0;
    int backgroundSetups = 0;

private:
    bool m_finished = false;
    std::vector<std::function<void()>> m_callbacks;
};

namespace pluginrestore {

inline constexpr std::int32_t kPlaceholderFirst = 1980000000;
inline constexpr std::int32_t kPlaceholderLast = 1989999999;

/** Placeholder id to the live id its plug-in got. */
using PlaceholderTable = QHash<std::int32_t, std::int32_t>;

/** A placeholder's live id once its restore finished; ids outside the placeholder
    range and placeholders without an entry as they are. [[ any_thread ]] */
std::int32_t resolvePlaceholder(std::int32_t id);

/** Adds the pairs to the process-wide table (a new table is published whole). [[ gui_thread ]] */
void publishPlaceholders(const PlaceholderTable& pairs);

/** No table any more (a cleared project). [[ gui_thread ]] */
void releasePlaceholders();

} // namespace pluginrestore
