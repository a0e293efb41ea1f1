// Edits made in the mixer strips and inside a plug-in's editor become the
// window's undo steps.
// The in-process host's headers name members `slots`: they come before Qt's.
#include "tests/ui/mainwindow/ZamCompEditor.h"

#include "ui/mainwindow/MainWindow.h"

#include "engine/Vst3EngineHooks.h"
#include "engine/tuning/Tuning.h"
#include "ui/audiotools/PluginStateBytes.h"
#include "ui/mainwindow/patterns/BendRange.h"
#include "ui/mainwindow/transport/LiveMidi.h"
#include "ui/mainwindow/plugins/PluginEditorRequest.h"
#include "ui/mainwindow/tracks/WindowTracks.h"
#include "ui/mixer/MixerStrip.h"
#include "ui/mixer/MixerStripState.h"
#include "ui/mixer/MixerView.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackHeaderWidget.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

// The clicks go through the strip's own buttons, and the results are read back from the mixer, the
// track header and the undo stack. This shows that one click reaches all three and that undo and
// redo do too.
TEST(WindowTrackEdits, StripMuteAndSoloClicksAreUndoSteps)
{
    MainWindow w;
    MixerView* mixer = w.mixerViewWidget.data();
    ASSERT_TRUE(mixer && w.trackHeaders.size() > 2 && w.trackHeaders[2]);
    MixerStrip* strip = mixer->stripWidgetFor(2);
    ASSERT_TRUE(strip && strip->muteButton && strip->soloButton);
    const QString name = mixer->trackName(2);

    strip->muteButton->click();
    EXPECT_EQ(w.undoStack->undoText(), QStringLiteral("Mute %1").arg(name));
    EXPECT_TRUE(mixer->isStripMuted(2));
    EXPECT_TRUE(w.trackHeaders[2]->muted) << "the header follows the strip";
    strip->soloButton->click();
    EXPECT_EQ(w.undoStack->undoText(), QStringLiteral("Solo %1").arg(name));
    // The count is taken with both steps on the stack. Undo and redo only move the stack's
    // position, so the count changes only if the strip's reaction to an undo were pushed as
    // another edit.
    const int steps = w.undoStack->count();

    // Steps come off in reverse order: the solo goes first, then the mute.
    w.undoStack->undo();
    EXPECT_FALSE(mixer->isStripSoloed(2));
    w.undoStack->undo();
    EXPECT_FALSE(mixer->isStripMuted(2));
    EXPECT_FALSE(w.trackHeaders[2]->muted);
    EXPECT_FALSE(strip->muteButton->isChecked());
    EXPECT_EQ(w.undoStack->count(), steps) << "undoing records nothing new";
    w.undoStack->redo();
    w.undoStack->redo();
    EXPECT_TRUE(mixer->isStripMuted(2));
    EXPECT_TRUE(mixer->isStripSoloed(2));
    EXPECT_TRUE(w.trackHeaders[2]->soloed);
}

