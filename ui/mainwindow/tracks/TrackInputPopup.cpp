/*
 * Lists Auto and the input choices in a self-deleting popup and reports the clicked row's code
 * through a callback. The constructor takes the choices from the feed and fixes the size; after
 * that a change listener drives refreshLevels, which caches bar lengths and the auto route, and
 * painting reads only those caches. Rows share one numbering: 0 is Auto, k is m_choices[k - 1],
 * and -1 is no row. Hit testing and painting use the same rectangle helpers, so a layout change
 * belongs there.
 */
#include "ui/mainwindow/tracks/TrackInputPopup.h"

#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"
#include "ui/theme/UiPrefs.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>

namespace recinputui {

namespace {

QColor role(PaletteRole r) { return currentPalette()[r]; }

} // namespace

void drawCheckMark(QPainter& p, double x, double y, double s, double penWidth, const QColor& colour)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(colour, penWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    // With s = 10 the stroke runs from (0, 5.5) down to (3.6, 9.2) and up to (10, 0.8), relative
    // to x and y.
    const QPointF points[] = { { x, y + 0.55 * s }, { x + 0.36 * s, y + 0.92 * s }, { x + s, y + 0.08 * s } };
    p.drawPolyline(points, 3);
    p.restore();
}

TrackInputPopup::TrackInputPopup(int currentCode, const QString& deviceLabel, const Feed& feed,
                                 std::function<void(int)> pick, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
    , m_code(currentCode)
    , m_deviceLabel(deviceLabel)
    , m_feed(feed)
    , m_pick(std::move(pick))
{
    // Closing deletes the popup, so it must be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    // Without tracking, move events arrive only while a button is held and hovering would not
    // highlight rows.
    setMouseTracking(true);
    setObjectName(QStringLiteral("RecPage"));
    setStyleSheet(QStringLiteral("QWidget#RecPage { background: transparent; }"));
    m_choices = inputChoices(m_feed, true);
    m_channels = feedChannels(m_feed);
    m_realCount = feedRealCount(m_feed, m_channels);
    m_bars = QList<int>(m_channels, 0);
    // The 103 is the 72 pixels above the list plus 31 for the footer. Four choices give 4 * 28 +
    // 103 = 215; from ten choices on the height stays at 383 and the list scrolls.
    setFixedSize(m_channels < 3 ? 290 : 330, visibleRows() * kRowHeight + 103);
    for (int i = 0; i < m_choices.size(); ++i)
        if (m_code != 0 && m_choices[i].code == m_code) {
            // Brings the current choice near the middle of the list. With 20 choices and the match
            // at index 12, (12 - 5) * 28 = 196, within the limit of 280. Auto needs no scrolling,
            // as its row lies outside the list.
            m_offset = std::clamp((i - visibleRows() / 2) * kRowHeight, 0, largestOffset());
            break;
        }
    m_listener = registerChangeListener(this, [this] {
        // The first notification passes because the timer has not started. Later ones within 60 ms
        // are dropped, not postponed, so the bars catch up at the next notification after that.
        if (m_throttle.isValid() && m_throttle.elapsed() < 60)
            return;
        m_throttle.start();
        refreshLevels();
    });
}

TrackInputPopup::~TrackInputPopup()
{
    // The listener captures this, so its registration must not outlive the popup.
    unregisterChangeListener(m_listener);
}

int TrackInputPopup::largestOffset() const
{
    return std::max(0, int(m_choices.size()) * kRowHeight - visibleRows() * kRowHeight);
}

QRect TrackInputPopup::autoRowRect() const { return QRect(5, 33, width() - 10, kRowHeight); }
QRect TrackInputPopup::listRect() const { return QRect(5, 72, width() - 10, visibleRows() * kRowHeight); }

QRect TrackInputPopup::choiceRowRect(int k) const
{
    // Row 3 scrolled by 28 starts at 72 + 56 - 28 = 100. Scrolled rows can lie outside the list,
    // so painting has to clip them.
    return QRect(5, 72 + (k - 1) * kRowHeight - m_offset, width() - 10, kRowHeight);
}

QRect TrackInputPopup::barArea(const QRect& row)
{
    // QRect::right() is the last pixel inside, hence the + 1. Going back 102 leaves the 92-pixel
    // bar and a 10-pixel margin.
    return QRect(row.right() + 1 - 102, row.top() + row.height() / 2 - 6, kBarWidth, 12);
}

int TrackInputPopup::rowAt(const QPoint& pos) const
{
    if (autoRowRect().contains(pos))
        return 0;
    const QRect list = listRect();
    // Checked before the division, so that rows scrolled out of view can't be hit through the Auto
    // row or the footer.
    if (!list.contains(pos))
        return -1;
    // At offset 28, a point 30 pixels below the list's top gives 58 / 28 + 1 = row 3.
    const int k = (m_offset + pos.y() - list.top()) / kRowHeight + 1;
    return k >= 1 && k <= m_choices.size() ? k : -1;
}

void TrackInputPopup::refreshLevels()
{
    const float* peaks = m_feed.peaks ? m_feed.peaks() : nullptr;
    bool changed = false;
    for (int i = 0; i < m_channels; ++i) {
        // The peaks array must hold at least m_channels values; a missing callback or null array
        // counts as silence. Comparing pixel lengths instead of levels avoids repaints for changes
        // too small to see.
        const int length = levelToPixels(peaks ? peaks[i] : 0.0f, kBarWidth);
        if (m_bars[i] != length) {
            m_bars[i] = length;
            changed = true;
        }
    }
    const recinput::Route route = m_feed.autoRoute ? m_feed.autoRoute() : recinput::Route {};
    if (!(route == m_autoRoute)) {
        m_autoRoute = route;
        changed = true;
    }
    if (changed)
        update();
}

void TrackInputPopup::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    const int row = rowAt(event->position().toPoint());
    // A release on the title, separator or footer leaves the popup open.
    if (row < 0)
        return;
    const int code = row == 0 ? 0 : m_choices[row - 1].code;
    // Code and callback are copied to locals because close() schedules the popup's deletion, and
    // the callback may outlast it.
    auto pick = m_pick;
    close();
    if (pick)
        pick(code);
}

void TrackInputPopup::mouseMoveEvent(QMouseEvent* event)
{
    const int row = rowAt(event->position().toPoint());
    if (row != m_hovered) {
        m_hovered = row;
        update();
    }
}

void TrackInputPopup::wheelEvent(QWheelEvent* event)
{
    event->accept();
    // Pixel deltas are used as they come; otherwise one wheel notch of 120 units moves one row,
    // 120 * 28 / 120 = 28 pixels. Turning the wheel up gives a positive step and so lowers the
    // offset.
    const int step = !event->pixelDelta().isNull() ? event->pixelDelta().y() : event->angleDelta().y() * kRowHeight / 120;
    const int offset = std::clamp(m_offset - step, 0, largestOffset());
    if (offset == m_offset)
        return;
    m_offset = offset;
    // The rows moved under a resting pointer, so the hovered row has to be found again.
    m_hovered = rowAt(event->position().toPoint());
    update();
}

void TrackInputPopup::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_hovered = -1;
    update();
}

