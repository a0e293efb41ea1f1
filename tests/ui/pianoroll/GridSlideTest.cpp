// The note slide after a quantize (offsets, the (1 - t)^3 fade on the fake
// clock, restarts, the limits, new note lists and undo during a slide) and the paint's start-sorted note index, which
// must draw every note that meets the exposed rectangle.
#include "GridTestSupport.h"

#include "ui/theme/UiPrefs.h"

#include <gtest/gtest.h>

#include <QImage>

using namespace gridtest;

namespace {

QImage shoot(PianoRollGridWidget* grid, const QRect& source)
{
    QImage image(source.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::magenta);
    grid->render(&image, QPoint(), QRegion(source), QWidget::RenderFlags());
    return image;
}

} // namespace

TEST(GridSlide, quantizeSlidesTheNotesFromTheirOldPlacesAndFades)
{
    const AnimationsSwitch on(true);
    Fixture f;
    f.grid->setQuantizeGrid(4.0);
    f.load({note(60, 5.0, 1, 100, 1), note(62, 8.0, 4, 100, 2), note(64, 13.0, 2.5, 100, 3)});
    f.grid->quantize(true, QStringLiteral("Quantize Notes"));
    ASSERT_TRUE(f.grid->slideRunning());
    const auto& offsets = f.grid->slideOffsets();
    EXPECT_EQ(offsets.size(), 2); // the note on step 8 did not move
    EXPECT_DOUBLE_EQ(offsets.value(1).start, 1.0);
    EXPECT_DOUBLE_EQ(offsets.value(3).start, 1.0);
    EXPECT_DOUBLE_EQ(offsets.value(3).length, -1.5);
    EXPECT_DOUBLE_EQ(f.grid->slideProgress(), 1.0);
    // Drawn at the old place first, the repaint covering old and new rectangles.
    const NoteData moved = f.grid->notes()[0];
    const QRectF oldRect = f.grid->drawnNoteRect(moved);
    EXPECT_DOUBLE_EQ(oldRect.left(), 5.0 * f.grid->pixelsPerStep());
    EXPECT_TRUE(f.grid->slideRepaintRect().contains(oldRect.united(f.grid->noteRect(moved))));

    struct Tick { qint64 ms; double progress; bool running; };
    const Tick ticks[] = {{55, 0.421875, true}, {110, 0.125, true}, {165, 0.015625, true}, {220, 0.0, false}};
    const qint64 start = f.nowMs;
    for (const Tick& t : ticks) {
        f.nowMs = start + t.ms;
        f.grid->slideTick();
        EXPECT_NEAR(f.grid->slideProgress(), t.progress, 1e-9) << t.ms;
        EXPECT_EQ(f.grid->slideRunning(), t.running) << t.ms;
    }
    EXPECT_TRUE(f.grid->slideOffsets().isEmpty());
    EXPECT_EQ(f.grid->drawnNoteRect(moved), f.grid->noteRect(moved));
    EXPECT_EQ(f.texts(), QStringList({"Quantize Notes"}));
}

TEST(GridSlide, aRestartedSlideStartsWhereTheNoteIsDrawn)
{
    const AnimationsSwitch on(true);
    Fixture f;
    f.grid->setQuantizeGrid(4.0);
    f.load({note(60, 6.0, 1, 100, 1)});
    f.grid->quantize(false, QStringLiteral("Quantize Notes")); // 6 -> 8, offset -2
    f.nowMs += 110;
    f.grid->slideTick(); // progress 0.125: drawn at 7.75
    const QHash<int, PianoRollGridWidget::NoteSnap> before = f.grid->snapshotNotes();
    f.grid->setQuantizeGrid(16.0);
    f.grid->quantize(false, QStringLiteral("Quantize Notes")); // 8 -> 16 (halves away from zero)
    ASSERT_TRUE(f.grid->slideRunning());
    EXPECT_DOUBLE_EQ(f.grid->notes()[0].startStep, 16.0);
    EXPECT_DOUBLE_EQ(f.grid->slideOffsets().value(1).start, 7.75 - 16.0);
    EXPECT_DOUBLE_EQ(before.value(1).startStep, 8.0);
}

