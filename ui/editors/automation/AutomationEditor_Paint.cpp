// The automation editor's picture: the header with its chips and button groups,
// value lines, bar grid, ghost clips, curves, the selection box and the footer,
// cached in a pixmap; the playhead, rubber line and value bubble over it.
#include "ui/editors/automation/AutomationEditor.h"

#include "model/AutomationCurve.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"
#include "ui/theme/control_kit.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLineEdit>
#include <QPainter>
#include <QHash>
#include <QPainterPath>
#include <QPaintEvent>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace autoeditor {

namespace {

// Looks the colour up at each call, so a new theme shows as soon as something is repainted; what
// already sits in the cached pixmap keeps its old colours until renderCache() runs again.
QColor role(PaletteRole r) { return currentPalette()[r]; }

QColor withAlpha(QColor c, int alpha)
{
    c.setAlpha(alpha);
    return c;
}

// Both conditions must hold: the kit style is not switched off, and the current look passes the
// test for kit controls.
bool kitControls() { return !kitStyleDisabled() && theme::lookTestHolds(u"controls.style=kit"); }

// Falls back in two cases: the name has no index in the palette's shape table, or the stored value
// is negative. Zero is a real value and is returned, so a look can ask for square corners.
double shapeToken(const char* name, double fallback)
{
    const int i = shapeTokenIndex(QString::fromLatin1(name));
    if (i < 0)
        return fallback;
    const float v = currentPalette().shape[std::size_t(i)];
    return v >= 0.0f ? double(v) : fallback;
}

// One height in -1..1 of the wave drawn on a shape button, for u in 0..1. The first four shapes
// run through two cycles, q being the position inside the current one: u = 0.75 gives q = 0.5,
// where the triangle is at its peak of 1.
double waveValue(int shape, double u)
{
    const double q = 2.0 * u - std::floor(2.0 * u);
    switch (shape) {
    case 0: return std::sin(u * 3.14159265 * 4.0);
    case 1: return q < 0.5 ? 4.0 * q - 1.0 : 3.0 - 4.0 * q;
    case 2: return 1.0 - 2.0 * q;
    case 3: return q < 0.5 ? 1.0 : -1.0;
    // Five rising levels from -1 to 1 in steps of 0.5. Capping u at 0.999 keeps the right end on
    // the fifth level; u = 1 would otherwise give 5 * 0.5 - 1 = 1.5.
    case 4: return std::floor(std::min(u, 0.999) * 5.0) * 0.5 - 1.0;
    default: {
        static const double table[6] = { 0.3, -0.7, 0.9, -0.1, 0.6, -0.9 };
        // Six held levels from a fixed table, so the icon looks the same at every paint. The cap
        // at 5 matters for u = 1, which would index one past the end.
        return table[std::min(int(6.0 * u), 5)];
    }
    }
}

/** A point's ring (2-px pen in the curve colour around a filled disc), drawn once per look. */
QPixmap pointSprite(const QColor& pen, const QColor& fill, double radius, double ratio)
{
    // The key holds both colours with their alpha, the radius and the pixel ratio, so a theme
    // change or a move to another screen makes a new sprite instead of reusing a wrong one.
    static QHash<QString, QPixmap> cache;
    const QString key = pen.name(QColor::HexArgb) + fill.name(QColor::HexArgb) + QString::number(radius)
                        + QLatin1Char('@') + QString::number(ratio);
    if (const auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    // Drops everything rather than tracking age; a paint needs few sprites, so they are soon
    // rebuilt. Pixmaps already handed out stay valid because QPixmap shares its data by reference
    // count.
    if (cache.size() > 64)
        cache.clear();
    // The 2 px pen reaches 1 px beyond the radius, so 4 px over the diameter leave 1 px free on
    // each side. Radius 4.5 gives 13 logical px, which at ratio 1.5 becomes 20 device px.
    const double side = std::ceil(2.0 * radius + 4.0);
    QPixmap pix(int(std::ceil(side * ratio)), int(std::ceil(side * ratio)));
    // Must be set before the painter opens, so that the drawing below is in logical units. The
    // fill is needed too, since a new QPixmap holds undefined pixels.
    pix.setDevicePixelRatio(ratio);
    pix.fill(Qt::transparent);
    QPainter q(&pix);
    q.setRenderHint(QPainter::Antialiasing);
    q.setPen(QPen(pen, 2.0));
    q.setBrush(fill);
    q.drawEllipse(QPointF(side / 2.0, side / 2.0), radius, radius);
    // Ends the painter before the pixmap is copied into the cache, so that no painter is active on
    // data that becomes shared.
    q.end();
    cache.insert(key, pix);
    return pix;
}

// The order must match the shape numbers of waveValue() and the button ids 200 to 205, because
// paintHeader() uses one index for all three.
const char* const kShapeNames[6] = { "Sine", "Triangle", "Saw", "Square", "Steps", "Random" };

} // namespace

// Draws one icon in coordinates relative to its centre, roughly 9 px to each side. Kinds 100 to
// 103 are the tools and 200 to 205 the wave shapes; another kind draws nothing. The save and
// restore pair undoes the shift, rotation, pen and brush, but antialiasing is left to the caller.
void Panel::glyph(QPainter& p, int kind, const QPointF& centre, const QColor& colour)
{
    p.save();
    p.translate(centre);
    p.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    switch (kind) {
    case 100: {
        const QPointF arrow[] = { { -5, -8 }, { -5, 7 }, { -1, 3 }, { 2, 9 }, { 4.5, 8 }, { 1.5, 2 }, { 7, 2 } };
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawPolygon(arrow, 7);
        break;
    }
    case 101: {
        p.rotate(-45.0);
        p.drawRect(QRectF(-9, -2.4, 13, 4.8));
        const QPointF tip[] = { { 4, -2.4 }, { 9, 0 }, { 4, 2.4 } };
        p.drawPolyline(tip, 3);
        break;
    }
    case 102:
        p.drawLine(QPointF(-7, 6), QPointF(7, -6));
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QPointF(-7, 6), 2.4, 2.4);
        p.drawEllipse(QPointF(7, -6), 2.4, 2.4);
        break;
    case 103:
        p.rotate(-36.0);
        p.drawRoundedRect(QRectF(-8, -4.5, 16, 9), 2, 2);
        p.drawLine(QPointF(-2, -4.5), QPointF(-2, 4.5));
        break;
    default:
        if (kind >= 200 && kind <= 205) {
            // 25 samples spread over 18 px, from -9 to 9. The height is negated because y grows
            // downwards on the screen.
            QPolygonF wave;
            for (int i = 0; i <= 24; ++i)
                wave << QPointF(i * 0.75 - 9.0, -6.0 * waveValue(kind - 200, i / 24.0));
            p.drawPolyline(wave);
        }
        break;
    }
    p.restore();
}

