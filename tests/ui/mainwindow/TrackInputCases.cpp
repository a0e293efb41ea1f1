// Track inputs: choice codes, routes, labels and choice lists; arming, input
// and monitoring pushed to the device layer; the listen button and its menu;
// the input watch with scripted peaks and a stepped clock; the track queries.
#include "engine/devices/AudioDevices.h"
#include "engine/devices/DeviceInput.h"

#include "ui/mainwindow/MainWindow.h"

#include "app/core/WorkflowState.h"
#include "model/ClipData.h"
#include "tests/support/CountingNew.h"
#include "tests/ui/mainwindow/InputWatchScene.h"
#include "ui/mainwindow/tracks/InputChoices.h"
#include "ui/mainwindow/transport/RecordChoiceDialog.h"
#include "ui/mixer/MixerView.h"
#include "ui/timeline/LaneKinds.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackHeaderWidget.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QSettings>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

using recinput::Route;

namespace {

// Each call opens the store anew. Qt shares changes at once between QSettings objects with the
// same names in one process, so a key set or removed here is what the window reads next.
QSettings settings() { return QSettings(QStringLiteral("Morvellan"), QStringLiteral("Morvellan")); }

// Builds a feed from plain numbers. The callbacks capture by value, so the feed can outlive the
// arguments. Bit c of the mask marks channel c as loopback: 4 channels with 0b1100 leave 4 - 2 = 2
// real inputs.
recinputui::Feed plainFeed(int channels, std::uint64_t loopback = 0, QStringList names = {})
{
    recinputui::Feed f;
    f.channelCount = [channels] { return channels; };
    // The shift is defined only for channels 0 to 63, the width of the mask.
    f.isLoopback = [loopback](int c) { return (loopback >> c) & 1u; };
    f.realInputCount = [channels, loopback] { return channels - int(std::popcount(loopback)); };
    // Without names the callback stays unset, so the choice list is also built from a feed that
    // has no names to offer.
    if (!names.isEmpty())
        f.channelName = [names](int c) { return c < names.size() ? names[c] : QString(); };
    return f;
}

QStringList labels(const QList<recinputui::InputChoice>& choices)
{
    QStringList out;
    for (const auto& c : choices)
        out << c.label;
    return out;
}

} // namespace

// Two numberings meet here. A choice code is what the user picks: 0 for Auto, 1 to 64 for one
// input, 1001 to 1063 for a pair. A route code is what the device layer gets as its input
// selector.
TEST(InputCodes, ChoicesBecomeRoutesAndRouteCodes)
{
    struct Case { int code; Route route; };
    // A single input's code is its channel plus 1, and a pair's is its first channel plus 1001, so
    // 1063 is channels 62 and 63. 1064 would need channel 64 and gives the empty route, as do the
    // gap from 65 to 1000 and negative codes.
    for (const Case c : { Case { 0, {} }, Case { 65, {} }, Case { 1000, {} }, Case { 1002, {} }, Case { 1064, {} },
                          Case { 1065, {} }, Case { -1, {} }, Case { 1, { 0, 1 } }, Case { 64, { 63, 1 } },
                          Case { 1001, { 0, 2 } }, Case { 1063, { 62, 2 } } })
        EXPECT_EQ(recinput::choiceToInput(c.code), c.route) << c.code;

    struct Code { Route route; int code; };
    // The route code is twice the first channel, plus 1 for a single input: channels 2 and 3 give
    // 4, channel 2 alone gives 5. Inputs 1 and 2 as a pair are therefore 0.
    for (const Code c : { Code { { 0, 2 }, 0 }, Code { { 0, 1 }, 1 }, Code { { 2, 2 }, 4 }, Code { { 3, 1 }, 7 },
                          Code { { 2, 1 }, 5 } })
        EXPECT_EQ(recinput::routeCode(c.route), c.code) << c.route.first << "/" << c.route.count;

    // What fits the device, else the auto route, else input 1 or inputs 1 and 2.
    struct Resolve { int code; Route autoRoute; int channels; Route expected; };
    // Choice 5 needs channel 4, which a device of 4 channels lacks, so it falls through. In the
    // last case both the choice (channels 4 and 5) and the auto route are too high, and inputs 1
    // and 2 are left.
    for (const Resolve c : { Resolve { 5, {}, 4, { 0, 2 } }, Resolve { 5, {}, 1, { 0, 1 } }, Resolve { 5, {}, 0, { 0, 1 } },
                             Resolve { 5, { 2, 1 }, 4, { 2, 1 } }, Resolve { 0, { 2, 2 }, 4, { 2, 2 } },
                             Resolve { 1003, { 0, 1 }, 4, { 2, 2 } }, Resolve { 1005, { 4, 2 }, 4, { 0, 2 } } })
        EXPECT_EQ(resolveInputRoute(c.code, c.autoRoute, c.channels), c.expected) << c.code << " on " << c.channels;

    // The meters' older pair form resolves the same way.
    EXPECT_EQ(decodeInputChoice(1003, 2, 0), (InputChannels { 0, true }));
    // A choice that fits wins over the auto code: 2 is channel 1 alone, although 1003 is offered
    // as the auto pair.
    EXPECT_EQ(decodeInputChoice(2, 4, 1003), (InputChannels { 1, false }));
}

