// An extension changing a real window's project through its actions: one
// undo step per script action, undone and redone; none from a panel's draw.

#include "extensions/panels/PanelRegistry.h"
#include "extensions/panels/ScriptPanelWidget.h"
#include "extensions/scripting/SkinScriptHost.h"
#include "ScriptPackages.h"

#include "app/core/ActionRegistry.h"
#include "ui/mainwindow/extensions/ExtensionRuntime.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"

#include <QTemporaryDir>
#include <QUndoStack>

#include <gtest/gtest.h>

// Puts one audio clip into a real MainWindow, loads a small Lua package into the shared script
// host and checks what the script's clip.move does to the clip and to the undo stack. One test
// reaches the script through a triggered action, the other through a panel widget's tick. The undo
// stack is cleared after the package has loaded, so the counts cover the script's own work. Both
// tests unload the host at their end, while the window still exists, because the host is one
// instance shared by the process.
TEST(ScriptWindow, AScriptsClipMoveIsOneUndoStep)
{
    extruntime::hooks() = {}; // this window starts no runtime of its own
    MainWindow w;
    TimelineView* view = w.timeline.data();
    ASSERT_TRUE(view);
    view->setTempo(120.0);
    morvellan::ClipData data;
    data.kind = QStringLiteral("audio");
    data.trackIndex = 1;
    data.timelinePositionSeconds = 2.0;
    data.clipLengthSeconds = 1.0;
    ClipItem* item = view->createClipFromData(data, false);
    ASSERT_TRUE(item && item->clip);
    // The id serves both as the script's argument and for finding the clip again, so no check
    // relies on an item pointer taken before a move, undo or redo.
    const int uid = item->clip->id;
    w.undoStack->clear();

    QTemporaryDir dir;
    // The script registers plain 'nudge', but it is triggered as 'pkg.nudge', with the package id
    // in front. Its a.uid is the uid entry of the map given to trigger.
    const Packages::Package p = scripttest::scriptPackage(
        dir.path() + QStringLiteral("/pkg"), QStringLiteral("pkg"),
        "morvellan.actions.register('nudge', 'Nudge', function(a)\n"
        "  return morvellan.actions.invoke('clip.move', { uid = a.uid, startSeconds = 6, track = 0 }) end)");
    Scripts::Host& host = Scripts::Host::instance();
    ASSERT_TRUE(host.loadExtension(p).ok);
    w.undoStack->clear(); // the load's own macro

    ASSERT_TRUE(Actions::trigger(QStringLiteral("pkg.nudge"), { { QStringLiteral("uid"), uid } }));
    const morvellan::ClipData* clip = view->clipItemForId(uid) ? view->clipItemForId(uid)->clip : nullptr;
    ASSERT_TRUE(clip);
    EXPECT_DOUBLE_EQ(clip->timelinePositionSeconds, 6.0);
    EXPECT_EQ(clip->trackIndex, 0);
    // Start time and track both changed (2 to 6 seconds, track 1 to 0), yet the stack holds a
    // single step, so one undo must bring back both.
    EXPECT_EQ(w.undoStack->count(), 1);
    EXPECT_EQ(w.undoStack->undoText(), QStringLiteral("Move Clip"));
    w.undoStack->undo();
    clip = view->clipItemForId(uid)->clip;
    EXPECT_DOUBLE_EQ(clip->timelinePositionSeconds, 2.0);
    EXPECT_EQ(clip->trackIndex, 1);
    w.undoStack->redo();
    clip = view->clipItemForId(uid)->clip;
    EXPECT_DOUBLE_EQ(clip->timelinePositionSeconds, 6.0);
    EXPECT_EQ(clip->trackIndex, 0);
    host.unloadAll();
}

TEST(ScriptWindow, AnInvokeFromAPanelsDrawIsRefusedAndChangesNothing)
{
    extruntime::hooks() = {};
    MainWindow w;
    TimelineView* view = w.timeline.data();
    ASSERT_TRUE(view);
    morvellan::ClipData data;
    data.kind = QStringLiteral("audio");
    data.trackIndex = 1;
    data.timelinePositionSeconds = 2.0;
    data.clipLengthSeconds = 1.0;
    ClipItem* item = view->createClipFromData(data, false);
    ASSERT_TRUE(item && item->clip);
    const int uid = item->clip->id;

    QTemporaryDir dir;
    // pcall catches the refusal, so the handler runs on to its g.rect. The outcome is kept in the
    // global 'said', which the test reads later.
    const Packages::Package p = scripttest::scriptPackage(
        dir.path() + QStringLiteral("/pkg"), QStringLiteral("pkg"),
        QByteArray("said = nil\nmorvellan.panels.create('p')\n"
                   "morvellan.panels.onDraw('p', function(g, f)\n"
                   "  local ok, err = pcall(morvellan.actions.invoke, 'clip.move', { uid = ")
            + QByteArray::number(uid)
            + ", startSeconds = 6 })\n"
              "  said = tostring(ok) .. ' ' .. tostring(err)\n"
              "  g.rect(0, 0, 10, 10, 0xff0000)\n"
              "end)");
    Scripts::Host& host = Scripts::Host::instance();
    ASSERT_TRUE(host.loadExtension(p).ok);
    w.undoStack->clear();

    ScriptPanelView::ScriptPanelWidget widget;
    widget.resize(200, 100);
    widget.setPanelId(QStringLiteral("pkg.p"));
    widget.show();
    // The tick runs the draw handler, so it must come before 'said' and the frame list are read.
    ASSERT_TRUE(widget.tick());
    EXPECT_EQ(scripttest::eval(host, QStringLiteral("pkg"), QStringLiteral("said")),
              QStringLiteral("false morvellan.actions.invoke cannot be called from inside a panel draw handler - a "
                             "draw must not change anything, only describe it"));
    Scripts::Panels::Panel* panel = Scripts::Panels::Registry::instance().find(QStringLiteral("pkg.p"));
    ASSERT_TRUE(panel);
    EXPECT_FALSE(panel->failed);
    EXPECT_EQ(panel->frameList.commands.size(), 1u); // the draw went on
    EXPECT_DOUBLE_EQ(view->clipItemForId(uid)->clip->timelinePositionSeconds, 2.0);
    EXPECT_EQ(w.undoStack->count(), 0);
    host.unloadAll();
    // The panel registry is a shared instance of its own, so it is reset as well as the host.
    Scripts::Panels::Registry::instance().reset();
}
