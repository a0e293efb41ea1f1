// The track header's drawing in both looks and its pointer events.
#include "ui/timeline/TrackHeaderWidget.h"

#include "ui/skin/SkinRuntime.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/timeline/TimelineView.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

// The colour is taken by value, so the palette entry passed in keeps its own alpha.
QColor withAlpha(QColor c, int a)
{
    c.setAlpha(a);
    return c;
}

void drawChevron(QPainter& p, const QRect& r, bool pointsRight, const QColor& c)
{
    // Save and restore keep antialiasing and the round pen from leaking into the pixel-aligned
    // fills that callers draw afterwards.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(c, 1.5);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QPointF m = QRectF(r).center();
    if (pointsRight)
        p.drawPolyline(QPolygonF { m + QPointF(-1.5, -3.5), m + QPointF(2, 0), m + QPointF(-1.5, 3.5) });
    else
        p.drawPolyline(QPolygonF { m + QPointF(-3.5, -1.5), m + QPointF(0, 2), m + QPointF(3.5, -1.5) });
    p.restore();
}

// The bar above or below runs from `left` to the right edge.
void drawDropMark(QPainter& p, const QRect& rect, int zone, int left, const ThemePalette& pal)
{
    // Zone 2 tints the whole header and frames it; the frame is inset by 1 px so that its 2 px
    // stroke stays inside the widget. Zones 1 and 3 draw a 3 px bar at the top or bottom edge, and
    // any other value draws nothing. The painter's pen and brush stay changed, which is harmless
    // because both looks draw the mark last.
    if (zone == 2) {
        p.fillRect(rect, withAlpha(pal[PaletteRole::accent], 60));
        p.setPen(QPen(pal[PaletteRole::accent], 2));
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect.adjusted(1, 1, -1, -1));
    } else if (zone == 1 || zone == 3) {
        p.fillRect(left, zone == 1 ? 0 : rect.height() - 3, rect.width() - left, 3, pal[PaletteRole::accent]);
    }
}

} // namespace

void TrackHeaderWidget::paintEvent(QPaintEvent*)
{
    ++paintCount;
    QPainter p(this);
    if (painted)
        paintPainted(p);
    else
        paintClassic(p);
}

