// The control strip's edit cycle over real clips and a real undo stack: one
// step per gesture and per changed clip, the timers, the syncing guard, the
// knob, fade and level edits, and the step a strip destroyed mid-gesture leaves.
#include "ControlsFixture.h"

#include "app/core/SettingsKeys.h"
#include "ui/editors/cliprender/ClipRenderService.h"
#include "ui/editors/cliprender/ClipStretchJob.h"
#include "ui/mainwindow/audio/ClipQuickWindow.h"
#include "ui/kit/TransportKnob.h"

#include <gtest/gtest.h>

#include <atomic>

#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPushButton>
#include <QSettings>
#include <QThread>
#include <QTimer>

using morvellan::ClipData;
using namespace clipknobs;

namespace {

// Sends one left-button event straight to the widget, before returning. As in Qt's own events, a
// move names no changed button but has the left one held, and a release names the left one with
// none held any more.
void mouse(QWidget* w, QEvent::Type type, QPointF at, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, at, w->mapToGlobal(at), button, held, mods);
    QCoreApplication::sendEvent(w, &e);
}

/** Presses the knob and drags it up by `pixels` in `steps` moves; releases unless told not to. */
void dragKnob(TransportKnob* k, int pixels, int steps, bool release = true)
{
    // Widget y grows downwards, so subtracting from the centre moves up: 50 pixels in 25 steps are
    // moves of 2 pixels each. Points outside the knob still reach it, because the events are sent
    // to it directly.
    const QPointF c(k->width() / 2.0, k->height() / 2.0);
    mouse(k, QEvent::MouseButtonPress, c);
    for (int i = 1; i <= steps; ++i)
        mouse(k, QEvent::MouseMove, c - QPointF(0, double(pixels) * i / steps));
    // Without the release the knob stays held and its gesture open, which the tests of timers,
    // destruction and hiding rely on.
    if (release)
        mouse(k, QEvent::MouseButtonRelease, c - QPointF(0, pixels));
}

// Runs the event loop in short turns so that timers can fire meanwhile. The condition is tested
// before the clock, so one that already holds returns true at once; false means boundMs went by.
bool waitUntil(const std::function<bool()>& done, int boundMs = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > boundMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// Three clips of 4 s and a strip on the first, linked to the other two. The members are built in
// this order, after the fixture: the clips exist before the strip is given their ids, and the
// strip is destroyed before the view it points to.
struct ThreeClips : ctltest::Fixture {
    ClipData* a = add(11, 0.0, 4.0, 0);
    ClipData* b = add(12, 5.0, 4.0, 1);
    ClipData* c = add(13, 10.0, 4.0, 2);
    ClipEditControls controls { view.get(), nullptr, 2 };

    ThreeClips()
    {
        controls.setClipId(11);
        // Only 12 and 13 may remain of this list: 11 is the current clip itself, 0 is no clip and
        // the second 12 is a repeat.
        controls.setLinkedClips({ 12, 13, 11, 0, 12 });
    }
};

} // namespace

TEST(ClipEditControls, AGainDragOverLinkedClipsIsOneMacroThatUndoesAndRedoes)
{
    ThreeClips f;
    EXPECT_EQ(f.controls.linkedClipIds, (QList<int> { 12, 13 }));
    EXPECT_TRUE(f.controls.isEnabled());
    dragKnob(f.controls.gainKnob, 50, 25);
    ASSERT_EQ(f.texts(), QStringList { "Clip Gain (3 clips)" });
    // One child command per clip, the current one and its two linked ones, inside a single entry
    // of the stack.
    EXPECT_EQ(f.host.stack.command(0)->childCount(), 3);
    // Kept as a copy, since undo sets the clip back to 0 and redo has to bring back this very
    // value.
    const double gain = f.a->gainDb;
    EXPECT_GT(gain, 0.0);
    for (ClipData* c : { f.b, f.c })
        EXPECT_DOUBLE_EQ(c->gainDb, gain);
    EXPECT_EQ(f.controls.gainValue->text(), formatDb(gain));
    f.host.stack.undo();
    for (ClipData* c : { f.a, f.b, f.c })
        EXPECT_DOUBLE_EQ(c->gainDb, 0.0);
    f.host.stack.redo();
    for (ClipData* c : { f.a, f.b, f.c })
        EXPECT_DOUBLE_EQ(c->gainDb, gain);

    // The pushed commands were already applied: pushing them rebuilt nothing.
    ClipItem* item = f.view->clipItemForId(11);
    // Read after the undo and redo above, so that only the pan drag that follows could change it.
    const quint64 revision = item->contentRevision;
    dragKnob(f.controls.panKnob, 30, 6);
    EXPECT_EQ(f.host.stack.text(1), QStringLiteral("Clip Pan (3 clips)"));
    EXPECT_EQ(item->contentRevision, revision);
    EXPECT_EQ(f.controls.panValue->text(), formatPan(f.a->pan));
}

