#pragma once
// The mixer strip's volume fader (linear in dB from -60 at the bottom of its
// travel to +6 at the top; the bottom is silence) and its pan and width
// knobs, in the classic and the detailed look or from the worn skin.

#include <QColor>
#include <QLinearGradient>
#include <QPainterPath>
#include <QPointF>
#include <QRect>
#include <QWidget>

class QPainter;

/** One wheel notch of the fader is 1 dB; -61 dB stands for silence. */
inline constexpr double kFaderSilenceDb = -61.0;
inline constexpr double kFaderMinDb = -60.0;
inline constexpr double kFaderMaxDb = 6.0;
/** 10^0.3: the fader's top, +6 dB. */
float faderMaxGain();

struct FaderLook
{
    QString style; // "classic", "detailed" or "header"
    bool vertical = true;
    bool selected = false;
    bool muted = false;
};

struct KnobLook
{
    QString style; // "classic" or "detailed"
    QString role;  // "pan", "width" or "value"
    double dial = 0.0;
    double sweep = 135.0;
};

class MixerFader : public QWidget
{
    Q_OBJECT
public:
    explicit MixerFader(QWidget* parent = nullptr);
    /** Clamps to 0..+6 dB (NaN gives 0); stores and repaints on a change; emits nothing. */
    void setGain(float gain);
    float gain() const { return m_gain; }
    /** -61 for silence (gain <= 0.0001), else 20 log10 gain within -60..+6. */
    double valueDb() const;
    double capCentreY(double db) const;
    /** Puts the cap under y; emits gainChanged on a change. */
    void setFromY(double y);
    /** Cap sizes: classic 30 x 30, detailed 22 x 12, artwork 20 x 45. */
    void setLook(bool detailed);
    /** Like setGain, but a change is reported as the user's. */
    void driveGain(float gain);
    /** The travel in the fader's own coordinates (half a cap in from each end). */
    QRect travel() const;
    int travelTop() const { return capHeight / 2; }
    int travelBottom() const { return height() - capHeight / 2; }

    int capWidth = 30;
    int capHeight = 30;
    bool detailed = false;
    bool artwork = false;
    bool selected = false;
    bool hovered = false;

signals:
    void gainChanged(float gain);
    void pressed();

protected:
    QSize sizeHint() const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool store(float gain);
    float m_gain = 1.0f;
    bool m_dragging = false;
};

/** A knob turned by vertical drags (0.02 per pixel up), reset by Ctrl+press;
    a double-click opens the big knob popup. Takes no wheel. */
class StripKnob : public QWidget
{
    Q_OBJECT
public:
    StripKnob(float minimum, float maximum, float reset, QWidget* parent);
    /** Stores without a signal. */
    void setValue(float v);
    float value() const { return m_value; }
    /** The user's path: clamps, and on a change stores, repaints and emits. */
    void changeTo(float v);
    void setDetailed(bool on);
    bool detailed = false;
    bool hovered = false;
    bool dragging = false;

signals:
    void valueChanged(float value);

protected:
    QSize sizeHint() const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    virtual void openPopup() = 0;
    virtual void afterChange() {}
    virtual bool same(float a, float b) const;
    /** 0..1 for painting. */
    virtual double normalised() const = 0;
    virtual KnobLook look() const = 0;

private:
    float m_min, m_max, m_reset, m_value;
    QPointF m_lastPos;
};

class PanKnobWidget : public StripKnob
{
    Q_OBJECT
public:
    explicit PanKnobWidget(QWidget* parent = nullptr);
    void setPan(float pan) { changeTo(pan); }
    float pan() const { return value(); }

signals:
    void panChanged(float pan);

protected:
    void openPopup() override;
    void afterChange() override;
    bool same(float a, float b) const override;
    double normalised() const override { return value() * 0.5 + 0.5; }
    KnobLook look() const override;
};

class WidthKnobWidget : public StripKnob
{
    Q_OBJECT
public:
    explicit WidthKnobWidget(QWidget* parent = nullptr);
    void setWidth(float width) { changeTo(width); }
    float stereoWidth() const { return value(); }

signals:
    void widthChanged(float width);

protected:
    void openPopup() override;
    void afterChange() override;
    double normalised() const override { return value() * 0.5; }
    KnobLook look() const override;
};

/** "Pan: Center", or "Pan: 30 Left" / "Pan: 30 Right". */
QString panToolTip(float pan);
/** The pan popup's parser: "c..." is 0; an "l" or a minus sign is left; percent. */
bool parsePanText(const QString& text, double& out);
/** The width popup's parser: "m..." is 0, else percent. */
bool parseWidthText(const QString& text, double& out);


bool paintSkinnedFaderTrack(QPainter& painter, const FaderLook& look, const QRectF& track, int thickness,
                            const QRectF& lit, bool showLit, bool drawRest);
bool paintSkinnedFaderCap(QPainter& painter, const FaderLook& look, const QString& state, const QRectF& cap);
bool paintSkinnedKnob(QPainter& painter, const QRectF& rect, const KnobLook& look, double v, bool hovered);

namespace stripview {
void paintFaderTrack(QPainter& painter, int width, int top, int bottom, int capY, bool selected);
void paintFaderCap(QPainter& painter, int width, int capY, bool selected, bool hovered);
void paintKnob(QPainter& painter, const QRectF& rect, double v, double origin, bool hovered);
} // namespace stripview
