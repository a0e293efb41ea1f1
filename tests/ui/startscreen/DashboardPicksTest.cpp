// The start screen's sections, its pick routes and what a drop carries.
#include "app/core/SettingsStore.h"
#include "model/RecentProjects.h"
#include "services/crash/CrashReports.h"
#include "ui/startscreen/BugReportWindow.h"
#include "ui/startscreen/MorvellanDashboard.h"
#include "ui/startscreen/StartControls.h"
#include "ui/startscreen/RecentShelf.h"
#include "ui/startscreen/StartPages.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <functional>

namespace {

// Makes a one-byte file and hands the path back, so it can be used inside an expression. The
// folder must exist already. It uses EXPECT because ASSERT does not compile in a function that
// returns a value.
QString touch(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
    return path;
}

class Dashboard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The chooser is static and shared by all dashboards. It is cleared before and after each
        // test, because the lambdas put there may refer to a test's locals.
        MorvellanDashboard::fileChooser() = {};
        song = touch(dir.filePath(QStringLiteral("song.morvellan")));
        version = touch(dir.filePath(QStringLiteral("song v2.mvv")));
    }
    void TearDown() override { MorvellanDashboard::fileChooser() = {}; }

    // Writes to the settings store rather than to a window; the tests call it before they build
    // the dashboard that should list the project.
    void addRecent(const QString& path, const QString& name)
    {
        RecentProjects::add(*app::openSettings(), path, name, 120.0, 2, QString());
    }

    // The caller owns the result. Drag and drop events only point to it, so it has to outlive
    // every event built on it.
    QMimeData* urls(const QStringList& paths)
    {
        auto* mime = new QMimeData;
        QList<QUrl> list;
        for (const QString& p : paths)
            list.append(QUrl::fromLocalFile(p));
        mime->setUrls(list);
        return mime;
    }

    QTemporaryDir dir;
    QString song;
    QString version;
};

// The index must exist, as at() does not tolerate one out of range; the tests use cards 0 and 1.
startpage::StartCard* templateCard(MorvellanDashboard& d, int index)
{
    return d.startCardsFlow->cards().at(index);
}

} // namespace

