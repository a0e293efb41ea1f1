// The MIDI effects panel on a fake instrument: adding, removing, reordering,
// opening and binding, with every change one step on a real undo stack.
#include "PanelFixture.h"

#include "ui/shared/SongKey.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

using namespace fxtest;

namespace {

/** Runs the add menu and picks the item with `text`, recording every item's text. */
struct MenuPick {
    QString pick;
    QStringList seen;
    int operator()(QMenu& menu)
    {
        // Stays 0 when no item has the wanted text. Otherwise it is the effect kind stored in the
        // action's data, which is what the panel expects back from its menu runner.
        int kind = 0;
        for (QAction* a : menu.actions()) {
            seen.append(a->isSeparator() ? QStringLiteral("-") : a->text());
            if (a->text() == pick)
                kind = a->data().toInt();
        }
        return kind;
    }
};

void addThroughMenu(Shown& s, const QString& text)
{
    MenuPick pick { text, {} };
    // The runner refers to a local, so it has to be cleared before this function returns.
    s.panel->runAddMenu = [&pick](QMenu& m) { return pick(m); };
    QTest::mouseClick(s.panel->heading(), Qt::LeftButton, {}, s.panel->heading()->addRect().center());
    s.panel->runAddMenu = nullptr;
    s.settle();
}

void clickHeader(midifxui::Card* card, QPointF at)
{
    QTest::mouseClick(card, Qt::LeftButton, {}, at.toPoint());
}

} // namespace

TEST(MidiFxPanel, AddMenuOrderDefaultsAndTheEightEffectLimit)
{
    Shown s({});
    // An empty chain shows the hint and no preview; the first effect swaps the two.
    EXPECT_TRUE(s.panel->hint() != nullptr);
    EXPECT_EQ(s.panel->preview(), nullptr);
    EXPECT_EQ(midifxui::Panel::Hint::text(),
              "Change the notes on their way to the instrument: an arpeggio, a chord from one key, a scale.");

    MenuPick pick { QStringLiteral("Arpeggiator"), {} };
    s.panel->runAddMenu = [&pick](QMenu& m) { return pick(m); };
    QTest::mouseClick(s.panel->heading(), Qt::LeftButton, {}, s.panel->heading()->addRect().center());
    s.panel->runAddMenu = nullptr;
    s.settle();
    EXPECT_EQ(pick.seen, QStringList({ "Arpeggiator", "Chord", "Scale", "-", "Transpose", "Velocity", "Note Length",
                                       "Random", "Note Repeat" }));
    ASSERT_EQ(s.kinds(), QList<int>({ 7 }));
    EXPECT_EQ(s.instrument.stack.undoText(), "Add Arpeggiator");
    EXPECT_TRUE(s.card(0)->isOpen()); // the new card opens
    EXPECT_NE(s.panel->preview(), nullptr);
    EXPECT_EQ(s.panel->hint(), nullptr);

    // The Arpeggiator and these six make seven effects, so one more still fits. The second Chord
    // shows that a kind may occur twice, and as the eighth effect it switches adding off.
    for (const char* name : { "Chord", "Transpose", "Velocity", "Note Length", "Random", "Note Repeat" })
        addThroughMenu(s, QString::fromLatin1(name));
    EXPECT_TRUE(s.panel->heading()->canAdd);
    addThroughMenu(s, QStringLiteral("Chord"));
    EXPECT_EQ(s.kinds().size(), 8);
    EXPECT_FALSE(s.panel->heading()->canAdd);
    const int steps = s.instrument.stack.count();
    s.panel->runAddMenu = [](QMenu&) { return 2; }; // a choice from a menu opened earlier
    // Calling this directly goes round the heading's disabled button, so the limit has to hold in
    // the panel's handling of the choice as well.
    s.panel->showAddMenu(QPoint());
    EXPECT_EQ(s.instrument.stack.count(), steps);

    // Undo of an add takes its card away again.
    s.instrument.stack.undo();
    s.settle();
    EXPECT_EQ(s.panel->cards().size(), 7);
    EXPECT_TRUE(s.panel->heading()->canAdd);
}

