/*
 * Maps placeholder ids to live ids through a shared table that is not modified after it is
 * published, so readers on any thread see one complete table.
 */
#include "ui/mainwindow/plugins/PluginRestoreJob.h"

#include <atomic>

namespace pluginrestore {

namespace {

std::atomic<std::shared_ptr<const PlaceholderTable>>& table()
{
    static std::atomic<std::shared_ptr<const PlaceholderTable>> current;
    return current;
}

} // namespace

std::int32_t resolvePlaceholder(std::int32_t id)
{
    if (id < kPlaceholderFirst || id > kPlaceholderLast)
        return id;
    // The local pointer keeps this table alive even if it is replaced or released during the
    // lookup.
    const std::shared_ptr<const PlaceholderTable> now = table().load(std::memory_order_acquire);
    return now ? now->value(id, id) : id;
}

void publishPlaceholders(const PlaceholderTable& pairs)
{
    // Load, copy and store are not one atomic step, so two publishing threads could lose each
    // other's pairs.
    const std::shared_ptr<const PlaceholderTable> old = table().load(std::memory_order_acquire);
    auto next = std::make_shared<PlaceholderTable>(old ? *old : PlaceholderTable());
    for (auto it = pairs.cbegin(); it != pairs.cend(); ++it)
        next->insert(it.key(), it.value());
    table().store(std::move(next), std::memory_order_release);
}

void releasePlaceholders()
{
    table().store(nullptr, std::memory_order_release);
}

} // namespace pluginrestore
