// What the shelf draws: the hero picture and details, the row cards, the
// two pictures that fly during a swap, and their pixmap caches.

#include "ui/startscreen/RecentShelf.h"

#include "ui/kit/AppLanguage.h"
#include "ui/startscreen/ProjectFiles.h"
#include "ui/startscreen/StartScreenText.h"
#include "ui/startscreen/StartTimeTexts.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QLocale>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <cmath>

namespace recentshelf {

namespace {

using startscreen::ts;
using startscreen::role;

QColor alpha(QColor c, int a)
{
    c.setAlpha(a);
    return c;
}

// Short text of the pixel ratio for cache keys, such as "1.5".
QString ratioText(double r)
{
    return QString::number(r, 'g', 6);
}

const QString kDot = QStringLiteral(" \u00B7 ");

// Moves position and size separately: t 0 gives a, t 1 gives b, and x from 4 to 200 is at 102
// halfway.
QRectF lerp(const QRectF& a, const QRectF& b, double t)
{
    return { a.x() + (b.x() - a.x()) * t, a.y() + (b.y() - a.y()) * t, a.width() + (b.width() - a.width()) * t,
             a.height() + (b.height() - a.height()) * t };
}

} // namespace

// The shared part of the row and hero cache keys. A change of size, screen ratio, name, picture or
// one of the two theme colours gives a new key, so the card is drawn anew instead of being taken
// from the cache. The plus or minus tells a finished picture load from an open one.
QString Shelf::signature(const Entry& e, const QSize& size) const
{
    return e.path + QLatin1Char('|') + QString::number(size.width()) + QLatin1Char('x')
        + QString::number(size.height()) + QLatin1Char('@') + ratioText(devicePixelRatioF()) + QLatin1Char('|')
        + role(PaletteRole::accent).name() + role(PaletteRole::textStandard).name()
        + (m_loader->settled(e.picture) ? QLatin1Char('+') : QLatin1Char('-'))
        + (e.exists ? QString() : QStringLiteral("!")) + e.picture + QLatin1Char('|') + e.name;
}

// Draws the tilted picture alone, without shadow or outline, in three layers: a dark ground, the
// picture bent into the quad, and a faint gloss from the top left. Row cards, the hero and the
// flying pictures all get their shape here through drawTilted().
QPixmap Shelf::shapePixmap(const Entry& e, const QSize& size, double tilt, double ratio)
{
    // Asked before the cache lookup, since this call also starts the load when none runs, and
    // whether an image came back is part of the key.
    const QImage img = m_loader->image(e.picture);
    const bool present = !img.isNull();
    const QString key = e.picture + QLatin1Char('|') + QString::number(size.width()) + QLatin1Char('x')
        + QString::number(size.height()) + QLatin1Char('@') + ratioText(ratio) + QLatin1Char('r')
        + QString::number(tilt) + (present ? QLatin1Char('+') : QLatin1Char('-'));
    if (auto it = m_shapeCache.constFind(key); it != m_shapeCache.constEnd())
        return *it;
    // Sized in device pixels, at least 1 x 1 so that the painter has a valid image. With the ratio
    // set below, drawing goes on in logical units.
    QImage out(std::max(1, int(std::lround(size.width() * ratio))), std::max(1, int(std::lround(size.height() * ratio))),
               QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(ratio);
    out.fill(Qt::transparent);
    {
        // The block ends the painter before the image is turned into a pixmap.
        QPainter p(&out);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QPolygonF quad = cardQuad(size.width(), size.height(), tilt);
        QPainterPath path;
        path.addPolygon(quad);
        path.closeSubpath();
        p.fillPath(path, QColor(17, 20, 23));
        if (present) {
            // Finds the largest part of the image with the shape's aspect, measured from its top
            // left corner. For a 176 x 100 shape the aspect is 1.76: a 1280 x 800 image gives 1280
            // x 727, while a 1280 x 500 one is too low for that and gives 880 x 500.
            const double aspect = double(size.width()) / std::max(1, size.height());
            double sw = img.width(), sh = sw / aspect;
            if (sh > img.height()) {
                sh = img.height();
                sw = sh * aspect;
            }
            const QPolygonF from({ QPointF(0, 0), QPointF(sw, 0), QPointF(sw, sh), QPointF(0, sh) });
            QTransform t;
            // If no mapping between the quads exists, the dark ground stays visible.
            if (QTransform::quadToQuad(from, quad, t)) {
                p.save();
                // The clip is set before the transform because the path is already in the shape's
                // coordinates; set afterwards, it would be bent a second time.
                p.setClipPath(path);
                p.setTransform(t);
                p.drawImage(QRectF(0, 0, sw, sh), img, QRectF(0, 0, sw, sh));
                p.restore();
            }
        }
        QLinearGradient gloss(QPointF(0, 0), QPointF(0.55 * size.width(), 0.45 * size.height()));
        gloss.setColorAt(0, QColor(255, 255, 255, 26));
        gloss.setColorAt(1, QColor(255, 255, 255, 0));
        p.fillPath(path, gloss);
    }
    const QPixmap pm = QPixmap::fromImage(out);
    // A shape without a picture is kept only when its load has finished or there is no path; one
    // drawn during a load is used once and dropped.
    if (present || m_loader->settled(e.picture))
        m_shapeCache.insert(key, pm);
    return pm;
}

// Draws shadow, picture, outline and, if needed, a text in place of the picture. The shape is
// rendered at shapeSize and stretched to r; left out, it is the size of r. A caller that changes r
// on each frame should pass a fixed size, or each frame would add a shape to the cache.
void Shelf::drawTilted(QPainter& p, const Entry& e, const QRectF& r, double tilt, const QColor& outline, double penWidth,
                       int layers, double opacity, QSize shapeSize)
{
    if (!shapeSize.isValid())
        shapeSize = r.size().toSize();
    QPolygonF quad = cardQuad(r.width(), r.height(), tilt);
    quad.translate(r.topLeft());
    const QPointF c = quad.boundingRect().center();
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 14));
    // The shadow is a stack of almost clear polygons, drawn from the largest to the smallest, so
    // it darkens towards the card. Each corner moves 1.6 * n away from the centre, and the whole
    // stack sinks by 0.9 * layers: 5 layers reach out 8 pixels and sink 4.5.
    for (int n = layers; n >= 1; --n) {
        QPolygonF s;
        for (const QPointF& pt : quad) {
            QPointF d = pt - c;
            const double len = std::hypot(d.x(), d.y());
            // A corner lying on the centre, as in an empty rectangle, has no direction and must
            // not be divided by 0.
            if (len > 0)
                d /= len;
            s << pt + d * (1.6 * n) + QPointF(0, 0.9 * layers);
        }
        p.drawPolygon(s);
    }
    // Only the picture is faded, which is how missing projects look dimmed; outline and text keep
    // full strength.
    p.setOpacity(opacity);
    const QPixmap shape = shapePixmap(e, shapeSize, tilt, devicePixelRatioF());
    // The source rectangle is in the pixmap's own device pixels, so its full size() is used here
    // and not the logical size.
    p.drawPixmap(r, shape, QRectF(QPointF(0, 0), QSizeF(shape.size())));
    p.setOpacity(1.0);
    p.setPen(QPen(outline, penWidth));
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(quad);
    // True only when there is no path or the load ended without an image. While a load runs the
    // card stays blank, so the text does not flash up before the picture.
    const bool noPicture = e.picture.isEmpty() || (m_loader->settled(e.picture) && m_loader->image(e.picture).isNull());
    if (noPicture && r.width() > 80) {
        p.setFont(makeUiFont(11, 400, false));
        p.setPen(role(PaletteRole::textMuted));
        p.drawText(r, Qt::AlignCenter, e.exists ? ts("No picture yet") : ts("Not on this computer"));
    }
    p.restore();
}

