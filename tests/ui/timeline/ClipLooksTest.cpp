// How a clip looks: colours and tones, fades, the level envelope and its
// sample job, shared end caps, the two paint passes with level of detail,
// labels and badges, sample edits and tempo detection; screenshots of the
// three looks and of a fade being bent.
#include "ClipPaintSupport.h"
#include "SoxTone.h"
#include "TimelineTestSupport.h"

#include "support/TestSandbox.h"
#include "ui/skin/SkinRuntime.h"
#include "ui/browser/BeatGrid.h"
#include "ui/pianoroll/PatternFxRegions.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemePalette.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/ClipLooks.h"
#include "ui/timeline/ClipSampleEdits.h"
#include "ui/timeline/ClipWaveform.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStyleOptionGraphicsItem>
#include <QThreadPool>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>

using tltest::buffer;
using tltest::ClipStyle;
using tltest::colourDistance;
using tltest::Fixture;
using tltest::paintItem;
using tltest::renderViewport;

namespace {

/** A stereo 48 kHz 220 Hz sine made by sox, decoded into the clip's playing audio. */
bool loadTone(morvellan::ClipData& clip, double seconds)
{
    // The tremolo swings the level 1.5 times a second at a depth of 85 percent, so the drawn
    // waveform rises and falls instead of being one even band.
    return tltest::loadSoxTone(clip, QStringLiteral("tone.wav"), 2, seconds, { "sine", "220", "tremolo", "1.5", "85" });
}

} // namespace

TEST(ClipColours, LightAndDarkTrackColoursTakeContentThatReads)
{
    struct Case { QColor track; bool light; bool darkContent; };
    const Case cases[] = {
        { QColor(255, 255, 0), true, true },   // pure yellow: a light body, a dark waveform
        { QColor(20, 30, 160), false, false }, // deep blue: near-white waveform
        { QColor(128, 128, 128), false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.track.name().toStdString());
        EXPECT_EQ(cliplook::isLightBody(c.track), c.light);
        const QColor wave = cliplook::solidLineColor(c.track);
        // A light body needs a nearly black line. The others get a nearly white one that may keep
        // a slight tint, hence the bound on saturation.
        if (c.darkContent) {
            EXPECT_LT(wave.valueF(), 0.2);
        } else {
            EXPECT_GT(wave.valueF(), 0.95);
            EXPECT_LT(wave.hsvSaturationF(), 0.3);
        }
    }
    // The solid body keeps the hue, a little more saturated and darker.
    const QColor body = cliplook::solidBodyColor(QColor::fromHsvF(0.5f, 0.5f, 1.0f));
    // From saturation 0.5 and value 1.0 the body comes out at 0.54 and 0.76, with the hue
    // unchanged.
    EXPECT_NEAR(body.hsvHueF(), 0.5, 0.01);
    EXPECT_NEAR(body.hsvSaturationF(), 0.54, 0.01);
    EXPECT_NEAR(body.valueF(), 0.76, 0.01);
}

TEST(ClipFades, SegmentsAndBendLabels)
{
    // The count is held between bounds: 600 px stops at 256 segments and 3 px still gets 2. In
    // between, 20 px gives 11.
    EXPECT_EQ(cliplook::fadeSegments(600), 256);
    EXPECT_EQ(cliplook::fadeSegments(3), 2);
    EXPECT_EQ(cliplook::fadeSegments(20), 11);
    // Percentages are rounded, with halves away from zero, so -0.125 reads -13%. Zero has a word
    // of its own, while 0.004 is not zero and reads +0%.
    const std::pair<double, const char*> labels[] = {
        { 0.0, "Straight" }, { 0.35, "+35%" }, { -0.2, "-20%" }, { 0.004, "+0%" }, { -0.125, "-13%" },
    };
    for (const auto& [bend, text] : labels)
        EXPECT_EQ(cliplook::bendLabel(bend), QString::fromLatin1(text)) << bend;
}

TEST(ClipFades, TheBendHandleNeedsTwentyFourPixelsOfFade)
{
    Fixture f;
    morvellan::ClipData* clip = f.add(0, 4.0);
    ClipItem* item = f.view->clipItemForId(clip->id);
    const double spp = f.view->secondsPerPixel();
    QPointF p;
    // Side 1 is the fade-in. At 23 px it has no bend handle; at 24 px the handle appears at half
    // the fade's width, x 12.
    clip->fadeInSeconds = 23 * spp;
    EXPECT_FALSE(item->bendHandlePoint(1, p));
    clip->fadeInSeconds = 24 * spp;
    ASSERT_TRUE(item->bendHandlePoint(1, p));
    EXPECT_NEAR(p.x(), 12.0, 1e-9);
    // A fade-in longer than the clip stops its handle inside the right edge.
    clip->fadeInSeconds = 100.0;
    EXPECT_DOUBLE_EQ(item->fadeHandleX(1, item->clipRect().width()), item->clipRect().width());
}

TEST(ClipFades, AFadeIsDrawnWithItsSegmentsAndTheDraggedBendShowsItsLabel)
{
    Fixture f;
    morvellan::ClipData* clip = f.add(0, 20.0);
    ClipItem* item = f.view->clipItemForId(clip->id);
    const double spp = f.view->secondsPerPixel();
    // The 20 s clip is 1000 px wide, so the 600 px fade-in fits and reaches the upper bound of
    // segments, while the 3 px fade-out gets the lower one.
    clip->fadeInSeconds = 600 * spp;
    clip->fadeOutSeconds = 3 * spp;
    clip->fadeInBend = -0.125;
    item->setSelected(true);
    // Set by hand to pose as a running drag of the fade-in's bend; the label is taken from that
    // fade's bend.
    item->bendDragging = 1;
    paintItem(item);
    // The trace is filled by the paint above, index 0 for the fade-in and 1 for the fade-out.
    EXPECT_EQ(item->trace.fadeSegments[0], 256);
    EXPECT_EQ(item->trace.fadeSegments[1], 2);
    EXPECT_EQ(item->trace.bendLabel, QStringLiteral("-13%"));
}

