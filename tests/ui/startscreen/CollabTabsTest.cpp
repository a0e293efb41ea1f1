// The Recent page's Sent and Received tabs, the collaboration shelf and the
// notice shown at launch when a version arrived meanwhile.
#include "services/collab/CollabRecords.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/startscreen/MorvellanDashboard.h"
#include "ui/startscreen/StartPages.h"
#include "ui/mainwindow/startup/StartupFlowController.h"
#include "ui/theme/BuiltInThemes.h"

#include "StartTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// By default a version is someone else's and unseen, so it can count as news. It is dated two
// hours (7200 seconds) before now, so its age doesn't depend on the day the test runs.
collab::Version version(int v, const QString& name = {}, bool mine = false, bool seen = false)
{
    collab::Version x;
    x.v = v;
    x.name = name;
    x.mine = mine;
    x.seen = seen;
    x.created = QDateTime::currentDateTime().addSecs(-7200);
    return x;
}

// The id doubles as the name. Together with the newest version it makes the key under which a hero
// is put aside.
collabui::Tile tile(const QString& id, bool isNew, int newest)
{
    collabui::Tile t;
    t.shareId = id;
    t.name = id;
    t.isNew = isNew;
    t.newestVersion = newest;
    return t;
}

TEST(CollabShelf, HeightsAndTheHero)
{
    collabui::Shelf shelf;
    shelf.setTiles({tile("a", false, 0), tile("b", false, 0), tile("c", false, 0), tile("d", false, 0)});
    // No tile has news, so there is no hero, and -1 stands for that.
    EXPECT_EQ(shelf.hero, -1);
    EXPECT_EQ(shelf.heightForWidth(654), 163);
    shelf.setTiles({tile("a", true, 3)});
    EXPECT_EQ(shelf.hero, 0);
    EXPECT_EQ(shelf.heightForWidth(1000), 294);
    shelf.setTiles({});
    // An empty shelf still keeps a height instead of shrinking to nothing.
    EXPECT_EQ(shelf.heightForWidth(1000), 120);

    // The first with news not put aside is the hero.
    shelf.setTiles({tile("a", true, 2), tile("b", true, 5)});
    EXPECT_EQ(shelf.hero, 0);
    // The key is share id and newest version, "a:2" here. A version 3 of the same share would have
    // another key and not match this entry.
    QSettings().setValue(QStringLiteral("collab/heroLater"), QStringList{QStringLiteral("a:2")});
    // The hero is chosen in setTiles, so the tiles are set again after the setting has changed.
    // Tile a is now passed over and b, at index 1, takes its place.
    shelf.setTiles({tile("a", true, 2), tile("b", true, 5)});
    EXPECT_EQ(shelf.hero, 1);
    EXPECT_EQ(shelf.heroKey(), QStringLiteral("b:5"));
    // Putting b aside adds its key to the stored list; "a:2" must survive.
    shelf.heroLater->click();
    EXPECT_EQ(QSettings().value(QStringLiteral("collab/heroLater")).toStringList(),
              (QStringList{QStringLiteral("a:2"), QStringLiteral("b:5")}));
}

TEST(CollabShelf, TilesFromRecordsAndTheInbox)
{
    collab::ShareRecord r;
    r.id = QStringLiteral("s1");
    // Counts as a mark, not a single version: 1 and 2 are both taken. With 3 mine, 4 noticed and 5
    // seen, nothing new is left until version 6 is added.
    r.lastTaken = 2;
    r.noticed = {4};
    collab::Share share;
    share.id = QStringLiteral("s1");
    // Mine, seen, taken and already noticed versions are no news.
    share.versions = {version(1), version(2), version(3, {}, true), version(4), version(5, {}, false, true)};
    EXPECT_FALSE(collabui::buildTile(r, {share}).isNew);
    share.versions.append(version(6));
    const collabui::Tile t = collabui::buildTile(r, {share});
    EXPECT_TRUE(t.isNew);
    EXPECT_EQ(t.newestVersion, 6);

    share.versions = {version(1), version(2)};
    // Indexes start at 0, so this is version 2. The newest available version falls back to 1, and
    // to no value once that one is gone as well.
    share.versions[1].unavailable = true;
    EXPECT_EQ(share.newestAvailableVersion()->v, 1);
    share.versions[0].unavailable = true;
    EXPECT_FALSE(share.newestAvailableVersion().has_value());
}

