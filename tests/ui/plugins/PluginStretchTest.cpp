// Stretched editors without a window system: the sizing rules, the window's
// modes, drags, size bar, size menu and offers, and the stage operations over a
// recording platform (offscreen).
#include "ui/plugins/PluginContainerWindow.h"
#include "ui/plugins/PluginEditorSettings.h"
#include "ui/plugins/PluginStretch.h"
#include "ui/plugins/StretchAnswers.h"
#include "ui/plugins/StretchGrip.h"
#include "ui/plugins/StretchPictures.h"
#include "ui/plugins/StretchPlatform.h"
#include "ui/plugins/StretchResizeGhost.h"
#include "ui/plugins/WindowFly.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiPrefs.h"

#include "app/core/SettingsKeys.h"
#include "plugins/vst3/Vst3Logs.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QToolButton>
#include <QPainter>
#include <QtTest/QTest>

#include <map>
#include <memory>

namespace {

using namespace pluginui;

// The folder is created on each call, because saving a picture does not create missing parent
// folders and would just return false. The build defines UI_ARTEFACT_DIR as a string literal.
QString artefact(const QString& name)
{
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    return QStringLiteral(UI_ARTEFACT_DIR) + QLatin1Char('/') + name;
}

// Reads the whole stretch log back from disk, so a check sees what was really written. A log that
// cannot be opened gives an empty string, which makes a contains check fail with a normal test
// message. Lines of earlier tests may still be in the file, so most checks look for wording and
// not for the whole content.
QString stretchLogText()
{
    QFile f(QString::fromStdString(vst3host::stretchLogPath()));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

/** An in-house editor that takes zooms. */
class ZoomEditor : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    // Q_INVOKABLE puts the method in the meta-object, so a caller that holds just a QWidget can
    // find it by name. This is also why the class needs Q_OBJECT and the moc include at the end.
    Q_INVOKABLE void mvpSetZoom(double z) { zooms << z; }
    // Zooms in the order they arrived; the tests read the last one to see which scale reached the
    // editor.
    QList<double> zooms;
};

// Takes a drag through its two steps: dragWantedScale turns growth into a free scale, then
// nearestScaleStep snaps that to a step of the size menu. Doing both in one check ties the
// rounding to real drag distances.
TEST(PluginStretchRules, NearestStepAndDragScale)
{
    const QSize editor(400, 300);
    struct Case
    {
        // Growth of the editor in pixels and not raw pointer movement: the top edge row uses -30
        // for a shrink from 300 to 270, which gives 0.9.
        QPoint delta;
        int edges;
        double start;
        // Space the scaled editor must fit in. An empty QSize means no limit. With 750 x 600, step
        // 2.0 would need 800 x 600 and is passed over for 1.75, which needs 700 x 525.
        QSize room;
        double step;
    } cases[] = {
        {{100, 75}, kGripEdges, 1.0, QSize(), 1.25}, // the corner averages both ratios
        {{100, 0}, kGripEdges, 1.0, QSize(), 1.1},   // (1.25 + 1.0) / 2 = 1.125
        {{100, 0}, kEdgeRight, 1.0, QSize(), 1.25},  // one side: its own ratio
        {{0, -30}, kEdgeTop, 1.0, QSize(), 0.9},     // the top edge alone: its own ratio
        {{20, 0}, kEdgeRight, 0.5, QSize(), 0.5},    // 0.55: a tie goes to the smaller step
        {{400, 300}, kGripEdges, 1.0, QSize(750, 600), 1.75}, // 2.0 would not fit
        {{-800, -600}, kGripEdges, 1.0, QSize(100, 100), 0.5}, // 0.5 is never skipped
    };
    for (const Case& c : cases) {
        // The start scale counts as well as the movement: at 0.5 the 400 wide editor is drawn 200
        // wide, so 20 pixels more give 220 / 400 = 0.55.
        const double g = dragWantedScale(editor, c.start, c.delta, c.edges);
        EXPECT_DOUBLE_EQ(nearestScaleStep(g, editor, c.room), c.step) << c.delta.x() << "," << c.delta.y();
    }
    // Growth is positive when the pointer moves outwards from the dragged edge. Going from (100,
    // 100) to (80, 90) on the left and top edges therefore adds 20 and 10.
    EXPECT_EQ(dragGrowth(kEdgeLeft | kEdgeTop, {100, 100}, {80, 90}), QPoint(20, 10));
    // The same movement on the right edge shrinks the width by 20, and the vertical part is
    // dropped because no horizontal edge is held.
    EXPECT_EQ(dragGrowth(kEdgeRight, {100, 100}, {80, 90}), QPoint(-20, 0));
}

// Covers the pure arithmetic behind fitting, frame timing, labels and sizes. None of these calls
// needs a window or a platform.
TEST(PluginStretchRules, FittingScreensFramesAndLabels)
{
    struct Fit
    {
        QSize room, size;
        // The wanted scale is kept if it fits, otherwise a smaller step is taken: 2.0 needs 800 x
        // 600 in a 700 x 700 room, so 1.75 with 700 x 525 is chosen. When no step fits the answer
        // is 0.5, but a wanted 0.3, already below that, is returned unchanged.
        double wanted, chosen;
    } fits[] = {
        {{1920, 1000}, {400, 300}, 1.5, 1.5},
        {{700, 700}, {400, 300}, 2.0, 1.75},
        {{100, 100}, {400, 300}, 1.0, 0.5},
        {{100, 100}, {400, 300}, 0.3, 0.3},
        {QSize(), {4000, 3000}, 2.0, 2.0},
    };
    for (const Fit& f : fits)
        EXPECT_DOUBLE_EQ(chooseFittingScale(f.room, f.size, f.wanted), f.chosen) << f.wanted;

    // The height decides: 700 / 900 = 0.7777..., cut to thousandths. Rounding up to 0.778 would
    // give 700.2 pixels and overflow the room, while 0.777 gives 699.3.
    EXPECT_DOUBLE_EQ(fitScale({1920, 700}, {1200, 900}), 0.777);
    // Fitting does not enlarge: a 100 x 100 editor has plenty of room but stays at its own size.
    EXPECT_DOUBLE_EQ(fitScale({1920, 700}, {100, 100}), 1.0);
    // The plain ratio would be 100 / 4000 = 0.025; the result is held at a lower limit of 0.25,
    // even though the editor then still does not fit.
    EXPECT_DOUBLE_EQ(fitScale({100, 100}, {4000, 4000}), 0.25);
    EXPECT_DOUBLE_EQ(fitScale(QSize(), {4000, 4000}), 1.0);

    // The interval is 1000 / hz cut to whole milliseconds and held between 4 and 16. So 144 Hz
    // gives 6, 30 Hz would give 33 but is held at 16, and 500 Hz would give 2 but is held at 4. A
    // rate of 0 must not divide and also gives 16.
    const std::pair<double, int> frames[] = {{144, 6}, {60, 16}, {30, 16}, {24, 16}, {0, 16}, {240, 4}, {500, 4}};
    for (auto [hz, ms] : frames)
        EXPECT_EQ(frameIntervalMs(hz), ms) << hz;

    EXPECT_EQ(scaleStepLabel(1.0), QStringLiteral("100%  (its own size)"));
    EXPECT_EQ(scaleStepLabel(0.67), QStringLiteral("67%"));
    EXPECT_EQ(scaledSize({400, 300}, 0.67), QSize(268, 201));
}

// When a left or top edge is dragged, the window has to move as well as grow, or the opposite edge
// would wander. The result is the new rectangle relative to the origin passed last.
TEST(PluginStretchRules, AnchoringKeepsTheOppositeEdges)
{
    // QRect::right() is left + width - 1, hence 499. A new width of 600 that keeps that edge
    // starts at 499 - 600 + 1 = -100, which is -200 from the origin's x of 100.
    const QRect start(100, 200, 400, 300); // right 499, bottom 499
    EXPECT_EQ(anchoredOffset(kEdgeLeft, start, {600, 300}, {100, 200}), QRect(-200, 0, 600, 300));
    EXPECT_EQ(anchoredOffset(kEdgeTop | kEdgeLeft, start, {500, 400}, {100, 200}), QRect(-100, -100, 500, 400));
    EXPECT_EQ(anchoredOffset(kGripEdges, start, {600, 450}, {100, 200}), QRect(0, 0, 600, 450));
    // Without a start rectangle there is nothing to anchor to, so the offset stays at zero even
    // for the left edge.
    EXPECT_EQ(anchoredOffset(kEdgeLeft, QRect(), {600, 450}, {100, 200}), QRect(0, 0, 600, 450));
}

// Side edges are 6 pixels deep and corners reach 16 pixels along both sides. A point counts as a
// corner when it is on one edge's strip and within 16 pixels of the other edge, so (3, 12) and
// (12, 3) give the same zone.
TEST(PluginStretchRules, FrameEdgesAndTheirZones)
{
    const QSize size(400, 300);
    struct Case
    {
        QPoint p;
        int edges;
        // The area that keeps the same answer as the point. The right zone is 284 high and the
        // bottom zone 384 wide, 16 short of the full side, because the bottom right corner belongs
        // to the grip. The left and top zones run the full length.
        QRect zone;
    } cases[] = {
        {{-1, 10}, 0, {}},
        {{200, 150}, 0, {}},
        {{3, 12}, kEdgeTop | kEdgeLeft, {0, 0, 16, 16}},
        {{12, 3}, kEdgeTop | kEdgeLeft, {0, 0, 16, 16}},
        {{390, 2}, kEdgeTop | kEdgeRight, {384, 0, 16, 16}},
        {{2, 290}, kEdgeLeft | kEdgeBottom, {0, 284, 16, 16}},
        {{398, 298}, 0, {}}, // the grip's corner
        {{2, 150}, kEdgeLeft, {0, 0, 6, 300}},
        {{397, 150}, kEdgeRight, {394, 0, 6, 284}},
        {{200, 5}, kEdgeTop, {0, 0, 400, 6}},
        {{200, 294}, kEdgeBottom, {0, 294, 384, 6}},
    };
    for (const Case& c : cases) {
        const FrameEdge e = frameEdgeAt(size, c.p);
        EXPECT_EQ(e.edges, c.edges) << c.p.x() << "," << c.p.y();
        EXPECT_EQ(e.zone, c.zone) << c.p.x() << "," << c.p.y();
    }
}

// Checks the geometry that links the drawn picture to the real plug-in window: points go from
// picture to stage, popups go from stage to picture, and the block carries the same numbers to the
// bridge.
TEST(PluginStretchRules, PointsMapByTheRatioAndBlocksCarryThePicture)
{
    const QRect picture(100, 100, 600, 450);
    const QRect stage(0, 0, 400, 300);
    // Each axis uses its own ratio: (400 - 100) * 400 / 600 = 200 and (325 - 100) * 300 / 450 =
    // 150.
    EXPECT_EQ(mapRectPoint(picture, stage, {400, 325}), QPoint(200, 150));
    EXPECT_EQ(mapRectPoint(picture, stage, {100, 100}), QPoint(0, 0));
    // One pixel into the picture is 0.67 of a stage pixel, which is cut to 0. Rounding up could
    // give a point past the stage at the far edges.
    EXPECT_EQ(mapRectPoint(picture, stage, {101, 101}), QPoint(0, 0)); // floor
    // A width or height of 0 is taken as 1 to avoid a division by zero, so one pixel of distance
    // maps to the full 400 x 300.
    EXPECT_EQ(mapRectPoint(QRect(5, 5, 0, 0), stage, {6, 6}), QPoint(400, 300)); // empty source counts as 1
    // Mirrors of popups: scaled like the picture, then kept on the work area.
    const QRect work(0, 0, 1000, 800);
    struct Mirror
    {
        // The popup is given in screen coordinates with the stage's origin at (10, 20). In the
        // second row x is (601 - 10) * 1.5 = 886.5, rounded to 887, plus 100 = 987. With a width
        // of 152 that passes 1000, so the mirror moves left to 848.
        QRect popup, mirror;
    } mirrors[] = {
        {{40, 60, 100, 50}, {145, 160, 150, 75}},       // (100, 100) + (30, 40) * 1.5
        {{601, 10, 101, 51}, {848, 85, 152, 77}},        // halves away from zero; past the right edge: shifted left
        {{10, 500, 100, 300}, {100, 350, 150, 450}},     // past the bottom: shifted up
        {{10, 10, 900, 20}, {0, 85, 1350, 30}},          // wider than the work area: left edges agree
    };
    for (const Mirror& m : mirrors)
        EXPECT_EQ(popupMirrorRect(picture, {10, 20}, {400, 300}, m.popup, work), m.mirror) << m.popup.x();

    // Arguments are the picture on screen, the stage's origin, the plug-in's own size and the
    // window the block is about.
    const BridgeStretchBlock b = pictureBridgeBlock(picture, {30, 40}, {400, 300}, 77);
    // The block starts with flag 1 for an active stretch, then holds the picture as left, top,
    // right and bottom. Right and bottom are left + width and top + height (700 and 550), one more
    // than QRect::right() and bottom() would give.
    const BridgeStretchBlock want {1, 100, 100, 700, 550, 30, 40, 400, 300, 0, 0, 0, 0, 0, 77};
    EXPECT_EQ(b, want);
}

/** Records what the stage operations ask of the window system. */
struct FakePlatform : StretchPlatform
{
    bool composition = true;
    // Answer of parentOf for whatever window is asked. It starts at 0, so create refuses until a
    // test sets it to the window passed as create's second argument.
    std::uint32_t parent = 0;
    // Rectangles from which create measures the plug-in. A test that changes them later plays a
    // plug-in that resized itself.
    QList<QRect> children {QRect(0, 0, 400, 300)};
    // Stage, picture and unstage requests in order, as text, so a test can compare the whole
    // sequence and also see that nothing extra was sent.
    QStringList calls;
    QRect lastPicture;
    // -1 is outside the opacity range and means applyOpacity has not been called yet.
    int lastOpacity = -1;
    bool lastVisible = false;
    QList<BridgeStretchBlock> told;
    // Makes the page look as if another process owned a window in it, which is what makes the
    // stage operations tell the bridge about the picture.
    bool foreign = false;

