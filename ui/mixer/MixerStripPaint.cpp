// The strip's own painting: the classic glass panel and the detailed flat
// strip with its name plate, information lines and output line.
#include "ui/mixer/MixerStrip.h"
#include "ui/mixer/StripPainting.h"

#include "services/crash/PerfLog.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/TrackTones.h"
#include "ui/theme/UiFonts.h"

#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

using R = PaletteRole;

namespace {

// Replaces the colour's alpha outright instead of scaling it; a caller that wants to keep existing
// transparency multiplies first, as the plate's track number does.
QColor alpha(QColor c, int a)
{
    c.setAlpha(a);
    return c;
}

// A negative palette entry means "not set" and yields the fallback. Zero counts as a real value,
// so a theme can ask for square corners. The index is not range-checked.
double shapeOr(int index, double fallback)
{
    const float v = currentPalette().shape[index];
    return v < 0.0f ? fallback : double(v);
}

} // namespace

namespace stripview {

// Built on the first call and then shared for the life of the process, so painting does not
// construct fonts and metrics again.
const Fonts& fonts()
{
    static const Fonts f = [] {
        const QFont a = makeUiFont(11, 400, false), b = makeUiFont(12, 500, false), c = makeUiFont(11, 400, false),
                    d = makeUiFont(10, 500, false);
        // Positional initialiser: the metrics come in the order b, c, a, not a, b, c, so this line
        // has to stay in step with the field order of Fonts.
        return Fonts { a, b, c, d, QFontMetrics(b), QFontMetrics(c), QFontMetrics(a) };
    }();
    return f;
}

QString roleLabel(int role)
{
    return role == 1 ? QStringLiteral("Group") : role == 2 ? QStringLiteral("VCA") : QString();
}

// Picks the plate fill and, if `text` is not null, the ink that goes with it. The master and
// strips without a valid colour use neutral palette roles, so mute does not change their plate;
// coloured strips take their tones from clipToneFor.
QColor plateColour(const StripLook& look, QColor* text)
{
    const ThemePalette& pal = currentPalette();
    QColor plate, ink;
    if (!look.colour.isValid() || look.master) {
        plate = look.selected ? pal[R::capOnPlate] : pal[R::buttonBg];
        ink = look.inUse || look.master ? pal[R::textStandard] : pal[R::textMuted];
    } else {
        const ClipTones t = clipToneFor(look.colour);
        // Mute is tested before selection, so a muted coloured strip keeps its muted plate even
        // while selected.
        if (look.muted) {
            plate = t.mutedBand;
            ink = t.mutedName;
        } else {
            plate = look.selected ? t.body : t.band;
            ink = t.nameOnBand;
            // A light selected plate gets dark ink of the track's own hue. For a body lightness of
            // 0.70 and a track chroma of 0.15, the ink has lightness 0.3 and chroma 0.08; a chroma
            // already below 0.08 is kept.
            if (look.selected && oklchFromRgb(t.body).l > 0.62) {
                const Oklch k = oklchFromRgb(look.colour);
                ink = rgbFromOklch(0.3, std::min(0.08, k.c), k.h);
            }
        }
    }
    if (text)
        *text = ink;
    return plate;
}

// Selection outranks hover: the 6 % hover brightening is skipped on a selected strip. The master
// counts as in use whatever its inUse flag says.
QColor bodyColour(const StripLook& look)
{
    const ThemePalette& pal = currentPalette();
    const QColor body = look.selected ? pal[R::buttonActiveBg] : (look.inUse || look.master) ? pal[R::surfaceRaised] : pal[R::panelBg];
    return look.hovered && !look.selected ? body.lighter(106) : body;
}

// Paints back to front: body, name plate, then the drop outline, so that the outline lies over
// both. `exposed` is the area to repaint and decides which parts can be skipped.
void paintStrip(QPainter& p, const QRect& S, const StripLook& look, const QRect& exposed)
{
    const ThemePalette& pal = currentPalette();
    const double r = shapeOr(0, 5.0);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QColor body = bodyColour(look);
    // Rows clear of the rounded corners are a plain fill (a meter tick exposes only those).
    const int corner = int(std::ceil(r)) + 1;
    // With the default radius of 5, corner is 6. On a strip 400 rows high starting at 0, an
    // exposed area within rows 6 to 393 takes the plain fill; one touching row 5 or 394 redraws
    // the whole rounded shape.
    if (exposed.top() >= S.top() + corner && exposed.bottom() <= S.bottom() - corner) {
        p.fillRect(exposed & S, body);
    } else {
        p.setBrush(body);
        p.drawRoundedRect(QRectF(S), r, r);
    }

    const QRect P(S.left(), S.top(), S.width(), 22);
    // The name plate only when its rows are exposed (a meter tick exposes none).
    if (exposed.intersects(P)) {
        QColor ink;
        const QColor plate = plateColour(look, &ink);
        p.save();
        // The shape below is taller than the plate (32 against 22 rows at radius 5), so its lower
        // rounded corners fall outside the clip. That leaves round top corners and a straight
        // bottom edge. The clip must be undone before anything below the plate is drawn.
        p.setClipRect(P);
        p.setBrush(plate);
        p.drawRoundedRect(QRectF(S.left(), S.top(), S.width(), 2 * r + 22), r, r);
        p.restore();
        p.setRenderHint(QPainter::Antialiasing, false);
        const Fonts& f = fonts();
        int x = S.left() + 6;
        const int right = S.right() - 5;
        if (!look.master && look.number > 0) {
            const QString number = QString::number(look.number);
            p.setFont(f.f1);
            // The number is fainter than the name: an opaque ink of alpha 255 becomes 199.
            p.setPen(alpha(ink, int(std::lround(ink.alpha() * 0.78))));
            p.drawText(QRect(x, P.top(), right - x, 22), Qt::AlignLeft | Qt::AlignVCenter, number);
            // The name starts 4 px after the number: a number 14 px wide occupies 6 to 20, and the
            // name begins at 24. Without a number the name keeps the 6 px inset.
            x = S.left() + 10 + f.m1.horizontalAdvance(number);
        }
        p.setFont(f.f2);
        p.setPen(ink);
        // On a very narrow strip the number can use up the row; clamping at zero keeps a negative
        // width out of the eliding and the text rectangle.
        const int w = std::max(0, right - x);
        p.drawText(QRect(x, P.top(), w, 22), Qt::AlignLeft | Qt::AlignVCenter, f.m2.elidedText(look.name, Qt::ElideRight, w));
    }
    p.setRenderHint(QPainter::Antialiasing, false);
    if (look.dropTarget) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::NoBrush);
        QPen pen(pal[R::accent], 1.4);
        pen.setStyle(Qt::DashLine);
        p.setPen(pen);
        p.drawRoundedRect(QRectF(S).adjusted(1.5, 1.5, -1.5, -1.5), r - 1, r - 1);
    }
}

