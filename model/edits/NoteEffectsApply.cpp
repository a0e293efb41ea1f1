#include "model/edits/NoteEffectsApply.h"

#include "model/edits/MidiFxProcess.h"

std::vector<morvellan::MidiFxEvent> applyNoteEffects(const midifx::Chain& chain,
                                                     const std::vector<morvellan::MidiFxEvent>& notes)
{
    std::vector<midifx::MidiFxNote> in;
    in.reserve(notes.size());
    for (const morvellan::MidiFxEvent& e : notes)
        in.push_back({e.startStep, e.lengthSteps, e.pitch, e.velocity, false, e.slide, e.source});
    const std::vector<midifx::MidiFxNote> played = midifx::processChain(in, chain, midifx::MidiFxContext());
    std::vector<morvellan::MidiFxEvent> out;
    out.reserve(played.size());
    for (const midifx::MidiFxNote& n : played)
        out.push_back({n.start, n.length, n.pitch, n.velocity, n.slide, n.source});
    return out;
}
