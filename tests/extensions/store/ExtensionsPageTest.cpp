// The start screen's Extensions page: the store grid's filter and order and
// its empty texts, the routing of download progress, removing the active
// theme, and the page on a real start screen against a signed list on
// 127.0.0.1, with a picture.
#include "StoreViewFixture.h"

#include "extensions/store/ExtensionsPage.h"
#include "ui/startscreen/MorvellanDashboard.h"
#include "ui/startscreen/ThemeSwitch.h"
#include "ui/theme/BuiltInThemes.h"
#include "ui/theme/UiPrefs.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

using namespace storetest;

namespace {

// Checks the Extensions page at two levels. Three tests drive a StorePage directly, handing it a
// store, a theme switch or answers to its questions as lambdas; the fourth lets a
// MorvellanDashboard supply the page and load a signed list from the fixture's server. The direct
// tests write plain fields and then call rebuildGrid() or refreshInstalled(), since a field write
// redraws nothing. The helpers read the outcome back from the widgets, the messages from labels
// and the card order from layout positions. Package scans, settings and start screen hooks are
// shared state, so they must be set before the page reads them.
extcat::Entry entry(const QString& id, const QString& name, int tier, const QString& category,
                    const QString& source = {}, const QString& author = {}, const QString& blurb = {})
{
    extcat::Entry e;
    e.id = id;
    e.name = name;
    // Fixed on purpose: a test that needs a newer offer raises the version on the finished entry.
    e.version = "1.0";
    // Tier 0 is a reviewed entry, and a different number makes it a community one.
    e.community = tier != 0;
    e.category = category;
    e.source = source;
    e.author = author;
    e.blurb = blurb;
    return e;
}

/** The texts of the grid's message boxes. */
QStringList gridMessages(const extpage::StorePage& page)
{
    // Delivers pending deferred deletes first. Without this, labels that an earlier rebuild had
    // queued with deleteLater() would still be children of the host and would be counted as
    // current messages.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList out;
    for (QLabel* l : page.gridHost->findChildren<QLabel*>())
        if (!l->text().isEmpty())
            out << l->text();
    return out;
}

// Gives the ids in reading order. The table's own order says nothing about the screen, so the
// place of each card is taken from the grid layout.
QStringList cardIds(const extpage::StorePage& page)
{
    QList<std::pair<int, QString>> placed;
    for (auto it = page.cardTable.begin(); it != page.cardTable.end(); ++it) {
        int row = 0, column = 0, rs = 0, cs = 0;
        page.grid->getItemPosition(page.grid->indexOf(it.value().data()), &row, &column, &rs, &cs);
        // Row and column become one sort key, so row 1, column 2 gives 12 and comes after row 0,
        // column 3. This holds while the grid has fewer than ten columns.
        placed.append({ row * 10 + column, it.key() });
    }
    std::sort(placed.begin(), placed.end());
    QStringList ids;
    for (const auto& p : placed)
        ids << p.second;
    return ids;
}

class ExtensionsPage : public StoreViewFixture
{
protected:
    void TearDown() override
    {
        // The hooks outlive a single test, so they are emptied here, before the base fixture takes
        // its own parts down.
        startstore::hooks() = {};
        StoreViewFixture::TearDown();
    }
};

} // namespace

