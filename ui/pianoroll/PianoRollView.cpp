// The piano roll's construction: the header, the three columns, the splitter
// of grid and event lane, the wiring between them and the children's hooks.
#include "ui/pianoroll/PianoRollView.h"
#include "ui/pianoroll/RollAudition.h"

#include "model/ArticulationMap.h"
#include "model/ClipData.h"
#include "ui/kit/GlyphButtons.h"
#include "ui/kit/ScrollGestures.h"
#include "ui/pianoroll/PianoRollHost.h"
#include "ui/pianoroll/PatternRowDelegate.h"
#include "ui/pianoroll/PianoRollChildren.h"
#include "ui/pianoroll/RollHeaderWidgets.h"
#include "ui/plugins/InstanceNames.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/control_kit.h"
#include "ui/timeline/TrackHeightBox.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <climits>
#include <cmath>

namespace {

// Builds the header's style sheet as a theme template. The ${...} names stay in the text for
// applyThemeTemplate, while %1 and %2 are filled here. Qt lets the later of two equally specific
// rules win, so the order of the pieces matters.
QString headerStyle()
{
    QString sheet = QStringLiteral(
        "#RollHeader { background: ${panelBg}; border-bottom: 1px solid ${borderSubtle}; }"
        "#RollHeader QLabel { color: ${textMuted}; font-size: 11px; background: transparent; }");
    const QString closeSel = QStringLiteral("QPushButton#RollCloseBtn");
    const QString viewSel = QStringLiteral("QPushButton#RollViewBtn");
    // %1 is the selector, repeated for each state, and %2 takes the extra declarations of the base
    // state only.
    const QString closeRule = QStringLiteral(
        "%1 { background-color: transparent; color: ${textSecondary}; border: ${border.width|1px} solid transparent; "
        "border-radius: ${radius.control|5px}; %2 }%1:hover { background-color: ${buttonBg}; border-color: ${buttonBg}; "
        "color: ${textBright}; }%1:pressed { background-color: ${buttonHover}; border-color: ${buttonHover}; }"
        "%1:disabled { color: ${textMuted}; }");
    const QString viewRule = QStringLiteral(
        "%1 { background-color: ${buttonBg}; color: ${textStandard}; border: ${border.width|1px} solid ${buttonBorder}; "
        "border-radius: ${radius.control|5px}; %2 }%1:hover { background-color: ${buttonHover}; "
        "border-color: ${buttonHover}; color: ${textBright}; }%1:pressed { background-color: ${buttonPressed}; "
        "border-color: ${buttonPressed}; }%1:disabled { color: ${textMuted}; }");
    const QString closeExtra = QStringLiteral("font-size: 13px;");
    const QString viewExtra = QStringLiteral("padding: 4px 10px; font-size: 11px;");
    const QString kitSheet = closeRule.arg(closeSel, closeExtra)
                             + kit::skinStates("control.quiet", closeSel, closeExtra, QString())
                             + viewRule.arg(viewSel, viewExtra)
                             + kit::skinStates("control.action", viewSel, viewExtra, QString())
                             + kit::toggle(QStringLiteral("QPushButton#RollEventBtn"),
                                           QStringLiteral("padding: 4px 10px; font-size: 11px;"),
                                           QStringLiteral("${radius.control|5px}"))
                             + kit::combo(QStringLiteral("padding: 0px 8px; min-height: 22px; font-size: 11px;"));
    const QString plainSheet = QStringLiteral(
        "QPushButton#RollCloseBtn { background: transparent; color: ${textMuted};   border: none; border-radius: 4px; "
        "font-size: 13px; }QPushButton#RollCloseBtn:hover { background: ${buttonHover}; color: ${textActive}; }"
        "QPushButton#RollViewBtn { background: ${buttonBg}; color: ${textSecondary};   border: 1px solid "
        "${borderSubtle}; border-radius: 5px; padding: 5px 10px; font-size: 11px; }QPushButton#RollViewBtn:hover { "
        "color: ${textActive}; border-color: ${accent}; }");
    sheet += controlsKitSwitch(kitSheet, plainSheet);
    sheet += popupsKitSwitch(kit::menu(), QStringLiteral(
        "QMenu { background: ${panelBgAlt}; color: ${textSecondary}; border: 1px solid ${borderSubtle}; }"
        "QMenu::item:selected { background: ${selectionBg}; color: ${textActive}; }"));
    // The kit half is empty because kitSheet above already carries the event button and combo
    // rules; the plain half supplies them here.
    sheet += controlsKitSwitch(QString(), QStringLiteral(
        "QPushButton#RollEventBtn { background: ${buttonBg}; color: ${textSecondary};   border: 1px solid "
        "${borderSubtle}; border-radius: 5px; padding: 5px 12px;   font-size: 11px; font-weight: 600; }"
        "QPushButton#RollEventBtn:hover { color: ${textActive}; border-color: ${accent}; }"
        "QPushButton#RollEventBtn:checked { background: ${buttonActiveBg}; color: ${accent};   border: 1px solid "
        "${accent}; }QComboBox { background: ${surfaceRaised}; color: ${textSecondary};   border: 1px solid "
        "${borderSubtle}; border-radius: 4px; padding: 4px 8px; font-size: 11px; }QComboBox:hover { border-color: "
        "${accent}; color: ${textActive}; }QComboBox::drop-down { border: none; width: 16px; }"));
    sheet += popupsKitSwitch(kit::comboList(), QStringLiteral(
        "QComboBox QAbstractItemView { background: ${panelBgAlt}; color: ${textSecondary};   "
        "selection-background-color: ${selectionBg}; border: 1px solid ${borderSubtle}; }"));
    return sheet;
}

// The object name ties the button to the RollEventBtn rules of the header sheet. Several buttons
// share it, so it cannot serve to look up one of them. Callers that need an on/off button make it
// checkable themselves.
QPushButton* eventButton(const QString& text, const QString& tip, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QStringLiteral("RollEventBtn"));
    b->setToolTip(tip);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

// Builds the view in a fixed order: the header, then the columns, then the hooks, which use
// widgets from both. The host may be null, so the code that uses it tests window first.
PianoRollView::PianoRollView(PianoRollHost* mw, QWidget* parent) : QWidget(parent), window(mw)
{
    if (window)
        openPadSamplerWorkspace = [this] { window->showPadSamplerWorkspace(); };
    // Polls the instrument list twice a second. The timer can start before the widgets exist,
    // because it fires only once control is back in the event loop.
    instrumentPoll = new QTimer(this);
    instrumentPoll->setInterval(500);
    connect(instrumentPoll, &QTimer::timeout, this, &PianoRollView::syncPluginDropdown);
    instrumentPoll->start();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildHeader();
    layout->addWidget(header, 0);
    buildColumns();
    layout->addWidget(mainSplitter, 1);
    // Has to follow both builders: it connects the slide button, the lane box, the grid and the
    // event lane without checking them for null.
    installHooks();

    applyZoomToChildren();
    // No layout has run inside the constructor, so the lane's first size waits for the event loop.
    // Passing this as context drops the call if the view dies first.
    QTimer::singleShot(0, this, &PianoRollView::sizeEventLaneInitially);
}

PianoRollView::~PianoRollView()
{
    // The children go after this object; their filters must not reach back into it meanwhile.
    for (FnEventFilter* filter : std::as_const(m_filters))
        filter->fn = nullptr;
    // The wheel forwarder is installed without addFilter, so it is not in m_filters and has to be
    // disarmed on its own.
    if (m_wheelForwarder)
        m_wheelForwarder->handler = nullptr;
    if (grid)
        grid->regionClicked = nullptr;
    if (keyboard)
        keyboard->rowChanged = nullptr;
}

// Creates the header's widgets from left to right, in the order they join the layout. Several
// start hidden. Wiring that needs the grid or the lane is left to installHooks, since neither
// exists yet.
void PianoRollView::buildHeader()
{
    header = new QWidget(this);
    header->setObjectName(QStringLiteral("RollHeader"));
    auto* h = new QHBoxLayout(header);
    h->setContentsMargins(10, 7, 10, 7);
    h->setSpacing(8);
    // The sheet sits on the header and reaches children added later, which it matches through the
    // object names set below.
    applyThemeTemplate(header, headerStyle());

    closeButton = new QPushButton(header);
    closeButton->setObjectName(QStringLiteral("RollCloseBtn"));
    closeButton->setFixedSize(24, 24);
    closeButton->setText(QString());
    closeButton->setCursor(Qt::PointingHandCursor);
    closeButton->setToolTip(QStringLiteral("Close the docked Piano Roll"));
    glyphbutton::install(closeButton, QStringLiteral("ui.close"), 16, glyphbutton::Normal, false);
    // Makes Qt repaint the button when the pointer enters or leaves, which the hover look depends
    // on.
    closeButton->setAttribute(Qt::WA_Hover, true);
    closeButton->hide();
    connect(closeButton, &QPushButton::clicked, this, &PianoRollView::showTimelineWorkspace);
    h->addWidget(closeButton);
    h->addSpacing(16);

    patternLabel = new QLabel(QStringLiteral("Pattern"), header);
    h->addWidget(patternLabel);
    patternBox = new QComboBox(header);
    patternBox->setMinimumWidth(160);
    patternBox->setPlaceholderText(QStringLiteral("No pattern"));
    patternBox->setToolTip(QStringLiteral("Active pattern"));
    patternBox->setCursor(Qt::PointingHandCursor);
    h->addWidget(patternBox);

    trackLabel = new QLabel(QStringLiteral("Track"), header);
    trackLabel->hide();
    h->addWidget(trackLabel);
    trackBox = new TrackBox(header);
    trackBox->setMinimumWidth(170);
    trackBox->setMaxVisibleItems(20);
    trackBox->setToolTip(QStringLiteral("The track whose notes you are writing"));
    trackBox->setCursor(Qt::PointingHandCursor);
    trackBox->hide();
    // The track list is rebuilt each time the popup is about to open, so it shows the current
    // tracks.
    trackBox->beforePopup = [this] { rebuildTrackCombo(); };
    // activated fires only for a user's pick, so filling the box from code can never create a
    // clip. The track index travels as item data; without a host, or with a negative index, the
    // list is simply rebuilt.
    connect(trackBox, &QComboBox::activated, this, [this](int index) {
        const int track = trackBox->itemData(index, Qt::UserRole).toInt();
        if (window && track >= 0)
            window->newClipAtPlayhead(track);
        else
            rebuildTrackCombo();
    });
    h->addWidget(trackBox);

    instrumentLabel = new QLabel(QStringLiteral("Instrument"), header);
    h->addWidget(instrumentLabel);
    editorButton = new RollEditorButton(header);
    connect(editorButton, &QAbstractButton::clicked, this, &PianoRollView::openInstrumentWindow);
    h->addWidget(editorButton);

    instrumentBox = new QComboBox(header);
    instrumentBox->setMinimumWidth(220);
    // Asks for a plain list popup instead of a menu-like one; some styles ignore the visible item
    // limit in the latter.
    instrumentBox->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    instrumentBox->setMaxVisibleItems(18);
    if (auto* list = qobject_cast<QAbstractItemView*>(instrumentBox->view())) {
        list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    }
    instrumentBox->setItemDelegate(new RollInstrumentDelegate(instrumentBox->itemDelegate(), instrumentBox));
    instrumentBox->setPlaceholderText(QStringLiteral("No instrument"));
    // Makes a right-click emit a signal instead of opening a default menu. installHooks connects
    // it to the menu for moving notes.
    instrumentBox->setContextMenuPolicy(Qt::CustomContextMenu);
    instrumentBox->setCursor(Qt::PointingHandCursor);
    instrumentBox->setToolTip(QStringLiteral(
        "Which instrument this pattern plays, and which one the roll is editing.\nNotes keep the instrument they were "
        "written for; the others draw as ghosts.\nRight-click to move every note in the pattern onto the selected "
        "instrument."));
    // Runs for changes made by code as well as by the user. The editor button is refreshed second,
    // after the new selection has been handled.
    connect(instrumentBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        onSampleSelectionChanged(index);
        refreshEditorButton();
    });
    // Only a user's pick arrives here, including picking the entry that is already current, which
    // currentIndexChanged would not report.
    connect(instrumentBox, &QComboBox::activated, this, &PianoRollView::onInstrumentActivated);
    h->addWidget(instrumentBox);
    h->addSpacing(4);

