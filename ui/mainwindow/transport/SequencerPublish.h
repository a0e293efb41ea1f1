#pragma once
// The sequencer snapshots built from the project: song and pattern notes with
// their expression points, controller events, step and song-step events, and
// the instrument-to-channel tables. The builder reads the timeline, the mixer
// view, the step sequencer and the engine only through `Host`, so it runs
// without a window. [[ gui_thread ]]

#include "engine/sequencer/SeqSnapshots.h"
#include "model/ArticulationMap.h"
#include "model/ClipData.h"

#include <QList>
#include <QSet>
#include <QString>

#include <bitset>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace seqpub {

constexpr double kMinSteps = 1.0 / 256.0;
constexpr std::int32_t kPadSampler = 800000;
constexpr std::int32_t kSongSamplerBase = 4000001;
constexpr std::int32_t kPlaceholderFirst = 1900000000;
constexpr int kMaxRegionEffects = 8;

/** The song-sampler voice of an engine sample slot on a mixer channel. */
constexpr std::int32_t songSamplerId(int channel, int slot) { return kSongSamplerBase + channel + 256 * slot; }
/** Song-sampler voice ids. */
constexpr bool isSongSamplerId(std::int64_t id) { return id > 4000000 && id <= 4000000 + 32767; }
/** Placeholders of plug-ins that did not load. */
constexpr bool isPlaceholderId(std::int64_t id) { return id >= kPlaceholderFirst; }

/** A clip's mixer channel: its target channel when set, else its track. */
int clipChannel(const morvellan::ClipData& clip);

/** One step-sequencer cell as the panel hands it out. */
struct StepCell {
    int step = 0;
    QString samplePath;
    float velocity = 0.78f;
    int ratchet = 1;
    float probability = 1.0f;
    float volume = 0.8f;
    int mixerChannel = -1;
    float pitchCents = 0.0f;
    float flLevel = 0.0f;
};

/** What the library knows of a clip's pattern. */
struct LibraryInfo {
    bool found = false;
    int steps = 0;          // the library pattern's step count
    bool fixesLength = false;
};

/** One plug-in's time-switched output spans. */
struct ChannelSpan {
    double start = 0.0;
    double end = 0.0;
    int channel = 0;
    bool operator==(const ChannelSpan&) const = default;
};

/** What the window keeps from one publication to the next. */
struct State {
    QSet<int> songSamplerClips;     // clip ids, emptied by every build
    QSet<int> feedHosts;            // hosting channels that got a feed list
    bool lastPatternMode = false;
};

/** The builder's view of the window, its views and the engine. Every default
    describes an absent view or an idle engine. */
class Host {
public:
    virtual ~Host() = default;

    // Gate and preparation.
    virtual bool loadingPlugins() const { return false; }
    virtual bool engineRunning() const = 0;
    /** Instruments re-bound, pattern-effect twins and region chains passed on. */
    virtual void prepare() {}

    // Timeline.
    virtual bool hasTimeline() const { return false; }
    virtual const QList<morvellan::ClipData*>& clips() const;
    virtual bool onTakeLane(const morvellan::ClipData&) const { return false; }
    virtual int timelineTrackCount() const { return 16; }
    virtual int folderParent(int /*track*/) const { return -1; }
    virtual void setFolderMutedTracks(const std::bitset<128>&) {}
    virtual double secondsPerStep() const { return 0.125; }
    virtual bool tempoChanges() const { return false; }
    /** The clip's start plus `steps` steps through the tempo map. */
    virtual double secondsAfterClipStart(const morvellan::ClipData& clip, double steps) const;

    // Mixer view.
    virtual bool hasMixer() const { return false; }
    virtual int stripCount() const { return 0; }
    virtual bool stripMuted(int) const { return false; }
    /** The track of an enabled instrument strip holding the id, else -1. */
    virtual int trackForInstrument(std::int32_t) const { return -1; }
    /** The mixer places the id itself (insert, rack or its own strip). */
    virtual bool mixerPlaces(std::int32_t) const { return false; }
    virtual int resolveTrackForPlugin(std::int32_t) const { return -1; }
    /** Instrument strips follow the channels that play them. */
    virtual void setInstrumentChannels(const std::map<std::int32_t, int>&) {}

    // Patterns and instruments.
    virtual bool patternMode() const { return false; }
    /** The clip playback follows; null when none. */
    virtual const morvellan::ClipData* followedClip() const { return nullptr; }
    virtual LibraryInfo library(const morvellan::ClipData&) const { return {}; }
    /** The steps the clip's pattern spans, at least 1. */
    virtual int clipLoopCount(const morvellan::ClipData& clip) const;
    /** The notes as the instruments' MIDI effects leave them. */
    virtual const QList<morvellan::Note>& notesByInstrument(const morvellan::ClipData& clip,
                                                           QList<morvellan::Note>& scratch) const;
    /** The instrument on the clip's track, 0 when none. */
    virtual std::int32_t trackInstrument(const morvellan::ClipData&) const { return 0; }
    virtual std::int32_t twinFor(const morvellan::ClipData&, std::int32_t id) const { return id; }
    /** Null when the instrument has no map with articulations. */
    virtual const artic::Map* articulationMap(std::int32_t) const { return nullptr; }
    virtual bool hasAdoptedEffects() const { return false; }
    virtual bool isAdoptedEffect(std::int32_t) const { return false; }
    /** The engine slot of a sample, uploading it first; -1 when it cannot be had. */
    virtual int sampleSlot(const QString&) { return -1; }
    virtual void checkBendRanges(const std::map<std::int32_t, double>&) {}

