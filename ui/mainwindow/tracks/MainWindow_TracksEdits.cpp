// Edits made outside the window's own commands, recorded as undo steps: the
// mixer strips' mute, solo, volume, pan and width, and settings changed inside
// a plug-in's editor.
#include "ui/mainwindow/MainWindow.h"

#include "engine/Vst3EngineHooks.h"
#include "ui/audiotools/PluginStateBytes.h"
#include "ui/mainwindow/plugins/PluginEditWatch.h"
#include "ui/mainwindow/tracks/PluginEditRebase.h"
#include "ui/mainwindow/tracks/WindowTracks.h"
#include "ui/mixer/MixerStripState.h"
#include "ui/mixer/MixerView.h"

#include <QDateTime>
#include <QSet>

namespace {

const char* const kWatchName = "morvellanPluginEditWatch";

class WindowEditWatch : public QObject
{
public:
    explicit WindowEditWatch(QObject* parent) : QObject(parent) { setObjectName(QString::fromLatin1(kWatchName)); }
    PluginEditWatch watch;
    QSet<std::int32_t> watched;
};

WindowEditWatch* watchOf(MainWindow& w)
{
    auto* found = w.findChild<WindowEditWatch*>(QString::fromLatin1(kWatchName), Qt::FindDirectChildrenOnly);
    return found ? found : new WindowEditWatch(&w);
}

qint64 windowNow(const MainWindow& w) { return w.wallClockMs ? w.wallClockMs() : QDateTime::currentMSecsSinceEpoch(); }

} // namespace

void connectWindowMixerEdits(MainWindow& window)
{
    MixerView* mixer = window.mixerViewWidget.data();
    if (!mixer)
        return;
    MainWindow* w = &window;
    QObject::connect(mixer, &MixerView::channelMuteSoloEdited, w,
                     [w](int channel, bool solo, bool on) { noteWindowMuteSoloEdit(*w, channel, solo, on); });
    QObject::connect(mixer, &MixerView::channelParamEdited, w,
                     [w](int channel, int param, float before, float after, qulonglong gesture) {
                         // The master strip names itself by its own id; the records know it as -1.
                         const int c = channel == kMasterTrackId || channel < 0 ? -1 : channel;
                         if (before != after)
                             recordWindowMixerParamEdit(*w, c, param, before, after, gesture);
                     });
}

void watchWindowPluginEditor(MainWindow& window, std::int32_t id)
{
    if (id <= 0 || window.stateBaselines.contains(id))
        return;
    window.stateBaselines.insert(id, { pluginStateBytes(id), windowNow(window) });
}

void tickWindowPluginEdits(MainWindow& window)
{
    WindowEditWatch* state = watchOf(window);
    PluginEditWatch& watch = state->watch;
    // Every instance with a baseline (an editor was opened on it) is watched
    // from that baseline; one whose baseline went is no longer.
    for (auto it = state->watched.begin(); it != state->watched.end();) {
        if (window.stateBaselines.contains(*it)) {
            ++it;
        } else {
            watch.stop(*it);
            it = state->watched.erase(it);
        }
    }
    for (auto it = window.stateBaselines.cbegin(); it != window.stateBaselines.cend(); ++it)
        if (!watch.watching(it.key())) {
            watch.start(it.key(), it->bytes, it->takenAtMs);
            state->watched.insert(it.key());
        }
    const auto [count, touched] = window.parameterTouchCounter
        ? window.parameterTouchCounter()
        : std::pair<std::uint64_t, std::int32_t>(engine::parameterTouchCounter(), engine::lastTouchedPlugin());
    const qint64 now = windowNow(window);
    const bool restoring = window.parameterTrackingSuspended || window.restoringPlugin || window.applyingProject;
    for (std::int32_t id : watch.tick(count, touched, now, restoring)) {
        auto baseline = window.stateBaselines.find(id);
        if (baseline == window.stateBaselines.end())
            continue;
        if (auto change = watch.commit(id, pluginStateBytes(id), now)) {
            baseline->bytes = change->before;
            window.commitPluginStateChange(id);
        } else if (const PluginEditWatch::Record* record = watch.record(id)) {
            baseline->bytes = record->baseline; // settling, or set back
        }
    }
}

void rebaseWindowPluginEdit(MainWindow& window, std::int32_t id, const QByteArray& state)
{
    auto baseline = window.stateBaselines.find(id);
    if (baseline != window.stateBaselines.end())
        baseline->bytes = state;
    watchOf(window)->watch.rebase(id, state);
}

void MainWindow::pluginEditorClosed(std::int32_t id)
{
    WindowEditWatch* state = watchOf(*this);
    // An editor closed while it settles only moved its baseline; otherwise what
    // changed since the baseline is one step now.
    const PluginEditWatch::Record* record = state->watch.record(id);
    const bool settling = record && windowNow(*this) - record->watchedSince < PluginEditWatch::kSettleMs;
    if (!settling)
        commitPluginStateChange(id);
    stateBaselines.remove(id);
    state->watch.stop(id);
    state->watched.remove(id);
}
