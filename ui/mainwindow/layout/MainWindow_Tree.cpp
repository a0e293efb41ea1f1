// The main window's widget tree: the header, the top bar with its three zones,
// the centre pages over the bottom dock, the workspace panes, the mixer dock
// and the docks under them. Panels whose own views are not built yet stand in
// as named, empty widgets in their places.
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/patterns/RollAuditionRoad.h"
#include "ui/mainwindow/patterns/StepSeqWindow.h"
#include "ui/stepseq/StepSequencerDock.h"

#include "ui/mainwindow/layout/ShellWidgets.h"
#include "ui/mainwindow/header/TopHeaderBar.h"
#include "ui/mixer/MixerView.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/UiPrefs.h"
#include "ui/theme/control_kit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVariantAnimation>
#include <QVBoxLayout>

namespace {

QString windowTemplate()
{
    QString t = QStringLiteral(
        "QWidget { background-color: ${workspaceBg}; color: ${textStandard}; font-family: 'Inter'; }"
        "QLabel { background: transparent; }"
        "QListWidget { background: ${surfaceRaised}; border: 1px solid ${border}; color: ${textStandard}; }"
        "#TrackHeaderList { border: none; }"
        "#CenterSplitter::handle, #OuterSplitter::handle { background: ${borderSubtle}; }"
        "#CenterSplitter::handle:hover, #OuterSplitter::handle:hover { background: ${accent}; }");
    t += QStringLiteral(
        "${if controls.style=kit}"
        "QPushButton { background: ${buttonBg}; border: 1px solid ${buttonBorder}; border-radius: ${radius.control|5px};"
        " padding: 6px 10px; }"
        "QPushButton:hover { background: ${buttonHover}; }"
        "QPushButton:pressed { background: ${buttonPressed}; }"
        "QPushButton:default { background: ${accent}; color: ${textOnAccent}; }"
        "QPushButton:default:hover { background: ${accentBright}; }"
        "QPushButton:default:pressed { background: ${accentDim}; }"
        "QComboBox { background-color: ${buttonBg}; color: ${textStandard}; border: ${border.width|1px} solid "
        "${buttonBorder}; border-radius: ${radius.field|5px}; padding: 0px 8px; min-height: 24px; }"
        "QComboBox:hover { background-color: ${buttonHover}; }"
        "QComboBox:disabled { color: ${textMuted}; }"
        "QComboBox::drop-down { width: 20px; border: none; }"
        "QComboBox::down-arrow { width: 16px; height: 16px; image: url(${glyph ui.chevronDown iconInk}); }"
        "${else}"
        "QPushButton { background: ${surfaceRaised}; border: 1px solid ${border}; padding: 6px 10px; }"
        "QPushButton:hover { background: ${buttonHover}; border: 1px solid ${accent}; }"
        "QComboBox { background: ${surfaceRaised}; border: 1px solid ${border}; padding: 4px 8px; min-height: 24px; }"
        "${end}");
    t += QStringLiteral("${if popups.style=kit}") + kit::menu() + kit::toolTip() + kit::comboList()
        + QStringLiteral("${else}${end}");
    if (!kitStyleDisabled())
        t += QStringLiteral(
            "${if scrollBars.style=flat}"
            "QScrollBar:vertical { background: ${scrollTrough}; width: 10px; margin: 0px; border: none; }"
            "QScrollBar:horizontal { background: ${scrollTrough}; height: 10px; margin: 0px; border: none; }"
            "QScrollBar::handle { background: ${scrollHandle}; border-radius: 3px; margin: 2px; }"
            "QScrollBar::handle:vertical { min-height: 28px; }"
            "QScrollBar::handle:horizontal { min-width: 28px; }"
            "QScrollBar::handle:hover { background: ${scrollOutline}; }"
            "QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; }"
            "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"
            "${end}");
    return t;
}

/** A holder whose panes all sit on the window's own background paints none of its
    own: the window rule would fill the same colour again under every nested holder,
    several full-window fills a frame. */
void paintNoBackground(QWidget* holder)
{
    holder->setProperty("bareHolder", true);
    holder->setStyleSheet(QStringLiteral("*[bareHolder=\"true\"] { background: none; }"));
}

QWidget* pane(QWidget* parent, const QString& name)
{
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    return w;
}

/** A top-bar column: a transparent holder of its zone row ("<name>Row", spacing 10),
    the row placed with the column's alignment, the column in the grid's first row. */
QWidget* makeHeaderColumn(QGridLayout& grid, const QString& name, Qt::Alignment align, int column)
{
    QWidget* holder = pane(grid.parentWidget(), name);
    applyThemeTemplate(holder, QStringLiteral("#%1 { background: transparent; }").arg(name));
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    QWidget* row = pane(holder, name + QStringLiteral("Row"));
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(10);
    layout->addWidget(row, 0, align);
    grid.addWidget(holder, 0, column, align | Qt::AlignVCenter);
    return holder;
}

} // namespace

