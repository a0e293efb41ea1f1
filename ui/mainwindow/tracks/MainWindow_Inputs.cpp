// MainWindow: track inputs, arming and monitoring: the loopback masks and the
// live feed of the input UIs, the remembered choice per interface, arming and
// input changes pushed to the device layer, the listen button and its menu,
// a plug-in's request to hear the input, and the small track queries.
#include "engine/devices/AudioDevices.h"
#include "engine/devices/DeviceInput.h"

#include "ui/mainwindow/MainWindow.h"

#include "app/core/WorkflowState.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/mainwindow/tracks/TrackInputPopup.h"
#include "ui/mixer/MixerView.h"
#include "ui/plugins/InstanceNames.h"
#include "ui/theme/control_kit.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackHeaderWidget.h"

#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScreen>
#include <QSettings>

#include <algorithm>
#include <bit>

using recinput::Route;

namespace {

constexpr int kSimpleWorkflow = 2;

// Returned by value although QSettings can't be copied: this relies on C++17 building the object
// straight in the caller, so it has to stay a single prvalue return.
QSettings userSettings() { return QSettings(QStringLiteral("Morvellan"), QStringLiteral("Morvellan")); }

bool indexOk(int track) { return track >= 0 && track < TrackInputState::kTracks; }

QString ms(double v) { return QString::number(v, 'f', 1); }

} // namespace

// ---------------------------------------------------------------- choices and the feed

int MainWindow::inputChannelsNow() const
{
    const int n = inputs.simulated ? inputs.simulatedChannels : audiodev::inputChannelCount();
    return std::max(n, 0);
}

// Test levels stand in for the device here. The channel count is clamped before the copy, so peaks
// must hold at least that many values; a null pointer leaves the levels at zero.
void MainWindow::setSimulatedInputs(bool on, int channels, const float* peaks)
{
    inputs.simulated = on;
    inputs.simulatedChannels = std::clamp(channels, 0, TrackInputState::kChannels);
    inputs.simulatedPeaks.fill(0.0f);
    if (peaks)
        std::copy(peaks, peaks + inputs.simulatedChannels, inputs.simulatedPeaks.begin());
}

// Bit i is set when input i carries the computer's own sound. Names are scanned again when the
// device generation or the channel count changes; otherwise the cached masks are returned.
// Simulated inputs report no loopback.
std::uint64_t MainWindow::inputsLoopbackMask()
{
    if (inputs.simulated)
        return 0;
    const std::uint64_t generation = audiodev::deviceGeneration();
    const int n = std::min(inputChannelsNow(), TrackInputState::kChannels);
    // The two masks are combined at the return, not in the cache, so a bit added to learnedMask
    // shows at once without another name scan.
    if (generation == inputs.maskGeneration && n == inputs.maskChannels)
        return inputs.nameMask | inputs.learnedMask;
    inputs.maskGeneration = generation;
    inputs.maskChannels = n;
    inputs.nameMask = 0;
    // What was learned belongs to the previous device or channel layout, so it is dropped together
    // with the listening history; otherwise old bits would mark unrelated channels.
    inputs.learnedMask = 0;
    inputs.silentSeconds.fill(0.0f);
    inputs.heardWhileSounding.fill(false);
    char name[64];
    for (int i = 0; i < n; ++i)
        if (audiodev::inputChannelName(i, name, int(sizeof name)) && looksLikeLoopback(QString::fromLocal8Bit(name)))
            inputs.nameMask |= std::uint64_t(1) << i;
    return inputs.nameMask | inputs.learnedMask;
}

int MainWindow::physicalInputCount()
{
    const int n = std::min(inputChannelsNow(), TrackInputState::kChannels);
    const std::uint64_t mask = inputsLoopbackMask();
    // Shifting a 64-bit value by 64 is undefined, hence the separate case. With 4 inputs the used
    // bits are 16 - 1 = 15; if the mask marks inputs 2 and 3, two bits are counted and 4 - 2 = 2
    // inputs remain.
    const std::uint64_t used = n >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << n) - 1;
    return n - std::popcount(mask & used);
}

