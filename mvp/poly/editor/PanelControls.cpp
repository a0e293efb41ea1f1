/*
 * Turns mouse input on the panel's sliders, buttons, wheels and keys into calls on the editor, and
 * shows values that come from elsewhere. Input is first limited to its range, then shown, then
 * sent on. The other direction uses followTo, setOn, the setDisplayValue methods and refresh,
 * which change only the display and so cannot echo a value back. The widgets lie over the body
 * picture and paint just the part that differs from it. Glides and the wheel spring measure
 * elapsed time with nowMs, so a late timer tick does not lengthen them.
 */
#include "mvp/poly/editor/PanelControls.h"

#include "mvp/kit/EditorKit.h"
#include "mvp/poly/PolyParameters.h"
#include "mvp/poly/PolyPlugin.h"
#include "mvp/poly/editor/EditorClock.h"
#include "mvp/poly/editor/PanelLayout.h"
#include "mvp/poly/editor/PolyEditor.h"

#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace mpoly {

namespace {

// The user glide serves clicks and resets, the follow glide serves followTo, and the spring takes
// the bipolar wheel back to 0.
constexpr double kUserGlideMs = 140.0;
constexpr double kFollowGlideMs = 260.0;
constexpr double kSpringMs = 180.0;

void tagParameterWidget(QWidget* w, int index)
{
    w->setProperty("mvpParamId", unsigned(index));
    w->setProperty("mvpParamName", QString::fromLatin1(parameterTable()[std::size_t(index)].name));
}

QTimer* preciseTimer(QObject* owner)
{
    // The timer is returned stopped; the widgets hand it to linkRepaintToHostPulse when an
    // animation begins and stop it themselves at the end.
    auto* t = new QTimer(owner);
    t->setTimerType(Qt::PreciseTimer);
    return t;
}

} // namespace

// --- SliderCtl -------------------------------------------------------------

SliderCtl::SliderCtl(PolyEditor* editor, int row)
    : QWidget(editor)
    , editor_(editor)
    , row_(row)
    , timer_(preciseTimer(this))
{
    const PanelRow& r = panelRows()[std::size_t(row)];
    // capOrButton is the cap at the middle of its travel. The widget's area joins the slot with
    // the cap moved half the travel either way, so the cap is not clipped at the ends.
    const QRectF mid = cornersToLogical(r.capOrButton);
    const QPointF half = (toLogical(r.travelEnd) - toLogical(r.travelStart)) / 2.0;
    const QRectF area = cornersToLogical(r.slotOrLamp) | mid.translated(half) | mid.translated(-half);
    setGeometry(area.toAlignedRect());
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::SizeVerCursor);
    setMouseTracking(true);
    tagParameterWidget(this, r.parameter);
    connect(timer_, &QTimer::timeout, this, [this] { animationStep(); });
}

int SliderCtl::parameter() const
{
    return panelRows()[std::size_t(row_)].parameter;
}

int SliderCtl::steps() const
{
    const PanelRow& r = panelRows()[std::size_t(row_)];
    // 0 stands for a continuous slider; callers treat anything below 2 as continuous.
    return r.kind == PanelRow::Stepped ? r.positions : 0;
}

bool SliderCtl::animating() const
{
    return timer_->isActive();
}

QRectF SliderCtl::capRect(float p) const
{
    const PanelRow& r = panelRows()[std::size_t(row_)];
    const QPointF travel = toLogical(r.travelEnd) - toLogical(r.travelStart);
    // The result is in panel coordinates, not the widget's. Position 0.5 leaves the cap at its
    // table place; with a travel of 200 upwards, 0.75 moves it 50 up.
    return cornersToLogical(r.capOrButton).translated(travel * (double(p) - 0.5));
}

void SliderCtl::setDisplayValue(float p)
{
    p = std::clamp(p, 0.f, 1.f);
    if (p == position_)
        return;
    // Both the old and the new cap areas need painting, or the old cap would stay visible.
    // update() wants widget coordinates, hence the shift by -pos().
    const QRect dirty = (capRect(position_).toAlignedRect() | capRect(p).toAlignedRect()).translated(-pos());
    position_ = p;
    update(dirty.adjusted(-2, -2, 2, 2));
}

float SliderCtl::quantise(float p) const
{
    const int s = steps();
    // Guards the division below, which would be by zero for a single position. With five
    // positions, 0.6 becomes 2.4, rounds to 2 and gives 0.5.
    if (s < 2)
        return p;
    return float(std::round(double(p) * (s - 1)) / (s - 1));
}

