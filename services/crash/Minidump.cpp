/*
 * Writes and reads the program's own dump format: a fixed header with a directory of streams,
 * followed by the streams. writeMinidump dumps the calling process and settles with a possible
 * canceller through job.result, while writeProcessDump attaches to another process and can
 * therefore save registers and stacks for its threads. Both send their data through Writer and
 * share the thread and process streams, so readMinidump parses either result with the same code. A
 * change to the order or width of a written field has to be made in the reader as well.
 */
#include "services/crash/Minidump.h"

#include "services/crash/Blackbox.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace crash {
namespace {

// Everything below runs in a damaged process: fixed buffers, system calls,
// anonymous mappings in place of the heap.

constexpr int kMaxStreams = 8;
constexpr int kMaxThreads = 512;
constexpr size_t kStackBytes = 256 * 1024;
constexpr size_t kMapsBytes = 4 * 1024 * 1024;
// 16 bytes of magic, count and padding plus 8 directory entries of 24 bytes make 208; the first
// stream starts there.
constexpr size_t kHeaderBytes = 16 + kMaxStreams * 24;
constexpr int kRegisterCount = int(sizeof(user_regs_struct) / 8);

// Owns one anonymous mapping, which starts out zeroed. bytes() is null when the mapping failed, so
// callers check it. A copy would unmap the same memory twice, so pass it by reference only.
struct Scratch
{
    void* data = MAP_FAILED;
    size_t size = 0;
    explicit Scratch(size_t n) : size(n) { data = ::mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0); }
    ~Scratch()
    {
        if (data != MAP_FAILED)
            ::munmap(data, size);
    }
    char* bytes() const { return data == MAP_FAILED ? nullptr : static_cast<char*>(data); }
};

// Appends streams after the space kept for the header. A stream is the bytes put between begin()
// and end(); there is a single streamStart, so streams cannot nest. After a failed write ok stays
// false and later puts do nothing, so callers need to check only finish().
struct Writer
{
    int fd = -1;
    uint64_t pos = kHeaderBytes;
    bool ok = true;
    uint32_t count = 0;
    // Copied to disk as it lies in memory: 4 + 4 + 8 + 8 = 24 bytes, the step readMinidump uses.
    // The zero field fills what would otherwise be padding.
    struct Entry
    {
        uint32_t type;
        uint32_t zero;
        uint64_t offset;
        uint64_t size;
    } entries[kMaxStreams] {};
    uint64_t streamStart = 0;

    void put(const void* data, size_t size)
    {
        const char* p = static_cast<const char*>(data);
        while (ok && size > 0) {
            // pwrite may take only part of the data, so the loop goes on from where it stopped.
            // Interrupted calls are repeated.
            const ssize_t n = ::pwrite(fd, p, size, off_t(pos));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                ok = false;
                return;
            }
            p += n;
            size -= size_t(n);
            pos += uint64_t(n);
        }
    }
    template <typename T> void value(T v) { put(&v, sizeof v); }
    void begin() { streamStart = pos; }
    void end(uint32_t type)
    {
        // A stream beyond the eighth gets no directory entry, so raise kMaxStreams before adding
        // more kinds.
        if (count < kMaxStreams)
            entries[count++] = { type, 0, streamStart, pos - streamStart };
    }
    // The header goes in last, at offset 0. A file cut short before this point lacks the magic and
    // is refused by readMinidump.
    bool finish()
    {
        char header[kHeaderBytes] = {};
        std::memcpy(header, "MVDUMP01", 8);
        std::memcpy(header + 8, &count, 4);
        std::memcpy(header + 16, entries, sizeof entries);
        const uint64_t end = pos;
        pos = 0;
        put(header, sizeof header);
        pos = end;
        return ok;
    }
};

// Returns the number of bytes read, 0 on failure. Going through the kernel, even for the own
// process, turns a bad address into a short result instead of another fault.
size_t readMemory(pid_t pid, uint64_t address, void* out, size_t size)
{
    iovec local { out, size };
    iovec remote { reinterpret_cast<void*>(uintptr_t(address)), size };
    const ssize_t n = ::process_vm_readv(pid, &local, 1, &remote, 1, 0);
    return n > 0 ? size_t(n) : 0;
}

