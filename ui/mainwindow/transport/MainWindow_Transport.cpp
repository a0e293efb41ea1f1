// The transport capsule: stop, play and record, the arrange/pattern switch and
// the view buttons, its two tray looks, and the play button's icon fade.
#include "ui/mainwindow/MainWindow.h"

#include "app/core/ActionRegistry.h"
#include "ui/kit/GlyphButtons.h"
#include "ui/mainwindow/header/HeaderLook.h"
#include "ui/mainwindow/tracks/ModeTrack.h"
#include "ui/skin/TransportSkinMarkup.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/UiFonts.h"
#include "ui/theme/UiPrefs.h"
#include "ui/topbar/HoverButton.h"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTimer>

namespace {

// The button tables and setPlayButtonState append names that begin with a slash, so
// "/play-button.svg" becomes ":/icons-on-dark/play-button.svg", a path in the Qt resource system.
const QString kIconFolder = QStringLiteral(":/icons-on-dark");

// The switch's colours while the trays are not recessed. The ${...} names are theme placeholders
// and not Qt style sheet syntax, so this text has to go through applyThemeTemplate, not straight
// to setStyleSheet. The selectors match the object name that setupTransport gives modeTrack; if
// one is renamed without the other, the rules stop applying.
const QString kModeTemplate = QStringLiteral(
    "#TransportModeGroup { background: transparent; }"
    "#TransportModeGroup QPushButton { background: transparent; border: none;   color: ${textMuted}; padding: 0; }"
    "#TransportModeGroup QPushButton:hover { color: ${textActive}; }"
    "#TransportModeGroup QPushButton:checked { color: ${accent}; }");

// The same rules with the ink colours for recessed trays. applySkinToTransport swaps this for
// kModeTemplate and back, so the two need the same selectors, or a rule from one look would have
// no counterpart in the other.
const QString kRecessedModeTemplate = QStringLiteral(
    "#TransportModeGroup { background: transparent; }"
    "#TransportModeGroup QPushButton { background: transparent; border: none;   color: ${iconInk}; padding: 0; }"
    "#TransportModeGroup QPushButton:hover { color: ${iconInkHover}; }"
    "#TransportModeGroup QPushButton:checked { color: ${iconOnInk}; }");

// Returns the style sheet template for one of the two tray looks, with the skin's own markup
// appended after the base rules. Both looks address "#TransportCapsule", so a frame needs that
// object name before the result has any effect on it.
QString capsuleTemplate(bool recessed)
{
    // In the recessed look the tray is the visible surface and the style sheet gives the buttons
    // no background or border. Their hover and active marks are switched on separately, through
    // setDrawModes in applySkinToTransport.
    if (recessed)
        return QStringLiteral("#TransportCapsule { background: ${trayBg}; border: 1px solid ${trayEdge}; "
                              "border-radius: 8px; }"
                              "#TransportCapsule QPushButton { background: transparent; border: none; padding: 0px; }")
            + transportSkinMarkup(QStringLiteral("#TransportCapsule"), QStringLiteral("recessed"), 1);
    return QStringLiteral("#TransportCapsule { background: ${panelBgAlt}; border: 1px solid ${borderSubtle}; "
                          "border-radius: 14px; }"
                          "#TransportCapsule QPushButton { background: ${buttonBg}; border: 1px solid ${buttonBorder}; "
                          "border-radius: 9px; padding: 0px; }"
                          "#TransportCapsule QPushButton:hover { border: 1px solid ${accent}; background: ${buttonHover}; }")
        + transportSkinMarkup(QStringLiteral("#TransportCapsule"), QStringLiteral("capsule"), 1);
}

// One row of a button table. The row names the MainWindow field that will hold the button, so a
// single lambda can create each button and store it where the rest of the class looks for it.
struct ButtonSpec
{
    // A pointer to a data member, written through this->*spec.member. It also serves as the row's
    // identity, as in the test that picks out the buttons to hide.
    HoverButton* MainWindow::*member;
    const char* rest;
    const char* hover;
    const char* tooltip;
    // A glyph name, not an action id. The pads row shows why the two must be kept apart: its glyph
    // is "view.pads", while its click triggers "view.padSampler".
    const char* glyph;
};

} // namespace

