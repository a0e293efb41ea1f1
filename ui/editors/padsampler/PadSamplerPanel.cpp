// The pad list and the engine: loads, kits, resets and the pad operations.
#include "ui/editors/padsampler/PadSamplerPanel.h"

#include "engine/pads/PadSampler.h"
#include "model/AssetBin.h"
#include "ui/editors/cliprender/TransientDetection.h"
#include "ui/shared/PadMedia.h"
#include "ui/editors/padsampler/PadSliceFiles.h"
#include "ui/editors/padsampler/KitShelf.h"
#include "ui/editors/padsampler/PadLookWidgets.h"
#include "ui/theme/InputSheet.h"
#include "ui/theme/ThemePalette.h"

#include <QDrag>
#include <QFileDialog>
#include <QMimeData>
#include <QUrl>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>

#include <algorithm>

// The slots are filled before the widgets and MIDI input start, because the pad methods check
// their index against pads. The three ask callbacks hold the panel's dialogs, so a caller can
// replace them to answer without showing one.
PadSamplerPanel::PadSamplerPanel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("PadSamplerPanel"));
    askQuestion = [this](const QString& title, const QString& text, bool defaultYes) {
        return QMessageBox::question(this, title, text, QMessageBox::Yes | QMessageBox::No,
                                     defaultYes ? QMessageBox::Yes : QMessageBox::No)
            == QMessageBox::Yes;
    };
    askText = [this](const QString& title, const QString& body, const QString& proposed) -> std::optional<QString> {
        uisheet::detail::InputSheet sheet(this, title, body, SheetIconKind::Edit);
        auto* edit = new QLineEdit(proposed);
        edit->selectAll();
        sheet.addEditor(edit);
        // A cancelled sheet returns nullopt, which callers can tell apart from an accepted but
        // empty text.
        if (sheet.exec() != QDialog::Accepted)
            return std::nullopt;
        return edit->text();
    };
    askOpenFile = [this](const QString& title, const QString& folder, const QString& filter) {
        return QFileDialog::getOpenFileName(this, title, folder, filter);
    };
    // Each reported change marks the kit as modified, except while loadingDrumKit is set: loading
    // a kit emits kitChanged for each pad it fills, and those are not edits.
    connect(this, &PadSamplerPanel::kitChanged, this, [this] {
        if (!loadingDrumKit)
            kitUnchanged = false;
        refreshKitName();
    });
    for (int i = 0; i < kPadSlotCount; ++i)
        pads.push_back(defaultSlot(i));
    buildWidgets();
    startMidiInput();
    updateVisiblePadCount();
    detectControllers();
    clock.start();
    for (int i = 0; i < kPadSlotCount; ++i)
        pushPadParams(i);
    constructed = true;
}

PadSamplerPanel::~PadSamplerPanel() = default;

QColor PadSamplerPanel::themeAccent() const { return currentPalette()[PaletteRole::accent]; }

// Notes rise by one per pad from 36, so pad 0 gets 36 and pad 5 gets 41.
PadSlot PadSamplerPanel::defaultSlot(int pad) const
{
    PadSlot s;
    s.params.note = 36 + pad;
    s.accent = themeAccent();
    return s;
}

int PadSamplerPanel::loadedPadCount() const
{
    return int(std::count_if(pads.begin(), pads.end(), [](const PadSlot& s) { return s.loaded; }));
}

void PadSamplerPanel::beginBatch() { ++batchDepth; }

// Batches nest: only the end that brings the depth to zero runs the postponed strip refresh, and
// it runs once however many pads asked for it. A surplus call resets the depth to 0 rather than
// leaving it negative.
void PadSamplerPanel::endBatch()
{
    if (--batchDepth <= 0) {
        batchDepth = 0;
        if (stripRefreshPending) {
            stripRefreshPending = false;
            refreshSliceStrip();
        }
    }
}

void PadSamplerPanel::pushPadParams(int pad)
{
    if (pad < 0 || pad >= pads.size())
        return;
    engine::setPadParams(pad, pads[pad].params.toEngine());
}

