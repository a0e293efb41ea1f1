#pragma once

// The blackbox record: one fixed-size file mapped for the whole life of the
// process. It says who the session was, how it is going (running, crashed,
// hung, ended), what is open and the last 256 notes. Being a shared mapping,
// its content reaches the disk even when the process is killed. The file is
// flock()ed while the process lives; a record whose lock can be taken belongs
// to a session that is over.

#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace blackbox {

/** Session states of the record. */
enum SessionState : uint32_t {
    SessionRunning = 0,
    SessionCrashed = 1,
    SessionHung = 2,
    SessionEnded = 3, // a regular end
};

constexpr int kBuild = 22;
constexpr int kSlotCount = 256;
constexpr int kLineChars = 175;
constexpr uint32_t kRecordSize = 74536;
constexpr uint32_t kContextBytes = 24576;

struct NoteSlot
{
    int64_t timeMs;   // 0 while empty or being written
    uint32_t thread;
    int32_t sequence;
    char text[kLineChars + 1];
};

/** The file layout, little-endian, byte for byte. */
struct Record
{
    char magic[8];          // "MVBBOX01"
    uint32_t version;       // 1
    uint32_t size;          // kRecordSize
    uint32_t build;
    uint32_t processId;
    int64_t startMs;
    int64_t heartbeatMs;    // 0 until the first GUI heartbeat
    uint32_t state;         // SessionState
    uint32_t uiThread;
    uint32_t exceptionCode;
    uint32_t reserved;
    uint64_t exceptionAddress;
    uint64_t faultOffset;
    char module[128];
    char dumpPath[520];
    char versionText[64];
    uint32_t noteCounter;
    uint32_t contextLength; // 0 while the context is replaced
    int64_t contextMs;
    uint32_t longestStallSeconds;
    uint32_t stallCount;
    char context[kContextBytes];
    NoteSlot notes[kSlotCount];
};

static_assert(sizeof(NoteSlot) == 192);
static_assert(offsetof(NoteSlot, thread) == 8 && offsetof(NoteSlot, sequence) == 12
              && offsetof(NoteSlot, text) == 16);
static_assert(offsetof(Record, version) == 8 && offsetof(Record, size) == 12 && offsetof(Record, build) == 16
              && offsetof(Record, processId) == 20 && offsetof(Record, startMs) == 24
              && offsetof(Record, heartbeatMs) == 32 && offsetof(Record, state) == 40
              && offsetof(Record, uiThread) == 44 && offsetof(Record, exceptionCode) == 48
              && offsetof(Record, reserved) == 52 && offsetof(Record, exceptionAddress) == 56
              && offsetof(Record, faultOffset) == 64 && offsetof(Record, module) == 72
              && offsetof(Record, dumpPath) == 200 && offsetof(Record, versionText) == 720
              && offsetof(Record, noteCounter) == 784 && offsetof(Record, contextLength) == 788
              && offsetof(Record, contextMs) == 792 && offsetof(Record, longestStallSeconds) == 800
              && offsetof(Record, stallCount) == 804 && offsetof(Record, context) == 808
              && offsetof(Record, notes) == 25384);
static_assert(sizeof(Record) == kRecordSize);

/** The live record, or null when none is open. [[ any_thread ]] */
Record* current();
/** Same as current(). */
Record* record();

/** Creates, maps and locks the session's record in the crash folder; true when
    one is (already) open. [[ gui_thread ]] */
bool open();

/** Full path of the live record's file (empty without one). */
const char* currentPath();

/** Appends one note (printf-style, cut to 175 bytes). Does nothing without a
    record or with a null format. No allocation, no lock. [[ any_thread ]] */
void note(const char* format, ...) __attribute__((format(printf, 1, 2)));

/** The same for a ready text. [[ any_thread ]] */
void noteText(const std::string& text);

/** The GUI heartbeat: stores the current time. [[ gui_thread ]] */
void heartbeat();

/** Stores the context text (UTF-8; from 24,576 bytes on, cut with a marker). */
void setContext(const std::string& text);

/** The context text stored last (empty without a record). */
std::string context();

/** The complete note texts still in the ring, oldest first. */
std::vector<std::string> lines();

/** A regular end: running or hung becomes ended. */
void markEnded();

/** Milliseconds since the epoch as "yyyy-MM-dd HH:mm:ss" local time; "?" below 1. */
QString formatTime(int64_t ms);

/** Milliseconds since 1970 from the system clock. [[ any_thread ]] */
int64_t nowMs();

/** The operating system's id of the calling thread. [[ any_thread ]] */
uint32_t threadId();

/** A record read back from a file. */
struct Session
{
    QString path;
    std::vector<unsigned char> bytes; // kRecordSize
    QString kind;                     // "exit", "crash", "hang" or empty
    int64_t endMs = 0;
    const Record& record() const { return *reinterpret_cast<const Record*>(bytes.data()); }
};

/** True when `path` holds a process's record whose process still runs (its
    lock is held). */
bool recordInUse(const QString& path);

/** A plug-in operation in progress: its opening and closing marks in the notes
    let the next start charge a crash to it. */
class PluginScope
{
public:
    PluginScope(const QString& phase, const QString& path, const QString& stockUid, const QString& auId,
                const QString& name);
    ~PluginScope();
    PluginScope(const PluginScope&) = delete;
    PluginScope& operator=(const PluginScope&) = delete;

private:
    uint32_t m_id = 0;
};

} // namespace blackbox

/** Reads a record file; false when it is short or not a record. */
bool readBlackboxRecord(const QString& path, blackbox::Session& session);
