#pragma once
// Tracks as slots. A project holds at most 128 tracks addressed by index
// everywhere (mixer channel, sends, routing, clips), so a deleted track leaves a
// vacated row behind and everything that belonged to it moves into a
// `TrackBundle` that undo can put back under the same index. The parked
// plug-ins stay loaded (bypassed) until the bundle's holder is destroyed.
//
// `TrackSlots` keeps the window's slot state (held slots, parked plug-ins, the
// colour sequence) and runs take, put-back and discard over a `TrackSlotHost`,
// which the window implements over its timeline, mixer and engine and tests
// implement over plain records. [[ gui_thread ]]

#include "model/AutomationState.h"
#include "model/ClipData.h"
#include "model/ClipState.h"
#include "model/TrackState.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackTree.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUndoCommand>

#include <any>
#include <cstdint>
#include <functional>

namespace morvellan { struct TrackState; }

namespace trackslots {
inline constexpr int kTrackLimit = 128;
/** The status after a load whose grouping had to be repaired. */
inline constexpr const char* kGroupingRepaired = "Track grouping was repaired on load (invalid nesting in the project file)";
/** A new tree from the project's tracks (kind, parent, collapsed flag, sort key, members),
    repaired; true when the file's grouping needed a repair. */
bool loadTrackGrouping(TrackTree& tree, const QList<morvellan::TrackState>& tracks);
/** Instance ids of the track edits: 1..1,899,999,999 without the pad sampler's 800000. */
bool isInstanceId(std::int32_t id);
}

/** What one stored arrangement (not the shown one) gave up to a take. The live
    clip objects are the cut's own until they go back. */
struct ArrangementCut
{
    struct FreezeRef {
        morvellan::ClipData* clip = nullptr;
        int track = -1;
    };
    QString id;
    QList<morvellan::ClipData*> clips;
    QList<Automation::Lane> lanes;
    QHash<int, QList<morvellan::CompSegmentState>> compSegments;
    QList<morvellan::ClipState> storedClips;
    QList<morvellan::AutomationLaneState> storedLanes;
    QList<FreezeRef> freezeRefs;
    bool isEmpty() const
    {
        return clips.isEmpty() && lanes.isEmpty() && compSegments.isEmpty() && storedClips.isEmpty()
               && storedLanes.isEmpty() && freezeRefs.isEmpty();
    }
};

/** What the take records of the references into taken tracks that stay behind. */
namespace trackrefs {
/** A step lane of a pattern that played into a taken track. */
struct StepLane {
    QString pattern;
    int lane = -1;
    int channel = -1;
    bool operator==(const StepLane&) const = default;
};
/** A pad sampler pad whose output was a taken track. */
struct PadOutput {
    int pad = -1;
    int track = -1;
    bool operator==(const PadOutput&) const = default;
};
/** An automation lane of a staying plug-in that sat on a taken track, moved to the master's group. */
struct MovedLane {
    int laneId = 0;
    std::int32_t plugin = 0;
    int track = -1;
    QColor colour;
    int place = 0;          // its index in the lane list
    bool operator==(const MovedLane&) const = default;
};
/** A clip on another track frozen from a taken track. */
struct Freeze {
    int clip = 0;
    int track = -1;
    bool operator==(const Freeze&) const = default;
};
} // namespace trackrefs

/** What the window gives the slot machinery; each call checks its own indices. */
class TrackSlotHost
{
public:
    virtual ~TrackSlotHost() = default;

    virtual TrackTree& tree() = 0;
    virtual void tracksChanged() = 0;

