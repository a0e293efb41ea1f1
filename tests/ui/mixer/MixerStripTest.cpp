// The mixer strip and its controls: the fader's dB travel and wheel, the
// knobs and their popup parsers, the segmented meter's counts, the strip's
// gestures, signal order, texts, routing menu and drops; and pictures of a
// row of strips in both looks and of the cap pictures.
#include "ui/mixer/MixerStrip.h"
#include "ui/mixer/StripPainting.h"
#include "ui/skin/SkinRequest.h"

#include "ui/theme/BuiltInThemes.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/StripCaps.h"
#include "ui/theme/ThemePalette.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBackingStore>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <cmath>
#include <limits>

namespace {

QString artefact(const QString& name)
{
    const QString dir = QStringLiteral(MORVELLAN_ARTEFACTS_DIR);
    QDir().mkpath(dir);
    const qreal dpr = qApp->devicePixelRatio();
    const QString suffix = dpr > 1.0 ? QStringLiteral("@%1x").arg(dpr) : QString();
    return dir + QLatin1Char('/') + name + suffix + QStringLiteral(".png");
}

// Finds the look option by its key and writes the choice into the current palette's look. A key
// that matches no entry changes nothing and reports nothing. The palette outlives the test, so a
// test that switches a look has to put it back at its end.
void setLook(const char* key, int choice)
{
    for (const LookOption& o : lookOptionTable())
        if (qstrcmp(o.key, key) == 0)
            o.set(currentPalette().look, choice);
}

// Amplitude ratio, so 20 dB is a factor of ten: 6 gives about 1.995, -6 about 0.501 and 0 exactly
// 1.
float fromDb(double db)
{
    return float(std::pow(10.0, db / 20.0));
}

/** A few strip records the way the view keeps them, with strips over them. */
struct FakeView
{
    // Records 0 to tracks-1 carry their own index as track id, and the master follows them, so
    // strips.last() is the master whatever the number of tracks.
    explicit FakeView(int tracks)
    {
        for (int i = 0; i < tracks; ++i)
            records.append(makeStripRecord(i, QStringLiteral("Track %1").arg(i + 1)));
        records.append(makeStripRecord(kMasterTrackId, QStringLiteral("Master"), 0, {}, 1.0f, true));
        // Strips are made in a second loop, after the last append: each one keeps a pointer into
        // the list, and a list that grew afterwards could move its records and leave those
        // pointers dangling.
        for (MixerStripState& r : records)
            strips.append(new MixerStrip(&r, &host));
    }
    // The strips go before the members do. They are children of host, and host is declared first
    // and so destroyed last; left to it, they would be deleted after the records they point to
    // were gone.
    ~FakeView() { qDeleteAll(strips); }
    QWidget host;
    QList<MixerStripState> records;
    QList<MixerStrip*> strips;
};

// The position serves as both local and global point, so a drag has the same length in either. A
// release reports no button held, because the button is already up by then; a press or a move
// reports it as held.
QMouseEvent press(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::KeyboardModifiers mods = {})
{
    return QMouseEvent(type, at, at, button, type == QEvent::MouseButtonRelease ? Qt::NoButton : button, mods);
}

// Delta is in Qt's eighths of a degree, where 120 is one notch of an ordinary wheel. The event is
// sent rather than posted, so the widget has handled it when the call returns.
void wheel(QWidget* w, int delta, Qt::Orientation o = Qt::Vertical)
{
    const QPoint angle = o == Qt::Vertical ? QPoint(0, delta) : QPoint(delta, 0);
    QWheelEvent e(QPointF(5, 5), QPointF(5, 5), {}, angle, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &e);
}

} // namespace

TEST(MixerFaderLaw, TheTravelIsLinearInDbAndTheBottomIsSilence)
{
    MixerFader fader;
    fader.resize(30, 230); // T = 15, B = 215: 200 px for 66 dB
    struct Case { double y; double db; };
    // The height for a level is 215 - 200 * (dB + 60) / 66, which puts 0 dB at y = 33.18 and -12
    // dB at 69.55. The lower end stands for silence and reads -61, one below the scale's -60, and
    // points beyond either end are held at that end.
    for (const Case c : { Case { 215, -61 }, Case { 300, -61 }, Case { 15, 6 }, Case { -40, 6 },
                          Case { 215 - 200.0 * 60 / 66, 0 }, Case { 215 - 200.0 * 48 / 66, -12 } }) {
        fader.setFromY(c.y);
        EXPECT_NEAR(fader.valueDb(), c.db, 1e-3) << c.y;
    }
    EXPECT_DOUBLE_EQ(fader.capCentreY(-61), 215);
    EXPECT_DOUBLE_EQ(fader.capCentreY(6), 15);

    struct Set { float in; float stored; };
    // Too much gain is cut to the maximum, while NaN and negative gain become silence instead of
    // being kept or ignored.
    for (const Set s : { Set { 3.0f, faderMaxGain() }, Set { std::numeric_limits<float>::quiet_NaN(), 0.0f },
                         Set { -1.0f, 0.0f }, Set { 0.5f, 0.5f } }) {
        // A known gain goes in first. A setter that merely ignored a bad value would leave 0.25
        // behind and fail the comparison.
        fader.setGain(0.25f);
        fader.setGain(s.in);
        EXPECT_FLOAT_EQ(fader.gain(), s.stored) << s.in;
    }
    // +6 dB as a gain is 10^(6/20) = 10^0.3, about 1.9953.
    EXPECT_NEAR(faderMaxGain(), std::pow(10.0, 0.3), 1e-6);

    // A fader no taller than its cap sets +6 dB on any click.
    MixerFader flat;
    // The minimum has to go before the resize, because Qt does not let resize() make a widget
    // smaller than its minimum size. At 30 px high, the ends that lay at 15 and 215 on the 230 px
    // fader both fall on 15, so there is no travel left to divide by.
    flat.setMinimumHeight(0);
    flat.resize(30, 30);
    // Starting from silence and clicking near the bottom, where a taller fader would give a low
    // level, shows that the +6 dB comes from the click.
    flat.setGain(0.0f);
    flat.setFromY(29);
    EXPECT_FLOAT_EQ(flat.gain(), faderMaxGain());
}

