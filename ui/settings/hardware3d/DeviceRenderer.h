#pragma once

// The device view's 3-D renderer on filament: one shared engine per process,
// an offscreen (headless, readable) swap chain per view, frames read back
// asynchronously into a QImage. GUI thread only. Started only under a real
// display: without one (offscreen, no DISPLAY) the factory makes nothing and
// the view draws flat.

#include "ui/settings/HardwarePage.h"
#include "ui/settings/HardwareScene.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPolygonF>

#include <atomic>
#include <map>
#include <memory>
#include <vector>

namespace hw3d {

/** Makes the device views of this process use filament where it can start. */
void installRenderer();

/** Whether this process has a display filament could draw on, and if not why. */
bool displayAvailable(QString* why = nullptr);

/** Whether the build carries the compiled device material. */
bool materialBuiltIn();

class DeviceRenderer final : public hwpage::Renderer
{
public:
    DeviceRenderer();
    ~DeviceRenderer() override;
    DeviceRenderer(const DeviceRenderer&) = delete;
    DeviceRenderer& operator=(const DeviceRenderer&) = delete;

    bool usable() const override { return isReady(); }
    QString backendName() const override;
    void setScene(const hwpage::Built3D& built) override;
    void setCamera(double azimuth, double elevation, QSize viewSize) override;
    bool frameDue() const override;
    QImage render(int budgetMs) override;
    int projectedCount() const override;
    QPolygonF outline(int control) const override;
    void setLevel(int control, double level, const QColor& colour) override;
    void setValue(int control, double value) override;

    bool isReady() const;
    bool isBusy() const;
    void resize(int width, int height);
    void setOrbit(double azimuth, double elevation);
    void clearScene();
    bool pumpFrame();
    bool renderWithin(int timeoutMs);
    const QImage& image() const { return m_image; }
    double lastFrameMs() const override { return m_lastFrameMs; }
    QPointF project(const QPointF& layoutPoint, float elevationMm) const override;
    QPolygonF projectRect(const QRectF& rect, float elevationMm) const override;
    void setFaderValue(int control, float value);
    void setKnobValue(int control, float value);
    void setGlow(int control, float glow, const QColor& colour);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    QImage m_image;
    double m_lastFrameMs = 0.0;
};

} // namespace hw3d
