/*
 * Builds the clip editor's header, canvas, notes view and control strip, and keeps them showing
 * one clip of the timeline. The clip is held by id and looked up again for each use, with id 0 for
 * no clip. Edits made on the canvas or in the notes view go through callbacks to the strip, and
 * the strip's own callbacks lead back to refreshCanvas, which reloads both views from the clip.
 * Two flags choose what is shown: wholeFile swaps the clip's time axis for the source file's, and
 * notesMode puts the notes view in front. setClip has to name a clip before a refresh has anything
 * to draw.
 */
#include "ui/editors/clipeditor/ClipEditorPanel.h"

#include "app/core/SettingsKeys.h"
#include "model/ClipData.h"
#include "ui/editors/clipeditor/ClipEditControls.h"
#include "ui/editors/clipeditor/ClipEditorWidgets.h"
#include "ui/editors/clipeditor/ClipPitchView.h"
#include "ui/editors/clipeditor/ClipWaveformCanvas.h"
#include "ui/shared/SongKey.h"
#include "ui/editors/clipeditor/TuneSlider.h"
#include "ui/editors/cliprender/SoundPieces.h"
#include "ui/kit/GlyphButtons.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/UiFonts.h"
#include "ui/theme/control_kit.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineHost.h"
#include "ui/timeline/TimelineView.h"

#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using morvellan::ClipData;

namespace {

// The ${...} names are theme colours, filled in by applyThemeTemplate. The selectors go by object
// name, so renaming a widget in buildUi silently drops its style.
const char* kPanelSheet =
    "#ClipEditorPanel, #ClipEditorBody, #ClipEditorCanvasCol { background: ${panelBg}; }"
    "#ClipEditorHeader { background: ${panelBgAlt}; border-bottom: 1px solid ${border}; }"
    "#ClipEditorTitle { color: ${textBright}; background: transparent; }"
    "#ClipEditorSubtitle { color: ${textMuted}; background: transparent; }"
    "#ClipEditorHint { color: ${textSecondary}; background: transparent; padding-right: 8px; }"
    "#ClipEditorClose { background: transparent; color: ${textMuted}; border: none; border-radius: 5px; }"
    "#ClipEditorClose:hover { color: ${danger}; background: ${selectionBg}; }"
    "QPushButton#ClipEditorToggle { background: transparent; color: ${textSecondary}; border: 1px solid ${buttonBorder};"
    "  border-radius: 5px; padding: 0px 9px; }"
    "QPushButton#ClipEditorToggle:hover { color: ${textStandard}; border-color: ${border}; }"
    "QPushButton#ClipEditorToggle:checked { color: ${accentBright}; border-color: ${accentDim}; background: ${buttonActiveBg}; }"
    "#ClipEditorInspector { background: ${panelBg}; border: none; }"
    "#ClipEditorInspector > QWidget > QWidget { background: ${panelBg}; }"
    "#ClipEditorDivider { background: ${border}; border: none; }";

// Appended after the base sheet, so where both have the same selector the later rule wins, and
// whatever is not restated here keeps its base look. Moving it in front of the base sheet would
// undo these overrides.
const char* kPanelKitSheet =
    "#ClipEditorHeader { background: ${panelBg}; border-bottom: 1px solid ${borderSubtle}; }"
    "#ClipEditorClose:hover { color: ${textBright}; background: ${buttonBg}; }"
    "#ClipEditorDivider { background: ${borderSubtle}; }"
    "QPushButton#ClipEditorToggle { border: 1px solid transparent; color: ${textSecondary}; }"
    "QPushButton#ClipEditorToggle:hover { background: ${buttonBg}; border-color: ${buttonBg}; color: ${textBright}; }"
    "QPushButton#ClipEditorToggle:checked { background: ${buttonActiveBg}; border-color: ${buttonActiveBg};"
    "  color: ${buttonActiveText}; }";

const QString kSeparator = QStringLiteral("  \u00B7  ");

// Values within 0.01 of a whole number lose their decimals, so small rounding errors in a bar
// count do not show: 3.995 gives "4", 2.5 gives "2.50".
QString numberText(double v)
{
    return std::abs(v - std::round(v)) <= 0.01 ? QString::number(qint64(std::llround(v)))
                                               : QString::number(v, 'f', 2);
}

// The source audio, or the playing audio when the clip has no source samples. The reference points
// into the clip, so it must not outlive it.
const morvellan::Pcm16Buffer& sourceOrPlaying(const ClipData& c)
{
    return c.sourceAudio.samples().empty() ? c.playingAudio : c.sourceAudio;
}

// Samples are interleaved, so the count is divided by the channels first: 882000 samples in stereo
// at 44100 Hz are 441000 frames, or 10 s. The floors of 1 keep a clip with no rate or channel
// count from dividing by zero, and an empty source gives 0.
double fileSeconds(const ClipData& c)
{
    const double frames = double(c.sourceAudio.samples().size()) / std::max(1, int(c.channels));
    return frames / std::max(1, int(c.sampleRate));
}

// A stored window length of zero means the window runs to the end of the file: with a start of 3 s
// in a 10 s file the result is 7 s. A start beyond the end gives 0 rather than a negative length.
double windowSeconds(const ClipData& c, double duration)
{
    return c.sourceWindowSeconds > 0.0 ? c.sourceWindowSeconds
                                       : std::max(duration - c.sourceWindowStartSeconds, 0.0);
}

// The button belongs to the parent widget. It refuses focus so that a click does not take the
// keyboard away from the canvas or the notes view.
QPushButton* headerToggle(const QString& text, const QString& tip, bool checkable, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QStringLiteral("ClipEditorToggle"));
    b->setCheckable(checkable);
    b->setToolTip(tip);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::NoFocus);
    b->setFixedHeight(22);
    b->setFont(makeUiFont(11, 500, true));
    return b;
}

} // namespace

