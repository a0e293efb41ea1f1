#pragma once
// The big knob popup: a 212 x 240 window over a small rotary control in
// which the value is dragged (finely with Shift), wheeled, typed or reset;
// and the painter of the small knobs themselves.

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <functional>

class QLineEdit;
class QPainter;
class QPainterPath;
class QVariantAnimation;

namespace bigknob {

struct Spec
{
    QString label;
    double min = 0.0;
    double max = 1.0;
    double defaultValue = 0.0;
    double value = 0.0;
    bool bipolar = false;
    double step = 0.0;
    double wheelStep = 0.0;
    std::function<QString(double)> format;
    std::function<bool(const QString&, double&)> parse;
    std::function<void(double)> onChange;
    std::function<void()> onCommit;

    /** The default parser: the first number in the text; through the display
        scale by bisection when the format shows something else. */
    bool parseTyped(const QString& text, double& out) const;
};

class Popup : public QWidget
{
public:
    Popup(const Spec& spec, QWidget* knob);
    ~Popup() override;

    double snap(double x) const;
    void setValue(double x);
    void beginTyping();
    void commitTyped();
    void animatePress(bool pressed);
    void flash();

    QString displayText(double v) const;

    Spec spec;
    double value = 0.0;
    double anchor = 0.0;
    double glow = 0.0;
    bool dragging = false;
    bool hoverValue = false;
    bool committing = false;
    QPointF lastGlobalPos;
    QLineEdit* editor = nullptr;
    QVariantAnimation* glowAnimation = nullptr;

    static constexpr double kCentreX = 106.0;
    static constexpr double kCentreY = 122.0;
    static constexpr double kHitRadius = 78.0;
    static QRectF valueField() { return QRectF(16, 196, 180, 28); }
    static QRectF titleRect() { return QRectF(0, 12, 212, 18); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool nearKnob(const QPointF& p) const;
};

/** Opens the popup centred over the knob (the pointer without one), kept
    6 px inside the screen's available area; returns it. */
Popup* openFor(QWidget* knob, const Spec& spec);

/** The arc of radius r around the knob centre between two positions 0..1. */
QPainterPath ringPath(double r, double from, double to);

} // namespace bigknob

/** The first number in the text ("[-+]?(?:\d+\.?\d*|\.\d+)"); false when none. */
bool parseLeadingNumber(const QString& text, double& out);

/** Each of red, green and blue a + (b - a) t, t clamped to 0..1, rounded; alpha 255. */
QColor mixColorClamped(const QColor& a, const QColor& b, double t);

class QPainter;

/** A small knob in rect at position 0..1, sweeping from 12 o'clock by halfRangeDegrees each way. */
void paintSmallKnob(QPainter& painter, const QRectF& rect, double position, const QColor& body, const QColor& sweep,
                    const QColor& pointer, bool hot, double halfRangeDegrees);
