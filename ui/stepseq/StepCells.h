#pragma once
// One lane's steps as a run of cells: painting, click and drag editing by
// mode, the playing column with its hit pulse, and the lane-operation menu.

#include "ui/stepseq/StepLane.h"

#include <QPointF>
#include <QWidget>

#include <functional>

class QMenu;
class QVariantAnimation;
class StepSequencerPanel;

class StepCellsWidget : public QWidget
{
    Q_OBJECT
public:
    StepCellsWidget(InstrumentLane* lane, QWidget* parent = nullptr);

    void setPlayingStep(int step);
    QRectF cellRect(int step) const;
    float valueAtY(double y) const;
    /** The lane-operation menu (parented to the cells); null without a lane. */
    QMenu* buildLaneMenu();
    /** Runs one lane operation as an undoable edit through the panel, or directly without one. */
    void runLaneEdit(const QString& actionName, const std::function<bool()>& edit);

    InstrumentLane* lane = nullptr;
    int mode = Steps;
    int playingStep = -1;
    int hoverStep = -1;
    bool pressed = false;
    bool paintValue = true;
    bool compact = false;
    double scrollX = 0.0;
    int lengthSteps = 16;
    int dragState = 0;
    QPointF pressPos;
    QVariantAnimation* hitPulse = nullptr;
    int pulseStep = -1;
    double pulseProgress = 0.0;

signals:
    void cellEdited(int step);
    void laneBulkEdited();
    void panRequested(double dxPx, double dyPx, bool precise);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void editAt(const QPointF& pos, bool press);
    int stepCount() const;
    QRect grown(int step, int dx, int dy) const;
};

/** The themed sheet of the cells' menus and submenus. */
void styleLaneMenu(QMenu* menu, bool submenu);
