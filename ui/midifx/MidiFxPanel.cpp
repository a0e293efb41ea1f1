/*
 * Shows a chain of MIDI effects as a heading with an add button, a note preview and a column of
 * cards, one per effect. The chain itself is not stored here: it is read through the chain hook,
 * changed as a copy and handed back through the commit hook. What the panel does own is the set of
 * expanded card indexes, which has to be shifted along with every removal or move. A full rebuild
 * recreates the widgets, while a refresh updates them in place when the effect kinds still match.
 * A timer recomputes the preview while the panel is visible.
 */
#include "ui/midifx/MidiFxPanel.h"

#include "ui/shared/SongKey.h"
#include "ui/editors/midifx/MidiFxCard.h"
#include "ui/editors/midifx/MidiFxControls.h"
#include "ui/editors/midifx/MidiFxPreview.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/UiFonts.h"
#include "ui/theme/control_kit.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace midifxui {

namespace {

QColor role(PaletteRole r)
{
    return currentPalette()[r];
}

} // namespace

// ---- heading

Panel::Heading::Heading(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(24);
    // Without tracking, Qt sends move events only while a button is held, so the hover highlight
    // would not follow the pointer.
    setMouseTracking(true);
}

void Panel::Heading::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(makeUiFont(12, 500, true));
    p.setPen(role(PaletteRole::textSecondary));
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("MIDI FX"));
    if (!canAdd)
        return;
    const QRectF r = addRect();
    // A missing token or a negative value falls back to 5 px, while a token of 0 is kept and gives
    // square corners.
    const int index = shapeTokenIndex(u"radius.control");
    const float shaped = index >= 0 ? currentPalette().shape[std::size_t(index)] : -1.0f;
    const double radius = shaped < 0 ? 5.0 : shaped;
    const bool kit = !kitStyleDisabled() && theme::lookTestHolds(u"controls.style=kit");
    if (!kit) {
        p.setPen(QPen(addHovered ? role(PaletteRole::accent)
                                 : blendColor(role(PaletteRole::border), role(PaletteRole::textMuted), 0.4),
                      1));
        // The half-pixel inset centres the 1 px pen on pixel rows, so the outline stays sharp and
        // inside the rectangle.
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        p.setFont(makeUiFont(11, 400, true));
        p.setPen(role(addHovered ? PaletteRole::accent : PaletteRole::textSecondary));
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(role(addHovered ? PaletteRole::buttonHover : PaletteRole::buttonBg));
        p.drawRoundedRect(r, radius, radius);
        p.setFont(makeUiFont(11, 500, true));
        p.setPen(role(addHovered ? PaletteRole::textBright : PaletteRole::textStandard));
    }
    p.drawText(r, Qt::AlignCenter, QStringLiteral("+ Add"));
}

void Panel::Heading::mouseMoveEvent(QMouseEvent* event)
{
    // When adding is not allowed this is false everywhere, so the undrawn button neither
    // highlights nor changes the cursor.
    const bool hovered = canAdd && addRect().contains(event->position().toPoint());
    if (hovered == addHovered)
        return;
    addHovered = hovered;
    setCursor(hovered ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void Panel::Heading::leaveEvent(QEvent*)
{
    // Leaving the widget straight from the button brings no further move event, so the highlight
    // has to be cleared here.
    addHovered = false;
    update();
}

void Panel::Heading::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !canAdd || !addRect().contains(event->position().toPoint()))
        return;
    // The position passed on is in global coordinates, at the button's left edge and 2 px below
    // the heading, so the menu opens under the button.
    if (add)
        add(mapToGlobal(QPoint(addRect().left(), height() + 2)));
}

// ---- hint

Panel::Hint::Hint(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(34);
}

QString Panel::Hint::text()
{
    return QStringLiteral("Change the notes on their way to the instrument: an arpeggio, a chord from one key, a scale.");
}

void Panel::Hint::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setFont(makeUiFont(11, 400, true));
    p.setPen(role(PaletteRole::textMuted));
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, text());
}

