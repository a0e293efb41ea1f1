// The piano roll's core: zoom and row height, resizing, the loop region, the
// playhead and seeking, the event lane's visibility and height, the warning
// and empty-roll labels, the instrument-window button and the grid's host.
#include "ui/pianoroll/PianoRollView.h"

#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "model/ArticulationMap.h"
#include "model/ClipData.h"
#include "ui/pianoroll/PianoRollHost.h"
#include "ui/pianoroll/NoteDecorations.h"
#include "ui/pianoroll/PianoRollChildren.h"
#include "ui/pianoroll/RollHeaderWidgets.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/UiFonts.h"
#include "ui/timeline/TrackHeightBox.h"

#include <QComboBox>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

/** Equal when |a - b| x 10^12 <= min(|a|, |b|). */
bool fuzzy(double a, double b)
{
    // The tolerance is relative, so against 0 nothing but an exact 0 is equal. Callers whose
    // values may be 0 add 1 to both sides: 0 and 1e-15 differ here, while 1 and 1 + 1e-15 are
    // equal.
    return std::abs(a - b) * 1e12 <= std::min(std::abs(a), std::abs(b));
}

} // namespace

// ---- hooks the window fills ----

void PianoRollView::installMidiFxHooks(std::function<void()> apply, std::function<bool()> hasActive)
{
    applyMidiFx = std::move(apply);
    hasActiveMidiFx = std::move(hasActive);
}

void PianoRollView::installInstrumentCheck(std::function<bool(int)> loaded)
{
    isInstrumentLoaded = std::move(loaded);
}

// The combo box must exist by now, as it is refilled at once from the new hooks.
void PianoRollView::installArticulationHooks(std::function<const artic::Map*(int)> mapFor,
                                             std::function<void()> openSetup, std::function<bool()> has)
{
    articulationMapFor = std::move(mapFor);
    openArticulationSetup = std::move(openSetup);
    hasInstrument = std::move(has);
    rebuildArticulationCombo();
}

// Brings the articulation list, the lane box's entry and the grid's brush in line with the current
// instrument. It has to run again whenever the instrument or its map changes.
void PianoRollView::rebuildArticulationCombo()
{
    articulationCombo->clear();
    const artic::Map* map = articulationMapFor ? articulationMapFor(instrumentId) : nullptr;
    if (map)
        for (const artic::Item& item : map->items)
            articulationCombo->addItem(item.name);

    // The lane box offers "Articulation" exactly while the instrument has a map or key switches.
    const bool wanted = map || (instrumentHasKeySwitches && instrumentHasKeySwitches());
    // findData gives -1 for a missing entry. The -2 stands for no box at all and keeps both
    // branches below from touching a null pointer.
    const int i = laneParamBox ? laneParamBox->findData(PianoRollEventLane::kPlayModes) : -2;
    if (wanted && i == -1) {
        const QSignalBlocker block(laneParamBox);
        laneParamBox->insertSeparator(laneParamBox->count());
        laneParamBox->addItem(QStringLiteral("Articulation"), PianoRollEventLane::kPlayModes);
    } else if (!wanted && i >= 0) {
        // Read before the removal, which shifts the index.
        const int current = laneParamBox->currentIndex();
        {
            const QSignalBlocker block(laneParamBox);
            laneParamBox->removeItem(i);
            // A separator carries no user data, so an invalid value just before the entry marks
            // the separator added along with it. With the separator at 5 and the entry at 6, both
            // go, the later one first so that the index still holds.
            if (i > 0 && !laneParamBox->itemData(i - 1, Qt::UserRole).isValid())
                laneParamBox->removeItem(i - 1);
            if (i == current)
                laneParamBox->setCurrentIndex(0);
        }
        // The blocker kept the box silent, so the lane has to be told directly that its parameter
        // is gone.
        if (i == current && eventLane)
            eventLane->setParameter(PianoRollEventLane::kVelocity);
    }
    if (!grid)
        return;
    if (!map) {
        grid->setNewNoteArticulation(0);
        grid->update();
    }
    const int brush = grid->brushArticulation();
    // A brush of -1 means none is chosen. One whose id the new map lacks is dropped, and 0 counts
    // as unknown too.
    if (brush >= 0) {
        const bool known = map && brush > 0
            && std::any_of(map->items.begin(), map->items.end(), [brush](const artic::Item& it) { return it.id == brush; });
        if (!known)
            grid->setBrushArticulation(-1);
    }
    grid->update();
    repaintEventLane();
}

