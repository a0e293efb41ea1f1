// Recording what is played on the pads: notes in a pattern, one audio clip
// bounced from the whole take, or an audio clip per hit on a track per pad.
#include "ui/mainwindow/MainWindow.h"

#include "model/AssetBin.h"
#include "model/ClipData.h"
#include "ui/editors/padsampler/PadRecordModes.h"
#include "ui/editors/padsampler/PadSamplerPanel.h"
#include "ui/mainwindow/audio/AudioClips.h"
#include "ui/mainwindow/transport/MidiTakeTimes.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/shared/AudioLoadPool.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/timeline/TimelineView.h"

#include <QDir>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

using morvellan::ClipData;
using miditake::engineRuns;
using miditake::songPosition;

namespace {

// The padForNote hook answers first, then the panel. With neither, the result keeps its default
// values; callers test for a negative pad number.
padtake::PadNote padOf(MainWindow& w, int note)
{
    if (w.padTake.padForNote)
        return w.padTake.padForNote(note);
    padtake::PadNote out;
    if (w.padSamplerPanel)
        out.file = w.padSamplerPanel->sampleFileForNote(note, &out.name, &out.pad);
    return out;
}

int askMode(MainWindow& w)
{
    if (w.padTake.askMode)
        return w.padTake.askMode(w.padTake.mode);
    padrec::ModeDialog dialog(&w, w.padTake.mode);
    dialog.exec();
    // A negative answer is raised to 0, which onPadRecordArmChanged takes as cancelled.
    return std::max(dialog.chosenMode(), 0);
}

} // namespace

// Gives the song time of a hit. While the transport stands, the first call starts a clock and sets
// the anchor for later ones, so this should be called only for real hits, and the clock must be
// invalidated before each take.
double MainWindow::padHitSeconds(double eventAge)
{
    // The age is held between 0 and 0.25 s, so that a wrong timestamp cannot move a hit far back.
    const double a = std::min(std::max(eventAge, 0.0), 0.25);
    double r = 0.0;
    if (engineRuns(*this) && songPosition(*this) > 0.0)
        r = songPosition(*this);
    else if (timeline)
        r = std::max(0.0, timeline->playheadLineSeconds());
    if (playing)
        return std::max(r - a, 0.0);
    // Hits while the transport stands keep their real spacing from the first one.
    QElapsedTimer& clock = midiTake.wallClock;
    if (!clock.isValid()) {
        clock.start();
        // The first hit's age is added so that it cancels out later. With the playhead at 2.0 s
        // and an age of 0.01 the anchor is 2.01; a hit handled 0.5 s later with age 0.03 gives 0.5
        // + 2.01 - 0.03 = 2.48 s, the true gap of 0.48 s after the first.
        midiTake.wallAnchor = r + a;
        return r;
    }
    return double(clock.nsecsElapsed()) * 1e-9 + midiTake.wallAnchor - a;
}