TEST(ClipEditControls, StepsPerGestureAndNoneForNoChange)
{
    ThreeClips f;
    // A change that comes back to where it began records nothing.
    f.controls.gainKnob->setValueNotify(-6.0);
    // The gain went from 0 to -6 and back to 0; the commit finds the clip as it was before the
    // gesture, closes the edit and pushes nothing.
    f.controls.gainKnob->setValueNotify(0.0);
    f.controls.commitEdit(f.controls.undoText);
    EXPECT_EQ(f.host.stack.count(), 0);
    EXPECT_FALSE(f.controls.editOpen);

    // A 50-step level drag is one step, and every step starts from the levels before it.
    for (int i = 0; i < 50; ++i)
        f.controls.setLevelOnRange(1.0, 2.0, -3.0 - (i % 7), false);
    // The last argument ends the gesture: the 50 calls with false change the clip but push
    // nothing, and this one records the lot. One level of -12 dB is left, not a pile of them,
    // because each call replaces what the one before it did.
    f.controls.setLevelOnRange(1.0, 2.0, -12.0, true);
    ASSERT_EQ(f.texts(), QStringList { "Make Quieter" });
    ASSERT_EQ(f.a->levels.size(), 1);
    EXPECT_DOUBLE_EQ(f.a->levels[0].gain, -12.0);
    EXPECT_TRUE(f.b->levels.isEmpty()); // level edits touch the current clip only
    f.host.stack.undo();
    EXPECT_TRUE(f.a->levels.isEmpty());
    f.host.stack.redo();

    // A knob gesture still open when a level drag begins is recorded first, under its own text.
    f.controls.gainKnob->setValueNotify(3.0);
    // The pending gain edit has to be closed here, before the levels change, or both would end up
    // in one step under one name.
    f.controls.setLevelOnRange(0.5, 1.0, 6.0, false);
    f.controls.setLevelOnRange(0.5, 1.0, 8.0, true);
    EXPECT_EQ(f.texts(), (QStringList { "Make Quieter", "Clip Gain (3 clips)", "Make Louder" }));

    // Changing the clip during a drag records the drag on the clip it began on.
    f.controls.panKnob->setValueNotify(0.5);
    // The pan edit must be committed before the id and the links change; its text still counts
    // three clips, those it was made on.
    f.controls.setClipId(12);
    EXPECT_EQ(f.host.stack.text(3), QStringLiteral("Clip Pan (3 clips)"));
    EXPECT_FALSE(f.controls.editOpen);
}

TEST(ClipEditControls, TimersAndTheSyncingGuard)
{
    ThreeClips f;
    const struct {
        QTimer* timer;
        int ms;
    } timers[] = { { f.controls.refreshTimer, 70 }, { f.controls.commitTimer, 450 }, { f.controls.relayoutTimer, 33 } };
    // Single-shot timers start again from zero with each change, so a run of changes leads to one
    // timeout after the last of them.
    for (const auto& t : timers) {
        EXPECT_EQ(t.timer->interval(), t.ms);
        EXPECT_TRUE(t.timer->isSingleShot());
    }

    // Handlers called while the strip fills itself do nothing.
    f.controls.syncing = true;
    // With the guard up these calls still move the widgets, but their handlers must leave the clip
    // alone and open no edit; otherwise loading a clip into the strip would itself be recorded as
    // an edit.
    f.controls.gainKnob->setValueNotify(-10.0);
    f.controls.panKnob->setValueNotify(0.3);
    f.controls.fadeInField->setValue(500.0);
    f.controls.reverseChip->setChecked(true);
    f.controls.applyStretchMode(2);
    f.controls.beginEdit();
    EXPECT_FALSE(f.controls.editOpen);
    f.controls.syncing = false;
    EXPECT_DOUBLE_EQ(f.a->gainDb, 0.0);
    EXPECT_FALSE(f.a->reversed);
    EXPECT_EQ(f.a->stretchMode, 0);
    // The widgets have moved away from the clip in the meantime; this reads the clip's state back
    // into them, so the chip is cleared again.
    f.controls.refreshFromClip();
    EXPECT_FALSE(f.controls.reverseChip->isChecked());

    // A gain change refreshes the items later and commits 450 ms after its last change ...
    f.controls.gainKnob->setValueNotify(-4.0);
    EXPECT_TRUE(f.controls.refreshTimer->isActive());
    EXPECT_TRUE(f.controls.commitTimer->isActive());
    // The commit comes from a timer, so events have to run until it is there; no other call ends
    // this gesture.
    ASSERT_TRUE(waitUntil([&] { return f.host.stack.count() == 1; }));
    EXPECT_EQ(f.host.stack.text(0), QStringLiteral("Clip Gain (3 clips)"));
    // ... but never while a knob is held.
    TransportKnob* k = f.controls.panKnob;
    dragKnob(k, 20, 4, false);
    QElapsedTimer held;
    held.start();
    // 700 ms is well past the 450 ms of the commit timer, so a commit that ignored the held knob
    // would show up as a second step.
    while (held.elapsed() < 700)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(f.host.stack.count(), 1);
    mouse(k, QEvent::MouseButtonRelease, QPointF(k->width() / 2.0, 0));
    // The release commits at once, with no wait for the timer.
    EXPECT_EQ(f.host.stack.count(), 2);
}

