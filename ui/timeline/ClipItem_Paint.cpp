// How a clip item paints: two passes (body, labels) with level of detail, the
// three looks, colours and fades, waveform and pattern preview, badges.
#include "ui/timeline/ClipItem.h"

#include "app/core/WorkflowState.h"

#include "model/Curves.h"
#include "ui/editors/cliprender/ClipRenderService.h"
#include "ui/pianoroll/PatternFxRegions.h"
#include "ui/skin/SkinRuntime.h"
#include "ui/theme/Icons.h"
#include "ui/theme/ThemePalette.h"
#include "ui/timeline/TimelineView.h"

#include <QElapsedTimer>
#include <QFile>
#include <QByteArray>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <cmath>

using namespace cliplook;

namespace {

/** The font's key, made again only when the font differs from the last one asked
    for: every clip paints with the same font, and making a key formats a string. */
const QString& fontKey(const QFont& font)
{
    // One slot per thread, and the caller gets a reference into it. Asking for a second font
    // overwrites the text behind the first reference, so callers compare or copy the key before
    // they ask again.
    thread_local QFont last;
    thread_local QString key;
    if (key.isNull() || !(font == last)) {
        last = font;
        key = font.key();
    }
    return key;
}

QColor withAlpha(QColor c, int alpha)
{
    // The colour arrives by value, so the caller's own colour keeps its alpha. The alpha runs from
    // 0 to 255.
    c.setAlpha(alpha);
    return c;
}


const QString& emptyHint()
{
    static const QString text = QStringLiteral("Double-click to open Piano Roll");
    return text;
}

/** The hint's width in a font, measured once per font. */
double hintWidth(const QFont& font)
{
    static QString measuredFor;
    static double width = 0.0;
    if (const QString& key = fontKey(font); key != measuredFor) {
        measuredFor = key;
        width = QFontMetricsF(font).horizontalAdvance(emptyHint());
    }
    return width;
}

QFont badgeFont(const QFont& base, int weight)
{
    QFont f = base;
    f.setPointSizeF(7);
    f.setWeight(QFont::Weight(weight));
    return f;
}

/** The colour's hue at a fixed value, its saturation scaled (at most full). */
QColor toneOf(const QColor& c, double saturation, double value)
{
    // The value replaces the colour's own brightness while the saturation is only scaled, so light
    // and dark tracks come out equally bright and differ by hue. A saturation of 0.8 with a factor
    // of 0.12 gives 0.096, nearly grey, which is how muted clips get their look.
    return hsv(hueOf(c), std::min(c.hsvSaturationF() * saturation, 1.0), value);
}

/** The clip's own track colour; invalid where there is none. */
QColor ownColour(const TimelineView* view, const morvellan::ClipData* clip)
{
    // A missing view or clip gives the same invalid colour as a track without one, so callers need
    // a single isValid() test before they fall back to the palette.
    return view && clip ? view->trackColour(clip->trackIndex) : QColor();
}

/** A pattern clip's tone of its track colour, or the palette's where the track has none. */
QColor patternTone(const QColor& own, double saturation, double value, PaletteRole fallback)
{
    return own.isValid() ? toneOf(own, saturation, value) : currentPalette()[fallback];
}

} // namespace

namespace {

/** The drawing of a clip icon: the theme's own file, or the line glyph of the same meaning where the
    theme ships none. */
QString clipIconFile(const QString& file, const char* lineGlyph, double px)
{
    // The key joins the themed path with a size bucket: widths 26, 22 and 18 share bucket 20,
    // while 14 and 10 share bucket 16. The first request in a bucket settles the path for the
    // later ones, and the disk is asked only once per key.
    static QHash<QString, QString> resolved;
    const QString themed = themedIcon(file);
    const QString key = themed + QLatin1Char('@') + QString::number(px > 17 ? 20 : 16);
    if (auto it = resolved.constFind(key); it != resolved.constEnd())
        return *it;
    QString path = themed;
    if (!QFile::exists(themed))
        if (const QString line = iconFileFor(QString::fromLatin1(lineGlyph), int(std::lround(px))); !line.isEmpty())
            path = line;
    resolved.insert(key, path);
    return path;
}

/** Two chain links in a colour, 12 x 7. */
QPixmap linkedPatternGlyph(const QColor& colour, double ratio)
{
    static QHash<QString, QPixmap> cache;
    const QString key = QStringLiteral("%1@%2").arg(colour.rgba()).arg(ratio, 0, 'g');
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    // The check runs before the insert, so the cache holds at most 65 pictures before it starts
    // over. Dropping everything is harmless, because a glyph is redrawn from its colour and ratio
    // alone.
    if (cache.size() > 64)
        cache.clear();
    QPixmap pic = clearPicture(12, 7, ratio);
    QPainter p(&pic);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(colour, 1.2));
    p.drawRoundedRect(QRectF(0.6, 1.6, 6.6, 3.8), 1.9, 1.9);
    p.drawRoundedRect(QRectF(4.8, 1.6, 6.6, 3.8), 1.9, 1.9);
    p.end();
    cache.insert(key, pic);
    return pic;
}

} // namespace

// ---- Colours.

bool ClipItem::isMuted() const
{
    if (!clip)
        return false;
    // A clip counts as muted through its own flag or through its track. Everything that picks
    // colours or opacity asks here and not the flag, so muting a track changes all its clips.
    return clip->isMuted || (view && view->trackMuted(clip->trackIndex));
}

QColor ClipItem::trackColor() const
{
    // This result is always usable, because the palette stands in for a missing track colour. Code
    // that must know whether the track has a colour of its own calls ownColour instead.
    const QColor k = ownColour(view, clip);
    return k.isValid() ? k : currentPalette()[PaletteRole::clipFill];
}

ClipTones ClipItem::toneSet() const { return tonesFor(clipToneFor(trackColor()), isSelected(), isMuted()); }

QColor ClipItem::bodyColor() const
{
    // Without a view the look is chosen as if solid clips were off, so the colour methods also
    // work for an item that is not attached to a timeline.
    const Look look = lookFor(view && view->solidClips());
    const QColor t = trackColor();
    if (look == Banded)
        return toneSet().body;
    if (look == Solid)
        return isMuted() ? toneOf(t, 0.12, 0.34) : solidBodyColor(t);
    // The classic body ignores muting here. The paint methods dim a muted classic clip through the
    // painter's opacity, so a muted tone at this point would dim it twice.
    return t;
}

QColor ClipItem::waveColor() const
{
    const Look look = lookFor(view && view->solidClips());
    const QColor t = trackColor();
    if (look == Banded)
        return toneSet().content;
    if (look == Solid)
        return isMuted() ? toneOf(t, 0.1, 0.64) : solidLineColor(t);
    // trackColor() cannot be used for this test, since it already swaps in the palette's fill. The
    // raw colour shows whether to derive a wave tone or take the palette's own wave colour.
    const QColor own = ownColour(view, clip);
    return own.isValid() ? classicWaveColor(own) : currentPalette()[PaletteRole::clipWave];
}

QColor ClipItem::patternNoteColor() const
{
    // With solid clips on, a pattern takes the same colours as an audio clip, so both kinds match
    // on one track. Only without them does it get separate tones for notes, body and edge.
    if (view && view->solidClips())
        return waveColor();
    return patternTone(ownColour(view, clip), 0.55, 0.94, PaletteRole::patternNote);
}

QColor ClipItem::patternBodyColor() const
{
    if (view && view->solidClips())
        return bodyColor();
    return patternTone(ownColour(view, clip), 0.9, 0.20, PaletteRole::patternFill);
}

QColor ClipItem::patternEdgeColor() const
{
    if (view && view->solidClips())
        return solidOutlineColor();
    return patternTone(ownColour(view, clip), 0.85, 0.68, PaletteRole::patternBorder);
}

QColor ClipItem::solidOutlineColor() const
{
    const QColor t = trackColor();
    if (lookFor(view && view->solidClips()) == Banded) {
        // The tones come from the track colour directly and not from toneSet(), so selecting the
        // clip does not change this colour; only muting does.
        const ToneSet set = clipToneFor(t);
        return isMuted() ? set.mutedBand : set.band;
    }
    if (isMuted())
        return toneOf(t, 0.12, 0.17);
    // Unlike toneOf, this scales the colour's own brightness, so the outline stays darker than its
    // track. A value of 0.9 becomes 0.306, and a saturation of 0.95 would become 1.045 and is held
    // at 1.
    return hsv(hueOf(t), std::min(t.hsvSaturationF() * 1.1, 1.0), std::min(t.valueF() * 0.34, 1.0));
}

QColor ClipItem::nameColor() const
{
    const QColor t = trackColor();
    if (lookFor(view && view->solidClips()) == Banded)
        return toneSet().name;
    if (isMuted())
        return toneOf(t, 0.06, 0.80);
    return contentColorOn(t);
}

BodyStyle ClipItem::bodyStyle(double bandHeight) const
{
    BodyStyle style;
    const Look look = lookFor(view && view->solidClips());
    if (look == Banded) {
        const ClipTones tones = toneSet();
        style.fill = tones.body;
        style.band = tones.band;
        // The band height comes from font metrics and may be fractional. Rounding it puts the
        // band's lower edge on a whole unit, which matters because the slices are filled without
        // antialiasing: 17.4 becomes 17.
        style.bandHeight = std::round(bandHeight);
        style.radius = clipRadius();
        style.barLine = tones.barLine;
        // A banded clip has an edge only while selected. Otherwise the edge colour is invalid, so
        // readers of the style must look at hasEdge before they use it.
        style.hasEdge = isSelected();
        style.edge = isSelected() ? currentPalette()[PaletteRole::clipSelected] : QColor();
    } else if (look == Solid) {
        style.fill = isPattern ? patternBodyColor() : bodyColor();
        style.edge = isPattern ? patternEdgeColor() : solidOutlineColor();
        style.hasEdge = true;
    } else {
        // Only audio clips get here during painting, because paintPattern draws the classic
        // pattern body as a path and asks for no style.
        style.fill = style.edge = bodyColor();
    }
    return style;
}