// Arming asks for the mode and resets the take's state; disarming closes held notes and hands any
// collected hits to the bounce.
void MainWindow::onPadRecordArmChanged(bool on)
{
    // Repeated signals with the same state are ignored, which keeps the dialog from opening twice
    // for one arming.
    if (on == padRecording)
        return;
    if (!on) {
        padRecording = false;
        finishAllRecordedMidiNotes();
        // Only the one-clip mode fills padTake.hits, so after the other modes this returns without
        // doing anything.
        bouncePadTake();
        return;
    }
    const int mode = askMode(*this);
    if (mode <= 0) {
        padRecording = false;
        // The button has already been pressed, so it must be released when the choice is
        // cancelled.
        if (midiTake.disarmPadRecordButton)
            midiTake.disarmPadRecordButton();
        return;
    }
    padTake.mode = mode;
    padRecording = true;
    // Every arming gives out tracks afresh and drops hits still left from a take that could not be
    // written.
    padTake.padTracks.clear();
    padTake.hits.clear();
    padTake.droppedHits = 0;
    midiTake.wallClock.invalidate();
    // Hits are stored relative to this. With the transport standing it is 0, so their stored times
    // are plain song seconds.
    padTake.takeStart = engineRuns(*this) ? songPosition(*this) : 0.0;
    miditake::startMidiInput(*this);
    if (mode == padtake::PatternNotes) {
        ClipData* clip = promptForRecordPattern(QStringLiteral("Record Pads"));
        if (!clip) {
            padRecording = false;
            if (midiTake.disarmPadRecordButton)
                midiTake.disarmPadRecordButton();
            flashStatus(QStringLiteral("Recording cancelled"));
            return;
        }
        clip = recordPlacementAtPlayhead(clip);
        patternclips::setActiveClip(*this, clip);
        // ensureRecordTarget may switch the active clip, and the baseline is read from that clip,
        // so the order of these two calls matters.
        const ClipData* target = ensureRecordTarget();
        captureMidiTakeBaseline();
        midiTake.held.clear();
        flashStatus(target ? QStringLiteral("Pad recording armed - Enter keeps the take, Backspace discards it")
                          : QStringLiteral("Nothing to record into - add a pattern to the timeline first."));
    } else if (mode == padtake::OneClip) {
        flashStatus(QStringLiteral("Pad recording armed - the take bounces to one clip when you stop"));
    } else {
        flashStatus(QStringLiteral("Pad recording armed - every hit lands on the timeline as an audio clip"));
    }
}

// Handles one hit by the chosen mode: an audio clip on the pad's own track, an entry in the hit
// list for the later bounce, or a note in the pattern. Hits that match no pad are dropped in the
// two audio modes.
void MainWindow::recordPadHit(int note, int velocity)
{
    const double age = liveMidi.liveEventAgeSeconds;
    if (padTake.mode == padtake::ClipPerHit) {
        if ((!padSamplerPanel && !padTake.padForNote) || !timeline)
            return;
        const padtake::PadNote pad = padOf(*this, note);
        if (pad.pad < 0 || pad.file.isEmpty())
            return;
        const double t = padHitSeconds(age);
        int track = -1;
        if (const auto it = padTake.padTracks.find(pad.pad); it != padTake.padTracks.end()) {
            track = it->second;
        } else {
            track = firstTrackWithoutClips();
            // A clip is placed only once its file is loaded, so firstTrackWithoutClips can offer a
            // track already promised to another pad. If pad 1 holds track 3 with its clip still
            // pending, pad 2 is offered 3 as well and moves on to 4.
            const auto usedByOther = [this](int candidate) {
                for (const auto& [p, t] : padTake.padTracks)
                    if (t == candidate)
                        return true;
                return false;
            };
            // The search stops at the last row, so once the rows run out pads share that track.
            while (usedByOther(track) && track + 1 < timeline->rowCount())
                ++track;
            padTake.padTracks[pad.pad] = track;
            if (!pad.name.isEmpty())
                renameTrack(track, pad.name);
        }
        // Placed once the window's loader has the file; the hit's time is kept.
        requestAudioPlacement(pad.file, track, t, false, false);
        return;
    }
    if (padTake.mode == padtake::OneClip) {
        const padtake::PadNote pad = padOf(*this, note);
        if (pad.pad < 0)
            return;
        // Times count from the start of the take and not below 0; bouncePadTake adds the start
        // back.
        padTake.hits.push_back({ std::max(padHitSeconds(age) - padTake.takeStart, 0.0), pad.pad,
                                 std::clamp(velocity, 1, 127) });
        return;
    }
    ClipData* clip = ensureRecordTarget();
    const double sps = miditake::stepSeconds(*this);
    if (!clip || !(sps > 0.0))
        return;
    const double a = std::min(std::max(age, 0.0), 0.25);
    const bool runs = engineRuns(*this);
    double position = 0.0;
    if (!miditake::songMode(*this)) {
        const double p = miditake::patternPosition(*this);
        if (runs) {
            position = std::max(p - a, 0.0) / sps;
        } else {
            // The same clock and anchor as in padHitSeconds, but measured in pattern time: hits
            // made while nothing runs keep their spacing from the first one.
            QElapsedTimer& clock = midiTake.wallClock;
            if (!clock.isValid()) {
                clock.start();
                midiTake.wallAnchor = std::max(p, 0.0) + a;
            }
            position = (double(clock.nsecsElapsed()) * 1e-9 + midiTake.wallAnchor - a) / sps;
        }
    } else {
        // With the engine standing, padHitSeconds supplies the time from the clock instead of the
        // position, which does not move.
        const double t = runs ? std::max(songPosition(*this) - a, 0.0) : padHitSeconds(age);
        position = miditake::stepsFromClipStart(*this, clip, t);
    }
    position = std::max(position, 0.0);
    // Must follow the clamp and precede the append, so that the note lies inside the pattern when
    // the snapshot is published.
    miditake::growPatternTo(*clip, position, miditake::barOf(*this));
    morvellan::Note n;
    n.note = std::clamp(note, 0, 127);
    n.velocity = std::clamp(velocity, 1, 127);
    n.startStep = position;
    // Pad notes get a fixed length of one step and no entry in midiTake.held, so releasing the pad
    // does not change them.
    n.lengthSteps = 1.0;
    n.pluginId = livemidi::kPadSamplerId;
    clip->midiNotes.append(n);
    publishSequencerSnapshot();
    if (pianoRollView && pianoRollView->clip == clip)
        pianoRollView->showPattern(clip, QStringLiteral("midi_notes"));
    refreshPatternColors();
    if (timeline)
        timeline->viewport()->update();
    markDirty();
}