// Draws a chip 24 px high, records its hit region and returns its width so that the caller can
// place the next one. The width is the text plus 20 px of padding, plus 14 px when a dot is given;
// chipWidth in paintHeader() repeats this sum and has to change with it.
double Panel::drawChip(QPainter& p, const QString& text, double x, double y, bool checked, bool enabled, int id,
                       const QString& tooltip, const QColor& dot)
{
    const QFont font = makeUiFont(12, 500, true);
    p.setFont(font);
    const double textWidth = QFontMetricsF(font).horizontalAdvance(text);
    const double w = textWidth + 20.0 + (dot.isValid() ? 14.0 : 0.0);
    const QRectF r(x, y, w, 24.0);
    const bool kit = kitControls();
    QColor fill = plotBackground, outline = role(PaletteRole::border), ink = role(PaletteRole::textSecondary);
    if (checked) {
        fill = withAlpha(role(PaletteRole::accent), 46);
        outline = withAlpha(role(PaletteRole::accent), 150);
        ink = role(PaletteRole::accent);
    }
    if (kit) {
        fill = checked ? role(PaletteRole::buttonActiveBg) : plotBackground;
        ink = checked ? role(PaletteRole::buttonActiveText) : role(PaletteRole::textSecondary);
    }
    // The colour choices run from general to special and later ones win: plain, checked, kit,
    // disabled, and last the recording chip, whose red replaces whatever was chosen before.
    if (!enabled)
        ink = role(PaletteRole::textMuted);
    if (id == 302 && checked) {
        fill = withAlpha(role(PaletteRole::danger), 60);
        outline = role(PaletteRole::danger);
        ink = role(PaletteRole::textBright);
    }
    p.setRenderHint(QPainter::Antialiasing, true);
    const double radius = shapeToken("radius.control", 12.0);
    p.setPen(QPen(outline, 1.0));
    p.setBrush(fill);
    // Half a pixel of inset puts the 1 px outline on whole pixels and keeps it inside the hit
    // rectangle.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    double textX = x + 10.0;
    if (dot.isValid()) {
        p.setPen(Qt::NoPen);
        p.setBrush(enabled ? dot : role(PaletteRole::textMuted));
        p.drawEllipse(QPointF(x + 13.0, y + 12.0), 4.0, 4.0);
        textX += 14.0;
    }
    p.setPen(ink);
    p.setBrush(Qt::NoBrush);
    p.drawText(QRectF(textX, y, textWidth + 2.0, 24.0), Qt::AlignLeft | Qt::AlignVCenter, text);
    // A disabled chip still gets a region, with id 0 in place of its own, so event() can show the
    // tooltip that explains why it cannot be used.
    hitRegions.append({ r, enabled ? id : 0, tooltip });
    return w;
}

// The rounded plate behind a group of buttons. It reaches 4.5 px past the group at the sides and
// 3.5 px above and below the 30 px buttons, and it has to be drawn before them or it would cover
// them.
void Panel::drawButtonTray(QPainter& p, double x, double width)
{
    p.setRenderHint(QPainter::Antialiasing, true);
    const double radius = shapeToken("radius.control", 9.0);
    p.setPen(QPen(kitControls() ? plotBackground : role(PaletteRole::border), 1.0));
    p.setBrush(plotBackground);
    p.drawRoundedRect(QRectF(x - 4.5, 7.5, width + 9.0, 37.0), radius, radius);
}

