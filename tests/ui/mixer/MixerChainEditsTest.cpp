// Insert-chain edits and their undo record, saved layouts put back with only
// the instances that still run, bypass of slots and racks, the full refresh's
// warning, and the plug-in lists: engine instances, hidden ids, unique labels,
// the instruments a strip can pick and unusable VST2 entries.
#include "plugins/scan/PluginCaches.h"
#include "ui/mixer/EnginePluginList.h"
#include "ui/mixer/MixerView.h"
#include "ui/plugins/InstanceNames.h"
#include "tests/ui/mixer/MixerTestSupport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

using mixertest::rackOf;

namespace {

// Checks how a MixerView changes insert chains and how the plug-in lists around it are made. Hooks
// on the view stand in for the engine and for the undo history, so a test sees which ids were
// asked for, bypassed or recorded without a running engine. An edit works on a copy of the chain
// and is taken over only when it succeeds; a saved layout is filtered against the live instances
// when it is put back. Hidden ids and instance names are shared by the whole process, so the tests
// that fill them also empty them.
MixerInsert effect(std::int32_t id, bool bypassed = false)
{
    // Name and path both come from the id: 2 gives "Fx 2" and "/fx/2.so".
    return MixerInsert { QStringLiteral("Fx %1").arg(id), QStringLiteral("/fx/%1.so").arg(id), id, bypassed, nullptr };
}

// Flattens a chain into ids so that one comparison covers order and rack contents. A rack opens
// with -1 and closes with -2: effect 1 before a rack holding 2 gives 1, -1, 2, -2. The borders
// between a rack's chains do not show.
QList<std::int32_t> ids(const QList<MixerInsert>& chain)
{
    QList<std::int32_t> out;
    for (const MixerInsert& s : chain) {
        if (!s.rack) {
            out.append(s.pluginId);
            continue;
        }
        out.append(-1);
        for (const MixerRackChain& c : s.rack->chains)
            for (const MixerInsert& m : c.inserts)
                out.append(m.pluginId);
        out.append(-2);
    }
    return out;
}

} // namespace

TEST(MixerChainEdits, AFailedEditChangesNothingAndRecordsNothing)
{
    MixerView view(nullptr, 2);
    int layouts = 0;
    QList<MixerInsert> before;
    view.insertLayoutHook = [&](int, const QList<MixerInsert>& b, const QString&, int) {
        ++layouts;
        before = b;
    };
    // Set directly on the strip, so filling the chain records no layout.
    view.strips[0].inserts = { effect(1), rackOf({ { effect(2) } }) };

    // The edit scribbles on the chain and a rack's members, then fails.
    EXPECT_FALSE(view.editInsertChain(0, QStringLiteral("Scribble"), 0, [](QList<MixerInsert>& chain, int&) {
        // Emptying a rack is the hard part: a copied list that still shared its racks would lose
        // member 2 in the live chain too. The rack is at index 1 only until the first slot is
        // removed.
        chain[1].rack->chains[0].inserts.clear();
        chain.removeFirst();
        return false;
    }));
    EXPECT_EQ(ids(view.stripInserts(0)), QList<std::int32_t>({ 1, -1, 2, -2 }));
    EXPECT_EQ(layouts, 0);
    // There is no track 9, so the result is false although the edit itself would agree.
    EXPECT_FALSE(view.editInsertChain(9, QStringLiteral("Nothing"), 0, [](QList<MixerInsert>&, int&) { return true; }));

    // A good edit records the layout before, which later edits of the live racks leave alone.
    ASSERT_TRUE(view.editInsertChain(0, QStringLiteral("Swap"), 7, [](QList<MixerInsert>& chain, int&) {
        chain.swapItemsAt(0, 1);
        return true;
    }));
    // One record after three attempts: neither the failed edit nor the one on a missing track left
    // any.
    EXPECT_EQ(layouts, 1);
    // The swap moved the rack to slot 0. Member 3 goes into the live rack, and the recorded layout
    // must still show 2 alone.
    view.stripInserts(0)[0].rack->chains[0].inserts.append(effect(3));
    EXPECT_EQ(ids(before), QList<std::int32_t>({ 1, -1, 2, -2 }));
}