TEST_F(ExtensionsPage, theGridShowsWhatTheKindAndSearchLetThroughReviewedFirst)
{
    // Declared before the store, which keeps a pointer's worth of trust in it: locals go in
    // reverse order, so the owner outlives the store.
    QObject owner;
    extstore::Store store(&owner);
    // Marks the list as answered, so an empty grid means an empty Store and not one that is still
    // loading.
    store.loaded = true;
    extpage::StorePage page;
    page.currentStore = [&] { return &store; };
    page.resize(1080, 660);
    page.show();

    page.rebuildGrid();
    EXPECT_EQ(gridMessages(page), QStringList { "Nothing in the Store yet. What people share will show up here." });
    // A search does not turn the empty Store's text into "Nothing matches.", because there was
    // nothing to filter.
    page.search->setText("dusk");
    EXPECT_EQ(gridMessages(page), QStringList { "Nothing in the Store yet. What people share will show up here." });
    page.search->clear();

    // Reviewed and community entries alternate here, so the expected order can only come from
    // sorting. It is not by name either: "Mix Desk" stays ahead of "Chords".
    store.entries = { entry("c.dusk", "Dusk", 1, "themes", "Nightowl/dusk@v2"),
                      entry("r.mix", "Mix Desk", 0, "layouts", "", "Studio People"),
                      entry("c.slash", "Slash", 1, "tools", "/nightowl"),
                      entry("r.tool", "Chords", 0, "tools", "", "", "Chords under your fingers") };
    struct Case
    {
        QString kind, search;
        QStringList ids;
    };
    // Kind and search must both let an entry through: "themes" with "chords" is empty because
    // Chords is a tool. Blanks count as no search, and case is ignored. "people" is found in an
    // author and "fingers" in a blurb.
    const QList<Case> cases {
        { "all", "", { "r.mix", "r.tool", "c.dusk", "c.slash" } },
        { "all", "   ", { "r.mix", "r.tool", "c.dusk", "c.slash" } },
        { "all", "NIGHTOWL", { "c.dusk" } }, // the owner; "/nightowl" has none
        { "all", "people", { "r.mix" } },
        { "all", "fingers", { "r.tool" } },
        { "tools", "", { "r.tool", "c.slash" } },
        { "themes", "chords", {} },
        { "panels", "", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.kind + "/" + c.search).toStdString());
        page.kind = c.kind;
        page.search->setText(c.search);
        // Needed in spite of setText(): writing kind sends no signal, and setting a search text
        // that is already there sends none either, as in the first case.
        page.rebuildGrid();
        EXPECT_EQ(cardIds(page), c.ids);
        if (c.ids.isEmpty()) {
            EXPECT_EQ(gridMessages(page), QStringList { "Nothing matches." });
        }
    }
    page.kind = "all";
    page.search->clear();

    // A reviewed entry that is installed and current still comes before a community one.
    Packages::Package installed;
    installed.id = "r.mix";
    // The same version as the entry in the list, so the package counts as current and no update is
    // due.
    installed.version = "1.0";
    installed.valid = installed.compatible = installed.enabled = true;
    // The package is captured by value, so the hook does not depend on this local staying alive.
    Packages::scanHook() = [installed] { return Packages::PackageList { installed }; };
    page.rebuildGrid();
    // Being installed moves r.mix behind r.tool, to the end of the reviewed group, but not behind
    // the community cards.
    EXPECT_EQ(cardIds(page), (QStringList { "r.tool", "r.mix", "c.dusk", "c.slash" }));
    // State 1 is the installed and current card; a card that can still be installed has state 0.
    EXPECT_EQ(page.cardTable.value("r.mix")->state, 1);
    EXPECT_EQ(page.cardTable.value("r.mix")->cursor().shape(), Qt::ArrowCursor);

    // A single card takes one column's width: every column has the same stretch.
    page.search->setText("fingers");
    for (int c = 0; c < page.columnCount(); ++c)
        EXPECT_EQ(page.grid->columnStretch(c), 1);

    // The entries are still in the store, so the waiting text has to win over them.
    store.loaded = false;
    page.rebuildGrid();
    EXPECT_EQ(gridMessages(page), QStringList { "Asking the Store..." });
    store.loaded = true;
    // Written without a full stop, which the page adds after the reason. The error also wins over
    // the entries that are still there.
    store.error = "Morvellan could not reach it";
    page.rebuildGrid();
    EXPECT_EQ(gridMessages(page), QStringList { "The Store could not be loaded: Morvellan could not reach it." });
    EXPECT_TRUE(page.gridHost->findChild<QPushButton*>());
    // A page without a store is allowed and has its own text.
    page.currentStore = [] { return nullptr; };
    page.rebuildGrid();
    EXPECT_EQ(gridMessages(page), QStringList { "The Store is not available here." });
    // gridMessages() has just delivered the deferred deletes, so the button of the error face
    // cannot be mistaken for a current one.
    EXPECT_FALSE(page.gridHost->findChild<QPushButton*>(QString(), Qt::FindDirectChildrenOnly));
}

