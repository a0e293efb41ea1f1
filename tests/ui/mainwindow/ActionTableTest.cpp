// Every built-in action on a window that holds a project: three tracks, a
// selected pattern clip, the timeline focused. Each action, pressed as its key
// on the focused widget (or chosen as its menu entry where it has no key),
// must do something a musician can see: change the project by one undo step
// that undoes and redoes exactly, change the view (a pane, a page, the zoom,
// the transport), open a window or dialog, say something in the status line,
// or refuse.
#include "WindowLook.h"

#include "ui/mainwindow/MainWindow.h"

#include "app/core/ActionRegistry.h"
#include "app/core/Shortcuts.h"
#include "engine/devices/DeviceState.h"
#include "engine/transport/TransportControl.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QJsonDocument>
#include <QKeySequence>
#include <QMenu>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QUndoStack>

#include <map>
#include <ostream>

void PrintTo(const QString& text, std::ostream* out) { *out << text.toStdString(); }

namespace {

using windowlook::Look;
using windowlook::difference;
using windowlook::lookOf;
using windowlook::shownWindows;

// The built-in actions in registration order; a new one must be added here.
const QStringList kActions {
    "edit.undo", "edit.redo", "edit.redoAlt", "edit.cut", "edit.copy", "edit.paste", "edit.duplicate",
    "edit.delete", "roll.selectAll", "transport.play", "transport.restart", "transport.record",
    "transport.recordKeep", "transport.recordDiscard", "transport.stop", "transport.toggleLoop",
    "transport.metronome", "view.zoomIn", "view.zoomOut", "track.group", "marker.add", "track.add",
    "track.addVca", "track.delete", "track.duplicate", "view.mixer", "view.pianoRoll", "view.stepSequencer",
    "view.padSampler", "view.browser", "view.plugins", "view.extensionPanels", "view.customize",
    "view.changes", "view.versions", "midi.typingKeyboard", "view.solidClips", "file.new", "file.open",
    "file.save", "file.saveAs", "file.revert", "file.saveAsTemplate", "file.sendForEditing",
    "file.importMidi", "file.importAudio", "file.export", "file.exportDawProject", "file.exportFlp",
    "file.exportRpp", "file.exportAls", "file.exportVideo", "help.reportBug", "help.shortcuts",
    "help.firstSoundTutorial", "help.checkUpdates", "plugins.find", "extensions.get", "palette.open",
};

class ActionTable : public ::testing::TestWithParam<QString>
{
protected:
    static void SetUpTestSuite() { audiodev::startRenderOnly(48000, 512); }

    void SetUp() override
    {
        w.resize(1600, 1000);
        w.show();
        w.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        view = w.timeline.data();
        ASSERT_TRUE(view);
        while (view->tree.count() < 3)
            ASSERT_GE(w.addTrackStep(), 0);
        w.undoStack->clear();
        const QString id = w.createPattern(QColor(), QString());
        auto& entry = w.patterns[id];
        entry.steps = 16;
        entry.beats = 4.0;
        entry.durationSeconds = 2.0;
        morvellan::Note n;
        n.note = 60;
        n.lengthSteps = 2;
        n.velocity = 100;
        entry.notes.push_back(n);
        QVariant uid;
        ASSERT_TRUE(Actions::trigger(QStringLiteral("clip.placePattern"),
                                     { { QStringLiteral("patternId"), id }, { QStringLiteral("track"), 0 },
                                       { QStringLiteral("startSeconds"), 0.0 } },
                                     &uid));
        ClipItem* item = view->clipItemForId(uid.toInt());
        ASSERT_TRUE(item);
        item->setSelected(true);
        ASSERT_EQ(w.undoStack->count(), 1) << "the placement is the one step to undo";
        w.projectModified = false;
        view->setFocus();
        QApplication::processEvents();
    }

    void TearDown() override
    {
        if (engine::isPlaying())
            engine::stopTransport();
    }

