// Painting the versions overlay: backdrop, heading, stack, buttons, bottom
// bar, Now card, rail, the flying picture and the confirmation box.
#include "ui/mainwindow/versions/VersionsOverlay.h"

#include "ui/mainwindow/versions/ComparePanel.h"
#include "ui/mainwindow/versions/VersionsOverlayStyle.h"
#include "ui/theme/KitUtilities.h"
#include "ui/theme/ThemePalette.h"

#include <QDate>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace projectversions {

namespace {

using style::faded;
using style::onAccent;
using style::role;
using style::sized;

// The steady clock does not jump when the system time is changed. Its value has no meaning by
// itself, only differences do.
std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Also serves as the grouping key on the rail: neighbours with the same text belong to one group.
// Weekday names stop at 6 days because the seventh would repeat today's name. A version 10 days
// old shows its month, with the year added if the year has changed since. A date in the future
// counts as today.
QString dayLabel(const QDate& day, const QDate& today)
{
    const qint64 days = day.daysTo(today);
    const QLocale locale;
    if (days <= 0)
        return QStringLiteral("Today");
    if (days == 1)
        return QStringLiteral("Yesterday");
    if (days <= 6)
        return locale.toString(day, QStringLiteral("dddd"));
    if (day.year() == today.year())
        return locale.toString(day, QStringLiteral("MMMM"));
    return locale.toString(day, QStringLiteral("MMM yyyy"));
}

} // namespace

// Keeps the total, the number and the longest of the paints, measured around the whole of
// paintLayers.
void VersionsOverlay::paintEvent(QPaintEvent*)
{
    const std::int64_t start = nowNs();
    paintLayers();
    const std::int64_t spent = nowNs() - start;
    paintTotalNs += spent;
    ++paintCount;
    paintMaxNs = std::max(paintMaxNs, spent);
}

// Draws from back to front, so the order of the calls decides what covers what. The raw progress
// values are eased once here and handed down, which keeps the layers in step with each other.
void VersionsOverlay::paintLayers()
{
    std::int64_t mark = nowNs();
    // Charges the time since the previous call to one layer. The numbers run from 0 to 7, so
    // layerNs needs eight entries. The flying picture and the confirmation come after the last
    // call and show up only in the total.
    auto lap = [&](int layer) {
        const std::int64_t now = nowNs();
        layerNs[layer] += now - mark;
        mark = now;
    };
    QPainter p(this);
    const double openEase = easeOut(opened);
    const double flyEase = easeOut(fly);
    const double compareEase = easeInOutCubic(compare);
    // With reduced motion the pictures jump to their places halfway through, while compareEase
    // still fades things in and out.
    const double compareStep = reduceMotion ? (compare > 0.5 ? 1.0 : 0.0) : compareEase;
    // Opacity of everything that belongs to the overlay itself: it rises on opening and falls
    // during a flight, so the two multiply.
    const double content = (1 - flyEase) * openEase;
    // Normally the backdrop stays up during a flight, as the growing picture covers it. With
    // reduced motion nothing grows, so it has to fade out.
    const double backdropBlend = (reduceMotion ? 1 - flyEase : 1.0) * openEase;
    const double nowOpen = reduceMotion ? 1.0 : openEase;

    const QRectF whole(rect());
    // Once the backdrop is fully in, the live picture beneath could not be seen, so that draw is
    // saved.
    if (backdropBlend >= 0.999 && !backdrop.isNull()) {
        p.drawPixmap(whole, backdrop, QRectF(backdrop.rect()));
    } else {
        if (!livePicture.isNull())
            p.drawPixmap(whole, livePicture, QRectF(livePicture.rect()));
        else
            p.fillRect(whole, role(PaletteRole::workspaceBg));
        if (!backdrop.isNull()) {
            p.setOpacity(backdropBlend);
            p.drawPixmap(whole, backdrop, QRectF(backdrop.rect()));
            p.setOpacity(1.0);
        } else {
            // Without a prepared backdrop the live picture is only darkened, and at most to 84%.
            p.setOpacity(backdropBlend * 0.84);
            p.fillRect(whole, role(PaletteRole::workspaceBg).darker(150));
            p.setOpacity(1.0);
        }
    }
    p.setRenderHint(QPainter::Antialiasing, true);
    lap(0);
    if (content > 0.004)
        paintHeader(p, content);
    lap(1);
    if (compareIndex >= 0 && compareEase > 0.004)
        paintCompareCard(p, content * compareEase);
    lap(2);
    paintStack(p, content, compareStep, compareEase);
    lap(3);
    if (!cards.empty())
        paintArrows(p, (1 - compareEase) * content);
    lap(4);
    paintBottomBar(p, content, compareEase);
    lap(5);
    paintNowCard(p, nowOpen, flyEase, compareEase, compareStep);
    lap(6);
    paintRail(p, (1 - compareEase) * content);
    lap(7);
    // Only a card is handled here. A flight to Now has index -2 and is drawn by paintNowCard,
    // which moves its own rect.
    if (flyIndex >= 0 && flyIndex < int(cards.size()) && fly > 0) {
        if (reduceMotion) {
            // The picture fades in at full size instead of growing.
            p.setOpacity(flyEase);
            paintFlyingPicture(p, flyIndex, whole);
            p.setOpacity(1.0);
        } else {
            paintFlyingPicture(p, flyIndex, lerpRect(flyStart, whole, flyEase));
        }
    }
    if (confirm > 0.002)
        paintConfirm(p, easeOut(confirm) * (1 - flyEase));
}

