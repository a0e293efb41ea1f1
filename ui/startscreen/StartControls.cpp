/*
 * Turns pointer movement into hover effects, paints small custom widgets and fades a widget in.
 * Enter and leave events start an animation whose valueChanged handler writes one number (a
 * HoverFade's progress, or the button's angle or glow) and asks for a repaint; the paint code
 * reads only that number. A reversal starts from the number already reached, so nothing jumps
 * halfway. The handler keeps the address of its HoverFade, so that record must stay in place as
 * long as its animation lives. The animation preference is consulted each time a movement starts.
 */
#include "ui/startscreen/StartControls.h"

#include "ui/startscreen/StartScreenText.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"
#include "ui/theme/UiPrefs.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QRadialGradient>
#include <QVariantAnimation>

#include <cmath>

namespace startpage {

namespace {

using startscreen::role;

} // namespace

// A full sweep takes the whole time and a partial one its share: entering at progress 0.5 runs 120
// * 0.5 = 60 ms, leaving from 1.0 runs 180 ms.
void animate(HoverFade& fade, bool hovered)
{
    const double v = hovered ? 1.0 : 0.0;
    if (!fade.animation) {
        fade.animation = new QVariantAnimation(fade.owner);
        fade.animation->setEasingCurve(QEasingCurve::OutCubic);
        // The handler captures this address rather than a copy, because progress has to be written
        // where the paint code reads it.
        HoverFade* record = &fade;
        QObject::connect(fade.animation, &QVariantAnimation::valueChanged, fade.animation,
                         [record](const QVariant& value) {
                             record->progress = value.toDouble();
                             if (record->owner)
                                 record->owner->update();
                         });
    }
    // A repeated event for the same goal leaves the running animation alone; restarting it would
    // begin the easing curve again.
    if (fade.animation->state() == QAbstractAnimation::Running && fade.target == v)
        return;
    fade.animation->stop();
    const double distance = std::abs(v - fade.progress);
    // Jumps straight to the goal when there is nothing visible left to travel or animation is off.
    // The repaint is requested by hand, since no valueChanged will follow.
    if (distance < 0.001 || !uiprefs::current().animatePanels) {
        fade.progress = v;
        fade.target = v;
        if (fade.owner)
            fade.owner->update();
        return;
    }
    const double perUnit = hovered ? 120.0 : 180.0;
    fade.target = v;
    fade.animation->setStartValue(fade.progress);
    fade.animation->setEndValue(v);
    // Short distances can round to 0 ms, for example 120 * 0.002 = 0.24, so the length is held at
    // 1 ms or more.
    fade.animation->setDuration(std::max(1, static_cast<int>(std::lround(perUnit * distance))));
    fade.animation->start();
}

// The overlay is a child of the widget it decorates and watches it through an event filter, so the
// widget itself needs no hover code. With a null target it stays without geometry or filter, and
// paints nothing.
HoverBorderFade::HoverBorderFade(QWidget* targetWidget, double cornerRadius, std::function<QColor()> colourFn,
                                 bool hideFocused)
    : QWidget(targetWidget)
    , target(targetWidget)
    , radius(cornerRadius)
    , colour(std::move(colourFn))
    , hideWhileFocused(hideFocused)
{
    // The overlay, not the target, is the owner: it is what each animation step repaints, and it
    // becomes the animation's parent.
    hover.owner = this;
    // Clicks and hover pass through to the target, which the overlay covers completely.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    if (targetWidget) {
        setGeometry(targetWidget->rect());
        raise();
        // A child created after its parent is already visible stays hidden until it is shown
        // explicitly.
        show();
        targetWidget->installEventFilter(this);
    }
}

// Caps the radius at half the shorter side: radius 34 on a 40 by 20 overlay gives 10.
double HoverBorderFade::drawnRadius() const
{
    return std::min(radius, std::min(width(), height()) / 2.0);
}