    const char* name() const override { return "fake"; }
    bool compositionAvailable() override { return composition; }
    bool isWindow(std::uint32_t w) override { return w != 0; }
    std::uint32_t parentOf(std::uint32_t) override { return parent; }
    QList<QRect> visibleChildren(std::uint32_t) override { return children; }
    bool hasChildWindow(std::uint32_t) override { return !children.isEmpty(); }
    // A fixed origin for all windows, which links the two coordinate systems in these tests: a
    // picture placed at (0, 46) in its window is at (10, 66) on screen.
    std::optional<QPoint> clientOrigin(std::uint32_t) override { return QPoint(10, 20); }
    // Returns a made-up non-zero handle, since isWindow treats 0 as no window.
    std::uint32_t makeStage(std::uint32_t, std::uint32_t, const QSize& s) override
    {
        calls << QStringLiteral("stage %1x%2").arg(s.width()).arg(s.height());
        return 99;
    }
    void keepInPlace(PluginStretchStage&) override {}
    std::uint32_t makePicture(PluginStretchStage&) override { return 98; }
    // Writes the state as one line of text. A visible picture adds nothing after the opacity, and
    // a hidden one adds " hidden", so the expected strings must match this spacing exactly.
    void applyPicture(PluginStretchStage&, const QRect& r, const QSize& p, int opacity, bool visible) override
    {
        calls << QStringLiteral("picture %1x%2 of %3x%4 %5%6")
                     .arg(r.width())
                     .arg(r.height())
                     .arg(p.width())
                     .arg(p.height())
                     .arg(opacity)
                     .arg(visible ? "" : " hidden");
        lastPicture = r;
    }
    // Kept apart from the calls list, so opacity changes do not disturb the comparison of the
    // picture sequence.
    void applyOpacity(PluginStretchStage&, int opacity, bool visible) override
    {
        lastOpacity = opacity;
        lastVisible = visible;
    }
    void unstage(PluginStretchStage&, const QRect& r) override
    {
        calls << QStringLiteral("unstage %1x%2").arg(r.width()).arg(r.height());
    }
    bool primaryButtonDown() override { return false; }
    void fillWindowRectBlack(std::uint32_t, int, int, int, int) override {}
    // Returning false means that no bridged plug-in took the block, which the log then states as
    // "NO bridged plug-in has this page".
    bool tellHost(std::uint32_t, const BridgeStretchBlock& b) override
    {
        told << b;
        return false;
    }
    bool pageHasForeignChild(std::uint32_t) override { return foreign; }
    QList<PopupMapEntry> popupMaps() override { return popups; }
    QList<PopupMapEntry> popups;
};

// Installs the fake for the length of a test. The destructor body runs before the member is
// destroyed, so the global pointer is reset while the fake still exists, also when an ASSERT
// leaves the test early.
struct PlatformScope
{
    FakePlatform fake;
    PlatformScope() { setStretchPlatform(&fake); }
    ~PlatformScope() { setStretchPlatform(nullptr); }
};

// Follows a stage from the refusals through measuring, placing, hiding and opacity to its end. The
// steps build on each other, as place and setOpacity send something only when the state differs
// from the last one.
TEST(PluginStretchStage, RefusalsMeasuringPlacingAndTheEnd)
{
    PlatformScope scope;
    FakePlatform& f = scope.fake;
    f.composition = false;
    // Page 5 and window 7 are plain numbers, because the fake answers for any handle.
    EXPECT_EQ(PluginStretchStage::create(5, 7), nullptr); // silently
    f.composition = true;
    // The page's parent is 8 while its window is 7, so it is not a direct child, and create
    // refuses before it looks at the children.
    f.parent = 8;
    EXPECT_EQ(PluginStretchStage::create(5, 7), nullptr);
    f.parent = 7;
    f.children.clear();
    EXPECT_EQ(PluginStretchStage::create(5, 7), nullptr);
    const QString refusals = stretchLogText();
    EXPECT_TRUE(refusals.contains("not started: the page is not a direct child of its window")) << refusals.toStdString();
    EXPECT_TRUE(refusals.contains("not started: no editor window in the page yet"));
    // A refusal must come before makeStage, or a stage window would be left behind.
    EXPECT_TRUE(f.calls.isEmpty());

    // The size spans all children: 250 + 150 = 400 gives the width and 20 + 280 = 300 the height,
    // though no single child is that big.
    f.children = {QRect(0, 0, 300, 200), QRect(250, 20, 150, 280), QRect(-5, -5, 1, 1)};
    PluginStretchStage* s = PluginStretchStage::create(5, 7);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(QSize(s->pluginWidth, s->pluginHeight), QSize(400, 300)); // largest right and bottom
    EXPECT_EQ(stretchStages(), QList<PluginStretchStage*> {s});
    PluginStretchStage::place(s, 0, 46, 600, 450, true);
    PluginStretchStage::place(s, 0, 46, 600, 450, true); // nothing changed: nothing sent
    PluginStretchStage::place(s, 0, 46, 0, -3, true);    // hides, still at least 1 x 1
    EXPECT_EQ(s->picture, QRect(0, 46, 1, 1));
    EXPECT_FALSE(s->shown);
    // Three place calls gave two picture lines, since the repeated one was dropped. The plug-in's
    // own 400x300 stays the source size whatever size it is drawn at.
    EXPECT_EQ(f.calls, (QStringList {"stage 400x300", "picture 600x450 of 400x300 255", "picture 1x1 of 400x300 255 hidden"}));
    // A hidden picture has no place on screen, so pointer mapping cannot hit it.
    EXPECT_EQ(PluginStretchStage::pictureRectOnScreen(s), std::nullopt);
    PluginStretchStage::place(s, 0, 46, 600, 450, true);
    EXPECT_EQ(PluginStretchStage::pictureRectOnScreen(s), QRect(10, 66, 600, 450));
    // The point is scaled inside the picture and then moved to the stage's origin: 300 * 400 / 600
    // + 10 = 210 and 225 * 300 / 450 + 20 = 170.
    EXPECT_EQ(PluginStretchStage::mapToStage(s, QRect(10, 66, 600, 450), {310, 291}), QPoint(210, 170));

    PluginStretchStage::setOpacity(s, 300); // same as 255: nothing
    EXPECT_EQ(f.lastOpacity, -1);
    // Opacity 0 is passed on as not visible, although the picture itself was placed as shown.
    PluginStretchStage::setOpacity(s, 0);
    EXPECT_EQ(f.lastOpacity, 0);
    EXPECT_FALSE(f.lastVisible);

    // The next place measures the children again and notices the new width, which gives the
    // "plug-in resized itself" line checked below.
    f.children = {QRect(0, 0, 500, 300)};
    PluginStretchStage::place(s, 0, 46, 600, 450, true);
    PluginStretchStage::end(s, 0, 46, 0, 0);
    // A final size of 0 x 0 is raised to 1 x 1, the same limit that place applies.
    EXPECT_EQ(f.calls.last(), QStringLiteral("unstage 1x1"));
    EXPECT_TRUE(stretchStages().isEmpty());
    PluginStretchStage::place(s, 0, 0, 10, 10, true); // a stage that ended is not touched
    const QString log = stretchLogText();
    for (const char* line : {"begin: plug-in 400x300", "shown at 600x450", "plug-in resized itself: 500x300", "end"})
        EXPECT_TRUE(log.contains(QLatin1String(line))) << line << "\n" << log.toStdString();
}

// With a foreign child in the page, each change of the picture is sent to the bridge as a block.
// The second, equal place adds no message.
TEST(PluginStretchStage, OutOfProcessPagesAreToldOnlyWhatChanged)
{
    PlatformScope scope;
    FakePlatform& f = scope.fake;
    f.parent = 7;
    f.foreign = true;
    PluginStretchStage* s = PluginStretchStage::create(5, 7);
    ASSERT_NE(s, nullptr);
    PluginStretchStage::place(s, 0, 46, 600, 450, true);
    PluginStretchStage::place(s, 0, 46, 600, 450, true);
    ASSERT_EQ(f.told.size(), 1);
    EXPECT_EQ(f.told[0], pictureBridgeBlock(QRect(10, 66, 600, 450), {10, 20}, {400, 300}, 7));
    PluginStretchStage::end(s, 0, 46, 400, 300);
    ASSERT_EQ(f.told.size(), 2);
    // A default block is the message that nothing is stretched any more. It has to be sent at the
    // end, or the other process would go on mapping points through a picture that is gone.
    EXPECT_EQ(f.told[1], BridgeStretchBlock {});
    EXPECT_TRUE(stretchLogText().contains(
        "told the bridge: flags 1, picture 10,66-610,516, stage 10,20, plug-in 400x300 (NO bridged plug-in has this page)"));
    EXPECT_TRUE(stretchLogText().contains("told the bridge: nothing stretched any more (NO bridged plug-in has this page)"));
}

// A pointer question asks where a screen point lies for the plug-in. It is answered from the shown
// pictures and popup mirrors, and has no value where the point hits neither.
TEST(PluginStretchStage, PointerQuestionsMapThroughShownPicturesAndMirrors)
{
    PlatformScope scope;
    FakePlatform& f = scope.fake;
    f.parent = 7;
    PluginStretchStage* s = PluginStretchStage::create(5, 7);
    ASSERT_NE(s, nullptr);
    // One pixel left of the picture, which starts at x = 10.
    const QPoint off(9, 66);
    EXPECT_EQ(mapPointerQuestion({10, 66}), std::nullopt) << "not shown yet";
    // The 400 x 300 plug-in drawn 600 x 450 at (10, 66) on screen; the stage's origin is (10, 20).
    PluginStretchStage::place(s, 0, 46, 600, 450, true);
    // Each entry holds an id, the mirror on screen and the popup's real rectangle. The second
    // mirror lies over the picture on purpose, to show which of the two is asked first.
    f.popups = {{42, QRect(700, 100, 150, 75), QRect(500, 50, 100, 50)}, {43, QRect(20, 70, 30, 30), QRect(0, 0, 10, 10)}};
    // The popups changed without a place or end call, so the maps have to be published by hand.
    // The steps further down see their new answers without it.
    publishStretchMaps();
    const struct
    {
        QPoint at;
        std::optional<QPoint> heard;
    } cases[] = {
        {{10, 66}, QPoint(10, 20)},    {{310, 291}, QPoint(210, 170)}, {{609, 515}, QPoint(409, 319)},
        {{610, 516}, std::nullopt},    {off, std::nullopt},            {{775, 137}, QPoint(550, 74)},
        {{20, 70}, QPoint(0, 0)}, // a mirror over the picture comes first
    };
    for (const auto& c : cases)
        EXPECT_EQ(mapPointerQuestion(c.at), c.heard) << c.at.x() << "," << c.at.y();

    f.popups.clear();
    PluginStretchStage::place(s, 0, 46, 600, 450, false);
    EXPECT_EQ(mapPointerQuestion({310, 291}), std::nullopt) << "hidden";
    PluginStretchStage::place(s, 0, 46, 600, 450, true);
    EXPECT_EQ(mapPointerQuestion({310, 291}), QPoint(210, 170));
    PluginStretchStage::end(s, 0, 46, 400, 300);
    EXPECT_EQ(mapPointerQuestion({310, 291}), std::nullopt) << "ended";
}

// Each length of the menu is multiplied by the scale, so a menu drawn beside a stretched editor
// matches its size.
TEST(PluginStretchStage, StretchedMenusScaleTheirLengthsAndFont)
{
    QFont font = QApplication::font();
    // The sheet derives its font size from the application font, so a known 12 pixels is set
    // first: 12 * 1.5 = 18.
    font.setPixelSize(12);
    QApplication::setFont(font);
    const ThemePalette& pal = currentPalette();
    // Colours are read from the current palette and not written out, so the check holds with
    // whichever theme is active.
    const QString colours = QStringLiteral("QMenu{background:%1;color:%2;border:1px solid %3;")
                                .arg(pal[PaletteRole::panelBg].name(), pal[PaletteRole::textStandard].name(),
                                     pal[PaletteRole::border].name());
    const struct
    {
        double scale;
        const char* lengths;
    } cases[] = {
        {1.5, "padding:8px;font-size:18px;}QMenu::item{padding:8px 42px 8px 36px;border-radius:6px;margin:1px 6px;}"},
        {0.1, "padding:1px;font-size:8px;}QMenu::item{padding:1px 3px 1px 2px;border-radius:1px;margin:1px 1px;}"},
    };
    for (const auto& c : cases) {
        const QString sheet = nativeMenuStyleSheet(c.scale);
        EXPECT_TRUE(sheet.startsWith(colours + QLatin1String(c.lengths))) << sheet.toStdString();
        EXPECT_TRUE(sheet.contains(QStringLiteral("QMenu::item:selected{background:%1;color:%2;}")
                                       .arg(pal[PaletteRole::selectionBg].name(), pal[PaletteRole::textActive].name())));
    }
    EXPECT_TRUE(nativeMenuStyleSheet(1.5).endsWith(
        QStringLiteral("margin:6px 15px;}QMenu::indicator{width:21px;height:21px;left:9px;}"
                       "QMenu::right-arrow{width:21px;height:21px;}")));
}

// The null platform stands in where pictures of windows are not available. Callers can ask the
// usual questions and get a plain no, without a branch of their own.
TEST(PluginStretchStage, TheNullPlatformNeverStagesAndAsksNothing)
{
    setStretchPlatform(&nullStretchPlatform());
    EXPECT_FALSE(dwmThumbnailsAvailable());
    EXPECT_EQ(PluginStretchStage::create(5, 7), nullptr);
    EXPECT_FALSE(answerPointerQuestionsUnder(QStringLiteral("/usr/lib/vst3/x.vst3")));
    EXPECT_FALSE(answerPointerQuestionsBehind(5));
    setStretchPlatform(nullptr);
}

// The log is cut by size when a line is written: an oversized file is replaced, not appended to.
TEST(PluginStretchStage, TheLogStampsEachLineAndStartsAnewPastHalfAMegabyte)
{
    const QString path = QString::fromStdString(vst3host::stretchLogPath());
    {
        // The inner scope closes the file before the logger opens the same path, so the filler is
        // on disk when its size is measured.
        QFile big(path);
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        // 524289 is 512 * 1024 + 1, one byte over the limit.
        big.write(QByteArray(524289, 'x'));
    }
    vst3host::stretchLog("placed at %dx%d (plug-in %dx%d)", 600, 450, 400, 300);
    vst3host::stretchLog("%s", std::string(900, 'y').c_str());
    const QString text = stretchLogText();
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Just the two new lines remain; the filler has no line break and would otherwise show up in
    // the first line.
    ASSERT_EQ(lines.size(), 2) << text.left(200).toStdString();
    const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} "));
    EXPECT_TRUE(stamp.match(lines[0]).hasMatch()) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" placed at 600x450 (plug-in 400x300)")));
    // The stamp takes 24 characters: 10 for the date, 12 for the time with milliseconds and a
    // space after each. The 900 character message is cut to the 511 that follow.
    EXPECT_EQ(lines[1].size(), 24 + 511); // a message is cut at 511 bytes
}

