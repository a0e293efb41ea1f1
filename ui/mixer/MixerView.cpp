// The mixer view's shell: toolbar, left panel, dB ruler, the scrolling strip
// row with its mirrored top bar and add-strip button, the master host, the
// dock/fullscreen state and the side of the left panel.
#include "ui/mixer/MixerView.h"

#include "engine/mixer/MixerState.h"
#include "plugins/router/PluginBypass.h"
#include "ui/mixer/MixerStrip.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/UiPrefs.h"
#include "ui/theme/control_kit.h"
#include "ui/timeline/TrackTree.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

/** The widget inside the strip scroll area: it paints the view's own gradient so that it can be opaque. */
class OpaqueStripHost : public QWidget
{
public:
    // Qt does not clear the background of a widget with WA_OpaquePaintEvent, so paintEvent must
    // fill the whole exposed rectangle; a gap there would show stale pixels.
    OpaqueStripHost(MixerView* view, QWidget* parent)
        : QWidget(parent), m_view(view)
    {
        setObjectName(QStringLiteral("MixerStripHost"));
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    // The gradient is laid out over the view's height, not the host's, so the strip area continues
    // the background the view draws around it. Once the view is gone the QPointer reads null and
    // the gradient spans the host alone.
    void paintEvent(QPaintEvent* event) override
    {
        const ThemePalette& pal = currentPalette();
        QPainter p(this);
        int top = 0;
        int span = std::max(1, height());
        if (m_view) {
            // Negating the host's origin in view coordinates gives the view's top edge in host
            // coordinates. With the 36 px toolbar and the 14 px top bar above an unscrolled host,
            // top is -50, so in a 400 px high view the gradient runs from -50 to 350.
            top = -mapTo(m_view.data(), QPoint(0, 0)).y();
            span = std::max(1, m_view->height());
        }
        QLinearGradient g(0, top, 0, top + span);
        g.setColorAt(0, pal[PaletteRole::workspaceBg]);
        g.setColorAt(1, pal[PaletteRole::panelBg]);
        p.fillRect(event->rect(), g);
    }

private:
    QPointer<MixerView> m_view;
};

// Builds both style sheets and lets controlsKitSwitch choose between them. Only the %1 and %2
// places are filled here; the ${...} tokens stay in the text for applyThemeTemplate to resolve.
QString toolbarButtonTemplate()
{
    const QString extra = QStringLiteral("font-size: 11px; font-weight: 500; padding: 4px 12px;");
    const QString kitSheet =
        QStringLiteral("%1 { background-color: transparent; color: ${textSecondary}; border: ${border.width|1px} solid "
                       "transparent; border-radius: ${radius.control|5px}; %2 }%1:hover { background-color: "
                       "${buttonBg}; border-color: ${buttonBg}; color: ${textBright}; }%1:pressed { background-color: "
                       "${buttonHover}; border-color: ${buttonHover}; }%1:disabled { color: ${textMuted}; }")
            .arg(QStringLiteral("QToolButton"), extra)
        + kit::skinStates("control.quiet", QStringLiteral("QToolButton"), extra, QString());
    const QString plain = QStringLiteral(
        "QToolButton { background: ${buttonBg}; color: ${textSecondary}; border: 1px solid ${border}; border-radius: "
        "${radius.control|6px}; font-size: 10px; font-weight: 600; padding: 4px 12px; }QToolButton:hover { background: "
        "${buttonHover}; color: ${textStandard}; border-color: ${accentDim}; }");
    return controlsKitSwitch(kitSheet, plain);
}

} // namespace

// The order matters: setViewState uses the track list panel and the state button without a null
// check, so buildShell has to run before it. A strip count of zero or less creates no strips.
MixerView::MixerView(QWidget* parent, int trackStrips)
    : QWidget(parent)
{
    bypassInEngine = [](std::int32_t id, bool on) { engine::setPluginBypassed(id, on); };
    buildShell();
    if (trackStrips > 0)
        createStrips(trackStrips);
    setViewState(0);
    // The callback captures this, so its id is kept for the destructor to unregister.
    m_scrollListener = registerChangeListener(this, [this] { applyPendingStripScroll(); });
}