// The display moves before the value is sent. Everything sent from here is already on a step if
// the slider has steps.
void SliderCtl::setFromUser(float p)
{
    p = quantise(std::clamp(p, 0.f, 1.f));
    setDisplayValue(p);
    editor_->setParameterFromEditor(parameter(), positionToValue(parameter(), p));
}

void SliderCtl::animateTo(float p)
{
    p = quantise(std::clamp(p, 0.f, 1.f));
    animFrom_ = position_;
    animTo_ = p;
    animStart_ = nowMs();
    userMode_ = true;
    editor_->setReadoutControl(row_);
    // There is nothing to glide over, but the value is still sent, so the parameter is sure to
    // match the cap.
    if (std::fabs(animTo_ - animFrom_) < 0.0001f) {
        setFromUser(animTo_);
        return;
    }
    mvpui::linkRepaintToHostPulse(timer_, this);
}

void SliderCtl::followTo(float p)
{
    // During a drag the pointer owns the cap, so outside changes are not followed.
    if (dragging_ || std::fabs(p - position_) < 0.0001f)
        return;
    animFrom_ = position_;
    animTo_ = p;
    animStart_ = nowMs();
    userMode_ = false;
    mvpui::linkRepaintToHostPulse(timer_, this);
}

void SliderCtl::animationStep()
{
    const double t = std::clamp((nowMs() - animStart_) / (userMode_ ? kUserGlideMs : kFollowGlideMs), 0.0, 1.0);
    if (t >= 1.0) {
        timer_->stop();
        // A follow glide ends without sending anything, because the value came from outside in the
        // first place.
        if (!userMode_) {
            setDisplayValue(animTo_);
            return;
        }
        if (steps() >= 2)
            setDisplayValue(animTo_);
        setFromUser(animTo_);
        // The readout was held for the glide; release it only if the pointer is no longer on the
        // slider.
        if (!underMouse() && !dragging_)
            editor_->setReadoutControl(-1);
        return;
    }
    // User glides ease in and out, follow glides start fast and slow down: at half time the first
    // has covered 0.5 of the way, the second 0.875.
    const double e = userMode_ ? 3 * t * t - 2 * t * t * t : 1 - std::pow(1 - t, 3);
    const float p = float(animFrom_ + (animTo_ - animFrom_) * e);
    if (!userMode_) {
        setDisplayValue(p);
    } else if (steps() < 2) {
        setFromUser(p);
    } else {
        setDisplayValue(p);
        // The cap of a stepped slider glides smoothly, but the parameter may take only whole
        // steps. Comparing with the editor's value sends each step once and not on every tick.
        const float stepped = positionToValue(parameter(), quantise(p));
        if (stepped != editor_->value(parameter()))
            editor_->setParameterFromEditor(parameter(), stepped);
    }
}

void SliderCtl::resetToDefault()
{
    // The table holds the default in parameter units, so it is converted to a cap position first.
    animateTo(valueToPosition(parameter(), parameterTable()[std::size_t(parameter())].defaultValue));
}

void SliderCtl::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(e);
        return;
    }
    // Tested before the cap, so a Ctrl-click resets wherever it lands and does not begin a drag.
    if (e->modifiers() & Qt::ControlModifier) {
        resetToDefault();
        return;
    }
    const QPointF at = e->position() + QPointF(pos());
    // The grab area is 3 wider at the sides and 4 higher and lower than the cap. Grabbing stops a
    // running glide, so the cap stays where it was caught.
    if (capRect(position_).adjusted(-3, -4, 3, 4).contains(at)) {
        timer_->stop();
        dragging_ = true;
        dragStart_ = position_;
        dragStartY_ = e->globalPosition().y();
    } else {
        const PanelRow& r = panelRows()[std::size_t(row_)];
        // Finds the place along the travel from y alone. Panel coordinates are picture pixels
        // halved, plus 48 downwards: with the travel from 600 to 200, a click at y 248 gives (248
        // - 48 - 300) / -200 = 0.5.
        const double p = (at.y() - 48 - r.travelStart.y() / 2) / ((r.travelEnd.y() - r.travelStart.y()) / 2);
        animateTo(float(std::clamp(p, 0.0, 1.0)));
        dragging_ = true;
        jumpPending_ = true;
        // The drag counts from the target of the jump, not from where the gliding cap is now, so
        // moving at once does not lose the jump.
        dragStart_ = animTo_;
        dragStartY_ = e->globalPosition().y();
    }
    e->accept();
}