// Draws the effect count 16 px below the top of A, under the information line. A VCA strip (role
// 2) gets no pill at all, not even the dashed "No FX" one.
void paintFxPill(QPainter& p, const QRect& A, const StripLook& look)
{
    if (look.role == 2)
        return;
    const ThemePalette& pal = currentPalette();
    const Fonts& f = fonts();
    const QRectF Q(A.left() + 4, A.top() + 16, A.width() - 8, 17);
    const double radius = shapeOr(4, 3.0);
    p.setRenderHint(QPainter::Antialiasing);
    if (look.effectCount > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(look.selected ? pal[R::capOnPlate] : pal[R::buttonBg]);
        p.drawRoundedRect(Q, radius, radius);
        p.setRenderHint(QPainter::Antialiasing, false);
        const QString count = QString::number(look.effectCount), suffix = QStringLiteral(" FX");
        const int wc = f.m2.horizontalAdvance(count), ws = f.m3.horizontalAdvance(suffix);
        // Count and suffix use different fonts, so they are measured apart and centred as a pair.
        // With Q starting at 4 and 52 wide, a 7 px count and an 18 px suffix start at int(4 +
        // 13.5) = 17.
        const int left = int(Q.left() + (Q.width() - ws - wc) / 2);
        p.setFont(f.f2);
        p.setPen(pal[R::textBright]);
        p.drawText(QRectF(left, Q.top(), wc + 1, Q.height()), Qt::AlignLeft | Qt::AlignVCenter, count);
        p.setFont(f.f3);
        p.setPen(pal[R::textMuted]);
        p.drawText(QRectF(left + wc, Q.top(), ws + 1, Q.height()), Qt::AlignLeft | Qt::AlignVCenter, suffix);
    } else {
        QPen pen(pal[R::border], 1);
        pen.setStyle(Qt::DashLine);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // The half-pixel inset puts the 1 px pen on pixel centres; on whole coordinates
        // antialiasing would smear it over two pixels.
        p.drawRoundedRect(Q.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setFont(f.f3);
        p.setPen(pal[R::textMuted]);
        p.drawText(Q, Qt::AlignCenter, QStringLiteral("No FX"));
    }
}

// Fills the block between the plate and the controls. The master shows its effect pill and, while
// a clip is latched, "Clear clip" in place of the source line; it returns before source, VCA
// offset and sends are considered.
void paintInfoLines(QPainter& p, const QRect& A, const StripLook& look)
{
    const ThemePalette& pal = currentPalette();
    const Fonts& f = fonts();
    p.setFont(f.f3);
    if (look.master) {
        paintFxPill(p, A, look);
        if (look.clipLatched) {
            const QRectF pill(A.left() + 4, A.top(), A.width() - 8, 17);
            const double radius = shapeOr(4, 3.0);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(mixColors(pal[R::surfaceRaised], pal[R::meterHigh], look.hovered ? 0.3 : 0.22));
            p.drawRoundedRect(pill, radius, radius);
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setFont(f.f3);
            p.setPen(pal[R::meterHigh]);
            p.drawText(pill, Qt::AlignCenter, QStringLiteral("Clear clip"));
        }
        return;
    }
    const QRect L(A.left() + 6, A.top(), A.right() - A.left() - 11, 15);
    QString right;
    // The text has one decimal, so a smaller offset would read as 0.0. A visible offset takes the
    // right-hand slot and hides the send count.
    if (std::abs(look.vcaOffsetDb) >= 0.05)
        right = QStringLiteral("VCA %1").arg(QString::number(look.vcaOffsetDb, 'f', 1));
    else if (look.sendCount >= 1)
        right = QString(QChar(0x2192)) + QString::number(look.sendCount);
    const int w = right.isEmpty() ? 0 : f.m3.horizontalAdvance(right);
    p.setRenderHint(QPainter::Antialiasing, false);
    if (!right.isEmpty()) {
        p.setPen(pal[R::textMuted]);
        p.drawText(L, Qt::AlignRight | Qt::AlignVCenter, right);
    }
    QString left = look.sourceText;
    // Groups and VCAs lead with their role, as in "Group - Drums", or show the role alone when
    // there is no source text.
    if (look.role == 1 || look.role == 2)
        left = left.isEmpty() ? roleLabel(look.role) : roleLabel(look.role) + QStringLiteral(" - ") + left;
    if (!left.isEmpty()) {
        // The right-hand text is measured first because the left one yields to it: on a 68 px line
        // with 20 px at the right, 44 px remain after the 4 px gap.
        const int room = std::max(0, L.width() - (w >= 1 ? w + 4 : 0));
        p.setPen(look.inUse || look.master ? pal[R::textSecondary] : pal[R::textMuted]);
        p.drawText(L, Qt::AlignLeft | Qt::AlignVCenter, f.m3.elidedText(left, Qt::ElideRight, room));
    }
    paintFxPill(p, A, look);
}

} // namespace stripview

