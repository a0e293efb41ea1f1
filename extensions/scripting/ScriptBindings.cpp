// The morvellan table of an extension state and the bindings of this layer:
// capabilities, permissions, print, files, require, the state store, the
// launcher and actions.
//
// Lua errors leave a binding by longjmp: every Qt object lives in a block
// that has ended before a call that can raise.

// Before Qt's headers: it has a member named like one of Qt's macros.
#include "engine/launch/LaunchRuntime.h"

#include "extensions/scripting/ScriptHost.h"

#include "app/core/ActionRegistry.h"
#include "app/core/Shortcuts.h"
#include "extensions/scripting/SkinScriptHost.h"
#include "extensions/scripting/PanelBindings.h"
#include "ui/shared/ScriptBridge.h"

#include <lua.hpp>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSaveFile>

#include <cstdio>
#include <cstring>

namespace Scripts {

// A format string for luaL_error: its %s takes the script-facing name of the refused function,
// such as morvellan.files.write. Callers pass it when the record's drawDepth is above zero.
const char* const kDrawRefusal =
    "%s cannot be called from inside a panel draw handler - a draw must not change anything, only describe it";

// Copies into the fixed array so that the message outlives the QString it came from. A Text holds
// no heap memory, so a longjmp past it leaks nothing, which is why bindings keep their error text
// here until their Qt block has ended. Text longer than the array is cut, and snprintf still ends
// it with a zero.
void Text::set(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::snprintf(data, sizeof data, "%s", bytes.constData());
}

// Raises with the given message when the state has no record or the record has no host. luaL_error
// does not return, so callers may use the result and its host without a null test. As it can
// raise, call it before creating any Qt object.
Extension* needRecord(lua_State* L, const char* unavailable)
{
    Extension* r = recordOf(L);
    if (!r || !r->host)
        luaL_error(L, "%s", unavailable);
    return r;
}

namespace {

constexpr int kMaxActions = 64;
// Limits new keys only: with 512 stored, a script can still replace or remove one of them.
constexpr int kMaxStateKeys = 512;
// Counted in bytes of the Lua string, before its conversion to UTF-16.
constexpr qsizetype kMaxStateString = 65536;

// Runs under lua_pcall from pushBytes, with the address of a live QByteArray as its argument.
// lua_pushlstring copies the bytes, zeros included, so the array may be destroyed once the call
// has returned.
int pushBytesInner(lua_State* L)
{
    const auto* bytes = static_cast<const QByteArray*>(lua_touserdata(L, 1));
    lua_pushlstring(L, bytes->constData(), size_t(bytes->size()));
    return 1;
}

// Pushes the bytes as a string; on a memory error the error value is pushed
// instead and false returned, so the caller can free its objects first.
bool pushBytes(lua_State* L, const QByteArray& bytes)
{
    // Neither a C function without upvalues nor a light user data needs an allocation, so the only
    // step that can run out of memory is the one inside lua_pcall.
    lua_pushcfunction(L, pushBytesInner);
    lua_pushlightuserdata(L, const_cast<QByteArray*>(&bytes));
    return lua_pcall(L, 1, 1, 0) == LUA_OK;
}

// A view of a string argument that owns nothing: the pointer is good only while the Lua value
// stays on the stack. With no destructor to run, it may be alive when an error is raised, unlike
// the QString that text() builds anew at each call.
struct Arg
{
    const char* data = nullptr;
    size_t size = 0;
    QString text() const { return QString::fromUtf8(data, qsizetype(size)); }
};

// Raises for an argument that is neither a string nor a number, so call it outside the Qt blocks.
// A number is converted to a string in its stack slot, which keeps the pointer valid for the rest
// of the binding.
Arg argText(lua_State* L, int index)
{
    Arg a;
    a.data = luaL_checklstring(L, index, &a.size);
    return a;
}

// Runs `fn` protected with one light user data; its one result stays on the
// stack. On failure the error value is on top and false is returned, so the
// caller can let its own objects go before raising it.
bool pushProtected(lua_State* L, lua_CFunction fn, const void* data)
{
    lua_pushcfunction(L, fn);
    lua_pushlightuserdata(L, const_cast<void*>(data));
    return lua_pcall(L, 1, 1, 0) == LUA_OK;
}

// A list of byte strings as a Lua array.
int pushListInner(lua_State* L)
{
    const auto* items = static_cast<const QList<QByteArray>*>(lua_touserdata(L, 1));
    lua_createtable(L, int(items->size()), 0);
    lua_Integer i = 1;
    // The loop may raise on memory part way through. The list belongs to the C++ caller outside
    // the protected call, so it is still destroyed normally.
    for (const QByteArray& item : *items) {
        lua_pushlstring(L, item.constData(), size_t(item.size()));
        lua_rawseti(L, -2, i++);
    }
    return 1;
}

// --- api, permissions, print, skin ---

int luaApiHas(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    bool has = false;
    {
        const QString n = QString::fromUtf8(name);
        const Extension* r = recordOf(L);
        // A skin is tested first and never reaches the general list, so project.tempo is false
        // there although the list holds it. The panels.draw names are matched by prefix alone,
        // with clipPreview as the exception.
        if (r && r->skin) {
            has = n == QLatin1String("skin.part") || n == QLatin1String("app.version") || n.startsWith(QLatin1String("api."))
                || (n.startsWith(QLatin1String("panels.draw.")) && n != QLatin1String("panels.draw.clipPreview"));
        } else if (capabilityNames().contains(n)) {
            has = true;
        } else if (n.startsWith(QLatin1String("events."))) {
            // Seven is the length of "events.", so the rest is compared with the hook names. The
            // loop covers indices 0 to 17; a hook added beyond that is not found here until the
            // bound is raised.
            const QString event = n.mid(7);
            for (int k = 0; k < 18; ++k)
                has = has || hookName(k) == event;
        }
    }
    lua_pushboolean(L, has ? 1 : 0);
    return 1;
}

// Tells a script whether it holds a permission without raising for a missing one; a name that
// permissionFromName does not know also gives false.
int luaPermissionsHas(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    int flag = -1;
    const Extension* r = recordOf(L);
    const bool known = permissionFromName(QString::fromUtf8(name), flag);
    // The flag is a bit position: 3 tests the mask 8. The test of known must come before the
    // shift, since flag starts at -1 and a shift by that amount is undefined.
    lua_pushboolean(L, r && known && (r->permissions & (1u << unsigned(flag))) ? 1 : 0);
    return 1;
}

int luaPrint(lua_State* L)
{
    // Leaves the joined text on top of the stack, where it must stay until appendConsole has its
    // QString, because text points into it.
    pushPrintedArguments(L);
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    // The console keeps 64 KiB of an entry: cut before converting, between characters.
    if (length > 65536) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character. If a three-byte character starts
        // at 65535, byte 65536 is a continuation, so length drops to 65535; the byte there is a
        // lead byte, the loop ends, and the whole character is left out.
        length = 65536;
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
            --length;
    }
    Extension* r = recordOf(L);
    if (r && r->host)
        r->host->appendConsole(r->packageId, 0, QString::fromUtf8(text, qsizetype(length)));
    return 0;
}

// Raises on each path: inside a draw with the common refusal, otherwise with a message that says
// where parts are registered.
int luaSkinPart(lua_State* L)
{
    const Extension* r = needRecord(L);
    if (r->drawDepth > 0)
        return luaL_error(L, kDrawRefusal, "morvellan.skin.part");
    return luaL_error(L, "morvellan.skin.part: parts are registered only by a Look's skin/skin.lua (a package that "
                         "provides \"skin\")");
}

// --- files ---

enum class Pushed { Yes, Failed, LuaError };

// The last step of a binding that pushes bytes, called after its Qt block has closed. For LuaError
// the error value must still be on top of the stack, where pushBytes left it; for Failed the text
// comes from the Text, which needs no destructor.
int finishPush(lua_State* L, Pushed pushed, const Text& error)
{
    if (pushed == Pushed::LuaError)
        return lua_error(L);
    if (pushed == Pushed::Failed)
        return luaL_error(L, "%s", error.data);
    return 1;
}

// Checks the permission, then resolves the path for this record, then reads. The result is a byte
// string, not decoded text, so binary content reaches the script unchanged.
int luaFilesRead(lua_State* L)
{
    requirePermission(L, FilesRead, "morvellan.files.read");
    const Arg path = argText(L, 1);
    Text error;
    // Failed is the starting value, so the branch that sets an error text needs no assignment of
    // its own.
    Pushed pushed = Pushed::Failed;
    {
        QString resolved, reason;
        QByteArray bytes;
        if (!resolveGrantedPath(*recordOf(L), path.text(), resolved, reason)
            || !readScriptFile(resolved, bytes, &reason))
            error.set(QStringLiteral("morvellan.files.read: ") + reason);
        else
            pushed = pushBytes(L, bytes) ? Pushed::Yes : Pushed::LuaError;
    }
    return finishPush(L, pushed, error);
}

// Writes the whole content or leaves the target as it was: QSaveFile writes to a temporary file
// and puts it in place only in commit. Returns nothing on success and raises on failure.
int luaFilesWrite(lua_State* L)
{
    requirePermission(L, FilesWrite, "morvellan.files.write");
    if (recordOf(L)->drawDepth > 0)
        return luaL_error(L, kDrawRefusal, "morvellan.files.write");
    const Arg path = argText(L, 1);
    size_t length = 0;
    const char* data = luaL_checklstring(L, 2, &length);
    // Tested before any file is touched. The limit itself is still accepted; one byte more is
    // refused.
    if (length > size_t(kScriptFileLimit))
        return luaL_error(L, "morvellan.files.write: refusing to write more than 1 MB");
    Text error;
    bool failed = true;
    {
        QString resolved, reason;
        if (!resolveGrantedPath(*recordOf(L), path.text(), resolved, reason)) {
            error.set(QStringLiteral("morvellan.files.write: ") + reason);
        } else {
            // Unbuffered, so a failed write shows in write() rather than in a flush
            // that commit would not report.
            QSaveFile file(resolved);
            // Each failing branch leaves failed set and lets the QSaveFile go out of scope
            // uncommitted, which discards the temporary file. The error is raised only after that,
            // below the block.
            if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
                error.set(QStringLiteral("morvellan.files.write: the file could not be opened for writing"));
            } else if (file.write(data, qint64(length)) != qint64(length) || !file.commit()) {
                error.set(QStringLiteral("morvellan.files.write: the file could not be written"));
            } else {
                failed = false;
            }
        }
    }
    if (failed)
        return luaL_error(L, "%s", error.data);
    return 0;
}

