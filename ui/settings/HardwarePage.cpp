/*
 * Shows the user's hardware as a device list, a drawn model of the selected device and a row of
 * action cards, and lets incoming MIDI light, map and extend that model. Page::poll is the hub: on
 * a timer it reads the MIDI monitor, finds the device owning the port, serves the mapping or
 * adding mode, lets the device learn, and hands the message to ModelView. ModelView keeps glow and
 * values by control index and draws a photo, a rendered 3D frame or a flat image warped into
 * perspective. The view and the list point into Page's own device list, so those pointers are
 * renewed when it is rebuilt. Mapping and adding exclude each other, and both work on the selected
 * device.
 */
#include "ui/settings/HardwarePage.h"

#include "app/core/SettingsStore.h"
#include "engine/devices/AudioDevices.h"
#include "engine/devices/DeviceState.h"
#include "engine/devices/MidiIo.h"
#include "ui/editors/surfaces/ControlSurface.h"
#include "ui/settings/HardwareCatalogues.h"
#include "ui/settings/SettingsDialog.h"
#include "ui/settings/SettingsPrompts.h"
#include "ui/settings/SoundPages.h"
#include "ui/theme/ThemePalette.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QCheckBox>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace hwpage {

namespace {

// The renderer used until another maker is installed. Because usable() is false,
// ModelView::ensure3D drops it again and the view draws in 2D, so the other methods only need
// harmless answers.
class NoRenderer final : public Renderer
{
public:
    bool usable() const override { return false; }
    QString backendName() const override { return QStringLiteral("none"); }
    void setScene(const Built3D&) override {}
    void setCamera(double, double, QSize) override {}
    bool frameDue() const override { return false; }
    QImage render(int) override { return {}; }
};

QString photoKey(const QString& name) { return QStringLiteral("hardware/photo/") + settingsKeyPart(name); }

/** The interface tick of a screen: one refresh (60 Hz when unknown), 4 to 20 ms. */
int tickIntervalFor(const QScreen* screen)
{
    // Examples: 60 Hz gives 1000 / 60 = 16.7, so 17 ms; 144 Hz gives 7 ms; a 30 Hz screen would
    // give 33 ms and is held at 20.
    const double rate = screen && screen->refreshRate() > 0 ? screen->refreshRate() : 60.0;
    return std::clamp(int(std::lround(1000.0 / rate)), 4, 20);
}

/** Pixel size of a button label: the whole part of 0.42 x height, at least 6. */
int labelPixelSize(double height) { return std::max(6, int(height * 0.42)); }

} // namespace

// Returns a reference so that a real renderer's maker can be assigned from elsewhere. That has to
// happen before a view first asks for 3D: a maker without a usable result sets
// ModelView::unavailable3D, and no view tries again while that flag is set.
std::function<std::unique_ptr<Renderer>()>& rendererFactory()
{
    static std::function<std::unique_ptr<Renderer>()> factory = [] { return std::make_unique<NoRenderer>(); };
    return factory;
}

void logHardware3D(const QString& text)
{
    // Logging is off unless the environment variable names a file. The file is opened for
    // appending at each call, and a file that cannot be opened is passed over without a message.
    const QString path = qEnvironmentVariable("MORVELLAN_HW_3D_LOG");
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::Append | QIODevice::Text))
        return;
    file.write((QStringLiteral("hardware 3d: ") + text + QLatin1Char('\n')).toUtf8());
}

// ---------------------------------------------------------------- painting pieces

void paintDeviceBody(QPainter& p, const QRectF& rect, double radius)
{
    p.setPen(QPen(QColor(255, 255, 255, 26), 1));
    QLinearGradient fill(rect.topLeft(), rect.bottomLeft());
    fill.setColorAt(0, QColor(59, 66, 71));
    fill.setColorAt(1, QColor(32, 36, 39));
    p.setBrush(fill);
    p.drawRoundedRect(rect, radius, radius);
}

// Paints from back to front: drop shadow, halo, body, sheen, label. Level 0 is unlit and 1 is
// fully coloured; the body mixes linearly, so a red of 48 towards 123 at level 0.5 gives 85. Past
// 0.5 the label turns dark to stay readable on the bright body. Pen, brush and font are left
// changed for the caller.
void paintDeviceButton(QPainter& p, const QRectF& rect, const QColor& colour, double level, const QString& label)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 130));
    p.drawRoundedRect(rect.translated(0, 1.5), 3, 3);
    const QColor base(48, 54, 58);
    QColor body = base;
    if (level > 0.01) {
        QColor glow = colour;
        glow.setAlphaF(0.35 * level);
        p.setBrush(glow);
        p.drawRoundedRect(rect.adjusted(-4, -4, 4, 4), 6, 6);
        body = QColor(int(base.red() + (colour.red() - base.red()) * level),
                      int(base.green() + (colour.green() - base.green()) * level),
                      int(base.blue() + (colour.blue() - base.blue()) * level));
    }
    p.setBrush(body);
    p.drawRoundedRect(rect, 3, 3);
    p.setBrush(QColor(255, 255, 255, level > 0.01 ? 55 : 15));
    p.drawRoundedRect(QRectF(rect.left() + 1, rect.top() + 1, rect.width() - 2, rect.height() * 0.45), 2.2, 2.2);
    if (!label.isEmpty()) {
        QFont f = p.font();
        f.setPixelSize(labelPixelSize(rect.height()));
        p.setFont(f);
        p.setPen(level <= 0.5 ? QColor(201, 208, 212) : QColor(10, 14, 16));
        p.drawText(rect, Qt::AlignCenter, label);
    }
}

void paintDeviceKnob(QPainter& p, const QRectF& rect, double angle, const QColor& colour, double level)
{
    const double r = rect.width() / 2.0;
    const QPointF m = rect.center();
    // A level of 0 draws no ring at all, which is how the caller shows a knob nobody has moved.
    if (level > 0) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(10, 12, 13), 0.18 * r, Qt::SolidLine, Qt::SquareCap));
        p.drawEllipse(m, 1.22 * r, 1.22 * r);
        p.setPen(QPen(colour, 0.16 * r, Qt::SolidLine, Qt::RoundCap));
        const QRectF square(m.x() - 1.22 * r, m.y() - 1.22 * r, 2.44 * r, 2.44 * r);
        // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. The ring
        // starts at 225 degrees, bottom left, and the negative span runs clockwise: level 0.5
        // spans -135 * 16 = -2160 and ends at the top.
        p.drawArc(square, 225 * 16, int(std::lround(-270.0 * std::clamp(level, 0.0, 1.0) * 16)));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 120));
    p.drawEllipse(QPointF(m.x(), m.y() + 0.08 * r), r, r);
    QLinearGradient body(rect.topLeft(), rect.bottomLeft());
    body.setColorAt(0, QColor(90, 97, 102));
    body.setColorAt(1, QColor(34, 38, 41));
    p.setBrush(body);
    p.drawEllipse(m, r, r);
    QRadialGradient cap(QPointF(m.x() - 0.2 * r, m.y() - 0.4 * r), 1.6 * r);
    cap.setColorAt(0, QColor(76, 83, 88));
    cap.setColorAt(1, QColor(21, 24, 26));
    p.setBrush(cap);
    p.drawEllipse(m, 0.8 * r, 0.8 * r);
    p.setPen(QPen(QColor(233, 238, 241), std::max(0.11 * r, 1.2), Qt::SolidLine, Qt::RoundCap));
    // Taking off 90 degrees makes angle 0 point straight up; -135 and 135 are then the two end
    // stops at the bottom.
    const double a = (angle - 90.0) * M_PI / 180.0;
    p.drawLine(QPointF(m.x() + std::cos(a) * 0.25 * r, m.y() + std::sin(a) * 0.25 * r),
               QPointF(m.x() + std::cos(a) * 0.72 * r, m.y() + std::sin(a) * 0.72 * r));
}

// ---------------------------------------------------------------- the device view

ModelView::ModelView(QWidget* parent)
    : QWidget(parent)
{
    // Without tracking, Qt sends move events only while a button is down, and hovering over a
    // control would do nothing.
    setMouseTracking(true);
    setMinimumSize(320, 240);
    clock.start();
}

ModelView::~ModelView() = default;

// One flag for the whole program: when one view finds that no renderer works, later views go
// straight to 2D instead of trying the start again.
bool& ModelView::unavailable3D()
{
    static bool flag = false;
    return flag;
}

// Shows another device, or none for null. The pointer is borrowed, so whoever owns the list must
// call this again, or clear the member, before the record moves or goes away. Positions and the
// touched control are cleared here and not in refreshControls, so a fader keeps its place when the
// same device's layout is rebuilt.
void ModelView::setDevice(Device* d)
{
    device = d;
    photo = QPixmap();
    if (d) {
        const QString path = app::openNativeSettings()->value(photoKey(d->name)).toString();
        // The settings hold a path, not the picture; when the file is gone the photo stays null
        // and the drawing is shown.
        if (!path.isEmpty() && QFileInfo::exists(path))
            photo.load(path);
    }
    hoverIndex = -1;
    touchedIndex = -1;
    values.clear();
    refreshControls();
    update();
}

// Rebuilds the plan from the device record and has to run after a change to its learned part,
// bindings or custom controls. Glow, held controls and the values last sent to the renderer are
// keyed by control index, so they are dropped along with the old plan.
void ModelView::refreshControls()
{
    layout = device ? deviceLayout(device->kind, *device) : Layout {};
    // A null base makes drawFlatDevice paint the body and the controls afresh instead of comparing
    // looks with the old plan.
    flatBase = QImage();
    hasPads = hasKeys = false;
    for (const Control& c : layout.controls) {
        hasPads = hasPads || c.kind == Pad;
        hasKeys = hasKeys || c.kind == WhiteKey;
    }
    activity.clear();
    held.clear();
    sentGlow.clear();
    sentValue.clear();
    sceneDirty = true;
    flatDirty = true;
    update();
}

// Decides whether control i answers to a message. It begins with the control's own binding and
// then lets two special cases replace that answer: pads, which go by position, and knobs or faders
// without a number, which share the controllers out. feedMidi asks this for each control, so
// several may answer to one message.
bool ModelView::drives(int i, int status, int channel, int data1) const
{
    const Control& c = layout.controls[i];
    bool match = false;
    // For pitch bend data1 is part of the position, not a number, so the channel identifies the
    // fader. A wheel takes bend on whichever channel it comes.
    if (c.midiStatus == 224)
        match = status == 224 && (c.wheel || c.midiNumber == channel);
    else if (c.midiStatus == status || (c.midiStatus == 144 && status == 128))
        match = c.midiNumber >= 0 && c.midiNumber == data1 && (c.channel < 0 || c.channel == channel);
    // Notes on channel 9 belong to the pads when the device has some, so they must not light the
    // key with the same note number.
    if ((c.kind == WhiteKey || c.kind == BlackKey) && channel == 9 && hasPads)
        match = false;
    if (c.kind == Pad && (status == 128 || status == 144) && (channel == 9 || !hasKeys)) {
        // Pads by position: note 36 is the first pad, wrapping round.
        QList<int> pads;
        for (int k = 0; k < layout.controls.size(); ++k)
            if (layout.controls[k].kind == Pad)
                pads.append(k);
        const int count = int(pads.size());
        // The double modulo keeps notes below 36 in range. With 16 pads, note 40 gives 4, the
        // fifth pad, and note 35 gives -1, which wraps to 15, the last one.
        match = count > 0 && pads[((data1 - 36) % count + count) % count] == i;
    }
    const bool unnumbered = c.kind == Knob || (c.kind == Fader && !c.wheel);
    if (unnumbered && c.midiStatus == 176 && c.midiNumber < 0 && status == 176) {
        // Controls without a number share the controllers out by position among their kind.
        int count = 0, position = -1;
        for (int k = 0; k < layout.controls.size(); ++k) {
            const Control& o = layout.controls[k];
            if (o.kind == c.kind && o.midiNumber < 0 && !o.wheel) {
                if (k == i)
                    position = count;
                ++count;
            }
        }
        // With eight unnumbered knobs, controller 21 gives 21 % 8 = 5 and moves the sixth.
        // Controllers 1 and 64 are left out, as they are when learnFromMessage counts knobs.
        match = count > 0 && position == data1 % count && data1 != 1 && data1 != 64;
    }
    return match;
}

// Applies one message to the controls it drives: a new value for faders, knobs and learned
// controls, and a glow and the readout for all of them. When several controls answer, the last one
// in the list becomes the touched one.
void ModelView::feedMidi(int status, int channel, int data1, int value)
{
    for (int i = 0; i < layout.controls.size(); ++i) {
        if (!drives(i, status, channel, data1))
            continue;
        const Control& c = layout.controls[i];
        bool moved = false;
        if (c.kind == Fader && status == 224) {
            // Pitch bend carries 14 bits, the low seven in data1 and the high seven in the value.
            // 0 and 64 make 8192, and 8192 / 16383 is just over a half.
            values[i] = (data1 + 128 * value) / 16383.0;
            moved = true;
        } else if (c.kind == Fader && status == 176) {
            values[i] = value / 127.0;
            moved = true;
        } else if (c.kind == Knob && status == 176) {
            if (c.midiNumber >= 16 && c.midiNumber <= 23) {
                // A relative encoder: bit 6 turns left, the low six bits say how far.
                const double step = (value & 63) / 64.0;
                const double from = values.value(i, 0.5);
                values[i] = std::clamp((value & 64) ? from - step : from + step, 0.0, 1.0);
            } else {
                values[i] = value / 127.0;
            }
            moved = true;
        } else if (c.kind == Learned && status == 176) {
            values[i] = value / 127.0;
            moved = true;
        }
        // MIDI devices may send a release as a note-on with velocity 0, so both forms have to
        // count.
        const bool release = status == 128 || (status == 144 && value == 0);
        // A release leaves a glow of 0.6 instead of 0, so that a short tap can still be seen
        // fading.
        activity[i] = moved || !release ? 1.0 : 0.6;
        held.insert(i);
        if (release)
            held.remove(i);
        touchedIndex = i;
        // The free function needs its namespace here because the member of the same name hides it.
        touchReadout = hwpage::touchReadout(c, status, data1, value);
        touchedAt = clock.elapsed();
    }
    flatDirty = true;
    if (renderer) {
        syncScene3D();
        kickFrameTimer();
    }
    update();
}

