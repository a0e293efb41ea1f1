/*
 * Paints the cards of a project list and keeps their pictures ready. For each card,
 * CardDelegate::paint copies the item roles into a CardData, adds what the delegate's picture
 * cache holds, and passes it to drawProjectCard and then drawCardButtons. The hover fade lives in
 * the delegate: hoverProgress starts a timer on a change, and step moves the values and asks the
 * view to repaint. CardPictures::prefetch renders pictures on the thread pool, and deliver puts
 * them in the cache on the GUI thread. Both sides must build the same cache key and agree on the
 * picture size, or the prepared pictures go unused.
 */
#include "ui/startscreen/ProjectCards.h"

#include "ui/startscreen/ProjectPictures.h"
#include "ui/startscreen/StartScreenText.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"
#include "ui/theme/UiPrefs.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QFileInfo>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QThreadPool>
#include <QTimer>

#include <cmath>

namespace projectcard {

namespace {

using startscreen::ts;
using startscreen::role;

// Linear blend of all four channels, alpha included: t = 0 gives a, t = 1 gives b, and a channel
// going from 0.2 to 0.6 at t = 0.25 gives 0.3. Keep t within 0..1, since QColor::fromRgbF expects
// channels in that range.
QColor mix(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

const QString kDot = QStringLiteral(" \u00B7 ");

} // namespace

// Works from top to bottom: frame, picture with cover badge, divider, then the text rows, with y
// carrying the position downwards. Hover affects the frame colours of unselected cards only.
void drawProjectCard(QPainter& p, const QRect& R, const CardData& d, bool selected, double hover,
                     const QFont& optionFont, double ratio)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const int W = R.width();
    p.setBrush(selected ? role(PaletteRole::selectionBg)
                        : mix(role(PaletteRole::surfaceRaised), role(PaletteRole::hoverBg), hover));
    p.setPen(selected ? QPen(role(PaletteRole::accent), 1.6)
                      : QPen(mix(role(PaletteRole::border), role(PaletteRole::accentDim), hover), 1.0));
    p.drawRoundedRect(R, 8, 8);

    // The picture sits inside the one-pixel frame, so a card 371 wide gets a picture 369 wide.
    const QRect A(R.left() + 1, R.top() + 1, W - 2, d.pictureHeight);
    p.save();
    QPainterPath clip;
    clip.addRoundedRect(QRectF(R).adjusted(1, 1, -1, -1), 7, 7);
    // Keeps the square picture corners inside the rounded frame. The radius is 7 because this path
    // lies one pixel inside the frame's 8. The restore below lifts the clip before the divider and
    // text are drawn.
    p.setClipPath(clip);
    p.fillRect(A, role(PaletteRole::trackLane));
    // Order of choice: a ready pixmap, the sketch while a render is pending, the picture read
    // through its path, and the sketch again if that draws nothing. Testing pending before the
    // path avoids loading a file here that a worker is already reading.
    if (!d.thumb.isNull()) {
        if (!d.present)
            p.setOpacity(0.42);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawPixmap(A, d.thumb);
        // Back to full opacity, so the dimming of a missing project's picture doesn't carry over
        // to the cover badge.
        p.setOpacity(1.0);
    } else if (d.pending) {
        drawSongSketch(p, A, d.sketch, d.present);
    } else if (!drawProjectThumbnail(p, A, d.thumbPath, d.present, ratio)) {
        drawSongSketch(p, A, d.sketch, d.present);
    }
    // While a render is pending and no cover pixmap is at hand, the badge waits instead of being
    // loaded from its path during painting.
    if (!(d.pending && d.cover.isNull()))
        drawCoverBadge(p, A, d.coverPath, d.present, d.pictureHeight / 3, ratio, d.cover.isNull() ? nullptr : &d.cover);
    p.restore();
    p.setPen(QPen(role(PaletteRole::borderSubtle), 1.0));
    p.drawLine(A.left(), A.bottom() + 1, A.right(), A.bottom() + 1);

