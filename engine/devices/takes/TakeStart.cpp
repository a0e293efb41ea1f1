// Starting a take: the input source, channel assignment, file names and the
// private input stream.

#include "engine/devices/takes/TakeRecorder.h"

#include "engine/devices/AudioDevices.h"
#include "engine/devices/DeviceState.h"
#include "engine/devices/DeviceInput.h"
#include "engine/devices/DeviceStreamState.h"
#include "engine/devices/PortAudioApi.h"
#include "platform/PrivateFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ctime>
#include <filesystem>

namespace engine::detail {
void markInputTapInstalled();
}

namespace audiodev {
namespace {

constexpr float kMinusFiftyDb = 0.00316228f;
constexpr float kThirtyDbBelow = 0.0316228f;
// Shared by all takes of the process, so files created within the same second still get different
// names.
std::atomic<std::uint32_t> g_takeFileCounter { 0 };

bool decodeChoice(int choice, int* first, int* count)
{
    // Values 1 to 64 name a single channel counted from one, so 5 gives channel index 4.
    if (choice >= 1 && choice <= 64) {
        *first = choice - 1;
        *count = 1;
        return true;
    }
    // Odd values from 1001 name a stereo pair that starts on an even index: 1003 gives channels 2
    // and 3, while 1004 is refused. Any value refused here leaves the choice to the caller's
    // automatic assignment.
    if (choice >= 1001 && choice <= 1063 && (choice & 1)) {
        *first = choice - 1001;
        *count = 2;
        return true;
    }
    return false;
}

bool qualifies(float level, float loudest)
{
    // Either test is enough, so the lower limit decides. With a loudest level of 0.5, a level of
    // 0.005 passes on the fixed floor; with 0.05 the relative limit is about 0.0016, so 0.002
    // passes as well.
    return level >= kMinusFiftyDb || level >= loudest * kThirtyDbBelow;
}

void setError(std::string* out, const std::string& text)
{
    // The text is kept in the recorder even when the caller passes no string to receive it.
    takeRecorder().lastError = text;
    if (out)
        *out = text;
}

std::string localTimeStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm {};
    localtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d_%H%M%S", &tm);
    return text;
}

// Creates a new take file (never an existing name, never through a link).
bool openTakeFile(TrackCapture& t, int rate)
{
    const std::string folder = takesFolder();
    if (folder.empty())
        return false;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string stamp = localTimeStamp();
    // The time stamp stays fixed while the counter moves on, so a name that is taken leads to the
    // next number. After 1000 tries the three-digit suffixes for this stamp are used up.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const unsigned n = g_takeFileCounter.fetch_add(1) % 1000u;
        char name[64];
        std::snprintf(name, sizeof name, "rec_%s_%03u.wav", stamp.c_str(), n);
        const std::string path = (std::filesystem::path(folder) / name).string();
        // O_EXCL makes the existence check and the creation one step, so a file of another process
        // with the same name cannot be overwritten in between. Only EEXIST is worth another try;
        // other errors would return with the next name too.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        SF_INFO info {};
        info.samplerate = rate;
        info.channels = t.channelCount;
        // RF64 that stays a plain WAVE file below 4 GiB.
        info.format = SF_FORMAT_RF64 | SF_FORMAT_FLOAT;
        // SF_TRUE passes the descriptor to libsndfile, so closing the sound file later closes it
        // as well.
        SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
        t.path = path;
        t.widePath = path;
        if (!file) {
            ::unlink(path.c_str());
            // An empty path tells closeAndDeleteFiles() that this track has no file left to
            // remove.
            t.path.clear();
            return false;
        }
        // Has to be set before the first frames are written.
        sf_command(file, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
        t.writer = file;
        t.open = 1;
        return true;
    }
    return false;
}

void closeAndDeleteFiles(TakeRecorder& r)
{
    // Also copes with a start that failed halfway: tracks whose file was never created have open
    // at 0 and an empty path, and both steps pass over them. The writer thread must not be
    // running, since it uses the same handles.
    for (auto& t : r.tracks) {
        if (t->open) {
            sf_close(t->writer);
            t->writer = nullptr;
            t->open = 0;
        }
        if (!t->path.empty())
            ::unlink(t->path.c_str());
    }
}

} // namespace

std::string takesFolder()
{
    if (const char* local = std::getenv("LOCALAPPDATA"); local && *local)
        return (std::filesystem::path(local) / "Morvellan" / "Temp").string();
    // A per-user private folder, never the shared temporary folder.
    std::string cache;
    // Only absolute paths are accepted, since a relative one would make the folder depend on the
    // current directory. With neither variable usable the result is empty, which openTakeFile()
    // treats as a failure.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/')
        cache = xdg;
    else if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        cache = std::string(home) + "/.cache";
    if (cache.empty())
        return {};
    const std::string folder = cache + "/Morvellan/Temp";
    return platform::ensurePrivateFolder(folder) ? folder : std::string();
}

