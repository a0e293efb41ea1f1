/*
 * Splits the work between a grip, which reports a drag as signals and moves nothing by itself, and
 * a dock, which holds the panel, the grip, the floating window and the height animation as public
 * pointers. Showing and floating are separate flags, and the animation, refit and height-storing
 * helpers stay private, so other classes go through the slots and listen to the two dock signals.
 */
#pragma once
// The strip at the bottom of the window's centre that slides the step
// sequencer open and shut, with a grip to choose its height, and the
// floating window the panel can pop out into.

#include "ui/kit/PaneCover.h"

#include <QPoint>
#include <QWidget>

// Forward declarations are enough because these types are held by pointer; PaneCover is held by
// value and needs its full header.
class QPropertyAnimation;
class StepSequencerPanel;

class SeqDockGrip : public QWidget
{
    Q_OBJECT
public:
    explicit SeqDockGrip(QWidget* parent = nullptr);

    bool hovered = false;
    bool dragging = false;
    QPoint pressGlobal;

signals:
    void dragStarted();
    void dragMoved(int deltaUpPx);
    void dragEnded();
    void resetRequested();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

class StepSequencerDock : public QWidget
{
    Q_OBJECT
public:
    explicit StepSequencerDock(QWidget* parent);
    ~StepSequencerDock() override;

    int clampDockHeight(int wanted) const;
    bool isShowing() const { return showing; }
    bool isFloating() const { return floating; }

    StepSequencerPanel* panel = nullptr;
    SeqDockGrip* grip = nullptr;
    QWidget* floatWindow = nullptr;
    QPropertyAnimation* heightAnim = nullptr;
    bool showing = false;
    bool floating = false;
    int dockHeight = 316;
    int dragStartHeight = 0;
    int savedHeight = 316;
    bool dragging = false;
    bool refitPending = false;
    bool parentFilterInstalled = false;
    PaneCover cover;

public slots:
    void showDocked();
    void hideDocked();
    void toggleDocked();
    // A definition that keeps this parameter name hides the member, so it must write
    // this->floating to reach the stored state.
    void setFloating(bool floating);
    void toggleFloating();

signals:
    void dockHeightHint(const QString& text);
    void showingChanged(bool showing);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void animateTo(int target);
    void scheduleRefit();
    void refit();
    void storeHeight() const;
    void fixHeight(int h);
};
