// The script host's extensions: loading a package's entry script with its
// checks, running actions and chunks under their budgets, the console and
// its sink, and unloading (deferred while a state is busy).

#include "extensions/scripting/SkinScriptHost.h"

#include "app/core/ActionRegistry.h"
#include "app/core/Shortcuts.h"
#include "engine/devices/MidiIo.h"
#include "extensions/packages/PackageRecord.h"
#include "plugins/scan/ProgramFolders.h"

#include <lua.hpp>

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <exception>

namespace Scripts {

namespace {

// Counted in UTF-8 bytes, not in QString units.
constexpr qsizetype kConsoleTextLimit = 65536;

QString capped(const QString& text)
{
    // One UTF-16 unit needs at most 3 bytes in UTF-8, so up to 21845 units (65535 bytes) fit for
    // certain and the conversion can be skipped.
    if (text.size() * 3 <= kConsoleTextLimit)
        return text;
    QByteArray bytes = text.toUtf8();
    if (bytes.size() <= kConsoleTextLimit)
        return text;
    qsizetype end = kConsoleTextLimit;
    // Continuation bytes look like 10xxxxxx. If a three-byte character starts at 65535, the byte
    // at 65536 is a continuation, `end` steps back to 65535, and the character is dropped whole.
    while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80)
        --end; // not inside a character
    bytes.truncate(end);
    return QString::fromUtf8(bytes);
}

// What an action handler call reads and leaves; filled inside the state.
struct ActionCall
{
    // Both pointers are borrowed from invokeAction's frame and hold only for the length of the
    // call.
    const char* actionId = nullptr;
    const QVariantMap* args = nullptr;
    // invokeAction reports a missing table as a failure, whereas `missing` only makes it return
    // false without a console line.
    bool noTable = false;
    bool missing = false;
    bool handled = true;
    QVariant result;
};

int callActionHandler(lua_State* L)
{
    auto* call = static_cast<ActionCall*>(lua_touserdata(L, 1));
    lua_settop(L, 0);
    if (lua_getfield(L, LUA_REGISTRYINDEX, "morvellan.actions") != LUA_TTABLE) {
        call->noTable = true;
        return 0;
    }
    if (lua_getfield(L, 1, call->actionId) != LUA_TFUNCTION) {
        call->missing = true;
        return 0;
    }
    pushVariantMap(L, *call->args, 0);
    // Asking for two results makes Lua fill absent ones with nil, so indexes -2 and -1 are valid
    // whatever the handler returns.
    lua_call(L, 1, 2);
    // Only an explicit false declines the action. A handler that returns nothing has handled it.
    call->handled = !(lua_type(L, -2) == LUA_TBOOLEAN && !lua_toboolean(L, -2));
    // The second return value is kept only if it is a string or a number; tables and booleans are
    // dropped.
    if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER) {
        int budget = 1;
        bool ok = true;
        call->result = luaToVariant(L, -1, 0, budget, ok);
    }
    return 0;
}

} // namespace

// --- console ---

void Host::defaultConsoleSink(const QString& packageId, int level, const QString& text)
{
    const QString line = QStringLiteral("[extension %1] %2").arg(packageId, text);
    if (level == 2)
        qWarning().noquote() << line;
    else
        qDebug().noquote() << line;
}

// The text is cut once, before both uses, so the console and the sink receive the same message.
void Host::appendConsole(const QString& source, int level, const QString& message)
{
    const QString text = capped(message);
    skinparts::appendConsole(source, level, text);
    if (consoleSink_)
        consoleSink_(source, level, text);
}

QList<ConsoleEntry> Host::consoleEntries() const
{
    QList<ConsoleEntry> out;
    for (const skinparts::ConsoleEntry& e : skinparts::console().entries)
        out.append({ e.source, e.level, e.message, e.timeMs });
    return out;
}

void Host::clearConsole()
{
    skinparts::console().entries.clear();
}

// An empty sink is ignored and the current one stays in place.
void Host::setConsoleSink(ConsoleSink sink)
{
    if (sink)
        consoleSink_ = std::move(sink);
}

// --- small queries and grants ---

Extension* Host::record(const QString& id) const
{
    // The pointer is borrowed and ends with the extension, so look it up again after anything that
    // may unload. Retired copies are not found here.
    const auto it = extensions_.find(id);
    return it == extensions_.end() ? nullptr : it->second.get();
}

