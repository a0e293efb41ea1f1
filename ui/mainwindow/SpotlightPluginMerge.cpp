// The merge of fresh catalogue entries into the search overlay's plug-in list.
#include "ui/browser/SpotlightOverlay.h"

#include <QHash>

namespace spotlight {

namespace {

QString entryKey(const Entry& e)
{
    return e.text[1] + QLatin1Char('|') + e.text[2];
}

} // namespace

// Each fresh entry either updates the row with the same key or is appended. Counts and duplicate
// marks are worked out again only if something really changed.
void Overlay::mergePluginEntries(const QList<Entry>& fresh)
{
    QHash<QString, qsizetype> index;
    for (qsizetype i = 0; i < entries.size(); ++i)
        index.insert(entryKey(entries[i]), i); // a repeated key keeps the later position

    bool changed = false;
    for (Entry entry : fresh) {
        // Filled in before the comparison below, which must see the same text that would be
        // stored.
        if (entryTextProvider)
            entry.text[4] = entryTextProvider(entry);
        const QString key = entryKey(entry);
        const auto found = index.constFind(key);
        if (found != index.constEnd()) {
            Entry& existing = entries[*found];
            if (existing.instrument == entry.instrument && existing.text[9] == entry.text[9]
                && existing.text[4] == entry.text[4] && existing.text[5] == entry.text[5])
                continue;
            existing.instrument = entry.instrument;
            existing.text[9] = entry.text[9];
            existing.text[4] = entry.text[4];
            existing.text[5] = entry.text[5];
            changed = true;
        } else {
            // The size before the append is the new row's position; indexing it lets a later
            // repeat of the key in the same batch update this row instead of adding another.
            index.insert(key, entries.size());
            entries.append(entry);
            changed = true;
        }
    }
    if (!changed)
        return;

    header->instruments = 0;
    header->effects = 0;
    QHash<QString, int> names;
    for (const Entry& e : entries) {
        ++(e.instrument ? header->instruments : header->effects);
        ++names[e.text[0].toLower()];
    }
    // This needs a second pass, because a name's count is final only after the whole list is read.
    // Case is ignored, so "Echo" and "echo" both count as duplicates.
    for (Entry& e : entries)
        e.duplicateName = names.value(e.text[0].toLower()) > 1;

    header->repaintCounts();
    if (rebuilding) {
        if (showingQueryResults)
            refreshResults();
        else
            rebuildPluginList();
        rebuilding = false;
        placePanel();
    }
}

} // namespace spotlight
