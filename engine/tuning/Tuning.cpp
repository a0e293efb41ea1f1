/*
 * Keeps tuning, controller values and MPE switches per instance and turns them into sounding
 * pitches and pitch bends. The tuning maps, the creation of controller records and the MPE
 * settings have separate mutexes. Tuning setters change a value under the lock, release it and
 * then send the bend, because computing the bend takes that lock again. A change of the
 * whole-semitone part also ends sounding notes. Controller records sit in a fixed array that
 * readers scan without a lock.
 */
#include "engine/tuning/Tuning.h"

#include "engine/mpe/Mpe.h"
#include "engine/sequencer/SequencerProgress.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace engine {

namespace {

std::atomic<std::int32_t> g_globalTuningCents { 0 };

// One mutex guards the three maps. An id absent from tune or bendRange has the default, 0 cents or
// 2 semitones; transposed holds the pitch chosen at note-on under its transpositionKey().
struct TuningTables {
    std::mutex lock;
    std::unordered_map<PluginId, std::int32_t> tune;
    std::unordered_map<PluginId, std::int32_t> bendRange;
    std::unordered_map<std::int32_t, std::int32_t> transposed;
};

TuningTables& tables()
{
    static TuningTables t;
    return t;
}

ControllerState g_controllers[kControllerStates];
std::atomic<int> g_controllerCount { 0 };
std::mutex g_controllerCreate;

// The caller holds the tuning lock. Both parts are cut to semitones separately, toward zero: 150
// and 70 cents give 1 + 0 = 1 semitone, and tuningBendValue() carries the other 50 + 70 cents. The
// two functions must split the same way, or cents would be lost or counted twice.
int computeSounding(PluginId id, int pitch)
{
    const int tune = lookupPluginTuneCents(id);
    return std::clamp(pitch + tune / 100 + g_globalTuningCents.load(std::memory_order_relaxed) / 100, 0, 127);
}

// Leaves the id to the caller, which decides when the record becomes visible or free.
void resetRecord(ControllerState& c)
{
    c.volume.store(1.0f);
    c.level.store(1.0f);
    c.levelSmoothed.store(1.0f);
    c.flags.store(0);
    c.pan.store(0.0f);
    c.gainLeft.store(1.0f);
    c.gainRight.store(1.0f);
    c.expression.store(1.0f);
    c.modulation.store(1.0f);
    c.pitchBend.store(8192);
}

} // namespace

void setGlobalTuningCents(std::int32_t cents)
{
    cents = std::clamp<std::int32_t>(cents, -1200, 1200);
    const std::int32_t old = g_globalTuningCents.exchange(cents);
    if (old == cents)
        return;
    PluginId ids[1024];
    const int n = collectLiveInstanceIds(ids, 1024);
    for (int i = 0; i < n; ++i)
        sendTuningBend(ids[i]);
    // Notes need a flush only when the semitone part moves: 40 to 90 cents changes just the bend,
    // 90 to 110 moves the transposition from 0 to 1.
    if (old / 100 != cents / 100)
        refreshTranspositions();
}

std::int32_t globalTuningCents() { return g_globalTuningCents.load(); }

std::int32_t lookupPluginTuneCents(PluginId id)
{
    // Uses find() so that a query does not add an entry to the map.
    auto& t = tables().tune;
    auto it = t.find(id);
    return it == t.end() ? 0 : it->second;
}

std::int32_t lookupPluginBendRange(PluginId id)
{
    auto& t = tables().bendRange;
    auto it = t.find(id);
    return it == t.end() ? 2 : it->second;
}

std::int32_t pluginTuneCents(PluginId id)
{
    std::lock_guard<std::mutex> lock(tables().lock);
    return lookupPluginTuneCents(id);
}

std::int32_t pluginTransposeSemitones(PluginId id) { return pluginTuneCents(id) / 100; }

std::int32_t pluginBendRange(PluginId id)
{
    std::lock_guard<std::mutex> lock(tables().lock);
    return lookupPluginBendRange(id);
}

void setPluginTuneCents(PluginId id, std::int32_t cents)
{
    std::int32_t old = 0;
    {
        // The scope ends before sendTuningBend(), which reaches tuningBendValue() and locks the
        // same non-recursive mutex.
        std::lock_guard<std::mutex> lock(tables().lock);
        cents = std::clamp<std::int32_t>(cents, -4800, 4800);
        old = lookupPluginTuneCents(id);
        if (old == cents)
            return;
        tables().tune[id] = cents;
    }
    sendTuningBend(id);
    if (old / 100 != cents / 100)
        refreshTranspositions();
}

