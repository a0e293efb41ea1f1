// The news panel over feeds served from this machine.
#include "extensions/store/NewsPanel.h"
#include "extensions/store/NewsSidebar.h"
#include "ui/mainwindow/layout/SidebarNews.h"

#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMap>
#include <QPainter>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A tiny HTTP server on 127.0.0.1: one canned answer per path.
class LocalServer : public QObject
{
public:
    // Everything hangs off the event loop of the thread that made the server, so a test must let
    // events run, as waitFor() does, before a request gets its answer.
    LocalServer()
    {
        // No port is given, so the system picks a free one. base() therefore has to ask the server
        // for the number instead of assuming one.
        server.listen(QHostAddress(QStringLiteral("127.0.0.1")));
        QObject::connect(&server, &QTcpServer::newConnection, this, [this] {
            // Drains the queue, so connections that are already waiting get their handlers in the
            // same call.
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                // The socket is also the context object, so this handler goes away with it and
                // cannot run on a deleted socket.
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
                // Deletion is put off because the socket itself is sending the signal at this
                // point.
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()); }
    // A second call for the same path replaces the first answer and counts from the next request
    // on. Tests use this to turn a failing feed into a good one halfway through.
    void set(const QString& path, const QByteArray& body, int code = 200) { answers[path] = { code, body }; }

    // Requests per path, unknown paths included. Reading with value() gives 0 for a path nobody
    // asked for, which is how tests show that something came from a cache or was never fetched.
    QMap<QString, int> hits;

private:
    // May run several times for one request, since a request can arrive in pieces. Nothing is
    // counted or sent until the blank line that ends the HTTP headers is there.
    void answer(QTcpSocket* socket)
    {
        buffers[socket] += socket->readAll();
        if (!buffers[socket].contains("\r\n\r\n"))
            return;
        // take() also drops the entry, so no text stays filed under the pointer of a socket that
        // is about to be deleted.
        const QByteArray request = buffers.take(socket);
        // "GET /news.json HTTP/1.1" split at spaces has "/news.json" at index 1. value() gives an
        // empty path when there is no second word.
        const QString path = QString::fromLatin1(request.split(' ').value(1));
        ++hits[path];
        const auto found = answers.constFind(path);
        const int code = found == answers.constEnd() ? 404 : found->first;
        const QByteArray body = found == answers.constEnd() ? QByteArray("none") : found->second;
        socket->write("HTTP/1.1 " + QByteArray::number(code) + " X\r\nContent-Length: " + QByteArray::number(body.size())
                      + "\r\nConnection: close\r\n\r\n" + body);
        // Closes only after the bytes written above have gone out, so the body is not cut short.
        socket->disconnectFromHost();
    }

    QTcpServer server;
    QMap<QString, std::pair<int, QByteArray>> answers;
    // Keyed by socket, because several requests can be half read at the same time, such as
    // pictures that load side by side.
    QHash<QTcpSocket*, QByteArray> buffers;
};

// Polls until the condition holds or 20 seconds have passed. qWait() keeps the event loop turning;
// a plain sleep would stall the local server and the panel, which share this thread. The condition
// is asked once more at the end, so the result reflects the state on return.
bool waitFor(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 20000)
        QTest::qWait(10);
    return done();
}

// Sets the feed address for one scope. The destructor removes the variable and does not bring back
// an earlier value, so two of these should not be nested. It is declared before the panel, so the
// address is in place when the panel is built.
struct NewsUrl
{
    explicit NewsUrl(const QString& url) { qputenv("MORVELLAN_NEWS_URL", url.toUtf8()); }
    ~NewsUrl() { qunsetenv("MORVELLAN_NEWS_URL"); }
};

