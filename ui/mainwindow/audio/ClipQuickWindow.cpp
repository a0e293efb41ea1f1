/*
 * Shows one audio clip, or several at once, in a small tool window with a waveform to hear, range
 * and level editing, and a second tab for chopping. setClips stores clip ids rather than pointers,
 * and each refresh looks them up again through the timeline, so a deleted clip is noticed and
 * dropped. Gestures on the canvases go to the shared edit controls, whose callbacks lead back to
 * refreshCanvas, which repaints from the clip's current data. Hearing a clip uses the engine's
 * single preview player, with auditionCanvas naming the canvas that follows it. The chopping
 * sampler is made when its tab is first opened and released when the window hides or turns to
 * another clip.
 */
#include "ui/mainwindow/audio/ClipQuickWindow.h"

#include "engine/audition/Audition.h"
#include "model/ClipData.h"
#include "ui/editors/clipeditor/ClipCardStrip.h"
#include "ui/editors/clipeditor/ClipEditControls.h"
#include "ui/editors/clipeditor/ClipEditorPanel.h"
#include "ui/editors/clipeditor/ClipPitchView.h"
#include "ui/editors/clipeditor/ClipWaveformCanvas.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/UiFonts.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineHost.h"
#include "ui/timeline/TimelineView.h"

#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using morvellan::ClipData;

namespace {

// Installs the layout on the widget, which then owns it, with no margins or gaps so that stacked
// parts touch.
QVBoxLayout* column(QWidget* on)
{
    auto* l = new QVBoxLayout(on);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(0);
    return l;
}

QFrame* rule(QWidget* parent)
{
    auto* r = new QFrame(parent);
    r->setObjectName(QStringLiteral("ClipQuickRule"));
    r->setFixedHeight(1);
    return r;
}

const QString kMiddleDot = QStringLiteral("\u00B7");
const QString kEditTip = QStringLiteral("Open this clip in the full editor: zoom, beat markers, the stretch mode\n"
                                        "(Tape / Beats / Tones), tempo Detect, Invert, Normalize and the whole file.");
const QString kChopTip = QStringLiteral("Make these chops a Sampler on a new track (the clip stays as it is),\n"
                                        "with a pattern that plays them back under the clip, and open it.");

// Falls back to the file name, so a clip without a name still has something to show on its card.
QString clipName(const ClipData& c)
{
    return !c.name.isEmpty() ? c.name : QFileInfo(c.filePath).fileName();
}

// Length in seconds of the part of the file the clip uses. A stored length of zero means "to the
// end of the file": a 10 s file with a start of 4 s gives 6 s. A start beyond the end gives 0, not
// a negative length.
double sourceWindow(const ClipData& c)
{
    return c.sourceWindowSeconds > 0.0 ? c.sourceWindowSeconds
                                       : std::max(clipFileDuration(c) - c.sourceWindowStartSeconds, 0.0);
}

// Returns a copy of the peaks the timeline item has already made, or works out a rough set if it
// has none. No item or no audio gives an empty list.
std::vector<float> itemPeaks(TimelineView* view, int id)
{
    const ClipItem* item = view ? view->clipItemForId(id) : nullptr;
    if (!item)
        return {};
    if (item->clipPeaks)
        return *item->clipPeaks;
    // An item that has made no peaks yet: 400 bins of the playing audio.
    const std::vector<std::int16_t>& pcm = item->clip->playingAudio.samples();
    if (pcm.empty())
        return {};
    // Each sample falls into bin i * 400 / count, and the bin keeps its loudest value scaled to
    // about 0..1. With 1000 samples, sample 999 lands in bin 399, so the index stays in range.
    // Interleaved channels share the bins.
    std::vector<float> peaks(400, 0.0f);
    for (std::size_t i = 0; i < pcm.size(); ++i) {
        float& bin = peaks[i * peaks.size() / pcm.size()];
        bin = std::max(bin, std::abs(float(pcm[i])) / 32767.0f);
    }
    return peaks;
}

ClipWaveformCanvas::GridModel gridOf(const ClipEditControls::BeatGrid& g)
{
    return { g.valid, g.clipStart, g.tempo, g.metre };
}

} // namespace

// Length of the whole source file, not of the clip on the timeline. Samples are interleaved, so
// the count is divided by channels and then by rate: 882000 samples in stereo at 44100 Hz are 10
// s. A missing rate or channel count is replaced to avoid dividing by zero.
double clipFileDuration(const ClipData& clip)
{
    const double rate = clip.sampleRate > 0 ? clip.sampleRate : 44100.0;
    return double(clip.sourceAudio.samples().size()) / std::max(1, int(clip.channels)) / rate;
}

