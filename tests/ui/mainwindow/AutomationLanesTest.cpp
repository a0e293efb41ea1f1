// Automation lanes: removal with undo, the global toggle, the targets a clip
// offers and the point reduction.

#include "ui/shared/AutomationLanes.h"

#include "ui/editors/AutomationPicker.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/timeline/TimelineView.h"

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QListWidget>
#include <QScreen>
#include <QToolButton>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

/** A plain recursive reduction to compare with. */
void referenceReduce(const QList<Automation::Point>& p, double a, double b, double eps, int i, int k, QList<int>& kept)
{
    // Two neighbours have nothing between them, which ends the recursion. The end points are never
    // added here, so the caller puts them into the result itself.
    if (k - i < 2)
        return;
    // Time and value are scaled before measuring, so the tolerance counts in scaled units. With
    // 120 and 400, a time step of 0.01 weighs 1.2 and a value step of 0.01 weighs 4.
    const double x0 = a * p[i].t, y0 = b * p[i].v, x1 = a * p[k].t, y1 = b * p[k].v;
    const double len = std::sqrt((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0));
    double best = -1.0;
    int at = -1;
    for (int j = i + 1; j < k; ++j) {
        const double x = a * p[j].t, y = b * p[j].v;
        // The distance to the line through both ends. When the ends coincide the line has no
        // direction and the division would be by zero, so the distance to that one place is taken
        // instead.
        const double d = len > 1e-9 ? std::fabs((y1 - y0) * x - (x1 - x0) * y + x1 * y0 - y1 * x0) / len
                                    : std::sqrt((x - x0) * (x - x0) + (y - y0) * (y - y0));
        // The comparison is strict, so the first of several equally far points wins. Starting from
        // -1 lets a distance of 0 set the index too.
        if (d > best) {
            best = d;
            at = j;
        }
    }
    // A point exactly at the tolerance is dropped together with all others in the span. Otherwise
    // the farthest one stays and becomes the shared end of both halves.
    if (best > eps) {
        kept << at;
        referenceReduce(p, a, b, eps, i, at, kept);
        referenceReduce(p, a, b, eps, at, k, kept);
    }
}

TEST(AutomationReduction, MatchesAPlainReductionOnRandomPoints)
{
    // The fixed seed gives the same points on each run, so the round number in a failure message
    // is enough to find the case again.
    std::mt19937 random(46);
    // The smallest step is above zero, so times strictly rise and no two points share a place.
    std::uniform_real_distribution<double> step(0.001, 0.05), value(0.0, 1.0);
    for (int round = 0; round < 40; ++round) {
        QList<Automation::Point> points;
        double t = 0.0;
        const int n = 3 + int(random() % 200);
        for (int i = 0; i < n; ++i) {
            t += step(random);
            // Odd rounds are noise, where many points survive, and even rounds are a smooth sine
            // between 0 and 1. The values behind time and value are non-zero so that the zero
            // checks below can tell a reset from a plain copy.
            points.append({ t, round % 2 ? value(random) : std::sin(t * 3.0) * 0.5 + 0.5, 0.3, 1, 0.5, -0.5 });
        }
        QList<int> kept { 0, n - 1 };
        referenceReduce(points, 120.0, 400.0, 1.6, 0, n - 1, kept);
        // The recursion notes a split point before those of its left half, so the indices arrive
        // out of order.
        std::sort(kept.begin(), kept.end());
        const QList<Automation::Point> out = automationlanes::simplifyAutomationPoints(points, 120.0, 400.0, 1.6);
        // The size has to match before the loop, which uses the same index for both lists.
        ASSERT_EQ(out.size(), kept.size()) << round;
        for (int i = 0; i < kept.size(); ++i) {
            EXPECT_EQ(out[i].t, points[kept[i]].t);
            EXPECT_EQ(out[i].v, points[kept[i]].v);
            // Points that survive a reduction lose their shape: what was set to 0.3, 1 and a
            // non-zero handle comes back as zero.
            EXPECT_EQ(out[i].c, 0.0);
            EXPECT_EQ(out[i].s, 0);
            EXPECT_EQ(out[i].y1, 0.0);
        }
    }
}