    // Presses the action's key on the focused widget, else runs it as its menu entry does;
    // dialogs and menus it opens are closed and counted. True when a key was pressed.
    bool run(const QString& id, int* opened, bool* result)
    {
        QTimer closer;
        closer.setInterval(30);
        QObject::connect(&closer, &QTimer::timeout, [opened] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                ++*opened;
                if (auto* dialog = qobject_cast<QDialog*>(modal))
                    dialog->reject();
                else
                    modal->close();
            }
            if (QWidget* popup = QApplication::activePopupWidget()) {
                ++*opened;
                popup->close();
            }
        });
        closer.start();
        const QString key = Shortcuts::bindingFor(id);
        const QKeySequence sequence(key, QKeySequence::PortableText);
        const bool pressed = !key.isEmpty() && sequence.count() == 1;
        if (pressed) {
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &w;
            const QKeyCombination combo = sequence[0];
            QTest::keyClick(target, combo.key(), combo.keyboardModifiers());
        } else {
            *result = Actions::trigger(id);
        }
        QTest::qWait(150);
        closer.stop();
        return pressed;
    }

    MainWindow w;
    TimelineView* view = nullptr;
};

TEST_P(ActionTable, EachActionChangesWhatItActsOnOrSaysWhyNot)
{
    const QString id = GetParam();
    ASSERT_TRUE(Actions::find(id)) << id.toStdString() << " is not registered";
    if (id.startsWith(QLatin1String("edit.redo")))
        w.undoStack->undo(); // something to redo
    const Look before = lookOf(w);
    ASSERT_EQ(lookOf(w).project, before.project) << "the project reads the same twice";
    const QSet<QWidget*> windowsBefore = shownWindows();

    int opened = 0;
    bool result = true;
    const bool pressed = run(id, &opened, &result);
    for (QWidget* top : shownWindows() - windowsBefore) {
        ++opened;
        top->close();
    }
    const Look after = lookOf(w);
    const auto changed = [&](const Look& a, const Look& b) {
        return a.project != b.project || a.undoIndex != b.undoIndex || a.undoCount != b.undoCount
            || a.tracks != b.tracks || a.markers != b.markers || !a.viewEquals(b);
    };

    const int steps = after.undoCount - before.undoCount;
    ASSERT_LE(steps, 1) << id.toStdString() << " made " << steps << " undo steps";
    if (steps == 1 && after.undoIndex == before.undoIndex + 1) {
        w.undoStack->undo();
        QApplication::processEvents();
        const QByteArray undone = lookOf(w).project;
        EXPECT_TRUE(undone == before.project)
            << id.toStdString() << ": undo does not give the project back" << difference(undone, before.project);
        w.undoStack->redo();
        QApplication::processEvents();
        const QByteArray redone = lookOf(w).project;
        EXPECT_TRUE(redone == after.project)
            << id.toStdString() << ": redo does not make the edit again" << difference(redone, after.project);
        return;
    }
    if (changed(before, after) || opened > 0)
        return;
    // Nothing happened: the action must refuse here. A key that did not reach an action that
    // acts when chosen from its menu is a fault of the key routing.
    if (pressed) {
        result = Actions::trigger(id);
        QTest::qWait(150);
        int late = 0;
        for (QWidget* top : shownWindows() - windowsBefore) {
            ++late;
            top->close();
        }
        EXPECT_FALSE(changed(before, lookOf(w)) || late > 0)
            << id.toStdString() << ": its key does nothing while its menu entry acts";
    }
    EXPECT_FALSE(result) << id.toStdString() << " ran and changed nothing a musician can see";
}

INSTANTIATE_TEST_SUITE_P(BuiltIn, ActionTable, ::testing::ValuesIn(kActions.begin(), kActions.end()),
                         [](const ::testing::TestParamInfo<QString>& info) {
                             QString name = info.param;
                             name.replace(QLatin1Char('.'), QLatin1Char('_'));
                             return name.toStdString();
                         });

TEST(ActionTableList, NamesEveryBuiltInActionOfTheWindow)
{
    MainWindow w;
    QStringList registered;
    for (const Actions::Action& a : Actions::registry())
        if (a.provider.isEmpty() && !a.hidden && !a.id.contains(QLatin1String("script")))
            registered << a.id;
    for (const QString& id : kActions)
        EXPECT_TRUE(registered.contains(id)) << id.toStdString();
    QStringList missing;
    for (const QString& id : registered)
        if (!kActions.contains(id) && Shortcuts::findDefinition(id))
            missing << id;
    EXPECT_TRUE(missing.isEmpty()) << missing.join(QLatin1Char(' ')).toStdString();
}

} // namespace