    // Its toggled signal is connected in installHooks, because the grid it drives is not built
    // yet.
    slideButton = eventButton(QStringLiteral("Slide"), QStringLiteral(
        "Draw slide notes: a slide plays no note of its own - it bends the note already sounding to its pitch, "
        "across the slide's own length"), header);
    slideButton->setCheckable(true);
    h->addWidget(slideButton);
    h->addSpacing(4);

    optionsButton = new RollOptionsButton(header);
    optionsButton->setFixedWidth(30);
    h->addWidget(optionsButton);
    connect(optionsButton, &QPushButton::clicked, this, &PianoRollView::showRollMenu);
    h->addSpacing(4);

    captureButton = new RollCaptureButton(header);
    connect(captureButton, &QAbstractButton::clicked, this, [this] {
        if (window)
            window->toggleCaptureMidi();
    });
    h->addWidget(captureButton);
    h->addSpacing(4);

    loopClipButton = eventButton(QStringLiteral("Loop Clip"), QStringLiteral("Loop this clip: the song plays it over and over"), header);
    loopClipButton->setCheckable(true);
    // Clicking the button leaves the keyboard focus where it was.
    loopClipButton->setFocusPolicy(Qt::NoFocus);
    loopClipButton->hide();
    connect(loopClipButton, &QPushButton::clicked, this, [this] {
        // The clip is read at the click, not when the header is built, so the button acts on
        // whichever clip is open by then.
        if (window && clip)
            window->loopPatternClip(clip);
    });
    h->addWidget(loopClipButton);
    h->addSpacing(4);

