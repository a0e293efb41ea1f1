/*
 * Runs one mixer channel strip with its controls, rename editor, routing menu and file drops, in a
 * plain or a detailed look. A user's move goes from the control's signal into the state record and
 * then out as signals that carry channelIndex(); refreshFromState() carries the record back into
 * the controls. Edits are grouped by gesture: a press or a fresh run of the wheel takes a new id
 * and notes the start values, which paramEdited repeats until the next gesture. buildUi() must run
 * before the controls are used, and ends with applyLook(), which sizes them.
 */
#include "ui/mixer/MixerStrip.h"

#include "ui/kit/HoverTips.h"
#include "ui/theme/Icons.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/StripCaps.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/UiFonts.h"

#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QEvent>
#include <QFileInfo>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

// Last gesture id handed out, shared by the strips so that ids do not repeat between them. It is
// incremented before use, so the first id is 1 and a gestureId of 0 can mean that no gesture has
// begun.
std::uint64_t mixerGestureCounter = 0;

// Looks at the name only, not at the file's contents. The suffix after the last dot is lowered
// first, so "Take.2.WAV" gives "wav" and passes, while a name without a dot fails.
bool isStripAudioFile(const QString& path)
{
    static const QStringList suffixes { QStringLiteral("wav"), QStringLiteral("mp3"), QStringLiteral("flac"),
                                        QStringLiteral("ogg"), QStringLiteral("aif"), QStringLiteral("aiff") };
    return suffixes.contains(QFileInfo(path).suffix().toLower());
}

namespace {

const char* const kButtonStyle = "background: ${buttonBg}; color: ${textSecondary}; border: 1px solid ${border}; "
                                 "border-radius: 11px; font-weight: 800; font-size: 11px;";

} // namespace

MixerStrip::MixerStrip(QWidget* parent)
    : QWidget(parent)
{
    clock.start();
}

// rec may be null; file drops then stay off. buildUi() comes last because applyLook(), at its end,
// sets the width for the look in use, which a later setFixedWidth(76) would undo.
MixerStrip::MixerStrip(MixerStripState* rec, QWidget* parent)
    : QWidget(parent), state(rec)
{
    clock.start();
    setObjectName(QStringLiteral("MixerStrip"));
    setFixedWidth(76);
    setMinimumHeight(340);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    setAcceptDrops(rec && !rec->isMaster);
    setCursor(Qt::PointingHandCursor);
    buildUi();
}

MixerStrip::~MixerStrip() = default;