TEST(InputCodes, LabelsChipsAndSettingsKeys)
{
    struct Label { Route route; int real; const char* text; };
    // The pair on channels 0 and 1 is called Stereo only when the device has exactly two real
    // inputs. With three it is spelled out, and a higher pair is spelled out even when only two
    // are real.
    for (const Label c : { Label { { 2, 1 }, 8, "Input 3" }, Label { { 0, 2 }, 2, "Stereo" },
                           Label { { 0, 2 }, 3, "Inputs 1 + 2" }, Label { { 2, 2 }, 2, "Inputs 3 + 4" } })
        EXPECT_EQ(routingChoiceLabel(c.route, c.real), QString::fromLatin1(c.text));

    struct Chip { int code; Route autoRoute; int channels, real; const char* text; };
    // The chip shows the choice if it fits, else the auto route, else the word Auto. Choice 5 on 4
    // channels shows Auto although it resolves to inputs 1 and 2, because that fallback was
    // neither chosen nor detected.
    for (const Chip c : { Chip { 0, {}, 8, 8, "Auto" }, Chip { 5, {}, 4, 4, "Auto" }, Chip { 1003, {}, 8, 8, "In 3+4" },
                          Chip { 0, { 1, 1 }, 4, 4, "Input 2" }, Chip { 1001, {}, 2, 2, "Stereo" },
                          Chip { 1001, {}, 3, 3, "In 1+2" }, Chip { 0, { 2, 2 }, 4, 4, "In 3+4" } })
        EXPECT_EQ(inputChipLabel(c.code, c.autoRoute, c.channels, c.real), QString::fromLatin1(c.text)) << c.code;

    // QSettings reads a slash as a group separator, so slashes and backslashes in a device name
    // become underscores. Otherwise the name would split into nested groups.
    EXPECT_EQ(inputChoiceKey(QStringLiteral("In/Out\\2 (ALSA)")), QStringLiteral("audio/inputChoice/In_Out_2 (ALSA)"));
    // Matching ignores case and accepts a marker word anywhere in the name. The bare word Loop in
    // the second list is not enough.
    for (const char* name : { "Stereo Mix 1", "Main Mix", "Virtual In", "LOOPBACK", "Loop-Back 2", "Playback tap" })
        EXPECT_TRUE(looksLikeLoopback(QString::fromLatin1(name))) << name;
    for (const char* name : { "", "Mic 1", "Line In 3", "Loop" })
        EXPECT_FALSE(looksLikeLoopback(QString::fromLatin1(name))) << name;

    struct Bar { float peak; int pixels; };
    // The bar spans 60 dB and rounds to whole pixels. A peak of 0.5 is about -6 dB, so 54 / 60 *
    // 92 gives 83. Peaks above 1.0 stop at full width, and a NaN peak draws nothing.
    for (const Bar c : { Bar { 0.0009f, 0 }, Bar { 0.0011f, 1 }, Bar { 0.5f, 83 }, Bar { 1.0f, 92 }, Bar { 4.0f, 92 },
                         Bar { std::nanf(""), 0 } })
        EXPECT_EQ(levelToPixels(c.peak, 92), c.pixels) << c.peak;

    const float values[] = { 0.0f, 0.2f, 0.5f, 0.5f };
    // Starts at a value no case returns, so the index checks fail if the call leaves it unwritten.
    int at = 7;
    EXPECT_FLOAT_EQ(loudestChannel(values, 4, &at), 0.5f);
    // Channels 2 and 3 tie at 0.5 and the lower one wins. When all channels looked at are silent,
    // the index is -1 and not 0, which would name a real input.
    EXPECT_EQ(at, 2);
    EXPECT_FLOAT_EQ(loudestChannel(values, 1, &at), 0.0f);
    EXPECT_EQ(at, -1);
}

TEST(InputCodes, ChoiceListsLeaveLoopbackOutOfTheRecordDialog)
{
    // Single inputs come first, then pairs starting at inputs 1, 3, 5 and so on. The third of
    // three inputs has no partner, so it appears only alone.
    EXPECT_EQ(labels(recinputui::inputChoices(plainFeed(3), true)),
              (QStringList { "Input 1", "Input 2", "Input 3", "Inputs 1 + 2" }));
    // The second argument lets loopback inputs into the list. Input 3 is still offered, but only
    // two inputs are real, so the pair is called Stereo.
    EXPECT_EQ(labels(recinputui::inputChoices(plainFeed(3, 0b100), true)),
              (QStringList { "Input 1", "Input 2", "Input 3", "Stereo" }));
    // A feed with no callbacks set is listed as a device with two inputs.
    EXPECT_EQ(labels(recinputui::inputChoices(recinputui::Feed {}, false)), (QStringList { "Input 1", "Input 2", "Stereo" }));

    const QStringList names { "Mic 1", "Input 2", "Stereo Mix 1", "Stereo Mix 2" };
    const auto dialog = recinputui::inputChoices(plainFeed(4, 0b1100, names), false);
    EXPECT_EQ(labels(dialog), (QStringList { "Input 1", "Input 2", "Stereo" }));
    const auto popup = recinputui::inputChoices(plainFeed(4, 0b1100, names), true);
    // Four single inputs and two pairs. This has to be an assert, because the lines below index up
    // to 5.
    ASSERT_EQ(popup.size(), 6);
    EXPECT_EQ(popup[0].detail, QStringLiteral("Mic 1"));
    EXPECT_TRUE(popup[1].detail.isEmpty()); // the same as the label
    EXPECT_EQ(popup[5].label, QStringLiteral("Inputs 3 + 4"));
    // The two channel names differ only in their trailing number, so the pair shows the part they
    // share.
    EXPECT_EQ(popup[5].detail, QStringLiteral("Stereo Mix"));
    EXPECT_EQ(popup[5].code, 1003);
    EXPECT_EQ(popup[5].kind, 2);
}

