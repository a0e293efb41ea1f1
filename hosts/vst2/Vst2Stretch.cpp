/*
 * Follows the stretch requests that arrive in each editor's shared block and turns them into point
 * translations. Registering a window adds it to a list and applies its request at once; later
 * passes of applyWindowStretch copy only requests whose sequence counter changed. A changed list
 * is condensed into a snapshot that is swapped in under a lock, and answerPoint reads that
 * snapshot instead of the list, so it can run on other threads. The remaining functions are pure
 * geometry on a request: points between picture and stage, popup copies and menu sizes.
 */
#include "hosts/vst2/Vst2Stretch.h"

#include "hosts/common/HostCommon.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <shared_mutex>
#include <sys/time.h>

#if defined(__i386__) || defined(__x86_64__)
#include <immintrin.h>
#endif

namespace morvellan::vst2host {

using hostcommon::logLine;

namespace {

std::vector<StretchWindow> gWindows;
std::uint64_t gLastPictureWindow = 0;

// Guards gSnapshot alone; the window list above has no lock and must stay on the editor thread.
std::shared_mutex gSnapshotLock;
AnswerSnapshot gSnapshot;

// A spin-wait hint to the processor; on other architectures it does nothing and the caller simply
// retries.
void pause()
{
#if defined(__i386__) || defined(__x86_64__)
    _mm_pause();
#endif
}

// Computes offset x size / span, rounded down: 50 x 800 / 400 gives 100, and -1 x 3 / 2 gives -2,
// not -1. A span below 1 counts as 1, which rules out division by zero.
std::int32_t scaled(std::int32_t offset, std::int32_t size, std::int32_t span)
{
    // The product is formed in 32 bits, as the main program forms it.
    const std::int32_t product = static_cast<std::int32_t>(static_cast<std::uint32_t>(offset)
                                                           * static_cast<std::uint32_t>(size));
    return static_cast<std::int32_t>(std::floor(static_cast<double>(product) / std::max(span, 1)));
}

std::int32_t roundAway(double v)
{
    // Halves move away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    return static_cast<std::int32_t>(std::lround(v));
}

std::string clockText()
{
    timeval tv {};
    ::gettimeofday(&tv, nullptr);
    std::tm local {};
    const std::time_t seconds = tv.tv_sec;
    ::localtime_r(&seconds, &local);
    char b[32];
    std::snprintf(b, sizeof b, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(tv.tv_usec / 1000));
    return b;
}

} // namespace

// Takes a consistent copy without a lock. On failure neither out nor sequence is touched, so the
// caller keeps its earlier values.
bool readStretchRequest(const hostproto::Vst2Header& header, StretchRequest* out, std::uint32_t* sequence)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::uint32_t before = hostproto::loadAcquire(header.stretchSeq);
        // An odd counter marks a write in progress.
        if ((before & 1u) != 0) {
            pause();
            continue;
        }
        StretchRequest copy;
        for (int i = 0; i < 15; ++i)
            copy.v[i] = hostproto::loadAcquire(header.stretch[i]);
        // The acquire loads keep this second look after the value reads; an unchanged counter
        // means the copy does not mix two requests.
        if (hostproto::loadAcquire(header.stretchSeq) == before) {
            *out = copy;
            *sequence = before;
            return true;
        }
    }
    return false;
}

// For a picture from x 100 to 500, a plug-in 800 wide and a stage at 1000, the point 150 lies 50
// into the picture, which is 100 in the plug-in, so it maps to 1100.
StretchPoint mapPictureToStage(const StretchRequest& r, StretchPoint p)
{
    const StretchRect pic = r.picture();
    return {scaled(p.x - pic.left, r.pluginWidth(), pic.width()) + r.stage().x,
            scaled(p.y - pic.top, r.pluginHeight(), pic.height()) + r.stage().y};
}

// Picture size over plug-in size, so a shrunken picture gives less than 1: 400 over 800 is 0.5.
double stretchScaleX(const StretchRequest& r)
{
    return static_cast<double>(r.picture().width()) / std::max(r.pluginWidth(), 1);
}

double stretchScaleY(const StretchRequest& r)
{
    return static_cast<double>(r.picture().height()) / std::max(r.pluginHeight(), 1);
}