// Packs the collected hits with their files and levels and queues them for mixing. It also serves
// as the retry after a failed write, which is why it depends only on what padTake holds.
void MainWindow::bouncePadTake()
{
    if (padTake.hits.empty() || (!padSamplerPanel && !padTake.padFile))
        return;
    // The clip starts at the first hit and lasts at most the limit.
    const padtake::FirstHit first = padtake::startAtFirstHit(padTake.hits, padtake::kBounceLimitSeconds);
    padtake::WaitingBounce take;
    // Taking the hits out leaves padTake empty, so a new take can collect its own while this one
    // waits for its files.
    take.hits = std::exchange(padTake.hits, {});
    // A take started at 10.0 s whose first hit came 1.5 s later makes a clip at 11.5 s.
    take.takeStart = padTake.takeStart + first.offset;
    take.droppedHits = std::exchange(padTake.droppedHits, 0) + first.dropped;
    for (const padtake::PadTakeHit& h : take.hits) {
        // File and level are looked up once per pad, however often it was hit, and are those in
        // force when the take ends.
        if (take.files.count(h.pad))
            continue;
        const QString file = padTake.padFile     ? padTake.padFile(h.pad)
                           : padSamplerPanel ? padSamplerPanel->padSampleFile(h.pad)
                                             : QString();
        take.files[h.pad] = file.isEmpty() ? QString() : QDir::cleanPath(file);
        take.levels[h.pad] =
            padTake.padLevel ? padTake.padLevel(h.pad) : padSamplerPanel ? padSamplerPanel->padGain(h.pad) : 1.0;
    }
    // The pad samples decode on the window's loader; the take is mixed once it has answered for all.
    for (const auto& [pad, file] : take.files)
        if (!file.isEmpty())
            ensureAudioLoaded(file);
    padTake.waitingBounces.push_back(std::move(take));
    // Called at once because the files may all be decoded already.
    finishPadBounces();
}