namespace {

/** A window on simulated inputs or on forced device channels, with a stepped clock. */
class InputWindow : public ::testing::Test {
protected:
    // Settings and the engine's per-track state outlive a window, so both are reset before each
    // test. The stored keys go before the window is built, so it can't start from what an earlier
    // test left there.
    void SetUp() override
    {
        workflow::setActiveState(0, true);
        settings().remove(QStringLiteral("audio/inputChoice"));
        settings().remove(QStringLiteral("record/listenButton"));
        w = std::make_unique<MainWindow>();
        // The window reads time through this hook, so decay and waiting times depend only on the
        // steps given to poll, not on how fast the test runs.
        w->inputs.clock = [this] { return nowMs; };
        for (int t = 0; t < 128; ++t) {
            engine::setTrackMonitorMode(t, 0);
            engine::setTrackInputSelector(t, 0);
        }
    }
    // The window goes first, while the forced channel count it was using is still in place. The
    // engine and workflow values are process-wide and would leak into the next test.
    void TearDown() override
    {
        w.reset();
        engine::setForcedInputChannels(0);
        workflow::setActiveState(0, true);
    }
    // Channels not listed are silent, since the array starts at zero. Each call therefore replaces
    // the whole picture of the inputs and doesn't add to the last one.
    void simulate(int channels, std::initializer_list<std::pair<int, float>> peaks)
    {
        std::array<float, 64> values {};
        for (const auto& [c, v] : peaks)
            values[c] = v;
        w->setSimulatedInputs(true, channels, values.data());
    }
    /** Forced device channels, peaks through the window's input hook. */
    void device(int channels)
    {
        engine::setForcedInputChannels(channels);
        // The hook reads devicePeaks when the window asks, so a test can change the array between
        // polls without installing it again. The copy is bounded by both the caller's buffer and
        // the 64 values held here.
        w->readInputPeaks = [this](float* out, int capacity) {
            std::copy(devicePeaks.begin(), devicePeaks.begin() + std::min(capacity, 64), out);
            return 64;
        };
    }
    // The clock moves before the tick runs, so the tick sees stepMs as the time since the last
    // poll. A step of 0 runs a tick without any decay.
    void poll(qint64 stepMs)
    {
        nowMs += stepMs;
        w->pollInputWarnings();
    }
    TrackHeaderWidget& header(int t) { return *w->trackHeaders[t]; }

    std::unique_ptr<MainWindow> w;
    qint64 nowMs = 1000;
    std::array<float, 64> devicePeaks {};
};

} // namespace

TEST_F(InputWindow, ArmingOnAutoFollowsTheDetectedInput)
{
    simulate(8, { { 2, 0.5f } });
    w->setTrackArmed(0, true);
    EXPECT_EQ(engine::trackInputSelector(0), 0); // nothing heard yet: inputs 1 and 2
    poll(16);
    EXPECT_EQ(w->inputs.autoRoute, (Route { 2, 1 }));
    // Channel 2 alone is 2 * 2 + 1 = 5. The detected route has reached the device layer, while the
    // track's own choice is still Auto.
    EXPECT_EQ(engine::trackInputSelector(0), 5);
    header(0).setPaintedLook(true);
    // Clearing the chip keys makes the next poll write the label again even though the route is
    // unchanged, this time onto the painted header.
    w->inputs.chipKeys.fill(0);
    poll(16);
    EXPECT_EQ(header(0).painted->inputLabel, QStringLiteral("Input 3"));

    // Out of range tracks and invalid codes change nothing.
    w->setTrackArmed(200, true);
    EXPECT_FALSE(w->armedTracks.contains(200));
    w->statusText.clear();
    // These codes lie outside the valid ranges. They are dropped without a message even though the
    // call asks for one.
    for (int code : { 1002, 65, -3 }) {
        w->setTrackInput(0, code, true);
        EXPECT_EQ(w->trackInputChoice(0), 0) << code;
    }
    EXPECT_TRUE(w->statusText.isEmpty());

    // Disarming the last track forgets the levels and the auto route, unless a dialog watches.
    w->inputs.watchers = 1;
    // The watcher count stands for an open dialog that still needs the levels. Once it is back at
    // 0, the same disarming clears route, levels and chip.
    w->setTrackArmed(0, false);
    EXPECT_TRUE(w->inputs.autoRoute.valid());
    w->inputs.watchers = 0;
    w->setTrackArmed(0, true);
    w->setTrackArmed(0, false);
    EXPECT_FALSE(w->inputs.autoRoute.valid());
    EXPECT_EQ(w->inputs.allLevels[2], 0.0f);
    EXPECT_TRUE(header(0).painted->inputLabel.isEmpty());
}

