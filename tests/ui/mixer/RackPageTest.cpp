// The effect rack page: its layout and hit codes, the rack changes, merge
// ids, and a scripted session whose every step is undone through a real
// undo stack back to the first rack; with a picture of the page.
#include "ui/mixer/RackPage.h"
#include "ui/mixer/StripControls.h"
#include "ui/kit/TransportKnob.h"

#include "model/RackState.h"
#include "ui/theme/BuiltInThemes.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QJsonDocument>
#include <QTest>
#include <QUndoCommand>
#include <QUndoStack>

namespace {

// Exercises the effect rack page against a harness that plays the window: it owns the rack, hands
// the page its hooks and records edits on a real undo stack. A click or drag goes through the
// page's hit layout or a control to applyEdit, which changes the rack and pushes a command holding
// it before and after. Commands with the same merge id fold into one, which is how a drag becomes
// a single step. Tests that click refresh hitCache themselves where the rack has changed, since
// the rectangles move with it. The rack functions are also tried alone.
MixerInsert effect(const QString& name, std::int32_t id)
{
    return MixerInsert { name, QString(), id, false, nullptr };
}

/** What the project file keeps of a rack, plus each chain's effect ids. */
QByteArray snapshot(const MixerRack& rack)
{
    morvellan::RackState state;
    state.mode = rack.mode;
    state.mix = rack.mix;
    QJsonObject extra;
    for (int i = 0; i < rack.chains.size(); ++i) {
        const MixerRackChain& c = rack.chains[i];
        state.chains.append(morvellan::RackChainState { c.name, c.gain, c.pan, c.mute, c.solo });
        QStringList ids;
        // A bypassed effect gets a b after its id, so 11 and a bypassed 12 read as 11,12b.
        for (const MixerInsert& e : c.inserts)
            ids << QString::number(e.pluginId) + (e.bypassed ? QStringLiteral("b") : QString());
        extra.insert(QString::number(i), ids.join(QLatin1Char(',')));
    }
    // The JSON object keeps its keys sorted, so equal racks give equal bytes and can be compared
    // directly.
    QJsonObject o = state.toJson();
    o.insert(QStringLiteral("effects"), extra);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

/** Stands in for the window's undoable rack edit. */
class RackEdit : public QUndoCommand
{
public:
    // Must be created after the change: the state to redo is copied from the rack as it stands,
    // while the one to undo is handed in. Pushing the command calls redo, which then writes the
    // same state once more.
    RackEdit(MixerRack* rack, const MixerRack& before, const QString& label, int merge)
        : QUndoCommand(label), m_rack(rack), m_before(before), m_after(*rack), m_merge(merge)
    {
    }
    // Qt tries to merge a command only when its id equals that of the one before and is not -1, so
    // edits without a merge id stay apart.
    int id() const override { return m_merge != 0 ? 1 : -1; }
    bool mergeWith(const QUndoCommand* other) override
    {
        // The cast holds because the stack offers commands of equal id, and RackEdit is the one
        // type pushed here.
        const auto* o = static_cast<const RackEdit*>(other);
        if (o->m_merge != m_merge || m_merge == 0)
            return false;
        // Takes the later end state and keeps its own start, so one undo goes from the end of a
        // drag back to its beginning.
        m_after = o->m_after;
        return true;
    }
    void undo() override { *m_rack = m_before; }
    void redo() override { *m_rack = m_after; }

private:
    MixerRack* m_rack;
    MixerRack m_before, m_after;
    int m_merge;
};

// The hooks capture this and the commands point at rack, so a harness must stay where it was built
// and outlive its page. The tests declare it before the page, which is then destroyed first.
struct Harness
{
    Harness()
    {
        rack.chains = { makeRackChain(1) };
        rack.chains[0].inserts = { effect("Comp", 11), effect("EQ", 12) };
        // Clearing present makes the rack vanish for the page without destroying it.
        hooks.rack = [this] { return present ? &rack : nullptr; };
        hooks.title = [] { return QStringLiteral("Bus Rack"); };
        hooks.subtitle = [] { return QStringLiteral("on Bass, slot 2"); };
        hooks.applyEdit = [this](const QString& label, int merge, const std::function<bool(MixerRack&)>& change) {
            // The copy has to come before the change. A change that returns false was refused and
            // leaves no record. Labels and merge ids are noted per edit, even when the stack folds
            // it into an earlier step.
            const MixerRack before = rack;
            if (!change(rack))
                return;
            labels << label;
            merges << merge;
            stack.push(new RackEdit(&rack, before, label, merge));
        };
        // Goes past applyEdit, so an effect added this way makes no undo step. The first one gets
        // id 101.
        hooks.addEffect = [this](int chain) { rack.chains[chain].inserts.append(effect("New", ++nextId)); };
        hooks.openEditor = [this](int id) { opened << id; };
        hooks.closePage = [this] { ++closed; };
    }
    MixerRack rack;
    bool present = true;
    rackpage::Hooks hooks;
    QUndoStack stack;
    QStringList labels;
    QList<int> merges;
    QList<int> opened;
    int closed = 0;
    int nextId = 100;
};

void click(QWidget* w, QPoint at)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, at);
}

} // namespace

