#pragma once
// A clip's source cut into sounds, quiet sounds and breaths: a 5 ms level
// track, sounding regions, cuts at the analysis' notes (tonal material) or at
// drum hits, and at level dips, then a measure and a kind for every piece.
// `soundpieces::analyse` caches the last twelve lists by source buffer, valid
// only while that buffer lives. [[ any_thread ]]

#include "ui/editors/cliprender/PitchAnalysis.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace soundpieces {

struct Piece {
    double start = 0.0; // source seconds
    double end = 0.0;
    std::int32_t kind = 0;        // 0 sound, 1 quiet sound, 2 breath
    float peakDb = 0.0f;          // loudest frame relative to the clip's loud level
    float voicedShare = 1.0f;
    float highShare = 0.0f;
    float peakOverMedianDb = 0.0f;
};
using Pieces = std::shared_ptr<const std::vector<Piece>>;

struct Params {
    double hopSeconds = 0.005;
    double soundAboveLowDb = 10;
    double floorAboveLowDb = 5;
    double soundBelowLoudDb = 46;
    double bridgeSeconds = 0.03;
    double minPieceSeconds = 0.03;
    double minCutDistanceSeconds = 0.08;
    double minDipDb = 8;
    double maxUncutSeconds = 0.5;
    double minUnvoicedSeconds = 0.15;
    double minRiseDb = 10;
    double quietPeakDb = -12;
    double softPeakDb = -6;
    double softMinSeconds = 0.25;
    double maxSoftHighShare = 0.75;
    double maxSoftPeakOverMedianDb = 16;
    double consonantGapSeconds = 0.04;
    double zeroCrossSearchSeconds = 0.004;
    double silentLoudDb = -60;
};

struct Context {
    double hopSeconds = 0.0;      // of the pitch analysis; 0 without one
    double firstFrameTime = 0.0;
    std::vector<std::uint8_t> voicing; // one byte a pitch frame, nonzero voiced
    std::vector<double> cuts;     // candidate cut times, seconds
};

/** "sound", "quiet sound", "breath"; "sound" for any other value. */
QString kindName(int kind);

std::shared_ptr<const std::vector<Piece>> analyse(const pitchedit::Samples& samples, int channels, int sampleRate);
/** The cached list or null; never computes. */
std::shared_ptr<const std::vector<Piece>> cachedPieces(const pitchedit::Samples& samples);
/** The cache lookup; the caller holds `pieceCacheMutex()`. */
std::shared_ptr<const std::vector<Piece>> findCached(const pitchedit::Samples& samples);
std::mutex& pieceCacheMutex();

std::vector<Piece> piecesForSignal(const float* mono, std::int64_t frames, double sampleRate,
                                   const pitchedit::Analysis* analysis);
std::vector<Piece> segment(const float* mono, std::int64_t frames, double sampleRate, const Context& context,
                           const Params& params);

} // namespace soundpieces
