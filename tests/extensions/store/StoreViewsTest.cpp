// "Get Extensions" over a window: the panel's geometry, the rail, the
// messages for each state of the list, the featured section and the
// progress routing, against a signed list on 127.0.0.1; the store cards'
// and featured banners' states and clicks; pictures of each.
#include "StoreViewFixture.h"

#include "extensions/store/StoreOverlay.h"
#include "ui/theme/BuiltInThemes.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiPrefs.h"

#include <QBuffer>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace storetest;

namespace {

/** A picture for an entry's thumbnail: a diagonal gradient with a band. */
QByteArray picturePng(const QColor& a, const QColor& b)
{
    QImage image(320, 200, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 320, 200);
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    p.fillRect(image.rect(), g);
    p.fillRect(QRect(0, 90, 320, 20), QColor(255, 255, 255, 90));
    // The painter has to let go of the image before it is encoded.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Adds a shown window for the overlay to lie on and a catalogue whose numbers the tests count on.
class StoreViews : public StoreViewFixture
{
protected:
    void SetUp() override
    {
        StoreViewFixture::SetUp();
        window.resize(1000, 700);
        window.show();
    }
    void TearDown() override
    {
        // A test may end with its overlay still open. It goes before the server and the theme
        // settings do; when none is open this deletes null, which does nothing.
        delete extstoreview::currentOverlay();
        StoreViewFixture::TearDown();
    }
    QJsonObject entry(const QString& id, const QString& name, const QString& tier, const QString& category,
                      bool featured, const QByteArray& thumbnail = {})
    {
        // Each entry points at the same theme archive whatever its category, since these tests
        // look at how entries are shown and do not install them.
        QJsonObject o = entryJson(id, name, "1.0", tier, "theme.mvpkg", theme);
        o.insert("category", category);
        o.insert("featured", featured);
        if (!thumbnail.isEmpty())
            o.insert("thumb", QString::fromLatin1(thumbnail.toBase64()));
        return o;
    }
    void serve(const QJsonArray& entries)
    {
        // The list is signed with the fixture's key, the one key the store accepts here. Call this
        // before the overlay is opened, so that the address is in place when the list is asked
        // for.
        pkgtest::writeFile(served + "/list.json", key.envelope(listPayload(entries)));
        qputenv("MORVELLAN_EXTENSIONS_URL", server->url("list.json").toUtf8());
    }
    QJsonArray catalogue()
    {
        // Later counts depend on this set: five entries, three of them featured, and two in
        // "tools", of which one is featured. "Mix Desk Layout" is featured without a picture.
        return { entry("com.test.theme", "Copper Evening", "reviewed", "themes", true,
                       picturePng(QColor(200, 110, 50), QColor(40, 20, 60))),
                 entry("com.test.mix", "Mix Desk Layout", "reviewed", "layouts", true),
                 entry("com.test.tool", "Chord Helper", "community", "tools", true,
                       picturePng(QColor(40, 160, 120), QColor(10, 30, 50))),
                 entry("com.test.panel", "Lyrics Page", "community", "panels", false),
                 entry("com.test.rack", "Rack Tidy", "community", "tools", false) };
    }
    /** The texts of the surface's labels, in order. */
    QStringList messages(extstoreview::StoreOverlay* o) const
    {
        // Labels waiting for deleteLater() are still children and would be reported next to the
        // new ones.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QStringList out;
        // Direct children only, so the texts inside cards and banners stay out of the result.
        for (QLabel* l : o->surface->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
            if (!l->text().isEmpty())
                out << l->text();
        return out;
    }
    /** Shows what the last rebuild made, then takes the pictures at ratio 1 and 2. */
    static void shoot(QWidget* o, const QString& name)
    {
        // Handling one event can post another, such as a layout request followed by a paint, so
        // several rounds are run.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        shootBoth(o, name);
    }
    QWidget window;
};

} // namespace

// Checks the panel against fixed rectangles. At 1000x700 it keeps 40 pixels on each side and takes
// 700 - 70 = 630 in height. At 1800x1100 it stops at 1540x860 and is centred: (1800 - 1540) / 2 =
// 130 and (1100 - 860) / 2 = 120. The slide offset moves only the top and loses its fraction, so
// 36 + 3.4 gives 39.
TEST_F(StoreViews, thePanelIsPlacedForTheWindowAndItsSlideOffset)
{
    extstore::Store store(&window);
    struct Case
    {
        QSize window;
        double offset;
        QRect panel;
    };
    const QList<Case> cases {
        { { 1000, 700 }, 0.0, { 40, 36, 920, 630 } },
        { { 1000, 700 }, 3.4, { 40, 39, 920, 630 } },
        { { 1800, 1100 }, 0.0, { 130, 120, 1540, 860 } },
        { { 1800, 1100 }, 10.0, { 130, 130, 1540, 860 } },
        { { 640, 400 }, 0.0, { 40, 36, 560, 330 } },
    };
    for (const Case& c : cases) {
        extstoreview::StoreOverlay overlay(nullptr, &store);
        overlay.resize(c.window);
        overlay.slideOffset = c.offset;
        // The offset is a plain field, so the children have to be placed again after it is set.
        overlay.placeChildren();
        EXPECT_EQ(overlay.panelRect(), c.panel) << c.window.width();
        EXPECT_EQ(overlay.rail->geometry(), QRect(c.panel.left() + 1, c.panel.top() + 65, 219, c.panel.height() - 106));
        EXPECT_EQ(overlay.scroll->geometry().left(), c.panel.left() + 221);
        // Across a 920 wide panel this adds up as 1 + 219 for the rail, 1 between, 698 for the
        // scroll area and 1 at the right edge.
        EXPECT_EQ(overlay.scroll->width(), c.panel.width() - 222);
        EXPECT_EQ(overlay.search->geometry().top(), c.panel.top() + 14);
        EXPECT_EQ(overlay.search->geometry().left(), c.panel.left() + 222);
        overlay.toggleLinkRow();
        // The link row pushes the rail down by 50 pixels, from 65 to 115 below the panel's top.
        EXPECT_EQ(overlay.rail->geometry().top(), c.panel.top() + 115);
        EXPECT_EQ(overlay.linkField->geometry().top(), c.panel.top() + 72);
        // QRect::right() is the last pixel inside the rectangle, so 11 here means a gap of 10
        // pixels.
        EXPECT_EQ(overlay.linkField->geometry().right() + 11, overlay.installButton->geometry().left());
    }
}

TEST_F(StoreViews, columnsFollowTheViewportAndRailRowsAre34Apart)
{
    extstore::Store store(&window);
    extstoreview::StoreOverlay overlay(nullptr, &store);
    overlay.resize(1000, 700);
    overlay.show();
    // A scroll bar would take width from the viewport and shift the column limits tested below.
    overlay.scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // From 658 on, each 314 pixels more bring one more column, up to five at 1600. A narrow 300
    // still gets two, and 3000 still gets five.
    for (const auto& [width, columns] : QList<std::pair<int, int>> { { 300, 2 }, { 658, 2 }, { 972, 3 },
                                                                    { 1286, 4 }, { 1600, 5 }, { 2000, 5 }, { 3000, 5 } }) {
        overlay.scroll->resize(width, 400);
        EXPECT_EQ(overlay.columnCount(), columns) << width;
    }
    overlay.rebuild();
    const extstoreview::Rail& rail = *overlay.rail;
    ASSERT_EQ(rail.categories.size(), 7);
    // Rows start at 14 and are 34 apart, so 48 is the first point of row 1 and 14 + 34 * 7 = 252
    // lies below the last of the seven.
    for (const auto& [y, row] : QList<std::pair<double, int>> { { 13.9, -1 }, { 14, 0 }, { 47.9, 0 }, { 48, 1 },
                                                               { 14 + 34 * 6 + 33, 6 }, { 14 + 34 * 7, -1 } })
        EXPECT_EQ(rail.rowAt(QPointF(30, y)), row) << y;
    // Row 2 starts at 14 + 2 * 34 = 82. The drawn row is 32 high, yet rowAt() counts the 2 pixels
    // beneath it as part of the row.
    EXPECT_EQ(extstoreview::Rail::rowRect(2, 219), QRect(10, 82, 199, 32));
}

// Walks one overlay through loading, loaded, searched, filtered, empty and failed, then back to
// loaded through the button. The steps build on each other: the search is cleared before the rail
// is used, and the store's fields are changed by hand before a rebuild.
TEST_F(StoreViews, theSurfaceSaysWhatTheListIsDoing)
{
    serve(catalogue());
    extstore::Store store(&window);
    extstoreview::StoreOverlay* overlay = extstoreview::openStore(&window, &store);
    ASSERT_TRUE(overlay);
    store.changed = [overlay] { overlay->listChanged(); };
    // No network event has been handled yet, so the loading message is certain to be the one
    // showing.
    EXPECT_EQ(messages(overlay), QStringList { "Asking for the list..." });
    ASSERT_TRUE(waitFor([&] { return store.loaded; }));
    QApplication::processEvents();
    // Featured entries get a card as well as a banner, so all five have cards.
    EXPECT_EQ(overlay->cards.size(), 5);
    EXPECT_EQ(overlay->banners.size(), 3);
    EXPECT_EQ(overlay->rail->categories[5].count, -1);
    shoot(overlay, "store-overlay-1000x700.png");

    // A search word hides the featured part, in All too.
    overlay->search->setText("helper");
    // "Chord Helper" is featured itself, so no banners means that a search hides the section
    // instead of filtering it.
    EXPECT_TRUE(overlay->banners.isEmpty());
    ASSERT_EQ(overlay->cards.size(), 1);
    EXPECT_EQ(overlay->cards.first()->entry.id, "com.test.tool");
    // entryJson() also puts the word into the author, "Test Maker". Neither is in capitals, so
    // five hits show that case is ignored.
    overlay->search->setText("MAKER"); // the owner of every source
    EXPECT_EQ(overlay->cards.size(), 5);
    overlay->search->setText("nothing like it");
    EXPECT_EQ(messages(overlay), QStringList { "Nothing here matches. Try All, or another word." });
    overlay->search->clear();

    // The rail: Installed with nothing installed shows no count and the same message.
    overlay->rail->onPick(overlay->rail->categories[5]);
    EXPECT_EQ(overlay->rail->currentKey, "installed");
    EXPECT_EQ(messages(overlay), QStringList { "Nothing here matches. Try All, or another word." });
    overlay->rail->onPick(overlay->rail->categories[4]);
    EXPECT_EQ(overlay->cards.size(), 2);
    // One of the two tools is featured, yet a category other than All shows no banners.
    EXPECT_TRUE(overlay->banners.isEmpty());

    // An empty list and a failed one.
    store.entries.clear();
    // The entries were cleared behind the overlay's back, without a call to changed, so it has to
    // be told to build again.
    overlay->rebuild();
    overlay->rail->onPick(overlay->rail->categories[0]);
    // An empty list has its own message, different from the one for a search or category without
    // matches.
    EXPECT_EQ(messages(overlay), QStringList { "Nothing on the shelf yet." });
    store.error = "the extension list could not be trusted: its signature is not valid";
    overlay->rebuild();
    // The error comes before the empty-list message, and the overlay adds the opening words and
    // the full stop, which store.error does not have.
    EXPECT_EQ(messages(overlay),
              QStringList { "The list could not be loaded: the extension list could not be trusted: its signature is not "
                            "valid." });
    shoot(overlay, "ext-store-error.png");
    QPushButton* retry = overlay->surface->findChild<QPushButton*>();
    ASSERT_TRUE(retry);
    EXPECT_EQ(retry->text(), "Try Again");
    QTest::mouseClick(retry, Qt::LeftButton);
    // loaded was already true from the first fetch, so the wait also asks for a cleared error and
    // no reply still under way.
    ASSERT_TRUE(waitFor([&] { return store.loaded && store.error.isEmpty() && !store.listReply; }));
    overlay->rebuild();
    EXPECT_EQ(overlay->cards.size(), 5);
}

// The window is resized before the overlay is opened, so the overlay is built at the wide size
// from the start.
TEST_F(StoreViews, aWideWindowGetsMoreColumnsAndTheBackdropClickCloses)
{
    serve(catalogue());
    window.resize(1800, 1100);
    extstore::Store store(&window);
    extstoreview::StoreOverlay* overlay = extstoreview::openStore(&window, &store);
    ASSERT_TRUE(overlay);
    EXPECT_EQ(extstoreview::openStore(&window, &store), nullptr); // one at a time
    store.changed = [overlay] { overlay->listChanged(); };
    ASSERT_TRUE(waitFor([&] { return store.loaded; }));
    QApplication::processEvents();
    EXPECT_EQ(overlay->geometry(), window.rect());
    // The panel is 1540 wide, which leaves 1318 for the scroll area: more than the 1286 that gives
    // four columns, less than the 1600 that gives five.
    EXPECT_EQ(overlay->columns, 4);
    shoot(overlay, "store-overlay-1800x1100.png");

    // The overlay deletes itself after closing, so the test watches it through a QPointer and does
    // not touch the raw pointer afterwards.
    QPointer<extstoreview::StoreOverlay> guard(overlay);
    bool closed = false;
    overlay->onClosed = [&] { closed = true; };
    // The rail's rows end at 252, so this click hits its blank part. It must neither pick a
    // category nor close the overlay.
    QTest::mouseClick(overlay->rail, Qt::LeftButton, {}, QPoint(100, 400));
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(600, 700)); // inside the panel
    EXPECT_FALSE(overlay->closing);
    // The panel starts at (130, 120), so this point is on the backdrop.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(60, 40));
    EXPECT_TRUE(overlay->closing);
    // Closing only begins with the click. The overlay goes away later, once waitFor() has handled
    // the events and the deferred delete.
    ASSERT_TRUE(waitFor([&] { return guard.isNull(); }));
    EXPECT_TRUE(closed);
    EXPECT_EQ(extstoreview::currentOverlay(), nullptr);
}

// Fills the store by hand, with loaded set, so that no server is needed. The overlay is declared
// after the store and is therefore destroyed before it.
TEST_F(StoreViews, progressReachesTheBannerAndTheCardsOfItsEntryOnly)
{
    extstore::Store store(&window);
    store.loaded = true;
    extcat::Entry a;
    a.id = "com.test.a";
    a.name = "Alpha";
    a.featured = true;
    extcat::Entry b = a;
    b.id = "com.test.b";
    b.name = "Beta";
    b.featured = false;
    extcat::Entry c = b;
    c.id = "com.test.c";
    c.name = "Gamma";
    store.entries = { a, b, c };
    extstoreview::StoreOverlay overlay(&window, &store);
    overlay.rebuild();
    // Stops here if the banner is missing, because the next lines use the pointer.
    ASSERT_TRUE(overlay.banners.value("com.test.a"));
    overlay.downloadProgress("com.test.a", 0.5);
    EXPECT_DOUBLE_EQ(overlay.banners.value("com.test.a")->progress, 0.5);
    // A progress of -1 means no download, and the cards of the other entries must keep it.
    for (const auto& card : overlay.cards)
        EXPECT_DOUBLE_EQ(card->progress, card->entry.id == "com.test.a" ? 0.5 : -1.0);
    overlay.downloadProgress("com.test.unknown", 0.7);
    for (const auto& card : overlay.cards)
        EXPECT_NE(card->progress, 0.7);
    // "link" takes the place of an entry id for an install from the link field. The percentage is
    // cut, not rounded: 0.426 shows as 42%.
    overlay.downloadProgress("link", 0.426);
    EXPECT_EQ(overlay.status, "Getting it from GitHub... 42%");
    EXPECT_FALSE(overlay.installButton->isEnabled());
    // A fresh Outcome is neither installed nor declined, so together with an error text it reads
    // as a failure and is shown as a warning.
    extstore::Outcome failed;
    failed.error = "the archive does not match the list";
    overlay.installFinished("com.test.b", failed);
    EXPECT_TRUE(overlay.installButton->isEnabled());
    EXPECT_EQ(overlay.status, "Not installed: the archive does not match the list");
    EXPECT_TRUE(overlay.warning);
}

// Covers both inputs of the button: the state and the progress. A progress of 0 or more wins over
// the state, so state 1 at 0.5 reads "50%" instead of "Installed". 0.999 shows as "99%", since the
// fraction is dropped, and an unknown state such as 7 gives an empty label that does nothing.
TEST(StoreCards, theButtonSaysWhatAClickDoesAndOnlyGetAndUpdateAct)
{
    theme::applyBuiltInTheme(1);
    extcat::Entry e;
    e.id = "com.test.card";
    e.name = "Copper Evening";
    e.source = "maker/copper@v1";
    e.community = true;
    struct Case
    {
        int state;
        double progress;
        QString label;
        bool acts;
    };
    const QList<Case> cases { { 0, -1, "Get", true },
                              { 1, -1, "Installed", false },
                              { 2, -1, "Update", true },
                              { 3, -1, "Needs a newer Morvellan", false },
                              { 1, 0.5, "50%", false },
                              { 0, 0.999, "99%", false },
                              { 7, -1, "", false } };
    QWidget strip;
    // Cards are 180 wide with 10 between them, so the strip shows the first five. The sixth starts
    // at 955, past its edge, and is clicked but not in the picture.
    strip.resize(5 * 190, 152);
    int x = 5;
    for (const Case& c : cases) {
        auto* card = new extshelf::Card(e, &strip);
        card->state = c.state;
        card->progress = c.progress;
        soundpacks::placeholderColors(e.name, card->placeholder1, card->placeholder2);
        card->setGeometry(x, 5, 180, 142);
        x += 190;
        int clicks = 0;
        // Holds a reference to a counter that lives for one pass of the loop, so it is cleared
        // before the pass ends. The cards themselves live on in the strip.
        card->onClick = [&] { ++clicks; };
        EXPECT_EQ(card->buttonText(), c.label) << c.state;
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(90, 70));
        EXPECT_EQ(clicks, c.acts ? 1 : 0) << c.state << " " << c.progress;
        // A press elsewhere that ends on the card does not act.
        QTest::mouseRelease(card, Qt::LeftButton, {}, QPoint(90, 70));
        // The release came without a press on the card, so the count must be the same as before.
        EXPECT_EQ(clicks, c.acts ? 1 : 0);
        card->onClick = {};
        if (c.state == 7)
            delete card;
    }
    shootBoth(&strip, "store-cards-states.png");
    extshelf::Card card(e);
    // The owner is the part of the source before the slash, "maker" from "maker/copper@v1". It is
    // shown for community entries only, as the next check confirms.
    EXPECT_EQ(card.subtitle(), QString("by maker  ") + QChar(0x00B7) + "  A theme, layout or other data");
    e.community = false;
    e.code = true;
    EXPECT_EQ(extshelf::Card(e).subtitle(), "Runs a script");
    const QColor mixed = extshelf::mixColor(QColor(0, 0, 0, 10), QColor(200, 100, 50, 20), 0.5);
    // Halfway between 0 and 200, 100 and 50 is 100, 50 and 25. The alphas of 10 and 20 play no
    // part; the result is opaque.
    EXPECT_EQ(mixed, QColor(100, 50, 25, 255));
}