// Start values go into the fader, knobs and buttons before their signals are connected, so filling
// them in is not reported as an edit. refreshFromState() and applyLook() use these widgets without
// testing each one, so they must stay at the end.
void MixerStrip::buildUi()
{
    const bool master = state && state->isMaster;
    mainLayout = new QVBoxLayout(this);
    mainLayout->setContentsMargins(5, 6, 5, 7);
    mainLayout->setSpacing(6);

    nameLabel = new QLabel(this);
    nameLabel->setAlignment(Qt::AlignCenter);
    nameLabel->setFixedHeight(26);
    // In the detailed look the label's own text is transparent, but the label keeps its place in
    // the layout and still receives the double-click that starts a rename.
    applyThemeTemplate(nameLabel,
                       QStringLiteral("${if mixerStrip.style=detailed}color: transparent; background: transparent;${else}"
                                      "color: ${textBright}; font-family: %1; font-size: 11px; font-weight: 300; "
                                      "background: transparent;${end}")
                           .arg(cssFontFamilies(300)));
    if (!master) {
        nameLabel->setToolTip(QStringLiteral("Double-click to rename"));
        nameLabel->installEventFilter(this);
    }
    mainLayout->addWidget(nameLabel);

    roleLabel = new QLabel(this);
    vcaLabel = roleLabel;
    roleLabel->setAlignment(Qt::AlignCenter);
    roleLabel->setFixedHeight(11);
    roleLabel->hide();
    applyThemeTemplate(roleLabel, QStringLiteral("color: ${accent}; font-size: 8px; font-weight: 700; background: transparent;"));
    mainLayout->addWidget(roleLabel);

    fxLabel = new QLabel(this);
    insertsLabel = fxLabel;
    fxLabel->setAlignment(Qt::AlignCenter);
    fxLabel->setFixedHeight(14);
    applyThemeTemplate(fxLabel, QStringLiteral("color: ${textMuted}; font-size: 10px; background: transparent;"));
    mainLayout->addWidget(fxLabel);
    updateFxCount();

    stripLines = new QWidget(this);
    stripLines->setObjectName(QStringLiteral("StripLines"));
    stripLines->setStyleSheet(QStringLiteral("#StripLines { background: transparent; }"));
    // Clicks fall through to the strip, whose mousePressEvent() compares the position with this
    // widget's place. stripOut below works the same way.
    stripLines->setAttribute(Qt::WA_TransparentForMouseEvents);
    stripLines->setFixedHeight(34);
    stripLines->hide();
    mainLayout->addWidget(stripLines);

    auto* faderRow = new QHBoxLayout;
    faderRow->setContentsMargins(0, 0, 0, 0);
    faderRow->setSpacing(3);
    faderRow->addStretch();
    faderWidget = new MixerFader(this);
    if (state)
        faderWidget->setGain(state->gain);
    connect(faderWidget, &MixerFader::pressed, this, [this] { emit selectRequested(channelIndex()); });
    connect(faderWidget, &MixerFader::gainChanged, this, &MixerStrip::onGainChanged);
    watchControl(faderWidget, 0);
    faderRow->addWidget(faderWidget);
    meterWidget = new PeakMeterWidget(this);
    applyThemeTemplate(meterWidget, QStringLiteral("${if mixerStrip.style=detailed}#StripMeter { background: transparent; }${end}"));
    // In the detailed look the meter and the peak readout paint the body under
    // them themselves, so their repaints leave the strip alone.
    meterWidget->setBackdrop([this] { return detailedBodyColour(); });
    // Clearing the widget alone would not last: in the detailed look onMeterTick() sets the latch
    // again from its clipped argument, so the request also goes out to whoever holds that flag.
    meterWidget->onClick = [this] {
        clearMeterLatch();
        emit clipLatchClearRequested(channelIndex());
    };
    faderRow->addWidget(meterWidget);
    faderRow->addStretch();
    mainLayout->addLayout(faderRow, 1);

    valueRow = new QHBoxLayout;
    valueRow->setContentsMargins(0, 0, 0, 0);
    valueRow->setSpacing(4);
    valueLabel = new QLabel(this);
    valueLabel->setAlignment(Qt::AlignCenter);
    valueLabel->setFixedHeight(14);
    applyThemeTemplate(valueLabel,
                       QStringLiteral("${if mixerStrip.style=detailed}color: ${textBright}; font-size: 11px; font-weight: 600; "
                                      "background: ${fieldBg}; border-radius: 3px;${else}color: ${textMuted}; font-size: 9px; "
                                      "font-weight: 600; background: transparent;${end}"));
    valueRow->addWidget(valueLabel);
    peakReadout = new MixerPeakReadout(this);
    peakReadout->setBackdrop([this] { return detailedBodyColour(); });
    peakReadout->hide();
    peakReadout->onClick = [this] {
        clearMeterLatch();
        peakReadout->setPeak(0.0f, false);
        emit clipLatchClearRequested(channelIndex());
    };
    valueRow->addWidget(peakReadout);
    mainLayout->addLayout(valueRow, 0);

    selectArrow = new QToolButton(this);
    selectArrow->setObjectName(QStringLiteral("SelectArrow"));
    selectArrow->setText(QStringLiteral("->"));
    selectArrow->setFixedHeight(20);
    selectArrow->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    selectArrow->setCursor(Qt::PointingHandCursor);
    selectArrow->setToolTip(QStringLiteral("Show this channel's effects in the inspector"));
    applyThemeTemplate(selectArrow,
                       QStringLiteral("#SelectArrow { background: ${buttonBg}; color: ${textSecondary}; border: 1px solid ${border}; "
                                      "border-radius: 5px; font-size: 11px; font-weight: 800; }#SelectArrow:hover { color: "
                                      "${accent}; border-color: ${accent}; }"));
    connect(selectArrow, &QToolButton::clicked, this, [this] { emit selectRequested(channelIndex()); });
    mainLayout->addWidget(selectArrow);

    auto* knobRow = new QHBoxLayout;
    knobRow->setContentsMargins(0, 0, 0, 0);
    knobRow->addStretch();
    panWidget = new PanKnobWidget(this);
    if (state) {
        panWidget->setValue(state->pan);
        panWidget->setToolTip(panToolTip(state->pan));
    }
    watchControl(panWidget, 1);
    connect(panWidget, &StripKnob::valueChanged, this, [this](float v) { onPanKnobMoved(v); });
    knobRow->addWidget(panWidget);
    widthWidget = new WidthKnobWidget(this);
    if (state)
        widthWidget->setValue(state->width);
    if (master)
        widthWidget->hide();
    watchControl(widthWidget, 2);
    connect(widthWidget, &StripKnob::valueChanged, this, [this](float v) { onWidthChanged(v); });
    knobRow->addWidget(widthWidget);
    knobRow->addStretch();
    mainLayout->addLayout(knobRow);

    panCaption = new QLabel(this);
    panCaption->setAlignment(Qt::AlignCenter);
    panCaption->setFixedHeight(12);
    applyThemeTemplate(panCaption, QStringLiteral("color: ${textMuted}; font-size: 9px; font-weight: 600; background: transparent;"));
    mainLayout->addWidget(panCaption);

    stripOut = new QWidget(this);
    stripOut->setObjectName(QStringLiteral("StripOut"));
    stripOut->setStyleSheet(QStringLiteral("#StripOut { background: transparent; }"));
    stripOut->setAttribute(Qt::WA_TransparentForMouseEvents);
    stripOut->setFixedHeight(14);
    stripOut->hide();
    mainLayout->addWidget(stripOut);

    buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(2, 0, 2, 0);
    buttonRow->setSpacing(5);
    // An empty icon leaves the button uncheckable and without text, and a null fill leaves it
    // without a style. The arm button uses both, so its lit state lives in armed and not in
    // isChecked().
    auto makeButton = [this](const char* name, const QString& icon, const QString& tip, const char* fill) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setCursor(Qt::PointingHandCursor);
        b->setToolTip(tip);
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedHeight(22);
        b->setIconSize(QSize(9, 9));
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        if (!icon.isEmpty()) {
            b->setProperty("iconBase", icon);
            b->setIcon(trackButtonIcon(icon, QIcon(themedIcon(icon)), 9));
            b->setCheckable(true);
            // Without the icon file the button shows its letter.
            b->setText(icon.startsWith(QLatin1String("mute")) ? QStringLiteral("M") : QStringLiteral("S"));
            b->setToolButtonStyle(b->icon().isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonIconOnly);
        }
        if (fill)
            applyThemeTemplate(b, QStringLiteral("#%1 { %2 }#%1:hover { border-color: ${%3}; color: ${textStandard}; }"
                                                 "#%1:checked { background: ${%3}; color: ${textOnAccent}; border-color: ${%3}; }")
                                      .arg(QLatin1String(name), QLatin1String(kButtonStyle), QLatin1String(fill)));
        b->installEventFilter(this);
        buttonRow->addWidget(b, 1);
        return b;
    };
    muteButton = makeButton("MuteBtn", QStringLiteral("mute-track-icon.svg"), QStringLiteral("Mute"), "muteFill");
    soloButton = makeButton("SoloBtn", QStringLiteral("solo-track-icon.svg"), QStringLiteral("Solo"), "soloFill");
    armButton = makeButton("ArmBtn", QString(), QStringLiteral("Arm for recording"), nullptr);
    armButton->setAttribute(Qt::WA_Hover);
    armButton->hide();
    if (state) {
        muteButton->setChecked(state->muted);
        soloButton->setChecked(state->soloed);
    }
    muteHalo = new QGraphicsDropShadowEffect(muteButton);
    soloHalo = new QGraphicsDropShadowEffect(soloButton);
    for (auto* halo : { muteHalo, soloHalo }) {
        halo->setOffset(0, 0);
        halo->setBlurRadius(0);
        halo->setEnabled(false);
    }
    muteButton->setGraphicsEffect(muteHalo);
    soloButton->setGraphicsEffect(soloHalo);
    // toggled fires for any change of the checked state, also from setChecked(), so code that only
    // shows a model value must block signals. clicked fires for a click but not for setChecked(),
    // and comes after toggled, so state already holds the new value when muteSoloEdited goes out;
    // its second argument is false for mute and true for solo.
    connect(muteButton, &QToolButton::toggled, this, [this](bool on) {
        if (state)
            state->muted = on;
        updateStateGlow();
        emit selectRequested(channelIndex());
        emit muteToggled(channelIndex(), on);
    });
    connect(muteButton, &QToolButton::clicked, this, [this](bool checked) { emit muteSoloEdited(channelIndex(), false, checked); });
    connect(soloButton, &QToolButton::toggled, this, [this](bool on) {
        if (state)
            state->soloed = on;
        updateStateGlow();
        emit selectRequested(channelIndex());
        emit soloToggled(channelIndex(), on);
    });
    connect(soloButton, &QToolButton::clicked, this, [this](bool checked) { emit muteSoloEdited(channelIndex(), true, checked); });
    // Only asks for the opposite of armed. The button changes when setArmed() is called with the
    // answer, so a refused request leaves it as it was.
    connect(armButton, &QToolButton::clicked, this, [this] {
        emit selectRequested(channelIndex());
        emit armToggleRequested(channelIndex(), !armed);
    });
    mainLayout->addLayout(buttonRow);
    updateStateGlow();

    // The older view's hidden source line stays for its callers.
    sourceLabel = new QLabel(this);
    sourceLabel->hide();

    refreshFromState();
    applyLook();
}

