#pragma once
// The events found by comparing the window's state with what was last
// reported: transport, playhead, pattern contents, active pattern, key, tempo,
// metre and markers. Gated by the host's hook mask. [[ gui_thread ]]

#include "model/PatternInfo.h"
#include "ui/timeline/TimelineMarker.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <cstdint>
#include <functional>

class TempoMap;

namespace scripthooks {

/** What was last reported. */
struct State {
    bool lastPlaying = false;
    double lastPosition = 0.0;
    bool baseline = false;
    bool force = false;                // set when the markers are said to have changed
    QSet<QString> changedPatterns;     // ids edited since the last update
    QHash<QString, QString> hashes;    // per pattern id, the fingerprint last reported
    QString activePattern;
    int keyRoot = 0;
    int keyScale = 0;
    double baseTempo = 120.0;
    int numerator = 4;
    int denominator = 4;
    TimelineMarkers markers;
};

/** The window's state at this update. */
struct Facts {
    bool songMode = true;
    bool playing = false;
    double position = 0.0;
    double tempo = 120.0;              // the window's tempo
    const TempoMap* tempoMap = nullptr; // the timeline's; null without a timeline
    bool loading = false;              // a project is being loaded
    const morvellan::PatternTable* patterns = nullptr;
    QString activePattern;
    int keyRoot = 0;
    int keyScale = 0;
    double baseTempo = 120.0;
    int numerator = 4;
    int denominator = 4;
    const TimelineMarkers* markers = nullptr;
};

using Send = std::function<void(int kind, const QVariantMap& payload)>;

/** Compares, stores and sends what changed. */
void dispatch(State& state, const Facts& facts, uint32_t mask, const Send& send);

/** Qt's fuzzy equality of a + 1 and b + 1. */
bool samePosition(double a, double b);

} // namespace scripthooks
