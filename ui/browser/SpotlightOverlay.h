#pragma once
// The search overlay, as far as its plug-in list goes: its entries in the order
// they were first added, the header with the instrument and effect counters,
// and the steps that redraw the plug-in part.

#include <QList>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>

namespace spotlight {

/** One entry: a row of texts and two flags. Plug-in entries use text 0 (name),
    1 (file path), 2 (plug-in key), 4 (provider text), 5 (maker) and 9 (category). */
struct Entry {
    std::array<QString, 10> text;
    bool instrument = false;
    bool duplicateName = false;
};

/** The header line over the plug-in results. */
class OverlayHeader : public QWidget
{
public:
    explicit OverlayHeader(QWidget* parent = nullptr) : QWidget(parent) {}
    int instruments = 0;
    int effects = 0;
    int repaints = 0;
    void repaintCounts() { ++repaints; update(); }
};

class Overlay : public QWidget
{
public:
    explicit Overlay(QWidget* parent = nullptr) : QWidget(parent), header(new OverlayHeader(this)) {}

    /** Merges fresh catalogue entries into the list: entries keep their place,
        changed facts are replaced, new entries are appended. */
    void mergePluginEntries(const QList<Entry>& fresh);

    /** Filters and groups the plug-in results for the typed query. */
    void refreshResults() { ++resultRefreshes; }
    /** Rebuilds the plug-in part from the full list. */
    void rebuildPluginList() { ++listRebuilds; }
    /** Places the panel again after a rebuild. */
    void placePanel() { ++placements; }

    QList<Entry> entries;
    std::function<QString(const Entry&)> entryTextProvider;
    OverlayHeader* header;
    bool showingQueryResults = false;
    bool rebuilding = false;

    int resultRefreshes = 0;
    int listRebuilds = 0;
    int placements = 0;
};

} // namespace spotlight
