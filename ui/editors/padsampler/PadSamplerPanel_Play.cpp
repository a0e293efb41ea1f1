// Playing pads from the mouse and the computer keys, the 16 ms tick on the
// engine's hit feed, dropped files, and the slice strip's regions.
#include "ui/editors/padsampler/PadSamplerPanel.h"

#include "engine/devices/MidiIo.h"
#include "engine/pads/PadSampler.h"
#include "model/media/AudioFiles.h"
#include "model/media/VideoFiles.h"
#include "ui/editors/padsampler/PadButton.h"
#include "ui/editors/padsampler/PadLookWidgets.h"
#include "ui/shared/PadMedia.h"
#include "ui/editors/padsampler/SliceStrip.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QDateTime>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace {

// Set-1 scan codes of the pad keys; on X11 and Wayland the native scan code is the XKB
// keycode, the evdev code (equal to these numbers) plus 8.
constexpr int kScanCodes[16] = { 44, 45, 46, 47, 30, 31, 32, 33, 16, 17, 18, 19, 2, 3, 4, 5 };
// The fallback by key symbol, used when no scan code matched. Both tables and kKeyLabels in the
// view share one order, where the index is the pad: Z is index 0, pad 1. Change them together.
constexpr int kQtKeys[16] = { Qt::Key_Z, Qt::Key_X, Qt::Key_C, Qt::Key_V, Qt::Key_A, Qt::Key_S, Qt::Key_D, Qt::Key_F,
                              Qt::Key_Q, Qt::Key_W, Qt::Key_E, Qt::Key_R, Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4 };

// Letters and digits must reach a field being edited, so the pad keys stand back while one has
// focus. No focus widget counts as no text field.
bool textFocus()
{
    QWidget* f = QApplication::focusWidget();
    return f
        && (qobject_cast<QLineEdit*>(f) || qobject_cast<QAbstractSpinBox*>(f) || qobject_cast<QTextEdit*>(f)
            || qobject_cast<QPlainTextEdit*>(f) || qobject_cast<QKeySequenceEdit*>(f));
}

bool mediaFile(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return media::audioFileSuffixes().contains(suffix) || media::videoFileSuffixes().contains(suffix);
}

// Keeps the order of the dropped URLs, since the callers assign files to consecutive pads, and
// leaves out remote URLs and other file types without a message. Null data gives an empty list.
QStringList droppedMedia(const QMimeData* data)
{
    QStringList out;
    if (!data || !data->hasUrls())
        return out;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && mediaFile(url.toLocalFile()))
            out << url.toLocalFile();
    return out;
}

} // namespace

// Lights the button at once without waiting for the tick. What is reported for recording is the
// note the pad is mapped to, not its index.
void PadSamplerPanel::onPadPressed(int index, int velocity)
{
    engine::padNoteOn(index, velocity);
    if (PadButton* b = padButton(index))
        b->showHit(velocity);
    if (recordArmed && index >= 0 && index < pads.size())
        emit padHitRecorded(pads[index].params.note, velocity);
}

void PadSamplerPanel::onPadReleased(int index) { engine::padNoteOff(index); }

// Returns true when the event is used up. Accepting ShortcutOverride makes Qt deliver the key as a
// normal press instead of firing a shortcut on the same letter. heldKeys then links a press to its
// release.
bool PadSamplerPanel::handlePadKey(QKeyEvent* e)
{
    const QEvent::Type type = e->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return false;
    // Shift is left out on purpose of the test, as it selects full velocity further down.
    if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    if (textFocus())
        return false;
    int pad = -1;
    int code = 0;
    // A native code of 52 becomes 44, which is index 0. Codes of 8 or less would give zero or a
    // negative number, so the loop skips them.
    const int scan = int(e->nativeScanCode()) - 8;
    for (int i = 0; i < 16 && e->nativeScanCode() > 8; ++i)
        if (kScanCodes[i] == scan) {
            pad = i;
            // The offset keeps scan codes apart from Qt key values in heldKeys: scan 44 is stored
            // as 65580, far above the letters and digits of the other table.
            code = scan + 65536;
        }
    if (pad < 0)
        for (int i = 0; i < 16; ++i)
            if (kQtKeys[i] == e->key()) {
                pad = i;
                code = e->key();
            }
    if (pad < 0)
        return false;
    // With 8 visible pads the keys of indices 8 to 15 are not taken and stay free for others.
    const bool shown = pad < visiblePads && pad < buttons.size();
    if (type == QEvent::ShortcutOverride) {
        if (!shown)
            return false;
        e->accept();
        return true;
    }
    if (type == QEvent::KeyPress) {
        if (!shown)
            return false;
        // Swallowed but not played, so holding a key does not strike the pad again and again.
        if (e->isAutoRepeat() || heldKeys.contains(code))
            return true;
        heldKeys.insert(code, pad);
        onPadPressed(pad, (e->modifiers() & Qt::ShiftModifier) ? 127 : 100);
        return true;
    }
    if (e->isAutoRepeat())
        return true;
    // A release whose press was not taken here, for example one typed into a text field, is passed
    // on.
    if (!heldKeys.contains(code))
        return false;
    // Uses the pad stored at the press and does not test whether it is shown, so a note still ends
    // if the grid shrank meanwhile.
    engine::padNoteOff(heldKeys.take(code));
    return true;
}