// Each row plays a two-report drag and expects one step that runs from the value before the drag
// to the last value reported. The final emit covers a drag without a net change.
TEST(WindowTrackEdits, StripVolumePanAndWidthGesturesAreOneStepEach)
{
    MainWindow w;
    MixerView* mixer = w.mixerViewWidget.data();
    ASSERT_TRUE(mixer);
    const QString name = mixer->trackName(1);
    struct Case {
        int channel;
        int param;
        // `middle` is reported on the way and must not survive as a step of its own; `value` is
        // where the drag ends and what redo must restore.
        float middle, value;
        QString text;
    };
    const Case cases[] = {
        { 1, 0, 0.8f, 0.5f, QStringLiteral("Change %1 Volume").arg(name) },
        { 1, 1, -0.1f, -0.25f, QStringLiteral("Change %1 Pan").arg(name) },
        { 1, 2, 1.2f, 1.5f, QStringLiteral("Change %1 Width").arg(name) },
        { kMasterTrackId, 0, 0.9f, 0.7f, QStringLiteral("Change Master Volume") },
    };
    // Parameter 0 is the volume, 1 the pan and 2 the width, the same numbers that
    // channelParamEdited carries.
    auto read = [mixer](int channel, int param) {
        return param == 0 ? mixer->stripGain(channel) : param == 1 ? mixer->stripPan(channel) : mixer->stripWidth(channel);
    };
    auto set = [mixer](int channel, int param, float v) {
        if (param == 0)
            mixer->setStripVolume(channel, v);
        else if (param == 1)
            mixer->setStripPan(channel, v);
        else
            mixer->setStripWidth(channel, v);
    };
    // The number ties the reports of one drag together. It goes up before each case, so the cases
    // use 901 to 904 and no drag can merge into the step before it.
    qulonglong gesture = 900;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const float before = read(c.channel, c.param);
        const int steps = w.undoStack->count();
        // A drag: the strip moves and reports each value with its gesture's number.
        ++gesture;
        for (float v : { c.middle, c.value }) {
            set(c.channel, c.param, v);
            // Both reports carry the same `before`, the value from ahead of the drag. For the
            // first row they are 0.8 and then 0.5, and the merged step undoes to `before`, not to
            // 0.8.
            emit mixer->channelParamEdited(c.channel, c.param, before, v, gesture);
        }
        ASSERT_EQ(w.undoStack->count(), steps + 1);
        EXPECT_EQ(w.undoStack->undoText(), c.text);
        w.undoStack->undo();
        EXPECT_FLOAT_EQ(read(c.channel, c.param), before);
        w.undoStack->redo();
        EXPECT_FLOAT_EQ(read(c.channel, c.param), c.value);
        // Neither the undo nor the redo may add a step, although both move the strip.
        EXPECT_EQ(w.undoStack->count(), steps + 1);
    }
    // A gesture that ends where it began records nothing.
    const int steps = w.undoStack->count();
    // A fresh gesture number keeps this report from merging into the last row's step, so an
    // unchanged count means the equal values 0.5 and 0.5 were dropped.
    emit mixer->channelParamEdited(1, 0, 0.5f, 0.5f, ++gesture);
    EXPECT_EQ(w.undoStack->count(), steps);
}

// The plug-in is real but time is not: the test moves `now` and calls the tick itself. An early
// change is taken into the baseline, while a later one waits for a quiet time and then becomes a
// step from the baseline to the new state.
TEST(WindowTrackEdits, ARealZamCompEditorEditBecomesOneWindowStep)
{
    constexpr const char* kZamComp = "/usr/lib/vst3/ZamComp.vst3";
    if (!std::filesystem::exists(kZamComp))
        GTEST_SKIP() << "zam-plugins is not installed";
    engine::setProcessing(false);
    auto& host = vst3host::host();
    const int id = vst3host::loadInProcess(host, kZamComp, -1, 48000.0, nullptr);
    ASSERT_GT(id, 0);
    ZamCompEditor zam(host, id);
    ASSERT_TRUE(zam.found);
    ASSERT_NO_FATAL_FAILURE(zam.process());
    const double start = zam.value();
    // The target lies across the middle from the start, at least 0.3 away: a start of 0.3 gives
    // 0.8 and a start of 0.7 gives 0.2. The edits are thus sure to change the value.
    const double other = start < 0.5 ? 0.8 : 0.2;

    {
        // The window lives in an inner scope so that it is gone before the instance it watches is
        // removed and the host is shut down.
        MainWindow w;
        qint64 now = 7'000'000;
        // The window reads `now` by reference, so its time stands still except where the test
        // advances it.
        w.wallClockMs = [&] { return now; };
        // The stack starts empty so that the counts below are absolute.
        w.undoStack->clear();
        watchWindowPluginEditor(w, id);
        ASSERT_TRUE(w.stateBaselines.contains(id));
        // `until` is fixed when the call is made, and the loop leaves `now` 100 ms beyond it. The
        // first call ticks once at 7,000,000 and leaves 7,000,100; a following runTicks(now +
        // 1000) ticks eleven times and leaves 7,001,200.
        auto runTicks = [&](qint64 until) {
            for (; now <= until; now += 100)
                tickWindowPluginEdits(w);
        };
        runTicks(now);

        // Halfway to the target is a value that differs from both ends, so this change and the
        // later one each alter the state.
        zam.set((start + other) / 2);
        runTicks(now + 1000);
        EXPECT_EQ(w.undoStack->count(), 0) << "the editor settling only moves the baseline";
        const QByteArray settled = pluginStateBytes(id);
        EXPECT_EQ(w.stateBaselines.value(id).bytes, settled);

        // The clock jumps without ticks from 7,001,200 to 7,002,700, so the next change comes 2.7
        // seconds after the watch began and counts as an edit, not as settling.
        now += 1500;
        // Both values are set before the next tick, for example 0.72 and then 0.8, so the watch
        // sees only the last one.
        for (double v : { other * 0.9, other })
            zam.set(v);
        runTicks(now + 200);
        EXPECT_EQ(w.undoStack->count(), 0) << "still within the quiet time";
        // The ticks now reach 900 ms after the edit, where the last check had stopped at 200 ms.
        // The step must appear somewhere between the two.
        runTicks(now + 600);
        ASSERT_EQ(w.undoStack->count(), 1);
        EXPECT_TRUE(w.undoStack->undoText().endsWith(QStringLiteral(" Settings")));
        const QByteArray edited = pluginStateBytes(id);
        EXPECT_NE(edited, settled);

        // Undo goes back to the settled bytes and not to the state at opening, because settling
        // had moved the baseline.
        w.undoStack->undo();
        EXPECT_EQ(pluginStateBytes(id), settled);
        // The watch is still running and sees the bytes change under it. It ticks for longer than
        // the edit above needed to be recorded, so an undo mistaken for an edit would show as a
        // second step.
        runTicks(now + 1200);
        EXPECT_EQ(w.undoStack->count(), 1) << "an undo is no new edit";
        w.undoStack->redo();
        EXPECT_EQ(pluginStateBytes(id), edited);
    }
    EXPECT_TRUE(vst3host::removeInstance(host, id));
    vst3host::shutdownAll();
}

