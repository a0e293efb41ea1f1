#pragma once
/*
 * Stretched VST2 editors: the main program may show a scaled picture of an
 * editor while the real window sits on a stage at its own size, and tells the
 * host through the stretch request in the shared block where the picture and
 * the stage are. This file keeps one StretchWindow per open editor container,
 * follows the requests (applyWindowStretch, every 16 ms), and holds the rules
 * that turn points over the picture into points on the stage: the mapping, the
 * answer snapshot other threads read, the popup copy geometry and the scale of
 * native menus.
 *
 * On X11 a plug-in reads the pointer over its own server connection, so nothing
 * here can redirect its mouse questions, copy its popups or redraw its menus:
 * those effects are not built. The request, the state it drives and the
 * geometry are, so the log tells what the main program asked for.
 *
 * Threads: the list and applyWindowStretch on the editor thread only; the
 * snapshot is replaced under an exclusive lock and read by answerPoint under a
 * shared one, from any thread.
 */

#include "hosts/vst2/Vst2Protocol.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace morvellan::vst2host {

struct StretchPoint
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const StretchPoint&) const = default;
};

/** Contains its left and top edges, not its right and bottom ones. */
struct StretchRect
{
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    bool contains(StretchPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    std::int32_t width() const { return right - left; }
    std::int32_t height() const { return bottom - top; }
    bool operator==(const StretchRect&) const = default;
};

constexpr std::int32_t kStretchPicture = 1;
constexpr std::int32_t kStretchOwnCornerDrag = 2;
constexpr std::int32_t kStretchHoldMoves = 4;

/** The 15 request values in block order. */
struct StretchRequest
{
    std::int32_t v[15] {};

    std::int32_t flags() const { return v[0]; }
    StretchRect picture() const { return {v[1], v[2], v[3], v[4]}; }
    StretchPoint stage() const { return {v[5], v[6]}; }
    std::int32_t pluginWidth() const { return v[7]; }
    std::int32_t pluginHeight() const { return v[8]; }
    StretchPoint dragOrigin() const { return {v[9], v[10]}; }
    StretchPoint dragCursor() const { return {v[11], v[12]}; }
    std::int32_t dragWindow() const { return v[13]; }
    std::int32_t ownerWindow() const { return v[14]; }
};

/** Reads the request through its sequence counter: up to 16 tries, a try that
    finds the counter odd or changed fails. False after 16 failed tries. */
bool readStretchRequest(const hostproto::Vst2Header& header, StretchRequest* out, std::uint32_t* sequence);

/** A point over the picture to the stage (products in 32 bits, division in
    double precision, a zero-sized picture read as 1 pixel). */
StretchPoint mapPictureToStage(const StretchRequest& request, StretchPoint p);
/** A point on the stage to the picture, rounded half away from zero (menus and
    popup copies). */
StretchPoint mapStageToPicture(const StretchRequest& request, StretchPoint p);

struct StretchWindow
{
    std::uint64_t container = 0;
    hostproto::Vst2SharedBlock* block = nullptr;
    std::string moduleFolder;     ///< the module's path up to its last "/", or empty
    std::int64_t lastSequence = -1;
    StretchRequest request;
    std::uint8_t dragEnded = 0;
    std::uint8_t holdReleased = 0;
    std::uint64_t heldWindow = 0;
};

/** The counters logged when a picture goes off. */
struct StretchStats
{
    std::atomic<std::uint32_t> moves{0}, presses{0}, releases{0};
    std::atomic<std::uint32_t> cursorQuestions{0}, cursorOverPicture{0}, messagePointQuestions{0},
        windowUnderPointQuestions{0};
    void reset();
};
StretchStats& stretchStats();

/** The open editors' entries, in opening order. [[ editor thread ]] */
const std::vector<StretchWindow>& stretchWindows();
/** The container of the last stretched editor the pointer was seen over. */
std::uint64_t lastPictureWindow();
void registerStretchWindow(std::uint64_t container, hostproto::Vst2SharedBlock* block, const std::string& modulePath);
void unregisterStretchWindow(std::uint64_t container);
/** Applies every entry's new request; logs what it was told. */
void applyWindowStretch();

/** What the answers read: one record per entry with flags, one per visible
    popup copy. */
struct AnswerSnapshot
{
    struct PictureRecord
    {
        std::uint64_t container = 0;
        StretchRequest request;
        bool dragActive = false;
    };
    struct PopupRecord
    {
        std::uint64_t popup = 0;
        StretchRect copy;
        StretchRect popupRect;
    };
    std::vector<PictureRecord> pictures;
    std::vector<PopupRecord> popups;
};

/** Rebuilds the snapshot from the stretch windows. */
void publishAnswerSnapshot();
/** Swaps snapshot in as a whole. */
void replaceAnswerSnapshot(AnswerSnapshot snapshot);
/** Translates a screen point: during an own-corner drag by the drag offset; over
    a popup copy to the popup; over a picture to the stage. False: no answer. */
bool answerPoint(StretchPoint p, StretchPoint* answer);

/** The copy of a popup at popupRect on the stage: placed and sized by the
    picture's ratio, then kept inside workArea (the left and top edges win). */
StretchRect popupCopyRect(const StretchRequest& request, const StretchRect& popupRect, const StretchRect& workArea);

/** The picture's horizontal and vertical factors. */
double stretchScaleX(const StretchRequest& request);
double stretchScaleY(const StretchRequest& request);
/** True when native menus are left at their own size: both factors within 0.02
    of 1. */
bool menuScaleDeclines(const StretchRequest& request);
/** A menu metric at scale: max(round(n x scale), 1), halves away from zero. */
int menuMetric(int n, double scale);

} // namespace morvellan::vst2host