// The clip's own name wins, then the file name without its folders, then a fixed text, so the
// title is never blank.
QString clipTitle(const ClipData& clip)
{
    if (!clip.name.isEmpty())
        return clip.name;
    if (!clip.filePath.isEmpty())
        return QFileInfo(clip.filePath).fileName();
    return QStringLiteral("Untitled Clip");
}

// The timeline may be null; the line then simply lacks the bars and tempo part, which needs the
// song's tempo and metre maps. That part also appears only for a clip with an active warp.
QString clipInfoLine(const ClipData& clip, const TimelineView* timeline)
{
    QStringList parts;
    const int rate = clip.sampleRate;
    // One decimal is shown only when the rate is not a whole number of kilohertz: 44100 gives
    // "44.1 kHz", 48000 gives "48 kHz".
    parts << (rate % 1000 != 0 ? QStringLiteral("%1 kHz").arg(rate / 1000.0, 0, 'f', 1)
                               : QStringLiteral("%1 kHz").arg(rate / 1000));
    parts << (clip.channels == 1 ? QStringLiteral("Mono")
              : clip.channels == 2 ? QStringLiteral("Stereo")
                                   : QStringLiteral("%1 ch").arg(clip.channels));
    const double length = clip.clipLengthSeconds;
    if (length < 60.0) {
        parts << QStringLiteral("%1 s").arg(length, 0, 'f', 2);
    } else {
        // Rounding comes before the split into minutes and seconds, so the seconds can never read
        // 60: 119.6 s becomes 120 and prints as "2:00".
        const qint64 whole = qint64(length + 0.5);
        parts << QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
    }
    if (timeline && clip.warp.isActive()) {
        // The bars are counted with the song's tempo at the place where the clip lies, so the same
        // clip can show another count after a move or a tempo change.
        const TempoMap& tempo = timeline->tempoMap();
        const double a = tempo.beatsAt(clip.timelinePositionSeconds);
        const double b = tempo.beatsAt(clip.timelinePositionSeconds + length);
        const std::vector<MeterSegment>& metre = timeline->meterMap().segments;
        // The metre in force at the start beat: the last change at or before it.
        auto after = std::upper_bound(metre.begin(), metre.end(), a + 1e-9,
                                      [](double beat, const MeterSegment& m) { return beat < m.startBeats; });
        // When no metre change lies at or before the start, a default segment stands in, as there
        // is no earlier element to step back to.
        const MeterSegment m = after == metre.begin() ? MeterSegment {} : *std::prev(after);
        // Beats are quarter notes here, so 6/8 gives 6 * 4 / 8 = 3 beats per bar, and a clip
        // spanning 12 beats counts 4 bars. A denominator of zero leads to 0 bars instead of a
        // division by zero.
        const double beatsPerBar = m.denominator > 0 ? m.numerator * 4.0 / m.denominator : 0.0;
        const double bars = beatsPerBar > 0.0 ? (b - a) / beatsPerBar : 0.0;
        parts << QStringLiteral("%1 bars, own tempo %2 BPM")
                     .arg(numberText(bars))
                     .arg(warpOwnTempo(clip.warp), 0, 'f', 2);
    }
    return parts.join(kSeparator);
}

