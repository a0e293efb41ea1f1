/*
 * Adds up paint and span timings in fixed arrays of atomic slots, one slot for each view or span
 * kind. Callers pass start and end stamps from the record's own clock; addPaint and addSpan turn
 * them into counts, totals and maxima, and use the previous start stamp to tell bursts and gaps
 * apart. All updates are relaxed, so each field is exact by itself, but a reader may see one field
 * of a slot updated before another.
 */
#include "services/crash/PerfLog.h"

#include "services/diag/DiagnosticsFolder.h"

#include <QByteArray>
#include <QDir>

#include <cstdlib>

namespace {

void raiseTo(std::atomic<int64_t>& field, int64_t value)
{
    int64_t seen = field.load(std::memory_order_relaxed);
    // A failed exchange reloads seen, so the loop ends as soon as another thread has stored
    // something as large. With 5 stored and 8 offered, a rival 9 stops it and stays.
    while (value > seen && !field.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
    }
}

} // namespace

PerfLog::PerfLog()
{
    clock.start();
    enabled.store(enabledBy(std::getenv("MORVELLAN_PERFLOG")), std::memory_order_relaxed);
}

bool PerfLog::enabledBy(const char* value)
{
    if (!value)
        return false;
    bool ok = false;
    // The whole trimmed text must be a decimal integer: "1" and " -2 " switch the log on, "0",
    // "yes" and "1x" do not.
    const qlonglong n = QByteArray(value).trimmed().toLongLong(&ok);
    return ok && n != 0;
}

void PerfLog::addPaint(PerfView view, int64_t startNs, int64_t endNs, int64_t pixelArea)
{
    const int i = int(view);
    if (!enabled.load(std::memory_order_relaxed) || i < 0 || i >= kViews)
        return;
    const int64_t duration = endNs - startNs;
    // Leaving before lastStartNs is touched keeps short paints from joining two bursts into one
    // frame.
    if (duration < kMinPaintNs)
        return;
    PerfViewSlot& slot = views[i];
    slot.paints.fetch_add(1, std::memory_order_relaxed);
    slot.totalNs.fetch_add(duration, std::memory_order_relaxed);
    raiseTo(slot.longestNs, duration);
    slot.pixelArea.store(pixelArea, std::memory_order_relaxed);
    const int64_t previous = slot.lastStartNs.exchange(startNs, std::memory_order_relaxed);
    // The gap runs from start to start: paints at 0, 1.5 and 3 ms make one frame, and the next at
    // 6 ms opens a second.
    if (previous < 0 || startNs - previous > kFrameGapNs)
        slot.frames.fetch_add(1, std::memory_order_relaxed);
}

void PerfLog::addSpan(PerfSpan span, int64_t startNs, int64_t endNs)
{
    const int i = int(span);
    if (!enabled.load(std::memory_order_relaxed) || i < 0 || i >= kSpans)
        return;
    const int64_t duration = endNs - startNs;
    PerfSpanSlot& slot = spans[i];
    slot.count.fetch_add(1, std::memory_order_relaxed);
    slot.totalNs.fetch_add(duration, std::memory_order_relaxed);
    raiseTo(slot.longestNs, duration);
    const int64_t previous = slot.lastStartNs.exchange(startNs, std::memory_order_relaxed);
    // The first span has no predecessor, hence no gap. Starts at 10 and 26 ms give a gap of 16 ms,
    // the first span's own duration included.
    if (previous >= 0) {
        const int64_t gap = startNs - previous;
        slot.gapCount.fetch_add(1, std::memory_order_relaxed);
        slot.gapTotalNs.fetch_add(gap, std::memory_order_relaxed);
        raiseTo(slot.longestGapNs, gap);
    }
}

void PerfLog::noteUpdate(int clipCount, double devicePixelRatio)
{
    if (!enabled.load(std::memory_order_relaxed))
        return;
    clips.store(clipCount, std::memory_order_relaxed);
    // Adding 0.5 rounds to the nearest hundredth: 1.5 is stored as 150.
    pixelRatio.store(int32_t(devicePixelRatio * 100.0 + 0.5), std::memory_order_relaxed);
}

QString PerfLog::path() const
{
    // Found on first use, not at construction: the record may be made before
    // the application object that names the data folder.
    static const QString file = [] {
        const QString folder = diag::diagnosticsFolder();
        return folder.isEmpty() ? QString() : QDir(folder).filePath(QStringLiteral("performance_log.txt"));
    }();
    return file;
}

const char* PerfLog::viewName(PerfView view)
{
    // Indexed by the enum value, so the order must follow PerfView; a view added without a name
    // would leave a null pointer here.
    static const char* const names[kViews] = { "timeline",  "mixer", "pianoroll",   "eventlane",  "stepdrawer",
                                               "ruler",     "trackheader", "chrome", "scriptpanel" };
    const int i = int(view);
    return i >= 0 && i < kViews ? names[i] : "";
}

const char* PerfLog::spanName(PerfSpan span)
{
    // Same rule as in viewName, with the order of PerfSpan.
    static const char* const names[kSpans] = { "frame",     "tick",      "panelscript", "seqpublish", "waveform",
                                               "clipdecor", "canvasbg",  "canvasgrid",  "seekbar",    "clippaint",
                                               "zoomcommit", "assetlanded", "renderclip" };
    const int i = int(span);
    return i >= 0 && i < kSpans ? names[i] : "";
}