TEST(MixerFaderLaw, WheelNotchesAreDecibelsAndOtherButtonsDoNothing)
{
    MixerFader fader;
    fader.resize(30, 230);
    QSignalSpy changed(&fader, &MixerFader::gainChanged);
    QSignalSpy pressed(&fader, &MixerFader::pressed);
    struct Case { float start; int delta; double db; };
    // One notch of 120 is 1 dB and smaller turns count in proportion, so 60 gives 0.5 dB. Silence
    // counts as -60 when turned up, hence -59 after one notch. Going down, -59.5 minus 1 is -60.5,
    // under the scale, and becomes silence at -61. Ten notches up from 0 dB stop at +6.
    for (const Case c : { Case { 0.0f, 120, -59 }, Case { fromDb(-59.5), -120, -61 }, Case { 1.0f, 60, 0.5 },
                          Case { 1.0f, 1200, 6 }, Case { fromDb(-3), -240, -5 } }) {
        fader.setGain(c.start);
        wheel(&fader, c.delta);
        EXPECT_NEAR(fader.valueDb(), c.db, 1e-4) << c.start << " " << c.delta;
    }
    // Drops what the wheel cases reported, so the counts below start from zero.
    changed.clear();
    wheel(&fader, 120, Qt::Horizontal);
    EXPECT_EQ(changed.count(), 0) << "sideways turns are left to the parent";

    // setGain itself must stay silent too: this call falls between the clear and the check that
    // changed is still 0.
    fader.setGain(0.3f);
    // With the left button y = 20 would mean about +4.4 dB, so a gain still at 0.3 shows that the
    // press was ignored.
    auto right = press(QEvent::MouseButtonPress, QPointF(15, 20), Qt::RightButton);
    QCoreApplication::sendEvent(&fader, &right);
    EXPECT_EQ(pressed.count(), 0);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FLOAT_EQ(fader.gain(), 0.3f);

    // The fader already stands at the value a double-click resets to, so the one report cannot
    // come from a change of value.
    fader.setGain(1.0f);
    auto twice = press(QEvent::MouseButtonDblClick, QPointF(15, 20), Qt::LeftButton);
    QCoreApplication::sendEvent(&fader, &twice);
    ASSERT_EQ(changed.count(), 1) << "a double-click reports 0 dB even at 0 dB";
    EXPECT_FLOAT_EQ(changed[0][0].toFloat(), 1.0f);

    struct Look { bool detailed; QSize cap; };
    for (const Look l : { Look { true, QSize(22, 12) }, Look { false, QSize(30, 30) } }) {
        fader.setLook(l.detailed);
        EXPECT_EQ(QSize(fader.capWidth, fader.capHeight), l.cap);
    }
}

TEST(StripKnobs, ParsersTipsDragsAndResets)
{
    struct Pan { const char* text; bool ok; double value; };
    // A number is a percentage of full travel, and the side may be a letter or a word before or
    // after it, in either case. A bare number takes its side from its sign, so "-30" is left and
    // "30" is right. A side without a number, as in "right", is refused.
    for (const Pan c : { Pan { "30 L", true, -0.30 }, Pan { "l30", true, -0.30 }, Pan { "-30", true, -0.30 },
                         Pan { "30", true, 0.30 }, Pan { "30 r", true, 0.30 }, Pan { "Center", true, 0.0 },
                         Pan { " c", true, 0.0 }, Pan { "left 25", true, -0.25 }, Pan { "right", false, 0.0 } }) {
        // 99 lies far outside the range of a pan, so a parser that reports success without writing
        // a value fails the comparison below.
        double v = 99.0;
        EXPECT_EQ(parsePanText(QString::fromLatin1(c.text), v), c.ok) << c.text;
        if (c.ok)
            EXPECT_NEAR(v, c.value, 1e-9) << c.text;
    }
    struct Width { const char* text; bool ok; double value; };
    // Widths are percentages with or without the sign, so "80" is 0.8 and "150%" is 1.5. The word
    // mono stands for 0, and a word with no meaning here is refused.
    for (const Width c : { Width { "Mono", true, 0.0 }, Width { "mono", true, 0.0 }, Width { "80", true, 0.8 },
                           Width { "150%", true, 1.5 }, Width { "wide", false, 0.0 } }) {
        double v = 99.0;
        EXPECT_EQ(parseWidthText(QString::fromLatin1(c.text), v), c.ok) << c.text;
        if (c.ok)
            EXPECT_NEAR(v, c.value, 1e-9) << c.text;
    }
    EXPECT_EQ(panToolTip(-0.3f), QStringLiteral("Pan: 30 Left"));
    // 0.004 is 0.4 percent, which rounds to 0 and reads as the centre rather than as 0 Right.
    EXPECT_EQ(panToolTip(0.004f), QStringLiteral("Pan: Center"));

    PanKnobWidget pan;
    QSignalSpy panned(&pan, &PanKnobWidget::panChanged);
    auto down = press(QEvent::MouseButtonPress, QPointF(17, 17), Qt::LeftButton);
    QCoreApplication::sendEvent(&pan, &down);
    // The drag is measured from the press at y = 17: ten pixels up at 0.02 each gives 0.2 from the
    // centre, the knob's starting value.
    auto up10 = press(QEvent::MouseMove, QPointF(17, 7), Qt::LeftButton);
    QCoreApplication::sendEvent(&pan, &up10);
    EXPECT_NEAR(pan.pan(), 0.2, 1e-6) << "0.02 per pixel upward";
    EXPECT_EQ(pan.toolTip(), QStringLiteral("Pan: 20 Right"));
    // 317 pixels above the press would come to 6.34, and the knob holds at 1.
    auto far = press(QEvent::MouseMove, QPointF(17, -300), Qt::LeftButton);
    QCoreApplication::sendEvent(&pan, &far);
    EXPECT_FLOAT_EQ(pan.pan(), 1.0f);
    // The count is taken once the knob stands at its end, so the next move can show that a value
    // which stays the same sends no signal.
    const int before = int(panned.count());
    auto further = press(QEvent::MouseMove, QPointF(17, -400), Qt::LeftButton);
    QCoreApplication::sendEvent(&pan, &further);
    EXPECT_EQ(panned.count(), before) << "past the end nothing more is reported";

    WidthKnobWidget width;
    // Away from 100% first, so that the reset by Ctrl and click has something to change.
    width.setWidth(1.7f);
    auto ctrl = press(QEvent::MouseButtonPress, QPointF(13, 13), Qt::LeftButton, Qt::ControlModifier);
    QCoreApplication::sendEvent(&width, &ctrl);
    EXPECT_FLOAT_EQ(width.stereoWidth(), 1.0f);
    EXPECT_EQ(width.toolTip(), QStringLiteral("Stereo width: 100%"));
}

