// The song key, the time signature, the project tempo, the tempo lane's menu,
// the snap settings and the editing tools of the main window.

#include "ui/mainwindow/MainWindow.h"

#include "engine/Vst3EngineHooks.h"
#include "engine/transport/TransportControl.h"
#include "ui/shared/SongKey.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/timeline/SongSettings.h"
#include "ui/mainwindow/history/ProjectInfoStrip.h"
#include "ui/pianoroll/PianoRollGridWidget.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/theme/InputSheet.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/control_kit.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineEditingToolbar.h"
#include "ui/timeline/TimelineRuler.h"
#include "ui/timeline/TimelineView.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <algorithm>
#include <cmath>

using songsettings::pitchClassNames;

namespace {

// Shows the menu through the window's runMenu when that is set, else with QMenu::exec. The menu
// remains the caller's; the show methods below schedule its deletion once this returns.
void runMenuAt(MainWindow& w, QMenu* menu, const QPoint& at)
{
    if (w.runMenu)
        w.runMenu(menu, at);
    else
        menu->exec(at);
}

} // namespace

// Puts a key into force without an undo step; setSongKey hands it to its command as the way to
// apply a key. With markModified false the project isn't flagged as modified.
void applyProjectKey(MainWindow& w, std::pair<int, int> key, bool markModified)
{
    // C++ keeps the sign in %, so 12 is added before the second %: -1 becomes 11 and 14 becomes 2.
    const int root = ((key.first % 12) + 12) % 12;
    // Scales run from 1 to 12; any other value becomes 0, which stands for no key.
    const int scale = key.second >= 1 && key.second <= 12 ? key.second : 0;
    w.songKeyRoot = root;
    w.songKeyMode = scale;
    // This is the overload taking two ints, not a call back into this function.
    applyProjectKey(root, scale);
    if (w.pianoRollView)
        w.pianoRollView->setSongKey(root, scale);
    // Scale effects that follow the song key play the new key at once.
    if (std::any_of(w.midiFxChains.cbegin(), w.midiFxChains.cend(), midifx::followsSongKey)
        || std::any_of(w.midiFxChainsByKey.cbegin(), w.midiFxChainsByKey.cend(), midifx::followsSongKey))
        w.publishSequencerSnapshot();
    w.refreshKeyLabel();
    if (markModified)
        w.projectModified = true;
}

void MainWindow::setSongKey(int root, int mode)
{
    // Brought into range just as applyProjectKey does, so the comparison below sees stored values:
    // root 12 equals a stored 0 and makes no undo step.
    const int r = ((root % 12) + 12) % 12;
    const int scale = mode >= 1 && mode <= 12 ? mode : 0;
    if (r == songKeyRoot && scale == songKeyMode)
        return;
    const ProjectKeyCommand::Key before { songKeyRoot, songKeyMode }, after { r, scale };
    QPointer<MainWindow> self(this);
    // The undo stack keeps this callable inside the command, possibly longer than the window
    // lives, hence the QPointer.
    auto apply = [self](const ProjectKeyCommand::Key& key) {
        if (!self)
            return;
        applyProjectKey(*self, {key.root, key.mode}, true);
    };
    // QUndoStack::push runs the command's redo at once and takes ownership of it, so the key must
    // not be applied here a second time. Without a stack it is applied directly.
    if (undoStack)
        undoStack->push(new ProjectKeyCommand(this, apply, before, after));
    else
        apply(after);
    flashStatus(scale == 0 ? QStringLiteral("Song key cleared")
                           : QStringLiteral("Song key: %1").arg(formatMusicalKey(r, scale)));
}

MainWindow::KeySuggestion MainWindow::suggestKeyFromNotes() const
{
    KeySuggestion s;
    const std::array<double, 13> profile = patternclips::songPitchProfile(*this);
    // Entry 12 of the profile is the weight, next to the twelve pitch classes. It is filled in
    // even when no key fits.
    s.weight = profile[12];
    // Source 1 marks a suggestion from the notes; the key menu words source 2 as audio.
    s.source = 1;
    const songsettings::KeyFit fit = songsettings::keyForProfile(profile);
    if (fit.found) {
        s.found = true;
        s.root = fit.root;
        s.scale = fit.scale;
        s.fit = fit.fit;
    }
    return s;
}

void MainWindow::refreshKeyLabel()
{
    // The project info strip: the key, or the detected key as a suggestion while none is set.
    if (!infoStrip) {
        refreshSimpleHeader();
        return;
    }
    const bool hasKey = songKeyMode != 0;
    const QString key = hasKey ? formatMusicalKey(songKeyRoot, songKeyMode) : QString();
    // A suggestion is shown only while no key is set, so the strip never gets both texts.
    const QString suggestion = !hasKey && keySuggestion.found ? formatMusicalKey(keySuggestion.root, keySuggestion.scale)
                                                              : QString();
    // The strip is repainted only when one of its two texts changed.
    if (key != infoStrip->keyText || suggestion != infoStrip->suggestion) {
        infoStrip->keyText = key;
        infoStrip->suggestion = suggestion;
        infoStrip->update();
    }
    refreshSimpleHeader();
}