TEST(GridSlide, noSlideWhenItCannotOrShouldNotRun)
{
    struct Case { const char* name; bool animations; bool shown; int notes; bool tooSlow; };
    const Case cases[] = {
        {"animations off", false, true, 10, false},
        {"grid hidden", true, false, 10, false},
        {"more than 4000 notes", true, true, 5000, false},
    };
    for (const Case& c : cases) {
        const AnimationsSwitch anim(c.animations);
        Fixture f;
        f.grid->setQuantizeGrid(4.0);
        QList<NoteData> notes;
        for (int i = 0; i < c.notes; ++i)
            notes.append(note(40 + i % 60, 4.0 * (i / 60) + 1.0, 1, 100, i + 1));
        f.load(notes);
        if (!c.shown)
            f.area->hide();
        f.grid->quantize(false, QStringLiteral("Quantize Notes"));
        EXPECT_FALSE(f.grid->slideRunning()) << c.name;
        EXPECT_TRUE(f.grid->slideOffsets().isEmpty()) << c.name;
        EXPECT_DOUBLE_EQ(f.grid->notes()[0].startStep, 0.0) << c.name; // the edit itself happened
    }
    // A paint marked too slow ends a running slide at the next frame.
    const AnimationsSwitch on(true);
    Fixture f;
    f.grid->setQuantizeGrid(4.0);
    f.load({note(60, 1.0, 1, 100, 1)});
    f.grid->quantize(false, QStringLiteral("Quantize Notes"));
    ASSERT_TRUE(f.grid->slideRunning());
    f.grid->paintTooSlow = true;
    f.nowMs += 16;
    f.grid->slideTick();
    EXPECT_FALSE(f.grid->slideRunning());
    EXPECT_DOUBLE_EQ(f.grid->slideProgress(), 0.0);
    // Switching animations off ends it at once too.
    f.grid->setQuantizeGrid(1.0);
    f.grid->replaceNotes({note(60, 2.5, 1, 100, 1)});
    f.grid->quantize(false, QStringLiteral("Quantize Notes"));
    ASSERT_TRUE(f.grid->slideRunning());
    uiprefs::current().animatePanels = false;
    f.nowMs += 16;
    f.grid->slideTick();
    EXPECT_FALSE(f.grid->slideRunning());
}

TEST(GridSlide, aNewNoteListKeepsOnlyTheSlidesOfNotesStillInPlace)
{
    const AnimationsSwitch on(true);
    Fixture f;
    f.grid->setQuantizeGrid(4.0);
    f.load({note(60, 5.0, 1, 100, 1), note(62, 8.0, 4, 100, 2), note(64, 13.0, 2.5, 100, 3)});
    f.grid->quantize(true, QStringLiteral("Quantize Notes")); // 1: 5 -> 4, 3: 13 -> 12
    ASSERT_EQ(f.grid->slideOffsets().size(), 2);

    // The same notes handed back (the view's refresh after the edit): the slide goes on.
    f.grid->replaceNotes(QList<NoteData>(f.grid->notes()));
    EXPECT_EQ(f.grid->slideOffsets().size(), 2);

    // Note 1 where it is, note 3 moved elsewhere, note 2 gone: only note 1 slides on.
    QList<NoteData> next = f.grid->notes();
    next[2].startStep = 20.0;
    next.removeAt(1);
    f.grid->setNotes(next);
    EXPECT_EQ(f.grid->slideOffsets().keys(), QList<int>({1}));
    EXPECT_TRUE(f.grid->slideRunning());
    EXPECT_EQ(f.grid->drawnNoteRect(f.grid->notes()[1]), f.grid->noteRect(f.grid->notes()[1]));

    // Nothing left sliding ends the slide.
    next[0].startStep = 30.0;
    f.grid->replaceNotes(next);
    EXPECT_TRUE(f.grid->slideOffsets().isEmpty());
    EXPECT_FALSE(f.grid->slideRunning());
    EXPECT_DOUBLE_EQ(f.grid->slideProgress(), 0.0);
}