// A real PNG in one flat colour, made in memory. One colour means that scaling cannot change a
// pixel, so a test can compare a screen pixel exactly.
QByteArray png(int w, int h, QColor colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// One section with every field filled. Its items are a good one and one with an empty title, which
// the reader is expected to drop. For the title "Mixing" the badge becomes "MIX".
QJsonObject section(const QString& title, const QString& topic, const QString& image = {})
{
    return { { "title", title }, { "topic", topic }, { "summary", "What is new in " + title + "." },
             { "url", "https://www.youtube.com/watch?v=" + title }, { "badge", title.left(3).toUpper() },
             { "tint", "#3a6ea5" }, { "image", image },
             { "items", QJsonArray{ QJsonObject{ { "title", "Watch " + title }, { "meta", "4:12" }, { "url", "https://youtu.be/x" } },
                                    QJsonObject{ { "title", "" }, { "meta", "gone" } } } } };
}

// The defaults give a feed that is accepted and has a channel for the video row in the footer.
// Tests pass an empty channel to lose that row, or version 2 to have the feed refused.
QByteArray feed(const QStringList& topics, const QJsonArray& sections, const QString& channel = "https://www.youtube.com/@m",
                int version = 1)
{
    return QJsonDocument(QJsonObject{ { "version", version }, { "title", "News Today" }, { "intro", "The latest." },
                                      { "channel", channel }, { "topics", QJsonArray::fromStringList(topics) },
                                      { "sections", sections } })
        .toJson();
}

// The cached feed lives in the application's settings and outlasts a panel. Left in place, it
// would fill the next test's panel as soon as that is built.
void clearCache()
{
    app::openSettings()->remove(settingskey::newsCacheJson);
}

// Asks isHidden() and not isVisible(), because a child of a panel that has not been shown is never
// visible, while isHidden() still tells whether the filter hid it.
QList<QWidget*> visibleSections(newsfeed::NewsPanel& panel)
{
    QList<QWidget*> shown;
    for (const auto& entry : panel.sectionList)
        if (entry.second && !entry.second->isHidden())
            shown << entry.second;
    return shown;
}

// Lets the rows of an earlier feed go and the new ones show.
void settle()
{
    // processEvents() does not carry out deleteLater() calls made at this same loop level, so they
    // are sent by hand. Otherwise findChildren() would still find the widgets of the feed before.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Under a visible parent, a layout shows a newly added widget through a queued call. Until
    // that has run, the new widget still counts as hidden and the helpers below would skip it.
    QApplication::processEvents();
}

// Buttons of the filter row on show, in the order they were made, or an empty list when there is
// none. Call it again after each populate(): pointers from an earlier call may belong to deleted
// buttons.
QList<QAbstractButton*> topicButtons(newsfeed::NewsPanel& panel)
{
    settle();
    for (QWidget* holder : panel.body->findChildren<QWidget*>("NewsTopics"))
        if (!holder->isHidden())
            return holder->findChildren<QAbstractButton*>();
    return {};
}

// Titles of the footer rows, top to bottom. A row holds more than its title, so this relies on the
// title being the first label found in it.
QStringList footerRows(newsfeed::NewsPanel& panel)
{
    settle();
    QStringList titles;
    for (QWidget* footer : panel.body->findChildren<QWidget*>("NewsFooter"))
        if (!footer->isHidden())
            for (auto* row : footer->findChildren<newsfeed::detail::Row*>())
                titles << row->findChild<QLabel*>()->text();
    return titles;
}

void shoot(QWidget& widget, const QString& name)
{
    QDir().mkpath(MORVELLAN_ARTEFACTS_DIR);
    for (const int ratio : { 1, 2 }) {
        // At ratio 2 a 320 x 900 widget gets a 640 x 1800 pixmap. With the ratio set before
        // rendering, the layout stays the same and is only drawn finer.
        QPixmap pixmap(widget.size() * ratio);
        pixmap.setDevicePixelRatio(ratio);
        widget.render(&pixmap);
        const QString file = ratio == 1 ? name : QString(name).replace(".png", "@2x.png");
        EXPECT_TRUE(pixmap.save(QString(MORVELLAN_ARTEFACTS_DIR) + "/" + file));
    }
}

// A missing version counts as 1, and so does one that is not a whole number: "2" as text, 1.5 and
// null all pass, while the numbers 2 and 3 are refused. In the second case only "A" remains of
// four entries, as an empty title, a missing title and a bare number are dropped.
TEST(NewsFeed, ReadsOnlyVersionOneWithSections)
{
    struct Case
    {
        const char* json;
        bool valid;
        int sections;
    } cases[] = {
        { R"({"sections":[{"title":"A"}]})", true, 1 },
        { R"({"version":1,"sections":[{"title":"A"},{"title":""},{"topic":"x"},3]})", true, 1 },
        { R"({"version":2,"sections":[{"title":"A"}]})", false, 0 },
        { R"({"version":"2","sections":[{"title":"A"}]})", true, 1 },
        { R"({"version":1.5,"sections":[{"title":"A"}]})", true, 1 },
        { R"({"version":null,"sections":[{"title":"A"}]})", true, 1 },
        { R"({"version":3,"sections":[{"title":"A"}]})", false, 0 },
        { R"({"version":1,"sections":[]})", false, 0 },
        { R"([{"title":"A"}])", false, 0 },
        { R"({"version":1,"sections":[{"title":"A"})", false, 0 },
    };
    for (const Case& c : cases) {
        const newsfeed::Feed f = newsfeed::readFeed(c.json);
        EXPECT_EQ(f.ok, c.valid) << c.json;
        EXPECT_EQ(f.sections.size(), c.sections) << c.json;
    }
    // One feed with gaps: no feed title, an empty topic and a number among the topics, a named
    // colour in place of a hex one, and an item without a title.
    const newsfeed::Feed f = newsfeed::readFeed(
        R"({"topics":["Tips","",7,"Updates"],"sections":[{"title":"A","tint":"teal","items":[{"title":"i","meta":"m"},{"meta":"x"}]}]})");
    EXPECT_EQ(f.title, "Morvellan News");
    EXPECT_EQ(f.topics, QStringList({ "Tips", "Updates" }));
    // The title: a text is kept even when empty, anything else gives the default.
    EXPECT_EQ(newsfeed::readFeed(R"({"title":"","sections":[{"title":"A"}]})").title, "");
    EXPECT_EQ(newsfeed::readFeed(R"({"title":5,"sections":[{"title":"A"}]})").title, "Morvellan News");
    // Whether the feed is ok depends on the array having entries, not on any of them surviving:
    // this one passes, the empty array in the table does not.
    EXPECT_TRUE(newsfeed::readFeed(R"({"sections":[{"title":""}]})").ok); // ok with no sections
    EXPECT_EQ(f.sections[0].tint, QColor("teal"));
    // Stops the test here on a wrong count, since the next line reads the first item.
    ASSERT_EQ(f.sections[0].items.size(), 1);
    EXPECT_EQ(f.sections[0].items[0].meta, "m");
}

TEST(NewsFeed, LinksOpenOnlyOnTheFeedSiteOrTheVideoService)
{
    struct Case
    {
        const char* news;
        const char* link;
        bool site;
        bool allowed;
    } cases[] = {
        { "https://morvellan.example/news.json", "https://www.Morvellan.example/blog/", true, true },
        { "https://www.morvellan.example/news.json", "https://morvellan.example/a.png", true, true },
        { "https://morvellan.example/news.json", "http://morvellan.example/a.png", false, false },
        { "http://127.0.0.1:8000/news.json", "http://127.0.0.1:9000/a.png", true, true },
        { "https://morvellan.example/news.json", "https://evil.example/", false, false },
        { "https://morvellan.example/news.json", "https://morvellan.example.evil.example/", false, false },
        { "https://morvellan.example/news.json", "https://youtu.be/abc", false, true },
        { "https://morvellan.example/news.json", "https://WWW.YOUTUBE.COM/watch", false, true },
        { "https://morvellan.example/news.json", "http://www.youtube.com/watch", false, false },
        { "https://morvellan.example/news.json", "https://m.youtube.com/watch", false, false },
        { "https://morvellan.example/news.json", "file:///etc/passwd", false, false },
        { "file:///tmp/news/news.json", "file:///tmp/news/a.png", true, true },
        { "file:///tmp/news/news.json", "https://morvellan.example/", false, false },
        { "", "https://morvellan.example/", false, false },
    };
    for (const Case& c : cases) {
        // Made anew each round, so both calls below must read the address at the time of the call
        // and not keep the first one.
        NewsUrl env(c.news);
        EXPECT_EQ(newsfeed::onFeedSite(QUrl(c.link)), c.site) << c.news << " " << c.link;
        EXPECT_EQ(newsfeed::linkAllowed(QUrl(c.link)), c.allowed) << c.news << " " << c.link;
    }
}

// Both gaps are 4 and the margins are 0, so the expected numbers follow from the box sizes alone.
TEST(NewsFeed, FlowLayoutWrapsWhenTheNextItemPassesTheEdge)
{
    QWidget holder;
    auto* flow = new newsfeed::detail::FlowLayout(&holder, 4, 4);
    flow->setContentsMargins(0, 0, 0, 0);
    QList<QWidget*> boxes;
    for (int w : { 40, 50, 30 }) {
        auto* box = new QWidget(&holder);
        box->setFixedSize(w, 20);
        flow->addWidget(box);
        boxes << box;
    }
    // 40 + 4 + 50 = 94 fits in 94; the 30 wraps.
    EXPECT_EQ(flow->doLayout(QRect(0, 0, 94, 0), true), 44);
    EXPECT_EQ(boxes[1]->geometry().topLeft(), QPoint(44, 0));
    EXPECT_EQ(boxes[2]->geometry().topLeft(), QPoint(0, 24));
    EXPECT_EQ(flow->doLayout(QRect(0, 0, 200, 0), false), 20);
    // One item wider than the box stays on the first line.
    EXPECT_EQ(flow->doLayout(QRect(0, 0, 10, 0), false), 68);
    // A first item of no height still holds its row: the next one that passes the edge wraps.
    QWidget flat;
    auto* second = new newsfeed::detail::FlowLayout(&flat, 4, 4);
    second->setContentsMargins(0, 0, 0, 0);
    for (const QSize size : { QSize(60, 0), QSize(30, 20) }) {
        auto* box = new QWidget(&flat);
        box->setFixedSize(size);
        second->addWidget(box);
    }
    // 60 + 4 + 30 = 94 passes 80, so the second box wraps below a row of height 0 and one gap: 0 +
    // 4 + 20 = 24. Judging by height whether a row is still empty would miss the wrap and give 20.
    EXPECT_EQ(second->doLayout(QRect(0, 0, 80, 0), false), 24);
    EXPECT_EQ(flow->itemAt(3), nullptr);
    // The widest and the tallest single item, not their sum, because the layout can always wrap
    // down to one box per row.
    EXPECT_EQ(flow->minimumSize(), QSize(50, 20));
}

TEST(NewsFeed, MainWindowsGetANewsPanelOnceTheFactoryIsPlaced)
{
    // The factory is shared by the whole process. It is emptied first so that only the call below
    // can fill it, and again at the end so that later tests do not inherit it.
    sidebarnews::factory() = nullptr;
    newsfeed::placeInSidebars();
    ASSERT_TRUE(bool(sidebarnews::factory()));
    QWidget parent;
    QWidget* panel = sidebarnews::factory()(&parent);
    EXPECT_NE(dynamic_cast<newsfeed::NewsPanel*>(panel), nullptr);
    // The parent matters for ownership too: it deletes the panel when it leaves scope, and nothing
    // else here does.
    EXPECT_EQ(panel->parent(), &parent);
    sidebarnews::factory() = nullptr;
}

// Clears the cache on both sides of a test, so neither an earlier run nor this one leaves a feed
// behind. Each test gets its own server, with no answers and no hits.
class NewsPanelTest : public ::testing::Test
{
protected:
    void SetUp() override { clearCache(); }
    void TearDown() override { clearCache(); }
    LocalServer server;
};

TEST_F(NewsPanelTest, TheCachedFeedShowsFirstAndAFailingFetchChangesNothing)
{
    NewsUrl env(server.base() + "/news.json");
    const QByteArray cached = feed({ "Tips" }, { section("Mixing", "Tips"), section("Sampling", "Tips") });
    // Must come before the panel is built, since the constructor is what reads the cache.
    app::openSettings()->setValue(settingskey::newsCacheJson, cached);
    server.set("/news.json", "{ not json", 500);

    newsfeed::NewsPanel panel(nullptr);
    // Before any request.
    EXPECT_TRUE(panel.populated);
    EXPECT_EQ(panel.title->text(), "News Today");
    EXPECT_EQ(panel.sectionList.size(), 2);
    EXPECT_TRUE(server.hits.isEmpty());

    panel.resize(320, 900);
    panel.show();
    // The hit shows that the request arrived, the flag that its reply has been dealt with. Either
    // one alone could hold before the failure has reached the panel.
    ASSERT_TRUE(waitFor([&] { return server.hits.value("/news.json") == 1 && !panel.inFlight; }));
    // The panel still shows a feed, so it keeps the fetch's time and waits the hour.
    EXPECT_GT(panel.lastFetch, 0);
    panel.hide();
    panel.show();
    // A fetch raises this flag at once on show, so checking it straight away is enough to see that
    // none began.
    EXPECT_FALSE(panel.inFlight);
    EXPECT_EQ(visibleSections(panel).size(), 2);
    EXPECT_TRUE(panel.status->isHidden());
    EXPECT_EQ(app::openSettings()->value(settingskey::newsCacheJson).toByteArray(), cached);
    // One topic: no filter row.
    EXPECT_TRUE(topicButtons(panel).isEmpty());
    QApplication::processEvents();
    shoot(panel, "news-panel.png");
    panel.resize(360, 640);
    QApplication::processEvents();
    shoot(panel, "news-panel-360x640.png");
    panel.resize(320, 900);

    // A good answer replaces the cache and the sections.
    const QByteArray fresh = feed({}, { section("Updates", "") });
    server.set("/news.json", fresh);
    // Called directly, because showing the panel again would not fetch within the hour.
    panel.fetch();
    ASSERT_TRUE(waitFor([&] { return !panel.inFlight; }));
    EXPECT_EQ(app::openSettings()->value(settingskey::newsCacheJson).toByteArray(), fresh);
    // The list changes at once, but the old section widgets go later, so this also waits until a
    // single one is left in the body.
    ASSERT_TRUE(waitFor([&] { return panel.sectionList.size() == 1 && panel.body->findChildren<QWidget*>("NewsSection").size() == 1; }));
    EXPECT_GT(panel.lastFetch, 0);
}

TEST_F(NewsPanelTest, AVersionTwoFeedIsIgnoredAndTheOfflineTextShows)
{
    NewsUrl env(server.base() + "/news.json");
    // The server answers with 200 and well-formed JSON; the version alone makes the panel treat it
    // like a site it could not reach.
    server.set("/news.json", feed({}, { section("Mixing", "") }, "", 2));
    newsfeed::NewsPanel panel(nullptr);
    EXPECT_FALSE(panel.populated);
    panel.resize(320, 900);
    panel.show();
    EXPECT_EQ(panel.status->text(), "Loading...");
    ASSERT_TRUE(waitFor([&] { return !panel.inFlight; }));
    EXPECT_EQ(panel.status->text(),
              "Could not reach 127.0.0.1. Videos and articles will appear here when Morvellan is online.");
    EXPECT_FALSE(panel.populated);
    EXPECT_TRUE(panel.sectionList.isEmpty());
    EXPECT_FALSE(app::openSettings()->contains(settingskey::newsCacheJson));
    QApplication::processEvents();
    shoot(panel, "news-offline.png");

    // The next show tries again; a shown panel does not refetch within the hour.
    panel.hide();
    panel.show();
    // Without a feed on show the failed fetch does not start the hour, so this show asks a second
    // time and gets the same refused feed.
    ASSERT_TRUE(waitFor([&] { return server.hits.value("/news.json") == 2 && !panel.inFlight; }));
    server.set("/news.json", feed({}, { section("Mixing", "") }));
    panel.hide();
    panel.show();
    ASSERT_TRUE(waitFor([&] { return panel.populated; }));
    panel.hide();
    panel.show();
    // Gives an unwanted fourth request time to arrive. The three counted are the first show, the
    // retry and the good answer.
    QTest::qWait(50);
    EXPECT_EQ(server.hits.value("/news.json"), 3);
}

TEST_F(NewsPanelTest, TopicsFilterSectionsAndAStaleTopicFallsBackToAll)
{
    NewsUrl env(server.base() + "/news.json");
    newsfeed::NewsPanel panel(nullptr);
    panel.resize(320, 900);
    // Filled directly, without a request. The address set above is still needed, because the
    // footer takes its host from it.
    panel.populate(newsfeed::readFeed(feed({ "Tips", "Updates" },
                                           { section("Mixing", "Tips"), section("Build 22", "Updates"),
                                             section("Sampling", "Tips") }, "")));
    QList<QAbstractButton*> buttons = topicButtons(panel);
    ASSERT_EQ(buttons.size(), 3);
    EXPECT_EQ(buttons[0]->text(), "All");
    EXPECT_TRUE(buttons[0]->isChecked());
    EXPECT_EQ(buttons[2]->text(), "Updates");
    // An empty channel: only the article row.
    EXPECT_EQ(footerRows(panel), QStringList({ "Every article on 127.0.0.1" }));

    buttons[1]->click(); // "Tips"
    EXPECT_EQ(panel.currentTopic, "Tips");
    EXPECT_EQ(visibleSections(panel).size(), 2);
    panel.show();
    QApplication::processEvents();
    shoot(panel, "news-topics.png");

    // The chosen topic survives a feed that still lists it...
    panel.populate(newsfeed::readFeed(feed({ "Updates", "Tips" }, { section("Mixing", "Tips"), section("Build 23", "Updates") })));
    EXPECT_EQ(visibleSections(panel).size(), 1);
    EXPECT_TRUE(topicButtons(panel)[2]->isChecked());
    // ...and falls back to "All" when it is gone,
    panel.populate(newsfeed::readFeed(feed({ "Updates", "Video" }, { section("Mixing", "Tips"), section("Build 23", "Updates") })));
    EXPECT_EQ(panel.currentTopic, "All");
    EXPECT_TRUE(topicButtons(panel)[0]->isChecked());
    EXPECT_EQ(visibleSections(panel).size(), 2);
    // ...or when there is no filter row to choose another.
    topicButtons(panel)[1]->click();
    EXPECT_EQ(visibleSections(panel).size(), 1);
    // With a single topic there is no filter row. Keeping "Updates" chosen would hide the other
    // section with no button to bring it back.
    panel.populate(newsfeed::readFeed(feed({ "Tips" }, { section("Mixing", "Tips"), section("Build 24", "Updates") })));
    EXPECT_TRUE(topicButtons(panel).isEmpty());
    EXPECT_EQ(panel.currentTopic, "All");
    EXPECT_EQ(visibleSections(panel).size(), 2);
}

TEST_F(NewsPanelTest, FooterRowsFollowTheChannelAndTheAddress)
{
    struct Case
    {
        QString news;
        QString channel;
        QStringList rows;
    } cases[] = {
        { "https://www.morvellan.example/news.json", "https://www.youtube.com/@m",
          { "Every video on YouTube", "Every article on morvellan.example" } },
        { "https://morvellan.example/news.json", "", { "Every article on morvellan.example" } },
        { "file:///tmp/news.json", "https://www.youtube.com/@m", { "Every video on YouTube" } },
        { "file:///tmp/news.json", "", {} },
    };
    for (const Case& c : cases) {
        NewsUrl env(c.news);
        newsfeed::NewsPanel panel(nullptr);
        panel.populate(newsfeed::readFeed(feed({}, { section("Mixing", "") }, c.channel)));
        EXPECT_EQ(footerRows(panel), c.rows) << c.news.toStdString();
    }
    NewsUrl env("https://morvellan.example/news.json");
    newsfeed::NewsPanel panel(nullptr);
    panel.populate(newsfeed::readFeed(feed({}, { section("Mixing", "") })));
    const auto rows = panel.body->findChild<QWidget*>("NewsFooter")->findChildren<newsfeed::detail::Row*>();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0]->link, "https://www.youtube.com/@m");
    EXPECT_EQ(rows[1]->link, "https://morvellan.example/blog/");
}

