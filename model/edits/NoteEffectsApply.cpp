/*
 * Copies a clip's events into the chain's note type, runs the chain and copies the result back.
 */
#include "model/edits/NoteEffectsApply.h"

// Both conversions fill their structs by position, so the order of values must follow the field
// order of midifx::Note and MidiFxEvent. The source index travels in `index`.
std::vector<morvellan::MidiFxEvent> applyNoteEffects(const midifx::Chain& chain,
                                                     const std::vector<morvellan::MidiFxEvent>& notes,
                                                     const midifx::Context& context)
{
    std::vector<midifx::Note> in;
    in.reserve(notes.size());
    for (const morvellan::MidiFxEvent& e : notes)
        in.push_back({e.startStep, e.lengthSteps, e.pitch, e.velocity, e.slide, e.source});
    const std::vector<midifx::Note> played = runMidiFxChain(chain, in, context);
    std::vector<morvellan::MidiFxEvent> out;
    out.reserve(played.size());
    for (const midifx::Note& n : played)
        out.push_back({n.start, n.length, n.pitch, n.velocity, n.slide, n.index});
    return out;
}