// Observes the target without consuming anything; the base class result is returned, so the target
// still handles its own events.
bool HoverBorderFade::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == target) {
        switch (event->type()) {
        case QEvent::Enter:
            if (target->isEnabled())
                animate(hover, true);
            break;
        case QEvent::Leave:
            animate(hover, false);
            break;
        case QEvent::Resize:
            setGeometry(target->rect());
            break;
        // A child added later would be stacked above the overlay and cover the outline.
        case QEvent::ChildAdded:
            raise();
            break;
        // paintEvent draws nothing for a disabled target, so the update hides the outline at once.
        // The fade still runs unseen, which brings progress back to 0 before the target is enabled
        // again.
        case QEvent::EnabledChange:
            if (!target->isEnabled())
                animate(hover, false);
            update();
            break;
        // Focus is read at paint time, so a change needs only a repaint.
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            update();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void HoverBorderFade::paintEvent(QPaintEvent*)
{
    if (hover.progress <= 0.001 || !target || !target->isEnabled())
        return;
    if (hideWhileFocused && target->hasFocus())
        return;
    QColor c = colour ? colour() : role(PaletteRole::accent);
    // Scales the colour's own alpha instead of replacing it: alpha 0.5 at progress 0.5 draws at
    // 0.25.
    c.setAlphaF(c.alphaF() * hover.progress);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(c, 1.0));
    p.setBrush(Qt::NoBrush);
    const double r = drawnRadius();
    // The half-pixel inset puts the 1-pixel pen on pixel centres, which keeps straight edges crisp
    // and the whole line inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
}

GlyphButton::GlyphButton(int glyphKind, int glyphSize, QWidget* parent)
    : QToolButton(parent)
    , m_kind(glyphKind)
    , m_glyphSize(glyphSize)
{
    setAttribute(Qt::WA_Hover);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setCursor(Qt::PointingHandCursor);
    m_animation = new QVariantAnimation(this);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    setNaturalDuration(m_animation, m_kind == 0 ? 260 : 180);
    // One animation serves both kinds; the kind decides whether its value is an angle in degrees
    // or a glow from 0 to 1.
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        if (m_kind == 0)
            m_angle = value.toDouble();
        else
            m_glow = value.toDouble();
        update();
    });
}

// Leaves 10 pixels at each side of the glyph and 6 above and below: size 30 gives 50 by 42.
QSize GlyphButton::sizeHint() const
{
    return { m_glyphSize + 20, m_glyphSize + 12 };
}

// Starts from the present angle or glow, so leaving halfway turns back smoothly. Unlike animate(),
// the length is not shortened for a partial distance.
void GlyphButton::moveTowards(double target)
{
    // Set again on each move, so a changed animation preference applies from the next hover on.
    setNaturalDuration(m_animation, m_kind == 0 ? 260 : 180);
    m_animation->stop();
    const double current = m_kind == 0 ? m_angle : m_glow;
    if (m_animation->duration() == 0) {
        (m_kind == 0 ? m_angle : m_glow) = target;
        update();
        return;
    }
    m_animation->setStartValue(current);
    m_animation->setEndValue(target);
    m_animation->start();
}

void GlyphButton::enterEvent(QEnterEvent* event)
{
    QToolButton::enterEvent(event);
    moveTowards(m_kind == 0 ? 90.0 : 1.0);
}

void GlyphButton::leaveEvent(QEvent* event)
{
    QToolButton::leaveEvent(event);
    moveTowards(0.0);
}

