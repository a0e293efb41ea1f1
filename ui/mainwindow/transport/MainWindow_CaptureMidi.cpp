// Everything played live kept for half an hour: the capture of routed
// messages, the captured-MIDI window's rows and writing a played passage into
// the open pattern or a new one as one undo step.
#include "ui/mainwindow/MainWindow.h"

#include "engine/transport/TransportControl.h"
#include "model/ClipData.h"
#include "ui/mainwindow/transport/CapturePanel.h"
#include "ui/mainwindow/transport/CapturedPassages.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/mainwindow/layout/ShellWidgets.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/theme/Icons.h"
#include "ui/timeline/TimelineView.h"

#include <QIcon>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <cmath>

using morvellan::ClipData;

namespace {

bool isPatternClip(const ClipData* c) { return c && c->kind == QLatin1String("pattern"); }

// Null when the roll is absent, empty or shows another kind of clip; writeCapturedPassage() then
// makes a new pattern.
ClipData* rollPatternClip(const MainWindow& w)
{
    ClipData* c = w.pianoRollView ? w.pianoRollView->clip : nullptr;
    return isPatternClip(c) ? c : nullptr;
}

// Passages are rebuilt from the raw events on each call, so they have no lasting index. Callers
// recognise one by its start time.
const std::vector<CapturedPassage> passagesOf(MainWindow& w)
{
    return buildCapturedPassages(w.captureHistory.events(), w.captureClockSeconds());
}

bool playableInstrument(MainWindow& w, std::int32_t id)
{
    if (id == livemidi::kPadSamplerId)
        return true;
    return id > 0 && w.pluginController() && w.pluginController()->isInstrumentPlugin(id);
}

/** A live id that is no instrument (an effect's editor in front) gives way to the pattern's instrument, else 0. */
std::int32_t capturedNoteInstrument(MainWindow& w, std::int32_t live)
{
    // Zero and negative ids pass through unchanged; only a positive id that cannot play notes is
    // replaced. The clip in the piano roll is tried first, then the active clip.
    if (live <= 0 || playableInstrument(w, live))
        return live;
    const ClipData* c = rollPatternClip(w);
    if (!c) {
        const ClipData* active = patternclips::activeClip(w);
        c = isPatternClip(active) ? active : nullptr;
    }
    return c && playableInstrument(w, c->pluginId) ? c->pluginId : 0;
}

} // namespace

double MainWindow::captureClockSeconds()
{
    return captureHistory.clockSeconds();
}

// Stamps one routed message with the time it was played, the transport state and, for a note-on,
// the instrument that sounded it, then appends it to the history.
void MainWindow::captureMidiEvent(int status, int data1, int data2, bool fromComputerKeyboard)
{
    // The mask drops the channel, so 0x93 is classified as 0x90. Messages the classifier does not
    // know are not kept.
    std::optional<CapturedEvent> e = classifyCapture(status & 0xF0, data1, data2);
    if (!e)
        return;
    // The event was played before it was drained, so its age is taken off the clock here and off
    // the transport position below, which keeps both on the same instant. A negative age would put
    // it in the future.
    const double age = std::max(0.0, liveMidi.liveEventAgeSeconds);
    e->time = captureClockSeconds() - age;
    e->playing = playing;
    e->patternMode = transportMode == QLatin1String("pattern");
    if (e->playing) {
        if (e->patternMode) {
            e->position = engine::patternPositionSeconds() - age;
            if (const ClipData* c = patternclips::activeClip(*this)) {
                const double tempo = std::clamp(songTempo > 0.0 ? songTempo : 120.0, 20.0, 999.0);
                // A step is a quarter of a beat: 16 steps at 120 BPM last 16 * 0.5 * 0.25 = 2 s.
                e->loopLength = std::max(c->patternSteps, 1) * 60.0 / tempo * 0.25;
            }
        } else {
            e->position = (songPositionSeconds ? songPositionSeconds() : engine::positionSeconds()) - age;
        }
    }
    if (e->kind == CapturedEvent::NoteOn) {
        // The order decides who owns the note: an armed keyboard sample, then a pad, then the live
        // instrument. A sample is stored as the complement of its index, so index 0 becomes -1 and
        // index 1 becomes -2, which cannot collide with instrument ids. Notes typed on the
        // computer keyboard skip the pads.
        if (keyboardSampleOwnsKeyboard() && !liveMidi.keyboardSamplePath.isEmpty())
            e->target = ~captureHistory.sampleIndex(liveMidi.keyboardSamplePath);
        else if (!fromComputerKeyboard && padsOwnKeyboard() && liveMidi.calls.padForNote
                 && liveMidi.calls.padForNote(data1) >= 0)
            e->target = livemidi::kPadSamplerId;
        else
            e->target = capturedNoteInstrument(*this, liveMidiPluginId());
    }
    captureHistory.append(*e);
}

