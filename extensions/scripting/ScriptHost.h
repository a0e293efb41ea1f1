#pragma once

// The extension side of the script host: one sandboxed Lua 5.4 state per
// package that provides scripts, its budgets, permissions and grants, the
// value conversion between host and Lua, and the shared file reader.
// GUI thread only.

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <cstdint>

struct lua_State;
struct lua_Debug;

namespace Scripts {

class Host;

/** One scripting console line. */
struct ConsoleEntry
{
    QString packageId;
    int level = 0; // 0 information, 1 warning, 2 error
    QString text;
    qint64 time = 0; // ms since the Unix epoch
};

struct LoadResult
{
    bool ok = false;
    QString message;
};

/** Permission flags (bit n of an extension's permission bits). */
enum Permission : int {
    FilesRead = 0,
    FilesWrite = 1,
    Network = 2,
    MidiOut = 3,
    ProcessSpawn = 4,
};

/** One incoming-MIDI mapping to an action; negative filters match anything. */
struct MidiMapping
{
    int32_t id = 0;
    int32_t status = -1;
    int32_t channel = -1;
    int32_t data1 = -1;
    QString action;
    QVariantMap parameters;
};

/** One running Lua program. */
struct Extension
{
    Extension();
    ~Extension();
    Extension(const Extension&) = delete;
    Extension& operator=(const Extension&) = delete;

