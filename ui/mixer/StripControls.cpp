/*
 * Implements and paints a mixer strip's volume fader and its pan and width knobs. Mouse and wheel
 * input becomes a value that is limited, compared with the stored one and, if it differs, kept,
 * repainted and signalled; the plain setters skip the signal. Painting tries the skin's picture
 * first, and the skin helpers return false before drawing anything, so the caller can fall back to
 * the detailed or classic drawing. The knobs share one base class for value, drag and paint, while
 * the subclasses supply range, tool tip, look and popup.
 */
#include "ui/mixer/StripControls.h"

#include "ui/editors/surfaces/ControlSurface.h"
#include "ui/kit/BigKnob.h"
#include "ui/kit/HoverTips.h"
#include "ui/kit/MixerPaint.h"
#include "ui/skin/SkinRequest.h"
#include "ui/skin/SkinRuntime.h"
#include "ui/theme/Icons.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemePalette.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSvgRenderer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using R = PaletteRole;

// The top of the fader as a linear gain: 6 dB is 10^(6/20) = 10^0.3, about 1.995. The dB limits of
// 6.0 in setFromY and wheelEvent must agree with it.
float faderMaxGain()
{
    static const float g = float(std::pow(10.0, 0.3));
    return g;
}

namespace {

// Device pixels per logical pixel of the paint target, so that skin pictures are requested at the
// target's real resolution; 1.0 when the painter has no device.
double painterRatio(const QPainter& p)
{
    return p.device() ? p.device()->devicePixelRatioF() : 1.0;
}

} // namespace

// ---------------------------------------------------------------- fader

MixerFader::MixerFader(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("VolumeFader"));
    setFixedWidth(30);
    setMinimumHeight(130);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Volume (double-click for 0 dB)"));
}

QSize MixerFader::sizeHint() const
{
    return { 30, 130 };
}

// The height is held at 0 when the widget is too short for any travel, so callers don't get a
// negative rectangle.
QRect MixerFader::travel() const
{
    const int t = travelTop();
    return QRect(0, t, width(), std::max(0, travelBottom() - t));
}

// The shared way in for setGain, driveGain, drags and the wheel. It limits the gain to
// 0..faderMaxGain() and returns true only if the stored value changed, which is what callers use
// to decide whether to signal.
bool MixerFader::store(float gain)
{
    // The lower clamp comes first so that NaN becomes 0.
    gain = !(gain > 0.0f) ? 0.0f : std::min(gain, faderMaxGain());
    // qFuzzyCompare is relative and can't match 0 with a value merely close to it, so both sides
    // are moved up by 1.
    if (qFuzzyCompare(m_gain + 1.0f, gain + 1.0f))
        return false;
    m_gain = gain;
    update();
    return true;
}

// Takes a value from outside without a signal, so a listener that writes the gain back doesn't
// start a loop.
void MixerFader::setGain(float gain)
{
    store(gain);
}

// Same as setGain, but signals a real change. The signal carries m_gain, the limited value, rather
// than the argument.
void MixerFader::driveGain(float gain)
{
    if (store(gain))
        emit gainChanged(m_gain);
}

double MixerFader::valueDb() const
{
    // The logarithm of 0 is minus infinity, so gains up to 0.0001 (-80 dB) are answered with the
    // fixed silence value.
    if (m_gain <= 0.0001f)
        return kFaderSilenceDb;
    return std::clamp(20.0 * std::log10(double(m_gain)), kFaderMinDb, kFaderMaxDb);
}

// Maps -60..+6 dB linearly onto the travel, bottom to top. With a travel from 10 to 120, 0 dB
// gives 60/66 = 0.909 and so y = 120 - 0.909 * 110 = 20. Values outside the range rest at the
// ends.
double MixerFader::capCentreY(double db) const
{
    const double T = travelTop(), B = travelBottom();
    return B - std::clamp((db + 60.0) / 66.0, 0.0, 1.0) * (B - T);
}

