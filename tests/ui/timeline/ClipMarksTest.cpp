// What a clip item draws over its content: the effect regions of a pattern and
// the flag under the pointer, the bar of a comp clip, the level ranges on the
// sample line, the waveform held in place during a trim drag, icons, the
// remembered end caps and names, and the switch that keeps sample jobs off.
#include "ClipPaintSupport.h"
#include "TimelineTestSupport.h"

#include "ui/pianoroll/PatternFxRegions.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemePalette.h"
#include "ui/timeline/ClipItem.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStyleOptionGraphicsItem>

#include <gtest/gtest.h>

#include <cmath>

using tltest::buffer;
using tltest::ClipStyle;
using tltest::colourDistance;
using tltest::Fixture;
using tltest::paintItem;
using tltest::renderViewport;

// Two regions are laid on a 64-step pattern, one closed and one open, and checked three ways: by
// the count in the item's trace, by pixels in the painted image, and by asking the item what lies
// under a point.
TEST(ClipMarks, EffectRegionsDrawTheirFlagsAndTheFlagUnderThePointerIsFound)
{
    Fixture f;
    f.view->setSolidClips(false);
    morvellan::ClipData* clip = f.add(0, 8.0, 0, 1, QStringLiteral("pattern"));
    // The 64 steps fill the 8 s, so a step lasts 0.125 s. The step-to-pixel checks below rest on
    // this ratio, so the length and the step count have to change together.
    clip->patternSteps = 64; // 8 s at 120 BPM
    PatternFxRegions::setRegions(clip->midiEvents, 700, { { 700, 0, 16, 127 } });
    // An end of -1 leaves the region open, so it runs from step 32 to the end of the clip. Region
    // 700 closes at step 16, which leaves steps 16 to 32 bare between the two.
    PatternFxRegions::setRegions(clip->midiEvents, 701, { { 701, 32, -1, 127 } });
    ClipItem* item = f.view->clipItemForId(1);
    const QRectF R = item->clipRect();
    const double spp = f.view->secondsPerPixel();
    // Content starts 2 px inside the item, so step 0 lies at x = 2 and not at the item's edge.
    EXPECT_NEAR(item->stepX(0), 2.0, 1e-9);
    EXPECT_NEAR(item->stepX(16) - item->stepX(0), 2.0 / spp, 1e-6); // 16 steps = 2 s
    const QImage img = paintItem(item);
    EXPECT_EQ(item->trace.effectFlags, 2);
    const QColor notes = item->patternNoteColor();
    const double x32 = item->stepX(32);
    EXPECT_LT(colourDistance(img.pixelColor(int(x32) + 3, int(R.top()) + 1), notes), 30);
    // The line runs on from an open start to the clip's end; a closed region stops at its end.
    EXPECT_LT(colourDistance(img.pixelColor(int(R.right()) - 2, int(R.top()) + 1), notes), 30);
    // Step 24 lies in the gap between the closed region's end at 16 and the open one's start at
    // 32, so the top row must not have the note colour there.
    EXPECT_GT(colourDistance(img.pixelColor(int(item->stepX(24)), int(R.top()) + 1), notes), 30);

    // A hit returns the id the region was set under, and 0 stands for no flag, so the ids used
    // here must not be 0.
    EXPECT_EQ(item->effectFlagAt(QPointF(item->stepX(0) + 3, R.top() + 3)), 700);
    EXPECT_EQ(item->effectFlagAt(QPointF(x32 + 6, R.top() + 2)), 701);
    EXPECT_EQ(item->effectFlagAt(QPointF(x32 + 8, R.top() + 2)), 0);  // past the flag's 7 px
    EXPECT_EQ(item->effectFlagAt(QPointF(x32 + 3, R.center().y())), 0); // below it
    // A start scrolled off by the pattern's offset has no flag.
    clip->patternOffsetSteps = 4;
    // With an offset of 4 the region that starts at step 0 begins left of the clip. Its flag must
    // not be pinned to the left edge, where this point lies. Region 701 still starts inside, which
    // leaves the one flag counted below.
    EXPECT_EQ(item->effectFlagAt(QPointF(2 + 3, R.top() + 3)), 0);
    paintItem(item);
    EXPECT_EQ(item->trace.effectFlags, 1);
    // Audio clips have none.
    morvellan::ClipData* audio = f.add(10, 8.0, 1, 2);
    // The audio clip gets the very same events, so the 0 comes from the kind of clip and not from
    // an empty list.
    audio->midiEvents = clip->midiEvents;
    EXPECT_EQ(f.view->clipItemForId(2)->effectFlagAt(QPointF(5, R.top() + 3)), 0);
}

