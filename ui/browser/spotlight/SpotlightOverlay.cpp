// The overlay's construction, its entry operations, its key map and closing.
#include "ui/browser/spotlight/SpotlightOverlay.h"

#include "ui/browser/PluginNameRules.h"
#include "ui/browser/spotlight/FinderWorkerPool.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/UiFonts.h"
#include "ui/theme/UiPrefs.h"

#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QSettings>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace spotlight {

// Builds the child views, wires them to the overlay's methods, then settles the kind and counts
// before the first query and layout. The views refer to plug-ins by their index in m_entries.
Overlay::Overlay(QWidget* parent, QList<Entry> entries, Hooks hooks, bool startOnInstruments)
    : QWidget(parent), m_entries(std::move(entries)), m_hooks(std::move(hooks))
{
    m_kind = startOnInstruments ? 1 : 0;
    m_pulse = std::make_unique<Pulse>(this, [this](double dt) { return step(dt); });
    setObjectName(QStringLiteral("PluginSpotlight"));
    setProperty("morvellanKeepsFunctionKeys", true);
    setMouseTracking(true);
    setStyleSheet(expandThemeTemplate(QStringLiteral(
        "QWidget#PluginSpotlight, QWidget#PluginSpotlight QWidget { background: transparent; }"
        "QLineEdit#SpotlightField { border: none; color: ${textActive};  selection-background-color: ${selectionBg}; "
        "padding: 0; }")));
    if (m_hooks.pictureFor)
        for (Entry& e : m_entries)
            e.picturePath = m_hooks.pictureFor(e);

    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("SpotlightField"));
    m_field->setFont(makeUiFont(21, 300, true));
    m_field->setPlaceholderText(QStringLiteral("Search plug-ins by name, maker, or what it does"));
    // Lets eventFilter see the field's keys first, so the overlay can be steered while the text
    // cursor stays in the field.
    m_field->installEventFilter(this);

    m_options = new OptionsBar(this);
    m_rail = new RailView(this);
    // The hint is made only when there are destinations, a way to choose one, and a text to show.
    if (m_hooks.destinations && m_hooks.chooseDestination && !m_hooks.hintBody.isEmpty()) {
        m_destinationHint = new DestinationHint(m_hooks.hintTitle, m_hooks.hintBody, this);
        m_destinationHint->callback = [this] { dropDestinationHint(); };
    }
    m_grid = new GridView(this);
    m_results = new ResultsView(this);
    m_results->emptyText = QStringLiteral("No plug-ins match");

    // Grid and results share one set of calls, so an entry behaves alike in both.
    const EntryViewCalls calls{
        [this](int i) { return entryAt(i); },
        [this](int i) { addEntry(i, false); },
        [this](int i, const QPoint& at) { showEntryMenu(i, at); },
        [this] { updateSearchRow(); },
    };
    m_grid->calls = calls;
    m_results->calls = calls;
    // The grid numbers the current format 0 and the others from 1; chooseFormat expects -1 for the
    // current one. Choice 2 therefore becomes otherFormats[1].
    m_grid->formatChosen = [this](int i, int k) { chooseFormat(i, k - 1); };
    m_rail->choose = [this](const QString& key) { chooseSection(key); };
    m_options->kindChosen = [this](int k) { setKind(k); };
    m_options->formatPressed = [this](const QPoint& at) { showFilterMenu(true, at); };
    m_options->makerPressed = [this](const QPoint& at) { showFilterMenu(false, at); };
    m_options->rescanPressed = [this] {
        if (m_hooks.rescan && !m_closing)
            m_hooks.rescan();
    };
    connect(m_field, &QLineEdit::textChanged, this, [this] { queryChanged(true); });
    m_options->rescanOffered = bool(m_hooks.rescan);

    for (const Entry& e : m_entries)
        ++(e.isInstrument ? m_options->instrumentCount : m_options->effectCount);
    // If one kind is missing, the selector is locked to the kind that exists, overriding
    // startOnInstruments. With no entries at all it locks to effects.
    if (m_options->instrumentCount == 0 || m_options->effectCount == 0) {
        m_options->locked = true;
        m_kind = m_options->instrumentCount > 0 ? 1 : 0;
    }
    // Told after the lock is decided, so the hook hears the kind really in use.
    if (m_hooks.kindChanged)
        m_hooks.kindChanged(m_kind);

    QHash<QString, int> names;
    for (const Entry& e : std::as_const(m_entries))
        ++names[e.name.toLower()];
    for (Entry& e : m_entries)
        e.nameShared = names.value(e.name.toLower()) > 1;

    if (parent) {
        // The overlay covers its parent and follows its resizes through eventFilter.
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    queryChanged(false);
    rebuildPluginList();
    relayout();
    m_pictureListener = finderWorkerPool().addPictureListener([this] {
        // Both views get a deadline 220 ms ahead on the shared clock, set before they are kicked
        // so that their next step already sees it.
        const qint64 until = clockMs() + 220;
        m_grid->busyUntil = until;
        m_results->busyUntil = until;
        m_grid->kick();
        m_results->kick();
    });
}

