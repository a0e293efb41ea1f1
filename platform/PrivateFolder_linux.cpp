/*
 * Finds a base folder from the environment or the password database, creates what is missing below
 * it and accepts the result only after checkPrivateFolder has looked at it. Creation and checking
 * are separate steps, so a folder that already existed is judged by the same rules as a new one.
 * Problems travel as text, where an empty string means the folder passed.
 */
#include "platform/PrivateFolder.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

// A relative value counts as unset, since it would name a different folder after each change of
// the working directory.
std::string envPath(const char* name)
{
    const char* value = std::getenv(name);
    if (!value || value[0] != '/')
        return {};
    return value;
}

std::string homeFolder()
{
    std::string home = envPath("HOME");
    if (!home.empty())
        return home;
    // The strings that entry points to live in this buffer, so the return below copies pw_dir into
    // a string before the buffer is freed.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* result = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_dir
        && result->pw_dir[0] == '/')
        return result->pw_dir;
    return {};
}

// "/a//" becomes "/a", while "/" stays. This matters for the link check: with a slash at the end,
// lstat would follow a link and report the folder behind it.
std::string withoutTrailingSlashes(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

void setError(std::string* error, const std::string& text)
{
    if (error)
        *error = text;
}

} // namespace

std::string checkPrivateFolder(const std::string& path)
{
    struct stat st{};
    if (path.empty())
        return "empty folder path";
    if (::lstat(path.c_str(), &st) != 0)
        return path + ": " + std::strerror(errno);
    if (S_ISLNK(st.st_mode))
        return path + ": is a symbolic link";
    if (!S_ISDIR(st.st_mode))
        return path + ": not a folder";
    if (st.st_uid != ::geteuid())
        return path + ": owned by another user (uid " + std::to_string(st.st_uid) + ")";
    // Any single bit for group or others is enough to refuse: 0755 leaves 0055 and fails, 0700
    // leaves 0 and passes.
    if (st.st_mode & (S_IRWXG | S_IRWXO)) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", unsigned(st.st_mode & 07777));
        return path + ": mode " + mode + " is open to other users";
    }
    return {};
}

bool ensurePrivateFolder(const std::string& rawPath, std::string* error)
{
    const std::string path = withoutTrailingSlashes(rawPath);
    if (path.empty() || path[0] != '/') {
        setError(error, "not an absolute folder path: " + rawPath);
        return false;
    }
    // Create missing levels top-down; existing levels above the last are left as they are.
    for (std::size_t pos = 1; pos <= path.size(); ++pos) {
        // For "/a/b" the levels are "/a" at pos 2 and "/a/b" at pos 4, where the end of the string
        // closes the last one. Starting at 1 skips the leading slash.
        if (pos != path.size() && path[pos] != '/')
            continue;
        const std::string level = path.substr(0, pos);
        // EEXIST is also given for a file of that name. In the middle of the path the next mkdir
        // then fails; at the end the check below refuses it.
        if (::mkdir(level.c_str(), 0700) != 0 && errno != EEXIST) {
            setError(error, level + ": " + std::strerror(errno));
            return false;
        }
    }
    const std::string problem = checkPrivateFolder(path);
    if (!problem.empty()) {
        setError(error, problem);
        return false;
    }
    return true;
}

std::string privateRuntimeFolder(std::string* error)
{
    const std::string runtime = withoutTrailingSlashes(envPath("XDG_RUNTIME_DIR"));
    // An unset or unsuitable runtime folder is no error and leads on to the cache folder. Once it
    // is accepted, though, a failure below it is final and the cache is not tried.
    if (!runtime.empty() && checkPrivateFolder(runtime).empty()) {
        const std::string folder = runtime + "/morvellan";
        if (ensurePrivateFolder(folder, error))
            return folder;
        return {};
    }
    std::string cache = withoutTrailingSlashes(envPath("XDG_CACHE_HOME"));
    if (cache.empty()) {
        const std::string home = homeFolder();
        if (home.empty()) {
            setError(error, "no runtime folder, cache folder or home folder");
            return {};
        }
        cache = withoutTrailingSlashes(home) + "/.cache";
    }
    // Only the last level has to be private; the cache folder above it may be readable by others.
    const std::string folder = cache + "/morvellan/run";
    if (ensurePrivateFolder(folder, error))
        return folder;
    return {};
}

} // namespace platform