    QFont title = makeUiFont(0, 500, false);
    // The lower limit also covers fonts sized in pixels, for which pointSizeF() is -1: the title
    // then gets 8.5 and the smaller rows 7.0.
    title.setPointSizeF(std::max(8.5, optionFont.pointSizeF() + 0.5));
    const QFontMetrics tm(title);
    p.setFont(title);
    p.setPen(role(d.present ? PaletteRole::textStandard : PaletteRole::textMuted));
    const QString name = d.present ? d.name : ts("%1  (not found)").arg(d.name);
    int y = A.bottom() + 1 + 8;
    p.drawText(QRect(R.left() + 14, y, W - 28, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               tm.elidedText(name, Qt::ElideMiddle, W - 28));
    y += tm.height();
    QFont second = optionFont;
    second.setPointSizeF(std::max(7.0, optionFont.pointSizeF() - 1));
    second.setWeight(QFont::Normal);
    const QFontMetrics sm(second);
    p.setFont(second);
    p.setPen(role(PaletteRole::textMuted));
    if (!d.meta.isEmpty()) {
        y += 3;
        p.drawText(QRect(R.left() + 14, y, W - 28, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   sm.elidedText(d.meta, Qt::ElideRight, W - 28));
        y += sm.height() + 3;
    } else {
        y += 3;
    }
    const QString lead = d.pinned ? ts("Pinned") + kDot + d.time : d.time;
    QString versionPart;
    QString count;
    if (d.versions > 0) {
        count = d.versions == 1 ? ts("1 version") : ts("%1 versions").arg(d.versions);
        versionPart = kDot + count;
    }
    // The version count gets its room first and the lead text is shortened to fit. With W = 371
    // the row is 343 wide, so a version part of 60 leaves 283 for the lead.
    const int vw = sm.horizontalAdvance(versionPart);
    const QString leadText = sm.elidedText(lead, Qt::ElideRight, std::max(0, W - 28 - vw));
    const QRect line(R.left() + 14, y, W - 28, sm.height());
    p.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, leadText);
    // Dot and count are drawn apart from the lead because the count has its own colour. x starts
    // after the shortened text, so the count follows it directly.
    if (!count.isEmpty()) {
        const int x = line.left() + sm.horizontalAdvance(leadText);
        p.drawText(QRect(x, y, sm.horizontalAdvance(kDot), sm.height()), Qt::AlignLeft | Qt::AlignVCenter, kDot);
        p.setPen(role(d.present ? PaletteRole::accent : PaletteRole::textMuted));
        p.drawText(QRect(x + sm.horizontalAdvance(kDot), y, sm.horizontalAdvance(count) + 2, sm.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, count);
    }
    p.restore();
}

// Code 2 is the right-hand button; other codes get the spot to its left. For a card at x = 0 and
// 371 wide, the buttons start at 334 and 300, which leaves 6 pixels between them and 9 to the
// card's edge.
QRect cardButtonRect(const QRect& card, int code)
{
    const int right = card.left() + card.width();
    return code == 2 ? QRect(right - 37, card.top() + 10, 28, 28) : QRect(right - 71, card.top() + 10, 28, 28);
}

// Returns the button code under the point, or 0 for none. Point and card must share one coordinate
// system. The test uses the drawn circle, not its square, so the corners don't count as hits.
int cardButtonAt(const QRect& card, const QPoint& point, bool hasVersions)
{
    auto inCircle = [&](const QRect& r) {
        const QPointF d = QPointF(point) - QRectF(r).center();
        return d.x() * d.x() + d.y() * d.y() <= 14.0 * 14.0;
    };
    if (inCircle(cardButtonRect(card, 2)))
        return 2;
    if (hasVersions && inCircle(cardButtonRect(card, 1)))
        return 1;
    return 0;
}

void drawCardButtons(QPainter& p, const QRect& card, bool hasVersions, double opacity, int hovered, int pressed)
{
    if (opacity <= 0.001 && pressed == 0)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // A pressed button brings the whole group to full opacity, even where the hover value is 0.
    p.setOpacity(std::max(opacity, pressed ? 1.0 : 0.0));
    for (int code : { 2, 1 }) {
        if (code == 1 && !hasVersions)
            continue;
        const QRectF r = QRectF(cardButtonRect(card, code)).adjusted(0.5, 0.5, -0.5, -0.5);
        if (hovered == code || pressed == code) {
            p.setPen(QPen(role(PaletteRole::accent).lighter(125), 1.0));
            p.setBrush(role(PaletteRole::accent));
        } else {
            p.setPen(QPen(QColor(255, 255, 255, 60), 1.0));
            p.setBrush(QColor(10, 13, 17, 185));
        }
        p.drawEllipse(r);
        const QPointF c = r.center();
        if (code == 2) {
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::white);
            for (int k = -1; k <= 1; ++k)
                p.drawEllipse(QPointF(c.x() + k * 4.6, c.y()), 1.45, 1.45);
        } else {
            p.setPen(QPen(Qt::white, 1.4, Qt::SolidLine, Qt::RoundCap));
            p.setBrush(Qt::NoBrush);
            const QRectF arc(c.x() - 6, c.y() - 6, 12, 12);
            // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock.
            // From -200 the sweep of 290 ends at 90, the top, leaving a gap at the upper left.
            p.drawArc(arc, -200 * 16, 290 * 16);
            const double a0 = -200.0 * M_PI / 180.0;
            // The arc's starting point, where the two arrowhead strokes meet. The sine is
            // subtracted because y grows downwards on screen: the offset is about (-5.6, -2.1).
            const QPointF start(c.x() + 6 * std::cos(a0), c.y() - 6 * std::sin(a0));
            p.drawLine(start, start + QPointF(-2.2, -1.0));
            p.drawLine(start, start + QPointF(0.6, -2.4));
            p.drawLine(c, c + QPointF(0, -3.6));
            p.drawLine(c, c + QPointF(2.2, 2.2));
        }
    }
    p.restore();
}

CardDelegate::CardDelegate(QAbstractItemView* view)
    : QStyledItemDelegate(view)
    , m_view(view)
{
}

// paint takes one pixel off each side length and the picture two more off the width, giving 369 by
// 209. prefetch and paint repeat these numbers, so change them together.
QSize CardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return { 372, 279 };
}

// Called from paint, it notes the new hover target and returns the eased current value; the
// movement itself happens in step. Cards at rest without hover have no entry. The easing is a
// smoothstep: 0.25 becomes about 0.16, and 0.5 stays 0.5.
double CardDelegate::hoverProgress(const QModelIndex& index, bool hovered) const
{
    if (!m_view)
        return hovered ? 1.0 : 0.0;
    // A persistent index follows its row when others are inserted or removed, and turns invalid
    // when its own row goes, which step uses for clean-up.
    const QPersistentModelIndex key(index);
    auto it = m_hover.find(key);
    if (it == m_hover.end()) {
        if (!hovered)
            return 0.0;
        it = m_hover.insert(key, Hover{});
    }
    if (it->target != hovered) {
        it->target = hovered;
        if (!m_timer) {
            m_timer = new QTimer(const_cast<CardDelegate*>(this));
            m_timer->setTimerType(Qt::PreciseTimer);
            m_timer->setInterval(16);
            QObject::connect(m_timer, &QTimer::timeout, this, [this] { const_cast<CardDelegate*>(this)->step(); });
        }
        if (!m_timer->isActive()) {
            // Without this restart, the first step would count the idle time since the last
            // animation and jump ahead.
            m_clock.restart();
            m_timer->start();
        }
    }
    const double x = it->value;
    return x * x * (3 - 2 * x);
}

void CardDelegate::step()
{
    // With panel animation off, the huge step takes every value to its end in one tick. Otherwise
    // it is the elapsed time in milliseconds, at least 1 so that values keep moving.
    const double dt = uiprefs::current().animatePanels ? std::max<qint64>(1, m_clock.restart()) : 1000000.0;
    bool moving = false;
    for (auto it = m_hover.begin(); it != m_hover.end();) {
        if (!it.key().isValid()) {
            it = m_hover.erase(it);
            continue;
        }
        const double before = it->value;
        // A full fade takes 120 ms in and 180 ms out. A 16 ms tick therefore adds about 0.13 or
        // removes about 0.09.
        it->value = it->target ? std::min(1.0, before + dt / 120.0) : std::max(0.0, before - dt / 180.0);
        if (it->value != before && m_view)
            m_view->update(it.key());
        if (!it->target && it->value <= 0.0) {
            it = m_hover.erase(it);
            continue;
        }
        moving = moving || (it->target ? it->value < 1.0 : it->value > 0.0);
        ++it;
    }
    if (!moving && m_timer)
        m_timer->stop();
}

void CardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QRect card = option.rect.adjusted(0, 0, -1, -1);
    CardData d;
    d.name = index.data(NameRole).toString();
    d.meta = index.data(MetaRole).toString();
    d.time = index.data(TimeRole).toString();
    d.sketch = index.data(SketchRole).toString();
    d.thumbPath = index.data(ThumbRole).toString();
    d.coverPath = index.data(CoverRole).toString();
    d.present = index.data(ExistsRole).toBool();
    d.versions = index.data(VersionsRole).toInt();
    d.pinned = index.data(PinnedRole).toBool();
    const QString path = index.data(PathRole).toString();
    // No entry leaves the paths in place, so drawing falls back to them. A pending entry shows the
    // sketch, and a finished one supplies its pixmaps.
    const auto found = pictures.constFind(d.thumbPath + QLatin1Char('\n') + d.coverPath);
    if (found != pictures.constEnd()) {
        if (found->pending) {
            d.pending = true;
        } else {
            // A finished render without an image clears the path, so the drawing code isn't sent
            // back to that file on each repaint. A pixmap of another size is passed over and the
            // path kept.
            if (found->thumb.isNull())
                d.thumbPath.clear();
            else if (found->thumb.size() == QSize(card.width() - 2, 209))
                d.thumb = found->thumb;
            if (found->cover.isNull())
                d.coverPath.clear();
            else
                d.cover = found->cover;
        }
    }
    const bool hovered = (option.state & QStyle::State_MouseOver) && (option.state & QStyle::State_Enabled);
    const double p = hoverProgress(index, hovered);
    drawProjectCard(*painter, card, d, option.state & QStyle::State_Selected, p, option.font, 1.0);
    int hot = 0;
    // The cursor is mapped to the viewport because the card rectangle is in viewport coordinates.
    if (hovered && m_view)
        hot = cardButtonAt(card, m_view->viewport()->mapFromGlobal(QCursor::pos()), d.versions > 0);
    const int pressed = pressedPath == path ? pressedButton : 0;
    drawCardButtons(*painter, card, d.versions > 0, d.present ? p : 0.0, hot, pressed);
}

} // namespace projectcard

