#pragma once
// What a dropped sample or instrument file puts into the stock Sampler, and
// the undo step of such a load: the Sampler's state before and after.
// [[ gui_thread ]]

#include "model/SamplerState.h"
#include "ui/mainwindow/plugins/PluginStateCommands.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

struct SamplerFill {
    QByteArray path;          // UTF-8 of the cleaned path
    bool instrumentFile = false;
    SamplerState instrument;  // read from the instrument file

    /** An instrument file replaces the state; a sample becomes its one zone. */
    void applyTo(SamplerState& state) const;
};

/** "Load %1 into Sampler": the state bytes before and after; already applied when pushed. */
class SamplerLoadCommand : public PluginStateChangeCommand
{
public:
    SamplerLoadCommand(std::int32_t id, const QString& name, QByteArray before, QByteArray after, Writer writer);
};