// An id of 0 means that no listener was registered. Both callbacks have to be gone before the
// members they would touch are destroyed.
MixerView::~MixerView()
{
    if (m_meterListener)
        unregisterChangeListener(m_meterListener);
    if (m_scrollListener)
        unregisterChangeListener(m_scrollListener);
}

// Builds the widgets from top to bottom and, within the main row, from left to right: left panel,
// dB ruler, strip column, master host. setLeftPanelOnRight relies on this order. It is meant to
// run once, from the constructor.
void MixerView::buildShell()
{
    setObjectName(QStringLiteral("MixerView"));
    // Without this attribute a QWidget subclass does not paint the background its style sheet
    // gives it. The #MixerView selector keeps the rule from reaching the child widgets.
    setAttribute(Qt::WA_StyledBackground);
    applyThemeTemplate(this, QStringLiteral("#MixerView { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 "
                                            "${workspaceBg}, stop:1 ${panelBg}); }"));
    auto* column = new QVBoxLayout(this);
    column->setSizeConstraint(QLayout::SetNoConstraint); // see minimumSizeHint
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    toolbar = new QWidget(this);
    toolbar->setObjectName(QStringLiteral("MixerToolbar"));
    toolbar->setAttribute(Qt::WA_StyledBackground);
    toolbar->setFixedHeight(36);
    applyThemeTemplate(toolbar, controlsKitSwitch(
        QStringLiteral("#MixerToolbar { background: ${panelBg}; border-bottom: 1px solid ${borderSubtle}; }"),
        QStringLiteral("#MixerToolbar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 ${panelBgAlt}, "
                       "stop:1 ${panelBg}); border-bottom: 1px solid ${border}; }")));
    auto* bar = new QHBoxLayout(toolbar);
    bar->setContentsMargins(14, 0, 10, 0);
    bar->setSpacing(8);
    // The stretch takes the free width and so pushes the button zone to the right edge.
    bar->addStretch(1);
    toolbarZone = new QWidget(toolbar);
    toolbarZone->setObjectName(QStringLiteral("MixerToolbarZone"));
    applyThemeTemplate(toolbarZone, QStringLiteral("#MixerToolbarZone { background: transparent; }"));
    auto* zone = new QHBoxLayout(toolbarZone);
    zone->setContentsMargins(0, 0, 0, 0);
    zone->setSpacing(8);
    // The button gets its text from setViewState, which the constructor calls after the shell is
    // built.
    viewStateButton = new QToolButton(toolbarZone);
    viewStateButton->setObjectName(QStringLiteral("MixerViewStateButton"));
    viewStateButton->setCursor(Qt::PointingHandCursor);
    viewStateButton->setToolTip(QStringLiteral("Toggle docked / fullscreen  (F9)"));
    closeButton = new QToolButton(toolbarZone);
    closeButton->setObjectName(QStringLiteral("MixerCloseButton"));
    closeButton->setCursor(Qt::PointingHandCursor);
    closeButton->setText(QStringLiteral("Close"));
    for (QToolButton* b : { viewStateButton, closeButton }) {
        applyThemeTemplate(b, toolbarButtonTemplate());
        zone->addWidget(b);
    }
    // Both clicks are only passed on as signals. The state changes when the receiver calls
    // setViewState, so the button text cannot run ahead of the real state.
    connect(viewStateButton, &QToolButton::clicked, this, &MixerView::viewStateToggleRequested);
    connect(closeButton, &QToolButton::clicked, this, &MixerView::minimizeRequested);
    bar->addWidget(toolbarZone);
    column->addWidget(toolbar);

    mainRow = new QWidget(this);
    mainRow->setObjectName(QStringLiteral("MixerMainRow"));
    m_mainRowLayout = new QHBoxLayout(mainRow);
    m_mainRowLayout->setContentsMargins(0, 0, 0, 0);
    m_mainRowLayout->setSpacing(0);
    column->addWidget(mainRow, 1);

    leftPanel = new QWidget(mainRow);
    leftPanel->setObjectName(QStringLiteral("MixerLeftPanel"));
    leftPanel->setFixedWidth(300);
    leftPanel->setAttribute(Qt::WA_StyledBackground);
    applyThemeTemplate(leftPanel,
                       QStringLiteral("#MixerLeftPanel { background: ${panelBg}; border-right: 1px solid ${border}; }"));
    auto* leftBox = new QVBoxLayout(leftPanel);
    leftBox->setContentsMargins(0, 0, 0, 0);
    leftBox->setSpacing(0);
    leftSplit = new QSplitter(Qt::Vertical, leftPanel);
    leftSplit->setObjectName(QStringLiteral("MixerLeftSplit"));
    // Dragging the handle can shrink a pane to its minimum size but not make it vanish.
    leftSplit->setChildrenCollapsible(false);
    leftSplit->setHandleWidth(4);
    applyThemeTemplate(leftSplit, QStringLiteral("#MixerLeftSplit::handle { background: ${border}; }"
                                                 "#MixerLeftSplit::handle:hover { background: ${accent}; }"));
    trackListPanel = buildTrackListPanel(leftSplit);
    leftSplit->addWidget(trackListPanel);
    inspector.widget = buildInspector();
    // Wheel events reach a scroll area through its viewport, so the filter goes there and not on
    // the scroll area itself.
    if (inspector.scroll)
        inspector.scroll->viewport()->installEventFilter(this);
    leftSplit->addWidget(inspector.widget);
    // Extra height goes to the inspector while the track list keeps its size: if the panel grows
    // by 100 px, the inspector takes the 100. The sizes 210 and 520 only set the starting split.
    leftSplit->setStretchFactor(0, 0);
    leftSplit->setStretchFactor(1, 1);
    leftSplit->setSizes({ 210, 520 });
    leftBox->addWidget(leftSplit);
    m_mainRowLayout->addWidget(leftPanel);

    // Adding the ruler to the row's layout reparents it from the view to mainRow.
    dbRuler = new DbScaleRulerWidget(this);
    m_mainRowLayout->addWidget(dbRuler);

    auto* stripColumn = new QWidget(mainRow);
    stripColumn->setObjectName(QStringLiteral("MixerStripColumn"));
    applyThemeTemplate(stripColumn, QStringLiteral("#MixerStripColumn { background: transparent; }"));
    auto* stripBox = new QVBoxLayout(stripColumn);
    stripBox->setContentsMargins(0, 0, 0, 0);
    stripBox->setSpacing(0);
    topBar = new QScrollBar(Qt::Horizontal, stripColumn);
    topBar->setObjectName(QStringLiteral("MixerStripTopBar"));
    topBar->setFixedHeight(14);
    // The bar keeps its 14 px while hidden, so the strips do not jump up and down as it comes and
    // goes. The master host's top margin counts on this height too.
    QSizePolicy keep = topBar->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    topBar->setSizePolicy(keep);
    topBar->hide();
    applyThemeTemplate(topBar, QStringLiteral(
        "QScrollBar:horizontal { background: ${scrollTrough}; height: 10px; margin: 2px 6px; border-radius: 5px; }"
        "QScrollBar::handle:horizontal { background: ${scrollHandle}; border-radius: 5px; min-width: 32px; }"
        "QScrollBar::handle:horizontal:hover { background: ${accentDim}; }"
        "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; }"));
    stripBox->addWidget(topBar);
    stripScroll = new QScrollArea(stripColumn);
    stripScroll->setObjectName(QStringLiteral("MixerScroll"));
    // The host grows to fill the viewport, so its gradient also covers the area beside and below a
    // few strips.
    stripScroll->setWidgetResizable(true);
    stripScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    stripScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    stripScroll->setFrameShape(QFrame::NoFrame);
    stripScroll->viewport()->installEventFilter(this);
    applyThemeTemplate(stripScroll, QStringLiteral(
        "#MixerScroll { background: transparent; }QScrollBar:vertical { background: ${scrollTrough}; width: 10px; "
        "margin: 6px 2px; border-radius: 5px; }QScrollBar::handle:vertical { background: ${scrollHandle}; "
        "border-radius: 5px; min-height: 32px; }QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { "
        "height: 0; }"));
    stripBox->addWidget(stripScroll, 1);
    // The scroll area's own horizontal bar is switched off for display but still holds the range
    // and position. It remains the source that topBar mirrors.
    QScrollBar* hidden = stripScroll->horizontalScrollBar();
    connect(hidden, &QScrollBar::rangeChanged, this, [this, hidden](int min, int max) {
        topBar->setRange(min, max);
        topBar->setPageStep(hidden->pageStep());
        topBar->setSingleStep(hidden->singleStep());
        // The bar shows only when there is something to scroll: a 1400 px host in a 900 px
        // viewport gives 0..500 and shows it, while strips that fit give 0..0 and hide it.
        topBar->setVisible(min < max);
    });
    // The two bars drive each other. This does not loop, because setValue emits valueChanged only
    // when the value really changes.
    connect(hidden, &QScrollBar::valueChanged, topBar, &QScrollBar::setValue);
    connect(topBar, &QScrollBar::valueChanged, hidden, &QScrollBar::setValue);

    stripHost = new OpaqueStripHost(this, stripScroll);
    m_stripLayout = new QHBoxLayout(stripHost);
    m_stripLayout->setContentsMargins(12, 12, 12, 14);
    m_stripLayout->setSpacing(8);
    m_stripLayout->setAlignment(Qt::AlignLeft);
    // The host has its layout before it is handed over, as QScrollArea requires; from here on the
    // scroll area owns it.
    stripScroll->setWidget(stripHost);
    m_mainRowLayout->addWidget(stripColumn, 1);

    // The master host sits beside the scroll area and not inside it, so the master strip stays in
    // view however far the strips are scrolled.
    masterHost = new QWidget(mainRow);
    masterHost->setObjectName(QStringLiteral("MixerMasterHost"));
    masterHost->setAttribute(Qt::WA_StyledBackground);
    applyThemeTemplate(masterHost,
                       QStringLiteral("#MixerMasterHost { background: ${panelBgAlt}; border-left: 1px solid ${border}; }"));
    m_masterLayout = new QHBoxLayout(masterHost);
    // The top margin of 26 is the 14 px of the top bar plus the 12 px top margin of the strip
    // layout, which puts the master level with the other strips. Change the three together.
    m_masterLayout->setContentsMargins(12, 26, 12, 14);
    m_masterLayout->setSpacing(8);
    m_masterLayout->setAlignment(Qt::AlignLeft);
    m_mainRowLayout->addWidget(masterHost);

}