// One loopback channel is enough to mark the whole route, so a stereo route with a single marked
// side counts. A route that doesn't fit the present channels answers false.
bool MainWindow::routeHasLoopback(Route route)
{
    const int n = std::min(inputChannelsNow(), TrackInputState::kChannels);
    if (!recinput::routeFits(route, n))
        return false;
    const std::uint64_t mask = inputsLoopbackMask();
    for (int c = route.first; c < route.first + route.count; ++c)
        if (mask & (std::uint64_t(1) << c))
            return true;
    return false;
}

QString MainWindow::inputDeviceLabel() const
{
    if (inputs.simulated)
        return QStringLiteral("Focusrite USB ASIO");
    return QString::fromStdString(audiodev::inputDeviceLabel());
}

// The feed is a set of callbacks that read the window's state when called, so an open popup
// follows device and level changes. They hold a plain pointer to the window, so the feed must not
// be used after the window is gone.
recinputui::Feed MainWindow::inputFeed()
{
    recinputui::Feed f;
    MainWindow* w = this;
    f.channelCount = [w] { return std::min(w->inputChannelsNow(), TrackInputState::kChannels); };
    f.peaks = [w] { return w->inputs.allLevels.data(); };
    f.autoRoute = [w] { return w->inputs.autoRoute; };
    f.channelName = [w](int channel) {
        char name[64];
        if (w->inputs.simulated || !audiodev::inputChannelName(channel, name, int(sizeof name)))
            return QString();
        return QString::fromLocal8Bit(name);
    };
    f.isLoopback = [w](int channel) {
        // The range test comes before the shift, since shifting by a negative amount or by 64 and
        // more is undefined.
        return channel >= 0 && channel < 64 && (w->inputsLoopbackMask() & (std::uint64_t(1) << channel));
    };
    f.realInputCount = [w] { return w->physicalInputCount(); };
    return f;
}

int MainWindow::trackInputChoice(int track) const
{
    // 0 stands for an input picked automatically. setTrackInput removes the entry for 0 instead of
    // storing it, so a missing entry and an automatic choice read the same.
    return inputs.choices.value(track, 0);
}

// An invalid QVariant means nothing usable is stored for this device: no entry, text that isn't a
// number, or a code isValidChoice refuses. Callers test isValid() rather than comparing with 0,
// which is itself a choice.
QVariant MainWindow::rememberedInputChoice() const
{
    const QVariant v = userSettings().value(inputChoiceKey(inputDeviceLabel()));
    if (!v.isValid())
        return {};
    bool ok = false;
    const int code = v.toInt(&ok);
    if (!ok || !recinput::isValidChoice(code))
        return {};
    return code;
}

void MainWindow::rememberInputChoice(int code)
{
    userSettings().setValue(inputChoiceKey(inputDeviceLabel()), code);
}

QString MainWindow::inputTrackName(int track) const
{
    if (track >= 0 && track < trackHeaders.size() && trackHeaders[track])
        return trackHeaders[track]->displayName();
    return QStringLiteral("Track %1").arg(track + 1);
}

// ---------------------------------------------------------------- arming, input and monitoring

void MainWindow::setTrackArmed(int track, bool armed)
{
    if (!indexOk(track))
        return;
    if (armed) {
        // The set is updated before the calls at the end, because applyMonitoring reads it to
        // decide whether the track may be heard.
        armedTracks.insert(track);
    } else {
        armedTracks.remove(track);
        // Disarming ends a plug-in's claim on the track. If the entry stayed, a track the user
        // arms again later would be disarmed when that plug-in stops listening.
        inputs.pluginArmed.remove(track);
    }
    TrackHeaderWidget* header = track < trackHeaders.size() ? trackHeaders[track].data() : nullptr;
    if (header)
        header->setArmed(armed);
    if (mixerViewWidget)
        mixerViewWidget->setStripArmed(track, armed);
    ++inputs.stateRevision;
    inputs.wrongInputTold.remove(track);
    if (!armed) {
        if (header) {
            header->setInputLabel(QString());
            inputs.chipKeys[track] = 0;
            header->setMonitor(-1, false);
        }
        clippedInputs.remove(track);
        // The input levels are shared by all tracks, so they are cleared once no track is armed
        // and nothing else is watching. This comes before the route is pushed, so an automatic
        // track is then resolved with the cleared automatic route.
        if (armedTracks.isEmpty() && inputs.watchers == 0)
            resetInputMeters();
    }
    pushTrackInputRoute(track);
    applyMonitoring(track);
}

