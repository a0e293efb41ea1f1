// Track headers: the painted layout, the caps and the volume slider, the meter,
// the classic look's setters, the level line and the arm breathing, and the
// colour popup.
#include "app/core/WorkflowState.h"
#include "model/MarkerState.h"
#include "ui/kit/HoverTipWidgets.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiPrefs.h"
#include "ui/timeline/FrameDialogs.h"
#include "ui/timeline/TrackColorPopup.h"
#include "ui/timeline/TrackColorStrip.h"
#include "ui/timeline/TrackHeaderLayout.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackHeaderWidget.h"

#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>

using namespace trackhdr;

namespace {

// Sets only the size and the name. All other fields keep their defaults, and a test adds the flags
// or labels it is about.
TrackHeaderLayoutInput input(int w, int h)
{
    TrackHeaderLayoutInput in;
    in.W = w;
    in.H = h;
    in.name = QStringLiteral("Bass");
    return in;
}

// Makes the folder before the caller saves into it; an image cannot be saved into a directory that
// does not exist.
QString shotPath(const QString& name)
{
    QDir().mkpath(MORVELLAN_ARTEFACTS_DIR);
    return QString(MORVELLAN_ARTEFACTS_DIR) + "/" + name + qEnvironmentVariable("MORVELLAN_SHOT_SUFFIX") + ".png";
}

/** A painted header of w × h, shown, with a mixer channel. */
std::unique_ptr<TrackHeaderWidget> paintedHeader(int w = 200, int h = 72)
{
    // The track index 2 comes back as the first argument of the header's signals, for example in
    // "mute 2 1".
    auto header = std::make_unique<TrackHeaderWidget>(QStringLiteral("Bass"), 2);
    // Set explicitly, so the header is painted whatever style the theme asks for.
    header->setPaintedLook(true);
    header->setRowHeight(h);
    header->resize(w, h);
    header->show();
    return header;
}

} // namespace

TEST(TrackHeaderLayout, TheTwoLineHeaderPlacesItsPartsByRowHeightAndWidth)
{
    const TrackHeaderParts p72 = layoutTrackHeader(input(200, 72));
    // The caps are 22 px wide with 2 px between them, hence 9, 33, 57 and 81. FX is 28 wide and
    // ends at 109; the slider begins 8 px after it at 117 and ends at 174, which is 8 px before
    // the meter at 182.
    EXPECT_EQ(p72[Mute], QRect(9, 37, 22, 20));
    EXPECT_EQ(p72[Solo], QRect(33, 37, 22, 20));
    EXPECT_EQ(p72[Arm], QRect(57, 37, 22, 20));
    EXPECT_EQ(p72[Fx], QRect(81, 37, 28, 20));
    EXPECT_EQ(p72[Volume], QRect(117, 40, 57, 14));
    // The 57 px of the slider less 3.
    EXPECT_EQ(p72.sliderTravel, 54);
    EXPECT_EQ(p72[MeterFrame], QRect(182, 5, 13, 61));
    EXPECT_EQ(p72[Meter], p72[MeterFrame]);
    EXPECT_EQ(p72.channels, 2);
    // The frame is 61 px high and leaves 2 px at each end, so 57 remain for the column. The
    // meter's origin below lies the same 2 px inside the frame in both directions: (182, 5)
    // becomes (184, 7).
    EXPECT_EQ(p72.columnHeight, 57);
    EXPECT_EQ((p72.columnHeight - 3) / 3, 18);
    EXPECT_EQ(p72.meterOrigin, QPoint(184, 7));
    EXPECT_EQ(p72[Swatch], QRect(0, 0, 5, 71));
    EXPECT_EQ(p72[Number], QRect(8, 13, 18, 16));
    EXPECT_EQ(p72[Name].left(), 33);
    // The name ends 6 px before the meter. The further 1 is there because QRect::right() names the
    // last pixel inside the rectangle.
    EXPECT_EQ(p72[Name].right(), 182 - 6 - 1);

    const TrackHeaderParts p44 = layoutTrackHeader(input(200, 44));
    EXPECT_EQ(p44[Mute].top(), 21);
    // The column is the row height less 15: 72 gives 57 and 44 gives 29. The integer division on
    // the next line then yields 8 segments, where the taller row has 18.
    EXPECT_EQ(p44.columnHeight, 29);
    EXPECT_EQ((p44.columnHeight - 3) / 3, 8);
    EXPECT_EQ(p44[Number].top(), 2);

    // Kinds: a VCA keeps the slider but has no meter, Arm or FX; a take lane has neither.
    struct Case { int kind; bool arm, fx, slider, meter; const char* label; };
    for (const Case c : { Case { 0, true, true, true, true, "" }, Case { 1, true, true, true, true, "Group" },
                          Case { 2, false, false, true, false, "VCA" }, Case { 3, true, true, false, false, "Take" } }) {
        SCOPED_TRACE(c.kind);
        // 320 px is wide enough for all the parts, so a part that is missing here is missing
        // because of the lane kind and not for want of room.
        TrackHeaderLayoutInput in = input(320, 72);
        in.laneKind = c.kind;
        const TrackHeaderParts p = layoutTrackHeader(in);
        EXPECT_EQ(p.has(Arm), c.arm);
        EXPECT_EQ(p.has(Fx), c.fx);
        EXPECT_EQ(p.has(Volume), c.slider);
        EXPECT_EQ(p.has(Meter), c.meter);
        EXPECT_EQ(p.channels, c.meter ? 2 : 0);
        // Tests the first character of the label: an empty string means that no label part is
        // expected.
        EXPECT_EQ(p.has(LaneLabel), *c.label != 0);
        EXPECT_EQ(laneKindLabel(c.kind), QString::fromLatin1(c.label));
    }
    // With no width the result equals a default-made set of parts, so callers get empty rectangles
    // and no channels.
    EXPECT_EQ(layoutTrackHeader(input(0, 72)), TrackHeaderParts());
    // 11 px of column: two segments are too few for a meter.
    const TrackHeaderParts flat = layoutTrackHeader(input(200, 26));
    EXPECT_EQ(flat.channels, 0);
    EXPECT_FALSE(flat.has(MeterFrame));
}

TEST(TrackHeaderLayout, ANarrowingHeaderDropsItsCapsFromTheRight)
{
    TrackHeaderLayoutInput in = input(400, 72);
    in.isFolder = true;
    in.automationToggle = true;
    in.listenMode = 1;
    in.listenPlate = true;
    // In the order in which the parts must disappear, the first to go listed first. The flags set
    // above make sure that all seven are there at full width.
    const int order[] = { AutomationChevron, Fx, ListenChip, Arm, Solo, Mute, FolderChevron };
    int goneAt[PartCount] = {};
    // The width shrinks by one pixel at a time, so goneAt holds the largest width at which a part
    // was missing; 0 means that it has not gone yet.
    for (int w = 400; w >= 1; --w) {
        in.W = w;
        const TrackHeaderParts p = layoutTrackHeader(in);
        for (int kind : order) {
            if (!p.has(kind) && goneAt[kind] == 0)
                goneAt[kind] = w;
            // Once a part has gone it must stay away at every smaller width, otherwise it would
            // flicker in and out while the header is resized. A part still shown has to leave the
            // last pixel column free, hence w - 2 for its inclusive right edge.
            if (goneAt[kind])
                EXPECT_FALSE(p.has(kind)) << kind << " came back at " << w;
            else
                EXPECT_LE(p[kind].right(), w - 2);
        }
    }
    for (int i = 1; i < 7; ++i)
        EXPECT_GT(goneAt[order[i - 1]], goneAt[order[i]]) << order[i - 1] << " before " << order[i];
    // The slider goes before any cap; FX narrows to 22 px first.
    in.W = 150;
    const TrackHeaderParts p = layoutTrackHeader(in);
    EXPECT_FALSE(p.has(Volume));
    EXPECT_EQ(p[Fx].width(), 22);
}