TEST(ClipEnvelope, ResolutionFollowsTheClipLength)
{
    // A short clip gets one column per frame, with 2 as the least. Long ones go by powers of two:
    // 8192 still serves 1048577 frames, which is 8192 times 128 plus 1, while 1048705, or 8193
    // times 128 plus 1, moves on to 16384.
    const std::pair<std::int64_t, int> cases[] = {
        { 1, 2 }, { 500, 500 }, { 1000000, 8192 }, { 1048577, 8192 }, { 1048705, 16384 }, { 3000000, 32768 },
    };
    for (const auto& [frames, columns] : cases)
        EXPECT_EQ(clipwave::envelopeColumns(frames), columns) << frames;
}

TEST(ClipEnvelope, ColumnsOfSamplesAndTheirFolding)
{
    // Stereo frames mixed per frame: (a + b) / 2.
    const std::vector<std::int16_t> s { 32767, 32767, -32767, -32767, 100, 300, 0, 0 };
    // Four frames fall into two columns. The first holds +1 and -1: both peak and dip are 1, as
    // they go by size without sign. The second holds (100 + 300) / 2 = 200 and 0, so its dip is 0.
    const EnvelopeColumns two = clipwave::sampleEnvelope(s, 2, 2);
    ASSERT_TRUE(two.isValid());
    EXPECT_FLOAT_EQ(two.peak[0], 1.0f);
    EXPECT_FLOAT_EQ(two.dip[0], 1.0f);
    EXPECT_NEAR(two.peak[1], 200.0 / 32767.0, 1e-6);
    EXPECT_FLOAT_EQ(two.dip[1], 0.0f);
    // One frame gives nothing.
    EXPECT_FALSE(clipwave::sampleEnvelope({ 5, 5 }, 2, 4).isValid());

    EnvelopeColumns wide;
    wide.count = 10;
    wide.peak.assign(10, 0.1f);
    wide.dip.assign(10, 0.1f);
    wide.rms.assign(10, 0.1f);
    // One loud column among ten. Folding to four must keep the loudest value, or a short hit would
    // vanish from the picture when zoomed out; a plain average would lose it.
    wide.peak[7] = 0.9f;
    EnvelopeColumns folded;
    folded.resampleFrom(wide, 4);
    ASSERT_TRUE(folded.isValid());
    EXPECT_FLOAT_EQ(*std::max_element(folded.peak.begin(), folded.peak.end()), 0.9f);
    EXPECT_NEAR(folded.rms[0], 0.1, 1e-6);
}

TEST(ClipEnvelope, KeysSeeTheLevelsAndTheSampledPoints)
{
    EXPECT_EQ(clipwave::levelHash({}), 0u);
    cliplevel::Level a;
    a.gain = -6;
    cliplevel::Level b = a;
    b.gain = -5;
    EXPECT_NE(clipwave::levelHash({ a }), clipwave::levelHash({ b }));
    std::vector<std::int16_t> s(1000, 0);
    const std::uint64_t quiet = clipwave::sampleFingerprint(s);
    // The fingerprint reads samples at intervals. Index 998 is not among them, so this change goes
    // unnoticed, while the one at 967 is seen.
    s[998] = 7; // between the sampled points
    EXPECT_EQ(clipwave::sampleFingerprint(s), quiet);
    s[967] = 7;
    EXPECT_NE(clipwave::sampleFingerprint(s), quiet);
    // An empty range still takes one FNV step, over the value 0, and so does not come out as 0.
    EXPECT_EQ(clipwave::sampledFingerprint({}), (0 ^ clipwave::kFnvBasis) * clipwave::kFnvPrime);

    // An item whose buffer is replaced by one of equal length that differs only between the
    // sampled points still gets a new key, and so a new picture.
    Fixture f;
    morvellan::ClipData* clip = f.add(0, 1.0, 0, 3);
    clip->channels = 1;
    std::vector<std::int16_t> before(1000, 0);
    clip->playingAudio = buffer(before);
    ClipItem* item = f.view->clipItemForId(3);
    const std::uint64_t key = item->envelopeKey();
    // While it lives, the new buffer cannot be given the same address, so the two stay distinct
    // objects for the comparison.
    const auto kept = clip->playingAudio; // the old buffer stays alive
    before[998] = 7;
    clip->playingAudio = buffer(before);
    // The fingerprints agree although the audio differs, which shows that the envelope key has to
    // rest on more than the fingerprint.
    EXPECT_EQ(item->sampleFingerprint(), clipwave::sampleFingerprint(kept.samples()));
    EXPECT_NE(item->envelopeKey(), key);
    // So does a reversed edit that keeps the same samples' fingerprint.
    const std::uint64_t edited = item->envelopeKey();
    // The flag alone changes nothing here; applySampleEdits brings the playing audio in line with
    // it, and the key has to follow.
    clip->reversed = true;
    item->applySampleEdits();
    EXPECT_NE(item->envelopeKey(), edited);
}

TEST(ClipEnvelope, RequestsAreHeldToTheirRangeAndAStaleJobIsDropped)
{
    Fixture f;
    morvellan::ClipData* clip = f.add(0, 1.0, 0, 5);
    clip->channels = 1;
    std::vector<std::int16_t> s(48000);
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = std::int16_t(10000 * std::sin(double(i) * 0.05));
    clip->playingAudio = buffer(s);
    ClipItem* item = f.view->clipItemForId(5);
    item->ensureEnvelope(1);
    // Requests are clamped to 2..32768 columns: 1 becomes 2 and 40000 becomes 32768.
    EXPECT_EQ(item->envelopeRequest(), 2);
    item->ensureEnvelope(40000);
    EXPECT_EQ(item->envelopeRequest(), 32768);

    // A result for other samples, or for another column count, is dropped and clears the pending flag.
    auto env = std::make_shared<EnvelopeColumns>(clipwave::sampleEnvelope(s, 1, item->envelopeColumns()));
    // The counter is shared by the whole program, so it is compared with its value before the
    // test's own results.
    const std::uint64_t applied = TimelineView::benchCounters().envApplied;
    // Flipping one bit makes the fingerprint belong to other samples. The result is dropped, but
    // the pending flag must still be cleared, or the item would go on waiting for a job that has
    // already ended.
    item->takeSampleEnvelope(env, item->sampleFingerprint() ^ 1, item->envelopeColumns());
    EXPECT_FALSE(item->sampleJobPending());
    item->takeSampleEnvelope(env, item->sampleFingerprint(), item->envelopeColumns() / 2);
    EXPECT_FALSE(item->envelopeFromSamples());
    EXPECT_EQ(TimelineView::benchCounters().envApplied, applied);
    // Samples and column count both match now, so the envelope is taken and counted once.
    item->takeSampleEnvelope(env, item->sampleFingerprint(), item->envelopeColumns());
    EXPECT_TRUE(item->envelopeFromSamples());
    EXPECT_EQ(TimelineView::benchCounters().envApplied, applied + 1);
}

