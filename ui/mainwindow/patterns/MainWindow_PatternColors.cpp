// The piano roll's note colour and keyboard labels for the pattern it edits.
#include "ui/mainwindow/MainWindow.h"

#include "engine/instances/NoteNames.h"
#include "model/ClipData.h"
#include "ui/editors/padsampler/PadSamplerPanel.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/timeline/TimelineView.h"

#include <algorithm>
#include <vector>

namespace {

/** The instrument's named notes as the engine reports them; none when it names no keys. */
QList<patterncolors::KeyName> engineNoteNames(int pluginId)
{
    QList<patterncolors::KeyName> out;
    // Each name has a fixed slot of kNoteNameBytes in one flat buffer, so entry i of keys, colours
    // and names belongs together.
    std::int32_t keys[engine::kNoteNameCapacity] = {};
    std::uint32_t colours[engine::kNoteNameCapacity] = {};
    std::vector<char> names(std::size_t(engine::kNoteNameCapacity) * engine::kNoteNameBytes, '\0');
    const int n = engine::pluginNoteNames(pluginId, keys, names.data(), colours);
    // The reported count is clamped, so a negative result gives an empty list and a count above
    // the capacity cannot read past the buffers.
    for (int i = 0; i < std::clamp(n, 0, engine::kNoteNameCapacity); ++i) {
        // The length is bounded by the slot size, so a name that fills its slot without a
        // terminator does not run into the next one. A colour of 0 becomes an invalid QColor,
        // meaning no colour of its own.
        const char* name = names.data() + std::size_t(i) * engine::kNoteNameBytes;
        // Bytes that are not UTF-8 become replacement characters.
        out.append({ keys[i], QString::fromUtf8(name, int(qstrnlen(name, engine::kNoteNameBytes))),
                     colours[i] ? QColor::fromRgb(QRgb(colours[i])) : QColor() });
    }
    return out;
}

} // namespace

// Looks the instrument up in noteNamesCache and fills the entry on the first request. An empty
// answer is cached too, so the instrument is not asked again while its entry stays. The returned
// reference points into the cache and lasts no longer than the entry.
const QList<patterncolors::KeyName>& MainWindow::instrumentNoteNames(int pluginId)
{
    // Static because the function returns a reference, which must outlive the call for ids below
    // 1.
    static const QList<patterncolors::KeyName> none;
    if (pluginId < 1)
        return none;
    auto it = noteNamesCache.find(pluginId);
    if (it == noteNamesCache.end())
        it = noteNamesCache.insert(pluginId, noteNamesBuilder ? noteNamesBuilder(pluginId) : engineNoteNames(pluginId));
    return it.value();
}

void MainWindow::refreshPatternColors()
{
    PianoRollView* roll = pianoRollView;
    if (!roll)
        return;
    const morvellan::ClipData* clip = roll->clip;
    static const QList<morvellan::ClipData*> noClips;
    const QColor colour = patterncolors::patternColour(clip, timeline ? timeline->clips : noClips,
                                                       [this](int row) { return trackColorAt(row); });
    if (roll->grid)
        roll->grid->setNoteColour(colour);

    QList<patterncolors::Pad> pads;
    if (padSamplerPanel)
        for (const PadSlot& slot : padSamplerPanel->padSlots())
            pads.append({ slot.loaded, slot.name, slot.params.note, slot.accent });
    // Without a clip both the slot keys and the instrument names are empty, and the builder is not
    // asked. The pads go in as a pointer, so a missing panel (null) differs from a panel without
    // slots (empty list).
    const QList<int> slotKeys = clip ? roll->stepLaneRows() : QList<int>();
    const patterncolors::Labels labels = patterncolors::keyLabels(
        clip, slotKeys, clip ? instrumentNoteNames(clip->pluginId) : QList<patterncolors::KeyName>(),
        padSamplerPanel ? &pads : nullptr);

    if (roll->grid)
        roll->grid->setKeyNames(labels.names);
    // The set stays empty unless the labels say their keys are named, so the names still reach the
    // grid but no key is passed on as a named one.
    QSet<int> named;
    if (labels.namedKeys)
        for (auto it = labels.names.cbegin(); it != labels.names.cend(); ++it)
            named.insert(it.key());
    roll->setKeyboardHighlights(named, labels.colours);
}