// The inverse of capCentreY; the 60 and 66 must stay the same in both or the cap drifts away from
// the pointer. With a travel from 10 to 120, y = 20 gives t = 0.909, 0 dB and a gain of 1.
void MixerFader::setFromY(double y)
{
    const double T = travelTop(), B = travelBottom();
    float g = faderMaxGain();
    // Also keeps the division below from running with a zero travel.
    if (T < B) {
        const double t = std::clamp((B - y) / (B - T), 0.0, 1.0);
        const double db = 66.0 * t - 60.0;
        // The bottom of the travel means true silence, not the gain of 0.001 that -60 dB would
        // give.
        g = t <= 0.0 || db <= -60.0 ? 0.0f : float(std::pow(10.0, std::clamp(db, -60.0, 6.0) / 20.0));
    }
    if (store(g))
        emit gainChanged(m_gain);
}

// Chooses between three looks: classic, detailed, and detailed with the artwork cap, which also
// needs the look option to hold. The cap size set here is used for the skinned and the classic
// cap.
void MixerFader::setLook(bool on)
{
    const bool art = on && theme::lookTestHolds(u"mixerFader.cap=artwork");
    // Both flags are compared because the look option can change while the detailed look stays on.
    if (on == detailed && art == artwork)
        return;
    detailed = on;
    artwork = art;
    if (artwork) {
        capWidth = 20;
        capHeight = 45;
    } else if (detailed) {
        capWidth = 22;
        capHeight = 12;
    } else {
        capWidth = 30;
        capHeight = 30;
    }
    update();
}

void MixerFader::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // Sent before the gain moves, so a listener can still read the old value or begin a new edit.
    emit pressed();
    m_dragging = true;
    setFromY(event->position().y());
    event->accept();
}

void MixerFader::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging)
        return QWidget::mouseMoveEvent(event);
    setFromY(event->position().y());
    event->accept();
}

void MixerFader::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}

void MixerFader::mouseDoubleClickEvent(QMouseEvent*)
{
    // Bypasses store(), so gainChanged is sent even if the gain is already 1. The first click of
    // the pair has already moved the fader to the pointer; this puts it at 0 dB.
    m_gain = 1.0f;
    update();
    emit gainChanged(1.0f);
}

void MixerFader::wheelEvent(QWheelEvent* event)
{
    // A usual wheel notch is 120 units, which makes one step, and one step is 1 dB.
    const double steps = event->angleDelta().y() / 120.0;
    // A purely horizontal scroll has no vertical part; ignoring it lets the parent widget handle
    // it.
    if (std::abs(steps) <= 1e-12)
        return event->ignore();
    // Starting no lower than -60 means one notch up from silence lands on -59 dB, and stepping
    // back down to -60 gives a gain of 0 again.
    const double db = std::clamp(std::max(-60.0, valueDb()) + steps, -60.0, 6.0);
    const float g = db <= -60.0 ? 0.0f : float(std::pow(10.0, db / 20.0));
    if (store(g))
        emit gainChanged(m_gain);
    // Accepted even at an end stop, so a surrounding scroll area doesn't start moving once the
    // fader can go no further.
    event->accept();
}

void MixerFader::enterEvent(QEnterEvent*)
{
    hovered = true;
    update();
}

void MixerFader::leaveEvent(QEvent*)
{
    hovered = false;
    update();
}