// ---------------------------------------------------------------- gestures

void MixerStrip::beginEditGesture()
{
    // Takes a fresh id and the values before the edit. state is preferred to record; with neither,
    // the start values keep what they held.
    gestureId = std::int64_t(++mixerGestureCounter);
    if (state) {
        startVolume = state->gain;
        startPan = state->pan;
        startWidth = state->width;
    } else if (record) {
        startVolume = record->volume;
        startPan = record->pan;
        startWidth = record->width;
    }
}

// Kinds are 0 for the fader, 1 for pan and 2 for width, the same numbers paramEdited carries. The
// filter sees a press before the control does, so the start values are noted before the control
// can change anything.
void MixerStrip::watchControl(QWidget* control, int kind)
{
    if (!control)
        return;
    (kind == 0 ? fader : kind == 1 ? panKnob : widthKnob) = control;
    control->installEventFilter(this);
}

void MixerStrip::parameterChanged(int kind, float before, float after)
{
    if (refreshingFromModel)
        return;
    if (gestureId == 0) {
        beginEditGesture();
        (kind == 0 ? startVolume : kind == 1 ? startPan : startWidth) = before;
    }
    const float start = kind == 0 ? startVolume : kind == 1 ? startPan : startWidth;
    emit paramEdited(state ? channelIndex() : (record ? channel : -1), kind, start, after, qulonglong(gestureId));
}

