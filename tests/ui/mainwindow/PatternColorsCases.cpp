// The piano roll's colour and key labels of the edited pattern, its reveal of a
// written step, and the lanes a render of mixer strips before their faders leaves out.
#include "ui/mainwindow/MainWindow.h"

#include "model/ClipData.h"
#include "model/MarkerState.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/mainwindow/patterns/PatternColors.h"
#include "ui/mainwindow/plugins/RenderLaneFilters.h"
#include "ui/pianoroll/PianoRollGridWidget.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/timeline/TimelineView.h"

#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

// Sets only the kind, the pattern id and the row. The other fields keep their defaults, so a test
// adds the plugin, sample or effects it is about. An empty id gives a clip that belongs to no
// pattern.
morvellan::ClipData patternClip(const QString& id, int track)
{
    morvellan::ClipData c;
    c.kind = QStringLiteral("midi");
    c.patternId = id;
    c.trackIndex = track;
    return c;
}

// The lane holds only a file path. The key that plays it is not stored here but goes to keyLabels
// in a separate list, matched by slot index.
morvellan::PatternStepLane sample(const QString& path)
{
    morvellan::PatternStepLane lane;
    lane.assetPath = path;
    return lane;
}

TEST(PatternColors, ThePatternTakesTheFirstColouredTrackItIsPlacedOn)
{
    const QColor red(Qt::red), blue(Qt::blue);
    // Only rows 1 and 2 have a colour. Any other row answers with an invalid QColor, which stands
    // for "no colour" throughout these tests.
    auto colourOf = [&](int row) { return row == 1 ? red : row == 2 ? blue : QColor(); };
    morvellan::ClipData onPlain = patternClip(QStringLiteral("p1"), 0);
    morvellan::ClipData onRed = patternClip(QStringLiteral("p1"), 1);
    morvellan::ClipData other = patternClip(QStringLiteral("p2"), 2);
    morvellan::ClipData unnamed = patternClip(QString(), 2);
    // The order matters. A clip of another pattern on a coloured row comes first, so a search that
    // ignored the pattern id would return blue for p1. The uncoloured placement of p1 comes before
    // the red one, so the search also has to pass over invalid colours.
    const QList<morvellan::ClipData*> clips { &other, &onPlain, &onRed };

    // The clip's own row 0 has no colour, so the result comes from the other placement of p1, on
    // row 1.
    EXPECT_EQ(patterncolors::patternColour(&onPlain, clips, colourOf), red);
    EXPECT_EQ(patterncolors::patternColour(&onRed, clips, colourOf), red);
    EXPECT_EQ(patterncolors::patternColour(&other, clips, colourOf), blue);
    // No pattern id: the clip's own row.
    EXPECT_EQ(patterncolors::patternColour(&unnamed, clips, colourOf), blue);
    // The pattern is nowhere coloured: the own row's (none).
    EXPECT_FALSE(patterncolors::patternColour(&onPlain, { &onPlain }, colourOf).isValid());
    // A null clip is a permitted argument and gives an invalid colour.
    EXPECT_FALSE(patterncolors::patternColour(nullptr, clips, colourOf).isValid());
}

