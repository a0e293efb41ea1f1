#pragma once
// Level meters of the mixer strips: the classic gradient bars and the
// segmented stereo meter (2 px segments on a 3 px pitch under a clip-latch
// cell, column pictures cached or from the worn skin), the held-peak readout
// and the dB ruler beside the strips. All share the fader's scale.

#include <QColor>
#include <QElapsedTimer>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>

class QPainter;

namespace skinparts {
struct Request;
}

namespace segmeter {

struct Geometry
{
    int columns = 2;
    int columnWidth = 6;
    int gap = 1;
    int h = 0;
    int x = 8;
    int y = 0;
    QRect well;
    int segments() const { return std::max(0, (h - 3) / 3); }
};

struct Colours
{
    QColor low, mid, high, ghost, hold;
};

struct Counts
{
    int lit[2] = { 0, 0 };
    int hold[2] = { 0, 0 };
    bool latched = false;
    bool operator==(const Counts& o) const
    {
        return lit[0] == o.lit[0] && lit[1] == o.lit[1] && hold[0] == o.hold[0] && hold[1] == o.hold[1]
            && latched == o.latched;
    }
};

struct Pictures
{
    QPixmap lit, ghost;
};

/** The geometry of a widget height with its insets. */
Geometry geometryFor(int widgetHeight, int topInset, int bottomInset, int columnWidth, int columns = 2);
Colours currentColours();
Counts litCounts(const Geometry& g, float left, float right, float leftHold, float rightHold, bool latched);
Pictures columnPixmaps(const Geometry& g, const Colours& c, double ratio);
skinparts::Request columnRequest(const Geometry& g, double ratio, bool lit);
void paintStatic(QPainter& p, const Geometry& g, double ratio);
/** The static part (well, ghost columns, ticks) of a meter of that size, shared by
 *  all meters that look alike (at most 8 kept); `key` names the colours. */
QPixmap staticPixmap(QSize size, const Geometry& g, double ratio, std::uint32_t key);
void paintLevels(QPainter& p, const Geometry& g, const Colours& c, double ratio, const Counts& counts);
/** Entries in the shared column cache (at most 12). */
int columnCacheSize();

namespace detail {
QPixmap renderColumn(const Geometry& g, const Colours& c, double ratio, bool lit);
}

} // namespace segmeter

class PeakMeterWidget : public QWidget
{
public:
    explicit PeakMeterWidget(QWidget* parent = nullptr);
    void setLevels(float left, float right, float leftHold, float rightHold);
    void setLatched(bool on);
    void setInsets(int top, int bottom);
    void setDetailedLook(bool detailed, int columnWidth);
    /** The colour under the meter; with it the detailed look paints opaquely. */
    void setBackdrop(std::function<QColor()> colour);

    std::function<void()> onClick;
    bool detailed = false;
    int columnWidth = 6;
    bool latched = false;
    float levels[4] = {};
    segmeter::Counts drawnCounts;
    int segmentCount = -1;
    bool staticValid = false;
    float fractions[4] = {};
    int topInset = 0;
    int bottomInset = 0;
    int repaints = 0; // repaint requests made by setLevels and the setters

protected:
    QSize sizeHint() const override;
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void paintClassic(QPainter& p);
    void paintSegmented(QPainter& p);
    void ask();
    void holdOpaque();
    std::function<QColor()> m_backdrop;
    QPixmap m_static, m_bars;
    QSize m_keySize;
    int m_keyInsets[2] = { -1, -1 };
    std::uint64_t m_keyColours = 0;
    double m_keyRatio = 0.0;
};

class MixerPeakReadout : public QWidget
{
public:
    explicit MixerPeakReadout(QWidget* parent = nullptr);
    /** Text = formatDb of the level above 0.001; changes at most every 100 ms unless the clip state changes. */
    void setPeak(float level, bool clipped);
    /** The colour under the readout; with it the readout paints opaquely. */
    void setBackdrop(std::function<QColor()> colour);
    std::function<void()> onClick;
    QString text;
    bool clipped = false;

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QElapsedTimer m_changed;
    std::function<QColor()> m_backdrop;
};

class DbScaleRulerWidget : public QWidget
{
public:
    explicit DbScaleRulerWidget(QWidget* parent = nullptr);
    /** Ignored when top >= bottom or unchanged. */
    void setScaleRange(int top, int bottom);
    void setTravel(int top, int bottom) { setScaleRange(top, bottom); }
    int scaleTop() const { return travelTop < 0 ? 10 : travelTop; }
    int scaleBottom() const { return travelBottom < 0 ? height() - 18 : travelBottom; }
    /** The label of a major tick: "+6", "0", "-12", and minus infinity at -60. */
    static QString label(int db);
    int travelTop = -1;
    int travelBottom = -1;

protected:
    QSize sizeHint() const override;
    void paintEvent(QPaintEvent* event) override;
};
