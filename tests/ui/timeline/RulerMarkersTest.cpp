// The song map on the ruler: the marker list, tempo and metre changes, their
// dialogs and menus, the band's tabs and badge, the ruler's gestures and its
// pictures.
#include "TimelineTestSupport.h"

#include "app/core/SettingsStore.h"
#include "app/core/Shortcuts.h"
#include "model/MarkerState.h"
#include "ui/theme/InputSheet.h"
#include "ui/theme/ThemePalette.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/FrameDialogs.h"
#include "ui/timeline/SongMarkers.h"
#include "ui/timeline/TimelineRuler.h"

#include <QDir>
#include <QDoubleSpinBox>
#include <QGraphicsScene>
#include <QLineEdit>
#include <QMenu>
#include <QSettings>
#include <QSpinBox>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>

using tltest::Fixture;

namespace {

// Builds a marker from the fields the tests vary. An id of 0 leaves the numbering to the view, and
// a tempo of 0 means the marker carries no tempo change. Metre, colour and ramp fields keep their
// defaults, so a test that needs them sets them on the result.
TimelineMarker marker(int id, double beats, const QString& name = {}, double tempo = 0.0, int group = 0)
{
    TimelineMarker m;
    m.id = id;
    m.beats = beats;
    m.name = name;
    m.tempo = tempo;
    m.group = group;
    return m;
}

// A fixture whose view sits in a real window under a ruler, so that pixel positions, mouse events
// and painting go through a laid-out widget. Status messages from the ruler are collected in
// `flashed`, and undo step names come from the fixture's host.
struct Ruler : Fixture
{
    QWidget window;
    TimelineRuler* ruler = nullptr;
    QStringList flashed;

    // The window is shown and its events are processed before the constructor returns, because the
    // tests turn beats and seconds into pixels straight away and need the final widths.
    explicit Ruler(int width = 800)
    {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        ruler = new TimelineRuler(view.get(), &window);
        ruler->statusFlash = [this](const QString& t) { flashed << t; };
        layout->addWidget(ruler);
        view->setParent(&window);
        layout->addWidget(view.get());
        window.resize(width, 300);
        window.show();
        QApplication::processEvents();
    }
    // Runs before `window` is destroyed, and `window` goes before the Fixture base. A Qt parent
    // deletes its children, so the view has to be taken out of the window here or it would be
    // deleted there and again by the fixture's smart pointer. The ruler stays in and goes with the
    // window.
    ~Ruler()
    {
        // The hook is shared by the whole test program and holds a pointer to one test's Answers,
        // so it must not outlive that test.
        framedlg::execHook() = nullptr;
        view->setParent(nullptr);
    }
    QStringList undoTexts() const { return host.texts(); }
    double xOfBeats(double b) const { return ruler->xForBeats(b); }
};

/** Every entry of a menu and its submenus, "Sub/Entry" for submenu rows; separators as "-". */
QStringList entries(const QMenu* menu, const QString& prefix = {})
{
    // The list is depth-first: a submenu gives its own row ending in ">" and then its rows under
    // the longer prefix, for example "Marker Colour>", "Marker Colour/Default", "Marker Colour/-".
    QStringList out;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            out << prefix + "-";
        else if (a->menu())
            out << prefix + a->text() + ">" << entries(a->menu(), prefix + a->text() + "/");
        else
            out << prefix + a->text();
    }
    return out;
}

// Looks up an entry by the path that entries() writes, without the ">" mark. The path is cut at
// its first slash and the rest is searched in the matching submenu, so an entry whose own text
// holds a slash can't be reached. Returns null when nothing matches.
QAction* find(const QMenu* menu, const QString& path)
{
    const int slash = path.indexOf('/');
    for (QAction* a : menu->actions()) {
        if (slash > 0 && a->menu() && a->text() == path.left(slash))
            return find(a->menu(), path.mid(slash + 1));
        if (slash < 0 && a->text() == path)
            return a;
    }
    return nullptr;
}

/** Answers the next menu with the entry at path (and records its entries) and dialogs through `dialog`. */
struct Answers
{
    // An empty pick stands for a menu closed without a choice; the entries are still recorded in
    // `seen`.
    QString pick;
    QStringList seen;
    std::function<int(QDialog*)> dialog;
    void install()
    {
        // The hook reads `pick` and `dialog` at the moment a menu or dialog opens, so a test may
        // change them after install(). It captures this object by pointer, so the object has to
        // stay alive and in place while the hook is set.
        framedlg::execHook() = [this](QWidget* w) {
            if (auto* menu = qobject_cast<QMenu*>(w)) {
                seen = entries(menu);
                // A path that matches nothing also gives null here, the same as no choice, so a
                // misspelt pick shows up as an edit that never happened.
                framedlg::pickedAction() = pick.isEmpty() ? nullptr : find(menu, pick);
                return 1;
            }
            // With no dialog function set, a dialog counts as cancelled.
            if (auto* d = qobject_cast<QDialog*>(w))
                return dialog ? dialog(d) : int(QDialog::Rejected);
            return -1;
        };
    }
};

// Creates the folder first, since saving an image does not create missing directories. The suffix
// from the environment is empty when unset; setting it lets two runs keep their pictures side by
// side.
QString shotPath(const QString& name)
{
    QDir().mkpath(MORVELLAN_ARTEFACTS_DIR);
    return QString(MORVELLAN_ARTEFACTS_DIR) + "/" + name + qEnvironmentVariable("MORVELLAN_SHOT_SUFFIX") + ".png";
}

} // namespace