TEST_F(ExtensionsPage, progressForTheLinkOnlyTouchesTheNoteAndAnEntrysReachesCardAndRow)
{
    // Installs the fixture's theme for real, so that the page gets both an installed row and a
    // Store card for the same id.
    extstore::installArchive(theme.path, extstore::Expect {}, {});
    QObject owner;
    extstore::Store store(&owner);
    store.loaded = true;
    store.entries = { entry("com.test.theme", "Theme", 0, "themes") };
    // Raised above the installed version, which is what makes the row offer an update.
    store.entries[0].version = "2.0";
    extpage::StorePage page;
    page.currentStore = [&] { return &store; };
    page.resize(1080, 660);
    page.refreshInstalled();
    page.rebuildGrid();
    ASSERT_TRUE(page.cardTable.value("com.test.theme"));
    ASSERT_EQ(page.rows.size(), 1);
    EXPECT_TRUE(page.rows.first()->item.updateOffered);

    // "link" is the id of a download from a pasted link and matches no card or row. The percentage
    // is cut and not rounded: 0.377 gives 37%.
    page.downloadProgress("link", 0.377);
    EXPECT_EQ(page.noteText, "Getting it from GitHub... 37%");
    EXPECT_FALSE(page.githubInstall->isEnabled());
    // -1 means that no download is running, which keeps it apart from one that stands at 0.
    EXPECT_DOUBLE_EQ(page.cardTable.value("com.test.theme")->progress, -1.0);
    EXPECT_DOUBLE_EQ(page.rows.first()->progress, -1.0);
    page.downloadProgress("com.test.theme", 0.25);
    EXPECT_DOUBLE_EQ(page.cardTable.value("com.test.theme")->progress, 0.25);
    EXPECT_DOUBLE_EQ(page.rows.first()->progress, 0.25);

    // An empty note falls back to the standing sentence, while the problem flag is still taken
    // over.
    page.setNote("", true);
    EXPECT_EQ(page.note->text(), "Everything that runs code asks before it is installed.");
    EXPECT_TRUE(page.note->property("problem").toBool());
    // isVisibleTo() asks whether the row would show if the page did. The page is not shown in this
    // test, so isVisible() would be false in both states.
    EXPECT_FALSE(page.githubRow->isVisibleTo(&page));
    page.dropBox->onClick();
    EXPECT_TRUE(page.githubRow->isVisibleTo(&page));
    page.dropBox->onClick();
    EXPECT_FALSE(page.githubRow->isVisibleTo(&page));
}

TEST_F(ExtensionsPage, removingTheActiveThemeSwitchesToTheDefaultBeforeTheListIsRebuilt)
{
    const extstore::Outcome put = extstore::installArchive(theme.path, extstore::Expect {}, {});
    ASSERT_TRUE(put.installed) << put.error.toStdString();
    // Written before refreshInstalled(), which is when the row learns that its theme is the active
    // one.
    app::openSettings()->setValue("packages/activeTheme", "com.test.theme");
    extpage::StorePage page;
    QStringList applied;
    int rowsWhenApplied = -1;
    page.applyTheme = [&](const QString& id) {
        applied << id;
        // Records how many rows exist at the moment of the switch. One row proves that the list
        // had not been rebuilt yet.
        rowsWhenApplied = int(page.rows.size());
        return true;
    };
    page.refreshInstalled();
    ASSERT_EQ(page.rows.size(), 1);
    // A copy, because the removal empties the rows and the item's name is still needed for the
    // checks after it.
    const extpage::Item item = page.rows.first()->item;
    EXPECT_TRUE(item.active);
    EXPECT_TRUE(item.removable);
    EXPECT_TRUE(item.shareable);
    QStringList offered;
    // Takes the place of running the menu: it notes the entries without separators and returns the
    // text of the chosen one.
    page.menuRunner = [&](QMenu& menu, const QPoint&) {
        for (QAction* a : menu.actions())
            if (!a->isSeparator())
                offered << a->text();
        return QStringLiteral("Remove...");
    };
    QString asked;
    page.removeAsker = [&](QWidget*, const QString& name) {
        asked = name;
        return true;
    };
    page.showRowMenu(item, QPoint(10, 10));
    EXPECT_EQ(offered, (QStringList { "Share...", "Show in Folder", "Remove..." }));
    EXPECT_EQ(asked, item.name);
    EXPECT_EQ(applied, QStringList { "com.morvellan.theme-stealth-dark" });
    EXPECT_EQ(rowsWhenApplied, 1);
    EXPECT_EQ(page.noteText, item.name + " is removed.");
    EXPECT_FALSE(page.noteProblem);
    EXPECT_TRUE(page.rows.isEmpty());
    // Scans again, so the check covers the packages on disk and not just the page's rows.
    EXPECT_EQ(Packages::findById(scanPackages(), "com.test.theme"), nullptr);
}

