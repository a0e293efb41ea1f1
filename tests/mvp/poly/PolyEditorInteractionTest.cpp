// MorvPoly's editor at work: controls, keyboard, menus, sounds and ticks.
#include "PolyEditorFixture.h"
#include "tests/support/MenuTexts.h"

#include "mvp/poly/FactorySounds.h"
#include "mvp/poly/editor/EditorFonts.h"
#include "mvp/poly/editor/ValueTexts.h"

#include <QMenu>
#include <QWheelEvent>

#include <set>

using namespace mpoly;
using mpolytest::PolyEditorTest;

namespace {

// Sends mouse, wheel and menu actions to the editor's controls and follows each one to the
// parameter, the event or the text it should produce. Notes, wheels and hold travel from the
// editor to the engine as events in a ring, which the tests read back by count through
// postedSince, and which processBlock drains. Motion runs on the fixture's clock, so a test
// advances the time and then calls the step or tick that applies it. The layout is drawn for 1600
// by 812 pixels, and several expected numbers come from that geometry.
void wheelOver(QWidget* w, int delta)
{
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                  false);
    QCoreApplication::sendEvent(w, &e);
}

// The events posted since count `from`, as (kind, note, value).
std::vector<UiEvent> postedSince(const PolyPlugin& p, std::uint32_t from)
{
    // Counts up with != rather than <, so the walk still works when the 32-bit counter wraps. The
    // starting count must have been taken earlier from the same plug-in.
    std::vector<UiEvent> out;
    for (std::uint32_t n = from; n != p.uiEventsPosted(); ++n)
        out.push_back(p.uiEvent(n));
    return out;
}

} // namespace

TEST_F(PolyEditorTest, ControlsAreTaggedForEveryParameterButBendRange)
{
    EXPECT_EQ(editor->objectName(), "MorvPolyRoot");
    EXPECT_EQ(editor->size(), QSize(1600, 812));
    // Equal minimum and maximum sizes mean that the window cannot be resized.
    EXPECT_EQ(editor->minimumSize(), editor->maximumSize());
    // There are 73 parameters. All but number 61, the bend range, have a slider or a button, and
    // the bend range is set from a menu.
    EXPECT_EQ(editor->sliders().size() + editor->buttons().size(), 72u);
    std::set<unsigned> ids;
    for (QWidget* w : editor->findChildren<QWidget*>()) {
        const QVariant id = w->property("mvpParamId");
        // Labels, bars and other plain widgets carry no tag and are passed over.
        if (!id.isValid())
            continue;
        // A set drops repeats, so finding 72 ids below proves that no two controls stand in for
        // the same parameter at another's expense.
        ids.insert(id.toUInt());
        EXPECT_EQ(w->property("mvpParamName").toString(),
                  QString::fromLatin1(parameterTable()[id.toUInt()].name));
    }
    EXPECT_EQ(ids.size(), 72u);
    EXPECT_EQ(ids.count(61u), 0u);
    EXPECT_EQ(slider(44)->property("mvpParamName").toString(), "Cutoff");
}

TEST_F(PolyEditorTest, AWheelNotchMovesOneHundredthOrOneStep)
{
    // A notch of 120 moves a continuous slider by 0.02 of its travel, and two notches down by
    // 0.04. A stepped slider moves one position instead: 1/3 of the travel with four positions,
    // 1/15 with sixteen.
    struct Case {
        int row;
        int delta;
        float step;
    } cases[] = { { 44, 120, 0.02f }, { 44, -240, -0.04f }, { 3, 120, 1.f / 3.f }, { 62, 120, 1.f / 15.f } };
    for (const Case& c : cases) {
        SliderCtl* s = slider(c.row);
        s->setFromUser(0.5f);
        // Read back after setting, because a stepped slider snaps 0.5 to its nearest position.
        const float before = s->position();
        wheelOver(s, c.delta);
        EXPECT_NEAR(s->position() - before, c.step, 1e-5f) << c.row;
        EXPECT_EQ(plugin->getParameter(s->parameter()), conformValue(s->parameter(), positionToValue(s->parameter(), s->position())));
    }
    // The last case used row 62, so the host's latest report must name Voices.
    EXPECT_EQ(host.touched.back().first, Voices);
}

