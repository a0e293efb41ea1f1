// Stopping a take: detach, drain, place on the timeline, suggest channels;
// the finisher thread folds and draws overviews; project copies.

#include "engine/devices/takes/TakeRecorder.h"

#include "engine/devices/DeviceInput.h"
#include "engine/devices/PortAudioApi.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace audiodev {
namespace {

// Levels here are linear amplitudes: 10^(-50/20) is 0.00316228 and 10^(-30/20) is 0.0316228.
constexpr float kMinusFiftyDb = 0.00316228f;
constexpr float kThirtyDbBelow = 0.0316228f;

// Passing either test is enough, so the lower threshold decides. For a loudest peak above 0.1 that
// is the fixed -50 dB; for a loudest peak of 0.05 it drops to about 0.00158.
bool qualifies(float level, float loudest)
{
    return level >= kMinusFiftyDb || level >= loudest * kThirtyDbBelow;
}

// Picks from the recorded peaks the channels worth keeping: an adjacent pair, a single channel, or
// channels 0 and 1 when a wide input stayed silent. Leaves the result untouched when the take has
// fewer than two channels or already has the right width.
void suggestChannels(const TrackCapture& t, TakeResult& result)
{
    const int u = std::min(t.channelCount, 64);
    if (u < 2)
        return;
    int loudest = 0;
    for (int c = 1; c < u; ++c)
        if (t.channelPeaks[c] > t.channelPeaks[loudest])
            loudest = c;
    const float w = t.channelPeaks[loudest];
    int first = -1, count = 0;
    if (w >= kMinusFiftyDb) {
        // Flipping the lowest bit gives the other half of an even/odd pair: 4 gives 5 and 5 gives
        // 4. With three channels, channel 2 has partner 3, which does not exist, so it is
        // suggested alone.
        const int partner = loudest ^ 1;
        if (partner < u && qualifies(t.channelPeaks[partner], w)) {
            first = std::min(loudest, partner);
            count = 2;
        } else {
            first = loudest;
            count = 1;
        }
        // Both channels of a two-channel take are in use, so folding would only rewrite the same
        // file.
        if (count == u)
            return;
    } else if (u >= 3) {
        first = 0;
        count = 2;
    } else {
        return;
    }
    result.suggestedFirstChannel = first;
    result.suggestedChannelCount = count;
    // For a silent take the relative test would pass on noise, or on zeros against a zero peak, so
    // no other active channel is reported.
    if (w < kMinusFiftyDb)
        return;
    // The loudest qualifying channel outside the suggestion, or -1 if there is none, so the
    // listener can tell that folding leaves out some signal.
    int other = -1;
    for (int c = 0; c < u; ++c) {
        if (c >= first && c < first + count)
            continue;
        if (qualifies(t.channelPeaks[c], w) && (other < 0 || t.channelPeaks[c] > t.channelPeaks[other]))
            other = c;
    }
    result.otherActiveChannel = other;
}

// Runs on the finisher thread and owns its results. The listener is called for each take, folded
// or not.
void finishTakes(TakeRecorder* r, std::vector<TakeResult> results)
{
    for (TakeResult& result : results) {
        if (result.suggestedChannelCount > 0) {
            const std::string fold = result.path + ".fold";
            // Count goes in the upper 32 bits and first channel in the lower 32, as
            // extractTakeChannels unpacks them: two channels from channel 4 give 0x200000004.
            const std::uint64_t packed = (static_cast<std::uint64_t>(result.suggestedChannelCount) << 32)
                | static_cast<std::uint32_t>(result.suggestedFirstChannel);
            bool folded = false;
            if (extractTakeChannels(result.path, fold, packed)) {
                // The slow extraction ran without the lock, so the take may have been renamed or
                // copied meanwhile. The fold replaces the file only if the list still has this
                // path waiting for its copy, and holding the lock across the rename keeps
                // copyTakesToFolder from reading a file that is being swapped.
                std::lock_guard g(r->finishedLock);
                for (const FinishedTake& f : r->finished) {
                    if (f.path == result.path && f.pendingCopy) {
                        std::error_code ec;
                        std::filesystem::rename(fold, result.path, ec);
                        folded = !ec;
                        break;
                    }
                }
            }
            if (folded) {
                // These fields described the wide recording; after the swap they must match the
                // folded file.
                result.channels = result.suggestedChannelCount;
                result.firstInputChannel = static_cast<std::uint32_t>(result.suggestedFirstChannel);
                result.inputChannelCount = static_cast<std::uint32_t>(result.suggestedChannelCount);
            } else {
                ::unlink(fold.c_str());
            }
        }
        const std::vector<float> overview = takeOverview(result.widePath, result.channels);
        // finishedLock is already released here, so the two locks are not nested. listenerLock
        // stays held for the whole callback.
        std::lock_guard g(r->listenerLock);
        if (record::IRecorderListener* l = r->listener.load())
            l->takeFinished(result.path, result, overview);
    }
}

} // namespace

