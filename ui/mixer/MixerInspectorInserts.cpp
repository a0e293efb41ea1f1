// The inspector's inserts section: the instrument's MIDI effects panel, the
// "Inserts" heading, one card per slot of the selected strip and the two add
// buttons; the card handlers and the drop rule, the rack menus, the rename
// sheet, the effect count of the head, the chain map and the drag autoscroll.
#include "ui/mixer/MixerView.h"

#include "ui/midifx/MidiFxPanel.h"
#include "ui/mixer/InsertCardWidget.h"
#include "ui/mixer/InsertChainMap.h"
#include "ui/mixer/MixerStrip.h"
#include "ui/mixer/MixerHelpers.h"
#include "ui/theme/InputSheet.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/UiFonts.h"
#include "ui/theme/UiPrefs.h"
#include "ui/theme/control_kit.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>

namespace {

/** The kit control look is in force: the theme's controls are the kit's and the kit is not switched off. */
bool kitControls()
{
    // The switch-off is tested first, so a look that still stores the kit value reads as false
    // while the kit is disabled.
    if (kitStyleDisabled())
        return false;
    // The option is found by its string key rather than by a fixed index, so the table can be
    // reordered freely. If the key is renamed there, the loop finds nothing and the function
    // quietly answers false, which gives the 40 pixel add buttons instead of the 28 pixel ones.
    for (const LookOption& option : lookOptionTable())
        if (std::strcmp(option.key, "controls.style") == 0)
            return option.get(currentPalette().look) == 1;
    return false;
}

} // namespace

// Both templates select on the object name AddInsertBtn, so a button has to carry that name for
// the rules to match it. restyle() calls this again on the existing buttons after a theme change.
void addInsertButtonStyle(QWidget* button)
{
    applyThemeTemplate(button,
                       controlsKitSwitch(kit::action(QStringLiteral("#AddInsertBtn"),
                                                     QStringLiteral("font-size: 12px; font-weight: 500;"), QString()),
                                         QStringLiteral("#AddInsertBtn { background: ${surfaceRaised}; color: "
                                                        "${textSecondary}; border: 1px dashed ${border}; "
                                                        "border-radius: ${radius.panel|8px}; font-size: 12px; "
                                                        "font-weight: 700; }#AddInsertBtn:hover { color: ${accent}; "
                                                        "border-color: ${accent}; background: ${hoverBg}; }")));
}

// Appends the button at the end of hostLayout, so the order of calls is the order on screen.
// hostLayout is dereferenced without a test; buildInsertsSection() has already returned when it is
// null. Without a host widget the view itself becomes the parent.
QToolButton* MixerView::makeAddButton(const QString& text)
{
    MixerInspectorParts& parts = inspector;
    auto* button = new QToolButton(parts.host ? parts.host : static_cast<QWidget*>(this));
    button->setObjectName(QStringLiteral("AddInsertBtn"));
    button->setText(text);
    button->setCursor(Qt::PointingHandCursor);
    // The same pair of heights is repeated in restyle(); change both together, or the buttons jump
    // in size at the next theme change.
    button->setFixedHeight(kitControls() ? 28 : 40);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    addInsertButtonStyle(button);
    parts.hostLayout->addWidget(button);
    return button;
}

