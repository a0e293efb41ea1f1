#pragma once

// The skin runtime: the process-wide state of the skin worn over the kit's
// controls (31 picture and script slots), with the lookup caches that the
// style-sheet hooks keep. Wearing a skin, its data and script parts and the
// part cache are not built yet: no skin is worn, and the part resolver and
// the declaration builder are function slots that answer nothing until
// someone fills them. GUI thread only, no locks.

#include <QHash>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace skinparts {

inline constexpr int kSlotCount = 31;

/** One picture a slot needs: its slot, state and variant at a render scale. */
struct PartRequest
{
    int slot = -1;
    QString state;
    QString variant;
    double scale = 1.0;
};

struct Runtime
{
    bool worn = false;                 // a skin is worn
    std::uint64_t changeCounter = 0;   // grows when a slot fails or a script part is rendered
    double deviceScale = 1.0;
    std::array<bool, kSlotCount> failed {};   // a slot whose part could not be drawn
    std::array<bool, kSlotCount> disabled {}; // switched off by the skin's user
    std::array<bool, kSlotCount> hasPart {};  // the worn skin has an image or script part
    double scaleOverride = 0.0;        // the skin sheet's render scale while it expands; 0 otherwise

    // What the skin's parts answer (empty until the part machinery fills them).
    std::function<QString(const PartRequest&)> resolver;        // picture path, or empty
    std::function<QString(const QString& block)> declarer;      // style declarations, or empty

    // The lookup caches, valid for cacheKey.
    std::uint64_t cacheKey = 0;
    std::shared_ptr<const QHash<int, bool>> availability;       // copied on write
    QHash<QString, QString> declarations;                       // non-empty answers only
};

/** The process-wide skin state. [[ gui_thread ]] */
Runtime& runtime();

/** The slot names in slot order ("cap", "meter.column", "control.action", ...). */
const std::array<const char*, kSlotCount>& slotNames();

/** The index of the slot named exactly `name`, or -1. */
int slotIndex(const QString& name);

/** A skin is worn, the slot is 0 to 30, not disabled and the skin has a part for it. */
bool slotIsSkinned(int slot);

/** The picture of one request, or empty when the worn skin has none (the
    resolver may mark the slot failed, which bumps the change counter). */
QString resolvePart(const PartRequest& request);

/** Every request that picture slot 2 to 13 or 29 needs at `scale` (its rest,
    hover and pressed states); empty for other slots. */
QList<PartRequest> requestsForSlot(int slot, double scale);

/** Marks a slot failed and bumps the change counter. */
void markSlotFailed(int slot);

/** 64-bit hash of the current palette's colour roles and shape tokens. */
std::uint64_t paletteFingerprint();

namespace style {
/** The style declarations the worn skin gives for a skin-part block; empty when none. */
QString declarationsUncached(const QString& block);
} // namespace style

} // namespace skinparts
