#pragma once
// What a dropped sample or instrument file puts into the stock Sampler, and
// the undo step of such a load: the Sampler's state before and after.
// [[ gui_thread ]]

#include "model/SamplerState.h"

#include <QByteArray>
#include <QString>
#include <QUndoCommand>

#include <cstdint>
#include <functional>

struct SamplerFill {
    QByteArray path;          // UTF-8 of the cleaned path
    bool instrumentFile = false;
    SamplerState instrument;  // read from the instrument file

    /** An instrument file replaces the state; a sample becomes its one zone. */
    void applyTo(SamplerState& state) const;
};

/** "Load %1 into Sampler": the state bytes before and after; already applied when pushed. */
class SamplerLoadCommand : public QUndoCommand
{
public:
    using Writer = std::function<bool(std::int32_t, const QByteArray&)>;
    SamplerLoadCommand(std::int32_t id, const QString& name, QByteArray before, QByteArray after, Writer writer);
    void undo() override;
    void redo() override;

private:
    std::int32_t m_id;
    QByteArray m_before;
    QByteArray m_after;
    Writer m_writer;
    bool m_applied = true;
};