TEST(TrackHeaderLayout, TheSimpleFaceSitsOnOneLine)
{
    struct Case { int h; QRect mute, solo; };
    // A few pixels of height change the arrangement: at 48 Mute and Solo stand side by side, 24 px
    // apart, and at 51 they stand one above the other, again 24 px apart.
    for (const Case c : { Case { 48, QRect(146, 13, 22, 20), QRect(170, 13, 22, 20) },
                          Case { 51, QRect(170, 3, 22, 20), QRect(170, 27, 22, 20) } }) {
        SCOPED_TRACE(c.h);
        TrackHeaderLayoutInput in = input(200, c.h);
        in.simpleFace = true;
        const TrackHeaderParts p = layoutTrackHeader(in);
        EXPECT_EQ(p[Mute], c.mute);
        EXPECT_EQ(p[Solo], c.solo);
        EXPECT_EQ(p.channels, 0);
        EXPECT_FALSE(p.has(Arm) || p.has(Fx) || p.has(Number) || p.has(Meter));
        // The picture is a square of the row height less 21, centred in the height less 1. At 48
        // its side is 27 and its top (47 - 27) / 2 = 10; at 51 its side is 30 and its top is 10
        // again.
        EXPECT_EQ(p.pictureRect, QRect(10, (c.h - 1 - (c.h - 21)) / 2, c.h - 21, c.h - 21));
        EXPECT_TRUE(p.has(Volume));
    }
}

TEST(TrackHeaderLayout, TheInputLabelShortensOnlyWhenTheNameRowIsShort)
{
    TrackHeaderLayoutInput in = input(320, 72);
    in.inputLabel = QStringLiteral("Inputs 1+2");
    EXPECT_EQ(layoutTrackHeader(in).inputText, QStringLiteral("Inputs 1+2"));
    // The same label on a header less than half as wide: only the word gets shorter, while the
    // channel numbers remain.
    in.W = 150;
    const TrackHeaderParts narrow = layoutTrackHeader(in);
    EXPECT_EQ(narrow.inputText, QStringLiteral("In 1+2"));
    // With a name row of 7 px or less there is no name at all.
    in.inputLabel.clear();
    // The name row is the width less 43 here: 54 leaves 11 px and 50 leaves 7, the largest row
    // that shows no name.
    in.W = 54; // 11 px of name row
    EXPECT_TRUE(layoutTrackHeader(in).has(Name));
    in.W = 50; // 7 px
    EXPECT_FALSE(layoutTrackHeader(in).has(Name));
}

TEST(TrackHeaderLevels, LevelTextAndFaderPosition)
{
    struct Case { float gain; const char* text; };
    // A gain of 0.0001 is -80 dB and reads as "-inf", just like 0, whose logarithm is not finite.
    // 0.99999 is about -0.00009 dB and has to read "0.0 dB" without a minus sign.
    for (const Case c : { Case { 1.0f, "0.0 dB" }, Case { 2.0f, "+6.0 dB" }, Case { 0.0001f, "-inf dB" },
                          Case { 0.5f, "-6.0 dB" }, Case { 0.0f, "-inf dB" }, Case { 0.99999f, "0.0 dB" } })
        EXPECT_EQ(levelText(c.gain), QString::fromLatin1(c.text)) << c.gain;
    // The scale runs from -60 to +6 dB, 66 dB in all, so 0 dB lies at 60/66. A level of 1e-7 is
    // -140 dB and is held at 0; a level of 4 is about +12 dB and is held at 1.
    EXPECT_DOUBLE_EQ(meterFillFromLinear(1.0), 60.0 / 66.0);
    EXPECT_DOUBLE_EQ(meterFillFromLinear(1e-7), 0.0);
    EXPECT_DOUBLE_EQ(meterFillFromLinear(4.0), 1.0);
}

TEST(TrackHeaderPainted, CapsEmitTheirRequestsOnRelease)
{
    auto h = paintedHeader();
    // Both signals write into one list, so the comparison below checks their order as well as
    // their arguments.
    QStringList heard;
    QObject::connect(h.get(), &TrackHeaderWidget::muteToggleRequested, [&](int i, bool on) {
        heard << QStringLiteral("mute %1 %2").arg(i).arg(on);
    });
    QObject::connect(h.get(), &TrackHeaderWidget::muteSoloEdited, [&](int i, bool solo, bool on) {
        heard << QStringLiteral("edited %1 %2 %3").arg(i).arg(solo).arg(on);
    });
    QSignalSpy arm(h.get(), &TrackHeaderWidget::armToggleRequested);
    QSignalSpy fx(h.get(), &TrackHeaderWidget::fxRequested);
    QSignalSpy select(h.get(), &TrackHeaderWidget::selectRequested);
    const QRect mute = h->partRect(Mute), solo = h->partRect(Solo);
    QTest::mouseClick(h.get(), Qt::LeftButton, {}, mute.center());
    // "edited 2 0 1" reads as track 2, not solo, now on. The toggle request comes first and the
    // notice of a user edit second.
    EXPECT_EQ(heard, (QStringList { "mute 2 1", "edited 2 0 1" }));
    EXPECT_TRUE(h->muted);
    // A release over another cap cancels the press.
    QTest::mousePress(h.get(), Qt::LeftButton, {}, mute.center());
    QTest::mouseRelease(h.get(), Qt::LeftButton, {}, solo.center());
    // The list still has its two entries from the click before, so neither Mute nor Solo reported
    // anything.
    EXPECT_EQ(heard.size(), 2);
    EXPECT_TRUE(h->muted);
    QTest::mouseClick(h.get(), Qt::LeftButton, {}, h->partRect(Arm).center());
    ASSERT_EQ(arm.size(), 1);
    EXPECT_TRUE(arm[0][1].toBool());
    QTest::mouseClick(h.get(), Qt::LeftButton, {}, h->partRect(Fx).center());
    ASSERT_EQ(fx.size(), 1);
    // The request carries a global point at the left edge of the cap, 81, and one pixel row below
    // it, so whatever opens there does not cover the cap.
    EXPECT_EQ(fx[0][1].toPoint(), h->mapToGlobal(QPoint(81, h->partRect(Fx).bottom() + 1)));
    // Clicks on the caps are used up by the caps and must not select the track as well.
    EXPECT_EQ(select.size(), 0);
    // The meter without a latch selects; with one it asks for the latch to clear.
    QSignalSpy clear(h.get(), &TrackHeaderWidget::meterClipClearRequested);
    QTest::mouseClick(h.get(), Qt::LeftButton, {}, h->partRect(Meter).center());
    EXPECT_EQ(select.size(), 1);
    // The last argument sets the latch, which turns the next click on the meter from a selection
    // into a request to clear it.
    h->setMeter(2.0f, 2.0f, 2.0f, 2.0f, true);
    QTest::mouseClick(h.get(), Qt::LeftButton, {}, h->partRect(Meter).center());
    EXPECT_EQ(clear.size(), 1);
    EXPECT_EQ(select.size(), 1);
    // Setters: setMuted reports the change but is no user edit; setArmed emits nothing.
    heard.clear();
    h->setMuted(false);
    h->setMuted(false);
    // The second call finds the header unmuted already and must stay silent, so one entry remains,
    // and there is no "edited" entry beside it.
    EXPECT_EQ(heard, QStringList { "mute 2 0" });
    h->setArmed(false);
    EXPECT_EQ(arm.size(), 1);
}