TEST(MixerChainEdits, SavedLayoutsComeBackWithTheInstancesThatStillRun)
{
    MixerView view(nullptr, 2);
    // Of the ids in the layout below, 12, 14 and 15 no longer run.
    const QSet<std::int32_t> live = { 10, 11, 13 };
    view.pluginLiveHook = [&](std::int32_t id) { return live.contains(id); };
    int changed = 0, layouts = 0;
    view.insertsChangedHook = [&] { ++changed; };
    view.insertLayoutHook = [&](int, const QList<MixerInsert>&, const QString&, int) { ++layouts; };

    MixerInsert empty; // an empty slot stays
    const QList<MixerInsert> layout = { effect(10), rackOf({ { effect(11), effect(12) }, { effect(14) } }), empty,
                                        effect(15), effect(13) };
    view.applyInsertLayout(0, layout);
    // 12 drops out of the rack's first chain, 14 leaves its second chain empty, and 15 goes with
    // its slot. The empty slot has id 0, which is not live either, yet it keeps its place.
    EXPECT_EQ(ids(view.stripInserts(0)), QList<std::int32_t>({ 10, -1, 11, -2, 0, 13 }));
    EXPECT_EQ(ids(layout), QList<std::int32_t>({ 10, -1, 11, 12, 14, -2, 0, 15, 13 })) << "the saved layout is kept";
    EXPECT_EQ(changed, 1);
    // Putting a layout back is not a new edit, so it adds no undo record.
    EXPECT_EQ(layouts, 0);
    // An unknown track is ignored, without even a change report.
    view.applyInsertLayout(42, layout);
    EXPECT_EQ(changed, 1);
}

TEST(MixerChainEdits, RackBypassGoesToItsMembersAndTheirOwnFlagsComeBack)
{
    MixerView view(nullptr, 2);
    // Keeps the last state sent for each id; entries stay until the map is cleared.
    QMap<std::int32_t, bool> engineBypass;
    view.bypassInEngine = [&](std::int32_t id, bool on) { engineBypass[id] = on; };
    view.strips[0].inserts = { effect(20), rackOf({ { effect(21), effect(22, true) }, { effect(23) } }) };

    view.setInsertBypassed(0, 1, true);
    EXPECT_EQ(engineBypass, (QMap<std::int32_t, bool> { { 21, true }, { 22, true }, { 23, true } }));
    view.setInsertBypassed(0, 1, false);
    // The rack's bypass lies over the members' own flags and does not overwrite them: 22 was
    // bypassed by itself and stays off.
    EXPECT_EQ(engineBypass, (QMap<std::int32_t, bool> { { 21, false }, { 22, true }, { 23, false } }));
    view.setInsertBypassed(0, 0, true);
    EXPECT_TRUE(engineBypass.value(20));
    EXPECT_TRUE(view.stripInserts(0)[0].bypassed);
    view.setInsertBypassed(0, 5, true); // outside: nothing
    // 20 to 23 make four entries, so the call for slot 5 sent nothing.
    EXPECT_EQ(engineBypass.size(), 4);

    // By id: plain slots only.
    engineBypass.clear();
    // Despite its name, this call also sets the bypass of the slot that holds the id and then
    // returns the strip's name. 21 sits in a rack, so no name comes back and neither the engine
    // nor the flag is touched.
    EXPECT_TRUE(view.stripDisplayName(21, true).isEmpty());
    EXPECT_TRUE(engineBypass.isEmpty());
    EXPECT_FALSE(view.stripInserts(0)[1].rack->chains[0].inserts[0].bypassed);
    EXPECT_EQ(view.stripDisplayName(20, false), QStringLiteral("Track 1"));
    // The slot was bypassed further up; the false passed just before has cleared it.
    EXPECT_FALSE(view.stripInserts(0)[0].bypassed);
    view.strips[0].name = QStringLiteral("Drums");
    EXPECT_EQ(view.stripDisplayName(20, true), QStringLiteral("Drums"));
    // Without a name the strip falls back to its number, counted from 1.
    view.strips[0].name.clear();
    EXPECT_EQ(view.stripDisplayName(20, true), QStringLiteral("Track 1"));
    EXPECT_TRUE(view.stripDisplayName(0, true).isEmpty());
}

