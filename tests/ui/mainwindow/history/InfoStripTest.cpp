// The project info strip: tempo texts, the miniature grid, the painted
// controls and their clicks and tooltips, pictures with a cover and a
// miniature.
#include "ui/mainwindow/history/ProjectInfoStrip.h"
#include "HistoryTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QTest>

using namespace historytest;
using projectinfo::ClipBlock;
using projectinfo::Strip;

namespace {

// Makes a 64 by 64 picture in the given colour with a white square from 16 to 47 both ways,
// returned as the base64 text that setCoverData takes. The painter is ended before saving, so that
// the image is finished when it is encoded.
QByteArray pngBase64(const QColor& colour)
{
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(colour);
    QPainter p(&image);
    p.fillRect(QRect(16, 16, 32, 32), Qt::white);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toBase64();
}

} // namespace

TEST(InfoStrip, TempoAndTrackTexts)
{
    // The tempo is rounded to one decimal and a zero decimal is dropped: 120.02 becomes 120.0 and
    // reads "120", while 99.96 rounds up to 100 and 99.94 stays at 99.9.
    const struct { double bpm; const char* text; } cases[] = {
        { 120.02, "120 BPM" }, { 120.5, "120.5 BPM" }, { 99.96, "100 BPM" }, { 99.94, "99.9 BPM" }, { 87.0, "87 BPM" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(projectinfo::tempoText(c.bpm), QString::fromUtf8(c.text)) << c.bpm;
    EXPECT_EQ(projectinfo::trackCountText(1), QStringLiteral("1 track"));
    EXPECT_EQ(projectinfo::trackCountText(0), QStringLiteral("0 tracks"));
}

TEST(InfoStrip, MiniatureGridRowsAndRuns)
{
    Strip strip;
    const QColor red(200, 40, 40);
    const QColor blue(40, 40, 200);
    // 40 rows are drawn in 16.
    strip.setMiniature({ { 0, 0, 10, red }, { 39, 0, 10, red }, { 20, 0, 10, red } }, 40, 100);
    // The expected rows fit row * 15 / 39 rounded down, which puts the first and last tracks on
    // the first and last grid rows: 39 gives 15 and 20 gives 7. A plain row * 16 / 40 would put
    // row 20 on 8. Blocks come out sorted by row, not in the order they were given.
    EXPECT_EQ(strip.miniRows, 16);
    QList<int> rows;
    for (const projectinfo::MiniBlock& b : strip.blocks)
        rows << b.row;
    EXPECT_EQ(rows, (QList<int> { 0, 7, 15 }));
    // 16 rows or fewer keep their own rows; later blocks overwrite earlier ones and runs merge.
    strip.setMiniature({ { 3, 0, 50, red }, { 3, 25, 10, blue }, { 3, 50, 50, red }, { 9, 99.9, 5, blue } }, 12, 100);
    // A block is given as row, start, length and colour. The grid has 192 columns, so with a
    // length of 100 one unit is 1.92 columns. Blue covers 25 to 35, which is column 48 to 67.2,
    // with the end rounded up to 68. The rest of the first red block, 68 to 96, joins the second
    // red one into a single run, 68 to 192.
    EXPECT_EQ(strip.miniRows, 12);
    ASSERT_EQ(strip.blocks.size(), 4u);
    EXPECT_EQ(strip.blocks[0].row, 3);
    EXPECT_EQ(strip.blocks[0].start, 0);
    EXPECT_EQ(strip.blocks[0].end, 48);
    EXPECT_EQ(strip.blocks[1].rgb, blue.rgb());
    EXPECT_EQ(strip.blocks[1].start, 48);
    EXPECT_EQ(strip.blocks[1].end, 68);
    EXPECT_EQ(strip.blocks[2].start, 68);
    EXPECT_EQ(strip.blocks[2].end, 192);
    EXPECT_EQ(strip.blocks[3].row, 9);
    // 99.9 falls on column 191.8, rounded down to 191, and the end at 104.9 lies past the song and
    // is cut to 192.
    EXPECT_EQ(strip.blocks[3].start, 191); // held inside the grid, at least one column
    EXPECT_EQ(strip.blocks[3].end, 192);
    // Nothing to draw: no miniature.
    strip.setMiniature({}, 4, 100);
    // Both an empty clip list and a length of 0 reset the row count to 0. The blocks of the
    // earlier calls must go too, or an old miniature would remain.
    EXPECT_EQ(strip.miniRows, 0);
    strip.setMiniature({ { 0, 0, 1, red } }, 4, 0);
    EXPECT_EQ(strip.miniRows, 0);
    EXPECT_TRUE(strip.blocks.empty());
}

TEST(InfoStrip, CoverDecodesOnlyValidPng)
{
    Strip strip;
    // The return value says whether the text changed, not whether a picture came out of it. That
    // is why the undecodable text and the empty one below also return true, while both leave the
    // cover null and so drop the earlier picture.
    EXPECT_TRUE(strip.setCoverData(pngBase64(Qt::darkCyan)));
    EXPECT_FALSE(strip.cover.isNull());
    EXPECT_FALSE(strip.setCoverData(strip.coverData)); // unchanged text: nothing decoded again
    EXPECT_TRUE(strip.setCoverData(QByteArray("bm90IGEgcGljdHVyZQ==")));
    EXPECT_TRUE(strip.cover.isNull());
    EXPECT_TRUE(strip.setCoverData(QByteArray()));
    EXPECT_TRUE(strip.cover.isNull());
}

TEST(InfoStrip, PaintedControlsAreWhatClicksAndTooltipsHit)
{
    Strip strip;
    strip.resize(300, 116);
    strip.title = QStringLiteral("Night Drive");
    strip.bpm = 120.02;
    strip.trackCount = 3;
    strip.keyText = QStringLiteral("A minor");
    strip.statusText = QStringLiteral("Saved 5 min ago \u00b7 3 versions");
    int picks = 0;
    int suggestions = 0;
    QRect historyAnchor;
    QPoint keyAt;
    // The callbacks only record what they receive, so the checks below can tell which part a click
    // reached and which anchor was handed over.
    strip.onPickArtwork = [&] { ++picks; };
    strip.onUseSuggestion = [&] { ++suggestions; };
    strip.onHistoryClicked = [&](const QRect& r) { historyAnchor = r; };
    strip.onKeyClicked = [&](const QPoint& p) { keyAt = p; };

    // Nothing painted yet: only the art rectangle answers.
    EXPECT_TRUE(strip.statusRect.isEmpty());
    strip.show();
    QApplication::processEvents();
    renderWidget(strip);
    ASSERT_FALSE(strip.statusRect.isEmpty());
    EXPECT_TRUE(strip.suggestionRect.isEmpty());
    // This is the top of the status line without a suggestion pill. With the pill it is 81 further
    // down in this test, so the pill takes 24 pixels.
    EXPECT_EQ(strip.statusRect.top(), 57);

    // This point lies on the artwork. Only the left button picks a picture, so the right click
    // after it leaves the count at 1.
    QTest::mouseClick(&strip, Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(picks, 1);
    QTest::mouseClick(&strip, Qt::RightButton, {}, QPoint(50, 50));
    EXPECT_EQ(picks, 1);
    const QPoint status = strip.statusRect.center().toPoint();
    QTest::mouseMove(&strip, status);
    // Part 3 is the status line.
    EXPECT_EQ(strip.hoverPart, 3);
    QTest::mouseClick(&strip, Qt::LeftButton, {}, status);
    // Anchors are handed out in global coordinates, since a popup is placed on the screen and not
    // inside the strip.
    EXPECT_EQ(historyAnchor.topLeft(), strip.mapToGlobal(strip.statusRect.topLeft().toPoint()));
    EXPECT_EQ(historyAnchor.size(), strip.statusRect.size().toSize()); // two lines: the text and its versions
    QTest::mouseClick(&strip, Qt::LeftButton, {}, strip.keyRect.center().toPoint());
    // QRectF::bottom() is top plus height, unlike QRect's, and the 4 is added before the value is
    // cut to an integer. Rounding first could put the expected point one pixel off.
    EXPECT_EQ(keyAt, strip.mapToGlobal(QPoint(int(strip.keyRect.left()), int(strip.keyRect.bottom() + 4))));

    // Without a key a suggestion pill shows and moves the status line down.
    strip.keyText.clear();
    strip.suggestion = QStringLiteral("D major");
    // The fields were assigned directly, so the rectangles still belong to the last painting until
    // the strip is rendered again.
    renderWidget(strip);
    ASSERT_FALSE(strip.suggestionRect.isEmpty());
    EXPECT_EQ(strip.statusRect.top(), 81);
    QTest::mouseClick(&strip, Qt::LeftButton, {}, strip.suggestionRect.center().toPoint());
    EXPECT_EQ(suggestions, 1);

    // A narrow strip draws no text column, so nothing there can be clicked.
    strip.resize(140, 116);
    renderWidget(strip);
    // Painting has to empty the rectangles left from the 300 pixel layout, or clicks would still
    // hit controls that are no longer drawn.
    EXPECT_TRUE(strip.statusRect.isEmpty());
    EXPECT_TRUE(strip.keyRect.isEmpty());
}

TEST(InfoStrip, TooltipsFollowThePaintedParts)
{
    Strip strip;
    strip.resize(300, 116);
    strip.suggestion = QStringLiteral("D major");
    strip.statusText = QStringLiteral("Not saved yet");
    strip.statusAttention = true;
    strip.trackCount = 1;
    strip.show();
    QApplication::processEvents();
    renderWidget(strip);
    // Sends the tooltip event straight to the strip instead of waiting for a hovering mouse. The
    // result is what the strip's event handler returned, so true means that it dealt with the
    // event.
    auto tipAt = [&](const QPointF& p) {
        QHelpEvent e(QEvent::ToolTip, p.toPoint(), strip.mapToGlobal(p.toPoint()));
        return QApplication::sendEvent(&strip, &e);
    };
    EXPECT_TRUE(tipAt(strip.suggestionRect.center()));
    EXPECT_TRUE(tipAt(strip.statusRect.center()));
    EXPECT_TRUE(tipAt(strip.keyRect.center()));
    // The widget's own tooltip property still holds the artwork text after the other parts have
    // answered, so their texts must not be stored there.
    EXPECT_EQ(strip.toolTip(), QStringLiteral("Click the artwork to set a cover image for this project"));
}

// Writes three pictures for looking at and compares nothing. One strip is reused, so what belongs
// to the previous picture has to be cleared before the next one is rendered.
TEST(InfoStrip, Pictures)
{
    Strip strip;
    strip.resize(280, 116);
    strip.title = QStringLiteral("Night Drive");
    strip.bpm = 120.5;
    strip.keyText = QStringLiteral("A minor");
    strip.statusText = QStringLiteral("Saved 5 min ago \u00b7 3 versions");
    strip.setCoverData(pngBase64(QColor(160, 60, 120)));
    strip.show();
    QApplication::processEvents();
    renderWidget(strip, QStringLiteral("info-strip-cover.png"));

    strip.setCoverData({});
    std::vector<ClipBlock> clips;
    const QColor colours[] = { QColor(0x7a5fd6), QColor(0x1fa9b4), QColor(0xdf7a35), QColor(0xd6567a) };
    // Clips in a row start 24 apart and the longest lasts 21, so they never overlap. The last one,
    // row 7 with k = 3, runs from 100 to 121 and passes the song length of 120, so its end is held
    // at the grid's edge.
    for (int row = 0; row < 8; ++row)
        for (int k = 0; k < 4; ++k)
            clips.push_back({ row, row * 4.0 + k * 24.0, 14.0 + row, colours[(row + k) % 4] });
    strip.setMiniature(clips, 8, 120);
    strip.keyText.clear();
    strip.suggestion = QStringLiteral("D major");
    strip.statusText = QStringLiteral("Not saved yet");
    strip.statusAttention = true;
    renderWidget(strip, QStringLiteral("info-strip-miniature.png"));

    strip.setMiniature({}, 0, 0);
    strip.suggestion.clear();
    strip.statusText.clear();
    // Sets the hover state by call, so the placeholder is drawn as if the mouse were over it,
    // without moving a real pointer.
    strip.setArtworkHover(true);
    renderWidget(strip, QStringLiteral("info-strip-placeholder.png"));
}
