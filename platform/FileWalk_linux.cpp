/*
 * Visits entries by recursion over open folder descriptors, with one path string shared by every
 * level. Each level appends a name, reports it or descends, then cuts the string back, so the path
 * is only valid during the visit call. Lookups go through the open folder and not through the full
 * path, and one descriptor stays open for each level of depth.
 */
#include "platform/FileWalk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

using Visit = std::function<void(std::string_view, std::size_t)>;

/** Lists the open folder fd (taken over and closed), `relative` its path below the root with a slash. */
void walkFolder(int fd, std::string& relative, const Visit& visit)
{
    // On success the stream owns fd and closedir releases it; on failure fd is still ours and has
    // to be closed here.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.')
            continue; // hidden, and the folder itself and its parent
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            // DT_FIFO stands for every other type here: neither branch below takes it, so the
            // entry is dropped.
            type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_FIFO;
        }
        if (type == DT_LNK) {
            struct stat target {};
            if (::fstatat(::dirfd(dir), name, &target, 0) != 0 || S_ISDIR(target.st_mode))
                continue; // broken, or a linked folder
            type = DT_REG;
        }
        // With relative "a/b/" base is 4: "c.wav" makes "a/b/c.wav", visit gets 4 as the name's
        // offset, and the resize restores "a/b/" for the next entry.
        const std::size_t base = relative.size();
        if (type == DT_REG) {
            relative += name;
            visit(relative, base);
            relative.resize(base);
        } else if (type == DT_DIR) {
            // O_NOFOLLOW makes the open fail if the entry was replaced by a link after its type
            // was read, so the walk still does not leave the tree.
            const int sub = ::openat(::dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0)
                continue;
            relative += name;
            relative += '/';
            walkFolder(sub, relative, visit);
            relative.resize(base);
        }
    }
    ::closedir(dir);
}

} // namespace

bool walkFiles(const std::string& root, const Visit& visit)
{
    const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::string relative;
    walkFolder(fd, relative, visit);
    return true;
}

} // namespace platform
