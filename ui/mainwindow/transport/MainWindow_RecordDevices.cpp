// The record button's options menu, following the system's audio devices (the
// device prompt, reconnecting the chosen device), the device summary and the
// overload explanation, and the built-in project templates.
// The meter header comes before any Qt header (a member named like a Qt macro).
#include "engine/meters/Meters.h"

#include "ui/mainwindow/MainWindow.h"

#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "engine/devices/AudioDevices.h"
#include "engine/devices/DefaultDeviceWatcher.h"
#include "engine/devices/DeviceState.h"
#include "engine/instances/PluginId.h"
#include "engine/transport/TransportControl.h"
#include "model/ProjectState.h"
#include "ui/mainwindow/audio/AudioPrompts.h"
#include "ui/mixer/EnginePluginList.h"
#include "ui/mixer/MixerView.h"
#include "ui/theme/Icons.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/control_kit.h"
#include "ui/timeline/TimelineView.h"

#include <QAction>
#include <QCoreApplication>
#include <QDateTime>
#include <QIcon>
#include <QMenu>
#include <QSettings>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace {

// The ${...} names are placeholders, so this text is not a usable style sheet until menuSheet()
// has passed it through expandThemeTemplate().
const char* const kMenuSheet
    = "QMenu{background:${panelBg};color:${textStandard};border:1px solid ${border};padding:6px;}"
      "QMenu::item{padding:6px 26px 6px 24px;border-radius:5px;margin:1px 4px;}"
      "QMenu::item:selected{background:${selectionBg};color:${textActive};}"
      "QMenu::item:disabled{color:${textMuted};}"
      "QMenu::separator{height:1px;background:${border};margin:5px 10px;}";

// Nothing is cached: each call expands the template again. Both the record menu and its Count-in
// submenu set the result themselves.
QString menuSheet()
{
    return expandThemeTemplate(popupsKitSwitch(kit::menu(), QString::fromLatin1(kMenuSheet)));
}

// The window's hook wins over the engine when it is set. Every comparison of wanted and current
// output in the device code below goes through here, so both sources must return a label in the
// form deviceLabelMatches() expects.
QString outputLabel(const MainWindow& w)
{
    return w.outputDeviceLabelNow ? w.outputDeviceLabelNow() : QString::fromStdString(audiodev::outputDeviceLabel());
}

// Shared gate of the three device functions below. A set label hook is enough in place of
// startsDevices, so the following logic can run in a window that starts no devices itself.
bool devicesFollowed(const MainWindow& w)
{
    return w.engineReady && !w.deviceless && (MainWindow::startsDevices || w.outputDeviceLabelNow);
}

/** A dismissed prompt is hidden at once and deleted later. */
bool promptOpen(const MainWindow& w)
{
    return w.devicePrompt && w.devicePrompt->isVisible();
}

// Wall-clock time, used to space reconnect attempts. Endpoint event times are compared with
// steady_clock instead, so values from the two clocks must not be mixed.
qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

// The test is one-sided: name may be the short form of label, not the reverse. "Speakers" matches
// "Speakers" and "Speakers (USB)" but not "Speakers 2", because the text after the name has to
// start with " (". An empty name matches nothing, not even an empty label.
bool deviceLabelMatches(const QString& label, const QString& name)
{
    return !name.isEmpty() && (label == name || label.startsWith(name + QStringLiteral(" (")));
}

// ---- The record options menu.

