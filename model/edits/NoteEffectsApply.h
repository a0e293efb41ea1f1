#pragma once
// The MIDI-effect processor that turns a chain and a clip's notes into the
// notes as played. Effects that are not built yet leave the notes as they are.

#include "model/PatternPlay.h"
#include "model/edits/MidiFxChain.h"

#include <vector>

/** The notes after the chain; the same notes while no effect kind is processed. */
std::vector<morvellan::MidiFxEvent> applyNoteEffects(const midifx::Chain& chain,
                                                     const std::vector<morvellan::MidiFxEvent>& notes);
