// Starting the active packages' scripts, and handing the window the runtime's
// start and live reload.

#include "extensions/scripting/ExtensionRuntime.h"

#include "extensions/scripting/ExtensionLiveReload.h"
#include "extensions/scripting/SkinScriptHost.h"
#include "ui/mainwindow/extensions/ExtensionRuntime.h"
#include "ui/mixer/MixerParameterEvents.h"
#include "ui/skin/SkinScriptSide.h"
#include "ui/timeline/TimelineView.h"

namespace Scripts {

// Starts the scripts of usable packages and connects the window, timeline and mixer to the script
// host through callbacks. startActiveExtensions() counts loads and failures, and a failed package
// does not stop the next one. installRuntimeHooks() stores that function and a live reload factory
// in the window's hooks, then routes timeline and mixer events to Host::runHook(). Both event
// sources also get a callback that tests a bit of hookMask, so they can ask whether an event is
// wanted.
extruntime::Counts startActiveExtensions(const std::function<void(const QString&, const QString&)>& reportFailure)
{
    extruntime::Counts counts;
    if (!skinparts::scriptingEnabled() || Packages::inSafeMode())
        return counts;
    bool outputOpened = false;
    for (const Packages::Package& p : scanPackages()) {
        if (!p.payloads.contains(QStringLiteral("scripts")) || !p.usable())
            continue;
        // The MIDI output is opened before the first package only.
        const LoadResult r = activatePackageScripts(p, !outputOpened);
        outputOpened = true;
        if (r.ok) {
            ++counts.loaded;
        } else {
            ++counts.failed;
            if (reportFailure)
                reportFailure(p.id, r.message);
        }
    }
    return counts;
}

void installRuntimeHooks()
{
    extruntime::Hooks& h = extruntime::hooks();
    h.startActive = [](const extruntime::FailureReporter& report) { return startActiveExtensions(report); };
    h.startLiveReload = [](QObject* parent, const extruntime::Reloaded& reloaded) -> QObject* {
        // The parent owns the watcher as a QObject child. The first poll comes from the event loop
        // one interval after start().
        auto* watcher = new ExtensionLiveReload::Watcher(parent);
        watcher->onReloaded = reloaded;
        watcher->timer.start();
        return watcher;
    };
    // The timeline's selection and clip events.
    timelinehooks::listens() = [](int kind) {
        // The range check comes first because shifting 1u by a negative amount or by 32 and more
        // is undefined. Kind 5, for example, tests the bit with value 32.
        return kind >= 0 && kind < 32 && (switches().hookMask & (1u << unsigned(kind))) != 0;
    };
    timelinehooks::run() = [](const QString&, int kind, const QVariantMap& payload) {
        Host::instance().runHook(kind, payload);
    };
    // The mixer's channel parameters.
    mixerevents::setParameterSink(
        [](const QVariantMap& payload) { Host::instance().runHook(ParameterChanged, payload); },
        [] { return (switches().hookMask & (1u << ParameterChanged)) != 0; });
}

} // namespace Scripts