void MixerStrip::paintEvent(QPaintEvent* event)
{
    // A bare strip has no record and paints nothing. Both paint routines dereference state
    // unchecked and rely on this test.
    if (!state)
        return;
    // Declared before the painter, so it is destroyed after it and outlives all the drawing. The
    // cast makes the area a 64-bit product.
    const PerfPaintScope perf(PerfView::Mixer, std::int64_t(width()) * height());
    QPainter p(this);
    if (detailed)
        paintDetailed(p, event->rect());
    else
        paintClassic(p);
}

// Sets just the fields bodyColour reads, so the result matches the body paintStrip draws. It
// tolerates a null record, which counts as not master.
QColor MixerStrip::detailedBodyColour() const
{
    stripview::StripLook look;
    look.master = state && state->isMaster;
    look.selected = selected;
    look.hovered = hovered;
    look.inUse = inUse;
    return stripview::bodyColour(look);
}

// Repaints the whole strip whatever was exposed. The body is translucent, and the master's is more
// opaque than the others'.
void MixerStrip::paintClassic(QPainter& p)
{
    const ThemePalette& pal = currentPalette();
    const bool master = state->isMaster;
    p.setRenderHint(QPainter::Antialiasing);
    // The 1 px inset leaves room for the outer half of the border pen, which would otherwise be
    // cut off at the widget's edge.
    const QRectF Rc = QRectF(rect()).adjusted(1, 1, -1, -1);
    QLinearGradient body(Rc.topLeft(), Rc.bottomLeft());
    body.setColorAt(0, alpha(pal[R::surfaceRaised], master ? 240 : 210));
    body.setColorAt(0.5, alpha(pal[R::panelBg], master ? 240 : 205));
    body.setColorAt(1, alpha(pal[R::panelBgAlt], master ? 245 : 220));
    QPen border;
    if (selected)
        border = QPen(pal[R::accent], 1.8);
    else if (hovered || dropTarget)
        border = QPen(alpha(pal[R::accent], 200), 1.4);
    else
        border = QPen(alpha(pal[R::border], 150), 1.0);
    // This pass lays a wide, faint accent stroke beneath the border. It also fills the body, so a
    // selected strip is filled twice and looks denser: alpha 205 laid twice comes to about 245.
    if (selected) {
        p.setPen(QPen(alpha(pal[R::accent], 70), 3.5));
        p.setBrush(body);
        p.drawRoundedRect(Rc, 9, 9);
    }
    p.setPen(border);
    p.setBrush(body);
    p.drawRoundedRect(Rc, 9, 9);

    // The gradient ends fully transparent after 18 px and stays so beyond, so filling the whole
    // panel with it brightens just the top.
    QLinearGradient sheen(0, Rc.top(), 0, Rc.top() + 18);
    sheen.setColorAt(0, alpha(pal[R::textBright], hovered || selected ? 26 : 14));
    sheen.setColorAt(1, alpha(pal[R::textBright], 0));
    p.setPen(Qt::NoPen);
    p.setBrush(sheen);
    p.drawRoundedRect(Rc.adjusted(1, 1, -1, 0), 9, 9);

    // An empty hook or the master yields an invalid colour. The side bar then uses the accent for
    // the master or a faint border tone for other strips.
    const QColor track = trackColourHook && !master ? trackColourHook(state->trackId) : QColor();
    QColor c1, c2;
    const bool lit = hovered || selected;
    if (master || track.isValid()) {
        const QColor base = master ? pal[R::accent] : track;
        c1 = alpha(base, lit ? 255 : 225);
        c2 = alpha(base, lit ? 190 : 150);
    } else {
        c1 = c2 = alpha(pal[R::border], 90);
    }
    const QRectF bar(Rc.left() + 1.5, Rc.top() + 4, 3, Rc.height() - 8);
    QLinearGradient barFill(bar.topLeft(), bar.bottomLeft());
    barFill.setColorAt(0, c1);
    barFill.setColorAt(1, c2);
    p.setBrush(barFill);
    p.drawRoundedRect(bar, 1.5, 1.5);

    // Role marks fall back to the accent when the track has no colour: a solid line for a group, a
    // dashed line and inner frame for a VCA.
    const QColor mark = track.isValid() ? track : pal[R::accent];
    const double y = Rc.top() + 10;
    if (role == 1) {
        p.setBrush(alpha(mark, 170));
        p.drawRoundedRect(QRectF(Rc.left() + 9, y, Rc.right() - 7 - (Rc.left() + 9), 2), 1, 1);
    } else if (role == 2) {
        QPen dash(alpha(mark, 190), 1.6);
        dash.setStyle(Qt::DashLine);
        p.setPen(dash);
        p.drawLine(QPointF(Rc.left() + 9, y), QPointF(Rc.right() - 7, y));
        QPen frame(alpha(mark, 90), 1.2);
        frame.setStyle(Qt::DashLine);
        p.setPen(frame);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(Rc.adjusted(2.5, 2.5, -2.5, -2.5), 7, 7);
    }
    if (dropTarget) {
        QPen dash(pal[R::accent], 1.6);
        dash.setStyle(Qt::DashLine);
        p.setPen(dash);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(Rc.adjusted(2, 2, -2, -2), 7, 7);
    }
}

