/*
 * Builds the export form and keeps it consistent with what the user picks. The constructor creates
 * the widgets, connects their change signals and ends in setDestination, which rebuilds the scope
 * list and calls refresh. A later change in a connected field runs refresh again; it works from
 * the widgets' current values and m_context to settle the rows, the permitted formats, the summary
 * and the Export button. Combos altered along the way are changed under a QSignalBlocker, so
 * refresh does not re-enter itself. Nothing is written to disk here: the caller reads the choices
 * back from the public widgets once the dialog is accepted.
 */
#include "ui/mainwindow/export/ExportDialog.h"

#include "engine/devices/DeviceState.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/video/VideoExport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <cmath>

namespace exportui::detail {

QString formatDuration(double seconds)
{
    // Adding 0.5 before truncating rounds non-negative times to the nearest second: 59.5 becomes
    // 60 and prints "1:00", 125.4 becomes 125 and prints "2:05". Minutes are not carried into
    // hours, so 3725 seconds prints "62:05".
    const long long s = static_cast<long long>(std::trunc(seconds + 0.5));
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

namespace {

// These numbers are the item data of the file type combo and are handed on unchanged as the format
// of the audio settings, so renumbering them changes what gets written.
enum FileType { Wav = 0, Aiff = 1, Flac = 2, Mp3 = 3, M4a = 4 };

QString typeName(int type)
{
    switch (type) {
    case Wav: return QStringLiteral("WAV");
    case Aiff: return QStringLiteral("AIFF");
    case Flac: return QStringLiteral("FLAC");
    case Mp3: return QStringLiteral("MP3");
    case M4a: return QStringLiteral("M4A (AAC)");
    default: return QString();
    }
}

// Matches FlStudio, DawProject, Reaper and Live in ExportDialog::Destination; a new project format
// has to be added here as well, or refresh treats it as an audio export.
bool isProjectDestination(int d) { return d == 2 || d == 3 || d == 6 || d == 7; }

} // namespace

ExportDialog::ExportDialog(ExportContext context, int destination, QWidget* parent)
    : QDialog(parent)
    , engineRate([] { return engine::sampleRate(); })
    , m_context(std::move(context))
{
    setWindowTitle(tr("Export"));
    auto* outer = new QVBoxLayout(this);
    form = new QFormLayout;
    outer->addLayout(form);

    what = new QComboBox(this);
    pattern = new QComboBox(this);
    // The name is stored as item data too, because the patternSeconds and patternInstruments
    // callbacks look a pattern up by that data.
    for (const QString& name : std::as_const(m_context.patterns))
        pattern->addItem(name, name);
    repeats = new QSpinBox(this);
    repeats->setRange(1, 64);
    instrument = new QComboBox(this);
    fileType = new QComboBox(this);
    for (int t = Wav; t <= M4a; ++t)
        fileType->addItem(typeName(t), t);
    bitDepth = new QComboBox(this);
    // The data codes equal the item indexes, and refresh relies on both: it tests data 0 for
    // 16-bit and 2 for float, and falls back to index 1. The 24-bit default is accepted by WAV,
    // AIFF and FLAC alike.
    bitDepth->addItem(QStringLiteral("16-bit"), 0);
    bitDepth->addItem(QStringLiteral("24-bit"), 1);
    bitDepth->addItem(QStringLiteral("32-bit float"), 2);
    bitDepth->setCurrentIndex(1);
    sampleRate = new QComboBox(this);
    // Four significant digits keep the fraction where there is one: 44100 shows as "44.1 kHz",
    // 176400 as "176.4 kHz" and 48000 as "48 kHz".
    for (int rate : { 32000, 44100, 48000, 88200, 96000, 176400, 192000 })
        sampleRate->addItem(QStringLiteral("%1 kHz").arg(rate / 1000.0, 0, 'g', 4), rate);
    sampleRate->setCurrentIndex(sampleRate->findData(48000));
    bitrate = new QComboBox(this);
    for (int kbit : { 128, 192, 256, 320 })
        bitrate->addItem(QStringLiteral("%1 kbit/s").arg(kbit), kbit);
    bitrate->setCurrentIndex(3);
    tail = new QDoubleSpinBox(this);
    tail->setRange(0.0, 60.0);
    tail->setDecimals(1);
    tail->setSuffix(QStringLiteral(" s"));
    dither = new QCheckBox(this);
    fileName = new QLineEdit(this);
    folder = new QLineEdit(this);

    form->addRow(tr("What"), what);
    form->addRow(tr("Pattern"), pattern);
    form->addRow(tr("Repeats"), repeats);
    form->addRow(tr("Instrument"), instrument);
    form->addRow(tr("File type"), fileType);
    form->addRow(tr("Bit depth"), bitDepth);
    form->addRow(tr("Sample rate"), sampleRate);
    form->addRow(tr("Bitrate"), bitrate);
    form->addRow(tr("Tail"), tail);
    form->addRow(tr("Dither when reducing to 16-bit"), dither);
    form->addRow(tr("File name"), fileName);
    form->addRow(tr("Folder"), folder);

    summary = new QLabel(this);
    summary->setWordWrap(true);
    outer->addWidget(summary);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, this);
    exportButton = buttons->addButton(tr("Export"), QDialogButtonBox::AcceptRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(buttons);

    // Connected after the defaults are set, so filling the widgets does not trigger refresh while
    // later ones are still null. Bitrate, dither and instrument are left out because their values
    // affect neither the rows, the summary nor the button.
    auto again = [this] { refresh(); };
    for (QComboBox* combo : { what, pattern, fileType, bitDepth, sampleRate })
        connect(combo, &QComboBox::currentIndexChanged, this, again);
    connect(repeats, &QSpinBox::valueChanged, this, again);
    connect(tail, &QDoubleSpinBox::valueChanged, this, again);
    connect(fileName, &QLineEdit::textChanged, this, again);
    connect(folder, &QLineEdit::textChanged, this, again);
    // Has to come last: it runs refresh, which dereferences nearly every widget created above.
    setDestination(destination);
}

std::function<void(videoexport::Plan&, double)> ExportDialog::videoPlanSource(TimelineView* timeline)
{
    // An empty function, not one that does nothing, so that refresh can test it and keep Export
    // disabled.
    if (!timeline)
        return {};
    // The callback may outlive the timeline, so it holds a QPointer, which turns null when the
    // view is destroyed; a captured raw pointer would dangle.
    const QPointer<TimelineView> view(timeline);
    return [view](videoexport::Plan& plan, double seconds) {
        if (view)
            view->buildVideoPlan(plan, seconds);
    };
}

void ExportDialog::takeVideoFrom(TimelineView* timeline, ExportContext& context)
{
    // The flag is a snapshot, while the plan source asks the timeline again at each call. Call
    // this before the context is moved into a dialog, since the dialog keeps its own copy.
    context.hasVideo = timeline && timeline->hasVideoClips();
    context.videoPlanSource = videoPlanSource(timeline);
}

void ExportDialog::setDestination(int destination)
{
    m_destination = destination;
    {
        // Clearing and refilling emits index changes that would run refresh on a half-built list.
        // The first item added becomes current, so a change of destination puts the scope back to
        // the whole song.
        const QSignalBlocker block(what);
        what->clear();
        what->addItem(tr("The whole song"), 0);
        what->addItem(tr("One pattern"), 1);
        if (destination == Midi)
            what->addItem(tr("One file per track"), 2);
    }
    refresh();
}

bool ExportDialog::rowShown(QWidget* field) const
{
    // The role is required by the call but not used. The row stays -1 for a widget outside the
    // form, which then counts as not shown. Asking the layout also works before the dialog is on
    // screen, when QWidget::isVisible would still be false.
    QFormLayout::ItemRole role;
    int row = -1;
    form->getWidgetPosition(field, &row, &role);
    return row >= 0 && form->isRowVisible(row);
}

void ExportDialog::setItemEnabled(QComboBox* combo, int index, bool on)
{
    // A plain QComboBox is backed by a QStandardItemModel, whose items can be disabled one by one.
    // A disabled item remains in the list but cannot be picked; it stays current if it already
    // was, so refresh has to move the selection itself.
    if (auto* model = qobject_cast<QStandardItemModel*>(combo->model()))
        if (QStandardItem* item = model->item(index))
            item->setEnabled(on);
}

bool ExportDialog::itemEnabled(QComboBox* combo, int index) const
{
    auto* model = qobject_cast<QStandardItemModel*>(combo->model());
    // An index of -1, meaning no selection, finds no item and so reports as disabled.
    QStandardItem* item = model ? model->item(index) : nullptr;
    return item && item->isEnabled();
}

void ExportDialog::refillInstrumentChoices()
{
    if (!instrument)
        return;
    const QSignalBlocker block(instrument);
    // Read before clear() discards it. The value is remembered rather than the index because the
    // same instrument can sit at another position in the next pattern's list.
    const QVariant current = instrument->currentData();
    instrument->clear();
    instrument->addItem(tr("All instruments  -  one track each"), -1);
    if (m_context.patternInstruments) {
        const QString chosen = pattern ? pattern->currentData().toString() : QString();
        for (const auto& [value, name] : m_context.patternInstruments(chosen))
            instrument->addItem(name, value);
    }
    // With instrument 3 chosen, a new pattern that also lists 3 keeps it; otherwise findData gives
    // -1 and the choice returns to index 0, all instruments.
    const int again = current.isValid() ? instrument->findData(current) : -1;
    instrument->setCurrentIndex(again >= 0 ? again : 0);
}

QString ExportDialog::midiScopeText(int scope) const
{
    switch (scope) {
    case 1: return tr("One pattern as a MIDI file");
    case 2: return tr("One MIDI file per track");
    default: return tr("The whole song as one MIDI file");
    }
}

void ExportDialog::refresh()
{
    const int d = m_destination;
    // Trimmed the same way as the name used for the written file, so a name of spaces alone does
    // not enable Export.
    const bool nameOk = !fileName->text().trimmed().isEmpty();
    const bool folderOk = !folder->text().isEmpty();
    if (isProjectDestination(d)) {
        switch (d) {
        case 2:
            summary->setText(tr("Your sounds go in a folder beside the .flp. FL Studio is a trademark of Image-Line "
                                "Software."));
            break;
        case 6: summary->setText(tr("Your sounds go in a folder beside the .rpp. REAPER is a trademark of Cockos.")); break;
        case 7:
            summary->setText(tr("Your sounds go in a folder beside the .als. Ableton and Ableton Live are trademarks "
                                "of Ableton AG."));
            break;
        default: summary->setText(tr("Your sounds go inside the file.")); break;
        }
        exportButton->setEnabled(nameOk && folderOk && bool(m_context.projectExport));
        return;
    }

    // The scope combo is hidden for stems and has no per-track entry there, so the scope is forced
    // to 2. That also keeps the pattern and repeats rows out of play.
    const int scope = d == Stems ? 2 : what->currentData().toInt();
    const int type = fileType->currentData().toInt();
    const bool lossy = type == Mp3 || type == M4a;
    const bool midi = d == Midi;
    const bool sixteen = bitDepth->currentData().toInt() == 0;
    // Each row is set once to what it ends as: a row shown for a moment in a shown dialog makes the
    // dialog grow to hold it, and it does not shrink back.
    const bool video = d == Video;
    form->setRowVisible(what, d != Stems && !video);
    form->setRowVisible(pattern, scope == 1 && !video);
    form->setRowVisible(repeats, scope == 1 && !midi && !video);
    form->setRowVisible(fileType, !midi && !video);
    form->setRowVisible(sampleRate, !midi && !video);
    form->setRowVisible(tail, !midi);
    form->setRowVisible(bitDepth, !midi && !lossy && !video);
    form->setRowVisible(bitrate, !midi && lossy && !video);
    form->setRowVisible(dither, !midi && !lossy && sixteen && !video);
    const bool instrumentRow = midi && scope == 1;
    // Filled before the row is shown so it appears with its choices ready. The callback is asked
    // just for a single-pattern MIDI export, the one case that uses them.
    if (instrumentRow)
        refillInstrumentChoices();
    form->setRowVisible(instrument, instrumentRow);

    if (d == Video) {
        for (QWidget* row : { static_cast<QWidget*>(what), static_cast<QWidget*>(pattern),
                              static_cast<QWidget*>(repeats), static_cast<QWidget*>(fileType),
                              static_cast<QWidget*>(bitDepth), static_cast<QWidget*>(sampleRate),
                              static_cast<QWidget*>(bitrate), static_cast<QWidget*>(dither) })
            form->setRowVisible(row, false);
        if (m_context.hasVideo) {
            // The length covers song and tail, as the rendered video does: 200 s with a 2.5 s tail
            // gives 202.5, shown as "3:23".
            summary->setText(tr("%1  -  MP4 video (H.264 picture, AAC sound)\nThe picture is what the arrangement's "
                                "video panel shows: each piece of a video at its own frame, gaps fading to black.")
                                 .arg(formatDuration(tail->value() + m_context.songSeconds)));
            exportButton->setEnabled(m_context.songSeconds > 0.0 && nameOk && folderOk
                                     && bool(m_context.videoPlanSource));
        } else {
            summary->setText(tr("This song has no video clip yet. Drag a video file (MP4, MOV) onto a track first."));
            exportButton->setEnabled(false);
        }
        return;
    }

    if (midi) {
        pattern->setEnabled(scope == 1 && pattern->count() > 0);
        repeats->setEnabled(scope == 1);
        summary->setText(midiScopeText(scope));
        // A whole-song MIDI file needs just a name and a folder; the other scopes also need a
        // pattern or at least one channel to write.
        bool ok = nameOk && folderOk;
        if (scope == 1)
            ok = ok && pattern->count() > 0;
        else if (scope == 2)
            ok = ok && m_context.stemChannels > 0;
        exportButton->setEnabled(ok);
        return;
    }

    // Audio file and stems.
    bitDepth->setEnabled(!lossy);
    bitrate->setEnabled(lossy);
    dither->setEnabled(!lossy && sixteen);
    pattern->setEnabled(scope == 1 && pattern->count() > 0);
    repeats->setEnabled(scope == 1);
    {
        // Float is offered for WAV alone, so switching from WAV float to FLAC moves the choice to
        // 24-bit. The lossy types disable every depth, which also moves it: 16-bit taken to MP3
        // and back to WAV comes back as 24-bit.
        const QSignalBlocker block(bitDepth);
        for (int i = 0; i < bitDepth->count(); ++i) {
            const bool on = type == Wav || ((type == Aiff || type == Flac) && bitDepth->itemData(i).toInt() != 2);
            setItemEnabled(bitDepth, i, on);
        }
        if (!itemEnabled(bitDepth, bitDepth->currentIndex()))
            bitDepth->setCurrentIndex(1);
    }
    {
        const QSignalBlocker block(sampleRate);
        for (int i = 0; i < sampleRate->count(); ++i) {
            const int rate = sampleRate->itemData(i).toInt();
            // 44.1 and 48 kHz suit every type, MP3 adds 32 kHz, and the uncompressed types and
            // FLAC add the rates from 88.2 kHz up. A rate the new type lacks falls back to 48 kHz,
            // as when 96 kHz WAV becomes MP3.
            bool on = rate == 44100 || rate == 48000;
            if (type == Mp3)
                on = on || rate == 32000;
            else if (type != M4a)
                on = on || rate == 88200 || rate == 96000 || rate == 176400 || rate == 192000;
            setItemEnabled(sampleRate, i, on);
        }
        if (!itemEnabled(sampleRate, sampleRate->currentIndex())) {
            const int at = sampleRate->findData(48000);
            if (at >= 0)
                sampleRate->setCurrentIndex(at);
        }
    }
    // Read again because the filtering above may have moved the bit depth since the first reading.
    const bool sixteenNow = bitDepth->currentData().toInt() == 0;
    form->setRowVisible(dither, !lossy && sixteenNow);
    dither->setEnabled(!lossy && sixteenNow);

    // Length without the tail, so a tail alone cannot enable Export. It stays 0 when a pattern's
    // length cannot be asked for. A 4 s pattern repeated 8 times with a 2 s tail gives 32 here and
    // "0:34" in the summary.
    double n = 0.0;
    if (d == Stems || scope == 0) {
        n = m_context.songSeconds;
    } else if (scope == 1 && m_context.patternSeconds && pattern->count() > 0) {
        n = m_context.patternSeconds(pattern->currentData().toString()) * repeats->value();
    }
    QString text = QStringLiteral("%1  -  %2").arg(formatDuration(tail->value() + n), typeName(type));
    if (d == Stems)
        text += tr("  -  %1 files").arg(m_context.stemChannels);
    const int chosen = sampleRate->currentData().toInt();
    // An unset callback or a rate of 0 means the engine's rate is unknown, and the resampling note
    // is left out.
    const int running = engineRate ? engineRate() : 0;
    if (running > 0 && running != chosen)
        text += tr("\nThe engine is running at %1 kHz, so the render will be resampled to %2 kHz on the way out.")
                    .arg(running / 1000.0, 0, 'f', 1)
                    .arg(chosen / 1000.0, 0, 'f', 1);
    if (d == Stems)
        text += tr("\nEach channel is rendered on its own pass with that channel soloed, so a sidechain keyed from "
                   "another channel will not duck in the stems.");
    summary->setText(text);
    bool ok = n > 0.0 && nameOk && folderOk;
    if (scope == 1)
        ok = ok && pattern->count() > 0;
    if (d == Stems)
        ok = ok && m_context.stemChannels > 0;
    exportButton->setEnabled(ok);
}

} // namespace exportui::detail
