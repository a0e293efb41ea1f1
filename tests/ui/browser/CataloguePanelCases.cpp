// The plug-ins catalogue over the installed plug-ins: the five organisations,
// search, activation by double-click, drag, favourites, the settings menu and
// the search-folders dialog; screenshots at the two sidebar widths.

#include "plugins/scan/PluginPreferences.h"
#include "ui/browser/PluginCatalogue.h"
#include "ui/theme/UiPrefs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSettings>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

using namespace pluginbrowser;

namespace {

// Each call makes a fresh QSettings, returned without a copy because C++17 builds it in place.
// QSettings objects on the same organisation and application share their values within a process,
// so a test sees at once what the panel wrote through another object.
QSettings store() { return QSettings(QStringLiteral("Morvellan"), QStringLiteral("Morvellan")); }

// Reads the source model rather than the proxy, so neither the search filter nor the view's state
// changes the result.
QStringList topTexts(const CatalogPanel& panel)
{
    QStringList texts;
    for (int r = 0; r < panel.model->rowCount(); ++r)
        texts << panel.model->item(r)->text();
    return texts;
}

// Searches depth first: a row is compared before its children, and its whole subtree before the
// next sibling, so of two equal texts the earlier one wins. The parent itself is not compared.
// Pass the invisible root to search the whole model, or a group to keep out rows of the same text
// elsewhere.
QStandardItem* findItem(QStandardItem* parent, const QString& text)
{
    for (int r = 0; r < parent->rowCount(); ++r) {
        QStandardItem* c = parent->child(r);
        if (c->text() == text)
            return c;
        if (QStandardItem* d = findItem(c, text))
            return d;
    }
    return nullptr;
}

/** A real double-click: press, release, the double-click press, release. */
void doubleClick(QWidget* w, const QPoint& at)
{
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                              QEvent::MouseButtonRelease}) {
        // The last but one argument of the event is the set of buttons still held after it, which
        // is empty for a release.
        const bool down = type != QEvent::MouseButtonRelease;
        QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, down ? Qt::LeftButton : Qt::NoButton, {});
        QApplication::sendEvent(w, &e);
    }
}

// The widget is drawn at its current size, so resize before calling. A failed ASSERT leaves this
// helper alone: the test is marked as failed, but its caller carries on.
void save(QWidget& w, const QString& name)
{
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    ASSERT_TRUE(w.grab().save(QStringLiteral(UI_ARTEFACT_DIR "/") + name));
}

// Gives each test the same start: a known plug-in set, no stored organisation, no favourites and
// no panel animation. Tests write orgView themselves before they build a panel.
class Catalogue : public ::testing::Test
{
protected:
    // The skip returns from here and keeps the test body from running, but TearDown still runs, so
    // TearDown must not rely on anything set below the skip.
    void SetUp() override
    {
        if (!QFileInfo::exists(QStringLiteral("/usr/lib/vst3/ZamComp.vst3")) ||
            !QFileInfo::exists(QStringLiteral("/usr/lib/vst/ZamComp-vst.so")))
            GTEST_SKIP() << "zam-plugins missing";
        ::setenv("MORVELLAN_PLUGIN_FOLDERS", "/usr/lib/vst3;/usr/lib/vst", 1);
        uiprefs::current().animatePanels = false;  // the tree opens at once
        // With no stored choice the panel starts in its default organisation, which
        // SettingsMenuCallsInOrder expects to be Location.
        store().remove(QStringLiteral("plugins/orgView"));
        for (const QString& key : plugins::favorites().keys)
            plugins::setFavorite(key, false);
    }
    void TearDown() override
    {
        ::unsetenv("MORVELLAN_PLUGIN_FOLDERS");
        uiprefs::current().animatePanels = true;
    }

    // The tree shows the proxy, so an item's own index is of no use to it. The result is invalid
    // for a row that the search hides, and should be fetched again after the model or filter
    // changes.
    QModelIndex viewIndexOf(CatalogPanel& panel, QStandardItem* item)
    {
        return panel.proxy->mapFromSource(item->index());
    }
};

} // namespace

