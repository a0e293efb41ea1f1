// The note editor: the note attributes dialog for one note of the piano roll's
// pattern, its audition, and the edited note written back as "Edit Note".
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/patterns/NoteEditor.h"

#include "engine/Vst3EngineHooks.h"
#include "engine/instances/PluginInstances.h"
#include "engine/sequencer/LiveEventRing.h"
#include "model/ArticulationMap.h"
#include "ui/editors/padsampler/PadSamplerPanel.h"
#include "ui/shared/AudioLoader.h"
#include "ui/noteattrs/NoteAttributesDialog.h"
#include "ui/noteattrs/NoteEditorTexts.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/plugins/InstanceNames.h"
#include "ui/timeline/AssetBinList.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QPointer>

#include <algorithm>
#include <exception>

using morvellan::ClipData;

// Opens a modal dialog on one note of the piano roll and writes the accepted result back to the
// grid. The note, its title, the articulations of the instrument that plays it and, for a sample,
// the audio are gathered into a source before the dialog is built. While it is open, its callbacks
// play and stop the note through the song sampler. Afterwards the pitch is silenced whatever the
// answer, and only an accepted dialog replaces the note.
QString instrumentLabel(const MainWindow&, std::int32_t pluginId, const ClipData* clip)
{
    if (pluginId != 0) {
        const QString name = pluginui::instanceDisplayName(pluginId);
        return name.isEmpty() ? QStringLiteral("Instrument %1").arg(pluginId) : name;
    }
    if (clip && !clip->samplePath.isEmpty())
        return QFileInfo(clip->samplePath).completeBaseName();
    return QStringLiteral("Sampler");
}

namespace {

// Id 0 means no instrument and never exists. The window's instrumentAlive hook, when set, answers
// in place of the engine.
bool exists(const MainWindow& w, std::int32_t id)
{
    return id != 0 && (w.instrumentAlive ? w.instrumentAlive(id) : engine::pluginExists(id));
}

/** The instrument that plays a note of the clip: its track's when it follows it, else the
    note's own while it exists, else the clip's while it exists; 0 (a sample) for none. */
std::int32_t noteInstrument(const MainWindow& w, std::int32_t notePlugin, const ClipData& clip)
{
    // A track without an instrument does not end the search; the note's and the clip's own
    // instruments are still tried.
    if (clip.followsTrack)
        if (const std::int32_t track = w.findClipInstrument(clip); track > 0)
            return track;
    if (exists(w, notePlugin))
        return notePlugin;
    if (exists(w, clip.pluginId))
        return clip.pluginId;
    return 0;
}

// The name of the loaded pad on this key, or an empty string when there is none, which makes the
// caller show the note name instead.
QString padNameFor(const MainWindow& w, int note)
{
    if (!w.padSamplerPanel)
        return {};
    QMap<int, QString> names;
    for (const PadSlot& pad : w.padSamplerPanel->padSlots()) {
        if (!pad.loaded || pad.name.isEmpty())
            continue;
        // Pad notes are held within 0 to 127 so they match real keys: 130 counts as 127 and -3 as
        // 0. When two named pads share a key, the later one replaces the earlier.
        const int key = pad.params.note >= 128 ? 127 : (pad.params.note < 1 ? 0 : pad.params.note);
        names.insert(key, pad.name);
    }
    return names.value(note);
}

QString selectedAssetSample(const MainWindow& w)
{
    if (!w.assetList || !w.assetList->currentItem())
        return {};
    return w.assetList->currentItem()->data(AssetBinList::PathRole).toString();
}

// Queues a note-off only while the engine is processing, and a standard exception from the queue
// is dropped so that closing the dialog goes on.
void liveNoteOff(int note)
{
    if (!engine::isProcessing())
        return;
    try {
        engine::queueLiveNoteOff(note, 0, 0);
    } catch (const std::exception&) {
    }
}

} // namespace

