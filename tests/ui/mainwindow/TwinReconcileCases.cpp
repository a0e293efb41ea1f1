// Instrument twins over a fake clock and a fake set of instances: channel
// overlaps, parking and reuse, pattern effects and the plain twin, failures.

#include "ui/mainwindow/plugins/TwinTables.h"

#include <gtest/gtest.h>

#include <QMap>

namespace {

// Runs the twin logic on plain values: clips are small records, the engine is a set of callbacks
// and time is a number the test moves. A `Tables` object carries links, parked twins and failures
// from one `reconcile` call to the next, so each test passes the same one again and checks what
// the call changed. Ids 5 and 6 are the living sources, and clones are numbered from 501. The
// callbacks point at this object, so it must not be copied or moved while they are in use.
struct FakeInstances {
    qint64 clock = 1'000'000;
    std::int32_t next = 500;
    QSet<std::int32_t> live { 5, 6 };
    QMap<std::int32_t, bool> bypassed;
    QList<std::int32_t> removed;
    int clones = 0;
    bool failClones = false;
    twins::Host host;

    FakeInstances()
    {
        host.alive = [this](std::int32_t id) { return live.contains(id); };
        host.reported = [this](std::int32_t id) { return live.contains(id); };
        host.isInsert = [](std::int32_t) { return false; };
        host.clone = [this](std::int32_t) {
            // Counted before the failure check, so `clones` tells how often a clone was tried, not
            // how many exist. An id of 0 reports the failure.
            ++clones;
            if (failClones)
                return 0;
            live.insert(++next);
            return next;
        };
        host.remove = [this](std::int32_t id) {
            // From here on `alive` and `reported` deny the id, as for an instance that is gone.
            live.remove(id);
            removed << id;
        };
        host.bypass = [this](std::int32_t id, bool on) { bypassed[id] = on; };
        host.now = [this] { return clock; };
    }
};

// Builds a clip from start to end on one channel. Leaving out the effect gives 0, which stands for
// a plain pattern.
twins::ClipView clip(const QString& key, int channel, double start, double end, std::int32_t instrument,
                     std::int32_t effect = 0)
{
    twins::ClipView c;
    c.key = key;
    c.channel = channel;
    c.start = start;
    c.end = end;
    c.instrument = instrument;
    c.lowestEffect = effect;
    return c;
}

} // namespace

TEST(Twins, KeysAndChannelTags)
{
    // A clip without a key of its own falls back to one made from its number.
    EXPECT_EQ(twins::twinKey(QString(), 42), QStringLiteral("uid:42"));
    EXPECT_EQ(twins::twinKey(QStringLiteral("pattern_3"), 42), QStringLiteral("pattern_3"));

    FakeInstances f;
    twins::Tables t;
    // Touching ends are no overlap.
    twins::reconcile({ clip("a", 0, 0, 4, 5), clip("b", 1, 4, 8, 5) }, {}, t, f.host);
    EXPECT_TRUE(t.links.isEmpty());
    EXPECT_EQ(f.clones, 0);
}

TEST(Twins, AnOverlapOnAnotherChannelGetsATwinThatIsParkedReusedAndExpires)
{
    FakeInstances f;
    twins::Tables t;
    // Both clips play instrument 5 on different channels and overlap from 2 to 4; in `apart` the
    // second one starts at 8, so the need for a twin is gone.
    const QList<twins::ClipView> together { clip("a", 0, 0, 4, 5), clip("b", 1, 2, 6, 5) };
    const QList<twins::ClipView> apart { clip("a", 0, 0, 4, 5), clip("b", 1, 8, 12, 5) };

    EXPECT_TRUE(twins::reconcile(together, {}, t, f.host).linksChanged);
    // The link's key names the source and the channel: instrument 5 on channel 1. The clip on
    // channel 0 stays with the source and gets no entry.
    ASSERT_TRUE(t.links.contains("trk:5:1"));
    const std::int32_t twin = t.links["trk:5:1"].twin;
    EXPECT_EQ(t.clipTwins.value("b").twin, twin);
    EXPECT_FALSE(t.clipTwins.contains("a"));

    // Nothing changed: no engine call.
    EXPECT_FALSE(twins::reconcile(together, {}, t, f.host).linksChanged);
    EXPECT_EQ(f.clones, 1);

    twins::reconcile(apart, {}, t, f.host);
    EXPECT_TRUE(t.links.isEmpty());
    EXPECT_TRUE(t.parked.contains("trk:5:1"));
    // A twin no longer needed is bypassed and kept alive, which makes it cheap to bring back
    // without a new clone.
    EXPECT_TRUE(f.bypassed.value(twin));
    EXPECT_TRUE(t.clipTwins.isEmpty());

    // Within 60 s the same twin comes back, also while a mouse button is down.
    f.clock += 59'000;
    // Holding back blocks new clones only; taking a parked twin out again is still allowed.
    f.host.holdBack = true;
    twins::reconcile(together, {}, t, f.host);
    EXPECT_EQ(t.links.value("trk:5:1").twin, twin);
    EXPECT_FALSE(f.bypassed.value(twin));
    EXPECT_EQ(f.clones, 1);
    f.host.holdBack = false;

    twins::reconcile(apart, {}, t, f.host);
    // The age runs from the second parking just above, and exactly 60'000 ms is enough to expire,
    // where 59'000 was not. The extra call is needed because expiry is handled inside `reconcile`,
    // not by a timer.
    f.clock += 60'000;
    twins::reconcile(apart, {}, t, f.host);
    EXPECT_TRUE(t.parked.isEmpty());
    EXPECT_EQ(f.removed, QList<std::int32_t> { twin });

    // Held back: no clone while a button is down or states are waiting.
    f.host.holdBack = true;
    twins::reconcile(together, {}, t, f.host);
    EXPECT_TRUE(t.links.isEmpty());
    f.host.holdBack = false;
    f.host.statesWaiting = true;
    twins::reconcile(together, {}, t, f.host);
    EXPECT_TRUE(t.links.isEmpty());
    EXPECT_EQ(f.clones, 1);
}

