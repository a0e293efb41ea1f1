// The recent-projects list, the project-open progress and the main window's
// open hooks.
#include "model/ProjectOpen.h"
#include "model/RecentProjects.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/plugins/PluginRestore.h"
#include "ui/shared/ProjectOpenIndicator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Each test gets its own fixture object, and with it a fresh temporary folder, so entries written
// by one test can't reach another or the user's own settings. The folder is deleted when tmp goes
// out of scope.
class RecentList : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }
    // QSettings can be neither copied nor moved. This works because the returned temporary is
    // built directly in the caller's variable; returning a named local would not compile.
    QSettings store() { return QSettings(tmp.path() + QStringLiteral("/recent.ini"), QSettings::IniFormat); }

    // The number goes into both path and name, so a check on the name alone tells which entry
    // survived a save.
    RecentProjects::Entry entry(int i, bool pinned = false)
    {
        RecentProjects::Entry e;
        e.path = QStringLiteral("/songs/%1.morvellan").arg(i);
        e.name = QString::number(i);
        e.pinned = pinned;
        return e;
    }
    QTemporaryDir tmp;
};

TEST_F(RecentList, AddMovesToTheHeadKeepsThePinAndCleansThePath)
{
    QSettings s = store();
    // A name of blanks counts as no name, so it is taken from the file with just the last suffix
    // removed: Song.final.morvellan gives "Song.final". The "a/.." part is resolved before
    // storing.
    RecentProjects::add(s, QStringLiteral("/songs/a/../Song.final.morvellan"), QStringLiteral("   "), 128.0, 5,
                        QStringLiteral("sk1"));
    RecentProjects::add(s, QStringLiteral("/songs/Other.morvellan"), QStringLiteral("Other"), 90.0, 2, {});
    RecentProjects::List list = RecentProjects::load(s);
    ASSERT_EQ(list.size(), 2);
    // Index 1, because the later add of Other went in at the head.
    EXPECT_EQ(list[1].path, QStringLiteral("/songs/Song.final.morvellan"));
    EXPECT_EQ(list[1].name, QStringLiteral("Song.final"));
    EXPECT_EQ(list[1].tempo, 128.0);
    EXPECT_EQ(list[1].tracks, 5);
    EXPECT_EQ(list[1].sketch, QStringLiteral("sk1"));
    EXPECT_TRUE(list[1].opened.isValid());

    list[1].pinned = true;
    RecentProjects::save(s, list);
    EXPECT_EQ(RecentProjects::load(s)[0].name, QStringLiteral("Song.final")); // pinned first
    // add() takes no pin argument, so the pin has to be carried over from the stored entry with
    // the same path. The name, tempo and track count are replaced.
    RecentProjects::add(s, QStringLiteral("/songs/Song.final.morvellan"), QStringLiteral("New"), 100.0, 7, {});
    list = RecentProjects::load(s);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].name, QStringLiteral("New"));
    EXPECT_TRUE(list[0].pinned);
    EXPECT_EQ(list[0].tracks, 7);

    // An empty path adds nothing, even when a name comes with it.
    RecentProjects::add(s, QString(), QStringLiteral("x"), 1, 1, {});
    EXPECT_EQ(RecentProjects::load(s).size(), 2);

    // A relative path is stored absolute.
    RecentProjects::add(s, QStringLiteral("rel/Tune.morvellan"), {}, 0, 0, {});
    // The newest entry lands at index 1, not 0, because the pinned one stays ahead of it.
    EXPECT_EQ(RecentProjects::load(s)[1].path, QDir::cleanPath(QDir::currentPath() + QStringLiteral("/rel/Tune.morvellan")));
}

TEST_F(RecentList, LetterCaseFoldsOnlyForPathsOfCaseInsensitiveSystems)
{
    QSettings s = store();
    RecentProjects::add(s, QStringLiteral("C:/Music/Song.morvellan"), QStringLiteral("a"), 0, 0, {});
    // Backslashes and letter case don't make a drive path a different project. The second add
    // replaces the first, and the latest spelling is kept, with forward slashes.
    RecentProjects::add(s, QStringLiteral("c:\\music\\SONG.morvellan"), QStringLiteral("b"), 0, 0, {});
    RecentProjects::List list = RecentProjects::load(s);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].path, QStringLiteral("c:/music/SONG.morvellan"));

    // Two files here that differ in case are two projects.
    RecentProjects::add(s, QStringLiteral("/songs/Kick.morvellan"), {}, 0, 0, {});
    RecentProjects::add(s, QStringLiteral("/songs/kick.morvellan"), {}, 0, 0, {});
    EXPECT_EQ(RecentProjects::load(s).size(), 3);
}