// Neither the timeline nor the window is owned by the panel. The window may be null, so uses of it
// in the panel's own code are guarded.
ClipEditorPanel::ClipEditorPanel(TimelineView* view, MainWindow* window, QWidget* parent)
    : QWidget(parent), timeline(view), mainWindow(window)
{
    setObjectName(QStringLiteral("ClipEditorPanel"));
    buildUi();
    applyThemeTemplate(this, QString::fromLatin1(kPanelSheet)
                                 + controlsKitSwitch(QString::fromLatin1(kPanelKitSheet), QString()));
}

// The order of creation matters, as later widgets take earlier ones as arguments: the canvas goes
// to the notes view, that to the tune slider, and the strip to the copies button. The callbacks
// are set last, once everything they reach exists.
void ClipEditorPanel::buildUi()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header.
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("ClipEditorHeader"));
    // Makes the widget paint the background and bottom border that the style sheet gives it.
    header->setAttribute(Qt::WA_StyledBackground);
    header->setFixedHeight(34);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 0, 8, 0);
    row->setSpacing(10);
    titleLabel = new QLabel(QStringLiteral("No Clip"), header);
    titleLabel->setObjectName(QStringLiteral("ClipEditorTitle"));
    titleLabel->setFont(makeUiFont(13, 600, true));
    row->addWidget(titleLabel);
    subtitleLabel = new QLabel(header);
    subtitleLabel->setObjectName(QStringLiteral("ClipEditorSubtitle"));
    subtitleLabel->setFont(makeUiFont(11, 400, true));
    row->addWidget(subtitleLabel);
    row->addSpacing(18);
    hintLabel = new QLabel(header);
    hintLabel->setObjectName(QStringLiteral("ClipEditorHint"));
    hintLabel->setFont(makeUiFont(11, 400, true));
    // With its size hint ignored and no minimum width, a long hint is cut off instead of forcing
    // the header, and with it the whole panel, to grow wider.
    hintLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    hintLabel->setMinimumWidth(0);
    hintLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    row->addWidget(hintLabel, 1);

    canvas = new ClipWaveformCanvas(this);
    pitchView = new ClipPitchView(canvas, this);
    tuneSlider = new TuneSlider(pitchView, header);
    // The slider and the key button belong to the notes view; setPitchMode shows them.
    tuneSlider->hide();
    row->addWidget(tuneSlider, 2);
    keyButton = headerToggle(QString(), QStringLiteral("The song's key. Notes are tuned to it; with no key, to the "
                                                       "nearest semitone."),
                             false, header);
    keyButton->hide();
    connect(keyButton, &QPushButton::clicked, this, [this] {
        // Without a main window the button does nothing. The menu opens 4 pixels below the
        // button's lower left corner.
        if (mainWindow)
            mainWindow->showProjectKeyMenu(keyButton->mapToGlobal(QPoint(0, keyButton->height() + 4)));
    });
    row->addWidget(keyButton);
    viewSwitch = new ClipViewSwitch(header);
    viewSwitch->setFixedSize(70, 24);
    viewSwitch->setToolTip(QStringLiteral("Waveform, or the clip's notes (tune them, or drag one up or down)"));
    viewSwitch->setCursor(Qt::PointingHandCursor);
    // setNotesView calls this same callback, so a switch made from code takes the same path.
    viewSwitch->onChanged = [this](bool notes) { setPitchMode(notes); };
    row->addWidget(viewSwitch);

    controls = new ClipEditControls(timeline, mainWindow, 2, this);
    copiesButton = makeApplyCopiesButton(controls, header);
    row->addWidget(copiesButton);
    wholeFileButton = headerToggle(QStringLiteral("Whole File"),
                                   QStringLiteral("Show the whole source file. Drag the lit window's edges to crop "
                                                  "the clip."),
                                   true, header);
    // Uses toggled rather than clicked so that setChecked from setWholeFile and setPitchMode runs
    // it too. Zoom and scroll start over because the two views count different seconds, those of
    // the file and those of the clip, and an old position would point at other audio.
    connect(wholeFileButton, &QPushButton::toggled, this, [this](bool on) {
        wholeFile = on;
        canvas->setZoom(1.0);
        canvas->setViewStart(0.0);
        refreshCanvas();
    });
    row->addWidget(wholeFileButton);
    controlsButton = headerToggle(QStringLiteral("Controls"), QStringLiteral("Every mouse and key control of this editor"),
                                  true, header);
    connect(controlsButton, &QPushButton::clicked, this, [this] {
        showControlsSheet(this, controlsButton, notesMode);
    });
    row->addWidget(controlsButton);
    closeButton = new QPushButton(header);
    closeButton->setObjectName(QStringLiteral("ClipEditorClose"));
    closeButton->setFixedSize(24, 24);
    closeButton->setCursor(Qt::PointingHandCursor);
    closeButton->setFocusPolicy(Qt::NoFocus);
    closeButton->setAttribute(Qt::WA_Hover);
    glyphbutton::install(closeButton, QStringLiteral("ui.close"), 16, glyphbutton::Normal, false);
    connect(closeButton, &QPushButton::clicked, this, [this] { emit closeRequested(); });
    row->addWidget(closeButton);
    column->addWidget(header);

    // Body: the canvas or the notes view over the scroll bar.
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("ClipEditorBody"));
    auto* bodyRow = new QHBoxLayout(body);
    bodyRow->setContentsMargins(0, 0, 0, 0);
    bodyRow->setSpacing(0);
    auto* canvasColumn = new QWidget(body);
    canvasColumn->setObjectName(QStringLiteral("ClipEditorCanvasCol"));
    auto* canvasLayout = new QVBoxLayout(canvasColumn);
    canvasLayout->setContentsMargins(0, 0, 0, 0);
    canvasLayout->setSpacing(0);
    stack = new QStackedWidget(canvasColumn);
    stack->addWidget(canvas);
    stack->addWidget(pitchView);
    canvasLayout->addWidget(stack, 1);
    scrollBar = new ClipEditorScrollBar(canvasColumn);
    scrollBar->setFixedHeight(22);
    scrollBar->setCanvas(canvas);
    // The scroll bar is the context object and is captured by itself, so the connection ends with
    // it.
    connect(canvas, &ClipWaveformCanvas::viewChanged, scrollBar, [bar = scrollBar] { bar->syncFromView(); });
    canvasLayout->addWidget(scrollBar);
    bodyRow->addWidget(canvasColumn, 1);
    column->addWidget(body, 1);

    divider = new QFrame(this);
    divider->setObjectName(QStringLiteral("ClipEditorDivider"));
    divider->setFrameShape(QFrame::NoFrame);
    divider->setFixedHeight(1);
    column->addWidget(divider);
    inspector = new QScrollArea(this);
    inspector->setObjectName(QStringLiteral("ClipEditorInspector"));
    inspector->setWidgetResizable(true);
    inspector->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    inspector->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    inspector->setFrameShape(QFrame::NoFrame);
    inspector->setFixedHeight(96);
    // The scroll area takes over ownership of the strip here, although it was created as a child
    // of the panel.
    inspector->setWidget(controls);
    column->addWidget(inspector);

    // Routing: every request goes to the strip.
    canvas->onAddMarker = [this](double t) { controls->addBeatMarker(t); };
    canvas->onMarkerMoved = [this](double source, double position, bool free, bool commit) {
        controls->moveBeatMarker(source, position, free, commit);
    };
    canvas->onDeleteMarker = [this](double source) { controls->deleteBeatMarker(source); };
    canvas->onWarpAction = [this](ClipWaveformCanvas::WarpAction action, double marker, double t) {
        switch (action) {
        case ClipWaveformCanvas::AddMarker: controls->addBeatMarker(t); break;
        case ClipWaveformCanvas::SyncFromHere:
            // A NaN marker stands for no marker, and syncing has nothing to start from then.
            if (!std::isnan(marker))
                controls->syncFromHere(marker);
            break;
        case ClipWaveformCanvas::QuantizeToGrid: controls->quantizeBeatMarkers(); break;
        case ClipWaveformCanvas::ClearMarkers: controls->clearBeatMarkers(); break;
        case ClipWaveformCanvas::DetectTempo: controls->detectTempo(); break;
        }
    };
    // The refresh comes after the edit, so the canvas ends up with the range the clip really got,
    // not the one that was dragged.
    canvas->onRangeChanged = [this](double start, double end) {
        controls->applyClipRange(start, end);
        refreshCanvas();
    };
    canvas->onLevelOnRange = [this](double start, double end, double db, bool commit) {
        controls->setLevelOnRange(start, end, db, commit);
    };
    canvas->onLevelShape = [this](double start, double end, double db, double in, double out, bool commit) {
        controls->setLevelShape(start, end, db, in, out, commit);
    };
    canvas->onCopyLevels = [this](double start, double end, double target, bool) {
        controls->copyLevels(start, end, target);
    };
    canvas->onPlayRange = [this](double start, double end) { controls->playRange(start, end); };
    canvas->onSplit = [this](double a, double b) { controls->splitClip(a, b); };
    canvas->onLevelsMany = [this](const QList<cliplevel::Level>& levels, bool commit) {
        controls->setLevelsMany(levels, commit);
    };
    canvas->onHoverChanged = [this] { updateHint(); };
    canvas->onSelectionChanged = [this] { updateHint(); };
    canvas->onViewChanged = [this] {
        if (notesMode)
            pitchView->update();
    };
    pitchView->editsChanged = [this](const QList<pitchedit::Edit>& edits, const QString& text) {
        controls->applyPitchEdits(edits, text);
    };
    pitchView->selectionChanged = [this] {
        tuneSlider->update();
        updateHint();
    };
    pitchView->analysisReady = [this] { refreshCanvas(); };
    // A negative position ends the audition. While one runs, followSongPlayhead leaves the
    // playhead alone, so the two do not pull it back and forth.
    controls->onAuditionPosition = [this](double seconds) {
        auditioning = seconds >= 0.0;
        canvas->setPlayheadSeconds(seconds);
    };
    // These levels are in clip time. The whole file view has the file's time axis and gets the
    // clip's stored levels from refreshCanvas instead.
    controls->onLevelsChanged = [this] {
        if (!wholeFile)
            canvas->setLevels(controls->levelsInClipTime(), true);
    };
    controls->onChanged = [this] { refreshCanvas(); };
    controls->onLengthChanged = [this](double seconds) { applyLengthToCanvas(seconds); };
}