void stopRecordingTake()
{
    TakeRecorder& r = takeRecorder();
    // The exchange lets just one caller through; a second stop, or a stop with nothing recording,
    // returns at once.
    if (!r.recording.exchange(false))
        return;
    bool stamped = false;
    double rawStart = r.requestedStart;
    if (r.sharedInput) {
        // The tap counts itself in before it looks at the flag: once the count
        // reads zero with the flag clear, no callback can touch the tracks.
        r.attached.store(false);
        while (r.inTap.load() != 0)
            std::this_thread::yield();
        double seconds = 0.0;
        // The start time is read before the tap is cleared. Without one, the requested start
        // stands and the take counts as unstamped.
        if (engine::inputTapStartSeconds(&seconds)) {
            rawStart = seconds;
            stamped = true;
        }
        engine::clearInputTap();
        r.sharedInput = false;
    } else {
        // The stream is stopped and closed before the tracks are touched, since PortAudio's stop
        // returns only once the callback has finished.
        if (r.privateStream) {
            portAudio().stopStream(r.privateStream);
            portAudio().closeStream(r.privateStream);
            r.privateStream = nullptr;
        }
        r.attached.store(false);
        engine::setTakeStreamActive(false);
        if (r.startStamped) {
            rawStart = r.stampedStart;
            stamped = true;
        }
    }
    // The writer is joined only after the input side is quiet. From here on this thread alone uses
    // the tracks and their file handles, so the padding and closing below need no lock.
    r.writerRun.store(false);
    if (r.writerThread.joinable())
        r.writerThread.join();

    // Lost frames at the very end still take their place in the file.
    std::vector<float> zeros;
    for (auto& t : r.tracks) {
        std::uint64_t trailing = t->pendingGapFrames;
        t->pendingGapFrames = 0;
        if (trailing == 0 || !t->open)
            continue;
        // Silence goes out in blocks of at most 4096 frames: a gap of 10000 becomes 4096, 4096 and
        // 1808.
        zeros.assign(static_cast<std::size_t>(t->channelCount) * 4096, 0.0f);
        while (trailing > 0) {
            const std::uint64_t n = std::min<std::uint64_t>(trailing, 4096);
            const sf_count_t w = sf_writef_float(t->writer, zeros.data(), static_cast<sf_count_t>(n));
            const std::uint64_t ok = w > 0 ? static_cast<std::uint64_t>(w) : 0;
            // Only frames that reached the file count as written, which keeps the duration true to
            // the file. The gap shrinks by the full block even on a failed write, so a full disk
            // cannot make this loop endless; the shortfall goes to unwrittenFrames.
            t->framesWritten.fetch_add(ok);
            t->paddedFrames += n;
            t->unwrittenFrames += n - std::min(ok, n);
            trailing -= n;
        }
    }
    // Closing completes the file header, so it has to come before the finisher opens these files
    // by path.
    for (auto& t : r.tracks) {
        if (t->open) {
            sf_close(t->writer);
            t->writer = nullptr;
            t->open = 0;
        }
    }

    // Sound arrives late by the latency, so the take moves earlier by that much. A raw start of
    // 0.005 s with 0.012 s latency gives -0.007: the take is placed at 0 and trim reports the
    // 0.007 s that lie before the timeline.
    const double compensated = rawStart - r.latency;
    std::vector<TakeResult> results;
    for (std::size_t i = 0; i < r.tracks.size(); ++i) {
        const TrackCapture& t = *r.tracks[i];
        TakeResult res;
        res.sampleRate = static_cast<std::uint32_t>(std::max(r.sampleRate, 0));
        res.channels = t.channelCount;
        res.bitsPerSample = 32;
        res.duration = r.sampleRate >= 1 ? static_cast<double>(t.framesWritten.load()) / r.sampleRate : 0.0;
        res.timelineStart = compensated > 0.0 ? compensated : 0.0;
        res.trackIndex = t.trackIndex;
        res.latency = r.latency;
        res.trimmed = compensated < 0.0 ? 1 : 0;
        res.trim = compensated < 0.0 ? -compensated : 0.0;
        // Position counts as aligned when either a latency figure or a measured start time was
        // available.
        res.aligned = (r.latency > 0.0 || stamped) ? 1 : 0;
        res.takeNumber = r.takeNumber;
        res.position = static_cast<std::int32_t>(i);
        res.tracksInTake = static_cast<std::uint32_t>(r.tracks.size());
        res.firstInputChannel = static_cast<std::uint32_t>(t.firstChannel);
        res.inputChannelCount = static_cast<std::uint32_t>(t.channelCount);
        res.lostFrames = r.skippedFrames.load() + t.framesDropped.load();
        res.path = t.path;
        res.widePath = t.widePath;
        res.paddedFrames = t.paddedFrames;
        res.unwrittenFrames = t.unwrittenFrames;
        {
            // The entry must be in the list before the finisher starts, because finishTakes looks
            // the path up there before it swaps in a fold.
            std::lock_guard g(r.finishedLock);
            r.finished.push_back({ t.path, t.widePath, true });
        }
        if (t.automaticInput)
            suggestChannels(t, res);
        results.push_back(std::move(res));
    }
    r.tracks.clear();
    // Assigning to a std::thread that is still joinable terminates the process, so the previous
    // finisher is waited for first. A stop can therefore block while an earlier take is still
    // being folded.
    if (r.finisherThread.joinable())
        r.finisherThread.join();
    r.finisherThread = std::thread(&finishTakes, &r, std::move(results));
}

