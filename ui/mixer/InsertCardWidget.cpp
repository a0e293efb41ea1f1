/*
 * Shows one mixer insert as a row of controls and turns clicks, drags and menu choices into
 * signals. The constructor builds the row, and applyInsert then fills in the slot's index, plug-in
 * id and rack state, which the mix button and the menu depend on. Bypass and drag state are kept
 * in public fields, and restyle() derives the style sheet from them. Bypass, order and removal are
 * only reported through signals, while the mix is written straight to the engine. The grip reports
 * through callbacks that the card forwards, and the glyph buttons paint themselves in one of two
 * looks.
 */
#include "ui/mixer/InsertCardWidget.h"

#include "engine/graph/PluginSlots.h"
#include "ui/kit/BigKnob.h"
#include "ui/theme/Icons.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/control_kit.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>

#include <cmath>

namespace {

// The glyph buttons ask this at each paint, so their look is not stored in the widget.
bool controlsKitOn()
{
    return !kitStyleDisabled() && theme::lookTestHolds(u"controls.style=kit");
}

/** The drag grip: a press and 4 pixels of vertical travel start a drag. */
class InsertGrip : public QWidget
{
public:
    explicit InsertGrip(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("InsertGrip"));
        setFixedSize(16, 22);
        setCursor(Qt::OpenHandCursor);
        setToolTip(QStringLiteral("Drag to reorder"));
        // Hover tracking goes with the enter and leave handlers, which repaint because the dot
        // colour depends on underMouse().
        setAttribute(Qt::WA_Hover);
    }
    std::function<void(bool)> dragState;
    std::function<void(int)> released;
    std::function<void(int)> moved;

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() != Qt::LeftButton)
            return;
        m_pressed = true;
        // Global coordinates keep the measured travel independent of the grip's own position, even
        // if the card moves during the drag.
        m_pressY = int(e->globalPosition().y());
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (!m_pressed)
            return;
        const int y = int(e->globalPosition().y());
        if (m_dragging) {
            if (moved)
                moved(y);
            return;
        }
        // The move that starts the drag reports nothing.
        if (std::abs(y - m_pressY) >= 4) {
            m_dragging = true;
            setCursor(Qt::ClosedHandCursor);
            if (dragState)
                dragState(true);
            update();
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // The drag state is remembered before it is cleared, so a plain click on the grip ends
        // without any callback. After a real drag, dragState(false) comes before released, so the
        // card has dropped its drag look by the time the drop position is reported.
        const bool was = m_dragging;
        m_pressed = false;
        m_dragging = false;
        setCursor(Qt::OpenHandCursor);
        update();
        if (was) {
            if (dragState)
                dragState(false);
            if (released)
                released(int(e->globalPosition().y()));
        }
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const ThemePalette& pal = currentPalette();
        p.setBrush(underMouse() || m_dragging ? pal[PaletteRole::textSecondary] : pal[PaletteRole::textMuted]);
        const QPointF c = QRectF(rect()).center();
        for (const double dy : { -4.5, 0.0, 4.5 })
            for (const double dx : { -2.5, 2.5 })
                p.drawEllipse(c + QPointF(dx, dy), 1.3, 1.3);
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    bool m_pressed = false;
    bool m_dragging = false;
    int m_pressY = 0;
};