// Returns true if there was a brush to drop, so the caller can tell whether the call had any
// effect.
bool PianoRollView::clearChosenArticulation()
{
    if (!grid || grid->brushArticulation() < 0)
        return false;
    grid->setBrushArticulation(-1);
    grid->setHighlightedArticulation(-1);
    grid->update();
    repaintEventLane();
    return true;
}

// ---- zoom ----

void PianoRollView::setZoom(double pixelsPerStep, double rows)
{
    // Stores both values before the children are updated, since applyZoomToChildren reads them
    // from the members. The signal goes out once grid, ruler and lanes have the new scale.
    pxPerStep = pixelsPerStep;
    rowHeight = rows;
    applyZoomToChildren();
    if (extendBar)
        extendBar->syncRange();
    if (ruler)
        ruler->update();
    if (eventLane)
        eventLane->update();
    if (effectsStrip)
        effectsStrip->update();
    emit zoomChanged();
    if (rowHeightBox)
        rowHeightBox->update();
}

void PianoRollView::applyZoomToChildren()
{
    if (grid)
        grid->setZoom(pxPerStep, rowHeight);
    // A purely horizontal zoom ends here, which spares the keyboard a new layout.
    if (fuzzy(rowHeight, appliedRowHeight) || !keyboard)
        return;
    appliedRowHeight = rowHeight;
    keyboard->setKeyHeight(std::max(rowHeight, 1.0));
    // The 128 keys need 128 rows: at row height 10 that is 1280 pixels. Below 3.75 the minimum of
    // 480 takes over.
    const int h = int(std::max(rowHeight * 128, 480.0));
    keyboard->setMinimumHeight(h);
    keyboard->resize(keyboard->width(), h);
}

// Changes the row height while keeping the pitch in the middle of the viewport where it is.
// Heights are held to 10 to 56 pixels.
void PianoRollView::setRowHeight(int pixels)
{
    if (!grid || !gridArea)
        return;
    const double target = std::clamp(pixels, 10, 56);
    if (fuzzy(target, rowHeight)) {
        rowHeightBox->update();
        return;
    }
    const double oldRow = rowHeight;
    const int v = gridArea->verticalScrollBar()->value();
    const double half = gridArea->viewport()->height() * 0.5;
    grid->setZoom(pxPerStep, target);
    // Takes over what the grid kept instead of the requested value, so view and grid agree if the
    // grid adjusted it.
    setZoom(grid->pixelsPerStep(), grid->rowHeight());
    const double half2 = gridArea->viewport()->height() * 0.5;
    // The middle lies (half + v) / oldRow rows down; that row times the new height, less half the
    // viewport, is the new scroll value. With v 400, a 400 pixel viewport and rows going from 20
    // to 30, this gives 1.5 x 600 - 200 = 700, and row 30 stays in the middle.
    gridArea->verticalScrollBar()->setValue(int(std::lround(grid->rowHeight() / oldRow * (half + v) - half2)));
    rowHeightBox->update();
}

void PianoRollView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateEmptyHint();
    layoutWarningLabel();
    // Zooming the grid can lead to another resize, and the guard stops that from recursing. The
    // labels are placed before it, so they follow a nested resize as well.
    if (resizeGuard)
        return;
    resizeGuard = true;
    if (grid)
        grid->setZoom(pxPerStep, rowHeight);
    resizeGuard = false;
}

void PianoRollView::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.fillRect(event->rect(), currentPalette()[PaletteRole::panelBg]);
}

int PianoRollView::viewportWidth()
{
    return gridArea ? gridArea->viewport()->width() : 0;
}

// ---- loop, playhead, seeking ----

void PianoRollView::setLoopRange(double a, double b)
{
    // The ends may come in either order and are cut at 0: 12 and -4 give the range 0 to 12.
    // Whether the loop is switched on is left alone.
    const double start = std::max(std::min(a, b), 0.0);
    const double end = std::max(std::max(a, b), 0.0);
    if (fuzzy(1 + start, 1 + loopStartSteps) && fuzzy(1 + end, 1 + loopEndSteps))
        return;
    loopStartSteps = start;
    loopEndSteps = end;
    emit loopRegionChanged();
    if (ruler)
        ruler->update();
    if (grid)
        grid->update();
}

