#pragma once
// What the piano roll shows of the edited pattern: the colour of its notes
// (the track colour of the pattern) and the labels of its keyboard (the
// instrument's note names, the pad sampler's pads and the samples the pattern
// plays on single keys). Plain values in, plain values out. [[ gui_thread ]]

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>

namespace morvellan { struct ClipData; struct PatternStepLane; }

namespace patterncolors {

/** One named key of an instrument; the colour may be invalid. */
struct KeyName {
    int key = 0;
    QString name;
    QColor colour;
};

/** One pad of the pad sampler as the labels need it. */
struct Pad {
    bool loaded = false;
    QString name;
    int note = 36;
    QColor colour;
};

/** The keyboard's labels and whether it shows named keys only. */
struct Labels {
    QHash<int, QString> names;
    QHash<int, QColor> colours;
    bool namedKeys = false;
};

/** The pattern's colour: the track colour of the first clip (in list order) with the edited clip's
    pattern id whose track has one, else the edited clip's own track colour; invalid without a clip. */
QColor patternColour(const morvellan::ClipData* edited, const QList<morvellan::ClipData*>& clips,
                     const std::function<QColor(int)>& trackColour);

/** The labels of the pattern samples: slot i with key k >= 0 names k after its file (last suffix
    dropped) in palette colour i mod 48. Slots beyond the clip's sample list are skipped. */
void addSampleLabels(Labels& labels, const QList<morvellan::PatternStepLane>& samples, const QList<int>& slotKeys);

/** The keyboard labels of a clip (null: none). With an instrument (id 1 or more) its note names under
    the sample labels, named keys on; else, when pads are given and the clip plays through the pad
    sampler, the loaded named pads under the sample labels, named keys only without a clip sample. */
Labels keyLabels(const morvellan::ClipData* clip, const QList<int>& slotKeys, const QList<KeyName>& noteNames,
                 const QList<Pad>* pads);

} // namespace patterncolors
