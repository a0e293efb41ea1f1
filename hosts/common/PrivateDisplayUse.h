#pragma once
/*
 * The unattended modes' display: probes and load timings move this process onto
 * a private X server of its own (platform/PrivateDisplay.h), so that windows a
 * plug-in opens while it loads are never seen. Without Xvfb the mode goes on on
 * the display it was given.
 *
 * Threads: call first thing in the mode, before any thread starts.
 */

namespace hostcommon {

/** Starts the private display once per process and points DISPLAY at it; false
    when it could not be started (DISPLAY is then left as it was). */
bool usePrivateDisplay();

} // namespace hostcommon
