/*
 * Visits the media paths of a project through one set of templates that serves both the read-only
 * and the changing form. The public functions wrap the caller's visitor and let the constness of
 * the state pick the form. Plain string fields are handed over in place or as copies; paths inside
 * plugin states are decoded first and written back only after a change. The order is fixed by
 * walk: tracks, arrangements, patterns, asset bin, pads, sampler zones, SoundFonts. A visitor must
 * not add or remove entries in the lists being walked.
 */
#include "model/MediaWalker.h"

#include "model/ProjectState.h"
#include "model/SamplerState.h"

#include <QtEndian>

#include <type_traits>

using morvellan::ProjectState;

namespace {

// One body for both forms: S is ProjectState or const ProjectState, and Visit
// takes (QString&, label). In the const form nothing is stored back.
template <class S>
constexpr bool kChanging = !std::is_const_v<S>;

template <class S, class Str, class Visit>
void visitString(Str& stored, const QString& label, Visit& visit)
{
    if constexpr (kChanging<S>) {
        visit(stored, label);
    } else {
        // The visitor takes a mutable reference, so a const state lends it a copy; whatever is
        // done to that copy is dropped.
        QString copy = stored;
        visit(copy, label);
    }
}

template <class S, class Clip, class Visit>
void walkClip(Clip& clip, Visit& visit)
{
    static const QString audio = QString::fromLatin1(missingmedia::kAudioClip);
    static const QString pattern = QString::fromLatin1(missingmedia::kPatternSample);
    static const QString lane = QString::fromLatin1(missingmedia::kStepSequencerLane);
    visitString<S>(clip.filePath, audio, visit);
    visitString<S>(clip.samplePath, pattern, visit);
    for (auto& l : clip.stepLanes)
        visitString<S>(l.assetPath, lane, visit);
}

template <class S, class Visit>
void walkSoundFonts(S& state, Visit& visit)
{
    for (auto& plugin : state.plugins) {
        if (plugin.stockUid != QLatin1String(morvellan::kStockSoundFontUid) || plugin.stateChunk.isEmpty())
            continue;
        // At this offset the chunk holds a 4-byte little-endian length followed by that many bytes
        // of UTF-8 path. A negative offset means there is no path to visit.
        const qsizetype offset = stockstate::samplePathOffset(plugin.stateChunk);
        if (offset < 0)
            continue;
        const QByteArray& chunk = plugin.stateChunk;
        // The length field itself must lie within the chunk before it is read.
        if (offset + 4 > chunk.size())
            continue;
        const qsizetype bytes = qsizetype(qFromLittleEndian<quint32>(chunk.constData() + offset));
        // mid() stops at the end of the chunk, so a length that is too large yields only the bytes
        // present.
        const QString before = QString::fromUtf8(chunk.mid(offset + 4, bytes));
        QString path = before;
        visit(path);
        if constexpr (kChanging<S>) {
            // Comparing with the first reading keeps an untouched chunk byte for byte as it was.
            if (path != before)
                plugin.stateChunk = stockstate::replaceSamplePath(plugin.stateChunk, path);
        }
    }
}

template <class S, class Visit>
void walk(S& state, Visit& visit)
{
    for (auto& track : state.tracks)
        for (auto& clip : track.clips)
            walkClip<S>(clip, visit);

    for (auto& arrangement : state.arrangements)
        for (auto& track : arrangement.tracks)
            for (auto& clip : track.clips)
                walkClip<S>(clip, visit);

    static const QString patternLabel = QString::fromLatin1(missingmedia::kPatternSample);
    static const QString laneLabel = QString::fromLatin1(missingmedia::kStepSequencerLane);
    for (auto& pattern : state.patterns) {
        visitString<S>(pattern.samplePath, patternLabel, visit);
        for (auto& l : pattern.stepLanes)
            visitString<S>(l.assetPath, laneLabel, visit);
    }

    static const QString binLabel = QString::fromLatin1(missingmedia::kAudioAssetBin);
    for (auto& asset : state.assetBin)
        visitString<S>(asset.path, binLabel, visit);

    static const QString padLabel = QString::fromLatin1(missingmedia::kPadSamplerPad);
    for (auto& pad : state.padKit.pads)
        visitString<S>(pad.filePath, padLabel, visit);

    static const QString zoneLabel = QString::fromLatin1(missingmedia::kSamplerSample);
    for (auto& plugin : state.plugins) {
        if (plugin.stockUid != QLatin1String(morvellan::kStockSamplerUid) || plugin.stateChunk.isEmpty())
            continue;
        // Decoded into a local state, so path edits reach the project only if it is encoded again
        // below. A chunk that does not decode is passed over and kept.
        SamplerState sampler;
        if (!decodeSamplerState(plugin.stateChunk, sampler))
            continue;
        bool changed = false;
        for (SamplerZone& zone : sampler.zones) {
            const QString before = QString::fromUtf8(zone.path);
            QString path = before;
            visit(path, zoneLabel);
            if (path != before) {
                zone.path = path.toUtf8();
                changed = true;
            }
        }
        if constexpr (kChanging<S>) {
            // Encoded once after the last zone, however many of the paths changed.
            if (changed)
                plugin.stateChunk = encodeSamplerState(sampler);
        }
    }

    static const QString sfLabel = QString::fromLatin1(missingmedia::kSoundFontPlayer);
    // walkSoundFonts passes only the path, because it also serves a caller without labels; the
    // label is added here.
    auto sf = [&](QString& path) { visit(path, sfLabel); };
    walkSoundFonts(state, sf);
}

} // namespace

void missingmedia::forEachMediaPath(const ProjectState& state, const ConstMediaVisitor& visit)
{
    // Calling an empty std::function throws, so a missing visitor ends the walk before it begins.
    if (!visit)
        return;
    auto v = [&](QString& path, const QString& label) { visit(path, label); };
    walk(state, v);
}

void missingmedia::forEachMediaPath(ProjectState& state, const MediaVisitor& visit)
{
    if (!visit)
        return;
    auto v = [&](QString& path, const QString& label) { visit(path, label); };
    // The non-const state selects the changing form of the templates.
    walk(state, v);
}

// Runs only the last stage of the full walk, so sampler zones and clips are not touched.
void forEachSoundFontPlayerPath(ProjectState& state, const std::function<void(QString& path)>& visit)
{
    if (!visit)
        return;
    auto v = [&](QString& path) { visit(path); };
    walkSoundFonts(state, v);
}
