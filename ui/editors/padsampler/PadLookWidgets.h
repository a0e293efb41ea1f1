#pragma once
// The pad sampler's hardware controls: the encoder with its light ring, the
// rubber key, the segment chooser, the controller pill, the kit screen, the
// recessed well and the record button. Each reports through callback members
// (empty ones are not called) and carries the object name "padLook".
// [[ gui_thread ]]

#include "ui/editors/padsampler/PadLook.h"

#include <QBasicTimer>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace padlook {

class Encoder : public QWidget
{
public:
    Encoder(QWidget* parent, const QString& label, double minimum, double maximum, double defaultValue);

    bool bipolar = false;
    double curve = 1.0;
    std::function<QString(double)> formatValue;
    std::function<void(double)> onValueChanged;
    std::function<void()> onEditFinished;
    QString label;
    double minimum = 0.0;
    double maximum = 1.0;
    double defaultValue = 0.0;
    double value = 0.0;
    bool hovered = false;
    bool dragging = false;
    double dragStartY = 0.0;
    double dragStartPosition = 0.0;

    /** Stores the value limited to the range, repaints and reports it. */
    void setValue(double v);
    /** Stores the value without reporting it; repaints only on a change. */
    void setValueQuietly(double v);
    /** The knob position 0..1 of a value, and the value of a position. */
    double position(double v) const;
    double valueAt(double position) const;
    /** Whether ring dot i (0..15) is lit for the current value. */
    bool dotLit(int i) const;
    /** The value as the encoder's formatter shows it (two decimals without one). */
    QString valueText(double v) const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
};

class Key : public QWidget
{
public:
    Key(const QString& label, bool hasLed, QWidget* parent);

    std::function<void(const QPoint&)> onClicked;
    std::function<void(int)> onStep;
    QString label;
    QString valueText;
    bool hasLed = false;
    bool ledOn = false;
    bool hovered = false;
    bool pressed = false;
    bool moved = false;
    bool enabled = true;
    double lastY = 0.0;

    void setValueText(const QString& text);
    void setLedOn(bool on);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void changeEvent(QEvent*) override;
};

class Segment : public QWidget
{
public:
    Segment(const QStringList& items, QWidget* parent);

    std::function<void(int)> onChosen;
    BackdropCache backdrop;
    QStringList items;
    int current = 0;
    int hovered = -1;

    QRectF itemRect(int i) const;
    void setCurrent(int i);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
};

class ControllerPill : public QWidget
{
public:
    explicit ControllerPill(QWidget* parent);

    std::function<void(const QPoint&)> onClicked;
    BackdropCache backdrop;
    QString title;
    QString subtitle;
    bool attention = false;
    bool connected = false;
    bool hovered = false;

    /** True when the title changed (and the pill repainted). */
    bool setTitle(const QString& text);
    void setSubtitle(const QString& text, bool attention);
    void setConnected(bool on);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
};

class KitScreen : public QWidget
{
public:
    explicit KitScreen(QWidget* parent);

    std::function<void(int)> onStep;
    std::function<void(const QPoint&)> onNameClicked;
    BackdropCache backdrop;
    QString kitName;
    int hoverZone = -1;
    QBasicTimer scrollTimer;
    int scrollPhase = 0;
    int phaseTicks = 0;
    int scrollStep = 0;
    double scrollOpacity = 1.0;

    void showKitName(const QString& text);
    QRectF nameRect() const { return QRectF(36, 3, width() - 72, 30); }
    double overflow() const;
    /** One 55 ms step of the name scroll (the timer's work). */
    void scrollTick();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void timerEvent(QTimerEvent*) override;

private:
    int zoneAt(double x) const;
    void resetScroll();
    void armScroll();
};

class Well : public QWidget
{
public:
    explicit Well(QWidget* parent);
    BackdropCache backdrop;

protected:
    void paintEvent(QPaintEvent*) override;
};

class RecordButton : public QWidget
{
public:
    explicit RecordButton(QWidget* parent);

    std::function<void()> onClicked;
    bool on = false;
    bool hovered = false;

    void setOn(bool armed);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
};

} // namespace padlook