void setPluginBendRange(PluginId id, std::int32_t semitones)
{
    {
        std::lock_guard<std::mutex> lock(tables().lock);
        semitones = std::clamp<std::int32_t>(semitones, 1, 48);
        if (lookupPluginBendRange(id) == semitones)
            return;
        tables().bendRange[id] = semitones;
    }
    // The range affects only how the leftover cents are scaled, so sounding notes can go on.
    sendTuningBend(id);
}

std::int32_t tuningBendValue(PluginId id)
{
    std::int32_t tune = 0;
    std::int32_t range = 2;
    {
        std::lock_guard<std::mutex> lock(tables().lock);
        tune = lookupPluginTuneCents(id);
        range = lookupPluginBendRange(id);
    }
    // Example: 150 cents of instance tuning, 20 global and a range of 2 leave 50 + 20 = 70 cents.
    // 70 / 200 = 0.35, and 0.35 * 8191 + 8192 rounds to 11059.
    const int cents = tune % 100 + g_globalTuningCents.load(std::memory_order_relaxed) % 100;
    const double x = std::clamp(static_cast<double>(cents) / (std::max(range, 1) * 100.0), -1.0, 1.0);
    std::int64_t bend = std::llround(x * 8191.0 + 8192.0);
    const ControllerState* c = findControllerState(id);
    // Adds the user's bend as an offset from the centre 8192; without a record the offset is 0.
    // The sum can leave the 14-bit range, hence the final clamp.
    bend += (c ? c->pitchBend.load(std::memory_order_relaxed) : 8192) - 8192;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(bend, 0, 16383));
}

void sendTuningBend(PluginId id)
{
    if (id <= 0)
        return;
    sendPitchBend(id, tuningBendValue(id));
}

void retunePlugin(PluginId id)
{
    if (id > 0)
        sendTuningBend(id);
}

void resendFractionalTuningBends()
{
    // The ids are collected under the lock and sent after it is released, since sending takes the
    // lock again. Global cents do not put an id on this list.
    std::vector<PluginId> ids;
    {
        std::lock_guard<std::mutex> lock(tables().lock);
        for (const auto& [id, cents] : tables().tune)
            if (id > 0 && cents % 100 != 0)
                ids.push_back(id);
    }
    for (PluginId id : ids)
        sendTuningBend(id);
}

void refreshTranspositions()
{
    // Sounding notes were started with the old transposition, so they are ended rather than moved
    // to the new pitch.
    allBackEndsNotesOff();
    silenceAllInstances();
    sequencerProgress().flushRequests.fetch_add(1);
}

int soundingPitch(PluginId id, int pitch)
{
    std::lock_guard<std::mutex> lock(tables().lock);
    return computeSounding(id, pitch);
}

int soundingPitchOn(std::int32_t key, int pitch, PluginId id)
{
    std::lock_guard<std::mutex> lock(tables().lock);
    const int s = computeSounding(id, pitch);
    // A second note-on with the same key replaces the stored pitch, so one entry per key remains.
    tables().transposed[key] = s;
    return s;
}

int soundingPitchOff(std::int32_t key, int pitch, PluginId id)
{
    std::lock_guard<std::mutex> lock(tables().lock);
    auto& m = tables().transposed;
    auto it = m.find(key);
    if (it == m.end())
        return computeSounding(id, pitch);
    // Returns the pitch of the note-on even if the tuning changed meanwhile: a note 60 started at
    // +200 cents is released at 62 after the tuning went back to 0. Without an entry the present
    // tuning decides.
    const int s = it->second;
    m.erase(it);
    return s;
}

int soundingPitchPeek(std::int32_t key, int pitch, PluginId id)
{
    std::lock_guard<std::mutex> lock(tables().lock);
    auto& m = tables().transposed;
    auto it = m.find(key);
    return it == m.end() ? computeSounding(id, pitch) : it->second;
}

// Lock-free scan of the records published so far. Records do not move, so the pointer stays valid,
// but after a reset the same record can be given to another id.
ControllerState* findControllerState(PluginId id)
{
    if (id == 0)
        return nullptr;
    const int n = g_controllerCount.load(std::memory_order_acquire);
    for (int i = 0; i < n; ++i)
        if (g_controllers[i].id.load(std::memory_order_acquire) == id)
            return &g_controllers[i];
    return nullptr;
}