// Writes minutes, then seconds padded to four characters with one decimal: 75.5 becomes "1:15.5"
// and 5.2 becomes "0:05.2". Negative input is shown as zero.
QString formatClipDuration(double seconds)
{
    seconds = std::max(0.0, seconds);
    const int minutes = int(seconds / 60.0);
    return QStringLiteral("%1:%2").arg(minutes).arg(seconds - minutes * 60.0, 4, 'f', 1, QLatin1Char('0'));
}

// Builds both pages first, then the title bar, then the callbacks. The window is empty until
// setClips is called, since no clip id is set here.
ClipQuickWindow::ClipQuickWindow(TimelineView* timelineView, MainWindow* window, QWidget* parent)
    : DawToolWindow(QStringLiteral("Audio Clip"), parent)
    , timeline(timelineView)
    , mainWindow(window)
{
    setResizable(true);
    resize(840, 480);
    setMinimumSize(824, 400);

    body = new QWidget(content);
    body->setObjectName(QStringLiteral("ClipQuickBody"));
    content->layout()->addWidget(body);
    pages = new QStackedWidget(body);
    column(body)->addWidget(pages, 1);

    editorPage = new QWidget(pages);
    editorPage->setObjectName(QStringLiteral("ClipQuickBody"));
    auto* page = column(editorPage);
    overview = new ClipWaveformCanvas(editorPage);
    overview->setFixedHeight(62);
    overview->setRangeHandlesShown(true); // range mode: the two edges are dragged
    overview->setToolTip(QStringLiteral("The whole file. Drag the two edges to choose where the clip starts and ends.\n"
                                        "Double-click an edge to put it back at the end of the file. Ctrl+wheel zooms in."));
    page->addWidget(overview);
    overviewRule = rule(editorPage);
    page->addWidget(overviewRule);
    mainCanvas = new ClipWaveformCanvas(editorPage);
    mainCanvas->setCursor(Qt::PointingHandCursor);
    mainCanvas->setToolTip(QStringLiteral("Click to hear the clip from there. Click again to stop, double-click to jump.\n"
                                          "Drag across a sound, then pull the line down to make it quieter. "
                                          "Right-click for more."));
    page->addWidget(mainCanvas, 1);

    cardSection = new QWidget(editorPage);
    cardSection->setObjectName(QStringLiteral("ClipQuickBody"));
    auto* cards = column(cardSection);
    cardStrip = new ClipCardStrip(cardSection);
    cardStrip->setFixedHeight(158);
    cardStrip->setMouseTracking(true);
    cardStrip->setAttribute(Qt::WA_Hover);
    // Tells Qt not to clear the background before a paint, so the strip has to paint its whole
    // area itself or old pixels will show through.
    cardStrip->setAttribute(Qt::WA_OpaquePaintEvent);
    cards->addWidget(cardStrip);
    auto* holder = new QWidget(cardSection);
    auto* around = new QVBoxLayout(holder);
    around->setContentsMargins(12, 2, 12, 12);
    around->setSpacing(0);
    focusFrame = new QFrame(holder);
    focusFrame->setObjectName(QStringLiteral("ClipQuickFocus"));
    auto* focus = new QVBoxLayout(focusFrame);
    focus->setContentsMargins(1, 1, 1, 1);
    focus->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 8, 12, 7);
    header->setSpacing(8);
    colourDot = new QLabel(focusFrame);
    colourDot->setFixedSize(9, 9);
    header->addWidget(colourDot);
    nameLabel = new QLabel(focusFrame);
    nameLabel->setFont(makeUiFont(12, 500, true));
    applyThemeTemplate(nameLabel, QStringLiteral("QLabel { color: ${textBright}; background: transparent; }"));
    header->addWidget(nameLabel, 1);
    infoLabel = new QLabel(focusFrame);
    infoLabel->setFont(makeUiFont(11, 400, true));
    applyThemeTemplate(infoLabel, QStringLiteral("QLabel { color: ${textMuted}; background: transparent; }"));
    header->addWidget(infoLabel);
    focus->addLayout(header);
    focusCanvas = new ClipWaveformCanvas(focusFrame);
    focusCanvas->setMinimumHeight(90);
    focusCanvas->setCursor(Qt::PointingHandCursor);
    focusCanvas->setToolTip(QStringLiteral("Click to hear this clip from there. Click again to stop, double-click to jump."));
    focus->addWidget(focusCanvas, 1);
    around->addWidget(focusFrame);
    cards->addWidget(holder, 1);
    page->addWidget(cardSection, 1);
    // Starts in the single-clip layout. applyMultiLayout swaps this section with the main canvas
    // whenever the selection changes.
    cardSection->hide();

    page->addWidget(rule(editorPage));
    controls = new ClipEditControls(timeline, mainWindow, 1, editorPage);
    page->addWidget(controls);
    pages->addWidget(editorPage);

    chopPage = new QWidget(pages);
    chopPage->setObjectName(QStringLiteral("ClipQuickBody"));
    // The layout is not kept here, but ensureChopper relies on it: it adds the sampler's editor
    // through chopPage->layout().
    column(chopPage);
    pages->addWidget(chopPage);
    pages->setCurrentWidget(editorPage);

    applyThemeTemplate(editorPage, QStringLiteral(
        "#ClipQuickBody { background: ${panelBg}; }#ClipQuickRule { background: ${border}; border: none; }"
        "#ClipQuickFocus { background: ${workspaceBg}; border: 1px solid ${borderSubtle}; border-radius: 10px; }"));
    applyThemeTemplate(body, QStringLiteral(
        "#ClipQuickBody { background: ${panelBg}; }#ClipQuickRule { background: ${border}; border: none; }"));

    // Moves the playhead about 33 times a second while a clip is heard, and notices when the
    // preview has ended by itself. The preview counts from the first frame loaded, so the starting
    // point is added: begun at 3.0 s and 0.5 s in, the playhead stands at 3.5 s.
    auditionTimer = new QTimer(this);
    auditionTimer->setInterval(30);
    connect(auditionTimer, &QTimer::timeout, this, [this] {
        if (!auditionCanvas)
            return auditionTimer->stop();
        if (!engine::isPreviewPlaying())
            return stopAudition();
        auditionCanvas->setPlayheadSeconds(auditionStart + engine::previewPositionSeconds());
    });

    // Has to come after the controls are made, because the button for applying changes to copies
    // is given them.
    buildTitleBar();

    // Wiring.
    overview->onRangeChanged = [this](double start, double end) {
        controls->applyClipRange(start, end);
        refreshCanvas();
    };
    mainCanvas->onClicked = [this](double seconds, bool jump) { clickToHear(mainId, mainCanvas, seconds, jump); };
    mainCanvas->onLevelOnRange = [this](double start, double end, double gainDb, bool commit) {
        controls->setLevelOnRange(start, end, gainDb, commit);
    };
    mainCanvas->onLevelShape = [this](double start, double end, double gainDb, double fadeIn, double fadeOut,
                                      bool commit) { controls->setLevelShape(start, end, gainDb, fadeIn, fadeOut, commit); };
    mainCanvas->onCopyLevels = [this](double start, double end, double newStart, bool) {
        controls->copyLevels(start, end, newStart);
    };
    // Ends this window's own audition first, so that its timer no longer moves a playhead once the
    // controls start playing the range.
    mainCanvas->onPlayRange = [this](double start, double end) {
        stopAudition();
        controls->playRange(start, end);
    };
    mainCanvas->onSplit = [this](double start, double end) { controls->splitClip(start, end); };
    mainCanvas->onLevelsMany = [this](const QList<cliplevel::Level>& levels, bool commit) {
        controls->setLevelsMany(levels, commit);
    };
    focusCanvas->onClicked = [this](double seconds, bool jump) { clickToHear(focusedId, focusCanvas, seconds, jump); };
    cardStrip->cardSelected = [this](int id) { focusClip(id); };
    // Focus moves first, so the lower canvas already shows the card's clip when its playhead
    // starts. Playing the card that has the focus simply starts it again from the top.
    cardStrip->cardPlayed = [this](int id) {
        focusClip(id);
        auditionClip(id, focusCanvas, 0.0);
    };
    controls->onChanged = [this] { refreshCanvas(); };
    // The length reported is that of the main clip. With several clips the lower canvas may show
    // another one, so that clip's own length is read instead.
    controls->onLengthChanged = [this](double seconds) {
        mainCanvas->setLength(seconds);
        if (multi())
            if (const ClipData* c = clipFor(focusedId))
                focusCanvas->setLength(c->clipLengthSeconds);
        refreshInfoLine();
    };
    controls->onAuditionPosition = [this](double seconds) { mainCanvas->setPlayheadSeconds(seconds); };
    controls->onLevelsChanged = [this] {
        if (!multi())
            mainCanvas->setLevels(controls->levelsInClipTime(), true);
    };
}