TEST(TrackHeaderPainted, TheVolumeSliderSpansMinus60ToPlus6WithACatchAtZero)
{
    auto h = paintedHeader(320);
    const QRect s = h->partRect(Volume);
    const int travel = h->parts().sliderTravel;
    // The drags below need room; on a very short slider one pixel would stand for several dB.
    ASSERT_GT(travel, 40);
    QSignalSpy began(h.get(), &TrackHeaderWidget::volumeGestureBegan);
    QSignalSpy edited(h.get(), &TrackHeaderWidget::volumeEdited);
    // Gives -1 while nothing was edited, a value that no slider position yields.
    auto lastGain = [&] { return edited.isEmpty() ? -1.0f : edited.last()[1].toFloat(); };
    // A press 2 px left of the slider still starts the gesture.
    const QPoint start(s.left() - 2, s.center().y());
    QTest::mousePress(h.get(), Qt::LeftButton, {}, start);
    EXPECT_EQ(began.size(), 1);
    QTest::mouseMove(h.get(), start + QPoint(400, 0));
    // The move goes far past the right end, so the value stops at +6 dB, a gain of about 1.995.
    EXPECT_NEAR(lastGain(), std::pow(10.0, 6.0 / 20.0), 1e-4);
    QTest::mouseMove(h.get(), start + QPoint(-800, 0));
    // At the left end the gain is exactly 0 and not the 0.001 that -60 dB would give, so a slider
    // pulled all the way down is silent.
    EXPECT_EQ(lastGain(), 0.0f);
    QTest::mouseRelease(h.get(), Qt::LeftButton, {}, start + QPoint(-800, 0));
    EXPECT_EQ(levelText(0.0f), QStringLiteral("-inf dB"));

    // From the floor, the 0-dB point is 60/66 of the travel away; a near miss catches it.
    const int zeroDx = int(std::lround(60.0 / 66.0 * travel));
    // The press is at the middle of the slider while the handle stands at the floor. The drag
    // counts the distance from the press and not the position, so the handle does not jump to the
    // pointer.
    QTest::mousePress(h.get(), Qt::LeftButton, {}, s.center());
    QTest::mouseMove(h.get(), s.center() + QPoint(zeroDx, 0));
    EXPECT_EQ(lastGain(), 1.0f);
    QTest::mouseRelease(h.get(), Qt::LeftButton, {}, s.center() + QPoint(zeroDx, 0));

    // Shift: ten pixels move the handle as far as two without it.
    h->setGainShown(0.1);
    // A gain of 0.1 is -20 dB, away from both the floor and the catch at 0 dB, either of which
    // would bend the step measured here.
    QTest::mousePress(h.get(), Qt::LeftButton, {}, s.center());
    QTest::mouseMove(h.get(), s.center() + QPoint(10, 0), 0);
    // Built by hand and passed straight to dragVolume(), because the test library's mouse move
    // takes no keyboard modifiers.
    QMouseEvent fine(QEvent::MouseMove, QPointF(s.center() + QPoint(20, 0)), h->mapToGlobal(QPointF(s.center())),
                     Qt::NoButton, Qt::LeftButton, Qt::ShiftModifier);
    // Read before the second move: it is the value after 10 px without Shift, and the next value
    // adds 10 px with Shift.
    const float plain = lastGain();
    h->dragVolume(&fine);
    const float shifted = lastGain();
    QTest::mouseRelease(h.get(), Qt::LeftButton, {}, s.center());
    // The slider is linear in dB, not in gain, so one pixel is 66 dB over the travel and the gains
    // are turned into dB before they are compared.
    const double dbPerPixel = 66.0 / travel;
    EXPECT_NEAR(20 * std::log10(shifted) - 20 * std::log10(plain), 2 * dbPerPixel, 1e-3);

    // Ctrl+click at 0 dB only begins a gesture; elsewhere it sets 0 dB.
    h->setGainShown(1.0);
    const int editsBefore = int(edited.size());
    QTest::mouseClick(h.get(), Qt::LeftButton, Qt::ControlModifier, s.center());
    EXPECT_EQ(edited.size(), editsBefore);
    h->setGainShown(0.25);
    QTest::mouseClick(h.get(), Qt::LeftButton, Qt::ControlModifier, s.center());
    EXPECT_EQ(lastGain(), 1.0f);
    QRect tipRect;
    EXPECT_EQ(h->partTip(s.center(), &tipRect),
              QStringLiteral("Volume: 0.0 dB  (Ctrl+click for 0 dB, Shift for fine)"));
    // The tip's rectangle is the whole slider and not just the handle.
    EXPECT_EQ(tipRect, s);
}

TEST(TrackHeaderPainted, TheMeterCountsSegmentsAndRepaintsOnlyOnChange)
{
    auto h = paintedHeader(200, 72); // 18 segments
    const int before = h->meterRepaints;
    h->setMeter(1.0f, 0.5f, 1.0f, 0.5f, false);
    // 18 x 60 / 66 is 16.36, so a level of 0 dB lights 16 of the 18 segments.
    EXPECT_EQ(h->meterLit[0], int(std::lround(18 * 60.0 / 66.0)));
    EXPECT_LT(h->meterLit[1], h->meterLit[0]);
    // The third and fourth arguments are the held peaks. A peak level with the lit segments has no
    // mark of its own and counts as 0.
    EXPECT_EQ(h->meterHold[0], 0);
    h->setMeter(1.0f, 0.5f, 1.0f, 0.5f, false);
    // Two equal calls cost one repaint together.
    EXPECT_EQ(h->meterRepaints, before + 1);
    h->setMeter(1e-4f, 1e-4f, 1.0f, 1e-4f, false);
    // The level has dropped to -80 dB while the held peak of 1.0 stayed, so the mark now stands
    // alone at segment 16.
    EXPECT_EQ(h->meterHold[0], int(std::lround(18 * 60.0 / 66.0)));
    // A level of 0 takes the held mark away too, although no new peak was given.
    h->setLevel(0.0);
    EXPECT_EQ(h->meterLit[0], 0);
    EXPECT_EQ(h->meterHold[0], 0);
    // A narrow header's one-column meter shows the louder side.
    auto narrow = paintedHeader(120, 72);
    ASSERT_EQ(narrow->parts().channels, 1);
    // The left side is at -40 dB and the right at 0 dB; the single column shows the right one's 16
    // segments and the second entry stays 0.
    narrow->setMeter(0.01f, 1.0f, 0.01f, 1.0f, false);
    EXPECT_EQ(narrow->meterLit[0], int(std::lround(18 * 60.0 / 66.0)));
    EXPECT_EQ(narrow->meterLit[1], 0);
}

