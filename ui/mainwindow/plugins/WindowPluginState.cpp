/*
 * Applies plug-in states for the window and passes them on to twins. applyPluginSettings fills an
 * ApplyHost with callbacks into the window and lets pluginstate::applySettings drive the work; the
 * syncTwins callback leads to syncPatchState, which does the copying. Both paths write through the
 * same replaceable writer.
 */
#include "ui/mainwindow/plugins/WindowPluginState.h"

#include "plugins/PluginStateEntries.h"
#include "ui/audiotools/PluginStateTransfer.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/tracks/PluginEditRebase.h"
#include "ui/mainwindow/tracks/WindowTracks.h"
#include "ui/plugins/InstanceNames.h"

#include <QApplication>
#include <QCursor>

namespace windowstate {

namespace {

bool write(std::int32_t id, const QByteArray& state)
{
    if (stateWriter())
        return stateWriter()(id, state);
    return engine::applyPluginState(id, reinterpret_cast<const std::uint8_t*>(state.constData()),
                                    std::int32_t(state.size()));
}

/** The window's tick with touches taken as the restore's own. */
void resample(MainWindow& w)
{
    // The old value is put back at the end, so a caller that has tracking suspended already keeps
    // it so.
    const bool was = w.parameterTrackingSuspended;
    w.parameterTrackingSuspended = true;
    tickWindowPluginEdits(w);
    w.parameterTrackingSuspended = was;
}

} // namespace

std::function<bool(std::int32_t, const QByteArray&)>& stateWriter()
{
    static std::function<bool(std::int32_t, const QByteArray&)> writer;
    return writer;
}

int syncPatchState(MainWindow& w, std::int32_t id, const QByteArray& state)
{
    // Twins are recorded in two tables, by tag and by clip key; both go into one list for the
    // copy.
    QList<std::pair<std::int32_t, std::int32_t>> links;
    for (const auto& l : std::as_const(w.twinTables.links))
        links.append({ l.source, l.twin });
    for (const auto& l : std::as_const(w.twinTables.clipTwins))
        links.append({ l.source, l.twin });
    const int given = pluginstate::copyToTwins(id, state, links, write);
    if (given > 0)
        resample(w);
    return given;
}

bool applyPluginSettings(MainWindow& w, std::int32_t id, const QByteArray& state)
{
    pluginstate::ApplyHost host;
    host.displayName = [](std::int32_t i) { return pluginui::instanceDisplayName(i); };
    host.showBusy = [&w](const QString& text) { w.statusText = text; };
    // Repaints and timers run for up to 30 ms; clicks and keys stay queued, so the user cannot act
    // in the middle of the apply.
    host.letPaint = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 30); };
    host.write = write;
    host.syncTwins = [&w](std::int32_t i, const QByteArray& s) { syncPatchState(w, i, s); };
    host.toast = [&w](const QString& text, int ms) {
        w.statusText = text;
        w.showToast(text, ms);
    };
    host.rebaseline = [&w](std::int32_t i, const QByteArray& s) { rebaseWindowPluginEdit(w, i, s); };
    host.resampleTouches = [&w] { resample(w); };
    // Read before the work starts: setRestoring(false) then leaves the flag set when an outer
    // restore had set it.
    const bool restoringBefore = w.restoringPlugin;
    host.setRestoring = [&w, restoringBefore](bool on) { w.restoringPlugin = on || restoringBefore; };
    // Override cursors stack, so each call with on needs one with off.
    host.waitCursor = [](bool on) {
        if (on)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QApplication::restoreOverrideCursor();
    };
    return pluginstate::applySettings(host, id, state);
}

} // namespace windowstate