/** Power (0), open editor (1) and remove (2). */
class InsertGlyphButton : public QAbstractButton
{
public:
    // The kind selects the drawing and hover colours only; what a click does is connected by the
    // card. The checked state matters just for kind 0, where checked means the effect is on.
    InsertGlyphButton(int kind, QWidget* card)
        : QAbstractButton(card), m_kind(kind)
    {
        setFixedSize(22, 22);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        // Clicking a button leaves the keyboard focus where it was.
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    QSize sizeHint() const override { return { 22, 22 }; }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
    void paintEvent(QPaintEvent*) override
    {
        using R = PaletteRole;
        const ThemePalette& pal = currentPalette();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool hover = underMouse();
        const QRectF r(rect());
        const QPointF c = r.center();
        if (controlsKitOn()) {
            QString icon;
            // An invalid plate colour means that no plate is drawn, which is the resting state of
            // everything but a switched-on power button.
            QColor ink, plate;
            if (m_kind == 0) {
                icon = QStringLiteral("ui.power");
                if (isChecked()) {
                    ink = pal[R::iconOnInk];
                    plate = pal[R::iconOnPlate];
                } else {
                    ink = hover ? pal[R::iconInk] : pal[R::iconInkDisabled];
                    plate = hover ? pal[R::buttonHover] : QColor();
                }
            } else {
                icon = m_kind == 1 ? QStringLiteral("ui.window") : QStringLiteral("ui.close");
                ink = m_kind == 1 ? (hover ? pal[R::iconInkHover] : pal[R::iconInk]) : (hover ? pal[R::danger] : pal[R::iconInk]);
                plate = hover ? pal[R::buttonHover] : QColor();
            }
            if (plate.isValid()) {
                // A negative shape value means the theme sets no radius here, and 3 pixels are
                // used.
                const double radius = pal.shape[4] < 0 ? 3.0 : pal.shape[4];
                p.setPen(Qt::NoPen);
                p.setBrush(plate);
                p.drawRoundedRect(r.adjusted(1, 1, -1, -1), radius, radius);
            }
            paintIcon(p, QRectF(c.x() - 8, c.y() - 8, 16, 16), icon, 16, ink);
            return;
        }
        // The power button gets no hover plate in this look; it shows hover in its outline
        // instead. Alpha 40 of 255 leaves the plate at about 16 percent opacity.
        if (hover && m_kind != 0) {
            QColor plate = m_kind == 1 ? pal[R::accent] : pal[R::danger];
            plate.setAlpha(40);
            p.setPen(Qt::NoPen);
            p.setBrush(plate);
            p.drawRoundedRect(r.adjusted(2, 2, -2, -2), 4, 4);
        }
        if (m_kind == 0) {
            const QRectF circle(c.x() - 6.5, c.y() - 6.5, 13, 13);
            if (isChecked()) {
                p.setBrush(pal[R::ledActive]);
                p.setPen(hover ? QPen(pal[R::accent], 1.2) : QPen(Qt::NoPen));
                p.drawEllipse(circle);
            } else {
                p.setBrush(Qt::NoBrush);
                p.setPen(QPen(hover ? pal[R::accent] : pal[R::textMuted], 1.4));
                // The inset is half the 1.4 pen width, so the ring's outer edge matches the
                // 13-pixel disc of the checked state.
                p.drawEllipse(circle.adjusted(0.7, 0.7, -0.7, -0.7));
            }
        } else if (m_kind == 1) {
            const QColor ink = hover ? pal[R::accentBright] : pal[R::textSecondary];
            const QRectF frame(c.x() - 6.5, c.y() - 5, 13, 10);
            p.setPen(QPen(ink, 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(frame, 1.6, 1.6);
            p.setPen(Qt::NoPen);
            p.setBrush(ink);
            p.drawRect(QRectF(frame.left() + 1.2, frame.top() + 1.2, frame.width() - 2.4, 2.2));
        } else {
            p.setPen(QPen(hover ? pal[R::danger] : pal[R::textMuted], 1.4, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(c + QPointF(-3.5, -3.5), c + QPointF(3.5, 3.5));
            p.drawLine(c + QPointF(3.5, -3.5), c + QPointF(-3.5, 3.5));
        }
    }

private:
    int m_kind;
};

const QString& tipSuffix()
{
    static const QString suffix = QStringLiteral("  (double-click: editor, right-click: options)");
    return suffix;
}

} // namespace

InsertCardWidget::InsertCardWidget(const MixerInsert& slot, QWidget* parent)
    : QWidget(parent), name(slot.name), bypassed(slot.bypassed)
{
    setObjectName(QStringLiteral("InsertCard"));
    // A QWidget subclass does not paint a style sheet background by itself; without this attribute
    // the #InsertCard background and border from restyle() would not show.
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(32);
    setToolTip(slot.name + tipSuffix());
    // This is the plain name even for a rack; the chain and effect counts arrive with applyInsert.
    m_shown = slot.name;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 6, 0);
    row->setSpacing(4);

    auto* g = new InsertGrip(this);
    g->dragState = [this](bool held) {
        // Restyling rebuilds and applies a whole style sheet, so it is done only when the state
        // really changes.
        if (held != dragging) {
            dragging = held;
            restyle();
        }
    };
    g->released = [this](int y) { emit dragReleasedAt(y); };
    g->moved = [this](int y) { emit dragMovedTo(y); };
    grip = g;
    row->addWidget(grip);

    slotLabel = new QLabel(this);
    slotLabel->setObjectName(QStringLiteral("InsertSlot"));
    slotLabel->setFixedWidth(22);
    slotLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(slotLabel);

    power = new InsertGlyphButton(0, this);
    power->setCheckable(true);
    // Set before the connection below, so building a bypassed card does not emit bypassToggled.
    power->setChecked(!slot.bypassed);
    power->setToolTip(QStringLiteral("Power / Bypass"));
    // Reached by the user's clicks. setBypassed blocks the button's signals, so a state set from
    // code does not come through here. The button's sense is inverted: checked is power on, that
    // is, not bypassed.
    connect(power, &QAbstractButton::toggled, this, [this](bool on) {
        bypassed = !on;
        restyle();
        emit bypassToggled(bypassed);
    });
    row->addWidget(power);
    row->addSpacing(3);

    nameLabel = new QLabel(this);
    nameLabel->setObjectName(QStringLiteral("InsertName"));
    nameLabel->setMinimumWidth(20);
    // The name takes all the width the fixed-size controls leave over, which is why it is the part
    // that gets elided.
    row->addWidget(nameLabel, 1);
    elideName();

    mixButton = new QPushButton(this);
    mixButton->setObjectName(QStringLiteral("InsertMix"));
    mixButton->setFlat(true);
    mixButton->setCursor(Qt::PointingHandCursor);
    mixButton->setFocusPolicy(Qt::NoFocus);
    mixButton->setToolTip(QStringLiteral("Mix: how much of this effect is heard. Click to change."));
    mixButton->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0 3px; font-size: 10px; }"));
    connect(mixButton, &QPushButton::clicked, this, &InsertCardWidget::openMixKnob);
    row->addWidget(mixButton);
    // The plug-in id is still 0 at this point, so this hides the button until applyInsert supplies
    // an id.
    refreshMixButton();

    editorButton = new InsertGlyphButton(1, this);
    editorButton->setToolTip(QStringLiteral("Open Editor"));
    connect(editorButton, &QAbstractButton::clicked, this, &InsertCardWidget::openEditorRequested);
    row->addWidget(editorButton);
    removeButton = new InsertGlyphButton(2, this);
    removeButton->setToolTip(QStringLiteral("Remove"));
    connect(removeButton, &QAbstractButton::clicked, this, &InsertCardWidget::removeRequested);
    row->addWidget(removeButton);
    restyle();
}

// Counts the entries of each chain. A rack with two chains of one and two effects reads as its
// name, a middle dot and "2 chains, 3 effects"; the plural s is dropped for exactly 1.
QString InsertCardWidget::shownName(const MixerInsert& slot)
{
    if (!slot.rack)
        return slot.name;
    const int chains = int(slot.rack->chains.size());
    int effects = 0;
    for (const MixerRackChain& c : slot.rack->chains)
        effects += int(c.inserts.size());
    return slot.name + QStringLiteral("  ") + QChar(0x00B7)
        + QStringLiteral("  %1 chain%2, %3 effect%4")
              .arg(chains)
              .arg(chains == 1 ? QString() : QStringLiteral("s"))
              .arg(effects)
              .arg(effects == 1 ? QString() : QStringLiteral("s"));
}

// Can be called again on a living card: the number, name and bypass are touched only where they
// differ, which avoids needless relayout and restyling.
void InsertCardWidget::applyInsert(const MixerInsert& slot, int index)
{
    // The index starts at -1, so the first real index always writes the label. Indexes count from
    // 0 and the label from 1.
    if (index != slotIndex) {
        slotIndex = index;
        slotLabel->setText(QString::number(index + 1));
    }
    holdsRack = slot.rack != nullptr;
    const QString shown = shownName(slot);
    if (shown != m_shown) {
        m_shown = shown;
        setToolTip(shown + tipSuffix());
        elideName();
    }
    // Goes through the silent setter, so state coming from the mixer is not sent back as a user's
    // edit.
    if (slot.bypassed != bypassed)
        setBypassed(slot.bypassed);
    // Must be set before the mix button is refreshed, since that looks up the mix by this id.
    pluginId = slot.pluginId;
    refreshMixButton();
}

void InsertCardWidget::refreshMixButton()
{
    // Without a plug-in the mix counts as fully wet, which hides the button. Otherwise mixOf, when
    // set, takes precedence over the engine's value. A mix of 0.42 shows as 42%.
    const float mix = pluginId < 1 ? 1.0f : (mixOf ? mixOf(pluginId) : engine::pluginMix(pluginId));
    if (mix < 0.9995f) {
        mixButton->setText(QStringLiteral("%1%").arg(std::lround(double(mix) * 100.0)));
        mixButton->show();
    } else {
        mixButton->setText(QString());
        mixButton->hide();
    }
}

void InsertCardWidget::elideName()
{
    // At 20 pixels, the label's minimum, or less, the text is fitted to 150 instead of being cut
    // down to almost nothing; from 21 pixels on the real width counts.
    const int w = nameLabel->width() < 21 ? 150 : nameLabel->width();
    // Elides from the stored full name, not from the label's text, so a card that grows wider gets
    // its letters back.
    nameLabel->setText(QFontMetrics(nameLabel->font()).elidedText(m_shown, Qt::ElideRight, w));
}

// Sets the state without emitting bypassToggled; a caller acting for the user has to emit it, as
// the menu's toggle does.
void InsertCardWidget::setBypassed(bool on)
{
    bypassed = on;
    {
        // Without the blocker, setChecked would fire toggled, whose handler emits bypassToggled.
        const QSignalBlocker block(power);
        power->setChecked(!on);
    }
    power->update();
    restyle();
}

void InsertCardWidget::openMixKnob()
{
    if (pluginId <= 0)
        return;
    // The id is captured by value, so the knob keeps editing the plug-in it was opened for even if
    // the card is given another slot meanwhile.
    const std::int32_t id = pluginId;
    bigknob::Spec spec;
    spec.label = QStringLiteral("Mix");
    spec.min = 0.0;
    spec.max = 100.0;
    spec.defaultValue = 100.0;
    spec.step = 1.0;
    spec.value = double(engine::pluginMix(id)) * 100.0;
    spec.format = [](double v) { return QStringLiteral("%1% wet").arg(std::lround(v)); };
    // The callbacks may outlive the card, so they reach it through a guarded pointer. The mix is
    // still written to the engine when the card is gone; only the button update and the signal are
    // left out.
    QPointer<InsertCardWidget> self(this);
    spec.onChange = [self, id](double v) {
        // The knob runs from 0 to 100 and the engine from 0 to 1, so 35 is stored as 0.35. This
        // happens on each change, while mixEdited waits for the commit.
        engine::setPluginMix(id, float(v / 100.0));
        if (self)
            self->refreshMixButton();
    };
    spec.onCommit = [self] {
        if (self)
            emit self->mixEdited();
    };
    bigknob::openFor(this, spec);
}

void InsertCardWidget::setDragging(bool on)
{
    dragging = on;
    restyle();
}

// Call after any change of bypassed or dragging, since the colours are worked out here and not
// bound to the fields. The %1 and %2 marks are filled in now; the ${...} names are left for the
// theme template.
void InsertCardWidget::restyle()
{
    const QString nameColour = bypassed ? QStringLiteral("${textMuted}") : QStringLiteral("${textStandard}");
    const QString names = QStringLiteral("#InsertName { background: transparent; color: %1; font-size: 12px; "
                                         "font-weight: 500; }#InsertSlot { background: transparent; color: "
                                         "${textMuted}; font-size: 11px; }#InsertGrip { background: transparent; }"
                                         "#InsertMix { color: %2; }")
                              .arg(nameColour,
                                   bypassed ? QStringLiteral("${textMuted}") : QStringLiteral("${textSecondary}"));
    const QString classic = QStringLiteral("#InsertCard { background: ${surfaceRaised}; border: 1px solid %1; "
                                           "border-radius: ${radius.panel|8px}; }#InsertCard:hover { background: "
                                           "${hoverBg}; border-color: ${accentDim}; }")
                                .arg(dragging ? QStringLiteral("${accent}") : QStringLiteral("${border}"));
    // In the kit look the resting border has the card's own background colour and so disappears.
    // While dragging, the accent border is also kept under hover, which the classic sheet replaces
    // with its dimmer hover border.
    const QString kitSheet = QStringLiteral("#InsertCard { background: ${surfaceRaised}; border: 1px solid %1; "
                                            "border-radius: ${radius.control|5px}; }#InsertCard:hover { background: "
                                            "${buttonBg}; border-color: %2; }")
                                 .arg(dragging ? QStringLiteral("${accent}") : QStringLiteral("${surfaceRaised}"),
                                      dragging ? QStringLiteral("${accent}") : QStringLiteral("${buttonBg}"));
    // The name, slot, grip and mix rules are appended after the choice, so both looks share them.
    applyThemeTemplate(this, controlsKitSwitch(kitSheet, classic) + names);
}

void InsertCardWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit openEditorRequested();
}

void InsertCardWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    elideName();
}

