// The strip's own audition of a part of the clip, the sound pieces asked of
// the render service, and the render timing probe.
#include "ui/editors/clipeditor/ClipEditControls.h"

#include "engine/audition/Audition.h"
#include "model/ClipData.h"
#include "ui/editors/cliprender/ClipRenderService.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

using morvellan::ClipData;

namespace {

bool isPattern(const ClipData& c)
{
    return c.kind == QLatin1String("pattern");
}

// playingAudio wins whenever it holds samples, and sourceAudio stands in otherwise. The reference
// points into the clip, so it must not outlive it.
const morvellan::Pcm16Buffer& playedAudio(const ClipData& c)
{
    return c.playingAudio.samples().empty() ? c.sourceAudio : c.playingAudio;
}

} // namespace

void ClipEditControls::audition(double from, double to)
{
    const ClipData* c = currentClip();
    if (!c || isPattern(*c) || (c->sourceAudio.samples().empty() && c->playingAudio.samples().empty()))
        return;
    const std::vector<float> audio = playedAudio(*c).toFloats();
    const int ch = std::max(1, int(c->channels));
    const std::int64_t frames = std::int64_t(audio.size()) / ch;
    // Frames per clip second, not per source second: at 48000 Hz and a pitch ratio of 2 this is
    // 96000, so from = 1.5 starts at frame 144000. The preview gets the same rate, rounded. The
    // floors keep it above zero for the division below.
    const double rate = std::max(1, int(c->sampleRate)) * std::max(morvellan::Clip::pitchRatio(*c), 1e-6);
    const std::int64_t startFrame = std::clamp<std::int64_t>(std::int64_t(std::max(from, 0.0) * rate), 0, frames);
    std::int64_t endFrame = frames;
    if (from < to)
        endFrame = std::clamp<std::int64_t>(std::int64_t(to * rate), startFrame, frames);
    // Refused before stopAudition, so a range of one frame or less leaves a running audition
    // playing.
    if (endFrame - startFrame <= 1)
        return;
    stopAudition();
    if (!engine::loadPreview(audio.data() + startFrame * ch, int(endFrame - startFrame), ch, std::round(rate)))
        return;
    engine::seekPreview(0.0);
    // The preview counts from zero at startFrame. Keeping the clamped start lets auditionTick
    // report clip seconds.
    auditionStart = double(startFrame) / rate;
    if (!auditionTimer) {
        auditionTimer = new QTimer(this);
        auditionTimer->setInterval(30);
        connect(auditionTimer, &QTimer::timeout, this, [this] { auditionTick(); });
    }
    auditionTimer->start();
}

void ClipEditControls::auditionTick()
{
    if (!engine::isPreviewPlaying()) {
        stopAudition();
        return;
    }
    if (onAuditionPosition)
        onAuditionPosition(engine::previewPositionSeconds() + auditionStart);
}

void ClipEditControls::stopAudition()
{
    // The active timer marks an audition begun by this strip; without one, the engine's preview is
    // left alone and no -1 is sent.
    if (!auditionTimer || !auditionTimer->isActive())
        return;
    auditionTimer->stop();
    engine::stopPreview();
    if (onAuditionPosition)
        onAuditionPosition(-1.0);
}

// `done` gets no pieces and must fetch them itself, for example with soundsInClipTime. It is not
// called when there is no clip, a pattern or empty source audio.
void ClipEditControls::requestSounds(std::function<void()> done)
{
    const ClipData* c = currentClip();
    if (!c || isPattern(*c) || !c->sourceAudio.pcm || c->sourceAudio.pcm->empty())
        return;
    // The result may arrive after the strip is deleted; the guarded pointer then reads null and
    // `done` is skipped.
    QPointer<ClipEditControls> self(this);
    ClipRenderService::instance().startPieces(c->sourceAudio.pcm, std::max(1, int(c->channels)),
                                              std::max(1, int(c->sampleRate)),
                                              [self, done = std::move(done)](soundpieces::Pieces) {
                                                  if (self && done)
                                                      done();
                                              });
}

double ClipEditControls::pendingRenderProgress() const
{
    if (!timeline)
        return -1.0;
    double least = -1.0;
    bool pending = false;
    for (const ClipItem* item : editedItems()) {
        if (item->renderKey == 0)
            continue;
        // A render the service no longer lists is about to be delivered: count it as not started.
        const double p = std::max(timeline->renderService().progress(item->pendingRender), 0.0);
        // The first pending item replaces the -1, which would otherwise win each minimum: 0.6 and
        // 0.2 give 0.2.
        least = pending ? std::min(least, p) : p;
        pending = true;
    }
    return least;
}

void ClipEditControls::renderTiming(const std::function<void(int ms)>& pump, QJsonObject& out)
{
    QElapsedTimer clock;
    clock.start();
    qint64 firstHeard = -1;
    // Bounded so a stuck render can't hang the probe: 1500 rounds of 10 ms are about 15 s if
    // `pump` waits as asked. The item is looked up anew each round because pumping may replace it.
    for (int round = 0; round < 1500; ++round) {
        const ClipItem* item = currentItem();
        if (!item || item->renderKey == 0 || !timeline)
            break;
        if (firstHeard < 0) {
            // Heard from the first finished piece on: a preview part or the whole result.
            ClipRenderService& service = timeline->renderService();
            if (service.partial(item->pendingRender) || service.cached(item->pendingRender))
                firstHeard = clock.elapsed();
        }
        if (pump)
            pump(10);
    }
    if (pump)
        pump(30);
    // Read after the last pump, so renderMs includes that wait.
    const qint64 total = clock.elapsed();
    out["renderMs"] = double(total);
    out["firstHeardMs"] = double(firstHeard >= 0 ? firstHeard : total);
    ClipItem* item = currentItem();
    // A clip that has vanished also counts as pending.
    out["pending"] = !item || item->renderKey != 0;
}