TEST(PatternColors, KeyLabelsOfInstrumentPadsAndSamples)
{
    const QList<QColor>& palette = markers::paletteColors();
    // The expected colours below depend on this size: slot 50 lies past the end of the palette and
    // wraps round, 50 % 48 = 2, hence palette[2].
    ASSERT_EQ(palette.size(), 48);
    // The second key has a name but no valid colour. It must show up among the names and stay out
    // of the colours.
    const QList<patterncolors::KeyName> names { { 60, QStringLiteral("C4 Kick"), QColor(Qt::green) },
                                                { 62, QStringLiteral("D4 Snare"), QColor() } };
    // Each pad gives its loaded flag, name, note and colour. Note 200 is above the keyboard and is
    // expected at 127. The unloaded pad on 40 and the nameless one on 41 must leave no label.
    const QList<patterncolors::Pad> pads { { true, QStringLiteral("Kick"), 36, QColor(Qt::yellow) },
                                           { true, QStringLiteral("Snare"), 38, QColor() },
                                           { true, QStringLiteral("High"), 200, QColor() },
                                           { false, QStringLiteral("Unloaded"), 40, QColor() },
                                           { true, QString(), 41, QColor() } };

    // A sample in slot 50 on key 60 and one in slot 1 without a key.
    morvellan::ClipData withSamples = patternClip(QStringLiteral("p"), 0);
    // Fills 51 lanes so that slot 50 exists. The two dots in the file name show that only the last
    // suffix is cut: slot50.take.wav becomes slot50.take.
    for (int i = 0; i < 51; ++i)
        withSamples.stepLanes.append(sample(QStringLiteral("/s/slot%1.take.wav").arg(i)));
    // -1 means that the slot has no key, so only slot 50 can produce a label.
    QList<int> slotKeys(51, -1);
    slotKeys[50] = 60;

    // The same samples plus a plugin id. An id above 0 is what makes the loop below pass the
    // instrument's names.
    morvellan::ClipData instrument = withSamples;
    instrument.pluginId = 7;
    morvellan::ClipData onPads = patternClip(QStringLiteral("d"), 0);
    onPads.clipEffects.append({ 800000, QStringLiteral("Pad Sampler"), false });
    morvellan::ClipData padsAndSample = onPads;
    padsAndSample.samplePath = QStringLiteral("/s/loop.wav");
    morvellan::ClipData noPads = patternClip(QStringLiteral("n"), 0);
    noPads.clipEffects.append({ 12, QStringLiteral("Delay"), false });

    // One call of keyLabels with its expected result. An empty key list leaves the samples without
    // keys, and withPads false passes a null pad list.
    struct Case {
        const char* what;
        const morvellan::ClipData* clip;
        QList<int> keys;
        bool withPads;
        QHash<int, QString> names;
        QHash<int, QColor> colours;
        bool namedKeys;
    };
    // The namedKeys flag is separate from the labels. It is true for the instrument and for pads
    // on their own, but false once the pad clip also has a sample or when only step samples supply
    // the labels, although the names are still filled in then.
    const QList<Case> cases {
        { "a sample beats the instrument's name on its key", &instrument, slotKeys, true,
          { { 60, QStringLiteral("slot50.take") }, { 62, QStringLiteral("D4 Snare") } }, { { 60, palette[2] } }, true },
        { "pads label their notes, limited to the keyboard", &onPads, {}, true,
          { { 36, QStringLiteral("Kick") }, { 38, QStringLiteral("Snare") }, { 127, QStringLiteral("High") } },
          { { 36, QColor(Qt::yellow) } }, true },
        { "pads with a clip sample: labels but not named keys only", &padsAndSample, {}, true,
          { { 36, QStringLiteral("Kick") }, { 38, QStringLiteral("Snare") }, { 127, QStringLiteral("High") } },
          { { 36, QColor(Qt::yellow) } }, false },
        { "without the pad sampler panel no pads", &onPads, {}, false, {}, {}, false },
        { "a pattern not on the pad sampler", &noPads, {}, true, {}, {}, false },
        { "samples alone label without named keys", &withSamples, slotKeys, true,
          { { 60, QStringLiteral("slot50.take") } }, { { 60, palette[2] } }, false },
        { "no clip", nullptr, slotKeys, true, {}, {}, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The caller decides which instrument names apply, so they are passed only for a clip with
        // a plugin id. The null test has to come first because one case has no clip.
        const patterncolors::Labels got = patterncolors::keyLabels(
            c.clip, c.keys, c.clip && c.clip->pluginId > 0 ? names : QList<patterncolors::KeyName>(),
            c.withPads ? &pads : nullptr);
        EXPECT_EQ(got.names, c.names);
        EXPECT_EQ(got.colours, c.colours);
        EXPECT_EQ(got.namedKeys, c.namedKeys);
    }
    // The instrument's own colour shows where no sample covers its key.
    const patterncolors::Labels plain = patterncolors::keyLabels(&instrument, {}, names, nullptr);
    EXPECT_EQ(plain.colours.value(60), QColor(Qt::green));
    // A key without a colour of its own gets no entry at all, not an entry with an invalid colour.
    EXPECT_FALSE(plain.colours.contains(62));
}

TEST(PatternColors, TheWindowBuildsAnInstrumentsNoteNamesOnce)
{
    MainWindow w;
    int built = 0;
    // Counts its runs, and puts the id in the name so that the result shows which instrument was
    // asked for.
    w.noteNamesBuilder = [&built](int id) {
        ++built;
        return QList<patterncolors::KeyName> { { 36, QStringLiteral("Id %1").arg(id), QColor() } };
    };
    // Id 0 means no instrument: the answer is empty and the builder must not run, or the count at
    // the end would be 2.
    EXPECT_TRUE(w.instrumentNoteNames(0).isEmpty());
    EXPECT_EQ(w.instrumentNoteNames(5).value(0).name, QStringLiteral("Id 5"));
    EXPECT_EQ(w.instrumentNoteNames(5).size(), 1);
    // Of the three calls only the first one for id 5 builds. The second is answered from the names
    // kept for that id.
    EXPECT_EQ(built, 1);
}

TEST(PatternColors, TheRollsKeyboardWidensForAnInstrumentsNamedKeys)
{
    MainWindow w;
    ASSERT_TRUE(w.pianoRollView);
    // Set before any clip with plugin 7 is shown. The window keeps the names it has built for an
    // id, so a builder installed later might not be asked.
    w.noteNamesBuilder = [](int id) {
        if (id != 7)
            return QList<patterncolors::KeyName>();
        return QList<patterncolors::KeyName> { { 36, QStringLiteral("Kick"), QColor(Qt::red) },
                                               { 38, QStringLiteral("Snare"), QColor() } };
    };
    w.refreshPatternColors(); // nothing shown yet
    EXPECT_EQ(w.pianoRollView->keyboardWidth, 78);

    morvellan::ClipData* clip = patternclips::addMidiPatternClip(w, 0, 0.0, false);
    ASSERT_TRUE(clip);
    // Writing the field notifies nobody, so the test calls refreshPatternColors itself after the
    // clip is shown.
    clip->pluginId = 7;
    w.showClipInRoll(clip);
    ASSERT_EQ(w.pianoRollView->clip, clip);
    w.refreshPatternColors();
    // Key 38 has no colour and is highlighted all the same: the highlight follows the names, not
    // the colours.
    EXPECT_EQ(w.pianoRollView->keyboard->highlightedKeys(), (QSet<int> { 36, 38 }));
    EXPECT_EQ(w.pianoRollView->keyboardWidth, 174);

    clip->pluginId = 0; // no instrument, no pads: plain keys again
    w.refreshPatternColors();
    EXPECT_TRUE(w.pianoRollView->keyboard->highlightedKeys().isEmpty());
    EXPECT_EQ(w.pianoRollView->keyboardWidth, 78);
}

// Unlike the test before, this one never calls refreshPatternColors. The instrument changes while
// the pattern is already in the roll, and the window's regular tick has to notice it.
TEST(PatternColors, TheUpdateFollowsTheShownPatternsInstrument)
{
    MainWindow w;
    w.noteNamesBuilder = [](int id) {
        return id == 7 ? QList<patterncolors::KeyName> { { 36, QStringLiteral("Kick"), QColor() } }
                       : QList<patterncolors::KeyName>();
    };
    morvellan::ClipData* clip = patternclips::addMidiPatternClip(w, 0, 0.0, false);
    ASSERT_TRUE(clip);
    w.showClipInRoll(clip);
    clip->pluginId = 7;
    w.tickRecording();
    EXPECT_EQ(w.pianoRollView->keyboard->highlightedKeys(), (QSet<int> { 36 }));
    // Taking the instrument away must be noticed as well, so that no highlight of the old one
    // remains.
    clip->pluginId = 0;
    w.tickRecording();
    EXPECT_TRUE(w.pianoRollView->keyboard->highlightedKeys().isEmpty());
}

TEST(PianoRollReveal, TheStepAndTheNoteComeIntoViewOnTheNextTurn)
{
    MainWindow w;
    morvellan::ClipData* clip = patternclips::addMidiPatternClip(w, 0, 0.0, false);
    ASSERT_TRUE(clip);
    // 512 steps over 128 beats are 4 steps per beat, long enough for the grid to be wider than the
    // 1400 pixel window.
    clip->patternSteps = 512;
    clip->patternBeats = 128.0;
    w.resize(1400, 900);
    w.show();
    w.showPianoRollWorkspace(false);
    w.showClipInRoll(clip);
    PianoRollView* roll = w.pianoRollView;
    roll->grid->setLengthSteps(512);
    // The scroll bars get their ranges only when the shown window has been laid out, which happens
    // in the event loop.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    ASSERT_TRUE(roll->isVisible());
    QScrollBar* h = roll->gridArea->horizontalScrollBar();
    QScrollBar* v = roll->gridArea->verticalScrollBar();
    // Without a scroll range the bar would stay at 0 whatever revealAt did, and the checks below
    // would say nothing about it.
    ASSERT_GT(h->maximum(), 0);
    h->setValue(0);
    v->setValue(0);
    const double step = 400.0;
    const int note = 12;
    roll->revealAt(step, note);
    // revealAt only queues the scrolling. The position must be unchanged until events are
    // processed.
    EXPECT_EQ(h->value(), 0) << "not before the next turn";
    QCoreApplication::processEvents();
    const int x = int(step * roll->grid->pixelsPerStep());
    // Rows count down from note 127 at the top, so note 12 lies 127 - 12 = 115 rows below it. The
    // checks take the left edge of the step and the top edge of the row.
    const int y = int((127 - note) * roll->grid->rowHeight());
    const QWidget* port = roll->gridArea->viewport();
    EXPECT_TRUE(x >= h->value() && x <= h->value() + port->width()) << x << " " << h->value();
    EXPECT_TRUE(y >= v->value() && y <= v->value() + port->height()) << y << " " << v->value();
}

TEST(RenderLaneFilters, StripRendersPublishOnlyTheirLanesAndPutTheFilterBack)
{
    MainWindow w;
    // Adds a lane with one clip and one point and returns its lane id, which is above 0 on
    // success. Only plugin parameter lanes get a plugin and parameter index; the others keep 0 and
    // -1.
    auto add = [&](int kind, int track) {
        Automation::Lane l;
        l.name = QStringLiteral("Lane %1 %2").arg(kind).arg(track);
        l.target.kind = kind;
        l.target.trackIndex = track;
        l.target.pluginId = kind == Automation::PluginParam ? 5 : 0;
        l.target.paramIndex = kind == Automation::PluginParam ? 1 : -1;
        l.parentTrack = track;
        Automation::Clip c;
        c.startSeconds = 0.0;
        c.durationSeconds = 4.0;
        c.points.append({ 0.0, 0.5, 0.0, 0, 0.0, 0.0 });
        l.clips.append(c);
        return w.timeline->addAutomationLane(l);
    };
    const int vol2 = add(Automation::TrackVolume, 2), vol3 = add(Automation::TrackVolume, 3);
    const int param2 = add(Automation::PluginParam, 2), solo3 = add(Automation::TrackSolo, 3);
    ASSERT_TRUE(vol2 > 0 && vol3 > 0 && param2 > 0 && solo3 > 0);
    int runs = 0;
    QList<int> passed;
    patternbounce::StripRender asked;
    // Stands in for the engine. It evaluates the lane filter while the render is under way, the
    // only time the strip filter is installed, and records the ids let through in timeline order.
    // An unset filter lets every lane through.
    w.stripRenderer = [&](const patternbounce::StripRender& r) {
        ++runs;
        asked = r;
        passed.clear();
        for (const Automation::Lane& lane : std::as_const(w.timeline->automationLanes))
            if (!w.timeline->automationLaneFilter || w.timeline->automationLaneFilter(lane))
                passed.append(lane.laneId);
        patternbounce::CaptureResult out;
        out.ok = true;
        // One byte for each requested track, so the result matches the number of strips asked for.
        out.written = QByteArray(r.tracks.size(), '\1');
        return out;
    };
    const QString file = QStringLiteral("/tmp/strip.wav");
    EXPECT_FALSE(w.renderStripPreFader(2, QStringLiteral("Bass"), QString(), file, false).ok);
    EXPECT_EQ(runs, 0) << "an empty song renders nothing";

    // Any clip gives the song a length, which is what the refused render above lacked.
    ASSERT_TRUE(patternclips::addMidiPatternClip(w, 0, 0.0, false));
    const patternbounce::Result one = w.renderStripPreFader(2, QStringLiteral("Bass"), QString(), file, false);
    EXPECT_TRUE(one.ok);
    EXPECT_EQ(one.path, file);
    // The volume lane of strip 2 is left out because the render is taken before that fader. The
    // solo lane is out too, though it belongs to track 3. The volume of track 3 and the plugin
    // parameter stay.
    EXPECT_EQ(passed, (QList<int> { vol3, param2 }));
    EXPECT_EQ(asked.tracks, (QList<int> { 2 }));
    EXPECT_GT(asked.lengthSeconds, 0.0);
    // No filter was set before the render, so none may be left behind.
    EXPECT_FALSE(w.timeline->automationLaneFilter);

    const patternbounce::CaptureResult both
        = w.renderStripsPreFaderTogether({ 2, 3 }, { QStringLiteral("Bass"), QStringLiteral("Keys") }, QString());
    EXPECT_TRUE(both.ok);
    // Rendered together, the strips keep their own volume lanes, so vol2 is back in. Only the solo
    // lane is still held out.
    EXPECT_EQ(passed, (QList<int> { vol2, vol3, param2 }));
    EXPECT_TRUE(asked.together);
    EXPECT_EQ(asked.title, QStringLiteral("2 tracks"));
    EXPECT_FALSE(w.timeline->automationLaneFilter);

    // The window's own filter holds during the render and is back after it.
    w.timeline->automationLaneFilter = [vol3](const Automation::Lane& l) { return l.laneId != vol3; };
    w.renderStripPreFader(2, QStringLiteral("Bass"), QString(), file, false);
    // A lane has to pass both filters: the window's own removes vol3, the strip's removes vol2 and
    // solo3, and param2 is left.
    EXPECT_EQ(passed, (QList<int> { param2 }));
    ASSERT_TRUE(w.timeline->automationLaneFilter);
    // std::function objects cannot be compared, so the restored filter is recognised by its
    // behaviour: it still rejects vol3.
    EXPECT_FALSE(w.timeline->automationLaneFilter(*w.timeline->laneForId(vol3)));

    w.stripRenderer = nullptr;
    const patternbounce::Result refused = w.renderStripPreFader(2, QStringLiteral("Bass"), QString(), file, false);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, QStringLiteral("The engine refused to start the render."));
    EXPECT_TRUE(refused.path.isEmpty());
}