QMenu* MainWindow::buildProjectKeyMenu()
{
    if (timeline) {
        const KeySuggestion found = suggestKeyFromNotes();
        // A fresh result from the notes replaces the kept suggestion, with one exception: when the
        // notes give nothing, a suggestion from the audio (source 2) stays.
        if (found.found || keySuggestion.source != 2)
            keySuggestion = found;
        refreshKeyLabel();
    }
    auto* menu = new QMenu(this);
    menu->setStyleSheet(uikit::menuStyleSheet());
    const bool hasKey = songKeyMode != 0;
    // The entry is left out when the suggestion is already the song's key.
    if (keySuggestion.found && (keySuggestion.root != songKeyRoot || keySuggestion.scale != songKeyMode)) {
        // Copied so that the entry sets the key named in its text, even if keySuggestion changes
        // while the menu is open. A fit of 0.87 reads as 87%.
        const KeySuggestion s = keySuggestion;
        const QString text = QStringLiteral("Use %1 - heard in the %2 (fits %3%)")
                                 .arg(formatMusicalKey(s.root, s.scale),
                                      s.source == 2 ? QStringLiteral("audio") : QStringLiteral("notes"))
                                 .arg(std::lround(s.fit * 100.0));
        connect(menu->addAction(text), &QAction::triggered, this, [this, s] { setSongKey(s.root, s.scale); });
        menu->addSeparator();
    }
    QMenu* roots = menu->addMenu(QStringLiteral("Root"));
    for (int r = 0; r < 12; ++r) {
        QAction* a = roots->addAction(QString::fromLatin1(pitchClassNames()[std::size_t(r)]));
        a->setCheckable(true);
        a->setChecked(hasKey && r == songKeyRoot);
        // Choosing a root while no key is set makes it major, since scale 0 would clear the key
        // again. The mode is read when the entry is triggered, not when the menu is built.
        connect(a, &QAction::triggered, this, [this, r] { setSongKey(r, songKeyMode != 0 ? songKeyMode : 1); });
    }
    auto addScale = [this](QMenu* into, int scale, const QString& text) {
        QAction* a = into->addAction(text);
        a->setCheckable(true);
        a->setChecked(songKeyMode == scale);
        // Changes the scale alone and keeps the stored root, which is 0 after "No Key".
        connect(a, &QAction::triggered, this, [this, scale] { setSongKey(songKeyRoot, scale); });
    };
    addScale(menu, 1, QStringLiteral("Major"));
    addScale(menu, 2, QStringLiteral("Minor"));
    QMenu* more = menu->addMenu(QStringLiteral("More Scales"));
    for (int scale = 3; scale <= 12; ++scale)
        addScale(more, scale, songsettings::scaleName(scale));
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("Detect from the Notes")), &QAction::triggered, this, [this] {
        const KeySuggestion s = suggestKeyFromNotes();
        if (!s.found) {
            // The kept suggestion stays.
            flashStatus(QStringLiteral("Song key: not enough notes to tell (play or draw a few bars)"));
            return;
        }
        // Only the suggestion is replaced; the song key itself changes when the user picks the
        // "Use" entry or a key.
        keySuggestion = s;
        flashStatus(QStringLiteral("Song key: the notes say %1 (fits %2% of the notes)")
                        .arg(formatMusicalKey(s.root, s.scale))
                        .arg(std::lround(s.fit * 100.0)));
        refreshKeyLabel();
    });
    menu->addAction(QStringLiteral("Detect from the Audio"))->setEnabled(false);
    menu->addSeparator();
    QAction* none = menu->addAction(QStringLiteral("No Key"));
    none->setCheckable(true);
    none->setChecked(!hasKey);
    connect(none, &QAction::triggered, this, [this] { setSongKey(0, 0); });
    return menu;
}

// The menu is a child of the window and would otherwise live as long as it does, so it is deleted
// after use. deleteLater waits for the event loop, which lets a triggered action finish first.
void MainWindow::showProjectKeyMenu(const QPoint& globalPos)
{
    QMenu* menu = buildProjectKeyMenu();
    runMenuAt(*this, menu, globalPos);
    menu->deleteLater();
}