void MixerFader::paintEvent(QPaintEvent*)
{
    const ThemePalette& pal = currentPalette();
    QPainter p(this);
    const int T = travelTop(), B = travelBottom();
    const double y = capCentreY(valueDb());
    // The skinned, artwork and detailed drawings use this whole-pixel position to stay sharp; the
    // classic drawing uses the fractional y.
    const int yi = int(std::lround(y));
    const bool skinTrack = skinparts::slotIsSkinned(14);
    // The artwork cap takes precedence over a skinned cap, while a skinned track can still lie
    // under it.
    const bool skinCapOn = (!detailed || !artwork) && skinparts::slotIsSkinned(15);
    const FaderLook look { detailed ? QStringLiteral("detailed") : QStringLiteral("classic"), true, selected, false };
    // The classic look lights the part below the cap on every strip, the detailed look only on the
    // selected one.
    const bool showLit = detailed ? selected : true;
    bool trackDrawn = false;
    if (skinTrack)
        trackDrawn = paintSkinnedFaderTrack(p, look, QRectF(0, T, width(), B - T < 1 ? 0 : B - T), width(),
                                            QRectF(0, yi, width(), std::max(0, B - yi)), showLit, true);
    // Reached both when the track has no skin and when its picture failed to render.
    if (!trackDrawn) {
        if (detailed && artwork) {
            p.fillRect(QRect(width() / 2 - 1, T, 2, std::max(0, B - T)), pal[R::sliderGroove]);
            if (selected && yi < B)
                p.fillRect(QRect(width() / 2 - 1, yi, 2, B - yi), pal[R::accentDim]);
        } else if (detailed) {
            stripview::paintFaderTrack(p, width(), T, B, yi, selected);
        } else {
            p.setRenderHint(QPainter::Antialiasing);
            QColor edge = pal[R::border];
            edge.setAlpha(180);
            p.setPen(QPen(edge, 1));
            p.setBrush(pal[R::sliderGroove]);
            p.drawRoundedRect(QRectF(width() * 0.5 - 3, T, 6, B - T), 3, 3);
            // With the cap at the bottom there is no lit part, and the gradient would have no
            // length.
            if (y < B) {
                QLinearGradient g(0, y, 0, B);
                g.setColorAt(0, pal[R::sliderFill]);
                g.setColorAt(1, pal[R::accentDim]);
                p.setPen(Qt::NoPen);
                p.setBrush(g);
                p.drawRoundedRect(QRectF(width() * 0.5 - 3, y, 6, B - y), 3, 3);
            }
            p.setRenderHint(QPainter::Antialiasing, false);
        }
    }
    if (skinCapOn) {
        const QString state = m_dragging ? QStringLiteral("pressed") : hovered ? QStringLiteral("hover") : QStringLiteral("rest");
        if (paintSkinnedFaderCap(p, look, state, QRectF((width() - capWidth) / 2, yi - capHeight / 2, capWidth, capHeight)))
            return;
    }
    if (detailed && artwork) {
        const auto renderer = cachedSvgRenderer(themedIcon(QStringLiteral("mixer-fader.svg")));
        if (!renderer)
            return;
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setOpacity(hovered ? 1.0 : 0.94);
        // The picture is about 26.9 by 54.3 and centred across the width. Its top is 22.6 above
        // the cap position and its bottom 31.7 below, so the point that marks the value lies above
        // the picture's middle.
        renderer->render(&p, QRectF(width() / 2.0 - 94.0 / 7, yi - 158.0 / 7, 188.0 / 7, 380.0 / 7));
        p.setOpacity(1.0);
    } else if (detailed) {
        stripview::paintFaderCap(p, width(), yi, selected, hovered);
    } else {
        p.setRenderHint(QPainter::Antialiasing);
        ControlSurface::paintFaderCap(p, QRectF(width() * 0.5 - capWidth * 0.5, y - capHeight * 0.5, capWidth, capHeight),
                                      pal[R::knobBody], pal[R::accent], hovered);
    }
}

// ---------------------------------------------------------------- shading

namespace {

// Returns the result of scaleLightness by value, so that shades can be written inline; factors
// below 1 are used for the darker parts and above 1 for the lighter ones.
QColor scaled(const QColor& c, double k)
{
    QColor out;
    scaleLightness(out, c, k);
    return out;
}

} // namespace