namespace CardPictures {

// Call on the GUI thread when the list's items or their picture files may have changed. Items with
// the same two paths share one entry and one job, as the second finds the signature already
// stored.
void prefetch(projectcard::CardDelegate* delegate, QListWidget* list)
{
    if (!delegate || !list)
        return;
    const QSize slot(372 - 1 - 2, 209);
    // Cover side in device pixels: 69 at a ratio of 1, and 104 at 1.5 (103.5 rounded).
    const int cover = std::max(1, static_cast<int>(std::lround(list->viewport()->devicePixelRatioF() * 69)));
    QSet<QString> seen;
    for (int i = 0; i < list->count(); ++i) {
        const QListWidgetItem* item = list->item(i);
        const QString thumb = item->data(projectcard::ThumbRole).toString();
        const QString coverPath = item->data(projectcard::CoverRole).toString();
        if (thumb.isEmpty() && coverPath.isEmpty())
            continue;
        const QString key = thumb + QLatin1Char('\n') + coverPath;
        seen.insert(key);
        auto stamp = [](const QString& p) {
            return p.isEmpty() ? qint64(0) : QFileInfo(p).lastModified().toMSecsSinceEpoch();
        };
        // Holds what can change while the paths stay the same: file times, slot size and cover
        // size. A picture saved again under its old name thus gets a new render.
        const QString signature = QStringLiteral("%1|%2|%3x%4|%5")
                                      .arg(stamp(thumb))
                                      .arg(stamp(coverPath))
                                      .arg(slot.width())
                                      .arg(slot.height())
                                      .arg(cover);
        auto it = delegate->pictures.constFind(key);
        if (it != delegate->pictures.constEnd() && it->signature == signature)
            continue;
        // Stored before the job starts, so a repeated call doesn't queue the same work. It also
        // replaces an older entry, whose late result deliver then rejects by its signature.
        delegate->pictures.insert(key, { signature, true, {}, {} });
        QPointer<projectcard::CardDelegate> guard(delegate);
        QThreadPool::globalInstance()->start([guard, key, signature, thumb, coverPath, slot, cover] {
            // Workers produce QImage because QPixmap belongs to the GUI thread; deliver does the
            // conversion.
            const QImage t = thumb.isEmpty() ? QImage() : warpThumbnail(QImage(thumb), slot, 1.0);
            const QImage c = coverPath.isEmpty() ? QImage() : coverSquare(QImage(coverPath), cover);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [guard, key, signature, t, c] {
                    // The delegate may have been destroyed while the job ran. The test happens on
                    // the GUI thread, just before use.
                    if (guard)
                        deliver(guard, key, signature, t, c);
                },
                Qt::QueuedConnection);
        });
    }
    // Drops entries that no list item refers to any more. A job still running for one of them
    // finds no entry in deliver and its result is discarded.
    for (auto it = delegate->pictures.begin(); it != delegate->pictures.end();)
        it = seen.contains(it.key()) ? std::next(it) : delegate->pictures.erase(it);
}

// Accepts a result only if its entry still exists with the same signature. Null images become null
// pixmaps, which paint reads as "nothing to show" once pending is cleared.
void deliver(projectcard::CardDelegate* delegate, const QString& key, const QString& signature, const QImage& thumb,
             const QImage& cover)
{
    if (!delegate)
        return;
    auto it = delegate->pictures.find(key);
    if (it == delegate->pictures.end() || it->signature != signature)
        return;
    it->thumb = thumb.isNull() ? QPixmap() : QPixmap::fromImage(thumb);
    it->cover = cover.isNull() ? QPixmap() : QPixmap::fromImage(cover);
    it->pending = false;
    if (delegate->view())
        delegate->view()->viewport()->update();
}

} // namespace CardPictures