bool MixerStrip::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == fader.data() || watched == panKnob.data() || watched == widthKnob.data()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            beginEditGesture();
            break;
        case QEvent::Wheel: {
            const qint64 now = clock.elapsed();
            // The gap is measured from the last wheel event, not from the start of the gesture.
            // Events at 1000, 1500 and 2400 ms make two gestures: the second is 500 ms after the
            // first and joins it, the third comes 900 ms later and opens a new one.
            if (lastWheelMs < 0 || now - lastWheelMs > 700)
                beginEditGesture();
            lastWheelMs = now;
            break;
        }
        default:
            break;
        }
        return false;
    }
    if (watched == nameLabel && event->type() == QEvent::MouseButtonDblClick && state && !state->isMaster) {
        if (!renameEditor || !renameEditor->isVisible())
            startRename();
        return true;
    }
    // paintCap() returns true, which keeps the button's own paintEvent() from running.
    if (detailed && event->type() == QEvent::Paint) {
        if (watched == muteButton)
            return paintCap(muteButton, trackhdr::CapMute);
        if (watched == soloButton)
            return paintCap(soloButton, trackhdr::CapSolo);
        if (watched == armButton)
            return paintCap(armButton, trackhdr::CapArm);
    }
    return QWidget::eventFilter(watched, event);
}

void MixerStrip::onGainChanged(float gain)
{
    const float old = state ? state->gain : (record ? record->volume : gain);
    if (state)
        state->gain = gain;
    else if (record)
        record->volume = gain;
    if (!refreshingFromModel) {
        if (gestureId == 0) {
            beginEditGesture();
            // Reached when a change arrives before any press or wheel event. Going from 1.0 to
            // 0.5, beginEditGesture() notes 0.5 since the record is already updated, and this puts
            // the start back to 1.0.
            startVolume = old;
        }
        emit paramEdited(channelIndex(), 0, startVolume, gain, qulonglong(gestureId));
    }
    refreshValueLabel();
    emit volumeChanged(channelIndex(), state ? state->gain : gain);
}

void MixerStrip::onWidthChanged(float width)
{
    const float old = state ? state->width : width;
    if (state)
        state->width = width;
    if (!refreshingFromModel) {
        if (gestureId == 0) {
            beginEditGesture();
            startWidth = old;
        }
        emit paramEdited(channelIndex(), 2, startWidth, width, qulonglong(gestureId));
    }
    // The caption line is shared: it shows the width for 1400 ms after the last change and then
    // goes back to the pan.
    widthCaptionShown = true;
    updatePanCaption();
    // The caption is hidden in the detailed look, so a tooltip shows its text, and only under the
    // mouse so that changes from elsewhere do not pop one up.
    if (detailed && panCaption && widthWidget->underMouse())
        QToolTip::showText(widthWidget->mapToGlobal(widthWidget->rect().bottomLeft()), panCaption->text(), widthWidget);
    // Each change makes older timers stale. With changes at 0 and 1000 ms, the timer that ends at
    // 1400 ms carries an old token and does nothing, and the one at 2400 ms brings the pan back.
    const std::uint32_t token = ++widthCaptionToken;
    QPointer<MixerStrip> self(this);
    QTimer::singleShot(1400, this, [self, token] {
        if (!self || token != self->widthCaptionToken)
            return;
        self->widthCaptionShown = false;
        self->updatePanCaption();
    });
    emit selectRequested(channelIndex());
    emit widthChanged(channelIndex(), width);
}

void MixerStrip::onPanKnobMoved(float pan)
{
    const float old = state ? state->pan : pan;
    if (state)
        state->pan = pan;
    // A refresh from the model stops after the caption, so it neither selects the channel nor
    // reports an edit.
    if (refreshingFromModel) {
        updatePanCaption();
        return;
    }
    if (gestureId == 0) {
        beginEditGesture();
        startPan = old;
    }
    emit paramEdited(state ? channelIndex() : -1, 1, startPan, pan, qulonglong(gestureId));
    updatePanCaption();
    if (detailed && panWidget && panWidget->underMouse())
        QToolTip::showText(panWidget->mapToGlobal(panWidget->rect().bottomLeft()), panCaption->text(), panWidget);
    emit selectRequested(channelIndex());
    emit panChanged(channelIndex(), pan);
}

void MixerStrip::driveGain(float gain)
{
    if (faderWidget)
        faderWidget->driveGain(gain);
}

// ---------------------------------------------------------------- refresh and texts

void MixerStrip::refreshFromState()
{
    // Copies the record into the controls. A pan or volume under automation is skipped and keeps
    // the played value until endAutomatedDisplay().
    if (!state || !nameLabel)
        return;
    updateFxCount();
    updateNameLabel();
    if (muteButton->isChecked() != state->muted) {
        // Without the blocker, toggled would select this channel and send muteToggled for a change
        // that came from the model.
        const QSignalBlocker block(muteButton);
        muteButton->setChecked(state->muted);
    }
    if (soloButton->isChecked() != state->soloed) {
        const QSignalBlocker block(soloButton);
        soloButton->setChecked(state->soloed);
    }
    updateStateGlow();
    refreshingFromModel = true;
    if (!panAutomated)
        panWidget->setPan(state->pan);
    refreshingFromModel = false;
    {
        // The flag would not be enough for the width: onWidthChanged() shows the width caption and
        // selects the channel whatever the flag says, so its signals are blocked.
        const QSignalBlocker block(widthWidget);
        widthWidget->setWidth(state->width);
    }
    updatePanCaption();
    if (!volumeAutomated)
        faderWidget->setGain(state->gain);
    refreshValueLabel();
    update();
}

