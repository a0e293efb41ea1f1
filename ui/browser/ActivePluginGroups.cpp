/*
 * Sorts live instances into groups by format and cleaned name, then derives a display name for
 * each instance from those groups.
 */
#include "ui/browser/ActivePluginGroups.h"

#include <algorithm>

QString pluginGroupDisplayName(const QString& name)
{
    const QString simple = name.simplified();
    const int hash = simple.lastIndexOf(QLatin1Char('#'));
    // "Synth #12" becomes "Synth", while "Synth#2", "Synth #", "Synth #2b" and "#3" stay whole,
    // because a name, a space and at least one digit are required.
    if (hash > 0 && hash + 1 < simple.size() && simple.at(hash - 1).isSpace()) {
        bool digits = true;
        for (int i = hash + 1; i < simple.size() && digits; ++i)
            digits = simple.at(i).isDigit();
        if (digits)
            return simple.left(hash).trimmed();
    }
    return simple;
}

QList<ActivePluginGroup> buildActivePluginGroups(const QList<ActivePluginEntry>& entries)
{
    QList<ActivePluginGroup> groups;
    // Holds positions in groups, not pointers, because appending may move the elements.
    QHash<QString, int> byKey;
    for (const ActivePluginEntry& e : entries) {
        const QString display = pluginGroupDisplayName(e.name);
        const QString key = e.format.toCaseFolded() + QChar(0x1F) + display.toCaseFolded();
        const auto it = byKey.constFind(key);
        if (it != byKey.constEnd()) {
            groups[*it].instanceIds.append(e.pluginId);
            continue;
        }
        byKey.insert(key, int(groups.size()));
        groups.append({ key, display, e.format, { e.pluginId }, false });
    }
    // Needs the finished list: "EQ" in two formats makes two groups, and both become ambiguous.
    QHash<QString, int> perName;
    for (const ActivePluginGroup& g : groups)
        ++perName[g.name.toCaseFolded()];
    for (ActivePluginGroup& g : groups)
        g.ambiguous = perName.value(g.name.toCaseFolded()) > 1;
    return groups;
}

QHash<std::int32_t, QString> instanceDisplayNames(const QList<ActivePluginGroup>& groups,
                                                  const QList<ActivePluginEntry>& entries,
                                                  const QHash<std::int32_t, QString>& givenNames)
{
    QHash<std::int32_t, QString> names;
    for (const ActivePluginEntry& e : entries)
        names.insert(e.pluginId, e.name);
    for (const ActivePluginGroup& g : groups) {
        // A lone instance keeps its entry name, and its given name is not looked up.
        if (g.instanceIds.size() < 2)
            continue;
        QList<std::int32_t> ids = g.instanceIds;
        std::sort(ids.begin(), ids.end());
        // Given names still use up a number: ids 4, 7 and 9 with 7 named "Lead" become "EQ #1",
        // "Lead" and "EQ #3".
        for (int n = 0; n < ids.size(); ++n) {
            const QString given = givenNames.value(ids[n]);
            names.insert(ids[n], given.isEmpty() ? QStringLiteral("%1 #%2").arg(g.name).arg(n + 1) : given);
        }
    }
    return names;
}
