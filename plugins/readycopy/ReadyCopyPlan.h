#pragma once
// Which plug-ins get a ready copy, requesting them one at a time, and the
// all-or-nothing release when memory runs low. [[ gui_thread ]]

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace readycopy {

enum class Mode { Normal, Off, Force, Gated };

/** MORVELLAN_READY_COPIES, read once per process. */
Mode mode();

/** The plan: always-ready, pinned, recent slow loaders, installed built-in slow loaders. */
QStringList candidateReadyCopies();
/** Requests the next planned copy that can be built now; true when one was requested. */
bool startReadyCopies();
/** The plug-in whose built copy triggered a release of all copies, or empty. */
QString releaseIfMemoryLow();
/** Paths whose copy was requested in this process (in request order). */
QStringList& requestedThisSession();
/** MORVELLAN_READY_COPIES_LOW_RAM_MB in bytes, else 1 GiB; once per process. */
std::uint64_t lowMemoryThreshold();

/** The memory and host calls the planner makes, replaceable by tests. */
struct PlanServices
{
    std::function<std::uint64_t()> availableMemory;
    std::function<bool(const QString&)> moduleInUse;
    std::function<bool(const QString&, bool urgent)> requestCopy;
    std::function<int(const QString&)> copyState;
    std::function<void()> releaseAll;
};
/** Null functions fall back to the engine and the in-process VST3 host. */
void setPlanServicesForTests(PlanServices services);
PlanServices& planServices();

void resetPlanStateForTests();

} // namespace readycopy