// ---- Body.

void ClipItem::ensureCapCache(int height, double ratio, const BodyStyle& style)
{
    // The last request's facts: while they hold, the item keeps its picture without asking the tables.
    CapMemo memo;
    memo.skin = skinPathFor(style);
    // The skin's generation enters the memo only when a skin serves this style. Changing the worn
    // skin therefore rebuilds skinned caps and leaves the others alone.
    memo.wear = memo.skin ? skinparts::wornSkinGeneration() : 0;
    memo.track = trackColor().rgb();
    // Three flags share one integer: pattern is 1, selected is 2 and muted is 4. A selected, muted
    // audio clip gives 6. A new state that changes the picture needs its own bit or field here, or
    // the old picture stays on screen.
    memo.bits = int(isPattern) | int(isSelected()) << 1 | int(isMuted()) << 2;
    memo.height = height;
    memo.fill = style.fill.rgba();
    // Zero stands for no edge, but a fully transparent black edge has the same number. That is why
    // hasEdge is kept as a separate field of the memo.
    memo.edge = style.hasEdge ? style.edge.rgba() : 0u;
    memo.hasEdge = style.hasEdge;
    memo.band = style.band.isValid() ? style.band.rgba() : 0u;
    // The band is compared in whole rows and never counts more rows than the clip has, so a change
    // below half a row does not cost a new picture.
    memo.bandRows = style.bandHeight > 0 ? int(std::lround(std::min(style.bandHeight, double(height)))) : 0;
    memo.radius100 = int(std::lround(style.radius * 100));
    memo.barLine = style.barLine.isValid() ? style.barLine.rgba() : 0u;
    // The ratios are compared relative to the smaller one, to about twelve digits, so rounding
    // noise from the device does not throw the picture away. If either ratio is zero, only an
    // exact match passes.
    const bool sameRatio = std::abs(ratio - m_capRatio) * 1e12 <= std::min(std::abs(ratio), std::abs(m_capRatio));
    if (!m_cap.isNull() && sameRatio && memo == m_capMemo) {
        // An equal memo is not enough, since the item must also hold the right kind of picture.
        // Without a skin no atlas may be left over. With one, the atlas must be complete, or no
        // new skin parts may have arrived since it was built; an incomplete atlas is therefore
        // asked for again only when the parts' generation moves.
        if (!memo.skin && !m_atlas)
            return;
        if (memo.skin && m_atlas && (m_atlas->complete || m_atlas->pass == skinparts::wornPartsGeneration()))
            return;
    }
    ++capRequests;
    if (memo.skin) {
        m_atlas = atlasFor(style, { isPattern, isSelected(), isMuted(), trackColor() }, height, ratio);
        // If no atlas can be had, the cap stays null. paintBodySlices then draws a plain shape,
        // and the null cap makes the next paint ask again.
        m_cap = m_atlas ? m_atlas->picture : QPixmap();
    } else {
        m_atlas.reset();
        m_cap = hostCap(style, height, ratio);
    }
    m_capMemo = memo;
    m_capRatio = ratio;
}

void ClipItem::paintBodySlices(QPainter* painter, const QRectF& rect, const BodyStyle& style)
{
    const bool aa = painter->testRenderHint(QPainter::Antialiasing);
    // The body is put together from slices that touch each other. With antialiasing, a joint at a
    // fractional x would blend both sides with the background and show as a faint seam.
    painter->setRenderHint(QPainter::Antialiasing, false);
    const double ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const int height = int(std::lround(rect.height()));
    ensureCapCache(height, ratio, style);
    const QPixmap& cap = m_cap;
    // Fills the stretch between the end caps, or up to the clip's edge where a neighbour touches
    // and no cap is drawn. An empty or negative stretch draws nothing.
    auto middle = [&](double x0, double x1) {
        if (x1 <= x0)
            return;
        if (m_atlas) {
            // A middle that is the same along its whole length is kept as horizontal colour runs
            // and filled directly. The last run is cut at the clip's height so it cannot spill
            // below the body.
            if (m_atlas->middleIsRuns) {
                for (const Run& run : m_atlas->middleRuns)
                    painter->fillRect(QRectF(x0, rect.top() + run.from, x1 - x0, std::min(run.to, rect.height()) - run.from),
                                      run.colour);
            } else if (!m_atlas->middleTile.isNull() && m_atlas->middleTileWidth > 0) {
                const double period = m_atlas->middleTileWidth;
                const double tr = m_atlas->middleTile.devicePixelRatio() > 0 ? ratio : 1.0;
                // The tiles are counted from the end of the left cap and not from x0, so the
                // texture stays put when the left cap is left out. With a period of 8 and x0 at
                // the clip's left edge, the first tile starts at -2, and its first two units are
                // skipped through the source rectangle.
                for (double t = rect.left() + 6 + std::floor((x0 - rect.left() - 6) / period) * period; t < x1; t += period) {
                    const double a = std::max(t, x0), b = std::min(t + period, x1);
                    if (b > a)
                        painter->drawPixmap(QRectF(a, rect.top(), b - a, rect.height()), m_atlas->middleTile,
                                            QRectF((a - t) * tr, 0, (b - a) * tr, m_atlas->middleTile.height()));
                }
            }
            return;
        }
        const double bh = std::min(style.bandHeight, rect.height());
        if (bh > 0) {
            painter->fillRect(QRectF(x0, rect.top(), x1 - x0, bh), style.band);
            painter->fillRect(QRectF(x0, rect.top() + bh, x1 - x0, rect.height() - bh), style.fill);
        } else {
            painter->fillRect(QRectF(x0, rect.top(), x1 - x0, rect.height()), style.fill);
        }
        if (style.hasEdge) {
            painter->fillRect(QRectF(x0, rect.top(), x1 - x0, 1), style.edge);
            painter->fillRect(QRectF(x0, rect.bottom() - 1, x1 - x0, 1), style.edge);
        }
    };
    // Where a neighbour touches on the left there is no rounded cap, so one column marks the
    // joint. There is no matching column on the right, because the next clip draws its own left
    // column and the joint gets a single line. It must run after middle(), which would paint over
    // it.
    auto leftColumn = [&]() {
        const QColor c = style.hasEdge ? style.edge : style.fill;
        if (c.isValid())
            painter->fillRect(QRectF(rect.left(), rect.top(), 1, rect.height()), c);
    };
    // Without a cap picture the clip is drawn as a path. Antialiasing goes back to the caller's
    // setting first, since the rounded corners and the pen need it, and a side that touches a
    // neighbour keeps square corners.
    if (cap.isNull()) {
        painter->setRenderHint(QPainter::Antialiasing, aa);
        painter->setPen(style.hasEdge ? QPen(style.edge, 1) : QPen(style.fill, 1.2));
        painter->setBrush(style.fill);
        drawClipShape(painter, rect, 3, !abutsLeft, !abutsRight);
        return;
    }
    const bool smooth = painter->testRenderHint(QPainter::SmoothPixmapTransform);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    const double capW = cap.width() / ratio; // 12
    // From 13 units on, both caps fit at their full 6 and at least 1 is left for the middle.
    // Source rectangles are in picture pixels, so at a ratio of 2 a cap of 6 reads 12 pixels.
    if (rect.width() >= 13) {
        double x0 = rect.left(), x1 = rect.right();
        if (!abutsLeft) {
            painter->drawPixmap(QRectF(rect.left(), rect.top(), 6, rect.height()), cap, QRectF(0, 0, 6 * ratio, cap.height()));
            x0 += 6;
        }
        if (!abutsRight) {
            painter->drawPixmap(QRectF(rect.right() - 6, rect.top(), 6, rect.height()), cap,
                                QRectF(cap.width() - 6 * ratio, 0, 6 * ratio, cap.height()));
            x1 -= 6;
        }
        middle(x0, x1);
        if (abutsLeft)
            leftColumn();
    } else {
        // A narrower clip shows only the outer part of each cap, so its corners keep their shape
        // and are not squeezed. At a width of 9 each side gets 4.5: the left reads the cap from 0
        // to 4.5 and the right from 7.5 to 12.
        const double half = rect.width() * 0.5;
        if (abutsLeft) {
            middle(rect.left(), rect.left() + half);
            leftColumn();
        } else {
            painter->drawPixmap(QRectF(rect.left(), rect.top(), half, rect.height()), cap,
                                QRectF(0, 0, half * ratio, cap.height()));
        }
        const double rw = rect.width() - half;
        if (abutsRight)
            middle(rect.left() + half, rect.right());
        else
            painter->drawPixmap(QRectF(rect.left() + half, rect.top(), rw, rect.height()), cap,
                                QRectF((capW - rw) * ratio, 0, rw * ratio, cap.height()));
    }
    painter->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    painter->setRenderHint(QPainter::Antialiasing, aa);
}

