/*
 * Gives the strip's tests a timeline that runs without the application around it. The host hands
 * its undo stack to the timeline and records status texts and change marks, so a test can edit
 * through the strip and then read the clip, the stack and the messages. The fixture keeps the
 * clips it makes, while the view and the strip work on plain pointers to them. A test adds its
 * clips first and then gives the strip a clip id.
 */
#pragma once
// A timeline over a recording host with a real undo stack, audio clips made
// from generated or decoded sound, and the control strip editing them.

#include "ui/editors/clipeditor/ClipEditControls.h"
#include "ui/editors/clipeditor/ClipEditorWidgets.h"
#include "ui/editors/clipeditor/ClipWaveformCanvas.h"
#include "ui/kit/TransportKnob.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineEditCommands.h"
#include "ui/timeline/TimelineHost.h"
#include "ui/timeline/TimelineView.h"
#include "tests/ui/timeline/QuietTimelineHost.h"

#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <QToolButton>
#include <QUndoStack>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace ctltest {

struct Host : QuietTimelineHost {
    QUndoStack stack;
    QStringList statuses;
    int changes = 0;
    TimelineView* view = nullptr;

    QUndoStack* undoStack() override { return &stack; }
    void flashStatus(const QString& text) override { statuses.append(text); }
    void markChanged() override { ++changes; }
};

/** Interleaved 16-bit frames of a tone with a click every half second (120 BPM). */
inline morvellan::Pcm16Buffer clickTone(double seconds, int rate, int channels)
{
    std::vector<float> f(std::size_t(seconds * rate) * channels);
    for (std::size_t j = 0; j < f.size() / channels; ++j) {
        const double t = double(j) / rate;
        const double inBeat = std::fmod(t, 0.5);
        // The tone reaches 0.2 and the click, sounding in the first 20 ms of each half second,
        // adds at most 0.7. The sum stays below 1, so nothing clips in 16 bits.
        const double v = 0.2 * std::sin(2 * M_PI * 220 * t) + (inBeat < 0.02 ? 0.7 * std::sin(2 * M_PI * 1800 * t) : 0.0);
        for (int c = 0; c < channels; ++c)
            f[j * channels + c] = float(v);
    }
    return morvellan::Pcm16Buffer::fromFloats(f);
}

struct Fixture {
    Host host;
    std::unique_ptr<TimelineView> view;
    std::vector<std::unique_ptr<morvellan::ClipData>> owned;

    Fixture()
    {
        view = std::make_unique<TimelineView>(static_cast<TimelineHost*>(&host), nullptr);
        host.view = view.get();
        view->setTrackCount(4);
        view->resize(900, 300);
    }
    // Clips left in the view may belong to this fixture, to an undo command or to nobody. Only the
    // last kind is deleted here; deleting one of the others would free it twice.
    ~Fixture()
    {
        for (morvellan::ClipData* clip : view->takeClips())
            if (std::none_of(owned.begin(), owned.end(), [clip](const auto& o) { return o.get() == clip; })
                && !commandclips::owns(view.get(), clip))
                delete clip;
    }

    /** An audio clip of `seconds` of sound on a track, with its whole file as its window. */
    morvellan::ClipData* add(int id, double start, double seconds, int track = 0,
                             morvellan::Pcm16Buffer audio = {}, int channels = 1, int rate = 8000)
    {
        auto clip = std::make_unique<morvellan::ClipData>();
        clip->id = id;
        clip->trackIndex = track;
        clip->timelinePositionSeconds = start;
        clip->clipLengthSeconds = seconds;
        clip->name = QStringLiteral("Clip %1").arg(id);
        clip->filePath = QStringLiteral("/sounds/loop.wav");
        clip->channels = channels;
        clip->sampleRate = rate;
        // Without audio the clip gets clicks of its own length. A caller passing audio must also
        // pass the channels and rate that fit it.
        clip->sourceAudio = audio.samples().empty() ? clickTone(seconds, rate, channels) : audio;
        clip->playingAudio = clip->sourceAudio;
        morvellan::ClipData* raw = clip.get();
        owned.push_back(std::move(clip));
        view->addClipItem(raw, false);
        return raw;
    }

    QStringList texts() const
    {
        QStringList out;
        // Counts undone steps too, since they stay on the stack until a new edit replaces them.
        for (int i = 0; i < host.stack.count(); ++i)
            out.append(host.stack.text(i));
        return out;
    }
};

} // namespace ctltest
