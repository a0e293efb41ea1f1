#include "ui/mixer/MixerStrip.h"

#include <QEvent>

namespace {

std::int64_t& gestureCounter()
{
    static std::int64_t counter = 0;
    return counter;
}

} // namespace

MixerStrip::MixerStrip(QWidget* parent)
    : QWidget(parent)
{
    clock.start();
}

void MixerStrip::beginEditGesture()
{
    gestureId = ++gestureCounter();
    if (record) {
        startVolume = record->volume;
        startPan = record->pan;
        startWidth = record->width;
    }
}

void MixerStrip::watchControl(QWidget* control, int kind)
{
    if (!control)
        return;
    (kind == 0 ? fader : kind == 1 ? panKnob : widthKnob) = control;
    control->installEventFilter(this);
}

bool MixerStrip::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == fader.data() || watched == panKnob.data() || watched == widthKnob.data()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            beginEditGesture();
            break;
        case QEvent::Wheel: {
            const qint64 now = clock.elapsed();
            if (lastWheelMs < 0 || now - lastWheelMs > 700)
                beginEditGesture();
            lastWheelMs = now;
            break;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MixerStrip::parameterChanged(int kind, float before, float after)
{
    if (refreshingFromModel)
        return;
    if (gestureId == 0) {
        beginEditGesture();
        (kind == 0 ? startVolume : kind == 1 ? startPan : startWidth) = before;
    }
    const float start = kind == 0 ? startVolume : kind == 1 ? startPan : startWidth;
    emit paramEdited(channel, kind, start, after, gestureId);
}