// Builds the capsule once, from left to right: transport buttons, the mode switch, a separator,
// then the view buttons. It starts in the raised look with fixed sizes; applySkinToTransport later
// restyles the same widgets, so widgets it must reach are kept in fields or in capsuleFrames.
void MainWindow::setupTransport()
{
    transportCapsule = new QFrame(headerParking);
    transportCapsule->setObjectName(QStringLiteral("TransportCapsule"));
    transportCapsule->setAttribute(Qt::WA_StyledBackground);
    // Registers the capsule for applySkinToTransport, which restyles the frames in this list. A
    // frame left out would keep the template it was created with.
    capsuleFrames.append(transportCapsule);
    applyThemeTemplate(transportCapsule, capsuleTemplate(false));
    auto* row = new QHBoxLayout(transportCapsule);
    row->setContentsMargins(10, 6, 10, 6);
    row->setSpacing(8);

    // Creates a button, stores it in the field named by the spec and returns it, but leaves it out
    // of the row so that the caller can decide. The fields are set by the time each table's loop
    // ends, which is why the connect calls come after the loops.
    auto make = [this](const ButtonSpec& spec) {
        auto* button = new HoverButton(transportCapsule);
        // Without keyboard focus, a click does not leave the button as the target of the next key
        // press. A focused QPushButton would take the space bar as a click on itself.
        button->setFocusPolicy(Qt::NoFocus);
        button->setIconSize(QSize(20, 20));
        button->setIconNames(kIconFolder + QLatin1String(spec.rest), kIconFolder + QLatin1String(spec.hover));
        button->setToolTip(QString::fromUtf8(spec.tooltip));
        button->setGlyph(QLatin1String(spec.glyph), 20);
        button->setFixedSize(34, 30);
        this->*spec.member = button;
        return button;
    };
    const ButtonSpec transportButtons[] = {
        { &MainWindow::stopButton, "/restart-button.svg", "/restart-button-hovered.svg",
          "Stop  -  press again to go back to the start", "transport.stop" },
        { &MainWindow::playButton, "/play-button.svg", "/play-button-hovered.svg", "Play / Pause", "transport.play" },
        { &MainWindow::recordButton, "/record-button.svg", "/record-button-hovered.svg",
          "Record  -  right-click for punch and count-in options", "transport.record" },
    };
    for (const ButtonSpec& spec : transportButtons)
        row->addWidget(make(spec));
    // Stop and record go through the action registry, while play calls its slot directly. The stop
    // button's action is the restart one, in keeping with the tooltip's second press back to the
    // start.
    connect(stopButton, &QPushButton::clicked, this, [] { Actions::trigger(QStringLiteral("transport.restart")); });
    connect(playButton, &QPushButton::clicked, this, &MainWindow::toggleUiButtonPlayback);
    connect(recordButton, &QPushButton::clicked, this, [] { Actions::trigger(QStringLiteral("transport.record")); });
    recordButton->setCursor(Qt::PointingHandCursor);
    recordButton->setContextMenuPolicy(Qt::CustomContextMenu);
    // The signal delivers a point in the button's own coordinates, and the menu needs a screen
    // position, hence mapToGlobal. The callback may be empty, in which case a right-click does
    // nothing.
    connect(recordButton, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (showRecordOptionsMenu)
            showRecordOptionsMenu(recordButton->mapToGlobal(at));
    });

    // The arrange/pattern switch.
    modeTrack = new transportmode::ModeTrack(transportCapsule);
    // These attributes keep Qt from filling the track's rectangle with a system or style sheet
    // background, so the capsule behind it can show through.
    modeTrack->setAttribute(Qt::WA_NoSystemBackground);
    modeTrack->setAttribute(Qt::WA_TranslucentBackground);
    modeTrack->setAttribute(Qt::WA_StyledBackground, false);
    modeTrack->setObjectName(QStringLiteral("TransportModeGroup"));
    modeTrack->setFixedHeight(30);
    // Makes one side of the switch. The track is the parent, so the halves are placed inside it
    // and are not added to the capsule's row themselves.
    auto half = [this](const QString& text, const char* name, const char* tip) {
        auto* button = new QPushButton(text, modeTrack);
        button->setObjectName(QLatin1String(name));
        button->setCheckable(true);
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedHeight(30);
        button->setToolTip(QLatin1String(tip));
        return button;
    };
    arrangeModeButton = half(QStringLiteral("Arrange"), "ModeSegLeft", "Play the arrangement - the whole song");
    patternModeButton = half(QStringLiteral("Pattern"), "ModeSegRight", "Play the open pattern, looped");
    arrangeModeButton->setChecked(true);
    applyThemeTemplate(modeTrack, kModeTemplate);
    // The font must be set and the style applied before setHalves below reads the size hints.
    // Measured earlier, the widths would belong to another font and the labels might not fit.
    for (QPushButton* b : { arrangeModeButton, patternModeButton }) {
        b->setFont(makeUiFont(12, 300, false));
        b->ensurePolished();
    }
    modeTrack->shortTextLeft = QStringLiteral("ARR");
    modeTrack->shortTextRight = QStringLiteral("PAT");
    modeTrack->layoutHalves();
    modeTrack->setHalves(arrangeModeButton, patternModeButton, arrangeModeButton->sizeHint().width(),
                         patternModeButton->sizeHint().width());
    // Choosing Arrange by hand sets songModeChosen, which stops patternAutoSwitch from turning the
    // next play into pattern playback. It is set here because setTransportMode also goes to song
    // for other reasons, such as a workflow without pattern mode. Connecting to clicked and not
    // toggled means setChecked calls from code do not come back in here.
    connect(arrangeModeButton, &QPushButton::clicked, this, [this] {
        songModeChosen = true;
        setTransportMode(QStringLiteral("song"));
    });
    // No flag is needed on this side, since setTransportMode clears songModeChosen when it enters
    // pattern mode.
    connect(patternModeButton, &QPushButton::clicked, this, [this] { setTransportMode(QStringLiteral("pattern")); });
    row->addWidget(modeTrack);

    auto* separator = new QFrame(transportCapsule);
    separator->setFrameShape(QFrame::VLine);
    applyThemeTemplate(separator, QStringLiteral("color: ${borderSubtle}; margin: 4px 2px;"));
    separatorFrames.append(separator);
    row->addWidget(separator);

    // The order of the rows is the order of the buttons in the capsule. Reordering the table moves
    // the buttons without touching their connections, which go by field.
    const ButtonSpec viewButtons[] = {
        { &MainWindow::timelineButton, "/timeline-icon.svg", "/timeline-hover.svg", "Arrangement", "view.arrangement" },
        { &MainWindow::pianoRollButton, "/piano-roll-icon.svg", "/piano-roll-hover.svg", "Piano Roll", "view.pianoRoll" },
        { &MainWindow::stepSequencerButton, "/step-sequencer-icon.svg", "/step-sequencer-hover.svg", "Step Sequencer",
          "view.stepSequencer" },
        { &MainWindow::mixerButton, "/mixer-icon.svg", "/mixer-hover.svg", "Mixer", "view.mixer" },
        { &MainWindow::padsButton, "/live-trigger.svg", "/live-trigger-hover.svg", "Pad Sampler / Live Trigger",
          "view.pads" },
        { &MainWindow::pluginsButton, "/plugins-icon.svg", "/plugins-hover.svg", "Find a Plug-in", "view.plugins" },
        { &MainWindow::browserButton, "/browser-icon.svg", "/browser-hover.svg", "Browser", "view.browser" },
        { &MainWindow::customizeButton, "/customize-icon.svg", "/customize-hover.svg", "Customize", "view.customize" },
        { &MainWindow::historyButton, "/history-icon.svg", "/history-hover.svg",
          "History  -  what changed since the last save, and every saved version", "view.history" },
        { &MainWindow::arrangementSwitchButton, "/timeline-icon.svg", "/timeline-hover.svg", "Arrangement",
          "view.arrangement" },
        { &MainWindow::launcherButton, "/clip-launcher-icon.svg", "/clip-launcher-hover.svg", "Clip Launcher",
          "view.launcher" },
    };
    for (const ButtonSpec& spec : viewButtons) {
        HoverButton* button = make(spec);
        button->setCursor(Qt::PointingHandCursor);
        // These two are created and connected like the others but stay hidden and outside the
        // row's layout. Code that wants to show one has to place it as well.
        if (spec.member == &MainWindow::arrangementSwitchButton || spec.member == &MainWindow::launcherButton)
            button->hide();
        else
            row->addWidget(button);
    }
    connect(timelineButton, &QPushButton::clicked, this, &MainWindow::toggleTimeline);
    connect(pianoRollButton, &QPushButton::clicked, this, &MainWindow::togglePianoRoll);
    connect(stepSequencerButton, &QPushButton::clicked, this, &MainWindow::toggleStepSequencer);
    connect(mixerButton, &QPushButton::clicked, this, &MainWindow::toggleMixer);
    connect(padsButton, &QPushButton::clicked, this, [] { Actions::trigger(QStringLiteral("view.padSampler")); });
    connect(pluginsButton, &QPushButton::clicked, this, [] { Actions::trigger(QStringLiteral("plugins.find")); });
    connect(browserButton, &QPushButton::clicked, this, &MainWindow::toggleBrowser);
    connect(customizeButton, &QPushButton::clicked, this, &MainWindow::openCustomizeArea);
    connect(historyButton, &QPushButton::clicked, this, [this] {
        // Passes the button's rectangle in screen coordinates, so the popup can be placed against
        // it. An empty callback makes the click do nothing.
        if (showHistoryPopup)
            showHistoryPopup(QRect(historyButton->mapToGlobal(QPoint(0, 0)), historyButton->size()));
    });
    connect(arrangementSwitchButton, &QPushButton::clicked, this, &MainWindow::showSongWorkspace);
    connect(launcherButton, &QPushButton::clicked, this, &MainWindow::openClipLauncher);
}

