// Project Versions on the main window: the toggle opens and flies the overlay
// back, the hooks reach the window, and a comparison by ear starts from a
// kept version (rendered by the fake child) or says why it cannot.
#include "model/ProjectState.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/header/TopHeaderBar.h"
#include "ui/mainwindow/versions/ComparePanel.h"
#include "ui/shared/KeptVersions.h"
#include "ui/mainwindow/versions/VersionsOverlay.h"

#include "VersionsWait.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

#include <optional>

using versionstest::waitFor;

namespace {

// Does nothing itself. Pushing it moves the undo stack on from its saved position, so the project
// counts as changed. The stack owns and deletes it.
struct Step : QUndoCommand {
    void undo() override {}
    void redo() override {}
};

// A window whose project was saved twice, with a change between the saves.
struct Saved {
    MainWindow w;
    // Time for the overlay, moved on by run(). It has no effect until a test points the overlay's
    // clockMs at it.
    qint64 now = 1000;
    Saved()
    {
        // Both hooks must be set before the first save. They answer the message boxes with Yes and
        // supply the name, so nothing waits for a user.
        w.modalBoxShown = [](QMessageBox* box) { box->setResult(QMessageBox::Yes); };
        w.askNameSheet = [](const QString&, const QString&, const QString&) {
            return std::optional<QString>(QStringLiteral("Versions Song"));
        };
        w.topHeaderBar()->setProjectTitle(QStringLiteral("Versions Song"));
        w.appliedState.metadata.projectName = QStringLiteral("Versions Song");
        w.saveProjectAs();
        // The name changes between the two saves, so the kept version can be told from the
        // project: it still says "Versions Song".
        w.appliedState.metadata.projectName = QStringLiteral("Versions Song 2");
        w.undoStack->push(new Step);
        w.saveProject();
        w.resize(1280, 800);
        w.show();
    }
    // Null until the versions have been opened once, so run() may only be used after that.
    projectversions::VersionsOverlay* overlay() { return w.versionsOverlay.data(); }
    void run(int ms)
    {
        for (int t = 0; t < ms; t += 10) {
            // The clock moves before each tick, so the overlay sees steps of 10 ms and none of the
            // real time.
            now += 10;
            overlay()->tick();
        }
    }
};

} // namespace

TEST(VersionsWindow, TheToggleOpensTheOverlayAndFliesItBack)
{
    qputenv("MORVELLAN_REDUCE_MOTION", "0");
    Saved s;
    ASSERT_FALSE(s.w.currentProjectPath.isEmpty());
    s.w.toggleProjectVersions();
    projectversions::VersionsOverlay* o = s.overlay();
    ASSERT_NE(o, nullptr);
    // The clock can only be replaced now, since the overlay is created by the toggle.
    o->clockMs = [&s] { return s.now; };
    EXPECT_TRUE(o->isVisible());
    EXPECT_EQ(o->projectName, QStringLiteral("Versions Song"));
    const QList<projectversions::Entry> kept = versions::list(s.w.currentProjectPath, {});
    ASSERT_GE(kept.size(), 1);
    // Without an incoming copy there is one card for each version found on disk.
    EXPECT_EQ(o->cards.size(), std::size_t(kept.size()));
    EXPECT_EQ(o->geometry(), s.w.rect());

    // A see-all request while it shows leaves it open.
    s.w.requestProjectVersions();
    // The request may be carried out from the event loop, so the loop is run before checking that
    // no flight has begun.
    QCoreApplication::processEvents();
    EXPECT_EQ(o->flyGoal, 0.0);

    s.w.toggleProjectVersions();
    EXPECT_EQ(o->flyIndex, -2);
    EXPECT_EQ(o->flyGoal, 1.0);
    // A toggle acts on the direction of the flight, not on visibility: the overlay is still
    // showing, but leaving, so it comes back.
    s.w.toggleProjectVersions(); // while flying away it opens again
    EXPECT_EQ(o->flyGoal, 0.0);
    EXPECT_TRUE(o->isVisible());
    s.w.toggleProjectVersions();
    s.run(600);
    EXPECT_FALSE(o->isVisible());
    // Closing only hides the overlay. The same object serves the next opening, so pointers to it
    // stay valid.
    EXPECT_EQ(s.w.versionsOverlay.data(), o); // kept for the next opening
    qunsetenv("MORVELLAN_REDUCE_MOTION");
}