TEST(TrackHeaderPainted, TipsNameTheirParts)
{
    auto h = paintedHeader(320);
    // The input label, the monitor mode and the folder state are set first, because the table
    // below also asks for the chips and the chevron that stand for them.
    h->setInputLabel(QStringLiteral("In 1"));
    h->setMonitor(2, false);
    h->setFolderState(true, true);
    struct Case { int kind; const char* tip; };
    for (const Case c : { Case { Mute, "Mute" }, Case { Solo, "Solo" }, Case { Arm, "Arm for recording" },
                          Case { Fx, "Track FX - inserts on this channel" },
                          Case { FolderChevron, "Show tracks in this folder" },
                          Case { InputChip, "Which input this track records" },
                          Case { ListenChip, "You hear this input through the track's effects" },
                          Case { Name, "Bass  (double-click to rename)" }, Case { Meter, "" } }) {
        ASSERT_TRUE(h->partRect(c.kind).isValid()) << c.kind;
        EXPECT_EQ(h->partTip(h->partRect(c.kind).center(), nullptr), QString::fromLatin1(c.tip)) << c.kind;
    }
    // The hover-tip zone asks the same parts.
    ASSERT_TRUE(tooltipProviders().contains(h.get()));
    QRect area;
    EXPECT_EQ(tooltipProviders().value(h.get())(h->partRect(Mute).center(), area), QStringLiteral("Mute"));
    EXPECT_EQ(area, h->partRect(Mute));
    // The table of tip providers is keyed by widget. A header adds itself when it is made and must
    // take itself out when it is destroyed, or the table would keep a pointer to a dead widget.
    const qsizetype providers = tooltipProviders().size();
    {
        TrackHeaderWidget brief(QStringLiteral("Brief"), 0);
        EXPECT_EQ(tooltipProviders().size(), providers + 1);
    }
    EXPECT_EQ(tooltipProviders().size(), providers);
    QSignalSpy listen(h.get(), &TrackHeaderWidget::listenRequested);
    QTest::mouseClick(h.get(), Qt::LeftButton, {}, h->partRect(ListenChip).center());
    ASSERT_EQ(listen.size(), 1);
    EXPECT_TRUE(listen[0][2].toBool());
    QSignalSpy folder(h.get(), &TrackHeaderWidget::folderCollapseToggled);
    QTest::mouseClick(h.get(), Qt::LeftButton, {}, h->partRect(FolderChevron).center());
    ASSERT_EQ(folder.size(), 1);
    // The folder was collapsed, so the click asks for it to open, and the header's own flag
    // follows at once without waiting for an answer.
    EXPECT_FALSE(folder[0][1].toBool());
    EXPECT_FALSE(h->folderCollapsed);
}

TEST(TrackHeaderClassic, SettersReturnEarlyAndDriveTheButtons)
{
    TrackHeaderWidget h(QStringLiteral("Keys"), 4);
    h.setPaintedLook(false);
    ASSERT_FALSE(h.paintedLook());
    // The buttons exist only in the classic look, and the rest of the test goes through these
    // pointers.
    ASSERT_TRUE(h.muteButton && h.armButton && h.folderArrow && h.automationArrow);
    struct Margin { int height, margin; };
    for (const Margin m : { Margin { 72, 8 }, Margin { 44, 3 }, Margin { 40, 2 } }) {
        h.setRowHeight(m.height);
        EXPECT_EQ(h.innerMargin, m.margin);
    }
    // The depth is held between 0 and 8, so a bad value can push the content neither out to the
    // left nor without end to the right.
    h.setDepth(-3);
    EXPECT_EQ(h.depth, 0);
    h.setDepth(12);
    EXPECT_EQ(h.depth, 8);
    h.setFolderState(false, true);
    // A track that is not a folder cannot be collapsed, so the second argument is dropped.
    EXPECT_FALSE(h.folderCollapsed);
    // isVisibleTo() tells whether the arrow would show if the header did; the header has not been
    // shown yet, so isVisible() would be false in any case.
    EXPECT_FALSE(h.folderArrow->isVisibleTo(&h));

    QSignalSpy mute(&h, &TrackHeaderWidget::muteToggleRequested);
    QSignalSpy edited(&h, &TrackHeaderWidget::muteSoloEdited);
    QSignalSpy arm(&h, &TrackHeaderWidget::armToggleRequested);
    QSignalSpy lanes(&h, &TrackHeaderWidget::automationCollapseToggled);
    h.setMuted(true);
    EXPECT_EQ(mute.size(), 1);
    // Setting the state from outside reports the toggle but not a user edit, and arming from
    // outside reports nothing at all.
    EXPECT_EQ(edited.size(), 0);
    h.setArmed(true);
    EXPECT_EQ(arm.size(), 0);
    EXPECT_TRUE(h.armButton->isChecked());
    // A click on Mute is a user edit: the toggle first, then the edit.
    h.resize(220, 72);
    h.show();
    QTest::mouseClick(h.muteButton, Qt::LeftButton);
    ASSERT_EQ(mute.size(), 2);
    ASSERT_EQ(edited.size(), 1);
    // Mute was already on through the setter, so the click turns it off.
    EXPECT_FALSE(edited[0][2].toBool());
    // Hiding the automation toggle reopens collapsed lanes without a signal.
    h.showAutomationToggle(true);
    h.collapseAutomationLanes(true);
    EXPECT_EQ(h.automationArrow->toolTip(), QStringLiteral("Show automation lanes"));
    h.showAutomationToggle(false);
    // The lanes must not stay collapsed once the arrow that could open them is hidden.
    EXPECT_FALSE(h.automationCollapsed);
    EXPECT_EQ(lanes.size(), 0);
    // A VCA hides Arm and FX.
    h.setLaneKind(2);
    EXPECT_FALSE(h.armButton->isVisibleTo(&h));
    EXPECT_FALSE(h.fxButton->isVisibleTo(&h));
}

TEST(TrackHeaderClassic, TheLevelLineFallsFasterTheLongerItFalls)
{
    qint64 now = 0;
    auto saved = TrackHeaderWidget::clock();
    // Replaces the clock, so the test moves time by hand. The function refers to a local variable
    // and has to be put back before the test ends.
    TrackHeaderWidget::clock() = [&] { return now; };
    TrackHeaderWidget h(QStringLiteral("Keys"), 0);
    h.setPaintedLook(false);
    h.setLevel(1.0);
    EXPECT_DOUBLE_EQ(h.level, 1.0);
    // The test carries its own model of the fall. With steps of 0.1 s the speed grows by 0.6 each
    // time: 1.2, 1.8, 2.4 and so on. The level then runs 1.0, 0.88, 0.70, 0.46, 0.16 and reaches 0
    // in the fifth step.
    double speed = 0.6, shown = 1.0;
    for (int step = 0; step < 8; ++step) {
        now += 100;
        h.setLevel(0.0);
        speed = std::max(speed, 0.6) + 6.0 * 0.1;
        shown = std::max(shown - speed * 0.1, 0.0);
        // A rest below 0.002 counts as 0, so the line comes to a full stop.
        if (shown < 0.002)
            shown = 0.0;
        EXPECT_NEAR(h.level, shown, 1e-9) << step;
    }
    EXPECT_EQ(h.level, 0.0);
    // Steps longer than 0.1 s count as 0.1 s; a rise is instant.
    now += 5000;
    h.setLevel(0.5);
    EXPECT_DOUBLE_EQ(h.level, 0.5);
    // A rise also clears the speed, so the next fall starts slowly again.
    EXPECT_EQ(h.fallSpeed, 0.0);
    TrackHeaderWidget::clock() = saved;
}

