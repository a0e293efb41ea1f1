/*
 * Runs a package's skin/skin.lua in a Lua state of its own and later calls the functions it
 * registered to draw single parts. Loading opens the sandbox, runs the file once under limits and
 * keeps the state in skinScripts_ only on success; morvellan.skin.part files the functions in the
 * Lua registry meanwhile. buildSkinPart starts a recording, reaches the slot's function through
 * callPart in a protected call, and hands over the recorded list if the call ended well. The
 * allocator limits memory, while the count hook and the work meter share one instruction count and
 * one deadline, both kept in SkinScript.
 */
#include "extensions/scripting/SkinScriptHost.h"

#include "extensions/scripting/ExtensionRuntime.h"
#include "extensions/scripting/PanelBindings.h"
#include "extensions/panels/PanelRegistry.h"
#include "extensions/panels/PanelWindowHooks.h"

#include "ui/mainwindow/project/MainWindowProjectBridge.h"
#include "ui/skin/SkinRuntime.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemePalette.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>

namespace Scripts {

using Panels::DrawCommand;
using Panels::DrawList;

// One Lua state with its limits and counters. The allocator and the state's extra space both hold
// this object's raw address, so it must stay where it was created for as long as the state is
// open.
struct Host::SkinScript
{
    Host* host = nullptr;
    QString id;
    QString label; // "Look '<id>'"
    lua_State* L = nullptr;
    // Bytes the state holds at present, kept by boundedAlloc.
    std::size_t used = 0;
    long long count = 0;
    long long budget = 0;
    // Started once at load and not restarted; deadlines are later readings of this same clock.
    QElapsedTimer clock;
    qint64 deadlineMs = -1; // on `clock`; -1 none
    int timeBudgetMs = 0;
    bool stop = false;      // the budget stopped the script
    // Number of buildSkinPart calls now inside this state. While it is above zero the script is
    // not removed from the map and its instruction count is not reset.
    int busy = 0;
    QStringList parts;

