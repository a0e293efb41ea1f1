#pragma once
// The one traversal over every media path a project refers to: clips, patterns,
// step-sequencer lanes, the asset bin, the pad kit, and the zones and SoundFont
// files inside the stock sampler and SoundFont player states. Everything that
// checks, relinks, relocates, collects or packs media goes through it, so every
// place is reached, always in the same order. Takes no locks; runs on the
// caller's thread over a state the caller owns.

#include <QString>

#include <functional>

namespace morvellan {
struct ProjectState;
}

namespace missingmedia {

/** Kind labels, shown to the user in the "Used by" column as they stand. */
inline constexpr char kAudioClip[] = "Audio clip";
inline constexpr char kPatternSample[] = "Pattern sample";
inline constexpr char kStepSequencerLane[] = "Step sequencer lane";
inline constexpr char kAudioAssetBin[] = "Audio Asset Bin";
inline constexpr char kPadSamplerPad[] = "Pad Sampler pad";
inline constexpr char kSamplerSample[] = "Sampler sample";
inline constexpr char kSoundFontPlayer[] = "SoundFont Player";

using MediaVisitor = std::function<void(QString& path, const QString& label)>;
using ConstMediaVisitor = std::function<void(const QString& path, const QString& label)>;

/** Read-only walk: every place, empty paths included, in walk order. Never
    re-encodes a state blob. */
void forEachMediaPath(const morvellan::ProjectState& state, const ConstMediaVisitor& visit);

/** Changing walk: what the visitor leaves in the string is stored back, also into
    the sampler and SoundFont player states (a blob is rewritten only when one of
    its paths changed). */
void forEachMediaPath(morvellan::ProjectState& state, const MediaVisitor& visit);

} // namespace missingmedia

/** The SoundFont files of the stock SoundFont player instances only (changing). */
void forEachSoundFontPlayerPath(morvellan::ProjectState& state, const std::function<void(QString& path)>& visit);

namespace morvellan {
inline constexpr char kStockSamplerUid[] = "morvellan.sampler";
inline constexpr char kStockSoundFontUid[] = "morvellan.soundfont";
}
