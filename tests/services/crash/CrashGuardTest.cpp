// Charging a badly ended session to a plug-in, the suspect list and the
// sentences that describe a plug-in fault.
#include "plugins/load/CrashKeys.h"
#include "services/crash/Blackbox.h"
#include "services/crash/CrashReports.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <cstring>
#include <memory>

namespace {

// Fills session records by hand and checks which plug-in is charged, how the fault is worded, and
// how the suspect list is kept, all without a real crash. FakeRecord writes notes and a faulting
// module, suspectFromRecord() turns them into a suspect, and describePluginFault() into a
// sentence. The list is stored state that outlives a test, so the list test fills it to its limit
// first and empties it at the end.
constexpr uint32_t kGui = 100;

// Notes get rising sequence numbers as in a real session, but noteCounter stays 0, so code that
// reads this record has to go by the slots.
struct FakeRecord
{
    std::unique_ptr<blackbox::Record> r = std::make_unique<blackbox::Record>();
    int32_t sequence = 0;
    FakeRecord()
    {
        // Clears all slots, so unused ones have time 0. The UI thread is set afterwards, or it
        // would be cleared too.
        std::memset(r.get(), 0, sizeof *r);
        r->uiThread = kGui;
    }
    void note(const char* text, uint32_t thread = kGui)
    {
        // The mask makes a ring of 256 slots: note 256 goes back to slot 0.
        blackbox::NoteSlot& slot = r->notes[sequence & 0xFF];
        slot.sequence = sequence++;
        slot.thread = thread;
        // The sequence has already gone up, so the first note gets 1001. The time must not be 0,
        // which would mark the slot as empty.
        slot.timeMs = 1000 + sequence;
        std::snprintf(slot.text, sizeof slot.text, "%s", text);
    }
    void module(const char* name) { std::snprintf(r->module, sizeof r->module, "%s", name); }
};

// A time of 0 stands for now, which keeps the entry from being dropped as too old.
CrashGuard::Suspect suspect(const QString& module, const QString& hash = {}, qint64 when = 0)
{
    CrashGuard::Suspect s;
    s.module = module;
    s.name = module;
    s.hash = hash;
    s.kind = QStringLiteral("crash");
    s.time = when ? when : QDateTime::currentMSecsSinceEpoch();
    return s;
}

} // namespace

// An open scope on the UI thread is charged, unless the fault lies in the module of another
// plug-in, which then takes precedence.
TEST(CrashGuard, SessionsAreChargedToTheOpenScopeOrTheFaultingModule)
{
    // An open load scope, a crash in a system library: the scope.
    FakeRecord load;
    // This scope is closed by its number in the next note, so it must not be charged.
    load.note("plugin> 3 window vst3 00000000 Old.vst3 | Old");
    load.note("plugin< 3");
    load.note("plugin> 7 load vst3 1234abcd Synth.vst3 | Synth");
    load.note("plugin> 9 sound vst3 99999999 Worker.vst3 | Worker", 555); // another thread
    // The C library is no plug-in, so the scope still open on the UI thread, number 7, is charged.
    // The newer scope 9 does not count, as it belongs to thread 555.
    load.module("libc.so.6");
    const CrashGuard::Suspect a = crash::suspectFromRecord(*load.r, QStringLiteral("crash"), 42);
    EXPECT_EQ(a.operation, QStringLiteral("load"));
    EXPECT_EQ(a.name, QStringLiteral("Synth"));
    EXPECT_EQ(a.module, QStringLiteral("Synth.vst3"));
    EXPECT_EQ(a.hash, QStringLiteral("1234abcd"));
    EXPECT_EQ(a.format, QStringLiteral("vst3"));
    EXPECT_EQ(a.time, 42);
    EXPECT_EQ(crash::describePluginFault(a), QStringLiteral("Morvellan closed unexpectedly while Synth was loading"));

    // The same session crashing in another plug-in's module: that module.
    load.module("Other.vst3");
    const CrashGuard::Suspect b = crash::suspectFromRecord(*load.r, QStringLiteral("crash"), 42);
    EXPECT_EQ(b.module, QStringLiteral("Other.vst3"));
    EXPECT_EQ(b.operation, QStringLiteral("audio"));
    // The hash 1234abcd belongs to the scope's plug-in, so it must not be carried over to the
    // module.
    EXPECT_TRUE(b.hash.isEmpty());
    EXPECT_EQ(crash::describePluginFault(b), QStringLiteral("Morvellan crashed inside the plugin Other"));

    // A hang inside a CLAP module, no scope open.
    FakeRecord hang;
    hang.module("Pad.clap");
    const CrashGuard::Suspect c = crash::suspectFromRecord(*hang.r, QStringLiteral("hang"), 42);
    // With no scope to name the phase, a hang gets "stuck" where a crash gets "audio".
    EXPECT_EQ(c.operation, QStringLiteral("stuck"));
    EXPECT_EQ(c.format, QStringLiteral("clap"));
    EXPECT_EQ(crash::describePluginFault(c), QStringLiteral("Morvellan stopped responding inside the plugin Pad"));

    // Cut marks, ended sessions and plain crashes give nobody.
    FakeRecord cut;
    // A mark cut off after the format lacks the hash, file and name, so it cannot name a plug-in.
    cut.note("plugin> 4 load vst3");
    cut.module("libQt6Core.so.6");
    EXPECT_TRUE(crash::suspectFromRecord(*cut.r, QStringLiteral("crash"), 1).module.isEmpty());
    // An empty kind is a session that ended in order. It charges nobody, although this record has
    // an open scope and a plug-in as its module.
    EXPECT_TRUE(crash::suspectFromRecord(*load.r, QString(), 1).module.isEmpty());
}

