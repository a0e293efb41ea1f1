// The card frame and bodies: every row's undo text and stored value, the value
// texts, the rate segments, what the sync shows, the header's clicks and the
// row controls' gestures.
#include "PanelFixture.h"

#include <gtest/gtest.h>

using namespace fxtest;

namespace {

// One call of the card's change callback: a copy of the effect as it would be after the change,
// its undo text and its merge key, which is 0 for changes that stand as a step of their own.
struct Report {
    midifx::Effect effect;
    QString text;
    std::uint64_t key = 0;
};

/** An open card of `e` in a shown host, recording what it reports. */
struct OpenCard {
    // The recorders come before the host, so they are destroyed after it and the callbacks never
    // outlive what they write to.
    QList<Report> reports;
    int toggles = 0, removes = 0;
    QList<int> moves;
    std::unique_ptr<QWidget> host = std::make_unique<QWidget>();
    // Owned by the host through the Qt parent; it goes away with it.
    midifxui::Card* card = nullptr;

    explicit OpenCard(const midifx::Effect& e, bool open = true, int width = 300)
    {
        // The callbacks hold this object's address, so an OpenCard has to stay where it was built
        // and must not be moved.
        card = new midifxui::Card(
            e, open, [this](const midifx::Effect& fx, const QString& t, std::uint64_t k) { reports.append({ fx, t, k }); },
            [this] { ++toggles; }, [this] { ++removes; }, [this](int y) { moves.append(y); }, host.get());
        host->resize(width, 400);
        // Only the width is imposed. The height is the one the card gave itself from its open
        // state and rows.
        card->setGeometry(0, 0, width, card->height());
        host->show();
        QApplication::processEvents();
    }
    void clickSegment(const QString& label, int index)
    {
        // The cast gives null both for a label without a row and for a row of another control
        // type. The assertion then leaves only this helper, so callers still check the number of
        // reports themselves.
        auto* seg = dynamic_cast<midifxui::Segmented*>(card->control(label));
        ASSERT_NE(seg, nullptr) << label.toStdString();
        QTest::mouseClick(seg, Qt::LeftButton, {}, seg->segmentRects()[index].center().toPoint());
    }
    void pick(const QString& label, int index)
    {
        auto* picker = dynamic_cast<midifxui::Picker*>(card->control(label));
        ASSERT_NE(picker, nullptr) << label.toStdString();
        // Stands in for the popup: it answers with the wanted row at once, so the click below
        // returns without waiting for a user. The runner is shared by the pickers, so it is
        // cleared again before the helper ends.
        midifxui::Picker::menuRunner() = [index](midifxui::Picker&, const QStringList&, int) { return index; };
        QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(10, 10));
        midifxui::Picker::menuRunner() = nullptr;
    }
};

} // namespace

