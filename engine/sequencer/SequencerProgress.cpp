/*
 * Hands out the one process-wide progress record, built on first use.
 */
#include "engine/sequencer/SequencerProgress.h"

namespace engine {

SequencerProgress& sequencerProgress()
{
    static SequencerProgress p;
    return p;
}

} // namespace engine