TEST_F(Catalogue, EachOrganisationGroupsTheInstalledPlugins)
{
    struct Case {
        // An int rather than the enum, so that 7, which the last case expects to behave like
        // VendorFolder, can stand in the table.
        int mode;
        const char* name;
        QStringList leading;  // the first rows after the stock and CLAP groups
        bool groups;          // plug-in files sit in groups
    };
    const QList<Case> cases = {
        {Location, "location", {QStringLiteral("vst3"), QStringLiteral("vst")}, true},
        {VendorFolder, "vendor", {QStringLiteral("lsp-plugins")}, true},
        {Format, "format", {QStringLiteral("VST3"), QStringLiteral("VST2")}, true},
        {Flat, "flat", {QStringLiteral("3BandEQ-vst.so")}, false},
        {Favorites, "favorites", {}, false},
        {7, "vendor-fallback", {QStringLiteral("lsp-plugins")}, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Stored before the panel exists, so that the build at its first show already uses this
        // organisation.
        store().setValue(QStringLiteral("plugins/orgView"), k.mode);
        CatalogPanel panel;
        EXPECT_EQ(panel.model->rowCount(), 0) << "the tree is built at the first show";
        panel.resize(260, 560);
        panel.show();
        // Two rows are the stock and CLAP groups, so a third proves that plug-in files were
        // listed. No event loop runs between show() and this check, so the build has to finish
        // within show().
        ASSERT_GT(panel.model->rowCount(), 2);
        QStringList top = topTexts(panel);
        // Only this mode puts a Favorites group on top. SetUp emptied the favourites, so the group
        // holds just the hint row. Taking its text off the list lets the checks below use the same
        // positions for all modes.
        if (k.mode == Favorites) {
            ASSERT_EQ(top.first(), QStringLiteral("Favorites"));
            QStandardItem* fav = panel.model->item(0);
            ASSERT_EQ(fav->rowCount(), 1);
            EXPECT_EQ(fav->child(0)->text(), QStringLiteral("Right-click a plug-in and choose Add to Favorites"));
            EXPECT_FALSE(fav->child(0)->flags() & Qt::ItemIsSelectable);
            EXPECT_TRUE(panel.tree->isExpanded(panel.proxy->mapFromSource(fav->index())));
            top.removeFirst();
        }
        EXPECT_EQ(top.mid(0, 2), (QStringList {QStringLiteral("Morvellan Plugins"), QStringLiteral("CLAP")}))
            << top.join(QLatin1Char('|')).toStdString();
        // For Format the top rows are Morvellan Plugins, CLAP, VST3, VST2, which leaves VST3, VST2
        // here. value() gives an empty string past the end, so a short list fails the comparison
        // instead of stopping the program.
        const QStringList files = top.mid(2);
        for (int i = 0; i < k.leading.size(); ++i)
            EXPECT_EQ(files.value(i), k.leading[i]) << files.join(QLatin1Char('|')).toStdString();
        // Vendor folders come first and the two format groups close the list.
        if (k.mode == VendorFolder || k.mode == 7) {
            EXPECT_EQ(files.mid(files.size() - 2), (QStringList {QStringLiteral("VST3"), QStringLiteral("VST2")}));
            QStandardItem* lsp = findItem(panel.model->invisibleRootItem(), QStringLiteral("lsp-plugins"));
            ASSERT_NE(lsp, nullptr);
            EXPECT_GE(lsp->rowCount(), 100) << "the lsp bundle folder's plug-ins";
        }
        QStandardItem* zam = findItem(panel.model->invisibleRootItem(), QStringLiteral("ZamComp-vst.so"));
        ASSERT_NE(zam, nullptr);
        // QStandardItem::parent() is null for a top-level row, so this tells a grouped file from
        // an ungrouped one.
        EXPECT_EQ(zam->parent() != nullptr, k.groups);
        EXPECT_EQ(zam->data(PathRole).toString(), QStringLiteral("/usr/lib/vst/ZamComp-vst.so"));
        // A VST2 row is known by its path alone. The CLAP row below also needs an id, since one
        // CLAP file may hold several plug-ins.
        EXPECT_TRUE(zam->data(PluginIdRole).toString().isEmpty());
        // The Favorites group moves the CLAP group from row 1 to row 2. Searching inside that
        // group keeps the match to CLAP rows.
        QStandardItem* clap = findItem(panel.model->item(k.mode == Favorites ? 2 : 1), QStringLiteral("ZamComp"));
        ASSERT_NE(clap, nullptr);
        EXPECT_EQ(clap->data(PluginIdRole).toString(), QStringLiteral("com.zamaudio.ZamComp"));
        EXPECT_EQ(store().value(QStringLiteral("plugins/orgView")).toInt(), k.mode) << "an unknown value stays stored";
        // Mode 7 shows the same grouping as the vendor case, which already has its pictures.
        if (k.mode != 7) {
            save(panel, QStringLiteral("plugins-tab-%1-260.png").arg(QLatin1String(k.name)));
            panel.resize(380, 560);
            save(panel, QStringLiteral("plugins-tab-%1-380.png").arg(QLatin1String(k.name)));
        }
    }
}

// Follows one search from the edit field to the callback and the filtered tree, then clears it and
// expects the groups closed again.
TEST_F(Catalogue, SearchFiltersTrimsAndCollapsesAgain)
{
    store().setValue(QStringLiteral("plugins/orgView"), int(Format));
    CatalogPanel panel;
    QStringList heard;
    // Set before the text changes, because heard.last() needs at least one call to have been
    // recorded.
    panel.onSearchChanged = [&](const QString& t) { heard << t; };
    panel.resize(260, 560);
    panel.show();
    panel.searchEdit->setText(QStringLiteral("  comp "));
    EXPECT_EQ(heard.last(), QStringLiteral("comp"));
    QStringList shown;
    // A std::function, since the lambda calls itself through the captured name. It walks the proxy
    // to see just the rows that pass the filter; rows with children must be open, and the rest are
    // collected. A group left without children would count as a leaf and have to match the search
    // text itself.
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& parent) {
        for (int r = 0; r < panel.proxy->rowCount(parent); ++r) {
            const QModelIndex i = panel.proxy->index(r, 0, parent);
            if (panel.proxy->hasChildren(i)) {
                EXPECT_TRUE(panel.tree->isExpanded(i));
                walk(i);
            } else {
                shown << i.data().toString();
            }
        }
    };
    walk({});
    // The same plug-in must be found in all three formats, whose rows sit in different groups.
    EXPECT_TRUE(shown.contains(QStringLiteral("ZamComp.vst3")));
    EXPECT_TRUE(shown.contains(QStringLiteral("ZamComp-vst.so")));
    EXPECT_TRUE(shown.contains(QStringLiteral("ZamComp"))) << "the CLAP plug-in";
    for (const QString& s : shown)
        EXPECT_TRUE(s.contains(QLatin1String("comp"), Qt::CaseInsensitive)) << s.toStdString();
    save(panel, QStringLiteral("plugins-tab-search-comp-260.png"));
    panel.resize(380, 560);
    save(panel, QStringLiteral("plugins-tab-search-comp-380.png"));
    panel.searchEdit->clear();
    // Comparing with a null QString also accepts an empty one, as Qt treats the two as equal.
    EXPECT_EQ(heard.last(), QString());
    for (int r = 0; r < panel.proxy->rowCount(); ++r)
        EXPECT_FALSE(panel.tree->isExpanded(panel.proxy->index(r, 0)));
}

