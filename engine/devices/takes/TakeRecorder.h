#pragma once
// Recording takes: one 32-bit float WAV file per track while a take runs.
//
// Input comes either from the engine's input tap (shared input; the audio
// callback calls takeTapCallback) or from a private input-only PortAudio
// stream (takeStreamCallback on PortAudio's thread). The real-time side only
// copies samples into per-track lock-free rings and raises peak meters; the
// writer thread drains the rings into the files. Frames that do not fit a ring
// are counted and written as silence at their place, so a file stays aligned
// to the timeline. A stop detaches the input (the tap side acknowledges through
// an in-tap counter before anything is freed), joins the writer, closes the
// files, places the take and hands it to a finisher thread that folds,
// draws the overview and calls the listener.
//
// One recorder per process (takeRecorder()); the entry points run on the GUI
// thread unless marked otherwise.

#include <portaudio.h>
#include <sndfile.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace audiodev {

/** Single-producer single-consumer ring of floats; positions count samples and never wrap. */
class SampleRing {
public:
    /** Storage of the smallest power of two >= minimum samples (zero-filled). Not RT-safe. */
    void allocate(std::size_t minimum);
    std::size_t size() const { return m_data.size(); }
    std::size_t freeRoom() const;
    std::size_t available() const;
    /** Copies as many as fit; returns the count. [[ producer ]] */
    std::size_t push(const float* data, std::size_t count);
    /** Copies up to count available samples; returns the count. [[ consumer ]] */
    std::size_t pop(float* out, std::size_t count);

private:
    std::vector<float> m_data;
    std::size_t m_mask = 0;
    std::atomic<std::uint64_t> m_write { 0 };
    std::atomic<std::uint64_t> m_read { 0 };
};

/** A run of frames lost to a full ring, written as silence after `at` ring frames. */
struct TakeGap {
    std::uint64_t at = 0;
    std::uint64_t frames = 0;
};
static_assert(std::is_trivially_copyable_v<TakeGap>);

struct TrackCapture {
    std::int32_t trackIndex = 0;
    std::int32_t firstChannel = 0;
    std::int32_t channelCount = 1;
    std::uint8_t automaticInput = 0;
    float channelPeaks[64] {};
    SampleRing audioRing;
    SampleRing peakRing;
    float blockPeak = 0.0f;
    std::int32_t frameCounter = 0;
    std::atomic<std::uint64_t> framesWritten { 0 };
    std::atomic<std::uint64_t> framesDropped { 0 };
    SNDFILE* writer = nullptr;
    std::uint8_t open = 0;
    std::string path;
    std::string widePath;             ///< same file (paths are UTF-8 here)
    // Gaps: published by the producer, consumed by the writer.
    static constexpr int kGapSlots = 64;
    TakeGap gaps[kGapSlots] {};
    std::atomic<std::uint32_t> gapWrite { 0 };
    std::atomic<std::uint32_t> gapRead { 0 };
    std::uint64_t pushedFrames = 0;   ///< producer: frames pushed into the ring
    std::uint64_t pendingGapAt = 0;   ///< producer: a gap not yet published
    std::uint64_t pendingGapFrames = 0;
    std::uint64_t consumedFrames = 0; ///< writer: frames taken from the ring
    std::uint64_t paddedFrames = 0;   ///< writer and stop: silence written for gaps
    std::uint64_t unwrittenFrames = 0; ///< writer and stop: frames the file refused
};

struct TakeTrack {
    std::int32_t trackIndex = 0;
    std::int32_t inputChoice = 0;
};

struct TakeResult {
    std::uint32_t sampleRate = 0;
    std::int32_t channels = 0;
    std::uint32_t bitsPerSample = 32;
    double duration = 0.0;
    double timelineStart = 0.0;
    std::int32_t trackIndex = 0;
    double latency = 0.0;
    std::uint8_t trimmed = 0;
    double trim = 0.0;
    std::int32_t otherActiveChannel = -1;
    std::uint8_t aligned = 0;
    std::uint64_t takeNumber = 0;
    std::int32_t position = 0;
    std::uint32_t tracksInTake = 0;
    std::uint32_t firstInputChannel = 0;
    std::uint32_t inputChannelCount = 0;
    std::uint64_t lostFrames = 0;     ///< skipped frames of the take + frames dropped for this track
    std::string path;
    std::string widePath;
    std::int32_t suggestedFirstChannel = -1;
    std::int32_t suggestedChannelCount = 0;
    std::uint64_t paddedFrames = 0;   ///< silence written in place of lost frames
    std::uint64_t unwrittenFrames = 0; ///< frames the file could not take (disk full, ...)
};

struct FinishedTake {
    std::string path;
    std::string widePath;
    bool pendingCopy = true;
};

} // namespace audiodev

namespace record {

class IRecorderListener {
public:
    virtual ~IRecorderListener() = default;
    /** [[ finisher_thread ]] */
    virtual void takeFinished(const std::string& path, const audiodev::TakeResult& result,
                              const std::vector<float>& overview) = 0;
    /** Called on the thread that copies. */
    virtual void takeCopied(const std::string& oldPath, const std::string& newPath) = 0;
};

} // namespace record