// The subtitle goes by the first case that applies: a project without a path, then no versions,
// then the compare view, then the count. It switches to the compare wording when the eased
// transition is half done.
void VersionsOverlay::paintHeader(QPainter& p, double o)
{
    p.setFont(sized(font(), 17, 500));
    p.setPen(faded(PaletteRole::textSecondary, o));
    p.drawText(QRectF(0, 22, width(), 26), Qt::AlignCenter,
               projectName.isEmpty() ? QStringLiteral("Versions") : projectName);
    QString subtitle;
    if (projectPath.isEmpty()) {
        subtitle = QStringLiteral("Save the project to start keeping versions");
    } else if (cards.empty()) {
        subtitle = QStringLiteral("No versions yet. One is kept each time you save.");
    } else if (compareIndex >= 0 && easeInOutCubic(compare) > 0.5) {
        subtitle = engine && engine->state == versionab::CompareState::Ready
            ? QStringLiteral("Click a picture to hear that side")
            : QStringLiteral("What changed between this version and now");
    } else {
        const int own = ownVersionCount();
        subtitle = QStringLiteral("%1 saved version%2. Scroll or use the arrows to go back in time.")
                       .arg(own)
                       .arg(own == 1 ? QString() : QStringLiteral("s"));
        // Fewer own versions than cards means a copy is among them, giving "Their copy, then 3
        // saved versions. ..." instead of a count that seems wrong.
        if (own < int(cards.size()))
            subtitle = QStringLiteral("Their copy, then ") + subtitle.left(1).toLower() + subtitle.mid(1);
    }
    p.setFont(sized(font(), 11, 400));
    p.setPen(faded(PaletteRole::textMuted, o));
    p.drawText(QRectF(0, 46, width(), 18), Qt::AlignCenter, subtitle);
}

