// The template preview sketch, its flat and tilted pictures and the cards
// that show them.
#include "ui/startscreen/StartCards.h"
#include "ui/startscreen/TemplateSketch.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"

#include "StartTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QPainter>
#include <QElapsedTimer>
#include <QPixmapCache>
#include <QTemporaryDir>

namespace {

// Builds small project states in memory, turns them into preview sketches and card pictures, and
// checks the numbers, the pixels and the reuse of kept pictures. stateWith feeds the sketch tests:
// each clip is a track id with a start and a length in seconds, and clips with the same id land on
// one track. Later tests go through StartCard and MorvellanDashboard, with templates, recent
// projects and pictures written to disk before the dashboard is built. The palette is shared by
// the whole process, so tests that edit single colours keep the old values and put them back.
morvellan::ProjectState stateWith(int num, int den, double tempo, QList<std::pair<int, std::pair<double, double>>> clips)
{
    morvellan::ProjectState s;
    s.metadata.timeSignatureNumerator = num;
    s.metadata.timeSignatureDenominator = den;
    s.metadata.tempo = tempo;
    for (const auto& c : clips) {
        morvellan::TrackState* t = nullptr;
        for (auto& existing : s.tracks)
            if (existing.trackId == c.first)
                t = &existing;
        if (!t) {
            morvellan::TrackState fresh;
            fresh.trackId = c.first;
            s.tracks.append(fresh);
            // The pointer is taken after the append, because appending can move the list's
            // elements. It is used for this one clip only and looked up afresh for the next.
            t = &s.tracks.last();
        }
        morvellan::ClipState clip;
        clip.timelinePositionSeconds = c.second.first;
        clip.clipLengthSeconds = c.second.second;
        t->clips.append(clip);
    }
    return s;
}

TEST(TemplateSketch, BarsBeatsAndRows)
{
    const startpage::PreviewSketch empty = startpage::buildPreviewSketch(morvellan::ProjectState(), 6);
    // A project without tracks still gets all six asked-for rows, with numbered names from 1 and
    // no colour, and the smallest width of 8 bars.
    ASSERT_EQ(empty.rows.size(), 6);
    EXPECT_EQ(empty.rows[0].name, QStringLiteral("Track 1"));
    EXPECT_EQ(empty.rows[5].name, QStringLiteral("Track 6"));
    EXPECT_FALSE(empty.rows[0].colour.isValid());
    EXPECT_EQ(empty.visibleBars, 8);
    EXPECT_TRUE(empty.clips.isEmpty());

    // At 120 BPM in 4/4 a bar is 2 s.
    struct Case { int num, den; double tempo; double endSeconds; int bars; double barBeats; };
    // barBeats counts quarter notes: 6/8 gives 6 * 4 / 8 = 3, and the unusable 0/0 falls back to
    // 4. The bar count has a floor as well as a cap: 5 s is 2.5 bars but shows 8. A clip ending
    // exactly on a bar line adds no further bar, so 20 s stays at 10.
    const Case cases[] = {
        {4, 4, 120, 60.0, 16, 4.0},   // ends in bar 30: capped at 16
        {4, 4, 120, 5.0, 8, 4.0},     // ends in bar 3
        {4, 4, 120, 20.0, 10, 4.0},   // exactly ten bars
        {6, 8, 120, 1.0, 8, 3.0},
        {0, 0, 120, 1.0, 8, 4.0},
    };
    for (const Case& c : cases) {
        const auto s = startpage::buildPreviewSketch(stateWith(c.num, c.den, c.tempo, {{0, {0.0, c.endSeconds}}}), 6);
        EXPECT_EQ(s.visibleBars, c.bars) << c.endSeconds;
        EXPECT_DOUBLE_EQ(s.barBeats, c.barBeats) << c.num << "/" << c.den;
    }

    // Tempo 0 counts as 20; zero length still a quarter beat; rows past the sixth are skipped.
    const auto s = startpage::buildPreviewSketch(stateWith(4, 4, 0.0, {{1, {3.0, 0.0}}, {6, {0.0, 1.0}}}), 6);
    ASSERT_EQ(s.clips.size(), 1);
    // The row follows the track id, not the position in the list: this track is the first record
    // but has id 1.
    EXPECT_EQ(s.clips[0].row, 1);
    // At 20 BPM a beat lasts 60 / 20 = 3 s, so a start at 3.0 s is beat 1.
    EXPECT_DOUBLE_EQ(s.clips[0].startBeat, 1.0);
    EXPECT_DOUBLE_EQ(s.clips[0].lengthBeats, 0.25);
}

// 6/8 has two beat lines between bar lines; the beat colour shows only there.
TEST(TemplateSketch, ABarOfSixEightHoldsTwoBeatLines)
{
    ThemePalette& pal = currentPalette();
    // pal is a reference to the live palette, so the old colours need a copy by value.
    const ThemePalette kept = pal;
    // Each role gets a colour that one channel tells apart: dark lane, red beat lines, green bar
    // lines. The pixel counts below depend on that.
    pal[PaletteRole::trackLane] = QColor(10, 10, 10);
    pal[PaletteRole::gridBeat] = QColor(200, 0, 0);
    pal[PaletteRole::gridBar] = QColor(0, 200, 0);
    startpage::PreviewSketch sketch = startpage::buildPreviewSketch(stateWith(6, 8, 120, {}), 1);
    sketch.rows[0].name.clear();
    QImage img(500, 100, QImage::Format_RGB32);
    img.fill(Qt::black);
    {
        // The painter must end before the image is read, hence the inner block.
        QPainter p(&img);
        startpage::paintPreviewSketch(p, QRectF(img.rect()), QRectF(img.rect()), sketch);
    }
    pal = kept;
    // Count beat and bar columns along a row inside the first lane bar.
    const int y = 80;
    // The name column takes 22% of the width: 110 px of 500. The other 390 px hold 8 bars of 48.75
    // px each, so the first bar runs from 110 to 158.75.
    const double x0 = std::round(500 * 0.22);
    const double g = (500 - x0) / 8;
    int beats = 0, bars = 0;
    // Starting 2 px in leaves out the bar line on the left edge. The scan covers columns 112 to
    // 158, where the beat lines fall near 126 and 142.
    for (int x = static_cast<int>(x0) + 2; x < static_cast<int>(x0 + g) + 1; ++x) {
        const QColor c = img.pixelColor(x, y);
        // The comparison adds 0 or 1 per column, so a beat line smeared over two strong columns
        // would be counted twice and fail the test.
        beats += c.red() > 150 && c.green() < 60;
    }
    // This scan is a little wider on both sides so that the bar lines at the edges come into it.
    for (int x = static_cast<int>(x0) - 1; x < static_cast<int>(x0 + g) + 2; ++x)
        bars += img.pixelColor(x, y).green() > 150 && img.pixelColor(x, y).red() < 60;
    EXPECT_EQ(beats, 2);
    EXPECT_GE(bars, 1);
}

TEST(TemplateSketch, TheTiltedPictureCoversTheCard)
{
    startpage::StartCard card(startpage::StartCard::Template);
    // value() returns a default entry instead of failing when the index is out of range.
    auto recording = startpage::builtInEntries().value(1);
    card.setEntry(recording);
    const QPixmap pm = card.tiltedPicture(QSize(372, 209), 1.0);
    ASSERT_FALSE(pm.isNull());
    const QImage img = pm.toImage().convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(img.size(), QSize(372, 209));
    // Tilting a rectangle can leave empty wedges at the corners, so every pixel has to be fully
    // opaque, not just the middle.
    int transparent = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            transparent += qAlpha(img.pixel(x, y)) < 255;
    EXPECT_EQ(transparent, 0);
    pm.save(artefacts() + QStringLiteral("template-card-perspective.png"));
    card.rowPicture(QSize(372, 209), 1.0).save(artefacts() + QStringLiteral("template-card-flat.png"));

    // An empty size gives a null picture, while a single pixel is already a valid size.
    EXPECT_TRUE(card.tiltedPicture(QSize(0, 0), 1.0).isNull());
    EXPECT_EQ(card.tiltedPicture(QSize(1, 1), 1.0).size(), QSize(1, 1));

    // The visible part of a flat picture lies inside it and is smaller.
    const QRectF vis = startpage::tiltVisibleSourceRect(QSize(400, 225), QSize(372, 209));
    EXPECT_TRUE(QRectF(0, 0, 400, 225).contains(vis));
    EXPECT_LT(vis.width(), 400);
    // An empty source gives an empty rectangle. With an empty target there is nothing to fit to,
    // and the whole source counts as visible.
    EXPECT_EQ(startpage::tiltVisibleSourceRect(QSize(0, 0), QSize(10, 10)), QRectF(0, 0, 0, 0));
    EXPECT_EQ(startpage::tiltVisibleSourceRect(QSize(40, 20), QSize(0, 10)), QRectF(0, 0, 40, 20));
}

TEST(TemplateSketch, PicturesAreKeptUntilKeyOrThemeChanges)
{
    startpage::StartCard a(startpage::StartCard::Template);
    startpage::StartCard b(startpage::StartCard::Template);
    const auto blank = startpage::builtInEntries().value(0);
    a.setEntry(blank);
    b.setEntry(blank);
    // Both cards show the same entry, yet their keys differ, so one card's kept pictures are not
    // taken for the other's.
    EXPECT_NE(a.pictureKey(), b.pictureKey());
    EXPECT_TRUE(a.pictureKey().startsWith(QStringLiteral("mvstart:builtin:blank#")));

    const QPixmap first = a.rowPicture(QSize(120, 60), 1.0);
    // An equal cacheKey means both pixmaps share the same contents, so the second call did not
    // draw again.
    EXPECT_EQ(a.rowPicture(QSize(120, 60), 1.0).cacheKey(), first.cacheKey());
    ThemePalette& pal = currentPalette();
    const QColor accent = pal[PaletteRole::accent];
    pal[PaletteRole::accent] = QColor(1, 2, 3);
    EXPECT_NE(a.rowPicture(QSize(120, 60), 1.0).cacheKey(), first.cacheKey());
    // Drawn while the accent is still changed. Putting the accent back is then itself the theme
    // change that must give a new tilted picture.
    const QPixmap tilted = a.tiltedPicture(QSize(120, 68), 1.0);
    pal[PaletteRole::accent] = accent;
    EXPECT_NE(a.tiltedPicture(QSize(120, 68), 1.0).cacheKey(), tilted.cacheKey());
    // The size is in device pixels: 120 x 60 at ratio 2 is 240 x 120.
    EXPECT_EQ(a.rowPicture(QSize(120, 60), 2.0).size(), QSize(240, 120));
}

} // namespace

