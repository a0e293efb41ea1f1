// Mixer strips rendered before their faders. The live engine is prepared for
// the render (solo, sends, the strip's fader, the master, global instruments,
// the published lanes) and a scope guard puts every change back from the
// mixer's own state on every way out, a throw included.
#include "ui/mainwindow/MainWindow.h"

#include "engine/mixer/MixerState.h"
#include "ui/audiotools/RenderRunner.h"
#include "engine/mixer/SideTables.h"
#include "ui/mainwindow/audio/AudioClips.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/mainwindow/plugins/RenderLaneFilters.h"
#include "ui/mixer/EnginePluginList.h"
#include "ui/mixer/MixerView.h"
#include "ui/timeline/TimelineView.h"

#include <QPointer>

#include <vector>

namespace {

/** What a render changed, put back when it goes out of scope. */
class RenderPutBack {
public:
    // The tracks listed are those whose volume, pan and width the render overrides. Construct the
    // guard before the first engine change, or a throw in between would leave that change in
    // place.
    RenderPutBack(MainWindow& w, QList<int> tracks) : m_window(&w), m_tracks(std::move(tracks)) {}
    RenderPutBack(const RenderPutBack&) = delete;
    RenderPutBack& operator=(const RenderPutBack&) = delete;
    ~RenderPutBack() { restore(); }

    // Call this at most once per guard: a second call would save the first wrapper as the filter
    // to go back to.
    void installFilter(const renderlanes::Filter& filter)
    {
        TimelineView* view = m_window ? m_window->timeline.data() : nullptr;
        if (!view)
            return;
        m_filterBefore = view->automationLaneFilter;
        m_filterInstalled = true;
        // The new filter narrows the old one: a lane must pass both, and an empty earlier filter
        // lets everything through. The earlier one is captured by value, so the wrapper doesn't
        // depend on the guard's member.
        view->automationLaneFilter = [before = m_filterBefore, filter](const Automation::Lane& lane) {
            return (!before || before(lane)) && filter(lane);
        };
        // The filter takes effect in the engine through this sync, so it is run after the change
        // here and again after the old filter returns.
        view->syncFromModel();
    }
    void bypassed(std::int32_t id) { m_bypassed.append(id); }

private:
    // Nothing is saved from the engine beforehand; apart from the lane filter, the values come
    // from the mixer as it stands when the render ends. The steps that need no mixer run first,
    // since a missing mixer ends the method early.
    void restore()
    {
        MainWindow* w = m_window.data();
        if (!w)
            return;
        if (TimelineView* view = w->timeline.data(); view && m_filterInstalled) {
            view->automationLaneFilter = m_filterBefore;
            view->syncFromModel();
        }
        MixerView* mixer = w->mixerViewWidget.data();
        // A plug-in the user had bypassed stays bypassed, the others are switched on again.
        // Without a mixer there is no such list, and all the recorded ones are switched on.
        for (std::int32_t id : std::as_const(m_bypassed))
            w->setPluginBypassInEngine(id, mixer && mixer->bypassedIds.contains(id));
        if (!mixer)
            return;
        engine::setMasterVolume(mixer->masterGain());
        for (int t : std::as_const(m_tracks)) {
            engine::setChannelVolume(t, mixer->stripGain(t));
            engine::setChannelPan(t, mixer->stripPan(t));
            engine::setTrackWidth(t, mixer->stripWidth(t));
        }
        // Solo and mute are restored on every strip, not just the listed ones, because a render
        // clears solo across the whole mixer.
        for (int i = 0; i < mixer->countTrackStrips(); ++i) {
            engine::setChannelSoloed(i, mixer->isStripSoloed(i));
            engine::setChannelMuted(i, mixer->isStripMuted(i));
        }
        // Sends, routes and the master insert chain have no restoring call of their own above;
        // this sync brings them back from the mixer.
        mixer->syncEngineRouting();
        if (w->timeline)
            w->timeline->updateMeters();
    }