TEST(ClipEditControls, ValueTexts)
{
    const struct {
        // A plain function pointer lets one table cover all the formatters, since each takes a
        // double and returns the text.
        QString (*format)(double);
        double value;
        const char* text;
    } cases[] = {
        { formatSemitones, 3, "+3 st" },   { formatSemitones, -5, "-5 st" }, { formatSemitones, 0, "0 st" },
        { formatCents, -30, "-30 ct" },    { formatCents, 45, "+45 ct" },    { formatDb, -6, "-6.0 dB" },
        { formatDb, 0, "0.0 dB" },         { formatPan, 0.004, "C" },        { formatPan, -0.5, "L50" },
        { formatPan, 1.0, "R100" },        { formatPan, -1.0, "L100" },      { songTempoText, 120.004, "120" },
        { songTempoText, 97.5, "97.50" },  { songTempoText, 140, "140" },
    };
    // Some rows sit on rounding edges: a pan of 0.004 is under half a percent and reads as centre,
    // and 120.004 rounds to 120.00 and loses its decimals, while 97.5 keeps two.
    for (const auto& c : cases)
        EXPECT_EQ(c.format(c.value), QString::fromLatin1(c.text)) << c.text;
}

TEST(ClipEditControls, PitchGoesWhereTheClipKeepsOrChangesItsLength)
{
    ctltest::Fixture f;
    ClipData* tape = f.add(1, 0.0, 4.0);
    tape->sourceWindowSeconds = 4.0;
    ClipData* beats = f.add(2, 6.0, 4.0, 1);
    // This mode sends the pitch to pitchSemitones and leaves the length alone; the first clip
    // stays in mode 0, where pitch acts as playback speed and goes to repitchSemitones.
    beats->stretchMode = 1;
    ClipEditControls controls(f.view.get(), nullptr, 1);
    const struct {
        int id;
        ClipData* clip;
        // The knobs are set to +2 st and -30 ct, together 1.7 semitones. In mode 0 the clip then
        // plays 2^(1.7/12), about 1.103 times as fast, and its 4 s shrink to about 3.626 s; in
        // mode 1 they stay 4 s.
        double pitch, repitch, length;
    } cases[] = {
        { 1, tape, 0.0, 1.7, 4.0 / std::pow(2.0, 1.7 / 12.0) },
        { 2, beats, 1.7, 0.0, 4.0 },
    };
    for (const auto& c : cases) {
        controls.setClipId(c.id);
        double lengthSeen = -1.0;
        controls.onLengthChanged = [&](double s) { lengthSeen = s; };
        controls.pitchKnob->setValueNotify(2.0);
        controls.fineKnob->setValueNotify(-30.0);
        EXPECT_EQ(controls.pitchValue->text(), QStringLiteral("+2 st"));
        EXPECT_EQ(controls.fineValue->text(), QStringLiteral("-30 ct"));
        // Called by hand, as the knob does when a gesture ends. Both knobs' changes belong to one
        // edit, so the single undo below brings the full 4 s back.
        controls.pitchKnob->onEditFinished();
        EXPECT_NEAR(c.clip->pitchSemitones, c.pitch, 1e-9) << c.id;
        EXPECT_NEAR(c.clip->repitchSemitones, c.repitch, 1e-9) << c.id;
        EXPECT_NEAR(c.clip->clipLengthSeconds, c.length, 1e-9) << c.id;
        EXPECT_NEAR(lengthSeen, c.length, 1e-9) << c.id;
        EXPECT_EQ(f.host.stack.undoText(), QStringLiteral("Pitch"));
        const QJsonArray items = controls.itemsSnapshot();
        ASSERT_EQ(items.size(), 1);
        // The snapshot gives the same 1.7 for both clips, whichever of the two fields holds it.
        EXPECT_NEAR(items[0].toObject()["pitch"].toDouble(), 1.7, 1e-9);
        // The knobs read the clip back in whole semitones and cents.
        controls.refreshFromClip();
        EXPECT_EQ(controls.pitchKnob->value, 2.0);
        EXPECT_EQ(controls.fineKnob->value, -30.0);
        f.host.stack.undo();
        EXPECT_NEAR(c.clip->clipLengthSeconds, 4.0, 1e-9);
    }
    // -0.6 semitones shows as -1 and +40 cents.
    tape->repitchSemitones = -0.6;
    controls.setClipId(1);
    // Semitones round to the nearest whole one and the cents carry the rest with their own sign:
    // -1 + 0.40 = -0.60.
    EXPECT_EQ(controls.pitchKnob->value, -1.0);
    EXPECT_EQ(controls.fineKnob->value, 40.0);
}

