// Instance facts: instrument or effect, and the complete saved form of a live
// instance for the project.

#include "ui/plugins/controller/PluginController.h"

#include "engine/graph/PluginSlots.h"
#include "engine/instances/PluginId.h"
#include "engine/tuning/Tuning.h"
#include "engine/workers/MixWorkers.h"
#include "model/PluginState.h"
#include "plugins/router/InstanceFacts.h"
#include "plugins/scan/PluginCatalogue.h"
#include "plugins/scan/PluginCaches.h"
#include "plugins/scan/PluginClassification.h"
#include "plugins/scan/PluginProbes.h"
#include "plugins/scan/Vst3Bundles.h"
#include "ui/audiotools/PluginStateBytes.h"
#include "ui/plugins/controller/PluginControllerHost.h"
#include "ui/plugins/InstanceNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>

namespace {

// The fresh states the VST2 hosts saved on request, by id, for one capture pass.
thread_local QHash<std::int32_t, QByteArray>* freshStates = nullptr;

// A VST2 module's own synth flag through its host program's probe: 1 instrument, 0 effect, -1 unknown.
// The user's type override wins; a file probed before (also in vain) is not probed again.
int vst2SynthFlag(const QString& path)
{
    // The override lookup, the kind cache and the probe all get this one cleaned spelling, so
    // "a/../b.dll" and "b.dll" share a single answer.
    const QString clean = QDir::cleanPath(path);
    const int overridden = pluginscan::typeOverrideFor(pluginscan::typeOverrides(), clean);
    if (overridden != -1)
        return overridden;
    const int known = pluginscan::cachedKind(clean);
    if (known == 0 || known == 1)
        return known;
    // An empty work list means there is nothing left to probe for this file, so the kind stays
    // unknown and the caller does not wait on the host program again.
    if (pluginscan::probeWorkList({ clean }, false, 0).isEmpty())
        return -1;
    return pluginscan::probePluginKind(clean, 10000);
}

} // namespace