// Tracks one group through its clicks: closed, opened by a click, closed by the double-click,
// opened again by a click. Then a plug-in row inside it is loaded.
TEST_F(Catalogue, ClicksOpenGroupsAndDoubleClicksLoadWithTheRowsId)
{
    store().setValue(QStringLiteral("plugins/orgView"), int(Format));
    CatalogPanel panel;
    QList<QStringList> loads;
    panel.onPluginActivated = [&](const QString& path, std::int32_t track, const QString& id) {
        // The three arguments are kept as text so that a whole call can be compared at once; the
        // track number becomes "-1" for a load by double-click.
        loads << QStringList {path, QString::number(track), id};
    };
    panel.resize(300, 700);
    panel.show();
    QStandardItem* clapGroup = panel.model->item(1);
    ASSERT_EQ(clapGroup->text(), QStringLiteral("CLAP"));
    const QModelIndex group = viewIndexOf(panel, clapGroup);
    // Stays right through the clicks below, because opening or closing a group moves the rows
    // under it and not its own row.
    const QPoint at = panel.tree->visualRect(group).center();
    QTest::mouseClick(panel.tree->viewport(), Qt::LeftButton, {}, at);
    EXPECT_TRUE(panel.tree->isExpanded(group));
    // The first press and release toggle the group; the second pair must not, or the group would
    // end up open again.
    doubleClick(panel.tree->viewport(), at);
    EXPECT_TRUE(loads.isEmpty()) << "a group loads nothing";
    EXPECT_FALSE(panel.tree->isExpanded(group)) << "only the double-click's first click toggles";
    // The group has to be open for what follows, as a row in a closed group has no rectangle to
    // click.
    QTest::mouseClick(panel.tree->viewport(), Qt::LeftButton, {}, at);
    ASSERT_TRUE(panel.tree->isExpanded(group));

    QStandardItem* clap = findItem(clapGroup, QStringLiteral("ZamComp"));
    ASSERT_NE(clap, nullptr);
    const QModelIndex row = viewIndexOf(panel, clap);
    // Scroll first and ask for the rectangle afterwards: a row outside the viewport has
    // coordinates that no click should use.
    panel.tree->scrollTo(row);
    doubleClick(panel.tree->viewport(), panel.tree->visualRect(row).center());
    ASSERT_EQ(loads.size(), 1);
    EXPECT_EQ(loads[0], (QStringList {QStringLiteral("/usr/lib/clap/ZamComp.clap"), QStringLiteral("-1"),
                                      QStringLiteral("com.zamaudio.ZamComp")}));
}