void SliderCtl::mouseMoveEvent(QMouseEvent* e)
{
    if (!dragging_)
        return;
    const PanelRow& r = panelRows()[std::size_t(row_)];
    const QPointF travel = toLogical(r.travelEnd) - toLogical(r.travelStart);
    const double L = std::hypot(travel.x(), travel.y());
    if (L <= 1)
        return;
    // Screen y grows downwards, so the sign is turned. The pointer covers the full range in one
    // travel length: 30 up on a travel of 120 adds 0.25, or 0.05 with Shift.
    double d = -(e->globalPosition().y() - dragStartY_) / L;
    if (e->modifiers() & Qt::ShiftModifier)
        d *= 0.2;
    // A move event without vertical motion must not cut the glide of a fresh jump short.
    if (std::fabs(d) < 0.000001 && jumpPending_)
        return;
    timer_->stop();
    jumpPending_ = false;
    // Works from the position at the press, not the last one. A stepped slider would otherwise
    // round away small movements and never leave its step.
    setFromUser(float(std::clamp(dragStart_ + d, 0.0, 1.0)));
}

void SliderCtl::mouseReleaseEvent(QMouseEvent*)
{
    dragging_ = false;
    // If a glide is still running, animationStep clears the readout when it ends.
    if (!underMouse() && !timer_->isActive())
        editor_->setReadoutControl(-1);
}

void SliderCtl::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        resetToDefault();
}

void SliderCtl::wheelEvent(QWheelEvent* e)
{
    const int s = steps();
    // One wheel notch reports 120, so it moves a continuous slider by 0.02 and a stepped one by a
    // whole position, 0.25 with five positions.
    const float step = s < 2 ? 0.02f : 1.f / float(s - 1);
    setFromUser(std::clamp(position_ + float(e->angleDelta().y()) / 120.f * step, 0.f, 1.f));
    e->accept();
}

void SliderCtl::enterEvent(QEnterEvent*)
{
    editor_->setReadoutControl(row_);
}

void SliderCtl::leaveEvent(QEvent*)
{
    if (!dragging_ && !(timer_->isActive() && userMode_))
        editor_->setReadoutControl(-1);
}

void SliderCtl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Shifts the painter so that drawing can use panel coordinates, as capRect returns them.
    p.translate(-pos());
    p.drawPixmap(capRect(position_).topLeft(), editor_->picture(QStringLiteral("cap_%1").arg(row_)));
}

// --- ButtonCtl -------------------------------------------------------------

ButtonCtl::ButtonCtl(PolyEditor* editor, int row)
    : QWidget(editor)
    , editor_(editor)
    , row_(row)
{
    const PanelRow& r = panelRows()[std::size_t(row)];
    setGeometry((cornersToLogical(r.capOrButton) | cornersToLogical(r.slotOrLamp)).toAlignedRect());
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    tagParameterWidget(this, r.parameter);
}

int ButtonCtl::parameter() const
{
    return panelRows()[std::size_t(row_)].parameter;
}

void ButtonCtl::setOn(bool on)
{
    // Changes the look only. A click calls this first and then sends the parameter itself, so
    // outside changes can use it without being sent back.
    if (on != on_) {
        on_ = on;
        update();
    }
}

void ButtonCtl::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(e);
        return;
    }
    setOn(!on_);
    editor_->setParameterFromEditor(parameter(), on_ ? 1.f : 0.f);
}

void ButtonCtl::enterEvent(QEnterEvent*)
{
    editor_->setReadoutControl(row_);
}

void ButtonCtl::leaveEvent(QEvent*)
{
    editor_->setReadoutControl(-1);
}

void ButtonCtl::paintEvent(QPaintEvent*)
{
    // The unlit button is already part of the body picture, so only the lit lamp needs painting.
    if (!on_)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(-pos());
    p.drawPixmap(cornersToLogical(panelRows()[std::size_t(row_)].slotOrLamp).topLeft(),
                 editor_->picture(QStringLiteral("led_%1").arg(row_)));
}

// --- WheelCtl --------------------------------------------------------------

WheelCtl::WheelCtl(PolyEditor* editor, int index)
    : QWidget(editor)
    , editor_(editor)
    , index_(index)
    , spring_(preciseTimer(this))
{
    setGeometry(cornersToLogical(wheelRect(index)).toAlignedRect());
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::SizeVerCursor);
    connect(spring_, &QTimer::timeout, this, [this] { springStep(); });
}