// Child widgets are still alive in this body, since the QWidget base deletes them afterwards, so
// stopAudition can still reach its canvases.
ClipQuickWindow::~ClipQuickWindow()
{
    // The main window may be half gone here (its children go last): its
    // chopping sampler is left to the engine's own shutdown.
    stopAudition();
}

// Adds this window's parts to the title bar the base class has made. The cast is unchecked and
// relies on that bar having a QHBoxLayout.
void ClipQuickWindow::buildTitleBar()
{
    auto* row = static_cast<QHBoxLayout*>(titleBar->layout());
    // The title gives up its stretch so that the spacer inserted further down takes the free
    // width, which keeps the info text right beside the title.
    row->setStretchFactor(titleLabel, 0);

    tabs = new QFrame(titleBar);
    tabs->setObjectName(QStringLiteral("ClipQuickTabs"));
    tabs->setFixedHeight(22);
    auto* tabRow = new QHBoxLayout(tabs);
    tabRow->setContentsMargins(2, 2, 2, 2);
    tabRow->setSpacing(2);
    auto tabButton = [this, tabRow](const QString& text) {
        auto* b = new QPushButton(text, tabs);
        b->setCheckable(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setFocusPolicy(Qt::NoFocus);
        b->setFont(makeUiFont(11, 500, true));
        b->setFixedHeight(18);
        b->setMinimumWidth(52);
        tabRow->addWidget(b);
        return b;
    };
    editTab = tabButton(QStringLiteral("Edit"));
    editTab->setChecked(true);
    chopTab = tabButton(QStringLiteral("Chop"));
    chopTab->setToolTip(QStringLiteral("Chop this clip: click a chop to hear it, hover to loop it,\n"
                                       "then make a Sampler track, split the clip, or fill the pads."));
    connect(editTab, &QPushButton::clicked, this, [this] { setTab(0); });
    connect(chopTab, &QPushButton::clicked, this, [this] { setTab(1); });
    applyThemeTemplate(tabs, QStringLiteral(
        "#ClipQuickTabs { background: ${panelBg}; border: 1px solid ${border}; border-radius: 6px; }"
        "#ClipQuickTabs QPushButton { background: transparent; color: ${textSecondary}; border: none;  "
        "border-radius: 4px; padding: 0px 12px; }#ClipQuickTabs QPushButton:hover { color: ${textBright}; }"
        "#ClipQuickTabs QPushButton:checked { color: ${accentBright}; background: ${buttonActiveBg}; }"));

    swatch = new QLabel(titleBar);
    swatch->setFixedSize(9, 9);
    infoLine = new QLabel(titleBar);
    infoLine->setFont(makeUiFont(11, 400, true));
    applyThemeTemplate(infoLine, QStringLiteral("QLabel { color: ${textMuted}; background: transparent; }"));

    openButton = new QPushButton(QStringLiteral("Open in Editor"), titleBar);
    openButton->setObjectName(QStringLiteral("ClipQuickOpen"));
    openButton->setCursor(Qt::PointingHandCursor);
    openButton->setFocusPolicy(Qt::NoFocus);
    openButton->setFont(makeUiFont(11, 500, true));
    openButton->setFixedHeight(20);
    openButton->setToolTip(kEditTip);
    applyThemeTemplate(openButton, QStringLiteral(
        "QPushButton { background: transparent; color: ${accentBright}; border: 1px solid transparent;  "
        "border-radius: 4px; padding: 0px 8px; }QPushButton:hover { color: ${textBright}; border-color: ${accentDim}; }"));
    connect(openButton, &QPushButton::clicked, this, [this] {
        if (tab == 1) {
            QPointer<MainWindow> window(mainWindow);
            // Runs once the click has been fully handled, since sending the chops to a track may
            // change this window. The timer is dropped if this window goes first, and the guarded
            // pointer covers the main window going.
            QTimer::singleShot(0, this, [window] {
                if (window)
                    window->quickChopsToTrack();
            });
        } else if (ClipData* clip = clipFor(mainId); clip && mainWindow) {
            mainWindow->showClipEditor(clip);
        }
    });
    // Hidden in several-clips mode and on the Chop tab.
    copiesButton = makeApplyCopiesButton(controls, titleBar, [this] { return multi() || tab == 1 ? 0 : mainId; });

    // Order: swatch, title, info, stretch, tabs, open, copies, close.
    const int titleAt = row->indexOf(titleLabel);
    // The swatch takes the title's place and pushes it one to the right, hence the info line at +2
    // and the spacer at +3. The close button's index is looked up after these inserts, because
    // they move it. Without a close button the rest goes at the end.
    row->insertWidget(titleAt, swatch);
    row->insertWidget(titleAt + 2, infoLine);
    row->insertStretch(titleAt + 3, 1);
    QWidget* close = titleBar->findChild<QWidget*>(QStringLiteral("DawToolClose"));
    const int closeIndex = close ? row->indexOf(close) : row->count();
    row->insertWidget(closeIndex, tabs);
    row->insertWidget(closeIndex + 1, openButton);
    row->insertWidget(closeIndex + 2, copiesButton);
}

// The main clip comes first, then the companions. setClips keeps zero, the main id and repeats out
// of the companions, so no id appears twice.
QList<int> ClipQuickWindow::clipIds() const
{
    QList<int> ids;
    if (mainId != 0)
        ids.append(mainId);
    ids.append(companions);
    return ids;
}

// Turns an id into the live clip, or null if it has left the timeline. Id 0 stands for "no clip".
// Look the pointer up afresh after anything that may edit the timeline instead of storing it.
ClipData* ClipQuickWindow::clipFor(int id) const
{
    if (!timeline || id == 0)
        return nullptr;
    ClipItem* item = timeline->clipItemForId(id);
    return item ? item->clip : nullptr;
}

// With a main window its colour list decides alone, and a track outside the list gives an invalid
// colour. The timeline's host is asked when there is no main window. refreshCanvas and
// refreshCards put the theme's accent in place of an invalid colour for their dots.
QColor ClipQuickWindow::colourFor(const ClipData& clip) const
{
    if (mainWindow) {
        if (clip.trackIndex >= 0 && clip.trackIndex < mainWindow->trackColors.size())
            return mainWindow->trackColors[clip.trackIndex];
        return {};
    }
    return timeline && timeline->host() ? timeline->host()->trackColor(clip.trackIndex) : QColor();
}

// Entry point for showing a clip, with the other selected clips as companions. Sound stops before
// the ids change, as the playhead belongs to the old clip. The closing call to pruneMissingClips
// hands the new ids to the controls and repaints, and it closes the window if the clip has no item
// on the timeline.
void ClipQuickWindow::setClips(ClipData* clip, const QList<int>& selected)
{
    stopAudition();
    if (!clip || !timeline)
        return;
    // Everything here finds clips by id and reads 0 as none, so a clip without an id is given one
    // first.
    mainId = clip->id != 0 ? clip->id : timeline->assignClipId(clip);
    companions.clear();
    for (int id : selected)
        if (id != 0 && id != mainId && !companions.contains(id))
            companions.append(id);
    // Chopping works on one clip, so several clips force the Edit tab before the Chop button is
    // hidden.
    if (multi() && tab == 1)
        setTab(0);
    chopTab->setVisible(!multi());
    applyMultiLayout();
    // A sampler made for the previous clip would chop the wrong audio. It is let go, and replaced
    // at once if its tab is the one showing.
    if (chopperId != 0 && chopperClipId != mainId) {
        releaseChopper();
        if (tab == 1)
            ensureChopper();
    }
    pruneMissingClips();
}

// Swaps between the main canvas and the cards. The focused card is kept if its clip is still in
// the selection, otherwise focus returns to the main clip. The window grows to 620 pixels for the
// cards but is not shrunk again for a single clip.
void ClipQuickWindow::applyMultiLayout()
{
    mainCanvas->setVisible(!multi());
    cardSection->setVisible(multi());
    if (!multi()) {
        focusedId = 0;
        return;
    }
    if (!clipIds().contains(focusedId)) {
        if (auditionCanvas == focusCanvas)
            stopAudition();
        focusedId = mainId;
    }
    if (height() < 620)
        resize(width(), 620);
}

// Collects the ids of other clips that play the same stretch of the same file. Windows are
// compared after sourceWindow has filled in missing lengths, so in an 8 s file starting at 2 s a
// stored length of 0 matches one of 6. A clip without a file has no twins.
void ClipQuickWindow::findTwins()
{
    twins.clear();
    const ClipData* c = clipFor(mainId);
    if (!c || c->filePath.isEmpty())
        return;
    const double window = sourceWindow(*c);
    // The timeline needs no check here: clipFor has returned a clip, which it cannot do without
    // one.
    for (const ClipItem* item : timeline->clipItems()) {
        if (!item || !item->clip || item->clip->id == mainId)
            continue;
        const ClipData& o = *item->clip;
        if (o.filePath == c->filePath && o.reversed == c->reversed && o.warp.isActive() == c->warp.isActive()
            && std::abs(o.sourceWindowStartSeconds - c->sourceWindowStartSeconds) <= 1e-6
            && std::abs(sourceWindow(o) - window) <= 1e-6
            && std::abs(o.clipLengthSeconds - c->clipLengthSeconds) <= 1e-6)
            twins.append(o.id);
    }
}

// Brings the window into line with the timeline after clips may have gone. Losing the main clip
// closes the window, while lost companions are dropped and the layout is chosen again, as a single
// clip may remain.
void ClipQuickWindow::pruneMissingClips()
{
    if (!clipFor(mainId)) {
        close();
        return;
    }
    findTwins();
    const qsizetype had = companions.size();
    companions.removeIf([this](int id) { return !clipFor(id); });
    if (companions.size() != had) {
        chopTab->setVisible(!multi());
        applyMultiLayout();
    }
    if (controls->clipId != mainId)
        controls->setClipId(mainId);
    // An unchanged companion list still needs a refresh, because the clip's own values may have
    // been edited elsewhere.
    if (controls->linkedClipIds == companions)
        controls->refreshFromClip();
    else
        controls->setLinkedClips(companions);
    refreshCanvas();
}

// Repaints everything from the main clip's current state. With several clips it stops after the
// cards, since the main canvas is hidden then.
void ClipQuickWindow::refreshCanvas()
{
    ClipData* clip = clipFor(mainId);
    if (!clip || !mainCanvas)
        return;
    const QString title = multi() ? QStringLiteral("%1 audio clips").arg(clipIds().size()) : clipTitle(*clip);
    setWindowTitle(title);
    titleLabel->setText(title);
    const QColor colour = colourFor(*clip);
    refreshOverview(*clip, colour);
    if (multi()) {
        refreshInfoLine();
        refreshCards();
        return;
    }
    refreshInfoLine();
    swatch->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 2px; }")
                              .arg((colour.isValid() ? colour : currentPalette()[PaletteRole::accent]).name()));
    const QString wave = colour.isValid() ? ClipPitchView::noteColour(colour).name() : QString();
    // Passes the track colour to the chop page as a dynamic property, or as an empty string
    // without a valid colour. It is written on a real change alone, as Qt sends an event for each
    // setProperty call on a dynamic property.
    if (chopPage->property("mvpWaveColor").toString() != wave)
        chopPage->setProperty("mvpWaveColor", wave);
    mainCanvas->setWaveform(clip->playingAudio.pcm, std::max(1, int(clip->channels)), std::max(1, int(clip->sampleRate)),
                            itemPeaks(timeline, mainId), clip->clipLengthSeconds, colour);
    mainCanvas->setClipRange(0.0, -1.0);
    mainCanvas->setLevels(controls->levelsInClipTime(), true);
    controls->showSoundsOn(mainCanvas);
    if (mainCanvas->soundPieces.empty()) {
        // The answer may come after this window has closed or changed to several clips, so the
        // callback holds a guarded pointer and checks both before drawing.
        QPointer<ClipQuickWindow> self(this);
        controls->requestSounds([self] {
            if (!self || !self->mainCanvas || !self->controls || self->multi())
                return;
            self->controls->showSoundsOn(self->mainCanvas);
        });
    }
    mainCanvas->setBeatGrid(gridOf(controls->beatGrid()));
    mainCanvas->setBeatMarkers({}, false);
}

