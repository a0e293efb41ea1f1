// Reading states through a fake back end, applying them, and the settings
// watch after an apply.
#include "ui/audiotools/PluginStateBytes.h"
#include "ui/audiotools/PluginStateTransfer.h"
#include "ui/mainwindow/plugins/PluginEditWatch.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

/** A back end holding a state of a size; counts the calls and the capacities asked with. */
struct FakeBackEnd {
    explicit FakeBackEnd(std::int32_t stateSize, bool keepsGrowing = false) : size(stateSize), growing(keepsGrowing) {}
    std::int32_t size = 0;
    // When set, read() answers one byte more than whatever capacity it is offered, so no buffer
    // ever fits.
    bool growing = false;
    QList<std::int32_t> capacities;

    // Writes the state only when it fits whole and returns its size either way, so a caller with
    // too small a buffer learns what to ask for next.
    std::int32_t read(std::int32_t, std::uint8_t* buffer, std::int32_t capacity)
    {
        capacities.append(capacity);
        if (growing)
            size = capacity + 1;
        if (capacity >= size && size > 0)
            std::memset(buffer, 0x5A, std::size_t(size));
        return size;
    }
    QByteArray take(std::int32_t id = 7)
    {
        return pluginStateBytesFrom(id, [this](std::int32_t i, std::uint8_t* b, std::int32_t c) { return read(i, b, c); });
    }
};

} // namespace

TEST(PluginState, readsGrowOnlyAsTheBackEndAsks)
{
    FakeBackEnd exact { 65536 };
    EXPECT_EQ(exact.take().size(), 65536);
    EXPECT_EQ(exact.capacities, QList<std::int32_t> { 65536 });

    // One byte past the first 65536 costs a second call, which adds 4096 bytes and a quarter of
    // the reported size as headroom: 65537 + 4096 + 16384 = 86017. The result is still cut to the
    // 65537 bytes reported.
    FakeBackEnd over { 65537 };
    const QByteArray got = over.take();
    EXPECT_EQ(got, QByteArray(65537, 0x5A));
    EXPECT_EQ(over.capacities, (QList<std::int32_t> { 65536, 65537 + 4096 + 65537 / 4 }));

    // The first call offers 65536 and hears 65537, and each larger offer is again one short. After
    // eight calls the reader gives up with an empty result instead of looping for ever.
    FakeBackEnd growing { 1, true };
    EXPECT_TRUE(growing.take().isEmpty());
    EXPECT_EQ(growing.capacities.size(), 8);

    FakeBackEnd none { 0 };
    EXPECT_TRUE(none.take().isEmpty());
    FakeBackEnd failing { -1 };
    EXPECT_TRUE(failing.take().isEmpty());

    FakeBackEnd huge { kMaxPluginStateBytes + 1 };
    EXPECT_TRUE(huge.take().isEmpty());
    EXPECT_EQ(huge.capacities.size(), 1); // no buffer of that size is ever made
}

namespace {

// Notes each callback of an apply. The host's lambdas keep a pointer to this record, so it must
// outlive the host and must not be moved.
struct ApplyRecord {
    QStringList texts;
    QList<std::int32_t> written;
    QList<std::int32_t> rebased;
    int resamples = 0;
    bool accept = true;
    QList<bool> restoring;

    pluginstate::ApplyHost host()
    {
        pluginstate::ApplyHost h;
        h.displayName = [](std::int32_t) { return QStringLiteral("Dyna EQ"); };
        h.showBusy = [this](const QString& t) { texts.append(t); };
        h.write = [this](std::int32_t id, const QByteArray&) {
            written.append(id);
            return accept;
        };
        // The busy text goes into the same list without a duration, so one comparison checks
        // wording, display time and order.
        h.toast = [this](const QString& t, int ms) { texts.append(t + QStringLiteral(" @%1").arg(ms)); };
        h.rebaseline = [this](std::int32_t id, const QByteArray&) { rebased.append(id); };
        h.resampleTouches = [this] { ++resamples; };
        h.setRestoring = [this](bool on) { restoring.append(on); };
        return h;
    }
};

} // namespace

