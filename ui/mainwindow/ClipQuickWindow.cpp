/*
 * Builds the quick window's widgets and connects them through callbacks. Edits made on the
 * canvases go to the controls, which report new levels and lengths back to be shown. The preview
 * state is shared: playingCanvas names the canvas that owns the preview, and playFrom, stopPreview
 * and focusCard keep it in step with the playheads. Clips are looked up by id in the timeline on
 * each use, so a clip that has gone is simply not found.
 */
#include "ui/mainwindow/ClipQuickWindow.h"

#include "model/ClipData.h"
#include "ui/editors/clipeditor/ClipEditControls.h"
#include "ui/editors/clipeditor/ClipQuickParts.h"
#include "ui/editors/clipeditor/ClipWaveformCanvas.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/UiFonts.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// The layout installs itself on the widget and belongs to it. Call this once per widget, since Qt
// refuses a second layout.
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
    // The style sheets set in the constructor find the line by this name; renaming it loses its
    // colour.
    r->setObjectName(QStringLiteral("ClipQuickRule"));
    r->setFixedHeight(1);
    return r;
}

} // namespace

ClipQuickWindow::ClipQuickWindow(TimelineView* timelineView, MainWindow* window, QWidget* parent)
    : DawToolWindow(QStringLiteral("Audio Clip"), parent)
    , timeline(timelineView)
    , mainWindow(window)
{
    setResizable(true);
    resize(840, 480);
    setMinimumSize(824, 400);
    buildTitleBar();

    body = new QWidget(content);
    // Several containers share this object name so that one style rule paints them all.
    body->setObjectName(QStringLiteral("ClipQuickBody"));
    content->layout()->addWidget(body);
    pages = new QStackedWidget(body);
    column(body)->addWidget(pages, 1);

    editorPage = new QWidget(pages);
    editorPage->setObjectName(QStringLiteral("ClipQuickBody"));
    auto* page = column(editorPage);
    overview = new ClipWaveformCanvas(editorPage);
    overview->setFixedHeight(62);
    overview->windowEditMode = true; // the two edges are dragged
    overview->setMouseTracking(true);
    overview->setToolTip(QStringLiteral("The whole file. Drag the two edges to choose where the clip starts and ends.\n"
                                        "Double-click an edge to put it back at the end of the file. Ctrl+wheel zooms in."));
    page->addWidget(overview);
    page->addWidget(rule(editorPage));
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
    // Qt no longer clears the background before painting, so the strip has to cover its whole area
    // itself.
    cardStrip->setAttribute(Qt::WA_OpaquePaintEvent);
    cards->addWidget(cardStrip);
    auto* holder = new QWidget(cardSection);
    auto* around = new QVBoxLayout(holder);
    around->setContentsMargins(12, 2, 12, 12);
    around->setSpacing(0);
    focusFrame = new QFrame(holder);
    focusFrame->setObjectName(QStringLiteral("ClipQuickFocus"));
    auto* focus = new QVBoxLayout(focusFrame);
    // One pixel on each side keeps the contents off the frame's border, which the style sheet
    // draws one pixel wide.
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
    // The stretch gives the name all spare width and pushes the info text to the right edge.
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
    // While hidden it takes no space and the main canvas gets all the spare height; once shown,
    // the two share it through their equal stretch.
    cardSection->hide();

    page->addWidget(rule(editorPage));
    controls = new ClipEditControls(timeline, mainWindow, 1, editorPage);
    page->addWidget(controls);
    pages->addWidget(editorPage);

    emptyPage = new QWidget(pages);
    emptyPage->setObjectName(QStringLiteral("ClipQuickBody"));
    column(emptyPage);
    pages->addWidget(emptyPage);
    pages->setCurrentWidget(editorPage);

    // This sheet alone styles the focus frame. The one on body repeats the other two rules for
    // widgets outside the editor page, such as the empty page.
    applyThemeTemplate(editorPage, QStringLiteral(
        "#ClipQuickBody { background: ${panelBg}; }#ClipQuickRule { background: ${border}; border: none; }"
        "#ClipQuickFocus { background: ${workspaceBg}; border: 1px solid ${borderSubtle}; border-radius: 10px; }"));
    applyThemeTemplate(body, QStringLiteral(
        "#ClipQuickBody { background: ${panelBg}; }#ClipQuickRule { background: ${border}; border: none; }"));

    // Wiring.
    overview->onRangeChanged = [this](double start, double end) {
        controls->applyClipRange(start, end);
        refreshCanvas();
    };
    // A click starts the preview unless this canvas already owns it, in which case it stops. A
    // click at 2.0 s starts there and the next plain click stops, while one with jump set moves
    // the playhead instead.
    mainCanvas->onClicked = [this](double seconds, bool jump) {
        if (jump || playingCanvas != mainCanvas)
            playFrom(shownClip, mainCanvas, seconds);
        else
            stopPreview();
    };
    cardStrip->onCurrentChanged = [this](int card) { focusCard(card); };
    cardStrip->onActivated = [this](int card) {
        // Focus has to change first: focusCard stops a preview on the focus canvas, so the other
        // order would end the one just started.
        focusCard(card);
        playFrom(card, focusCanvas, 0.0);
    };
    focusCanvas->onClicked = [this](double seconds, bool jump) {
        if (jump || playingCanvas != focusCanvas)
            playFrom(focusedCard, focusCanvas, seconds);
        else
            stopPreview();
    };
    controls->onChanged = [this] { refreshCanvas(); };
    mainCanvas->onLevelOnRange = [this](double start, double end, double gainDb, bool commit) {
        controls->setLevelOnRange(start, end, gainDb, commit);
    };
    mainCanvas->onLevelShape = [this](double start, double end, double gainDb, double fadeIn, double fadeOut,
                                      bool commit) { controls->setLevelShape(start, end, gainDb, fadeIn, fadeOut, commit); };
    mainCanvas->onCopyLevels = [this](double start, double end, double newStart, bool) {
        controls->copyLevels(start, end, newStart);
    };
    mainCanvas->onSplit = [this](double start, double end) {
        // The playhead refers to the clip before the cut, so it is cleared before the clip
        // changes.
        stopPreview();
        controls->splitClip(start, end);
    };
    mainCanvas->onLevelsMany = [this](const QList<cliplevel::Level>& levels, bool commit) {
        controls->setLevelsMany(levels, commit);
    };
    controls->onLevelsChanged = [this] {
        // Either hold flag keeps the levels on the canvas, whereas the length below waits for
        // holdLength alone.
        if (!holdLength && !holdEdits)
            mainCanvas->setLevels(controls->levelsInClipTime(), true);
    };
    controls->onAuditionPosition = [this](double seconds) {
        mainCanvas->setPlayheadSeconds(seconds);
        // A negative position stands for no playhead, so it must not mark the preview as running.
        if (seconds >= 0)
            playing = true;
    };
    controls->onLengthChanged = [this](double seconds) {
        if (!holdLength)
            mainCanvas->setLength(seconds);
        // The focused card can be another clip than the one that changed, so its length is looked
        // up instead of taken from the argument.
        double focusedLength = 0.0;
        if (focusedCard >= 0 && clipLength(focusedCard, focusedLength))
            focusCanvas->setLength(focusedLength);
        refreshStatus();
    };
}