// The way back from the stage: with that same layout, 1100 is 100 into the plug-in, times 0.5 is
// 50, giving 150 again.
StretchPoint mapStageToPicture(const StretchRequest& r, StretchPoint p)
{
    return {r.picture().left + roundAway((p.x - r.stage().x) * stretchScaleX(r)),
            r.picture().top + roundAway((p.y - r.stage().y) * stretchScaleY(r))};
}

void StretchStats::reset()
{
    // The counters are cleared one after another, so a concurrent reader can see some old and some
    // new values.
    for (auto* c : {&moves, &presses, &releases, &cursorQuestions, &cursorOverPicture, &messagePointQuestions,
                    &windowUnderPointQuestions})
        c->store(0);
}

StretchStats& stretchStats()
{
    static StretchStats stats;
    return stats;
}

const std::vector<StretchWindow>& stretchWindows()
{
    return gWindows;
}

std::uint64_t lastPictureWindow()
{
    return gLastPictureWindow;
}

// A zero container or null block is ignored. The block pointer is stored as it is, so the block
// must stay mapped until the window is unregistered.
void registerStretchWindow(std::uint64_t container, hostproto::Vst2SharedBlock* block, const std::string& modulePath)
{
    if (container == 0 || block == nullptr)
        return;
    StretchWindow w;
    w.container = container;
    w.block = block;
    const std::size_t slash = modulePath.rfind('/');
    // Keeps the slash: /a/b/c.so gives /a/b/.
    if (slash != std::string::npos)
        w.moduleFolder = modulePath.substr(0, slash + 1);
    gWindows.push_back(std::move(w));
    applyWindowStretch();
}

void unregisterStretchWindow(std::uint64_t container)
{
    gWindows.erase(std::remove_if(gWindows.begin(), gWindows.end(),
                                  [&](const StretchWindow& w) { return w.container == container; }),
                   gWindows.end());
    if (gLastPictureWindow == container)
        gLastPictureWindow = 0;
    // Published even though no request changed, so that answerPoint stops using the removed
    // window.
    publishAnswerSnapshot();
}

void applyWindowStretch()
{
    bool changed = false;
    for (StretchWindow& w : gWindows) {
        if (w.block == nullptr)
            continue;
        const hostproto::Vst2Header& h = w.block->header;
        // Compared in 64 bits so that the initial -1 differs from every 32-bit counter value,
        // which makes a new window's first request count as new.
        if (static_cast<std::int64_t>(hostproto::loadAcquire(h.stretchSeq)) == w.lastSequence)
            continue;
        StretchRequest r;
        std::uint32_t sequence = 0;
        if (!readStretchRequest(h, &r, &sequence))
            continue; // still being written: the next pass tries again
        char line[256];
        std::snprintf(line, sizeof line,
                      "stretch: %s told: flags %d, picture %d,%d-%d,%d, stage %d,%d, plug-in %dx%d",
                      clockText().c_str(), r.flags(), r.v[1], r.v[2], r.v[3], r.v[4], r.v[5], r.v[6], r.v[7], r.v[8]);
        logLine(line);
        // Saved before the overwrite, because the checks below log only on a change of flags.
        const std::int32_t oldFlags = w.request.flags();
        w.request = r;
        w.lastSequence = sequence;
        changed = true;
        // Once the drag flag is off the ended mark is cleared, so the next drag counts as active
        // again.
        if ((r.flags() & kStretchOwnCornerDrag) == 0)
            w.dragEnded = 0;
        if ((r.flags() & kStretchHoldMoves) == 0) {
            w.holdReleased = 0;
            w.heldWindow = 0;
        }
        // The XOR leaves only the bits that changed: going from 1 to 3 leaves 2, so the picture
        // bit did not change and nothing is logged here.
        if (((oldFlags ^ r.flags()) & kStretchPicture) != 0) {
            const bool on = (r.flags() & kStretchPicture) != 0;
            logLine(std::string("stretch: picture ") + (on ? "on" : "off"));
            StretchStats& s = stretchStats();
            if (!on)
                logLine("stretch: while it was up: " + std::to_string(s.presses.load()) + " presses, "
                        + std::to_string(s.releases.load()) + " releases, " + std::to_string(s.moves.load())
                        + " moves; asked the cursor " + std::to_string(s.cursorQuestions.load()) + " times ("
                        + std::to_string(s.cursorOverPicture.load()) + " over the picture), the message point "
                        + std::to_string(s.messagePointQuestions.load()) + ", the window under a point "
                        + std::to_string(s.windowUnderPointQuestions.load()));
            // Cleared on both changes, so the totals logged at switch-off cover just the time the
            // picture was up.
            s.reset();
        }
        if ((r.flags() & kStretchOwnCornerDrag) != 0 && (oldFlags & kStretchOwnCornerDrag) == 0)
            logLine("stretch: own corner drag started");
    }
    if (changed)
        publishAnswerSnapshot();
}