TEST(PluginState, applyGivesFeedbackAndARefusalKeepsTheBaseline)
{
    // An id of zero or below is turned away before the busy text, the write and the restoring
    // switch, so there is no state to put back.
    for (std::int32_t id : { 0, -3 }) {
        ApplyRecord r;
        EXPECT_FALSE(pluginstate::applySettings(r.host(), id, "abc"));
        EXPECT_TRUE(r.texts.isEmpty());
        EXPECT_TRUE(r.written.isEmpty());
        EXPECT_TRUE(r.restoring.isEmpty());
    }
    ApplyRecord ok;
    EXPECT_TRUE(pluginstate::applySettings(ok.host(), 9, "abc"));
    EXPECT_EQ(ok.texts, (QStringList { QStringLiteral("Restoring Dyna EQ settings..."),
                                       QStringLiteral("Dyna EQ settings restored @4500") }));
    EXPECT_EQ(ok.rebased, QList<std::int32_t> { 9 });
    EXPECT_EQ(ok.resamples, 1);
    EXPECT_EQ(ok.restoring, (QList<bool> { true, false }));

    ApplyRecord refused;
    refused.accept = false;
    EXPECT_FALSE(pluginstate::applySettings(refused.host(), 9, "abc"));
    EXPECT_EQ(refused.texts.last(), QStringLiteral("Dyna EQ settings could not be restored @4500"));
    // Rebasing after a refused write would make the watch compare later edits with a state the
    // plugin never took.
    EXPECT_TRUE(refused.rebased.isEmpty());
}

TEST(PluginState, twinsGetTheStateAndEmptyOrZeroTwinsNot)
{
    QList<std::int32_t> got;
    const auto write = [&](std::int32_t id, const QByteArray&) {
        got.append(id);
        return true;
    };
    // Pairs run from source to twin. For source 5 the link of 6 is passed over and twin 0 is
    // skipped, which leaves 11 and 13 and a count of 2.
    const QList<std::pair<std::int32_t, std::int32_t>> links { { 5, 11 }, { 6, 12 }, { 5, 0 }, { 5, 13 } };
    EXPECT_EQ(pluginstate::copyToTwins(5, "s", links, write), 2);
    EXPECT_EQ(got, (QList<std::int32_t> { 11, 13 }));
    EXPECT_EQ(pluginstate::copyToTwins(5, QByteArray(), links, write), 0);
    EXPECT_EQ(pluginstate::copyToTwins(0, "s", links, write), 0);
}

TEST(PluginState, anApplyLeavesNoStepAndOpeningSettlesForOneAndAHalfSeconds)
{
    // The clock is the test's: milliseconds since the epoch.
    PluginEditWatch watch;
    qint64 now = 1'000'000;
    watch.start(4, "old", now);
    watch.tick(10, 4, now, false);

    // The editor settles its state on opening: within 1500 ms only the baseline moves.
    now += 200;
    // The counter goes from 10 to 11 at 200 ms; the same 11 seen again 600 ms later is what makes
    // id 4 due for a commit.
    watch.tick(11, 4, now, false);
    now += 600;
    ASSERT_EQ(watch.tick(11, 4, now, false), QList<std::int32_t> { 4 });
    EXPECT_FALSE(watch.commit(4, "settled", now).has_value());
    EXPECT_EQ(watch.record(4)->baseline, QByteArray("settled"));

    // An apply: the touches it causes are seen while restoring, the baseline becomes the state.
    now += 1000;
    // The jump from 11 to 15 arrives with the restoring flag set, so it is taken in without making
    // the id due. Without the flag the apply would look like a user edit.
    watch.tick(15, 4, now, true);
    watch.rebase(4, "applied");
    now += 600;
    EXPECT_TRUE(watch.tick(15, 4, now, false).isEmpty());
    EXPECT_FALSE(watch.commit(4, "applied", now).has_value());

    // A user edit after the settling time is one step from the applied state.
    watch.tick(16, 4, now, false);
    // Now 3000 ms after start, so past the settling time: the commit yields a step, and its before
    // side is the rebased state, not the one from opening.
    now += 600;
    ASSERT_EQ(watch.tick(16, 4, now, false), QList<std::int32_t> { 4 });
    const auto change = watch.commit(4, "edited", now);
    ASSERT_TRUE(change.has_value());
    EXPECT_EQ(change->before, QByteArray("applied"));
    EXPECT_EQ(change->after, QByteArray("edited"));
}
