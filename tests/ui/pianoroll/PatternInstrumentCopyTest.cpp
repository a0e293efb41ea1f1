// Choosing, for a pattern's track, an instrument another track plays: the
// window loads a real copy of the instance with its state for this track.
// The host headers first: their shared blocks name members "slots".
#include "plugins/vst3/InProcHost.h"
#include "plugins/oopvst2/Vst2OopProcess.h"
#include "plugins/oop/Vst3OopProcess.h"
#include "support/PluginBackendsShutdown.h"

#include "ui/audiotools/PluginStateBytes.h"
#include "engine/graph/PluginBackend.h"
#include "engine/instances/PluginInstances.h"
#include "model/ClipData.h"
#include "plugins/mvphost/InHousePluginHost.h"
#include "plugins/router/BackendRouter.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/mixer/MixerView.h"
#include "ui/plugins/InstanceNames.h"

#include <gtest/gtest.h>

#include <QFileInfo>

using morvellan::plugins::InHousePluginHost;

// An equaliser instance plays on track 2 and a pattern sits on track 3. Picking that instance for
// the pattern must give track 3 an instance with its own id and an equal state, and leave track 2
// as it was.
TEST(PatternInstrumentCopy, anInstrumentAnotherTrackPlaysIsCopiedWithItsStateForThisTrack)
{
    // The skip returns before any backend is registered, so the shutdown at the end is not owed on
    // this path.
    if (!QFileInfo::exists(QString::fromUtf8(MVP_PLUGIN_DIR) + QStringLiteral("/MorvellanDynamicEq.mvp")))
        GTEST_SKIP() << "the dynamic equaliser is not built";
    InHousePluginHost::instance().setSampleRate(48000.0);
    morvellan::plugins::registerPluginBackends();
    {
        // The window lives in an inner block so that it is destroyed before the plugin backends
        // are shut down.
        MainWindow w;
        w.headless = true;
        w.activeWorkflow = [] { return 1; };
        ASSERT_TRUE(w.pluginController());
        ASSERT_TRUE(w.mixerView());
        const std::int32_t source = InHousePluginHost::instance().createInstance("morvellan.dynamiceq", -1);
        ASSERT_GT(source, 0);
        pluginui::instanceNames().insert(source, QStringLiteral("Shaper"));
        morvellan::ClipData* here = patternclips::addMidiPatternClip(w, 3, 0.0, false);
        ASSERT_TRUE(here);
        ASSERT_TRUE(w.mixerView()->setTrackInstrument(2, source, QStringLiteral("Shaper")));
        // The state is taken before and after the parameter change. If both were equal, a freshly
        // created instance would match the source too, and the last state comparison would prove
        // nothing.
        const QByteArray untouched = pluginStateBytes(source);
        engine::setPluginParameterValue(source, 0, 0.73);
        ASSERT_NE(pluginStateBytes(source), untouched) << "the source's own setting is in its state";

        const std::int32_t copy = w.pickPatternInstrument(here, source);
        ASSERT_GT(copy, 0);
        EXPECT_NE(copy, source);
        EXPECT_TRUE(engine::pluginExists(copy));
        EXPECT_EQ(w.mixerView()->ownInstrumentOf(3), copy);
        EXPECT_EQ(w.mixerView()->ownInstrumentOf(2), source) << "the other track keeps its own";
        EXPECT_TRUE(w.statusText.contains(QStringLiteral("(a copy of the one on "))) << w.statusText.toStdString();
        // The two states are compared after the controller has applied its pending ones, so the
        // copy's state need not be in place when the pick returns.
        w.pluginController()->applyPendingStates();
        EXPECT_EQ(pluginStateBytes(copy), pluginStateBytes(source));

        // Picking the copy again on its own track makes no further copy.
        EXPECT_EQ(w.pickPatternInstrument(here, copy), copy);
    }
    testsupport::shutdownPluginBackends();
}