TEST(ClipEditControls, FadesAndChips)
{
    ThreeClips f;
    // With no links the undo text is the bare "Edit Fade", without a clip count.
    f.controls.setLinkedClips({});
    f.a->fadeOutSeconds = 1.0;
    f.a->fadeInAuto = true;
    f.controls.refreshFromClip();
    // The field counts in milliseconds, the clip in seconds.
    EXPECT_EQ(f.controls.fadeOutField->value(), 1000.0);
    // The fade-in can take what the fade-out leaves of the clip, no more.
    f.controls.fadeInField->setValue(5000.0);
    // The field asked for 5 s; the clip is 4 s long and its fade-out takes 1 s, so 3 s is the most
    // it can have. Setting a fade by hand also takes it out of automatic mode.
    EXPECT_DOUBLE_EQ(f.a->fadeInSeconds, 3.0);
    EXPECT_FALSE(f.a->fadeInAuto);
    // Setting the value leaves the edit open; this signal, which a user's Enter or loss of focus
    // would send, closes it.
    emit f.controls.fadeInField->editingFinished();
    EXPECT_EQ(f.texts(), QStringList { "Edit Fade" });

    // A curve choice resets the bend and the auto flag, one step of its own.
    f.a->fadeOutBend = 0.4;
    f.a->fadeOutAuto = true;
    // The first argument picks the fade-out, the second the curve.
    f.controls.applyFadeCurve(true, 1);
    EXPECT_EQ(f.a->fadeOutCurve, 1);
    EXPECT_EQ(f.a->fadeOutBend, 0.0);
    EXPECT_FALSE(f.a->fadeOutAuto);
    EXPECT_EQ(f.host.stack.text(1), QStringLiteral("Fade Curve"));

    // Chips: one step each; with a linked clip a macro of two.
    f.controls.setLinkedClips({ 12 });
    const struct {
        QPushButton* chip;
        const char* text;
        // A pointer to the member lets the loop check the same flag on both clips.
        bool ClipData::*flag;
    } chips[] = { { f.controls.reverseChip, "Reverse Clip (2 clips)", &ClipData::reversed },
                  { f.controls.invertChip, "Invert Phase (2 clips)", &ClipData::phaseInverted },
                  { f.controls.normalizeChip, "Normalize Clip (2 clips)", &ClipData::normalized } };
    for (const auto& c : chips) {
        const int before = f.host.stack.count();
        c.chip->click();
        EXPECT_EQ(f.host.stack.count(), before + 1);
        EXPECT_EQ(f.host.stack.undoText(), QString::fromLatin1(c.text));
        // The step's index equals the count taken before the click, as it is the newest entry.
        EXPECT_EQ(f.host.stack.command(before)->childCount(), 2);
        EXPECT_TRUE(f.a->*c.flag);
        EXPECT_TRUE(f.b->*c.flag);
        f.host.stack.undo();
        EXPECT_FALSE(f.a->*c.flag);
        EXPECT_FALSE(f.b->*c.flag);
        // Puts the step back in force for the next turn: a push deletes undone steps, so without
        // this redo the next click would replace the entry and the count would not grow.
        f.host.stack.redo();
    }
}