void MainWindow::runRecordOptionsMenu(const QPoint& globalPosition)
{
    QMenu menu(this);
    menu.setStyleSheet(menuSheet());
    // Regions of 0.1 ms or less count as no region, which disables the toggle and Clear and shows
    // the drawing hint instead.
    const bool hasRegion = timeline && timeline->punchOutSeconds() - timeline->punchInSeconds() > 0.0001;
    QAction* punch = menu.addAction(QIcon(themedIcon(QStringLiteral("punch.svg"))), QStringLiteral("Punch In/Out"));
    punch->setCheckable(true);
    punch->setChecked(timeline && timeline->punchEnabled());
    punch->setEnabled(hasRegion);
    QAction* fromPlayhead = menu.addAction(QStringLiteral("Set Punch Region from Playhead..."));
    QAction* clear = menu.addAction(QStringLiteral("Clear Punch Region"));
    clear->setEnabled(hasRegion);
    if (!hasRegion)
        menu.addAction(QStringLiteral("Alt+drag the ruler to draw a region"))->setEnabled(false);
    menu.addSeparator();
    QMenu* count = menu.addMenu(QStringLiteral("Count-in"));
    count->setStyleSheet(menuSheet());
    // One bar is the default when nothing is stored. A stored number other than 0, 1, 2 or 4
    // leaves every entry unchecked.
    const int stored = app::openNativeSettings()->value(settingskey::countInBars, 1).toInt();
    // Pairs each action with its bar count, so the chosen action can be turned back into a number
    // after the menu closes.
    QList<QPair<QAction*, int>> counts;
    for (const auto& [text, bars] : { std::pair { "Off", 0 }, { "1 bar", 1 }, { "2 bars", 2 }, { "4 bars", 4 } }) {
        QAction* a = count->addAction(QString::fromLatin1(text));
        a->setCheckable(true);
        a->setChecked(bars == stored);
        counts.append({ a, bars });
    }
    // The hook stands in for the blocking exec(). Either way a null result means the menu was
    // dismissed and nothing changes. The actions belong to the local menu, so the pointer is good
    // only within this function.
    QAction* chosen = runRecordMenu ? runRecordMenu(&menu, globalPosition) : menu.exec(globalPosition);
    if (!chosen)
        return;
    if (chosen == punch && timeline) {
        timeline->setPunchEnabled(!timeline->punchEnabled());
    } else if (chosen == fromPlayhead && timeline) {
        const double p = transportCalls.positionSeconds();
        // The region runs one full bar length from the playhead, not up to the next bar line.
        // Beats are quarter notes, so a bar is 4 * n / d of them: 4 in 4/4, 3 in 6/8. At a steady
        // 120 BPM in 4/4, a playhead at 10 s is beat 20, the end is beat 24 or 12 s, and the
        // region is 10 s to 12 s.
        const double b = timeline->tempoMap().beatsAt(std::max(p, 0.0));
        const BarInfo bar = timeline->meterMap().barAt(b);
        const int n = std::max(bar.numerator, 1), d = std::max(bar.denominator, 1);
        const double end = timeline->tempoMap().secondsAt(b + 4.0 * n / d);
        // At very fast tempos or in tiny meters the region is still at least a quarter of a second
        // long.
        timeline->setPunchRange(p, p + std::max(end - p, 0.25));
        timeline->setPunchEnabled(true);
        statusText = QStringLiteral("Punch region set - drag the ruler markers to adjust");
        showToast(statusText, 4500);
    } else if (chosen == clear && timeline) {
        timeline->clearPunch();
    } else {
        // Also reached when a punch entry was chosen without a timeline; no count-in action
        // matches then, so nothing is written.
        for (const auto& [a, bars] : std::as_const(counts))
            if (a == chosen) {
                app::openNativeSettings()->setValue(settingskey::countInBars, bars);
                app::openNativeSettings()->sync();
            }
    }
    if (ruler)
        ruler->update();
}

// ---- Following the audio devices.

