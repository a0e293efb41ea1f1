#pragma once

// The monitor panel at the right of the transport display: a triggered scope,
// a 40-band spectrum, a stereo point cloud or nothing, cycled by a click. The
// main window feeds it blocks of the output on its UI tick; all analysis runs
// here on the GUI thread with buffers kept between frames.

#include <QPixmap>
#include <QPointF>
#include <QPolygonF>
#include <QSize>
#include <QWidget>

#include <cstdint>
#include <vector>

namespace lcdmonitor {

inline constexpr int kFftSize = 2048;
inline constexpr int kBandCount = 40;
inline constexpr float kFloorDb = -66.0f;

/** Forward radix-2 FFT in place, no scaling; the size must be a power of two. */
void fftInPlace(std::vector<float>& re, std::vector<float>& im);

/** Milliseconds on the panel's monotonic clock, started on first use. */
std::int64_t clockMs();

} // namespace lcdmonitor

class LCDWaveformOverview : public QWidget
{
    Q_OBJECT
public:
    enum Mode { Scope = 0, Spectrum = 1, Stereo = 2, Off = 3 };

    explicit LCDWaveformOverview(QWidget* parent = nullptr);
    ~LCDWaveformOverview() override;

    void setMode(int newMode, bool animate);
    int currentMode() const { return mode; }

    void pushScopeFrame(const std::vector<float>& samples);
    void pushSpectrumFrame(const std::vector<float>& samples, double sampleRate);
    void pushStereoFrame(const std::vector<float>& mid, const std::vector<float>& side);
    /** An audio file's samples on the scope until the next live frame. */
    void showWaveform(const std::vector<float>& samples);
    /** The window's UI tick: hands the panel the engine's output rings, at
        most every 16 ms, only while it is visible and not off. True when a
        frame went in. */
    bool feedFromEngine(std::int64_t nowMs, double sampleRate);

    /** The well look: no frame or background of its own. */
    void setWellLook(bool on);
    bool isWellLook() const { return wellLook; }

    const std::vector<float>& bands() const { return spectrumBands; }
    const std::vector<QPointF>& points() const { return stereoPoints; }
    const std::vector<float>& trace() const { return scopeTrace; }
    /** The FFT's real and imaginary parts of the last spectrum frame. */
    const std::vector<float>& fftReal() const { return fftRe; }
    const std::vector<float>& fftImag() const { return fftIm; }
    bool listening() const { return listenerId != 0; }
    int runningPulse() const { return pulseKind; }
    std::int64_t captionEnds() const { return captionUntil; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void startPulse();
    void tick();
    void ensureBackground(double ratio);
    void paintLive(QPainter& p, double ratio);
    void paintPulse(QPainter& p, double ratio);

    bool wellLook = false;
    int mode = Scope;
    std::vector<float> spectrumBands;
    std::vector<float> fftRe, fftIm;
    std::vector<float> window;
    std::vector<QPointF> stereoPoints;
    int listenerId = 0;
    std::int64_t pulseStart = 0;
    int pulseKind = 0;
    QPixmap offSnapshot;
    QPixmap pulseFrame;
    std::int64_t captionUntil = 0;
    std::vector<float> scopeTrace;
    std::vector<float> scopeHistory;
    QPixmap background;
    struct BackgroundKey
    {
        QSize size;
        double ratio = 0.0;
        int mode = -1;
        std::uint32_t workspace = 0, accent = 0, border = 0;
        bool well = false;
    } backgroundKey;
    QPolygonF pointBuffer;
    std::int64_t lastFeedMs = -1;
    std::vector<float> feedMid, feedSide;
};