void TrackHeaderWidget::paintClassic(QPainter& p)
{
    // Painted back to front: background, level column, selection tint, arm halo, depth guides,
    // lane badge and drop mark. The selection tint is translucent, so the background and the level
    // column still show through it.
    const ThemePalette& pal = currentPalette();
    const int w = width(), h = height();
    QLinearGradient bg(0, 0, 0, h);
    bg.setColorAt(0, pal[PaletteRole::trackHeaderTop]);
    bg.setColorAt(1, pal[PaletteRole::trackHeaderBottom]);
    p.fillRect(rect(), bg);
    p.fillRect(0, h - 1, w, 1, pal[PaletteRole::gridTrackSep]);
    if (frozen)
        p.fillRect(0, 0, w, 2, QColor(120, 190, 255));

    const QRect column(w - 6, 0, 6, h);
    p.fillRect(column, pal[PaletteRole::trackMeterWell]);
    const int lit = int(std::lround(column.height() * level));
    if (lit > 0) {
        // QRect::bottom() is inclusive, hence the + 1. With a height of 72 and a level of 0.5, 36
        // rows are lit, from y = 36 to y = 71.
        const QRect r(w - 6, column.bottom() - lit + 1, 6, lit);
        // The gradient spans only the lit part, so the tip takes the meterMid colour at any level
        // instead of reaching it at a fixed height.
        QLinearGradient g(0, r.bottom(), 0, r.top());
        g.setColorAt(0, pal[PaletteRole::meterLow]);
        g.setColorAt(1, pal[PaletteRole::meterMid]);
        p.fillRect(r, g);
    }
    if (selected) {
        p.fillRect(rect(), withAlpha(pal[PaletteRole::accent], 34));
        p.fillRect(0, 0, 2, h, withAlpha(pal[PaletteRole::accent], 190));
    }
    // A negative phase means that no breathing is running. The halo's alpha rises by 6 per phase
    // step from 30, so phase 10 gives 90, and it reaches 3 px beyond the arm area on each side.
    if (armed && breathPhase >= 0) {
        const QRect a = armArea();
        if (a.isValid()) {
            p.save();
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(pal[PaletteRole::armFill], 30 + breathPhase * 6));
            p.drawRoundedRect(QRectF(a).adjusted(-3, -3, 3, 3), 5, 5);
            p.restore();
        }
    }
    // One vertical guide for each nesting level, 14 px apart: depth 2 draws them at x = 19 and x =
    // 33.
    for (int i = 0; i < depth; ++i)
        p.fillRect(i * 14 + 19, 0, 1, h, withAlpha(pal[PaletteRole::gridTrackSep], 110));
    if (laneKind == 1 || laneKind == 2) {
        const QString text = laneKind == 1 ? QStringLiteral("GRP") : QStringLiteral("VCA");
        QFont f = p.font();
        f.setPixelSize(8);
        f.setWeight(QFont::Bold);
        p.setFont(f);
        const int tw = p.fontMetrics().horizontalAdvance(text);
        // The text gets 4 px of padding on both sides, and the badge ends 14 px before the right
        // edge whatever the text width, which keeps it clear of the 6 px level column.
        const QRect badge(w - 22 - tw, 4, tw + 8, 12);
        p.save();
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(color.isValid() ? color : pal[PaletteRole::accent], laneKind == 1 ? 140 : 90));
        p.drawRoundedRect(badge, 3, 3);
        p.restore();
        p.setPen(pal[PaletteRole::textBright]);
        p.drawText(badge, Qt::AlignCenter, text);
    }
    drawDropMark(p, rect(), dropMark, depth * 14 + 12, pal);
}

std::uint64_t trackHeaderLookHash(const ThemePalette& pal, double chipRadius, std::uint64_t skinGeneration)
{
    constexpr std::uint64_t golden = 0x9e3779b97f4a7c15ull;
    using R = PaletteRole;
    const R roles[] = { R::buttonBg, R::buttonHover, R::buttonPressed, R::capOnPlate, R::surfaceRaised,
                        R::textSecondary, R::textStandard, R::textMuted, R::muteBg, R::muteInk, R::muteFill,
                        R::soloBg, R::soloInk, R::soloFill, R::armBg, R::armInk, R::armFill, R::armRest };
    std::uint64_t h = golden;
    for (R role : roles) {
        // Mixing in one colour and then multiplying makes the result depend on the order of the
        // roles, so reordering the list changes the keys.
        h ^= std::uint64_t(pal[role].rgba());
        h *= 0x100000001b3ull;
    }
    // The radius enters in sixteenths of a pixel, so 3.0 becomes 48 and differences too small to
    // round to another sixteenth do not change the key.
    h ^= std::uint64_t(std::llround(chipRadius * 16));
    if (skinGeneration)
        h ^= skinGeneration * golden;
    return h;
}