TEST(MidiFxCardBody, EveryRowCarriesItsUndoTextIntoItsSlot)
{
    // The control type decides what the input means: a Bar takes the value itself, Seg and Pick
    // take the index of a segment or menu row.
    enum Control { Bar, Seg, Pick };
    struct Case { int kind; const char* label; Control control; double input; const char* undo; int slot; float stored; };
    // Index and stored value often differ: Octaves segment 0 stores -2, Order segment 3 stores 4
    // and Length segment 1 stores 8. Each input also has to differ from the default of its
    // setting, because a choice already shown on these rows reports nothing and the count below
    // would fail.
    const Case cases[] = {
        { 1, "Semitones", Bar, 7, "Transpose Semitones", 0, 7 },
        { 1, "Octaves", Seg, 0, "Transpose Octaves", 1, -2 },
        { 2, "Key from", Seg, 0, "Scale: Follow Song Key", 3, 1 },
        { 2, "Key", Pick, 2, "Scale Key", 0, 2 },
        { 2, "Scale", Pick, 1, "Scale", 1, 2741 },
        { 2, "Outside", Seg, 3, "Scale: Notes Outside", 2, 3 },
        { 3, "Start from", Seg, 1, "Velocity Mode", 0, 1 },
        { 3, "Fixed", Bar, 90, "Velocity Fixed Value", 1, 90 },
        { 3, "Scale", Bar, 1.5, "Velocity Scale", 4, 1.5 },
        { 3, "Offset", Bar, -12, "Velocity Offset", 5, -12 },
        { 3, "Compress", Bar, 0.5, "Velocity Compress", 2, 0.5 },
        { 3, "Toward", Bar, 64, "Velocity Compress Toward", 3, 64 },
        { 3, "Random", Bar, 12, "Velocity Random", 6, 12 },
        { 4, "Inversion", Seg, 2, "Chord Inversion", 12, 2 },
        { 5, "Mode", Seg, 2, "Note Length Mode", 0, 2 },
        { 5, "Percent", Bar, 0.5, "Note Length Percent", 1, 0.5 },
        { 5, "Length", Seg, 1, "Note Length", 2, 8 },
        { 6, "Drop", Bar, 0.25, "Random Drop Chance", 0, 0.25 },
        { 6, "Pitch", Bar, 3, "Random Pitch Range", 1, 3 },
        { 6, "Direction", Seg, 1, "Random Direction", 2, 1 },
        { 6, "Key", Pick, 9, "Random Key", 3, 9 },
        { 6, "Scale", Pick, 12, "Random Scale", 4, 1257 },
        { 7, "Order", Seg, 3, "Arpeggiator Order", 0, 4 },
        { 7, "Rate", Seg, 0, "Arpeggiator Rate", 1, 5 },
        { 7, "Gate", Bar, 0.5, "Arpeggiator Gate", 2, 0.5 },
        { 7, "Octaves", Seg, 2, "Arpeggiator Octaves", 3, 3 },
        { 7, "Swing", Bar, 0.25, "Arpeggiator Swing", 4, 0.25 },
        { 8, "Rate", Seg, 5, "Note Repeat Rate", 0, 14 },
        { 8, "Gate", Bar, 0.25, "Note Repeat Gate", 1, 0.25 },
        { 8, "Swing", Bar, 0.1, "Note Repeat Swing", 2, 0.1 },
    };
    for (const Case& c : cases) {
        // A fresh card for each row, so the single report can only come from this row's control
        // and the other settings are at their defaults.
        OpenCard open(effect(c.kind));
        const QString label = QString::fromLatin1(c.label);
        if (c.control == Bar) {
            auto* bar = dynamic_cast<midifxui::ValueBar*>(open.card->control(label));
            ASSERT_NE(bar, nullptr) << c.label;
            // 41 is an arbitrary gesture key that has to come through unchanged, since equal
            // non-zero keys are what merges the moves of one drag. Segments and menus have no drag
            // and report 0.
            bar->setValueFromUser(c.input, 41);
        } else if (c.control == Seg) {
            open.clickSegment(label, int(c.input));
        } else {
            open.pick(label, int(c.input));
        }
        ASSERT_EQ(open.reports.size(), 1) << c.kind << " " << c.label;
        EXPECT_EQ(open.reports[0].text, QString::fromLatin1(c.undo)) << c.label;
        EXPECT_FLOAT_EQ(open.reports[0].effect.settings[std::size_t(c.slot)], c.stored) << c.kind << " " << c.label;
        EXPECT_EQ(open.reports[0].key, c.control == Bar ? 41u : 0u) << c.label;
    }
}

TEST(MidiFxCardBody, ValueTextsAndRateSegments)
{
    using namespace midifxui::valuetext;
    struct Case { QString (*format)(double); double value; const char* text; };
    // Values that would round to zero percent get a word instead: 0.004 is "Never" as a chance and
    // "Off" for percentOrOff. One semitone is singular with either sign, and zero has no sign. The
    // escape takes exactly four hex digits, so the 12 after it is ordinary text.
    const Case cases[] = {
        { semitones, 7, "+7 semitones" }, { semitones, -1, "-1 semitone" }, { semitones, 0, "0 semitones" },
        { semitones, 1, "+1 semitone" },  { chance, 0.004, "Never" },       { chance, 0.25, "25% of notes" },
        { pitchRange, 3, "up to 3 semitones" }, { pitchRange, 1, "up to 1 semitone" }, { pitchRange, 0, "Off" },
        { spread, 12, "\u00B112" },       { spread, 0, "Off" },             { percentOrOff, 0.004, "Off" },
        { percentOrOff, 0.25, "25%" },    { percent, 0.8, "80%" },          { signedNumber, 5, "+5" },
        { signedNumber, -5, "-5" },       { signedNumber, 0, "0" },         { wholeNumber, 99.6, "100" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.format(c.value), QString::fromUtf8(c.text)) << c.text;

    // The stored rates in segment order. They have gaps, so a segment index can't be turned into a
    // rate by adding an offset; segment 2 is 9, for instance, and segment 3 is 11.
    const int rates[] = { 5, 8, 9, 11, 12, 14 };
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(midifxui::rateSegmentForSetting(rates[i]), i);
        OpenCard open(effect(7));
        open.clickSegment("Rate", i == 3 ? 0 : i); // 11 is the default and already shown
        ASSERT_EQ(open.reports.size(), 1);
        EXPECT_EQ(open.reports[0].effect.settings[1], float(i == 3 ? 5 : rates[i]));
    }
    // 7 lies between the rates of segments 0 and 1. It gives no segment at all, not the nearest
    // one.
    EXPECT_EQ(midifxui::rateSegmentForSetting(7), -1);
}

