#pragma once

// The Ready to Open card list: which plug-ins get a card, in which order,
// the state, figures and details of each, derived afresh from the ready-copy
// settings and the ready-copy registry on every call. Builds and changes no
// copy. GUI thread only.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

struct PluginDescriptor;

namespace readypage {

enum ReadyState : int {
    Off = 0,
    Ready = 1,
    Preparing = 2,
    Waiting = 3,
    WaitingForMemory = 4,
    Paused = 5,
    NeedsMoreMemory = 6,
    CantBePrepared = 7,
    CheckingFirst = 8,
};

struct ReadyEntry
{
    QString path;
    QString name;
    QString details;
    int state = Waiting;
    bool enabled = true;
    bool always = false;
    bool pinned = false;
    bool untested = false;
    bool knownSlow = false;
    std::int64_t loadMs = 0;
    std::int64_t bytes = 0;
    bool memoryKnown = false;
    double progress = -1.0;
    std::int64_t elapsedMs = -1;
};

/** What the list asks of the machine and the ready-copy registry, and the
    calls the page makes; the real ones unless a test replaced them. */
struct Services
{
    std::function<int(const QString&)> copyState;                // 0 none, 1 building, 2 built, 3 failed
    std::function<std::int64_t(const QString&)> copyElapsedMs;   // -1 when none is building
    std::function<std::uint64_t()> availableMemory;              // 0 when unknown
    std::function<std::uint64_t()> totalMemory;                  // 0 when unknown
    std::function<bool(const QString&)> moduleInUse;
    std::function<void(const QString&)> dropCopy;
    std::function<void()> releaseAll;
    std::function<bool()> startCopies;
};
Services& services();
/** The real calls back in place. */
void restoreServices();

/** Two paths name one plug-in (see pluginspage::foldedPath). */
bool samePlugin(const QString& a, const QString& b);

QStringList listedPlugins();
QList<ReadyEntry> buildReadyEntries();

/** MORVELLAN_READY_COPIES_TOTAL_RAM_MB in MB when it is an unsigned decimal
    number, else the machine's memory; fixed at its first use. */
std::uint64_t totalMemoryBudget();
/** Tests: read the budget again at the next use. */
void forgetMemoryBudget();

/** "about 120 MB", "about 1.0 GB". */
QString memorySizeText(std::int64_t bytes);
std::uint64_t memoryNeeded(const QString& path);
QString failReasonText(const QString& code);
/** Empty when the plug-in can be kept ready. */
QString ineligibilityReason(const PluginDescriptor& descriptor);
/** Forgets which copies this session already asked for. */
void resetReadyRequests();

/** The status pill's label of a state. */
QString stateLabel(int state);

} // namespace readypage