// A banner follows the same rule as a card: states 0 and 2 act, states 1 and 3 do not, and a
// running download blocks a state that would act. The second half checks which part of a tall
// picture is shown.
TEST(StoreCards, anInstalledBannerIgnoresClicksAndThemePicturesAreCroppedFromTheTop)
{
    theme::applyBuiltInTheme(1);
    extcat::Entry e;
    e.id = "com.test.banner";
    e.name = "Copper Evening";
    e.blurb = "Warm copper over deep violet, for late sessions.";
    e.category = "themes";
    e.community = false;
    QWidget host;
    host.resize(900, 420);
    auto* big = new extstoreview::Feature(e, true, &host);
    big->setGeometry(10, 10, 880, 250);
    big->colorA = QColor(120, 60, 30);
    big->colorB = QColor(30, 20, 60);
    big->image = QImage::fromData(picturePng(QColor(200, 110, 50), QColor(40, 20, 60)));
    int runs = 0;
    big->action = [&] { ++runs; };
    for (const auto& [state, progress, acts] : QList<std::tuple<int, double, bool>> {
             { 1, -1, false }, { 3, -1, false }, { 2, 0.3, false }, { 0, -1, true }, { 2, -1, true } }) {
        big->state = state;
        big->progress = progress;
        // The counter runs on through the loop, so each case compares it with its value just
        // before the click.
        const int before = runs;
        QTest::mouseClick(big, Qt::LeftButton, {}, QPoint(60, 200));
        EXPECT_EQ(runs - before, acts ? 1 : 0) << state;
    }
    big->state = 1;
    big->progress = -1;
    EXPECT_EQ(big->buttonText(), "Installed");
    // Centring would start at (600 - 250) / 2 = 175, but a picture in "themes" is shown from its
    // top.
    EXPECT_EQ(big->cropTop(600, 250, 250), 0);
    extcat::Entry tool = e;
    tool.category = "tools";
    tool.community = true;
    tool.source = "maker/chords";
    tool.name = "Chord Helper";
    auto* small = new extstoreview::Feature(tool, false, &host);
    small->setGeometry(10, 270, 300, 140);
    small->colorA = QColor(30, 120, 90);
    small->colorB = QColor(10, 30, 50);
    small->image = QImage::fromData(picturePng(QColor(40, 160, 120), QColor(10, 30, 50)));
    // Other categories are centred on the third number: (600 - 106) / 2 = 247.
    EXPECT_EQ(small->cropTop(600, 140, 106), 247);
    // Starting at 247 would need 247 + 560 = 807 rows of a picture that has 600, so the start is
    // held at 600 - 560 = 40.
    EXPECT_EQ(small->cropTop(600, 560, 106), 40); // kept inside the picture
    // A picture shorter than the banner starts at 0, never at a negative row.
    EXPECT_EQ(small->cropTop(100, 140, 106), 0);
    auto* downloading = new extstoreview::Feature(tool, false, &host);
    downloading->setGeometry(320, 270, 300, 140);
    downloading->colorA = QColor(60, 60, 120);
    downloading->colorB = QColor(20, 20, 40);
    // No image is set on this banner, so the saved picture also shows one drawn from its two
    // colours during a download.
    downloading->progress = 0.6;
    host.grab().save(artefact("featured-banner.png"));
}