// Three rounds of opening and closing on one instance: closed while settling, closed with an edit
// still waiting, and closed unchanged. Each close must end the watch, and only the second may
// leave a step.
TEST(WindowTrackEdits, ClosingAnEditorRecordsItsPendingEditAtOnce)
{
    constexpr const char* kZamComp = "/usr/lib/vst3/ZamComp.vst3";
    if (!std::filesystem::exists(kZamComp))
        GTEST_SKIP() << "zam-plugins is not installed";
    engine::setProcessing(false);
    auto& host = vst3host::host();
    const int id = vst3host::loadInProcess(host, kZamComp, -1, 48000.0, nullptr);
    ASSERT_GT(id, 0);
    ZamCompEditor zam(host, id);
    ASSERT_TRUE(zam.found);
    ASSERT_NO_FATAL_FAILURE(zam.process());
    const double start = zam.value();

    {
        MainWindow w;
        PluginControllerHost& controllerHost = w; // what the plug-in controller calls
        qint64 now = 9'000'000;
        w.wallClockMs = [&] { return now; };
        w.undoStack->clear();
        // As in the test above, each run leaves `now` 100 ms beyond `until`.
        auto runTicks = [&](qint64 until) {
            for (; now <= until; now += 100)
                tickWindowPluginEdits(w);
        };

        // Closed while the editor settles: no step, and the watch ends.
        watchWindowPluginEditor(w, id);
        runTicks(now);
        zam.set(start < 0.5 ? 0.7 : 0.3);
        runTicks(now + 300);
        // The close comes at 9,000,500, half a second after the watch began and so still inside
        // the settling time.
        controllerHost.pluginEditorClosed(id);
        EXPECT_EQ(w.undoStack->count(), 0);
        EXPECT_FALSE(w.stateBaselines.contains(id));

        // Opened again and touched after settling: closing inside the quiet time records it now.
        watchWindowPluginEditor(w, id);
        // Read after the first round's change, so this is the state with 0.7 or 0.3 and not the
        // one the plug-in was loaded with. The undo below must return to it.
        const QByteArray before = pluginStateBytes(id);
        runTicks(now);
        // This takes the clock from 9,000,600 to 9,002,200, 1.7 seconds after the second opening,
        // so the change that follows counts as an edit.
        now += 1600;
        zam.set(start < 0.5 ? 0.9 : 0.1);
        runTicks(now + 100);
        EXPECT_EQ(w.undoStack->count(), 0) << "still within the quiet time";
        // Only 200 ms have passed since the edit, so no tick has recorded it. The close has to
        // compare the state with the baseline itself before it drops the baseline.
        controllerHost.pluginEditorClosed(id);
        ASSERT_EQ(w.undoStack->count(), 1);
        EXPECT_TRUE(w.undoStack->undoText().endsWith(QStringLiteral(" Settings")));
        const QByteArray edited = pluginStateBytes(id);
        EXPECT_NE(edited, before);
        EXPECT_FALSE(w.stateBaselines.contains(id));
        runTicks(now + 1000);
        EXPECT_EQ(w.undoStack->count(), 1) << "a closed editor is no longer watched";

        // The step must work without a watch: the baseline is already gone, yet undo and redo
        // still write the state into the instance.
        w.undoStack->undo();
        EXPECT_EQ(pluginStateBytes(id), before);
        w.undoStack->redo();
        EXPECT_EQ(pluginStateBytes(id), edited);

        // Closing with nothing changed records nothing.
        watchWindowPluginEditor(w, id);
        // The clock passes the settling time with no tick at all, so the result rests on the
        // comparison made at closing.
        now += 2000;
        controllerHost.pluginEditorClosed(id);
        EXPECT_EQ(w.undoStack->count(), 1);
    }
    EXPECT_TRUE(vst3host::removeInstance(host, id));
    vst3host::shutdownAll();
}