void PianoRollView::clearLoop()
{
    // With the loop off and its range empty there is nothing to clear, so listeners get no signal.
    if (!loopOn && !(loopStartSteps < loopEndSteps))
        return;
    loopStartSteps = 0.0;
    loopEndSteps = 0.0;
    loopOn = false;
    emit loopRegionChanged();
    if (ruler)
        ruler->update();
    if (grid)
        grid->update();
}

// Passes the position on to the grid each time, but repaints ruler and lane just when position,
// length or visibility differ. The comparison must come before the members are overwritten.
void PianoRollView::setPlayhead(double seconds, bool visible, double lengthSeconds, bool wrap)
{
    const bool changed = visible != playheadVisible || !fuzzy(1 + seconds, 1 + playheadSeconds)
                         || !fuzzy(1 + lengthSeconds, 1 + playheadLengthSeconds);
    const bool lane = eventLane && laneVisible;
    // The old x has to be fetched before the grid moves its playhead, or the old line would stay
    // painted in the lane.
    const double oldX = lane && grid ? grid->playheadX() : -1.0;
    playheadSeconds = seconds;
    playheadLengthSeconds = lengthSeconds;
    playheadVisible = visible;
    if (grid)
        grid->setPlayhead(seconds, visible, wrap, lengthSeconds);
    if (!changed)
        return;
    if (ruler)
        ruler->update();
    if (lane && grid && gridArea) {
        const int h = gridArea->horizontalScrollBar()->value();
        // Repaints two strips 7 pixels wide, at the old and the new line, instead of the whole
        // lane. Grid x less the scroll offset is lane x: 500 with scroll 200 repaints 297 to 303.
        // A negative x is skipped.
        for (const double x : {oldX, grid->playheadX()})
            if (x >= 0)
                eventLane->update(QRect(int(x) - h - 3, 0, 7, eventLane->height()));
    }
}

double PianoRollView::stepSeconds() const
{
    if (window)
        return window->patternStepSeconds();
    // Without a host this assumes 120 beats a minute and four steps to a beat, which is 0.125
    // seconds a step.
    return 60.0 / 120.0 * 0.25;
}

// The result is above zero in every case, so callers can use it as a length without checking. No
// clip, or a length of zero or less, gives 256.
int PianoRollView::patternLengthSteps() const
{
    if (!clip)
        return 256;
    const int n = window ? window->clipLengthSteps(*clip) : clip->patternSteps;
    return n > 0 ? n : 256;
}

double PianoRollView::patternLengthSeconds()
{
    return patternLengthSteps() * stepSeconds();
}

// Takes a step on the view's axis, limits it to the grid's extent and moves either the song or the
// pattern there.
void PianoRollView::seekToStep(double step)
{
    if (!window || !clip || !grid)
        return;
    const double s = std::clamp(step, 0.0, double(std::max(grid->gridExtent(), 1)));
    if (inContext) {
        window->seekSongToStep(s);
        // The song seeks on the song axis, but the playhead counts from the clip's start: step 70
        // with origin 64 puts it 6 steps in.
        setPlayhead((s - contextOrigin) * stepSeconds(), true, patternLengthSeconds(), false);
        return;
    }
    double patternStep = 0.0;
    // The host fills patternStep when it can map the position into the song. If it declines, the
    // pattern position is set instead.
    if (window->rollRulerSeeksSong() && window->seekToPatternPosition(clip, s, &patternStep)) {
        setPlayhead(stepSeconds() * patternStep, true, patternLengthSeconds(), false);
        return;
    }
    window->setPlayAt(s, true);
}

// ---- event lane ----

void PianoRollView::sizeEventLaneInitially()
{
    if (!laneSplitter || !eventLane)
        return;
    // The lane gets 22 percent of the height but at least 64 pixels: a height of 600 gives 132,
    // and 200 gives 64 instead of 44. The value is remembered even while the lane is hidden, so
    // that showing it later has a size to start from.
    const int H = std::max(laneSplitter->height(), 200);
    const int lane = std::max(std::min(int(H * 0.22), H / 2), 64);
    laneHeight = lane;
    if (laneVisible)
        setLaneSizes({H - lane, lane});
    syncLanePanelHeight();
}