// A shown container window with one tab, id 3, holding a ZoomEditor. No editor size has been
// applied yet, so each test chooses the mode with its own applyEditorSize call.
struct StockWindow
{
    PluginContainerWindow w;
    ZoomEditor* editor = new ZoomEditor;
    StockWindow()
    {
        // Takes the place of the real screen's room, so which steps fit does not depend on the
        // machine that runs the test.
        w.roomOverride = QSize(1900, 1000);
        w.addTab(3, QStringLiteral("Dyn EQ"), true, editor, false);
        w.resize(400, 400);
        w.show();
    }
    // Sends the event directly, so its effects are complete when the call returns. The local
    // position is worked out anew for each event, because a drag resizes the window and moves the
    // grip under a fixed screen point.
    void sendMouse(QWidget* to, QEvent::Type type, QPoint global, Qt::MouseButtons buttons)
    {
        const QPoint local = to->mapFromGlobal(global);
        // A move carries no button of its own, just the held ones in buttons, while press and
        // release name the left button.
        QMouseEvent e(type, QPointF(local), QPointF(global), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      buttons, Qt::NoModifier);
        QApplication::sendEvent(to, &e);
    }
};

// Runs through the modes an editor can be in, then a complete drag on the grip, the double-click
// and the end of stretching.
TEST(PluginStretchWindow, ModesScalesAndTheGripDrag)
{
    StockWindow s;
    PluginContainerWindow& w = s.w;
    EXPECT_EQ(w.stretchModeName(3), QStringLiteral("none"));
    // -1 stands for no scale, both for a tab whose editor size was not applied yet and for an
    // unknown id such as 44.
    EXPECT_EQ(w.editorScale(3), -1.0);
    EXPECT_EQ(w.editorScale(44), -1.0);
    EXPECT_EQ(w.stretchModeName(44), QStringLiteral("none"));

    struct Mode
    {
        // The last four arguments of applyEditorSize, which decide the mode. Without hostSized the
        // editor is shown as a picture; with it, the other flags separate plain native sizing from
        // the two corner modes.
        bool hostSized, grab, seen, only;
        const char* name;
    } modes[] = {
        {false, false, false, false, "picture"},
        {true, false, false, false, "native"},
        {true, true, false, false, "own corner"},
        {true, false, false, true, "own corner only"},
    };
    for (const Mode& m : modes) {
        PluginContainerWindow fresh;
        fresh.roomOverride = QSize(1900, 1000);
        fresh.addTab(4, QStringLiteral("X"), true, new ZoomEditor, false);
        fresh.applyEditorSize(4, {400, 300}, true, 1.5, m.hostSized, m.grab, m.seen, m.only);
        EXPECT_EQ(fresh.stretchModeName(4), QLatin1String(m.name));
        // A host-sized editor is really resized, so its scale stays 1.0 although 1.5 was asked
        // for.
        EXPECT_DOUBLE_EQ(fresh.editorScale(4), m.hostSized ? 1.0 : 1.5) << m.name;
    }

    QList<std::pair<int, double>> remembered;
    w.scaleChanged = [&](int id, double scale) { remembered << std::pair {id, scale}; };
    w.applyEditorSize(3, {400, 300}, true, 1.0, false, false, false, false);
    EXPECT_EQ(w.sizeButton()->text(), QStringLiteral("Size 100%"));
    ASSERT_TRUE(w.stretchGrip()->isVisible());
    const QPoint press = w.stretchGrip()->mapToGlobal(QPoint(9, 9));
    s.sendMouse(w.stretchGrip(), QEvent::MouseButtonPress, press, Qt::LeftButton);
    EXPECT_TRUE(w.edgeDragActive);
    // 100 x 75 is a quarter of 400 x 300 on both axes, so the drag wants exactly 1.25.
    s.sendMouse(w.stretchGrip(), QEvent::MouseMove, press + QPoint(100, 75), Qt::LeftButton);
    s.sendMouse(w.stretchGrip(), QEvent::MouseButtonRelease, press + QPoint(100, 75), Qt::NoButton);
    EXPECT_FALSE(w.edgeDragActive);
    EXPECT_DOUBLE_EQ(w.editorScale(3), 1.25);
    EXPECT_EQ(w.sizeButton()->text(), QStringLiteral("Size 125%"));
    EXPECT_EQ(s.editor->zooms.last(), 1.25);
    // The scale applies to the editor alone: 400 * 1.25 = 500 and 300 * 1.25 = 375, with the
    // window's own bar height added unscaled.
    EXPECT_EQ(w.size(), QSize(500, 375 + w.chromeHeight()));
    // The whole drag reports one scale, so whoever stores it writes once and not at each mouse
    // move.
    EXPECT_EQ(remembered, (QList<std::pair<int, double>> {{3, 1.25}}));

    // A double-click gives back its own size.
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(9, 9), QPointF(press), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QApplication::sendEvent(w.stretchGrip(), &dbl);
    EXPECT_DOUBLE_EQ(w.editorScale(3), 1.0);
    EXPECT_EQ(w.sizeButton()->text(), QStringLiteral("Size 100%"));

    w.stopStretching();
    EXPECT_EQ(w.stretchModeName(3), QStringLiteral("none"));
    EXPECT_EQ(w.editorScale(3), -1.0);
    // The plug-in's own size is still known after stretching stops, and is not the drawn size.
    EXPECT_EQ(w.tabEditorSize(3), QSize(400, 300));
    EXPECT_FALSE(w.sizeBar()->isVisibleTo(&w));
}