TEST(SegmentMeter, CountsFollowTheFadersScale)
{
    // 300 px with no insets at a pitch of 3 px gives 100 segments. The extra 3 px in g.h below are
    // the latch cell, which is not counted among them.
    const segmeter::Geometry g = segmeter::geometryFor(300, 0, 0, 6);
    const int n = g.segments();
    ASSERT_EQ(n, 100);
    EXPECT_EQ(g.h, 303) << "the latch cell sits above the scale, in the top inset";
    struct Case { float level; float hold; int lit; int held; };
    // A level lights round(100 * (dB + 60) / 66) segments: 1.0 gives 91, 0.5 gives 82 and 0.25
    // gives 73. 0.00101 lies just above -60 dB and would round to 0, yet it lights one segment.
    // 4.0 is held at 100. A hold counts when it stands above the level; 0.25 under a level of 0.5
    // gives 0.
    for (const Case c : { Case { 0.0f, 0.0f, 0, 0 }, Case { 0.00101f, 0.0f, 1, 0 },
                          Case { 1.0f, 0.0f, int(std::lround(n * 60.0 / 66.0)), 0 }, Case { 4.0f, 0.0f, n, 0 },
                          Case { 0.5f, 0.25f, int(std::lround(n * (60 - 6.0206) / 66.0)), 0 },
                          Case { 0.25f, 0.5f, int(std::lround(n * (60 - 12.0412) / 66.0)),
                                 int(std::lround(n * (60 - 6.0206) / 66.0)) } }) {
        const segmeter::Counts k = segmeter::litCounts(g, c.level, c.level, c.hold, c.hold, false);
        EXPECT_EQ(k.lit[0], c.lit) << c.level;
        EXPECT_EQ(k.lit[1], c.lit) << c.level;
        EXPECT_EQ(k.hold[0], c.held) << c.level << " hold " << c.hold;
    }
    // The left side is silent and the right is at full level, so the 91 segments can come from the
    // right side alone.
    segmeter::Geometry mono = g;
    mono.columns = 1;
    EXPECT_EQ(segmeter::litCounts(mono, 0.0f, 1.0f, 0, 0, false).lit[0], int(std::lround(n * 60.0 / 66.0)))
        << "one column shows the louder side";
    // 20 px less insets of 10 and 9 leaves 1 px, too little for one segment.
    EXPECT_EQ(segmeter::geometryFor(20, 10, 9, 6).segments(), 0) << "under 3 px: no segments";

    const skinparts::Request rq = segmeter::columnRequest(g, 2.0, true);
    EXPECT_EQ(rq.slot, 1);
    EXPECT_EQ(rq.textOf("state"), QByteArray("lit"));
    EXPECT_EQ(rq.fact("pitch")->number, 3.0);
    // The first segment, counted from 0, whose middle reaches -6.02 dB. That level lies at 81.79
    // segments and a middle lies half a segment above its lower edge, so ceil(81.79 - 0.5) = 82.
    EXPECT_EQ(rq.fact("midFrom")->number, double(int(std::ceil(n * (60 - 6.0206) / 66.0 - 0.5))));
}

TEST(SegmentMeter, LevelsRepaintOnlyWhenACountChangesAndTheCacheIsBounded)
{
    PeakMeterWidget meter;
    meter.resize(23, 300);
    meter.setDetailedLook(true, 6);
    QImage img(23, 300, QImage::Format_ARGB32_Premultiplied);
    // Has to come before setLevels, as the meter compares numbers of segments and has none to
    // compare until it has been painted.
    meter.render(&img); // sets the segment count
    ASSERT_EQ(meter.segmentCount, 100);
    meter.setLevels(0.5f, 0.5f, 0.0f, 0.0f);
    meter.render(&img);
    // Taken after the meter has painted 0.5, so what follows counts from a settled state.
    const int asked = meter.repaints;
    // 0.5001 moves the level by less than 0.002 dB, and both values round to 82 segments.
    meter.setLevels(0.5001f, 0.5001f, 0.0f, 0.0f); // the same segments
    EXPECT_EQ(meter.repaints, asked);
    // The left column falls from 82 to 73 segments while the right one stays, and the call asks
    // for a single repaint.
    meter.setLevels(0.25f, 0.5f, 0.0f, 0.0f);
    EXPECT_EQ(meter.repaints, asked + 1);

    // Thirty heights from 300 to 387 px each need pictures of their own, far more than the cache
    // may keep, so older entries have to make room.
    for (int h = 100; h < 130; ++h)
        segmeter::columnPixmaps(segmeter::geometryFor(h * 3, 0, 0, 6), segmeter::currentColours(), 1.0);
    EXPECT_LE(segmeter::columnCacheSize(), 12);

    MixerPeakReadout readout;
    readout.setPeak(1.0f, false);
    EXPECT_EQ(readout.text, QStringLiteral("0.0"));
    // 0.0005 is about -66 dB, under the scale, so its text is empty. The new value shows at once
    // because the clip flag went from false to true, which does not wait for the readout's
    // interval.
    readout.setPeak(0.0005f, true); // the clip state changed: taken at once
    EXPECT_TRUE(readout.text.isEmpty());
    EXPECT_EQ(readout.toolTip(), QStringLiteral("Clipped - click to clear"));
    // Were it taken, 0.05 dB would give a number, so the empty text shows that it was held back.
    // The check relies on running within 100 ms of the call before it.
    readout.setPeak(fromDb(0.05), true); // within 100 ms, same clip state: kept back
    EXPECT_TRUE(readout.text.isEmpty());
    EXPECT_EQ(DbScaleRulerWidget::label(6), QStringLiteral("+6"));
    EXPECT_EQ(DbScaleRulerWidget::label(0), QStringLiteral("0"));
    // The mark at -60 reads as minus infinity, since the bottom of the fader's travel is silence.
    EXPECT_EQ(DbScaleRulerWidget::label(-60), QStringLiteral("-") + QChar(0x221E));
}

