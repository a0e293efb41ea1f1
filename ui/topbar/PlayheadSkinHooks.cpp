/*
 * Connects the playhead painter's hook table to the skin runtime. Once installPlayheadSkinHooks
 * has stored the pointers, the painter can query readiness and the two generation counters, and
 * ask for a picture through renderInto, which adapts its reference to the pointer that
 * renderPlayheadSkin takes.
 */
#include "ui/topbar/PlayheadSkinHooks.h"

#include "ui/kit/PlayheadHead.h"
#include "ui/skin/SkinRuntime.h"

namespace {

constexpr int kPlayheadSlot = 30;

bool renderInto(bool roll, int width, int height, double ratio, QPixmap& out)
{
    return renderPlayheadSkin(roll, width, height, ratio, &out);
}

} // namespace

bool playheadSkinReady() { return skinparts::slotIsSkinned(kPlayheadSlot); }

std::uint64_t playheadSkinGeneration() { return skinparts::wornSkinGeneration(); }

std::uint64_t playheadSkinChangeGeneration() { return skinparts::wornPartsGeneration(); }

bool renderPlayheadSkin(bool roll, int width, int height, double ratio, QPixmap* out)
{
    if (!out || !playheadSkinReady())
        return false;
    skinparts::Request request;
    request.slot = kPlayheadSlot;
    request.width = width;
    request.height = height;
    request.ratio = ratio;
    request.setText("where", roll ? "roll" : "arrangement");
    request.setText("state", "rest");
    // Rendering goes to a local picture first, so a failed or null result never reaches the
    // caller's pixmap.
    QPixmap picture;
    if (!request.render(picture) || picture.isNull())
        return false;
    *out = picture;
    return true;
}

void installPlayheadSkinHooks()
{
    playheadptr::SkinHooks& hooks = playheadptr::skinHooks();
    hooks.available = &playheadSkinReady;
    hooks.generation = &playheadSkinGeneration;
    hooks.stamp = &playheadSkinChangeGeneration;
    hooks.render = &renderInto;
}