// Drags three plug-in rows and one group row with made-up mouse events, and reads each drag's data
// through the tree's observer.
TEST_F(Catalogue, ADragCarriesPathAndIdOnACard)
{
    store().setValue(QStringLiteral("plugins/orgView"), int(Flat));
    CatalogPanel panel;
    panel.resize(300, 700);
    panel.show();
    struct Seen {
        QString mime, text;
        QPixmap card;
        QPoint hot;
    };
    QList<Seen> drags;
    // Copies the data out during the call, so the checks at the end do not depend on the QMimeData
    // object still being alive.
    panel.tree->dragObserver = [&](QMimeData* m, const QPixmap& card, const QPoint& hot) {
        drags.append({QString::fromUtf8(m->data(QString::fromLatin1(kPluginMimeType))), m->text(), card, hot});
    };
    // Presses on the row, moves down by 10, 20, 30 and 40 pixels with the button held, then
    // releases. The last moves are well past Qt's default start distance of 10 pixels.
    auto drag = [&](QStandardItem* item) {
        const QModelIndex i = viewIndexOf(panel, item);
        panel.tree->scrollTo(i);
        const QPoint from = panel.tree->visualRect(i).center();
        QWidget* vp = panel.tree->viewport();
        QMouseEvent press(QEvent::MouseButtonPress, from, vp->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton, {});
        QApplication::sendEvent(vp, &press);
        for (int step = 1; step <= 4; ++step) {
            const QPoint to = from + QPoint(0, step * 10);
            QMouseEvent move(QEvent::MouseMove, to, vp->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, {});
            QApplication::sendEvent(vp, &move);
        }
        // Ends the gesture, so the next call starts with no button held.
        QMouseEvent release(QEvent::MouseButtonRelease, from, vp->mapToGlobal(from), Qt::LeftButton, Qt::NoButton, {});
        QApplication::sendEvent(vp, &release);
    };
    QStandardItem* vst2 = findItem(panel.model->invisibleRootItem(), QStringLiteral("ZamComp-vst.so"));
    QStandardItem* clap = findItem(panel.model->item(1), QStringLiteral("ZamComp"));
    QStandardItem* stock = panel.model->item(0)->child(0);
    ASSERT_TRUE(vst2 && clap && stock);
    // Rows in closed groups have no rectangle to press on.
    panel.tree->expandAll();
    drag(vst2);
    drag(clap);
    drag(stock);
    drag(panel.model->item(0));
    // Four attempts give three records in call order: 0 is the VST2 row, 1 the CLAP row, 2 the
    // stock row. An extra drag from the repeated moves would also break this count.
    ASSERT_EQ(drags.size(), 3) << "a group row does not drag";
    EXPECT_EQ(drags[2].mime, stock->data(PathRole).toString() + QLatin1Char('\n') + stock->data(PluginIdRole).toString())
        << "an in-house row carries its id too";
    EXPECT_FALSE(stock->data(PluginIdRole).toString().isEmpty());
    // Without an id the payload is the bare path, with no newline after it.
    EXPECT_EQ(drags[0].mime, QStringLiteral("/usr/lib/vst/ZamComp-vst.so"));
    EXPECT_EQ(drags[0].text, QStringLiteral("ZamComp-vst.so"));
    EXPECT_EQ(drags[1].mime, QStringLiteral("/usr/lib/clap/ZamComp.clap\ncom.zamaudio.ZamComp"))
        << "a CLAP row carries its id so the drop loads that plug-in";
    for (const Seen& s : drags) {
        EXPECT_EQ(s.hot, QPoint(18, 14));
        // The pixmap is measured in device pixels, so dividing by the ratio gives the logical
        // size: at a ratio of 2, 376 pixels are 188. Rounding takes care of fractional ratios.
        EXPECT_EQ(qRound(s.card.width() / s.card.devicePixelRatio()), 188);
        EXPECT_EQ(qRound(s.card.height() / s.card.devicePixelRatio()), 38) << "no picture yet";
    }
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    drags[1].card.save(QStringLiteral(UI_ARTEFACT_DIR "/plugins-tab-drag-card.png"));
}

