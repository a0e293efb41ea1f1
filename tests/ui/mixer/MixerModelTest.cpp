// The strip records: the table a new view holds, lookups of missing strips,
// the clamping setters with what they send to the engine and signal, the
// channel limit, adding and removing strips, reset, take and restore.
#include "engine/mixer/MixerState.h"
#include "ui/mixer/MixerStrip.h"
#include "ui/mixer/MixerView.h"
#include "ui/timeline/TrackTree.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QSignalSpy>
#include <QToolButton>

namespace {

MixerInsert effect(std::int32_t id, const QString& name = QStringLiteral("Fx"))
{
    return MixerInsert { name, QString(), id, false, nullptr };
}

} // namespace

TEST(MixerModel, ANewViewHoldsSixteenTracksAndTheMasterLast)
{
    MixerView view(nullptr, 16);
    ASSERT_EQ(view.strips.size(), 17);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(view.strips[i].trackId, i);
        EXPECT_EQ(view.strips[i].name, QStringLiteral("Track %1").arg(i + 1));
        EXPECT_FALSE(view.strips[i].isMaster);
    }
    EXPECT_EQ(view.strips.last().trackId, -1000);
    EXPECT_EQ(view.strips.last().name, QStringLiteral("Master"));
    EXPECT_TRUE(view.strips.last().isMaster);
    EXPECT_EQ(view.selectedTrackId, 0);
    EXPECT_EQ(view.countTrackStrips(), 16);
    ASSERT_EQ(view.stripWidgets().size(), 17);
    // The widgets point into view.strips itself, so addresses are compared and not contents: a
    // widget left on another element would show and change the wrong strip.
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(view.stripWidgets()[i]->stripRecord(), &view.strips[i]);
    EXPECT_EQ(view.stripWidgetFor(3), view.stripWidgets()[3]);
    EXPECT_EQ(view.stripWidgetFor(-1000), nullptr);
    EXPECT_EQ(view.stripWidgetFor(40), nullptr);
}

TEST(MixerModel, LookupsOfAMissingStripGiveNeutralValues)
{
    MixerView view(nullptr, 4);
    // Id 4 is the telling one: with four tracks the master sits at index 4 of the table, so a
    // lookup by plain index would return the master's record and not neutral values.
    for (const int id : { 4, 99, -1, -5 }) {
        EXPECT_EQ(view.stripGain(id), 1.0f) << id;
        EXPECT_EQ(view.stripWidth(id), 1.0f) << id;
        EXPECT_EQ(view.stripPan(id), 0.0f) << id;
        EXPECT_TRUE(view.stripMainOutput(id)) << id;
        EXPECT_TRUE(view.trackName(id).isEmpty()) << id;
        EXPECT_FALSE(view.isStripMuted(id));
        EXPECT_EQ(view.instrumentPluginOf(id), 0);
        EXPECT_TRUE(view.stripSends(id).isEmpty());
        EXPECT_TRUE(view.insertNames(id).isEmpty());
        EXPECT_EQ(view.stripState(id).trackId, -1);
    }
    EXPECT_EQ(view.stripState(-1000).trackId, -1) << "the master is no track";
    // The setters leave the table alone.
    view.setStripVolume(9, 2.0f);
    view.renameStrip(9, QStringLiteral("x"));
    EXPECT_EQ(view.strips.size(), 5);
}

