#pragma once
// Linked pattern clips: every clip with one pattern id plays the same
// content. After one clip's content changed, its content goes into the
// pattern table's entry and into every other clip of that id, and the
// entry's length is settled. [[ gui_thread ]]

#include "model/ClipData.h"
#include "model/PatternInfo.h"

#include <QList>
#include <QString>

namespace patternsync {

/** The whole bars a clip's notes and steps need, 16 to 4096 steps. */
int stepsNeeded(const morvellan::ClipData& clip);

struct Outcome
{
    bool synced = false;        // false for a clip without pattern id
    bool lengthChanged = false; // the entry was fitted to the content
    QString logLine;            // "sync  id=..."
};

/** Copies the edited clip into its table entry and into the other clips of its
    id: `clips` are the timeline's clips, `detached` the definition clips kept
    off the arrangement. */
Outcome syncLinkedPattern(const morvellan::ClipData& edited, morvellan::PatternTable& table,
                          const QList<morvellan::ClipData*>& clips, const QList<morvellan::ClipData*>& detached);

} // namespace patternsync

namespace diag {

/** A line of the pattern log: written as an info message only when MORVELLAN_PATLOG is set. */
void patternLog(const QString& line);

} // namespace diag
