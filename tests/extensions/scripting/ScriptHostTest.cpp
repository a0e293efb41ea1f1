// Extension scripts in their sandbox: loading with its checks, the removed
// globals, budgets and their stops, memory, permissions, files, require, the
// state store, the console and unloading. Fixture packages are written into a
// temporary packages home for every case.

#include "extensions/scripting/SkinScriptHost.h"
#include "ScriptPackages.h"

#include "app/core/ActionRegistry.h"
#include "engine/devices/MidiIo.h"
#include "../../engine/midi/FakeMidi.h"

#include <gtest/gtest.h>

#include <lua.hpp>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTimer>
#include <QTemporaryDir>
#include <QUndoStack>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <sys/resource.h>

namespace {

using Scripts::Host;

using scripttest::writeFile;

// Ends the process when a case runs longer than its bound (a script that the
// host failed to stop would otherwise hang the run).
class Watchdog
{
public:
    // Starts the thread at once; it sleeps on the condition variable until the destructor reports
    // the end or the time runs out. A watchdog placed at the top of a case therefore bounds the
    // whole case.
    explicit Watchdog(int seconds)
        : m_thread([this, seconds] {
              std::unique_lock lock(m_mutex);
              // With the predicate, spurious wake-ups are ignored, and if the case ended before
              // the thread got here the wait returns immediately. False means the time passed with
              // m_finished still unset.
              if (!m_done.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_finished; })) {
                  std::fprintf(stderr, "watchdog: the script was not stopped within %d s\n", seconds);
                  // The stuck script occupies the main thread, so nothing can be unwound; _Exit
                  // ends the process with status 3 without running destructors or exit handlers.
                  std::_Exit(3);
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            // The flag is set under the mutex so that the change cannot fall between the thread's
            // test of the predicate and its going to sleep, which would lose the notification.
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_all();
        // Waits for the thread, which uses the members, before they are destroyed. Destroying a
        // std::thread that is still joinable would end the program.
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    // Declared last, so the mutex, the condition variable and the flag exist before the thread
    // that uses them starts.
    std::thread m_thread;
};

// Compiles the source without running it, so the new state needs no libraries, and returns the
// binary form that the loading cases must see refused.
QByteArray bytecodeOf(const char* source)
{
    lua_State* L = luaL_newstate();
    luaL_loadstring(L, source);
    QByteArray out;
    // lua_dump hands the binary over in pieces; the writer appends each one to the byte array
    // passed as ud and returns 0 to go on. The final 0 keeps the debug information.
    lua_dump(
        L,
        [](lua_State*, const void* p, size_t n, void* ud) {
            static_cast<QByteArray*>(ud)->append(static_cast<const char*>(p), qsizetype(n));
            return 0;
        },
        &out, 0);
    lua_close(L);
    return out;
}

// Gives each case its own temporary folders around the one process-wide Host. Because the host,
// its console and its budget are shared by the cases in a process, SetUp brings them to a known
// state, and TearDown unloads everything and detaches the sink, which points into the fixture.
struct ScriptHostTest : ::testing::Test
{
    QTemporaryDir dir;
    Host& host = Host::instance();
    QStringList sink; // "<level> <id>: <text>"

    void SetUp() override
    {
        qputenv("MORVELLAN_PACKAGES_HOME", (dir.path() + QStringLiteral("/home")).toUtf8());
        host.clearConsole();
        // Zero selects the built-in default, so a budget set by an earlier case does not carry
        // over.
        host.setDefaultBudget(0);
        host.setConsoleSink([this](const QString& id, int level, const QString& text) {
            sink << QStringLiteral("%1 %2: %3").arg(level).arg(id, text);
        });
    }
    void TearDown() override
    {
        host.unloadAll();
        // A function that does nothing is needed here, since an empty one would leave the old sink
        // attached.
        host.setConsoleSink([](const QString&, int, const QString&) {});
        // A failed ASSERT leaves a case early, possibly with the depth still raised by hand.
        host.hookDepth = 0;
    }

    // Lies beside the packages home, not inside it. The same id gives the same folder, so loading
    // an id twice uses the same place.
    QString folderOf(const QString& id) const { return dir.path() + QStringLiteral("/pkgs/") + id; }

    Packages::Package package(const QString& id, const QByteArray& main, const QStringList& permissions = {})
    {
        return scripttest::scriptPackage(folderOf(id), id, main, permissions);
    }

    Scripts::LoadResult load(const QString& id, const QByteArray& main, const QStringList& permissions = {})
    {
        return host.loadExtension(package(id, main, permissions));
    }