namespace {

// An event filter that notes what Qt asks a widget to paint. It may watch several widgets at once,
// and their counts and regions then run together.
struct PaintRegions : QObject
{
    // The union of the exposed areas since the last reset, in the watched widget's own
    // coordinates.
    QRegion painted;
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent*>(e)->region();
            ++paints;
        }
        // False lets the event go on to the widget; true would swallow the paint and leave it
        // blank.
        return false;
    }
};

} // namespace

TEST(SegmentMeter, ATickRepaintsOnlyTheRowsItChanges)
{
    PeakMeterWidget meter;
    meter.setDetailedLook(true, 6);
    meter.resize(23, 300);
    meter.show();
    // Lets the paints that follow show() run out before the spy is installed, or the first step
    // would count a whole paint as its own.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    PaintRegions spy;
    meter.installEventFilter(&spy);
    // Paints the whole meter afresh into an image with one pixel per logical pixel, so its
    // coordinates can be compared directly with the spied region. Rendering sends the meter a
    // paint event, which the spy sees as well.
    auto full = [&meter] {
        QImage img(meter.size(), QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::black);
        meter.render(&img);
        return img;
    };
    struct Step { float l, r, lh, rh; int most; };
    // Rise, a small rise, fall, a hold above the level, the hold dropping, one column only, silence.
    for (const Step st : { Step { 0.5f, 0.5f, 0.0f, 0.0f, 299 }, Step { 0.56f, 0.56f, 0.0f, 0.0f, 12 },
                           Step { 0.1f, 0.4f, 0.0f, 0.0f, 299 }, Step { 0.1f, 0.4f, 0.9f, 0.0f, 8 },
                           Step { 0.1f, 0.4f, 0.3f, 0.0f, 299 }, Step { 0.1f, 0.8f, 0.3f, 0.0f, 299 },
                           Step { 0.0f, 0.0f, 0.0f, 0.0f, 299 } }) {
        SCOPED_TRACE(st.r);
        const QImage before = full();
        // Reset after the picture above, whose rendering counted as a paint of the whole meter.
        spy.painted = QRegion();
        spy.paints = 0;
        meter.setLevels(st.l, st.r, st.lh, st.rh);
        // An update is delivered through the event loop, so the loop turns until a paint arrives,
        // with a limit that keeps a missing paint from hanging the test.
        for (int i = 0; i < 200 && spy.paints == 0; ++i)
            QCoreApplication::processEvents();
        ASSERT_GT(spy.paints, 0);
        // Copied before the next full(), which would add the whole meter to the spy's region and
        // make every pixel count as repainted.
        const QRegion band = spy.painted;
        EXPECT_LE(band.boundingRect().height(), st.most);
        const QImage after = full();
        int changed = 0, outside = 0;
        for (int y = 0; y < after.height(); ++y)
            for (int x = 0; x < after.width(); ++x)
                if (after.pixel(x, y) != before.pixel(x, y)) {
                    ++changed;
                    outside += band.contains(QPoint(x, y)) ? 0 : 1;
                }
        // Without a changed pixel the check for none outside the band would pass and mean nothing.
        EXPECT_GT(changed, 0);
        EXPECT_EQ(outside, 0) << "changed pixels outside the repainted rows";
    }
}

TEST(StripLook, APartlyExposedStripPaintsWhatTheWholePaintGivesThere)
{
    theme::applyBuiltInTheme(0);
    const QRect S(0, 0, 88, 600);
    for (const double ratio : { 1.0, 2.0 })
        for (const bool selected : { false, true })
            for (const QRect band : { QRect(40, 300, 26, 12), QRect(40, 30, 26, 500), QRect(0, 590, 88, 10), QRect(0, 0, 88, 30) }) {
                SCOPED_TRACE(QStringLiteral("%1 %2 %3,%4").arg(ratio).arg(selected).arg(band.y()).arg(band.height()).toStdString());
                stripview::StripLook look;
                look.number = 3;
                look.name = QStringLiteral("Hats");
                look.colour = QColor(80, 140, 40);
                look.selected = selected;
                // The exposed area is both the painter's clip and an argument, so paintStrip may
                // skip what lies outside it. Every image starts from the same fill, so a part that
                // is wrongly skipped shows up as a difference from the whole paint.
                auto paint = [&](const QRect& exposed) {
                    QImage img(S.size() * ratio, QImage::Format_ARGB32_Premultiplied);
                    img.setDevicePixelRatio(ratio);
                    img.fill(QColor(20, 20, 30));
                    QPainter p(&img);
                    p.setClipRect(exposed);
                    stripview::paintStrip(p, S, look, exposed);
                    return img;
                };
                const QImage whole = paint(S), part = paint(band);
                int differ = 0;
                // The band in physical pixels, as pixel() ignores the device pixel ratio: at 2.0
                // the band 40,300 of 26 x 12 becomes 80,600 of 52 x 24.
                const QRect device(band.topLeft() * ratio, band.size() * ratio);
                for (int y = device.top(); y <= device.bottom(); ++y)
                    for (int x = device.left(); x <= device.right(); ++x)
                        differ += whole.pixel(x, y) != part.pixel(x, y) ? 1 : 0;
                EXPECT_EQ(differ, 0);
            }
}

