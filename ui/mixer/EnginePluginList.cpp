/*
 * Builds the id and name lists of the engine's plug-in instances and turns such a list into
 * display labels. The listing without arguments installs nameOf in the engine, runs the query
 * overload on the engine's own lister, then appends instances of the in-house host that this did
 * not return. Both parts pass through withoutHidden, which reads the ids that hiddenPluginIds()
 * hands out for editing. Labelling is a separate step on pairs of the same form.
 */
#include "ui/mixer/EnginePluginList.h"

#include "engine/mixer/ChannelRouting.h"
#include "plugins/mvphost/InHousePluginHost.h"
#include "plugins/router/BackendInstanceNames.h"
#include "ui/plugins/InstanceNames.h"

#include <QSet>

#include <algorithm>
#include <cstring>

namespace {

/** The name the instance's back end gives it. */
void nameOf(std::int32_t id, char* out, int width)
{
    out[0] = '\0';
    const std::string name = engine::backendInstanceName(id);
    // One byte of the width is kept for the terminator, so width must be at least 1. With width
    // 128 and a two-byte character at bytes 126 and 127, n starts at 127, sees a continuation byte
    // there and steps back to 126, dropping the whole character.
    std::size_t n = std::min<std::size_t>(name.size(), std::size_t(width - 1));
    // Never end inside a UTF-8 character.
    while (n > 0 && n < name.size() && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80)
        --n;
    std::memcpy(out, name.data(), n);
    out[n] = '\0';
}

QList<QPair<std::int32_t, QString>> withoutHidden(QList<QPair<std::int32_t, QString>> list)
{
    const std::vector<std::int32_t>& hidden = hiddenPluginIds();
    if (hidden.empty())
        return list;
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&hidden](const QPair<std::int32_t, QString>& p) {
                                  return std::find(hidden.begin(), hidden.end(), p.first) != hidden.end();
                              }),
               list.end());
    return list;
}

} // namespace

QList<QPair<std::int32_t, QString>> listEnginePlugins(const PluginInstanceQuery& query)
{
    constexpr int kWidth = 128;
    int room = 256;
    std::vector<std::int32_t> ids;
    std::vector<char> names;
    int count = 0;
    // A full buffer cannot be told from a cut-off list, so only count < room proves that
    // everything fitted. With 300 instances the first pass fills all 256 places and the second,
    // with room for 512, returns 300.
    for (;;) {
        ids.assign(std::size_t(room), 0);
        names.assign(std::size_t(room) * kWidth, '\0');
        count = query ? query(ids.data(), names.data(), kWidth, room) : 0;
        count = std::clamp(count, 0, room);
        if (count < room || room > 65535)
            break;
        room *= 2;
    }
    QList<QPair<std::int32_t, QString>> list;
    list.reserve(count);
    for (int i = 0; i < count; ++i) {
        const char* name = names.data() + std::size_t(i) * kWidth;
        // Each name has its own 128-byte cell; the length limit keeps an unterminated one from
        // running into the next cell.
        list.append({ ids[std::size_t(i)], QString::fromUtf8(name, int(strnlen(name, kWidth - 1))) });
    }
    return withoutHidden(list);
}

QList<QPair<std::int32_t, QString>> listEnginePlugins()
{
    engine::setPluginInstanceNamer(&nameOf);
    QList<QPair<std::int32_t, QString>> list = listEnginePlugins(&engine::listPluginInstances);
    // Hidden ids are already gone from this set, so the host's list can bring them back; that is
    // why extra is filtered again below.
    QSet<std::int32_t> listed;
    for (const auto& p : list)
        listed.insert(p.first);
    // The in-house host's instances also while its back end is not registered with the engine.
    QList<QPair<std::int32_t, QString>> extra;
    for (const auto& [id, name] : morvellan::plugins::InHousePluginHost::instance().instanceList())
        if (!listed.contains(id))
            extra.append({ id, QString::fromStdString(name).left(127) });
    return list + withoutHidden(extra);
}

// Returns the list itself, not a copy: a caller's change takes effect at the next listing.
std::vector<std::int32_t>& hiddenPluginIds()
{
    static std::vector<std::int32_t> ids;
    return ids;
}

QHash<std::int32_t, QString> uniquePluginLabels(const QList<QPair<std::int32_t, QString>>& pairs)
{
    QList<QPair<std::int32_t, QString>> sorted = pairs;
    // Numbering follows the ids, so the order of the input does not change the labels.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<QString> base;
    base.reserve(sorted.size());
    QHash<QString, int> occurs;
    for (const auto& [id, name] : sorted) {
        QString label = pluginui::givenInstanceName(id);
        if (label.isEmpty())
            label = name;
        if (label.isEmpty())
            label = QStringLiteral("Plugin %1").arg(id);
        base.append(label);
        ++occurs[label];
    }
    QHash<QString, int> seen;
    QHash<std::int32_t, QString> out;
    // Ids 7, 3 and 9 all named Comp become Comp for 3, Comp #2 for 7 and Comp #3 for 9.
    for (int i = 0; i < sorted.size(); ++i) {
        const int n = ++seen[base[i]];
        out.insert(sorted[i].first, n >= 2 && occurs.value(base[i]) > 1 ? QStringLiteral("%1 #%2").arg(base[i]).arg(n)
                                                                        : base[i]);
    }
    return out;
}