// Shows or hides the lane and keeps splitter, panel and button in step. It does not save the
// choice; that is left to onEventLaneButtonToggled.
void PianoRollView::showEventLane(bool visible)
{
    if (!laneSplitter || !eventLane)
        return;
    // The flag alone is not enough, since the widget's own state may differ from it; both must
    // match before the call is skipped.
    if (visible == laneVisible && eventLane->isVisibleTo(laneSplitter) == visible)
        return;
    // Must be read before hiding, so the lane can come back at the height the user gave it.
    if (!visible && eventLane->height() > 0)
        laneHeight = eventLane->height();
    laneVisible = visible;
    eventLane->setVisible(visible);
    if (lanePanel)
        lanePanel->setVisible(visible);
    if (visible) {
        const int H = std::max(laneSplitter->height(), 200);
        // The remembered height is limited to half the splitter: 300 remembered in a height of 500
        // becomes 250.
        const int lane = std::max(std::min(H / 2, laneHeight), 64);
        setLaneSizes({H - lane, lane});
    }
    syncLanePanelHeight();
    if (laneButton && laneButton->isChecked() != visible) {
        // Without the blocker, the button's signal could come back through
        // onEventLaneButtonToggled and save a change the user did not make there.
        const QSignalBlocker block(laneButton);
        laneButton->setChecked(visible);
    }
}

void PianoRollView::onEventLaneButtonToggled(bool checked)
{
    showEventLane(checked);
    // The setting belongs to the undocked roll, so a toggle while docked is not saved, nor is one
    // the lane did not follow. An installed writer takes the place of the settings store.
    if (docked || laneVisible != checked)
        return;
    if (writeLaneSetting) {
        writeLaneSetting(checked);
        return;
    }
    app::openSettings()->setValue(settingskey::pianoRollEventLaneVisibleFullScreen, checked);
}

void PianoRollView::setDocked(bool on)
{
    if (docked == on)
        return;
    docked = on;
    applyWorkflowHeader();
    closeButton->setVisible(on);
    // Docking hides the lane without touching the saved setting, so undocking can restore it from
    // there; with nothing saved the lane is shown.
    if (on)
        showEventLane(false);
    else
        showEventLane(app::openSettings()->value(settingskey::pianoRollEventLaneVisibleFullScreen, true).toBool());
    applyWorkflowHeader();
}

// Labels just the highlighted keys, with the names the grid holds. The keyboard is 78 pixels wide
// without highlights and 174 with them, and its scroll area is kept 24 pixels wider.
void PianoRollView::setKeyboardHighlights(const QSet<int>& keys, const QHash<int, QColor>& colours)
{
    keyboard->setHighlightedKeys(keys, colours);
    QHash<int, QString> labels;
    if (grid)
        for (int key : keys)
            labels.insert(key, grid->keyNames().value(key));
    keyboard->setLaneLabels(labels, colours, false);
    keyboardWidth = keys.isEmpty() ? 78 : 174;
    keyboard->setFixedWidth(keyboardWidth);
    keyboardArea->setMinimumWidth(keyboardWidth + 24);
}

void PianoRollView::setLaneLabels(const QHash<int, QString>& labels, const QHash<int, QColor>& colours, bool lanesOnly)
{
    if (grid)
        grid->setKeyNames(labels);
    QSet<int> keys;
    // Keys with an empty label are not highlighted, so a map of empty labels leaves the keyboard
    // narrow.
    for (auto it = labels.cbegin(); it != labels.cend(); ++it)
        if (!it.value().isEmpty())
            keys.insert(it.key());
    keyboard->setHighlightedKeys(keys, colours);
    keyboard->setLaneLabels(labels, colours, lanesOnly);
    keyboardWidth = keys.isEmpty() ? 78 : 174;
    keyboard->setFixedWidth(keyboardWidth);
    keyboardArea->setMinimumWidth(keyboardWidth + 24);
}

void PianoRollView::setLaneSizes(const QList<int>& sizes)
{
    // Keeps the sizes as requested, since QSplitter may settle on others to respect minimum sizes.
    askedLaneSizes = sizes;
    laneSplitter->setSizes(sizes);
}

