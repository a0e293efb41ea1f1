/*
 * Puts a dropped file into a Sampler state and makes the load undoable. The command knows the
 * Sampler only by id and hands the saved bytes to the writer function it was given.
 */
#include "ui/mainwindow/SamplerFromFile.h"

void SamplerFill::applyTo(SamplerState& state) const
{
    if (instrumentFile) {
        state = instrument;
        return;
    }
    // The first zone serves as the template, so zone settings not reset below carry over to the
    // new sample.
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
    // All other zones are dropped here.
    state.zones = { zone };
    state.chop.bpm = 0.0;
    state.chop.cuts.clear();
    // Only mode 2 is reset; other modes stay as they were.
    if (state.mode == 2)
        state.mode = 0;
}

SamplerLoadCommand::SamplerLoadCommand(std::int32_t id, const QString& name, QByteArray before, QByteArray after,
                                       Writer writer)
    : QUndoCommand(QStringLiteral("Load %1 into Sampler").arg(name)), m_id(id), m_before(std::move(before)),
      m_after(std::move(after)), m_writer(std::move(writer))
{
}

void SamplerLoadCommand::undo()
{
    if (m_writer)
        m_writer(m_id, m_before);
    // Makes the next redo write the new state again.
    m_applied = false;
}

void SamplerLoadCommand::redo()
{
    if (m_applied)
        return; // the first redo: the Sampler has the new state already
    if (m_writer)
        m_writer(m_id, m_after);
    m_applied = true;
}