TEST(ClipEditControls, LevelsAreKeptInSourceTime)
{
    ctltest::Fixture f;
    // The clip starts at 2 s on the timeline, but the ranges below count from the clip's own
    // start, so that offset must not appear in the stored levels.
    ClipData* clip = f.add(1, 2.0, 4.0);
    ClipEditControls controls(f.view.get(), nullptr, 2);
    controls.setClipId(1);

    const struct {
        double gain;
        const char* text;
    } texts[] = { { -100, "Silence" }, { -99.5, "Silence" }, { -99.4, "Make Quieter" }, { 0.04, "Put Back as Recorded" },
                  { -0.049, "Put Back as Recorded" }, { -0.05, "Make Quieter" }, { 0.05, "Make Louder" } };
    // The rows mark the limits: -99.5 and below is silence, anything less than 0.05 dB from zero
    // counts as put back, and exactly 0.05 either way is already a change.
    for (const auto& t : texts)
        EXPECT_EQ(levelUndoText(t.gain), QString::fromLatin1(t.text)) << t.gain;

    // Putting back part of a level cuts it, with short ramps at the new edges; +30 dB is kept as +24.
    controls.setLevelOnRange(0.5, 3.0, 30.0, true);
    ASSERT_EQ(clip->levels.size(), 1);
    EXPECT_DOUBLE_EQ(clip->levels[0].gain, 24.0);
    // The first pull that leaves a level is remembered in the settings, outside the clip and the
    // undo stack.
    EXPECT_TRUE(QSettings().value(settingskey::clipEditorPulledOnce).toBool());
    controls.setLevelOnRange(1.0, 2.0, 0.0, true);
    // The level from 0.5 to 3 loses its middle, from 1 to 2, and becomes two: 0.5 to 1 and 2 to 3,
    // each with a ramp of 5 ms at the cut.
    ASSERT_EQ(clip->levels.size(), 2);
    EXPECT_DOUBLE_EQ(clip->levels[0].end, 1.0);
    EXPECT_DOUBLE_EQ(clip->levels[0].fadeOut, 0.005);
    EXPECT_DOUBLE_EQ(clip->levels[1].start, 2.0);
    EXPECT_DOUBLE_EQ(clip->levels[1].fadeIn, 0.005);
    EXPECT_EQ(f.host.stack.undoText(), QStringLiteral("Put Back as Recorded"));

    // Several sounds at once, and a copy: one step each.
    controls.setLevelsMany({ { 0.1, 0.2, -6.0, -1, -1 }, { 3.2, 3.4, -6.0, -1, -1 } }, true);
    EXPECT_EQ(f.host.stack.undoText(), QStringLiteral("Make Quieter (2 Sounds)"));
    // The two pieces left by the cut are still there, and the two new sounds do not touch them: 2
    // + 2 = 4.
    EXPECT_EQ(clip->levels.size(), 4);
    controls.copyLevels(0.05, 0.25, 3.6); // the copy starts inside: its ramp in stays
    EXPECT_EQ(f.host.stack.undoText(), QStringLiteral("Copy Level"));
    const QList<cliplevel::Level> shown = controls.levelsInClipTime();
    const auto copied = std::find_if(shown.begin(), shown.end(), [](const auto& l) { return l.start > 3.6; });
    ASSERT_NE(copied, shown.end());
    // The level at 0.1 lies 0.05 after the start of the copied range, so its copy starts at 3.6 +
    // 0.05 = 3.65 and keeps its length of 0.1.
    EXPECT_NEAR(copied->start, 3.65, 1e-9);
    EXPECT_NEAR(copied->end, 3.75, 1e-9);

    // A reversed clip that plays its whole file: the first second heard is the last of the source.
    ClipData* back = f.add(2, 8.0, 4.0, 1);
    back->reversed = true;
    controls.setClipId(2);
    // In a reversed clip of 4 s, a moment t heard is 4 - t in the source, so 0 to 1 is stored as 3
    // to 4. levelsInClipTime must turn it back to 0.
    controls.setLevelOnRange(0.0, 1.0, -6.0, true);
    ASSERT_EQ(back->levels.size(), 1);
    EXPECT_NEAR(back->levels[0].start, 3.0, 1e-9);
    EXPECT_NEAR(back->levels[0].end, 4.0, 1e-9);
    EXPECT_NEAR(controls.levelsInClipTime()[0].start, 0.0, 1e-9);

    // A drag that leaves no level does not count as pulled.
    QSettings().remove(settingskey::clipEditorPulledOnce);
    // The flag was removed just before because earlier pulls had set it. Putting the only level
    // back to 0 dB empties the list, and the flag has to stay away.
    controls.setLevelOnRange(0.0, 1.0, 0.0, true);
    EXPECT_TRUE(back->levels.isEmpty());
    EXPECT_FALSE(QSettings().contains(settingskey::clipEditorPulledOnce));
}