// Each route runs on its own dashboard and must emit proceed exactly once, leaving behind the
// path, the version and the new-project request that belong to it.
TEST_F(Dashboard, everyPickRouteEndsInOneProceed)
{
    addRecent(song, QStringLiteral("Song"));
    struct Route {
        const char* name;
        std::function<void(MorvellanDashboard&)> act;
        QString expectedPath; // empty: a new project
        QString expectedVersion;
    };
    const QString chosen = touch(dir.filePath(QStringLiteral("chosen.flp")));
    const std::vector<Route> routes = {
        { "Continue on a card",
          [](MorvellanDashboard& d) {
              // A single click only selects the card and brings up the Continue button; the second
              // click is what proceeds.
              QTest::mouseClick(templateCard(d, 1), Qt::LeftButton);
              // A failure here leaves only this lambda, so the loop below still runs its checks
              // for the route.
              ASSERT_TRUE(d.continueButton->isVisible());
              EXPECT_EQ(d.continueButton->text(), QStringLiteral("Start Recording Session"));
              QTest::mouseClick(d.continueButton, Qt::LeftButton);
          },
          {}, {} },
        { "double click on a card",
          [](MorvellanDashboard& d) { QTest::mouseDClick(templateCard(d, 0), Qt::LeftButton); }, {}, {} },
        { "Return on a card",
          [](MorvellanDashboard& d) {
              templateCard(d, 0)->setFocus();
              QTest::keyClick(templateCard(d, 0), Qt::Key_Return);
          },
          {}, {} },
        { "Open it", [](MorvellanDashboard& d) { QTest::mouseClick(d.openItButton, Qt::LeftButton); }, song, {} },
        { "shelf open", [this](MorvellanDashboard& d) { d.recentShelf->onOpen(song); }, song, {} },
        { "shelf version",
          [this](MorvellanDashboard& d) { d.recentShelf->onOpenVersion(song, version); }, song, version },
        { "jump-back card double click",
          [](MorvellanDashboard& d) { QTest::mouseDClick(d.jumpBackFlow->cards().first(), Qt::LeftButton); }, song,
          {} },
        { "recent list Return",
          [](MorvellanDashboard& d) {
              // The section is opened first so that the list is on show, and row 0 is made current
              // because Return acts on the current row.
              d.showSection(QStringLiteral("recent"));
              d.recentList->setCurrentRow(0);
              QTest::keyClick(d.recentList, Qt::Key_Return);
          },
          song, {} },
        { "recent list double click",
          [](MorvellanDashboard& d) {
              d.showSection(QStringLiteral("recent"));
              d.recentList->setCurrentRow(0);
              // Emits the list's signal directly, which tests the handler without having to work
              // out where the row lies on screen.
              Q_EMIT d.recentList->itemDoubleClicked(d.recentList->item(0));
          },
          song, {} },
        { "open a project file",
          [chosen](MorvellanDashboard& d) {
              // The chooser stays installed after the route has returned, so it holds its own copy
              // of the path. It also checks the caption and the start of the filter that the
              // dashboard passes in.
              MorvellanDashboard::fileChooser() = [chosen](QWidget*, const QString& caption, const QString&,
                                                           const QString& filter) {
                  EXPECT_EQ(caption, QStringLiteral("Open an existing project"));
                  EXPECT_TRUE(filter.startsWith(QStringLiteral("Projects (*.mrv *.morvellan *.morvproj *.flp")));
                  return chosen;
              };
              QTest::mouseClick(d.openFileLink, Qt::LeftButton);
          },
          chosen, {} },
        { "import from another DAW",
          [chosen](MorvellanDashboard& d) {
              MorvellanDashboard::fileChooser() = [chosen](QWidget*, const QString&, const QString&, const QString&) {
                  return chosen;
              };
              d.importFromOtherDaw();
          },
          chosen, {} },
    };
    for (const Route& route : routes) {
        SCOPED_TRACE(route.name);
        // A new window per route keeps one route's selection or current card from satisfying the
        // next route's checks.
        MorvellanDashboard d;
        d.resize(1080, 660);
        // The Continue route checks isVisible, which is false for any child of a window that is
        // not shown.
        d.show();
        // Attached before the route acts, as some routes emit at once and that signal would be
        // missed.
        QSignalSpy spy(&d, &MorvellanDashboard::proceed);
        route.act(d);
        // Some routes proceed on the next turn of the loop.
        EXPECT_TRUE(QTest::qWaitFor([&] { return spy.count() >= 1; }, 3000));
        // Leaves time for a second signal to arrive. A simulated double click contains ordinary
        // presses too, so a handler reacting to both would show up as a count of 2.
        QTest::qWait(20);
        EXPECT_EQ(spy.count(), 1);
        EXPECT_EQ(d.selectedPath, route.expectedPath);
        EXPECT_EQ(d.pendingVersionPath, route.expectedVersion);
        // A new project is described by the current card's id. When a file was picked the request
        // must have an empty id, so that the two outcomes cannot be confused.
        if (route.expectedPath.isEmpty()) {
            ASSERT_NE(d.currentCard, nullptr);
            EXPECT_EQ(d.newProjectRequest().id, d.currentCard->entry().id);
        } else {
            EXPECT_TRUE(d.newProjectRequest().id.isEmpty());
        }
    }
}

// Four attempts with nothing to open: two cancelled dialogs, a file that does not exist and an
// empty history. None may emit proceed or leave a path selected.
TEST_F(Dashboard, aCancelledDialogOrAMissingFilePicksNothing)
{
    MorvellanDashboard d;
    QSignalSpy spy(&d, &MorvellanDashboard::proceed);
    // An empty string is what the dashboard gets when the user cancels.
    MorvellanDashboard::fileChooser() = [](QWidget*, const QString&, const QString&, const QString&) {
        return QString();
    };
    d.openProjectFile();
    d.importFromOtherDaw();
    d.recentShelf->onOpen(dir.filePath(QStringLiteral("gone.morvellan")));
    d.resumeOrOpenLast(); // no recent project
    // Some routes proceed on a later turn of the event loop, so checking the count at once could
    // pass too early.
    QTest::qWait(30);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(d.selectedPath.isEmpty());
}

