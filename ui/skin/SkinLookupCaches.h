#pragma once

// The two answers of the worn skin that style sheets ask for, memoised: the
// declarations of a skin-part block and whether a picture slot can be drawn.
// Both caches are valid for one key made of the palette, the skin's change
// counter and the render scale; any change of these empties them at the next
// use. GUI thread only.

#include <QString>

#include <cstdint>

namespace skinparts {

/** The key the caches are valid for, from the current state. */
std::uint64_t lookupCacheKey();

/** Brings the key up to date; empties both caches when it changed. */
void refreshLookupCaches();

/** True when the named slot is a picture slot the worn skin draws and every
    request of it resolves to a picture. */
bool partAvailable(const QString& slotName);

namespace style {
/** The worn skin's declarations for a skin-part block; non-empty answers are kept. */
QString declarations(const QString& block);
} // namespace style

} // namespace skinparts