TEST_F(NewsPanelTest, PicturesComeOnlyFromTheFeedSiteWithinTheLimits)
{
    NewsUrl env(server.base() + "/news.json");
    server.set("/good.png", png(320, 180, QColor(230, 120, 40)));
    server.set("/wide.png", png(4097, 8, Qt::red));
    server.set("/broken.png", "not a picture at all");
    QByteArray huge = png(64, 36, Qt::green);
    // The picture in front of the padding is small and would decode, so only the number of bytes,
    // just over 8 MiB, can get it refused.
    huge.append(QByteArray(8 * 1024 * 1024, '\0'));
    server.set("/huge.png", huge);
    // The same machine and port under another host name, so the address differs only in its host
    // and a request that got through would be counted.
    const QString foreign = QString(server.base()).replace("127.0.0.1", "localhost");
    server.set("/foreign.png", png(320, 180, Qt::blue));

    newsfeed::NewsPanel panel(nullptr);
    panel.resize(320, 900);
    panel.populate(newsfeed::readFeed(feed({}, { section("Good", "", server.base() + "/good.png"),
                                                 section("Wide", "", server.base() + "/wide.png"),
                                                 section("Broken", "", server.base() + "/broken.png"),
                                                 section("Huge", "", server.base() + "/huge.png"),
                                                 section("Foreign", "", foreign + "/foreign.png"),
                                                 section("Again", "", server.base() + "/good.png") })));
    // Looks the section up on each call, so it also works after populate() has rebuilt the list.
    auto picture = [&](int i) { return panel.sectionList[i].second->findChild<newsfeed::detail::Picture*>(); };
    // Waits for the refused pictures to be asked for as well; otherwise their empty images would
    // prove nothing. The foreign one is left out because it must never be requested.
    ASSERT_TRUE(waitFor([&] {
        return server.hits.value("/huge.png") && server.hits.value("/wide.png") && server.hits.value("/broken.png")
            && !picture(0)->image.isNull() && !picture(5)->image.isNull();
    }));
    // A hit is counted before the reply reaches the panel, so the refused answers get a moment to
    // be handled.
    QTest::qWait(100);
    EXPECT_EQ(picture(0)->image.size(), QSize(320, 180));
    for (int i : { 1, 2, 3, 4 })
        EXPECT_TRUE(picture(i)->image.isNull()) << i;
    EXPECT_EQ(server.hits.value("/foreign.png"), 0);
    // Refused pictures leave no entry, and the picture fetched twice has one, because the key is
    // the address.
    EXPECT_EQ(panel.pictureCache.keys(), QStringList({ server.base() + "/good.png" }));
    EXPECT_EQ(server.hits.value("/good.png"), 2); // both started before either finished

    // A rebuild takes the picture from the cache.
    panel.populate(newsfeed::readFeed(feed({}, { section("Good", "", server.base() + "/good.png") })));
    // No events have run since populate(), so the image can only have come from the cache.
    EXPECT_FALSE(picture(0)->image.isNull());
    EXPECT_EQ(server.hits.value("/good.png"), 2);
    panel.show();
    QApplication::processEvents();
    const QImage shot = panel.grab().toImage();
    const QPoint centre = picture(0)->mapTo(&panel, picture(0)->rect().center());
    EXPECT_EQ(shot.pixelColor(centre), QColor(230, 120, 40));
}