TEST(MixerStripGestures, OneDragIsOneGestureAndSettersRaiseNothing)
{
    theme::applyBuiltInTheme(0);
    FakeView view(2);
    MixerStrip* strip = view.strips[1];
    view.host.resize(200, 600);
    strip->resize(76, 600);
    strip->show();
    QCoreApplication::processEvents();
    QSignalSpy edits(strip, &MixerStrip::paramEdited);
    QSignalSpy volume(strip, &MixerStrip::volumeChanged);
    MixerFader* f = strip->faderWidget;
    const int x = f->width() / 2;
    QTest::mousePress(f, Qt::LeftButton, {}, QPoint(x, f->height() / 2));
    // Upward in steps of 10 px from half the height to a quarter, so that one press covers several
    // moves.
    for (int y = f->height() / 2; y > f->height() / 4; y -= 10)
        QTest::mouseMove(f, QPoint(x, y));
    QTest::mouseRelease(f, Qt::LeftButton, {}, QPoint(x, f->height() / 4));
    ASSERT_GE(edits.count(), 3);
    // An edit carries the track id, the parameter, the old value, the new value and the gesture's
    // id. The old value stays the one from the press through the whole drag, not the one from the
    // move before, and the id is the same in all of them.
    for (const QList<QVariant>& e : edits) {
        EXPECT_EQ(e[0].toInt(), 1);
        EXPECT_EQ(e[1].toInt(), 0);
        EXPECT_FLOAT_EQ(e[2].toFloat(), 1.0f) << "the gain at the press";
        EXPECT_EQ(e[4], edits[0][4]);
    }
    EXPECT_EQ(volume.count(), edits.count());
    // The strip writes through its pointer into the record, which must end at the last value
    // reported.
    EXPECT_FLOAT_EQ(view.records[1].gain, volume.last()[1].toFloat());
    const qulonglong first = edits[0][4].toULongLong();
    QTest::mousePress(f, Qt::LeftButton, {}, QPoint(x, f->height() - 5));
    QTest::mouseRelease(f, Qt::LeftButton, {}, QPoint(x, f->height() - 5));
    EXPECT_GT(edits.last()[4].toULongLong(), first) << "a second drag takes a new id";

    edits.clear();
    volume.clear();
    // Made after the drags, so that it counts what the setters below raise and nothing from the
    // presses.
    QSignalSpy select(strip, &MixerStrip::selectRequested);
    view.records[1].gain = 0.5f;
    view.records[1].pan = -0.25f;
    view.records[1].width = 1.5f;
    strip->refreshFromState();
    // Automated values are for display and leave the record alone. After endAutomatedDisplay the
    // labels return to the record's 0.5 and -0.25, which read -6.0 and 25% Left, not to 0.1 and
    // 0.7.
    strip->showAutomatedGain(0.1f);
    strip->showAutomatedPan(0.7f);
    strip->endAutomatedDisplay();
    strip->setMuteSolo(true, false);
    strip->showMuteSolo(false, true);
    EXPECT_EQ(edits.count(), 0);
    EXPECT_EQ(volume.count(), 0);
    EXPECT_EQ(select.count(), 0);
    EXPECT_EQ(strip->valueLabel->text(), QStringLiteral("-6.0"));
    EXPECT_EQ(strip->panCaption->text(), QStringLiteral("25% Left"));

    // Driving the gain from the header counts as a change, with a volume report.
    strip->driveGain(1.0f);
    EXPECT_EQ(volume.count(), 1);
    EXPECT_EQ(edits.count(), 1);
}

TEST(MixerStripGestures, MuteArmAndTheStripWithoutARecord)
{
    FakeView view(2);
    MixerStrip* strip = view.strips[0];
    // The handlers all write into one list, because separate spies would count the signals but not
    // show which came first.
    QStringList order;
    QObject::connect(strip, &MixerStrip::selectRequested, [&](int id) { order << QStringLiteral("select %1").arg(id); });
    QObject::connect(strip, &MixerStrip::muteToggled, [&](int id, bool on) { order << QStringLiteral("mute %1 %2").arg(id).arg(on); });
    QObject::connect(strip, &MixerStrip::muteSoloEdited,
                     [&](int id, bool solo, bool on) { order << QStringLiteral("edited %1 %2 %3").arg(id).arg(solo).arg(on); });
    QObject::connect(strip, &MixerStrip::armToggleRequested, [&](int id, bool on) { order << QStringLiteral("arm %1 %2").arg(id).arg(on); });
    strip->muteButton->click();
    // Selection comes first, then the plain toggle, then the edit with its solo flag 0 and its new
    // state 1.
    EXPECT_EQ(order, (QStringList { "select 0", "mute 0 1", "edited 0 0 1" }));
    EXPECT_TRUE(view.records[0].muted);
    order.clear();
    strip->armButton->click();
    EXPECT_EQ(order, (QStringList { "select 0", "arm 0 1" }));
    // Arming is a request: the button sends the signal but the flag stays as it was, unlike mute,
    // which is written to the record at once.
    EXPECT_FALSE(strip->armed) << "the strip waits for setArmed";

    MixerStrip bare;
    EXPECT_EQ(bare.channelIndex(), -1);
}

