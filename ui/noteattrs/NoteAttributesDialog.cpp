/*
 * Builds a modal editor for one note and hands back an edited copy. The constructor lays out the
 * controls from the note and its source; the articulation box, the info line and the sample
 * section are created only when the source or note calls for them, so their pointers must be
 * tested before use. Picking a chip sets the velocity bar, whose change callback in turn relights
 * the chips. Moving the region overlay updates the start label and forwards previews to the owner.
 * Nothing is written back to the caller: after the dialog is accepted, it reads result(), which
 * collects the control states.
 */
#include "ui/noteattrs/NoteAttributesDialog.h"

#include "ui/editors/clipeditor/ClipWaveformCanvas.h"
#include "ui/noteattrs/NoteAttributeWidgets.h"
#include "ui/noteattrs/RegionOverlay.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace noteattrs {

namespace {

// Shared by the subtitle, the info line and the help text. The ${...} names are placeholders for
// applyThemeTemplate, so this string must not go to setStyleSheet directly.
const QString kTextLabel = QStringLiteral("color: ${textMuted}; font-size: 11px; background: transparent;");

} // namespace

// The table is built on the first call and lives on, so the returned reference stays valid. A chip
// lights on an exact match, which means these numbers also decide when a mark shows as selected.
const QList<std::pair<QString, int>>& Dialog::marks()
{
    static const QList<std::pair<QString, int>> table {
        { "pp", 32 }, { "p", 56 }, { "mf", 80 }, { "f", 104 }, { "ff", 127 },
    };
    return table;
}

QString Dialog::startText(double seconds)
{
    const double whole = std::trunc(seconds);
    // Truncated, but a hair above binary rounding so that 1.2 s does not read 1.199 s.
    const int millis = std::min(int(std::trunc((seconds - whole) * 1000 + 1e-6)), 999);
    return QStringLiteral("%1.%2 s").arg(qint64(whole)).arg(millis, 3, 10, QLatin1Char('0'));
}

// Returns an empty string for a note that is practically certain and plays once, and the
// constructor then adds no line at all. Otherwise both parts appear: 0.5 with 1 repeat reads 50%
// and 1, while 1.0 with 6 repeats reads 100% and 4 after clamping.
QString Dialog::infoText(double chance, int repeats)
{
    if (!(chance < 0.999) && repeats <= 1)
        return QString();
    const int percent = int(std::clamp(chance, 0.0, 1.0) * 100 + 0.5);
    return QStringLiteral("Chance %1%  \u00B7  Repeats %2  \u00B7  saved with the note")
        .arg(percent)
        .arg(std::clamp(repeats, 1, 4));
}

// Adds the 6 px gap below the line only; callers put the space above it themselves. The line is a
// child of the dialog, which deletes it.
void Dialog::addDivider(QVBoxLayout* column)
{
    auto* line = new QWidget(this);
    line->setFixedHeight(1);
    applyThemeTemplate(line, QStringLiteral("background: ${borderSubtle};"));
    column->addWidget(line);
    column->addSpacing(6);
}