QString MixerStrip::gainText(double db) const
{
    if (db < -60.0)
        return detailed ? QStringLiteral("-inf") : QStringLiteral("- -");
    return detailed ? formatDb(db) : QString::number(db, 'f', 1);
}

void MixerStrip::refreshValueLabel()
{
    // Taken from the fader and not from the record, so an automated gain is the one shown.
    if (valueLabel && faderWidget)
        valueLabel->setText(gainText(faderWidget->valueDb()));
}

QString MixerStrip::panCaptionText() const
{
    if (widthCaptionShown)
        return QStringLiteral("Stereo Width %1%").arg(std::lround((state ? state->width : 1.0f) * 100.0));
    // An automated pan names the value the knob shows.
    const float p = panAutomated && panWidget ? panWidget->pan() : (state ? state->pan : 0.0f);
    // This cut matches the rounding: below 0.005 the percentage would come out as 0. So 0.004
    // gives "Center" and -0.25 gives "25% Left".
    if (std::abs(p) < 0.005f)
        return QStringLiteral("Center");
    return p > 0 ? QStringLiteral("%1% Right").arg(std::lround(p * 100.0)) : QStringLiteral("%1% Left").arg(std::lround(-p * 100.0));
}

void MixerStrip::updatePanCaption()
{
    if (panCaption)
        panCaption->setText(panCaptionText());
}

// A rack itself is not counted, only the inserts of its chains, and the count goes no deeper than
// that. One plain insert and a rack with chains of 3 and 0 inserts give 1 + 3 + 0 = 4.
int MixerStrip::effectCount(const QList<MixerInsert>& inserts)
{
    int n = 0;
    for (const MixerInsert& slot : inserts) {
        if (!slot.rack) {
            ++n;
            continue;
        }
        for (const MixerRackChain& chain : slot.rack->chains)
            n += int(chain.inserts.size());
    }
    return n;
}

void MixerStrip::updateFxCount()
{
    if (!state || !fxLabel)
        return;
    const int n = effectCount(state->inserts);
    if (n == cachedFxCount)
        return;
    cachedFxCount = n;
    fxLabel->setText(n < 1 ? QStringLiteral("No FX") : QStringLiteral("%1 FX").arg(n));
    if (detailed && stripLines)
        update(stripLines->geometry());
}

void MixerStrip::updateNameLabel()
{
    if (!state || !nameLabel)
        return;
    // The style sheet's font is applied when the label is polished; measured earlier, the text
    // could be cut to fit the wrong font. The 66 pixels equal the plain strip's 76 less its two
    // side margins of 5.
    nameLabel->ensurePolished();
    const QString elided = nameLabel->fontMetrics().elidedText(state->name, Qt::ElideRight, 66);
    nameLabel->setText(elided);
    if (!state->isMaster)
        nameLabel->setToolTip(elided == state->name ? QStringLiteral("Double-click to rename")
                                                    : state->name + QStringLiteral("\nDouble-click to rename"));
}

void MixerStrip::updateRoleLabel()
{
    if (!roleLabel)
        return;
    QString text = role == 1 ? QStringLiteral("GROUP") : role == 2 ? QStringLiteral("VCA") : QString();
    // A VCA offset takes the place of the role: a group with an offset of -3.0 dB shows "VCA -3.0"
    // and not "GROUP". Offsets are kept in steps of 0.1, so 0.05 parts zero from the smallest
    // step.
    if (std::abs(vcaOffsetDb) >= 0.05)
        text = QStringLiteral("VCA %1").arg(QString::number(vcaOffsetDb, 'f', 1));
    roleLabel->setText(text);
    if (detailed) {
        roleLabel->hide();
        update();
    } else {
        roleLabel->setVisible(!text.isEmpty());
        roleLabel->setFixedHeight(text.isEmpty() ? 0 : 11);
    }
}

void MixerStrip::updateStateGlow()
{
    if (!muteHalo || !soloHalo)
        return;
    // Colours are read on each call so that a change of theme reaches the halos. Without a glow
    // the effect is disabled, and the button is drawn without it.
    const ThemePalette& pal = currentPalette();
    const bool glow = theme::lookTestHolds(u"stateCap.glow=on");
    const bool muted = state ? state->muted : muteButton->isChecked();
    const bool soloed = state ? state->soloed : soloButton->isChecked();
    muteHalo->setColor(pal[PaletteRole::muteFill]);
    soloHalo->setColor(pal[PaletteRole::soloFill]);
    muteHalo->setBlurRadius(glow && muted ? 18 : 0);
    muteHalo->setEnabled(glow && muted);
    soloHalo->setBlurRadius(glow && soloed ? 18 : 0);
    soloHalo->setEnabled(glow && soloed);
}

void MixerStrip::refreshButtonIcons()
{
    for (QToolButton* b : { muteButton, soloButton }) {
        if (!b)
            continue;
        const QString base = b->property("iconBase").toString();
        if (!base.isEmpty())
            b->setIcon(trackButtonIcon(base, QIcon(themedIcon(base)), b->iconSize().height()));
    }
    updateStateGlow();
}

// ---------------------------------------------------------------- setters

void MixerStrip::setMuteSolo(bool muted, bool soloed)
{
    if (state) {
        state->muted = muted;
        state->soloed = soloed;
    }
    showMuteSolo(muted, soloed);
}

