#pragma once
/*
 * Editor pictures of the host programs' picture mode (--shot): taking a 32-bit
 * picture of an editor window, the blank test, the wait until the editor has
 * painted and stopped changing, and the BMP file. Shared by both host programs;
 * each has its own mode flow around it.
 *
 * On X11 the owner window is redirected (Composite), so its contents, editor
 * included, are kept in an off-screen buffer even while it lies off the screen:
 * reading that buffer stands for printing the window, reading the window itself
 * for the screen copy (which works only on screen).
 *
 * Threads: the picture mode's only thread (the one that owns the editor).
 */

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace hostcommon {

/** The picture budget of a --shot argument: 200 to 10000 ms, else 1500. */
int shotBudgetMs(const std::string& text);

/** Blank: fewer than two pixels, at most 3 of the 4096 colour cells (top four
    bits of red, green, blue) used by every second pixel, or the fullest cell
    holding at least 99 % of them. Pixels are blue, green, red, fourth byte. */
bool isBlankPicture(const std::uint8_t* pixels, int width, int height);

/** True when more than (picture bytes / 2000) pixels differ. */
bool picturesDiffer(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);

/** The 54 header bytes of a top-down 32-bit BMP of width x height. */
std::vector<std::uint8_t> bmpHeaders(int width, int height);
/** Writes headers and pixels to path (created anew); a failed or short write
    deletes the file. */
bool writeBmpFile(const std::string& path, const std::vector<std::uint8_t>& pixels, int width, int height);

/** A picture of window's client area; false unless it is at least 80 x 60 and
    the picture is not blank. The screen copy is tried after the buffer. */
bool captureWindowPicture(std::uint64_t window, std::vector<std::uint8_t>& pixels, int* width, int* height,
                          bool allowScreenCopy);

/** Work the editor thread owes its windows: the host's X events, the plug-in's
    idle calls or run loop. */
using ServiceFn = std::function<void()>;
/** Services the editor until ms have passed, sleeping 5 ms between passes. */
void pumpMessagesFor(int ms, const ServiceFn& service);

struct Picture
{
    std::vector<std::uint8_t> pixels;
    int width = 0;
    int height = 0;
    bool taken = false;
};

/** The settle loop and its fall-backs: a first wait of min(budget, 400) ms, then
    pictures 150 ms apart until two comparisons in a row find no change or the
    budget has passed; two more tries 1200 ms apart; then the owner on the
    screen, invisibly, for up to 4000 ms. log gets "pictured on screen,
    invisibly (blank off screen)" when that last step was needed. */
Picture takeSettledPicture(std::uint64_t target, std::uint64_t owner, int budgetMs, const ServiceFn& service,
                           const std::function<void(const std::string&)>& log);

} // namespace hostcommon