// Fixes the panel's height to that of the lane plus the splitter handle, or to 0 while the lane is
// hidden. The guard is needed because setting the height can trigger a layout that calls back in
// here.
void PianoRollView::syncLanePanelHeight()
{
    if (!lanePanel || lanePanelGuard)
        return;
    int h = 0;
    if (laneVisible) {
        // Before its first layout the lane has height 0, and the remembered height stands in for
        // it.
        h = laneSplitter->handleWidth() + (eventLane->height() > 0 ? eventLane->height() : laneHeight);
        const QWidget* parent = lanePanel->parentWidget();
        // Leaves 106 pixels of the parent to the rest: in a parent 300 high, a wanted 250 becomes
        // 194.
        if (parent && parent->height() > 0)
            h = std::min(h, std::max(parent->height() - 106, 0));
    }
    h = std::max(h, 0);
    if (lanePanel->minimumHeight() == h && lanePanel->maximumHeight() == h)
        return;
    lanePanelGuard = true;
    lanePanel->setFixedHeight(h);
    lanePanelGuard = false;
}

void PianoRollView::syncKeyboardSpacer()
{
    if (!keyboardSpacer || !effectsStrip)
        return;
    // isHidden tells whether the strip itself was hidden, so its height counts even while the
    // window is not yet on screen.
    const int h = 44 + (effectsStrip->isHidden() ? 0 : effectsStrip->height());
    if (keyboardSpacer->height() != h || keyboardSpacer->minimumHeight() != h)
        keyboardSpacer->setFixedHeight(h);
}

void PianoRollView::repaintGridRow(int row)
{
    if (!grid)
        return;
    const QRect shown = grid->visibleRegion().boundingRect();
    if (shown.isEmpty())
        return;
    auto toInt = [](double v) { return v >= double(INT_MIN) && v <= double(INT_MAX) ? int(v) : INT_MIN; };
    // Covers the row with a small margin for lines on its edges: row 5 at height 20 repaints from
    // y 99 to 121, across the visible width.
    grid->update(QRect(shown.left(), toInt(row * grid->rowHeight()) - 1, shown.width(), toInt(grid->rowHeight()) + 3));
}

// ---- labels ----

void PianoRollView::setWarning(const QString& text)
{
    if (text == warningText)
        return;
    // Stored first, because layoutWarningLabel reads the text from the member and hides the label
    // when it is empty.
    warningText = text;
    layoutWarningLabel();
}

// Scrolls just far enough to bring a place into view. The step is on the view's axis, so no origin
// is added here, unlike in revealNote. The work waits for the next turn of the event loop, when a
// pending layout can have settled.
void PianoRollView::revealAt(double step, int note)
{
    QPointer<PianoRollView> self(this);
    QTimer::singleShot(0, this, [self, step, note] {
        if (!self || !self->grid || !self->gridArea)
            return;
        const double row = self->grid->rowHeight();
        const int x = int(std::lround(std::max(step, 0.0) * self->grid->pixelsPerStep()));
        // Pitch 127 is the top row, and the half aims at the row's middle: note 60 at row height
        // 20 lies at 67.5 x 20 = 1350.
        const int y = int(std::lround((127 - std::clamp(note, 0, 127) + 0.5) * row));
        self->gridArea->ensureVisible(x, y, 48, int(std::ceil(row * 4)));
    });
}

// Centres the pitch vertically, but scrolls sideways just when the note is out of sight. The step
// is relative to the clip and is shifted by the origin.
void PianoRollView::revealNote(double step, int pitch)
{
    QPointer<PianoRollView> self(this);
    QTimer::singleShot(0, this, [self, step, pitch] {
        if (!self || !self->grid || !self->gridArea)
            return;
        const double row = self->grid->rowHeight();
        QScrollBar* vertical = self->gridArea->verticalScrollBar();
        const int n = std::clamp(pitch, 0, 127);
        // For pitch 60, row height 20 and a viewport 400 high this is 1350 - 200 = 1150, then held
        // within the scroll bar's range.
        vertical->setValue(std::clamp(int((127 - n) * row + row * 0.5) - self->gridArea->viewport()->height() / 2,
                                      vertical->minimum(), vertical->maximum()));
        QScrollBar* horizontal = self->gridArea->horizontalScrollBar();
        const double origin = self->inContext ? self->contextOrigin : 0.0;
        const double x = (std::max(step, 0.0) + origin) * self->grid->pixelsPerStep();
        const int value = horizontal->value();
        // The last 40 pixels at the right count as out of sight; after scrolling, the note sits 40
        // pixels from the left edge.
        if (x < value || x > value + self->gridArea->viewport()->width() - 40) {
            horizontal->setValue(std::clamp(int(x - 40), horizontal->minimum(), horizontal->maximum()));
            if (self->extendBar)
                self->extendBar->syncRange();
            if (self->ruler)
                self->ruler->update();
        }
    });
}