TEST(ClipEnvelope, ASampleJobArrivesAndAViewDeletedMeanwhileIsLeftAlone)
{
    for (bool deleteView : { false, true }) {
        SCOPED_TRACE(deleteView);
        // Declared before the view, so it is destroyed after it and the item never points at a
        // dead clip.
        morvellan::ClipData clip;
        clip.id = 9;
        clip.clipLengthSeconds = 60.0;
        clip.channels = 1;
        clip.playingAudio = buffer(std::vector<std::int16_t>(48000 * 60, 1000));
        auto view = std::make_unique<TimelineView>();
        view->resize(800, 400);
        ClipItem* item = view->addClipItem(&clip, false);
        // Wider than its peaks: the samples are asked for.
        view->setZoomPercent(800);
        item->resync();
        item->ensureEnvelope(item->envelopeColumns());
        EXPECT_TRUE(item->sampleJobPending());
        if (deleteView) {
            // The view goes while the job may still be running. Waiting for the pool and then
            // handling events gives a late result its chance to arrive, and it must not touch the
            // deleted item.
            view.reset();
            QThreadPool::globalInstance()->waitForDone(20000);
            QCoreApplication::processEvents();
            continue;
        }
        QElapsedTimer t;
        t.start();
        // The result reaches the item through the event loop, so events have to be handled while
        // waiting. The time bound keeps a lost job from hanging the test.
        while (item->sampleJobPending() && t.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_FALSE(item->sampleJobPending());
        EXPECT_TRUE(item->envelopeFromSamples());
        view->takeClips();
    }
}

TEST(ClipEnvelope, RenderCompletionsInOneTurnMakeOneRelayout)
{
    Fixture f;
    f.add(0, 1.0, 0, 1);
    f.add(2, 1.0, 0, 2);
    // Made-up render keys, so that completions can be announced without rendering anything.
    f.view->clipItemForId(1)->renderKey = 77;
    f.view->clipItemForId(2)->renderKey = 78;
    int rerendered = 0;
    QObject::connect(f.view.get(), &TimelineView::clipsRerendered, [&] { ++rerendered; });
    const int before = f.view->renderRelayouts();
    f.view->onClipRendered(99); // matches no item: nothing at all
    EXPECT_EQ(rerendered, 0);
    f.view->onClipRendered(77);
    f.view->onClipRendered(78);
    // Each matching completion is signalled on its own, but the two share one relayout because the
    // event loop has not run between them.
    EXPECT_EQ(rerendered, 2);
    EXPECT_EQ(f.view->renderRelayouts(), before + 1);
    QCoreApplication::processEvents();
    // After the events are handled a new turn has begun, and the same key counts a relayout again.
    f.view->onClipRendered(77);
    EXPECT_EQ(f.view->renderRelayouts(), before + 2);
    QCoreApplication::processEvents();
}

TEST(ClipCaps, TheTableIsEmptiedOnlyWhenAMissFindsMoreThan512)
{
    cliplook::clearCaps();
    cliplook::BodyStyle style;
    style.hasEdge = true;
    style.edge = Qt::black;
    const qint64 flushes = cliplook::capStats().flushes;
    // 513 different fills are 513 misses. The last of them finds 512 entries, which is not yet
    // more than 512, so the table can hold 513 without a flush.
    for (int i = 0; i < 513; ++i) {
        style.fill = QColor::fromRgb(QRgb(0xff000000u | std::uint32_t(i)));
        cliplook::hostCap(style, 40, 1.0);
    }
    EXPECT_EQ(cliplook::capStats().size, 513);
    EXPECT_EQ(cliplook::capStats().flushes, flushes);
    // A fill the loop did not make, hence a miss. It finds 513 entries, empties the table and adds
    // itself, which leaves a size of 1.
    style.fill = QColor::fromRgb(0xff00ff00u);
    cliplook::hostCap(style, 40, 1.0);
    EXPECT_EQ(cliplook::capStats().flushes, flushes + 1);
    EXPECT_EQ(cliplook::capStats().size, 1);
    // A hit builds nothing.
    const qint64 builds = cliplook::capStats().builds;
    cliplook::hostCap(style, 40, 1.0);
    EXPECT_EQ(cliplook::capStats().builds, builds);
}

namespace {

/** A skin worn with data parts for the given slots only; taken off again at the end. */
struct WornClipSkin
{
    explicit WornClipSkin(std::initializer_list<int> parts)
    {
        skinparts::Runtime& r = skinparts::runtime();
        r.worn = true;
        // Raises the generation and clears the atlas, so that nothing built before this skin was
        // put on is used again.
        ++r.skinGeneration;
        for (int slot : parts)
            r.dataParts[std::size_t(slot)].present = true;
        cliplook::clearAtlas();
    }
    ~WornClipSkin()
    {
        skinparts::Runtime& r = skinparts::runtime();
        // Takes off these three slots whichever of them were put on. A test that wears another
        // slot has to add it here, or the part stays present for later tests.
        for (int slot : { 18, 19, 20 })
            r.dataParts[std::size_t(slot)].present = false;
        r.worn = false;
        r.cache.clear();
        // The byte count is kept apart from the cache, so it has to be reset together with it.
        r.cacheBytes = 0;
        cliplook::clearAtlas();
    }
};

} // namespace

TEST(ClipCaps, AClassicClipNeverAsksTheSkin)
{
    // Comes before the fixture, so the view is destroyed before the skin is taken off.
    WornClipSkin skin({ 18 });
    Fixture f;
    f.add(0, 2.0, 0, 1);
    ClipItem* item = f.view->clipItemForId(1);
    f.view->setSolidClips(false);
    // Counted before painting: the classic look must add no question to the skin and build no
    // atlas, while the solid look does both.
    const qint64 asks = cliplook::capStats().skinAsks;
    paintItem(item);
    EXPECT_EQ(cliplook::capStats().skinAsks, asks);
    EXPECT_EQ(item->atlas(), nullptr);
    f.view->setSolidClips(true);
    paintItem(item);
    EXPECT_GT(cliplook::capStats().skinAsks, asks);
    ASSERT_NE(item->atlas(), nullptr);
    EXPECT_TRUE(item->atlas()->skinned);
}

TEST(ClipCaps, ABarLineSkinnedAloneKeepsTheHostBodyWithRunsFromTheFacts)
{
    // Wears only the bar line part. The style has a bar line and so takes the skin path, but the
    // body still comes from the host.
    WornClipSkin skin({ 20 });
    cliplook::BodyStyle style;
    style.fill = QColor(90, 40, 160);
    style.band = QColor(50, 20, 100);
    style.bandHeight = 16;
    style.radius = 3;
    style.barLine = QColor(110, 60, 180);
    ASSERT_TRUE(cliplook::skinPathFor(style));
    const auto atlas = cliplook::atlasFor(style, { false, false, false, QColor(120, 60, 200) }, 46, 1.0);
    ASSERT_TRUE(atlas);
    EXPECT_FALSE(atlas->skinned);
    ASSERT_TRUE(atlas->middleIsRuns);
    // The middle is described by two plain stretches of colour: the band from 0 to 16 and the fill
    // from 16 down to the height of 46.
    ASSERT_EQ(atlas->middleRuns.size(), 2);
    EXPECT_EQ(atlas->middleRuns[0].to, 16.0);
    EXPECT_EQ(atlas->middleRuns[0].colour, style.band);
    EXPECT_EQ(atlas->middleRuns[1].from, 16.0);
    EXPECT_EQ(atlas->middleRuns[1].to, 46.0);
    EXPECT_EQ(atlas->middleRuns[1].colour, style.fill);
    // A classic style takes the host path even with a skin worn.
    cliplook::BodyStyle classic;
    classic.fill = classic.edge = style.fill;
    EXPECT_FALSE(cliplook::skinPathFor(classic));
}

TEST(ClipCaps, ColumnScanFindsRunsOrGivesUp)
{
    // Builds stripes two rows high, each in its own shade of red. With sameColumns false, one
    // pixel at x 8 differs, which is inside the scanned columns 6 to 18.
    auto striped = [](int stripes, bool sameColumns) {
        QImage img(24, stripes * 2, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < 24; ++x)
                img.setPixel(x, y, qRgba(y / 2 * 20, 0, 0, 255));
        if (!sameColumns)
            img.setPixel(8, 0, qRgba(1, 2, 3, 255));
        return img;
    };
    QList<cliplook::Run> runs;
    EXPECT_TRUE(cliplook::scanColumns(striped(3, true), 6, 18, 1.0, runs));
    ASSERT_EQ(runs.size(), 3);
    // The second stripe covers rows 2 and 3, so its run goes from 2 to 4.
    EXPECT_EQ(runs[1].from, 2.0);
    EXPECT_EQ(runs[1].to, 4.0);
    EXPECT_TRUE(cliplook::scanColumns(striped(8, true), 6, 18, 1.0, runs));
    // Eight runs are the most it accepts; with nine it gives up, as it does when the columns
    // differ from each other.
    EXPECT_FALSE(cliplook::scanColumns(striped(9, true), 6, 18, 1.0, runs));
    EXPECT_FALSE(cliplook::scanColumns(striped(3, false), 6, 18, 1.0, runs));
}

TEST(ClipCaps, ATwelvePixelClipIsItsTwoEnds)
{
    Fixture f;
    f.view->setSolidClips(true);
    f.view->setTrackColour(0, QColor(200, 60, 60));
    // Exactly as wide as a cap, so there is no room for a middle part between the two ends.
    f.add(0, 12 * f.view->secondsPerPixel(), 0, 1);
    ClipItem* item = f.view->clipItemForId(1);
    // Pass 1 draws no labels, so the pixels can be compared with the bare cap, including x 5 and 6
    // on both sides of its middle.
    const QImage img = paintItem(item, 1);
    const QImage cap = cliplook::hostCap(item->bodyStyle(0), int(item->clipRect().height()), 1.0).toImage();
    ASSERT_EQ(cap.width(), 12);
    for (int x : { 0, 2, 5, 6, 9, 11 })
        for (int y : { 0, 10, int(cap.height()) - 1 })
            EXPECT_EQ(img.pixel(x, y), cap.pixel(x, y)) << x << "," << y;
}

TEST(ClipPaint, BandedClipsShowTheBarLinesOnlyWhenTheThemeAsks)
{
    ClipStyle banded(1);
    int position = -1;
    // Looks the option up by its key, so the test does not depend on where the table places it.
    for (const LookOption& o : lookOptionTable())
        if (qstrcmp(o.key, "clip.barLines") == 0)
            position = o.position;
    ASSERT_GE(position, 0);
    // The palette is shared by the program, so the old value is kept and written back at the end.
    const std::uint8_t before = currentPalette().look[std::size_t(position)];
    Fixture f;
    f.view->setSolidClips(true);
    f.add(0, 8.0, 0, 1); // four bars at 120 bpm
    f.add(10, 8.0, 1, 2, QStringLiteral("pattern"));
    for (int id : { 1, 2 }) {
        ClipItem* item = f.view->clipItemForId(id);
        currentPalette().look[std::size_t(position)] = 0;
        paintItem(item);
        EXPECT_EQ(item->trace.barLines, 0) << id;
        currentPalette().look[std::size_t(position)] = 1;
        paintItem(item);
        // At 2 s a bar, 8 s are four bars with three lines between them.
        EXPECT_EQ(item->trace.barLines, 3) << id; // not at either end
    }
    currentPalette().look[std::size_t(position)] = before;
}

TEST(ClipPaint, LevelOfDetailMutingAndOverlaps)
{
    Fixture f;
    f.view->setSolidClips(false);
    const double spp = f.view->secondsPerPixel();
    f.view->setTrackColour(0, QColor(40, 160, 90));
    // 2 px: one fill of the body colour.
    morvellan::ClipData* thin = f.add(0, 2 * spp, 0, 1);
    const QImage a = paintItem(f.view->clipItemForId(1));
    for (int x = 0; x < a.width(); ++x)
        for (int y = 0; y < a.height(); y += 7)
            EXPECT_EQ(a.pixel(x, y), QColor(40, 160, 90).rgba()) << x << "," << y;
    // Muted classic clip: drawn at 35 % opacity.
    morvellan::ClipData* muted = f.add(10, 60 * spp, 0, 2);
    muted->isMuted = true;
    const QImage b = paintItem(f.view->clipItemForId(2));
    // 35 % of 255 is about 89. The pixel is halfway across the 60 px clip and halfway down.
    EXPECT_NEAR(qAlpha(b.pixel(30, b.height() / 2)), 0.35 * 255, 2);
    // Overlapping clips on one track: warning hatching bar along the top of each.
    f.add(20, 100 * spp, 1, 3);
    f.add(20 + 50 * spp, 100 * spp, 1, 4);
    const QImage c = paintItem(f.view->clipItemForId(3));
    const QColor warning = currentPalette()[PaletteRole::warning];
    // The second clip starts 50 px into the first, which is 100 px wide, so x 75 lies in the
    // overlap. The wide tolerance allows for the hatching mixing with what is beneath it.
    const QColor top = QColor::fromRgba(c.pixel(75, 1));
    EXPECT_NEAR(top.red(), warning.red(), 24);
    EXPECT_NEAR(top.green(), warning.green(), 24);
    EXPECT_EQ(f.view->clipItemForId(3)->overlaps.size(), 1);
    (void)thin;
}

TEST(ClipPaint, PassOneDrawsNoLabelsAndPassTwoNoBody)
{
    Fixture f;
    morvellan::ClipData* clip = f.add(0, 4.0, 0, 1);
    clip->targetMixerChannel = 3;
    ClipItem* item = f.view->clipItemForId(1);
    // The trace describes the latest paint: after pass 1 it has a body and no texts, after pass 2
    // the reverse.
    paintItem(item, 1);
    EXPECT_TRUE(item->trace.body);
    EXPECT_TRUE(item->trace.name.isEmpty());
    EXPECT_TRUE(item->trace.output.isEmpty());
    const QImage labels = paintItem(item, 2);
    EXPECT_FALSE(item->trace.body);
    EXPECT_EQ(item->trace.name, clip->name);
    // Channels count from 0 in the clip and from 1 on the label, so 3 reads as Track 4.
    EXPECT_EQ(item->trace.output, QStringLiteral("Out: Track 4"));
    // Without the body the middle of the clip stays clear.
    EXPECT_EQ(qAlpha(labels.pixel(labels.width() / 2, labels.height() - 4)), 0);
}

TEST(ClipPaint, VectorWaveformAboveItsResolutionAndAPictureBelowOrWhileZooming)
{
    Fixture f;
    morvellan::ClipData* clip = f.add(0, 1.0, 0, 1);
    clip->channels = 1;
    clip->playingAudio = buffer(std::vector<std::int16_t>(2000, 9000));
    ClipItem* item = f.view->clipItemForId(1);
    const int N = item->envelopeColumns();
    ASSERT_EQ(N, 2000);
    // Sets the clip to a width in pixels through its length, then syncs the item and paints it, so
    // each trace below belongs to that width.
    auto widthPx = [&](double px) {
        clip->clipLengthSeconds = px * f.view->secondsPerPixel();
        item->resync();
        paintItem(item);
    };
    // Wider than the envelope has columns: drawn as vectors. It falls back to a picture below 0.92
    // N and keeps its way in between, so 1900 px is drawn as vectors coming from 2010 px but as a
    // picture coming from 1800.
    widthPx(N + 10);
    EXPECT_TRUE(item->trace.vector);
    widthPx(0.95 * N); // between 0.92 N and N: keeps its way
    EXPECT_TRUE(item->trace.vector);
    widthPx(0.9 * N);
    EXPECT_TRUE(item->trace.picture);
    widthPx(0.95 * N);
    EXPECT_TRUE(item->trace.picture);
    widthPx(N + 10);
    EXPECT_TRUE(item->trace.vector);
    f.view->holdZoomGesture(true);
    // This changes the width by a thousandth, and the clip stays wider than N. The picture is
    // therefore due to the zoom gesture being held.
    f.view->zoomToPercent(100.0 * 1.001, 0);
    item->resync();
    paintItem(item);
    EXPECT_TRUE(item->trace.picture);
    f.view->holdZoomGesture(false);
}

TEST(ClipPaint, TheSampleLineTakesOverAsFewerFramesFallOnAPixel)
{
    struct Case { double framesPerPixel; double weight; };
    // The line has full weight at 0.9 frames a pixel, half at 3.75 and none at 6.2, so it is
    // blended in gradually instead of appearing at once.
    const Case cases[] = { { 0.9, 1.0 }, { 3.75, 0.5 }, { 6.2, 0.0 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.framesPerPixel);
        Fixture f;
        morvellan::ClipData* clip = f.add(0, 1.0, 0, 1);
        clip->channels = 1;
        const double px = 9000; // wider than the envelope's 8192 columns: drawn as vectors
        // The sample count is chosen from the width: 9000 px at 3.75 frames each make 33750
        // samples.
        std::vector<std::int16_t> s(std::size_t(px * c.framesPerPixel));
        for (std::size_t i = 0; i < s.size(); ++i)
            s[i] = std::int16_t(9000 * std::sin(double(i) * 0.3));
        clip->playingAudio = buffer(s);
        clip->clipLengthSeconds = px * f.view->secondsPerPixel();
        ClipItem* item = f.view->clipItemForId(1);
        item->resync();
        paintItem(item);
        EXPECT_TRUE(item->trace.vector);
        EXPECT_NEAR(item->trace.sampleLineWeight, c.weight, 1e-9);
    }
}

TEST(ClipLabels, TheLinkedMarkOnlyUnderTheLinearAndSimpleWorkflows)
{
    for (int workflow : { 0, 1, 2 }) {
        SCOPED_TRACE(workflow);
        // A global hook, set before the view is built and emptied at the end; otherwise later
        // tests would run under the last workflow.
        timeline::activeWorkflow() = [workflow] { return workflow; };
        Fixture f;
        morvellan::ClipData* a = f.add(0, 8.0, 0, 1, QStringLiteral("pattern"));
        morvellan::ClipData* b = f.add(10, 8.0, 1, 2, QStringLiteral("pattern"));
        // The shared pattern id is what links the clips. The name is the same too, but it does not
        // change below when the mark goes away.
        a->patternId = b->patternId = QStringLiteral("p1");
        a->name = b->name = QStringLiteral("Beat");
        paintItem(f.view->clipItemForId(1));
        EXPECT_EQ(f.view->clipItemForId(1)->trace.linkedMark, workflow != 0);
        // Played by one clip only: no mark.
        b->patternId = QStringLiteral("p2");
        paintItem(f.view->clipItemForId(1));
        EXPECT_FALSE(f.view->clipItemForId(1)->trace.linkedMark);
    }
    timeline::activeWorkflow() = {};
}

TEST(ClipPaint, PastTheBudgetAChangedPictureWaitsForALaterRepaint)
{
    Fixture f;
    // 1500 px is narrower than the 2000 columns of the envelope, so the clip is drawn from a
    // picture, which is what the budget governs.
    morvellan::ClipData* clip = f.add(0, 1500 * f.view->secondsPerPixel(), 0, 1);
    clip->channels = 1;
    clip->playingAudio = buffer(std::vector<std::int16_t>(2000, 9000));
    ClipItem* item = f.view->clipItemForId(1);
    f.view->setTrackColour(0, QColor(200, 40, 40));
    paintItem(item);
    ASSERT_TRUE(item->trace.picture);
    // The cache key identifies the pixmap, so an equal key later means that the picture was not
    // built anew.
    const qint64 first = item->fullWaveform().cacheKey();
    // Another colour while the paint has spent its 5 ms: the old picture stays for now.
    f.view->setTrackColour(0, QColor(40, 40, 200));
    // Poses as 6 ms already spent in this paint, just over the limit.
    f.view->pictureBudgetNs = 6'000'000;
    const qint64 deferred = TimelineView::benchCounters().deferredRepaints;
    paintItem(item);
    EXPECT_EQ(item->fullWaveform().cacheKey(), first);
    QElapsedTimer t;
    t.start();
    // The postponed repaint comes through the event loop, so events are handled until the counter
    // moves or 5 s have passed.
    while (TimelineView::benchCounters().deferredRepaints == deferred && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_EQ(TimelineView::benchCounters().deferredRepaints, deferred + 1);
    // With nothing spent, the next paint may build the picture in the new colour.
    f.view->pictureBudgetNs = 0;
    paintItem(item);
    EXPECT_NE(item->fullWaveform().cacheKey(), first);
}

TEST(ClipPaint, ATakeLaneClipIsWashedOutWhereTheCompDoesNotUseIt)
{
    Fixture f;
    f.view->setTrackCount(2);
    // Track 1 becomes a take lane under track 0, whose comp then uses it from 1 s to 2 s, that is
    // x 50 to 100.
    f.view->tree.setKind(1, TrackTree::TakeLane);
    f.view->tree.parents[1] = 0;
    f.view->setTrackColour(1, QColor(230, 120, 40));
    f.add(0, 4.0, 1, 1);
    f.view->setCompRanges(0, { { 1.0, 2.0, 1 } });
    ClipItem* item = f.view->clipItemForId(1);
    ASSERT_NE(item, nullptr);
    const QImage img = paintItem(item);
    // Near the bottom edge, away from the name. x 75 is inside the used span and x 150 outside it.
    const int y = img.height() - 6;
    const QColor used = img.pixelColor(75, y), unused = img.pixelColor(150, y);
    const QColor panel = currentPalette()[PaletteRole::panelBg];
    // Washed out means closer to the panel's colour than the used part is.
    EXPECT_LT(colourDistance(unused, panel), colourDistance(used, panel));
    EXPECT_EQ(img.pixelColor(50, y), currentPalette()[PaletteRole::accent]); // the used span's left column
}

TEST(ClipLabels, HintBadgesAndTooltip)
{
    Fixture f;
    morvellan::ClipData* pattern = f.add(0, 8.0, 0, 1, QStringLiteral("pattern"));
    ClipItem* p = f.view->clipItemForId(1);
    paintItem(p);
    EXPECT_TRUE(p->trace.hint);
    morvellan::Note n;
    n.note = 60;
    pattern->midiNotes.append(n);
    // The note was added straight to the clip, so the item has to be told before its next paint
    // can drop the hint.
    p->refreshContent();
    paintItem(p);
    EXPECT_FALSE(p->trace.hint);

    morvellan::ClipData* waiting = f.add(10, 8.0, 1, 2, QStringLiteral("pattern"));
    // Muted until its instrument arrives, and waitsFor names that instrument, which the badge
    // repeats.
    waiting->isMuted = waiting->mutedUntilInstrument = true;
    waiting->waitsFor = QStringLiteral("Poly");
    paintItem(f.view->clipItemForId(2));
    EXPECT_EQ(f.view->clipItemForId(2)->trace.needs, QStringLiteral("Needs Poly"));

    morvellan::ClipData* audio = f.add(20, 8.0, 2, 3);
    audio->targetMixerChannel = 2;
    ClipItem* a = f.view->clipItemForId(3);
    // With 120 effects the badge stops at 99, so its text stays at two digits.
    for (int i = 0; i < 120; ++i)
        a->effects.append({ i + 1, QStringLiteral("Fx%1").arg(i), false });
    paintItem(a);
    EXPECT_EQ(a->trace.fx, QStringLiteral("FX 99"));
    a->effects = { { 1, QStringLiteral("Echo"), false }, { 2, QStringLiteral("Drive"), true } };
    paintItem(a);
    // A bypassed effect still counts in the badge, and the tooltip marks it as bypassed.
    EXPECT_EQ(a->trace.fx, QStringLiteral("FX 2"));
    EXPECT_EQ(a->toolTip(), QStringLiteral("Output routed to Mixer Channel 3 - bypasses this track's inserts\n"
                                           "Clip effects: Echo, Drive (bypassed)"));
    a->effects = { { 1, QStringLiteral("Echo"), false } };
    paintItem(a);
    // A single effect shows no number.
    EXPECT_EQ(a->trace.fx, QStringLiteral("FX"));
    EXPECT_EQ(cliplook::fxBadgeText(1), QStringLiteral("FX"));
}

TEST(ClipLabels, IconsAreTintedAndPlatedOnceEach)
{
    const QString path = QString::fromStdString(testsupport::sandboxDir()) + QStringLiteral("/glyph.svg");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<svg xmlns='http://www.w3.org/2000/svg' width='20' height='10'>"
                   "<rect x='0' y='0' width='20' height='10' fill='#000000'/></svg>");
    }
    // A box 2.4 px wide is too small and a missing file cannot be read; both give a null pixmap.
    EXPECT_TRUE(cliplook::tintedIcon(path, 2.4, 10, 1.0, Qt::red).isNull());
    EXPECT_TRUE(cliplook::tintedIcon(path + "-missing", 16, 16, 1.0, Qt::red).isNull());
    // Counted after the two failures, so the difference shows that the two equal requests below
    // make one raster.
    const qint64 rasters = cliplook::pictureCounters().glyphRasters;
    const QPixmap icon = cliplook::tintedIcon(path, 16, 16, 2.0, QColor(10, 200, 30));
    ASSERT_FALSE(icon.isNull());
    // The 20 by 10 drawing fits a 16 by 16 box as 16 by 8. At ratio 2 that is 32 by 16 device
    // pixels, so the pixel (8, 8) read next lies well inside it.
    EXPECT_EQ(icon.deviceIndependentSize(), QSizeF(16, 8)); // fitted, keeping its shape
    EXPECT_EQ(icon.toImage().pixelColor(8, 8), QColor(10, 200, 30));
    cliplook::tintedIcon(path, 16, 16, 2.0, QColor(10, 200, 30));
    EXPECT_EQ(cliplook::pictureCounters().glyphRasters, rasters + 1);
    const qint64 pills = cliplook::pictureCounters().pillBuilds;
    const QPixmap plate = cliplook::badgePlate(icon, QSizeF(22, 12), qRgba(0, 0, 0, 110), 0, 2.0);
    cliplook::badgePlate(icon, QSizeF(22, 12), qRgba(0, 0, 0, 110), 0, 2.0);
    EXPECT_EQ(cliplook::pictureCounters().pillBuilds, pills + 1);
    // The plate is 2 larger in each direction than the badge size asked for.
    EXPECT_EQ(plate.deviceIndependentSize(), QSizeF(24, 14));
}

