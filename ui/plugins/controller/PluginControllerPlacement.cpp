// Where instances sit: placing a freshly loaded one on its track, moving one
// to another track or to none, removing and forgetting, and the editors shown.

#include "ui/plugins/controller/PluginController.h"

#include "engine/instances/PluginId.h"
#include "engine/instances/PluginInstances.h"
#include "plugins/router/BackendRouter.h"
#include "plugins/scan/PluginClassification.h"
#include "ui/plugins/controller/PluginControllerHost.h"
#include "ui/mixer/MixerStripState.h"
#include "ui/plugins/InstanceNames.h"
#include "ui/plugins/PluginContainerWindow.h"

#include <QFileInfo>
#include <QTimer>

namespace {

// Used here only in the messages. Whether a chain is full is decided by the mixer, so changing
// this number alone moves no limit.
constexpr int kChainSlots = 128;

bool isEffectKind(std::int32_t id, const QString& path)
{
    // Reserved ids are effects whatever their path says; for others only kind 0 is an instrument.
    if (engine::isReservedPluginId(id))
        return true;
    return pluginKindForPath(path) != 0;
}

} // namespace

// Hooks a freshly loaded instance up to its track in one of three ways: an effect joins the chain,
// an instrument loaded for a pattern becomes the track's instrument, and another instrument is
// routed to the track if the mixer accepts it. An id of 0 or less, or a negative track, is
// ignored.
void PluginController::announcePlacement(std::int32_t pluginId, int trackIndex, const QString& name, const QString& path)
{
    if (pluginId <= 0 || trackIndex < 0)
        return;
    PluginMixerAccess* m = mixer();
    instanceTracks.insert(pluginId, trackIndex);
    // Only the last suffix is cut from the file name, so "Synth.v2.vst3" is shown as "Synth.v2".
    const QString shown = name.isEmpty() ? QFileInfo(path).completeBaseName() : name;
    // Tracks count from 0 in the code and from 1 in messages: index 2 reads "Track 3".
    const int number = trackIndex + 1;
    if (isEffectKind(pluginId, path)) {
        if (m && m->appendInsert(trackIndex, pluginId, shown, path))
            emit statusMessage(QStringLiteral("%1 added to Track %2's FX chain").arg(shown).arg(number));
        else
            emit statusMessage(QStringLiteral("%1 loaded, but Track %2's FX chain is full (%3)")
                                   .arg(shown)
                                   .arg(number)
                                   .arg(kChainSlots));
        return;
    }
    // remove() both tests and uses up the mark left by loadPluginForPattern, so it applies to one
    // instrument only.
    if (!pendingPatternTracks.remove(trackIndex)) {
        if (m && m->routeInstrumentToTrack(trackIndex, pluginId, shown)) {
            emit trackRenameRequested(trackIndex, shown);
            emit instrumentRoutedToTrack(trackIndex, pluginId);
            emit statusMessage(QStringLiteral("%1 routed to Track %2").arg(shown).arg(number));
        } else {
            emit statusMessage(QStringLiteral("%1 loaded - Track %2 already has an instrument").arg(shown).arg(number));
        }
        return;
    }
    if (m && m->setTrackInstrument(trackIndex, pluginId, shown)) {
        // Read before the rename is requested, so the message can give the name the user knew.
        // Only an empty or default name is replaced: index 2 called "Track 3" takes the plug-in's
        // name, while "Bass" stays.
        const QString before = host ? host->trackName(trackIndex) : QString();
        const QString defaultName = QStringLiteral("Track %1").arg(number);
        if (before.isEmpty() || before == defaultName)
            emit trackRenameRequested(trackIndex, shown);
        emit instrumentRoutedToTrack(trackIndex, pluginId);
        emit statusMessage(QStringLiteral("%1 now plays %2").arg(shown, before.isEmpty() ? defaultName : before));
        emit projectDirty();
    } else {
        emit statusMessage(QStringLiteral("%1 is loaded, but this track's input is audio").arg(shown));
    }
}