void TrackHeaderWidget::paintPainted(QPainter& p)
{
    // Has to run before the cache test below, since that test reads the stale flag.
    parts(); // a relayout marks the picture stale
    TrackHeaderPaintState& s = *painted;
    const double dpr = devicePixelRatioF();
    // The scale is kept as a whole percentage, 1.25 becoming 125, so it can be compared exactly
    // with the cached one.
    const int scale = int(std::lround(dpr * 100));
    // The key covers every palette colour, then the chip radius, the skin generation and the track
    // index. A change in one of these rebuilds the picture even if nobody marked it stale.
    std::uint64_t theme = 1469598103934665603ull;
    for (const QColor& c : currentPalette().colors) {
        theme ^= std::uint64_t(c.rgba());
        theme *= 1099511628211ull;
    }
    bool radiusOk = false;
    // Cuts a two-character unit, so "3px" is read as 3. The text must have at least two characters
    // for chopped(); if the rest is not a number, 3.0 is used.
    const double chip = theme::shapeTokenText(u"radius.chip|3px").chopped(2).toDouble(&radiusOk);
    theme ^= trackHeaderLookHash(currentPalette(), radiusOk ? chip : 3.0, skinparts::wornSkinGeneration());
    // Going through 32 unsigned bits keeps a negative index, such as the initial -1, from being
    // sign-extended before the shift.
    theme ^= std::uint64_t(std::uint32_t(trackIndex)) << 32; // the number is part of the picture
    // The cache is sized in device pixels: a header 200 px wide at a ratio of 1.25 needs 250.
    const QSize device(int(std::lround(width() * dpr)), int(std::lround(height() * dpr)));
    if (s.pictureStale || s.pictureCache.size() != device || s.cacheScale != scale
        || s.cacheTheme != std::int64_t(theme)) {
        // A new pixmap has undefined content; the static layer therefore starts by filling the
        // whole rectangle.
        s.pictureCache = QPixmap(device);
        // Set before the painter is opened, so that the layer draws in the same logical
        // coordinates as on the widget.
        s.pictureCache.setDevicePixelRatio(dpr);
        QPainter q(&s.pictureCache);
        paintPaintedLayer(q, false);
        // The painter must be finished before the pixmap is drawn onto the header below.
        q.end();
        s.pictureStale = false;
        s.cacheScale = scale;
        s.cacheTheme = std::int64_t(theme);
        ++s.pictureBuilds;
    }
    p.drawPixmap(0, 0, s.pictureCache);
    paintPaintedLayer(p, true);
}

