/*
 * Sends diagnostic lines to a replaceable sink, or to stderr, flushed line by line.
 */
#include "engine/core/DebugOut.h"

#include <cstdio>
#include <mutex>

namespace engine {
namespace {
std::mutex g_sinkMutex;
DebugSink g_sink = nullptr;
void* g_sinkUser = nullptr;
}

void debugOut(const char* line)
{
    if (!line)
        return;
    // The sink runs with this mutex held, so it must not call debugOut or setDebugSink itself. In
    // return, the old sink is no longer running once setDebugSink returns.
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    if (g_sink) {
        g_sink(line, g_sinkUser);
        return;
    }
    std::fputs(line, stderr);
    std::fflush(stderr);
}

void setDebugSink(DebugSink sink, void* user)
{
    std::lock_guard<std::mutex> lock(g_sinkMutex);
    g_sink = sink;
    g_sinkUser = user;
}

} // namespace engine
