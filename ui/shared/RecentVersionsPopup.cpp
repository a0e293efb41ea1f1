/*
 * Shows a project's versions in a popup that lays out, paints and hit-tests its cards by hand,
 * next to free functions for date texts, cover pictures and placement. The constructor derives the
 * card size from the width; painting, hit testing and scrolling then share the geometry of
 * cardRect() and the height methods, whose numbers must agree. A choice closes the popup first and
 * then runs its callback from a local copy, because closing also schedules deletion.
 */
#include "ui/shared/RecentVersionsPopup.h"

#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImageReader>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace recentversions {

QString versionDateHeading(const projectversions::Entry& entry, const QDateTime& now)
{
    if (!entry.name.isEmpty())
        return entry.name;
    if (!entry.label.isEmpty())
        return entry.label;
    const QLocale english(QLocale::English);
    const QDateTime local = entry.time.toLocalTime();
    const QString t = local.toString(QStringLiteral("HH:mm"));
    // Age is counted in calendar days, not hours: 23:50 seen at 00:10 is one day old and reads
    // "Yesterday". Later dates than today's fall under "Today". The weekday serves up to 6 days
    // back, as at 7 it would be the same as today's.
    const qint64 d = local.date().daysTo(now.date());
    if (d <= 0)
        return QStringLiteral("Today, ") + t;
    if (d == 1)
        return QStringLiteral("Yesterday, ") + t;
    if (d <= 6)
        return english.toString(local.date(), QStringLiteral("dddd")) + QStringLiteral(", ") + t;
    if (local.date().year() == now.date().year())
        return english.toString(local.date(), QStringLiteral("d MMMM")) + QStringLiteral(", ") + t;
    return english.toString(local.date(), QStringLiteral("d MMM yyyy")) + QStringLiteral(", ") + t;
}

QString versionDateHeading(const projectversions::Entry& entry)
{
    return versionDateHeading(entry, QDateTime::currentDateTime());
}

