// The ruler's marker and tempo pieces: tempo shapes, renaming a marker in
// place (Escape after adding keeps one step), the punch hit test, and typing
// into a clip-menu scrub field.
#include "TimelineTestSupport.h"

#include "ui/theme/UiPrefs.h"
#include "ui/timeline/ScrubField.h"
#include "ui/timeline/TimelineRuler.h"

#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>

using tltest::Fixture;

namespace {

/** The ruler over the view, shown in one window. */
struct RulerFixture : Fixture
{
    QWidget window;
    // Owned by `window` through Qt's parent link, so the fixture does not delete it.
    TimelineRuler* ruler = nullptr;

    RulerFixture()
    {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        ruler = new TimelineRuler(view.get(), &window);
        layout->addWidget(ruler);
        view->setParent(&window);
        layout->addWidget(view.get());
        window.resize(800, 300);
        window.show();
        // The marker's name is edited in a line edit that takes key presses, so the window asks to
        // be the active one.
        window.activateWindow();
    }
    // The layout made the window the view's parent, and a widget deletes its children. `window` is
    // destroyed before the base fixture, which owns the view, so without detaching it first the
    // view would be deleted twice.
    ~RulerFixture() { view->setParent(nullptr); }

    // Everything else keeps its default, so the result is a plain marker until the caller gives it
    // a tempo.
    TimelineMarker marker(int id, double beats, const QString& name) const
    {
        TimelineMarker m;
        m.id = id;
        m.beats = beats;
        m.name = name;
        return m;
    }
};

} // namespace

TEST(TimelineRuler, TempoShapesHoldTheirBend)
{
    RulerFixture f;
    const int id = f.view->addTempoChange(4.0, 90.0, 0);
    // The bend of 1.7 is beyond the range and is held to 1.0.
    f.ruler->setTempoShape(id, 2, 1.7, QStringLiteral("Change Tempo"));
    EXPECT_EQ(f.view->markers().first().tempoShape, 2);
    EXPECT_EQ(f.view->markers().first().tempoBend, 1.0);
    f.ruler->setTempoShape(id, 1, 0.5, QStringLiteral("Change Tempo"));
    EXPECT_EQ(f.view->markers().first().tempoBend, 0.0) << "only the bent curve keeps a bend";
    EXPECT_EQ(f.host.texts(), QStringList({ "Add Tempo Change", "Change Tempo", "Change Tempo" }));
}

TEST(TimelineRuler, EscapeRightAfterAddingAMarkerKeepsItInOneStep)
{
    RulerFixture f;
    // `save()` does not create missing folders, so the picture written below needs this one to
    // exist.
    QDir().mkpath(MORVELLAN_ARTEFACTS_DIR);
    f.view->setMarkers({ f.marker(1, 4.0, QStringLiteral("Verse")) });
    const TimelineMarkers before = f.view->markers();
    // The marker is put in without an undo step. Passing `before` to the rename lets that one step
    // cover both the adding and the naming, so a single undo returns to the list without marker 2.
    f.view->setMarkers(before + TimelineMarkers { f.marker(2, 8.0, QStringLiteral("Marker 2")) }); // added just now
    f.ruler->beginMarkerRename(2, before, QStringLiteral("Add Marker"));
    MarkerNameEdit* edit = f.ruler->renameEdit();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QStringLiteral("Marker 2"));
    // Beat 8 at 0.5 s per beat is 4 s, and at 0.02 s per pixel that is x = 200.
    EXPECT_EQ(edit->geometry(), QRect(int(std::lround(8.0 * 0.5 / 0.02)), 22, 120, 13));
    QTest::keyClicks(edit, QStringLiteral("Chorus"));
    QApplication::processEvents();
    EXPECT_TRUE(f.window.grab().save(QString(MORVELLAN_ARTEFACTS_DIR) + "/marker-name-edit.png"));
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(f.ruler->renameEdit(), nullptr);
    ASSERT_EQ(f.view->markers().size(), 2);
    EXPECT_EQ(f.view->markers()[1].name, QStringLiteral("Marker 2")) << "Escape keeps the default name";
    EXPECT_EQ(f.host.texts(), QStringList({ "Add Marker" }));
    f.host.stack.undo();
    EXPECT_EQ(f.view->markers().size(), 1) << "undo takes the added marker away";
    f.host.stack.redo();

    // An existing marker: Return keeps the trimmed name; its own name or spaces record nothing.
    f.ruler->beginMarkerRename(1, f.view->markers(), QStringLiteral("Rename Marker"));
    f.ruler->renameEdit()->setText(QStringLiteral("  Intro "));
    QTest::keyClick(f.ruler->renameEdit(), Qt::Key_Return);
    EXPECT_EQ(f.view->markers()[0].name, QStringLiteral("Intro"));
    // The first text equals the present name and the second is empty once trimmed. Both close the
    // editor without adding a step, which the list of texts below confirms.
    for (const QString& text : { QStringLiteral("Intro"), QStringLiteral("   ") }) {
        f.ruler->beginMarkerRename(1, f.view->markers(), QStringLiteral("Rename Marker"));
        f.ruler->renameEdit()->setText(text);
        QTest::keyClick(f.ruler->renameEdit(), Qt::Key_Enter);
    }
    EXPECT_EQ(f.host.texts(), QStringList({ "Add Marker", "Rename Marker" }));
}

