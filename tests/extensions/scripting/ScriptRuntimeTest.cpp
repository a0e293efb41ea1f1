// Extensions reaching the running program: hook dispatch and its limits, the
// events, actions, menus, MIDI-mapping and project bindings, and the switches
// the window tests before it calls the host.

#include "extensions/scripting/SkinScriptHost.h"
#include "ScriptPackages.h"

#include "app/core/ActionRegistry.h"
#include "app/core/Shortcuts.h"
#include "model/TempoMap.h"
#include "extensions/scripting/ExtensionRuntime.h"
#include "ui/mainwindow/extensions/ExtensionHooks.h"
#include "ui/mixer/MixerParameterEvents.h"
#include "ui/mixer/MixerView.h"
#include "ui/timeline/TimelineView.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cmath>

namespace {

using Scripts::Host;

using scripttest::writeFile;

// A project of fixed answers.
struct FakeBridge : Scripts::ProjectBridge
{
    // Read again on each key query, so a test can change it after the bridge has been handed to
    // the host.
    Scripts::KeyRow keyRow;
    bool hasLoop = false;
    QList<Scripts::TrackRow> trackRows;
    double playheadAt = 0.0;
    // Holds beats, seconds and bars alike, in call order. It is mutable because the queries that
    // append to it are const.
    mutable QList<double> asked; // seconds handed to the time operations

    double tempo() const override { return 120.0; }
    int trackCount() const override { return int(trackRows.size()); }
    QString name() const override { return QStringLiteral("Song"); }
    QList<Scripts::PatternRow> patterns() const override { return {}; }
    QString activePattern() const override { return {}; }
    // An unknown id leaves the list untouched and returns false, which a script sees as nil rather
    // than as an empty table.
    bool notes(const QString& id, QList<Scripts::NoteRow>& out) const override
    {
        if (id != QLatin1String("p1"))
            return false;
        out.append({ 7, 60, 100, 0.0, 4.0, 0 });
        return true;
    }
    QList<Scripts::TrackRow> tracks() const override { return trackRows; }
    QList<Scripts::ClipRow> clips() const override { return {}; }
    double playhead() const override { return playheadAt; }
    bool isPlaying() const override { return false; }
    QList<Scripts::SampleRow> samples() const override { return {}; }
    QList<Scripts::PluginRow> plugins() const override { return {}; }
    int32_t currentInstrument() const override { return 0; }
    bool parameters(int32_t, QList<Scripts::ParameterRow>&) const override { return false; }
    // The value is written for any id, so the return value alone tells whether the parameter
    // exists: id 4 also yields 0.25 here but has to reach the script as nil.
    bool parameterValue(uint32_t, uint32_t id, double* value) const override
    {
        *value = 0.25;
        return id == 3;
    }
    double tempoAt(double) const override { return 120.0; }
    // Two beats per second agrees with the fixed tempo of 120, and secondsAtBeats is its inverse.
    double beatsAt(double s) const override { return s * 2.0; }
    double secondsAtBeats(double b) const override
    {
        asked.append(b);
        return b / 2.0;
    }
    // Writes nothing, so the 4 4 that a script gets from the meter query are the values the caller
    // set before asking.
    void meter(double, int*, int*) const override {}
    // Bars count from zero on this side and last two seconds, as four beats at 120 do. The script
    // side counts from one, so 3.0 seconds gives 1.5 here and 2.5 in a script.
    double barAt(double s) const override
    {
        asked.append(s);
        return s / 2.0;
    }
    double secondsAtBar(double bar) const override
    {
        asked.append(bar);
        return bar * 2.0;
    }
    Scripts::KeyRow key() const override { return keyRow; }
    QList<Scripts::MarkerRow> markers() const override { return {}; }
    // Start and end are filled in even without a loop, so a caller that skipped the return value
    // would report a loop from 1 to 2.
    bool loop(double* start, double* end) const override
    {
        *start = 1.0;
        *end = 2.0;
        return hasLoop;
    }
    Scripts::SelectionRow selection() const override { return {}; }
    bool controllers(const QString&, QList<Scripts::ControllerRow>&) const override { return false; }
};

// Wraps the process-wide host for one test at a time. SetUp installs a console sink, a recording
// action and the host's registration, and TearDown takes them back, because the host outlives the
// fixture and would otherwise carry extensions and callbacks into the next test.
struct ScriptRuntimeTest : ::testing::Test
{
    QTemporaryDir dir;
    Host& host = Host::instance();
    QStringList sink; // "<level> <id>: <text>"
    // Grows in call order, so its size counts the invocations and its indices show which handler
    // or mapping ran first.
    QList<QVariantMap> fired; // what the test action received