TEST(MixerStripTexts, GainPanWidthFxAndRole)
{
    theme::applyBuiltInTheme(0);
    FakeView view(1);
    MixerStrip* strip = view.strips[0];
    struct Gain { float gain; const char* classic; const char* detailed; };
    // A gain of 3.0 is cut to +6 dB by the fader before the text is made. The two looks differ at
    // silence and in the plus sign.
    for (const Gain g : { Gain { 0.0f, "- -", "-inf" }, Gain { 1.0f, "0.0", "0.0" }, Gain { 3.0f, "6.0", "+6.0" },
                          Gain { 0.5f, "-6.0", "-6.0" } }) {
        strip->faderWidget->setGain(g.gain);
        strip->detailed = false;
        EXPECT_EQ(strip->gainText(strip->faderWidget->valueDb()), QString::fromLatin1(g.classic));
        strip->detailed = true;
        EXPECT_EQ(strip->gainText(strip->faderWidget->valueDb()), QString::fromLatin1(g.detailed));
    }
    strip->detailed = false;

    struct Pan { float pan; const char* text; };
    // The last case leaves 0.6 in the record, and the caption is expected to return to it further
    // down, so the order of the cases matters.
    for (const Pan p : { Pan { 0.004f, "Center" }, Pan { -0.25f, "25% Left" }, Pan { 0.6f, "60% Right" } }) {
        view.records[0].pan = p.pan;
        EXPECT_EQ(strip->panCaptionText(), QString::fromLatin1(p.text));
    }
    // The signal is raised directly, as though the knob had been turned. The caption shows the
    // width for a while and then goes back to the pan, so the next check keeps the event loop
    // running until it does, for ten seconds at most.
    emit strip->widthWidget->valueChanged(1.5f);
    EXPECT_EQ(strip->panCaption->text(), QStringLiteral("Stereo Width 150%"));
    QTRY_COMPARE_WITH_TIMEOUT(strip->panCaption->text(), QStringLiteral("60% Right"), 10000);

    auto rack = std::make_shared<MixerRack>();
    rack->chains = { makeRackChain(1), makeRackChain(2) };
    // Three inserts in one chain and two in the other make 5. With the plain inserts A and B that
    // is 7, so the rack itself is not counted as an effect.
    rack->chains[0].inserts = { MixerInsert {}, MixerInsert {}, MixerInsert {} };
    rack->chains[1].inserts = { MixerInsert {}, MixerInsert {} };
    EXPECT_EQ(MixerStrip::effectCount({}), 0);
    view.records[0].inserts = { MixerInsert { QStringLiteral("A"), {}, 1, false, nullptr },
                                MixerInsert { QStringLiteral("B"), {}, 2, false, nullptr },
                                MixerInsert { QStringLiteral("Rack"), {}, 0, false, rack } };
    // The record was changed behind the strip's back, so the label has to be told to count again.
    strip->updateFxCount();
    EXPECT_EQ(strip->fxLabel->text(), QStringLiteral("7 FX"));

    struct Role { int role; double offset; const char* text; };
    // A strip with role 0 shows its VCA offset to one decimal place, so -3.04 reads -3.0, and
    // shows nothing at offset 0. Each case sets both the role and the offset, as the same strip
    // keeps the values of the case before.
    for (const Role r : { Role { 1, 0.0, "GROUP" }, Role { 2, 0.0, "VCA" }, Role { 0, -3.04, "VCA -3.0" },
                          Role { 1, 0.04, "GROUP" }, Role { 0, 0.0, "" } }) {
        strip->setRole(r.role);
        strip->setVcaOffsetDb(r.offset);
        EXPECT_EQ(strip->roleLabel->text(), QString::fromLatin1(r.text)) << r.role << " " << r.offset;
    }

    view.records[0].name = QStringLiteral("A rather long track name for a strip");
    strip->refreshFromState();
    // A name too long for the label ends in an ellipsis, and the tooltip keeps it whole.
    EXPECT_TRUE(strip->nameLabel->text().endsWith(QChar(0x2026)));
    EXPECT_EQ(strip->nameLabel->toolTip(), view.records[0].name + QStringLiteral("\nDouble-click to rename"));
}

TEST(MixerStripRouting, TheMenuOffersTheListsAndDropsTakeTheFirstAudioFile)
{
    FakeView view(2);
    MixerStrip* strip = view.strips[0];
    QSignalSpy clips(strip, &MixerStrip::inputClipRequested);
    QSignalSpy instruments(strip, &MixerStrip::inputInstrumentInstanceRequested);
    // -1 is no channel here, so the 0 expected later shows that the hook ran and was given this
    // strip's channel.
    int hooked = -1;
    strip->stripMenuHook = [&](int channel, QMenu* menu) {
        hooked = channel;
        menu->addAction(QStringLiteral("From the view"));
    };
    {
        QMenu menu;
        strip->buildRoutingMenu(menu);
        const QList<QAction*> actions = menu.actions();
        // Stops the test here if entries are missing, as the lines below reach into the list by
        // index.
        ASSERT_GE(actions.size(), 6);
        EXPECT_EQ(actions[0]->text(), QStringLiteral("Route Audio Clip  ->"));
        EXPECT_EQ(actions[0]->menu()->actions().value(0)->text(), QStringLiteral("(bin is empty)"));
        // An empty list still gets one entry that explains it, disabled so that it cannot be
        // chosen.
        EXPECT_FALSE(actions[0]->menu()->actions().value(0)->isEnabled());
        EXPECT_EQ(actions[1]->menu()->actions().value(0)->text(), QStringLiteral("(no loaded instruments)"));
        EXPECT_TRUE(actions[2]->isSeparator());
        EXPECT_EQ(actions[3]->text(), QStringLiteral("Clear Routing / Unlink"));
        EXPECT_TRUE(actions[4]->isSeparator());
        EXPECT_EQ(actions[5]->text(), QStringLiteral("From the view"));
        EXPECT_EQ(hooked, 0);
        EXPECT_FALSE(actions[3]->isEnabled()) << "nothing routed to clear";
    }
    strip->setRouteClips({ ClipChoice { QStringLiteral("/a/kick.wav"), QStringLiteral("Kick") } });
    strip->setRouteInstruments({ InstrumentChoice { 901234, QStringLiteral("Synth") } });
    {
        // A new menu is built, since the entries are made from the lists as they stand when
        // buildRoutingMenu runs.
        QMenu menu;
        strip->buildRoutingMenu(menu);
        menu.actions()[0]->menu()->actions()[0]->trigger();
        menu.actions()[1]->menu()->actions()[0]->trigger();
        EXPECT_EQ(clips.last()[1].toString(), QStringLiteral("/a/kick.wav"));
        ASSERT_EQ(instruments.count(), 1);
        EXPECT_EQ(instruments[0][1].toInt(), 901234);
    }

    // Real files made by sox; only local audio files by suffix, compared in lower case.
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("Loud.WAV")), flac = dir.filePath(QStringLiteral("soft.flac")),
                  oga = dir.filePath(QStringLiteral("voice.oga")), pdf = dir.filePath(QStringLiteral("notes.pdf"));
    // Needs sox on the path. If it is missing or fails, execute() returns a code other than 0 and
    // the assertion ends the test.
    for (const QString& f : { wav, flac })
        ASSERT_EQ(QProcess::execute(QStringLiteral("sox"), { QStringLiteral("-n"), f, QStringLiteral("synth"),
                                                             QStringLiteral("0.05"), QStringLiteral("sine"), QStringLiteral("440") }), 0);
    QFile(oga).open(QIODevice::WriteOnly);
    QFile(pdf).open(QIODevice::WriteOnly);
    // Follows the order of a real drag: the drop is sent only if the target accepted the enter
    // event, and the result says whether it did. The mime data lives on the stack, past both
    // events that point to it.
    auto drop = [](MixerStrip* target, const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(target, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(target, &dropped);
        return true;
    };
    struct Case { QList<QUrl> urls; bool accepted; QString name; };
    // A file that is not audio is passed over for the next one, and of two audio files the first
    // in the list wins. The remote address ends in .wav but is refused because it is not a local
    // file.
    const QList<Case> cases {
        { { QUrl::fromLocalFile(pdf), QUrl::fromLocalFile(wav) }, true, QStringLiteral("Loud.WAV") },
        { { QUrl::fromLocalFile(flac), QUrl::fromLocalFile(wav) }, true, QStringLiteral("soft.flac") },
        { { QUrl::fromLocalFile(oga) }, false, QString() },
        { { QUrl(QStringLiteral("https://example.org/a.wav")) }, false, QString() },
    };
    for (const Case& c : cases) {
        clips.clear();
        EXPECT_EQ(drop(strip, c.urls), c.accepted) << c.urls.first().toString().toStdString();
        if (c.accepted) {
            ASSERT_EQ(clips.count(), 1);
            EXPECT_EQ(clips[0][2].toString(), c.name);
        }
    }
    EXPECT_FALSE(drop(view.strips.last(), { QUrl::fromLocalFile(wav) })) << "the master refuses";
    // Role 2 is the VCA, set here on an ordinary track that is not the master.
    view.strips[1]->setRole(2);
    EXPECT_FALSE(drop(view.strips[1], { QUrl::fromLocalFile(wav) })) << "a VCA refuses";
}