// Gathers record and widget state into one StripLook, so the stripview functions need no access to
// the strip. The body goes first because it would cover the text lines.
void MixerStrip::paintDetailed(QPainter& p, const QRect& exposed)
{
    stripview::StripLook look;
    look.master = state->isMaster;
    // Track ids count from zero, so id 0 is shown as 1. The master's 0 suppresses the number.
    look.number = look.master ? 0 : state->trackId + 1;
    look.name = state->name;
    look.colour = trackColourHook && !look.master ? trackColourHook(state->trackId) : QColor();
    look.selected = selected;
    look.hovered = hovered;
    look.muted = state->muted;
    look.dropTarget = dropTarget;
    look.inUse = inUse;
    look.role = look.master ? 0 : role;
    look.vcaOffsetDb = vcaOffsetDb;
    look.sourceText = sourceText;
    look.sendCount = int(state->sends.size());
    // -1 means no cached count yet, so the number of inserts stands in; a cached 0 is valid and
    // shows "No FX".
    look.effectCount = cachedFxCount >= 0 ? cachedFxCount : int(state->inserts.size());
    look.outputText = outputText;
    look.clipLatched = masterClipLatched;
    stripview::paintStrip(p, rect(), look, exposed);
    // The child widget supplies only the vertical position and height; the text spans the full
    // strip width. Skipping unexposed lines keeps meter repaints cheap.
    if (stripLines && exposed.intersects(stripLines->geometry()))
        stripview::paintInfoLines(p, QRect(0, stripLines->y(), width(), stripLines->height()), look);
    if (!outputText.isEmpty() && stripOut && exposed.intersects(stripOut->geometry())) {
        const ThemePalette& pal = currentPalette();
        const QRect line(0, stripOut->y(), width(), stripOut->height());
        const auto& f = stripview::fonts();
        p.setFont(f.f3);
        p.setPen(pal[R::textSecondary]);
        const QString text = QString(QChar(0x2192)) + QLatin1Char(' ') + outputText;
        p.drawText(QRect(line.x() + 6, line.y(), line.width() - 12, line.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   f.m3.elidedText(text, Qt::ElideRight, line.width() - 12));
    }
}