class CollabTabs : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        theme::applyBuiltInTheme(1);
        currentPalette().wallpaperImage.clear();
        QList<collab::ShareRecord> records;
        for (int i = 0; i < 4; ++i) {
            collab::ShareRecord r;
            r.id = QStringLiteral("share%1").arg(i);
            // Share 0 is the one sent; the other three have an empty role and appear under
            // Received.
            r.role = i == 0 ? QStringLiteral("sender") : QString();
            r.name = QStringList{"Night Drive", "Harbour Lights", "Paper Moons", "Glass Garden"}[i];
            r.path = tmp.filePath(r.name + QStringLiteral(".morvellan"));
            QFile f(r.path);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("{}");
            records.append(r);
        }
        collab::saveRecords(records);
        collab::Share news;
        news.id = QStringLiteral("share2");
        news.sender = QStringLiteral("Ada");
        // Neither version is mine or seen, so share2 is the one record with news, at version 2.
        news.versions = {version(1, QStringLiteral("Ada")), version(2)};
        // This list and the poll hook below are shared by the whole process, so TearDown has to
        // reset both or they would leak into later tests.
        collab::inboxNotices() = {news};
        // The service answers with the same notices; no request leaves the test.
        collabui::pollInboxOverride() = [news](QWidget*, std::function<void(const QList<collab::Share>&, bool)> answer) {
            answer({news}, true);
        };
    }
    void TearDown() override
    {
        collab::inboxNotices().clear();
        collabui::pollInboxOverride() = {};
    }
    QTemporaryDir tmp;
};

TEST_F(CollabTabs, TabsLabelsAndTheReceivedShelf)
{
    MorvellanDashboard d;
    d.resize(1080, 660);
    d.show();
    d.showCollabTab(2);
    QTest::qWait(50);
    EXPECT_EQ(d.collabTabButtons[1]->text(), QStringLiteral("Sent")); // no zero count
    // The count is of shares with news, here share2, and not of the three records on the shelf.
    EXPECT_EQ(d.collabTabButtons[2]->text(), QStringLiteral("Received (1)"));
    EXPECT_FALSE(d.openLinkButton->isHidden());
    ASSERT_EQ(d.collabShelf->tiles.size(), 3);
    // Records from the last to the first.
    EXPECT_EQ(d.collabShelf->tiles[0].shareId, QStringLiteral("share3"));
    // The reversed order is share3, share2, share1, so the one with news sits at index 1.
    EXPECT_EQ(d.collabShelf->hero, 1);
    EXPECT_TRUE(d.grab().save(artefacts() + QStringLiteral("collab-received-1080x660.png")));
    d.showCollabTab(1);
    EXPECT_TRUE(d.openLinkButton->isHidden());
    EXPECT_EQ(d.collabShelf->tiles.size(), 1);
    d.showCollabTab(0);
    EXPECT_TRUE(d.collabNote->isHidden());

    // "Leave" removes the record at once.
    d.showCollabTab(2);
    // Stands in for showing the menu: it returns the action a user would pick, or null if there is
    // no "Leave". The cast gives both returns the same type, which the lambda's deduced return
    // type requires.
    d.collabMenuRunner = [](QMenu& menu, const QPoint&) {
        for (QAction* a : menu.actions())
            if (a->text() == QStringLiteral("Leave"))
                return a;
        return static_cast<QAction*>(nullptr);
    };
    // Must be started before the menu call, because the confirmation box blocks there. The box's
    // own event loop runs this timer, which presses Yes.
    QTimer::singleShot(50, qApp, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->button(QMessageBox::Yes)->click();
    });
    d.showCollabMenu(d.collabShelf->tiles[0], QPoint());
    EXPECT_FALSE(collab::findRecord(QStringLiteral("share3"), nullptr));
    EXPECT_EQ(d.collabShelf->tiles.size(), 2);
}