// Position is clamped at 0, the list is sorted by beat, and ids of 0 are then filled in from the
// highest id upwards. Here the highest is 5, so the marker moved from -3 to 0 gets 6 and the one
// at beat 4 gets 7. The two at beat 4 keep the order they were given in, and the next free id is
// 8.
TEST(SongMarkers, InstallingSortsAndNumbersTheList)
{
    Fixture f;
    f.view->setMarkers({ marker(5, 8), marker(0, 4), marker(2, 4), marker(0, -3) });
    const TimelineMarkers& m = f.view->markers();
    ASSERT_EQ(m.size(), 4);
    struct Want { int id; double beats; };
    const Want want[] = { { 6, 0 }, { 7, 4 }, { 2, 4 }, { 5, 8 } };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(m[i].id, want[i].id) << i;
        EXPECT_EQ(m[i].beats, want[i].beats) << i;
    }
    EXPECT_EQ(f.view->nextMarkerId(), 8);

    // The default name is one above the highest number among names of the exact form "Marker N".
    // Numbers are compared as numbers, so 10 beats 2; "Marker x" and the lower-case "marker 5"
    // don't count, and "Marker 0" leads to "Marker 1".
    struct Names { QStringList names; const char* next; };
    for (const Names& c : { Names { { "Marker 2", "Marker 10", "Marker x" }, "Marker 11" }, Names { {}, "Marker 1" },
                            Names { { "marker 5", "Verse" }, "Marker 1" }, Names { { "Marker 0" }, "Marker 1" } }) {
        TimelineMarkers list;
        for (const QString& n : c.names)
            list << marker(0, 0, n);
        f.view->setMarkers(list);
        EXPECT_EQ(f.view->defaultMarkerName(), QString::fromLatin1(c.next)) << c.names.join(',').toStdString();
    }

    const QList<QColor>& palette = markers::paletteColors();
    EXPECT_NEAR(palette[0].hsvHueF(), 0.0, 1e-6);
    EXPECT_NEAR(palette[0].valueF(), 0.88, 1e-3);
    // The hue is a fraction of the circle, hence the factor of 360. The tolerances leave room for
    // the rounding of stored colour components.
    EXPECT_NEAR(palette[1].hsvHueF() * 360.0, 7.5, 0.05);
    EXPECT_NEAR(palette[1].valueF(), 0.8, 1e-3);
}

// An empty name is replaced by the default name and a negative beat by 0. With "Marker 3" already
// at beat 2, the new marker becomes id 2, "Marker 4", and lands in front of it at index 0.
TEST(SongMarkers, AddingAMarkerIsOneUndoStep)
{
    Fixture f;
    f.view->setMarkers({ marker(1, 2, QStringLiteral("Marker 3")) });
    const int id = f.view->addMarker(-5, QString());
    EXPECT_EQ(id, 2);
    EXPECT_EQ(f.host.texts(), QStringList { "Add Marker" });
    ASSERT_EQ(f.view->markers().size(), 2);
    EXPECT_EQ(f.view->markers()[0].name, QStringLiteral("Marker 4"));
    EXPECT_EQ(f.view->markers()[0].beats, 0.0);
    f.host.stack.undo();
    EXPECT_EQ(f.view->markers().size(), 1);
    f.host.stack.redo();
    EXPECT_EQ(f.view->markers().size(), 2);
}

TEST(SongTempo, CurvesRampsAndTheTempoAtABeat)
{
    // Opposite bends mirror each other around the middle: 0.9241 and 0.0759 add up to 1. Shape 1
    // ignores the bend, a bend of 0 makes shape 2 straight at this point, and a position past the
    // end (1.7) is held at 1.
    struct Curve { double t; int shape; double bend; double want; };
    for (const Curve c : { Curve { 0.5, 2, 1, 0.9241 }, Curve { 0.5, 2, -1, 0.0759 }, Curve { 0.5, 2, 0, 0.5 },
                           Curve { 0.5, 1, 1, 0.5 }, Curve { 1.7, 2, 1, 1.0 } })
        EXPECT_NEAR(TempoMap::curveShape(c.t, c.shape, c.bend), c.want, 1e-4) << c.t << " " << c.shape;

    // All three are read at beat 2, halfway from 100 to 200 BPM. Shape 1 is straight over beats:
    // (100 + 200) / 2 = 150. Shape 3 is even in time, so the square of the tempo is what grows
    // evenly over beats: sqrt((100² + 200²) / 2) = 158.1139. Shape 0 holds 100 until the next
    // point.
    struct Ramp { int shape; double want; };
    for (const Ramp r : { Ramp { 3, 158.1139 }, Ramp { 1, 150.0 }, Ramp { 0, 100.0 } }) {
        const std::vector<TempoPoint> points { { 0.0, 100.0, std::uint8_t(r.shape), 0.0 }, { 4.0, 200.0, 0, 0.0 } };
        EXPECT_NEAR(tempoAtBeat(120.0, points, 2.0), r.want, 1e-3) << r.shape;
        // Past the last point its tempo simply holds, whatever shape led up to it.
        EXPECT_NEAR(tempoAtBeat(120.0, points, 5.0), 200.0, 1e-9);
    }
    // With no points the base tempo is the answer, after the same repair as for a marker: NaN
    // reads as 120 and 5000 is cut to 999.
    EXPECT_EQ(tempoAtBeat(std::nan(""), {}, 1.0), 120.0);
    EXPECT_EQ(tempoAtBeat(5000.0, {}, 1.0), 999.0);

    // At most two decimals are shown and trailing zeros are dropped.
    struct Text { double bpm; const char* text; };
    for (const Text t : { Text { 120, "120 BPM" }, Text { 97.5, "97.5 BPM" }, Text { 133.333, "133.33 BPM" } })
        EXPECT_EQ(formatBpm(t.bpm), QString::fromLatin1(t.text));

    // A tempo change asked for with a bad number is clamped, NaN reading 120.
    Fixture f;
    f.view->addTempoChange(4, std::nan(""), 0);
    f.view->addTempoChange(8, 5000, 0);
    ASSERT_EQ(f.view->markers().size(), 2);
    EXPECT_EQ(f.view->markers()[0].tempo, 120.0);
    EXPECT_EQ(f.view->markers()[1].tempo, 999.0);
}