void MainWindow::setupUi()
{
    applyThemeTemplate(this, windowTemplate());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    // The top bar and its three zones.
    topBar = pane(this, QStringLiteral("TopBar"));
    topBar->setFixedHeight(86);
    applyThemeTemplate(topBar, QStringLiteral("#TopBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                                              "stop:0 ${transportBgTop}, stop:1 ${transportBgBottom}); }"));
    auto* grid = new QGridLayout(topBar);
    grid->setContentsMargins(10, 0, 10, 0);
    grid->setSpacing(10);
    makeHeaderColumn(*grid, QStringLiteral("TopBarLeft"), Qt::AlignLeft, 0);
    makeHeaderColumn(*grid, QStringLiteral("TopBarCenter"), Qt::AlignHCenter, 1);
    makeHeaderColumn(*grid, QStringLiteral("TopBarRight"), Qt::AlignRight, 2);
    for (int i = 0; i < 3; ++i)
        grid->setColumnStretch(i, i == 1 ? 0 : 1);
    masterKnobColumn = pane(topBar, QStringLiteral("MasterKnobColumn"));
    masterKnobColumn->hide();
    headerParking = pane(topBar, QStringLiteral("HeaderParking"));
    headerParking->hide();

    watchHeaderWidget(topBar);
    // Made before the header, so the header stays above the row once the toolbar leaves it.
    setupContextToolbar();

    // The header: the menu bar over the top bar.
    auto* header = new QWidget(this);
    auto* headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(0);
    headerBar = topHeaderBar();
    headerBar->setParent(header);
    headerLayout->addWidget(headerBar);
    headerLayout->addWidget(topBar);
    layout->addWidget(header);
    setupHeaderCells();

    engineStatusLabel = new QLabel(this);
    engineStatusLabel->hide();

    // The workspace: left sidebar, track headers, timeline, right sidebar.
    centreStack = new QStackedWidget(this);
    workspaceSplitter = new SeamSplitter(Qt::Horizontal, this);
    workspaceSplitter->setContentsMargins(0, 0, 0, 0);
    workspaceSplitter->setHandleWidth(0);
    setupLeftSidebar();
    setupTrackHeaderColumn();
    setupTimeline();
    setupRightSidebar();
    for (int i = 0; i < 4; ++i)
        workspaceSplitter->setStretchFactor(i, i == 2 ? 1 : 0);
    workspaceSplitter->setSizes({ 280, 180, 980, 320 });
    for (int i = 0; i < 4; ++i)
        workspaceSplitter->setCollapsible(i, i == 3);

    timelinePage = pane(this, QStringLiteral("TimelinePage"));
    auto* pageLayout = new QVBoxLayout(timelinePage);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);
    pageLayout->addWidget(workspaceSplitter);
    pianoRollView = new PianoRollView(this);
    installMidiFxCommands();
    pianoRollView->grid->noteDoubleClicked = [this](int index) { openNoteEditor(index); };
    rollaudition::wire(*this);
    pianoRoll = pianoRollView;
    pianoRoll->setObjectName(QStringLiteral("PianoRoll"));
    centreStack->addWidget(timelinePage);
    centreStack->addWidget(pianoRoll);
    centreStack->setCurrentWidget(timelinePage);
    centreStack->setMinimumHeight(120);

    // The centre over the bottom editor pane, above the mixer dock.
    outerSplitter = new QSplitter(Qt::Vertical, this);
    outerSplitter->setObjectName(QStringLiteral("OuterSplitter"));
    outerSplitter->setHandleWidth(6);
    centerSplitter = new GripSplitter(Qt::Vertical, outerSplitter);
    centerSplitter->setObjectName(QStringLiteral("CenterSplitter"));
    centerSplitter->setHandleWidth(10);
    centerSplitter->addWidget(centreStack);
    pianoRollDock = pane(centerSplitter, QStringLiteral("PianoRollDock"));
    applyThemeTemplate(pianoRollDock, QStringLiteral("#PianoRollDock { background: ${panelBg}; }"));
    centerSplitter->addWidget(pianoRollDock);
    centerSplitter->setStretchFactor(0, 1);
    centerSplitter->setStretchFactor(1, 0);
    pianoRollDock->hide();
    outerSplitter->addWidget(centerSplitter);
    outerSplitter->setStretchFactor(0, 1);
    layout->addWidget(outerSplitter, 1);

    // The bottom-pane motion.
    dockAnimation = new QVariantAnimation(this);
    setNaturalDuration(dockAnimation, 240);
    dockAnimation->setEasingCurve(QEasingCurve::InOutCubic);
    connect(dockAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        const int v = value.toInt();
        pianoRollDock->setMaximumHeight(v);
        const int rest = centerSplitter->height() - centerSplitter->handleWidth();
        centerSplitter->setSizes({ rest <= 0 ? 0 : std::max(0, rest - v), v });
    });
    connect(dockAnimation, &QVariantAnimation::finished, this, [this] {
        if (dockAnimation->endValue().toInt() <= 0)
            pianoRollDock->hide();
        pianoRollDock->setMaximumHeight(16777215);
    });

    stepDock = stepseqwin::buildDock(*this);
    layout->addWidget(stepDock);
    scriptDock = pane(this, QStringLiteral("ScriptDock"));
    scriptDock->hide();
    layout->addWidget(scriptDock);

    // The mixer dock under the centre, hidden until asked for; the mixer sits in it.
    mixerDock = pane(outerSplitter, QStringLiteral("MixerDock"));
    mixerDock->setAttribute(Qt::WA_OpaquePaintEvent);
    mixerDock->setAttribute(Qt::WA_NoSystemBackground);
    auto* mixerLayout = new QVBoxLayout(mixerDock);
    mixerLayout->setContentsMargins(0, 0, 0, 0);
    mixerLayout->setSpacing(0);
    mixerViewWidget = new MixerView(mixerDock, 16);
    connectPluginSignals(mixerViewWidget, nullptr, nullptr, nullptr);
    mixerViewWidget->openRackHook = [this](int track, int slot) { openEffectRack(track, slot); };
    mixerViewWidget->insertsChangedHook = [this] {
        refreshEffectRack();
        refreshTrackInstrumentBadges(false); // the painted headers' FX light
    };
    // Strips and the insert chain map paint with the track colours.
    mixerViewWidget->setTrackColorProvider([this](int track) { return trackColorAt(track); });
    // Folder, VCA and take-lane kinds: strip roles, hidden lanes, routing into folders.
    mixerViewWidget->setTrackTree(&timeline->tree);
    mixerLayout->addWidget(mixerViewWidget);
    outerSplitter->addWidget(mixerDock);
    outerSplitter->setStretchFactor(1, 0);
    outerSplitter->setCollapsible(1, false);
    mixerDock->hide();

    // The centre's holders, down to the timeline's scroll area, show the window's background.
    for (QWidget* holder : { header, static_cast<QWidget*>(outerSplitter), static_cast<QWidget*>(centerSplitter),
                             static_cast<QWidget*>(centreStack), timelinePage, static_cast<QWidget*>(workspaceSplitter),
                             headerColumn })
        paintNoBackground(holder);
    if (timelineScroll) {
        paintNoBackground(timelineScroll->parentWidget());
        paintNoBackground(timelineScroll);
        paintNoBackground(timelineScroll->viewport());
    }

    connectHeaderBar();
    connectMixer();
    connectPianoRoll();
    installNoteTools();

    // The first header layout, from the saved toolbar over the default lists.
    LayoutIO::State toolbar;
    loadHeaderLayout(toolbar);
    applyHeaderLayout(toolbar, clipLauncherPairKeys());
    applySkinToTransport();
}