// Reads from the extension's own folder and asks for no permission, so the path checks alone
// decide what it can reach.
int luaFilesReadPackageFile(lua_State* L)
{
    const Extension* r = needRecord(L);
    const Arg arg = argText(L, 1);
    Text error;
    Pushed pushed = Pushed::Failed;
    {
        QByteArray bytes;
        QString reason;
        const QString path = arg.text();
        const QString file = QDir::cleanPath(r->folder + QLatin1Char('/') + path);
        // Looks at the path as the script gave it, since cleanPath has already folded any ".." out
        // of file. The test is on text: a name such as a..b is refused too. pathInsideFolder then
        // judges the resulting path.
        if (!QDir::isRelativePath(path) || path.contains(QLatin1String(".."))) {
            error.set(QStringLiteral("morvellan.files.readPackageFile: the path must be relative and stay inside the "
                                     "package"));
        } else if (!pathInsideFolder(r->folder, file)) {
            error.set(QStringLiteral("morvellan.files.readPackageFile: that path is outside the package"));
        } else if (!readScriptFile(file, bytes, &reason)) {
            error.set(QStringLiteral("morvellan.files.readPackageFile: ") + reason);
        } else {
            pushed = pushBytes(L, bytes) ? Pushed::Yes : Pushed::LuaError;
        }
    }
    return finishPush(L, pushed, error);
}