// Once this returns, the listener calls for the last stopped take have been made. finisherThread
// has no lock of its own, so this must not overlap with stopRecordingTake.
void joinTakeFinisher()
{
    TakeRecorder& r = takeRecorder();
    if (r.finisherThread.joinable())
        r.finisherThread.join();
}

// Hands out a copy made under the lock, so the caller can walk it while takes are renamed or
// copied.
std::vector<FinishedTake> finishedTakes()
{
    TakeRecorder& r = takeRecorder();
    std::lock_guard g(r.finishedLock);
    return r.finished;
}

// Works on interleaved frames and checks no bounds; the caller ensures that first + count fits in
// sourceChannels. With four channels, first 2 and count 2, frame 1 reads source[6] and source[7]
// into dest[2] and dest[3].
void copyChannelRange(const float* source, std::size_t frames, int sourceChannels, int first, int count, float* dest)
{
    if (count <= 0)
        return;
    for (std::size_t f = 0; f < frames; ++f)
        for (int c = 0; c < count; ++c)
            dest[f * count + c] = source[f * sourceChannels + first + c];
}

// True only when the whole source was carried over. On false a partial target may remain, which
// the caller removes.
bool extractTakeChannels(const std::string& source, const std::string& target, std::uint64_t packedRange)
{
    const int first = static_cast<std::int32_t>(packedRange & 0xFFFFFFFFu);
    const int count = static_cast<std::int32_t>(packedRange >> 32);
    SF_INFO inInfo {};
    SNDFILE* in = sf_open(source.c_str(), SFM_READ, &inInfo);
    if (!in)
        return false;
    if (count < 1 || first < 0 || first + count > inInfo.channels) {
        sf_close(in);
        return false;
    }
    SF_INFO outInfo {};
    outInfo.samplerate = inInfo.samplerate;
    outInfo.channels = count;
    // RF64 that stays a plain WAVE file below 4 GiB.
    outInfo.format = SF_FORMAT_RF64 | SF_FORMAT_FLOAT;
    SNDFILE* out = sf_open(target.c_str(), SFM_WRITE, &outInfo);
    if (!out) {
        sf_close(in);
        return false;
    }
    // Has to be set before the first write to take effect.
    sf_command(out, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
    constexpr sf_count_t kPiece = 16384;
    std::vector<float> buffer(static_cast<std::size_t>(kPiece) * inInfo.channels);
    std::vector<float> packed(static_cast<std::size_t>(kPiece) * count);
    sf_count_t written = 0;
    for (;;) {
        const sf_count_t got = sf_readf_float(in, buffer.data(), kPiece);
        if (got <= 0)
            break;
        copyChannelRange(buffer.data(), static_cast<std::size_t>(got), inInfo.channels, first, count, packed.data());
        written += sf_writef_float(out, packed.data(), got);
    }
    sf_close(in);
    const bool ok = sf_close(out) == 0;
    // Comparing against the frame count in the source header catches read errors as well as short
    // writes, both of which simply end or thin out the loop.
    return ok && written == inInfo.frames;
}

// Returns one peak per time slice of the channels' average, or an empty vector when the file
// cannot be opened or holds no frames.
std::vector<float> takeOverview(const std::string& path, int channels)
{
    SF_INFO info {};
    SNDFILE* in = sf_open(path.c_str(), SFM_READ, &info);
    if (!in)
        return {};
    if (info.frames <= 0 || info.samplerate <= 0 || info.channels < 1) {
        sf_close(in);
        return {};
    }
    (void)channels; // the file's own channel count is what its frames hold
    const int ch = info.channels;
    const std::int64_t frames = info.frames;
    // Aims at 120 buckets per second within 16 to 12000. Ten seconds at 48 kHz give 1200 buckets
    // of 400 frames; beyond 100 seconds the count stays at 12000 and the buckets grow longer.
    const std::int64_t buckets
        = std::clamp<std::int64_t>(static_cast<std::int64_t>(static_cast<double>(frames) / info.samplerate * 120.0), 16, 12000);
    const std::int64_t perBucket = std::max<std::int64_t>(1, frames / buckets);
    std::vector<float> overview(static_cast<std::size_t>(buckets), 0.0f);
    std::vector<float> buffer(static_cast<std::size_t>(16384) * ch);
    std::int64_t index = 0;
    for (;;) {
        const sf_count_t got = sf_readf_float(in, buffer.data(), 16384);
        if (got <= 0)
            break;
        for (sf_count_t f = 0; f < got; ++f, ++index) {
            float sum = 0.0f;
            for (int c = 0; c < ch; ++c)
                sum += buffer[static_cast<std::size_t>(f) * ch + c];
            // Averaging comes before the absolute value, so channels in opposite phase cancel in
            // the drawing.
            const float v = std::fabs(sum / ch);
            // Integer division leaves a remainder that joins the last bucket: 100 frames in 16
            // buckets of 6 would put frames 96 to 99 in bucket 16, so they are clamped to 15.
            const std::size_t b = static_cast<std::size_t>(std::min(index / perBucket, buckets - 1));
            overview[b] = std::max(overview[b], v);
        }
    }
    sf_close(in);
    return overview;
}

// The file and its list entry change under one lock, so neither the finisher nor the project copy
// sees one without the other. Fails if the new name already exists.
bool renameTakeFile(const std::string& from, const std::string& to)
{
    TakeRecorder& r = takeRecorder();
    std::lock_guard g(r.finishedLock);
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
        return false;
    for (FinishedTake& f : r.finished)
        if (f.path == from) {
            f.path = to;
            f.widePath = to;
        }
    return true;
}

namespace {

bool writeAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        // A partial write just advances the pointer; zero bytes count as failure, since retrying
        // could spin forever.
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Copies through "<target>.part-<pid>" beside the target, flushed and then
// renamed onto the target name only when whole; never replaces a file there.
bool copyFileWhole(const std::filesystem::path& source, const std::filesystem::path& target)
{
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    // The pid in the name lets removeStaleCopyParts tell an abandoned part from one still being
    // written.
    const std::string part = target.string() + ".part-" + std::to_string(::getpid());
    const int out = ::open(part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out < 0) {
        ::close(in);
        return false;
    }
    bool ok = true;
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            ok = false;
        if (got <= 0)
            break;
        if (!writeAll(out, buffer.data(), static_cast<std::size_t>(got))) {
            ok = false;
            break;
        }
    }
    ::close(in);
    // The call stands before "&& ok" so that flush and close run even after a failed copy; an
    // error that surfaces only here still fails the copy.
    ok = ::fsync(out) == 0 && ok;
    ok = ::close(out) == 0 && ok;
    ok = ok && ::renameat2(AT_FDCWD, part.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0;
    if (!ok) {
        ::unlink(part.c_str());
        return false;
    }
    // Flushing the folder makes the new name itself survive a power loss. This is best effort: the
    // copy already counts as done.
    const int dir = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

// Removes "<name>.wav.part-<pid>" files a copy left when its process died. Files
// of a live process (this one included), of a pid that cannot be checked, links,
// folders and every other name stay.
void removeStaleCopyParts(const std::filesystem::path& folder)
{
    static const std::string marker = ".wav.part-";
    // Paths are collected first and deleted afterwards, so the folder does not change while it is
    // being iterated.
    std::vector<std::filesystem::path> stale;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const std::size_t at = name.rfind(marker);
        if (at == std::string::npos || at == 0)
            continue;
        const std::string digits = name.substr(at + marker.size());
        // Nine digits fit a 32-bit pid. Refusing a leading zero also rules out pid 0, which kill()
        // takes to mean the caller's own process group.
        if (digits.empty() || digits.size() > 9 || digits[0] == '0'
            || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const pid_t pid = static_cast<pid_t>(std::stol(digits));
        // Signal 0 only probes. ESRCH alone proves the process is gone; EPERM, for instance, means
        // it exists under another user.
        if (pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH)
            continue;
        std::error_code typeError;
        if (it->symlink_status(typeError).type() == std::filesystem::file_type::regular)
            stale.push_back(it->path());
    }
    for (const std::filesystem::path& path : stale)
        ::unlink(path.c_str());
}

} // namespace

// Copies each take still pending and points its list entry at the copy. False means the folder was
// unusable or at least one take failed; failed, if given, receives the paths of those takes.
bool copyTakesToFolder(const std::string& folder, std::vector<std::string>* failed)
{
    TakeRecorder& r = takeRecorder();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec || !std::filesystem::is_directory(folder, ec))
        return false;
    removeStaleCopyParts(folder);
    std::vector<std::pair<std::string, std::string>> copied;
    bool allCopied = true;
    {
        // Held through all the copying, so a fold cannot replace a file halfway. Once pendingCopy
        // is cleared, finishTakes leaves that take alone.
        std::lock_guard g(r.finishedLock);
        for (FinishedTake& f : r.finished) {
            if (!f.pendingCopy)
                continue;
            const std::filesystem::path name = std::filesystem::path(f.path).filename();
            // Another file of that name in the project is never replaced.
            std::filesystem::path target = std::filesystem::path(folder) / name;
            // Tries "name_1.wav" up to "name_999.wav"; the check after the loop refuses the copy
            // if even the last one is taken.
            for (int n = 1; std::filesystem::exists(target, ec) && n < 1000; ++n)
                target = std::filesystem::path(folder)
                    / (name.stem().string() + "_" + std::to_string(n) + name.extension().string());
            const bool ok = !std::filesystem::exists(target, ec) && copyFileWhole(f.path, target);
            if (!ok) {
                allCopied = false;
                if (failed)
                    failed->push_back(f.path);
                // The entry stays pending with its old path, so a later call tries it again.
                continue;
            }
            copied.emplace_back(f.path, target.string());
            f.path = target.string();
            f.widePath = f.path;
            f.pendingCopy = false;
        }
    }
    // Listeners hear of the copies after finishedLock is released, so they can call
    // finishedTakes() without deadlocking.
    std::lock_guard g(r.listenerLock);
    if (record::IRecorderListener* l = r.listener.load())
        for (const auto& [oldPath, newPath] : copied)
            l->takeCopied(oldPath, newPath);
    return allCopied;
}

} // namespace audiodev