// Paints in layers: shadow, body gradient, side shading, ridges, centre band with the accent line,
// then rim and outline. Later layers cover earlier ones, so the order matters.
void ControlSurface::paintFaderCap(QPainter& p, const QRectF& R0, const QColor& body, const QColor& accent, bool hovered)
{
    const double h = R0.height();
    const double r = std::min(0.1 * h, 3.5);
    QPainterPath path;
    path.addRoundedRect(R0, r, r);
    // Drawn before the clip is set, because the shadow has to reach outside the cap.
    paintSoftShadow(p, path, std::max(2.0, 0.13 * h), 4, 0.34);
    p.save();
    p.setPen(Qt::NoPen);
    const QColor base = hovered ? scaled(body, 1.1) : body;
    QLinearGradient grad;
    knobBodyGradient(grad, R0, base);
    p.fillPath(path, grad);
    p.setClipPath(path);
    // Lets the body gradient show through the sideways shading; opacity goes back to full before
    // the ridges.
    p.setOpacity(0.55);
    QLinearGradient side(R0.topLeft(), R0.topRight());
    side.setColorAt(0, scaled(body, 0.74));
    side.setColorAt(0.27, scaled(body, 1.02));
    side.setColorAt(0.72, scaled(body, 1.3));
    side.setColorAt(1, scaled(body, 0.7));
    p.fillRect(R0, side);
    p.setOpacity(1.0);
    // Ridge spacing is a ninth of the height but at least 3. A cap 30 high gets 3.33, so the loop
    // draws eight pairs of a dark line with a light one beneath, the last dark line at 26.7.
    const double s = std::max(h / 9.0, 3.0);
    const QColor dark = scaled(body, 0.48), light = scaled(body, 1.42);
    for (double y = R0.top() + s; y < R0.bottom() - s / 2; y += s) {
        p.setPen(QPen(dark, 1));
        p.drawLine(QPointF(R0.left() + 1, y), QPointF(R0.right() - 1, y));
        p.setPen(QPen(light, 1));
        p.drawLine(QPointF(R0.left() + 1, y + 1), QPointF(R0.right() - 1, y + 1));
    }
    const double c = R0.center().y();
    // Covers the ridges around the middle so that the accent line, which marks the value, stands
    // on a plain band.
    p.fillRect(QRectF(R0.left(), c - 2, R0.width(), 4), scaled(body, 0.38));
    p.setPen(QPen(accent, 1.6));
    p.drawLine(QPointF(R0.left() + 2, c), QPointF(R0.right() - 2, c));
    // Drops the clip before the outline is drawn; otherwise the outer half of its stroke would be
    // cut off.
    p.restore();
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(scaled(body, 1.6), 1));
    p.drawLine(QPointF(R0.left() + r, R0.top() + 0.5), QPointF(R0.right() - r, R0.top() + 0.5));
    p.setPen(QPen(QColor(0, 0, 0, 140), 1));
    p.drawPath(path);
}

namespace stripview {

// A groove 2 pixels wide; antialiasing is off so that its edges stay sharp. The part from the cap
// down is coloured only when selected.
void paintFaderTrack(QPainter& p, int width, int top, int bottom, int capY, bool selected)
{
    const ThemePalette& pal = currentPalette();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRect(width / 2 - 1, top, 2, std::max(0, bottom - top)), pal[R::sliderGroove]);
    if (selected && capY < bottom)
        p.fillRect(QRect(width / 2 - 1, capY, 2, bottom - capY), pal[R::accentDim]);
}

// The cap is 22 by 12 around capY, the size MixerFader::setLook stores for this look; change both
// together. For a width of 30 the left edge is 15 - 11 = 4.
void paintFaderCap(QPainter& p, int width, int capY, bool selected, bool hovered)
{
    const ThemePalette& pal = currentPalette();
    QColor cap = selected ? mixColors(pal[R::buttonPressed], pal[R::accent], 0.3) : pal[R::buttonPressed];
    if (hovered)
        cap = cap.lighter(110);
    const int left = width / 2 - 11;
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(cap);
    p.drawRoundedRect(QRectF(left, capY - 6, 22, 12), 2, 2);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.fillRect(QRect(left + 2, capY - 6, 18, 1), mixColors(cap, pal[R::textBright], 0.18));
    p.fillRect(QRect(left + 4, capY, 14, 1), pal[R::textBright]);
}