TEST(VersionsWindow, AnIncomingCopyComesFirstOnceAndAVanishedOneIsForgotten)
{
    Saved s;
    QTemporaryDir other;
    const QString copy = other.filePath(QStringLiteral("Their Song.morvellan"));
    {
        // The file lives in its own block so that it is closed and written out before the window
        // looks for it.
        QFile f(copy);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{}");
    }
    s.w.incomingCopyPath = copy;
    s.w.incomingCopySender = QStringLiteral("Robin");
    s.w.toggleProjectVersions();
    projectversions::VersionsOverlay* o = s.overlay();
    ASSERT_FALSE(o->cards.empty());
    EXPECT_EQ(o->cards[0].entry.id, QStringLiteral("incoming"));
    EXPECT_EQ(o->cards[0].entry.label, QStringLiteral("Robin"));
    EXPECT_EQ(o->firstOwnVersion, 1);
    // Opening uses up the path, so the copy is offered only once.
    EXPECT_TRUE(s.w.incomingCopyPath.isEmpty());
    o->dismiss();

    // This file was never created. The path is cleared all the same, and no card is made for it.
    s.w.incomingCopyPath = other.filePath(QStringLiteral("gone.morvellan"));
    s.w.toggleProjectVersions();
    EXPECT_NE(o->cards[0].entry.id, QStringLiteral("incoming"));
    EXPECT_TRUE(s.w.incomingCopyPath.isEmpty());
}

TEST(VersionsWindow, ComparingByEarRendersBothSidesOrSaysWhyNot)
{
    {
        // A window of its own, never saved, so it has no project path to compare against.
        MainWindow unsaved;
        unsaved.compareVersionByEar(projectversions::Entry());
        EXPECT_EQ(unsaved.lastToast, QStringLiteral("Save the project first - versions are kept from the first save."));
    }
    Saved s;
    // An entry without a file gets past the check for a saved project and fails when the version
    // is read.
    s.w.compareVersionByEar(projectversions::Entry());
    EXPECT_EQ(s.w.lastToast, QStringLiteral("Could not read that version"));

    s.w.toggleProjectVersions();
    projectversions::VersionsOverlay* o = s.overlay();
    // The render mode is not this test program: a fake child renders instead.
    auto* engine = new versionab::ComparePanel(o);
    QTemporaryDir cache;
    engine->childProgram = QStringLiteral(FAKE_RENDER_CHILD);
    engine->cacheFolder = cache.path();
    engine->preview = {};
    // Stands in for decoding the rendered files: 88200 values in two channels at 44100 Hz are one
    // second of constant sound.
    engine->decoder = [](const QString&, std::vector<float>& samples, int& channels, int& rate) {
        samples.assign(88200, 0.25f);
        channels = 2;
        rate = 44100;
        return true;
    };
    // The window starts the render and the overlay shows it, so both must point at the same engine
    // before the view opens.
    s.w.versionCompare = engine;
    o->setEngine(engine);
    const QList<projectversions::Entry> kept = versions::list(s.w.currentProjectPath, {});
    ASSERT_GE(kept.size(), 1);
    // The list runs from newest to oldest, so the last index is the first save.
    o->openCompare(int(kept.size()) - 1); // the oldest: "Versions Song"
    EXPECT_FALSE(o->compareChanges.isEmpty());
    // Waits for any end of the render, failed ones included. The next check then prints the
    // engine's status instead of just timing out.
    ASSERT_TRUE(waitFor([&] { return engine->state != versionab::CompareState::Rendering; }));
    EXPECT_EQ(engine->state, versionab::CompareState::Ready) << engine->status.toStdString();
    EXPECT_EQ(engine->projectFolder, QFileInfo(s.w.currentProjectPath).absolutePath());
    bool ok = false;
    // Side 1 holds the kept version, so its document must carry the name from before the second
    // save.
    EXPECT_EQ(morvellan::readProjectDocument(engine->sides[1].projectBytes, &ok).metadata.projectName,
              QStringLiteral("Versions Song"));
    // Saved and unchanged: side A is the project file as saved.
    QFile saved(s.w.currentProjectPath);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(engine->sides[0].projectBytes, saved.readAll());
    o->closeCompare();
    // Closing the view also puts the engine to rest.
    EXPECT_EQ(engine->state, versionab::CompareState::Idle);
}