TEST(MidiFxPanel, ANewScaleIsMajorOrFollowsTheSongKey)
{
    struct Case { int root, scale; float follow, wantRoot, wantMask; };
    // With song scale 0 the new effect doesn't follow and gets root 0 with the major mask.
    // Otherwise it follows and copies the key: root 2 with scale 2 gives slot 0 = 2, slot 1 = 1453
    // and slot 3 = 1. A mask has one bit for each semitone above the root: 2741 sets bits 0, 2, 4,
    // 5, 7, 9 and 11.
    const Case cases[] = { { 0, 0, 0, 0, 2741 }, { 2, 2, 1, 2, 1453 }, { 5, 1, 1, 5, 2741 } };
    for (const Case& c : cases) {
        // Set before the add, as the new effect takes its key at that moment.
        applyProjectKey(c.root, c.scale);
        Shown s({});
        s.panel->runAddMenu = [](QMenu&) { return 2; };
        s.panel->showAddMenu(QPoint());
        ASSERT_EQ(s.kinds(), QList<int>({ 2 }));
        const midifx::Effect& e = s.instrument.chain[0];
        EXPECT_EQ(e.settings[0], c.wantRoot) << c.scale;
        EXPECT_EQ(e.settings[1], c.wantMask) << c.scale;
        EXPECT_EQ(e.settings[3], c.follow) << c.scale;
        EXPECT_EQ(s.instrument.stack.undoText(), "Add Scale");
    }
    // The song key outlives the panel, so it is put back for the tests that run after this one.
    applyProjectKey(0, 0);
}

TEST(MidiFxPanel, RemovingShiftsTheOpenCardsAndUndoBringsTheEffectBack)
{
    Shown s({ 1, 3, 4, 6 });
    for (int i : { 0, 2, 3 }) {
        clickHeader(s.card(i), QPointF(60, 16)); // the title opens it
        s.settle();
    }
    EXPECT_EQ(s.panel->expanded(), QSet<int>({ 0, 2, 3 }));

    midifxui::Card* second = s.card(1);
    clickHeader(second, second->closeRect().center());
    EXPECT_EQ(s.kinds().size(), 4); // removal waits for the click to return
    // Runs the queued removal and deletes the old card, so the cards must be fetched again by
    // index from here on.
    s.settle();
    EXPECT_EQ(s.kinds(), QList<int>({ 1, 4, 6 }));
    // The open cards are kept as positions. With position 1 gone, 0 stays and 2 and 3 move down to
    // 1 and 2; left alone, the set would open the wrong card and point past the end.
    EXPECT_EQ(s.panel->expanded(), QSet<int>({ 0, 1, 2 }));
    EXPECT_EQ(s.instrument.stack.undoText(), "Remove MIDI Effect");
    s.instrument.stack.undo();
    s.settle();
    EXPECT_EQ(s.kinds(), QList<int>({ 1, 3, 4, 6 }));
    s.instrument.stack.redo();
    s.settle();
    EXPECT_EQ(s.kinds(), QList<int>({ 1, 4, 6 }));
}

TEST(MidiFxPanel, GripDropsReorderAndTheOpenStateTravels)
{
    // P Q R S = Transpose, Velocity, Chord, Random; P starts open.
    struct Case { int dropOn; double fraction; QList<int> want; };
    // The drop picks a gap in the old order, and taking P out shifts the later gaps down by one.
    // The gap before R is 2 and becomes 1, giving Q P R S. The gap before Q is the one P already
    // borders, so nothing changes.
    const Case cases[] = {
        { 2, 0.25, { 3, 1, 4, 6 } }, // above R's middle: between Q and R
        { 1, 0.25, { 1, 3, 4, 6 } }, // above Q's middle: no change, no step
        { 3, 0.9, { 3, 4, 6, 1 } },  // below the last card's middle: to the end
    };
    for (const Case& c : cases) {
        Shown s({ 1, 3, 4, 6 });
        clickHeader(s.card(0), QPointF(60, 16));
        s.settle();
        midifxui::Card* p = s.card(0);
        midifxui::Card* target = s.card(c.dropOn);
        const QPoint press = p->gripRect().center().toPoint();
        // The release goes to the dragged card, so the point on the target is converted by way of
        // global coordinates into that card's own.
        const QPoint drop = p->mapFromGlobal(target->mapToGlobal(QPoint(20, int(target->height() * c.fraction))));
        const int steps = s.instrument.stack.count();
        QTest::mousePress(p, Qt::LeftButton, {}, press);
        QTest::mouseRelease(p, Qt::LeftButton, {}, drop); // released anywhere, the grip still moves
        s.settle();
        EXPECT_EQ(s.kinds(), c.want) << c.dropOn;
        if (c.want == QList<int>({ 1, 3, 4, 6 })) {
            EXPECT_EQ(s.instrument.stack.count(), steps);
            // Nothing was pushed, so there is no step to name or undo in this case.
            continue;
        }
        EXPECT_EQ(s.instrument.stack.undoText(), "Reorder MIDI Effects");
        // The open state has to follow P to its new position: 1 in the first case, 3 in the last.
        const int at = int(c.want.indexOf(1));
        EXPECT_EQ(s.panel->expanded(), QSet<int>({ at }));
        EXPECT_TRUE(s.card(at)->isOpen());
        s.instrument.stack.undo();
        s.settle();
        EXPECT_EQ(s.kinds(), QList<int>({ 1, 3, 4, 6 }));
    }
}

