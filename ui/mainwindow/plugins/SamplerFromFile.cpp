/*
 * Puts a dropped file into a Sampler state, either whole from an instrument file or as a single
 * zone, and words the undo step for it.
 */
#include "ui/mainwindow/plugins/SamplerFromFile.h"

void SamplerFill::applyTo(SamplerState& state) const
{
    if (instrumentFile) {
        state = instrument;
        return;
    }
    // A copy of the first zone keeps the settings not reset below; further zones are dropped.
    SamplerZone zone = state.zones.isEmpty() ? SamplerZone() : state.zones.first();
    zone.path = path;
    zone.name.clear();
    zone.sampleFrames = 0;
    zone.sampleRate = 0.0;
    zone.start = 0;
    zone.end = -1;
    zone.loopStart = 0;
    zone.loopEnd = -1;
    zone.keyLow = 0;
    zone.keyHigh = 127;
    zone.velLow = 1;
    zone.velHigh = 127;
    zone.unknown.clear();
    state.zones = { zone };
    state.chop.bpm = 0.0;
    state.chop.cuts.clear();
    if (state.mode == 2)
        state.mode = 0;
}

// The base class starts out as applied, so the caller writes the new state before pushing.
SamplerLoadCommand::SamplerLoadCommand(std::int32_t id, const QString& name, QByteArray before, QByteArray after,
                                       Writer writer)
    : PluginStateChangeCommand(QStringLiteral("Load %1 into Sampler").arg(name), id, std::move(before),
                               std::move(after), std::move(writer))
{
}
