// The inspector of the selected strip: the inserts section (cards, add
// buttons, counts, the drop rule, rack menus, rename, moves), the chain map
// and drag autoscroll, the routing rows and menus, and pictures of it.
#include "ui/midifx/MidiFxPanel.h"
#include "ui/mixer/InsertCardWidget.h"
#include "ui/mixer/InsertChainMap.h"
#include "ui/mixer/MixerStrip.h"
#include "ui/mixer/MixerView.h"
#include "ui/theme/ThemePalette.h"
#include "ui/timeline/TrackTree.h"
#include "tests/ui/mixer/MixerTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

using mixertest::rackOf;

namespace {

// Drives a MixerView as a user would and reads the result from its inspector and strips. A test
// fills strips directly, selects one so that the inspector is built from it, then emits card
// signals, triggers menu actions or sends mouse events, and compares the chain, the labels and the
// hooks' records. Selection comes first because the sections and menus work on the selected strip.
// Fields written straight into a strip do not announce themselves, so such a change needs a new
// selection or an explicit rebuild of the section.
MixerInsert effect(std::int32_t id, const QString& name = QString(), bool bypassed = false)
{
    return MixerInsert { name.isEmpty() ? QStringLiteral("Fx %1").arg(id) : name, QString(), id, bypassed, nullptr };
}

// Gives the full path for a picture and makes its folder. Above a ratio of 1 the ratio joins the
// name, 1.5 giving "@1.5x", so that runs at different scales keep separate pictures.
QString artefact(const QString& name)
{
    const QString dir = QStringLiteral(MORVELLAN_ARTEFACTS_DIR);
    QDir().mkpath(dir);
    const qreal dpr = qApp->devicePixelRatio();
    return dir + QLatin1Char('/') + name + (dpr > 1.0 ? QStringLiteral("@%1x").arg(dpr) : QString()) +
           QStringLiteral(".png");
}

// Lists a menu's entries in order for one comparison. Disabled ones end in " [off]", named
// sections start with "-- ", and plain separators are left out.
QStringList actionTexts(const QMenu* menu)
{
    QStringList out;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            out.append(a->text() + (a->isEnabled() ? QString() : QStringLiteral(" [off]")));
        else if (!a->text().isEmpty())
            out.append(QStringLiteral("-- ") + a->text()); // a section
    return out;
}

// Top-level slots only: a rack shows as -1 whatever it holds.
QList<std::int32_t> ids(const MixerView& view, int track)
{
    QList<std::int32_t> out;
    for (const MixerInsert& s : view.stripInserts(track))
        out.append(s.rack ? -1 : s.pluginId);
    return out;
}

/** Lets the posted layout requests run until the inspector's content has its size. */
void settle()
{
    // Handling one layout request can post another for a nested widget, hence several rounds.
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

/** A shown view with track 0 selected, its chain as given. */
struct Shown {
    MixerView view { nullptr, 4 };
    explicit Shown(const QList<MixerInsert>& chain, QSize size = QSize(1600, 900))
    {
        // The chain goes in before any selection, because selecting a strip is what builds its
        // cards.
        view.strips[0].inserts = chain;
        view.resize(size);
        view.show();
        // Going through strip 1 makes the selection of strip 0 a real change, whatever was
        // selected at the start.
        view.selectStrip(1);
        view.selectStrip(0);
        settle();
    }
};

} // namespace

TEST(MixerInspector, TheInsertsSectionFollowsTheSelectedStrip)
{
    Shown s({ effect(1), effect(2, "Gate", true), effect(3), rackOf({ { effect(4), effect(5, "", true) } }, true) });
    MixerView& view = s.view;
    const MixerInspectorParts& parts = view.inspector;
    // A rack is one card, however many effects it holds.
    ASSERT_EQ(parts.cards.size(), 4);
    // Three plain effects and the two inside the rack; the rack itself is not counted.
    EXPECT_EQ(parts.countNumber->text(), QStringLiteral("5"));
    EXPECT_EQ(parts.countNoun->text(), QStringLiteral("effects"));
    EXPECT_EQ(parts.countBypassed->text(), QStringLiteral("3 off"));
    ASSERT_TRUE(parts.addInsertButton && parts.addRackButton);
    EXPECT_EQ(parts.addInsertButton->objectName(), QStringLiteral("AddInsertBtn"));
    EXPECT_EQ(parts.addRackButton->objectName(), QStringLiteral("AddInsertBtn"));
    EXPECT_EQ(parts.addInsertButton->text(), QStringLiteral("+  Add Insert"));
    // The height depends on the look in force, so either one is accepted.
    EXPECT_TRUE(parts.addInsertButton->height() == 40 || parts.addInsertButton->height() == 28);
    EXPECT_EQ(parts.addRackButton->height(), parts.addInsertButton->height());
    EXPECT_EQ(parts.addRackButton->toolTip(), QStringLiteral("Run effects side by side: parallel, mid / side or left / right"));
    EXPECT_EQ(parts.insertsHeading->text(), QStringLiteral("Inserts"));
    const int height = parts.addInsertButton->height();
    view.restyle();
    EXPECT_EQ(parts.addInsertButton->height(), height) << "the same look keeps the height";
    // The cards stand between the heading and the add button, in slot order.
    const int heading = parts.hostLayout->indexOf(parts.insertsHeading);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(parts.hostLayout->indexOf(parts.cards[i]), heading + 1 + i);
        EXPECT_EQ(parts.cards[i]->slotIndex, i);
    }
    // Four cards follow the heading, so the button is five places after it.
    EXPECT_EQ(parts.hostLayout->indexOf(parts.addInsertButton), heading + 5);