// Runs once for the cached picture and on every paint for the live part. Whatever is read with
// live false is baked into the picture, so a change to the name, a lit state, the selection or the
// depth shows only after the picture is marked stale or its key changes. State that moves often,
// such as hover, slider and meter, belongs in the live pass, where it costs no rebuild.
void TrackHeaderWidget::paintPaintedLayer(QPainter& p, bool live)
{
    using namespace trackhdr;
    const ThemePalette& pal = currentPalette();
    const TrackHeaderParts& parts = this->parts();
    const TrackHeaderPaintState& s = *painted;
    const Fonts& f = fonts();
    // A negative shape entry falls back to a radius of 3 px.
    const double radius = pal.shape[4] < 0 ? 3.0 : double(pal.shape[4]);
    // At rest nothing is hovered, pressed or breathing; the live layer draws only those.
    const int hovered = live ? s.hovered : 0;
    const int pressed = live ? s.pressed : 0;
    const int breath = live ? breathPhase : -1;

    if (!live) {
    // The selection colour replaces the background here and is part of the picture, unlike the
    // classic look, which lays a tint over everything drawn so far.
    p.fillRect(rect(), selected ? pal[PaletteRole::selectionBg] : pal[PaletteRole::trackHeaderBg]);
    p.fillRect(0, height() - 1, width(), 1, pal[PaletteRole::gridTrackSep]);
    if (parts.has(Swatch))
        p.fillRect(parts[Swatch], color.isValid() ? color : pal[PaletteRole::headerStripe]);
    if (frozen)
        p.fillRect(0, 0, width(), 2, QColor(120, 190, 255));
    for (int i = 0; i < depth; ++i)
        p.fillRect(i * 14 + 19, 0, 1, height(), withAlpha(pal[PaletteRole::gridTrackSep], 110));

    if (parts.has(Number)) {
        p.setFont(f.a);
        p.setPen(pal[PaletteRole::textMuted]);
        p.drawText(parts[Number], Qt::AlignLeft | Qt::AlignVCenter, QString::number(trackIndex + 1));
    }
    if (parts.has(Name)) {
        p.setFont(f.b);
        p.setPen(pal[PaletteRole::textBright]);
        // The text comes from the layout and not from the name itself, so a rename needs a
        // relayout; redrawing the picture alone would show the old text.
        p.drawText(parts[Name], Qt::AlignLeft | Qt::AlignVCenter, parts.nameText);
    }
    if (parts.has(Plays)) {
        p.setFont(f.c);
        p.setPen(frozen ? QColor(120, 190, 255) : pal[PaletteRole::textSecondary]);
        p.drawText(parts[Plays], Qt::AlignRight | Qt::AlignVCenter, parts.playsText);
    }
    if (parts.has(LaneLabel)) {
        p.save();
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(color.isValid() ? color : pal[PaletteRole::accent], 110));
        p.drawRoundedRect(parts[LaneLabel], radius, radius);
        p.restore();
        p.setFont(f.e);
        p.setPen(pal[PaletteRole::textBright]);
        p.drawText(parts[LaneLabel], Qt::AlignCenter, laneKindLabel(laneKind));
    }
    if (!parts.pictureRect.isNull() && !s.picture.isNull())
        p.drawPixmap(parts.pictureRect, s.picture);
    }

    // Caps: lit state, then hover and press on top.
    struct Cap { int kind; const char* text; bool on; PaletteRole bg, ink; };
    // Mute, Solo and Arm take their lit state from the header's own fields, while FX takes it from
    // the painted state.
    const Cap caps[] = { { Mute, "M", muted, PaletteRole::muteBg, PaletteRole::muteInk },
                         { Solo, "S", soloed, PaletteRole::soloBg, PaletteRole::soloInk },
                         { Arm, "R", armed, PaletteRole::armBg, PaletteRole::armInk },
                         { Fx, "FX", s.hasInserts, PaletteRole::buttonActiveBg, PaletteRole::accentBright } };
    p.setFont(f.d);
    for (const Cap& c : caps) {
        if (!parts.has(c.kind))
            continue;
        const QRect r = parts[c.kind];
        // The live pass redraws a cap only when it differs from the picture. A lit cap does not
        // react to hover: with Mute on, pointing at it leaves the cached cap as it is, while
        // pressing it still redraws it.
        const bool liveCap = pressed == c.kind || (hovered == c.kind && !c.on) || (c.kind == Arm && armed && breath >= 0);
        if (live && !liveCap)
            continue;
        // Press wins over hover, and hover wins over the resting colour. The ink follows the lit
        // state alone, so a pressed cap still tells whether it is on.
        QColor fill = c.on ? pal[c.bg] : pal[PaletteRole::buttonBg];
        if (pressed == c.kind)
            fill = pal[PaletteRole::buttonPressed];
        else if (hovered == c.kind && !c.on)
            fill = pal[PaletteRole::buttonHover];
        p.save();
        p.setRenderHint(QPainter::Antialiasing, true);
        // The halo goes under the cap, which then covers its middle and leaves a 3 px ring
        // visible. Code that repaints this cap has to include that ring.
        if (c.kind == Arm && armed && breath >= 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(pal[PaletteRole::armFill], 30 + breath * 6));
            p.drawRoundedRect(QRectF(r).adjusted(-3, -3, 3, 3), radius + 2, radius + 2);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(r), radius, radius);
        p.restore();
        p.setPen(c.on ? pal[c.ink] : pal[PaletteRole::textSecondary]);
        p.drawText(r, Qt::AlignCenter, QLatin1String(c.text));
    }
    // A collapsed folder points right and an open one points down. On hover the same shape is
    // drawn again in a brighter colour over the cached one.
    if (parts.has(FolderChevron) && (!live || hovered == FolderChevron))
        drawChevron(p, parts[FolderChevron], folderCollapsed,
                    hovered == FolderChevron ? pal[PaletteRole::textBright] : pal[PaletteRole::textSecondary]);
    if (parts.has(AutomationChevron) && (!live || hovered == AutomationChevron))
        drawChevron(p, parts[AutomationChevron], automationCollapsed,
                    hovered == AutomationChevron ? pal[PaletteRole::textBright] : pal[PaletteRole::textSecondary]);
    if (parts.has(InputChip) && (!live || hovered == InputChip))
        paintInputChip(p, parts[InputChip], parts.inputText, hovered == InputChip);
    if (parts.has(ListenChip) && (!live || hovered == ListenChip)) {
        // The workflow callable may be empty, so it is tested before being called; without one,
        // only the listenPlate flag decides.
        const auto& workflow = timeline::activeWorkflow();
        paintListenChip(p, parts[ListenChip], s.listenMode, hovered == ListenChip,
                        s.listenPlate || (workflow && workflow() == 2));
    }

    // The slider, meter and drop mark below are left out of the picture, so a volume or level
    // change never rebuilds it.
    if (!live)
        return;
    if (parts.has(Volume)) {
        const QRect r = parts[Volume];
        // During a drag the handle follows the drag's own position, so a gain arriving from
        // outside cannot pull it away from the pointer.
        const double pos = s.dragging ? s.sliderPosition : meterFillFromLinear(s.gain);
        const int groove = r.center().y() - 1;
        // This is the left edge of the 3 px handle; with a travel of 66, position 0.5 puts it 33
        // px from the left.
        const int hx = r.left() + int(std::lround(pos * parts.sliderTravel));
        p.fillRect(r.left(), groove, r.width(), 3, pal[PaletteRole::sliderGroove]);
        p.fillRect(r.left(), groove, hx - r.left(), 3, pal[PaletteRole::sliderFill]);
        // Marks 0 dB on a scale from -60 to +6 dB. With a travel of 66 the handle there covers
        // offsets 60 to 62, and the + 1 puts the mark at 61, behind its middle.
        const int zero = r.left() + int(std::lround(60.0 / 66.0 * parts.sliderTravel));
        p.fillRect(zero + 1, r.top() + 3, 1, r.height() - 6, pal[PaletteRole::textMuted]);
        p.fillRect(hx, r.top() + 1, 3, r.height() - 2,
                   s.dragging || s.hovered == Volume ? pal[PaletteRole::textBright] : pal[PaletteRole::sliderHandle]);
    }
    paintMeter(p);
    // Drawn last so that neither the slider nor the meter covers the mark.
    drawDropMark(p, rect(), dropMark, depth * 14 + 8, pal);
}