// The clip is found through its timeline item on each call and no pointer is kept, so a clip that
// has left the timeline yields null here instead of a stale address. Callers should not store the
// result.
ClipData* ClipEditorPanel::currentClip() const
{
    if (!timeline || clipId == 0)
        return nullptr;
    ClipItem* item = timeline->clipItemForId(clipId);
    return item ? item->clip : nullptr;
}

// A null clip is ignored and the current one stays. A clip still without an id gets one from the
// timeline, since the panel finds its clip only by id. Selection, zoom and scroll are reset only
// for a different clip, so setting the same one again keeps the user's place.
void ClipEditorPanel::setClip(ClipData* clip)
{
    if (!clip || !timeline)
        return;
    const int id = clip->id != 0 ? clip->id : timeline->assignClipId(clip);
    if (id != clipId) {
        clipId = id;
        canvas->setSelection(0.0, 0.0);
        canvas->setZoom(1.0);
        canvas->setViewStart(0.0);
    }
    controls->setClipId(id);
    refresh();
}

// This is also where a vanished clip is noticed: if the id no longer leads to a clip, the editor
// empties itself and asks to be closed.
void ClipEditorPanel::refresh()
{
    if (currentClip()) {
        controls->refreshFromClip();
        refreshCanvas();
    } else {
        closeForMissingClip();
    }
}

