/*
 * Renders one audio device buffer: it settles the transport for the whole buffer, then works
 * through it in sub-blocks of at most kBlockFrames and finally publishes positions, peaks and
 * timing. Each pass copies the shared positions into locals, lets clips, metronome and sources
 * fill the direct pair, copies that to the master pair, adds monitoring and channel mixing, and
 * hands it to the master stage together with the post pair. Positions go back to the shared
 * transport at the end of a pass, because the next pass reads them from there. A short gain ramp
 * carries over between passes and callbacks, so the song keeps moving for a few milliseconds after
 * a stop while it fades out.
 */
#include "engine/callback/AudioCallback.h"

#include "engine/MvpEngineHooks.h"
#include "engine/audition/Audition.h"
#include "engine/Vst3EngineHooks.h"
#include "engine/callback/MasterStage.h"
#include "engine/clips/ClipPlayback.h"
#include "engine/core/RtThread.h"
#include "engine/devices/DeviceInput.h"
#include "engine/devices/DeviceState.h"
#include "engine/devices/EngineMeasurements.h"
#include "engine/graph/MixGraph.h"
#include "engine/launch/LaunchRuntime.h"
#include "engine/metronome/Metronome.h"
#include "engine/meters/Meters.h"
#include "engine/mixer/ChannelActivity.h"
#include "engine/offline/OfflineRender.h"
#include "engine/sources/EngineSources.h"
#include "engine/transport/CommandRing.h"
#include "engine/transport/MusicalPosition.h"
#include "engine/transport/TempoMeterMap.h"
#include "engine/transport/TransportState.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>