void ClipItem::refreshNeighbourFlags()
{
    if (!view || !clip)
        return;
    const QList<TimelineView::TrackSpan>& spans = view->trackSpans(clip->trackIndex);
    // The neighbours are worked out again only when the track's spans have a new generation. Until
    // then the flags and overlaps of the last run stand, which keeps this cheap enough to call
    // from each paint.
    if (m_spanGeneration == view->trackSpansGeneration())
        return;
    m_spanGeneration = view->trackSpansGeneration();
    abutsLeft = abutsRight = false;
    overlaps.clear();
    // The floor keeps the divisions below finite if the view reports a zoom of zero.
    const double spp = std::max(view->secondsPerPixel(), 1e-12);
    const double a = clip->timelinePositionSeconds, b = a + clip->clipLengthSeconds;
    for (const TimelineView::TrackSpan& span : spans) {
        if (span.item == this)
            continue;
        // Leaving the loop here relies on the spans being sorted by start. The extra pixel keeps a
        // neighbour that begins just after this clip in play for the test on the right side.
        if (span.start > b + spp)
            break;
        // Touching is judged on screen and not in time: a gap or an overlap of up to one pixel
        // counts. At 0.01 seconds per pixel, a gap of 0.008 seconds is 0.8 pixels, so the two
        // clips join.
        if (std::abs(span.end / spp - a / spp) <= 1.0)
            abutsLeft = true;
        if (std::abs(span.start / spp - b / spp) <= 1.0)
            abutsRight = true;
        const double from = std::max(a, span.start), to = std::min(b, span.end);
        // Overlaps of two pixels or less are left out, so clips that merely touch show no warning.
        // The rest are stored in seconds from the clip's start, and paintOverlaps turns them into
        // pixels at the current zoom.
        if ((to - from) / spp > 2.0)
            overlaps.append({ from - a, to - a });
    }
}

void ClipItem::paintOverlaps(QPainter* painter, const QRectF& r)
{
    if (overlaps.isEmpty() || !view || view->isCompClip(clip))
        return;
    const double spp = std::max(view->secondsPerPixel(), 1e-12);
    const QColor warning = currentPalette()[PaletteRole::warning];
    painter->save();
    painter->setClipRect(r, Qt::IntersectClip);
    painter->setPen(Qt::NoPen);
    for (const auto& [from, to] : std::as_const(overlaps)) {
        // Both ends are held inside the clip, and a piece that shrinks to less than a pixel is
        // skipped.
        const double x0 = std::clamp(from / spp, r.left(), r.right()), x1 = std::clamp(to / spp, r.left(), r.right());
        if (x1 - x0 < 1.0)
            continue;
        painter->fillRect(QRectF(x0, r.top(), x1 - x0, r.height()), QBrush(withAlpha(warning, 90), Qt::FDiagPattern));
        painter->fillRect(QRectF(x0, r.top(), x1 - x0, 2.5), withAlpha(warning, 235));
    }
    painter->restore();
}

void ClipItem::paintDissolve(QPainter* painter, const QRectF& r, const QColor& colour)
{
    const double p = m_dissolve;
    QColor c = colour;
    // The particles fade a little faster than the dissolve runs: halfway through, their alpha is
    // 0.425, and it reaches zero at about 0.87. The clamp keeps the last stretch from going
    // negative.
    c.setAlphaF(float(std::clamp(1.0 - 1.15 * p, 0.0, 1.0)));
    painter->setPen(Qt::NoPen);
    painter->setBrush(c);
    // Each particle starts at a fraction of the clip's rectangle and drifts by its own distance as
    // the dissolve goes on, so the cloud covers clips of any size but spreads equally far on all
    // of them.
    for (const Particle& q : dissolveParticles())
        painter->drawEllipse(QPointF(r.left() + r.width() * q.fx + p * q.dx, r.top() + r.height() * q.fy + p * q.dy),
                             q.size / 2, q.size / 2);
}

void ClipItem::paintSelection(QPainter* painter, const QRectF& r, bool banded)
{
    if (!isSelected())
        return;
    if (banded) {
        if (r.width() < 4 || r.height() < 4)
            return;
        const bool aa = painter->testRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::Antialiasing, false);
        const QColor c = currentPalette()[PaletteRole::clipSelected];
        const double e = std::ceil(std::max(clipRadius(), 0.0));
        const double tl = abutsLeft ? 0 : e, tr = abutsRight ? 0 : e;
        painter->fillRect(QRectF(r.left(), r.top() + tl, 1, r.height() - 2 * tl), c);
        painter->fillRect(QRectF(r.right() - 1, r.top() + tr, 1, r.height() - 2 * tr), c);
        painter->fillRect(QRectF(r.left() + tl, r.bottom() - 1, r.width() - tl - tr, 1), c);
        painter->setRenderHint(QPainter::Antialiasing, aa);
        return;
    }
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(currentPalette()[PaletteRole::accentCyan], 1.6));
    // The inset is half the pen's width, so the whole stroke lies inside the clip and is not cut
    // off or drawn over a neighbour.
    drawClipShape(painter, r.adjusted(0.8, 0.8, -0.8, -0.8), 3, !abutsLeft, !abutsRight);
}

void ClipItem::paintClipBarLines(QPainter* painter, const QRectF& k, const QRectF& exposed, const QColor& colour)
{
    if (!view || k.height() < 1)
        return;
    // Only lines in the exposed part are drawn, with one pixel to spare on each side. On a long
    // clip this keeps the cost tied to what is being repainted and not to the clip's length.
    const double a = std::max(exposed.left() - 1, k.left()), d = std::min(k.right(), exposed.right() + 1);
    if (a >= d)
        return;
    // The view gives bar positions in scene coordinates, so the range is shifted into the scene
    // for the request and each position back into the item.
    const double sx = scenePos().x();
    const bool aa = painter->testRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::Antialiasing, false);
    for (double x : view->barLinePositions(a + sx - 1, d + sx)) {
        x -= sx;
        // The loop can stop here because the positions come in ascending order.
        if (x > d)
            break;
        // Lines right at the ends would merge with the clip's edge or its rounded corners, so the
        // first 2 units and the last 3 stay free.
        if (x < k.left() + 2 || x > k.right() - 3)
            continue;
        paintBarLine(painter, x, k, colour);
        ++trace.barLines;
    }
    painter->setRenderHint(QPainter::Antialiasing, aa);
}

void ClipItem::paintTakeComp(QPainter* painter, const QRectF& r)
{
    const int owner = view->tree.takeLaneOwner(clip->trackIndex);
    // A negative owner means that the track is not a take lane, and then nothing is drawn. The
    // method uses the view and the clip without testing them, as paint() has already done so.
    if (owner < 0)
        return;
    const double spp = std::max(view->secondsPerPixel(), 1e-12);
    const double a = clip->timelinePositionSeconds, b = a + clip->clipLengthSeconds;
    QList<QRectF> used;
    for (const CompSegment& seg : view->compSegments(owner)) {
        // Segments that play another take of the same owner do not concern this clip. The others
        // are cut to the clip's time and turned into pixels: for a clip at 10 s, a segment from 12
        // s to 14 s at 0.02 seconds per pixel starts at x 100 and is 100 wide.
        if (seg.take != clip->trackIndex)
            continue;
        const double from = std::max(seg.start, a), to = std::min(seg.end, b);
        if (to > from)
            used.append(QRectF((from - a) / spp, r.top(), (to - from) / spp, r.height()));
    }
    // What the comp leaves out of this take looks washed out.
    QPainterPath rest;
    rest.addRect(r);
    // The segments in use are cut out of the whole rectangle one by one. If none is left, the wash
    // covers the full clip.
    for (const QRectF& u : std::as_const(used)) {
        QPainterPath cut;
        cut.addRect(u);
        rest = rest.subtracted(cut);
    }
    const ThemePalette& pal = currentPalette();
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->fillPath(rest, withAlpha(pal[PaletteRole::panelBg], 205));
    for (const QRectF& u : std::as_const(used)) {
        painter->fillRect(QRectF(u.left(), u.top(), u.width(), 2), pal[PaletteRole::accent]);
        painter->fillRect(QRectF(u.left(), u.top(), 1.5, u.height()), pal[PaletteRole::accent]);
        painter->fillRect(QRectF(u.right() - 1.5, u.top(), 1.5, u.height()), pal[PaletteRole::accent]);
    }
    painter->restore();
}

void ClipItem::paintBarLine(QPainter* painter, double x, const QRectF& k, const QColor& colour)
{
    // Without a line from the skin, a plain column in the given colour is drawn. Otherwise the
    // line is made of colour runs or of a picture stretched to the content's height, so this
    // depends on the atlas that paintBodySlices has just brought up to date.
    if (!m_atlas || !m_atlas->hasLine) {
        painter->fillRect(QRectF(x, k.top(), 1, k.height()), colour);
    } else if (m_atlas->lineIsRuns) {
        for (const Run& run : m_atlas->lineRuns)
            painter->fillRect(QRectF(x, k.top() + run.from, 1, std::min(run.to, k.height()) - run.from), run.colour);
    } else {
        painter->drawPixmap(QRectF(x, k.top(), 1, k.height()), m_atlas->linePicture, QRectF(m_atlas->linePicture.rect()));
    }
}

// ---- Effect regions of a pattern.

double ClipItem::stepX(double step) const
{
    if (!clip || !view)
        return 0.0;
    // At least one step, since the step count divides below.
    const int steps = std::max(clip->patternSteps, 1);
    // The length of a step is the pattern's whole length in seconds at the clip's position, shared
    // out evenly, with one step to a quarter beat. With 0.125 s per step, an offset of 4 steps, no
    // window start and 0.01 seconds per pixel, step 8 lands at 50 + 2 = 52. The 2 is the left
    // inset that paintPattern also gives the note preview, so flags and notes line up.
    const double r = view->secondsForQuarterBeats(clip->timelinePositionSeconds, steps) / steps;
    return (r * step - (r * clip->patternOffsetSteps + clip->sourceWindowStartSeconds)) / std::max(view->secondsPerPixel(), 1e-9)
        + 2.0;
}

