/*
 * Turns a header's state and size into rectangles and shortened texts, and paints its two chips.
 * layoutTrackHeader places the button line first, then the meter and slider, and last the text
 * line, where R is the right edge still free and moves left as parts are placed. A part that
 * doesn't fit keeps an invalid QRect, which the chip painters and has() treat as absent. Widths
 * are measured with the shared fonts, so a text must be drawn in the font that measured it.
 */
#include "ui/timeline/TrackHeaderLayout.h"

#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace trackhdr {

// Built on the first call and kept for the whole run, so the QGuiApplication must exist by then.
// Font d has no metrics here.
const Fonts& fonts()
{
    static const Fonts f = [] {
        const QFont a = makeUiFont(11, 400, false), b = makeUiFont(13, 500, false), c = makeUiFont(11, 400, false),
                    d = makeUiFont(11, 500, false), e = makeUiFont(10, 500, false);
        return Fonts { a, b, c, d, e, QFontMetrics(a), QFontMetrics(b), QFontMetrics(c), QFontMetrics(e) };
    }();
    return f;
}

} // namespace trackhdr

using namespace trackhdr;

QString laneKindLabel(int laneKind)
{
    switch (laneKind) {
    case 1: return QStringLiteral("Group");
    case 2: return QStringLiteral("VCA");
    case 3: return QStringLiteral("Take");
    default: return {};
    }
}

