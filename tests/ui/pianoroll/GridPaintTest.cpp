// Pictures of the grid at the zooms that matter, written to the artefacts
// folder to be looked at, and pixel probes of note fills and lines.
#include "GridTestSupport.h"

#include "ui/theme/ThemePalette.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>

using namespace gridtest;

namespace {

// Renders one part of the grid, given in widget coordinates, with its top left corner at the
// image's origin. The empty flags leave out the window background and child widgets, so whatever
// the grid's own paint does not cover stays magenta.
QImage shoot(PianoRollGridWidget* grid, const QRect& source, double ratio = 1.0)
{
    QImage image(source.size() * ratio, QImage::Format_ARGB32_Premultiplied);
    // The ratio must be set before rendering: the painter then works in widget pixels while the
    // image holds ratio times as many in each direction.
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::magenta);
    grid->render(&image, QPoint(), QRegion(source), QWidget::RenderFlags());
    return image;
}

void save(const QImage& image, const QString& name)
{
    // QImage::save does not create folders, so the folder has to exist first.
    QDir().mkpath(QStringLiteral(MORVELLAN_ARTEFACTS_DIR));
    EXPECT_TRUE(image.save(QStringLiteral(MORVELLAN_ARTEFACTS_DIR "/") + name)) << name.toStdString();
}

// A rough check that something was drawn, not that it is right. It samples every third pixel both
// ways, wants more than 50 that differ from the bottom left one, and wants the centre painted
// over.
bool hasContent(const QImage& image)
{
    const QRgb first = image.pixel(0, image.height() - 1);
    int differ = 0;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            differ += image.pixel(x, y) != first ? 1 : 0;
    return differ > 50 && image.pixel(image.width() / 2, image.height() / 2) != qRgb(255, 0, 255);
}

// Four articulations with ids 1 to 4, so a note's artic number picks one directly; the lists are
// read at i - 1, which makes id 2 Staccato with sign 1.
artic::Map articulations()
{
    artic::Map map;
    map.defaultId = 1;
    for (int i = 1; i <= 4; ++i) {
        artic::Item item;
        item.id = i;
        item.name = QStringList({"Sustain", "Staccato", "Accent", "Trill"})[i - 1];
        item.sign = QList<int>({0, 1, 5, 8})[i - 1];
        map.items.append(item);
    }
    return map;
}

// HSV value from 0 to 1, which is the brightest of the three colour channels, so a probe can
// compare brightness without naming a colour.
double valueAt(const QImage& image, QPoint p)
{
    return QColor(image.pixel(p)).valueF();
}

} // namespace

TEST(GridPaint, fourFourAt24PixelsWithEveryKindOfNote)
{
    Fixture f;
    // The fake view hands out its map only while hasMap is set, so both assignments are needed for
    // the grid to find articulations.
    f.view.hasMap = true;
    f.view.map = articulations();
    f.grid->setKeyHighlight(0, noteops::scaleMask(1));
    QList<NoteData> notes = {note(60, 0, 4, 110, 1), note(64, 0, 4, 90, 2), note(67, 0, 4, 70, 3),
                             note(72, 6, 2, 127, 4), note(71, 9, 3, 40, 5), note(69, 13, 2, 100, 6),
                             note(65, 16, 6, 100, 7), note(62, 24, 4, 20, 8), note(60, 30, 8, 120, 9),
                             note(60, 33, 3, 100, 10)};
    // The ids run from 1 in list order, so index 4 is note 5. These edits must come before the
    // load, which gives the list to the grid.
    notes[4].mute = true;
    notes[5].slide = true;
    notes[6].artic = 2;
    notes[7].artic = 3;
    notes[8].artic = 4;
    notes[6].expression = morvellan::makeNoteExpression({{0, 0}, {2, 1.5f}, {6, -1}}, {}, {});
    f.load(notes);
    // Selecting has to follow the load, because setNotes clears the selection.
    f.grid->setSelection({4, 7});
    f.grid->setPlayhead(20 * 0.125, true, false, 32);
    // The picture starts at the row of pitch 80, y 940, and its 600 px show 30 rows down to pitch
    // 51, which takes in all the notes.
    const int top = int((127 - 80) * 20);
    f.grid->showHint(QStringLiteral("Staccato   2 notes"), Qt::red, QPointF(400, top + 60));
    const QRect source(0, top, 1200, 600);
    if (qApp->devicePixelRatio() > 1.0) {
        // The run under QT_SCALE_FACTOR=2: the grid at the screen's own ratio.
        const QImage image = shoot(f.grid, source, f.grid->devicePixelRatioF());
        // This holds only at a screen ratio of 2.
        EXPECT_EQ(image.size(), source.size() * 2);
        EXPECT_TRUE(hasContent(image));
        save(image, "grid_4-4_24px@scale2.png");
        return;
    }
    for (double ratio : {1.0, 2.0}) {
        const QImage image = shoot(f.grid, source, ratio);
        EXPECT_TRUE(hasContent(image));
        save(image, ratio == 1.0 ? "grid_4-4_24px.png" : "grid_4-4_24px@2x.png");
    }
}

