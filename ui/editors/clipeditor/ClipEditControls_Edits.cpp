// The strip's edits of a clip's time structure and levels: level ranges in
// source time, beat markers, the window crop, tempo detection, splits, and
// the conversions that hand clip time to the canvas.
#include "ui/editors/clipeditor/ClipEditControls.h"

#include "app/core/SettingsKeys.h"
#include "model/BeatMap.h"
#include "model/MeterMap.h"
#include "model/TempoMap.h"
#include "model/edits/PitchEdits.h"
#include "ui/editors/clipeditor/ClipWaveformCanvas.h"
#include "ui/editors/cliprender/OnsetDetection.h"
#include "ui/editors/cliprender/SoundPieces.h"
#include "ui/timeline/ClipCommands.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineHost.h"
#include "ui/timeline/TimelineView.h"

#include <QGraphicsScene>
#include <QSettings>
#include <QTimer>
#include <QUndoStack>

#include <algorithm>
#include <cmath>

using morvellan::ClipData;
using morvellan::ClipProps;
using morvellan::WarpMarker;

namespace {

bool isPattern(const ClipData& c) { return c.kind == QLatin1String("pattern"); }

// Picks the source audio, or the playing audio when the source holds no samples. Length, mono mix
// and tempo estimate all read through here, so they agree on one buffer. The result is a reference
// into the clip.
const morvellan::Pcm16Buffer& sampleBuffer(const ClipData& c)
{
    return c.sourceAudio.samples().empty() ? c.playingAudio : c.sourceAudio;
}

// The anchor is the marker within 1 ms of the window's start, the one that ties the clip's first
// sound to a beat. Gives -1 when there is none.
int anchorIndex(const ClipData& c)
{
    for (int i = 0; i < c.warp.markers.size(); ++i)
        if (std::abs(c.warp.markers[i].sourceSeconds - c.sourceWindowStartSeconds) < 0.001)
            return i;
    return -1;
}

// The tolerance is far tighter than the anchor's, because callers identify a marker by its own
// source time and not by a rough position.
int markerIndexAt(const ClipData& c, double s)
{
    for (int i = 0; i < c.warp.markers.size(); ++i)
        if (std::abs(c.warp.markers[i].sourceSeconds - s) <= 1e-6)
            return i;
    return -1;
}

// Puts a marker on the window's start without changing the timing: its beat is read off the
// existing map. The list can grow and shift, so indices found earlier must be looked up again
// afterwards.
void anchorStartMarker(ClipData& c)
{
    if (anchorIndex(c) >= 0)
        return;
    c.warp.markers.append({ c.sourceWindowStartSeconds, BeatMap::beatsAt(c.warp.markers, c.sourceWindowStartSeconds) });
    c.warp.normalize();
}

/** The quarter beat nearest to a song beat, counted from its bar. */
double snapQuarter(const MeterMap& metre, double beats)
{
    const double m = metre.barAt(beats).startBeats;
    // With a bar starting at beat 4, beat 5.37 lies 1.37 into it; times four is 5.48, rounded to
    // 5, so the result is 5.25.
    return m + std::round((beats - m) * 4.0) * 0.25;
}

/** The clip's sample buffer from `from` to `to` (source seconds), channels averaged. */
std::vector<float> monoMix(const ClipData& c, double from, double to)
{
    const auto& samples = sampleBuffer(c).samples();
    const int ch = std::max(1, c.channels);
    const int rate = std::max(1, c.sampleRate);
    const std::int64_t frames = std::int64_t(samples.size()) / ch;
    // Both ends are held inside the buffer, and the last frame is never before the first. A range
    // that is reversed or lies past the end therefore gives an empty mix and not a negative size.
    const std::int64_t first = std::clamp<std::int64_t>(std::int64_t(std::llround(from * rate)), 0, frames);
    const std::int64_t last = std::clamp<std::int64_t>(std::int64_t(std::llround(to * rate)), first, frames);
    std::vector<float> mono(std::size_t(last - first));
    for (std::int64_t k = first; k < last; ++k) {
        float sum = 0.0f;
        // Dividing by 32768 brings 16-bit samples into -1 to just under 1.
        for (int j = 0; j < ch; ++j)
            sum += float(samples[std::size_t(k * ch + j)]) / 32768.0f;
        mono[std::size_t(k - first)] = sum / float(ch);
    }
    return mono;
}

} // namespace

// ---- Free helpers.

double clipSourceSeconds(const ClipData& c)
{
    const auto& s = sampleBuffer(c).samples();
    if (s.empty())
        return 0.0;
    // The buffer is interleaved, so 88200 samples in two channels at 44100 Hz make one second.
    // Counts and rates below 1 are read as 1 to avoid dividing by zero.
    return double(s.size()) / std::max(1, c.channels) / std::max(1, c.sampleRate);
}

double clipSourceWindowEnd(const ClipData& c)
{
    // A window length of zero or less means the window runs to the end of the source.
    if (c.sourceWindowSeconds > 0.0)
        return c.sourceWindowStartSeconds + c.sourceWindowSeconds;
    return c.sourceWindowStartSeconds + std::max(clipSourceSeconds(c) - c.sourceWindowStartSeconds, 0.0);
}

