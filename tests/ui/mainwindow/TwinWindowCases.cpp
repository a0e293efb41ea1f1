// Instrument twins through the window with real in-house instances: new copies
// wait while an instrument's editor has just taken the focus, a parked twin is
// switched off in the engine and back on when it is taken back, and a library
// pattern's effect switches decide its key.
// The host headers first: their shared blocks name members "slots".
#include "plugins/vst3/InProcHost.h"
#include "plugins/oopvst2/Vst2OopProcess.h"
#include "plugins/oop/Vst3OopProcess.h"
#include "support/InHouseBlock.h"
#include "support/PluginBackendsShutdown.h"

#include "engine/graph/PluginBackend.h"
#include "engine/instances/PluginInstances.h"
#include "model/ClipData.h"
#include "plugins/mvphost/InHousePluginHost.h"
#include "plugins/router/BackendRouter.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/plugins/controller/PluginController.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <cmath>
#include <vector>

using morvellan::plugins::InHousePluginHost;

namespace {

bool dynamicEqBuilt()
{
    return QFileInfo::exists(QString::fromUtf8(MVP_PLUGIN_DIR) + QStringLiteral("/MorvellanDynamicEq.mvp"));
}

class TwinWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!dynamicEqBuilt())
            GTEST_SKIP() << "the dynamic equaliser is not built";
        InHousePluginHost::instance().setSampleRate(48000.0);
        morvellan::plugins::registerPluginBackends();
        w.headless = true;
        ASSERT_TRUE(w.pluginController());
        w.twinClock = [this] { return now; };
        w.twinHoldBack = [] { return false; };
        source = InHousePluginHost::instance().createInstance("morvellan.dynamiceq", -1);
        ASSERT_GE(source, 900000);
    }
    void TearDown() override { testsupport::shutdownPluginBackends(); }

    morvellan::ClipData* place(int track, double start, const QString& pattern)
    {
        morvellan::ClipData* c = patternclips::addMidiPatternClip(w, track, start, false);
        EXPECT_TRUE(c);
        if (!c)
            return nullptr;
        c->pluginId = source;
        c->followsTrack = false;
        c->patternId = pattern;
        c->timelinePositionSeconds = start;
        c->clipLengthSeconds = 4.0;
        return c;
    }

    MainWindow w;
    qint64 now = 50'000'000;
    std::int32_t source = 0;
};

} // namespace

TEST_F(TwinWindow, AnEditorJustFocusedHoldsCopiesBackAndAParkedTwinIsOffInTheEngine)
{
    place(0, 0.0, QStringLiteral("a"));
    morvellan::ClipData* b = place(1, 2.0, QStringLiteral("b"));
    ASSERT_TRUE(b);
    const QString tag = QStringLiteral("trk:%1:1").arg(source);

    w.instrumentFocus.atMs = now - 600;
    w.reconcilePatternFxTwins();
    EXPECT_TRUE(w.twinTables.links.isEmpty()) << "no copy within 1.5 s of the focus";
    EXPECT_EQ(w.patternFxTwinFor(*b, source), source);

    now += 900; // 1.5 s since the focus
    w.reconcilePatternFxTwins();
    ASSERT_TRUE(w.twinTables.links.contains(tag));
    const std::int32_t twin = w.twinTables.links.value(tag).twin;
    ASSERT_GT(twin, 0);
    EXPECT_NE(twin, source);
    EXPECT_TRUE(engine::pluginExists(twin));
    EXPECT_EQ(w.patternFxTwinFor(*b, source), twin);
    EXPECT_TRUE(testsupport::inHouseBlockRuns(twin));
    w.pluginController()->applyPendingStates(); // the copy's state is in
    ASSERT_TRUE(w.pluginController()->hasNoPendingStates());

    // Apart, the twin is parked: switched off in the engine, kept for reuse.
    b->timelinePositionSeconds = 10.0;
    now += 1000;
    w.reconcilePatternFxTwins();
    EXPECT_TRUE(w.twinTables.parked.contains(tag));
    EXPECT_FALSE(testsupport::inHouseBlockRuns(twin)) << "a parked twin is bypassed";
    EXPECT_TRUE(testsupport::inHouseBlockRuns(source));
    EXPECT_EQ(w.patternFxTwinFor(*b, source), source);

    // Together again within 60 s, even right after a focus: the parked twin comes back on.
    b->timelinePositionSeconds = 2.0;
    w.instrumentFocus.atMs = now;
    w.reconcilePatternFxTwins();
    EXPECT_EQ(w.twinTables.links.value(tag).twin, twin);
    EXPECT_TRUE(testsupport::inHouseBlockRuns(twin));
}

TEST_F(TwinWindow, ALibraryPatternsEffectSwitchesGiveItsKeyThePatternEffectTag)
{
    const std::int32_t effect = InHousePluginHost::instance().createInstance("morvellan.dynamiceq", -1);
    ASSERT_GT(effect, source);
    w.adoptedPluginIds = { effect };
    // The placed clip of "lib" carries no switches; the library's pattern does.
    place(0, 0.0, QStringLiteral("lib"));
    morvellan::ClipData* plain = place(0, 8.0, QStringLiteral("plain"));
    ASSERT_TRUE(plain);
    morvellan::PatternLibraryEntry& entry = w.patterns[QStringLiteral("lib")];
    entry.id = QStringLiteral("lib");
    entry.pluginId = source;
    entry.controllerPoints = { { -2, 0.0, 127, effect } };

    w.reconcilePatternFxTwins();
    const QString plainTag = QStringLiteral("plain:%1").arg(source);
    ASSERT_TRUE(w.twinTables.links.contains(plainTag))
        << "the pattern effect keeps the source, the plain pattern plays a copy";
    const std::int32_t twin = w.twinTables.links.value(plainTag).twin;
    EXPECT_EQ(w.patternFxTwinFor(*plain, source), twin);
    morvellan::ClipData lib = *plain;
    lib.patternId = QStringLiteral("lib");
    EXPECT_EQ(w.patternFxTwinFor(lib, source), source);

    // Without the library's switches nothing needs a copy: the twin is parked.
    entry.controllerPoints.clear();
    now += 1000;
    w.reconcilePatternFxTwins();
    EXPECT_FALSE(w.twinTables.links.contains(plainTag));
    EXPECT_EQ(w.patternFxTwinFor(*plain, source), source);
}