// Lays out the header from the outside in. The right-hand chips come first because the left edge
// of the Record chip, recordX, limits everything else: title, sibling chips, then the tool and
// shape groups. Each button drawn also appends its hit region, so picture and regions stay in
// step.
void Panel::paintHeader(QPainter& p)
{
    // Cleared before the early return as well, so without a lane no region from an earlier picture
    // is left to answer.
    hitRegions.clear();
    const double W = width();
    p.fillRect(QRectF(0, 0, W, 52), role(PaletteRole::panelBg));
    const Automation::Lane* lane = currentLane();
    if (!lane)
        return;
    // The hook may be unset or may return an invalid colour; both cases end in the accent colour.
    QColor stripe = hooks.laneColor ? hooks.laneColor(laneId) : QColor();
    if (!stripe.isValid())
        stripe = role(PaletteRole::accent);
    const bool recording = hooks.recordingLane && hooks.recordingLane() == laneId;
    const bool recordable = hooks.canRecord && hooks.canRecord(laneId);

    // Right-aligned chips, right to left.
    const QFont chipFont = makeUiFont(12, 500, true);
    const QFontMetricsF chipMetrics(chipFont);
    // A right-aligned chip needs its width before it is drawn. With W = 1000 and a text 32 px wide
    // the chip takes 52 px, so it starts at 982 - 52 = 930.
    auto chipWidth = [&](const QString& text, bool dot) { return chipMetrics.horizontalAdvance(text) + 20.0 + (dot ? 14.0 : 0.0); };
    double right = W - 18.0;
    const QString closeText = QStringLiteral("Close");
    right -= chipWidth(closeText, false);
    drawChip(p, closeText, right, 14, false, true, 303, QStringLiteral("Close the automation editor"));
    const QString snapText = QStringLiteral("Snap");
    right -= 8.0 + chipWidth(snapText, false);
    drawChip(p, snapText, right, 14, snap, true, 301,
             QStringLiteral("Points and selections land on the grid lines. Hold Alt to place freely."));
    const QString smoothText = QStringLiteral("Smooth");
    right -= 8.0 + chipWidth(smoothText, false);
    drawChip(p, smoothText, right, 14, smooth, true, 300,
             QStringLiteral("A drawn or recorded move is reduced to the few points that describe it"));
    // The longer text while recording widens this chip, which moves recordX left and so narrows
    // the room for the title and the groups.
    const QString recordText = recording ? QStringLiteral("Recording: move the control") : QStringLiteral("Record");
    right -= 8.0 + chipWidth(recordText, true);
    drawChip(p, recordText, right, 14, recording, recordable, 302,
             recordable ? QStringLiteral("Press, start playback, and move the control: its moves are written "
                                         "here.\nWhile this is on, the control follows your hand, not the curve.")
                        : QStringLiteral("This control cannot be recorded; draw its moves instead"),
             role(PaletteRole::danger));
    const double recordX = right;

    // Stripe and title. The title ends 12 px before the farthest left the tool
    // group may go, so that both groups always fit left of the Record chip.
    const double titleLimit = recordX - 366.0 - 24.0;
    // Elides a text to its own cap or to the space left before titleLimit, whichever is smaller.
    // In a narrow window that space can be negative, hence the floor at zero.
    auto fit = [&](const QFont& font, const QString& text, double most, double at) {
        return QFontMetricsF(font).elidedText(text, Qt::ElideRight, std::max(0.0, std::min(most, titleLimit - at)));
    };
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRectF(18, 14, 4, 24), stripe);
    double x = 32.0;
    const QString owner = fit(makeUiFont(13, 500, true), hooks.ownerName ? hooks.ownerName(laneId) : QString(), 400, x);
    QFont f = makeUiFont(13, 500, true);
    p.setFont(f);
    p.setPen(role(PaletteRole::textSecondary));
    p.drawText(QRectF(x, 14, 400, 24), Qt::AlignLeft | Qt::AlignVCenter, owner);
    x += QFontMetricsF(f).horizontalAdvance(owner) + 10.0;
    f = makeUiFont(15, 500, true);
    p.setFont(f);
    const QString name = fit(f, lane->name, 260, x);
    p.setPen(role(PaletteRole::textBright));
    p.drawText(QRectF(x, 14, 280, 24), Qt::AlignLeft | Qt::AlignVCenter, name);
    x += QFontMetricsF(f).horizontalAdvance(name) + 10.0;
    const QString detail = hooks.targetDetail ? hooks.targetDetail(laneId) : QString();
    if (!detail.isEmpty()) {
        f = makeUiFont(12, 400, true);
        p.setFont(f);
        const QString d = fit(f, detail, 160, x);
        p.setPen(role(PaletteRole::textMuted));
        p.drawText(QRectF(x, 15, 180, 24), Qt::AlignLeft | Qt::AlignVCenter, d);
        x += QFontMetricsF(f).horizontalAdvance(d) + 14.0;
    }
    const double titleEnd = x;

    // Sibling chips and "+".
    const double room = recordX - 366.0;
    double S = titleEnd + 6.0;
    const QList<int> siblings = hooks.siblingLanes ? hooks.siblingLanes(laneId) : QList<int>();
    if (siblings.size() > 1) {
        for (int id : siblings) {
            const Automation::Lane* other = hooks.laneById ? hooks.laneById(id) : nullptr;
            // An id whose lane cannot be found is passed over; the remaining siblings still get
            // their chips.
            if (!other)
                continue;
            const QString text = chipMetrics.elidedText(other->name, Qt::ElideRight, 120);
            // Stops at the first chip that does not fit. The 40 px held back cover the 6 px gap
            // after the chip and the 30 px the "+" chip asks for below, so a sibling that is drawn
            // does not push "+" out.
            if (S + chipMetrics.horizontalAdvance(text) + 20.0 + 40.0 > room - 24.0)
                break;
            // Lane ids are shifted by 1000 to set them apart from the fixed ids of the header,
            // which lie between 100 and 304.
            S += drawChip(p, text, S, 14, id == laneId, true, 1000 + id, QStringLiteral("Edit %1").arg(other->name))
                 + 6.0;
        }
    }
    if (room - 24.0 > S + 30.0)
        S += drawChip(p, QStringLiteral("+"), S, 14, false, true, 304, QStringLiteral("Automate another control")) + 6.0;

    // Tool group.
    double toolX = std::min(room - 16.0, (W - 366.0) / 2.0);
    toolX = std::max(toolX, titleEnd + 12.0);
    toolX = std::max(toolX, S + 14.0);
    toolX = std::min(toolX, std::max(room - 12.0, S + 14.0));
    // Never under the Record chip: the shape group ends 20 px before it.
    toolX = std::min(toolX, room - 12.0);
    drawButtonTray(p, toolX, 136.0);
    static const char* const toolTips[4] = {
        "Pointer: click to add a point, drag a point to move it, drag a segment to bend it, drag across to select",
        "Pencil: draw the move freehand",
        "Line: click where it starts, click where it ends; right-click to finish",
        "Eraser: drag across points to remove them",
    };
    const bool kit = kitControls();
    for (int i = 0; i < 4; ++i) {
        // The cells touch, so the hit regions leave no gap between buttons; only the highlight of
        // the active tool is drawn 1 px narrower on each side.
        const QRectF r(toolX + i * 34.0, 11, 34, 30);
        QColor ink = role(PaletteRole::textSecondary);
        if (i == tool) {
            const double radius = shapeToken("radius.chip", 6.0);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(Qt::NoPen);
            p.setBrush(kit ? role(PaletteRole::buttonActiveBg) : withAlpha(role(PaletteRole::accent), 50));
            p.drawRoundedRect(r.adjusted(1, 0, -1, 0), radius, radius);
            ink = kit ? role(PaletteRole::buttonActiveText) : role(PaletteRole::accent);
        }
        p.setRenderHint(QPainter::Antialiasing, true);
        glyph(p, 100 + i, r.center(), ink);
        hitRegions.append({ r, 100 + i, QString::fromLatin1(toolTips[i]) });
    }

    // Shape group.
    const double shapeX = toolX + 136.0 + 18.0;
    drawButtonTray(p, shapeX, 204.0);
    const bool switchLane = isSwitchKind(lane->target.kind);
    for (int i = 0; i < 6; ++i) {
        const QRectF r(shapeX + i * 34.0, 11, 34, 30);
        // On a switch lane the shapes other than Square are dimmed. This changes the ink alone:
        // their regions are registered with the same ids and tooltips.
        const QColor ink = (switchLane && i != 3) ? role(PaletteRole::textMuted) : role(PaletteRole::textSecondary);
        glyph(p, 200 + i, r.center(), ink);
        hitRegions.append({ r, 200 + i,
                            QStringLiteral("%1: fills the selected stretch. Press again for faster, Shift+press for "
                                           "slower.")
                                .arg(QString::fromLatin1(kShapeNames[i])) });
    }
}

