#include "mvp/tuner/editor/TunerEditor.h"

#include "mvp/kit/EditorKit.h"
#include "mvp/tuner/TunerParameters.h"
#include "mvp/tuner/TunerPlugin.h"

#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace mvtu {

namespace {

double angularDistance(double a, double b)
{
    return std::abs(std::remainder(a - b, 360.0));
}

} // namespace

TunerHot::TunerHot(QWidget* parent, const QRectF& faceRect, int parameterId)
    : QWidget(parent)
{
    setGeometry(faceRect.toAlignedRect());
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    if (parameterId != -1) {
        setProperty("mvpParamId", parameterId);
        setProperty("mvpParamName", QString::fromLatin1(kParamRows[std::size_t(parameterId)].name));
    }
}

void TunerHot::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    pressY = event->position().y();
    pressed = true;
    if (onPress)
        onPress(event->position(), event->modifiers());
}

void TunerHot::mouseMoveEvent(QMouseEvent* event)
{
    if (pressed && onDrag)
        onDrag(pressY - event->position().y(), event->modifiers());
}

void TunerHot::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    pressed = false;
    if (onRelease)
        onRelease();
}

void TunerHot::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (onDoubleClick)
        onDoubleClick();
}

void TunerHot::wheelEvent(QWheelEvent* event)
{
    const int total = event->angleDelta().y() + wheelRemainder;
    const int notches = total / 120;
    wheelRemainder = total % 120;
    if (notches != 0 && onWheel)
        onWheel(notches, event->modifiers());
    event->accept();
}

QObject* findHostWithMethod(QWidget* start, const char* signature)
{
    const QByteArray normalised = QMetaObject::normalizedSignature(signature);
    QWidget* w = start;
    while (w) {
        if (w->metaObject()->indexOfMethod(normalised.constData()) >= 0)
            return w;
        if (QWidget* parent = w->parentWidget()) {
            w = parent;
            continue;
        }
        QGraphicsProxyWidget* proxy = w->graphicsProxyWidget();
        if (proxy && proxy->scene() && !proxy->scene()->views().isEmpty()) {
            w = proxy->scene()->views().first();
            continue;
        }
        return nullptr;
    }
    return nullptr;
}

TunerEditor::TunerEditor(TunerPlugin* plugin, QWidget* parent)
    : QWidget(parent)
    , plugin_(plugin)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFixedSize(760, 440);

    TunerHot* a4 = makeKnobHot({ 646, 116, 68, 68 }, ParamReference);
    a4->setCursor(Qt::SizeVerCursor);
    a4->setToolTip(QStringLiteral("A4 reference: drag up or down, double-click for 440 Hz"));

    TunerHot* selector = makeKnobHot({ 452, 102, 184, 120 }, ParamInstrument);
    selector->setToolTip(QStringLiteral("Instrument: click a name, or drag"));
    {
        auto knobPress = selector->onPress;
        selector->onPress = [this, knobPress](QPointF pos, Qt::KeyboardModifiers mods) {
            const double dx = pos.x() - 92.0, dy = pos.y() - 66.0;
            if (std::hypot(dx, dy) > 34.0) {
                const double a = std::atan2(dy, dx) * 180.0 / M_PI;
                int best = 0;
                for (int i = 1; i < 9; ++i)
                    if (angularDistance(a, 150.0 + 30.0 * i) < angularDistance(a, 150.0 + 30.0 * best))
                        best = i;
                setParameterFromEditor(ParamInstrument, float(best));
                setParameterFromEditor(ParamString, 0.f);
            }
            knobPress(pos, mods);
        };
    }

    TunerHot* dial = makeKnobHot({ 124, 280, 132, 124 }, ParamNote);
    dial->setToolTip(QStringLiteral("Click a note to tune to it. Double-click: follow what it hears"));
    {
        auto knobPress = dial->onPress;
        dial->onPress = [this, knobPress](QPointF pos, Qt::KeyboardModifiers mods) {
            const double dx = pos.x() - 66.0, dy = pos.y() - 62.0;
            if (std::hypot(dx, dy) > 36.0) {
                const double a = std::atan2(dy, dx) * 180.0 / M_PI;
                auto angleOf = [](int i) { return (i - 9) * 30.0 - 90.0; };
                int best = 0;
                for (int i = 1; i < 12; ++i)
                    if (angularDistance(a, angleOf(i)) < angularDistance(a, angleOf(best)))
                        best = i;
                setParameterFromEditor(ParamNote, float(best + 1));
            }
            knobPress(pos, mods);
        };
        dial->onDoubleClick = [this] { setParameterFromEditor(ParamNote, 0.f); };
    }

    auto* autoHot = new TunerHot(this, { 282, 382, 36, 32 }, ParamNote);
    autoHot->setToolTip(QStringLiteral("Follow the note it hears"));
    autoHot->onPress = [this](QPointF, Qt::KeyboardModifiers) { setParameterFromEditor(ParamNote, 0.f); };

    auto* strings = new TunerHot(this, { 460, 272, 168, 34 }, ParamString);
    strings->setToolTip(QStringLiteral("Click a string to tune it; click it again to go back to automatic"));
    strings->onPress = [this](QPointF pos, Qt::KeyboardModifiers) {
        const Instrument& inst = instrumentFor(parameterValue(ParamInstrument));
        const int n = inst.strings;
        if (n == 0)
            return;
        const double x = pos.x() + 460.0;
        const double mid = (n - 1) / 2.0;
        int best = 0;
        for (int i = 1; i < n; ++i)
            if (std::abs(x - (544.0 + (i - mid) * 28.0)) < std::abs(x - (544.0 + (best - mid) * 28.0)))
                best = i;
        const bool again = int(std::lround(parameterValue(ParamString))) == best + 1;
        setParameterFromEditor(ParamString, again ? 0.f : float(best + 1));
    };

    auto* mic = new TunerHot(this, { 608, 332, 40, 72 }, -1);
    mic->setToolTip(QStringLiteral("Tune from your microphone or instrument input"));
    mic->onPress = [this](QPointF, Qt::KeyboardModifiers) { toggleLiveInput(); };

    auto* mute = new TunerHot(this, { 678, 316, 40, 94 }, ParamMute);
    mute->setToolTip(QStringLiteral("Mute: silence the track while you tune"));
    mute->onPress = [this](QPointF, Qt::KeyboardModifiers) {
        setParameterFromEditor(ParamMute, parameterValue(ParamMute) >= 0.5f ? 0.f : 1.f);
    };

    frameTimer_.setInterval(16);
    connect(&frameTimer_, &QTimer::timeout, this, &TunerEditor::tick);
    mvpui::linkRepaintToHostPulse(&frameTimer_, this);
    if (!frameTimer_.isActive())
        frameTimer_.start();
    clock_.start();
}