    QPointer<MainWindow> m_window;
    QList<int> m_tracks;
    QList<std::int32_t> m_bypassed;
    std::function<bool(const Automation::Lane&)> m_filterBefore;
    // Needed beside m_filterBefore, because an empty earlier filter is a valid state that must
    // also be put back.
    bool m_filterInstalled = false;
};

/** The song as the engine should play it; its length in seconds. */
double publishForRender(MainWindow& w)
{
    // Ids are ensured before the snapshot is published, so the engine gets patterns that already
    // have them. Without a timeline the length is 0, which callers treat as nothing to render.
    w.ensurePatternIds();
    w.refreshZoomLimits();
    w.publishSequencerSnapshot();
    return w.timeline ? w.timeline->contentEndSeconds() : 0.0;
}

/** Instruments heard through no track are silent in the render (those frozen stay off). */
void silenceGlobalInstruments(MainWindow& w, RenderPutBack& putBack)
{
    MixerView* mixer = w.mixerViewWidget.data();
    PluginController* controller = w.pluginController();
    if (!mixer || !controller)
        return;
    for (const auto& entry : listEnginePlugins()) {
        const std::int32_t id = entry.first;
        // Frozen instruments are skipped and not recorded: they are already off, and restore()
        // would switch on any recorded id that isn't in the mixer's bypassed list.
        if (w.freezeState.bypassed.contains(id) || !controller->isInstrumentPlugin(id)
            || mixer->resolveTrackForPlugin(id) >= 0)
            continue;
        w.setPluginBypassInEngine(id, true);
        putBack.bypassed(id);
    }
}

patternbounce::CaptureResult runRenderer(MainWindow& w, const patternbounce::StripRender& request)
{
    if (w.stripRenderer)
        return w.stripRenderer(request);
    patternbounce::CaptureResult refused;
    refused.error = patternbounce::refusedText();
    // One zero byte per requested track marks each as not written: three tracks give three zeros.
    refused.written = QByteArray(request.tracks.size(), '\0');
    return refused;
}

} // namespace

// Renders one strip to outputPath, or to a path made from the title if that is empty. The engine
// is set up around the strip, the renderer runs, and the guard puts the live state back on return.
// With keepOtherSends the other strips keep their sends and routes; otherwise both are cleared.
patternbounce::Result MainWindow::renderStripPreFader(int track, const QString& title, const QString& dialogTitle,
                                                      const QString& outputPath, bool keepOtherSends)
{
    patternbounce::Result result;
    if (!timeline)
        return result;
    patternbounce::StripRender request;
    request.lengthSeconds = publishForRender(*this);
    // Written as a negated comparison so that a NaN length is refused along with zero and negative
    // ones.
    if (!(request.lengthSeconds > 0.0))
        return result; // an empty song: the caller decides what to say
    request.tracks = { track };
    request.title = title;
    request.dialogTitle = dialogTitle;
    request.outputPath = outputPath.isEmpty() ? audioclips::bounceFilePath(title) : outputPath;
    request.keepOtherSends = keepOtherSends;

    RenderPutBack putBack(*this, { track });
    if (MixerView* mixer = mixerViewWidget.data()) {
        for (int i = 0; i < mixer->countTrackStrips(); ++i) {
            engine::setChannelSoloed(i, false);
            if (!keepOtherSends || i == track) {
                // The last argument is 1 for the rendered strip alone. With track 3, strip 3
                // passes 1 and every other strip 0, in this branch and in the one below.
                engine::setChannelSends(i, nullptr, nullptr, nullptr, 0, i == track ? 1 : 0);
                engine::setChannelRoute(i, -1, 0);
            } else {
                // Sends are split into three parallel arrays, where index n describes the same
                // send in each; a strip without sends passes a count of 0.
                const QList<morvellan::SendState> sends = mixer->stripSends(i);
                std::vector<int> targets;
                std::vector<float> levels;
                std::vector<std::uint8_t> pre;
                for (const morvellan::SendState& s : sends) {
                    targets.push_back(s.dest);
                    levels.push_back(float(s.level));
                    pre.push_back(s.preFader ? 1 : 0);
                }
                engine::setChannelSends(i, targets.data(), levels.data(), pre.data(), int(targets.size()), 0);
            }
        }
        // Mute is lifted on this strip only, so other muted strips stay muted during the render.
        engine::setChannelMuted(track, false);
        engine::setChannelVolume(track, 0.25f); // -12.04 dB: a freeze clip plays it at +12.04 dB
        engine::setChannelPan(track, 0.0f);
        engine::setTrackWidth(track, 1.0f);
        engine::setMasterVolume(1.0f);
        engine::setMasterInsertChain(nullptr, 0);
    }
    silenceGlobalInstruments(*this, putBack);
    putBack.installFilter(renderlanes::singleStrip(track));

    const patternbounce::CaptureResult captured = runRenderer(*this, request);
    result.ok = captured.ok;
    // The path is filled only on success, so a caller can't pick up a file that was refused or cut
    // short.
    result.path = captured.ok ? request.outputPath : QString();
    result.error = captured.error;
    result.lateBlocks = captured.lateBlocks;
    return result;
}