QString clockText(double seconds)
{
    // The fraction is cut off and minutes do not roll into hours: 125.9 gives "2:05" and 3600
    // gives "60:00".
    const long long s = seconds < 0 ? 0 : static_cast<long long>(seconds);
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString shortDateLabel(const QDateTime& time, const QDateTime& now, const QString& thisYearFormat)
{
    const QLocale english(QLocale::English);
    const QString t = time.toString(QStringLiteral("HH:mm"));
    if (time.date() == now.date())
        return QStringLiteral("Today %1").arg(t);
    // Yesterday is tested before the year, so 31 December seen on 1 January still reads
    // "Yesterday".
    if (time.date() == now.date().addDays(-1))
        return QStringLiteral("Yesterday %1").arg(t);
    if (time.date().year() == now.date().year())
        return english.toString(time, thisYearFormat);
    return english.toString(time, QStringLiteral("MMM d, yyyy"));
}

QPixmap coverPicture(const QString& file, const QSize& box, double ratio, bool centreDown)
{
    if (file.isEmpty())
        return {};
    // The work is done in device pixels: a 100 x 56 box at ratio 2 needs 200 x 112. A 1600 x 1200
    // file is scaled to 200 x 150, the smallest size of its shape that covers this, and the crop
    // drops 38 rows, starting at row 19 when centreDown is set, else at row 0.
    const QSize target(int(std::lround(box.width() * ratio)), int(std::lround(box.height() * ratio)));
    QImageReader reader(file);
    const QSize size = reader.size();
    // Asking the reader for the scaled size can spare a full-size decode where the format supports
    // it; when the size is not known beforehand, the smooth scaling below does the work.
    if (size.isValid() && !size.isEmpty())
        reader.setScaledSize(size.scaled(target, Qt::KeepAspectRatioByExpanding));
    QImage image = reader.read();
    if (image.isNull())
        return {};
    if (image.size() != target)
        image = image.scaled(image.size().scaled(target, Qt::KeepAspectRatioByExpanding), Qt::IgnoreAspectRatio,
                             Qt::SmoothTransformation);
    image = image.copy((image.width() - target.width()) / 2,
                       centreDown ? (image.height() - target.height()) / 2 : 0, target.width(), target.height());
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

void placeUnder(QWidget* popup, const QRect& anchor)
{
    QScreen* screen = QGuiApplication::screenAt(anchor.center());
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 4000, 4000);
    int x = anchor.left();
    x = std::max(x, area.left() + 4);
    x = std::min(x, area.right() - popup->width() - 4);
    int y = anchor.bottom() + 6;
    // With a screen bottom of 1079 and a popup 300 high, an anchor from 900 to 929 gives y = 935;
    // that ends past 1075, so the popup goes above, to 594.
    if (y + popup->height() > area.bottom() - 4)
        y = std::max(area.top() + 4, anchor.top() - popup->height() - 6);
    popup->move(x, y);
}

bool leftPressInside(QWidget* popup, QMouseEvent* event)
{
    // A Qt::Popup window also receives presses made outside it, so the position has to be tested.
    // Callers must stop on false, as the popup may be closing.
    if (!popup->rect().contains(event->position().toPoint())) {
        popup->close();
        return false;
    }
    return event->button() == Qt::LeftButton;
}

Popup::Popup(const QList<projectversions::Entry>& entries, int width, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
    , seeAllText(QCoreApplication::translate("StartScreen", "See All Versions..."))
    , headerText(QCoreApplication::translate("StartScreen", "Open the project as it was"))
    , m_entries(entries)
    , m_pictures(entries.size())
{
    setObjectName(QStringLiteral("RecentVersionsPopup"));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setMouseTracking(true);
    setFixedWidth(width);
    // 48 is two side margins of 10 and four gaps of 7, matching cardRect(): a width of 548 gives
    // cards 100 wide with 16:9 pictures 56 high.
    m_k = (width - 48) / 5;
    m_p = m_k * 9 / 16;
    refreshHeight();
}

int Popup::visibleCount() const
{
    const int n = int(m_entries.size());
    return expanded || n < 5 ? n : 5;
}

int Popup::gridHeight() const
{
    const int v = visibleCount();
    // Rows round up: 7 cards make (7 + 4) / 5 = 2 rows, and with pictures 56 high the grid is 74 *
    // 2 + 8 = 156.
    const int r = v == 0 ? 0 : (v + 4) / 5;
    return (m_p + 18) * r + 8 * std::max(r - 1, 0);
}

int Popup::viewHeight() const
{
    // The cap is exactly four rows: 4 * (m_p + 18) plus three gaps of 8 is 4 * m_p + 96. Further
    // rows are reached by scrolling.
    return std::min(4 * m_p + 96, gridHeight());
}

void Popup::refreshHeight()
{
    setFixedHeight(viewHeight() + 46);
}

QRect Popup::cardRect(int i) const
{
    return QRect(10 + (i % 5) * (m_k + 7), 36 + (i / 5) * (m_p + 26) - scroll, m_k, m_p + 18);
}

QRect Popup::linkRect() const
{
    return QRect(width() / 2, 10, width() / 2 - 10, 20);
}

bool Popup::showsLink() const
{
    return bool(onSeeAll) || (!expanded && m_entries.size() > 5);
}

int Popup::cardAt(const QPoint& p) const
{
    // Cards scrolled under the header or below the view still have rectangles there, so such
    // points are refused first.
    if (p.y() <= 35 || p.y() > 36 + viewHeight())
        return -1;
    for (int i = 0; i < visibleCount(); ++i) {
        const QRect r = cardRect(i);
        if (p.x() >= r.left() && p.x() <= r.right() + 1 && p.y() >= r.top() && p.y() <= r.bottom() + 1)
            return i;
    }
    return -1;
}

void Popup::place()
{
    placeUnder(this, anchor);
}

void Popup::pick(int index)
{
    if (index < 0 || index >= m_entries.size())
        return;
    // close() hides the popup, so onClosed runs before onPick, and WA_DeleteOnClose ends the
    // object's life. Entry and callback are copied so that nothing here reads members afterwards.
    const projectversions::Entry chosen = m_entries[index];
    const auto callback = onPick;
    close();
    if (callback)
        callback(chosen);
}

QPixmap Popup::cardPicture(int index, const QSize& size)
{
    if (index < 0 || index >= m_pictures.size())
        return {};
    if (!m_pictures[index].isNull())
        return m_pictures[index];
    const QString file = m_entries[index].picture;
    // An unreadable file is remembered, otherwise each repaint would try to read it again.
    if (file.isEmpty() || m_failed.contains(index))
        return {};
    const QPixmap pixmap = coverPicture(file, size, devicePixelRatioF(), true);
    if (pixmap.isNull())
        m_failed.insert(index);
    else
        m_pictures[index] = pixmap;
    return pixmap;
}

void Popup::paintEvent(QPaintEvent*)
{
    const ThemePalette& pal = currentPalette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(pal[PaletteRole::border], 1));
    p.setBrush(pal[PaletteRole::surfaceRaised]);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);

    p.setFont(makeUiFont(13, 500, true));
    p.setPen(pal[PaletteRole::textStandard]);
    p.drawText(QRect(10, 10, width() - 20, 20), Qt::AlignLeft | Qt::AlignVCenter, headerText);
    if (showsLink()) {
        p.setFont(makeUiFont(12, 400, true));
        p.setPen(linkHovered ? pal[PaletteRole::accent].lighter(125) : pal[PaletteRole::accent]);
        p.drawText(linkRect(), Qt::AlignRight | Qt::AlignVCenter,
                   onSeeAll ? seeAllText : QStringLiteral("See all %1").arg(m_entries.size()));
    }

    const int view = viewHeight();
    p.setClipRect(QRect(0, 36, width(), view));
    const QFont labelFont = makeUiFont(10, 400, true);
    p.setFont(labelFont);
    const QDateTime clock = now ? now() : QDateTime::currentDateTime();
    for (int i = 0; i < visibleCount(); ++i) {
        const QRect card = cardRect(i);
        // Skipping cards out of view also puts off reading their pictures until they are scrolled
        // in.
        if (card.bottom() < 36 || card.top() > 36 + view)
            continue;
        const QRect pic(card.left(), card.top(), m_k, m_p);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(pic), 3, 3);
        p.fillPath(shape, pal[PaletteRole::trackLane]);
        const QPixmap picture = cardPicture(i, pic.size());
        if (!picture.isNull()) {
            p.save();
            // Intersecting keeps the clip of the view; replacing it would let a half-scrolled
            // picture paint over the header.
            p.setClipPath(shape, Qt::IntersectClip);
            p.drawPixmap(pic.topLeft(), picture);
            p.restore();
        }
        const bool hover = i == hoverIndex;
        p.setBrush(Qt::NoBrush);
        p.setPen(hover ? QPen(pal[PaletteRole::accent], 1.6) : QPen(pal[PaletteRole::border], 1));
        p.drawRoundedRect(QRectF(pic).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        const projectversions::Entry& e = m_entries[i];
        const QString label = e.name.isEmpty() ? shortDateLabel(e.time, clock) : e.name;
        p.setPen(hover ? pal[PaletteRole::textStandard] : pal[PaletteRole::textMuted]);
        const QRect text(card.left(), pic.bottom() + 1 + 3, m_k + 5, 15);
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(labelFont).elidedText(label, Qt::ElideRight, m_k + 5));
    }
}