TEST(Twins, AtMostFourAreParkedTheOldestGoesFirst)
{
    FakeInstances f;
    twins::Tables t;
    QList<std::int32_t> made;
    // Each round uses another channel and thus another key, so a parked twin is never reused and
    // five are made. All rounds together take 10 s, well below the 60 s limit: the removal comes
    // from the number parked, not from age.
    for (int ch = 1; ch <= 5; ++ch) {
        twins::reconcile({ clip("a", 0, 0, 4, 5), clip(QStringLiteral("k%1").arg(ch), ch, 0, 4, 5) }, {}, t, f.host);
        made << t.links.value(QStringLiteral("trk:5:%1").arg(ch)).twin;
        f.clock += 1000;
        twins::reconcile({ clip("a", 0, 0, 4, 5) }, {}, t, f.host);
        f.clock += 1000;
    }
    EXPECT_EQ(t.parked.size(), 4);
    EXPECT_EQ(f.removed, QList<std::int32_t> { made.first() });
}

TEST(Twins, PatternEffectsKeepTheSmallestOnTheSourceAndThePlainPatternGetsThePlainTwin)
{
    FakeInstances f;
    twins::Tables t;
    // All three clips share a channel and only touch, so overlap plays no part and the twins come
    // from the effects alone. Of 9 and 12 the smaller stays on the source, 12 gets a twin, and the
    // plain clip gets another under its own key.
    const QList<twins::ClipView> clips { clip("fx12", 0, 0, 4, 5, 12), clip("fx9", 0, 4, 8, 5, 9),
                                         clip("plain", 0, 8, 12, 5) };
    twins::reconcile(clips, {}, t, f.host);
    EXPECT_FALSE(t.clipTwins.contains("fx9")) << "the effect-9 pattern keeps the source";
    ASSERT_TRUE(t.clipTwins.contains("fx12"));
    ASSERT_TRUE(t.clipTwins.contains("plain"));
    EXPECT_NE(t.clipTwins["fx12"].twin, t.clipTwins["plain"].twin);
    EXPECT_EQ(t.clipTwins["plain"].twin, t.links.value("plain:5").twin);

    // One effect only: a single user needs no twin.
    twins::Tables alone;
    FakeInstances g;
    // Both clips carry effect 12 and so agree on one state of the source.
    twins::reconcile({ clip("x", 0, 0, 4, 6, 12), clip("y", 0, 4, 8, 6, 12) }, {}, alone, g.host);
    EXPECT_TRUE(alone.links.isEmpty());
}

TEST(Twins, AFailedCloneIsToldOnceAndNotTriedAgain)
{
    FakeInstances f;
    f.failClones = true;
    twins::Tables t;
    const QList<twins::ClipView> together { clip("a", 0, 0, 4, 5), clip("b", 1, 2, 6, 5) };
    EXPECT_EQ(twins::reconcile(together, {}, t, f.host).failedSources, QList<std::int32_t> { 5 });
    // The source is remembered as failed, so the same clips bring neither a second message nor a
    // second try; the clone count stays at 1.
    EXPECT_TRUE(twins::reconcile(together, {}, t, f.host).failedSources.isEmpty());
    EXPECT_EQ(f.clones, 1);
    t.failed.clear(); // a new project load
    // Cleared along with the failures so that the unchanged clips are worked through again; the
    // clone is then retried and its failure told once more.
    t.settled = false;
    EXPECT_EQ(twins::reconcile(together, {}, t, f.host).failedSources, QList<std::int32_t> { 5 });
}