TEST_F(StoreViews, escapeClosesTheLinkRowFirstAndResizesRebuildOnce)
{
    extstore::Store store(&window);
    store.loaded = true;
    extstoreview::StoreOverlay* overlay = extstoreview::openStore(&window, &store);
    ASSERT_TRUE(overlay);
    QPointer<extstoreview::StoreOverlay> guard(overlay);
    int closed = 0;
    overlay->onClosed = [&] { ++closed; };
    EXPECT_TRUE(overlay->property("morvellanKeepsFunctionKeys").toBool());
    QTest::mouseClick(overlay->linkToggle, Qt::LeftButton);
    ASSERT_TRUE(overlay->linkRowShown);
    // isVisibleTo() asks whether the field would show if the overlay did, so the answer does not
    // hang on the overlay itself being on screen.
    EXPECT_TRUE(overlay->linkField->isVisibleTo(overlay));
    overlay->linkField->setText("maker/tool");
    shoot(overlay, "store-link-row.png");
    QTest::keyClick(overlay->linkField, Qt::Key_Escape);
    EXPECT_FALSE(overlay->linkRowShown);
    EXPECT_FALSE(overlay->linkField->isVisibleTo(overlay));
    EXPECT_FALSE(overlay->closing) << "the first Escape only closes the link row";
    // With the row gone the rail is back at 65; it was at 115 while the row was shown.
    EXPECT_EQ(overlay->rail->geometry().top(), overlay->panelRect().top() + 65);

    // A viewport resize posts one rebuild however many resizes come before it runs.
    QApplication::processEvents();
    // Read after pending events have run, so that rebuilds left over from opening and the link row
    // are not counted.
    const int start = overlay->rebuildCount;
    for (int w : { 1100, 1150, 1200 })
        window.resize(w, 700);
    // A resize must only post the rebuild. If it ran at once, dragging a window edge would rebuild
    // the cards at each step.
    EXPECT_EQ(overlay->rebuildCount, start);
    QApplication::processEvents();
    EXPECT_EQ(overlay->rebuildCount, start + 1);
    // Only the height changes, which moves no card to another column, so nothing is rebuilt.
    window.resize(1200, 720); // same width and columns
    QApplication::processEvents();
    EXPECT_EQ(overlay->rebuildCount, start + 1);

    // The link row is closed by now, so the first Escape starts closing the overlay and the second
    // arrives while that is under way.
    QTest::keyClick(overlay->search, Qt::Key_Escape);
    QTest::keyClick(overlay->search, Qt::Key_Escape);
    EXPECT_TRUE(overlay->closing);
    ASSERT_TRUE(waitFor([&] { return guard.isNull(); }));
    // Handles what is still queued, so that a second onClosed call would be seen by the count
    // below.
    QApplication::processEvents();
    EXPECT_EQ(closed, 1) << "two Escapes close once";
}

