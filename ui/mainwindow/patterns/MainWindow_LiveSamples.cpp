// The song sampler: the one sample that plays chromatically for clips without
// an instrument and for the keyboard-pitch sample, and the single preview
// note the editors sound.
#include "ui/mainwindow/MainWindow.h"

#include "model/AudioFile.h"
#include "ui/mainwindow/audio/AudioClips.h"
#include "ui/editors/padsampler/PadSamplerPanel.h"
#include "ui/mainwindow/transport/LiveMidi.h"

#include <QDir>
#include <QFileInfo>
#include <QListWidget>

using morvellan::ClipData;

namespace {
// Sounds single notes through the callbacks in liveMidi.calls, either on a plugin instrument or on
// the one shared sampler. When a sample path is given, useSongSamplerSample must accept it first:
// it swaps the sampler's sample only when the path changes and refuses until the audio is decoded.
// The preview note is remembered in liveMidi so that stopAuditionNotes can end it where it was
// started, while an edited note's preview is not remembered and is stopped by pitch. The note
// callbacks run inside swallow, so their exceptions end there.
template<typename F>
void swallow(F&& call)
{
    try {
        call();
    } catch (...) {
    }
}
} // namespace

bool MainWindow::useSongSamplerSample(const QString& path)
{
    livemidi::State& s = liveMidi;
    if (path.isEmpty())
        return false;
    const QString p = QDir::cleanPath(path);
    if (p == s.songSamplerPath)
        return true;
    audioclips::Host& media = audioClips();
    const auto it = media.decodedAudio.constFind(p);
    // A file that is not decoded yet is only requested here and the caller's note stays silent; a
    // later call succeeds once decodedAudio holds the cleaned path.
    if (it == media.decodedAudio.cend()) {
        if (media.ensureAudioLoaded)
            media.ensureAudioLoaded(p);
        return false;
    }
    setSongSamplerSampleFromFile(it.value());
    s.songSamplerPath = p;
    return true;
}

void MainWindow::setSongSamplerSampleFromFile(const AudioFile& file)
{
    if (engineReady && liveMidi.calls.setSamplerSample)
        swallow([&] { liveMidi.calls.setSamplerSample(file); });
}

bool MainWindow::sequencerHoldsNote(const ClipData* clip, int note)
{
    if (!engineReady || note < 0 || !liveMidi.calls.sequencerHoldsNote)
        return false;
    // Id 0 asks about the sampler, for no clip as well as for a clip without an instrument.
    const std::int32_t id = clip && clip->pluginId > 0 ? clip->pluginId : 0;
    try {
        return liveMidi.calls.sequencerHoldsNote(id, note);
    } catch (...) {
        // A failed query counts as not held, so the caller goes on to play its note.
        return false;
    }
}

void MainWindow::playSongSamplerNote(const ClipData* target, int note, int velocity, double intoSeconds)
{
    // A note the sequencer already holds is left to it instead of being started a second time.
    if (!engineReady || sequencerHoldsNote(target, note))
        return;
    const QString path = target ? target->samplePath : QString();
    if (path.isEmpty() || !useSongSamplerSample(path) || !liveMidi.calls.samplerNoteOn)
        return;
    // The clip's own mixer channel wins, and a negative one falls back to its track: channel -1 on
    // track 3 plays through 3.
    const int channel = target ? (target->targetMixerChannel >= 0 ? target->targetMixerChannel : target->trackIndex)
                               : -1;
    swallow([&] { liveMidi.calls.samplerNoteOn(note, velocity, intoSeconds, true, channel); });
}

void MainWindow::armKeyboardPitchSample(const QString& path)
{
    livemidi::State& s = liveMidi;
    const QString p = path.isEmpty() ? QString() : QDir::cleanPath(path);
    if (p == s.keyboardSamplePath)
        return;
    // Notes still held were started under the previous choice, so they are released before the
    // path changes. Arming the same path again returns above and leaves them sounding.
    releaseAllLiveMidiNotes();
    s.keyboardSamplePath = p;
    if (!p.isEmpty() && engineStatusLabel && !(padSamplerPanel && padSamplerPanel->isVisible()))
        flashStatus(QStringLiteral("Keyboard plays %1 - press the pad button for the pad layout")
                        .arg(QFileInfo(p).fileName()));
}