Overlay::~Overlay()
{
    // The listener captures this and must not outlive the overlay.
    finderWorkerPool().removePictureListener(m_pictureListener);
}

// Null for an index out of range. The pointer goes into m_entries, so it must not be kept across
// anything that adds entries, such as mergePluginEntries.
const Entry* Overlay::entryAt(int index) const
{
    return index >= 0 && index < m_entries.size() ? &m_entries[index] : nullptr;
}

bool Overlay::shiftHeld() const
{
    // m_shift follows the key events seen by the field; the application's modifiers also cover a
    // Shift pressed while something else had the focus.
    return m_shift || (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier);
}

// Closes the overlay and adds the entry only afterwards. An unavailable entry shows its reason and
// leaves the overlay open; once closing has begun, further calls are ignored.
void Overlay::addEntry(int index, bool onNewTrack)
{
    if (index < 0 || index >= m_entries.size() || m_closing)
        return;
    const Entry e = m_entries[index];
    if (!e.unavailableReason.isEmpty()) {
        setHintText(e.name + QStringLiteral(": ") + e.unavailableReason);
        return;
    }
    const bool alt = m_hooks.offersNewTrack && onNewTrack;
    // The callback holds copies of the hook and the entry and never this, because with a parent
    // the overlay is already deleted when it runs.
    auto add = m_hooks.add;
    std::function<void()> after = [add, e, alt] {
        if (add)
            add(e, alt);
    };
    // Skips dismiss and ends at once. m_closing is set first so that no second entry can be added.
    if (m_hooks.closeAtOnce && m_hooks.closeAtOnce(e)) {
        m_closing = true;
        m_closingClock.start();
        m_pending = std::move(after);
        if (parentWidget())
            parentWidget()->removeEventFilter(this);
        finish();
        return;
    }
    dismiss(std::move(after));
}

// Swaps the chosen format into the entry's place, remembers it as the preference for that name,
// and adds it. A value outside otherFormats, such as -1, keeps the current format but still stores
// and adds.
void Overlay::chooseFormat(int index, int other)
{
    if (index < 0 || index >= m_entries.size())
        return;
    Entry& old = m_entries[index];
    if (other >= 0 && other < old.otherFormats.size()) {
        Entry chosen = old.otherFormats[other];
        Entry former = old;
        // The former entry becomes a plain alternative; keeping its own list would nest the
        // formats inside each other.
        former.otherFormats.clear();
        chosen.otherFormats = old.otherFormats;
        chosen.otherFormats.removeAt(other);
        // With A current and B, C as others, choosing 0 makes B current and leaves C, A.
        chosen.otherFormats.append(former);
        chosen.offerFormats = old.offerFormats;
        chosen.picturePath = m_hooks.pictureFor ? m_hooks.pictureFor(chosen) : QString();
        chosen.nameShared = old.nameShared;
        old = std::move(chosen);
    }
    const Entry& now = m_entries[index];
    QSettings settings(QStringLiteral("Morvellan"), QStringLiteral("Morvellan"));
    // All preferences are one stored map, so it is read, changed and written back whole; writing
    // just this name would lose the others.
    QVariantMap map = settings.value(QStringLiteral("plugins/preferredFormats")).toMap();
    map.insert(cleanPluginName(now.name), plugins::formatLabel(now.format, now));
    settings.setValue(QStringLiteral("plugins/preferredFormats"), map);
    addEntry(index, false);
}

