// The row painters of the browser's lists and the MP4 box walk of the cover reader.
#include "model/media/Mp4Box.h"
#include "ui/browser/RowPainters.h"
#include "ui/theme/ThemePalette.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QtEndian>

namespace {

// mkpath also succeeds when the folder is already there, so a test can ask for a path without
// preparing anything.
QString artefact(const QString& name)
{
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    return QStringLiteral(UI_ARTEFACT_DIR "/") + name;
}

// Runs `draw` on a fully transparent image, so a pixel with alpha above 0 is one that `draw`
// painted. The column helpers below rely on this. The painter is ended before the image is handed
// back, so nothing is still painting on it when the caller reads pixels.
template <typename Draw>
QImage paint(QSize size, Draw draw)
{
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    draw(p);
    p.end();
    return img;
}

// Counts the columns with at least one painted pixel. The break leaves only the inner loop, so a
// column counts once however many of its pixels are painted.
int paintedColumns(const QImage& img)
{
    int n = 0;
    for (int x = 0; x < img.width(); ++x)
        for (int y = 0; y < img.height(); ++y)
            if (qAlpha(img.pixel(x, y)) > 0) {
                ++n;
                break;
            }
    return n;
}

bool columnPainted(const QImage& img, int x)
{
    for (int y = 0; y < img.height(); ++y)
        if (qAlpha(img.pixel(x, y)) > 0)
            return true;
    return false;
}

} // namespace

TEST(RowPainters, GuardsColumnsPlayedPartAndPlayhead)
{
    const QList<float> full(40, 1.0f);
    // A rectangle 2 pixels high gets nothing at all, even with peaks at full level; at 10 pixels
    // high the same peaks fill all 20 columns.
    EXPECT_EQ(paintedColumns(paint({ 20, 10 }, [&](QPainter& p) {
                  rowpaint::drawRowWaveform(p, QRect(0, 0, 20, 2), full, Qt::white);
              })),
              0);
    EXPECT_EQ(paintedColumns(paint({ 20, 10 }, [&](QPainter& p) {
                  rowpaint::drawRowWaveform(p, QRect(0, 0, 20, 10), full, Qt::white);
              })),
              20);
    EXPECT_FLOAT_EQ(rowpaint::columnPeak({ 0.1f, 0.9f, 0.2f, 0.3f }, 0, 2), 0.9f); // indexes 0..2 inclusive
    // An empty list gives 0 although the range asks for indexes 0 to 2, so a row without peaks
    // needs no check by the caller.
    EXPECT_FLOAT_EQ(rowpaint::columnPeak({}, 0, 2), 0.0f);

    // Fraction 0: only the playhead at the left edge; 1.5 counts as 1.
    const QImage none = paint({ 20, 10 }, [&](QPainter& p) { rowpaint::drawRowPlayedWaveform(p, QRect(0, 0, 20, 10), full, 0.0); });
    EXPECT_EQ(paintedColumns(none), 1);
    EXPECT_EQ(none.pixelColor(0, 5).rgb(), currentPalette()[PaletteRole::playhead].rgb());
    // At the full fraction the playhead would fall on column 20, just outside the image; it is
    // held on column 19, the last one inside.
    const QImage all = paint({ 20, 10 }, [&](QPainter& p) { rowpaint::drawRowPlayedWaveform(p, QRect(0, 0, 20, 10), full, 1.5); });
    EXPECT_EQ(paintedColumns(all), 20);
    EXPECT_EQ(all.pixelColor(19, 5).rgb(), currentPalette()[PaletteRole::playhead].rgb());
    // Half of 20 columns is 10: columns 0 to 9 are the played part and column 10 is the playhead,
    // which makes 11. The unplayed columns stay empty, because this painter leaves them to
    // drawRowWaveform.
    const QImage half = paint({ 20, 10 }, [&](QPainter& p) { rowpaint::drawRowPlayedWaveform(p, QRect(0, 0, 20, 10), full, 0.5); });
    EXPECT_EQ(paintedColumns(half), 11);
    EXPECT_EQ(half.pixelColor(10, 0).rgb(), currentPalette()[PaletteRole::playhead].rgb());

    // The smooth envelope: a playhead at the played fraction, nothing for a flat rectangle.
    const QImage smooth = paint({ 40, 20 }, [&](QPainter& p) {
        rowpaint::drawSmoothRowWaveform(p, QRectF(0, 2, 40, 16), QList<float>(40, 0.5f), QColor(90, 160, 230), 0.25);
    });
    // A quarter of 40 is column 10. Row 1 lies above the rectangle's top at 2, so the playhead
    // must reach beyond the envelope's own area. Column 30 is past the playhead and shows that the
    // unplayed part is painted too.
    EXPECT_EQ(smooth.pixelColor(10, 1).rgb(), currentPalette()[PaletteRole::playhead].rgb());
    EXPECT_TRUE(columnPainted(smooth, 30));
    EXPECT_EQ(paintedColumns(paint({ 40, 20 }, [&](QPainter& p) {
                  rowpaint::drawSmoothRowWaveform(p, QRectF(0, 0, 40, 2), full, Qt::white, -1);
              })),
              0);
}