// Two markers that both say 4/4 over a 4/4 song add nothing, so the map keeps a single segment.
TEST(SongMetre, TheMetreMapMergesRepeatsAndCutsBarsShort)
{
    TimelineMarkers same { marker(1, 0), marker(2, 8) };
    same[0].sigNum = same[1].sigNum = 4;
    same[0].sigDen = same[1].sigDen = 4;
    EXPECT_EQ(meterMapFromMarkers(4, 4, same).segments.size(), 1u);

    // Bars count from 0, so bar 1 of a 4/4 song runs from beat 4 to 8. A 3/4 change at beat 6 ends
    // it after 2 beats, and bar 2 starts right there with three beats.
    TimelineMarkers cut { marker(1, 6) };
    cut[0].sigNum = 3;
    cut[0].sigDen = 4;
    const MeterMap map = meterMapFromMarkers(4, 4, cut);
    EXPECT_EQ(map.barBounds(1).startBeats, 4.0);
    EXPECT_EQ(map.barBounds(1).lengthBeats, 2.0);
    EXPECT_EQ(map.barBounds(2).startBeats, 6.0);
    EXPECT_EQ(map.barBounds(2).numerator, 3);

    // New metre changes land on the nearest bar line, a tie on the earlier one.
    struct Place { double asked, placed; };
    // Bar lines lie at 0, 4, 8 and so on. Beat 5.2 is nearer to 4, beat 6 is 2 away from both 4
    // and 8 and takes the earlier, and 6.5 goes to 8. A fresh fixture per case keeps one change
    // from moving the bar lines of the next.
    for (const Place p : { Place { 5.2, 4 }, Place { 6, 4 }, Place { 6.5, 8 } }) {
        Fixture f;
        const int id = f.view->addTimeSignatureChange(p.asked, 3, 4);
        ASSERT_GT(id, 0);
        EXPECT_EQ(f.view->markers()[0].beats, p.placed) << p.asked;
        EXPECT_EQ(f.host.texts(), QStringList { "Add Time Signature Change" });
    }
    Fixture f;
    // A signature that isn't allowed, here with 9 below the line, gives id 0 and leaves the list
    // untouched.
    EXPECT_EQ(f.view->addTimeSignatureChange(4, 7, 9), 0);
    EXPECT_TRUE(f.view->markers().isEmpty());
}

TEST(SongMetre, TypedSignaturesAreReadOrRefusedWithTheMessage)
{
    Ruler r;
    // Text that isn't two parts around one slash ("7", "3/4/4") is refused silently. Two parts
    // that make no valid signature, including "x/4", are refused with the message. Spaces around
    // the numbers are ignored.
    struct Case { const char* text; bool applied; bool message; };
    for (const Case c : { Case { " 7 / 8 ", true, false }, Case { "7/9", false, true }, Case { "33/4", false, true },
                          Case { "0/4", false, true }, Case { "7", false, false }, Case { "3/4/4", false, false },
                          Case { "x/4", false, true } }) {
        SCOPED_TRACE(c.text);
        r.view->setMarkers({});
        // Clearing the undo stack here also matters after the loop: the last case adds nothing, so
        // the dialog part starts from an empty history and can compare the full list of steps.
        r.host.stack.clear();
        r.flashed.clear();
        EXPECT_EQ(r.ruler->applyTimeSignatureText(0, 4, QString::fromLatin1(c.text)), c.applied);
        EXPECT_EQ(r.view->markers().size(), c.applied ? 1 : 0);
        EXPECT_EQ(r.flashed, c.message ? QStringList { badTimeSignatureMessage() } : QStringList());
    }
    EXPECT_EQ(badTimeSignatureMessage(), QStringLiteral("A time signature is 1-32 beats over 1, 2, 4, 8, 16 or 32"));
    ASSERT_EQ(r.view->markers().size(), 0);

    // Through the dialog: a new change, then a change of that marker; both undo.
    r.ruler->applyTimeSignatureText(0, 4, QStringLiteral("7/8"));
    const int id = r.view->markers()[0].id;
    Answers a;
    QString initial;
    // The text the dialog opened with is read before it is overwritten, which shows that it is
    // filled from the marker being edited.
    a.dialog = [&](QDialog* d) {
        auto* edit = d->findChild<QLineEdit*>();
        initial = edit->text();
        edit->setText(QStringLiteral("6/8"));
        return int(QDialog::Accepted);
    };
    a.install();
    r.ruler->editTimeSignatureAt(id, 4);
    EXPECT_EQ(initial, QStringLiteral("7/8"));
    EXPECT_EQ(r.undoTexts(), (QStringList { "Add Time Signature Change", "Change Time Signature" }));
    EXPECT_EQ(r.view->markers()[0].sigNum, 6);
    // One undo goes back to 7/8 and not to an empty list, so adding and changing are separate
    // steps.
    r.host.stack.undo();
    EXPECT_EQ(r.view->markers()[0].sigNum, 7);
    r.host.stack.redo();
    EXPECT_EQ(r.view->markers()[0].sigNum, 6);
}

