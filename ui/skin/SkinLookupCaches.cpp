/*
 * Keeps the style sheets' repeated questions cheap by answering from caches held in the shared
 * runtime state. Both lookups call refreshLookupCaches before they read a cache; it compares a
 * fresh key with the stored one and empties both caches when they differ. On a miss partAvailable
 * resolves the slot's requests, while declarations passes the block on to declarationsUncached.
 */
#include "ui/skin/SkinLookupCaches.h"

#include "ui/skin/SkinRuntime.h"

#include <cmath>

namespace skinparts {

namespace {

constexpr std::uint64_t kFnvPrime = 0x100000001B3ull;

// Must name the same slots as isStyleSheetSlot, or a picture that fails or gets built would bring
// no restyle.
bool pictureSlot(int slot)
{
    return (slot >= 2 && slot <= 13) || slot == 29;
}

double renderScale()
{
    const Runtime& r = runtime();
    return r.scaleOverride > 0.0 ? r.scaleOverride : r.deviceScale;
}

} // namespace

std::uint64_t lookupCacheKey()
{
    const Runtime& r = runtime();
    std::uint64_t h = (paletteFingerprint() ^ r.changeCounter) * kFnvPrime;
    // Hundredths of the scale: 1.25 enters as 125, and a change too small to move the rounded
    // value keeps the caches.
    h = (h ^ std::uint64_t(std::int64_t(std::llround(100.0 * renderScale())))) * kFnvPrime;
    return h;
}

void refreshLookupCaches()
{
    Runtime& r = runtime();
    const std::uint64_t key = lookupCacheKey();
    if (key == r.cacheKey)
        return;
    r.cacheKey = key;
    r.availability.reset();
    r.declarations.clear();
}

bool partAvailable(const QString& slotName)
{
    const int slot = slotIndex(slotName);
    Runtime& r = runtime();
    if (!r.worn)
        return false;
    if (!pictureSlot(slot) || !slotIsSkinned(slot))
        return false;
    refreshLookupCaches();
    if (r.availability) {
        const auto it = r.availability->constFind(slot);
        if (it != r.availability->constEnd())
            return it.value() && !r.failed[std::size_t(slot)];
    }
    bool all = true;
    for (const PartRequest& request : requestsForSlot(slot, renderScale())) {
        if (resolvePart(request).isEmpty()) {
            all = false;
            // A failure ends the search uncached, as the failed flag gives false on the next call
            // too; a request without a picture only makes the answer false.
            if (r.failed[std::size_t(slot)])
                return false;
        }
    }
    // Resolving may have bumped the change counter and so emptied the caches.
    refreshLookupCaches();
    const bool answer = all && !r.failed[std::size_t(slot)];
    // Fills a copy and swaps it in, so a holder of the old table does not see it change.
    auto copy = r.availability ? std::make_shared<QHash<int, bool>>(*r.availability)
                               : std::make_shared<QHash<int, bool>>();
    copy->insert(slot, answer);
    r.availability = std::move(copy);
    return answer;
}

namespace style {

QString declarations(const QString& block)
{
    refreshLookupCaches();
    Runtime& r = runtime();
    const auto it = r.declarations.constFind(block);
    if (it != r.declarations.constEnd())
        return it.value();
    const QString answer = declarationsUncached(block);
    if (!answer.isEmpty())
        r.declarations.insert(block, answer);
    return answer;
}

} // namespace style

} // namespace skinparts