    /** What the take reads of a mixer strip. */
    struct StripInfo {
        int kind = 0;                          // 2: an instrument strip
        std::int32_t instrument = 0;
        QList<std::int32_t> inserts;           // insert plug-ins, rack members included
        QList<morvellan::SendState> sends;
        bool mainOutput = true;
    };
    virtual int stripCount() const = 0;
    virtual StripInfo stripInfo(int track) const = 0;
    virtual void setStripSends(int track, const QList<morvellan::SendState>& sends, bool mainOutput) = 0;
    /** The whole strip state, mute and solo included, as the mixer keeps it. */
    virtual std::any saveStrip(int track) const = 0;
    /** Gives a strip a saved state again, its inserts' own bypasses included. */
    virtual void restoreStrip(int track, const std::any& saved) = 0;
    /** A fresh strip named "Track %1", mute and solo off. */
    virtual void resetStrip(int track) = 0;

    /** Takes every clip of the tracks off the timeline; comp clips are dropped, the rest returned. */
    virtual QList<morvellan::ClipData> takeClips(const QSet<int>& tracks) = 0;
    virtual void putClips(const QList<morvellan::ClipData>& clips) = 0;
    virtual CompSegments compSegments(int track) const = 0;
    virtual void setCompSegments(int track, const CompSegments& segments) = 0;
    /** Takes out the automation lanes of the tracks and of the plug-ins, each with its place in the lane list. */
    virtual QList<std::pair<int, Automation::Lane>> takeAutomationLanes(const QSet<int>&, const QSet<std::int32_t>&)
    {
        return {};
    }
    /** Puts lanes back under their ids and at their places. */
    virtual void putAutomationLanes(const QList<std::pair<int, Automation::Lane>>&) {}
    /** Moves the lanes on the tracks that drive a plug-in not among `parked` to the master's group. */
    virtual QList<trackrefs::MovedLane> moveLanesToMaster(const QSet<int>& /*tracks*/, const QSet<std::int32_t>& /*parked*/)
    {
        return {};
    }
    virtual void moveLanesBack(const QList<trackrefs::MovedLane>&) {}
    /** Clips frozen from the tracks forget them (given ids first); what they named. */
    virtual QList<trackrefs::Freeze> detachFreezeRefs(const QSet<int>& /*tracks*/) { return {}; }
    virtual void restoreFreezeRefs(const QList<trackrefs::Freeze>&) {}
    /** Step lanes that play into the tracks go direct (-1): the first of each pattern and lane index. */
    virtual QList<trackrefs::StepLane> detachStepLanes(const QSet<int>& /*tracks*/) { return {}; }
    virtual void restoreStepLanes(const QList<trackrefs::StepLane>&) {}
    /** Pads whose output is one of the tracks go direct (-1). */
    virtual QList<trackrefs::PadOutput> detachPadOutputs(const QSet<int>& /*tracks*/) { return {}; }
    virtual void restorePadOutputs(const QList<trackrefs::PadOutput>&) {}
    /** What every stored arrangement holds on the tracks, moved out; cuts without content left out. */
    virtual QList<ArrangementCut> cutArrangements(const QSet<int>& /*tracks*/) { return {}; }
    /** Gives cuts back to the arrangements still there; the clips of the others are freed. */
    virtual void putArrangementCuts(const QList<ArrangementCut>&) {}
    /** Frees the clip objects of cuts that will not go back. */
    virtual void freeArrangementCuts(const QList<ArrangementCut>&) {}
    /** The timeline's rows follow the tree again (before clips and lanes go back onto them). */
    virtual void rowsChanged() { tracksChanged(); }

    /** The engine's loaded plug-ins. */
    virtual QList<std::int32_t> loadedPlugins() const = 0;
    virtual bool isInHouse(std::int32_t id) const = 0;
    struct ParamRange { std::int32_t id = 0; double min = 0.0; double max = 1.0; };
    virtual QList<ParamRange> parameterRanges(std::int32_t id) const = 0;
    virtual double parameterNormalized(std::int32_t id, std::int32_t param) const = 0;
    virtual void setParameterNormalized(std::int32_t id, std::int32_t param, double value) = 0;
    /** -1 when the plug-in takes no sidechain input. */
    virtual int sidechainSource(std::int32_t id) const = 0;
    virtual QList<int> routingTargets(std::int32_t id) const = 0;
    virtual void applyPluginOutputs(std::int32_t id, int sidechain, const QList<int>& targets) = 0;
    virtual void setBypassed(std::int32_t id, bool on) = 0;
    virtual void unloadPlugin(std::int32_t id) = 0;
    /** True when a pattern of the library plays the instrument. */
    virtual bool patternPlays(std::int32_t instrument) const = 0;
    virtual QString instanceName(std::int32_t id) const = 0;
    virtual void setInstanceName(std::int32_t id, const QString& name) = 0;