// Accepts 1 to 128 code points of letters, digits, underscore and dots, with no dot at either end
// and no two in a row. So a name cannot produce an empty folder part once its dots become slashes.
// A slash is refused as well.
bool validModuleName(const QString& name)
{
    // Counted as code points rather than UTF-16 units, so that a letter outside the basic plane is
    // one entry and isLetterOrNumber sees it whole.
    const QList<uint> points = name.toUcs4();
    if (points.isEmpty() || points.size() > 128 || name.startsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char('.'))
        || name.contains(QLatin1String("..")))
        return false;
    for (const uint c : points)
        if (!(QChar::isLetterOrNumber(char32_t(c)) || c == '_' || c == '.'))
            return false;
    return true;
}

// Loads a module from the package's scripts/lib, runs it once and keeps its result in the registry
// table morvellan.loaded. The name is checked before the cache is consulted, and a later call with
// the same name returns the kept value without touching the file.
int luaRequire(lua_State* L)
{
    const Extension* r = needRecord(L, "require is unavailable");
    const char* name = luaL_checkstring(L, 1);
    if (!validModuleName(QString::fromUtf8(name)))
        return luaL_error(L, "require('%s'): a module name may contain only letters, digits, underscore and dots", name);
    lua_getfield(L, LUA_REGISTRYINDEX, "morvellan.loaded");
    if (!lua_istable(L, -1))
        return luaL_error(L, "require is unavailable");
    const int cache = lua_gettop(L);
    // Compares with nil rather than testing for truth: a module that returned false has false in
    // the cache and must not run again.
    if (lua_getfield(L, cache, name) != LUA_TNIL)
        return 1;
    lua_pop(L, 1);

    enum { Ok, Outside, Unreadable, Compile } outcome = Ok;
    Text reason;
    {
        QString relative = QString::fromUtf8(name);
        // Dots become folders: ui.list gives ui/list.lua, looked up as scripts/lib/ui/list.lua in
        // the package folder.
        relative.replace(QLatin1Char('.'), QLatin1Char('/'));
        relative += QStringLiteral(".lua");
        const QString lib = r->folder + QStringLiteral("/scripts/lib");
        const QString file = lib + QLatin1Char('/') + relative;
        QByteArray bytes;
        QString why;
        if (!pathInsideFolder(lib, file)) {
            outcome = Outside;
        } else if (!readScriptFile(file, bytes, &why)) {
            outcome = Unreadable;
            reason.set(why);
        } else {
            // The leading @ tells Lua that the chunk name is a file name, so messages and
            // tracebacks show ui/list.lua and not a piece of source.
            const QByteArray chunk = QByteArray("@") + relative.toUtf8();
            // Loading reports errors by its return value, so it may run while Qt objects are
            // alive. Mode "t" accepts source text only and refuses precompiled chunks. On failure
            // the message stays on the stack for the lua_error after the block; on success the
            // compiled function does.
            if (luaL_loadbufferx(L, bytes.constData(), size_t(bytes.size()), chunk.constData(), "t") != LUA_OK)
                outcome = Compile;
        }
    }
    if (outcome == Outside)
        return luaL_error(L, "require('%s'): resolves outside the package's scripts/lib", name);
    if (outcome == Unreadable)
        return luaL_error(L, "require('%s'): %s", name, reason.data);
    if (outcome == Compile)
        return lua_error(L);
    // Unprotected, so an error in the module passes straight to the caller of require. The cache
    // is filled only afterwards, so a module that raised is loaded again at the next call.
    lua_call(L, 0, 1);
    // A module without a result is stored as true, because storing nil would leave no entry and
    // the next require would run it again.
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_pushboolean(L, 1);
    }
    // One copy goes into the cache and the other remains as the return value.
    lua_pushvalue(L, -1);
    lua_setfield(L, cache, name);
    return 1;
}

