// The panel's hardware: top bar, controls column, pad grid, shelf and strip,
// and keeping the pads, the screen and the controls in step with the slots.
#include "ui/editors/padsampler/PadSamplerPanel.h"

#include "engine/devices/MidiIo.h"
#include "ui/editors/padsampler/DrumKits.h"
#include "ui/editors/padsampler/KitShelf.h"
#include "ui/editors/padsampler/PadButton.h"
#include "ui/editors/padsampler/PadLookWidgets.h"
#include "ui/editors/padsampler/SliceStrip.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFileInfo>
#include <QGridLayout>
#include <QMenu>
#include <QPainter>
#include <QTimer>

#include <cmath>

namespace {

// Builds the panel's widgets once and afterwards copies slot data into them. Edits run in a
// circle: an encoder or key calls editSelectedPad to change the selected slot, and refreshDisplay
// writes the slot back to the screen, encoders and keys. Buttons keep their own copy of a slot,
// renewed by refreshPadButton. buildWidgets has to run before the panel is shown, since showEvent
// starts the timer it creates. The grid is rearranged by hiding and re-adding the same buttons, so
// button, slot and pad index stay equal.
QString gainText(double v)
{
    // The floor keeps zero away from the logarithm. A gain of 0.5 reads -6.0 dB and 2 reads 6.0
    // dB.
    return v <= 0.0001 ? QStringLiteral("-inf dB") : QStringLiteral("%1 dB").arg(20.0 * std::log10(v), 0, 'f', 1);
}

QString panText(double v)
{
    // Values this small would round to 0 percent, so they read as centre; -0.25 reads "25 left".
    if (std::abs(v) < 0.005)
        return QStringLiteral("centre");
    return QStringLiteral("%1 %2").arg(std::lround(std::abs(v) * 100)).arg(v < 0 ? QStringLiteral("left") : QStringLiteral("right"));
}

const char* const kKeyLabels[16] = { "Z", "X", "C", "V", "A", "S", "D", "F", "Q", "W", "E", "R", "1", "2", "3", "4" };

} // namespace

namespace padpanel {

/** The texts the encoders show for a value, by encoder (0 gain ... 5 velocity). */
QString encoderText(int encoder, double v)
{
    // The cases follow the order of the specs table in buildControls. Velocity falls to the
    // default, where 0.5 reads 50%.
    switch (encoder) {
    case 0:
        return gainText(v);
    case 1:
        return panText(v);
    case 2:
        return QStringLiteral("%1 st").arg(v, 0, 'f', 2);
    case 3:
        return padlook::formatMs(v);
    case 4:
        return QStringLiteral("%1 ms").arg(v, 0, 'f', 0);
    default:
        return QStringLiteral("%1%").arg(std::lround(v * 100));
    }
}

} // namespace padpanel