// Windows whose flags are all zero get no record, so they can never answer a point.
void publishAnswerSnapshot()
{
    AnswerSnapshot next;
    for (const StretchWindow& w : gWindows) {
        if (w.request.flags() == 0)
            continue;
        next.pictures.push_back(
            {w.container, w.request, (w.request.flags() & kStretchOwnCornerDrag) != 0 && w.dragEnded == 0});
    }
    replaceAnswerSnapshot(std::move(next));
}

void replaceAnswerSnapshot(AnswerSnapshot snapshot)
{
    {
        std::unique_lock<std::shared_mutex> lock(gSnapshotLock);
        std::swap(gSnapshot, snapshot);
    }
    // The old records are freed here, after the lock.
}

// The order sets the priority: an active drag answers for any point, then popup copies, then
// pictures. Within a group the first match wins, and answer is left untouched on false.
bool answerPoint(StretchPoint p, StretchPoint* answer)
{
    std::shared_lock<std::shared_mutex> lock(gSnapshotLock);
    for (const auto& r : gSnapshot.pictures) {
        if (r.dragActive) {
            *answer = {r.request.dragOrigin().x - r.request.dragCursor().x + p.x,
                       r.request.dragOrigin().y - r.request.dragCursor().y + p.y};
            return true;
        }
    }
    for (const auto& c : gSnapshot.popups) {
        if (c.copy.contains(p)) {
            *answer = {scaled(p.x - c.copy.left, c.popupRect.width(), c.copy.width()) + c.popupRect.left,
                       scaled(p.y - c.copy.top, c.popupRect.height(), c.copy.height()) + c.popupRect.top};
            return true;
        }
    }
    for (const auto& r : gSnapshot.pictures) {
        if ((r.request.flags() & kStretchPicture) != 0 && r.request.picture().contains(p)) {
            *answer = mapPictureToStage(r.request, p);
            return true;
        }
    }
    return false;
}

StretchRect popupCopyRect(const StretchRequest& r, const StretchRect& popup, const StretchRect& work)
{
    const double sx = stretchScaleX(r);
    const double sy = stretchScaleY(r);
    StretchRect c;
    c.left = r.picture().left + roundAway((popup.left - r.stage().x) * sx);
    c.top = r.picture().top + roundAway((popup.top - r.stage().y) * sy);
    // At least one pixel in each direction, so a tiny popup at a small scale still has a copy.
    c.right = c.left + std::max(roundAway(popup.width() * sx), 1);
    c.bottom = c.top + std::max(roundAway(popup.height() * sy), 1);
    auto keepInside = [](std::int32_t& low, std::int32_t& high, std::int32_t workLow, std::int32_t workHigh) {
        if (high > workHigh) {
            // Shifts back by the overrun but not past the low edge, and the size stays the same.
            // In a work range of 0 to 1000, 950 to 1050 becomes 900 to 1000, while 20 to 1050
            // moves only 20, to 0 to 1030.
            const std::int32_t shift = std::min(high - workHigh, std::max(low - workLow, 0));
            low -= shift;
            high -= shift;
        }
    };
    keepInside(c.left, c.right, work.left, work.right);
    keepInside(c.top, c.bottom, work.top, work.bottom);
    return c;
}

bool menuScaleDeclines(const StretchRequest& r)
{
    // Both factors must be close: 0.99 with 1.01 declines, 0.99 with 1.05 does not.
    return std::fabs(stretchScaleX(r) - 1.0) < 0.02 && std::fabs(stretchScaleY(r) - 1.0) < 0.02;
}

int menuMetric(int n, double scale)
{
    // 5 at 0.5 gives 3; 1 at 0.3 rounds to 0 and is raised to 1, so a metric never vanishes.
    return std::max(static_cast<int>(std::lround(n * scale)), 1);
}

} // namespace morvellan::vst2host
