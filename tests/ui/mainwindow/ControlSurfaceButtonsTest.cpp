// Control-surface buttons through a recording surface host, and the button
// picture table.
#include "ui/kit/ControlSurfaceButtons.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

// Plays the application's side of a control surface: host() hands out callbacks that read and
// write this struct's fields, so a test sets fields, presses a button by number through
// controlSurfaceButton, then reads the fields back. What the surface itself remembers, such as
// shift, bank size and bank offset, lives in a separate ControlSurfaceState passed to each press.
// The last test needs neither and checks the fixed button table instead.
struct Surface
{
    // The lambdas capture this, so a returned host must not outlive its Surface. Each call builds
    // a new host, yet presses carry over because what they change stays in the fields.
    ControlSurfaceHost host()
    {
        ControlSurfaceHost h;
        h.isPlaying = [this] { return playing; };
        h.trigger = [this](const QString& id) {
            triggered << id;
            // Only stop changes the flag; transport.play is recorded but leaves playing as it was,
            // so a test that needs playback sets it by hand.
            if (id == QLatin1String("transport.stop"))
                playing = false;
        };
        h.trackIds = [this] { return tracks; };
        h.selectedTrack = [this] { return selected; };
        h.selectTrack = [this](const QString& id) { selected = id; };
        h.playhead = [this] { return position; };
        h.setPlayhead = [this](double s) { position = s; };
        // At 0 the getter stays unset, which makes the button code use its own step. The choice is
        // made when host() runs, so step must be set before that call.
        if (step > 0.0 || step < 0.0)
            h.jogStep = [this] { return step; };
        return h;
    }
    bool playing = false;
    QStringList triggered;
    QStringList tracks { "a", "b", "c", "d", "e" };
    QString selected;
    double position = 10.0;
    double step = 0.0; // 0: no step getter
};

} // namespace

TEST(ControlSurfaceButtons, ButtonsTriggerTheirActions)
{
    struct Case { int kind; bool playing; bool shift; QStringList triggered; };
    const Case cases[] = {
        { 2, true, false, { "transport.stop" } }, { 2, false, false, { "transport.restart" } },
        { 3, false, false, { "transport.play" } }, { 3, true, false, {} }, // never pauses
        { 4, false, false, { "transport.record" } }, { 5, false, false, { "transport.toggleLoop" } },
        { 6, false, false, { "transport.metronome" } }, { 7, false, false, { "marker.add" } },
        { 13, false, false, { "edit.undo" } }, { 13, false, true, { "edit.redo" } },
        { 14, false, false, { "file.save" } }, { 15, false, false, {} }, { -1, false, false, {} },
    };
    for (const Case& c : cases) {
        Surface s;
        s.playing = c.playing;
        ControlSurfaceState state;
        state.shift = c.shift;
        controlSurfaceButton(state, c.kind, s.host());
        // Comparing whole lists also catches an extra trigger; the empty lists require that
        // nothing fires.
        EXPECT_EQ(s.triggered, c.triggered) << c.kind;
    }

    // Stop twice while playing: the first stops, the second returns to the start.
    Surface s;
    s.playing = true;
    ControlSurfaceState state;
    controlSurfaceButton(state, 2, s.host());
    // Reaches the restart only because the trigger lambda cleared playing during the first press.
    controlSurfaceButton(state, 2, s.host());
    EXPECT_EQ(s.triggered, (QStringList { "transport.stop", "transport.restart" }));

    // Shift stays until pressed again; a host without a trigger does nothing.
    controlSurfaceButton(state, 12, s.host());
    EXPECT_TRUE(state.shift);
    controlSurfaceButton(state, 12, s.host());
    EXPECT_FALSE(state.shift);
    controlSurfaceButton(state, 4, ControlSurfaceHost {});
}