TEST(ClipMarks, ACompClipHasItsBarAlongTheBottom)
{
    Fixture f;
    f.setTakeLanes(3, { 1 });
    f.add(0.0, 4.0, 1, 5);
    f.view->setCompRanges(0, { { 0.0, 2.0, 1 } });
    // The view makes the comp clip itself from the ranges, so the test has no id for it and has to
    // search the items.
    ClipItem* comp = nullptr;
    for (ClipItem* item : f.view->clipItems())
        if (f.view->isCompClip(item->clip))
            comp = item;
    ASSERT_NE(comp, nullptr);
    comp->resync();
    const QImage img = paintItem(comp);
    EXPECT_TRUE(comp->trace.compBar);
    // The bar reaches the last pixel row, and the match is exact: a blended or antialiased bottom
    // edge would fail here.
    EXPECT_EQ(img.pixelColor(img.width() / 2, img.height() - 1), currentPalette()[PaletteRole::accent]);
    // The source clip on the take lane is painted as well, to show that the bar belongs to the
    // comp clip and not to whatever lies in its range.
    paintItem(f.view->clipItemForId(5));
    EXPECT_FALSE(f.view->clipItemForId(5)->trace.compBar);
}

TEST(ClipMarks, TheSampleLineAndTheEnvelopeCarryTheLevelRanges)
{
    Fixture f;
    f.view->setSolidClips(false);
    f.view->setTrackColour(0, QColor(40, 160, 90));
    const double spp = f.view->secondsPerPixel();
    const double L = 2100 * spp; // wider than its 2000 frames: the sample line alone
    morvellan::ClipData* clip = f.add(0, L, 0, 1);
    clip->channels = 1;
    // Every frame has the same value, so the waveform is a flat line at a known height and a
    // change of gain shows as a change of row.
    clip->playingAudio = buffer(std::vector<std::int16_t>(2000, 16000));
    ClipItem* item = f.view->clipItemForId(1);
    const QRectF R = item->clipRect();
    // The waveform area leaves 2 px free at the top and the bottom. A sample of 16000 is 0.488 of
    // full scale, and times 0.40 that puts the line about 0.195 of the area's height above the
    // middle.
    const double a = R.height() - 4, mid = R.top() + 2 + a / 2;
    const int y = int(std::lround(mid - 16000.0 / 32767.0 * 0.40 * a));
    // The line counts as present when a pixel within one row of y differs clearly from the track
    // colour set above. The spare row on each side absorbs rounding and antialiasing.
    auto lineAt = [&](const QImage& img, int x) {
        int most = 0;
        for (int dy = -1; dy <= 1; ++dy)
            most = std::max(most, colourDistance(img.pixelColor(x, y + dy), QColor(40, 160, 90)));
        return most > 60;
    };
    const QImage plain = paintItem(item);
    ASSERT_TRUE(item->trace.vector);
    EXPECT_FALSE(item->trace.levelGain);
    EXPECT_TRUE(lineAt(plain, 500));
    EXPECT_TRUE(lineAt(plain, 1600));

    // Silence over the second half: the line drops to the middle there.
    cliplevel::Level quiet;
    // The clip is 2100 px wide, so the range starts at about x = 1050. The probe at 500 lies well
    // before it and the one at 1600 well inside it.
    quiet.start = L / 2;
    quiet.end = L;
    quiet.gain = -100;
    clip->levels = { quiet };
    const QImage gained = paintItem(item);
    EXPECT_TRUE(item->trace.levelGain);
    EXPECT_TRUE(lineAt(gained, 500));
    EXPECT_FALSE(lineAt(gained, 1600));

    // The envelope takes the same gain.
    item->ensureEnvelope(item->envelopeColumns());
    const EnvelopeColumns& env = item->envelope();
    ASSERT_TRUE(env.isValid());
    // Unchanged, the peak would be about 0.488, so 0.4 leaves some slack. The quarter and
    // three-quarter columns keep clear of the step in gain at the middle.
    EXPECT_GT(env.peak[std::size_t(env.count / 4)], 0.4f);
    EXPECT_LT(env.peak[std::size_t(env.count * 3 / 4)], 0.01f);
}

