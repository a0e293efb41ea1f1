// Replaying recorded drawing commands: each kind as it lands in the picture,
// clips and the antialiasing switch, slices that run past their pool, and
// the command font.
#include "ui/skin/SkinScriptParts.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace {

using Scripts::Panels::DrawCommand;
using Scripts::Panels::DrawList;

// The kind numbers used below are 0 clear, 1 rectangle, 2 line, 3 ellipse, 4 text, 5 polygon, 6
// clip, 7 clip reset, 8 clip preview, 9 gradient and 10 the antialiasing switch, which reads
// filled as on or off.
DrawCommand command(std::uint8_t kind, std::uint32_t colour, QRectF r = {}, std::uint8_t filled = 1)
{
    DrawCommand c;
    c.kind = kind;
    c.colour = colour;
    c.filled = filled;
    c.x = float(r.x());
    c.y = float(r.y());
    c.w = float(r.width());
    c.h = float(r.height());
    return c;
}

// The image starts transparent, so an alpha of 0 means that no command reached the pixel.
// Antialiasing is off by default to keep edges free of half-covered pixels, which would upset the
// exact colour checks.
QImage replay(const DrawList& list, QSize size = { 20, 20 }, bool antialias = false)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, antialias);
    skinparts::paintCommands(p, list, QRectF(QPointF(0, 0), size));
    return image;
}

// Colours are packed as red, green, blue and alpha, with alpha in the low byte.
constexpr std::uint32_t kRed = 0xFF0000FF;
constexpr std::uint32_t kBlue = 0x0000FFFF;

TEST(ScriptReplay, ShapesLandWhereTheyAreRecorded)
{
    // A line keeps its end point, not a size, in w and h: (0, 5) with w = 19 and h = 5 is the flat
    // line to (19, 5). Read as a size it would slope down to (19, 10) and miss the pixel (10, 5).
    const struct {
        const char* what;
        DrawCommand c;
        QPoint inside;
        QPoint outside;
    } cases[] = {
        { "clear fills the target", command(0, kRed), { 19, 19 }, { -1, -1 } },
        { "a filled rectangle", command(1, kRed, { 2, 2, 6, 6 }), { 4, 4 }, { 10, 10 } },
        { "a rounded one", [] { auto c = command(1, kRed, { 0, 0, 20, 20 }); c.radius = 8; return c; }(), { 10, 10 }, { 0, 0 } },
        { "an outline", command(1, kRed, { 2, 2, 10, 10 }, 0), { 2, 6 }, { 7, 7 } },
        { "a line", [] { auto c = command(2, kRed, { 0, 5, 19, 0 }); c.h = 5; return c; }(), { 10, 5 }, { 10, 10 } },
        { "an ellipse", command(3, kRed, { 0, 0, 20, 20 }), { 10, 10 }, { 1, 1 } },
    };
    for (const auto& c : cases) {
        DrawList list;
        list.append(c.c);
        const QImage image = replay(list);
        EXPECT_EQ(image.pixel(c.inside), qRgb(255, 0, 0)) << c.what;
        if (image.rect().contains(c.outside)) {
            EXPECT_EQ(qAlpha(image.pixel(c.outside)), 0) << c.what;
        }
    }
}

TEST(ScriptReplay, GradientsRunDownOrAcross)
{
    for (const bool across : { false, true }) {
        DrawList list;
        DrawCommand c = command(9, kRed, { 0, 0, 20, 20 });
        c.colour2 = kBlue;
        c.flags = across ? 1 : 0;
        list.append(c);
        const QImage image = replay(list);
        // These two corners tell the directions apart; the top left is near red and the bottom
        // right near blue either way.
        const QRgb topRight = image.pixel(19, 0);
        const QRgb bottomLeft = image.pixel(0, 19);
        // Across: the right edge is blue and the bottom left red; down: the reverse.
        EXPECT_EQ(qBlue(topRight) > qRed(topRight), across);
        EXPECT_EQ(qRed(bottomLeft) > qBlue(bottomLeft), across);
    }
}

TEST(ScriptReplay, ClipsReplaceEachOtherAndTheAntialiasSwitchOutlivesThem)
{
    DrawList list;
    list.append(command(6, 0, { 0, 0, 5, 5 }));
    list.append(command(6, 0, { 10, 10, 5, 5 })); // replaces the first clip
    // The clear is held to the clip in force. Had the second clip been intersected with the first,
    // which it does not touch, nothing would be left to fill at (12, 12).
    list.append(command(0, kRed));
    list.append(command(7, 0));
    list.append(command(7, 0)); // a reset without a clip changes nothing
    const QImage image = replay(list);
    EXPECT_EQ(qAlpha(image.pixel(2, 2)), 0);
    EXPECT_EQ(image.pixel(12, 12), qRgb(255, 0, 0));
    EXPECT_EQ(qAlpha(image.pixel(17, 17)), 0);

    // Antialiasing switched off inside a clip holds after its reset: a
    // diagonal line then has no half-covered pixels.
    DrawList aa;
    aa.append(command(6, 0, { 0, 0, 20, 20 }));
    // Switched off between clip and reset: a reset done with QPainter::restore() alone would bring
    // the antialiasing hint back along with the old clip.
    aa.append(command(10, 0, {}, 0));
    aa.append(command(7, 0));
    DrawCommand line = command(2, kRed, { 0, 0, 20, 0 });
    line.h = 7;
    aa.append(line);
    const QImage lined = replay(aa, { 20, 20 }, true);
    for (int x = 0; x < 20; ++x)
        for (int y = 0; y < 20; ++y)
            EXPECT_TRUE(qAlpha(lined.pixel(x, y)) == 0 || qAlpha(lined.pixel(x, y)) == 255) << x << "," << y;
}