bool MainWindow::captureMidiWindowOpen() const
{
    return captureWindow && captureWindow->isVisible();
}

bool MainWindow::captureHasNew() const
{
    return captureHistory.hasNew();
}

// Builds the rows from the last passage back to the first. A row's id is the passage start, which
// writeCapturedPassage() later compares for exact equality.
std::vector<capturepanel::Row> MainWindow::capturedMidiRows()
{
    const double now = captureClockSeconds();
    const std::vector<CapturedPassage> passages = buildCapturedPassages(captureHistory.events(), now);
    std::vector<capturepanel::Row> rows;
    rows.reserve(passages.size());
    for (auto p = passages.rbegin(); p != passages.rend(); ++p) {
        capturepanel::Row row;
        row.id = p->start;
        row.playingNow = p->open;
        row.ageText = captureAgeText(now - p->end);
        // The longest note end counts, since an early note may be held past the last one.
        double length = 0.0;
        for (const CapturedNote& n : p->notes)
            length = std::max(length, n.end);
        row.detailText = captureDetailText(length, int(p->notes.size()));
        // A tempo is guessed only for a finished passage played with the transport stopped. The
        // note count is part of the cache key, so a passage that gained or lost notes is analysed
        // again.
        if (!p->running && !p->open) {
            const auto key = std::make_pair(p->start, int(p->notes.size()));
            auto it = captureHistory.tempoCache.find(key);
            if (it == captureHistory.tempoCache.end())
                it = captureHistory.tempoCache.emplace(key, guessPassageTempo(*p, songTempo).guess).first;
            // A guess of 0 is cached too, which spares a passage without a clear tempo from being
            // analysed on each rebuild; its row simply shows no tempo.
            if (it->second > 0.0)
                row.tempoText = QStringLiteral("~%1 BPM").arg(std::lround(it->second));
        }
        row.preview = passagePreview(p->notes);
        rows.push_back(std::move(row));
    }
    captureHistory.listBuiltAt = now;
    return rows;
}

void MainWindow::toggleCaptureMidi()
{
    // The window is built on first use. Its panel holds no passages of its own from here but pulls
    // rows, version and pattern state through these callbacks.
    if (!captureWindow) {
        auto* window = new DawToolWindow(QStringLiteral("Morvellan - Captured MIDI"), this);
        window->setResizable(true);
        window->setWindowIcon(QIcon(themedIcon(QStringLiteral("history-icon.svg"))));
        capturePanel = new capturepanel::Panel(window->content);
        capturePanel->rowProvider = [this] { return capturedMidiRows(); };
        capturePanel->captureVersion = [this] { return captureHistory.recordedCount(); };
        capturePanel->patternOpen = [this] { return rollPatternClip(*this) != nullptr; };
        capturePanel->writeAction = [this](double id, bool newPattern) { writeCapturedPassage(id, newPattern); };
        window->content->layout()->addWidget(capturePanel);
        window->resize(340, 420);
        captureWindow = window;
    }
    if (captureWindow->isVisible()) {
        captureWindow->close();
        return;
    }
    captureWindow->show();
    captureWindow->raise();
    captureWindow->activateWindow();
}