// The callback edits the slot in place. The engine, the button and the display are updated
// afterwards, so the callback need not do so itself. With no valid selection it is not called.
void PadSamplerPanel::editSelectedPad(const std::function<void(PadSlot&)>& change)
{
    if (selectedPad < 0 || selectedPad >= pads.size())
        return;
    change(pads[selectedPad]);
    pushPadParams(selectedPad);
    refreshPadButton(selectedPad);
    refreshDisplay();
    emit kitChanged();
}

// Loads a file, or a slice of it in frames, onto a pad. The slot is written only after decoding
// and the range checks succeed, so a false result leaves the pad as it was. Note and other params
// are kept and pushed again after the sample.
bool PadSamplerPanel::loadSampleOntoPad(int pad, const QString& path, std::int64_t sliceStart, std::int64_t sliceEnd,
                                        const QString& name)
{
    if (pad < 0 || pad >= pads.size())
        return false;
    const DecodedPadFile* file = decodedForPad(path);
    if (!file) {
        // decodedForPad gives no reason when it returns null, so the file is read once more just
        // to get the error text.
        const QString error = path.isEmpty() ? QString() : audio::loadRaw(path).error;
        emit statusMessage(QStringLiteral("Could not load %1%2")
                               .arg(QFileInfo(path).fileName(), error.isEmpty() ? QString() : QStringLiteral(" - ") + error));
        return false;
    }
    const int channels = std::max(1, file->channels);
    const std::int64_t frames = std::int64_t(file->samples.size()) / channels;
    if (frames < 1)
        return false;
    std::int64_t start = std::clamp<std::int64_t>(sliceStart, 0, frames);
    // An empty or reversed range means "to the end of the file", so 0 and 0 select all of it. For
    // a file of 1000 frames, 200 to 1500 becomes 200 to 1000, while 1200 to 1500 collapses to 1000
    // to 1000 and falls back to the whole file below.
    std::int64_t end = sliceStart >= sliceEnd ? frames : std::clamp<std::int64_t>(sliceEnd, start, frames);
    if (start >= end) {
        start = 0;
        end = frames;
    }
    const std::int64_t count = std::min<std::int64_t>(end - start, 2147483647);
    PadSlot& s = pads[pad];
    s.filePath = path;
    // A whole file is stored as 0 and 0. Other methods rely on that: sliceStart < sliceEnd is
    // their test for a real slice.
    const bool whole = count == frames;
    s.sliceStart = whole ? 0 : start;
    s.sliceEnd = whole ? 0 : end;
    s.name = name.isEmpty() ? QFileInfo(path).completeBaseName() : name;
    s.loaded = true;
    s.sourceSeconds = double(count) / double(std::max(1, file->sampleRate));
    // A custom colour survives loading a new sample; otherwise the colour is derived again from
    // the theme, the pad and the visible pad count.
    if (!s.customAccent)
        s.accent = padLoadColour(themeAccent(), pad, visiblePads);
    else if (!s.accent.isValid())
        s.accent = themeAccent();
    // Samples are interleaved, so a frame offset is multiplied by the channel count: frame 100 of
    // a stereo file begins at sample 200.
    engine::loadPadSample(pad, file->samples.data() + start * channels, count, channels, file->sampleRate);
    pushPadParams(pad);
    refreshPadButton(pad);
    if (pad == selectedPad)
        refreshDisplay();
    refreshSliceStrip();
    emit kitChanged();
    emit sampleAssigned(path);
    return true;
}