// Runs once per poll tick. A released control loses 0.06 a tick, so a full glow is gone after 17
// ticks, a little over half a second at 33 ms. Held controls are skipped and do not count towards
// the returned value, which says whether something is still fading.
bool ModelView::decayActivity()
{
    bool lit = false;
    for (auto it = activity.begin(); it != activity.end();) {
        if (held.contains(it.key())) {
            ++it;
            continue;
        }
        it.value() -= 0.06;
        // Repeated subtraction of 0.06 leaves rounding dust, so a tiny remainder counts as
        // finished and the entry is removed.
        if (it.value() <= 1e-9) {
            it = activity.erase(it);
        } else {
            lit = true;
            ++it;
        }
    }
    if (renderer && ensure3D()) {
        syncScene3D();
        // The frame timer stops itself when the scene is at rest; it is woken only when the values
        // just sent have made a new frame necessary.
        if (renderer->frameDue())
            kickFrameTimer();
    }
    // The prompt and the learned control's pulse depend on time and not on MIDI, so they ask for
    // repaints even when nothing is lit.
    if (lit || flatDirty || !learnPrompt.isEmpty() || learnIndex >= 0)
        update();
    return lit;
}

// The position to show for a control that has not moved yet: knobs in the middle, a pitch wheel
// centred, other wheels at the bottom, the rest at 0.72. drawControl repeats these defaults for
// the flat picture, so change both or the two drawings disagree.
double ModelView::controlValue(int i) const
{
    const auto at = values.constFind(i);
    if (at != values.constEnd())
        return *at;
    const Control& c = layout.controls[i];
    if (c.kind == Knob)
        return 0.5;
    if (c.wheel)
        return c.midiStatus == 224 ? 0.5 : 0.0;
    return 0.72;
}

// Passes camera, glows and positions on to the renderer, skipping what it already has. The caches
// answer -1 for a control not sent yet; neither a glow nor a position is negative, so the first
// value goes through.
void ModelView::syncScene3D()
{
    if (!renderer)
        return;
    renderer->setCamera(azimuth, 90.0 - tilt, renderSize());
    for (int i = 0; i < layout.controls.size(); ++i) {
        const Control& c = layout.controls[i];
        // Glow moves in steps of 1/50, so changes too small to see cause no call: 0.333 becomes 17
        // / 50 = 0.34.
        const double glow = std::round(glowOf(i) * 50.0) / 50.0;
        if (sentGlow.value(i, -1.0) != glow) {
            sentGlow[i] = glow;
            renderer->setLevel(i, glow, c.color.isValid() ? c.color : QColor(123, 204, 247));
        }
        // Learned controls that a controller moved pass their value on as well.
        if (c.kind != Fader && c.kind != Knob && !values.contains(i))
            continue;
        const double v = controlValue(i);
        if (sentValue.value(i, -1.0) != v) {
            sentValue[i] = v;
            renderer->setValue(i, v);
        }
    }
}

// Answers whether the view is in 3D and, when it is, makes sure that a renderer exists and holds
// the present scene. It is called from painting, hit testing, dragging and the timers, so the
// costly start happens on first need. Devices with a photo, the computer and headphones stay flat.
bool ModelView::ensure3D()
{
    if (!device || !photo.isNull() || device->kind == Computer || device->kind == Headphones)
        return false;
    if (!renderer) {
        bool ok = false;
        // A non-zero number in this variable forces 2D. An unset or unreadable one leaves ok false
        // and has no effect.
        const int off = qEnvironmentVariable("MORVELLAN_HW_2D").toInt(&ok);
        if (unavailable3D() || (ok && off != 0))
            return false;
        QElapsedTimer started;
        started.start();
        // The first pair of brackets fetches the stored maker, the second runs it; both a null
        // result and an unusable renderer end in 2D.
        renderer = rendererFactory()();
        if (!renderer || !renderer->usable()) {
            logHardware3D(QStringLiteral("not available, drawing 2D"));
            renderer.reset();
            unavailable3D() = true;
            return false;
        }
        logHardware3D(QStringLiteral("started (%1) in %2 ms").arg(renderer->backendName()).arg(started.elapsed()));
        azimuth = -22;
        tilt = 48;
        const QStringList orbit = qEnvironmentVariable("MORVELLAN_HW_3D_ORBIT").split(QLatin1Char(','));
        // The variable holds "azimuth,tilt" in degrees, for instance "-30,50"; with some other
        // number of parts the default view stays.
        if (orbit.size() == 2) {
            azimuth = orbit[0].trimmed().toDouble();
            tilt = orbit[1].trimmed().toDouble();
        }
        sceneDirty = true;
    }
    // A new scene starts without the glows and positions sent to the old one. Clearing both caches
    // makes the next syncScene3D send everything again; without that, unchanged controls would
    // stay unset.
    if (sceneDirty) {
        built = buildScene(layout, device->kind);
        renderer->setScene(built);
        sceneDirty = false;
        sentGlow.clear();
        sentValue.clear();
    }
    return true;
}

// Starts the frame ticks, or keeps them going by resetting the idle count. Call it after something
// visible in 3D has changed. The interval is taken from the screen at each start, so a window
// moved to another screen picks up its rate at the next one.
void ModelView::kickFrameTimer()
{
    if (!animation) {
        animation = new QTimer(this);
        animation->setTimerType(Qt::PreciseTimer);
        connect(animation, &QTimer::timeout, this, &ModelView::frameTick);
    }
    idleTicks = 0;
    if (!animation->isActive()) {
        animation->setInterval(tickIntervalFor(screen()));
        animation->start();
        // The first tick runs at once, so that a drag or a key press does not wait a whole
        // interval for its frame.
        frameTick();
    }
}

// Renders a frame when the renderer says one is due. After 20 idle ticks in a row the next idle
// one stops the timer, about 0.36 s at 17 ms, which bridges short pauses without a restart. A
// hidden view, or one that has gone flat, stops it straight away.
void ModelView::frameTick()
{
    if (renderer && ensure3D() && isVisible()) {
        renderer->setCamera(azimuth, 90.0 - tilt, renderSize());
        if (renderer->frameDue()) {
            m_frame = renderer->render(100);
            update();
            idleTicks = 0;
        } else if (++idleTicks > 20 && animation) {
            animation->stop();
        }
        return;
    }
    if (animation)
        animation->stop();
}

// Builds the perspective that lays the flat image on the floor of the view, from layout units to
// widget pixels. An empty layout or an impossible quad gives the all-zero transform, which cannot
// be inverted; hitTest relies on that to find nothing.
QTransform ModelView::plateTransform() const
{
    const QSizeF s = layout.size;
    if (s.isEmpty())
        return QTransform(0, 0, 0, 0, 0, 0);
    const double w = width(), h = height();
    const QRectF target(0.22 * w, 86, 0.56 * w, h - 112);
    const double k = s.width() / std::max(s.height(), 1.0);
    double pw = target.width(), pd = target.width() / k;
    // The plate takes the target's full width unless that makes it too deep. In a view of 800 x
    // 500 the target is 448 x 388: a 400 x 200 layout becomes 448 x 224, while a 200 x 400 one
    // would be 896 deep, so it is held at 388 * 1.4 = 543 deep and 272 wide.
    const double cap = target.height() * (k < 1 ? 1.4 : 1.25);
    if (pd > cap) {
        pd = cap;
        pw = cap * k;
    }
    const double a = azimuth * M_PI / 180.0, b = tilt * M_PI / 180.0;
    const QPointF c(target.center().x(), target.center().y() + 6);
    // Turns a corner by the azimuth, tips the plate by the tilt and scales it by depth. At a depth
    // of 110 the scale is 1100 / 1210 = 0.91. A tilt of 0 looks straight down, and a larger one
    // flattens the plate.
    auto corner = [&](double u, double v) {
        const double x = u * std::cos(a) - v * std::sin(a);
        const double z = u * std::sin(a) + v * std::cos(a);
        const double f = 1100.0 / (z * std::sin(b) + 1100.0);
        return QPointF(c.x() + x * f, c.y() + z * std::cos(b) * f);
    };
    const QPolygonF to({corner(-pw / 2, -pd / 2), corner(pw / 2, -pd / 2), corner(pw / 2, pd / 2),
                        corner(-pw / 2, pd / 2)});
    QTransform t;
    const QPolygonF from({QPointF(0, 0), QPointF(s.width(), 0), QPointF(s.width(), s.height()), QPointF(0, s.height())});
    if (!QTransform::quadToQuad(from, to, t))
        return QTransform(0, 0, 0, 0, 0, 0);
    return t;
}

// Finds the control under a widget point, or -1. The search runs from the last control to the
// first, because later ones are drawn on top of earlier ones and should win. A photo has no
// controls to find.
int ModelView::hitTest(const QPointF& point)
{
    if (!device || !photo.isNull())
        return -1;
    if (ensure3D()) {
        // The scene may hold another number of controls than the plan, so the loop stays within
        // the shorter list.
        const int modelled = std::min(int(built.controlTops.size()), int(layout.controls.size()));
        for (int i = modelled - 1; i >= 0; --i)
            if (controlOutline3D(i).containsPoint(point, Qt::OddEvenFill))
                return i;
        return -1;
    }
    bool invertible = false;
    // The flat picture is tested in layout units: the point goes back through the perspective and
    // is compared with the plain rectangles, widened by 2 units to make small controls easier to
    // hit.
    const QTransform back = plateTransform().inverted(&invertible);
    if (!invertible)
        return -1;
    const QPointF p = back.map(point);
    for (int i = int(layout.controls.size()) - 1; i >= 0; --i)
        if (layout.controls[i].rect.adjusted(-2, -2, 2, 2).contains(p))
            return i;
    return -1;
}

// Keeps the flat picture up to date at three pixels per layout unit. flatBase holds the body alone
// and flatImage the body with its controls, so a changed control can be wiped by copying its
// surroundings from flatBase. A new size or another number of controls repaints both images.
void ModelView::drawFlatDevice()
{
    if (!flatDirty && !flatImage.isNull())
        return;
    flatDirty = false;
    const QSize size(int(std::ceil(layout.size.width() * 3)), int(std::ceil(layout.size.height() * 3)));
    const int kind = device ? device->kind : MidiController;
    // The laptop's grille is part of its body and follows control 0: always drawn whole.
    const bool whole = flatBase.isNull() || flatBase.size() != size || flatImage.size() != size || kind == Computer
        || flatDrawn.size() != layout.controls.size();
    if (whole) {
        flatBase = QImage(size, QImage::Format_ARGB32_Premultiplied);
        flatBase.fill(Qt::transparent);
        {
            QPainter p(&flatBase);
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(3, 3);
            p.setFont(font());
            drawFlatBody(p);
        }
        flatImage = flatBase.copy();
        flatDrawn.resize(layout.controls.size());
        QPainter p(&flatImage);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(3, 3);
        p.setFont(font());
        // Speakers and microphones consist of their body alone; their controls serve the callouts
        // and hit testing and are not drawn.
        if (kind != Speakers && kind != Microphone)
            for (int i = 0; i < layout.controls.size(); ++i) {
                drawControl(p, i);
                flatDrawn[i] = flatLook(i);
            }
        return;
    }
    if (kind == Speakers || kind == Microphone)
        return;
    // Only the controls whose look changed: their surroundings are put back from the
    // body and every control reaching into them is drawn again, in list order.
    constexpr double reach = 18; // halos, fader caps and scales stay within this of a control's rect
    QList<int> changed;
    for (int i = 0; i < layout.controls.size(); ++i) {
        FlatLook look = flatLook(i);
        if (look == flatDrawn[i])
            continue;
        // The new look is noted before anything is painted; the second loop can then redraw
        // neighbours too without marking them as changed.
        flatDrawn[i] = std::move(look);
        changed.append(i);
    }
    if (changed.isEmpty())
        return;
    QPainter p(&flatImage);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(font());
    for (const int i : changed) {
        const QRectF area = layout.controls[i].rect.adjusted(-reach, -reach, reach, reach);
        // The area is rounded outwards to whole pixels and cut to the image. A control at x = 10
        // starts at (10 - 18) * 3 = -24, which becomes 0.
        const QRect pixels = QRectF(area.topLeft() * 3, area.size() * 3).toAlignedRect().intersected(flatImage.rect());
        if (pixels.isEmpty())
            continue;
        p.resetTransform();
        p.setClipRect(pixels);
        // Source mode replaces the pixels, transparent ones included. Normal blending would leave
        // the old halo showing through where the body is transparent.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(pixels, flatBase, pixels);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.scale(3, 3);
        const QRectF within(QPointF(pixels.topLeft()) / 3, QSizeF(pixels.size()) / 3);
        // The clip stays on this patch, so neighbours are repainted inside it only and keep their
        // pixels elsewhere. List order matters, as it decides what lies on top.
        for (int k = 0; k < layout.controls.size(); ++k)
            if (layout.controls[k].rect.adjusted(-reach, -reach, reach, reach).intersects(within))
                drawControl(p, k);
    }
}

