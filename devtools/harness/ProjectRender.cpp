// The engine's headers before Qt's: some of their members are named "slots".
#include "engine/clips/ArrangementClip.h"
#include "engine/devices/DeviceState.h"
#include "engine/meters/Meters.h"
#include "engine/mixer/MixerState.h"
#include "engine/mixer/SideTables.h"
#include "engine/offline/OfflineRender.h"
#include "engine/transport/TransportControl.h"

#include "devtools/harness/ProjectRender.h"
#include "interchange/media/DecodeInterleaved.h"
#include "model/Pcm16Buffer.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/plugins/controller/PluginController.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace harness {
namespace {

constexpr int kSettlePasses = 100;   // of 50 ms: five seconds at most
constexpr int kChunkFrames = 4096;

void writeLine(std::FILE* out, const QString& line)
{
    if (!out)
        return;
    // A null stream has already returned above, so callers may pass one to render without progress
    // output.
    std::fputs(line.toUtf8().constData(), out);
    std::fputc('\n', out);
    std::fflush(out);
}

QString mediaPath(const MainWindow& window, const QString& path)
{
    // Relative paths belong to the project's folder; the base folder only lives while a state is applied.
    const QString folder = !window.mediaBaseFolder.isEmpty() ? window.mediaBaseFolder
                           : window.currentProjectPath.isEmpty() ? QString()
                                                                  : QFileInfo(window.currentProjectPath).absolutePath();
    // Absolute and empty paths pass through unchanged, as does any path while no folder is known.
    // With the folder /songs/a, "kick.wav" becomes "/songs/a/kick.wav".
    if (path.isEmpty() || QFileInfo(path).isAbsolute() || folder.isEmpty())
        return path;
    return QDir(folder).filePath(path);
}

// The project's audio clips into the engine's clip list; the number added.
int publishAudioClips(const MainWindow& window)
{
    int added = 0;
    for (const morvellan::TrackState& track : window.appliedState.tracks) {
        for (const morvellan::ClipState& clip : track.clips) {
            if (clip.kind != QLatin1String("audio") || clip.isMuted || clip.filePath.isEmpty())
                continue;
            std::vector<float> samples;
            std::int32_t channels = 1;
            double rate = 0.0;
            QString error;
            // A file that does not decode is left out without failing the render; it only shows in
            // a lower count.
            if (!media::decodeInterleaved(mediaPath(window, clip.filePath), samples, channels, rate, error))
                continue;
            // The conversion's scale goes along as the data's level, separate from the clip's own
            // gain below.
            const morvellan::Pcm16Buffer pcm = morvellan::Pcm16Buffer::fromFloatsWithHeadroom(samples);
            auto data = std::make_shared<engine::ClipSampleData>();
            data->samples = pcm.samples();
            data->level = pcm.scale;
            engine::ClipSettings settings;
            settings.fadeInSeconds = clip.fadeInSeconds;
            settings.fadeOutSeconds = clip.fadeOutSeconds;
            // Decibels to a linear factor: 0 dB gives 1.0, -6 dB about 0.5.
            settings.gain = float(std::pow(10.0, clip.gainDb / 20.0));
            // Positions before the song's start are moved to 0, and only clips the engine accepts
            // are counted.
            if (engine::addAudioClip(clip.trackIndex, std::max(0.0, clip.timelinePositionSeconds), data, channels,
                                     int(std::lround(rate)), clip.targetMixerChannel, settings, 1.0, clip.pan))
                ++added;
        }
    }
    return added;
}

// The project's plug-ins on their mixer channels: the instrument as the
// channel's source, the effects in slot order as its inserts (racks and
// bypassed effects left out), the master's effects as the master chain.
void pushProjectRouting(const MainWindow& window)
{
    // Without the id map no saved plug-in can be matched to a running one, so the engine's routing
    // stays as it is.
    if (!window.pluginIdMap)
        return;
    struct Channel {
        std::int32_t source = 0;
        QMap<int, QList<std::int32_t>> inserts; // slot order, file order within a slot
    };
    QMap<int, Channel> channels;
    for (const morvellan::PluginState& p : window.appliedState.plugins) {
        // An unknown refId gives 0 here and is dropped by the range check that follows. Of the
        // negative mixer channels only -1000, the master, passes.
        const std::int32_t id = window.pluginIdMap->value(p.refId);
        if (id <= 0 || id >= 1900000000 || (p.mixerChannel < 0 && p.mixerChannel != -1000))
            continue;
        // The entry is made before the role is looked at. A channel whose only effect is bypassed
        // therefore still gets its call below, with source 0 and an empty chain, which replaces
        // whatever chain it had.
        Channel& c = channels[p.mixerChannel];
        if (p.role == QLatin1String("instrument")) {
            // The first instrument in file order becomes the source; further ones on the same
            // channel are ignored.
            if (c.source == 0)
                c.source = id;
        } else if (p.role == QLatin1String("effect") && p.rackChain < 0 && !p.bypassed) {
            // Effects without a slot get the key 1 << 30, which sorts them behind the numbered
            // ones. Slots 2, -1, 0 are chained as 0, 2, -1.
            c.inserts[p.slotIndex < 0 ? 1 << 30 : p.slotIndex].append(id);
        }
    }
    int highest = -1;
    for (auto it = channels.cbegin(); it != channels.cend(); ++it) {
        QList<std::int32_t> chain;
        for (const QList<std::int32_t>& slot : it.value().inserts)
            chain += slot;
        // The master takes a chain only; an instrument saved on it is not passed on.
        if (it.key() == -1000) {
            engine::setMasterInsertChain(chain.constData(), int(chain.size()));
            continue;
        }
        if (it.key() >= engine::kMaxChannels)
            continue;
        engine::setChannelSourceAndInserts(it.key(), it.value().source, chain.constData(), int(chain.size()));
        highest = std::max(highest, it.key());
    }
    // The count only grows: a highest channel of 7 needs 8 channels, and an engine that already
    // has more keeps them.
    if (highest >= engine::channelCount())
        engine::setChannelCount(highest + 1);
}

// Waits, passing events, while plug-ins still come up or take their saved sound.
int settle(MainWindow& window, std::FILE* progress)
{
    // Events pass before the first check, so a project that is ready returns 0. After all passes
    // the function returns kSettlePasses and the render goes on with whatever has come up.
    int pass = 0;
    for (; pass < kSettlePasses; ++pass) {
        QCoreApplication::processEvents();
        PluginController* controller = window.pluginController();
        if (!window.pendingRestore && !window.overlayWaiting && controller->hasNoPendingStates())
            break;
        writeLine(progress, renderProgressLine(QStringLiteral("settle"), std::uint64_t(pass), kSettlePasses));
        QThread::msleep(50);
    }
    // Written after an early break too, so the settle phase reaches its full count in the progress
    // output.
    writeLine(progress, renderProgressLine(QStringLiteral("settle"), kSettlePasses, kSettlePasses));
    return pass;
}

} // namespace

