#pragma once
/*
 * mvew::ElsewhereEditor: the 760 x 760 face of Elsewhere. A picture of the
 * device being heard, the share of the song that gets through, two findings,
 * the "Listen on" list, the Tour button and the song and device curves. It
 * follows the device the audio is playing. GUI thread only.
 */

#include "mvp/elsewhere/ElsewhereAnalysis.h"

#include <QElapsedTimer>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <array>

namespace mvew {

class ElsewherePlugin;

QFont uiFont(double pixelSize, int weight);
QString uiFontFamily();
QPixmap renderTintedSvg(const QString& resource, double height, const QColor& colour, double ratio);
QString tourLabel(int tour);
/** The picture at path scaled to cover size x ratio device pixels; a flat
    (185, 179, 217) picture when it does not load. */
QPixmap loadDevicePicture(const QString& path, QSize size, double ratio);

class ElsewhereEditor : public QWidget {
public:
    ElsewhereEditor(ElsewherePlugin* plugin, QWidget* parent);
    ~ElsewhereEditor() override;

    QSize sizeHint() const override { return { 760, 760 }; }
    QSize minimumSizeHint() const override { return { 760, 760 }; }

    void tick();
    void detach();

    static QRectF devicePanel() { return { 14, 440, 248, 306 }; }
    static QRectF curvePanel() { return { 280, 574, 466, 172 }; }
    static QRectF deviceRowRect(int k);
    static QRectF tourButtonRect();
    static QRectF outputReadoutRect();
    static int deviceRowAt(QPointF p);

    const QPixmap& devicePicture(int k);
    const QPixmap& blurredPicture(int k);

    int shownDevice() const { return shownDevice_; }
    double transition() const { return transition_; }
    ElsewhereAnalysis& analysis() { return analysis_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    float parameterValue(int index) const;
    void setParameter(int index, float value);
    void paintGlassPanel(QPainter& p, const QRectF& rect, int device);
    void paintCurves(QPainter& p, const QRectF& panel, int device);
    void checkRatio();

    ElsewherePlugin* plugin_;
    QTimer timer_;
    std::array<QPixmap, kDeviceCount> pictures_;
    std::array<QPixmap, kDeviceCount> blurred_;
    double pixelRatio_ = 0.0;
    QPixmap logo_;
    double logoWidth_ = 0.0;
    double logoRatio_ = 0.0;
    int shownDevice_ = 0;
    int previousDevice_ = -1;
    QElapsedTimer transitionClock_;
    double transition_ = 1.0;
    int hoverRow_ = -1;
    int tickCount_ = 0;
    std::int64_t lastBlockCounter_ = -1;
    QElapsedTimer audioClock_;
    ElsewhereAnalysis analysis_;
    std::array<int, kDeviceCount> shownPercent_;
    Curve displayedCurve_ {};
    bool dragging_ = false;
    double dragStartY_ = 0.0;
    float dragStartValue_ = 0.f;
};

} // namespace mvew