TEST(MixerChainEdits, TheFullRefreshWarnsOnceAboutTheFirstOverlongChain)
{
    struct Case { int a; int b; int master; QString expected; };
    // Exactly 128 effects still fit. In the first row tracks 1 and 2 are both too long, but only
    // the first is named, as "Track 2" because labels count from 1. In the second row the tracks
    // pass and the master is one over.
    const Case cases[] = {
        { 130, 140, 0, QStringLiteral("Track 2 has 130 effects; only the first 128 play") },
        { 128, 0, 129, QStringLiteral("The master has 129 effects; only the first 128 play") },
        { 128, 12, 128, QString() },
    };
    for (const Case& c : cases) {
        MixerView view(nullptr, 4);
        QStringList statuses;
        view.statusHook = [&](const QString& t) { statuses.append(t); };
        auto fill = [](MixerStripState* s, int n) {
            for (int i = 0; i < n; ++i)
                s->inserts.append(effect(5000 + i));
            // With this slot a strip of 128 effects has 129 entries and must still pass.
            s->inserts.append(MixerInsert {}); // empty slots do not count
        };
        fill(view.stripFor(1), c.a);
        fill(view.stripFor(2), c.b);
        fill(view.stripFor(kMasterTrackId), c.master);
        view.refreshAllStrips();
        EXPECT_EQ(statuses, c.expected.isEmpty() ? QStringList() : QStringList({ c.expected })) << c.a;
    }
}

TEST(MixerPluginLists, LabelsTellInstancesOfOneNameApart)
{
    const QList<QPair<std::int32_t, QString>> pairs = { { 9, "Reverb" }, { 5, "Reverb" }, { 3, "" }, { 7, "Reverb" },
                                                        { 4, "Delay" } };
    // Labels are given in id order, not list order: among the Reverbs 5 comes first and keeps the
    // plain name, 7 becomes "#2" and 9 "#3". An empty name turns into "Plugin 3".
    const QHash<std::int32_t, QString> labels = uniquePluginLabels(pairs);
    const QHash<std::int32_t, QString> expected = {
        { 3, "Plugin 3" }, { 4, "Delay" }, { 5, "Reverb" }, { 7, "Reverb #2" }, { 9, "Reverb #3" }
    };
    EXPECT_EQ(labels, expected);

    // The user's name for an instance wins and is counted as its label.
    pluginui::instanceNames().insert(3, QStringLiteral("Delay"));
    EXPECT_EQ(uniquePluginLabels(pairs).value(3), QStringLiteral("Delay"));
    EXPECT_EQ(uniquePluginLabels(pairs).value(4), QStringLiteral("Delay #2"));
    pluginui::instanceNames().remove(3);
}