void TrackInputPopup::paintBars(QPainter& p, const QRect& row, int firstChannel, int kind)
{
    const QRect area = barArea(row);
    auto bar = [&](int y, int channel) {
        p.fillRect(QRect(area.left(), y, kBarWidth, 5), role(PaletteRole::trackMeterWell));
        const int length = barLength(channel);
        // The first 82 pixels take the low colour and the rest the mid colour: a length of 90 is
        // drawn as 82 + 8.
        const int low = std::min(length, 82);
        if (low > 0)
            p.fillRect(QRect(area.left(), y, low, 5), role(PaletteRole::meterLow));
        if (length > 82)
            p.fillRect(QRect(area.left() + 82, y, length - 82, 5), role(PaletteRole::meterMid));
    };
    // A pair stacks two 5-pixel bars with a 2-pixel gap, filling the 12-pixel area. A channel
    // outside the feed's range has length 0 and shows just an empty well.
    if (kind == 2) {
        bar(area.top(), firstChannel);
        bar(area.top() + 7, firstChannel + 1);
    } else {
        bar(area.top() + 3, firstChannel);
    }
}

void TrackInputPopup::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int w = width();
    p.fillRect(rect(), role(PaletteRole::popupBg));
    p.setPen(role(PaletteRole::popupEdge));
    // A one-pixel outline reaches one pixel past the rectangle's size, so it is shrunk to keep the
    // right and bottom edges visible.
    p.drawRect(rect().adjusted(0, 0, -1, -1));

    p.setFont(makeUiFont(12, 500, true));
    p.setPen(role(PaletteRole::textBright));
    p.drawText(QRect(15, 5, 60, 28), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Input"));
    p.setFont(makeUiFont(11, 400, true));
    p.setPen(role(PaletteRole::textMuted));
    const QRect labelRect(65, 5, w - 80, 28);
    p.drawText(labelRect, Qt::AlignRight | Qt::AlignVCenter,
               p.fontMetrics().elidedText(m_deviceLabel, Qt::ElideMiddle, w - 80));

    auto rowText = [&](const QRect& row, const QString& text, bool selected) {
        p.setFont(makeUiFont(12, 400, true));
        p.setPen(role(selected ? PaletteRole::textActive : PaletteRole::textStandard));
        p.drawText(row.adjusted(28, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    };
    auto tick = [&](const QRect& row) {
        drawCheckMark(p, row.left() + 9, row.top() + row.height() / 2.0 - 4.5, 10, 1.7, role(PaletteRole::accentBright));
    };

    const QRect autoRow = autoRowRect();
    if (m_code == 0) {
        p.fillRect(autoRow, role(PaletteRole::selectionBg));
        tick(autoRow);
    } else if (m_hovered == 0) {
        p.fillRect(autoRow, role(PaletteRole::popupHover));
    }
    rowText(autoRow, QStringLiteral("Auto"), m_code == 0);
    QString note;
    // "Both" is used only when there are no more than two real inputs; with more, the same route
    // is named by its label so the user can tell which pair it is.
    if (!m_autoRoute.valid())
        note = QStringLiteral("listening");
    else if (m_autoRoute == recinput::Route { 0, 2 } && m_realCount <= 2)
        note = QStringLiteral("using both");
    else
        note = QStringLiteral("using ") + routingChoiceLabel(m_autoRoute, m_realCount);
    p.setFont(makeUiFont(11, 400, true));
    p.setPen(role(PaletteRole::textMuted));
    p.drawText(autoRow.adjusted(28, 0, -10, 0), Qt::AlignRight | Qt::AlignVCenter, note);

    // The Auto row ends at 60, which puts the line at 67, in the gap before the list at 72.
    const int sepY = autoRow.bottom() + 1 + 6;
    p.setPen(role(PaletteRole::popupEdge));
    p.drawLine(11, sepY, w - 12, sepY);

    const QRect list = listRect();
    p.save();
    p.setClipRect(list);
    for (int k = 1; k <= m_choices.size(); ++k) {
        const QRect row = choiceRowRect(k);
        // Rows fully out of view are skipped; partly visible ones are drawn and cut by the clip.
        if (!row.intersects(list))
            continue;
        const InputChoice& c = m_choices[k - 1];
        const bool selected = c.code == m_code;
        if (selected)
            p.fillRect(row, role(PaletteRole::selectionBg));
        else if (m_hovered == k)
            p.fillRect(row, role(PaletteRole::popupHover));
        if (selected)
            tick(row);
        const QFont labelFont = makeUiFont(12, 400, true);
        p.setFont(labelFont);
        p.setPen(role(selected ? PaletteRole::textActive : PaletteRole::textStandard));
        const int labelWidth = QFontMetrics(labelFont).horizontalAdvance(c.label);
        p.drawText(QRect(row.left() + 28, row.top(), labelWidth, row.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   c.label);
        if (!c.detail.isEmpty()) {
            const QRect bars = barArea(row);
            // The 13 is a gap of 7 before the detail and 6 after it. In the 330-pixel popup an
            // 80-pixel label leaves 223 - 33 - 80 - 13 = 97; at 12 or less the detail is left out.
            const int room = bars.left() - (row.left() + 28) - labelWidth - 13;
            if (room > 12) {
                p.setFont(makeUiFont(11, 400, true));
                p.setPen(role(PaletteRole::textMuted));
                p.drawText(QRect(row.left() + 28 + labelWidth + 7, row.top(), room, row.height()),
                           Qt::AlignLeft | Qt::AlignVCenter, p.fontMetrics().elidedText(c.detail, Qt::ElideRight, room));
            }
        }
        paintBars(p, row, c.firstChannel, c.kind);
    }
    p.restore();

    const int content = int(m_choices.size()) * kRowHeight;
    // A largest offset of 0 would divide by zero below. For 20 choices the thumb is 280 * 280 /
    // 560 = 140 high, and at offset 140 of 280 it sits 70 pixels down.
    if (content > list.height() && largestOffset() > 0) {
        const int thumb = std::max(16, list.height() * list.height() / content);
        const int top = list.top() + (list.height() - thumb) * m_offset / largestOffset();
        p.fillRect(QRect(list.right() + 1 - 1, top, 3, thumb), role(PaletteRole::popupEdge));
    }

    p.setFont(makeUiFont(11, 400, true));
    p.setPen(role(PaletteRole::textMuted));
    p.drawText(QRect(15, list.bottom() + 1 + 3, w - 30, 26), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("A single input records as mono, in the centre."));
}

} // namespace recinputui