// Mixes the range to mono and estimates its beat grid, with tempos limited to 50 to 220 BPM. The
// song's tempo goes in as an option. A range without samples gives a default result, so callers
// must look at its ok flag.
beatgrid::BeatGridResult estimateClipGrid(const ClipData& c, double songBpm, double from, double to, bool useNameHint,
                                          bool loopAware, std::vector<float>* monoOut)
{
    std::vector<float> mono = monoMix(c, from, to);
    const int rate = std::max(1, c.sampleRate);
    beatgrid::BeatGridOptions options;
    options.minBpm = 50.0;
    options.maxBpm = 220.0;
    options.songBpm = songBpm;
    if (useNameHint) {
        options.hintBpm = beatgrid::tempoHintFromPath(c.filePath);
        // The clip's name is tried when the path gives no tempo. Written as a negated comparison,
        // the test also catches a NaN.
        if (!(options.hintBpm > 0.0) && !c.name.isEmpty())
            options.hintBpm = beatgrid::tempoHintFromPath(c.name);
    }
    options.loopAware = loopAware;
    options.maxLoopSeconds = 64.0;
    beatgrid::BeatGridResult r = mono.empty() ? beatgrid::BeatGridResult {}
                                              : beatgrid::estimateBeatGrid(mono.data(), std::int64_t(mono.size()), rate, options);
    // The mix is moved out last, once the estimate no longer reads it. detectTempo counts onsets
    // in it and so avoids mixing twice.
    if (monoOut)
        *monoOut = std::move(mono);
    return r;
}

QString tempoDetectionText(const beatgrid::BeatGridResult& r)
{
    QString why;
    // The combined case has to come first, or the file name branch would swallow it and the loop's
    // beat count would be lost.
    if (r.fromFileName && r.exactLoop)
        why = QStringLiteral("the file name's tempo, exact to the loop's %1 beats").arg(r.loopBeats);
    else if (r.fromFileName)
        why = QStringLiteral("the file name's tempo, confirmed by the audio");
    else if (r.exactLoop)
        why = QStringLiteral("exact from the loop's length, %1 beats").arg(r.loopBeats);
    else if (r.confidence < 0.3)
        why = QStringLiteral("low confidence: if it plays at half or double speed, use /2 or x2");
    else
        why = QStringLiteral("from the audio");
    return QStringLiteral("Tempo detected: %1 BPM (%2)").arg(QString::number(r.bpm, 'f', 2), why);
}

// Names an undo step by the gain it sets, in dB. Anything down at -99.5 or below counts as
// silence, as -100 is the floor that normalise() allows, and less than 0.05 either side of zero
// counts as unchanged.
QString levelUndoText(double g)
{
    if (g <= -99.5)
        return QStringLiteral("Silence");
    if (std::abs(g) < 0.05)
        return QStringLiteral("Put Back as Recorded");
    return g < 0.0 ? QStringLiteral("Make Quieter") : QStringLiteral("Make Louder");
}

// Restores the rules of a level list: sorted by start, no overlaps, gains from -100 to 24 dB, and
// fades that fit inside their range. setRange() ends with it, so edits may append pieces in any
// order.
void cliplevel::normalise(QList<Level>& list)
{
    QList<Level> kept;
    for (Level l : list) {
        if (l.start > l.end)
            std::swap(l.start, l.end);
        // A gain that is not finite becomes 0, which the test further down then drops.
        l.gain = std::isfinite(l.gain) ? std::clamp(l.gain, -100.0, 24.0) : 0.0;
        if (!std::isfinite(l.fadeIn))
            l.fadeIn = 0.005;
        if (!std::isfinite(l.fadeOut))
            l.fadeOut = 0.005;
        // A range of 0.1 ms or less, or one with practically no gain, is left out: no entry means
        // the sound stays as recorded.
        if (!std::isfinite(l.start) || !std::isfinite(l.end) || l.end - l.start <= 1e-4 || std::abs(l.gain) < 0.001)
            continue;
        kept.append(l);
    }
    // The sort is stable, so of two ranges with the same start the one earlier in the list stays
    // first and keeps the contested time.
    std::stable_sort(kept.begin(), kept.end(), [](const Level& a, const Level& b) { return a.start < b.start; });
    QList<Level> out;
    double reach = -1e300;
    for (Level l : kept) {
        // A range gives up the part already covered. 0-2 and 1-3 become 0-2 and 2-3, while 1-3
        // after 0-4 has nothing left and is dropped.
        l.start = std::max(l.start, reach);
        if (l.end - l.start <= 0.0)
            continue;
        reach = std::max(reach, l.end);
        const double len = l.end - l.start;
        // Each fade gets at least 2 ms, or half of a range shorter than 4 ms: a 3 ms range gets
        // 1.5 ms. This also lifts negative fades.
        const double least = std::min(len / 2.0, 0.002);
        l.fadeIn = std::max(l.fadeIn, least);
        l.fadeOut = std::max(l.fadeOut, least);
        // Fades that would cross are shrunk in proportion. Fades of 0.3 and 0.1 s in a range of
        // 0.2 s are halved to 0.15 and 0.05 s.
        if (l.fadeIn + l.fadeOut > len) {
            const double k = len / (l.fadeIn + l.fadeOut);
            l.fadeIn *= k;
            l.fadeOut *= k;
        }
        out.append(l);
    }
    list = out;
}