TrackHeaderParts layoutTrackHeader(const TrackHeaderLayoutInput& in)
{
    if (in.simpleFace)
        return layoutSimpleTrackHeader(in);
    TrackHeaderParts out;
    const int W = in.W, H = in.H;
    // An empty size returns the defaults: no valid rectangles, though channels is still 2.
    if (W < 1 || H < 1)
        return out;
    auto& r = out.rect;
    const Fonts& f = fonts();

    // A take lane (3) gets neither slider nor meter; a VCA (2) gets a slider but no meter.
    const bool showSlider = in.hasChannel && in.laneKind != 3;
    const bool showMeter = showSlider && in.laneKind != 2;
    // g widens the gap between the text line and the buttons as the row grows. At H = 64: g = 27 /
    // 4 = 6, top = 21 / 2 = 10 and capsY = 32, so the buttons cover 32 to 51.
    const int g = std::clamp((H - 37) / 4, 3, 9);
    const int top = std::max(2, (H - g - 37) / 2);
    const int capsY = top + g + 16;

    r[Swatch] = QRect(0, 0, 5, H - 1);
    const int indent = in.depth * 14;
    int x = indent + 9;
    if (in.isFolder) {
        r[FolderChevron] = QRect(indent + 9, capsY, 16, 20);
        x = indent + 27;
    }
    r[Mute] = QRect(x, capsY, 22, 20);
    r[Solo] = QRect(x + 24, capsY, 22, 20);
    // u is where Fx starts; -1 stands for a VCA, which has no Arm, listen or Fx button.
    int u = -1;
    if (in.laneKind != 2) {
        r[Arm] = QRect(x + 48, capsY, 22, 20);
        u = x + 72;
        if (in.listenMode >= 0 && in.listenPlate) {
            r[ListenChip] = QRect(x + 72, capsY, 26, 20);
            u = x + 100;
        }
    }
    // Right end of the button row for a given Fx width. Without Fx it is Solo's end, x + 46; the
    // automation chevron adds a 2-pixel gap and 16 pixels.
    auto capsEnd = [&](int fxw) { return (u >= 0 ? u + fxw : x + 46) + (in.automationToggle ? 18 : 0); };

    int fx = 28, m = showMeter ? 13 : 0, s = 0;
    bool slider = false;
    if (showSlider) {
        // A slider needs at least 28 pixels, and room is given up for it in steps: Fx shrinks from
        // 28 to 22, then the meter from 13 to 8. At W = 200 with u = 81 and no automation chevron,
        // right is 182 and capsEnd(28) is 109, so 182 - 109 - 16 = 57 is the slider's width; 84 is
        // the most it gets.
        auto right = [&](int mm) { return showMeter ? W - mm - 5 : W - 6; };
        if (right(m) - capsEnd(28) - 16 >= 28) {
            fx = 28;
            slider = true;
        } else if (right(m) - capsEnd(22) - 16 >= 28) {
            fx = 22;
            slider = true;
        } else if (showMeter && (W - 13) - capsEnd(22) - 16 >= 28) {
            fx = 22;
            m = 8;
            slider = true;
        }
        if (slider)
            s = std::min(right(m) - capsEnd(fx) - 16, 84);
    }
    // With no slider the buttons need only clear the meter by 4 pixels. Fx narrows first, then the
    // meter does, and if that is still too tight the meter goes (m = 0).
    if (!slider) {
        fx = 28;
        if (showMeter) {
            if (W - 18 < capsEnd(28) + 4) {
                fx = 22;
                if (W - 18 < capsEnd(22) + 4)
                    m = W - 13 >= capsEnd(22) + 4 ? 8 : 0;
            }
        } else if (W - 2 < capsEnd(28)) {
            fx = 22;
        }
    }

    // e follows the end of the buttons as they are placed. It has to agree with capsEnd, from
    // which the slider's width was worked out.
    int e = x + 46;
    if (u >= 0) {
        r[Fx] = QRect(u, capsY, fx, 20);
        e = u + fx;
    }
    if (in.automationToggle) {
        r[AutomationChevron] = QRect(e + 2, capsY, 16, 20);
        e += 18;
    }
    // QRect::right() is left + width - 1: at W = 80 a 22-pixel button at 57 ends at 78 and stays,
    // while one at 58 is dropped.
    for (int kind : { AutomationChevron, Fx, ListenChip, Arm, Solo, Mute, FolderChevron })
        if (r[kind].isValid() && r[kind].right() > W - 2)
            r[kind] = QRect();

    if (m == 0) {
        out.channels = 0;
    } else {
        const QRect frame(W - m - 5, 5, m, H - 11);
        out.channels = m == 13 ? 2 : 1;
        out.columnHeight = std::max(0, H - 15);
        out.meterOrigin = frame.topLeft() + QPoint(2, 2);
        // The meter needs three segments. H = 27 gives a column of 12 and (12 - 3) / 3 = 3, so it
        // stays; H = 26 gives 2 and the meter is dropped.
        const int segments = std::max(0, (out.columnHeight - 3) / 3);
        if (segments < 3) {
            out.channels = 0;
        } else {
            r[MeterFrame] = frame;
            r[Meter] = frame;
        }
    }
    if (s > 0) {
        const int right = out.channels == 0 ? W - 6 : W - m - 5;
        // slack is the room left over, mostly once s has reached 84, and moves the slider right by
        // up to 4 pixels. At W = 240 and e = 109: 222 - 109 - 84 - 16 = 13, so 4.
        const int slack = right - e - s - 16;
        r[Volume] = QRect(e + 8 + std::clamp(slack, 0, 4), capsY + 3, s, 14);
        out.sliderTravel = s - 3;
    }

    r[Number] = QRect(indent + 8, top, 18, 16);
    int R = (out.channels > 0 ? r[MeterFrame].left() : W - 4) - 6;

    const QString kindText = laneKindLabel(in.laneKind);
    if (!kindText.isEmpty()) {
        const int w = f.me.horizontalAdvance(kindText);
        const int lx = R - w - 10;
        // Starting no further left than indent + 57 leaves the name at least 18 pixels, from
        // indent + 33 to the 6-pixel gap.
        if (lx >= indent + 57) {
            r[LaneLabel] = QRect(lx, top + 1, w + 10, 14);
            R = lx - 6;
        }
    }
    const int nameW = f.mb.horizontalAdvance(in.name);
    if (kindText.isEmpty() && !in.inputLabel.isEmpty()) {
        const int lw = in.listenMode >= 0 && !in.listenPlate ? 18 : 0;
        // Room for the number and name, with the name counted up to 64 pixels: a 50-pixel name
        // gives 85, a 100-pixel one 97. If the chip would cut into that, "Inputs 1/2" becomes "In
        // 1/2".
        const int need = nameW + 2 > 64 ? 97 : nameW + 35;
        QString text = in.inputLabel;
        int cw = f.me.horizontalAdvance(text) + 23;
        if (R - cw - lw - 6 < need + indent) {
            QString shorter = text;
            shorter.replace(QLatin1String("Inputs "), QLatin1String("In ")).replace(QLatin1String("Input "),
                                                                                  QLatin1String("In "));
            if (shorter != text) {
                text = shorter;
                cw = f.me.horizontalAdvance(text) + 23;
            }
        }
        const int cx = R - cw - lw;
        // When even the short label doesn't fit, the listen chip may still stand alone. Otherwise
        // the two touch, the input chip ending where the listen chip begins.
        if (cx < indent + 57) {
            if (lw > 0 && R - lw >= indent + 57) {
                r[ListenChip] = QRect(R - lw, top, lw, 16);
                R = R - lw - 6;
            }
        } else {
            if (lw > 0)
                r[ListenChip] = QRect(R - lw, top, lw, 16);
            r[InputChip] = QRect(cx, top, cw, 16);
            R = cx - 6;
        }
        out.inputText = text;
    }

    const QString p = in.frozen ? QStringLiteral("Frozen") : in.plays;
    const int avail = std::max(0, R - (indent + 33));
    // The full name comes first: this text needs 36 pixels beyond the name and a 10-pixel gap.
    // With avail = 200 and nameW = 60 it may take up to 130 and is elided past that.
    if (!r[InputChip].isValid() && !p.isEmpty() && (in.hasChannel || in.frozen) && avail >= nameW + 46) {
        const int pw = std::min(f.mc.horizontalAdvance(p) + 1, avail - nameW - 10);
        r[Plays] = QRect(R - pw, top, pw, 16);
        out.playsText = f.mc.elidedText(p, Qt::ElideRight, pw);
        R = R - pw - 10;
    }
    const int nameAvail = R - (indent + 33);
    if (nameAvail > 7) {
        r[Name] = QRect(indent + 33, top, nameAvail, 16);
        out.nameText = f.mb.elidedText(in.name, Qt::ElideRight, nameAvail);
    }
    return out;
}