void ClipEditorPanel::closeForMissingClip()
{
    canvas->clear();
    clipId = 0;
    // An edit still open must be committed while the strip holds the old clip id; after
    // setClipId(0) it would no longer know which clip the step belongs to.
    if (controls->editOpen)
        controls->commitEdit(controls->undoText);
    controls->setClipId(0);
    controls->refreshFromClip();
    // Emitted last, so whoever reacts finds the panel already emptied.
    emit closeRequested();
}

// Reloads everything shown from the clip, in one of two forms: the whole source file with the
// clip's window on it, or the clip as it plays, with grid, markers, onsets and sounds in clip
// time. In notes mode the notes view is filled as well. Without a clip it returns and leaves the
// old picture.
void ClipEditorPanel::refreshCanvas()
{
    ClipData* clip = currentClip();
    if (!clip)
        return;
    titleLabel->setText(clipTitle(*clip));
    subtitleLabel->setText(clipInfoLine(*clip, timeline));
    // Stays an invalid colour when there is neither a window nor a timeline host to ask.
    QColor colour;
    if (mainWindow)
        colour = mainWindow->trackColorAt(clip->trackIndex);
    else if (timeline && timeline->host())
        colour = timeline->host()->trackColor(clip->trackIndex);
    const bool warped = clip->warp.isActive();
    // At least 1 each, because the duration for the notes view is divided by both further down.
    const int channels = std::max(1, int(clip->channels));
    const int rate = std::max(1, int(clip->sampleRate));

    // With no source samples the clip view is shown even while the button is checked.
    if (wholeFile && !clip->sourceAudio.samples().empty()) {
        const double duration = fileSeconds(*clip);
        canvas->setWaveform(clip->sourceAudio.pcm, channels, rate, {}, duration, colour);
        // The range is in file seconds: a window starting at 3 s and 4 s long is lit from 3 to 7.
        canvas->setClipRange(clip->sourceWindowStartSeconds,
                             clip->sourceWindowStartSeconds + windowSeconds(*clip, duration));
        canvas->windowEditMode = true;
        canvas->setMouseTracking(true);
        // Grid, markers, onsets and sounds belong to clip time and would sit in the wrong places
        // on the file's axis, so whatever the clip view left behind is cleared.
        canvas->setBeatGrid(ClipWaveformCanvas::GridModel {});
        canvas->setBeatMarkers({}, false);
        canvas->setOnsets({});
        canvas->setRangeHandlesShown(true);
        canvas->setLevels(clip->levels, false);
        canvas->setSounds({});
    } else {
        // A copy, since the canvas takes the vector over and the timeline item goes on using its
        // own. It stays empty when the item has no peaks.
        std::vector<float> peaks;
        if (const ClipItem* item = timeline->clipItemForId(clipId); item && item->clipPeaks)
            peaks = *item->clipPeaks;
        canvas->setWaveform(clip->playingAudio.pcm, channels, rate, std::move(peaks), clip->clipLengthSeconds, colour);
        canvas->setClipRange(0.0, -1.0);
        canvas->windowEditMode = false;
        canvas->setRangeHandlesShown(false);
        const ClipEditControls::BeatGrid g = controls->beatGrid();
        canvas->setBeatGrid({ g.valid, g.clipStart, g.tempo, g.metre });
        std::vector<ClipWaveformCanvas::BeatMarker> markers;
        for (const ClipEditControls::MarkerInClipTime& m : controls->markersInClipTime())
            markers.push_back({ m.sourceSeconds, m.clipSeconds, m.isAnchor });
        canvas->setBeatMarkers(std::move(markers), warped);
        std::vector<double> onsets;
        // Onsets are found in source seconds, so they are cut to the clip's window first and then
        // carried through the warp map. Unwarped and reversed clips show none.
        if (warped && !clip->reversed) {
            const double start = clip->sourceWindowStartSeconds;
            const double end = start + windowSeconds(*clip, fileSeconds(*clip));
            for (double o : clipOnsets(*clip))
                if (o >= start - 1e-6 && o <= end) {
                    const double t = clip->warpMap(o);
                    // An onset inside the window can still map to a place outside the clip, and is
                    // dropped then.
                    if (t >= 0.0 && t <= clip->clipLengthSeconds)
                        onsets.push_back(t);
                }
        }
        canvas->setOnsets(std::move(onsets));
        canvas->setLevels(controls->levelsInClipTime(), true);
        controls->showSoundsOn(canvas);
        if (canvas->soundPieces.empty()) {
            // The callback may run after the panel is gone, so it holds a guarded pointer. It also
            // looks at wholeFile again, because the user may have switched views in the meantime
            // and these sounds are in clip time.
            QPointer<ClipEditorPanel> self(this);
            controls->requestSounds([self] {
                if (!self || !self->canvas || !self->controls || self->wholeFile)
                    return;
                self->controls->showSoundsOn(self->canvas);
            });
        }
    }
    updateHint();

    if (pitchView && notesMode) {
        ClipPitchView::Source source;
        // The scale must come from the same buffer as the samples, so both are read through this
        // one reference.
        const morvellan::Pcm16Buffer& audio = sourceOrPlaying(*clip);
        source.audio = audio.pcm;
        source.gain = audio.scale;
        source.channels = channels;
        source.sampleRate = rate;
        source.colour = colour;
        const double duration = double(audio.samples().size()) / channels / rate;
        source.windowStart = clip->sourceWindowStartSeconds;
        // A window reaching past the audio is cut to it: a start of 8 s and a length of 5 s in a
        // 10 s file end at 10, not 13.
        source.windowEnd = clip->sourceWindowSeconds > 0.0
            ? std::min(duration, clip->sourceWindowStartSeconds + clip->sourceWindowSeconds)
            : duration;
        source.edits = clip->pitchEdits;
        const ClipEditControls::BeatGrid g = controls->beatGrid();
        source.grid = { g.valid, g.clipStart, g.tempo, g.metre };
        // The warp points count as a time map only from two upwards, as a single point gives no
        // stretch to measure between.
        source.setTimeMap(warped && clip->warpPoints.size() >= 2, clip->warpPoints, clip->sourceWindowStartSeconds,
                          clip->stretchFactor());
        pitchView->setSource(source);
        // The count is added only once analysis has finished and found notes; analysisReady calls
        // this method again, so it appears then.
        if (!pitchView->analysing && !pitchView->notes.empty())
            subtitleLabel->setText(clipInfoLine(*clip, timeline)
                                   + QStringLiteral("  |  %1 notes").arg(pitchView->notes.size()));
    }
    if (scrollBar)
        scrollBar->syncFromView();
}