TEST_F(ExtensionsPage, theStartScreenSharesOneStoreAndShowsThePageFromTheList)
{
    QJsonObject copper = entryJson("com.test.theme", "Copper Evening", "1.0", "reviewed", "theme.mvpkg", theme);
    copper.insert("category", "themes");
    QJsonArray list { copper,
                      entryJson("com.test.script", "Chord Helper", "1.0", "community", "script.mvpkg", script, true) };
    QJsonObject layout = entryJson("com.test.layout", "Mix Desk Layout", "1.0", "reviewed", "theme.mvpkg", theme);
    layout.insert("category", "layouts");
    list.append(layout);
    // The list is signed as a whole, so the entries must be finished, categories included, before
    // the envelope is made.
    pkgtest::writeFile(served + "/list.json", key.envelope(listPayload(list)));
    qputenv("MORVELLAN_EXTENSIONS_URL", server->url("list.json").toUtf8());
    // Has to come before the dashboard is built, so that its Extensions section holds a StorePage.
    extstore::placeInStartScreen();
    MorvellanDashboard d;
    QStringList applied;
    d.applyThemePackage = [&](const QString& id) {
        applied << id;
        return true;
    };
    d.resize(1320, 760);
    d.show();
    auto* page = dynamic_cast<extpage::StorePage*>(d.extensionsPage);
    ASSERT_TRUE(page);
    d.showSection("extensions");
    extstore::Store* store = d.ensureStore();
    ASSERT_TRUE(store);
    // A second call returns the same store, so the page and the theme popover work from one list.
    EXPECT_EQ(d.ensureStore(), store);
    // Waits for the reply to be gone as well as for the list, so that no request is still running
    // when the cards are counted.
    ASSERT_TRUE(waitFor([&] { return store->loaded && !store->listReply; }));
    QApplication::processEvents();
    EXPECT_EQ(page->cardTable.size(), 3);
    EXPECT_EQ(page->cardTable.value("com.test.theme")->state, 0);
    page->resize(1080, 660);
    QApplication::processEvents();
    page->grab().save(artefact("extensions-page-1080x660.png"));

    // A store theme picked in the popover is installed, turned on and reported on the page.
    d.openThemeSwitcher();
    ASSERT_TRUE(d.themePopover);
    // One of three entries: the category decides, so the layout is left out although it is served
    // from the theme's archive.
    ASSERT_EQ(d.themePopover->storeThemes.size(), 1);
    EXPECT_EQ(d.themePopover->storeThemes.first().second, "Copper Evening");
    const QString before = page->noteText;
    d.themePopover->pickStore(d.themePopover->storeThemes.first().first);
    ASSERT_TRUE(waitFor([&] { return page->noteText != before; }));
    EXPECT_TRUE(page->noteText.endsWith(" is installed and on.")) << page->noteText.toStdString();
    EXPECT_EQ(applied, QStringList { "com.test.theme" });
    EXPECT_EQ(page->cardTable.value("com.test.theme")->state, 1);
    // The popover and the page report the same result in the same words.
    EXPECT_EQ(d.themePopover->statusText, page->noteText);
    d.themePopover->close();
}