// Gives a frame the current tray look. It can be called again on the same frame, and a null frame
// is ignored. It reads recessedTrays, so that field has to be up to date before the call.
void MainWindow::styleTransportCapsule(QFrame* frame)
{
    if (!frame)
        return;
    frame->setObjectName(QStringLiteral("TransportCapsule"));
    frame->setAttribute(Qt::WA_StyledBackground);
    // A frame without a layout gets a horizontal one. A frame that already has another kind of
    // layout keeps it, and row stays null: the colours are still applied, but margins and spacing
    // are left alone.
    auto* row = qobject_cast<QHBoxLayout*>(frame->layout());
    if (!row && !frame->layout())
        row = new QHBoxLayout(frame);
    applyThemeTemplate(frame, capsuleTemplate(recessedTrays));
    if (row) {
        if (recessedTrays)
            row->setContentsMargins(3, 3, 3, 3);
        else
            row->setContentsMargins(10, 6, 10, 6);
        row->setSpacing(recessedTrays ? 2 : 8);
    }
}

// Reads the two look words and brings the buttons, page buttons, capsules and mode switch in line
// with them. It can run before some widgets exist, because each pointer is tested first.
void MainWindow::applySkinToTransport()
{
    const bool recessed = lookWord("tray.style") == QLatin1String("recessed");
    const bool plate = lookWord("viewButtons.on") == QLatin1String("plate");
    const QList<HoverButton*> transport { stopButton, playButton, recordButton };
    const QList<HoverButton*> views { timelineButton, pianoRollButton, stepSequencerButton, mixerButton,
                                      padsButton, pluginsButton, browserButton, customizeButton,
                                      historyButton, arrangementSwitchButton, launcherButton };
    for (HoverButton* b : transport + views)
        if (b)
            b->setDrawModes(recessed, plate);
    // Page buttons carry the two modes as plain fields, so a change has to be followed by update()
    // to be painted. Comparing first avoids a repaint when nothing changed.
    for (pagebutton::PageButton* b : std::as_const(extensionPageButtons)) {
        if (b && (b->hoverPlate != recessed || b->activePlate != plate)) {
            b->hoverPlate = recessed;
            b->activePlate = plate;
            b->update();
        }
    }
    // Must come before the loop over capsuleFrames, because styleTransportCapsule takes the look
    // from this field and would otherwise apply the previous one.
    recessedTrays = recessed;
    // Recessed transport buttons grow from 34x30 to 40x32, while the view and page buttons below
    // narrow to 30x30.
    for (HoverButton* b : transport)
        if (b)
            b->setFixedSize(recessed ? QSize(40, 32) : QSize(34, 30));
    for (HoverButton* b : views)
        if (b)
            b->setFixedSize(recessed ? QSize(30, 30) : QSize(34, 30));
    for (pagebutton::PageButton* b : std::as_const(extensionPageButtons))
        if (b)
            b->setFixedSize(recessed ? QSize(30, 30) : QSize(34, 30));
    for (QFrame* frame : std::as_const(capsuleFrames))
        styleTransportCapsule(frame);
    if (modeTrack) {
        applyThemeTemplate(modeTrack, recessed ? kRecessedModeTemplate : kModeTemplate);
        modeTrack->update();
    }
    // The button sizes have just changed, so the status cluster is fitted again on the next pass
    // of the event loop. The flag folds several calls in one pass into a single fit. It is cleared
    // before fitStatusCluster runs, so a request made during the fit can still queue another.
    if (!statusFitPending) {
        statusFitPending = true;
        QTimer::singleShot(0, this, [this] {
            statusFitPending = false;
            fitStatusCluster();
        });
    }
}

