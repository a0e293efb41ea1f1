/*
 * Works out the note colour and the keyboard labels of a clip from values the caller hands in,
 * with no state kept between calls. Labels are built in layers: the sample labels are collected on
 * their own first, the instrument's note names or the pad names then fill the result, and the
 * samples are laid over them last, so a sample wins a key that both name. The clip's instrument id
 * picks the base layer, and pads are looked at only when there is no such instrument.
 */
#include "ui/mainwindow/patterns/PatternColors.h"

#include "model/ClipData.h"
#include "model/MarkerState.h"
#include "model/StepLanes.h"

#include <QFileInfo>

#include <algorithm>

namespace patterncolors {

namespace {
constexpr int kPadSamplerId = 800000;
}

QColor patternColour(const morvellan::ClipData* edited, const QList<morvellan::ClipData*>& clips,
                     const std::function<QColor(int)>& trackColour)
{
    // Calling an empty std::function throws, so a missing callback is turned away here along with
    // a null clip.
    if (!edited || !trackColour)
        return {};
    // An empty id would match all clips that have none, so such a clip goes straight to its own
    // track's colour.
    if (!edited->patternId.isEmpty())
        for (const morvellan::ClipData* c : clips) {
            if (!c || c->patternId != edited->patternId)
                continue;
            const QColor colour = trackColour(c->trackIndex);
            if (colour.isValid())
                return colour;
        }
    return trackColour(edited->trackIndex);
}

void addSampleLabels(Labels& labels, const QList<morvellan::PatternStepLane>& samples, const QList<int>& slotKeys)
{
    const QList<QColor>& palette = markers::paletteColors();
    for (int i = 0; i < slotKeys.size() && i < samples.size(); ++i) {
        const int key = slotKeys[i];
        // A skipped slot still advances i, so the samples after it keep their palette places.
        if (key < 0 || key > 127)
            continue;
        const QString file = QFileInfo(samples[i].assetPath).fileName();
        const int dot = file.lastIndexOf(QLatin1Char('.'));
        // Only a dot past the first character cuts: "kick.01.wav" gives "kick.01", while ".wav"
        // has its dot at 0 and stays whole.
        labels.names[key] = dot > 0 ? file.left(dot) : file;
        if (!palette.isEmpty()) {
            const int n = int(palette.size());
            labels.colours[key] = palette[((i % n) + n) % n];
        }
    }
}

Labels keyLabels(const morvellan::ClipData* clip, const QList<int>& slotKeys, const QList<KeyName>& noteNames,
                 const QList<Pad>* pads)
{
    Labels samples;
    if (clip)
        addSampleLabels(samples, clip->stepLanes, slotKeys);
    // Names and colours merge separately, so a sample without a colour leaves the one below it in
    // place.
    auto overlay = [&samples](Labels& out) {
        for (auto it = samples.names.cbegin(); it != samples.names.cend(); ++it)
            out.names[it.key()] = it.value();
        for (auto it = samples.colours.cbegin(); it != samples.colours.cend(); ++it)
            out.colours[it.key()] = it.value();
    };

    Labels out;
    if (clip && clip->pluginId >= 1) {
        for (const KeyName& k : noteNames) {
            out.names[k.key] = k.name;
            if (k.colour.isValid())
                out.colours[k.key] = k.colour;
        }
        overlay(out);
        out.namedKeys = true;
        return out;
    }
    bool padsUsed = false;
    if (pads && clip
        && std::any_of(clip->clipEffects.begin(), clip->clipEffects.end(),
                       [](const morvellan::ClipEffectEntry& e) { return e.instanceId == kPadSamplerId; })) {
        padsUsed = true;
        for (const Pad& pad : *pads) {
            if (!pad.loaded || pad.name.isEmpty())
                continue;
            // Pad notes out of range move to the nearest end instead of being dropped: 130 labels
            // key 127. When pads share a key, the last in the list wins.
            const int key = std::clamp(pad.note, 0, 127);
            out.names[key] = pad.name;
            if (pad.colour.isValid())
                out.colours[key] = pad.colour;
        }
    }
    overlay(out);
    // padsUsed is true only with a clip, which is what allows the samplePath access.
    out.namedKeys = padsUsed && clip->samplePath.isEmpty() && !out.names.isEmpty();
    return out;
}

} // namespace patterncolors
