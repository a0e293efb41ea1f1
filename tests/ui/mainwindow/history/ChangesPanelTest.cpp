// The changes panel: summary, grouping by weight, the reveal on the interface
// tick, row clicks, and the wording of moves and gain changes.
#include "ui/mainwindow/history/ChangesPanel.h"
#include "ui/theme/UiPrefs.h"
#include "HistoryTestSupport.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

using namespace historytest;
using projectdiff::Change;
using projectdiff::Result;

namespace {

// Builds one change. Weight 2 counts as major, 1 as notable and 0 as minor; the default of -1
// seconds marks a change with no place in the song.
Change change(int weight, const QString& group, const QString& text, double seconds = -1.0)
{
    Change c;
    c.weight = weight;
    c.trackName = group;
    c.text = text;
    c.seconds = seconds;
    return c;
}

// Six changes whose groups first appear as Drums, Bass, the unnamed one and Keys. The majors are
// not at the front, so grouping has to reorder them, and the empty group name must come out as
// "Project".
Result sample()
{
    Result r;
    r.changes << change(0, QStringLiteral("Drums"), QStringLiteral("volume +1.0 dB"), 4.0)
              << change(2, QStringLiteral("Bass"), QStringLiteral("\"Intro\" moved 1 bar later"), 2.0)
              << change(0, QString(), QStringLiteral("Tempo 120.00 -> 128.00 BPM"))
              << change(2, QStringLiteral("Keys"), QStringLiteral("track added"))
              << change(1, QStringLiteral("Bass"), QStringLiteral("pan 20% left"))
              << change(0, QStringLiteral("Drums"), QStringLiteral("muted"));
    return r;
}

// Switches panel animations off for the enclosing scope. The destructor sets the preference to
// true whatever it was before, so tests after it start with animations on.
struct AnimationsOff
{
    AnimationsOff() { uiprefs::current().animatePanels = false; }
    ~AnimationsOff() { uiprefs::current().animatePanels = true; }
};

} // namespace

TEST(ChangeWording, MovesAndGains)
{
    // At 120 BPM with 4 beats to the bar, a beat lasts 0.5 s and a bar 2 s. So 7.99 s is 3.995
    // bars and reads as 4 bars, while 0.3 s is 0.6 beats, fits no whole beat and stays in seconds.
    // With a tempo or bar length of 0 there is no grid, and the plain signed seconds are given.
    const struct { double delta, bpm; int bpb; const char* text; } moves[] = {
        { 2.0, 120, 4, "moved 1 bar later" },
        { -1.0, 120, 4, "moved 2 beats earlier" },
        { 0.3, 120, 4, "moved 0.300 s later" },
        { 7.99, 120, 4, "moved 4 bars later" },
        { 0.5, 0, 4, "0.500 s" },
        { -0.5, 0, 4, "-0.500 s" },
        { 2.0, 120, 0, "2.000 s" },
        { -4.0, 60, 4, "moved 1 bar earlier" },
    };
    for (const auto& m : moves)
        EXPECT_EQ(projectdiff::describeMove(m.delta, m.bpm, m.bpb), QString::fromUtf8(m.text)) << m.delta;
    // The sign is chosen before rounding: -0.04 becomes "-0.0", while an exact zero gets a plus.
    // -3.26 rounds to -3.3.
    const struct { double db; const char* text; } gains[] = {
        { 0.0, "+0.0 dB" }, { -3.26, "-3.3 dB" }, { 1.04, "+1.0 dB" }, { -0.04, "-0.0 dB" },
    };
    for (const auto& g : gains)
        EXPECT_EQ(projectdiff::gainChangeText(g.db), QString::fromUtf8(g.text)) << g.db;
}

// The first result has no notable change, and its summary leaves that weight out instead of
// writing "0 notable". The sample has all three weights.
TEST(ChangesPanel, SummaryAndGroupsByWeightKeepingFirstAppearance)
{
    Result r;
    r.changes << change(2, QStringLiteral("A"), QStringLiteral("a")) << change(2, QStringLiteral("A"), QStringLiteral("b"))
              << change(0, QStringLiteral("B"), QStringLiteral("c")) << change(0, QStringLiteral("B"), QStringLiteral("d"))
              << change(0, QStringLiteral("C"), QStringLiteral("e"));
    EXPECT_EQ(projectdiff::summaryText(r), QStringLiteral("2 major  \u00b7  3 minor"));

    const QList<projectdiff::Group> groups = projectdiff::groupChanges(sample());
    QStringList titles;
    for (const projectdiff::Group& g : groups)
        titles << g.title;
    // Bass and Keys hold majors (Bass first seen first); Drums and Project keep their order.
    EXPECT_EQ(titles, (QStringList { QStringLiteral("Bass"), QStringLiteral("Keys"), QStringLiteral("Drums"),
                                     QStringLiteral("Project") }));
    ASSERT_EQ(groups[0].changes.size(), 2);
    EXPECT_EQ(groups[0].changes[0].text, QStringLiteral("\"Intro\" moved 1 bar later"));
    EXPECT_EQ(groups[0].changes[1].text, QStringLiteral("pan 20% left"));
    // Within Drums the volume change stays ahead of "muted", as in the input.
    EXPECT_EQ(groups[2].changes[1].text, QStringLiteral("muted"));
    EXPECT_EQ(projectdiff::summaryText(sample()), QStringLiteral("2 major  \u00b7  1 notable  \u00b7  3 minor"));
}