TEST_F(Dashboard, theImportDialogStartsWhereTheLastImportWasChosen)
{
    QDir(dir.path()).mkpath(QStringLiteral("imports"));
    // The imports folder is created first because touch does not make folders.
    const QString chosen = touch(dir.filePath(QStringLiteral("imports/take.als")));
    // Removes a folder stored by an earlier run, so the first dialog has to fall back to the
    // documents folder.
    app::openSettings()->remove(QStringLiteral("startScreen/lastImportDir"));
    QStringList folders;
    // Notes the folder each dialog is told to start in, then answers with the same file both
    // times.
    MorvellanDashboard::fileChooser() = [&](QWidget*, const QString&, const QString& folder, const QString&) {
        folders.append(folder);
        return chosen;
    };
    MorvellanDashboard d;
    d.importFromOtherDaw();
    // The first import stored the folder of take.als, so this second dialog must start in imports
    // instead of the documents folder.
    d.importFromOtherDaw();
    ASSERT_EQ(folders.size(), 2);
    EXPECT_EQ(folders[0], QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    EXPECT_EQ(folders[1], dir.filePath(QStringLiteral("imports")));
    EXPECT_EQ(app::openSettings()->value(QStringLiteral("startScreen/lastImportDir")).toString(),
              dir.filePath(QStringLiteral("imports")));
}

// Opens the sections one after another in the same window, checking the page, the sidebar mark and
// the selected path each time. Names are case-sensitive: "Recent" is as unknown as "nonsense", and
// both lead to the choose page.
TEST_F(Dashboard, showSectionPicksThePageTheMarkAndTheSelection)
{
    addRecent(song, QStringLiteral("Song"));
    struct Case {
        const char* name;
        const char* page;   // object to compare with, by section
        const char* marked; // sidebar button marked active
        // True for "loading" alone, where the selected path must still be there after the switch.
        bool keepsSelection;
    };
    const Case cases[] = {
        { "choose", "choose", "Home", false },       { "recent", "recent", "Recent", false },
        { "templates", "templates", "Templates", false }, { "extensions", "extensions", "Extensions", false },
        { "library", "library", "Library", false },  { "loading", "loading", "Home", true },
        { "Recent", "choose", "Home", false },        { "nonsense", "choose", "Home", false },
    };
    MorvellanDashboard d;
    // All five buttons are checked for every case, so a mark left on the previous section fails as
    // well as a missing one.
    const QHash<QString, QPushButton*> buttons = { { "Home", d.homeNav },           { "Recent", d.recentNav },
                                                    { "Templates", d.templatesNav }, { "Extensions", d.extensionsNav },
                                                    { "Library", d.libraryNav } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again before each case, so that a kept, a cleared and a replaced selection can be
        // told apart. The other sections clear it, except "recent", which puts its first project
        // there.
        d.selectedPath = QStringLiteral("/kept/before.morvellan");
        d.showSection(QString::fromLatin1(c.name));
        EXPECT_EQ(d.currentSection(), QString::fromLatin1(c.page));
        for (auto it = buttons.begin(); it != buttons.end(); ++it)
            EXPECT_EQ(it.value()->property("active").toBool(), it.key() == QLatin1String(c.marked)) << it.key().toStdString();
        if (c.keepsSelection)
            EXPECT_EQ(d.selectedPath, QStringLiteral("/kept/before.morvellan"));
        else if (QLatin1String(c.page) == QLatin1String("recent"))
            EXPECT_EQ(d.selectedPath, song); // the hero
        else
            EXPECT_TRUE(d.selectedPath.isEmpty());
    }
    // With a filter, the recent section selects nothing.
    d.recentFind->setText(QStringLiteral("zzz"));
    // The same call selected the song above; now no project matches the filter, so nothing may be
    // selected.
    d.showSection(QStringLiteral("recent"));
    EXPECT_TRUE(d.selectedPath.isEmpty());
    // Without a Library page, "library" shows the choose page and marks Home.
    d.libraryPage = nullptr;
    d.showSection(QStringLiteral("library"));
    EXPECT_EQ(d.currentSection(), QStringLiteral("choose"));
    EXPECT_TRUE(d.homeNav->property("active").toBool());
}

TEST_F(Dashboard, continueAndTheTempoRowNeverShowOnTheRecentExtensionsOrLibraryPage)
{
    MorvellanDashboard d;
    d.resize(1080, 660);
    d.show();
    // With a card current, the section alone decides whether the button and the tempo row show.
    d.setCurrentCard(templateCard(d, 0));
    const struct {
        const char* section;
        bool shown;
    } cases[] = { { "choose", true }, { "templates", true }, { "recent", false }, { "extensions", false },
                  { "library", false }, { "loading", false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.section);
        d.showSection(QString::fromLatin1(c.section));
        EXPECT_EQ(d.continueButton->isVisible(), c.shown);
        EXPECT_EQ(d.tempoRow->isVisible(), c.shown);
    }
}

// Follows one tempo both ways: from the card into the box when the card is chosen, and from the
// box into the card when the user edits it.
TEST_F(Dashboard, aCardLoadsItsTempoAndMetreWithoutEchoAndLaterTempoRerendersIt)
{
    MorvellanDashboard d;
    startpage::StartCard* blank = templateCard(d, 0);
    // Differs from the card's 120, so choosing the card really changes the box and triggers its
    // change handling.
    d.tempoBox->setValue(140.0);
    d.setCurrentCard(blank);
    EXPECT_DOUBLE_EQ(d.tempoBox->value(), 120.0);
    EXPECT_EQ(blank->entry().tempo, 120.0); // not re-rendered by its own load
    // 99.25 has an exact binary form and uses both decimals, so the value and the displayed text
    // can be compared directly.
    d.tempoBox->setValue(99.25);
    EXPECT_DOUBLE_EQ(blank->entry().tempo, 99.25);
    EXPECT_EQ(d.tempoBox->text(), QStringLiteral("99.25 BPM"));
    EXPECT_DOUBLE_EQ(d.newProjectRequest().tempo, 99.25);
    // Another card restores the old card's own tempo in its picture.
    d.setCurrentCard(templateCard(d, 1));
    EXPECT_DOUBLE_EQ(blank->entry().tempo, 120.0);
    EXPECT_FALSE(blank->isChecked());
    EXPECT_TRUE(templateCard(d, 1)->isChecked());
}

// Checks each drop twice: first what the three static functions find in it, then what the window
// does with it, where a project comes before a package and a package before library items.
TEST_F(Dashboard, aDropCarriesAProjectAPackageOrLibraryItems)
{
    QDir root(dir.path());
    // These projects are folders, not files, and must still count as projects.
    root.mkpath(QStringLiteral("Session.logicx"));
    root.mkpath(QStringLiteral("Old.band"));
    root.mkpath(QStringLiteral("Samples"));
    // The upper-case endings show that letter case plays no part in recognising a file.
    const QString upper = touch(dir.filePath(QStringLiteral("TRACK.SONG")));
    const QString zip = touch(dir.filePath(QStringLiteral("Pack.ZIP")));
    const QString pkg = touch(dir.filePath(QStringLiteral("theme.mvpkg")));
    const QString txt = touch(dir.filePath(QStringLiteral("notes.txt")));
    const QString logic = dir.filePath(QStringLiteral("Session.logicx"));
    const QString band = dir.filePath(QStringLiteral("Old.band"));
    const QString samples = dir.filePath(QStringLiteral("Samples"));
    // Never created, so a project ending alone is not enough to open something.
    const QString missing = dir.filePath(QStringLiteral("missing.morvellan"));
    struct Case {
        const char* name;
        QStringList dropped;
        QString project;
        QString package;
        QStringList library;
    };
    // A drop can fill several fields. With a text file, a zip and the song, the project is the
    // song although it comes last, and the zip is still reported as a library item.
    const Case cases[] = {
        { ".SONG project", { upper }, upper, {}, {} },
        { ".logicx folder", { logic }, logic, {}, { } },
        { ".ZIP and a folder to Library", { zip, samples }, {}, {}, { zip, samples } },
        { ".band never a library item", { band }, band, {}, {} },
        { "missing project file", { missing }, {}, {}, {} },
        { "project plus others opens it", { txt, zip, song }, song, {}, { zip } },
        { "package plus library items", { samples, pkg }, {}, pkg, { samples } },
        { "plain file", { txt }, {}, {}, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared ahead of the events, so it is destroyed after them.
        std::unique_ptr<QMimeData> mime(urls(c.dropped));
        EXPECT_EQ(MorvellanDashboard::projectFileFromDrop(mime.get()), c.project);
        EXPECT_EQ(MorvellanDashboard::packageFileFromDrop(mime.get()), c.package);
        EXPECT_EQ(MorvellanDashboard::libraryItemsFromDrop(mime.get()), c.library);

        MorvellanDashboard d;
        d.resize(900, 560);
        d.show();
        QSignalSpy spy(&d, &MorvellanDashboard::proceed);
        // A drop reaches the window that took the drag's entry.
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&d, &enter);
        QDropEvent drop(QPointF(100, 100), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&d, &drop);
        EXPECT_FALSE(d.dropOverlay->isVisible());
        // Waits for the reaction the case should bring. A drop that should do nothing has no such
        // sign, so it gets only the fixed 20 ms below.
        if (!c.project.isEmpty()) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return spy.count() >= 1; }, 3000));
        } else if (!c.package.isEmpty() || !c.library.isEmpty()) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return d.currentSection() != QLatin1String("choose"); }, 3000));
        }
        QTest::qWait(20);
        // Only a project emits proceed; a package or library items change the section instead.
        EXPECT_EQ(spy.count(), c.project.isEmpty() ? 0 : 1);
        EXPECT_EQ(d.selectedPath, c.project);
        if (c.project.isEmpty() && !c.package.isEmpty()) {
            EXPECT_EQ(d.currentSection(), QStringLiteral("extensions"));
            EXPECT_EQ(d.extensionsPage->droppedPackage, c.package);
            // The folder dropped together with the package is not added to the library, even
            // though libraryItemsFromDrop reports it.
            EXPECT_TRUE(d.libraryPage->addedPaths.isEmpty());
        } else if (c.project.isEmpty() && !c.library.isEmpty()) {
            EXPECT_EQ(d.currentSection(), QStringLiteral("library"));
            // All items arrive in the order they were dropped: the zip first, then the folder.
            EXPECT_EQ(d.libraryPage->addedPaths, c.library);
        } else {
            EXPECT_EQ(d.currentSection(), QStringLiteral("choose"));
        }
    }
}