#include "ui/startscreen/MorvellanDashboard.h"
#include "ui/startscreen/StartTemplates.h"
#include "ui/theme/BuiltInThemes.h"

#include <QFile>
#include <QJsonDocument>
#include <QTest>

namespace {

// The Home page greets by the clock; the templates page shows a user
// template's own arrangement beside the built-ins.
TEST(TemplateSketch, HomeInTheMorningAndTheTemplatesPage)
{
    theme::applyBuiltInTheme(1);
    currentPalette().wallpaperImage.clear();
    morvellan::ProjectState song;
    song.metadata.tempo = 96;
    const std::pair<const char*, const char*> tracks[] = {{"Drums", "#E56B5D"}, {"Bass", "#40B2E9"}, {"Pads", "#ABA8F5"}};
    for (int i = 0; i < 3; ++i) {
        morvellan::TrackState t;
        t.trackId = i;
        t.trackName = QLatin1String(tracks[i].first);
        t.trackColorHex = QLatin1String(tracks[i].second);
        for (int k = 0; k < 3; ++k) {
            morvellan::ClipState c;
            c.name = QStringLiteral("Part %1").arg(k + 1);
            c.kind = i == 2 ? QStringLiteral("pattern") : QStringLiteral("audio");
            // Clips on a track start 8 s apart and last 6 s, leaving 2 s gaps, and each track
            // begins 2 s after the one above. The last clip starts at 2 * 8 + 2 * 2 = 20 s.
            c.timelinePositionSeconds = k * 8.0 + i * 2.0;
            c.clipLengthSeconds = 6.0;
            t.clips.append(c);
        }
        song.tracks.append(t);
    }
    const QString folder = startpage::templatesFolder();
    QDir().mkpath(folder);
    // The state is given no title, so the card's title, looked for below, comes from the file
    // name.
    QFile f(folder + QStringLiteral("/Beat Tape.morvellan"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(song.toJson()).toJson());
    // Closing flushes the text to disk before the dashboard reads the folder.
    f.close();

    // A fixed time of 9:15 keeps the greeting in the picture the same at whatever hour the test
    // runs.
    MorvellanDashboard::greetingClock() = [] { return QDateTime(QDate(2026, 3, 4), QTime(9, 15)); };
    MorvellanDashboard d;
    d.resize(1080, 660);
    d.show();
    // Lets the event loop run so that layout and painting are done before the grab.
    QTest::qWait(60);
    EXPECT_TRUE(d.grab().save(artefacts() + QStringLiteral("startscreen-home-morning-1080x660.png")));
    d.showSection(QStringLiteral("templates"));
    QTest::qWait(60);
    EXPECT_TRUE(d.grab().save(artefacts() + QStringLiteral("templates-page-1080x660.png")));
    // Without this flag the loop would pass silently if no card had the title.
    bool userCard = false;
    for (startpage::StartCard* card : d.templatesFlow->cards())
        if (card->entry().title == QStringLiteral("Beat Tape")) {
            userCard = true;
            // Three tracks with three clips each.
            EXPECT_EQ(card->sketch().clips.size(), 9);
            EXPECT_EQ(card->sketch().rows.value(0).name, QStringLiteral("Drums"));
        }
    EXPECT_TRUE(userCard);
    // Takes the fixed time out again so that it does not reach later tests.
    MorvellanDashboard::greetingClock() = {};
}

} // namespace

#include "app/core/SettingsStore.h"
#include "model/RecentProjects.h"

namespace {

// A jump-back card gets its project's newest kept picture, decoded off the
// GUI thread and at most 900 pixels wide.
TEST(TemplateSketch, JumpBackCardsGetTheirPictures)
{
    theme::applyBuiltInTheme(1);
    QTemporaryDir tmp;
    const QString project = tmp.filePath(QStringLiteral("Song/Song.morvellan"));
    QDir().mkpath(tmp.filePath(QStringLiteral("Song/Versions")));
    QFile f(project);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{}");
    f.close();
    QImage wide(1800, 600, QImage::Format_RGB32);
    wide.fill(QColor(200, 60, 40));
    // The picture goes into the Versions folder beside the project file, which is where the card
    // finds it.
    ASSERT_TRUE(wide.save(tmp.filePath(QStringLiteral("Song/Versions/v1.png"))));
    // The project has to be in the recent list before the dashboard is built, since the cards are
    // checked right after construction.
    RecentProjects::add(*app::openSettings(), project, QStringLiteral("Song"), 120.0, 2, QString());

    MorvellanDashboard d;
    d.resize(1080, 660);
    ASSERT_EQ(d.jumpBackFlow->cards().size(), 1);
    startpage::StartCard* card = d.jumpBackFlow->cards().first();
    QElapsedTimer t;
    t.start();
    // The decoded picture arrives through the event loop, so qWait has to keep it running; a plain
    // sleep would block delivery. Gives up after 20 s.
    while (card->image().isNull() && t.elapsed() < 20000)
        QTest::qWait(10);
    ASSERT_FALSE(card->image().isNull());
    // Scaled by 900 / 1800 = 0.5 with the proportions kept, so 600 rows become 300.
    EXPECT_EQ(card->image().size(), QSize(900, 300));
    d.show();
    QTest::qWait(50);
    const QImage shown = card->grab().toImage();
    // The picture is one solid colour, so scaling and cropping cannot alter the sampled pixel. The
    // point a third of the way down has to lie clear of the card's text.
    EXPECT_EQ(shown.pixelColor(shown.width() / 2, shown.height() / 3).rgb(), QColor(200, 60, 40).rgb());
}

} // namespace

#include <QFontMetrics>

namespace {

TEST(TemplateSketch, CardCaptions)
{
    morvellan::ProjectState s;
    s.metadata.tempo = 96;
    // A 4/4 signature is left out of the summary; only another one, such as 6/8 below, is added at
    // the end.
    EXPECT_EQ(startpage::projectStateSummary(s), QStringLiteral("96 BPM  \u00b7  0 tracks"));
    s.tracks.append(morvellan::TrackState());
    s.metadata.timeSignatureNumerator = 6;
    s.metadata.timeSignatureDenominator = 8;
    EXPECT_EQ(startpage::projectStateSummary(s), QStringLiteral("96 BPM  \u00b7  1 track  \u00b7  6/8"));
    // A project keeping more rows than it has records counts its rows.
    s.metadata.activeTrackCount = 20;
    EXPECT_EQ(startpage::projectStateSummary(s), QStringLiteral("96 BPM  \u00b7  20 tracks  \u00b7  6/8"));

    // The built-in cards count the 16 tracks a new song opens with.
    for (const startpage::StartEntry& e : startpage::builtInEntries())
        EXPECT_EQ(startpage::projectStateSummary(startpage::builtInTemplateState(e.id, e.tempo, e.numerator, e.denominator)),
                  QStringLiteral("120 BPM  \u00b7  16 tracks"))
            << qPrintable(e.id);

    const QFontMetrics fm(makeUiFont(11, 400, false));
    const QString three = QStringLiteral("Yesterday  \u00b7  120 BPM  \u00b7  12 tracks");
    const int all = fm.horizontalAdvance(three);
    const int two = fm.horizontalAdvance(QStringLiteral("Yesterday  \u00b7  120 BPM"));
    const int one = fm.horizontalAdvance(QStringLiteral("Yesterday"));
    // The full text is kept at exactly its own width. One pixel less drops the whole last part
    // with its separator instead of cutting letters.
    EXPECT_EQ(startpage::fitCaption(three, fm, all), three);
    EXPECT_EQ(startpage::fitCaption(three, fm, all - 1), QStringLiteral("Yesterday  \u00b7  120 BPM"));
    EXPECT_EQ(startpage::fitCaption(three, fm, two - 1), QStringLiteral("Yesterday"));
    // The first part is returned whole even when it is 5 px too wide, so the caller never gets an
    // empty caption here.
    EXPECT_EQ(startpage::fitCaption(three, fm, one - 5), QStringLiteral("Yesterday")); // then only elided
}

} // namespace