// Cuts the span out of the existing ranges, then lays the new gain into the hole. With 0-4 at -6
// dB, setting 1-2 to -12 leaves 0-1 and 2-4 at -6 and adds 1-2 at -12.
void cliplevel::setRange(QList<Level>& list, double a, double b, double g, double fadeIn, double fadeOut)
{
    if (a > b)
        std::swap(a, b);
    QList<Level> out;
    for (const Level& e : list) {
        // Ranges that merely touch the span stay whole; the small tolerance keeps rounding from
        // shaving slivers off them.
        if (a + 1e-9 >= e.end || b - 1e-9 <= e.start) {
            out.append(e);
            continue;
        }
        // A piece keeps its own fade on its outer side and gets 5 ms on the side that was cut.
        if (a - 1e-9 > e.start)
            out.append({ e.start, a, e.gain, e.fadeIn, 0.005 });
        if (b + 1e-9 < e.end)
            out.append({ b, e.end, e.gain, 0.005, e.fadeOut });
    }
    // A gain of practically zero adds nothing. The hole left by the cut is the result.
    if (std::abs(g) >= 0.001)
        out.append({ a, b, g, fadeIn, fadeOut });
    list = out;
    normalise(list);
}

// Takes a range in clip time and stores it in source time, where the levels live. A negative fade
// means none was given, and then the fades of a range with the same limits are kept.
void setClipLevelRange(ClipData& clip, QList<cliplevel::Level>& list, double a, double b, double g, double fadeIn,
                       double fadeOut)
{
    if (a > b)
        std::swap(a, b);
    const double L = clip.clipLengthSeconds;
    // A reversed clip plays the source backwards, so clip time is counted from the other end
    // before it is mapped.
    auto map = [&](double t) { return clip.sourceSecondsAt(clip.reversed ? L - t : t); };
    double s1 = map(a), s2 = map(b);
    double rampIn = 0.005, rampOut = 0.005;
    const bool given = fadeIn >= 0.0 && fadeOut >= 0.0;
    if (given) {
        // Fade lengths go through the map as end points, because stretch and warp change them:
        // where a clip plays twice as fast as its source, 10 ms of clip is 20 ms of source. They
        // are limited to the range itself.
        const double u = map(std::min(a + fadeIn, b));
        const double w = map(std::max(b - fadeOut, a));
        rampIn = std::abs(u - s1);
        rampOut = std::abs(s2 - w);
        // When the map runs backwards, the fade heard first is the later one in the source. This
        // must happen before the limits are swapped below, since the test depends on their old
        // order.
        if (s1 > s2)
            std::swap(rampIn, rampOut);
    }
    if (s1 > s2)
        std::swap(s1, s2);
    // Changing just the gain of an existing range finds it by its limits and carries its fades
    // over, so a shape set earlier survives.
    if (!given)
        for (const cliplevel::Level& e : list)
            if (std::abs(e.start - s1) <= 1e-6 && std::abs(e.end - s2) <= 1e-6) {
                rampIn = e.fadeIn;
                rampOut = e.fadeOut;
                break;
            }
    cliplevel::setRange(list, s1, s2, g, rampIn, rampOut);
}

// The way back from setClipLevelRange(): the stored ranges as the clip plays them, with fades in
// clip time too. Patterns give an empty list.
QList<cliplevel::Level> clipLevelsInClipTime(const ClipData& c)
{
    QList<cliplevel::Level> out;
    if (isPattern(c))
        return out;
    const double L = c.clipLengthSeconds;
    for (const cliplevel::Level& e : c.levels) {
        const double b = c.warpMap(e.start), d = c.warpMap(e.end);
        double rIn = c.warpMap(e.start + e.fadeIn) - b;
        double rOut = d - c.warpMap(e.end - e.fadeOut);
        double s = b, f = d;
        // Mirrored in a 10 s clip, a range mapped to 2-3 is heard at 7-8, and its fades change
        // places.
        if (c.reversed) {
            s = L - d;
            f = L - b;
            std::swap(rIn, rOut);
        }
        // Ranges wholly outside the clip are left out. One that crosses an edge keeps its full
        // extent, so its start can be negative or its end past the clip.
        if (f > 0.0 && s < L)
            out.append({ s, f, e.gain, rIn, rOut });
    }
    return out;
}

// ---- Level edits.

