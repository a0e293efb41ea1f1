#pragma once
// The box over a note's sample waveform that chooses where the note starts in
// its sample: as wide as the note, dragged along the waveform, heard while held.

#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>

class ClipWaveformCanvas;

namespace noteattrs {

/** A strip that only knows its length, for overlays not bound to a waveform. */
class AttributeStrip : public QWidget
{
public:
    explicit AttributeStrip(QWidget* parent = nullptr) : QWidget(parent) {}
    double length = 0.0; // in the strip's time units
};

class RegionOverlay : public QWidget
{
public:
    explicit RegionOverlay(QWidget* parent = nullptr);

    /** Binds the waveform (not owned) and the box width in seconds (0 when negative). */
    void bind(ClipWaveformCanvas* waveform, double noteSeconds);
    /** Clamped to 0 .. length - 0.0001; a change repaints and is reported once. */
    void setPosition(double seconds);
    double position() const { return m_position; }
    double noteLength() const { return m_noteLength; }
    bool dragging() const { return m_dragging; }
    /** Empty when the visible span is 0 or less. */
    QRectF boxRect() const;
    /** (x - grab offset) / pixels per second + view start. */
    void moveTo(double x);

    std::function<void(double)> onScrub;
    std::function<void()> onRelease;
    std::function<void(double)> onMoved;

    // Older binding: a strip that only has a length, and its change report.
    QPointer<AttributeStrip> strip;
    std::function<void(double)> positionChanged;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double length() const;
    double span() const;
    double viewStart() const;

    QPointer<ClipWaveformCanvas> m_canvas;
    double m_noteLength = 0.0;
    double m_position = 0.0;
    double m_grabOffset = 0.0;
    bool m_dragging = false;
};

} // namespace noteattrs