// Fills the record from the engine, the mixer, the window and the controller's own tables. The
// state bytes come from the first source that has them: queued state, fresh host answer, the
// instance itself, then the last state remembered for the same module. On false, out may already
// have been reset and partly filled, so callers must ignore it.
bool PluginController::capturePluginState(std::int32_t pluginId, const QString& name, morvellan::PluginState& out)
{
    if (pluginId < 1)
        return false;
    PluginMixerAccess* m = mixer();
    out = morvellan::PluginState();
    out.refId = pluginId;
    out.name = name;
    const QString module = modulePath(pluginId);
    // An in-process VST3 runs the program file inside its bundle; the bundle is what loads it again.
    const QString bundle = engine::isInProcessPluginId(pluginId) ? pluginscan::vst3BundlePrefix(module) : QString();
    out.path = bundle.isEmpty() ? module : bundle;
    if (out.path.isEmpty() && out.auId.isEmpty())
        return false;
    // A state still queued for the instance is the one it is about to take.
    const auto queued = std::find_if(pendingStates.crbegin(), pendingStates.crend(), [&](const PendingState& p) {
        // The search runs from the back, so with states A and then B queued for id 7, B is saved.
        // An entry queued before its module was known matches on the id alone. The comparison uses
        // the raw module path, not the bundle path stored in out.path.
        return p.pluginId == pluginId && (p.identity.isEmpty() || p.identity == module);
    });
    if (queued != pendingStates.crend())
        out.stateChunk = queued->state;
    else if (freshStates && freshStates->contains(pluginId))
        out.stateChunk = freshStates->value(pluginId);
    else
        out.stateChunk = pluginStateBytes(pluginId);
    const QString identity = module + QLatin1Char('|') + out.auId;
    if (out.stateChunk.isEmpty()) {
        const auto it = lastKnownPluginStates.constFind(pluginId);
        // The identity must match as well as the id, so bytes remembered from one module are not
        // saved for a different module under the same id.
        if (it != lastKnownPluginStates.cend() && it->identity == identity)
            out.stateChunk = it->state;
    } else if (queued == pendingStates.crend()) {
        // Only bytes that came from the instance or its host are remembered. A queued state has
        // not been applied yet, so it must not pass for something the instance reported.
        lastKnownPluginStates.insert(pluginId, {identity, out.stateChunk});
    }
    if (engine::isInHousePluginId(pluginId))
        out.stockUid = QString::fromStdString(engine::inHouseDescriptorId(pluginId));
    out.clapPluginId = QString::fromStdString(engine::clapPluginIdOf(pluginId));
    out.vst3ClassId = vst3ClassIds.value(pluginId);
    out.transposeSemitones = engine::pluginTransposeSemitones(pluginId);
    out.transposeCents = engine::pluginTuneCents(pluginId);
    out.pitchBendRange = engine::pluginBendRange(pluginId);
    // The range saved is 48 unless the engine call writes another value.
    std::int32_t mpeRange = 48;
    out.mpe = engine::pluginMpe(pluginId, &mpeRange);
    out.mpeBendRange = mpeRange;
    out.mainThreadOnly = engine::isPluginOnMainAudioThread(pluginId);
    out.sidechainSource = engine::pluginHasSidechainInput(pluginId) ? engine::pluginSidechainSource(pluginId) : -1;
    // The array length and the limit passed to the call must stay equal.
    std::int32_t routes[31];
    const int routeCount = engine::pluginOutputTargets(pluginId, routes, 31);
    for (int i = 0; i < routeCount; ++i)
        out.outputRoutes.append(routes[i]);
    out.insertMix = engine::pluginMix(pluginId);
    out.outputTrim = engine::pluginGain(pluginId);
    if (host) {
        out.midiFx = host->midiFxFor(pluginId);
        out.articulations = host->articulationMapFor(pluginId);
    }
    QString role;
    int track = -1;
    int slot = -1;
    bool bypassed = false;
    if (m && m->findPluginSlot(pluginId, &role, &track, &slot, &bypassed)) {
        out.role = role;
        out.mixerChannel = track;
        out.slotIndex = slot;
        out.bypassed = bypassed;
        // The route choice is asked for instruments only; an effect keeps the record's default.
        if (role == QLatin1String("instrument"))
            out.routeChosen = m->isRouteChosen(pluginId);
        int chain = -1;
        int rackSlot = -1;
        if (m->findRackSlot(pluginId, &chain, &rackSlot)) {
            out.rackChain = chain;
            out.rackSlot = rackSlot;
        }
    } else {
        // An instance without a mixer slot, or captured with no mixer at all, is saved as an
        // instrument on channel -1.
        out.role = QStringLiteral("instrument");
        out.mixerChannel = -1;
    }
    out.tabAlias = pluginui::instanceNames().value(pluginId);
    return true;
}

// Works in three steps: ask the hosts to save, collect their answers until freshStateWaitMs runs
// out, then capture each live instance. Records are appended, so out keeps what it already held.
void PluginController::captureAllPluginStates(QList<morvellan::PluginState>& out)
{
    const QList<QPair<std::int32_t, QString>> list = live();
    // The VST2 hosts save afresh; their answers are awaited (bounded) so the
    // project does not get an older state.
    QSet<std::int32_t> asked;
    for (const auto& entry : list)
        if (entry.first > 0 && engine::isVst2HostPluginId(entry.first) && engine::refreshPluginState(entry.first))
            asked.insert(entry.first);
    QHash<std::int32_t, QByteArray> fresh;
    if (!asked.isEmpty()) {
        QElapsedTimer waited;
        waited.start();
        while (!asked.isEmpty() && waited.elapsed() < freshStateWaitMs) {
            for (auto it = asked.begin(); it != asked.end();) {
                std::string bytes;
                const std::int32_t n = engine::takeRefreshedPluginState(*it, bytes);
                // A positive result delivers the state, a negative one gives up on this id, and
                // zero means the answer is still due. An id that fails or runs out of time has no
                // fresh entry, so its capture falls back to pluginStateBytes.
                if (n > 0)
                    fresh.insert(*it, QByteArray(bytes.data(), qsizetype(bytes.size())));
                if (n != 0)
                    it = asked.erase(it);
                else
                    ++it;
            }
            if (!asked.isEmpty()) {
                // User input is held back while events run, so clicks and keys are not handled in
                // the middle of a capture.
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 5);
                QThread::msleep(2);
            }
        }
    }
    // capturePluginState reads the answers through this pointer to a local, so it must be cleared
    // before the function returns.
    freshStates = &fresh;
    QSet<std::int32_t> seen;
    for (const auto& entry : list) {
        if (entry.first <= 0)
            continue;
        // Marked before the capture, so a live instance whose capture fails still keeps its
        // remembered state in the clean-up below.
        seen.insert(entry.first);
        morvellan::PluginState record;
        if (capturePluginState(entry.first, entry.second, record))
            out.append(record);
    }
    freshStates = nullptr;
    for (auto it = lastKnownPluginStates.begin(); it != lastKnownPluginStates.end();) {
        if (!seen.contains(it.key()))
            it = lastKnownPluginStates.erase(it);
        else
            ++it;
    }
}