// Shows the whole file with the clip's part marked, for a single clip with at least two source
// samples.
void ClipQuickWindow::refreshOverview(const ClipData& clip, const QColor& colour)
{
    const bool shown = !multi() && clip.sourceAudio.samples().size() >= 2;
    overview->setVisible(shown);
    overviewRule->setVisible(shown);
    if (!shown)
        return;
    // The waveform is loaded again when the audio or colour differs from the last one drawn.
    // Dragging an edge comes through here as well and then moves just the range below.
    if (overviewBuffer != clip.sourceAudio.pcm || overviewColour != colour) {
        overview->setWaveform(clip.sourceAudio.pcm, std::max(1, int(clip.channels)), std::max(1, int(clip.sampleRate)),
                              {}, clipFileDuration(clip), colour);
        overviewBuffer = clip.sourceAudio.pcm;
        overviewColour = colour;
    }
    overview->setClipRange(clip.sourceWindowStartSeconds, clip.sourceWindowStartSeconds + sourceWindow(clip));
}

void ClipQuickWindow::refreshInfoLine()
{
    const ClipData* clip = clipFor(mainId);
    if (!clip || !infoLine)
        return;
    QString text = multi() ? QStringLiteral("Every change applies to all %1").arg(clipIds().size())
                           : clipInfoLine(*clip, timeline);
    // A negative value means no render is pending, and zero means one is waiting without progress
    // to show. 0.456 is written as 45%, since the fraction is cut off.
    const double progress = controls->pendingRenderProgress();
    const bool rendering = progress >= 0.0;
    if (rendering)
        text += progress > 0.0 ? QStringLiteral("   Rendering %1%").arg(int(progress * 100.0))
                               : QStringLiteral("   Rendering...");
    if (infoLine->text() != text)
        infoLine->setText(text);
    // The style is applied when rendering starts or ends, not on each progress step.
    if (rendering != showingProgress) {
        showingProgress = rendering;
        applyThemeTemplate(infoLine, rendering ? QStringLiteral("QLabel { color: ${accentBright}; background: transparent; }")
                                               : QStringLiteral("QLabel { color: ${textMuted}; background: transparent; }"));
    }
}