TEST_F(PolyEditorTest, ShiftDraggingCoversAFifthOfTheRange)
{
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    SliderCtl* s = slider(44);
    s->setFromUser(0.3f);
    // The slot's ends are in panel coordinates, so they are converted first. L is then the length
    // of the slot in editor pixels, the distance that would normally cover the whole range.
    const QPointF travel = toLogical(panelRows()[44].travelEnd) - toLogical(panelRows()[44].travelStart);
    const int L = int(std::lround(std::hypot(travel.x(), travel.y())));
    // The press has to land on the cap, because a click elsewhere on the slot starts a glide.
    // Subtracting the slider's position turns editor coordinates into its own.
    const QPoint cap = (s->capRect(0.3f).center() - QPointF(s->pos())).toPoint();
    QTest::mousePress(s, Qt::LeftButton, Qt::NoModifier, cap);
    // Built by hand because QTest::mouseMove cannot carry a held button and the Shift key. Moving
    // up by L with Shift adds a fifth of the range, from 0.3 to 0.5.
    QMouseEvent move(QEvent::MouseMove, cap - QPoint(0, L), s->mapToGlobal(cap - QPoint(0, L)), Qt::NoButton,
                     Qt::LeftButton, Qt::ShiftModifier);
    QCoreApplication::sendEvent(s, &move);
    QTest::mouseRelease(s, Qt::LeftButton, Qt::ShiftModifier, cap - QPoint(0, L));
    EXPECT_NEAR(s->position(), 0.5f, 0.01f);
    EXPECT_NEAR(plugin->getParameter(Cutoff), 0.5f, 0.01f);
}

TEST_F(PolyEditorTest, ControlsGlideInTheirTimes)
{
    // A click on the slot: a 140 ms smoothstep glide that the parameter follows.
    SliderCtl* s = slider(44);
    s->setFromUser(0.f);
    s->animateTo(1.f);
    advance(70);
    s->animationStep();
    // Smoothstep at half time is 3 * 0.25 - 2 * 0.125 = 0.5.
    EXPECT_NEAR(s->position(), 0.5f, 1e-4f);
    EXPECT_NEAR(plugin->getParameter(Cutoff), 0.5f, 1e-4f);
    advance(70);
    s->animationStep();
    EXPECT_EQ(s->position(), 1.f);
    EXPECT_FALSE(s->animating());

    // A whole sound: the caps follow in 260 ms (ease-out cubic), the values are set at once.
    SliderCtl* res = slider(45);
    // Puts the cap where the parameter is before the sound changes, so that the glide has a known
    // start.
    res->setDisplayValue(valueToPosition(Resonance, plugin->getParameter(Resonance)));
    const float from = res->position();
    editor->loadFactoryPreset(22); // "Whistle Lead": Resonance 0.82
    // Checked before the clock moves: the sound is complete at once, and only the caps take time.
    EXPECT_EQ(plugin->getParameter(Resonance), 0.82f);
    advance(130);
    res->animationStep();
    // Half of 260 ms has passed, and 1 - (1 - 0.5)^3 = 0.875 of the way is covered.
    EXPECT_NEAR(res->position(), from + (0.82f - from) * 0.875f, 1e-4f);
    advance(130);
    res->animationStep();
    EXPECT_NEAR(res->position(), 0.82f, 1e-6f);
}