void TrackHeaderWidget::paintMeter(QPainter& p) const
{
    // The layout decides whether there is a meter at all; no channels or no frame means nothing is
    // drawn.
    if (!painted || painted->parts.channels == 0 || !painted->parts.has(trackhdr::MeterFrame))
        return;
    const TrackHeaderParts& parts = painted->parts;
    const ThemePalette& pal = currentPalette();
    p.fillRect(parts[trackhdr::MeterFrame], pal[PaletteRole::trackMeterWell]);
    const int n = std::max(0, (parts.columnHeight - 3) / 3);
    const int bottom = parts.meterOrigin.y() + parts.columnHeight - 1;
    // The lit and hold arrays have two entries, so the layout must not give more than two
    // channels.
    for (int c = 0; c < parts.channels; ++c) {
        const int x = parts.meterOrigin.x() + c * (parts.columnWidth + parts.gap);
        for (int i = 0; i < meterLit[c]; ++i) {
            // A segment's colour depends on its own height and not on the current level, so lower
            // segments keep their colour as the level rises. With n = 20, segments 19 and 20 lie
            // above the 0 dB point at 60 / 66 and are high, while 15 to 18 are mid.
            const double frac = double(i + 1) / n;
            const PaletteRole role = frac > 60.0 / 66.0 ? PaletteRole::meterHigh
                                     : frac > 0.7       ? PaletteRole::meterMid
                                                        : PaletteRole::meterLow;
            p.fillRect(x, bottom - i * 3 - 1, parts.columnWidth, 2, pal[role]);
        }
        // Holds count from 1, with 0 for none: hold 5 sits 4 steps, or 12 px, above the first
        // segment.
        if (meterHold[c] > 0)
            p.fillRect(x, bottom - (meterHold[c] - 1) * 3 - 1, parts.columnWidth, 2, pal[PaletteRole::textBright]);
    }
    if (meterClip)
        p.fillRect(parts.meterOrigin.x(), parts.meterOrigin.y(), parts.channels * (parts.columnWidth + parts.gap) - 1,
                   2, pal[PaletteRole::danger]);
}