TEST(AutomationReduction, LinesShortListsAndTheTolerance)
{
    using P = Automation::Point;
    struct Case { const char* what; QList<P> in; int kept; };
    // The first case has its middle point at (120, 200) on the line from (0, 0) to (240, 400), so
    // its distance is 0. In the last case the ends coincide, and the middle lies about 40 scaled
    // units away (1.2 across, 40 up), so it stays.
    const Case cases[] = {
        { "a straight line", { { 0, 0 }, { 1, 0.5 }, { 2, 1 } }, 2 },
        // The middle point sits 1.5 scaled units above the line: dropped.
        { "inside the tolerance", { { 0, 0 }, { 1.0 / 120.0, 1.5 / 400.0 }, { 2.0 / 120.0, 0 } }, 2 },
        { "beyond the tolerance", { { 0, 0 }, { 1.0 / 120.0, 1.7 / 400.0 }, { 2.0 / 120.0, 0 } }, 3 },
        { "same place ends", { { 1, 0.5 }, { 1.01, 0.6 }, { 1, 0.5 } }, 3 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(automationlanes::simplifyAutomationPoints(c.in, 120.0, 400.0, 1.6).size(), c.kept) << c.what;
    // One or two points come back as they are, handles included.
    const QList<P> two { { 0, 0, 0.4, 2, 1.0, -1.0 }, { 1, 1, 0.0, 1, 0.0, 0.0 } };
    EXPECT_EQ(automationlanes::simplifyAutomationPoints(two, 120.0, 400.0, 1.6), two);
}

TEST(ClipAutomationTargets, ListsPerClipKind)
{
    AutomationChoice volume;
    volume.label = "Volume";
    volume.target.kind = Automation::TrackVolume;
    AutomationChoice param;
    param.label = "Cutoff";
    param.ownerName = "Synth";
    param.target.kind = Automation::PluginParam;
    const QList<AutomationChoice> track { volume, param };
    // The kinds are compared as plain numbers, so renumbering the enum breaks these rows. The
    // closing 0 and 2 are the TrackVolume and PluginParam handed in above.
    struct Case { bool pattern; QStringList labels; QList<int> kinds; };
    const Case cases[] = {
        { false, { "Gain", "Clip Pan", "Pitch", "Volume", "Cutoff" }, { 3, 7, 4, 0, 2 } },
        { true, { "Velocity", "Pattern Mute", "Pitch", "Volume", "Cutoff" }, { 8, 9, 4, 0, 2 } },
    };
    // The clip's own three targets come first and the track's choices follow in their given order,
    // which is why indices 3 and 4 below are Volume and Cutoff.
    for (const Case& c : cases) {
        const QList<AutomationChoice> out =
            automationlanes::clipAutomationTargets(2, 17, c.pattern, track, QStringLiteral("library_pattern_3"));
        QStringList labels;
        QList<int> kinds;
        for (const AutomationChoice& a : out) {
            labels << a.label;
            kinds << a.target.kind;
            // The track's choices are stamped with the clip's uid as well, although they were
            // passed in without one.
            EXPECT_EQ(a.target.clipUid, 17);
        }
        EXPECT_EQ(labels, c.labels);
        EXPECT_EQ(kinds, c.kinds);
        // Volume was passed without an owner and gets "Track", while a choice that names its owner
        // keeps it.
        EXPECT_EQ(out[3].ownerName, "Track");
        EXPECT_EQ(out[4].ownerName, "Synth");
        EXPECT_EQ(out[0].target.paramName, out[0].label);
        EXPECT_EQ(out[0].target.paramIndex, -1);
        EXPECT_EQ(out[0].target.trackIndex, 2);
        // The pattern id is passed in both cases but may only reach the target of a pattern clip.
        EXPECT_EQ(out[0].target.patternId, c.pattern ? "library_pattern_3" : "");
    }
    // Without track choices the clip's own targets are still offered, so the first three entries
    // can be read directly.
    const QList<AutomationChoice> audio = automationlanes::clipAutomationTargets(0, 1, false, {}, {});
    struct Range { double lo, hi, def; };
    const Range ranges[] = { { -60, 12, 0 }, { -1, 1, 0 }, { -24, 24, 0 } };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(audio[i].target.minimum, ranges[i].lo);
        EXPECT_EQ(audio[i].target.maximum, ranges[i].hi);
        EXPECT_EQ(audio[i].target.defaultValue, ranges[i].def);
    }
    const QList<AutomationChoice> pattern = automationlanes::clipAutomationTargets(0, 1, true, {}, {});
    // Velocity reaches up to 2 with 1 as its default, unlike Gain, which rests at 0 within -60 to
    // 12.
    EXPECT_EQ(pattern[0].target.maximum, 2.0);
    EXPECT_EQ(pattern[0].target.defaultValue, 1.0);
    EXPECT_EQ(pattern[1].target.maximum, 1.0);
}

TEST(AutomationPickerPlace, NineColumnsAreAsWideAsSixAndTheEdgesHoldIt)
{
    const QRect area(0, 0, 1920, 1080);
    struct Case { QPoint at; int columns; int hint; QRect expected; };
    // A column takes 190, with 10 between columns and 20 more in all: six make 6 * 190 + 5 * 10 +
    // 20 = 1210, and nine are held to that. At x 1900 three columns (610) move left to 1920 - 610
    // = 1310. The hint of 2000 is cut to 85 % of 1080, which is 918, and the place moves up to
    // fit.
    const Case cases[] = {
        { { 100, 100 }, 6, 400, { 100, 100, 1210, 400 } },
        { { 100, 100 }, 9, 400, { 100, 100, 1210, 400 } },
        { { 100, 100 }, 1, 400, { 100, 100, 210, 400 } },
        { { 1900, 100 }, 3, 400, { 1310, 100, 610, 400 } },
        { { 50, 1000 }, 2, 2000, { 50, 1080 - 918, 410, 918 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(automationlanes::pickerGeometry(c.at, area, c.columns, 10, c.hint), c.expected) << c.columns;
    // A small screen: at most 85 % of its width.
    EXPECT_EQ(automationlanes::pickerGeometry({ 0, 0 }, QRect(0, 0, 1000, 800), 6, 10, 100).width(), 850);
    // The three heights agree with 26 a row plus 6, counting at least 1 row and at most 12: 32,
    // 136 and 318.
    EXPECT_EQ(automationlanes::pickerListHeight(0), 32);
    EXPECT_EQ(automationlanes::pickerListHeight(5), 136);
    EXPECT_EQ(automationlanes::pickerListHeight(40), 318);
}

TEST(AutomationPickerPlace, ThePopupOfNineCardsAtTheRightEdgeIsAsWideAsSixAndOnScreen)
{
    auto choices = [](int cards) {
        QList<AutomationChoice> out;
        // The groups get 4, 5 or 6 parameters in turn, so the cards would differ in height if each
        // followed its own rows.
        for (int g = 0; g < cards; ++g)
            for (int r = 0; r < 4 + g % 3; ++r) {
                AutomationChoice c;
                c.label = QStringLiteral("Param %1").arg(r + 1);
                c.ownerName = QStringLiteral("Plug-in %1").arg(g + 1);
                c.target.kind = Automation::PluginParam;
                c.target.pluginId = 20 + g;
                c.target.paramId = std::uint32_t(r);
                c.target.paramName = c.label;
                out.append(c);
            }
        return out;
    };
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const QRect area = screen->availableGeometry();
    // Only a few pixels remain to the right of this point, so the popup has to move left to stay
    // on the screen.
    const QPoint rightEdge(area.right() - 5, area.top() + 40);
    auto* six = new AutomationPicker::Popup(choices(6), QString(), nullptr, nullptr);
    auto* nine = new AutomationPicker::Popup(choices(9), QString(), nullptr, nullptr);
    ASSERT_EQ(nine->cards().size(), 9);
    six->popupAt(rightEdge);
    nine->popupAt(rightEdge);
    QApplication::processEvents();
    EXPECT_EQ(nine->width(), six->width());
    // On a narrow screen the 85 % limit wins over the 1210 of six columns, so the expectation
    // holds for either size.
    EXPECT_EQ(nine->width(), std::min(6 * 190 + 5 * 10 + 20, int(area.width() * 0.85)));
    EXPECT_TRUE(area.contains(nine->geometry()));
    EXPECT_EQ(nine->geometry().right(), area.right()) << "moved left to fit";
    // The first card has only 4 rows, yet its list is as tall as one of 6, the longest among the
    // cards.
    EXPECT_EQ(nine->cards()[0].list->height(), automationlanes::pickerListHeight(6));
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    EXPECT_TRUE(nine->grab().save(QStringLiteral(UI_ARTEFACT_DIR "/automation-picker.png")));
    delete six;
    delete nine;
}

TEST(AutomationLaneRemoval, RemovesWithUndoAndComesBackWithItsPoints)
{
    MainWindow w;
    TimelineView* view = w.timeline.data();
    ASSERT_TRUE(view);
    view->setTrackCount(4);
    struct Case { const char* name; const char* text; };
    // A lane without a name is called "lane" in the undo text.
    for (const Case c : { Case { "", "Remove automation: lane" }, Case { "Cutoff", "Remove automation: Cutoff" } }) {
        SCOPED_TRACE(c.text);
        Automation::Lane lane;
        lane.name = QString::fromLatin1(c.name);
        lane.parentTrack = 1;
        lane.target.kind = Automation::TrackPan;
        lane.target.trackIndex = 1;
        lane.color = QColor("#12ab34");
        lane.clips.append({ "c", 0.0, 4.0, { { 0.5, 0.1 }, { 1.5, 0.8 }, { 3.0, 0.3 } }, 0 });
        const int id = view->addAutomationLane(lane);
        ASSERT_GT(id, 0);
        // An empty stack makes index 0 the removal in both rounds, and the cleared flag shows that
        // the removal itself marks the project as changed.
        w.undoStack->clear();
        w.dirty = false;
        w.removeAutomationLane(id);
        EXPECT_EQ(w.undoStack->text(0), c.text);
        EXPECT_FALSE(view->laneForId(id));
        EXPECT_TRUE(w.dirty);
        w.undoStack->undo();
        // Undo has to bring the lane back under its old id, as redo and later lookups use that id.
        ASSERT_TRUE(view->laneForId(id));
        EXPECT_EQ(view->laneForId(id)->clips[0].points.size(), 3);
        EXPECT_EQ(view->laneForId(id)->color, QColor("#12ab34"));
        w.undoStack->redo();
        EXPECT_FALSE(view->laneForId(id));
        // The lane is brought back and then taken straight from the view, so the next round starts
        // without it.
        w.undoStack->undo();
        ASSERT_TRUE(view->removeAutomationLane(id));
    }
    w.removeAutomationLane(0); // nothing
    EXPECT_EQ(w.undoStack->count(), 1);
}

TEST(AutomationLaneRemoval, TheGlobalToggleShowsOnlyWhileTheMasterHasLanes)
{
    MainWindow w;
    TimelineView* view = w.timeline.data();
    ASSERT_TRUE(view && w.globalLanesToggle);
    w.refreshGlobalAutomationToggle();
    // The window is never shown, so isVisible would be false throughout. isHidden tells whether
    // the toggle itself was hidden.
    EXPECT_TRUE(w.globalLanesToggle->isHidden());
    Automation::Lane lane;
    lane.name = "Master Volume";
    lane.parentTrack = TimelineRows::kMasterTrack;
    lane.target.kind = Automation::MasterVolume;
    lane.target.trackIndex = TimelineRows::kMasterTrack;
    const int id = view->addAutomationLane(lane);
    ASSERT_GT(id, 0);
    // The lane went straight into the view, so the toggle is refreshed by hand here. The removal
    // and the undo below go through the window's undo stack and must update it without that call.
    w.refreshGlobalAutomationToggle();
    EXPECT_FALSE(w.globalLanesToggle->isHidden());
    EXPECT_EQ(w.globalLanesToggle->toolTip(), "Hide global automation lanes");
    w.removeAutomationLane(id);
    EXPECT_TRUE(w.globalLanesToggle->isHidden());
    // Losing the last lane hides the toggle but does not count as collapsing the lanes.
    EXPECT_FALSE(w.globalLanesCollapsed);
    w.undoStack->undo();
    EXPECT_FALSE(w.globalLanesToggle->isHidden());
}

} // namespace