bool WheelCtl::busy() const
{
    return dragging_ || spring_->isActive();
}

void WheelCtl::setDisplayValue(float v)
{
    v = std::clamp(v, bipolar() ? -1.f : 0.f, 1.f);
    if (std::fabs(v - value_) < 0.0001f)
        return;
    value_ = v;
    update();
    // Wheels use 1000 + index as their readout number, apart from slider and button rows and from
    // -1 for none. If the display shows this wheel, it must be repainted as well.
    if (editor_->readoutControl() == 1000 + index_)
        editor_->update(displayRect().toAlignedRect().adjusted(-4, -4, 4, 4));
}

void WheelCtl::setValue(float v)
{
    setDisplayValue(v);
    // Sends value_, which setDisplayValue has limited to the range, and not the raw argument.
    // Without a plug-in the wheel still moves on screen.
    if (editor_->plugin())
        editor_->postEvent(bipolar() ? UiEvent::PitchWheel : UiEvent::ModWheel, 0, value_);
}

void WheelCtl::springStep()
{
    const double t = std::clamp((nowMs() - springStart_) / kSpringMs, 0.0, 1.0);
    if (t >= 1.0) {
        spring_->stop();
        setValue(0.f);
        if (!underMouse())
            editor_->setReadoutControl(-1);
        return;
    }
    // Falls off with the cube of the time left: let go at 0.8, the wheel is at 0.1 after 90 of the
    // 180 ms. Every tick is sent, so the value follows the picture.
    setValue(float(springFrom_ * std::pow(1.0 - t, 3)));
}

void WheelCtl::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(e);
        return;
    }
    // Catching the wheel on its way back must stop the spring, or the spring would fight the drag.
    spring_->stop();
    dragging_ = true;
    dragStartValue_ = value_;
    dragStartY_ = e->globalPosition().y();
    editor_->setReadoutControl(1000 + index_);
}

void WheelCtl::mouseMoveEvent(QMouseEvent* e)
{
    if (!dragging_)
        return;
    // 90 percent of the widget's height covers the whole range, and a bipolar range is twice as
    // wide. At a height of 200, dragging 45 up adds 0.25, or 0.5 on the bipolar wheel.
    double d = -(e->globalPosition().y() - dragStartY_) / (height() * 0.9);
    if (bipolar())
        d *= 2;
    if (e->modifiers() & Qt::ShiftModifier)
        d *= 0.25;
    setValue(float(dragStartValue_ + d));
}

void WheelCtl::mouseReleaseEvent(QMouseEvent*)
{
    dragging_ = false;
    // Only the bipolar wheel springs back; the other one stays where it was left. When the spring
    // starts, springStep takes over clearing the readout.
    if (bipolar() && value_ != 0.f) {
        springFrom_ = value_;
        springStart_ = nowMs();
        mvpui::linkRepaintToHostPulse(spring_, this);
    } else if (!underMouse()) {
        editor_->setReadoutControl(-1);
    }
}

void WheelCtl::mouseDoubleClickEvent(QMouseEvent*)
{
    if (!bipolar())
        setValue(0.f);
}

void WheelCtl::wheelEvent(QWheelEvent* e)
{
    if (bipolar()) {
        // An ignored wheel event goes on to the parent widget.
        e->ignore();
        return;
    }
    setValue(value_ + float(e->angleDelta().y()) / 120.f * 0.05f);
    e->accept();
}

void WheelCtl::enterEvent(QEnterEvent*)
{
    editor_->setReadoutControl(1000 + index_);
}

void WheelCtl::leaveEvent(QEvent*)
{
    if (!dragging_)
        editor_->setReadoutControl(-1);
}

void WheelCtl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Maps the range to frames 0 to 16: a bipolar value of 0.25 becomes 0.625 and gives frame 10.
    const double f = std::clamp((bipolar() ? (value_ + 1.0) / 2.0 : double(value_)) * 16.0, 0.0, 16.0);
    const int frame = int(std::floor(f));
    const auto name = [this](int fr) { return QStringLiteral("wheel%1_%2").arg(index_).arg(fr, 2, 10, QLatin1Char('0')); };
    p.drawPixmap(rect(), editor_->picture(name(frame)));
    // Fades the next frame in over the current one: 8.48 draws frame 8, then frame 9 at opacity
    // 0.48. Frame 16 is the last, so it has no successor to blend.
    if (f - frame > 0.02 && frame < 16) {
        p.setOpacity(f - frame);
        p.drawPixmap(rect(), editor_->picture(name(frame + 1)));
    }
}