TEST(GridSlide, anUndoDuringASlideDrawsTheNotesWhereTheyAreBack)
{
    const AnimationsSwitch on(true);
    Fixture f;
    f.grid->setQuantizeGrid(4.0);
    f.load({note(60, 5.0, 1, 100, 1), note(64, 13.0, 2.5, 100, 3)});
    f.grid->quantize(true, QStringLiteral("Quantize Notes"));
    f.nowMs += 55;
    f.grid->slideTick();
    ASSERT_TRUE(f.grid->slideRunning());

    f.undo(); // back on steps 5 and 13 while the slide toward 4 and 12 runs
    EXPECT_TRUE(f.grid->slideOffsets().isEmpty());
    EXPECT_FALSE(f.grid->slideRunning());
    ASSERT_EQ(f.grid->notes().size(), 2);
    EXPECT_DOUBLE_EQ(f.grid->notes()[0].startStep, 5.0);
    for (const NoteData& n : f.grid->notes())
        EXPECT_EQ(f.grid->drawnNoteRect(n), f.grid->noteRect(n)) << n.id;

    f.redo();
    EXPECT_DOUBLE_EQ(f.grid->notes()[0].startStep, 4.0);
    EXPECT_DOUBLE_EQ(f.grid->notes()[1].startStep, 12.0);
    for (const NoteData& n : f.grid->notes())
        EXPECT_EQ(f.grid->drawnNoteRect(n), f.grid->noteRect(n)) << n.id;
}

TEST(GridPaintIndex, theIndexedPaintDrawsEveryNoteThatMeetsTheView)
{
    // Many notes off to the sides, so the paint takes the indexed path; a
    // long note from step 0 and a note moved in place into the view must show.
    QList<NoteData> all;
    for (int i = 0; i < 2000; ++i)
        all.append(note(40 + (i * 7) % 50, std::fmod(i * 1.37, 1000.0), 0.5 + i % 4, 1 + (i * 13) % 127, i + 1));
    all.append(note(70, 0.0, 400.0, 127, 5001));
    all.append(note(72, 900.0, 1.0, 127, 5002));
    const QRect view(400 * 24, 40 * 20, 800, 400); // steps 400..433, pitches 87..68

    Fixture indexed(false);
    indexed.grid->setLengthSteps(1024);
    indexed.load(all);
    // The same picture from a grid holding only the notes found by brute force.
    auto expected = [&](const QList<NoteData>& notes, const QSet<int>& selection = {}) {
        Fixture plain(false);
        plain.grid->setLengthSteps(1024);
        QList<NoteData> meeting;
        for (const NoteData& n : notes)
            if (plain.grid->noteRect(n).intersects(QRectF(view).adjusted(-2, -2, 2, 2)))
                meeting.append(n);
        EXPECT_LT(meeting.size(), notes.size() / 4);
        plain.load(meeting);
        plain.grid->setSelection(selection);
        return shoot(plain.grid, view);
    };
    EXPECT_EQ(shoot(indexed.grid, view), expected(all));

    // Move the note on step 900 into the view in place (the list keeps its size).
    indexed.grid->setSelection({5002});
    indexed.grid->setTool(PianoRollGridWidget::Select);
    const QPoint from = indexed.at(900.5, 72);
    QTest::mousePress(indexed.grid, Qt::LeftButton, Qt::NoModifier, from);
    indexed.grid->dragMove(QPointF(indexed.at(410.5, 72)));
    const QImage during = shoot(indexed.grid, view);
    QList<NoteData> now = indexed.grid->notes();
    EXPECT_DOUBLE_EQ(now.last().startStep, 410.0);
    EXPECT_EQ(during, expected(now, {5002}));
    QTest::mouseRelease(indexed.grid, Qt::LeftButton, Qt::NoModifier, indexed.at(410.5, 72));
}