TEST(RackPage, LayoutAndHitCodes)
{
    Harness h;
    rackpage::Page page(h.hooks);
    page.resize(1200, 360);
    h.rack.chains.append(makeRackChain(2));
    const rackpage::Layout L = page.computeLayout(&h.rack);
    // Hit tests go by the cached layout, so it is filled in by hand for a page that is not shown.
    page.hitCache = L;
    EXPECT_EQ(L.header, QRect(0, 0, 1200, 44));
    EXPECT_EQ(L.title.left(), 40);
    // Columns are 240 wide with 10 between them, from x 126: the second starts at 376. The height
    // is 360 less 56 above and 12 below.
    EXPECT_EQ(L.chains[1].column, QRect(126 + 250, 56, 240, 292));
    // Rows are 30 high and 35 apart from y 130: the second effect sits at 165, and after two
    // effects the add field starts at 200.
    EXPECT_EQ(L.chains[0].effectRects[1], QRect(136, 165, 184, 30));
    EXPECT_EQ(L.chains[0].addEffectRect.top(), 130 + 70);
    EXPECT_EQ(L.closeButton, QRect(1162, 8, 28, 28));
    struct Case { QPoint p; int code; };
    // Small codes belong to the header: 1, 2, 3, and 10 plus the mode. The second chain's codes
    // lie 1000 above the first's, so its mute is 1101. Effect rows count from 200, so 201 is the
    // second row of the first chain. 106 is the column outside its fields, and 0 is nothing.
    for (const Case c : { Case { L.closeButton.center(), 1 }, Case { L.addChainButton.center(), 2 },
                          Case { L.title.center(), 3 }, Case { L.modeButtons[2].center(), 12 }, Case { QPoint(600, 40), 0 },
                          Case { L.chains[1].muteRect.center(), 1101 }, Case { L.chains[1].soloRect.center(), 1102 },
                          Case { L.chains[0].nameRect.center(), 100 }, Case { L.chains[0].effectRects[1].center(), 201 },
                          Case { L.chains[0].addEffectRect.center(), 105 }, Case { QPoint(130, 340), 106 },
                          Case { QPoint(60, 200), 0 } })
        EXPECT_EQ(page.hitTest(c.p), c.code) << c.p.x() << "," << c.p.y();

    page.resize(600, 360);
    h.rack.chains.append(makeRackChain(3));
    // The third column ends at 126 + 500 + 240 = 866, past the 600 the page now has, so there is
    // something to scroll.
    EXPECT_EQ(page.maxScroll(), 498);
}