// Can be called again after any change to the selected strip: widgets are created on the first
// pass and reused later, so a repeat call only refreshes them. Creation order matters, because the
// panel, the heading and the buttons are appended to the layout as they are made.
void MixerView::buildInsertsSection()
{
    MixerInspectorParts& parts = inspector;
    if (!parts.hostLayout)
        return;
    if (parts.host) {
        if (!parts.midiFxPanel) {
            parts.midiFxPanel = new midifxui::Panel(parts.host);
            parts.hostLayout->addWidget(parts.midiFxPanel);
        }
        const Strip* strip = selectedStrip();
        // The master strip and an empty selection both give 0, which takes the branch below that
        // clears the panel's context and hides it.
        const std::int32_t instrument = strip && !strip->isMaster ? pluginForTrack(strip->trackId) : 0;
        parts.panelPluginId = instrument;
        if (instrument > 0 && instrumentPanelHooks) {
            parts.midiFxPanel->setContext(instrument, instrumentPanelHooks(instrument));
            parts.midiFxPanel->show();
        } else {
            // The context is cleared as well as hidden, so the panel does not keep hooks for an
            // instrument that belonged to the strip selected before.
            parts.midiFxPanel->setContext(0, midifxui::Hooks());
            parts.midiFxPanel->hide();
        }
        if (!parts.insertsHeading) {
            parts.insertsHeading = new QLabel(QStringLiteral("Inserts"), parts.host);
            applyThemeTemplate(parts.insertsHeading, QStringLiteral("color: ${textSecondary}; background: transparent;"));
            parts.insertsHeading->setFont(makeUiFont(12, 500, true));
            parts.hostLayout->addWidget(parts.insertsHeading);
        }
    }
    refreshIoSection();
    rebuildSends();
    if (!parts.addInsertButton) {
        parts.addInsertButton = makeAddButton(QStringLiteral("+  Add Insert"));
        connect(parts.addInsertButton, &QToolButton::clicked, this, [this] { showAddEffectMenuAtCursor(); });
    }
    if (!parts.addRackButton) {
        parts.addRackButton = makeAddButton(QStringLiteral("+  Effect Rack"));
        parts.addRackButton->setToolTip(QStringLiteral("Run effects side by side: parallel, mid / side or left / right"));
        connect(parts.addRackButton, &QToolButton::clicked, this, [this] { showRackModeMenu(); });
    }
    // Runs after the add buttons exist, because new cards are placed in front of addInsertButton.
    // The summary comes last since its chain map decision counts the cards that are present by
    // then.
    syncInsertCards(selectedStrip());
    refreshInsertsSummary();
}

void MixerView::refreshInspectorCounts()
{
    refreshInsertsSummary();
}

// Matches the number of cards to the number of slots and then binds card i to slot i. Cards stand
// for positions, not for particular inserts: removing slot 0 of three deletes the last card and
// rebinds the first two. With no strip or no host the target count is 0 and the cards are all
// taken away.
void MixerView::syncInsertCards(const MixerStripState* strip)
{
    MixerInspectorParts& parts = inspector;
    const int n = strip && parts.host ? int(strip->inserts.size()) : 0;
    bool removed = false;
    while (parts.cards.size() > n) {
        QPointer<InsertCardWidget> card = parts.cards.takeLast();
        if (card) {
            parts.hostLayout->removeWidget(card);
            card->hide();
            // Deletion is deferred because this can run while one of the card's own signals is
            // still being delivered. The card is hidden and taken out of the layout at once, so it
            // does not linger on screen until then.
            card->deleteLater();
        }
        removed = true;
    }
    // The card being dragged may be among those just removed, and then no release would arrive
    // from it to end the autoscroll.
    if (removed)
        stopInsertDrag();
    while (parts.cards.size() < n) {
        InsertCardWidget* card = makeInsertCard(strip->inserts[parts.cards.size()]);
        // Inserting at the add button's index pushes that button down by one, so successive cards
        // land in slot order above it. If the button is not there or not in the layout, the card
        // goes to the end.
        const int at = parts.addInsertButton ? parts.hostLayout->indexOf(parts.addInsertButton) : -1;
        parts.hostLayout->insertWidget(at < 0 ? parts.hostLayout->count() : at, card);
        parts.cards.append(card);
    }
    // Reused cards need this after a move or a removal, since they may now show a different
    // insert. The pointers are QPointers and can be null if a card was destroyed elsewhere.
    for (int i = 0; i < n; ++i)
        if (parts.cards[i])
            parts.cards[i]->setSlot(strip->inserts[i], i);
}