TEST_F(InputWindow, MonitoringReachesTheDeviceOnlyWhileArmedAndNotOnLoopback)
{
    device(4);
    // This first query makes the window take note of the current device. What was learned is
    // forgotten when the device changes, so a mask set before the query could be wiped by it.
    w->inputsLoopbackMask();
    w->inputs.learnedMask = 0b1100; // inputs 3 and 4 carry the program's own sound
    EXPECT_EQ(w->physicalInputCount(), 2);
    w->trackHeaders[1]->setName(QStringLiteral("Vocal"));

    w->setTrackMonitoring(1, 2, true);
    // The wish is stored on the track but the device gets 0. Arming below pushes the stored mode 2
    // without a second request.
    EXPECT_EQ(engine::trackMonitorMode(1), 0); // disarmed
    EXPECT_EQ(w->engineStatusLabel->text(), QStringLiteral("Arm the track (R) to hear its input"));
    w->setTrackArmed(1, true);
    EXPECT_EQ(engine::trackMonitorMode(1), 2);
    w->setTrackMonitoring(1, 1, true);
    EXPECT_EQ(engine::trackMonitorMode(1), 1);
    const QString heard = w->engineStatusLabel->text();
    EXPECT_TRUE(heard.startsWith(QStringLiteral("You hear Vocal ("))) << heard.toStdString();
    EXPECT_TRUE(heard.endsWith(QStringLiteral(" ms)"))) << heard.toStdString();
    w->setTrackMonitoring(1, 2, true);
    EXPECT_TRUE(w->engineStatusLabel->text().startsWith(QStringLiteral("You hear Vocal through its effects (")));

    // The user moves the track onto the loopback pair: told, the wish kept, the device silent.
    w->setTrackInput(1, 1003, true);
    EXPECT_EQ(w->statusText,
              QStringLiteral("Monitoring is off on this track while it records Loopback: it would feed back into itself"));
    EXPECT_EQ(w->trackMonitoring.value(1).mode, 2);
    EXPECT_EQ(engine::trackMonitorMode(1), 0);
    // Code 1003 is the pair from channel 2, so the selector is 2 * 2 = 4. Only hearing is
    // withheld; the input itself still changes.
    EXPECT_EQ(engine::trackInputSelector(1), 4);
    w->setTrackMonitoring(1, 1, true);
    EXPECT_EQ(w->statusText, QStringLiteral("This track records the computer's own sound, so it can't be heard while "
                                            "armed (it would feed back)"));
    // A request made while already on loopback is refused outright, so the earlier mode 2 stays
    // and is what returns on input 1.
    EXPECT_EQ(w->trackMonitoring.value(1).mode, 2);
    w->setTrackInput(1, 1, true);
    EXPECT_EQ(engine::trackMonitorMode(1), 2); // back on a microphone it sounds again
    EXPECT_EQ(engine::trackInputSelector(1), 1);
    w->setTrackMonitoring(1, 0, true);
    EXPECT_EQ(w->engineStatusLabel->text(), QStringLiteral("You no longer hear Vocal's input"));
    w->setTrackArmed(1, false);
    EXPECT_EQ(engine::trackMonitorMode(1), 0);
}

TEST_F(InputWindow, InputChangesOnADisarmedTrackAreToldAndRememberedPerInterface)
{
    simulate(8, {});
    w->trackHeaders[2]->setName(QStringLiteral("Bass"));
    const QString key = inputChoiceKey(QStringLiteral("Focusrite USB ASIO"));
    EXPECT_EQ(w->inputDeviceLabel(), QStringLiteral("Focusrite USB ASIO"));
    EXPECT_EQ(w->inputsLoopbackMask(), 0u);

    w->projectModified = false;
    w->setTrackInput(2, 2, true);
    EXPECT_EQ(w->statusText, QStringLiteral("Input set: Input 2 will show on Bass when it is armed"));
    EXPECT_TRUE(w->projectModified);
    // Changing a track's input updates a remembered choice but never creates one, so the key is
    // still missing here.
    EXPECT_FALSE(settings().contains(key)); // remembering starts in the record dialog
    w->setTrackInput(2, 0, true);
    EXPECT_EQ(w->statusText, QStringLiteral("Bass will pick its input by itself when armed"));

    struct Stored { QVariant value; QVariant read; };
    // Codes that are not valid choices read as nothing remembered. Text needs its own check: it
    // converts to 0, which would otherwise pass for a stored Auto.
    for (const Stored& c : { Stored { 1002, QVariant() }, Stored { 70, QVariant() }, Stored { 0, 0 },
                             Stored { 1063, 1063 }, Stored { QStringLiteral("x"), QVariant() } }) {
        settings().setValue(key, c.value);
        EXPECT_EQ(w->rememberedInputChoice(), c.read) << c.value.toString().toStdString();
    }
    // From here the key exists, so the next input change overwrites it with 1005. Going back to
    // Auto removes it and doesn't store 0.
    w->rememberInputChoice(3);
    w->setTrackInput(2, 1005, true);
    EXPECT_EQ(settings().value(key).toInt(), 1005);
    w->setTrackInput(2, 0, true);
    EXPECT_FALSE(settings().contains(key));
}