    ~SkinScript()
    {
        // Closing frees blocks through boundedAlloc, which still writes to used, so it has to
        // happen here while the members exist.
        if (L)
            lua_close(L);
    }
};

namespace {

// Registry keys: the first holds the table from slot name to Lua function, the second the drawing
// object that callPart passes on.
const char* const kPartsKey = "morvellan.skin";
const char* const kDrawKey = "morvellan.panels.g";

Host::SkinScript* scriptOf(lua_State* L)
{
    return *static_cast<Host::SkinScript**>(lua_getextraspace(L));
}

void* boundedAlloc(void* ud, void* ptr, std::size_t osize, std::size_t nsize)
{
    auto* s = static_cast<Host::SkinScript*>(ud);
    // For a new block Lua passes a type tag in osize, not a size, so it must not be subtracted
    // from used.
    const std::size_t old = ptr ? osize : 0;
    if (nsize == 0) {
        std::free(ptr);
        s->used -= old;
        return nullptr;
    }
    // Only growth is checked, so a state at its limit can still shrink and free blocks. With used
    // at 100, growing a block from 40 to 60 tests 120 against the limit. On refusal the old block
    // and the total stay as they were.
    if (nsize > old && s->used - old + nsize > Host::kMemory)
        return nullptr;
    void* p = std::realloc(ptr, nsize);
    if (p)
        s->used = s->used - old + nsize;
    return p;
}

void countHook(lua_State* L, lua_Debug*)
{
    Host::SkinScript* s = scriptOf(L);
    // The count moves in whole hook intervals, so an overrun is noticed at the next hook and not
    // at the exact instruction.
    s->count += Host::kHookEvery;
    // The flag outlasts the error: a script that catches the first one is stopped again at the
    // next hook or charge.
    if (s->stop) {
        luaL_error(L, "%s was stopped (instruction budget exceeded)", qPrintable(s->label));
    } else if (s->count > s->budget) {
        s->stop = true;
        luaL_error(L, "%s was stopped after %d instructions - it is probably stuck in an infinite loop",
                   qPrintable(s->label), int(s->count));
    } else if (s->deadlineMs >= 0 && s->clock.elapsed() > s->deadlineMs) {
        s->stop = true;
        luaL_error(L, "%s was stopped: it ran past its %d ms time budget", qPrintable(s->label), s->timeBudgetMs);
    }
}

// Library work and pattern steps, charged as instructions.
void chargeSkinWork(lua_State* L, int64_t work, bool pattern)
{
    Host::SkinScript* s = scriptOf(L);
    char label[600];
    // Copied to a plain array so that no temporary string is still alive when luaL_error leaves
    // this function without returning. Labels over 599 bytes are cut.
    std::snprintf(label, sizeof label, "%s", s->label.toUtf8().constData());
    if (s->stop)
        luaL_error(L, "%s was stopped (instruction budget exceeded)", label);
    // The cap lets one enormous charge exceed the budget without overflowing the sum.
    s->count += std::min<int64_t>(work, INT64_MAX / 4);
    if (s->count > s->budget) {
        s->stop = true;
        if (pattern)
            luaL_error(L, "%s was stopped: a string pattern (find, match, gmatch or gsub) ran past its "
                          "%I-instruction budget",
                       label, lua_Integer(s->budget));
        luaL_error(L, "%s was stopped after %I instructions - it is probably stuck in an infinite loop", label,
                   lua_Integer(s->budget));
    } else if (s->deadlineMs >= 0 && s->clock.elapsed() > s->deadlineMs) {
        s->stop = true;
        luaL_error(L, "%s was stopped: it ran past its %d ms time budget", label, s->timeBudgetMs);
    }
}

uint64_t skinMemoryLeft(lua_State* L)
{
    const Host::SkinScript* s = scriptOf(L);
    // The comparison comes first because the subtraction is unsigned and would wrap to a huge
    // number.
    return s->used < Host::kMemory ? Host::kMemory - s->used : 0;
}

const Scripts::WorkMeter kSkinMeter { chargeSkinWork, skinMemoryLeft };

void armHook(lua_State* L)
{
    lua_sethook(L, countHook, LUA_MASKCOUNT, int(Host::kHookEvery));
}

// The usual message handler: a text for any error object, then a traceback.
int messageHandler(lua_State* L)
{
    const char* msg = lua_tostring(L, 1);
    if (!msg) {
        // Text from __tostring is returned as it is, without a traceback; other objects without
        // text are described by their type name.
        if (luaL_callmeta(L, 1, "__tostring") && lua_type(L, -1) == LUA_TSTRING)
            return 1;
        msg = lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
    }
    luaL_traceback(L, L, msg, 1);
    return 1;
}

// Runs the function on top (with `args` arguments below it) under the handler.
bool protectedCall(lua_State* L, int args, QString& error)
{
    // Index of the function, where the handler is slipped in below it. With a top of 5 and one
    // argument the function is at 4; the handler takes 4 and the function moves to 5. Function and
    // arguments are gone afterwards, whatever the status.
    const int base = lua_gettop(L) - args;
    lua_pushcfunction(L, messageHandler);
    lua_insert(L, base);
    const int status = lua_pcall(L, args, 0, base);
    if (status != LUA_OK) {
        const char* text = lua_tostring(L, -1);
        error = text ? QString::fromUtf8(text) : QString();
        lua_pop(L, 1);
    }
    lua_remove(L, base);
    return status == LUA_OK;
}

// --- the skin script's own API ---

int skinPart(lua_State* L)
{
    Host::SkinScript* s = scriptOf(L);
    if (Panels::Registry::instance().recording)
        return luaL_error(L, "%s cannot be called from inside a panel draw handler - a draw must not change anything, "
                             "only describe it",
                          "morvellan.skin.part");
    const char* name = luaL_checkstring(L, 1);
    luaL_checktype(L, 2, LUA_TFUNCTION);
    const QString slot = QString::fromUtf8(name);
    // An unknown slot returns false and does not raise, so the rest of the script still runs and
    // can register its other parts.
    if (skinparts::slotIndex(slot) < 0) {
        s->host->appendConsole(s->id, 1,
                                 QStringLiteral("morvellan.skin.part: this build has no slot '%1'; that part is ignored").arg(slot));
        lua_pushboolean(L, 0);
        return 1;
    }
    lua_getfield(L, LUA_REGISTRYINDEX, kPartsKey);
    lua_pushvalue(L, 2);
    // Registering a slot again replaces its function, while parts keeps a single entry for it in
    // first-registration order.
    lua_setfield(L, -2, name);
    lua_pop(L, 1);
    if (!s->parts.contains(slot))
        s->parts.append(slot);
    lua_pushboolean(L, 1);
    return 1;
}

int apiHas(lua_State* L)
{
    const QByteArray name(luaL_checkstring(L, 1));
    // Answers mostly by prefix: a name under api. or panels.draw. counts as present without being
    // looked up, clipPreview excepted.
    const bool has = name == "skin.part" || name == "app.version" || name.startsWith("api.")
        || (name.startsWith("panels.draw.") && name != "panels.draw.clipPreview");
    lua_pushboolean(L, has);
    return 1;
}

int scriptPrint(lua_State* L)
{
    pushPrintedArguments(L);
    std::size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    // Printed text goes out at level 0; an ignored slot uses 1 and a failed load 2.
    scriptOf(L)->host->appendConsole(scriptOf(L)->id, 0, QString::fromUtf8(text, qsizetype(length)));
    return 0;
}

void openSandbox(lua_State* L)
{
    // Only the libraries that cannot reach files, the OS, modules or the debugger.
    const luaL_Reg libs[] = { { LUA_GNAME, luaopen_base }, { LUA_TABLIBNAME, luaopen_table },
                              { LUA_STRLIBNAME, luaopen_string }, { LUA_MATHLIBNAME, luaopen_math },
                              { LUA_UTF8LIBNAME, luaopen_utf8 } };
    for (const luaL_Reg& lib : libs) {
        luaL_requiref(L, lib.name, lib.func, 1);
        lua_pop(L, 1);
    }
    // luaopen_base has just defined most of these globals, so they can only be cleared after the
    // loop above.
    for (const char* name : { "dofile", "loadfile", "load", "require", "collectgarbage" }) {
        lua_pushnil(L);
        lua_setglobal(L, name);
    }
    lua_getglobal(L, LUA_STRLIBNAME);
    lua_pushnil(L);
    lua_setfield(L, -2, "dump");
    // Called while the string table is still on top of the stack.
    Scripts::installPatternFunctions(L);
    lua_pop(L, 1);
    Scripts::setWorkMeter(L, &kSkinMeter);
    Scripts::installBoundedLibrary(L);
    lua_pushcfunction(L, scriptPrint);
    lua_setglobal(L, "print");

    // Must exist before the script runs, since skinPart and callPart index it without a check.
    lua_newtable(L);
    lua_setfield(L, LUA_REGISTRYINDEX, kPartsKey);

    installDrawTable(L);

    lua_newtable(L); // morvellan
    setApiAndAppFields(L, apiHas);
    lua_newtable(L);
    lua_pushcfunction(L, skinPart);
    lua_setfield(L, -2, "part");
    lua_setfield(L, -2, "skin");
    lua_setglobal(L, "morvellan");
}

void pushFact(lua_State* L, const skinparts::Fact& fact)
{
    // Kind 0 is text, kind 2 a boolean and the rest numbers. Whole numbers below 1e15 in size go
    // over as integers, so 3.0 prints as 3 in Lua; 2.5, infinities and NaN stay floats, which also
    // keeps the cast in range.
    if (fact.kind == 0) {
        lua_pushlstring(L, fact.text.constData(), std::size_t(fact.text.size()));
    } else if (fact.kind == 2) {
        lua_pushboolean(L, fact.number != 0.0);
    } else if (std::isfinite(fact.number) && std::trunc(fact.number) == fact.number && std::abs(fact.number) < 1e15) {
        lua_pushinteger(L, lua_Integer(fact.number));
    } else {
        lua_pushnumber(L, fact.number);
    }
}

// Lives on buildSkinPart's C++ stack and crosses into Lua as a light userdata, so it is valid only
// during that call.
struct PartCallContext
{
    const skinparts::PartCall* call;
    bool missing;
};

// Looks the slot's function up and calls it with the drawing object and the
// request; a slot without a function is noted, not raised.
int callPart(lua_State* L)
{
    auto* context = static_cast<PartCallContext*>(lua_touserdata(L, 1));
    const skinparts::PartCall& call = *context->call;
    lua_settop(L, 0);
    lua_getfield(L, LUA_REGISTRYINDEX, kPartsKey);
    lua_getfield(L, -1, call.slotName.constData());
    if (!lua_isfunction(L, -1)) {
        context->missing = true;
        return 0;
    }
    lua_getfield(L, LUA_REGISTRYINDEX, kDrawKey);
    lua_createtable(L, 0, 4 + int(call.facts.size()));
    lua_pushlstring(L, call.slotName.constData(), std::size_t(call.slotName.size()));
    lua_setfield(L, -2, "slot");
    lua_pushinteger(L, call.width);
    lua_setfield(L, -2, "w");
    lua_pushinteger(L, call.height);
    lua_setfield(L, -2, "h");
    lua_pushnumber(L, call.ratio);
    lua_setfield(L, -2, "dpr");
    // Set after the four fixed fields, so a fact with the same name as one of them would replace
    // it.
    for (const skinparts::Fact& fact : call.facts) {
        pushFact(L, fact);
        lua_setfield(L, -2, fact.name.constData());
    }
    // Unprotected on purpose of nesting: errors travel up to the protectedCall that runs callPart.
    lua_call(L, 2, 0);
    return 0;
}

} // namespace

Host& Host::instance()
{
    static Host host;
    return host;
}

void Host::install()
{
    skinparts::setScriptHost(&instance());
    Scripts::setExtensions(&instance());
    instance().setProjectBridge(&MainWindowProjectBridge::instance());
    instance().refreshGlobalSwitches();
    installRuntimeHooks();
    ScriptPanelView::installWindowHooks();
}

Host::Host() = default;

Host::~Host()
{
    // Clears the pointer only if it still refers to this host, so a replacement set in the
    // meantime is kept.
    if (skinparts::scriptHost() == this)
        skinparts::setScriptHost(nullptr);
}

LoadResult Host::loadSkinScript(const Packages::Package& package)
{
    LoadResult result;
    result.ok = startSkinScript(package, result.message);
    return result;
}

// Refusals before any loading only fill message; failures from the path check onwards go through
// logged and reach the console too.
bool Host::startSkinScript(const Packages::Package& package, QString& message)
{
    const QString& id = package.id;
    auto logged = [&](const QString& text) {
        message = text;
        appendConsole(id, 2, text);
        return false;
    };
    if (!package.usable() || Packages::inSafeMode()) {
        message = QStringLiteral("'%1' is not active (disabled, broken, or safe mode)").arg(id);
        return false;
    }
    if (!package.hasSkinScript()) {
        message = QStringLiteral("'%1' has no skin script").arg(id);
        return false;
    }
    if (!skinparts::scriptingEnabled() && !package.builtIn) {
        message = QStringLiteral("scripting is switched off in this session (MORVELLAN_EXTENSIONS=0), so the skin "
                                 "script of '%1' does not run")
                      .arg(id);
        return false;
    }
    // A running script that is not inside a call goes now; a busy one stays until replaced.
    const auto old = skinScripts_.constFind(id);
    // A load that fails after this point therefore leaves the package without a script, unless the
    // old one was busy.
    if (old != skinScripts_.constEnd() && old.value()->busy == 0)
        skinScripts_.remove(id);

    const QString root = QFileInfo(package.folder).canonicalFilePath();
    const QString path = QFileInfo(package.folder + QStringLiteral("/skin/skin.lua")).canonicalFilePath();
    // Canonical paths have links resolved, and the added slash keeps /p/look2 from passing as
    // inside /p/look. A missing file has an empty canonical path and ends here as well.
    if (root.isEmpty() || path.isEmpty() || !path.startsWith(root + QLatin1Char('/')))
        return logged(QStringLiteral("'%1': its skin script resolves outside the package").arg(id));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return logged(QStringLiteral("'%1': %2 (%3)").arg(id, file.errorString(), QStringLiteral("skin/skin.lua")));
    if (file.size() > kScriptFileLimit)
        return logged(QStringLiteral("'%1': %2 (%3)").arg(id, QStringLiteral("the file is larger than 1 MiB"),
                                                          QStringLiteral("skin/skin.lua")));
    // The read is bounded too, in case the file grew after its size was checked.
    const QByteArray source = file.read(kScriptFileLimit + 1);

    auto script = std::make_shared<SkinScript>();
    script->host = this;
    script->id = id;
    script->label = QStringLiteral("Look '%1'").arg(id);
    script->clock.start();
    script->L = lua_newstate(boundedAlloc, script.get());
    if (!script->L)
        return logged(QStringLiteral("'%1': %2").arg(id, QStringLiteral("not enough memory for a script state")));
    // The back pointer has to be in place before any callback runs, because scriptOf reads it
    // without a check.
    lua_State* L = script->L;
    *static_cast<SkinScript**>(lua_getextraspace(L)) = script.get();
    QString error;
    bool ok = false;
    try {
        // Opening the libraries allocates and can raise at the memory limit, which outside a
        // protected call would end in Lua's panic.
        lua_pushcfunction(L, [](lua_State* s) {
            openSandbox(s);
            return 0;
        });
        ok = protectedCall(L, 0, error);
        if (!ok)
            return logged(QStringLiteral("'%1': %2").arg(id, error));
        // Armed only now, so the sandbox set-up is not counted by the hook. The budget must be set
        // before the chunk runs, since with its initial 0 the first hook would stop it.
        armHook(L);
        script->count = 0;
        script->budget = kTopInstructions;
        script->deadlineMs = script->clock.elapsed() + kTopMs;
        script->timeBudgetMs = kTopMs;
        // Mode "t" accepts source text only and refuses precompiled chunks. On success the
        // compiled function is left on the stack for protectedCall.
        ok = luaL_loadbufferx(L, source.constData(), std::size_t(source.size()), "@skin/skin.lua", "t") == LUA_OK;
        if (!ok) {
            error = QString::fromUtf8(lua_tostring(L, -1));
            lua_pop(L, 1);
        } else {
            ok = protectedCall(L, 0, error);
        }
    } catch (const std::exception& e) {
        ok = false;
        error = QString::fromUtf8(e.what());
    } catch (...) {
        ok = false;
        error = QStringLiteral("unknown error");
    }
    script->deadlineMs = -1;
    if (!ok)
        return logged(QStringLiteral("'%1': its skin script failed, so the host draws every part it would have: %2")
                          .arg(id, error));
    // A flag left set would make the first hook or charge of a later part call raise at once.
    script->stop = false;
    // Replaces a busy predecessor in the map; the call inside that one keeps it alive through its
    // own shared pointer.
    skinScripts_.insert(id, script);
    return true;
}

void Host::stopSkinScript(const QString& packageId)
{
    const auto it = skinScripts_.constFind(packageId);
    // A busy script is left in place, so this call has no effect on it.
    if (it != skinScripts_.constEnd() && it.value()->busy == 0)
        skinScripts_.remove(packageId);
}

bool Host::hasSkinScript(const QString& packageId) const
{
    return skinScripts_.contains(packageId);
}

QStringList Host::registeredSlots(const QString& packageId) const
{
    const auto it = skinScripts_.constFind(packageId);
    return it == skinScripts_.constEnd() ? QStringList() : it.value()->parts;
}

bool Host::panelDrawRecording() const
{
    return Panels::Registry::instance().recording != nullptr;
}

// Builds one part into out, which is emptied first and filled only on success. Once the recording
// has begun there is no early return, so endRecording is always reached at the bottom.
skinparts::PartResult Host::buildSkinPart(const QString& packageId, const skinparts::PartCall& call, DrawList& out)
{
    out.clear();
    skinparts::PartResult result;
    const auto it = skinScripts_.constFind(packageId);
    if (it == skinScripts_.constEnd()) {
        result.message = QStringLiteral("its skin script is not running");
        return result;
    }
    Panels::Registry& registry = Panels::Registry::instance();
    if (registry.recording) {
        result.message = QStringLiteral("a part cannot be built inside a panel draw");
        return result;
    }
    // Held by value, so the state outlives a replacement or removal that happens during the call.
    const std::shared_ptr<SkinScript> script = it.value();
    lua_State* L = script->L;
    if (!L) {
        result.message = QStringLiteral("no script state");
        return result;
    }
    registry.beginRecording(nullptr, false);
    bool ok = false;
    bool dropState = false; // an exception went through the state: it is not used again
    QString error;
    const int top = lua_gettop(L);
    PartCallContext context { &call, false };
    try {
        // Only the outermost call starts a fresh count; the deadline below is renewed in either
        // case.
        if (script->busy == 0) {
            script->count = 0;
            script->budget = kPartInstructions;
        }
        script->deadlineMs = script->clock.elapsed() + partMs;
        script->timeBudgetMs = partMs;
        // Everything that touches the state runs protected: a state at its
        // memory limit raises an error instead of aborting the program.
        lua_pushcfunction(L, callPart);
        lua_pushlightuserdata(L, &context);
        // The destructor lowers the depth even when an exception leaves the call, and it has run
        // by the time busy is tested after the try block.
        struct Busy
        {
            int& depth;
            explicit Busy(int& d) : depth(d) { ++depth; }
            ~Busy() { --depth; }
        } busy(script->busy);
        ok = protectedCall(L, 1, error);
        if (ok && context.missing) {
            ok = false;
            error = QStringLiteral("no part is registered for '%1'").arg(QString::fromUtf8(call.slotName));
        }
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
        dropState = true;
    } catch (...) {
        error = QStringLiteral("unknown error");
        dropState = true;
    }
    lua_settop(L, top);
    script->deadlineMs = -1;
    // Read before the flag is cleared below for the next call.
    result.budgetExceeded = script->stop;
    if (script->stop) {
        script->stop = false;
        armHook(L);
    }
    if (dropState && script->busy == 0)
        skinScripts_.remove(packageId);
    // A script may catch the stop error and return normally, so a clean return alone is not
    // enough.
    result.ok = ok && !result.budgetExceeded;
    // Taken before endRecording closes the recording; scratch receives the emptied out list in
    // exchange.
    if (result.ok)
        std::swap(out, registry.scratch);
    registry.endRecording(false);
    if (!result.ok) {
        // The error is empty when the call returned normally but the budget had stopped it on the
        // way.
        result.message = error.isEmpty() ? QStringLiteral("it was stopped") : error;
        out.clear();
    }
    return result;
}

} // namespace Scripts
