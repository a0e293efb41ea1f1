// What the overlay lists: the rail rows and card groups of browse mode, the
// scored rows of a typed query, and the switch between the two.
#include "ui/browser/spotlight/SpotlightOverlay.h"

#include "plugins/scan/PluginPreferences.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/theme/control_kit.h"

#include <QLineEdit>
#include <QMap>
#include <QAction>
#include <QMenu>

#include <algorithm>

namespace spotlight {

// Turns the plug-in entries into lists of indices into m_entries and hands them to the views. In
// browse mode rebuildPluginList applies kind, format and maker, then fills the rail and the grid
// from one sorted list. With text in the field, or with m_alwaysResults set, refreshResults fills
// the result list instead and looks at neither kind nor filters. queryChanged picks the mode,
// while setKind, chooseSection and applyFilterChoice each change one piece of state and rebuild
// the browse side. The indices hold only as long as m_entries keeps its order.
int recentRank(const QString& key)
{
    if (key.isEmpty())
        return -1;
    return int(recentPluginIds().indexOf(key));
}

// An entry may be remembered under its key or its pathKey, and the better, smaller rank wins: 5
// and 2 give 2. The checks for negatives come first because std::min of -1 and 3 would report a
// used entry as never used.
int entryRecentRank(const Entry& entry)
{
    const int a = recentRank(entry.key);
    const int b = recentRank(entry.pathKey);
    if (a < 0)
        return b;
    if (b < 0)
        return a;
    return std::min(a, b);
}

bool isFavouritePlugin(const QString& key)
{
    return !key.isEmpty() && plugins::favorites().keys.contains(key);
}

namespace {

// Names compare without regard to case, and the format settles ties, so one plug-in present in two
// formats keeps a fixed order.
bool nameLess(const Entry& a, const Entry& b)
{
    const int c = a.name.compare(b.name, Qt::CaseInsensitive);
    if (c != 0)
        return c < 0;
    return a.format < b.format;
}

bool builtInFirstLess(const Entry& a, const Entry& b)
{
    const bool ab = a.format == QLatin1String("Built in");
    const bool bb = b.format == QLatin1String("Built in");
    // When just one of the two is built in, ab is true exactly if that one is a, which puts it
    // first. Otherwise the names decide.
    if (ab != bb)
        return ab;
    return nameLess(a, b);
}

} // namespace

bool Overlay::matchesKind(const Entry& e) const
{
    // Kind 0 lists effects, 1 instruments and 2 both.
    return m_kind == 2 || e.isInstrument == (m_kind == 1);
}

bool Overlay::passesFilters(const Entry& e) const
{
    return (m_formatFilter.isEmpty() || m_formatFilter == e.format)
           && (m_makerFilter.isEmpty() || m_makerFilter == e.maker);
}

void Overlay::setKind(int kind)
{
    if (kind == m_kind || kind < 0 || kind > 2 || m_options->locked)
        return;
    m_kind = kind;
    if (m_hooks.kindChanged) {
        m_hooks.kindChanged(kind);
        relayout();
    }
    // The fade is started before the rebuild, while the grid still holds the old cards.
    fadeGrid();
    rebuildPluginList();
    m_options->kick();
    m_options->update();
    updateSearchRow();
}

void Overlay::chooseSection(const QString& key)
{
    if (key == m_section)
        return;
    m_section = key;
    fadeGrid();
    rebuildPluginList();
}

void Overlay::rebuildPluginList()
{
    const auto byBuiltInFirst = [this](int a, int b) { return builtInFirstLess(m_entries[a], m_entries[b]); };
    QList<int> v;
    for (int i = 0; i < m_entries.size(); ++i)
        if (matchesKind(m_entries[i]) && passesFilters(m_entries[i]))
            v.append(i);
    // The lists split off below take over this order, so favourites and categories need no sort of
    // their own. Only the recent list and the name section are sorted again.
    std::sort(v.begin(), v.end(), byBuiltInFirst);

    QList<int> recent;
    QList<int> favourites;
    QMap<QString, QList<int>> byCategory;
    for (int i : std::as_const(v)) {
        if (entryRecentRank(m_entries[i]) >= 0)
            recent.append(i);
        if (isFavouritePlugin(m_entries[i].key))
            favourites.append(i);
        byCategory[m_entries[i].category].append(i);
    }
    std::sort(recent.begin(), recent.end(),
              [this](int a, int b) { return entryRecentRank(m_entries[a]) < entryRecentRank(m_entries[b]); });

    const QString all = m_kind == 0 ? QStringLiteral("All effects")
                        : m_kind == 1 ? QStringLiteral("All instruments")
                                      : QStringLiteral("Everything");
    // These rows stay even at a count of 0, so the fixed sections can always be chosen. The counts
    // are taken after kind and filters have been applied.
    QList<RailView::Row> rows = {
        { false, QStringLiteral("all"), all, int(v.size()) },
        { false, QStringLiteral("fav"), QStringLiteral("Favourites"), int(favourites.size()) },
        { false, QStringLiteral("recent"), QStringLiteral("Recently used"), int(recent.size()) },
        { false, QStringLiteral("name"), QStringLiteral("By name"), int(v.size()) },
        { false, QStringLiteral("maker"), QStringLiteral("By maker"), int(v.size()) },
        { true, QString(), QStringLiteral("What it does"), 0 },
    };
    for (const Category& c : categoryTable()) {
        // value() returns an empty list for a category without entries and, unlike operator[],
        // adds nothing to the map.
        const QList<int> list = byCategory.value(c.key);
        if (!list.isEmpty())
            rows.append({ false, c.key, c.label, int(list.size()) });
    }
    // A filter can empty the chosen category, and its row is then gone. The section falls back to
    // the maker row, which is always there, before the rail and the groups below use it.
    if (std::none_of(rows.begin(), rows.end(), [this](const RailView::Row& r) { return !r.header && r.key == m_section; }))
        m_section = QStringLiteral("maker");
    m_rail->setRows(rows, m_section);

    QList<GridView::Group> groups;
    const auto count = [](const QList<int>& l) { return QString::number(l.size()); };
    if (m_section == QLatin1String("all")) {
        if (!recent.isEmpty())
            groups.append({ QStringLiteral("Recently used"), QString(), recent.mid(0, 8) });
        if (!favourites.isEmpty())
            groups.append({ QStringLiteral("Favourites"), count(favourites), favourites });
        for (const Category& c : categoryTable()) {
            const QList<int> list = byCategory.value(c.key);
            if (!list.isEmpty())
                groups.append({ c.label, count(list), list });
        }
    } else if (m_section == QLatin1String("fav")) {
        groups.append({ QStringLiteral("Favourites"), count(favourites), favourites });
    } else if (m_section == QLatin1String("recent")) {
        groups.append({ QStringLiteral("Recently used"), QStringLiteral("newest first"), recent });
    } else if (m_section == QLatin1String("name")) {
        // The copy is needed because v puts built-in entries first. Groups are made by comparing
        // with the last one only, which works on names in plain alphabetical order.
        QList<int> named = v;
        std::sort(named.begin(), named.end(), [this](int a, int b) { return nameLess(m_entries[a], m_entries[b]); });
        for (int i : std::as_const(named)) {
            const QString& n = m_entries[i].name;
            // Names that are empty or start with anything but a letter go under "#": "4Tune",
            // "Alpha" and "atlas" give the groups "#" and "A".
            const QString initial = !n.isEmpty() && n[0].isLetter() ? QString(n[0].toUpper()) : QStringLiteral("#");
            if (groups.isEmpty() || groups.last().title != initial)
                groups.append({ initial, QString(), {} });
            groups.last().entries.append(i);
        }
        for (GridView::Group& g : groups)
            g.subtitle = count(g.entries);
    } else if (m_section == QLatin1String("maker")) {
        // The lower-cased key merges spellings that differ only in case, and the first spelling
        // met becomes the title. QMap iterates by key, so the groups come out in alphabetical
        // order.
        QMap<QString, GridView::Group> makers; // by lower-cased maker
        QList<int> unknown;
        for (int i : std::as_const(v)) {
            const QString maker = m_entries[i].maker.trimmed();
            if (maker.isEmpty()) {
                unknown.append(i);
                continue;
            }
            GridView::Group& g = makers[maker.toLower()];
            if (g.title.isEmpty())
                g.title = maker;
            g.entries.append(i);
        }
        // One maker is lifted to the front, and the loop below skips it so that it isn't listed
        // twice.
        const auto it = makers.constFind(QStringLiteral("morvellan"));
        if (it != makers.constEnd())
            groups.append(*it);
        for (auto m = makers.constBegin(); m != makers.constEnd(); ++m)
            if (m.key() != QLatin1String("morvellan"))
                groups.append(*m);
        if (!unknown.isEmpty())
            groups.append({ QStringLiteral("Maker not known"), QString(), unknown });
        for (GridView::Group& g : groups)
            g.subtitle = count(g.entries);
    } else {
        // What is left is a category key, and the fallback above has made sure that it has a row
        // and so at least one entry.
        const QList<int> list = byCategory.value(m_section);
        groups.append({ categoryLabel(m_section), count(list), list });
    }

    m_options->kindIndex = m_kind;
    m_options->formatLabel = m_formatFilter;
    m_options->makerLabel = m_makerFilter;
    m_options->update();
    m_grid->setGroups(groups);
    updateSearchRow();
}

void Overlay::refreshResults()
{
    const QString typed = m_field->text().trimmed();
    const QString q = typed.toLower();
    QList<ResultsView::Row> rows;
    if (!q.isEmpty()) {
        // Empty parts must go: two spaces in a row would otherwise give an empty token, which
        // every name starts with and which would add 100 points.
        const QStringList tokens = q.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        struct Match {
            int index;
            int score;
            bool nameOnly;
            QString note;
        };
        QList<Match> matches;
        for (int i = 0; i < m_entries.size(); ++i) {
            const Entry& e = m_entries[i];
            const QString n = e.name.toLower();
            const QString m = e.maker.toLower();
            const QString f = e.format.toLower();
            const QStringList words = categoryWords(e.category);
            int score = 0;
            bool nameOnly = true;
            bool matched = true;
            QString note;
            // Each token scores by the first rule it fits and the scores add up: "warm del" on
            // "Warm Delay" gets 100 for the start of the name and 80 for the start of a later
            // word, 180 in all. A token that fits nowhere drops the entry, however well the others
            // did.
            for (const QString& t : tokens) {
                if (n.startsWith(t)) {
                    score += 100;
                } else if (n.contains(QLatin1Char(' ') + t) || n.contains(QLatin1Char('-') + t)) {
                    score += 80;
                } else if (n.contains(t)) {
                    score += 60;
                } else {
                    // A single token found outside the name is enough to move the entry to the
                    // second group.
                    nameOnly = false;
                    if (m.startsWith(t) || m.contains(QLatin1Char(' ') + t)) {
                        score += 35;
                        note = e.maker;
                    } else if (f == t) {
                        score += 20;
                    } else {
                        // The category's words match by their beginning, and the word that was hit
                        // becomes the note that tells why the row is listed. A later token can
                        // replace the note.
                        const auto w = std::find_if(words.begin(), words.end(), [&t](const QString& x) { return x.startsWith(t); });
                        if (w == words.end()) {
                            matched = false;
                            break;
                        }
                        score += 30;
                        note = *w;
                    }
                }
            }
            if (!matched)
                continue;
            if (isFavouritePlugin(e.key))
                score += 15;
            const int r = entryRecentRank(e);
            // Rank 0 adds 12, rank 11 adds 1 and anything older nothing. With the 15 for a
            // favourite that makes up to 27, enough to lift a later-word match at 80 over a plain
            // start-of-name match at 100.
            if (r >= 0)
                score += std::max(0, 12 - r);
            // The result row shows the maker on its second line already, so a note with the same
            // text would repeat it.
            if (note == e.maker)
                note.clear();
            matches.append({ i, score, nameOnly, note });
        }
        std::sort(matches.begin(), matches.end(), [this](const Match& a, const Match& b) {
            if (a.score != b.score)
                return a.score > b.score;
            return builtInFirstLess(m_entries[a.index], m_entries[b.index]);
        });
        QList<Match> names;
        QList<Match> others;
        // Splitting keeps the sorted order within each group, but a match by name alone comes
        // before the others even when its score is lower.
        for (const Match& m : std::as_const(matches))
            (m.nameOnly ? names : others).append(m);
        if (!names.isEmpty()) {
            rows.append({ true, QStringLiteral("Names"), -1, QString() });
            for (const Match& m : std::as_const(names))
                rows.append({ false, QString(), m.index, m.note });
        }
        if (!others.isEmpty()) {
            rows.append({ true, names.isEmpty() ? QStringLiteral("By maker or what it does") : QStringLiteral("Also"), -1,
                          QString() });
            for (const Match& m : std::as_const(others))
                rows.append({ false, QString(), m.index, m.note });
        }
        QString empty = QStringLiteral("No plug-ins match \u201C") + typed + QStringLiteral("\u201D");
        if (m_hooks.rescan)
            empty += QStringLiteral(" - just installed it? Press F5 to rescan");
        // Nothing matched, so the names of the other kind are tried. The first one that contains
        // every token replaces the message with a hint on where it can be found.
        if (rows.isEmpty()) {
            for (const QString& name : m_hooks.otherKindNames) {
                const QString lower = name.toLower();
                if (!std::all_of(tokens.begin(), tokens.end(), [&lower](const QString& t) { return lower.contains(t); }))
                    continue;
                // The arg overload with several strings fills all places in one pass, so a "%2"
                // inside a plug-in name is not taken for a placeholder.
                if (m_hooks.switchShortcut.isEmpty())
                    empty = QStringLiteral("%1 is %2. This list shows %3 only.")
                                .arg(name, m_hooks.otherKindNoun,
                                     m_hooks.otherKindPlural == QLatin1String("instruments") ? QStringLiteral("effects")
                                                                                             : QStringLiteral("instruments"));
                else
                    empty = QStringLiteral("%1 is %2 - press %3 to add %4")
                                .arg(name, m_hooks.otherKindNoun,
                                     m_hooks.switchShortcut.toString(QKeySequence::NativeText), m_hooks.otherKindPlural);
                break;
            }
        }
        m_results->emptyText = empty;
        m_results->setRows(rows);
        return;
    }

    // With no query every entry is listed. A favourite or recent entry appears in its own section
    // and again in the alphabetical ones.
    QList<int> builtIn;
    QList<int> other;
    QList<int> favourites;
    QList<int> recent;
    for (int i = 0; i < m_entries.size(); ++i) {
        (m_entries[i].format == QLatin1String("Built in") ? builtIn : other).append(i);
        if (isFavouritePlugin(m_entries[i].key))
            favourites.append(i);
        if (entryRecentRank(m_entries[i]) >= 0)
            recent.append(i);
    }
    const auto byName = [this](int a, int b) { return nameLess(m_entries[a], m_entries[b]); };
    std::sort(builtIn.begin(), builtIn.end(), byName);
    std::sort(other.begin(), other.end(), byName);
    std::sort(favourites.begin(), favourites.end(),
              [this](int a, int b) { return builtInFirstLess(m_entries[a], m_entries[b]); });
    std::sort(recent.begin(), recent.end(),
              [this](int a, int b) { return entryRecentRank(m_entries[a]) < entryRecentRank(m_entries[b]); });
    const auto section = [&rows](const QString& title, const QList<int>& list) {
        if (list.isEmpty())
            return;
        rows.append({ true, title, -1, QString() });
        for (int i : list)
            rows.append({ false, QString(), i, QString() });
    };
    section(QStringLiteral("Favourites"), favourites);
    section(QStringLiteral("Recently used"), recent.mid(0, 8));
    section(QStringLiteral("Morvellan"), builtIn);
    section(builtIn.isEmpty() ? QStringLiteral("Everything, A to Z") : QStringLiteral("Everything else, A to Z"), other);
    m_results->setRows(rows);
}

void Overlay::queryChanged(bool animate)
{
    // Text made only of blanks counts as no query.
    const bool results = !m_field->text().trimmed().isEmpty() || m_alwaysResults;
    if (results != m_queryTyped) {
        if (animate) {
            // The fade is set up before m_queryTyped and the layout change. With the panel from
            // 100 to 700 and no hint it covers y 165 to 654, and the strip updated further down
            // starts at 653 and reaches the bottom edge.
            const QRect p = panelRect();
            const int top = p.top() + (m_hint.isEmpty() ? 0 : 30);
            fadeOutRegion(QRectF(p.left() + 1, top + 65, p.width() - 2, p.bottom() - top - 111), results ? -8 : 8, 170);
        }
        m_queryTyped = results;
        relayout();
        if (animate)
            (results ? static_cast<void>(m_results->restartReveal()) : m_grid->restartReveal());
        const QRect p = panelRect();
        update(QRect(p.left(), p.bottom() - 47, p.width(), 48));
    }
    // This runs for every edit, not just for a switch of mode. Going back to browse mode needs no
    // refresh, since the grid still has the groups of its last rebuild.
    if (m_queryTyped)
        refreshResults();
    updateSearchRow();
}

QMenu* Overlay::buildFilterMenu(bool formats, QWidget* parent) const
{
    QStringList values;
    for (const Entry& e : m_entries) {
        // The choices follow the kind but not the other filter, so a format can be offered that
        // yields nothing for the chosen maker.
        if (!matchesKind(e))
            continue;
        const QString& v = formats ? e.format : e.maker;
        if (!v.isEmpty() && !values.contains(v))
            values.append(v);
    }
    std::sort(values.begin(), values.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    const QString& current = formats ? m_formatFilter : m_makerFilter;
    auto* menu = new QMenu(parent);
    menu->setStyleSheet(uikit::menuStyleSheet());
    QAction* first = menu->addAction(formats ? QStringLiteral("All formats") : QStringLiteral("Any maker"));
    first->setCheckable(true);
    first->setChecked(current.isEmpty());
    first->setData(QString());
    menu->addSeparator();
    for (const QString& v : std::as_const(values)) {
        // QMenu reads a single "&" as a shortcut mark, so it is doubled for display. The data
        // keeps the plain value, which passesFilters compares with the entries.
        QAction* a = menu->addAction(QString(v).replace(QLatin1Char('&'), QStringLiteral("&&")));
        a->setCheckable(true);
        a->setChecked(v == current);
        a->setData(v);
    }
    return menu;
}

void Overlay::applyFilterChoice(bool formats, const QString& value)
{
    QString& filter = formats ? m_formatFilter : m_makerFilter;
    if (value == filter)
        return;
    filter = value;
    fadeGrid();
    rebuildPluginList();
}

void Overlay::showFilterMenu(bool formats, const QPoint& globalPos)
{
    QMenu* menu = buildFilterMenu(formats, this);
    QAction* chosen = menu->exec(globalPos);
    // The choice that clears a filter carries an empty string, so the value alone can't tell it
    // from a dismissed menu. The value is read before the menu, which owns the action, is given up
    // for deletion.
    const bool picked = chosen != nullptr;
    const QString value = picked ? chosen->data().toString() : QString();
    menu->deleteLater();
    m_field->setFocus();
    if (picked)
        applyFilterChoice(formats, value);
}

} // namespace spotlight