TEST(MixerModel, SettersClampSendAndSignal)
{
    MixerView view(nullptr, 16);
    QSignalSpy fader(&view, &MixerView::channelFaderStateChanged);
    QSignalSpy master(&view, &MixerView::masterVolumeChanged);

    struct Case { int track; float in; float stored; float engine; };
    // A track's gain is held between 0 and 4, so 5 becomes 4 and -1 becomes 0, and the engine gets
    // the clamped figure. The three calls signal once each, clamped or not.
    const Case volumes[] = { { 3, 5.0f, 4.0f, 4.0f }, { 3, -1.0f, 0.0f, 0.0f }, { 5, 0.5f, 0.5f, 0.5f } };
    for (const Case& c : volumes) {
        view.setStripVolume(c.track, c.in);
        EXPECT_EQ(view.stripGain(c.track), c.stored);
        EXPECT_EQ(engine::channelVolume(c.track), c.engine);
    }
    EXPECT_EQ(fader.count(), 3);
    EXPECT_EQ(fader.last().at(0).toInt(), 5);

    // The master plays at most 2.0, so that is what it keeps, shows and tells.
    view.setStripVolume(-1000, 3.0f);
    EXPECT_EQ(view.masterGain(), 2.0f);
    EXPECT_EQ(engine::masterVolume(), 2.0f);
    // One signal for the one call so far, and it carries the clamped 2.0, not the 3.0 asked for,
    // so listeners agree with the record and the engine.
    ASSERT_EQ(master.count(), 1);
    EXPECT_EQ(master[0][0].toFloat(), 2.0f);
    view.setMasterGain(3.0f);
    EXPECT_EQ(view.masterGain(), 2.0f);
    view.setStripVolumePan(-1000, 3.5f, 0.0f);
    EXPECT_EQ(view.masterGain(), 2.0f);

    // The master's pan is kept, not sent; its width is not touched.
    engine::setChannelPan(0, 0.0f);
    view.setStripPan(-1000, 0.5f);
    EXPECT_EQ(view.stripPan(-1000), 0.5f);
    view.setStripWidth(-1000, 0.2f);
    EXPECT_EQ(view.stripWidth(-1000), 1.0f);
    view.setStripPan(2, -3.0f);
    EXPECT_EQ(view.stripPan(2), -1.0f);
    EXPECT_EQ(engine::channelPan(2), -1.0f);
    view.setStripWidth(2, 7.0f);
    EXPECT_EQ(view.stripWidth(2), 2.0f);
    EXPECT_EQ(engine::channelWidth(2), 2.0f);
    EXPECT_EQ(view.stripWidgetFor(2)->stripRecord()->width, 2.0f);

    // Mute and solo signal only a change and leave the engine to the caller.
    fader.clear();
    view.setStripMuteSolo(1, false, false);
    EXPECT_EQ(fader.count(), 0);
    view.setStripMuteSolo(1, true, false);
    EXPECT_EQ(fader.count(), 1);
    EXPECT_TRUE(view.isStripMuted(1));
    EXPECT_TRUE(view.stripWidgetFor(1)->muteButton->isChecked());
}

TEST(MixerModel, RenamesKeepTheGivenTextAndIgnoreBlanks)
{
    MixerView view(nullptr, 4);
    // Neither call may change the name: the first is only spaces, the second is the name the strip
    // already has. Spaces around real text are no reason to refuse or trim it, as " Bass " shows.
    view.renameStrip(2, QStringLiteral("   "));
    view.renameStrip(2, QStringLiteral("Track 3"));
    EXPECT_EQ(view.trackName(2), QStringLiteral("Track 3"));
    view.renameStrip(2, QStringLiteral(" Bass "));
    EXPECT_EQ(view.trackName(2), QStringLiteral(" Bass "));
    EXPECT_EQ(view.stripWidgetFor(2)->nameLabel->text(), QStringLiteral(" Bass "));

    // A strip's own request renames the same way and always tells the window.
    QSignalSpy renamed(&view, &MixerView::channelRenamed);
    // The view refuses the blank name yet passes the raw text on, so a listener to channelRenamed
    // must not take that text for the strip's new name unchecked.
    emit view.stripWidgetFor(1)->renameRequested(1, QStringLiteral("  "));
    EXPECT_EQ(view.trackName(1), QStringLiteral("Track 2"));
    ASSERT_EQ(renamed.count(), 1);
    EXPECT_EQ(renamed[0][1].toString(), QStringLiteral("  "));
}