// ---- panel

Panel::Panel(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("MidiFxPanel"));
    // The selectors match on the object name set just above; changing one without the other loses
    // the transparent background.
    setStyleSheet(QStringLiteral("#MidiFxPanel, #MidiFxPanel QWidget { background: transparent; }"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 4);
    m_layout->setSpacing(7);
    m_refreshTimer.setInterval(500);
    connect(&m_refreshTimer, &QTimer::timeout, this, [this] { refreshPreview(); });
}

void Panel::setTarget(std::int32_t id, Hooks hooks)
{
    // Expanded cards are remembered by index, which means nothing in another target's chain.
    // Setting the same target again keeps them open.
    if (id != m_target)
        m_expanded.clear();
    m_target = id;
    m_hooks = std::move(hooks);
    rebuild();
}

void Panel::setContext(std::int32_t pluginId, const Hooks& hooks)
{
    ++m_contextCalls;
    setTarget(pluginId, hooks);
}

// Pairs menu text with the effect kind stored in the new effect. Kind 0 marks a separator, and
// showAddMenu also reads it as "nothing chosen", so no real effect may use it.
QList<std::pair<QString, int>> Panel::addMenuItems()
{
    return { { "Arpeggiator", 7 }, { "Chord", 4 },       { "Scale", 2 },  { QString(), 0 },      { "Transpose", 1 },
             { "Velocity", 3 },    { "Note Length", 5 }, { "Random", 6 }, { "Note Repeat", 8 } };
}