// Translates the selection of whichever view is active into an index of m_entries, or a negative
// value for none. Result rows include headers, so a row number is not an entry index.
int Overlay::currentEntryIndex() const
{
    if (m_queryTyped) {
        const int row = m_results->current();
        if (row < 0 || row >= m_results->rows.size() || m_results->rows[row].header)
            return -1;
        return m_results->rows[row].entry;
    }
    return m_grid->currentCard;
}

QString Overlay::destinationText() const
{
    if (!m_hooks.destinationText)
        return QString();
    const bool alt = m_hooks.offersNewTrack && shiftHeld();
    if (const Entry* e = entryAt(currentEntryIndex()))
        return m_hooks.destinationText(*e, alt);
    // With nothing selected, the hook is asked about a blank entry that carries only the kind
    // being shown.
    Entry none;
    none.isInstrument = m_kind == 1;
    return m_hooks.destinationText(none, alt);
}

// The last step of closing, which runs once. The overlay is hidden and the closed hook told before
// the pending callback runs.
void Overlay::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    hide();
    if (m_cover) {
        m_cover->hide();
        m_cover->deleteLater();
    }
    if (m_hooks.closed)
        m_hooks.closed();
    std::function<void()> after = std::exchange(m_pending, {});
    if (QWidget* parent = parentWidget()) {
        QPointer<Overlay> self(this);
        // Deferred to the event loop because finish may be running inside one of the overlay's own
        // handlers. The overlay is deleted before the callback, and if the parent goes first,
        // neither step runs.
        QTimer::singleShot(0, parent, [self, after] {
            delete self.data();
            if (after)
                after();
        });
    } else {
        if (after)
            after();
        deleteLater();
    }
}

void Overlay::setHintText(const QString& text)
{
    if (text == m_hint)
        return;
    // Gaining or losing the hint calls for a new layout; a mere change of wording repaints only
    // its own area, 2 px wider on each side.
    const bool emptinessChanged = text.isEmpty() != m_hint.isEmpty();
    m_hint = text;
    if (emptinessChanged) {
        relayout();
        update();
    } else {
        update(hintRect().toAlignedRect().adjusted(-2, -2, 2, 2));
    }
}

// Lays a picture of the region as it looks now over the overlay, so it must be called before the
// content changes. A hidden overlay or an empty region is skipped.
void Overlay::fadeOutRegion(const QRectF& rect, double drift, int durationMs)
{
    if (!isVisible() || rect.isEmpty())
        return;
    auto* fader = new Fader(grab(rect.toAlignedRect()), drift, durationMs, this);
    fader->setGeometry(rect.toAlignedRect());
    if (uiprefs::current().animatePanels)
        fader->start();
    else
        fader->deleteLater();
}

void Overlay::fadeGrid()
{
    if (m_queryTyped)
        return;
    fadeOutRegion(m_grid->geometry(), 0, 150);
    m_grid->restartReveal();
}

void Overlay::dropDestinationHint()
{
    if (!m_destinationHint)
        return;
    m_destinationHint->hide();
    // Deferred, since the hint's own callback can be what leads here. The pointer is cleared at
    // once, so a repeated call returns early.
    m_destinationHint->deleteLater();
    m_destinationHint = nullptr;
    m_field->setFocus();
}

bool Overlay::eventFilter(QObject* watched, QEvent* event)
{
    // Handled before the closing test, so the size is still followed while the overlay closes.
    // False lets the parent process its event as usual.
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        return false;
    }
    if (watched != m_field || m_closing)
        return false;
    if (event->type() == QEvent::MouseButtonPress) {
        // The first click into the field switches to the results, even with no text typed; later
        // clicks only place the cursor.
        if (!m_alwaysResults) {
            m_alwaysResults = true;
            queryChanged(true);
        }
        return false;
    }
    if (event->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Shift) {
        m_shift = false;
        updateSearchRow();
        return false;
    }
    if (event->type() == QEvent::KeyPress)
        return handleKey(static_cast<QKeyEvent*>(event));
    return false;
}

