/*
 * Turns a list of timed pad hits into one stereo mix, held in memory or written as a WAV file. A
 * take is first moved to its first hit, then padTakeLength fixes the mix's rate and frame count,
 * and mixPadBlock renders a window of that mix. Both outputs go through that one mixer, so a file
 * holds the same samples as the buffer. No state is kept between calls, so every block of a take
 * needs the same rate and frame count.
 */
#include "ui/mainwindow/patterns/PadTake.h"

#include <QFile>
#include <QFileInfo>

#include <sndfile.h>

#include <algorithm>

namespace padtake {

// The hits may come in any order, and those kept stay in that order. With hits at 5, 7.5 and 1806
// s and a limit of 1800, the offset is 5, the times become 0 and 2.5, and the last, now at 1801,
// is dropped. A hit exactly at the limit stays.
FirstHit startAtFirstHit(std::vector<PadTakeHit>& hits, double limitSeconds)
{
    FirstHit out;
    if (hits.empty())
        return out;
    out.offset = std::min_element(hits.begin(), hits.end(), [](const PadTakeHit& a, const PadTakeHit& b) {
                     return a.time < b.time;
                 })->time;
    for (PadTakeHit& h : hits)
        h.time -= out.offset;
    const auto late = std::remove_if(hits.begin(), hits.end(), [limitSeconds](const PadTakeHit& h) {
        return h.time > limitSeconds;
    });
    // Counted before the erase, which invalidates the iterator.
    out.dropped = int(hits.end() - late);
    hits.erase(late, hits.end());
    return out;
}

bool padTakeLength(const std::map<int, PadSound>& pads, const std::vector<PadTakeHit>& hits, int& rate,
                   std::int64_t& frames)
{
    frames = 0;
    rate = 0;
    // Every pad in the map counts here, including pads that no hit uses.
    for (const auto& [pad, sound] : pads)
        rate = std::max(rate, sound.rate);
    if (rate < 1)
        rate = 44100;
    double end = 0.0;
    for (const PadTakeHit& h : hits)
        if (const auto it = pads.find(h.pad); it != pads.end())
            end = std::max(end, h.time + double(it->second.frames()) / std::max(it->second.rate, 1));
    if (!(end > 0.0))
        return false;
    // At 44100 Hz a last sound ending at 1.5 s gives 66150 frames plus a tail of 4410.
    frames = std::int64_t(rate * end) + rate / 10;
    return true;
}

void mixPadBlock(const std::map<int, PadSound>& pads, const std::vector<PadTakeHit>& hits, int rate,
                 std::int64_t frames, std::int64_t first, std::int64_t count, float* out)
{
    std::fill(out, out + std::size_t(count) * 2, 0.0f);
    const std::int64_t last = std::min(first + count, frames); // one past the block's last frame
    for (const PadTakeHit& h : hits) {
        const auto it = pads.find(h.pad);
        if (it == pads.end())
            continue;
        const PadSound& s = it->second;
        const std::int64_t start = std::int64_t(rate * h.time);
        if (start >= last)
            continue;
        // Source frames per mix frame: a 22050 Hz sound in a 44100 Hz mix steps by 0.5, so each of
        // its frames is read twice.
        const double step = double(std::max(s.rate, 1)) / rate;
        const float gain = float(h.velocity / 127.0 * s.level);
        const std::int64_t length = s.frames();
        const int channels = std::max(s.channels, 1);
        // A sound begun in an earlier block resumes here. Its source frame is computed from the
        // hit's start, not carried along, so blocks join without a jump.
        for (std::int64_t f = std::max(start, first); f < last; ++f) {
            const std::int64_t src = std::int64_t(step * double(f - start));
            if (src >= length)
                break;
            const float left = s.samples[std::size_t(src * channels)];
            const float right = channels > 1 ? s.samples[std::size_t(src * channels + 1)] : left;
            out[std::size_t((f - first) * 2)] += left * gain;
            out[std::size_t((f - first) * 2 + 1)] += right * gain;
        }
    }
    // Clamps only after all hits are summed; clamping per hit would make the result depend on
    // their order.
    for (float* v = out; v < out + std::size_t(count) * 2; ++v)
        *v = std::clamp(*v, -1.0f, 1.0f);
}

bool mixPadTake(const std::map<int, PadSound>& pads, const std::vector<PadTakeHit>& hits, std::vector<float>& out,
                std::int64_t& frames, int& rate)
{
    out.clear();
    if (!padTakeLength(pads, hits, rate, frames))
        return false;
    out.assign(std::size_t(frames) * 2, 0.0f);
    mixPadBlock(pads, hits, rate, frames, 0, frames, out.data());
    return true;
}

bool writePadTake(const QString& path, const std::map<int, PadSound>& pads, const std::vector<PadTakeHit>& hits)
{
    int rate = 0;
    std::int64_t frames = 0;
    // Checked before the file is opened, so a silent take neither creates nor truncates one.
    if (!padTakeLength(pads, hits, rate, frames))
        return false;
    SF_INFO info {};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file)
        return false;
    constexpr std::int64_t kBlock = 65536;
    std::vector<float> block(std::size_t(kBlock) * 2);
    bool ok = true;
    // The last block may be shorter: 70560 frames are written as 65536 and 5024.
    for (std::int64_t at = 0; at < frames && ok; at += kBlock) {
        const std::int64_t n = std::min(kBlock, frames - at);
        mixPadBlock(pads, hits, rate, frames, at, n, block.data());
        ok = sf_writef_float(file, block.data(), sf_count_t(n)) == sf_count_t(n);
    }
    // sf_close stands first in the condition so that the file is closed even after a failed write,
    // and before it is removed.
    ok = sf_close(file) == 0 && ok;
    if (!ok)
        QFile::remove(path);
    return ok;
}

// The name is looked up but not reserved, so a second call within the same second returns it again
// unless the file has been created.
QString padTakePath(const QString& folder, const QDateTime& now)
{
    const QString stem = folder + QStringLiteral("/Pad Take ") + now.toString(QStringLiteral("yyyy-MM-dd HH-mm-ss"));
    QString path = stem + QStringLiteral(".wav");
    // Two takes bounced within one second keep both files.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = stem + QStringLiteral(" (%1).wav").arg(n);
    return path;
}

} // namespace padtake