// Replaces every slot with the kit's entries, and pads beyond the end of the list get defaults. A
// layout other than 0, 8 or 16 keeps the present one. The kit name and index are cleared first, so
// a caller that wants them shown must set them after this returns.
void PadSamplerPanel::applyKit(const QList<PadSlot>& kit, int layout)
{
    if (layout == 0 || layout == 8 || layout == 16) {
        padLayout = layout;
        if (layoutChooser)
            layoutChooser->setCurrent(layout == 0 ? 0 : layout == 8 ? 1 : 2);
    }
    savedKitName.clear();
    drumKitIndex = -1;
    updateVisiblePadCount();
    beginBatch();
    for (int i = 0; i < kPadSlotCount; ++i) {
        if (i < kit.size()) {
            PadSlot entry = kit[i];
            if (!entry.accent.isValid())
                entry.accent = themeAccent();
            // Copying the whole entry keeps fields that loadSampleOntoPad does not write, such as
            // drumClass and customAccent. The slot counts as unloaded until its file has really
            // been loaded.
            pads[i] = entry;
            pads[i].loaded = false;
            if (entry.filePath.isEmpty()) {
                engine::clearPadSample(i);
            } else if (loadSampleOntoPad(i, entry.filePath, entry.sliceStart, entry.sliceEnd, entry.name)) {
                pads[i].params = entry.params;
                // Loading recolours a pad that has no custom accent, so the kit's own colour is
                // put back.
                pads[i].accent = entry.accent;
            } else {
                // The slot keeps the path, name and slice of a file that could not be loaded, but
                // it counts as empty and the engine holds no sample for it.
                pads[i].loaded = false;
                engine::clearPadSample(i);
            }
        } else {
            pads[i] = defaultSlot(i);
            engine::clearPadSample(i);
        }
        pushPadParams(i);
        refreshPadButton(i);
    }
    endBatch();
    refreshDisplay();
    refreshSliceStrip();
}

// Returns slots, notes, layout and selection to their defaults without asking and without emitting
// kitChanged itself. clearAllPads differs: it asks first, and it keeps the notes and the layout.
void PadSamplerPanel::resetPads()
{
    for (int i = 0; i < kPadSlotCount; ++i) {
        pads[i] = defaultSlot(i);
        engine::clearPadSample(i);
        pushPadParams(i);
        refreshPadButton(i);
    }
    onPadSelected(0);
    padLayout = 0;
    if (layoutChooser)
        layoutChooser->setCurrent(0);
    savedKitName.clear();
    drumKitIndex = -1;
    updateVisiblePadCount();
    refreshDisplay();
    refreshSliceStrip();
}

void PadSamplerPanel::clearPad(int pad)
{
    if (pad < 0 || pad >= pads.size())
        return;
    // The note belongs to the pad's position, not to its sound, so a controller mapping survives
    // clearing.
    const int note = pads[pad].params.note;
    pads[pad] = defaultSlot(pad);
    pads[pad].params.note = note;
    engine::clearPadSample(pad);
    pushPadParams(pad);
    refreshPadButton(pad);
    if (pad == selectedPad)
        refreshDisplay();
    refreshSliceStrip();
    emit kitChanged();
}

void PadSamplerPanel::clearAllPads()
{
    const int count = loadedPadCount();
    if (count == 0) {
        emit statusMessage(QStringLiteral("The kit is already empty."));
        return;
    }
    // "No" is the default button, since clearing discards the kit.
    if (!askQuestion(QStringLiteral("Clear all pads?"),
                     QStringLiteral("This empties all %1 loaded pad(s). Save the kit first if you want it back.").arg(count),
                     false))
        return;
    engine::resetPadVoices();
    for (int i = 0; i < pads.size(); ++i) {
        const int note = pads[i].params.note;
        pads[i] = defaultSlot(i);
        pads[i].params.note = note;
        engine::clearPadSample(i);
        pushPadParams(i);
        refreshPadButton(i);
    }
    refreshSliceStrip();
    refreshDisplay();
    emit kitChanged();
    savedKitName.clear();
    refreshKitName();
    emit statusMessage(QStringLiteral("Cleared %1 pad(s).").arg(count));
}