// Reads /proc/<pid>/maps into `out`; its length.
size_t readMaps(pid_t pid, char* out, size_t size)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/maps", int(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    size_t used = 0;
    // One byte is held back for the terminator that putBuildIds relies on. Maps larger than the
    // buffer are cut.
    while (used + 1 < size) {
        const ssize_t n = ::read(fd, out + used, size - 1 - used);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        used += size_t(n);
    }
    ::close(fd);
    out[used] = 0;
    return used;
}

// Reads the task directory with the raw system call, because opendir would allocate from the heap.
// The digit test skips "." and "..", and threads beyond max are left out.
int listThreads(pid_t pid, uint32_t* ids, int max)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/task", int(pid));
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    int count = 0;
    char buffer[4096];
    for (;;) {
        const long n = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (long at = 0; at < n;) {
            auto* e = reinterpret_cast<struct dirent64*>(buffer + at);
            at += e->d_reclen;
            if (e->d_name[0] < '0' || e->d_name[0] > '9' || count >= max)
                continue;
            ids[count++] = uint32_t(std::strtoul(e->d_name, nullptr, 10));
        }
    }
    ::close(fd);
    return count;
}

// The signal context and ptrace order registers differently. Copying them by name into
// user_regs_struct gives both kinds of dump the same layout. Registers not listed here, such as
// the segment registers, stay zero.
void registersFromContext(const ucontext_t* uc, uint64_t* regs)
{
    std::memset(regs, 0, kRegisterCount * 8);
    if (!uc)
        return;
    const greg_t* g = uc->uc_mcontext.gregs;
    user_regs_struct u {};
    u.r15 = g[REG_R15], u.r14 = g[REG_R14], u.r13 = g[REG_R13], u.r12 = g[REG_R12];
    u.rbp = g[REG_RBP], u.rbx = g[REG_RBX], u.r11 = g[REG_R11], u.r10 = g[REG_R10];
    u.r9 = g[REG_R9], u.r8 = g[REG_R8], u.rax = g[REG_RAX], u.rcx = g[REG_RCX];
    u.rdx = g[REG_RDX], u.rsi = g[REG_RSI], u.rdi = g[REG_RDI], u.rip = g[REG_RIP];
    u.eflags = g[REG_EFL], u.rsp = g[REG_RSP];
    std::memcpy(regs, &u, sizeof u);
}

// Layout: id, register count, registers, stack pointer, stack size, stack bytes. A thread without
// registers has no known stack pointer, so it is written with a count of 0 and an empty stack. The
// buffer is reused from thread to thread.
void putThread(Writer& w, pid_t pid, uint32_t id, const uint64_t* regs, bool haveRegs, char* stack)
{
    w.value(id);
    w.value(uint32_t(haveRegs ? kRegisterCount : 0));
    if (haveRegs)
        w.put(regs, kRegisterCount * 8);
    const uint64_t sp = haveRegs ? reinterpret_cast<const user_regs_struct*>(regs)->rsp : 0;
    const size_t got = sp && stack ? readMemory(pid, sp, stack, kStackBytes) : 0;
    w.value(sp);
    w.value(uint64_t(got));
    w.put(stack, got);
}