// The clip is painted before the drag and again while it is still going on, and the two images are
// compared in columns that show the same piece of source. Each edge gets a fixture of its own, so
// the second drag starts from an untrimmed clip.
TEST(ClipMarks, ATrimDragKeepsTheWaveformWhereTheSourceIs)
{
    for (const char* edge : { "right", "left" }) {
        SCOPED_TRACE(edge);
        Fixture f;
        f.view->setSolidClips(false);
        const double spp = f.view->secondsPerPixel();
        morvellan::ClipData* clip = f.add(1.0, 2100 * spp, 0, 1);
        clip->channels = 1;
        // Truncating the rate makes the 2000 frames last slightly longer than the clip. A clip of
        // 21 s, for example, would give 95 frames a second and a source of about 21.05 s. The
        // lower bound of 1 keeps a very long clip from getting a rate of 0.
        clip->sampleRate = std::max(1, int(2000 / clip->clipLengthSeconds)); // the source outlasts the clip
        std::vector<std::int16_t> s(2000);
        // The two sines have periods of about 90 and 483 frames. A single short period could line
        // up with itself after a shift and hide a displaced waveform. The sum peaks below 18000,
        // well inside 16 bits.
        for (std::size_t i = 0; i < s.size(); ++i)
            s[i] = std::int16_t(12000 * std::sin(double(i) * 0.07) + 6000 * std::sin(double(i) * 0.013));
        clip->playingAudio = buffer(s);
        ClipItem* item = f.view->clipItemForId(1);
        item->resync();
        const QImage before = paintItem(item);
        ASSERT_TRUE(item->trace.vector);
        const bool left = QByteArrayView(edge) == "left";
        item->beginEdgeDrag(QString::fromLatin1(edge), false, item->scenePos().x());
        // Both signs shorten the clip: the left edge moves 100 px to the right, or the right edge
        // 100 px to the left. Either way 2100 px become 2000.
        item->applyEdgeDrag((left ? 100 : -100) * spp, false);
        item->resync();
        ASSERT_NEAR(item->clipRect().width(), 2000, 1e-6);
        const QImage during = paintItem(item);
        EXPECT_TRUE(item->trace.trim);
        EXPECT_TRUE(item->trace.vector);
        // Column for column, what stays of the clip shows what it showed at the press.
        const int shift = left ? 100 : 0;
        int same = 0, columns = 0;
        // The samples stay 200 px away from both ends of the trimmed clip. The last one is x =
        // 1791, and with the shift added it is still inside the 2100 px image.
        for (int x = 200; x < 1800; x += 37, ++columns) {
            bool equal = true;
            for (int yy = 0; yy < during.height(); ++yy)
                equal = equal && colourDistance(during.pixelColor(x, yy), before.pixelColor(x + shift, yy)) <= 12;
            same += equal;
        }
        EXPECT_EQ(same, columns);
        item->finishEdgeDrag(false);
    }
}

