#include "ui/mixer/InsertCardWidget.h"

#include "engine/graph/PluginSlots.h"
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
#include <QPushButton>

#include <cmath>

namespace {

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
        m_pressY = int(e->globalPosition().y());
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (!m_pressed)
            return;
        const int y = int(e->globalPosition().y());
        if (!m_dragging && std::abs(y - m_pressY) >= 4) {
            m_dragging = true;
            setCursor(Qt::ClosedHandCursor);
            if (dragState)
                dragState(true);
        }
        if (m_dragging && moved)
            moved(y);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        const bool was = m_dragging;
        m_pressed = false;
        m_dragging = false;
        setCursor(Qt::OpenHandCursor);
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
        p.setBrush(currentPalette()[PaletteRole::textMuted]);
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 2; ++col)
                p.drawEllipse(QPointF(5.5 + col * 5, 6.0 + row * 5), 1.2, 1.2);
    }

private:
    bool m_pressed = false;
    bool m_dragging = false;
    int m_pressY = 0;
};

/** Power (0), open editor (1) and remove (2). */
class InsertGlyphButton : public QAbstractButton
{
public:
    InsertGlyphButton(int kind, QWidget* card)
        : QAbstractButton(card), m_kind(kind)
    {
        setFixedSize(22, 22);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    QSize sizeHint() const override { return { 22, 22 }; }
    void paintEvent(QPaintEvent*) override
    {
        const ThemePalette& pal = currentPalette();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool hover = underMouse();
        QColor ink = hover ? pal[PaletteRole::textBright] : pal[PaletteRole::textSecondary];
        if (m_kind == 0 && isChecked())
            ink = pal[PaletteRole::accent];
        p.setPen(QPen(ink, 1.5, Qt::SolidLine, Qt::RoundCap));
        const QPointF c(10.5, 10.5);
        if (m_kind == 0) {
            p.drawArc(QRectF(c.x() - 5, c.y() - 5, 10, 10), 120 * 16, 300 * 16);
            p.drawLine(c, c - QPointF(0, 6));
        } else if (m_kind == 1) {
            p.drawRect(QRectF(c.x() - 5, c.y() - 4, 10, 8));
        } else {
            p.drawLine(c + QPointF(-4, -4), c + QPointF(4, 4));
            p.drawLine(c + QPointF(4, -4), c + QPointF(-4, 4));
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
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(32);
    setToolTip(slot.name + tipSuffix());
    m_shown = slot.name;
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 6, 0);
    row->setSpacing(4);

    auto* g = new InsertGrip(this);
    g->dragState = [this](bool held) {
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
    power->setChecked(!slot.bypassed);
    power->setToolTip(QStringLiteral("Power / Bypass"));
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
    row->addWidget(nameLabel, 1);
    elideName();

    mixButton = new QPushButton(this);
    mixButton->setFlat(true);
    mixButton->setCursor(Qt::PointingHandCursor);
    mixButton->setFocusPolicy(Qt::NoFocus);
    mixButton->setToolTip(QStringLiteral("Mix: how much of this effect is heard. Click to change."));
    mixButton->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; padding: 0 3px; font-size: 10px; }"));
    row->addWidget(mixButton);
    updateMixButton();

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

void InsertCardWidget::setSlot(const MixerInsert& slot, int index)
{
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
    if (slot.bypassed != bypassed) {
        bypassed = slot.bypassed;
        const QSignalBlocker block(power);
        power->setChecked(!bypassed);
        restyle();
    }
    pluginId = slot.pluginId;
    updateMixButton();
}

void InsertCardWidget::updateMixButton()
{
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
    const int w = nameLabel->width() < 21 ? 150 : nameLabel->width();
    nameLabel->setText(QFontMetrics(nameLabel->font()).elidedText(m_shown, Qt::ElideRight, w));
}

void InsertCardWidget::setBypassed(bool on)
{
    bypassed = on;
    restyle();
}

void InsertCardWidget::setDragging(bool on)
{
    dragging = on;
    restyle();
}

void InsertCardWidget::restyle()
{
    const QString nameColour = bypassed ? QStringLiteral("${textMuted}") : QStringLiteral("${textStandard}");
    const QString names = QStringLiteral("#InsertName { background: transparent; color: %1; font-size: 12px; "
                                         "font-weight: 500; }#InsertSlot { background: transparent; color: "
                                         "${textMuted}; font-size: 11px; }#InsertGrip { background: transparent; }")
                              .arg(nameColour);
    const QString classic = QStringLiteral("#InsertCard { background: ${surfaceRaised}; border: 1px solid %1; "
                                           "border-radius: ${radius.panel|8px}; }#InsertCard:hover { background: "
                                           "${hoverBg}; border-color: ${accentDim}; }")
                                .arg(dragging ? QStringLiteral("${accent}") : QStringLiteral("${border}"));
    const QString kitSheet = QStringLiteral("#InsertCard { background: ${surfaceRaised}; border: 1px solid %1; "
                                            "border-radius: ${radius.control|5px}; }#InsertCard:hover { background: "
                                            "${buttonBg}; border-color: %2; }")
                                 .arg(dragging ? QStringLiteral("${accent}") : QStringLiteral("${surfaceRaised}"),
                                      dragging ? QStringLiteral("${accent}") : QStringLiteral("${buttonBg}"));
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

void InsertCardWidget::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    menu.addAction(QStringLiteral("Rename..."), this, &InsertCardWidget::renameRequested);
    menu.addAction(QStringLiteral("Move Up"), this, &InsertCardWidget::moveUpRequested);
    menu.addAction(QStringLiteral("Move Down"), this, &InsertCardWidget::moveDownRequested);
    const bool usable = pluginId > 0 && (!pluginUsableHook || pluginUsableHook(pluginId));
    if (usable && automationMenuHook)
        automationMenuHook(&menu, pluginId);
    if (usable && routingMenuHook)
        routingMenuHook(&menu, pluginId);
    if (rackMenuHook)
        rackMenuHook(&menu);
    menu.addSeparator();
    menu.addAction(QStringLiteral("Remove"), this, &InsertCardWidget::removeRequested);
    menu.exec(event->globalPos());
}