TEST(MidiFxPanel, BindingAnotherInstrumentClosesEveryCard)
{
    Shown s({ 1, 2 });
    clickHeader(s.card(1), QPointF(60, 16));
    s.settle();
    EXPECT_EQ(s.panel->expanded(), QSet<int>({ 1 }));
    // The same id with newly made hooks counts as the same instrument and keeps the cards open.
    // Below, id 8 closes them although the chain is identical, so the id decides and not the
    // content.
    s.panel->setTarget(7, s.instrument.hooks());
    EXPECT_EQ(s.panel->expanded(), QSet<int>({ 1 }));
    EXPECT_TRUE(s.card(1)->isOpen());
    s.panel->setTarget(8, s.instrument.hooks());
    EXPECT_TRUE(s.panel->expanded().isEmpty());
    // Id 0 with empty hooks unbinds the panel: it hides and drops its cards.
    s.panel->setTarget(0, midifxui::Hooks());
    s.settle();
    EXPECT_TRUE(s.panel->isHidden());
    EXPECT_TRUE(s.panel->cards().isEmpty());
}

TEST(MidiFxPanel, AnInPlaceRefreshCreatesNoWidgetAndAValueDragIsOneStep)
{
    Shown s({ 7 });
    clickHeader(s.card(0), QPointF(60, 16));
    s.settle();
    midifxui::Card* card = s.card(0);
    auto* gate = dynamic_cast<midifxui::ValueBar*>(card->control("Gate"));
    ASSERT_NE(gate, nullptr);
    EXPECT_EQ(gate->text(), "80%");
    const int widgets = int(s.panel->findChildren<QWidget*>().size());
    const int steps = s.instrument.stack.count();

    // 80% -> 50%: 0.3 of the 1.95 range is this many pixels to the left.
    const int w = gate->width();
    // The distance follows the bar's real width, since a pixel is worth 1.95 / w.
    const int dx = int(std::lround(0.3 / 1.95 * w));
    // Starting in the middle leaves room for this drag to the left and the later one to the right.
    const QPoint from(w / 2, 11);
    QTest::mousePress(gate, Qt::LeftButton, {}, from);
    for (int k = 1; k <= 5; ++k)
        QTest::mouseMove(gate, from - QPoint(dx * k / 5, 0));
    QTest::mouseRelease(gate, Qt::LeftButton, {}, from - QPoint(dx, 0));
    s.settle();

    EXPECT_EQ(s.card(0), card);                // the same widgets, updated in place
    EXPECT_EQ(int(s.panel->findChildren<QWidget*>().size()), widgets);
    EXPECT_GE(s.instrument.commits, 5);        // a commit per move ...
    EXPECT_EQ(s.instrument.stack.count(), steps + 1); // ... merged into one step
    EXPECT_EQ(s.instrument.stack.undoText(), "Arpeggiator Gate");
    // The distance was rounded to a whole pixel, so the result can miss 0.5 by up to half a
    // pixel's worth.
    EXPECT_NEAR(s.instrument.chain[0].settings[2], 0.5, 0.01);
    EXPECT_EQ(gate->text(), "50%");
    s.instrument.stack.undo();
    // Merging replaces only the chain after the step; the one before the first move is kept, so a
    // single undo goes back to exactly 0.8.
    EXPECT_FLOAT_EQ(s.instrument.chain[0].settings[2], 0.8f);
    EXPECT_EQ(gate->text(), "80%");
    s.instrument.stack.redo();
    EXPECT_NEAR(gate->value(), 0.5, 0.01);

    // A second drag is a step of its own.
    QTest::mousePress(gate, Qt::LeftButton, {}, from);
    QTest::mouseMove(gate, from + QPoint(dx, 0));
    QTest::mouseRelease(gate, Qt::LeftButton, {}, from + QPoint(dx, 0));
    // The new press brings a new key, so mergeWith refuses and the stack grows.
    EXPECT_EQ(s.instrument.stack.count(), steps + 2);
}