// Stores the choice, then sends the route and the monitoring mode to the engine. The status texts,
// the remembered choice and the modified flag belong to user actions, so a call with userAction
// false changes none of them.
void MainWindow::setTrackInput(int track, int code, bool userAction)
{
    if (!indexOk(track) || !recinput::isValidChoice(code))
        return;
    // Read before the map changes, so that picking the same input again doesn't mark the project
    // as modified.
    const int previous = trackInputChoice(track);
    if (code == 0)
        inputs.choices.remove(track);
    else
        inputs.choices.insert(track, code);
    inputs.wrongInputTold.remove(track);
    pushTrackInputRoute(track);
    applyMonitoring(track);
    if (userAction) {
        if (trackMonitoring.value(track).mode != 0 && routeHasLoopback(recinput::choiceToInput(code)))
            flashStatus(QStringLiteral("Monitoring is off on this track while it records Loopback: it would feed back "
                                       "into itself"));
        // An existing memory for this device is updated, but none is started here. Going back to
        // automatic removes the key, and later picks then leave it absent until
        // rememberInputChoice is called from elsewhere.
        if (rememberedInputChoice().isValid()) {
            if (code != 0)
                rememberInputChoice(code);
            else
                userSettings().remove(inputChoiceKey(inputDeviceLabel()));
        }
        if (code != previous)
            projectModified = true;
        if (!armedTracks.contains(track)) {
            const QString name = inputTrackName(track);
            if (code != 0)
                flashStatus(QStringLiteral("Input set: %1 will show on %2 when it is armed")
                                .arg(routingChoiceLabel(recinput::choiceToInput(code), physicalInputCount()), name));
            else
                flashStatus(QStringLiteral("%1 will pick its input by itself when armed").arg(name));
        }
    }
    pollInputWarnings();
}

// Modes are 0 for silent, 1 for the plain input and 2 for the input through the track's effects;
// other values are clamped. A user's request to hear a loopback input is refused before anything
// is stored.
void MainWindow::setTrackMonitoring(int track, int mode, bool userChange)
{
    if (!indexOk(track))
        return;
    mode = std::clamp(mode, 0, 2);
    if (userChange && mode != 0 && routeHasLoopback(recinput::choiceToInput(trackInputChoice(track)))) {
        flashStatus(QStringLiteral("This track records the computer's own sound, so it can't be heard while armed "
                                   "(it would feed back)"));
        return;
    }
    // The wish is stored even when the track isn't armed; applyMonitoring decides what the engine
    // gets. That is why the text below can ask the user to arm the track first.
    trackMonitoring[track].mode = mode;
    applyMonitoring(track);
    if (!userChange || !engineStatusLabel)
        return;
    const QString name = inputTrackName(track);
    if (mode != 0 && !armedTracks.contains(track))
        engineStatusLabel->setText(QStringLiteral("Arm the track (R) to hear its input"));
    else if (mode != 0)
        engineStatusLabel->setText(QStringLiteral("You hear %1%2 (%3 ms)")
                                       .arg(name, mode == 2 ? QStringLiteral(" through its effects") : QString(),
                                            ms(engine::trackMonitorLatencyMs(track))));
    else
        engineStatusLabel->setText(QStringLiteral("You no longer hear %1's input").arg(name));
}

// Sends the engine the mode that may be heard now and leaves the stored one alone. A track stored
// with mode 2 but not armed sends 0; arming it calls this again and sends 2. A chosen loopback
// input also sends 0, to prevent feedback.
void MainWindow::applyMonitoring(int track)
{
    if (!indexOk(track))
        return;
    int mode = trackMonitoring.value(track).mode;
    if (!armedTracks.contains(track) || routeHasLoopback(recinput::choiceToInput(trackInputChoice(track))))
        mode = 0;
    engine::setTrackMonitorMode(track, mode);
    refreshTrackListenButton(track);
}