// --- state ---

int luaStateGet(lua_State* L)
{
    const Extension* r = needRecord(L);
    const Arg key = argText(L, 1);
    enum { Nil, Bool, Number, String } kind = Nil;
    bool flag = false;
    double number = 0.0;
    Pushed pushed = Pushed::Yes;
    {
        const QJsonValue v = readStateFile(r->packageId).value(key.text());
        if (v.isBool()) {
            kind = Bool;
            flag = v.toBool();
        } else if (v.isDouble()) {
            kind = Number;
            // Numbers pass through a double and return as Lua floats: a stored 3 comes back as
            // 3.0.
            number = v.toDouble();
        } else if (!v.isUndefined() && !v.isNull()) {
            kind = String;
            // An array or object, which state.set does not store, is handed over as an empty
            // string.
            const QByteArray text = v.isString() ? v.toString().toUtf8() : QByteArray();
            pushed = pushBytes(L, text) ? Pushed::Yes : Pushed::LuaError;
        }
    }
    if (pushed == Pushed::LuaError)
        return lua_error(L);
    if (kind == Nil)
        lua_pushnil(L);
    else if (kind == Bool)
        lua_pushboolean(L, flag ? 1 : 0);
    else if (kind == Number)
        lua_pushnumber(L, number);
    return 1;
}

// Converts the keys to UTF-8 before entering Lua, so the protected call only has to copy bytes.
int luaStateKeys(lua_State* L)
{
    const Extension* r = needRecord(L);
    bool ok = false;
    {
        QList<QByteArray> keys;
        for (const QString& key : readStateFile(r->packageId).keys())
            keys.append(key.toUtf8());
        ok = pushProtected(L, pushListInner, &keys);
    }
    return ok ? 1 : lua_error(L);
}