// The order of steps matters: the buttons need the well, rebuildPadGrid needs the grid and the
// buttons, and refreshDisplay does nothing until the display and six encoders exist.
void PadSamplerPanel::buildWidgets()
{
    setAcceptDrops(true);
    // Tells Qt not to clear the background first, so paintEvent has to cover the whole widget,
    // which it does with the backdrop.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Plain container widgets take this object name to stay transparent and let the backdrop
    // through; other widgets are not affected.
    setStyleSheet(QStringLiteral("QWidget#padLook { background: transparent; border: none; }"));
    setMinimumSize(1040, 660);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(22, 18, 22, 20);
    outer->setSpacing(16);

    auto* top = new QGridLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setHorizontalSpacing(14);
    // Columns 0 and 2 share the spare width equally, which holds the kit screen in the middle.
    top->setColumnStretch(0, 1);
    top->setColumnStretch(2, 1);
    auto* leftRow = new QHBoxLayout;
    leftRow->setContentsMargins(0, 0, 0, 0);
    leftRow->setSpacing(12);
    pill = new padlook::ControllerPill(this);
    pill->setToolTip(QStringLiteral("MIDI input: pick a controller, re-scan, or auto-map its pads"));
    pill->onClicked = [this](const QPoint& at) { showMidiInputMenu(at); };
    layoutChooser = new padlook::Segment({ QStringLiteral("Auto"), QStringLiteral("8 pads"), QStringLiteral("16 pads") }, this);
    layoutChooser->setToolTip(QStringLiteral("Auto follows the connected controller's pad count; a fixed choice overrides it."));
    // Turns the segment's position into a pad count, where 0 stands for automatic; setPadLayout
    // does the reverse to set the segment.
    layoutChooser->onChosen = [this](int i) { setPadLayout(i == 0 ? 0 : i == 1 ? 8 : 16); };
    leftRow->addWidget(pill);
    leftRow->addWidget(layoutChooser);
    top->addLayout(leftRow, 0, 0, Qt::AlignLeft | Qt::AlignVCenter);
    kitScreenWidget = new padlook::KitScreen(this);
    kitScreenWidget->setToolTip(QStringLiteral(
        "The kit on the pads. Arrows step through the Drum Machine kits; click the name to save, load or clear a kit."));
    kitScreenWidget->onStep = [this](int s) { stepDrumKit(s); };
    kitScreenWidget->onNameClicked = [this](const QPoint& at) { showKitMenu(at); };
    top->addWidget(kitScreenWidget, 0, 1, Qt::AlignCenter);
    recordButtonWidget = new padlook::RecordButton(this);
    recordButtonWidget->setToolTip(QStringLiteral("Record the pads: you choose clips, one clip or a pattern each time you arm"));
    recordButtonWidget->onClicked = [this] { toggleRecordArmed(); };
    top->addWidget(recordButtonWidget, 0, 2, Qt::AlignRight | Qt::AlignVCenter);
    outer->addLayout(top, 0);

    auto* middle = new QHBoxLayout;
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(26);
    auto* controls = new QWidget(this);
    controls->setObjectName(QStringLiteral("padLook"));
    buildControls(controls);
    // The controls get 5 parts of the width and the pad column 6.
    middle->addWidget(controls, 5);
    auto* padColumn = new QVBoxLayout;
    padColumn->setContentsMargins(0, 0, 0, 0);
    padColumn->setSpacing(10);
    well = new padlook::Well(this);
    grid = new QGridLayout(well);
    grid->setContentsMargins(12, 12, 12, 12);
    grid->setSpacing(6);
    padColumn->addWidget(well, 1);
    shelf = new padlook::KitShelf(this);
    shelf->setToolTip(QStringLiteral("Your saved kits: click one to load it, right-click for more"));
    shelf->onLoad = [this](const QString& name) { loadSavedKit(name); };
    shelf->onSave = [this] { saveKitAs(); };
    shelf->onMenu = [this](const QString& name, const QPoint& at) { showSavedKitMenu(name, at); };
    padColumn->addWidget(shelf, 0);
    middle->addLayout(padColumn, 6);
    outer->addLayout(middle, 1);

    stripContainer = new QWidget(this);
    stripContainer->setObjectName(QStringLiteral("padLook"));
    auto* stripLayout = new QVBoxLayout(stripContainer);
    stripLayout->setContentsMargins(0, 0, 0, 0);
    strip = new SliceStripWidget(stripContainer);
    stripLayout->addWidget(strip);
    connect(strip, &SliceStripWidget::regionClicked, this, &PadSamplerPanel::onSliceRegionClicked);
    connect(strip, &SliceStripWidget::regionDragRequested, this,
            [this](int pad, qint64 a, qint64 b) { onSliceRegionDragRequested(pad, a, b); });
    outer->addWidget(stripContainer, 0);

    const QColor accent = themeAccent();
    // All buttons are made once, even those a smaller layout hides, so changing the layout creates
    // and deletes none. A button's number equals its place in the list, which onTick and the grid
    // rely on.
    for (int i = 0; i < kPadSlotCount; ++i) {
        auto* b = new PadButton(i, well);
        b->pad.accent = accent;
        buttons.push_back(b);
        connect(b, &PadButton::pressed, this, &PadSamplerPanel::onPadPressed);
        connect(b, &PadButton::released, this, &PadSamplerPanel::onPadReleased);
        connect(b, &PadButton::selectRequested, this, &PadSamplerPanel::onPadSelected);
        connect(b, &PadButton::contextMenuRequested, this, &PadSamplerPanel::onPadContextMenu);
        connect(b, &PadButton::filesDropped, this, &PadSamplerPanel::onPadFilesDropped);
        connect(b, &PadButton::swapRequested, this, &PadSamplerPanel::swapPads);
        connect(b, &PadButton::loadRequested, this, &PadSamplerPanel::openLoadDialog);
    }
    // Set directly because onPadSelected returns early for the pad that is already selected.
    // selectedPad must be a valid index by now.
    buttons[selectedPad]->selected = true;

    // Created but not started: showEvent starts it and hideEvent stops it, so a hidden panel does
    // no periodic work.
    tick = new QTimer(this);
    tick->setInterval(16);
    tick->setTimerType(Qt::PreciseTimer);
    connect(tick, &QTimer::timeout, this, &PadSamplerPanel::onTick);

    // Without focus, a click on these leaves the keyboard where it was, so the pad keys go on
    // working. The casts give the list a single element type.
    for (QWidget* w : { static_cast<QWidget*>(pill), static_cast<QWidget*>(kitScreenWidget),
                        static_cast<QWidget*>(recordButtonWidget) }) {
        w->setFocusPolicy(Qt::NoFocus);
        w->setCursor(Qt::PointingHandCursor);
    }
    rebuildPadGrid();
    refreshDisplay();
    refreshControllerPill();
    refreshSavedKits();
}