// Returns false only for a signature that isn't valid, and true when it was already in force. With
// report false the change is made without marking the project or showing a status text.
bool MainWindow::setTimeSignature(int numerator, int denominator, bool report)
{
    if (!songsettings::validTimeSignature(numerator, denominator))
        return false;
    // The timeline's song values are compared too, so a mismatch between them and the window's
    // members counts as a change and triggers the refresh below.
    const bool changed = !(numerator == timeSigNumerator && denominator == timeSigDenominator
                           && numerator == timeline::songNumerator() && denominator == timeline::songDenominator());
    timeSigNumerator = numerator;
    timeSigDenominator = denominator;
    songMetreNumerator = numerator;
    songMetreDenominator = denominator;
    timeline::songNumerator() = numerator;
    timeline::songDenominator() = denominator;
    // An exception from the engine is dropped, so the window still takes on the new metre.
    try {
        engine::setTimeSignature(numerator, denominator);
    } catch (...) {
    }
    if (!changed)
        return true;
    // Must come after the members are stored, because it works out the bar length from them.
    applySnapSettings();
    if (timeline) {
        timeline->setTempo(0.0);
        // The maps are rebuilt after timeline::songNumerator() and songDenominator() have been
        // written, and before the zoom limits and views are refreshed.
        timeline->rebuildTempoAndMetreMaps();
    }
    refreshZoomLimits();
    if (timeline)
        timeline->viewport()->update();
    if (ruler)
        ruler->update();
    if (pianoRollView && pianoRollView->grid) {
        pianoRollView->grid->setTimeSignature(numerator, denominator);
        pianoRollView->grid->update();
    }
    if (report) {
        projectModified = true;
        markDirty();
        flashStatus(QStringLiteral("Time signature: %1/%2").arg(numerator).arg(denominator));
    }
    return true;
}

void MainWindow::askTimeSignature()
{
    const QString current = QStringLiteral("%1/%2").arg(timeSigNumerator).arg(timeSigDenominator);
    std::optional<QString> answer;
    // When askTimeSignatureText is set it takes the place of the dialog. In both cases an empty
    // optional means cancelled, and nothing is changed or reported.
    if (askTimeSignatureText) {
        answer = askTimeSignatureText(current);
    } else {
        uisheet::detail::InputSheet sheet(this, QStringLiteral("Time Signature"),
                                          QStringLiteral("Beats per bar / note value (e.g. 11/8):"),
                                          SheetIconKind::Edit);
        auto* edit = new QLineEdit(current);
        edit->selectAll();
        sheet.addEditor(edit);
        if (sheet.exec() == QDialog::Accepted)
            answer = edit->text();
    }
    if (!answer)
        return;
    const auto [n, d] = songsettings::parseTimeSignature(*answer);
    // The parsed pair isn't checked here; setTimeSignature refuses a bad one, and its false brings
    // up the message. Typing the current signature again gives true and no message.
    if (!setTimeSignature(n, d, true))
        flashStatus(QString::fromLatin1(songsettings::kBadTimeSignature));
}

QMenu* MainWindow::buildTimeSignatureMenu()
{
    auto* menu = new QMenu(this);
    menu->setStyleSheet(uikit::menuStyleSheet());
    fillTimeSignatureMenu(menu);
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("Other...")), &QAction::triggered, this, [this] { askTimeSignature(); });
    return menu;
}

void MainWindow::showTimeSignatureMenu(const QPoint& globalPos)
{
    QMenu* menu = buildTimeSignatureMenu();
    runMenuAt(*this, menu, globalPos);
    menu->deleteLater();
}

// Returns null without a timeline, which showTempoLaneMenu checks for before running the menu.
QMenu* MainWindow::buildTempoLaneMenu()
{
    if (!timeline)
        return nullptr;
    auto* menu = new QMenu(this);
    menu->setStyleSheet(uikit::menuStyleSheet());
    // The beat is fixed when the menu is built, so playback moving on while it is open doesn't
    // shift the change. A playhead before zero counts as 0.
    const double beats = timeline->tempoMap().beatsAt(std::max(0.0, timeline->playheadSeconds()));
    // The ruler's dialogs open for a new change (id 0) at the playhead's beat.
    auto* timelineRuler = qobject_cast<TimelineRuler*>(ruler);
    connect(menu->addAction(QStringLiteral("Add Tempo Change at Playhead...")), &QAction::triggered, this,
            [timelineRuler, beats] { if (timelineRuler) timelineRuler->editTempoAt(0, beats); });
    connect(menu->addAction(QStringLiteral("Add Time Signature Change at Playhead...")), &QAction::triggered, this,
            [timelineRuler, beats] { if (timelineRuler) timelineRuler->editTimeSignatureAt(0, beats); });
    return menu;
}

void MainWindow::showTempoLaneMenu(const QPoint& globalPos)
{
    QMenu* menu = buildTempoLaneMenu();
    if (!menu)
        return;
    runMenuAt(*this, menu, globalPos);
    menu->deleteLater();
}