// Called when the panel hides or its window loses activation, because the key releases may then go
// elsewhere and gated pads would keep sounding.
void PadSamplerPanel::releaseHeldKeys()
{
    for (auto it = heldKeys.cbegin(); it != heldKeys.cend(); ++it)
        engine::padNoteOff(it.value());
    heldKeys.clear();
}

void PadSamplerPanel::onTick()
{
    int pad = 0, velocity = 0;
    // The limit bounds the work of one tick; hits beyond it are picked up by the next.
    for (int n = 0; n < 256 && engine::takePadHit(pad, velocity); ++n) {
        if (PadButton* b = padButton(pad)) {
            b->showHit(velocity);
            if (strip)
                strip->markHit(pad);
        }
    }
    std::vector<float> positions(16);
    for (int i = 0; i < 16; ++i)
        positions[std::size_t(i)] = engine::padPlayPosition(i);
    for (int j = 0; j < visiblePads && j < buttons.size(); ++j) {
        PadButton* b = buttons[j];
        const float level = engine::padMeterLevel(j);
        // A flash of 1.0 loses 0.12 per tick and is gone after nine ticks, about 144 ms at the 16
        // ms interval.
        const float flash = std::max(0.0f, b->flash - 0.12f);
        // Compared with the last stored values, which change just when this test passes, so a slow
        // drift adds up until it is drawn.
        bool repaint = std::abs(flash - b->flash) > 0.004f || std::abs(level - b->level) > 0.004f;
        if (repaint) {
            b->flash = flash;
            b->level = level;
        }
        const float pos = positions[std::size_t(j)];
        // Compares pixel columns, not raw positions: on a button 100 wide, 0.501 and 0.509 are
        // both column 50 and cause no repaint. An idle pad gives -1, so starting and stopping show
        // up too.
        const auto column = [b](float p) { return p < 0 ? -1 : int(b->width() * p); };
        if (column(pos) != column(b->playPosition))
            repaint = true;
        b->playPosition = pos;
        if (repaint)
            b->update();
    }
    if (strip && stripContainer && stripContainer->isVisible())
        strip->setPlayPositions(positions);
    // Brings the marks into line with the waiting pad on each tick, so they follow even where no
    // code set them directly.
    const int waiting = learningPad();
    for (int j = 0; j < visiblePads && j < buttons.size(); ++j) {
        PadButton* b = buttons[j];
        const bool mark = j == waiting;
        if (mark != b->learning) {
            b->learning = mark;
            b->learnPhase = 0.0f;
            b->update();
        }
        if (mark) {
            // A sawtooth of 900 ms: 450 ms into the cycle gives 0.5. The absolute difference below
            // also catches the jump back to zero.
            const float phase = std::clamp(float(clock.elapsed() % 900) / 900.0f, 0.0f, 1.0f);
            if (std::abs(phase - b->learnPhase) >= 1.0f / 64.0f) {
                b->learnPhase = phase;
                b->update();
            }
        }
    }
    const bool led = midiio::hadRecentInput();
    if (led != pillLed) {
        pillLed = led;
        if (pill)
            pill->setConnected(led);
    }
}

void PadSamplerPanel::dragEnterEvent(QDragEnterEvent* e)
{
    if (!droppedMedia(e->mimeData()).isEmpty())
        e->acceptProposedAction();
    else
        e->ignore();
}