// x moves right past the chevron and picture while right moves left past the buttons; the name and
// plays text share what lies between. No Arm, Fx or meter is placed, hence channels = 0.
TrackHeaderParts layoutSimpleTrackHeader(const TrackHeaderLayoutInput& in)
{
    TrackHeaderParts out;
    const int W = in.W, H = in.H;
    if (W < 1 || H < 1)
        return out;
    auto& r = out.rect;
    const Fonts& f = fonts();

    r[Swatch] = QRect(0, 0, 5, H - 1);
    const int indent = in.depth * 14;
    const int g = H - 21;
    int pad = 10, minW = 70, adv = 20;
    if (in.isFolder) {
        r[FolderChevron] = QRect(indent + 10, g / 2, 16, 20);
        pad = 30;
        minW = 90;
        adv = 40;
    }
    int x = indent + pad;
    const int pic = std::clamp(g, 18, 44);
    // The picture is left out when the row is too narrow for it. At H = 60, depth 0 and no folder,
    // pic is 39, so W must be at least 70 + 39 = 109.
    if (minW + indent + pic <= W) {
        out.pictureRect = QRect(x, (H - 1 - pic) / 2, pic, pic);
        x = indent + adv + pic;
    }
    int right = W - 30;
    // Stacked buttons take 44 pixels, so rows up to 50 high put Mute to the left of Solo instead.
    if (H - 1 < 50) {
        r[Solo] = QRect(W - 30, g / 2, 22, 20);
        r[Mute] = QRect(W - 54, g / 2, 22, 20);
        right = W - 54;
    } else {
        const int y = (H - 45) / 2;
        r[Mute] = QRect(W - 30, y, 22, 20);
        r[Solo] = QRect(W - 30, y + 24, 22, 20);
        right = W - 30;
    }
    for (int kind : { Solo, Mute })
        if (r[kind].left() < x + 20)
            r[kind] = QRect();
    // The chip takes 26 pixels and a 6-pixel gap, and appears only if 40 pixels stay free to its
    // left.
    if (in.listenMode >= 0 && r[Mute].isValid() && x + 40 <= right - 32) {
        r[ListenChip] = QRect(right - 32, g / 2, 26, 20);
        right -= 32;
    }
    if (!r[Mute].isValid())
        right = W - 4;
    right -= 10;

    const bool showSlider = in.hasChannel && in.laneKind != 3;
    const int top = std::max(2, (H - (showSlider ? 37 : 17)) / 2);
    const int avail = std::max(0, right - x);
    const int nameW = f.mb.horizontalAdvance(in.name);
    const QString p = in.frozen ? QStringLiteral("Frozen") : in.plays;
    if (!p.isEmpty() && (in.hasChannel || in.frozen) && nameW + 48 <= avail) {
        const int pw = std::min(f.mc.horizontalAdvance(p) + 1, avail - nameW - 12);
        r[Plays] = QRect(x + nameW + 12, top, pw, 16);
        out.playsText = f.mc.elidedText(p, Qt::ElideRight, pw);
        right = x + nameW + 2;
    }
    const int nameAvail = right - x;
    if (nameAvail > 7) {
        r[Name] = QRect(x, top, nameAvail, 16);
        out.nameText = f.mb.elidedText(in.name, Qt::ElideRight, nameAvail);
    }
    if (showSlider) {
        // The slider sits on its own line, so it uses the width from before the plays text took
        // its share.
        const int s = std::min(avail, 160);
        if (s > 27) {
            r[Volume] = QRect(x, top + 22, s, 14);
            out.sliderTravel = s - 3;
        }
    }
    out.channels = 0;
    return out;
}