void ClipItem::paintEffectRegions(QPainter* painter, const QRectF& r)
{
    if (!isPattern || !clip || clip->midiEvents.isEmpty())
        return;
    const std::vector<effecttabs::Region> regions = PatternFxRegions::regions(clip->midiEvents);
    if (regions.empty())
        return;
    // The flag takes 30 percent of the height, up to 9: a clip 20 high gets a pole of 6, one 40
    // high gets 9. effectFlagAt repeats this size for its hit area, so change both together.
    const double h = std::min(r.height() * 0.3, 9.0);
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(patternNoteColor());
    for (const effecttabs::Region& region : regions) {
        const double x = stepX(region.start);
        // A negative end marks a region that is never closed. Its line runs to the clip's right
        // edge and gets no closing tick.
        const bool open = region.end < 0;
        const double end = open ? r.right() : stepX(region.end);
        const double a = std::max(x, r.left()), b = std::min(end, r.right());
        if (b > a)
            painter->drawRect(QRectF(a, r.top() + 1, b - a, 1));
        if (!open && end > r.left() && end <= r.right())
            painter->drawRect(QRectF(end - 1, r.top() + 1, 1, h * 0.55));
        // A region that began before the visible part of the clip keeps its line but has no flag,
        // because its start is not on screen. Half a pixel of slack keeps a flag that sits exactly
        // on an edge.
        if (x >= r.left() - 0.5 && x <= r.right() + 0.5) {
            painter->drawRect(QRectF(x, r.top() + 1, 1, h));
            painter->drawRect(QRectF(x, r.top() + 1, 7, h * 0.55));
            ++trace.effectFlags;
        }
    }
    painter->restore();
}

int ClipItem::effectFlagAt(QPointF pos) const
{
    if (!isPattern || !clip || clip->midiEvents.isEmpty())
        return 0;
    const QRectF body = clipRect();
    int hit = 0;
    for (const effecttabs::Region& region : PatternFxRegions::regions(clip->midiEvents)) {
        const double x = stepX(region.start);
        if (x < body.left() - 0.5 || x > body.right() + 0.5)
            continue;
        // The loop goes on after a hit, so where flags overlap the last region wins, which is also
        // the one painted on top. The area spans the full height of the pole, so it is a little
        // easier to hit than the flag itself. A result of 0 means no flag.
        if (QRectF(x, body.top() + 1, 7, std::min(9.0, 0.3 * body.height())).contains(pos))
            hit = region.pluginId;
    }
    return hit;
}

// ---- Fades.

double ClipItem::fadeHandleX(int which, double w) const
{
    if (!clip || !view)
        return 0.0;
    const double s = std::max(view->secondsPerPixel(), 1e-12);
    // The number 1 stands for the fade-in and 2 for the fade-out, here and in the other fade
    // methods. A fade longer than the clip keeps its handle on the clip's edge.
    if (which == 1)
        return std::clamp(clip->fadeInSeconds / s, 0.0, w);
    if (which == 2)
        return std::clamp(w - clip->fadeOutSeconds / s, 0.0, w);
    return 0.0;
}

bool ClipItem::bendHandlePoint(int which, QPointF& out) const
{
    if (isPattern || !clip || !view || which == 0 || width < 24)
        return false;
    const double m = view->solidClips() ? 1.0 : 8.0;
    // The rectangle stored by the last paintFades is used if there is one. Before the first paint
    // the height is worked out from the track row less a margin on both sides, so a handle can be
    // placed for a clip that has not been drawn yet.
    const QRectF body = contentRect.isEmpty() ? QRectF(0, 0, width, timeline::trackRowHeight() - 2 * m) : contentRect;
    const double d = which == 1 ? clip->fadeInSeconds : clip->fadeOutSeconds;
    // Written as a negated comparison, this also turns away a length that is not a number.
    if (!(d > 0))
        return false;
    const double dp = d / std::max(view->secondsPerPixel(), 1e-12);
    const double a = which == 1 ? 0.0 : std::max(std::min(width - dp, width), 0.0);
    const double b = which == 1 ? std::max(std::min(dp, width), 0.0) : width;
    // A fade drawn less than 24 wide has no bend handle, as there would be no room for it beside
    // the fade handles.
    if (b - a < 24)
        return false;
    // The handle sits on the curve at the middle of the fade. One input of 0.5 serves both
    // directions, since the middle is the same from either end. For a fade from 0 to 100 in a body
    // 60 high, a gain of 0.5 puts it at x 50, 30 above the bottom.
    const double g = fades::curveGain(which == 1 ? clip->fadeInCurve : clip->fadeOutCurve, 0.5f,
                                      float(which == 1 ? clip->fadeInBend : clip->fadeOutBend));
    out = QPointF((a + b) / 2, body.bottom() - body.height() * g);
    return true;
}

void ClipItem::paintFades(QPainter* painter, const QRectF& r, const QRectF& k)
{
    if (isPattern || !clip || !view)
        return;
    // This is stored before the early exits below, because bendHandlePoint needs the current
    // rectangle even when this paint draws no fade.
    contentRect = k;
    const double fi = clip->fadeInSeconds, fo = clip->fadeOutSeconds;
    const double s = std::max(view->secondsPerPixel(), 1e-12);
    const double W = r.width();
    // The handles also appear on a clip without fades, so that a fade can be pulled out of the
    // corner. Below a width of 24 the two squares would crowd each other.
    const bool handles = (hovered || isSelected()) && W >= 24;
    if ((fi <= 0 && fo <= 0 && !handles) || k.height() <= 1 || W <= 1)
        return;
    // The shade is the body's own colour, mostly opaque, laid over the waveform. The part of the
    // wave that the fade takes away seems to sink into the clip, so the waveform has to be painted
    // first.
    const QColor fill = withAlpha(bodyColor(), 205);
    const QColor curve = waveColor();
    painter->save();
    painter->setClipRect(r, Qt::IntersectClip);
    painter->setRenderHint(QPainter::Antialiasing, true);
    const double ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    auto region = [&](double from, double span, bool in) {
        const int n = fadeSegments(span);
        trace.fadeSegments[in ? 0 : 1] = n;
        const int kind = in ? clip->fadeInCurve : clip->fadeOutCurve;
        const double bend = in ? clip->fadeInBend : clip->fadeOutBend;
        // The shaded region and its curve come from a picture shared by fades of one shape and size.
        static QHash<QByteArray, QPixmap> pictures;
        const double h = k.height();
        // The key is the raw bytes of eight equal integers, so there is no padding that could
        // differ. Sizes are rounded to a quarter: spans of 50.05 and 50.1 both give 200 and share
        // a picture. Whatever changes the drawing must be in this list, or a fade would show a
        // picture made for another one.
        const std::int64_t words[8] = { in, kind, std::lround(span * 4), std::lround(h * 4), std::lround(ratio * 100),
                                        std::int64_t(fill.rgba()), std::int64_t(curve.rgba()), std::llround(bend * 1e9) };
        const QByteArray key(reinterpret_cast<const char*>(words), sizeof words);
        auto it = pictures.constFind(key);
        if (it == pictures.constEnd()) {
            if (pictures.size() > 512)
                pictures.clear();
            // The picture is one unit larger on each side and drawn one unit up and to the left,
            // so the curve's stroke of 1.4 is not cut at the borders.
            QPixmap pic = clearPicture(span + 2, h + 2, ratio);
            QPainter pp(&pic);
            pp.setRenderHint(QPainter::Antialiasing, true);
            pp.translate(1, 1);
            QPolygonF points;
            points.reserve(n + 3);
            for (int i = 0; i <= n; ++i) {
                const double t = double(i) / n;
                // A fade-out is the same curve read backwards, starting at full gain and ending at
                // none, so one gain function and one bend value serve both.
                const double g = in ? fades::curveGain(kind, float(t), float(bend)) : fades::curveGain(kind, float(1.0 - t), float(bend));
                points.append(QPointF(t * span, h - g * h));
            }
            QPolygonF shape = points;
            // The two top corners close the shape above the curve, so the shading covers what the
            // fade removes and leaves the audible part clear.
            shape.append(QPointF(span, 0));
            shape.append(QPointF(0, 0));
            pp.setPen(Qt::NoPen);
            pp.setBrush(fill);
            pp.drawPolygon(shape);
            pp.setBrush(Qt::NoBrush);
            pp.setPen(QPen(curve, 1.4));
            pp.drawPolyline(points);
            pp.end();
            it = pictures.insert(key, pic);
        }
        painter->drawPixmap(QPointF(from - 1, k.top() - 1), *it);
    };
    const double x1 = std::clamp(fi / s, 0.0, W);
    if (x1 > 0.5)
        region(0.0, x1, true);
    const double x0 = std::clamp(W - fo / s, 0.0, W);
    if (W - x0 > 0.5)
        region(x0, W - x0, false);
    if (handles) {
        const QColor cyan = currentPalette()[PaletteRole::accentCyan];
        painter->setPen(QPen(cyan, 1.2));
        painter->setBrush(withAlpha(cyan, fadeDragging ? 235 : 150));
        for (int which : { 1, 2 }) {
            const double x = fadeHandleX(which, W);
            // The squares are 7 wide, and their centres stay 3.5 away from the clip's edges, so a
            // handle at zero length is still fully visible. The minimum width of 24 keeps the
            // lower limit below the upper one.
            painter->drawRect(QRectF(std::clamp(x, r.left() + 3.5, r.right() - 3.5) - 3.5, r.top() + 1.5, 7, 7));
        }
        for (int which : { 1, 2 }) {
            QPointF p;
            if (!bendHandlePoint(which, p))
                continue;
            painter->setPen(QPen(cyan, 1.2));
            painter->setBrush(withAlpha(cyan, bendDragging == which ? 235 : 150));
            painter->drawEllipse(p, 3.6, 3.6);
            if (bendDragging != which)
                continue;
            const QString text = bendLabel(which == 1 ? clip->fadeInBend : clip->fadeOutBend);
            const QFontMetricsF fm(painter->font());
            const double pw = fm.horizontalAdvance(text) + 8, ph = fm.height() + 2;
            double x = p.x() + 8;
            // The label goes to the right of the handle and moves to the left when it would cross
            // the clip's edge.
            if (x + pw > r.right())
                x = p.x() - 8 - pw;
            double y = std::min(p.y() - ph / 2, r.bottom() - ph);
            // The top is applied after the bottom limit, so in a body lower than the label the
            // text starts at the top edge and loses its lower part.
            y = std::max(y, r.top());
            painter->setPen(Qt::NoPen);
            painter->setBrush(QColor(0, 0, 0, 170));
            painter->drawRoundedRect(QRectF(x, y, pw, ph), 3, 3);
            painter->setPen(Qt::white);
            painter->drawText(QRectF(x, y, pw, ph), Qt::AlignCenter, text);
            trace.bendLabel = text;
        }
    }
    painter->restore();
}