double outputOffsetSeconds()
{
    int rate = engine::sampleRate();
    if (rate < 2)
        rate = 1;
    const double r = rate;
    const double outLatency = detail::state().stream ? detail::state().outputLatency : 0.0;
    // The stream's latency is rounded to whole frames before the sum: 0.01 s at 48000 Hz adds 480
    // frames. With 512 frames of delay compensation and no master latency, the result is 992 /
    // 48000, about 0.0207 s.
    const std::uint32_t frames = engine::delayCompensationLatencyFrames() + engine::masterLatencyFrames()
        + static_cast<std::uint32_t>(r * outLatency + 0.5);
    const double seconds = frames / r;
    // A total above two seconds is treated as unusable and counts as no offset.
    return seconds <= 2.0 ? seconds : 0.0;
}

std::vector<TakeInputRange> assignTakeInputs(const std::vector<int>& choices, int channels, const float* levels,
                                             std::uint64_t loopbackMask)
{
    // The loopback mask and the used table cover 64 channels, so higher ones are not considered.
    const int usable = std::clamp(channels, 0, 64);
    std::vector<TakeInputRange> out(choices.size());
    std::vector<bool> assigned(choices.size(), false);
    bool used[64] {};
    auto loop = [&](int c) { return ((loopbackMask >> c) & 1u) != 0; };
    // Explicit choices are settled first, whatever the track order, so that automatic tracks
    // cannot take their channels. Two tracks may choose the same channel, and a choice beyond the
    // usable channels falls through to the automatic pass.
    for (std::size_t i = 0; i < choices.size(); ++i) {
        int first = 0, count = 0;
        if (decodeChoice(choices[i], &first, &count) && first + count <= usable) {
            out[i] = { first, count };
            assigned[i] = true;
            for (int c = first; c < first + count; ++c)
                used[c] = true;
        }
    }
    float loudest = 0.0f;
    if (levels)
        for (int c = 0; c < usable; ++c)
            if (!loop(c))
                loudest = std::max(loudest, levels[c]);
    for (std::size_t i = 0; i < choices.size(); ++i) {
        if (assigned[i])
            continue;
        int best = -1;
        // Levels decide only if some channel that is not a loopback reaches the floor. Otherwise
        // the input is as good as silent and the tracks are given channels in order.
        if (levels && loudest >= kMinusFiftyDb) {
            for (int c = 0; c < usable; ++c)
                if (!used[c] && !loop(c) && qualifies(levels[c], loudest) && (best < 0 || levels[c] > levels[best]))
                    best = c;
        }
        if (best >= 0) {
            // Flipping the lowest bit finds the other half of an even-odd pair: 4 and 5 point at
            // each other. The pair is recorded in stereo only if the partner is free and loud
            // enough too, and it starts at the lower channel.
            const int partner = best ^ 1;
            if (partner < usable && !used[partner] && !loop(partner) && qualifies(levels[partner], loudest)) {
                out[i] = { std::min(best, partner), 2 };
                used[best] = used[partner] = true;
            } else {
                out[i] = { best, 1 };
                used[best] = true;
            }
            continue;
        }
        // Without a signal to go by, the first free channel is taken, then any channel that is not
        // a loopback even if another track has it, and finally channel 0. Every track therefore
        // gets a range.
        int pick = -1;
        for (int c = 0; c < usable && pick < 0; ++c)
            if (!used[c] && !loop(c))
                pick = c;
        for (int c = 0; c < usable && pick < 0; ++c)
            if (!loop(c))
                pick = c;
        if (pick < 0)
            pick = 0;
        out[i] = { pick, 1 };
        if (pick < 64)
            used[pick] = true;
    }
    return out;
}

void abortTakeStart(TakeRecorder& r, const std::string& error, std::string* errorOut)
{
    // The writer must be told to stop and be joined before the files are closed and the tracks
    // cleared, because it works on both. The input has to be silenced by the caller beforehand.
    r.recording.store(false);
    r.writerRun.store(false);
    if (r.writerThread.joinable())
        r.writerThread.join();
    closeAndDeleteFiles(r);
    r.tracks.clear();
    setError(errorOut, error);
}