TEST(GridPaint, threeFourAt6PixelsAndTheOverview)
{
    Fixture f;
    f.grid->setTimeSignature(3, 4);
    f.grid->setZoom(6, 14);
    f.grid->setKeyHighlight(9, noteops::scaleMask(2));
    QList<NoteData> notes;
    // Fourteen bars of 12 steps, each with a three-note chord: 168 steps are 1008 px at this zoom
    // and fit the picture. Velocity climbs from 40 to 118, so the fills change from bar to bar.
    for (int bar = 0; bar < 14; ++bar)
        for (int k : {0, 3, 7})
            notes.append(note(57 + k + (bar % 4) * 2, bar * 12, 8, 40 + bar * 6));
    notes[4].mute = true;
    f.load(notes);
    // The id is read back from the grid because the local notes all have id 0 and get real ids
    // only when loaded.
    f.grid->setSelection({notes.size() > 9 ? f.grid->notes()[9].id : 0});
    const int top = int((127 - 84) * 14);
    const QImage image = shoot(f.grid, QRect(0, top, 1200, 600));
    EXPECT_TRUE(hasContent(image));
    save(image, "grid_3-4_6px.png");

    Fixture o;
    o.grid->setLengthSteps(4096);
    o.grid->setZoom(0.2, 10);
    EXPECT_DOUBLE_EQ(o.grid->pixelsPerStep(), 0.2);
    QList<NoteData> many;
    // The last note starts at step 5997, about 1199 px at 0.2 px a step, so the notes spread over
    // the whole width of the picture.
    for (int i = 0; i < 2000; ++i)
        many.append(note(40 + (i * 7) % 48, i * 3.0, 2 + i % 5, 1 + (i * 13) % 127));
    o.load(many);
    const QImage overview = shoot(o.grid, QRect(0, int((127 - 100) * 10), 1200, 600));
    EXPECT_TRUE(hasContent(overview));
    save(overview, "grid_overview_0.2px.png");
}

TEST(GridPaint, noteFillsFollowVelocityAndSelection)
{
    Fixture f;
    // Names are turned off so that no text can land on a probed pixel.
    f.grid->setNoteNames(false);
    f.load({note(60, 0, 8, 127, 1), note(62, 0, 8, 1, 2), note(64, 0, 8, 127, 3)});
    f.grid->setSelection({3});
    const QImage image = shoot(f.grid, QRect(0, 0, 400, 2560));
    struct Probe { int pitch; double value; };
    // Pitches 60 and 64 share velocity 127, so their difference comes from the selection alone.
    // The tolerance is a little over one 8-bit colour level, 1/255.
    for (const Probe& p : {Probe {60, 0.983}, Probe {62, 0.477}, Probe {64, 1.0}}) {
        const QPoint at(100, int((127 - p.pitch + 0.5) * 20) + 2);
        EXPECT_NEAR(valueAt(image, at), p.value, 0.005) << p.pitch;
    }
}

TEST(GridPaint, stepLinesOnlyFromTwelvePixelsAStep)
{
    struct Case { double pps; int x; bool line; };
    // At 11 px the line of step 1 is gone while step 4, at x 44, keeps its own. At 0.2 px, 32
    // steps are 6.4 px and draw at x 6, while the 16-step bar at 3.2 px has no line.
    const Case cases[] = {
        {12, 12, true}, {11, 11, false}, {11, 44, true},  // beat lines stay
        {0.2, 6, true}, {0.2, 3, false},                  // 4/4 bars double to 32 steps
    };
    for (const Case& c : cases) {
        Fixture f;
        f.grid->setLengthSteps(4096);
        f.grid->setZoom(c.pps, 20);
        const int y = int((127 - 60 + 0.5) * 20); // a white row
        // One pixel row from the middle of a grid row, so the lines between rows cannot be
        // mistaken for step lines.
        const QImage image = shoot(f.grid, QRect(0, y, 100, 1));
        const QRgb background = currentPalette()[PaletteRole::workspaceBg].rgb();
        EXPECT_EQ(image.pixel(c.x, 0) != background, c.line) << c.pps << " at " << c.x;
        // Two pixels further on must be plain background, which keeps the line thin and confirms
        // the colour compared against.
        EXPECT_EQ(image.pixel(c.x + 2, 0), background) << c.pps;
    }
}