// Renders several strips in one pass. Unlike the single-strip render it leaves volume, pan, width,
// sends and routes alone and changes only solo, mute and the master, so the guard gets an empty
// track list. An empty song or track list returns a default result with no error text.
patternbounce::CaptureResult MainWindow::renderStripsPreFaderTogether(const QList<int>& tracks,
                                                                      const QStringList& stemNames,
                                                                      const QString& dialogTitle)
{
    patternbounce::CaptureResult result;
    if (!timeline)
        return result;
    patternbounce::StripRender request;
    request.lengthSeconds = publishForRender(*this);
    if (!(request.lengthSeconds > 0.0) || tracks.isEmpty())
        return result;
    request.tracks = tracks;
    request.stemNames = stemNames;
    request.dialogTitle = dialogTitle;
    request.together = true;
    request.title = tracks.size() == 1 ? QStringLiteral("1 track") : QStringLiteral("%1 tracks").arg(tracks.size());

    RenderPutBack putBack(*this, {});
    if (MixerView* mixer = mixerViewWidget.data()) {
        for (int i = 0; i < mixer->countTrackStrips(); ++i)
            engine::setChannelSoloed(i, false);
        for (int t : tracks)
            engine::setChannelMuted(t, false);
        engine::setMasterVolume(1.0f);
        engine::setMasterInsertChain(nullptr, 0);
    }
    silenceGlobalInstruments(*this, putBack);
    putBack.installFilter(renderlanes::stripsTogether());
    return runRenderer(*this, request);
}

// Sets the two callbacks the render methods call. Until this has run, both kinds of render end
// with the refused text. The lambdas hold a plain pointer to the window, so a copy of them must
// not outlive it.
void MainWindow::installRenderRunner()
{
    stripRenderer = [this](const patternbounce::StripRender& r) {
        patternbounce::CaptureResult out;
        if (r.together) { // stems of several strips have no runner here
            out.error = patternbounce::refusedText();
            out.written = QByteArray(r.tracks.size(), '\0');
            return out;
        }
        // The request carries neither the track nor the send choice. The strip is singled out by
        // the engine state renderStripPreFader sets up beforehand, so calling this runner without
        // that preparation would render the mix as it stands.
        audiotools::RenderRequest request;
        request.title = r.title;
        request.lengthSeconds = r.lengthSeconds;
        request.tailSeconds = r.tailSeconds;
        request.outputPath = r.outputPath;
        request.stripRender = true;
        request.dialogTitle = r.dialogTitle;
        request.started = [this] { publishSequencerSnapshot(); };
        const patternbounce::Result done = audiotools::renderAudioWithProgress(this, request);
        out.ok = done.ok;
        out.error = done.error;
        out.lateBlocks = done.lateBlocks;
        // One byte is enough, as renderStripPreFader asks for exactly one track.
        out.written = QByteArray(1, done.ok ? '\1' : '\0');
        return out;
    };
    patternRenderer = [this](const QString& patternId, const QString& title, double seconds, const QString& path) {
        audiotools::RenderRequest request;
        request.patternId = patternId;
        request.title = title;
        request.lengthSeconds = seconds;
        request.outputPath = path;
        request.started = [this] { publishSequencerSnapshot(); }; // the engine now takes the pattern's notes
        return audiotools::renderAudioWithProgress(this, request);
    };
}

