#pragma once
/*
 * A program started on its own: no shell, no search, not a child we wait for
 * (it is handed to init through an intermediate process, so it outlives us and
 * leaves no zombie). Descriptors above stderr are closed in it, its signal mask
 * and actions are the defaults, and it runs in its own session.
 *
 * Threads: [[ any_thread ]].
 */

#include <string>
#include <vector>

namespace platform {

/** Starts program (a path) with arguments (argv[1] on) in workingFolder (empty:
    ours). Returns 0 once the program is running, else the errno that stopped it
    (a missing or non-executable program fails here). */
int spawnDetached(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& workingFolder);

} // namespace platform