// Drags the left edge through the separate catcher widget, which lies over the window's frame and
// forwards the drag to the window.
TEST(PluginStretchWindow, TheEdgeCatcherDragsTheLeftEdgeAndKeepsTheRightOne)
{
    StockWindow s;
    PluginContainerWindow& w = s.w;
    w.applyEditorSize(3, {400, 300}, true, 1.0, false, false, false, false);
    w.move(300, 100);
    // Taken after the move, as the reference for the right edge that must stay in place.
    const QRect before = w.geometry();
    EdgeCatcher* catcher = w.edgeCatcher();
    ASSERT_NE(catcher, nullptr);
    EXPECT_EQ(catcher->objectName(), QStringLiteral("PluginEdgeCatcher"));
    catcher->showAt(QRect(before.left(), before.top(), 6, before.height()), kEdgeLeft, QPixmap());
    ASSERT_TRUE(catcher->isVisible());
    EXPECT_EQ(catcher->cursor().shape(), Qt::SizeHorCursor);
    // Two pixels in, inside the 6 pixel strip. The drag counts from this point, so the offset does
    // not affect the result.
    const QPoint press(before.left() + 2, before.top() + 100);
    s.sendMouse(catcher, QEvent::MouseButtonPress, press, Qt::LeftButton);
    EXPECT_TRUE(w.edgeDragActive);
    EXPECT_EQ(w.dragEdges, kEdgeLeft);
    s.sendMouse(catcher, QEvent::MouseMove, press - QPoint(100, 0), Qt::LeftButton);
    // Already true before the release: the scale follows the pointer during the drag. 100 pixels
    // to the left give 500 / 400 = 1.25.
    EXPECT_DOUBLE_EQ(w.editorScale(3), 1.25);
    EXPECT_EQ(w.geometry().right(), before.right()); // anchored: the right edge stays
    s.sendMouse(catcher, QEvent::MouseButtonRelease, press - QPoint(100, 0), Qt::NoButton);
    EXPECT_FALSE(w.edgeDragActive);
    // The edges return to the grip's pair after a drag, so the next one does not inherit the left
    // edge.
    EXPECT_EQ(w.dragEdges, kGripEdges);
    // The catcher must go with its window, or an invisible strip would keep taking clicks at the
    // old place.
    w.hide();
    EXPECT_FALSE(catcher->isVisible());
}

