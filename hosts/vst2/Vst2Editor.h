#pragma once
/*
 * VST2 editor windows on X11: the container "MorvellanVst2EditorContainer" made
 * under the SHOW window (Vst2Instance::showEditor / hideEditor live in
 * Vst2Editor.cpp), the space-bar forwarding that keeps the main program's
 * play shortcut working while an editor has the keyboard, and the editor
 * thread's pass over the host's own X events.
 *
 * Space bar: a passive grab of the space key on each container takes every press
 * made while the focus is inside it (the main program's window holding the
 * editor is then in front), so the plug-in never sees it; each press (auto-repeat
 * included) is written to the instance's key ring while it has room.
 *
 * Threads: the editor thread (the serving loop's main thread or the picture
 * mode's thread) only.
 */

#include "hosts/vst2/Vst2Protocol.h"

#include <cstdint>

namespace morvellan::vst2host {

/** Starts forwarding the space bar of container into block's key ring. */
void startKeyForwarding(std::uint64_t container, hostproto::Vst2SharedBlock* block);
/** Stops it for container; the last one logs "keyboard hook removed (no editors open)". */
void stopKeyForwarding(std::uint64_t container);
/** Stops it for every container that writes into block (an instance's teardown). */
void stopKeyForwardingForBlock(const hostproto::Vst2SharedBlock* block);
/** A key press that came to window: true when it was taken for a container. */
bool forwardKeyPress(std::uint64_t window, bool space);
/** Writes one space-bar entry unless the ring is full; false when full. */
bool writeSpaceKey(hostproto::Vst2SharedBlock& block);

/** The editor thread's pass: the host's X events (space bar presses) and the
    stretch requests. */
void serviceEditorWindows();

} // namespace morvellan::vst2host
