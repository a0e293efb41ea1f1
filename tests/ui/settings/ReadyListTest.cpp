// The Ready to Open list: which plug-ins get cards and in which order, the
// state rules in their order, the figures and the memory texts.
#include "ReadyFixtures.h"

#include "plugins/scan/PluginCatalogue.h"

using namespace settingstest;
using namespace readypage;

namespace {

// The tests here write the plug-in lists and maps into the settings, set the fixture's copy and
// memory fields, and compare what listedPlugins() or buildReadyEntries() makes of them. Nothing is
// cached between calls in a test except the memory budget, which has to be forgotten by hand
// before a new value counts.
class ReadyList : public ReadyTest
{
protected:
    // Returns a pointer into the list passed in, so that list must outlive its use; null when no
    // entry matches. Paths are compared with samePlugin(), so a differently written path to the
    // same plug-in still matches.
    static const ReadyEntry* find(const QList<ReadyEntry>& entries, const QString& path)
    {
        for (const ReadyEntry& e : entries)
            if (samePlugin(e.path, path))
                return &e;
        return nullptr;
    }
};

TEST_F(ReadyList, ordersAlwaysAddedMeasuredThenKnownSlow)
{
    const QString a = plugin(QStringLiteral("A.vst3"));
    const QString b = plugin(QStringLiteral("B.vst3"));
    const QString c = plugin(QStringLiteral("C.vst3"));
    const QString d = plugin(QStringLiteral("D.vst3"));
    const QString e = plugin(QStringLiteral("E.vst3"));
    // Only the path is made, not the folder, so this plug-in stands in the settings but not on
    // disk.
    const QString gone = folder.path() + QStringLiteral("/Gone.vst3");
    const QString removed = plugin(QStringLiteral("R.vst3"));
    // Stands in none of the lists or maps below, yet is expected in the result with a load time
    // and size of its own.
    const QString m1 = plugin(QStringLiteral("KORG/M1.vst3"));
    setList("plugins/readyAlways", {a, gone});
    setList("plugins/readyPinned", {b, a});
    // C and E have equal times: they keep the stored order.
    setMap("plugins/slowLoads", {{c, 300}, {d, 500}, {e, 300}, {gone, 900}, {removed, 800}, {b, 999}});
    setList("plugins/readyRemoved", {removed, a});

    // A comes first from the always list, though it is also marked removed. B follows as pinned,
    // so its 999 ms does not place it among the measured ones. Those run from slowest to fastest:
    // D with 500, then C and E with 300. Gone (900) drops out as missing on disk and R (800) as
    // removed. M1, known slow but not measured here, ends the list.
    EXPECT_EQ(listedPlugins(), (QStringList{a, b, d, c, e, m1}));

    const QList<ReadyEntry> entries = buildReadyEntries();
    ASSERT_EQ(entries.size(), 6);
    // One card for a path in two lists, in the always group.
    EXPECT_TRUE(entries[0].always);
    // Being in the always group does not clear the pinned flag: A is in both lists and reports
    // both.
    EXPECT_TRUE(entries[0].pinned);
    EXPECT_TRUE(entries[0].details.startsWith(QStringLiteral("Always kept ready:")));
    EXPECT_EQ(entries[1].details.section(QLatin1Char('\n'), 0, 0), QStringLiteral("Added by you."));
    EXPECT_EQ(entries[0].name, QStringLiteral("A"));
    EXPECT_TRUE(entries[5].knownSlow);
    // No load time or size was stored for M1, so both figures come from what the program already
    // knows about it.
    EXPECT_EQ(entries[5].loadMs, 4100);
    EXPECT_TRUE(entries[5].memoryKnown);
    EXPECT_EQ(entries[5].bytes, 365ll * 1048576);
}

TEST_F(ReadyList, pathsAreOnePluginWhenTheirFoldedFormsAreEqual)
{
    struct Case
    {
        const char* a;
        const char* b;
        bool same;
    };
    // Trailing and doubled slashes and ".." steps are folded away. Letter case counts in a path
    // that starts with a slash, but not in one with a drive letter, where backslashes also equal
    // slashes. Two empty paths are equal; an empty one equals no real path.
    const Case cases[] = {
        {"/x/Foo.vst3", "/x/Foo.vst3/", true},
        {"/x/Foo.vst3", "/x//Foo.vst3", true},
        {"/x/y/../Foo.vst3", "/x/Foo.vst3", true},
        {"/x/Foo.vst3", "/x/foo.vst3", false},
        {"C:/VST3/Foo.vst3", "c:\\vst3\\FOO.vst3", true},
        {"", "", true},
        {"/x/Foo.vst3", "", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(samePlugin(QString::fromLatin1(c.a), QString::fromLatin1(c.b)), c.same) << c.a << " / " << c.b;
}

TEST_F(ReadyList, theFirstStateRuleThatHoldsWins)
{
    const QString p = plugin(QStringLiteral("Slow.vst3"));
    setMap("plugins/slowLoads", {{p, 100}});
    // The load time in milliseconds is what the tool tip checked after the loop turns into "8
    // seconds".
    setMap("plugins/slowLoadMs", {{p, 8000}});
    setMap("plugins/slowLoadBytes", {{p, qint64(512) << 20}});

    struct Case
    {
        const char* what;
        std::function<void()> arrange;
        int state;
    };
    // The rows show which rule wins when several hold. A copy being built reads Preparing even
    // without a test verdict; a failed verdict beats a finished copy; either switch beats a
    // finished copy too. Free memory of 0 means unknown and does not hold the plug-in back, while
    // 2 GB free does.
    const Case cases[] = {
        {"not yet tested", [] {}, CheckingFirst},
        {"tested, room free", [&] { passed(p); }, Waiting},
        {"tested, little memory free", [&] { passed(p); available = 2ull << 30; }, WaitingForMemory},
        {"memory unknown", [&] { passed(p); available = 0; }, Waiting},
        {"building", [&] { copies[p] = 1; }, Preparing},
        {"built", [&] { copies[p] = 2; }, Ready},
        {"built but failed its test", [&] { copies[p] = 2; readycopy::recordSafetyVerdict(p, false, "window"); }, CantBePrepared},
        {"switched off while built", [&] { copies[p] = 2; setList("plugins/readyExcluded", {p}); }, Off},
        {"master switch off", [&] { copies[p] = 2; QSettings().setValue("plugins/keepSlowReady", false); }, Off},
    };
    for (const Case& c : cases) {
        // Puts back the starting state before each row, since a verdict, exclusion or master
        // switch left by one row would decide the state of the next.
        copies.clear();
        available = 64ull << 30;
        QSettings().remove("plugins/readySafety");
        QSettings().remove("plugins/readyExcluded");
        QSettings().remove("plugins/keepSlowReady");
        c.arrange();
        const QList<ReadyEntry> entries = buildReadyEntries();
        ASSERT_EQ(entries.size(), 1) << c.what;
        EXPECT_EQ(entries[0].state, c.state) << c.what;
    }
    // The last row's settings still stand, so the load time is told even while the master switch
    // is off.
    EXPECT_TRUE(buildReadyEntries()[0].details.contains(QStringLiteral("Takes 8 seconds to open unprepared.")));
}

TEST_F(ReadyList, aKnownSlowPluginPausesAfterThreeUnusedSessions)
{
    const QString m1 = plugin(QStringLiteral("KORG/M1.vst3"));
    const QString pinned = plugin(QStringLiteral("Mine.vst3"));
    setList("plugins/readyPinned", {pinned});
    // Two unused sessions are still below the limit, three reach it. The pinned plug-in gets the
    // same counts and must stay unpaused at both.
    for (int unused : {2, 3}) {
        setMap("plugins/readyUnused", {{m1, unused}, {pinned, unused}});
        const QList<ReadyEntry> entries = buildReadyEntries();
        ASSERT_EQ(entries.size(), 2);
        EXPECT_EQ(find(entries, m1)->state == Paused, unused == 3) << unused;
        EXPECT_NE(find(entries, pinned)->state, Paused) << "an added plug-in is never paused";
    }
    // The count is still 3 from the loop's last turn. The temporary list lives until the end of
    // this expression, which is long enough for the pointer find() returns.
    EXPECT_TRUE(find(buildReadyEntries(), m1)->details.contains(QStringLiteral("prepared in your last 3 sessions")));
}

TEST_F(ReadyList, progressIsElapsedOverLoadTimeAndStopsShortOfTheEnd)
{
    const QString p = plugin(QStringLiteral("Build.vst3"));
    const QString unknown = plugin(QStringLiteral("Unknown.vst3"));
    setList("plugins/readyAlways", {p, unknown});
    setMap("plugins/slowLoadMs", {{p, 10000}});
    copies[p] = copies[unknown] = 1;
    // Time has passed for this copy, but it has no stored load time to divide by, so its progress
    // stays at -1.
    elapsed[unknown] = 500;
    const struct
    {
        std::int64_t elapsedMs;
        double progress;
    } cases[] = {{0, 0.0}, {2500, 0.25}, {9999, 0.97}, {40000, 0.97}, {-1, -1.0}};
    // 2500 of 10000 ms gives 0.25. 9999 would give 0.9999 and 40000 would give 4, so both stop at
    // 0.97. An elapsed time of -1 means it is not known and gives -1.
    for (const auto& c : cases) {
        elapsed[p] = c.elapsedMs;
        const QList<ReadyEntry> entries = buildReadyEntries();
        EXPECT_DOUBLE_EQ(find(entries, p)->progress, c.progress) << c.elapsedMs;
        EXPECT_DOUBLE_EQ(find(entries, unknown)->progress, -1.0);
    }
}

TEST_F(ReadyList, memoryTextsAndTheBudget)
{
    // Sizes round to the nearest 10 MB and do not go below 10: 14 MB gives 10, 15 gives 20, 999
    // gives 1000. From 1000 MB on the text is in GB with one decimal, so 1000 / 1024 = 0.98 reads
    // 1.0.
    const struct
    {
        std::int64_t bytes;
        const char* text;
    } texts[] = {{0, "about 10 MB"},           {14ll << 20, "about 10 MB"},   {15ll << 20, "about 20 MB"},
                 {999ll << 20, "about 1000 MB"}, {1000ll << 20, "about 1.0 GB"}, {3ll << 30, "about 3.0 GB"}};
    for (const auto& t : texts)
        EXPECT_EQ(memorySizeText(t.bytes), QString::fromLatin1(t.text)) << t.bytes;

    const QString p = plugin(QStringLiteral("Big.vst3"));
    setMap("plugins/slowLoads", {{p, 1}});
    // A 6 GB copy is over a 4 GB budget and fits in 16 or 64 GB.
    setMap("plugins/slowLoadBytes", {{p, qint64(6) << 30}});
    passed(p);
    // The variable, in MB, overrides the machine's memory in both directions: 16384 lets the copy
    // in on a 4 GB machine, 4096 keeps it out on a 64 GB one. "0" lifts the limit, a negative
    // number does not. Unknown machine memory (0) sets no limit either.
    const struct
    {
        const char* env; // null: unset
        std::uint64_t machine;
        bool needsMore;
    } budgets[] = {{nullptr, 4ull << 30, true}, {"0", 4ull << 30, false},   {nullptr, 0, false},
                   {"16384", 4ull << 30, false}, {"4096", 64ull << 30, true}, {"lots", 64ull << 30, false},
                   {"-5", 4ull << 30, true}};
    for (const auto& b : budgets) {
        if (b.env)
            qputenv("MORVELLAN_READY_COPIES_TOTAL_RAM_MB", b.env);
        else
            qunsetenv("MORVELLAN_READY_COPIES_TOTAL_RAM_MB");
        total = b.machine;
        // Without this the budget worked out for the first row would be used for all the others.
        forgetMemoryBudget();
        EXPECT_EQ(buildReadyEntries()[0].state == NeedsMoreMemory, b.needsMore) << (b.env ? b.env : "unset");
    }
    // Fixed at its first use.
    total = 1;
    EXPECT_NE(totalMemoryBudget(), 1u);
}

TEST_F(ReadyList, reasonsAPluginCannotBeKeptReady)
{
    const QString listed = plugin(QStringLiteral("Listed.vst3"));
    setList("plugins/readyPinned", {listed});
    auto descriptor = [](const QString& path) {
        PluginDescriptor d;
        d.name = QStringLiteral("P");
        d.path = path;
        return d;
    };
    // Has an ordinary .vst3 path, so it is the in-house id and not the path that decides the
    // reason.
    PluginDescriptor inHouse = descriptor(QStringLiteral("/x/a.vst3"));
    inHouse.inHouseId = QStringLiteral("mvp.poly");
    PluginDescriptor clap = descriptor(QStringLiteral("/x/a.clap"));
    clap.clapId = QStringLiteral("org.x");
    const struct
    {
        PluginDescriptor d;
        const char* reason;
    } cases[] = {
        {inHouse, "A Morvellan plug-in: it already opens instantly"},
        {clap, "CLAP plug-ins can't be kept ready yet"},
        {descriptor(QString()), "Can't be kept ready"},
        {descriptor(QStringLiteral("/x/old.so")), "VST2 plug-ins run in a separate process, so they can't be kept ready"},
        {descriptor(listed), "Already on the list"},
        {descriptor(QStringLiteral("/x/New.VST3")), ""},
    };
    // An empty reason means the plug-in can be added; the last row shows that the file ending is
    // matched without regard to case.
    for (const auto& c : cases)
        EXPECT_EQ(ineligibilityReason(c.d), QString::fromLatin1(c.reason)) << c.d.path.toStdString();
    // A code such as "crash-11" gets the text about closing the program, while "Crash" alone falls
    // through to the general one.
    EXPECT_EQ(failReasonText(QStringLiteral("crash-11")), QStringLiteral("it closed Morvellan during the test"));
    EXPECT_EQ(failReasonText(QStringLiteral("Crash")), QStringLiteral("it did not pass the safety test"));
}

} // namespace