void MainWindow::setProjectTempo(double bpm)
{
    // The clamped value is the one compared, stored and passed on, so a request outside the range
    // marks the project only if the clamped tempo differs.
    const double tempo = songsettings::clampProjectTempo(bpm);
    // A relative comparison, with 1 added to both sides so that values near zero still get a
    // usable tolerance. From 120 to 120.5 the difference 0.5 is far above about 1.2e-10 and marks
    // the project; setting 120 again doesn't. The refresh below runs in both cases.
    if (std::abs((tempo + 1.0) - (songTempo + 1.0)) > 1e-12 * std::max(std::abs(tempo + 1.0), std::abs(songTempo + 1.0))) {
        projectModified = true;
        markDirty();
    }
    songTempo = tempo;
    try {
        // The engine gets the tempo only while it is processing, and a failure there doesn't keep
        // the views from being updated.
        if (engine::isProcessing())
            engine::setTempo(tempo);
    } catch (...) {
    }
    if (timeline) {
        timeline->setTempo(tempo);
        for (ClipItem* item : timeline->clipItems()) {
            // Each clip has its own try, so one that throws doesn't stop the others from being
            // brought in line with the new tempo.
            try {
                if (item)
                    item->resync();
            } catch (...) {
            }
        }
        timeline->viewport()->update();
    }
    if (ruler)
        ruler->update();
    if (pianoRollView && pianoRollView->grid)
        pianoRollView->grid->update();
}

void MainWindow::refreshSongTempoLabel()
{
    if (!songTempoBand || !timeline)
        return;
    const int changes = timeline->countTempoChanges();
    // The band has nothing to say without tempo changes, so it hides then, and also when the
    // timeline's tempo row isn't shown.
    if (!timeline->songTempoRowShown() || changes < 1) {
        songTempoBand->hide();
        return;
    }
    // Reads "1 change" or "3 changes, locked", for example.
    const QString detail = QStringLiteral("%1 %2%3")
                               .arg(changes)
                               .arg(changes == 1 ? QStringLiteral("change") : QStringLiteral("changes"))
                               .arg(timeline->songTempoLocked() ? QStringLiteral(", locked") : QString());
    songTempoBand->setText(QStringLiteral("Song tempo<br><span style=\"font-size:11px; color:%1\">%2</span>")
                               .arg(currentPalette()[PaletteRole::textMuted].name(), detail));
    songTempoBand->show();
}

void MainWindow::applySnapSettings()
{
    auto* bar = qobject_cast<TimelineEditingToolbar*>(editingToolbar);
    if (!timeline || !bar)
        return;
    const songsettings::DivisionContext metre = songsettings::metreContext(timeSigNumerator, timeSigDenominator);
    // Four steps make a beat: 4 beats per bar give 16 steps and 3.5 give 14. The minimum of 1
    // keeps a very short bar from ending up with no steps.
    const int stepsPerBar = std::max(1, int(std::lround(metre.barBeats * 4.0)));
    const int kind = timeline::snapDivisionFromName(bar->snapDivisionBox ? bar->snapDivisionBox->currentText() : QString());
    // The timeline is set before the piano roll is looked for, so its snap follows the toolbar
    // even when there is no roll.
    timeline->setSnapEnabled(bar->snapEnabled());
    timeline->setCellSteps(stepsPerBar);
    timeline->setSnapDivision(kind);
    if (!pianoRollView || !pianoRollView->grid)
        return;
    // With snap off, these two values go to the piano roll as they are: length 0 and quantize -1.
    double length = 0.0;
    double quantize = -1.0;
    if (bar->snapEnabled()) {
        songsettings::DivisionContext c = metre;
        // The grid measures pixels per step, so times four gives pixels per beat, held at 1 or
        // more.
        c.pixelsPerBeat = std::max(pianoRollView->grid->pixelsPerStep() * 4.0, 1.0);
        c.stepsPerBar = stepsPerBar;
        c.minimumPixels = 12.0;
        // Converted from beats back to the grid's steps: half a beat becomes 2.
        length = songsettings::divisionBeats(kind, c) * 4.0;
        // For kind 5 the quantize value is capped at one step: a length of 4 gives 1, a length of
        // 0.5 stays 0.5. Other kinds leave it at -1.
        if (kind == 5 && length > 0.0)
            quantize = std::min(length, 1.0);
    }
    pianoRollView->setSnap(length, quantize);
}

void MainWindow::selectEditingTool(const QString& name)
{
    if (!timeline)
        return;
    // In roll mode the named tool goes to the piano roll, and the timeline is put on tool 0 even
    // if no roll exists.
    if (editingToolbarRollMode) {
        timeline->setEditingTool(0);
        if (pianoRollView && pianoRollView->grid)
            pianoRollView->grid->setTool(songsettings::rollToolFromName(name));
        return;
    }
    // The name is turned into a tool with the current one passed along.
    timeline->setEditingTool(songsettings::timelineToolFromName(name, timeline->editingTool()));
}