    // Another strip: the cards follow it; nothing is made twice.
    QLabel* const keptHeading = parts.insertsHeading;
    view.strips[1].inserts = { effect(9) };
    view.selectStrip(1);
    EXPECT_EQ(parts.cards.size(), 1);
    EXPECT_EQ(parts.countNumber->text(), QStringLiteral("1"));
    EXPECT_EQ(parts.countNoun->text(), QStringLiteral("effect"));
    // With nothing bypassed the text is empty, not "0 off".
    EXPECT_TRUE(parts.countBypassed->text().isEmpty());
    EXPECT_EQ(parts.insertsHeading, keptHeading);
    view.selectStrip(2);
    EXPECT_EQ(parts.cards.size(), 0);
    // An empty chain is told by the noun alone, so the number hides.
    EXPECT_EQ(parts.countNoun->text(), QStringLiteral("No effects"));
    EXPECT_TRUE(parts.countNumber->isHidden());

    // The instrument's MIDI effects panel: shown only with an instrument and a hook.
    view.strips[2].kind = 2;
    view.strips[2].pluginId = 77;
    view.buildInsertsSection();
    EXPECT_TRUE(parts.midiFxPanel->isHidden());
    // While hidden, the panel holds no instrument, even though the strip has one.
    EXPECT_EQ(parts.midiFxPanel->pluginId(), 0);
    // Empty hooks are enough: what counts is that the view has a function to ask.
    view.instrumentPanelHooks = [](int) { return midifxui::Hooks(); };
    view.buildInsertsSection();
    EXPECT_FALSE(parts.midiFxPanel->isHidden());
    EXPECT_EQ(parts.midiFxPanel->pluginId(), 77);
}

TEST(MixerInspector, CardSignalsActOnTheSlotTheyShow)
{
    Shown s({ effect(1), effect(2), rackOf({ { effect(3) } }) });
    MixerView& view = s.view;
    QList<int> editors, racks;
    QObject::connect(&view, &MixerView::pluginEditorRequested, [&](std::int32_t id) { editors.append(id); });
    view.openRackHook = [&](int, int slot) { racks.append(slot); };
    // A reference to the view's own list, so that cards[i] is the current card even after a move
    // or a removal has changed the list.
    QList<QPointer<InsertCardWidget>>& cards = view.inspector.cards;

    emit cards[1]->openEditorRequested();
    emit cards[2]->openEditorRequested();
    // Both lists hold a 2, for different reasons: the editor is asked for by plug-in id, the rack
    // by slot index.
    EXPECT_EQ(editors, QList<int>({ 2 }));
    EXPECT_EQ(racks, QList<int>({ 2 }));

    emit cards[0]->moveDownRequested();
    EXPECT_EQ(ids(view, 0), QList<std::int32_t>({ 2, 1, -1 }));
    emit cards[0]->moveUpRequested(); // already first: nothing
    EXPECT_EQ(ids(view, 0), QList<std::int32_t>({ 2, 1, -1 }));
    // After the move slot 1 holds effect 1, and the card there has to act on its present slot.
    emit cards[1]->bypassToggled(true);
    EXPECT_TRUE(view.stripInserts(0)[1].bypassed);
    EXPECT_EQ(view.inspector.countBypassed->text(), QStringLiteral("1 off"));

    // The removal waits for the event loop, because it would otherwise destroy the card whose
    // signal is still being handled. The chain therefore still has 3 slots on the next line.
    emit cards[0]->removeRequested(); // after the click returns
    EXPECT_EQ(view.stripInserts(0).size(), 3);
    QCoreApplication::processEvents();
    EXPECT_EQ(ids(view, 0), QList<std::int32_t>({ 1, -1 }));
    EXPECT_EQ(cards.size(), 2);
}