void ClipEditControls::applyLevelEdit(bool final, const QString& text, const std::function<void(ClipData&)>& edit)
{
    // Common path of the level edits. A gesture may call it many times with `final` false and once
    // with true, and all of that becomes one undo step.
    ClipData* clip = currentClip();
    if (!clip || isPattern(*clip))
        return;
    // The first call of a gesture commits whatever other edit was open, so that edit keeps its own
    // undo step. If no edit could be opened, nothing is changed.
    if (!levelEditOpen) {
        if (editOpen)
            commitEdit(undoText);
        beginEdit();
        if (!editOpen)
            return;
        levelEditOpen = true;
    }
    // Each call starts again from the levels at the gesture's start. Otherwise every range passed
    // through during a drag would leave its trace in the list.
    clip->levels = before.levels;
    edit(*clip);
    touchItems();
    if (onLevelsChanged)
        onLevelsChanged();
    if (final) {
        levelEditOpen = false;
        commitEdit(text);
        // The setting is stored when the finished edit leaves at least one level; putting the
        // sound back as recorded does not count.
        if (ClipData* c = currentClip(); c && !c->levels.isEmpty())
            QSettings().setValue(settingskey::clipEditorPulledOnce, true);
    }
}

void ClipEditControls::setLevelOnRange(double start, double end, double gainDb, bool final)
{
    applyLevelEdit(final, levelUndoText(gainDb), [=](ClipData& c) {
        // The two negative fades ask for existing ones to be kept.
        setClipLevelRange(c, c.levels, start, end, gainDb, -1.0, -1.0);
    });
}

void ClipEditControls::setLevelShape(double start, double end, double gainDb, double rampIn, double rampOut, bool final)
{
    applyLevelEdit(final, QStringLiteral("Change Fade"), [=](ClipData& c) {
        // Raised to zero because a negative fade would be read as not given, and the shape would
        // then be ignored.
        setClipLevelRange(c, c.levels, start, end, gainDb, std::max(rampIn, 0.0), std::max(rampOut, 0.0));
    });
}

void ClipEditControls::setLevelsMany(const QList<cliplevel::Level>& levels, bool final)
{
    if (levels.isEmpty())
        return;
    // The first gain names the whole step, as in "Silence (3 Sounds)". The ranges are applied in
    // order within one edit, so where they overlap the later one wins.
    const QString first = levelUndoText(levels.first().gain);
    const QString text = levels.size() == 1 ? first : QStringLiteral("%1 (%2 Sounds)").arg(first).arg(levels.size());
    applyLevelEdit(final, text, [levels](ClipData& c) {
        for (const cliplevel::Level& l : levels)
            setClipLevelRange(c, c.levels, l.start, l.end, l.gain, l.fadeIn, l.fadeOut);
    });
}

// Copies the levels of a span to a place starting at c, all in clip time. With a = 1, b = 3 and c
// = 5, a level on 0-2 is cut to 1-2 and lands on 5-6.
void ClipEditControls::copyLevels(double a, double b, double c)
{
    if (a > b)
        std::swap(a, b);
    const double length = b - a, offset = c - a;
    if (!(length > 0.0) || std::abs(offset) < 0.000000001)
        return;
    const ClipData* clip = currentClip();
    // Read before the edit starts, so what is written at the destination cannot feed back into the
    // copy when the two spans overlap.
    const QList<cliplevel::Level> copied = clip ? clipLevelsInClipTime(*clip) : QList<cliplevel::Level> {};
    applyLevelEdit(true, QStringLiteral("Copy Level"), [=](ClipData& target) {
        // The destination is emptied first, so untouched stretches of the original come across as
        // untouched too.
        setClipLevelRange(target, target.levels, c, c + length, 0.0, -1.0, -1.0);
        for (const cliplevel::Level& l : copied) {
            const double d = std::max(l.start, a), f = std::min(l.end, b);
            if (f - d <= 0.000001)
                continue;
            // A level cut by the span's edge gets a 2 ms ramp there, since its own fade lies
            // outside what is copied.
            const double rIn = l.start < a ? 0.002 : l.fadeIn;
            const double rOut = l.end > b ? 0.002 : l.fadeOut;
            setClipLevelRange(target, target.levels, d + offset, f + offset, l.gain, rIn, rOut);
        }
    });
}

QList<cliplevel::Level> ClipEditControls::levelsInClipTime() const
{
    const ClipData* clip = currentClip();
    return clip ? clipLevelsInClipTime(*clip) : QList<cliplevel::Level> {};
}

// Records its own before and after state in place of the beginEdit/commitEdit pair. A list that is
// equal once normalised leaves no undo step.
void ClipEditControls::applyPitchEdits(const QList<pitchedit::Edit>& edits, const QString& text)
{
    ClipData* clip = currentClip();
    if (!clip || isPattern(*clip))
        return;
    QList<pitchedit::Edit> list = edits;
    pitchedit::normaliseEdits(list);
    if (list == clip->pitchEdits)
        return;
    // A waiting refresh is carried out now, so its effects are in the snapshot below and not
    // counted as part of this step.
    if (refreshTimer->isActive()) {
        refreshTimer->stop();
        refreshItems();
    }
    const ClipProps then = ClipProps::capture(*clip);
    clip->pitchEdits = list;
    refreshItems();
    if (QUndoStack* stack = undoStack(); stack && (clip = currentClip()))
        stack->push(new ClipPropsCommand(timeline, clip->id, then, ClipProps::capture(*clip), text));
}