// Wires a card to the view. The handlers read card->slotIndex and selectedTrackId when the signal
// fires, not when the connection is made, because syncInsertCards() rebinds cards to other slots
// and the same cards serve whichever strip is selected.
InsertCardWidget* MixerView::makeInsertCard(const MixerInsert& slot)
{
    auto* card = new InsertCardWidget(slot, inspector.host);
    // A hook that is unset on the view is not passed on, so the card keeps whatever default it
    // has.
    if (automationMenuHook)
        card->automationMenuHook = automationMenuHook;
    if (routingMenuHook)
        card->pluginMenuHook = routingMenuHook;
    if (pluginUsableHook)
        card->pluginMenusAllowed = pluginUsableHook;
    card->slotMenuHook = [this](QMenu* menu, int slot) { appendRackMenuEntries(menu, slot); };
    connect(card, &InsertCardWidget::renameRequested, this, [this, card] { renameInsert(selectedTrackId, card->slotIndex); });
    connect(card, &InsertCardWidget::addEffectRequested, this, [this] { showAddEffectMenuAtCursor(); });
    connect(card, &InsertCardWidget::mixEdited, this, [this] { emit insertMixEdited(); });
    connect(card, &InsertCardWidget::bypassToggled, this,
            [this, card](bool bypassed) { setInsertBypassed(selectedTrackId, card->slotIndex, bypassed); });
    connect(card, &InsertCardWidget::removeRequested, this, [this, card] {
        // Track and slot are copied now, because by the time the timer fires the selection or the
        // card's index may have changed.
        const int track = selectedTrackId, slot = card->slotIndex;
        // The card goes with its slot: remove after the click has returned.
        QTimer::singleShot(0, this, [this, track, slot] { removeInsert(track, slot); });
    });
    connect(card, &InsertCardWidget::moveUpRequested, this,
            [this, card] { moveInsert(selectedTrackId, card->slotIndex, -1); });
    connect(card, &InsertCardWidget::moveDownRequested, this,
            [this, card] { moveInsert(selectedTrackId, card->slotIndex, +1); });
    connect(card, &InsertCardWidget::dragMovedTo, this, [this](int globalY) { followInsertDrag(globalY); });
    connect(card, &InsertCardWidget::dragReleasedAt, this,
            [this, card](int globalY) { dropInsertCard(card->slotIndex, globalY); });
    connect(card, &InsertCardWidget::openEditorRequested, this, [this, card] {
        const int slot = card->slotIndex;
        const Strip* strip = selectedStrip();
        // Both ends are checked against the strip as it is now, since the card's index can be out
        // of step with the strip's list.
        if (slot < 0 || !strip || slot >= strip->inserts.size())
            return;
        const MixerInsert& entry = strip->inserts[slot];
        if (entry.rack) {
            if (openRackHook)
                openRackHook(selectedTrackId, slot);
        } else if (entry.pluginId > 0) {
            emit pluginEditorRequested(entry.pluginId);
        }
    });
    return card;
}

// Returns the index the dragged card should end up at. It looks for the first card whose middle
// lies below the pointer; when there is none, the last position is used. Taking the card out
// shifts the later ones up by one, hence i - 1 beyond the dragged index. With four cards and card
// 1 dropped between the middles of 2 and 3, i is 3 and the target is 2. Dropped between the
// middles of 0 and 1, the target is 1, so nothing moves.
int MixerView::insertDropTarget(int dragged, int globalY) const
{
    const QList<QPointer<InsertCardWidget>>& cards = inspector.cards;
    int target = int(cards.size()) - 1;
    for (int i = 0; i < cards.size(); ++i) {
        if (!cards[i])
            continue;
        const int middle = cards[i]->mapToGlobal(QPoint(0, cards[i]->height() / 2)).y();
        if (middle > globalY) {
            target = i > dragged ? i - 1 : i;
            break;
        }
    }
    return target;
}