// Adds a favourite from the plug-in's own row and removes it from the copy in the Favorites group,
// checking the keys, the stored list and the rows after each change.
TEST_F(Catalogue, FavouritesFollowTheMenuOnRowsAndTheirCopies)
{
    store().setValue(QStringLiteral("plugins/orgView"), int(Favorites));
    CatalogPanel panel;
    panel.resize(300, 700);
    panel.show();
    // Builds the menu at the row's centre, in viewport coordinates, and triggers its one action.
    // An empty text means that no menu may appear. The menu belongs to the caller and is deleted
    // here.
    auto chooseOn = [&](QStandardItem* item, const QString& expected) {
        const QModelIndex i = viewIndexOf(panel, item);
        panel.tree->scrollTo(i);
        QMenu* menu = buildFavoriteMenu(&panel, panel.tree->visualRect(i).center());
        if (expected.isEmpty()) {
            EXPECT_EQ(menu, nullptr);
            return;
        }
        ASSERT_NE(menu, nullptr);
        ASSERT_EQ(menu->actions().size(), 1);
        EXPECT_EQ(menu->actions()[0]->text(), expected);
        menu->actions()[0]->trigger();
        delete menu;
    };
    chooseOn(panel.model->item(0)->child(0), QString());  // the placeholder has no menu
    QStandardItem* vst3 = findItem(panel.model->invisibleRootItem(), QStringLiteral("ZamComp.vst3"));
    ASSERT_NE(vst3, nullptr);
    chooseOn(vst3, QStringLiteral("Add to Favorites"));
    // The key is "path:" and the lower-cased path, so ZamComp.vst3 is stored as zamcomp.vst3.
    EXPECT_TRUE(plugins::favorites().keys.contains(QStringLiteral("path:/usr/lib/vst3/zamcomp.vst3")));
    EXPECT_EQ(store().value(QStringLiteral("plugins/favorites")).toStringList(),
              QStringList {QStringLiteral("path:/usr/lib/vst3/zamcomp.vst3")});
    QStandardItem* group = panel.model->item(0);
    ASSERT_EQ(group->text(), QStringLiteral("Favorites"));
    ASSERT_EQ(group->rowCount(), 1);
    EXPECT_EQ(group->child(0)->text(), QStringLiteral("ZamComp.vst3"));
    save(panel, QStringLiteral("plugins-tab-favorites-one-300.png"));
    // The copy must lead to the same key as the original row, or removing it here would leave the
    // favourite in place.
    chooseOn(group->child(0), QStringLiteral("Remove from Favorites"));
    EXPECT_TRUE(plugins::favorites().keys.isEmpty());
    // Fetched again, because the pointer from before the change may no longer be the group in the
    // model.
    group = panel.model->item(0);
    EXPECT_EQ(group->child(0)->text(), QStringLiteral("Right-click a plug-in and choose Add to Favorites"));
    // Starts below the Favorites group. Files are top-level rows in this mode, so no deeper search
    // is needed.
    for (int r = 1; r < panel.model->rowCount(); ++r)
        if (panel.model->item(r)->text() == QLatin1String("ZamComp.vst3"))
            EXPECT_FALSE(panel.model->item(r)->data(FavoriteRole).toBool()) << "the row's own star goes too";
}