// ---- Paint.

void ClipItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*)
{
    // The trace is cleared on each call and so describes a single pass. With two passes, the
    // labels' trace replaces that of the body.
    trace = PaintTrace {};
    if (!clip || !view)
        return;
    const QRectF R = clipRect();
    // The exposed area is widened by 2 so that pens and antialiased edges just outside it are
    // repainted as well. Without an option the whole clip counts as exposed.
    const QRectF E = option ? option->exposedRect.adjusted(-2, -2, 2, 2) : R;
    if (!E.intersects(R)) {
        // The preview card may lie outside the body, so it can need a repaint when no part of the
        // clip does. It belongs with the labels and is left out of the body pass.
        if (!overlayRect.isNull() && overlayRect.intersects(E) && TimelineView::paintPass() != 1)
            paintPreviewCard(painter);
        return;
    }
    const bool partial = !E.contains(R);
    // Pass 1 paints only bodies and pass 2 only labels; any other value paints both at once. The
    // split lets labels lie above the bodies of neighbouring clips.
    const int pass = TimelineView::paintPass();
    const bool bodyOn = pass != 2;
    double o = std::max(0.0, 1.0 - m_dissolve);
    // Only the classic look dims a muted clip through its opacity. The solid looks have muted
    // colours of their own, so a second dimming would make them nearly vanish.
    if (isMuted() && !view->solidClips())
        o *= 0.35;
    // Below 3 pixels a clip is one filled rectangle without caps, labels or waveform. This keeps a
    // far zoomed-out timeline with many clips cheap to paint.
    if (R.width() < 3) {
        if (bodyOn) {
            painter->save();
            painter->setOpacity(painter->opacity() * o);
            const bool classicPattern = isPattern && !view->solidClips();
            painter->fillRect(R, classicPattern ? patternEdgeColor() : (isPattern ? patternBodyColor() : bodyColor()));
            trace.body = true;
            painter->restore();
        }
        return;
    }
    // This must come before the body, whose corners, caps and selection frame depend on the
    // neighbour flags.
    refreshNeighbourFlags();
    if (isPattern)
        paintPattern(painter, E, partial);
    else
        paintAudio(painter, E, partial);
    if (!overlayRect.isNull() && pass != 1)
        paintPreviewCard(painter);
}

namespace {

// The layout that both paint methods share: t is the title band's height, i the side inset, x and
// y0 the name's corner, room the width left for the name, and K the area for the notes or the
// waveform. Without a band, K is the whole clip.
struct Geometry {
    double t = 0, i = 7, y0 = 4, x = 7, room = 0;
    bool band = false;
    QRectF K;
};

Geometry geometryOf(const ClipItem& item, const QPainter* painter, const QRectF& R, bool solid, double nameWidth)
{
    Geometry g;
    const QFontMetricsF fm(painter->font());
    g.t = solid ? fm.height() + 2 : 0;
    // A title band is used only if at least 18 remain below it. With a font 15 high the band takes
    // 17, so a clip needs a height of 35; a lower one puts the name over its content.
    g.band = solid && R.height() >= g.t + 18;
    g.K = g.band ? QRectF(R.left(), R.top() + g.t, R.width(), R.height() - g.t) : R;
    g.i = solid ? 5 : 7;
    g.y0 = g.band ? 1 : 4;
    g.x = g.i;
    if (R.width() >= 24 && item.clip && !item.clip->name.isEmpty() && item.view) {
        const double s = item.scenePos().x();
        const double left = item.view->mapToScene(QPoint(0, 0)).x();
        // The name follows the view's left edge while the clip scrolls out, but never so far that
        // its end leaves the clip. For a clip at 100, 400 wide, with an inset of 5 and a name of
        // 80, a view starting at 250 puts the name at 150. Starting at 480 it would be 380 and is
        // held at 315.
        g.x = std::min(std::max(left - s, g.i), std::max(R.width() - g.i - nameWidth, g.i));
    }
    g.room = std::max(R.width() - g.x - g.i, 0.0);
    return g;
}

} // namespace