// ---- Beat markers.

void ClipEditControls::addBeatMarker(double t)
{
    ClipData* clip = currentClip();
    if (!clip || !clip->warp.isActive())
        return;
    beginEdit();
    const double windowEnd = clip->sourceWindowSeconds > 0.0 ? clip->sourceWindowStartSeconds + clip->sourceWindowSeconds
                                                             : clipSourceSeconds(*clip);
    // The upper limit is raised to the window's start if need be, because std::clamp requires its
    // bounds in order.
    const double s = std::clamp(clip->sourceSecondsAt(t), clip->sourceWindowStartSeconds,
                                std::max(clip->sourceWindowStartSeconds, windowEnd));
    // warpInsertKnot() appends out of order, so the beats it works out for a second or third knot
    // can come from the wrong segment. All beats are therefore read again from this untouched
    // copy, which leaves the clip's timing as it was.
    const QList<WarpMarker> copy = clip->warp.markers;
    warpInsertKnot(clip->warp.markers, clip->sourceWindowStartSeconds);
    warpInsertKnot(clip->warp.markers, windowEnd);
    warpInsertKnot(clip->warp.markers, s);
    for (WarpMarker& m : clip->warp.markers)
        m.beat = BeatMap::beatsAt(copy, m.sourceSeconds);
    clip->warp.normalize();
    refreshItems();
    commitEdit(QStringLiteral("Add Beat Marker"));
}

void ClipEditControls::deleteBeatMarker(double x)
{
    ClipData* clip = currentClip();
    if (!clip || !clip->warp.on || clip->warp.markers.size() < 2)
        return;
    const int i = markerIndexAt(*clip, x);
    // The marker on the window's start cannot be deleted, as it holds the clip's beginning to its
    // beat.
    if (i < 0 || std::abs(clip->warp.markers[i].sourceSeconds - clip->sourceWindowStartSeconds) < 0.001)
        return;
    beginEdit();
    // The start is pinned before the removal; otherwise losing a neighbour could change the beat
    // the clip begins on. Pinning may shift the list, hence the second lookup.
    anchorStartMarker(*clip);
    const int j = markerIndexAt(*clip, x);
    // At least two markers have to remain to define a tempo.
    if (j >= 0 && clip->warp.markers.size() >= 3)
        clip->warp.markers.removeAt(j);
    refreshItems();
    commitEdit(QStringLiteral("Delete Beat Marker"));
}

void ClipEditControls::clearBeatMarkers()
{
    ClipData* clip = currentClip();
    if (!clip || !clip->warp.isActive())
        return;
    const double a = clip->sourceWindowStartSeconds, b = clipSourceWindowEnd(*clip);
    if (!(b - a > 0.001))
        return;
    // The average tempo over the window replaces the separate segments: 8 beats in 4 seconds give
    // 120 BPM. A result that is not finite also falls back to 120.
    double bpm = (BeatMap::beatsAt(clip->warp.markers, b) - BeatMap::beatsAt(clip->warp.markers, a)) * 60.0 / (b - a);
    bpm = std::isfinite(bpm) ? std::clamp(bpm, 20.0, 999.0) : 120.0;
    beginEdit();
    // At least 2 ms, so the two new markers never share a position. At 120 BPM, a 10 s source gets
    // markers at beat 0 and beat 20.
    const double d = std::max(clipSourceSeconds(*clip), 0.002);
    clip->warp.markers = { { 0.0, 0.0 }, { d, bpm * d / 60.0 } };
    clip->warp.on = true;
    refreshItems();
    commitEdit(QStringLiteral("Clear Beat Markers"));
    refreshFromClip();
}

// Moves a marker to a place in clip time. Its source position stays and its beat changes, so the
// audio on both sides stretches. During a drag the calls leave the edit open until one arrives
// with `commit` set.
void ClipEditControls::moveBeatMarker(double markerSource, double clipSeconds, bool free, bool commit)
{
    ClipData* clip = currentClip();
    if (!clip || !clip->warp.isActive() || !timeline)
        return;
    const int found = markerIndexAt(*clip, markerSource);
    if (found < 0 || found == anchorIndex(*clip))
        return;
    beginEdit();
    // Set early, because an edit that is still open can be committed under this text by another
    // action.
    undoText = QStringLiteral("Move Beat Marker");
    anchorStartMarker(*clip);
    const int i = markerIndexAt(*clip, markerSource);
    if (i < 0)
        return;
    const TempoMap& tempo = timeline->tempoMap();
    const double songStart = tempo.beatsAt(clip->timelinePositionSeconds);
    const double ownStart = BeatMap::beatsAt(clip->warp.markers, clip->sourceWindowStartSeconds);
    double target = tempo.beatsAt(clip->timelinePositionSeconds + clipSeconds);
    if (!free)
        target = snapQuarter(timeline->meterMap(), target);
    // Turns a song beat into the clip's own count. With the clip at song beat 8 and its own count
    // starting at 2, a target at song beat 11.25 becomes beat 5.25.
    double y = target - songStart + ownStart;
    auto& m = clip->warp.markers;
    // A marker stays a 64th of a beat clear of its neighbours, so that beats keep rising with
    // source time.
    if (i > 0)
        y = std::max(y, m[i - 1].beat + 1.0 / 64.0);
    if (i + 1 < m.size())
        y = std::min(y, m[i + 1].beat - 1.0 / 64.0);
    m[i].beat = y;
    if (commit) {
        // The pending refresh is replaced by an immediate one, so the commit sees the finished
        // clip.
        refreshTimer->stop();
        refreshItems();
        commitEdit(QStringLiteral("Move Beat Marker"));
    } else {
        scheduleRefresh();
    }
}

