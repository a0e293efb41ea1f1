#include "ui/skin/SkinRuntime.h"

#include "ui/theme/ThemePalette.h"

#include <cmath>

namespace skinparts {

namespace {

constexpr std::uint64_t kFnvStart = 0x14650FB0739D0383ull;
constexpr std::uint64_t kFnvPrime = 0x100000001B3ull;

std::uint64_t mix(std::uint64_t h, std::int64_t v)
{
    return (h ^ std::uint64_t(v)) * kFnvPrime;
}

bool pictureSlot(int slot)
{
    return (slot >= 2 && slot <= 13) || slot == 29;
}

} // namespace

Runtime& runtime()
{
    static Runtime r;
    return r;
}

const std::array<const char*, kSlotCount>& slotNames()
{
    static const std::array<const char*, kSlotCount> names {
        "cap", "meter.column", "control.action", "control.primary", "control.quiet", "control.toggle",
        "control.field", "control.menuButton", "control.tab", "tray", "popup", "popup.item",
        "scrollBar.handle", "scrollBar.groove", "fader.track", "fader.cap", "knob.body", "knob.indicator",
        "clip.body", "clip.band", "clip.barLine", "card", "row", "stepCell", "scrollThumb", "pianoKey",
        "lcd.well", "lcd.digits", "status.well", "panel.frame", "playhead",
    };
    return names;
}

int slotIndex(const QString& name)
{
    const auto& names = slotNames();
    for (int i = 0; i < kSlotCount; ++i)
        if (name == QLatin1String(names[std::size_t(i)]))
            return i;
    return -1;
}

bool slotIsSkinned(int slot)
{
    const Runtime& r = runtime();
    return r.worn && slot >= 0 && slot < kSlotCount && !r.disabled[std::size_t(slot)]
        && r.hasPart[std::size_t(slot)];
}

QString resolvePart(const PartRequest& request)
{
    Runtime& r = runtime();
    if (!r.worn || !r.resolver)
        return QString();
    return r.resolver(request);
}

QList<PartRequest> requestsForSlot(int slot, double scale)
{
    if (!pictureSlot(slot))
        return {};
    QList<PartRequest> requests;
    for (const char* state : { "rest", "hover", "pressed" })
        requests.append({ slot, QString::fromLatin1(state), QString(), scale });
    return requests;
}

void markSlotFailed(int slot)
{
    if (slot < 0 || slot >= kSlotCount)
        return;
    Runtime& r = runtime();
    r.failed[std::size_t(slot)] = true;
    ++r.changeCounter;
}

std::uint64_t paletteFingerprint()
{
    const ThemePalette& palette = currentPalette();
    std::uint64_t h = kFnvStart;
    for (const PaletteRoleEntry& entry : paletteRoleTable())
        h = mix(h, std::int64_t(std::int32_t(palette[entry.role].rgba())));
    for (const auto& value : palette.shape)
        h = mix(h, value < 0 ? std::int64_t(-1) : std::int64_t(std::llround(64.0 * double(value))));
    return h;
}

namespace style {

QString declarationsUncached(const QString& block)
{
    Runtime& r = runtime();
    if (!r.worn || !r.declarer)
        return QString();
    return r.declarer(block);
}

} // namespace style

} // namespace skinparts