void MainWindow::checkSystemAudioDeviceChange()
{
    // Works in two stages: a new default device is first noted in recordFlow.pendingDefaultDevice,
    // then acted on when the window is idle. A change that arrives during a recording therefore
    // waits for a later call, and a newer name replaces an older one still waiting.
    if (!devicesFollowed(*this))
        return;
    if (takeDefaultOutputChange) {
        if (const QString name = takeDefaultOutputChange(); !name.isEmpty())
            recordFlow.pendingDefaultDevice = name;
    } else {
        audiodev::DefaultDeviceChange change;
        // Only output changes that carry a name are noted; a change that is not a render change is
        // dropped here.
        if (audiodev::takeDefaultDeviceChange(&change) && change.renderChanged && !change.renderName.empty())
            recordFlow.pendingDefaultDevice = QString::fromStdString(change.renderName);
    }
    // Switching rebuilds the audio device, so it must not happen during a recording or its
    // count-in. An open prompt also holds the next name back, so one question is shown at a time.
    if (recordFlow.pendingDefaultDevice.isEmpty() || isRecordingAnything() || countInBarsLeft > 0 || countInAction
        || promptOpen(*this))
        return;
    // The pending name is emptied before anything is done with it, so each change is handled once.
    // reconnectPreferredAudioDevice() also holds off for as long as a name is pending.
    const QString name = std::exchange(recordFlow.pendingDefaultDevice, QString());
    const QString current = outputLabel(*this);
    if (deviceLabelMatches(current, name))
        return;
    // An empty stored name means the user follows the system default, so the switch needs no
    // question. With an explicit device stored, the user is asked first.
    if (app::openNativeSettings()->value(settingskey::audioDeviceName, QString()).toString().isEmpty()) {
        switchAudioOutput(name, true);
        return;
    }
    // Accepting passes followDefault as false, which makes the new device an explicit choice. The
    // callback holds its own copy of name, because it runs after this function has returned.
    devicePrompt = new morvellan::ui::AudioDevicePrompt(this, name, current, [this, name] { switchAudioOutput(name, false); });
}

// Sets the wanted name, rebuilds the device and then judges success by the label that is really
// open. Returns true only when that label matches name; the settings are written in that case
// alone.
bool MainWindow::switchAudioOutput(const QString& name, bool followDefault)
{
    if (!devicesFollowed(*this) || name.isEmpty())
        return false;
    auto settings = app::openNativeSettings();
    const QString previous = settings->value(settingskey::audioDeviceName, QString()).toString();
    audiodev::setOutputDeviceName(name.toUtf8().constData());
    rebuildAudioDevice(QStringLiteral("Switching audio output to %1...").arg(name));
    const QString current = outputLabel(*this);
    if (deviceLabelMatches(current, name)) {
        // When following the default, the stored name stays empty, so later default changes are
        // still followed without a prompt. Otherwise the full label is stored: asking for
        // "Headset" and getting "Headset (USB)" stores the latter.
        const QString stored = followDefault ? QString() : current;
        audiodev::setOutputDeviceName(stored.toUtf8().constData());
        settings->setValue(settingskey::audioDeviceName, stored);
        flashStatus(QStringLiteral("Audio output: %1").arg(current));
        return true;
    }
    // The engine's wanted name goes back to the stored one, but no second rebuild is made here, so
    // the message names the device the first rebuild ended on.
    audiodev::setOutputDeviceName(previous.toUtf8().constData());
    flashStatus(QStringLiteral("Could not open %1 - staying on %2").arg(name, current));
    return false;
}

// Retries the explicitly chosen device after endpoints have come or gone. Each event time is
// handled once, through recordFlow.lastHandledDeviceEvent; zero means there has been no event.
void MainWindow::reconnectPreferredAudioDevice()
{
    if (!devicesFollowed(*this))
        return;
    const std::uint64_t t = audiodev::lastEndpointEventTime();
    if (t == 0 || t == recordFlow.lastHandledDeviceEvent)
        return;
    // The difference below is meaningful only because the event time is taken as steady_clock
    // nanoseconds too.
    const auto steady = std::uint64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
    // Waits until 1.5 s have passed since the latest event, so a burst is handled once: events at
    // 10.0 s and 11.0 s lead to one attempt from 12.5 s on. The first test keeps the unsigned
    // subtraction from wrapping when the event is newer than the reading.
    if (steady < t || steady - t <= 1499999999ull)
        return;
    const QString preferred = app::openNativeSettings()->value(settingskey::audioDeviceName, QString()).toString();
    const QString current = outputLabel(*this);
    // Nothing to reconnect, so the event is marked as handled and later calls return early.
    if (preferred.isEmpty() || deviceLabelMatches(current, preferred)) {
        recordFlow.lastHandledDeviceEvent = t;
        return;
    }
    // The event is not marked as handled here, so a later call tries again once the recording,
    // prompt, pending default or offline render is over and 10 s have passed since the last
    // attempt.
    if (isRecordingAnything() || countInBarsLeft > 0 || countInAction || promptOpen(*this)
        || !recordFlow.pendingDefaultDevice.isEmpty() || engine::isOfflineRendering()
        || nowMs() - recordFlow.lastReconnectAttemptMs <= 9999)
        return;
    // Marked before the rebuild, so a failed attempt is not repeated until a new endpoint event
    // arrives. The attempt time spaces out retries if the rebuild itself brings such events.
    recordFlow.lastHandledDeviceEvent = t;
    recordFlow.lastReconnectAttemptMs = nowMs();
    // The stored setting is left alone whether or not this works, so the preferred device is still
    // remembered after playing through another one.
    audiodev::setOutputDeviceName(preferred.toUtf8().constData());
    rebuildAudioDevice(QStringLiteral("Audio devices changed - looking for %1...").arg(preferred));
    const QString now = outputLabel(*this);
    if (deviceLabelMatches(now, preferred))
        flashStatus(QStringLiteral("Audio output: %1 (reconnected)").arg(now));
    else
        flashStatus(QStringLiteral("%1 is not connected - playing through %2")
                        .arg(preferred, now.isEmpty() ? QStringLiteral("nothing") : now));
}