TEST(ClipSampleEdits, EditsAreBakedIntoPrivateCopies)
{
    // Each case gives the samples and peaks before and after. Reversing swaps whole stereo frames,
    // so left and right stay in place. Normalising turns 10 into 640, and the peak stops at 1.0.
    struct Case { const char* name; bool reversed, normalized, inverted; double gainDb;
                  std::vector<std::int16_t> in, out; std::vector<float> peaksIn, peaksOut; };
    const Case cases[] = {
        // Stereo, three frames: the middle frame stays.
        { "reverse", true, false, false, 0.0, { 1, 2, 3, 4, 5, 6 }, { 5, 6, 3, 4, 1, 2 }, { 0.1f, 0.2f }, { 0.2f, 0.1f } },
        // The quietest clip is raised 64 times at most.
        { "normalise", false, true, false, 0.0, { 10, -5 }, { 640, -320 }, { 0.5f }, { 1.0f } },
        { "loud enough", false, true, false, 0.0, { 32760, -5 }, { 32760, -5 }, { 0.5f }, { 0.5f } },
        { "invert", false, false, true, 0.0, { -32768, 100 }, { 32767, -100 }, { 0.5f }, { 0.5f } },
        { "+6 dB", false, false, false, 6.0, { 1000 }, { 1000 }, { 0.4f, 0.9f }, { 0.7981f, 1.0f } },
        { "-6 dB", false, false, false, -6.0, { 1000 }, { 501 }, { 0.4f }, { 0.2005f } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        morvellan::ClipData clip;
        clip.channels = 2;
        clip.reversed = c.reversed;
        clip.normalized = c.normalized;
        clip.phaseInverted = c.inverted;
        clip.gainDb = c.gainDb;
        clip.playingAudio = buffer(c.in);
        // Copies of the buffer and the peaks from before the edit. They must come out unchanged,
        // since an edit to one clip may not alter another that shares them.
        const morvellan::Pcm16Buffer other = clip.playingAudio; // another clip of the same file
        clipedit::Peaks peaks = std::make_shared<const std::vector<float>>(c.peaksIn);
        const clipedit::Peaks otherPeaks = peaks;
        clipedit::applySampleEdits(clip, peaks);
        EXPECT_EQ(clip.playingAudio.samples(), c.out);
        ASSERT_EQ(peaks->size(), c.peaksOut.size());
        for (std::size_t i = 0; i < peaks->size(); ++i)
            EXPECT_NEAR((*peaks)[i], c.peaksOut[i], 1e-3);
        EXPECT_EQ(other.samples(), c.in);
        EXPECT_EQ(*otherPeaks, c.peaksIn);
    }
}

TEST(ClipTempo, ShortClipsAskNothingAndLongOnesAreReadForNinetySeconds)
{
    Fixture f;
    morvellan::ClipData* shortClip = f.add(0, 1.0, 0, 1);
    shortClip->channels = 1;
    shortClip->sampleRate = 1000;
    shortClip->sourceAudio = buffer(std::vector<std::int16_t>(900, 100));
    beatgrid::BeatGridResult none;
    // Set beforehand as a marker: had an estimate been written into the record, it could have been
    // changed. The clip holds just 0.9 s of audio.
    none.ok = true;
    EXPECT_EQ(f.view->clipItemForId(1)->detectTempo(&none), 0.0);
    EXPECT_TRUE(none.ok) << "no estimate ran, so the record is left as it was";

    morvellan::ClipData* longClip = f.add(10, 300.0, 1, 2);
    longClip->channels = 1;
    longClip->sampleRate = 8000;
    // Clicks at 120 BPM for the first 90 s, then at 100 BPM: only the first 90 s are read.
    std::vector<std::int16_t> s(300 * 8000, 0);
    // Clicks 0.5 s apart are 120 BPM and 0.6 s apart are 100, so reading past 90 s would pull the
    // estimate down.
    for (double t = 0.0; t < 300.0; t += t < 90.0 ? 0.5 : 0.6) {
        const std::size_t i = std::size_t(std::llround(t * 8000));
        // Each click is 20 samples of alternating sign; the second condition stops the last one at
        // the end of the buffer.
        for (std::size_t j = 0; j < 20 && i + j < s.size(); ++j)
            s[i + j] = std::int16_t(j % 2 ? -20000 : 20000);
    }
    longClip->sourceAudio = buffer(s);
    beatgrid::BeatGridResult out;
    const double bpm = f.view->clipItemForId(2)->detectTempo(&out);
    EXPECT_TRUE(out.ok);
    EXPECT_FALSE(out.exactLoop); // over 64 s: no loop rules
    EXPECT_NEAR(bpm, 120.0, 0.05);
    EXPECT_NEAR(out.audioBpm, 120.0, 0.5);

    // A tempo in the name that the audio supports wins.
    longClip->name = QStringLiteral("groove 60 BPM");
    const double named = f.view->clipItemForId(2)->detectTempo(&out);
    EXPECT_TRUE(out.fromFileName);
    EXPECT_DOUBLE_EQ(named, 60.0);
}

TEST(ClipShots, TheThreeLooksAndABentFade)
{
    const QString dir = QString(MORVELLAN_ARTEFACTS_DIR);
    // Fills a view with one row for each thing to be looked at, so the three looks show the same
    // content. Eight rows of 48 px are 384 px and fit the height of 420.
    auto scene = [](Fixture& f) {
        f.view->resize(900, 420);
        f.view->setTrackCount(8);
        f.view->setTrackHeight(48);
        const QColor colours[] = { QColor(64, 150, 230), QColor(230, 190, 40), QColor(200, 80, 160), QColor(90, 200, 120),
                                   QColor(120, 130, 220), QColor(230, 120, 60), QColor(80, 190, 200), QColor(170, 170, 180) };
        for (int t = 0; t < 8; ++t)
            f.view->setTrackColour(t, colours[t]);
        morvellan::ClipData* audio = f.add(0.2, 4.0, 0, 1);
        audio->name = QStringLiteral("Tone 220 Hz");
        if (!loadTone(*audio, 4.0))
            ADD_FAILURE() << "sox";
        audio->fadeInSeconds = 0.6;
        audio->fadeOutSeconds = 1.0;
        morvellan::ClipData* looped = f.add(0.2, 8.0, 1, 2, QStringLiteral("pattern"));
        looped->name = QStringLiteral("Looped beat");
        // Sixteen steps last 2 s at 120 BPM, so the 8 s clip plays the pattern four times.
        looped->patternSteps = 16;
        for (int i = 0; i < 16; i += 2) {
            morvellan::Note n;
            n.note = 60 + (i % 5);
            n.startStep = i;
            n.lengthSteps = 1.5;
            looped->midiNotes.append(n);
        }
        // A mid-pattern effect switched on from step 4 to step 12.
        PatternFxRegions::setRegions(looped->midiEvents, 700, { { 700, 4, 12, 127 } });
        morvellan::ClipData* empty = f.add(0.2, 7.0, 2, 3, QStringLiteral("pattern"));
        empty->name = QStringLiteral("Empty pattern");
        morvellan::ClipData* waiting = f.add(0.2, 5.0, 3, 4, QStringLiteral("pattern"));
        waiting->name = QStringLiteral("Lead");
        waiting->isMuted = waiting->mutedUntilInstrument = true;
        waiting->waitsFor = QStringLiteral("Poly");
        morvellan::ClipData* frozen = f.add(0.2, 5.0, 4, 5);
        frozen->name = QStringLiteral("Bass (frozen)");
        frozen->freezeOfTrack = 4;
        // Shares the first clip's audio, so sox runs once for each scene; the channel count has to
        // be set to match.
        frozen->playingAudio = audio->playingAudio;
        frozen->channels = 2;
        morvellan::ClipData* first = f.add(0.2, 3.0, 5, 6);
        first->name = QStringLiteral("Take A");
        // Starts at 2.5 s while Take A runs until 3.2, so the picture includes an overlap.
        morvellan::ClipData* second = f.add(2.5, 3.0, 5, 7);
        second->name = QStringLiteral("Take B");
        morvellan::ClipData* fx = f.add(0.2, 5.0, 6, 8);
        fx->name = QStringLiteral("Vocals");
        morvellan::ClipData* routed = f.add(6.0, 5.0, 6, 9);
        routed->name = QStringLiteral("Routed");
        routed->targetMixerChannel = 2;
        fx->playingAudio = routed->playingAudio = audio->playingAudio;
        fx->channels = routed->channels = 2;
        f.view->clipItemForId(8)->effects = { { 1, "Echo", false }, { 2, "Drive", true }, { 3, "Space", false } };
        f.view->clipItemForId(2)->setSelected(true);
        // The names, notes and effects were written straight into the clips, so each item has to
        // read them again before the picture is taken.
        for (ClipItem* item : f.view->clipItems())
            item->refreshContent();
        f.view->show();
    };
    auto shoot = [&](Fixture& f, const QString& name, double ratio) {
        const QImage img = renderViewport(f.view.get(), ratio);
        EXPECT_TRUE(img.save(dir + "/" + name + (ratio > 1 ? "@2x" : "") + ".png"));
        return img;
    };
    // Each look is drawn at both ratios with a fixture of its own inside its own block, so nothing
    // carries over from one picture to the next.
    for (double ratio : { 1.0, 2.0 }) {
        {
            Fixture f;
            f.view->setSolidClips(false);
            scene(f);
            shoot(f, "clips-classic", ratio);
        }
        {
            ClipStyle classic(0);
            Fixture f;
            f.view->setSolidClips(true);
            scene(f);
            shoot(f, "clips-solid", ratio);
        }
        {
            ClipStyle banded(1);
            Fixture f;
            f.view->setSolidClips(true);
            scene(f);
            shoot(f, "clips-banded", ratio);
        }
    }
    Fixture f;
    f.view->setSolidClips(true);
    f.view->resize(500, 140);
    f.view->setTrackHeight(96);
    morvellan::ClipData* clip = f.add(0.1, 8.0, 0, 1);
    clip->name = QStringLiteral("Pad");
    loadTone(*clip, 4.0);
    clip->fadeOutSeconds = 3.0;
    clip->fadeOutCurve = 1;
    clip->fadeOutBend = 0.35;
    ClipItem* item = f.view->clipItemForId(1);
    item->refreshContent();
    item->setSelected(true);
    // Side 2 is the fade-out, so the label shows its bend of 0.35 as +35%. The check comes after
    // the picture because painting is what fills the trace.
    item->bendDragging = 2;
    f.view->show();
    shoot(f, "clip-fade-bend", 1.0);
    EXPECT_EQ(item->trace.bendLabel, QStringLiteral("+35%"));
}