// Draws each visible clip in layers: gradient fill, stroke, segment diamonds, point rings. It
// relies on renderCache() having set plotBackground and a clip to the plot, because vertices may
// lie outside the plot.
void Panel::paintCurves(QPainter& p, const Automation::Lane& lane, const QColor& laneColour)
{
    const QRectF P = plotRect();
    const bool step = lane.curveType == 1;
    const QColor curveColour = lane.muted ? role(PaletteRole::textMuted) : laneColour;
    const double range = lane.target.maximum - lane.target.minimum;
    // The default scaled to 0..1, used for clips without points. A range of -60 to 6 with default
    // 0 gives 60 / 66, about 0.91; a range of almost nothing gives 0 instead of a division by
    // zero.
    const double defaultValue
        = std::fabs(range) < 1e-12 ? 0.0 : std::clamp((lane.target.defaultValue - lane.target.minimum) / range, 0.0, 1.0);
    p.setRenderHint(QPainter::Antialiasing, true);
    for (int j = 0; j < lane.clips.size(); ++j) {
        const Automation::Clip& clip = lane.clips[j];
        // The 4 px margins put the ends of the stroke outside the clip, where they do not show. A
        // clip that is out of view or has no length ends up with xa >= xb and is skipped.
        const double xa = std::max(timeToX(clip.startSeconds), P.left() - 4.0);
        const double xb = std::min(timeToX(clip.startSeconds + clip.durationSeconds), P.right() + 4.0);
        if (xa >= xb)
            continue;
        const QList<Automation::Point>& pts = clip.points;
        // The polyline; a run of vertices inside one pixel column keeps its first y, its
        // extremes when they stand out by more than a pixel, and its last y when that moved,
        // so a dense recording costs about one vertex per pixel and the stroke stays cheap.
        QPolygonF line;
        // At most four vertices remain for a pixel column (first, low, high, last), so the width
        // of the clip bounds the estimate however many points there are. It only reserves memory;
        // the line may still grow.
        line.reserve(int(std::min<qsizetype>(pts.size() * 2 + 4, qsizetype(4 * (xb - xa) + 64))));
        // The start value matches no real column, so the first vertex opens a new one.
        double column = -1e18, lo = 0.0, hi = 0.0, firstY = 0.0;
        int columnStart = 0;
        // Adds a vertex or folds it into the current pixel column. Heights 50, 80, 60 in one
        // column first give 50, then 50 and 80; the third call finds that 80 stands out below the
        // pair 50 and 60, and leaves 50, 80, 60.
        auto to = [&](double x, double y) {
            const double c = std::floor(x);
            if (c == column && !line.isEmpty()) {
                lo = std::min(lo, y);
                hi = std::max(hi, y);
                // Cuts the column back to its first vertex; the extremes and the last height are
                // then written anew from the running lo and hi.
                line.resize(columnStart + 1);
                const double cx = line[columnStart].x();
                const double low = std::min(firstY, y), high = std::max(firstY, y);
                if (lo < low - 1.0)
                    line.append(QPointF(cx, lo));
                if (hi > high + 1.0)
                    line.append(QPointF(cx, hi));
                if (std::fabs(y - firstY) > 1.0 || line.size() > columnStart + 1)
                    line.append(QPointF(x, y));
                return;
            }
            column = c;
            columnStart = int(line.size());
            lo = hi = firstY = y;
            line.append(QPointF(x, y));
        };
        // A clip without points is drawn as a level line at the default value.
        if (pts.isEmpty()) {
            to(xa, valueToY(defaultValue));
            to(xb, valueToY(defaultValue));
        } else {
            to(xa, valueToY(pts.front().v));
            to(std::max(timeToX(pts.front().t), xa), valueToY(pts.front().v));
            for (int i = 0; i + 1 < pts.size(); ++i) {
                const Automation::Point& a = pts[i];
                const Automation::Point& b = pts[i + 1];
                const double xi = timeToX(a.t), xn = timeToX(b.t);
                if (xn < P.left() - 8.0 || xi > P.right() + 8.0) {
                    // A segment wholly outside the plot adds just its end vertex, enough to give
                    // the next segment its starting place.
                    to(xn, valueToY(b.v));
                } else if (step || a.s == 1) {
                    // Holds the old value up to the next point and then jumps at the same x; both
                    // vertices are needed to make the edge vertical.
                    to(xn, valueToY(a.v));
                    to(xn, valueToY(b.v));
                } else if ((a.s == 0 && std::fabs(a.c) < 1e-4) || xn - xi < 3.0) {
                    // One straight stroke serves for a segment with practically no bend, and also
                    // for one under 3 px wide, where a bend could not be seen.
                    to(xn, valueToY(b.v));
                } else {
                    // About one sample every 3 px, at least 4 and at most 96: a segment of 60 px
                    // gets 20, one of 12 px gets 4, one of 600 px gets 96.
                    int n = std::min(int((xn - xi) / 3.0), 96);
                    if (n < 5)
                        n = 4;
                    const AutomationKnot ka = automationKnot(a), kb = automationKnot(b);
                    for (int k = 1; k <= n; ++k) {
                        const double f = double(k) / n;
                        // The last sample takes the value of the next point itself, so
                        // neighbouring segments meet exactly.
                        const double v = k == n ? b.v : automationSegmentValue(ka, kb, a.t + (b.t - a.t) * f, false);
                        to(xi + (xn - xi) * f, valueToY(v));
                    }
                }
            }
            // The last value is held to the end of the clip. Ending at xb also lets the fill below
            // close straight down to the plot's bottom edge.
            to(std::max(xb, xa), valueToY(pts.back().v));
        }
        // The fill works on a copy with two bottom corners added; line stays open, so the stroke
        // does not run along the bottom and sides.
        QPolygonF fill = line;
        fill << QPointF(xb, P.bottom()) << QPointF(xa, P.bottom());
        // The gradient spans the plot, not the clip's own curve, so equal heights have equal tint
        // in all clips.
        QLinearGradient gradient(0, P.top(), 0, P.bottom());
        gradient.setColorAt(0, withAlpha(laneColour, lane.muted ? 26 : 62));
        gradient.setColorAt(1, withAlpha(laneColour, 4));
        p.setPen(Qt::NoPen);
        p.setBrush(gradient);
        p.drawPolygon(fill);
        p.setPen(QPen(curveColour, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        // An opaque curve is stroked in runs of 48 segments sharing their end vertices:
        // one long wide polyline makes a single outline whose scanlines cross every
        // swing of the curve, four times slower to fill than short runs whose round
        // caps meet as the joins would. A translucent one would darken at the seams.
        const qsizetype run = curveColour.alpha() == 255 ? 48 : line.size();
        // Each run takes one vertex more than the step, which is the shared one. 100 vertices are
        // drawn as 0 to 48, 48 to 96 and 96 to 99; the loop condition keeps a single leftover
        // vertex from being drawn alone.
        for (qsizetype i = 0; i + 1 < line.size(); i += run)
            p.drawPolyline(line.constData() + i, int(std::min<qsizetype>(run + 1, line.size() - i)));

        // Segment diamonds.
        if (!step) {
            p.setPen(Qt::NoPen);
            p.setBrush(curveColour);
            for (int i = 0; i + 1 < pts.size(); ++i) {
                const Automation::Point& a = pts[i];
                const Automation::Point& b = pts[i + 1];
                // Jumps and straight segments get no diamond; it marks a segment that has a bend.
                if (a.s == 1 || (a.s == 0 && std::fabs(a.c) < 1e-4))
                    continue;
                const double xi = timeToX(a.t), xn = timeToX(b.t);
                const double mid = (xi + xn) / 2.0;
                // Under 24 px the diamond, nearly 10 px across once turned, would crowd the rings
                // at both ends.
                if (xn - xi < 24.0 || mid < P.left() || mid > P.right())
                    continue;
                // The height at half way. For s == 2 the weights 0.375, 0.375 and 0.125 are those
                // of a cubic Bezier at its middle with end heights 0 and 1: y1 = 0 and y2 = 1 give
                // 0.5. The clamp keeps an overshoot inside the value range.
                double v;
                if (a.s == 2)
                    v = std::clamp(a.v + (b.v - a.v) * (a.y1 * 0.375 + a.y2 * 0.375 + 0.125), 0.0, 1.0);
                else if (a.s == 0)
                    v = a.v + (b.v - a.v) * automationCurveShape(0.5, a.c);
                else
                    v = std::clamp(a.v + (b.v - a.v) * automationCurveShape(0.5, a.c), 0.0, 1.0);
                p.save();
                p.translate(mid, valueToY(v));
                p.rotate(45.0);
                p.drawRect(QRectF(-3.5, -3.5, 7, 7));
                p.restore();
            }
        }

        // Points; dense runs thin out unless selected.
        const bool selectedClipHere = j == selectedClip;
        double previousX = -1e18;
        // Sprites are made for the ratio of the device painted on, here the cache pixmap, so that
        // they are not rescaled.
        const double ratio = p.device() ? p.device()->devicePixelRatioF() : 1.0;
        const QPixmap ring = pointSprite(curveColour, plotBackground, 4.5, ratio);
        const QPixmap selectedRing = pointSprite(curveColour, QColor(Qt::white), 5.5, ratio);
        for (int k = 0; k < pts.size(); ++k) {
            const double x = timeToX(pts[k].t);
            const double lastX = previousX;
            // Updated before any skip, so the distance is measured to the direct neighbour, drawn
            // or not. In a run 2 px apart each point is too close to the one before, and every
            // fourth is kept: rings at 8 px.
            previousX = x;
            if (x < P.left() - 8.0 || x > P.right() + 8.0)
                continue;
            // The binary search needs selection in ascending order; unsorted indices would leave
            // selected points without their highlight.
            const bool selected
                = selectedClipHere && std::binary_search(selection.begin(), selection.end(), k);
            if (!selected && k > 0 && k % 4 != 0 && x - lastX < 4.0)
                continue;
            const QPixmap& sprite = selected ? selectedRing : ring;
            // The sprite's width is in device pixels and is divided by the ratio to centre it in
            // logical ones.
            const double half = sprite.width() / ratio / 2.0;
            p.drawPixmap(QPointF(x - half, valueToY(pts[k].v) - half), sprite);
        }
    }
}

// Paints the whole static picture, back to front, into the cache. Reused pixels are not cleared,
// so the panel fill has to cover everything first. What moves often, such as the playhead, is left
// to paintEvent().
void Panel::renderCache()
{
    ++renderCount;
    const double ratio = devicePixelRatioF();
    // Rounded up so that a fractional ratio leaves no bare edge: 801 px at 1.25 are 1001.25, hence
    // 1002. paintEvent() compares with the same formula; if the two differed, each paint would
    // render again.
    const QSize size(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio)));
    if (cache.size() != size)
        cache = QPixmap(size);
    cache.setDevicePixelRatio(ratio);
    const bool light = isLightTheme();
    // Has to be set before paintHeader(), since the chips and button trays are filled with this
    // colour.
    plotBackground = role(PaletteRole::workspaceBg).darker(light ? 104 : 118);
    QPainter p(&cache);
    p.fillRect(QRectF(0, 0, width(), height()), role(PaletteRole::panelBg));
    paintHeader(p);
    p.setRenderHint(QPainter::Antialiasing, false);
    const Automation::Lane* lane = currentLane();
    const QRectF P = plotRect();
    const QRectF R = rulerRect();
    p.fillRect(P, plotBackground);
    p.fillRect(R, role(PaletteRole::panelBgAlt));
    if (!lane) {
        // An empty panel counts as finished too; otherwise each paint event would render it again.
        cacheStale = false;
        return;
    }
    QColor laneColour = hooks.laneColor ? hooks.laneColor(laneId) : QColor();
    if (!laneColour.isValid())
        laneColour = role(PaletteRole::accent);

    // Value lines and labels.
    p.setFont(makeUiFont(11, 500, true));
    // Nine lines at steps of an eighth, from 1 at the top to 0 at the bottom; the even ones are
    // stronger and carry the value text. Rounding y keeps the 1 px lines sharp.
    for (int i = 0; i <= 8; ++i) {
        const double y = std::round(valueTop() + valueSpan() * i * 0.125);
        p.fillRect(QRectF(P.left(), y, P.width(), 1), role(i % 2 == 0 ? PaletteRole::gridBar : PaletteRole::gridBeat));
        if (i % 2 == 0) {
            p.setPen(role(PaletteRole::textSecondary));
            p.drawText(QRectF(0, y - 10, 76, 20), Qt::AlignRight | Qt::AlignVCenter,
                       automationValueText(lane->target, 1.0 - i * 0.125));
        }
    }

    // Bar grid.
    if (hooks.secondsToBeats && hooks.beatsToSeconds && hooks.secondsToBars && hooks.barsToSeconds) {
        p.save();
        p.setClipRect(R.united(P));
        const double pps = pixelsPerSecond();
        // Rounded down to the bar that holds the left edge, so that beat lines of a partly visible
        // bar are drawn too.
        const double first = std::floor(hooks.secondsToBars(std::max(viewStart, 0.0)));
        // Measured on the first visible bar and used for the whole view, so the density of lines
        // does not change half way across.
        const double barPx = pps * (hooks.barsToSeconds(first + 1) - hooks.barsToSeconds(first));
        // Doubles the bar step until lines are at least 6 px apart, then the label step until
        // numbers are at least 46 px apart. With 2 px per bar, b becomes 4 and e becomes 32. Since
        // e starts from b, each numbered bar also has a line.
        long b = 1;
        if (barPx < 6.0)
            while (b < 4096 && b * barPx < 6.0)
                b *= 2;
        long e = b;
        while (e < 8192 && e * barPx < 46.0)
            e *= 2;
        p.setFont(makeUiFont(11, 400, true));
        const long firstBar = long(first);
        // The counter ends the loop even if the hook's bar times stop advancing and the end of the
        // view is not reached.
        for (long j = firstBar, count = 0; count < 100000; ++j, ++count) {
            const double start = hooks.barsToSeconds(double(j));
            if (start > viewEnd)
                break;
            if (j % b != 0)
                continue;
            const double x = std::round(timeToX(start));
            p.fillRect(QRectF(x, P.top(), 1, P.height()), role(PaletteRole::gridBar));
            p.fillRect(QRectF(x, R.bottom() - 8, 1, 8), role(PaletteRole::rulerTick));
            if (j % e == 0) {
                p.setPen(role(PaletteRole::textSecondary));
                p.drawText(QRectF(x + 6, R.top(), 80, R.height()), Qt::AlignLeft | Qt::AlignVCenter,
                           QString::number(j + 1));
            }
            // Beat lines are drawn only while each bar has its own line. The step is counted in
            // beats and converted one by one, so the lines follow a tempo change within the bar;
            // the 1e-9 keeps summed rounding from putting one on the next bar line.
            if (b == 1) {
                const double next = hooks.barsToSeconds(double(j + 1));
                const double beat0 = hooks.secondsToBeats(start), beat1 = hooks.secondsToBeats(next);
                const double s = gridStepBeats(next - start, beat1 - beat0, pps);
                if (s > 0.0)
                    for (double beat = beat0 + s; beat < beat1 - 1e-9; beat += s) {
                        const double bx = std::round(timeToX(hooks.beatsToSeconds(beat)));
                        p.fillRect(QRectF(bx, P.top(), 1, P.height()), role(PaletteRole::gridBeat));
                    }
            }
        }
        p.restore();
    }

    // This clip stays on through the ghosts, the stretch, the curves and the selection box, and is
    // lifted before the frame and the footer.
    p.setClipRect(P);
    // Ghost clips of the lane's track.
    const QList<GhostClip> ghosts = hooks.ghostClips ? hooks.ghostClips(laneId) : QList<GhostClip>();
    if (!ghosts.isEmpty()) {
        int lo = 127, hi = 0;
        for (const GhostClip& g : ghosts)
            for (const GhostNote& n : g.notes) {
                lo = std::min(lo, n.pitch);
                hi = std::max(hi, n.pitch);
            }
        // Widens the pitch range to at least 12, which also keeps the division by hi - lo below
        // from being by zero. A single pitch of 60 gives 54 to 66 and sits in the middle; with no
        // notes at all the range becomes 57 to 69.
        if (hi - lo < 12) {
            const int m = (hi + lo) / 2;
            lo = m - 6;
            hi = m + 6;
        }
        const double bandTop = valueTop() + valueSpan() * 0.18, bandHeight = valueSpan() * 0.64;
        const double nh = std::clamp(bandHeight / (hi - lo + 1), 3.0, 12.0);
        const QColor noteColour = withAlpha(laneColour, light ? 46 : 30);
        const QColor blockColour = withAlpha(laneColour, light ? 22 : 14);
        const QColor nameColour = withAlpha(laneColour, 150);
        const QFont nameFont = makeUiFont(11, 500, true);
        p.setFont(nameFont);
        for (const GhostClip& g : ghosts) {
            if (g.end < viewStart || g.start > viewEnd)
                continue;
            const double x0 = timeToX(g.start), x1 = timeToX(g.end);
            if (!g.pattern)
                p.fillRect(QRectF(x0, bandTop, x1 - x0 - 1, bandHeight), blockColour);
            for (const GhostNote& n : g.notes) {
                if (n.end < viewStart || n.start > viewEnd)
                    continue;
                const double nx0 = timeToX(n.start);
                // At least 2 px less 1 px of gap, so the shortest note still shows and notes that
                // touch stay apart.
                const double w = std::max(timeToX(n.end) - nx0, 2.0) - 1.0;
                // The highest pitch goes to the top of the band. Subtracting nh from the height
                // keeps the lowest note inside it.
                const double y = bandTop + (1.0 - double(n.pitch - lo) / (hi - lo)) * (bandHeight - nh);
                p.fillRect(QRectF(nx0, y, w, nh - 1), noteColour);
            }
            if (x1 - x0 > 50.0) {
                // The name starts at the plot's edge when the clip begins to the left of it, so it
                // stays readable while scrolling. The remaining width can fall below zero there,
                // hence the floor in the calls below.
                const double left = std::max(P.left(), x0);
                const double w = x1 - left - 12.0;
                p.setPen(nameColour);
                p.drawText(QRectF(left + 8, P.top() + 4, std::max(w, 0.0), 18), Qt::AlignLeft | Qt::AlignVCenter,
                           QFontMetricsF(nameFont).elidedText(g.name, Qt::ElideRight, std::max(w, 0.0)));
            }
        }
    }

    // Selected stretch.
    if (stretchEnd > stretchStart) {
        // Painted before the curves, so the tint lies under them.
        const double x0 = timeToX(stretchStart), x1 = timeToX(stretchEnd);
        p.fillRect(QRectF(x0, P.top(), x1 - x0, P.height()), light ? QColor(0, 0, 0, 12) : QColor(255, 255, 255, 12));
    }

    paintCurves(p, *lane, laneColour);

    // Selection box with its handles.
    const QRectF box = selectionBox();
    if (tool == 0 && !box.isEmpty()) {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(box, light ? QColor(0, 0, 0, 10) : QColor(255, 255, 255, 10));
        QPen dash(light ? QColor(0, 0, 0, 120) : QColor(255, 255, 255, 130), 1.0, Qt::DashLine);
        p.setPen(dash);
        p.setBrush(Qt::NoBrush);
        p.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setFont(makeUiFont(11, 500, true));
        // The order top, bottom, left, right must match the labels. Index 2, the left handle, has
        // its text on its left, outside the box; the others have theirs on the right.
        const QPointF centres[4] = { { box.center().x(), box.top() },
                                     { box.center().x(), box.bottom() },
                                     { box.left(), box.center().y() },
                                     { box.right(), box.center().y() } };
        static const char* const labels[4] = { "Scale", "Shift", "Tilt", "Tilt" };
        for (int i = 0; i < 4; ++i) {
            const QPointF c = centres[i];
            p.setPen(Qt::NoPen);
            p.setBrush(light ? QColor(30, 34, 38) : QColor(Qt::white));
            p.drawRoundedRect(QRectF(c.x() - 7, c.y() - 7, 14, 14), 4, 4);
            p.setPen(role(PaletteRole::textBright));
            if (i == 2)
                p.drawText(QRectF(c.x() - 13 - 60, c.y() - 10, 60, 20), Qt::AlignRight | Qt::AlignVCenter,
                           QString::fromLatin1(labels[i]));
            else
                p.drawText(QRectF(c.x() + 13, c.y() - 10, 60, 20), Qt::AlignLeft | Qt::AlignVCenter,
                           QString::fromLatin1(labels[i]));
        }
    }

    p.setClipping(false);
    p.setRenderHint(QPainter::Antialiasing, false);
    if (hooks.recordingLane && hooks.recordingLane() == laneId) {
        p.setPen(QPen(role(PaletteRole::danger), 1.0));
        p.setBrush(Qt::NoBrush);
        p.drawRect(P.adjusted(0.5, 0.5, -0.5, -0.5));
    }

    // Footer.
    p.setFont(makeUiFont(12, 400, true));
    p.setPen(statusText.isEmpty() ? role(PaletteRole::textMuted) : role(PaletteRole::textSecondary));
    p.drawText(QRectF(86, height() - 24, width() - 100, 22), Qt::AlignLeft | Qt::AlignVCenter,
               statusText.isEmpty() ? hintText() : statusText);
    cacheStale = false;
}