// Mixes waiting takes in the order they were recorded. The first one still waiting for a file
// holds back those behind it, so this has to be called again when loading moves on.
void MainWindow::finishPadBounces()
{
    audioclips::Host& host = audioClips();
    // A file also counts as answered when it is neither decoded nor loading any more. One that
    // failed therefore does not block the queue.
    const auto answered = [this, &host](const QString& file) {
        return file.isEmpty() || host.decodedAudio.contains(file) || !(audioLoads && audioLoads->isLoading(file));
    };
    while (!padTake.waitingBounces.empty()) {
        const padtake::WaitingBounce& front = padTake.waitingBounces.front();
        for (const auto& [pad, file] : front.files)
            if (!answered(file))
                return;
        // Moved out and erased before the write, which ends the front reference; the take's own
        // copy is used from here on.
        padtake::WaitingBounce take = std::move(padTake.waitingBounces.front());
        padTake.waitingBounces.erase(padTake.waitingBounces.begin());
        std::map<int, padtake::PadSound> pads;
        for (const auto& [pad, file] : take.files) {
            const auto found = host.decodedAudio.constFind(file);
            // A pad without usable audio is left out, and the take goes on with the others.
            if (file.isEmpty() || found == host.decodedAudio.constEnd() || !found->ok || found->samples.empty())
                continue;
            padtake::PadSound sound;
            sound.channels = std::max(found->channels, 1);
            sound.rate = std::max(found->sampleRate, 1);
            // Brings 16-bit sample values to the range around 1.0: a sample of 32767 with gain 1.0
            // becomes 1.0. The file's gain is applied here, the pad's level is passed on
            // separately.
            const float scale = found->gain / 32767.0f;
            sound.samples.resize(found->samples.size());
            for (std::size_t i = 0; i < found->samples.size(); ++i)
                sound.samples[i] = float(found->samples[i]) * scale;
            sound.level = take.levels[pad];
            pads[pad] = std::move(sound);
        }
        writeBouncedPadTake(std::move(take), pads);
    }
}

void MainWindow::writeBouncedPadTake(padtake::WaitingBounce take, const std::map<int, padtake::PadSound>& pads)
{
    std::int64_t frames = 0;
    int rate = 0;
    const int hitCount = int(take.hits.size());
    // With no usable pad sound or no length to write, the take ends here without a file or a
    // message.
    if (pads.empty() || !padtake::padTakeLength(pads, take.hits, rate, frames))
        return;
    const QDateTime now = padTake.clock ? padTake.clock() : QDateTime::currentDateTime();
    const QString path = padtake::padTakePath(audioclips::scratchFolder(QStringLiteral("Takes")), now);
    // A take that cannot be written keeps its hits; a click on the message writes it again.
    if (!padtake::writePadTake(path, pads, take.hits)) {
        // The hits go back only if no newer take has begun to collect, as mixing two takes would
        // confuse their start times. The count of dropped hits goes back too, because
        // bouncePadTake had set it to 0.
        if (padTake.hits.empty()) {
            padTake.hits = std::move(take.hits);
            padTake.takeStart = take.takeStart;
            padTake.droppedHits += take.droppedHits;
        }
        statusText = QStringLiteral("Could not write the pad take.");
        showTopStatus(statusText, QStringLiteral("click to try again"), [this] { bouncePadTake(); }, 4500);
        return;
    }
    AssetBin::instance().noteFile(path, 1, QStringLiteral("Pad take - %1 hit(s)").arg(hitCount));
    // takeStart was already moved to the first hit, so the clip begins where that hit was played.
    if (timeline)
        placeAudioWithTempoCheck(path, firstTrackWithoutClips(), take.takeStart, true);
    QString text = QStringLiteral("Bounced %1 pad hit(s) to one clip").arg(hitCount);
    if (take.droppedHits > 0)
        text += QStringLiteral(" - %1 hit(s) more than %2 minutes after the first were left out")
                    .arg(take.droppedHits)
                    .arg(int(padtake::kBounceLimitSeconds / 60.0));
    flashStatus(text);
}