// A marker without a tempo opens the dialog at the song's 120 and the step is an addition; once it
// holds 140, the dialog opens there and the step is a change. The third call passes id 0, so it is
// named as an addition although it lands on the same marker, and it makes a step even though the
// value stays 140.
TEST(SongTempo, TheTempoDialogAddsOrChanges)
{
    Ruler r;
    Answers a;
    double initial = 0;
    a.dialog = [&](QDialog* d) {
        auto* spin = d->findChild<QDoubleSpinBox*>();
        initial = spin->value();
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Tempo Change"));
        spin->setValue(140);
        return int(QDialog::Accepted);
    };
    a.install();
    r.view->setMarkers({ marker(1, 8, QStringLiteral("Verse")) });
    r.ruler->editTempoAt(1, 8);
    EXPECT_EQ(initial, 120.0);
    r.ruler->editTempoAt(1, 8);
    EXPECT_EQ(initial, 140.0);
    r.ruler->editTempoAt(0, 8.0000001); // within 1e-6 of the marker: reuses it
    EXPECT_EQ(r.view->markers().size(), 1);
    EXPECT_EQ(r.undoTexts(), (QStringList { "Add Tempo Change", "Change Tempo", "Add Tempo Change" }));
    // Three undos take the marker back to having no tempo, and the first redo brings back the
    // first edit, 140.
    r.host.stack.undo();
    r.host.stack.undo();
    r.host.stack.undo();
    EXPECT_EQ(r.view->markers()[0].tempo, 0.0);
    r.host.stack.redo();
    EXPECT_EQ(r.view->markers()[0].tempo, 140.0);
}

// The keys record departures from the defaults: "tabs" means not collapsed and "unlocked" means
// not locked. An empty object therefore reads as collapsed, locked and without the tempo row.
TEST(SongTempo, TheViewFlagsRoundTripThroughTheProject)
{
    Fixture f;
    f.view->setSongTempoViewJson({});
    EXPECT_TRUE(f.view->tempoTabsCollapsed());
    EXPECT_TRUE(f.view->songTempoLocked());
    EXPECT_FALSE(f.view->songTempoRowShown());
    const QJsonObject shown { { "tabs", true }, { "unlocked", true }, { "row", true } };
    f.view->setSongTempoViewJson(shown);
    EXPECT_FALSE(f.view->tempoTabsCollapsed());
    EXPECT_FALSE(f.view->songTempoLocked());
    EXPECT_TRUE(f.view->songTempoRowShown());
    EXPECT_EQ(f.view->songTempoViewJson(), shown);
}

TEST(RulerBand, TabsAndTheSongTempoBadge)
{
    Ruler r;
    TimelineMarker verse = marker(1, 0, QStringLiteral("Verse"));
    verse.sigNum = 3;
    verse.sigDen = 4;
    EXPECT_EQ(TimelineRuler::markerTabLabel(verse), QStringLiteral("Verse  3/4"));
    EXPECT_EQ(TimelineRuler::markerTabLabel(marker(2, 0, {}, 128)), QStringLiteral("128 BPM"));

    // Converting 4 px to beats puts the second marker 4 px after the first. The first tab still
    // gets its smallest width of 6 px instead of shrinking to the gap.
    const double pxPerBeat = r.xOfBeats(1) - r.xOfBeats(0);
    r.view->setMarkers({ marker(1, 1, QStringLiteral("Intro")), marker(2, 1 + 4 / pxPerBeat, QStringLiteral("Verse")) });
    const QList<TimelineRuler::MarkerTab> tabs = r.ruler->markerTabs();
    ASSERT_EQ(tabs.size(), 2);
    EXPECT_EQ(tabs[0].rect.width(), 6.0);
    // The answer is the marker's id, not its place in the list, and 0 when nothing is hit. The hit
    // area reaches a little below the tab, but y 40 is outside it.
    EXPECT_EQ(r.ruler->tabAt(QPointF(tabs[1].rect.left() + 2, 35.5)), 2); // 2 px under the tab
    EXPECT_EQ(r.ruler->tabAt(QPointF(tabs[1].rect.left() + 2, 40)), 0);

    // 120 BPM for 10 s, 140 BPM for 10 s and a short last change to 200 BPM.
    const double b1 = 20.0, b2 = b1 + 140.0 / 6.0;
    // At 120 BPM 10 s is 20 beats, and at 140 BPM it is 140 / 6 = 23.33 beats. The 200 BPM change
    // is left out of the range in the badge but still counted among the changes.
    r.view->setMarkers({ marker(1, 0, {}, 120, 1), marker(2, b1, {}, 140, 1), marker(3, b2, {}, 200, 1) });
    EXPECT_EQ(r.ruler->songTempoBadgeText(), QStringLiteral("Song tempo  120-140 BPM  (3 changes)"));
    // The tabs are collapsed by default, so nameless markers of group 1 are represented by the
    // badge alone.
    EXPECT_TRUE(r.ruler->markerTabs().isEmpty());
    EXPECT_FALSE(r.ruler->songTempoBadgeRect().isNull());
    // The badge rounds to whole BPM, so 97.5 reads 98, unlike formatBpm(), which keeps the half.
    r.view->setMarkers({ marker(1, 4, {}, 97.5, 1) });
    EXPECT_EQ(r.ruler->songTempoBadgeText(), QStringLiteral("Song tempo  98 BPM  (1 change)"));
    // The badge answers -1, which can't be confused with a marker id or with 0 for empty space.
    EXPECT_EQ(r.ruler->tabAt(r.ruler->songTempoBadgeRect().center()), -1);
}

// The double-click adds the marker at once and opens the rename box on its default name. Escape
// drops the rename, not the marker, and adds no second undo step.
TEST(RulerGestures, DoubleClickAddsAMarkerThatEscapeKeepsInOneStep)
{
    Ruler r;
    QTest::mouseDClick(r.ruler, Qt::LeftButton, {}, QPoint(200, 28));
    ASSERT_TRUE(r.ruler->renameEdit());
    EXPECT_EQ(r.ruler->renameEdit()->text(), QStringLiteral("Marker 1"));
    QTest::keyClick(r.ruler->renameEdit(), Qt::Key_Escape);
    EXPECT_EQ(r.undoTexts(), QStringList { "Add Marker" });
    ASSERT_EQ(r.view->markers().size(), 1);
    EXPECT_EQ(r.view->markers()[0].name, QStringLiteral("Marker 1"));
    r.host.stack.undo();
    EXPECT_TRUE(r.view->markers().isEmpty());
    r.host.stack.redo();
    EXPECT_EQ(r.view->markers().size(), 1);
}