TEST_F(InputWindow, ListenButtonCyclesAndItsMenuOffersTheModes)
{
    simulate(2, {});
    struct Case { int workflow; std::array<int, 3> modes; };
    // Each click moves one step on from mode 0. Workflow 2 has no direct mode, so its cycle is 2,
    // 0, 2, where the others go 1, 2, 0.
    for (const Case c : { Case { 0, { 1, 2, 0 } }, Case { 1, { 1, 2, 0 } }, Case { 2, { 2, 0, 2 } } }) {
        workflow::setActiveState(c.workflow, true);
        // Dropping the stored entry brings the track back to mode 0, so each workflow's cycle
        // starts at the same point.
        w->trackMonitoring.remove(3);
        w->setTrackArmed(3, true);
        for (int mode : c.modes) {
            w->onTrackListenRequested(3, {}, false);
            EXPECT_EQ(w->trackMonitoring.value(3).mode, mode) << "workflow " << c.workflow;
        }
        w->setTrackArmed(3, false);
    }
    workflow::setActiveState(0, true);

    w->setTrackArmed(3, true);
    w->setTrackArmed(5, true);
    w->setTrackArmed(6, true);
    w->setTrackMonitoring(3, 1, false);
    header(3).setPaintedLook(true);
    w->refreshTrackListenButton(3);
    EXPECT_EQ(header(3).painted->listenMode, 1);
    // Built without a parent, so the test owns the menu and frees it through the pointer.
    std::unique_ptr<QMenu> menu(w->buildMonitoringMenu(3, nullptr));
    QStringList texts;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            texts << a->text().section(QStringLiteral("  ("), 0, 0);
    EXPECT_EQ(texts, (QStringList { header(3).displayName(), "Don't hear the input", "Hear it as it comes in",
                                    "Hear it through the track's effects", "Set Every Armed Track the Same" }));
    EXPECT_TRUE(menu->actions()[2]->isChecked());
    // The last entry copies track 3's mode to the other armed tracks, 5 and 6, and pushes it to
    // the device layer as well.
    menu->actions().last()->trigger();
    EXPECT_EQ(w->trackMonitoring.value(5).mode, 1);
    EXPECT_EQ(w->trackMonitoring.value(6).mode, 1);
    EXPECT_EQ(engine::trackMonitorMode(6), 1);
    EXPECT_EQ(w->engineStatusLabel->text(), QStringLiteral("Every armed track set the same"));

    // The simple face: no direct mode, mode 1 shows as 2.
    workflow::setActiveState(2, true);
    w->refreshTrackListenButton(3);
    // The stored mode is still 1. Only its display maps to 2, so the button and the menu's check
    // mark agree on an entry that this face has.
    EXPECT_EQ(header(3).painted->listenMode, 2);
    menu.reset(w->buildMonitoringMenu(3, nullptr));
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_TRUE(menu->actions()[2]->text().startsWith(QStringLiteral("Hear it, with the track's effects  (")));
    EXPECT_TRUE(menu->actions()[2]->isChecked());
}

TEST_F(InputWindow, LoopbackRoutesDisableTheMenusHearingEntries)
{
    device(4);
    w->inputsLoopbackMask();
    w->inputs.learnedMask = 0b0011;
    // With nothing detected, Auto resolves to channels 0 and 1, and both are marked in the mask.
    // The fallback route is checked for loopback just like a chosen one.
    w->setTrackArmed(0, true); // Auto, falls back onto inputs 1 and 2
    std::unique_ptr<QMenu> menu(w->buildMonitoringMenu(0, nullptr));
    const QList<QAction*> actions = menu->actions();
    ASSERT_GE(actions.size(), 6);
    EXPECT_EQ(actions[1]->text(), QStringLiteral("This input carries Morvellan's own sound, so it can't be heard"));
    EXPECT_FALSE(actions[1]->isEnabled());
    // Turning hearing off must remain possible on a loopback route. Only the two entries that
    // would sound the input are disabled.
    EXPECT_TRUE(actions[3]->isEnabled());   // don't hear
    EXPECT_FALSE(actions[4]->isEnabled());
    EXPECT_FALSE(actions[5]->isEnabled());
}