// Runs finished installs through one overlay and checks the status text, the warning flag and the
// link row. The row closes, and its text is cleared, only when the install came from "link" and
// succeeded. After a refusal or an error the text stays, so the user can correct it or try again.
TEST_F(StoreViews, finishedInstallsSayWhereTheSwitchesAreAndCloseTheLinkRow)
{
    extstore::Store store(&window);
    store.loaded = true;
    extcat::Entry newer;
    newer.id = "com.test.newer";
    newer.name = "Newer";
    newer.version = "1.0";
    // State 3 below depends on this being higher than the build the tests run as.
    newer.minBuild = 23;
    store.entries = { newer };
    extstoreview::StoreOverlay overlay(&window, &store);
    overlay.resize(1000, 700);
    overlay.show();
    overlay.rebuild();
    ASSERT_EQ(overlay.cards.size(), 1);
    EXPECT_EQ(overlay.cards[0]->state, 3);
    EXPECT_EQ(overlay.cards[0]->buttonText(), "Needs a newer Morvellan");
    // The card offers nothing to click in this state, so it keeps the plain arrow.
    EXPECT_EQ(overlay.cards[0]->cursor().shape(), Qt::ArrowCursor);

    struct Case
    {
        extstore::Outcome outcome;
        QString source;
        QString status;
        bool warning;
        bool linkRowAfter;
    };
    auto outcome = [](bool ok, bool declined, bool updated, const QString& name, const QString& error,
                      const QString& scriptError) {
        extstore::Outcome o;
        o.installed = ok;
        o.declined = declined;
        o.updated = updated;
        o.name = name;
        o.error = error;
        o.scriptError = scriptError;
        return o;
    };
    // The second case has no name, so the status falls back to the id. Declining is the user's own
    // choice and gives no warning, while a script that did not start gives one although the
    // package is installed.
    const QList<Case> cases {
        { outcome(true, false, false, "Copper", {}, {}), "com.test.copper",
          "Copper is installed. Settings > Packages has its switches.", false, true },
        { outcome(true, false, true, "", {}, {}), "com.test.copper", "com.test.copper is updated.", false, true },
        { outcome(false, true, false, "Copper", {}, {}), "link", "Copper was not installed.", false, true },
        { outcome(true, false, false, "Tool", {}, "boom"), "link", "Tool is installed, but its script did not start: boom",
          true, false },
        { outcome(false, false, false, "", "GitHub has no release for maker/tool.", {}), "link",
          "Not installed: GitHub has no release for maker/tool.", true, true },
    };
    for (const Case& c : cases) {
        // A case may have closed the row, as the fourth does, so it is opened again before the
        // next one.
        if (!overlay.linkRowShown)
            overlay.toggleLinkRow();
        overlay.linkField->setText("maker/tool");
        overlay.installFinished(c.source, c.outcome);
        EXPECT_EQ(overlay.status, c.status);
        EXPECT_EQ(overlay.warning, c.warning) << c.status.toStdString();
        EXPECT_EQ(overlay.linkRowShown, c.linkRowAfter) << c.status.toStdString();
        EXPECT_EQ(overlay.linkField->text().isEmpty(), !c.linkRowAfter) << c.status.toStdString();
    }
}