TEST(TrackHeaderClassic, AnArmedHeaderBreathesOnTheInterfaceTick)
{
    qint64 now = 0;
    auto saved = TrackHeaderWidget::clock();
    TrackHeaderWidget::clock() = [&] { return now; };
    // Kept to be restored: the preferences are shared by the whole process, and without animation
    // the header would not breathe.
    const bool animate = uiprefs::current().animatePanels;
    uiprefs::current().animatePanels = true;
    auto h = paintedHeader();
    h->setArmed(true);
    // 0 stands for no listener; arming the header has registered one.
    EXPECT_NE(h->breathListener, 0);
    struct Step { qint64 ms; int phase; };
    // The phases fit a raised cosine with a period of 1800 ms and a peak of 23. At 600 ms (1 - cos
    // 120°) / 2 is 0.75, and 0.75 x 23 = 17.25 gives 17; 1200 ms mirrors it and 1800 ms is the
    // start again.
    for (const Step s : { Step { 0, 0 }, Step { 600, 17 }, Step { 900, 23 }, Step { 1200, 17 }, Step { 1800, 0 } }) {
        now = s.ms;
        notifyChangeListeners();
        EXPECT_EQ(h->breathPhase, s.phase) << s.ms;
    }
    // The header is still armed, but the next tick finds the animation switched off: it drops the
    // listener, and the phase becomes -1, which is no point of the cycle.
    uiprefs::current().animatePanels = false;
    now = 900;
    notifyChangeListeners();
    EXPECT_EQ(h->breathListener, 0);
    EXPECT_EQ(h->breathPhase, -1);
    uiprefs::current().animatePanels = animate;
    TrackHeaderWidget::clock() = saved;
}

TEST(TrackColorPopup, SwatchesAndTheCustomRow)
{
    const QList<QColor>& palette = markers::paletteColors();
    ASSERT_EQ(palette.size(), 48);
    TrackColorPopup popup { QColor() };
    EXPECT_EQ(popup.size(), QSize(218, 196));
    // The swatches are 20 px wide with 6 px between them and a margin of 8, so swatch 5 starts at
    // 8 + 5 x 26 = 138. Eight columns end at 210 and six rows at 158; the custom row follows 6 px
    // lower at 164, and 164 + 24 + 8 makes the height of 196.
    EXPECT_EQ(popup.customRow(), QRect(8, 164, 202, 24));
    EXPECT_EQ(TrackColorPopup::swatchRect(5), QRect(138, 8, 20, 20));
    EXPECT_EQ(popup.swatchAt(QPoint(148, 18)), 5);
    EXPECT_EQ(popup.swatchAt(QPoint(30, 18)), -1); // the gap between swatches 0 and 1

    {
        // On the heap, because the popup deletes itself once a colour is chosen.
        auto* p = new TrackColorPopup(QColor());
        p->show();
        QSignalSpy chosen(p, &TrackColorPopup::colorChosen);
        QPointer<TrackColorPopup> alive(p);
        QTest::mouseClick(p, Qt::LeftButton, {}, TrackColorPopup::swatchRect(5).center());
        ASSERT_EQ(chosen.size(), 1);
        EXPECT_EQ(chosen[0][0].value<QColor>(), palette[5]);
        QApplication::processEvents();
        // Outside a running event loop processEvents() leaves deferred deletions pending, so they
        // are sent explicitly. The QPointer then turns null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(alive);
    }
    {
        auto* p = new TrackColorPopup(QColor());
        p->show();
        QSignalSpy chosen(p, &TrackColorPopup::colorChosen);
        // The point in the gap between two swatches again: it chooses nothing.
        QTest::mouseClick(p, Qt::LeftButton, {}, QPoint(30, 18));
        EXPECT_EQ(chosen.size(), 0);
    }
    // The custom row opens the colour dialog from the first palette colour.
    QString title;
    QColor start;
    // The hook takes the place of the dialog's modal run, which would otherwise wait for a user.
    // It notes how the dialog was set up, picks a colour and accepts; for any other dialog it
    // returns -1.
    framedlg::execHook() = [&](QWidget* w) {
        auto* d = qobject_cast<QColorDialog*>(w);
        if (!d)
            return -1;
        title = d->windowTitle();
        start = d->currentColor();
        d->setCurrentColor(QColor(1, 2, 3));
        return int(QDialog::Accepted);
    };
    auto* p = new TrackColorPopup(QColor());
    p->show();
    QSignalSpy chosen(p, &TrackColorPopup::colorChosen);
    QTest::mouseClick(p, Qt::LeftButton, {}, p->customRow().center());
    // The hook refers to local variables of this test, so it is removed as soon as the click is
    // done.
    framedlg::execHook() = nullptr;
    EXPECT_EQ(title, QStringLiteral("Track Colour"));
    // The popup was given an invalid colour and so falls back on the first palette entry.
    EXPECT_EQ(start.rgb(), palette[0].rgb());
    ASSERT_EQ(chosen.size(), 1);
    EXPECT_EQ(chosen[0][0].value<QColor>(), QColor(1, 2, 3));

    // Pictures: a palette colour with another alpha rings its swatch; any other shows its square.
    QColor ringed = palette[5];
    ringed.setAlpha(90);
    const double dpr = qApp->devicePixelRatio();
    // Two popups of 218 px with 10 px between them, which puts the second at 228. The image is
    // made in device pixels and told its ratio, so the painter works in logical ones.
    QImage sheet(QSize(2 * 218 + 10, 196) * dpr, QImage::Format_ARGB32);
    sheet.setDevicePixelRatio(dpr);
    sheet.fill(Qt::transparent);
    QPainter painter(&sheet);
    TrackColorPopup a(ringed), b(QColor(200, 30, 140));
    a.hovered = 9;
    b.hovered = TrackColorPopup::kCustomRow;
    painter.drawImage(0, 0, a.grab().toImage());
    painter.drawImage(228, 0, b.grab().toImage());
    // The painter has to let go of the image before it is saved.
    painter.end();
    EXPECT_TRUE(sheet.save(shotPath(QStringLiteral("track_colour_popup"))));
}

TEST(TrackHeaderShots, BothLooksEveryKindWidthAndHeight)
{
    const int widths[] = { 120, 200, 320 }, heights[] = { 44, 72 };
    const int kinds[] = { 0, 1, 2, 3 };
    // One row for each height and kind with 4 px below it: (44 + 4) x 4 + (72 + 4) x 4 = 496.
    int total = 0;
    for (int h : heights)
        total += (h + 4) * 4;
    const double dpr = qApp->devicePixelRatio();
    // One look takes 120 + 200 + 320 px and three gaps of 10, together 670; the second look starts
    // there, at x 670.
    QImage sheet(QSize(2 * (120 + 200 + 320 + 30), total) * dpr, QImage::Format_ARGB32);
    sheet.setDevicePixelRatio(dpr);
    sheet.fill(QColor(20, 20, 24));
    QPainter p(&sheet);
    for (int look = 0; look < 2; ++look) {
        int y = 0;
        for (int h : heights)
            for (int kind : kinds) {
                int x = look * (120 + 200 + 320 + 30);
                for (int w : widths) {
                    // The kind also serves as the track index, which gives the rows different
                    // numbers.
                    TrackHeaderWidget header(kind == 3 ? QStringLiteral("Take 2") : QStringLiteral("Lead Vocal"), kind);
                    header.setPaintedLook(look == 1);
                    header.setRowHeight(h);
                    header.resize(w, h);
                    header.setLaneKind(kind);
                    header.setFolderState(kind == 1, false);
                    // Gives the kinds the palette entries 2, 8, 14 and 20, all within the 48
                    // colours.
                    header.setColor(markers::paletteColors()[kind * 6 + 2]);
                    header.setBadge(QStringLiteral("Sampler"), true, false);
                    header.setArmed(true);
                    header.setMuted(true);
                    header.setGainShown(0.5);
                    // Only the ordinary track has its latch set, so the sheet shows the meter both
                    // with and without it.
                    header.setMeter(0.7f, 0.4f, 0.9f, 0.5f, kind == 0);
                    if (kind == 0)
                        header.setInputLabel(QStringLiteral("Input 1"));
                    header.setLevel(0.6);
                    header.show();
                    QApplication::processEvents();
                    p.drawImage(x, y, header.grab().toImage());
                    // Moves on by the header's width and the 10 px gap, in step with the width
                    // reckoned for the sheet.
                    x += w + 10;
                }
                y += h + 4;
            }
    }
    p.end();
    EXPECT_TRUE(sheet.save(shotPath(QStringLiteral("trackheaders"))));
}