// Moves an instance to a track, or off all tracks when track is -1. The mixer decides first, and
// the records, signals and dirty mark follow only if it accepts.
void PluginController::assignInstanceToTrack(std::int32_t pluginId, int track)
{
    PluginMixerAccess* m = host ? mixer() : nullptr;
    if (pluginId <= 0 || !m)
        return;
    const QString name = pluginui::instanceDisplayName(pluginId);
    const QString path = modulePath(pluginId);
    const bool asEffect = isEffectKind(pluginId, path);
    if (m->insertPlugin(pluginId, track, asEffect, name, path, true)) {
        // No entry means no track, so -1 is never stored.
        if (track != -1)
            instanceTracks.insert(pluginId, track);
        else
            instanceTracks.remove(pluginId);
        activeSignature.clear();
        refreshActivePluginsAccordion();
        emit pluginTrackAssignmentChanged(pluginId, track);
        emit projectDirty();
        emit statusMessage(track == -1
                               ? QStringLiteral("%1 is no longer on a track - it sums straight to the master").arg(name)
                               : QStringLiteral("%1 assigned to Track %2").arg(name).arg(track + 1));
        return;
    }
    emit statusMessage(QStringLiteral("%1 could not be assigned to Track %2 - that track already has an instrument, "
                                      "or its FX chain is full (%3)")
                           .arg(name.isEmpty() ? QStringLiteral("That plug-in") : name)
                           .arg(track + 1)
                           .arg(kChainSlots));
}

// The host gets the first chance to make the assignment; the controller does it only when there is
// no host or the host returns false.
void PluginController::assignPluginToTrack(std::int32_t pluginId, int track)
{
    if (pluginId < 1)
        return;
    if (!host || !host->assignPluginToTrack(pluginId, track))
        assignInstanceToTrack(pluginId, track);
}

void PluginController::renameInstance(std::int32_t pluginId, const QString& name)
{
    const QString trimmed = name.trimmed();
    // A blank name takes the user's name away instead of storing an empty one. The revision is
    // raised in both cases, so a reader that compares it notices the removal too.
    if (trimmed.isEmpty())
        pluginui::instanceNames().remove(pluginId);
    else
        pluginui::instanceNames().insert(pluginId, trimmed);
    ++pluginui::instanceNamesRevision();
}

void PluginController::loadPluginForPattern(const QString& path, int trackIndex, const QString& name)
{
    if (trackIndex < 0 || path.isEmpty())
        return;
    // The mark has to be in place before the load starts, because announcePlacement looks for it
    // as soon as the instance is placed.
    pendingPatternTracks.insert(trackIndex);
    loadPlugin(path, trackIndex, name);
    QPointer<PluginController> self(this);
    // A load that never reaches placement would leave its mark behind, and a later ordinary
    // instrument on that track would be taken for the pattern's. After a minute the mark is
    // dropped.
    QTimer::singleShot(60000, this, [self, trackIndex] {
        if (self)
            self->pendingPatternTracks.remove(trackIndex);
    });
}

// Either output pointer may be null. Both outputs are reset first, so without a mixer the caller
// gets an empty text and an invalid colour, not old values.
void PluginController::describePlacement(std::int32_t pluginId, QString* text, QColor* colour)
{
    if (text)
        text->clear();
    if (colour)
        *colour = QColor();
    PluginMixerAccess* m = host ? mixer() : nullptr;
    if (!m)
        return;
    QString role;
    int track = -1;
    int slot = -1;
    bool bypassed = false;
    QString out;
    if (m->findPluginSlot(pluginId, &role, &track, &slot, &bypassed)) {
        const QString what = role == QLatin1String("effect") ? QStringLiteral("insert") : QStringLiteral("instrument");
        const QString sep = QStringLiteral(" \u00B7 ");
        // The master has no colour of its own here, so colour stays invalid. Other tracks give a
        // text such as "Bass · insert (bypassed)", with "Track 3" in place of an empty name.
        if (track == kMasterTrackId) {
            out = QStringLiteral("Master") + sep + what;
        } else {
            QString n = host->trackName(track);
            if (n.isEmpty())
                n = QStringLiteral("Track %1").arg(track + 1);
            out = n + sep + what;
            if (colour)
                *colour = host->trackColorAt(track);
        }
        if (bypassed)
            out += QStringLiteral(" (bypassed)");
    } else if (pluginId >= 1 && isInstrumentPlugin(pluginId)) {
        // An instrument without a mixer slot still plays through its pattern, so it isn't reported
        // as being off the tracks like an effect would be.
        out = QStringLiteral("Global, plays where its pattern is");
    } else {
        out = QStringLiteral("Not on a track");
    }
    if (text)
        *text = out;
}

