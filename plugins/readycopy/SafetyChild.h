#pragma once
// The child side of the ready-copy safety test: the phases it reaches, written
// as one JSON object into the result file the runner watches, and the calls it
// makes into the in-process VST3 host (tests replace them). [[ gui_thread ]]

#include <QString>

#include <cstdint>
#include <functional>

namespace readysafety {

/** Starts a child run: the result file, the plug-in and the clock of "ms". */
void beginChildRun(const QString& resultPath, const QString& pluginPath);

/** Writes {"phase", "ms", "done", "ok", "note", "plugin"} through a save file (the
    old file goes only once the new one is whole) and the load-timing line
    "safety: " + phase (+ " done ok" or " done FAILED" when done). */
void writePhase(const QString& phase, bool done, bool ok, const QString& note);

/** What the child asks of the engine and the VST3 host. */
struct ChildCalls {
    std::function<bool()> engineRunning;
    std::function<bool(const QString&)> requestCopy;      // urgent
    std::function<int(const QString&)> copyState;         // 0 none, 1 building, 2 built, 3 failed
    std::function<std::int32_t(const QString&)> loadPlugin;
    std::function<bool(std::int32_t)> instanceExists;
    std::function<void(std::int32_t)> removePlugin;
    std::function<void()> releaseAllCopies;
};

/** The calls in use: the engine's and the host's unless a test replaced them. */
ChildCalls& childCalls();

/** The waits of the child run in ms: build, instance, window, after close (tests shorten them). */
struct ChildWaits {
    int buildMs = 840000;
    int instanceMs = 60000;
    int windowMs = 5000;
    int closeMs = 1500;
};
ChildWaits& childWaits();

} // namespace readysafety
