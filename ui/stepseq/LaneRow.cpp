/*
 * Makes up one lane of the step sequencer: a header with dials and toggles, the cells beside it
 * and a sub-lane of draggable bars below. All of these share one InstrumentLane by pointer and
 * write edits straight into it before they emit, so a receiver already reads the new state.
 * StepLaneRow joins them: it repaints the sibling that shows the same steps and forwards edits as
 * laneChanged. Values travelling the other way, from lane to widgets, go through setters and
 * signal blockers that stay silent, which keeps a refresh from being reported as a user's edit.
 */
#include "ui/stepseq/LaneRow.h"

#include "ui/kit/GlyphButtons.h"
#include "ui/stepseq/StepCells.h"
#include "ui/stepseq/StepSeqKit.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/UiFonts.h"

#include <QBoxLayout>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

QColor role(PaletteRole r)
{
    return currentPalette()[r];
}

QToolButton* makeLaneToggleButton(QWidget* parent, const QString& name, const QString& text, const QString& tip)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(tip);
    b->setCheckable(true);
    b->setFixedSize(22, 22);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

// Works in whole percent: -0.3 reads "30 L", and 0.004 rounds to 0 and reads "Centre".
QString InstrumentHeaderWidget::panText(double value)
{
    const double r = std::round(value * 100.0); // std::round goes half away from zero
    const int v = int(r);
    if (v == 0)
        return QStringLiteral("Centre");
    return v < 0 ? QStringLiteral("%1 L").arg(-v) : QStringLiteral("%1 R").arg(v);
}

// Key 60 gives C4 (60 / 12 - 1 = 4), key 0 gives C-1 and 127 gives G9. Keys outside 0..127 are
// clamped first, which also keeps the index into names valid.
QString noteNameFor(int key)
{
    static const char* names[12] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    const int k = std::clamp(key, 0, 127);
    return QStringLiteral("%1%2").arg(QLatin1String(names[k % 12])).arg(k / 12 - 1);
}

// ---- mini dial ----

SeqMiniDial::SeqMiniDial(QWidget* parent, const QString& l, double mn, double mx, double def, bool bi)
    : QWidget(parent), label(l), minimum(mn), maximum(mx), defaultValue(def), bipolar(bi)
{
    // The 22 pixels hold the knob and its gap: paintEvent starts the label at x = 21. The font
    // must match the one used there, or the label may be cut off.
    const int w = QFontMetrics(makeUiFont(10, 400, false)).horizontalAdvance(label) + 22;
    setFixedSize(w, 18);
    setCursor(Qt::SizeVerCursor);
    setAttribute(Qt::WA_Hover);
}

// The silent way in, used by syncFromLane: it repaints but does not call onChanged. The minimum
// must not exceed the maximum, as std::clamp requires.
void SeqMiniDial::setValue(double v)
{
    v = std::clamp(v, minimum, maximum);
    if (v == value)
        return;
    value = v;
    update();
}

void SeqMiniDial::setValueFromUser(double v)
{
    // Clamping before the comparison means that dragging on past an end stop does not call
    // onChanged again and again.
    v = std::clamp(v, minimum, maximum);
    if (v == value)
        return;
    value = v;
    update();
    if (onChanged)
        onChanged(value);
}

QString SeqMiniDial::valueText() const
{
    return formatter ? formatter(value) : QString::number(value, 'f', 2);
}

void SeqMiniDial::showValueTip(const QPoint& global)
{
    QToolTip::showText(global + QPoint(12, -26), QStringLiteral("%1  %2").arg(label, valueText()), this);
}