// Draws a ring, an arc from the origin o to the value v, the disc and a pointer. Both values run
// from 0 to 1 over a 270 degree sweep that starts at the lower left.
void paintKnob(QPainter& p, const QRectF& rect, double v, double o, bool hovered)
{
    const ThemePalette& pal = currentPalette();
    const double s = std::min(rect.width(), rect.height()) - 2;
    const QRectF Q(rect.center().x() - s / 2, rect.center().y() - s / 2, s, s);
    const QRectF I = Q.adjusted(3, 3, -3, -3);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF ring = Q.adjusted(1, 1, -1, -1);
    QPen well(pal[R::trackMeterWell], 2);
    well.setCapStyle(Qt::FlatCap);
    p.setPen(well);
    p.setBrush(Qt::NoBrush);
    // drawArc takes sixteenths of a degree, counted anticlockwise from three o'clock, so the
    // negative span runs clockwise.
    p.drawArc(ring, 225 * 16, -270 * 16);
    const double cv = std::clamp(v, 0.0, 1.0), co = std::clamp(o, 0.0, 1.0);
    // Leaves out the arc when the value is practically at the origin. For v = 0.75 and o = 0.5 it
    // starts at 90 degrees, the top, and ends at 22.5.
    if (std::abs(v - o) > 0.004) {
        QPen arc(pal[R::accent], 2);
        arc.setCapStyle(Qt::FlatCap);
        p.setPen(arc);
        const double a0 = 225 - 270 * co, a1 = 225 - 270 * cv;
        p.drawArc(ring, int(std::lround(a0 * 16)), int(std::lround((a1 - a0) * 16)));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(hovered ? pal[R::buttonHover] : pal[R::buttonBg]);
    p.drawEllipse(I);
    const double th = (225 - 270 * cv) * M_PI / 180.0;
    const double r = I.width() / 2;
    // The sine is negated because y grows downwards on screen; v = 0.5 gives 90 degrees and a
    // pointer straight up.
    const QPointF c = I.center(), dir(std::cos(th), -std::sin(th));
    QPen pointer(pal[R::textStandard], 1.6);
    pointer.setCapStyle(Qt::RoundCap);
    p.setPen(pointer);
    p.drawLine(c + 0.3 * r * dir, c + 0.82 * r * dir);
}

} // namespace stripview

// ---------------------------------------------------------------- skin parts

namespace {

// The facts that track and cap requests share, so both skin parts are asked for the same style and
// state of the strip.
void addFaderFacts(skinparts::Request& rq, const FaderLook& look)
{
    rq.setText("style", look.style.toUtf8());
    rq.setText("orientation", look.vertical ? "vertical" : "horizontal");
    rq.setFlag("selected", look.selected);
    rq.setFlag("muted", look.muted);
}

} // namespace

// Paints the track from stretchable pictures and returns false, with nothing drawn, if the slot
// has no skin or a needed picture fails. showLit adds the lit picture within lit; drawRest can be
// off when only that part is wanted.
bool paintSkinnedFaderTrack(QPainter& p, const FaderLook& look, const QRectF& track, int thickness, const QRectF& lit,
                            bool showLit, bool drawRest)
{
    if (!skinparts::slotIsSkinned(14))
        return false;
    auto request = [&](const char* state) {
        skinparts::Request rq;
        rq.slot = 14;
        // The picture is only 24 long in the fader's direction: two ends of 8 that keep their
        // shape and a middle of 8 that is stretched to the track's length.
        rq.width = look.vertical ? thickness : 24;
        rq.height = look.vertical ? 24 : thickness;
        rq.ratio = painterRatio(p);
        rq.setText("state", state);
        addFaderFacts(rq, look);
        const double in[4] = { look.vertical ? 0.0 : 8.0, look.vertical ? 8.0 : 0.0, look.vertical ? 0.0 : 8.0,
                               look.vertical ? 8.0 : 0.0 };
        rq.setNumber("insetLeft", in[0]);
        rq.setNumber("insetTop", in[1]);
        rq.setNumber("insetRight", in[2]);
        rq.setNumber("insetBottom", in[3]);
        return rq;
    };
    QPixmap rest, litPicture;
    // Every needed picture is rendered before the first one is painted, so a failure can't leave
    // half a track under the fallback drawing.
    if (!request("rest").render(rest))
        return false;
    if (showLit && !request("lit").render(litPicture))
        return false;
    const double l = look.vertical ? 0 : 8, t = look.vertical ? 8 : 0;
    if (drawRest)
        skinparts::paintNineSlice(p, rest, track, l, t, l, t);
    if (showLit && !lit.isEmpty()) {
        p.save();
        // The lit picture is laid over the whole track and then clipped, so its ends and texture
        // line up with the rest picture wherever the cap stands.
        p.setClipRect(lit, Qt::IntersectClip);
        skinparts::paintNineSlice(p, litPicture, track, l, t, l, t);
        p.restore();
    }
    return true;
}

bool paintSkinnedFaderCap(QPainter& p, const FaderLook& look, const QString& state, const QRectF& cap)
{
    if (!skinparts::slotIsSkinned(15))
        return false;
    skinparts::Request rq;
    rq.slot = 15;
    rq.width = int(std::lround(cap.width()));
    rq.height = int(std::lround(cap.height()));
    rq.ratio = painterRatio(p);
    rq.setText("state", state.toUtf8());
    addFaderFacts(rq, look);
    QPixmap picture;
    if (!rq.render(picture))
        return false;
    p.drawPixmap(cap, picture, QRectF(picture.rect()));
    return true;
}

