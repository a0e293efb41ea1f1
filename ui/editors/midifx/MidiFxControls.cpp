/*
 * Paints three small controls and turns mouse input into callbacks: a bar dragged sideways, a row
 * of segments and a picker with a popup menu. Input and sync take separate ways in: a user action
 * calls changed or chosen, while showValue and setCurrent just store and repaint. The bar stores
 * its new value before reporting it; the other two report an index and wait for setCurrent to show
 * it. Each drag of a bar takes a fresh key from a shared counter, so its many reports can be told
 * from those of the next drag.
 */
#include "ui/editors/midifx/MidiFxControls.h"

#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/UiFonts.h"
#include "ui/theme/control_kit.h"

#include <QFontMetricsF>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace midifxui {

namespace {

// One counter for the whole process, created on first use. The increment is not synchronised, so
// keys must be drawn on a single thread.
std::uint64_t& dragCounter()
{
    static std::uint64_t counter = 0;
    return counter;
}

QColor role(PaletteRole r)
{
    return currentPalette()[r];
}

QColor well()
{
    return blendColor(role(PaletteRole::surfaceRaised), role(PaletteRole::panelBg), 0.75);
}

QColor fill()
{
    return blendColor(role(PaletteRole::surfaceRaised), role(PaletteRole::accent), 0.28);
}

QColor edge()
{
    return blendColor(role(PaletteRole::border), role(PaletteRole::textMuted), 0.12);
}

// The half-pixel inset centres a one-pixel outline on whole pixels, keeping it sharp and inside
// the widget. Fill, clip and outline share this path so that their corners agree.
QPainterPath framePath(const QWidget& w)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(w.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    return path;
}

} // namespace

// Increments before returning, so the first key is 1 and 0 stays free to mean "no drag".
std::uint64_t nextDragKey()
{
    return ++dragCounter();
}

// Here %1 takes the padding, while the ${...} names stay in the text for expandThemeTemplate to
// replace with theme colours.
QString menuTemplate(const QString& itemPadding)
{
    return popupsKitSwitch(
        kit::menu(),
        QStringLiteral("QMenu { background: ${panelBg}; border: 1px solid ${border}; border-radius: 8px; padding: 6px; }"
                       "QMenu::item { padding: %1; margin: 1px 4px; border-radius: 5px;  color: ${textBright}; "
                       "background: transparent; }QMenu::item:selected { background: ${hoverBg}; color: ${accent}; }")
            .arg(itemPadding));
}

// ---- value bar

ValueBar::ValueBar(double minimum, double maximum, QWidget* parent)
    : QWidget(parent), m_minimum(minimum), m_maximum(maximum)
{
    setFixedHeight(22);
    setCursor(Qt::SizeHorCursor);
}

// Stores before calling back, so a sync that runs inside the callback already compares against the
// new value. Setting the value it already has reports nothing.
void ValueBar::setValueFromUser(double value, std::uint64_t mergeKey)
{
    if (value == m_value)
        return;
    m_value = value;
    update();
    if (changed)
        changed(value, mergeKey);
}

void ValueBar::showValue(double value)
{
    if (value == m_value)
        return;
    m_value = value;
    update();
}

QString ValueBar::text() const
{
    return format ? format(m_value) : QString::number(m_value, 'f', 2);
}

void ValueBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Ctrl+click resets with key 0 and returns before a key is drawn, so moving on with the button
    // held does not start a drag.
    if (event->modifiers() & Qt::ControlModifier) {
        setValueFromUser(resetValue, 0);
        return;
    }
    m_gestureKey = nextDragKey();
    m_pressX = event->position().x();
    m_valueAtPress = m_value;
}

// Relative drag: the offset from the press point, as a share of the width, is scaled to the range
// and added to the value at the press. In a 200 pixel bar from -24 to 24, moving 50 pixels right
// adds 50 / 200 * 48 = 12, or 3 with Shift. A key of 0 means no drag is running.
void ValueBar::mouseMoveEvent(QMouseEvent* event)
{
    if (m_gestureKey == 0)
        return;
    const double f = (event->modifiers() & Qt::ShiftModifier) ? 0.25 : 1.0;
    double v = (event->position().x() - m_pressX) / std::max(width(), 1) * (m_maximum - m_minimum) * f + m_valueAtPress;
    // std::clamp needs its lower bound first, so the ends are sorted in case the bar was built
    // with them reversed.
    v = std::clamp(v, std::min(m_minimum, m_maximum), std::max(m_minimum, m_maximum));
    setValueFromUser(v, m_gestureKey);
}

void ValueBar::mouseReleaseEvent(QMouseEvent*)
{
    m_gestureKey = 0;
}

void ValueBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath frame = framePath(*this);
    p.fillPath(frame, well());
    p.setClipPath(frame);
    const double span = m_maximum - m_minimum;
    // An empty or reversed range gives 0 and skips the division by span. For -24 to 24 a value of
    // 12 gives 0.75 and the origin 0.5, so the fill covers the third quarter.
    const double pos = m_minimum < m_maximum ? std::clamp((m_value - m_minimum) / span, 0.0, 1.0) : 0.0;
    const double o = centred && m_minimum < m_maximum ? std::clamp((origin - m_minimum) / span, 0.0, 1.0) : 0.0;
    const double w = width();
    p.fillRect(QRectF(w * std::min(pos, o), 0, w * std::abs(pos - o), height()), fill());
    if (centred)
        p.fillRect(QRectF(std::floor(w * o), 3, 1, height() - 6), edge());
    // The clip runs along the middle of the outline and would cut away its outer half, so it is
    // lifted before the frame is drawn.
    p.setClipping(false);
    p.setPen(QPen(edge(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(frame);
    p.setFont(makeUiFont(11, 500, true));
    p.setPen(role(PaletteRole::textBright));
    p.drawText(QRectF(rect()).adjusted(8, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
}

// ---- segmented

Segmented::Segmented(const QStringList& labels, QWidget* parent)
    : QWidget(parent), m_labels(labels)
{
    setFixedHeight(22);
    setCursor(Qt::PointingHandCursor);
}

// Gives each label its text width plus 10 and shares the remaining width equally: widths of 30 and
// 50 in 100 pixels become 40 and 60. In a narrow widget the share is negative and the segments
// shrink. Measuring at one weight keeps the segments in place when the selected label is painted
// heavier.
QList<QRectF> Segmented::segmentRects() const
{
    const QFontMetricsF metrics(makeUiFont(11, 400, true));
    QList<double> natural;
    double sum = 0.0;
    for (const QString& label : m_labels) {
        natural.append(metrics.horizontalAdvance(label) + 10);
        sum += natural.last();
    }
    const int count = int(m_labels.size());
    const double spare = (width() - sum) / std::max(count, 1);
    QList<QRectF> rects;
    double x = 0.0;
    for (double n : natural) {
        rects.append(QRectF(x, 0, n + spare, height()));
        x += n + spare;
    }
    return rects;
}

void Segmented::setCurrent(int index)
{
    if (index == m_current)
        return;
    m_current = index;
    update();
}

// Reports the segment under the mouse but leaves m_current alone, so the highlight moves once the
// owner calls setCurrent. Clicking the selected segment does nothing.
void Segmented::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QList<QRectF> rects = segmentRects();
    for (int i = 0; i < rects.size(); ++i) {
        if (rects[i].contains(event->position())) {
            if (i != m_current && chosen)
                chosen(i);
            return;
        }
    }
}

void Segmented::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath frame = framePath(*this);
    p.fillPath(frame, well());
    p.setClipPath(frame);
    const QList<QRectF> rects = segmentRects();
    for (int i = 0; i < rects.size(); ++i) {
        const QRectF& r = rects[i];
        const bool on = i == m_current;
        if (on)
            p.fillRect(r, fill());
        if (i > 0)
            p.fillRect(QRectF(r.left(), 0, 1, height()), edge());
        p.setFont(makeUiFont(11, on ? 500 : 400, true));
        p.setPen(role(on ? PaletteRole::textBright : PaletteRole::textSecondary));
        p.drawText(r, Qt::AlignCenter, m_labels[i]);
    }
    p.setClipping(false);
    p.setPen(QPen(edge(), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(frame);
}

// ---- picker

Picker::Picker(const QStringList& items, QWidget* parent)
    : QWidget(parent), m_items(items)
{
    setFixedHeight(22);
    setCursor(Qt::PointingHandCursor);
}

// Returns a reference to one static function shared by all pickers, so a caller can assign it.
// While it is empty, mousePressEvent opens a real menu.
std::function<int(Picker&, const QStringList&, int)>& Picker::menuRunner()
{
    static std::function<int(Picker&, const QStringList&, int)> runner;
    return runner;
}

void Picker::setCurrent(int index, const QString& fallback)
{
    m_current = index;
    m_fallback = fallback;
    update();
}

// An index outside the items, such as -1, shows the fallback text.
QString Picker::text() const
{
    return m_current >= 0 && m_current < m_items.size() ? m_items[m_current] : m_fallback;
}

// Unlike a segment, picking the item that is already current is reported too.
void Picker::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The menu runs its own event loop, in which this picker may be deleted. The guarded pointer
    // then turns null, and it is tested before the member chosen is read.
    QPointer<Picker> self(this);
    int picked = -1;
    if (menuRunner()) {
        picked = menuRunner()(*this, m_items, m_current);
    } else {
        QMenu menu;
        const QString templ = menuTemplate(QStringLiteral("6px 22px 6px 12px"));
        menu.setProperty(themeTemplateProperty(), templ);
        menu.setProperty("morvellanThemeStale", QVariant());
        menu.setStyleSheet(expandThemeTemplate(templ));
        for (int i = 0; i < m_items.size(); ++i) {
            QAction* action = menu.addAction(m_items[i]);
            action->setCheckable(true);
            action->setChecked(i == m_current);
            action->setData(i);
        }
        // exec returns null when the menu is dismissed, which leaves picked at -1 and reports
        // nothing.
        if (QAction* action = menu.exec(mapToGlobal(QPoint(0, height() + 2))))
            picked = action->data().toInt();
    }
    if (picked >= 0 && self && chosen)
        chosen(picked);
}

void Picker::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.55);
    p.setPen(QPen(edge(), 1));
    p.setBrush(well());
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    p.setFont(makeUiFont(11, 500, true));
    p.setPen(role(PaletteRole::textBright));
    // The 20 pixels kept free on the right hold the chevron, which spans from 15.5 to 8.5 pixels
    // before the edge.
    p.drawText(QRectF(rect()).adjusted(8, 0, -20, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
    QPen chevron(role(PaletteRole::textSecondary), 1.3);
    chevron.setCapStyle(Qt::RoundCap);
    chevron.setJoinStyle(Qt::RoundJoin);
    p.setPen(chevron);
    p.setBrush(Qt::NoBrush);
    const double w = width();
    const double h = height() / 2.0;
    const QPointF points[] = { { w - 15.5, h - 1.5 }, { w - 12, h + 2 }, { w - 8.5, h - 1.5 } };
    p.drawPolyline(points, 3);
}

} // namespace midifxui