// At 30 px there is no room for these long names, so the trace must report the icon, and for the
// pattern an empty name as well.
TEST(ClipMarks, NarrowPatternClipsShowTheirIconAndAudioClipsTheWave)
{
    Fixture f;
    f.view->setSolidClips(true);
    morvellan::ClipData* notes = f.add(0, 30 * f.view->secondsPerPixel(), 0, 1, QStringLiteral("pattern"));
    notes->name = QStringLiteral("A long pattern name");
    morvellan::Note n;
    n.note = 60;
    notes->midiNotes.append(n);
    paintItem(f.view->clipItemForId(1));
    EXPECT_TRUE(f.view->clipItemForId(1)->trace.icon);
    EXPECT_TRUE(f.view->clipItemForId(1)->trace.name.isEmpty());

    morvellan::ClipData* audio = f.add(0, 30 * f.view->secondsPerPixel(), 1, 2);
    audio->name = QStringLiteral("A long audio name");
    paintItem(f.view->clipItemForId(2));
    EXPECT_TRUE(f.view->clipItemForId(2)->trace.icon);
}

TEST(ClipMarks, CapsAndNamesAreKeptUntilWhatTheyShowChanges)
{
    // The style object is declared before the fixture, so it is in place when the view is built
    // and is destroyed only after the view.
    ClipStyle banded(1);
    Fixture f;
    f.view->setSolidClips(true);
    f.view->setTrackColour(0, QColor(200, 60, 60));
    f.add(0, 4.0, 0, 1);
    ClipItem* item = f.view->clipItemForId(1);
    paintItem(item);
    // The first paint fills whatever is kept. Its counts are the baseline, so the checks below
    // measure only what later paints add.
    const int caps = item->capRequests, names = item->namePictureBuilds;
    paintItem(item);
    EXPECT_EQ(item->capRequests, caps);
    EXPECT_EQ(item->namePictureBuilds, names);
    // A selection change asks for the other caps; back again, the name of each state is kept.
    item->setSelected(true);
    paintItem(item);
    EXPECT_EQ(item->capRequests, caps + 1);
    const int selectedNames = item->namePictureBuilds;
    item->setSelected(false);
    paintItem(item);
    item->setSelected(true);
    paintItem(item);
    EXPECT_EQ(item->namePictureBuilds, selectedNames);
    // The two kinds of picture are kept differently. Each of the three selection changes costs one
    // cap request, giving caps + 3, while going back to a state already painted builds no new
    // name.
    EXPECT_EQ(item->capRequests, caps + 3);
    // Another colour asks again.
    f.view->setTrackColour(0, QColor(60, 60, 200));
    paintItem(item);
    EXPECT_EQ(item->capRequests, caps + 4);
}

TEST(ClipMarks, TheLabelFadeRepaintsTheNeedsBadgeToo)
{
    Fixture f;
    morvellan::ClipData* waiting = f.add(0, 8.0, 0, 1, QStringLiteral("pattern"));
    waiting->isMuted = waiting->mutedUntilInstrument = true;
    waiting->waitsFor = QStringLiteral("Poly");
    ClipItem* item = f.view->clipItemForId(1);
    paintItem(item);
    const QRectF R = item->clipRect();
    EXPECT_EQ(item->trace.needs, QStringLiteral("Needs Poly"));
    // The badge sits at the bottom left and the name at the top left. The label's rectangle must
    // hold both points, or a repaint limited to it would leave one of them at its old opacity.
    EXPECT_TRUE(item->labelRect.contains(QPointF(R.left() + 6, R.bottom() - 5)));
    EXPECT_TRUE(item->labelRect.contains(QPointF(R.left() + 8, R.top() + 6)));
}