void MainWindow::pushTrackInputRoute(int track)
{
    if (!indexOk(track))
        return;
    // While a take runs, a track with a captured route keeps that route, so a new choice can't
    // change the source in the middle of the recording. The new choice stays in the map and is
    // used by the next push after the take.
    if (recordingAudio && inputs.captureRoutes.contains(track)) {
        engine::setTrackInputSelector(track, inputs.captureRoutes.value(track));
        return;
    }
    const Route r = resolveInputRoute(trackInputChoice(track), inputs.autoRoute,
                                      std::min(inputChannelsNow(), TrackInputState::kChannels));
    engine::setTrackInputSelector(track, recinput::routeCode(r));
}

void MainWindow::refreshTrackListenButton(int track)
{
    TrackHeaderWidget* header = track >= 0 && track < trackHeaders.size() ? trackHeaders[track].data() : nullptr;
    if (!header)
        return;
    // -1 is passed on when there is nothing to listen to: the track isn't armed, its lane is a
    // folder or of another kind, or there is no audio input.
    int state = -1;
    if (armedTracks.contains(track) && header->laneKind == 0 && !header->folder
        && (inputs.simulated || audiodev::hasAudioInput())) {
        state = trackMonitoring.value(track).mode;
        // The simple workflow offers just off and mode 2, so a stored 1 is shown as 2. This
        // changes the button state, not the stored mode.
        if (workflow::active() == kSimpleWorkflow && state == 1)
            state = 2;
    }
    // A negative value means the setting hasn't been read yet. It is read once and kept, since
    // this runs for many tracks; onListenSettingChanged sets it back to -1 to force a new read.
    if (inputs.listenSetting < 0)
        inputs.listenSetting = userSettings().value(QStringLiteral("record/listenButton"), false).toBool() ? 1 : 0;
    header->setMonitor(state, inputs.listenSetting == 1);
}

void MainWindow::refreshListenButtons()
{
    for (int track : std::as_const(armedTracks))
        refreshTrackListenButton(track);
}

void MainWindow::onListenSettingChanged()
{
    inputs.listenSetting = -1;
    refreshListenButtons();
}

void MainWindow::resetInputMeters()
{
    // The device layer is left alone when the levels come from the simulation or from
    // readInputPeaks.
    if (!inputs.simulated && !readInputPeaks)
        audiodev::takeInputPeaks(nullptr, 0);
    inputs.autoRoute = {};
    inputs.allLevels.fill(0.0f);
    inputs.realLevels.fill(0.0f);
    inputs.wrongInputTold.clear();
}

// Copies the levels already held instead of taking new peaks, so reading them here doesn't use up
// what another reader needs. The smallest limit wins: with 18 inputs and room for 8, 8 values are
// written. A negative capacity writes none.
void MainWindow::fillHeldInputLevels(float* out, int capacity, int* count) const
{
    const int n = std::min({ inputChannelsNow(), TrackInputState::kChannels, capacity });
    std::copy(inputs.allLevels.begin(), inputs.allLevels.begin() + std::max(n, 0), out);
    if (count)
        *count = std::max(n, 0);
}

// ---------------------------------------------------------------- the input popup and the listen button

std::function<void(int)> MainWindow::trackInputPicker(int track)
{
    // The callback can outlive the window, so it holds a QPointer, which turns null when the
    // window is destroyed; a late pick then does nothing.
    QPointer<MainWindow> self(this);
    return [self, track](int code) {
        if (self)
            self->setTrackInput(track, code, true);
    };
}