TEST(MidiFxCardBody, SyncShowsStoredSettingsWithoutReporting)
{
    midifx::Effect transpose = effect(1);
    transpose.settings[1] = 3; // octaves outside the segments
    midifx::Effect arp = effect(7);
    // Segment 3 stores 4, so a stored 3 belongs to no segment and must show as no choice.
    arp.settings[0] = 3;
    midifx::Effect scale = effect(2);
    scale.settings[1] = 1234; // no row
    // Slot 3 at 1 means the song key is followed, which disables both the Key and the Scale picker
    // while they still show what is stored.
    scale.settings[3] = 1;
    midifx::Effect length = effect(5);
    length.settings[2] = 7;
    // A segment of -2 marks a picker row, where the text is compared instead. -1 is a real answer:
    // the Segmented has nothing selected.
    struct Case { midifx::Effect e; const char* label; int segment; QString picker; bool enabled; };
    const Case cases[] = {
        { transpose, "Octaves", -1, {}, true }, { arp, "Order", -1, {}, true },
        { scale, "Scale", -2, "Custom", false }, { scale, "Key", -2, "C", false },
        { length, "Length", -1, {}, true },      { effect(4), "Chord", -2, "Major", true },
    };
    for (const Case& c : cases) {
        OpenCard open(c.e);
        QWidget* w = open.card->control(QString::fromLatin1(c.label));
        if (c.segment != -2)
            EXPECT_EQ(dynamic_cast<midifxui::Segmented*>(w)->current(), c.segment) << c.label;
        else
            EXPECT_EQ(dynamic_cast<midifxui::Picker*>(w)->text(), c.picker) << c.label;
        EXPECT_EQ(w->isEnabled(), c.enabled) << c.label;
        // Showing a value must not write it back. Otherwise merely opening a card would replace
        // settings its controls can't express, such as the scale 1234.
        EXPECT_TRUE(open.reports.isEmpty());
    }

    // "+2" on octaves already 2 reports nothing; choosing "Played" on mode 3 stores 4.
    midifx::Effect two = effect(1);
    two.settings[1] = 2;
    OpenCard up(two);
    // The segments run from -2 to +2, so index 4 is +2, the value already stored.
    up.clickSegment("Octaves", 4);
    EXPECT_TRUE(up.reports.isEmpty());
    OpenCard played(arp);
    played.clickSegment("Order", 3);
    ASSERT_EQ(played.reports.size(), 1);
    EXPECT_EQ(played.reports[0].effect.settings[0], 4);

    // The chord type already shown still reports.
    OpenCard chord(effect(4));
    // Row 2 is the chord type a new effect starts with, which is why the reported effect equals an
    // untouched one.
    chord.pick("Chord", 2);
    ASSERT_EQ(chord.reports.size(), 1);
    EXPECT_EQ(chord.reports[0].text, "Chord Type");
    EXPECT_EQ(chord.reports[0].effect, effect(4));
}

// The card reports a repeated chord choice, and the step is held back further on: the fake
// instrument notes the text of each commit first, then returns without pushing when the chain is
// equal. So the text list grows while the undo stack does not.
TEST(MidiFxCardBody, ChoosingTheSameChordRecordsNoStepInThePanel)
{
    Shown s({ 4 });
    // This point lies on the header's title, clear of the dot, grip and close button, so the click
    // opens the card and its picker exists after settling.
    QTest::mouseClick(s.card(0), Qt::LeftButton, {}, QPoint(60, 16));
    s.settle();
    auto* picker = dynamic_cast<midifxui::Picker*>(s.card(0)->control("Chord"));
    ASSERT_NE(picker, nullptr);
    const int steps = s.instrument.stack.count();
    // Answers with the row the picker passes as current, like a user choosing the entry already
    // shown.
    midifxui::Picker::menuRunner() = [](midifxui::Picker&, const QStringList&, int current) { return current; };
    QTest::mouseClick(picker, Qt::LeftButton, {}, QPoint(10, 10));
    midifxui::Picker::menuRunner() = nullptr;
    EXPECT_EQ(s.instrument.texts.last(), "Chord Type");
    EXPECT_EQ(s.instrument.stack.count(), steps);
}