namespace {

// Texts in menu order without the separators, so a test can compare positions without caring how
// the menu is grouped.
QStringList entryTexts(const QMenu* menu)
{
    QStringList out;
    for (const QAction* a : menu->actions())
        if (!a->isSeparator())
            out << a->text();
    return out;
}

// Returns the first action whose text matches exactly, or null. The tests use the null to show
// that an entry is absent; the action still belongs to the menu and goes with it.
QAction* entry(const QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

} // namespace

// The menu is built anew for each workflow and track kind, since its entries are chosen when it is
// built.
TEST(WindowTrackMenu, TheChainAutomationAndFinderEntriesReachTheWindow)
{
    MainWindow w;
    int workflow = 1;
    // The window asks through this hook, which reads the local by reference, so assigning
    // `workflow` is enough to change what the next menu is built for.
    w.activeWorkflow = [&workflow] { return workflow; };
    QList<PluginEditorRequest> requests;
    w.pluginRequestHandler = [&requests](const PluginEditorRequest& r) {
        requests << r;
        return true;
    };

    // The menu is built without a parent, so the test owns it, and each reset() below deletes the
    // one before.
    std::unique_ptr<QMenu> menu(w.buildTrackContextMenu(3, nullptr));
    const QStringList shown = entryTexts(menu.get());
    ASSERT_GE(shown.size(), 4);
    // Only the first four entries are held to this order; what follows them is left open.
    EXPECT_EQ(shown.mid(0, 4), (QStringList { "Show Instrument and Effects", "Add Automation...", "Duplicate Track",
                                              "Delete Track" }));
    EXPECT_EQ(menu->actions().first()->font().weight(), QFont::DemiBold);
    entry(menu.get(), QStringLiteral("Show Instrument and Effects"))->trigger(); // the chain page opens (or nothing)
    entry(menu.get(), QStringLiteral("Find a Plug-in for This Track..."))->trigger();
    // One request for two triggered entries: the finder sent it, and the chain entry does not go
    // through this handler.
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].targetTrack, 3);
    EXPECT_EQ(requests[0].mode, 0);
    EXPECT_EQ(requests[0].kind, 0);

    // The default workflow has no chain entry; a VCA has neither it nor the finder.
    workflow = 0;
    menu.reset(w.buildTrackContextMenu(3, nullptr));
    EXPECT_EQ(entryTexts(menu.get()).first(), QStringLiteral("Add Automation..."));
    workflow = 2;
    // The kind is changed before the menu is built, because the build reads it to leave entries
    // out.
    ASSERT_TRUE(w.timeline && w.timeline->setTrackKind(4, TrackTree::Vca));
    menu.reset(w.buildTrackContextMenu(4, nullptr));
    EXPECT_EQ(entry(menu.get(), QStringLiteral("Show Instrument and Effects")), nullptr);
    EXPECT_EQ(entry(menu.get(), QStringLiteral("Find a Plug-in for This Track...")), nullptr);
    EXPECT_NE(entry(menu.get(), QStringLiteral("Add Automation...")), nullptr);
}