void PadSamplerPanel::reloadPad(int pad)
{
    if (pad < 0 || pad >= pads.size())
        return;
    // This must be a copy: loadSampleOntoPad writes to the same slot, and may change its name,
    // colour and slice. Restoring the copy afterwards undoes that, so the reload affects only the
    // engine's sample.
    const PadSlot before = pads[pad];
    if (!before.loaded || before.filePath.isEmpty()) {
        engine::clearPadSample(pad);
    } else {
        loadSampleOntoPad(pad, before.filePath, before.sliceStart, before.sliceEnd, before.name);
        pads[pad] = before;
    }
    pushPadParams(pad);
    refreshPadButton(pad);
}

// Sounds and settings change places while notes stay put: if pad 0 has note 36 and pad 1 note 37,
// they still do afterwards. The slots are swapped first, then reloadPad brings the engine into
// line with each of them. Equal or invalid indices do nothing.
void PadSamplerPanel::swapPads(int a, int b)
{
    if (a == b || a < 0 || b < 0 || a >= pads.size() || b >= pads.size())
        return;
    const int noteA = pads[a].params.note, noteB = pads[b].params.note;
    std::swap(pads[a], pads[b]);
    pads[a].params.note = noteA;
    pads[b].params.note = noteB;
    beginBatch();
    reloadPad(a);
    reloadPad(b);
    endBatch();
    refreshSliceStrip();
    refreshDisplay();
    emit statusMessage(QStringLiteral("Swapped pad %1 and pad %2").arg(a + 1).arg(b + 1));
    emit kitChanged();
}

void PadSamplerPanel::setPadOutput(int pad, int channel)
{
    if (pad < 0 || pad >= pads.size())
        return;
    // All negative channels are stored as -1, the value for direct out.
    pads[pad].params.outChannel = channel < 0 ? -1 : channel;
    pushPadParams(pad);
    refreshPadButton(pad);
    refreshDisplay();
    emit kitChanged();
    const QString label = pads[pad].name.isEmpty() ? QStringLiteral("Pad %1").arg(pad + 1) : pads[pad].name;
    // Channels count from 0, so channel 3 without a known track name is shown as "Track 4".
    if (channel < 0)
        emit statusMessage(QStringLiteral("%1 -> direct out").arg(label));
    else
        emit statusMessage(QStringLiteral("%1 -> %2").arg(label, channel < trackNames.size() ? trackNames[channel]
                                                                                           : QStringLiteral("Track %1").arg(channel + 1)));
}

// Cuts a loop at its detected hits and loads one hit per pad, returning the number of pads loaded,
// or 0 if nothing could be done. Detection runs on a mono mix, but its frame positions also fit
// the original file, which is what the pads load.
int PadSamplerPanel::sliceLoopOntoPads(const QString& path, bool replace)
{
    const QFileInfo info(path);
    const audio::RawAudio file = audio::loadRaw(path);
    if (!file.ok || !file.samples || file.samples->empty()) {
        emit statusMessage(QStringLiteral("Could not analyse %1").arg(info.fileName()));
        return 0;
    }
    const int channels = std::max(1, file.channels);
    const std::int64_t frames = std::int64_t(file.samples->size()) / channels;
    if (frames < 1)
        return 0;
    const std::vector<float> mono = mixDownToMono(*file.samples, channels);
    const auto hits = detectTransients(mono.data(), frames, file.sampleRate, { 0.5, 45.0, visiblePads, 350.0 });
    if (hits.empty()) {
        emit statusMessage(QStringLiteral("No transients found in %1").arg(info.fileName()));
        return 0;
    }
    // Targets are visible pads in ascending order, at most one per hit. Without replace only empty
    // pads qualify: with 10 hits and 4 empty pads, the first 4 hits are loaded and the rest are
    // left out.
    std::vector<int> targets;
    for (int i = 0; i < visiblePads && targets.size() < hits.size(); ++i)
        if (replace || !pads[i].loaded)
            targets.push_back(i);
    if (targets.empty()) {
        emit statusMessage(QStringLiteral("No empty pads left - use \"Slice and replace\" to overwrite."));
        return 0;
    }
    std::map<int, int> classCount;
    int loaded = 0;
    beginBatch();
    for (std::size_t k = 0; k < targets.size() && k < hits.size(); ++k) {
        const TransientHit& h = hits[k];
        const int pad = targets[k];
        // Numbering runs separately for each drum class, so the second hit of a class gets 2
        // whatever other hits lie between.
        const QString name = QStringLiteral("%1 %2").arg(drumClassName(h.drumClass)).arg(++classCount[h.drumClass]);
        if (!loadSampleOntoPad(pad, path, h.startFrame, h.endFrame, name))
            continue;
        PadSlot& s = pads[pad];
        // The class colour has to be set after the load, which would otherwise overwrite it.
        // Marking it as custom keeps it through later loads.
        s.accent = QColor::fromRgba(drumClassColour(h.drumClass, themeAccent().rgba()));
        s.customAccent = true;
        s.drumClass = h.drumClass;
        if (h.drumClass == int(DrumClass::ClosedHat) || h.drumClass == int(DrumClass::OpenHat))
            s.params.choke = 1;
        // The load already pushed the params, but choke may have changed since, so they are pushed
        // again.
        pushPadParams(pad);
        refreshPadButton(pad);
        ++loaded;
    }
    endBatch();
    emit statusMessage(QStringLiteral("Sliced %1 into %2 hits across %3 pads")
                           .arg(info.completeBaseName())
                           .arg(hits.size())
                           .arg(loaded));
    emit kitChanged();
    refreshDisplay();
    refreshSliceStrip();
    return loaded;
}