    chainButton = eventButton(QStringLiteral("Instrument and effects"), QStringLiteral("Show what this track plays and its effects"), header);
    chainButton->setFocusPolicy(Qt::NoFocus);
    chainButton->hide();
    connect(chainButton, &QPushButton::clicked, this, [this] {
        // A clip with a negative track index has no chain to open, so the click does nothing.
        if (window && clip && clip->trackIndex >= 0)
            window->openTrackChain(clip->trackIndex);
    });
    h->addWidget(chainButton);
    // The stretch takes up the spare width and pushes the lane button to the right end.
    h->addStretch(1);

    laneButton = eventButton(QStringLiteral("Velocity / Events"), QStringLiteral("Show or hide the Velocity & Event lane"), header);
    laneButton->setCheckable(true);
    // Checked before the signal is connected: toggled would otherwise call the handler while the
    // event lane does not exist.
    laneButton->setChecked(true);
    connect(laneButton, &QPushButton::toggled, this, &PianoRollView::onEventLaneButtonToggled);
    h->addWidget(laneButton);

    // The articulation choice, filled from the window's articulation hooks.
    articulationCombo = new QComboBox(header);
    articulationCombo->hide();
}

// Fills the horizontal splitter with the pattern column, the keyboard column and the grid column,
// in that order. The stretch and collapse settings at the end address them by index, so a new
// column would shift those numbers.
void PianoRollView::buildColumns()
{
    mainSplitter = new QSplitter(Qt::Horizontal, this);

    patternColumn = new PianoRollPatternColumn(mainSplitter);
    patternColumn->hide();
    mainSplitter->addWidget(patternColumn);

    // The left column: spacer, keyboard, lane panel.
    leftColumn = new QWidget(mainSplitter);
    auto* left = new QVBoxLayout(leftColumn);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    keyboardSpacer = new QWidget(leftColumn);
    // A starting height only. The spacer stands beside the ruler, seek row and effects strip so
    // that the keys line up with the grid rows, and syncKeyboardSpacer is called at the end and
    // whenever the strip changes.
    keyboardSpacer->setFixedHeight(44);
    left->addWidget(keyboardSpacer);
    keyboardArea = new QScrollArea(leftColumn);
    // The keyboard keeps its own size instead of being stretched to the viewport, so there is
    // something to scroll.
    keyboardArea->setWidgetResizable(false);
    keyboardArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    keyboardArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    keyboardArea->setMinimumWidth(102);
    keyboardArea->setFrameShape(QFrame::NoFrame);
    // Created without a parent because setWidget below hands it to the scroll area, which then
    // owns it.
    keyboard = new PianoRollKeyboardWidget(nullptr);
    keyboard->setFixedWidth(keyboardWidth);
    keyboardArea->setWidget(keyboard);
    left->addWidget(keyboardArea, 1);
    lanePanel = new QWidget(leftColumn);
    auto* panel = new QVBoxLayout(lanePanel);
    panel->setContentsMargins(4, 6, 4, 4);
    panel->setSpacing(4);
    laneParamBox = new QComboBox(lanePanel);
    laneParamBox->setToolTip(QStringLiteral("Which performance parameter the lane edits"));
    // The box fits the keyboard column however wide its longest entry is.
    laneParamBox->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    laneParamBox->setMinimumContentsLength(4);
    // Each entry stores the code that is later passed to the lane's setParameter. The controller
    // entries use their own MIDI number, and the rest use negative values, which no controller
    // number from 0 to 127 can match.
    const std::pair<const char*, int> params[] = {
        {"Velocity", -1000}, {"Pan (CC10)", 10}, {"Pitch Bend", -1}, {"Modulation (CC1)", 1},
        {"Expression (CC11)", 11}, {"Volume (CC7)", 7}, {"Sustain (CC64)", 64}};
    // Adding the first entry also selects it, but nothing listens yet; the handler is connected in
    // installHooks.
    for (const auto& [text, code] : params)
        laneParamBox->addItem(QString::fromUtf8(text), code);
    // The separator takes up an index of its own, so note expression sits at 8, not 7. Read the
    // choice through its item data, never from its position.
    laneParamBox->insertSeparator(laneParamBox->count());
    laneParamBox->addItem(QStringLiteral("Note expression"), -3000);
    panel->addWidget(laneParamBox);
    panel->addStretch(1);
    left->addWidget(lanePanel);
    mainSplitter->addWidget(leftColumn);

    // The right column: ruler, seek row, effects strip, grid over lane.
    rightColumn = new QWidget(mainSplitter);
    auto* right = new QVBoxLayout(rightColumn);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    ruler = new PianoRollRuler(this, rightColumn);
    right->addWidget(ruler);
    seekRow = new QWidget(rightColumn);
    seekRow->setObjectName(QStringLiteral("PianoRollSeekRow"));
    seekRow->setStyleSheet(QStringLiteral("#PianoRollSeekRow { background: transparent; }"));
    seekRow->setFixedHeight(22);
    auto* seek = new QHBoxLayout(seekRow);
    seek->setContentsMargins(0, 0, 0, 0);
    seek->setSpacing(0);
    // The bar is created here for its place in the layout and gets its grid further down, once the
    // grid exists.
    extendBar = new PianoRollScrollExtendBar(this, seekRow);
    extendBar->setFixedHeight(22);
    seek->addWidget(extendBar, 1);
    rowHeightBox = new TrackHeightBox(seekRow);
    seek->addWidget(rowHeightBox, 0, Qt::AlignVCenter);
    right->addWidget(seekRow);
    effectsStrip = new PianoRollEffectsStrip(rightColumn);
    right->addWidget(effectsStrip);

    // Has no parent until laneSplitter takes it in below.
    gridArea = new QScrollArea();
    gridArea->setWidgetResizable(false);
    gridArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    gridArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    gridArea->setFrameShape(QFrame::NoFrame);
    grid = new PianoRollGridWidget(this);
    gridArea->setWidget(grid);
    // The range can be synced only after the bar knows both the grid and its scroll area.
    extendBar->setGrid(grid, gridArea);
    extendBar->syncRange();

    rowHeightBox->configure({10, 12, 14, 16, 20, 24, 28, 34, 42, 56}, 20, QStringLiteral("Note Row Height"));
    rowHeightBox->setToolTip(QStringLiteral("%1: drag up or down, scroll, or click for the sizes")
                                 .arg(QStringLiteral("Note Row Height")));

    laneSplitter = new QSplitter(Qt::Vertical, rightColumn);
    // Dragging the handle cannot squeeze the grid or the lane down to nothing.
    laneSplitter->setChildrenCollapsible(false);
    laneSplitter->setHandleWidth(6);
    laneSplitter->addWidget(gridArea);
    eventLane = new PianoRollEventLane(this, laneSplitter);
    laneSplitter->addWidget(eventLane);
    // Extra height goes to the grid, so the lane keeps its size when the window grows.
    laneSplitter->setStretchFactor(0, 1);
    laneSplitter->setStretchFactor(1, 0);
    right->addWidget(laneSplitter, 1);
    mainSplitter->addWidget(rightColumn);

    // Extra width goes to the grid column alone, and that column cannot be collapsed by dragging.
    mainSplitter->setStretchFactor(0, 0);
    mainSplitter->setStretchFactor(1, 0);
    mainSplitter->setStretchFactor(2, 1);
    mainSplitter->setCollapsible(2, false);
    // The first width belongs to the pattern column, which takes no room while it is hidden.
    mainSplitter->setSizes({148, 102, 1600});
    syncKeyboardSpacer();
}

