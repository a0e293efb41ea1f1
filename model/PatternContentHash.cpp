/*
 * Flattens a pattern's playable content into one run of doubles and digests it, so equal numbers
 * in equal order give an equal string. The run starts with the length, followed by notes, step
 * lanes and controller events, each list preceded by its size. The order of the calls is part of
 * the result: adding, dropping or reordering a value changes the fingerprint of existing patterns.
 */
#include "model/PatternContentHash.h"

#include <QCryptographicHash>

#include <bit>
#include <cstring>

namespace morvellan {

namespace {

// Feeds the digest through a small fixed buffer, 8 little-endian bytes a number.
class Stream {
public:
    // The buffer holds 64 numbers of 8 bytes, so no number straddles its end. The raw bits go in,
    // so 0.0 and -0.0 digest differently.
    void add(double x)
    {
        static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);
        char* bytes = buffer_ + used_;
        std::memcpy(bytes, &x, sizeof x);
        if constexpr (std::endian::native == std::endian::big)
            for (std::size_t i = 0; i < sizeof x / 2; ++i)
                std::swap(bytes[i], bytes[sizeof x - 1 - i]);
        used_ += sizeof x;
        if (used_ == sizeof buffer_)
            flush();
    }
    void add(bool b) { add(b ? 1.0 : 0.0); }
    void add(int32_t i) { add(double(i)); }
    void add(float f) { add(double(f)); }
    // Has its own name because add() with a 64-bit qsizetype would be ambiguous between the
    // overloads.
    void count(qsizetype n) { add(double(n)); }
    QString digest()
    {
        // Up to 63 numbers may still wait in the buffer; without this flush they would be missing
        // from the digest.
        flush();
        return QString::fromLatin1(hash_.result().toHex());
    }

private:
    void flush()
    {
        hash_.addData(QByteArrayView(buffer_, qsizetype(used_)));
        used_ = 0;
    }

    QCryptographicHash hash_ { QCryptographicHash::Md5 };
    char buffer_[512];
    std::size_t used_ = 0;
};

} // namespace

QString patternContentHash(std::span<const Note> notes, std::span<const PatternStepLane> lanes,
                           std::span<const MidiCcPoint> events, double lengthBeats)
{
    Stream s;
    s.add(lengthBeats);
    s.count(qsizetype(notes.size()));
    for (const Note& n : notes) {
        s.add(n.note);
        s.add(n.velocity);
        s.add(n.startStep);
        s.add(n.lengthSteps);
        s.add(n.mute);
        s.add(n.ratchet);
        s.add(n.probability);
        s.add(n.sampleStart);
        s.add(n.slide);
        s.add(n.fullSample);
        // Zero and negative values add nothing, so they all hash alike.
        if (n.artic > 0)
            s.add(n.artic);
        // A note without expression adds nothing, while one with three empty curves still adds six
        // numbers, an index and a zero size for each curve.
        if (n.expression) {
            for (int i = 0; i < 3; ++i) {
                const QList<mpe::ExprPoint>& curve = n.expression->lanes[std::size_t(i)];
                s.add(i);
                s.count(curve.size());
                for (const mpe::ExprPoint& p : curve) {
                    s.add(p.t);
                    s.add(p.v);
                }
            }
        }
    }
    s.count(qsizetype(lanes.size()));
    for (const PatternStepLane& lane : lanes) {
        s.add(lane.volume);
        s.add(lane.pan);
        s.add(lane.muted);
        s.add(lane.soloed);
        s.add(lane.pitchCents);
        s.count(lane.steps.size());
        for (const LaneStep& step : lane.steps) {
            s.add(step.on);
            s.add(step.velocity);
            s.add(step.ratchet);
            s.add(step.probability);
        }
    }
    s.count(qsizetype(events.size()));
    for (const MidiCcPoint& e : events) {
        s.add(e.param);
        s.add(e.step);
        s.add(e.value);
    }
    return s.digest();
}

QString patternContentHash(const PatternInfo& pattern)
{
    return patternContentHash(pattern.notes, pattern.stepLanes, pattern.controllerPoints, pattern.beats);
}

} // namespace morvellan
