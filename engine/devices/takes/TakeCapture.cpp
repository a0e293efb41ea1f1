// Real-time capture into the per-track rings, the writer thread and the
// engine-side tap switches.

#include "engine/devices/takes/TakeRecorder.h"

#include "engine/devices/DeviceInput.h"
#include "engine/transport/TransportControl.h"
#include "engine/transport/TransportState.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace audiodev {

// ---- SampleRing ----

void SampleRing::allocate(std::size_t minimum)
{
    // Rounding up to a power of two lets a position become an index by masking instead of
    // dividing: a minimum of 5 gives 8 slots and mask 7. Both positions restart at zero, so
    // neither thread may be using the ring meanwhile.
    std::size_t size = 1;
    while (size < minimum)
        size <<= 1;
    m_data.assign(size, 0.0f);
    m_mask = size - 1;
    m_write.store(0);
    m_read.store(0);
}

std::size_t SampleRing::freeRoom() const
{
    // Producer side. The acquire on the read position pairs with the release in pop(), so a slot
    // counts as free only after the consumer has finished copying out of it.
    return m_data.size() - static_cast<std::size_t>(m_write.load(std::memory_order_relaxed) - m_read.load(std::memory_order_acquire));
}

std::size_t SampleRing::available() const
{
    // Consumer side, the mirror of freeRoom(): acquiring the write position makes the samples that
    // push() stored before releasing it visible here.
    return static_cast<std::size_t>(m_write.load(std::memory_order_acquire) - m_read.load(std::memory_order_relaxed));
}

std::size_t SampleRing::push(const float* data, std::size_t count)
{
    const std::uint64_t w = m_write.load(std::memory_order_relaxed);
    const std::size_t n = std::min(count, freeRoom());
    if (n == 0)
        return 0;
    // The copy splits where the storage ends. With 8 slots, a write position of 14 and 4 samples,
    // two go to slots 6 and 7 and two to slots 0 and 1.
    const std::size_t index = static_cast<std::size_t>(w & m_mask);
    const std::size_t first = std::min(n, m_data.size() - index);
    std::memcpy(m_data.data() + index, data, first * sizeof(float));
    if (n > first)
        std::memcpy(m_data.data(), data + first, (n - first) * sizeof(float));
    // Released only after both copies, or the consumer could read slots that are not filled yet.
    m_write.store(w + n, std::memory_order_release);
    return n;
}

std::size_t SampleRing::pop(float* out, std::size_t count)
{
    const std::uint64_t r = m_read.load(std::memory_order_relaxed);
    const std::size_t n = std::min(count, available());
    if (n == 0)
        return 0;
    const std::size_t index = static_cast<std::size_t>(r & m_mask);
    const std::size_t first = std::min(n, m_data.size() - index);
    std::memcpy(out, m_data.data() + index, first * sizeof(float));
    if (n > first)
        std::memcpy(out + first, m_data.data(), (n - first) * sizeof(float));
    // This hands the slots back to the producer, so it has to follow the copies out.
    m_read.store(r + n, std::memory_order_release);
    return n;
}

TakeRecorder& takeRecorder()
{
    static TakeRecorder* r = new TakeRecorder; // lives until exit: the audio side may still hold it
    return *r;
}

void setRecorderListener(record::IRecorderListener* listener)
{
    TakeRecorder& r = takeRecorder();
    std::lock_guard g(r.listenerLock);
    r.listener.store(listener);
}

void setSingleTrackChoice(int choice)
{
    takeRecorder().singleTrackChoice = choice;
}