void ClipEditControls::quantizeBeatMarkers()
{
    ClipData* clip = currentClip();
    if (!clip || !clip->warp.isActive() || !timeline)
        return;
    beginEdit();
    anchorStartMarker(*clip);
    const TempoMap& tempo = timeline->tempoMap();
    const double songStart = tempo.beatsAt(clip->timelinePositionSeconds);
    const double ownStart = BeatMap::beatsAt(clip->warp.markers, clip->sourceWindowStartSeconds);
    const int anchor = anchorIndex(*clip);
    auto& m = clip->warp.markers;
    for (int i = 0; i < m.size(); ++i) {
        // The start marker stays where it is; moving it would shift the reference that the others
        // are measured against.
        if (i == anchor)
            continue;
        const double d = m[i].beat - ownStart + songStart;
        const double q = snapQuarter(timeline->meterMap(), d) - songStart + ownStart;
        // The lower limit uses the previous marker after its own snap, the upper one the next
        // marker before it. A snap that would collide is skipped: between 1.00 and 1.30, a marker
        // at 1.10 would go to 1.00 and so stays.
        const double lower = i > 0 ? m[i - 1].beat + 1.0 / 64.0 : -1e300;
        const double upper = i + 1 < m.size() ? m[i + 1].beat - 1.0 / 64.0 : 1e300;
        if (lower < q && q < upper)
            m[i].beat = q;
    }
    refreshItems();
    commitEdit(QStringLiteral("Quantize Beat Markers"));
}

// Keeps the timing up to x, in source seconds, and gives the rest of the clip one steady tempo
// estimated from the audio after x. At least half a second must follow.
void ClipEditControls::syncFromHere(double x)
{
    ClipData* clip = currentClip();
    if (!clip || !clip->warp.isActive() || !timeline || !std::isfinite(x))
        return;
    const double windowEnd = clipSourceWindowEnd(*clip);
    if (x >= windowEnd - 0.5)
        return;
    // The song's tempo is taken where x is heard, not at the clip's start, since the song may
    // change tempo in between.
    const double song = timeline->tempoMap().bpmAt(clip->timelinePositionSeconds + clip->warpMap(x));
    const beatgrid::BeatGridResult r = estimateClipGrid(*clip, song, x, windowEnd, false, false);
    if (!r.ok) {
        flashStatus(QStringLiteral("No steady beat found after this marker."));
        return;
    }
    beginEdit();
    anchorStartMarker(*clip);
    // Read before the later markers go, since they may be what defines the beat at x.
    const double g = BeatMap::beatsAt(clip->warp.markers, x);
    auto& m = clip->warp.markers;
    m.erase(std::remove_if(m.begin(), m.end(), [x](const WarpMarker& w) { return w.sourceSeconds > x + 1e-6; }), m.end());
    if (markerIndexAt(*clip, x) < 0)
        m.append({ x, g });
    const double S = clipSourceSeconds(*clip);
    // The last marker sits at the source's end. With a 10 s source, x = 4 at beat 6 and 120 BPM,
    // it gets beat 6 + 12 = 18.
    m.append({ S, (S - x) * r.bpm / 60.0 + g });
    clip->warp.normalize();
    refreshItems();
    commitEdit(QStringLiteral("Sync From Here"));
    refreshFromClip();
    flashStatus(tempoDetectionText(r) + QStringLiteral(" from this marker on"));
}

QList<ClipEditControls::MarkerInClipTime> ClipEditControls::markersInClipTime() const
{
    QList<MarkerInClipTime> out;
    const ClipData* c = currentClip();
    if (!c || !c->warp.isActive() || c->warpPoints.size() < 2)
        return out;
    for (const WarpMarker& m : c->warp.markers) {
        const double t = c->warpMap(m.sourceSeconds);
        // Markers up to 1 ms outside the clip still count and are then pulled onto its edge, so
        // rounding cannot hide one that sits exactly there.
        if (t < -0.001 || t > c->clipLengthSeconds + 0.001)
            continue;
        // The last value flags the start marker, by the same 1 ms test as anchorIndex().
        out.append({ m.sourceSeconds, std::clamp(t, 0.0, c->clipLengthSeconds),
                     std::abs(m.sourceSeconds - c->sourceWindowStartSeconds) < 0.001 });
    }
    return out;
}