// Shows what a press will do next: the pause icon while playing, the play icon while stopped. The
// flag is stored even when the button does not exist yet.
void MainWindow::setPlayButtonState(bool playing)
{
    playButtonPlaying = playing;
    if (!playButton)
        return;
    if (playing)
        playButton->setIconNames(kIconFolder + QStringLiteral("/paused-button.svg"),
                                 kIconFolder + QStringLiteral("/paused-button-hovered.svg"));
    else
        playButton->setIconNames(kIconFolder + QStringLiteral("/play-button.svg"),
                                 kIconFolder + QStringLiteral("/play-button-hovered.svg"));
    playButton->setGlyph(playing ? QStringLiteral("transport.pause") : QStringLiteral("transport.play"), 20);
}

// Fades the button out, swaps the icon while it is invisible, then fades it back in. The new state
// therefore appears when the first fade ends, not when this is called.
void MainWindow::animatePlayStateChange(bool playing)
{
    if (!playButton)
        return;
    // The effect is created once and reused by later fades. The button owns it, and
    // setGraphicsEffect deletes an effect of another type that was installed before.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(playButton->graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(playButton);
        playButton->setGraphicsEffect(effect);
    }
    effect->setEnabled(true);
    effect->setOpacity(1.0);
    auto* fadeOut = new QPropertyAnimation(effect, "opacity", playButton);
    fadeOut->setStartValue(1.0);
    fadeOut->setEndValue(0.0);
    setNaturalDuration(fadeOut, 75);
    fadeOut->setEasingCurve(QEasingCurve::OutCubic);
    // The effect can be deleted while a fade is running, so the lambdas hold a QPointer that turns
    // null. The icon swap runs before that test, so the button still ends in the right state
    // without the second fade.
    QPointer<QGraphicsOpacityEffect> guard(effect);
    connect(fadeOut, &QPropertyAnimation::finished, this, [this, guard, playing] {
        setPlayButtonState(playing);
        if (!guard)
            return;
        auto* fadeIn = new QPropertyAnimation(guard.data(), "opacity", playButton);
        fadeIn->setStartValue(0.0);
        fadeIn->setEndValue(1.0);
        setNaturalDuration(fadeIn, 75);
        fadeIn->setEasingCurve(QEasingCurve::OutCubic);
        connect(fadeIn, &QPropertyAnimation::finished, this, [guard] {
            // An enabled graphics effect makes Qt draw the button through an off-screen pixmap
            // even at full opacity. Switching it off ends that cost until the next fade enables it
            // again.
            if (guard)
                guard->setEnabled(false);
        });
        fadeIn->start(QAbstractAnimation::DeleteWhenStopped);
    });
    fadeOut->start(QAbstractAnimation::DeleteWhenStopped);
}

// The right half is Pattern, as passed to setHalves in setupTransport. setTransportMode calls this
// after it has stored the new mode.
void MainWindow::syncTransportModeTrack()
{
    if (modeTrack)
        modeTrack->setRightActive(transportMode == QLatin1String("pattern"));
}
