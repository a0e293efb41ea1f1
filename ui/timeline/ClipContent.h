#pragma once
// What an audio clip's content is built from besides the item: the time-map
// thinning, the wrap of a finished render, and the reuse of content between
// identical clips while a batch of audio files loads. [[ gui_thread ]]

#include "model/ClipData.h"
#include "ui/editors/cliprender/ClipRenderTypes.h"

#include <QList>

#include <memory>
#include <vector>

class ClipItem;

/** Keeps the first, the last and every inner point lying more than tolerance (in y) off the line
    from the last kept point to the next one. */
std::vector<FramePoint> simplifyTimeMap(const std::vector<FramePoint>& points, double tolerance);

/** A processed buffer and its gain factor. */
struct RenderedBuffer {
    clipstretch::Samples buffer;
    float gain = 1.0f;
    /** A finished render as a buffer of gain 1. */
    static RenderedBuffer wrap(clipstretch::Samples result) { return { std::move(result), 1.0f }; }
};

/** Content shared between clips of equal sound settings, for one audio-load batch. */
class ClipContentReuse
{
public:
    /** Refreshes the item, or gives it the content of an earlier equal clip of this batch; true when reused. */
    bool refreshOrReuse(ClipItem* item);
    int hits() const { return m_hits; }
    int misses() const { return m_misses; }

private:
    /** The sound settings two clips must share, all compared exactly. */
    struct Key {
        const void* source = nullptr;
        int channels = 0, sampleRate = 0;
        double windowStart = 0, window = 0, ratio = 0, pitch = 0, repitch = 0, gainDb = 0;
        int stretchMode = 0;
        bool reversed = false, normalized = false, inverted = false;
        bool warped = false;
        QList<morvellan::WarpMarker> markers;
        double clipStart = 0; // only when warped
        QList<pitchedit::Edit> pitchEdits;
        bool operator==(const Key&) const = default;
        static Key of(const morvellan::ClipData& clip);
    };
    struct Entry {
        Key key;
        ClipItem* item = nullptr;
    };
    QList<Entry> m_entries;
    int m_hits = 0;
    int m_misses = 0;
};