void MainWindow::disarmKeyboardPitchSample()
{
    if (liveMidi.keyboardSamplePath.isEmpty())
        return;
    releaseAllLiveMidiNotes();
    liveMidi.keyboardSamplePath.clear();
}

void MainWindow::releaseKeyboardFromSample()
{
    if (liveMidi.keyboardSamplePath.isEmpty())
        return;
    releaseAllLiveMidiNotes();
    // The path is emptied before the bin's row changes, so a disarm triggered by that change would
    // find nothing armed and return.
    liveMidi.keyboardSamplePath.clear();
    if (audioClips().bin)
        audioClips().bin->setCurrentRow(-1);
}

void MainWindow::previewNote(const ClipData* clip, int note, int velocity)
{
    livemidi::State& s = liveMidi;
    if (refuseWhilePluginsLoad())
        return;
    // The last preview ends before the checks below, so it stops even when the new note is not
    // played.
    stopAuditionNotes();
    if (sequencerHoldsNote(clip, note))
        return;
    if (clip && clip->pluginId > 0) {
        if (s.calls.noteOn)
            swallow([&] { s.calls.noteOn(clip->pluginId, note, velocity); });
        setPreviewKey(note, clip->pluginId, velocity);
        return;
    }
    // The clip's sample comes first, then the last selected asset. With neither, the sampler plays
    // whatever it already holds.
    const QString sample = clip && !clip->samplePath.isEmpty() ? clip->samplePath : audioClips().lastSelectedAssetPath;
    if (!sample.isEmpty() && !useSongSamplerSample(sample))
        return;
    if (engineReady && s.calls.samplerNoteOn)
        swallow([&] { s.calls.samplerNoteOn(note, velocity, 0.0, false, -1); });
    setPreviewKey(note, 0, velocity);
}

void MainWindow::setPreviewKey(int note, std::int32_t instrument, int velocity)
{
    livemidi::State& s = liveMidi;
    if (s.previewKey != note)
        livemidi::unlightKey(s.previewKey, livemidi::kPreviewLight);
    s.previewKey = note;
    // Instrument 0 stands for the sampler; stopAuditionNotes reads this to choose which note-off
    // to send.
    s.previewInstrument = instrument;
    livemidi::lightKey(note, velocity, livemidi::kPreviewLight);
}

void MainWindow::stopAuditionNotes()
{
    livemidi::State& s = liveMidi;
    if (s.previewKey >= 0) {
        const int note = s.previewKey;
        if (s.previewInstrument <= 0) {
            if (s.calls.samplerNoteOff)
                swallow([&] { s.calls.samplerNoteOff(note); });
        } else if (s.calls.noteOff) {
            swallow([&] { s.calls.noteOff(s.previewInstrument, note); });
        }
        livemidi::unlightKey(note, livemidi::kPreviewLight);
    }
    // Reset even when no note-off callback is set; -1 means that no preview is sounding.
    s.previewKey = -1;
    s.previewInstrument = 0;
}

void MainWindow::previewEditedNote(const QString& clipSample, int pitch, int velocity, double intoSeconds)
{
    livemidi::State& s = liveMidi;
    if (!engineReady)
        return;
    const QString sample = !clipSample.isEmpty() ? clipSample : audioClips().lastSelectedAssetPath;
    if (!sample.isEmpty() && !useSongSamplerSample(sample))
        return;
    // Keeps the velocity within 1 to 127: 0 becomes 1, since a MIDI note-on with velocity 0 means
    // note-off, and 200 becomes 127.
    const int v = velocity >= 128 ? 127 : (velocity < 2 ? 1 : velocity);
    // The pitch is ended first so that a repeated preview restarts it instead of stacking a second
    // note.
    if (s.calls.samplerNoteOff)
        swallow([&] { s.calls.samplerNoteOff(pitch); });
    if (s.calls.samplerNoteOn)
        swallow([&] { s.calls.samplerNoteOn(pitch, v, intoSeconds, false, -1); });
}

void MainWindow::stopEditedNotePreview(int pitch)
{
    if (engineReady && liveMidi.calls.samplerNoteOff)
        swallow([&] { liveMidi.calls.samplerNoteOff(pitch); });
}