QString renderProgressLine(const QString& phase, std::uint64_t done, std::uint64_t total)
{
    return QStringLiteral("MORVELLAN_RENDER_PROGRESS %1 %2 %3").arg(phase).arg(done).arg(total);
}

RenderResult renderProject(MainWindow& window, double seconds, int rate, std::FILE* progress)
{
    RenderResult result;
    // Written as a negation so that NaN is refused along with zero and negative lengths.
    if (!(seconds > 0.0)) {
        result.error = QStringLiteral("nothing to render");
        return result;
    }
    if (!engine::isProcessing() && !engine::isOfflineRendering())
        audiodev::startRenderOnly(rate < 1 ? 48000 : rate, 512);
    // Read back from the engine, since one that was already processing keeps its own rate whatever
    // the caller asked for.
    result.sampleRate = engine::sampleRate();
    // Settling comes first because it runs the event loop; the id map and the applied state are
    // read for the routing once that has ended.
    result.settlePasses = settle(window, progress);
    pushProjectRouting(window);
    // Clips the arrangement already published stay; otherwise the project's own go in.
    if (engine::publishedClipList()->clips.empty())
        result.clipsPublished = publishAudioClips(window);

    if (!engine::beginOfflineRender(0.0, seconds, 0.0, false)) {
        result.error = QStringLiteral("the engine refused to start the render");
        return result;
    }
    // Only the progress lines use this: 4 seconds at 48000 give 192000 frames. The loop itself
    // ends when the engine returns no more frames.
    const std::uint64_t total = std::uint64_t(std::llround(seconds * result.sampleRate));
    std::vector<float> left(engine::kMaxChannels), right(engine::kMaxChannels);
    engine::takeChannelSidePeaks(left.data(), right.data(), engine::kMaxChannels); // clears the held peaks
    // Two interleaved floats for each frame.
    std::vector<float> chunk(2 * kChunkFrames);
    writeLine(progress, renderProgressLine(QStringLiteral("render"), 0, total));
    for (;;) {
        const int n = engine::renderOffline(chunk.data(), kChunkFrames);
        if (n < 1)
            break;
        // Only the 2 * n values just written are scanned; after a short block the rest of the
        // chunk still holds older samples.
        for (int i = 0; i < 2 * n; ++i)
            result.peak = std::max(result.peak, std::fabs(chunk[std::size_t(i)]));
        result.frames += std::uint64_t(n);
        // Taking the peaks clears them, so each block reports only its own and the song's maximum
        // has to be gathered here.
        engine::takeChannelSidePeaks(left.data(), right.data(), engine::kMaxChannels);
        for (int c = 0; c < engine::kMaxChannels; ++c) {
            const float p = std::max(left[std::size_t(c)], right[std::size_t(c)]);
            if (p > 0.0f)
                result.channelPeaks[c] = std::max(result.channelPeaks.value(c), p);
        }
        // Capped because the frame count may pass the rounded total, and the line should not show
        // more done than there is.
        writeLine(progress, renderProgressLine(QStringLiteral("render"), std::min(result.frames, total), total));
    }
    engine::finishOfflineRender();
    result.ok = result.frames > 0;
    if (!result.ok)
        result.error = QStringLiteral("the render gave no frames");
    return result;
}

} // namespace harness