// In host-sized mode a drag asks the plug-in for a size instead of scaling a picture. The table
// shows what a refusal leads to, depending on the edge and on the seen flag.
TEST(PluginStretchWindow, HostSizedDragsAskThePluginAndFallBack)
{
    struct Case
    {
        int edges;
        bool seen;
        bool accepts;
        // A refusal from the grip with seen unset falls back to a picture and the drag goes on.
        // With seen set it ends in "own corner only", and a refused side edge leaves the mode as
        // it was.
        const char* mode;
        bool dragGoesOn;
    } cases[] = {
        {kGripEdges, false, true, "native", true},
        {kEdgeLeft, false, false, "native", false}, // a side edge it refuses ends the drag
        {kGripEdges, true, false, "own corner only", false},
        {kGripEdges, false, false, "picture", true},
    };
    for (const Case& c : cases) {
        PluginContainerWindow w;
        w.roomOverride = QSize(1900, 1000);
        w.addTab(6, QStringLiteral("Host"), true, new ZoomEditor, false);
        QList<QSize> asked;
        // Stands in for the plug-in. The size comes by reference, so a real handler could change
        // it; here it is recorded and accepted or refused.
        w.editorResizeRequest = [&](int, QSize& size) {
            asked << size;
            return c.accepts;
        };
        w.applyEditorSize(6, {400, 300}, true, 1.0, true, false, c.seen, false);
        ASSERT_TRUE(w.beginEdgeDrag({500, 500}, c.edges));
        // Both rows move 100 pixels outwards. The left edge ignores the 100 pixels down, so it
        // asks for 500 x 300, and the grip asks for 500 x 400.
        w.dragEdgeTo({c.edges == kEdgeLeft ? 400 : 600, 600});
        // value(0) gives an invalid size if nothing was asked, so the check fails instead of
        // reading past the list.
        EXPECT_EQ(asked.value(0), c.edges == kEdgeLeft ? QSize(500, 300) : QSize(500, 400)) << c.mode;
        EXPECT_EQ(w.stretchModeName(6), QLatin1String(c.mode));
        EXPECT_EQ(w.edgeDragActive, c.dragGoesOn) << c.mode;
        if (c.accepts) {
            EXPECT_EQ(w.sizeButton()->text(), QStringLiteral("Size 500 x 400"));
        }
        w.endEdgeDrag();
    }
    EXPECT_TRUE(stretchLogText().contains("it did not take a size from that edge"));
}