// One file is spread over the pads as slices, while several go one per pad from the first pad on.
// Ten files on 8 visible pads leave the last two unused.
void PadSamplerPanel::dropEvent(QDropEvent* e)
{
    const QStringList files = droppedMedia(e->mimeData());
    if (files.isEmpty()) {
        e->ignore();
        return;
    }
    e->acceptProposedAction();
    if (files.size() == 1) {
        sliceLoopOntoPads(files.first(), false);
        return;
    }
    // While a batch is open, refreshSliceStrip just notes that it is due, so the strip is not
    // rebuilt for every file.
    beginBatch();
    for (int k = 0; k < visiblePads && k < files.size(); ++k)
        loadSampleOntoPad(k, files[k], 0, 0, QString());
    endBatch();
}

// Fills pads from the one dropped on, and a single file is loaded whole, not sliced. Four files
// dropped at index 14 of 16 load two.
void PadSamplerPanel::onPadFilesDropped(int index, const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    beginBatch();
    for (int k = 0; k < paths.size() && index + k < visiblePads; ++k)
        loadSampleOntoPad(index + k, paths[k], 0, 0, QString());
    endBatch();
    onPadSelected(index);
}

void PadSamplerPanel::onSliceRegionClicked(int padIndex)
{
    onPadSelected(padIndex);
    engine::padNoteOn(padIndex, 110);
}

// A pure lookup that never decodes: null means the file has not been cached by refreshSliceStrip.
std::shared_ptr<const std::vector<float>> PadSamplerPanel::cachedWave(const QString& path) const
{
    const auto it = waveCache.constFind(path);
    return it == waveCache.constEnd() ? nullptr : it->mono;
}

// Rebuilds the strip from the loaded slots, decoding a file when the cache has no current copy.
void PadSamplerPanel::refreshSliceStrip()
{
    if (batchDepth > 0) {
        stripRefreshPending = true;
        return;
    }
    ++stripRebuilds;
    if (!strip || !stripContainer)
        return;
    SliceSampleMap found;
    QList<SliceRegion> regions;
    QSet<QString> used;
    for (int i = 0; i < pads.size(); ++i) {
        const PadSlot& s = pads[i];
        if (!s.loaded || s.filePath.isEmpty())
            continue;
        used.insert(s.filePath);
        // Pads cut from the same file share one wave, so the file is checked once per rebuild
        // however many slices it has.
        std::shared_ptr<const std::vector<float>> mono = found.value(s.filePath);
        if (!mono) {
            const QFileInfo info(s.filePath);
            const std::int64_t modified = info.lastModified().toMSecsSinceEpoch();
            const std::int64_t bytes = info.size();
            const auto it = waveCache.constFind(s.filePath);
            // Time and size must both match, so a file changed on disk is decoded again.
            if (it != waveCache.constEnd() && it->modified == modified && it->size == bytes) {
                mono = it->mono;
            } else if (const DecodedPadFile* file = decodedForPad(s.filePath)) {
                mono = std::make_shared<const std::vector<float>>(mixDownToMono(file->samples, std::max(1, file->channels)));
                waveCache.insert(s.filePath, { modified, bytes, mono });
                ++waveDecodeCount;
            }
            // A file that cannot be decoded costs its own pads their regions; the others still
            // appear.
            if (!mono)
                continue;
            found.insert(s.filePath, mono);
        }
        SliceRegion r;
        // A slot whose start is not below its end stands for the whole file, so 0 and 0 give a
        // region from frame 0 to the wave's length.
        const bool slice = s.sliceStart < s.sliceEnd;
        r.startFrame = slice ? s.sliceStart : 0;
        r.endFrame = slice ? s.sliceEnd : std::int64_t(mono->size());
        r.padIndex = i;
        r.drumClass = s.drumClass < 0 ? 99 : s.drumClass;
        r.name = s.name;
        r.accent = s.accent.isValid() ? s.accent : themeAccent();
        r.filePath = s.filePath;
        regions.push_back(r);
    }
    // Drops waves no loaded pad uses any more. erase already returns the next entry, hence no step
    // in the loop head; holders of the shared pointer keep their samples.
    for (auto it = waveCache.begin(); it != waveCache.end();)
        it = used.contains(it.key()) ? std::next(it) : waveCache.erase(it);
    if (!regions.isEmpty()) {
        strip->setSampleMap(found);
        strip->setRegions(regions);
        strip->setSelectedPad(selectedPad);
    } else {
        strip->clear();
    }
    // Comes last because the display takes its wave from the cache just updated.
    refreshDisplay();
}

double PadSamplerPanel::padGain(int pad) const
{
    if (pad < 0 || pad >= pads.size())
        return 1.0;
    return pads[pad].params.muted ? 0.0 : pads[pad].params.gain;
}