// Gathers what the picture of a control depends on, for comparison with what was last drawn.
// Something new that drawControl reads has to be added here too, or a change to it leaves the old
// picture standing.
ModelView::FlatLook ModelView::flatLook(int i) const
{
    FlatLook look;
    look.glow = glowOf(i);
    const auto at = values.constFind(i);
    // -1 means not moved yet, which looks different from a control that was moved to 0.
    look.value = at == values.constEnd() ? -1.0 : *at;
    // A display shows the touched control's label or the device name, so it has to be redrawn when
    // a different control is touched.
    if (layout.controls[i].kind == Display)
        look.text = touchedIndex >= 0 && touchedIndex < layout.controls.size() ? layout.controls[touchedIndex].label
            : device                                                         ? device->name
                                                                             : QString();
    return look;
}

void ModelView::drawFlatBody(QPainter& p)
{
    const QRectF r(QPointF(0, 0), layout.size);
    const int kind = device ? device->kind : MidiController;
    if (kind == Speakers) {
        // Both cabinets get half the width less 30, with 20 outside them and 20 between. At a
        // width of 600 they run from 20 to 290 and from 310 to 580.
        for (const QRectF& cabinet : {QRectF(20, 20, r.width() / 2 - 30, r.height() - 40),
                                      QRectF(r.width() / 2 + 10, 20, r.width() / 2 - 30, r.height() - 40)}) {
            paintDeviceBody(p, cabinet, 10);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(12, 13, 14));
            p.drawRoundedRect(QRectF(cabinet.left() + 6, cabinet.bottom() - 14, cabinet.width() - 12, 10), 4, 4);
        }
        return;
    }
    if (kind == Microphone) {
        // The corner radius is half the side of the square, so this body is a circle, centred at
        // (360, 330) like the capsule painted on it.
        paintDeviceBody(p, QRectF(230, 200, 260, 260), 130);
        p.setPen(Qt::NoPen);
        QRadialGradient capsule(QPointF(360, 330), 70);
        capsule.setColorAt(0, QColor(184, 189, 194));
        capsule.setColorAt(1, QColor(90, 95, 100));
        p.setBrush(capsule);
        p.drawEllipse(QPointF(360, 330), 62, 62);
        return;
    }
    if (kind == Computer) {
        drawComputer(p, r);
    } else if (kind == Headphones) {
        drawHeadphones(p, r);
    } else {
        paintDeviceBody(p, r.adjusted(1, 1, -1, -1), 14);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(25, 28, 31));
        if (kind == FaderController || kind == MidiController || kind == PadController)
            p.drawRoundedRect(r.adjusted(10, 10, -10, -10), 9, 9);
        // A controller of unknown layout has no controls until it has sent something, so the empty
        // plate tells the user what to do.
        if (kind == MidiController && layout.controls.isEmpty()) {
            QFont f = p.font();
            f.setPixelSize(11);
            p.setFont(f);
            p.setPen(QColor(135, 142, 148));
            p.drawText(r.adjusted(20, 20, -20, -20), Qt::AlignCenter | Qt::TextWordWrap,
                       SettingsDialog::tr("Touch a control on it: each one appears here."));
        }
        if (kind == Keyboard) {
            // The dark bed under the keys is the union of the white keys. The first key is taken
            // as it is, since the rectangle starts out null.
            QRectF keys;
            for (const Control& c : layout.controls)
                if (c.kind == WhiteKey)
                    keys = keys.isNull() ? c.rect : keys.united(c.rect);
            if (!keys.isNull()) {
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(12, 14, 15));
                p.drawRoundedRect(keys.adjusted(-6, -6, 6, 6), 5, 5);
            }
        }
    }
}

double ModelView::glowOf(int i) const
{
    // Hovering gives at least 0.35; a stronger glow from MIDI wins, so pointing at a lit control
    // does not dim it.
    return std::max(i == hoverIndex ? 0.35 : 0.0, activity.value(i));
}

void ModelView::drawComputer(QPainter& p, const QRectF& rect)
{
    const double w = rect.width(), h = rect.height();
    // The grille's place follows from the drawing, so it is written back into the plan here. Hit
    // testing and the callout for control 0 use this rectangle afterwards.
    if (!layout.controls.isEmpty())
        layout.controls[0].rect = QRectF(0.19 * w, 0.74 * h, 0.62 * w, 0.1 * h);
    p.setPen(Qt::NoPen);
    const QRectF lid(0.17 * w, 0.06 * h, 0.66 * w, 0.62 * h);
    p.setBrush(QColor(43, 48, 53));
    p.drawRoundedRect(lid, 9, 9);
    const QRectF screen = lid.adjusted(8, 8, -8, -8);
    QLinearGradient glass(lid.topLeft(), lid.bottomRight());
    glass.setColorAt(0, QColor(39, 70, 90));
    glass.setColorAt(1, QColor(15, 26, 34));
    p.setBrush(glass);
    p.drawRoundedRect(screen, 3, 3);
    p.setBrush(QColor(60, 67, 72));
    p.drawPolygon(QPolygonF({QPointF(0.1 * w, 0.7 * h), QPointF(0.9 * w, 0.7 * h), QPointF(0.98 * w, 0.88 * h),
                             QPointF(0.02 * w, 0.88 * h)}));
    p.setBrush(QColor(35, 39, 42));
    p.drawRect(QRectF(0.02 * w, 0.88 * h, 0.96 * w, 0.04 * h));
    const bool lit = hoverIndex == 0 || activity.value(0) > 0.01;
    p.setBrush(lit ? QColor(123, 204, 247) : QColor(22, 25, 27));
    for (const double x : {0.2 * w, 0.66 * w})
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 9; ++k)
                p.drawEllipse(QPointF(x + 5.2 * k, 0.76 * h + 4.4 * j), 1.1, 1.1);
}

