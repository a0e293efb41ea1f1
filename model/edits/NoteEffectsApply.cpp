#include "model/edits/NoteEffectsApply.h"

std::vector<morvellan::MidiFxEvent> applyNoteEffects(const midifx::Chain&,
                                                     const std::vector<morvellan::MidiFxEvent>& notes)
{
    return notes;
}