// A picked entry adds the row at once, but the request for an instrument waits for the event loop.
// The checks therefore stand on both sides of processEvents().
TEST(WindowTrackMenu, TheAddTrackButtonsMenuAddsATrackAndAsksForItsInstrument)
{
    MainWindow w;
    QList<PluginEditorRequest> requests;
    w.pluginRequestHandler = [&requests](const PluginEditorRequest& r) {
        requests << r;
        return true;
    };
    ASSERT_TRUE(w.addTrackButton && w.timeline);
    // Opens the button's menu through its own signal and picks `text` once it shows.
    auto run = [&w](const QString& text) {
        QStringList seen;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!popup)
                return;
            seen = entryTexts(popup);
            if (QAction* a = entry(popup, text))
                a->trigger();
            // The menu is closed even when the text was not found; left open, it would keep the
            // emit from returning.
            popup->close();
        });
        poll.start();
        // Polling ends after five seconds at the latest. With `poll` as the context object, the
        // shot is dropped when `run` returns earlier.
        QTimer::singleShot(5000, &poll, &QTimer::stop);
        emit w.addTrackButton->customContextMenuRequested(QPoint(4, 4));
        return seen;
    };
    const int before = w.timeline->tree.count();
    EXPECT_EQ(run(QStringLiteral("Add Track with an Instrument...")),
              (QStringList { "Add Track", "Add Track with an Instrument..." }));
    EXPECT_EQ(w.timeline->tree.count(), before + 1);
    EXPECT_TRUE(requests.isEmpty()) << "the instrument is asked for a turn later";
    QApplication::processEvents();
    ASSERT_EQ(requests.size(), 1);
    // Rows count from 0, so the old count is the index of the new row: with 5 rows, 0 to 4, the
    // new one is 5.
    EXPECT_EQ(requests[0].targetTrack, before);
    EXPECT_EQ(requests[0].kind, 2);

    run(QStringLiteral("Add Track"));
    EXPECT_EQ(w.timeline->tree.count(), before + 2);
    QApplication::processEvents();
    // The count stays at 1 after the events have run, so the plain entry asks for no instrument.
    EXPECT_EQ(requests.size(), 1);

    // A disabled button (the slots are full) opens no menu.
    w.addTrackButton->setEnabled(false);
    // The signal is emitted directly, which a disabled widget does not prevent, so it is the
    // window's handler that must decline to open the menu.
    EXPECT_TRUE(run(QStringLiteral("Add Track")).isEmpty());
    EXPECT_EQ(w.timeline->tree.count(), before + 2);
}

