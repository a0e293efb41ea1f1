/*
 * Gives a clip an audio file of its own, either by printing its edits into new samples or by
 * copying its file under a fresh name. consolidateClip() renders through renderClipAudio(), or
 * writes the raw samples when playsSourceAsIs() finds nothing to apply, then resets the settings
 * that are now in the file. makeAudioClipUnique() changes the path and leaves the sound alone.
 * Both write the file first, capture a ClipFileState before and after changing the clip, and push
 * a ConsolidateClipCommand that swaps those states on undo and redo.
 */
#include "ui/mainwindow/audio/AudioClips.h"

#include "interchange/media/WavIo.h"
#include "model/AssetBin.h"
#include "model/Curves.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUndoStack>

#include <algorithm>
#include <cmath>

namespace audioclips {

using morvellan::ClipData;
using morvellan::ClipProps;
using morvellan::Pcm16Buffer;

// Pairs with ConsolidateClipCommand::apply(): a field captured here has to be written back there,
// or undo leaves the clip half changed. The overview member carries the clip's playingCompanion.
ClipFileState captureClipFileState(const ClipData& clip)
{
    ClipFileState s;
    s.filePath = clip.filePath;
    s.sourceAudio = clip.sourceAudio;
    s.playingAudio = clip.playingAudio;
    s.overview = clip.playingCompanion;
    s.channels = clip.channels;
    s.sampleRate = clip.sampleRate;
    s.props = ClipProps::capture(clip);
    return s;
}

ConsolidateClipCommand::ConsolidateClipCommand(TimelineView* view, int clipId, ClipFileState before,
                                               ClipFileState after, const QString& text)
    : QUndoCommand(text), m_view(view), m_id(clipId), m_before(std::move(before)), m_after(std::move(after))
{
}

void ConsolidateClipCommand::redo()
{
    // The clip already has its new state when the command is pushed, and push() calls redo()
    // straight away; m_skip lets that call pass without applying it again.
    if (m_skip) {
        m_skip = false;
        return;
    }
    apply(m_after);
}

void ConsolidateClipCommand::undo() { apply(m_before); }

void ConsolidateClipCommand::apply(const ClipFileState& state)
{
    // Looks the item up by id on each call, because it may have been rebuilt or removed since the
    // command was pushed. With no view, item or clip the call does nothing.
    ClipItem* item = m_view ? m_view->clipItemForId(m_id) : nullptr;
    if (!item || !item->clip)
        return;
    ClipData& c = *item->clip;
    c.filePath = state.filePath;
    c.sourceAudio = state.sourceAudio;
    c.playingAudio = state.playingAudio;
    c.playingCompanion = state.overview;
    c.channels = state.channels;
    c.sampleRate = state.sampleRate;
    state.props.applyTo(c);
    item->refreshContent();
    item->syncGeometry();
    m_view->relayoutClips();
    item->update();
}

QString uniqueCopyBaseName(const QString& name)
{
    // Strips one number from the end, so copying "Kick (2)" starts again from "Kick" and does not
    // pile up as "Kick (2) (1)".
    static const QRegularExpression numbered(QStringLiteral(" \\(\\d+\\)$"));
    QString base = name;
    base.remove(numbered);
    return safeFileName(base);
}

QString videoAudioFormatLabel(int kind)
{
    switch (kind) {
    case 1: return QStringLiteral("AIFF");
    case 2: return QStringLiteral("FLAC");
    case 3: return QStringLiteral("MP3");
    case 4: return QStringLiteral("M4A (AAC)");
    default: return QStringLiteral("WAV");
    }
}

namespace {

// The heard part of the source: the window, cut to the clip's length. False when nothing is heard.
bool heardWindow(const ClipData& clip, std::int64_t total, std::int64_t& first, std::int64_t& span)
{
    // A rate of 0 would make every frame count 0, so it is raised to 1. At 48000 Hz with 480000
    // frames, a window start of 2 s gives first = 96000, and a window length of 0 means up to the
    // end: span = 384000.
    const int rate = std::max(clip.sampleRate, 1);
    first = std::clamp<std::int64_t>(std::llround(clip.sourceWindowStartSeconds * rate), 0, total);
    span = clip.sourceWindowSeconds > 0.0 ? std::llround(clip.sourceWindowSeconds * rate) : total - first;
    // The clip's length is timeline time, so it is divided by the stretch factor to count source
    // frames: 4 s at factor 2 and 48000 Hz uses 96000 frames. An active warp skips this cut.
    if (clip.clipLengthSeconds > 0.0 && !clip.warp.isActive())
        span = std::min<std::int64_t>(span, std::llround(clip.clipLengthSeconds / clip.stretchFactor() * rate));
    // Keeps first + span within total, which renderClipAudio() needs when it cuts its buffer.
    span = std::clamp<std::int64_t>(span, 0, total - first);
    return span > 0;
}

// The envelope counts from the window start, in source order.
cliplevel::Knots sourceOrderKnots(const ClipData& clip, std::int64_t total)
{
    // Works on a copy with reversed off, because renderClipAudio() applies the envelope before it
    // turns the samples round.
    ClipData forward = clip;
    forward.reversed = false;
    return cliplevel::knotsFromRegions(clip.levels, double(total), false, forward,
                                       morvellan::Clip::pitchRatio(clip) * std::max(clip.sampleRate, 1), 1.0);
}

float normalizeGain(const ClipData& clip)
{
    if (!clip.normalized)
        return 1.0f;
    // Starting at 1 avoids a division by zero for silence. The peak is taken over the whole source
    // and not just the heard window.
    int peak = 1;
    for (std::int16_t s : clip.sourceAudio.samples())
        peak = std::max(peak, std::abs(int(s)));
    // Normalizing raises the level and never lowers it: a peak of 16380 gives 2.0, a peak of 100
    // would give 327.6 and is held at 64, and a full-scale peak gives 1.0.
    return float(std::max(1.0, std::min(32760.0 / peak, 64.0)));
}

// True when the clip plays its whole source as it is: consolidating copies the samples.
bool playsSourceAsIs(const ClipData& clip, int ch)
{
    const std::int64_t total = std::int64_t(clip.sourceAudio.samples().size()) / ch;
    std::int64_t first = 0, span = 0;
    if (!heardWindow(clip, total, first, span) || first != 0 || span != total)
        return false;
    const int rate = std::max(clip.sampleRate, 1);
    // These tests mirror the steps of renderClipAudio(), down to its thresholds and its truncation
    // of fades to whole frames, so a fade shorter than one frame counts as none. A new step there
    // needs a test here, or consolidating would drop it.
    return std::abs(morvellan::Clip::pitchRatio(clip) - 1.0) < 1e-9 && !clip.phaseInverted && !clip.reversed
        && normalizeGain(clip) <= 1.0001f && std::int64_t(std::max(clip.fadeInSeconds, 0.0) * rate) == 0
        && std::int64_t(std::max(clip.fadeOutSeconds, 0.0) * rate) == 0 && !sourceOrderKnots(clip, total);
}

} // namespace

// Renders the heard window as interleaved floats in a fixed order: envelope, normalizing, phase,
// reverse, pitch, fades. The envelope belongs to source order and so comes before the reverse; the
// fades belong to the heard start and end and so come last. ch must be at least 1. An empty result
// means there is nothing to hear.
std::vector<float> renderClipAudio(const ClipData& clip, int ch)
{
    std::vector<float> out = clip.sourceAudio.toFloats();
    const int rate = std::max(clip.sampleRate, 1);
    const std::int64_t total = std::int64_t(out.size()) / ch;
    if (total < 1)
        return {};
    const double ratio = morvellan::Clip::pitchRatio(clip);
    std::int64_t first = 0, span = 0;
    if (!heardWindow(clip, total, first, span))
        return {};
    // The tail is cut before the head, while first still counts from the start of the source.
    out.resize(std::size_t((first + span) * ch));
    if (first > 0)
        out.erase(out.begin(), out.begin() + first * ch);

    const cliplevel::Knots knots = sourceOrderKnots(clip, total);

    if (knots) {
        // The cursor lives across the whole loop, and the positions passed with it only rise,
        // since step is at least 0.05.
        std::size_t cursor = 0;
        const double step = std::clamp(clip.timeStretchRatio, 0.05, 20.0);
        for (std::int64_t i = 0; i < span; ++i) {
            const float g = cliplevel::gainAt(*knots, double(i) * step, cursor);
            for (int c = 0; c < ch; ++c)
                out[std::size_t(i * ch + c)] *= g;
        }
    }
    if (const float e = normalizeGain(clip); e > 1.0001f)
        for (float& s : out)
            s *= e;
    if (clip.phaseInverted)
        for (float& s : out)
            s = -s;
    // Swaps whole frames from both ends inward, so the channels keep their order within a frame.
    if (clip.reversed)
        for (std::int64_t i = 0, j = span - 1; i < j; ++i, --j)
            std::swap_ranges(out.begin() + i * ch, out.begin() + (i + 1) * ch, out.begin() + j * ch);

    if (std::abs(ratio - 1.0) >= 1e-9) {
        // Reading at ratio 2 turns 1000 frames into 500. A single frame at ratio 2 truncates to 0
        // and the render comes back empty, which consolidateClip() reports as a pitch setting that
        // leaves nothing to write.
        const std::int64_t n = std::int64_t(double(span) / std::max(ratio, 1e-9));
        if (n <= 0)
            return {};
        std::vector<float> pitched(std::size_t(n) * ch);
        for (std::int64_t i = 0; i < n; ++i) {
            const double p = double(i) * ratio;
            const std::int64_t w = std::int64_t(p);
            // Linear interpolation between frame w and the one after it: at ratio 1.5, output
            // frame 1 reads position 1.5, halfway between frames 1 and 2. At ratio 0.5 with 4
            // frames, output 7 reads 3.5, and the limit makes it repeat frame 3 instead of reading
            // past the end.
            const std::int64_t next = std::min(w + 1, span - 1);
            const float f = float(p - double(w));
            for (int c = 0; c < ch; ++c) {
                const float a = out[std::size_t(w * ch + c)];
                const float b = out[std::size_t(next * ch + c)];
                pitched[std::size_t(i * ch + c)] = a + (b - a) * f;
            }
        }
        out.swap(pitched);
    }

    const std::int64_t frames = std::int64_t(out.size()) / ch;
    // Fades are counted in output frames, after the pitch change has altered the length, and a
    // fade longer than the clip is cut to it.
    const std::int64_t fadeIn = std::min(frames, std::int64_t(std::max(clip.fadeInSeconds, 0.0) * rate));
    const std::int64_t fadeOut = std::min(frames, std::int64_t(std::max(clip.fadeOutSeconds, 0.0) * rate));
    for (std::int64_t i = 0; i < frames && (fadeIn > 0 || fadeOut > 0); ++i) {
        float f = 1.0f;
        if (i < fadeIn)
            f = fades::curveGain(clip.fadeInCurve, float(double(i) / fadeIn), float(clip.fadeInBend));
        // With 1000 frames and a fade-out of 100, frame 900 passes 1.0 to the curve, frame 950
        // passes 0.5 and frame 999 passes 0.01. Where the two fades overlap, their gains multiply.
        if (fadeOut > 0 && i + fadeOut >= frames)
            f *= fades::curveGain(clip.fadeOutCurve, float(1.0 - double(i + fadeOut - frames) / fadeOut),
                                  float(clip.fadeOutBend));
        if (f != 1.0f)
            for (int c = 0; c < ch; ++c)
                out[std::size_t(i * ch + c)] *= f;
    }
    return out;
}

namespace {

void say(Host& host, const QString& text)
{
    if (host.status)
        host.status(text);
}

void flash(Host& host, const QString& text)
{
    if (host.flash)
        host.flash(text);
    else
        say(host, text);
}

// The clip's item, after giving the clip an id.
ClipItem* itemFor(TimelineView* view, ClipData* clip, int& id)
{
    id = view->assignClipId(clip);
    return view->clipItemForId(id);
}

} // namespace

// Leaves the clip untouched until the new file has been written, so the early exits need no
// clean-up of the clip.
void consolidateClip(Host& host, ClipData* clip)
{
    TimelineView* view = host.timeline;
    if (!clip || !view)
        return;
    if (clip->kind == QLatin1String("pattern")) {
        say(host, QStringLiteral("Use \"Render to Audio Clip\" for a pattern."));
        return;
    }
    const int ch = std::max(clip->channels, 1);
    const int rate = std::max(clip->sampleRate, 1);
    // Less than one whole frame counts as no audio.
    if (clip->sourceAudio.samples().size() < std::size_t(ch)) {
        say(host, QStringLiteral("That clip has no audio to consolidate."));
        return;
    }
    // A clip that plays its source as it is keeps the very samples: no float round trip.
    const bool asIs = playsSourceAsIs(*clip, ch) && clip->sourceAudio.scale == 1.0f;
    // In the as-is case out stays empty on purpose, and the lines below take frames and samples
    // from sourceAudio instead. The scale has to be 1 for that, because the raw 16-bit samples are
    // written without it.
    const std::vector<float> out = asIs ? std::vector<float>() : renderClipAudio(*clip, ch);
    if (!asIs && out.empty()) {
        say(host, QStringLiteral("That clip's pitch setting leaves nothing to write."));
        return;
    }
    const std::int64_t frames = std::int64_t(asIs ? clip->sourceAudio.samples().size() : out.size()) / ch;
    const QString path = bounceFilePath(clip->name.isEmpty() ? QStringLiteral("Clip") : clip->name);
    const bool written = !path.isEmpty()
        && (asIs ? wavio::writeWav16(path, clip->sourceAudio.samples(), frames, ch, rate)
                 : wavio::writeWavCompact(path, out, frames, ch, rate));
    if (!written) {
        say(host, QStringLiteral("Could not write the consolidated file."));
        return;
    }
    AssetBin::instance().noteFile(path, AssetBin::Render, QStringLiteral("Consolidated - %1").arg(clip->name));

    int id = 0;
    ClipItem* item = itemFor(view, clip, id);
    // Taken before the first change below; this is the state that undo returns to.
    const ClipFileState before = captureClipFileState(*clip);

    clip->filePath = path;
    clip->playingAudio = asIs ? clip->sourceAudio : Pcm16Buffer::fromFloats(out);
    clip->playingCompanion.reset();
    clip->channels = ch;
    clip->sampleRate = rate;
    // A window of 0, 0 means the whole file. The settings from here down are reset because the
    // render has already applied them, and leaving one set would make it act on the sound a second
    // time.
    clip->sourceWindowStartSeconds = 0.0;
    clip->sourceWindowSeconds = 0.0;
    clip->clipLengthSeconds = double(frames) / rate;
    clip->timeStretchRatio = 1.0;
    clip->stretchMode = 0;
    clip->pitchSemitones = 0.0;
    clip->repitchSemitones = 0.0;
    clip->pitchEdits.clear();
    clip->levels.clear();
    clip->reversed = false;
    clip->phaseInverted = false;
    clip->normalized = false;
    clip->fadeInSeconds = 0.0;
    clip->fadeOutSeconds = 0.0;
    // The file now holds what was heard: it is the clip's source too.
    clip->sourceAudio = clip->playingAudio;
    clip->sourceCompanion.reset();

    // A warped clip stays warped, with two markers that tie its new start and end to the beats it
    // covers at its place on the timeline: 4 s at a steady 120 BPM gives { 0, 0 } and { 4, 8 }.
    // Its stretch mode was cleared above, so it is put back from the captured state.
    if (before.props.warp.isActive()) {
        const TempoMap& map = view->tempoMap();
        const double start = clip->timelinePositionSeconds;
        const double beats = map.beatsAt(start + clip->clipLengthSeconds) - map.beatsAt(start);
        clip->warp.on = true;
        clip->warp.markers = { { 0.0, 0.0 }, { clip->clipLengthSeconds, beats } };
        clip->stretchMode = before.props.stretchMode;
    } else {
        clip->warp = {};
    }
    if (item) {
        item->refreshContent();
        item->syncGeometry();
        item->update();
    }
    view->relayoutClips();

    const ClipFileState after = captureClipFileState(*clip);
    if (host.undoStack)
        host.undoStack->push(new ConsolidateClipCommand(view, id, before, after, QStringLiteral("Consolidate Clip")));
    say(host, QStringLiteral("Consolidated \"%1\" (%2)").arg(clip->name, QFileInfo(path).fileName()));
}

QString assetDisplayName(const Host& host, const QString& path)
{
    const int row = assetRowForPath(host.bin, path);
    if (row >= 0)
        return host.bin->item(row)->text();
    return QFileInfo(path).fileName();
}

// Gives the clip a private copy of its audio file while its edits stay live. Patterns are passed
// over silently, and a comp is refused with a message.
void makeAudioClipUnique(Host& host, ClipData* clip)
{
    TimelineView* view = host.timeline;
    if (!clip || !view || clip->kind == QLatin1String("pattern"))
        return;
    if (view->isCompClip(clip)) {
        flash(host, QStringLiteral("A comp is rebuilt from its takes: flatten it first."));
        return;
    }
    // Prefers the samples being played and falls back to the source; both empty means there is
    // nothing to copy yet.
    const Pcm16Buffer audio = clip->playingAudio.samples().empty() ? clip->sourceAudio : clip->playingAudio;
    if (audio.samples().empty()) {
        flash(host, QStringLiteral("Make Unique: this clip has not finished loading"));
        return;
    }
    const QString failed = QStringLiteral("Make Unique: could not write a copy of the audio file");
    const QString oldPath = QDir::cleanPath(clip->filePath);
    const QFileInfo oldInfo(oldPath);
    // Decides how the copy is made: an existing file is copied as it is and keeps its suffix,
    // otherwise the samples in memory are written as a new WAV.
    const bool onDisk = !clip->filePath.isEmpty() && oldInfo.isFile();
    QString base = !clip->filePath.isEmpty() ? oldInfo.completeBaseName()
                                              : (clip->name.isEmpty() ? QStringLiteral("Clip") : clip->name);
    base = uniqueCopyBaseName(base);
    const QString suffix = onDisk ? oldInfo.suffix() : QStringLiteral("wav");
    const QString folder = scratchFolder(QStringLiteral("Unique"));
    QString target;
    // Takes the first free number: with "Kick (1).wav" present, the copy becomes "Kick (2).wav". A
    // name in assetFiles is skipped even if its file is gone from disk. An empty folder skips the
    // loop, so target stays empty and the call ends with the failure message.
    for (int n = 1; n <= 9999 && !folder.isEmpty(); ++n) {
        const QString candidate = QDir::cleanPath(QDir(folder).filePath(QStringLiteral("%1 (%2).%3").arg(base).arg(n).arg(suffix)));
        if (!QFileInfo::exists(candidate) && !host.assetFiles.contains(candidate)) {
            target = candidate;
            break;
        }
    }
    if (target.isEmpty()) {
        say(host, failed);
        return;
    }
    const int ch = std::max(clip->channels, 1);
    const int rate = std::max(clip->sampleRate, 1);
    const std::int64_t frames = std::int64_t(audio.samples().size()) / ch;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    bool ok = false;
    if (onDisk) {
        ok = QFile::copy(oldPath, target);
        // QFile::copy() carries the permissions over, so a copy of a read-only file would be
        // read-only too; the owner's write permission is added.
        if (ok)
            QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::WriteOwner);
    } else {
        ok = wavio::writeWavCompact(target, audio.toFloats(), frames, ch, rate);
    }
    // Override cursors stack up in Qt, so this has to run before the failure exit below or the
    // wait cursor would stay.
    QApplication::restoreOverrideCursor();
    if (!ok) {
        say(host, failed);
        return;
    }
    // The old name is looked up before the clip moves to the new path; it is compared further down
    // to see whether the clip was named after its file.
    const QString oldDisplay = assetDisplayName(host, oldPath);
    AssetBin::instance().noteFile(target, AssetBin::UniqueCopy, QStringLiteral("Unique copy - %1").arg(base));