void MainWindow::openNoteEditor(int index)
{
    PianoRollView* roll = pianoRollView;
    if (!roll || !roll->grid || !roll->clip)
        return;
    const QList<NoteData>& notes = roll->grid->notes();
    if (index < 0 || index >= notes.size())
        return;
    // A copy, because the dialog runs its own event loop and the grid's list may change before it
    // returns.
    const morvellan::Note note = notes[index];
    const ClipData& clip = *roll->clip;

    noteattrs::Dialog::Source source;
    const QString pad = padNameFor(*this, note.note);
    source.title = pad.isEmpty() ? noteattrs::noteName(note.note) : pad;
    // The floor of 1/256 step keeps a note of zero length from giving a duration of zero.
    source.noteSeconds = patternStepSeconds() * std::max(note.lengthSteps, 1.0 / 256.0);
    source.subtitle = noteattrs::placeText(note.startStep, note.lengthSteps, songMetreNumerator, songMetreDenominator);
    if (clip.trackIndex >= 0 && clip.trackIndex < trackColors.size())
        source.colour = trackColors[clip.trackIndex];

    const std::int32_t instrument = noteInstrument(*this, note.pluginId, clip);
    const artic::Map map = articulationMapFor(instrument);
    if (!map.items.isEmpty()) {
        // The first entry serves as the default unless defaultId, from 1 up, names another. Id 0
        // is then offered under that entry's name, so a note can follow the default instead of
        // fixing an articulation.
        const artic::Item* fallback = &map.items.first();
        if (map.defaultId >= 1)
            for (const artic::Item& item : map.items)
                if (item.id == map.defaultId)
                    fallback = &item;
        source.articulations.append({ 0, QStringLiteral("%1 (the default)").arg(fallback->name) });
        for (const artic::Item& item : map.items)
            source.articulations.append({ item.id, item.name });
    }

    // A pattern that a sample plays: its sample, else the one picked in the asset bin.
    const QString samplePath = instrument == 0
                                   ? QDir::cleanPath(clip.samplePath.isEmpty() ? selectedAssetSample(*this)
                                                                               : clip.samplePath)
                                   : QString();
    // A cleaned path of "." names the current directory and not a file, so nothing is loaded for
    // it.
    if (instrument == 0 && !samplePath.isEmpty() && samplePath != QLatin1String(".")) {
        const AudioFile audio = audio::loadFile(samplePath);
        const int channels = std::max(1, audio.channels);
        if (audio.ok && !audio.samples.empty()) {
            // The dialog's source gets its own shared copy of the samples, as the loaded audio is
            // local to this block.
            source.samples = std::make_shared<const std::vector<std::int16_t>>(audio.samples);
            source.channels = std::uint32_t(channels);
            const int rate = audio.sampleRate > 0 ? audio.sampleRate : 44100; // the loader packs at 44.1 kHz
            // Samples are interleaved, so dividing by the channels gives frames: 88200 samples in
            // 2 channels are 44100 frames, or 1 second at 44100 Hz.
            source.sampleSeconds = double(audio.samples.size() / std::size_t(channels)) / rate;
            if (audio.peaks) {
                source.peaks.assign(audio.peaks->begin(), audio.peaks->end());
                // At 44100 Hz this gives 367 frames for each peak; the minimum of 1 covers rates
                // below 120.
                source.framesPerPeak = std::uint32_t(std::max(1, rate / 120));
            }
        }
    }

    noteattrs::Dialog dialog(note, source, this);
    const int pitch = note.note;
    const int velocity = note.velocity;
    const QString clipSample = clip.samplePath;
    QPointer<MainWindow> self(this);
    // The callbacks hold copies of the sample path, pitch and velocity, so a preview plays the
    // note as it was when the dialog opened.
    dialog.onPreview = [self, clipSample, pitch, velocity](double start) {
        if (self)
            self->previewEditedNote(clipSample, pitch, velocity, start);
    };
    dialog.onPreviewStop = [self, pitch] {
        if (self)
            self->stopEditedNotePreview(pitch);
    };

    const int answer = runNoteDialog ? runNoteDialog(dialog) : dialog.exec();
    // Silences the pitch before the answer is looked at, so a cancelled dialog leaves no live note
    // either.
    liveNoteOff(pitch);
    // The grid is checked again because it may have gone while the dialog was open.
    if (answer != QDialog::Accepted || !roll->grid)
        return;
    roll->grid->replaceNote(index, dialog.result());
}