// Draws a body, a lit sector and a rotated indicator in the largest centred square. Both knob
// slots must be skinned; otherwise, or if a picture fails, it returns false before painting.
bool paintSkinnedKnob(QPainter& p, const QRectF& rect, const KnobLook& look, double v, bool hovered)
{
    if (!skinparts::slotIsSkinned(16) || !skinparts::slotIsSkinned(17))
        return false;
    const double ratio = painterRatio(p);
    const int e = int(std::lround(std::min(rect.width(), rect.height())));
    if (e <= 0)
        return false;
    // The distance from the middle position, -0.5 to 0.5; the lit sector starts from the middle
    // for every knob drawn here.
    const double d = std::clamp(v, 0.0, 1.0) - 0.5;
    const bool needLit = std::abs(d) > 0.004;
    auto request = [&](int slot, double r, const char* state) {
        skinparts::Request rq;
        rq.slot = slot;
        rq.width = e;
        rq.height = e;
        rq.ratio = r;
        rq.setText("state", state);
        rq.setText("style", look.style.toUtf8());
        rq.setText("role", look.role.toUtf8());
        rq.setNumber("dial", look.dial);
        rq.setNumber("sweep", look.sweep);
        return rq;
    };
    const char* state = hovered ? "hover" : "rest";
    QPixmap body, indicator, lit;
    // The indicator is rendered at twice the resolution because it is rotated when drawn, which
    // would blur a picture with no pixels to spare.
    if (!request(16, ratio, state).render(body) || !request(17, 2 * ratio, state).render(indicator))
        return false;
    if (needLit && !request(16, ratio, "lit").render(lit))
        return false;
    const QRectF sq(rect.center().x() - e / 2.0, rect.center().y() - e / 2.0, e, e);
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawPixmap(sq, body, QRectF(body.rect()));
    // Degrees clockwise from the top. With a sweep of 135, v = 0.75 gives d = 0.25 and a = 67.5;
    // the ends give -135 and 135.
    const double a = 2 * d * look.sweep;
    if (needLit) {
        QPainterPath pie;
        pie.moveTo(sq.center());
        // The ellipse is twice the square's size, so the sector reaches past the corners and
        // doesn't trim the lit picture. Qt counts arc angles anticlockwise, hence the minus.
        pie.arcTo(sq.adjusted(-e / 2.0, -e / 2.0, e / 2.0, e / 2.0), 90, -a);
        pie.closeSubpath();
        p.save();
        p.setClipPath(pie, Qt::IntersectClip);
        p.drawPixmap(sq, lit, QRectF(lit.rect()));
        p.restore();
    }
    if (std::abs(a) > 1e-9) {
        // Moves the origin to the knob's centre and back, so the rotation turns the indicator in
        // place.
        p.translate(sq.center());
        p.rotate(a);
        p.translate(-sq.center());
    }
    p.drawPixmap(sq, indicator, QRectF(indicator.rect()));
    p.restore();
    return true;
}

// ---------------------------------------------------------------- knobs

QString panToolTip(float pan)
{
    const int n = int(std::lround(std::abs(pan) * 100.0));
    // Tests the rounded number, not the pan, so -0.004 reads as centred instead of "0 Left"; -0.35
    // reads "35 Left".
    if (n == 0)
        return QStringLiteral("Pan: Center");
    return QStringLiteral("Pan: %1 %2").arg(n).arg(pan < 0 ? QStringLiteral("Left") : QStringLiteral("Right"));
}

// Turns typed text into a pan: "c..." is 0, and an "l" or a minus sign means left. On failure it
// returns false and leaves out untouched. The result isn't limited to -1..1 here.
bool parsePanText(const QString& text, double& out)
{
    const QString t = text.trimmed().toLower();
    if (t.startsWith(QLatin1Char('c'))) {
        out = 0.0;
        return true;
    }
    double n = 0.0;
    if (!parseLeadingNumber(t, n))
        return false;
    const double sign = t.contains(QLatin1Char('l')) || n < 0 ? -1.0 : 1.0;
    // The sign is applied to the absolute number, so "35 l", "-35" and "-35 l" all give -0.35.
    out = std::abs(n) * sign / 100.0;
    return true;
}