QList<ClipEditControls::SoundInClipTime> ClipEditControls::soundsInClipTime() const
{
    QList<SoundInClipTime> out;
    const ClipData* c = currentClip();
    if (!c || isPattern(*c) || !c->sourceAudio.pcm || c->sourceAudio.pcm->empty())
        return out;
    const soundpieces::Pieces pieces = soundpieces::cachedPieces(c->sourceAudio.pcm);
    if (!pieces)
        return out;
    const double L = c->clipLengthSeconds;
    for (const soundpieces::Piece& p : *pieces) {
        double a = c->warpMap(p.start), b = c->warpMap(p.end);
        if (c->reversed) {
            a = L - a;
            b = L - b;
        }
        if (a > b)
            std::swap(a, b);
        // Clamping collapses sounds outside the clip to zero length, and the 5 ms minimum then
        // removes them together with tiny remnants.
        a = std::clamp(a, 0.0, L);
        b = std::clamp(b, 0.0, L);
        if (b - a > 0.005)
            out.append({ a, b, p.kind });
    }
    // A reversed clip yields its sounds from last to first, so the order by start is restored.
    std::sort(out.begin(), out.end(), [](const auto& x, const auto& y) { return x.start < y.start; });
    return out;
}

void ClipEditControls::showSoundsOn(ClipWaveformCanvas* canvas) const
{
    std::vector<ClipWaveformCanvas::SoundSpan> sounds;
    for (const SoundInClipTime& s : soundsInClipTime())
        sounds.push_back({ s.start, s.end, s.kind });
    canvas->setSounds(std::move(sounds));
}

ClipEditControls::BeatGrid ClipEditControls::beatGrid() const
{
    const ClipData* c = currentClip();
    if (!c || !timeline)
        return {};
    return { true, c->timelinePositionSeconds, timeline->tempoMap(), timeline->meterMap() };
}

// Onset times in source seconds for the whole buffer, not just the window, so a crop needs no new
// detection.
std::vector<double> clipOnsets(const ClipData& c)
{
    struct Entry {
        // A weak reference leaves the cache without a share in owning the audio. The address alone
        // would not do, since a new buffer can be given the address of one already freed.
        std::weak_ptr<const std::vector<std::int16_t>> buffer;
        const void* identity = nullptr;
        std::vector<double> onsets;
    };
    static std::vector<Entry> cache; // GUI thread only
    const auto& pcm = c.sourceAudio.samples().empty() ? c.playingAudio.pcm : c.sourceAudio.pcm;
    if (!pcm || pcm->empty())
        return {};
    for (const Entry& e : cache)
        if (e.identity == pcm.get() && !e.buffer.expired())
            return e.onsets;
    const std::vector<float> mono = monoMix(c, 0.0, clipSourceSeconds(c));
    const int rate = std::max(1, c.sampleRate);
    std::vector<double> onsets;
    for (std::int64_t frame : detectOnsets(mono.data(), std::int64_t(mono.size()), rate))
        onsets.push_back(double(frame) / rate);
    // The cache holds eight buffers; the one added first makes room.
    if (cache.size() >= 8)
        cache.erase(cache.begin());
    cache.push_back({ pcm, pcm.get(), onsets });
    return onsets;
}

// ---- The window crop.

void ClipEditControls::applyClipRange(double a, double b)
{
    // Sets the window to a-b in source seconds and shifts the clip so that the audio that remains
    // is still heard at the same place in the song.
    QUndoStack* stack = undoStack();
    ClipItem* item = currentItem();
    if (!stack || !item)
        return;
    if (editOpen)
        commitEdit(undoText);
    ClipData& c = *item->clip;
    const double f = clipSourceSeconds(c);
    if (!(f > 0.0))
        return;
    // The start is kept at least 10 ms before the source's end and the end at least 10 ms after
    // the start. In a 2 s source, 3-5 becomes 1.99-2.
    double start = a > f - 0.01 ? f - 0.01 : a;
    if (start < 0.0)
        start = 0.0;
    double end = b > f ? f : b;
    if (end < start + 0.01)
        end = start + 0.01;
    const double oldStart = c.sourceWindowStartSeconds, oldEnd = clipSourceWindowEnd(c);
    if (std::abs(start - oldStart) < 1e-6 && std::abs(end - oldEnd) < 1e-6)
        return;
    double place = c.timelinePositionSeconds;
    if (item->scene()) {
        const double s = c.stretchFactor();
        // A reversed clip begins with the end of its window, so its place follows the window's
        // end. Taking 2 s off that end at factor 1 moves the clip 2 s later.
        if (c.reversed) {
            place += s * (oldEnd - end);
        } else if (c.warp.isActive()) {
            const TempoMap& tempo = timeline->tempoMap();
            // A warped clip is moved in beats, since its seconds per beat can vary. Cutting away
            // two beats at the front starts it two beats later, whatever the tempo there.
            const double diff = BeatMap::beatsAt(c.warp.markers, start) - BeatMap::beatsAt(c.warp.markers, oldStart);
            place = tempo.secondsAt(tempo.beatsAt(c.timelinePositionSeconds) + diff);
        } else {
            place += s * (start - oldStart);
        }
        place = std::max(place, 0.0);
    }
    const double oldPlace = c.timelinePositionSeconds;
    const ClipProps then = ClipProps::capture(c);
    c.sourceWindowStartSeconds = start;
    c.sourceWindowSeconds = end - start;
    c.timelinePositionSeconds = place;
    item->refreshContent();
    item->syncGeometry();
    timeline->relayoutClips();
    // Taken after the refresh and the new layout, so the step also holds what those change in the
    // clip.
    const ClipProps now = ClipProps::capture(c);
    stack->beginMacro(QStringLiteral("Crop Clip"));
    if (!(now == then))
        stack->push(new ClipPropsCommand(timeline, c.id, then, now, QStringLiteral("Crop Clip")));
    // The place goes into a command of its own, added when the clip really moved. The macro lets
    // one undo take back both.
    if (std::abs(place - oldPlace) > 1e-9)
        stack->push(new MoveClipCommand(timeline, c.id, oldPlace, c.trackIndex, place, c.trackIndex));
    stack->endMacro();
    if (onChanged)
        onChanged();
}

