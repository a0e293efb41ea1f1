#pragma once
// Fault handling shared by every back end that runs plug-in code inside the main
// program: the guarded call, the per-thread plug-in call stack, the process-wide
// faulted-plug-in list, the state-read fault list and the last load fault code.
//
// Threads: the call stack is thread-local; the two lists are written with an atomic
// fetch-and-add on the count followed by release stores of the entry, so the audio
// thread can record a fault without a lock. [[ any_thread ]] unless noted.

#include <cstdint>
#include <type_traits>
#include <utility>

using PluginId = std::int32_t;

/** Runs fn(context) under the fault guard. *outCode (when given) is set to 0, and to the
    exception code when a fault or C++ exception leaves fn; returns false then. Records,
    logs and quarantines nothing. */
bool callPluginGuarded(void (*fn)(void*), void* context, std::uint32_t* outCode);

/** Runs a callable (which makes exactly one call into plug-in code) under callPluginGuarded. */
template <class F>
bool callPluginGuardedFn(F&& f, std::uint32_t* outCode)
{
    using Fn = std::remove_reference_t<F>;
    return callPluginGuarded([](void* p) { (*static_cast<Fn*>(p))(); }, &f, outCode);
}

// Plug-in call stack of the calling thread.
void enterPluginCall(PluginId id);
void leavePluginCall();
bool isInPluginCall(PluginId id);
bool anyPluginCallActive();

/** Brackets a scope with enterPluginCall / leavePluginCall. */
class PluginCallScope
{
public:
    explicit PluginCallScope(PluginId id) { enterPluginCall(id); }
    ~PluginCallScope() { leavePluginCall(); }
    PluginCallScope(const PluginCallScope&) = delete;
    PluginCallScope& operator=(const PluginCallScope&) = delete;
};

/** Fault kinds of the faulted-plug-in list. */
enum PluginFaultKind : std::int32_t {
    kFaultStateLoad = 0,
    kFaultProcessing = 1,
    kFaultEditor = 2,
    kFaultOther = 3,
};

constexpr int kFaultListCapacity = 64;

void recordPluginFault(PluginId id, std::int32_t kind);
bool isPluginFaulted(PluginId id);
/** Kind of the first entry with that id, or -1. */
std::int32_t pluginFaultKind(PluginId id);
/** Number of faults recorded since start (keeps growing past the list's capacity). */
std::int32_t pluginFaultCount();

void recordStateReadFault(PluginId id);
bool hasStateReadFault(PluginId id);

/** The exception code of the last fault while loading (0 at start). [[ gui_thread ]] */
std::uint32_t lastLoadFaultCode();
/** Stores code, or 0xC0000005 when code is 0. [[ gui_thread ]] */
void setLastLoadFaultCode(std::uint32_t code);