// Returns a file holding just what the pad plays, for use outside the sampler: the source itself
// for a whole-file pad, or a written WAV for a slice. The result is remembered per pad. It is
// empty when the note has no loaded pad or the slice cannot be read or written.
QString PadSamplerPanel::sampleFileForNote(int note, QString* name, int* padOut)
{
    const int pad = engine::padForNote(note);
    if (pad < 0 || pad >= pads.size() || !pads[pad].loaded || pads[pad].filePath.isEmpty())
        return {};
    const PadSlot& s = pads[pad];
    if (name)
        *name = s.name;
    if (padOut)
        *padOut = pad;
    // The key ties the remembered file to its source and range, so a new sample or slice on the
    // pad makes the entry stale. The existence check below covers a scratch file that has since
    // been deleted.
    const QString key = QStringLiteral("%1|%2|%3").arg(s.filePath).arg(s.sliceStart).arg(s.sliceEnd);
    auto it = sliceFiles.find(pad);
    if (it != sliceFiles.end() && it->second.first == key && QFileInfo::exists(it->second.second))
        return it->second.second;
    if (s.sliceStart >= s.sliceEnd) {
        sliceFiles[pad] = { key, s.filePath };
        return s.filePath;
    }
    const audio::RawAudio file = audio::loadRaw(s.filePath);
    if (!file.ok || !file.samples || file.samples->empty())
        return {};
    const int channels = std::max(1, file.channels);
    const std::int64_t frames = std::int64_t(file.samples->size()) / channels;
    // The range is limited to the file as it is now, which may be shorter than when the slice was
    // stored. If nothing is left, no file is written.
    const std::int64_t start = s.sliceStart > frames ? frames : std::max<std::int64_t>(0, s.sliceStart);
    const std::int64_t end = s.sliceEnd > frames ? frames : std::max(start, s.sliceEnd);
    if (start >= end)
        return {};
    const QString path = writeUniquePadWav(scratchFolder(QStringLiteral("Slices")), padSliceBaseName(s.name, pad, QStringLiteral("pad")),
                                           file.samples->data() + start * channels, end - start, channels, file.sampleRate);
    if (path.isEmpty())
        return {};
    AssetBin::instance().noteFile(path, AssetBin::Slice, s.name.isEmpty() ? QStringLiteral("Pad %1").arg(pad + 1) : s.name);
    sliceFiles[pad] = { key, path };
    return path;
}