// Rebuilds the card list, then fills the panel below from the focused clip. Ids without a clip are
// skipped, and if the focused clip is gone the panel is left as it was.
void ClipQuickWindow::refreshCards()
{
    QList<ClipCard> list;
    for (int id : clipIds()) {
        const ClipData* c = clipFor(id);
        if (!c)
            continue;
        const std::vector<float> peaks = itemPeaks(timeline, id);
        list.append({ id, clipName(*c), formatClipDuration(c->clipLengthSeconds), colourFor(*c),
                      QList<float>(peaks.begin(), peaks.end()) });
    }
    cardStrip->setCards(list);
    if (cardStrip->focusedId != focusedId)
        cardStrip->setFocusedId(focusedId);
    const ClipData* f = clipFor(focusedId);
    if (!f)
        return;
    const QColor colour = colourFor(*f);
    colourDot->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 2px; }")
                                 .arg((colour.isValid() ? colour : currentPalette()[PaletteRole::accent]).name()));
    nameLabel->setText(clipName(*f));
    QString track = mainWindow ? mainWindow->trackName(f->trackIndex) : QString();
    if (track.isEmpty())
        track = QStringLiteral("Track %1").arg(f->trackIndex + 1);
    // All three values go into one arg call, so a track name that itself contains "%2" is not
    // taken for a placeholder.
    infoLabel->setText(QStringLiteral("%1 %2 %3 %2 click to hear").arg(track, kMiddleDot,
                                                                         formatClipDuration(f->clipLengthSeconds)));
    focusCanvas->setWaveform(f->playingAudio.pcm, std::max(1, int(f->channels)), std::max(1, int(f->sampleRate)),
                             itemPeaks(timeline, focusedId), f->clipLengthSeconds, colour);
    focusCanvas->setClipRange(0.0, -1.0);
    ClipWaveformCanvas::GridModel grid;
    if (timeline)
        grid = { true, f->timelinePositionSeconds, timeline->tempoMap(), timeline->meterMap() };
    focusCanvas->setBeatGrid(grid);
    focusCanvas->setBeatMarkers({}, false);
    focusCanvas->setLevels(clipLevelsInClipTime(*f), false);
}