    /** Appends a blank track (it sends its own "trackAdded"); false when none was added. */
    virtual bool appendBlankTrack() = 0;
    /** Names a reused slot's track and header, forgetting its colour, input and monitoring. */
    virtual void nameReusedTrack(int track, const QString& name) = 0;

    // Duplicating tracks.
    virtual QString trackName(int track) const = 0;
    virtual void setTrackName(int track, const QString& name) = 0;
    /** A new instance from the plug-in's captured state with the role; 0 or below when it fails. */
    virtual std::int32_t clonePlugin(std::int32_t id, const QString& role) = 0;
    virtual QString pluginDisplayName(std::int32_t id) const = 0;
    /** Gives `copy` the strip of `source`: name + " copy" (not for a take lane), plug-ins
        replaced by their clones (slots without one dropped, an instrument without one
        leaves an empty strip), sends to copied tracks sent to their copies, mute and solo
        as the source's. */
    virtual void copyStrip(int source, int copy, bool takeLane, const QHash<std::int32_t, std::int32_t>& clones,
                           const QHash<int, int>& trackMap) = 0;
    /** Copies the clips of the source tracks (no comp or take clips) onto their copies with fresh ids;
        a pattern clip whose pattern was copied plays the copy. */
    virtual void copyClips(const QHash<int, int>& trackMap, const QHash<QString, QString>& patternMap) = 0;

    // Pattern clips of duplicated tracks.
    /** Gives every pattern clip its pattern id. */
    virtual void ensurePatternIds() {}
    /** The instruments the pattern clips on the tracks play (clip and note lanes), once each. */
    virtual QList<std::int32_t> patternClipInstruments(const QSet<int>& /*tracks*/) const { return {}; }
    /** The track whose strip hosts the instrument; -1 for none. */
    virtual int instrumentTrack(std::int32_t /*id*/) const { return -1; }
    /** The library patterns the pattern clips on the tracks play, in clip order, once each. */
    virtual QStringList patternsOnTracks(const QSet<int>& /*tracks*/) const { return {}; }
    /** The pattern's plug-in effects the window adopted. */
    virtual QList<std::int32_t> patternEffects(const QString& /*id*/) const { return {}; }
    virtual void adoptPlugin(std::int32_t /*id*/) {}
    /** A new pattern after the source, a copy of it with a unique copy name, plug-ins replaced
        by their clones and step lanes on copied tracks moved to the copies; its id, empty on failure. */
    virtual QString copyPattern(const QString& /*id*/, const QHash<std::int32_t, std::int32_t>& /*clones*/,
                                const QHash<int, int>& /*trackMap*/)
    {
        return {};
    }
    /** The library entry of a pattern; empty when there is none. */
    virtual std::any savePattern(const QString& /*id*/) const { return {}; }
    virtual void restorePattern(const std::any& /*saved*/) {}
    virtual void removePatternIfUnused(const QString& /*id*/) {}
    virtual void patternsChanged() {}
    /** Copies the automation lanes of the source tracks onto their copies (after `copyClips`):
        targets, clip links and patterns mapped where copied; plug-in lanes only for a clone. */
    virtual void copyAutomationLanes(const QHash<int, int>& /*trackMap*/,
                                     const QHash<std::int32_t, std::int32_t>& /*clones*/,
                                     const QHash<QString, QString>& /*patternMap*/)
    {
    }

    /** Whether an extension listens to the hook ("trackAdded", "trackRemoved"). */
    virtual bool listens(const QString& hook) const = 0;
    virtual void sendHook(const QString& hook, int index, int count) = 0;
};