TEST(MixerPictures, StripsInBothLooks)
{
    for (const int look : { 0, 1 }) {
        theme::applyBuiltInTheme(0);
        setLook("mixerStrip.style", look);
        QWidget row;
        auto* box = new QHBoxLayout(&row);
        box->setContentsMargins(6, 6, 6, 6);
        box->setSpacing(4);
        auto* ruler = new DbScaleRulerWidget(&row);
        box->addWidget(ruler);
        QList<MixerStripState> records;
        const char* names[] = { "Kick", "Snare", "Hats", "Bass", "Keys", "Pads", "Vox", "Drum VCA" };
        for (int i = 0; i < 8; ++i)
            records.append(makeStripRecord(i, QString::fromLatin1(names[i])));
        records.append(makeStripRecord(kMasterTrackId, QStringLiteral("Master"), 0, {}, 1.0f, true));
        records[1].muted = true;
        records[2].gain = 0.5f;
        records[3].pan = -0.35f;
        records[4].inserts = { MixerInsert { QStringLiteral("Comp"), {}, 1, false, nullptr },
                               MixerInsert { QStringLiteral("EQ"), {}, 2, false, nullptr } };
        records[5].sends = { SendState {} };
        QList<MixerStrip*> strips;
        // The strips point into the list, so nothing may be appended to it from here on.
        for (MixerStripState& r : records) {
            auto* s = new MixerStrip(&r, &row);
            // A hue for each track id in steps of 47 degrees around the circle, so that neighbours
            // differ clearly: track 3 gets 141.
            s->trackColourHook = [](int t) { return QColor::fromHsv((t * 47) % 360, 170, 215); };
            s->setSourceInfo(r.isMaster ? QString() : QStringLiteral("Sample"), r.trackId != 6, QString());
            box->addWidget(s);
            strips.append(s);
        }
        strips[7]->setRole(2);
        strips[0]->setVcaOffsetDb(-3.0);
        strips[6]->setSourceInfo(QString(), false, QStringLiteral("Bus 2"));
        strips[3]->setSelected(true);
        row.resize(1000, 600);
        row.show();
        // The layout has to have placed the strips before the fader's travel is read, or the
        // meters and the ruler would be lined up with old positions.
        QCoreApplication::processEvents();
        for (MixerStrip* s : strips)
            s->alignMeterToFader();
        const QRect travel = strips[0]->faderTravelRect();
        // The travel comes in screen coordinates and is turned into the ruler's own, so its marks
        // stand level with the faders.
        ruler->setScaleRange(ruler->mapFromGlobal(travel.topLeft()).y(), ruler->mapFromGlobal(travel.bottomLeft()).y());
        for (int i = 0; i < strips.size(); ++i) {
            const bool master = i == strips.size() - 1;
            // Odd and even strips swap their louder side, so the picture shows both cases; strip 4
            // alone has a hold near the top, at 5.5 dB.
            const float l = fromDb(i % 2 ? -6 : -12), r = fromDb(i % 2 ? -12 : -6);
            const float hold = i == 4 ? fromDb(5.5) : fromDb(-3);
            strips[i]->onMeterTick(l, r, hold, hold, master);
        }
        if (look == 0)
            EXPECT_EQ(strips[0]->roleLabel->text(), QStringLiteral("VCA -3.0"));
        // The tick reports a clip to the master in both looks, but it stays latched in the
        // detailed one alone.
        EXPECT_EQ(strips[8]->masterClipLatched, look == 1);
        QCoreApplication::processEvents();
        EXPECT_TRUE(row.grab().save(artefact(look ? QStringLiteral("strips_detailed") : QStringLiteral("strips_classic"))));
    }
    // Back to the classic look, as the palette is shared with the tests that run after it.
    setLook("mixerStrip.style", 0);
}

