#pragma once
// Audio to notes: the records of a transcription, the network run over audio
// windows, the resampler and high-pass, the note decoders, the bass octave
// check and the entry that ties them together. Blocking calls without any
// user interface, run on a caller's worker thread. [[ any_thread ]]

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace a2m {

enum Mode : std::int32_t { Keys = 0, Guitar = 1, Bass = 2, Drums = 3, Vocals = 4, FullMix = 5 };

struct NoteParams
{
    float onsetThreshold = 0.5f;
    float frameThreshold = 0.3f;
    std::int32_t minNoteFrames = 11;
    bool inferOnsets = true;
    bool melodia = true;
    std::int32_t energyTolerance = 11;
    float minHz = 0.0f;
    float maxHz = 0.0f;
    bool pitchBends = true;
};

struct Options
{
    std::int32_t mode = Keys;
    float sensitivity = 0.5f;
    float minNoteMs = 0.0f;
    float minHz = 0.0f;
    float maxHz = 0.0f;
    // Not read by the transcription; the callers set them.
    bool mergeNotes = true;
    bool quantise = true;
    bool keepBends = true;
    bool tunedBends = false;
    std::int32_t threads = 0;
    NoteParams basicParams;
    bool useBasic = false;
};

struct Note
{
    double start = 0.0;
    double end = 0.0;
    std::int32_t pitch = 0;
    float amplitude = 0.0f;
    std::vector<float> bends;
    std::int32_t startFrame = 0;
    std::int32_t endFrame = 0;
};

struct Result
{
    std::vector<Note> notes;
    double duration = 0.0;
    std::string error;
    bool cancelled = false;
};

using Progress = std::function<bool(double)>;

Result transcribe(const float* samples, std::int64_t frames, std::int32_t channels, double sampleRate,
                  const Options& options, const Progress& progress);

// Network run ---------------------------------------------------------------

constexpr int kSampleRate = 22050;
constexpr int kFrameHop = 256;
constexpr int kLeadIn = 3840;
constexpr int kWindow = 43844;
constexpr int kWindowHop = 36164;
constexpr int kFramesPerWindow = 142;
constexpr int kKeys = 88;
constexpr int kBins = 264;

struct ModelFrames
{
    std::int32_t frameCount = 0;
    std::vector<float> noteActivations;  // frameCount x 88
    std::vector<float> onsetActivations; // frameCount x 88
    std::vector<float> contours;         // frameCount x 264
    std::vector<double> frameTimes;

    /** Fills note.bends from the contours around the note's own bin. */
    void pitchBends(Note& note) const;
    /** Seconds of frame i; frames past the end continue at the frame hop. */
    double time(std::int64_t i) const;
};

bool runModel(const float* samples, std::int64_t count, ModelFrames& frames, const Progress* progress,
              std::int32_t threads, std::string* error);

// Test hook: the worker (0-based) whose start fails in every pool of the
// network run and the bass check, or -1 for none.
void failWorkerStartForTesting(int index);
namespace detail {
bool workerStartFails(int index);
/** The second (high-passed) run's keys 31..87 and contour bins 92..263 into
    the first run, over the frames both have. */
void takeUpperKeys(ModelFrames& first, const ModelFrames& second);
}

// Signal processing -----------------------------------------------------------

double besselI0(double x);
/** threads above 1 splits a long buffer over that many threads (same result). */
std::vector<float> resample(const float* samples, std::int64_t count, double fromRate, double toRate,
                            int threads = 1);
std::vector<float> highPass(const std::vector<float>& samples, double cutoff, double sampleRate);
void biquadPass(std::vector<double>& buffer, double cutoff, double sampleRate, bool forwards);

// Decoders --------------------------------------------------------------------

int hzToKey(double hz);
std::vector<float> inferOnsets(const std::vector<float>& onsets, const std::vector<float>& notes,
                               std::int32_t frameCount);
std::vector<Note> extractNotes(const ModelFrames& frames, const NoteParams& params);

struct TunedSettings
{
    float onsetThreshold = 0.5f;
    float frameThreshold = 0.35f;
    std::int32_t minNoteFrames = 8;
    std::int32_t energyTolerance = 11;
    std::int32_t smoothFrames = 4;
    float reonsetMinSmoothed = 0.5f;
    float strongOnset = 2.0f;
    float lowFrameThreshold = 0.35f;
    bool strongFreshOnly = true;
    bool dropWeakNeighbours = false;
    float melodiaMinAmplitude = 2.0f;
    std::int32_t melodiaMinFrames = 0;
    float melodiaOvertoneFactor = 1.0f;
    bool melodiaExtendsStart = false;
    float reonsetDipFactor = 1.0f;
    bool inferOnsets = false;
    float reonsetMaxOnset = 2.0f;
    float mergeBelowStrength = 0.0f;
    float mergeDipFactor = 0.0f;
    float mergeStrongStrength = 0.0f;
    std::int32_t mergeOnsetWindow = 2;
    std::int32_t onsetLookback = 3;
    bool dropOvertones = true;
    float overtoneAmpFactor = 0.7f;
    std::int32_t sameStartFrames = 3;
    float overtoneOverlap = 0.6f;
    bool oneVoice = false;
    float minHz = 0.0f;
    float maxHz = 0.0f;
    std::int32_t minKey = 0;
    std::int32_t maxKey = 127;
    bool pitchBends = false;
};

struct FrameNote
{
    std::int32_t start = 0;
    std::int32_t end = 0;
    std::int32_t key = 0;
    float amplitude = 0.0f;
    bool weak = false;
    bool fromMelodia = false;
    float strength = 9.0f;
};

TunedSettings makeTunedSettings(const Options& options);
std::vector<Note> extractNotesTuned(const ModelFrames& frames, const TunedSettings& settings);

// Bass octave check -----------------------------------------------------------

std::vector<int> binsNear(double frequency);
std::vector<Note> checkBassOctaves(const std::vector<Note>& notes, const std::vector<float>& audio,
                                   float thresholdDb, std::string* error = nullptr);

} // namespace a2m