TunerEditor::~TunerEditor()
{
    if (plugin_)
        plugin_->editorDestroyed(this);
}

void TunerEditor::detach()
{
    plugin_ = nullptr;
    frameTimer_.stop();
}

void TunerEditor::requestRepaint()
{
    paintedKey_ = -1;
    update();
}

float TunerEditor::parameterValue(int index) const
{
    if (index < 0 || index >= kParamCount)
        return 0.f;
    return plugin_ ? plugin_->getParameter(index) : kParamRows[std::size_t(index)].defaultValue;
}

void TunerEditor::setParameterFromEditor(int index, float value)
{
    if (!plugin_)
        return;
    plugin_->setParameterFromEditor(index, value);
    changed();
}

void TunerEditor::changed()
{
    paintedKey_ = -1;
    update();
}

TunerHot* TunerEditor::makeKnobHot(const QRectF& rect, int p, double pixelsPerRange, double wheelStep)
{
    auto* hot = new TunerHot(this, rect, p);
    auto origin = std::make_shared<float>(0.f);
    const ParamRow& row = kParamRows[std::size_t(p)];
    hot->onPress = [this, p, origin](QPointF, Qt::KeyboardModifiers) {
        *origin = parameterValue(p);
        activeControl_ = p;
        changed();
    };
    hot->onDrag = [this, p, origin, row, pixelsPerRange](double d, Qt::KeyboardModifiers mods) {
        float value;
        if (row.stepped)
            value = std::round(*origin + float(d / 18.0));
        else
            value = *origin + float(d / pixelsPerRange * (row.max - row.min) * ((mods & Qt::ShiftModifier) ? 0.2 : 1.0));
        setParameterFromEditor(p, value);
    };
    hot->onRelease = [this] {
        activeControl_ = -1;
        changed();
    };
    hot->onDoubleClick = [this, p, row] { setParameterFromEditor(p, row.defaultValue); };
    hot->onWheel = [this, p, row, wheelStep](int n, Qt::KeyboardModifiers mods) {
        // Shift gives fine steps on a smooth knob; a stepped knob still moves a whole step.
        const double scale = (mods & Qt::ShiftModifier) && !row.stepped ? 0.1 : 1.0;
        setParameterFromEditor(p, parameterValue(p) + float(n * wheelStep * scale));
    };
    return hot;
}