TEST(MidiFxPanel, PreviewShowsDefaultNotesOrTheWrittenOnesThroughTheChain)
{
    Shown s({ 1 });
    // This writes past the hooks and the undo stack, so nothing refreshes the panel until the call
    // below.
    s.instrument.chain[0].settings[0] = 7;
    s.panel->refresh();
    midifxui::Preview* preview = s.panel->preview();
    ASSERT_NE(preview, nullptr);
    ASSERT_EQ(preview->written().size(), 2u);
    EXPECT_EQ(preview->written()[0].pitch, 60);
    EXPECT_EQ(preview->written()[1].pitch, 65);
    EXPECT_EQ(preview->written()[1].start, 8);
    EXPECT_EQ(preview->played()[0].pitch, 67);
    EXPECT_EQ(preview->windowLength(), 16);
    // The timer runs while the panel is visible and, as the end of the test shows, stops when its
    // host is hidden.
    EXPECT_TRUE(s.panel->refreshTimerActive());

    // Written notes from the hook: the window starts at their bar.
    midifxui::Hooks hooks = s.instrument.hooks();
    hooks.preview = [](std::vector<midifx::Note>& notes, midifx::Context& context) {
        // Start 37, two steps long, pitch 48. With 12 steps to a bar the note lies in the bar from
        // 36 to 48, so the window starts at 36, not at the note, and is one bar long. Transposed
        // by 7 it plays as 55.
        notes.push_back({ 37, 2, 48, 90, false, 0 });
        context.stepsPerBar = 12;
        context.stepsPerBeat = 3;
        return true;
    };
    s.panel->setTarget(7, hooks);
    preview = s.panel->preview();
    EXPECT_EQ(preview->windowStart(), 36);
    EXPECT_EQ(preview->windowLength(), 12);
    EXPECT_EQ(preview->beat(), 3);
    EXPECT_EQ(preview->played()[0].pitch, 55);
    s.host->hide();
    EXPECT_FALSE(s.panel->refreshTimerActive());
}

TEST(MidiFxPreview, PitchRangeWidensToAnOctaveAndBeatLinesFollowTheBeat)
{
    midifxui::Preview preview;
    struct Case { std::vector<int> written, played; int lo, hi; };
    // A span under 12 is widened to 12 around its middle, any odd semitone going on top. 60 to 67
    // lacks 5, so it gets 2 below and 3 above: 58 to 70. 40 to 80 is wide enough and stays, and no
    // notes at all give 60 to 72.
    const Case cases[] = {
        { {}, {}, 60, 72 }, { { 60 }, { 60 }, 54, 66 }, { { 60, 64 }, {}, 56, 68 },
        { { 60 }, { 60, 64, 67 }, 58, 70 }, { { 40, 80 }, {}, 40, 80 },
    };
    for (const Case& c : cases) {
        std::vector<midifx::Note> w, p;
        for (int pitch : c.written)
            w.push_back({ 0, 4, pitch, 100, false, 0 });
        for (int pitch : c.played)
            p.push_back({ 0, 4, pitch, 100, false, 0 });
        preview.setNotes(w, p, 0, 16, 4);
        EXPECT_EQ(preview.pitchRange(), std::make_pair(c.lo, c.hi)) << c.lo;
    }
    // A note at the window's end neither shows nor widens the range.
    preview.setNotes({ { 16, 4, 90, 100, false, 0 }, { 0, 4, 60, 100, false, 1 } }, {}, 0, 16, 4);
    EXPECT_EQ(preview.pitchRange(), std::make_pair(54, 66));
    // 16 steps over 160 px are 10 px a step, so a beat of 4 puts lines at 40, 80 and 120. The
    // window's own edges get none.
    EXPECT_EQ(preview.beatLines(0, 160), QList<int>({ 40, 80, 120 }));
    preview.setNotes({}, {}, 0, 16, 3);
    // A beat of 3 doesn't divide 16: the lines fall on steps 3, 6, 9, 12 and 15, and the last beat
    // is cut short.
    EXPECT_EQ(preview.beatLines(0, 160).size(), 5);
}

TEST(MidiFxPanel, TheAddButtonLightsUnderThePointerOnlyWhileEffectsCanBeAdded)
{
    Shown s({ 1 });
    midifxui::Panel::Heading* heading = s.panel->heading();
    const QRect add = heading->addRect();
    EXPECT_EQ(add, QRect(heading->width() - 52, 1, 52, 21));
    // No button is down during this move, so the heading must receive plain pointer moves for the
    // highlight and cursor to change.
    QTest::mouseMove(heading, add.center());
    EXPECT_TRUE(heading->addHovered);
    EXPECT_EQ(heading->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(heading, QPoint(10, 12));
    EXPECT_FALSE(heading->addHovered);
    EXPECT_EQ(heading->cursor().shape(), Qt::ArrowCursor);

    Shown full({ 1, 2, 3, 4, 5, 6, 7, 8 });
    midifxui::Panel::Heading* fullHeading = full.panel->heading();
    EXPECT_FALSE(fullHeading->canAdd);
    QTest::mouseMove(fullHeading, fullHeading->addRect().center());
    EXPECT_FALSE(fullHeading->addHovered);
    int menus = 0;
    // Counts each time the menu would run and returns 0, so it picks no kind. The count must stay
    // 0, as a full chain stops the click before any menu is shown.
    full.panel->runAddMenu = [&](QMenu&) { return ++menus, 0; };
    QTest::mouseClick(fullHeading, Qt::LeftButton, {}, fullHeading->addRect().center());
    EXPECT_EQ(menus, 0);
}
