#pragma once

// Crash and hang dumps in our own layout, ".dmp" files read back by the
// report tools and the tests.
//
// Layout, little-endian:
//   "MVDUMP01", u32 stream count, u32 zero,
//   directory: per stream u32 type, u32 zero, u64 file offset, u64 size,
//   then the streams. Stream types are four characters read as a
//   multi-character constant (first character in the most significant byte):
//   'MVEX' exception: u32 code, u32 thread id, u64 address, u32 signal,
//          u32 signal code, u64 fault address;
//   'MVTH' threads: u32 count, per thread u32 thread id, u32 register count,
//          the registers as u64 (x86-64 user_regs_struct order), u64 stack
//          start, u64 stack size, the stack bytes;
//   'MVMM' mappings: the text of /proc/<pid>/maps;
//   'MVBI' build ids: lines "<hex build id> <path>" of the mapped ELF files;
//   'MVBB' the blackbox record of the process.

#include <QString>

#include <atomic>
#include <cstdint>
#include <signal.h>
#include <string>
#include <sys/types.h>
#include <ucontext.h>
#include <vector>

namespace crash {

constexpr uint32_t fourCC(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8
        | uint32_t(uint8_t(s[3]));
}

constexpr uint32_t kStreamException = fourCC("MVEX");
constexpr uint32_t kStreamThreads = fourCC("MVTH");
constexpr uint32_t kStreamMappings = fourCC("MVMM");
constexpr uint32_t kStreamBuildIds = fourCC("MVBI");
constexpr uint32_t kStreamBlackbox = fourCC("MVBB");

/** What the dump writer is given. */
struct DumpJob
{
    const siginfo_t* info = nullptr;     // none for a hang dump
    const ucontext_t* context = nullptr; // registers of the failing thread
    uint32_t code = 0;                   // exception code of the failure
    uint32_t threadId = 0;               // 0 without exception
    char path[260] = {};
    enum : int { Pending = 0, Written = 1, Failed = 2, Abandoned = 3 };
    std::atomic<int> result { Pending };
    int stallForTest = 0;                // ms the writer waits before finishing
};

/** Writes a dump of this process, under a temporary name renamed when whole;
    a failed or abandoned file is deleted. Usable as a thread routine. */
void writeMinidump(DumpJob& job);

/** Gives up on a writer that is still busy: it will not produce the file.
    False when the dump was written after all. */
bool abandonMinidump(DumpJob& job);

/** Writes a dump of another process, stopping its threads with ptrace. The
    record is read from `recordAddress` in the target. 0 written, 2 the
    process cannot be opened, 3 the file cannot be created, 4 the dump failed
    (the file is deleted). */
int writeProcessDump(pid_t pid, uint64_t recordAddress, const char* path);

/** A dump read back. */
struct DumpThread
{
    uint32_t id = 0;
    std::vector<uint64_t> registers;
    uint64_t stackStart = 0;
    std::vector<unsigned char> stack;
};

struct DumpContents
{
    bool hasException = false;
    uint32_t code = 0;
    uint32_t threadId = 0;
    uint64_t address = 0;
    uint32_t signal = 0;
    uint64_t faultAddress = 0;
    std::vector<DumpThread> threads;
    std::string mappings;
    std::string buildIds;
    std::vector<unsigned char> blackbox;
};

bool readMinidump(const QString& path, DumpContents& out);

} // namespace crash
