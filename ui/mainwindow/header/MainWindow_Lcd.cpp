// The window's transport display: created for the header's "lcd" cell, fed on
// the UI tick, its tempo and metre edits turned into the window's own.

#include "ui/mainwindow/MainWindow.h"

#include "engine/Vst3EngineHooks.h"
#include "engine/transport/TransportControl.h"
#include "ui/mainwindow/transport/BarPositions.h"
#include "ui/timeline/SongSettings.h"
#include "ui/timeline/TimelineView.h"
#include "ui/topbar/AudioLCDDisplay.h"

#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <cmath>

// Connects the transport display to the window in both directions. Edits made on the display
// arrive as signals and become a project tempo, a tempo marker edit or an engine switch, while
// refreshLcd pushes position, metre and tempo back and skips values that already match. The
// display has two tempos: the project's, and a separate one for the playhead, where -1 stands for
// none. The timeline is optional throughout, and the position then comes from elsewhere.
void MainWindow::setupLcd()
{
    lcdDisplay = new AudioLCDDisplay(headerParking);
    lcdDisplay->setObjectName(QStringLiteral("TransportLcd"));
    lcdDisplay->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    lcdDisplay->setTempo(songTempo);
    lcdDisplay->setMetronomeOn(metronomeOn);
    lcdDisplay->setMeter(timeSigNumerator, timeSigDenominator);
    // The timeline is looked up on each call, so the display can be created before it; until then
    // an empty position is returned.
    lcdDisplay->setBarPositionProvider([this](double seconds) {
        if (!timeline)
            return AudioLCDDisplay::BarPosition {};
        return barPositionAt(&timeline->tempoMap(), &timeline->meterMap(), seconds);
    });
    connect(lcdDisplay, &AudioLCDDisplay::tempoChanged, this, &MainWindow::onLcdTempoChanged);
    connect(lcdDisplay, &AudioLCDDisplay::metronomeToggled, this, &MainWindow::onLcdMetronomeToggled);
    connect(lcdDisplay, &AudioLCDDisplay::tempoContextMenuRequested, this,
            [this](QPoint globalPos) { showTempoLaneMenu(globalPos); });
    connect(lcdDisplay, &AudioLCDDisplay::timeSignatureMenuRequested, this,
            [this](QPoint globalPos) { showTimeSignatureMenu(globalPos); });
}

// A tempo marker in force at the playhead takes the edit instead of the project tempo. With a
// project tempo of 120 and a marker at 90, entering 100 puts the display back to 120 and changes
// the marker to 100.
void MainWindow::onLcdTempoChanged(double bpm)
{
    const double tempo = songsettings::clampProjectTempo(bpm);
    const double beats = timeline ? timeline->tempoMap().beatsAt(std::max(0.0, timeline->playheadSeconds())) : 0.0;
    const TimelineMarker* marker = timeline ? timeline->tempoMarkerAt(beats) : nullptr;
    if (!marker) {
        setProjectTempo(tempo);
        return;
    }
    if (lcdDisplay)
        lcdDisplay->setTempo(songTempo);
    if (std::abs(marker->tempo - tempo) <= 1e-9)
        return;
    // Edits a copy and finds the marker by id, so the change reaches the timeline as one named
    // edit through editMarkers.
    TimelineMarkers after = timeline->markers();
    for (TimelineMarker& m : after) {
        if (m.id == marker->id)
            m.tempo = tempo;
    }
    timeline->editMarkers(after, QStringLiteral("Change Tempo"));
}

// An exception from the engine is swallowed, so the window's flag and the signal carry the new
// state even when the engine call fails.
void MainWindow::onLcdMetronomeToggled(bool enabled)
{
    metronomeOn = enabled;
    // The engine keeps the switch whether or not its stream runs.
    try {
        engine::setMetronomeEnabled(enabled);
    } catch (...) {
    }
    emit metronomeToggled(enabled);
}

void MainWindow::refreshLcd()
{
    if (!lcdDisplay)
        return;
    // songTempo is clamped before the comparison, so a display at 999 is not rewritten on each
    // tick while songTempo is 1200. An open tempo editor also blocks the update, which would
    // otherwise disturb typing.
    if (std::abs(lcdDisplay->tempo - std::clamp(songTempo, 20.0, 999.0)) > 1e-6
        && !(lcdDisplay->tempoEditor() && lcdDisplay->tempoEditor()->isVisible()))
        lcdDisplay->setTempo(songTempo);
    const QString metre = QStringLiteral("%1/%2").arg(timeSigNumerator).arg(timeSigDenominator);
    if (lcdDisplay->meterLabel() && lcdDisplay->meterLabel()->text() != metre)
        lcdDisplay->setMeter(timeSigNumerator, timeSigDenominator);
    // A songPositionSeconds callback wins over the timeline's playhead, and the stored
    // playheadSeconds is the last resort.
    double seconds = playheadSeconds;
    if (songPositionSeconds)
        seconds = songPositionSeconds();
    else if (timeline)
        seconds = timeline->playheadSeconds();
    lcdDisplay->setTimeSecondsSlot(seconds);
    // The tempo at the playhead: the engine's while it plays, none for a stopped pattern.
    bool enginePlays = false;
    // If the engine throws, enginePlays stays false and the tempo comes from the timeline or is
    // cleared.
    try {
        enginePlays = !songPositionSeconds && startsDevices && !deviceless && engine::isProcessing()
            && engine::isPlaying();
    } catch (...) {
    }
    if (enginePlays) {
        lcdDisplay->setPlayheadTempo(engine::currentTempo());
    } else if (transportMode == QLatin1String("pattern")) {
        lcdDisplay->setPlayheadTempo(-1.0);
    } else if (timeline) {
        const double at = timeline->tempoMap().bpmAt(std::max(0.0, seconds));
        // A playhead tempo is shown only where it differs from the project's: 90 under a project
        // tempo of 120 is shown, 120 is passed as -1.
        lcdDisplay->setPlayheadTempo(std::abs(at - songTempo) > 1e-9 ? at : -1.0);
    }
    updateWaveformFrame();
}