bool Host::isLoaded(const QString& id) const
{
    // Stays true for an extension whose unload is pending, because it is still in the map.
    return extensions_.count(id) != 0;
}

// Returns a copy in the map's key order, which is therefore also the order in which runHook visits
// the extensions.
QStringList Host::loadedIds() const
{
    QStringList ids;
    for (const auto& [id, r] : extensions_)
        ids.append(id);
    return ids;
}

QString Host::loadError(const QString& id) const
{
    // Empty if no failure was recorded. Refusals for scripting being off, an inactive package or a
    // package without scripts are returned by loadExtension but not stored.
    return loadErrors_.value(id);
}

void Host::setDefaultBudget(qint64 n)
{
    // Zero or less restores kCommandBudget. loadExtension copies the value, so extensions already
    // loaded keep theirs.
    defaultBudget_ = n > 0 ? n : kCommandBudget;
}

// Keeps the order, because scripts address devices by position. " A ", "", "A", "B" is stored as
// A, B, which makes B device 2. A loaded extension holds its own copy until it is loaded again.
void Host::storeMidiGrants(const QString& id, const QStringList& devices)
{
    QStringList names;
    for (const QString& d : devices) {
        const QString name = d.trimmed();
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    }
    if (names.isEmpty())
        midiOutGrants_.remove(id);
    else
        midiOutGrants_.insert(id, names);
}

// An empty list removes the entry. As with MIDI grants, the change reaches an extension at its
// next load.
void Host::storeFolderGrants(const QString& id, const QStringList& folders)
{
    if (folders.isEmpty())
        folderGrants_.remove(id);
    else
        folderGrants_.insert(id, folders);
}

// --- calls into a state ---

bool Host::callInto(Extension& r, qint64 budget, int args, QString& error)
{
    // The caller has pushed the function and then `args` arguments. Whether the call runs, fails
    // or is refused, they are gone from the stack afterwards.
    lua_State* L = r.L;
    if (callDepth_ >= kMaxCallDepth) {
        // The refused call still has to take away its function and arguments, or each refusal
        // would leave values on the stack.
        lua_pop(L, args + 1);
        error = QStringLiteral("calls into extension scripts are nested more than %1 deep").arg(kMaxCallDepth);
        appendConsole(r.packageId, 1,
                      QStringLiteral("a call into '%1' was refused: %2").arg(r.packageId, error));
        return false;
    }
    if (r.busyDepth < 1)
        reclaimRefusedMemory(L, r);
    BudgetFrame frame(r, budget);
    ++callDepth_;
    bool ok = false;
    // The height below the function. With 3 values on the stack and one argument, 3 - 1 - 1 gives
    // 1, and restoring that height after an exception removes the function and its argument.
    const int top = lua_gettop(L) - args - 1;
    // Exceptions stop here so that callDepth_ is always lowered again. One that escaped would use
    // up a nesting level for good.
    try {
        ok = protectedCall(L, args, 0, error);
    } catch (const std::exception& e) {
        const QString what = QString::fromUtf8(e.what());
        error = what.isEmpty() ? QStringLiteral("unknown error") : what;
        lua_settop(L, top);
    } catch (...) {
        error = QStringLiteral("unknown error");
        lua_settop(L, top);
    }
    --callDepth_;
    return ok;
}

// Compiles and runs a chunk for both loadExtension and runChunk. The undo macro object lives until
// the return, so it spans everything the chunk does.
LoadResult Host::runSource(Extension& r, const QByteArray& code, const QByteArray& chunkName)
{
    LoadResult result;
    if (!r.L) {
        result.message = QStringLiteral("no script state");
        return result;
    }
    Actions::UndoMacro macro(QStringLiteral("Extension: %1").arg(r.packageId));
    lua_State* L = r.L;
    reclaimRefusedMemory(L, r);
    // Mode "t" accepts source text only. Lua does not verify precompiled chunks, and a malformed
    // one can crash the interpreter.
    if (luaL_loadbufferx(L, code.constData(), size_t(code.size()), chunkName.constData(), "t") != LUA_OK) {
        size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        // The message is copied before the pop, since Lua owns the string and may collect it
        // afterwards.
        result.message = text ? QString::fromUtf8(text, qsizetype(length)) : QStringLiteral("unknown error");
        lua_pop(L, 1);
        return result;
    }
    QString error;
    result.ok = callInto(r, r.baseBudget, 0, error);
    result.message = result.ok ? QString() : error;
    return result;
}

// --- loading ---