void ClipItem::paintPattern(QPainter* painter, const QRectF& E, bool partial)
{
    const QRectF R = clipRect();
    const int pass = TimelineView::paintPass();
    const bool labelsOn = pass != 1, bodyOn = pass != 2;
    const bool solid = view->solidClips();
    const Look look = lookFor(solid);
    const bool wide = R.width() >= 24;
    double o = std::max(0.0, 1.0 - m_dissolve);
    if (isMuted() && !solid)
        o *= 0.35;
    const QFontMetricsF fm(painter->font());
    const double nameW = nameWidth(painter->font());
    const Geometry g = geometryOf(*this, painter, R, solid, nameW);

    // Everything up to the matching restore runs at the reduced opacity. The dissolve's particles
    // come after it, because they carry their own alpha.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setOpacity(painter->opacity() * o);
    trace.body = bodyOn;
    if (bodyOn) {
        if (look == Banded) {
            // A zero band height tells the style that the clip is too low for a title, so the body
            // is painted in one tone.
            const BodyStyle style = bodyStyle(g.band ? g.t : 0);
            paintBodySlices(painter, R, style);
            if (barLinesOn() && wide)
                paintClipBarLines(painter, g.K, E, style.barLine);
        } else if (look == Solid) {
            paintBodySlices(painter, R, bodyStyle(0));
        } else {
            painter->setPen(QPen(patternEdgeColor(), 1.2));
            painter->setBrush(patternBodyColor());
            drawClipShape(painter, R, 3, !abutsLeft, !abutsRight);
        }
    }
    const int content = patternContent();
    // Label targets.
    const bool nameFits = wide && !clip->name.isEmpty() && g.room >= 4 * fm.averageCharWidth() + 4;
    // The hint belongs to an empty pattern only, where the content is 0, and needs a margin of 7
    // on either side. The icon's target below is set only when neither name nor hint fits, so a
    // narrow clip still shows what kind it is.
    const bool hint = content == 0 && R.width() - 14 >= hintWidth(painter->font());
    labelTarget[0] = nameFits ? 1 : 0;
    labelTarget[1] = (!nameFits && !hint) ? 1 : 0;
    labelTarget[2] = hint ? 1 : 0;
    // On the first paint the labels take their targets at once. Without this each new clip would
    // fade its labels in when it appears.
    if (!m_labelsInitialised) {
        for (int i = 0; i < 3; ++i)
            labelShown[i] = labelTarget[i];
        m_labelsInitialised = true;
    }
    const QColor nameColour = solid ? nameColor() : patternTone(ownColour(view, clip), 0.32, 0.95, PaletteRole::patternText);
    const QRectF nameRect(g.x, g.y0, g.room, R.height() * 0.5);
    if (labelsOn) {
        // The rectangle gathers the places of the name, the icon and the hint, whether or not each
        // is visible now, so it still covers a label that is on its way in or out.
        QRectF covered = nameRect;
        int s = 0;
        for (int w : { 26, 22, 18, 14, 10 })
            if (w <= R.width() - 12) {
                s = w;
                break;
            }
        if (s > 0)
            covered |= QRectF(R.left() + 1, R.top() + 1, s + 8, std::max(std::min(fm.height() - 2, 14.0), 7.0) + 6);
        if (content == 0)
            covered |= R.adjusted(7, 4, -7, -4);
        labelRect = covered.adjusted(-2, -2, 2, 2);
    }
    if (labelsOn && labelShown[0] > 0.01 && g.room > 1 && !clip->name.isEmpty() && (!partial || nameRect.intersects(E))) {
        const double ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QPixmap& pic = namePicture(painter->font(), Qt::transparent, nameColour, ratio);
        painter->save();
        painter->setOpacity(painter->opacity() * labelShown[0]);
        painter->setClipRect(nameRect, Qt::IntersectClip);
        // The picture has padding of 3 on the left and 1 at the top around the text, so it is
        // shifted by that much to put the letters exactly on the name's corner.
        painter->drawPixmap(QPointF(g.x - 3, g.y0 - 1), pic);
        painter->restore();
        trace.name = clip->name;
        // A pattern placed more than once carries the chain mark after its whole name.
        const double drawnW = std::min(std::floor(g.room), nameW + 2);
        const int workflow = timeline::activeWorkflow() ? timeline::activeWorkflow()() : 0;
        // The mark appears only when the whole name is drawn. For a name 80.3 wide, the floored
        // room must reach 81.8, which means a room of at least 82.
        if (workflow::linearOrSimple(workflow) && drawnW >= nameW + 2 - 0.5 && view->isPatternShared(clip->patternId)) {
            const QPixmap mark = linkedPatternGlyph(nameColour, ratio);
            const double mx = g.x + drawnW + 4;
            if (mx + 12 <= g.x + g.room && (!partial || QRectF(mx, g.y0, 12, 7).intersects(E))) {
                painter->save();
                painter->setOpacity(painter->opacity() * labelShown[0]);
                painter->drawPixmap(QPointF(mx, g.y0 + (std::min(R.height() * 0.5, fm.height()) - 7) / 2), mark);
                painter->restore();
                trace.linkedMark = true;
            }
        }
    }
    const int steps = std::max(0, clip->patternSteps);
    if (R.width() >= 5 && content != 0 && steps > 0) {
        if (bodyOn) {
            // The notes start below the band, or leave 14 for the name when one is shown. Without
            // either they use nearly the full height.
            const double top = g.band ? g.K.top() + 1 : (labelTarget[0] > 0 ? R.top() + 14 : R.top() + 3);
            const double h = std::max(R.bottom() - 3 - top, 1.0);
            const double spp = std::max(view->secondsPerPixel(), 1e-12);
            const double stepSeconds = view->secondsForQuarterBeats(clip->timelinePositionSeconds, steps) / steps;
            const int N = patternLengthSteps();
            // The width of one copy of the pattern, less 4 for the insets of 2 at both ends, and
            // at least 1 so that later divisions and scaling stay valid.
            const double P = std::max(stepSeconds * N / spp - 4, 1.0);
            int cacheW = 16;
            // The preview is rendered at a power of two and scaled when drawn: a width of 300 uses
            // 512. Zooming therefore asks for a new size only when the width crosses a doubling,
            // and 8192 bounds the memory.
            while (cacheW < P && cacheW < 8192)
                cacheW *= 2;
            // During a zoom the picture keeps the width it has and is only stretched. The right
            // size is chosen by the first paint after the zoom ends.
            if (view->zoomInProgress() && !m_preview.isNull())
                cacheW = int(m_preview.width() / m_preview.devicePixelRatio());
            const double ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
            renderPatternPreview(h, ratio, cacheW);
            if (!m_preview.isNull()) {
                const double stepW = P / N;
                // The pattern's own start may lie left of the clip when it has an offset or begins
                // inside its source. The clip rectangle set below hides that part.
                const double x0 = R.left() + 2 - (clip->patternOffsetSteps * stepSeconds + clip->sourceWindowStartSeconds) / spp;
                int copies = 1;
                double period = 0.0;
                // The pattern repeats over the clip when it loops and is shorter than the clip.
                const int L = clip->patternLoops ? N : 0;
                const int clipSteps = int(std::lround(clip->clipLengthSeconds / std::max(stepSeconds, 1e-9)));
                if (L > 0 && L < clipSteps && L * stepW > 0.5) {
                    // The offset counts as extra length, because the first copy starts before the
                    // clip. A loop of 16 steps in a clip of 64 with an offset of 8 gives 72 / 16 =
                    // 4.5, so 5 copies are needed to fill the end.
                    copies = int(std::ceil((std::max(clipSteps, 1) + std::max(clip->patternOffsetSteps, 0.0)) / L));
                    period = L * stepW;
                }
                painter->save();
                // Smoothing is used only when the picture is shrunk and no zoom is running. It
                // would slow the zoom down, and it would blur notes that are being enlarged.
                painter->setRenderHint(QPainter::SmoothPixmapTransform, !view->zoomInProgress() && P <= cacheW);
                painter->setClipRect(QRectF(R.left() + 2, R.top(), R.width() - 4, R.height()), Qt::IntersectClip);
                const double pr = m_preview.devicePixelRatio();
                for (int c = 0; c < copies && c < 4096; ++c) {
                    const QRectF target(x0 + c * period, top, P, h);
                    // Copies outside the exposed part are skipped, so a long looped clip costs
                    // only what is being repainted.
                    if (target.right() < E.left() || target.left() > E.right())
                        continue;
                    painter->drawPixmap(target, m_preview, QRectF(0, 0, m_preview.width(), h * pr));
                }
                painter->restore();
                trace.previewCopies = copies;
            }
            paintOverlaps(painter, R);
        }
    } else {
        if (labelsOn && content == 0 && labelShown[2] > 0.01) {
            painter->save();
            painter->setOpacity(painter->opacity() * labelShown[2]);
            painter->setPen(QPen(patternNoteColor(), 1));
            painter->drawText(R.adjusted(7, 4, -7, -4), Qt::AlignLeft | Qt::AlignBottom, emptyHint());
            painter->restore();
            trace.hint = true;
        }
        if (bodyOn)
            paintOverlaps(painter, R);
    }
    // The pattern's icon when its name does not fit.
    if (labelsOn && labelShown[1] > 0.01) {
        int iconW = 0;
        // Picks the widest step that still leaves 12 free: a clip 32 wide has 20 to spare and gets
        // 18. If even 10 does not fit, the width stays 0 and no icon is made.
        for (int w : { 26, 22, 18, 14, 10 })
            if (w <= R.width() - 12) {
                iconW = w;
                break;
            }
        const double ih = std::max(std::min(fm.height() - 2, 14.0), 7.0);
        const double ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QString file = content == 2 ? clipIconFile(QStringLiteral("step-sequencer-pattern.svg"), "view.stepSequencer", iconW)
                                          : clipIconFile(QStringLiteral("piano-roll-icon.svg"), "view.pianoRoll", iconW);
        const QColor tint = look == Banded && g.band ? nameColour : patternNoteColor();
        const QPixmap icon = iconW > 0 ? tintedIcon(file, iconW, ih, ratio, tint) : QPixmap();
        if (!icon.isNull()) {
            const QSizeF is = icon.deviceIndependentSize();
            // In a band the badge is centred, rounded down and never above the clip's top. With a
            // band of 17 and an icon 11 high, the badge of 15 starts 1 below the top.
            const double top = g.band ? R.top() + std::max(std::floor((g.t - (is.height() + 4)) * 0.5), 0.0) : R.top() + 2;
            const QRectF badge(R.left() + 2, top, is.width() + 6, is.height() + 4);
            if (is.width() >= 10 && is.height() >= 3.5 && badge.width() <= R.width() - 3 && badge.height() <= R.height() - 3
                && (!partial || badge.intersects(E))) {
                // On a title band the icon stands directly on the band's colour. Elsewhere it lies
                // over the notes and needs a plate with an edge to stay readable.
                const bool plain = look == Banded && g.band;
                const QPixmap plate = badgePlate(icon, badge.size(), plain ? 0u : withAlpha(patternBodyColor(), 232).rgba(),
                                                 plain ? 0u : withAlpha(patternEdgeColor(), 200).rgba(), ratio);
                painter->save();
                painter->setOpacity(painter->opacity() * labelShown[1]);
                painter->drawPixmap(badge.topLeft() - QPointF(1, 1), plate);
                painter->restore();
                trace.icon = true;
            }
        }
    }
    if (bodyOn && wide)
        paintEffectRegions(painter, R);
    // The "Needs" badge of a clip waiting for its instrument.
    const bool needs = clip->isMuted && clip->mutedUntilInstrument && !clip->waitsFor.isEmpty();
    labelTarget[3] = needs && R.width() > 60 && R.height() > 18 ? 1 : 0;
    // The badge appears at once on the first paint and vanishes at once when it is no longer
    // needed. It fades only when the clip grows or shrinks past the size limit while still
    // waiting.
    if (!m_needsInitialised || !needs) {
        labelShown[3] = labelTarget[3];
        m_needsInitialised = true;
    }
    if (labelsOn && needs) {
        // Laid out again only when the room, the text or the font changes; drawn once per text and ratio.
        const QFont font = badgeFont(painter->font(), 500);
        // The room is a whole number, so changes below a unit do not trigger a new layout while a
        // clip is being resized. A width of 100.7 gives 94, of which 10 are padding around the
        // text.
        const int a = int(std::max(R.width(), 61.0) - 6);
        const QString text = QStringLiteral("Needs ") + clip->waitsFor;
        const QString& key = fontKey(font);
        if (a != m_needsRoom || text != m_needsText || key != m_needsFont) {
            const QFontMetricsF bm(font);
            m_needsRoom = a;
            m_needsText = text;
            m_needsFont = key;
            m_needsElided = bm.elidedText(text, Qt::ElideRight, a - 10);
            m_needsSize = QSizeF(std::min(bm.horizontalAdvance(m_needsElided) + 10, double(a)), bm.height() + 2);
        }
        const QRectF badge(R.left() + 3, R.bottom() - m_needsSize.height() - 3, m_needsSize.width(), m_needsSize.height());
        labelRect |= badge.adjusted(-2, -2, 2, 2);
        if (labelShown[3] > 0.01 && (!partial || badge.intersects(E))) {
            const double ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
            if (m_needsPic.isNull() || m_needsPicText != m_needsElided || m_needsPicRatio != ratio
                || m_needsPicSize != m_needsSize) {
                QPixmap pic = clearPicture(m_needsSize.width(), m_needsSize.height(), ratio);
                QPainter pp(&pic);
                pp.setRenderHint(QPainter::Antialiasing);
                pp.setRenderHint(QPainter::TextAntialiasing);
                pp.setPen(Qt::NoPen);
                pp.setBrush(QColor(201, 206, 214));
                const QRectF plate(QPointF(0, 0), m_needsSize);
                pp.drawRoundedRect(plate, 3, 3);
                pp.setFont(font);
                pp.setPen(QColor(16, 20, 24));
                pp.drawText(plate, Qt::AlignCenter, m_needsElided);
                pp.end();
                m_needsPic = pic;
                m_needsPicText = m_needsElided;
                m_needsPicRatio = ratio;
                m_needsPicSize = m_needsSize;
            }
            painter->save();
            // This sets the opacity outright and does not multiply it. A clip with this badge is
            // always muted, and in the classic look its body is dimmed to 0.35; the badge must
            // stay readable and follows only the dissolve and its own fade.
            painter->setOpacity(std::max(0.0, 1.0 - m_dissolve) * labelShown[3]);
            if (!R.contains(badge))
                painter->setClipRect(R, Qt::IntersectClip);
            painter->drawPixmap(badge.topLeft(), m_needsPic);
            painter->restore();
            trace.needs = m_needsElided;
        }
    }
    if (labelsOn)
        paintOutputBadge(painter, R, g.y0, 1.0);
    // One label that has not reached its target is enough to start the fade for the whole item, so
    // the loop stops at the first.
    for (int i = 0; i < 4; ++i)
        if (labelShown[i] != labelTarget[i]) {
            view->startLabelFade(this);
            break;
        }
    if (bodyOn)
        paintSelection(painter, R, look == Banded);
    painter->restore();
    if (bodyOn && m_dissolve > 0)
        paintDissolve(painter, R, patternEdgeColor());
}