TEST_F(InputWindow, WatchHoldsDecayingLevelsAndWarnsOncePerCause)
{
    simulate(4, { { 0, 0.5f } });
    w->trackHeaders[0]->setName(QStringLiteral("Vocal"));
    w->setTrackArmed(0, true);
    // A step of 0 is enough, because a louder peak is taken over at once and only falling levels
    // depend on time.
    poll(0);
    EXPECT_FLOAT_EQ(w->inputs.allLevels[0], 0.5f);
    simulate(4, {});
    poll(100); // 40 dB/s: 4 dB
    EXPECT_NEAR(w->inputs.allLevels[0], 0.5f * std::pow(10.0f, -0.2f), 1e-5);
    const float before = w->inputs.allLevels[0];
    poll(2000); // a late poll decays by 0.25 s only
    // The cap keeps one delayed tick from wiping out the held levels. Here 0.25 s at 40 dB/s is 10
    // dB, from about 0.315 to 0.0998, where the full 2 s would take off 80 dB.
    EXPECT_NEAR(w->inputs.allLevels[0], before * std::pow(10.0f, -0.5f), 1e-5);

    // Clipping on the auto route (inputs 1 and 2 once both sound): told once until the indicator is cleared.
    struct Clip { float peak; bool told; };
    // A peak counts as clipped from 0.999 up. The third case is louder still but stays quiet,
    // because the second has already set the indicator.
    for (const Clip c : { Clip { 0.9989f, false }, Clip { 0.999f, true }, Clip { 1.2f, false } }) {
        w->statusText.clear();
        simulate(4, { { 0, 0.5f }, { 1, c.peak } });
        poll(16);
        EXPECT_EQ(w->statusText == QStringLiteral("Vocal clipped. Turn Input 2's gain down on your interface"), c.told)
            << c.peak << ": " << w->statusText.toStdString();
    }
    EXPECT_EQ(w->inputs.autoRoute, (Route { 0, 2 }));
    // The entry is keyed by track: the channel that clipped is 1, the track is 0. The simulated
    // peak is still 1.2, so the next poll warns again.
    w->clippedInputs.remove(0); // the user cleared the indicator
    poll(16);
    EXPECT_EQ(w->statusText, QStringLiteral("Vocal clipped. Turn Input 2's gain down on your interface"));

    // A track set to input 3 while the sound is on input 4: told once; not when input 4 is another track's.
    w->setTrackArmed(0, false);
    w->trackHeaders[1]->setName(QStringLiteral("Guitar"));
    w->setTrackInput(1, 3, false);
    w->setTrackArmed(1, true);
    // Input 4 stands out at only 0.1 because disarming track 0, the last armed track, dropped the
    // louder held levels of inputs 1 and 2.
    simulate(4, { { 3, 0.1f } });
    w->statusText.clear();
    poll(16);
    EXPECT_EQ(w->statusText, QStringLiteral("Guitar is set to Input 3, but the sound is on Input 4"));
    w->statusText.clear();
    poll(16);
    EXPECT_TRUE(w->statusText.isEmpty());
    w->setTrackInput(2, 4, false);
    w->setTrackArmed(2, true);
    // Arming track 1 afresh clears what it was told, so the silence below comes from track 2
    // owning input 4 and not from the warning having been used up. Track 2 stays armed meanwhile.
    w->setTrackArmed(1, false);
    w->setTrackArmed(1, true);
    w->statusText.clear();
    poll(16);
    EXPECT_TRUE(w->statusText.isEmpty()) << w->statusText.toStdString();
}

TEST_F(InputWindow, AutoRouteSticksMovesAndWidens)
{
    simulate(2, { { 1, 0.2f } });
    w->setTrackArmed(0, true);
    poll(16);
    EXPECT_EQ(w->inputs.autoRoute, (Route { 1, 1 }));
    // A factor of 0.04 is about 28 dB down, just inside the limit, so the single route on input 2
    // widens to the pair.
    simulate(2, { { 1, 0.2f }, { 0, 0.2f * 0.04f } }); // within 30 dB of input 2
    poll(16);
    EXPECT_EQ(w->inputs.autoRoute, (Route { 0, 2 }));

    w->setTrackArmed(0, false);
    simulate(4, { { 2, 0.3f } });
    w->setTrackArmed(0, true);
    poll(16);
    EXPECT_EQ(w->inputs.autoRoute, (Route { 2, 1 }));
    simulate(4, { { 2, 0.0001f }, { 0, 0.3f } });
    // One step of 250 ms takes 10 dB off input 3's held level, from 0.3 to about 0.095, far above
    // its new peak of 0.0001. The route stays although input 1 is now louder.
    poll(250);
    EXPECT_EQ(w->inputs.autoRoute, (Route { 2, 1 })); // input 3's held level still sounds
    // Four more steps bring the fall to 50 dB, leaving input 3 at about 0.00095. Only then does
    // the route move to input 1.
    for (int i = 0; i < 4; ++i)
        poll(250); // input 3 fell silent while input 1 sounds
    EXPECT_EQ(w->inputs.autoRoute, (Route { 0, 1 }));

    // A device with one channel: no detection and no chips.
    w->setTrackArmed(0, false);
    header(0).setPaintedLook(true);
    header(0).setInputLabel(QStringLiteral("stale"));
    // The simulation is turned off before the one-channel device takes over. The label set above
    // is there to show that arming clears a leftover chip.
    w->setSimulatedInputs(false, 0, nullptr);
    device(1);
    devicePeaks[0] = 0.5f;
    w->setTrackArmed(0, true);
    poll(16);
    EXPECT_FALSE(w->inputs.autoRoute.valid());
    EXPECT_TRUE(header(0).painted->inputLabel.isEmpty());
}

