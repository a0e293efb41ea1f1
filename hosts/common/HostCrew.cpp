/*
 * Serves the requests of many members, each with a doorbell and callbacks, on a few shared
 * threads. Workers scan the member table and call whoever has rung; one of them, the lead, also
 * learns the spacing of audio blocks, sleeps between them and rings the helpers when one scan
 * brought several requests. A member's claim is the lock that add, remove, scan and leadSleep
 * share: its holder may use the doorbell and callbacks. watch retires a worker whose call lasts
 * too long and has another started. add, remove and watch have no lock among themselves, so they
 * must not overlap.
 */
#include "hosts/common/HostCrew.h"

#include "hosts/common/HostCommon.h"

#include <algorithm>
#include <chrono>
#include <immintrin.h>

namespace hostcommon {

namespace {

// Serves as the time after which a quiet member gets its tick, the lead's longest sleep and a
// helper's longest wait.
constexpr std::uint64_t kTickUs = 10000;
/** Spin this long after the last request: the block may bring more. */
constexpr std::uint64_t kIdleSpinUs = 200;
constexpr std::uint64_t kHelperSpinUs = 50;
/** A request after a pause this long starts a new block. */
constexpr std::uint64_t kBlockGapUs = 300;
// Spacings outside these two limits are not taken as a block rhythm. At 48 kHz, 64 samples last
// 1333 us and fit; 4096 samples last 85333 us and do not.
constexpr std::uint64_t kShortestBlockUs = 500;
constexpr std::uint64_t kLongestBlockUs = 50000;
// One place in the wait list belongs to the worker's own bell.
constexpr int kDoorbellsPerSleep = platform::SharedEvent::kMaxWaitAny - 1;

std::uint64_t nowUs()
{
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

void spinAWhile()
{
    for (int i = 0; i < 32; ++i)
        _mm_pause();
}

} // namespace

// A negative count means a quarter of the hardware threads, from 1 to 3: 8 threads give 2, and an
// unknown number (0) gives 1. A given count is held to half the worker table, which leaves entries
// for replacements. Threads start with the first member, not here.
HostCrew::HostCrew(int helpers)
    : m_helpers(helpers >= 0 ? std::min(helpers, kMaxWorkers / 2)
                            : std::clamp(static_cast<int>(std::thread::hardware_concurrency()) / 4, 1, 3)),
      m_table(new Member[kMaxMembers]), m_workers(new Worker[kMaxWorkers])
{
    // Attached for the whole table, so a bell can be rung before its worker has a thread.
    for (int i = 0; i < kMaxWorkers; ++i)
        m_workers[i].bell = platform::SharedEvent::attach(&m_workers[i].bellWord);
}

HostCrew::~HostCrew()
{
    // Set before the bells ring, so that a woken worker finds it and does not go back to sleep.
    // The joins below include stuck workers and last until their calls return.
    m_stopping.store(true, std::memory_order_release);
    const int count = m_workerCount.load();
    for (int i = 0; i < count; ++i)
        m_workers[i].bell.set();
    for (int i = 0; i < count; ++i)
        if (m_workers[i].thread.joinable())
            m_workers[i].thread.join();
}

int HostCrew::liveWorkers() const
{
    int live = 0;
    const int count = m_workerCount.load();
    for (int i = 0; i < count; ++i)
        if (!m_workers[i].stuck.load() && !m_workers[i].retired.load())
            ++live;
    return live;
}

bool HostCrew::startWorker()
{
    // Entries are not reused, so kMaxWorkers bounds the threads started over the crew's whole
    // life, replacements included.
    const int index = m_workerCount.load();
    if (index >= kMaxWorkers)
        return false;
    try {
        m_workers[index].thread = std::thread(&HostCrew::workerMain, this, index);
    } catch (...) {
        return false;
    }
    // Raised after the thread exists, so loops up to the count find its entry filled. If the
    // thread cannot start, the count stays as it was.
    m_workerCount.store(index + 1);
    return true;
}

void HostCrew::ensureWorkers()
{
    const int members = m_members.load();
    // With 2 helpers, one member gets 1 worker and two members get 3. Workers are not stopped when
    // members leave.
    const int wanted = members == 0 ? 0 : 1 + (members >= 2 ? m_helpers : 0);
    while (liveWorkers() < wanted && startWorker()) {
    }
    // The lead must be a live worker.
    const int lead = m_lead.load();
    const int count = m_workerCount.load();
    if (lead < count && !m_workers[lead].stuck.load())
        return;
    for (int i = 0; i < count; ++i) {
        if (!m_workers[i].stuck.load() && !m_workers[i].retired.load()) {
            m_lead.store(i);
            // The new lead may be waiting as a helper; the bell makes it notice its role at once.
            m_workers[i].bell.set();
            return;
        }
    }
}

int HostCrew::add(platform::SharedEvent* doorbell, ServeFn serve, TickFn tick, void* context)
{
    if (doorbell == nullptr || !doorbell->isValid() || serve == nullptr)
        return -1;
    const int high = m_highWater.load();
    int slot = -1;
    for (int i = 0; i < high && slot < 0; ++i)
        if (m_table[i].vacant)
            slot = i; // its claim is still held
    if (slot < 0) {
        // Claimed before it is filled, like a vacant slot whose claim remove has kept, so no scan
        // can enter a half-written member.
        if (high >= kMaxMembers || !tryClaim(m_table[high]))
            return -1;
        slot = high;
    }
    Member& m = m_table[slot];
    m.vacant = false;
    m.doorbell = doorbell;
    m.serve = serve;
    m.tick = tick;
    m.context = context;
    m.finished.store(false);
    // Starting from now puts the first tick a full kTickUs after joining.
    m.lastTickUs.store(nowUs());
    // Set after the fields, and the high-water mark is raised later still, so a scan that sees the
    // member sees it complete.
    m.active.store(true, std::memory_order_release);
    release(m);
    if (slot == high)
        m_highWater.store(high + 1, std::memory_order_release);
    m_members.fetch_add(1);
    ensureWorkers();
    if (liveWorkers() == 0) {
        remove(slot);
        return -1;
    }
    // A sleeping lead watches the doorbells it had: wake it to add this one.
    m_workers[m_lead.load()].bell.set();
    return slot;
}

// Waits until no worker can still touch the doorbell or the context, after which the caller may
// free them. It must not be called from the member's own serve or tick, because the claim held
// around that call would not come free.
void HostCrew::remove(int slot)
{
    if (slot < 0 || slot >= m_highWater.load() || m_table[slot].vacant)
        return;
    Member& m = m_table[slot];
    m.active.store(false, std::memory_order_seq_cst);
    // A sleeping lead holds the claims of the doorbells it watches.
    while (!tryClaim(m)) {
        // Wakes a lead that sleeps on the claim. If a call of this member is running, the loop
        // lasts until it returns, and watch lets a replacement serve the others meanwhile.
        m_workers[m_lead.load()].bell.set();
        std::this_thread::sleep_for(std::chrono::microseconds(100));
        watch();
    }
    // A scan that saw the member active may still peek at its doorbell: wait for
    // every scan in progress to end (a stuck worker leaves its scan on return).
    const int count = m_workerCount.load();
    for (int i = 0; i < count; ++i) {
        Worker& w = m_workers[i];
        // The counter rises at the end of a scan. Once it moves from, say, 41 to 42, the scan in
        // progress has ended, and later ones find the member inactive.
        const std::uint64_t before = w.scans.load(std::memory_order_seq_cst);
        while (w.scans.load(std::memory_order_seq_cst) == before && !w.retired.load() && !w.stuck.load()
               && w.thread.joinable()) {
            w.bell.set();
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            watch();
        }
    }
    m.doorbell = nullptr;
    m.serve = nullptr;
    m.tick = nullptr;
    m.context = nullptr;
    // The claim is not released here: it shuts workers out of the empty slot until add fills it
    // again.
    m.vacant = true;
    m_members.fetch_sub(1);
}

void HostCrew::watch()
{
    const std::uint64_t now = nowUs();
    const int count = m_workerCount.load();
    bool replaced = false;
    for (int i = 0; i < count; ++i) {
        Worker& w = m_workers[i];
        if (w.stuck.load() || w.retired.load())
            continue;
        const std::uint64_t since = w.busySinceUs.load(std::memory_order_relaxed);
        // Zero means no call is running. The test now > since avoids an unsigned wrap when a call
        // began after now was read.
        if (since != 0 && now > since && now - since > kStuckMs * 1000) {
            // It leaves the crew when (if ever) its call returns.
            w.retired.store(true);
            // Set second, so a thread that sees stuck finds retired set as well.
            w.stuck.store(true);
            replaced = true;
        }
    }
    if (replaced)
        ensureWorkers();
}

void HostCrew::ringHelpers(int except)
{
    const int count = m_workerCount.load(std::memory_order_relaxed);
    for (int i = 0; i < count; ++i)
        if (i != except && !m_workers[i].retired.load(std::memory_order_relaxed))
            m_workers[i].bell.set();
}

// Makes one pass over the members, serving those that rang and ticking those quiet for kTickUs.
// The result counts the calls that answered Done.
int HostCrew::scan(Worker& self, std::uint64_t now)
{
    const int high = m_highWater.load(std::memory_order_acquire);
    if (high == 0) {
        self.scans.fetch_add(1, std::memory_order_seq_cst);
        return 0;
    }
    int served = 0;
    const int from = self.scanFrom < high ? self.scanFrom : 0;
    for (int k = 0; k < high; ++k) {
        // Starts after the member served last, so low slots are not favoured: with 4 slots and
        // scanFrom 3 the order is 3, 0, 1, 2.
        const int i = from + k < high ? from + k : from + k - high;
        Member& m = m_table[i];
        if (!m.active.load(std::memory_order_seq_cst) || m.finished.load(std::memory_order_relaxed))
            continue;
        const bool rung = m.doorbell->isSet();
        // Another worker may have stamped a time later than now; the min turns that into 0 instead
        // of a huge unsigned difference.
        if (!rung && now - std::min(now, m.lastTickUs.load(std::memory_order_relaxed)) < kTickUs)
            continue;
        if (!tryClaim(m))
            continue;
        // Checked again under the claim, since remove or another worker may have changed the
        // member after the first look.
        if (!m.active.load(std::memory_order_acquire) || m.finished.load()) {
            release(m);
            continue;
        }
        // At least 1, because 0 stands for not busy and would hide the call from watch.
        self.busySinceUs.store(std::max<std::uint64_t>(now, 1), std::memory_order_relaxed);
        Served result = Served::Idle;
        // The ring was read before the claim, so another worker may have answered it already;
        // serve must cope with finding no request.
        if (rung) {
            // Taken before the call reads the request, so a later ring is never lost.
            m.doorbell->reset();
            result = m.serve(m.context);
        } else if (m.tick != nullptr) {
            m.tick(m.context);
        }
        // A served request also counts, so a busy member is not ticked.
        m.lastTickUs.store(now, std::memory_order_relaxed);
        if (result == Served::Finished)
            m.finished.store(true);
        self.busySinceUs.store(0, std::memory_order_relaxed);
        release(m);
        if (result == Served::Done) {
            ++served;
            self.scanFrom = i + 1;
        }
        // A replacement may already have this worker's place. Leaving the loop still reaches the
        // counter that remove waits on.
        if (self.retired.load(std::memory_order_relaxed))
            break;
        now = nowUs();
    }
    self.scans.fetch_add(1, std::memory_order_seq_cst);
    return served;
}

// Sleeps until a doorbell or its own bell rings, or the time is up. Holding the claims keeps
// remove from clearing a doorbell during the wait, and helpers cannot serve these members until it
// ends.
void HostCrew::leadSleep(Worker& self, std::int64_t timeoutUs)
{
    platform::SharedEvent* events[platform::SharedEvent::kMaxWaitAny];
    Member* held[kDoorbellsPerSleep];
    int heldCount = 0;
    events[0] = &self.bell;
    const int high = m_highWater.load(std::memory_order_acquire);
    bool rung = false;
    int i = 0;
    for (; i < high && heldCount < kDoorbellsPerSleep && !rung; ++i) {
        Member& m = m_table[i];
        if (!m.active.load(std::memory_order_acquire) || m.finished.load() || !tryClaim(m))
            continue;
        if (!m.active.load(std::memory_order_acquire)) {
            release(m);
            continue;
        }
        rung = m.doorbell->isSet();
        held[heldCount++] = &m;
        // Place 0 is the worker's own bell, so held[k] belongs to events[k + 1].
        events[heldCount] = m.doorbell;
    }
    // Doorbells beyond the watched ones are looked at every millisecond.
    for (; i < high && timeoutUs > 1000; ++i)
        if (m_table[i].active.load(std::memory_order_relaxed))
            timeoutUs = 1000;
    if (!rung && !m_stopping.load())
        platform::SharedEvent::waitAny(events, heldCount + 1, std::min<std::int64_t>(timeoutUs, kTickUs));
    for (int k = 0; k < heldCount; ++k)
        release(*held[k]);
    // Whoever rings changes m_stopping, m_lead or the member first, and the worker reads them
    // after this reset, so a ring cleared here loses nothing.
    self.bell.reset();
}

void HostCrew::learnBlockStart(std::uint64_t now)
{
    const std::uint64_t spacing = now - std::min(now, m_burstStartUs.load(std::memory_order_relaxed));
    const std::uint64_t before = m_intervalUs.load(std::memory_order_relaxed);
    m_burstStartUs.store(now, std::memory_order_relaxed);
    if (spacing < kShortestBlockUs || spacing > kLongestBlockUs) {
        m_intervalUs.store(0, std::memory_order_relaxed);
        return;
    }
    // A steady spacing is averaged; a new one (another block size) is taken as it is.
    const std::uint64_t off = spacing > before ? spacing - before : before - spacing;
    // From 10000 us, a spacing of 10800 is off by 800 and is averaged to 10100, while one of 21000
    // is off by more than 5000 and replaces it.
    if (before == 0 || off > before / 2) {
        m_intervalUs.store(spacing, std::memory_order_relaxed);
        m_jitterUs.store(0, std::memory_order_relaxed);
        return;
    }
    m_intervalUs.store((before * 7 + spacing) / 8, std::memory_order_relaxed);
    const std::uint64_t jitter = m_jitterUs.load(std::memory_order_relaxed);
    // Jitter rises to a larger deviation at once and fades by a sixteenth per block: 800 becomes
    // 750 after a block exactly on time.
    m_jitterUs.store(std::max(jitter - jitter / 16, off), std::memory_order_relaxed);
}

void HostCrew::workerMain(int index)
{
    raiseAudioThreadPriority();
    Worker& self = m_workers[index];
    std::uint64_t lastWork = 0;
    while (!m_stopping.load(std::memory_order_acquire) && !self.retired.load()) {
        // Read anew in every round, since ensureWorkers can move the role to another worker.
        const bool lead = m_lead.load(std::memory_order_relaxed) == index;
        std::uint64_t now = nowUs();
        const int served = scan(self, now);
        if (self.retired.load())
            break;
        now = nowUs();
        if (served > 0) {
            lastWork = now;
            if (lead) {
                const std::uint64_t last = m_lastWorkUs.load(std::memory_order_relaxed);
                if (now - std::min(now, last) > kBlockGapUs)
                    learnBlockStart(now);
                m_lastWorkUs.store(now, std::memory_order_relaxed);
                // Several requests in one scan suggest work that can run in parallel, so the
                // helpers are woken for what follows.
                if (served >= 2 && m_helpers > 0)
                    ringHelpers(index);
            }
            continue;
        }
        if (!lead) {
            if (now - std::min(now, lastWork) < kHelperSpinUs) {
                spinAWhile();
                continue;
            }
            self.bell.wait(static_cast<int>(kTickUs / 1000));
            // Counting the wake-up as work gives the helper kHelperSpinUs of scanning before it
            // waits again.
            lastWork = nowUs();
            continue;
        }
        // The lead: awake while a block still brings requests (a direct exchange
        // sends them one after another), asleep until shortly before the next
        // block is due, awake around it, and asleep on the doorbells once blocks
        // stop coming.
        if (now - std::min(now, m_lastWorkUs.load(std::memory_order_relaxed)) < kIdleSpinUs) {
            spinAWhile();
            continue;
        }
        const std::uint64_t interval = m_intervalUs.load(std::memory_order_relaxed);
        if (interval != 0) {
            // Awake from a quarter of a block before the block is due, earlier as
            // the blocks come less regularly, and until it is well overdue.
            const std::uint64_t due = m_burstStartUs.load(std::memory_order_relaxed) + interval;
            const std::uint64_t jitter = m_jitterUs.load(std::memory_order_relaxed);
            // An interval of 10000 with jitter 0 gives a margin of 2500; with jitter 800 it is
            // 4100. Learned intervals are at least 500, so the upper bound (375 or more) stays
            // above 150, as clamp requires.
            const std::uint64_t margin = std::clamp<std::uint64_t>(interval / 4 + 2 * jitter, 150, interval * 3 / 4);
            if (now + margin < due) {
                // leadSleep caps one sleep at kTickUs, so a longer wait is made of several rounds
                // with a scan between them.
                leadSleep(self, static_cast<std::int64_t>(due - margin - now));
                continue;
            }
            // For an interval of 10000 and no jitter, the lead stays awake until 5000 us past the
            // due time.
            if (now < due + std::clamp<std::uint64_t>(2 * jitter + 300, interval / 2, interval)) {
                spinAWhile();
                continue;
            }
            // The blocks have stopped. The rhythm is forgotten and has to be learned from a new
            // spacing.
            m_intervalUs.store(0, std::memory_order_relaxed);
        }
        leadSleep(self, static_cast<std::int64_t>(kTickUs));
    }
}

} // namespace hostcommon