namespace {

/** The pattern-render flag and the master inserts, put back on every way out. */
class PatternRenderPutBack {
public:
    explicit PatternRenderPutBack(MainWindow& w) : m_window(&w)
    {
        // The flag must be set before the publish below, which reads it to choose the pattern over
        // the song.
        w.renderingPattern = true; // the publisher plays the pattern
        engine::setMasterInsertChain(nullptr, 0);
        engine::setIgnoreMuteSolo(true);
        w.publishSequencerSnapshot();
    }
    PatternRenderPutBack(const PatternRenderPutBack&) = delete;
    PatternRenderPutBack& operator=(const PatternRenderPutBack&) = delete;
    ~PatternRenderPutBack()
    {
        MainWindow* w = m_window.data();
        if (!w)
            return;
        // Same order on the way back: with the flag still set, the publish would send the pattern
        // again instead of the song. The routing sync then restores the master inserts cleared in
        // the constructor.
        w->renderingPattern = false;
        engine::setIgnoreMuteSolo(false);
        w->publishSequencerSnapshot();
        if (w->mixerViewWidget)
            w->mixerViewWidget->syncEngineRouting();
    }

private:
    QPointer<MainWindow> m_window;
};

constexpr std::int32_t kPadSamplerId = 800'000;

} // namespace

// Renders one pattern through patternRenderer. The optional title and identity are filled before
// the render starts, so they hold values even if it then fails or is cancelled; they stay
// untouched when the pattern is missing or empty.
patternbounce::Result MainWindow::renderPatternToAudio(const QString& patternId, const QString& outputPath,
                                                       QString* title, patternbounce::BounceIdentity* identity)
{
    patternbounce::Result result;
    if (patternId.isEmpty() || !timeline)
        return result;
    ensurePatternIds();
    const auto it = patterns.find(patternId);
    if (it == patterns.end()) {
        statusText = QStringLiteral("That pattern could not be resolved.");
        showToast(statusText, 4500);
        return result;
    }
    // Length comes from the pattern's beats at the timeline's tempo: 16 beats at 0.5 seconds each
    // make 8 seconds.
    const double seconds = it->second.beats * timeline->secondsPerBeat();
    if (!(seconds > 0.0)) {
        flashStatus(QStringLiteral("That pattern is empty - nothing to render."));
        return result;
    }
    const QString name = it->second.name.isEmpty() ? QStringLiteral("Pattern") : it->second.name;
    if (title)
        *title = name;
    if (identity) {
        identity->patternId = patternId;
        identity->contentHash = patternContentHashById(patternId);
        identity->pluginNames = patternPluginNames(patternId);
    }
    // The pattern is opened before the guard exists, and the guard doesn't reopen whichever one
    // was open before.
    openPatternById(patternId);
    {
        // The inner block ends the guard right after the render, so song playback and routing are
        // back before any failure message is shown.
        PatternRenderPutBack putBack(*this);
        if (patternRenderer) {
            result = patternRenderer(patternId, name, seconds, outputPath);
        } else {
            result.error = patternbounce::refusedText();
        }
    }
    // A failure without error text is taken as a cancel by the user.
    if (!result.ok)
        flashStatus(result.error.isEmpty() ? QStringLiteral("Render cancelled.") : result.error);
    return result;
}

// Lists the plug-ins a pattern uses: its own and those set on single notes. An unknown pattern id
// gives an empty list.
QStringList MainWindow::patternPluginNames(const QString& patternId) const
{
    const auto it = patterns.find(patternId);
    if (it == patterns.end())
        return {};
    QSet<std::int32_t> ids;
    if (it->second.pluginId > 0)
        ids.insert(it->second.pluginId);
    for (const morvellan::Note& n : it->second.notes)
        if (n.pluginId > 0)
            ids.insert(n.pluginId);
    // This id is dropped even if the pattern or its notes use it, so it never adds a name.
    ids.remove(kPadSamplerId);
    QStringList names;
    if (ids.isEmpty())
        return names;
    // Names are made unique too, not only ids: two instances with the same name give one entry. An
    // id the engine no longer lists is left out.
    for (const auto& entry : listEnginePlugins())
        if (ids.contains(entry.first) && !entry.second.isEmpty() && !names.contains(entry.second))
            names << entry.second;
    // Sorting makes the result independent of the engine's listing order.
    names.sort();
    return names;
}
