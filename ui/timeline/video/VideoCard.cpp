/*
 * Answers three questions for the video cards: which stored thumbnail lies nearest, which clip
 * shows at a time, and what a video file holds. The functions keep no state between calls. The
 * first two return pointers into the caller's thumbnails and clips, so a result is good only as
 * long as those stay in place.
 */
#include "ui/timeline/video/VideoCard.h"

#include "ui/timeline/video/VideoFrameReader.h"

#include <algorithm>

const VideoThumb* nearestVideoThumb(const QMap<qint64, VideoThumb>& thumbs, qint64 s, qint64 w)
{
    // lowerBound finds the first key at or after s, so only that entry and the one before it can
    // be nearest.
    auto a = thumbs.lowerBound(s);
    const VideoThumb* after = (a != thumbs.end() && a.key() - s <= w) ? &a.value() : nullptr;
    const qint64 aKey = after ? a.key() : 0;
    const VideoThumb* before = nullptr;
    qint64 bKey = 0;
    if (a != thumbs.begin()) {
        auto b = std::prev(a);
        if (s - b.key() <= w) {
            before = &b.value();
            bKey = b.key();
        }
    }
    // With s = 10 and keys 8 and 12 both distances are 2, and the later one wins.
    if (after && before)
        return s - bKey >= aKey - s ? after : before;
    return after ? after : before;
}

VideoHit videoFrameAt(const QList<morvellan::ClipData*>& clips, double t, bool fallback)
{
    VideoHit hit;
    morvellan::ClipData* covering = nullptr;
    morvellan::ClipData* endedLast = nullptr;
    double lastEnd = 0.0;
    morvellan::ClipData* earliest = nullptr;
    for (morvellan::ClipData* c : clips) {
        if (!c || c->isMuted || c->videoHidden)
            continue;
        const double start = c->timelinePositionSeconds;
        const double end = start + std::max(c->clipLengthSeconds, 0.0);
        // The end is exclusive, so where clips 0 to 4 and 4 to 8 meet, t = 4 belongs to the
        // second. Of overlapping clips the one starting last wins.
        if (start <= t && t < end) {
            if (!covering || start > covering->timelinePositionSeconds)
                covering = c;
        } else if (end <= t && (!endedLast || end > lastEnd)) {
            endedLast = c;
            lastEnd = end;
        }
        if (!earliest || start < earliest->timelinePositionSeconds)
            earliest = c;
    }
    auto sourceAt = [](const morvellan::ClipData& c, double offset) {
        double s = 0.0;
        if (c.warp.isActive()) {
            s = c.sourceSecondsAt(offset);
        } else {
            // The factor is timeline length per source length: at 2.0, an offset of 3 s lies 1.5 s
            // into the source window. A factor near zero counts as 1, which avoids the division by
            // it.
            double factor = c.stretchFactor();
            if (factor <= 1e-9)
                factor = 1.0;
            s = offset / factor + c.sourceWindowStartSeconds;
        }
        return std::max(0.0, s);
    };
    if (covering) {
        hit = { covering, sourceAt(*covering, t - covering->timelinePositionSeconds), 1.0 };
    } else if (endedLast) {
        // Shortly after the last end its last frame fades out; later there is nothing.
        const double length = std::max(endedLast->clipLengthSeconds, 0.0);
        // The opacity falls to 0 over a quarter second, so 0.1 s after the end it is 0.6. Stepping
        // back 1/60 s keeps the source time inside the clip.
        if (t - lastEnd < 0.25)
            hit = { endedLast, sourceAt(*endedLast, std::max(length - 1.0 / 60.0, 0.0)), 1.0 - (t - lastEnd) * 4.0 };
    } else if (fallback && earliest) {
        hit = { earliest, sourceAt(*earliest, 0.0), 1.0 };
    }
    return hit;
}

VideoProbe probeVideoFile(const QString& path)
{
    VideoProbe probe;
    VideoFrameReader reader;
    reader.maxSide = 0;
    reader.lowLatency = true;
    if (!reader.open(path, false))
        return probe;
    probe = { reader.nativeWidth, reader.nativeHeight, reader.durationSeconds, reader.framesPerSecond, true };
    reader.close();
    return probe;
}