// Build ids of the ELF files mapped from offset 0, one line each.
void putBuildIds(Writer& w, pid_t pid, const char* maps)
{
    for (const char* line = maps; *line;) {
        const char* next = std::strchr(line, '\n');
        // Each line is copied so that sscanf stops at its end; a line over 1,099 characters is
        // cut.
        char text[1100];
        const size_t n = next ? size_t(next - line) : std::strlen(line);
        std::snprintf(text, sizeof text, "%.*s", int(n < sizeof text ? n : sizeof text - 1), line);
        line = next ? next + 1 : line + n;
        unsigned long long start = 0, end = 0, offset = 0;
        char perms[8] = {};
        int pathAt = 0;
        // The skipped fields and %n do not add to sscanf's result, so 4 means start, end,
        // permissions and offset were all read. Only a mapping of offset 0 begins with the ELF
        // header, and names such as "[stack]" fail the slash test.
        if (std::sscanf(text, "%llx-%llx %7s %llx %*s %*s %n", &start, &end, perms, &offset, &pathAt) < 4 || offset
            || !pathAt || text[pathAt] != '/')
            continue;
        Elf64_Ehdr eh;
        // At most 64 program headers are accepted, which is what the array below holds.
        if (readMemory(pid, start, &eh, sizeof eh) != sizeof eh || std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0
            || eh.e_phnum == 0 || eh.e_phnum > 64)
            continue;
        Elf64_Phdr ph[64];
        if (readMemory(pid, start + eh.e_phoff, ph, eh.e_phnum * sizeof(Elf64_Phdr)) != eh.e_phnum * sizeof(Elf64_Phdr))
            continue;
        // The mapping's start corresponds to the lowest loaded address, rounded down to a page.
        // For a program linked at 0x400000 and mapped there, a note at 0x400338 is read from start
        // + 0x338; for a shared library that value is usually 0.
        uint64_t firstLoad = ~0ull;
        for (int i = 0; i < eh.e_phnum; ++i)
            if (ph[i].p_type == PT_LOAD && ph[i].p_vaddr < firstLoad)
                firstLoad = ph[i].p_vaddr & ~0xFFFull;
        if (firstLoad == ~0ull)
            continue;
        for (int i = 0; i < eh.e_phnum; ++i) {
            if (ph[i].p_type != PT_NOTE)
                continue;
            unsigned char note[1024];
            const size_t size = ph[i].p_memsz < sizeof note ? ph[i].p_memsz : sizeof note;
            const size_t got = readMemory(pid, start + ph[i].p_vaddr - firstLoad, note, size);
            // Name and descriptor are each padded to 4 bytes. For a 20-byte build id the 12-byte
            // header is followed by "GNU" with its zero byte at 12, the id at 16 and the next note
            // at 36. An entry reaching past the bytes read ends the walk.
            for (size_t at = 0; at + sizeof(Elf64_Nhdr) <= got;) {
                Elf64_Nhdr nh;
                std::memcpy(&nh, note + at, sizeof nh);
                const size_t nameAt = at + sizeof nh;
                const size_t descAt = nameAt + ((nh.n_namesz + 3) & ~3u);
                if (descAt + nh.n_descsz > got)
                    break;
                if (nh.n_type == NT_GNU_BUILD_ID && nh.n_namesz == 4 && std::memcmp(note + nameAt, "GNU", 4) == 0) {
                    char hex[2 * 64 + 1] = {};
                    // Two digits per byte, so a 20-byte id becomes 40 characters; anything past 64
                    // bytes is dropped to fit the buffer.
                    for (uint32_t b = 0; b < nh.n_descsz && b < 64; ++b)
                        std::snprintf(hex + 2 * b, 3, "%02x", note[descAt + b]);
                    w.put(hex, std::strlen(hex));
                    w.put(" ", 1);
                    w.put(text + pathAt, std::strlen(text + pathAt));
                    w.put("\n", 1);
                }
                at = descAt + ((nh.n_descsz + 3) & ~3u);
            }
        }
    }
}

// The streams common to both kinds of dump, after the threads.
void putProcessStreams(Writer& w, pid_t pid, const void* record)
{
    Scratch maps(kMapsBytes);
    // Without the buffer both the mappings and the build ids are left out, and the dump is still
    // written.
    if (maps.bytes()) {
        const size_t n = readMaps(pid, maps.bytes(), kMapsBytes);
        w.begin();
        w.put(maps.bytes(), n);
        w.end(kStreamMappings);
        w.begin();
        putBuildIds(w, pid, maps.bytes());
        w.end(kStreamBuildIds);
    }
    if (record) {
        w.begin();
        w.put(record, blackbox::kRecordSize);
        w.end(kStreamBlackbox);
    }
}

} // namespace