// Choosing the focused card again returns early and leaves its sound playing. A new one stops the
// sound first, or the playhead would run across a different clip's waveform.
void ClipQuickWindow::focusClip(int id)
{
    if (id == focusedId)
        return;
    if (auditionCanvas == focusCanvas)
        stopAudition();
    focusedId = id;
    refreshCards();
}

// One click on a silent canvas starts the sound and the next stops it, wherever it lands. A jump
// starts again from the new position, and a click on another canvas moves playback there.
void ClipQuickWindow::clickToHear(int clipId, ClipWaveformCanvas* canvas, double seconds, bool jump)
{
    if (jump || auditionCanvas != canvas)
        auditionClip(clipId, canvas, seconds);
    else
        stopAudition();
}

void ClipQuickWindow::auditionClip(int clipId, ClipWaveformCanvas* canvas, double seconds)
{
    const ClipData* c = clipFor(clipId);
    if (!c || !canvas || c->playingAudio.samples().empty())
        return;
    const std::vector<float> audio = c->processedSamples(true, true);
    const int ch = std::max(1, int(c->channels));
    const double rate = std::max(1, int(c->sampleRate)) * std::max(morvellan::Clip::pitchRatio(*c), 1e-6);
    const qint64 frames = qint64(audio.size()) / ch;
    // A click at the very start of an unscrolled view plays from the top.
    if (canvas->viewStart <= 0.0 && seconds < canvas->visibleSpan() * 0.01)
        seconds = 0.0;
    const qint64 from = std::clamp<qint64>(qint64(std::max(seconds, 0.0) * rate), 0, frames);
    // The old audition must end before the new audio is loaded, because stopAudition stops the
    // shared preview and clears auditionCanvas, which is set again below.
    if (auditionCanvas)
        stopAudition();
    // The offset is multiplied by the channel count as samples are interleaved. With fewer than
    // two frames left nothing is loaded, and the timer ends the audition when it finds no preview
    // playing.
    if (frames - from > 1 && engine::loadPreview(audio.data() + from * ch, int(frames - from), ch, std::round(rate)))
        engine::seekPreview(0.0);
    auditionCanvas = canvas;
    auditionStart = double(from) / rate;
    canvas->setPlayheadSeconds(auditionStart);
    auditionTimer->start();
}