TEST(MidiFxCard, HeightsAndHeaderClicks)
{
    struct Case { bool open; int rows; int height; };
    // A closed card is 32 px whatever its rows. An open one is 38 px plus 28 for each row, so 5
    // rows give 38 + 140 = 178; with no rows it is 44 and not 38.
    for (const Case& c : { Case { false, 5, 32 }, Case { true, 0, 44 }, Case { true, 1, 66 }, Case { true, 5, 178 } })
        EXPECT_EQ(midifxui::Card::heightFor(c.open, c.rows), c.height) << c.rows;
    EXPECT_EQ(OpenCard(effect(6)).card->height(), 178);
    EXPECT_EQ(OpenCard(effect(0)).card->height(), 44);
    EXPECT_EQ(OpenCard(effect(1), false).card->height(), 32);

    OpenCard closed(effect(1), false);
    midifxui::Card* card = closed.card;
    QTest::mouseClick(card, Qt::LeftButton, {}, midifxui::Card::dotRect().center().toPoint());
    ASSERT_EQ(closed.reports.size(), 1);
    EXPECT_EQ(closed.reports[0].text, "Switch MIDI Effect Off");
    EXPECT_FALSE(closed.reports[0].effect.on);
    EXPECT_TRUE(card->effect().on); // the refresh brings the change
    QTest::mouseClick(card, Qt::LeftButton, {}, card->closeRect().center().toPoint());
    EXPECT_EQ(closed.removes, 1);
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(60, 16));
    EXPECT_EQ(closed.toggles, 1);
    // The press on the grip keeps the mouse with the card, so a release far outside it still ends
    // the move. The reported y is global, and the whole gesture must not count as a header click,
    // so toggles stays at 1.
    QTest::mousePress(card, Qt::LeftButton, {}, card->gripRect().center().toPoint());
    QTest::mouseRelease(card, Qt::LeftButton, {}, QPoint(500, 900)); // far outside
    EXPECT_EQ(closed.moves.size(), 1);
    EXPECT_EQ(closed.moves[0], card->mapToGlobal(QPoint(500, 900)).y());
    EXPECT_EQ(closed.toggles, 1);

    midifx::Effect off = effect(1);
    off.on = false;
    OpenCard switched(off, false);
    QTest::mouseClick(switched.card, Qt::LeftButton, {}, midifxui::Card::dotRect().center().toPoint());
    // value(0) yields an empty Report if nothing came, so a missing report shows up as a failed
    // comparison.
    EXPECT_EQ(switched.reports.value(0).text, "Switch MIDI Effect On");

    // The summary needs more than 20 px of room.
    EXPECT_TRUE(OpenCard(effect(1), false, 180).card->summaryRect().isEmpty());
    EXPECT_FALSE(OpenCard(effect(1), false, 300).card->summaryRect().isEmpty());
}

TEST(MidiFxCard, SetSettingNormalisesAndReportsOnlyChanges)
{
    OpenCard open(effect(1));
    // The value is normalised before it is compared and stored: 24.6 becomes 24.
    open.card->setSetting(0, 24.6f, "Transpose Semitones", 0);
    ASSERT_EQ(open.reports.size(), 1);
    EXPECT_EQ(open.reports[0].effect.settings[0], 24);
    // No second report, because setSetting has already changed the card's own effect. The on
    // switch differs: there the card keeps its old state until a refresh.
    open.card->setSetting(0, 24, "Transpose Semitones", 0);
    EXPECT_EQ(open.reports.size(), 1);
    // NaN is unequal even to itself, so it has to be replaced before the comparison. It becomes
    // the default 0, which differs from 24 and is reported.
    open.card->setSetting(0, std::numeric_limits<float>::quiet_NaN(), "Transpose Semitones", 0);
    EXPECT_EQ(open.reports.last().effect.settings[0], 0); // the default
}