// Reads a percentage, so 150 gives 1.5; text that starts with "m" gives 0, which the popup shows
// as "Mono". The result isn't limited to the knob's range here.
bool parseWidthText(const QString& text, double& out)
{
    const QString t = text.trimmed();
    if (t.startsWith(QLatin1Char('m')) || t.startsWith(QLatin1Char('M'))) {
        out = 0.0;
        return true;
    }
    double n = 0.0;
    if (!parseLeadingNumber(t, n))
        return false;
    out = n / 100.0;
    return true;
}

StripKnob::StripKnob(float minimum, float maximum, float reset, QWidget* parent)
    : QWidget(parent), m_min(minimum), m_max(maximum), m_reset(reset), m_value(reset)
{
    setCursor(Qt::SizeVerCursor);
    hovertip::markLive(this);
}

QSize StripKnob::sizeHint() const
{
    // Both knob classes fix their size in the constructor, so the current size is also the wanted
    // one.
    return size();
}

bool StripKnob::same(float a, float b) const
{
    // Moved up by 1 so that qFuzzyCompare works near 0. This suits ranges that don't reach -1;
    // PanKnobWidget overrides it for that reason.
    return qFuzzyCompare(a + 1.0f, b + 1.0f);
}

// The quiet setter: it limits and repaints but neither runs afterChange nor sends valueChanged.
void StripKnob::setValue(float v)
{
    v = std::clamp(v, m_min, m_max);
    if (same(v, m_value))
        return;
    m_value = v;
    update();
}

void StripKnob::changeTo(float v)
{
    // std::clamp passes NaN through, so NaN is replaced by the reset value first.
    v = std::isnan(v) ? m_reset : std::clamp(v, m_min, m_max);
    if (same(v, m_value))
        return;
    // Stored before afterChange runs, because the subclasses read value() there for the tool tip
    // and their own signal. That signal therefore goes out before valueChanged.
    m_value = v;
    afterChange();
    update();
    emit valueChanged(v);
}

void StripKnob::setDetailed(bool on)
{
    if (detailed == on)
        return;
    detailed = on;
    update();
}

void StripKnob::mousePressEvent(QMouseEvent* event)
{
    // Ctrl-click resets and returns without starting a drag, so moving the mouse afterwards
    // doesn't disturb the reset value.
    if (event->modifiers() & Qt::ControlModifier) {
        changeTo(m_reset);
        return;
    }
    dragging = true;
    m_lastPos = event->position();
}

void StripKnob::mouseReleaseEvent(QMouseEvent*)
{
    dragging = false;
}

void StripKnob::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging)
        return;
    // Measured from the last event rather than from the press, so after pushing past an end stop
    // the knob answers at once when the mouse turns back. Upwards is positive, and 100 pixels
    // cover a range of 2.
    const double dy = m_lastPos.y() - event->position().y();
    m_lastPos = event->position();
    changeTo(float(m_value + 0.02 * dy));
}

void StripKnob::mouseDoubleClickEvent(QMouseEvent*)
{
    // Ends any drag before the popup opens, since the popup may receive the mouse events that
    // follow.
    dragging = false;
    openPopup();
}

void StripKnob::wheelEvent(QWheelEvent* event)
{
    // The wheel leaves the knob unchanged and goes on to the parent, so scrolling over a strip
    // can't alter its sound.
    event->ignore();
}

void StripKnob::enterEvent(QEnterEvent*)
{
    hovered = true;
    update();
}

void StripKnob::leaveEvent(QEvent*)
{
    hovered = false;
    update();
}

void StripKnob::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const double v = normalised();
    if (paintSkinnedKnob(p, QRectF(rect()), look(), v, hovered))
        return;
    if (detailed) {
        stripview::paintKnob(p, QRectF(rect()), v, 0.5, hovered);
        return;
    }
    const ThemePalette& pal = currentPalette();
    p.setRenderHint(QPainter::Antialiasing);
    // Matches the dial size in look(): the classic pan dial is the side less 8 and the width dial
    // the side less 6, twice these insets.
    const double inset = look().role == QLatin1String("pan") ? 4 : 3;
    ControlSurface::paintKnob(p, QRectF(rect()).adjusted(inset, inset, -inset, -inset), v, pal[R::knobBody],
                              pal[R::accent], pal[R::knobIndicator], hovered, 135.0);
}