void writeMinidump(DumpJob& job)
{
    // Written under a temporary name, renamed only when whole and still wanted.
    char part[sizeof job.path + 8];
    std::snprintf(part, sizeof part, "%s.part", job.path);
    const int fd = ::open(part, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        // The exchange acts only on a pending job, so a result set by abandonMinidump stays as it
        // is.
        int pending = DumpJob::Pending;
        job.result.compare_exchange_strong(pending, DumpJob::Failed);
        return;
    }
    Writer w;
    w.fd = fd;
    const pid_t self = ::getpid();
    // The reader expects exactly this order. It skips si_code, so that field must keep its 4
    // bytes.
    if (job.info) {
        w.begin();
        w.value(job.code);
        w.value(job.threadId);
        w.value(uint64_t(job.context ? job.context->uc_mcontext.gregs[REG_RIP] : 0));
        w.value(uint32_t(job.info->si_signo));
        w.value(uint32_t(job.info->si_code));
        w.value(uint64_t(reinterpret_cast<uintptr_t>(job.info->si_addr)));
        w.end(kStreamException);
    }
    // Threads: the failing one with its registers and stack; the others by id.
    uint32_t ids[kMaxThreads];
    const int count = listThreads(self, ids, kMaxThreads);
    Scratch stack(kStackBytes);
    uint64_t regs[kRegisterCount];
    w.begin();
    w.value(uint32_t(count));
    for (int i = 0; i < count; ++i) {
        // Only the failing thread has a saved context. regs is filled for that thread alone, and
        // putThread does not touch it for the others.
        const bool failing = job.context && ids[i] == job.threadId;
        if (failing)
            registersFromContext(job.context, regs);
        putThread(w, self, ids[i], regs, failing, stack.bytes());
    }
    w.end(kStreamThreads);
    putProcessStreams(w, self, blackbox::current());
    if (job.stallForTest > 0) {
        struct timespec pause { job.stallForTest / 1000, (job.stallForTest % 1000) * 1000000L };
        ::nanosleep(&pause, nullptr);
    }
    // The data is forced to disk before the rename, so the final name does not appear ahead of the
    // contents.
    const bool ok = w.finish() && ::fsync(fd) == 0;
    ::close(fd);
    int pending = DumpJob::Pending;
    // Writer and canceller both try to move the result away from Pending, and only one succeeds.
    // If abandonMinidump was first, the exchange fails, pending then holds Abandoned and the
    // temporary file is removed instead of renamed.
    if (ok && job.result.compare_exchange_strong(pending, DumpJob::Written)) {
        ::rename(part, job.path);
        return;
    }
    if (pending == DumpJob::Pending)
        job.result.compare_exchange_strong(pending, DumpJob::Failed);
    ::unlink(part);
}

// Returns true when no finished dump will come from this job, whether abandoned now or failed
// before. False means the writer had already won. Removing the file while the writer still has it
// open is fine on Linux; the writer just continues on an unlinked file.
bool abandonMinidump(DumpJob& job)
{
    int pending = DumpJob::Pending;
    if (job.result.compare_exchange_strong(pending, DumpJob::Abandoned)) {
        char part[sizeof job.path + 8];
        std::snprintf(part, sizeof part, "%s.part", job.path);
        ::unlink(part);
        return true;
    }
    return pending != DumpJob::Written;
}

// Returns 0 for a complete dump, 2 when the target cannot be inspected, 3 when the file cannot be
// created and 4 when writing fails. The target is checked first, so codes 2 and 3 leave no new
// file behind.
int writeProcessDump(pid_t pid, uint64_t recordAddress, const char* path)
{
    char maps[64];
    std::snprintf(maps, sizeof maps, "/proc/%d/maps", int(pid));
    if (pid <= 0 || ::access(maps, R_OK) != 0)
        return 2;
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return 3;
    Writer w;
    w.fd = fd;

    // Stop every thread for its registers and stack; the loader lock or any
    // other lock the target holds does not matter to us.
    uint32_t ids[kMaxThreads];
    const int count = listThreads(pid, ids, kMaxThreads);
    Scratch stack(kStackBytes);
    w.begin();
    w.value(uint32_t(count));
    for (int i = 0; i < count; ++i) {
        const pid_t tid = pid_t(ids[i]);
        user_regs_struct regs {};
        bool have = false;
        bool attached = false;
        // A refusal with EPERM is retried 20 times, 50 ms apart, which gives the target about a
        // second to grant permission. Any other error, such as a thread that has ended, gives up
        // at once.
        for (int attempt = 0; attempt < 20 && !attached; ++attempt) {
            attached = ::ptrace(PTRACE_SEIZE, tid, nullptr, nullptr) == 0;
            if (!attached && errno != EPERM)
                break;
            if (!attached) {
                struct timespec pause { 0, 50 * 1000 * 1000 };
                ::nanosleep(&pause, nullptr);
            }
        }
        // PTRACE_SEIZE attaches without stopping the thread, so an interrupt and a wait for the
        // stop must come before the registers can be read. __WALL makes the wait cover threads as
        // well as child processes.
        if (attached && ::ptrace(PTRACE_INTERRUPT, tid, nullptr, nullptr) == 0) {
            int status = 0;
            if (::waitpid(tid, &status, __WALL) == tid)
                have = ::ptrace(PTRACE_GETREGS, tid, nullptr, &regs) == 0;
        }
        // The stack is read before the detach, while the thread is still stopped, so it matches
        // the registers. Threads are handled one by one, so the whole dump is not a single moment
        // in time.
        putThread(w, pid, ids[i], reinterpret_cast<uint64_t*>(&regs), have, stack.bytes());
        if (attached)
            ::ptrace(PTRACE_DETACH, tid, nullptr, nullptr);
    }
    w.end(kStreamThreads);

    Scratch record(blackbox::kRecordSize);
    // A record that could be read only in part is left out, as the stream has to be kRecordSize
    // bytes long.
    const bool haveRecord = recordAddress && record.bytes()
        && readMemory(pid, recordAddress, record.bytes(), blackbox::kRecordSize) == blackbox::kRecordSize;
    putProcessStreams(w, pid, haveRecord ? record.bytes() : nullptr);
    const bool ok = w.finish();
    // close can report a late write error, so it counts too. This dump is written straight to its
    // final name, so a failed one must be deleted.
    if (::close(fd) != 0 || !ok) {
        ::unlink(path);
        return 4;
    }
    return 0;
}

