/*
 * Records strip edits that have already happened as undo steps. Each record function first refuses
 * edits it can't record, then works out the channel's name and the step's text, pushes a command
 * built from the Recorder's callbacks, and marks the project dirty. Its return value tells the
 * caller whether a step exists.
 */
#include "ui/mainwindow/tracks/TrackCommands.h"

#include <QUndoStack>

MixerToggleCommand::MixerToggleCommand(QObject* window, Apply apply, int track, bool solo, bool on, const QString& text)
    : GuardedCommand(window, true, text), m_apply(std::move(apply)), m_track(track), m_solo(solo), m_on(on)
{
}

void MixerToggleCommand::applyAfter()
{
    if (m_apply)
        m_apply(m_track, m_solo, m_on);
}

void MixerToggleCommand::applyBefore()
{
    // Only the new value is stored and the old one is taken as its opposite, so a step must stand
    // for a real flip of the flag.
    if (m_apply)
        m_apply(m_track, m_solo, !m_on);
}

namespace trackedits {

QString muteSoloText(bool solo, bool on, const QString& name)
{
    if (solo)
        return (on ? QStringLiteral("Solo %1") : QStringLiteral("Unsolo %1")).arg(name);
    return (on ? QStringLiteral("Mute %1") : QStringLiteral("Unmute %1")).arg(name);
}

QString mixerParamText(int param, const QString& name)
{
    static const char* const params[] = { "Volume", "Pan", "Width" };
    if (param < 0 || param > 2)
        return {};
    // The two-argument form of arg fills both places in one pass, so a track named "%2" stays
    // intact.
    return QStringLiteral("Change %1 %2").arg(name, QString::fromLatin1(params[param]));
}

QString channelName(int channel, const QString& stripName)
{
    if (channel < 0)
        return QStringLiteral("Master");
    // Channels count from 0 but are shown from 1: an unnamed channel 0 reads "Track 1".
    return stripName.isEmpty() ? QStringLiteral("Track %1").arg(channel + 1) : stripName;
}

bool noteMuteSoloEdit(const Recorder& r, int track, bool solo, bool on)
{
    if (r.loading || !r.stack || track < 0)
        return false;
    const QString name = channelName(track, r.hasMixer && r.stripName ? r.stripName(track) : QString());
    r.stack->push(new MixerToggleCommand(r.window, r.applyToggle, track, solo, on, muteSoloText(solo, on, name)));
    if (r.markDirty)
        r.markDirty();
    return true;
}

bool recordMixerParamEdit(const Recorder& r, int channel, int param, float before, float after, qulonglong gesture)
{
    if (r.loading || !r.stack || !r.hasMixer || param < 0 || param > 2)
        return false;
    const QString name = channelName(channel, channel >= 0 && r.stripName ? r.stripName(channel) : QString());
    // The gesture number serves as the merge token: edits of one gesture share it.
    const void* token = gesture ? reinterpret_cast<const void*>(static_cast<quintptr>(gesture)) : nullptr;
    // The stack owns the command and deletes it if it merges into the previous step, so no pointer
    // to it may be kept.
    r.stack->push(new MixerParamCommand(r.window, r.setParam, channel, param, before, after, token,
                                        mixerParamText(param, name)));
    if (r.markDirty)
        r.markDirty();
    return true;
}

} // namespace trackedits