// Calls plain functions only, so it does without the fixture and runs even where the plug-ins are
// not installed.
TEST(CatalogueKeys, FavouriteKeysAndPayloads)
{
    struct Case {
        QString path, id, key, payload;
    };
    // Without an id the key comes from the path: backslashes become slashes, the "." part and the
    // trailing separator go, and case is folded. With an id the key is "id:" and the id, and the
    // path plays no part. The payload keeps the path as given. An empty payload here means it is
    // not checked.
    const QList<Case> cases = {
        {QStringLiteral("/usr/lib/VST3/ZamComp.vst3"), {}, QStringLiteral("path:/usr/lib/vst3/zamcomp.vst3"),
         QStringLiteral("/usr/lib/VST3/ZamComp.vst3")},
        {QStringLiteral("\\usr\\lib\\vst3\\.\\ZamComp.vst3\\"), {}, QStringLiteral("path:/usr/lib/vst3/zamcomp.vst3"), {}},
        {QStringLiteral("/a/x.vst3"), QStringLiteral("vst3:0123"), QStringLiteral("id:vst3:0123"),
         QStringLiteral("/a/x.vst3\nvst3:0123")},
        {QStringLiteral("/p/Morvellan Plugins/eq.mvp"), QStringLiteral("morvellan.dynamiceq"),
         QStringLiteral("id:morvellan.dynamiceq"), QStringLiteral("/p/Morvellan Plugins/eq.mvp\nmorvellan.dynamiceq")},
        {{}, {}, {}, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.path.toStdString());
        EXPECT_EQ(favoriteKeyFor(k.path, k.id), k.key);
        if (!k.payload.isEmpty())
            EXPECT_EQ(pluginDragPayload(k.path, k.id), k.payload);
    }
    // VST3 ranks before VST2, the order the Format case expects. The names are case-sensitive:
    // "vst3" gets 0 like an unlisted name.
    EXPECT_EQ(formatGroupRank(QStringLiteral("VST2")), 2);
    EXPECT_EQ(formatGroupRank(QStringLiteral("VST3")), 1);
    EXPECT_EQ(formatGroupRank(QStringLiteral("vst3")), 0);
}