TEST(RenderLaneFilters, StripLanesAndProjectLanesStayOut)
{
    // Sets just the kind and the track, which is enough to decide every case below.
    auto lane = [](int kind, int track) {
        Automation::Lane l;
        l.target.kind = kind;
        l.target.trackIndex = track;
        return l;
    };
    const renderlanes::Filter one = renderlanes::singleStrip(2);
    // Takes no track numbers: the filter for a joint render judges these lanes by kind alone.
    const renderlanes::Filter together = renderlanes::stripsTogether();
    struct Case {
        int kind;
        int track;
        bool inSingle;
        bool inTogether;
    };
    // The single filter drops volume, pan, mute, width and send level on its own track 2, while
    // volume and send level on track 3 pass. The joint filter lets all of these through. Solo and
    // master volume fail both filters, and plugin parameters and tempo pass both.
    const Case cases[] {
        { Automation::TrackVolume, 2, false, true }, { Automation::TrackVolume, 3, true, true },
        { Automation::TrackPan, 2, false, true },    { Automation::TrackMute, 2, false, true },
        { Automation::TrackWidth, 2, false, true },  { renderlanes::kSendLevel, 2, false, true },
        { renderlanes::kSendLevel, 3, true, true },  { Automation::PluginParam, 2, true, true },
        { Automation::TrackSolo, 2, false, false },  { Automation::TrackSolo, 3, false, false },
        { Automation::MasterVolume, Automation::kGlobalTrackIndex, false, false },
        { Automation::Tempo, Automation::kGlobalTrackIndex, true, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " track " << c.track);
        EXPECT_EQ(one(lane(c.kind, c.track)), c.inSingle);
        EXPECT_EQ(together(lane(c.kind, c.track)), c.inTogether);
    }
}

} // namespace