TEST_F(CollabTabs, TheTabAskedForIsOpenedOnce)
{
    MorvellanDashboard d;
    QSettings().setValue(QStringLiteral("collab/openTab"), QStringLiteral("sent"));
    d.refreshOnReturn();
    EXPECT_EQ(d.collabTab, 1);
    // Reading the request also removes it, so one request opens a tab one time.
    EXPECT_FALSE(QSettings().contains(QStringLiteral("collab/openTab")));
    // Moves away from the requested tab, so that the next refresh would show if it were opened
    // again.
    d.showCollabTab(0);
    d.refreshOnReturn();
    EXPECT_EQ(d.collabTab, 0);
    QSettings().setValue(QStringLiteral("collab/openTab"), QStringLiteral("received"));
    d.refreshOnReturn();
    EXPECT_EQ(d.collabTab, 2);
}

// At launch the first version sent back meanwhile is announced once.
TEST_F(CollabTabs, WhileYouWereAway)
{
    StartupFlowController::resetProcessGuards();
    // An empty recovery step keeps this launch to the notice. It is a process-wide hook, like the
    // variable below, so both are put back at the end.
    StartupFlowController::recoveryStep() = [](StartupFlowController&) {};
    qputenv("MORVELLAN_NO_PREWARM", "1");
    int polls = 0;
    // Replaces the fixture's immediate answer with one that comes on a later turn of the event
    // loop. The widget is the timer's context, so no answer is delivered if it is destroyed first.
    collabui::pollInboxOverride() = [&](QWidget* ctx, std::function<void(const QList<collab::Share>&, bool)> answer) {
        ++polls;
        QTimer::singleShot(0, ctx, [answer] { answer(collab::inboxNotices(), true); });
    };
    {
        // Lives in an inner block, so the controller is gone before the hooks are restored.
        StartupFlowController flow;
        flow.resize(1080, 660);
        flow.showDashboard();
        // The answer arrives later, so the test waits for the card. A timeout must end the test,
        // as the card is dereferenced next.
        ASSERT_TRUE(waitFor([&] { return !flow.collabNotice.isNull(); }));
        auto* card = static_cast<collabui::NoticeCard*>(flow.collabNotice.data());
        EXPECT_EQ(card->title, QStringLiteral("While you were away"));
        // The project name comes from the saved record of share2, and Ada from the notice.
        EXPECT_EQ(card->headline, QStringLiteral("Ada sent a newer version of Paper Moons"));
        // The rest of the label isn't compared; it is printed if the start is wrong.
        EXPECT_TRUE(card->theirsLabel.startsWith(QStringLiteral("Their copy, "))) << card->theirsLabel.toStdString();
        // With news from a single share there is no button for seeing the others.
        EXPECT_EQ(card->seeAllButton, nullptr);
        QTest::qWait(50);
        EXPECT_TRUE(flow.grab().save(artefacts() + QStringLiteral("while-you-were-away.png")));
        // "Later" stores the announced version in the record, and buildTile doesn't count a
        // noticed version as news.
        card->laterButton->click();
        collab::ShareRecord r;
        ASSERT_TRUE(collab::findRecord(QStringLiteral("share2"), &r));
        EXPECT_EQ(r.noticed, QList<int>{2});
        // Returning to the start screen does not check again.
        flow.startDeferredWork();
        // Gives a second check time to start, so the count of one means that none was made.
        QTest::qWait(1800);
        EXPECT_EQ(polls, 1);
    }
    StartupFlowController::recoveryStep() = {};
    qunsetenv("MORVELLAN_NO_PREWARM");
}

} // namespace