TEST(MixerModel, TheAddStripButtonAndTheChannelLimit)
{
    MixerView view(nullptr, 16);
    ASSERT_TRUE(view.addStripButton);
    QSignalSpy requested(&view, &MixerView::addChannelRequested);
    // The click only asks. One addTrackStrip below takes the count from 17 to 18, so the button
    // itself added nothing; whoever receives the signal has to do it.
    view.addStripButton->click();
    EXPECT_EQ(requested.count(), 1);

    view.addTrackStrip();
    ASSERT_EQ(view.strips.size(), 18);
    EXPECT_EQ(view.strips[16].trackId, 16);
    EXPECT_EQ(view.strips[16].name, QStringLiteral("Track 17"));
    EXPECT_TRUE(view.strips.last().isMaster);
    EXPECT_EQ(view.selectedTrackId, 16);
    // The new record goes in before the master, which shifts the master's element and can move the
    // whole list in memory. The widgets must then be pointed at their records again, or they would
    // keep old addresses.
    for (int i = 0; i < view.strips.size(); ++i)
        EXPECT_EQ(view.stripWidgets()[i]->stripRecord(), &view.strips[i]) << i;

    // Stops one short of the limit, to show that the button goes off with the 128th strip and not
    // earlier. The loop ends only if addTrackStrip really adds strips up to 127.
    while (view.countTrackStrips() < 127)
        view.addTrackStrip();
    EXPECT_TRUE(view.addStripButton->isEnabled());
    EXPECT_EQ(view.addStripButton->toolTip(), QStringLiteral("Add channel"));
    view.addTrackStrip();
    EXPECT_EQ(view.countTrackStrips(), 128);
    EXPECT_FALSE(view.addStripButton->isEnabled());
    EXPECT_EQ(view.addStripButton->toolTip(), QStringLiteral("Channel limit reached (128)"));
    view.addTrackStrip();
    EXPECT_EQ(view.countTrackStrips(), 128);
}

TEST(MixerModel, RemovingStripsFromAnIdMovesTheSelectionOnlyWhenItGoes)
{
    struct Case { int selected; int expected; };
    for (const Case c : { Case { 12, 0 }, Case { 3, 3 } }) {
        MixerView view(nullptr, 16);
        view.selectStrip(c.selected);
        // Ids 10 to 15 go and ten tracks stay. A selected 12 is among those removed, so the
        // selection falls back to 0, while a selected 3 is kept. The master stays last although
        // its id is not in the track range.
        view.removeStripsFrom(10);
        EXPECT_EQ(view.countTrackStrips(), 10);
        EXPECT_EQ(view.selectedTrackId, c.expected);
        EXPECT_TRUE(view.strips.last().isMaster);
        EXPECT_EQ(view.stripWidgets().size(), 11);
        EXPECT_EQ(view.stripWidgets().last()->stripRecord(), &view.strips.last());
    }
}

TEST(MixerModel, KindFourLanesHideTheirStrips)
{
    MixerView view(nullptr, 4);
    TrackTree tree;
    tree.setTrackCount(4);
    tree.kinds[2] = 4;
    view.setTrackTree(&tree);
    EXPECT_TRUE(view.stripWidgetFor(2)->isHidden());
    EXPECT_FALSE(view.stripWidgetFor(1)->isHidden());
    tree.kinds[2] = 0;
    // The same pointer is passed again after the tree's kinds changed, so setTrackTree has to read
    // the kinds afresh and must not return early on an equal pointer.
    view.setTrackTree(&tree);
    EXPECT_FALSE(view.stripWidgetFor(2)->isHidden());
    // The tree was declared after the view and is destroyed first, so the view has to let go of it
    // here.
    view.setTrackTree(nullptr);
}

TEST(MixerModel, ResetKeepsNamesAndTakeLeavesADefaultStrip)
{
    MixerView view(nullptr, 4);
    view.renameStrip(1, QStringLiteral("Keys"));
    view.setStripVolume(1, 0.3f);
    view.strips[1].sends = { SendState { 2, 0.5, false } };
    view.strips[1].inserts = { effect(0) };
    view.strips[1].kind = 2;
    view.strips[1].pluginId = 900123; // not owned: no source path
    view.resetAllStrips();
    EXPECT_EQ(view.trackName(1), QStringLiteral("Keys"));
    EXPECT_EQ(view.stripGain(1), 1.0f);
    EXPECT_TRUE(view.stripSends(1).isEmpty());
    EXPECT_TRUE(view.stripInserts(1).isEmpty());
    EXPECT_EQ(view.instrumentPluginOf(1), 0);
    EXPECT_EQ(view.selectedTrackId, 0);

    view.setStripVolume(2, 0.25f);
    view.strips[2].inserts = { effect(0, QStringLiteral("Gate")) };
    // takeStrip hands out the whole record and leaves a default one under the same id, with the
    // engine's volume back at 1 as well. restoreStrip is its counterpart: it puts the record back
    // and sends the stored gain to the engine again.
    const MixerStripState taken = view.takeStrip(2);
    EXPECT_EQ(taken.trackId, 2);
    EXPECT_EQ(taken.gain, 0.25f);
    EXPECT_EQ(taken.inserts.size(), 1);
    EXPECT_EQ(view.trackName(2), QStringLiteral("Track 3"));
    EXPECT_EQ(view.stripGain(2), 1.0f);
    EXPECT_EQ(engine::channelVolume(2), 1.0f);
    view.restoreStrip(2, taken);
    EXPECT_EQ(view.stripGain(2), 0.25f);
    EXPECT_EQ(engine::channelVolume(2), 0.25f);
    EXPECT_EQ(view.insertNames(2).value(0).second, QStringLiteral("Gate"));
}