// Places the visible cards, draws them from the deepest to the nearest, then draws the compared
// card on its way out of the stack. Even with an empty stack it has to draw its message.
void VersionsOverlay::paintStack(QPainter& p, double content, double compareStep, double compareEase)
{
    if (cards.empty()) {
        if (content > 0.004) {
            p.setFont(sized(font(), 13, 400));
            p.setPen(faded(PaletteRole::textMuted, content));
            p.drawText(slotGeometry(0).rect, Qt::AlignCenter | Qt::TextWordWrap,
                       projectPath.isEmpty() ? QStringLiteral("Versions are kept from the first save.")
                                             : QStringLiteral("No versions yet.\nOne is kept each time you save."));
        }
        return;
    }
    const int count = int(cards.size());
    // One card is kept in front of the current one because it may still be fading away, and eight
    // or so behind. At scroll 2.4 the range is 1 to 11, cut at the last card. The vectors below
    // rely on scroll staying near the existing cards, otherwise last could fall below first.
    const int first = std::max(0, int(std::floor(scroll)) - 1);
    const int last = std::min(count - 1, int(std::ceil(scroll)) + 8);
    std::vector<CardGeometry> geometry(std::size_t(last - first + 1));
    std::vector<double> alpha(geometry.size());
    for (int i = first; i <= last; ++i) {
        geometry[i - first] = cardGeometry(i);
        alpha[i - first] = (1 - compareEase) * content * geometry[i - first].opacity;
    }
    // The compared card and the flying one are drawn elsewhere and would appear twice. Indexes
    // outside first to last must not be passed in, as alpha is read without a check.
    auto skipped = [&](int i) {
        return i == compareIndex || (i == flyIndex && fly > 0) || alpha[i - first] <= 0.004;
    };
    for (int i = last; i >= first; --i) {
        if (skipped(i))
            continue;
        const CardGeometry& g = geometry[i - first];
        p.save();
        // Clipped to what the nearest opaque card in front leaves showing; the
        // fading cards in between are drawn over it anyway.
        int nearer = i - 1;
        // Passes over cards that are visible but see-through and stops at the first solid one, or
        // at one that is not drawn here and so hides nothing.
        while (nearer >= first && nearer != compareIndex && !skipped(nearer) && alpha[nearer - first] < 0.999)
            --nearer;
        const bool adjacent = nearer == i - 1;
        if (nearer >= first && !skipped(nearer) && nearer != compareIndex
            && (adjacent || alpha[nearer - first] >= 1.0)) {
            const CardGeometry& n = geometry[nearer - first];
            // A solid card further forward must also reach past the lower edge by 10 scaled
            // pixels, because the shadow of this card extends 9 below it.
            const bool covers = adjacent || n.rect.bottom() > g.rect.bottom() + 10 * g.scale;
            // Past the edge row of the covering card's strip, which is not quite opaque.
            const double below = adjacent ? 2 : 4;
            // Only a card at least as wide and set lower hides everything beneath its top edge.
            // With this card at 100 and the next one at 128, the clip runs from 96 to 130; the 4
            // pixels around it keep the shadow.
            if (covers && n.rect.width() >= g.rect.width() && n.rect.top() > g.rect.top())
                p.setClipRect(QRectF(g.rect.left() - 4, g.rect.top() - 4, g.rect.width() + 8,
                                     n.rect.top() + below - (g.rect.top() - 4)));
        }
        paintCard(p, i, g, alpha[i - first], std::abs(i - scroll) < 0.5, hover == 1000 + i && compareIndex < 0);
        p.restore();
    }

    if (compareIndex >= 0 && compareIndex < count && !(flyIndex == compareIndex && fly > 0)) {
        CardGeometry g = cardGeometry(compareIndex);
        // The picture slides from its place in the stack to the left compare picture.
        const QRectF moving = lerpRect(g.picture, comparePictureRect(0), compareStep);
        // Cross-fade: the framed card with its title strip fades out while the bare picture with a
        // caption fades in at the same place. The strip is rebuilt above the moving picture, 28
        // pixels high at full scale, so both copies stay aligned on the way.
        if (compareEase < 0.999) {
            const double s = moving.width() / cardWidth;
            CardGeometry shown;
            shown.scale = s;
            shown.picture = moving;
            shown.strip = QRectF(moving.left(), moving.top() - 28 * s, moving.width(), 28 * s);
            shown.rect = shown.strip.united(moving);
            shown.dim = 0;
            paintCard(p, compareIndex, shown, (1 - compareEase) * content, true, false);
        }
        const double o = content * compareEase;
        if (o > 0.004) {
            p.save();
            p.setOpacity(o);
            paintFlyingPicture(p, compareIndex, moving);
            const Entry& e = cards[compareIndex].entry;
            // A name given by the user comes first, then the label of a copy, and the age only
            // when there is neither.
            const QString caption = !e.name.isEmpty() ? e.name
                : e.label.isEmpty()                   ? uikit::relativeTimeText(e.time)
                                                      : e.label;
            const bool ready = engine && engine->state == versionab::CompareState::Ready;
            paintPictureLabel(p, moving, caption, ready && engine->currentSide == 1, false);
            p.restore();
        }
    }
}