// The grab point is 4 px right of the marker's beat, inside its tab. The drag sends many move
// events but must leave one undo step.
TEST(RulerGestures, DraggingATabIsOneMoveAndAClickSeeks)
{
    Ruler r;
    r.view->setMarkers({ marker(1, 4, QStringLiteral("Verse")) });
    const QPoint tab(int(r.xOfBeats(4)) + 4, 28);
    QTest::mousePress(r.ruler, Qt::LeftButton, {}, tab);
    for (int dx = 5; dx <= 120; dx += 5)
        QTest::mouseMove(r.ruler, tab + QPoint(dx, 0));
    QTest::mouseRelease(r.ruler, Qt::LeftButton, {}, tab + QPoint(120, 0));
    EXPECT_EQ(r.undoTexts(), QStringList { "Move Marker" });
    // The landing place is stored instead of being computed, as the test needs just that it lies
    // to the right and that redo returns to exactly this beat.
    const double moved = r.view->markers()[0].beats;
    EXPECT_GT(moved, 4.0);
    r.host.stack.undo();
    EXPECT_EQ(r.view->markers()[0].beats, 4.0);
    r.host.stack.redo();
    EXPECT_EQ(r.view->markers()[0].beats, moved);
    // A click without a drag moves the playhead to the marker.
    const QPoint at(int(r.xOfBeats(moved)) + 4, 28);
    // The click is 4 px right of the marker, so the tight tolerance shows that the playhead goes
    // to the marker's own time and not to the time under the pointer. Seeking adds no undo step.
    QTest::mouseClick(r.ruler, Qt::LeftButton, {}, at);
    EXPECT_NEAR(r.view->playheadSeconds(), r.view->tempoMap().secondsAt(moved), 1e-6);
    EXPECT_EQ(r.undoTexts().size(), 1);
}

// Each gesture sends 15 moves but flashes one message, so the count equals the number of gestures.
// The marker keeps its beat and the undo stack stays empty. The tabs have to be shown, otherwise
// the change would be behind the badge with no tab to grab.
TEST(RulerGestures, ALockedTempoChangeWarnsOncePerGesture)
{
    Ruler r;
    r.view->setSongTempoView(false, true, false); // tabs shown, locked
    r.view->setMarkers({ marker(1, 4, {}, 130, 1) });
    const QPoint tab(int(r.xOfBeats(4)) + 4, 28);
    for (int gesture = 1; gesture <= 2; ++gesture) {
        QTest::mousePress(r.ruler, Qt::LeftButton, {}, tab);
        for (int dx = 4; dx <= 60; dx += 4)
            QTest::mouseMove(r.ruler, tab + QPoint(dx, 0));
        QTest::mouseRelease(r.ruler, Qt::LeftButton, {}, tab + QPoint(60, 0));
        EXPECT_EQ(r.flashed.size(), gesture);
    }
    EXPECT_EQ(r.flashed.first(), tempoLockMessage());
    EXPECT_EQ(tempoLockMessage(),
              QStringLiteral("The song tempo is locked: right-click it and untick Lock the Song Tempo to change it"));
    EXPECT_EQ(r.view->markers()[0].beats, 4.0);
    EXPECT_TRUE(r.undoTexts().isEmpty());
}

// The drag runs from 0.5 s to 4 s, which covers the clip at 1 to 2 s and misses the one at 20 s.
// The loop's ends are checked as bounds around the clip, not as exact times.
TEST(RulerGestures, RightDragDrawsTheLoopAndSelectsItsClips)
{
    Ruler r;
    r.view->setTrackCount(2);
    auto* inside = r.add(1.0, 1.0, 0);
    auto* outside = r.add(20.0, 1.0, 1);
    const QPoint a(int(r.ruler->xForSeconds(0.5)), 8), b(int(r.ruler->xForSeconds(4.0)), 8);
    QTest::mousePress(r.ruler, Qt::RightButton, {}, a);
    for (int x = a.x(); x <= b.x(); x += 6)
        QTest::mouseMove(r.ruler, QPoint(x, 8));
    // Steps of 6 px may stop short of the end point, so a last move goes there before the release.
    QTest::mouseMove(r.ruler, b);
    QTest::mouseRelease(r.ruler, Qt::RightButton, {}, b);
    EXPECT_TRUE(r.view->loopEnabled());
    EXPECT_LT(r.view->loopStartSeconds(), 1.0);
    EXPECT_GT(r.view->loopEndSeconds(), 2.0);
    // Finds the item on screen that shows the given clip; a clip without an item counts as not
    // selected.
    auto selected = [&](morvellan::ClipData* c) {
        for (ClipItem* item : r.view->clipItems())
            if (item->clip == c)
                return item->isSelected();
        return false;
    };
    EXPECT_TRUE(selected(inside));
    EXPECT_FALSE(selected(outside));

    // A Ctrl-click without movement leaves no loop behind.
    QTest::mouseClick(r.ruler, Qt::LeftButton, Qt::ControlModifier, QPoint(600, 8));
    // The loop drawn above was still switched on, so this click has to shrink its range to nothing
    // and switch it off as well.
    EXPECT_LE(r.view->loopEndSeconds() - r.view->loopStartSeconds(), 1e-4);
    EXPECT_FALSE(r.view->loopEnabled());
}