// The first matching case wins, from the most immediate to the most general: a level being dragged
// outranks a selection, and a selection outranks the sound under the pointer. A canvas that is not
// interactive, or a notes view without notes, gets an empty hint.
void ClipEditorPanel::updateHint()
{
    if (!hintLabel || !canvas)
        return;
    QString text;
    if (!notesMode) {
        // Until the user has pulled a level once, the hints lead through that first step, and the
        // double-click hint is held back.
        const bool pulledOnce = QSettings().value(settingskey::clipEditorPulledOnce, false).toBool();
        if (!canvas->interactive)
            text.clear();
        else if (canvas->mode == ClipWaveformCanvas::DraggingLevel)
            text = QStringLiteral("All the way down is silence.");
        else if (canvas->selectedRangeCount() >= 2)
            text = QStringLiteral("%1 sounds selected. Pull one and they all move.").arg(canvas->selectedRangeCount());
        else if (canvas->selectedRangeCount() == 1)
            text = pulledOnce ? QStringLiteral("Pull up or down. Delete silences it; right-click for more.")
                              : QStringLiteral("Now pull down to make it quieter.");
        else if (canvas->hoveredSoundKind() >= 0 && pulledOnce)
            text = QStringLiteral("Double-click selects this %1. Shift+double-click selects every %1.")
                       .arg(soundpieces::kindName(canvas->hoveredSoundKind()));
        else
            text = QStringLiteral("Drag across a sound to change it.");
    } else if (pitchView && !pitchView->notes.empty()) {
        const int n = pitchView->selectedCount();
        text = n == 0 ? QStringLiteral("Double-click a note to tune it, or slide to tune them all.")
             : n == 1 ? QStringLiteral("Drag its dot down to steady it.")
                      : QStringLiteral("%1 notes selected. The slider tunes just these.").arg(n);
    }
    // Runs on each hover change, so the label is touched only when the words differ, which spares
    // needless repaints.
    if (hintLabel->text() != text)
        hintLabel->setText(text);
}