void SeqMiniDial::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF knob(1.5, 1.5, 15, 15);
    const double range = maximum - minimum;
    // The position within the range as 0..1; an empty range shows as 0 instead of dividing by
    // zero.
    const double f = range != 0 ? (value - minimum) / range : 0.0;
    // The value arc grows from this fraction: the left end for a plain dial, the top for a bipolar
    // one.
    const double o = bipolar ? 0.5 : 0.0;
    QPen track(seqMix(role(PaletteRole::workspaceBg), role(PaletteRole::textBright), 0.16), 2.2, Qt::SolidLine,
               Qt::RoundCap);
    p.setPen(track);
    // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock. The track
    // therefore starts at the lower left (225) and sweeps 270 degrees clockwise, hence the minus
    // sign.
    p.drawArc(knob, 225 * 16, -270 * 16);
    // For pan 0.5, f is 0.75 and o is 0.5, so the span is -1080, or 67.5 degrees clockwise from
    // the top. Pan -0.5 gives +1080 and runs to the left.
    const int span = int((f - o) * -270.0 * 16.0);
    // Spans up to half a degree are left out; the round pen caps would otherwise draw a dot at the
    // origin.
    if (std::abs(span) > 8) {
        p.setPen(QPen(color, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(knob, int((225.0 - o * 270.0) * 16.0), span);
    }
    const double angle = (225.0 - f * 270.0) * M_PI / 180.0;
    const QPointF c = knob.center();
    const double len = 4.5;
    const bool lit = dragging || underMouse();
    p.setPen(QPen(lit ? role(PaletteRole::textActive) : role(PaletteRole::textSecondary), 1.6, Qt::SolidLine,
                  Qt::RoundCap));
    // The sine is negated because y grows downwards on screen while the angle is measured
    // anticlockwise.
    p.drawLine(c, c + QPointF(std::cos(angle) * len, -std::sin(angle) * len));
    p.setFont(makeUiFont(10, 400, false));
    p.setPen(role(PaletteRole::textMuted));
    p.drawText(QRectF(21, 0, width() - 21, height()), Qt::AlignLeft | Qt::AlignVCenter, label);
}

void SeqMiniDial::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    dragging = true;
    lastY = event->position().y();
    showValueTip(event->globalPosition().toPoint());
    update();
}

void SeqMiniDial::mouseMoveEvent(QMouseEvent* event)
{
    if (!dragging)
        return;
    const double y = event->position().y();
    const double d = (event->modifiers() & Qt::ShiftModifier) ? 600.0 : 140.0;
    // Moving up raises the value; the whole range takes 140 pixels, or 600 with Shift. On the
    // volume dial, 14 pixels add 0.1.
    setValueFromUser(value + (maximum - minimum) / d * (lastY - y));
    // Each move counts from the previous one, not from the press, so pressing Shift in mid-drag
    // changes the speed without a jump, and turning back at an end stop takes effect at once.
    lastY = y;
    showValueTip(event->globalPosition().toPoint());
}

void SeqMiniDial::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    dragging = false;
    QToolTip::hideText();
    update();
}

void SeqMiniDial::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt delivers the second press of a double click here and not to mousePressEvent, so dragging
    // stays false and holding the button does not move the value off its default.
    setValueFromUser(defaultValue);
    showValueTip(event->globalPosition().toPoint());
}

void SeqMiniDial::wheelEvent(QWheelEvent* event)
{
    // Touchpads send small deltas: they add up to whole notches.
    wheelRemainder += event->angleDelta().y();
    // Division truncates towards zero, so both directions behave alike: -130 gives one notch down
    // and leaves -10 for the next event.
    const int n = wheelRemainder / 120;
    if (n == 0) {
        // An ignored wheel event goes on to the parent widget.
        event->ignore();
        return;
    }
    wheelRemainder -= n * 120;
    // One notch is a fortieth of the range: 0.025 for volume, 0.05 for pan.
    setValueFromUser(value + (maximum - minimum) * n / 40.0);
    showValueTip(event->globalPosition().toPoint());
    event->accept();
}

void SeqMiniDial::enterEvent(QEnterEvent* event)
{
    QWidget::enterEvent(event);
    update();
}

void SeqMiniDial::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    update();
}

// ---- lane header ----