TEST(ClipEditControls, AStripDestroyedMidGestureLeavesOneStepThatRevertsIt)
{
    ctltest::Fixture f;
    ClipData* clip = f.add(1, 0.0, 4.0);
    ClipData* other = f.add(2, 5.0, 4.0, 1);
    {
        ClipEditControls controls(f.view.get(), nullptr, 1);
        controls.setClipId(1);
        controls.setLinkedClips({ 2 });
        dragKnob(controls.gainKnob, 40, 8, false);
        // Without a real change there would be nothing to record, and the checks after the block
        // would fail for the wrong reason.
        ASSERT_NE(clip->gainDb, 0.0);
        // So far the drag has changed the clips only; the step has to come from the strip's
        // destruction at the end of this block, while the view and the stack still exist.
        EXPECT_EQ(f.host.stack.count(), 0);
    }
    ASSERT_EQ(f.texts(), QStringList { "Clip Gain (2 clips)" });
    f.host.stack.undo();
    EXPECT_DOUBLE_EQ(clip->gainDb, 0.0);
    EXPECT_DOUBLE_EQ(other->gainDb, 0.0);
}

TEST(ClipEditControls, TheQuickWindowRecordsAnOpenGestureWhenItHides)
{
    ctltest::Fixture f;
    ClipData* clip = f.add(1, 0.0, 4.0);
    ClipQuickWindow w(f.view.get(), nullptr);
    w.controls->setClipId(1);
    // Qt sends a hide event only to a widget that was visible, so the window has to be shown for
    // the hide below to reach it.
    w.show();
    dragKnob(w.controls->panKnob, 30, 5, false);
    ASSERT_NE(clip->pan, 0.0);
    w.hide();
    ASSERT_EQ(f.texts(), QStringList { "Clip Pan" });
    f.host.stack.undo();
    EXPECT_DOUBLE_EQ(clip->pan, 0.0);
}

TEST(ClipEditControls, CopiesOfTheSampleTakeTheClipsSound)
{
    ctltest::Fixture f;
    ClipData* clip = f.add(1, 0.0, 4.0);
    ClipData* twin = f.add(2, 5.0, 2.0, 1);
    ClipData* other = f.add(3, 8.0, 4.0, 2);
    // Copies are recognised by their file, so this clip has none and its button stays hidden.
    other->filePath = QStringLiteral("/sounds/other.wav");
    QWidget window;
    // Declared after the window that is its parent, so it is destroyed first and takes itself off
    // the parent's list; the other way round it would be deleted twice.
    ClipEditControls controls(f.view.get(), nullptr, 2, &window);
    QPushButton* button = makeApplyCopiesButton(&controls, &window);
    window.show();
    controls.setClipId(3);
    refreshCopiesButton(button, &controls);
    EXPECT_TRUE(button->isHidden());

    controls.setClipId(1);
    refreshCopiesButton(button, &controls);
    EXPECT_FALSE(button->isHidden());
    EXPECT_EQ(button->text(), QStringLiteral("Apply to the other copy"));
    EXPECT_TRUE(button->toolTip().startsWith(QStringLiteral("Give the other clip of this sample")));
    ClipData* third = f.add(4, 14.0, 4.0, 3);
    // The path is spelt differently but names the same file as the fixture's clips, so it has to
    // count as a copy. The text changes with the second copy.
    third->filePath = QStringLiteral("/sounds/./loop.wav");
    refreshCopiesButton(button, &controls);
    EXPECT_EQ(button->text(), QStringLiteral("Apply to all 2 copies"));

    // The sound goes over, each copy keeps its place and length; fades shrink to fit.
    clip->gainDb = -4.0;
    clip->reversed = true;
    // Two fades of 1.5 s fit this clip of 4 s but not the twin of 2 s, where they are cut until
    // they add up to 2 s.
    clip->fadeInSeconds = 1.5;
    clip->fadeOutSeconds = 1.5;
    button->click();
    EXPECT_EQ(f.host.stack.undoText(), QStringLiteral("Apply Sound to 2 Copies"));
    EXPECT_EQ(f.host.statuses.last(), QStringLiteral("Applied this clip's sound to 2 copies"));
    EXPECT_DOUBLE_EQ(twin->gainDb, -4.0);
    EXPECT_TRUE(twin->reversed);
    EXPECT_DOUBLE_EQ(twin->timelinePositionSeconds, 5.0);
    EXPECT_DOUBLE_EQ(twin->clipLengthSeconds, 2.0);
    EXPECT_DOUBLE_EQ(twin->fadeInSeconds + twin->fadeOutSeconds, 2.0);
    EXPECT_DOUBLE_EQ(other->gainDb, 0.0);
    f.host.stack.undo();
    // One undo covers all the copies; the gain is checked on one and the reverse flag on the
    // other.
    EXPECT_DOUBLE_EQ(twin->gainDb, 0.0);
    EXPECT_FALSE(third->reversed);
}

