#pragma once
// The waveform of an audio clip as columns: the level envelope (peak, dip and
// RMS per column), its resolution, the sample job's column summary of 16-bit
// samples, the keys that tell one content from another, and the batch drawing
// of peak columns. [[ any_thread ]] except drawPeakColumns [[ gui_thread ]].

#include "model/ClipEdits.h"

#include <QList>

#include <cstdint>
#include <vector>

class QColor;
class QPainter;

struct EnvelopeColumns {
    std::vector<float> peak;
    std::vector<float> dip;
    std::vector<float> rms;
    int count = 0;

    bool isValid() const;
    /** n columns folded from source: largest peak and dip, root mean square of rms. */
    void resampleFrom(const EnvelopeColumns& source, int n);
    /** Dilates peak and dip by one column, then blurs them 1-2-3-2-1. */
    void smooth();
};

namespace clipwave {

/** The envelope resolution for a clip of `frames` frames: at most 8192,
    16384 or 32768 as the clip grows, at least 2. */
int envelopeColumns(std::int64_t frames);

/** Columns of interleaved 16-bit samples: the channels mixed per frame, peak
    and dip of the mix over 32767, and its RMS. Empty for one frame or less. */
EnvelopeColumns sampleEnvelope(const std::vector<std::int16_t>& samples, int channels, int columns);

/** The quick fill from peaks: column i takes |peaks[i / (cols - 1) * (n - 1)]|. */
EnvelopeColumns envelopeFromPeaks(const std::vector<float>& peaks, int columns);

constexpr std::uint64_t kFnvBasis = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;
constexpr std::uint64_t kGoldenMix = 11400714819323198485ull;

/** FNV-1a over each level region's five values; 0 without regions. */
std::uint64_t levelHash(const QList<cliplevel::Level>& levels);
/** The sample count and 32 evenly spaced samples. */
std::uint64_t sampleFingerprint(const std::vector<std::int16_t>& samples);
/** The value count and 32 evenly spaced values' bits. */
std::uint64_t sampledFingerprint(const std::vector<float>& values);

/** One vertical line per column in one batch, without antialiasing; with a
    cap the lines stop at scale / 0.76. */
void drawPeakColumns(QPainter* painter, const EnvelopeColumns& o, double left, double w, double mid, double scale,
                     const QColor& colour, bool capped);

} // namespace clipwave

/** Makes each list hold n zeros (none for n < 0) and the count 0. */
void peakEnvelopeReset(EnvelopeColumns& envelope, int n);
/** n columns from an overview: |overview| sampled end to end, the level half of it; zeros for n < 2
    or an overview of fewer than two values. */
void peakEnvelopeFromOverview(EnvelopeColumns& envelope, const std::vector<float>& overview, int n);
/** n columns over seconds from..to of interleaved 16-bit frames, each the peak, dip and level of the
    channels' mix; zeros without channels, rate, span or at least two frames. */
void peakEnvelopeFromPcm(EnvelopeColumns& envelope, const std::vector<std::int16_t>& pcm, int channels, double from,
                         double to, int rate, int n);
