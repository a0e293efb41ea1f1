// The active plug-ins list: grouping and names, the flow of tiles, the list
// kept in step with the instances through its signature, the filter and the
// category bar, the rows' mouse rules, the instance menu's removal as one undo
// step, the view switch and its setting, and screenshots of rows and tiles.

#include "ui/browser/ActivePluginGroups.h"
#include "ui/browser/ActivePluginWidgets.h"
#include "ui/browser/PluginCatalogue.h"
#include "ui/browser/PluginsTab.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/plugins/controller/PluginControllerHost.h"
#include "ui/shared/PluginPictures.h"
#include "ui/theme/UiPrefs.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QTest>
#include <QToolButton>
#include <QUndoCommand>
#include <QUndoStack>
#include <QVBoxLayout>

namespace {

// QSettings cannot be copied, so the return depends on C++17 building it in place. Objects opened
// under the same two names see each other's changes within the process, which lets a test read
// back what the tab stored.
QSettings store() { return QSettings(QStringLiteral("Morvellan"), QStringLiteral("Morvellan")); }

struct Instance {
    std::int32_t id;
    QString name;
    QString format;
    bool instrument;
    // 0 is still starting up, 1 is running normally and 2 has stopped responding; the row tests
    // depend on these values.
    int state = 1;
    // An empty placement means no track. Otherwise the part before the middle dot becomes the
    // track label, so an insert on Track 1 is labelled Track 1.
    QString placement;
    QColor colour;
};

/** The instances the tests show: two VST3 ZamComps, the VST2 one, Kars and the dynamic EQ. */
QList<Instance> installedSet()
{
    // The order counts: tests take Kars as instances[3] and drop id 6 with removeAt(1). Ids 5 and
    // 6 share name and format and so form a group, while the VST2 ZamComp stays apart because its
    // format differs.
    return {
        {5, QStringLiteral("ZamComp"), QStringLiteral("VST3"), false, 1, QStringLiteral("Track 1 \u00B7 Insert 1"), QColor(220, 90, 60)},
        {6, QStringLiteral("ZamComp"), QStringLiteral("VST3"), false, 1, QStringLiteral("Track 2 \u00B7 Insert 1"), QColor(60, 160, 220)},
        {100001, QStringLiteral("ZamComp"), QStringLiteral("VST2"), false, 1, QStringLiteral("Master \u00B7 Insert 2"), QColor()},
        {100002, QStringLiteral("Kars"), QStringLiteral("VST2"), true, 1, QStringLiteral("Track 3"), QColor(120, 200, 90)},
        {900001, QStringLiteral("Dynamic EQ"), QStringLiteral("Morvellan"), false, 1, QString(), QColor()},
    };
}

/** A tab over the given instances, with its page shown at a width. */
struct Tab
{
    // Puts the list's header button and block at the top of a page of its own, then swaps the
    // tab's data sources and actions for lambdas over the fields below. Changing a field and
    // calling refresh() is then enough to change what the list sees. The lambdas hold this, so a
    // Tab must stay where it was built.
    explicit Tab(int width = 260)
    {
        page.resize(width, 720);
        auto* layout = new QVBoxLayout(&page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        tab = new PluginsTab(nullptr, &page, layout);
        layout->insertWidget(0, tab->activeHeaderButton);
        layout->insertWidget(1, tab->activeBlock);
        tab->liveInstances = [this] {
            QList<QPair<std::int32_t, QString>> out;
            for (const Instance& i : instances)
                out.append({i.id, i.name});
            return out;
        };
        tab->stateOf = [this](std::int32_t id) { return find(id) ? find(id)->state : 1; };
        tab->placementOf = [this](std::int32_t id, QString* text, QColor* colour) {
            if (const Instance* i = find(id)) {
                *text = i->placement;
                *colour = i->colour;
            }
        };
        tab->editorVisible = [this](std::int32_t id) { return editors.contains(id); };
        tab->instrumentQuery = [this](std::int32_t id) { return find(id) && find(id)->instrument; };
        tab->formatLabelOf = [this](std::int32_t id) { return find(id) ? find(id)->format : QString(); };
        tab->givenNameOf = [this](std::int32_t id) { return given.value(id); };
        tab->pendingIds = [] { return QList<std::int32_t>(); };
        // The actions leave a line such as "editor 900001" in calls and change nothing else, so a
        // test can check which one ran without a real plug-in.
        tab->toggleEditor = [this](std::int32_t id) { calls << QStringLiteral("editor %1").arg(id); };
        tab->removeInstance = [this](std::int32_t id) { calls << QStringLiteral("remove %1").arg(id); };
        tab->showInfo = [this](std::int32_t id, QWidget*) { calls << QStringLiteral("info %1").arg(id); };
    }
    const Instance* find(std::int32_t id) const
    {
        for (const Instance& i : instances)
            if (i.id == id)
                return &i;
        return nullptr;
    }
    // Shares the const search and casts the result back, which is allowed because instances is not
    // const here. The pointer goes stale as soon as the list gains or loses an entry.
    Instance* find(std::int32_t id) { return const_cast<Instance*>(std::as_const(*this).find(id)); }
    void refresh()
    {
        tab->refreshActivePluginsAccordion();
        settle();
    }
    /** Lets a fading picture of the list run out (it goes by the clock). */
    void finishFades()
    {
        auto fading = [this] {
            // A fading picture is a direct child of the viewport beside the content widget, so a
            // visible child other than the content means a fade is still running.
            for (QObject* child : tab->activeScroll->viewport()->children())
                if (auto* w = qobject_cast<QWidget*>(child); w && w != tab->activeScroll->widget() && w->isVisible())
                    return true;
            return false;
        };
        // Each round needs both a tick to advance the fade and 10 ms of real time. After 100
        // rounds, about a second, the loop gives up rather than hang.
        for (int i = 0; i < 100 && fading(); ++i) {
            notifyChangeListeners();
            QTest::qWait(10);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    /** Runs the animations to their end. */
    static void settle()
    {
        // With animatePanels off, a tick takes an entrance straight to its end. The old value is
        // put back afterwards, so a test that runs with animations on keeps them for its next
        // step.
        const bool was = uiprefs::current().animatePanels;
        uiprefs::current().animatePanels = false;
        for (int i = 0; i < 3; ++i)
            notifyChangeListeners();
        uiprefs::current().animatePanels = was;
        // processEvents() does not carry out deleteLater(), so the deferred deletions are sent by
        // hand before it; otherwise removed widgets could still be found.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    // Walks the layout from the top and writes each visible widget in a form that shows its kind:
    // a bare name for a row, brackets for a group, title and count for a section, parentheses for
    // a label. The closed pair of ZamComps reads [ZamComp 2 VST3]: name, members, subtitle.
    QStringList visibleNames() const
    {
        QStringList out;
        QWidget* content = tab->activeScroll->widget();
        for (int i = 0; i < tab->activeLayout->count(); ++i) {
            QWidget* w = tab->activeLayout->itemAt(i)->widget();
            // Visibility is judged relative to the content widget, so the answer also holds while
            // the page itself has never been shown.
            if (!w || !w->isVisibleTo(content))
                continue;
            if (auto* r = dynamic_cast<ActivePluginRow*>(w))
                out << r->name;
            else if (auto* g = dynamic_cast<ActivePluginGroupRow*>(w))
                out << QStringLiteral("[%1 %2%3]").arg(g->name).arg(g->count).arg(g->subtitle.isEmpty() ? QString() : QLatin1Char(' ') + g->subtitle);
            else if (auto* s = dynamic_cast<ActivePluginSection*>(w))
                out << QStringLiteral("%1 %2").arg(s->title).arg(s->count);
            else if (auto* l = dynamic_cast<QLabel*>(w))
                out << QStringLiteral("(%1)").arg(l->text());
        }
        return out;
    }
    // Writes the page as a picture. A name holding -260. or -380. yields a second picture at the
    // other width under the matching name: plugins-tab-tiles-260.png also gives
    // plugins-tab-tiles-380.png. Other names give a single file.
    void save(const QString& name)
    {
        page.show();
        tab->activeLayout->activate();
        QCoreApplication::processEvents();
        QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
        ASSERT_TRUE(page.grab().save(QStringLiteral(UI_ARTEFACT_DIR "/") + name));
        // The other sidebar width too.
        const bool narrow = name.contains(QLatin1String("-260."));
        if (!narrow && !name.contains(QLatin1String("-380.")))
            return;
        const int width = page.width();
        page.resize(narrow ? 380 : 260, page.height());
        tab->activeLayout->activate();
        QString other = name;
        other.replace(narrow ? QLatin1String("-260.") : QLatin1String("-380."), narrow ? QLatin1String("-380.") : QLatin1String("-260."));
        if (other != name)
            page.grab().save(QStringLiteral(UI_ARTEFACT_DIR "/") + other);
        page.resize(width, page.height());
        tab->activeLayout->activate();
    }

    QWidget page;
    PluginsTab* tab = nullptr;
    QList<Instance> instances;
    QSet<std::int32_t> editors;
    // Names given by the user. An id without one yields an empty string, and the row then falls
    // back to the name from the grouping.
    QHash<std::int32_t, QString> given;
    QStringList calls;
};

// Brings each test to the same start: list view, animations on and the plug-in folder variable
// pointing at /nonexistent-plugins. The view setting outlives a test and is read when a tab is
// built, so it must be removed before the test makes its Tab.
class ActiveList : public ::testing::Test
{
protected:
    void SetUp() override
    {
        store().remove(QStringLiteral("plugins/activeView"));
        ::setenv("MORVELLAN_PLUGIN_FOLDERS", "/nonexistent-plugins", 1);
        uiprefs::current().animatePanels = true;
    }
    void TearDown() override { ::unsetenv("MORVELLAN_PLUGIN_FOLDERS"); }
};

} // namespace

TEST(ActiveGrouping, DisplayNamesGroupsAndNumbers)
{
    struct NameCase {
        const char* in;
        const char* out;
    };
    // A trailing number is cut only when text, a blank, # and nothing but digits follow in that
    // order: Pad #12 becomes Pad. Pad#2 lacks the blank, #2 the text, Pad #2b ends in a letter and
    // Pad # has no digits, so these stay. Runs of blanks shrink to one.
    for (const NameCase& k : {NameCase {"Pad #12", "Pad"}, NameCase {"Pad#2", "Pad#2"}, NameCase {"#2", "#2"},
                              NameCase {"Pad #2b", "Pad #2b"}, NameCase {"Pad #", "Pad #"},
                              NameCase {"  Big   Pad  #3 ", "Big Pad"}})
        EXPECT_EQ(pluginGroupDisplayName(QString::fromUtf8(k.in)), QString::fromUtf8(k.out)) << k.in;

    // Members match when the name without its number and the format agree, ignoring case and extra
    // blanks. Ids 12, 5 and 9 therefore join, id 7 stands apart as VST2, and Lone makes the third
    // group. Within a group the ids keep their order of arrival.
    const QList<ActivePluginEntry> entries = {
        {12, QStringLiteral("pad"), QStringLiteral("VST3")},
        {5, QStringLiteral("Pad  #3"), QStringLiteral("vst3")},
        {9, QStringLiteral("Pad"), QStringLiteral("VST3")},
        {7, QStringLiteral("Pad"), QStringLiteral("VST2")},
        {8, QStringLiteral("Lone #4"), QStringLiteral("VST2")},
    };
    const QList<ActivePluginGroup> groups = buildActivePluginGroups(entries);
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[0].name, QStringLiteral("pad")) << "the first member names the group";
    EXPECT_EQ(groups[0].instanceIds, (QList<std::int32_t> {12, 5, 9}));
    // Ambiguous marks groups that share a display name and differ in format: pad in VST3 and Pad
    // in VST2 mark each other, while Lone has no rival.
    EXPECT_TRUE(groups[0].ambiguous);
    EXPECT_TRUE(groups[1].ambiguous);
    EXPECT_FALSE(groups[2].ambiguous);
    // Numbers follow ascending id, not list order: 5 is #1, 9 would be #2 and 12 is #3. The given
    // name Lead hides number 2 but does not free it, so naming one instance leaves the others'
    // names alone.
    const QHash<std::int32_t, QString> names = instanceDisplayNames(groups, entries, {{9, QStringLiteral("Lead")}});
    EXPECT_EQ(names.value(5), QStringLiteral("pad #1"));
    EXPECT_EQ(names.value(9), QStringLiteral("Lead")) << "a named instance keeps its number";
    EXPECT_EQ(names.value(12), QStringLiteral("pad #3"));
    EXPECT_EQ(names.value(7), QStringLiteral("Pad"));
    EXPECT_EQ(names.value(8), QStringLiteral("Lone #4")) << "a group of one keeps its name";
}

TEST(ActiveFlow, TilesPairAndRowsStack)
{
    QWidget host;
    auto* flow = new ActivePluginsFlow(&host);
    flow->setContentsMargins(4, 0, 4, 6);
    flow->setSpacing(3);
    auto* header = new ActivePluginSection(QStringLiteral("Effects"), &host);
    QList<ActivePluginRow*> tiles;
    // Both -1 and an index past the end, such as the 99 below, append, so the layout order is the
    // order of these calls.
    flow->insertWidget(-1, header);
    for (int i = 0; i < 4; ++i) {
        tiles << new ActivePluginRow(i + 1, QStringLiteral("T%1").arg(i), QStringLiteral("VST3"), &host);
        tiles.last()->setTile(true);
        flow->insertWidget(99, tiles.last());
    }
    tiles[1]->hide();
    auto* after = new ActivePluginSection(QStringLiteral("Instruments"), &host);
    flow->insertWidget(-1, after);
    // Margins of 4 leave 192 of the 200 pixels, split into two tiles of 92 with a gap of 8, so the
    // right one starts at 104. The header's 26 and the spacing of 3 put the first line at 29. With
    // T1 hidden, T2 moves up beside T0 and T3 opens the next line at 144.
    flow->setGeometry(QRect(0, 0, 200, 0));
    EXPECT_EQ(header->geometry(), QRect(4, 0, 192, 26));
    EXPECT_EQ(tiles[0]->geometry(), QRect(4, 29, 92, 112));
    EXPECT_EQ(tiles[2]->geometry(), QRect(104, 29, 92, 112)) << "a hidden tile does not break the pair";
    EXPECT_EQ(tiles[3]->geometry(), QRect(4, 29 + 112 + 3, 92, 112));
    EXPECT_EQ(after->geometry().top(), 29 + 112 + 3 + 112 + 3);
    // QRect's bottom() is one less than top plus height, hence the 1; the 6 is the lower margin.
    EXPECT_EQ(flow->sizeHint().height(), after->geometry().bottom() + 1 + 6);
    for (ActivePluginRow* t : tiles)
        t->setTile(false);
    // The same widgets as rows take the full 192 and stand 52 high, so T2, second in line while T1
    // is hidden, starts at 29 + 52 + 3 = 84.
    flow->setGeometry(QRect(0, 0, 200, 0));
    EXPECT_EQ(tiles[2]->geometry(), QRect(4, 29 + 52 + 3, 192, 52));
}

TEST_F(ActiveList, GroupsHeadersAndNamesOfTheInstalledSet)
{
    for (int width : {260, 380}) {
        Tab t(width);
        t.instances = installedSet();
        t.refresh();
        // Counts are of instances, not of lines: the header says 5, and Effects 4 stands above
        // three entries because the closed group stands for two.
        EXPECT_EQ(t.tab->activeCountLabel->text(), QStringLiteral("5"));
        EXPECT_EQ(t.tab->activeHeaderButton->text(), QStringLiteral(" Active Plug-ins"));
        // Closed groups show only their group row.
        EXPECT_EQ(t.visibleNames(), (QStringList {QStringLiteral("Instruments 1"), QStringLiteral("Kars"),
                                                  QStringLiteral("Effects 4"), QStringLiteral("[ZamComp 2 VST3]"),
                                                  QStringLiteral("ZamComp"), QStringLiteral("Dynamic EQ")}));
        t.save(QStringLiteral("plugins-tab-rows-%1.png").arg(width));
        t.tab->toggleActivePluginGroup(t.tab->activeGroupOf.value(5));
        t.settle();
        EXPECT_EQ(t.visibleNames().mid(3, 3), (QStringList {QStringLiteral("[ZamComp 2 VST3]"), QStringLiteral("ZamComp #1"),
                                                            QStringLiteral("ZamComp #2")}));
        EXPECT_EQ(t.tab->activeRows.value(5)->indent, 12);
        t.save(QStringLiteral("plugins-tab-rows-open-%1.png").arg(width));
        // Being open is kept apart for the two views: the group opened as rows is still closed as
        // a tile, and has to be toggled again below. The choice of view is stored at once.
        t.tab->setTileView(true);
        t.settle();
        EXPECT_EQ(store().value(QStringLiteral("plugins/activeView")).toString(), QStringLiteral("tiles"));
        EXPECT_TRUE(t.tab->activeRows.value(5)->property("apTile").toBool());
        EXPECT_EQ(t.tab->activeRows.value(5)->height(), 112);
        EXPECT_EQ(t.visibleNames(), (QStringList {QStringLiteral("Instruments 1"), QStringLiteral("Kars"),
                                                  QStringLiteral("Effects 4"), QStringLiteral("[ZamComp 2 VST3]"),
                                                  QStringLiteral("ZamComp"), QStringLiteral("Dynamic EQ")}))
            << "in tiles the group stays shut behind its tile";
        t.save(QStringLiteral("plugins-tab-tiles-%1.png").arg(width));
        t.tab->toggleActivePluginGroup(t.tab->activeGroupOf.value(5));
        t.settle();
        t.finishFades();
        EXPECT_EQ(t.visibleNames(), (QStringList {QStringLiteral("[ZamComp 2 VST3]"), QStringLiteral("ZamComp #1"),
                                                  QStringLiteral("ZamComp #2")}))
            << "an open tile group shows alone, without headers";
        t.save(QStringLiteral("plugins-tab-tiles-open-%1.png").arg(width));
        t.tab->setTileView(false);
        // The list is the default view, so going back removes the key instead of storing a second
        // value.
        EXPECT_FALSE(store().contains(QStringLiteral("plugins/activeView")));
    }
}

TEST_F(ActiveList, AnUnchangedSignatureTouchesNoWidget)
{
    Tab t;
    t.instances = installedSet();
    t.refresh();
    // Two counters are watched: fullUpdates for passes that really update the list,
    // activeWidgetWrites() for changes made to widgets. Neither may move while the instances stay
    // the same.
    const int updates = t.tab->fullUpdates;
    const int writes = activeWidgetWrites();
    for (int i = 0; i < 5; ++i)
        t.tab->refreshActivePluginsAccordion();
    EXPECT_EQ(t.tab->fullUpdates, updates);
    EXPECT_EQ(activeWidgetWrites(), writes);

    struct Change {
        const char* what;
        std::function<void(Tab&)> apply;
        std::function<void(Tab&)> check;
    };
    // Each change builds on those before it, so their order matters: the last one removes id 6,
    // the instance renamed in the second. An empty engine name falls back to Plugin and the id.
    const QList<Change> changes = {
        {"editor shown", [](Tab& x) { x.editors.insert(100002); },
         [](Tab& x) { EXPECT_TRUE(x.tab->activeRows.value(100002)->editorVisible); }},
        {"renamed by the user", [](Tab& x) { x.given.insert(6, QStringLiteral("Bus Glue")); },
         [](Tab& x) { EXPECT_EQ(x.tab->activeRows.value(6)->name, QStringLiteral("Bus Glue")); }},
        {"stopped responding", [](Tab& x) { x.find(100001)->state = 2; },
         [](Tab& x) { EXPECT_EQ(x.tab->activeRows.value(100001)->state, 2); }},
        {"empty engine name", [](Tab& x) { x.find(900001)->name.clear(); },
         [](Tab& x) { EXPECT_EQ(x.tab->activeRows.value(900001)->name, QStringLiteral("Plugin 900001")); }},
        {"one of the pair unloaded", [](Tab& x) { x.instances.removeAt(1); },
         [](Tab& x) {
             EXPECT_TRUE(x.tab->activeGroupRows.isEmpty());
             EXPECT_EQ(x.tab->activeRows.value(5)->name, QStringLiteral("ZamComp")) << "back to its plain name";
         }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        const int before = t.tab->fullUpdates;
        c.apply(t);
        t.refresh();
        // Exactly one: the ticks that settle() sends after the refresh must not set off another
        // full pass.
        EXPECT_EQ(t.tab->fullUpdates, before + 1);
        c.check(t);
    }
}

TEST_F(ActiveList, FilterCategoriesAndEmptyStates)
{
    Tab t;
    t.refresh();
    EXPECT_EQ(t.tab->activeScroll->height(), 0) << "nothing to show, no room taken";
    EXPECT_EQ(t.tab->activeEmptyLabel->text(), QStringLiteral("No active plug-ins"));
    EXPECT_FALSE(t.tab->activeEmptyLabel->isVisibleTo(t.tab->activeScroll->widget()));
    t.tab->catalogPanel->searchEdit->setText(QStringLiteral("x"));
    EXPECT_EQ(t.visibleNames(), QStringList {QStringLiteral("(No active plug-ins)")});
    t.save(QStringLiteral("plugins-tab-empty-none-260.png"));
    t.tab->catalogPanel->searchEdit->clear();

    t.instances = installedSet();
    t.refresh();
    EXPECT_FALSE(t.tab->activeFilterBar->isVisibleTo(t.tab->activeBlock)) << "fewer than 8 instances: no bar";
    // The blank in front is not part of what is searched for, since none of the matching names has
    // one before comp.
    t.tab->catalogPanel->searchEdit->setText(QStringLiteral(" comp"));
    EXPECT_EQ(t.visibleNames(), (QStringList {QStringLiteral("Effects 3"), QStringLiteral("ZamComp #1"),
                                              QStringLiteral("ZamComp #2"), QStringLiteral("ZamComp")}))
        << "a search lists matches flat";
    t.save(QStringLiteral("plugins-tab-active-search-comp-260.png"));
    t.tab->catalogPanel->searchEdit->setText(QStringLiteral("nothing like it"));
    EXPECT_EQ(t.visibleNames(), QStringList {QStringLiteral("(No matching plug-ins)")});
    t.save(QStringLiteral("plugins-tab-empty-nomatch-260.png"));
    t.tab->catalogPanel->searchEdit->clear();

    // Four more make nine instances, enough for the category bar. Taking two away further down
    // leaves seven, one short of it.
    for (int i = 0; i < 4; ++i)
        t.instances.append({200 + i, QStringLiteral("Gate %1").arg(i), QStringLiteral("CLAP"), false});
    t.refresh();
    ASSERT_TRUE(t.tab->activeFilterBar->isVisibleTo(t.tab->activeBlock)) << "8 instances offer the bar";
    struct Case {
        int button;
        QString text;
        QString label;
        bool labelShown;
    };
    // Buttons 0, 1 and 2 are all, instruments and effects. Kars is an instrument, so kars finds
    // nothing under effects and something under all. With an empty search the instruments button
    // still lists Kars, so the label stays hidden and its text goes unchecked.
    const QList<Case> cases = {
        {1, {}, QStringLiteral("No instruments loaded"), false},
        {2, QStringLiteral("kars"), QStringLiteral("No matching plug-ins"), true},
        {0, QStringLiteral("kars"), QStringLiteral("No matching plug-ins"), false},
    };
    for (const Case& k : cases) {
        t.tab->catalogPanel->searchEdit->setText(k.text);
        QTest::mouseClick(t.tab->activeCategoryButtons[k.button], Qt::LeftButton);
        for (int b = 0; b < 3; ++b)
            EXPECT_EQ(t.tab->activeCategoryButtons[b]->isChecked(), b == k.button);
        EXPECT_EQ(t.tab->activeCategory, k.button);
        EXPECT_EQ(t.tab->activeEmptyLabel->isVisibleTo(t.tab->activeScroll->widget()), k.labelShown) << k.button;
        if (k.labelShown)
            EXPECT_EQ(t.tab->activeEmptyLabel->text(), k.label);
    }
    t.tab->catalogPanel->searchEdit->clear();
    QTest::mouseClick(t.tab->activeCategoryButtons[1], Qt::LeftButton);
    EXPECT_EQ(t.visibleNames(), (QStringList {QStringLiteral("Instruments 1"), QStringLiteral("Kars")}));
    t.save(QStringLiteral("plugins-tab-filter-bar-260.png"));
    t.instances.removeLast();
    t.instances.removeLast();
    t.refresh();
    EXPECT_EQ(t.tab->activeCategory, 0) << "the bar goes and the category returns to All";
    EXPECT_FALSE(t.tab->activeFilterBar->isVisibleTo(t.tab->activeBlock));
    t.instances.clear();
    t.instances.append({100002, QStringLiteral("Kars"), QStringLiteral("VST2"), true});
    t.refresh();
    // One instance shows no bar to click, so the category is set directly and the filter run by
    // hand. Without a search text the message names the category instead of speaking of matches.
    t.tab->activeCategory = 2;
    t.tab->applyActivePluginFilter(QString());
    EXPECT_EQ(t.tab->activeEmptyLabel->text(), QStringLiteral("No effects loaded"));
    EXPECT_TRUE(t.tab->activeEmptyLabel->isVisibleTo(t.tab->activeScroll->widget()));
    t.save(QStringLiteral("plugins-tab-empty-effects-260.png"));
}

TEST_F(ActiveList, RowButtonsActOnReleaseOverThePressedButton)
{
    Tab t(380);
    t.instances = installedSet();
    t.instances[3].state = 0;  // Kars starting up
    t.refresh();
    t.page.show();
    t.tab->activeLayout->activate();
    ActivePluginRow* row = t.tab->activeRows.value(900001);
    ActivePluginRow* starting = t.tab->activeRows.value(100002);
    const QPoint body(40, 26);
    // Button 0 is the info, 1 the editor and 2 the removal; asking the row for the rectangles
    // keeps the test free of fixed button positions.
    const QPoint info = row->buttonRect(0).center().toPoint();
    const QPoint editor = row->buttonRect(1).center().toPoint();
    const QPoint remove = row->buttonRect(2).center().toPoint();
    struct Case {
        const char* what;
        ActivePluginRow* row;
        QPoint press, release;
        QString call;
    };
    // Press and release have to meet on the same part: a press on remove that ends on the editor
    // button calls neither, nor does a body press let go at x -5. Kars, with state 0, ignores even
    // matching clicks. An empty call means that nothing may be recorded.
    const QList<Case> cases = {
        {"body", row, body, body, QStringLiteral("editor 900001")},
        {"info", row, info, info, QStringLiteral("info 900001")},
        {"editor", row, editor, editor, QStringLiteral("editor 900001")},
        {"remove", row, remove, remove, QStringLiteral("remove 900001")},
        {"remove then editor", row, remove, editor, {}},
        {"body released outside", row, body, QPoint(-5, 26), {}},
        {"starting body", starting, body, body, {}},
        {"starting remove", starting, remove, remove, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        t.calls.clear();
        QTest::mousePress(k.row, Qt::LeftButton, {}, k.press);
        QTest::mouseRelease(k.row, Qt::LeftButton, {}, k.release);
        EXPECT_EQ(t.calls, k.call.isEmpty() ? QStringList() : QStringList {k.call});
    }
    // An instance that stopped responding can be removed, but clicks on its body or info button do
    // nothing. The row pointer is used again after the refresh, so the list has to update the
    // widget in place for an id that remains.
    t.find(900001)->state = 2;
    t.refresh();
    for (const auto& [at, expected] : {std::pair {info, QString()}, std::pair {body, QString()},
                                       std::pair {remove, QStringLiteral("remove 900001")}}) {
        t.calls.clear();
        QTest::mouseClick(row, Qt::LeftButton, {}, at);
        EXPECT_EQ(t.calls, expected.isEmpty() ? QStringList() : QStringList {expected});
    }
    // The hovered and the pressed look.
    t.find(900001)->state = 1;
    t.refresh();
    // Value and target are set together, which leaves the hover animation nothing to run, so the
    // picture shows the full effect. Button 1 is the editor button.
    row->hover = row->hoverTarget = 1.0;
    row->hoverButton = 1;
    row->update();
    t.save(QStringLiteral("plugins-tab-row-hovered-380.png"));
    row->pressed = true;
    row->update();
    t.save(QStringLiteral("plugins-tab-row-pressed-380.png"));
    row->pressed = false;
    row->hover = row->hoverTarget = 0.0;
}

TEST_F(ActiveList, AGroupClickTogglesAndRightClicksOpenMenus)
{
    Tab t(380);
    t.instances = installedSet();
    t.refresh();
    t.page.show();
    t.tab->activeLayout->activate();
    ActivePluginGroupRow* group = t.tab->activeGroupRows.value(t.tab->activeGroupOf.value(5));
    ASSERT_NE(group, nullptr);
    QTest::mouseClick(group, Qt::LeftButton, {}, QPoint(30, 20));
    t.settle();
    EXPECT_TRUE(group->expanded);
    EXPECT_TRUE(t.tab->expandedActiveGroups.value(group->key));
    QTest::mousePress(group, Qt::LeftButton, {}, QPoint(30, 20));
    QTest::mouseRelease(group, Qt::LeftButton, {}, QPoint(30, 80));
    EXPECT_TRUE(group->expanded) << "a release outside the row does nothing";
    QTest::mouseClick(group, Qt::LeftButton, {}, QPoint(30, 20));
    t.settle();
    EXPECT_FALSE(group->expanded);

    QStringList menus;
    // Called with each menu the tab opens. It notes the entries as one line, with - for a
    // separator, and triggers the first entry of the group menu. popup() returns at once, unlike
    // exec(), so the menu can be pictured and hidden here without waiting for a user.
    t.tab->menuObserver = [&](QMenu* m) {
        QStringList texts;
        for (QAction* a : m->actions())
            texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
        menus << texts.join(QLatin1Char('|'));
        if (texts.first() == QLatin1String("Expand All Groups")) {
            m->actions()[0]->trigger();
        }
        m->popup(QPoint(0, 0));
        QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
        m->grab().save(QStringLiteral(UI_ARTEFACT_DIR "/plugins-tab-menu-%1.png").arg(menus.size()));
        m->hide();
    };
    QContextMenuEvent onGroup(QContextMenuEvent::Mouse, QPoint(20, 20), group->mapToGlobal(QPoint(20, 20)));
    QCoreApplication::sendEvent(group, &onGroup);
    t.settle();
    EXPECT_TRUE(group->expanded) << "Expand All Groups";
    ActivePluginRow* row = t.tab->activeRows.value(900001);
    t.editors.insert(900001);
    t.refresh();
    QContextMenuEvent onRow(QContextMenuEvent::Mouse, QPoint(20, 20), row->mapToGlobal(QPoint(20, 20)));
    QCoreApplication::sendEvent(row, &onRow);
    ASSERT_EQ(menus.size(), 2);
    EXPECT_EQ(menus[0], QStringLiteral("Expand All Groups|Collapse All Groups"));
    EXPECT_EQ(menus[1], QStringLiteral("Hide Editor|-|Assign to Track|Create Automation|-|Run on Main Audio "
                                       "Thread|Plug-in Info...|-|Remove"));
    t.find(900001)->state = 0;
    t.refresh();
    QContextMenuEvent onStarting(QContextMenuEvent::Mouse, QPoint(20, 20), row->mapToGlobal(QPoint(20, 20)));
    QCoreApplication::sendEvent(row, &onStarting);
    EXPECT_EQ(menus.size(), 2) << "a starting row opens no menu";
}

namespace {

/** The window's side as far as the list needs it: removal as an undo step. */
struct UndoHost : PluginControllerHost
{
    midifx::Chain midiFxFor(std::int32_t) const override { return {}; }
    artic::Map articulationMapFor(std::int32_t) const override { return {}; }
    int inputMonitorStateFor(std::int32_t) const override { return 1; }
    QWidget* hostWidget() override { return nullptr; }
    MixerView* mixerView() const override { return nullptr; }
    QString trackName(int) const override { return {}; }
    int trackCount() const override { return 4; }
    bool canTakeInstrument(int) const override { return true; }
    QColor trackColorAt(int) const override { return {}; }
    QList<morvellan::ClipData*>* timelineClips() override { return nullptr; }
    void markProjectModified() override { ++modified; }
    bool isStockSampler(std::int32_t) const override { return false; }
    void showDockedPluginEditor(std::int32_t) override {}
    bool isHeadlessRender() const override { return true; }
    // push() runs redo() at once, so the instance has left the list when this returns, and the
    // stack owns the command. Returning true tells the caller that the removal is done and no
    // direct unload is needed.
    bool removePluginWithUndo(std::int32_t id) override
    {
        struct Remove : QUndoCommand
        {
            Remove(Tab* t, std::int32_t i) : QUndoCommand(QStringLiteral("Remove Plug-in")), tab(t), id(i) {}
            void redo() override
            {
                // Takes out the entry with this id and keeps it for undo(). Ids are unique, so at
                // most one entry matches and the shift caused by takeAt() skips nothing that
                // matters.
                for (int k = 0; k < tab->instances.size(); ++k)
                    if (tab->instances[k].id == id)
                        kept = tab->instances.takeAt(k);
            }
            // Puts the instance back at the end, not at its old place; the list groups by section
            // anyway, so Kars still comes back at the top. Relies on redo() having filled kept.
            void undo() override { tab->instances.append(kept); }
            Tab* tab;
            std::int32_t id;
            Instance kept {};
        };
        stack.push(new Remove(tab, id));
        return true;
    }
    Tab* tab = nullptr;
    QUndoStack stack;
    int modified = 0;
};

} // namespace

TEST_F(ActiveList, MenuRemoveIsOneUndoStep)
{
    // The tab keeps a bare pointer to the controller, so the Tab has to be declared after it:
    // locals are destroyed in reverse order and the tab goes first.
    PluginController controller;
    UndoHost host;
    controller.host = &host;
    Tab t;
    host.tab = &t;
    t.tab->controller = &controller;
    t.instances = installedSet();
    // The default removal: the host's undoable edit first.
    t.tab->removeInstance = [&controller](std::int32_t id) {
        // unloadPlugin() is reached only when there is no host or the host declines. The stack
        // count checked below shows that the host's path was taken.
        if (!controller.host || !controller.host->removePluginWithUndo(id))
            controller.unloadPlugin(id);
    };
    t.refresh();
    t.tab->menuObserver = [](QMenu* m) {
        for (QAction* a : m->actions())
            if (a->text() == QLatin1String("Remove"))
                a->trigger();
    };
    t.tab->showActivePluginMenu(100002, QPoint());
    ASSERT_EQ(host.stack.count(), 1);
    EXPECT_EQ(host.stack.undoText(), QStringLiteral("Remove Plug-in"));
    t.refresh();
    EXPECT_FALSE(t.tab->activeRows.contains(100002));
    EXPECT_FALSE(t.visibleNames().contains(QStringLiteral("Kars")));
    host.stack.undo();
    t.refresh();
    ASSERT_TRUE(t.tab->activeRows.contains(100002));
    EXPECT_EQ(t.visibleNames().mid(0, 2), (QStringList {QStringLiteral("Instruments 1"), QStringLiteral("Kars")}));
    host.stack.redo();
    t.refresh();
    EXPECT_FALSE(t.tab->activeRows.contains(100002));
    EXPECT_EQ(host.stack.count(), 1);
}

TEST_F(ActiveList, TheLastRowGoesWhenItsInstanceIsUnloaded)
{
    PluginController controller;
    Tab t;
    t.tab->controller = &controller;
    t.instances = installedSet();
    t.refresh();
    ASSERT_FALSE(t.tab->activeRows.isEmpty());
    // The controller's unload clears its signature and refreshes with nothing left.
    t.instances.clear();
    // With no instances and no stored signature, the empty list could pass for unchanged. The old
    // rows have to go all the same.
    controller.activeSignature.clear();
    t.refresh();
    EXPECT_TRUE(t.tab->activeRows.isEmpty());
    EXPECT_FALSE(t.visibleNames().contains(QStringLiteral("Kars")));
}

TEST_F(ActiveList, ViewSettingAndAnimationsOff)
{
    struct Case {
        QVariant stored;
        bool tiles;
    };
    // Only the exact word tiles selects the tile view: Tiles with a capital and a missing key both
    // give the list. The setting has to be in place before the Tab is built, because it is read
    // there.
    for (const Case& k : {Case {QStringLiteral("tiles"), true}, Case {QStringLiteral("Tiles"), false}, Case {QVariant(), false}}) {
        if (k.stored.isValid())
            store().setValue(QStringLiteral("plugins/activeView"), k.stored);
        else
            store().remove(QStringLiteral("plugins/activeView"));
        Tab t;
        EXPECT_EQ(t.tab->tileView, k.tiles) << k.stored.toString().toStdString();
        EXPECT_EQ(t.tab->viewToggleButton->toolTip(), k.tiles ? QStringLiteral("Show as a list") : QStringLiteral("Show as pictures"));
    }
    store().setValue(QStringLiteral("plugins/activeView"), QStringLiteral("tiles"));
    uiprefs::current().animatePanels = false;
    Tab t;
    t.instances = installedSet();
    t.tab->refreshActivePluginsAccordion();
    notifyChangeListeners();
    for (ActivePluginRow* r : std::as_const(t.tab->activeRows))
        EXPECT_EQ(r->appear, 1.0) << "one tick ends the entrance";
    t.page.show();
    t.tab->toggleActivePluginGroup(t.tab->activeGroupOf.value(5));
    EXPECT_EQ(t.tab->openTileGroup, t.tab->activeGroupOf.value(5));
    EXPECT_TRUE(t.tab->activeScroll->viewport()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size() <= 1)
        << "no fade picture without animation";
    for (ActivePluginRow* r : std::as_const(t.tab->activeRows))
        EXPECT_GE(r->appear, 1.0) << "no staggered entrance";
    QTest::mouseClick(t.tab->viewToggleButton, Qt::LeftButton);
    EXPECT_FALSE(t.tab->tileView);
    EXPECT_FALSE(store().contains(QStringLiteral("plugins/activeView")));
    // The flag is shared by the whole process, and tests outside this fixture do not set it for
    // themselves.
    uiprefs::current().animatePanels = true;
}

TEST(ActiveTabPieces, FooterHeaderIconAndToggleIcon)
{
    // The footer text is shared between tabs, so it starts empty here for the first update to
    // count as a change.
    pluginScanFooterText().clear();
    QWidget page;
    PluginsTab tab(nullptr, &page, nullptr);
    struct Case {
        int probes, pictures;
        bool changed;
        const char* text;
    };
    // Probes come first: while 3 are left, the pictures are not mentioned, so going from 5 to 9
    // leaves the text alone and reports no change. Pictures get their turn at zero probes, and at
    // zero for both the text is emptied, once.
    for (const Case& k : {Case {3, 5, true, "Still scanning plug-ins: 3 left to check. The list updates as they're found."},
                          Case {3, 9, false, "Still scanning plug-ins: 3 left to check. The list updates as they're found."},
                          Case {0, 2, true, "Still taking plug-in pictures: 2 left. They appear as they're taken."},
                          Case {0, 0, true, ""}, Case {0, 0, false, ""}}) {
        EXPECT_EQ(tab.updateScanFooter(k.probes, k.pictures), k.changed);
        EXPECT_EQ(pluginScanFooterText(), QString::fromUtf8(k.text));
    }
    const QString key = tab.activeHeaderIconKey;
    tab.updateActiveHeader(3);
    EXPECT_EQ(tab.activeHeaderIconKey, key);
    EXPECT_TRUE(key.startsWith(QLatin1String("0/#")));
    // A scale of 2 makes the icon 28 pixels wide, and the coordinates below are in those pixels.
    // True draws the list lines, false the squares; x 14 is the middle, where the gap between the
    // squares falls.
    const QPixmap list = drawViewToggleIcon(2.0, true, Qt::white);
    EXPECT_EQ(list.size(), QSize(28, 28));
    EXPECT_NE(list.toImage().pixelColor(3, 6).alpha(), 0) << "the first line's dot";
    const QPixmap squares = drawViewToggleIcon(2.0, false, Qt::white);
    EXPECT_EQ(squares.toImage().pixelColor(14, 6).alpha(), 0) << "the gap between squares";
    EXPECT_NE(squares.toImage().pixelColor(6, 6).alpha(), 0);
}

TEST_F(ActiveList, OpeningATileGroupCascadesItsTilesAndFadesTheOldPicture)
{
    store().setValue(QStringLiteral("plugins/activeView"), QStringLiteral("tiles"));
    Tab t(380);
    for (int i = 0; i < 12; ++i)
        t.instances.append({10 + i, QStringLiteral("Pad"), QStringLiteral("VST3"), true});
    t.refresh();
    t.page.show();
    t.tab->activeLayout->activate();
    const QString key = t.tab->activeGroupOf.value(10);
    t.tab->toggleActivePluginGroup(key);
    ASSERT_EQ(t.tab->openTileGroup, key);
    QList<ActivePluginRow*> rows = t.tab->activeRows.values();
    // values() need not come in screen order, while the delays do, so the rows are sorted by line
    // and then from left to right.
    std::sort(rows.begin(), rows.end(), [](const QWidget* a, const QWidget* b) {
        return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
    });
    // appear starts below zero, which delays a tile's entrance. The first starts at -0.06 / 0.17,
    // about -0.353, the eleventh at -0.41 / 0.17, about -2.412, and the cap at 10 gives the
    // twelfth the same. No tick may run between the toggle and this check.
    for (int i = 0; i < rows.size(); ++i)
        EXPECT_NEAR(rows[i]->appear, -(0.06 + 0.035 * std::min(i, 10)) / 0.17, 1e-9) << i;
    EXPECT_EQ(rows[10]->appear, rows[11]->appear) << "the eleventh and twelfth start together";
    int fades = 0;
    for (QObject* child : t.tab->activeScroll->viewport()->children())
        if (auto* w = qobject_cast<QWidget*>(child); w && w != t.tab->activeScroll->widget() && w->isVisible())
            ++fades;
    EXPECT_EQ(fades, 1) << "the old picture fades on top";
    for (int i = 0; i < 100; ++i) {
        notifyChangeListeners();
        QTest::qWait(10);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // This count leaves out the visibility test: the picture must be deleted by now, not merely
    // hidden.
    fades = 0;
    for (QObject* child : t.tab->activeScroll->viewport()->children())
        if (auto* w = qobject_cast<QWidget*>(child); w && w != t.tab->activeScroll->widget())
            ++fades;
    EXPECT_EQ(fades, 0) << "and goes when done";
    t.tab->toggleActivePluginGroup(key);
    EXPECT_TRUE(t.tab->openTileGroup.isEmpty());
}

namespace {

/** An editor-like picture: a dark panel with a coloured band and knobs. */
void writeEditorPicture(const QString& path, const QColor& accent)
{
    QImage image(480, 170, QImage::Format_RGB32);
    image.fill(QColor(38, 40, 46));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(0, 0, 480, 34, accent);
    for (int i = 0; i < 5; ++i) {
        p.setBrush(QColor(200, 200, 210));
        p.setPen(QPen(accent.darker(), 4));
        p.drawEllipse(QPointF(52 + i * 94, 104), 30, 30);
    }
    p.end();
    ASSERT_TRUE(image.save(path));
}

/** Processes events until the condition holds or 20 s pass. */
template <typename F>
bool waitUntil(F condition)
{
    for (int i = 0; i < 2000 && !condition(); ++i)
        QTest::qWait(10);
    // Asks once more, so a result that arrives during the last wait still counts. The condition
    // may run many times and has to bear being repeated.
    return condition();
}

} // namespace

TEST_F(ActiveList, TrackLabelsAndPicturesOfRowsAndGroups)
{
    const QString folder = QDir::tempPath() + QStringLiteral("/active-pictures-%1").arg(QCoreApplication::applicationPid());
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    ::setenv("MORVELLAN_PLUGIN_PREVIEW_DIR", folder.toUtf8().constData(), 1);
    writeEditorPicture(folder + QStringLiteral("/zamcomp.png"), QColor(220, 120, 40));
    writeEditorPicture(folder + QStringLiteral("/kars.png"), QColor(70, 150, 220));
    writeEditorPicture(folder + QStringLiteral("/pad.png"), QColor(150, 90, 210));
    // The index of pictures outlasts a single test, so an earlier one may have built it already.
    // Clearing the flag has it built again from the folder just filled, and this must come before
    // the refresh.
    pictureIndexBuilt() = false;

    Tab t(380);
    t.instances = installedSet();
    // A group on tracks 1, 1 and 3 with one member on no track.
    t.instances.append({7, QStringLiteral("Pad"), QStringLiteral("VST3"), true, 1, QStringLiteral("Track 1 \u00B7 Instrument"), QColor(220, 90, 60)});
    t.instances.append({8, QStringLiteral("Pad"), QStringLiteral("VST3"), true, 1, QStringLiteral("Track 1 \u00B7 Layer"), QColor(220, 90, 60)});
    t.instances.append({9, QStringLiteral("Pad"), QStringLiteral("VST3"), true, 1, QStringLiteral("Track 3"), QColor(120, 200, 90)});
    t.instances.append({10, QStringLiteral("Pad"), QStringLiteral("VST3"), true, 1, QString(), QColor()});
    t.refresh();

    struct Label { std::int32_t id; QString label; };
    const QList<Label> labels {
        {5, QStringLiteral("Track 1")}, {6, QStringLiteral("Track 2")},
        {100001, QStringLiteral("Master")},       // on the master bus: from its placement
        {100002, QStringLiteral("Track 3")},
        {900001, QStringLiteral("No track")},     // an effect on no track
        {10, QStringLiteral("Global")},           // an instrument on no track
    };
    for (const Label& l : labels)
        EXPECT_EQ(t.tab->activeRows.value(l.id)->trackLabel, l.label) << l.id;

    // The update is called in each round because it also picks up finished pictures, and the wait
    // between rounds gives the decoder time to deliver.
    ASSERT_TRUE(waitUntil([&] {
        t.tab->updateActiveTrackLabels();
        return !t.tab->activeRows.value(5)->picture.isNull() && !t.tab->activeRows.value(100002)->picture.isNull()
            && !t.tab->activeRows.value(7)->picture.isNull();
    })) << "the pictures arrive from the decoder";
    EXPECT_EQ(t.tab->activePicturePaths.value(7), folder + QStringLiteral("/pad.png")) << "Pad #1 is pictured as Pad";
    EXPECT_TRUE(t.tab->activeRows.value(900001)->picture.isNull());
    EXPECT_LE(t.tab->activeRows.value(5)->picture.width(), 250 * 2);

    ActivePluginGroupRow* pads = t.tab->activeGroupRows.value(t.tab->activeGroupOf.value(7));
    ASSERT_TRUE(pads);
    // Three distinct labels but two colours: both members on track 1 count once, and the unplaced
    // one has no colour to add.
    EXPECT_EQ(pads->trackLabel, QStringLiteral("Track 1, Track 3, Global"));
    EXPECT_EQ(pads->trackColours.size(), 2);
    EXPECT_FALSE(pads->picture.isNull());
    ActivePluginGroupRow* comps = t.tab->activeGroupRows.value(t.tab->activeGroupOf.value(5));
    ASSERT_TRUE(comps);
    EXPECT_EQ(comps->trackLabel, QStringLiteral("Track 1, Track 2"));

    // Nothing changed: another pass writes nothing.
    const int writes = activeWidgetWrites();
    t.tab->updateActiveTrackLabels();
    EXPECT_EQ(activeWidgetWrites(), writes);

    t.tab->toggleActivePluginGroup(t.tab->activeGroupOf.value(7));
    t.settle();
    t.save(QStringLiteral("active-rows-pictures.png"));
    t.tab->toggleActivePluginGroup(t.tab->activeGroupOf.value(7));
    t.tab->setTileView(true);
    t.settle();
    t.finishFades();
    t.save(QStringLiteral("active-tiles-pictures.png"));
    // The narrow sidebar.
    t.page.resize(260, 720);
    t.settle();
    t.finishFades();
    t.save(QStringLiteral("active-tiles-pictures-260.png"));
    t.tab->setTileView(false);
    t.settle();
    t.save(QStringLiteral("active-rows-pictures-260.png"));
    EXPECT_EQ(t.tab->activeRows.value(10)->trackLabel, QStringLiteral("Global")) << "labels stay through the switch";
    ::unsetenv("MORVELLAN_PLUGIN_PREVIEW_DIR");
    // The index still refers to the folder that is about to go, so it has to be built again for
    // whichever test comes next.
    pictureIndexBuilt() = false;
    QDir(folder).removeRecursively();
}