// Ends the autoscroll first, whether or not the drop changes anything, so the list stands still
// while card positions are read.
void MixerView::dropInsertCard(int dragged, int globalY)
{
    stopInsertDrag();
    const int target = insertDropTarget(dragged, globalY);
    if (dragged < 0 || target == dragged)
        return;
    const int track = selectedTrackId;
    // The move rebuilds the section, so it waits until the card's release handler has returned.
    // The target becomes a relative step: from 3 to 1 is a delta of -2.
    QTimer::singleShot(0, this, [this, track, dragged, target] { moveInsert(track, dragged, target - dragged); });
}

// Shared by the up and down buttons (delta -1 or +1) and by drops (any distance). A step past
// either end is refused, not clamped, so moving the first card up does nothing.
void MixerView::moveInsert(int track, int slot, int delta)
{
    MixerStripState* s = stripFor(track);
    if (!s || slot < 0 || slot >= s->inserts.size())
        return;
    const int to = slot + delta;
    if (to < 0 || to >= s->inserts.size())
        return;
    if (delta != 0) {
        s->inserts.move(slot, to);
        // The stamp is raised only for a real reorder, while the rebuild and the engine sync below
        // run for a delta of 0 too.
        ++changeStamp;
    }
    buildInsertsSection();
    syncEngineRouting();
}

// Offers ungrouping for a rack with at most one chain, since parallel chains have no single serial
// order to unfold into. A plain slot is offered grouping if it has a plug-in id of at least 1. The
// entries keep the track and slot from the time the menu was built.
void MixerView::appendRackMenuEntries(QMenu* menu, int slot)
{
    const Strip* strip = selectedStrip();
    if (!menu || !strip || slot < 0 || slot >= strip->inserts.size())
        return;
    const int track = selectedTrackId;
    const MixerInsert& entry = strip->inserts[slot];
    if (entry.rack) {
        if (entry.rack->chains.size() <= 1)
            menu->addAction(QStringLiteral("Ungroup Rack"), this, [this, track, slot] { ungroupRack(track, slot); });
    } else if (entry.pluginId >= 1) {
        menu->addAction(QStringLiteral("Put in an Effect Rack"), this, [this, track, slot] {
            // The rack is opened only if the grouping succeeded; otherwise the slot would not hold
            // a rack to show.
            if (groupIntoRack(track, slot) && openRackHook)
                openRackHook(track, slot);
        });
    }
}

// The number stored in each action is what runRackMode() receives: 0, 2 and 3 go on to addRack(),
// -1 selects the ready-made mid/side EQ, and -2 means nothing to run. A new entry needs a value
// that does not collide with the two negative ones.
QMenu* MixerView::makeRackModeMenu()
{
    auto* menu = new QMenu(this);
    applyMixerMenuStyle(menu);
    auto add = [menu](const QString& text, int mode, const QString& tip) {
        QAction* a = menu->addAction(text);
        a->setData(mode);
        if (!tip.isEmpty())
            a->setToolTip(tip);
        return a;
    };
    add(QStringLiteral("Parallel"), 0, QStringLiteral("Every chain gets the whole sound"));
    add(QStringLiteral("Mid / Side"), 2, QString());
    add(QStringLiteral("Left / Right"), 3, QString());
    add(QStringLiteral("Bands (coming soon)"), -2, QString())->setEnabled(false);
    menu->addSection(QStringLiteral("Ready-made"));
    add(QStringLiteral("Mid/Side EQ"), -1, QStringLiteral("A Morvellan EQ on the middle of the sound and another on its "
                                                          "sides"));
    // Qt menus do not show action tooltips unless this is turned on.
    menu->setToolTipsVisible(true);
    return menu;
}

void MixerView::runRackMode(int mode)
{
    const int track = selectedTrackId;
    // Both calls give back a slot index, and a negative one means that nothing was added, so no
    // rack is opened.
    const int slot = mode == -1 ? addMidSideEq(track) : addRack(track, mode, QString());
    if (slot >= 0 && openRackHook)
        openRackHook(track, slot);
}