// Finds the passage again, settles the tempo, picks or creates the target clip, then converts
// seconds to steps and adds the notes and controls to what the clip already holds.
void MainWindow::writeCapturedPassage(double passageStart, bool newPattern)
{
    TimelineView* view = timeline.data();
    if (!view || !pianoRollView || !undoStack)
        return;
    const std::vector<CapturedPassage> passages = passagesOf(*this);
    const auto found = std::find_if(passages.begin(), passages.end(),
                                    [passageStart](const CapturedPassage& p) { return p.start == passageStart; });
    // The list may be older than the history, so the passage can be gone by the time its row is
    // used.
    if (found == passages.end() || found->notes.empty()) {
        flashStatus(QStringLiteral("That passage is no longer in the capture"));
        return;
    }
    const CapturedPassage passage = *found;

    double tempo = songTempo;
    // A passage played along with the transport already has its timing from the song; only free
    // playing needs a tempo.
    if (!passage.running) {
        const auto key = std::make_pair(passage.start, int(passage.notes.size()));
        auto it = captureHistory.tempoCache.find(key);
        const double guess = it != captureHistory.tempoCache.end() ? it->second
                                                                   : guessPassageTempo(passage, songTempo).guess;
        if (guess > 0.0) {
            const QString answer = qEnvironmentVariable("MORVELLAN_CAPTURE_TEMPO_ANSWER");
            bool use = false;
            // A non-empty environment variable answers in place of the dialog: "use" takes the
            // guess, other text keeps the song tempo.
            if (!answer.isEmpty()) {
                use = answer == QLatin1String("use");
            } else {
                QMessageBox box(this);
                box.setWindowTitle(QStringLiteral("Captured MIDI"));
                box.setText(QStringLiteral("This was played at about %1 BPM. The song is at %2 BPM.")
                                .arg(guess, 0, 'f', 1)
                                .arg(songTempo, 0, 'f', 1));
                box.setInformativeText(QStringLiteral("Use %1 BPM to keep the notes on the beat as you played them, or "
                                                      "keep %2 BPM and the notes land at the same speed, off the grid.")
                                           .arg(guess, 0, 'f', 1)
                                           .arg(songTempo, 0, 'f', 1));
                QPushButton* useButton =
                    box.addButton(QStringLiteral("Use %1 BPM").arg(guess, 0, 'f', 1), QMessageBox::AcceptRole);
                QPushButton* keepButton =
                    box.addButton(QStringLiteral("Keep %1 BPM").arg(songTempo, 0, 'f', 1), QMessageBox::AcceptRole);
                box.addButton(QMessageBox::Cancel);
                box.setDefaultButton(useButton);
                box.exec();
                if (box.clickedButton() == useButton)
                    use = true;
                else if (box.clickedButton() != keepButton)
                    return;
            }
            if (use) {
                const double beats = view->tempoMap().beatsAt(std::max(0.0, view->playheadSeconds()));
                if (view->tempoMarkerAt(beats))
                    onLcdTempoChanged(guess);
                else
                    setProjectTempoRecorded(guess);
                // The step conversion below divides by this tempo, so free notes land on the grid
                // of the accepted guess.
                tempo = guess;
            }
        }
    }

    // Pattern creation, placement and the note edit are grouped into one undo step. A return after
    // this point has to close the macro first.
    undoStack->beginMacro(QStringLiteral("Capture MIDI"));
    ClipData* target = newPattern ? nullptr : rollPatternClip(*this);
    if (!target) {
        const QString id = createPattern(QColor(), QString());
        if (!id.isEmpty())
            recordPatternCreation(id, QStringLiteral("New Pattern"));
        // A passage played along with the song goes back to where it was played; the others go to
        // the playhead line.
        const double p = passage.running && !passage.patternMode ? passage.transportOrigin
                                                                 : std::max(0.0, view->playheadLineSeconds());
        // Rounds down to the start of the bar. The small addition keeps a position computed as
        // 2.9999999999 bars in bar 3 instead of dropping it to bar 2.
        const double barStart = std::max(0.0, view->secondsAtBars(std::floor(view->barsAtSeconds(p) + 1e-9)));
        ClipData* placed = id.isEmpty() ? nullptr
                                        : patternclips::placeClipAt(*this, id, firstTrackWithoutClips(), barStart, false);
        if (placed) {
            patternclips::setActiveClip(*this, placed);
            target = placed;
        } else {
            // Without a placed clip, the pattern's first clip is made active so that the piano
            // roll can supply the target.
            const ClipData* active = patternclips::activeClip(*this);
            if (!id.isEmpty() && active && active->patternId != id)
                if (ClipData* first = patternclips::firstClipOfPattern(*this, id))
                    patternclips::setActiveClip(*this, first);
            target = rollPatternClip(*this);
        }
        if (!target) {
            undoStack->endMacro();
            return;
        }
    }

    // Uses the same fallback and limits as the loop length in captureMidiEvent(), so pattern
    // positions and steps agree.
    const double songStep = 60.0 / std::clamp(songTempo > 0.0 ? songTempo : 120.0, 20.0, 999.0) * 0.25;
    // True when a song-mode passage began inside the target clip on the timeline. Its notes then
    // count from the clip's start, and otherwise from the bar in which the passage began.
    const bool withinClip = [&] {
        if (!passage.running || passage.patternMode || !view->clips.contains(target))
            return false;
        const double s = (view->tempoMap().beatsAt(passage.transportOrigin)
                          - view->tempoMap().beatsAt(target->timelinePositionSeconds)) * 4.0;
        return s >= 0.0 && s < std::max(target->patternSteps, 1);
    }();
    const double originBar = passage.running && !passage.patternMode
                                 ? view->secondsAtBars(std::floor(view->barsAtSeconds(passage.transportOrigin) + 1e-9))
                                 : 0.0;
    // Turns seconds since the passage start into pattern steps. Free playing divides by the step
    // length: at 90 BPM a step is 0.1667 s, so a note at 0.667 s falls on step 4, while at 120 BPM
    // it would fall on 5.33.
    const auto steps = [&](double t) {
        if (!passage.running)
            return t / (60.0 / std::max(tempo, 1.0) * 0.25);
        if (passage.patternMode)
            return (passage.transportOrigin + t) / std::max(songStep, 1e-9);
        // Song passages go through the tempo map, so tempo changes during the passage are
        // followed. With the clip at beat 8, a note at beat 9.5 gets step (9.5 - 8) * 4 = 6.
        const TempoMap& map = view->tempoMap();
        if (withinClip)
            return (map.beatsAt(passage.transportOrigin + t) - map.beatsAt(target->timelinePositionSeconds)) * 4.0;
        return (map.beatsAt(passage.transportOrigin + t) - map.beatsAt(originBar)) * 4.0;
    };

    const std::int32_t main = passageMainInstrument(passage);
    const auto playable = [this](std::int32_t id) {
        if (id == livemidi::kPadSamplerId)
            return true;
        return id > 0 && m_pluginController && m_pluginController->isInstrumentPlugin(id);
    };
    // Only a clip with neither an instrument nor a sample takes over the passage's main source; an
    // existing choice is kept.
    if (target->pluginId <= 0 && target->samplePath.isEmpty()) {
        bool set = false;
        if (playable(main)) {
            target->pluginId = main;
            // Reverses the complement from captureMidiEvent(), -1 giving sample 0. The bound check
            // covers an index the history does not hold.
            set = true;
        } else if (main < 0 && ~main < captureHistory.samples().size()) {
            target->samplePath = captureHistory.samples().at(~main);
            set = true;
        }
        if (set) {
            syncPatternToLibrary(*target);
            pianoRollView->buildInstrumentList();
        }
    }
    const std::int32_t own = std::max<std::int32_t>(target->pluginId, 0);

    // Starts from the clip's present notes, so the passage is laid over them and none is replaced.
    QList<morvellan::Note> notes = target->midiNotes;
    for (const CapturedNote& c : passage.notes) {
        morvellan::Note n;
        n.note = std::clamp(c.note, 0, 127);
        n.velocity = std::clamp(c.velocity, 1, 127);
        n.startStep = std::max(steps(c.start), 0.0);
        // The length is taken from the unclamped start, so a note moved up to step 0 keeps its
        // full length. The minimum stops a very short tap from becoming a note of no length.
        n.lengthSteps = std::max(steps(c.end) - steps(c.start), 1.0 / 256.0);
        // A note whose own source cannot play, such as a sample, falls back to the clip's
        // instrument, or 0 when it has none.
        n.pluginId = playable(c.instrument) ? c.instrument : own;
        notes.append(n);
    }
    QList<morvellan::MidiCcPoint> events = target->midiEvents;
    for (const CapturedControl& c : passage.controls) {
        morvellan::MidiCcPoint e;
        e.param = c.controller;
        // Controls are rounded to whole steps, unlike notes, which keep their exact position.
        e.step = std::round(std::max(steps(c.time), 0.0));
        e.value = c.value;
        // Capture assigns a target only to note-ons, so controls follow the passage's main
        // instrument.
        e.pluginId = playable(main) ? main : own;
        events.append(e);
    }
    pianoRollView->recordPatternEdit(target, notes, QStringLiteral("Capture MIDI"), 0, &events);
    undoStack->endMacro();
    // The view is moved only while the roll still shows the clip that was written.
    if (pianoRollView->clip == target && !passage.notes.empty()) {
        // The first written note's step and the notes' average number.
        int sum = 0;
        for (const CapturedNote& c : passage.notes)
            sum += std::clamp(c.note, 0, 127);
        pianoRollView->revealAt(std::max(steps(passage.notes.front().start), 0.0), sum / int(passage.notes.size()));
    }
    flashStatus(QStringLiteral("Captured %1 notes into %2").arg(passage.notes.size()).arg(target->name));
}