TEST_F(RecentList, SaveOrdersPinnedFirstAndKeepsTwenty)
{
    QSettings s = store();
    RecentProjects::List list;
    // The three pinned entries move to the front in their own order, followed by the first 17
    // unpinned: 0-3, 5-9 and 11-18. So 19 and 20 fall off, while 21 survives only because the list
    // is ordered before it is cut.
    for (int i = 0; i < 22; ++i)
        list.append(entry(i, i == 4 || i == 10 || i == 21));
    RecentProjects::save(s, list);
    RecentProjects::List back = RecentProjects::load(s);
    ASSERT_EQ(back.size(), 20);
    EXPECT_EQ(back[0].name, QStringLiteral("4"));
    EXPECT_EQ(back[1].name, QStringLiteral("10"));
    EXPECT_EQ(back[2].name, QStringLiteral("21"));
    EXPECT_EQ(back[3].name, QStringLiteral("0"));
    EXPECT_EQ(back[19].name, QStringLiteral("18"));

    list.clear();
    for (int i = 0; i < 25; ++i)
        list.append(entry(i, true));
    // The limit holds for pinned entries too. The unpinned 99 starts at the head but sorts behind
    // 25 pinned ones, so it is dropped along with 20 to 24.
    list.prepend(entry(99));
    RecentProjects::save(s, list);
    back = RecentProjects::load(s);
    ASSERT_EQ(back.size(), 20);
    EXPECT_EQ(back.last().name, QStringLiteral("19"));

    // Stored form: schema 1, no pinned key on unpinned entries, missing numbers read 0.
    RecentProjects::save(s, {entry(1)});
    s.sync();
    EXPECT_EQ(s.value(QStringLiteral("recentProjects/schema")).toInt(), 1);
    EXPECT_EQ(s.value(QStringLiteral("recentProjects/items/size")).toInt(), 1);
    // QSettings numbers array elements from 1, so items/1 is the first entry.
    EXPECT_FALSE(s.contains(QStringLiteral("recentProjects/items/1/pinned")));
    s.remove(QStringLiteral("recentProjects/items/1/tempo"));
    s.remove(QStringLiteral("recentProjects/items/1/tracks"));
    // The array now claims a second element that has no keys at all.
    s.setValue(QStringLiteral("recentProjects/items/size"), 2);
    back = RecentProjects::load(s);
    ASSERT_EQ(back.size(), 1); // the element without a path is skipped
    EXPECT_EQ(back[0].tempo, 0.0);
    EXPECT_EQ(back[0].tracks, 0);
    EXPECT_FALSE(back[0].pinned);
}

TEST(ProjectOpen, ProgressNeverMovesBackAndOnlyRepaintsVisibleCards)
{
    projectopen::setProgress(QStringLiteral("nothing showing"), 0.5); // no indicator: no effect

    projectopen::Card card;
    card.resize(200, 40);
    {
        // setProgress() takes no card; it reaches this one through the current indicator. The
        // inner scope ends the indicator's life so that the check after it can see the
        // registration cleared.
        projectopen::Indicator indicator(&card);
        projectopen::setProgress(QStringLiteral("Reading"), 0.5);
        // The text follows the latest call while the fraction keeps its highest value, so 0.3
        // after 0.5 changes only the text.
        projectopen::setProgress(QStringLiteral("Tracks"), 0.3);
        EXPECT_EQ(card.text(), QStringLiteral("Tracks"));
        EXPECT_EQ(card.fraction(), 0.5);
        EXPECT_EQ(card.repaints(), 0); // hidden
        // Values above 1 are capped, so 1.7 is stored as 1.0.
        projectopen::setProgress(QStringLiteral("Done"), 1.7);
        EXPECT_EQ(card.fraction(), 1.0);
        card.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
        // Counting starts only once the window is exposed, so that repaints from showing it don't
        // enter the comparison.
        const int before = card.repaints();
        projectopen::setProgress(QStringLiteral("Again"), -1.0);
        EXPECT_EQ(card.repaints(), before + 1);
        EXPECT_EQ(card.fraction(), 1.0);
    }
    EXPECT_EQ(projectopen::Indicator::current(), nullptr);

    projectopen::Card fresh;
    projectopen::Indicator again(&fresh);
    // A new card starts from 0 and doesn't inherit the 1.0 reached by the previous one; a negative
    // value can't pull it lower.
    projectopen::setProgress(QStringLiteral("x"), -0.5);
    EXPECT_EQ(fresh.fraction(), 0.0);
}

TEST(MainWindowOpen, PluginCallbacksRunInOrderOrAtOnce)
{
    MainWindow w;
    std::vector<int> ran;
    // With no restore pending, the callback runs before whenPluginsLoaded() returns.
    w.whenPluginsLoaded([&] { ran.push_back(1); });
    EXPECT_EQ(ran, std::vector<int>{1});
    // An empty callback has to be accepted even on the path that runs callbacks at once.
    w.whenPluginsLoaded({});

    // From here callbacks are held back until finish(), which runs them in the order they were
    // registered.
    w.pendingRestore = std::make_shared<PluginRestore>();
    w.whenPluginsLoaded([&] { ran.push_back(2); });
    w.whenPluginsLoaded([&] { ran.push_back(3); });
    EXPECT_EQ(ran.size(), 1u);
    w.pendingRestore->finish();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    w.whenPluginsLoaded([&] { ran.push_back(4); }); // the restore is over
    EXPECT_EQ(ran.back(), 4);
}

TEST(MainWindowOpen, TryOpenProjectAsksAboutUnsavedChangesFirst)
{
    QTemporaryDir tmp;
    const QString path = tmp.path() + QStringLiteral("/Song.morvellan");
    {
        // The inner scope closes the file, so its content is on disk before the window reads it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(R"({"metadata":{"projectName":"Loaded"}})");
    }
    MainWindow w;
    EXPECT_FALSE(w.tryOpenProject(QString()));

    w.setWindowModified(true);
    bool asked = false;
    // The question box blocks inside tryOpenProject(), so its answer must be scheduled beforehand.
    // The zero timer fires once the box's own event loop runs, and asked stays false if another
    // widget is modal.
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            asked = true;
            box->button(QMessageBox::Cancel)->click();
        }
    });
    EXPECT_FALSE(w.tryOpenProject(path));
    EXPECT_TRUE(asked);
    EXPECT_TRUE(w.currentProjectPath.isEmpty());

    // No click is scheduled for this call, so a box appearing here would leave the test waiting.
    w.setWindowModified(false);
    EXPECT_TRUE(w.tryOpenProject(path));
    EXPECT_EQ(w.currentProjectPath, path);
    // The media base folder is only set while the state is applied.
    EXPECT_TRUE(w.mediaBaseFolder.isEmpty());
}

} // namespace