// "caught" makes the plug-in the subject, the other kinds Morvellan. "exit" and "crash" share
// their wording while a phase is known; "stuck" and "audio" say "inside the plugin" instead.
TEST(CrashGuard, SentencesFollowKindAndPhase)
{
    const struct
    {
        const char* kind;
        const char* op;
        const char* sentence;
    } cases[] = {
        { "caught", "load", "Eq crashed while it was loading" },
        { "caught", "window", "Eq crashed while opening its window" },
        { "caught", "sound", "Eq crashed while restoring its saved sound" },
        { "caught", "audio", "Eq crashed while making sound" },
        { "hang", "load", "Morvellan stopped responding while Eq was loading" },
        { "exit", "sound", "Morvellan closed unexpectedly while Eq was restoring its saved sound" },
        { "crash", "window", "Morvellan closed unexpectedly while Eq was opening its window" },
        { "hang", "stuck", "Morvellan stopped responding inside the plugin Eq" },
        { "crash", "audio", "Morvellan crashed inside the plugin Eq" },
    };
    for (const auto& c : cases) {
        CrashGuard::Suspect s;
        s.name = QStringLiteral("Eq");
        s.kind = QString::fromLatin1(c.kind);
        s.operation = QString::fromLatin1(c.op);
        EXPECT_EQ(crash::describePluginFault(s), QString::fromLatin1(c.sentence)) << c.kind << " " << c.op;
    }
}

// The newest entry comes first and the limit is eight, so of P0 to P9 the first two drop out.
TEST(CrashGuard, ListKeepsEightNewSuspectsForThirtyDays)
{
    // Ten entries are more than the list holds, so anything stored earlier is pushed out as well.
    for (int i = 0; i < 10; ++i)
        CrashGuard::addSuspect(suspect(QStringLiteral("P%1.vst3").arg(i)));
    QList<CrashGuard::Suspect> list = CrashGuard::loadSuspects();
    ASSERT_EQ(list.size(), 8);
    EXPECT_EQ(list.front().module, QStringLiteral("P9.vst3"));
    EXPECT_EQ(list.back().module, QStringLiteral("P2.vst3"));

    // Same module in another letter case, and the same hash: replaced, moved first.
    CrashGuard::addSuspect(suspect(QStringLiteral("p5.VST3")));
    // p5 took the place of P5, so this ninth entry pushes out P2. The next one has the same hash
    // and replaces it, which leaves eight.
    CrashGuard::addSuspect(suspect(QStringLiteral("Renamed.vst3"), QStringLiteral("aaaa0000")));
    CrashGuard::addSuspect(suspect(QStringLiteral("Again.vst3"), QStringLiteral("aaaa0000")));
    list = CrashGuard::loadSuspects();
    EXPECT_EQ(list.size(), 8);
    EXPECT_EQ(list[0].module, QStringLiteral("Again.vst3"));
    EXPECT_EQ(list[1].module, QStringLiteral("p5.VST3"));
    // The P entries all have an empty hash and still stand side by side, so empty hashes must not
    // count as equal.
    EXPECT_EQ(std::count_if(list.begin(), list.end(), [](auto& s) { return s.hash == QStringLiteral("aaaa0000"); }), 1);

    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // 2592000000 ms are 30 days. One entry is a minute past that and one a minute short of it,
    // which leaves room for the time the test takes.
    CrashGuard::saveSuspects({ suspect(QStringLiteral("Old.vst3"), {}, now - 2592000000ll - 60000),
                               suspect(QStringLiteral("New.vst3"), {}, now - 2592000000ll + 60000) });
    list = CrashGuard::loadSuspects();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].module, QStringLiteral("New.vst3"));
    // Saving an empty list clears the store for the tests that follow.
    CrashGuard::saveSuspects({});
    EXPECT_TRUE(CrashGuard::loadSuspects().isEmpty());
}

TEST(CrashGuard, SuspectMapsKeepTheSevenKeys)
{
    CrashGuard::Suspect s = suspect(QStringLiteral("A.clap"), QStringLiteral("01234567"), 77);
    s.format = QStringLiteral("clap");
    s.operation = QStringLiteral("window");
    const QVariantMap m = s.toMap();
    // QVariantMap sorts its keys, hence the alphabetical order. The operation is stored as "op"
    // and the time as "when".
    EXPECT_EQ(m.keys(), (QStringList{ "format", "hash", "kind", "module", "name", "op", "when" }));
    const CrashGuard::Suspect back = CrashGuard::Suspect::fromMap(m);
    EXPECT_EQ(back.operation, s.operation);
    EXPECT_EQ(back.time, 77);
    // Missing keys must give empty texts and time 0, not a failure.
    const CrashGuard::Suspect empty = CrashGuard::Suspect::fromMap({});
    EXPECT_TRUE(empty.module.isEmpty());
    EXPECT_EQ(empty.time, 0);
}