// The callbacks log the view's flag as they run. The flag is already set when the transport is
// paused and already cleared when it is resumed, so code run from either callback sees the state
// that is about to hold.
TEST(RulerGestures, AScrubHoldsTheTransportAndFlagsTheView)
{
    Ruler r;
    QStringList calls;
    r.ruler->pauseForScrub = [&] { calls << QStringLiteral("pause") << QString::number(r.view->rulerScrubbing()); };
    r.ruler->resumeAfterScrub = [&] { calls << QStringLiteral("resume") << QString::number(r.view->rulerScrubbing()); };
    const QPoint a(int(r.ruler->xForSeconds(1.0)), 16), b(int(r.ruler->xForSeconds(3.0)), 16);
    QTest::mousePress(r.ruler, Qt::LeftButton, {}, a);
    EXPECT_TRUE(r.ruler->scrubbing());
    EXPECT_TRUE(r.view->rulerScrubbing());
    QTest::mouseMove(r.ruler, b);
    EXPECT_TRUE(r.view->rulerScrubbing());
    QTest::mouseRelease(r.ruler, Qt::LeftButton, {}, b);
    EXPECT_FALSE(r.ruler->scrubbing());
    EXPECT_FALSE(r.view->rulerScrubbing());
    EXPECT_EQ(calls, QStringList({ "pause", "1", "resume", "0" }));
    EXPECT_NEAR(r.view->playheadSeconds(), 3.0, 0.25);
    // Moving the playhead is not an edit, so a scrub leaves the undo stack empty.
    EXPECT_TRUE(r.undoTexts().isEmpty());
}

TEST(RulerPaint, TheHeadCutAtTheLeftEdgeIsReported)
{
    Ruler r;
    // A scroll puts the song's start left of the ruler, so x -1 is reachable.
    r.view->horizontalScrollBar()->setValue(40);
    // A scroll bar silently clamps its value to its range, so this makes sure the scroll really
    // happened before the cases rely on it.
    ASSERT_EQ(r.view->horizontalScrollBar()->value(), 40);
    struct Case { int x; bool cut; };
    for (const Case c : { Case { 5, true }, Case { -1, false }, Case { 200, false }, Case { 2, true } }) {
        // The playhead is set in scene coordinates, so the view pixel is mapped first. At 2 and 5
        // px the head is cut by the edge; at -1 the playhead itself is off the ruler, which is not
        // reported as a cut.
        r.view->setPlayheadX(r.view->mapToScene(QPoint(c.x, 0)).x());
        // repaint() paints before it returns, whereas update() would leave the painting for later.
        r.ruler->repaint();
        EXPECT_EQ(r.ruler->playheadCutAtEdge(), c.cut) << c.x;
    }
}