TEST_F(PolyEditorTest, KeysPlayWithTheVelocityOfTheirHeight)
{
    const KeyRow& c2 = keyRows()[0];
    // Key rectangles are stored at twice the editor's scale and without the 48 pixel top bar, so
    // they are halved and moved down.
    const double top = c2.rect.top() / 2.0 + 48, bottom = c2.rect.bottom() / 2.0 + 48;
    struct Case {
        double y;
        bool fixed;
        // Velocity rises evenly from 0.45 at the top edge to 1 at the bottom, which puts the
        // middle at 0.45 + 0.55 / 2 = 0.725. With fixed velocity the height has no effect and 0.8
        // is sent.
        float velocity;
    } cases[] = { { top, false, 0.45f }, { bottom, false, 1.f }, { (top + bottom) / 2, false, 0.725f }, { top, true, 0.8f } };
    for (const Case& c : cases) {
        if (editor->fixedVelocity() != c.fixed)
            editor->toggleFixedVelocity();
        const std::uint32_t from = plugin->uiEventsPosted();
        editor->pressKey(36, c.y);
        const auto events = postedSince(*plugin, from);
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back().note, 36);
        EXPECT_NEAR(events.back().value, c.velocity, 1e-4f) << c.y;
        // Key -1 means no key. It releases the note, so the next case presses key 36 afresh.
        editor->pressKey(-1, 0);
    }
    // The octave shift moves what the keys play; the lowest key plays 60 at +2.
    const QPointF lowest = cornersToLogical(c2.rect).center() + QPointF(0, 60);
    EXPECT_EQ(editor->keyboard()->keyAt(lowest), 36);
    editor->setOctave(2);
    // The shift stops at +2, so this call leaves it there.
    editor->setOctave(3);
    EXPECT_EQ(editor->octave(), 2);
    EXPECT_EQ(QSettings().value("MorvPoly/octave").toInt(), 2);
    EXPECT_EQ(editor->keyboard()->keyAt(lowest), 60);
    // Black keys win over the white keys beneath them.
    const QPointF sharp = cornersToLogical(keyRows()[1].rect).center();
    EXPECT_EQ(editor->keyboard()->keyAt(sharp), 37 + 24);
}