    // Step sequencer.
    virtual bool hasStepPanel() const { return false; }
    virtual bool activeClipIsFollowed() const { return false; }
    virtual void pushClipLoopCount(int) {}
    virtual std::vector<StepCell> stepCells(int /*steps*/) const { return {}; }

    // Engine answers.
    virtual bool channelMuted(int) const { return false; }
    virtual bool channelSoloed(int) const { return false; }
    virtual bool pluginExists(std::int32_t) const { return false; }
    virtual int bendRange(std::int32_t) const { return 2; }
    virtual int subSemitoneTuning() const { return 0; }
    virtual bool allowsGlides(std::int32_t id) const { return id >= 1; }

    // Engine hand-over.
    virtual void publishNotes(const engine::SeqSnapshot&) {}
    virtual void publishControllers(const engine::SeqCtrlSnapshot&) {}
    virtual void setSampleChannels(int /*followedChannel*/, const std::vector<int>&) {}
    virtual void setPluginChannelSpans(const std::map<std::int32_t, std::vector<ChannelSpan>>&) {}
    virtual void setChannelFeeds(int /*host*/, const std::vector<int>&) {}
    virtual void publishSteps(const engine::SeqStepSnapshot&) {}
    virtual void publishSongSteps(const engine::SeqSongStepSnapshot&) {}
    /** Per instrument, the adopted pattern effects its clips' effect regions switch. */
    virtual void setRegionChains(const std::map<std::int32_t, std::vector<std::int32_t>>&) {}
};

/** Everything one publication hands over. */
struct Snapshot {
    engine::SeqSnapshot notes;
    engine::SeqCtrlSnapshot controllers;
    engine::SeqStepSnapshot steps;
    engine::SeqSongStepSnapshot songSteps;
    std::vector<int> sampleChannels;
    int followedChannel = -1;
    std::map<std::int32_t, int> firstChannel;
    std::map<std::int32_t, std::vector<int>> channelSets;      // channels in the order found
    std::map<std::int32_t, std::vector<ChannelSpan>> spans;    // merged, only switched ids
    std::map<int, std::vector<int>> feeds;                     // hosting channel -> channels
    std::map<std::int32_t, double> bendExcursions;
    std::bitset<128> folderMuted;
    std::map<std::int32_t, std::vector<std::int32_t>> regionChains; // at most kMaxRegionEffects each
};

/** The instrument that plays a requested id for a clip: the track's instrument when
    the clip follows its track, else the live requested id, else the clip's live own id, else 0. */
std::int32_t effectiveInstrumentId(const Host& host, std::int32_t pluginId, const morvellan::ClipData& clip);

/** Builds the snapshots from scratch and hands them to the engine and the views in
    publication order; `keep` receives what was handed over. False, and nothing
    changes, while plug-ins load or the engine does not run. */
bool publish(Host& host, State& state, Snapshot* keep = nullptr);

// Note post-processing, shared by the snapshot and the MIDI export.

struct ArticNote {
    double start = 0.0;
    double end = 0.0;
    int pitch = 60;
    int velocity = 100;
    std::int32_t artic = 0;
    bool slide = false;
    int source = -1;
};

struct ArticOutNote {
    double start = 0.0;
    double end = 0.0;
    int pitch = 60;
    int velocity = 100;
    bool slide = false;
    bool generated = false;
    int source = -1;
};

struct ArticCc {
    double time = 0.0;
    int controller = 0;
    int value = 0;
};

/** Switch spacing, units per millisecond, earliest time. */
struct ArticOptions {
    double spacing = 0.0005;
    double unitsPerMs = 0.001;
    double earliest = 0.0;
};

/** Key-switch notes and controller changes placed before the notes that need them. */
void processArticulations(const artic::Map& map, std::vector<ArticNote> notes, const ArticOptions& options,
                          std::vector<ArticOutNote>& outNotes, std::vector<ArticCc>& outCcs);

struct GlideNote {
    double start = 0.0;
    double end = 0.0;
    int pitch = 60;
    int velocity = 100;
    bool slide = false;
    double sampleStart = 0.0;
    int expr = -1;
};

struct BendPoint {
    double time = 0.0;
    int value = 8192;
};

/** The 14-bit bend of an offset in semitones under a bend range. */
int bendValue(double semitones, double range);
/** Slide notes become bend ramps on the note before them; returns the notes that still sound. */
std::vector<GlideNote> glidePass(std::vector<GlideNote> notes, double range, double tuningCents, bool allowed,
                                 std::vector<BendPoint>& bends);

// MIDI export of a clip's notes, after the instruments' MIDI effects and
// articulation switches, in steps.

struct ExportNote {
    int pitch = 60;
    int velocity = 100;
    double startStep = 0.0;
    double lengthSteps = 1.0;
};

struct ExportController {
    int param = 0;
    double step = 0.0;
    int value = 0;
};

struct ExportTrack {
    QString name;
    int channel = 0;
    std::vector<ExportNote> notes;
    std::vector<ExportController> controllers;
};

struct ExportState {
    std::int32_t instrumentFilter = -1;            // -1: every instrument
    std::map<std::int32_t, ExportTrack> tracks;    // by instrument id
    int channelCounter = 0;
    double clipPositionSteps = 0.0;
    double tempo = 120.0;
};

/** Adds one clip's notes and controller events to the export tracks; `nameOf` names an instrument. */
void collectClipNotesForExport(const Host& host, const morvellan::ClipData& clip, ExportState& state,
                               const std::function<QString(std::int32_t)>& nameOf);

/** A step velocity 0..1 as MIDI velocity 1..127. */
int stepVelocity(double v);
/** The variation key of a sample voice. */
std::uint32_t variationKey(int slot, int channel, double ratio);

} // namespace seqpub
