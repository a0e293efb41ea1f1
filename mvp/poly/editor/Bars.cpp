/*
 * Draws and runs the editor's top and bottom strips: painted icons and buttons, the sound name, an
 * oscilloscope, a level meter and the voice count. A click on a BarButton calls the function it
 * was given, which in both bars passes the request on to PolyEditor. Each bar finds its buttons by
 * name in its own list, so they must exist before the layout runs. TopBar asks the editor for the
 * name and match whenever it paints, while the bottom readings are polled: refreshMeters pulls
 * them from the plug-in and requests repaints as they change.
 */
#include "mvp/poly/editor/Bars.h"

#include "mvp/kit/EditorKit.h"
#include "mvp/poly/FactorySounds.h"
#include "mvp/poly/PolyPlugin.h"
#include "mvp/poly/editor/EditorClock.h"
#include "mvp/poly/editor/EditorFonts.h"
#include "mvp/poly/editor/PolyEditor.h"
#include "mvp/poly/editor/ValueTexts.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <bit>
#include <cmath>

namespace mpoly {

namespace {

const QColor kBright(0xee, 0xe8, 0xf0);
const QColor kNormal(0x9e, 0x94, 0xa6);
const QColor kDim(0x62, 0x5a, 0x6a);
const QColor kRed(0xff, 0x2e, 0x16);

// Clearing the brush matters for the closed shapes: the die's frame and the stop circle would
// otherwise be filled with whatever brush was set before.
void iconPen(QPainter& p, const QColor& c)
{
    p.setPen(QPen(c, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
}

// Draws three one-pixel lines with a one-pixel gap between them, starting at y and going down or
// up. TopBar starts two pixels above its bottom edge and goes up, BottomBar starts at 1 and goes
// down to 5.
void seamStripes(QPainter& p, int width, int y, bool downward)
{
    const QColor colours[3] = { categoryColour("Pads"), categoryColour("Strings"), categoryColour("Brass") };
    for (int i = 0; i < 3; ++i) {
        QColor c = colours[i];
        c.setAlpha(150);
        p.fillRect(QRect(0, downward ? y + 2 * i : y - 2 * i, width, 1), c);
    }
}

} // namespace

namespace icons {

// As with the other icons, r only gives the centre; the strokes have a fixed size in pixels and do
// not scale with the rectangle.
void leftChevron(QPainter& p, const QRectF& r, const QColor& c)
{
    iconPen(p, c);
    const QPointF m = r.center();
    const QPointF pts[3] = { { m.x() + 2.5, m.y() - 5 }, { m.x() - 2.5, m.y() }, { m.x() + 2.5, m.y() + 5 } };
    p.drawPolyline(pts, 3);
}

void rightChevron(QPainter& p, const QRectF& r, const QColor& c)
{
    iconPen(p, c);
    const QPointF m = r.center();
    const QPointF pts[3] = { { m.x() - 2.5, m.y() - 5 }, { m.x() + 2.5, m.y() }, { m.x() - 2.5, m.y() + 5 } };
    p.drawPolyline(pts, 3);
}

void list(QPainter& p, const QRectF& r, const QColor& c)
{
    iconPen(p, c);
    const QPointF m = r.center();
    for (double dy : { -4.5, 0.0, 4.5 })
        p.drawLine(QPointF(m.x() - 6, m.y() + dy), QPointF(m.x() + 6, m.y() + dy));
}

void die(QPainter& p, const QRectF& r, const QColor& c)
{
    iconPen(p, c);
    const QPointF m = r.center();
    p.drawRoundedRect(QRectF(m.x() - 6.5, m.y() - 6.5, 13, 13), 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // The frame was stroked with the icon pen; the five pips are filled with the pen off, so their
    // radius stays at 1.2 pixels.
    for (const QPointF d : { QPointF(-3, -3), QPointF(3, 3), QPointF(0, 0), QPointF(3, -3), QPointF(-3, 3) })
        p.drawEllipse(m + d, 1.2, 1.2);
}

void save(QPainter& p, const QRectF& r, const QColor& c)
{
    iconPen(p, c);
    const QPointF m = r.center();
    p.drawLine(QPointF(m.x(), m.y() - 6), QPointF(m.x(), m.y() + 3));
    const QPointF arrow[3] = { { m.x() - 4, m.y() - 1 }, { m.x(), m.y() + 3 }, { m.x() + 4, m.y() - 1 } };
    p.drawPolyline(arrow, 3);
    p.drawLine(QPointF(m.x() - 6, m.y() + 6), QPointF(m.x() + 6, m.y() + 6));
}

void reset(QPainter& p, const QRectF& r, const QColor& c)
{
    iconPen(p, c);
    const QPointF m = r.center();
    // Qt takes arc angles in sixteenths of a degree, counter-clockwise from three o'clock. The arc
    // starts at 100 degrees and spans 290, ending at 30, which leaves a 70 degree gap; the arrow
    // tip sits at the 100 degree end.
    p.drawArc(QRectF(m.x() - 6, m.y() - 6, 12, 12), 100 * 16, 290 * 16);
    const QPointF tip[3] = { { m.x() - 3.5, m.y() - 7.5 }, { m.x() - 0.5, m.y() - 5.6 }, { m.x() - 3, m.y() - 2.6 } };
    p.drawPolyline(tip, 3);
}

void cross(QPainter& p, const QRectF& r, const QColor& c)
{
    iconPen(p, c);
    const QPointF m = r.center();
    p.drawLine(m + QPointF(-5, -5), m + QPointF(5, 5));
    p.drawLine(m + QPointF(5, -5), m + QPointF(-5, 5));
}

void expand(QPainter& p, const QRectF& r, const QColor& c)
{
    iconPen(p, c);
    const QPointF m = r.center();
    const QPointF a[3] = { m + QPointF(1, -6), m + QPointF(6, -6), m + QPointF(6, -1) };
    const QPointF b[3] = { m + QPointF(-1, 6), m + QPointF(-6, 6), m + QPointF(-6, 1) };
    p.drawPolyline(a, 3);
    p.drawPolyline(b, 3);
    p.drawLine(m + QPointF(6, -6), m + QPointF(1.5, -1.5));
    p.drawLine(m + QPointF(-6, 6), m + QPointF(-1.5, 1.5));
}

// The mirror idea of expand: the same diagonals are drawn, but the corner strokes meet at their
// inner ends, 1.5 pixels from the centre, so the arrows point inwards.
void collapse(QPainter& p, const QRectF& r, const QColor& c)
{
    iconPen(p, c);
    const QPointF m = r.center();
    const QPointF a[3] = { m + QPointF(1.5, -6), m + QPointF(1.5, -1.5), m + QPointF(6, -1.5) };
    const QPointF b[3] = { m + QPointF(-1.5, 6), m + QPointF(-1.5, 1.5), m + QPointF(-6, 1.5) };
    p.drawPolyline(a, 3);
    p.drawPolyline(b, 3);
    p.drawLine(m + QPointF(6, -6), m + QPointF(1.5, -1.5));
    p.drawLine(m + QPointF(-6, 6), m + QPointF(-1.5, 1.5));
}

void stop(QPainter& p, const QRectF& r, const QColor& c)
{
    iconPen(p, c);
    const QPointF m = r.center();
    p.drawEllipse(m, 6.5, 6.5);
    p.drawLine(QPointF(m.x() - 4.6, m.y() - 4.6), QPointF(m.x() + 4.6, m.y() + 4.6));
}

} // namespace icons

// --- BarButton -------------------------------------------------------------

BarButton::BarButton(QWidget* parent, QString text, std::function<void()> action, IconPainter icon)
    : QWidget(parent)
    , text_(std::move(text))
    , action_(std::move(action))
    , icon_(std::move(icon))
    , timer_(new QTimer(this))
{
    timer_->setTimerType(Qt::PreciseTimer);
    connect(timer_, &QTimer::timeout, this, [this] { hoverStep(); });
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // A default for buttons that never get setColours, which replaces this derived colour with an
    // explicit one.
    borderHover_ = mixColour(border_, kBright, 0.35);
}

// These colours apply to the inactive look. While the button is active, paintEvent takes the fill
// and border from the accent and the text from kBright.
void BarButton::setColours(QColor fill, QColor fillHover, QColor border, QColor borderHover, QColor text,
                           QColor textHover, double radius)
{
    fill_ = fill;
    fillHover_ = fillHover;
    border_ = border;
    borderHover_ = borderHover;
    textColour_ = text;
    textHover_ = textHover;
    radius_ = radius;
    update();
}

// Only repaints. The widget keeps its size, so a text of another length needs the bar's
// layoutButtons to run again; the same holds for setActive, since active text is measured in a
// heavier font.
void BarButton::setText(const QString& text)
{
    if (text != text_) {
        text_ = text;
        update();
    }
}

void BarButton::setActive(bool active)
{
    if (active != active_) {
        active_ = active;
        update();
    }
}

int BarButton::preferredWidth() const
{
    // Measured in the font it is drawn in, so an active (bolder, indented) text still fits.
    const bool lit = active_ && !text_.isEmpty();
    // The 4 extra pixels match the indent that paintEvent adds beside the accent strip. A 40 pixel
    // text needs 64 in all, or 88 with an icon in front.
    const int a = text_.isEmpty() ? 0 : QFontMetrics(uiFont(this, 13, lit ? 600 : 500)).horizontalAdvance(text_) + (lit ? 4 : 0);
    if (icon_ && !text_.isEmpty())
        return a + 48;
    if (!text_.isEmpty())
        return a + 24;
    return icon_ ? 32 : 14;
}

void BarButton::setHoverTarget(double target)
{
    if (target == hoverTarget_)
        return;
    hoverTarget_ = target;
    // Restarts the clock so that the first step measures from now and not from the end of the last
    // fade, which would make the colour jump.
    lastStep_ = nowMs();
    // If a fade is already running, the timer is left alone and the next step simply heads for the
    // new target from the present hover_ value.
    if (!timer_->isActive())
        mvpui::linkRepaintToHostPulse(timer_, this);
}

void BarButton::hoverStep()
{
    const double now = nowMs();
    // A full fade takes 120 ms whatever the timer's rate: a 30 ms gap moves hover_ by 0.25.
    const double step = (now - lastStep_) / 120.0;
    lastStep_ = now;
    // Limiting the step at the target makes hover_ land on it exactly, which the equality test
    // that stops the timer depends on.
    hover_ = hoverTarget_ > hover_ ? std::min(hoverTarget_, hover_ + step) : std::max(hoverTarget_, hover_ - step);
    if (hover_ == hoverTarget_)
        timer_->stop();
    update();
}

void BarButton::enterEvent(QEnterEvent*)
{
    setHoverTarget(1);
}

void BarButton::leaveEvent(QEvent*)
{
    // Forgets the press, so a release that arrives after the pointer has left does not run the
    // action.
    pressed_ = false;
    setHoverTarget(0);
}

void BarButton::mousePressEvent(QMouseEvent* e)
{
    // With a secondary action set, a right press fires at once, on the press rather than the
    // release, and never marks the button as pressed.
    if (e->button() == Qt::RightButton && secondary_) {
        secondary_(e->globalPosition().toPoint());
        return;
    }
    if (e->button() == Qt::LeftButton) {
        pressed_ = true;
        update();
    }
}

void BarButton::mouseReleaseEvent(QMouseEvent* e)
{
    // The pressed state is cleared before the action runs, so a callback that opens something or
    // changes this button finds it already back at rest. Dragging off the button before releasing
    // cancels the click.
    const bool was = pressed_;
    pressed_ = false;
    update();
    if (was && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && action_)
        action_();
}

void BarButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double h = hover_;
    QColor bg = mixColour(fill_, fillHover_, h);
    QColor border = mixColour(border_, borderHover_, h);
    QColor text = mixColour(textColour_, textHover_, h);
    if (active_) {
        QColor a60 = accent_, a90 = accent_;
        a60.setAlpha(60);
        a90.setAlpha(90);
        // Hovering still shows on an active button, as the accent fill goes from alpha 60 to 90.
        bg = mixColour(a60, a90, h);
        border = accent_;
        text = kBright;
    }
    if (pressed_)
        bg = bg.darker(125);
    p.setPen(QPen(border, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    p.setBrush(bg);
    p.drawRoundedRect(r, radius_, radius_);
    // The accent strip is drawn only when the button is wider than 47 pixels. The 30 pixel A and B
    // buttons fall below that and show their letter centred, with just the tinted fill and border.
    if (active_ && width() > 47) {
        p.setPen(Qt::NoPen);
        p.setBrush(accent_);
        p.drawRoundedRect(QRectF(r.left() + 7, r.center().y() - 6, 2.5, 12), 1.2, 1.2);
    }
    // Text and icon start 12 pixels in, or 16 when the accent strip is there. An icon without text
    // gets the whole rectangle to centre in; one with text gets an 18 pixel box, and the text
    // follows 24 pixels after the box's start.
    double x = text_.isEmpty() ? r.left() : r.left() + 12 + (active_ && width() > 47 ? 4 : 0);
    if (icon_) {
        icon_(p, text_.isEmpty() ? r : QRectF(x, r.top(), 18, r.height()), text);
        x += 24;
    }
    if (!text_.isEmpty()) {
        p.setFont(uiFont(this, 13, active_ ? 600 : 500));
        p.setPen(text);
        if (icon_ || width() > 47)
            p.drawText(QRectF(x, r.top(), r.right() - x - 6, r.height()), Qt::AlignLeft | Qt::AlignVCenter, text_);
        else
            p.drawText(r, Qt::AlignCenter, text_);
    }
}

// --- TopBar ----------------------------------------------------------------

TopBar::TopBar(PolyEditor* editor)
    : QWidget(editor)
    , editor_(editor)
{
    // Tells Qt not to clear the background first, which obliges paintEvent to cover the whole
    // widget; its gradient fill does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    // The name given here is the key that button() looks up. The bar is the button's Qt parent and
    // deletes it, so buttons_ holds plain pointers.
    const auto add = [this](const char* name, const char* text, std::function<void()> action, IconPainter icon,
                            const char* tip) {
        auto* b = new BarButton(this, QString::fromUtf8(text), std::move(action), std::move(icon));
        if (tip)
            b->setToolTip(QString::fromUtf8(tip));
        buttons_.emplace_back(QString::fromLatin1(name), b);
        return b;
    };
    add("presets", "Presets", [this] {
        if (editor_->drawerTarget() > 0.5)
            editor_->closeDrawer();
        else
            editor_->openDrawer(false);
    }, icons::list, "Browse the presets");
    add("previous", "", [this] { editor_->stepSound(-1); }, icons::leftChevron, "Previous preset");
    add("next", "", [this] { editor_->stepSound(1); }, icons::rightChevron, "Next preset");
    add("a", "A", [this] { editor_->selectCompareSlot(0); }, {}, "Compare: sound A")->setAccent(QColor(0x68, 0xd2, 0xf0));
    add("b", "B", [this] { editor_->selectCompareSlot(1); }, {}, "Compare: sound B")->setAccent(QColor(0x68, 0xd2, 0xf0));
    add("copy", "Copy A to B", [this] { editor_->copyToOtherSlot(); }, {}, nullptr);
    add("random", "Random", [this] { editor_->randomSound(); }, icons::die, "A new sound, made from one of the presets");
    add("save", "Save", [this] { editor_->openDrawer(true); }, icons::save, "Save this sound to My sounds");
    add("init", "Init", [this] { editor_->loadFactoryPreset(0); }, icons::reset, "Start from a plain sound");
    // Must follow the last add: layoutButtons uses the result of button() without a null check.
    layoutButtons();
}

// Returns null for an unknown name, so a name used in layoutButtons has to match one given to add
// in the constructor.
BarButton* TopBar::button(const QString& name) const
{
    for (const auto& [n, b] : buttons_)
        if (n == name)
            return b;
    return nullptr;
}

void TopBar::layoutButtons()
{
    // Centres a band of 34 pixels but the buttons are 30 high, so they sit 2 pixels above the
    // middle, away from the stripes along the bottom edge.
    const int y = (height() - 34) / 2;
    BarButton* presets = button("presets");
    const int P = presets->preferredWidth();
    presets->setGeometry(12, y, P, 30);
    button("previous")->setGeometry(P + 22, y, 30, 30);
    button("next")->setGeometry(P + 54, y, 30, 30);
    const int x0 = P + 94;
    int r = width() - 12;
    // Placed from the right edge inwards with gaps of 8, so Init is outermost and Random, whose
    // left edge anchors the compare group, is placed last.
    for (const char* name : { "init", "save", "random" }) {
        BarButton* b = button(name);
        const int w = b->preferredWidth();
        b->setGeometry(r - w, y, w, 30);
        r = r - w - 8;
    }
    const int R = button("random")->x();
    BarButton* copy = button("copy");
    const int K = copy->preferredWidth();
    copy->setGeometry(R - K - 24, y, K, 30);
    button("b")->setGeometry(R - K - 62, y, 30, 30);
    button("a")->setGeometry(R - K - 96, y, 30, 30);
    // The name gets what lies between the two groups, ending 28 pixels before the A button, but at
    // least 80. With x0 = 184, R = 900 and K = 100 it is 492 wide and ends at 676, and A starts at
    // 704.
    nameArea_ = QRect(x0, y, std::max(80, R - K - x0 - 124), 30);
}

void TopBar::resizeEvent(QResizeEvent*)
{
    layoutButtons();
}

void TopBar::mousePressEvent(QMouseEvent* e)
{
    // The name area is painted, not a child widget, so its click is tested here and does the same
    // as the Presets button.
    if (e->button() == Qt::LeftButton && nameArea_.contains(e->position().toPoint())) {
        if (editor_->drawerTarget() > 0.5)
            editor_->closeDrawer();
        else
            editor_->openDrawer(false);
        return;
    }
    QWidget::mousePressEvent(e);
}

void TopBar::wheelEvent(QWheelEvent* e)
{
    if (!nameArea_.contains(e->position().toPoint())) {
        // Ignoring the event lets Qt offer it to the parent widget, so scrolling elsewhere on the
        // bar does not change the sound.
        e->ignore();
        return;
    }
    // Turning the wheel down goes to the next sound and turning it up to the previous one, one
    // sound per event.
    editor_->stepSound(e->angleDelta().y() <= 0 ? 1 : -1);
    e->accept();
}

void TopBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(0x17, 0x13, 0x1a));
    g.setColorAt(1, QColor(0x0b, 0x09, 0x0d));
    p.fillRect(rect(), g);
    seamStripes(p, width(), height() - 2, false);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    const QRect a = nameArea_;
    int start = a.left() + 6;
    const int m = editor_->matchedFactory();
    // Only a factory sound shows a number, counted from 1 and padded to two digits, so row 0 reads
    // "01". The name then starts 30 pixels further right.
    if (m >= 0) {
        p.setFont(digitFont(this, 15, 800));
        p.setPen(QColor(0xff, 0x74, 0xb2));
        p.drawText(QRect(a.left() + 6, a.top(), 30, a.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QString::number(m + 1).rightJustified(2, '0'));
        start = a.left() + 36;
    }
    const QFont shownFont = nameFont(this, 18, 640);
    p.setFont(shownFont);
    const QFontMetrics fm(shownFont);
    // Holds back 110 pixels for the chip and the arrow mark; a longer name is cut with an
    // ellipsis, though never to fewer than 40 pixels.
    const QString name = fm.elidedText(editor_->currentSoundName(), Qt::ElideRight, std::max(40, a.right() - start - 110));
    const int nameWidth = fm.horizontalAdvance(name);
    p.setPen(mixColour(kBright, kNormal, 0.1));
    p.drawText(QRect(start, a.top(), nameWidth + 4, a.height()), Qt::AlignLeft | Qt::AlignVCenter, name);
    QString chip;
    // A sound of kind "Init" gets no chip, and neither does one that matches nothing, such as an
    // edited sound.
    if (m >= 0 && QString::fromUtf8(factorySounds()[std::size_t(m)].kind) != QLatin1String("Init"))
        chip = QString::fromUtf8(factorySounds()[std::size_t(m)].kind);
    else if (m < 0 && editor_->matchedMySound() >= 0)
        chip = QStringLiteral("My sounds");
    int e = start + nameWidth + 12;
    if (!chip.isEmpty()) {
        const QFont cf = uiFont(this, 12, 500);
        p.setFont(cf);
        const QColor k = categoryColour(chip);
        const QRectF cr(start + nameWidth + 12, a.center().y() - 10, QFontMetrics(cf).horizontalAdvance(chip) + 16, 20);
        QColor pen = k, fill = k;
        pen.setAlpha(160);
        fill.setAlpha(28);
        p.setPen(QPen(pen, 1));
        p.setBrush(fill);
        p.drawRoundedRect(cr, 10, 10);
        p.setPen(k);
        p.drawText(cr, Qt::AlignCenter, chip);
        e = int(cr.right()) + 10;
    }
    // e is where the name or chip ends plus a gap. The limit keeps the mark within the name area
    // when a long chip would push it out.
    const int x = std::min(a.right() - 10, e + 6);
    const int cy = a.center().y();
    p.setPen(QPen(kDim, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF mark[3] = { { x - 4.0, cy - 2.0 }, { double(x), cy + 2.0 }, { x + 4.0, cy - 2.0 } };
    p.drawPolyline(mark, 3);
}

// --- ScopeView and MeterView -------------------------------------------------

ScopeView::ScopeView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(260, 34);
}

void ScopeView::capture(PolyPlugin& plugin)
{
    const int w = plugin.scopeWrite();
    const double now = nowMs();
    // An unchanged write position means no new audio since the last call. After 120 ms of that the
    // trace is flattened once; idle_ then keeps further calls from repainting until writing
    // resumes.
    if (w == lastWrite_) {
        if (!idle_ && now - lastCapture_ >= 120.0) {
            idle_ = true;
            std::fill(samples_.begin(), samples_.end(), 0.f);
            update();
        }
        return;
    }
    const double dt = std::clamp(now - lastCapture_, 1.0, 100.0);
    lastCapture_ = now;
    lastWrite_ = w;
    idle_ = false;
    int d = 0;
    // Looks for a rising zero crossing, newest first, and starts the picture there, so a steady
    // tone stands still instead of sliding. If none is found, d stays 0 and the window starts 1536
    // samples back.
    for (int n = 895; n >= 2; --n)
        if (plugin.scopeSample(w + n - 1537) < 0.f && plugin.scopeSample(w + n - 1536) >= 0.f) {
            d = n;
            break;
        }
    const int points = std::max(width() - 8, 1);
    samples_.resize(std::size_t(points), 0.f);
    // The floor of 0.05 keeps near-silence from asking for an ever larger gain: the target cannot
    // pass 0.85 / 0.05 = 17.
    float peak = 0.05f;
    for (int i = 0; i < points; ++i) {
        // Spreads 640 samples over the points; at a width of 260 there are 252, and point 100
        // reads sample 253. Even with d at 895 the last one read is at w - 2, behind the write
        // position. scopeSample masks the index, so values below zero wrap round the ring.
        const float s = plugin.scopeSample(w + d - 1536 + i * 640 / points);
        samples_[std::size_t(i)] = s;
        peak = std::max(peak, std::fabs(s));
    }
    // Moves the gain a fifth of the way to its target per 33.3 ms, with the power making up for
    // uneven call intervals. A peak of 0.5 heads for a gain of 1.7.
    gain_ += float(1.0 - std::pow(0.8, dt / 33.333333)) * (0.85f / peak - gain_);
    update();
}

void ScopeView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int W = width(), H = height();
    p.fillRect(rect(), QColor(0x0b, 0x09, 0x0d));
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QLinearGradient g(0, 0, 0, H);
    g.setColorAt(0, QColor(28, 6, 8));
    g.setColorAt(1, QColor(12, 2, 4));
    p.setPen(QPen(QColor(0x3a, 0x32, 0x40), 1));
    p.setBrush(g);
    p.drawRoundedRect(r, 6, 6);
    // Antialiasing is off for the grid so that its lines stay one pixel sharp, and goes on again
    // for the trace.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QColor(90, 20, 20, 90));
    for (int i = 1; i <= 5; ++i) {
        const int x = int(r.left() + r.width() * i / 6);
        p.drawLine(x, 4, x, H - 4);
    }
    p.drawLine(4, H / 2, W - 4, H / 2);
    // Before the first capture there are no samples, and the empty frame with its grid is the
    // finished picture.
    if (samples_.empty())
        return;
    p.setRenderHint(QPainter::Antialiasing);
    QPolygonF line;
    const float g6 = std::min(gain_, 6.f);
    const double limit = H / 2.0 - 3;
    for (std::size_t i = 0; i < samples_.size(); ++i) {
        // The gain trails sudden loud sounds, so the trace is limited to 3 pixels inside the
        // edges. At a height of 34 a full-scale sample at gain 1 reaches 12 pixels, and the limit
        // is 14.
        const double y = std::clamp((H / 2.0 - 5) * g6 * samples_[i], -limit, limit);
        line << QPointF(double(i) + 4, H / 2.0 - y);
    }
    QColor glow = kRed;
    glow.setAlpha(70);
    p.setPen(QPen(glow, 1));
    p.drawPolyline(line.translated(0, -1));
    p.drawPolyline(line.translated(0, 1));
    p.setPen(QPen(QColor(255, 120, 90), 1.2));
    p.drawPolyline(line);
}

MeterView::MeterView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(170, 22);
    lastUpdate_ = nowMs();
}

// The 24 segments cover -48 to +3 dB in steps of 2.125. At -6 dB 19 are lit and at 0 dB 22; the
// -90 that stands for silence clamps to none.
int MeterView::litSegments(float db)
{
    return std::clamp(int(std::floor((db + 48.f) / 51.f * 24.f)), 0, 24);
}

void MeterView::update(PolyPlugin& plugin)
{
    const double now = nowMs();
    const double dt = std::clamp(now - lastUpdate_, 0.0, 200.0);
    lastUpdate_ = now;
    // The bars fall at 42 dB per second, about 1.4 dB in 33 ms. With the time capped at 200 ms,
    // one call lowers them by 8.4 dB at most.
    const float fall = float(dt * 0.042);
    bool changed = false;
    for (int c = 0; c < 2; ++c) {
        // Taking a peak also sets it back to zero, so it covers everything since the previous
        // call; a second reader would take peaks away from this meter.
        const float peak = c == 0 ? plugin.takePeakLeft() : plugin.takePeakRight();
        // The test keeps log10 away from zero, where it would give minus infinity.
        const float level = peak > 0.000001f ? 20.f * std::log10(peak) : -90.f;
        // A louder peak shows at once, a quieter one only as fast as the fall allows.
        const float candidate = std::max(shown_[c] - fall, level);
        if (std::fabs(candidate - shown_[c]) > 0.05f) {
            shown_[c] = candidate;
            changed = true;
        }
    }
    // The qualified call is needed because this class's own update(PolyPlugin&) hides QWidget's
    // repaint request.
    if (changed)
        QWidget::update();
}

void MeterView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int W = width(), H = height();
    p.fillRect(rect(), QColor(0x0b, 0x09, 0x0d));
    for (int row = 0; row < 2; ++row) {
        const double y = row == 0 ? 2 : H / 2 + 1;
        const int lit = litSegments(shown_[row]);
        for (int j = 0; j < 24; ++j) {
            // The colour depends on the segment's place, not on the level: 0 to 14 cream, 15 to 19
            // peach, 20 and 21 pink, 22 and 23 red. The first red one lights at 0.875 dB, just
            // above full scale.
            const double f = j / 23.0;
            QColor c = f < 0.62 ? QColor(0xea, 0xde, 0xbb)
                : f < 0.86      ? QColor(0xf4, 0xb9, 0xa5)
                : f < 0.94      ? QColor(0xff, 0x74, 0xb2)
                                : kRed;
            // Unlit segments are still drawn, faintly, so the scale remains visible in silence.
            if (j >= lit)
                c.setAlpha(34);
            p.fillRect(QRectF(j * W / 24.0 + 0.5, y, W / 24.0 - 1.5, H / 2 - 3), c);
        }
    }
}

// --- BottomBar ---------------------------------------------------------------

BottomBar::BottomBar(PolyEditor* editor)
    : QWidget(editor)
    , editor_(editor)
    , scope_(new ScopeView(this))
    , meter_(new MeterView(this))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    const auto add = [this](const char* name, const char* text, std::function<void()> action, IconPainter icon,
                            const char* tip) {
        auto* b = new BarButton(this, QString::fromUtf8(text), std::move(action), std::move(icon));
        if (tip)
            b->setToolTip(QString::fromUtf8(tip));
        buttons_.emplace_back(QString::fromLatin1(name), b);
        return b;
    };
    add("down", "", [this] { editor_->setOctave(editor_->octave() - 1); }, icons::leftChevron, nullptr);
    add("up", "", [this] { editor_->setOctave(editor_->octave() + 1); }, icons::rightChevron, nullptr);
    add("hold", "Hold", [this] { editor_->setHold(!editor_->hold()); }, {},
        "Hold every note played, as a sustain pedal does")->setAccent(QColor(0xf0, 0xa6, 0xcc));
    add("fixed", "Fixed velocity", [this] { editor_->toggleFixedVelocity(); }, {},
        "The keys here play at one velocity, wherever you click them")->setAccent(QColor(0xee, 0xcf, 0xa4));
    // Created without an action because its click handler needs the button's own pointer to place
    // the menu; setAction supplies it further down. A right click opens the same menu at the
    // pointer.
    BarButton* bend = add("bend", "Bend 2", {}, {}, "How far the pitch wheel bends, in semitones");
    bend->setSecondaryAction([this](QPoint global) { editor_->showBendRangeMenu(global); });
    add("panic", "Panic", [this] { editor_->panic(); }, icons::stop, "Stop every note");
    // A left click on Bend opens the range menu with its bottom-left corner
    // 4 pixels above the button, once the click has finished.
    bend->setAction([this, bend] {
        // The bar is the timer's context object, so the pending call is dropped if the bar is
        // destroyed first.
        QTimer::singleShot(0, this, [this, bend] { editor_->showBendRangeMenu(bend->mapToGlobal(QPoint(0, -4))); });
    });
    layoutButtons();
}

BarButton* BottomBar::button(const QString& name) const
{
    for (const auto& [n, b] : buttons_)
        if (n == name)
            return b;
    return nullptr;
}

// The key range and the buttons are laid out from the left edge, the readings from the right. At a
// width of 1200 the scope spans 676 to 936 and the meter 1016 to 1186. The button row depends on
// preferredWidth, so it has to be laid out again when a label changes.
void BottomBar::layoutButtons()
{
    const int y = (height() - 28) / 2;
    keysLabel_ = QRect(14, y, 34, 30);
    button("down")->setGeometry(52, y, 30, 30);
    range_ = QRect(84, y, 96, 30);
    button("up")->setGeometry(182, y, 30, 30);
    int x = 228;
    for (const char* name : { "fixed", "hold", "bend", "panic" }) {
        BarButton* b = button(name);
        const int w = b->preferredWidth();
        b->setGeometry(x, y, w, 30);
        x += w + 8;
    }
    const int w = width();
    meter_->setGeometry(w - 184, y + 4, 170, 22);
    outputLabel_ = QRect(w - 242, y, 50, 30);
    scope_->setGeometry(w - 524, y - 2, 260, 34);
    voiceCount_ = QRect(w - 574, y, 30, 30);
    voicesLabel_ = QRect(w - 626, y, 50, 30);
}

void BottomBar::resizeEvent(QResizeEvent*)
{
    layoutButtons();
}

// Meant to be called repeatedly; each call takes the peaks gathered since the last one. Without a
// plug-in the last readings stay on screen.
void BottomBar::refreshMeters()
{
    PolyPlugin* plugin = editor_->plugin();
    if (!plugin)
        return;
    scope_->capture(*plugin);
    meter_->update(*plugin);
    // One bit per voice, so the number of set bits is the number sounding.
    const int count = std::popcount(plugin->activeVoices());
    if (count != voices_) {
        voices_ = count;
        // Only the number is repainted. The 2 pixel margin covers the glow, which is drawn one
        // pixel to either side of the digits.
        update(voiceCount_.adjusted(-2, -2, 2, 2));
    }
}

void BottomBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(0x0b, 0x09, 0x0d));
    g.setColorAt(1, QColor(0x17, 0x13, 0x1a));
    p.fillRect(rect(), g);
    seamStripes(p, width(), 1, true);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(uiFont(this, 12, 500));
    p.setPen(kNormal);
    p.drawText(keysLabel_, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Keys"));
    p.drawText(voicesLabel_, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Voices"));
    p.drawText(outputLabel_, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Output"));
    const int o = editor_->octave();
    p.setFont(uiFont(this, 13, 600));
    p.setPen(kBright);
    // The range spans five octaves and moves by 12 notes per octave step: notes 36 to 96 at octave
    // 0, 48 to 108 at octave 1.
    p.drawText(range_, Qt::AlignCenter, QStringLiteral("%1 to %2").arg(noteName(36 + 12 * o), noteName(96 + 12 * o)));
    p.setFont(digitFont(this, 20, 800));
    const QString count = QString::number(voices_);
    QColor glow = kRed;
    glow.setAlpha(60);
    // The translucent copies must go down before the solid digits, or they would tint them.
    p.setPen(glow);
    p.drawText(voiceCount_.translated(-1, 0), Qt::AlignCenter, count);
    p.drawText(voiceCount_.translated(1, 0), Qt::AlignCenter, count);
    p.setPen(voices_ > 0 ? kRed : QColor(110, 24, 18));
    p.drawText(voiceCount_, Qt::AlignCenter, count);
}

} // namespace mpoly