// Records the panel's callbacks in one list, so that their order across different callbacks can be
// compared.
TEST_F(Catalogue, SettingsMenuCallsInOrder)
{
    CatalogPanel panel;
    QStringList calls;
    // arg() writes a bool as 0 or 1, so a full scan reads "scan 1".
    panel.onScanRequested = [&](bool full) { calls << QStringLiteral("scan %1").arg(full); };
    panel.onProbeRequested = [&](bool full) { calls << QStringLiteral("probe %1").arg(full); };
    panel.onClearErrored = [&] { calls << QStringLiteral("clear"); };
    panel.onDeepRescanErrored = [&] { calls << QStringLiteral("deep"); };
    QStringList errored;
    // Captures the list by reference, so adding to it later changes what the next menu is built
    // from.
    panel.erroredPlugins = [&] { return errored; };
    panel.resize(300, 500);
    panel.show();
    auto entry = [](QMenu* m, const QString& text) -> QAction* {
        for (QAction* a : m->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    };
    QMenu* menu = panel.buildSettingsMenu();
    QStringList texts;
    for (QAction* a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(texts, (QStringList {QStringLiteral("Add Search Directory..."), QStringLiteral("Manage Search Directories..."),
                                   QStringLiteral("-"), QStringLiteral("Fast Rescan"), QStringLiteral("Full Rescan"),
                                   QStringLiteral("Deep Rescan Errored Plug-ins"), QStringLiteral("-"),
                                   QStringLiteral("Organize By")}));
    EXPECT_FALSE(entry(menu, QStringLiteral("Deep Rescan Errored Plug-ins"))->isEnabled());
    QMenu* organize = entry(menu, QStringLiteral("Organize By"))->menu();
    QStringList checked;
    for (QAction* a : organize->actions())
        if (a->isChecked())
            checked << a->text();
    EXPECT_EQ(checked, QStringList {QStringLiteral("Location (Directory)")});
    entry(menu, QStringLiteral("Fast Rescan"))->trigger();
    entry(menu, QStringLiteral("Full Rescan"))->trigger();
    // The fast rescan gives the first two calls. The full one clears the errored plug-ins before
    // it scans and probes, so that they are not passed over as known failures.
    EXPECT_EQ(calls, (QStringList {QStringLiteral("scan 0"), QStringLiteral("probe 0"), QStringLiteral("clear"),
                                   QStringLiteral("scan 1"), QStringLiteral("probe 1")}));
    // The fourth entry is Flat. Choosing it must change the open panel and the stored value
    // together.
    organize->actions()[3]->trigger();
    EXPECT_EQ(panel.organization, int(Flat));
    EXPECT_EQ(store().value(QStringLiteral("plugins/orgView")).toInt(), int(Flat));
    delete menu;
    errored << QStringLiteral("/x.so");
    // A new menu is built because the errored list has changed since the first one.
    menu = panel.buildSettingsMenu();
    QAction* deep = entry(menu, QStringLiteral("Deep Rescan Errored Plug-ins"));
    EXPECT_TRUE(deep->isEnabled());
    deep->trigger();
    EXPECT_EQ(calls.last(), QStringLiteral("deep"));
    // popup() returns at once, where exec() would wait for a choice, so the open menu can be
    // grabbed.
    menu->popup(QPoint(10, 10));
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    menu->grab().save(QStringLiteral(UI_ARTEFACT_DIR "/plugins-tab-settings-menu.png"));
    delete menu;
}

// Runs the dialog twice on the same stored list, first rejected and then accepted, and then adds a
// folder without the dialog.
TEST_F(Catalogue, SearchFoldersDialogEditsTheUsersOwnList)
{
    store().setValue(QStringLiteral("plugins/searchPaths"), QStringList {QStringLiteral("/opt/mine")});
    store().setValue(QStringLiteral("plugins/standardPathsVersion"), 2);
    CatalogPanel panel;
    int scans = 0;
    panel.onScanRequested = [&](bool full) {
        EXPECT_FALSE(full);
        ++scans;
    };
    QStringList answers {QStringLiteral("/OPT/MINE"), QStringLiteral("/opt/other")};
    // Replaces the folder chooser: each call takes the next answer, and an empty string is
    // returned once they run out.
    panel.chooseFolder = [&](const QString&) { return answers.isEmpty() ? QString() : answers.takeFirst(); };
    struct Step {
        bool accept;
        QStringList stored;
    };
    // The rejected run must come first. It leaves one stored folder, which the observer expects at
    // the start of both runs; the accepted run stores two.
    for (const Step& step : {Step {false, {QStringLiteral("/opt/mine")}},
                             Step {true, {QStringLiteral("/opt/mine"), QStringLiteral("/opt/other")}}}) {
        answers = {QStringLiteral("/OPT/MINE"), QStringLiteral("/opt/other")};
        panel.dialogObserver = [&](QDialog* d) {
            EXPECT_EQ(d->windowTitle(), QStringLiteral("VST Search Directories"));
            EXPECT_EQ(d->size(), QSize(560, 340));
            auto* list = d->findChild<QListWidget*>();
            ASSERT_NE(list, nullptr);
            ASSERT_EQ(list->count(), 1) << "the user's list, not the MORVELLAN_PLUGIN_FOLDERS override";
            EXPECT_EQ(list->item(0)->text(), QStringLiteral("/opt/mine"));
            QPushButton* add = nullptr;
            for (QPushButton* b : d->findChildren<QPushButton*>())
                if (b->text() == QLatin1String("Add..."))
                    add = b;
            ASSERT_NE(add, nullptr);
            // The first click answers /OPT/MINE, which matches the listed /opt/mine, so the count
            // stays at 1. The second answers /opt/other and makes it 2.
            add->click();
            add->click();
            EXPECT_EQ(list->count(), 2) << "a folder differing only by case is not added";
            // The zero timer leaves the closing to the event loop, so the observer returns before
            // the dialog is closed.
            if (step.accept)
                QTimer::singleShot(0, d, &QDialog::accept);
            else
                QTimer::singleShot(0, d, &QDialog::reject);
        };
        panel.manageSearchDirectories();
        EXPECT_EQ(store().value(QStringLiteral("plugins/searchPaths")).toStringList(), step.stored);
    }
    EXPECT_EQ(scans, 1) << "only the accepted dialog rescans";
    // Differs from the stored /opt/other only by case, so the list stays at two folders.
    answers = {QStringLiteral("/OPT/OTHER")};
    panel.addSearchDirectory();
    EXPECT_EQ(store().value(QStringLiteral("plugins/searchPaths")).toStringList().size(), 2);
    EXPECT_EQ(scans, 2) << "a listed folder still rebuilds and rescans";
    // SetUp does not clear this key, so a list left here would reach later tests.
    store().remove(QStringLiteral("plugins/searchPaths"));
}

// Opens the menu once with animation and once without. Both animations exist either way; without
// animation their duration is 0 while the natural one stays in a property.
TEST_F(Catalogue, TheSettingsMenuFadesInOrShowsAtOnce)
{
    CatalogPanel panel;
    panel.resize(300, 500);
    panel.show();
    for (bool animate : {true, false}) {
        SCOPED_TRACE(animate);
        uiprefs::current().animatePanels = animate;
        panel.showSettingsMenu();
        QMenu* menu = panel.findChild<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_NE(menu, nullptr);
        QList<QPropertyAnimation*> animations = menu->findChildren<QPropertyAnimation*>();
        ASSERT_EQ(animations.size(), 2);
        QStringList seen;
        for (QPropertyAnimation* a : animations) {
            seen << QStringLiteral("%1 %2").arg(QString::fromLatin1(a->propertyName())).arg(a->property("morvellanNaturalMs").toInt());
            EXPECT_EQ(a->duration(), animate ? a->property("morvellanNaturalMs").toInt() : 0);
        }
        // Sorted so that the check does not depend on the order in which the animations were
        // created.
        seen.sort();
        EXPECT_EQ(seen, (QStringList {QStringLiteral("pos 170"), QStringLiteral("windowOpacity 150")}));
        // 250 ms outlasts the longer animation of 170 ms; with a duration of 0 a short turn of the
        // event loop is enough.
        QTest::qWait(animate ? 250 : 20);
        EXPECT_DOUBLE_EQ(menu->windowOpacity(), 1.0);
        menu->hide();
        // Deferred deletions wait for the event loop, which the test body does not return to here.
        // Delivering them now removes the hidden menu, so the next round's findChild cannot pick
        // up the old one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(panel.findChild<QMenu*>(QString(), Qt::FindDirectChildrenOnly), nullptr) << "the menu goes when it hides";
    }
}