// Loads the whole file and checks each length before using it. out is reset only once the header
// is accepted, and a later false can leave it partly filled. Stream types it does not know are
// ignored.
bool readMinidump(const QString& path, DumpContents& out)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray all = file.readAll();
    if (all.size() < qsizetype(kHeaderBytes) || !all.startsWith("MVDUMP01"))
        return false;
    const auto* base = reinterpret_cast<const unsigned char*>(all.constData());
    const uint64_t total = uint64_t(all.size());
    uint32_t count = 0;
    std::memcpy(&count, base + 8, 4);
    if (count > kMaxStreams)
        return false;
    out = DumpContents();
    for (uint32_t s = 0; s < count; ++s) {
        Writer::Entry e;
        std::memcpy(&e, base + 16 + s * 24, sizeof e);
        // Comparing with what remains after the offset avoids overflow in offset + size. In a file
        // of 1,000 bytes, an entry at 900 with size 200 is refused because only 100 are left.
        if (e.offset > total || e.size > total - e.offset)
            return false;
        const unsigned char* p = base + e.offset;
        const unsigned char* end = p + e.size;
        // Copies n bytes and moves on only if that many remain in the stream, so a failed take
        // leaves p where it was.
        auto take = [&](void* to, size_t n) {
            if (size_t(end - p) < n)
                return false;
            std::memcpy(to, p, n);
            p += n;
            return true;
        };
        if (e.type == kStreamException) {
            // A short exception stream only leaves hasException false; the other streams are still
            // read. The 4 bytes stepped over are si_code.
            out.hasException = take(&out.code, 4) && take(&out.threadId, 4) && take(&out.address, 8)
                && take(&out.signal, 4) && p + 4 <= end && (p += 4, take(&out.faultAddress, 8));
        } else if (e.type == kStreamThreads) {
            uint32_t n = 0;
            if (!take(&n, 4))
                return false;
            // The count from the file reserves no memory. Each thread needs at least 24 bytes, so
            // a count that is too high soon runs out of data and fails.
            for (uint32_t t = 0; t < n; ++t) {
                DumpThread thread;
                uint32_t regs = 0;
                uint64_t size = 0;
                if (!take(&thread.id, 4) || !take(&regs, 4) || regs > 64)
                    return false;
                thread.registers.resize(regs);
                // The stack size is checked against the rest of the stream before assign copies
                // from it.
                if (!take(thread.registers.data(), regs * 8) || !take(&thread.stackStart, 8) || !take(&size, 8)
                    || size > uint64_t(end - p))
                    return false;
                thread.stack.assign(p, p + size);
                p += size;
                out.threads.push_back(std::move(thread));
            }
        } else if (e.type == kStreamMappings) {
            out.mappings.assign(reinterpret_cast<const char*>(p), e.size);
        } else if (e.type == kStreamBuildIds) {
            out.buildIds.assign(reinterpret_cast<const char*>(p), e.size);
        } else if (e.type == kStreamBlackbox) {
            out.blackbox.assign(p, end);
        }
    }
    return true;
}

} // namespace crash