struct TrackBundle
{
    struct StripSends {
        int track = -1;
        QList<morvellan::SendState> sends;
        bool mainOutput = true;
        bool operator==(const StripSends&) const = default;
    };
    struct Outputs {
        std::int32_t plugin = 0;
        int sidechain = -1;
        QList<int> targets;
        bool operator==(const Outputs&) const = default;
    };
    struct Param {
        std::int32_t plugin = 0;
        std::int32_t param = 0;
        double normalized = 0.0;
        bool operator==(const Param&) const = default;
    };

    QList<int> trackIndices;               // in the caller's order
    QList<TrackTreeRow> treeRows;          // same order
    QHash<int, std::any> strips;           // as before the take, mute and solo included
    QList<morvellan::ClipData> clips;      // comp clips left out
    QHash<int, CompSegments> compSegments;
    QList<std::pair<int, Automation::Lane>> automationLanes; // with their places, in list order
    QList<trackrefs::MovedLane> movedLanes;
    QList<trackrefs::Freeze> freezeRefs;
    QList<ArrangementCut> arrangementCuts;
    QList<trackrefs::StepLane> stepLaneRefs;
    QList<trackrefs::PadOutput> padOutputs;
    QList<StripSends> sendsBefore;
    QList<Outputs> outputsBefore;
    QList<Param> paramsBefore;
    QList<std::int32_t> pluginIds;         // parked
    QHash<std::int32_t, QString> instanceNames;
    QList<std::int32_t> keptLoaded;        // instruments a library pattern plays

    bool isEmpty() const { return trackIndices.isEmpty(); }
};

class TrackSlots
{
public:
    explicit TrackSlots(TrackSlotHost& host);

    /** Empties the bundle, then moves the tracks into it, parking their plug-ins and `extra`. */
    void takeTracks(const QList<int>& tracks, TrackBundle& bundle, const QSet<std::int32_t>& extra = {});
    /** Moves a bundle's content back; the caller empties the bundle. */
    void putTracks(const TrackBundle& bundle);
    /** Unloads the bundle's parked plug-ins and frees its slots. */
    void discardTrackBundle(const TrackBundle& bundle);

    /** A free vacated slot revived as "Track %1", else a new row; -1 at the limit. */
    int addTrack();
    /** The first vacated row no bundle holds; -1 without one. */
    int freeSlotCount() const;
    int findReusableTrackSlot() const;
    /** Rows, vacated ones included, below the limit or a free slot left. */
    bool canAddTrack() const;
    /** "%1 copy", else "%1 copy %2" from 2 on, against the names of the rows that are not vacated. */
    static QString copyTrackName(const QString& name, const QStringList& names, const QList<int>& kinds);
    /** The instruments the last take left loaded. */
    const QList<std::int32_t>& keptLoadedPlugins() const { return m_keptLoaded; }
    void clearKeptLoaded() { m_keptLoaded.clear(); }
    /** Forgets parked plug-ins and held slots (the project is emptied). */
    void forgetParkedPlugins();
    TrackSlotHost& host() { return m_host; }

    QHash<int, int> heldTrackSlots;     // vacated index -> bundles holding it
    QSet<std::int32_t> parkedPlugins;

private:
    TrackSlotHost& m_host;
    QList<std::int32_t> m_keptLoaded;
};

/** The plug-ins cloned during one duplication. */
struct PluginCloner
{
    QHash<std::int32_t, std::int32_t> clones;
    QSet<std::int32_t> cloneSet;
    QSet<std::int32_t> effectClones; // pattern effects' clones: adopted, not in the clone set
    QStringList failed;      // display names of plug-ins that could not be copied

    /** Clones a loaded instance once; skips ids outside the instance range. */
    void cloneOnce(TrackSlotHost& host, std::int32_t id, const QString& role, const QList<std::int32_t>& loaded);
};