TEST(TimelineRuler, PunchHandlesNeedASpanAndAreHitWithinFivePixels)
{
    RulerFixture f;
    // The two ends lie 0.05 ms apart, too close to count as a range, so neither handle can be
    // grabbed.
    f.view->setPunchRange(1.0, 1.00005);
    EXPECT_EQ(f.ruler->hitPunchMarker(50), 0) << "closer than 0.1 ms";
    f.view->setPunchRange(1.0, 2.0); // 50 px and 100 px
    struct Case {
        double x;
        int hit;
    };
    // The result is 1 for the start handle, 2 for the end and 0 for neither. A distance of exactly
    // 5 px still hits (55 against 50), 6 px does not, and 97 is 3 px from the end at 100.
    for (const Case c : { Case { 50, 1 }, { 55, 1 }, { 56, 0 }, { 97, 2 }, { 75, 0 } })
        EXPECT_EQ(f.ruler->hitPunchMarker(c.x), c.hit) << c.x;
}

TEST(TimelineRuler, AScrubFieldReadsTypedNumbersWithoutSignAndUnit)
{
    struct Case {
        const char* typed;
        double value;
    };
    // Signs, stray spaces and the unit in either case are accepted. Text without a number gives
    // 0.0 here, and 99 is held to the field's maximum of 24.
    const Case cases[] = { { "+3 DB", 3.0 }, { "-4.5dB", -4.5 }, { "  7 db ", 7.0 }, { "loud", 0.0 }, { "99", 24.0 } };
    for (const Case& c : cases) {
        clipmenu::ScrubField field(QStringLiteral("Gain"), 0.0, -60.0, 24.0, 0.5, 1, QStringLiteral("dB"));
        field.resize(200, 24);
        field.beginTyping();
        ASSERT_NE(field.editor(), nullptr);
        EXPECT_EQ(field.editor()->text(), QStringLiteral("0.0"));
        field.editor()->setText(QString::fromUtf8(c.typed));
        field.finishTyping(true);
        EXPECT_EQ(field.value(), c.value) << c.typed;
        EXPECT_EQ(field.editor(), nullptr);
    }
    clipmenu::ScrubField field(QStringLiteral("Gain"), 0.0, -60.0, 24.0, 0.5, 1, QStringLiteral("dB"));
    // A wheel notch is 120 units, so 240 means two notches. At a step of 0.5 each the value goes
    // from 0.0 to 1.0.
    QWheelEvent notches(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
    QApplication::sendEvent(&field, &notches);
    EXPECT_EQ(field.value(), 1.0);
}

TEST(TimelineRuler, TheSongTempoRowMakesItTallAndAFlashEndsAtOnceWithoutAnimation)
{
    RulerFixture f;
    EXPECT_EQ(f.ruler->height(), 36);
    f.view->setSongTempoView(true, true, true);
    EXPECT_EQ(f.ruler->height(), 36) << "no song-tempo points yet";
    TimelineMarker point = f.marker(1, 0.0, QString());
    // The tempo makes this marker a tempo change and the group makes it part of the song tempo,
    // which is what the taller ruler depends on.
    point.tempo = 100.0;
    point.group = 1;
    f.view->setMarkers({ point });
    EXPECT_EQ(f.view->countTempoChanges(), 1);
    EXPECT_EQ(f.ruler->height(), 80);
    f.view->setSongTempoView(true, true, false);
    EXPECT_EQ(f.ruler->height(), 36);

    // The preferences are shared by the whole process, so the old value is kept here and put back
    // at the end for later tests.
    const bool animate = uiprefs::current().animatePanels;
    uiprefs::current().animatePanels = false;
    f.ruler->flashBars({ 3, 4 });
    QApplication::processEvents();
    EXPECT_EQ(f.ruler->flashProgress(), 0.0);
    EXPECT_TRUE(f.ruler->flashedBars().isEmpty());
    uiprefs::current().animatePanels = animate;
}