// Stands in for the browser and notes each address. The handler is called by slot name, which
// needs Q_OBJECT and the moc include at the end.
class LinkCatcher : public QObject
{
    Q_OBJECT
public slots:
    void open(const QUrl& url) { opened << url.toString(); }

public:
    QStringList opened;
};

TEST_F(NewsPanelTest, RowsAndPicturesOpenOnlyAllowedLinks)
{
    NewsUrl env("https://morvellan.example/news.json");
    LinkCatcher catcher;
    // Both schemes are caught, so a refused http link that opened after all would be noted here
    // instead of reaching a browser.
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    QDesktopServices::setUrlHandler("http", &catcher, "open");
    struct Case
    {
        QString link;
        bool opens;
    } cases[] = {
        { "https://youtu.be/abc", true },
        { "https://morvellan.example/blog/1", true },
        { "http://morvellan.example/blog/1", false },
        { "https://evil.example/", false },
    };
    for (const Case& c : cases) {
        catcher.opened.clear();
        newsfeed::detail::Row row("Title", "1:00", c.link, nullptr);
        newsfeed::detail::Picture picture(c.link, "B", QColor(), nullptr);
        EXPECT_EQ(row.toolTip().isEmpty(), !c.opens) << c.link.toStdString();
        EXPECT_EQ(row.cursor().shape(), c.opens ? Qt::PointingHandCursor : Qt::ArrowCursor);
        // The right click must do nothing. An allowed link is therefore expected exactly twice,
        // once from the row and once from the picture.
        for (QWidget* w : { static_cast<QWidget*>(&row), static_cast<QWidget*>(&picture) }) {
            // Neither widget is in a layout, so it gets a size that surely contains the click at
            // (5, 5).
            w->resize(200, 40);
            QTest::mouseClick(w, Qt::RightButton, {}, QPoint(5, 5));
            QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(5, 5));
        }
        EXPECT_EQ(catcher.opened, c.opens ? QStringList({ c.link, c.link }) : QStringList()) << c.link.toStdString();
    }
    // The catcher ends with this test, so the schemes are given back while it still exists.
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("http");
}

} // namespace

#include "NewsPanelTest.moc"
