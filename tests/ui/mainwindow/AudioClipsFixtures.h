#pragma once
// A bare timeline, an undo stack and a sounds bin wired into an audio-clips
// host, with the data folder in a temporary directory.

#include "interchange/media/DecodeInterleaved.h"
#include "tests/ui/timeline/QuietTimelineHost.h"
#include "ui/mainwindow/audio/AudioClips.h"
#include "ui/timeline/AssetBinList.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineHost.h"
#include "ui/timeline/TimelineView.h"

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QUndoStack>

#include <memory>

/** The timeline's side of the rig: the rig's undo stack, nothing else. */
struct StackOnlyTimelineHost : QuietTimelineHost {
    QUndoStack* stack = nullptr;
    QUndoStack* undoStack() override { return stack; }
};

struct AudioClipsRig {
    QTemporaryDir data;
    QUndoStack undo;
    StackOnlyTimelineHost timelineHost;
    std::unique_ptr<TimelineView> view = std::make_unique<TimelineView>();
    AssetBinList bin;
    audioclips::Host host;
    QStringList statuses;
    int dirtyMarks = 0;

    AudioClipsRig()
    {
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
        timelineHost.stack = &undo;
        view->setHost(&timelineHost);
        host.timeline = view.get();
        host.undoStack = &undo;
        host.bin = &bin;
        host.status = [this](const QString& s) { statuses.append(s); };
        host.flash = host.status;
        host.markDirty = [this] { ++dirtyMarks; };
    }

    /** Adds a copy of the clip to the timeline; the timeline's own object. */
    morvellan::ClipData* place(const morvellan::ClipData& clip)
    {
        return view->createClipFromData(clip, false)->clip;
    }

    ~AudioClipsRig()
    {
        undo.clear();
        qDeleteAll(view->takeClips());
        view.reset();
    }

    QString status() const { return statuses.isEmpty() ? QString() : statuses.last(); }
};

/** Runs sox with the arguments; true on exit code 0. */
inline bool runSox(const QString& program, const QStringList& arguments, QString* out = nullptr)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return false;
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    return true;
}

/** A decoded file as a clip of its own: name, path, source and playing audio. */
inline morvellan::ClipData clipOfFile(const QString& path, const QString& name = {})
{
    std::vector<float> samples;
    std::int32_t channels = 0;
    double rate = 0.0;
    QString error;
    morvellan::ClipData c;
    c.name = name;
    c.filePath = path;
    if (media::decodeInterleaved(path, samples, channels, rate, error)) {
        c.channels = channels;
        c.sampleRate = int(rate);
        c.sourceAudio = morvellan::Pcm16Buffer::fromFloats(samples);
        c.playingAudio = c.sourceAudio;
        c.clipLengthSeconds = double(samples.size() / std::size_t(channels)) / rate;
    }
    return c;
}

/** Zero crossings upward per second of the first channel. */
inline double risingCrossingsPerSecond(const std::vector<float>& s, int channels, int rate)
{
    int n = 0;
    const std::size_t frames = s.size() / std::size_t(channels);
    for (std::size_t i = 1; i < frames; ++i)
        if (s[(i - 1) * channels] < 0.0f && s[i * channels] >= 0.0f)
            ++n;
    return frames ? n * double(rate) / double(frames) : 0.0;
}