void MixerStrip::showMuteSolo(bool muted, bool soloed)
{
    if (!muteButton)
        return;
    if (muteButton->isChecked() != muted) {
        const QSignalBlocker block(muteButton);
        muteButton->setChecked(muted);
        updateStateGlow();
    }
    if (soloButton->isChecked() != soloed) {
        const QSignalBlocker block(soloButton);
        soloButton->setChecked(soloed);
        updateStateGlow();
    }
}

void MixerStrip::setArmed(bool on)
{
    if (armed == on)
        return;
    armed = on;
    if (armButton)
        armButton->update();
}

void MixerStrip::setSelected(bool on)
{
    if (selected == on)
        return;
    selected = on;
    if (detailed && faderWidget) {
        faderWidget->selected = on;
        faderWidget->update();
        for (QToolButton* b : { muteButton, soloButton, armButton })
            b->update();
    }
    update();
}

void MixerStrip::setRole(int r)
{
    // Stored before the early return, so it follows r even when role stays the same.
    laneKind = r;
    if (role == r)
        return;
    role = r;
    // The same rule as in dragEnterEvent() and dropEvent(): no files on the master or on role 2,
    // the VCA.
    setAcceptDrops(r != 2 && state && !state->isMaster);
    if (armButton)
        armButton->setVisible(detailed && state && !state->isMaster && r != 2);
    updateRoleLabel();
    update();
}

void MixerStrip::setVcaOffsetDb(double db)
{
    // Offsets that round to the same tenth cause no repaint: after -2.96, kept as -3.0, a value of
    // -3.04 changes nothing.
    const double rounded = std::round(db * 10.0) / 10.0;
    if (std::abs(rounded - vcaOffsetDb) < 1e-9)
        return;
    vcaOffsetDb = rounded;
    updateRoleLabel();
    update();
}

void MixerStrip::setSourceInfo(const QString& source, bool use, const QString& output)
{
    // inUse affects the wear of the caps, so a change repaints the buttons too. An empty output
    // turns off the click on stripOut.
    if (source == sourceText && use == inUse && output == outputText)
        return;
    sourceText = source;
    inUse = use;
    outputText = output;
    if (detailed) {
        update();
        for (QToolButton* b : { muteButton, soloButton, armButton })
            b->update();
    }
}

void MixerStrip::showAutomatedGain(float gain)
{
    // Stays set until endAutomatedDisplay(). It is set even with no fader, and keeps
    // refreshFromState() from putting the record's gain back while automation plays.
    volumeAutomated = true;
    if (!faderWidget)
        return;
    faderWidget->setGain(gain);
    refreshValueLabel();
}

void MixerStrip::showAutomatedPan(float pan)
{
    panAutomated = true;
    if (!panWidget)
        return;
    {
        // Unblocked, the knob's signal would reach onPanKnobMoved(), which writes the played value
        // into the record and reports it as an edit.
        const QSignalBlocker block(panWidget);
        panWidget->setPan(pan);
    }
    updatePanCaption();
}

void MixerStrip::endAutomatedDisplay()
{
    if (!volumeAutomated && !panAutomated)
        return;
    volumeAutomated = false;
    panAutomated = false;
    refreshFromState();
}

// ---------------------------------------------------------------- meters

void MixerStrip::clearMeterLatch()
{
    if (meterWidget)
        meterWidget->setLatched(false);
}

void MixerStrip::onMeterTick(float levelL, float levelR, float holdL, float holdR, bool clipped)
{
    if (!meterWidget)
        return;
    if (detailed) {
        meterWidget->setLatched(clipped);
        peakReadout->setPeak(std::max(holdR, holdL), clipped);
        // The lines are repainted only when the clip state changes, not on each tick, and only on
        // the master.
        if (clipped != masterClipLatched) {
            masterClipLatched = clipped;
            if (state && state->isMaster && stripLines)
                update(stripLines->geometry());
        }
    }
    meterWidget->setLevels(levelL, levelR, holdL, holdR);
}

// Insets the meter so that it lines up with the path of the centre of the fader's cap. With a 30
// pixel cap and both widgets 200 high at the same top, top and bottom each come to 15. Global
// positions are used since the two may sit at different heights; a negative inset becomes 0.
void MixerStrip::alignMeterToFader()
{
    if (!meterWidget || !faderWidget || !meterWidget->isVisible() || !faderWidget->isVisible())
        return;
    const int h = faderWidget->capHeight;
    const int meterTop = meterWidget->mapToGlobal(QPoint(0, 0)).y();
    const int top = faderWidget->mapToGlobal(QPoint(0, h / 2)).y() - meterTop;
    const int bottom = meterTop + meterWidget->height() - faderWidget->mapToGlobal(QPoint(0, faderWidget->height() - h / 2)).y();
    meterWidget->setInsets(std::max(0, top), std::max(0, bottom));
}

// The path of the cap's centre in global coordinates. A cap of 31 in a fader of 200 gives h / 2 =
// 15 and a height of 170; a hidden fader or one too short for the cap gives an empty rectangle.
QRect MixerStrip::faderTravelRect() const
{
    if (!faderWidget || !faderWidget->isVisible())
        return QRect();
    const int h = faderWidget->capHeight;
    if (!(h / 2 < faderWidget->height() - h / 2))
        return QRect();
    return QRect(faderWidget->mapToGlobal(QPoint(0, h / 2)), QSize(faderWidget->width(), faderWidget->height() - 2 * (h / 2)));
}