InstrumentHeaderWidget::InstrumentHeaderWidget(InstrumentLane* l, QWidget* parent) : QWidget(parent), lane(l)
{
    setObjectName(QStringLiteral("LaneHeader"));
    setFixedWidth(232);
    setAttribute(Qt::WA_StyledBackground);
    applyThemeTemplate(this, QStringLiteral("#LaneHeader { background: transparent; border: none; }"));
    // A lane with a sound key of 0 or more shows its note name and plays on a click, but has no
    // dials or effects button. This choice and the name are read once, here; syncFromLane does not
    // renew them.
    const bool sound = lane && lane->soundKey >= 0;

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 0, 4, 0);
    row->setSpacing(7);

    expandButton = new QToolButton(this);
    expandButton->setObjectName(QStringLiteral("ExpandBtn"));
    expandButton->setCheckable(true);
    expandButton->setFixedSize(18, 18);
    expandButton->setCursor(Qt::PointingHandCursor);
    glyphbutton::install(expandButton, QStringLiteral("ui.chevronRight"), 16, glyphbutton::Normal, false);
    expandButton->setToolTip(QStringLiteral("Show this lane's velocity, ratchet or chance lane"));
    connect(expandButton, &QToolButton::toggled, this, [this](bool on) {
        setExpanded(on);
        emit expandToggled(on);
    });
    row->addWidget(expandButton, 0, Qt::AlignVCenter);

    colourDot = new QLabel(this);
    colourDot->setFixedSize(10, 10);
    row->addWidget(colourDot, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* nameRow = new QHBoxLayout;
    nameRow->setContentsMargins(0, 0, 0, 0);
    nameRow->setSpacing(7);
    nameLabel = new QLabel(this);
    nameLabel->setFont(makeUiFont(13, 500, false));
    applyThemeTemplate(nameLabel, QStringLiteral("color: ${textActive}; background: transparent;"));
    const QString name = lane ? lane->name : QString();
    // Long names are cut to the pixel width with an ellipsis; the tooltip keeps the full name.
    nameLabel->setText(QFontMetrics(nameLabel->font()).elidedText(name, Qt::ElideRight, sound ? 100 : 104));
    nameLabel->setToolTip(name);
    nameRow->addWidget(nameLabel);
    if (sound) {
        auto* noteLabel = new QLabel(noteNameFor(lane->soundKey), this);
        noteLabel->setObjectName(QStringLiteral("LaneNote"));
        noteLabel->setFont(makeUiFont(11, 400, false));
        applyThemeTemplate(noteLabel, QStringLiteral("color: ${textMuted}; background: transparent;"));
        nameRow->addWidget(noteLabel);
        setCursor(Qt::PointingHandCursor);
        setToolTip(QStringLiteral("Click to play %1").arg(name));
    }
    nameRow->addStretch(1);
    column->addLayout(nameRow);

    knobs = new QWidget(this);
    knobs->setObjectName(QStringLiteral("LaneKnobs"));
    auto* knobRow = new QHBoxLayout(knobs);
    knobRow->setContentsMargins(0, 0, 0, 0);
    knobRow->setSpacing(8);
    volumeDial = new SeqMiniDial(knobs, QStringLiteral("Vol"), 0.0, 1.0, 0.8, false);
    volumeDial->formatter = [](double v) { return QStringLiteral("%1%").arg(int(std::round(v * 100.0))); };
    volumeDial->onChanged = [this](double v) {
        if (!lane)
            return;
        // The lane is written before the signal goes out, as in the other handlers here, because
        // the row forwards the signal as laneChanged without the value.
        lane->volume = float(v);
        emit volumeChanged(lane->volume);
    };
    panDial = new SeqMiniDial(knobs, QStringLiteral("Pan"), -1.0, 1.0, 0.0, true);
    panDial->formatter = [](double v) { return InstrumentHeaderWidget::panText(v); };
    panDial->onChanged = [this](double v) {
        if (!lane)
            return;
        lane->pan = float(v);
        emit panChanged(lane->pan);
    };
    knobRow->addWidget(volumeDial);
    knobRow->addWidget(panDial);
    knobRow->addStretch(1);
    column->addWidget(knobs);
    if (sound)
        knobs->hide();
    row->addLayout(column, 1);

    muteButton = makeLaneToggleButton(this, QStringLiteral("MuteBtn"), QStringLiteral("M"), QStringLiteral("Mute"));
    soloButton = makeLaneToggleButton(this, QStringLiteral("SoloBtn"), QStringLiteral("S"), QStringLiteral("Solo"));
    connect(muteButton, &QToolButton::toggled, this, [this](bool on) {
        if (!lane)
            return;
        lane->muted = on;
        // Muting dims the dot and the name, so the look is refreshed here; solo has no such effect
        // and skips it.
        refreshLook();
        emit muteToggled(on);
    });
    connect(soloButton, &QToolButton::toggled, this, [this](bool on) {
        if (!lane)
            return;
        lane->soloed = on;
        emit soloToggled(on);
    });
    row->addWidget(muteButton, 0, Qt::AlignVCenter);
    row->addWidget(soloButton, 0, Qt::AlignVCenter);

    fxButton = new QToolButton(this);
    fxButton->setObjectName(QStringLiteral("LaneFxBtn"));
    fxButton->setProperty("iconBase", QStringLiteral("fx-track-icon.svg"));
    const QIcon fxIcon = loadThemedIcon(QStringLiteral("fx-track-icon.svg"));
    fxButton->setIcon(fxIcon);
    if (fxIcon.isNull())
        fxButton->setText(QStringLiteral("fx")); // no icon file in this installation
    fxButton->setIconSize(QSize(13, 13));
    fxButton->setFixedSize(28, 22);
    fxButton->setCursor(Qt::PointingHandCursor);
    fxButton->setToolTip(QStringLiteral("Effects on this lane"));
    applyThemeTemplate(fxButton, QStringLiteral(
        "#LaneFxBtn { background: ${buttonBg}; border: 1px solid ${buttonBorder}; border-radius: 11px; }"
        "#LaneFxBtn:hover { border-color: ${accent}; background: ${hoverBg}; }"
        "#LaneFxBtn:pressed { background: ${selectionBg}; }"));
    connect(fxButton, &QToolButton::clicked, this,
            [this] { emit fxRequested(fxButton->mapToGlobal(fxButton->rect().bottomLeft())); });
    row->addWidget(fxButton, 0, Qt::AlignVCenter);
    if (sound)
        fxButton->hide();

    // Comes last because it touches the toggles, both dials and the labels, which must all exist
    // by now.
    syncFromLane();
}