// Checks which steps the size menu offers, marks and allows, and saves a picture of it for a look
// by eye.
TEST(PluginStretchWindow, SizeMenuStepsAndPicture)
{
    StockWindow s;
    PluginContainerWindow& w = s.w;
    w.roomOverride = QSize(700, 520);
    w.applyEditorSize(3, {400, 300}, true, 0.67, false, false, false, false);
    QStringList texts;
    QStringList checked;
    QStringList enabled;
    // The hook receives the menu while the click is being handled, so its entries are read here
    // and compared afterwards.
    w.sizeMenuShown = [&](QMenu* menu) {
        for (QAction* a : menu->actions()) {
            texts << a->text();
            if (a->isChecked())
                checked << a->text();
            if (a->isEnabled())
                enabled << a->text();
        }
        // Given its natural size first, so that grab paints the complete menu.
        menu->resize(menu->sizeHint());
        EXPECT_TRUE(menu->grab().save(artefact(QStringLiteral("size-menu.png"))));
    };
    w.sizeButton()->click();
    EXPECT_EQ(texts, (QStringList {"50%", "60%", "67%", "75%", "80%", "90%", "100%  (its own size)", "110%", "125%",
                                   "150%", "175%", "200%"}));
    EXPECT_EQ(checked, QStringList {"67%"});
    // Steps that do not fit the 700 x 520 room stay in the list but are disabled. 150% needs 600 x
    // 450 and is the largest one left.
    EXPECT_EQ(enabled.last(), QStringLiteral("150%")); // 175% is 700 x 525: too tall
}

// A fixed-size editor offers to turn stretching on. Accepting the card sets the switch and also
// stores it in the settings.
TEST(PluginStretchWindow, ResizeOfferTurnsStretchingOn)
{
    // The switch outlives a window, so it is set to off first; otherwise an earlier test could
    // leave it on and no offer would appear.
    setStretchExperiment(false);
    PluginContainerWindow w;
    w.addTab(8, QStringLiteral("Fixed"), true, new ZoomEditor, false);
    w.setTabResizeOfferAllowed(8, true);
    w.resize(400, 350);
    w.show();
    w.applyEditorSize(8, {400, 300}, false, 1.0, false, false, false, false);
    EXPECT_EQ(w.sizeButton()->text(), QStringLiteral("Resize..."));
    ASSERT_TRUE(w.sizeBar()->isVisible());
    // A pull on the grip of a tab that cannot resize offers it at the release.
    EXPECT_TRUE(w.beginEdgeDrag({10, 10}, kGripEdges));
    // The pull is accepted as a drag, but just sets this flag; the card waits for the release so
    // that it does not open under a held button.
    EXPECT_TRUE(w.offerOnGripRelease);
    w.stretchGrip()->onRelease();
    ASSERT_NE(w.offerCard(), nullptr);
    EXPECT_EQ(w.offerCard()->findChild<QLabel*>(QStringLiteral("PluginFitTitle"))->text(),
              QStringLiteral("Resize plug-in windows? (beta)"));
    EXPECT_TRUE(w.offerCard()->grab().save(artefact(QStringLiteral("resize-offer.png"))));
    auto* go = w.offerCard()->findChild<QPushButton*>(QStringLiteral("PluginFitGo"));
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(go->text(), QStringLiteral("Turn It On"));
    go->click();
    EXPECT_EQ(w.offerCard(), nullptr);
    EXPECT_TRUE(stretchExperimentEnabled());
    EXPECT_TRUE(QSettings().value(settingskey::stretchPluginWindows).toBool());
    // With the switch on, the same tab no longer qualifies for the offer.
    EXPECT_FALSE(w.resizeOfferApplies(w.tabList()[0]));
}

// An editor larger than the room gets a card of its own. Accepting it leaves a pending fit that is
// carried out at the next report of a resizable editor.
TEST(PluginStretchWindow, FitOfferForAnEditorBiggerThanTheScreen)
{
    setStretchExperiment(false);
    PluginContainerWindow w;
    w.roomOverride = QSize(1920, 700);
    w.addTab(9, QStringLiteral("Big Synth"), true, new ZoomEditor, false);
    w.setTabResizeOfferAllowed(9, true);
    w.resize(600, 500);
    w.show();
    w.applyEditorSize(9, {1200, 900}, false, 1.0, false, false, false, false);
    // Queued events have to run before the card is there to be found.
    QCoreApplication::processEvents();
    ASSERT_NE(w.offerCard(), nullptr);
    EXPECT_EQ(w.offerCard()->findChild<QLabel*>(QStringLiteral("PluginFitTitle"))->text(),
              QStringLiteral("Big Synth is bigger than your screen"));
    const QString text = w.offerCard()->findChild<QLabel*>(QStringLiteral("PluginFitText"))->text();
    // The percentage is cut like the scale itself: 0.777 is shown as 77%, where rounding would
    // promise 78%.
    EXPECT_EQ(text, QStringLiteral("It is 1200 x 900, and your screen has room for 1920 x 700, so part of it is cut "
                                   "off. Morvellan can draw it exactly as big as your screen allows (77%). This turns "
                                   "on Resize plug-in windows in Settings > Experimental."))
        << text.toStdString();
    EXPECT_TRUE(w.offerCard()->grab().save(artefact(QStringLiteral("fit-offer.png"))));
    // "Fit to Screen" turns stretching on and draws it at the fitting scale once it is resizable.
    w.offerCard()->findChild<QPushButton*>(QStringLiteral("PluginFitGo"))->click();
    // The fit cannot be done yet, because the editor was reported as not resizable; the id is kept
    // until it is.
    EXPECT_EQ(w.pendingFitPluginId, 9);
    EXPECT_TRUE(stretchExperimentEnabled());
    w.applyEditorSize(9, {1200, 900}, true, 1.0, false, false, false, false);
    QCoreApplication::processEvents();
    // The pending fit wins over the 1.0 passed in the call above, and is cleared once it has been
    // used.
    EXPECT_DOUBLE_EQ(w.editorScale(9), 0.777);
    EXPECT_EQ(w.pendingFitPluginId, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.offerCard(), nullptr); // answered, and fitted anyway
}