TEST(ClipMarks, NoSampleJobStartsWhenTheEnvironmentSaysSo)
{
    // The child gets the variable set to 1, so it skips this branch and runs the checks below.
    // Without that it would start a child of its own, and so on.
    if (qEnvironmentVariableIntValue("MORVELLAN_NO_SAMPLE_ENVELOPE") == 0) {
        // The switch is read once per process: this case runs again in a process of its own.
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MORVELLAN_NO_SAMPLE_ENVELOPE"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    { QStringLiteral("--gtest_filter=ClipMarks.NoSampleJobStartsWhenTheEnvironmentSaysSo") });
        ASSERT_TRUE(child.waitForFinished(60000));
        const QByteArray out = child.readAllStandardOutput();
        EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
        // The exit code alone is not enough, because a filter that matches no test can also end
        // with 0. The summary line proves that the case really ran, so renaming the test means
        // changing the filter too.
        EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
        return;
    }
    // The clip is a local that the item refers to by pointer. It is declared before the view so
    // that it outlives it.
    morvellan::ClipData clip;
    clip.id = 9;
    clip.clipLengthSeconds = 60.0;
    clip.channels = 1;
    clip.playingAudio = buffer(std::vector<std::int16_t>(48000 * 60, 1000));
    TimelineView view;
    view.resize(800, 400);
    ClipItem* item = view.addClipItem(&clip, false);
    view.setZoomPercent(800); // wider than its peaks: without the switch the samples are asked for
    item->resync();
    item->ensureEnvelope(item->envelopeColumns());
    EXPECT_FALSE(item->sampleJobPending());
    EXPECT_TRUE(item->envelope().isValid()); // the quick fill stays
    view.takeClips();
}

TEST(ClipMarks, ResizesCutTheClipPeaksFromTheFilePeaks)
{
    Fixture f;
    morvellan::ClipData* clip = f.add(0, 3.0, 0, 1);
    clip->channels = 1;
    // Ten seconds of source give 1000 peaks for the whole file, and a time in seconds times 100 is
    // an index into them.
    clip->sampleRate = 25600; // 100 peaks of 256 frames a second
    std::vector<std::int16_t> s(25600 * 10);
    // Each block of 256 frames holds one value, 30 above the block before, so a slice that is off
    // by one peak or runs the wrong way cannot pass. The last block reaches 29970, which still
    // fits 16 bits.
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = std::int16_t((i / 256) * 30);
    clip->sourceAudio = buffer(s);
    clip->sourceWindowStartSeconds = 2.0;
    ClipItem* item = f.view->clipItemForId(1);
    const std::vector<float> file = *item->filePeaks();
    ASSERT_EQ(file.size(), 1000u);
    for (bool reversed : { false, true }) {
        SCOPED_TRACE(reversed);
        clip->reversed = reversed;
        item->rewindowPeaks();
        ASSERT_TRUE(item->clipPeaks);
        // The window starts at 2 s and the clip lasts 3 s, which gives peaks 200 to 499. Reversing
        // flips the order inside that same window; it does not take a window counted from the
        // other end of the file.
        std::vector<float> slice(file.begin() + 200, file.begin() + 500);
        if (reversed)
            std::reverse(slice.begin(), slice.end());
        EXPECT_EQ(*item->clipPeaks, slice);
    }
    // Stretched twice as long: the window's peaks drawn out over the clip.
    clip->reversed = false;
    clip->timeStretchRatio = 2.0;
    clip->clipLengthSeconds = 6.0;
    item->rewindowPeaks();
    ASSERT_TRUE(item->clipPeaks);
    // Six seconds at 100 peaks a second make 600, though the stretched window still covers only
    // 300 file peaks. The ends must therefore stay on peaks 200 and 499.
    EXPECT_EQ(item->clipPeaks->size(), 600u);
    EXPECT_NEAR(item->clipPeaks->front(), file[200], 1e-6);
    EXPECT_NEAR(item->clipPeaks->back(), file[499], 0.01);
}