TEST_F(InputWindow, InputsCarryingTheProgramsOwnSoundAreLearned)
{
    if (!w->mixerViewWidget)
        GTEST_SKIP() << "this window has no mixer";
    device(6);
    w->setTrackArmed(0, true);
    MixerMeterState& meters = w->mixerViewWidget->meterState;
    // Plays one round of evidence: the given inputs sound together with the master, then drop to
    // exact zeros when it goes quiet. Input 1 also sounds during the loud part but keeps a little
    // noise afterwards, so it is not learned.
    auto learn = [&](std::initializer_list<int> channels) {
        meters.masterPeakL = 0.5f; // the program sounds and so do these inputs
        devicePeaks.fill(0.0f);
        for (int c : channels)
            devicePeaks[c] = 0.05f;
        devicePeaks[0] = 0.01f;
        poll(16);
        meters.masterPeakL = 0.0f; // quiet: these inputs fall to exact zeros, the others keep a little noise
        devicePeaks.fill(0.00001f);
        for (int c : channels)
            devicePeaks[c] = 0.0f;
        w->statusText.clear();
        // Five quiet polls cover 1.25 s and must not report anything. The sixth, after the loop,
        // reaches 1.5 s, and the inputs are learned there.
        for (int i = 0; i < 5; ++i) {
            poll(250);
            EXPECT_TRUE(w->statusText.isEmpty()) << i;
        }
        poll(250);
    };
    learn({ 2 });
    EXPECT_EQ(w->statusText, QStringLiteral("Input 3 carries Morvellan's own sound, so it is not heard or picked by Auto"));
    EXPECT_EQ(w->inputsLoopbackMask(), 0b100u);
    // The second round adds to the first. Input 3 now shows noise but stays learned, so three of
    // six inputs are left as real, and the message names only the new ones.
    learn({ 3, 4 });
    EXPECT_EQ(w->statusText,
              QStringLiteral("Inputs 4, 5 carry Morvellan's own sound, so they are not heard or picked by Auto"));
    EXPECT_EQ(w->physicalInputCount(), 3);
    EXPECT_EQ(w->inputs.realLevels[3], 0.0f);

    // Another device (here: another channel count) forgets what was learned.
    engine::setForcedInputChannels(8);
    EXPECT_EQ(w->inputsLoopbackMask(), 0u);
    EXPECT_EQ(w->physicalInputCount(), 8);
}

TEST_F(InputWindow, TrackQueries)
{
    device(8);
    w->inputsLoopbackMask();
    w->inputs.learnedMask = 0b11000000;
    EXPECT_EQ(w->physicalInputCount(), 6);
    engine::setForcedInputChannels(64);
    // The new channel count drops the learned mask, so all 64 inputs count and not 62.
    EXPECT_EQ(w->physicalInputCount(), 64);
    // The route would need channels 63 and 64, and the last one is 63. A route that doesn't fit is
    // answered with false before any question of loopback.
    EXPECT_FALSE(w->routeHasLoopback({ 63, 2 })); // does not fit

    TimelineView* view = w->timeline.data();
    ASSERT_NE(view, nullptr);
    ASSERT_GE(view->tree.count(), 4);
    morvellan::ClipData onOne, onTwo;
    onOne.trackIndex = 1;
    onTwo.trackIndex = 2;
    // The view holds plain pointers to clips on this test's stack, and the window lives until
    // TearDown. The list must be emptied before the test returns.
    view->clips = { &onOne };
    struct Case { int kind; int expected; };
    // Row 0 has no clips in any of the cases. With kinds 1, 2 and 4 it is passed over anyway, and
    // track 1 holds a clip, so the answer is 2. Only kind 0 makes row 0 itself eligible.
    for (const Case c : { Case { 1, 2 }, Case { 2, 2 }, Case { 4, 2 }, Case { 0, 0 } }) {
        view->tree.setKind(0, c.kind);
        EXPECT_EQ(w->firstTrackWithoutClips(), c.expected) << c.kind;
    }
    view->tree.setKind(0, 1);
    view->clips = { &onOne, &onTwo };
    EXPECT_EQ(w->firstTrackWithoutClips(), 3);
    view->clips.clear();
    view->tree.setKind(0, 0);

    morvellan::ClipData clip;
    EXPECT_EQ(w->instrumentMixerTrack(nullptr), -1);
    EXPECT_EQ(w->instrumentMixerTrack(&clip), -1); // no instrument

    // Take lanes: only rows inside the kind list whose kind is 3.
    view->tree.setKind(1, TrackTree::TakeLane);
    const LaneKinds kinds(view->tree.kinds);
    EXPECT_TRUE(kinds.isTakeLane(1));
    // Row numbers just before and just past the list must give false and not read outside it.
    for (int row : { -1, 0, 2, int(view->tree.count()) })
        EXPECT_FALSE(kinds.isTakeLane(row)) << row;

    // Beat markers (source seconds, beat) give the clip's tempo; 120 without a span of time.
    struct Tempo { QList<morvellan::WarpMarker> markers; double bpm; };
    // Only the first and last markers count. In the second case 4 beats over 1.5 s give 160,
    // although the stretches between run at 180, 150 and 150. Two markers at the same time would
    // divide by zero, so they give 120.
    const Tempo tempos[] = {
        { { { 0.0, 0.0 }, { 2.0, 4.0 } }, 120.0 },
        { { { 0.5, 1.0 }, { 1.0, 2.5 }, { 1.4, 3.5 }, { 2.0, 5.0 } }, 160.0 },
        { { { 1.0, 2.0 } }, 120.0 },
        { {}, 120.0 },
        { { { 1.0, 0.0 }, { 1.0, 4.0 } }, 120.0 },
    };
    for (const Tempo& t : tempos) {
        clip.warp.markers = t.markers;
        EXPECT_DOUBLE_EQ(clip.beatMarkerTempo(), t.bpm) << t.markers.size();
    }
}