    void SetUp() override
    {
        // Has to be set before a test loads its first extension; the folder lies in the temporary
        // tree and goes away with it.
        qputenv("MORVELLAN_PACKAGES_HOME", (dir.path() + QStringLiteral("/home")).toUtf8());
        host.clearConsole();
        host.setDefaultBudget(0);
        host.setProjectBridge(nullptr);
        // The sink captures the fixture, which dies before the host does, so TearDown has to
        // replace it with one that captures nothing.
        host.setConsoleSink([this](const QString& id, int level, const QString& text) {
            // The id and text are filled in by one arg call, so a marker such as %3 inside an id
            // is not mistaken for the place of the text.
            sink << QStringLiteral("%1 %2: %3").arg(level).arg(id, text);
        });
        // An action that records its arguments and fires the hook it is given.
        Actions::Action record;
        record.id = QStringLiteral("test.record");
        record.label = QStringLiteral("Record");
        // Runs hooks synchronously from inside an action. A handler that invokes this action with
        // a fire argument therefore enters runHook again while its own hook is still on the stack,
        // which is how the nesting tests build their chains.
        record.handler = [this](const QVariantMap& args) {
            fired.append(args);
            if (args.contains(QStringLiteral("fire")))
                host.runHook(args.value(QStringLiteral("fire")).toInt(), args);
            return true;
        };
        Actions::registerAction(std::move(record));
        Scripts::setExtensions(&host);
        // Brings the switches in line with the host after the reset, as tests read them before
        // loading anything.
        host.refreshGlobalSwitches();
    }
    void TearDown() override
    {
        // Unloading comes first, while the sink and the recording action still exist for anything
        // that happens during it.
        host.unloadAll();
        host.clearMenuEntries();
        host.setConsoleSink([](const QString&, int, const QString&) {});
        // A test that left the depth raised would leave the next one fewer levels before the limit
        // of eight.
        host.hookDepth = 0;
        // Bridges are locals of a test body, so the shared host must not keep a pointer to one for
        // the next test.
        host.setProjectBridge(nullptr);
        Actions::unregisterAction(QStringLiteral("test.record"));
        Scripts::setExtensions(nullptr);
    }

    // Gives each id its own folder, so one test can load several extensions side by side. The
    // result is returned unchecked; callers assert on ok.
    Scripts::LoadResult load(const QString& id, const QByteArray& main, const QStringList& permissions = {})
    {
        return host.loadExtension(
            scripttest::scriptPackage(dir.path() + QStringLiteral("/pkgs/") + id, id, main, permissions));
    }

    QString eval(const QString& id, const QString& expr) { return scripttest::eval(host, id, expr); }
    QString failure(const QString& id, const QString& code) { return scripttest::failure(host, id, code); }