void TrackHeaderWidget::mousePressEvent(QMouseEvent* event)
{
    // The painted parts get the press first; only a press they do not take can select the track or
    // start a header drag.
    if (painted && pressPart(event, false))
        return;
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // Remembers where a possible drag starts. Nothing is dragged yet: the move handler decides
    // that, and the release ends it.
    headerPressed = true;
    headerDragging = false;
    headerPressPos = event->position().toPoint();
    // The classic level line clears a latched meter like the painted meter does.
    if (!painted && meterClip && meterRect().contains(event->position().toPoint()))
        emit meterClipClearRequested(trackIndex);
    else
        emit selectRequested(trackIndex, event->modifiers());
    event->accept();
}

void TrackHeaderWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt delivers the second press of a double click as this event instead of a normal press, so
    // the parts are told here as well. Otherwise the base class treats it as another press.
    if (painted && pressPart(event, true))
        return;
    QWidget::mouseDoubleClickEvent(event);
}

void TrackHeaderWidget::mouseReleaseEvent(QMouseEvent* event)
{
    // Same order as for the press: a painted part may take the release first, then a running
    // header drag ends, and only then does the base class see it.
    if (painted && releasePart(event))
        return;
    if (endHeaderDrag(event))
        return;
    QWidget::mouseReleaseEvent(event);
}

void TrackHeaderWidget::mouseMoveEvent(QMouseEvent* event)
{
    // The classic look has no painted parts to hover, so a move can only feed a header drag.
    if (!painted) {
        if (!moveHeaderDrag(event))
            QWidget::mouseMoveEvent(event);
        return;
    }
    // The order matters: a volume drag takes the move first, a held part swallows it so that no
    // header drag starts from a button, then a header drag may take it. Hover is updated only when
    // no mouse button is down.
    if (painted->dragging) {
        dragVolume(event);
        return;
    }
    if (painted->pressed) {
        event->accept();
        return;
    }
    if (moveHeaderDrag(event))
        return;
    if (event->buttons() != Qt::NoButton)
        return QWidget::mouseMoveEvent(event);
    int kind = partAt(event->position().toPoint());
    // The name and the meter have no hover look, so they count as nothing hovered and keep the
    // normal cursor.
    if (kind == trackhdr::Name || kind == trackhdr::Meter)
        kind = 0;
    if (kind != painted->hovered) {
        // Both the part left and the part entered are repainted; the 3 px margin takes in the halo
        // around a breathing Arm cap.
        update(partRect(painted->hovered).adjusted(-3, -3, 3, 3));
        painted->hovered = kind;
        update(partRect(kind).adjusted(-3, -3, 3, 3));
    }
    if (kind)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

void TrackHeaderWidget::contextMenuEvent(QContextMenuEvent* event)
{
    if (painted && partAt(event->pos()) == trackhdr::ListenChip) {
        // The listen chip has its own menu, placed 2 px below the chip instead of at the pointer;
        // everywhere else the track's context menu is requested.
        const QRect r = partRect(trackhdr::ListenChip);
        emit listenRequested(trackIndex, mapToGlobal(QPoint(r.left(), r.bottom() + 2)), true);
    } else {
        emit contextMenuRequested(trackIndex, event->globalPos());
    }
    event->accept();
}

void TrackHeaderWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    placeClassicContent();
    // A new size moves the parts, so the layout is redone too and not just the picture.
    markStale(true);
}

void TrackHeaderWidget::changeEvent(QEvent* event)
{
    if (painted && event->type() == QEvent::PaletteChange) {
        // Colours do not move any part, so the picture is redrawn but the layout is kept.
        markStale(false);
        update();
    }
    QWidget::changeEvent(event);
}

void TrackHeaderWidget::leaveEvent(QEvent* event)
{
    if (painted) {
        // The hover is cleared before the repaint is asked for. The swatch is skipped because it
        // is drawn the same whether hovered or not.
        const int was = std::exchange(painted->hovered, 0);
        if (was && was != trackhdr::Swatch)
            update(partRect(was).adjusted(-3, -3, 3, 3));
        unsetCursor();
    }
    QWidget::leaveEvent(event);
}