QSize MixerView::minimumSizeHint() const
{
    // The window docks the mixer at 300..340 px: below the strips' height they scroll, the rest is cut.
    QSize s = QWidget::minimumSizeHint();
    // This lowers the hint but does not raise it: a layout minimum of 450 becomes 200, while 150
    // stays 150. The width is left as the layout gives it.
    s.setHeight(std::min(s.height(), 200));
    return s;
}

// The value is stored without a range check. Every state other than 0 labels the button "Dock",
// but only state 1 shows the track list.
void MixerView::setViewState(int state)
{
    m_viewState = state;
    trackListPanel->setVisible(state == 1);
    viewStateButton->setText(state != 0 ? QStringLiteral("Dock") : QStringLiteral("Fullscreen"));
    // Alignment waits for the event loop, since showing or hiding the panel moves the faders only
    // once the layouts have run. With this as the context object, the call is dropped if the view
    // is destroyed first.
    QTimer::singleShot(0, this, [this] { alignDbRuler(); });
}

// Does nothing when the side is unchanged or the shell is not built, so repeated calls cost no
// relayout.
void MixerView::setLeftPanelOnRight(bool right)
{
    if (right == m_sidePanelRight || !leftPanel || !m_mainRowLayout || !masterHost)
        return;
    m_sidePanelRight = right;
    // The panel is taken out before the master's index is read. From panel, ruler, strips, master
    // the removal leaves the master at 2, and inserting there puts the panel just before it. The
    // old index, 3, would put it after the master.
    m_mainRowLayout->removeWidget(leftPanel);
    if (right)
        m_mainRowLayout->insertWidget(m_mainRowLayout->indexOf(masterHost), leftPanel);
    else
        m_mainRowLayout->insertWidget(0, leftPanel);
    // The border moves to the other side with the panel, so that it still separates the panel from
    // the strips.
    applyThemeTemplate(leftPanel, right
        ? QStringLiteral("#MixerLeftPanel { background: ${panelBg}; border-left: 1px solid ${popupEdge}; }")
        : QStringLiteral("#MixerLeftPanel { background: ${panelBg}; border-right: 1px solid ${border}; }"));
}

