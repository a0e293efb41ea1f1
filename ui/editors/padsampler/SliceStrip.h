#pragma once
// The strip under the pads: every loaded pad's sound side by side as a
// waveform region, the selected and playing pads marked; a click auditions a
// pad, a drag turns its region into a file for the timeline. [[ gui_thread ]]

#include "ui/editors/padsampler/PadLook.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

struct SliceRegion {
    std::int64_t startFrame = 0;
    std::int64_t endFrame = 0;
    std::int32_t padIndex = -1;
    std::int32_t drumClass = 99;
    QString name;
    QColor accent;
    QString filePath;
    std::int32_t left = 0;
    std::int32_t right = 0;
};

using SliceSampleMap = QHash<QString, std::shared_ptr<const std::vector<float>>>;

class SliceStripWidget : public QWidget
{
    Q_OBJECT
public:
    explicit SliceStripWidget(QWidget* parent = nullptr);

    void setSampleMap(const SliceSampleMap& map) { samples = map; }
    void setRegions(const QList<SliceRegion>& list);
    void clear();
    void setSelectedPad(int pad);
    /** Repaints only when the count, a sign or a position by more than 0.0015 changed. */
    void setPlayPositions(const std::vector<float>& positions);
    /** Marks the first region of the pad as hit last, at full level. */
    void markHit(int pad);

    const QList<SliceRegion>& regionList() const { return regions; }
    const std::vector<float>& columnMinima() const { return minima; }
    const std::vector<float>& columnMaxima() const { return maxima; }
    int selectedPad() const { return selected; }
    int lastHitRegion() const { return lastHit; }
    int pressedIndex() const { return pressed; }

    void layoutRegions();
    void rebuildColumns();

signals:
    void regionClicked(int padIndex);
    void regionDragRequested(int padIndex, qint64 startFrame, qint64 endFrame);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    int regionAt(int x) const;

    SliceSampleMap samples;
    QList<SliceRegion> regions;
    std::vector<float> minima;
    std::vector<float> maxima;
    std::vector<float> playPositions;
    int hover = -1;
    int selected = -1;
    int lastHit = -1;
    float lastHitLevel = 0.0f;
    QPoint pressPos;
    int pressed = -1;
    padlook::BackdropCache background;
};