// Steps the resize animation by hand. Its phases are 1 for moving (160 ms), 2 for holding (50 ms),
// 3 for fading (180 ms) and 0 for idle, so it ends at 390 ms.
TEST(PluginStretchAnimation, TheGhostMovesHoldsAndFadesOnItsClock)
{
    StockWindow s;
    PluginContainerWindow& w = s.w;
    std::int64_t now = 0;
    // Replaces the real clock, so each tick sees exactly the time the test has set.
    w.animationClock = [&] { return now; };
    w.move(40, 40);
    w.applyEditorSize(3, {400, 300}, true, 1.0, false, false, false, false);
    QCoreApplication::processEvents();
    const QSize before = w.size();
    ASSERT_EQ(before, QSize(400, 300 + w.chromeHeight()));
    w.setEditorScale(1.25);
    ASSERT_EQ(w.animPhase, 1);
    StretchResizeGhost* ghost = w.resizeGhost();
    ASSERT_NE(ghost, nullptr);
    EXPECT_TRUE(ghost->isVisible());
    EXPECT_EQ(ghost->geometry(), QRect(w.mapToGlobal(QPoint(0, 0)), before)); // covers the window first
    EXPECT_EQ(w.size(), before) << "the window waits for the first frame";
    EXPECT_TRUE(w.resizeAnimationBusy());

    now = 80; // OutCubic at half the move: 0.875 of the way
    w.animationTick();
    // 1 - 0.5 cubed = 0.875, and 400 + 100 * 0.875 = 487.5, rounded to 488. The label follows the
    // same curve: 1 + 0.25 * 0.875 is about 122%.
    EXPECT_EQ(ghost->lastRect.width(), 488);
    EXPECT_EQ(ghost->labelText, QStringLiteral("Size 122%"));
    EXPECT_EQ(w.size(), before) << "it only shrinks while the ghost grows";
    QImage mid(ghost->size(), QImage::Format_RGB32);
    // Magenta does not occur in the ghost, so a spot it fails to paint stands out in the saved
    // picture.
    mid.fill(Qt::magenta);
    {
        QPainter p(&mid);
        ghost->paintInto(p, QRect(QPoint(0, 0), ghost->size()));
    }
    EXPECT_TRUE(mid.save(artefact(QStringLiteral("ghost-mid-move.png"))));
    EXPECT_EQ(mid.pixelColor(mid.width() / 2, mid.height() / 2), QColor(Qt::black)) << "no editor picture: black";

    const struct
    {
        std::int64_t at;
        // The times come in pairs around each border: 159 and 160, 209 and 210, 389 and 390. A
        // phase thus begins exactly at its border and not a tick later.
        int phase;
    } ticks[] = {{159, 1}, {160, 2}, {209, 2}, {210, 3}, {389, 3}, {390, 0}};
    for (const auto& t : ticks) {
        now = t.at;
        w.animationTick();
        EXPECT_EQ(w.animPhase, t.phase) << t.at;
        if (t.at == 160) {
            EXPECT_EQ(w.size(), QSize(500, 375 + w.chromeHeight())) << "landed under the ghost";
            EXPECT_EQ(s.editor->zooms.last(), 1.25);
        }
    }
    EXPECT_FALSE(ghost->isVisible());
    EXPECT_FALSE(w.resizeAnimationBusy());
    // The fade lowers the opacity; it has to be full again for the next time the ghost is used.
    EXPECT_DOUBLE_EQ(ghost->windowOpacity(), 1.0);
    const QString log = stretchLogText();
    EXPECT_TRUE(log.contains(QStringLiteral("landed: window 400x%1, target 500x375, plug-in 400x300 at 1.25, picture off")
                                 .arg(300 + w.chromeHeight())))
        << log.right(600).toStdString();
    // The seven ticks run from 80 to 390, which is 310 ms. The longest gap is from 210 to 389, 179
    // ms.
    EXPECT_TRUE(log.contains(QStringLiteral("resize animation: 7 frames over 310 ms, longest gap 179 ms (a frame is")))
        << log.right(400).toStdString();
}

// While a host-sized editor is being resized the ghost shows the wanted size, and the window may
// become smaller but not larger. Phase 4 lasts until the release has been seen and the size has
// settled.
TEST(PluginStretchAnimation, ALiveResizeOnlyShrinksAndIsLetGoAfterTheButtonCameUp)
{
    StockWindow s;
    PluginContainerWindow& w = s.w;
    std::int64_t now = 0;
    w.animationClock = [&] { return now; };
    w.applyEditorSize(3, {400, 300}, true, 1.0, true, false, false, false);
    const QSize before = w.size();
    w.liveResize(0, {500, 250});
    ASSERT_TRUE(w.liveResizeActive);
    EXPECT_EQ(w.animPhase, 4);
    EXPECT_EQ(w.resizeGhost()->labelText, QStringLiteral("Size 500 x 250"));
    // Each axis takes the smaller value: the width stays 400 although 500 is wanted, and the
    // height goes down to 250 at once.
    EXPECT_EQ(w.size(), QSize(400, 250 + w.chromeHeight())) << "never grows before the release";
    EXPECT_EQ(before.width(), 400);

    int ticks = 0;
    w.sizeTick = [&] { ++ticks; };
    // Several polls without the button are needed, so that a single wrong reading does not end the
    // resize in the middle of a drag.
    for (int i = 0; i < 4; ++i)
        w.pollEditorCorner();
    EXPECT_FALSE(w.releasePending);
    w.pollEditorCorner(); // the fifth tick without the button lets it go
    EXPECT_TRUE(w.releasePending);
    EXPECT_EQ(ticks, 5);
    // Runs in steps of one 60 Hz frame. The 800 ms limit turns an animation that does not settle
    // into a failed check instead of an endless loop.
    for (int t = 16; t <= 800 && w.animPhase == 4; t += 16) {
        now = t;
        w.animationTick();
    }
    EXPECT_EQ(w.animPhase, 2) << "settled on the editor's size and holding";
    EXPECT_FALSE(w.liveResizeActive);
    // The editor itself stayed at 400 x 300, so the ghost goes back to that size and not to the
    // 500 x 250 that was asked for.
    EXPECT_EQ(w.resizeGhost()->lastRect.size(), QSize(400, 300 + w.chromeHeight()));
}