void MainWindow::showTrackInputPopup(int track, const QPoint& position)
{
    auto* popup = new recinputui::TrackInputPopup(trackInputChoice(track), inputDeviceLabel(), inputFeed(),
                                                  trackInputPicker(track), this);
    QScreen* screen = QGuiApplication::screenAt(position);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    QPoint at = position;
    if (screen) {
        const QRect g = screen->availableGeometry();
        // QRect::right() is the last pixel inside, hence the + 1. On a screen from 0 to 1919 a
        // popup 300 wide starts at 1620 at most, so a click at 1800 is moved there. The inner max
        // keeps the clamp's bounds in order when the popup is wider than the screen.
        at.setX(std::clamp(at.x(), g.left(), std::max(g.left(), g.right() + 1 - popup->width())));
        if (at.y() + popup->height() > g.bottom() + 1)
            at.setY(std::max(g.top(), g.bottom() + 1 - popup->height()));
    }
    popup->move(at);
    popup->show();
    popup->refreshLevels();
    lastInputPopup = popup;
}

// The caller owns the menu. Its marks and latencies are worked out once, while it is built, so a
// new one is needed for each opening.
QMenu* MainWindow::buildMonitoringMenu(int track, QWidget* parent)
{
    const bool simple = workflow::active() == kSimpleWorkflow;
    auto* menu = new QMenu(parent);
    menu->setStyleSheet(uikit::menuStyleSheet());
    menu->addAction(inputTrackName(track))->setEnabled(false);
    int current = trackMonitoring.value(track).mode;
    if (simple && current == 1)
        current = 2;
    const int n = std::min(inputChannelsNow(), TrackInputState::kChannels);
    // This tests the resolved route, so a track on automatic is also blocked when its automatic
    // route lands on loopback.
    const bool loopback = routeHasLoopback(resolveInputRoute(trackInputChoice(track), inputs.autoRoute, n));
    if (loopback) {
        menu->addAction(QStringLiteral("This input carries Morvellan's own sound, so it can't be heard"))->setEnabled(false);
        menu->addSeparator();
    }
    auto option = [&](int mode, const QString& text) {
        QAction* a = menu->addAction(text);
        a->setCheckable(true);
        a->setChecked(mode == current);
        // With a loopback input, turning the sound off stays possible while both listening modes
        // are greyed out.
        a->setEnabled(!loopback || mode == 0);
        // The action fires after option() has returned, so its values are captured by copy and not
        // by reference.
        connect(a, &QAction::triggered, this, [this, track, mode] { setTrackMonitoring(track, mode, true); });
    };
    option(0, QStringLiteral("Don't hear the input"));
    if (!simple)
        option(1, QStringLiteral("Hear it as it comes in  (%1 ms)").arg(ms(engine::monitorLatencyMsForMode(track, 1))));
    option(2, (simple ? QStringLiteral("Hear it, with the track's effects  (%1 ms)")
                      : QStringLiteral("Hear it through the track's effects  (%1 ms)"))
                  .arg(ms(engine::monitorLatencyMsForMode(track, 2))));
    if (!simple) {
        menu->addSeparator();
        connect(menu->addAction(QStringLiteral("Set Every Armed Track the Same")), &QAction::triggered, this,
                [this, track] {
                    // The mode is read when the action fires, not when the menu was built. The
                    // loop runs over a copy of the set, and applyMonitoring still silences a track
                    // whose chosen input is loopback.
                    const int mode = std::clamp(trackMonitoring.value(track).mode, 0, 2);
                    for (int other : armedTracks.values()) {
                        if (other == track || !indexOk(other))
                            continue;
                        trackMonitoring[other].mode = mode;
                        applyMonitoring(other);
                    }
                    if (engineStatusLabel)
                        engineStatusLabel->setText(QStringLiteral("Every armed track set the same"));
                });
    }
    return menu;
}

void MainWindow::onTrackListenRequested(int track, const QPoint& position, bool menu)
{
    if (!menu) {
        const int m = trackMonitoring.value(track).mode;
        // A plain click steps 0, 1, 2 and back to 0. In the simple workflow it switches between 0
        // and 2, and a stored 1 goes to 0 because it already counts as on.
        const int next = workflow::active() == kSimpleWorkflow ? (m == 0 ? 2 : 0) : (m + 1) % 3;
        setTrackMonitoring(track, next, true);
        return;
    }
    QMenu* built = buildMonitoringMenu(track, this);
    // exec() returns after the menu has closed, so it can be deleted right after; otherwise each
    // opening would leave one more child on the window.
    built->exec(position);
    delete built;
}