TEST(TrackHeaderClassic, SwitchingLooksCarriesTheState)
{
    TrackHeaderWidget h(QStringLiteral("Keys"), 1);
    h.setPaintedLook(false);
    h.setName(QStringLiteral("Piano"));
    h.setMuted(true);
    h.setSoloed(true);
    h.setPaintedLook(true);
    // Each look has its own part of the header: the painted one lives in painted, the classic one
    // in content, and a switch leaves only one of them in place.
    ASSERT_TRUE(h.painted);
    EXPECT_FALSE(h.content);
    EXPECT_EQ(h.painted->name, QStringLiteral("Piano"));
    EXPECT_TRUE(h.painted->muted && h.painted->soloed);
    // Set while the header is painted and no arrow exists. The header has to remember it, so that
    // the arrow made after the switch back is visible.
    h.showAutomationToggle(true);
    h.setPaintedLook(false);
    ASSERT_TRUE(h.muteButton && h.automationArrow);
    EXPECT_TRUE(h.muteButton->isChecked());
    EXPECT_TRUE(h.soloButton->isChecked());
    EXPECT_TRUE(h.automationArrow->isVisibleTo(&h));
    EXPECT_EQ(h.nameLabel->text(), QStringLiteral("Piano"));
}

TEST(TrackHeaderPainted, TheStaticPictureIsReusedUntilTheStateChanges)
{
    auto h = paintedHeader(200, 72);
    h->grab();
    h->grab();
    const int builds = h->painted->pictureBuilds;
    // Showing the header may already have painted it, so the count is only known to be at least 1;
    // the later checks compare with this number.
    EXPECT_GE(builds, 1);
    // Hover, the slider and the meter are drawn over the picture.
    QTest::mouseMove(h.get(), h->partRect(Mute).center());
    h->setGainShown(0.3);
    h->setMeter(0.5f, 0.5f, 0.5f, 0.5f, false);
    h->grab();
    EXPECT_EQ(h->painted->pictureBuilds, builds);
    // Shows that the mouse move did reach the header, so the unchanged count above is not due to a
    // lost event.
    EXPECT_EQ(h->painted->hovered, int(Mute));
    h->setMuted(true);
    h->grab();
    // A change of state and a change of size each cost exactly one new picture.
    EXPECT_EQ(h->painted->pictureBuilds, builds + 1);
    h->resize(240, 72);
    h->grab();
    EXPECT_EQ(h->painted->pictureBuilds, builds + 2);
}

TEST(TrackHeaderPainted, TheWindowsSettersChangeOnlyWhatDiffers)
{
    auto h = paintedHeader(320, 72);
    h->grab();
    int builds = h->painted->pictureBuilds;
    // The source badge: what plays the track, its content and inserts; a change relays out.
    h->setSourceBadge(QStringLiteral("Keys"), true, true);
    // Has to be read before parts() is called, since that lays the header out again and clears the
    // flag.
    EXPECT_TRUE(h->painted->layoutStale);
    EXPECT_EQ(h->parts().playsText, QStringLiteral("Keys"));
    EXPECT_TRUE(h->painted->hasInserts);
    h->grab();
    EXPECT_EQ(h->painted->pictureBuilds, ++builds);
    h->setSourceBadge(QStringLiteral("Keys"), true, true);
    // The same badge a second time: no new layout and, after the grab, no new picture.
    EXPECT_FALSE(h->painted->layoutStale);
    h->grab();
    EXPECT_EQ(h->painted->pictureBuilds, builds);
    EXPECT_TRUE(h->partRect(Volume).isValid());
    h->setSourceBadge(QStringLiteral("Keys"), false, true); // no content: no slider, no secondary text
    EXPECT_FALSE(h->partRect(Volume).isValid());
    EXPECT_TRUE(h->parts().playsText.isEmpty());
    h->setChannelState(true, false); // the flags alone keep the text
    EXPECT_EQ(h->sourceText, QStringLiteral("Keys"));
    h->setBadge(QStringLiteral("Sampler"), false, false); // a badge not shown clears the text
    EXPECT_TRUE(h->sourceText.isEmpty());
    h->setBadge(QStringLiteral("Sampler"), true, false);
    EXPECT_EQ(h->parts().playsText, QStringLiteral("Sampler"));
    h->grab();
    builds = h->painted->pictureBuilds;

    // The volume: relative 1e-5 on gain + 1; the slider is drawn over the picture.
    h->setVolume(0.5);
    EXPECT_EQ(h->gain, 0.5);
    h->setVolume(0.5 + 1e-6);
    // At a gain of 0.5 the tolerance is about 1.5 x 1e-5. A step of 1e-6 lies within it and is
    // ignored, while 1e-4 lies beyond it and is taken.
    EXPECT_EQ(h->gain, 0.5);
    h->setVolume(0.5 + 1e-4);
    EXPECT_EQ(h->gain, 0.5 + 1e-4);
    h->setVolume(std::nan(""));
    // A value that is not a number is ignored and the last good gain stays.
    EXPECT_EQ(h->gain, 0.5 + 1e-4);
    h->grab();
    EXPECT_EQ(h->painted->pictureBuilds, builds);
    EXPECT_FLOAT_EQ(h->painted->gain, float(0.5 + 1e-4));
    // Set directly to pose as a drag in progress. A volume arriving meanwhile, say from playback,
    // must not pull the handle away from the pointer.
    h->painted->dragging = true; // a drag keeps its own gain on the slider
    h->setVolume(2.0);
    EXPECT_FLOAT_EQ(h->painted->gain, float(0.5 + 1e-4));
    h->painted->dragging = false;

    // Releasing the picture: the next paint draws it anew.
    ASSERT_TRUE(h->hasCachedPicture());
    h->releaseCachedPicture();
    EXPECT_FALSE(h->hasCachedPicture());
    // A second release with nothing cached must do no harm and does not count as a build.
    h->releaseCachedPicture();
    h->grab();
    EXPECT_TRUE(h->hasCachedPicture());
    EXPECT_EQ(h->painted->pictureBuilds, builds + 1);

    // The classic look keeps the badge and hands it to the painted look.
    TrackHeaderWidget classic(QStringLiteral("Lead"), 0);
    // The classic look has no picture to release, and the call must cope with that too.
    classic.releaseCachedPicture();
    classic.setSourceBadge(QStringLiteral("Synth"), true, true);
    classic.setVolume(0.25);
    classic.setPaintedLook(true);
    // The badge and the volume were set before the painted part existed, so the header itself
    // keeps them and passes them on.
    EXPECT_EQ(classic.painted->plays, QStringLiteral("Synth"));
    EXPECT_TRUE(classic.painted->hasInserts);
    EXPECT_FLOAT_EQ(classic.painted->gain, 0.25f);
}