TunerEditor::Reading TunerEditor::readingFor(double f, double ref, int instrument, int note, int string)
{
    Reading r;
    if (!(f > 0.0) || !(ref > 0.0))
        return r;
    const double m = 12.0 * std::log2(f / ref) + 69.0;
    const Instrument& inst = kInstruments[std::size_t(std::clamp(instrument, 0, 8))];
    double target;
    if (inst.strings == 0) {
        if (note >= 1 && note <= 12) {
            const int pc = note - 1;
            target = pc + 12.0 * std::round((m - pc) / 12.0);
        } else {
            target = std::round(m);
        }
    } else {
        int s = 0;
        if (string >= 1 && string <= inst.strings) {
            s = string - 1;
        } else {
            for (int i = 1; i < inst.strings; ++i)
                if (std::abs(m - inst.notes[std::size_t(i)]) < std::abs(m - inst.notes[std::size_t(s)]))
                    s = i;
        }
        r.string = s;
        target = inst.notes[std::size_t(s)];
    }
    r.valid = true;
    r.note = int(target);
    r.cents = (m - target) * 100.0;
    return r;
}

void TunerEditor::pollLiveInput()
{
    int state = 0;
    if (QObject* host = findHostWithMethod(this, "mvpLiveInputState()")) {
        int result = 0;
        if (QMetaObject::invokeMethod(host, "mvpLiveInputState", Qt::DirectConnection, Q_RETURN_ARG(int, result)))
            state = result;
    }
    if (state != liveInputState_) {
        liveInputState_ = state;
        changed();
    }
}

void TunerEditor::toggleLiveInput()
{
    const bool want = liveInputState_ != 3;
    if (QObject* host = findHostWithMethod(this, "mvpSetLiveInput(bool)")) {
        bool ok = false;
        QMetaObject::invokeMethod(host, "mvpSetLiveInput", Qt::DirectConnection, Q_RETURN_ARG(bool, ok),
                                  Q_ARG(bool, want));
    }
    liveInputState_ = -1;
    pollLiveInput();
}

void TunerEditor::settle(double needle, double dial)
{
    needle_ = needle;
    needleVelocity_ = 0.0;
    dialAngle_ = dial;
    dialVelocity_ = 0.0;
    paintedKey_ = -1;
    update();
}

int TunerEditor::displayKey() const
{
    int key = reading_.valid ? 1 : 0;
    key = key * 128 + std::clamp(reading_.note, 0, 127);
    key = key * 8 + std::clamp(reading_.string + 1, 0, 7);
    key = key * 16 + int(std::lround(parameterValue(ParamInstrument)));
    key = key * 16 + int(std::lround(parameterValue(ParamNote)));
    key = key * 2 + (parameterValue(ParamMute) >= 0.5f ? 1 : 0);
    key = key * 8 + std::clamp(liveInputState_ + 1, 0, 7);
    key = key * 2 + (activeControl_ >= 0 ? 1 : 0);
    return key;
}

void TunerEditor::tick()
{
    const qint64 now = clock_.elapsed();
    const double dt = std::clamp(double(now - lastTickMs_) / 1000.0, 0.001, 0.05);
    lastTickMs_ = now;
    if (++tickCount_ > 14) {
        tickCount_ = 0;
        pollLiveInput();
    }
    const double f = plugin_ ? plugin_->publishedFrequency() : 0.0;
    const double ref = parameterValue(ParamReference);
    const int instrument = int(std::lround(parameterValue(ParamInstrument)));
    const int note = int(std::lround(parameterValue(ParamNote)));
    const Reading r = readingFor(f, ref, instrument, note, int(std::lround(parameterValue(ParamString))));
    reading_.valid = r.valid;
    if (r.valid) {
        reading_.note = r.note;
        reading_.string = r.string;
        reading_.cents = r.cents;
    }

    const double target = r.valid ? std::clamp(r.cents, -52.0, 52.0) : -52.0;
    const double omega = r.valid ? 22.0 : 9.0;
    needleVelocity_ += ((target - needle_) * omega * omega - 1.56 * omega * needleVelocity_) * dt;
    needle_ += needleVelocity_ * dt;

    double dialTarget = dialAngle_;
    if (instrumentFor(float(instrument)).strings == 0 && note >= 1 && note <= 12)
        dialTarget = (note - 10) * 30.0 - 90.0;
    else if (r.valid)
        dialTarget = (((r.note % 12) + 12) % 12 - 9) * 30.0 - 90.0;
    const double e = std::remainder(dialTarget - dialAngle_, 360.0);
    dialVelocity_ += (256.0 * e - 32.0 * dialVelocity_) * dt;
    dialAngle_ += dialVelocity_ * dt;

    if (std::abs(needle_ - paintedNeedle_) > 0.03 || std::abs(dialAngle_ - paintedDial_) > 0.05
        || displayKey() != paintedKey_)
        update();
}

} // namespace mvtu