void ClipEditorPanel::followSongPlayhead(double songSeconds, bool playing)
{
    if (!canvas || auditioning)
        return;
    // -1 means no playhead. The song position is turned into clip time: for a clip at 8 s that
    // lasts 4 s, song time 9.5 gives 1.5, while 12 is already outside because the end does not
    // count.
    double p = -1.0;
    if (const ClipData* clip = currentClip(); clip && playing && clip->clipLengthSeconds > 0.0) {
        const double at = songSeconds - clip->timelinePositionSeconds;
        if (at >= 0.0 && at < clip->clipLengthSeconds)
            p = at;
    }
    canvas->setPlayheadSeconds(p);
    if (notesMode && pitchView) {
        const double old = pitchView->playheadSeconds;
        if (canvasFuzzyEqual(p + 1.0, old + 1.0))
            return;
        // Both places are worked out before the playhead moves, and only two strips 5 pixels wide
        // are repainted, one to erase the old line and one to draw the new. Repainting the whole
        // notes view at every tick would cost far more.
        const double oldX = pitchView->timeToX(old), newX = pitchView->timeToX(p);
        pitchView->setPlayheadSeconds(p);
        pitchView->update(QRect(int(oldX) - 2, 0, 5, pitchView->height()));
        pitchView->update(QRect(int(newX) - 2, 0, 5, pitchView->height()));
    }
}

