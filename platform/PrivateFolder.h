#pragma once
/*
 * Per-user private folders: where sockets, shared state files and child logs live
 * instead of a shared temporary folder.
 *
 * A folder counts as private when it is a real directory (not a symbolic link),
 * owned by the effective user, with no permission bits for group or others.
 * ensurePrivateFolder creates a missing folder (and missing parents) with mode
 * 0700 and never loosens or repairs an existing one: a folder that fails the check
 * is refused, since someone else may control it.
 *
 * privateRuntimeFolder() picks, in order:
 *   1. $XDG_RUNTIME_DIR/morvellan when $XDG_RUNTIME_DIR is an absolute path to a
 *      private folder;
 *   2. <cache>/morvellan/run, with <cache> = $XDG_CACHE_HOME when absolute, else
 *      $HOME/.cache, else the home folder from the password database + "/.cache".
 * It never falls back to a fixed name under /tmp.
 *
 * Threads: [[ any_thread ]]; no state is kept between calls.
 */

#include <string>

namespace platform {

/** Empty when path is a private folder, else why not (the reason names the path). */
std::string checkPrivateFolder(const std::string& path);

/** Creates path (and missing parents) with mode 0700 when missing, then checks it.
    Returns true when it is a private folder; else false with the reason in *error. */
bool ensurePrivateFolder(const std::string& path, std::string* error = nullptr);

/** The per-user private runtime folder (see above), created when missing. Empty on
    failure, with the reason in *error. */
std::string privateRuntimeFolder(std::string* error = nullptr);

} // namespace platform
