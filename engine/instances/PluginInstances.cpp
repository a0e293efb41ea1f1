/*
 * Answers queries about plug-in instances and removes or resets them by sending each id to its
 * back end's entry table. A missing table or null entry is skipped, or answers false in a query.
 * Mix, gain and controller state is dropped only after the back end was told to release the
 * instance.
 */
#include "engine/instances/PluginInstances.h"

#include "engine/graph/PluginSlots.h"
#include "engine/mixer/MixerState.h"
#include "engine/tuning/Tuning.h"
#include "engine/workers/MixWorkers.h"

namespace engine {

bool pluginExists(PluginId id)
{
    if (id <= 0 || isReservedPluginId(id) || id == kPadSamplerTarget)
        return false;
    // 800001 to 809999 belongs to no range, yet backendKindOf would hand it to the in-process back
    // end.
    if (id > kPadSamplerTarget && id < 810000)
        return false;
    const NoteBackend* b = noteBackend(backendKindOf(id));
    return b && b->claims && b->claims(b->user, id);
}

void removePlugin(PluginId id)
{
    if (id > 0)
        setPluginOnMainAudioThread(id, false);
    storeExtraOutputRoutes(id, nullptr, 0);
    if (!isReservedPluginId(id) && id != kPadSamplerTarget) {
        const NoteBackend* b = noteBackend(backendKindOf(id));
        if (b && b->unload)
            b->unload(b->user, id);
    }
    if (id > 0)
        forgetPluginMixAndGain(id);
    resetControllerState(id);
}

void resetAllPlugins()
{
    for (BackendKind k : { BackendKind::InProcessVst3, BackendKind::Vst2, BackendKind::OutOfProcessVst3,
                           BackendKind::InHouse, BackendKind::Clap }) {
        const NoteBackend* b = noteBackend(k);
        if (b && b->clearAll)
            b->clearAll(b->user);
    }
    clearAllPluginMixAndGain();
    resetAllControllerStates();
}

void afterPluginStateApplied(PluginId id)
{
    // Only a remainder below a semitone needs the bend: 150 cents leaves 50, 200 leaves none.
    if (id > 0 && (pluginTuneCents(id) % 100 != 0 || globalTuningCents() % 100 != 0))
        sendTuningBend(id);
}

bool acceptsNoteExpressions(PluginId id)
{
    if (isInHousePluginId(id)) {
        const NoteBackend* b = noteBackend(BackendKind::InHouse);
        return b && b->takesExpression && b->takesExpression(b->user, id);
    }
    if (isClapPluginId(id))
        return true;
    return isMpeEnabled(id);
}

} // namespace engine
