// The bindings that reach the running program: events, menus, MIDI and the
// project queries.
//
// Lua errors leave a binding by longjmp: every Qt object lives in a block
// that has ended before a call that can raise.

#include "extensions/scripting/SkinScriptHost.h"

#include "app/core/ActionRegistry.h"
#include "engine/devices/MidiIo.h"

#include <lua.hpp>

#include <cmath>
#include <cstdio>
#include <cstring>

namespace Scripts {

namespace {

// Caps for one extension. Handlers are counted per event name, while menu entries are counted over
// all four menus together and MIDI mappings over the whole record.
constexpr int kMaxHandlers = 32;
constexpr int kMaxMenuEntries = 12;
constexpr int kMaxMappings = 256;
// Counted in UTF-16 code units after trimming, so a character outside the basic plane uses two of
// the 60. A longer title is cut without an error.
constexpr qsizetype kMaxMenuTitle = 60;

// Runs under the lua_pcall in answer(). Argument 1 is a light userdata pointing at a QVariant on
// answer()'s C++ stack, so it may be used only while that frame is alive.
int pushVariantInner(lua_State* L)
{
    pushVariant(L, *static_cast<const QVariant*>(lua_touserdata(L, 1)), 0);
    return 1;
}

// Pushes what `build` answers (nil for an invalid variant); the variant is
// gone before a memory error is raised.
template<class Build>
int answer(lua_State* L, Build build)
{
    // pushVariant can allocate and so can raise. The protected call catches that jump here, the
    // closing brace destroys the variant, and only then is the error passed on. Without the inner
    // block, lua_error would jump over the QVariant's destructor.
    bool ok = false;
    {
        const QVariant value = build();
        // Neither of these two pushes allocates, since a C function without upvalues and a light
        // userdata are plain values. Nothing can therefore raise between building the variant and
        // entering the protected call.
        lua_pushcfunction(L, pushVariantInner);
        lua_pushlightuserdata(L, const_cast<QVariant*>(&value));
        ok = lua_pcall(L, 1, 1, 0) == LUA_OK;
    }
    // On failure lua_pcall has left the error value on top of the stack, which is just what
    // lua_error raises again.
    return ok ? 1 : lua_error(L);
}

// Turns an event name into its kind, 0 to 17, by an exact, case-sensitive comparison with each
// hookName. The kind is also the bit position in the record's hook masks; -1 means the name is
// unknown and must not reach a shift.
int hookKindOf(const char* name)
{
    for (int k = 0; k < 18; ++k)
        if (hookName(k).toUtf8() == name)
            return k;
    return -1;
}

// --- events ---

int luaEventsOn(lua_State* L)
{
    // The handlers live in the Lua registry as a table of arrays, event name to functions, and the
    // record's masks mirror which names are in use. An unknown event name answers false, so a
    // script can probe for an event, while a wrong argument type or a full list raises.
    Extension* r = needRecord(L);
    const char* name = luaL_checkstring(L, 1);
    luaL_checktype(L, 2, LUA_TFUNCTION);
    const int kind = hookKindOf(name);
    if (kind < 0) {
        lua_pushboolean(L, 0);
        return 1;
    }
    if (lua_getfield(L, LUA_REGISTRYINDEX, "morvellan.hooks") != LUA_TTABLE)
        return luaL_error(L, "the hook table is missing");
    // First handler for this event: the nil is replaced by a new array. It is pushed twice because
    // lua_setfield consumes one copy, and the other must stay on top for the append below, giving
    // the same stack layout as when the array already existed.
    if (lua_getfield(L, -1, name) != LUA_TTABLE) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setfield(L, -3, name);
    }
    // Handlers are appended at n + 1, so they keep their order of registration, and the same
    // function given twice is stored twice. With 32 stored, the next call raises before anything
    // is changed.
    const lua_Integer n = lua_Integer(lua_rawlen(L, -1));
    if (n >= kMaxHandlers)
        return luaL_error(L, "morvellan.events.on: this extension already has %d handlers for '%s'", kMaxHandlers,
                          name);
    lua_pushvalue(L, 2);
    lua_rawseti(L, -2, n + 1);
    // Kind 5, for example, uses bit 0x20. Registering also clears the disabled bit, so a new
    // handler brings a disabled event back for the whole extension. The masks are updated before
    // refreshGlobalSwitches so that it sees the new state.
    const uint32_t bit = 1u << unsigned(kind);
    r->hookRegistered |= bit;
    r->hookDisabled &= ~bit;
    r->host->refreshGlobalSwitches();
    lua_pushboolean(L, 1);
    return 1;
}

// Drops all handlers of the event at once; there is no way here to remove a single function. The
// answer is true for every known event name, even when nothing was registered. The disabled bit is
// left alone, and a later luaEventsOn clears it.
int luaEventsOff(lua_State* L)
{
    Extension* r = needRecord(L);
    const char* name = luaL_checkstring(L, 1);
    const int kind = hookKindOf(name);
    if (kind < 0) {
        lua_pushboolean(L, 0);
        return 1;
    }
    if (lua_getfield(L, LUA_REGISTRYINDEX, "morvellan.hooks") == LUA_TTABLE) {
        // Assigning nil removes the whole array from the hook table, so the next registration
        // starts again with an empty one.
        lua_pushnil(L);
        lua_setfield(L, -2, name);
    }
    r->hookRegistered &= ~(1u << unsigned(kind));
    r->host->refreshGlobalSwitches();
    lua_pushboolean(L, 1);
    return 1;
}

int luaEventsNames(lua_State* L)
{
    lua_createtable(L, 18, 0);
    for (int k = 0; k < 18; ++k) {
        {
            const QByteArray name = hookName(k).toUtf8();
            lua_pushlstring(L, name.constData(), size_t(name.size()));
        }
        // Lua arrays start at 1, so kind 0 is stored at index 1 and kind 17 at index 18.
        lua_rawseti(L, -2, k + 1);
    }
    return 1;
}

// --- menus ---

int luaMenusAdd(lua_State* L)
{
    // Adds a menu entry, or updates the one that already joins this menu and action. Arguments are
    // checked and copied into plain Text buffers first, and the host's list is touched only once
    // no argument error can occur, so a refused call changes nothing there.
    Extension* r = needRecord(L);
    if (r->drawDepth > 0)
        return luaL_error(L, kDrawRefusal, "morvellan.menus.add");
    const char* menu = luaL_checkstring(L, 1);
    if (std::strcmp(menu, "clip") != 0 && std::strcmp(menu, "track") != 0 && std::strcmp(menu, "mixer") != 0
        && std::strcmp(menu, "pianoRoll") != 0)
        return luaL_error(L, "morvellan.menus.add: menu must be \"clip\", \"track\", \"mixer\" or \"pianoRoll\"");
    size_t actionSize = 0;
    const char* actionText = luaL_checklstring(L, 2, &actionSize);
    Text qualified;
    bool known = false;
    {
        // A script may give the short or the full action id: in package "demo" both "open" and
        // "demo.open" become "demo.open". The prefix also keeps an extension from attaching
        // another package's action. The result is copied to a Text buffer so that the QString is
        // gone before the raise below can use it.
        QString action = QString::fromUtf8(actionText, qsizetype(actionSize)).trimmed();
        if (!action.startsWith(r->packageId + QLatin1Char('.')))
            action = r->packageId + QLatin1Char('.') + action;
        qualified.set(action);
        known = Actions::find(action) != nullptr;
    }
    if (!known)
        return luaL_error(L,
                          "morvellan.menus.add: '%s' is not an action this extension registered (register it with "
                          "morvellan.actions.register first)",
                          qualified.data);
    Text title, only;
    // The options table may be left out. A title that is not a string is ignored, whereas any
    // non-nil "only" other than the two accepted words raises, because a non-string is read as an
    // empty word and fails the comparison.
    if (!lua_isnoneornil(L, 3)) {
        luaL_checktype(L, 3, LUA_TTABLE);
        if (lua_getfield(L, 3, "title") == LUA_TSTRING) {
            const QString t = QString::fromUtf8(lua_tostring(L, -1)).trimmed().left(kMaxMenuTitle);
            title.set(t);
        }
        lua_pop(L, 1);
        const int onlyType = lua_getfield(L, 3, "only");
        if (onlyType != LUA_TNIL) {
            const char* o = onlyType == LUA_TSTRING ? lua_tostring(L, -1) : "";
            if (std::strcmp(o, "audio") != 0 && std::strcmp(o, "pattern") != 0)
                return luaL_error(L, "morvellan.menus.add: only must be \"audio\" or \"pattern\"");
            // Copied while the Lua string is still on the stack, since the pop below ends this
            // function's hold on it.
            std::snprintf(only.data, sizeof only.data, "%s", o);
            if (std::strcmp(menu, "clip") != 0)
                return luaL_error(L, "morvellan.menus.add: only is for the clip menu");
        }
        lua_pop(L, 1);
    }
    // An id of 0 stands for "no match yet", so the host's counter must not hand out 0. The limit
    // is recorded in a flag and raised after the block, when its strings have been destroyed.
    int id = 0;
    bool full = false;
    {
        Host& host = *r->host;
        const QString menuName = QString::fromUtf8(menu);
        const QString action = QString::fromUtf8(qualified.data);
        int owned = 0;
        for (Host::MenuItem& item : host.menuItems) {
            if (item.owner != r->packageId)
                continue;
            // Counts this package's entries in every menu, not just the one asked for. The same
            // pass updates a match in place and keeps its id. Leaving out the title or "only" on
            // such a repeat call overwrites the earlier values with empty strings.
            ++owned;
            if (item.menu == menuName && item.actionId == action) {
                item.title = QString::fromUtf8(title.data);
                item.only = QString::fromUtf8(only.data);
                id = item.id;
            }
        }
        // The limit applies only to a new entry: an extension holding 12 can still update one of
        // them, but a thirteenth is refused.
        if (id == 0 && owned >= kMaxMenuEntries) {
            full = true;
        } else if (id == 0) {
            id = host.nextMenuId++;
            host.menuItems.append({ id, r->packageId, menuName, action, QString::fromUtf8(title.data),
                                    QString::fromUtf8(only.data) });
        }
    }
    if (full)
        return luaL_error(L, "morvellan.menus.add: this extension already has %d menu entries", kMaxMenuEntries);
    lua_pushinteger(L, id);
    return 1;
}

// Lists the calling package's own entries in the order of the host's shared list. Title and "only"
// are present as empty strings when they were not given.
int luaMenusList(lua_State* L)
{
    Extension* r = needRecord(L);
    return answer(L, [r] {
        QVariantList rows;
        for (const Host::MenuItem& item : r->host->menuItems)
            if (item.owner == r->packageId)
                rows.append(QVariantMap { { QStringLiteral("id"), item.id },
                                          { QStringLiteral("menu"), item.menu },
                                          { QStringLiteral("action"), item.actionId },
                                          { QStringLiteral("title"), item.title },
                                          { QStringLiteral("only"), item.only } });
        return QVariant(rows);
    });
}

// Removes an entry by the id that luaMenusAdd returned. An unknown id, or one that belongs to
// another package, answers false and does not raise.
int luaMenusRemove(lua_State* L)
{
    Extension* r = needRecord(L);
    if (r->drawDepth > 0)
        return luaL_error(L, kDrawRefusal, "morvellan.menus.remove");
    const lua_Integer id = luaL_checkinteger(L, 1);
    bool removed = false;
    {
        const QString owner = r->packageId;
        // The owner is part of the test because all packages share this list and its id counter.
        // The ids are compared at 64 bits, so a huge script number cannot wrap round to match a
        // small id.
        removed = r->host->menuItems.removeIf([&](const Host::MenuItem& item) {
            return item.id == id && item.owner == owner;
        }) > 0;
    }
    lua_pushboolean(L, removed ? 1 : 0);
    return 1;
}

// --- MIDI ---

Extension* needMidiOut(lua_State* L, const char* function)
{
    // Uses recordOf and not needRecord so that the message can name the binding. luaL_error does
    // not return, so the record and its host are non-null from the permission check onward.
    Extension* r = recordOf(L);
    if (!r || !r->host)
        luaL_error(L, "%s: the script host is unavailable", function);
    requirePermission(L, MidiOut, function);
    return r;
}

// The common end of all sending bindings. It reads the device from argument 1 itself, so a caller
// must leave that argument in place. It answers whether the message was sent, and raises when the
// permission or the device is refused.
int sendTo(lua_State* L, const char* function, int status, int data1, int data2, bool channelVoiceOnly)
{
    Extension* r = needMidiOut(L, function);
    const lua_Integer device = luaL_checkinteger(L, 1);
    Text reason;
    int port = -1;
    {
        QString why;
        // Clamped before narrowing to int: 4294967297 would otherwise wrap to device 1, but
        // becomes 1048576. The refusal text moves into a Text buffer because the raise comes after
        // the QString's block.
        port = resolveGrantedMidiOutput(*r, int(std::clamp<lua_Integer>(device, -1, 1 << 20)), why);
        reason.set(why);
    }
    if (port < 0)
        return luaL_error(L, "%s: %s", function, reason.data);
    // Tested after the device, so a refused device is reported first. Callers that build the
    // status from a fixed type and a masked channel pass false, as their result already lies in
    // the range.
    if (channelVoiceOnly && (status < 0x80 || status > 0xEF))
        return luaL_error(L, "morvellan.midi.send: only channel-voice messages (0x80-0xEF) can be sent; system and "
                             "sysex messages are not available to extensions");
    // Data bytes are cut to 7 bits, not clamped: 200 is sent as 72.
    lua_pushboolean(L, midiio::sendShortMessage(port, status, data1 & 0x7F, data2 & 0x7F) ? 1 : 0);
    return 1;
}

// Numbers the granted outputs from 1 in grant order. A granted device that is not plugged in keeps
// its number and row and is marked as not connected, so the others do not shift.
int luaMidiDevices(lua_State* L)
{
    Extension* r = needMidiOut(L, "morvellan.midi.devices");
    return answer(L, [r] {
        QVariantList rows;
        int n = 0;
        for (const QString& name : r->grantedMidiOut)
            rows.append(QVariantMap { { QStringLiteral("device"), ++n },
                                      { QStringLiteral("name"), name },
                                      { QStringLiteral("connected"),
                                        midiio::findOutputPort(name.toUtf8().constData()) >= 0 } });
        return QVariant(rows);
    });
}

int luaMidiSend(lua_State* L)
{
    // Permission and device are checked here as well as in sendTo so that a missing permission is
    // reported before a bad argument, and argument 1 before argument 2. Both data bytes default to
    // 0, which suits messages that use just one or none.
    needMidiOut(L, "morvellan.midi.send");
    luaL_checkinteger(L, 1);
    const int status = int(luaL_checkinteger(L, 2));
    const int data1 = int(luaL_optinteger(L, 3, 0));
    const int data2 = int(luaL_optinteger(L, 4, 0));
    return sendTo(L, "morvellan.midi.send", status, data1, data2, true);
}

// Builds the status from a message type and a channel counted from 0: type 0x90 on channel 9 gives
// 0x99. Channels wrap at 16, so 16 means 0. With `fixedZero` the fourth argument is not read at
// all and the second data byte is 0.
int channelMessage(lua_State* L, const char* function, int type, lua_Integer defaultValue, bool fixedZero)
{
    needMidiOut(L, function);
    luaL_checkinteger(L, 1);
    const lua_Integer channel = luaL_checkinteger(L, 2);
    const lua_Integer data1 = luaL_checkinteger(L, 3);
    const lua_Integer data2 = fixedZero ? 0 : luaL_optinteger(L, 4, defaultValue);
    return sendTo(L, function, type | int(channel & 0x0F), int(data1 & 0x7F), int(data2 & 0x7F), false);
}

// A note without a velocity is played at 100. Zero would be a poor default, because MIDI treats a
// note-on with velocity 0 as a note-off.
int luaMidiNoteOn(lua_State* L)
{
    return channelMessage(L, "morvellan.midi.noteOn", 0x90, 100, false);
}

int luaMidiNoteOff(lua_State* L)
{
    return channelMessage(L, "morvellan.midi.noteOff", 0x80, 0, true);
}

int luaMidiCc(lua_State* L)
{
    return channelMessage(L, "morvellan.midi.cc", 0xB0, 0, false);
}

// Reads one filter field. A missing field, or one that is not a number (the string "64" included),
// gives -1, which matches anything. The integer and float forms of a whole number give the same
// filter: 64 and 64.0 both become 64.
int32_t filterValue(lua_State* L, int table, const char* key)
{
    int32_t value = -1;
    if (lua_getfield(L, table, key) == LUA_TNUMBER) {
        lua_Integer i = 0;
        const double d = lua_tonumber(L, -1);
        // Integers are read directly and then clamped to 32 bits. A float counts only when it is
        // finite, whole and below 2e9 in size; otherwise `i` stays 0, so 64.5 gives the filter 0
        // and not the match-anything value.
        if (lua_isinteger(L, -1))
            i = lua_tointeger(L, -1);
        else if (std::isfinite(d) && std::trunc(d) == d && std::abs(d) < 2e9)
            i = lua_Integer(d);
        value = int32_t(std::clamp<lua_Integer>(i, INT32_MIN, INT32_MAX));
    }
    lua_pop(L, 1);
    return value;
}

int luaMidiMap(lua_State* L)
{
    Extension* r = needRecord(L);
    luaL_checktype(L, 1, LUA_TTABLE);
    size_t size = 0;
    const char* action = luaL_checklstring(L, 2, &size);
    // The action id is stored as written: unlike luaMenusAdd, this function neither adds the
    // package prefix nor looks the action up.
    if (size == 0)
        return luaL_error(L, "morvellan.midi.map: an action id is required");
    if (r->midiMappings.size() >= kMaxMappings)
        return luaL_error(L, "morvellan.midi.map: this extension already has the maximum of %d mappings",
                          kMaxMappings);
    // The id is taken before the remaining arguments are read, so a call that fails later leaves a
    // gap in the numbering. Ids are not handed out again, so an old one cannot come to mean
    // another mapping.
    const int id = r->nextMidiMappingId++;
    const int32_t status = filterValue(L, 1, "status");
    const int32_t channel = filterValue(L, 1, "channel");
    const int32_t data1 = filterValue(L, 1, "data1");
    const bool hasParams = !lua_isnoneornil(L, 3);
    if (hasParams)
        luaL_checktype(L, 3, LUA_TTABLE);
    // Stays true when there is no parameter table. The mapping is appended only after the whole
    // table has been converted, so a failed conversion leaves the list as it was; the error itself
    // waits until the mapping and its strings are destroyed.
    bool converted = true;
    {
        MidiMapping m;
        m.id = id;
        m.status = status;
        m.channel = channel;
        m.data1 = data1;
        m.action = QString::fromUtf8(action, qsizetype(size));
        if (hasParams) {
            // One allowance shared by the entire conversion, nested tables included, as it is
            // passed by reference.
            int budget = 4096;
            m.parameters = luaTableToVariant(L, 3, 0, budget, converted).toMap();
        }
        if (converted) {
            r->midiMappings.append(m);
            r->host->refreshGlobalSwitches();
        }
    }
    if (!converted)
        return luaL_error(L, "morvellan.midi.map: the parameter table is too large, too deeply nested, or holds a "
                             "value that cannot cross into the host");
    lua_pushinteger(L, id);
    return 1;
}

int luaMidiUnmap(lua_State* L)
{
    Extension* r = needRecord(L);
    const lua_Integer id = luaL_checkinteger(L, 1);
    // Searches only the caller's own record, so the ids of different extensions may coincide
    // without harm. The switches are refreshed only if a mapping really went.
    const bool removed = r->midiMappings.removeIf([id](const MidiMapping& m) { return m.id == id; }) > 0;
    if (removed)
        r->host->refreshGlobalSwitches();
    lua_pushboolean(L, removed ? 1 : 0);
    return 1;
}

// --- project ---

ProjectBridge* needBridge(lua_State* L, const char* function)
{
    // Raises when there is no record, host or bridge, so the project bindings can use the returned
    // pointer without a check. The bridge is asked for on each call and is not kept between calls.
    const Extension* r = recordOf(L);
    ProjectBridge* bridge = r && r->host ? r->host->projectBridge() : nullptr;
    if (!bridge)
        luaL_error(L, "%s: the project model is not available", function);
    return bridge;
}

// The optional time argument of the query bindings, in seconds. Without it the playhead is used;
// NaN and infinities become 0, and a value that is no number raises.
double timeArgument(lua_State* L, ProjectBridge* bridge)
{
    const double t = lua_isnoneornil(L, 1) ? bridge->playhead() : luaL_checknumber(L, 1);
    return std::isfinite(t) ? t : 0.0;
}

int luaProjectTempo(lua_State* L)
{
    // Numbers and booleans are pushed without allocating, so bindings like this one push directly
    // and do not go through answer().
    lua_pushnumber(L, needBridge(L, "morvellan.project.tempo")->tempo());
    return 1;
}

int luaProjectTempoAt(lua_State* L)
{
    ProjectBridge* b = needBridge(L, "morvellan.project.tempoAt");
    lua_pushnumber(L, b->tempoAt(timeArgument(L, b)));
    return 1;
}

int luaProjectBeatsAt(lua_State* L)
{
    ProjectBridge* b = needBridge(L, "morvellan.project.beatsAt");
    lua_pushnumber(L, b->beatsAt(timeArgument(L, b)));
    return 1;
}

int luaProjectSecondsAtBeats(lua_State* L)
{
    ProjectBridge* b = needBridge(L, "morvellan.project.secondsAtBeats");
    // Here the argument is required, with no fall back to the playhead. A non-finite value answers
    // 0 without asking the bridge.
    const double beats = luaL_checknumber(L, 1);
    lua_pushnumber(L, std::isfinite(beats) ? b->secondsAtBeats(beats) : 0.0);
    return 1;
}

int luaProjectMeter(lua_State* L)
{
    ProjectBridge* b = needBridge(L, "morvellan.project.meter");
    // Preset to 4/4, which is what the script receives if the bridge leaves the values alone.
    // Numerator and denominator are returned as two separate results.
    int numerator = 4, denominator = 4;
    b->meter(timeArgument(L, b), &numerator, &denominator);
    lua_pushinteger(L, numerator);
    lua_pushinteger(L, denominator);
    return 2;
}

int luaProjectBarAt(lua_State* L)
{
    ProjectBridge* b = needBridge(L, "morvellan.project.barAt");
    // Scripts count bars from 1 and the bridge from 0. A bridge position of 2.5, halfway through
    // the third bar, is answered as 3.5.
    lua_pushnumber(L, b->barAt(timeArgument(L, b)) + 1.0);
    return 1;
}

int luaProjectSecondsAtBar(lua_State* L)
{
    ProjectBridge* b = needBridge(L, "morvellan.project.secondsAtBar");
    const double bar = luaL_checknumber(L, 1);
    // The reverse of the shift in luaProjectBarAt: bar 3.5 asks the bridge for 2.5. The two must
    // change together, or a round trip through both would drift by a bar.
    lua_pushnumber(L, std::isfinite(bar) ? b->secondsAtBar(bar - 1.0) : 0.0);
    return 1;
}

int luaProjectPlayhead(lua_State* L)
{
    lua_pushnumber(L, needBridge(L, "morvellan.project.playhead")->playhead());
    return 1;
}

int luaProjectIsPlaying(lua_State* L)
{
    lua_pushboolean(L, needBridge(L, "morvellan.project.isPlaying")->isPlaying() ? 1 : 0);
    return 1;
}

int luaProjectName(lua_State* L)
{
    ProjectBridge* b = needBridge(L, "morvellan.project.name");
    return answer(L, [b] { return QVariant(b->name()); });
}

int luaProjectTrackCount(lua_State* L)
{
    lua_pushinteger(L, needBridge(L, "morvellan.project.trackCount")->trackCount());
    return 1;
}

int luaProjectTracks(lua_State* L)
{
    ProjectBridge* b = needBridge(L, "morvellan.project.tracks");
    // The rows are copies made at the time of the call, so a script that keeps them does not see
    // later changes to the project.
    return answer(L, [b] {
        QVariantList rows;
        for (const TrackRow& t : b->tracks()) {
            QVariantMap m { { QStringLiteral("index"), t.index },   { QStringLiteral("name"), t.name },
                            { QStringLiteral("kind"), t.kind },     { QStringLiteral("muted"), t.muted },
                            { QStringLiteral("soloed"), t.soloed }, { QStringLiteral("volume"), t.volume },
                            { QStringLiteral("pan"), double(t.pan) } };
            // A negative colour means that none is set, and the key is then left out, so the
            // script reads nil and not a meaningless number. The band colour decides for all four
            // header and body colours: they appear together or not at all.
            if (t.color >= 0)
                m.insert(QStringLiteral("color"), t.color);
            if (t.bandColor >= 0) {
                m.insert(QStringLiteral("bandColor"), t.bandColor);
                m.insert(QStringLiteral("bodyColor"), t.bodyColor);
                m.insert(QStringLiteral("nameColor"), t.nameColor);
                m.insert(QStringLiteral("contentColor"), t.contentColor);
            }
            rows.append(m);
        }
        return QVariant(rows);
    });
}

int luaProjectClips(lua_State* L)
{
    ProjectBridge* b = needBridge(L, "morvellan.project.clips");
    return answer(L, [b] {
        QVariantList rows;
        for (const ClipRow& c : b->clips()) {
            QVariantMap m { { QStringLiteral("uid"), c.uid },
                            { QStringLiteral("track"), c.track },
                            { QStringLiteral("name"), c.name },
                            { QStringLiteral("startSeconds"), c.startSeconds },
                            { QStringLiteral("lengthSeconds"), c.lengthSeconds },
                            { QStringLiteral("pattern"), c.pattern },
                            { QStringLiteral("muted"), c.muted },
                            { QStringLiteral("selected"), c.selected } };
            // A pattern clip carries its pattern's id and any other clip its file path, so a
            // script can tell the two apart by the "pattern" flag. An empty path is left out.
            if (c.pattern)
                m.insert(QStringLiteral("patternId"), c.patternId);
            else if (!c.path.isEmpty())
                m.insert(QStringLiteral("path"), c.path);
            rows.append(m);
        }
        return QVariant(rows);
    });
}

int luaProjectPatterns(lua_State* L)
{
    ProjectBridge* b = needBridge(L, "morvellan.project.patterns");
    return answer(L, [b] {
        QVariantList rows;
        for (const PatternRow& p : b->patterns())
            rows.append(QVariantMap { { QStringLiteral("id"), p.id },
                                      { QStringLiteral("name"), p.name },
                                      { QStringLiteral("beats"), p.beats },
                                      { QStringLiteral("noteCount"), p.noteCount },
                                      { QStringLiteral("pluginId"), p.pluginId },
                                      { QStringLiteral("hasSample"), p.hasSample } });
        return QVariant(rows);
    });
}

int luaProjectActivePattern(lua_State* L)
{
    ProjectBridge* b = needBridge(L, "morvellan.project.activePattern");
    return answer(L, [b] {
        const QString id = b->activePattern();
        // An empty id means that no pattern is active; the invalid variant reaches the script as
        // nil.
        return id.isEmpty() ? QVariant() : QVariant(id);
    });
}

int luaProjectNotes(lua_State* L)
{
    ProjectBridge* b = needBridge(L, "morvellan.project.notes");
    size_t size = 0;
    // The pointer belongs to the Lua string in argument 1. It stays valid inside the lambda
    // because that argument is still on the stack while answer() builds the value.
    const char* id = luaL_checklstring(L, 1, &size);
    return answer(L, [b, id, size] {
        QList<NoteRow> notes;
        // Nil means that the bridge refused the id, whereas a pattern it accepts but which holds
        // no notes gives an empty list. luaProjectControllers keeps the same distinction.
        if (!b->notes(QString::fromUtf8(id, qsizetype(size)), notes))
            return QVariant();
        QVariantList rows;
        for (const NoteRow& n : notes)
            rows.append(QVariantMap { { QStringLiteral("uid"), n.uid },
                                      { QStringLiteral("note"), n.note },
                                      { QStringLiteral("velocity"), n.velocity },
                                      { QStringLiteral("startStep"), n.startStep },
                                      { QStringLiteral("lengthSteps"), n.lengthSteps },
                                      { QStringLiteral("pluginId"), n.pluginId } });
        return QVariant(rows);
    });
}

int luaProjectControllers(lua_State* L)
{
    ProjectBridge* b = needBridge(L, "morvellan.project.controllers");
    size_t size = 0;
    const char* id = luaL_checklstring(L, 1, &size);
    return answer(L, [b, id, size] {
        QList<ControllerRow> steps;
        if (!b->controllers(QString::fromUtf8(id, qsizetype(size)), steps))
            return QVariant();
        QVariantList rows;
        for (const ControllerRow& c : steps)
            rows.append(QVariantMap { { QStringLiteral("controller"), c.controller },
                                      { QStringLiteral("step"), c.step },
                                      { QStringLiteral("value"), c.value },
                                      { QStringLiteral("pluginId"), c.pluginId } });
        return QVariant(rows);
    });
}

int luaProjectPlugins(lua_State* L)
{
    ProjectBridge* b = needBridge(L, "morvellan.project.plugins");
    // Each slot in use is one row with its place in the project, so the same plugin loaded twice
    // is listed as often as the bridge reports it.
    return answer(L, [b] {
        QVariantList rows;
        for (const PluginRow& p : b->plugins())
            rows.append(QVariantMap { { QStringLiteral("id"), p.id },       { QStringLiteral("name"), p.name },
                                      { QStringLiteral("format"), p.format }, { QStringLiteral("track"), p.track },
                                      { QStringLiteral("role"), p.role },   { QStringLiteral("slot"), p.slot },
                                      { QStringLiteral("instrument"), p.instrument } });
        return QVariant(rows);
    });
}

int luaProjectCurrentInstrument(lua_State* L)
{
    const int32_t id = needBridge(L, "morvellan.project.currentInstrument")->currentInstrument();
    // Ids start at 1 here: zero and negative values both mean that there is no current instrument
    // and are answered as nil.
    if (id > 0)
        lua_pushinteger(L, id);
    else
        lua_pushnil(L);
    return 1;
}

int luaProjectParameters(lua_State* L)
{
    ProjectBridge* b = needBridge(L, "morvellan.project.parameters");
    const lua_Integer plugin = luaL_checkinteger(L, 1);
    return answer(L, [b, plugin] {
        QList<ParameterRow> params;
        // Clamping keeps a number that is too large from wrapping onto a real id: 4294967297
        // becomes 2147483647, not 1. A refused plugin id answers nil.
        if (!b->parameters(int32_t(std::clamp<lua_Integer>(plugin, INT32_MIN, INT32_MAX)), params))
            return QVariant();
        QVariantList rows;
        for (const ParameterRow& p : params)
            rows.append(QVariantMap { { QStringLiteral("id"), qint64(p.id) }, { QStringLiteral("name"), p.name },
                                      { QStringLiteral("value"), p.value }, { QStringLiteral("min"), p.min },
                                      { QStringLiteral("max"), p.max },
                                      { QStringLiteral("default"), p.defaultValue } });
        return QVariant(rows);
    });
}

int luaProjectParameterValue(lua_State* L)
{
    ProjectBridge* b = needBridge(L, "morvellan.project.parameterValue");
    const lua_Integer plugin = luaL_checkinteger(L, 1);
    // The id is held as a double, which represents every 32-bit whole number exactly, so integer
    // and float arguments share one check. The start value -1 makes a missing or non-numeric
    // argument fail that check.
    double id = -1.0;
    if (lua_type(L, 2) == LUA_TNUMBER)
        id = lua_isinteger(L, 2) ? double(lua_tointeger(L, 2)) : lua_tonumber(L, 2);
    // Written as a negated condition so that NaN, for which every comparison is false, is refused
    // too. The range must be tested before the conversion to uint32_t below, because converting an
    // out-of-range double is undefined.
    if (!(id >= 0.0 && id <= 4294967295.0 && std::trunc(id) == id))
        return luaL_argerror(L, 2, "parameter id must be a whole number 0..4294967295");
    double value = 0.0;
    if (b->parameterValue(uint32_t(plugin), uint32_t(id), &value))
        lua_pushnumber(L, value);
    else
        lua_pushnil(L);
    return 1;
}

int luaProjectSamples(lua_State* L)
{
    ProjectBridge* b = needBridge(L, "morvellan.project.samples");
    return answer(L, [b] {
        QVariantList rows;
        for (const SampleRow& s : b->samples())
            rows.append(QVariantMap { { QStringLiteral("path"), s.path },
                                      { QStringLiteral("name"), s.name },
                                      { QStringLiteral("lengthSeconds"), s.lengthSeconds },
                                      { QStringLiteral("ready"), s.ready } });
        return QVariant(rows);
    });
}

int luaProjectMarkers(lua_State* L)
{
    ProjectBridge* b = needBridge(L, "morvellan.project.markers");
    return answer(L, [b] {
        QVariantList rows;
        for (const MarkerRow& m : b->markers()) {
            QVariantMap row { { QStringLiteral("id"), m.id },
                              { QStringLiteral("name"), m.name },
                              { QStringLiteral("beats"), m.beats },
                              { QStringLiteral("seconds"), m.seconds } };
            // Optional settings appear only when the marker has them: a colour from 0 up, a tempo
            // above 0, and a time signature only if both of its numbers are positive.
            if (m.color >= 0)
                row.insert(QStringLiteral("color"), m.color);
            if (m.tempo > 0.0)
                row.insert(QStringLiteral("tempo"), m.tempo);
            if (m.sigNum > 0 && m.sigDen > 0) {
                row.insert(QStringLiteral("sigNum"), m.sigNum);
                row.insert(QStringLiteral("sigDen"), m.sigDen);
            }
            rows.append(row);
        }
        return QVariant(rows);
    });
}

int luaProjectKey(lua_State* L)
{
    ProjectBridge* b = needBridge(L, "morvellan.project.key");
    return answer(L, [b] {
        const KeyRow k = b->key();
        // A scale index of 0 or below means that no key is set, answered as nil.
        if (k.scaleIndex <= 0)
            return QVariant();
        QVariantList notes;
        // Bit i of the mask is the note i semitones above the root. The double modulo brings any
        // root into 0 to 11, so -3 counts as 9. With root 9 and bits 0, 4 and 7 set, the list is
        // 9, 1, 4: ordered upward from the root, not by note number.
        for (int i = 0; i < 12; ++i)
            if (k.scaleMask & (1u << unsigned(i)))
                notes.append(((k.root % 12 + 12) % 12 + i) % 12);
        return QVariant(QVariantMap { { QStringLiteral("root"), k.root },
                                      { QStringLiteral("rootName"), k.rootName },
                                      { QStringLiteral("scale"), k.scale },
                                      { QStringLiteral("notes"), notes } });
    });
}

int luaProjectLoop(lua_State* L)
{
    double start = 0.0, end = 0.0;
    // Without a loop there is one nil result, otherwise start and end as two numbers, so a script
    // can test the first value alone.
    if (!needBridge(L, "morvellan.project.loop")->loop(&start, &end)) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushnumber(L, start);
    lua_pushnumber(L, end);
    return 2;
}

int luaProjectSelection(lua_State* L)
{
    ProjectBridge* b = needBridge(L, "morvellan.project.selection");
    return answer(L, [b] {
        const SelectionRow s = b->selection();
        QVariantList clips, notes;
        for (int uid : s.clips)
            clips.append(uid);
        for (int uid : s.notes)
            notes.append(uid);
        // Both lists are present even when empty. The pattern that the selected notes belong to is
        // added only if the bridge names one.
        QVariantMap m { { QStringLiteral("clips"), clips }, { QStringLiteral("notes"), notes } };
        if (!s.notesPattern.isEmpty())
            m.insert(QStringLiteral("notesPattern"), s.notesPattern);
        return QVariant(m);
    });
}

// Expects the receiving table on top of the stack and leaves it there, so calls can follow one
// another. The list must end with an entry whose name is null, which stops the loop.
void setTable(lua_State* L, const char* key, const luaL_Reg* fns)
{
    lua_newtable(L);
    for (; fns->name; ++fns) {
        lua_pushcfunction(L, fns->func);
        lua_setfield(L, -2, fns->name);
    }
    lua_setfield(L, -2, key);
}

} // namespace