namespace {

// Publishes a pending gap; false when the writer has not made room yet.
bool publishGap(TrackCapture& t)
{
    if (t.pendingGapFrames == 0)
        return true;
    const std::uint32_t w = t.gapWrite.load(std::memory_order_relaxed);
    // Both counters run freely, and the unsigned difference stays right when they wrap past 32
    // bits. The slot count of 64 divides that range, which keeps the slot index continuous too.
    if (w - t.gapRead.load(std::memory_order_acquire) >= static_cast<std::uint32_t>(TrackCapture::kGapSlots))
        return false;
    t.gaps[w % TrackCapture::kGapSlots] = TakeGap { t.pendingGapAt, t.pendingGapFrames };
    t.gapWrite.store(w + 1, std::memory_order_release);
    t.pendingGapFrames = 0;
    return true;
}

void dropFrames(TrackCapture& t, std::uint64_t frames, bool countDropped = true)
{
    if (frames == 0)
        return;
    // A run of losses keeps the position of its first lost frame. pushFrames() pushes nothing
    // while a gap is pending, so pushedFrames has not moved and later losses just lengthen the
    // same gap.
    if (t.pendingGapFrames == 0)
        t.pendingGapAt = t.pushedFrames;
    t.pendingGapFrames += frames;
    if (countDropped)
        t.framesDropped.fetch_add(frames, std::memory_order_relaxed);
}

// Pushes whole frames; the frames that do not fit become a gap.
void pushFrames(TrackCapture& t, const float* samples, std::uint32_t frames)
{
    const std::size_t ch = static_cast<std::size_t>(t.channelCount);
    // An older gap is handed over before new audio, since frames pushed past it would reach the
    // file ahead of its silence. While all slots are taken, the whole block joins the pending gap.
    if (!publishGap(t)) {
        dropFrames(t, frames);
        return;
    }
    // Room is counted in whole frames so that channels cannot shift. With 1000 frames pushed, a
    // block of 512 and room for 200, pushedFrames becomes 1200 and a gap of 312 frames starts
    // there.
    const std::size_t fit = std::min<std::size_t>(frames, t.audioRing.freeRoom() / ch);
    if (fit > 0) {
        t.audioRing.push(samples, fit * ch);
        t.pushedFrames += fit;
    }
    dropFrames(t, frames - fit);
}

void raiseMeters(TakeRecorder& r, TrackCapture& t, const float* input, std::uint32_t frames)
{
    const int channels = r.channels;
    const int meterChannels = std::min(channels, 64);
    for (std::uint32_t f = 0; f < frames; ++f) {
        const float* frame = input + static_cast<std::size_t>(f) * channels;
        float peak = 0.0f;
        for (int c = t.firstChannel; c < t.firstChannel + t.channelCount; ++c) {
            const float v = std::fabs(frame[c]);
            // With automatic input, loopback channels raise neither the meter nor the per-channel
            // peaks. The bound of 64 keeps the shift and the channelPeaks index in range.
            if (t.automaticInput && c < meterChannels && (r.loopbackMask >> c) & 1u)
                continue;
            peak = std::max(peak, v);
            if (t.automaticInput && c < meterChannels)
                t.channelPeaks[c] = std::max(t.channelPeaks[c], v);
        }
        t.blockPeak = std::max(t.blockPeak, peak);
        // The counter carries over between blocks, so a peak covers 512 frames whatever the block
        // size. A full peak ring just loses that peak; the recorded audio is not affected.
        if (++t.frameCounter >= 512) {
            t.peakRing.push(&t.blockPeak, 1);
            t.blockPeak = 0.0f;
            t.frameCounter = 0;
        }
    }
}

} // namespace

void captureInputBlock(TakeRecorder& r, const float* input, std::uint32_t frames)
{
    const int channels = r.channels;
    if (!input || channels < 1)
        return;
    for (auto& owned : r.tracks) {
        TrackCapture& t = *owned;
        if (t.firstChannel == 0 && t.channelCount == channels) {
            pushFrames(t, input, frames);
        } else {
            float local[1024];
            // Works through the block in pieces that fit the stack buffer, so nothing is allocated
            // on the real-time thread. Three channels give 341 frames, or 1023 samples, per piece.
            const std::uint32_t piece = static_cast<std::uint32_t>(std::max(1, 1024 / t.channelCount));
            for (std::uint32_t done = 0; done < frames; done += piece) {
                const std::uint32_t n = std::min(piece, frames - done);
                copyChannelRange(input + static_cast<std::size_t>(done) * channels, n, channels, t.firstChannel,
                                 t.channelCount, local);
                pushFrames(t, local, n);
            }
        }
        raiseMeters(r, t, input, frames);
    }
}

void takeTapCallback(void* context, const float* input, std::uint32_t frames, int channels)
{
    auto* r = static_cast<TakeRecorder*>(context);
    if (!r)
        return;
    // Counting in comes before the test of attached. A stop that clears attached and then reads
    // zero here knows that no callback is still using the tracks.
    r->inTap.fetch_add(1);
    if (r->attached.load()) {
        if (channels == r->channels) {
            captureInputBlock(*r, input, frames);
        } else {
            // The block cannot be recorded; keep the files aligned with silence.
            r->skippedFrames.fetch_add(frames, std::memory_order_relaxed);
            // Not counted as dropped per track, because skippedFrames already holds these frames
            // and a take's lost frames are the sum of both.
            for (auto& t : r->tracks)
                dropFrames(*t, frames, false);
        }
    }
    r->inTap.fetch_sub(1);
}

int takeStreamCallback(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
                       PaStreamCallbackFlags, void* userData)
{
    auto* r = static_cast<TakeRecorder*>(userData);
    if (!r->startStamped) {
        if (engine::isPlaying()) {
            // The file starts before the transport does, so the time already captured is taken off
            // the position. With 4800 frames before play at 48000 Hz and a position of 2.0 s, the
            // take starts at 1.9 s.
            const double before = r->sampleRate > 0 ? static_cast<double>(r->framesBeforePlay) / r->sampleRate : 0.0;
            r->stampedStart = engine::positionSeconds() - before;
            r->startStamped = true;
        } else {
            r->framesBeforePlay += frames;
        }
    }
    captureInputBlock(*r, static_cast<const float*>(input), static_cast<std::uint32_t>(frames));
    return paContinue;
}