TEST(ControlSurfaceButtons, BanksAndTracksMoveWithinTheList)
{
    Surface s;
    ControlSurfaceState bank;
    bank.bankSize = 8;
    controlSurfaceButton(bank, 9, s.host());
    // A bank of 8 from offset 0 would give 8, cut to the last index, 4. Offsets carry on between
    // presses: one back gives 3, then a whole bank back gives -5, cut to 0.
    EXPECT_EQ(bank.bankOffset, 4); // five tracks: never past the last
    controlSurfaceButton(bank, 10, s.host());
    EXPECT_EQ(bank.bankOffset, 3);
    controlSurfaceButton(bank, 8, s.host());
    EXPECT_EQ(bank.bankOffset, 0);

    ControlSurfaceState single;
    single.bankSize = 1;
    single.bankOffset = 2;
    controlSurfaceButton(single, 8, s.host());
    EXPECT_EQ(single.bankOffset, 1);

    ControlSurfaceState follow;
    // In mode 1 the same buttons move the selected track: b is index 1, the bank step ends on the
    // last index, 4, and one back gives d at 3.
    follow.mode = 1;
    controlSurfaceButton(follow, 11, s.host()); // nothing selected: position 1
    EXPECT_EQ(s.selected, QStringLiteral("b"));
    controlSurfaceButton(follow, 9, s.host());
    EXPECT_EQ(s.selected, QStringLiteral("e"));
    controlSurfaceButton(follow, 10, s.host());
    EXPECT_EQ(s.selected, QStringLiteral("d"));
    s.selected = QStringLiteral("a"); // position 0 counts as below 1
    controlSurfaceButton(follow, 10, s.host());
    EXPECT_EQ(s.selected, QStringLiteral("a"));

    Surface empty;
    empty.tracks.clear();
    ControlSurfaceState none;
    controlSurfaceButton(none, 9, empty.host());
    // With no tracks the last index would be -1, so the offset has to be held at 0.
    EXPECT_EQ(none.bankOffset, 0);
}

TEST(ControlSurfaceButtons, JogStepsWithShiftAndStopsAtZero)
{
    struct Case { double from; double step; bool shift; int kind; double to; };
    const Case cases[] = {
        { 10.0, 0.0, false, 1, 12.0 },  // no step getter: 2 s
        { 10.0, 0.5, false, 0, 9.5 },
        { 10.0, 0.5, true, 1, 12.0 },   // shift: four steps
        { 10.0, 0.01, false, 1, 10.05 }, // at least 0.05
        { 0.5, 2.0, false, 0, 0.0 },    // never below 0
    };
    // Button 1 adds the step and button 0 subtracts it. With shift, 4 * 0.5 takes 10 to 12; 0.01
    // is raised to 0.05; 0.5 - 2 = -1.5 is held at 0.
    for (const Case& c : cases) {
        Surface s;
        s.position = c.from;
        s.step = c.step;
        ControlSurfaceState state;
        state.shift = c.shift;
        controlSurfaceButton(state, c.kind, s.host());
        EXPECT_DOUBLE_EQ(s.position, c.to) << c.from << " " << c.step;
    }
    ControlSurfaceHost noSetter;
    noSetter.playhead = [] { return 1.0; };
    ControlSurfaceState state;
    controlSurfaceButton(state, 1, noSetter); // nothing to move
}

TEST(ControlSurfaceButtons, TheButtonPictureTable)
{
    const auto& table = transportButtonTable();
    // Must stop the test on a mismatch, since the lines below index up to 61.
    ASSERT_EQ(table.size(), 62u);
    // Equal addresses show that callers share one table instead of getting a rebuilt one.
    EXPECT_EQ(&table, &transportButtonTable());
    EXPECT_EQ(table[0].id, QStringLiteral("transport.stop"));
    EXPECT_EQ(table[0].icon, QStringLiteral("restart-button.svg"));
    EXPECT_EQ(table[3].id, QStringLiteral("transport.record"));
    EXPECT_EQ(table[3].litTint, 2);
    EXPECT_EQ(table[5].hoverIcon, QStringLiteral("tempo-on.svg"));
    EXPECT_EQ(table[5].group, 3);
    EXPECT_EQ(table[27].id, QStringLiteral("view.launcher"));
    EXPECT_EQ(table[29].id, QStringLiteral("app.settings"));
    EXPECT_EQ(table[30].id, QStringLiteral("ui.search"));
    EXPECT_EQ(table[61].id, QStringLiteral("ui.wave"));
    QSet<QString> ids;
    int tinted = 0;
    for (const ButtonIcon& b : table) {
        ids.insert(b.id);
        tinted += b.litTint == 2;
    }
    EXPECT_EQ(ids.size(), 62);
    // Together with the check on entry 3, this makes transport.record the only entry with tint 2.
    EXPECT_EQ(tinted, 1);
    for (size_t i = 30; i < 62; ++i) {
        EXPECT_TRUE(table[i].icon.isEmpty());
        EXPECT_EQ(table[i].group, 4);
    }
}
