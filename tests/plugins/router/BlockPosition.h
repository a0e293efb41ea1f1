#pragma once
// Where the next block starts, told to every plug-in back end and the engine
// the way the audio callback tells them before plug-ins run, at 48 kHz.
#include "engine/Vst3EngineHooks.h"
#include "plugins/clap/ClapHost.h"
#include "plugins/mvphost/InHousePluginHost.h"
#include "plugins/oop/Vst3OopProcess.h"
#include "plugins/oopvst2/Vst2OopProcess.h"
#include "plugins/router/BackendRouter.h"

#include <cstdint>

inline void announceBlock(std::uint64_t start, std::uint32_t frames)
{
    using namespace morvellan::plugins;
    vst3OopClient().blockStartSample.store(start);
    vst3OopClient().blockFrames.store(frames);
    for (Vst2OopProcess* p : vst2Processes()) {
        p->blockStart.store(start);
        p->blockFrames.store(frames);
    }
    InHousePluginHost::instance().setBlockPosition(start, frames);
    ClapHost::setBlockPosition(std::int64_t(start), std::int32_t(frames));
    engine::BlockTransport t;
    t.blockStartFrame = start;
    t.blockFrames = frames;
    t.sampleRate = 48000.0;
    engine::setBlockTransport(t);
}
