/*
 * Makes the project's tempo follow a recorded song. A single worker thread mixes the audio to mono
 * and analyses it, and the result returns to the owner's thread by a queued call. If following is
 * advised and the user agrees, a plan is worked out from the beats and applied as one undo macro.
 * The plan sets a base tempo, tempo markers, the clip's position and trim, and warp markers that
 * tie the audio to the beats. The clip and the existing markers are checked again before applying,
 * since they may have changed meanwhile.
 */
#include "ui/mainwindow/audio/AudioClips.h"

#include "ui/mainwindow/tracks/TimelineCommands.h"
#include "ui/shared/UndoCommands.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"

#include <QMetaObject>
#include <QThreadPool>
#include <QUndoStack>

#include <algorithm>
#include <cmath>

namespace audioclips {

using morvellan::ClipData;
using morvellan::ClipProps;

namespace {

// Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
double roundAway(double v) { return v < 0.0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }

bool hasTempoChange(const TimelineView& view)
{
    for (const TimelineMarker& m : view.markers())
        if (m.tempo > 0.0)
            return true;
    return false;
}

} // namespace

// Finds when beat k sounds in the source by walking the segments, each a first beat and a tempo,
// which must be in rising order. With beat 0 at 0.5 s, 120 BPM from beat 0 and 100 BPM from beat
// 8, beat 10 falls at 0.5 + 8 * 0.5 + 2 * 0.6 = 5.7 s. A beat before the first segment is reckoned
// backwards at the first tempo.
double tempoFollowBeatTime(const TempoFollowResult& r, int k)
{
    if (r.segments.isEmpty() || r.beatTimes.isEmpty())
        return 0.0;
    const int first = std::clamp(r.segments.first().first, 0, int(r.beatTimes.size()) - 1);
    double t = r.beatTimes[first];
    for (qsizetype s = 0; s < r.segments.size(); ++s) {
        const int from = r.segments[s].first;
        const double beat = 60.0 / std::max(r.segments[s].second, 1e-9);
        const bool holds = s + 1 == r.segments.size() || k < r.segments[s + 1].first;
        if (holds)
            return t + (k - from) * beat;
        t += (r.segments[s + 1].first - from) * beat;
    }
    return t;
}

// Places the song's downbeat on the bar line nearest to where it sounds now, given the clip
// position x. With q set, the audio before the downbeat is trimmed away. An unusable result
// returns an empty plan, which applyTempoFollow rejects for having fewer than two warp markers.
TempoFollowPlan tempoFollowPlan(const TempoFollowResult& r, double x, bool q, int beatsPerBar)
{
    TempoFollowPlan p;
    if (!r.ok || r.segments.isEmpty() || r.pulseTimes.isEmpty() || r.beatTimes.isEmpty())
        return p;
    const double c = r.segments.first().second;
    if (!(c > 0.0))
        return p;
    p.baseTempo = c;
    const int n = int(r.beatTimes.size());
    const int idx = std::clamp(r.downbeatIndex, 0, n - 1);
    const int g = std::max(beatsPerBar, 1);
    const double beat = 60.0 / c;
    // Leaves 2 ms ahead of the downbeat so that its attack is not cut.
    if (q)
        p.trim = std::max(r.beatTimes[idx] - 0.002, 0.0);
    const double h = roundAway((x + r.beatTimes[idx] - p.trim) / (g * beat));
    int t = int(std::max(h, 0.0));
    // Moves on by whole bars until the clip no longer starts before zero. At 120 BPM in 4/4, with
    // the downbeat as beat 0 at 0.5 s and x = 0, bar 0 would put the clip at -0.5 s, so bar 1 is
    // taken and the clip starts at 1.5 s. The 2.5 ms of slack lets the 2 ms lead of a trimmed clip
    // stay on bar 0.
    while ((double(g) * t - idx) * beat - (r.beatTimes[0] - p.trim) < -0.0025)
        ++t;
    p.downbeatBar = t;
    // The timeline beat on which the song's beat 0 lands; every marker below is offset by it.
    const double u = double(g) * t - idx;
    p.clipStart = u * beat - (r.beatTimes[0] - p.trim);
    // The small negative rest allowed by the slack is cut from the audio instead, which keeps the
    // beats in place.
    if (p.clipStart < 0.0) {
        p.trim -= p.clipStart;
        p.clipStart = 0.0;
    }
    // Starts at 1 because the first segment's tempo is already the base tempo.
    for (qsizetype s = 1; s < r.segments.size(); ++s)
        p.tempoPoints.push_back({ u + r.segments[s].first, r.segments[s].second, 0, 0.0 });
    for (const auto& seg : r.segments)
        p.warpMarkers.append({ tempoFollowBeatTime(r, seg.first), u + seg.first });
    // The last beat closes the final segment, so even a song with one steady tempo gets two
    // markers.
    if (r.segments.last().first != n - 1)
        p.warpMarkers.append({ tempoFollowBeatTime(r, n - 1), u + (n - 1) });
    return p;
}

QString tempoFollowNote(const TempoFollowResult& r)
{
    // Each arg() fills the lowest numbered place left, so the calls must keep the order of the
    // numbers.
    return QStringLiteral("tempo follow: %1 (%2 BPM, %3-%4, drift %5 ms, onsets %6 -> %7, %8 markers, %9 ms)")
        .arg(r.reason)
        .arg(r.tempo, 0, 'f', 2)
        .arg(r.lowestTempo, 0, 'f', 1)
        .arg(r.highestTempo, 0, 'f', 1)
        .arg(r.driftMs, 0, 'f', 0)
        .arg(r.steadyOnsets, 0, 'f', 1)
        .arg(r.followedOnsets, 0, 'f', 1)
        .arg(r.segments.size())
        .arg(r.analysisMs, 0, 'f', 0);
}

// Applies the plan only while the project has no tempo changes of its own. The pushes share one
// macro, so the user undoes them in one step.
void applyTempoFollow(Host& host, int clipId, const TempoFollowResultPtr& result)
{
    TimelineView* view = host.timeline;
    if (!view || !host.undoStack || !result || !result->ok)
        return;
    ClipItem* item = view->clipItemForId(clipId);
    ClipData* clip = item ? item->clip : nullptr;
    if (!clip || hasTempoChange(*view))
        return;
    const TempoFollowPlan plan = tempoFollowPlan(*result, clip->timelinePositionSeconds, result->quietLeadIn, 4);
    if (plan.warpMarkers.size() < 2)
        return;

    const QString text = QStringLiteral("Follow the Song's Tempo");
    QUndoStack* stack = host.undoStack;
    stack->beginMacro(text);
    const double before = host.projectTempo ? host.projectTempo() : view->tempoBpm();
    // The base tempo goes in first, because the clip start in the plan was computed with it.
    stack->push(new TempoFollowBaseCommand(host.setProjectTempo, before, plan.baseTempo, QStringLiteral("Song Tempo")));

    TimelineMarkers markers = view->markers();
    int nextId = 1;
    for (const TimelineMarker& m : markers)
        nextId = std::max(nextId, m.id + 1);
    int added = 0;
    // Simplifying drops repeated tempos, so fewer markers may be added than the plan has points.
    for (const TempoPoint& point : TempoMap::simplified(plan.tempoPoints, plan.baseTempo)) {
        TimelineMarker m;
        m.id = nextId++;
        m.beats = point.beats;
        m.tempo = point.bpm;
        m.group = 1; // a point of the song's own tempo
        markers.append(m);
        ++added;
    }
    view->editMarkers(markers, text);
    view->setSongTempoView(true, true, view->songTempoRowShown());

    if (std::abs(clip->timelinePositionSeconds - plan.clipStart) > 1e-9)
        stack->push(new MoveClipCommand(view, clipId, clip->timelinePositionSeconds, clip->trackIndex, plan.clipStart,
                                        clip->trackIndex));

    // Captured after the move and before the window and warp change, so the two states differ by
    // the edits below.
    const ClipProps beforeProps = ClipProps::capture(*clip);
    const bool followed = clip->followsSongTempo;
    const int ch = std::max(clip->channels, 1);
    const int rate = std::max(clip->sampleRate, 1);
    const double duration = double(clip->playingAudio.samples().size() / std::size_t(ch)) / rate;
    clip->sourceWindowStartSeconds = plan.trim;
    // Kept above zero, because syncTempoOn reads a window length of 0 as the rest of the file.
    clip->sourceWindowSeconds = std::max(duration - plan.trim, 0.001);
    clip->warp.on = true;
    clip->warp.markers = plan.warpMarkers;
    clip->warp.normalize();
    if (clip->stretchMode == 0)
        clip->stretchMode = 1;
    clip->followsSongTempo = true;
    item->refreshContent();
    item->syncGeometry();
    view->relayoutClips();
    item->update();
    stack->push(makeTempoSyncCommand(view, clipId, beforeProps, ClipProps::capture(*clip), followed, true, text));
    stack->endMacro();
    if (host.markDirty)
        host.markDirty();
    if (host.refreshZoomLimits)
        host.refreshZoomLimits();

    // The status counts the markers the song got, not the repeats that were dropped.
    if (host.status)
        host.status(QStringLiteral("The project's tempo now follows the song: %1 tempo changes, %2 to %3 BPM")
                        .arg(added)
                        .arg(roundAway(result->lowestTempo), 0, 'f', 0)
                        .arg(roundAway(result->highestTempo), 0, 'f', 0));
    if (host.harness && host.addHarnessNote) {
        const bool untouched = clip->playingAudio.pcm == clip->sourceAudio.pcm
            || std::abs(clip->timeStretchRatio - 1.0) <= 1e-9;
        host.addHarnessNote(
            QStringLiteral("tempo follow applied: base %1 BPM, %2 markers, clip at %3 s, trim %4 s, downbeat bar %5, "
                           "warp %6 markers, render %7")
                .arg(plan.baseTempo, 0, 'f', 3)
                .arg(plan.tempoPoints.size())
                .arg(plan.clipStart, 0, 'f', 4)
                .arg(plan.trim, 0, 'f', 4)
                .arg(plan.downbeatBar + 1)
                .arg(clip->warp.markers.size())
                .arg(untouched ? QStringLiteral("untouched") : QStringLiteral("stretched")));
    }
}

// Averages the interleaved channels into one. Samples that do not fill a last frame are dropped:
// five stereo samples give two frames.
std::vector<float> tempoFollowMono(const morvellan::Pcm16Buffer& audio, int channels)
{
    const int ch = std::max(channels, 1);
    const std::vector<std::int16_t>& pcm = audio.samples();
    const std::size_t frames = pcm.size() / std::size_t(ch);
    std::vector<float> mono(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        float sum = 0.0f;
        for (int c = 0; c < ch; ++c)
            sum += pcm[i * std::size_t(ch) + std::size_t(c)] * (1.0f / 32767.0f);
        mono[i] = sum * (1.0f / float(ch));
    }
    return mono;
}

// True when everything up to 20 ms before the downbeat stays within 1% of the song's peak: for a
// peak of 0.8 the limit is 0.008. Full silence gives false, while a downbeat in the first 20 ms
// leaves nothing to test and gives true for any sound.
bool quietLeadIn(const std::vector<float>& mono, int rate, const TempoFollowResult& r)
{
    if (!r.ok || r.beatTimes.isEmpty() || mono.empty() || rate < 1)
        return false;
    const int idx = std::clamp(r.downbeatIndex, 0, int(r.beatTimes.size()) - 1);
    const std::int64_t limit = std::clamp<std::int64_t>(std::int64_t((r.beatTimes[idx] - 0.02) * rate), 0,
                                                        std::int64_t(mono.size()));
    float peak = 0.0f, lead = 0.0f;
    for (std::size_t i = 0; i < mono.size(); ++i) {
        const float a = std::abs(mono[i]);
        peak = std::max(peak, a);
        if (std::int64_t(i) < limit)
            lead = std::max(lead, a);
    }
    return peak > 0.0f && peak * 0.01f >= lead;
}

TempoFollowJobs::TempoFollowJobs(QObject* parent)
    : QObject(parent), m_pool(new QThreadPool(this)), m_cancelled(std::make_shared<std::atomic<bool>>(false))
{
    m_pool->setMaxThreadCount(1);
}

TempoFollowJobs::~TempoFollowJobs() { shutDown(); }

// Returns false if a job is still pending, after shutDown(), without an analysis, or when the pool
// has no free thread. On success done runs later on this object's thread, unless shutdown comes
// first.
bool TempoFollowJobs::start(const morvellan::Pcm16Buffer& audio, int channels, int rate, int clipId,
                            TempoFollowAnalysis analysis, std::function<void(TempoFollowResultPtr, int)> done)
{
    if (m_busy || m_cancelled->load() || !analysis)
        return false;
    QPointer<TempoFollowJobs> self(this);
    // The job holds its own share of the flag, so it can read it without touching this object.
    auto cancelled = m_cancelled;
    auto job = [self, cancelled, audio, channels, rate, clipId, analysis = std::move(analysis),
                done = std::move(done)]() {
        if (cancelled->load())
            return;
        auto result = std::make_shared<TempoFollowResult>();
        const std::vector<float> mono = tempoFollowMono(audio, channels);
        // An exception must not leave the worker thread; it becomes a default result, and done is
        // still called.
        try {
            *result = analysis(mono, rate);
        } catch (...) {
            *result = TempoFollowResult{};
        }
        result->quietLeadIn = quietLeadIn(mono, rate, *result);
        if (cancelled->load())
            return;
        TempoFollowResultPtr shared = result;
        // Queued so that m_busy and done are touched on this object's thread and not on the
        // worker.
        QMetaObject::invokeMethod(
            self.data(),
            [self, cancelled, shared, clipId, done]() {
                if (!self || cancelled->load())
                    return;
                self->m_busy = false;
                if (done)
                    done(shared, clipId);
            },
            Qt::QueuedConnection);
    };
    if (!m_pool->tryStart(job))
        return false;
    // Set after the job has started, yet the queued call cannot clear it too early when start()
    // runs on this object's thread, as that call waits for the event loop.
    m_busy = true;
    return true;
}

// The flag is raised before the wait, so a running job ends without posting its result. An
// analysis under way is not interrupted, so this blocks until it returns. The flag is not lowered
// again, and later start() calls fail.
void TempoFollowJobs::shutDown()
{
    m_cancelled->store(true);
    m_pool->clear();
    m_pool->waitForDone();
    m_busy = false;
}

// Waits for the worker only; the done callback still needs the event loop to run.
bool TempoFollowJobs::waitForDone(int ms) { return m_pool->waitForDone(ms); }

// Drops the result if the clip has gone or a tempo change was added during the analysis. A harness
// run reads its answer from the environment and shows no question.
void onTempoFollowAnalysed(Host& host, const TempoFollowResultPtr& result, int clipId,
                           const std::function<bool(const TempoFollowResult&, std::function<void()>)>& ask)
{
    if (!result)
        return;
    if (host.harness && host.addHarnessNote)
        host.addHarnessNote(tempoFollowNote(*result));
    TimelineView* view = host.timeline;
    if (!result->follow || !view || !view->clipItemForId(clipId) || hasTempoChange(*view))
        return;
    if (host.harness) {
        if (qEnvironmentVariable("MORVELLAN_TEMPO_FOLLOW_ANSWER") == QLatin1String("follow"))
            applyTempoFollow(host, clipId, result);
        return;
    }
    // The answer may come much later, so host must outlive the question; applyTempoFollow looks
    // the clip up again by id.
    if (ask)
        ask(*result, [&host, clipId, result]() { applyTempoFollow(host, clipId, result); });
}

} // namespace audioclips