// ---------------------------------------------------------------- look

void MixerStrip::applyLook()
{
    if (!mainLayout)
        return;
    const bool on = theme::lookTestHolds(u"mixerStrip.style=detailed");
    // lookBuilt makes the first call do the full pass even when the wanted look equals the start
    // value of detailed.
    if (on == detailed && lookBuilt) {
        faderWidget->setLook(detailed);
        update();
        return;
    }
    lookBuilt = true;
    detailed = on;
    // The rename editor was placed over the label at its old size, so an open rename is finished
    // before the sizes change.
    commitRename();
    const bool master = state && state->isMaster;
    setFixedWidth(on ? (master ? 96 : 86) : 76);
    if (on)
        mainLayout->setContentsMargins(5, 0, 5, 6);
    else
        mainLayout->setContentsMargins(5, 6, 5, 7);
    mainLayout->setSpacing(on ? 4 : 6);
    nameLabel->setFixedHeight(on ? 22 : 26);
    stripLines->setVisible(on);
    peakReadout->setVisible(on);
    stripOut->setVisible(on);
    fxLabel->setVisible(!on);
    selectArrow->setVisible(!on);
    panCaption->setVisible(!on);
    faderWidget->setLook(on);
    faderWidget->selected = on && selected;
    meterWidget->setDetailedLook(on, on && master ? 10 : 6);
    meterWidget->setFixedWidth(on ? (master ? 31 : 23) : 26);
    if (on) {
        valueLabel->setFixedSize(38, 18);
    } else {
        // setFixedSize() pinned both the minimum and the maximum width to 38, so both have to be
        // released before the label can fill the row again. The buttons below need the same.
        valueLabel->setMinimumWidth(0);
        valueLabel->setMaximumWidth(QWIDGETSIZE_MAX);
        valueLabel->setFixedHeight(14);
    }
    valueRow->setAlignment(on ? Qt::AlignHCenter : Qt::Alignment());
    buttonRow->setAlignment(on ? Qt::AlignHCenter : Qt::Alignment());
    panWidget->setFixedSize(on ? QSize(28, 28) : QSize(34, 34));
    widthWidget->setFixedSize(on ? QSize(28, 28) : QSize(26, 26));
    panWidget->setDetailed(on);
    widthWidget->setDetailed(on);
    for (QToolButton* b : { muteButton, soloButton, armButton }) {
        if (on) {
            b->setFixedSize(22, 20);
            b->setAttribute(Qt::WA_Hover);
        } else {
            b->setMinimumWidth(0);
            b->setMaximumWidth(QWIDGETSIZE_MAX);
            b->setFixedHeight(22);
        }
    }
    armButton->setVisible(on && !master && role != 2);
    if (on)
        buttonRow->setContentsMargins(0, 0, 0, 0);
    else
        buttonRow->setContentsMargins(2, 0, 2, 0);
    buttonRow->setSpacing(on ? 3 : 5);
    updateRoleLabel();
    refreshValueLabel();
    updateNameLabel();
    alignMeterToFader();
    update();
}

bool MixerStrip::paintCap(QToolButton* button, int kind)
{
    // The arm button is not checkable, so its light comes from armed.
    const bool lit = kind == trackhdr::CapArm ? armed : button->isChecked();
    const bool hover = button->underMouse();
    // Lit comes first: a lit button held down still gets an "on" cap, and CapPressed is for unlit
    // ones only.
    const int st = lit ? (hover ? trackhdr::CapOnHover : trackhdr::CapOn)
                       : button->isDown() ? trackhdr::CapPressed : hover ? trackhdr::CapHover : trackhdr::CapRest;
    const bool master = state && state->isMaster;
    const int wear = selected ? trackhdr::WearOnPlate : (master || inUse) ? trackhdr::WearNormal : trackhdr::WearQuiet;
    const QPixmap pm = trackhdr::renderCap(kind, st, wear, false, button->width(), button->height(),
                                           button->devicePixelRatioF(), trackhdr::capPaletteKey());
    QPainter p(button);
    p.drawPixmap(0, 0, pm);
    return true;
}

// ---------------------------------------------------------------- rename

void MixerStrip::startRename()
{
    if (!state || state->isMaster)
        return;
    // Made on the first rename and kept for later ones. editingFinished fires on Return and when
    // the field loses focus, so clicking into another field commits the text too.
    if (!renameEditor) {
        renameEditor = new QLineEdit(this);
        renameEditor->setAlignment(Qt::AlignCenter);
        renameEditor->setFrame(false);
        applyThemeTemplate(renameEditor,
                           QStringLiteral("QLineEdit { color: ${textBright}; background: ${surfaceRaised}; border: 1px solid "
                                          "${accent};  border-radius: 3px; font-size: 10px; font-weight: 700; padding: 0 2px; }"));
        connect(renameEditor, &QLineEdit::editingFinished, this, &MixerStrip::commitRename);
    }
    renameEditor->setText(state->name);
    renameEditor->setGeometry(nameLabel->geometry());
    nameLabel->hide();
    renameEditor->show();
    renameEditor->raise();
    renameEditor->setFocus();
    renameEditor->selectAll();
}

