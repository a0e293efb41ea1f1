/*
 * Cuts a loop at its detected hits and writes each usable piece as a WAV file named after its drum
 * class. Detection runs on a mono mix, while the slices are copied from the original samples with
 * their channels intact. The outcome tells the caller whether to use the slices, keep the loop as
 * one lane or just show the message.
 */
#include "ui/audiotools/LoopChopper.h"

#include "ui/editors/cliprender/TransientDetection.h"
#include "ui/shared/PadMedia.h"
#include "ui/editors/padsampler/PadSliceFiles.h"

#include <QFileInfo>

#include <algorithm>
#include <map>

namespace audiotools {

namespace {

// The loop's base name and the slice name, kept to characters every file system takes.
QString sliceBase(const QString& loop, const QString& name)
{
    QString out;
    // Other characters are dropped, not replaced, so "a/b" becomes "ab". The result may be empty,
    // hence the fallback name.
    for (const QChar c : loop + QLatin1Char(' ') + name)
        if (c.isLetterOrNumber() || c == QLatin1Char(' ') || c == QLatin1Char('_') || c == QLatin1Char('-'))
            out += c;
    out = out.trimmed();
    return out.isEmpty() ? QStringLiteral("slice") : out;
}

} // namespace

ChopResult chopLoop(const QString& path, const QString& folder)
{
    ChopResult result;
    const QFileInfo info(path);
    const QString fileName = info.fileName();
    const audio::RawAudio file = audio::loadRaw(path);
    const int channels = std::max(1, file.channels);
    // A failed load or missing samples count as 0 frames and end as Unreadable.
    const std::int64_t frames = file.ok && file.samples ? std::int64_t(file.samples->size()) / channels : 0;
    if (frames < 1) {
        result.outcome = ChopResult::Outcome::Unreadable;
        result.message = QStringLiteral("Could not read %1").arg(fileName);
        return result;
    }
    const std::vector<float> mono = mixDownToMono(*file.samples, channels);
    const std::vector<TransientHit> hits = detectTransients(mono.data(), frames, file.sampleRate, TransientOptions {});
    // A single hit would give just one piece, so the loop stays whole.
    if (hits.size() < 2) {
        result.outcome = ChopResult::Outcome::OneLane;
        result.message = QStringLiteral("Added %1 as one lane (no chop points found)").arg(fileName);
        return result;
    }
    std::map<int, int> seen;
    for (const TransientHit& hit : hits) {
        // Both ends are held inside the file, and end cannot fall before start. Empty pieces are
        // skipped before counting and use up no number.
        const std::int64_t start = std::clamp<std::int64_t>(hit.startFrame, 0, frames);
        const std::int64_t end = std::clamp<std::int64_t>(hit.endFrame, start, frames);
        if (end <= start)
            continue;
        const QString kind = drumClassName(hit.drumClass);
        // A missing map entry starts at 0, so hits of a class K are named "K", "K 2", "K 3".
        const int n = ++seen[hit.drumClass];
        ChoppedSlice slice;
        slice.name = n == 1 ? kind : QStringLiteral("%1 %2").arg(kind).arg(n);
        slice.drumClass = hit.drumClass;
        // Frames become sample positions by multiplying with the channels: stereo frame 100 starts
        // at sample 200.
        slice.path = writeUniquePadWav(folder, sliceBase(info.completeBaseName(), slice.name),
                                       file.samples->data() + start * channels, end - start, channels,
                                       file.sampleRate);
        // One failed write ends the whole chop, and the caller gets no partial list.
        if (slice.path.isEmpty()) {
            result.outcome = ChopResult::Outcome::Unwritable;
            result.slices.clear();
            result.message = QStringLiteral("Could not write slices of %1").arg(fileName);
            return result;
        }
        result.slices.push_back(slice);
    }
    const int count = int(result.slices.size());
    result.outcome = ChopResult::Outcome::Chopped;
    result.message = QStringLiteral("Chopped %1 into %2 lane%3")
                         .arg(fileName)
                         .arg(count)
                         .arg(count == 1 ? QString() : QStringLiteral("s"));
    return result;
}

} // namespace audiotools