TEST(GridPaint, cachedShapesOfSelectedAndMutedNotesDrawTheDirectPicture)
{
    // Notes on odd fractions of a step, overlapping, every third selected and
    // every fifth muted, so outlines cross fills and one another.
    QList<NoteData> notes;
    for (int i = 0; i < 240; ++i) {
        NoteData n = note(60 + (i * 5) % 12, std::fmod(i * 0.83, 60.0), 0.3 + (i % 9) * 0.7, 1 + (i * 29) % 127, i + 1);
        n.mute = i % 5 == 0;
        notes.append(n);
    }
    QSet<int> selected;
    for (int id = 1; id <= 240; id += 3)
        selected.insert(id);
    struct Case { const char* name; double pps, rowHeight; QPoint origin; double ratio; const char* picture; };
    const Case cases[] = {
        {"24 px a step", 24, 20, {0, 0}, 1.0, "grid_shapes_24px.png"},
        {"2 px a step", 2, 20, {0, 0}, 1.0, "grid_shapes_2px.png"},
        {"6 px, rows of 10.5 px", 6, 10.5, {0, 0}, 1.0, nullptr}, // more new shapes than one paint makes
        {"scrolled by odd pixels", 24, 20, {13, 7}, 1.0, nullptr},
        {"tall rows", 9, 56, {5, 0}, 1.0, nullptr},
        {"twice the pixels (drawn direct)", 24, 20, {0, 0}, 2.0, nullptr},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.grid->setNoteNames(false);
        f.grid->setZoom(c.pps, c.rowHeight);
        f.load(notes);
        f.grid->setSelection(selected);
        // Starts at the row of pitch 72, just above the highest note, plus the case's scroll
        // offset.
        const QRect source(QPoint(c.origin.x(), int((127 - 72) * c.rowHeight) + c.origin.y()), QSize(700, 260));
        f.grid->batchedShapes = false;
        // The direct picture must come first: on this new grid it leaves the shape cache empty,
        // which the next check relies on.
        const QImage direct = shoot(f.grid, source, c.ratio);
        EXPECT_EQ(f.grid->cachedShapes(), 0) << c.name;
        f.grid->batchedShapes = true;
        const QImage batched = shoot(f.grid, source, c.ratio);
        // Shapes are cached only at a ratio of 1; at 2 the cache stays empty and the pictures must
        // still match.
        EXPECT_EQ(f.grid->cachedShapes() > 0, c.ratio == 1.0) << c.name;
        EXPECT_TRUE(hasContent(batched)) << c.name;
        EXPECT_EQ(batched, direct) << c.name;
        // A second batched paint can take its shapes from the cache the first one filled, and must
        // give the same pixels.
        EXPECT_EQ(shoot(f.grid, source, c.ratio), direct) << c.name << ", every shape cached";
        if (c.picture)
            save(batched, c.picture);
    }
}

TEST(GridPaint, notesWrittenStraightIntoTheImageKeepToTheExposedRegionOnEveryFormat)
{
    QList<NoteData> notes;
    for (int i = 0; i < 240; ++i)
        notes.append(note(60 + (i * 5) % 12, std::fmod(i * 0.83, 60.0), 0.3 + (i % 9) * 0.7, 1 + (i * 29) % 127, i + 1));
    QSet<int> selected;
    for (int id = 1; id <= 240; id += 4)
        selected.insert(id);
    Fixture f;
    f.grid->setNoteNames(false);
    f.load(notes);
    f.grid->setSelection(selected);
    // Two exposed pieces with a gap between them that must stay unpainted.
    const QPoint top(0, int((127 - 72) * 20));
    // Together the pieces span 700 by 260 px, the image's size, so image coordinates start at the
    // corner of the first piece.
    const QRegion exposed =
        QRegion(QRect(top, QSize(300, 260))) + QRegion(QRect(top + QPoint(400, 60), QSize(300, 120)));
    for (const QImage::Format format :
         {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32, QImage::Format_ARGB32}) {
        auto shot = [&](bool straight) {
            f.grid->batchedShapes = straight;
            QImage image(700, 260, format);
            image.fill(Qt::magenta);
            f.grid->render(&image, QPoint(), exposed, QWidget::RenderFlags());
            return image;
        };
        const QImage painted = shot(false);
        const QImage straight = shot(true);
        int covered = 0; // the exposed pieces are painted whole
        for (int y = 0; y < straight.height(); ++y)
            for (int x = 0; x < straight.width(); ++x)
                covered += straight.pixel(x, y) != QColor(Qt::magenta).rgb() ? 1 : 0;
        // An exact count catches both a hole and a spill: 78000 + 36000 = 114000 pixels.
        EXPECT_EQ(covered, 300 * 260 + 300 * 120) << format;
        EXPECT_EQ(straight, painted) << format;
        // The three points lie between the pieces, above the second one and below it.
        for (const QPoint gap : {QPoint(350, 100), QPoint(500, 20), QPoint(500, 200)})
            EXPECT_EQ(straight.pixel(gap), QColor(Qt::magenta).rgb()) << format << " " << gap.x() << "," << gap.y();
    }
}