void Panel::rebuild()
{
    // takeAt hands over the layout item but not its widget, so both are disposed of separately.
    // The widget is hidden at once and deleted later because a rebuild can start inside one of its
    // own handlers, such as the heading's mouse press.
    while (QLayoutItem* item = m_layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // These are reset before show(), which can run showEvent and so refreshPreview immediately;
    // the null preview makes that call return early instead of using a widget due for deletion.
    m_cards.clear();
    m_preview = nullptr;
    m_heading = nullptr;
    m_hint = nullptr;
    if (!m_hooks.chain) {
        hide();
        return;
    }
    const midifx::Chain chain = m_hooks.chain();
    const int count = int(chain.size());
    show();

    m_heading = new Heading(this);
    m_heading->canAdd = count < midifx::kMaxEffects;
    m_heading->add = [this](QPoint at) { showAddMenu(at); };
    m_layout->addWidget(m_heading);

    if (count > 0) {
        m_preview = new Preview(this);
        m_layout->addWidget(m_preview);
    }
    for (int i = 0; i < count; ++i) {
        QPointer<Panel> self(this);
        // Runs the action from the event loop, after the card's own callback has returned, because
        // the action may rebuild and discard that card. The guarded pointer drops the action if
        // the panel has been destroyed meanwhile.
        auto later = [self](std::function<void(Panel&)> action) {
            QTimer::singleShot(0, [self, action] {
                if (self)
                    action(*self);
            });
        };
        auto* card = new Card(
            chain[i], m_expanded.contains(i),
            [this, i](const midifx::Effect& effect, const QString& text, std::uint64_t key) {
                if (!m_hooks.chain || !m_hooks.commit)
                    return;
                // The chain is read again at edit time, so changes made to other effects since the
                // card was built are not overwritten. An index past the current end is ignored.
                midifx::Chain now = m_hooks.chain();
                if (i >= now.size())
                    return;
                now[i] = effect;
                m_hooks.commit(now, text, key);
            },
            [later, i] {
                later([i](Panel& panel) {
                    if (panel.m_expanded.contains(i))
                        panel.m_expanded.remove(i);
                    else
                        panel.m_expanded.insert(i);
                    panel.rebuild();
                });
            },
            [later, i] { later([i](Panel& panel) { panel.removeCard(i); }); },
            [later, i](int y) { later([i, y](Panel& panel) { panel.moveCard(i, y); }); }, this);
        m_cards.append(card);
        m_layout->addWidget(card);
    }
    if (count == 0) {
        m_hint = new Hint(this);
        m_layout->addWidget(m_hint);
    }
    refreshPreview();
}

// Compares the chain with the cards by length and kind only. If both match, the existing widgets
// take the new values and survive; otherwise everything is rebuilt, which also updates whether the
// heading offers the add button.
void Panel::refresh()
{
    if (!m_hooks.chain) {
        rebuild();
        return;
    }
    const midifx::Chain chain = m_hooks.chain();
    // A length mismatch also stops the loop below before it starts, so it cannot index past the
    // end of m_cards.
    bool same = chain.size() == m_cards.size();
    for (int i = 0; same && i < chain.size(); ++i)
        same = chain[i].kind == m_cards[i]->effect().kind;
    if (!same) {
        rebuild();
        return;
    }
    for (int i = 0; i < chain.size(); ++i) {
        m_cards[i]->setEffect(chain[i]);
        m_cards[i]->syncControls();
        m_cards[i]->update();
    }
    refreshPreview();
}

void Panel::refreshPreview()
{
    if (!m_preview || !m_hooks.chain)
        return;
    std::vector<midifx::Note> written;
    midifx::Context context;
    context.stepsPerBar = 16;
    context.stepsPerBeat = 4;
    context.patternSteps = 0;
    context.seed = 0;
    context.keyRoot = 0;
    context.keyMask = 0;
    const bool got = m_hooks.preview && m_hooks.preview(written, context);
    if (!got || written.empty()) {
        written = { { 0, 8, 60, 100, false, 0 }, { 8, 8, 65, 100, false, 1 } };
        context = midifx::Context();
        context.stepsPerBar = 16;
        context.stepsPerBeat = 4;
        context.patternSteps = 16;
    }
    // The minimum of 1 keeps the division below away from zero. The window starts at the bar
    // holding the earliest note: with 16 steps per bar and a first note at 20, floor(20 / 16) * 16
    // gives 16.
    const double barLength = std::max(context.stepsPerBar, 1.0);
    double earliest = written.front().start;
    for (const midifx::Note& n : written)
        earliest = std::min(earliest, n.start);
    const double windowStart = std::floor(earliest / barLength) * barLength;
    // The chain must run before the next statement, which moves the written notes away.
    std::vector<midifx::Note> played = runMidiFxChain(m_hooks.chain(), written, context);
    m_preview->setNotes(std::move(written), std::move(played), windowStart, barLength,
                        std::max(context.stepsPerBeat, 0.25));
}

void Panel::showAddMenu(QPoint globalPosition)
{
    QPointer<Panel> self(this);
    QMenu menu;
    const QString templ = menuTemplate(QStringLiteral("7px 24px 7px 14px"));
    menu.setProperty(themeTemplateProperty(), templ);
    menu.setProperty("morvellanThemeStale", QVariant());
    menu.setStyleSheet(expandThemeTemplate(templ));
    for (const auto& [text, kind] : addMenuItems()) {
        if (kind == 0)
            menu.addSeparator();
        else
            menu.addAction(text)->setData(kind);
    }
    int kind = 0;
    if (runAddMenu) {
        kind = runAddMenu(menu);
    } else if (QAction* chosen = menu.exec(globalPosition)) {
        kind = chosen->data().toInt();
    }
    // The menu can stay open for a long time, so the panel may be gone or its hooks changed by
    // now. The chain and its size limit are therefore read afresh below rather than taken from the
    // heading.
    if (kind <= 0 || !self || !m_hooks.chain)
        return;
    midifx::Chain chain = m_hooks.chain();
    if (chain.size() >= midifx::kMaxEffects)
        return;
    midifx::Effect effect;
    effect.kind = kind;
    effect.on = true;
    const auto specs = midifx::settingsOf(kind);
    // Slots beyond the kind's own settings are set to 0, so none is left unset.
    for (std::size_t i = 0; i < effect.settings.size(); ++i)
        effect.settings[i] = i < specs.size() ? specs[i].defaultValue : 0.0f;
    // A new Scale effect follows the published song key if its scale number is at least 1, taking
    // root and mask from it. Otherwise the mask slot holds 2741 and slots 0 and 3 keep their
    // defaults.
    if (kind == 2) {
        effect.settings[1] = 2741;
        const MusicalKey song = publishedSongKey();
        if (song.scale >= 1) {
            effect.settings[3] = 1;
            effect.settings[0] = float(song.root);
            effect.settings[1] = float(midifx::scaleMaskForNumber(song.scale));
        }
    }
    chain.append(effect);
    // The new card is marked expanded before the commit, so a rebuild triggered by the commit
    // already opens it.
    m_expanded.insert(int(chain.size()) - 1);
    if (m_hooks.commit)
        m_hooks.commit(chain, QStringLiteral("Add %1").arg(midifx::kindName(kind)), 0);
}

void Panel::removeCard(int index)
{
    if (!m_hooks.chain)
        return;
    midifx::Chain chain = m_hooks.chain();
    if (index < 0 || index >= chain.size())
        return;
    chain.removeAt(index);
    // The indexes are shifted before the commit for the same reason: a rebuild during it must
    // match the shortened chain.
    dropExpanded(index);
    if (m_hooks.commit)
        m_hooks.commit(chain, QStringLiteral("Remove MIDI Effect"), 0);
}

// Forgets the removed index and moves later ones down by one: removing 2 from {0, 2, 3} leaves {0,
// 2}. A second set is filled because the first is being iterated.
void Panel::dropExpanded(int index)
{
    QSet<int> next;
    for (int i : std::as_const(m_expanded)) {
        if (i < index)
            next.insert(i);
        else if (i > index)
            next.insert(i - 1);
    }
    m_expanded = next;
}

void Panel::moveCard(int from, int globalY)
{
    if (!m_hooks.chain || from < 0 || from >= m_cards.size())
        return;
    // Finds the first card whose middle lies below the drop point; if there is none, the card goes
    // last. Moving down subtracts one because taking the card out shifts the rest up: dragging
    // card 0 to between the middles of cards 1 and 2 stops at i = 2 and gives target 1.
    int target = int(m_cards.size()) - 1;
    for (int i = 0; i < m_cards.size(); ++i) {
        const QPoint middle = m_cards[i]->mapToGlobal(QPoint(0, m_cards[i]->height() / 2));
        if (globalY < middle.y()) {
            target = from < i ? i - 1 : i;
            break;
        }
    }
    if (target == from)
        return;
    midifx::Chain chain = m_hooks.chain();
    if (from < chain.size()) {
        const midifx::Effect moved = chain.takeAt(from);
        // The clamp covers a chain that has become shorter than the list of cards.
        chain.insert(std::min<qsizetype>(target, chain.size()), moved);
    }
    // Repeats the move on a list of flags so that open cards stay open. With three cards and only
    // 0 expanded, moving 0 to 2 turns true, false, false into false, false, true, leaving {2}.
    QList<bool> flags;
    for (int i = 0; i < m_cards.size(); ++i)
        flags.append(m_expanded.contains(i));
    const bool flag = flags.takeAt(from);
    flags.insert(target, flag);
    m_expanded.clear();
    for (int i = 0; i < flags.size(); ++i)
        if (flags[i])
            m_expanded.insert(i);
    m_rebuildPending = true;
    if (m_hooks.commit)
        m_hooks.commit(chain, QStringLiteral("Reorder MIDI Effects"), 0);
    if (m_rebuildPending) {
        m_rebuildPending = false;
        rebuild();
    }
}

void Panel::showEvent(QShowEvent*)
{
    m_refreshTimer.start();
    refreshPreview();
}

void Panel::hideEvent(QHideEvent*)
{
    // A hidden panel does no preview work; showEvent restarts the timer and refreshes at once
    // rather than waiting for the first 500 ms tick.
    m_refreshTimer.stop();
}

} // namespace midifxui