    AudioFile cached = host.decodedAudio.value(oldPath);
    // Without a usable decoded entry for the old path, one is built from the clip's own samples.
    // The copy has the same audio, so it needs no decoding, and its entry is in place before
    // addAssetFile runs.
    if (!cached.ok) {
        cached.samples = audio.samples();
        cached.gain = audio.scale;
        cached.channels = ch;
        cached.sampleRate = rate;
        cached.durationSeconds = double(frames) / rate;
        cached.ok = true;
    }
    cached.path = target;
    host.decodedAudio.insert(target, cached);
    if (host.editMemory.contains(oldPath))
        host.editMemory.insert(target, host.editMemory.value(oldPath));
    if (host.addAssetFile)
        host.addAssetFile(target);
    host.assetFiles.insert(target);

    int id = 0;
    ClipItem* item = itemFor(view, clip, id);
    const ClipFileState before = captureClipFileState(*clip);
    clip->filePath = target;
    // A name that came from the file follows it to the new one; a name that matches none of these
    // forms is kept.
    if (clip->name.isEmpty() || clip->name == oldDisplay || clip->name == oldInfo.fileName()
        || clip->name == oldInfo.completeBaseName())
        clip->name = assetDisplayName(host, target);
    view->relayoutClips();
    if (item)
        item->update();
    const ClipFileState after = captureClipFileState(*clip);
    // The same command serves here because it swaps a whole ClipFileState. Undo points the clip
    // back at the old file, while apply() does not delete the copy.
    if (host.undoStack)
        host.undoStack->push(new ConsolidateClipCommand(view, id, before, after, QStringLiteral("Make Clip Unique")));
    say(host, QStringLiteral("\"%1\" now plays its own file: %2").arg(clip->name, QFileInfo(target).fileName()));
}

} // namespace audioclips
