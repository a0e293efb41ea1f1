#pragma once

// The header's status cluster: processor and memory use of the program and its
// plug-in host processes, the frame rate the window really presents, the
// version, and the output cell. The theme's "status.style" picks bold badges,
// quiet badges or one recessed well; the title-bar corner asks for a compact
// single row. Sources are sampled on the cluster's own 500 ms tick.

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>

class QHBoxLayout;
class QTimer;
class StatusOutputCell;

namespace statusbadge {

/** Bytes as a badge text: "<n>MB" below 1024 MB (rounded half up), else "<x.y>GB". */
QString formatMemory(std::uint64_t bytes);

/** The frame rate of one tick: interval-weighted when the intervals say
    enough, else frames per elapsed time. */
double framesPerSecond(int frames, double elapsedMs, double sumMs, double sumSquaresMs);

} // namespace statusbadge

/** "2027 Beta". */
QString displayVersionText();

/** A text badge, or a captioned cell of the well. */
class StatusPill : public QWidget
{
public:
    explicit StatusPill(QWidget* parent = nullptr);
    /** Nothing for an equal text; re-lays out only when the width changes. */
    void setText(const QString& text);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    QString text;
    QString sizingText;
    bool wellCell = false;
    QString caption;
    int cellWidth = 68;
    bool splitUnit = false;

protected:
    void paintEvent(QPaintEvent* event) override;
};

/** The processor badge: a percentage as a small meter. */
class CpuMeterPill : public QWidget
{
public:
    explicit CpuMeterPill(QWidget* parent = nullptr);
    double percent = 0.0;
    bool wellCell = false;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class HeaderStatusCluster : public QWidget
{
public:
    explicit HeaderStatusCluster(QWidget* parent = nullptr);

    /** Shows or hides each child after the badge settings and the mode. */
    void applyStatusBadges();
    /** The badge fonts for the current status style (set only when different). */
    void renewFonts();
    /** Computes the mode; restyles the children when it changed or never ran. */
    void applyThemeToBadges();
    /** The 500 ms step. */
    void tick();
    /** The tick's work for `elapsedMs` since the previous one. */
    void sample(qint64 elapsedMs);
    /** Counts repaints of the current top-level window from now on. */
    void trackWindow();
    /** One repaint of the tracked window at `nowNs` of the frame clock. */
    void noteFrame(qint64 nowNs);
    /** A widget of the tracked window is painted: the first paint after the
        window's update request is one frame; requests that paint nothing are none. */
    void notePaint(QWidget* painted);
    /** Sets the header-row mark; the minimum width is 0 while it is set. */
    void setInHeaderRow(bool inRow);
    /** Sets the compact form; true when it changed (the look is applied again). */
    bool setCompact(bool on);
    /** The width the cluster needs in the header. */
    int fullWidth() const;

    std::function<void()> resetHook;
    bool simpleFace = false;
    class CpuMeterPill* cpuBadge = nullptr;
    StatusPill* memoryBadge = nullptr;
    StatusPill* fpsBadge = nullptr;
    StatusPill* versionBadge = nullptr;
    StatusOutputCell* outputCell = nullptr;
    QHBoxLayout* layout = nullptr;
    std::uint8_t mode = 0; // 0 badges, 1 well, 2 compact
    bool compact = false;
    bool inHeaderRow = false;
    bool lookApplied = false;
    QTimer* tickTimer = nullptr;
    QElapsedTimer sampleClock;
    QPointer<QWidget> trackedWindow;
    int frameCount = 0;
    bool framePainted = false; // the current update cycle has painted
    bool watchingPaints = false;
    QElapsedTimer frameClock;
    qint64 lastFrameNs = 0;
    double frameSum = 0.0, frameSumSquares = 0.0;
    double fps = 0.0;
    qint64 idleMs = 0;
    bool cpuTick = false;
    /** The processor and memory source; engine::processCpuUsage by default. */
    std::function<bool(double*, std::uint64_t*)> usageSource;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