TEST_F(PolyEditorTest, SlidingAcrossKeysReleasesEachBeforeTheNext)
{
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    KeyboardCtl* kb = editor->keyboard();
    // Picks a point 50 pixels below the key's centre, in the part of a white key that the black
    // keys do not cover, and converts it to the keyboard's own coordinates.
    const auto local = [kb](int index) {
        return (cornersToLogical(keyRows()[std::size_t(index)].rect).center() + QPointF(0, 50) - QPointF(kb->pos())).toPoint();
    };
    const std::uint32_t from = plugin->uiEventsPosted();
    QTest::mousePress(kb, Qt::LeftButton, Qt::NoModifier, local(0));
    QMouseEvent move(QEvent::MouseMove, local(2), kb->mapToGlobal(local(2)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(kb, &move);
    QTest::mouseRelease(kb, Qt::LeftButton, Qt::NoModifier, local(2));
    const auto events = postedSince(*plugin, from);
    ASSERT_EQ(events.size(), 4u);
    // The note-off of the key being left must come before the note-on of the next one. A negative
    // value marks a note-off.
    const std::pair<int, bool> expected[4] = { { 36, true }, { 36, false }, { 38, true }, { 38, false } };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(events[std::size_t(i)].note, expected[i].first) << i;
        EXPECT_EQ(events[std::size_t(i)].value >= 0.f, expected[i].second) << i;
    }
}

TEST_F(PolyEditorTest, AReleaseReachesTheEngineEvenWithTheRingFull)
{
    editor->show();
    editor->pressKey(60, 600);
    processBlock();
    ASSERT_TRUE(plugin->noteHeld(60));
    // Posts until the ring refuses, so that the key change below finds no room.
    while (plugin->postUiEvent(UiEvent::ModWheel, 0, 0.5f)) {
    }
    editor->pressKey(62, 600); // its note-on drops, the note-off of 60 waits
    EXPECT_EQ(editor->pendingEvents(), 1);
    // Empties the ring, but the note-off is still waiting in the editor, so note 60 has to be held
    // after this block.
    processBlock();
    EXPECT_TRUE(plugin->noteHeld(60));
    // A lost note-on is only a missed note, but a lost note-off would leave 60 sounding. That is
    // why the release is kept and sent as soon as a frame finds room, while 62 never starts.
    editor->frameTick(); // posts what waited
    EXPECT_EQ(editor->pendingEvents(), 0);
    processBlock();
    EXPECT_FALSE(plugin->noteHeld(60));
    EXPECT_FALSE(plugin->noteHeld(62));
}

TEST_F(PolyEditorTest, TheBendRangeMenuSetsParameterSixtyOne)
{
    std::unique_ptr<QMenu> menu(editor->buildContextMenu());
    ASSERT_NE(menu, nullptr);
    QStringList top;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            top << a->text();
    EXPECT_EQ(top, (QStringList { "Bend Range", "Browse Presets", "Random Sound", "Start from Init" }));
    QAction* two = nestedMenuAction(menu.get(), "2 semitones");
    ASSERT_NE(two, nullptr);
    // The default range is two semitones, so its entry carries the check mark before anything is
    // chosen.
    EXPECT_TRUE(two->isChecked());
    EXPECT_NE(nestedMenuAction(menu.get(), "1 semitone"), nullptr);
    QAction* twelve = nestedMenuAction(menu.get(), "12 semitones");
    ASSERT_NE(twelve, nullptr);
    EXPECT_FALSE(twelve->isChecked());
    twelve->trigger();
    EXPECT_EQ(plugin->getParameter(BendRange), 12.f);
    EXPECT_EQ(editor->bottomBar()->button("bend")->text(), "Bend 12");
    EXPECT_EQ(editor->matchedFactory(), 0); // the bend range does not change the sound

    // Host automation reaches the button at the next frame.
    editor->show();
    // Set on the plug-in itself, so the editor learns of it only by comparing values in its next
    // frame.
    plugin->setParameter(BendRange, 5.f);
    editor->frameTick();
    EXPECT_EQ(editor->bottomBar()->button("bend")->text(), "Bend 5");
    // The check mark is set while the menu is being built, so a new menu is needed to see the new
    // range.
    std::unique_ptr<QMenu> bend(editor->buildBendRangeMenu());
    EXPECT_TRUE(nestedMenuAction(bend.get(), "5 semitones")->isChecked());

    // Without a plug-in there is nothing for the menu to act on, and the editor returns null
    // instead.
    editor->detachPlugin();
    EXPECT_EQ(editor->buildContextMenu(), nullptr);
}

TEST_F(PolyEditorTest, TheDisplayNamesTheSoundOrTheControl)
{
    EXPECT_EQ(editor->readoutText(), "01 INIT");
    // One changed parameter is enough for the sound to match no factory entry, and the display
    // then says custom.
    editor->setParameterFromEditor(Cutoff, 0.5f);
    EXPECT_EQ(editor->readoutText(), "-- CUSTOM");
    EXPECT_EQ(editor->currentSoundName(), "Custom");
    editor->setReadoutControl(44);
    // Cutoff doubles ten times over its range from 20 Hz, so 0.5 gives 20 * 2^5 = 640 Hz.
    EXPECT_EQ(editor->readoutText(), "FREQ 640 HZ");
    // Panel rows name the sliders and buttons. 1000 and 1001 stand for the pitch and modulation
    // wheels, and -1 returns to the name of the sound.
    editor->setReadoutControl(1000);
    EXPECT_EQ(editor->readoutText(), "BEND +0.00");
    editor->wheel(0)->setDisplayValue(-0.25f);
    EXPECT_EQ(editor->readoutText(), "BEND -0.25");
    editor->setReadoutControl(1001);
    editor->wheel(1)->setValue(0.5f);
    EXPECT_EQ(editor->readoutText(), "MOD 50%");
    editor->setReadoutControl(-1);
    for (int row = 0; row < kFactorySoundCount; ++row) {
        editor->loadFactoryPreset(row);
        // Loading a row must find that same row again, so two factory sounds with equal values
        // would fail here.
        EXPECT_EQ(editor->matchedFactory(), row);
        EXPECT_EQ(plugin->factorySound(), row);
        EXPECT_TRUE(editor->readoutText().startsWith(QString::number(row + 1).rightJustified(2, '0') + " ")) << row;
    }
    EXPECT_EQ(editor->readoutText(), "37 SAMPLE HOLD BLOOPS");
    editor->stepSound(1); // wraps to Init
    EXPECT_EQ(editor->matchedFactory(), 0);
    editor->stepSound(-1);
    EXPECT_EQ(editor->matchedFactory(), 36);
}

TEST_F(PolyEditorTest, ValueTextsFollowTheirParameters)
{
    struct Case {
        int index;
        float value;
        // The same value has two spellings: capitals for the panel's display, and ordinary case
        // for text elsewhere. Times below a threshold, such as 0.0004 s, read as off.
        const char* text;
        const char* shown;
    } cases[] = {
        { Cutoff, 0, "20 HZ", "20 Hz" },         { Cutoff, 0.5f, "640 HZ", "640 Hz" },
        { Cutoff, 1, "20.5 KHZ", "20.5 kHz" },   { Env1Attack, 0.0004f, "OFF", "Off" },
        { Env1Attack, 0.25f, "250 MS", "250 ms" }, { Env1Attack, 1.5f, "1.50 S", "1.50 s" },
        { Glide, 0.5f, "500 MS", "500 ms" },     { Osc2Interval, 7, "+7 ST", "+7 st" },
        { Osc2Interval, -12, "-12 ST", "-12 st" }, { Osc2Interval, 0, "0 ST", "0 st" },
        { ArpRange, 1, "1 OCT", "1 octave" },    { ArpRange, 3, "3 OCTS", "3 octaves" },
        { Sync, 1, "ON", "On" },                 { Sync, 0, "OFF", "Off" },
        { Osc1Level, 0.8f, "80", "80" },         { PwmSource, 0, "MANUAL", "Manual" },
        { PwmSource, 2, "ENV 1", "Env 1" },      { LfoWave, 5, "S&H", "S&h" },
        { LfoWave, 3, "SAW UP", "Saw up" },      { ArpRate, 4, "1/16T", "1/16T" },
        { Osc1Range, 0, "16'", "16'" },          { Volume, -6, "-6.0 DB", "-6.0 dB" },
        { Tune, 12, "+12 CT", "+12 ct" },        { FilterEnv, 0.25f, "+25%", "+25%" },
        { HighPass, 0, "OFF", "Off" },           { HighPass, 0.3f, "668 HZ", "668 Hz" },
        { LfoRate, 4, "4.00 HZ", "4.00 Hz" },    { LfoRate, 12.5f, "12.5 HZ", "12.5 Hz" },
        { UnisonDetune, 0.3f, "15 CT", "15 ct" }, { Voices, 8, "8", "8" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formatParameterValue(c.index, c.value), c.text) << c.index;
        EXPECT_EQ(displayValueText(c.index, c.value), c.shown) << c.index;
    }
    // Octaves are counted so that note 60 is C4: 36 / 12 - 1 = 2 gives C2, and 97 is one semitone
    // above 96, which is C7.
    EXPECT_EQ(noteName(36), "C2");
    EXPECT_EQ(noteName(97), "C#7");
    EXPECT_EQ(categoryColour("Pads"), QColor(240, 166, 204));
    // The lookup is case-sensitive, so "pads" gets a different colour from "Pads".
    EXPECT_EQ(categoryColour("pads"), QColor(158, 148, 166));
    std::array<float, 73> v = defaultValues();
    EXPECT_EQ(waveformWords(v, Osc1Saw, Osc1Pulse, Osc1Triangle), "Saw");
    v[Osc1Triangle] = 1;
    EXPECT_EQ(waveformWords(v, Osc1Saw, Osc1Pulse, Osc1Triangle), "Saw + Triangle");
    // The one waveform passed three times is off in the default sound, so there is nothing to
    // name.
    EXPECT_EQ(waveformWords(v, Osc2Pulse, Osc2Pulse, Osc2Pulse), "Silent");
}

TEST_F(PolyEditorTest, CompareSlotsHoldTwoSounds)
{
    editor->loadFactoryPreset(3);
    editor->selectCompareSlot(1); // the first B is a copy of A
    EXPECT_TRUE(editor->compareFilled(0));
    EXPECT_TRUE(editor->compareFilled(1));
    // B had never been filled, so selecting it copies the current sound. The ear hears no change
    // until B is edited.
    EXPECT_EQ(editor->compareSlot(0), editor->compareSlot(1));
    EXPECT_EQ(editor->matchedFactory(), 3);
    EXPECT_EQ(editor->topBar()->button("copy")->text(), "Copy B to A");
    EXPECT_TRUE(editor->topBar()->button("b")->isActive());
    // The new sound goes into B, the selected slot. Leaving B stores it, so A still returns row 3
    // and B brings back row 14.
    editor->loadFactoryPreset(14);
    editor->selectCompareSlot(0);
    EXPECT_EQ(editor->matchedFactory(), 3);
    editor->selectCompareSlot(1);
    EXPECT_EQ(editor->matchedFactory(), 14);
}

TEST_F(PolyEditorTest, RandomSoundsKeepPerformanceAndStayPlayable)
{
    // A fixed seed makes a failing round repeatable.
    editor->seedRandom(7);
    plugin->setParameter(Tune, 33.f);
    plugin->setParameter(BendRange, 7.f);
    for (int round = 0; round < 60; ++round) {
        editor->randomSound();
        SoundValues v = editor->snapshotValues();
        EXPECT_EQ(v[Tune], 33.f);
        EXPECT_EQ(v[BendRange], 7.f);
        // The lower limits keep a random sound audible: a filter that is not nearly closed, at
        // least one waveform on oscillator 1, and enough level from the three sources together.
        // The small allowance is for float rounding.
        EXPECT_GE(valueToPosition(Cutoff, v[Cutoff]), 0.32f - 1e-6f);
        EXPECT_GE(v[Osc1Saw] + v[Osc1Pulse] + v[Osc1Triangle], 0.5f);
        EXPECT_GE(v[Osc1Level] + v[Osc2Level] + v[SubLevel], 0.35f - 1e-6f);
        bool fromABase = false;
        // Voices, arpeggiator, hold and volume must all agree with one and the same factory sound.
        // Row 0, Init, is left out as a base.
        for (int row = 1; row < kFactorySoundCount; ++row) {
            const auto base = factorySoundValues(row);
            fromABase = fromABase || (base[Voices] == v[Voices] && base[Arp] == v[Arp] && base[ArpHold] == v[ArpHold]
                                      && base[Volume] == v[Volume]);
        }
        EXPECT_TRUE(fromABase) << round;
    }
}

TEST_F(PolyEditorTest, PanicReleasesEverythingAndTurnsHoldOff)
{
    editor->setHold(true);
    EXPECT_TRUE(editor->bottomBar()->button("hold")->isActive());
    // Counted after hold was switched on, so that event is not among the two expected below.
    const std::uint32_t from = plugin->uiEventsPosted();
    editor->panic();
    EXPECT_FALSE(editor->hold());
    EXPECT_FALSE(editor->bottomBar()->button("hold")->isActive());
    const auto events = postedSince(*plugin, from);
    ASSERT_EQ(events.size(), 2u);
    // Hold has to go off before the notes are released, and this pins the order of the two events.
    EXPECT_EQ(events[0].kind, UiEvent::Hold);
    EXPECT_EQ(events[0].value, 0.f);
    EXPECT_EQ(events[1].kind, UiEvent::AllNotesOff);
}

TEST_F(PolyEditorTest, MetersScopeAndIntroFollowTheClock)
{
    // The meter has 24 segments from -48 dB to +3 dB. 0 dB lights 22 of them, which leaves two for
    // levels above it.
    EXPECT_EQ(MeterView::litSegments(0.f), 22);
    EXPECT_EQ(MeterView::litSegments(-48.f), 0);
    EXPECT_EQ(MeterView::litSegments(3.f), 24);

    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    EXPECT_EQ(editor->introProgress(), 0.0);
    // Half of the 620 ms intro.
    advance(310);
    editor->editorAnimationTick();
    EXPECT_NEAR(editor->introProgress(), 0.5, 1e-9);
    advance(310);
    editor->editorAnimationTick();
    EXPECT_EQ(editor->introProgress(), 1.0);
    EXPECT_EQ(editor->topBar()->y(), 0);
    // At the end of the intro the bottom bar fills the last 56 pixels of the 812 pixel window.
    EXPECT_EQ(editor->bottomBar()->y(), 756);

    plugin->noteOn(57, 1.f, 0);
    // Plays 4096 frames, so that the scope and the meter have sound to show at the next frame.
    for (int i = 0; i < 8; ++i)
        processBlock(512);
    advance(16);
    editor->frameTick();
    ScopeView* scope = editor->bottomBar()->scope();
    EXPECT_FALSE(scope->idle());
    EXPECT_EQ(scope->samples().size(), 252u);
    EXPECT_GT(editor->bottomBar()->meter()->shown(0), -40.f);
    EXPECT_EQ(editor->bottomBar()->voiceCount(), 1);
    EXPECT_EQ(editor->voiceLamps(), 1);
    // No further audio is played. At 119 ms after the last new samples the scope still shows them,
    // and at 121 ms it goes idle and its trace is flat.
    advance(119);
    editor->frameTick();
    EXPECT_FALSE(scope->idle());
    advance(2);
    editor->frameTick();
    EXPECT_TRUE(scope->idle());
    for (float s : scope->samples())
        EXPECT_EQ(s, 0.f);
}

TEST_F(PolyEditorTest, TheAuditionChordPlaysAndEnds)
{
    // The setting has to be stored before the plug-in and its editor are created again, so that
    // the new editor starts with it.
    plugin->destroy();
    QSettings().setValue("MorvPoly/auditionOnChoose", true);
    plugin = new PolyPlugin(&host);
    editor = static_cast<PolyEditor*>(plugin->createEditor(nullptr));
    const std::uint32_t from = plugin->uiEventsPosted();
    editor->loadFactoryPreset(1);
    auto events = postedSince(*plugin, from);
    // Four note-offs come first, ending an earlier chord that might still sound, and then the four
    // note-ons at 0.78.
    ASSERT_EQ(events.size(), 8u);
    const int chord[4] = { 48, 60, 64, 67 };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(events[std::size_t(i)].note, chord[i]);
        EXPECT_LT(events[std::size_t(i)].value, 0.f);
        EXPECT_EQ(events[std::size_t(4 + i)].note, chord[i]);
        EXPECT_EQ(events[std::size_t(4 + i)].value, 0.78f);
    }
    // The chord ends on a real timer, not on the fixture's clock, so this runs the event loop
    // until the four closing note-offs bring the count to 12.
    QTRY_COMPARE_WITH_TIMEOUT(plugin->uiEventsPosted() - from, 12u, 5000);
    events = postedSince(*plugin, from + 8);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(events[std::size_t(i)].note, chord[i]);
        EXPECT_LT(events[std::size_t(i)].value, 0.f);
    }
}

