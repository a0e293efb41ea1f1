// The strip's four groups (Sync Tempo, Pitch & Level, Fades, Keep speed),
// their value texts and icons, and the handlers of their controls.
#include "ui/editors/clipeditor/ClipEditControls.h"

#include "model/AutomationState.h"
#include "model/Curves.h"
#include "model/TempoMap.h"
#include "ui/editors/clipeditor/ClipEditorWidgets.h"
#include "ui/editors/clipeditor/ClipWaveformCanvas.h"
#include "ui/kit/TransportKnob.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"
#include "ui/theme/control_kit.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"

#include <QButtonGroup>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using morvellan::ClipData;
using namespace clipknobs;

namespace {

QString signedNumber(double v, const char* unit)
{
    const QString n = QString::number(v, 'f', 0);
    // The sign depends on the rounded text, so 0.4 shows as "0" and not as "+0", while 3 shows as
    // "+3".
    return (v > 0.0 && n != QLatin1String("0") ? QStringLiteral("+") : QString()) + n + QLatin1String(unit);
}

QVBoxLayout* columnOn(QWidget* w, int spacing)
{
    auto* l = new QVBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    return l;
}

QHBoxLayout* rowOn(QWidget* w, int spacing)
{
    auto* l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    return l;
}

// Takes no keyboard focus, so a click does not pull the focus out of a field being edited.
QPushButton* miniButton(const QString& text, const QString& tip, QWidget* parent, int w)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QStringLiteral("ClipMini"));
    b->setFixedSize(w, 26);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::NoFocus);
    b->setFont(makeUiFont(11, 500, true));
    b->setToolTip(tip);
    return b;
}

const char* kSyncTip = "On: the clip follows the song's tempo - tempo changes and ramps move\n"
                       "its audio with the grid. Switching it on changes nothing you can hear\n"
                       "until the tempo moves. Double-click the waveform to add a beat marker.";

} // namespace

QString clipknobs::formatSemitones(double v) { return signedNumber(v, " st"); }
QString clipknobs::formatCents(double v) { return signedNumber(v, " ct"); }
QString clipknobs::formatDb(double v) { return QString::number(v, 'f', 1) + QStringLiteral(" dB"); }

QString clipknobs::formatPan(double v)
{
    // Rounded to whole percent first, so 0.004 still reads as centre. -0.35 gives "L35".
    const int n = int(std::lround(std::abs(v) * 100.0));
    if (n == 0)
        return QStringLiteral("C");
    return (v < 0.0 ? QStringLiteral("L%1") : QStringLiteral("R%1")).arg(n);
}

QString songTempoText(double bpm)
{
    // A tempo within 0.005 of a whole number is shown without decimals: 120.004 gives "120", 120.5
    // gives "120.50".
    if (std::abs(bpm - std::round(bpm)) <= 0.005)
        return QString::number(std::lround(bpm));
    return QString::number(bpm, 'f', 2);
}

