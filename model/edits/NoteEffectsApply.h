#pragma once
// The MIDI-effect processor that turns a chain and a clip's notes into the
// notes as played, through runMidiFxChain.

#include "model/PatternPlay.h"
#include "model/edits/MidiFxChain.h"
#include "model/edits/MidiFxProcess.h"

#include <vector>

/** The notes after the chain, sorted by start; the same notes when no effect is active.
    Slide notes pass every effect unchanged. */
std::vector<morvellan::MidiFxEvent> applyNoteEffects(const midifx::Chain& chain,
                                                     const std::vector<morvellan::MidiFxEvent>& notes,
                                                     const midifx::Context& context = {});