void PianoRollView::setSnap(double snapSteps, double quantizeGrid)
{
    if (!grid)
        return;
    // A snap of 0 turns the quantize grid off too and leaves the default note length alone.
    // Without a quantize value the snap is used: 0.5 gives a grid of 0.5 but a default length of
    // 1, as new notes are not made shorter than a step.
    const double snap = std::max(snapSteps, 0.0);
    grid->setSnap(snap);
    grid->setQuantizeGrid(snap == 0.0 ? 0.0 : quantizeGrid > 0.0 ? quantizeGrid : snap);
    if (snap > 0.0)
        grid->setDefaultNoteLength(std::max(snap, 1.0));
}

void PianoRollView::layoutWarningLabel()
{
    // The label is created with the first warning. Afterwards an empty text still has to pass
    // through here, so that the old label gets hidden.
    if (warningText.isEmpty() && !warningLabel)
        return;
    QWidget* viewport = gridArea->viewport();
    if (!warningLabel) {
        warningLabel = new QLabel(viewport);
        warningLabel->setAlignment(Qt::AlignCenter);
        warningLabel->setWordWrap(true);
        // Mouse events go through the label to the grid beneath it.
        warningLabel->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        warningLabel->setFont(makeUiFont(15, 400, false));
        applyThemeTemplate(warningLabel, QStringLiteral("color: ${textBright}; background: ${panelBg}; border: 1px solid "
                                                        "${danger}; border-radius: 4px; padding: 5px 12px;"));
    }
    warningLabel->setText(warningText);
    warningLabel->setVisible(!warningText.isEmpty());
    if (warningText.isEmpty())
        return;
    // In a viewport 800 wide the label gets the maximum of 520 and starts at x 140.
    const int w = std::clamp(viewport->width() - 32, 200, 520);
    const int h = std::max(warningLabel->heightForWidth(w), 26);
    warningLabel->setGeometry((viewport->width() - w) / 2, 12, w, h);
    warningLabel->raise();
}

void PianoRollView::updateEmptyHint()
{
    if (!instrumentBox || !gridArea)
        return;
    // Counts the entries that stand for an instrument. Separators and headings without data do not
    // count, nor does the search entry, so a box holding just these still shows the hint.
    int entries = 0;
    for (int i = 0; i < instrumentBox->count(); ++i) {
        const QVariant data = instrumentBox->itemData(i, Qt::UserRole);
        const QString text = data.toString();
        if (!text.isEmpty() && text != QStringLiteral("find:instrument"))
            ++entries;
    }
    const bool wanted = entries == 0 && !(grid && grid->property("morvellanLinearBlocked").toBool());
    if (!wanted) {
        if (emptyHint)
            emptyHint->hide();
        return;
    }
    QWidget* viewport = gridArea->viewport();
    if (!emptyHint) {
        emptyHint = new QLabel(QStringLiteral("Add an audio file or plugin to get started"), viewport);
        emptyHint->setObjectName(QStringLiteral("RollEmptyHint"));
        emptyHint->setAlignment(Qt::AlignCenter);
        emptyHint->setWordWrap(true);
        emptyHint->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        emptyHint->setFont(makeUiFont(15, 400, false));
        applyThemeTemplate(emptyHint, QStringLiteral("color: ${textMuted}; background: transparent; border: none;"));
    }
    const int w = std::clamp(viewport->width() - 32, 160, 420);
    const int hh = emptyHint->heightForWidth(w);
    // heightForWidth gives -1 when it has no answer, and 24 is used then.
    const int h = hh >= 1 ? hh : 24;
    emptyHint->setGeometry((viewport->width() - w) / 2, (viewport->height() - h) / 2, w, h);
    emptyHint->show();
    emptyHint->raise();
}