TEST_F(Dashboard, theDropOverlayFollowsAProjectDragButNotOverTheLoadingPage)
{
    MorvellanDashboard d;
    d.resize(1080, 660);
    d.show();
    std::unique_ptr<QMimeData> mime(urls({ song }));
    QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&d, &enter);
    EXPECT_TRUE(enter.isAccepted());
    ASSERT_TRUE(d.dropOverlay->isVisible());
    EXPECT_EQ(d.dropOverlay->geometry(), d.rect());
    // Only the file's name, without its folder.
    EXPECT_EQ(d.dropOverlay->fileName, QStringLiteral("song.morvellan"));
    // The overlay must follow a resize during the drag, or part of the window would stay
    // uncovered.
    d.resize(900, 560);
    EXPECT_EQ(d.dropOverlay->geometry(), QRect(0, 0, 900, 560));
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(&d, &leave);
    EXPECT_FALSE(d.dropOverlay->isVisible());

    d.showSection(QStringLiteral("loading"));
    QDragEnterEvent again(QPoint(50, 50), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
    // Cleared beforehand, so that an accepted event at the end could only come from the window's
    // handler.
    again.setAccepted(false);
    QCoreApplication::sendEvent(&d, &again);
    EXPECT_FALSE(d.dropOverlay->isVisible());
    EXPECT_FALSE(again.isAccepted());
}

TEST_F(Dashboard, theBugReportNamesTheAbsentProject)
{
    MorvellanDashboard d;
    QWidget* window = d.showBugReport();
    ASSERT_NE(window, nullptr);
    // The window comes back as a plain QWidget, so the cast is needed to reach sendButton.
    auto* bug = dynamic_cast<BugReportWindow*>(window);
    ASSERT_NE(bug, nullptr);
    // Compares two conditions instead of expecting a button, so the test holds both with and
    // without an upload set up.
    EXPECT_EQ(bug->sendButton != nullptr, crashreports::uploadConfigured());
    auto* summary = window->findChild<QPlainTextEdit*>(QStringLiteral("BugReportSummary"));
    ASSERT_NE(summary, nullptr);
    // The line breaks on both sides pin the whole line, so extra text before or after it would
    // fail.
    EXPECT_TRUE(summary->toPlainText().contains(QStringLiteral("\nAudio:     not open (reported from the Main Menu)\n")));
    window->close();
}
