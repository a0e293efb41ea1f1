// Menu search and the common menu look, scripted through the sheet follower.
#include "ui/theme/MenuSearch.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/WindowFollowers.h"

#include "KitTestSupport.h"
#include "devtools/shots/SheetShots.h"

#include <QCryptographicHash>
#include <QMenu>
#include <QTest>
#include <QWidgetAction>

#include <gtest/gtest.h>

namespace {

using namespace uisheet::detail;

// Scripts menus through the sheet follower, which adds the search row and the common look when a
// menu is shown. The fixture tests share a menu of these 30 items, long enough to get the search
// row, and type into it key by key, reading the query back from a menu property. The later tests
// build their own menus to probe when the row appears, the exact template text and the popup
// shadow, which a separate filter handles.
const char* const kItems[] = {
    "&New Project", "Open...", "Open &Recent", "Save", "Save As...", "E&xport Audio...", "Export MIDI...",
    "Export Stems...", "Import Audio...", "Import MIDI...", "Project Info", "Undo", "Redo", "Cut", "Copy",
    "Paste", "Delete", "Select All", "Preferences", "Plug-in Manager", "Rescan Plug-ins", "Mixer", "Piano Roll",
    "Step Sequencer", "Browser", "Full Screen", "Text Export Notes", "Next Pattern", "Previous Pattern", "Quit",
};

// The menu is deleted in TearDown while host and follower still exist, and the filter is removed
// before the follower is destroyed.
struct MenuFixture : ::testing::Test
{
    // The filter goes in before the menu exists. One item is disabled, one is hidden by its owner
    // and a separator follows "Save As...", so filtering has each of these cases to respect.
    void SetUp() override
    {
        qApp->installEventFilter(&follower);
        menu = new QMenu(&host.window);
        for (const char* item : kItems) {
            QAction* a = menu->addAction(item);
            if (QString(item) == "Export MIDI...")
                a->setEnabled(false);
            if (QString(item) == "Import MIDI...")
                a->setVisible(false);
            if (QString(item) == "Save As...")
                menu->addSeparator();
        }
        // Stores the raw action text, so expected values keep their mnemonic ampersand.
        QObject::connect(menu, &QMenu::triggered, [this](QAction* a) { triggered = a->text(); });
    }
    void TearDown() override
    {
        menu->close();
        delete menu;
        qApp->removeEventFilter(&follower);
    }
    // Uses popup, which returns at once, where exec would block the test. A failed assertion
    // leaves only this helper, not the calling test.
    void open()
    {
        menu->popup(host.window.mapToGlobal(QPoint(40, 30)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    }
    // Lists what a user could pick, in menu order and without ampersands. The search row is an
    // action too and is left out by its object name.
    QStringList visibleTexts() const
    {
        QStringList out;
        for (QAction* a : menu->actions())
            if (a->isVisible() && !a->isSeparator() && a->objectName() != "uimenuFind")
                out << actionPlainText(a);
        return out;
    }
    // Sends one key at a time, so the filter runs on each partial query. Only Latin-1 characters
    // survive the conversion.
    void type(const QString& keys)
    {
        for (QChar c : keys)
            QTest::keyClick(menu, c.toLatin1());
    }

    kittest::Host host;
    uisheet::detail::Follower follower;
    QMenu* menu = nullptr;
    QString triggered;
};

TEST_F(MenuFixture, TypingFiltersAndReturnActivatesTheFirstEnabledMatch)
{
    open();
    QWidgetAction* row = findRowAction(menu);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(menu->actions().first(), row);
    EXPECT_TRUE(menu->property("uimenuHasFind").toBool());

    type("ex");
    EXPECT_EQ(menu->property("uimenuQuery").toString(), "ex");
    // Matching ignores case, finds text inside words ("Next") and works on the plain text, since
    // "E&xport" holds no "ex" as written. Menu order is kept.
    EXPECT_EQ(visibleTexts(), (QStringList { "Export Audio...", "Export MIDI...", "Export Stems...", "Text Export Notes", "Next Pattern" }));
    EXPECT_EQ(actionPlainText(menu->activeAction()), "Export Audio...");
    // Separators go while a query is active, as they would divide groups that are no longer
    // complete.
    for (QAction* a : menu->actions())
        if (a->isSeparator())
            EXPECT_FALSE(a->isVisible());
    menu->repaint();
    EXPECT_TRUE(menu->grab().save(kittest::artefact("menu-find.png")));

    type("p");
    type("o");
    type("r");
    // The query is now "export m", which leaves the disabled MIDI item as the only match.
    type("t m");
    EXPECT_EQ(visibleTexts(), QStringList { "Export MIDI..." });
    // A disabled match stays visible but is not made active.
    EXPECT_NE(menu->activeAction() ? actionPlainText(menu->activeAction()) : QString(), "Export MIDI...");
    // Three steps back remove "m", the space and "t", leaving "expor".
    QTest::keyClick(menu, Qt::Key_Backspace);
    QTest::keyClick(menu, Qt::Key_Backspace);
    QTest::keyClick(menu, Qt::Key_Backspace);
    EXPECT_EQ(menu->property("uimenuQuery").toString(), "expor");
    // Several items match again, and Return takes the first enabled one.
    QTest::keyClick(menu, Qt::Key_Return);
    EXPECT_EQ(triggered, "E&xport Audio...");
}

TEST_F(MenuFixture, EmptyQueryKeysAndShortcutsPass)
{
    open();
    QKeyEvent backspace(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
    // findRowKey returns whether it used the key. False leaves the key to the menu's normal
    // handling.
    EXPECT_FALSE(findRowKey(menu, &backspace));
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
    EXPECT_FALSE(findRowKey(menu, &space)); // no leading space
    // The event carries the text "s", so the modifier alone must keep it out of the query.
    QKeyEvent ctrl(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier, "s");
    EXPECT_FALSE(findRowKey(menu, &ctrl));
    QKeyEvent alt(QEvent::KeyPress, Qt::Key_S, Qt::AltModifier, "s");
    EXPECT_FALSE(findRowKey(menu, &alt));
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    EXPECT_FALSE(findRowKey(menu, &down));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    EXPECT_FALSE(findRowKey(menu, &escape));

    type("pa");
    EXPECT_TRUE(findRowKey(menu, &space)); // a space inside a query is taken
    EXPECT_EQ(menu->property("uimenuQuery").toString(), "pa ");
    // Escape has two stages: with a query it only clears, and with none it is passed on and closes
    // the menu.
    EXPECT_TRUE(findRowKey(menu, &escape)); // clears, the menu stays open
    EXPECT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->property("uimenuQuery").toString(), "");
    EXPECT_EQ(visibleTexts().size(), 29); // everything back but the item hidden by its owner
    QTest::keyClick(menu, Qt::Key_Escape); // now the menu closes
    EXPECT_TRUE(QTest::qWaitFor([&] { return !menu->isVisible(); }, 5000));
}

TEST_F(MenuFixture, ReopeningRestoresItemsAndDoesNotPileUpTheTemplate)
{
    // Set before opening, so the template has to be appended after the owner's own sheet.
    menu->setStyleSheet("QMenu { font-size: 13px; }");
    open();
    type("pat");
    // Hiding must drop the query and undo the filter, or the next opening would start with items
    // missing.
    menu->hide();
    EXPECT_EQ(menu->property("uimenuQuery").toString(), "");
    EXPECT_EQ(visibleTexts().size(), 29);
    // Restoring must not simply show everything, because this item was hidden by its owner before
    // the search.
    for (QAction* a : menu->actions())
        if (a->text() == "Import MIDI...")
            EXPECT_FALSE(a->isVisible());
    const QString first = menu->styleSheet();
    EXPECT_TRUE(first.startsWith("QMenu { font-size: 13px; }\nQMenu { background:"));
    open();
    EXPECT_EQ(menu->styleSheet(), first);
    menu->hide();
    // The owner replaces the sheet between two openings. The new rules must be kept and the
    // template added to them exactly once.
    menu->setStyleSheet("QMenu { font-size: 11px; }");
    open();
    EXPECT_TRUE(menu->styleSheet().startsWith("QMenu { font-size: 11px; }\nQMenu { background:"));
    EXPECT_EQ(menu->styleSheet().count("QMenu::item {"), 1);
}

TEST(MenuSearch, FindRowOnlyInLongOrMarkedMenusAndNeverInExemptOnes)
{
    kittest::Host host;
    uisheet::detail::Follower follower;
    qApp->installEventFilter(&follower);
    // The menus are children of the host, which deletes them at the end of the test.
    auto build = [&](int items, int separators, int hidden) {
        auto* m = new QMenu(&host.window);
        for (int i = 0; i < items; ++i)
            m->addAction(QString("Item %1").arg(i));
        for (int i = 0; i < separators; ++i)
            m->addSeparator();
        for (int i = 0; i < hidden; ++i)
            m->addAction("Hidden")->setVisible(false);
        return m;
    };
    // The row is added on showing, so the menu is opened first and the result read before it is
    // hidden. The property alone is not enough: the row must exist and be visible.
    auto hasFind = [&](QMenu* m) {
        m->popup(host.window.mapToGlobal(QPoint(10, 10)));
        QTest::qWaitForWindowExposed(m);
        const bool found = m->property("uimenuHasFind").toBool() && findRowAction(m) && findRowAction(m)->isVisible();
        m->hide();
        return found;
    };
    // This menu holds 31 actions, but separators and hidden items do not count, which leaves 24.
    // The next menu shows that 25 is enough.
    QMenu* m24 = build(24, 3, 4);
    EXPECT_FALSE(hasFind(m24));
    QMenu* m25 = build(25, 0, 0);
    EXPECT_TRUE(hasFind(m25));
    QMenu* marked = build(3, 0, 0);
    marked->setProperty("morvellanMenuFind", true);
    EXPECT_TRUE(hasFind(marked));
    QMenu* own = build(30, 0, 0);
    // A menu with its own look is left alone entirely: 30 items bring no row, no hook and no style
    // sheet.
    own->setProperty("morvellanOwnMenuLook", true);
    EXPECT_FALSE(hasFind(own));
    EXPECT_FALSE(own->property("uimenuHooked").toBool());
    EXPECT_TRUE(own->styleSheet().isEmpty());
    QMenu* clip = build(30, 0, 0);
    // Exempt by object name alone, despite its 30 items.
    clip->setObjectName("clipCtxMenu");
    EXPECT_FALSE(hasFind(clip));
    qApp->removeEventFilter(&follower);
}

TEST(MenuSearch, TheMenuTemplateIsByteExact)
{
    // Any changed byte, even a space, alters the digest. A deliberate change to the template needs
    // a new value here.
    EXPECT_EQ(QCryptographicHash::hash(menuTemplate().toUtf8(), QCryptographicHash::Sha1).toHex(),
              QByteArray("8431a203c13550116fe07e19a64695c2db14788e"));
}

TEST(MenuShadow, KitPopupsLoseTheNativeShadowBeforeTheirWindowExists)
{
    kit::MenuShadowFilter filter;
    qApp->installEventFilter(&filter);
    // Finds the option by its key, so the test does not depend on its place in the table. The -1
    // for a missing key is caught by the assertion below.
    const int option = [] {
        for (const LookOption& o : lookOptionTable())
            if (QString(o.key) == "popups.style")
                return o.position;
        return -1;
    }();
    ASSERT_GE(option, 0);
    const LookOption* popups = nullptr;
    for (const LookOption& o : lookOptionTable())
        if (o.position == option)
            popups = &o;
    int kitChoice = -1;
    for (std::size_t i = 0; i < popups->choices.size(); ++i)
        if (QString(popups->choices[i]) == "kit")
            kitChoice = int(i);
    ASSERT_GE(kitChoice, 0);
    // The palette is shared by the whole process, so its look is copied here and put back at the
    // end for later tests.
    const LookBlock saved = currentPalette().look;

    popups->set(currentPalette().look, kitChoice);
    QMenu kitMenu;
    // Polishing reaches the filter without showing the menu, so the flag is set while there is
    // still no native window.
    kitMenu.ensurePolished();
    EXPECT_TRUE(kitMenu.windowFlags() & Qt::NoDropShadowWindowHint);

    // Picks any other choice: index 1 if "kit" is first, otherwise index 0.
    popups->set(currentPalette().look, kitChoice == 0 ? 1 : 0);
    QMenu classic;
    classic.ensurePolished();
    EXPECT_FALSE(classic.windowFlags() & Qt::NoDropShadowWindowHint);
    currentPalette().look = saved;
    qApp->removeEventFilter(&filter);
}

} // namespace