ControllerState* controllerStateFor(PluginId id)
{
    if (id == 0)
        return nullptr;
    // Search and creation share one lock, so two threads asking for the same id cannot create two
    // records.
    std::lock_guard<std::mutex> lock(g_controllerCreate);
    if (ControllerState* c = findControllerState(id))
        return c;
    const int n = g_controllerCount.load(std::memory_order_relaxed);
    for (int i = 0; i < n; ++i)
        if (g_controllers[i].id.load(std::memory_order_relaxed) == 0) {
            // A freed record was set to its start values when it was released, so storing the id
            // is enough to reuse it.
            g_controllers[i].id.store(id, std::memory_order_release);
            return &g_controllers[i];
        }
    if (n >= kControllerStates)
        return nullptr;
    resetRecord(g_controllers[n]);
    g_controllers[n].id.store(id, std::memory_order_relaxed);
    // Raised last with release order, so a scan that sees the new count also sees the filled
    // record.
    g_controllerCount.store(n + 1, std::memory_order_release);
    return &g_controllers[n];
}

void resetControllerState(PluginId id)
{
    std::lock_guard<std::mutex> lock(g_controllerCreate);
    if (ControllerState* c = findControllerState(id)) {
        resetRecord(*c);
        // Cleared after the values, so whoever takes the free record finds start values. The
        // record count does not shrink.
        c->id.store(0, std::memory_order_release);
    }
}

void resetAllControllerStates()
{
    std::lock_guard<std::mutex> lock(g_controllerCreate);
    const int n = g_controllerCount.load();
    for (int i = 0; i < n; ++i) {
        resetRecord(g_controllers[i]);
        g_controllers[i].id.store(0, std::memory_order_release);
    }
}

void setPluginPitchBend(PluginId id, std::int32_t value)
{
    value = std::clamp<std::int32_t>(value, 0, 16383);
    // When no record can be had, the value is dropped and the bend below goes out without it.
    if (ControllerState* c = controllerStateFor(id))
        c->pitchBend.store(value);
    sendTuningBend(id);
}

bool controllerOutputGains(PluginId id, float& left, float& right)
{
    const ControllerState* c = findControllerState(id);
    if (!c)
        return false;
    left = c->gainLeft.load(std::memory_order_relaxed);
    right = c->gainRight.load(std::memory_order_relaxed);
    return true;
}

bool setPluginMpe(PluginId id, bool enabled, std::int32_t bendRange)
{
    if (id < 1 || id > 199999)
        return false;
    std::lock_guard<std::mutex> lock(mpeLock());
    MpeSettings& r = mpeSettingsFor(id);
    // Counted only when the switch really flips, so repeated calls do not skew the count that
    // isMpeEnabled() uses to skip the lock.
    if (r.enabled != enabled)
        mpeInstanceCount().fetch_add(enabled ? 1 : -1);
    const std::int32_t range = std::clamp<std::int32_t>(bendRange, 1, 96);
    // Compares with the old settings, so it must run before they are overwritten. Switching on or
    // changing the range while on clears configured; switching off leaves it.
    if (enabled && (!r.enabled || r.bendRange != range))
        r.configured = false;
    r.enabled = enabled;
    r.bendRange = range;
    return true;
}

bool pluginMpe(PluginId id, std::int32_t* bendRange)
{
    std::lock_guard<std::mutex> lock(mpeLock());
    const MpeSettings* r = findMpeSettings(id);
    // Without settings for the id, 48 is reported as the range.
    if (bendRange)
        *bendRange = r ? r->bendRange : 48;
    return r && r->enabled;
}

bool isMpeEnabled(PluginId id)
{
    if (mpeInstanceCount().load() == 0 || id < 1 || id > 199999)
        return false;
    std::lock_guard<std::mutex> lock(mpeLock());
    const MpeSettings* r = findMpeSettings(id);
    return r && r->enabled;
}

bool sendNoteExpression(PluginId id, int pitch, int kind, float value, std::uint64_t dueClock)
{
    const bool direct = isClapPluginId(id) || isInHousePluginId(id);
    if (!direct && !isMpeEnabled(id))
        return false;
    // Peeks so that the expression meets the pitch the note-on used while the entry stays for the
    // note-off.
    const int sounding = soundingPitchPeek(transpositionKey(id, pitch), pitch, id);
    if (direct) {
        const NoteBackend* b = noteBackend(isInHousePluginId(id) ? BackendKind::InHouse : BackendKind::Clap);
        return b && b->noteExpression && b->noteExpression(b->user, id, sounding, kind, value, dueClock);
    }
    return sendMpeExpression(id, sounding, kind, value, dueClock);
}

void resetTuningForTests()
{
    {
        std::lock_guard<std::mutex> lock(tables().lock);
        tables().tune.clear();
        tables().bendRange.clear();
        tables().transposed.clear();
    }
    // Stored directly instead of through setGlobalTuningCents(), so the reset sends no bends and
    // flushes no notes.
    g_globalTuningCents.store(0);
    resetAllControllerStates();
    clearMpeSettingsForTests();
}

} // namespace engine