void MixerView::showRackModeMenu()
{
    QMenu* menu = makeRackModeMenu();
    const QPoint at = inspector.addRackButton ? inspector.addRackButton->mapToGlobal(inspector.addRackButton->rect().bottomLeft())
                                              : QCursor::pos();
    QAction* chosen = menu->exec(at);
    // Closing the menu without a choice yields a null action, which is mapped to the same -2 as
    // the disabled entry.
    const int mode = chosen ? chosen->data().toInt() : -2;
    menu->deleteLater();
    if (chosen && mode != -2)
        runRackMode(mode);
}

// Checks the slot before showing the sheet and again afterwards, because exec() runs an event loop
// in which strips and inserts can change.
void MixerView::renameInsert(int track, int slot)
{
    const MixerStripState* s = stripFor(track);
    if (!s || slot < 0 || slot >= s->inserts.size())
        return;
    uisheet::detail::InputSheet sheet(this, QStringLiteral("Rename Insert"), QStringLiteral("Name:"), SheetIconKind::Edit);
    auto* edit = new QLineEdit(s->inserts[slot].name);
    edit->setEchoMode(QLineEdit::Normal);
    edit->setInputMethodHints(Qt::ImhNone);
    edit->selectAll();
    sheet.addEditor(edit);
    // Gives a caller access to the sheet and its editor before the sheet blocks in exec().
    if (renameSheetHook)
        renameSheetHook(&sheet, edit);
    if (sheet.exec() != QDialog::Accepted)
        return;
    const QString name = edit->text().trimmed();
    // Looked up afresh instead of reusing s, which may no longer point at the strip. A name that
    // is blank after trimming leaves the old one in place.
    MixerStripState* live = stripFor(track);
    if (name.isEmpty() || !live || slot >= live->inserts.size())
        return;
    live->inserts[slot].name = name;
    ++changeStamp;
    buildInsertsSection();
}

// Builds the effect count and the chain map from the selected strip. A rack counts as its members,
// not as one effect: a plain insert plus a rack of two chains with two members each gives 5. The
// map still gets one flag per slot, so the same strip has 2 flags.
void MixerView::refreshInsertsSummary()
{
    MixerInspectorParts& parts = inspector;
    if (!parts.countNumber)
        return;
    const Strip* strip = selectedStrip();
    QByteArray flags;
    int effects = 0, off = 0;
    if (strip)
        for (const MixerInsert& slot : strip->inserts) {
            flags.append(slot.bypassed ? 1 : 0);
            if (!slot.rack) {
                ++effects;
                off += slot.bypassed ? 1 : 0;
                continue;
            }
            for (const MixerRackChain& chain : slot.rack->chains)
                for (const MixerInsert& m : chain.inserts) {
                    ++effects;
                    // Bypassing the rack silences the processing of its members, so each counts as
                    // off even if its own flag is clear. One bypassed rack with three members adds
                    // 3.
                    off += slot.bypassed || m.bypassed ? 1 : 0;
                }
        }
    parts.countNumber->setText(effects > 0 ? QString::number(effects) : QString());
    parts.countNumber->setVisible(effects > 0);
    parts.countNoun->setText(effects == 0 ? QStringLiteral("No effects")
                                          : effects == 1 ? QStringLiteral("effect") : QStringLiteral("effects"));
    parts.countBypassed->setText(off > 0 ? QStringLiteral("%1 off").arg(off) : QString());
    if (parts.chainMap) {
        QColor colour;
        if (strip && !strip->isMaster && trackColourHook)
            colour = trackColourHook(strip->trackId);
        // The master strip, an empty selection and a missing or invalid track colour all fall back
        // to the theme accent.
        if (!colour.isValid())
            colour = currentPalette()[PaletteRole::accent];
        parts.chainMap->setItems(flags, colour);
    }
    updateChainMapVisibility();
}