// May be called repeatedly: the button is created once, while its enabled state and tooltip are
// brought up to date on each call.
void MixerView::ensureAddStripButton()
{
    if (!addStripButton) {
        addStripButton = new QToolButton(stripHost ? stripHost : static_cast<QWidget*>(this));
        addStripButton->setObjectName(QStringLiteral("AddStripBtn"));
        addStripButton->setText(QStringLiteral("+"));
        addStripButton->setCursor(Qt::PointingHandCursor);
        addStripButton->setFocusPolicy(Qt::NoFocus);
        addStripButton->setFixedWidth(34);
        // The button keeps its 34 px width and stretches to the height of the strip row.
        addStripButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        applyThemeTemplate(addStripButton, QStringLiteral(
            "#AddStripBtn { background: ${surfaceRaised}; color: ${textSecondary}; border: 1px dashed ${border}; "
            "border-radius: 9px; font-size: 20px; font-weight: 800; }#AddStripBtn:hover { color: ${accent}; "
            "border-color: ${accent}; background: ${hoverBg}; }#AddStripBtn:disabled { color: ${textMuted}; "
            "border-color: ${border}; }"));
        connect(addStripButton, &QToolButton::clicked, this, &MixerView::addChannelRequested);
        if (m_stripLayout)
            m_stripLayout->addWidget(addStripButton);
    }
    updateAddStripButton();
}

