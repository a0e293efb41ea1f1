/*
 * Turns an audio clip into a new pattern clip of notes on a free track. extractMidiFromClip checks
 * the clip, asks for the kind of part in a dialog, transcribes a copy of the samples on a worker
 * thread behind a progress box, then places an instrument and builds the clip inside one undo
 * macro. The dialog and the progress box both let events run, so the clip is looked up again by
 * its id after each. Functions set in seams() replace the dialog, the transcriber, the plug-in
 * state calls and the creation of the instrument.
 */
#include "tools/ui/ExtractMidiFlow.h"

#include "plugins/PluginStateEntries.h"
#include "plugins/router/ProjectLoads.h"
#include "tools/ui/ExtractDialog.h"
#include "ui/audiotools/PluginStateBytes.h"
#include "ui/editors/cliprender/ClipRenderService.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mixer/MixerView.h"
#include "ui/plugins/PluginParameters.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/shared/SongKey.h"
#include "ui/shared/UndoCommands.h"
#include "ui/timeline/ClipCommands.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/SongSettings.h"
#include "ui/timeline/TimelineView.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QProgressDialog>
#include <QSlider>
#include <QTimer>
#include <QUndoStack>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

namespace extractmidi {

namespace {

struct InstrumentRow {
    const char* uid;
    const char* preset; // null: the instrument's own default
};

// Indexed by the dialog's mode number, so the rows must keep the order keys, guitar, bass, drums,
// vocals, mix.
constexpr InstrumentRow kInstruments[6] = {
    { "morvellan.fm", nullptr },
    { "morvellan.fm", "Glass Pluck" },
    { "morvellan.fm", "Solid Digital Bass" },
    { "morvellan.drummachine", nullptr },
    { "morvellan.fm", "Chrome Lead" },
    { "morvellan.fm", nullptr },
};

QByteArray readState(std::int32_t id)
{
    return seams().readState ? seams().readState(id) : pluginStateBytes(id);
}

bool writeState(std::int32_t id, const QByteArray& state)
{
    if (seams().writeState)
        return seams().writeState(id, state);
    return engine::applyPluginState(id, reinterpret_cast<const std::uint8_t*>(state.constData()),
                                    std::int32_t(state.size()));
}

// Such a run must not open a modal box, because nobody is there to close it.
bool unattended(const MainWindow& w) { return w.headless || w.headlessRender; }

} // namespace

Seams& seams()
{
    static Seams s;
    return s;
}

std::vector<FmPreset>& fmPresets()
{
    static std::vector<FmPreset> table;
    return table;
}

// Moves a pitch into the scale given by mask, whose bit 0 is the root. Mode 1 searches upward
// only, mode 2 downward only, mode 3 returns -1 for a pitch outside the scale, and otherwise the
// nearest one wins, the lower on a tie. With root 0 and the major mask 0xAB5, pitch 61 becomes 60,
// or 62 in mode 1. An empty mask changes nothing. The result can leave 0..127, so the caller
// clamps it.
int snapToScale(int pitch, int root, int mask, int mode)
{
    mask &= 0xFFF;
    // The remainder of a negative number is negative in C++, hence the added 12: pitch 0 with root
    // 5 gives -5, then 7, a valid bit number.
    const auto inScale = [&](int p) { return (mask >> (((p - root) % 12 + 12) % 12)) & 1; };
    if (mask == 0 || inScale(pitch))
        return pitch;
    if (mode == 3)
        return -1;
    // Eleven steps in one direction pass every other pitch class, so a mask with any bit set gives
    // a hit.
    for (int d = 1; d <= 11; ++d) {
        if (mode != 1 && inScale(pitch - d))
            return pitch - d;
        if (mode != 2 && inScale(pitch + d))
            return pitch + d;
    }
    return pitch;
}

// Patches the named preset into the plug-in's saved state and writes the state back. Returns false
// when the name is unknown or the write fails.
bool selectFmPreset(int pluginId, const char* presetName)
{
    const FmPreset* found = nullptr;
    for (const FmPreset& p : fmPresets())
        if (p.name == QLatin1String(presetName))
            found = &p; // the last of equal names counts
    QByteArray state = readState(pluginId);
    // Every check comes before the first write, so a refusal leaves the plug-in as it was. The
    // minimum of 192 is 36 + 156, the end of the voice bytes copied below.
    if (!found || found->voice.size() != 156 || state.size() < 192 || !state.startsWith("MVFM"))
        return false;
    // The preset's position in the table is its number, which works because the vector is
    // contiguous. It is stored as a float.
    const float index = float(found - fmPresets().data());
    std::memcpy(state.data() + 8, &index, sizeof index);
    std::memcpy(state.data() + 36, found->voice.constData(), 156);
    return writeState(pluginId, state);
}

// Rounds the end of the last note up to whole bars, with one bar as the minimum. In 4/4 an end at
// sixteenth 17 is 1.0625 bars, so the result is 2 bars, 8 beats and 32 steps. In 6/8 a bar has 3
// beats. The tiny subtraction keeps an end exactly on a bar line from gaining a bar through
// rounding error.
PatternSize patternSizeFor(double lastSixteenth, int numerator, int denominator)
{
    const double barBeats = double(numerator) * 4.0 / double(std::max(1, denominator));
    const double bars = std::ceil(lastSixteenth / 4.0 / barBeats - 1e-9);
    PatternSize size;
    size.beats = std::max(bars * barBeats, barBeats);
    size.steps = int(std::lround(size.beats * 4.0));
    return size;
}

void extractMidiFromClip(MainWindow& w, morvellan::ClipData* clip)
{
    TimelineView* view = w.timeline.data();
    PluginController* controller = w.pluginController();
    if (!clip || !view || !controller || clip->kind == QLatin1String("pattern"))
        return;
    view->renderService().waitIdle(600000);
    if (clip->sourceAudio.samples().empty() || clip->channels < 1) {
        w.flashStatus(QStringLiteral("Extract MIDI: this clip's audio has not finished loading"));
        return;
    }
    const QString name = clip->name.isEmpty() ? QFileInfo(clip->filePath).completeBaseName() : clip->name;
    const int keyRoot = w.songKeyRoot;
    const int keyScale = w.songKeyMode;
    const QString keyText = keyScale > 0 ? formatMusicalKey(keyRoot, keyScale) : QString();

    // The id is taken before the dialog opens, since it can still be looked up later when the
    // pointer may no longer be valid.
    const int clipId = view->assignClipId(clip);
    a2mui::ExtractDialog dialog(&w, name, keyText);
    if (seams().runDialog) {
        seams().runDialog(dialog);
    } else if (unattended(w)) {
        // No dialog in an unattended run: the card it would mark, with the stored choices.
        for (int m = 0; m < 6; ++m)
            if (a2mui::ModeCard* card = dialog.card(m); card && card->selected)
                dialog.mode = m;
        // No click runs chooseCard here, so the results are filled by hand, and nothing is written
        // to the settings.
        dialog.chosen = true;
        dialog.sensitivity = float(dialog.slider->value()) / 100.0f;
        dialog.snapToKey = dialog.snapBox && dialog.snapBox->isChecked();
    } else {
        dialog.exec();
    }
    // The window kept running while the dialog was open: the clip may have gone.
    view = w.timeline.data();
    ClipItem* still = view ? view->clipItemForId(clipId) : nullptr;
    // Until this test passes, clip is just compared as an address and not followed.
    if (!dialog.chosen || !still || still->clip != clip)
        return;
    // The mode is a public field that a seam may set freely, and it indexes kInstruments below.
    const int mode = std::clamp(dialog.mode, 0, 5);

    // The request: what the clip sounds like, at the rate its repitch plays it.
    const std::vector<float> samples = clip->processedSamples(true, true);
    // Channels, rate and start are copied out like the samples, so nothing after this point reads
    // the clip while the progress box lets events run.
    const std::int32_t channels = clip->channels;
    const std::int64_t frames = std::int64_t(samples.size()) / channels;
    // A 48000 Hz clip with a pitch ratio of 2 is passed on as 96000 Hz, so the notes found have
    // the pitch that is heard.
    const double rate = double(clip->sampleRate) * morvellan::Clip::pitchRatio(*clip);
    a2m::Options options;
    options.mode = mode;
    options.sensitivity = dialog.sensitivity;
    const double clipStart = clip->timelinePositionSeconds;

    a2m::Result result;
    std::atomic<double> progress { 0.0 };
    std::atomic<bool> cancel { false };
    std::atomic<bool> done { false };
    // Called on the worker thread, so it touches atomics alone. Returning false asks the
    // transcriber to stop.
    const auto report = [&](double fraction) {
        progress.exchange(fraction);
        return !cancel.load();
    };
    // The worker uses these locals by reference and must be joined before they go out of scope. It
    // sets done last, and result is read here only after the join.
    std::thread worker([&] {
        a2m::Result r = seams().transcribe ? seams().transcribe(samples.data(), frames, channels, rate, options, report)
                                           : a2m::transcribe(samples.data(), frames, channels, rate, options, report);
        result.notes = std::move(r.notes);
        result.duration = r.duration;
        result.error = std::move(r.error);
        result.cancelled = r.cancelled;
        done.store(true);
    });

    {
        QProgressDialog box(QStringLiteral("Listening to \"%1\"...").arg(name), QStringLiteral("Cancel"), 0, 100, &w);
        box.setWindowTitle(QStringLiteral("Extract MIDI"));
        box.setWindowModality(Qt::ApplicationModal);
        box.setMinimumDuration(300);
        // Otherwise the box would reset or close itself on reaching 100 while the worker may still
        // be busy.
        box.setAutoClose(false);
        box.setAutoReset(false);
        // Cancel is just a request: the loop goes on until the worker reports that it has
        // finished.
        while (!done.load()) {
            if (box.wasCanceled())
                cancel.store(true);
            box.setValue(int(progress.load() * 100));
            // Waits for events up to 30 ms a round instead of spinning.
            QEventLoop round;
            QTimer::singleShot(30, &round, &QEventLoop::quit);
            round.exec();
        }
        worker.join();
        box.close();
    }

    if (result.cancelled)
        return;
    if (!result.error.empty()) {
        const QString text =
            QStringLiteral("The audio could not be transcribed:\n%1").arg(QString::fromStdString(result.error));
        if (unattended(w))
            w.harnessNotes.append(text);
        else
            QMessageBox::warning(&w, QStringLiteral("Extract MIDI"), text);
        return;
    }
    view = w.timeline.data();
    if (!view || !view->clipItemForId(clipId))
        return;
    if (result.notes.empty()) {
        w.flashStatus(
            QStringLiteral("Extract MIDI: no notes found in \"%1\" - try More notes, or another kind of part").arg(name));
        return;
    }
    const int track = w.firstFreeTrack(true);
    if (track < 0 || !w.canTakeInstrument(track)) {
        w.flashStatus(QStringLiteral("Extract MIDI: no free track"));
        return;
    }

    QUndoStack* stack = w.undoStack;
    // The checks that can give up all lie above, so this macro is sure to reach its endMacro and
    // the whole extraction is undone in one step.
    if (stack)
        stack->beginMacro(QStringLiteral("Extract MIDI"));
    const QString trackName = name + QStringLiteral(" (MIDI)");
    const InstrumentRow& row = kInstruments[mode];
    const std::int32_t id = seams().createInstrument ? seams().createInstrument(row.uid, track)
                                                     : engine::createInHousePlugin(row.uid, track);
    if (id >= 1) {
        if (row.preset)
            selectFmPreset(id, row.preset);
        const QString title = pluginui::pluginTitle(id);
        controller->announcePlacement(id, track, trackName, title);
        emit controller->instrumentInstantiated(id, title);
        w.notePluginAdded(id, QStringLiteral("Add Plug-in"));
        controller->refreshActivePluginsAccordion();
    } else {
        // Without an instrument only the names change; undo gives them back with the clip.
        const QString before = w.trackName(track);
        // The undo command can outlive the window, so it holds a guarded pointer that turns null
        // when the window is destroyed.
        QPointer<MainWindow> window(&w);
        auto name = [window, track](const QString& text) {
            if (!window)
                return;
            window->renameTrack(track, text);
            if (MixerView* mixer = window->mixerViewWidget.data())
                mixer->renameStrip(track, text);
        };
        // Called directly so that the track is renamed even when there is no undo stack.
        name(trackName);
        if (stack)
            stack->push(new FnCommand([name, trackName] { name(trackName); }, [name, before] { name(before); },
                                      QStringLiteral("Rename Track")));
    }

    morvellan::ClipData made;
    made.kind = QStringLiteral("pattern");
    made.name = trackName;
    made.trackIndex = track;
    made.timelinePositionSeconds = clipStart;
    made.patternId = w.patternBook.nextClipPatternId();
    made.pluginId = std::max<std::int32_t>(id, 0);
    // Drum notes are left alone, because there the pitch selects a pad and moving it would change
    // the sound.
    const bool snap = dialog.snapToKey && mode != 3 && keyScale > 0;
    const int mask = int(songsettings::scaleMask(keyScale));
    double last = 0.0;
    for (const a2m::Note& n : result.notes) {
        morvellan::Note note;
        note.note = std::clamp(n.pitch, 0, 127);
        if (snap)
            note.note = std::clamp(snapToScale(note.note, keyRoot, mask, 0), 0, 127);
        // An amplitude of 0.5 gives 63.5, rounded to 64. The lower limit is 1 because MIDI reads a
        // note-on with velocity 0 as a note-off.
        note.velocity = std::clamp(int(std::lround(n.amplitude * 127.0)), 1, 127);
        const double start = std::max(0.0, view->sixteenthsFromClipStart(made, clipStart + n.start));
        const double end = std::max(0.0, view->sixteenthsFromClipStart(made, clipStart + n.end));
        note.startStep = start;
        // Keeps a note whose start and end coincide from having no length.
        note.lengthSteps = std::max(end - start, 1.0 / 256.0);
        last = std::max(last, note.startStep + note.lengthSteps);
        made.midiNotes.append(note);
    }
    const PatternSize size = patternSizeFor(last, w.timeSigNumerator, w.timeSigDenominator);
    made.patternBeats = size.beats;
    made.patternSteps = size.steps;
    // A step is a sixteenth, a quarter of a beat, so the step count is passed as it is.
    made.clipLengthSeconds = view->secondsForQuarterBeats(clipStart, size.steps);

    ClipItem* item = view->createClipFromData(made, true);
    if (item && item->clip) {
        w.syncPatternToLibrary(*item->clip);
        w.publishSequencerSnapshot();
        w.refreshZoomLimits();
        if (stack)
            stack->push(new AddClipCommand(view, *item->clip));
    }
    // Runs even when no clip was created, to match beginMacro.
    if (stack)
        stack->endMacro();
    w.markProjectModified();
    w.flashStatus(QStringLiteral("Extracted %1 notes from \"%2\" onto Track %3")
                      .arg(result.notes.size())
                      .arg(name)
                      .arg(track + 1));
}

} // namespace extractmidi