namespace engine {
namespace {

// The atomics may be read from any thread. The two plain records at the end are rewritten by the
// callback on every sub-block.
struct CallbackState {
    std::atomic<float> transportGain { 0.0f };
    // Counts callbacks whose status flags carry PortAudio's output underflow bit, value 4.
    std::atomic<std::uint64_t> underflows { 0 };
    std::atomic<std::uint32_t> lastDeviceFrames { 0 };
    std::atomic<std::uint32_t> currentBlockLength { 0 };
    std::atomic<double> globalBendSemitones { 0.0 };
    std::atomic<double> globalBendRatio { 1.0 };
    std::atomic<SubBlockListener> listener { nullptr };
    std::atomic<void*> listenerUser { nullptr };
    BlockTransportInfo info;
    PluginMusicalPosition musical;
};

// A function-local static is built on first use, so the accessors below also work during static
// initialisation of other files.
CallbackState& cb()
{
    static CallbackState s;
    return s;
}

// Work buffers for a single sub-block, kept out of the callback's stack. A pass handles at most
// kBlockFrames frames, which is what keeps every index below in range.
float g_directLeft[kBlockFrames];
float g_directRight[kBlockFrames];
float g_masterLeft[kBlockFrames];
float g_masterRight[kBlockFrames];
float g_postLeft[kBlockFrames];
float g_postRight[kBlockFrames];
float g_frameGain[kBlockFrames];

double clampTempo(double bpm) { return std::clamp(bpm, 20.0, 999.0); }

} // namespace

// Returns the live record, not a snapshot: its start-of-sub-block values change with the next
// pass, so copy whatever has to be kept.
const BlockTransportInfo& blockTransportInfo() { return cb().info; }
const PluginMusicalPosition& pluginMusicalPosition() { return cb().musical; }

void setSubBlockListener(SubBlockListener listener, void* user)
{
    // The user pointer goes in first. The callback loads the listener with acquire, so once it
    // sees the new listener it also sees the pointer stored here.
    cb().listenerUser.store(user);
    cb().listener.store(listener);
}

std::uint32_t currentBlockLength() { return cb().currentBlockLength.load(std::memory_order_relaxed); }
void setCurrentBlockLength(std::uint32_t frames) { cb().currentBlockLength.store(frames, std::memory_order_relaxed); }
std::uint32_t lastDeviceFrames() { return cb().lastDeviceFrames.load(std::memory_order_relaxed); }
std::uint64_t outputUnderflowCount() { return cb().underflows.load(std::memory_order_relaxed); }
float transportGain() { return cb().transportGain.load(std::memory_order_relaxed); }
double globalBendRatio() { return cb().globalBendRatio.load(std::memory_order_relaxed); }
// Takes effect at the next callback, which turns it into the ratio once for the whole buffer.
void setGlobalBendSemitones(double semitones) { cb().globalBendSemitones.store(semitones); }

int audioCallback(const void* input, void* outputPtr, unsigned long frameCount,
                  const PaStreamCallbackTimeInfo* /*timeInfo*/, unsigned long statusFlags, void* /*userData*/)
{
    AudioCallbackScope scope;
    CallbackState& state = cb();
    TransportState& t = transportState();
    auto* output = static_cast<float*>(outputPtr);

    // Block entry.
    if (statusFlags & 4ul)
        state.underflows.fetch_add(1, std::memory_order_relaxed);
    // Read once, so a buffer is rendered entirely in one mode even if the flag changes meanwhile.
    const bool offline = t.offlineRendering.load(std::memory_order_acquire);
    const auto blockStart = std::chrono::steady_clock::now();
    rtClearSlowestCall();
    const auto frames32 = static_cast<std::uint32_t>(std::min<unsigned long>(frameCount, 0xFFFFFFFFul));
    state.lastDeviceFrames.store(frames32, std::memory_order_relaxed);
    setDenormalMode();

    // Runs before mode, position and tempo are read below, so what the commands change already
    // holds for this buffer.
    drainTransportCommands(frames32);
    launchrt::expireLaunchVoices();

    const double bend = state.globalBendSemitones.load(std::memory_order_relaxed);
    // Twelve semitones double the ratio: +12 gives 2.0, -12 gives 0.5. Zero skips pow and gives
    // exactly 1.0.
    state.globalBendRatio.store(bend == 0.0 ? 1.0 : std::pow(2.0, bend / 12.0), std::memory_order_relaxed);

    // The clock is compared at callback entry, so a start falls on a buffer boundary. With
    // 512-frame buffers from clock 0, a start scheduled for 1000 happens at 1024.
    if (t.startScheduled.load() && t.engineClock.load() >= t.scheduledStartClock.load()) {
        t.playing.store(true);
        t.stepClockFrame.store(t.patternMode.load() ? t.patternFrame.load() : t.songFrame.load());
        resetStepPosition();
        resetMetronomePosition();
        t.startScheduled.store(false);
    }

    const int rateInt = sampleRate();
    // The fallback keeps the divisions by rate below from dividing by zero.
    const double rate = rateInt > 0 ? rateInt : 44100.0;
    const ClipListSnapshot& clips = *publishedClipList();
    const TempoMeterMap& map = *publishedTempoMap();
    // Mode, clip list and tempo map are held for the whole callback, so all sub-blocks agree on
    // them.
    const bool patternMode = t.patternMode.load();
    const std::uint64_t entryClock = t.engineClock.load();

    // Clip windows and the song end frame.
    std::uint64_t songEndFrame = rtComputeClipWindows(clips, t.songFrame.load(), frames32);
    // The stored end can extend the song past its last clip but not cut it short; zero or less
    // leaves the clip windows in charge.
    const double songEndSeconds = t.songEndSeconds.load();
    if (songEndSeconds > 0.0)
        songEndFrame = std::max(songEndFrame, static_cast<std::uint64_t>(songEndSeconds * rate));
    // Stays 0 without a loop, so reaching the song end restarts from the beginning.
    std::uint64_t loopStartFrame = 0;
    const double loopStart = t.songLoopStartSeconds.load();
    const double loopEnd = t.songLoopEndSeconds.load();
    // An enabled loop replaces the end found above, even if clips reach further: 2 s to 4 s at
    // 48000 Hz gives frames 96000 to 192000. Loops of 0.1 ms or less are ignored, since they would
    // wrap almost constantly.
    if (t.songLoopEnabled.load() && loopEnd - loopStart > 1e-4) {
        songEndFrame = static_cast<std::uint64_t>(std::max(loopEnd, 0.0) * rate);
        loopStartFrame = static_cast<std::uint64_t>(std::max(loopStart, 0.0) * rate);
    }

    const int usedChannels = std::clamp(channelCount(), 1, kMaxChannels);
    rtClearBlockPeaks(usedChannels);

    const bool playingAtEntry = t.playing.load();
    double tempo = t.baseTempo.load();
    if (playingAtEntry && !patternMode && !map.tempo.isConstant())
        tempo = map.tempo.bpmAt(static_cast<double>(t.songFrame.load()) / rate);
    t.currentTempo.store(clampTempo(tempo));

    rtRefreshMixerCopy();
    {
        // The time range passed on has zero length while stopped, because the song position then
        // stands still apart from the fade.
        const double songStart = static_cast<double>(t.songFrame.load()) / rate;
        rtBeginMixBlock(usedChannels, entryClock, songStart,
                        playingAtEntry ? songStart + static_cast<double>(frames32) / rate : songStart);
    }
    rtComputeChannelActivity(usedChannels);
    const DeviceInputBlock deviceInput = rtBeginDeviceInput(input, frames32, rate, usedChannels);

    const std::int32_t fixedNum = std::max(t.timeSignatureNumerator.load(), 1);
    const std::int32_t fixedDen = std::max(t.timeSignatureDenominator.load(), 1);
    // Counted in quarter-note beats: 6/8 gives 6 * 4 / 8 = 3.
    const double barLength = patternMode ? fixedNum * 4.0 / fixedDen : map.meter.barBounds(0).lengthBeats;
    // Gain change per frame for a 5 ms ramp between silence and full level: 240 frames at 48000
    // Hz.
    const float gainStep = static_cast<float>(1.0 / (0.005 * rate));
    const std::uint64_t bodyEndClock = t.bodyEndClock.load();
    // Once the clock at entry has reached a non-zero body end, the pattern runs on past its length
    // instead of wrapping. This is decided for the whole buffer.
    const bool patternWrapsStopped = bodyEndClock != 0 && entryClock >= bodyEndClock;

    OutputBlockPeaks outPeaks;
    std::uint32_t done = 0;
    while (done < frames32) {
        const std::uint32_t n = std::min<std::uint32_t>(frames32 - done, kBlockFrames);
        // The post pair must start silent, because the master stage reads it even when no preview
        // was rendered.
        std::memset(g_postLeft, 0, sizeof(float) * n);
        std::memset(g_postRight, 0, sizeof(float) * n);
        setCurrentBlockLength(n);

        // Held for the whole pass; a change shows up at the next sub-block.
        const bool playing = t.playing.load();
        std::uint64_t songFrame = t.songFrame.load();
        std::uint64_t patternFrame = t.patternFrame.load();
        std::uint64_t stepClock = t.stepClockFrame.load();

        // Describes the start of the sub-block. It has to be complete here, since the listener and
        // the preview render both receive it.
        BlockTransportInfo& info = state.info;
        info.clock = entryClock + done;
        info.frames = n;
        info.position = patternMode ? patternFrame : songFrame;
        info.tempo = clampTempo(t.currentTempo.load());
        info.sampleRate = rate;
        info.playing = playing;
        info.valid = true;
        const BarInfo bar = barInfoAt(info.position, patternMode);
        info.beats = bar.beats;
        info.barStartBeats = bar.barStartBeats;
        info.numerator = bar.numerator;
        info.denominator = bar.denominator;
        // The same start-of-block values, repackaged for the plugin hosting hook.
        BlockTransport hostTransport;
        hostTransport.blockStartFrame = info.clock;
        hostTransport.blockFrames = n;
        hostTransport.songFrame = info.position;
        hostTransport.tempo = info.tempo;
        hostTransport.sampleRate = rate;
        hostTransport.playing = playing;
        hostTransport.musicalPositionValid = true;
        hostTransport.ppqPosition = info.beats;
        hostTransport.barPositionPpq = info.barStartBeats;
        hostTransport.timeSigNumerator = info.numerator;
        hostTransport.timeSigDenominator = info.denominator;
        setBlockTransport(hostTransport);
        if (SubBlockListener l = state.listener.load(std::memory_order_acquire))
            l(info, state.listenerUser.load(std::memory_order_relaxed));

        rtPrepareChannelInputs(static_cast<int>(n));

        float gain = state.transportGain.load(std::memory_order_relaxed);
        // Stays true after a stop until the gain reaches zero, so clips fade out instead of being
        // cut off.
        const bool clipsMayPlay = !patternMode && (playing || gain > 0.0f) && songEndFrame > 0;
        const int selected = clipsMayPlay ? rtSelectClips(clips, songFrame, n, songEndFrame) : 0;

        double beatsPerFrame;
        double posBeats = t.positionBeats.load();
        if (patternMode || map.tempo.isConstant()) {
            // Constant tempo: 120 bpm at 48000 Hz is 2 / 48000 beats per frame, or 24000 frames
            // per beat.
            beatsPerFrame = clampTempo(t.currentTempo.load()) / 60.0 / rate;
        } else {
            // With a changing tempo, the beats covered by the sub-block are spread evenly over its
            // frames. Taking the start beat from the map each time keeps rounding errors from
            // building up. The loop condition guarantees that n is not zero.
            const double b0 = map.tempo.beatsAt(static_cast<double>(songFrame) / rate);
            const double b1 = map.tempo.beatsAt(static_cast<double>(songFrame + n) / rate);
            beatsPerFrame = (b1 - b0) / n;
            posBeats = b0;
            metronomeState().metronomeBeat = b0;
        }

        const std::uint64_t patternLength = std::max<std::uint64_t>(t.patternLengthFrames.load(), 1);
        const bool patternLoop = t.patternLoopEnabled.load();
        const std::uint64_t patternLoopStart = t.patternLoopStartFrame.load();
        const std::uint64_t patternLoopEnd = t.patternLoopEndFrame.load();

        // Song playback with no wrap inside the sub-block: the transport advances
        // frame by frame first, then the clips render clip by clip over the
        // frames that advanced (the same sums, fewer passes over memory).
        const bool spanPath = !patternMode && songEndFrame > 0 && (offline || songFrame + n <= songEndFrame);
        // A sub-block ending exactly on the song end still comes here; the wrap then happens on
        // the first frame of the next pass. Offline rendering does not wrap, so it stays on this
        // path past the end.
        if (spanPath) {
            // While stopped the gain can only fall, so the moving frames form one unbroken run
            // from the start of the sub-block. That is why a single count is enough for both the
            // clip render and the position. Stopping at gain 0.5 and 48000 Hz gives roughly 120
            // such frames.
            std::uint32_t advancing = 0;
            for (std::uint32_t s = 0; s < n; ++s) {
                const float target = playing ? 1.0f : 0.0f;
                if (gain < target)
                    gain = std::min(target, gain + gainStep);
                else if (gain > target)
                    gain = std::max(target, gain - gainStep);
                g_frameGain[s] = gain;
                if (playing || gain > 0.0f) {
                    posBeats += beatsPerFrame;
                    ++advancing;
                }
            }
            std::memset(g_directLeft, 0, sizeof(float) * n);
            std::memset(g_directRight, 0, sizeof(float) * n);
            if (selected > 0)
                rtRenderClipsSpan(clips, selected, songFrame, g_frameGain, advancing, done, frames32, g_directLeft,
                                  g_directRight);
            songFrame += advancing;
            stepClock += advancing;
        } else {
            // Frame-by-frame path for pattern mode, for a song that wraps inside this sub-block
            // and for a song without an end.
            for (std::uint32_t s = 0; s < n; ++s) {
                float sumL = 0.0f;
                float sumR = 0.0f;
                const float target = playing ? 1.0f : 0.0f;
                if (gain < target)
                    gain = std::min(target, gain + gainStep);
                else if (gain > target)
                    gain = std::max(target, gain - gainStep);

                if (playing || gain > 0.0f) {
                    if (patternMode) {
                        std::uint64_t wrap = patternLength;
                        std::uint64_t restart = 0;
                        // The loop counts only if it starts before both its own end and the
                        // pattern end. Length 96000 with a loop from 48000 to 120000 wraps at
                        // 96000 and restarts at 48000.
                        if (patternLoop && patternLoopStart < std::min(wrap, patternLoopEnd)) {
                            wrap = std::min(wrap, patternLoopEnd);
                            restart = patternLoopStart;
                        }
                        wrap = std::max<std::uint64_t>(wrap, 1);
                        // Checked before the frame is rendered, and with >=, so a position left
                        // beyond a shortened pattern wraps at once.
                        if (patternFrame >= wrap && !patternWrapsStopped) {
                            patternFrame = restart;
                            t.patternFrame.store(patternFrame);
                            resetMetronomePosition();
                        }
                    } else if (songEndFrame > 0) {
                        if (songFrame >= songEndFrame && !offline) {
                            // The new position is stored before the resets run, and the beat
                            // position is reloaded after them. Without the reload, the old local
                            // value would be written back at the end of the pass.
                            songFrame = stepClock = loopStartFrame;
                            t.songFrame.store(songFrame);
                            t.stepClockFrame.store(stepClock);
                            resetStepPosition();
                            resetMetronomePosition();
                            posBeats = t.positionBeats.load();
                            rtCountSongWrap();
                        }
                        if (selected > 0)
                            rtRenderClipsFrame(clips, selected, songFrame, gain, done, s, frames32, sumL, sumR);
                    } else if (posBeats >= barLength && !offline) {
                        // With no clips, end time or loop, the song cycles through its first bar:
                        // in 4/4 at 120 bpm and 48000 Hz, 96000 frames.
                        songFrame = stepClock = 0;
                        t.songFrame.store(0);
                        t.stepClockFrame.store(0);
                        resetStepPosition();
                        resetMetronomePosition();
                        posBeats = t.positionBeats.load();
                    }
                    if (metronomeActive(offline))
                        rtMetronomeFrame(sumL, sumR, gain, playing, beatsPerFrame, patternMode, rate);
                    posBeats += beatsPerFrame;
                    if (patternMode)
                        ++patternFrame;
                    else
                        ++songFrame;
                    ++stepClock;
                }
                // Written for idle frames too, as zeros, so nothing from the previous pass remains
                // in the buffers.
                g_directLeft[s] = sumL;
                g_directRight[s] = sumR;
                g_frameGain[s] = gain;
            }
        }
        state.transportGain.store(gain, std::memory_order_relaxed);
        t.songFrame.store(songFrame);
        t.patternFrame.store(patternFrame);
        t.stepClockFrame.store(stepClock);
        t.positionBeats.store(posBeats);
        t.publishedPositionBeats.store(posBeats);

        {
            // Recounted from the stored gains, so it holds whichever path ran above.
            std::uint32_t advancing = 0;
            while (advancing < n && (playing || g_frameGain[advancing] > 0.0f))
                ++advancing;
            rtRenderEngineSources(g_directLeft, g_directRight, g_frameGain, n, advancing, playing, beatsPerFrame,
                                  patternMode, rate, entryClock + done, offline, !spanPath);
        }
        // Copied after clips and sources are in but before monitoring, which receives both pairs
        // separately.
        std::memcpy(g_masterLeft, g_directLeft, sizeof(float) * n);
        std::memcpy(g_masterRight, g_directRight, sizeof(float) * n);
        rtMonitorDirect(deviceInput, done, n, g_directLeft, g_directRight, g_masterLeft, g_masterRight);
        rtMonitorThroughChannels(deviceInput, done, n);

        PluginMusicalPosition& musical = state.musical;
        // The position after this sub-block, unlike the transport record above, which holds the
        // position at its start.
        const std::uint64_t endPosition = patternMode ? patternFrame : songFrame;
        const BarInfo endBar = barInfoAt(endPosition, patternMode);
        musical.positionFrames = static_cast<double>(endPosition);
        musical.beats = endBar.beats;
        musical.barStartBeats = endBar.barStartBeats;
        musical.barIndex = endBar.barIndex;
        musical.numerator = endBar.numerator;
        musical.denominator = endBar.denominator;
        BlockMusicalPosition hostPosition;
        hostPosition.samplePosition = musical.positionFrames;
        hostPosition.beats = musical.beats;
        hostPosition.barStartBeats = musical.barStartBeats;
        hostPosition.barNumber = static_cast<std::int32_t>(musical.barIndex);
        hostPosition.numerator = musical.numerator;
        hostPosition.denominator = musical.denominator;
        publishBlockMusicalPosition(hostPosition);

        rtMixSubBlock(g_directLeft, g_directRight, g_masterLeft, g_masterRight, n, done, frames32, entryClock);
        if (offline)
            rtAddRenderedFrames(n);
        // Needs the transport record and beat step of this pass, and must come before the master
        // stage, which takes in the post pair.
        rtRenderPreviewSubBlock(g_postLeft, g_postRight, static_cast<int>(n), info, beatsPerFrame, offline);
        rtMasterStage(g_masterLeft, g_masterRight, g_postLeft, g_postRight, output, done, n, outPeaks);
        done += n;
    }

    // Block exit.
    rtPublishChannelPeaks(usedChannels);
    const std::uint64_t song = t.songFrame.load();
    const std::uint64_t pattern = t.patternFrame.load();
    t.publishedSongFrame.store(song);
    // Advances by the full buffer even while stopped, which is what lets a scheduled start come
    // due. fetch_add returns the old value, so the buffer length is added again to get the new
    // one.
    const std::uint64_t clock = t.engineClock.fetch_add(frames32) + frames32;
    t.publishedPatternFrame.store(pattern);
    publishTransportStamp(clock, song, pattern);
    const std::uint64_t processed = t.processedBlocks.fetch_add(1, std::memory_order_acq_rel) + 1;
    rtPublishMasterPeaks(outPeaks.left, outPeaks.right);
    // Runs after the peaks were collected, so changes it makes to the output do not show in them.
    rtApplySilenceGuard(output, frameCount, offline);
    // Taken once and used for both records, so they agree; the time spent recording is not
    // included.
    const auto elapsed = std::chrono::steady_clock::now() - blockStart;
    rtRecordBlockTiming(frameCount, static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()),
                        offline, t.playing.load(), processed);
    rtAppendCallbackTiming(frameCount, static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()));
    // Zero is PortAudio's paContinue: the stream keeps calling.
    return 0;
}

} // namespace engine
