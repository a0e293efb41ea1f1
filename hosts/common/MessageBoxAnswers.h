#pragma once
/*
 * Silent answers to a plug-in's message boxes in the probe and picture modes:
 * the answer a box would give by default, with a limit on retries, and the log
 * line of what was asked. There is no system message-box function to replace
 * on this platform (plug-ins draw their own dialogs, which the dialog guard
 * closes), so patching covers no entry points; the answers stand ready for any
 * front end that reaches them.
 *
 * Threads: [[ any_thread ]]; the retry counter is atomic and the log callback is
 * set before any answer is asked for.
 */

#include <cstdint>
#include <functional>
#include <string>

namespace hostcommon {

using MessageBoxLog = std::function<void(const std::string&)>;

/** Stores the log callback and replaces the system's message-box entry points;
    returns how many were replaced (none here). */
int patchMessageBoxEntryPoints(MessageBoxLog log);

/** The answer (1 OK, 2 cancel, 3 abort, 4 retry, 5 ignore, 6 yes, 7 no, 10 try
    again, 11 continue) to a box of type (button set in bits 0-3, default button
    in bits 8-11), logged when a log callback is set. From the third retry or
    try-again answer of the process on, abort (set 2) or cancel is answered. */
int answerMessageBoxSilently(const std::string& caption, const std::string& text, std::uint32_t type);

} // namespace hostcommon