TEST(TrackHeaderClassic, BothLooksPickTheColourFromThePopup)
{
    const QColor five = markers::paletteColors()[5];
    for (const bool paintedLook : { false, true }) {
        SCOPED_TRACE(paintedLook);
        auto h = paintedHeader();
        h->setPaintedLook(paintedLook);
        h->show();
        QSignalSpy asked(h.get(), &TrackHeaderWidget::colorChangeRequested);
        // The popup is a child of the widget that opened it: the header itself in the painted
        // look, the colour strip in the classic one. The search below starts from there.
        QWidget* opener = paintedLook ? static_cast<QWidget*>(h.get()) : h->colorStrip.data();
        ASSERT_TRUE(opener);
        const QPoint at = paintedLook ? h->partRect(Swatch).center() : QPoint(3, 10);
        QTest::mouseClick(opener, Qt::LeftButton, {}, at);
        auto* popup = opener->findChild<TrackColorPopup*>();
        ASSERT_TRUE(popup);
        // Taken before the choice, because the popup goes away once a swatch has been clicked.
        const QPoint shownAt = popup->pos();
        QTest::mouseClick(popup, Qt::LeftButton, {}, TrackColorPopup::swatchRect(5).center());
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(asked[0][1].value<QColor>(), five);
        // The header takes the new colour over itself in addition to asking for the change.
        EXPECT_EQ(h->color, five);
        // The painted look opens it where it was pressed, the strip beside itself (a popup
        // moved there by hand lands where this one did).
        QWidget placed(nullptr, Qt::Popup);
        placed.resize(20, 20);
        placed.move(paintedLook ? h->mapToGlobal(at) : opener->mapToGlobal(QPoint(opener->width() + 2, 0)));
        placed.show();
        EXPECT_EQ(shownAt, placed.pos());
        placed.close();
        if (!paintedLook) {
            EXPECT_EQ(h->colorStrip->color, five);
        }
    }
}

namespace {

/** The theme's "trackHeader.style" choice and the workflow for one test. */
struct HeaderStyle
{
    // The place of this choice in the palette's look array, found by its key so that the test does
    // not depend on the order of the table.
    int position = -1;
    std::uint8_t before = 0;
    // Member initialisers run before the constructor's body, so this holds the function that was
    // there before the body replaces it.
    std::function<int()> savedWorkflow = timeline::activeWorkflow();
    int flow = 0;
    HeaderStyle()
    {
        for (const LookOption& o : lookOptionTable())
            if (qstrcmp(o.key, "trackHeader.style") == 0)
                position = o.position;
        before = currentPalette().look[std::size_t(position)];
        // The function refers to this object, so it must not outlive it; the destructor puts the
        // saved one back. Tests declare this object first, so their widgets are destroyed while
        // the replaced settings still stand.
        timeline::activeWorkflow() = [this] { return flow; };
    }
    ~HeaderStyle()
    {
        currentPalette().look[std::size_t(position)] = before;
        timeline::activeWorkflow() = savedWorkflow;
    }
    // Only writes the values and tells nobody. A header follows after applyHeaderStyle() or a call
    // of the workflow listeners, and a header made later reads them as it is built.
    void set(int style, int workflow)
    {
        currentPalette().look[std::size_t(position)] = std::uint8_t(style);
        flow = workflow;
    }
};

} // namespace