PanKnobWidget::PanKnobWidget(QWidget* parent)
    : StripKnob(-1.0f, 1.0f, 0.0f, parent)
{
    setFixedSize(34, 34);
    setToolTip(QStringLiteral("Pan: Center"));
}

bool PanKnobWidget::same(float a, float b) const
{
    // Pan reaches -1, where an offset of 1 would give 0 and spoil the relative comparison; an
    // offset of 2 keeps both sides between 1 and 3.
    return qFuzzyCompare(a + 2.0f, b + 2.0f);
}

void PanKnobWidget::afterChange()
{
    setToolTip(panToolTip(value()));
    emit panChanged(value());
}

KnobLook PanKnobWidget::look() const
{
    const double m = std::min(width(), height());
    // The dial sizes follow the drawn fallbacks: stripview::paintKnob takes 2 off the side, the
    // classic drawing 4 at each edge. A 34 pixel knob has a dial of 32 or 26.
    return { detailed ? QStringLiteral("detailed") : QStringLiteral("classic"), QStringLiteral("pan"),
             detailed ? m - 2 : m - 8, 135.0 };
}

void PanKnobWidget::openPopup()
{
    bigknob::Spec spec;
    spec.label = QStringLiteral("Pan");
    spec.min = -1.0;
    spec.max = 1.0;
    spec.defaultValue = 0.0;
    spec.value = value();
    spec.bipolar = true;
    spec.wheelStep = 0.05;
    spec.format = [](double v) {
        const int n = int(std::lround(std::abs(v) * 100.0));
        return n == 0 ? QStringLiteral("Center")
                      : QStringLiteral("%1 %2").arg(n).arg(v < 0 ? QStringLiteral("Left") : QStringLiteral("Right"));
    };
    spec.parse = [](const QString& t, double& out) { return parsePanText(t, out); };
    // The popup's callback may run after the knob is gone; the QPointer is then null and the
    // change is dropped.
    QPointer<PanKnobWidget> self(this);
    spec.onChange = [self](double v) {
        if (self)
            self->setPan(float(v));
    };
    bigknob::openFor(this, spec);
}

// Runs from 0 (mono) to 2 (200%) and rests at 1, the middle of the range, so the shared drawing
// from the middle shows no arc at normal width.
WidthKnobWidget::WidthKnobWidget(QWidget* parent)
    : StripKnob(0.0f, 2.0f, 1.0f, parent)
{
    setFixedSize(26, 26);
    setToolTip(QStringLiteral("Stereo width: 100%"));
}

void WidthKnobWidget::afterChange()
{
    setToolTip(QStringLiteral("Stereo width: %1%").arg(std::lround(value() * 100.0)));
    emit widthChanged(value());
}

KnobLook WidthKnobWidget::look() const
{
    const double m = std::min(width(), height());
    return { detailed ? QStringLiteral("detailed") : QStringLiteral("classic"), QStringLiteral("width"),
             detailed ? m - 2 : m - 6, 135.0 };
}

void WidthKnobWidget::openPopup()
{
    bigknob::Spec spec;
    spec.label = QStringLiteral("Stereo Width");
    spec.min = 0.0;
    spec.max = 2.0;
    spec.defaultValue = 1.0;
    spec.value = value();
    spec.wheelStep = 0.05;
    // Tests the rounded percentage, so 0.004 already reads "Mono" and 1.25 reads "125%".
    spec.format = [](double v) {
        const int n = int(std::lround(v * 100.0));
        return n == 0 ? QStringLiteral("Mono") : QStringLiteral("%1%").arg(n);
    };
    spec.parse = [](const QString& t, double& out) { return parseWidthText(t, out); };
    // Guards against the knob being deleted while the popup can still call back, as for pan.
    QPointer<WidthKnobWidget> self(this);
    spec.onChange = [self](double v) {
        if (self)
            self->setWidth(float(v));
    };
    bigknob::openFor(this, spec);
}