// Reads the stored object, changes one key and writes the whole object back, raising if any step
// fails. The error is a pointer to a literal, so it stays valid after the block that holds the Qt
// objects.
int luaStateSet(lua_State* L)
{
    const Extension* r = needRecord(L);
    const Arg arg = argText(L, 1);
    // Measured in UTF-16 units, as QString::size does, so a character outside the basic plane
    // counts as two.
    const qsizetype keyLength = arg.text().size();
    if (keyLength < 1 || keyLength > 256)
        return luaL_error(L, "morvellan.state.set: the key must be 1-256 characters");
    const int type = lua_type(L, 2);
    const char* error = nullptr;
    {
        const QString key = arg.text();
        QJsonObject object = readStateFile(r->packageId);
        // Removal comes before the limit on keys, so a full store can be emptied again. Removing a
        // key that is absent is no error, but the file is still written.
        if (type == LUA_TNIL || type == LUA_TNONE) {
            object.remove(key);
        } else if (!object.contains(key) && object.size() >= kMaxStateKeys) {
            error = "morvellan.state.set: this extension already has the maximum of 512 stored keys";
        } else if (type == LUA_TBOOLEAN) {
            object.insert(key, lua_toboolean(L, 2) != 0);
        } else if (type == LUA_TNUMBER) {
            // The tests use the actual Lua type, so the string "12" is stored as a string and only
            // a real number comes here.
            object.insert(key, double(lua_tonumber(L, 2)));
        } else if (type == LUA_TSTRING) {
            size_t length = 0;
            // On a value that is already a string lua_tolstring converts and allocates nothing, so
            // it cannot raise while the QJsonObject is alive.
            const char* text = lua_tolstring(L, 2, &length);
            if (qsizetype(length) > kMaxStateString)
                error = "morvellan.state.set: the value is larger than 64 KB";
            else
                object.insert(key, QString::fromUtf8(text, qsizetype(length)));
        } else {
            error = "morvellan.state.set: only nil, booleans, numbers and strings can be stored";
        }
        if (!error) {
            const QByteArray json = QJsonDocument(object).toJson(QJsonDocument::Indented);
            const QString path = stateFilePath(r->packageId);
            // The reader takes at most 32 MB: a larger file would come back empty.
            if (json.size() > kStateFileLimit) {
                error = "morvellan.state.set: the stored state would be larger than 32 MB";
            } else {
                QSaveFile file(path);
                // The order matters: the folder must exist before the temporary file can be
                // opened, and commit comes last, after the size written has been checked. A
                // failure at any step leaves the previous state file in place.
                if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).path()) || !file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)
                    || file.write(json) != json.size() || !file.commit())
                    error = "morvellan.state.set: the state file could not be written";
            }
        }
    }
    if (error)
        return luaL_error(L, "%s", error);
    return 0;
}

// --- launcher ---

int luaLauncherState(lua_State* L)
{
    const lua_Integer slot = luaL_checkinteger(L, 1);
    // The range is tested on the 64-bit value before the cast; otherwise 4294967296 would be
    // narrowed to 0 and report on slot 0. A slot outside 0 to 1023 reads as idle.
    const int bits = slot >= 0 && slot < 1024 ? launchrt::slotState(int(slot)) : 0;
    const char* state = "idle";
    // The most specific combination goes first: bits 6 give stopping, bits 3 give playing although
    // bit 1 is set too, and bits 1 give queued. Bit 4 without bit 2 does not count as stopping.
    if ((bits & 2) && (bits & 4))
        state = "stopping";
    else if (bits & 2)
        state = "playing";
    else if (bits & 1)
        state = "queued";
    lua_pushstring(L, state);
    return 1;
}

int luaLauncherProgress(lua_State* L)
{
    const lua_Integer slot = luaL_checkinteger(L, 1);
    // A slot out of range takes the same -1 that stands for no progress, and both reach the script
    // as nil.
    const double progress = slot >= 0 && slot < 1024 ? launchrt::slotProgress(int(slot)) : -1.0;
    if (progress < 0.0)
        lua_pushnil(L);
    else
        lua_pushnumber(L, progress);
    return 1;
}