// Does nothing unless this window started an audition, so callers need not check first, and a
// preview begun elsewhere is left alone.
void ClipQuickWindow::stopAudition()
{
    if (!auditionCanvas)
        return;
    engine::stopPreview();
    auditionCanvas->setPlayheadSeconds(-1.0);
    if (overview->isVisible())
        overview->setPlayheadSeconds(-1.0);
    auditionCanvas = nullptr;
    auditionTimer->stop();
}

// Switches pages and brings the whole title bar into line. If the sampler cannot be made, the
// window falls back to the Edit tab.
void ClipQuickWindow::setTab(int index)
{
    bool chop = index == 1;
    if (chop) {
        stopAudition();
        chop = ensureChopper();
    }
    tab = chop ? 1 : 0;
    pages->setCurrentIndex(tab);
    // Widens the window so that the sampler's editor fits, with two pixels to spare. It is not
    // narrowed again on the way back.
    if (chop && chopperEditor && width() < chopperEditor->minimumWidth() + 2)
        resize(chopperEditor->minimumWidth() + 2, height());
    // A click has already flipped the checkable button by now, so both are set explicitly.
    // Otherwise clicking the current tab would leave it unchecked, and a refused Chop would stay
    // lit.
    editTab->setChecked(!chop);
    chopTab->setChecked(chop);
    swatch->setVisible(!chop);
    infoLine->setVisible(!chop);
    refreshCopiesButton(copiesButton, controls, chop ? 0 : mainId);
    openButton->setText(chop ? QStringLiteral("Open in Sampler") : QStringLiteral("Open in Editor"));
    openButton->setToolTip(chop ? kChopTip : kEditTip);
}