// Keeps its own copy of the note in `note`, which seeds the controls here and is the base for
// result(). Widgets are children of the dialog or of one of its children, so Qt frees them with
// it.
Dialog::Dialog(const morvellan::Note& n, const Source& source, QWidget* parent)
    : QDialog(parent), note(n)
{
    setWindowTitle(QStringLiteral("Note - %1").arg(source.title));
    setModal(true);
    setMinimumWidth(440);
    applyThemeTemplate(this, QStringLiteral("QDialog { background: ${panelBg}; }"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 18, 20, 16);
    column->setSpacing(0);

    // One resolved colour serves the swatch, the velocity bar and the waveform, so the three match
    // even when the source brings no valid colour and the accent steps in.
    const QColor swatchColour = source.colour.isValid() ? source.colour : currentPalette()[PaletteRole::accent];
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(12);
    auto* swatch = new QLabel(this);
    swatch->setFixedSize(6, 34);
    swatch->setStyleSheet(QStringLiteral("background: %1; border-radius: 3px;").arg(swatchColour.name()));
    header->addWidget(swatch);
    auto* titles = new QVBoxLayout;
    titles->setContentsMargins(0, 0, 0, 0);
    titles->setSpacing(1);
    auto* title = new QLabel(source.title, this);
    applyThemeTemplate(title, QStringLiteral("color: ${textBright}; font-size: 20px; font-weight: 500; background: transparent;"));
    titles->addWidget(title);
    if (!source.subtitle.isEmpty()) {
        auto* subtitle = new QLabel(source.subtitle, this);
        applyThemeTemplate(subtitle, kTextLabel);
        titles->addWidget(subtitle);
    }
    header->addLayout(titles, 1);
    column->addLayout(header);
    column->addSpacing(18);

    auto* velocityRow = new QHBoxLayout;
    velocityRow->setContentsMargins(0, 0, 0, 0);
    velocityRow->setSpacing(4);
    auto* velocityLabel = new QLabel(QStringLiteral("Velocity"), this);
    applyThemeTemplate(velocityLabel, QStringLiteral("color: ${textSecondary}; font-size: 12px; background: transparent;"));
    velocityRow->addWidget(velocityLabel);
    velocityRow->addStretch(1);
    levelBar = new LevelBar(this);
    for (const auto& [mark, velocity] : marks()) {
        auto* chip = new DynamicChip(mark, velocity, this);
        chip->setFixedSize(34, 22);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setAttribute(Qt::WA_Hover);
        chip->setToolTip(QStringLiteral("Velocity %1").arg(velocity));
        // A pick goes through the bar rather than marking the chip itself, so the bar's onChanged
        // stays the single place that decides which chips are lit.
        chip->onPicked = [this](int v) { levelBar->setValue(v); };
        chips.append(chip);
        velocityRow->addWidget(chip);
    }
    column->addLayout(velocityRow);
    column->addSpacing(8);

    // Set before onChanged is connected, so loading the note does not count as a change; the chips
    // get their first state from the explicit markChips call below. That call is needed in any
    // case, since a velocity equal to the bar's initial 100 would report nothing.
    levelBar->setValue(std::clamp(note.velocity, 1, 127));
    levelBar->setFixedHeight(32);
    levelBar->setMinimumWidth(200);
    levelBar->setFocusPolicy(Qt::StrongFocus);
    levelBar->setCursor(Qt::SizeHorCursor);
    levelBar->setAttribute(Qt::WA_Hover);
    levelBar->colour = swatchColour;
    levelBar->setToolTip(QStringLiteral("Drag, scroll or use the arrow keys. Double-click for 100."));
    // Compares each chip with the value and repaints only those whose state flips, which keeps
    // dragging cheap. Value 80 lights "mf"; 100 lights none.
    auto markChips = [this](int value) {
        for (DynamicChip* chip : chips) {
            const bool on = chip->velocity == value;
            if (chip->selected != on) {
                chip->selected = on;
                chip->update();
            }
        }
    };
    levelBar->onChanged = markChips;
    markChips(levelBar->value());
    column->addWidget(levelBar);
    column->addSpacing(16);
    addDivider(column);

    muteSwitch = new SwitchRow(QStringLiteral("Mute"), QStringLiteral("Kept in the pattern, but silent"), note.mute, this);
    column->addWidget(muteSwitch);
    // A positive sample length is what marks the note as played by the built-in sampler. It
    // disables the slide switch here and adds the start position section further down.
    const bool sampler = source.sampleSeconds > 0;
    slideSwitch = new SwitchRow(QStringLiteral("Slide"),
                                sampler ? QStringLiteral("The built-in sampler cannot bend")
                                        : QStringLiteral("Bends from the note before instead of playing again"),
                                note.slide, this);
    if (sampler) {
        // Disabled, but still showing note.slide. Since input cannot change it, result() hands the
        // stored flag back as it was, ready for when the note is routed to an instrument.
        slideSwitch->setEnabled(false);
        slideSwitch->setToolTip(QStringLiteral("The built-in sampler has no pitch wheel, so a slide cannot bend it. "
                                               "Route this note to an instrument to slide it."));
    } else {
        slideSwitch->setToolTip(QStringLiteral(
            "Bends the sounding note to this pitch across this note's length, instead of re-articulating. If the bend "
            "will not fit the instrument's pitch-wheel range, the note is re-articulated instead."));
    }
    column->addWidget(slideSwitch);

    if (!source.articulations.isEmpty()) {
        column->addSpacing(6);
        auto* row = new QHBoxLayout;
        row->setContentsMargins(12, 0, 0, 0);
        auto* label = new QLabel(QStringLiteral("Play as"), this);
        applyThemeTemplate(label, QStringLiteral("color: ${textBright}; font-size: 13px; background: transparent;"));
        row->addWidget(label);
        row->addStretch(1);
        articulationBox = new QComboBox(this);
        // Keeps the box out of the Tab order; it takes focus by mouse click.
        articulationBox->setFocusPolicy(Qt::ClickFocus);
        int current = 0;
        for (const auto& [id, name] : source.articulations) {
            // Read before addItem, count() is the index the entry is about to get. If no id
            // matches, the first entry stays selected, and result() then returns that entry's id.
            if (id == note.artic)
                current = articulationBox->count();
            // The id travels as item data, so result() does not depend on the order or wording of
            // the list.
            articulationBox->addItem(name, id);
        }
        articulationBox->setCurrentIndex(current);
        row->addWidget(articulationBox);
        column->addLayout(row);
    }

    // Chance and repeats are shown for information; no control here edits them, and result()
    // passes them on unchanged.
    const QString info = infoText(note.probability, note.ratchet);
    if (!info.isEmpty()) {
        column->addSpacing(6);
        infoLabel = new QLabel(info, this);
        infoLabel->setContentsMargins(12, 0, 0, 0);
        applyThemeTemplate(infoLabel, kTextLabel);
        column->addWidget(infoLabel);
    }
    column->addSpacing(10);

    if (sampler) {
        addDivider(column);
        auto* startRow = new QHBoxLayout;
        startRow->setContentsMargins(0, 0, 0, 0);
        auto* starts = new QLabel(QStringLiteral("Starts at"), this);
        applyThemeTemplate(starts, QStringLiteral("color: ${textMuted}; background: transparent;"));
        startRow->addWidget(starts);
        startLabel = new QLabel(this);
        applyThemeTemplate(startLabel, QStringLiteral("color: ${textBright}; font-size: 14px; background: transparent;"));
        startRow->addWidget(startLabel);
        startRow->addStretch(1);
        column->addLayout(startRow);

        waveform = new ClipWaveformCanvas(this);
        waveform->setFixedHeight(132);
        waveform->setWaveform(source.samples, int(source.channels), 44100, source.peaks, source.sampleSeconds,
                              swatchColour);
        column->addWidget(waveform);
        // A child of the canvas, so it lies on top of the waveform and shares its coordinates. The
        // layout has not given the canvas its final width yet; resizeEvent matches the overlay
        // again when it does.
        regionOverlay = new RegionOverlay(waveform);
        regionOverlay->setGeometry(waveform->rect());
        // The overlay learns its canvas and the note's length, with a negative length taken as 0,
        // before it is given a position. The callbacks are attached after that, so setting the
        // stored start triggers neither a preview nor a label update.
        regionOverlay->bind(waveform, std::max(source.noteSeconds, 0.0));
        regionOverlay->setPosition(note.sampleStart);
        // The owner's onPreview is looked up at the moment of scrubbing, not captured, so it can
        // be assigned after the dialog is built or left empty.
        regionOverlay->onScrub = [this](double t) {
            if (onPreview)
                onPreview(t);
        };
        regionOverlay->onRelease = [this] {
            if (onPreviewStop)
                onPreviewStop();
        };
        regionOverlay->onMoved = [this](double t) { showStart(t); };
        // Reads the position back from the overlay instead of using note.sampleStart, so the label
        // shows the same value that result() will return.
        showStart(regionOverlay->position());

        stripScrollBar = new StripScrollBar(this);
        stripScrollBar->setFixedHeight(22);
        // Comes after setWaveform because setCanvas syncs at once and needs the canvas to hold its
        // content by then.
        stripScrollBar->setCanvas(waveform);
        column->addWidget(stripScrollBar);
        auto* help = new QLabel(QStringLiteral("Drag the box to choose where this note starts in the sample. Hold it "
                                               "to hear it.\nIts width is the note's own length - resize the note to "
                                               "change it."),
                                this);
        help->setWordWrap(true);
        applyThemeTemplate(help, kTextLabel);
        column->addWidget(help);
    }

    column->addSpacing(14);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(8);
    buttons->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    applyThemeTemplate(cancel, QStringLiteral(
        "QPushButton { color: ${textStandard}; background: transparent; border: 1px solid ${border}; border-radius: "
        "8px; padding: 6px 16px; font-size: 13px; } QPushButton:hover { background: ${hoverBg}; border-color: "
        "${borderActive}; }"));
    auto* apply = new QPushButton(QStringLiteral("Apply"), this);
    applyThemeTemplate(apply, QStringLiteral(
        "QPushButton { color: ${textOnAccent}; background: ${accent}; border: 1px solid ${accent}; border-radius: 8px; "
        "padding: 6px 20px; font-size: 13px; } QPushButton:hover { background: ${accentBright}; border-color: "
        "${accentBright}; }"));
    // Enter applies the changes even while the velocity bar or a switch has focus, since both pass
    // unhandled keys up to the dialog.
    apply->setDefault(true);
    // Both buttons merely close the dialog with a result code. The caller must check that code
    // before using result(), which gives the edited values after a cancel too.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(apply, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(cancel);
    buttons->addWidget(apply);
    column->addLayout(buttons);
    // The arrow keys then change the velocity as soon as the dialog opens.
    levelBar->setFocus(Qt::OtherFocusReason);
}

// Without a sampler source there is no label, and the call does nothing.
void Dialog::showStart(double seconds)
{
    if (startLabel)
        startLabel->setText(startText(seconds));
}

// Starts from the stored copy and overwrites what the controls edit, so fields without a control
// survive. The articulation and the sample start keep their old values when their controls were
// not created.
morvellan::Note Dialog::result() const
{
    morvellan::Note out = note;
    out.velocity = levelBar->value();
    out.mute = muteSwitch->isChecked();
    out.slide = slideSwitch->isChecked();
    if (articulationBox) {
        const int id = articulationBox->currentData().toInt();
        // Ids below 1, including the 0 that toInt() yields for missing data, are stored as 0.
        out.artic = id < 1 ? 0 : id;
    }
    if (regionOverlay)
        out.sampleStart = regionOverlay->position();
    return out;
}

// The overlay is not in a layout, so it has to be fitted by hand. Qt lets the dialog's layout
// handle the resize before this runs, so the canvas already has its new size.
void Dialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (regionOverlay && waveform)
        regionOverlay->setGeometry(waveform->rect());
}

} // namespace noteattrs