bool TrackHeaderWidget::event(QEvent* event)
{
    if (painted && event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        QRect area;
        const QString tip = partTip(help->pos(), &area);
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, this, area);
        return true;
    }
    return QWidget::event(event);
}

bool TrackHeaderWidget::eventFilter(QObject* watched, QEvent* event)
{
    // The classic name is a child label that receives its own mouse events, so its double click is
    // caught by this filter; returning true keeps it from the label.
    if (watched == nameLabel && event->type() == QEvent::MouseButtonDblClick) {
        beginRename();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TrackHeaderWidget::beginRename()
{
    QLineEdit* edit = nullptr;
    if (painted) {
        // An open box is left alone, so asking again does not throw away what has been typed.
        if (renameEditor)
            return;
        const TrackHeaderParts& p = parts();
        const QRect number = p[trackhdr::Number];
        // x plus width gives the true edge, because QRect::right() is one pixel less.
        const int numberRight = number.x() + number.width();
        const int right = p.has(trackhdr::MeterFrame) ? p[trackhdr::MeterFrame].left() : width();
        edit = new QLineEdit(displayName(), this);
        edit->setFrame(false);
        edit->setFont(trackhdr::fonts().b);
        applyThemeTemplate(edit, QStringLiteral("QLineEdit { color: ${textBright}; background: ${fieldBg}; border: 1px "
                                                "solid ${accent};  border-radius: ${radius.chip|3px}; padding: 0 3px; }"));
        // The box starts 4 px after the number and stops 6 px before the meter. A number ending at
        // 26 and a meter at 180 give x = 30 and a width of 144; narrow headers still get 48.
        edit->setGeometry(numberRight + 4, number.top() - 3, std::max(right - (numberRight + 10), 48), 22);
        renameEditor = edit;
    } else {
        if (!nameLabel || !content)
            return;
        if (renameEditor && renameEditor->isVisible())
            return;
        if (!renameEditor) {
            renameEditor = new QLineEdit(content);
            renameEditor->setFrame(false);
            applyThemeTemplate(renameEditor, QStringLiteral("QLineEdit { color: ${textBright}; background: "
                                                            "${surfaceRaised}; border: 1px solid ${accent};  "
                                                            "border-radius: 3px; font-size: 12px; padding: 0 3px; }"));
        }
        edit = renameEditor;
        edit->setText(nameLabel->text());
        edit->setGeometry(nameLabel->geometry());
        // The label gives up its place to the box and is shown again when the edit ends.
        nameLabel->hide();
    }
    // Remembered now because the header may switch looks during the edit; the box is then still
    // finished in the way it was created.
    const bool paintedBox = bool(painted);
    // Once per edit: the classic look's box is kept and shown again for the next rename.
    edit->disconnect(this);
    connect(edit, &QLineEdit::editingFinished, this, [this, edit, paintedBox] {
        // Hiding the box takes its focus away, which can emit editingFinished again after Return;
        // the hidden test turns that second call into nothing.
        if (edit->isHidden())
            return;
        edit->hide();
        const QString text = edit->text().trimmed();
        if (paintedBox) {
            if (renameEditor == edit)
                renameEditor = nullptr;
            // Deletion is deferred because the box is still emitting the signal being handled
            // here.
            edit->deleteLater();
        } else if (nameLabel) {
            nameLabel->show();
        }
        setFocusProxy(nullptr);
        // An empty or unchanged name is dropped without a request. Surrounding spaces are already
        // trimmed, so " Drums " counts as "Drums".
        if (!text.isEmpty() && text != displayName()) {
            setName(text);
            emit renameRequested(trackIndex, text);
        }
    });
    edit->show();
    // While the box is open, focus given to the header goes to the box; the handler above removes
    // this again.
    setFocusProxy(edit);
    edit->setFocus();
    edit->selectAll();
}