void GlyphButton::paintEvent(QPaintEvent* event)
{
    // The base class paints first, which puts the button's background under the glyph.
    QToolButton::paintEvent(event);
    QColor colour = isDown() ? role(PaletteRole::accent)
        : underMouse()       ? role(PaletteRole::textActive)
                             : role(PaletteRole::textSecondary);
    const double side = m_glyphSize * (m_kind == 1 ? 0.8 : 0.86);
    const QPointF centre = QRectF(rect()).center();
    const double r = side / 2.0;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_kind == 1) {
        const QColor bright = role(PaletteRole::accentBright);
        if (m_glow > 0.001) {
            QRadialGradient g(centre, 1.05 * side);
            QColor c0 = bright;
            c0.setAlphaF(0.55 * m_glow);
            QColor c1 = bright;
            c1.setAlphaF(0.22 * m_glow);
            QColor c2 = bright;
            c2.setAlpha(0);
            g.setColorAt(0.0, c0);
            g.setColorAt(0.5, c1);
            g.setColorAt(1.0, c2);
            p.setPen(Qt::NoPen);
            p.setBrush(g);
            p.drawEllipse(centre, 1.05 * side, 1.05 * side);
            // Blends each channel towards the bright accent in step with the glow, while a pressed
            // button keeps its plain accent.
            if (!isDown()) {
                colour = QColor::fromRgbF(colour.redF() + (bright.redF() - colour.redF()) * m_glow,
                                          colour.greenF() + (bright.greenF() - colour.greenF()) * m_glow,
                                          colour.blueF() + (bright.blueF() - colour.blueF()) * m_glow);
            }
        }
        // For glyph size 30, side is 24 and r is 12, so the pen is 1.68 wide. The ring's radius is
        // reduced by half the pen so that its outer edge lands exactly on r.
        const double pen = std::max(1.5, 0.14 * r);
        p.setPen(QPen(colour, pen));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(centre, r - pen / 2.0, r - pen / 2.0);
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QPointF(centre.x(), centre.y() - 0.4 * r), 0.15 * r, 0.15 * r);
        const double w = 0.24 * r;
        const QRectF stem(centre.x() - w / 2.0, centre.y() - 0.16 * r, w, 0.62 * r);
        p.drawRoundedRect(stem, 0.3 * w, 0.3 * w);
        return;
    }
    // Eight teeth from 32 segments: rising flank, top, falling flank, root.
    p.translate(centre);
    // Rotating after the translation turns the gear about the button's centre. Teeth repeat every
    // 45 degrees, so the gear at 90 looks the same as at rest.
    p.rotate(m_angle);
    QPainterPath gear;
    const double seg = 360.0 / 32.0;
    const double tooth = 0.98 * r;
    const double gap = 0.74 * r;
    for (int i = 0; i < 32; ++i) {
        // Each segment spans 11.25 degrees and is trimmed by 15 percent at both ends, which slopes
        // the corners between segments. Starting at -90 puts the first one at the top.
        const double a0 = (-90.0 + i * seg + 0.15 * seg) * M_PI / 180.0;
        const double a1 = (-90.0 + (i + 1) * seg - 0.15 * seg) * M_PI / 180.0;
        const int phase = i % 4;
        const double r0 = (phase == 1 || phase == 2) ? tooth : gap;
        const double r1 = (phase == 0 || phase == 1) ? tooth : gap;
        const QPointF p0(r0 * std::cos(a0), r0 * std::sin(a0));
        const QPointF p1(r1 * std::cos(a1), r1 * std::sin(a1));
        if (i == 0)
            gear.moveTo(p0);
        else
            gear.lineTo(p0);
        gear.lineTo(p1);
    }
    gear.closeSubpath();
    gear.addEllipse(QPointF(0, 0), 0.34 * r, 0.34 * r);
    // Odd-even filling turns the inner circle into a hole instead of painting it over.
    gear.setFillRule(Qt::OddEvenFill);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(gear);
}

WideTitle::WideTitle(const QString& text, int pixelSize, QWidget* parent)
    : QWidget(parent)
    , m_text(text)
    , m_font(scaledUiFont(pixelSize, 300))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void WideTitle::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    // The size hint depends on the text, so the layout must be told as well as the painter.
    updateGeometry();
    update();
}

QSize WideTitle::sizeHint() const
{
    const QFontMetrics fm(m_font);
    return { fm.horizontalAdvance(m_text) + 4, fm.height() + 2 };
}

// Lets a layout squeeze the title down to 40 pixels wide, whatever its text, but not below its
// line height.
QSize WideTitle::minimumSizeHint() const
{
    return { 40, sizeHint().height() };
}

void WideTitle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(m_font);
    p.setPen(role(PaletteRole::textBright));
    p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, m_text);
}

// With two decimals, 120.00 loses its zeros and then the point, giving "120", and 99.50 gives
// "99.5". Zeros are cut only if there is a point; otherwise "120" from a box without decimals
// would become "12".
QString TempoSpinBox::textFromValue(double value) const
{
    QString text = QString::number(value, 'f', decimals());
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

// A null widget returns at once, and done is then not called.
void fadeInWidget(QWidget* widget, std::function<void()> done)
{
    if (!widget)
        return;
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(widget);
        widget->setGraphicsEffect(effect);
    }
    auto* fade = new QPropertyAnimation(effect, "opacity", widget);
    fade->setObjectName(QStringLiteral("StartFade"));
    fade->setEasingCurve(QEasingCurve::OutCubic);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    setNaturalDuration(fade, 250);
    // The widget is the connection's context, so done is not called once the widget has been
    // destroyed.
    QObject::connect(fade, &QAbstractAnimation::finished, widget, [done = std::move(done)] {
        if (done)
            done();
    });
    if (fade->duration() == 0) {
        // A zero-length run applies its end value without animating.
        effect->setOpacity(1.0);
        // Still started at zero length, so that finished is emitted, done runs and the animation
        // deletes itself.
        fade->start(QAbstractAnimation::DeleteWhenStopped);
        return;
    }
    effect->setOpacity(0.0);
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace startpage