void VersionsOverlay::paintCard(QPainter& p, int index, const CardGeometry& g, double a, bool front, bool hovered)
{
    // A card dimmed to black or faded out adds nothing, so its pixmaps are not even asked for.
    if ((1 - g.dim) * a <= 0.004)
        return;
    const double s = g.scale;
    p.save();
    p.setOpacity(a);
    QPainterPath ring;
    // The odd-even rule leaves only the ring between the two outlines, so the shadow does not
    // shine through a fading card. The inner outline is one pixel smaller than the card, so no gap
    // shows along the edge.
    ring.setFillRule(Qt::OddEvenFill);
    ring.addRoundedRect(g.rect.adjusted(-2 * s, s, 2 * s, 9 * s), 7 * s + 3, 7 * s + 3);
    ring.addRoundedRect(g.rect.adjusted(1, 1, -1, -1), 7 * s, 7 * s);
    p.fillPath(ring, QColor(0, 0, 0, 70));

    // Whole steps behind the front, used to pick the strip and picture for that depth. Card 5 at
    // scroll 2.4 is 2.6 back and gets depth 2. Cards in front of the current one count as 0.
    const int depth = std::clamp(int(std::floor(std::max(index - scroll, 0.0))), 0, 8);
    QFont stripFont = font();
    stripFont.setWeight(QFont::Medium);
    // Smooth scaling only once the stack rests; in motion each frame is gone too soon to tell.
    const bool resting = std::abs(scroll - target) < 0.001;
    drawPixmapCrisp(p, titleStrip(index, depth, stripFont), g.strip, resting);
    const QPixmap picture = scaledPicture(index, depth);
    if (!picture.isNull()) {
        drawPixmapCrisp(p, picture, g.picture, resting);
    } else {
        p.fillRect(g.picture, role(PaletteRole::workspaceBg));
        p.setFont(sized(font(), int(std::round(std::max(8.0, 11 * s))), 400));
        p.setPen(role(PaletteRole::textMuted));
        p.drawText(g.picture, Qt::AlignCenter, QStringLiteral("no picture"));
    }
    // Only the picture is darkened here.
    if (g.dim > 0)
        p.fillRect(g.picture, QColor(0, 0, 0, int(std::round(255 * g.dim))));

    const QColor edge = hovered ? faded(PaletteRole::accent, 0.9) : faded(PaletteRole::textMuted, front ? 0.4 : 0.24);
    const double w = hovered ? 1.6 : 1.0;
    const double corner = 7 * s;
    const QRectF r = g.rect;
    // The sides are plain rects that stop short of the rounded corners, where they would stick
    // out. The top edge is drawn only on hover.
    p.fillRect(QRectF(r.left(), r.top() + corner, w, r.height() - 2 * corner), edge);
    p.fillRect(QRectF(r.right() - w, r.top() + corner, w, r.height() - 2 * corner), edge);
    p.fillRect(QRectF(r.left() + corner, r.bottom() - w, r.width() - 2 * corner, w), edge);
    if (hovered)
        p.fillRect(QRectF(r.left() + corner, r.top(), r.width() - 2 * corner, w), edge);
    p.restore();
}

// Uses the stored picture itself, scaled smoothly to any size, and takes its opacity from the
// painter. The index is not checked, so callers must pass an existing card.
void VersionsOverlay::paintFlyingPicture(QPainter& p, int index, const QRectF& rect)
{
    const QPixmap& picture = cards[index].picture;
    if (!picture.isNull()) {
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.drawPixmap(rect, picture, QRectF(picture.rect()));
        p.restore();
        return;
    }
    p.fillRect(rect, role(PaletteRole::panelBgAlt));
    p.setFont(sized(font(), 11, 400));
    p.setPen(role(PaletteRole::textMuted));
    p.drawText(rect, Qt::AlignCenter, QStringLiteral("no picture"));
}

// The accent frame of the side being heard wins over the weaker hint. The caption ends 26 pixels
// below the picture, inside the 40 kept free above the lower panel.
void VersionsOverlay::paintPictureLabel(QPainter& p, const QRectF& rect, const QString& text, bool highlighted,
                                        bool hinted)
{
    p.save();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(faded(PaletteRole::textMuted, 0.3), 1));
    p.drawRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
    if (highlighted) {
        p.setPen(QPen(role(PaletteRole::accent), 2.5));
        p.drawRect(rect.adjusted(-1, -1, 1, 1));
    } else if (hinted) {
        p.setPen(QPen(faded(PaletteRole::accent, 0.55), 1.5));
        p.drawRect(rect.adjusted(-1, -1, 1, 1));
    }
    p.setFont(sized(font(), 13, 500));
    p.setPen(highlighted ? role(PaletteRole::textBright) : role(PaletteRole::textSecondary));
    p.drawText(QRectF(rect.left(), rect.bottom() + 8, rect.width(), 18), Qt::AlignCenter, text);
    p.restore();
}

