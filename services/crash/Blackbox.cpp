#include "services/crash/Blackbox.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <pthread.h>

namespace blackbox {
namespace {

std::atomic<Record*> g_record { nullptr };
std::mutex g_contextMutex;
std::string g_context;

int64_t nowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void write(const char* text)
{
    Record* r = record();
    if (!r)
        return;
    const uint64_t seq = r->counter.fetch_add(1, std::memory_order_relaxed) + 1;
    Slot& slot = r->ring[(seq - 1) % kSlotCount];
    slot.sequence.store(0, std::memory_order_relaxed);
    slot.timeMs = nowMs();
    slot.threadId = static_cast<uint64_t>(pthread_self());
    std::strncpy(slot.text, text, kLineChars);
    slot.text[kLineChars] = '\0';
    slot.sequence.store(seq, std::memory_order_release);
}

} // namespace

Record* record()
{
    return g_record.load(std::memory_order_acquire);
}

Record* open()
{
    static Record instance;
    g_record.store(&instance, std::memory_order_release);
    return &instance;
}

void note(const char* format, ...)
{
    if (!format || !record())
        return;
    char buffer[kLineChars + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    write(buffer);
}

void noteText(const std::string& text)
{
    write(text.c_str());
}

void setContext(const std::string& text)
{
    if (!record())
        return;
    constexpr size_t kMax = 24575;
    static const std::string cut = "\n[context truncated]";
    std::lock_guard lock(g_contextMutex);
    if (text.size() <= kMax)
        g_context = text;
    else
        g_context = text.substr(0, kMax - cut.size()) + cut;
}

std::string context()
{
    std::lock_guard lock(g_contextMutex);
    return g_context;
}

std::vector<std::string> lines()
{
    std::vector<std::string> out;
    Record* r = record();
    if (!r)
        return out;
    const uint64_t count = r->counter.load(std::memory_order_acquire);
    const uint64_t first = count > kSlotCount ? count - kSlotCount + 1 : 1;
    for (uint64_t seq = first; seq <= count; ++seq) {
        const Slot& slot = r->ring[(seq - 1) % kSlotCount];
        if (slot.sequence.load(std::memory_order_acquire) == seq)
            out.emplace_back(slot.text);
    }
    return out;
}

} // namespace blackbox