    lua_State* L = nullptr;
    QString packageId;
    QString folder;
    uint32_t permissions = 0;
    QStringList grantedFolders;
    QStringList grantedMidiOut;
    uint64_t memoryUsed = 0;
    uint64_t memoryLimit = 67108864;
    bool memoryRefused = false; // a growth was refused since the last full collection
    int64_t instructionCount = 0;
    int64_t currentBudget = 0;
    bool budgetExceeded = false;
    int64_t deadline = 0;  // steady clock, ns; 0 none
    int32_t timeBudget = 0; // ms, for the message
    bool skin = false;
    QStringList skinParts;
    uint32_t hookRegistered = 0;
    uint32_t hookDisabled = 0;
    uint32_t hookFiring = 0;
    uint32_t hookReentryReported = 0;
    QList<MidiMapping> midiMappings;
    int nextMidiMappingId = 1;
    Host* host = nullptr;
    int64_t baseBudget = 10000000;
    int32_t busyDepth = 0;
    bool pendingUnload = false;
    int32_t drawDepth = 0; // inside a panel draw handler
    // How the running frame is counted (HookExact, HookSampled, HookStopped);
    // read by the arming signal's handler.
    std::atomic<int> hookMode { 0 };
    std::atomic<bool> chargeDue { false };    // a tick armed the hook, which has not run yet
    std::atomic<bool> windowActive { false }; // the rate is being measured
    std::atomic<int64_t> chargedUpTo { 0 };   // steady clock, ns: time charged so far
    int64_t frameStart = 0;                   // steady clock at the frame's start, ns
    int64_t windowStart = 0;                  // steady clock at the window's start, ns
    double sampleRate = 0;                    // instructions per ns, last measured
    std::atomic<bool> deepArmed { false };    // a tick found the stack too deep to arm again
    bool exactOnly = false;                   // the frame stays counted exactly
};

enum HookMode : int {
    HookExact = 0,   // count hook every 10,000 instructions
    HookSampled = 1, // no hook on the main thread; the watchdog arms one every tick
    HookStopped = 2, // hook before every instruction, raising
};

constexpr int kApiLevel = 14;
constexpr qint64 kScriptFileLimit = 1048576;
constexpr qint64 kStateFileLimit = 33554432;
constexpr int kHookEvery = 10000;
constexpr int kPatternSteps = 1024;
/** Frames with budgets up to this are counted exactly throughout. */
constexpr int64_t kExactBudget = 1000000;
/** Larger frames are counted exactly for this many instructions. */
constexpr int64_t kExactLead = 50000;
/** A frame whose main thread is deeper than this is counted exactly from then
    on: arming a hook walks every level of the stack. */
constexpr int kSampledFrames = 10000;
/** The deepest a script's stack may grow, in calls. */
constexpr int kMaxFrames = 200000;

// --- the Lua state ---

/** Creates and prepares the record's state; false with the reason in `error`. */
bool openLuaState(Extension& record, QString* error = nullptr);
void* extensionAllocator(void* ud, void* block, size_t oldSize, size_t newSize);
int luaPanic(lua_State* L);
int luaMessageHandler(lua_State* L);
void instructionHook(lua_State* L, lua_Debug* ar);
/** A full collection when the allocator refused memory since the last one:
    buffers of the string library allocate without Lua's emergency collection,
    so released memory would otherwise stay unusable. */
void reclaimRefusedMemory(lua_State* L, Extension& record);
/** The budget of one call into a state: the outermost call into a record
    starts the count (nested ones share it) and raises the busy depth. */
class BudgetFrame
{
public:
    BudgetFrame(Extension& record, int64_t budget);
    ~BudgetFrame();
    BudgetFrame(const BudgetFrame&) = delete;
    BudgetFrame& operator=(const BudgetFrame&) = delete;

private:
    Extension& r_;
    bool outer_;
    Extension* previous_ = nullptr; // another record's uncounted frame around this one
};
/** Gives a new coroutine of a script state its own count hook. */
void countCoroutine(lua_State* co);
/** Starts the thread that has long frames charged (once; called per state). */
void startBudgetWatchdog();
/** The record is going: the watchdog's signal no longer reaches it. */
void forgetBudgetRecord(Extension* record);
/** The record of the state (the allocator's user data), or null. */
Extension* recordOf(lua_State* L);
/** "extension '<id>'" or "Look '<id>'". */
QString budgetSubject(const Extension& record);
/** Runs the function on top of the stack, `args` arguments above it, under the
    message handler; `results` results stay on the stack on success. */
bool protectedCall(lua_State* L, int args, int results, QString& error);
/** Pushes the call's arguments as print writes them: each through tostring,
    joined by tabs (in Lua, so an error in a __tostring leaves no C++ object). */
void pushPrintedArguments(lua_State* L);

// --- binding helpers ---

/** The refusal of a changing call made from a panel draw handler (%s: the function). */
extern const char* const kDrawRefusal;
/** A message built before a raise: Lua errors leave by longjmp, so no Qt
    object may hold the text across luaL_error. */
struct Text
{
    char data[1024] = {};
    void set(const QString& text);
};
/** The calling extension's record; raises `unavailable` when there is no host. */
Extension* needRecord(lua_State* L, const char* unavailable = "the script host is unavailable");

// --- library work ---

/** How a state's library functions are charged. `charge` adds work, in
    instructions, to the running call's count and raises the state's stop text
    once the count is past the budget (`pattern`: the pattern matcher's text);
    `memoryLeft` is what the state's allocator still grants. */
struct WorkMeter
{
    void (*charge)(lua_State* L, int64_t work, bool pattern);
    uint64_t (*memoryLeft)(lua_State* L);
};
/** The meter of extension states. */
extern const WorkMeter kExtensionMeter;
void setWorkMeter(lua_State* L, const WorkMeter* meter);
/** The state's meter, or null: nothing is charged. */
const WorkMeter* workMeterOf(lua_State* L);
/** Replaces string.rep, format, upper, lower and reverse and table.move,
    concat, unpack and sort with functions that charge their work before the
    stock ones start. */
void installBoundedLibrary(lua_State* L);

// --- the pattern functions ---

/** Replaces find, match, gmatch and gsub of the table on top of the stack; the
    matcher charges its steps 1024 at a time, a plain search its length. */
void installPatternFunctions(lua_State* L);

// --- the API table ---

void pushApiTable(lua_State* L);
/** Sets the events, menus, midi and project tables in the table on top. */
void setRuntimeTables(lua_State* L);
/** Sets "api" (the level and `has`) and "app" (the version) in the table on top. */
void setApiAndAppFields(lua_State* L, int (*has)(lua_State*));
/** The 89 capability names (built once). */
const QStringList& capabilityNames();

// --- permissions, grants and files ---

bool permissionFromName(const QString& name, int& flag);
QString permissionName(int flag);
/** Raises unless the calling extension holds the flag. */
void requirePermission(lua_State* L, int flag, const char* function);
int resolveGrantedMidiOutput(const Extension& record, int device, QString& reason);
bool resolveGrantedPath(const Extension& record, const QString& path, QString& resolved, QString& reason);
/** Lexical containment (cleaned absolute paths, case-sensitive); for paths that
    exist, their canonical form must lie inside the folder's as well. */
bool pathInsideFolder(const QString& folder, const QString& path);
bool readScriptFile(const QString& path, QByteArray& bytes, QString* reason = nullptr);
QString stateFilePath(const QString& packageId);
QJsonObject readStateFile(const QString& packageId);

// --- value conversion ---

void pushVariant(lua_State* L, const QVariant& value, int depth);
void pushVariantMap(lua_State* L, const QVariantMap& map, int depth);
QVariant luaToVariant(lua_State* L, int index, int depth, int& budget, bool& ok);
QVariant luaTableToVariant(lua_State* L, int index, int depth, int& budget, bool& ok);

} // namespace Scripts