void MixerView::updateAddStripButton()
{
    if (!addStripButton)
        return;
    // At the limit the button stays visible but disabled, and its tooltip gives the reason.
    const bool room = countTrackStrips() < kMaxTrackStrips;
    addStripButton->setEnabled(room);
    addStripButton->setToolTip(room ? QStringLiteral("Add channel")
                                    : QStringLiteral("Channel limit reached (%1)").arg(kMaxTrackStrips));
}

void MixerView::setMasterGain(float gain)
{
    // Without a master record nothing is stored or sent to the engine, and the change stamp stays
    // as it was.
    MixerStripState* master = stripFor(kMasterTrackId);
    if (!master)
        return;
    // The engine is given the stored value and not the argument, so the record and the sound
    // agree: a request of 3.5 stores and sends 2.0.
    master->gain = std::clamp(gain, 0.0f, 2.0f);
    engine::setMasterVolume(master->gain);
    // Widgets are matched by the address of their record, so only those showing the master are
    // refreshed.
    for (MixerStrip* w : m_stripWidgets)
        if (w->stripRecord() == master)
            w->refreshFromState();
    ++changeStamp;
}

// The hook is also handed to the strips that already exist, and each is repainted because its
// colour may now differ.
void MixerView::setTrackColorProvider(std::function<QColor(int)> provider)
{
    trackColourHook = std::move(provider);
    for (MixerStrip* w : m_stripWidgets) {
        w->trackColourHook = trackColourHook;
        w->update();
    }
}