void Popup::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const int at = cardAt(pos);
    const bool link = showsLink() && linkRect().contains(pos);
    if (at != hoverIndex || link != linkHovered) {
        hoverIndex = at;
        linkHovered = link;
        update();
    }
    setCursor(at >= 0 || link ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void Popup::leaveEvent(QEvent*)
{
    hoverIndex = -1;
    linkHovered = false;
    update();
}

void Popup::mousePressEvent(QMouseEvent* event)
{
    if (!leftPressInside(this, event))
        return;
    const QPoint pos = event->position().toPoint();
    if (linkRect().contains(pos)) {
        if (onSeeAll) {
            const auto callback = onSeeAll;
            close();
            callback();
            return;
        }
        if (!expanded && m_entries.size() > 5) {
            expanded = true;
            // The grown popup may no longer fit below the anchor, so it is placed again after the
            // new height is set.
            refreshHeight();
            place();
            update();
        }
        return;
    }
    const int at = cardAt(pos);
    if (at >= 0)
        pick(at);
}

void Popup::wheelEvent(QWheelEvent* event)
{
    const int range = gridHeight() - viewHeight();
    if (range <= 0)
        return;
    // Pixel deltas are used as they come; a wheel gives 120 per notch, so one notch up is 120 /
    // -120 = -1 row of m_p + 26, the row pitch of cardRect().
    const int step = !event->pixelDelta().isNull() ? -event->pixelDelta().y()
                                                   : event->angleDelta().y() / -120 * (m_p + 26);
    scroll = std::clamp(scroll + step, 0, range);
    update();
}

void Popup::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (onClosed) {
        // Moved out and cleared before the call, so onClosed runs once even if the callback leads
        // to another hide.
        const auto callback = std::move(onClosed);
        onClosed = nullptr;
        callback();
    }
}

} // namespace recentversions