// Draws the curve with the same gain function the fades use, so the picture cannot drift from the
// shape it stands for.
QIcon fadeCurveIcon(int kind, bool fadeIn, const QColor& colour, double bend)
{
    QPixmap pixmap(28, 28);
    // The ratio of 2 makes this a 14 by 14 icon in logical units. The path runs from 1 to 13,
    // which leaves the pen's width a margin.
    pixmap.setDevicePixelRatio(2.0);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    for (int i = 0; i <= 24; ++i) {
        const double t = i / 24.0;
        // A fade-out is the fade-in read backwards, so both come from one function. Higher gain
        // means a smaller y, because y grows downwards.
        const double g = fades::curveGain(kind, float(fadeIn ? t : 1.0 - t), float(bend));
        const QPointF pt(1.0 + 12.0 * t, 13.0 - 12.0 * g);
        if (i == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    p.setPen(QPen(colour, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    // The painter must let go of the pixmap before the icon is made from it.
    p.end();
    return QIcon(pixmap);
}

// Adds a marker whose beat lies on the line the others already draw. One within 1 ms counts as the
// same, so nothing is doubled. The new marker goes to the end of the list, and the caller has to
// put the list in order.
void warpInsertKnot(QList<morvellan::WarpMarker>& points, double x)
{
    for (const morvellan::WarpMarker& m : points)
        if (std::abs(m.sourceSeconds - x) <= 0.001)
            return;
    // With fewer than two markers there is no line to follow, and two beats per second, 120 BPM,
    // is assumed.
    double y = 2.0 * x;
    const qsizetype n = points.size();
    if (n >= 2) {
        // The last segment is the starting choice, so a position past the last marker extends that
        // segment. One before the first marker extends the first segment backwards.
        qsizetype i = n - 2;
        if (x < points[n - 1].sourceSeconds)
            for (qsizetype k = 0; k + 1 < n; ++k)
                if (points[k + 1].sourceSeconds > x) {
                    i = k;
                    break;
                }
        const auto& a = points[i];
        const auto& b = points[i + 1];
        const double w = b.sourceSeconds - a.sourceSeconds;
        // With markers at 0 s, beat 0 and 4 s, beat 8, a position of 1 s gives beat 2 and 5 s
        // gives beat 10. A segment without width gives its left beat and avoids dividing by zero.
        y = w > 0.0 ? a.beat + (x - a.sourceSeconds) * (b.beat - a.beat) / w : a.beat;
    }
    points.append({ x, y });
}

// ---- Building.

void ClipEditControls::buildGroups()
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 14, 10);
    row->setSpacing(layoutMode == 1 ? 10 : 16);
    row->addWidget(buildSyncGroup());
    row->addWidget(makeControlDivider(this, true));
    // In layout 1 the knobs take the spare width. In the other layout they keep their size and a
    // stretch at the end fills the row.
    row->addWidget(buildKnobGroup(), layoutMode == 1 ? 1 : 0);
    row->addWidget(makeControlDivider(this, true));
    row->addWidget(buildFadeGroup());
    // The group with the Keep speed and Reverse switches is built for layout 1 alone, so code
    // using those switches must allow for their absence.
    if (layoutMode == 1) {
        row->addWidget(makeControlDivider(this, true));
        row->addWidget(buildKeepSpeedGroup());
    } else {
        row->addStretch(1);
    }
}

// Builds the same controls in both layouts, then hides or moves some. Handlers can rely on the
// mode buttons and the tempo buttons existing in either.
QWidget* ClipEditControls::buildSyncGroup()
{
    QWidget* group = makeControlRow(this);
    QVBoxLayout* col = columnOn(group, 7);

    QWidget* head = makeControlRow(group);
    QHBoxLayout* headRow = rowOn(head, 0);
    QLabel* heading = makeControlHeading(QStringLiteral("Sync Tempo"), head);
    heading->setToolTip(QString::fromLatin1(kSyncTip));
    headRow->addWidget(heading);
    headRow->addStretch(1);
    syncSwitch = new SwitchButton(head);
    syncSwitch->setToolTip(QString::fromLatin1(kSyncTip));
    headRow->addWidget(syncSwitch);
    col->addWidget(head);

    modeRow = makeControlRow(group);
    QHBoxLayout* segs = rowOn(modeRow, 0);
    modeGroup = new QButtonGroup(this);
    modeGroup->setExclusive(true);
    const struct {
        const char* text;
        const char* name;
        const char* tip;
    } modes[] = {
        { "Tape", "ClipSegL", "Pitch follows speed, like tape. The Pitch knob is realtime." },
        { "Beats", "ClipSegM", "Keeps the pitch and puts every drum hit back, crisp.\nFor drums, loops and full mixes." },
        { "Tones", "ClipSegR", "Keeps the pitch with a smooth stretch.\nFor vocals, pads and sustained sounds." },
    };
    // The button ids double as stretch modes: applyStretchMode() writes the id straight into the
    // clip. The order of the table must therefore stay 0 Tape, 1 Beats, 2 Tones.
    for (int id = 0; id < 3; ++id) {
        auto* b = new QPushButton(QString::fromLatin1(modes[id].text), modeRow);
        b->setObjectName(QString::fromLatin1(modes[id].name));
        b->setToolTip(QString::fromLatin1(modes[id].tip));
        b->setCheckable(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedHeight(26);
        b->setFont(makeUiFont(11, 500, true));
        modeGroup->addButton(b, id);
        segs->addWidget(b, 1);
    }
    modeGroup->button(0)->setChecked(true);
    col->addWidget(modeRow);

    QWidget* tempoRow = makeControlRow(group);
    QHBoxLayout* tr = rowOn(tempoRow, 5);
    tempoLabel = new QLabel(QStringLiteral("Tempo"), tempoRow);
    tempoLabel->setObjectName(QStringLiteral("ClipCtlLabel"));
    tempoLabel->setFont(makeUiFont(11, 500, true));
    tempoLabel->setFixedWidth(40);
    tr->addWidget(tempoLabel);
    tempoField = new QDoubleSpinBox(tempoRow);
    // The same limits as the clamp in clearBeatMarkers(), so a tempo averaged there always fits
    // the field.
    tempoField->setRange(20.0, 999.0);
    tempoField->setDecimals(2);
    tempoField->setSuffix(QStringLiteral(" BPM"));
    tempoField->setValue(120.0);
    tempoField->setToolTip(QStringLiteral("The tempo the clip's audio is heard at. The song's tempo does the rest."));
    tempoField->setButtonSymbols(QAbstractSpinBox::NoButtons);
    // Without tracking, the value is reported once the entry is finished. Otherwise each typed
    // digit would retime the clip and add an undo step of its own.
    tempoField->setKeyboardTracking(false);
    tempoField->setFixedHeight(26);
    tempoField->setFont(makeUiFont(12, 400, true));
    tempoField->setFocusPolicy(Qt::ClickFocus);
    tempoField->setMinimumWidth(56);
    tempoField->installEventFilter(this);
    tr->addWidget(tempoField, 1);
    detectButton = miniButton(QStringLiteral("Detect"),
                              QStringLiteral("Find the tempo of the audio in this clip and sync the clip to it.\n"
                                             "A tempo in the file name is used when the audio agrees; the song's\n"
                                             "tempo decides between half and double. /2 and x2 fix the rest."),
                              tempoRow, 52);
    tr->addWidget(detectButton);
    halfButton = miniButton(QStringLiteral("/2"),
                            QStringLiteral("Half: the audio plays half as fast (it is heard at half its tempo)."), tempoRow, 30);
    tr->addWidget(halfButton);
    doubleButton = miniButton(QStringLiteral("x2"), QStringLiteral("Double: the audio plays twice as fast."), tempoRow, 30);
    tr->addWidget(doubleButton);
    col->addWidget(tempoRow);

    syncHint = new QLabel(group);
    syncHint->setObjectName(QStringLiteral("ClipCtlLabel"));
    syncHint->setFont(makeUiFont(10, 400, true));
    syncHint->setWordWrap(true);
    col->addWidget(syncHint);

    if (layoutMode == 1) {
        modeRow->hide();
        detectButton->hide();
        halfButton->hide();
        doubleButton->hide();
        group->setFixedWidth(176);
    } else {
        // The wide layout moves the mode buttons out of the column and into the heading's line. A
        // widget has to leave its old layout before it joins another.
        col->removeWidget(modeRow);
        headRow->addSpacing(10);
        headRow->addWidget(modeRow, 1);
        syncHint->hide();
        group->setFixedWidth(330);
    }
    col->addStretch(1);

    // Connected after the starting values are set, so building the strip does not set off edits.
    connect(detectButton, &QPushButton::clicked, this, [this] { detectTempo(); });
    connect(syncSwitch, &QAbstractButton::toggled, this, [this](bool on) { applySyncTempo(on); });
    // idClicked reports clicks, not changes made by code. `toggled` and `valueChanged` do report
    // those, which is why the handlers behind them test `syncing` first.
    connect(modeGroup, &QButtonGroup::idClicked, this, [this](int id) { applyStretchMode(id); });
    connect(tempoField, &QDoubleSpinBox::valueChanged, this, [this](double v) { applyTempoField(v); });
    connect(halfButton, &QPushButton::clicked, this, [this] { scaleClipTempo(0.5, QStringLiteral("Half Speed")); });
    connect(doubleButton, &QPushButton::clicked, this, [this] { scaleClipTempo(2.0, QStringLiteral("Double Speed")); });
    return group;
}

QWidget* ClipEditControls::buildKnobGroup()
{
    QWidget* group = makeControlRow(this);
    QVBoxLayout* col = columnOn(group, 6);
    if (layoutMode == 1)
        col->addWidget(makeControlHeading(QStringLiteral("Pitch & Level"), group));
    QWidget* knobs = makeControlRow(group);
    QHBoxLayout* row = rowOn(knobs, layoutMode == 1 ? 4 : 12);
    col->addWidget(knobs);
    col->addStretch(1);

    // Builds caption, knob and value text as one column. The value label is written through a
    // reference to the member that keeps it; the caption is handed out when the caller gives a
    // place for it.
    auto addKnobColumn = [&](const QString& caption, double lo, double hi, bool integer, QLabel*& valueOut,
                             const QString& tip, QLabel** captionOut) {
        QWidget* column = makeControlRow(knobs);
        QVBoxLayout* c = columnOn(column, 1);
        auto* label = new QLabel(caption, column);
        label->setObjectName(QStringLiteral("ClipKnobCaption"));
        label->setFont(makeUiFont(11, 500, true));
        label->setAlignment(Qt::AlignHCenter);
        label->setToolTip(tip);
        c->addWidget(label);
        auto* knob = new TransportKnob(column);
        knob->caption = caption;
        knob->integerSteps = integer;
        knob->defaultValue = 0.0;
        knob->value = 0.0;
        knob->setRange(lo, hi);
        knob->ringLook = true;
        const int side = layoutMode == 1 ? 46 : 40;
        // Both sides are fixed to one size, 46 in layout 1 and 40 otherwise.
        knob->setFixedSize(side, side);
        c->addWidget(knob, 0, Qt::AlignHCenter);
        valueOut = new QLabel(column);
        valueOut->setObjectName(QStringLiteral("ClipKnobValue"));
        valueOut->setFont(makeUiFont(11, 400, true));
        valueOut->setAlignment(Qt::AlignHCenter);
        valueOut->setMinimumWidth(layoutMode == 1 ? 50 : 56);
        c->addWidget(valueOut);
        row->addWidget(column, 1);
        if (captionOut)
            *captionOut = label;
        return knob;
    };
    pitchKnob = addKnobColumn(QStringLiteral("Pitch"), -24, 24, true, pitchValue,
                              QStringLiteral("Tape, Sync Tempo off: REALTIME pitch - pitch and speed together, like FL's pitch knob.\n"
                                             "Sync Tempo on, or Beats / Tones: transpose with the length kept (renders in the background).\n"
                                             "Shift-drag for fine control, double-click to reset. Right-click to automate."),
                              &pitchCaption);
    fineKnob = addKnobColumn(QStringLiteral("Fine"), -100, 100, true, fineValue,
                             QStringLiteral("Fine pitch in cents, added to Pitch."), nullptr);
    gainKnob = addKnobColumn(QStringLiteral("Gain"), -60, 12, false, gainValue,
                             QStringLiteral("Clip gain. Right-click to automate."), nullptr);
    panKnob = addKnobColumn(QStringLiteral("Pan"), -1, 1, false, panValue,
                            QStringLiteral("Where the clip sits in the stereo image. Right-click to automate."), nullptr);
    // The steps follow each range: 5 cents, half a dB and a twentieth of one side of the stereo
    // field. Pitch keeps the knob's own step.
    fineKnob->step = 5.0;
    gainKnob->step = 0.5;
    panKnob->step = 0.05;
    pitchKnob->formatter = formatSemitones;
    fineKnob->formatter = formatCents;
    gainKnob->formatter = formatDb;
    panKnob->formatter = formatPan;
    // Pitch and Fine share a handler because the clip stores one sum of both.
    pitchKnob->onValueChanged = [this](double) { applyPitchFromKnobs(); };
    fineKnob->onValueChanged = [this](double) { applyPitchFromKnobs(); };
    gainKnob->onValueChanged = [this](double v) { applyGain(v); };
    panKnob->onValueChanged = [this](double v) { applyPan(v); };
    for (TransportKnob* k : { pitchKnob, fineKnob, gainKnob, panKnob }) {
        // Closes the open edit as soon as the knob reports the end of a change. The text is
        // whatever the last value handler put in undoText, so one callback serves all four knobs.
        k->onEditFinished = [this] {
            if (!syncing)
                commitEdit(undoText);
        };
        k->refreshText();
    }
    // Fine gets no automation menu; what it sets is already part of the clip's pitch.
    attachAutomationMenu(this, pitchKnob, Automation::ClipPitch);
    attachAutomationMenu(this, gainKnob, Automation::ClipGain);
    attachAutomationMenu(this, panKnob, Automation::ClipPan);
    pitchValue->setText(formatSemitones(0));
    fineValue->setText(formatCents(0));
    gainValue->setText(formatDb(0));
    panValue->setText(formatPan(0));
    return group;
}

QWidget* ClipEditControls::buildFadeGroup()
{
    QWidget* group = makeControlRow(this);
    QVBoxLayout* col = columnOn(group, 7);
    if (layoutMode == 1)
        col->addWidget(makeControlHeading(QStringLiteral("Fades"), group));
    QWidget* fadeRow = makeControlRow(group);
    QHBoxLayout* fr = rowOn(fadeRow, 5);
    // Builds one side's curve button and length field. The side is captured by value, because the
    // connections outlive this call.
    auto addFadeEditor = [&](bool fadeOut, QToolButton*& curveOut) {
        auto* button = new QToolButton(fadeRow);
        button->setObjectName(QStringLiteral("ClipCurve"));
        button->setFixedSize(26, 26);
        button->setIconSize(QSize(14, 14));
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::NoFocus);
        button->setPopupMode(QToolButton::InstantPopup);
        button->setToolTip(fadeOut ? QStringLiteral("Fade-out curve") : QStringLiteral("Fade-in curve"));
        auto* menu = new QMenu(button);
        menu->setStyleSheet(uikit::menuStyleSheet());
        const char* names[] = { "Linear", "Equal Power", "Exponential", "Logarithmic", "S-Curve" };
        const QColor ink = currentPalette()[PaletteRole::textSecondary];
        // The loop index is the curve number stored in the clip and passed to the gain function,
        // so the names must stay in the order of those numbers.
        for (int kind = 0; kind < 5; ++kind) {
            QAction* a = menu->addAction(fadeCurveIcon(kind, !fadeOut, ink, 0.0), QString::fromLatin1(names[kind]));
            connect(a, &QAction::triggered, this, [this, fadeOut, kind] { applyFadeCurve(fadeOut, kind); });
        }
        button->setMenu(menu);
        button->setIcon(fadeCurveIcon(0, !fadeOut, ink, 0.0));
        fr->addWidget(button);
        curveOut = button;
        auto* field = new QDoubleSpinBox(fadeRow);
        // The range goes up to ten minutes, as the real limit depends on the clip and is applied
        // in applyFadeLength().
        field->setRange(0.0, 600000.0);
        field->setDecimals(0);
        field->setSuffix(QStringLiteral(" ms"));
        field->setButtonSymbols(QAbstractSpinBox::NoButtons);
        field->setFixedHeight(26);
        field->setFont(makeUiFont(12, 400, true));
        field->setFocusPolicy(Qt::ClickFocus);
        field->setMinimumWidth(48);
        field->installEventFilter(this);
        field->setToolTip(fadeOut ? QStringLiteral("Fade-out length. Applied as the clip plays, never rendered.")
                                  : QStringLiteral("Fade-in length. Applied as the clip plays, never rendered."));
        connect(field, &QDoubleSpinBox::valueChanged, this, [this, fadeOut](double v) { applyFadeLength(fadeOut, v); });
        // Leaving the field or pressing Enter ends the edit without waiting for the timer that
        // applyFadeLength() starts.
        connect(field, &QDoubleSpinBox::editingFinished, this, [this] {
            if (!syncing)
                commitEdit(QStringLiteral("Edit Fade"));
        });
        fr->addWidget(field, 1);
        return field;
    };
    fadeInField = addFadeEditor(false, fadeInCurve);
    fr->addSpacing(4);
    fadeOutField = addFadeEditor(true, fadeOutCurve);
    col->addWidget(fadeRow);

    QWidget* chipRow = makeControlRow(group);
    QHBoxLayout* cr = rowOn(chipRow, 5);
    // A chip is a flag on the clip: the setter says which one, the undo text names the step, and
    // both are copied into the connection. `toggled` also fires when code sets the chip, and the
    // Reverse switch relies on that.
    auto addChip = [&](const QString& text, const QString& tip, const QString& undo,
                       std::function<void(ClipData&, bool)> setter) {
        auto* chip = new QPushButton(text, chipRow);
        chip->setObjectName(QStringLiteral("ClipChip"));
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setFocusPolicy(Qt::NoFocus);
        chip->setFixedHeight(26);
        chip->setFont(makeUiFont(11, 500, true));
        chip->setToolTip(tip);
        connect(chip, &QPushButton::toggled, this, [this, undo, setter](bool on) { applyChip(undo, setter, on); });
        cr->addWidget(chip, 1);
        return chip;
    };
    reverseChip = addChip(QStringLiteral("Reverse"), QStringLiteral("Play the clip backwards."), QStringLiteral("Reverse Clip"),
                          [](ClipData& c, bool on) { c.reversed = on; });
    invertChip = addChip(QStringLiteral("Invert"), QStringLiteral("Flip the polarity."), QStringLiteral("Invert Phase"),
                         [](ClipData& c, bool on) { c.phaseInverted = on; });
    normalizeChip = addChip(QStringLiteral("Normalize"), QStringLiteral("Peak-normalize to full scale."),
                            QStringLiteral("Normalize Clip"), [](ClipData& c, bool on) { c.normalized = on; });
    col->addWidget(chipRow);
    // Outside layout 2 the chips are hidden but still at work: the Reverse switch acts by setting
    // the hidden Reverse chip.
    if (layoutMode == 2) {
        group->setFixedWidth(270);
    } else {
        chipRow->hide();
        group->setMinimumWidth(206);
    }
    col->addStretch(1);
    return group;
}

QWidget* ClipEditControls::buildKeepSpeedGroup()
{
    QWidget* group = makeControlRow(this);
    QVBoxLayout* col = columnOn(group, 10);
    col->addStretch(1);
    // Puts a switch and its caption in one row. The caption is handed back so that the caller can
    // set its tooltip or change it later.
    auto addSwitchRow = [&](const QString& text, QLabel*& captionOut) {
        QWidget* r = makeControlRow(group);
        QHBoxLayout* l = rowOn(r, 9);
        auto* sw = new SwitchButton(r);
        l->addWidget(sw);
        captionOut = new QLabel(text, r);
        captionOut->setObjectName(QStringLiteral("ClipCtlLabel"));
        captionOut->setFont(makeUiFont(11, 500, true));
        l->addWidget(captionOut);
        l->addStretch(1);
        col->addWidget(r);
        return sw;
    };
    keepSpeedSwitch = addSwitchRow(QStringLiteral("Keep speed"), keepSpeedLabel);
    QLabel* reverseLabel = nullptr;
    reverseSwitch = addSwitchRow(QStringLiteral("Reverse"), reverseLabel);
    reverseSwitch->setToolTip(QStringLiteral("Play the clip backwards."));
    reverseLabel->setToolTip(QStringLiteral("Play the clip backwards."));
    col->addStretch(1);
    group->setMinimumWidth(108);
    connect(keepSpeedSwitch, &QAbstractButton::toggled, this, [this](bool on) {
        if (!syncing)
            setKeepSpeed(on);
    });
    // Passes the change to the chip, whose own handler edits the clip. Comparing the two states
    // first stops them from setting each other off again.
    connect(reverseSwitch, &QAbstractButton::toggled, this, [this](bool on) {
        if (!syncing && reverseChip->isChecked() != on)
            reverseChip->setChecked(on);
    });
    return group;
}

// ---- Knob handlers.

void ClipEditControls::applyPitchFromKnobs()
{
    // `syncing` marks values that code puts into the controls. Passing them on would turn a mere
    // display update into an edit.
    if (syncing || !currentClip())
        return;
    beginEdit();
    undoText = QStringLiteral("Pitch");
    // Cents are hundredths of a semitone: 3 on Pitch and 50 on Fine make 3.5.
    const double p = fineKnob->value / 100.0 + pitchKnob->value;
    bool anyKeeps = false;
    const QList<ClipItem*> items = editedItems();
    for (ClipItem* item : items) {
        ClipData& c = *item->clip;
        // Clips that are warped or in mode 1 or 2 keep their length and get a pitch that has to be
        // rendered. The rest change speed along with pitch. A mixed selection is handled clip by
        // clip.
        if (c.warp.isActive() || c.stretchMode == 1 || c.stretchMode == 2) {
            c.pitchSemitones = p;
            anyKeeps = true;
        } else {
            c.repitchSemitones = p;
        }
    }
    pitchValue->setText(formatSemitones(pitchKnob->value));
    fineValue->setText(formatCents(fineKnob->value));
    if (anyKeeps) {
        // Rendering on every knob step would be too slow, so the refresh is just marked as due and
        // the items are repainted meanwhile.
        refreshPending = true;
        for (ClipItem* item : items)
            item->update();
    }
    // Clips whose speed follows their pitch also change in length, so they are fitted again at
    // each step.
    retimeTapeClips();
    // Each further change restarts the timer, so a run of small steps, such as turns of the wheel,
    // ends up as one undo step.
    commitTimer->start();
}

void ClipEditControls::applyGain(double value)
{
    if (syncing || !currentClip())
        return;
    beginEdit();
    undoText = QStringLiteral("Clip Gain");
    // Every edited clip gets the knob's value itself. Differences between them are not kept.
    for (ClipItem* item : editedItems())
        item->clip->gainDb = value;
    gainValue->setText(formatDb(value));
    scheduleRefresh();
    commitTimer->start();
}

void ClipEditControls::applyPan(double value)
{
    if (syncing || !currentClip())
        return;
    beginEdit();
    undoText = QStringLiteral("Clip Pan");
    for (ClipItem* item : editedItems())
        item->clip->pan = value;
    panValue->setText(formatPan(value));
    // Pan takes the lighter route of touching the items; no refresh is scheduled as it is for
    // gain.
    touchItems();
    commitTimer->start();
}

// ---- Fades and chips.

void ClipEditControls::applyFadeLength(bool fadeOut, double ms)
{
    if (syncing || !currentClip())
        return;
    beginEdit();
    undoText = QStringLiteral("Edit Fade");
    for (ClipItem* item : editedItems()) {
        ClipData& c = *item->clip;
        // The two fades may meet but not overlap. In a 4 s clip with a 1 s fade-out, asking for a
        // 5000 ms fade-in gives 3 s. If the other fade already fills the clip, the limit is 0.
        const double limit = std::max(c.clipLengthSeconds - (fadeOut ? c.fadeInSeconds : c.fadeOutSeconds), 0.0);
        const double v = std::max(0.0, std::min(ms / 1000.0, limit));
        if (fadeOut) {
            c.fadeOutSeconds = v;
            // A length set by hand ends the automatic fade on that side.
            c.fadeOutAuto = false;
        } else {
            c.fadeInSeconds = v;
            c.fadeInAuto = false;
        }
        // Called after the new length is in the clip, with 1 for the fade-out side and 0 for the
        // fade-in side.
        if (timeline)
            timeline->matchCrossfade(&c, fadeOut ? 1 : 0);
    }
    touchItems();
    commitTimer->start();
}

// Picking a curve also takes out any bend, so the clip gets the plain shape shown in the menu. It
// is a single choice, committed at once without the timer.
void ClipEditControls::applyFadeCurve(bool fadeOut, int kind)
{
    if (!currentClip())
        return;
    beginEdit();
    for (ClipItem* item : editedItems()) {
        ClipData& c = *item->clip;
        if (fadeOut) {
            c.fadeOutCurve = kind;
            c.fadeOutBend = 0.0;
            c.fadeOutAuto = false;
        } else {
            c.fadeInCurve = kind;
            c.fadeInBend = 0.0;
            c.fadeInAuto = false;
        }
    }
    relayoutNow();
    commitEdit(QStringLiteral("Fade Curve"));
    refreshFromClip();
}

// Applies one flag to all edited clips. They all take the chip's new state; they are not flipped
// one by one, so a mixed selection ends up alike.
void ClipEditControls::applyChip(const QString& text, const std::function<void(ClipData&, bool)>& setter, bool checked)
{
    if (syncing || !currentClip())
        return;
    beginEdit();
    for (ClipItem* item : editedItems())
        setter(*item->clip, checked);
    refreshItems();
    commitEdit(text);
    // Brings the Reverse switch in line after a change that came from the chip. With `syncing` on,
    // the switch's own handler stays quiet, and the earlier value is put back in case this ran
    // inside another update.
    if (reverseSwitch && reverseSwitch->isChecked() != reverseChip->isChecked()) {
        const bool was = std::exchange(syncing, true);
        reverseSwitch->setChecked(reverseChip->isChecked());
        syncing = was;
    }
}

// ---- Tempo sync and stretch.

void ClipEditControls::applySyncTempo(bool checked)
{
    ClipData* clip = currentClip();
    if (syncing || !clip)
        return;
    beginEdit();
    // The item finds the tempo, sets the markers, tells what it found and fits the clip's length.
    for (ClipItem* item : editedItems())
        item->setSyncTempo(checked);
    refreshItems();
    commitEdit(checked ? QStringLiteral("Sync Tempo On") : QStringLiteral("Sync Tempo Off"));
    // Switching sync can change the clip's tempo as well, so the controls are read from the clip
    // again after the commit.
    refreshFromClip();
}

void ClipEditControls::applyStretchMode(int id)
{
    ClipData* clip = currentClip();
    // Clicking the mode that the current clip already has leaves no undo step, even if other
    // edited clips differ.
    if (syncing || !clip || clip->stretchMode == id)
        return;
    beginEdit();
    for (ClipItem* item : editedItems())
        item->clip->stretchMode = id;
    refreshItems();
    commitEdit(QStringLiteral("Stretch Mode"));
    refreshFromClip();
}

void ClipEditControls::applyTempoField(double value)
{
    ClipData* clip = currentClip();
    if (syncing || !clip)
        return;
    // The one field has two meanings: beats per minute for a warped clip, and percent of normal
    // speed for any other. The undo text follows that.
    applyClipTempo(value, clip->warp.isActive() ? QStringLiteral("Clip Tempo") : QStringLiteral("Clip Speed"));
}

void ClipEditControls::applyClipTempo(double value, const QString& text)
{
    ClipData* clip = currentClip();
    if (!clip)
        return;
    beginEdit();
    const bool synced = clip->warp.isActive();
    for (ClipItem* item : editedItems()) {
        // The value means BPM or percent depending on the current clip, so clips in the other
        // state are skipped; 120 BPM must not become 120 percent.
        if (item->clip->warp.isActive() != synced)
            continue;
        if (synced) {
            item->setClipTempo(TempoMap::clampBpm(value));
        } else {
            // The ratio says how much longer the clip gets, so it is the inverse of speed: 200
            // percent gives 0.5. The limits of 25 and 400 percent keep it between 4 and 0.25.
            item->clip->timeStretchRatio = 100.0 / std::clamp(value, 25.0, 400.0);
            // The new speed changes how long the content lasts, and the clip's length has to
            // follow.
            item->fitLengthToContent();
        }
    }
    refreshItems();
    commitEdit(text);
    refreshFromClip();
}

void ClipEditControls::scaleClipTempo(double factor, const QString& text)
{
    ClipData* clip = currentClip();
    if (!clip)
        return;
    // Works in the same unit that applyClipTempo() expects. A ratio of 2 is 50 percent, so
    // doubling asks for 100 percent and gives a ratio of 1. A ratio of zero or less counts as 1.
    const double current = clip->warp.isActive()
        ? warpOwnTempo(clip->warp)
        : 100.0 / (clip->timeStretchRatio > 0.0 ? clip->timeStretchRatio : 1.0);
    applyClipTempo(current * factor, text);
}

// Moves clips between Tape and Beats, so that pitch either changes the speed or leaves it alone.
void ClipEditControls::setKeepSpeed(bool on)
{
    ClipData* clip = currentClip();
    if (!clip || clip->warp.isActive()) {
        // A warped clip follows the song's tempo, so this switch does not apply. Reading the clip
        // again puts the switch back to the state it should show.
        refreshFromClip();
        return;
    }
    if (editOpen)
        commitEdit(undoText);
    beginEdit();
    for (ClipItem* item : editedItems()) {
        ClipData& c = *item->clip;
        const bool keeps = c.stretchMode == 1 || c.stretchMode == 2;
        // Clips already in the wanted state are left out. One in Tones stays in Tones and is not
        // turned into Beats.
        if (c.warp.isActive() || keeps == on)
            continue;
        // Both pitch values are added and moved to the field the new mode uses, so the heard pitch
        // stays the same: 2 and 3 semitones become 5 in one field and 0 in the other.
        const double total = c.pitchSemitones + c.repitchSemitones;
        if (on) {
            c.pitchSemitones = total;
            c.repitchSemitones = 0.0;
            c.stretchMode = 1;
        } else {
            c.repitchSemitones = total;
            c.pitchSemitones = 0.0;
            c.stretchMode = 0;
        }
    }
    // Moving the pitch from one field to the other changes the playing speed, so lengths are
    // fitted before the refresh draws and renders the clips.
    retimeTapeClips();
    refreshItems();
    commitEdit(on ? QStringLiteral("Keep Speed On") : QStringLiteral("Keep Speed Off"));
    refreshFromClip();
    // The length is reported last and read from the clip anew, after the edit has been committed
    // and the controls updated.
    if (ClipData* c = currentClip(); c && onLengthChanged)
        onLengthChanged(c->clipLengthSeconds);
}