// Sets the switch and runs its callback, which leads to setPitchMode. Asking for the view already
// shown does nothing, so the canvas is not reloaded for it.
void ClipEditorPanel::setNotesView(bool notes)
{
    if (!viewSwitch || viewSwitch->notes == notes)
        return;
    viewSwitch->notes = notes;
    viewSwitch->update();
    if (viewSwitch->onChanged)
        viewSwitch->onChanged(notes);
}

// The work happens in the button's toggled handler. Qt emits that signal only on a real change, so
// a repeated call keeps zoom and scroll.
void ClipEditorPanel::setWholeFile(bool on)
{
    if (wholeFileButton)
        wholeFileButton->setChecked(on);
}

void ClipEditorPanel::setPitchMode(bool on)
{
    // Set before the button is unchecked, because that runs the toggled handler, whose
    // refreshCanvas already reads this flag.
    notesMode = on;
    if (on)
        wholeFileButton->setChecked(false);
    wholeFileButton->setVisible(!on);
    inspector->setVisible(!on);
    divider->setVisible(!on);
    tuneSlider->setVisible(on);
    keyButton->setVisible(on);
    if (on) {
        // The key is read on each entry to the notes view, as it may have changed while the button
        // was hidden.
        keyButton->setText(songHasKey() ? formatSongKey() : QStringLiteral("Set the Key"));
        pitchView->update();
    }
    // The indices follow the order in which buildUi adds the pages: 0 is the canvas, 1 the notes
    // view.
    stack->setCurrentIndex(on ? 1 : 0);
    refreshCanvas();
    // refreshCanvas sets the hint before it hands the notes view its source, so the hint is worked
    // out again now that the notes may have changed.
    updateHint();
}

void ClipEditorPanel::detectTempo()
{
    if (controls)
        controls->detectTempo();
}

// Follows a new clip length without loading the waveform again. Selection and scroll position are
// scaled with it so that they stay on the same sound: from 4 s to 6 s, a selection of 1 to 2
// becomes 1.5 to 3, and a view starting at 1 then starts at 1.5.
void ClipEditorPanel::applyLengthToCanvas(double x)
{
    if (!canvas)
        return;
    const double old = canvas->length;
    // With no selection, or a length of zero on either side, there is no ratio to scale by and the
    // selection is left as it is.
    if (canvas->selectionEnd > canvas->selectionStart && old > 0.0 && x > 0.0)
        canvas->setSelection(canvas->selectionStart * x / old, canvas->selectionEnd * x / old);
    x = std::max(x, 0.0);
    if (!canvasFuzzyEqual(x, old)) {
        // Taken from the old length and view start, so it has to be read before setLength. The
        // clamp afterwards keeps the scaled start within what the new length allows.
        const double ratio = old > 0.0 ? canvas->viewStart / old : 0.0;
        canvas->setLength(x);
        canvas->setViewStart(x * ratio);
        canvas->clampViewStart();
        canvas->update();
    }
    // The info line shows the length and, for a warped clip, the bars, so it is written anew even
    // when the canvas did not change.
    if (const ClipData* clip = currentClip())
        subtitleLabel->setText(clipInfoLine(*clip, timeline));
}