TEST(RackPage, ChangesAndTheirRefusals)
{
    MixerRack r;
    r.chains = { makeRackChain(1) };
    // Mode 2 works on a pair, so a rack with a single chain is given a second one.
    EXPECT_TRUE(rackpage::setMode(r, 2));
    EXPECT_EQ(r.chains.size(), 2);
    EXPECT_EQ(r.chains[1].name, QStringLiteral("Chain 2"));
    // Setting the mode the rack already has reports no change, which in applyEdit keeps an empty
    // step off the stack.
    EXPECT_FALSE(rackpage::setMode(r, 2));
    EXPECT_TRUE(rackpage::setMode(r, 0));
    EXPECT_EQ(r.chains.size(), 2) << "back to Parallel keeps both";
    r.chains[0].inserts = { effect("A", 1), effect("B", 2), effect("C", 3) };
    EXPECT_FALSE(rackpage::removeChain(r, 0)) << "a chain with effects stays";
    EXPECT_FALSE(rackpage::setLevel(r, 0, 1.0f));
    EXPECT_FALSE(rackpage::setLevel(r, 7, 0.5f));
    // The reset keeps the effects: the moves below still find 1, 2 and 3.
    EXPECT_TRUE(rackpage::resetChain(r, 0));
    struct Move { int id, chain, index; bool moved; const char* order0; };
    // The index is a gap in the list as it stands before the move. 1 into gap 2 of 1,2,3 lands
    // ahead of 3. Gap 1 is then where it already stands, so nothing moves. Index 9 is past the end
    // of the empty second chain, and the effect lands at its end.
    for (const Move m : { Move { 1, 0, 2, true, "2,1,3" }, Move { 1, 0, 1, false, "2,1,3" }, Move { 3, 1, 9, true, "2,1" } }) {
        EXPECT_EQ(rackpage::moveEffect(r, m.id, m.chain, m.index), m.moved) << m.id;
        QStringList ids;
        for (const MixerInsert& e : r.chains[0].inserts)
            ids << QString::number(e.pluginId);
        EXPECT_EQ(ids.join(QLatin1Char(',')), QString::fromLatin1(m.order0)) << m.id;
    }
    EXPECT_EQ(r.chains[1].inserts.value(0).pluginId, 3);
    EXPECT_FALSE(rackpage::moveToChain(r, 99, 0));
    EXPECT_EQ(rackpage::panReadout(-0.354f), QStringLiteral("35 L"));
    EXPECT_EQ(rackpage::panReadout(0.0f), QStringLiteral("Centre"));
    EXPECT_EQ(rackpage::levelReadout(1.0f), QStringLiteral("0.0"));
    EXPECT_EQ(rackpage::levelReadout(0.0f), QStringLiteral("-inf"));
    // 20 * log10(2) is 6.02, shown with one decimal. A level of 0 has no logarithm, hence the -inf
    // above.
    EXPECT_EQ(rackpage::levelReadout(2.0f), QStringLiteral("6.0"));
    r.chains[1].solo = true;
    EXPECT_FALSE(rackpage::chainAudible(r, 0));
    EXPECT_TRUE(rackpage::chainAudible(r, 1));
}

