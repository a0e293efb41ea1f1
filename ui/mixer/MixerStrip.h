#pragma once
// A mixer channel strip, as far as its edit gestures go: a press, a double
// click or a wheel turn (more than 700 ms after the last) on its fader, pan
// or width control opens a gesture; edits under one gesture id merge into
// one undo step.

#include "ui/kit/KitClock.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>

struct ChannelParams
{
    float volume = 1.0f;
    float pan = 0.0f;
    float width = 1.0f;
};

class MixerStrip : public QWidget
{
    Q_OBJECT
public:
    explicit MixerStrip(QWidget* parent = nullptr);

    /** Takes the next process-wide gesture id and the record's values. */
    void beginEditGesture();
    /** Watches a fader (kind 0), pan (1) or width (2) control. */
    void watchControl(QWidget* control, int kind);
    /** A parameter changed from `before` to `after`; reported with the gesture id. */
    void parameterChanged(int kind, float before, float after);

    bool eventFilter(QObject* watched, QEvent* event) override;

    int channel = 0;
    ChannelParams* record = nullptr;
    std::int64_t gestureId = 0; // 0: none open
    float startVolume = 0.0f, startPan = 0.0f, startWidth = 0.0f;
    qint64 lastWheelMs = -1;
    bool refreshingFromModel = false;
    kit::Clock clock;
    QPointer<QWidget> fader, panKnob, widthKnob;

signals:
    void paramEdited(int channel, int kind, float startValue, float newValue, std::int64_t gestureId);
};