TEST(MixerInspector, MovesKeepToTheChain)
{
    struct Case { int slot; int delta; QList<std::int32_t> chain; };
    // The delta counts places: slot 0 by 2 puts effect 1 third. A move that would leave the chain,
    // such as slot 3 by 1, is dropped and not shortened to fit, and a slot of -1 is ignored.
    const Case cases[] = {
        { 0, 2, { 2, 3, 1, 4 } }, { 3, -3, { 4, 1, 2, 3 } }, { 1, 0, { 1, 2, 3, 4 } },
        { 3, 1, { 1, 2, 3, 4 } }, { -1, 1, { 1, 2, 3, 4 } }, { 0, -1, { 1, 2, 3, 4 } },
    };
    for (const Case& c : cases) {
        MixerView view(nullptr, 2);
        int layouts = 0;
        view.insertLayoutHook = [&](int, const QList<MixerInsert>&, const QString&, int) { ++layouts; };
        view.strips[0].inserts = { effect(1), effect(2), effect(3), effect(4) };
        view.moveInsert(0, c.slot, c.delta);
        EXPECT_EQ(ids(view, 0), c.chain) << c.slot << " by " << c.delta;
        EXPECT_EQ(layouts, 0) << "a move keeps no undo record";
    }
}

TEST(MixerInspector, ADraggedCardDropsBetweenTheMiddles)
{
    Shown s({ effect(1), effect(2), effect(3), effect(4) });
    MixerView& view = s.view;
    const QList<QPointer<InsertCardWidget>>& cards = view.inspector.cards;
    // The drop rule takes screen coordinates, so the middles are mapped to global ones.
    auto middle = [&](int i) { return cards[i]->mapToGlobal(QPoint(0, cards[i]->height() / 2)).y(); };
    struct Case { int dragged; int y; int target; };
    // The target is the number of card middles above the pointer, less one when the dragged card
    // is itself among them, because lifting it out moves the later ones up. Below all four that is
    // 4 - 1 = 3; above the first it is 0.
    const Case cases[] = {
        { 1, (middle(2) + middle(3)) / 2, 2 }, // above 3's middle, below 2's: 3 - 1
        { 1, middle(1) - 1, 1 },               // its own place
        { 0, middle(3) + 50, 3 },              // below every card: the last place
        { 3, middle(0) - 5, 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(view.insertDropTarget(c.dragged, c.y), c.target) << c.dragged << " at " << c.y;

    // A scripted drag on the card's grip: press, move past 4 px, release.
    QWidget* grip = cards[1]->grip;
    const QPoint start = grip->rect().center();
    // The offset is worked out on screen but can be added to the grip's local point, since the two
    // systems differ only by a shift.
    const int dy = (middle(2) + middle(3)) / 2 - grip->mapToGlobal(start).y();
    QTest::mousePress(grip, Qt::LeftButton, Qt::NoModifier, start);
    // Built by hand so that it carries the held left button and a global position that matches the
    // local one.
    QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(0, dy)), grip->mapToGlobal(QPointF(start + QPoint(0, dy))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grip, &move);
    QTest::mouseRelease(grip, Qt::LeftButton, Qt::NoModifier, start + QPoint(0, dy));
    QCoreApplication::processEvents();
    // Effect 2 was dragged from slot 1 to between the middles of 3 and 4, which is target 2.
    EXPECT_EQ(ids(view, 0), QList<std::int32_t>({ 1, 3, 2, 4 }));
}

TEST(MixerInspector, RackMenusOfferWhatTheSlotAllows)
{
    Shown s({ rackOf({ { effect(1) }, { effect(2) } }), rackOf({ { effect(3) } }), effect(4), effect(0, "Missing") });
    MixerView& view = s.view;
    struct Case { int slot; QStringList entries; };
    // Ungrouping is offered only for a rack with a single chain, so slot 0 with two gets nothing.
    // A plain effect can be wrapped. Slot 3 has a name but id 0, so there is nothing to wrap, and
    // slot 9 does not exist.
    const Case cases[] = {
        { 0, {} }, { 1, { "Ungroup Rack" } }, { 2, { "Put in an Effect Rack" } }, { 3, {} }, { 9, {} },
    };
    for (const Case& c : cases) {
        QMenu menu;
        view.appendRackMenuEntries(&menu, c.slot);
        EXPECT_EQ(actionTexts(&menu), c.entries) << c.slot;
    }

    QList<int> opened;
    view.openRackHook = [&](int, int slot) { opened.append(slot); };
    QMenu menu;
    view.appendRackMenuEntries(&menu, 2);
    // The action wraps the effect in place and then opens the new rack, so the slot index stays 2.
    menu.actions().first()->trigger();
    EXPECT_EQ(opened, QList<int>({ 2 }));
    EXPECT_TRUE(view.stripInserts(0)[2].rack);

    QMenu* modes = view.makeRackModeMenu();
    EXPECT_EQ(actionTexts(modes), QStringList({ "Parallel", "Mid / Side", "Left / Right", "Bands (coming soon) [off]",
                                                "-- Ready-made", "Mid/Side EQ" }));
    EXPECT_EQ(modes->actions().first()->toolTip(), QStringLiteral("Every chain gets the whole sound"));
    // The caller owns the returned menu, which has no other owner here.
    delete modes;
    // Appends a new rack in the given mode to the selected strip and opens it, so the opened slot
    // is the last one.
    view.runRackMode(3);
    ASSERT_TRUE(view.stripInserts(0).last().rack);
    EXPECT_EQ(view.stripInserts(0).last().rack->mode, 3);
    EXPECT_EQ(opened.last(), int(view.stripInserts(0).size()) - 1);
}

TEST(MixerInspector, RenameTakesTheTrimmedTextWithoutAnUndoStep)
{
    Shown s({ effect(1, "Reverb") });
    MixerView& view = s.view;
    int layouts = 0;
    view.insertLayoutHook = [&](int, const QList<MixerInsert>&, const QString&, int) { ++layouts; };
    struct Case { QString typed; bool accept; QString name; };
    // The rows run on the same slot in turn: the first sets "Hall Verb", and the other two must
    // leave it there. Blank text counts as no name, even when the sheet is accepted.
    const Case cases[] = {
        { "  Hall Verb  ", true, "Hall Verb" }, { "   ", true, "Hall Verb" }, { "Plate", false, "Hall Verb" },
    };
    for (const Case& c : cases) {
        QString title;
        view.renameSheetHook = [&](QDialog* sheet, QLineEdit* edit) {
            title = sheet->windowTitle();
            // The old name is selected whole, so typing replaces it.
            EXPECT_EQ(edit->selectedText(), edit->text());
            edit->setText(c.typed);
            // renameInsert does not return until the sheet closes, so the answer is posted to the
            // sheet's own event loop. With the sheet as context the timer cannot fire after it is
            // gone.
            QTimer::singleShot(0, sheet, [sheet, accept = c.accept] { accept ? sheet->accept() : sheet->reject(); });
        };
        view.renameInsert(0, 0);
        EXPECT_EQ(view.stripInserts(0)[0].name, c.name) << c.typed.toStdString();
    }
    EXPECT_EQ(layouts, 0);
    // The tooltip starts with the name, so it proves that the card was updated along with the
    // chain.
    EXPECT_TRUE(view.inspector.cards[0]->toolTip().startsWith(QStringLiteral("Hall Verb  "))) << "the card shows it";
}

TEST(MixerChainMap, GeometryAndJumps)
{
    InsertChainMap map;
    map.resize(16, 100);
    EXPECT_EQ(map.indexAt(50), -1) << "no items";
    // One byte per slot, 0 for an effect that runs and 1 for a bypassed one.
    map.setItems(QByteArray(3, 0), Qt::red);
    // 8 px stay free above and below: 100 - 16 = 84, and three items get 84 / 3 = 28 px each.
    EXPECT_EQ(map.contentRect().height(), 84);
    EXPECT_EQ(map.step(), 28);
    EXPECT_EQ(map.barHeight(), 6);
    struct Case { double y; int index; };
    // The index is (y - 8) / 28 rounded down: 36.5 gives 1 and 91.9 still gives 2. Points in the
    // free strips at the ends count as the first or last item.
    for (const Case c : { Case { 0, 0 }, Case { 8, 0 }, Case { 36.5, 1 }, Case { 91.9, 2 }, Case { 100, 2 } })
        EXPECT_EQ(map.indexAt(c.y), c.index) << c.y;
    EXPECT_FALSE(map.setItems(QByteArray(3, 0), Qt::red)) << "the same items change nothing";
    // The length is given because the data starts with a zero byte, where a plain string would
    // end.
    EXPECT_TRUE(map.setItems(QByteArray("\0\1\0", 3), Qt::red));
    map.resize(16, 400);
    map.setItems(QByteArray(60, 0), Qt::red);
    // 384 px for 60 items leave 6.4 px each, so the bars shrink from 6 to 3.
    EXPECT_EQ(map.barHeight(), 3);

    QList<int> jumps;
    map.jump = [&](int i) { jumps.append(i); };
    map.resize(16, 100);
    map.setItems(QByteArray(3, 0), Qt::red);
    QTest::mousePress(&map, Qt::LeftButton, Qt::NoModifier, QPoint(8, 99));
    QTest::mouseRelease(&map, Qt::LeftButton, Qt::NoModifier, QPoint(8, 99));
    // No release follows, yet both jumps are recorded: the press is what jumps.
    QTest::mousePress(&map, Qt::LeftButton, Qt::NoModifier, QPoint(8, 2));
    EXPECT_EQ(jumps, QList<int>({ 2, 0 }));
}

TEST(MixerChainMap, TheMasterIsDrawnInTheAccentAndLongChainsShowTheMap)
{
    QList<MixerInsert> chain;
    for (int i = 0; i < 40; ++i)
        chain.append(effect(100 + i, QString(), i % 5 == 0));
    Shown s(chain, QSize(1600, 700));
    MixerView& view = s.view;
    // Set after the view was built, so the section is rebuilt to pick up the colour.
    view.setTrackColorProvider([](int) { return QColor(10, 200, 30); });
    view.buildInsertsSection();
    settle();
    InsertChainMap* map = view.inspector.chainMap;
    EXPECT_EQ(map->colour, QColor(10, 200, 30));
    EXPECT_EQ(map->bypassFlags.size(), 40);
    EXPECT_EQ(map->bypassFlags[5], 1);
    EXPECT_FALSE(map->isHidden()) << "40 cards do not fit";
    // While the map is shown it takes the place of the scroll bar.
    EXPECT_EQ(view.inspector.scroll->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // The visible range is counted in cards, so it runs from 0 to 40 and not in pixels.
    EXPECT_EQ(map->viewStart, 0.0);
    EXPECT_GT(map->viewEnd, 1.0);
    EXPECT_LT(map->viewEnd, 40.0);
    map->jump(39);
    settle();
    // Scrolling stops at the end of the content, so the last card ends up at the bottom edge; one
    // card of tolerance allows for the space around it.
    EXPECT_NEAR(map->viewEnd, 40.0, 1.0);

    view.stripFor(kMasterTrackId)->inserts = { effect(7) };
    view.selectStrip(kMasterTrackId);
    settle();
    // The colour provider answers for every track number, but the master does not use it.
    EXPECT_EQ(map->colour, currentPalette()[PaletteRole::accent]);
    EXPECT_TRUE(map->isHidden()) << "one card fits";
    EXPECT_EQ(view.inspector.scroll->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
}

TEST(MixerChainMap, DragAutoscrollNearTheEdges)
{
    struct Case { int d; int step; };
    // The zone is 32 px deep at both ends of the 300 px. The rows fit 1 + depth / 3 in whole
    // numbers: at 10 the pointer is 22 px deep, so 7 + 1 = 8, upwards and thus negative. The step
    // stops at 24, however far outside the pointer is.
    const Case cases[] = { { 10, -8 }, { 0, -11 }, { -200, -24 }, { 31, -1 }, { 32, 0 }, { 268, 0 },
                           { 269, 1 }, { 271, 2 }, { 290, 8 }, { 900, 24 } };
    for (const Case& c : cases)
        EXPECT_EQ(insertAutoscrollStep(c.d, 300), c.step) << c.d;
}

TEST(MixerRoutingRows, OutputLabelsAndTheClassicRows)
{
    MixerView view(nullptr, 6);
    TrackTree tree;
    tree.setTrackCount(6);
    tree.kinds[2] = TrackTree::Vca;
    tree.kinds[4] = TrackTree::Folder;
    tree.parents[3] = 4;
    // Kinds and parents are plain arrays, so the order is worked out again once they are filled.
    tree.rebuildOrder();
    view.setTrackTree(&tree);
    view.renameStrip(4, QStringLiteral("Drums"));
    view.strips[5].mainOutput = false;
    struct Case { int track; QString label; };
    // A track inside a folder names that folder as its output. Track 99 does not exist and falls
    // back to "Main".
    const Case cases[] = { { 0, "Main" }, { kMasterTrackId, "Speakers" }, { 2, "None (a VCA carries no audio)" },
                           { 5, "None (sends only)" }, { 3, "Drums" }, { 99, "Main" } };
    for (const Case& c : cases)
        EXPECT_EQ(view.outputLabel(view.stripFor(c.track)), c.label) << c.track;

    view.selectStrip(0);
    view.refreshIoSection();
    EXPECT_EQ(view.inspector.inputButton->text(), QStringLiteral("Input:   L + R"));
    EXPECT_EQ(view.inspector.outputButton->text(), QStringLiteral("Output:  Main"));
    view.selectStrip(3);
    EXPECT_EQ(view.inspector.outputButton->text(), QStringLiteral("Output:  Drums"));
    // In the classic rows the caption is part of the button's text, so the separate captions stay
    // hidden.
    for (QLabel* caption : view.inspector.rowCaptions)
        EXPECT_TRUE(caption->isHidden());

    // The caller owns the menu. It comes back null where the strip has no output to choose.
    std::unique_ptr<QMenu> out(view.makeOutputMenu());
    ASSERT_TRUE(out);
    EXPECT_EQ(actionTexts(out.get()), QStringList({ "Drums (folder bus)", "None — only through sends" }));
    EXPECT_TRUE(out->actions()[0]->isChecked());
    QList<int> changed;
    QObject::connect(&view, &MixerView::channelSendsChanged, [&](std::int32_t t) { changed.append(t); });
    // Choosing what is already in force must not report a change.
    out->actions()[0]->trigger(); // already in force
    EXPECT_TRUE(changed.isEmpty());
    out->actions()[1]->trigger();
    EXPECT_FALSE(view.strips[3].mainOutput);
    EXPECT_EQ(changed, QList<int>({ 3 }));
    EXPECT_EQ(view.inspector.outputButton->text(), QStringLiteral("Output:  None (sends only)"));

    view.selectStrip(2);
    EXPECT_FALSE(view.makeOutputMenu()) << "a VCA has no output to choose";
    view.selectStrip(kMasterTrackId);
    EXPECT_FALSE(view.makeOutputMenu());
    // The tree is declared after the view and so is destroyed first; the view has to drop its
    // pointer before that.
    view.setTrackTree(nullptr);
}

TEST(MixerRoutingRows, AddSendAndAssignMenus)
{
    MixerView view(nullptr, 4);
    TrackTree tree;
    tree.setTrackCount(4);
    tree.kinds[2] = TrackTree::Vca;
    tree.rebuildOrder();
    view.setTrackTree(&tree);
    view.renameStrip(1, QStringLiteral("Bass"));
    // Without a name the menu falls back to the number, so index 3 is listed as "Track 4".
    view.strips[3].name.clear();
    ASSERT_TRUE(view.addSend(0, 1));
    view.selectStrip(0);
    std::unique_ptr<QMenu> sends(view.makeAddSendMenu());
    // The track itself and the VCA are left out. A track that already gets a send stays listed but
    // cannot be chosen again.
    EXPECT_EQ(actionTexts(sends.get()), QStringList({ "Bass  (already sending there) [off]", "Track 4" }));
    sends->actions()[1]->trigger();
    ASSERT_EQ(view.stripSends(0).size(), 2);
    EXPECT_EQ(view.stripSends(0)[1].dest, 3);
    // A new send starts at a gain of 1.0, which is 0 dB.
    EXPECT_EQ(view.stripSends(0)[1].level, 1.0f);
    // The view must let go of the tree before it is destroyed, and the assign menus below are then
    // built without one.
    view.setTrackTree(nullptr);

    MixerView lonely(nullptr, 1);
    lonely.selectStrip(0);
    std::unique_ptr<QMenu> none(lonely.makeAddSendMenu());
    EXPECT_EQ(actionTexts(none.get()), QStringList({ "(no other tracks) [off]" }));
    lonely.selectStrip(kMasterTrackId);
    EXPECT_FALSE(lonely.makeAddSendMenu());

    // Assign: empty lists say so; a clip and an instrument route to the selected track.
    view.enginePlugins = [] { return QList<QPair<std::int32_t, QString>>(); };
    view.selectStrip(2);
    std::unique_ptr<QMenu> empty(view.makeAssignMenu());
    // Writes each submenu as its title and entries, so that one comparison covers the whole menu.
    QStringList shape;
    for (QAction* a : empty->actions())
        if (a->menu())
            shape.append(a->text() + ": " + actionTexts(a->menu()).join(", "));
        else if (!a->isSeparator())
            shape.append(a->text());
    EXPECT_EQ(shape, QStringList({ "Route Audio Clip  ->: (bin is empty) [off]",
                                   "Route Instrument  ->: (no loaded instruments) [off]", "Clear Routing / Unlink" }));
    view.setInputSources({ { QStringLiteral("/clips/a.wav"), QStringLiteral("a") } });
    view.enginePlugins = [] { return QList<QPair<std::int32_t, QString>>({ { 60, "Keys" } }); };
    // Built anew after both sources were set; the first menu was filled while they were empty.
    std::unique_ptr<QMenu> full(view.makeAssignMenu());
    full->actions()[0]->menu()->actions()[0]->trigger();
    EXPECT_EQ(view.audioFileOf(2), QStringLiteral("/clips/a.wav"));
    full->actions()[1]->menu()->actions()[0]->trigger();
    EXPECT_EQ(view.strips[2].kind, 2);
    EXPECT_EQ(view.strips[2].pluginId, 60);
    EXPECT_EQ(view.sourceNameOf(2), QStringLiteral("Keys"));
    // Routing the instrument replaced the clip as the strip's source, so there is one row and not
    // two.
    ASSERT_EQ(view.inspector.sourceRows->count(), 1);
    // The cast also checks the kind of row: a source is a button that can be clicked, the note for
    // an empty list is a label.
    auto* row = qobject_cast<QPushButton*>(view.inspector.sourceRows->itemAt(0)->widget());
    ASSERT_TRUE(row);
    EXPECT_EQ(row->text(), QStringLiteral("Keys"));
    EXPECT_EQ(row->toolTip(), QStringLiteral("Jump to this source on the timeline"));
    QList<int> jumps;
    QObject::connect(&view, &MixerView::sourceJumpRequested, [&](int t) { jumps.append(t); });
    row->click();
    EXPECT_EQ(jumps, QList<int>({ 2 }));
    // "Clear Routing / Unlink" is the last entry. The menu made earlier still works, because the
    // same track is selected.
    full->actions().last()->trigger();
    EXPECT_EQ(view.strips[2].kind, 0);
    // Fetched again, because the rows change with the routing and the old button must not be used
    // any more.
    auto* label = qobject_cast<QLabel*>(view.inspector.sourceRows->itemAt(0)->widget());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), QStringLiteral("(no assigned sources)"));
}

TEST(MixerPictures, Inspector)
{
    struct Shot { const char* name; int select; };
    for (const Shot shot : { Shot { "inspector_inserts", 0 }, Shot { "inspector_routing", 1 }, Shot { "chain_map", 2 } }) {
        MixerView view(nullptr, 8);
        // Steps of 47 degrees keep the eight hues well apart; track 7 gets 329.
        view.setTrackColorProvider([](int t) { return QColor::fromHsv((t * 47) % 360, 160, 220); });
        view.renameStrip(0, QStringLiteral("Drums"));
        view.renameStrip(1, QStringLiteral("Bass"));
        view.strips[0].inserts = { effect(1, "Compressor"), effect(2, "Gate", true), effect(3, "Saturator"),
                                   rackOf({ { effect(4, "Chorus") }, { effect(5, "Delay", true) } }, false) };
        view.strips[1].kind = 2;
        view.strips[1].pluginId = 40;
        view.strips[1].sourceName = QStringLiteral("Bass Synth");
        view.strips[1].inserts = { effect(6, "Amp") };
        // The two sends give the routing picture rows to show.
        view.addSend(1, 0);
        view.addSend(1, 3);
        for (int i = 0; i < 36; ++i)
            view.strips[2].inserts.append(effect(200 + i, QStringLiteral("Effect %1").arg(i + 1), i % 4 == 1));
        view.setViewState(1);
        view.resize(1920, 1080);
        view.show();
        view.selectStrip(shot.select);
        settle();
        QWidget* inspector = view.inspector.widget;
        // The chain map is pictured with the whole view around it, the other two with the
        // inspector alone.
        const QPixmap picture = shot.select == 2 ? view.grab() : inspector->grab();
        EXPECT_FALSE(picture.isNull());
        EXPECT_TRUE(picture.save(artefact(QString::fromLatin1(shot.name)))) << shot.name;
    }
}

TEST(MixerInspector, CardsTakeTheViewsPluginAndRackMenuHooks)
{
    Shown s({ effect(4), effect(5) });
    MixerView& view = s.view;
    view.routingMenuHook = [](QMenu* menu, int id) { menu->addAction(QStringLiteral("Route %1").arg(id)); };
    // Marks plug-in 5 as unusable, so its card must leave out the routing entry.
    view.pluginUsableHook = [](int id) { return id != 5; };
    struct Case { int slot; bool routed; };
    for (const Case c : { Case { 0, true }, Case { 1, false } }) {
        const MixerInsert slot = view.stripInserts(0)[c.slot];
        // Made without joining the inspector, so the test owns the card.
        std::unique_ptr<InsertCardWidget> card(view.makeInsertCard(slot));
        card->applyInsert(slot, c.slot);
        QMenu menu;
        card->buildMenu(menu);
        const QStringList texts = actionTexts(&menu);
        EXPECT_EQ(texts.contains(QStringLiteral("Route %1").arg(slot.pluginId)), c.routed) << c.slot;
        // The rack entry belongs to the slot and not to the plug-in, so both cards offer it.
        EXPECT_TRUE(texts.contains(QStringLiteral("Put in an Effect Rack"))) << c.slot;
    }
}

TEST(MixerInspector, StripsTakeTheViewsClipListAndHooks)
{
    MixerView view(nullptr, 3);
    view.setInputSources({ { QStringLiteral("/clips/a.wav"), QStringLiteral("a") } });
    QList<int> channels;
    // The view's hook takes the menu first, while the strip's own hook takes the channel first.
    // The call further down shows that the arguments are swapped on the way through.
    view.setStripMenuHook([&](QMenu* menu, int channel) {
        channels.append(channel);
        menu->addAction(QStringLiteral("Extra"));
    });
    view.setTrackColorProvider([](int track) { return track == 1 ? QColor(Qt::red) : QColor(); });

    MixerStrip* strip = view.stripWidgetFor(1);
    ASSERT_TRUE(strip);
    ASSERT_EQ(strip->clipChoices.size(), 1);
    EXPECT_EQ(strip->clipChoices[0].path, QStringLiteral("/clips/a.wav"));
    EXPECT_EQ(strip->clipChoices[0].name, QStringLiteral("a"));
    ASSERT_TRUE(strip->stripMenuHook);
    QMenu menu;
    strip->stripMenuHook(1, &menu);
    EXPECT_EQ(channels, QList<int>({ 1 }));
    EXPECT_EQ(actionTexts(&menu), QStringList({ "Extra" }));
    ASSERT_TRUE(strip->trackColourHook);
    EXPECT_EQ(strip->trackColourHook(1), QColor(Qt::red));

    // Clearing the view's hook must empty the strip's hook as well. A wrapper left around nothing
    // would still test as set.
    view.setStripMenuHook(nullptr);
    EXPECT_FALSE(strip->stripMenuHook);
}

TEST(MixerInspector, TheStripBadgeCarriesTheSourceAndTheOutputOfTheRoute)
{
    MixerView view(nullptr, 4);
    TrackTree tree;
    tree.setTrackCount(4);
    tree.kinds[2] = 1;
    // Track 1 lies inside track 2, so its badge names "Drums" as the output.
    tree.parents[1] = 2;
    tree.kinds[3] = 2;
    view.setTrackTree(&tree);
    view.renameStrip(2, QStringLiteral("Drums"));
    // No sends and no main output: the badge still reads "Sends only", because it follows the main
    // output switch and not the number of sends.
    view.setStripSends(0, {}, false);
    struct Case {
        int track;
        QString text;
        int kind;
        bool inUse;
        QString output;
    };
    // A strip counts as in use with a source text or a kind other than 0: track 3 has no text but
    // kind 2 and is in use, track 2 has neither. Both show no output.
    const Case cases[] = {
        { 0, QStringLiteral("Bass.wav"), 0, true, QStringLiteral("Sends only") },
        { 1, QStringLiteral("Kick"), 1, true, QStringLiteral("Drums") },
        { 2, QString(), 0, false, QString() },
        { 3, QString(), 2, true, QString() },
    };
    for (const Case& c : cases) {
        view.setStripBadge(c.track, c.text, c.kind);
        const MixerStrip* strip = view.stripWidgetFor(c.track);
        ASSERT_TRUE(strip);
        EXPECT_EQ(strip->sourceText, c.text) << c.track;
        EXPECT_EQ(strip->inUse, c.inUse) << c.track;
        EXPECT_EQ(strip->outputText, c.output) << c.track;
    }
    // The tree goes out of scope before the view does, so it is detached first.
    view.setTrackTree(nullptr);
}