    // Results come back as text, so expectations are strings such as nil, true or 3.0. The
    // evaluation leaves one console entry of its own, which cases that count entries have to allow
    // for.
    QString eval(const QString& id, const QString& expr) { return scripttest::eval(host, id, expr); }
    QString failure(const QString& id, const QString& code) { return scripttest::failure(host, id, code); }
};

TEST_F(ScriptHostTest, TheSandboxHasOnlyTheSafeLibraries)
{
    ASSERT_TRUE(load(QStringLiteral("com.example.box"), "").ok);
    const QString id = QStringLiteral("com.example.box");
    // Values are compared as text, so nil shows that a global is absent. The row over os collects
    // and sorts its keys, which pins the exact set clock, date and time and would catch an extra
    // function as well.
    const struct {
        const char* expr;
        const char* expected;
    } cases[] = {
        { "load", "nil" },          { "loadstring", "nil" },   { "dofile", "nil" },   { "loadfile", "nil" },
        { "rawget", "nil" },        { "rawset", "nil" },       { "rawequal", "nil" }, { "rawlen", "nil" },
        { "collectgarbage", "nil" }, { "io", "nil" },          { "package", "nil" },  { "debug", "nil" },
        { "string.dump", "nil" },   { "string.format('%d-%s', 3, 'x')", "3-x" },
        { "(function() local k = {} for n in pairs(os) do k[#k + 1] = n end table.sort(k) return "
          "table.concat(k, ',') end)()",
          "clock,date,time" },
        { "_VERSION", "Lua 5.4" },   { "select('#', warn('ignored'))", "0" }, { "type(coroutine.wrap)", "function" },
        { "utf8.char(233)", "\xC3\xA9" }, { "math.type(1)", "integer" },
        { "morvellan.api.level", "14" }, { "type(require)", "function" },
        { "type(morvellan.app.version)", "string" },
        { "morvellan.api.has('project.samples')", "true" }, { "morvellan.api.has('events.clipAdded')", "true" },
        { "morvellan.api.has('events.ClipAdded')", "false" }, { "morvellan.api.has('app.version')", "false" },
        { "morvellan.api.has('panels.placement.dock')", "false" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(eval(id, QString::fromUtf8(c.expr)), QString::fromUtf8(c.expected)) << c.expr;
    // Each state is its own: removing a key here leaves other extensions alone.
    ASSERT_TRUE(load(QStringLiteral("com.example.other"), "").ok);
    EXPECT_EQ(eval(id, QStringLiteral("(function() morvellan.files = nil return 1 end)()")), QStringLiteral("1"));
    EXPECT_EQ(eval(QStringLiteral("com.example.other"), QStringLiteral("type(morvellan.files)")),
              QStringLiteral("table"));
}

// The binary form is tried by two ways into a state, as the entry script and as a required module.
// The second package loads, because its main script is empty, and fails only when require reaches
// the binary file.
TEST_F(ScriptHostTest, PrecompiledChunksAreRefused)
{
    Packages::Package p = package(QStringLiteral("com.example.bin"), bytecodeOf("x = 1"));
    const Scripts::LoadResult r = host.loadExtension(p);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.startsWith(QStringLiteral("'com.example.bin': ")));
    EXPECT_TRUE(r.message.contains(QStringLiteral("attempt to load a binary chunk"))) << qPrintable(r.message);

    p = package(QStringLiteral("com.example.mod"), "");
    writeFile(p.folder + QStringLiteral("/scripts/lib/bin.lua"), bytecodeOf("return 1"));
    ASSERT_TRUE(host.loadExtension(p).ok);
    EXPECT_TRUE(failure(p.id, QStringLiteral("require('bin')")).contains(QStringLiteral("binary chunk")));
}

TEST_F(ScriptHostTest, LiveMemoryIsCappedAndTheErrorCanBeCaught)
{
    const QString id = QStringLiteral("com.example.mem");
    ASSERT_TRUE(load(id, "").ok);
    // Asks for 1e6 strings of a little over 4096 bytes, about 4 GB, so the limit must stop it. The
    // allocator's refusal surfaces as Lua's ordinary memory error, which pcall turns into false
    // and a message.
    EXPECT_EQ(eval(id, QStringLiteral("(function() local ok, e = pcall(function() local t = {} for i = 1, 1e6 do "
                                      "t[i] = ('x'):rep(4096) .. i end end) return tostring(ok) .. ' ' .. e end)()")),
              QStringLiteral("false not enough memory"));
    // Once released, the memory can be used again.
    EXPECT_EQ(eval(id, QStringLiteral("#(function() local t = {} for i = 1, 1000 do t[i] = ('y'):rep(4096) .. i end "
                                      "return t end)()")),
              QStringLiteral("1000"));
    // A block that only shrinks never fails, even over the limit.
    Scripts::Extension r;
    // A bare record without a Lua state lets the arithmetic be followed: 200 used with a limit of
    // 100; shrinking 64 to 16 gives back 48 and leaves 152; a new block of 8 is refused and
    // changes nothing; freeing the 16 leaves 136.
    r.memoryLimit = 100;
    r.memoryUsed = 200;
    void* block = std::malloc(64);
    void* smaller = Scripts::extensionAllocator(&r, block, 64, 16);
    ASSERT_NE(smaller, nullptr);
    EXPECT_EQ(r.memoryUsed, 152u);
    // For a new block Lua passes the kind of object where the old size would be, so LUA_TSTRING
    // must not enter the accounting.
    EXPECT_EQ(Scripts::extensionAllocator(&r, nullptr, LUA_TSTRING, 8), nullptr);
    EXPECT_EQ(Scripts::extensionAllocator(&r, smaller, 16, 0), nullptr);
    EXPECT_EQ(r.memoryUsed, 136u);
}

TEST_F(ScriptHostTest, AnActionStuckInALoopIsStoppedAndItsExtensionUnloaded)
{
    Watchdog watchdog(5);
    const QString id = QStringLiteral("com.example.tools");
    // The host puts the package id in front of the name, so spin becomes com.example.tools.spin.
    // The load succeeds because it only registers the function; the loop runs when the action is
    // triggered.
    ASSERT_TRUE(load(id, "morvellan.actions.register('spin', 'Spin', function() while true do end end)").ok);
    ASSERT_NE(Actions::find(QStringLiteral("com.example.tools.spin")), nullptr);
    sink.clear();
    host.clearConsole();
    EXPECT_FALSE(Actions::trigger(QStringLiteral("com.example.tools.spin")));
    const QString expected = QStringLiteral("extension 'com.example.tools' was unloaded: its action "
                                            "'com.example.tools.spin' exceeded the command instruction budget (it is "
                                            "probably stuck in a loop)");
    // The stop makes a single error entry, the sink gets the same line, and the unload is already
    // done when trigger returns.
    ASSERT_EQ(host.consoleEntries().size(), 1);
    EXPECT_EQ(host.consoleEntries()[0].text, expected);
    EXPECT_EQ(host.consoleEntries()[0].level, 2);
    EXPECT_EQ(sink, QStringList { QStringLiteral("2 com.example.tools: ") + expected });
    EXPECT_FALSE(host.isLoaded(id));
    EXPECT_EQ(Actions::find(QStringLiteral("com.example.tools.spin")), nullptr);

    // Inside a hook dispatch the action gets the hook budget.
    ASSERT_TRUE(load(id, "morvellan.actions.register('spin', 'Spin', function() while true do end end)").ok);
    host.clearConsole();
    // Raised by hand to look like a running hook dispatch, since the depth decides which budget an
    // action gets. It goes back to 0 before pending unloads are run.
    host.hookDepth = 1;
    EXPECT_FALSE(host.invokeAction(id, QStringLiteral("com.example.tools.spin"), {}));
    host.hookDepth = 0;
    ASSERT_EQ(host.consoleEntries().size(), 1);
    EXPECT_TRUE(host.consoleEntries()[0].text.contains(QStringLiteral("exceeded the hook instruction budget")));
    host.runPendingUnloads();
    EXPECT_FALSE(host.isLoaded(id));
}

TEST_F(ScriptHostTest, BudgetStopsNameTheirLimitAndCannotBeCaught)
{
    Watchdog watchdog(5);
    // Small enough to stop each loop quickly, and the number reappears in the expected texts.
    host.setDefaultBudget(200000);
    const QString id = QStringLiteral("com.example.tools");
    const QString subject = QStringLiteral("extension 'com.example.tools' was stopped");
    // The first stop names the number of instructions; when a script has caught that one, the text
    // that finally comes out is the shorter (instruction budget exceeded). The pattern rows spend
    // their time inside one C call: four lazy items over 3000 letters with no b leave over a
    // trillion ways to try from the first position alone, so the matcher must count its own steps.
    const struct {
        const char* code;
        const char* message;
    } cases[] = {
        { "while true do end", " after 200000 instructions - it is probably stuck in an infinite loop" },
        { "local s = 0 for i = 1, 1e9 do s = s + i end", " after 200000 instructions - it is probably stuck in an "
                                                         "infinite loop" },
        // Caught once, the next instruction stops again.
        { "for i = 1, 3 do pcall(function() while true do end end) end print('after')",
          " (instruction budget exceeded)" },
        { "xpcall(function() while true do end end, function(e) while true do end end) print('after')",
          " (instruction budget exceeded)" },
        { "local co = coroutine.wrap(function() while true do end end) co()", " after 200000 instructions" },
        { "string.find(('a'):rep(3000), '.-.-.-.-b')",
          ": a string pattern (find, match, gmatch or gsub) ran past its 200000-instruction budget" },
        { "string.match(('a'):rep(3000), '.-.-.-.-b')", ": a string pattern" },
        { "for w in ('a'):rep(3000):gmatch('.-.-.-.-b') do end", ": a string pattern" },
        { "string.gsub(('a'):rep(3000), '.-.-.-.-b', '')", ": a string pattern" },
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(load(id, "").ok);
        host.clearConsole();
        const QString text = failure(id, QString::fromUtf8(c.code));
        EXPECT_TRUE(text.contains(subject + QString::fromUtf8(c.message))) << c.code << "\n" << qPrintable(text);
        EXPECT_FALSE(host.isLoaded(id)) << c.code;
        bool printed = false;
        for (const Scripts::ConsoleEntry& e : host.consoleEntries())
            printed = printed || e.text == QStringLiteral("after");
        EXPECT_FALSE(printed) << c.code;
        EXPECT_EQ(host.consoleEntries().last().text,
                  QStringLiteral("extension 'com.example.tools' was unloaded after exceeding its instruction budget"));
    }
}

// Work inside one library call is charged before it starts, and deep
// recursion stops with its own text: in every kind of call the line stops
// well within the test's bound, the event loop turns again right after, and
// the extension runs again (loaded anew where the stop unloaded it).
TEST_F(ScriptHostTest, LongLibraryCallsAndDeepRecursionStopInEveryKindOfCall)
{
    // Five lines in four kinds of call are 20 runs; at the 2 seconds allowed for each they need
    // about 40.
    Watchdog watchdog(60);
    const auto fireCounts = host.hookFireCounts; // other cases count the events they send
    const QString id = QStringLiteral("com.example.tools");
    // The counts of 1e15 act on empty strings and tables, so there is no memory to run out of, and
    // only charging the requested size can stop them. The find row repeats a long plain search
    // that fails. The recursion adds 1 after the call returns, so it is no tail call and really
    // needs a stack level for each of its 400000 steps.
    const char* const lines[] = {
        "string.rep('', 1e15)",
        "table.move({}, 1, 1e15, 2)",
        "table.concat({}, '', 1, 1e15)",
        "local s = ('a'):rep(2e7) for i = 1, 1e9 do s:find(('a'):rep(1e5) .. 'b', 1, true) end",
        "local function f(n) if n == 0 then return 0 end return 1 + f(n - 1) end return f(400000)",
    };
    const QString stuck = QStringLiteral("instructions - it is probably stuck in an infinite loop");
    const QString deep = QStringLiteral("extension 'com.example.tools' was stopped: script stack too deep");
    enum Kind { Main, Event, Action, Draw };
    for (const char* line : lines) {
        for (const Kind kind : {Main, Event, Action, Draw}) {
            SCOPED_TRACE(std::string(line) + " in kind " + std::to_string(int(kind)));
            const QByteArray body = QByteArray(line);
            QByteArray main;
            // Main runs the line while loading; the other kinds wrap it in a handler, so their
            // load succeeds and the line runs when the handler is called.
            switch (kind) {
            case Main: main = body; break;
            case Event: main = "morvellan.events.on('tempoChanged', function() " + body + " end)"; break;
            case Action: main = "morvellan.actions.register('go', 'Go', function() " + body + " end)"; break;
            case Draw: main = "morvellan.panels.create('p')\nmorvellan.panels.onDraw('p', function(g, f) " + body + " end)"; break;
            }
            host.clearConsole();
            bool ticked = false;
            // A zero timer fires only when the event loop turns, so ticked shows after the stop
            // that the loop is alive again.
            QTimer::singleShot(0, [&ticked] { ticked = true; });
            QElapsedTimer clock;
            clock.start();
            const Scripts::LoadResult loaded = load(id, main);
            QString text = loaded.message;
            if (kind != Main) {
                ASSERT_TRUE(loaded.ok) << qPrintable(loaded.message);
                if (kind == Event)
                    host.runHook(Scripts::TempoChanged, {});
                else if (kind == Action)
                    Actions::trigger(QStringLiteral("com.example.tools.go"));
                else
                    host.drawPanel(QStringLiteral("com.example.tools.p"), 100, 100, 1.0, 0.0, false);
                for (const Scripts::ConsoleEntry& e : host.consoleEntries())
                    text += e.text + QLatin1Char('\n');
            }
            EXPECT_LT(clock.elapsed(), 2000);
            QCoreApplication::processEvents();
            EXPECT_TRUE(ticked);
            // Only the load reports the depth error by its own text. In a handler the kind of call
            // decides the wording, and a deep recursion reads like any other stop.
            const bool recursion = QByteArray(line).contains("f(400000)");
            switch (kind) {
            case Main:
                EXPECT_FALSE(loaded.ok);
                EXPECT_TRUE(text.contains(recursion ? deep : stuck)) << qPrintable(text);
                break;
            case Event:
                EXPECT_TRUE(text.contains(QStringLiteral("its 'tempoChanged' hook exceeded the hook instruction budget")))
                    << qPrintable(text);
                break;
            case Action:
                EXPECT_TRUE(text.contains(QStringLiteral("exceeded the command instruction budget"))) << qPrintable(text);
                break;
            case Draw:
                EXPECT_TRUE(text.contains(QStringLiteral("exhausted its instruction budget while drawing")))
                    << qPrintable(text);
                break;
            }
            // A stopped draw only fails its panel; every other stop unloads the extension.
            host.runPendingUnloads();
            EXPECT_EQ(host.isLoaded(id), kind == Draw);
            // Draw leaves the extension in place, so the same instance must still work; for the
            // other kinds a new one is loaded. The probe below adds the 5 letters of xxxxx and the
            // 3 characters of 1,2 to get 8.
            if (!host.isLoaded(id))
                ASSERT_TRUE(load(id, "").ok);
            EXPECT_EQ(eval(id, QStringLiteral("#('x'):rep(5) + #table.concat({1, 2}, ',')")), QStringLiteral("8"));
            host.unloadAll();
        }
    }
    host.hookFireCounts = fireCounts;
}

// A frame with a budget above a million runs uncounted after its first
// instructions and is charged by the watchdog; its stops read the same.
TEST_F(ScriptHostTest, LongFramesRunUncountedAndAreStillStopped)
{
    Watchdog watchdog(5);
    host.setDefaultBudget(3000000);
    const QString id = QStringLiteral("com.example.tools");
    const QString subject = QStringLiteral("extension 'com.example.tools' was stopped");
    // 200000 rounds of about two instructions are some 400000 in all: enough for the main thread's
    // hook to go off, and still far below the budget of 3000000.
    const char* const warmUp = "local w = 0 for i = 1, 200000 do w = w + i end ";
    const struct {
        const char* code;
        const char* message;
    } cases[] = {
        { "while true do end", " after 3000000 instructions - it is probably stuck in an infinite loop" },
        { "for i = 1, 3 do pcall(function() while true do end end) end print('after')",
          " (instruction budget exceeded)" },
        { "xpcall(function() while true do end end, function(e) while true do end end) print('after')",
          " (instruction budget exceeded)" },
        // Coroutines made before and after the main thread's hook went off.
        { "local co = coroutine.wrap(function() while true do end end) co()", " after 3000000 instructions" },
        { "%1local co = coroutine.create(function() while true do end end) print(coroutine.resume(co)) "
          "print('after')",
          " (instruction budget exceeded)" },
        { "%1local co = coroutine.wrap(function() while true do end end) co()", " after 3000000 instructions" },
        { "%1string.find(('a'):rep(3000), '.-.-.-.-b')",
          ": a string pattern (find, match, gmatch or gsub) ran past its 3000000-instruction budget" },
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(load(id, "").ok);
        host.clearConsole();
        const QString code = QString::fromUtf8(c.code).replace(QStringLiteral("%1"), QString::fromUtf8(warmUp));
        const QString text = failure(id, code);
        EXPECT_TRUE(text.contains(subject + QString::fromUtf8(c.message))) << c.code << "\n" << qPrintable(text);
        EXPECT_FALSE(host.isLoaded(id)) << c.code;
        for (const Scripts::ConsoleEntry& e : host.consoleEntries())
            EXPECT_NE(e.text, QStringLiteral("after")) << c.code;
    }

    // Work well inside the budget finishes, time spent in library functions
    // is not taken for instructions, and the next call is counted from the
    // start again: a hook-sized budget still stops its loop.
    ASSERT_TRUE(load(id, "morvellan.actions.register('spin', 'Spin', function() while true do end end)").ok);
    // The sum is 500000 * 500001 / 2 = 125000250000, reached in about one million instructions of
    // the three million allowed.
    EXPECT_EQ(eval(id, QStringLiteral("(function() local x = 0 for i = 1, 500000 do x = x + i end return x end)()")),
              QStringLiteral("125000250000"));
    // 40000 strings of 2000 characters give 80000000. The time goes mainly into building the
    // strings, which must not be charged as if the interpreter had been running.
    EXPECT_EQ(eval(id, QStringLiteral("(function() local n = 0 for i = 1, 40000 do n = n + #('x'):rep(2000) end "
                                      "return n end)()")),
              QStringLiteral("80000000"));
    host.clearConsole();
    host.hookDepth = 1;
    EXPECT_FALSE(host.invokeAction(id, QStringLiteral("com.example.tools.spin"), {}));
    host.hookDepth = 0;
    ASSERT_FALSE(host.consoleEntries().isEmpty());
    EXPECT_TRUE(host.consoleEntries()[0].text.contains(QStringLiteral("exceeded the hook instruction budget")));
}

TEST_F(ScriptHostTest, FinalizersAreRefusedAndHandlersRunAfterUnwinding)
{
    Watchdog watchdog(5);
    const QString id = QStringLiteral("com.example.gc");
    ASSERT_TRUE(load(id, "").ok);
    // A finalizer is run by the collector at a moment the script does not choose, so setmetatable
    // refuses a metatable with __gc. An ordinary metatable passes, as the next check shows.
    EXPECT_TRUE(failure(id, QStringLiteral("setmetatable({}, {__gc = function() while true do end end})"))
                    .contains(QStringLiteral("__gc")));
    EXPECT_EQ(eval(id, QStringLiteral("getmetatable(setmetatable({}, {__index = {a = 5}})).__index.a")),
              QStringLiteral("5"));
    // error with level 0 adds no position, so the handler receives exactly boom. select(2, ...)
    // skips the false that xpcall returns first.
    EXPECT_EQ(eval(id, QStringLiteral("select(2, xpcall(function() error('boom', 0) end, function(e) return 'h:' .. e "
                                      "end))")),
              QStringLiteral("h:boom"));
    EXPECT_EQ(eval(id, QStringLiteral("select('#', xpcall(function(a, b) return a, b end, print, 1, 2))")),
              QStringLiteral("3"));
    // A yield inside xpcall inside a coroutine still works.
    EXPECT_EQ(eval(id, QStringLiteral("(function() local co = coroutine.wrap(function() return select(2, "
                                      "xpcall(function() return coroutine.yield(1) + 1 end, print)) end) co() return "
                                      "co(41) end)()")),
              QStringLiteral("42"));
    EXPECT_TRUE(host.isLoaded(id));
}

TEST_F(ScriptHostTest, ErrorValuesBecomeMessagesWithATraceback)
{
    const QString id = QStringLiteral("com.example.err");
    ASSERT_TRUE(load(id, "").ok);
    // A table without a text form is described by its type and gets a traceback; with __tostring
    // the value's own text is the whole message, with nothing added.
    Scripts::LoadResult r = host.runChunk(id, "error({})", "=t");
    EXPECT_TRUE(r.message.startsWith(QStringLiteral("(error object is a table value)\nstack traceback:")))
        << qPrintable(r.message);
    r = host.runChunk(id, "error(setmetatable({}, {__tostring = function() return 'mine' end}))", "=t");
    EXPECT_EQ(r.message, QStringLiteral("mine"));
    r = host.runChunk(id, "local x = nil\nx()", "@scripts/main.lua");
    EXPECT_TRUE(r.message.startsWith(QStringLiteral("scripts/main.lua:2: attempt to call")));
    EXPECT_TRUE(r.message.contains(QStringLiteral("stack traceback:")));
    EXPECT_EQ(host.consoleEntries().last().text, r.message);
    EXPECT_EQ(host.consoleEntries().last().level, 2);
}

TEST_F(ScriptHostTest, LoadChecksRunInOrderWithTheirTexts)
{
    const QString id = QStringLiteral("com.example.load");
    // The record is spoiled one field at a time to pin the order of the checks: enabled first,
    // then the payload list. These two refusals leave no load error and no console entry, while
    // the failures in the table below leave both.
    Packages::Package p = package(id, "x = 1");
    p.enabled = false;
    EXPECT_EQ(host.loadExtension(p).message, QStringLiteral("'com.example.load' is not active (disabled, broken, or "
                                                            "safe mode)"));
    p.enabled = true;
    p.payloads = { QStringLiteral("theme") };
    EXPECT_EQ(host.loadExtension(p).message, QStringLiteral("'com.example.load' provides no scripts"));
    EXPECT_TRUE(host.loadError(id).isEmpty());
    EXPECT_TRUE(host.consoleEntries().isEmpty());
    p.payloads = { QStringLiteral("scripts") };

    // Three characters of comment marker and 1048573 letters are exactly 1048576 bytes, or 1024
    // KB, in one Lua comment that does nothing when run. The second file is one byte longer.
    const QByteArray exact = QByteArray("-- ") + QByteArray(1048576 - 3, 'x');
    writeFile(p.folder + QStringLiteral("/scripts/big.lua"), exact);
    writeFile(p.folder + QStringLiteral("/scripts/bigger.lua"), exact + "x");
    writeFile(dir.path() + QStringLiteral("/outside.lua"), "x = 1");
    QFile::link(dir.path() + QStringLiteral("/outside.lua"), p.folder + QStringLiteral("/scripts/link.lua"));
    // Rows with level 0 or 14 get past the level check and 15 does not. ../outside.lua names no
    // existing file, yet it is refused as outside, so the place is judged before existence. The
    // two rows that load come last, after failures of the same id.
    const struct {
        int apiLevel;
        const char* entry;
        const char* message; // empty: loads
    } cases[] = {
        { 15, "", "'com.example.load' needs script API level 15; this build implements level 14" },
        { 14, "../outside.lua", "'com.example.load': its entry script resolves outside the package" },
        { 0, "scripts/link.lua", "'com.example.load': its entry script resolves outside the package" },
        { 0, ".", "'com.example.load': no such file (.)" },
        { 0, "scripts/none.lua", "'com.example.load': no such file (scripts/none.lua)" },
        { 0, "scripts/bigger.lua", "'com.example.load': script is larger than 1024 KB (scripts/bigger.lua)" },
        { 0, "scripts/big.lua", "" },
        { 14, "", "" },
    };
    for (const auto& c : cases) {
        p.apiLevel = c.apiLevel;
        p.entry = QString::fromUtf8(c.entry);
        host.clearConsole();
        const Scripts::LoadResult r = host.loadExtension(p);
        const QString expected = QString::fromUtf8(c.message);
        EXPECT_EQ(r.ok, expected.isEmpty()) << c.entry;
        EXPECT_EQ(r.message, expected) << c.entry;
        // The recorded error follows the latest attempt, so a load that works must also wipe what
        // the rows before it left.
        EXPECT_EQ(host.loadError(id), expected) << c.entry;
        EXPECT_EQ(host.isLoaded(id), expected.isEmpty()) << c.entry;
        if (!expected.isEmpty()) {
            ASSERT_FALSE(host.consoleEntries().isEmpty());
            EXPECT_EQ(host.consoleEntries().last().text, expected);
        }
    }
}

TEST_F(ScriptHostTest, SwitchedOffScriptingLoadsNothingAndRecordsNothing)
{
    // Set after the host was created, so the switch has to be read at load time. The refusal then
    // changes neither the recorded error nor the console.
    qputenv("MORVELLAN_EXTENSIONS", "0");
    const Scripts::LoadResult r = load(QStringLiteral("com.example.off"), "x = 1");
    EXPECT_EQ(r.message, QStringLiteral("scripting is switched off in this session (MORVELLAN_EXTENSIONS=0)"));
    EXPECT_TRUE(host.loadError(QStringLiteral("com.example.off")).isEmpty());
    EXPECT_TRUE(host.consoleEntries().isEmpty());
    EXPECT_EQ(host.runChunk(QStringLiteral("com.example.off"), "", "=t").message,
              QStringLiteral("scripting is not enabled in this build"));
}

TEST_F(ScriptHostTest, AFailedScriptLeavesNothingAndAReloadLeavesOneInstance)
{
    const QString id = QStringLiteral("com.example.fail");
    const Scripts::LoadResult r = load(id, "morvellan.actions.register('a', 'A', function() end)\nerror('late')");
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.startsWith(QStringLiteral("'com.example.fail': scripts/main.lua:2: late"))) << qPrintable(r.message);
    EXPECT_EQ(Actions::find(QStringLiteral("com.example.fail.a")), nullptr);
    EXPECT_FALSE(host.isLoaded(id));

    // The global n would reach 2 if a reload kept the old state; runs 1 shows that the second load
    // began with new globals.
    const QByteArray script = "n = (n or 0) + 1\n"
                              "morvellan.actions.register('count', 'Count', function() print('runs ' .. n) end)";
    ASSERT_TRUE(load(id, script).ok);
    ASSERT_TRUE(load(id, script).ok);
    int actions = 0;
    for (const Actions::Action& a : Actions::registry())
        actions += a.provider == id ? 1 : 0;
    EXPECT_EQ(actions, 1);
    EXPECT_TRUE(Actions::trigger(QStringLiteral("com.example.fail.count")));
    EXPECT_EQ(host.consoleEntries().last().text, QStringLiteral("runs 1")); // a fresh state
    EXPECT_EQ(host.loadedIds(), QStringList { id });
}

TEST_F(ScriptHostTest, LoadedIdsAreInPlainOrderAndTheBudgetDefaultComesBack)
{
    for (const char* id : { "b.pkg", "a.pkg", "Z.pkg" })
        ASSERT_TRUE(load(QString::fromLatin1(id), "").ok);
    EXPECT_EQ(host.loadedIds(), (QStringList { "Z.pkg", "a.pkg", "b.pkg" }));
    host.setDefaultBudget(5);
    EXPECT_EQ(host.defaultBudget(), 5);
    host.setDefaultBudget(0);
    EXPECT_EQ(host.defaultBudget(), 10000000);
}

TEST_F(ScriptHostTest, ActionHandlersGetTheirArgumentsAndSetResults)
{
    const QString id = QStringLiteral("com.example.act");
    // The blanks around echo are trimmed from the id. A handler returns whether it handled the
    // call and then an optional result; the integer 4 crosses as an integer, so the text is hi4
    // and not hi4.0.
    ASSERT_TRUE(load(id, "morvellan.actions.register(' echo ', 'Echo', function(a) return true, a.word .. a.n end)\n"
                         "morvellan.actions.register('no', 'No', function() return false end)\n"
                         "morvellan.actions.register('bad', 'Bad', function() error('nope', 0) end)")
                    .ok);
    QVariant result;
    EXPECT_TRUE(Actions::trigger(QStringLiteral("com.example.act.echo"),
                                 { { QStringLiteral("word"), QStringLiteral("hi") }, { QStringLiteral("n"), 4 } }, &result));
    EXPECT_EQ(result.toString(), QStringLiteral("hi4"));
    EXPECT_FALSE(Actions::trigger(QStringLiteral("com.example.act.no")));
    EXPECT_FALSE(Actions::trigger(QStringLiteral("com.example.act.bad")));
    // An ordinary error is reported and makes the trigger false, but unlike a budget stop it
    // leaves the extension loaded.
    EXPECT_TRUE(host.consoleEntries().last().text.startsWith(QStringLiteral("action 'com.example.act.bad' failed: nope")));
    EXPECT_FALSE(host.invokeAction(id, QStringLiteral("com.example.act.missing"), {}));
    EXPECT_TRUE(host.isLoaded(id));
    // From Lua, invoke returns the same pair, handled and result, so select(2, ...) picks the
    // result. The call goes back into the state that is already running.
    EXPECT_EQ(eval(id, QStringLiteral("select(2, morvellan.actions.invoke('com.example.act.echo', {word = 'x', n = 1}))")),
              QStringLiteral("x1"));
    EXPECT_EQ(eval(id, QStringLiteral("morvellan.actions.invoke('nobody.here')")), QStringLiteral("false"));
    // The entry sits second from the end because the evaluation prints its own result after it.
    EXPECT_EQ(host.consoleEntries()[host.consoleEntries().size() - 2].text,
              QStringLiteral("action 'nobody.here' declined"));
    // x names no action, but the parameters are converted first, so their error is the one that
    // comes.
    EXPECT_TRUE(failure(id, QStringLiteral("morvellan.actions.invoke('x', {f = print})"))
                    .contains(QStringLiteral("morvellan.actions.invoke: the parameter table is too large, too deeply "
                                             "nested, or holds a value that cannot cross into the host")));
    EXPECT_TRUE(failure(id, QStringLiteral("morvellan.actions.register('-x', 'X', print)"))
                    .contains(QStringLiteral("'-x' is not a valid action id")));
}

TEST_F(ScriptHostTest, ValuesCrossWithTheirLimits)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    auto convert = [L](const char* expr, bool& ok) {
        luaL_dostring(L, (std::string("return ") + expr).c_str());
        // The number of values one conversion may still take. The converter gets it by reference,
        // so each call to convert starts from a new 4096.
        int budget = 4096;
        ok = true;
        const QVariant v = Scripts::luaToVariant(L, -1, 0, budget, ok);
        lua_settop(L, 0);
        return v;
    };
    bool ok = true;
    // With an element 1 the table becomes a list and the key x is dropped. Without one, as in the
    // next check, it becomes a map whose number keys turn into text.
    QVariant v = convert("{1, 2, x = 3}", ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(v, QVariant(QVariantList { qint64(1), qint64(2) }));
    v = convert("{[2] = 'b', [3] = 'c'}", ok);
    EXPECT_EQ(v.toMap().keys(), (QStringList { "2", "3" }));
    // A boolean key is left out of the map, while the empty string is a valid key and stays.
    v = convert("{[true] = 1, [''] = 2}", ok);
    EXPECT_EQ(v.toMap().keys(), QStringList { QString() });
    v = convert("3.0", ok);
    EXPECT_EQ(v.typeId(), QMetaType::Double);
    v = convert("3", ok);
    EXPECT_EQ(v.typeId(), QMetaType::LongLong);
    v = convert("{}", ok);
    EXPECT_EQ(v.typeId(), QMetaType::QVariantMap);
    // Each element costs one: 4096 pass and 4097 do not. In {a = t, b = 1} the entries a and b
    // count too, so 4094 + 2 = 4096 is the most that fits. Nine nested tables lie at depths 0 to 8
    // and pass; a tenth, at depth 9, fails. A function or coroutine fails the whole conversion.
    const struct {
        const char* expr;
        bool ok;
    } limits[] = {
        { "(function() local t = {} for i = 1, 4096 do t[i] = i end return t end)()", true },
        { "(function() local t = {} for i = 1, 4097 do t[i] = i end return t end)()", false },
        { "(function() local t = {} for i = 1, 4094 do t[i] = i end return {a = t, b = 1} end)()", true },
        { "(function() local t = {} for i = 1, 4095 do t[i] = i end return {a = t, b = 1} end)()", false },
        { "{{{{{{{{{}}}}}}}}}", true },
        { "{{{{{{{{{{}}}}}}}}}}", false },
        { "{1, print}", false },
        { "{a = coroutine.create(print)}", false },
    };
    for (const auto& c : limits) {
        v = convert(c.expr, ok);
        EXPECT_EQ(ok, c.ok) << c.expr;
    }
    // Into Lua, values below depth 8 arrive as nil while their tables stay.
    QVariantMap deep { { QStringLiteral("v"), 1 } };
    // Nine wraps around the first map make ten maps at depths 0 to 9, one deeper than the limit,
    // so Lua sees nine tables and then nil.
    for (int i = 0; i < 9; ++i)
        deep = QVariantMap { { QStringLiteral("t"), deep } };
    Scripts::pushVariantMap(L, deep, 0);
    lua_setglobal(L, "p");
    luaL_dostring(L, "local t, n = p, 0 while type(t) == 'table' do t = t.t n = n + 1 end return n");
    EXPECT_EQ(lua_tointeger(L, -1), 9); // depths 0 to 8
    lua_close(L);
}

TEST_F(ScriptHostTest, PermissionsNeedTheirExactNames)
{
    const QString id = QStringLiteral("pkg");
    // The blanks around midi.out are forgiven in the declared list; the capitals of NETWORK are
    // not.
    ASSERT_TRUE(load(id, "", { QStringLiteral(" midi.out "), QStringLiteral("NETWORK"), QStringLiteral("files.write") }).ok);
    const struct {
        const char* expr;
        const char* expected;
    } cases[] = {
        { "morvellan.permissions.has('midi.out')", "true" },
        { "morvellan.permissions.has('MIDI.OUT')", "false" },
        { "morvellan.permissions.has('network')", "false" },
        { "morvellan.permissions.has('files.write')", "true" },
        { "morvellan.permissions.has('files.read')", "false" },
        { "morvellan.permissions.has('anything')", "false" },
        { "select(2, pcall(morvellan.files.read, '/tmp/x'))",
          "morvellan.files.read: extension 'pkg' did not declare the 'files.read' permission. Add it to "
          "\"permissions\" in the package manifest and reinstall." },
        { "select(2, pcall(morvellan.files.write, '/tmp/x', 'y'))",
          "morvellan.files.write: no folder has been granted to this extension" },
        { "select(2, pcall(morvellan.skin.part, 'x', print))",
          "morvellan.skin.part: parts are registered only by a Look's skin/skin.lua (a package that provides \"skin\")" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(eval(id, QString::fromUtf8(c.expr)), QString::fromUtf8(c.expected)) << c.expr;
    int flag = -1;
    // The lookup itself takes only the exact name, so the trimming must happen earlier, when the
    // declared list is read. 5 lies past the last permission and gives an empty name.
    EXPECT_TRUE(Scripts::permissionFromName(QStringLiteral("process.spawn"), flag));
    EXPECT_EQ(flag, 4);
    EXPECT_FALSE(Scripts::permissionFromName(QStringLiteral(" midi.out"), flag));
    EXPECT_TRUE(Scripts::permissionName(5).isEmpty());
}

TEST_F(ScriptHostTest, FilesStayInsideTheGrantedFolders)
{
    const QString id = QStringLiteral("com.example.files");
    const QString granted = dir.path() + QStringLiteral("/Music");
    writeFile(granted + QStringLiteral("/a.txt"), "alpha");
    writeFile(granted + QStringLiteral("/exact.bin"), QByteArray(1048576, 'e'));
    writeFile(granted + QStringLiteral("/over.bin"), QByteArray(1048577, 'o'));
    // MusicOld begins with the same letters as the granted Music, so comparing paths as plain text
    // prefixes would let it in.
    writeFile(dir.path() + QStringLiteral("/MusicOld/a.txt"), "old");
    writeFile(dir.path() + QStringLiteral("/secret.txt"), "secret");
    // Both links lie inside the granted folder and lead out of it, one to a file and one to a
    // whole folder, so the check has to follow links before it compares.
    QFile::link(dir.path() + QStringLiteral("/secret.txt"), granted + QStringLiteral("/link.txt"));
    QFile::link(dir.path(), granted + QStringLiteral("/up"));
    host.storeFolderGrants(id, { granted });
    ASSERT_TRUE(load(id, "", { QStringLiteral("files.read"), QStringLiteral("files.write") }).ok);
    const QString g = granted;
    const QString outside = QStringLiteral("morvellan.files.read: that path is outside every folder granted to this "
                                           "extension");
    // Each row pairs a path with the content or the error text. The folder itself counts as no
    // such file, exact.bin with 1048576 bytes is still read while one byte more is too large, and
    // an upper-case spelling of the granted folder is outside because names are compared with
    // case.
    const struct {
        QString path;
        QString expected;
    } reads[] = {
        { g + "/a.txt", "alpha" },
        { g + "/./a.txt", "alpha" },
        { g + "/exact.bin", "1048576" },
        { g + "/over.bin", "morvellan.files.read: script is larger than 1024 KB" },
        { g, "morvellan.files.read: no such file" },
        { g + "/missing.txt", "morvellan.files.read: no such file" },
        { g + "/../secret.txt", outside },
        { dir.path() + "/MusicOld/a.txt", outside },
        { g.toUpper() + "/a.txt", outside },
        { g + "/link.txt", outside },
        { g + "/up/secret.txt", outside },
        { "a.txt", "morvellan.files.read: the path must be absolute" },
        { "", "morvellan.files.read: the path is empty" },
    };
    for (const auto& c : reads) {
        const QString expr = QStringLiteral("(function() local ok, v = pcall(morvellan.files.read, '%1') if ok and #v > "
                                            "100 then return #v end return v end)()")
                                 .arg(c.path);
        EXPECT_EQ(eval(id, expr), c.expected) << qPrintable(c.path);
    }
    EXPECT_EQ(eval(id, QStringLiteral("select(2, pcall(morvellan.files.read, 'a\\0b'))")),
              QStringLiteral("morvellan.files.read: the path contains a null byte"));

    EXPECT_EQ(eval(id, QStringLiteral("select('#', morvellan.files.write('%1/new.txt', 'made'))").arg(g)), QStringLiteral("0"));
    EXPECT_EQ(eval(id, QStringLiteral("morvellan.files.read('%1/new.txt')").arg(g)), QStringLiteral("made"));
    // The content is one byte over 1 MB. bad is not an absolute path either, so this also shows
    // that the size is checked before the path.
    EXPECT_EQ(eval(id, QStringLiteral("select(2, pcall(morvellan.files.write, 'bad', ('x'):rep(1048577)))")),
              QStringLiteral("morvellan.files.write: refusing to write more than 1 MB"));
    EXPECT_EQ(eval(id, QStringLiteral("select(2, pcall(morvellan.files.write, '%1/no/such/dir.txt', 'x'))").arg(g)),
              QStringLiteral("morvellan.files.write: the file could not be opened for writing"));
    EXPECT_EQ(eval(id, QStringLiteral("select(2, pcall(morvellan.files.write, '%1/link.txt', 'x'))").arg(g)),
              QStringLiteral("morvellan.files.write: that path is outside every folder granted to this extension"));
    QFile secret(dir.path() + QStringLiteral("/secret.txt"));
    ASSERT_TRUE(secret.open(QIODevice::ReadOnly));
    EXPECT_EQ(secret.readAll(), QByteArray("secret"));
}

TEST_F(ScriptHostTest, AFailedWriteIsReported)
{
    const QString id = QStringLiteral("com.example.full");
    const QString granted = dir.path() + QStringLiteral("/out");
    QDir().mkpath(granted);
    writeFile(granted + QStringLiteral("/keep.txt"), "kept");
    host.storeFolderGrants(id, { granted });
    ASSERT_TRUE(load(id, "", { QStringLiteral("files.write") }).ok);
    // A file size limit makes the write itself fail after the file opened.
    std::signal(SIGXFSZ, SIG_IGN);
    // The old limit is kept so that it can be put back; only the soft limit is lowered, because a
    // process may raise that again up to the hard one. Going over the limit also sends SIGXFSZ,
    // which would end the process if it were not ignored.
    rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &small);
    const QString text = eval(id, QStringLiteral("select(-1, pcall(morvellan.files.write, '%1/keep.txt', ('x'):rep(5000)))")
                                      .arg(granted));
    // Restored before any assertion, since the limit holds for the whole process, including the
    // test output if that goes to a file.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(text, QStringLiteral("morvellan.files.write: the file could not be written"));
    QFile kept(granted + QStringLiteral("/keep.txt"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("kept")); // the old content survives
}

TEST_F(ScriptHostTest, PackageFilesAndModulesComeOnlyFromThePackage)
{
    const QString id = QStringLiteral("com.example.lib");
    Packages::Package p = package(id, "");
    writeFile(p.folder + QStringLiteral("/data/notes.txt"), "notes");
    writeFile(p.folder + QStringLiteral("/scripts/lib/util/text.lua"), "print('loading text') return {upper = string.upper}");
    writeFile(p.folder + QStringLiteral("/scripts/lib/empty.lua"), "x = 1");
    writeFile(p.folder + QStringLiteral("/scripts/lib/broken.lua"), "error('inside')");
    writeFile(dir.path() + QStringLiteral("/evil.lua"), "return 'evil'");
    QFile::link(dir.path() + QStringLiteral("/evil.lua"), p.folder + QStringLiteral("/scripts/lib/evil.lua"));
    QFile::link(dir.path() + QStringLiteral("/evil.lua"), p.folder + QStringLiteral("/data/evil.txt"));
    ASSERT_TRUE(host.loadExtension(p).ok);
    const QString relative = QStringLiteral("morvellan.files.readPackageFile: the path must be relative and stay inside "
                                            "the package");
    const QString badName = QStringLiteral(": a module name may contain only letters, digits, underscore and dots");
    // Two dots are refused anywhere in a package path, even in data/../data, which stays inside,
    // and in the file name a..b. A module that returns nothing yields true. A name of 128 letters
    // passes the name check and fails only for want of a file; 129 letters fail the name check.
    const struct {
        QString expr;
        QString expected;
    } cases[] = {
        { "morvellan.files.readPackageFile('data/notes.txt')", "notes" },
        { "morvellan.files.readPackageFile('./data/notes.txt')", "notes" },
        { "select(2, pcall(morvellan.files.readPackageFile, '" + p.folder + "/data/notes.txt'))", relative },
        { "select(2, pcall(morvellan.files.readPackageFile, 'data/../data/notes.txt'))", relative },
        { "select(2, pcall(morvellan.files.readPackageFile, 'data/a..b'))", relative },
        { "select(2, pcall(morvellan.files.readPackageFile, 'data/evil.txt'))",
          "morvellan.files.readPackageFile: that path is outside the package" },
        { "select(2, pcall(morvellan.files.readPackageFile, 'data/none'))",
          "morvellan.files.readPackageFile: no such file" },
        { "require('util.text').upper('a')", "A" },
        { "require('empty')", "true" },
        { "select(2, pcall(require, 'broken'))", "util/broken.lua" },
        { "select(2, pcall(require, 'evil'))", "require('evil'): resolves outside the package's scripts/lib" },
        { "select(2, pcall(require, 'missing'))", "require('missing'): no such file" },
        { "select(2, pcall(require, '.a'))", "require('.a')" + badName },
        { "select(2, pcall(require, 'a.'))", "require('a.')" + badName },
        { "select(2, pcall(require, 'a..b'))", "require('a..b')" + badName },
        { "select(2, pcall(require, 'a/b'))", "require('a/b')" + badName },
        { "select(2, pcall(require, ('m'):rep(129)))", "require('" + QString(129, 'm') + "')" + badName },
        { "select(2, pcall(require, ('m'):rep(128)))", "require('" + QString(128, 'm') + "'): no such file" },
    };
    for (const auto& c : cases) {
        const QString got = eval(id, c.expr);
        // This expected value is only a marker: the error starts with a position and may go on
        // after the message, so just the start is compared.
        if (c.expected == QLatin1String("util/broken.lua"))
            EXPECT_TRUE(got.startsWith(QStringLiteral("broken.lua:1: inside"))) << qPrintable(got);
        else
            EXPECT_EQ(got, c.expected) << qPrintable(c.expr);
    }
    // The second require comes from the cache, without reading the file again.
    QFile::remove(p.folder + QStringLiteral("/scripts/lib/util/text.lua"));
    host.clearConsole();
    EXPECT_EQ(eval(id, QStringLiteral("require('util.text').upper('b')")), QStringLiteral("B"));
    EXPECT_EQ(host.consoleEntries().size(), 1);
}

TEST_F(ScriptHostTest, TheStateStoreKeepsScalarsWithinItsLimits)
{
    const QString id = QStringLiteral("com.example.state");
    ASSERT_TRUE(load(id, "").ok);
    // The rows run in order against one store, and later rows rely on earlier ones: keys lists b,
    // n and s as set above it. An integer comes back as the float 3.0, and setting nil, or giving
    // no value, removes the key.
    const struct {
        QString expr;
        QString expected;
    } cases[] = {
        { "(function() morvellan.state.set('n', 3) local v = morvellan.state.get('n') return math.type(v) .. ' ' .. v end)()",
          "float 3.0" },
        { "(function() morvellan.state.set('b', true) morvellan.state.set('s', 'text') return "
          "tostring(morvellan.state.get('b')) .. morvellan.state.get('s') end)()",
          "truetext" },
        { "table.concat(morvellan.state.keys(), ',')", "b,n,s" },
        { "(function() morvellan.state.set('gone', nil) morvellan.state.set('n') return morvellan.state.get('n') end)()",
          "nil" },
        { "select(2, pcall(morvellan.state.set, ('k'):rep(257), 1))",
          "morvellan.state.set: the key must be 1-256 characters" },
        { "select(2, pcall(morvellan.state.set, '', 1))", "morvellan.state.set: the key must be 1-256 characters" },
        { "pcall(morvellan.state.set, ('k'):rep(256), 1)", "true" },
        { "select(2, pcall(morvellan.state.set, 't', {}))",
          "morvellan.state.set: only nil, booleans, numbers and strings can be stored" },
        { "pcall(morvellan.state.set, 'big', ('v'):rep(65536))", "true" },
        { "select(2, pcall(morvellan.state.set, 'big', ('v'):rep(65537)))",
          "morvellan.state.set: the value is larger than 64 KB" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(eval(id, c.expr), c.expected) << qPrintable(c.expr);

    // 512 keys: an existing key can change, a new one cannot, whatever its value.
    EXPECT_EQ(eval(id, QStringLiteral("(function() for i = 1, 512 - #morvellan.state.keys() do "
                                      "morvellan.state.set('key' .. i, i) end return #morvellan.state.keys() end)()")),
              QStringLiteral("512"));
    // Four keys were left from the table above (b, s, the 256 letters and big), so 508 were added
    // to reach 512. With the store full, key1 can still be overwritten.
    EXPECT_EQ(eval(id, QStringLiteral("pcall(morvellan.state.set, 'key1', 'changed')")), QStringLiteral("true"));
    const QString full = QStringLiteral("morvellan.state.set: this extension already has the maximum of 512 stored keys");
    EXPECT_EQ(eval(id, QStringLiteral("select(2, pcall(morvellan.state.set, 'new', 1))")), full);
    // {} could not be stored anyway, yet the full store is the reported reason, so the key count
    // is checked before the value.
    EXPECT_EQ(eval(id, QStringLiteral("select(2, pcall(morvellan.state.set, 'new', {}))")), full);

    // The state survives a reload of the extension.
    ASSERT_TRUE(load(id, "").ok);
    EXPECT_EQ(eval(id, QStringLiteral("morvellan.state.get('key1')")), QStringLiteral("changed"));

    // A file whose top level is not an object reads as empty.
    writeFile(Scripts::stateFilePath(id), "[1, 2]");
    // The extension was not loaded again after the file changed, so the file is read anew for this
    // call.
    EXPECT_EQ(eval(id, QStringLiteral("#morvellan.state.keys()")), QStringLiteral("0"));
}

TEST_F(ScriptHostTest, TheStateFileNeverGrowsPastWhatItsReaderTakes)
{
    const QString id = QStringLiteral("com.example.huge");
    ASSERT_TRUE(load(id, "").ok);
    const QString path = Scripts::stateFilePath(id);
    // With the 9 bytes of braces, quotes and key, the text is 200 - 9 = 191 bytes short of 32 MB,
    // so another 1000 characters cannot fit.
    const QByteArray stored = "{\"a\": \"" + QByteArray(33554432 - 200, 'a') + "\"}";
    writeFile(path, stored);
    EXPECT_EQ(eval(id, QStringLiteral("select(2, pcall(morvellan.state.set, 'b', ('b'):rep(1000)))")),
              QStringLiteral("morvellan.state.set: the stored state would be larger than 32 MB"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.size(), stored.size()); // untouched
    EXPECT_EQ(eval(id, QStringLiteral("#morvellan.state.get('a')")), QString::number(33554432 - 200));
}

TEST_F(ScriptHostTest, ALegacyStateFileMovesOutOfTheInstallFolder)
{
    const QString id = QStringLiteral("com.example.old");
    const QString home = dir.path() + QStringLiteral("/home");
    // The old location is a .state file in the package's folder below the packages home. The load
    // moves it before the console gets another entry, and the emptied folder goes too.
    writeFile(home + QStringLiteral("/com.example.old/.state"), "{\"kept\": \"yes\"}");
    ASSERT_TRUE(load(id, "").ok);
    EXPECT_EQ(host.consoleEntries().first().text,
              QStringLiteral("moved this package's saved state out of its install folder, where a future update would "
                             "have deleted it"));
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/com.example.old")));
    EXPECT_EQ(eval(id, QStringLiteral("morvellan.state.get('kept')")), QStringLiteral("yes"));
}

TEST_F(ScriptHostTest, TheConsoleKeepsTheNewestEntriesAndFeedsTheSink)
{
    // The console holds 2000 entries: after 2001 appends the oldest left is 2, and after 2500 it
    // is 2500 - 2000 + 1 = 501. The sink is told of every append, whatever the console has
    // dropped.
    const struct {
        int appends;
        int first;
    } cases[] = { { 2001, 2 }, { 2500, 501 } };
    for (const auto& c : cases) {
        host.clearConsole();
        sink.clear();
        for (int i = 1; i <= c.appends; ++i)
            host.appendConsole(QString(), 0, QString::number(i));
        const QList<Scripts::ConsoleEntry> entries = host.consoleEntries();
        ASSERT_EQ(entries.size(), 2000);
        EXPECT_EQ(entries.first().text, QString::number(c.first));
        EXPECT_EQ(entries.last().text, QString::number(c.appends));
        EXPECT_EQ(sink.size(), c.appends);
    }
    // An empty function does not detach the sink; the line appended next still reaches it.
    host.setConsoleSink({});
    host.appendConsole(QStringLiteral("x"), 1, QStringLiteral("still here"));
    EXPECT_EQ(sink.last(), QStringLiteral("1 x: still here"));
    // An entry keeps at most 64 KiB, cut between characters.
    host.appendConsole(QStringLiteral("x"), 0, QString(40000, QChar(0xE9)));
    // The letter takes two bytes in UTF-8, so 40000 of them are 80000 bytes, of which 65536 / 2 =
    // 32768 letters fit.
    const QString kept = host.consoleEntries().last().text;
    EXPECT_EQ(kept.toUtf8().size(), 65536);
    EXPECT_EQ(kept, QString(32768, QChar(0xE9)));
    const QString id = QStringLiteral("com.example.print");
    ASSERT_TRUE(load(id, "print('a', 1, nil, true)").ok);
    EXPECT_EQ(host.consoleEntries().last().text, QStringLiteral("a\t1\tnil\ttrue"));
    EXPECT_EQ(host.consoleEntries().last().packageId, id);
    ASSERT_TRUE(host.runChunk(id, "print(('\\195\\169'):rep(40000))", "=t").ok);
    EXPECT_EQ(host.consoleEntries().last().text, QString(32768, QChar(0xE9)));
}

TEST_F(ScriptHostTest, AnActionThatUnloadsItsOwnPackageIsFreedAfterItReturns)
{
    const QString id = QStringLiteral("com.example.self");
    bool loadedInside = false;
    Actions::Action off;
    off.id = QStringLiteral("test.disable");
    off.label = QStringLiteral("Disable");
    // Unloading from inside the package's own action only marks it: isLoaded stays true until the
    // script has returned, since its state is still in use by the running call.
    off.handler = [&](const QVariantMap&) {
        host.unloadExtension(id);
        loadedInside = host.isLoaded(id);
        return true;
    };
    Actions::registerAction(std::move(off));
    ASSERT_TRUE(load(id, "morvellan.actions.register('off', 'Off', function()\n"
                         "  morvellan.actions.invoke('test.disable')\n"
                         "  print('still running')\n"
                         "end)")
                    .ok);
    EXPECT_TRUE(Actions::trigger(QStringLiteral("com.example.self.off")));
    EXPECT_TRUE(loadedInside);
    EXPECT_EQ(host.consoleEntries().last().text, QStringLiteral("still running"));
    // No pending unloads are run by hand here; the unload happened as the outermost call returned.
    EXPECT_FALSE(host.isLoaded(id));
    EXPECT_EQ(Actions::find(QStringLiteral("com.example.self.off")), nullptr);
}

TEST_F(ScriptHostTest, ABusyInstanceReplacedByALoadFinishesAndGoes)
{
    const QString id = QStringLiteral("com.example.swap");
    const QByteArray script = "generation = (generation or 0) + 1\n"
                              "morvellan.actions.register('reload', 'Reload', function()\n"
                              "  morvellan.actions.invoke('test.reload')\n"
                              "  print('old instance finished')\n"
                              "end)\n"
                              "morvellan.actions.register('who', 'Who', function() print('new instance') end)";
    const Packages::Package p = package(id, script);
    Actions::Action reload;
    reload.id = QStringLiteral("test.reload");
    reload.label = QStringLiteral("Reload");
    // Replaces the instance that is making the call. The old state must survive until its print
    // has run, and its end must not take down the new instance or the actions registered under the
    // same ids.
    reload.handler = [&](const QVariantMap&) { return host.loadExtension(p).ok; };
    Actions::registerAction(std::move(reload));
    ASSERT_TRUE(host.loadExtension(p).ok);
    EXPECT_TRUE(Actions::trigger(QStringLiteral("com.example.swap.reload")));
    EXPECT_EQ(host.consoleEntries().last().text, QStringLiteral("old instance finished"));
    EXPECT_TRUE(host.isLoaded(id));
    EXPECT_TRUE(Actions::trigger(QStringLiteral("com.example.swap.who")));
    EXPECT_EQ(host.consoleEntries().last().text, QStringLiteral("new instance"));
}

TEST_F(ScriptHostTest, MutualCallsAcrossStatesStopAtTheNestingLimit)
{
    Watchdog watchdog(5);
    // Each action passes on what the other one returns, so the false from the refused innermost
    // call travels back through all levels to the trigger.
    ASSERT_TRUE(load(QStringLiteral("a.ping"), "morvellan.actions.register('go', 'Go', function() "
                                               "return morvellan.actions.invoke('b.pong.go') end)")
                    .ok);
    ASSERT_TRUE(load(QStringLiteral("b.pong"), "morvellan.actions.register('go', 'Go', function() "
                                               "return morvellan.actions.invoke('a.ping.go') end)")
                    .ok);
    EXPECT_FALSE(Actions::trigger(QStringLiteral("a.ping.go")));
    // Only the call that goes past the limit is warned about, at level 1; the outer ones merely
    // return false.
    int refusals = 0;
    for (const Scripts::ConsoleEntry& e : host.consoleEntries())
        refusals += e.level == 1 && e.text.contains(QStringLiteral("nested more than 16 deep")) ? 1 : 0;
    EXPECT_EQ(refusals, 1);
    // After the unwinding the depth counter must be balanced, and a refused call unloads neither
    // package, unlike a budget stop.
    EXPECT_EQ(host.callDepth(), 0);
    EXPECT_TRUE(host.isLoaded(QStringLiteral("a.ping")));
    EXPECT_TRUE(host.isLoaded(QStringLiteral("b.pong")));
}

TEST_F(ScriptHostTest, UnloadingSilencesTheDevicesItWasLoadedWith)
{
    miditest::FakeMidi midi;
    midi.outputs = { "Synth A", "Synth B" };
    midiio::setMidiBackend(&midi);
    ASSERT_TRUE(midiio::openOutputPort(1));
    const QString id = QStringLiteral("com.example.midi");
    // The name is given once with blanks and once without, and Gone matches no port. Exactly 48
    // messages therefore show that names are trimmed, used once and skipped when absent.
    host.storeMidiGrants(id, { QStringLiteral(" Synth B "), QStringLiteral("Synth B"), QStringLiteral("Gone") });
    ASSERT_TRUE(load(id, "", { QStringLiteral("midi.out") }).ok);
    host.storeMidiGrants(id, {}); // a later change of grants does not change what the instance was given
    host.unloadExtension(id);
    ASSERT_EQ(midi.sent.size(), 48u);
    for (int ch = 0; ch < 16; ++ch) {
        // Every channel gets sustain pedal off, all notes off and all sound off, in this order, so
        // message ch * 3 + k is controller k of channel ch. The value byte is 0: channel 2 with
        // controller 64 is packed as 0x40B2.
        const int controllers[] = { 64, 123, 120 };
        for (int k = 0; k < 3; ++k) {
            const auto& [port, packed] = midi.sent[std::size_t(ch * 3 + k)];
            EXPECT_EQ(port, 1);
            EXPECT_EQ(packed, uint32_t(0xB0 | ch) | uint32_t(controllers[k]) << 8) << ch << " " << k;
        }
    }
    midiio::closeOutput();
    midiio::setMidiBackend(nullptr);
}

TEST_F(ScriptHostTest, GrantedDevicesResolveByTheirPlaceInTheGrantList)
{
    miditest::FakeMidi midi;
    midi.outputs = { "Synth A", "Synth B" };
    midiio::setMidiBackend(&midi);
    Scripts::Extension r;
    QString reason;
    EXPECT_EQ(Scripts::resolveGrantedMidiOutput(r, 1, reason), -1);
    EXPECT_EQ(reason, QStringLiteral("no MIDI output device has been granted to this extension"));
    // The number a script uses counts from 1 along the grant list, and the result is the port's
    // index among the outputs, counted from 0. Synth B is first in the grants and second among the
    // outputs, so device 1 gives port 1.
    r.grantedMidiOut = { QStringLiteral("Synth B"), QStringLiteral("Unplugged") };
    EXPECT_EQ(Scripts::resolveGrantedMidiOutput(r, 1, reason), 1);
    for (const int n : { 0, 3 }) {
        EXPECT_EQ(Scripts::resolveGrantedMidiOutput(r, n, reason), -1);
        EXPECT_EQ(reason, QStringLiteral("device %1 is outside the 2 device(s) granted to this extension").arg(n));
    }
    EXPECT_EQ(Scripts::resolveGrantedMidiOutput(r, 2, reason), -1);
    EXPECT_EQ(reason, QStringLiteral("the granted device 'Unplugged' is not connected"));
    midiio::setMidiBackend(nullptr);
}

} // namespace

namespace {

TEST_F(ScriptHostTest, ActivatingAPackageReadsItsGrantsFromTheSettings)
{
    miditest::FakeMidi midi;
    midi.outputs = { "Synth A", "Synth B" };
    midiio::setMidiBackend(&midi);
    // A package without a scripts payload has nothing to start, which activation treats as
    // success; loading it directly would be refused.
    Packages::Package themeOnly = package(QStringLiteral("com.example.look"), "x = 1");
    themeOnly.payloads = { QStringLiteral("theme") };
    Scripts::LoadResult r = Scripts::activatePackageScripts(themeOnly, true);
    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.message.isEmpty());
    EXPECT_FALSE(host.isLoaded(themeOnly.id));

    const QString id = QStringLiteral("com.example.grants");
    // Written straight to the settings, with blanks and an empty name, to show that activation
    // reads the list itself and copes with both.
    QSettings().setValue(QStringLiteral("packages/grants/%1/midiOut").arg(id),
                         QStringList { QStringLiteral(" Synth A "), QString() });
    r = Scripts::activatePackageScripts(package(id, "x = 1", { QStringLiteral("midi.out") }), true);
    EXPECT_TRUE(r.ok) << qPrintable(r.message);
    EXPECT_TRUE(midiio::isOutputPortOpen(0)); // opened first, so the grant finds it
    host.unloadExtension(id);
    EXPECT_EQ(midi.sent.size(), 48u);
    EXPECT_EQ(midi.sent.front().first, 0);
    midiio::closeOutput();
    midiio::setMidiBackend(nullptr);
}

} // namespace

namespace {

TEST_F(ScriptHostTest, AChunkThatChangesTheProjectIsOneUndoStep)
{
    QUndoStack stack;
    // Actions record into this stack from here on. It is a local, so it is detached again at the
    // end of the case.
    Actions::setUndoStack(&stack);
    Actions::Action push;
    push.id = QStringLiteral("test.push");
    push.label = QStringLiteral("Push");
    push.handler = [&](const QVariantMap&) {
        stack.push(new QUndoCommand(QStringLiteral("inner")));
        return true;
    };
    Actions::registerAction(std::move(push));
    const QString id = QStringLiteral("com.example.undo");
    // A chunk that pushes nothing must leave no step. The next one pushes two commands, and the
    // count of 1 shows that both went into one macro named after the extension.
    ASSERT_TRUE(load(id, "local unchanged = 1").ok);
    EXPECT_EQ(stack.count(), 0); // the empty macro is dropped
    ASSERT_TRUE(host.runChunk(id, "morvellan.actions.invoke('test.push') morvellan.actions.invoke('test.push')", "=t").ok);
    ASSERT_EQ(stack.count(), 1);
    EXPECT_EQ(stack.text(0), QStringLiteral("Extension: com.example.undo"));
    Actions::setUndoStack(nullptr);
}

TEST_F(ScriptHostTest, AStateThatCannotBeMadeReportsOutOfMemory)
{
    // Opened to learn how much memory a prepared state needs, so that the second limit is half of
    // the real amount in this build.
    Scripts::Extension full;
    ASSERT_TRUE(Scripts::openLuaState(full));
    // Too little for the bare state, and too little for the prepared one.
    for (const uint64_t limit : { uint64_t(200), full.memoryUsed / 2 }) {
        Scripts::Extension r;
        r.memoryLimit = limit;
        QString error;
        EXPECT_FALSE(Scripts::openLuaState(r, &error)) << limit;
        EXPECT_EQ(error, QStringLiteral("the script engine could not be started (out of memory)")) << limit;
        // A null L shows that no half-prepared state is left in the record.
        EXPECT_EQ(r.L, nullptr);
    }
}

} // namespace

namespace {

TEST_F(ScriptHostTest, InsideAHookAnActionGetsTwoHundredThousandInstructions)
{
    const QString id = QStringLiteral("com.example.work");
    const QByteArray script = "morvellan.actions.register('work', 'Work', function(a)\n"
                              "  local x = 0 for i = 1, a.n do x = x + i end\n"
                              "end)";
    // About two instructions a round: 50,000 rounds fit the hook budget, 150,000 do not.
    const struct {
        int hookDepth;
        int rounds;
        bool handled;
    } cases[] = { { 0, 150000, true }, { 1, 50000, true }, { 1, 150000, false } };
    // 150000 rounds are about 300000 instructions: fine for a command, over the 200000 of a hook.
    // 50000 rounds are about 100000 and fit the hook budget too.
    for (const auto& c : cases) {
        ASSERT_TRUE(load(id, script).ok);
        host.clearConsole();
        host.hookDepth = c.hookDepth;
        const bool handled = host.invokeAction(id, QStringLiteral("com.example.work.work"), { { QStringLiteral("n"), c.rounds } });
        host.hookDepth = 0;
        EXPECT_EQ(handled, c.handled) << c.hookDepth << " " << c.rounds;
        EXPECT_EQ(host.consoleEntries().isEmpty(), c.handled) << c.hookDepth << " " << c.rounds;
        if (!c.handled)
            EXPECT_TRUE(host.consoleEntries().last().text.contains(QStringLiteral("exceeded the hook instruction budget")));
    }
}

} // namespace

namespace {

TEST_F(ScriptHostTest, ANestedCallIntoTheSameStateSharesTheOuterBudget)
{
    // Smaller than the action needs, since 150000 rounds are about 300000 instructions. Triggered
    // directly the action still passes, so this default governs the chunk and not the command.
    host.setDefaultBudget(200000);
    const QString id = QStringLiteral("com.example.nest");
    ASSERT_TRUE(load(id, "morvellan.actions.register('work', 'Work', function()\n"
                         "  local x = 0 for i = 1, 150000 do x = x + i end\n"
                         "end)")
                    .ok);
    // Alone the action has the command budget; called from the chunk it continues the chunk's.
    EXPECT_TRUE(Actions::trigger(QStringLiteral("com.example.nest.work")));
    // If the nested call started a budget of its own, a chunk could run without limit by calling
    // its own actions. The stop therefore ends the chunk as well, and print is not reached.
    const Scripts::LoadResult r = host.runChunk(id, "morvellan.actions.invoke('com.example.nest.work') print('after')", "=t");
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.message.contains(QStringLiteral("(instruction budget exceeded)"))) << qPrintable(r.message);
    EXPECT_FALSE(host.isLoaded(id));
    EXPECT_NE(host.consoleEntries().last().text, QStringLiteral("after"));
}

} // namespace
