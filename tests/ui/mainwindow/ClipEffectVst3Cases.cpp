// Clip effects in their back ends: a real VST3 (ZamComp) is on while its chain
// holds it enabled, off when the menu's Bypass sets it, through undo and redo;
// an in-house effect added to a clip runs.
// The host headers first: their shared blocks name members "slots".
#include "plugins/vst3/InProcHost.h"
#include "plugins/oop/Vst3OopProcess.h"
#include "plugins/oopvst2/Vst2OopProcess.h"
#include "support/InHouseBlock.h"
#include "support/PluginBackendsShutdown.h"

#include "tests/ui/mainwindow/EffectsWindowFixture.h"

#include "engine/graph/PluginBackend.h"
#include "plugins/mvphost/InHousePluginHost.h"
#include "plugins/router/BackendRouter.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QUndoStack>

#include <mutex>
#include <vector>

namespace {

constexpr const char* kZamVst3 = "/usr/lib/vst3/ZamComp.vst3";

/** The back end's own flag: in process the instance's, out of process its connection's. */
bool offInBackEnd(std::int32_t id)
{
    using namespace morvellan::plugins;
    vst3host::InProcHost& host = vst3host::host();
    // Held until the function returns, so that finding the instance and reading its flag happen
    // under one lock.
    const std::lock_guard<std::recursive_mutex> lock(host.instancesLock);
    if (vst3host::InProcInstance* r = vst3host::findLive(host, id))
        return r->bypassed.load();
    // False alone would read as "not bypassed" and let the EXPECT_FALSE checks pass, so a missing
    // instance is recorded as a failure of its own.
    ADD_FAILURE() << "no in-process instance " << id;
    return false;
}

} // namespace

TEST(ClipEffectVst3, TheMenusBypassSwitchesAVst3OffInItsBackEndThroughUndoAndRedo)
{
    if (!QFileInfo::exists(QString::fromUtf8(kZamVst3)))
        GTEST_SKIP() << "zam-plugins missing";
    morvellan::plugins::registerPluginBackends();
    {
        // The window lives in this inner block so that it is destroyed before the back ends are
        // shut down below.
        EffectsWindow f;
        morvellan::ClipData* clip = f.placeAudio(1, 0.0, QStringLiteral("/tmp/none/drums.wav"), QStringLiteral("Drums"));
        PluginDescriptor zam;
        zam.name = QStringLiteral("ZamComp");
        zam.path = QString::fromUtf8(kZamVst3);
        zam.kind = 1;
        ASSERT_TRUE(f.window.addEffectToClip(clip->id, zam));
        // Everything below indexes the first effect, so the test stops here unless there is
        // exactly one.
        ASSERT_EQ(clip->clipEffects.size(), 1);
        const std::int32_t id = clip->clipEffects[0].instanceId;
        // offInBackEnd searches the in-process host only, so an id outside 1 to 99999 ends the
        // test here and not in a failed lookup.
        ASSERT_GE(id, 1);
        ASSERT_LE(id, 99999) << "in process";
        EXPECT_FALSE(offInBackEnd(id)) << "its chain runs it";

        QMenu menu;
        f.window.populateClipEffectsMenu(&menu, clip);
        // The clip has one effect, so the first action carries that effect's submenu. trigger()
        // runs the entry without the menu being shown.
        entryNamed(menu.actions()[0]->menu(), "Bypass")->trigger();
        EXPECT_TRUE(clip->clipEffects[0].bypassed);
        EXPECT_EQ(f.lastUndoText(), QStringLiteral("Bypass Clip Effect"));
        EXPECT_TRUE(offInBackEnd(id));

        // Undo and redo must move two flags together, the clip's and the back end's. Checking the
        // clip alone would miss a plug-in whose sound did not follow the edit.
        f.window.undoStack->undo();
        EXPECT_FALSE(clip->clipEffects[0].bypassed);
        EXPECT_FALSE(offInBackEnd(id));
        f.window.undoStack->redo();
        EXPECT_TRUE(clip->clipEffects[0].bypassed);
        EXPECT_TRUE(offInBackEnd(id));

        // Enabled again from the menu: one step, back on.
        QMenu again;
        // The entry is called Bypass in both directions; only the undo text tells which way it
        // went.
        f.window.populateClipEffectsMenu(&again, clip);
        entryNamed(again.actions()[0]->menu(), "Bypass")->trigger();
        EXPECT_EQ(f.lastUndoText(), QStringLiteral("Enable Clip Effect"));
        EXPECT_FALSE(offInBackEnd(id));
    }
    testsupport::shutdownPluginBackends();
}

TEST(ClipEffectVst3, AnInHouseEffectAddedToAClipRunsUntilBypassed)
{
    if (!QFileInfo::exists(QString::fromUtf8(MVP_PLUGIN_DIR) + QStringLiteral("/MorvellanDynamicEq.mvp")))
        GTEST_SKIP() << "the dynamic equaliser is not built";
    morvellan::plugins::InHousePluginHost::instance().setSampleRate(48000.0);
    morvellan::plugins::registerPluginBackends();
    {
        EffectsWindow f;
        morvellan::ClipData* clip = f.placeAudio(0, 0.0, QStringLiteral("/tmp/none/bass.wav"));
        ASSERT_TRUE(f.window.addEffectToClip(clip->id, dynamicEq()));
        const std::int32_t id = clip->clipEffects[0].instanceId;
        EXPECT_TRUE(testsupport::inHouseBlockRuns(id)) << "its chain runs it";
        // The bypass is set by a direct call here, not through the menu. It is an undo step too,
        // which the undo below takes back.
        f.window.setClipEffectBypass(clip->id, id, true);
        EXPECT_FALSE(testsupport::inHouseBlockRuns(id));
        f.window.undoStack->undo();
        EXPECT_TRUE(testsupport::inHouseBlockRuns(id));
    }
    testsupport::shutdownPluginBackends();
}