// --- KeyboardCtl -----------------------------------------------------------

KeyboardCtl::KeyboardCtl(PolyEditor* editor)
    : QWidget(editor)
    , editor_(editor)
{
    QRectF all;
    for (const KeyRow& k : keyRows())
        all |= cornersToLogical(k.rect);
    setGeometry(all.toAlignedRect());
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
}

int KeyboardCtl::keyAt(QPointF at) const
{
    // Takes panel coordinates and undoes the layout's offset of 48 and its halving: (100, 148) is
    // picture pixel (200, 200).
    const QPointF pic(at.x() * 2.0, (at.y() - 48.0) * 2.0);
    // Black keys lie on top, so they are tested first.
    for (bool white : { false, true }) {
        for (const KeyRow& k : keyRows()) {
            if (k.white != white)
                continue;
            const QRect& r = k.rect;
            if (pic.x() < r.left() || pic.x() >= r.right() || pic.y() < r.top() || pic.y() >= r.bottom())
                continue;
            const QImage& mask = editor_->keyMask(k.note);
            const QPoint local(int(pic.x()) - r.left(), int(pic.y()) - r.top());
            // The picture's alpha decides the hit. White keys have holes where black keys cover
            // them, so a point in such a hole belongs to no white key.
            if (mask.isNull() || !mask.valid(local) || qAlpha(mask.pixel(local)) <= 128)
                continue;
            // Pictures and masks use the table's note; only the returned note includes the octave.
            return k.note + 12 * editor_->octave();
        }
    }
    return -1;
}

QRect KeyboardCtl::keyArea(int i) const
{
    return cornersToLogical(keyRows()[std::size_t(i)].rect).toAlignedRect().translated(-pos()).adjusted(-2, -2, 2, 2);
}

void KeyboardCtl::refresh()
{
    PolyPlugin* plugin = editor_->plugin();
    for (int i = 0; i < kKeyCount; ++i) {
        const int note = keyRows()[std::size_t(i)].note + 12 * editor_->octave();
        // The key under the mouse counts as sounding even if the plug-in does not report it as
        // held.
        const bool sounding = (plugin && plugin->noteHeld(note)) || note == held_;
        // Each key has one bit of a 64-bit word, so kKeyCount must not exceed 64.
        const std::uint64_t bit = std::uint64_t(1) << i;
        // Only keys whose state changed are flipped and repainted, so calling this often costs
        // little.
        if (sounding != bool(lit_ & bit)) {
            lit_ ^= bit;
            update(keyArea(i));
        }
    }
}

void KeyboardCtl::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(e);
        return;
    }
    const QPointF at = e->position() + QPointF(pos());
    // keyAt gives -1 between keys, and that is passed on as no key.
    editor_->pressKey(keyAt(at), at.y());
}

void KeyboardCtl::mouseMoveEvent(QMouseEvent* e)
{
    if (!(e->buttons() & Qt::LeftButton))
        return;
    const QPointF at = e->position() + QPointF(pos());
    const int note = keyAt(at);
    // Sliding across the keyboard calls the editor only when the key changes, so moving within one
    // key does not strike it again.
    if (note != held_)
        editor_->pressKey(note, at.y());
}

void KeyboardCtl::mouseReleaseEvent(QMouseEvent*)
{
    editor_->pressKey(-1, 0);
}

void KeyboardCtl::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(-pos());
    // The event's region is in widget coordinates and the painter now works in panel coordinates,
    // so the region is moved to match.
    const QRegion exposed = e->region().translated(pos());
    for (bool white : { true, false })
        for (int i = 0; i < kKeyCount; ++i) {
            const KeyRow& k = keyRows()[std::size_t(i)];
            if (k.white != white || !(lit_ & (std::uint64_t(1) << i)))
                continue;
            const QRectF r = cornersToLogical(k.rect);
            // Skips lit keys outside the exposed region. The picture is named by the table's note,
            // so the octave does not matter here.
            if (exposed.intersects(r.toAlignedRect()))
                p.drawPixmap(r.topLeft(), editor_->picture(QStringLiteral("key_%1").arg(k.note)));
        }
}

} // namespace mpoly