namespace audiodev {

struct TakeRecorder {
    PaStream* privateStream = nullptr;
    std::vector<std::unique_ptr<TrackCapture>> tracks;
    std::thread writerThread;
    std::atomic<bool> writerRun { false };
    std::thread finisherThread;
    std::atomic<bool> recording { false };
    std::atomic<std::uint64_t> skippedFrames { 0 };
    std::uint64_t takeCounter = 0;
    std::uint64_t takeNumber = 0;
    std::int32_t channels = 2;
    std::int32_t singleTrackChoice = 0;
    std::uint64_t loopbackMask = 0;
    std::int32_t sampleRate = 44100;
    double requestedStart = 0.0;
    std::int32_t requestedChannels = 0;
    bool sharedInput = false;
    double latency = 0.0;
    bool startStamped = false;
    double stampedStart = 0.0;
    std::uint64_t framesBeforePlay = 0;
    std::string lastError;
    // Finished takes (Part of the stop) under their own mutex.
    std::mutex finishedLock;
    std::vector<FinishedTake> finished;
    std::atomic<record::IRecorderListener*> listener { nullptr };
    /** Held while the listener is called or changed: a cleared listener is never called again. */
    std::mutex listenerLock;
    /** Takes always use a private input stream, never the engine's input. */
    bool crossDriverCapture = false;
    // Tap hand-over: the tap callback counts itself in and only captures while attached.
    std::atomic<bool> attached { false };
    std::atomic<int> inTap { 0 };
};

/** The process's take recorder. */
TakeRecorder& takeRecorder();
/** Returns once no call of the previous listener runs. */
void setRecorderListener(record::IRecorderListener* listener);
/** Renames a file without replacing one; a finished take's record follows it, so a
    project save copies the file under its new name. */
bool renameTakeFile(const std::string& from, const std::string& to);
void setSingleTrackChoice(int choice);

// ---- Capture, rings and writer ----

bool takeTrackInput(int position, int* firstChannel, int* channelCount);
int takeLivePeaks(int position, float* buffer, int capacity);
/** [[ audio_thread ]] or PortAudio's stream thread */
void captureInputBlock(TakeRecorder& recorder, const float* input, std::uint32_t frames);
void takeTapCallback(void* context, const float* input, std::uint32_t frames, int channels);
int takeStreamCallback(const void* input, void* output, unsigned long frames, const PaStreamCallbackTimeInfo* timeInfo,
                       PaStreamCallbackFlags flags, void* userData);
void takeWriterThread(TakeRecorder* recorder);

// ---- Starting a take ----

bool startRecordingTake(int device, const std::vector<TakeTrack>& tracks, double sampleRate, double requestedStart,
                        const float* levels, std::string* error);
bool startSingleTrackTake(int device, int channels, double sampleRate, double requestedStart, int trackIndex,
                          std::string* error);
struct TakeInputDevice {
    int index = -1;
    std::string name;
    int maxInputChannels = 0;
    double defaultSampleRate = 0.0;
    bool isDefault = false;
};
std::vector<TakeInputDevice> listTakeInputDevices();
/** $LOCALAPPDATA/Morvellan/Temp when set, else the per-user private cache folder's Morvellan/Temp. */
std::string takesFolder();
double outputOffsetSeconds();
struct TakeInputRange {
    int first = 0;
    int count = 1;
};
std::vector<TakeInputRange> assignTakeInputs(const std::vector<int>& choices, int channels, const float* levels,
                                             std::uint64_t loopbackMask);
void abortTakeStart(TakeRecorder& recorder, const std::string& error, std::string* errorOut);

// ---- Stop, results and project copies ----

void stopRecordingTake();
/** Waits for the finisher of the last stop (tests and shutdown). */
void joinTakeFinisher();
/** Copies pending takes, each whole or not at all (through a temporary name
    beside it, flushed, then renamed); false when the folder cannot be created or
    any pending take could not be copied (those stay pending). failed gets their paths.
    Temporary files that copies of processes no longer running left there go first. */
bool copyTakesToFolder(const std::string& folder, std::vector<std::string>* failed = nullptr);
std::vector<float> takeOverview(const std::string& path, int channels);
void copyChannelRange(const float* source, std::size_t frames, int sourceChannels, int first, int count, float* dest);
/** Copies channels (first, count packed as count << 32 | first) of a take into a new float WAV file. */
bool extractTakeChannels(const std::string& source, const std::string& target, std::uint64_t packedRange);
/** Snapshot of the finished-take list. */
std::vector<FinishedTake> finishedTakes();

} // namespace audiodev

namespace engine {

/** Clears the input tap; with a running stream, waits for two more blocks (at most 200 ms). */
void clearInputTap();
void setTakeStreamActive(bool active);
bool takeStreamActive();
/** True while a take uses the engine's input tap. */
bool inputTapInstalled();

} // namespace engine
