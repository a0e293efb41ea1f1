#pragma once
// How the window starts the extension runtime: the host (a later layer) fills
// these at start-up; empty ones do nothing. [[ gui_thread ]]

#include <QString>
#include <QStringList>

#include <functional>

class QObject;

namespace extruntime {

struct Counts {
    int loaded = 0;
    int failed = 0;
};

using FailureReporter = std::function<void(const QString& packageId, const QString& message)>;
using Reloaded = std::function<void(const QString& packageId, bool ok, const QStringList& files)>;

struct Hooks {
    /** Starts the scripts of every active package. */
    std::function<Counts(const FailureReporter&)> startActive;
    /** Makes and starts the live-reload watcher as a child of `parent`. */
    std::function<QObject*(QObject* parent, const Reloaded&)> startLiveReload;
};

Hooks& hooks();
/** A runtime was installed: windows start it once they run. */
bool available();

} // namespace extruntime