    // Counts lines that contain the text, so a line with two occurrences adds one. The tests use
    // it to prove that a message was reported exactly once.
    int count(const QString& text) const
    {
        int n = 0;
        for (const QString& line : sink)
            n += line.contains(text) ? 1 : 0;
        return n;
    }
};

// --- hooks ---

TEST_F(ScriptRuntimeTest, TheMaskFollowsListenersAndHandlersGetThePayload)
{
    EXPECT_EQ(host.hookMask(), 0u);
    EXPECT_EQ(Scripts::switches().hookMask, 0u);
    ASSERT_TRUE(load(QStringLiteral("b.ext"), "seen = {}\n"
                                             "morvellan.events.on('tempoChanged', function(p) seen[#seen + 1] = 'b' .. p.bpm end)")
                    .ok);
    ASSERT_TRUE(load(QStringLiteral("a.ext"), "morvellan.events.on('tempoChanged', function(p)\n"
                                             "  morvellan.actions.invoke('test.record', { who = 'a', bpm = p.bpm }) end)")
                    .ok);
    // The mask has one bit per kind of event, so two extensions listening to the same kind set the
    // same bit.
    EXPECT_EQ(Scripts::switches().hookMask, 1u << Scripts::TempoChanged);
    host.runHook(Scripts::TempoChanged, { { QStringLiteral("bpm"), 98.5 } });
    // Both handlers ran, but just a.ext calls the recording action; b.ext keeps its value in its
    // own Lua table, which is read separately.
    ASSERT_EQ(fired.size(), 1);
    EXPECT_EQ(fired[0].value(QStringLiteral("bpm")).toDouble(), 98.5);
    EXPECT_EQ(eval(QStringLiteral("b.ext"), QStringLiteral("seen[1]")), QStringLiteral("b98.5"));
    // One runHook call reached two listeners, and the count grows with the listeners rather than
    // with the calls.
    EXPECT_EQ(host.hookFireCounts[Scripts::TempoChanged], 2u);

    // Kinds outside 0..17 and unheard kinds do nothing.
    for (int kind : { -1, 18, 40, int(Scripts::KeyChanged) })
        host.runHook(kind, {});
    // 18 is one past the last kind, and 40 is wider than the 32-bit mask, where a shift without a
    // range check would be undefined. KeyChanged is a valid kind that nobody listens to.
    EXPECT_EQ(fired.size(), 1);

    EXPECT_EQ(eval(QStringLiteral("a.ext"), QStringLiteral("morvellan.events.off('tempoChanged')")), QStringLiteral("true"));
    EXPECT_EQ(eval(QStringLiteral("b.ext"), QStringLiteral("morvellan.events.off('tempoChanged')")), QStringLiteral("true"));
    // The bit stays as long as one listener for the kind is left, so it clears after both
    // extensions have withdrawn.
    EXPECT_EQ(Scripts::switches().hookMask, 0u);
}

TEST_F(ScriptRuntimeTest, AFailingHandlerIsDisabledUntilRegisteredAgain)
{
    ASSERT_TRUE(load(QStringLiteral("com.example.bad"), "n = 0\n"
                                                       "morvellan.events.on('clipAdded', function() n = n + 1 error('boom') end)\n"
                                                       "morvellan.events.on('clipRemoved', function() n = n + 10 end)")
                    .ok);
    host.runHook(Scripts::ClipAdded, {});
    ASSERT_EQ(count(QStringLiteral("hook 'clipAdded' failed and has been disabled for this extension. Register it "
                                   "again to re-enable it.")),
              1)
        << qPrintable(sink.join('\n'));
    // The line begins with level 2 and the extension's id, so the user can tell which package
    // failed.
    EXPECT_TRUE(sink.last().startsWith(QStringLiteral("2 com.example.bad: ")));
    EXPECT_TRUE(sink.last().contains(QStringLiteral("boom")));
    // Disabling the sole handler of a kind also clears its bit, which spares the program from
    // building payloads for it.
    EXPECT_FALSE(host.hookMask() & (1u << Scripts::ClipAdded));
    host.runHook(Scripts::ClipAdded, {});
    host.runHook(Scripts::ClipRemoved, {}); // its other hook still works
    // 1 from the failed run plus 10 from the other hook. A second run of the disabled handler
    // would have made it 12.
    EXPECT_EQ(eval(QStringLiteral("com.example.bad"), QStringLiteral("n")), QStringLiteral("11"));
    EXPECT_EQ(eval(QStringLiteral("com.example.bad"),
                   QStringLiteral("morvellan.events.on('clipAdded', function() n = n + 100 end)")),
              QStringLiteral("true"));
    host.runHook(Scripts::ClipAdded, {});
    // 11 plus 100. Had registering again revived the failed handler next to the new one, the sum
    // would be 112.
    EXPECT_EQ(eval(QStringLiteral("com.example.bad"), QStringLiteral("n")), QStringLiteral("111"));
}

TEST_F(ScriptRuntimeTest, NestingStopsAtEightOncePerProcessAndSelfReentryIsBlocked)
{
    // Each handler fires the next kind: the chain meets the depth limit at the ninth.
    ASSERT_TRUE(load(QStringLiteral("com.example.chain"),
                     "for k, name in ipairs(morvellan.events.names()) do\n"
                     "  if k <= 17 then morvellan.events.on(name, function() morvellan.actions.invoke('test.record', { fire = k }) end) end\n"
                     "end")
                    .ok);
    // Lua counts names from 1 and kinds count from 0, so the handler of the k-th name fires the
    // kind after its own. The eighteenth name gets no handler, as its successor would be outside
    // the range.
    const QString warning = QStringLiteral("extension hooks nested more than 8 deep; the chain was stopped at '%1'. One "
                                           "extension's hook is invoking an action that fires another's.");
    // The warning is given once per process and its flag lives in the host. Reading it first lets
    // the test pass when an earlier test, or a repeated run, has already used the warning up.
    const bool reportedBefore = host.nestedReported;
    host.runHook(0, {});
    // Kinds 0 to 7 run their handlers and record one call each; the ninth level, kind 8, is
    // refused before its handler runs.
    EXPECT_EQ(fired.size(), 8);
    if (!reportedBefore)
        EXPECT_EQ(count(warning.arg(QStringLiteral("projectSaved"))), 1) << qPrintable(sink.join('\n'));
    host.runHook(0, {});
    // The second chain gets the full eight levels again, which shows that the limit applies to the
    // depth of one chain and not to a running total.
    EXPECT_EQ(fired.size(), 16);
    EXPECT_EQ(count(QStringLiteral("nested more than 8 deep")), reportedBefore ? 0 : 1);
    // The refused level has to leave the counter balanced too. A leak of one per chain would
    // shorten later chains until no hook ran.
    EXPECT_EQ(host.hookDepth, 0);

    // A handler that fires its own hook again.
    ASSERT_TRUE(load(QStringLiteral("com.example.self"),
                     "n = 0\nmorvellan.events.on('trackAdded', function() n = n + 1\n"
                     "  morvellan.actions.invoke('test.record', { fire = 10 }) end)")
                    .ok);
    // Kind 10 is trackAdded itself. Each outer call runs the handler once and has its inner call
    // blocked, so n ends at 2, and the second block adds no further message.
    host.runHook(Scripts::TrackAdded, {});
    host.runHook(Scripts::TrackAdded, {});
    EXPECT_EQ(eval(QStringLiteral("com.example.self"), QStringLiteral("n")), QStringLiteral("2"));
    EXPECT_EQ(count(QStringLiteral("hook 'trackAdded' tried to fire itself again while it was still running and was "
                                   "blocked. An action invoked from a hook must not fire that same hook. (Reported "
                                   "once.)")),
              1);
}

TEST_F(ScriptRuntimeTest, AnEndlessHandlerIsStoppedAndItsExtensionUnloaded)
{
    ASSERT_TRUE(load(QStringLiteral("a.loop"), "morvellan.events.on('markersChanged', function() while true do end end)").ok);
    ASSERT_TRUE(load(QStringLiteral("b.after"), "n = 0 morvellan.events.on('markersChanged', function() n = n + 1 end)").ok);
    // The first handler loops until the instruction budget stops it, and its extension is removed
    // while the dispatch is still going through the listeners. The pass must survive that removal
    // and go on to b.after.
    host.runHook(Scripts::MarkersChanged, {});
    EXPECT_FALSE(host.isLoaded(QStringLiteral("a.loop")));
    EXPECT_EQ(count(QStringLiteral("extension 'a.loop' was unloaded: its 'markersChanged' hook exceeded the hook "
                                   "instruction budget (it is probably stuck in a loop)")),
              1);
    // The stuck neighbour cost b.after nothing: its handler ran exactly once in the same dispatch.
    EXPECT_EQ(eval(QStringLiteral("b.after"), QStringLiteral("n")), QStringLiteral("1"));
}

TEST_F(ScriptRuntimeTest, AfterAListenerAppearsTheFirstPassOnlyTakesABaseline)
{
    TempoMap tempoMap { 120.0 };
    morvellan::PatternTable patterns;
    TimelineMarkers markers;
    scripthooks::State state;
    // Facts points at the tempo map, patterns and markers declared above, so these have to outlive
    // the dispatch calls.
    scripthooks::Facts facts;
    facts.tempoMap = &tempoMap;
    facts.patterns = &patterns;
    facts.markers = &markers;
    const auto send = [this](int kind, const QVariantMap& payload) { host.runHook(kind, payload); };
    scripthooks::dispatch(state, facts, host.hookMask(), send); // nobody listens yet
    ASSERT_TRUE(load(QStringLiteral("com.example.tempo"),
                     "bpms = {} morvellan.events.on('tempoChanged', function(p) bpms[#bpms + 1] = p.bpm end)")
                    .ok);
    // The tempo is set before the first pass that has a listener, so that pass must store 100 as
    // its starting point and not announce it.
    facts.baseTempo = 100.0;
    scripthooks::dispatch(state, facts, host.hookMask(), send);
    scripthooks::dispatch(state, facts, host.hookMask(), send);
    // A real change after the baseline. The pass that follows reports 133 and the one after it
    // finds nothing new, so the script's list holds a single entry.
    facts.baseTempo = 133.0;
    scripthooks::dispatch(state, facts, host.hookMask(), send);
    scripthooks::dispatch(state, facts, host.hookMask(), send);
    EXPECT_EQ(eval(QStringLiteral("com.example.tempo"), QStringLiteral("#bpms .. ' ' .. bpms[1]")),
              QStringLiteral("1 133.0"));
}

TEST_F(ScriptRuntimeTest, TheTimelinesEventsReachTheHandlersOnlyWhenListenedTo)
{
    // Fills function slots that belong to the process, not to the fixture; the end of the test has
    // to empty them again.
    Scripts::installRuntimeHooks();
    // Both slots are called below, and calling an empty one would end the test badly, so this
    // stops it first.
    ASSERT_TRUE(timelinehooks::listens() && timelinehooks::run());
    EXPECT_FALSE(timelinehooks::listens()(timelinehooks::ClipAdded));
    ASSERT_TRUE(load(QStringLiteral("com.example.clips"),
                     "uids = {} morvellan.events.on('clipAdded', function(p) uids[#uids + 1] = p.uid end)")
                    .ok);
    EXPECT_TRUE(timelinehooks::listens()(timelinehooks::ClipAdded));
    EXPECT_FALSE(timelinehooks::listens()(timelinehooks::SelectionChanged));
    // A negative kind has to be turned down before it is used as a shift count.
    EXPECT_FALSE(timelinehooks::listens()(-1));
    // Plays the part of the timeline, which passes both the name and the number of the event along
    // with its payload.
    timelinehooks::run()(QStringLiteral("clipAdded"), timelinehooks::ClipAdded, { { QStringLiteral("uid"), 42 } });
    EXPECT_EQ(eval(QStringLiteral("com.example.clips"), QStringLiteral("uids[1]")), QStringLiteral("42"));
    // The slots would otherwise stay installed for later tests that touch a timeline in the same
    // process.
    timelinehooks::listens() = nullptr;
    timelinehooks::run() = nullptr;
    extruntime::hooks() = {};
}

TEST_F(ScriptRuntimeTest, TheMixersParameterChangesReachListeners)
{
    Scripts::installRuntimeHooks();
    MixerView mixer(nullptr, 4);
    mixer.setStripVolume(1, 0.5f); // nobody listens yet
    ASSERT_TRUE(load(QStringLiteral("com.example.mix"),
                     "seen = {} morvellan.events.on('parameterChanged', function(p)\n"
                     "  seen[#seen + 1] = p.target .. ' ' .. p.channel .. ' ' .. p.parameter .. ' ' .. p.value end)")
                    .ok);
    // The values have exact binary forms, so they print without rounding; Lua writes the
    // whole-number float -1 as -1.0.
    mixer.setStripVolume(1, 0.25f);
    mixer.setStripPan(2, -1.0f);
    EXPECT_EQ(eval(QStringLiteral("com.example.mix"), QStringLiteral("table.concat(seen, '; ')")),
              QStringLiteral("mixer 1 volume 0.25; mixer 2 pan -1.0"));
    // Unloads while the mixer is still alive, so the next volume change exercises the path where
    // the listener has just disappeared.
    host.unloadAll();
    mixer.setStripVolume(1, 1.0f); // gone with its listener
    // The sinks are process-wide as well and are emptied by hand, as TearDown does not do it.
    mixerevents::setParameterSink({}, {});
    timelinehooks::listens() = nullptr;
    timelinehooks::run() = nullptr;
}

// --- events bindings ---

TEST_F(ScriptRuntimeTest, EventsBindings)
{
    ASSERT_TRUE(load(QStringLiteral("com.example.ev"), "").ok);
    const QString id = QStringLiteral("com.example.ev");
    // Names are case sensitive, and an unknown one gives false instead of an error. A handler that
    // is not a function raises an error even with an unknown name, so the argument type is checked
    // before the name. Prefixes are compared because error texts go on after the fixed part.
    const struct {
        const char* expr;
        const char* expected;
    } cases[] = {
        { "#morvellan.events.names()", "18" },
        { "morvellan.events.names()[1]", "transportStarted" },
        { "morvellan.events.names()[18]", "markersChanged" },
        { "morvellan.events.on('TransportStarted', function() end)", "false" },
        { "morvellan.events.off('nothing')", "false" },
        { "morvellan.events.on('nothing', 5)", "error: " },
    };
    for (const auto& c : cases)
        EXPECT_TRUE(eval(id, QString::fromUtf8(c.expr)).startsWith(QString::fromUtf8(c.expected))) << c.expr;
    EXPECT_TRUE(failure(id, QStringLiteral("morvellan.events.on('nothing', 5)")).contains(QStringLiteral("function expected")));
    // Exactly 32 handlers fit, so the loop passes and the single registration after it is the
    // 33rd, which raises an error.
    EXPECT_EQ(failure(id, QStringLiteral("for i = 1, 32 do morvellan.events.on('clipAdded', function() end) end")),
              QStringLiteral("<no error>"));
    EXPECT_TRUE(failure(id, QStringLiteral("morvellan.events.on('clipAdded', function() end)"))
                    .endsWith(QStringLiteral("morvellan.events.on: this extension already has 32 handlers for 'clipAdded'")));
    // Withdrawing removes the 32 handlers together and frees the whole allowance, or the second
    // loop would fail at its first step.
    EXPECT_EQ(failure(id, QStringLiteral("morvellan.events.off('clipAdded') "
                                         "for i = 1, 32 do morvellan.events.on('clipAdded', function() end) end")),
              QStringLiteral("<no error>"));
}

// --- actions ---

TEST_F(ScriptRuntimeTest, ActionsRegisterInvokeAndRefuseHeldIds)
{
    ASSERT_TRUE(load(QStringLiteral("pkg"), "").ok);
    // Spaces around the name are trimmed and the extension's id is put in front; the full id is
    // what the call returns.
    EXPECT_EQ(eval(QStringLiteral("pkg"), QStringLiteral("morvellan.actions.register('  tidy  ', 'Tidy', function() end)")),
              QStringLiteral("pkg.tidy"));
    // The action also appears among the shortcuts. The assertion protects the pointer that the
    // next line dereferences.
    ASSERT_NE(Shortcuts::findDefinition(QStringLiteral("pkg.tidy")), nullptr);
    EXPECT_EQ(Shortcuts::findDefinition(QStringLiteral("pkg.tidy"))->provider, QStringLiteral("pkg"));
    const QString id65(65, QLatin1Char('a'));
    EXPECT_TRUE(failure(QStringLiteral("pkg"), QStringLiteral("morvellan.actions.register('%1', 'X', function() end)").arg(id65))
                    .contains(QStringLiteral("is not a valid action id")));
    // The loop adds 63 actions to the tidy one from above, which makes 64; the refused 65-letter
    // name must not have used up a place.
    EXPECT_EQ(failure(QStringLiteral("pkg"), QStringLiteral("for i = 2, 64 do morvellan.actions.register('a' .. i, 'A', "
                                                             "function() end) end")),
              QStringLiteral("<no error>"));
    EXPECT_TRUE(failure(QStringLiteral("pkg"), QStringLiteral("morvellan.actions.register('a65', 'A', function() end)"))
                    .endsWith(QStringLiteral("this extension already registered 64 actions")));

    // An unknown action is an ordinary false with a level 1 line in the console, so a script can
    // try an action that may be absent without pcall.
    EXPECT_EQ(eval(QStringLiteral("pkg"), QStringLiteral("morvellan.actions.invoke('nobody.has.this')")),
              QStringLiteral("false"));
    EXPECT_EQ(count(QStringLiteral("1 pkg: action 'nobody.has.this' declined")), 1);

    // Dotted ids: com.example + "tools.x" and com.example.tools + "x" name one action.
    ASSERT_TRUE(load(QStringLiteral("com.example"), "").ok);
    ASSERT_TRUE(load(QStringLiteral("com.example.tools"), "").ok);
    EXPECT_EQ(eval(QStringLiteral("com.example"),
                   QStringLiteral("morvellan.actions.register('tools.x', 'X', function() return true, 'first' end)")),
              QStringLiteral("com.example.tools.x"));
    // The id is already held, so the later extension gets nil and a console line while the first
    // keeps its handler. Replacing it would let one package take over another's action.
    EXPECT_EQ(eval(QStringLiteral("com.example.tools"),
                   QStringLiteral("morvellan.actions.register('x', 'X', function() return true, 'second' end)")),
              QStringLiteral("nil"));
    EXPECT_EQ(count(QStringLiteral("2 com.example.tools: action 'com.example.tools.x' was refused by the host")), 1);
    EXPECT_EQ(Actions::find(QStringLiteral("com.example.tools.x"))->provider, QStringLiteral("com.example"));
    // The second result of invoke is what the handler returned after its success flag, here read
    // by a third extension. It also proves that the first handler is the one still in place.
    EXPECT_EQ(eval(QStringLiteral("pkg"), QStringLiteral("select(2, morvellan.actions.invoke('com.example.tools.x'))")),
              QStringLiteral("first"));
    // Unloading has to take the shortcut definitions along, or a key would stay bound to an action
    // whose handler is gone.
    host.unloadExtension(QStringLiteral("pkg"));
    EXPECT_EQ(Shortcuts::findDefinition(QStringLiteral("pkg.tidy")), nullptr);
}

// --- menus ---

TEST_F(ScriptRuntimeTest, MenusBindingsAndTheEntriesAMenuLists)
{
    ASSERT_TRUE(load(QStringLiteral("pkg"), "morvellan.actions.register('tidy', 'Tidy Up', function() end)\n"
                                           "morvellan.actions.register('cut', 'Cut', function() end)")
                    .ok);
    ASSERT_TRUE(load(QStringLiteral("other"), "morvellan.actions.register('o', 'O', function() end)\n"
                                             "oid = morvellan.menus.add('track', 'o')")
                    .ok);
    const QString pkg = QStringLiteral("pkg");
    // The cases run in order in one extension and share its globals: a is set by one chunk and
    // compared by a later one. Adding the same action to the same menu again returns the same
    // entry id and updates the entry, and the short and the full action id count as the same
    // action.
    const struct {
        const char* code;
        const char* error; // "" when it passes
    } cases[] = {
        { "morvellan.menus.add('Clip', 'tidy')", "menu must be \"clip\", \"track\", \"mixer\" or \"pianoRoll\"" },
        { "morvellan.menus.add('clip', 'missing')",
          "'pkg.missing' is not an action this extension registered (register it with morvellan.actions.register first)" },
        { "morvellan.menus.add('clip', 'tidy', { only = 'midi' })", "only must be \"audio\" or \"pattern\"" },
        { "morvellan.menus.add('track', 'tidy', { only = 'audio' })", "only is for the clip menu" },
        { "a = morvellan.menus.add('clip', 'tidy', { title = 'First' })", "" },
        { "assert(morvellan.menus.add('clip', 'pkg.tidy', { title = string.rep('t', 70), only = 'pattern' }) == a)", "" },
        { "assert(morvellan.menus.add('clip', 'cut') ~= a)", "" },
        { "assert(not morvellan.menus.remove(999))", "" },
    };
    for (const auto& c : cases) {
        const QString f = failure(pkg, QString::fromUtf8(c.code));
        if (*c.error)
            EXPECT_TRUE(f.endsWith(QStringLiteral("morvellan.menus.add: ") + QString::fromUtf8(c.error))) << c.code << " " << qPrintable(f);
        else
            EXPECT_EQ(f, QStringLiteral("<no error>")) << c.code;
    }
    // Three successful adds leave two entries, as the second one updated the first.
    EXPECT_EQ(eval(pkg, QStringLiteral("#morvellan.menus.list()")), QStringLiteral("2"));
    // The title of 70 letters was cut to 60 when the entry was updated.
    EXPECT_EQ(eval(pkg, QStringLiteral("#morvellan.menus.list()[1].title")), QStringLiteral("60"));
    // The id belongs to an entry of the other extension, so the call is refused and that entry
    // must still be listed below.
    EXPECT_EQ(eval(QStringLiteral("pkg"), QStringLiteral("morvellan.menus.remove(%1)")
                                              .arg(eval(QStringLiteral("other"), QStringLiteral("oid")))),
              QStringLiteral("false"));

    // The clip menu of an audio clip drops the pattern-only entry; an empty title shows the label.
    auto titles = [this](const char* menu, const char* kind) {
        QStringList t;
        for (const Scripts::MenuEntry& e : host.menuEntriesFor(QString::fromLatin1(menu), QString::fromLatin1(kind)))
            t << e.title + QLatin1Char('@') + e.owner;
        return t;
    };
    // The tidy entry was narrowed to pattern clips by its update, so Cut alone remains; it was
    // added without a title and shows its action's label.
    EXPECT_EQ(titles("clip", "audio"), QStringList { QStringLiteral("Cut@pkg") });
    EXPECT_EQ(titles("clip", "pattern").size(), 2);
    EXPECT_EQ(titles("track", ""), QStringList { QStringLiteral("O@other") });
    // Ten more entries on top of the two in the clip menu reach the limit of 12, which is counted
    // over the menus together.
    EXPECT_EQ(failure(pkg, QStringLiteral("for i = 1, 10 do morvellan.actions.register('m' .. i, 'M', function() end) "
                                          "morvellan.menus.add('mixer', 'm' .. i) end")),
              QStringLiteral("<no error>"));
    EXPECT_TRUE(failure(pkg, QStringLiteral("morvellan.menus.add('pianoRoll', 'tidy')"))
                    .endsWith(QStringLiteral("morvellan.menus.add: this extension already has 12 menu entries")));
    // The entry goes with its owner, so a menu cannot offer an action that no longer exists.
    host.unloadExtension(QStringLiteral("other"));
    EXPECT_TRUE(titles("track", "").isEmpty());
}

// --- MIDI mappings ---

TEST_F(ScriptRuntimeTest, MappingsMatchInIdOrderAndLeaveNotePlayedToRealNotes)
{
    // Stands in for the host and counts what reaches routeMidi, which shows whether the switches
    // stopped a message before the virtual call.
    struct Counting : Scripts::Extensions
    {
        int calls = 0;
        uint32_t hookMask() const override { return 0; }
        void runHook(int, const QVariantMap&) override {}
        void setProjectBridge(Scripts::ProjectBridge*) override {}
        QList<Scripts::MenuEntry> menuEntriesFor(const QString&, const QString&) const override { return {}; }
        void routeMidi(int, int, int, int) override { ++calls; }
    } counting;
    Scripts::setExtensions(&counting);
    Scripts::offerMidiToScripts(0x90, 0, 60, 100);
    // The switches are tested first, so a program without mappings or listeners pays almost
    // nothing for each message.
    EXPECT_EQ(counting.calls, 0); // nothing maps, nobody listens
    // The counter is a local of this test, so the real host has to be registered again before the
    // extensions are used.
    Scripts::setExtensions(&host);

    ASSERT_TRUE(load(QStringLiteral("b.ext"), "id1 = morvellan.midi.map({ status = 176, data1 = 7 }, 'test.record', { who = 'b', value = 5 })\n"
                                             "id2 = morvellan.midi.map({ status = morvellan.midi.NOTE_ON }, 'test.record', { who = 'b-note' })")
                    .ok);
    ASSERT_TRUE(load(QStringLiteral("a.ext"), "morvellan.midi.map({ status = 176, channel = 3, data1 = 7 }, 'test.record', { who = 'a' })\n"
                                             "heard = 0 morvellan.events.on('notePlayed', function(p) heard = heard + 1 last = p end)")
                    .ok);
    EXPECT_EQ(eval(QStringLiteral("b.ext"), QStringLiteral("id1 .. ',' .. id2")), QStringLiteral("1,2"));
    EXPECT_TRUE(Scripts::switches().midiRouting);

    // Both mappings match controller 7 on channel 3. Extensions are visited in id order, so a.ext
    // comes first although it was loaded second.
    Scripts::offerMidiToScripts(176, 3, 7, 100);
    ASSERT_EQ(fired.size(), 2);
    EXPECT_EQ(fired[0].value(QStringLiteral("who")).toString(), QStringLiteral("a"));
    EXPECT_EQ(fired[1].value(QStringLiteral("who")).toString(), QStringLiteral("b"));
    // The mapping's own arguments are merged with the fields of the message, and the message wins:
    // b asked for a value of 5 and receives 100.
    const QVariantMap expected { { QStringLiteral("who"), QStringLiteral("b") },  { QStringLiteral("status"), 176 },
                                 { QStringLiteral("channel"), 3 },                { QStringLiteral("data1"), 7 },
                                 { QStringLiteral("data2"), 100 },                { QStringLiteral("value"), 100 } };
    EXPECT_EQ(fired[1], expected);
    // A mapping without a channel matches any channel, while a's is tied to channel 3 and stays
    // out.
    Scripts::offerMidiToScripts(176, 5, 7, 1); // channel 5: only b's
    EXPECT_EQ(fired.size(), 3);

    fired.clear();
    // By MIDI convention a note on with velocity 0 is a note off. Mappings compare the raw status
    // and still match, but the musical event must not be reported.
    Scripts::offerMidiToScripts(0x90, 0, 60, 0); // velocity 0: maps, no notePlayed
    EXPECT_EQ(fired.size(), 1);
    EXPECT_EQ(eval(QStringLiteral("a.ext"), QStringLiteral("heard")), QStringLiteral("0"));
    // A real note reaches both paths: b's mapping and a's listener, whose payload names the source
    // as midi.
    Scripts::offerMidiToScripts(0x90, 2, 61, 90);
    EXPECT_EQ(eval(QStringLiteral("a.ext"), QStringLiteral("heard .. ' ' .. last.note .. ' ' .. last.velocity .. ' ' .. "
                                                           "last.channel .. ' ' .. last.source")),
              QStringLiteral("1 61 90 2 midi"));

    EXPECT_EQ(eval(QStringLiteral("b.ext"), QStringLiteral("morvellan.midi.unmap(77)")), QStringLiteral("false"));
    // The second unmap is evaluated just when the first returns true, so the combined true covers
    // both removals.
    EXPECT_EQ(eval(QStringLiteral("b.ext"), QStringLiteral("morvellan.midi.unmap(id1) and morvellan.midi.unmap(id2)")),
              QStringLiteral("true"));
    host.unloadExtension(QStringLiteral("a.ext"));
    // Routing can switch off at this point because b's mappings are unmapped and a's mapping and
    // listener went with its unload.
    EXPECT_FALSE(Scripts::switches().midiRouting);
    EXPECT_EQ(Scripts::switches().hookMask, 0u);
}

TEST_F(ScriptRuntimeTest, MappingLimitsAndAnUnmapInsideATrigger)
{
    ASSERT_TRUE(load(QStringLiteral("com.example.map"),
                     "morvellan.actions.register('drop', 'Drop', function() morvellan.midi.unmap(1) morvellan.midi.unmap(2) end)\n"
                     "morvellan.midi.map({ data1 = 1 }, 'com.example.map.drop')\n"
                     "morvellan.midi.map({ data1 = 1 }, 'test.record')")
                    .ok);
    // The first trigger removes both mappings while the message is still being handled. The second
    // one runs all the same, so the set of triggers is fixed before the first starts and unmapping
    // must not pull entries from under the loop.
    Scripts::offerMidiToScripts(0xB0, 0, 1, 9);
    EXPECT_EQ(fired.size(), 1); // the second trigger still ran
    const QString id = QStringLiteral("com.example.map");
    EXPECT_TRUE(failure(id, QStringLiteral("morvellan.midi.map({}, '')")).endsWith(QStringLiteral("morvellan.midi.map: an action id is required")));
    // The two mappings from the load were removed by the trigger, so the full 256 fit and the next
    // one is refused.
    EXPECT_EQ(failure(id, QStringLiteral("for i = 1, 256 do morvellan.midi.map({}, 'x') end")), QStringLiteral("<no error>"));
    EXPECT_TRUE(failure(id, QStringLiteral("morvellan.midi.map({}, 'x')"))
                    .endsWith(QStringLiteral("morvellan.midi.map: this extension already has the maximum of 256 mappings")));
    // The extension was loaded without permissions, so the call fails before devices are looked
    // at, and the message tells the package's author what to add.
    EXPECT_TRUE(failure(id, QStringLiteral("morvellan.midi.devices()"))
                    .endsWith(QStringLiteral("morvellan.midi.devices: extension 'com.example.map' did not declare the "
                                             "'midi.out' permission. Add it to \"permissions\" in the package manifest "
                                             "and reinstall.")));
}

// --- project queries ---

TEST_F(ScriptRuntimeTest, ProjectQueriesThroughTheBridge)
{
    ASSERT_TRUE(load(QStringLiteral("com.example.q"), "").ok);
    const QString id = QStringLiteral("com.example.q");
    // SetUp leaves the host without a bridge, and a query then raises an error instead of
    // returning a made-up tempo.
    EXPECT_TRUE(failure(id, QStringLiteral("morvellan.project.tempo()"))
                    .endsWith(QStringLiteral("morvellan.project.tempo: the project model is not available")));
    // The missing pattern id is not what gets reported, so the bridge is checked before the
    // arguments.
    EXPECT_TRUE(failure(id, QStringLiteral("morvellan.project.notes()"))
                    .endsWith(QStringLiteral("morvellan.project.notes: the project model is not available")));

    FakeBridge bridge;
    // The mask has a bit for each semitone above the root: 0, 2, 4, 5, 7, 9 and 11. Added to root
    // 2 and wrapped at 12, they give 2, 4, 6, 7, 9, 11 and 1.
    bridge.keyRow = { 2, 1, QStringLiteral("D"), QStringLiteral("Major"), 0b101010110101 };
    // Has a colour but no band colour, which the script must see as a number and as nil.
    Scripts::TrackRow plain;
    plain.color = 0x102030;
    bridge.trackRows = { plain };
    bridge.playheadAt = 3.0;
    host.setProjectBridge(&bridge);
    // Positions that are not finite give 0.0. The colour 0x102030 is 1056816 in decimal. Without a
    // loop the query returns one nil and not two, which the count from select tells apart, and an
    // instrument of 0 is reported as nil.
    const struct {
        const char* expr;
        const char* expected;
    } cases[] = {
        { "morvellan.project.tempo()", "120.0" },
        { "morvellan.project.barAt(0)", "1.0" },
        { "morvellan.project.barAt()", "2.5" }, // the playhead
        { "morvellan.project.secondsAtBar(1)", "0.0" },
        { "morvellan.project.secondsAtBar(0/0)", "0.0" },
        { "morvellan.project.secondsAtBeats(math.huge)", "0.0" },
        { "table.concat({ morvellan.project.meter() }, ' ')", "4 4" },
        { "table.concat(morvellan.project.key().notes, ',')", "2,4,6,7,9,11,1" },
        { "morvellan.project.key().scale", "Major" },
        { "select('#', morvellan.project.loop())", "1" },
        { "morvellan.project.loop()", "nil" },
        { "morvellan.project.parameterValue(1, 3)", "0.25" },
        { "morvellan.project.parameterValue(1, 4)", "nil" },
        { "morvellan.project.notes('p1')[1].uid", "7" },
        { "morvellan.project.notes('nope')", "nil" },
        { "morvellan.project.tracks()[1].color", "1056816" },
        { "morvellan.project.tracks()[1].bandColor", "nil" },
        { "morvellan.project.currentInstrument()", "nil" },
        { "morvellan.project.activePattern()", "nil" },
        { "morvellan.project.selection().notesPattern", "nil" },
        { "morvellan.project.name()", "Song" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(eval(id, QString::fromUtf8(c.expr)), QString::fromUtf8(c.expected)) << c.expr;
    // Non-finite bars and beats never reach the bridge.
    bridge.asked.clear();
    // The table above has already filled the list, so it is emptied first; an infinite bar must
    // then leave it empty, which shows that the zero comes from the binding and not from the
    // bridge.
    eval(id, QStringLiteral("morvellan.project.secondsAtBar(math.huge)"));
    EXPECT_TRUE(bridge.asked.isEmpty());
    // One value below the range, one between whole numbers and one just past 32 bits, which an
    // unchecked conversion to uint32_t would turn into id 0.
    for (const char* bad : { "-1", "1.5", "2^32" })
        EXPECT_TRUE(failure(id, QStringLiteral("morvellan.project.parameterValue(1, %1)").arg(QLatin1String(bad)))
                        .contains(QStringLiteral("bad argument #2 to '")))
            << bad;
    EXPECT_TRUE(failure(id, QStringLiteral("morvellan.project.parameterValue(1, 1.5)"))
                    .endsWith(QStringLiteral("(parameter id must be a whole number 0..4294967295)")));
    // The host kept a pointer to the bridge, so the change counts at once. A scale index of 0
    // means that no key is reported, even though the other fields are still filled in.
    bridge.keyRow.scaleIndex = 0;
    EXPECT_EQ(eval(id, QStringLiteral("morvellan.project.key()")), QStringLiteral("nil"));
    // With the flag set, the same query returns two numbers instead of a single nil.
    bridge.hasLoop = true;
    EXPECT_EQ(eval(id, QStringLiteral("table.concat({ morvellan.project.loop() }, ' ')")), QStringLiteral("1.0 2.0"));
}

} // namespace