TEST(TrackHeaderStyle, TheThemeOrTheSimpleWorkflowPaintsTheHeaderAndASwitchKeepsItsState)
{
    HeaderStyle style;
    style.set(0, 0);
    QWidget list;
    list.resize(260, 80);
    auto* h = new TrackHeaderWidget(QStringLiteral("Keys"), 1, &list);
    h->setRowHeight(72);
    h->resize(240, 72);
    list.show();
    ASSERT_FALSE(h->paintedLook());
    h->setName(QStringLiteral("Piano"));
    EXPECT_EQ(h->nameLabel->toolTip(), QStringLiteral("Piano  (double-click to rename)"));
    QTest::mouseClick(h->muteButton, Qt::LeftButton);
    QTest::mouseClick(h->soloButton, Qt::LeftButton);
    QTest::mouseClick(h->armButton, Qt::LeftButton);
    h->setFolderState(true, true);
    h->showAutomationToggle(true);
    h->collapseAutomationLanes(true);
    ASSERT_TRUE(h->muted && h->soloed && h->armed);
    // These spies start after the clicks above, so they count only what the switches of look send
    // out.
    QSignalSpy mutes(h, &TrackHeaderWidget::muteToggleRequested);
    QSignalSpy solos(h, &TrackHeaderWidget::soloToggleRequested);
    QSignalSpy arms(h, &TrackHeaderWidget::armToggleRequested);

    // The detailed style: the painted look with the same state, the children gone.
    style.set(1, 0);
    // Turns null when the old child is deleted, which lets the test tell hidden from gone.
    QPointer<QWidget> oldContent = h->content.data();
    h->applyHeaderStyle();
    ASSERT_TRUE(h->paintedLook());
    EXPECT_EQ(h->painted->name, QStringLiteral("Piano"));
    EXPECT_TRUE(h->painted->muted && h->painted->soloed && h->armed);
    EXPECT_TRUE(h->painted->automationToggle);
    EXPECT_TRUE(h->hasMouseTracking());
    EXPECT_TRUE(h->testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_FALSE(h->content);
    ASSERT_TRUE(oldContent);
    // Until the deletion is carried out the old child still exists, and if it stayed visible it
    // would cover the painted header.
    EXPECT_TRUE(oldContent->isHidden()) << "deleted later, hidden now";
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(oldContent);
    // The chevrons are part of the painted layout now, which shows that the folder state and the
    // automation toggle came along.
    EXPECT_TRUE(h->partRect(AutomationChevron).isValid());
    EXPECT_TRUE(h->partRect(FolderChevron).isValid());

    // The same look again only draws anew.
    h->parts();
    ASSERT_FALSE(h->painted->layoutStale);
    h->applyHeaderStyle();
    ASSERT_TRUE(h->paintedLook());
    // The call cannot know what else in the theme has changed, so it marks both the layout and the
    // picture as out of date even though the look stays.
    EXPECT_TRUE(h->painted->layoutStale && h->painted->pictureStale);

    // The classic style in the simple workflow stays painted; out of it the children come back.
    style.set(0, 2);
    h->applyHeaderStyle();
    EXPECT_TRUE(h->paintedLook());
    style.set(0, 0);
    h->applyHeaderStyle();
    ASSERT_FALSE(h->paintedLook());
    // The buttons are new objects after the switch back; pointers taken before the first switch
    // are no longer valid.
    ASSERT_TRUE(h->muteButton && h->soloButton && h->armButton && h->folderArrow && h->automationArrow);
    EXPECT_TRUE(h->muteButton->isChecked() && h->soloButton->isChecked() && h->armButton->isChecked());
    EXPECT_EQ(h->nameLabel->text(), QStringLiteral("Piano"));
    EXPECT_TRUE(h->folderArrow->isVisibleTo(h));
    EXPECT_EQ(h->folderArrow->arrowType(), Qt::RightArrow);
    EXPECT_EQ(h->folderArrow->toolTip(), QStringLiteral("Show tracks in this folder"));
    EXPECT_TRUE(h->automationArrow->isVisibleTo(h));
    EXPECT_EQ(h->automationArrow->arrowType(), Qt::RightArrow);
    EXPECT_EQ(h->automationArrow->toolTip(), QStringLiteral("Show automation lanes"));
    // 12 px stay free on each side at depth 0. The geometry is already right without waiting for a
    // resize, which would not come as the header's size has not changed.
    EXPECT_EQ(h->content->geometry(), QRect(12, 0, 240 - 24, 72)) << "placed at once";
    EXPECT_FALSE(h->hasMouseTracking());
    EXPECT_FALSE(h->testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_EQ(mutes.size() + solos.size() + arms.size(), 0) << "a switch asks for nothing";
    // The classic buttons still work after the switch.
    QTest::mouseClick(h->muteButton, Qt::LeftButton);
    ASSERT_EQ(mutes.size(), 1);
    // Mute was on before both switches, so this click asks for it to go off; the new button is
    // connected and knows its state.
    EXPECT_FALSE(mutes[0][1].toBool());
}

TEST(TrackHeaderStyle, AChangeOfTheWorkflowRestylesEveryHeader)
{
    HeaderStyle style;
    style.set(0, 0);
    TrackHeaderWidget a(QStringLiteral("A"), 0), b(QStringLiteral("B"), 1);
    ASSERT_FALSE(a.paintedLook() || b.paintedLook());
    const auto tellWorkflow = [&style](int flow) {
        style.flow = flow;
        // Walks a copy of the list, so a listener that adds or removes one while it runs does not
        // upset the loop.
        for (const auto& listener : std::vector<std::function<void()>>(workflow::listeners()))
            listener();
    };
    tellWorkflow(2);
    EXPECT_TRUE(a.paintedLook() && b.paintedLook());
    {
        // Made and destroyed between two announcements. Its listener has to be gone by then, or
        // the next round would call into a dead header.
        TrackHeaderWidget gone(QStringLiteral("C"), 2);
    }
    tellWorkflow(0);
    EXPECT_FALSE(a.paintedLook() || b.paintedLook()) << "a destroyed header is not asked";
    EXPECT_EQ(a.nameLabel->text(), QStringLiteral("A"));
}

TEST(TrackHeaderStyle, AStateButtonIsALetterInTheDetailedStyleAndItsIconOtherwise)
{
    HeaderStyle style;
    QWidget lane;
    QPushButton* mute = makeMuteButton(&lane);
    style.set(1, 0);
    refreshIconTint(mute);
    // The detailed style gives the button the 22 x 20 px of a painted cap; the other style is 2 px
    // lower.
    EXPECT_EQ(mute->size(), QSize(22, 20));
    EXPECT_TRUE(mute->icon().isNull());
    EXPECT_EQ(mute->text(), QStringLiteral("M"));
    style.set(0, 0);
    refreshIconTint(mute);
    EXPECT_EQ(mute->size(), QSize(22, 18));
    // Exactly one of the two is present: with an icon the text is empty, and without one the
    // letter is there. Either way the two values differ.
    EXPECT_NE(mute->icon().isNull(), mute->text().isEmpty()) << "the icon, or the letter without its file";
    QPushButton plain;
    refreshIconTint(&plain); // no "iconBase": the letter stands in
    EXPECT_EQ(plain.size(), QSize(22, 18));
}

TEST(TrackHeaderStyle, TheRenameBoxSitsOverTheNameInEachLook)
{
    for (const bool withMeter : { true, false }) {
        auto h = paintedHeader(260, 72);
        if (!withMeter)
            h->setLaneKind(2); // a VCA track has no meter
        // Brings the layout up to date, so the rectangles read below are those of the current lane
        // kind.
        h->parts();
        ASSERT_EQ(h->partRect(MeterFrame).isValid(), withMeter);
        h->beginRename();
        QLineEdit* edit = h->renameEditor;
        ASSERT_TRUE(edit);
        const QRect number = h->partRect(Number);
        const int right = withMeter ? h->partRect(MeterFrame).left() : 260;
        const int left = number.x() + number.width() + 4;
        // The box begins 4 px after the number and ends 6 px before the meter, or before the
        // header's edge where there is no meter. It never gets narrower than 48 px.
        EXPECT_EQ(edit->geometry(), QRect(left, number.top() - 3, std::max(right - (left + 6), 48), 22));
        // Focus given to the header goes on to the box while it is open; the proxy is taken away
        // again after the rename.
        EXPECT_EQ(h->focusProxy(), edit);
        h->beginRename();
        EXPECT_EQ(h->renameEditor, edit) << "one box at a time";
        // Typing replaces the old name completely, so the box must open with its text selected.
        QTest::keyClicks(edit, QStringLiteral("Sub"));
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(h->displayName(), QStringLiteral("Sub"));
        // The painted look drops its box after each rename, while the classic look below hides its
        // box and uses it again.
        EXPECT_FALSE(h->renameEditor);
        EXPECT_EQ(h->focusProxy(), nullptr);
    }
    TrackHeaderWidget h(QStringLiteral("Keys"), 0);
    h.setPaintedLook(false);
    h.resize(240, 72);
    h.show();
    QApplication::processEvents();
    QSignalSpy renamed(&h, &TrackHeaderWidget::renameRequested);
    // Two renames in a row, because the same box serves both: if each one added another
    // connection, the second would be reported more than once.
    for (const char* name : { "Rhodes", "Wurli" }) {
        QTest::mouseDClick(h.nameLabel, Qt::LeftButton);
        ASSERT_TRUE(h.renameEditor);
        EXPECT_TRUE(h.nameLabel->isHidden());
        EXPECT_EQ(h.renameEditor->geometry(), h.nameLabel->geometry());
        QTest::keyClicks(h.renameEditor, QString::fromLatin1(name));
        QTest::keyClick(h.renameEditor, Qt::Key_Return);
        EXPECT_FALSE(h.nameLabel->isHidden());
        EXPECT_TRUE(h.renameEditor->isHidden()) << "kept for the next rename";
        EXPECT_EQ(h.nameLabel->text(), QString::fromLatin1(name));
    }
    ASSERT_EQ(renamed.size(), 2) << "once per rename";
    EXPECT_EQ(renamed[1][1].toString(), QStringLiteral("Wurli"));
}

TEST(TrackHeaderStyle, PicturesOfBothLooksAfterASwitchAndWithTheRenameBox)
{
    HeaderStyle style;
    const double dpr = qApp->devicePixelRatio();
    // Two columns of 250 px and two rows of 72 px, each with a gap of 10, so the second column
    // starts at 260 and the second row at 82.
    QImage sheet(QSize(2 * 250 + 10, 2 * 72 + 10) * dpr, QImage::Format_ARGB32);
    sheet.setDevicePixelRatio(dpr);
    sheet.fill(currentPalette()[PaletteRole::workspaceBg]);
    QPainter painter(&sheet);
    for (const int look : { 0, 1 }) {
        style.set(0, 0);
        TrackHeaderWidget h(QStringLiteral("Keys"), 2);
        h.setRowHeight(72);
        h.resize(250, 72);
        h.setColor(markers::paletteColors()[12]);
        h.show();
        h.setName(QStringLiteral("Piano"));
        h.setMuted(true);
        h.setArmed(true);
        h.showAutomationToggle(true);
        style.set(1, 0);
        h.applyHeaderStyle(); // painted
        // Both headers go through the painted look. The first then returns to the classic one, so
        // its picture shows children that were built by a switch.
        if (look == 0) {
            style.set(0, 0);
            h.applyHeaderStyle(); // and back
        }
        // Carries out the deletion of the replaced children before the grab, so that none of them
        // can appear in the picture.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        ASSERT_EQ(h.paintedLook(), look == 1);
        painter.drawImage(QPointF(look * 260, 0), h.grab().toImage());
        // The second row shows the same header with its rename box open.
        h.beginRename();
        QApplication::processEvents();
        painter.drawImage(QPointF(look * 260, 82), h.grab().toImage());
    }
    painter.end();
    EXPECT_TRUE(sheet.save(shotPath(QStringLiteral("track-header-style"))));
}