TEST(RackPage, AScriptedSessionUndoesBackToTheFirstRack)
{
    theme::applyBuiltInTheme(0);
    Harness h;
    const QByteArray initial = snapshot(h.rack);
    rackpage::Page page(h.hooks);
    page.resize(1200, 360);
    page.show();
    QCoreApplication::processEvents();
    page.hitCache = page.computeLayout(&h.rack);

    click(&page, page.hitCache.addChainButton.center());
    click(&page, page.hitCache.addChainButton.center());
    ASSERT_EQ(h.rack.chains.size(), 3);
    page.hitCache = page.computeLayout(&h.rack);
    click(&page, page.hitCache.modeButtons[2].center());
    EXPECT_EQ(h.rack.mode, 2);
    click(&page, page.hitCache.addChainButton.center());
    EXPECT_EQ(h.rack.chains.size(), 3) << "+ Chain is inert in a paired mode";
    EXPECT_EQ(h.labels, (QStringList { "Add Rack Chain", "Add Rack Chain", "Rack Mode: Mid / Side" }));

    // One drag of chain 2's fader: one undo step, its merge id built from the touch counter.
    const int steps = h.stack.count();
    MixerFader* fader = page.chainFaders[1];
    const int x = fader->width() / 2;
    QTest::mousePress(fader, Qt::LeftButton, {}, QPoint(x, fader->height() / 2));
    // The moves send edits with the same merge id, so the whole drag folds into one step. Going up
    // raises the level.
    for (int y = fader->height() / 2; y > 20; y -= 15)
        QTest::mouseMove(fader, QPoint(x, y));
    QTest::mouseRelease(fader, Qt::LeftButton, {}, QPoint(x, 20));
    EXPECT_EQ(h.stack.count(), steps + 1);
    // (1 << 12) | 1 is 0x1001, which makes the id 0x52001001.
    EXPECT_EQ(h.merges.last(), 0x52000000 + ((1 << 12) | 1));
    EXPECT_GT(h.rack.chains[1].gain, 1.0f);
    // Press and release alone are enough for an edit. As a new touch it does not fold into the
    // first drag.
    QTest::mousePress(fader, Qt::LeftButton, {}, QPoint(x, fader->height() - 20));
    QTest::mouseRelease(fader, Qt::LeftButton, {}, QPoint(x, fader->height() - 20));
    EXPECT_EQ(h.stack.count(), steps + 2) << "a second drag is a second step";

    // Solo chain 2 for the pictures, then drag the first card of chain 1 into
    // chain 3, below its (empty) list.
    page.hitCache = page.computeLayout(&h.rack);
    click(&page, page.hitCache.chains[1].soloRect.center());
    EXPECT_TRUE(h.rack.chains[1].solo);
    page.hitCache = page.computeLayout(&h.rack);
    const QPoint from = page.hitCache.chains[0].effectRects[0].center();
    const QPoint to = page.hitCache.chains[2].addEffectRect.center();
    QTest::mousePress(&page, Qt::LeftButton, {}, from);
    // 3 across and 1 down make 4 in all, still short of a drag; the 20 across that follow are
    // enough.
    QTest::mouseMove(&page, from + QPoint(3, 1));
    EXPECT_FALSE(page.dragging) << "4 px do not start a drag";
    QTest::mouseMove(&page, from + QPoint(20, 0));
    EXPECT_TRUE(page.dragging);
    QTest::mouseMove(&page, to);
    EXPECT_EQ(page.dropChain, 2);
    // Taken before the release, while the drag is still showing; the release then moves the
    // effect.
    const QPixmap shot = page.grab();
    QTest::mouseRelease(&page, Qt::LeftButton, {}, to);
    EXPECT_EQ(h.labels.last(), QStringLiteral("Move Effect"));
    EXPECT_EQ(h.rack.chains[2].inserts.value(0).pluginId, 11);

    // The pictures, then undo everything.
    const QString dir = QStringLiteral(MORVELLAN_ARTEFACTS_DIR);
    QDir().mkpath(dir);
    const qreal dpr = qApp->devicePixelRatio();
    EXPECT_TRUE(shot.save(dir + QStringLiteral("/rack_page") + (dpr > 1 ? QStringLiteral("@2x") : QString()) + QStringLiteral(".png")));
    EXPECT_TRUE(page.grab().save(dir + QStringLiteral("/rack_page_soloed") + (dpr > 1 ? QStringLiteral("@2x") : QString()) + QStringLiteral(".png")));

    // The end state is kept before undoing, so the redo run has something to be compared with.
    const QByteArray end = snapshot(h.rack);
    while (h.stack.canUndo())
        h.stack.undo();
    EXPECT_EQ(snapshot(h.rack), initial);
    while (h.stack.canRedo())
        h.stack.redo();
    EXPECT_EQ(snapshot(h.rack), end);

    // Close works with the rack gone; the page then says so.
    h.present = false;
    // With no rack the page drops its chain faders and hides the mix knob, yet the layout still
    // has a close button to click.
    page.placeControls();
    EXPECT_TRUE(page.chainFaders.isEmpty());
    EXPECT_TRUE(page.mixKnob->isHidden());
    page.hitCache = page.computeLayout(nullptr);
    click(&page, page.hitCache.closeButton.center());
    EXPECT_EQ(h.closed, 1);
}

TEST(RackPage, PanAndMixEditsCarryTheirMergeIds)
{
    Harness h;
    h.rack.chains.append(makeRackChain(2));
    rackpage::Page page(h.hooks);
    page.resize(1200, 360);
    // Brings the controls in line with both chains before one is picked, as the page is not shown
    // here.
    page.placeControls();
    PanKnobWidget* knob = page.chainPanKnobs[1];
    QTest::mousePress(knob, Qt::LeftButton, {}, QPoint(17, 17));
    QTest::mouseMove(knob, QPoint(17, 7));
    QTest::mouseRelease(knob, Qt::LeftButton, {}, QPoint(17, 7));
    ASSERT_FALSE(h.merges.isEmpty());
    EXPECT_EQ(h.merges.last(), 0x53000000 + ((1 << 12) | 1));
    EXPECT_EQ(h.labels.last(), QStringLiteral("Rack Chain Pan"));
    // Just the low 16 bits of the counter go into the id: 0x12345 leaves 0x2345, giving
    // 0x54002345, so a large counter cannot disturb the leading part.
    page.mixTouch = 0x12345;
    // The knob works in percent: 40 is stored as a mix of 0.4.
    page.mixKnob->setValueNotify(40.0);
    EXPECT_EQ(h.labels.last(), QStringLiteral("Rack Mix"));
    EXPECT_EQ(h.merges.last(), 0x54000000 | 0x2345);
    EXPECT_FLOAT_EQ(h.rack.mix, 0.4f);
    // Placing the controls from the rack records nothing.
    const int before = int(h.labels.size());
    // Changes the gain without the page knowing. If bringing the fader to the new value sent an
    // edit, merely placing the controls would fill the undo stack.
    h.rack.chains[0].gain = 0.5f;
    page.placeControls();
    EXPECT_EQ(h.labels.size(), before);
}