TEST(ClipEditControls, ProbesForTheShotRunner)
{
    ctltest::Fixture f;
    ClipData* clip = f.add(1, 0.0, 4.0);
    clip->sourceWindowSeconds = 4.0;
    QWidget window;
    ClipEditControls controls(f.view.get(), nullptr, 1, &window);
    // Without a clip the probe gives an empty object, so a caller can tell it from a run that
    // measured zero steps.
    EXPECT_TRUE(controls.benchPitchDrag(10, -1).isEmpty()); // no clip yet
    controls.setClipId(1);

    // A probe's pitch is a user's gesture: one "Pitch" step that undo takes back.
    controls.setPitchKnobForProbe(3.0);
    EXPECT_EQ(f.texts(), QStringList { "Pitch" });
    EXPECT_DOUBLE_EQ(clip->repitchSemitones, 3.0);
    QJsonObject outer;
    // The values go into outer under the name given last, so several snapshots can share one
    // object.
    controls.tempoSnapshot(4.0, &f.host.stack, 0, outer, QStringLiteral("after"));
    const QJsonObject t = outer["after"].toObject();
    EXPECT_FALSE(t["warp"].toBool());
    EXPECT_FALSE(t.contains("warpBpm"));
    EXPECT_DOUBLE_EQ(t["songBpm"].toDouble(), 120.0);
    EXPECT_DOUBLE_EQ(t["repitch"].toDouble(), 3.0);
    // Three semitones up plays 2^(3/12), about 1.189 times as fast, so the clip lasts about 0.841
    // of its length.
    EXPECT_NEAR(t["durRatio"].toDouble(), 1.0 / std::pow(2.0, 3.0 / 12.0), 1e-9);
    EXPECT_TRUE(t["keepSpeedEnabled"].toBool());
    EXPECT_DOUBLE_EQ(t["knobShows"].toDouble(), 3.0);
    EXPECT_EQ(t["undoSteps"].toInt(), 1);
    EXPECT_EQ(t["undoText"].toString(), QStringLiteral("Pitch"));
    f.host.stack.undo();
    EXPECT_DOUBLE_EQ(clip->repitchSemitones, 0.0);

    // The drag probe: fixed keys, no steps still commits; a mode of -1 keeps the clip's.
    const QJsonObject none = controls.benchPitchDrag(0, -1);
    for (const char* key : { "mode", "warped", "lengthKept", "clipSeconds", "steps", "callAvgMs", "callMaxMs", "stepAvgMs",
                             "stepMaxMs", "stepsOver16ms", "layoutAvgMs", "layoutMaxMs", "canvasPaintAvgMs",
                             "canvasPaintMaxMs", "windowPaintAvgMs", "windowPaintMaxMs", "arrangementPaintAvgMs",
                             "arrangementPaintMaxMs", "releaseMs" })
        EXPECT_TRUE(none.contains(QLatin1String(key))) << key;
    EXPECT_EQ(none["steps"].toInt(), 0);
    // With zero steps there is nothing to divide by; the average has to come out as 0 with its key
    // still present.
    EXPECT_EQ(none["stepAvgMs"].toDouble(), 0.0);
    EXPECT_EQ(none["mode"].toInt(), 0);
    const QJsonObject beats = controls.benchPitchDrag(5, 1);
    // A mode of 0 or more is written to the clip and stays there after the probe.
    EXPECT_EQ(clip->stretchMode, 1);
    EXPECT_TRUE(beats["lengthKept"].toBool());
    EXPECT_EQ(beats["steps"].toInt(), 5);

    // The automation menu names the clip's own target.
    EXPECT_EQ(automationMenuTitle(&controls, 3), QStringLiteral("Automate Gain"));
    EXPECT_EQ(automationMenuTitle(&controls, 7), QStringLiteral("Automate Clip Pan"));
    controls.setClipId(0);
    EXPECT_EQ(automationMenuTitle(&controls, 3), QString());
}