// The tree is held as a bare pointer and not owned, so it must outlive its use here or be removed
// by passing null. Kinds are applied first and the selection is corrected next, so the inserts
// section is built for the final selection.
void MixerView::setTrackTree(const TrackTree* tree)
{
    m_tree = tree;
    applyTrackKinds();
    // A selection on a track of kind 4 moves to the first track in display order that has another
    // kind and a strip, or to 0 when there is none. With order 5, 2, 7 and only 5 of kind 4, track
    // 2 is selected. A selected id that the tree does not contain reads as -1 and is left alone.
    if (m_tree && laneKind(selectedTrackId) == 4) {
        int next = 0;
        for (const int t : m_tree->displayOrder)
            if (m_tree->kind(t) != 4 && stripFor(t)) {
                next = t;
                break;
            }
        selectStrip(next);
    }
    publishAllSends();
    buildInsertsSection();
}

// Once a tree is set its answer is final: a track it does not contain gives -1 without laneKindOf
// being asked.
int MixerView::laneKind(int track) const
{
    if (m_tree)
        return m_tree->contains(track) ? m_tree->kind(track) : -1;
    return laneKindOf ? laneKindOf(track) : -1;
}

QWidget* MixerView::inspectorContent() const
{
    return inspector.scroll ? inspector.scroll->widget() : nullptr;
}

// Takes one strip's fader as the reference for the ruler, so it needs finished geometry; callers
// in this class therefore defer it with a zero timer.
void MixerView::alignDbRuler()
{
    for (MixerStrip* w : m_stripWidgets)
        w->alignMeterToFader();
    MixerStrip* first = nullptr;
    // An ordinary strip is preferred, and widgets without a record are passed over. If none
    // qualifies, the first widget serves, which may be the master's.
    for (MixerStrip* w : m_stripWidgets)
        if (w->stripRecord() && !w->stripRecord()->isMaster) {
            first = w;
            break;
        }
    if (!first && !m_stripWidgets.isEmpty())
        first = m_stripWidgets.first();
    if (!first || !dbRuler)
        return;
    const QRect travel = first->faderTravelRect();
    // A fader that has not been laid out has no height; the ruler then keeps its previous travel.
    if (travel.height() <= 0)
        return;
    // The travel rectangle is in global coordinates, and its bottom is the last row inside it. A
    // travel from 300 with height 200 ends at 499; with the ruler's top at 280 that becomes 20 to
    // 219.
    dbRuler->setTravel(dbRuler->mapFromGlobal(travel.topLeft()).y(), dbRuler->mapFromGlobal(travel.bottomLeft()).y());
}

// Sees the events of the viewports that buildShell registered. When wheelFilter takes one,
// returning true keeps the scroll area from scrolling a second time.
bool MixerView::eventFilter(QObject* watched, QEvent* event)
{
    if (wheelFilter(watched, event))
        return true;
    return QWidget::eventFilter(watched, event);
}

void MixerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The nested layouts may not have placed the faders yet, so the ruler is aligned on the next
    // pass of the event loop.
    QTimer::singleShot(0, this, [this] { alignDbRuler(); });
}

void MixerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    QTimer::singleShot(0, this, [this] { alignDbRuler(); });
    refreshAvailableInstruments();
    // The clock restarts only on a change from hidden to shown, and only if it was already
    // running; a repeated show event leaves the measured interval alone.
    if (!m_shown && m_meterClock.isValid())
        m_meterClock.start(); // the first tick after showing measures from here
    m_shown = true;
}

void MixerView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Clearing the flag lets the next showEvent restart the meter clock.
    m_shown = false;
}