// Unlike sampleFileForNote, this takes any range of the pad's file rather than its stored slice,
// and writes a new WAV on each call without remembering it.
QString PadSamplerPanel::prepareSliceDrag(int pad, std::int64_t startFrame, std::int64_t endFrame)
{
    if (pad < 0 || pad >= pads.size() || pads[pad].filePath.isEmpty() || startFrame >= endFrame)
        return {};
    const PadSlot& s = pads[pad];
    const audio::RawAudio file = audio::loadRaw(s.filePath);
    if (!file.ok || !file.samples || file.samples->empty())
        return {};
    const int channels = std::max(1, file.channels);
    const std::int64_t frames = std::int64_t(file.samples->size()) / channels;
    const std::int64_t start = startFrame > frames ? frames : std::max<std::int64_t>(0, startFrame);
    const std::int64_t end = endFrame > frames ? frames : std::max(start, endFrame);
    if (start >= end)
        return {};
    const QString path = writeUniquePadWav(scratchFolder(QStringLiteral("Slices")), padSliceBaseName(s.name, pad, QStringLiteral("slice")),
                                           file.samples->data() + start * channels, end - start, channels, file.sampleRate);
    if (path.isEmpty()) {
        emit statusMessage(QStringLiteral("Could not prepare the slice for dragging."));
        return {};
    }
    AssetBin::instance().noteFile(path, AssetBin::Slice,
                                  s.name.isEmpty() ? QStringLiteral("Pad %1 slice").arg(pad + 1) : s.name + QStringLiteral(" slice"));
    return path;
}

void PadSamplerPanel::onSliceRegionDragRequested(int pad, std::int64_t startFrame, std::int64_t endFrame)
{
    const QString path = prepareSliceDrag(pad, startFrame, endFrame);
    if (path.isEmpty())
        return;
    auto* drag = new QDrag(this);
    // The drag takes ownership of the mime data. exec returns only when the drag has ended, so the
    // message appears after the drop or cancel, whichever it was.
    auto* data = new QMimeData;
    data->setUrls({ QUrl::fromLocalFile(path) });
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction);
    emit statusMessage(QStringLiteral("Dragged \"%1\" - drop it on a track to place it.").arg(pads[pad].name));
}

QString PadSamplerPanel::padSampleFile(int pad)
{
    if (pad < 0 || pad >= pads.size())
        return {};
    // Going through the note reuses the remembered slice files; the pad is then the one
    // engine::padForNote returns for that note.
    return sampleFileForNote(pads[pad].params.note);
}

// Gathers the slices that share one source file, so they can be handled as pieces of the same
// loop. The first loaded pad with a real slice decides the source; whole-file pads and slices of
// other files are skipped. Without any slice, the result and the ranges are empty.
QString PadSamplerPanel::collectSliceRanges(std::vector<std::pair<std::int64_t, std::int64_t>>& ranges) const
{
    ranges.clear();
    QString source;
    for (const PadSlot& s : pads) {
        if (s.loaded && s.sliceStart < s.sliceEnd) {
            source = s.filePath;
            break;
        }
    }
    if (source.isEmpty())
        return {};
    std::vector<const PadSlot*> sliced;
    for (const PadSlot& s : pads)
        if (s.loaded && s.sliceStart < s.sliceEnd && s.filePath == source)
            sliced.push_back(&s);
    std::stable_sort(sliced.begin(), sliced.end(), [](const PadSlot* a, const PadSlot* b) {
        // Slices are ordered by drum class, then by start, with unclassified ones counted as 99
        // and so placed after lower classes. Class 1 at 5000, class 0 at 9000 and class -1 at 0
        // come out as 9000, 5000, 0. The stable sort keeps pad order for exact ties.
        const int ca = a->drumClass < 0 ? 99 : a->drumClass, cb = b->drumClass < 0 ? 99 : b->drumClass;
        return ca != cb ? ca < cb : a->sliceStart < b->sliceStart;
    });
    for (const PadSlot* s : sliced)
        ranges.push_back({ s->sliceStart, s->sliceEnd });
    return source;
}