// Copies the exposed part of the cached picture and draws the moving parts over it. A playhead
// step or a hover therefore costs a copy and a few shapes, not a full render.
void Panel::paintEvent(QPaintEvent* event)
{
    const double ratio = devicePixelRatioF();
    if (cacheStale || cache.size() != QSize(int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio))))
        renderCache();
    QPainter p(this);
    const QRect exposed = event->rect();
    // The target is in logical units, the source in device pixels: at ratio 1.5 a strip at x =
    // 100, 20 wide, is read from 150, 30 wide.
    p.drawPixmap(exposed, cache,
                 QRectF(exposed.x() * ratio, exposed.y() * ratio, exposed.width() * ratio, exposed.height() * ratio));
    const Automation::Lane* lane = currentLane();
    if (!lane)
        return;
    const QRectF P = plotRect();
    const bool light = isLightTheme();
    if (lineActive && tool == 2 && P.contains(lastPos)) {
        p.save();
        p.setClipRect(P);
        p.setRenderHint(QPainter::Antialiasing, true);
        double t = xToTime(lastPos.x());
        if (!(QApplication::keyboardModifiers() & Qt::AltModifier))
            t = snapTime(t);
        // Clamped after snapping, because the nearest grid line may lie outside the clip.
        t = clampToClip(lineClip, t);
        const double v = quantiseValue(yToValue(lastPos.y()));
        p.setPen(QPen(light ? QColor(0, 0, 0, 150) : QColor(255, 255, 255, 170), 1.2, Qt::DashLine));
        p.drawLine(QPointF(timeToX(lineTime), valueToY(lineValue)), QPointF(timeToX(t), valueToY(v)));
        p.restore();
    }
    if (playheadX >= P.left() && playheadX <= P.right())
        p.fillRect(QRectF(playheadX, P.top() - 24, 1.5, P.height() + 24), role(PaletteRole::accent));

    // The value bubble of the dragged or hovered point.
    int bubbleClip = -1, bubblePoint = -1;
    // Mode 4 shows the pressed point and mode 0, no drag, the hovered one. In other modes both
    // indices stay at -1 and no bubble appears.
    if (dragMode == 4) {
        bubbleClip = editClip;
        bubblePoint = pressedPoint;
    } else if (dragMode == 0) {
        bubbleClip = hoverClip;
        bubblePoint = hoverPoint;
    }
    const Automation::Clip* clip = clipAt(bubbleClip);
    // The index is checked against the clip's present points, so one that no longer fits draws
    // nothing. The bubble also gives way to the value editor while that is open.
    if (clip && bubblePoint >= 0 && bubblePoint < clip->points.size() && !(valueEditor && valueEditor->isVisible())) {
        const Automation::Point& pt = clip->points[bubblePoint];
        const QString line1 = automationValueText(lane->target, pt.v);
        const QString line2 = positionText(pt.t);
        const QFont f1 = makeUiFont(12, 600, true), f2 = makeUiFont(11, 500, true);
        const double w = std::max(QFontMetricsF(f1).horizontalAdvance(line1), QFontMetricsF(f2).horizontalAdvance(line2))
                         + 18.0;
        const double px = timeToX(pt.t), py = valueToY(pt.v);
        double x = px + 12.0;
        // Flips to the left of the point when the right edge is too near, and below it when there
        // is no room above, so the bubble does not sit on the point itself.
        if (x + w > width() - 4)
            x = px - 12.0 - w;
        double y = py - 42.0;
        if (y < rulerRect().top())
            y = py + 10.0;
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(role(PaletteRole::textBright));
        p.drawRoundedRect(QRectF(x, y, w, 36), 7, 7);
        p.setFont(f1);
        p.setPen(role(PaletteRole::workspaceBg));
        p.drawText(QRectF(x + 9, y + 2, w, 18), Qt::AlignLeft | Qt::AlignVCenter, line1);
        p.setFont(f2);
        p.setPen(withAlpha(role(PaletteRole::workspaceBg), 190));
        p.drawText(QRectF(x + 9, y + 18, w, 16), Qt::AlignLeft | Qt::AlignVCenter, line2);
    }
}

// Answers tooltip requests from the regions the last header paint recorded; the first match with a
// text wins. Elsewhere the old tip is hidden and the event ignored, and returning true keeps
// QWidget from handling it again.
bool Panel::event(QEvent* e)
{
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        for (const HitRegion& r : std::as_const(hitRegions))
            if (r.rect.contains(help->pos()) && !r.tooltip.isEmpty()) {
                QToolTip::showText(help->globalPos(), r.tooltip, this, r.rect.toAlignedRect());
                return true;
            }
        QToolTip::hideText();
        e->ignore();
        return true;
    }
    return QWidget::event(e);
}

} // namespace autoeditor