// Installs a function as an event filter and records it in m_filters, so the destructor can cut it
// off. Filters whose function captures the view should go through here. Returning true from the
// function swallows the event; false lets it carry on.
FnEventFilter* PianoRollView::addFilter(QObject* watched, std::function<bool(QObject*, QEvent*)> fn)
{
    auto* filter = new FnEventFilter(watched, std::move(fn));
    watched->installEventFilter(filter);
    m_filters.append(filter);
    return filter;
}

// Connects the finished widgets to each other, to this view and to the host. Most hooks are
// closures that read clip, window and grid when called, so they follow later changes without being
// set again.
void PianoRollView::installHooks()
{
    // Header and lane wiring.
    connect(slideButton, &QPushButton::toggled, this, [this](bool on) { grid->setDrawSlideNotes(on); });
    // Without a host both questions are answered with false.
    captureButton->windowOpen = [this] { return window ? window->captureMidiWindowOpen() : false; };
    captureButton->hasNew = [this] { return window ? window->captureHasNew() : false; };
    connect(laneParamBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0 || !eventLane)
            return;
        const int code = laneParamBox->itemData(index, Qt::UserRole).toInt();
        eventLane->setParameter(code);
        // Note expression gets a taller lane, up to 150 px but never over half the splitter. A 600
        // px splitter gives 150 and a 240 px one gives 120, so there a lane already at 130 is left
        // alone.
        if (code == PianoRollEventLane::kNoteExpression && laneVisible && eventLane->height() < 150) {
            const int total = laneSplitter->height();
            const int grown = std::min(total / 2, 150);
            if (grown > eventLane->height()) {
                // Remembered as the lane's height, as it is after a drag of the splitter handle.
                laneHeight = grown;
                setLaneSizes({total - grown, grown});
                syncLanePanelHeight();
            }
        }
    });
    connect(eventLane, &PianoRollEventLane::eventsEdited, this, &PianoRollView::onEventsEdited);
    // Shared by the lane and the left column, since a change in either can put the lane panel out
    // of step with the lane. It returns false so the widgets still handle their own resize.
    auto followResize = [this](QObject*, QEvent* event) {
        if (event->type() == QEvent::Resize)
            syncLanePanelHeight();
        return false;
    };
    addFilter(eventLane, followResize);
    addFilter(leftColumn, followResize);
    connect(laneSplitter, &QSplitter::splitterMoved, this, [this](int, int) {
        // A height of zero is not stored, so the last useful lane height survives.
        if (eventLane->height() > 0)
            laneHeight = eventLane->height();
        syncLanePanelHeight();
    });

    // The labels over the grid follow its viewport, which a hidden page lays out only when shown.
    addFilter(gridArea->viewport(), [this](QObject*, QEvent* event) {
        if (event->type() == QEvent::Resize) {
            // The hint may not have been created yet, and a hidden one needs no update.
            if (emptyHint && emptyHint->isVisible())
                updateEmptyHint();
            layoutWarningLabel();
        }
        return false;
    });

    // Grid signals.
    connect(grid, &PianoRollGridWidget::noteAdded, this, &PianoRollView::onNoteAdded);
    connect(grid, &PianoRollGridWidget::noteRemoved, this, &PianoRollView::onNoteRemoved);
    connect(grid, &PianoRollGridWidget::noteMoved, this, &PianoRollView::onNoteMoved);
    connect(grid, &PianoRollGridWidget::noteResized, this, &PianoRollView::onNoteResized);
    connect(grid, &PianoRollGridWidget::noteSelectionChanged, this, [this] { eventLane->update(); });
    // The edit is committed under the given text only after the notes and their structure have
    // been refreshed. The lane's repaint is merely queued, so it shows the finished state.
    connect(grid, &PianoRollGridWidget::notesEdited, this, [this](const QString& text) {
        onNotesChanged();
        noteStructureRefresh();
        commitEdit(text);
        eventLane->update();
    });
    // The picked clip is an opaque pointer, passed to the host without being read here.
    grid->regionClicked = [this](void* picked) {
        if (window)
            window->switchRollToClip(picked);
    };

    // Scroll synchronisation.
    connect(keyboardArea->verticalScrollBar(), &QScrollBar::valueChanged, this, &PianoRollView::syncGridVScroll);
    connect(gridArea->verticalScrollBar(), &QScrollBar::valueChanged, this, &PianoRollView::syncKeyboardVScroll);
    // The ruler, strip and lane lie outside the grid's scroll area and do not move with it, so
    // each has to be told about a horizontal scroll.
    connect(gridArea->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        extendBar->syncRange();
        ruler->scrollTo(value);
        effectsStrip->update();
        eventLane->update();
    });

    // Keyboard: wheel turns scroll the grid; a lit key repaints its grid row.
    m_wheelForwarder = new scrollgesture::WheelForwarder(keyboardArea->viewport(), [this](QWheelEvent* event) {
        // A turn with Ctrl held is not forwarded. Returning false here, or when the grid declines
        // the turn, leaves the event to the keyboard area.
        if (!grid || (event->modifiers() & Qt::ControlModifier))
            return false;
        if (!grid->scrollByWheel(event))
            return false;
        event->accept();
        return true;
    });
    keyboardArea->viewport()->installEventFilter(m_wheelForwarder);
    // A key that lights or fades lights its grid row too.
    keyboard->rowChanged = [this](int row) {
        // Rows count down from the top while keys count up, so row 67 is key 60. The range test
        // guards the table lookup. The row is repainted even when there is no table to read a
        // level from.
        const RollAudition* table = keyboard->keyTable ? keyboard->keyTable() : nullptr;
        if (grid && table && row >= 0 && row < 128)
            grid->setKeyGlow(127 - row, table->keys()[std::size_t(127 - row)].level);
        repaintGridRow(row);
    };

    // Note row height box.
    rowHeightBox->currentHeight = [this] { return int(std::lround(rowHeight)); };
    rowHeightBox->applyHeight = [this](int h) { setRowHeight(h); };

    // Effects strip.
    PianoRollEffectsStrip* s = effectsStrip;
    s->currentClip = [this] { return clip; };
    s->pixelsPerStep = [this] { return grid ? grid->pixelsPerStep() : 1.0; };
    s->scrollOffset = [this] { return gridArea ? gridArea->horizontalScrollBar()->value() : 0; };
    s->snapToGrid = [this](double x) { return grid ? grid->snapStep(x) : x; };
    // The host's count is preferred, and the clip's own is used without a host. No clip, or a
    // count of zero or less, gives 256, so the strip always gets a positive length.
    s->patternSteps = [this] {
        if (!clip)
            return 256;
        const int n = window ? window->patternStepCount(*clip) : clip->patternSteps;
        return n > 0 ? n : 256;
    };
    s->stepsPerBar = [this] {
        const int n = window ? window->timeSignatureNumerator() : 4;
        const int d = window ? window->timeSignatureDenominator() : 4;
        // The same sum as the ruler's bar length: 3/4 gives 12 steps and 7/8 gives 14. The limits
        // prevent a division by zero and a bar of no length.
        return std::max(int(std::lround(n * 4.0 / std::max(d, 1) * 4.0)), 1);
    };
    s->effectList = [this] {
        return window && clip ? window->patternEffects(*clip) : QList<std::pair<int, QString>>();
    };
    // The edit is recorded first, and only then is the host told that the pattern edit is
    // finished.
    s->regionsEdited = [this](const QString& text) {
        recordGridEdit(text);
        if (window && clip)
            window->finishPatternEdit(clip);
    };
    s->openEffectEditor = [this](int id) {
        if (window)
            window->showPluginEditor(id);
    };
    s->findEffect = [this](int start, int length) {
        if (window && clip)
            window->findPatternEffect(clip, start, length);
    };
    s->fillAddEffectMenu = [this](QMenu* menu, int start, int length) { fillAddEffectMenu(menu, start, length); };
    s->effectName = [](int id) { return pluginui::instanceDisplayName(id); };
    s->clipTabs = [this] { return effectClipTabs(); };
    s->patternColor = [this] { return contextColour; };
    s->openClip = [this](void* picked) {
        if (window)
            window->switchRollToClip(picked);
    };
    // The clip's start within the context, or 0 when the roll shows the clip alone; the ruler
    // takes off the same offset for its labels.
    s->clipOffset = [this] { return inContext ? contextOrigin : 0.0; };
    s->otherRegions = [this] { return otherEffectRegions(); };
    addFilter(s, [this](QObject*, QEvent* event) {
        const QEvent::Type t = event->type();
        // The strip sits above the grid, so its height or its showing and hiding moves the grid's
        // rows, and the keyboard spacer has to follow. The ToParent events arrive even while the
        // whole window is hidden.
        if (t == QEvent::Resize || t == QEvent::ShowToParent || t == QEvent::HideToParent)
            syncKeyboardSpacer();
        return false;
    });

    // Pattern column.
    patternColumn->delegate->rowInfoFor = [this](const QString& id) {
        return window ? window->patternPreview(id) : patrow::RowInfo();
    };
    patternColumn->openPattern = [this](const QString& id) {
        if (window)
            window->openPatternById(id);
    };
    patternColumn->createPattern = [this] {
        if (window)
            window->createAndRecordPattern();
    };

    // The instrument box refreshes its list before its popup opens.
    addFilter(instrumentBox, [this](QObject*, QEvent* event) {
        bool opens = false;
        if (event->type() == QEvent::MouseButtonPress)
            opens = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        else if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // These are the keys taken as opening the popup: F4, Space, and Alt with Up or Down.
            opens = key->key() == Qt::Key_F4 || key->key() == Qt::Key_Space
                    || ((key->modifiers() & Qt::AltModifier) && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down));
        }
        // An open popup is left alone, so its rows are not replaced under the pointer. The list is
        // synced first and rebuilt only if its signature still differs, which spares a full
        // rebuild on most openings.
        if (opens && !instrumentBox->view()->isVisible()) {
            syncPluginDropdown();
            if (currentInstrumentListSignature() != instrumentListSignature)
                buildInstrumentList();
        }
        return false;
    });
    // Group rows open and close inside the popup.
    addFilter(instrumentBox->view()->viewport(), [this](QObject*, QEvent* event) { return instrumentPopupEvent(event); });
    addFilter(instrumentBox->view(), [this](QObject*, QEvent* event) {
        return event->type() == QEvent::KeyPress && instrumentPopupEvent(event);
    });
    connect(instrumentBox, &QWidget::customContextMenuRequested, this, &PianoRollView::showMoveNotesMenu);
    connect(patternBox, &QComboBox::currentIndexChanged, this, &PianoRollView::onPatternChosen);
}