// The ruler keeps its background as a picture and draws it again when something it shows changes.
// Each case makes one change and takes it back, comparing the pixels and counting the renders, so
// both a stale picture and a needless redraw fail.
TEST(RulerPaint, TheCachedPictureFollowsWhatTheBandAndTheTempoRowShow)
{
    Ruler r;
    r.view->setMarkers({ marker(1, 4, QStringLiteral("Verse")), marker(2, 12, {}, 140, 1) });
    r.view->setSongTempoView(false, false, true);
    const QPoint tab(int(r.xOfBeats(4)) + 4, 28);
    // Releasing the pressed tab in the first case seeks to the marker. With the playhead already
    // there, that release changes nothing and the picture can return to `base`.
    QTest::mouseClick(r.ruler, Qt::LeftButton, {}, tab); // the playhead goes to the tab first
    // The ruler's own picture, without the rename box over it.
    auto shot = [&] {
        QImage img(r.ruler->size(), QImage::Format_ARGB32_Premultiplied);
        // Leaving out the DrawChildren flag is what keeps the rename box out of the picture.
        r.ruler->render(&img, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        return img;
    };
    const QImage base = shot();
    const ThemePalette theme = currentPalette();
    struct Case
    {
        const char* what;
        std::function<void()> change, back;
    };
    const Case cases[] = {
        { "a pressed tab", [&] { QTest::mousePress(r.ruler, Qt::LeftButton, {}, tab); },
          [&] { QTest::mouseRelease(r.ruler, Qt::LeftButton, {}, tab); } },
        { "a renamed tab", [&] { r.ruler->beginMarkerRename(1, r.view->markers(), QStringLiteral("Rename Marker")); },
          [&] { r.ruler->finishMarkerRename(false); } },
        { "the song tempo", [&] { r.view->setTempo(90.0); }, [&] { r.view->setTempo(120.0); } },
        { "a theme colour",
          [&] {
              // The theme is shared by the program, so the case changes a copy and `back` puts the
              // original palette in force again.
              ThemePalette next = theme;
              next[PaletteRole::ledGold] = QColor(255, 0, 255);
              theme::setCurrentTheme(next, theme::currentThemeName());
          },
          [&] { theme::setCurrentTheme(theme, theme::currentThemeName()); } },
    };
    for (const Case& c : cases) {
        const int renders = r.ruler->backgroundRenders();
        c.change();
        EXPECT_NE(shot(), base) << c.what;
        c.back();
        EXPECT_EQ(shot(), base) << c.what;
        // One render for the change and one for taking it back.
        EXPECT_EQ(r.ruler->backgroundRenders(), renders + 2) << c.what;
    }
    // Painting again draws from the picture; the empty band's hint needs none.
    const int renders = r.ruler->backgroundRenders();
    EXPECT_EQ(shot(), base);
    r.view->setMarkers({});
    const QImage empty = shot();
    QTest::mouseMove(r.ruler, QPoint(300, 28));
    ASSERT_TRUE(r.ruler->hoveringBand());
    EXPECT_NE(shot(), empty);
    // The one render is for the emptied marker list. The hover hint changes the pixels without a
    // render, so it is drawn over the kept picture.
    EXPECT_EQ(r.ruler->backgroundRenders(), renders + 1);
}

TEST(RulerMenus, TheMarkerMenuListsWhatTheMarkerCarries)
{
    Ruler r;
    TimelineMarker m = marker(1, 4, QStringLiteral("Verse"), 128);
    m.tempoShape = 2;
    m.tempoBend = 0.5;
    r.view->setMarkers({ m });
    Answers a;
    a.install();
    // No entry is picked, so the menu is recorded and the marker stays as it was for the edits
    // below.
    r.ruler->showMarkerMenu(QPoint(), 0, 1);
    // The colour swatches are entries without text, so entries() gives the bare prefix for each of
    // the eight.
    const QStringList swatches(8, "Marker Colour/");
    QStringList want { "Rename Marker...", "Marker Colour>", "Marker Colour/Default", "Marker Colour/-" };
    want << swatches;
    want << "-"
         << "Change Tempo (128 BPM)..."
         << "Tempo to Next Change>"
         << "Tempo to Next Change/Jump (Instant Change)"
         << "Tempo to Next Change/Straight Ramp"
         << "Tempo to Next Change/Straight Ramp - Even in Time"
         << "Tempo to Next Change/Curved Ramp - Change Early"
         << "Tempo to Next Change/Curved Ramp - Change Late"
         << "Tempo to Next Change/-"
         << "Tempo to Next Change/Set Curve Amount..."
         << "Remove Tempo Change"
         << "Add Time Signature Change Here..."
         << "-"
         << "Delete Marker"
         << "-"
         << "Add Marker Here";
    EXPECT_EQ(a.seen, want);
    // Marker id 0 stands for a spot without a marker, and the menu shrinks to the three additions.
    r.ruler->showMarkerMenu(QPoint(), 50, 0);
    EXPECT_EQ(a.seen, (QStringList { "Add Marker Here", "Add Tempo Change Here...", "Add Time Signature Change Here..." }));

    // Edits through the menu, each one undo step.
    struct Edit { const char* pick; const char* undo; };
    // The edits run in turn on the same marker. Removing the tempo comes last because the ramp
    // entries need one to work on. Choosing the default colour makes a step although this marker
    // was never given another.
    for (const Edit e : { Edit { "Tempo to Next Change/Straight Ramp", "Tempo Ramp" },
                          Edit { "Tempo to Next Change/Curved Ramp - Change Late", "Tempo Curve" },
                          Edit { "Marker Colour/Default", "Marker Colour" },
                          Edit { "Remove Tempo Change", "Remove Tempo Change" } }) {
        a.pick = QString::fromLatin1(e.pick);
        r.ruler->showMarkerMenu(QPoint(), 0, 1);
        EXPECT_EQ(r.host.stack.undoText(), QString::fromLatin1(e.undo));
    }
    EXPECT_EQ(r.view->markers().size(), 1); // named: only the tempo went
    EXPECT_EQ(r.view->markers()[0].tempo, 0.0);

    // The curve amount: 35 gives a curve with bend 0.35; 0 a straight ramp.
    r.view->setMarkers({ marker(2, 8, {}, 100) });
    a.pick = QStringLiteral("Tempo to Next Change/Set Curve Amount...");
    int shown = -1;
    // The order counts: the second dialog must open at the 35 stored by the first, which the check
    // on `shown` after the loop relies on. The stored bend is the percentage over 100.
    for (int value : { 35, 0 }) {
        a.dialog = [&, value](QDialog* d) {
            auto* spin = d->findChild<QSpinBox*>();
            shown = spin->value();
            spin->setValue(value);
            return int(QDialog::Accepted);
        };
        r.ruler->showMarkerMenu(QPoint(), 0, 2);
        EXPECT_EQ(r.view->markers()[0].tempoShape, value ? 2 : 1);
        EXPECT_DOUBLE_EQ(r.view->markers()[0].tempoBend, value ? 0.35 : 0.0);
    }
    EXPECT_EQ(shown, 35);
    // A nameless marker that held only a tempo goes with it.
    a.pick = QStringLiteral("Remove Tempo Change");
    // The earlier marker survived losing its tempo because it had a name; this one has nothing
    // left to show.
    r.ruler->showMarkerMenu(QPoint(), 0, 2);
    EXPECT_TRUE(r.view->markers().isEmpty());
    a.pick = QStringLiteral("Delete Marker");
    r.view->setMarkers({ marker(3, 1, QStringLiteral("Bridge")) });
    r.ruler->showMarkerMenu(QPoint(), 0, 3);
    EXPECT_TRUE(r.view->markers().isEmpty());
    EXPECT_EQ(r.host.stack.undoText(), QStringLiteral("Delete Marker"));
}

TEST(RulerMenus, TheRegionAndSongTempoMenus)
{
    Ruler r;
    Answers a;
    a.pick = QStringLiteral("Set Loop End Here");
    a.install();
    // With no loop set, the start stays at 0 and the end goes to 0.02 as asked, without being
    // pushed out to a minimum length.
    r.ruler->showRegionMenu(QPoint(), 0.02);
    EXPECT_TRUE(a.seen.contains("Ctrl+drag the ruler to draw a loop"));
    EXPECT_EQ(r.view->loopStartSeconds(), 0.0);
    EXPECT_DOUBLE_EQ(r.view->loopEndSeconds(), 0.02);
    r.view->setPunchRange(1.0, 2.0);
    a.pick = QStringLiteral("Set Punch In Here");
    // The new punch-in of 3.0 lies past the old punch-out of 2.0, so the out point is moved to
    // 0.05 s after it.
    r.ruler->showRegionMenu(QPoint(), 3.0);
    EXPECT_DOUBLE_EQ(r.view->punchInSeconds(), 3.0);
    EXPECT_DOUBLE_EQ(r.view->punchOutSeconds(), 3.05);
    a.pick = QStringLiteral("Punch Enabled");
    r.ruler->showRegionMenu(QPoint(), 3.0);
    EXPECT_TRUE(r.view->punchEnabled());
    EXPECT_FALSE(a.seen.contains("Ctrl+drag the ruler to draw a loop"));

    // No tempo change, no song tempo menu.
    a.seen.clear();
    // `seen` is emptied first because it still holds the last menu; it stays empty when no menu
    // opens.
    r.ruler->showSongTempoMenu(QPoint(), 0);
    EXPECT_TRUE(a.seen.isEmpty());
    r.view->setMarkers({ marker(1, 4, {}, 130, 1) });
    a.pick = QStringLiteral("Edit in the Tempo Row");
    // The entries are recorded before the pick takes effect, so the list shows the menu as it was
    // with the tempo row still hidden.
    r.ruler->showSongTempoMenu(QPoint(), 1);
    EXPECT_EQ(a.seen, (QStringList { "Song tempo  130 BPM  (1 change)", "-", "Show Every Change as a Tab",
                                     "Edit in the Tempo Row", "Lock the Song Tempo", "-", "Change This Tempo (130 BPM)...",
                                     "Remove This Tempo Change", "-", "Remove the Song Tempo" }));
    EXPECT_TRUE(r.view->songTempoRowShown());
    EXPECT_EQ(r.ruler->height(), 80);
}

// Saves pictures of the ruler for looking at, without comparing them to a reference. The checks
// cover the width, the saving and, at the far zoom, which bars are numbered.
TEST(RulerShots, BarsAtTwoZoomsAndTheTempoRow)
{
    struct Shot { double percent; const char* name; bool row; };
    for (const Shot s : { Shot { 40, "ruler_40px_per_bar", false }, Shot { 5, "ruler_5px_per_bar", false },
                          Shot { 40, "ruler_tempo_row", true } }) {
        Ruler r(1600);
        r.view->setSceneSeconds(3000);
        r.add(2900.0, 10.0); // content far out, so the view may zoom out that far
        r.view->setZoomPercent(s.percent);
        TimelineMarker verse = marker(0, 16, QStringLiteral("Verse"));
        verse.colour = markers::paletteColors()[30];
        TimelineMarker metre = marker(0, 64);
        metre.sigNum = 3;
        metre.sigDen = 4;
        TimelineMarker ramp = marker(0, 32, {}, 100, 1);
        ramp.tempoShape = 1;
        r.view->setMarkers({ marker(0, 0, QStringLiteral("Intro")), verse, ramp, marker(0, 48, {}, 150, 1), metre,
                             marker(0, 96, QStringLiteral("Chorus"), 128) });
        // Without the tempo row the tabs are collapsed into the badge; with the row they are
        // shown, so the pictures cover both looks.
        r.view->setSongTempoView(!s.row, false, s.row);
        // The loop and punch ranges are given in beats and converted by the tempo map, so the
        // markers have to be in place first: beats 40 to 44 lie inside the ramp from 100 to 150
        // BPM.
        r.view->setLoopRange(r.view->tempoMap().secondsAt(8), r.view->tempoMap().secondsAt(24));
        r.view->setLoopEnabled(true);
        r.view->setPunchRange(r.view->tempoMap().secondsAt(40), r.view->tempoMap().secondsAt(44));
        r.view->setPunchEnabled(true);
        QApplication::processEvents();
        r.ruler->grab(); // renders; labels the new steps left out fade away first
        // The wait ends as soon as the fade does and gives up after about 2 s (200 turns of 10
        // ms), so a fade that never ended couldn't hang the test.
        for (int i = 0; i < 200 && r.ruler->flashProgress() > 0.0; ++i)
            QTest::qWait(10);
        const QImage img = r.ruler->grab().toImage();
        EXPECT_EQ(r.ruler->width(), 1600);
        EXPECT_TRUE(img.save(shotPath(QString::fromLatin1(s.name))));
        if (s.percent == 5) {
            // 5 px per bar: a tick every 4th bar, a number every 16th.
            for (int bar : r.ruler->labelledBars())
                EXPECT_EQ(bar % 16, 0) << bar;
            // The loop above would also pass on an empty list, so this makes sure some numbers are
            // drawn. At 5 px per bar they stand 16 × 5 = 80 px apart.
            EXPECT_TRUE(r.ruler->labelledBars().contains(16));
        }
    }
}

// The hint is built from the key binding stored in the settings at the moment it is asked for, so
// a changed binding shows without a new ruler. With an empty binding the part in brackets is left
// out.
TEST(RulerBand, TheEmptyBandHintNamesTheKeyInForce)
{
    Ruler r;
    const std::unique_ptr<QSettings> store = app::openSettings();
    QSettings& settings = *store;
    const QString key = shortcuts::settingsKey(QStringLiteral("marker.add"));
    struct Case { const char* binding; const char* hint; };
    for (const Case c : { Case { "M", "Double-click to add a marker (or press M at the playhead)" },
                          Case { "Ctrl+Shift+K", "Double-click to add a marker (or press Ctrl+Shift+K at the playhead)" },
                          Case { "", "Double-click to add a marker" } }) {
        settings.setValue(key, QString::fromLatin1(c.binding));
        settings.sync();
        EXPECT_EQ(r.ruler->emptyBandHint(), QString::fromLatin1(c.hint)) << c.binding;
    }
    // The settings outlive this test, so the binding is removed to leave the default key for the
    // tests that follow.
    settings.remove(key);
    // Shown only while the pointer is over the band of a song without markers.
    QTest::mouseMove(r.ruler, QPoint(300, 28));
    EXPECT_TRUE(r.ruler->hoveringBand());
    QTest::mouseMove(r.ruler, QPoint(300, 8));
    EXPECT_FALSE(r.ruler->hoveringBand());
}