TEST(ClipMarks, OnlyOverlapsWiderThanTwoPixelsAreHatched)
{
    struct Case { double px; int ranges; };
    for (const Case c : { Case { 1.5, 0 }, Case { 2.5, 1 } }) {
        SCOPED_TRACE(c.px);
        Fixture f;
        const double spp = f.view->secondsPerPixel();
        f.add(0, 100 * spp, 0, 1);
        // The second clip starts c.px before the first one ends: with 1.5 it starts at 98.5 px and
        // overlaps up to 100 px. Both clips are checked, since each keeps its own list of
        // overlaps.
        f.add((100 - c.px) * spp, 100 * spp, 0, 2);
        for (int id : { 1, 2 }) {
            ClipItem* item = f.view->clipItemForId(id);
            paintItem(item);
            EXPECT_EQ(item->overlaps.size(), c.ranges) << id;
        }
    }
}

// The scene is saved at both pixel ratios to be looked at. The checks cover only that the files
// were written and which marks were drawn, not how they look.
TEST(ClipMarks, PictureOfNarrowClipsRegionsAndAComp)
{
    for (double ratio : { 1.0, 2.0 }) {
        Fixture f;
        f.view->setSolidClips(true);
        f.setTakeLanes(5, { 4 });
        f.view->resize(520, 300);
        f.view->setTrackHeight(48);
        const QColor colours[] = { QColor(64, 150, 230), QColor(230, 190, 40), QColor(200, 80, 160), QColor(90, 200, 120),
                                   QColor(230, 120, 60) };
        for (int t = 0; t < 5; ++t)
            f.view->setTrackColour(t, colours[t]);
        const double spp = f.view->secondsPerPixel();
        // Three clips of 30 px stand 40 px apart on one track, so their icons can be compared side
        // by side with a 10 px gap between them.
        morvellan::ClipData* notes = f.add(0.1, 30 * spp, 2, 1, QStringLiteral("pattern"));
        notes->name = QStringLiteral("Chords in a long name");
        morvellan::Note n;
        n.note = 60;
        notes->midiNotes.append(n);
        morvellan::ClipData* steps = f.add(0.1 + 40 * spp, 30 * spp, 2, 2, QStringLiteral("pattern"));
        steps->name = QStringLiteral("Drums in a long name");
        morvellan::PatternStepLane lane;
        lane.steps.resize(16);
        lane.steps[0].on = lane.steps[8].on = true;
        steps->stepLanes.append(lane);
        morvellan::ClipData* audio = f.add(0.1 + 80 * spp, 30 * spp, 2, 3);
        audio->name = QStringLiteral("Vocal take in a long name");
        morvellan::ClipData* fx = f.add(0.1, 8.0, 1, 4, QStringLiteral("pattern"));
        fx->name = QStringLiteral("Arp with effects");
        fx->patternSteps = 64;
        for (int i = 0; i < 64; i += 3) {
            morvellan::Note m;
            m.note = 60 + i % 7;
            m.startStep = i;
            m.lengthSteps = 1;
            fx->midiNotes.append(m);
        }
        PatternFxRegions::setRegions(fx->midiEvents, 700, { { 700, 8, 24, 127 } });
        PatternFxRegions::setRegions(fx->midiEvents, 701, { { 701, 40, -1, 127 } });
        morvellan::ClipData* take = f.add(0.1, 6.0, 4, 5);
        take->name = QStringLiteral("Take 1");
        f.view->setCompRanges(0, { { 1.0, 4.0, 4 } });
        // The clips were filled in after they had been added, so each item is brought up to date
        // before the view is rendered.
        for (ClipItem* item : f.view->clipItems())
            item->resync();
        f.view->show();
        const QImage img = renderViewport(f.view.get(), ratio);
        // Saving does not create directories, so the artefacts directory must already exist or
        // this check fails.
        EXPECT_TRUE(img.save(QString(MORVELLAN_ARTEFACTS_DIR) + (ratio > 1 ? "/clip-marks@2x.png" : "/clip-marks.png")));
        EXPECT_TRUE(f.view->clipItemForId(1)->trace.icon);
        EXPECT_TRUE(f.view->clipItemForId(2)->trace.icon);
        EXPECT_TRUE(f.view->clipItemForId(3)->trace.icon);
        EXPECT_EQ(f.view->clipItemForId(4)->trace.effectFlags, 2);
    }
}