namespace {

// Writes frames, counting what the file took and what it refused.
void writeFrames(TrackCapture& t, const float* data, std::uint64_t frames)
{
    const sf_count_t written = sf_writef_float(t.writer, data, static_cast<sf_count_t>(frames));
    const std::uint64_t ok = written > 0 ? static_cast<std::uint64_t>(written) : 0;
    t.framesWritten.fetch_add(ok);
    t.unwrittenFrames += frames - std::min(ok, frames);
}

void writeSilence(TrackCapture& t, std::uint64_t frames, std::vector<float>& zeros)
{
    // zeros is the writer's own audio buffer, borrowed to avoid a second one, so its contents are
    // lost. It is sized for the widest track, so a chunk holds at least 4096 frames.
    const std::uint64_t chunk = zeros.size() / static_cast<std::size_t>(t.channelCount);
    std::fill(zeros.begin(), zeros.end(), 0.0f);
    while (frames > 0) {
        const std::uint64_t n = std::min(frames, chunk);
        writeFrames(t, zeros.data(), n);
        t.paddedFrames += n;
        frames -= n;
    }
}

} // namespace

void takeWriterThread(TakeRecorder* r)
{
    int widest = 1;
    for (auto& t : r->tracks)
        widest = std::max(widest, static_cast<int>(t->channelCount));
    std::vector<float> buffer(static_cast<std::size_t>(widest) * 4096);
    for (;;) {
        bool wrote = false;
        for (auto& owned : r->tracks) {
            TrackCapture& t = *owned;
            if (!t.open)
                continue;
            const std::size_t ch = static_cast<std::size_t>(t.channelCount);
            std::uint64_t limit = 4096;
            const std::uint32_t gr = t.gapRead.load(std::memory_order_relaxed);
            if (gr != t.gapWrite.load(std::memory_order_acquire)) {
                const TakeGap gap = t.gaps[gr % TrackCapture::kGapSlots];
                // The audio before the gap is already in the file, so its silence is due now. The
                // slot is released only after it has been used, and the track's next audio waits
                // for the following pass.
                if (gap.at <= t.consumedFrames) {
                    writeSilence(t, gap.frames, buffer);
                    t.gapRead.store(gr + 1, std::memory_order_release);
                    wrote = true;
                    continue;
                }
                // Stops the pop at the gap's position: with 1000 frames consumed and a gap at
                // 1200, at most 200 frames are taken, and the next pass writes the silence.
                limit = std::min<std::uint64_t>(limit, gap.at - t.consumedFrames);
            }
            const std::size_t got = t.audioRing.pop(buffer.data(), static_cast<std::size_t>(limit) * ch);
            const std::size_t frames = got / ch;
            if (frames > 0) {
                writeFrames(t, buffer.data(), frames);
                t.consumedFrames += frames;
                wrote = true;
            }
        }
        if (wrote)
            continue;
        bool empty = true;
        for (auto& t : r->tracks)
            empty = empty && t->audioRing.available() == 0
                && t->gapRead.load(std::memory_order_acquire) == t->gapWrite.load(std::memory_order_acquire);
        if (!r->writerRun.load(std::memory_order_acquire) && empty)
            return;
        // The real-time side never signals the writer, as that could block it, so an idle writer
        // polls instead.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool takeTrackInput(int position, int* firstChannel, int* channelCount)
{
    TakeRecorder& r = takeRecorder();
    if (!r.recording.load() || position < 0 || position >= static_cast<int>(r.tracks.size()))
        return false;
    if (firstChannel)
        *firstChannel = r.tracks[position]->firstChannel;
    if (channelCount)
        *channelCount = r.tracks[position]->channelCount;
    return true;
}

int takeLivePeaks(int position, float* buffer, int capacity)
{
    TakeRecorder& r = takeRecorder();
    if (!r.recording.load() || !buffer || capacity < 1 || position < 0 || position >= static_cast<int>(r.tracks.size()))
        return 0;
    // Reading consumes the peaks, and the ring allows one consumer, so two displays of the same
    // track would take values from each other. Peaks beyond capacity stay for the next call.
    return static_cast<int>(r.tracks[position]->peakRing.pop(buffer, static_cast<std::size_t>(capacity)));
}

} // namespace audiodev

namespace engine {
namespace {
std::atomic<bool> g_takeStreamActive { false };
std::atomic<bool> g_tapInstalled { false };
} // namespace

void clearInputTap()
{
    setInputTap(nullptr, nullptr);
    g_tapInstalled.store(false);
    TransportState& t = transportState();
    if (!t.streamRunning.load())
        return;
    // A block already under way may still be using the old tap, so one more count is not enough:
    // from 100 the wait lasts until 102. It gives up after 200 sleeps, so a stalled stream cannot
    // hang the caller.
    const std::uint64_t start = t.processedBlocks.load();
    for (int i = 0; i < 200 && t.processedBlocks.load() < start + 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void setTakeStreamActive(bool active)
{
    g_takeStreamActive.store(active);
}

bool takeStreamActive()
{
    return g_takeStreamActive.load();
}

bool inputTapInstalled()
{
    return g_tapInstalled.load();
}

namespace detail {
void markInputTapInstalled()
{
    g_tapInstalled.store(true);
}
} // namespace detail

} // namespace engine
