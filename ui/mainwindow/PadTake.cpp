/*
 * Mixes recorded pad hits into one clamped stereo buffer and picks an unused file name for it. The
 * mix runs at the highest rate among the pads' sounds, so slower sounds are stretched to it by
 * repeating frames.
 */
#include "ui/mainwindow/PadTake.h"

#include <QFileInfo>

#include <algorithm>

namespace padtake {

bool mixPadTake(const std::map<int, PadSound>& pads, const std::vector<PadTakeHit>& hits, std::vector<float>& out,
                std::int64_t& frames, int& rate)
{
    out.clear();
    frames = 0;
    rate = 0;
    for (const auto& [pad, sound] : pads)
        rate = std::max(rate, sound.rate);
    if (rate < 1)
        rate = 44100;
    // The take lasts until the latest ending sound, not the latest hit; hits on unknown pads don't
    // count. With nothing to play, out stays empty and frames 0, but rate is already set.
    double end = 0.0;
    for (const PadTakeHit& h : hits)
        if (const auto it = pads.find(h.pad); it != pads.end())
            end = std::max(end, h.time + double(it->second.frames()) / std::max(it->second.rate, 1));
    if (!(end > 0.0))
        return false;
    // A tenth of a second of silence follows. At 44100 Hz an end of 2.0 s gives 88200 + 4410 =
    // 92610 frames, or 185220 interleaved floats.
    frames = std::int64_t(rate * end) + rate / 10;
    out.assign(std::size_t(frames) * 2, 0.0f);
    for (const PadTakeHit& h : hits) {
        const auto it = pads.find(h.pad);
        if (it == pads.end())
            continue;
        const PadSound& s = it->second;
        const std::int64_t first = std::int64_t(rate * h.time);
        if (first >= frames)
            continue;
        // Source frames per output frame: a 22050 Hz sound in a 44100 Hz mix steps by 0.5, so each
        // source frame is used twice.
        const double step = double(std::max(s.rate, 1)) / rate;
        const float gain = float(h.velocity / 127.0 * s.level);
        const std::int64_t count = s.frames();
        const int channels = std::max(s.channels, 1);
        for (std::int64_t k = 0; first + k < frames; ++k) {
            const std::int64_t src = std::int64_t(step * double(k));
            if (src >= count)
                break;
            const float left = s.samples[std::size_t(src * channels)];
            const float right = channels > 1 ? s.samples[std::size_t(src * channels + 1)] : left;
            out[std::size_t((first + k) * 2)] += left * gain;
            out[std::size_t((first + k) * 2 + 1)] += right * gain;
        }
    }
    for (float& v : out)
        v = std::clamp(v, -1.0f, 1.0f);
    return true;
}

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