/** Copies tracks next to their sources as one undo step: undo takes the copies out
    (parking their clones), redo puts them back with the same ids, and dropping the
    undone step unloads the clones. */
class DuplicateTracksCommand : public QUndoCommand
{
public:
    DuplicateTracksCommand(QObject* guard, TrackSlots* trackSlots, const QList<int>& copies,
                           const QSet<std::int32_t>& clones, const QString& text,
                           const QStringList& newPatterns = {}, const QSet<std::int32_t>& effectClones = {});
    ~DuplicateTracksCommand() override;
    void redo() override;
    void undo() override;

private:
    QPointer<QObject> m_guard;
    TrackSlots* m_slots;
    QList<int> m_copies;         // in the reverse of the order they were made
    QSet<std::int32_t> m_clones;
    QStringList m_newPatterns;
    QList<std::any> m_savedPatterns;     // the new patterns while undone
    QSet<std::int32_t> m_effectClones;   // parked with the copies while undone
    TrackBundle m_bundle;
    bool m_firstRedo = true;
    QList<int> m_keysBefore; // the tree's sibling order without the copies
    QList<int> m_keysAfter;  // and with them

    friend bool duplicateTracks(QObject*, TrackSlots&, TrackSlotHost&, QUndoStack*, const struct TrackDuplicateRequest&,
                                QString&);
};

struct TrackDuplicateRequest
{
    QList<int> tracks;
    bool recording = false;
    bool loading = false;
};
/** Duplicates tracks (a folder with its content, a take lane's owner with its lanes);
    true when a step was pushed; `status` gets the message. When a copy cannot be
    made, the copies already added are taken out again and nothing is recorded. */
bool duplicateTracks(QObject* guard, TrackSlots& trackSlots, TrackSlotHost& host, QUndoStack* stack,
                     const TrackDuplicateRequest& request, QString& status);

namespace trackcolours {
/** The palette places stepping two at a time: 0, 2, ..., 46, 1, 3, ..., 47 for 48. */
QList<int> order(int n);
/** The place after a's in the order, wrapping; the order's second entry when a is not in it. */
int nextIndex(int a, int n);
/** The next colour: a random place when `last` is below 0, else the one after `last`; updates `last`. */
QColor next(int& last, const QList<QColor>& palette, std::uint32_t random);
/** The colour for a track from the nearest coloured track before it; invalid: take `next`. */
QColor after(const QColor& before, int& last, const QList<QColor>& palette);
}

/** Deletes tracks through the slot machinery: takes them on redo, puts them back on
    undo and discards the bundle when dropped while in force. */
class DeleteTracksCommand : public QUndoCommand
{
public:
    DeleteTracksCommand(QObject* guard, TrackSlots* trackSlots, const QList<int>& tracks, const QString& text);
    ~DeleteTracksCommand() override;
    void redo() override;
    void undo() override;

    const TrackBundle& bundle() const { return m_bundle; }

private:
    QPointer<QObject> m_guard;   // the window; nothing is done once it is gone
    TrackSlots* m_slots;
    QList<int> m_tracks;
    TrackBundle m_bundle;
};

/** The delete edit's checks and texts, the command pushed on success. */
struct TrackDeleteRequest
{
    QList<int> tracks;
    bool recording = false;
    bool loading = false;
    /** The header name of a track; empty: "Track %1". */
    std::function<QString(int)> headerName;
    /** The display name of a plug-in, for the kept-loaded note. */
    std::function<QString(std::int32_t)> pluginName;
    /** Records pending plug-in settings of a track before the delete. */
    std::function<void(int)> commitPluginEdits;
};
/** Returns true when a delete was pushed; `status` gets the message (may stay empty). */
bool deleteTracks(QObject* guard, TrackSlots& trackSlots, TrackSlotHost& host, QUndoStack* stack,
                  const TrackDeleteRequest& request, QString& status);
/** The row a clip lands on: the row itself unless vacated, else the nearest ordinary
    track or take lane, the row below first. */
int nearestClipRow(const TrackTree& tree, int row);
