/*
 * Keeps a session's notes, heartbeat and context in a memory-mapped, locked file, and reads such
 * files back after the session is over. open() fills the mapping and then publishes its pointer
 * through g_record; the writers and readers fetch that pointer with current() and do nothing while
 * it is null. Notes go through note() into a ring of slots, where a slot's timeMs tells whether
 * its text is complete. PluginScope brackets an operation with two notes, and readBlackboxRecord()
 * judges from the stored state how the session went.
 */
#include "services/crash/Blackbox.h"

#include "plugins/load/CrashKeys.h"
#include "services/crash/CrashFolders.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace blackbox {
namespace {

std::atomic<Record*> g_record { nullptr };
int g_fd = -1;
char g_path[1024];
uint32_t g_scopeCounter = 0;
const char kMagic[8] = { 'M', 'V', 'B', 'B', 'O', 'X', '0', '1' };
const char kCutMarker[] = "\n[... context truncated ...]\n";

// Writes a note into the next ring slot without a lock. The caller hands over a buffer of at least
// kLineChars + 1 bytes, since the copy has a fixed size.
void store(const char* text)
{
    Record* r = current();
    if (!r)
        return;
    // Concurrent callers get different numbers, and the low eight bits pick the slot: number 300
    // lands in slot 300 & 255 = 44 and replaces note 44.
    const uint32_t sequence = std::atomic_ref<uint32_t>(r->noteCounter).fetch_add(1, std::memory_order_relaxed);
    NoteSlot& slot = r->notes[sequence & 0xFF];
    // Zero marks the slot as being written, and the fence keeps the new text from becoming visible
    // ahead of that mark.
    std::atomic_ref<int64_t>(slot.timeMs).store(0, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    std::memcpy(slot.text, text, sizeof slot.text);
    slot.text[kLineChars] = 0;
    slot.thread = threadId();
    slot.sequence = int32_t(sequence);
    // Stored last with release order, so that a reader who sees a time above zero also sees the
    // finished text.
    std::atomic_ref<int64_t>(slot.timeMs).store(nowMs(), std::memory_order_release);
}

} // namespace

int64_t nowMs()
{
    struct timespec ts;
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

namespace {
thread_local uint32_t t_threadId = 0;
// A fork copies the cached id into the child, whose thread has another id; clearing it there makes
// the next call ask again.
void forgetThreadId() { t_threadId = 0; }
} // namespace

uint32_t threadId()
{
    // Asked once per thread: a system call is too slow for every note.
    if (t_threadId == 0) {
        static const bool registered = ::pthread_atfork(nullptr, nullptr, forgetThreadId) == 0;
        (void)registered;
        t_threadId = uint32_t(::syscall(SYS_gettid));
    }
    return t_threadId;
}

Record* current()
{
    return g_record.load(std::memory_order_acquire);
}

Record* record()
{
    return current();
}

const char* currentPath()
{
    return current() ? g_path : "";
}

bool open()
{
    if (current())
        return true;
    char folder[900];
    if (!crash::nativeCrashFolder(folder, sizeof folder))
        return false;
    const int64_t start = nowMs();
    char path[sizeof g_path];
    std::snprintf(path, sizeof path, "%s/blackbox-%lu-%lld.bin", folder, (unsigned long)::getpid(), (long long)start);
    const int fd = ::open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // The exclusive lock is what recordInUse() tests. It lasts as long as the descriptor stays
    // open, so after success fd is kept in g_fd and not closed.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ftruncate(fd, kRecordSize) != 0) {
        ::close(fd);
        ::unlink(path);
        return false;
    }
    void* map = ::mmap(nullptr, kRecordSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED) {
        ::close(fd);
        ::unlink(path);
        return false;
    }
    auto* r = static_cast<Record*>(map);
    // Clears everything behind startMs (offset 24, 8 bytes), so the state begins as
    // SessionRunning, which is 0, and the note slots begin empty.
    std::memset(reinterpret_cast<char*>(r) + 32, 0, kRecordSize - 32);
    r->version = 1;
    std::memcpy(r->magic, kMagic, sizeof kMagic);
    r->size = kRecordSize;
    r->build = kBuild;
    r->processId = uint32_t(::getpid());
    r->startMs = start;
    r->uiThread = threadId();
    std::snprintf(r->versionText, sizeof r->versionText, "%d.%d.%d.%d %s", 2027, 0, 0, 0, "Beta");
    g_fd = fd;
    std::memcpy(g_path, path, sizeof g_path);
    // Published after the fields and g_path are filled, because other threads may use the record
    // as soon as the pointer is visible.
    g_record.store(r, std::memory_order_release);
    return true;
}

void note(const char* format, ...)
{
    if (!format || !current())
        return;
    char buffer[kLineChars + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    store(buffer);
}

void noteText(const std::string& text)
{
    // The text is passed as an argument, so a percent sign in it is not taken for a format.
    if (current())
        note("%s", text.c_str());
}

void heartbeat()
{
    if (Record* r = current())
        std::atomic_ref<int64_t>(r->heartbeatMs).store(nowMs(), std::memory_order_relaxed);
}

void setContext(const std::string& text)
{
    Record* r = current();
    if (!r)
        return;
    // Length 0 hides the old text while it is overwritten; the new length is stored last.
    std::atomic_ref<uint32_t>(r->contextLength).store(0, std::memory_order_release);
    size_t length = text.size();
    if (length < kContextBytes) {
        std::memcpy(r->context, text.data(), length);
    } else {
        // The marker has 29 bytes, so the head keeps 24576 - 1 - 29 = 24546 bytes and the stored
        // text is 24575 bytes long.
        const size_t head = kContextBytes - 1 - (sizeof kCutMarker - 1);
        std::memcpy(r->context, text.data(), head);
        std::memcpy(r->context + head, kCutMarker, sizeof kCutMarker - 1);
        length = kContextBytes - 1;
    }
    std::atomic_ref<int64_t>(r->contextMs).store(nowMs(), std::memory_order_relaxed);
    std::atomic_ref<uint32_t>(r->contextLength).store(uint32_t(length), std::memory_order_release);
}

std::string context()
{
    Record* r = current();
    if (!r)
        return {};
    const uint32_t length = std::atomic_ref<uint32_t>(r->contextLength).load(std::memory_order_acquire);
    return std::string(r->context, std::min(length, kContextBytes));
}

std::vector<std::string> lines()
{
    std::vector<std::string> out;
    Record* r = current();
    if (!r)
        return out;
    std::vector<const NoteSlot*> complete;
    for (const NoteSlot& slot : r->notes)
        if (std::atomic_ref<int64_t>(const_cast<int64_t&>(slot.timeMs)).load(std::memory_order_acquire) > 0)
            complete.push_back(&slot);
    // Slots lie in ring order: after 300 notes slot 0 holds number 256 while slot 44 still holds
    // number 44. Sorting by number restores the order of writing.
    std::sort(complete.begin(), complete.end(),
              [](const NoteSlot* a, const NoteSlot* b) { return uint32_t(a->sequence) < uint32_t(b->sequence); });
    for (const NoteSlot* slot : complete)
        out.emplace_back(slot->text, strnlen(slot->text, sizeof slot->text));
    return out;
}

void markEnded()
{
    Record* r = current();
    if (!r)
        return;
    std::atomic_ref<uint32_t> state(r->state);
    uint32_t seen = state.load();
    // A failed exchange reloads seen, so the loop checks the state again and leaves a crashed
    // record as it is.
    while ((seen == SessionRunning || seen == SessionHung) && !state.compare_exchange_weak(seen, SessionEnded)) {
    }
}

QString formatTime(int64_t ms)
{
    if (ms < 1)
        return QStringLiteral("?");
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

bool recordInUse(const QString& path)
{
    const QByteArray file = QFile::encodeName(path);
    const int fd = ::open(file.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The shared request fails at once while the owner holds its exclusive lock; if it is granted,
    // closing the file gives it back.
    const bool busy = ::flock(fd, LOCK_SH | LOCK_NB) != 0;
    ::close(fd);
    return busy;
}

PluginScope::PluginScope(const QString& phase, const QString& path, const QString& stockUid, const QString& auId,
                         const QString& name)
{
    if (!current())
        return;
    // Counting starts at 1, which leaves 0 to tell the destructor that no opening note was made.
    m_id = ++g_scopeCounter;
    const QString shown = !auId.isEmpty() ? auId : !stockUid.isEmpty() ? stockUid : QFileInfo(path).fileName();
    note("plugin> %u %s %s %s %s | %s", m_id, phase.toUtf8().constData(),
         crash::pluginFormat(path, stockUid, auId).toLatin1().constData(),
         crash::keyHash(crash::pluginKey(path, stockUid, auId)).toLatin1().constData(),
         shown.left(60).toUtf8().constData(), name.left(60).toUtf8().constData());
}

PluginScope::~PluginScope()
{
    if (m_id != 0 && current())
        note("plugin< %u", m_id);
}

} // namespace blackbox

bool readBlackboxRecord(const QString& path, blackbox::Session& session)
{
    using namespace blackbox;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < kRecordSize)
        return false;
    std::vector<unsigned char> bytes(kRecordSize);
    if (file.read(reinterpret_cast<char*>(bytes.data()), kRecordSize) != kRecordSize)
        return false;
    auto& r = *reinterpret_cast<Record*>(bytes.data());
    if (std::memcmp(r.magic, "MVBBOX01", 8) != 0 || r.version != 1 || r.size != kRecordSize)
        return false;
    // These bytes come from a file, so the strings get a terminator before they are used as text.
    r.module[sizeof r.module - 1] = 0;
    r.dumpPath[sizeof r.dumpPath - 1] = 0;
    r.versionText[sizeof r.versionText - 1] = 0;
    session.path = path;
    switch (r.state) {
    // A record still marked running got neither a crash entry nor a regular end, so the process
    // vanished without either.
    case SessionRunning: session.kind = QStringLiteral("exit"); break;
    case SessionCrashed: session.kind = QStringLiteral("crash"); break;
    case SessionHung: session.kind = QStringLiteral("hang"); break;
    default: session.kind.clear(); break;
    }
    // The end is taken from the last sign of life, the heartbeat or the newest note; without both,
    // the start time stands in.
    int64_t end = r.heartbeatMs;
    for (const NoteSlot& slot : r.notes)
        end = std::max(end, slot.timeMs);
    session.endMs = end > 0 ? end : r.startMs;
    session.bytes = std::move(bytes);
    return true;
}