// Follows the same "plugin:" prefix that openInstrumentWindow tests, so the button is enabled for
// entries that method can act on.
void PianoRollView::refreshEditorButton()
{
    if (!editorButton || !instrumentBox)
        return;
    const bool plugin = instrumentBox->currentIndex() >= 0
                        && instrumentBox->currentData(Qt::UserRole).toString().startsWith(QStringLiteral("plugin:"));
    editorButton->setEnabled(plugin);
    editorButton->setToolTip(plugin ? QStringLiteral("Open this instrument's window")
                                    : QStringLiteral("A sample has no window -- pick a plugin instrument"));
}

void PianoRollView::openInstrumentWindow()
{
    if (!window || !instrumentBox)
        return;
    const QString data = instrumentBox->currentData(Qt::UserRole).toString();
    if (!data.startsWith(QStringLiteral("plugin:")))
        return;
    bool ok = false;
    // The prefix is 7 characters long, so "plugin:42" gives 42. Text that is not a number ends the
    // call.
    const int id = data.mid(7).toInt(&ok, 10);
    if (!ok)
        return;
    // This id opens the workspace callback, if one is set, and no plugin window.
    if (id == 800000) {
        if (openPadSamplerWorkspace)
            openPadSamplerWorkspace();
    } else if (id > 0)
        window->showPluginEditor(id);
}

// ---- slots ----

void PianoRollView::showTimelineWorkspace()
{
    // The signal is sent even without a host, so other listeners can still react.
    if (window)
        window->showSongWorkspace();
    emit backToTimeline();
}

void PianoRollView::syncGridVScroll(int value)
{
    // The two scroll areas drive each other; comparing first ends the round trip once both have
    // the same value.
    if (gridArea && gridArea->verticalScrollBar()->value() != value)
        gridArea->verticalScrollBar()->setValue(value);
}

void PianoRollView::syncKeyboardVScroll(int value)
{
    if (keyboardArea && keyboardArea->verticalScrollBar()->value() != value)
        keyboardArea->verticalScrollBar()->setValue(value);
}

void PianoRollView::onNoteAdded(const NoteData& note)
{
    // Runs before onNotesChanged, so whatever it sets is in place when the change is processed.
    adoptLastSampleForFirstNote(note);
    onNotesChanged();
    noteStructureRefresh();
}

void PianoRollView::onNoteRemoved(const NoteData&)
{
    onNotesChanged();
    noteStructureRefresh();
}

void PianoRollView::onNoteMoved(const NoteData&)
{
    onNotesChanged();
    noteStructureRefresh();
}

void PianoRollView::onNoteResized(const NoteData&)
{
    onNotesChanged();
    noteStructureRefresh();
    if (ruler)
        ruler->update();
}

void PianoRollView::noteStructureRefresh()
{
    if (eventLane)
        eventLane->update();
}

// ---- the grid's host ----

const artic::Map* PianoRollView::articulationMap()
{
    return articulationMapFor ? articulationMapFor(instrumentId) : nullptr;
}

// Digits 1 to 9 pick an articulation by its place in the map, so 3 takes items[2]; 0 goes back to
// the default. False means that nothing was applied.
bool PianoRollView::pickArticulation(int n)
{
    const artic::Map* map = articulationMap();
    if (!map || !grid || n < 0 || n > 9 || map->items.isEmpty())
        return false;
    if (n >= 1) {
        if (map->items.size() < n)
            return false;
        const artic::Item& item = map->items[n - 1];
        grid->applyArticulation(item.id, item.name, articulationColour(map, item.id), n);
        return true;
    }
    const auto found = std::find_if(map->items.begin(), map->items.end(),
                                    [map](const artic::Item& it) { return it.id == map->defaultId; });
    // The default's id must be at least 1 and present in the map, otherwise the first item
    // supplies name and colour. The articulation applied is 0 either way, so the note follows the
    // default and is not tied to that item.
    const artic::Item& fallback = map->defaultId >= 1 && found != map->items.end() ? *found : map->items.first();
    grid->applyArticulation(0, fallback.name, articulationColour(map, fallback.id), 0);
    return true;
}

bool PianoRollView::articulationLaneShown()
{
    // laneVisible records the wish alone; isVisible is also false while a parent widget is hidden.
    return eventLane && laneVisible && eventLane->isVisible() && eventLane->parameter() == PianoRollEventLane::kPlayModes;
}

void PianoRollView::repaintEventLane()
{
    if (eventLane)
        eventLane->update();
}