void Host::moveLegacyState(const QString& id)
{
    if (id.isEmpty() || !Packages::isValidId(id))
        return;
    const QString target = stateFilePath(id);
    const QString installFolder = packagesHome() + QLatin1Char('/') + id;
    const QString old = installFolder + QStringLiteral("/.state");
    // State already at the new place wins and is not overwritten.
    if (target.isEmpty() || QFileInfo::exists(target) || !QFileInfo(old).isFile())
        return;
    // QFile::copy does not create missing folders.
    QDir().mkpath(QFileInfo(target).path());
    if (!QFile::copy(old, target))
        return;
    // The old file goes only after a successful copy, so a failed copy loses nothing and the next
    // load tries again.
    QFile::remove(old);
    QDir().rmdir(installFolder); // only when now empty
    appendConsole(id, 0,
                  QStringLiteral("moved this package's saved state out of its install folder, where a future update "
                                 "would have deleted it"));
}

LoadResult Host::loadExtension(const Packages::Package& package)
{
    const QString& id = package.id;
    LoadResult result;
    // Used for failures that should stay visible through loadError() and the console. The early
    // refusals below skip it because they do not mean the package is faulty.
    auto recorded = [&](const QString& message) {
        result.ok = false;
        result.message = message;
        loadErrors_.insert(id, message);
        appendConsole(id, 2, message);
        return result;
    };
    if (!skinparts::scriptingEnabled()) {
        result.message = QStringLiteral("scripting is switched off in this session (MORVELLAN_EXTENSIONS=0)");
        return result;
    }
    if (!package.usable() || Packages::inSafeMode()) {
        result.message = QStringLiteral("'%1' is not active (disabled, broken, or safe mode)").arg(id);
        return result;
    }
    if (!package.payloads.contains(QStringLiteral("scripts"))) {
        result.message = QStringLiteral("'%1' provides no scripts").arg(id);
        return result;
    }
    if (package.apiLevel > kApiLevel)
        return recorded(QStringLiteral("'%1' needs script API level %2; this build implements level %3")
                            .arg(id)
                            .arg(package.apiLevel)
                            .arg(kApiLevel));
    // Done before the entry script runs, so that readStateFile can already find the state at its
    // new place.
    moveLegacyState(id);
    // A busy extension is only marked by this call and remains in the map, which is why the map is
    // searched again next.
    unloadExtension(id);
    const auto busy = extensions_.find(id);
    if (busy != extensions_.end()) {
        // Still running a call: it finishes, is never called again, and is freed once idle.
        retired_.push_back(std::move(busy->second));
        extensions_.erase(busy);
        // Must happen now, before the new copy registers under the same id. Removing by id later
        // would also take the new copy's registrations.
        removeRegistrations(id);
    }
    loadErrors_.remove(id);

    const QString entry = package.entry.isEmpty() ? QStringLiteral("scripts/main.lua") : package.entry;
    const QString scriptPath = package.folder + QLatin1Char('/') + entry;
    // Refuses an entry such as "../other.lua", or a link inside the package that leads out of it.
    if (!pathInsideFolder(package.folder, scriptPath))
        return recorded(QStringLiteral("'%1': its entry script resolves outside the package").arg(id));
    QByteArray source;
    QString reason;
    if (!readScriptFile(scriptPath, source, &reason))
        return recorded(QStringLiteral("'%1': %2 (%3)").arg(id, reason, entry));

    // The record enters extensions_ only after its script has succeeded. Until then record(id)
    // finds nothing, so the entry script cannot invoke its own actions through invokeAction.
    auto r = std::make_unique<Extension>();
    r->packageId = id;
    r->folder = package.folder;
    for (const QString& name : package.permissions) {
        int flag = 0;
        // Unknown names are skipped without an error. "files.read" and "midi.out" set bits 0 and
        // 3, giving a mask of 9.
        if (permissionFromName(name.trimmed(), flag))
            r->permissions |= 1u << unsigned(flag);
    }
    r->grantedFolders = folderGrants_.value(id);
    r->baseBudget = defaultBudget_;
    r->grantedMidiOut = midiOutGrants_.value(id);
    r->host = this;
    QString error;
    if (!openLuaState(*r, &error))
        return recorded(QStringLiteral("'%1': %2").arg(id, error));

    // The leading "@" tells Lua that the chunk name is a file name, so errors read like
    // "scripts/main.lua:12:".
    const LoadResult run = runSource(*r, source, QByteArray("@") + entry.toUtf8());
    if (!run.ok) {
        // The script may have registered actions, menu items or shortcuts before it failed. They
        // go before the state that they refer to.
        removeRegistrations(id);
        r.reset();
        return recorded(QStringLiteral("'%1': %2").arg(id, run.message));
    }
    extensions_[id] = std::move(r);
    // Hooks and MIDI mappings set up by the entry script take effect here, since the masks are
    // computed only from extensions in the map.
    refreshGlobalSwitches();
    result.ok = true;
    return result;
}

