/*
 * Reads another process's CPU ticks and resident pages from /proc and adds them to the caller's
 * totals, so several processes can be summed by repeated calls.
 */
#include "engine/devices/HostProcessUsage.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace engine {

bool addProcessUsage(std::int32_t pid, std::uint64_t* workingSet, std::uint64_t* cpuTime)
{
    if (pid <= 0 || !workingSet || !cpuTime)
        return false;
    const std::string dir = "/proc/" + std::to_string(pid) + "/";
    char buf[1024];
    std::size_t n = 0;
    if (std::FILE* f = std::fopen((dir + "stat").c_str(), "r")) {
        n = std::fread(buf, 1, sizeof buf - 1, f);
        std::fclose(f);
    }
    // When stat could not be opened, n is 0 and the text is empty, so the search below finds
    // nothing and the call fails.
    buf[n] = 0;
    // The command name may hold spaces and parentheses: fields follow the last ')'.
    const char* p = std::strrchr(buf, ')');
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    // Skips the eleven fields from the state character on to reach user and system time.
    if (!p || std::sscanf(p + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2)
        return false;
    long resident = 0;
    if (std::FILE* f = std::fopen((dir + "statm").c_str(), "r")) {
        long pages = 0;
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    // At 100 ticks per second, 250 ticks add 25000000 units, which is 2.5 s.
    const long ticks = sysconf(_SC_CLK_TCK);
    *cpuTime += (utime + stime) * 10000000ull / static_cast<unsigned long long>(ticks > 0 ? ticks : 100);
    if (resident > 0)
        *workingSet += static_cast<std::uint64_t>(resident) * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    return true;
}

} // namespace engine
