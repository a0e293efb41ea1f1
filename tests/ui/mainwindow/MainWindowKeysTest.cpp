// Scripted keys on the main window through its own key routing: a track
// row from Ctrl+T, undo that stays in a line edit, the track toast and no
// routing while a project's plug-ins load.
#include "ui/mainwindow/MainWindow.h"

#include "app/core/ActionRegistry.h"
#include "ui/mainwindow/plugins/PluginRestore.h"
#include "ui/timeline/TimelineView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QUndoCommand>

namespace {

struct Counted : QUndoCommand
{
    explicit Counted(int& v) : QUndoCommand(QStringLiteral("Step")), value(v) {}
    void redo() override { ++value; }
    void undo() override { --value; }
    int& value;
};

} // namespace

TEST(MainWindowKeys, BuiltInKeysOnTheWindow)
{
    MainWindow window;
    EXPECT_FALSE(window.handleGlobalShortcut(nullptr));
    auto* view = new TimelineView(&window);
    window.timeline = view;
    view->setFocusPolicy(Qt::StrongFocus);
    auto* field = new QLineEdit(&window);
    field->move(0, 40);
    window.registerBuiltInActions(); // again: still one host, the window's
    window.resize(800, 500);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    view->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), view);
    const int rows = view->tree.count();
    QTest::keyClick(view, Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(view->tree.count(), rows + 1);
    EXPECT_TRUE(window.projectModified);

    // Undo goes to the project unless the field has its own step.
    int value = 0;
    window.undoStack->push(new Counted(value));
    field->setFocus();
    QApplication::processEvents();
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(value, 0);
    window.undoStack->redo();
    QTest::keyClicks(field, QStringLiteral("Bass"));
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(value, 1);

    // No track is selected: the toast names what to do first.
    EXPECT_FALSE(Actions::trigger(QStringLiteral("track.delete")));
    EXPECT_EQ(window.lastToast, QStringLiteral("Click a track's header first, then delete it"));
    EXPECT_EQ(window.statusText, window.lastToast);

    // Nothing is routed while the project's plug-ins come in.
    view->setFocus();
    QApplication::processEvents();
    window.pendingRestore = std::make_shared<PluginRestore>();
    QTest::keyClick(view, Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(view->tree.count(), rows + 1);
    window.pendingRestore.reset();
    QTest::keyClick(view, Qt::Key_T, Qt::ControlModifier);
    EXPECT_EQ(view->tree.count(), rows + 2);

    // A new project: untitled, no file, a clean undo stack.
    window.currentProjectPath = QStringLiteral("/tmp/song.mvproj");
    window.headless = true; // no save question
    ASSERT_TRUE(Actions::trigger(QStringLiteral("file.new")));
    EXPECT_FALSE(window.projectModified);
    EXPECT_TRUE(window.currentProjectPath.isEmpty());
    EXPECT_EQ(window.undoStack->count(), 0);
    EXPECT_EQ(window.statusText, QStringLiteral("New project"));
    int mediaQuestions = 0;
    window.unsavedMediaCheck = [&] { ++mediaQuestions; return false; }; // the user keeps the takes
    window.currentProjectPath = QStringLiteral("/tmp/song.mvproj");
    EXPECT_TRUE(Actions::trigger(QStringLiteral("file.new")));
    EXPECT_EQ(mediaQuestions, 1);
    EXPECT_EQ(window.currentProjectPath, QStringLiteral("/tmp/song.mvproj"));
    window.recordingAudio = true;
    EXPECT_FALSE(Actions::trigger(QStringLiteral("file.new")));
    EXPECT_EQ(mediaQuestions, 1);
    window.askDiscardTake = [] { return true; };
    EXPECT_TRUE(Actions::trigger(QStringLiteral("transport.recordDiscard")));
    EXPECT_FALSE(window.recordingAudio);
}