// Returns true only if the handler ran and did not decline. Errors go to the console, not to the
// caller.
bool Host::invokeAction(const QString& id, const QString& actionId, const QVariantMap& args)
{
    Extension* r = record(id);
    if (!skinparts::scriptingEnabled() || !r)
        return false;
    // Inside a hook the action gets the hook budget, so a hook cannot obtain the command budget by
    // invoking an action.
    const bool command = hookDepth < 1;
    const qint64 budget = command ? kCommandBudget : kHookBudget;
    bool ok = false;
    QString error;
    ActionCall call;
    const QByteArray actionKey = actionId.toUtf8();
    call.actionId = actionKey.constData();
    call.args = &args;
    if (!r->L) {
        error = QStringLiteral("no script state");
    } else {
        lua_pushcfunction(r->L, callActionHandler);
        lua_pushlightuserdata(r->L, &call);
        ok = callInto(*r, budget, 1, error);
        // A missing table is no Lua error, so callInto reports success and the flag has to be
        // turned into a failure here.
        if (ok && call.noTable) {
            ok = false;
            error = QStringLiteral("no action table");
        }
    }
    bool handled = false;
    // Tested before `ok`, so that a runaway action unloads the extension and is not reported as an
    // ordinary failure.
    if (r->budgetExceeded) {
        appendConsole(id, 2,
                      QStringLiteral("extension '%1' was unloaded: its action '%2' exceeded the %3 instruction budget "
                                     "(it is probably stuck in a loop)")
                          .arg(id, actionId, command ? QStringLiteral("command") : QStringLiteral("hook")));
        if (record(id) == r) // not when a load replaced it meanwhile
            unloadExtension(id);
    } else if (!ok) {
        appendConsole(id, 2, QStringLiteral("action '%1' failed: %2").arg(actionId, error));
    } else {
        handled = !call.missing && call.handled;
        if (handled && call.result.isValid())
            Actions::setResult(call.result);
    }
    // Carries out unloads that were deferred during the call. This may free `r`, so nothing may
    // use it afterwards.
    runPendingUnloads();
    return handled;
}

LoadResult Host::runChunk(const QString& id, const QByteArray& code, const QByteArray& chunkName)
{
    LoadResult result;
    if (!skinparts::scriptingEnabled()) {
        result.message = QStringLiteral("scripting is not enabled in this build");
        return result;
    }
    Extension* r = record(id);
    if (!r) {
        result.message = QStringLiteral("'%1' is not loaded").arg(id);
        return result;
    }
    // Unlike invokeAction, a chunk runs under the extension's own baseBudget.
    result = runSource(*r, code, chunkName);
    if (!result.ok)
        appendConsole(id, 2, result.message);
    if (r->budgetExceeded) {
        appendConsole(id, 2, QStringLiteral("extension '%1' was unloaded after exceeding its instruction budget").arg(id));
        // The chunk may have caused a reload, in which case the id now names a different record
        // that must not be unloaded.
        if (record(id) == r)
            unloadExtension(id);
    }
    runPendingUnloads();
    return result;
}

// --- unloading ---

void Host::removeRegistrations(const QString& id)
{
    // An empty id would also match menu items that have no owner.
    if (id.isEmpty())
        return;
    Actions::unregisterProvider(id);
    Shortcuts::removeExtensionShortcuts(id);
    Panels::Registry::instance().removeExtension(id);
    menuItems.removeIf([&id](const MenuItem& item) { return item.owner == id; });
}

// Works from the record's own grant list, so it must run before the record is freed. Devices that
// are not connected are skipped.
void Host::silence(const Extension& r)
{
    for (const QString& name : r.grantedMidiOut) {
        const int port = midiio::findOutputPort(name.toUtf8().constData());
        if (port >= 0)
            midiio::silenceOutputPort(port);
    }
}