bool startRecordingTake(int device, const std::vector<TakeTrack>& tracks, double sampleRate, double requestedStart,
                        const float* levels, std::string* error)
{
    TakeRecorder& r = takeRecorder();
    if (r.recording.load()) {
        setError(error, "Already recording");
        return false;
    }
    if (tracks.empty()) {
        setError(error, "No track to record");
        return false;
    }
    if (tracks.size() > 64) {
        setError(error, "Too many tracks for one take");
        return false;
    }
    const PaApi& pa = portAudio();
    const bool shared = hasAudioInput() && !r.crossDriverCapture;
    // The engine's own input needs no PortAudio (render-only engines record too).
    if (!shared && !ensurePortAudio()) {
        setError(error, "PortAudio init failed");
        return false;
    }
    int channels = 0;
    int rate = 0;
    PaStream* stream = nullptr;
    const int requested = r.requestedChannels;
    // Cleared once read, so that a single-track request does not carry over into a later take.
    r.requestedChannels = 0;
    if (shared) {
        channels = inputChannelCount();
        rate = engine::sampleRate();
        if (channels < 1) {
            setError(error, "Engine input stream reports no channels");
            return false;
        }
        if (rate < 1) {
            setError(error, "Engine sample rate is invalid");
            return false;
        }
    } else {
        const PaDeviceInfo* info = device >= 0 ? pa.getDeviceInfo(device) : nullptr;
        if (!info || info->maxInputChannels < 1) {
            setError(error, "Invalid input device");
            return false;
        }
        // Several tracks open as many channels as the device offers, up to 64, so that they can be
        // spread over them. A single track uses the requested count; a request of 0 gives 2
        // channels, or 1 on a mono device, and a request for 4 on a two-channel device is cut to
        // 2.
        channels = tracks.size() >= 2 ? std::min(info->maxInputChannels, 64) : requested;
        if (channels < 1)
            channels = info->maxInputChannels == 1 ? 1 : 2;
        channels = std::min(channels, info->maxInputChannels);
        PaStreamParameters in {};
        in.device = device;
        in.channelCount = channels;
        in.sampleFormat = paFloat32;
        in.suggestedLatency = info->defaultLowInputLatency;
        in.hostApiSpecificStreamInfo = nullptr;
        double wanted = sampleRate > 0.0 ? sampleRate : info->defaultSampleRate;
        // PortAudio reports an unsupported rate or format when the stream opens.
        PaError err = pa.openStream(&stream, &in, nullptr, wanted, paFramesPerBufferUnspecified, paClipOff,
                                    &takeStreamCallback, &r);
        if (err == paInvalidSampleRate || err == paSampleFormatNotSupported) {
            // A refused rate or format gets one more attempt at the device's own rate. The files
            // then follow, because rate is taken from wanted afterwards.
            wanted = info->defaultSampleRate;
            err = pa.openStream(&stream, &in, nullptr, wanted, paFramesPerBufferUnspecified, paClipOff,
                                &takeStreamCallback, &r);
            if (err == paInvalidSampleRate || err == paSampleFormatNotSupported) {
                setError(error, "Device does not support a 32-bit float input format");
                return false;
            }
        }
        if (err != paNoError || !stream) {
            setError(error, std::string("Pa_OpenStream failed: ") + pa.getErrorText(err));
            return false;
        }
        rate = static_cast<int>(std::lround(wanted));
    }
    r.channels = channels;
    r.sampleRate = rate;
    r.sharedInput = shared;
    r.latency = shared ? recordingOffsetSeconds() : 0.0;
    r.startStamped = false;
    r.stampedStart = 0.0;
    r.framesBeforePlay = 0;

    r.loopbackMask = 0;
    if (shared) {
        static const char* const marks[] = { "loopback", "loop-back", "loop back", "virtual", "playback", "stream", "mix" };
        for (int c = 0; c < std::min(channels, 64); ++c) {
            char name[256] = {};
            if (!inputChannelName(c, name, sizeof name) || !name[0])
                continue;
            std::string lower(name);
            for (char& ch : lower)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            for (const char* m : marks)
                if (lower.find(m) != std::string::npos) {
                    // One matching word in the lower-cased name is enough. The bit keeps the
                    // channel out of automatic assignment and metering; an explicit choice can
                    // still record it.
                    r.loopbackMask |= 1ull << c;
                    break;
                }
        }
    }

    std::vector<std::unique_ptr<TrackCapture>> captures;
    if (tracks.size() == 1) {
        auto t = std::make_unique<TrackCapture>();
        t->trackIndex = tracks[0].trackIndex;
        int first = 0, count = 0;
        if (channels >= 2 && decodeChoice(tracks[0].inputChoice, &first, &count) && first + count <= channels) {
            t->firstChannel = first;
            t->channelCount = count;
        } else {
            // Without a usable explicit choice, a lone track records all channels. Marking it
            // automatic makes raiseMeters() collect a peak per channel as well.
            t->firstChannel = 0;
            t->channelCount = channels;
            t->automaticInput = channels >= 2 ? 1 : 0;
        }
        captures.push_back(std::move(t));
    } else {
        std::vector<int> choices;
        for (const TakeTrack& tt : tracks)
            choices.push_back(tt.inputChoice);
        const std::vector<TakeInputRange> ranges = assignTakeInputs(choices, channels, levels, r.loopbackMask);
        for (std::size_t i = 0; i < tracks.size(); ++i) {
            auto t = std::make_unique<TrackCapture>();
            t->trackIndex = tracks[i].trackIndex;
            t->firstChannel = ranges[i].first;
            t->channelCount = ranges[i].count;
            captures.push_back(std::move(t));
        }
    }

    bool filesOk = true;
    for (auto& t : captures) {
        if (!openTakeFile(*t, rate)) {
            filesOk = false;
            break;
        }
        // Room for at least 131072 frames, about 2.7 s at 48000 Hz, to ride out a slow disk. The
        // peak ring's 8192 entries of 512 frames last about 87 s.
        t->audioRing.allocate(static_cast<std::size_t>(t->channelCount) * 131072);
        t->peakRing.allocate(8192);
    }
    // Moved in even after a failure, so that closeAndDeleteFiles() also removes the files that
    // were already created.
    r.tracks = std::move(captures);
    if (!filesOk) {
        closeAndDeleteFiles(r);
        r.tracks.clear();
        if (stream)
            pa.closeStream(stream);
        setError(error, "Could not create recording file");
        return false;
    }

    r.skippedFrames.store(0);
    r.takeNumber = ++r.takeCounter;
    r.requestedStart = requestedStart;
    // Set before the thread starts, or the writer could find empty rings and a cleared flag on its
    // first pass and return at once.
    r.writerRun.store(true);
    r.recording.store(true);
    r.writerThread = std::thread(&takeWriterThread, &r);

    if (shared) {
        // The tap goes in last, when tracks, rings and writer are ready. With attached set after
        // it, the first blocks would be ignored and missing from the file.
        r.attached.store(true);
        engine::detail::markInputTapInstalled();
        engine::setInputTap(&takeTapCallback, &r);
        return true;
    }
    r.attached.store(true);
    const PaError err = pa.startStream(stream);
    if (err != paNoError) {
        // Closing the stream ends its callbacks, so it has to come before abortTakeStart() clears
        // the tracks they use.
        pa.closeStream(stream);
        abortTakeStart(r, std::string("Pa_StartStream failed: ") + pa.getErrorText(err), error);
        return false;
    }
    r.privateStream = stream;
    double latency = outputOffsetSeconds();
    // The device's input delay is added to the output offset only if it is plausible, that is
    // above 0 and below half a second.
    if (const PaStreamInfo* info = pa.getStreamInfo(stream); info && info->inputLatency > 0.0 && info->inputLatency < 0.5)
        latency += info->inputLatency;
    r.latency = latency;
    engine::setTakeStreamActive(true);
    return true;
}