void drawHeadphones(QPainter& p, const QRectF& rect)
{
    const double w = rect.width(), h = rect.height();
    p.setPen(QPen(QColor(60, 67, 72), 16, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // The band spans 140 degrees from 20 to 160, which centres it over the two cups.
    p.drawArc(QRectF(0.18 * w, 0.08 * h, 0.64 * w, 0.9 * h), 20 * 16, 140 * 16);
    p.setPen(Qt::NoPen);
    for (const double x : {0.14 * w, 0.66 * w}) {
        const QRectF cup(x, 0.5 * h, 0.2 * w, 0.38 * h);
        QLinearGradient g(cup.topLeft(), cup.bottomLeft());
        g.setColorAt(0, QColor(59, 66, 71));
        g.setColorAt(1, QColor(28, 32, 35));
        p.setBrush(g);
        p.drawRoundedRect(cup, 18, 18);
    }
}

// Draws one control in layout units from its kind, glow and value. The painter is saved and
// restored around it, so the callers can draw many in a row. Painting must stay within 18 units of
// the rectangle, the reach drawFlatDevice uses to clean up after it.
void ModelView::drawControl(QPainter& p, int i)
{
    const Control& c = layout.controls[i];
    const QRectF R = c.rect;
    const QPointF m = R.center();
    const double r = R.width() / 2;
    const double glow = glowOf(i);
    const bool lit = glow > 0.01;
    const QColor accent = c.color.isValid() ? c.color : currentPalette()[PaletteRole::accent];
    p.save();
    p.setPen(Qt::NoPen);
    switch (c.kind) {
    case Fader:
        if (c.wheel) {
            p.setBrush(QColor(5, 5, 6));
            p.drawRoundedRect(R.adjusted(-3, -3, 3, 3), 5, 5);
            const QRectF wheel = R.adjusted(2, 1, -2, -1);
            QLinearGradient g(wheel.topLeft(), wheel.bottomLeft());
            g.setColorAt(0, QColor(24, 26, 28));
            g.setColorAt(0.5, QColor(58, 62, 66));
            g.setColorAt(1, QColor(24, 26, 28));
            p.setBrush(g);
            p.drawRoundedRect(wheel, 5, 5);
            p.setPen(QPen(QColor(18, 19, 21), 0.8));
            for (double y = R.top() + 4; y < R.bottom() - 2; y += 3.2)
                p.drawLine(QPointF(R.left() + 3, y), QPointF(R.right() - 3, y));
            p.setPen(Qt::NoPen);
            // The mark travels over the height less 6 at each end, and 1.6 is half its thickness.
            // For a wheel 60 high at 0.5 its centre is 6 + 24 = 30 above the bottom, the middle.
            const double v = values.value(i, c.midiStatus == 224 ? 0.5 : 0.0);
            p.setBrush(lit ? accent : QColor(210, 214, 218));
            p.drawRoundedRect(
                QRectF(R.left() + 3, R.bottom() - 6 - (R.height() - 12) * v - 1.6, R.width() - 6, 3.2), 1, 1);
        } else {
            const QRectF S(m.x() - 4, R.top() + 6, 8, R.height() - 12);
            p.setBrush(QColor(6, 7, 8));
            p.drawRoundedRect(S, 4, 4);
            p.setPen(QPen(QColor(90, 97, 102), 1));
            for (int j = 0; j <= 10; ++j) {
                const double y = S.top() + S.height() * j / 10;
                p.drawLine(QPointF(S.right() + 5, y), QPointF(S.right() + (j % 5 == 0 ? 12 : 9), y));
            }
            p.setPen(Qt::NoPen);
            const double v = values.value(i, 0.72);
            // The cap is 22 high, so taking off 11 centres it on the value. For a fader 112 high
            // the slot is 100, and 0.72 puts the centre 72 above the slot's bottom.
            // controlOutline3D uses the same travel.
            const QRectF K(m.x() - r, S.bottom() - S.height() * v - 11, R.width(), 22);
            p.setBrush(QColor(0, 0, 0, 140));
            p.drawRoundedRect(K.translated(0, 2), 4, 4);
            QLinearGradient g(K.topLeft(), K.bottomLeft());
            g.setColorAt(0, QColor(238, 242, 244));
            g.setColorAt(0.5, QColor(185, 192, 196));
            g.setColorAt(1, QColor(124, 132, 137));
            p.setBrush(g);
            p.drawRoundedRect(K, 4, 4);
            p.fillRect(QRectF(K.left(), K.center().y() - 1, K.width(), 2), lit ? accent : QColor(44, 50, 54));
        }
        break;
    case Knob: {
        const double v = values.value(i, 0.5);
        // Values 0, 0.5 and 1 turn the pointer to -135, 0 and 135 degrees. The ring appears once
        // the knob has a value or is lit, and the minimum of 0.02 keeps a dot visible at value 0.
        paintDeviceKnob(p, R, v * 270 - 135, accent, lit || values.contains(i) ? std::max(0.02, v) : 0.0);
        break;
    }
    case Button: {
        // A glyph takes the place of the label, so the two are not drawn over each other.
        const QString text = c.glyph ? QString() : buttonText(c.label);
        if (c.round) {
            p.setBrush(QColor(0, 0, 0, 140));
            p.drawEllipse(QPointF(m.x(), m.y() + 1.8), r, r);
            if (lit) {
                QColor halo = accent;
                halo.setAlphaF(std::clamp(glow * 0.35, 0.0, 1.0));
                p.setBrush(halo);
                p.drawEllipse(m, r + 5, r + 5);
            }
            const QColor base(58, 64, 69);
            const QColor b(int(base.red() + (accent.red() - base.red()) * glow),
                           int(base.green() + (accent.green() - base.green()) * glow),
                           int(base.blue() + (accent.blue() - base.blue()) * glow));
            QRadialGradient g(QPointF(m.x() - 0.3 * r, m.y() - 0.4 * r), 1.5 * r);
            g.setColorAt(0, b.lighter(135));
            g.setColorAt(1, b.darker(140));
            p.setBrush(g);
            p.drawEllipse(m, r, r);
            if (!text.isEmpty()) {
                QFont f = p.font();
                f.setPixelSize(std::max(6, int(R.height() * 0.42)));
                p.setFont(f);
                p.setPen(glow <= 0.5 ? QColor(201, 208, 212) : QColor(10, 14, 16));
                p.drawText(R, Qt::AlignCenter, text);
                p.setPen(Qt::NoPen);
            }
        } else {
            paintDeviceButton(p, R, accent, glow, text);
        }
        if (c.glyph) {
            const double size = std::min(R.width(), R.height()) * (c.round ? 0.16 : 0.18);
            const QColor ink = glow <= 0.5 ? QColor(201, 208, 212) : QColor(15, 18, 20);
            drawGlyph(p, c.glyph, m, size, ink, glow <= 0.5 ? accent : QColor(Qt::white));
        }
        break;
    }
    case Input:
        p.setBrush(QColor(11, 13, 14));
        p.drawEllipse(m, r, r);
        p.setBrush(QColor(154, 161, 166));
        p.drawEllipse(m, 0.9 * r, 0.9 * r);
        p.setBrush(QColor(26, 29, 31));
        p.drawEllipse(m, 0.78 * r, 0.78 * r);
        p.setBrush(QColor(5, 6, 7));
        p.drawEllipse(m, 0.33 * r, 0.33 * r);
        p.setBrush(Qt::black);
        for (const QPointF pin : {QPointF(-0.29 * r, -0.29 * r), QPointF(0.29 * r, -0.29 * r), QPointF(0, 0.4 * r)})
            p.drawEllipse(m + pin, 0.1 * r, 0.1 * r);
        if (lit) {
            p.setPen(QPen(accent, 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(m, 1.08 * r, 1.08 * r);
        }
        break;
    case Display: {
        p.setPen(QPen(QColor(42, 48, 52), 1));
        p.setBrush(QColor(13, 16, 18));
        p.drawRoundedRect(R, 5, 5);
        QFont f = p.font();
        f.setPixelSize(11);
        p.setFont(f);
        p.setPen(QColor(123, 204, 247));
        const QString text = touchedIndex >= 0 && touchedIndex < layout.controls.size()
            ? layout.controls[touchedIndex].label
            : device ? device->name : QString();
        p.drawText(R.adjusted(8, 0, -8, 0), Qt::AlignCenter, text);
        break;
    }
    case Pad: {
        const QColor fill = lit ? accent : QColor(42, 47, 51);
        if (lit) {
            QColor halo = accent;
            halo.setAlphaF(std::clamp(glow * 0.4, 0.0, 1.0));
            p.setBrush(halo);
            p.drawRoundedRect(R.adjusted(-4, -4, 4, 4), 7, 7);
        }
        p.setBrush(fill);
        p.drawRoundedRect(R, 4, 4);
        p.setBrush(QColor(255, 255, 255, lit ? 60 : 12));
        p.drawRoundedRect(QRectF(R.left() + 1, R.top() + 1, R.width() - 2, R.height() * 0.32), 3, 3);
        break;
    }
    case WhiteKey:
        p.setBrush(lit ? QColor::fromRgbF(0.81f, 0.91f, 0.97f) : QColor(236, 239, 241));
        p.drawRoundedRect(R, 2.5, 2.5);
        break;
    case BlackKey:
        p.setBrush(lit ? QColor(47, 127, 174) : QColor(22, 25, 27));
        p.drawRoundedRect(R, 2, 2);
        break;
    case Jack:
        p.setBrush(QColor(9, 11, 12));
        p.drawEllipse(m, r, r);
        p.setBrush(Qt::black);
        p.drawEllipse(m, r / 2, r / 2);
        break;
    case Spot:
        // The computer's grille is painted as part of its body by drawComputer; drawing a spot
        // here would cover it.
        if (!device || device->kind != Computer) {
            p.setBrush(QColor(44, 49, 53));
            p.drawRoundedRect(R, 2, 2);
        }
        break;
    case Learned: {
        p.setPen(QPen(lit ? accent : QColor(52, 59, 64), 1));
        p.setBrush(lit ? QColor(38, 63, 76) : QColor(35, 41, 45));
        p.drawRoundedRect(R, 5, 5);
        // The value bar appears after the first controller message, so a learned button does not
        // show an empty one.
        if (values.contains(i)) {
            p.setPen(Qt::NoPen);
            p.setBrush(accent);
            p.drawRect(QRectF(R.left() + 4, R.bottom() - 5, (R.width() - 8) * values.value(i), 2));
        }
        QFont f = p.font();
        f.setPixelSize(10);
        p.setFont(f);
        p.setPen(QColor(201, 208, 212));
        p.drawText(R.adjusted(0, 0, 0, -3), Qt::AlignCenter, c.label);
        break;
    }
    default:
        break;
    }
    p.restore();
}

// Paints backdrop, title and caption, and then the first picture that applies: the photo, the 3D
// model or the flat plate. The photo and 3D branches return early, so something meant for each
// mode has to be drawn before them or in each one.
void ModelView::paintEvent(QPaintEvent*)
{
    const ThemePalette& pal = currentPalette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double w = width(), h = height();
    const double ratio = devicePixelRatioF();
    const QSize backSize(int(std::lround(w * ratio)), int(std::lround(h * ratio)));
    // Both the pixel size and the ratio are compared, because moving to a screen with another
    // scale needs a new image.
    if (backdrop.size() != backSize || backdrop.devicePixelRatio() != ratio) {
        // The gradient and the floor grid depend on the size alone.
        backdrop = QImage(backSize, QImage::Format_ARGB32_Premultiplied);
        backdrop.setDevicePixelRatio(ratio);
        QPainter b(&backdrop);
        b.setRenderHint(QPainter::Antialiasing);
        QRadialGradient back(QPointF(0.55 * w, 0.42 * h), 0.62 * w);
        back.setColorAt(0, QColor(52, 64, 74));
        back.setColorAt(0.55, QColor(29, 37, 43));
        back.setColorAt(1, QColor(18, 23, 27));
        b.fillRect(rect(), back);
        b.setPen(QPen(QColor(255, 255, 255, 10), 1));
        const double horizon = 0.7 * h;
        for (int i = -14; i <= 14; ++i)
            b.drawLine(QPointF(w / 2 + 30 * i, horizon), QPointF(w / 2 + 110 * i, h));
        for (int i = 0; i <= 5; ++i) {
            // The power pushes the lines together towards the horizon, which gives depth: the
            // second line lies at 0.2^1.6 = 0.08 of the floor's height and the fifth at 0.8^1.6 =
            // 0.70.
            const double y = horizon + (h - horizon) * std::pow(i / 5.0, 1.6);
            b.drawLine(QPointF(0, y), QPointF(w, y));
        }
    }
    p.drawImage(QPointF(0, 0), backdrop);
    if (!device) {
        p.setPen(pal[PaletteRole::textMuted]);
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, SettingsDialog::tr("Nothing plugged in that Morvellan can see."));
        return;
    }
    QFont title = font();
    title.setPixelSize(17);
    p.setFont(title);
    p.setPen(pal[PaletteRole::textBright]);
    p.drawText(QRectF(20, 12, w - 40, 24), Qt::AlignLeft | Qt::AlignVCenter,
               device->productName.isEmpty() ? device->name : device->productName);
    QFont sub = font();
    sub.setPixelSize(12);
    p.setFont(sub);
    p.setPen(pal[PaletteRole::textMuted]);
    const QString subtitle = caption();
    p.drawText(QRectF(20, 36, w - 40, 18), Qt::AlignLeft | Qt::AlignVCenter, subtitle);
    p.setFont(font());
    if (!photo.isNull()) {
        const QRectF area(20, 64, w - 40, h - 84);
        const QSizeF fitted = QSizeF(photo.size()).scaled(area.size(), Qt::KeepAspectRatio);
        const QRectF target(area.center().x() - fitted.width() / 2, area.center().y() - fitted.height() / 2,
                            fitted.width(), fitted.height());
        QPainterPath clip;
        clip.addRoundedRect(target, 10, 10);
        p.setClipPath(clip);
        p.drawPixmap(target, photo, QRectF(photo.rect()));
        return;
    }
    if (ensure3D()) {
        paint3D(p);
        return;
    }
    drawFlatDevice();
    const QTransform plate = plateTransform();
    const QRectF mapped = plate.mapRect(QRectF(QPointF(0, 0), layout.size));
    // An empty layout has no mapped area, and so it gets no shadow.
    if (mapped.isValid()) {
        const QPointF centre(mapped.center().x(), mapped.bottom() - 4);
        const double radius = 0.55 * mapped.width();
        QRadialGradient shadow(centre, radius);
        shadow.setColorAt(0, QColor(0, 0, 0, 150));
        shadow.setColorAt(1, QColor(0, 0, 0, 0));
        p.save();
        // Moving to the centre, scaling and moving back flattens the circle about its own middle;
        // scaling alone would also shift it up the view.
        p.translate(centre);
        p.scale(1, 0.12);
        p.translate(-centre);
        p.setPen(Qt::NoPen);
        p.setBrush(shadow);
        p.drawEllipse(centre, radius, radius);
        p.restore();
    }
    p.save();
    // This replaces the painter's transform instead of adding to it. The restore afterwards lets
    // the callouts and the prompt use widget pixels again.
    p.setTransform(plate);
    p.drawImage(QRectF(QPointF(0, 0), layout.size), flatImage);
    p.restore();
    paintCallouts(p, [this, plate](int i) { return plate.map(layout.controls[i].rect.center()); });
    if (!learnPrompt.isEmpty()) {
        p.setPen(pal[PaletteRole::textBright]);
        p.drawText(rect().adjusted(10, 10, -10, -10), Qt::AlignHCenter | Qt::AlignBottom, learnPrompt);
    }
}

// Paints the last rendered frame with its shadow, outlines, callouts and prompt. Frames normally
// come from frameTick; a frame is rendered here only while there is none yet, so later repaints
// reuse the stored image.
void ModelView::paint3D(QPainter& p)
{
    if (m_frame.isNull()) {
        // The first frame: timed, and on request a bench of frames around the orbit.
        QElapsedTimer timer;
        timer.start();
        renderer->setCamera(azimuth, 90.0 - tilt, renderSize());
        m_frame = renderer->render(1500);
        logHardware3D(QStringLiteral("first frame %1x%2 in %3 ms (GPU + read back %4 ms)")
                          .arg(m_frame.width())
                          .arg(m_frame.height())
                          .arg(timer.elapsed())
                          .arg(renderer->lastFrameMs(), 0, 'f', 1));
        bool ok = false;
        const int frames = qEnvironmentVariable("MORVELLAN_HW_3D_BENCH").toInt(&ok);
        if (ok && frames > 0) {
            double sum = 0, worst = 0;
            for (int i = 0; i < frames; ++i) {
                // The bench swings the camera from 10 degrees left of the present azimuth to 9
                // right of it, in a cycle of 20 frames, so that each frame differs from the one
                // before.
                renderer->setCamera(azimuth + (i % 20) - 10, 90.0 - tilt, renderSize());
                QElapsedTimer one;
                one.start();
                renderer->render(1500);
                const double ms = one.nsecsElapsed() / 1e6;
                sum += ms;
                worst = std::max(worst, ms);
            }
            // arg() fills the lowest marker that is left, so the backend name, passed last, lands
            // in %5 at the front of the line.
            logHardware3D(QStringLiteral("bench (%5): %1 frames, %2 ms each (worst %3), GPU+read back %4 ms")
                              .arg(frames)
                              .arg(sum / frames, 0, 'f', 2)
                              .arg(worst, 0, 'f', 2)
                              .arg(renderer->lastFrameMs(), 0, 'f', 2)
                              .arg(renderer->backendName()));
            // The bench leaves the camera turned, so the camera is put back and the frame shown is
            // rendered again.
            renderer->setCamera(azimuth, 90.0 - tilt, renderSize());
            m_frame = renderer->render(1500);
        }
    }
    if (m_frame.isNull())
        return;
    // Contact shadow under the model, flattened to an ellipse.
    const QRectF bounds = modelOutline3D().boundingRect();
    if (bounds.isValid()) {
        const QPointF centre(bounds.center().x(), bounds.bottom() - 0.08 * bounds.height());
        const double radius = 0.62 * bounds.width();
        QRadialGradient shade(centre, radius);
        shade.setColorAt(0, QColor(0, 0, 0, 120));
        shade.setColorAt(1, QColor(0, 0, 0, 0));
        p.save();
        p.translate(centre);
        p.scale(1, 0.22);
        p.translate(-centre);
        p.setPen(Qt::NoPen);
        p.setBrush(shade);
        p.drawEllipse(centre, radius, radius);
        p.restore();
    }
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(modelArea(), m_frame);
    p.restore();
    if (hoverIndex >= 0) {
        p.setPen(QPen(currentPalette()[PaletteRole::accent], 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawPolygon(controlOutline3D(hoverIndex));
    }
    paintCallouts(p, [this](int i) { return controlAnchor3D(i); });
    // The scene can lag behind the plan for a moment after a control is learned, so the index has
    // to lie within both lists.
    if (learnIndex >= 0 && learnIndex < layout.controls.size() && learnIndex < built.controlTops.size()) {
        QColor pulse = currentPalette()[PaletteRole::accent];
        // The sine is brought to 0 to 1 and then to an opacity of 0.55 to 1. One pulse lasts 2 *
        // pi * 180 ms, about 1.1 s.
        pulse.setAlphaF((std::sin(clock.elapsed() / 180.0) * 0.5 + 0.5) * 0.45 + 0.55);
        p.setPen(QPen(pulse, 2.5));
        p.setBrush(Qt::NoBrush);
        p.drawPolygon(controlOutline3D(learnIndex));
    }
    if (!learnPrompt.isEmpty()) {
        p.setPen(currentPalette()[PaletteRole::textBright]);
        p.drawText(rect().adjusted(10, 10, -10, -10), Qt::AlignHCenter | Qt::AlignBottom, learnPrompt);
    }
}

// The top 52 pixels are kept for the title and caption; renderToWidget adds the same 52, so the
// two numbers have to change together. The lower bound of 10 keeps the render size above zero in a
// very low view.
QRectF ModelView::modelArea() const { return QRectF(0, 52, width(), std::max(height() - 52, 10)); }

// The model area in physical pixels, so the frame is sharp on a scaled screen.
QSize ModelView::renderSize() const
{
    const QRectF a = modelArea();
    const double ratio = devicePixelRatioF();
    return QSize(int(std::lround(a.width() * ratio)), int(std::lround(a.height() * ratio)));
}

// The way back from frame pixels to widget coordinates: at a ratio of 2 the point (200, 100)
// becomes (100, 50 + 52) = (100, 102).
QPointF ModelView::renderToWidget(const QPointF& p) const
{
    const double ratio = devicePixelRatioF();
    return QPointF(p.x() / ratio, p.y() / ratio + 52);
}

// The outline of a control's top face on screen, used for hit testing, the hover frame and the
// learning pulse. It is empty without a renderer or for an index outside the built scene, and an
// empty polygon contains no point.
QPolygonF ModelView::controlOutline3D(int i) const
{
    QPolygonF out;
    if (!renderer || i < 0 || i >= built.controlRects.size() || i >= built.controlTops.size())
        return out;
    QRectF r = built.controlRects[i];
    // The built rectangle is that of the cap at the bottom, so it is moved up by the value: a
    // fader 112 high at 0.5 moves 100 * 0.5 = 50. controlAnchor3D repeats this, so that the
    // callout's line ends on the cap.
    if (i < layout.controls.size() && layout.controls[i].kind == Fader)
        r.translate(0, -(layout.controls[i].rect.height() - 12) * controlValue(i));
    r.adjust(-1.5, -1.5, 1.5, 1.5);
    for (const QPointF& p : renderer->projectRect(r, built.controlTops[i]))
        out << renderToWidget(p);
    return out;
}

QPolygonF ModelView::modelOutline3D() const
{
    QPolygonF out;
    if (!renderer)
        return out;
    for (const QPointF& p : renderer->projectRect(QRectF(QPointF(0, 0), layout.size), 0.0f))
        out << renderToWidget(p);
    return out;
}

QPointF ModelView::controlAnchor3D(int k) const
{
    if (k < 0 || k >= built.controlTops.size() || k >= built.controlRects.size() || !renderer)
        return QPointF(0, 0);
    QRectF r = built.controlRects[k];
    if (k < layout.controls.size() && layout.controls[k].kind == Fader)
        r.translate(0, -(layout.controls[k].rect.height() - 12) * controlValue(k));
    return renderToWidget(renderer->project(r.center(), built.controlTops[k]));
}

// ---------------------------------------------------------------- callouts

QString touchReadout(const Control& control, int kind, int data1, int data2)
{
    const QString dot = QStringLiteral(" \u00b7 ");
    // 163.83 is a hundredth of the 14-bit maximum 16383, so 0 and 64 read as 8192 / 163.83 = 50
    // percent.
    if (control.kind == Fader && kind == 224)
        return control.label + dot + QString::number(std::lround((data1 + 128 * data2) / 163.83)) + QLatin1Char('%');
    if (kind == 176)
        return control.label + dot + QStringLiteral("control %1, value %2").arg(data1).arg(data2);
    if (kind == 144 && data2 > 0) {
        if (control.kind == Pad || control.kind == WhiteKey || control.kind == BlackKey)
            return control.label + dot + QStringLiteral("note ") + noteName(data1) + dot
                + QStringLiteral("velocity %1").arg(data2);
        return control.label + dot + QStringLiteral("pressed");
    }
    return control.label + dot + QStringLiteral("let go");
}

// A touch counts as recent for four seconds; for that time it takes over the caption and its
// callout.
bool ModelView::recentlyTouched() const { return touchedIndex >= 0 && clock.elapsed() - touchedAt < 4000; }

QString inUseCaption(const QString& status, int sampleRate, int blockFrames, double roundTripMs)
{
    // Three significant digits show 48000 as 48 and 44100 as 44.1. The four texts are filled in by
    // one call, so a percent sign inside the status text is not taken for a marker.
    return QStringLiteral("%1 · %2 kHz · %3 samples · %4 ms from mic to headphones")
        .arg(status, QString::number(sampleRate / 1000.0, 'g', 3), QString::number(blockFrames),
             QString::number(roundTripMs, 'f', 1));
}

// Picks the line under the title by priority: a text set from outside, the photo note, the audio
// state, the last touch, and at the end a hint for the device's kind.
QString ModelView::caption() const
{
    if (!captionOverride.isEmpty())
        return captionOverride;
    if (!photo.isNull())
        return SettingsDialog::tr("Your own photo");
    if (!device)
        return QString();
    // This range test relies on the first three device kinds being numbered one after another from
    // 0.
    if (device->kind >= AudioInterface && device->kind <= Headphones) {
        if (!device->inUse)
            return device->name + QStringLiteral(" · not in use");
        const QString status = QString::fromStdString(audiodev::statusText());
        return inUseCaption(status.isEmpty() ? device->name : status, engine::sampleRate(), engine::blockFrames(),
                            audiodev::roundTripLatencyMs());
    }
    if (recentlyTouched())
        return touchReadout;
    switch (device->kind) {
    case FaderController:
        return SettingsDialog::tr("Press a button or move the fader: its part lights here");
    case Keyboard:
        return SettingsDialog::tr("Play a key, hit a pad or turn a knob: it lights here");
    case PadController:
        return SettingsDialog::tr("Hit a pad, turn a knob or move a fader: it lights here");
    case Speakers:
    case Microphone:
        return device->name;
    default:
        return SettingsDialog::tr("Every control you touch on it appears here");
    }
}

// Highlights the callout that stands for control i. A group has one callout for many controls, so
// its line is moved to the very key or pad in question, and its second line shows the readout or
// that control's name.
void ModelView::markCallout(int i, const std::function<QPointF(int)>& anchor)
{
    if (i < 0 || i >= layout.controls.size())
        return;
    const Control& c = layout.controls[i];
    const QString key = c.group.isEmpty() ? c.label : c.group;
    for (Callout& callout : callouts)
        if (callout.title == key) {
            callout.active = true;
            callout.anchor = anchor(i);
            if (i == touchedIndex && recentlyTouched())
                callout.detail = touchReadout;
            else if (!c.group.isEmpty())
                callout.detail = c.label;
        }
}

// Rebuilds the callouts at each paint: one for each ungrouped control and one for each group, then
// highlights, a limit of ten and two columns. The anchor function supplies the screen position, so
// the flat and 3D views share this code.
void ModelView::paintCallouts(QPainter& p, const std::function<QPointF(int)>& anchor)
{
    callouts.clear();
    calloutBoxes.clear();
    // Maps a group to its place in the list. An index is kept rather than a pointer, because
    // appending may move the entries.
    QHash<QString, int> groups;
    for (int i = 0; i < layout.controls.size(); ++i) {
        const Control& c = layout.controls[i];
        const bool gathered = c.kind == WhiteKey || c.kind == BlackKey || c.kind == Learned;
        if (gathered) {
            if (!groups.contains(c.group)) {
                groups.insert(c.group, int(callouts.size()));
                callouts.append({c.group, QString(), anchor(i), false});
            }
        } else if (c.group.isEmpty()) {
            callouts.append({c.label, c.hint, anchor(i), false});
        } else if (groups.contains(c.group)) {
            QString& detail = callouts[groups.value(c.group)].detail;
            // Three commas mean four names, so a fifth member adds only the dots: "A, B, C, D
            // ...". The check on the ending keeps the sixth from adding them again.
            if (detail.count(QLatin1Char(',')) >= 3) {
                if (!detail.endsWith(QStringLiteral("...")))
                    detail += QStringLiteral(" ...");
            } else {
                detail += QStringLiteral(", ") + c.label;
            }
        } else {
            groups.insert(c.group, int(callouts.size()));
            callouts.append({c.group, c.label, anchor(i), false});
        }
    }
    // The hovered control is marked last, so within a shared group the line goes to the control
    // under the mouse and not to the touched one.
    markCallout(recentlyTouched() ? touchedIndex : -1, anchor);
    markCallout(hoverIndex, anchor);
    if (callouts.size() > 10)
        callouts.resize(10);
    // Boxes are stored under the callout's own index; the two columns fill them in a different
    // order.
    calloutBoxes = QList<QRectF>(callouts.size());
    QList<int> left, right;
    for (int k = 0; k < callouts.size(); ++k)
        (callouts[k].anchor.x() < width() / 2.0 ? left : right).append(k);
    layoutCalloutColumn(p, left, true);
    layoutCalloutColumn(p, right, false);
}

// Places one column of boxes near their anchors without overlap and draws them with their lines.
// When the column is too tall it first drops the second lines of callouts that are not active and
// then narrows the gaps.
void ModelView::layoutCalloutColumn(QPainter& p, QList<int> column, bool leftSide)
{
    if (column.isEmpty())
        return;
    const ThemePalette& pal = currentPalette();
    const double H = height(), W = width();
    // Sorting by the anchor's height keeps the lines from crossing one another.
    std::stable_sort(column.begin(), column.end(),
                     [this](int a, int b) { return callouts[a].anchor.y() < callouts[b].anchor.y(); });
    const int n = int(column.size());
    QList<double> heights(n);
    QList<bool> dropped(n, false);
    double gap = 6;
    auto total = [&] {
        double sum = 0;
        for (int k = 0; k < n; ++k)
            sum += heights[k] + (k > 0 ? gap : 0);
        return sum;
    };
    for (int k = 0; k < n; ++k)
        heights[k] = callouts[column[k]].detail.isEmpty() ? 28 : 44;
    const double available = H - 90;
    if (total() > available) {
        // A box without its second line is 28 high instead of 44, so each one dropped saves 16
        // pixels. The active callout keeps its detail, since the user is looking at it.
        for (int k = 0; k < n; ++k)
            if (!callouts[column[k]].detail.isEmpty() && !callouts[column[k]].active) {
                heights[k] = 28;
                dropped[k] = true;
            }
        if (total() > available)
            gap = 2;
    }
    QList<double> y(n);
    for (int k = 0; k < n; ++k)
        y[k] = callouts[column[k]].anchor.y() - heights[k] / 2;
    // The first pass pushes boxes down until they clear each other, the second pushes them up from
    // the bottom. With a height of 400, a gap of 6 and two boxes of 28 wanting 356 and 361, the
    // second goes to 390, then back to 352, and the first to 352 - 6 - 28 = 318.
    for (int k = 1; k < n; ++k)
        y[k] = std::max(y[k], y[k - 1] + heights[k - 1] + gap);
    for (int k = n - 1; k >= 0; --k)
        y[k] = std::min(y[k], (k == n - 1 ? H - 20 : y[k + 1] - gap) - heights[k]);
    // The top limit comes last and is followed by one more push down, so a column that is still
    // too tall runs over the bottom edge and not into the title.
    y[0] = std::max(y[0], 70.0);
    for (int k = 1; k < n; ++k)
        y[k] = std::max(y[k], y[k - 1] + heights[k - 1] + gap);

    QFont titleFont = font();
    titleFont.setPixelSize(12);
    QFont detailFont = font();
    detailFont.setPixelSize(11);
    const QFontMetricsF titleMetrics(titleFont), detailMetrics(detailFont);
    p.save();
    for (int k = 0; k < n; ++k) {
        Callout& c = callouts[column[k]];
        if (dropped[k])
            c.detail.clear();
        const double textWidth = std::max(titleMetrics.horizontalAdvance(c.title),
                                          c.detail.isEmpty() ? 0.0 : detailMetrics.horizontalAdvance(c.detail));
        // A box takes at most 24 percent of the view's width; longer texts are shortened with dots
        // below.
        const double w = std::min(0.24 * W, textWidth + 20);
        const QRectF box(leftSide ? 16 : W - 16 - w, y[k], w, heights[k]);
        calloutBoxes[column[k]] = box;
        const QColor line = c.active ? pal[PaletteRole::accent] : QColor(108, 115, 120);
        const QPointF from(leftSide ? box.right() : box.left(), box.center().y());
        const double bend = (from.x() + c.anchor.x()) / 2;
        p.setPen(QPen(line, 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({from, QPointF(bend, from.y()), c.anchor}));
        p.drawEllipse(c.anchor, 4.5, 4.5);
        p.setPen(Qt::NoPen);
        p.setBrush(line);
        p.drawEllipse(c.anchor, 1.8, 1.8);
        p.setPen(QPen(c.active ? pal[PaletteRole::accent] : QColor(47, 55, 60), 1));
        p.setBrush(c.active ? QColor(38, 63, 76, 242) : QColor(17, 22, 26, 220));
        p.drawRoundedRect(box, 7, 7);
        p.setFont(titleFont);
        p.setPen(pal[PaletteRole::textBright]);
        p.drawText(box.adjusted(10, 4, -8, 0), Qt::AlignLeft | Qt::AlignTop,
                   titleMetrics.elidedText(c.title, Qt::ElideRight, w - 18));
        if (!c.detail.isEmpty()) {
            p.setFont(detailFont);
            p.setPen(pal[PaletteRole::textMuted]);
            p.drawText(box.adjusted(10, 22, -8, 0), Qt::AlignLeft | Qt::AlignTop,
                       detailMetrics.elidedText(c.detail, Qt::ElideRight, w - 18));
        }
    }
    p.restore();
}

void ModelView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    dragging = true;
    // The drag is measured from this starting point and these angles, not from one event to the
    // next, so pulling past a limit and back returns to the same view.
    pressPos = event->position();
    pressAzimuth = azimuth;
    pressTilt = tilt;
}

void ModelView::mouseMoveEvent(QMouseEvent* event)
{
    const bool threeD = ensure3D();
    if (dragging) {
        const QPointF d = event->position() - pressPos;
        // 100 pixels to the right turn the model by 25 degrees, and 50 pixels up add 10 degrees of
        // tilt. The flat plate gets narrower limits than the 3D model.
        azimuth = std::clamp(pressAzimuth + d.x() * 0.25, threeD ? -70.0 : -30.0, threeD ? 70.0 : 30.0);
        tilt = std::clamp(pressTilt - d.y() * 0.2, 5.0, threeD ? 72.0 : 55.0);
        if (threeD)
            kickFrameTimer();
        else
            update();
        // While dragging, the hovered control stays as it was; a hit test at each step would make
        // it flicker.
        return;
    }
    const int at = hitTest(event->position());
    if (at != hoverIndex) {
        hoverIndex = at;
        if (threeD)
            kickFrameTimer();
    }
    update();
}

void ModelView::mouseReleaseEvent(QMouseEvent*)
{
    dragging = false;
}

void ModelView::mouseDoubleClickEvent(QMouseEvent*)
{
    const bool threeD = ensure3D();
    // The 3D angles repeat the starting values in ensure3D; change them together.
    azimuth = threeD ? -22 : -8;
    tilt = threeD ? 48 : 34;
    if (threeD)
        kickFrameTimer();
    update();
}

void ModelView::resizeEvent(QResizeEvent*)
{
    flatDirty = true;
}

void ModelView::leaveEvent(QEvent*)
{
    if (hoverIndex >= 0) {
        hoverIndex = -1;
        update();
    }
}

// ---------------------------------------------------------------- the device list

DeviceList::DeviceList(QWidget* parent)
    : QWidget(parent)
{
    setMouseTracking(true);
    // This promises Qt that painting covers the whole widget, so paintEvent has to begin by
    // filling its rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedWidth(214);
}

DeviceList::~DeviceList() = default;

// Takes a borrowed list and derives from it where the user's own gear begins and how high the
// widget must be. The row pictures are cached by row number, so this has to run again whenever a
// row's look, or the list itself, changes.
void DeviceList::setDevices(QList<Device>* list)
{
    devices = list;
    pictureCache.clear();
    setupStart = -1;
    if (devices)
        for (int i = 0; i < devices->size() && setupStart < 0; ++i)
            if ((*devices)[i].addedByUser)
                setupStart = i;
    const int rows = devices ? int(devices->size()) : 0;
    setMinimumHeight(rows == 0 ? 60 : int(rowRect(rows - 1).bottom()) + 14);
    update();
}

QRectF DeviceList::rowRect(int row) const
{
    // The 30 pixels make room for the second heading, and only when there are rows above it. With
    // the gear starting at row 2, that row's top is 36 + 120 + 30 = 186; with the gear starting at
    // row 0 the heading takes the place of the first one.
    const int shift = setupStart >= 1 && row >= setupStart ? 30 : 0;
    return QRectF(10, 36 + 60 * row + shift, width() - 20, 56);
}

int DeviceList::rowAt(const QPointF& point) const
{
    if (!devices)
        return -1;
    for (int i = 0; i < devices->size(); ++i)
        if (rowRect(i).contains(point))
            return i;
    return -1;
}

// Makes a row's small picture with a temporary view that is never shown. It draws the flat picture
// directly, so a list of devices does not start a renderer for each row. The result is cached even
// when it is null, so a row without a picture is not tried again at each paint.
QPixmap DeviceList::rowPicture(int row)
{
    const auto cached = pictureCache.constFind(row);
    if (cached != pictureCache.constEnd())
        return *cached;
    QImage image;
    if (devices && row >= 0 && row < devices->size()) {
        ModelView view;
        view.resize(560, 360);
        view.setDevice(&(*devices)[row]);
        if (!view.photo.isNull()) {
            image = view.photo.toImage();
        } else if (view.device) {
            view.drawFlatDevice();
            image = view.flatImage;
        }
    }
    QPixmap picture;
    if (!image.isNull()) {
        picture = QPixmap::fromImage(image.scaled(108, 72, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        // 108 x 72 pixels at a ratio of 2 cover the 54 x 36 area in the row.
        picture.setDevicePixelRatio(2);
    }
    pictureCache.insert(row, picture);
    return picture;
}

// A full glow fades in 13 steps of 0.08, about 0.4 s at the page's tick, so a device's dot stays
// blue while messages keep coming.
void DeviceList::fadeActivity()
{
    bool lit = false;
    for (auto it = activity.begin(); it != activity.end();) {
        it.value() -= 0.08;
        if (it.value() <= 1e-9) {
            it = activity.erase(it);
        } else {
            lit = true;
            ++it;
        }
    }
    if (lit)
        update();
}

void DeviceList::paintEvent(QPaintEvent*)
{
    const ThemePalette& pal = currentPalette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), pal[PaletteRole::panelBgAlt].darker(115));
    p.setPen(pal[PaletteRole::borderSubtle]);
    p.drawLine(QPointF(width() - 0.5, 0), QPointF(width() - 0.5, height()));
    QFont small = font();
    small.setPixelSize(11);
    QFont name = font();
    name.setPixelSize(12);
    p.setFont(small);
    p.setPen(pal[PaletteRole::textMuted]);
    if (setupStart != 0)
        p.drawText(QRectF(18, 12, width() - 30, 18), Qt::AlignLeft | Qt::AlignVCenter, SettingsDialog::tr("Plugged in"));
    if (!devices)
        return;
    if (setupStart >= 0)
        p.drawText(QRectF(18, rowRect(setupStart).top() - 26, width() - 30, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   SettingsDialog::tr("Your setup"));
    for (int i = 0; i < devices->size(); ++i) {
        const QRectF r = rowRect(i);
        // Rows run from top to bottom, so the first one below the widget ends the loop and spares
        // making the pictures after it.
        if (r.top() > height())
            break;
        const Device& d = (*devices)[i];
        if (i == selectedRow || i == hoverRow) {
            p.setPen(Qt::NoPen);
            p.setBrush(i == selectedRow ? pal[PaletteRole::selectionBg] : pal[PaletteRole::hoverBg]);
            p.drawRoundedRect(r, 8, 8);
        }
        const QPixmap picture = rowPicture(i);
        if (!picture.isNull())
            p.drawPixmap(QRectF(r.left() + 6, r.top() + 10, 54, 36), picture, QRectF(picture.rect()));
        p.setFont(name);
        p.setPen(i == selectedRow ? pal[PaletteRole::textBright] : pal[PaletteRole::textStandard]);
        const QString title = d.productName.isEmpty() ? d.name : d.productName;
        p.drawText(QRectF(r.left() + 68, r.top() + 9, r.width() - 74, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(title, Qt::ElideRight, int(r.width() - 74)));
        p.setFont(small);
        // Green in use (or listened to), grey otherwise, blue while MIDI comes in.
        const bool listened = !d.midiPorts.isEmpty() && midiio::isInputPortOpen(d.midiPorts.first());
        QColor dot = d.inUse ? QColor(79, 209, 139) : QColor(75, 82, 87);
        if (!d.midiPorts.isEmpty())
            dot = listened ? QColor(79, 209, 139) : QColor(75, 82, 87);
        if (activity.value(i) > 0)
            dot = QColor(123, 204, 247);
        p.setPen(Qt::NoPen);
        p.setBrush(dot);
        p.drawEllipse(QPointF(r.left() + 72, r.top() + 37), 3, 3);
        const QString status = d.inUse ? SettingsDialog::tr("In use")
            : d.midiPorts.isEmpty()    ? d.description
            : listened                 ? d.description
                                       : SettingsDialog::tr("Not listened to");
        p.setPen(pal[PaletteRole::textMuted]);
        p.drawText(QRectF(r.left() + 80, r.top() + 28, r.width() - 86, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(status, Qt::ElideRight, int(r.width() - 86)));
    }
}

void DeviceList::mouseMoveEvent(QMouseEvent* event)
{
    const int row = rowAt(event->position());
    if (row != hoverRow) {
        hoverRow = row;
        update();
    }
}

void DeviceList::mousePressEvent(QMouseEvent* event)
{
    const int row = rowAt(event->position());
    if (row >= 0 && onSelect)
        onSelect(row);
}

void DeviceList::leaveEvent(QEvent*)
{
    hoverRow = -1;
    update();
}

// ---------------------------------------------------------------- the page

Page::Page(Hooks pageHooks, QWidget* parent)
    : QWidget(parent)
    , hooks(std::move(pageHooks))
{
    // The clock has to run before the first poll, which reads its elapsed time to tell whether a
    // learned step is long enough ago.
    sinceLearn.start();
    setProperty("settingsFullPage", true);
    setProperty("settingsShotSettleMs", 1500);
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* left = new QWidget(this);
    left->setObjectName(QStringLiteral("Row"));
    auto* column = new QVBoxLayout(left);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    deviceList = new DeviceList(left);
    deviceList->setMouseTracking(true);
    deviceList->setAttribute(Qt::WA_OpaquePaintEvent);
    deviceList->setFixedWidth(214);
    column->addWidget(deviceList, 1);
    auto* addGearButton = new QPushButton(SettingsDialog::tr("Add Speakers or a Mic..."), left);
    addGearButton->setObjectName(QStringLiteral("AddGear"));
    addGearButton->setCursor(Qt::PointingHandCursor);
    addGearButton->setFixedWidth(deviceList->width());
    connect(addGearButton, &QPushButton::clicked, this, [this, addGearButton] { showGearMenu(*this, addGearButton); });
    column->addWidget(addGearButton, 0);
    outer->addWidget(left, 0);
    auto* right = new QWidget(this);
    right->setObjectName(QStringLiteral("Row"));
    auto* rightColumn = new QVBoxLayout(right);
    rightColumn->setContentsMargins(0, 0, 0, 0);
    rightColumn->setSpacing(0);
    view = new ModelView(right);
    rightColumn->addWidget(view, 1);
    actionRow = new QWidget(right);
    actionRow->setObjectName(QStringLiteral("Row"));
    actionRow->setFixedHeight(112);
    actionLayout = new QHBoxLayout(actionRow);
    actionLayout->setContentsMargins(18, 12, 18, 14);
    actionLayout->setSpacing(10);
    rightColumn->addWidget(actionRow, 0);
    outer->addWidget(right, 1);
    // Mapping and adding act on the selected device, so they are ended before the selection moves;
    // otherwise the next message would be stored with the wrong one.
    deviceList->onSelect = [this](int index) {
        if (step >= 0)
            stopMapping();
        if (adding)
            cancelAdding();
        select(index);
    };
    // Reading starts at the present count, so messages from before the page opened do not light or
    // teach anything.
    midiCursor = midiio::inputEventCount();
    if (!midiio::isInputRunning())
        midiio::startInputThread(false);
    refreshDevices();
    if (qEnvironmentVariableIsSet("MORVELLAN_HW_MAP_DEMO"))
        // For pictures of the page: the walk-through on its fifth step.
        QTimer::singleShot(0, this, [this] {
            startMapping();
            // When the device has nothing to map the list is empty, the step becomes -1 and
            // showStep returns at once.
            step = std::min(int(steps.size()) - 1, 4);
            showStep();
        });
    timer = new QTimer(this);
    timer->setInterval(33);
    connect(timer, &QTimer::timeout, this, &Page::poll);
    timer->start();
}

// The capture flag is global and outlives the page; left set, it would keep control surfaces from
// driving anything. The device list is a member and goes before the child widgets do, so the view
// must let go of its pointer here.
Page::~Page()
{
    capturingMidi = false;
    view->device = nullptr;
}

// The page's heartbeat. It publishes the capture flag, hands new MIDI messages to their devices,
// fades the glows and, about once a second, looks for changed hardware.
void Page::poll()
{
    capturingMidi = isVisible() && (step >= 0 || adding);
    if (!isVisible()) {
        // While hidden, the cursor follows the newest message, so that showing the page again does
        // not play back what came in meanwhile.
        midiCursor = midiio::inputEventCount();
        return;
    }
    // A naming prompt runs its own event loop, in which this timer keeps firing; nothing may
    // change the device list or the selection under it.
    if (sheetOpen)
        return;
    midiio::MonitorEntry m;
    // At most 256 messages are handled in a tick, so a flood cannot freeze the interface; the rest
    // wait for the next one.
    for (int n = 0; n < 256 && midiio::readMonitorEntry(midiCursor, &m); ++n) {
        int owner = -1;
        for (int i = 0; i < devices.size() && owner < 0; ++i)
            if (devices[i].midiPorts.contains(int(m.port)))
                owner = i;
        if (owner < 0)
            continue;
        deviceList->activity[owner] = 1.0;
        deviceList->update();
        const int status = m.type;
        const int number = m.data1;
        const int value = m.data2;
        // A message just after a learned step is ordinary activity.
        const bool learning = owner == selected && step >= 0 && sinceLearn.elapsed() > 350;
        // The mapping or adding mode sees the message before the general learning does. Both paths
        // below still run, so a mapped control also lights up.
        if (learning)
            learnFromMessage(status, m.channel, number, value);
        else if (owner == selected && adding)
            captureCustomControl(status, m.channel, number, value);
        // The namespace picks the free function that grows the layout; the Page method of the same
        // name stores a binding. The plan is refreshed before feedMidi runs, so a control that has
        // just appeared lights for the message that revealed it.
        if (hwpage::learnFromMessage(devices[owner], status, m.channel, number, value)) {
            if (owner == selected)
                view->refreshControls();
            deviceList->setDevices(&devices);
            deviceList->selectedRow = selected;
        }
        if (owner == selected)
            view->feedMidi(status, m.channel, number, value);
    }
    view->decayActivity();
    deviceList->fadeActivity();
    if (++tickCount >= 30) {
        tickCount = 0;
        if (!midiio::isInputRunning()
            && (int(midiio::inputOpenGeneration()) != portGeneration
                || QString::fromStdString(audiodev::outputDeviceLabel()) != outputLabel
                || audiodev::inputChannelCount() != inputChannels))
            refreshDevices();
    }
}

// Builds the device list anew and keeps the selection by name, since positions may have changed.
// If the old name is gone the first device is taken, and with no devices the selection is -1.
void Page::refreshDevices()
{
    const QString name = selected >= 0 && selected < devices.size() ? devices[selected].name : QString();
    // Assigning the new list destroys the old records, so the view must not point at one during
    // that time. The select call at the end gives it a new pointer.
    view->device = nullptr;
    devices = describeAudioDevice();
    const auto store = app::openNativeSettings();
    for (Device& d : devices) {
        // The profile step loads the saved messages, so it has to come before they are replayed.
        // One settings store serves the whole loop instead of one for each device.
        applyDeviceProfile(d, store.get());
        replaySeenMessages(d);
    }
    portGeneration = int(midiio::inputOpenGeneration());
    outputLabel = QString::fromStdString(audiodev::outputDeviceLabel());
    inputChannels = audiodev::inputChannelCount();
    deviceList->setDevices(&devices);
    int pick = devices.isEmpty() ? -1 : 0;
    for (int i = 0; i < devices.size(); ++i)
        if (!name.isEmpty() && devices[i].name == name)
            pick = i;
    selected = -1; // the action row is rebuilt even for the same device
    select(pick);
}

void Page::select(int index)
{
    // Choosing the same row again does nothing, so code that needs a full rebuild sets the
    // selected index to -1 first.
    if (index == selected && index >= 0)
        return;
    selected = index;
    deviceList->selectedRow = index;
    deviceList->update();
    view->setDevice(index >= 0 && index < devices.size() ? &devices[index] : nullptr);
    rebuildActions();
}

void Page::addGear(const QString& entry)
{
    // The list's new size minus one is the entry's gear index, which is how its row is found after
    // the refresh. If it is not found the earlier selection stays.
    const int size = appendGearEntry(entry);
    refreshDevices();
    for (int i = int(devices.size()) - 1; i >= 0; --i)
        if (devices[i].addedByUser && devices[i].gearIndex == size - 1) {
            select(i);
            break;
        }
}

void Page::removeGear(int index)
{
    removeGearEntry(index);
    // This is reached from a click on the Remove button, which sits in the row about to be
    // rebuilt, so the rebuild waits until the click has been handled. Clearing the selection first
    // makes refreshDevices forget the removed name and start at the first row.
    QTimer::singleShot(0, this, [this] {
        select(-1);
        refreshDevices();
    });
}

// Asks for a name and then the kind, and adds the microphone only when both are answered;
// cancelling either prompt or leaving the name blank stores nothing.
void askMicrophone(Page& page)
{
    QString name;
    if (!settingsprompts::current().askText(&page, SettingsDialog::tr("Your Microphone"), SettingsDialog::tr("Its name"), name))
        return;
    name = name.trimmed();
    if (name.isEmpty())
        return;
    // These texts are compared word for word by microphoneTypeCode, so they stay untranslated and
    // have to be changed in both places.
    const QStringList kinds {QStringLiteral("Condenser (needs 48V)"), QStringLiteral("Dynamic"), QStringLiteral("Ribbon"),
                             QStringLiteral("I don't know")};
    const int chosen = soundpages::askChoice()(&page, SettingsDialog::tr("Your Microphone"),
                                               SettingsDialog::tr("What kind is it?"), kinds);
    if (chosen < 0 || chosen >= kinds.size())
        return;
    page.addGear(microphoneGearEntry(name, microphoneTypeCode(kinds[chosen])));
}

// Builds the menu of known speakers and microphones with a submenu for each maker. Picking a model
// adds "s|key|" or "m|key||", where the empty fields are those of gear the user names. The caller
// has to dispose of the menu.
QMenu* buildGearMenu(Page& page)
{
    auto* menu = new QMenu(&page);
    QMenu* speakers = menu->addMenu(SettingsDialog::tr("Studio Speakers"));
    QMenu* mics = menu->addMenu(SettingsDialog::tr("Microphone"));
    // Makers in the order of their first row.
    QHash<QString, QMenu*> makers;
    auto makerMenu = [&makers](QMenu* under, const char* maker) {
        const QString name = QString::fromUtf8(maker);
        // Looking up a new maker inserts a null entry, and the reference lets the new submenu be
        // stored in that same place.
        QMenu*& sub = makers[name];
        if (!sub)
            sub = under->addMenu(name);
        return sub;
    };
    Page* receiver = &page;
    for (const SpeakerModel& s : speakerModels()) {
        const QString entry = QStringLiteral("s|%1|").arg(QLatin1String(s.key));
        makerMenu(speakers, s.maker)->addAction(QString::fromUtf8(s.model), receiver, [receiver, entry] { receiver->addGear(entry); });
    }
    speakers->addSeparator();
    speakers->addAction(SettingsDialog::tr("Other Speakers..."), receiver, [receiver] { askSpeakerName(*receiver); });
    // A maker may build both speakers and microphones. Without clearing, its microphones would
    // land in the submenu under the speakers.
    makers.clear();
    for (const MicModel& m : micModels()) {
        if (m.usb)
            continue; // found among the capture devices
        const QString entry = QStringLiteral("m|%1||").arg(QLatin1String(m.key));
        makerMenu(mics, m.maker)->addAction(QString::fromUtf8(m.model), receiver, [receiver, entry] { receiver->addGear(entry); });
    }
    mics->addSeparator();
    mics->addAction(SettingsDialog::tr("Other Microphone..."), receiver, [receiver] { askMicrophone(*receiver); });
    return menu;
}

void showGearMenu(Page& page, QWidget* anchor)
{
    QMenu* menu = buildGearMenu(page);
    // The button sits at the bottom of the list, so the menu opens upwards: its top is one menu
    // height above the button.
    const QPoint at = anchor->mapToGlobal(QPoint(0, -menu->sizeHint().height()));
    menu->exec(at);
    // Deleting later leaves the menu and its actions alive until the chosen action has run to its
    // end.
    menu->deleteLater();
}

void askSpeakerName(Page& page)
{
    QString name;
    if (!settingsprompts::current().askText(&page, SettingsDialog::tr("Your Speakers"), SettingsDialog::tr("Their name"), name))
        return;
    // The bar separates the fields of an entry, so "A|B" is stored as "s||AB". A name made up of
    // bars alone ends up empty and is not added.
    name = name.trimmed().remove(QLatin1Char('|'));
    if (!name.isEmpty())
        page.addGear(QStringLiteral("s||") + name);
}

// Stores a chosen picture's path for the selected device, or with false removes it and returns to
// the drawing. A cancelled file prompt leaves the earlier photo in place.
void Page::setPhoto(bool choose)
{
    if (selected < 0 || selected >= devices.size())
        return;
    const QString key = photoKey(devices[selected].name);
    if (choose) {
        const QString path = settingsprompts::current().openFile(
            this, SettingsDialog::tr("A photo of %1").arg(devices[selected].name), QString(),
            SettingsDialog::tr("Pictures (*.png *.jpg *.jpeg *.webp *.bmp)"));
        if (path.isEmpty())
            return;
        app::openNativeSettings()->setValue(key, path);
    } else {
        app::openNativeSettings()->remove(key);
    }
    // This also clears the cached row pictures, so the list shows the new photo as well.
    deviceList->setDevices(&devices);
    const int shown = selected;
    selected = -1;
    select(shown);
}

void Page::captureCustomControl(int status, int channel, int number, int value)
{
    // Releases are ignored, so letting go of a button pressed before adding started is not
    // captured.
    if (!(status == 176 || status == 224 || (status == 144 && value > 0)))
        return;
    // The mode ends with this message; more may follow in the same tick and would otherwise each
    // open a prompt.
    adding = false;
    // For pitch bend the channel doubles as the number, since a bend message has no number of its
    // own.
    const ControlBinding binding {status, status == 224 ? channel : number, channel};
    const QString suggestion = status == 144   ? SettingsDialog::tr("Button %1").arg(number)
                               : status == 176 ? SettingsDialog::tr("Knob %1").arg(number)
                                               : SettingsDialog::tr("Fader %1").arg(channel + 1);
    const QString deviceName = selected >= 0 && selected < devices.size() ? devices[selected].name : QString();
    // The prompt must not open inside poll, which is still reading messages and using its device
    // list. A queued call runs after poll has returned, and the device's name goes along so that
    // the answer reaches the right one.
    QMetaObject::invokeMethod(
        this, [this, binding, suggestion, deviceName] { nameCustomControl(binding, suggestion, deviceName); },
        Qt::QueuedConnection);
}

// Asks for the captured control's name and adds it to the device. A cancelled prompt or an empty
// name stores nothing, but the prompt line is cleared in either case.
void Page::nameCustomControl(const ControlBinding& binding, const QString& suggestion, const QString& deviceName)
{
    sheetOpen = true;
    QString answer = suggestion;
    const bool accepted = settingsprompts::current().askText(this, SettingsDialog::tr("Name the control"),
                                                             SettingsDialog::tr("What is it called?"), answer);
    sheetOpen = false;
    view->learnPrompt.clear();
    view->learnIndex = -1;
    view->update();
    answer = answer.trimmed();
    // The selection is checked again by name, since it may have changed between the captured
    // message and this answer.
    if (accepted && !answer.isEmpty() && selected >= 0 && selected < devices.size() && devices[selected].name == deviceName) {
        devices[selected].customControls.append({answer, binding});
        saveDeviceBindings(devices[selected]);
        view->refreshControls();
    }
    // Skips what was played while the prompt was open, so it does not arrive in one burst.
    midiCursor = midiio::inputEventCount();
    rebuildActions();
}

void setListening(const QString& deviceName, bool on)
{
    app::openNativeSettings()->setValue(QStringLiteral("hardware/surface/") + settingsKeyPart(deviceName), on);
}

bool isListening(const QString& deviceName)
{
    // A device without a saved choice counts as listened to, so the switch stores something new
    // only when it is used.
    return app::openNativeSettings()->value(QStringLiteral("hardware/surface/") + settingsKeyPart(deviceName), true).toBool();
}

// Controls are looked up by label because bindings and mapping steps are kept under labels; when
// two share one, the first is found.
int Page::controlIndex(const QString& label) const
{
    for (int i = 0; i < view->layout.controls.size(); ++i)
        if (view->layout.controls[i].label == label)
            return i;
    return -1;
}

// Lists the faders, knobs and buttons to walk through, in layout order. Labels are kept, not
// indices, because the plan is rebuilt after each learned step. Controls the user added are left
// out, since they got their message when they were added.
void Page::startMapping()
{
    adding = false;
    steps.clear();
    for (const Control& c : view->layout.controls)
        if ((c.kind == Fader || c.kind == Knob || c.kind == Button) && c.group != QLatin1String("Your controls"))
            steps.append(c.label);
    if (steps.isEmpty())
        return;
    step = 0;
    showStep();
}

// Shows the present step's prompt and highlights its control. A step past the end finishes the
// mapping, which is how the last Skip and the last learned control both come to an end.
void Page::showStep()
{
    if (step < 0)
        return;
    if (step >= steps.size()) {
        stopMapping();
        return;
    }
    const QString label = steps[step];
    const int index = controlIndex(label);
    const int kind = index >= 0 ? view->layout.controls[index].kind : int(Button);
    view->learnPrompt = kind == Fader ? SettingsDialog::tr("Move the %1 on it").arg(label.toLower())
        : kind == Knob                ? SettingsDialog::tr("Turn the %1 on it").arg(label.toLower())
                                      : SettingsDialog::tr("Press %1 on it").arg(label);
    view->learnIndex = index;
    view->update();
    rebuildActions();
}

void Page::stopMapping()
{
    step = -1;
    view->learnIndex = -1;
    view->learnPrompt.clear();
    view->update();
    rebuildActions();
}

// Stores the message as the binding of the present step's control and moves on. A message that
// does not fit the control's kind is ignored, and the step keeps waiting.
void Page::learnFromMessage(int status, int channel, int number, int value)
{
    if (selected < 0 || selected >= devices.size())
        return;
    const int index = controlIndex(step >= 0 && step < steps.size() ? steps[step] : QString());
    if (index < 0)
        return;
    const int kind = view->layout.controls[index].kind;
    // Faders accept pitch bend or a controller, knobs a controller, buttons a note or controller
    // with a value above 0. Without that last condition, letting go of one button would answer the
    // step for the next.
    const bool fits = kind == Fader ? status == 224 || status == 176
        : kind == Knob              ? status == 176
                                    : (status == 144 || status == 176) && value > 0;
    if (!fits)
        return;
    const ControlBinding binding {status, status == 224 ? channel : number, channel};
    const QString name = steps[step];
    Device& d = devices[selected];
    // A message may belong to one control only, so the same binding is taken from others first. If
    // Play and Stop are both given note 94, the one mapped last keeps it. erase returns the
    // following entry, so the loop steps on by itself only when nothing was removed.
    for (auto it = d.bindings.begin(); it != d.bindings.end();)
        it = it.key() != name && it.value() == binding ? d.bindings.erase(it) : std::next(it);
    d.bindings.insert(name, binding);
    saveDeviceBindings(d);
    view->refreshControls();
    ++step;
    // poll ignores the selected device for learning during the next 350 ms, so a fader still
    // moving does not fill the following step.
    sinceLearn.restart();
    showStep();
}

void Page::startAdding()
{
    // Leaving the mapping first keeps the two modes apart; poll would give a running mapping
    // precedence and the new control would not be captured.
    step = -1;
    adding = true;
    view->learnPrompt = SettingsDialog::tr("Press, turn or move the control you want to add");
    view->learnIndex = -1;
    view->update();
    rebuildActions();
}

void Page::cancelAdding()
{
    adding = false;
    view->learnPrompt.clear();
    view->learnIndex = -1;
    view->update();
    rebuildActions();
}

Card::Card(const QString& cardTitle, const QString& cardSubtitle, QWidget* parent)
    : QWidget(parent)
    , title(cardTitle)
    , subtitle(cardSubtitle)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 48, 14, 12); // room for the two painted lines
    column->addStretch(1);
    row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    column->addLayout(row);
    QFont f = font();
    f.setPixelSize(13);
    // Measured with the title's painted size, 13 pixels. The 30 covers the 14 pixel margins on
    // both sides and 2 to spare, so a title is not shortened while the card has its minimum width.
    minWidth = int(std::ceil(QFontMetricsF(f).horizontalAdvance(title))) + 30;
}

Card::~Card() = default;

QSize Card::minimumSizeHint() const
{
    QSize s = QWidget::minimumSizeHint();
    s.setWidth(std::max(s.width(), minWidth));
    return s;
}

void Card::paintEvent(QPaintEvent*)
{
    const ThemePalette& pal = currentPalette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(pal[PaletteRole::borderSubtle], 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    p.setBrush(pal[PaletteRole::surfaceRaised]);
    // Half a pixel inwards puts the one-pixel border on whole pixels, where it stays sharp.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 9, 9);
    const int textWidth = width() - 28;
    QFont f = font();
    f.setPixelSize(13);
    p.setFont(f);
    p.setPen(pal[PaletteRole::textBright]);
    p.drawText(QRect(14, 10, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(f).elidedText(title, Qt::ElideRight, textWidth));
    if (subtitle.isEmpty())
        return;
    f.setPixelSize(11);
    p.setFont(f);
    p.setPen(pal[PaletteRole::textMuted]);
    p.drawText(QRect(14, 28, textWidth, 16), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(f).elidedText(subtitle, Qt::ElideRight, textWidth));
}

QPushButton* makeCardButton(const QString& text)
{
    auto* b = new QPushButton(text);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// Forgets what the device has shown and learned, and then refreshes the view, the row picture and
// the cards, all of which were made from the old record.
void Page::startOver()
{
    if (selected < 0 || selected >= devices.size())
        return;
    forgetDevice(devices[selected]);
    view->refreshControls();
    deviceList->setDevices(&devices);
    const int shown = selected;
    selected = -1;
    select(shown);
}

// Empties the action row and fills it for the present state: the mapping card, the adding card,
// the facts about speakers or a microphone, or the device's own cards. Call it after the selection
// or the mode has changed, since nothing in the row updates by itself.
void Page::rebuildActions()
{
    while (QLayoutItem* item = actionLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // One of these buttons is often the one whose click led here, so the widgets are
            // hidden now and deleted once the event loop runs again. The layout item is no widget
            // and can go at once.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    if (selected < 0 || selected >= devices.size())
        return;
    auto addCard = [this](const QString& title, const QString& text) {
        auto* card = new Card(title, text, actionRow);
        actionLayout->addWidget(card, 1);
        return card;
    };
    auto addButton = [this](Card* card, const QString& text, const char* name, std::function<void()> action) {
        QPushButton* b = makeCardButton(text);
        b->setObjectName(QLatin1String(name));
        connect(b, &QPushButton::clicked, this, std::move(action));
        card->row->addWidget(b);
        return b;
    };
    auto addSwitch = [](Card* card, const char* name, bool checked) {
        auto* on = new QCheckBox(SettingsDialog::tr("On"));
        on->setObjectName(QLatin1String(name));
        on->setCursor(Qt::PointingHandCursor);
        on->setChecked(checked);
        card->row->addWidget(on);
        return on;
    };
    if (step >= 0) {
        Card* card = addCard(SettingsDialog::tr("Mapping its controls"),
                             SettingsDialog::tr("Step %1 of %2. Skip anything it does not send").arg(step + 1).arg(steps.size()));
        card->setObjectName(QStringLiteral("MappingStep"));
        // Back stops at the first step and keeps what was learned; repeating a step replaces its
        // binding.
        addButton(card, SettingsDialog::tr("Back"), "MappingBack", [this] {
            step = std::max(step - 1, 0);
            showStep();
        })->setEnabled(step > 0);
        addButton(card, SettingsDialog::tr("Skip"), "MappingSkip", [this] {
            ++step;
            showStep();
        });
        card->row->addStretch(1);
        addButton(card, SettingsDialog::tr("Done"), "MappingDone", [this] { stopMapping(); });
        return;
    }
    if (adding) {
        Card* card = addCard(SettingsDialog::tr("Adding a control"), SettingsDialog::tr("Press, turn or move it on the device now"));
        card->row->addStretch(1);
        addButton(card, SettingsDialog::tr("Cancel"), "AddingCancel", [this] { cancelAdding(); });
        return;
    }
    // This reference holds only while the function runs. The handlers below copy the port and the
    // name instead, because the list may have been rebuilt by the time of a click.
    const Device& d = devices[selected];
    if (d.kind == Speakers || d.kind == Microphone) {
        addGearFacts(d);
        return;
    }
    if (!d.midiPorts.isEmpty()) {
        const int port = d.midiPorts.first();
        if (d.kind == FaderController) {
            Card* card = addCard(SettingsDialog::tr("Controls Morvellan"), surfaceKindForName(d.name) == 1
                                                                               ? SettingsDialog::tr("Runs the selected track")
                                                                               : SettingsDialog::tr("Runs eight tracks at a time"));
            // The switch shows on only when the choice is saved and the port is really open. Its
            // state is set before the signal is connected, so building the card does not run the
            // handler.
            QCheckBox* on = addSwitch(card, "ControlsMorvellan", isListening(d.name) && midiio::isInputPortOpen(port));
            connect(on, &QCheckBox::toggled, this, [this, port, name = d.name](bool enabled) {
                if (enabled && !midiio::isInputPortOpen(port))
                    midiio::openInputDevice(port);
                setListening(name, enabled);
                // The count tells the MIDI side to look for control surfaces again; without it the
                // new choice would not take effect.
                ++surfaceGeneration;
                deviceList->update();
            });
            card->row->addStretch(1);
        } else {
            Card* card = addCard(SettingsDialog::tr("Listen to it"), QString());
            QCheckBox* on = addSwitch(card, "ListenToIt", midiio::isInputPortOpen(port));
            connect(on, &QCheckBox::toggled, this, [this, port](bool enabled) {
                if (enabled)
                    midiio::openInputDevice(port);
                else
                    midiio::closeInputPort(port);
                deviceList->update();
            });
            card->row->addStretch(1);
        }
        if (d.kind == FaderController) {
            int mappable = 0, mapped = 0;
            for (const Control& c : view->layout.controls)
                if (c.kind == Fader || c.kind == Knob || c.kind == Button) {
                    ++mappable;
                    // The comparison adds 1 for a mapped control and 0 for another, so 3 mapped
                    // out of 20 reads "3 of 20 mapped".
                    mapped += c.mapState == 1;
                }
            Card* card = addCard(SettingsDialog::tr("Its controls"), mapped > 0
                                                                         ? SettingsDialog::tr("%1 of %2 mapped").arg(mapped).arg(mappable)
                                                                         : SettingsDialog::tr("Mackie Control"));
            card->setObjectName(QStringLiteral("MappedCount"));
            addButton(card, SettingsDialog::tr("Map Controls"), "MapControls", [this] { startMapping(); });
            card->row->addStretch(1);
        } else if (d.kind == Keyboard) {
            Card* card = addCard(SettingsDialog::tr("How hard it plays"), SettingsDialog::tr("The velocity curve, for every controller"));
            addButton(card, SettingsDialog::tr("Velocity..."), "Velocity", [this] {
                if (hooks.openMidiSettings)
                    hooks.openMidiSettings();
            });
            card->row->addStretch(1);
        }
        Card* own = addCard(SettingsDialog::tr("Your own controls"), SettingsDialog::tr("Add what is missing"));
        addButton(own, SettingsDialog::tr("Add..."), "AddControl", [this] { startAdding(); });
        addButton(own, SettingsDialog::tr("Start Over"), "StartOver", [this] { startOver(); })->setToolTip(SettingsDialog::tr("Forget its mapping, the controls you added and the ones it has shown"));
        own->row->addStretch(1);
    } else {
        Card* card = addCard(SettingsDialog::tr("Sound"), d.inUse ? SettingsDialog::tr("Morvellan plays through it")
                                                                  : SettingsDialog::tr("Not in use. Pick it in Audio"));
        addButton(card, SettingsDialog::tr("Audio Settings"), "AudioSettings", [this] {
            if (hooks.openAudioSettings)
                hooks.openAudioSettings();
        });
        card->row->addStretch(1);
        // No driver here has a control panel of its own, so there is no card for one.
    }
    // One button does both jobs: with a drawing it chooses a photo, with a photo it goes back to
    // the drawing. The flag is copied into the handler and matches setPhoto's argument.
    const bool drawn = view->photo.isNull();
    Card* picture = addCard(SettingsDialog::tr("Picture"), drawn ? SettingsDialog::tr("Drawn by Morvellan") : SettingsDialog::tr("Your own photo"));
    addButton(picture, drawn ? SettingsDialog::tr("Photo...") : SettingsDialog::tr("Use the Drawing"), "Photo",
              [this, drawn] { setPhoto(drawn); });
    picture->row->addStretch(1);
}

// The cards for gear without a MIDI port: how low the speakers reach, or what power and gain the
// microphone needs, and a Remove button for gear the user added.
void Page::addGearFacts(const Device& d)
{
    auto addCard = [this](const QString& title, const QString& text) {
        auto* card = new Card(title, text, actionRow);
        actionLayout->addWidget(card, 1);
        return card;
    };
    auto addButton = [this](Card* card, const QString& text, const char* name, std::function<void()> action) {
        QPushButton* b = makeCardButton(text);
        b->setObjectName(QLatin1String(name));
        connect(b, &QPushButton::clicked, this, std::move(action));
        card->row->addWidget(b);
        card->row->addStretch(1);
    };
    auto openAudio = [this] {
        if (hooks.openAudioSettings)
            hooks.openAudioSettings();
    };
    if (d.kind == Speakers) {
        // A lowest frequency of 0 means it is not known, as for speakers the user typed in by
        // name.
        addCard(SettingsDialog::tr("How low they go"),
                d.lowestHz >= 1 ? SettingsDialog::tr("About %1 Hz. Check the bass below that on headphones").arg(d.lowestHz)
                                : SettingsDialog::tr("Not in Morvellan's list, so not known"));
    } else if (d.kind == Microphone) {
        if (d.usbMic) {
            addButton(addCard(SettingsDialog::tr("Plugs into the computer"), SettingsDialog::tr("Pick it as the input in Audio settings")),
                      SettingsDialog::tr("Audio Settings"), "AudioSettings", openAudio);
        } else {
            // The codes are those of microphoneTypeCode: 1 condenser, 2 ribbon, 0 dynamic. The
            // value -1, for an unknown type, falls through to the advice to ask the maker.
            const QString power = d.micType == 1 ? SettingsDialog::tr("Needs it: switch on 48V on your interface")
                : d.micType == 2                 ? SettingsDialog::tr("Keep it off unless the maker says it is safe")
                : d.micType == 0                 ? SettingsDialog::tr("Not needed")
                                                 : SettingsDialog::tr("Check what the maker says");
            addCard(SettingsDialog::tr("48V power"), power);
            if (d.quietMic)
                addCard(SettingsDialog::tr("A quiet mic"),
                        SettingsDialog::tr("Needs about 60 dB of gain: turn the interface up, or use a booster"));
        }
    }
    if (d.addedByUser && d.gearIndex >= 0) {
        // The index is copied because the record it comes from may be gone when the button is
        // clicked.
        const int gearIndex = d.gearIndex;
        addButton(addCard(SettingsDialog::tr("Added by you"), SettingsDialog::tr("Morvellan cannot see it")), SettingsDialog::tr("Remove"),
                  "RemoveGear", [this, gearIndex] { removeGear(gearIndex); });
    }
}

} // namespace hwpage

namespace soundpages {

// Returns the function that asks for one of several choices, by reference, so that another can be
// put in its place. The result is the choice's position in the list, or -1 when the prompt was
// cancelled.
std::function<int(QWidget*, const QString&, const QString&, const QStringList&)>& askChoice()
{
    static std::function<int(QWidget*, const QString&, const QString&, const QStringList&)> ask =
        [](QWidget* parent, const QString& title, const QString& body, const QStringList& items) {
            bool ok = false;
            const QString answer = QInputDialog::getItem(parent, title, body, items, 0, false, &ok);
            return ok ? int(items.indexOf(answer)) : -1;
        };
    return ask;
}

} // namespace soundpages

QWidget* SettingsDialog::buildHardwarePage()
{
    // The hooks let the page open other settings pages without knowing the dialog. They hold this
    // dialog's pointer, so the page must not outlive it.
    hwpage::Page::Hooks hooks;
    hooks.openAudioSettings = [this] { openPagePath(QStringLiteral("Audio")); };
    hooks.openMidiSettings = [this] { openPagePath(QStringLiteral("Hardware/MIDI")); };
    return new hwpage::Page(std::move(hooks));
}