void Host::silenceGrantedOutputs(const QString& id)
{
    if (const Extension* r = record(id)) {
        silence(*r);
        return;
    }
    // With nothing loaded under this id, a temporary record carries the stored grants so that
    // silence() can be reused.
    Extension grants;
    grants.grantedMidiOut = midiOutGrants_.value(id);
    silence(grants);
}

void Host::unloadExtension(const QString& id)
{
    auto it = extensions_.find(id);
    if (it == extensions_.end())
        return;
    // Freeing a Lua state while a call is still running in it would pull it away from under that
    // call. runPendingUnloads finishes the job once the state is idle.
    if (it->second->busyDepth > 0) {
        it->second->pendingUnload = true;
        return;
    }
    std::unique_ptr<Extension> r = std::move(it->second);
    // The entry leaves the map before the cleanup, so anything that looks up the id meanwhile
    // finds no half-removed extension.
    extensions_.erase(it);
    silence(*r);
    removeRegistrations(id);
    r.reset();
    refreshGlobalSwitches();
}

void Host::runPendingUnloads()
{
    // runHook holds a raw pointer to the extension it is serving, so nothing is freed until the
    // outermost hook has returned.
    if (hookDepth >= 1)
        return;
    bool any = false;
    for (auto it = extensions_.begin(); it != extensions_.end();) {
        if (it->second->pendingUnload && it->second->busyDepth < 1) {
            std::unique_ptr<Extension> r = std::move(it->second);
            // Copied because erasing the entry destroys its key.
            const QString id = it->first;
            it = extensions_.erase(it);
            silence(*r);
            removeRegistrations(id);
            r.reset();
            any = true;
        } else {
            ++it;
        }
    }
    for (auto it = retired_.begin(); it != retired_.end();) {
        if ((*it)->busyDepth < 1) {
            // Only the outputs are silenced. The registrations went when the extension was
            // retired, and the id may now belong to its replacement.
            silence(**it);
            it = retired_.erase(it);
        } else {
            ++it;
        }
    }
    if (any)
        refreshGlobalSwitches();
}

void Host::unloadAll()
{
    std::map<QString, std::unique_ptr<Extension>> all;
    // Swapping first leaves extensions_ empty, so lookups made during the cleanup find nothing.
    all.swap(extensions_);
    for (auto& [id, r] : all) {
        silence(*r);
        removeRegistrations(id);
        r.reset();
    }
    for (auto& r : retired_)
        silence(*r);
    retired_.clear();
    skinScripts_.clear();
    refreshGlobalSwitches();
}

void Host::refreshGlobalSwitches()
{
    uint32_t mask = 0;
    bool routing = false;
    for (const auto& [id, r] : extensions_) {
        // A hook counts if at least one extension has it registered and not disabled. Registered
        // bits 6 with disabled bits 2 contribute 4.
        mask |= r->hookRegistered & ~r->hookDisabled;
        routing = routing || !r->midiMappings.isEmpty();
    }
    extensionMask_ = mask;
    midiRouting_ = routing;
    // Only the host that extensions() returns publishes to the shared switches; another instance
    // updates just its own fields.
    if (Scripts::extensions() == this) {
        switches().hookMask = hookMask();
        switches().midiRouting = routing;
    }
}

LoadResult activatePackageScripts(const Packages::Package& package, bool openMidiOutputFirst)
{
    LoadResult result;
    if (!package.payloads.contains(QStringLiteral("scripts")) || !package.usable() || Packages::inSafeMode()) {
        // Having nothing to load counts as success here, whereas loadExtension reports the same
        // cases as not ok.
        result.ok = true;
        return result;
    }
    if (!skinparts::scriptingEnabled()) {
        result.message = QStringLiteral("scripting is not enabled in this build");
        return result;
    }
    QStringList grants;
    if (!package.id.isEmpty())
        grants = QSettings().value(QStringLiteral("packages/grants/%1/midiOut").arg(package.id)).toStringList();
    // The ports are opened before the load, so they are ready when the entry script runs.
    if (openMidiOutputFirst) {
        midiio::refreshOutputPorts();
        for (const QString& name : grants) {
            const int port = midiio::findOutputPort(name.trimmed().toUtf8().constData());
            if (port >= 0)
                midiio::openOutputPort(port);
        }
    }
    Host& host = Host::instance();
    // Has to come before loadExtension, which copies the stored grants into the new record.
    host.storeMidiGrants(package.id, grants);
    try {
        return host.loadExtension(package);
    } catch (...) {
        result.message = QStringLiteral("'%1' threw while loading").arg(package.id);
        return result;
    }
}

} // namespace Scripts