void PluginController::forgetInstanceRecords(std::int32_t id)
{
    pendingLoads.remove(id);
    lateLoads.remove(id);
    faultReported.remove(id);
    crashedIds.remove(id);
    // Its queued states must not reach a later instance that gets the id.
    pendingStates.removeIf([id](const PendingState& p) { return p.pluginId == id; });
    activeSignature.clear();
    refreshActivePluginsAccordion();
}

// Takes an instance apart from the outside in: editor, name and track record, then the mixer, then
// the engine, and last the load and crash records. The mixer therefore lets go of the instance
// before the engine removes it.
bool PluginController::unloadPlugin(std::int32_t id)
{
    forgetPluginEditor(id);
    ++pluginui::instanceNamesRevision();
    pluginui::instanceNames().remove(id);
    instanceTracks.remove(id);
    if (PluginMixerAccess* m = mixer())
        m->removeInstance(id);
    // Asked before the removal, since this is the return value: false means there was no such
    // instance in the engine.
    const bool existed = engine::pluginExists(id);
    engine::removePlugin(id);
    // Back ends without an unload entry take the instance out themselves.
    if (engine::pluginExists(id))
        morvellan::plugins::removePluginInstance(id);
    forgetInstanceRecords(id);
    emit statusMessage(QStringLiteral("Unloaded plug-in (id %1)").arg(id));
    return existed;
}

// Clears the controller's own records in the way unloadPlugin does, but asks neither the mixer nor
// the engine to remove anything.
void PluginController::dropForgottenInstance(std::int32_t id)
{
    if (id <= 0)
        return;
    forgetPluginEditor(id);
    ++pluginui::instanceNamesRevision();
    pluginui::instanceNames().remove(id);
    instanceTracks.remove(id);
    forgetInstanceRecords(id);
    emit pluginsButtonStateChanged();
}

// Looks in the inline editor, the plug-in's own floating window and the container window, in that
// order. A floating window settles the answer even when hidden. A container can show another
// plug-in, so being visible isn't enough: this id must be the active one.
bool PluginController::isEditorVisible(std::int32_t id)
{
    if (host && host->isStockSampler(id))
        return host->isInlineEditorShown(id);
    const QPointer<QWidget> own = floatingEditors.value(id);
    if (own)
        return own->isVisible();
    PluginContainerWindow* w = containerWindowFor(id);
    return w && w->isVisible() && w->activePluginId() == id;
}

void PluginController::toggleEditor(std::int32_t id)
{
    // The branches follow the order of isEditorVisible, so the window that made the answer true is
    // the one closed. If the container shows another plug-in, this one counts as hidden and is
    // opened.
    if (isEditorVisible(id)) {
        if (host && host->isStockSampler(id))
            host->hideInlineEditor(id);
        else if (QPointer<QWidget> own = floatingEditors.value(id))
            own->close();
        else if (PluginContainerWindow* w = containerWindowFor(id))
            w->hide();
    } else {
        openPluginEditor(id, modulePath(id));
    }
    activeSignature.clear();
}

void PluginController::closeAllEditors()
{
    for (PluginContainerWindow* w : containerWindows()) {
        w->close();
        // A window may refuse close() in its close event; hide() takes it off the screen even
        // then.
        w->hide();
    }
    for (const auto& w : std::as_const(m_trackWindows))
        if (w)
            w->deleteLater();
    m_trackWindows.clear();
    // Beyond the windows, the names and track records of all instances are dropped too, so this
    // doesn't suit a caller that only wants the editors out of sight.
    ++pluginui::instanceNamesRevision();
    pluginui::instanceNames().clear();
    instanceTracks.clear();
}