void ClipItem::paintAudio(QPainter* painter, const QRectF& E, bool partial)
{
    const QRectF R = clipRect();
    const int pass = TimelineView::paintPass();
    const bool labelsOn = pass != 1, bodyOn = pass != 2;
    const bool solid = view->solidClips();
    const Look look = lookFor(solid);
    double o = std::max(0.0, 1.0 - m_dissolve);
    if (isMuted() && !solid)
        o *= 0.35;
    const QFontMetricsF fm(painter->font());
    const double nameW = nameWidth(painter->font());
    const Geometry g = geometryOf(*this, painter, R, solid, nameW);

    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->save();
    painter->setOpacity(painter->opacity() * o);
    trace.body = bodyOn;
    if (bodyOn) {
        paintBodySlices(painter, R, bodyStyle(look == Banded && g.band ? g.t : 0));
        if (look == Banded && barLinesOn() && R.width() >= 24)
            paintClipBarLines(painter, g.K, E, toneSet().barLine);
        // The order matters here: the waveform comes first, the fades shade it, and the comp wash
        // covers both. Bars and badges come last so that nothing dims them.
        paintWaveform(painter, R, g.K, E);
        paintFades(painter, R, look == Banded ? g.K : R);
        paintTakeComp(painter, R);
        if (view->isCompClip(clip)) {
            // A comp copy of a track's takes.
            painter->fillRect(QRectF(R.left(), R.bottom() - 2, R.width(), 2), currentPalette()[PaletteRole::accent]);
            trace.compBar = true;
        }
        if (clip->freezeOfTrack >= 0) {
            const QColor frozen(120, 190, 255);
            painter->fillRect(QRectF(R.left(), R.top(), R.width(), 2), frozen);
            if (R.width() > 70 && R.height() > 22) {
                QFont f = painter->font();
                f.setPixelSize(10);
                painter->save();
                painter->setFont(f);
                painter->setPen(frozen);
                painter->drawText(QRectF(R.left() + 6, R.bottom() - 15, 64, 12), Qt::AlignLeft | Qt::AlignVCenter,
                                  QStringLiteral("Frozen"));
                painter->restore();
            }
        } else {
            paintOverlaps(painter, R);
        }
    }
    // The name plate.
    labelHitRect = QRectF();
    // The hit area and its kind are cleared before the size test, so a clip that has become too
    // narrow for a label does not keep an old area that still reacts to the mouse.
    labelKind = 0;
    if (labelsOn)
        labelRect = QRectF();
    if (labelsOn && R.width() >= 24 && !clip->name.isEmpty()) {
        const double w = std::min(nameW, g.room);
        const double f = fm.height();
        const QRectF plate(g.x - 3, g.y0 - 1, std::max(w, 1.0) + 6, f + 2);
        // The icon follows the font's height between 9 and 16, so it stays legible with a small
        // font and does not outgrow a low clip with a large one.
        const double b = std::clamp(f, 9.0, 16.0);
        const QRectF icon(g.x - 3, g.y0 - 1, b + 6, b + 2);
        labelRect = (plate | icon | QRectF(g.x, g.y0, g.room, R.height() * 0.5)).adjusted(-2, -2, 2, 2);
        const bool nameFits = g.room >= 4 * fm.averageCharWidth() + 4 && w > 1;
        labelTarget[0] = nameFits ? 1 : 0;
        // The icon replaces the name only where its full width with padding fits, so a very narrow
        // clip shows neither.
        labelTarget[1] = !nameFits && R.width() >= (g.x - 3) + (b + 6) ? 1 : 0;
        if (!m_labelsInitialised) {
            labelShown[0] = labelTarget[0];
            labelShown[1] = labelTarget[1];
            m_labelsInitialised = true;
        }
        // Only the classic look puts a coloured plate behind the name, because there the text lies
        // on the waveform. The other looks choose a text colour that reads on the body or the
        // band.
        const QColor plateColour = look == Classic ? withAlpha(waveColor(), 210) : QColor(Qt::transparent);
        const QColor textColour = look == Classic ? QColor(245, 246, 248) : nameColor();
        if (labelShown[0] > 0.01 && w > 1 && (!partial || plate.intersects(E))) {
            const double ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
            const QPixmap& pic = namePicture(painter->font(), plateColour, textColour, ratio);
            painter->save();
            painter->setOpacity(painter->opacity() * labelShown[0]);
            const double pw = pic.width() / pic.devicePixelRatio();
            if (nameW <= g.room + 0.5) {
                painter->drawPixmap(QPointF(g.x - 3, g.y0 - 1), pic);
            } else if (g.room >= 1) {
                // Cut at the room, keeping the plate's rounded right end.
                const double keep = std::floor(g.room) + 3;
                // The source rectangles are in picture pixels, hence the factor. With a room of
                // 50.6 the first piece is 53 wide, which is 3 of padding and 50 of text. The
                // second adds the plate's last 3, so the cut plate is 56 wide and still ends in a
                // round corner.
                const double pr = pic.devicePixelRatio();
                painter->drawPixmap(QRectF(g.x - 3, g.y0 - 1, keep, pic.height() / pr), pic, QRectF(0, 0, keep * pr, pic.height()));
                painter->drawPixmap(QRectF(g.x - 3 + keep, g.y0 - 1, 3, pic.height() / pr), pic,
                                    QRectF((pw - 3) * pr, 0, 3 * pr, pic.height()));
            }
            painter->restore();
            trace.name = clip->name;
        }
        if (labelShown[1] > 0.01 && R.width() >= (g.x - 3) + (b + 6) && (!partial || icon.intersects(E))) {
            const double ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
            const QPixmap glyph = tintedIcon(clipIconFile(QStringLiteral("compressed-audio-wave.svg"), "ui.wave", b), b, b, ratio, textColour);
            if (!glyph.isNull()) {
                QColor plateFill(Qt::transparent);
                if (look == Banded && !g.band)
                    plateFill = toneSet().lightBand ? QColor(255, 255, 255, 60) : QColor(0, 0, 0, 110);
                else if (look == Solid)
                    plateFill = isMuted() || !isLightBody(trackColor()) ? QColor(0, 0, 0, 110) : QColor(255, 255, 255, 60);
                else if (look == Classic)
                    plateFill = withAlpha(waveColor(), 210);
                const QPixmap badge = badgePlate(glyph, QSizeF(b + 6, b + 2), plateFill.rgba(), 0u, ratio);
                painter->save();
                painter->setOpacity(painter->opacity() * labelShown[1]);
                painter->drawPixmap(icon.topLeft() - QPointF(1, 1), badge);
                painter->restore();
                trace.icon = true;
            }
        }
        // The hit area follows the target and not the fading value, so the mouse reacts to the
        // label that is coming and not to the one on its way out.
        labelHitRect = labelTarget[0] > 0 ? plate : (labelTarget[1] > 0 ? icon : QRectF());
        labelKind = labelTarget[0] > 0 ? 0 : 1;
        for (int i = 0; i < 2; ++i)
            if (labelShown[i] != labelTarget[i]) {
                view->startLabelFade(this);
                break;
            }
    }
    if (bodyOn)
        paintSelection(painter, R, look == Banded);
    // These are drawn after the selection frame, so the frame cannot cross a badge.
    if (labelsOn)
        paintAudioBadges(painter, R, g.y0, 1.0);
    updateTooltip();
    painter->restore();
    if (bodyOn && m_dissolve > 0)
        paintDissolve(painter, R, bodyColor());
    painter->setOpacity(1.0);
}

