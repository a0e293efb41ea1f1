/*
 * Chooses at most four plug-ins to keep ready, requests their copies one per call and gives all
 * copies up when memory runs short. startReadyCopies builds the plan from the stored settings,
 * filters it by memory, host mode and crash suspects, and adds an accepted path to the requested
 * list, which releaseIfMemoryLow later reads and clears. The memory and host calls go through
 * replaceable functions in one static state that also caches the environment settings. That state
 * has no lock, so the calls belong on one thread.
 */
#include "plugins/readycopy/ReadyCopyPlan.h"

#include "engine/devices/EngineMeasurements.h"
#include "plugins/load/IsolatedHosts.h"
#include "plugins/readycopy/ReadyCopyHooks.h"
#include "plugins/readycopy/ReadyCopyRecords.h"
#include "plugins/readycopy/SlowLoads.h"
#include "plugins/vst3/ReadyCopies.h"
#include "plugins/vst3/Vst3Module.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>

namespace readycopy {

namespace {

// Must stay free on top of a copy's cost: a copy of 500 MiB is requested with 2548 MiB free or
// more.
constexpr std::uint64_t kTwoGiB = 2147483648ull;
// Charged instead of the full cost when the module is already in use: 256 MiB, so such a copy
// needs 2304 MiB free.
constexpr std::uint64_t kInUseCost = 268435456ull;
// Fourteen days in milliseconds; older slow loads get no automatic place.
constexpr qint64 kRecentMs = 1209600000ll;

struct PlanState
{
    bool modeKnown = false;
    Mode mode = Mode::Normal;
    bool thresholdKnown = false;
    std::uint64_t threshold = 0;
    QStringList requested;
    PlanServices services;
};

PlanState& planState()
{
    static PlanState s;
    return s;
}

std::uint64_t freeMemory()
{
    auto& f = planState().services.availableMemory;
    return f ? f() : engine::availablePhysicalMemory();
}

bool moduleInUse(const QString& path)
{
    auto& f = planState().services.moduleInUse;
    return f ? f(path) : vst3host::isPluginModuleInUse(path.toUtf8().constData());
}

bool requestCopy(const QString& path, bool urgent)
{
    auto& f = planState().services.requestCopy;
    if (f)
        return f(path, urgent);
    const QByteArray utf8 = path.toUtf8();
    return urgent ? vst3host::requestReadyCopyUrgent(utf8.constData()) : vst3host::requestReadyCopy(utf8.constData());
}

int copyState(const QString& path)
{
    auto& f = planState().services.copyState;
    return f ? f(path) : vst3host::readyCopyState(path.toUtf8().constData());
}

// The unused count decides just for a path that is neither always-ready nor recorded as slow:
// counts 0 to 2 keep it, 3 drops it.
bool keepsAutomatic(const QString& path)
{
    return isReadyAlways(path) || hasSlowLoadRecord(path) || unusedCount(path) < 3;
}

} // namespace

Mode mode()
{
    PlanState& s = planState();
    if (!s.modeKnown) {
        s.modeKnown = true;
        const QString v = qEnvironmentVariable("MORVELLAN_READY_COPIES");
        s.mode = v == QLatin1String("off")     ? Mode::Off
                 : v == QLatin1String("force") ? Mode::Force
                 : v == QLatin1String("gated") ? Mode::Gated
                                               : Mode::Normal;
    }
    return s.mode;
}

std::uint64_t lowMemoryThreshold()
{
    PlanState& s = planState();
    if (!s.thresholdKnown) {
        s.thresholdKnown = true;
        bool ok = false;
        const qulonglong mb = qEnvironmentVariable("MORVELLAN_READY_COPIES_LOW_RAM_MB").trimmed().toULongLong(&ok);
        // A value of 512 gives 536870912 bytes. A parsed 0 turns releases off, since no free
        // amount lies below it; missing or unreadable text gives 1 GiB.
        s.threshold = ok ? std::uint64_t(mb) * 1048576ull : 1073741824ull;
    }
    return s.threshold;
}

QStringList& requestedThisSession()
{
    return planState().requested;
}

void setPlanServicesForTests(PlanServices services)
{
    planState().services = std::move(services);
}

PlanServices& planServices()
{
    return planState().services;
}

QStringList candidateReadyCopies()
{
    // Both must run before the settings are read: the guard may turn a mark left by the last
    // session into a failed verdict, and the second call merges different spellings of one path.
    applyHandoverGuard();
    normalizeSettings();
    QSettings settings;
    const QVariantMap slow = settings.value(QStringLiteral("plugins/slowLoads")).toMap();
    const QStringList excluded = settings.value(QStringLiteral("plugins/readyExcluded")).toStringList();
    const QStringList pinned = settings.value(QStringLiteral("plugins/readyPinned")).toStringList();
    const QStringList always = settings.value(QStringLiteral("plugins/readyAlways")).toStringList();
    const QStringList removed = settings.value(QStringLiteral("plugins/readyRemoved")).toStringList();

    QStringList plan;
    // The cap of four is shared by both lists. An exclusion drops a pinned entry but not an
    // always-ready one; a failed safety verdict drops either.
    auto addListed = [&](const QStringList& list, bool skipExcluded) {
        for (const QString& p : list) {
            if (plan.size() >= 4)
                return;
            if (skipExcluded && listHasPath(excluded, p))
                continue;
            if (!listHasPath(plan, p) && QFileInfo::exists(p) && safetyVerdict(p) != 2)
                plan << p;
        }
    };
    addListed(always, false);
    addListed(pinned, true);
    // Automatic picks fill the plan up to two places: one listed plug-in leaves one place, two or
    // more leave none.
    const qsizetype limit = std::max<qsizetype>(plan.size(), 2);

    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    std::vector<std::pair<qint64, QString>> recent;
    for (auto it = slow.constBegin(); it != slow.constEnd(); ++it) {
        const QString& p = it.key();
        const qint64 when = it.value().toLongLong();
        if (when < now - kRecentMs)
            continue;
        if (listHasPath(excluded, p) || listHasPath(removed, p))
            continue;
        if (!keepsAutomatic(p))
            continue;
        // Stricter than for listed plug-ins: without a built-in row, mayUse wants a passed
        // verdict, not just the absence of a failed one.
        if (listHasPath(plan, p) || !mayUse(p) || !fitsRamBudget(p) || !QFileInfo::exists(p))
            continue;
        recent.emplace_back(when, p);
    }
    std::stable_sort(recent.begin(), recent.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& r : recent) {
        if (plan.size() >= limit)
            break;
        plan << r.second;
    }
    for (const QString& p : builtInSlowLoadersPresent()) {
        if (plan.size() >= limit)
            break;
        if (listHasPath(excluded, p) || !keepsAutomatic(p))
            continue;
        if (listHasPath(plan, p) || !fitsRamBudget(p) || safetyVerdict(p) == 2)
            continue;
        plan << p;
    }
    return plan;
}

bool startReadyCopies()
{
    if (mode() == Mode::Off || !effectiveKeepSlowReady())
        return false;
    settleLastSession();
    const QStringList plan = candidateReadyCopies();
    QStringList& requested = requestedThisSession();
    // An empty plan ends here too, because all_of is true for an empty range.
    if (std::all_of(plan.begin(), plan.end(), [&](const QString& p) { return requested.contains(p); }))
        return false;
    const std::uint64_t free = freeMemory();
    const QList<SuspectKey> suspects = currentSuspects();
    for (const QString& p : plan) {
        if (requested.contains(p))
            continue;
        const bool inUse = moduleInUse(p);
        // A free amount of 0 counts as unknown and skips the memory test, as an always-ready
        // plug-in does.
        if (!isReadyAlways(p) && free != 0) {
            const std::uint64_t cost = inUse ? kInUseCost : readyCopyCostBytes(p);
            if (free < cost + kTwoGiB)
                continue;
        }
        if (isolatedHostModeFor(p) == 1)
            continue;
        if (matchesSuspect(p, suspects))
            continue;
        // A refused path is not marked as requested, so a later call can try it again, and the
        // loop moves on to the next one.
        if (!requestCopy(p, true))
            continue;
        requested << p;
        if (!inUse && !settingListHasPath(QStringLiteral("plugins/readyPending"), p))
            editList(QStringLiteral("plugins/readyPending"), p, true);
        note(QStringLiteral("ready copy: %1").arg(QFileInfo(QDir::fromNativeSeparators(p)).fileName()));
        return true;
    }
    return false;
}

QString releaseIfMemoryLow()
{
    QStringList& requested = requestedThisSession();
    if (requested.isEmpty())
        return QString();
    const std::uint64_t free = freeMemory();
    if (free == 0 || free >= lowMemoryThreshold())
        return QString();
    // The release cannot spare single copies, so one built copy of an always-ready plug-in blocks
    // it for all.
    for (const QString& p : requested) {
        if (isReadyAlways(p) && copyState(p) == 2)
            return QString();
    }
    QString trigger;
    for (const QString& p : requested) {
        if (copyState(p) == 2 && !moduleInUse(p)) {
            trigger = p;
            break;
        }
    }
    if (trigger.isEmpty())
        return QString();
    note(QStringLiteral("ready copy released: memory low (%1 MB free)").arg(free / 1048576ull));
    if (planState().services.releaseAll)
        planState().services.releaseAll();
    else
        vst3host::releaseAllReadyCopies();
    // requested refers to the shared list, so the paths are copied before it is cleared. Once
    // cleared, startReadyCopies may request them again.
    const QStringList former = requested;
    requested.clear();
    for (const QString& p : former)
        editList(QStringLiteral("plugins/readyPending"), p, false);
    return trigger;
}

// Also drops the replaced services and makes the environment variables be read again.
void resetPlanStateForTests()
{
    planState() = PlanState();
}

} // namespace readycopy