void ClipQuickWindow::hideEvent(QHideEvent* event)
{
    // A gesture still open has changed the clip already: record it now.
    if (controls && controls->editOpen)
        controls->commitEdit(controls->undoText);
    DawToolWindow::hideEvent(event);
}

void ClipQuickWindow::buildTitleBar()
{
    titleLabel->setText(QStringLiteral("Audio Clip"));
}

void ClipQuickWindow::refreshCanvas()
{
    ++refreshes;
    double length = 0.0;
    // Without a shown clip, or when its id is no longer in the timeline, the canvas keeps its last
    // length.
    if (shownClip >= 0 && clipLength(shownClip, length) && !holdLength)
        mainCanvas->setLength(length);
    refreshStatus();
}

void ClipQuickWindow::playFrom(int clipId, ClipWaveformCanvas* canvas, double seconds)
{
    // An id of -1 means that no clip is shown or focused, and the click is dropped without
    // disturbing a running preview.
    if (clipId < 0 || !canvas)
        return;
    // Just one canvas may show a playhead, so the previous owner's is hidden before the new one
    // takes over.
    if (playingCanvas && playingCanvas != canvas)
        playingCanvas->setPlayheadSeconds(-1.0);
    playingCanvas = canvas;
    playing = true;
    canvas->setPlayheadSeconds(seconds);
}

void ClipQuickWindow::stopPreview()
{
    // Both canvases are cleared, not just playingCanvas, because onAuditionPosition can set the
    // main canvas's playhead without making it the owner.
    for (ClipWaveformCanvas* c : { mainCanvas, focusCanvas })
        c->setPlayheadSeconds(-1.0);
    playingCanvas = nullptr;
    playing = false;
}

// Fills the focus header from the clip whose id matches focusedCard.
void ClipQuickWindow::refreshFocus()
{
    if (focusedCard < 0) {
        nameLabel->clear();
        infoLabel->clear();
        return;
    }
    if (timeline) {
        for (const ClipItem* item : timeline->clipItems()) {
            if (item && item->clip && item->clip->id == focusedCard) {
                nameLabel->setText(item->clip->name);
                // Track indexes start at 0, so index 0 reads "Track 1".
                infoLabel->setText(QStringLiteral("Track %1").arg(item->clip->trackIndex + 1));
                return;
            }
        }
    }
    // Reached when the clip isn't in the timeline or there is no timeline; clearing keeps the old
    // clip's name from lingering.
    nameLabel->clear();
    infoLabel->clear();
}

void ClipQuickWindow::refreshStatus()
{
}

void ClipQuickWindow::focusCard(int clipId)
{
    // Focusing the same card again changes nothing, not even the labels; after a rename call
    // refreshFocus directly.
    if (clipId == focusedCard)
        return;
    // The focus canvas would otherwise show a playhead that belongs to the previous card. A
    // preview on the main canvas carries on.
    if (playingCanvas == focusCanvas)
        stopPreview();
    // Must be stored before refreshFocus, which reads it.
    focusedCard = clipId;
    refreshFocus();
}

// On failure seconds is left untouched, so callers must check the result before using it.
bool ClipQuickWindow::clipLength(int clipId, double& seconds) const
{
    if (!timeline)
        return false;
    for (const ClipItem* item : timeline->clipItems()) {
        if (item && item->clip && item->clip->id == clipId) {
            seconds = item->clip->clipLengthSeconds;
            return true;
        }
    }
    return false;
}
