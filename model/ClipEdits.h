#pragma once

// Value records shared by clips, bin assets and audio edits: warp markers,
// level ranges and pitch edits.

#include <QJsonArray>
#include <QJsonObject>
#include <QList>

namespace cliplevel {
// One gain change of a range of the source audio.
struct Level {
    double start = 0.0;    // source seconds
    double end = 0.0;      // source seconds, start <= end after normalising
    double gain = 0.0;     // dB, -100..24
    double fadeIn = 0.005; // ramp at the start, seconds
    double fadeOut = 0.005;
    bool operator==(const Level&) const = default;
};
} // namespace cliplevel

namespace pitchedit {
// One pitch edit of a range of the source audio.
struct Edit {
    double start = 0.0;
    double end = 0.0;
    double shift = 0.0;  // semitones, -12..12
    double steady = 0.0; // 0..1
    double tune = 0.0;   // semitones, -12..12
    bool operator==(const Edit&) const = default;
};
} // namespace pitchedit

namespace morvellan {

struct WarpMarker {
    double sourceSeconds = 0.0;
    double beat = 0.0;
    bool operator==(const WarpMarker&) const = default;
};

struct ClipWarp {
    bool on = false;
    QList<WarpMarker> markers; // ordered by source time

    bool isActive() const { return on && markers.size() >= 2; }
    // Drops non-finite markers, sorts by source time and drops markers closer
    // than 0.001 s or 1/256 beat to the last kept one. True when changed.
    bool normalize();

    // Reads the optional key "warp" of a clip, asset or audio-edit object.
    static ClipWarp fromJson(const QJsonObject& owner);
    QJsonObject toJson() const;
    bool shouldWrite() const { return on || !markers.isEmpty(); }

    bool operator==(const ClipWarp&) const = default;
};

QList<cliplevel::Level> readClipLevels(const QJsonObject& owner);
QJsonArray writeClipLevels(const QList<cliplevel::Level>& levels);
QList<pitchedit::Edit> readPitchEdits(const QJsonObject& owner);
QJsonArray writePitchEdits(const QList<pitchedit::Edit>& edits);

} // namespace morvellan
