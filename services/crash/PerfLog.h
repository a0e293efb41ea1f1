#pragma once

// The performance-log record: how long each kind of view takes to paint, how
// long named spans of the interface update take and how often they run, and
// how busy the event loop is. On when MORVELLAN_PERFLOG holds a non-zero
// integer (read once, at the record's construction). Every field is atomic:
// any thread may add, nothing locks. While the record is off every timer does
// nothing.

#include <QElapsedTimer>
#include <QString>

#include <atomic>
#include <cstdint>

/** The view kinds whose paints are counted, in the report's order. */
enum class PerfView : int {
    Timeline,
    Mixer,
    PianoRoll,
    EventLane,
    StepDrawer,
    Ruler,
    TrackHeader,
    Chrome,
    ScriptPanel,
    Count
};

/** The named spans of the interface update, in the report's order. */
enum class PerfSpan : int {
    Frame,
    Tick,
    PanelScript,
    SeqPublish,
    Waveform,
    ClipDecor,
    CanvasBg,
    CanvasGrid,
    SeekBar,
    ClipPaint,
    ZoomCommit,
    AssetLanded,
    RenderClip,
    Count
};

struct PerfViewSlot
{
    std::atomic<int64_t> frames { 0 };    // paint bursts
    std::atomic<int64_t> paints { 0 };
    std::atomic<int64_t> totalNs { 0 };
    std::atomic<int64_t> longestNs { 0 };
    std::atomic<int64_t> pixelArea { 0 };  // of the last counted paint
    std::atomic<int64_t> lastStartNs { -1 };
};

struct PerfSpanSlot
{
    std::atomic<int64_t> count { 0 };
    std::atomic<int64_t> totalNs { 0 };
    std::atomic<int64_t> longestNs { 0 };
    std::atomic<int64_t> gapCount { 0 };
    std::atomic<int64_t> gapTotalNs { 0 };
    std::atomic<int64_t> longestGapNs { 0 };
    std::atomic<int64_t> lastStartNs { -1 };
};

struct PerfLog
{
    static constexpr int kViews = int(PerfView::Count);
    static constexpr int kSpans = int(PerfSpan::Count);
    /** Paints shorter than this are not counted. */
    static constexpr int64_t kMinPaintNs = 12'000;
    /** A paint that starts more than this after the previous one begins a new frame. */
    static constexpr int64_t kFrameGapNs = 2'000'000;

    PerfLog();

    std::atomic<bool> enabled { false }; // first field: whether the log is on
    QElapsedTimer clock;                 // the time base of every stamp

    PerfViewSlot views[kViews];
    PerfSpanSlot spans[kSpans];

    // The application object's event delivery and native message probe.
    std::atomic<uint64_t> deliveryNs { 0 };
    std::atomic<uint64_t> deliveryCount { 0 };
    std::atomic<uint64_t> messageCount { 0 };
    std::atomic<uint64_t> paintMessageCount { 0 };
    std::atomic<uint64_t> timerMessageCount { 0 };
    std::atomic<uint64_t> gapAfterTimerNs { 0 };
    std::atomic<uint64_t> gapAfterOtherNs { 0 };
    std::atomic<int64_t> lastMessageNs { -1 };
    std::atomic<bool> lastWasTimer { false };

    // The last interface update.
    std::atomic<int32_t> clips { 0 };
    std::atomic<int32_t> pixelRatio { 100 }; // device pixel ratio × 100

    /** The log's own clock in nanoseconds (monotonic). [[ any_thread ]] */
    int64_t nowNs() const { return clock.nsecsElapsed(); }

    /** A view paint that ran from startNs to endNs over width × height pixels. [[ any_thread ]] */
    void addPaint(PerfView view, int64_t startNs, int64_t endNs, int64_t pixelArea);
    /** A span that ran from startNs to endNs. [[ any_thread ]] */
    void addSpan(PerfSpan span, int64_t startNs, int64_t endNs);
    /** The clip count and device pixel ratio of an interface update. [[ any_thread ]] */
    void noteUpdate(int clipCount, double devicePixelRatio);

    /** "performance_log.txt" in the diagnostics folder (found on first call, then kept). [[ gui_thread ]] */
    QString path() const;

    static const char* viewName(PerfView view);
    static const char* spanName(PerfSpan span);
    /** The rule for MORVELLAN_PERFLOG: a non-zero integer switches the log on. */
    static bool enabledBy(const char* value);
};

/** The process-wide performance-log record. [[ any_thread ]] */
inline PerfLog& perfLog()
{
    static PerfLog log; // inline, so a scope's check while off is a load or two
    return log;
}

/** Times a view's paint from construction to destruction; nothing while the log is off. */
class PerfPaintScope
{
public:
    PerfPaintScope(PerfView view, int64_t pixelArea)
        : m_view(view)
        , m_area(pixelArea)
        , m_start(perfLog().enabled.load(std::memory_order_relaxed) ? perfLog().nowNs() : -1)
    {
    }
    ~PerfPaintScope()
    {
        if (m_start >= 0)
            perfLog().addPaint(m_view, m_start, perfLog().nowNs(), m_area);
    }
    PerfPaintScope(const PerfPaintScope&) = delete;
    PerfPaintScope& operator=(const PerfPaintScope&) = delete;

private:
    PerfView m_view;
    int64_t m_area;
    int64_t m_start;
};

/** Times a span from construction to destruction; nothing while the log is off. */
class PerfSpanScope
{
public:
    explicit PerfSpanScope(PerfSpan span)
        : m_span(span)
        , m_start(perfLog().enabled.load(std::memory_order_relaxed) ? perfLog().nowNs() : -1)
    {
    }
    ~PerfSpanScope()
    {
        if (m_start >= 0)
            perfLog().addSpan(m_span, m_start, perfLog().nowNs());
    }
    PerfSpanScope(const PerfSpanScope&) = delete;
    PerfSpanScope& operator=(const PerfSpanScope&) = delete;

private:
    PerfSpan m_span;
    int64_t m_start;
};