// Creates the display, six encoders and two rows of keys. Each control writes through
// editSelectedPad, so it acts on whichever pad is selected at that moment and not on the one
// selected when it was built.
void PadSamplerPanel::buildControls(QWidget* column)
{
    auto* v = new QVBoxLayout(column);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(14);
    display = new padlook::Display(column);
    QStringList kitNames;
    // The names are offered in list order, so the index picked in the display is the one
    // loadDrumMachineKit expects.
    for (const DrumMachineKit& k : drumMachineKits())
        kitNames << QString::fromUtf8(k.name);
    display->offerKits(kitNames);
    display->onKitPicked = [this](int k) { loadDrumMachineKit(k, true); };
    display->onStartMoved = [this](float s) { editSelectedPad([s](PadSlot& p) { p.params.start = s; }); };
    v->addWidget(display, 1);

    auto* row = new QWidget(column);
    row->setObjectName(QStringLiteral("padLook"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(0);
    // The member pointer says which parameter an encoder edits, so one loop can wire up all six.
    struct Spec {
        const char* label;
        double lo, hi, def, curve;
        bool bipolar;
        float PadParams::*field;
    };
    // Row order is a contract: the index selects the text in encoderText and the value in
    // refreshDisplay, and the last row is addressed as encoder 5 below. Columns are label, low,
    // high, default, curve and bipolar; Release, for example, runs from 1 to 2000 and starts at 8.
    const Spec specs[6] = {
        { "Gain", 0, 2, 1, 1, false, &PadParams::gain },       { "Pan", -1, 1, 0, 1, true, &PadParams::pan },
        { "Pitch", -24, 24, 0, 1, true, &PadParams::pitch },   { "Attack", 0, 500, 0, 2, false, &PadParams::attack },
        { "Release", 1, 2000, 8, 2, false, &PadParams::release }, { "Velocity", 0, 1, 1, 1, false, &PadParams::velAmt },
    };
    for (int i = 0; i < 6; ++i) {
        const Spec& s = specs[i];
        auto* e = new padlook::Encoder(row, QString::fromLatin1(s.label), s.lo, s.hi, s.def);
        e->curve = s.curve;
        e->bipolar = s.bipolar;
        e->formatValue = [i](double x) { return padpanel::encoderText(i, x); };
        // The field is copied into the lambda because the table is local and gone by the time an
        // encoder is turned.
        e->onValueChanged = [this, e, field = s.field](double x) {
            editSelectedPad([field, x](PadSlot& p) { p.params.*field = float(x); });
            if (display)
                display->showReadout(e->label, e->valueText(x));
        };
        // Stretch goes between the encoders and not before the first, which spreads them from edge
        // to edge.
        if (i > 0)
            h->addStretch(1);
        h->addWidget(e);
        encoders.push_back(e);
    }
    encoders[5]->setToolTip(QStringLiteral("How much the hit's velocity changes the level (0 = every hit full)"));
    v->addWidget(row);

    const auto makeKey = [this](QHBoxLayout* r, const QString& label, bool led, const QString& tip) {
        // The parent comes from the layout, so the row must already be installed on a widget, as
        // makeRow does.
        auto* k = new padlook::Key(label, led, r->parentWidget());
        if (!tip.isEmpty())
            k->setToolTip(tip);
        r->addWidget(k);
        keys.push_back(k);
        return k;
    };
    const auto makeRow = [column, v]() {
        auto* w = new QWidget(column);
        w->setObjectName(QStringLiteral("padLook"));
        auto* r = new QHBoxLayout(w);
        r->setContentsMargins(0, 0, 0, 0);
        r->setSpacing(10);
        v->addWidget(w);
        return r;
    };
    QHBoxLayout* r1 = makeRow();
    // The labels also serve as names: refreshDisplay finds these keys through key() by their exact
    // text, so a label changed here must be changed there.
    padlook::Key* oneShot = makeKey(r1, QStringLiteral("One-shot"), true, QStringLiteral("Plays the whole sample however short the hit"));
    // One-shot and Gate write 0 and 1 to the same field, so choosing one switches the other off.
    oneShot->onClicked = [this](const QPoint&) { editSelectedPad([](PadSlot& p) { p.params.mode = 0; }); };
    padlook::Key* gate = makeKey(r1, QStringLiteral("Gate"), true, QStringLiteral("Plays while the pad is held and lets go on release"));
    gate->onClicked = [this](const QPoint&) { editSelectedPad([](PadSlot& p) { p.params.mode = 1; }); };
    padlook::Key* reverse = makeKey(r1, QStringLiteral("Reverse"), true, QString());
    reverse->onClicked = [this](const QPoint&) { editSelectedPad([](PadSlot& p) { p.params.reverse = p.params.reverse ? 0 : 1; }); };
    padlook::Key* mute = makeKey(r1, QStringLiteral("Mute"), true, QString());
    mute->onClicked = [this](const QPoint&) { editSelectedPad([](PadSlot& p) { p.params.muted = p.params.muted ? 0 : 1; }); };
    r1->addStretch(1);
    QHBoxLayout* r2 = makeRow();
    padlook::Key* choke = makeKey(r2, QStringLiteral("Choke"), false,
                                  QStringLiteral("Pads in the same group cut each other off - the classic closed/open hi-hat. Scroll to step."));
    // Steps stop at the ends and do not wrap: from group 8 another step up stays at 8, and 0 means
    // no group.
    choke->onStep = [this](int s) { editSelectedPad([s](PadSlot& p) { p.params.choke = std::clamp(p.params.choke + s, 0, 8); }); };
    choke->onClicked = [this](const QPoint& at) {
        QMenu menu(this);
        // Used for the tick alone; with no valid selection the None entry is ticked.
        const int current = selectedPad >= 0 && selectedPad < pads.size() ? pads[selectedPad].params.choke : 0;
        for (int g = 0; g <= 8; ++g) {
            QAction* a = menu.addAction(g == 0 ? QStringLiteral("None") : QStringLiteral("Group %1").arg(g));
            a->setCheckable(true);
            a->setChecked(g == current);
            connect(a, &QAction::triggered, this, [this, g] { editSelectedPad([g](PadSlot& p) { p.params.choke = g; }); });
        }
        menu.exec(at);
    };
    padlook::Key* note = makeKey(r2, QStringLiteral("Note"), false,
                                 QStringLiteral("The MIDI note that plays this pad. Click, then hit a pad on your controller; or scroll to change it."));
    // Held to the MIDI range, so stepping down from 0 stays at 0.
    note->onStep = [this](int s) { editSelectedPad([s](PadSlot& p) { p.params.note = std::clamp(p.params.note + s, 0, 127); }); };
    note->onClicked = [this](const QPoint&) { beginMidiLearn(selectedPad); };
    padlook::Key* out = makeKey(r2, QStringLiteral("Out"), false, QStringLiteral("Where this pad plays: straight out, or through a mixer track"));
    out->onClicked = [this](const QPoint& at) {
        QMenu menu(this);
        fillOutputMenu(&menu, selectedPad);
        menu.exec(at);
    };
    padlook::Key* clear = makeKey(r2, QStringLiteral("Clear pad"), false, QString());
    clear->onClicked = [this](const QPoint&) { clearPad(selectedPad); };
    r2->addStretch(1);
}

// Compares labels exactly and returns null if none matches, so callers test the result.
padlook::Key* PadSamplerPanel::key(const QString& label) const
{
    for (padlook::Key* k : keys)
        if (k->label == label)
            return k;
    return nullptr;
}

// Any value other than 8 or 16 becomes 0, automatic. kitChanged is emitted even if the number of
// visible pads turns out the same, because the layout setting itself may have changed.
void PadSamplerPanel::setPadLayout(int layout)
{
    padLayout = layout == 8 || layout == 16 ? layout : 0;
    if (layoutChooser)
        layoutChooser->setCurrent(padLayout == 0 ? 0 : padLayout == 8 ? 1 : 2);
    updateVisiblePadCount();
    emit kitChanged();
}

void PadSamplerPanel::updateVisiblePadCount()
{
    int count = padLayout;
    if (count == 0) {
        const int port = midiio::firstControllerPort();
        const int kind = port >= 0 ? midiio::inputPortController(port) : 0;
        // In automatic mode a controller reporting neither 8 nor 16, or no controller at all,
        // gives 16 pads.
        count = kind == 8 || kind == 16 ? kind : 16;
    }
    // An unchanged count leaves the grid alone, so this can be called after every detection.
    if (count == visiblePads)
        return;
    visiblePads = count;
    rebuildPadGrid();
    // A hidden pad must not stay selected: going from 16 to 8 with index 12 selected moves the
    // selection to index 0.
    if (selectedPad >= count) {
        onPadSelected(0);
        refreshDisplay();
    }
}

// Lays out the visible buttons in rows of four and hides the rest. Slots and samples of hidden
// pads are not touched. pads must have an entry for every visible button.
void PadSamplerPanel::rebuildPadGrid()
{
    if (!grid)
        return;
    // takeAt hands over the layout item, so it is deleted here; the button it held is not, and can
    // be added again.
    while (QLayoutItem* item = grid->takeAt(0))
        delete item;
    const int count = visiblePads;
    // Rounds up to full rows: 8 pads need 2 and 16 need 4.
    const int rows = (count + 3) / 4;
    const QColor base = themeAccent();
    for (int i = 0; i < buttons.size(); ++i) {
        PadButton* b = buttons[i];
        if (i >= count) {
            b->hide();
            continue;
        }
        // Grid row 0 is at the top but pads count from the bottom, so of 16 pads index 0 lands in
        // row 3 and index 12 in row 0.
        const int row = rows - 1 - i / 4;
        grid->addWidget(b, row, i % 4);
        b->keyLabel = QString::fromLatin1(kKeyLabels[i]);
        // A colour chosen for the pad is kept. Otherwise it is taken from the row, so it changes
        // with the layout, and is written to the slot and to the button's copy to keep the two
        // equal.
        if (!pads[i].customAccent) {
            pads[i].accent = padGridColour(base, row, rows);
            b->pad.accent = pads[i].accent;
        }
        b->show();
        b->update();
    }
    for (int c = 0; c < 4; ++c)
        grid->setColumnStretch(c, 1);
    // The layout remembers stretch for rows that have become empty, so rows 2 and 3 are set to 0
    // after a change from 16 to 8 pads; otherwise they would still take up height.
    for (int r = 0; r < 4; ++r)
        grid->setRowStretch(r, r < rows ? 1 : 0);
    refreshDisplay();
    refreshKitName();
}

// Takes the mark off the old button before setting the new one, then updates the strip and the
// controls. Choosing the selected pad again returns early without a refresh.
void PadSamplerPanel::onPadSelected(int index)
{
    if (index == selectedPad || index < 0 || index >= buttons.size())
        return;
    if (selectedPad >= 0 && selectedPad < buttons.size()) {
        buttons[selectedPad]->selected = false;
        buttons[selectedPad]->update();
    }
    buttons[index]->selected = true;
    buttons[index]->update();
    if (strip)
        strip->setSelectedPad(index);
    selectedPad = index;
    refreshDisplay();
}

// Copies the slot into the button, which draws from its own copy; a slot change is not visible on
// the pad until this runs.
void PadSamplerPanel::refreshPadButton(int pad)
{
    PadButton* b = padButton(pad);
    if (!b || pad >= pads.size())
        return;
    b->pad = pads[pad];
    // The theme colour stands in on the button only, and the slot keeps its invalid accent, so a
    // later theme change can still reach it.
    if (!b->pad.accent.isValid())
        b->pad.accent = themeAccent();
    b->update();
    refreshDisplay();
    refreshKitName();
}

// Copies the selected slot to the display, encoders and keys and never changes the slot. The early
// return lets it be called while the panel is still being built.
void PadSamplerPanel::refreshDisplay()
{
    if (!display || encoders.size() < 6 || selectedPad < 0 || selectedPad >= pads.size())
        return;
    const PadSlot& s = pads[selectedPad];
    padlook::DisplayState st;
    st.padIndex = selectedPad;
    st.loaded = s.loaded;
    st.kitEmpty = loadedPadCount() == 0;
    st.name = s.name;
    st.fileInfo = QFileInfo(s.filePath).fileName() + (s.sliceStart < s.sliceEnd ? QStringLiteral("  (slice)") : QString());
    st.lengthSeconds = s.sourceSeconds;
    st.start = s.params.start;
    st.attackMs = s.params.attack;
    st.releaseMs = s.params.release;
    st.choke = s.params.choke;
    st.reverse = s.params.reverse != 0;
    st.muted = s.params.muted != 0;
    display->setState(st);
    // Uses just what the cache holds, so no file is decoded here. Without a wave the bounds are
    // passed as 0, so they never refer to missing samples.
    const auto wave = s.loaded ? cachedWave(s.filePath) : nullptr;
    display->setSamples(wave, wave ? s.sliceStart : 0, wave ? s.sliceEnd : 0);
    const float values[6] = { s.params.gain, s.params.pan, s.params.pitch, s.params.attack, s.params.release, s.params.velAmt };
    // Set quietly because onValueChanged would send the value back through editSelectedPad,
    // turning a refresh into an edit.
    for (int i = 0; i < 6; ++i)
        encoders[std::size_t(i)]->setValueQuietly(values[i]);
    if (padlook::Key* k = key(QStringLiteral("One-shot")))
        k->setLedOn(s.params.mode == 0);
    if (padlook::Key* k = key(QStringLiteral("Gate")))
        k->setLedOn(s.params.mode == 1);
    if (padlook::Key* k = key(QStringLiteral("Reverse")))
        k->setLedOn(s.params.reverse != 0);
    if (padlook::Key* k = key(QStringLiteral("Mute")))
        k->setLedOn(s.params.muted != 0);
    if (padlook::Key* k = key(QStringLiteral("Choke")))
        k->setValueText(s.params.choke < 1 ? QStringLiteral("none") : QStringLiteral("group %1").arg(s.params.choke));
    if (padlook::Key* k = key(QStringLiteral("Note")))
        k->setValueText(learningPad() == selectedPad ? QStringLiteral("hit a pad...") : padlook::noteName(s.params.note));
    if (padlook::Key* k = key(QStringLiteral("Out"))) {
        const int ch = s.params.outChannel;
        // A channel past the known names still gets a label: outChannel 4 with three names reads
        // "Track 5".
        k->setValueText(ch < 0 ? QStringLiteral("direct")
                        : ch < trackNames.size() ? trackNames[ch]
                                                 : QStringLiteral("Track %1").arg(ch + 1));
    }
}

void PadSamplerPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const double dpr = devicePixelRatioF();
    // The backdrop is drawn again only after a change of size or pixel ratio, so the frequent
    // repaints just copy it. Sizes are compared in logical units, since at ratio 2 a panel 1040
    // wide has a pixmap of 2080 pixels.
    if (backdrop.isNull() || backdrop.deviceIndependentSize().toSize() != size() || backdropDpr != dpr) {
        backdrop = padlook::panelBackdrop(size(), dpr);
        backdropDpr = dpr;
    }
    p.drawPixmap(0, 0, backdrop);
}

// Refreshes every button and the saved kits, as slots and files may have changed while the panel
// was hidden. The timer is left alone if running, because start would begin its interval again.
void PadSamplerPanel::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (!tick->isActive())
        tick->start();
    for (int i = 0; i < buttons.size(); ++i)
        refreshPadButton(i);
    refreshDisplay();
    refreshSavedKits();
}

// Lets go of held keys as well as stopping the tick, since a hidden panel may not receive their
// releases.
void PadSamplerPanel::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    tick->stop();
    releaseHeldKeys();
}

void PadSamplerPanel::changeEvent(QEvent* e)
{
    QWidget::changeEvent(e);
    // ActivationChange arrives both on gaining and on losing activation; held notes end only on
    // losing it.
    if (e->type() == QEvent::ActivationChange && !isActiveWindow())
        releaseHeldKeys();
}