TEST(RowPainters, PatternNotes)
{
    // Each note is start, end and pitch as fractions of the rectangle. The second spans 90 to 91
    // at a width of 100, which would be empty after the one-pixel gap.
    const QList<rowpaint::PreviewNote> notes { { 0.0f, 0.5f, 0.0f }, { 0.9f, 0.91f, 1.0f } };
    EXPECT_EQ(paintedColumns(paint({ 100, 6 }, [&](QPainter& p) {
                  rowpaint::drawPatternPreview(p, QRect(0, 0, 100, 6), notes, QColor(), false);
              })),
              0);
    const QImage img = paint({ 100, 20 }, [&](QPainter& p) {
        rowpaint::drawPatternPreview(p, QRect(0, 0, 100, 20), notes, QColor(200, 40, 40), true);
    });
    // The first note spans 0..49 less one pixel; the second, under 2 pixels, is still 1 wide.
    EXPECT_TRUE(columnPainted(img, 48));
    EXPECT_FALSE(columnPainted(img, 49));
    EXPECT_TRUE(columnPainted(img, 90));
    EXPECT_FALSE(columnPainted(img, 91));
    // Pitch 0 lies on row 2, and the opaque colour passed in arrives there with alpha 235. Larger
    // pitch values lie further down: pitch 1 is on row 2 + 14 = 16 of 20.
    EXPECT_EQ(qAlpha(img.pixel(0, 2)), 235);
    EXPECT_GT(qAlpha(img.pixel(90, 2 + 14)), 0); // pitch 1 sits at top + 2 + (h - 6)
}

// Checks no pixels: it fails only if the picture can't be saved, and the result is there to be
// looked at.
TEST(RowPainters, PictureOfAPlayingFileRow)
{
    const ThemePalette& pal = currentPalette();
    QList<float> peaks;
    // Four bursts of 55 values, each fading from its start. The factor falls from 1 to exp(-54 /
    // 30), about 0.17, and the 0.2 floor keeps each peak between 0.2 and 1.
    for (int i = 0; i < 220; ++i)
        peaks << float(0.2 + 0.8 * std::abs(std::sin(i * 0.21)) * std::exp(-(i % 55) / 30.0));
    const QImage img = paint({ 320, 300 }, [&](QPainter& p) {
        p.fillRect(QRect(0, 0, 320, 300), pal[PaletteRole::panelBg]);
        p.setPen(pal[PaletteRole::textSecondary]);
        for (int row = 0; row < 7; ++row) {
            // Rows are 34 high at a step of 36, so the seventh ends at 10 + 216 + 34 = 260 and
            // leaves room for the smooth waveform, which starts at 276.
            const QRect r(0, 10 + row * 36, 320, 34);
            const bool playing = row == 2;
            if (playing) {
                p.fillRect(r, pal[PaletteRole::selectionBg]);
                p.fillRect(QRect(0, r.top() + 1, 2, r.height() - 2), pal[PaletteRole::accent]);
            }
            p.drawText(r.adjusted(12, 0, 0, 0), Qt::AlignVCenter, QStringLiteral("Loop %1.wav").arg(row + 1));
            const QRect wave(140, r.top() + 6, 168, r.height() - 12);
            QColor muted = pal[PaletteRole::textMuted];
            // The whole waveform goes down first in the muted colour; the playing row then covers
            // its first 40 percent, so the order of the two calls matters.
            rowpaint::drawRowWaveform(p, wave, peaks, muted);
            if (playing)
                rowpaint::drawRowPlayedWaveform(p, wave, peaks, 0.4);
        }
        rowpaint::drawSmoothRowWaveform(p, QRectF(12, 296 - 20, 296, 16), peaks, pal[PaletteRole::accent], 0.6);
    });
    ASSERT_TRUE(img.save(artefact(QStringLiteral("filetree_row_playing_320x300.png"))));
}

namespace {

// Builds one MP4 box. Mode 8 writes a 32-bit size that counts the 8 header bytes, and mode 16
// writes a 64-bit size that counts 16. Mode 0 writes size 0, meaning the box runs to the end, so
// such a box must come last.
QByteArray box(const char* type, const QByteArray& payload, int sizeMode = 8)
{
    QByteArray out;
    auto be32 = [&](quint32 v) { char b[4]; qToBigEndian(v, b); out.append(b, 4); };
    if (sizeMode == 16) {
        // A size of 1 says that the real size follows the type as a 64-bit number.
        be32(1);
        out.append(type, 4);
        char b[8];
        qToBigEndian(quint64(16 + payload.size()), b);
        out.append(b, 8);
    } else {
        be32(sizeMode == 0 ? 0 : quint32(8 + payload.size()));
        out.append(type, 4);
    }
    return out + payload;
}

} // namespace

TEST(Mp4Boxes, LargeSizesRunToTheEndAndCutHeaders)
{
    // Offsets: "free" takes 0 to 12, "moov" 12 to 48 with its 16-byte header and 20 bytes of
    // payload, and "mdat" 48 to 60.
    const QByteArray data = box("free", "abcd") + box("moov", QByteArray(20, 'm'), 16) + box("mdat", "rest", 0);
    QBuffer dev;
    dev.setData(data);
    ASSERT_TRUE(dev.open(QIODevice::ReadOnly));
    std::int64_t at = 0, size = 0;
    ASSERT_TRUE(findMp4Box(dev, 0, data.size(), "moov", at, size));
    // `at` and `size` describe the payload, not the box: 12 + 16 = 28 is the first byte after the
    // long header.
    EXPECT_EQ(at, 12 + 16);
    EXPECT_EQ(size, 20);
    ASSERT_TRUE(findMp4Box(dev, 0, data.size(), "mdat", at, size));
    EXPECT_EQ(at, 12 + 36 + 8);
    // The header holds size 0, so the length comes from the end offset: 60 - 56 = 4.
    EXPECT_EQ(size, 4);
    EXPECT_FALSE(findMp4Box(dev, 0, data.size(), "udta", at, size));
    // The end falls inside the second header: no result.
    EXPECT_FALSE(findMp4Box(dev, 0, 12 + 6, "moov", at, size));
    // A box that would pass the end offset.
    EXPECT_FALSE(findMp4Box(dev, 0, 12 + 30, "moov", at, size));
}
