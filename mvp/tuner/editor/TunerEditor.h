#pragma once
/*
 * mvtu::TunerEditor: the tuner's 760 x 440 face. Invisible hot spots
 * (mvtu::TunerHot) lie over the painted controls; a frame timer polls the
 * plug-in's published frequency, turns it into a reading and moves the needle
 * and the dial pointer on springs. Everything here runs on the GUI thread.
 */

#include <QElapsedTimer>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>

namespace mvtu {

class TunerPlugin;

/** An invisible control over the face; forwards left-button gestures to its callables. */
class TunerHot : public QWidget {
public:
    TunerHot(QWidget* parent, const QRectF& faceRect, int parameterId);

    std::function<void(QPointF, Qt::KeyboardModifiers)> onPress;
    std::function<void(double, Qt::KeyboardModifiers)> onDrag;
    std::function<void()> onRelease;
    std::function<void()> onDoubleClick;
    std::function<void(int, Qt::KeyboardModifiers)> onWheel;
    double pressY = 0.0;
    bool pressed = false;
    std::int32_t wheelRemainder = 0;

protected:
    void paintEvent(QPaintEvent*) override {}
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
};

/** The host's editor window offering signature, from start upwards; null when none. */
QObject* findHostWithMethod(QWidget* start, const char* signature);

class TunerEditor : public QWidget {
public:
    struct Reading {
        bool valid = false;
        int note = 69;
        double cents = 0.0;
        int string = -1;
    };

    TunerEditor(TunerPlugin* plugin, QWidget* parent);
    ~TunerEditor() override;

    static Reading readingFor(double frequency, double reference, int instrument, int note, int string);

    void tick();
    void pollLiveInput();
    void toggleLiveInput();
    void detach();
    void requestRepaint();

    QSize sizeHint() const override { return { 760, 440 }; }
    QSize minimumSizeHint() const override { return { 760, 440 }; }

    /** A parameter's value, the table default without a plug-in. */
    float parameterValue(int index) const;
    void setParameterFromEditor(int index, float value);

    // Read by tests.
    double needlePosition() const { return needle_; }
    double dialAngle() const { return dialAngle_; }
    int activeControl() const { return activeControl_; }
    int liveInputState() const { return liveInputState_; }
    const Reading& lastReading() const { return reading_; }
    int faceRenders() const { return faceRenders_; }
    /** Sets the needle and dial at rest (screenshots). */
    void settle(double needle, double dial);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TunerHot* makeKnobHot(const QRectF& rect, int parameterId, double pixelsPerRange = 200.0, double wheelStep = 1.0);
    void changed();
    int displayKey() const;
    void renderFace(double ratio);
    void loadLamps(double ratio);

    TunerPlugin* plugin_;
    QTimer frameTimer_;
    QElapsedTimer clock_;
    qint64 lastTickMs_ = 0;
    QPixmap face_;
    double faceRatio_ = 0.0;
    std::array<QPixmap, 4> lamps_;
    double lampRatio_ = 0.0;
    double needle_ = -50.0;
    double needleVelocity_ = 0.0;
    double dialAngle_ = 0.0;
    double dialVelocity_ = 0.0;
    Reading reading_;
    std::int32_t liveInputState_ = -1;
    std::int32_t tickCount_ = 0;
    std::int32_t activeControl_ = -1;
    double paintedNeedle_ = 1e9;
    double paintedDial_ = 1e9;
    std::int32_t paintedKey_ = -1;
    int faceRenders_ = 0;
};

} // namespace mvtu
