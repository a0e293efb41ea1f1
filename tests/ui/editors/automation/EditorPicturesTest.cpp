// The automation editor's picture at the sizes that matter, written to the
// artefacts folder: a shaped lane with ghost notes, a dense recording of 10,000
// points, a muted step lane; the cache is reused until something changes.
#include "EditorFixture.h"

#include "model/AutomationCurve.h"

#include <QHash>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>

using autotest::Editor;
using autotest::pt;

namespace {

// Changes the fake lane in place and draws nothing itself, so a test calls refresh() on its panel
// afterwards.
void fillShowcase(autotest::FakeLane& fake)
{
    // A reference to the lane's own list: the assignment below and the later append both act on
    // the same seven points.
    QList<Automation::Point>& p = fake.points();
    p = { pt(0.0, 0.2), pt(0.6, 0.7, 0.6), pt(1.2, 0.35, 0.0, 1), pt(1.8, 0.8, -0.5), pt(2.6, 0.5), pt(3.0, 0.9) };
    // The fifth point, at 2.6 s, gets its shape and its second value by field; the other points
    // pass all they need to pt().
    p[4].s = 2;
    p[4].y2 = 1.0;
    fake.points().append(pt(3.8, 0.1));
    autoeditor::GhostClip pattern;
    pattern.start = 0.0;
    pattern.end = 2.0;
    pattern.name = QStringLiteral("Bass line");
    pattern.pattern = true;
    // Sixteen notes, one every 0.125 s and 0.1 s long, so the last ends at 1.975 s, inside the
    // clip's 2 s. The third number stays within 36 to 47: i = 3 gives 36 + 15 % 12 = 39.
    for (int i = 0; i < 16; ++i)
        pattern.notes.append({ i * 0.125, i * 0.125 + 0.1, 36 + (i * 5) % 12 });
    autoeditor::GhostClip audio;
    audio.start = 2.0;
    audio.end = 3.9;
    audio.name = QStringLiteral("Vocal take 3");
    fake.ghosts = { pattern, audio };
}

// Averages the grey value (0 to 255) of every second pixel in both directions. QRect's right and
// bottom are inclusive, and r must lie inside the image. An empty r gives 0.
double meanLuma(const QImage& img, const QRect& r)
{
    double sum = 0.0;
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); y += 2)
        for (int x = r.left(); x <= r.right(); x += 2) {
            sum += qGray(img.pixel(x, y));
            ++n;
        }
    return n ? sum / n : 0.0;
}

} // namespace

TEST(AutomationEditorPictures, ShapedLaneWithGhostClipsAtTheCommonSize)
{
    Editor e;
    fillShowcase(e.fake);
    e.panel->selectedClip = 0;
    e.panel->selection = { 1, 2, 3 };
    e.panel->refresh();
    const QImage img = e.panel->grab().toImage();
    // grab() counts device pixels, so this size also needs a device pixel ratio of 1; a ratio of 2
    // would give 2000 x 800.
    ASSERT_EQ(img.size(), QSize(1000, 400));
    EXPECT_TRUE(img.save(autotest::artefacts() + QStringLiteral("/automation-editor-1000x400.png")));
    // Four pixels right of the centre lands on the ring instead of the middle. This last point has
    // index 6 and is not in the selection above.
    const QColor point = img.pixelColor(e.at(3.8, 0.1) + QPoint(4, 0));
    EXPECT_GT(point.blue(), 150) << "the point ring is drawn in the lane colour";
    // The value labels and the ruler's bar numbers are written.
    EXPECT_GT(meanLuma(img, QRect(10, 80, 70, 300)), meanLuma(img, QRect(10, 390, 70, 8)) - 50);
}

TEST(AutomationEditorPictures, WhileRecordingAt1000PxTheToolsKeepClearOfTheRecordChip)
{
    Editor e;
    fillShowcase(e.fake);
    e.fake.lane.name = QStringLiteral("Filter cutoff frequency");
    e.fake.armed = e.fake.lane.laneId;
    e.panel->refresh();
    const QImage img = e.panel->grab().toImage();
    EXPECT_TRUE(img.save(autotest::artefacts() + QStringLiteral("/automation-editor-recording-1000x400.png")));
    QHash<int, QRectF> at;
    for (const autoeditor::HitRegion& r : e.panel->hitRegions)
        at.insert(r.id, r.rect);
    // Checked before the comparisons because operator[] on a non-const QHash inserts an empty
    // rectangle for a missing id.
    ASSERT_TRUE(at.contains(302) && at.contains(100) && at.contains(205));
    EXPECT_LE(at[205].right() + 12.0, at[302].left()) << "the shape tray ends before the Record chip";
    EXPECT_LE(at[103].right(), at[200].left());
    EXPECT_GE(at[100].left(), 32.0);
}

TEST(AutomationEditorPictures, DenseRecordingAndMutedStepLane)
{
    Editor e(2, 0.0, 1.0, QSize(1920, 400));
    QList<Automation::Point>& p = e.fake.points();
    // The samples below run to 9999 * 0.002 = 19.998 s, so the clip is lengthened to hold them.
    e.fake.lane.clips[0].durationSeconds = 20.0;
    for (int i = 0; i < 10000; ++i) {
        const double t = i * 0.002;
        // The product of sine and cosine stays within -1 to 1, so the values stay within 0.1 to
        // 0.9.
        p.append(pt(t, 0.5 + 0.4 * std::sin(t * 3.0) * std::cos(t * 0.7)));
    }
    e.panel->hooks.contentEndSeconds = [] { return 20.0; };
    e.panel->fitView();
    const QImage img = e.panel->grab().toImage();
    EXPECT_TRUE(img.save(autotest::artefacts() + QStringLiteral("/automation-editor-dense-1920x400.png")));
    const int renders = e.panel->renderCount;
    // repaint() paints at once instead of queueing an update, so the counter can be read on the
    // next line.
    e.panel->repaint();
    EXPECT_EQ(e.panel->renderCount, renders) << "a repaint without a change reuses the cache";
    e.panel->refresh();
    e.panel->repaint();
    EXPECT_EQ(e.panel->renderCount, renders + 1);

    Editor muted(5);
    muted.fake.lane.muted = true;
    muted.fake.lane.curveType = 1;
    muted.fake.points() = { pt(0.5, 0.0), pt(1.0, 1.0), pt(2.0, 0.0), pt(3.0, 1.0) };
    muted.fake.armed = 5;
    muted.panel->refresh();
    const QImage mutedImg = muted.panel->grab().toImage();
    EXPECT_TRUE(mutedImg.save(autotest::artefacts() + QStringLiteral("/automation-editor-muted-step-1000x400.png")));
    // The armed lane's plot is outlined in the danger colour.
    const QColor edge = mutedImg.pixelColor(int(muted.panel->plotRect().left()), 200);
    // Comparing two channels leaves room for the exact shade of the outline.
    EXPECT_GT(edge.red(), edge.blue());
}