int luaLauncherActive(lua_State* L)
{
    constexpr int kMax = 512;
    // Static, which keeps some 8 KB off the stack, and plain arrays, so an error while the tables
    // are built leaves nothing to destroy. The next call overwrites them.
    static int slotIds[kMax], states[kMax];
    static double progress[kMax];
    const int n = launchrt::listActiveSlots(slotIds, states, progress, kMax);
    lua_createtable(L, n > 0 ? n : 0, 0);
    for (int i = 0; i < n; ++i) {
        lua_createtable(L, 0, 3);
        lua_pushinteger(L, slotIds[i]);
        lua_setfield(L, -2, "slot");
        lua_pushstring(L, states[i] == 1 ? "queued" : states[i] == 3 ? "stopping" : "playing");
        lua_setfield(L, -2, "state");
        // The field is left out when there is no progress, so the script reads nil, as it does
        // from launcher.progress.
        if (progress[i] >= 0.0) {
            lua_pushnumber(L, progress[i]);
            lua_setfield(L, -2, "progress");
        }
        // Position in the array follows the order of the listing, not the slot number, which is in
        // the slot field.
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

// --- actions ---

int luaActionsRegister(lua_State* L)
{
    Extension* r = needRecord(L);
    const Arg idArg = argText(L, 1);
    const Arg nameArg = argText(L, 2);
    luaL_checktype(L, 3, LUA_TFUNCTION);
    bool undoable = false;
    Text scopeName;
    if (!lua_isnoneornil(L, 4)) {
        luaL_checktype(L, 4, LUA_TTABLE);
        lua_getfield(L, 4, "undoable");
        undoable = lua_toboolean(L, -1) != 0;
        lua_getfield(L, 4, "scope");
        if (lua_type(L, -1) == LUA_TSTRING)
            std::snprintf(scopeName.data, sizeof scopeName.data, "%s", lua_tostring(L, -1));
        // Pops both option fields. The scope text has been copied into scopeName by then, since
        // its pointer may not be used once the string is off the stack.
        lua_pop(L, 2);
    }
    Text shortId, full;
    bool validId = false, named = false;
    int scope = Actions::Global;
    {
        // One leading letter or digit and up to 63 more characters, so an id has at most 64. It is
        // matched after trimming: " play " registers as play.
        static const QRegularExpression rule(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9_.-]{0,63}$"));
        const QString id = idArg.text().trimmed();
        shortId.set(id);
        validId = rule.match(id).hasMatch();
        named = !nameArg.text().trimmed().isEmpty();
        // The package id and a dot go in front: id play of package a.b becomes a.b.play. This full
        // form is the table key, the host's action id and the value returned.
        full.set(r->packageId + QLatin1Char('.') + id);
        // Case is ignored, so PianoRoll and pianoroll are the same. An absent or unknown scope
        // falls back to Global without an error.
        const QByteArray s = QByteArray(scopeName.data).toLower();
        scope = s == "timeline" ? Actions::Arranger : s == "pianoroll" ? Actions::PianoRoll
            : s == "mixer"      ? Actions::Mixer
                                : Actions::Global;
    }
    if (!validId)
        return luaL_error(L,
                          "morvellan.actions.register: '%s' is not a valid action id (letters, digits, '.', '_' and "
                          "'-'; must start alphanumeric)",
                          shortId.data);
    if (!named)
        return luaL_error(L, "morvellan.actions.register: an action needs a display name - it is what the user reads "
                             "in the command palette");
    if (lua_getfield(L, LUA_REGISTRYINDEX, "morvellan.actions") != LUA_TTABLE)
        return luaL_error(L, "the action table is missing");
    const int table = lua_gettop(L);
    // Only a new id is counted against the limit; registering an existing one again replaces its
    // function even when 64 are present.
    if (lua_getfield(L, table, full.data) == LUA_TNIL) {
        int count = 0;
        lua_pushnil(L);
        while (lua_next(L, table) != 0) {
            // Pops the value and keeps the key, which lua_next needs to find the following entry.
            lua_pop(L, 1);
            ++count;
        }
        if (count >= kMaxActions)
            return luaL_error(L, "morvellan.actions.register: this extension already registered %d actions", kMaxActions);
    }
    lua_pop(L, 1);
    lua_pushvalue(L, 3);
    lua_setfield(L, table, full.data);
    bool registered = false;
    {
        Actions::Action action;
        // Built from the same buffer that keyed the Lua table, so the two cannot differ even if
        // the text was cut to fit.
        action.id = QString::fromUtf8(full.data);
        action.label = nameArg.text().trimmed();
        action.scope = scope;
        action.undoable = undoable;
        action.provider = r->packageId;
        Host* host = r->host;
        const QString packageId = r->packageId;
        const QString actionId = action.id;
        // Captures the host pointer and copies of the ids, but neither the record nor the
        // lua_State. The host looks up what to run from the package id when the action is
        // triggered.
        action.handler = [host, packageId, actionId](const QVariantMap& args) {
            return host->invokeAction(packageId, actionId, args);
        };
        // Ids hold dots, so another package's id can name the same action: only
        // the provider that holds an id may replace it.
        const Actions::Action* held = Actions::find(actionId);
        if (!held || held->provider == packageId)
            Actions::registerAction(std::move(action));
        // Looked up again instead of trusting the call, as the registry may have kept something
        // else. Success means that the id is now held by this package, and only then is a shortcut
        // row added.
        const Actions::Action* found = Actions::find(actionId);
        registered = found && found->provider == packageId;
        if (registered) {
            Shortcuts::ActionDefinition row;
            row.id = actionId;
            row.label = found->label;
            row.scope = Actions::Scope(found->scope);
            row.rebindable = true;
            row.provider = packageId;
            Shortcuts::addExtensionShortcut(row);
        }
        if (!registered)
            host->appendConsole(packageId, 2, QStringLiteral("action '%1' was refused by the host").arg(actionId));
    }
    if (registered)
        lua_pushstring(L, full.data);
    else
        lua_pushnil(L);
    return 1;
}

// Parallel lists: index i in each of them describes the same action, so they must be filled
// together. They hold finished UTF-8 so that no conversion is left for the protected call.
struct ActionRows
{
    QList<QByteArray> id, label, scope, provider;
    QList<bool> undoable;
};

int pushActionRowsInner(lua_State* L)
{
    const auto* rows = static_cast<const ActionRows*>(lua_touserdata(L, 1));
    lua_createtable(L, int(rows->id.size()), 0);
    for (qsizetype i = 0; i < rows->id.size(); ++i) {
        lua_createtable(L, 0, 5);
        lua_pushlstring(L, rows->id[i].constData(), size_t(rows->id[i].size()));
        lua_setfield(L, -2, "id");
        lua_pushlstring(L, rows->label[i].constData(), size_t(rows->label[i].size()));
        lua_setfield(L, -2, "name");
        lua_pushlstring(L, rows->scope[i].constData(), size_t(rows->scope[i].size()));
        lua_setfield(L, -2, "scope");
        lua_pushboolean(L, rows->undoable[i] ? 1 : 0);
        lua_setfield(L, -2, "undoable");
        lua_pushlstring(L, rows->provider[i].constData(), size_t(rows->provider[i].size()));
        lua_setfield(L, -2, "provider");
        lua_rawseti(L, -2, lua_Integer(i) + 1);
    }
    return 1;
}

// Lists the whole registry, not just this extension's actions; the provider field tells them
// apart.
int luaActionsList(lua_State* L)
{
    bool ok = false;
    {
        ActionRows rows;
        for (const Actions::Action& a : Actions::registry()) {
            rows.id << a.id.toUtf8();
            rows.label << a.label.toUtf8();
            rows.scope << Actions::scopeName(a.scope).toUtf8();
            rows.provider << a.provider.toUtf8();
            rows.undoable << a.undoable;
        }
        ok = pushProtected(L, pushActionRowsInner, &rows);
    }
    return ok ? 1 : lua_error(L);
}

int pushVariantInner(lua_State* L)
{
    pushVariant(L, *static_cast<const QVariant*>(lua_touserdata(L, 1)), 0);
    return 1;
}

// Returns true or false for whether the action ran, followed by its result if it gave a valid one.
// A declined action is no error: the script gets false and the console a line.
int luaActionsInvoke(lua_State* L)
{
    Extension* r = recordOf(L);
    if (r && r->drawDepth > 0)
        return luaL_error(L, kDrawRefusal, "morvellan.actions.invoke");
    const Arg id = argText(L, 1);
    const bool hasParams = !lua_isnoneornil(L, 2);
    if (hasParams)
        luaL_checktype(L, 2, LUA_TTABLE);
    bool converted = true, done = false, hasResult = false, pushed = true;
    {
        QVariantMap params;
        if (hasParams) {
            // Passed on to the conversion as its allowance for the whole table. If converted comes
            // back false, the action is not triggered at all.
            int budget = 4096;
            const QVariant v = luaTableToVariant(L, 2, 0, budget, converted);
            params = v.toMap();
        }
        if (converted) {
            QVariant result;
            done = Actions::trigger(id.text(), params, &result);
            if (!done && r && r->host)
                r->host->appendConsole(r->packageId, 1, QStringLiteral("action '%1' declined").arg(id.text()));
            hasResult = done && result.isValid();
            if (hasResult)
                pushed = pushProtected(L, pushVariantInner, &result);
        }
    }
    if (!converted)
        return luaL_error(L, "morvellan.actions.invoke: the parameter table is too large, too deeply nested, or "
                             "holds a value that cannot cross into the host");
    if (!pushed)
        return lua_error(L);
    lua_pushboolean(L, done ? 1 : 0);
    if (hasResult) {
        // The result was pushed inside the block, before the boolean. This moves the boolean below
        // it, so the script receives done first and the result second.
        lua_insert(L, -2);
        return 2;
    }
    return 1;
}

// Fills the table on top of the stack and leaves it there. The list must end with an entry whose
// name is null.
void setFunctions(lua_State* L, const luaL_Reg* fns)
{
    for (; fns->name; ++fns) {
        lua_pushcfunction(L, fns->func);
        lua_setfield(L, -2, fns->name);
    }
}

} // namespace

// The names that api.has reports for extensions, built at the first call and kept. The list is
// separate from the tables in pushApiTable, so a binding added there also needs its name here to
// be found by scripts.
const QStringList& capabilityNames()
{
    static const QStringList names = [] {
        QStringList n = { "files.read", "files.write", "files.readPackageFile", "permissions.has" };
        for (const char* p : { "tempo", "trackCount", "name", "patterns", "activePattern", "currentInstrument", "notes",
                               "tracks", "clips", "playhead", "isPlaying", "samples", "plugins", "parameters",
                               "parameterValue", "tempoAt", "beatsAt", "secondsAtBeats", "meter", "barAt",
                               "secondsAtBar", "key", "markers", "loop", "selection", "controllers" })
            n << QStringLiteral("project.") + QLatin1String(p);
        n << "patterns.instrument" << "actions.invoke" << "actions.register" << "actions.list" << "state.get"
          << "state.set" << "state.keys" << "events.on" << "events.off" << "events.names" << "midi.devices"
          << "midi.send" << "midi.noteOn" << "midi.noteOff" << "midi.cc" << "midi.map" << "midi.unmap";
        for (const char* p : { "create", "destroy", "onDraw", "onDrawStatic", "onInput", "invalidate", "setTitle",
                               "setRedraw", "list", "isVisible", "show", "mixerLayout", "placement.sidebar",
                               "placement.page", "placement.window", "option.mixer" })
            n << QStringLiteral("panels.") + QLatin1String(p);
        for (const char* p : { "clear", "rect", "rectOutline", "roundRect", "roundRectOutline", "line", "ellipse",
                               "ellipseOutline", "text", "polyline", "polygon", "clip", "clipReset", "clipPreview",
                               "themeColor", "role", "radius", "gradient", "antialias" })
            n << QStringLiteral("panels.draw.") + QLatin1String(p);
        n << "menus.add" << "menus.remove" << "menus.list" << "launcher.state" << "launcher.progress"
          << "launcher.active" << "skin.part";
        return n;
    }();
    return names;
}

// Expects the table to be filled on top of the stack and leaves it there. The caller supplies has,
// so the answer to api.has can differ between states.
void setApiAndAppFields(lua_State* L, int (*has)(lua_State*))
{
    lua_newtable(L);
    lua_pushinteger(L, kApiLevel);
    lua_setfield(L, -2, "level");
    lua_pushcfunction(L, has);
    lua_setfield(L, -2, "has");
    lua_setfield(L, -2, "api");

    lua_newtable(L);
    {
        const QByteArray version = QCoreApplication::applicationVersion().toUtf8();
        lua_pushstring(L, version.isEmpty() ? "0.0.0" : version.constData());
    }
    lua_setfield(L, -2, "version");
    lua_setfield(L, -2, "app");
}

// Builds the table and stores it as the global morvellan, next to the print global. A skin's state
// gets the smaller set: api, app and skin, without require, files, state, launcher, actions, or
// the runtime and panels tables.
void pushApiTable(lua_State* L)
{
    const Extension* r = recordOf(L);
    const bool skin = r && r->skin;
    installDrawTable(L);
    lua_pushcfunction(L, luaPrint);
    lua_setglobal(L, "print");
    if (!skin) {
        lua_pushcfunction(L, luaRequire);
        lua_setglobal(L, "require");
    }

    lua_newtable(L); // morvellan
    setApiAndAppFields(L, luaApiHas);

    if (!skin) {
        // These arrays may be local: Lua keeps the function pointers and makes its own strings of
        // the names, so nothing refers to them after the loop.
        const luaL_Reg permissions[] = { { "has", luaPermissionsHas }, { nullptr, nullptr } };
        const luaL_Reg files[] = { { "read", luaFilesRead },
                                   { "write", luaFilesWrite },
                                   { "readPackageFile", luaFilesReadPackageFile },
                                   { nullptr, nullptr } };
        const luaL_Reg launcher[] = { { "state", luaLauncherState },
                                      { "progress", luaLauncherProgress },
                                      { "active", luaLauncherActive },
                                      { nullptr, nullptr } };
        const luaL_Reg actions[] = { { "invoke", luaActionsInvoke },
                                     { "register", luaActionsRegister },
                                     { "list", luaActionsList },
                                     { nullptr, nullptr } };
        const luaL_Reg state[] = { { "get", luaStateGet }, { "set", luaStateSet }, { "keys", luaStateKeys },
                                   { nullptr, nullptr } };
        const std::pair<const char*, const luaL_Reg*> tables[] = {
            { "permissions", permissions }, { "files", files },   { "launcher", launcher },
            { "actions", actions },         { "state", state },
        };
        for (const auto& [key, fns] : tables) {
            lua_newtable(L);
            setFunctions(L, fns);
            lua_setfield(L, -2, key);
        }
        setRuntimeTables(L);
        setPanelsTable(L);
    }

    lua_newtable(L);
    lua_pushcfunction(L, luaSkinPart);
    lua_setfield(L, -2, "part");
    lua_setfield(L, -2, "skin");
    lua_setglobal(L, "morvellan");
}

} // namespace Scripts
