#pragma once
// The about box's moving parts: the glass icon that tilts towards the
// pointer and shines, the dot-matrix display with its dot font rasteriser,
// and the slowly rolling credits. [[ gui_thread ]]

#include <QByteArray>
#include <QElapsedTimer>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>

namespace abouticon {

class IconWidget : public QWidget
{
public:
    explicit IconWidget(QWidget* parent = nullptr);

    QImage plate, glyph;
    double tiltX = 0, tiltY = 0, press = 0;
    double targetX = 0, targetY = 0, targetPress = 0;
    std::array<double, 7> lights {};
    double spin = 1e9;
    bool held = false;

    /** Advances the motion by dt seconds; true when something moved. */
    bool step(double dt);
    /** The spin's extra turn in degrees: 0 from 0.95 s on. */
    double spinDegrees() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void ensureTimer();
    QElapsedTimer m_clock;
    int m_timer = 0;
};

/** Puts the icon's pointer at point (pressing when asked), advances its
    animation by seconds in steps of 1/120 s and repaints it. */
void drivePointer(IconWidget* icon, const QPointF& point, bool press, double seconds);

} // namespace abouticon

namespace aboutlcd {

/** One byte (0 or 1) per row in each dot column. */
struct DotGrid
{
    int rows = 0;
    QList<QByteArray> columns;
};

/** The dot font, built on first use: a text as dots 14 font pixels apart. */
struct DotFont
{
    QString family;
    int left = 28;
    int baseline = 0;
    int imageHeight = 0;
    int topRow = 0;
    int rows = 0;
    int phase = 0;
    bool calibrated = false;

    QImage textMask(const QString& text, int width) const;
    DotGrid rasterise(const QString& text) const;
};

const DotFont& dotFont();

/** The dot font family: an installed "Doto..." family, else the bundled file; empty without either. */
QString dotFontFamily();

class Display : public QWidget
{
public:
    explicit Display(const QString& text, QWidget* parent = nullptr);

    DotGrid text;
    DotGrid message;
    int scrollColumn = 0;
    bool messageMode = false;
    bool revealing = false;
    int revealed = 0;
    int holdMs = 2400;
    bool hasScrolled = false;
    QElapsedTimer messageClock;

    /** Uncovers `text` column by column, holds it, then scrolls again. */
    void showMessage(const QString& text, int hold);
    /** Where a restarting text begins: -((width - 24) / 4), or -1 when that is not above 1. */
    int restartColumn() const;
    /** One frame of the display. */
    void frame();
    int frameTimer() const { return m_timer; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    int m_timer = 0;
};

} // namespace aboutlcd

namespace Credits {

/** The credits text, one line per entry; headings end with ":". */
QStringList creditsLines();

class CreditsRollWidget : public QWidget
{
public:
    explicit CreditsRollWidget(QWidget* parent = nullptr);

    QStringList lines;
    double offset = 0;
    int contentHeight = 0;
    bool paused = false;

    /** One frame after `seconds`: 34 px per second while not paused, wrapping past the end. */
    void advance(double seconds);

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int m_timer = 0;
    QElapsedTimer m_clock;
};

} // namespace Credits
