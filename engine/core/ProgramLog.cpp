/*
 * Finds or creates the per-user log folder and appends lines to files in it. The folder is looked
 * up again for each line, so one deleted while the program runs is made anew. A mutex keeps lines
 * from different threads apart.
 */
#include "engine/core/ProgramLog.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>

namespace engine {
namespace {

bool makeFolder(const std::string& path)
{
    // Each missing level gets 0700; an existing folder is kept as it is.
    for (std::size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos != path.size() && path[pos] != '/')
            continue;
        const std::string part = path.substr(0, pos);
        struct stat st {};
        if (::stat(part.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode))
                return false;
            continue;
        }
        if (::mkdir(part.c_str(), 0700) != 0)
            return false;
    }
    return true;
}

std::mutex g_logMutex;

} // namespace

std::string programLogFolder()
{
    std::string base;
    // A relative or empty value is passed over in favour of HOME, so the logs do not depend on the
    // working directory.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/')
        base = state;
    else if (const char* home = std::getenv("HOME"); home && *home == '/')
        base = std::string(home) + "/.local/state";
    else
        return {};
    const std::string folder = base + "/Morvellan";
    return makeFolder(folder) ? folder : std::string();
}

void appendProgramLog(const char* fileName, const std::string& line)
{
    if (!fileName || !*fileName)
        return;
    const std::string folder = programLogFolder();
    if (folder.empty())
        return;
    std::lock_guard<std::mutex> lock(g_logMutex);
    if (std::FILE* f = std::fopen((folder + "/" + fileName).c_str(), "a")) {
        std::fwrite(line.data(), 1, line.size(), f);
        std::fclose(f);
    }
}

} // namespace engine