TEST(ScriptReplay, SlicesPastTheirPoolDrawWhatIsThere)
{
    DrawList list;
    // The pool is a flat run of x and y values, so these eight numbers are four points.
    list.points = { 0, 0, 19, 0, 19, 19, 0, 19 };
    DrawCommand polygon = command(5, kRed);
    polygon.pointOffset = 0;
    polygon.pointCount = 40; // only four points are in the pool
    list.append(polygon);
    EXPECT_EQ(replay(list).pixel(10, 10), qRgb(255, 0, 0));

    // A text slice outside its pool draws nothing (and does not read past it).
    const struct {
        // The pool holds four characters and a slice must end by 4: 0 + 4 fits, while 0 + 5 and 3
        // + 2 both reach 5. Unlike the polygon's points, a slice that runs over is dropped whole
        // rather than shortened.
        int offset;
        int length;
        bool draws;
    } texts[] = { { 0, 4, true }, { 0, 5, false }, { 3, 2, false }, { -1, 4, false }, { 0, 0, false }, { 2, -3, false } };
    for (const auto& t : texts) {
        DrawList words;
        words.text = "WWWW";
        DrawCommand c = command(4, kRed);
        c.y = 16;
        c.radius = 14;
        c.textOffset = t.offset;
        c.textLength = t.length;
        words.append(c);
        const QImage image = replay(words, { 60, 20 });
        bool any = false;
        for (int x = 0; x < 60 && !any; ++x)
            for (int y = 0; y < 20 && !any; ++y)
                any = qAlpha(image.pixel(x, y)) > 0;
        EXPECT_EQ(any, t.draws) << t.offset << "+" << t.length;
    }
}

TEST(ScriptReplay, TextIsPlacedByItsFlagsInItsOwnFont)
{
    auto leftmost = [](std::uint8_t flags) {
        DrawList list;
        list.text = "MM";
        DrawCommand c = command(4, kRed);
        c.x = 50;
        c.y = 16;
        c.flags = flags;
        c.textOffset = 0;
        c.textLength = 2;
        list.append(c);
        const QImage image = replay(list, { 100, 20 });
        for (int x = 0; x < 100; ++x)
            for (int y = 0; y < 20; ++y)
                if (qAlpha(image.pixel(x, y)) > 0)
                    return x;
        return -1;
    };
    // x is 50 here: the text starts there with no flags, lies around it with 1 and ends at it with
    // 2, so the left edge moves further left from one to the next.
    const int left = leftmost(0);
    const int centred = leftmost(1);
    EXPECT_GE(left, 50);
    EXPECT_LT(centred, left);
    EXPECT_EQ(leftmost(3), centred); // centring wins over right alignment
    EXPECT_LT(leftmost(2), centred);

    DrawCommand c;
    QFont base("Inter");
    // 30 differs from both sizes expected below, which shows that the size comes from the command
    // and not from the base font: 12 when radius is left alone, 9 when radius is 9.
    base.setPointSize(30);
    EXPECT_EQ(skinparts::commandFont(base, c).pointSizeF(), 12.0);
    EXPECT_EQ(skinparts::commandFont(base, c).weight(), QFont::Normal);
    c.radius = 9;
    c.flags = 16;
    EXPECT_EQ(skinparts::commandFont(base, c).pointSizeF(), 9.0);
    EXPECT_EQ(skinparts::commandFont(base, c).weight(), 600);
}

TEST(ScriptReplay, ClipPreviewsNeedAPainterANumberAndTwoPixels)
{
    int calls = 0;
    qint64 seen = 0;
    skinparts::clipPreviewPainter() = [&](QPainter&, qint64 id, const QRectF&, const QColor&) {
        ++calls;
        seen = id;
    };
    const struct {
        const char* text;
        float w;
        bool calls;
    } cases[] = { { "12345", 4, true }, { "12x", 4, false }, { "", 4, false }, { "7", 1.5f, false } };
    for (const auto& c : cases) {
        DrawList list;
        list.text = c.text;
        DrawCommand cmd = command(8, kRed, { 0, 0, c.w, 4 });
        cmd.textOffset = 0;
        cmd.textLength = int(qstrlen(c.text));
        list.append(cmd);
        calls = 0;
        replay(list);
        EXPECT_EQ(calls == 1, c.calls) << c.text;
    }
    EXPECT_EQ(seen, 12345);
    // The painter is shared by the process and this lambda refers to local variables, so it must
    // be gone before they are.
    skinparts::clipPreviewPainter() = nullptr;
}

} // namespace
