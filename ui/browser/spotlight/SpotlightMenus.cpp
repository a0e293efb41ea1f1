// The overlay's menus (an entry's menu, the destination menu), favourites,
// category overrides and the merge of fresh catalogue entries.
#include "ui/browser/spotlight/SpotlightOverlay.h"

#include "plugins/scan/PluginPreferences.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/control_kit.h"

#include <QHash>
#include <QLineEdit>
#include <QAction>
#include <QMenu>
#include <QPainter>
#include <QPixmap>

namespace spotlight {

namespace {

/** A menu row's text shown as written ("&" is no mnemonic). */
QString rowText(QString text)
{
    // "Drum & Bass" becomes "Drum && Bass", which the menu draws with a single ampersand.
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

// Only builds the menu; showEntryMenu runs and deletes it. Returns null for an index without an
// entry. The actions carry the index rather than the entry, and the methods they call look the
// entry up again.
QMenu* Overlay::buildEntryMenu(int index, QWidget* parent)
{
    const Entry* found = entryAt(index);
    if (!found)
        return nullptr;
    // A copy, so the rows below do not depend on the list's storage while hooks are being called.
    const Entry e = *found;
    auto* menu = new QMenu(parent);
    menu->setStyleSheet(uikit::menuStyleSheet());
    QPointer<Overlay> self(this);
    const bool alt = false;
    const QString destination = m_hooks.destinationText ? m_hooks.destinationText(e, alt) : QString();
    connect(menu->addAction(rowText(QStringLiteral("Add to %1").arg(destination))), &QAction::triggered, this,
            [self, index] { if (self) self->addEntry(index, false); });
    if (m_hooks.offersNewTrack)
        connect(menu->addAction(QStringLiteral("Add on a New Track")), &QAction::triggered, this,
                [self, index] { if (self) self->addEntry(index, true); });
    // The current format comes first, ticked, and passes -1, which makes chooseFormat keep the
    // entry but still store the preference and add it. The others pass their position in
    // otherFormats; chooseFormat reorders that list, so these positions hold only for the menu
    // built from it.
    if (!e.otherFormats.isEmpty()) {
        QMenu* as = menu->addMenu(QStringLiteral("Add as"));
        as->setStyleSheet(uikit::menuStyleSheet());
        QAction* own = as->addAction(plugins::formatLabel(e.format, e));
        own->setCheckable(true);
        own->setChecked(true);
        connect(own, &QAction::triggered, this, [self, index] { if (self) self->chooseFormat(index, -1); });
        for (int k = 0; k < e.otherFormats.size(); ++k)
            connect(as->addAction(plugins::formatLabel(e.otherFormats[k].format, e.otherFormats[k])), &QAction::triggered,
                    this, [self, index, k] { if (self) self->chooseFormat(index, k); });
    }
    menu->addSeparator();
    const bool favourite = isFavouritePlugin(e.key);
    connect(menu->addAction(favourite ? QStringLiteral("Remove from Favourites") : QStringLiteral("Add to Favourites")),
            &QAction::triggered, this, [self, index] {
                if (!self)
                    return;
                self->toggleFavourite(index);
                self->m_field->setFocus();
            });
    QMenu* under = menu->addMenu(QStringLiteral("File Under"));
    under->setStyleSheet(uikit::menuStyleSheet());
    // An empty override means the category was worked out automatically.
    const QString override = categoryOverride(e.key);
    QAction* automatic = under->addAction(QStringLiteral("Automatic"));
    automatic->setCheckable(true);
    automatic->setChecked(override.isEmpty());
    connect(automatic, &QAction::triggered, this, [self, index] { if (self) self->fileUnder(index, QString()); });
    under->addSeparator();
    for (const Category& c : categoryTable()) {
        if (c.instrument != e.isInstrument)
            continue;
        QAction* a = under->addAction(rowText(c.label));
        a->setCheckable(true);
        // A category is ticked only when it was picked by hand. If the automatic result happens to
        // be the same category, the tick stays on Automatic alone.
        a->setChecked(e.category == c.key && !override.isEmpty());
        // The key is captured by value because c refers to the loop's current element.
        connect(a, &QAction::triggered, this, [self, index, key = c.key] { if (self) self->fileUnder(index, key); });
    }
    return menu;
}

void Overlay::showEntryMenu(int index, const QPoint& globalPos)
{
    if (index < 0)
        return;
    QMenu* menu = buildEntryMenu(index, this);
    if (!menu)
        return;
    // exec blocks until the menu closes and returns null when nothing was chosen. Only then is the
    // focus put back here; after a choice the action's own method decides, and a closing overlay
    // is left alone.
    QAction* chosen = menu->exec(globalPos);
    menu->deleteLater();
    if (!chosen && !m_closing)
        m_field->setFocus();
}

// The state is read afresh and inverted, so calling this twice restores it. An index without an
// entry is ignored.
void Overlay::toggleFavourite(int index)
{
    const Entry* e = entryAt(index);
    if (!e)
        return;
    const bool on = !(isFavouritePlugin(e->key));
    pluginscan::setFavoritePlugin(e->key, on);
    if (m_queryTyped) {
        // While results are shown, their rows and order stay as they are; only the cached drawings
        // are dropped.
        m_results->clearRowCache();
    } else {
        // The rebuild replaces the groups; the card stays current so Tab can undo it.
        rebuildPluginList();
        m_grid->selectEntry(index);
    }
}

// Stores the override, then has the entry's category worked out again instead of copying the
// argument, since the Automatic row passes an empty category.
void Overlay::fileUnder(int index, const QString& category)
{
    if (index < 0 || index >= m_entries.size())
        return;
    Entry& e = m_entries[index];
    pluginscan::setKindOverride(e.key, category);
    // The plug-in reference is handed over only for the "Built in" format; others pass an empty
    // string.
    e.category = pluginCategory(e.key, e.name, e.path, e.format == QLatin1String("Built in") ? e.pluginRef : QString(),
                                e.isInstrument, {});
    if (m_queryTyped) {
        refreshResults();
    } else {
        // Must come before the rebuild: the fade takes a snapshot of the grid as it looks now.
        fadeGrid();
        rebuildPluginList();
    }
    m_field->setFocus();
}

// Returns null when there is no destinations hook or its list is empty, so the caller must test
// it. Each action hands back its row's position in that list, and separators do not count.
QMenu* Overlay::buildDestinationMenu(QWidget* parent)
{
    const QList<DestinationChoice> list = m_hooks.destinations ? m_hooks.destinations() : QList<DestinationChoice>();
    if (list.isEmpty())
        return nullptr;
    auto* menu = new QMenu(parent);
    menu->setStyleSheet(uikit::menuStyleSheet());
    QPointer<Overlay> self(this);
    for (int i = 0; i < list.size(); ++i) {
        const DestinationChoice& c = list[i];
        QPixmap dot(12, 12);
        // A new pixmap's contents are undefined, so it is cleared before the 7 px dot is drawn
        // with 2.5 px free on each side.
        dot.fill(Qt::transparent);
        {
            // The inner scope ends the painter before the pixmap is copied into an icon.
            QPainter p(&dot);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(c.color.isValid() ? c.color : currentPalette()[PaletteRole::accent]);
            p.drawEllipse(QRectF(2.5, 2.5, 7, 7));
        }
        QAction* a = menu->addAction(QIcon(dot), rowText(c.label));
        a->setCheckable(true);
        a->setChecked(c.current);
        connect(a, &QAction::triggered, this, [self, i] { if (self) self->chooseDestinationFromMenu(i); });
        if (c.separatorAfter)
            menu->addSeparator();
    }
    return menu;
}

void Overlay::chooseDestinationFromMenu(int index)
{
    if (m_hooks.chooseDestination)
        m_hooks.chooseDestination(index);
    // The destination's text may now have another width, so the layout is done again before the
    // search row is refreshed.
    relayout();
    updateSearchRow();
}

void Overlay::showDestinationMenu()
{
    // The hint goes as soon as the menu is asked for, even when there turns out to be no menu to
    // show.
    dropDestinationHint();
    QMenu* menu = buildDestinationMenu(this);
    if (!menu)
        return;
    const QRect p = panelRect();
    // With the panel's right edge at 1000 and its top at 80, the menu opens at (740, 136). The
    // result is not needed, as a chosen action has already run by the time exec returns.
    menu->exec(mapToGlobal(QPoint(p.right() - 260, p.top() + 56)));
    menu->deleteLater();
    m_field->setFocus();
}

// Updates known entries in place and appends new ones. Nothing is removed or moved, so entry
// indexes held by the views stay valid. Entries match by path and plug-in reference, not by name,
// and of a known entry only kind, category, picture and maker are replaced.
void Overlay::mergePluginEntries(const QList<Entry>& fresh)
{
    const auto keyOf = [](const Entry& e) { return e.path + QLatin1Char('|') + e.pluginRef; };
    QHash<QString, qsizetype> index;
    for (qsizetype i = 0; i < m_entries.size(); ++i)
        index.insert(keyOf(m_entries[i]), i); // a repeated key keeps the later position
    bool changed = false;
    for (Entry entry : fresh) {
        // Filled in before the comparison, because the stored entries got their pictures from the
        // same hook; otherwise they would look changed.
        if (m_hooks.pictureFor)
            entry.picturePath = m_hooks.pictureFor(entry);
        const auto found = index.constFind(keyOf(entry));
        if (found != index.constEnd()) {
            Entry& existing = m_entries[*found];
            if (existing.isInstrument == entry.isInstrument && existing.category == entry.category
                && existing.picturePath == entry.picturePath && existing.maker == entry.maker)
                continue;
            existing.isInstrument = entry.isInstrument;
            existing.category = entry.category;
            existing.picturePath = entry.picturePath;
            existing.maker = entry.maker;
            changed = true;
        } else {
            // The size before appending is the position the entry is about to take. Indexing it at
            // once lets a second copy within the fresh list update this entry instead of being
            // appended too.
            index.insert(keyOf(entry), m_entries.size());
            m_entries.append(entry);
            changed = true;
        }
    }
    if (!changed)
        return;
    // Counted again from zero, since an update may have turned an effect into an instrument or
    // back.
    m_options->instrumentCount = 0;
    m_options->effectCount = 0;
    QHash<QString, int> names;
    for (const Entry& e : std::as_const(m_entries)) {
        ++(e.isInstrument ? m_options->instrumentCount : m_options->effectCount);
        ++names[e.name.toLower()];
    }
    // Needs the finished counts, hence a second pass. Names compare without case: "Echo" and
    // "echo" count as two, and both are marked as shared.
    for (Entry& e : m_entries)
        e.nameShared = names.value(e.name.toLower()) > 1;
    m_options->update();
    if (rebuilding) {
        if (m_queryTyped)
            refreshResults();
        else
            rebuildPluginList();
        rebuilding = false;
        relayout();
    }
}

} // namespace spotlight