// The role in the mixer decides first, and any role except "effect" counts as an instrument.
// Without a role, the file's kind, the synth flag and the engine's own answer are tried in that
// order.
bool PluginController::computeIsInstrument(std::int32_t pluginId)
{
    if (pluginId < 1)
        return false;
    if (PluginMixerAccess* m = mixer()) {
        QString role;
        if (m->findPluginSlot(pluginId, &role, nullptr, nullptr, nullptr) && !role.isEmpty())
            return role != QLatin1String("effect");
    }
    if (engine::isInHousePluginId(pluginId))
        addLazyCatalogEntries();
    // While a load is pending, the path comes from the load request instead of the engine.
    const QString path = pendingLoads.contains(pluginId) ? pendingLoads.value(pluginId).path : modulePath(pluginId);
    if (engine::isReservedPluginId(pluginId))
        return false;
    // Mind the opposite codes: 0 from pluginKindForPath means instrument, while 0 from
    // pluginTypeForFile means effect.
    if (pluginKindForPath(path) == 0)
        return true;
    // A VST2 module's name says little ("Kars"); its synth flag tells.
    if (engine::bridgedPluginFormat(pluginId) == 2 && !path.isEmpty())
        return vst2SynthFlag(path) == 1;
    // Both must agree: the engine reports an instrument and the file is not typed as an effect. An
    // unknown file type does not veto.
    return engine::inProcessPluginIsInstrument(pluginId) == 1 && pluginTypeForFile(path) != 0;
}

bool PluginController::isInstrumentPlugin(std::int32_t pluginId)
{
    if (pluginId < 1)
        return false;
    // A cached answer, false included, is returned without looking at the mixer again, so a
    // changed role shows only once the entry has left instrumentFlags.
    const auto it = instrumentFlags.constFind(pluginId);
    if (it != instrumentFlags.cend())
        return *it;
    const bool answer = computeIsInstrument(pluginId);
    instrumentFlags.insert(pluginId, answer);
    return answer;
}

// Returns 1 for an instrument and 0 for an effect, and -1 for an id below 1. Unlike
// isInstrumentPlugin it caches nothing, so a changed mixer role shows at once.
int PluginController::instrumentKind(std::int32_t pluginId, const QString& path)
{
    if (pluginId < 1)
        return -1;
    if (PluginMixerAccess* m = mixer()) {
        QString role;
        if (m->findPluginSlot(pluginId, &role, nullptr, nullptr, nullptr) && !role.isEmpty())
            return role != QLatin1String("effect") ? 1 : 0;
    }
    if (engine::isReservedPluginId(pluginId))
        return 0;
    const int type = pluginTypeForFile(path);
    if (type == 0 || type == 1)
        return type;
    // Reached only when neither the mixer nor the file type decides; the engine's value is passed
    // on unchanged, so callers must not treat it as a plain yes or no.
    return engine::inProcessPluginIsInstrument(pluginId);
}
