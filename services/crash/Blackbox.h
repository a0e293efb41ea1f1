#pragma once

// The blackbox record: a small in-memory ring of breadcrumb lines, a heartbeat
// field the hang watchdog compares with the clock, and the session state that
// tells a regular end from a crash. It exists only after installCrashHandling.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace blackbox {

/** Session states of the record. */
enum SessionState : int32_t {
    SessionRunning = 0,
    SessionCrashed = 1,
    SessionHung = 2,
    SessionEnded = 3, // a regular end
};

constexpr int kSlotCount = 256;
constexpr int kLineChars = 175;

struct Slot
{
    std::atomic<uint64_t> sequence { 0 }; // 0: never written
    int64_t timeMs = 0;
    uint64_t threadId = 0;
    char text[kLineChars + 1] = {};
};

struct Record
{
    std::atomic<int64_t> heartbeatMs { 0 };   // wall clock of the last GUI heartbeat
    std::atomic<int32_t> sessionState { SessionRunning };
    std::atomic<uint64_t> counter { 0 };      // breadcrumbs written so far
    Slot ring[kSlotCount];
};

/** The record, or null when crash handling is off. [[ any_thread ]] */
Record* record();

/** Creates the record (once). Called by installCrashHandling. */
Record* open();

/** Appends one breadcrumb line (printf-style, at most 175 characters).
    Does nothing without a record or with a null format. [[ any_thread ]] */
void note(const char* format, ...) __attribute__((format(printf, 1, 2)));

/** The same for a ready text. [[ any_thread ]] */
void noteText(const std::string& text);

/** Stores a context text (UTF-8, at most 24,575 bytes; longer texts are cut
    and end with a truncation line). Does nothing without a record. */
void setContext(const std::string& text);

/** The context text stored last (empty without a record). */
std::string context();

/** The breadcrumb texts still in the ring, oldest first. */
std::vector<std::string> lines();

} // namespace blackbox