// ---- Tempo detection.

void ClipEditControls::detectTempo()
{
    ClipItem* item = currentItem();
    if (!item || !timeline)
        return;
    ClipData& c = *item->clip;
    std::vector<float> mono;
    const double song = timeline->tempoMap().bpmAt(c.timelinePositionSeconds);
    const beatgrid::BeatGridResult r =
        estimateClipGrid(c, song, c.sourceWindowStartSeconds, clipSourceWindowEnd(c), true, true, &mono);
    const std::size_t onsets = r.ok ? detectOnsets(mono.data(), std::int64_t(mono.size()), std::max(1, c.sampleRate)).size() : 0;
    // Besides a valid estimate, at least four onsets are required, so a tempo is not read from a
    // sound with too few attacks.
    if (!r.ok || onsets < 4) {
        flashStatus(QStringLiteral("No steady beat found in this clip."));
        return;
    }
    beginEdit();
    // Sync goes on first because it makes the item find a tempo itself; the detected one is set
    // afterwards so that it has the last word.
    if (!c.warp.isActive())
        item->setSyncTempo(true);
    item->setClipTempo(TempoMap::clampBpm(r.bpm));
    refreshItems();
    commitEdit(QStringLiteral("Detect Tempo"));
    refreshFromClip();
    flashStatus(tempoDetectionText(r));
}

// ---- Splits.

void ClipEditControls::splitClip(double a, double b)
{
    ClipItem* item = currentItem();
    if (!item || !timeline || item->isPattern || isPattern(*item->clip))
        return;
    const double L = item->clip->clipLengthSeconds;
    QList<double> cuts;
    // Positions within 1 ms of an edge are not cuts. A selection that starts at the clip's edge is
    // therefore split just once, at its other end.
    for (double t : { a, b })
        if (t > 0.001 && t < L - 0.001)
            cuts.append(t);
    std::sort(cuts.begin(), cuts.end());
    if (cuts.size() == 2 && cuts[1] - cuts[0] <= 1e-4)
        cuts.removeLast();
    if (cuts.isEmpty()) {
        flashStatus(QStringLiteral("That is the clip's own edge: nothing to split."));
        return;
    }
    if (editOpen)
        commitEdit(undoText);
    if (onAuditionPosition)
        onAuditionPosition(-1.0);
    // The view refuses a cut this close to either end; an empty step is never recorded.
    const double shortest = std::max(6.0 * timeline->secondsPerPixel(), 0.04);
    bool any = false;
    // A dry run of the loop below, also from right to left, with `end` moving to each accepted
    // cut. With a minimum of 0.04 s, cuts at 0.50 and 0.52 in a 1 s clip allow just the one at
    // 0.52.
    for (double end = L, k = cuts.size() - 1; k >= 0; --k)
        if (cuts[int(k)] >= shortest && end - cuts[int(k)] >= shortest) {
            any = true;
            end = cuts[int(k)];
        }
    int n = 0;
    if (any) {
        QUndoStack* stack = undoStack();
        if (stack)
            stack->beginMacro(QStringLiteral("Split Clip"));
        // Cutting from the right keeps the earlier positions valid, since the item stays the left
        // piece and its start does not move.
        for (auto it = cuts.crbegin(); it != cuts.crend(); ++it)
            if (timeline->audioSplitAt(item, *it))
                ++n;
        if (stack)
            stack->endMacro();
    }
    // Each accepted cut adds one clip, so two cuts make three.
    flashStatus(n > 0 ? QStringLiteral("Split into %1 clips. This editor shows the first.").arg(n + 1)
                      : QStringLiteral("Too short to split there."));
    if (n > 0) {
        if (timeline->host())
            timeline->host()->markChanged();
        refreshFromClip();
        if (onChanged)
            onChanged();
    }
}