TEST(PluginStretchAnimation, TheGhostStretchesItsChromeInThreeSlices)
{
    // A picture 200 wide drawn 600 wide keeps its left and right 100 pixels and stretches one column between.
    QImage chrome(200, 40, QImage::Format_RGB32);
    // Red holds the column and green the row times 4, so a painted pixel tells which source pixel
    // it came from.
    for (int x = 0; x < 200; ++x)
        for (int y = 0; y < 40; ++y)
            chrome.setPixelColor(x, y, QColor(x, y * 4, 90));
    StretchResizeGhost ghost;
    ghost.setWindowPicture(QPixmap::fromImage(chrome), 20, 20);
    EXPECT_EQ(ghost.outlineColour, QColor(0, 104, 90)); // column 0 of row 26
    QImage out(600, 40, QImage::Format_RGB32);
    {
        QPainter p(&out);
        ghost.paintInto(p, out.rect());
    }
    EXPECT_EQ(out.pixelColor(50, 5), chrome.pixelColor(50, 5));
    // The right slice is counted from the right edge: column 569 of the output shows column 169 of
    // the source. Plain scaling would mix columns here.
    EXPECT_EQ(out.pixelColor(599 - 30, 5), chrome.pixelColor(199 - 30, 5));
    EXPECT_EQ(out.pixelColor(300, 5), chrome.pixelColor(98, 5)); // the stretched column
    EXPECT_EQ(out.pixelColor(300, 30), chrome.pixelColor(98, 30));
    EXPECT_EQ(ghost.paintCount, 1);
}

TEST(PluginStretchPictures, HidingLeavesAFadingPictureUnlessAnimationsAreOff)
{
    QWidget w;
    w.setAutoFillBackground(true);
    QPalette pal = w.palette();
    // A colour far from black, because a black capture is taken as no picture.
    pal.setColor(QPalette::Window, QColor(200, 120, 40));
    w.setPalette(pal);
    w.setGeometry(100, 100, 300, 200);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_FALSE(captureWindowPicture(&w).isNull());
    QWidget black;
    black.setAutoFillBackground(true);
    QPalette dark = black.palette();
    dark.setColor(QPalette::Window, Qt::black);
    black.setPalette(dark);
    black.resize(100, 100);
    black.show();
    EXPECT_TRUE(captureWindowPicture(&black).isNull()) << "a black window is no picture";

    // The preference object is shared by the whole process, so its value is kept here and put back
    // at the end.
    const bool animate = uiprefs::current().animatePanels;
    uiprefs::current().animatePanels = false;
    hideWithFlyAway(&w, 5);
    EXPECT_TRUE(w.isHidden());
    EXPECT_FALSE(windowanim::flyRegistry().contains(&w)) << "hidden at once, nothing kept";

    uiprefs::current().animatePanels = true;
    w.show();
    hideWithFlyAway(&w, 7);
    EXPECT_TRUE(w.isHidden());
    ASSERT_TRUE(windowanim::flyRegistry().contains(&w));
    const windowanim::FlyEntry entry = windowanim::flyRegistry().value(&w);
    EXPECT_EQ(entry.itemId, 7);
    // The registry can hold an entry without a picture, so these checks run only when there is
    // one.
    if (entry.fly) {
        EXPECT_EQ(entry.fly->geometry(), w.frameGeometry());
        // Here the real clock runs. The pointer in the registry becomes null when the picture is
        // destroyed, which is what the wait looks for.
        EXPECT_TRUE(QTest::qWaitFor([&] { return windowanim::flyRegistry().value(&w).fly.isNull(); }, 2000))
            << "the picture fades and closes itself";
    }
    windowanim::flyRegistry().remove(&w);
    uiprefs::current().animatePanels = animate;
}

// Checks whether a plug-in really followed a resize by asking three times, on a simulated clock. A
// verdict of 1 means it agreed, 2 not yet and 0 that it did not.
TEST(PluginStretchAnswers, ChecksAt150400And1000MsJudgeTheAnswer)
{
    editorPluginPaths()[41] = QStringLiteral("/p/Slow.vst3");
    editorPluginPaths()[42] = QStringLiteral("/p/Stubborn.vst3");
    resetPluginSettingsCaches();
    PluginContainerWindow w;
    std::int64_t now = 0;
    // Pending calls sorted by due time. Calls due at the same time keep the order in which they
    // were added.
    std::multimap<std::int64_t, std::function<void()>> queue;
    auto judge = std::make_shared<SizeAnswerJudge>();
    judge->window = &w;
    judge->later = [&](int ms, std::function<void()> call) { queue.emplace(now + ms, std::move(call)); };
    judge->name = [](std::int32_t id) { return id == 41 ? QStringLiteral("Slow.vst3") : QStringLiteral("Stubborn.vst3"); };
    QList<std::pair<std::int64_t, bool>> asked;
    // Captured by reference, so each part of the test can swap in another behaviour without
    // building a new judge.
    std::function<int(std::int64_t, bool)> answer;
    judge->verdict = [&](std::int32_t, bool final) {
        asked << std::pair {now, final};
        return answer(now, final);
    };
    QList<std::int32_t> refits;
    judge->refit = [&](std::int32_t id) { refits << id; };
    auto runUntil = [&](std::int64_t end) {
        while (!queue.empty() && queue.begin()->first <= end) {
            // The call is moved out and erased before it runs, because it may queue further calls.
            // The clock is set to its due time first, so delays it asks for count from there.
            auto call = std::move(queue.begin()->second);
            now = queue.begin()->first;
            queue.erase(queue.begin());
            call();
        }
        now = end;
    };

    // An answer that catches up by the last check.
    answer = [](std::int64_t at, bool) { return at >= 1000 ? 1 : 2; };
    judge->schedule(41);
    runUntil(2000);
    EXPECT_EQ(asked, (QList<std::pair<std::int64_t, bool>> {{150, false}, {400, false}, {1000, true}}));
    // A refit also follows when the size was taken, not just when it was refused.
    EXPECT_EQ(refits, QList<std::int32_t> {41});
    EXPECT_FALSE(ignoresHostResize(41));
    EXPECT_TRUE(stretchLogText().contains(QStringLiteral("Slow.vst3 took the size (its answer agreed within 1000 ms)")));

    // One that never agrees is remembered and refitted as a picture; while the window animates only the
    // last check waits, 250 ms at a time.
    asked.clear();
    refits.clear();
    answer = [](std::int64_t, bool final) { return final ? 0 : 2; };
    w.animPhase = 1;
    const std::int64_t start = now;
    judge->schedule(42);
    // The checks at 150 and 400 ms are dropped during the animation. The last one, due at 1000, is
    // put off to 1250, 1500 and 1750, so at 1600 nothing has been asked.
    runUntil(start + 1600);
    EXPECT_TRUE(asked.isEmpty());
    w.animPhase = 0;
    runUntil(start + 3000);
    EXPECT_EQ(asked, (QList<std::pair<std::int64_t, bool>> {{start + 1750, true}}));
    EXPECT_EQ(refits, QList<std::int32_t> {42});
    // Kept beyond this judge, so later resizes of that plug-in go straight to a picture.
    EXPECT_TRUE(ignoresHostResize(42));
    EXPECT_TRUE(stretchLogText().contains(QStringLiteral(
        "Stubborn.vst3 did not follow a resize (its answer never agreed): shown as a picture from now on")));

    // A judge that went away leaves its checks without effect.
    refits.clear();
    answer = [](std::int64_t, bool) { return 1; };
    judge->schedule(41);
    // The three checks are still in the queue and will be called; they must notice that the judge
    // is gone and do nothing.
    judge.reset();
    runUntil(now + 2000);
    EXPECT_TRUE(refits.isEmpty());
    // The remembered refusal is in the settings and would outlast the test run, so it is removed
    // and the caches are reset to match.
    QSettings().remove(QStringLiteral("plugins/ignoresHostResize"));
    resetPluginSettingsCaches();
    editorPluginPaths().remove(41);
    editorPluginPaths().remove(42);
}

} // namespace

#include "PluginStretchTest.moc"