// Calls the static picker directly with made-up entries, so neither a store nor an overlay is
// needed. The entry ids double as names, which lets the results be compared as short lists.
TEST(StoreFeatured, picksGoByRankThenTierUpToThree)
{
    auto entry = [](const QString& id, bool community, bool featured, int rank, bool thumb) {
        extcat::Entry e;
        e.id = id;
        e.name = id;
        e.community = community;
        e.featured = featured;
        e.featuredRank = rank;
        if (thumb)
            e.thumb = "png";
        return e;
    };
    auto ids = [](const QList<extcat::Entry>& list) {
        QStringList out;
        for (const extcat::Entry& e : list)
            out << e.id;
        return out;
    };
    using Picks = extstoreview::StoreOverlay;
    // With nothing featured and no community entry, reviewed ones fill all three places in list
    // order.
    EXPECT_EQ(ids(Picks::featuredPicks({ entry("a", false, false, 0, false), entry("b", false, false, 0, false),
                                         entry("c", false, false, 0, false) })),
              (QStringList { "a", "b", "c" }));
    // "five" leads although it is a community entry, because rank 5 comes before 1000. "t" and
    // "plain" share a rank, and the picture puts "t" first. "x" is not featured, so its rank of 0
    // does not help it.
    EXPECT_EQ(ids(Picks::featuredPicks({ entry("t", false, true, 1000, true), entry("five", true, true, 5, true),
                                         entry("plain", false, true, 1000, false), entry("x", false, false, 0, false) })),
              (QStringList { "five", "t", "plain" }))
        << "ranked pictures first, then featured ones without a picture";
    // The last place goes to the community entry even though a third reviewed one comes earlier in
    // the list.
    EXPECT_EQ(ids(Picks::featuredPicks({ entry("r1", false, false, 0, false), entry("r2", false, false, 0, false),
                                         entry("r3", false, false, 0, false), entry("c1", true, false, 0, false) })),
              (QStringList { "r1", "r2", "c1" }))
        << "two reviewed, then a community entry";
    // Fewer than three entries give a shorter result; nothing is repeated to fill the places.
    EXPECT_EQ(Picks::featuredPicks({ entry("a", false, false, 0, false), entry("b", true, false, 0, false) }).size(), 2);
}