// Deferred so that the widgets added by the current call are in place before scrolling.
void MixerView::revealAddInsertButton()
{
    QTimer::singleShot(0, this, [this] {
        MixerInspectorParts& parts = inspector;
        if (!parts.scroll || !parts.addInsertButton)
            return;
        // Delivers pending layout requests now. Without it the scroll would use the geometry from
        // before the new card was added and stop short of the button.
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        parts.scroll->ensureWidgetVisible(parts.addInsertButton, 0, 8);
    });
}

// ---------------------------------------------------------------- chain map and drag autoscroll

int MixerView::insertCardPitch() const
{
    const MixerInspectorParts& parts = inspector;
    if (parts.cards.isEmpty() || !parts.cards.first() || !parts.hostLayout)
        return 0;
    return parts.hostLayout->spacing() + parts.cards.first()->height();
}

void MixerView::updateChainMapVisibility()
{
    MixerInspectorParts& parts = inspector;
    if (!parts.chainMap || !parts.scroll || !parts.hostLayout)
        return;
    const int n = int(parts.cards.size());
    const bool needed = parts.scroll->viewport()->height() < n * insertCardPitch();
    // isHidden() reports the map's own explicit state, so the comparison also holds while the
    // whole inspector is not on screen. The scroll bar and the map trade places: the bar is off
    // while the map shows.
    if (needed != !parts.chainMap->isHidden()) {
        parts.chainMap->setVisible(needed);
        parts.scroll->setVerticalScrollBarPolicy(needed ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    }
    updateChainMapRange();
}

// Converts the scroll position into a range measured in cards. With a pitch of 50, eight cards, a
// viewport 200 high and the first card's top at -75, start is 75 / 50 = 1.5 and end is 275 / 50 =
// 5.5. Both ends are clamped to 0 and the card count.
void MixerView::updateChainMapRange()
{
    MixerInspectorParts& parts = inspector;
    const int n = int(parts.cards.size());
    if (!parts.chainMap || parts.chainMap->isHidden() || n <= 0 || !parts.cards.first() || !parts.scroll)
        return;
    const double pitch = insertCardPitch();
    if (pitch <= 0)
        return;
    QWidget* viewport = parts.scroll->viewport();
    const double y0 = parts.cards.first()->mapTo(viewport, QPoint(0, 0)).y();
    const double start = std::clamp(-y0 / pitch, 0.0, double(n));
    const double end = std::clamp((viewport->height() - y0) / pitch, 0.0, double(n));
    parts.chainMap->setViewRange(start, end);
}

void MixerView::jumpToInsert(int index)
{
    MixerInspectorParts& parts = inspector;
    if (!parts.scroll || index < 0 || index >= parts.cards.size() || !parts.cards[index])
        return;
    QWidget* content = parts.scroll->widget();
    InsertCardWidget* card = parts.cards[index];
    // Measured in the scrolled content's coordinates, so it does not depend on the current scroll
    // position. Subtracting half the viewport centres the card, and the scroll bar limits the
    // value near either end of the list.
    const int centre = card->mapTo(content, QPoint(0, card->height() / 2)).y();
    parts.scroll->verticalScrollBar()->setValue(centre - parts.scroll->viewport()->height() / 2);
}

// Stores the newest pointer position and registers the listener once per drag; later moves just
// update the position the step reads. An id of 0 means that no listener is registered.
void MixerView::followInsertDrag(int globalY)
{
    m_dragGlobalY = globalY;
    if (m_dragListener == 0)
        m_dragListener = registerChangeListener(this, [this] { insertDragAutoscrollStep(); });
}

// Harmless when no drag is running, so the drop and the card removal can both call it.
void MixerView::stopInsertDrag()
{
    if (m_dragListener)
        unregisterChangeListener(m_dragListener);
    m_dragListener = 0;
}

// Gives the scroll step for a pointer d pixels below the viewport's top; the step grows towards
// the edge and beyond it. At d = 10 it is -(22 / 3) - 1 = -8; in a viewport 400 high, d = 390
// gives 22 / 3 + 1 = 8. From d = 32 to 368 it is 0. Far outside, at d = -100, the raw -45 is
// clamped to -24.
int insertAutoscrollStep(int d, int viewportHeight)
{
    constexpr int kZone = 32;
    int step = 0;
    if (d < kZone)
        step = -((kZone - d) / 3) - 1;
    else if (d > viewportHeight - kZone)
        step = (d - viewportHeight + kZone) / 3 + 1;
    return std::clamp(step, -24, 24);
}

void MixerView::insertDragAutoscrollStep()
{
    MixerInspectorParts& parts = inspector;
    if (!parts.scroll)
        return;
    QWidget* viewport = parts.scroll->viewport();
    // The drag reports global coordinates, so the viewport's own origin is subtracted before the
    // edge zones are tested.
    const int d = m_dragGlobalY - viewport->mapToGlobal(QPoint(0, 0)).y();
    const int step = insertAutoscrollStep(d, viewport->height());
    if (step != 0)
        parts.scroll->verticalScrollBar()->setValue(parts.scroll->verticalScrollBar()->value() + step);
}

// ---------------------------------------------------------------- add-effect menus

void MixerView::showAddEffectMenu(int trackId, const QPoint& globalPos)
{
    if (trackId >= 0 && stripFor(trackId))
        selectStrip(trackId);
    if (insertLimitReached(trackId))
        return;
    if (addEffectMenuHook) {
        addEffectMenuHook(trackId);
        return;
    }
    runAddEffectMenu(globalPos, [trackId] { return trackId; });
}

void MixerView::showAddEffectMenuAtCursor()
{
    if (insertLimitReached(selectedTrackId))
        return;
    if (addEffectMenuHook) {
        addEffectMenuHook(selectedTrackId);
        return;
    }
    // The track is resolved when an entry is chosen, so the effect goes to the strip selected at
    // that moment, whereas showAddEffectMenu() stays with the track it was given.
    runAddEffectMenu(QCursor::pos(), [this] { return selectedTrackId; });
}

QMenu* MixerView::makeAddEffectMenu(const std::function<int()>& trackAtChoice)
{
    auto* menu = new QMenu(this);
    applyMixerMenuStyle(menu);
    const QList<PluginDescriptor> effects = catalogueEffects ? catalogueEffects() : pluginCatalogEffects();
    if (effects.isEmpty())
        menu->addAction(QStringLiteral("(no effects found)"))->setEnabled(false);
    for (const PluginDescriptor& entry : effects)
        menu->addAction(entry.name, this, [this, entry, trackAtChoice] {
            const int track = trackAtChoice();
            addCatalogEffect(track, entry);
            revealAddInsertButton();
        });
    return menu;
}

void MixerView::runAddEffectMenu(const QPoint& globalPos, const std::function<int()>& trackAtChoice)
{
    QMenu* menu = makeAddEffectMenu(trackAtChoice);
    menu->exec(globalPos);
    menu->deleteLater();
}

// ---------------------------------------------------------------- theme change

void MixerView::restyle()
{
    refreshIoSection();
    for (MixerStrip* w : m_stripWidgets)
        if (w)
            w->applyLook();
    // Waits for the event loop so that the strips can take their new sizes before the ruler is
    // aligned to them.
    QTimer::singleShot(0, this, [this] { alignDbRuler(); });
    for (QToolButton* button : { inspector.addInsertButton, inspector.addRackButton })
        if (button) {
            button->setFixedHeight(kitControls() ? 28 : 40);
            addInsertButtonStyle(button);
        }
    for (const QPointer<InsertCardWidget>& card : inspector.cards)
        if (card)
            card->restyle();
}
