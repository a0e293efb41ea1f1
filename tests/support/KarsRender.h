#pragma once

// What the Kars render tests share: the back ends for an offline render at
// 48 kHz with the engine running without a device, Kars as an instrument and
// a bar of notes for it.

#include "engine/EngineSettings.h"
#include "engine/devices/DeviceState.h"
#include "model/PatternState.h"
#include "model/PluginState.h"
#include "plugins/clap/ClapHost.h"
#include "plugins/mvphost/InHousePluginHost.h"
#include "plugins/router/BackendRouter.h"

#include <cstdlib>

namespace testsupport {

/** The bridges and hosts at 48 kHz, 512 frames, the router registered, the engine rendering without a device. */
inline void startKarsRenderEngine()
{
    using namespace morvellan::plugins;
    ::setenv("MORVELLAN_VST2_HOST_EXE_X64", VST2_HOST_X64, 1);
    engine::setSampleRate(48000);
    ClapHost::setSampleRate(48000.0);
    ClapHost::setMaxBlockSize(512);
    InHousePluginHost::instance().setSampleRate(48000.0);
    registerPluginBackends();
    audiodev::startRenderOnly(48000, 512);
}

/** Kars (at path) as the instrument of mixer channel 1, reference 13. */
inline morvellan::PluginState karsInstrument(const char* path)
{
    morvellan::PluginState kars;
    kars.refId = 13;
    kars.path = QString::fromLatin1(path);
    kars.mixerChannel = 1;
    kars.slotIndex = -1;
    kars.role = QStringLiteral("instrument");
    return kars;
}

/** "Chords": one bar of four three-step notes, one a beat, for Kars (reference 13). */
inline morvellan::PatternState karsChords()
{
    morvellan::PatternState pattern;
    pattern.id = QStringLiteral("pattern_1");
    pattern.name = QStringLiteral("Chords");
    pattern.pluginId = 13;
    pattern.patternBeats = 4.0;
    pattern.patternSteps = 16;
    for (int k = 0; k < 4; ++k) {
        morvellan::Note n;
        n.note = 48 + 7 * k;
        n.velocity = 110;
        n.startStep = 4.0 * k;
        n.lengthSteps = 3.0;
        n.pluginId = 13;
        pattern.midiNotes.append(n);
    }
    return pattern;
}

} // namespace testsupport
