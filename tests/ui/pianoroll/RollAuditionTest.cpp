// Auditions of pattern notes through recording hooks, and the lit keys.
#include "ui/pianoroll/RollAudition.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// Each recording hook appends one line to calls, so the tests compare which hooks ran and in what
// order. The hooks capture this, so a Recorder has to stay where it was built and must not be
// copied.
struct Recorder
{
    RollAudition audition;
    QStringList calls;
    bool loading = false;
    bool engineTakes = false;
    QString current;

    Recorder()
    {
        audition.refuseWhilePluginsLoad = [this] { return loading; };
        audition.stopAuditionNotes = [this] { calls << "stop"; };
        // The return value steers the chain: true ends it here, false lets the note go on to
        // noteOnLive or the sampler.
        audition.tryEngineAudition = [this](int n, int i) {
            calls << QStringLiteral("engine %1 %2").arg(n).arg(i);
            return engineTakes;
        };
        audition.noteOnLive = [this](int p, int n, int v) { calls << QStringLiteral("noteOnLive %1 %2 %3").arg(p).arg(n).arg(v); };
        audition.notePickedSample = [] { return QStringLiteral("/picked.wav"); };
        audition.songSamplerSample = [this] { return current; };
        // Keeps the sample as the current one, so a later question to songSamplerSample gets the
        // answer a real sampler would give.
        audition.useSongSamplerSample = [this](const QString& s) { calls << "use " + s; current = s; };
        audition.queueLiveNoteIfRunning = [this](int n, int v) { calls << QStringLiteral("live %1 %2").arg(n).arg(v); };
    }
};

} // namespace

TEST(RollAudition, aNotePlaysThroughTheFirstPathThatTakesIt)
{
    struct Case { bool loading; bool engine; int instrument; QString sample; QStringList calls; };
    // Loading plugins refuse the note before even the stop. After that the engine is asked first;
    // if it declines, instrument 5 goes to noteOnLive, while instrument 0 goes to the sampler with
    // its own sample or, if that is empty, the picked one.
    const Case cases[] = {
        {true, false, 5, {}, {}},
        {false, true, 5, {}, {"stop", "engine 60 5"}},
        {false, false, 5, {}, {"stop", "engine 60 5", "noteOnLive 5 60 90"}},
        {false, false, 0, "/kick.wav", {"stop", "engine 60 0", "use /kick.wav", "live 60 90"}},
        {false, false, 0, {}, {"stop", "engine 60 0", "use /picked.wav", "live 60 90"}},
    };
    for (const Case& c : cases) {
        Recorder r;
        r.loading = c.loading;
        r.engineTakes = c.engine;
        r.audition.auditionPatternNote(c.instrument, c.sample, 60, 90);
        EXPECT_EQ(r.calls, c.calls) << c.instrument << " " << c.sample.toStdString();
    }
    // The sampler keeps a sample it already holds; a negative roll note plays nothing.
    Recorder r;
    // The picked sample is already loaded, so no "use" line may appear. A roll note also records
    // one stop more than a direct pattern note.
    r.current = QStringLiteral("/picked.wav");
    r.audition.auditionRollNote(0, {}, 62, 80);
    EXPECT_EQ(r.calls, QStringList({"stop", "stop", "engine 62 0", "live 62 80"}));
    r.calls.clear();
    // Not even a stop is recorded for note -1, so the call must return before touching any hook.
    r.audition.auditionRollNote(0, {}, -1, 80);
    EXPECT_TRUE(r.calls.isEmpty());
}

TEST(RollAudition, keyLightsCountOnlyChanges)
{
    RollAudition a;
    a.lightRollKey(60, 0, 100);
    const auto& k = a.keys()[60];
    EXPECT_EQ(k.flags & RollAudition::kSounding, RollAudition::kSounding);
    EXPECT_EQ(k.level, 1.0f);
    EXPECT_EQ(k.peakVelocity, 100);
    EXPECT_EQ(a.changeCounter(), 1u);
    a.lightRollKey(60, 0, 50); // nothing changes
    EXPECT_EQ(a.changeCounter(), 1u);
    // 300 becomes 127, which is above the stored peak of 100 and so counts as one change; the 50
    // before it was below the peak and counted as none.
    a.lightRollKey(60, 0, 300); // peak clamped to 127
    EXPECT_EQ(a.keys()[60].peakVelocity, 127);
    EXPECT_EQ(a.changeCounter(), 2u);
    // Two keys change, so the counter goes from 2 to 4.
    a.lightRollKey(64, 0, 90); // 60 goes dark, 64 lights
    EXPECT_EQ(a.keys()[60].flags & RollAudition::kSounding, 0u);
    EXPECT_EQ(a.changeCounter(), 4u);
    // 200 has no key to light, so only the darkening of 64 counts.
    a.lightRollKey(200, 0, 90); // only remembered, 64 goes dark
    EXPECT_EQ(a.keys()[64].flags & RollAudition::kSounding, 0u);
    EXPECT_EQ(a.changeCounter(), 5u);
}