void MixerStrip::commitRename()
{
    // Called from the editor and from applyLook(). A call that comes once the editor is hidden
    // does nothing, so one rename is not sent twice.
    if (!renameEditor || !renameEditor->isVisible())
        return;
    const QString text = renameEditor->text().trimmed();
    renameEditor->hide();
    nameLabel->show();
    // An empty or unchanged text is dropped. The record is not touched here: the label shows the
    // old name until the owner changes state and calls refreshFromState().
    if (!text.isEmpty() && state && text != state->name)
        emit renameRequested(channelIndex(), text);
}

// ---------------------------------------------------------------- routing menu and drops

void MixerStrip::buildRoutingMenu(QMenu& menu)
{
    // The channel number is fixed when the menu is built, and each action holds its own copy of
    // its choice, so the lists may change while the menu is open.
    const int ch = channelIndex();
    QMenu* clips = menu.addMenu(QStringLiteral("Route Audio Clip  ->"));
    if (clipChoices.isEmpty())
        clips->addAction(QStringLiteral("(bin is empty)"))->setEnabled(false);
    for (const ClipChoice& c : clipChoices)
        connect(clips->addAction(c.name), &QAction::triggered, this, [this, ch, c] { emit inputClipRequested(ch, c.path, c.name); });
    QMenu* instruments = menu.addMenu(QStringLiteral("Route Instrument  ->"));
    if (instrumentChoices.isEmpty())
        instruments->addAction(QStringLiteral("(no loaded instruments)"))->setEnabled(false);
    for (const InstrumentChoice& c : instrumentChoices)
        connect(instruments->addAction(c.name), &QAction::triggered, this,
                [this, ch, c] { emit inputInstrumentInstanceRequested(ch, c.pluginId, c.name); });
    menu.addSeparator();
    QAction* clear = menu.addAction(QStringLiteral("Clear Routing / Unlink"));
    // Clearing uses the same signal as choosing a clip, with an empty path and name; it is offered
    // when the strip's kind is not 0.
    clear->setEnabled(state && state->kind != 0);
    connect(clear, &QAction::triggered, this, [this, ch] { emit inputClipRequested(ch, QString(), QString()); });
    if (stripMenuHook) {
        menu.addSeparator();
        stripMenuHook(ch, &menu);
    }
}

void MixerStrip::showRoutingMenu(QMenu& menu)
{
    buildRoutingMenu(menu);
    menu.exec(QCursor::pos());
}

void MixerStrip::contextMenuEvent(QContextMenuEvent* event)
{
    // Sent ahead of the test, so a right-click selects the master as well although it has no menu.
    emit selectRequested(channelIndex());
    if (!state || state->isMaster)
        return;
    QMenu menu(this);
    buildRoutingMenu(menu);
    menu.exec(event->globalPos());
}

void MixerStrip::dragEnterEvent(QDragEnterEvent* event)
{
    if (!state || state->isMaster || role == 2 || !event->mimeData()->hasUrls())
        return event->ignore();
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile() && isStripAudioFile(url.toLocalFile())) {
            event->acceptProposedAction();
            dropTarget = true;
            update();
            return;
        }
    }
    event->ignore();
}

void MixerStrip::dragLeaveEvent(QDragLeaveEvent*)
{
    dropTarget = false;
    update();
}

void MixerStrip::dropEvent(QDropEvent* event)
{
    // Reset whatever the outcome, since Qt sends no leave event after a drop.
    dropTarget = false;
    update();
    if (!state || state->isMaster || role == 2)
        return;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (!url.isLocalFile() || !isStripAudioFile(url.toLocalFile()))
            continue;
        const QString path = url.toLocalFile();
        // Only the first match is used: from "a.txt", "b.wav" and "c.wav" the strip takes b.wav.
        event->acceptProposedAction();
        emit selectRequested(channelIndex());
        emit inputClipRequested(channelIndex(), path, QFileInfo(path).fileName());
        return;
    }
}

// ---------------------------------------------------------------- mouse

void MixerStrip::clearMasterClip()
{
    // Cleared ahead of the next tick, so a clip still reported by onMeterTick() counts as a change
    // and the lines are repainted.
    masterClipLatched = false;
    clearMeterLatch();
    if (peakReadout)
        peakReadout->setPeak(0.0f, false);
    emit clipLatchClearRequested(channelIndex());
    if (stripLines)
        update(stripLines->geometry());
}

void MixerStrip::mousePressEvent(QMouseEvent* event)
{
    emit selectRequested(channelIndex());
    event->accept();
    if (!detailed || event->button() != Qt::LeftButton)
        return;
    const QPoint pos = event->position().toPoint();
    if (state && state->isMaster && masterClipLatched && stripLines) {
        // The upper 17 of the 34 pixels of stripLines, 4 in from each side: on a master 96 wide, x
        // runs from 4 to 91.
        const QRect zone(4, stripLines->y(), width() - 8, 17);
        if (zone.contains(pos)) {
            clearMasterClip();
            return;
        }
    }
    if (!outputText.isEmpty() && stripOut && stripOut->geometry().contains(pos))
        emit outputMenuRequested(channelIndex());
}

void MixerStrip::enterEvent(QEnterEvent*)
{
    hovered = true;
    update();
}

void MixerStrip::leaveEvent(QEvent*)
{
    hovered = false;
    update();
}

void MixerStrip::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    alignMeterToFader();
}