// Drives the reveal by hand, one notification per interface tick, so the step count is exact and
// needs no timer.
TEST(ChangesPanel, TenRowsRevealInNineteenStepsOrAtOnce)
{
    Result r;
    for (int i = 0; i < 10; ++i)
        r.changes << change(0, QStringLiteral("T"), QStringLiteral("change %1").arg(i));
    projectdiff::ProjectDiffPanel panel;
    panel.setResult(r, QStringLiteral("Changes since last save"));
    ASSERT_EQ(panel.rows.size(), 10);
    int steps = 0;
    // The last row is the last to finish, so it ends the loop. The limit of 100 stops the test
    // from hanging if the reveal never completes.
    while (panel.rows.back()->reveal < 1.0 && steps < 100) {
        notifyChangeListeners();
        ++steps;
    }
    EXPECT_EQ(steps, 19);
    EXPECT_DOUBLE_EQ(panel.revealCount, 10.0);
    for (const projectdiff::ChangeRow* row : panel.rows)
        EXPECT_DOUBLE_EQ(row->reveal, 1.0);

    AnimationsOff off;
    // A new result starts its rows hidden again even with animations off; it takes one tick to
    // show them, and that tick shows all of them fully.
    panel.setResult(r, QStringLiteral("Again"));
    for (const projectdiff::ChangeRow* row : panel.rows)
        EXPECT_DOUBLE_EQ(row->reveal, 0.0);
    notifyChangeListeners();
    for (const projectdiff::ChangeRow* row : panel.rows)
        EXPECT_DOUBLE_EQ(row->reveal, 1.0);
}

// Uses one panel for an empty result and then a filled one, so it also checks that the second
// setResult removes what the first one built.
TEST(ChangesPanel, EmptyResultHeadingAndRowClicks)
{
    projectdiff::ProjectDiffPanel panel;
    panel.setResult({}, QStringLiteral("Save the project to compare"));
    EXPECT_EQ(panel.titleLabel->text(), QStringLiteral("SAVE THE PROJECT TO COMPARE"));
    EXPECT_EQ(panel.summaryLabel->text(), QStringLiteral("No changes."));
    ASSERT_NE(panel.emptyLabel, nullptr);
    EXPECT_EQ(panel.emptyLabel->text(), QStringLiteral("Nothing has changed."));
    EXPECT_TRUE(panel.rows.isEmpty());
    notifyChangeListeners(); // nothing to reveal

    QList<double> jumps;
    panel.setResult(sample(), QStringLiteral("Changes since last save"));
    // The pointer must be null again, not merely hidden, since the label belongs to the empty
    // state only.
    EXPECT_EQ(panel.emptyLabel, nullptr);
    EXPECT_EQ(panel.headers.size(), 4);
    EXPECT_EQ(panel.headers[0]->title, QStringLiteral("Bass"));
    EXPECT_TRUE(panel.headers[0]->major);
    // The third header is Drums, whose changes are all minor.
    EXPECT_FALSE(panel.headers[2]->major);
    // No callback: clicks are ignored.
    QTest::mouseClick(panel.rows[0], Qt::LeftButton);
    panel.onChangeActivated = [&](const Change& c) { jumps << c.seconds; };
    QTest::mouseClick(panel.rows[0], Qt::LeftButton); // "Intro" moved, at 2 s
    QTest::mouseClick(panel.rows[2], Qt::LeftButton); // "track added": no place in the song
    // Rows follow the groups, so rows 0 and 1 belong to Bass and row 2 to Keys. Row 2 has seconds
    // of -1 and must not reach the callback; the cursor shapes below make the same distinction
    // visible.
    EXPECT_EQ(jumps, QList<double> { 2.0 });
    EXPECT_EQ(panel.rows[0]->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(panel.rows[2]->cursor().shape(), Qt::ArrowCursor);
    // Rows and headers sit before the trailing stretch.
    auto* layout = panel.rowsLayout;
    EXPECT_NE(layout->itemAt(layout->count() - 1)->spacerItem(), nullptr);
}

TEST(ChangesPanel, Picture)
{
    projectdiff::ProjectDiffPanel panel;
    panel.resize(360, 394);
    panel.setResult(sample(), QStringLiteral("Changes since last save"));
    AnimationsOff off;
    // One tick with animations off brings all rows to full reveal; without it the picture would
    // show them still hidden.
    notifyChangeListeners();
    panel.show();
    QApplication::processEvents();
    // Set directly, so the highlighted row does not depend on where the real pointer is.
    panel.rows[1]->hovered = true;
    renderWidget(panel, QStringLiteral("changes-window.png"));
}