// Returns whether the request was met. Switching on may first place the plug-in on a free track
// and arm it; switching off undoes just the arming done here. Asking to stop a plug-in that has no
// track succeeds with nothing to do.
bool MainWindow::setPluginInputMonitoring(std::int32_t pluginId, bool on)
{
    if (!mixerViewWidget || pluginId < 1)
        return false;
    QString name = pluginui::instanceDisplayName(pluginId);
    if (name.isEmpty())
        name = QStringLiteral("this plug-in");
    int track = mixerViewWidget->trackForInstrument(pluginId);
    if (on) {
        if (!inputs.simulated && !audiodev::hasAudioInput()) {
            flashStatus(QStringLiteral("No audio input on the active device - pick an input in Settings > Audio to "
                                       "hear your microphone"));
            return false;
        }
        if (track < 0) {
            const int free = firstFreeTrack(true);
            PluginController* controller = free >= 0 ? pluginController() : nullptr;
            if (!controller) {
                flashStatus(QStringLiteral("No free track to put %1 on").arg(name));
                return false;
            }
            controller->assignInstanceToTrack(pluginId, free);
            // The track is looked up again instead of assuming the free one, since the assignment
            // may not have taken effect.
            track = mixerViewWidget ? mixerViewWidget->trackForInstrument(pluginId) : -1;
            if (track < 0)
                return false;
        }
        // The mode is set before arming because setTrackArmed calls applyMonitoring, which reads
        // it.
        trackMonitoring[track].mode = 2;
        if (armedTracks.contains(track)) {
            applyMonitoring(track);
        } else {
            setTrackArmed(track, true);
            // Marks the arming as the plug-in's own. A track the user had armed takes the branch
            // above, isn't marked, and stays armed when the plug-in stops listening.
            inputs.pluginArmed.insert(track);
        }
        flashStatus(QStringLiteral("Hearing your input through %1 on Track %2 - %3 ms round trip. Use headphones to "
                                   "avoid feedback.")
                        .arg(name)
                        .arg(track + 1)
                        .arg(ms(engine::trackMonitorLatencyMs(track))));
        return true;
    }
    if (track < 0)
        return true;
    trackMonitoring[track].mode = 0;
    // During a take the track stays armed, since disarming would interfere with the recording; its
    // monitoring is switched off all the same.
    if (inputs.pluginArmed.contains(track) && !recordingAudio)
        setTrackArmed(track, false);
    else
        applyMonitoring(track);
    if (engineStatusLabel)
        engineStatusLabel->setText(QStringLiteral("Stopped monitoring your input on Track %1").arg(track + 1));
    return true;
}

// ---------------------------------------------------------------- queries

int MainWindow::firstTrackWithoutClips() const
{
    const TimelineView* view = timeline.data();
    if (!view)
        return 0;
    const int rows = std::max(view->trackCount(), view->rowCount());
    // The inner max makes row 0 be examined even when the view reports no rows: with 0 rows the
    // bound is max(-1, 0) = 0.
    for (int i = 0; i <= std::max(rows - 1, 0); ++i) {
        const int kind = view->tree.kind(i);
        if (kind == 1 || kind == 2 || kind == 4)
            continue;
        const bool taken = std::any_of(view->clips.begin(), view->clips.end(),
                                       [i](const morvellan::ClipData* c) { return c && c->trackIndex == i; });
        if (!taken)
            return i;
    }
    // 0 is also the answer without a timeline or when no row qualifies, so it doesn't prove that
    // track 0 is empty.
    return 0;
}

int MainWindow::instrumentMixerTrack(const morvellan::ClipData* clip) const
{
    if (!clip || !mixerViewWidget || clip->pluginId <= 0)
        return -1;
    return mixerViewWidget->instrumentTrackOf(clip->pluginId);
}
