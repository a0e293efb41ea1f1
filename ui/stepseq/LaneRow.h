/*
 * Declares the Qt widgets that make up a lane row. StepLaneRow holds pointers to a header, a cells
 * widget and a sub-lane, and the row, header and sub-lane each keep their own pointer to the same
 * type of lane. The header and the sub-lane report through Qt signals, while a dial reports
 * through a std::function. The row's fxRequested and auditionRequested add the lane pointer that
 * the header's versions lack, so one receiver can tell rows apart.
 */
#pragma once
// One lane row of the step sequencer: the lane header with its mini dials,
// the step cells, and the optional sub-lane of per-step values.

#include "ui/stepseq/StepLane.h"

#include <QWidget>

#include <functional>

// Pointers are the only use here, so forward declarations are enough; code that calls into these
// types needs their own headers.
class QLabel;
class QToolButton;
class StepCellsWidget;

class SeqMiniDial : public QWidget
{
    Q_OBJECT
public:
    SeqMiniDial(QWidget* parent, const QString& label, double minimum, double maximum, double defaultValue,
                bool bipolar);
    void setValue(double v);
    void setValueFromUser(double v);
    void showValueTip(const QPoint& global);
    QString valueText() const;

    // Both callbacks are empty until assigned, and calling an empty std::function throws, so test
    // them before the call.
    std::function<void(double)> onChanged;
    std::function<QString(double)> formatter;
    QString label;
    double minimum = 0, maximum = 1, defaultValue = 0, value = 0;
    bool bipolar = false;
    bool dragging = false;
    double lastY = 0;
    QColor color { 0, 242, 255 };
    int wheelRemainder = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

/** "C4" for 60. */
QString noteNameFor(int key);

class InstrumentHeaderWidget : public QWidget
{
    Q_OBJECT
public:
    InstrumentHeaderWidget(InstrumentLane* lane, QWidget* parent);
    void setExpanded(bool expanded);
    void refreshLook();
    void syncFromLane();
    /** "Centre", "%1 L" or "%1 R" of a pan value. */
    static QString panText(double value);

    // A raw pointer does not turn null when the lane is deleted, so the lane must outlive every
    // use of it.
    InstrumentLane* lane = nullptr;
    QToolButton* expandButton = nullptr;
    QToolButton* muteButton = nullptr;
    QToolButton* soloButton = nullptr;
    QToolButton* fxButton = nullptr;
    SeqMiniDial* volumeDial = nullptr;
    SeqMiniDial* panDial = nullptr;
    QLabel* colourDot = nullptr;
    QLabel* nameLabel = nullptr;
    QWidget* knobs = nullptr;

signals:
    void expandToggled(bool expanded);
    void muteToggled(bool muted);
    void soloToggled(bool soloed);
    // Carries float, while a dial's onChanged hands out double, so a value passed on is narrowed.
    void volumeChanged(float volume);
    void panChanged(float pan);
    void fxRequested(QPoint anchorGlobal);
    void auditionRequested();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

class SubLaneWidget : public QWidget
{
    Q_OBJECT
public:
    SubLaneWidget(InstrumentLane* lane, QWidget* parent);

    InstrumentLane* lane = nullptr;
    int mode = Velocity;
    bool dragging = false;
    bool compact = false;
    double scrollX = 0.0;

signals:
    // Names the step but not the new value, which a receiver has to look up itself.
    void valueEdited(int step);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void editAt(const QPointF& pos);
};

class StepLaneRow : public QWidget
{
    Q_OBJECT
public:
    StepLaneRow(InstrumentLane* lane, QWidget* parent);
    void setEditMode(int mode);
    void setCompact(bool compact);
    void setScrollX(double x);
    void setExpanded(bool expanded);
    bool isCompact() const { return compactMode; }

    InstrumentLane* lane = nullptr;
    InstrumentHeaderWidget* header = nullptr;
    StepCellsWidget* cells = nullptr;
    QWidget* topRow = nullptr;
    QWidget* subLaneRow = nullptr;
    QLabel* subLaneLabel = nullptr;
    SubLaneWidget* subLane = nullptr;

signals:
    void laneChanged();
    // Unrelated to the left/right pan of the header: this carries pixel distances on two axes.
    void panRequested(double dxPx, double dyPx, bool precise);
    void fxRequested(InstrumentLane* lane, QPoint anchorGlobal);
    void auditionRequested(InstrumentLane* lane);

private:
    // Private, so outside code reads it through isCompact; the sub-lane has a separate compact
    // flag of its own.
    bool compactMode = false;
};
