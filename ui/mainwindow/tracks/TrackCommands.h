#pragma once
// The recorded edits of a track's strip: mute and solo as one step each, and
// volume, pan and width edits merged per gesture. Nothing is recorded while a
// project loads or without an undo stack; the change itself is already in
// place when the step is pushed. [[ gui_thread ]]

#include "ui/shared/UndoCommands.h"

#include <QString>

#include <functional>

class QUndoStack;

/** "Mute %1" / "Unmute %1" / "Solo %1" / "Unsolo %1": one flag of a track. */
class MixerToggleCommand : public GuardedCommand
{
public:
    /** Sets the flag (solo or mute) of a track. */
    using Apply = std::function<void(int track, bool solo, bool on)>;
    MixerToggleCommand(QObject* window, Apply apply, int track, bool solo, bool on, const QString& text);

protected:
    void applyAfter() override;
    void applyBefore() override;

private:
    Apply m_apply;
    int m_track;
    bool m_solo;
    bool m_on;
};

namespace trackedits {

/** The step's text for a mute or solo change of the named track. */
QString muteSoloText(bool solo, bool on, const QString& name);
/** "Change %1 %2" with Volume, Pan or Width; empty for any other parameter. */
QString mixerParamText(int param, const QString& name);
/** The strip's name, else "Track %1"; "Master" for a negative channel. */
QString channelName(int channel, const QString& stripName);

struct Recorder {
    QObject* window = nullptr;
    QUndoStack* stack = nullptr;
    bool loading = false;         // a project's plug-ins are still arriving
    bool hasMixer = false;
    std::function<QString(int)> stripName;
    MixerToggleCommand::Apply applyToggle;
    MixerParamCommand::Setter setParam;
    std::function<void()> markDirty;
};

/** Records a mute or solo edit; false when nothing was recorded. */
bool noteMuteSoloEdit(const Recorder& r, int track, bool solo, bool on);
/** Records a volume (0), pan (1) or width (2) edit; edits of one gesture merge. */
bool recordMixerParamEdit(const Recorder& r, int channel, int param, float before, float after, qulonglong gesture);

} // namespace trackedits
