// The category rail: headers, rows with counts, the favourites star, hover
// glows, a highlight that slides to the current key and wheel scrolling.
#include "ui/browser/spotlight/SpotlightViews.h"

#include "ui/kit/UiMotion.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"
#include "ui/theme/UiPrefs.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace spotlight {

namespace {

// Lays out, paints and animates a scrolling column of headers and clickable rows. The owner passes
// rows and a current key to setRows; a click only reports the row's key through choose, and the
// highlight follows once currentKey changes. Mouse and wheel handlers change targets such as
// m_hover and m_target and kick the pulse, whose step eases scroll, highlight and glows towards
// them. rowAt, currentTop and paintEvent walk the rows with the same heights from the same 12 px
// margin, so they must be changed together.
QColor role(PaletteRole r)
{
    return currentPalette()[r];
}

// paintEvent advances by the same 36 and 32 as literals, so a change made only here would send
// clicks to the wrong row. Rows are drawn 30 px high, which leaves a 2 px gap below each.
int heightOf(const RailView::Row& r)
{
    return r.header ? 36 : 32;
}

} // namespace

RailView::RailView(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_pulse = std::make_unique<Pulse>(this, [this](double dt) { return step(dt); });
}

RailView::~RailView()
{
    // The pulse's callback captures this, so it goes before any member that step uses is
    // destroyed.
    m_pulse.reset();
}

bool RailView::event(QEvent* e)
{
    const bool done = QWidget::event(e);
    // Polishing or changing a style can reset the attribute, so it is set again once the base
    // class has handled the event.
    if (e->type() == QEvent::Polish || e->type() == QEvent::StyleChange)
        setAttribute(Qt::WA_OpaquePaintEvent);
    return done;
}

int RailView::contentHeight() const
{
    int h = 24;
    for (const Row& r : rows)
        h += heightOf(r);
    return h;
}

void RailView::recomputeMaximum()
{
    m_maximum = std::max(0, contentHeight() - height());
    m_scroll = std::clamp(m_scroll, 0.0, m_maximum);
    m_target = std::clamp(m_target, 0.0, m_maximum);
}

void RailView::setRows(const QList<Row>& r, const QString& key)
{
    rows = r;
    currentKey = key;
    recomputeMaximum();
    m_pulse->kick();
    update();
}

int RailView::rowAt(int y) const
{
    // With m_scroll at 20, a leading header covers y -8 to 27 and the row after it 28 to 59, so y
    // 30 gives index 1. Headers and empty space give -1.
    int top = 12 - int(std::lround(m_scroll));
    for (int i = 0; i < rows.size(); ++i) {
        const int h = heightOf(rows[i]);
        if (y >= top && y < top + h)
            return rows[i].header ? -1 : i;
        top += h;
    }
    return -1;
}

int RailView::currentTop() const
{
    int top = 12;
    for (const Row& r : rows) {
        if (!r.header && r.key == currentKey)
            return top;
        top += heightOf(r);
    }
    return -1;
}

bool RailView::step(double dt)
{
    // With panel animation off, highlight and glows get a step so long that they settle at once,
    // while scrolling below keeps the real dt.
    const double d = uiprefs::current().animatePanels ? dt : 10.0;
    const double oldScroll = m_scroll;
    m_scroll = uikit::approach(m_scroll, m_target, dt, 0.06, 0.3);
    const int target = currentTop();
    const double oldHighlight = m_highlightY;
    // A highlight that was hidden appears straight at its row instead of sliding in from above.
    if (target < 0)
        m_highlightY = -1;
    else if (m_highlightY < 0)
        m_highlightY = target;
    else
        m_highlightY = uikit::approach(m_highlightY, target, d, 0.05, 0.3);
    bool glowing = false;
    for (auto it = m_glow.begin(); it != m_glow.end();) {
        const bool hovered = it.key() == m_hover;
        const double before = it.value();
        it.value() = uikit::approach(it.value(), hovered ? 1.0 : 0.0, d, hovered ? 0.04 : 0.09, 0.01);
        glowing = glowing || it.value() != before || (hovered && it.value() < 1);
        if (it.value() <= 0 && !hovered)
            it = m_glow.erase(it);
        else
            ++it;
    }
    update();
    return m_scroll != oldScroll || m_scroll != m_target || m_highlightY != oldHighlight
           || (target >= 0 && m_highlightY != target) || glowing;
}

void RailView::resizeEvent(QResizeEvent*)
{
    recomputeMaximum();
}

void RailView::mousePressEvent(QMouseEvent* event)
{
    const int row = rowAt(int(event->position().y()));
    if (row >= 0 && choose)
        choose(rows[row].key);
}

void RailView::mouseMoveEvent(QMouseEvent* event)
{
    const int row = rowAt(int(event->position().y()));
    if (row == m_hover)
        return;
    m_hover = row;
    // step eases only rows that have an entry, so the hovered row needs one at 0.0 to fade in; the
    // row just left keeps its own until it has faded out.
    if (row >= 0 && !m_glow.contains(row))
        m_glow.insert(row, 0.0);
    m_pulse->kick();
}

void RailView::leaveEvent(QEvent*)
{
    m_hover = -1;
    m_pulse->kick();
}

void RailView::wheelEvent(QWheelEvent* event)
{
    wheelScroll(m_scroll, m_target, m_maximum, event, 96);
    m_pulse->kick();
    update();
    event->accept();
}

void RailView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), role(PaletteRole::panelBg));
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(role(PaletteRole::borderSubtle), 1));
    // The half pixel centres the 1 px pen on the last column; on a whole coordinate antialiasing
    // would smear it over two.
    p.drawLine(QPointF(width() - 0.5, 0), QPointF(width() - 0.5, height()));
    const int s = int(std::lround(m_scroll));
    if (m_highlightY >= 0) {
        QColor fill = role(PaletteRole::accent);
        fill.setAlphaF(0.14);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(8, std::round(m_highlightY) - s, width() - 16, 30), 7, 7);
    }
    const QFont headerFont = makeUiFont(11, 400, true);
    const QFont labelFont = makeUiFont(13, 400, true);
    int y = 12 - s;
    for (int i = 0; i < rows.size(); ++i) {
        const Row& r = rows[i];
        if (r.header) {
            p.setFont(headerFont);
            p.setPen(role(PaletteRole::textMuted));
            p.drawText(QRectF(20, y, width() - 30, 30), Qt::AlignLeft | Qt::AlignBottom, r.label);
            y += 36;
            continue;
        }
        const QRectF R(8, y, width() - 16, 30);
        const bool current = r.key == currentKey;
        const double glow = m_glow.value(i, 0.0);
        if (glow > 0 && !current) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, int(glow * 10)));
            p.drawRoundedRect(R, 7, 7);
        }
        const bool fav = r.key == QLatin1String("fav");
        if (fav)
            paintStar(p, QRectF(R.left() + 12, R.center().y() - 6, 12, 12), QColor(232, 195, 90));
        p.setFont(labelFont);
        p.setPen(role(current ? PaletteRole::textActive : PaletteRole::textSecondary));
        p.drawText(R.adjusted(fav ? 32 : 12, 0, -36, 0), Qt::AlignLeft | Qt::AlignVCenter, r.label);
        p.setFont(headerFont);
        p.setPen(role(PaletteRole::textMuted));
        p.drawText(R.adjusted(0, 0, -12, 0), Qt::AlignRight | Qt::AlignVCenter, QString::number(r.count));
        y += 32;
    }
}

} // namespace spotlight