TEST_F(PolyEditorTest, BarButtonsFadeAndActOnlyOnAReleaseInside)
{
    int runs = 0;
    BarButton button(nullptr, "Go", [&] { ++runs; });
    button.resize(80, 30);
    button.show();
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&button, &enter);
    // Half of the 120 ms fade.
    advance(60);
    button.hoverStep();
    EXPECT_NEAR(button.hoverAmount(), 0.5, 1e-9);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&button, &leave);
    // The fade out starts from the 0.5 reached so far and runs at the same rate: 30 ms take away
    // 30 / 120 = 0.25, so the button is dark again after 60 ms, not 120.
    advance(30);
    button.hoverStep();
    EXPECT_NEAR(button.hoverAmount(), 0.25, 1e-9);
    advance(30);
    button.hoverStep();
    EXPECT_EQ(button.hoverAmount(), 0.0);

    QTest::mousePress(&button, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    // The button is 80 pixels wide, so a release at 200 is outside and must not run the action.
    QTest::mouseRelease(&button, Qt::LeftButton, Qt::NoModifier, QPoint(200, 10)); // dragged off
    EXPECT_EQ(runs, 0);
    QTest::mousePress(&button, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    QTest::mouseRelease(&button, Qt::LeftButton, Qt::NoModifier, QPoint(12, 10));
    EXPECT_EQ(runs, 1);
    // The text's width in the button's font and 24 pixels of margin.
    EXPECT_EQ(button.preferredWidth(), QFontMetrics(uiFont(&button, 13, 500)).horizontalAdvance("Go") + 24);
}

TEST_F(PolyEditorTest, ThePitchWheelSpringsBackAndTheMeterFalls)
{
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor));
    WheelCtl* pitch = editor->wheel(0);
    const QPoint mid(pitch->width() / 2, pitch->height() / 2);
    QTest::mousePress(pitch, Qt::LeftButton, Qt::NoModifier, mid);
    // Drags up by the wheel's whole height from its middle, further than it can turn, so the value
    // has to stop at 1.
    QMouseEvent up(QEvent::MouseMove, mid - QPoint(0, pitch->height()), pitch->mapToGlobal(mid - QPoint(0, pitch->height())),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(pitch, &up);
    EXPECT_EQ(pitch->value(), 1.f);
    QTest::mouseRelease(pitch, Qt::LeftButton, Qt::NoModifier, mid - QPoint(0, pitch->height()));
    // Counted after the release, so the two events are those of the two spring steps. The last one
    // must carry exactly 0, or the pitch would stay slightly off.
    const std::uint32_t from = plugin->uiEventsPosted();
    advance(90);
    pitch->springStep();
    EXPECT_NEAR(pitch->value(), 0.125f, 1e-5f); // (1 - 0.5)^3
    advance(90);
    pitch->springStep();
    EXPECT_EQ(pitch->value(), 0.f);
    const auto events = postedSince(*plugin, from);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, UiEvent::PitchWheel);
    EXPECT_EQ(events.back().value, 0.f);
    // The modulation wheel moves 0.05 a notch and stops at 1; the pitch wheel ignores the mouse wheel.
    for (int i = 0; i < 30; ++i)
        wheelOver(editor->wheel(1), 120);
    // Thirty notches of 0.05 would add up to 1.5, so this shows the limit at 1.
    EXPECT_EQ(editor->wheel(1)->value(), 1.f);

    // After a full-scale peak the meter falls by 42 dB a second.
    MeterView* meter = editor->bottomBar()->meter();
    plugin->setEditorOpen(true);
    plugin->noteOn(60, 1.f, 0);
    processBlock(4096);
    meter->update(*plugin);
    const float loud = meter->shown(0);
    EXPECT_GT(loud, -40.f);
    plugin->allNotesOff();
    plugin->setParameter(ChorusI, 0.f);
    // No block is played between the two updates, so no new peak arrives and only the fall is
    // seen: 42 dB a second for 0.1 s is 4.2 dB.
    advance(100);
    meter->update(*plugin);
    EXPECT_NEAR(meter->shown(0), loud - 4.2f, 0.01f);
}

TEST_F(PolyEditorTest, SteppingRunsThroughFactoryAndSavedSoundsInOneRing)
{
    // Moves the sound away from Init before saving, so the saved entry is matched as the user's
    // own sound and not as a factory one.
    editor->setParameterFromEditor(Cutoff, 0.2f);
    ASSERT_TRUE(PresetStore::saveSound(editor->library(), "Mine"));
    ASSERT_EQ(editor->matchedMySound(), 0);
    editor->stepSound(1); // past the last saved sound: Init
    EXPECT_EQ(editor->matchedFactory(), 0);
    editor->stepSound(-1); // back from Init: the last saved sound
    EXPECT_EQ(editor->matchedMySound(), 0);
    EXPECT_EQ(editor->currentSoundName(), "Mine");
    // Saved sounds show a U where factory sounds show their number.
    EXPECT_EQ(editor->readoutText(), "U MINE");
    editor->setParameterFromEditor(Cutoff, 0.9f); // custom: forward chooses Init
    editor->stepSound(1);
    EXPECT_EQ(editor->matchedFactory(), 0);
}
