#pragma once

// The skin runtime: the process-wide state of the Look worn over the
// interface (31 slots drawn from skin.json plates or skin.lua parts), the
// part cache with its memory budget, the queue of script parts waiting to be
// built and the three deferred passes (build, refresh, restyle), and the
// wearing and taking off of a skin. GUI thread only, no locks.

#include "ui/skin/SkinDataParts.h"
#include "ui/skin/SkinRequest.h"
#include "ui/theme/Appearance.h"
#include "ui/theme/PackageServices.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QSet>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>

namespace skinparts {

inline constexpr int kSlotCount = 31;
inline constexpr qint64 kCacheBudget = 0x3000000; // 48 MiB of pictures

struct CachedPart
{
    QPixmap pixmap;
    qint64 bytes = 0;
    std::uint64_t stamp = 0;
};

struct Stats
{
    std::int32_t dataRenders = 0;
    std::uint32_t scriptRenders = 0;
    std::int32_t cacheHits = 0;
    std::int32_t failedSlots = 0;
    std::int32_t failureReports = 0;
    std::int32_t queuePasses = 0;
    std::int32_t restylePasses = 0;
    double restyleMs = 0.0;
};

struct Runtime
{
    bool worn = false;
    Packages::Package package;
    std::uint64_t skinGeneration = 0;
    std::uint64_t partsGeneration = 0;
    std::uint64_t generationCounter = 0;
    bool scriptPermitted = false;
    bool scriptRunning = false;
    std::array<DataPart, kSlotCount> dataParts {};
    std::array<bool, kSlotCount> hasScriptPart {};
    std::array<bool, kSlotCount> failed {};
    std::array<bool, kSlotCount> reported {};
    QHash<QByteArray, CachedPart> cache;
    qint64 cacheBytes = 0;
    std::uint64_t useCounter = 0;
    QList<Request> queue;
    QSet<QByteArray> queuedKeys;
    bool rerenderScheduled = false;
    bool refreshScheduled = false;
    std::function<void()> refreshHook;
    // The style side's fields.
    double styleRatio = 1.0;
    QHash<QByteArray, QString> stylePictures;
    std::uint64_t styleFingerprint = 0;
    QHash<int, bool> slotVerdicts;
    QHash<QString, QString> styleDeclarations;
    bool restyleScheduled = false;
    std::uint64_t restyleRequests = 0;
    std::uint64_t restylesServed = 0;
    std::function<void()> restyleHook;
    Stats stats;

    /** Adds one to the counter and stores it in `field`. */
    void bump(std::uint64_t& field) { field = ++generationCounter; }
};

/** The one runtime, made on first use. */
Runtime& runtime();

/** The slot names in slot order, as the catalogue has them. */
const std::array<const char*, kSlotCount>& slotNames();

/** The slot of exactly that name (case-sensitive), or -1. */
int slotIndex(const QString& name);

/** Slots 2 to 13 and 29, laid through style sheets. */
bool isStyleSheetSlot(int slot);

/** A skin is worn, the slot is 0 to 30, has not failed and has a part. */
bool slotIsSkinned(int slot);

/** The generations as widgets mix them into their own keys: 0 while no skin is worn. */
std::uint64_t wornSkinGeneration();
std::uint64_t wornPartsGeneration();

/** Fails the slot: reported once per wear, generation bumped, refresh (and restyle) asked. */
void markSlotFailed(int slot, const QString& message);
/** One error line on the console; a negative slot writes the message as it is. */
void reportSlotFailure(int slot, const QString& message);

/** Queues the 81 cap pictures when the cap has a script part. */
void queueCapParts();

/** Draws the request when the slot is skinned; false otherwise. */
bool paintSlotPixmap(int slot, const Request& request, QPixmap& picture);

void storePart(const QByteArray& key, const QPixmap& picture);
void evictParts();

void scheduleRerender(int delayMs);
/** Builds queued script parts for about `budgetMs` (0: all of them). */
void runQueuedParts(double budgetMs);
void scheduleRefresh();
void requestRestyle();

/** Wears the Look's skin (taking the worn one off first). */
void wear(const Packages::Package& package);
/** Takes the worn skin off; nothing when none is worn. */
void takeOffSkin();
/** Renders (or queues while a panel draw records) every variant of the
    style-sheet slots the worn skin draws, at the screens' largest ratio. */
void prewarmStyleSlots();
/** Same as prewarmStyleSlots. */
void prebuildStyleParts();
/** Every request the style sheets can make for slots 2-13 and 29 (none for others). */
QList<Request> variantRequests(int slot, double ratio);
/** Removes rendered "skin-*.png" pictures older than 30 days, once per run. */
void pruneSkinPictureCache();
/** Queues the cap pictures when the cap has a script part. */
void prewarmCaps();

/** The appearance pass's wear hooks, answered by this runtime. */
WearHooks runtimeWearHooks();

} // namespace skinparts