// ---- The device summary and the overload explanation.

QString overloadMilliseconds(double microseconds)
{
    // One decimal below 10 ms, none from there on: 5333 gives "5.3" and 12345 gives "12".
    return microseconds < 10000.0 ? QString::number(microseconds / 1000.0, 'f', 1)
                                  : QString::number(microseconds / 1000.0, 'f', 0);
}

QString audioDeviceSummary()
{
    const QString label = QString::fromStdString(audiodev::outputDeviceLabel());
    const int block = int(engine::lastCallbackFrames());
    // A frame count of zero from the last callback is taken to mean that no stream is running.
    if (block <= 0)
        return QStringLiteral("%1 - no stream open").arg(label);
    int rate = engine::sampleRate();
    // The fallback rate only keeps the division valid; the text still shows the rate the engine
    // reported. 512 samples at 48000 Hz come out as 10.7 ms.
    const double r = rate < 1 ? 44100.0 : rate;
    QString text = QStringLiteral("%1 - %2 - %3 Hz - %4 samples / %5 ms")
                       .arg(label, QString::fromStdString(audiodev::statusText()))
                       .arg(rate)
                       .arg(block)
                       .arg(block * 1000.0 / r, 0, 'f', 1);
    if (const double out = audiodev::outputLatencyMs(); out > 0.0)
        text += QStringLiteral(", %1 ms out").arg(out, 0, 'f', 1);
    text += QStringLiteral(" | PDC %1 smp, master chain %2 smp")
                .arg(engine::delayCompensationLatencyFrames())
                .arg(engine::masterLatencyFrames());
    return text;
}

// Names a culprit only when it caused more than half of the counted overruns: 6 of 10 is enough, 5
// of 10 is not. One plug-in is looked for first, then a whole back end; an empty string means
// neither has a majority.
QString describeOverload(const OverloadStats& stats, const OverloadLookups& look)
{
    const int n = stats.count;
    if (n < 1)
        return {};
    std::int32_t worst = 0;
    OverloadStats::Cost cost;
    // The order of equal entries does not matter: countOverrun() blames at most one plug-in per
    // overrun, so two tied ones have at most half each and fail the test below.
    for (auto it = stats.plugins.begin(); it != stats.plugins.end(); ++it)
        if (it.value().blames > cost.blames) {
            worst = it.key();
            cost = it.value();
        }
    if (worst > 0 && cost.blames * 2 > n) {
        QString name = look.name ? look.name(worst) : QString();
        if (name.isEmpty())
            name = QStringLiteral("One plugin");
        const QString place = look.place ? look.place(worst) : QString();
        // Each lookup may be unset. A missing or negative track leads to the advice that does not
        // mention freezing.
        const int track = look.track ? look.track(worst) : -1;
        const QString advice = track >= 0 && look.canFreeze && look.canFreeze(track)
            ? QStringLiteral(" - freeze that track, or raise the buffer size in Settings > Audio")
            : QStringLiteral(" - raise the buffer size in Settings > Audio, or remove it");
        const QString subject = place.isEmpty() ? name : name + QLatin1Char(' ') + place;
        const QString used = overloadMilliseconds(cost.usedUs), buffer = overloadMilliseconds(cost.bufferUs);
        // The first wording is for a plug-in that fits in the buffer by itself but leaves too
        // little for the rest, such as 4.2 ms of 5.3 ms. The second is for one that alone takes as
        // long as the buffer or longer.
        return cost.usedUs < cost.bufferUs
            ? QStringLiteral("%1 used %2 ms of the %3 ms a buffer lasts%4").arg(subject, used, buffer, advice)
            : QStringLiteral("%1 needs %2 ms per buffer, but a buffer lasts only %3 ms%4").arg(subject, used, buffer, advice);
    }
    // The order must match the kind numbers in countOverrun(), which fills indexes 0 to 4. It
    // counts a back end only when the plug-in has no track, hence the wording below.
    static const char* const backEnds[6] = { "VST3", "isolated VST3", "VST2", "Morvellan", "CLAP", "Audio Unit" };
    for (int i = 0; i < 6; ++i)
        if (stats.backEnds[i].blames * 2 > n)
            return QStringLiteral("The %1 instruments that are on no track used %2 ms of the %3 ms a buffer lasts - put "
                                  "them on tracks to see which one, or raise the buffer size in Settings > Audio")
                .arg(QString::fromLatin1(backEnds[i]), overloadMilliseconds(stats.backEnds[i].usedUs),
                     overloadMilliseconds(stats.backEnds[i].bufferUs));
    return {};
}