TEST(MixerPluginLists, TheEngineIsAskedWithRoomThatDoublesAndHiddenIdsStayOut)
{
    struct Case { int instances; QList<int> rooms; };
    // A full answer may have been cut short, so the room doubles until one comes back with space
    // left. 255 fits in 256 at once; 256 fills it and is asked again with 512. Doubling ends at
    // 65536, so 70000 instances give a list of 65536.
    const Case cases[] = { { 0, { 256 } }, { 255, { 256 } }, { 256, { 256, 512 } }, { 300, { 256, 512 } },
                           { 70000, { 256, 512, 1024, 2048, 4096, 8192, 16384, 32768, 65536 } } };
    for (const Case& c : cases) {
        QList<int> rooms;
        // The callee writes one id and one name per instance, each name at the start of its own
        // row of width bytes, and returns how many it wrote.
        const auto list = listEnginePlugins([&](std::int32_t* idsOut, char* names, int width, int capacity) {
            rooms.append(capacity);
            EXPECT_EQ(width, 128);
            const int n = std::min(c.instances, capacity);
            for (int i = 0; i < n; ++i) {
                idsOut[i] = 100 + i;
                std::snprintf(names + std::size_t(i) * std::size_t(width), std::size_t(width), "Inst %d", i);
            }
            return n;
        });
        EXPECT_EQ(rooms, c.rooms) << c.instances;
        EXPECT_EQ(list.size(), std::min(c.instances, 65536)) << c.instances;
    }

    hiddenPluginIds() = { 101, 102 };
    const auto list = listEnginePlugins([](std::int32_t* idsOut, char* names, int width, int) {
        const char* given[] = { "A", "B", "C", "D\xC3\xA9" }; // the last one's name is "Dé"
        for (int i = 0; i < 4; ++i) {
            idsOut[i] = 100 + i;
            std::strcpy(names + std::size_t(i) * std::size_t(width), given[i]);
        }
        return 4;
    });
    // Cleared before the ASSERT below: a failing ASSERT leaves the test at once and would keep
    // these ids hidden for later ones.
    hiddenPluginIds().clear();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0], (QPair<std::int32_t, QString>(100, QStringLiteral("A"))));
    // Names are read as UTF-8, so the two bytes C3 A9 become one character.
    EXPECT_EQ(list[1], (QPair<std::int32_t, QString>(103, QString::fromUtf8("D\xC3\xA9"))));
}

TEST(MixerPluginLists, InstrumentsOnOfferLeaveOutEveryInsert)
{
    MixerView view(nullptr, 2);
    view.enginePlugins = [] {
        return QList<QPair<std::int32_t, QString>>({ { 40, "Synth" }, { 41, "Comp" }, { 42, "Verb" }, { 43, "Synth" },
                                                     { 0, "Nothing" } });
    };
    view.strips[0].inserts = { effect(41), rackOf({ { effect(42) } }) };
    // 41 is a plain insert, 42 sits inside a rack and 0 is no instance. The two left share a name
    // and get unique labels.
    const QList<QPair<std::int32_t, QString>> expected = { { 40, "Synth" }, { 43, "Synth #2" } };
    EXPECT_EQ(view.availableInstruments(), expected);
    view.refreshAvailableInstruments();
    EXPECT_EQ(view.availableInstrumentList(), expected);
}

TEST(MixerPluginLists, Vst2EntriesWithoutAnEntryPointAreUnusable)
{
    QTemporaryDir dir;
    // Makes a small file and stores v as its V fact. The value -3 is this test's own mark for
    // storing none.
    auto file = [&](const QString& name, int v) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("module");
        f.close();
        if (v != -3) {
            // Read after the file is closed: size and time are part of the fact's key, and a later
            // write would make the stored fact miss.
            const QFileInfo info(path);
            pluginscan::setFileFact({ path, info.size(), info.lastModified().toMSecsSinceEpoch() }, pluginscan::Fact::V, v);
        }
        return path;
    };
    struct Case { QString path; QString clapId; bool unusable; };
    // Only a stored 0 condemns an entry, and only for .dll or .so in either case of letters. A 1,
    // a -2 or no fact leaves it usable, and so does a .vst3 ending or a CLAP id, even with a 0.
    const Case cases[] = {
        { file("NoEntry.DLL", 0), QString(), true },
        { file("noentry.so", 0), QString(), true },
        { file("Good.dll", 1), QString(), false },
        { file("Unknown.dll", -2), QString(), false },
        { file("NoFacts.dll", -3), QString(), false },
        { file("Module.vst3", 0), QString(), false },
        { file("Clap.dll", 0), QStringLiteral("org.clap"), false },
    };
    for (const Case& c : cases) {
        PluginDescriptor d;
        d.path = c.path;
        d.clapId = c.clapId;
        EXPECT_EQ(isUnusableVst2Entry(d), c.unusable) << c.path.toStdString();
    }
}