// Makes the sampler for the main clip unless a matching one is still there. False means none could
// be made, and setTab then stays on Edit. An editor that has been destroyed elsewhere counts as
// missing and leads to a new sampler.
bool ClipQuickWindow::ensureChopper()
{
    if (chopperId != 0 && chopperClipId == mainId && chopperEditor)
        return true;
    releaseChopper();
    const ClipData* c = clipFor(mainId);
    if (!c || !mainWindow)
        return false;
    if (c->filePath.isEmpty()) {
        const QString text = QStringLiteral("This clip has no audio file to chop yet");
        mainWindow->flashStatus(text);
        mainWindow->showToast(text, 4500);
        return false;
    }
    // The sampler gets the clip's part of the file, not the whole of it, with a negative start
    // raised to zero.
    const double start = std::max(0.0, c->sourceWindowStartSeconds);
    const MainWindow::ChopSampler made = mainWindow->createChopSampler(c->filePath, start, sourceWindow(*c), chopPage);
    if (made.id <= 0 || !made.editor)
        return false;
    chopperId = made.id;
    chopperClipId = mainId;
    chopperEditor = made.editor;
    chopPage->layout()->addWidget(made.editor);
    made.editor->show();
    return true;
}

// Can be called at any time, even with no sampler. The main window takes back both sampler and
// editor; without a main window just the editor widget is deleted here.
void ClipQuickWindow::releaseChopper()
{
    if (chopperId != 0) {
        // The id is cleared before the call out, so a nested call to this method finds nothing
        // left to release.
        const std::int32_t id = std::exchange(chopperId, 0);
        chopperClipId = 0;
        if (mainWindow)
            mainWindow->releaseChopSampler(id, chopperEditor);
        else
            delete chopperEditor.data();
    }
    chopperEditor = nullptr;
}

// Hiding ends everything temporary: sound, an unfinished edit and the sampler. Returning to the
// Edit tab afterwards means the window does not reopen on a chop page with no editor in it.
void ClipQuickWindow::hideEvent(QHideEvent* event)
{
    stopAudition();
    // A gesture still open has changed the clip already: record it now.
    if (controls && controls->editOpen)
        controls->commitEdit(controls->undoText);
    releaseChopper();
    if (tab != 0)
        setTab(0);
    DawToolWindow::hideEvent(event);
}