void Overlay::sendKey(int key, Qt::KeyboardModifiers modifiers)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, QString(), false, 1);
    if (!eventFilter(m_field, &press) && !m_closing)
        QCoreApplication::sendEvent(m_field, &press);
}

// Returns true for a key that is used up here and false to let the field have it. The order of the
// tests matters: an open fan takes its keys before the overlay's general ones.
bool Overlay::handleKey(QKeyEvent* event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    const bool browse = !m_queryTyped;
    const bool fan = browse && m_grid->fanOpen();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (fan) {
        if (key == Qt::Key_Left) {
            m_grid->fanChoice = std::max(m_grid->fanChoice - 1, 0);
            m_grid->update();
            return true;
        }
        if (key == Qt::Key_Right) {
            m_grid->fanChoice = std::min(m_grid->fanChoice + 1, m_grid->fanChoiceCount() - 1);
            m_grid->update();
            return true;
        }
        // With a fan open, Escape closes just the fan; a second press dismisses the overlay.
        if (key == Qt::Key_Escape) {
            m_grid->closeFan();
            return true;
        }
        if (enter) {
            m_grid->chooseFanChoice(m_grid->fanChoice);
            return true;
        }
        // Swallowed so that the selected card cannot change beneath the open fan.
        if (key == Qt::Key_Up || key == Qt::Key_Down)
            return true;
    }
    if (key == Qt::Key_Escape) {
        dismiss();
        return true;
    }
    if (key == Qt::Key_F5) {
        if (m_hooks.rescan && !m_closing)
            m_hooks.rescan();
        return true;
    }
    if (m_hooks.switchToAll && !m_hooks.switchShortcut.isEmpty()
        && QKeySequence(QKeyCombination(mods, Qt::Key(key))) == m_hooks.switchShortcut) {
        // The text is copied now, because the field may be gone when the callback runs after
        // closing.
        const QString text = m_field->text();
        auto toAll = m_hooks.switchToAll;
        dismiss([toAll, text] { toAll(text); });
        return true;
    }
    if (enter) {
        const int i = currentEntryIndex();
        if (i >= 0)
            addEntry(i, mods & Qt::ShiftModifier);
        else if (browse)
            m_grid->moveByKey(Qt::Key_Down);
        return true;
    }
    if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
        const int i = currentEntryIndex();
        if (i >= 0)
            toggleFavourite(i);
        // Used up even without an entry, so Tab never moves the focus out of the field.
        return true;
    }
    if (key == Qt::Key_Shift) {
        m_shift = true;
        updateSearchRow();
        // Passed on, as the field needs Shift itself for selecting text.
        return false;
    }
    if (!browse && (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown)) {
        const int direction = key == Qt::Key_Up || key == Qt::Key_PageUp ? -1 : 1;
        stepList(direction, key == Qt::Key_Up || key == Qt::Key_Down ? 1 : 8);
        return true;
    }
    // Once there is text, the keys left over belong to the field's cursor and not to the grid.
    if (browse && m_field->text().isEmpty())
        return m_grid->moveByKey(key);
    return false;
}

// Moves by entries: headers are passed over and do not count as steps. From row 2 in header, a, b,
// header, c, one step down lands on row 4. A page of 8 with fewer entries left stops at the last
// one, and with none left the selection stays.
void Overlay::stepList(int direction, int steps)
{
    const QList<ResultsView::Row>& rows = m_results->rows;
    const int start = m_results->current();
    int at = start;
    int taken = 0;
    for (int i = start + direction; i >= 0 && i < rows.size() && taken < steps; i += direction) {
        if (rows[i].header)
            continue;
        at = i;
        ++taken;
    }
    if (at != start && at >= 0)
        m_results->setCurrent(at);
}

} // namespace spotlight