QString levelText(float gain)
{
    // The negated test sends NaN here too. 0.0001 is -80 dB.
    if (!(gain > 0.0001f))
        return QStringLiteral("-inf dB");
    // Rounded before the sign is tested: a gain of 1.001 is about 0.009 dB, becomes 0.0 and gets
    // no plus.
    double d = std::round(20.0 * std::log10(double(gain)) * 10.0) / 10.0;
    if (d == 0.0)
        d = 0.0; // no negative zero
    const QString n = QString::number(d, 'f', 1);
    return d > 0.0 ? QStringLiteral("+%1 dB").arg(n) : QStringLiteral("%1 dB").arg(n);
}

double meterFillFromLinear(double gain)
{
    if (!(gain > 1e-6))
        return 0.0;
    // The range -60 to +6 dB spans 66: gain 1 gives 60 / 66 = 0.91, gain 0.5 about 54 / 66 = 0.82.
    return std::clamp((20.0 * std::log10(gain) + 60.0) / 66.0, 0.0, 1.0);
}

namespace {

double chipRadius()
{
    // A negative shape value selects the default radius of 3.
    const float r = currentPalette().shape[4];
    return r < 0.0f ? 3.0 : double(r);
}

} // namespace

void paintInputChip(QPainter& p, const QRect& rect, const QString& text, bool hovered)
{
    if (!rect.isValid())
        return;
    const ThemePalette& pal = currentPalette();
    const double radius = chipRadius();
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(hovered ? QPen(pal[PaletteRole::borderActive], 1) : QPen(Qt::NoPen));
    p.setBrush(pal[PaletteRole::buttonActiveBg]);
    p.drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setFont(fonts().e);
    p.setPen(pal[PaletteRole::buttonActiveText]);
    // The insets take 7 + 14 = 21 pixels; the layout adds 23 to the text's width, which leaves 2
    // spare before the chevron.
    p.drawText(rect.adjusted(7, 0, -14, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    // The drop-down chevron.
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF g(rect.right() - 14, rect.top() + 2, 12, 12);
    QPen pen(pal[PaletteRole::buttonActiveText], 1.3);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QPointF c = g.center();
    p.drawPolyline(QPolygonF { QPointF(c.x() - 3, c.y() - 1.5), QPointF(c.x(), c.y() + 1.5),
                               QPointF(c.x() + 3, c.y() - 1.5) });
    p.restore();
}

void paintListenChip(QPainter& p, const QRect& rect, int listenMode, bool hovered, bool plate)
{
    if (!rect.isValid() || listenMode < 0)
        return;
    const ThemePalette& pal = currentPalette();
    const double radius = chipRadius();
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF r(rect);
    if (!plate) {
        p.setPen(hovered ? QPen(pal[PaletteRole::borderActive], 1) : QPen(Qt::NoPen));
        p.setBrush(pal[PaletteRole::buttonActiveBg]);
        // The body starts 3.5 pixels left of rect, reaching over the rounded end of an input chip
        // that touches it, so the two look joined; the line below divides them.
        p.drawRoundedRect(r.adjusted(-3.5, 0.5, -0.5, -0.5), radius, radius);
        const QColor a = pal[PaletteRole::buttonActiveBg], b = pal[PaletteRole::buttonActiveText];
        auto mix = [](int x, int y) { return int(x + (y - x) * 0.35); };
        p.setPen(QPen(QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue())), 1));
        p.drawLine(QPointF(r.left() + 0.5, r.top() + 3), QPointF(r.left() + 0.5, rect.bottom() - 2));
    } else {
        p.setPen(QPen(hovered ? pal[PaletteRole::borderActive] : pal[PaletteRole::buttonBorder], 1));
        p.setBrush(listenMode > 0 ? pal[PaletteRole::buttonActiveBg]
                                  : hovered ? pal[PaletteRole::buttonHover] : pal[PaletteRole::buttonBg]);
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
    const QColor glyph = listenMode > 0 ? pal[PaletteRole::accentBright] : pal[PaletteRole::textMuted];
    // Mode 2 cuts more off the right to make room for the dot drawn after the glyph.
    const double rightCut = listenMode == 2 ? (plate ? -8 : -5) : (plate ? -6 : -2);
    const QRectF g = plate ? r.adjusted(6, 2, rightCut, -2) : r.adjusted(3, 2, rightCut, -2);
    paintHeadphonesGlyph(p, g, glyph);
    if (listenMode == 2) {
        p.setPen(Qt::NoPen);
        p.setBrush(pal[PaletteRole::textBright]);
        p.drawEllipse(QPointF(rect.right() - (plate ? 5.0 : 3.5), rect.top() + rect.height() / 2.0), 1.9, 1.9);
    }
    p.restore();
}

void paintHeadphonesGlyph(QPainter& p, const QRectF& rect, const QColor& colour)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    // The glyph is drawn on a grid 14 units wide and 12 high; the smaller scale keeps its
    // proportions, and it is centred in rect.
    const double u = std::min(rect.height() / 12.0, rect.width() / 14.0);
    const QPointF c = rect.center();
    const double ox = c.x() - 7 * u, oy = c.y() - 6 * u;
    QPainterPath band;
    band.moveTo(ox + 2 * u, oy + 8 * u);
    band.lineTo(ox + 2 * u, oy + 6 * u);
    // Starts at the left end (180 degrees) and sweeps clockwise over the top, as Qt counts
    // positive angles anticlockwise.
    band.arcTo(QRectF(ox + 2 * u, oy + u, 10 * u, 10 * u), 180, -180);
    band.lineTo(ox + 12 * u, oy + 8 * u);
    QPen pen(colour, std::max(1.4 * u, 1.0));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(band);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(ox + 0.8 * u, oy + 7 * u, 3 * u, 4.6 * u), u, u);
    p.drawRoundedRect(QRectF(ox + 10.2 * u, oy + 7 * u, 3 * u, 4.6 * u), u, u);
    p.restore();
}