void InstrumentHeaderWidget::setExpanded(bool expanded)
{
    glyphbutton::setGlyph(expandButton, expanded ? QStringLiteral("ui.chevronDown") : QStringLiteral("ui.chevronRight"));
    // StepLaneRow::setExpanded calls back into this method, and callers may set a state the button
    // does not have yet. Blocking the signal keeps setChecked from emitting expandToggled a second
    // time.
    const QSignalBlocker block(expandButton);
    expandButton->setChecked(expanded);
}

void InstrumentHeaderWidget::refreshLook()
{
    if (!lane)
        return;
    QColor dot = lane->colour;
    // Just the dot fades towards the background when muted; the dials keep the full lane colour.
    if (lane->muted)
        dot = seqMix(dot, role(PaletteRole::workspaceBg), 0.62);
    colourDot->setStyleSheet(QStringLiteral("background: %1; border-radius: 5px;").arg(dot.name()));
    volumeDial->color = lane->colour;
    panDial->color = lane->colour;
    volumeDial->update();
    panDial->update();
    applyThemeTemplate(nameLabel, lane->muted ? QStringLiteral("color: ${textMuted}; background: transparent;")
                                              : QStringLiteral("color: ${textActive}; background: transparent;"));
}

void InstrumentHeaderWidget::syncFromLane()
{
    if (!lane)
        return;
    {
        // Without the blockers, setChecked would run the toggled handlers and announce the lane's
        // own state as a fresh edit. They lift at the end of this block; the dials below need
        // none, as setValue makes no callback.
        const QSignalBlocker a(muteButton), b(soloButton), c(expandButton);
        muteButton->setChecked(lane->muted);
        soloButton->setChecked(lane->soloed);
        expandButton->setChecked(lane->expanded);
    }
    volumeDial->setValue(lane->volume);
    panDial->setValue(lane->pan);
    refreshLook();
}

void InstrumentHeaderWidget::mousePressEvent(QMouseEvent* event)
{
    // Other lanes and other buttons fall through to the base class, which lets the press travel on
    // to the parent.
    if (event->button() == Qt::LeftButton && lane && lane->soundKey >= 0) {
        emit auditionRequested();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

// ---- sub-lane ----

SubLaneWidget::SubLaneWidget(InstrumentLane* l, QWidget* parent) : QWidget(parent), lane(l)
{
    setMinimumHeight(LaneMetrics::of(false).subLaneHeight);
    setCursor(Qt::SizeVerCursor);
}

void SubLaneWidget::editAt(const QPointF& pos)
{
    // A lane without steps has no index to edit, so this must come before the lookup and the
    // steps[step] access below.
    if (!lane || lane->steps.isEmpty())
        return;
    const LaneMetrics& m = LaneMetrics::of(compact);
    const int step = seqStepAtX(pos.x(), scrollX, int(lane->steps.size()), compact);
    // Height maps to 1 at the top inset and 0 at the bottom one. With a height of 58 and an inset
    // of 4, y = 29 gives 1 - 25 / 50 = 0.5. The std::max prevents a division by zero when the
    // widget is barely taller than its insets.
    const double v = std::clamp(1.0 - (pos.y() - m.topInset) / std::max(height() - 2 * m.topInset, 1), 0.0, 1.0);
    LaneStep& s = lane->steps[step];
    // Setting a value also switches the step on, so a drag across empty steps places them.
    s.on = true;
    if (mode == Ratchet)
        s.ratchet = std::clamp(1 + int(std::floor(3.0 * v + 0.5)), 1, 4);
    else if (mode == Chance)
        s.probability = float(v);
    else
        s.velocity = v > 0.05 ? float(v) : 0.05f;
    update();
    emit valueEdited(step);
}

void SubLaneWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Raised once per press, ahead of the first edit and not in the move handler, so the edits of
    // one drag share a number.
    ++stepGestureCounter();
    dragging = true;
    editAt(event->position());
}

void SubLaneWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging)
        editAt(event->position());
}

void SubLaneWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        dragging = false;
}

void SubLaneWidget::paintEvent(QPaintEvent*)
{
    if (!lane)
        return;
    refreshSeqColours();
    const SeqColours& c = seqColours();
    const LaneMetrics& m = LaneMetrics::of(compact);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), c.seqSubBackground);
    const int H = height();
    const double full = H - 2 * m.topInset;
    for (int i = 0; i < lane->steps.size(); ++i) {
        const LaneStep& s = lane->steps[i];
        const double x = stepLeftX(i, scrollX, compact);
        // Cells scrolled out on either side are skipped, and the loop goes on because those on the
        // left come before the visible ones.
        if (x > width() || x + m.cellWidth < 0)
            continue;
        if (!s.on) {
            p.setPen(QPen(c.seqSubLaneTint, 1));
            p.drawLine(QPointF(x, H - m.topInset), QPointF(x + m.cellWidth, H - m.topInset));
            continue;
        }
        // The inverse of editAt: ratchets 1 to 4 become 0, 1/3, 2/3 and 1. The clamp below keeps a
        // bar inside the insets whatever the lane holds.
        double t = mode == Ratchet ? (s.ratchet - 1) / 3.0 : mode == Chance ? s.probability : s.velocity;
        t = std::clamp(t, 0.0, 1.0);
        const QRectF bar(x, H - m.topInset - full * t, m.cellWidth, full * t);
        p.setPen(Qt::NoPen);
        p.setBrush(lane->colour);
        p.drawRoundedRect(bar, 3, 3);
        if (mode == Ratchet && s.ratchet > 1) {
            p.setPen(QPen(role(PaletteRole::workspaceBg), 1.2));
            // One divider fewer than there are hits: a ratchet of 4 gets lines at a quarter, half
            // and three quarters of the bar.
            for (int j = 1; j < s.ratchet; ++j) {
                const double lx = bar.left() + bar.width() * j / s.ratchet;
                p.drawLine(QPointF(lx, bar.top()), QPointF(lx, bar.bottom()));
            }
        }
    }
}

// ---- lane row ----

StepLaneRow::StepLaneRow(InstrumentLane* l, QWidget* parent) : QWidget(parent), lane(l)
{
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    topRow = new QWidget(this);
    topRow->setFixedHeight(48);
    auto* top = new QHBoxLayout(topRow);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(8);
    header = new InstrumentHeaderWidget(lane, topRow);
    cells = new StepCellsWidget(lane, topRow);
    top->addWidget(header, 0);
    top->addWidget(cells, 1);
    v->addWidget(topRow);

    subLaneRow = new QWidget(this);
    subLaneRow->setFixedHeight(58);
    auto* sub = new QHBoxLayout(subLaneRow);
    sub->setContentsMargins(0, 0, 0, 0);
    sub->setSpacing(8);
    subLaneLabel = new QLabel(QStringLiteral("Velocity"), subLaneRow);
    // The same width as the header, with the same spacing in both rows, so each bar stands under
    // its cell.
    subLaneLabel->setFixedWidth(232);
    subLaneLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    subLaneLabel->setFont(makeUiFont(11, 500, false));
    applyThemeTemplate(subLaneLabel, QStringLiteral("color: ${textMuted}; padding-right: 10px; background: transparent;"));
    subLane = new SubLaneWidget(lane, subLaneRow);
    sub->addWidget(subLaneLabel);
    sub->addWidget(subLane, 1);
    v->addWidget(subLaneRow);
    subLaneRow->hide();

    connect(header, &InstrumentHeaderWidget::expandToggled, this, &StepLaneRow::setExpanded);
    // Both signals must share one member pointer type to stand in this list. Qt drops the bool,
    // since laneChanged is connected without it.
    for (auto sig : { &InstrumentHeaderWidget::muteToggled, &InstrumentHeaderWidget::soloToggled })
        connect(header, sig, this, &StepLaneRow::laneChanged);
    connect(header, &InstrumentHeaderWidget::volumeChanged, this, &StepLaneRow::laneChanged);
    connect(header, &InstrumentHeaderWidget::panChanged, this, &StepLaneRow::laneChanged);
    connect(header, &InstrumentHeaderWidget::fxRequested, this,
            [this](QPoint anchor) { emit fxRequested(lane, anchor); });
    connect(header, &InstrumentHeaderWidget::auditionRequested, this, [this] { emit auditionRequested(lane); });
    // Cells and sub-lane draw the same steps, so an edit in one repaints the other. Calling
    // update() emits no edit signal, which keeps the two from triggering each other in a loop.
    auto cellsChanged = [this] {
        subLane->update();
        emit laneChanged();
    };
    connect(cells, &StepCellsWidget::cellEdited, this, cellsChanged);
    connect(cells, &StepCellsWidget::laneBulkEdited, this, cellsChanged);
    connect(subLane, &SubLaneWidget::valueEdited, this, [this] {
        cells->update();
        emit laneChanged();
    });
    connect(cells, &StepCellsWidget::panRequested, this, &StepLaneRow::panRequested);
}