void setRuntimeTables(lua_State* L)
{
    // These lists may be local: Lua keeps its own copy of the key strings and stores the function
    // pointers by value.
    const luaL_Reg events[] = { { "on", luaEventsOn }, { "off", luaEventsOff }, { "names", luaEventsNames },
                                { nullptr, nullptr } };
    const luaL_Reg menus[] = { { "add", luaMenusAdd }, { "list", luaMenusList }, { "remove", luaMenusRemove },
                               { nullptr, nullptr } };
    const luaL_Reg midi[] = { { "devices", luaMidiDevices }, { "send", luaMidiSend },   { "noteOn", luaMidiNoteOn },
                              { "noteOff", luaMidiNoteOff }, { "cc", luaMidiCc },       { "map", luaMidiMap },
                              { "unmap", luaMidiUnmap },     { nullptr, nullptr } };
    const luaL_Reg project[] = {
        { "tempo", luaProjectTempo },
        { "tempoAt", luaProjectTempoAt },
        { "beatsAt", luaProjectBeatsAt },
        { "secondsAtBeats", luaProjectSecondsAtBeats },
        { "meter", luaProjectMeter },
        { "barAt", luaProjectBarAt },
        { "secondsAtBar", luaProjectSecondsAtBar },
        { "playhead", luaProjectPlayhead },
        { "isPlaying", luaProjectIsPlaying },
        { "name", luaProjectName },
        { "trackCount", luaProjectTrackCount },
        { "tracks", luaProjectTracks },
        { "clips", luaProjectClips },
        { "patterns", luaProjectPatterns },
        { "activePattern", luaProjectActivePattern },
        { "notes", luaProjectNotes },
        { "controllers", luaProjectControllers },
        { "plugins", luaProjectPlugins },
        { "currentInstrument", luaProjectCurrentInstrument },
        { "parameters", luaProjectParameters },
        { "parameterValue", luaProjectParameterValue },
        { "samples", luaProjectSamples },
        { "markers", luaProjectMarkers },
        { "key", luaProjectKey },
        { "loop", luaProjectLoop },
        { "selection", luaProjectSelection },
        { nullptr, nullptr },
    };
    setTable(L, "events", events);
    setTable(L, "menus", menus);
    setTable(L, "midi", midi);
    // Fetches the midi table just set, to add the status values to it. Each is the status byte for
    // channel 0, so a script adds the channel: NOTE_ON + 9 is 153, or 0x99.
    lua_getfield(L, -1, "midi");
    const std::pair<const char*, int> constants[] = {
        { "NOTE_OFF", 128 }, { "NOTE_ON", 144 },          { "AFTERTOUCH", 160 }, { "CC", 176 },
        { "PROGRAM", 192 },  { "CHANNEL_PRESSURE", 208 }, { "PITCH_BEND", 224 },
    };
    for (const auto& [name, value] : constants) {
        lua_pushinteger(L, value);
        lua_setfield(L, -2, name);
    }
    // Brings the outer table back to the top. Without this pop, the project table would be set
    // inside midi.
    lua_pop(L, 1);
    setTable(L, "project", project);
}

} // namespace Scripts