// Fills the given menu for the state the card has now. There are three forms: rack, empty slot and
// plug-in, tested in that order. The entries mostly emit signals and leave the work to the
// receiver.
void InsertCardWidget::buildMenu(QMenu& menu)
{
    QPointer<InsertCardWidget> self(this);
    // Wraps a signal without arguments into an action handler that emits it only if the card still
    // exists.
    auto later = [self](void (InsertCardWidget::*signal)()) {
        return [self, signal] {
            if (self)
                emit(self->*signal)();
        };
    };
    auto toggleBypass = [self] {
        if (!self)
            return;
        // Read when the entry is chosen, not when the menu is built, so it flips the state of that
        // moment. The setter is silent, hence the signal on its own line.
        const bool next = !self->bypassed;
        self->setBypassed(next);
        emit self->bypassToggled(next);
    };
    auto slotEntries = [&] {
        // The separator belongs to the hook's entries, so without a hook no empty section appears.
        // The hook receives the index counted from 0.
        if (slotMenuHook) {
            menu.addSeparator();
            slotMenuHook(&menu, slotIndex);
        }
    };
    auto moves = [&] {
        menu.addSeparator();
        menu.addAction(QStringLiteral("Move Up"), this, later(&InsertCardWidget::moveUpRequested));
        menu.addAction(QStringLiteral("Move Down"), this, later(&InsertCardWidget::moveDownRequested));
        // Sets the remove entry that follows apart from the move entries.
        menu.addSeparator();
    };
    // Tested before the plug-in id, so a rack gets its own form whatever id the slot carries.
    if (holdsRack) {
        menu.addAction(QStringLiteral("Open Rack"), this, later(&InsertCardWidget::openEditorRequested));
        menu.addAction(bypassed ? QStringLiteral("Enable") : QStringLiteral("Bypass"), this, toggleBypass);
        menu.addAction(QStringLiteral("Rename..."), this, later(&InsertCardWidget::renameRequested));
        slotEntries();
        moves();
        menu.addAction(QStringLiteral("Remove Rack"), this, later(&InsertCardWidget::removeRequested));
        return;
    }
    // An empty slot has nothing to bypass, edit or move, so adding an effect is its only entry.
    if (pluginId <= 0) {
        menu.addAction(QStringLiteral("Add Effect..."), this, later(&InsertCardWidget::addEffectRequested));
        return;
    }
    menu.addAction(bypassed ? QStringLiteral("Enable") : QStringLiteral("Bypass"), this, toggleBypass);
    menu.addAction(QStringLiteral("Open Editor"), this, later(&InsertCardWidget::openEditorRequested));
    menu.addAction(QStringLiteral("Rename..."), this, later(&InsertCardWidget::renameRequested));
    const double mix = double(mixOf ? mixOf(pluginId) : engine::pluginMix(pluginId)) * 100.0;
    menu.addAction(QStringLiteral("Mix: %1%...").arg(std::lround(mix)), this, [self] {
        if (self)
            self->openMixKnob();
    });
    // The filter covers both the plug-in's extra entries and the automation submenu; the slot
    // entries and moves below do not depend on it.
    const bool offered = !pluginMenusAllowed || pluginMenusAllowed(pluginId);
    if (offered && pluginMenuHook) {
        menu.addSeparator();
        // The hook may throw; catching it here lets the rest of the menu, including Remove, still
        // be built.
        try {
            pluginMenuHook(&menu, pluginId);
        } catch (...) {
            // The entries added before the failure stay.
        }
    }
    if (offered && automationMenuHook) {
        menu.addSeparator();
        QMenu* automation = menu.addMenu(QStringLiteral("Create Automation"));
        try {
            automationMenuHook(automation, pluginId);
        } catch (...) {
            // A partly filled parameter list is thrown away and replaced by one disabled line,
            // unlike the plug-in entries above, which stay as far as they got.
            automation->clear();
            automation->addAction(QStringLiteral("(parameters unavailable)"))->setEnabled(false);
        }
    }
    slotEntries();
    moves();
    menu.addAction(QStringLiteral("Remove"), this, later(&InsertCardWidget::removeRequested));
}

void InsertCardWidget::contextMenuEvent(QContextMenuEvent* event)
{
    // Built anew for each request, so the Enable or Bypass text and the mix figure match the
    // card's current state.
    QMenu menu(this);
    buildMenu(menu);
    menu.exec(event->globalPos());
}