// Adds one overrun to the totals that describeOverload() reads. The plug-in with the slowest call
// gets the blame, and its back end shares it only if trackOf finds no track for it.
void countOverrun(OverloadStats& stats, const engine::OverrunRecord& r, double sampleRate,
                  const std::function<int(std::int32_t)>& trackOf)
{
    // Counted even when no plug-in can be blamed, so unexplained overruns lower everyone's share
    // and make a verdict less likely.
    ++stats.count;
    // The time one buffer lasts: 256 frames at 48000 Hz give about 5333 microseconds.
    const double bufferUs = double(std::max(r.deviceFrames, 0)) * 1e6 / (sampleRate >= 1.0 ? sampleRate : 44100.0);
    const auto id = std::int32_t(r.slowestCallId);
    if (id <= 0)
        return;
    // Keeps the longest time together with the buffer length of that same overrun, so the two
    // numbers in the message belong together even if the buffer size changed in between. With >=,
    // a first blame of 0 microseconds still stores its buffer length.
    auto blame = [bufferUs](OverloadStats::Cost& cost, double usedUs) {
        ++cost.blames;
        if (usedUs >= cost.usedUs) {
            cost.usedUs = usedUs;
            cost.bufferUs = bufferUs;
        }
    };
    blame(stats.plugins[id], double(r.slowestCallMicros));
    if (trackOf && trackOf(id) >= 0)
        return;
    // Back ends in the overrun record's order of stage times.
    int kind = -1;
    if (engine::isInProcessPluginId(id))
        kind = 0;
    else if (engine::isVst3HostPluginId(id))
        kind = 1;
    else if (engine::isVst2HostPluginId(id))
        kind = 2;
    else if (engine::isInHousePluginId(id))
        kind = 3;
    else if (engine::isClapPluginId(id))
        kind = 4;
    // The back end is charged with its whole stage time, not just the slowest call. The order has
    // to follow the kind numbers above.
    const std::uint32_t stageUs[5] = { r.vst3InProcessMicros, r.vst3OutOfProcessMicros, r.vst2Micros, r.inHouseMicros,
                                       r.clapMicros };
    if (kind >= 0)
        blame(stats.backEnds[kind], double(stageUs[kind]));
}