TEST(MixerPictures, MeterTicksLeaveTheStripUnpaintedAndTheWindowAsAFullPaint)
{
    theme::applyBuiltInTheme(0);
    setLook("mixerStrip.style", 1);
    QWidget row;
    auto* box = new QHBoxLayout(&row);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(2);
    // Plain (hovered below), selected, not in use, and the master.
    QList<MixerStripState> records;
    for (int i = 0; i < 3; ++i)
        records.append(makeStripRecord(i, QStringLiteral("Track %1").arg(i + 1)));
    records.append(makeStripRecord(kMasterTrackId, QStringLiteral("Master"), 0, {}, 1.0f, true));
    QList<MixerStrip*> strips;
    QList<PaintRegions*> spies;
    for (MixerStripState& r : records) {
        auto* s = new MixerStrip(&r, &row);
        s->trackColourHook = [](int t) { return QColor::fromHsv((t * 47) % 360, 170, 215); };
        box->addWidget(s);
        strips.append(s);
        // One spy for each strip, so a failure can name the strip that was painted.
        spies.append(new PaintRegions);
        s->installEventFilter(spies.last());
    }
    strips[1]->setSelected(true);
    strips[2]->setSourceInfo(QStringLiteral("Sample"), false, QString());
    row.resize(400, 600);
    row.show();
    // Before the window is exposed there may be no painted backing store to read.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
    for (MixerStrip* s : strips)
        s->alignMeterToFader();
    // Sent by hand to put the first strip into its hover state without a real pointer.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(strips[0], &enter);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    const double ratio = row.devicePixelRatioF();
    // From logical points to pixels of the window's image, which is larger by the device pixel
    // ratio.
    auto device = [ratio](QPoint p) { return QPoint(int(p.x() * ratio), int(p.y() * ratio)); };
    // Rising, falling, a hold above the level, a clip on the master, silence.
    const float steps[][3] = { { -30, -30, -30 }, { -6, -12, -3 }, { -20, -9, 2 }, { -40, -40, -40 }, { -90, -90, -90 } };
    for (const auto& st : steps) {
        SCOPED_TRACE(st[1]);
        for (PaintRegions* spy : spies)
            spy->paints = 0;
        // A new spy for each step, shared by all the meters. Qt drops a destroyed filter by
        // itself, so the one from the step before needs no removal.
        PaintRegions meterSpy;
        for (MixerStrip* s : strips) {
            s->meterWidget->installEventFilter(&meterSpy);
            s->onMeterTick(fromDb(st[0]), fromDb(st[1]), fromDb(st[2]), fromDb(st[2]), false);
        }
        for (int i = 0; i < 200 && meterSpy.paints == 0; ++i)
            QCoreApplication::processEvents();
        // The loop above ends at the first meter's paint. These extra rounds let the other meters
        // finish, and let a stray paint of a strip arrive before the counts are read.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        EXPECT_GT(meterSpy.paints, 0);
        for (int i = 0; i < strips.size(); ++i)
            EXPECT_EQ(spies[i]->paints, 0) << "strip " << i << " repainted under its meter";
        // What the window shows: its backing store, as the ticks left it.
        QPaintDevice* store = row.backingStore()->paintDevice();
        // Makes sure the backing store really is an image before the cast below.
        ASSERT_EQ(store->devType(), QInternal::Image);
        const QImage shown = static_cast<QImage*>(store)->convertToFormat(QImage::Format_RGB32);
        // grab() paints the whole row afresh, strips included, and the spies see that. The counts
        // are therefore checked before it and set back to 0 at the start of each step.
        const QImage full = row.grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), full.size());
        EXPECT_TRUE(shown == full) << "the window after the ticks differs from a full paint";
        // Beside the well the meter shows the strip's body, as the strip beside the meter does.
        for (MixerStrip* s : strips) {
            const PeakMeterWidget* m = s->meterWidget;
            // 4 px in from the meter's left edge, and below just past its right edge on the same
            // row, so a body that is shaded from top to bottom has the same colour at both points.
            const QPoint inside = m->mapTo(&row, QPoint(4, m->height() / 2 + 1));
            const QPoint beside = m->mapTo(&row, QPoint(m->width() + 1, m->height() / 2 + 1));
            EXPECT_EQ(shown.pixel(device(inside)), shown.pixel(device(beside))) << s->trackId();
        }
    }
    for (MixerStrip* s : strips) {
        // Qt does not paint the parent beneath a widget with this attribute, which is why the
        // strips stay unpainted. In return the widget must fill every pixel itself, including the
        // strip's body around the well.
        EXPECT_TRUE(s->meterWidget->testAttribute(Qt::WA_OpaquePaintEvent));
        EXPECT_TRUE(s->peakReadout->testAttribute(Qt::WA_OpaquePaintEvent));
    }
    qDeleteAll(spies);
    setLook("mixerStrip.style", 0);
}

TEST(MixerPictures, CapsInDarkAndLight)
{
    for (const int kind : { 0, 1 }) {
        theme::applyBuiltInTheme(kind == 0 ? 0 : 1);
        // Themes 0 and 1 are tried first. If the one chosen is not as dark or light as wanted, the
        // first of the five that fits is taken.
        if (isLightTheme() != (kind == 1)) {
            for (int t = 0; t < 5; ++t) {
                theme::applyBuiltInTheme(t);
                if (isLightTheme() == (kind == 1))
                    break;
            }
        }
        const qreal dpr = qApp->devicePixelRatio();
        // Five states across at 34 px, and three wears of four kinds down at 26 px, with 10 px of
        // margin in all: 180 x 322 logical pixels, scaled to physical ones.
        QPixmap sheet(QSize(5 * 34 + 10, 4 * 3 * 26 + 10) * dpr);
        sheet.setDevicePixelRatio(dpr);
        sheet.fill(currentPalette()[PaletteRole::panelBg]);
        QPainter p(&sheet);
        // Read after the theme is set, so the key belongs to the palette the caps are drawn with.
        const std::uint64_t key = trackhdr::capPaletteKey();
        for (int wear = 0; wear < 3; ++wear)
            for (int k = 0; k < 4; ++k)
                for (int state = 0; state < 5; ++state) {
                    const int w = k == 3 ? 28 : 22;
                    // Kind 3 is 28 px wide instead of 22, and it alone has the flag set, for
                    // states 3 and 4.
                    const QPixmap cap = trackhdr::renderCap(k, state, wear, k == 3 && state > 2, w, 20, dpr, key);
                    EXPECT_EQ(cap.devicePixelRatio(), dpr);
                    // The last cap, wear 2, kind 3 and state 4, lands at 141,291 and ends at
                    // 169,311, inside the sheet.
                    p.drawPixmap(QPointF(5 + state * 34, 5 + (wear * 4 + k) * 26), cap);
                }
        // The painter has to let go of the pixmap before it is saved.
        p.end();
        EXPECT_TRUE(sheet.save(artefact(kind ? QStringLiteral("caps_light") : QStringLiteral("caps_dark"))));
    }
}
