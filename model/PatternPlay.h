#pragma once
// How pattern clips play: the velocity curve, lane mutes and solos, the notes
// as MIDI effects leave them, the clip's step count and the table of plug-ins
// that pattern events address. [[ gui_thread ]]

#include "model/ClipData.h"
#include "model/PatternInfo.h"
#include "model/edits/MidiFxChain.h"

#include <QList>
#include <QSet>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace morvellan {

/** Linear gain of a MIDI velocity level (0..127, more allowed); level 100 gives 0.9683 / 2.48506. */
float velocityGain(double level);

/** Whether the lane mutes and solos silence a note played by `instrument`. */
bool noteLaneSilenced(const QList<std::int32_t>& muted, const QList<std::int32_t>& soloed, const Note& note,
                      std::int32_t instrument);

/** A chain counts when one of its effects is on and of a kind. */
bool chainActive(const midifx::Chain& chain);

/** The chain the notes of one instrument in a pattern clip get, or null: the active
    chain stored under the instrument's id (id above 0), else for id 0 the active chain
    stored under the clip's pattern, else the active environment chain when the id is
    0 or above. `byId` and `byPattern` are the stored chains the caller found. */
const midifx::Chain* chooseMidiFxChain(std::int32_t instrument, const midifx::Chain* byId,
                                       const midifx::Chain* byPattern, const midifx::Chain* environment);

/** One note handed to a MIDI-effect chain; `source` indexes the clip's notes. */
struct MidiFxEvent {
    double startStep = 0.0;
    double lengthSteps = 1.0;
    int pitch = 60;
    int velocity = 100;
    bool slide = false;
    int source = -1;
};

/** What the notes as played need: the chain tables, the environment chain, the
    instrument of each note, and the chain's processing. */
struct NotePlayContext {
    const std::map<std::int32_t, midifx::Chain>* instrumentChains = nullptr;
    const std::map<QString, midifx::Chain>* patternChains = nullptr;
    const midifx::Chain* environmentChain = nullptr;
    std::function<std::int32_t(std::int32_t notePluginId)> effectiveInstrument;
    std::function<std::vector<MidiFxEvent>(const midifx::Chain&, const std::vector<MidiFxEvent>&)> runChain;
};

/** The notes as played after MIDI effects: `out`, or the clip's own list when no
    effect applies (never copied), or a shared empty list without a clip. */
const QList<Note>& notesByInstrument(const ClipData* clip, const NotePlayContext& context, QList<Note>& out);

/** The pattern length in steps, at least 1; a locked clip takes a longer known library length. */
int clipStepCount(const ClipData* clip, const PatternLibraryEntry* entry);

/** One instrument's row of the engine's event-target table. */
struct EventTargetRow {
    std::int32_t instrument = 0;
    int count = 0;
    std::array<std::int32_t, 8> targets{};
};

/** A pattern clip as the target table sees it: its instrument and its events. */
struct EventTargetClip {
    std::int32_t instrument = 0;
    const QList<MidiCcPoint>* events = nullptr;
};

/** The plug-ins that the effect-switch events (parameter -2) of each instrument's
    clips address, first claim wins, at most eight per instrument. */
std::vector<EventTargetRow> eventTargetTable(const std::vector<EventTargetClip>& clips,
                                             const QSet<std::int32_t>& effectPlugins);

} // namespace morvellan