// Feeds one batch of at most 64 records to two consumers: the totals behind the overload message
// and the callback statistics.
void MainWindow::gatherOverloadStats()
{
    engine::OverrunRecord records[64];
    const int n = takeOverruns ? takeOverruns(records, 64)
                               : (startsDevices && !deviceless ? engine::takeOverrunRecords(records, 64) : 0);
    const double rate = engine::sampleRate();
    // The clamp keeps the loop inside the array whatever count the hook returns.
    for (int i = 0; i < std::clamp(n, 0, 64); ++i)
        countOverrun(recordFlow.overloads, records[i], rate, [this](std::int32_t id) { return overloadTrackOf(id); });
    // The same records into the callback statistics and their log lines; the
    // engine's plug-in names are fetched once for them.
    if (n <= 0)
        return;
    const QList<QPair<std::int32_t, QString>> names = enginePluginNames ? enginePluginNames() : listEnginePlugins();
    for (int i = 0; i < std::min(n, 64); ++i) {
        const engine::OverrunRecord& r = records[i];
        heartbeat::CallbackRecord c;
        c.loadPercent = r.loadPercent;
        c.frames = r.deviceFrames;
        c.bodyUs = int(r.callbackMicros);
        // The five stage times stand in the same order as in countOverrun(), with the sixth slot
        // set to zero.
        c.kindUs = { int(r.vst3InProcessMicros), int(r.vst3OutOfProcessMicros), int(r.vst2Micros),
                     int(r.inHouseMicros), int(r.clapMicros), 0 };
        c.slowestId = std::int32_t(r.slowestCallId);
        c.slowestUs = int(r.slowestCallMicros);
        c.playing = r.playing != 0;
        QString name;
        for (const auto& [id, text] : names)
            if (id == c.slowestId) {
                name = text;
                break;
            }
        callbackStats.add(c, rate, -1, name);
    }
}

// Returns -1 both for a plug-in that is not found and for one found off the tracks. The place
// lookup in describeOverload() has to tell these apart, so it asks findPluginSlot() itself.
int MainWindow::overloadTrackOf(std::int32_t id) const
{
    QString role;
    int track = -1, slot = -1;
    bool bypassed = false;
    if (!mixerViewWidget || !mixerViewWidget->findPluginSlot(id, role, track, slot, bypassed))
        return -1;
    return track;
}

// Supplies the free function with lookups into this window. They capture this and are used only
// during the call.
QString MainWindow::describeOverload()
{
    OverloadLookups look;
    look.name = [](std::int32_t id) {
        for (const auto& [pid, name] : listEnginePlugins())
            if (pid == id)
                return name;
        return QString();
    };
    look.track = [this](std::int32_t id) { return overloadTrackOf(id); };
    look.place = [this](std::int32_t id) {
        QString role;
        int track = -1, slot = -1;
        bool bypassed = false;
        if (!mixerViewWidget || !mixerViewWidget->findPluginSlot(id, role, track, slot, bypassed))
            return QString();
        return track >= 0 ? QStringLiteral("on %1").arg(trackName(track)) : QStringLiteral("on the master");
    };
    // whyTrackCannotFreeze() gives a reason as text, so an empty answer means the track can be
    // frozen.
    look.canFreeze = [this](int track) { return whyTrackCannotFreeze(track).isEmpty(); };
    // The leading :: is required: inside the class the plain name finds this member, which takes
    // no arguments.
    return ::describeOverload(recordFlow.overloads, look);
}

// ---- Built-in templates.

morvellan::ProjectState buildProjectFromTemplate(const QString& templateId, double tempo, int numerator, int denominator)
{
    morvellan::ProjectState state;
    state.metadata.projectName = QCoreApplication::translate("StartScreen", "Untitled");
    // Only the tempo is limited here; the time signature is stored exactly as passed.
    state.metadata.tempo = std::clamp(tempo, 20.0, 999.0);
    state.metadata.timeSignatureNumerator = numerator;
    state.metadata.timeSignatureDenominator = denominator;
    state.metadata.activeTrackCount = 16;
    // Any other template id yields a project with metadata and no tracks.
    if (templateId == QLatin1String("builtin:recording")) {
        static const char* const names[4] = { "Vocal", "Guitar", "Bass", "Keys" };
        static const char* const colours[4] = { "#E5566D", "#E8A13C", "#4FBF8A", "#7B6CE0" };
        for (int i = 0; i < 4; ++i) {
            morvellan::TrackState track;
            track.trackId = i;
            // The names are looked up in the "StartScreen" translation context, so a changed name
            // or context loses its translation.
            track.trackName = QCoreApplication::translate("StartScreen", names[i]);
            track.trackColorHex = QString::fromLatin1(colours[i]);
            // Only the first track starts armed.
            track.isArmed = i == 0;
            state.tracks.append(track);
        }
    }
    return state;
}