TEST(MidiFxValueBar, DragsAreRelativeShiftIsAQuarterAndCtrlClickResets)
{
    std::unique_ptr<QWidget> host = std::make_unique<QWidget>();
    auto* bar = new midifxui::ValueBar(-24, 24, host.get());
    bar->setGeometry(0, 0, 200, 22);
    bar->resetValue = 0;
    QList<std::pair<double, std::uint64_t>> seen;
    bar->changed = [&](double v, std::uint64_t k) { seen.append({ v, k }); };
    host->show();

    struct Case { Qt::KeyboardModifiers mods; int dx; double want; };
    // The range of 48 spread over 200 px is 0.24 a pixel. 50 px give 12, with Shift a quarter of
    // that, 3, and 400 px would give 96 but stop at 24.
    for (const Case& c : { Case { {}, 50, 12 }, Case { Qt::ShiftModifier, 50, 3 }, Case { {}, 400, 24 } }) {
        bar->showValue(0);
        seen.clear();
        QTest::mousePress(bar, Qt::LeftButton, c.mods, QPoint(20, 11));
        QTest::mouseMove(bar, QPoint(20 + c.dx / 2, 11));
        QTest::mouseMove(bar, QPoint(20 + c.dx, 11));
        // QTest's moves carry no modifiers: the last step sends them itself.
        QMouseEvent move(QEvent::MouseMove, QPointF(20 + c.dx, 11), bar->mapToGlobal(QPointF(20 + c.dx, 11)),
                         Qt::NoButton, Qt::LeftButton, c.mods);
        // The modifier counts for the whole distance from the press, so this last event alone
        // settles the value: with Shift it brings the 12 of the plain moves down to 3.
        QApplication::sendEvent(bar, &move);
        QTest::mouseRelease(bar, Qt::LeftButton, c.mods, QPoint(20 + c.dx, 11));
        EXPECT_DOUBLE_EQ(bar->value(), c.want) << c.dx;
        ASSERT_FALSE(seen.isEmpty());
        for (const auto& s : seen)
            EXPECT_EQ(s.second, seen[0].second); // one key through the drag
        EXPECT_NE(seen[0].second, 0u);
        // The key ends with the release, so the next drag can't merge into this one.
        EXPECT_EQ(bar->gestureKey(), 0u);
    }
    // Back from the clamp at once: measured from the press point.
    bar->showValue(20);
    // 90 px to the right would reach 41.6 and is held at 24. Coming back to 5 px left of the press
    // gives 20 - 1.2 = 18.8; measured from the clamped 24 it would be far lower.
    QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(100, 11));
    QTest::mouseMove(bar, QPoint(190, 11));
    QTest::mouseMove(bar, QPoint(95, 11));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(95, 11));
    EXPECT_NEAR(bar->value(), 18.8, 1e-9);

    seen.clear();
    // The reset is a single change with key 0, so it never merges with a drag.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::ControlModifier, QPoint(50, 11));
    ASSERT_EQ(seen.size(), 1);
    EXPECT_EQ(seen[0], std::make_pair(0.0, std::uint64_t(0)));
    QTest::mouseClick(bar, Qt::LeftButton, Qt::ControlModifier, QPoint(50, 11));
    EXPECT_EQ(seen.size(), 1); // already at the reset value
}

TEST(MidiFxSegmented, SegmentsShareTheSpareWidthAndOnlyNewChoicesReport)
{
    std::unique_ptr<QWidget> host = std::make_unique<QWidget>();
    auto* seg = new midifxui::Segmented({ "Up", "Down", "Up-Down" }, host.get());
    QList<int> chosen;
    seg->chosen = [&](int i) { chosen.append(i); };
    // 240 px leaves room to share out and 40 px is very tight. In both cases the segments must
    // touch each other and end exactly at the right edge, leaving no dead strip and nothing cut
    // off.
    for (int width : { 240, 40 }) {
        seg->setGeometry(0, 0, width, 22);
        const QList<QRectF> rects = seg->segmentRects();
        ASSERT_EQ(rects.size(), 3);
        EXPECT_NEAR(rects.last().right(), width, 1e-6);
        for (int i = 1; i < 3; ++i)
            EXPECT_DOUBLE_EQ(rects[i].left(), rects[i - 1].right());
    }
    seg->setGeometry(0, 0, 240, 22);
    host->show();
    seg->setCurrent(1);
    // Segment 1 is already current, so this click adds nothing; neither did setCurrent. Only the
    // click on segment 2 is recorded.
    QTest::mouseClick(seg, Qt::LeftButton, {}, seg->segmentRects()[1].center().toPoint());
    QTest::mouseClick(seg, Qt::LeftButton, {}, seg->segmentRects()[2].center().toPoint());
    EXPECT_EQ(chosen, QList<int>({ 2 }));
    EXPECT_EQ(seg->current(), 1); // the sync changes it, not the click
}
