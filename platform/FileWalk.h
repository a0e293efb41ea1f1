#pragma once
/*
 * A walk over the files below a folder, reading each folder once with the entry
 * types the directory gives (a file's status is read only for links and for file
 * systems that give no types).
 *
 * What it meets is what a plain listing of files shows: regular files, and links
 * to anything that exists and is not a folder. Names starting with a dot are
 * skipped, files and folders alike; folders reached through a link are not
 * entered; sockets, pipes, devices and broken links are left out. Folders are
 * entered where they are met (depth first, in the order the directory lists
 * them); a folder that cannot be opened is passed over.
 *
 * Threads: [[ any_thread ]]; no state is kept between calls.
 */

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

/** Calls visit with each file's path below root ("a/b/c.wav", bytes as stored) and
    the offset of its name in that path. False when root cannot be opened as a folder. */
bool walkFiles(const std::string& root,
               const std::function<void(std::string_view relative, std::size_t nameAt)>& visit);

} // namespace platform