// Two lines below the picture: the name from 8 to 26 pixels and the day from 26 to 42, which is
// where the card ends. The positions follow from the shelf's width, so the same code serves the
// cached pixmap and the direct drawing during a swap.
void Shelf::drawRowTexts(QPainter& p, const Entry& e, const QRect& card, bool badgeHovered)
{
    const int w = card.width();
    const int b = card.y() + pictureHeightFor(width());
    QFont nameFont = makeUiFont(12, 500, false);
    p.setFont(nameFont);
    p.setPen(role(e.exists ? PaletteRole::textStandard : PaletteRole::textMuted));
    p.drawText(QRect(card.x(), b + 8, w, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(nameFont).elidedText(e.name, Qt::ElideRight, w));
    const QFont small = makeUiFont(11, 400, false);
    const QFontMetrics fm(small);
    p.setFont(small);
    p.setPen(role(PaletteRole::textMuted));
    const QString day = shortDayText(e.opened);
    QString info;
    // For an existing project with versions the line ends in the dot, and the badge is drawn
    // separately behind it because it has its own hover colour.
    if (!e.exists)
        info = day + kDot + ts("Not on this computer");
    else
        info = e.versions.isEmpty() ? day : day + kDot;
    p.drawText(QRect(card.x(), b + 26, w, 16), Qt::AlignLeft | Qt::AlignVCenter,
               fm.elidedText(info, Qt::ElideRight, w));
    if (e.exists && !e.versions.isEmpty()) {
        const QString badge = e.versions.size() == 1 ? ts("1 version") : ts("%1 versions").arg(e.versions.size());
        // Must match badgeRect(), which turns the same numbers into the clickable area.
        const int left = card.x() + fm.horizontalAdvance(day + kDot);
        const int bw = std::max(10, std::min(fm.horizontalAdvance(badge) + 4, card.x() + w - left));
        p.setPen(role(badgeHovered ? PaletteRole::accentBright : PaletteRole::textMuted));
        p.drawText(QRect(left, b + 26, bw, 16), Qt::AlignLeft | Qt::AlignVCenter,
                   fm.elidedText(badge, Qt::ElideRight, bw));
    }
}

// A whole row card with its texts in one pixmap, with 16 pixels added on each side for the shadow.
// The two hover states are part of the key, so a card has up to four looks in the cache.
QPixmap Shelf::rowCardPixmap(const Entry& e, const QRect& card, bool hovered, bool badgeHovered)
{
    const QString key = QStringLiteral("card|") + signature(e, card.size()) + (hovered ? QStringLiteral("h") : QString())
        + (badgeHovered ? QStringLiteral("v") : QString());
    if (auto it = m_cardCache.constFind(key); it != m_cardCache.constEnd())
        return *it;
    // Old sizes, themes and names are not removed one by one; past 600 pixmaps the cache, shared
    // with the hero, is emptied and fills again as cards are painted.
    if (m_cardCache.size() > 600)
        m_cardCache.clear();
    const double ratio = devicePixelRatioF();
    QPixmap pm(QSize(card.width() + 32, card.height() + 32) * ratio);
    pm.setDevicePixelRatio(ratio);
    pm.fill(Qt::transparent);
    {
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        // The card starts at 16, 16 inside the pixmap; paintEvent() draws the pixmap 16 pixels
        // further up and left to make up for it.
        const QRect local(16, 16, card.width(), card.height());
        const int ph = pictureHeightFor(width());
        // Hovering lifts the picture by 3 pixels, flattens its tilt from 0.11 to 0.04 and deepens
        // the shadow, while the texts stay where they are.
        QRectF pic(local.x(), local.y() - (hovered ? 3 : 0), local.width(), ph);
        if (hovered)
            drawTilted(p, e, pic, 0.04, alpha(role(PaletteRole::accentBright), 160), 1.0, 7, e.exists ? 1.0 : 0.45);
        else
            drawTilted(p, e, pic, 0.11, QColor(255, 255, 255, 22), 1.0, 5, e.exists ? 1.0 : 0.45);
        drawRowTexts(p, e, local, badgeHovered);
    }
    // A card whose picture is still loading is not stored. The loader's arrival callback triggers
    // the paint that draws the final one.
    if (m_loader->settled(e.picture))
        m_cardCache.insert(key, pm);
    return pm;
}

// The hero picture with its shadow margin, built like a row card but without texts. The "hero|"
// prefix keeps it apart from a row card in the same cache.
QPixmap Shelf::heroPixmap(const Entry& e, const QRect& picture, bool hovered)
{
    const QString key = QStringLiteral("hero|") + signature(e, picture.size()) + (hovered ? QStringLiteral("h") : QString());
    if (auto it = m_cardCache.constFind(key); it != m_cardCache.constEnd())
        return *it;
    if (m_cardCache.size() > 600)
        m_cardCache.clear();
    const double ratio = devicePixelRatioF();
    QPixmap pm(QSize(picture.width() + 32, picture.height() + 32) * ratio);
    pm.setDevicePixelRatio(ratio);
    pm.fill(Qt::transparent);
    {
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        drawTilted(p, e, QRectF(16, 16, picture.width(), picture.height()), 0.11,
                   hovered ? alpha(role(PaletteRole::accentBright), 150) : QColor(255, 255, 255, 30), 1.0, 9, 1.0);
    }
    if (m_loader->settled(e.picture))
        m_cardCache.insert(key, pm);
    return pm;
}

void Shelf::drawHeroDetails(QPainter& p, const Entry& e, const HeroLayout& l)
{
    const QRect d = l.details;
    // During a swap no part is highlighted, since the details fade and may belong to the old hero.
    const bool live = !m_animating;
    p.setFont(makeUiFont(12, 500, false));
    p.setPen(role(PaletteRole::accentBright));
    p.drawText(QRect(d.x(), d.y(), d.width(), 18), Qt::AlignLeft | Qt::AlignVCenter, lastOpenedText(e.opened));

    int px = 26;
    QFont title = scaledUiFont(px, 300);
    // Tries 26, 24, 22, 20 and 18 pixels; a name too long even at 18 is cut with an ellipsis
    // below.
    while (px > 18 && QFontMetrics(title).horizontalAdvance(e.name) > d.width()) {
        px -= 2;
        title = scaledUiFont(px, 300);
    }
    const QFontMetrics tm(title);
    p.setFont(title);
    p.setPen(role(PaletteRole::textBright));
    p.drawText(QRect(d.x(), d.y() + 20, d.width(), tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               tm.elidedText(e.name, Qt::ElideRight, d.width()));

    QString meta = recentMetaLine(e.tempo, e.tracks, kDot);
    const QString folder = QDir::toNativeSeparators(QFileInfo(e.path).absolutePath());
    meta = meta.isEmpty() ? folder : meta + kDot + folder;
    const QFont metaFont = makeUiFont(12, 400, false);
    p.setFont(metaFont);
    p.setPen(role(PaletteRole::textMuted));
    // Cut in the middle, so that both the start of the line and the last folder names stay
    // readable.
    p.drawText(QRect(d.x(), d.y() + 20 + tm.height(), d.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(metaFont).elidedText(meta, Qt::ElideMiddle, d.width()));

    const bool openHot = live && m_heroHit == HitOpen;
    p.setPen(Qt::NoPen);
    p.setBrush(role(openHot ? PaletteRole::accentBright : PaletteRole::accent));
    p.drawRoundedRect(l.open, 5, 5);
    p.setFont(makeUiFont(13, 600, false));
    p.setPen(role(PaletteRole::textOnAccent));
    p.drawText(l.open, Qt::AlignCenter, ts("Open"));

    const bool revealHot = live && m_heroHit == HitReveal;
    p.setPen(Qt::NoPen);
    p.setBrush(role(revealHot ? PaletteRole::hoverBg : PaletteRole::buttonBg));
    p.drawRoundedRect(l.reveal, 5, 5);
    p.setFont(makeUiFont(13, 500, false));
    p.setPen(role(revealHot ? PaletteRole::textBright : PaletteRole::textStandard));
    p.drawText(l.reveal, Qt::AlignCenter, ts("Show in File Manager"));

    if (e.versions.isEmpty())
        return;
    p.setFont(makeUiFont(12, 500, false));
    p.setPen(role(PaletteRole::textMuted));
    p.drawText(l.versionsRow, Qt::AlignLeft | Qt::AlignVCenter, ts("Saved versions"));
    p.setFont(makeUiFont(12, 600, false));
    p.setPen(role(live && m_heroHit == HitAll ? PaletteRole::accentBright : PaletteRole::accent));
    p.drawText(l.all, Qt::AlignRight | Qt::AlignVCenter, ts("All %1").arg(e.versions.size()));
    const double ratio = devicePixelRatioF();
    const QDate today = QDate::currentDate();
    for (int k = 0; k < l.chips.size(); ++k) {
        const QRect chip = l.chips[k];
        const versions::Entry& v = e.versions[k];
        const bool hot = live && m_heroHit == HitChip && m_heroSub == k;
        p.save();
        QPainterPath clip;
        clip.addRoundedRect(QRectF(chip), 3, 3);
        p.setClipPath(clip);
        p.fillRect(chip, QColor(17, 20, 23));
        // The "v|" prefix keeps chip pictures apart from the tilted shapes in the same cache.
        const QString key = QStringLiteral("v|") + v.picture + QLatin1Char('@') + QString::number(chip.width())
            + ratioText(ratio);
        // value() gives a null pixmap for an unknown key. While the picture loads nothing is
        // stored, so the next paint asks the loader again and the dark ground shows until then.
        QPixmap pm = m_shapeCache.value(key);
        if (pm.isNull()) {
            const QImage img = m_loader->image(v.picture);
            if (!img.isNull()) {
                const QSize dev = (QSizeF(chip.size()) * ratio).toSize();
                // Scaled until it covers the chip, then cut from the top left. At ratio 1 a 1000 x
                // 500 picture becomes 76 x 38 and loses 10 pixels on the right to fit 66 x 38.
                QImage scaled = img.scaled(dev, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
                scaled = scaled.copy(0, 0, dev.width(), dev.height());
                scaled.setDevicePixelRatio(ratio);
                pm = QPixmap::fromImage(scaled);
                m_shapeCache.insert(key, pm);
            }
        }
        if (!pm.isNull())
            p.drawPixmap(chip.topLeft(), pm);
        if (hot)
            p.fillRect(chip, QColor(255, 255, 255, 22));
        // Drops the rounded clip, which would otherwise cut into the border drawn next.
        p.restore();
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(role(k == 0 || hot ? PaletteRole::accent : PaletteRole::border), 1.0));
        // Moved in by half a pixel so that the 1 pixel line falls on whole pixels at ratio 1 and
        // stays inside the chip.
        p.drawRoundedRect(QRectF(chip).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        p.setFont(makeUiFont(11, 400, false));
        p.setPen(role(k == 0 ? PaletteRole::textSecondary : PaletteRole::textMuted));
        // A save from today shows its time in the app language's short form, an older one its day.
        const QString when = v.time.date() == today
            ? QLocale(activeAppLanguage()).toString(v.time.time(), QLocale::ShortFormat)
            : shortDayText(v.time);
        // The 7 extra pixels use up the gap to the next chip, whose step is 73.
        p.drawText(QRect(chip.x(), chip.y() + chip.height() + 5, chip.width() + 7, 14), Qt::AlignLeft | Qt::AlignVCenter,
                   when);
    }
}

// Paints the hero area, then the rows, then the two flying pictures, so that these pass above
// everything else. At rest the hero picture and the cards come from pixmaps; the hero's texts are
// drawn each time.
void Shelf::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRect area = event->rect();
    const HeroLayout l = heroLayout();
    if (heroShown()) {
        // The details change from the old to the new hero halfway, at the moment they are
        // invisible.
        const bool early = m_animating && m_progress < 0.5 && m_oldHero >= 0;
        const Entry& shown = early ? m_entries[m_oldHero] : m_entries[m_hero];
        // During a swap the hero's place stays empty here, because one of the flying pictures is
        // leaving it and the other is arriving.
        if (!m_animating)
            p.drawPixmap(l.picture.topLeft() - QPoint(16, 16), heroPixmap(shown, l.picture, m_heroHit == HitPicture));
        // Falls from 1 to 0 at progress 0.5 and rises again: 0.25 and 0.75 both give 0.5.
        p.setOpacity(m_animating ? std::abs(1.0 - 2.0 * m_progress) : 1.0);
        drawHeroDetails(p, shown, l);
        p.setOpacity(1.0);
        p.setFont(makeUiFont(13, 500, false));
        p.setPen(role(PaletteRole::textSecondary));
        p.drawText(QRect(0, 270, width() / 2, 22), Qt::AlignLeft | Qt::AlignVCenter, ts("Before that"));
        p.setFont(makeUiFont(12, 400, false));
        p.setPen(role(PaletteRole::textMuted));
        const int n = static_cast<int>(m_visible.size());
        p.drawText(QRect(width() / 2, 270, width() / 2 - 4, 22), Qt::AlignRight | Qt::AlignVCenter,
                   n == 1 ? ts("1 more") : ts("%1 more").arg(n));
    }
    for (int i = 0; i < m_visible.size(); ++i) {
        const QRect card = rowCardRect(i);
        // Cards outside the repainted area are skipped; the margin counts too, because a shadow or
        // a lifted picture can reach into it.
        if (!card.adjusted(-16, -16, 16, 16).intersects(area))
            continue;
        const Entry& e = m_entries[m_visible[i]];
        if (m_animating && i == m_swapRow && heroShown()) {
            // promote() has already exchanged the two entries, so the row's former project is now
            // m_hero and e is the old hero. The first half shows the former, the second half the
            // latter, with the same fade as the details.
            const Entry& textOf = m_progress < 0.5 ? m_entries[m_hero] : e;
            p.setOpacity(std::abs(1.0 - 2.0 * m_progress));
            drawRowTexts(p, textOf, card, false);
            p.setOpacity(1.0);
            continue;
        }
        // Missing projects do not lift under the pointer.
        const bool hovered = i == m_hoverRow && e.exists;
        p.drawPixmap(card.topLeft() - QPoint(16, 16), rowCardPixmap(e, card, hovered, i == m_hoverBadgeRow));
    }
    if (m_animating && heroShown() && m_oldHero >= 0 && m_swapRow >= 0 && m_swapRow < m_visible.size()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRect slotCard = rowCardRect(m_swapRow);
        // Only the picture part of the card is a target; the texts below it fade in place.
        const QRectF slot(slotCard.x(), slotCard.y(), slotCard.width(), pictureHeightFor(width()));
        const QRectF hero(l.picture);
        const double t = m_progress;
        // The old hero shrinks into the row while its shadow goes from 9 layers to 5, the depths
        // of the hero and of a row at rest. Both pictures use the hero's size and tilt for their
        // shape, so all frames scale the same cached pixmaps.
        drawTilted(p, m_entries[m_oldHero], lerp(hero, slot, t), 0.11, QColor(255, 255, 255, 30), 1.0,
                   int(9 - 4 * t), 1.0, l.picture.size());
        // Drawn last, so the new hero passes over the old one; its shadow is deeper, growing from
        // 8 layers to 12.
        drawTilted(p, m_entries[m_hero], lerp(slot, hero, t), 0.11, QColor(255, 255, 255, 30), 1.0,
                   int(5 + 4 * t) + 3, 1.0, l.picture.size());
    }
}

} // namespace recentshelf
