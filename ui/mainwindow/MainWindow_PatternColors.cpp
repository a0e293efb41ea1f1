// The piano roll's note colour and keyboard labels for the pattern it edits.
#include "ui/mainwindow/MainWindow.h"

#include "engine/instances/PluginId.h"
#include "model/ClipData.h"
#include "plugins/mvphost/InHousePluginHost.h"
#include "ui/editors/padsampler/PadSamplerPanel.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/timeline/TimelineView.h"

#include <algorithm>
#include <vector>

namespace {

/** The key names an in-house instrument reports; none for other plug-ins. */
QList<patterncolors::KeyName> inHouseKeyNames(int pluginId)
{
    QList<patterncolors::KeyName> out;
    if (!engine::isInHousePluginId(pluginId))
        return out;
    constexpr int kCapacity = 128, kLength = 64;
    std::int32_t keys[kCapacity] = {};
    std::uint32_t colours[kCapacity] = {};
    // One flat block of 128 slots of 64 bytes: name i starts at i * 64, so the third name begins
    // at byte 128.
    std::vector<char> names(std::size_t(kCapacity) * kLength, '\0');
    const int n = morvellan::plugins::InHousePluginHost::instance().keyNames(pluginId, keys, names.data(), kLength,
                                                                              colours, kCapacity);
    // The returned count is clamped to the arrays: a negative one reads nothing, and 300 would
    // stop at 128.
    for (int i = 0; i < std::clamp(n, 0, kCapacity); ++i) {
        if (keys[i] < 0 || keys[i] > 127)
            continue;
        const char* name = names.data() + std::size_t(i) * kLength;
        // qstrnlen ends at the slot's edge, so a name filling all 64 bytes without a terminator
        // does not run into the next slot. A colour of 0 becomes an invalid QColor.
        out.append({ keys[i], QString::fromUtf8(name, int(qstrnlen(name, kLength))),
                     colours[i] ? QColor::fromRgba(colours[i]) : QColor() });
    }
    return out;
}

} // namespace

// Answers from a cache by plug-in id, filled on the first request by noteNamesBuilder or, when
// that is not set, by the in-house query. An empty list is cached too, so the instrument is not
// asked again while the entry stays. The reference points into the cache or to a static empty
// list; do not hold it across changes to the cache.
const QList<patterncolors::KeyName>& MainWindow::instrumentNoteNames(int pluginId)
{
    static const QList<patterncolors::KeyName> none;
    if (pluginId < 1)
        return none;
    auto it = noteNamesCache.find(pluginId);
    if (it == noteNamesCache.end())
        it = noteNamesCache.insert(pluginId, noteNamesBuilder ? noteNamesBuilder(pluginId) : inHouseKeyNames(pluginId));
    return it.value();
}

// Recomputes everything from the roll's present clip and the pads, so it can be called after a
// change to either. Without a clip there are no lane rows or instrument names, but the roll is
// still updated.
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
    const QList<int> slotKeys = clip ? roll->stepLaneRows() : QList<int>();
    // A missing pad panel is passed as null, which keeps it distinct from a panel with an empty
    // pad list.
    const patterncolors::Labels labels = patterncolors::keyLabels(
        clip, slotKeys, clip ? instrumentNoteNames(clip->pluginId) : QList<patterncolors::KeyName>(),
        padSamplerPanel ? &pads : nullptr);

    if (roll->grid)
        roll->grid->setKeyNames(labels.names);
    // Stays empty unless the labels ask for named keys, and is sent to the roll either way.
    QSet<int> named;
    if (labels.namedKeys)
        for (auto it = labels.names.cbegin(); it != labels.names.cend(); ++it)
            named.insert(it.key());
    roll->setKeyboardHighlights(named, labels.colours);
}