// The hooks answer for two made-up ids, so no synth is needed. One is found in the window's table
// and raised through an undo step; the other has no known parameter and only gets a status text.
TEST(WindowBendRaise, KnownInstrumentsAreRaisedAsAStepOthersWarnOncePerDepth)
{
    constexpr std::int32_t kVital = 4241, kOther = 4242;
    MainWindow w;
    // The value is stored as a fraction of 48 semitones: 2 semitones are about 0.042, and the
    // raise to 12 makes it 0.25.
    double bendParameter = 2.0 / 48.0; // Vital's own "Pitch Bend Range", 0 to 48 semitones
    w.liveMidi.bend.title = [](std::int32_t id) {
        return id == kVital ? QStringLiteral("/plugins/Vital.vst3") : QStringLiteral("Other Synth.clap");
    };
    w.liveMidi.bend.parameters = [&](std::int32_t id) -> std::optional<QList<bendrange::Parameter>> {
        // The other synth gives an empty list, which is an answer without parameters and not the
        // same as nullopt.
        if (id != kVital)
            return QList<bendrange::Parameter> {};
        return QList<bendrange::Parameter> { { 7, QStringLiteral("Pitch Bend Range"), bendParameter } };
    };
    w.liveMidi.bend.setParameter = [&](std::int32_t, std::int32_t index, double v) {
        if (index == 7)
            bendParameter = v;
        return true;
    };
    // Reads the range the engine holds, which is kept apart from the plug-in's own parameter. A
    // raise has to change both.
    auto range = [](std::int32_t id) {
        std::int32_t r = 0;
        engine::pluginMpe(id, &r);
        return int(r);
    };
    ASSERT_TRUE(engine::setPluginMpe(kVital, true, 2));
    ASSERT_TRUE(engine::setPluginMpe(kOther, true, 2));
    w.undoStack->clear();

    // A depth of 7 does not fit the range of 2, and the range goes to 12, not to 7.
    w.checkBendRanges({ { kVital, 7.0 } });
    EXPECT_EQ(range(kVital), 2) << "the raise runs a turn later";
    QApplication::processEvents();
    EXPECT_EQ(range(kVital), 12);
    EXPECT_NEAR(bendParameter, 12.0 / 48.0, 1e-9);
    ASSERT_EQ(w.undoStack->count(), 1);
    EXPECT_EQ(w.undoStack->undoText(), QStringLiteral("Set Vital's bend range to 12"));
    EXPECT_EQ(w.statusText, QStringLiteral("Vital's bend range raised to 12 semitones so the drawn curves fit (Undo puts it back)"));
    // A depth of 7 fits within 12, so there is nothing to raise and no step to record.
    w.checkBendRanges({ { kVital, 7.0 } });
    QApplication::processEvents();
    EXPECT_EQ(w.undoStack->count(), 1) << "the same curves change nothing";
    w.undoStack->undo();
    // One undo takes back both halves: the engine's range and the plug-in's parameter.
    EXPECT_EQ(range(kVital), 2);
    EXPECT_NEAR(bendParameter, 2.0 / 48.0, 1e-9);
    w.undoStack->redo();
    EXPECT_EQ(range(kVital), 12);

    // A depth of 60 is beyond the 48 the parameter can reach. The range still goes to 48 as a step
    // of its own, and the text names what remains out of reach.
    w.checkBendRanges({ { kVital, 60.0 } });
    QApplication::processEvents();
    EXPECT_EQ(range(kVital), 48);
    EXPECT_EQ(w.statusText, QStringLiteral("Vital's bend range raised to its most, 48 semitones; the drawn curves reach 60"));
    EXPECT_EQ(w.undoStack->count(), 2);

    // An instrument outside the table is warned about once per rounded depth, again after fitting.
    const QString warning = QStringLiteral("The drawn curves bend 5 semitones, past Other Synth's MPE bend range (2). "
                                           "Raise the range in Other Synth and in Morvellan (right-click the Pitch knob)");
    w.checkBendRanges({ { kOther, 4.5 } });
    EXPECT_EQ(w.statusText, warning);
    // Emptied so that a repeated warning would be seen; the old text would hide it.
    w.statusText.clear();
    // 4.5 and 4.7 both round to 5, so this is the depth already warned about.
    w.checkBendRanges({ { kOther, 4.7 } });
    EXPECT_TRUE(w.statusText.isEmpty());
    // A depth of 1 fits the range of 2 and makes the window forget the last warning, so the next
    // 4.5 warns again.
    w.checkBendRanges({ { kOther, 1.0 } });
    w.checkBendRanges({ { kOther, 4.5 } });
    EXPECT_EQ(w.statusText, warning);

    // With MPE off nothing is checked.
    ASSERT_TRUE(engine::setPluginMpe(kOther, false, 2));
    w.statusText.clear();
    w.checkBendRanges({ { kOther, 30.0 } });
    EXPECT_TRUE(w.statusText.isEmpty());
    // Still the two raises from before: warnings are not undo steps.
    EXPECT_EQ(w.undoStack->count(), 2);
    // The MPE setting lives in the engine and outlasts the window, so it is switched off here. The
    // other id was already switched off above.
    engine::setPluginMpe(kVital, false, 48);
}
