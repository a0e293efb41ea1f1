#pragma once
/*
 * Vertical-blank waits: the stand-in for DXGI's output enumeration and
 * IDXGIOutput::WaitForVBlank, on the kernel's display driver (DRM).
 *
 * libdrm is loaded at run time (dlopen "libdrm.so.2"), once per process, as the
 * DXGI entry point is; the program does not link it. An output is a CRTC of the
 * first display card (/dev/dri/card*) that offers mode setting; its id (a DRM
 * object id, never 0) is the monitor handle the clock keeps, 0 standing for the
 * primary display. Without libdrm, without drmWaitVBlank or without a usable
 * card (containers, Xvfb, CI) available() is false.
 *
 * Threads: available() and drmOutputs() [[ any_thread ]]; a VBlankWait object is
 * used by one thread at a time (the clock thread).
 */

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

/** A connected display output: the connector's name as the kernel and X
    RandR print it ("HDMI-A-1", "DP-2", "eDP-1") and the CRTC that drives it. */
struct DrmOutput
{
    std::string connector;
    std::uint32_t crtcId = 0;
};

/** True when libdrm with drmWaitVBlank is loaded and a display card with at
    least one CRTC opens. Checked once per process. */
bool vblankWaitAvailable();

/** The connected outputs of the first display card, in connector order (empty
    when there is none). */
std::vector<DrmOutput> drmOutputs();

/** The CRTC id of the output whose connector matches `screenName` (exactly,
    or with the "-A" that the kernel adds to HDMI and DVI names left out), or 0. */
std::uint32_t crtcForScreenName(const std::string& screenName);

class VBlankWait
{
public:
    VBlankWait() = default;
    ~VBlankWait();
    VBlankWait(const VBlankWait&) = delete;
    VBlankWait& operator=(const VBlankWait&) = delete;

    /** Chooses the CRTC `crtcId` (0: the first connected output, else the
        first CRTC); an unknown id falls back the same way. False when there
        is no card or no CRTC. */
    bool choose(std::uint32_t crtcId);
    /** Blocks until the next vertical blank of the chosen CRTC; false without
        one or when the driver refuses. */
    bool wait();
    /** Closes the card. */
    void release();

private:
    int m_fd = -1;
    int m_crtcIndex = -1;
};

} // namespace platform