TEST_F(InputWindow, TheRecordButtonAsksForTheInputWhileWatchingLevels)
{
    simulate(8, { { 2, 0.5f } });
    w->transportCalls.positionSeconds = [] { return 0.0; };
    // An empty device list stops the recording after the choice is made, so the test can check
    // what was stored without opening a device.
    w->listRecordInputDevices = [] { return std::vector<audiodev::TakeInputDevice> {}; };
    ASSERT_FALSE(w->rememberedInputChoice().isValid());

    // No track armed, nothing remembered: the input step, with levels gathered while it asks.
    int watchers = -1, rows = -1;
    // Runs in place of showing the dialog, while the window is still inside its click handler.
    // Returning 1 accepts the choice.
    w->runRecordChoice = [&](RecordChoiceDialog& dialog) {
        watchers = w->inputs.watchers;
        rows = dialog.rowCount();
        poll(16);
        EXPECT_EQ(w->inputs.autoRoute, (Route { 2, 1 }));
        w->setTrackArmed(5, true); // the last armed track leaving keeps the levels
        w->setTrackArmed(5, false);
        EXPECT_GT(w->inputs.allLevels[2], 0.0f);
        dialog.liveCheck();
        // The live check moves the selection to the detected route: channel 2 alone is choice code
        // 3.
        EXPECT_EQ(dialog.selectedCode(), 3);
        return 1;
    };
    w->onRecordButtonClicked();
    EXPECT_EQ(watchers, 1);
    // Eight single inputs and four pairs.
    EXPECT_EQ(rows, 12);
    EXPECT_EQ(w->inputs.watchers, 0);
    EXPECT_EQ(w->trackInputChoice(0), 3);
    EXPECT_EQ(w->rememberedInputChoice(), QVariant(3));
    EXPECT_EQ(w->statusText, QStringLiteral("No audio input device available"));
    // The choice outlives the failed start, but no track is left armed by it.
    EXPECT_TRUE(w->armedTracks.isEmpty());

    // Remembered: no input step, no watching; the next free track takes the remembered input.
    morvellan::ClipData busy;
    busy.trackIndex = 0;
    busy.clipLengthSeconds = 10.0;
    w->timeline->setRowCount(4);
    w->timeline->clips = { &busy };
    w->runRecordChoice = [&](RecordChoiceDialog& dialog) {
        watchers = w->inputs.watchers;
        rows = dialog.rowCount();
        return 1;
    };
    w->onRecordButtonClicked();
    // The clip is on this test's stack, so the view must let go of it before the test ends.
    w->timeline->clips.clear();
    EXPECT_EQ(watchers, 0);
    // The dialog still opens, but without input rows.
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(w->trackInputChoice(1), 3);

    // One input channel: no input step, the remembered choice is not read.
    simulate(1, {});
    // Takes away the 3 that the first click put on track 0, so the check below shows whether this
    // click sets an input again.
    w->setTrackInput(0, 0, false);
    w->onRecordButtonClicked();
    EXPECT_EQ(rows, 0);
    EXPECT_EQ(w->trackInputChoice(0), 0);
    settings().remove(QStringLiteral("audio/inputChoice"));
}

TEST_F(InputWindow, AWatchTickAllocatesNothing)
{
    testsupport::armFourOnSixtyFourInputs(*w);
    // Two ticks run uncounted, so that one-time work such as finding the route and writing the
    // chips is done before counting starts.
    poll(16);
    poll(16);
    testsupport::gAllocations = 0;
    testsupport::gCounting = true;
    for (int i = 0; i < 10; ++i)
        poll(16);
    // Counting stops before the checks, whose own allocations must not be added to the total.
    testsupport::gCounting = false;
    EXPECT_EQ(testsupport::gAllocations.load(), 0);
    // Shows that the counted ticks ran with a detected route, since a watch with nothing to do
    // would also allocate nothing.
    EXPECT_EQ(w->inputs.autoRoute, (Route { 9, 1 }));
}