TEST(ClipEditControls, CtrlClickWheelNotchesAndUnfocusedFields)
{
    ctltest::Fixture f;
    ClipData* clip = f.add(1, 0.0, 4.0);
    clip->gainDb = -6.0;
    ClipEditControls controls(f.view.get(), nullptr, 2);
    controls.setClipId(1);
    auto wheel = [](QWidget* w, int notches) {
        const QPointF at(w->width() / 2.0, w->height() / 2.0);
        // Qt counts a wheel in eighths of a degree, and 120 of them are one notch of a common
        // mouse.
        QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(w, &e);
    };

    // Ctrl + click puts the knob back to 0 dB, one step.
    mouse(controls.gainKnob, QEvent::MouseButtonPress, QPointF(10, 10), Qt::ControlModifier);
    mouse(controls.gainKnob, QEvent::MouseButtonRelease, QPointF(10, 10), Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(clip->gainDb, 0.0);
    EXPECT_EQ(f.texts(), QStringList { "Clip Gain" });
    // Each wheel notch is its own step, by the knob's step.
    wheel(controls.panKnob, 1);
    // The two notches add up to 0.1, so the knob's step is 0.05; they must not be merged into one
    // entry although they follow at once.
    wheel(controls.panKnob, 1);
    EXPECT_DOUBLE_EQ(clip->pan, 0.1);
    EXPECT_EQ(f.texts(), (QStringList { "Clip Gain", "Clip Pan", "Clip Pan" }));
    wheel(controls.fineKnob, -1);
    // One notch down on the fine knob is -5 cents, which is -0.05 of a semitone.
    EXPECT_NEAR(clip->repitchSemitones, -0.05, 1e-12);

    // A wheel over a field without focus never changes it.
    const double before = controls.fadeInField->value();
    wheel(controls.fadeInField, 3);
    EXPECT_EQ(controls.fadeInField->value(), before);
    EXPECT_DOUBLE_EQ(clip->fadeInSeconds, 0.0);
}

TEST(ClipEditControls, PitchEditsAreOneStepOnTheCurrentClipOnly)
{
    ThreeClips f;
    const QList<pitchedit::Edit> tune { { 0.5, 1.0, 0.4, 0.0, 0.0 } };
    f.controls.applyPitchEdits(tune, QStringLiteral("Tune Note"));
    EXPECT_EQ(f.texts(), QStringList { "Tune Note" });
    // Pitch edits do not spread to the linked clips, just as levels do not, and the undo text has
    // no count.
    EXPECT_EQ(f.a->pitchEdits.size(), 1);
    EXPECT_TRUE(f.b->pitchEdits.isEmpty());
    f.controls.applyPitchEdits(tune, QStringLiteral("Tune Note")); // the same list again
    // An equal list is seen as no change, so the stack does not grow.
    EXPECT_EQ(f.host.stack.count(), 1);
    f.host.stack.undo();
    EXPECT_TRUE(f.a->pitchEdits.isEmpty());
}

TEST(ClipEditControls, APendingRenderShowsUntilItsResultIsIn)
{
    // Atomic, because the test sets it while a worker thread is polling it inside the hook.
    std::atomic<bool> release { false };
    clipstretch::setRenderHookForTesting([&](const clipstretch::Params& p) {
        while (!release.load())
            QThread::msleep(2);
        // Every sample is 5, a mark by which the end of the test can tell that this result is the
        // one being played.
        return std::vector<std::int16_t>(std::size_t(p.outputFrames) * std::size_t(std::max(p.channels, 1)), 5);
    });
    // Declared before the fixture so that it is destroyed after the view that holds a pointer to
    // it.
    ClipRenderService service(1);
    ctltest::Fixture f;
    f.view->setRenderService(&service);
    ClipData* clip = f.add(1, 0.0, 2.0);
    ClipEditControls controls(f.view.get(), nullptr, 2);
    controls.setClipId(1);
    // A negative value means that no render is pending; 0 means one is pending with nothing done,
    // so the two must not be mixed up.
    EXPECT_LT(controls.pendingRenderProgress(), 0.0);

    // Beats at half speed renders in the background: pending, nothing done yet.
    clip->stretchMode = 1;
    // A ratio of 2 makes the sound twice as long, which is half speed.
    clip->timeStretchRatio = 2.0;
    controls.refreshItems();
    ASSERT_NE(f.view->clipItemForId(1)->renderKey, 0u);
    EXPECT_DOUBLE_EQ(controls.pendingRenderProgress(), 0.0);

    release = true;
    QJsonObject timing;
    // The probe waits by calling this function, which runs the event loop so that the finished
    // render can be delivered.
    controls.renderTiming([](int ms) { QCoreApplication::processEvents(QEventLoop::AllEvents, ms); }, timing);
    EXPECT_FALSE(timing["pending"].toBool());
    EXPECT_LE(timing["firstHeardMs"].toDouble(), timing["renderMs"].toDouble());
    EXPECT_LT(controls.pendingRenderProgress(), 0.0);
    EXPECT_EQ(f.view->clipItemForId(1)->clip->playingAudio.samples().front(), 5);
    // The workers have to be idle before the hook is taken away, since it refers to local
    // variables of this test.
    service.waitIdle(5000);
    clipstretch::setRenderHookForTesting({});
}