TEST(MixerModel, StripSignalsReachTheEngineAndTheView)
{
    MixerView view(nullptr, 4);
    QSignalSpy fader(&view, &MixerView::channelFaderStateChanged);
    QSignalSpy master(&view, &MixerView::masterVolumeChanged);
    QSignalSpy muteSolo(&view, &MixerView::channelMuteSoloChanged);
    MixerStrip* strip = view.stripWidgetFor(1);
    // A click goes further than setStripMuteSolo: it also mutes the engine's channel. The signal
    // carries the track, then mute, then solo.
    strip->muteButton->click();
    EXPECT_TRUE(view.isStripMuted(1));
    EXPECT_TRUE(engine::channelMutedFlag(1));
    ASSERT_EQ(muteSolo.count(), 1);
    EXPECT_TRUE(muteSolo[0][1].toBool());
    EXPECT_FALSE(muteSolo[0][2].toBool());

    // Pan tells nothing; volume on the master tells the master's signal.
    fader.clear();
    strip->panWidget->valueChanged(0.5f);
    emit strip->panWidget->valueChanged(0.5f);
    EXPECT_EQ(fader.count(), 0);
    MixerStrip* masterStrip = view.stripWidgets().last();
    emit masterStrip->faderWidget->gainChanged(1.5f);
    EXPECT_EQ(master.count(), 1);
    EXPECT_EQ(engine::masterVolume(), 1.5f);
    emit strip->faderWidget->gainChanged(0.5f);
    EXPECT_EQ(fader.count(), 1);
    EXPECT_EQ(engine::channelVolume(1), 0.5f);
    EXPECT_EQ(view.stripGain(1), 0.5f);
}

TEST(MixerModel, EngineChannelStateShowsTheVcaOffset)
{
    MixerView view(nullptr, 4);
    struct Case { float vca; double shown; };
    const int members[] = { 0 };
    // Channel 1 is the one that follows, and the array lists the channel it follows, so channel 0
    // acts as the VCA in the cases below.
    engine::setChannelGroupMask(1, members, 1);
    // The offset is 20 * log10 of the VCA's gain: 0.5 gives -6.02 dB and 2.0 gives 6.02 dB, both
    // within the tolerance of 0.051. A gain of 0 has no finite decibel value and shows 0; 1.00005
    // is less than a thousandth of a dB.
    for (const Case c : { Case { 0.0f, 0.0 }, Case { 0.5f, -6.0 }, Case { 1.00005f, 0.0 }, Case { 2.0f, 6.0 } }) {
        engine::setChannelVolume(0, c.vca);
        view.showEngineChannelState(1);
        EXPECT_NEAR(view.stripWidgetFor(1)->vcaOffsetDb, c.shown, 0.051) << c.vca;
    }
    // A muted VCA shows its member muted without touching the member's record.
    engine::setChannelMuted(0, true);
    view.showEngineChannelState(1);
    EXPECT_TRUE(view.stripWidgetFor(1)->muteButton->isChecked());
    EXPECT_FALSE(view.isStripMuted(1));
    // The engine's channel state does not belong to the view, so mute and group are taken back by
    // hand; otherwise later tests could find them still set.
    engine::setChannelMuted(0, false);
    engine::setChannelGroupMask(1, nullptr, 0);
}