// Serves both the header's arrow and direct calls, and keeps the lane's flag, the sub-lane and the
// arrow in step.
void StepLaneRow::setExpanded(bool expanded)
{
    if (lane)
        lane->expanded = expanded;
    subLaneRow->setVisible(expanded);
    header->setExpanded(expanded);
}

void StepLaneRow::setEditMode(int mode)
{
    cells->mode = mode;
    // The sub-lane has no bars of its own for Steps, so it falls back to Velocity, and the label
    // does the same.
    subLane->mode = mode == Steps ? Velocity : mode;
    subLaneLabel->setText(mode == Ratchet ? QStringLiteral("Ratchet")
                          : mode == Chance ? QStringLiteral("Chance") : QStringLiteral("Velocity"));
    cells->update();
    subLane->update();
}

void StepLaneRow::setCompact(bool on)
{
    compactMode = on;
    const LaneMetrics& m = LaneMetrics::of(on);
    topRow->setFixedHeight(m.rowHeight);
    subLaneRow->setFixedHeight(m.subLaneHeight);
    subLaneLabel->setFixedWidth(m.headerWidth);
    header->setFixedWidth(m.headerWidth);
    // Leaving compact mode must not bring up the dials on a lane with a sound key, where the
    // constructor hid them.
    const bool sample = !lane || lane->soundKey < 0;
    header->knobs->setVisible(!on && sample);
    header->expandButton->setVisible(!on);
    header->muteButton->setFixedSize(on ? QSize(20, 20) : QSize(22, 22));
    header->soloButton->setFixedSize(on ? QSize(20, 20) : QSize(22, 22));
    header->fxButton->setFixedSize(on ? QSize(26, 20) : QSize(28, 22));
    if (cells->compact != on) {
        cells->compact = on;
        cells->setMinimumHeight(m.rowHeight);
        cells->update();
    }
    if (subLane->compact != on) {
        subLane->compact = on;
        subLane->setMinimumHeight(m.subLaneHeight);
        subLane->update();
    }
    // Compact rows have no expand button, so an open sub-lane could not be closed by hand. The
    // lane's flag is cleared as well, and leaving compact mode does not open it again.
    if (on && lane && lane->expanded) {
        lane->expanded = false;
        subLaneRow->hide();
        header->setExpanded(false);
    }
}

void StepLaneRow::setScrollX(double x)
{
    auto differs = [](double a, double b) {
        // A relative comparison, shifted by 1 so that it also works around 0: for 0 and 1e-15 the
        // difference stays below 1e-12 and nothing is repainted, while a purely relative test
        // would see a change.
        return std::abs((a + 1.0) - (b + 1.0)) > 1e-12 * std::max(std::abs(a + 1.0), std::abs(b + 1.0));
    };
    // Cells and sub-lane each hold their own copy of the offset, so each is compared on its own;
    // both must end up equal or bars and cells drift apart.
    if (differs(x, cells->scrollX)) {
        cells->scrollX = x;
        cells->update();
    }
    if (differs(x, subLane->scrollX)) {
        subLane->scrollX = x;
        subLane->update();
    }
}