// Two opacities are at work: h for the picture and m for the header, border and caption around it.
// Keeping them apart lets the picture stay solid while its frame disappears on the way to the
// compare view or back to the project.
void VersionsOverlay::paintNowCard(QPainter& p, double nowOpen, double flyEase, double compareEase,
                                   double compareStep)
{
    const double openEase = easeOut(opened);
    const QRectF r = nowCardRect(nowOpen, compareStep, flyEase);
    double h = reduceMotion ? openEase : 1.0;
    const bool cardFlies = flyIndex >= 0;
    const bool nowFlies = flyIndex == -2;
    // The picture gives way when a version flies in. When Now itself flies it stays solid, since
    // nowCardRect follows the flight, except with reduced motion, where fading replaces the
    // growth.
    if (cardFlies || (reduceMotion && nowFlies))
        h *= 1 - flyEase;
    if (h <= 0.004)
        return;
    const double m = h * openEase * (nowFlies ? 1 - flyEase : 1.0) * (1 - compareEase);
    p.save();
    if (m > 0.004) {
        p.setOpacity(m);
        const QRectF header(r.left(), r.top() - 24, r.width(), 24);
        const QRectF card = header.united(r);
        QPainterPath shadow;
        shadow.addRoundedRect(card.adjusted(-2, 2, 2, 8 + 6 * nowHover), 9, 9);
        p.fillPath(shadow, QColor(0, 0, 0, 60));
        QPainterPath body;
        body.addRoundedRect(card, 7, 7);
        p.fillPath(body, role(PaletteRole::panelBgAlt).darker(108));
        p.setFont(sized(font(), 12, 500));
        p.setPen(role(PaletteRole::accent));
        p.drawText(header.adjusted(10, 0, -10, 0), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Now"));
    }
    p.setOpacity(h);
    bool drawn = false;
    // The first copy that passes either test is used. A match within 0.6 pixels is drawn unscaled
    // on whole pixels, which keeps it sharp. Otherwise it must have at least 90% of the width, so
    // it is stretched by about 11% at most: for a card 600 wide a copy of 500 is passed over. The
    // full live picture is the last resort.
    for (const QPixmap* copy : { &nowPicture, &comparePicture }) {
        if (copy->isNull())
            continue;
        const double ratio = copy->devicePixelRatio();
        const QSizeF logical(copy->width() / ratio, copy->height() / ratio);
        if (std::abs(logical.width() - r.width()) <= 0.6 && std::abs(logical.height() - r.height()) <= 0.6) {
            p.drawPixmap(r.topLeft().toPoint(), *copy);
            drawn = true;
            break;
        }
        if (logical.width() >= 0.9 * r.width()) {
            p.setRenderHint(QPainter::SmoothPixmapTransform, true);
            p.drawPixmap(r, *copy, QRectF(copy->rect()));
            drawn = true;
            break;
        }
    }
    if (!drawn && !livePicture.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.drawPixmap(r, livePicture, QRectF(livePicture.rect()));
    }
    // The border comes after the picture, which would otherwise cover its inner half.
    if (m > 0.004) {
        p.setOpacity(m);
        const QRectF card = QRectF(r.left(), r.top() - 24, r.width(), 24).united(r);
        p.setBrush(Qt::NoBrush);
        if (nowHover > 0.01)
            p.setPen(QPen(faded(PaletteRole::accent, std::clamp(0.4 + 0.5 * nowHover, 0.0, 1.0)), 1.6));
        else
            p.setPen(QPen(faded(PaletteRole::textMuted, 0.4), 1));
        p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
        // Stays empty when the number of unsaved changes is negative.
        QString caption;
        if (nowHover > 0.5)
            caption = QStringLiteral("Back to your project");
        else if (projectPath.isEmpty())
            caption = QStringLiteral("Not saved yet");
        else if (unsavedChanges == 0)
            caption = QStringLiteral("Saved");
        else if (unsavedChanges > 0)
            caption = QStringLiteral("%1 change%2 not saved")
                          .arg(unsavedChanges)
                          .arg(unsavedChanges == 1 ? QString() : QStringLiteral("s"));
        p.setFont(sized(font(), 12, nowHover > 0.5 ? 500 : 400));
        p.setPen(nowHover > 0.5 ? role(PaletteRole::textBright) : role(PaletteRole::textSecondary));
        p.drawText(QRectF(r.left() - 20, r.bottom() + 8, r.width() + 40, 18), Qt::AlignCenter, caption);
    }
    if (compareIndex >= 0 && compareEase > 0.004 && !nowFlies) {
        p.setOpacity(h * compareEase);
        const bool ready = engine && engine->state == versionab::CompareState::Ready;
        const bool over = hover == 1;
        // The hint to go back appears only while no comparison is ready, because after that a
        // click on this picture selects its side instead.
        paintPictureLabel(p, r, QStringLiteral("Now"), ready && engine->currentSide == 0, over && !ready);
        if (over && !ready && compareEase > 0.9) {
            p.setFont(sized(font(), 11, 400));
            p.setPen(role(PaletteRole::textMuted));
            p.drawText(QRectF(r.left(), r.bottom() + 26, r.width(), 16), Qt::AlignCenter,
                       QStringLiteral("Back to your project"));
        }
    }
    p.restore();
}

// Needs at least one card, which the caller checks; with none the clamp below would have its
// limits the wrong way round.
void VersionsOverlay::paintArrows(QPainter& p, double o)
{
    if (o <= 0.004)
        return;
    const int count = int(cards.size());
    const int current = std::clamp(int(std::round(target)), 0, count - 1);
    p.save();
    for (int older = 1; older >= 0; --older) {
        const QRectF circle(arrowsX - 18, older ? frontCentreY - 66 : frontCentreY + 30, 36, 36);
        // At the oldest card the upper arrow is disabled, at the newest the lower one. hitTest
        // applies the same limits to the same circles, so the two must change together.
        const bool disabled = older ? current == count - 1 : current == 0;
        const bool hovered = !disabled && hover == (older ? 2 : 3);
        p.setOpacity(disabled ? o * 0.3 : o);
        p.setPen(QPen(hovered ? role(PaletteRole::textBright) : faded(PaletteRole::textMuted, 0.7), 1));
        p.setBrush(hovered ? faded(PaletteRole::textMuted, 0.25) : faded(PaletteRole::panelBgAlt, 0.85));
        p.drawEllipse(circle);
        QPen chevron(hovered ? role(PaletteRole::textBright) : role(PaletteRole::textSecondary), 1.8);
        chevron.setCapStyle(Qt::RoundCap);
        chevron.setJoinStyle(Qt::RoundJoin);
        p.setPen(chevron);
        p.setBrush(Qt::NoBrush);
        const QPointF c = circle.center();
        // Flips one chevron shape: with 1 the tip lies above its ends and points up to older
        // versions, with -1 it points down.
        const double dir = older ? 1 : -1;
        const QPointF points[3] = { { c.x() - 6, c.y() + 3 * dir }, { c.x(), c.y() - 3 * dir },
                                    { c.x() + 6, c.y() + 3 * dir } };
        p.drawPolyline(points, 3);
    }
    p.setOpacity(o);
    // The heading and the count fill the space between the circles, which end 30 pixels above and
    // begin 30 below the centre.
    const QRectF label(arrowsX - 70, frontCentreY - 22, 140, 18);
    const QFont headingFont = sized(font(), 12, 500);
    p.setFont(headingFont);
    p.setPen(role(PaletteRole::textBright));
    p.drawText(label, Qt::AlignCenter, QFontMetricsF(headingFont).elidedText(cards[current].heading, Qt::ElideRight, 140));
    p.setFont(sized(font(), 10, 400));
    p.setPen(role(PaletteRole::textMuted));
    p.drawText(label.translated(0, 18), Qt::AlignCenter, QStringLiteral("%1 of %2").arg(current + 1).arg(count));
    p.restore();
}

void VersionsOverlay::paintBottomBar(QPainter& p, double o, double compareEase)
{
    if (o <= 0.004)
        return;
    p.save();
    p.setOpacity(o);
    const QFont buttonFont = sized(font(), 13, 500);
    p.setFont(buttonFont);
    const QFontMetricsF fm(buttonFont);
    const QRectF cancel = bottomButtonRect(0);
    const bool cancelHover = hover == 10;
    p.setPen(QPen(cancelHover ? role(PaletteRole::textBright) : faded(PaletteRole::textMuted, 0.7), 1));
    p.setBrush(cancelHover ? faded(PaletteRole::textMuted, 0.25) : faded(PaletteRole::panelBgAlt, 0.9));
    p.drawRoundedRect(cancel.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.setPen(cancelHover ? role(PaletteRole::textBright) : role(PaletteRole::textSecondary));
    p.drawText(cancel, Qt::AlignCenter, fm.elidedText(QStringLiteral("Cancel"), Qt::ElideRight, cancel.width() - 16));

    const int question = cardInQuestion();
    // The same condition as in hitTest, so the main button is clickable exactly when it is
    // visible.
    if (compareIndex >= 0 || !cards.empty()) {
        const QRectF primary = bottomButtonRect(1);
        // With no card in question the index is negative and must not be used, so the plain
        // wording is kept.
        const bool copy = question >= 0 && !cards[question].entry.label.isEmpty();
        QColor fill = role(PaletteRole::accent);
        if (hover == 11)
            fill = fill.lighter(112);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(primary, 8, 8);
        p.setPen(onAccent());
        p.drawText(primary, Qt::AlignCenter,
                   fm.elidedText(copy ? QStringLiteral("Use their copy") : QStringLiteral("Go back to this version"),
                                 Qt::ElideRight, primary.width() - 16));
    }
    if (compareIndex >= 0 && compareEase > 0.004) {
        // The links fade in with the compare view on top of the bar's own opacity, which is put
        // back afterwards for the hint at the bottom.
        p.setOpacity(o * compareEase);
        p.setFont(sized(font(), 11, 400));
        const QString links[2] = { QStringLiteral("Look at other versions"),
                                   QStringLiteral("Open the full list of changes") };
        for (int i = 0; i < 2; ++i) {
            p.setPen(hover == 12 + i ? role(PaletteRole::textBright) : role(PaletteRole::textMuted));
            p.drawText(linkRect(i), Qt::AlignCenter, links[i]);
        }
        p.setOpacity(o);
    }
    p.setOpacity(o * 0.8);
    p.setFont(sized(font(), 10, 400));
    p.setPen(role(PaletteRole::textMuted));
    p.drawText(QRectF(0, height() - 24, width() - 18, 16), Qt::AlignRight | Qt::AlignVCenter,
               compareIndex >= 0 ? QStringLiteral("Esc for other versions")
                                 : QStringLiteral("Esc to go back to your project"));
    p.restore();
}

void VersionsOverlay::paintRail(QPainter& p, double o)
{
    if (o <= 0.004)
        return;
    p.save();
    p.setOpacity(o);
    // Ticks and lines are one pixel wide and would blur with smoothing on. It is turned on again
    // for the text and the bubble.
    p.setRenderHint(QPainter::Antialiasing, false);
    const QFont labelFont = sized(font(), 10, 400);
    p.setFont(labelFont);
    const QFontMetricsF fm(labelFont);
    const double x = railX;
    const int count = int(cards.size());
    const double step = railStep();
    if (count > 0) {
        const double topTick = railTickY(count - 1);
        p.fillRect(QRectF(x, topTick - 4, 1, railBottom + 4 - (topTick - 4)), faded(PaletteRole::textMuted, 0.35));
        const QDate today = QDate::currentDate();
        QString previousDay;
        double lastLabelY = railBottom;
        // Goes from the newest card at the bottom upwards, so when labels compete for room the
        // newer one stays.
        for (int i = 0; i < count; ++i) {
            const Entry& e = cards[i].entry;
            const QString day = dayLabel(e.time.toLocalTime().date(), today);
            const QString own = !e.name.isEmpty() ? e.name : e.label;
            // The day is remembered even when its label is not drawn. A group whose first card has
            // a name, or finds no room, therefore goes without a day label instead of showing it
            // beside a later card.
            const bool newGroup = day != previousDay;
            previousDay = day;
            // Long ticks mark named cards and copies, middle ones the start of a day group, short
            // ones the rest.
            const double length = !own.isEmpty() ? 16 : newGroup ? 11 : 6;
            const QColor tick = !own.isEmpty() ? faded(PaletteRole::textSecondary, 0.8) : faded(PaletteRole::textMuted, 0.8);
            const double y = railTickY(i);
            p.fillRect(QRectF(x - length, y, length, 1), tick);
            const QString label = !own.isEmpty() ? own : newGroup ? day : QString();
            // Labels need 13 pixels between them. With ticks 5 apart, at most every third card can
            // be labelled.
            if (!label.isEmpty() && lastLabelY - y >= 13) {
                QColor full = tick;
                full.setAlphaF(1.0);
                p.setPen(full);
                // What is left of the 104 pixels beside the rail after the tick and a gap of 6;
                // longer names are cut to it.
                const double room = 104 - length - 6;
                p.drawText(QRectF(x - 104, y - 7, room, 14), Qt::AlignRight | Qt::AlignVCenter,
                           fm.elidedText(label, Qt::ElideRight, room));
                lastLabelY = y;
            }
        }
        // Follows the running scroll value rather than a tick, so it glides between cards: with a
        // step of 20 and scroll 2.5 it stands 50 above its lowest place. The clamp holds it on the
        // rail when the scroll overshoots.
        const double markerY = std::round(railBottom - 30 - step * std::clamp(scroll, 0.0, double(count - 1))) - 1;
        p.fillRect(QRectF(x - 4, markerY, 18, 3), role(PaletteRole::textBright));
    }
    // Drawn without any cards too, so the rail still shows where Now is.
    p.fillRect(QRectF(x - 22, std::round(railBottom) - 1, 36, 3), role(PaletteRole::accent));
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setFont(sized(font(), 11, 500));
    p.setPen(hover == 5 ? role(PaletteRole::accent).lighter(125) : role(PaletteRole::accent));
    p.drawText(QRectF(x - 104, railBottom - 8, 74, 16), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Now"));
    // A negative height means the pointer is not on the rail. The bubble ends 30 pixels left of
    // it, clear of the longest tick, and names the card that a click there would choose.
    if (railHoverY >= 0 && count > 0) {
        const int i = railIndexAt(railHoverY);
        const QFont bubbleFont = sized(font(), 11, 500);
        p.setFont(bubbleFont);
        const double w = QFontMetricsF(bubbleFont).horizontalAdvance(cards[i].heading) + 16;
        const QRectF bubble(x - 30 - w, railTickY(i) - 10, w, 20);
        p.setPen(Qt::NoPen);
        p.setBrush(faded(PaletteRole::panelBgAlt, 0.96));
        p.drawRoundedRect(bubble, 5, 5);
        p.setPen(role(PaletteRole::textBright));
        p.drawText(bubble, Qt::AlignCenter, cards[i].heading);
    }
    p.restore();
}

void VersionsOverlay::paintConfirm(QPainter& p, double o)
{
    // confirm can still be fading out when there is no valid card any more, so the index is
    // checked before use.
    if (confirmIndex < 0 || confirmIndex >= int(cards.size()))
        return;
    p.save();
    p.setOpacity(o);
    p.fillRect(rect(), QColor(0, 0, 0, 90));
    // The box rises its last 10 pixels as it fades in. The buttons below get the same shift, while
    // hitTest uses the resting places, which agree once o reaches 1.
    const QRectF box = confirmBoxRect().translated(0, (1 - o) * 10);
    QPainterPath shadow;
    shadow.addRoundedRect(box.adjusted(-3, 3, 3, 12), 14, 14);
    p.fillPath(shadow, QColor(0, 0, 0, 70));
    QPainterPath body;
    body.addRoundedRect(box, 12, 12);
    p.fillPath(body, role(PaletteRole::panelBgAlt));
    p.setPen(QPen(faded(PaletteRole::textMuted, 0.35), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);

    const VersionCard& card = cards[confirmIndex];
    const bool copy = !card.entry.label.isEmpty();
    p.setFont(sized(font(), 15, 500));
    p.setPen(role(PaletteRole::textBright));
    p.drawText(QRectF(box.left() + 24, box.top() + 20, box.width() - 48, 22), Qt::AlignLeft | Qt::AlignVCenter,
               copy ? QStringLiteral("Use their copy?") : QStringLiteral("Go back to this version?"));
    // Only a saved version is described by its heading; a copy is simply called that.
    const QString body1 = copy ? QStringLiteral("The project becomes their copy.")
                               : QStringLiteral("The project becomes the version saved %1.").arg(card.heading);
    p.setFont(sized(font(), 12, 400));
    p.setPen(role(PaletteRole::textSecondary));
    p.drawText(QRectF(box.left() + 24, box.top() + 50, box.width() - 48, 64),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               body1 + QStringLiteral(" The project as it is now is kept as a version first, so you can come back to "
                                      "it here. Nothing is written to the project file until you save."));
    p.setFont(sized(font(), 13, 500));
    const QRectF cancel = confirmButtonRect(0).translated(0, (1 - o) * 10);
    const QRectF accept = confirmButtonRect(1).translated(0, (1 - o) * 10);
    const bool cancelHover = hover == 21;
    p.setPen(QPen(cancelHover ? role(PaletteRole::textBright) : faded(PaletteRole::textMuted, 0.7), 1));
    p.setBrush(cancelHover ? faded(PaletteRole::textMuted, 0.25) : faded(PaletteRole::panelBg, 0.9));
    p.drawRoundedRect(cancel.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.setPen(cancelHover ? role(PaletteRole::textBright) : role(PaletteRole::textSecondary));
    p.drawText(cancel, Qt::AlignCenter, QStringLiteral("Cancel"));
    p.setPen(Qt::NoPen);
    p.setBrush(hover == 20 ? role(PaletteRole::accent).lighter(112) : role(PaletteRole::accent));
    p.drawRoundedRect(accept, 8, 8);
    p.setPen(onAccent());
    p.drawText(accept, Qt::AlignCenter, copy ? QStringLiteral("Use Their Copy") : QStringLiteral("Go Back"));
    p.restore();
}

} // namespace projectversions