bool startSingleTrackTake(int device, int channels, double sampleRate, double requestedStart, int trackIndex,
                          std::string* error)
{
    TakeRecorder& r = takeRecorder();
    // Passed through the recorder because startRecordingTake() has no parameter for it. It matters
    // only for a private stream, as the engine's input sets its own channel count.
    r.requestedChannels = channels;
    return startRecordingTake(device, { TakeTrack { trackIndex, r.singleTrackChoice } }, sampleRate, requestedStart,
                              nullptr, error);
}

std::vector<TakeInputDevice> listTakeInputDevices()
{
    std::vector<TakeInputDevice> out;
    if (!ensurePortAudio())
        return out;
    const PaApi& pa = portAudio();
    const int count = pa.getDeviceCount();
    int defaultInput = paNoDevice;
    // Only the first host API decides which device is marked as default. If it has no default
    // input, defaultInput is paNoDevice, which matches no index.
    for (int h = 0; h < pa.getHostApiCount(); ++h)
        if (const PaHostApiInfo* api = pa.getHostApiInfo(h); api && h == 0)
            defaultInput = api->defaultInputDevice;
    for (int i = 0; i < count; ++i) {
        const PaDeviceInfo* info = pa.getDeviceInfo(i);
        if (!info || info->maxInputChannels < 1)
            continue;
        out.push_back({ i, info->name ? info->name : "Unknown Device", info->maxInputChannels, info->defaultSampleRate,
                        i == defaultInput });
    }
    return out;
}

} // namespace audiodev