double ClipItem::paintOutputBadge(QPainter* painter, const QRectF& r, double y0, double)
{
    // Channels count from 0 and are shown from 1; a negative number means no special output. The
    // return value is the right limit for the next badge to the left, and it is the clip's edge
    // less 3 when none is drawn.
    const int target = clip->targetMixerChannel;
    if (target < 0)
        return r.right() - 3;
    const QFont font = badgeFont(painter->font(), 700);
    const QString text = QStringLiteral("Out: Track %1").arg(target + 1);
    // Measured once per target and font.
    if (target != m_outTarget || fontKey(font) != m_outFont) {
        const QFontMetricsF bm(font);
        m_outTarget = target;
        m_outFont = fontKey(font);
        m_outSize = QSizeF(bm.horizontalAdvance(text) + 10, bm.height() + 2);
    }
    const double w = m_outSize.width(), h = m_outSize.height();
    // The badge is left out unless the clip is wider than 40 and leaves 8 beside it, so it cannot
    // cover a short clip completely.
    if (!(r.width() > 40 && r.width() > w + 8))
        return r.right() - 3;
    QColor c = view->trackColour(target);
    if (!c.isValid())
        c = currentPalette()[PaletteRole::accentCyan];
    c.setAlpha(235);
    const QRectF badge(r.right() - w - 3, y0 - 1, w, h);
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(c);
    painter->drawRoundedRect(badge, 3, 3);
    painter->setFont(font);
    // Dark text on light badges and light text on dark ones, since the badge takes its colour from
    // the target track.
    painter->setPen(c.lightnessF() > 0.6 ? QColor(16, 20, 24) : QColor(245, 246, 248));
    painter->drawText(badge, Qt::AlignCenter, text);
    painter->restore();
    trace.output = text;
    return badge.left() - 3;
}

void ClipItem::paintAudioBadges(QPainter* painter, const QRectF& r, double y0, double o)
{
    const ThemePalette& pal = currentPalette();
    if (patternChanged && r.width() > 14) {
        painter->save();
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(242, 169, 59));
        // A wide clip gets the text, one above 14 only a small mark in the same corner and colour,
        // and a narrower one nothing. The render badge below follows the same steps.
        if (r.width() > 120) {
            const QFont font = badgeFont(painter->font(), 500);
            const QFontMetricsF bm(font);
            const QString text = QStringLiteral("Pattern changed");
            const QRectF badge(r.left() + 3, r.bottom() - bm.height() - 2 - 3, bm.horizontalAdvance(text) + 10, bm.height() + 2);
            painter->drawRoundedRect(badge, 3, 3);
            painter->setFont(font);
            painter->setPen(QColor(16, 20, 24));
            painter->drawText(badge, Qt::AlignCenter, text);
        } else {
            painter->drawRect(QRectF(r.left() + 2, r.bottom() - 6, 6, 4));
        }
        painter->restore();
    }
    // Without a hook of the window, the item's own pending render as the service reports it.
    const double p = view->renderProgress ? view->renderProgress(*clip)
                   : renderKey != 0      ? std::max(view->renderService().progress(pendingRender), 0.0)
                                         : -1.0;
    // A negative progress means that nothing is being rendered. The service's answer is raised to
    // at least 0, so a pending render without progress still shows its badge, with dots in place
    // of a number.
    if (p >= 0.0 && r.width() > 14) {
        painter->save();
        painter->setPen(Qt::NoPen);
        painter->setBrush(pal[PaletteRole::accent]);
        if (r.width() > 110) {
            const QFont font = badgeFont(painter->font(), 500);
            const QFontMetricsF bm(font);
            const QString text = p > 0 ? QStringLiteral("Rendering %1%").arg(int(p * 100)) : QStringLiteral("Rendering...");
            // The width is measured for the longest text, so the badge keeps its size while the
            // number grows.
            const double w = bm.horizontalAdvance(QStringLiteral("Rendering 100%")) + 10, h = bm.height() + 2;
            const QRectF badge(r.right() - w - 3, r.bottom() - h - 3, w, h);
            painter->drawRoundedRect(badge, 3, 3);
            if (p > 0) {
                painter->setBrush(pal[PaletteRole::accentBright]);
                // The brighter bar grows over the plate with the progress and stops at the full
                // width even if a value above 1 comes in. The text is drawn after it, so it stays
                // on top.
                painter->drawRoundedRect(QRectF(badge.left(), badge.top(), w * std::min(p, 1.0), h), 3, 3);
            }
            painter->setFont(font);
            painter->setPen(pal[PaletteRole::textOnAccent]);
            painter->drawText(badge, Qt::AlignCenter, text);
            trace.render = text;
        } else {
            painter->drawRect(QRectF(r.right() - 8, r.bottom() - 6, 6, 4));
        }
        painter->restore();
    }
    // The output badge goes first, because the effects badge is placed to the left of whatever
    // space it took.
    const double end = paintOutputBadge(painter, r, y0, o);
    if (!effects.isEmpty() && r.width() > 36) {
        bool all = true;
        for (const ClipEffect& e : std::as_const(effects))
            all = all && e.bypassed;
        const double ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QPixmap badge = fxBadge(int(effects.size()), all, ratio);
        const double left = end - badge.width() / badge.devicePixelRatio();
        // At least 28 stay free on the left for the start of the name; otherwise the badge is left
        // out.
        if (left > r.left() + 28) {
            painter->drawPixmap(QPointF(left, y0 - 1), badge);
            trace.fx = fxBadgeText(int(effects.size()));
        }
    }
}

double ClipItem::nameWidth(const QFont& font)
{
    if (!clip || clip->name.isEmpty())
        return 0.0;
    const QString& key = fontKey(font);
    // The width is measured again only when the name or the font changes, since both paint methods
    // ask for it in every pass.
    if (clip->name != m_widthText || key != m_widthFont) {
        m_widthText = clip->name;
        m_widthFont = key;
        m_width = QFontMetricsF(font).horizontalAdvance(clip->name);
    }
    return m_width;
}

const QPixmap& ClipItem::namePicture(const QFont& font, const QColor& plate, const QColor& text, double ratio)
{
    const QString& key = fontKey(font);
    // Text, font and ratio are checked apart from the colours, because the spare picture differs
    // from the current one only in colour. The returned reference points at the item's own picture
    // and shows the new one after the next build.
    const bool same = !m_namePic.isNull() && m_namePicText == clip->name && m_namePicFont == key && m_namePicRatio == ratio;
    auto matches = [&] { return !m_namePic.isNull() && m_namePicPlate == plate.rgba() && m_namePicInk == text.rgba(); };
    if (same && matches())
        return m_namePic;
    if (!same) {
        // The spare has no text, font or ratio of its own on record, so it must go as soon as one
        // of them changes. Otherwise a later swap would bring back an old name.
        m_spareNamePic = QPixmap();
    } else if (view && lookFor(view->solidClips()) == Banded) {
        // A banded clip keeps its selected and unselected names: a selection change swaps them.
        std::swap(m_namePic, m_spareNamePic);
        std::swap(m_namePicPlate, m_sparePlate);
        std::swap(m_namePicInk, m_spareInk);
        if (matches())
            return m_namePic;
    }
    ++namePictureBuilds;
    const QFontMetricsF fm(font);
    const double advance = std::max(fm.horizontalAdvance(clip->name), 1.0);
    // The size includes 3 of padding on the left and right and 1 above and below. The callers'
    // offsets of -3 and -1 rely on exactly these numbers.
    QPixmap pic = clearPicture(advance + 6, fm.height() + 2, ratio);
    QPainter p(&pic);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (plate.alpha() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(plate);
        p.drawRoundedRect(QRectF(0, 0, advance + 6, fm.height() + 2), 3, 3);
    }
    p.setFont(font);
    p.setPen(QPen(text, 1));
    p.drawText(QRectF(3, 1, advance + 1, fm.height() + 2), Qt::AlignLeft | Qt::AlignTop, clip->name);
    p.end();
    m_namePic = pic;
    m_namePicText = clip->name;
    m_namePicFont = key;
    m_namePicPlate = plate.rgba();
    m_namePicInk = text.rgba();
    m_namePicRatio = ratio;
    return m_namePic;
}

void ClipItem::updateTooltip()
{
    quint64 hash = 0;
    // The hash covers each effect's id, its bypass flag and the order. The added 1 makes an effect
    // with id 0 count, so a list holding it differs from an empty one. A first effect with id 5
    // that is bypassed gives 11 + 1 = 12.
    for (const ClipEffect& e : std::as_const(effects))
        hash = hash * 1000003ull + 1 + ((quint64(std::uint32_t(e.id)) * 2) | quint64(e.bypassed));
    const int channel = clip->targetMixerChannel;
    // Painting calls this each time, so the text is built only when the channel or the hash has
    // changed.
    if (channel == m_tooltipChannel && hash == m_tooltipHash)
        return;
    QStringList lines;
    if (channel >= 0)
        lines << QStringLiteral("Output routed to Mixer Channel %1 - bypasses this track's inserts").arg(channel + 1);
    if (!effects.isEmpty()) {
        QStringList names;
        for (const ClipEffect& e : std::as_const(effects))
            names << (e.bypassed ? e.name + QStringLiteral(" (bypassed)") : e.name);
        lines << QStringLiteral("Clip effects: %1").arg(names.join(QStringLiteral(", ")));
    }
    setToolTip(lines.join(QLatin1Char('\n')));
    m_tooltipChannel = channel;
    m_tooltipHash = hash;
}
