// The device models built from a layout: the control-surface solids, their
// heights, outlines and labels, the keyboard's keys and the bodies of the
// other kinds.
#include "ui/settings/HardwarePage.h"
#include "ui/settings/HardwareScene.h"

#include <QDir>
#include <QPainter>

#include <gtest/gtest.h>

using namespace hwpage;

namespace {

Control control(int kind, QRectF rect, QString name)
{
    Control c;
    c.kind = kind;
    c.rect = rect;
    c.label = std::move(name);
    return c;
}

/** The parts of one control, in order. */
QList<Part3D> partsOf(const Built3D& built, int control)
{
    QList<Part3D> out;
    for (const Part3D& p : built.parts)
        if (p.control == control)
            out << p;
    return out;
}

} // namespace

TEST(HardwareScene, ControlSurfaceSolidsTopsAndOutlines)
{
    Layout layout;
    layout.size = QSizeF(400, 220);
    layout.controls = {control(0, QRectF(20, 40, 18, 120), QStringLiteral("Fader 1")),
                       control(1, QRectF(60, 40, 24, 24), QStringLiteral("Knob 1")),
                       control(2, QRectF(100, 40, 30, 16), QStringLiteral("Record arm")),
                       control(2, QRectF(140, 40, 30, 16), QStringLiteral("Transport")),
                       control(Pad, QRectF(180, 40, 36, 36), QStringLiteral("Pad 1")),
                       control(11, QRectF(240, 40, 20, 20), QStringLiteral("Odd"))};
    const Built3D built = buildScene(layout, FaderController);
    EXPECT_FLOAT_EQ(built.mmPerUnit, 0.47f);
    EXPECT_EQ(built.bounds, QRectF(0, 0, 400, 220));
    ASSERT_GE(built.parts.size(), 2);
    // Body and panel come first and belong to no control.
    EXPECT_EQ(built.parts[0].rect, built.bounds);
    EXPECT_FLOAT_EQ(built.parts[0].height, 20.0f);
    EXPECT_EQ(built.parts[1].rect, built.bounds.adjusted(5, 5, -5, -5));
    EXPECT_FLOAT_EQ(built.parts[1].base + built.parts[1].height, 20.4f);

    const QList<float> tops {30.4f, 34.4f, 24.4f, 24.4f, 23.4f, 20.4f};
    ASSERT_EQ(built.controlTops.size(), tops.size());
    for (int i = 0; i < tops.size(); ++i)
        EXPECT_FLOAT_EQ(built.controlTops[i], tops[i]) << i;

    // The fader's cap slides over the slot and is what the view outlines; it rests at the bottom.
    const QList<Part3D> fader = partsOf(built, 0);
    ASSERT_EQ(fader.size(), 1);
    EXPECT_EQ(fader[0].motion, 1);
    EXPECT_FLOAT_EQ(fader[0].travel, 120 - 12);
    EXPECT_EQ(built.controlRects[0], fader[0].rect);
    EXPECT_DOUBLE_EQ(fader[0].rect.bottom(), 40 + 6 + 108 + 11);
    // The knob's cap turns and carries its pointer.
    const QList<Part3D> knob = partsOf(built, 1);
    ASSERT_EQ(knob.size(), 1);
    EXPECT_EQ(knob[0].shape, 1);
    EXPECT_EQ(knob[0].motion, 2);
    EXPECT_FALSE(knob[0].label.isNull());
    EXPECT_EQ(built.controlRects[1], layout.controls[1].rect);
    // Pads have no print; a control of a kind above 10 keeps its top and rect and gets no solid.
    EXPECT_TRUE(partsOf(built, 4)[0].label.isNull());
    EXPECT_TRUE(partsOf(built, 5).isEmpty());
    EXPECT_EQ(built.controlRects[5], layout.controls[5].rect);
}

TEST(HardwareScene, ButtonLabelsAndLabelImages)
{
    // A 10-letter label prints its first letter only, a 9-letter one whole: compare the inked widths.
    auto inkedColumns = [](const QImage& image) {
        int columns = 0;
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (qAlpha(image.pixel(x, y)) > 60) {
                    ++columns;
                    break;
                }
        return columns;
    };
    Layout layout;
    layout.size = QSizeF(300, 100);
    layout.controls = {control(2, QRectF(10, 10, 60, 20), QStringLiteral("Record arm")),
                       control(2, QRectF(80, 10, 60, 20), QStringLiteral("Transport"))};
    const Built3D built = buildScene(layout, MidiController);
    const QImage cut = partsOf(built, 0)[0].label;
    const QImage whole = partsOf(built, 1)[0].label;
    ASSERT_FALSE(cut.isNull());
    EXPECT_EQ(cut.size(), QSize(480, 160)) << "8 pixels per layout unit";
    EXPECT_GT(inkedColumns(whole), 3 * inkedColumns(cut));

    const QImage tiny = paintLabel(QRectF(0, 0, 0.3, 0.4), [](QPainter&, const QRectF&) {});
    EXPECT_EQ(tiny.size(), QSize(4, 4));
    EXPECT_EQ(tiny.format(), QImage::Format_RGBA8888_Premultiplied);
    EXPECT_EQ(qAlpha(tiny.pixel(1, 1)), 0);
}

TEST(HardwareScene, KeysBodiesAndEmptyDevices)
{
    Device keys;
    keys.kind = Keyboard;
    keys.keys = 25;
    keys.lowestNote = 48;
    keys.knobs = 4;
    const Layout layout = deviceLayout(keys.kind, keys);
    const Built3D built = buildScene(layout, Keyboard);
    int white = 0, black = 0;
    for (int i = 0; i < layout.controls.size(); ++i) {
        if (layout.controls[i].kind != WhiteKey && layout.controls[i].kind != BlackKey)
            continue;
        const Part3D key = partsOf(built, i).value(0);
        const bool sharp = layout.controls[i].kind == BlackKey;
        EXPECT_EQ(sharp, layout.controls[i].label.contains(QLatin1Char('#')));
        (sharp ? black : white) += 1;
        EXPECT_FLOAT_EQ(key.base, sharp ? 16.0f : 13.0f) << layout.controls[i].label.toStdString();
        EXPECT_FLOAT_EQ(key.base + key.height, sharp ? 28.0f : 22.7f);
        EXPECT_FLOAT_EQ(built.controlTops[i], sharp ? 29.1f : 22.7f);
    }
    EXPECT_EQ(white, 15);
    EXPECT_EQ(black, 10);

    // Eight knobs and eight pads share the top row without touching (black keys sit on the white ones).
    keys.knobs = 8;
    keys.pads = 8;
    const Layout crowded = deviceLayout(keys.kind, keys);
    auto isKey = [](const Control& c) { return c.kind == WhiteKey || c.kind == BlackKey; };
    for (int i = 0; i < crowded.controls.size(); ++i)
        for (int j = i + 1; j < crowded.controls.size(); ++j)
            if (!isKey(crowded.controls[i]) || !isKey(crowded.controls[j])) {
                EXPECT_FALSE(crowded.controls[i].rect.intersects(crowded.controls[j].rect))
                    << crowded.controls[i].label.toStdString() << " / " << crowded.controls[j].label.toStdString();
            }
    for (const Control& c : crowded.controls)
        EXPECT_TRUE(QRectF(QPointF(0, 0), crowded.size).contains(c.rect)) << c.label.toStdString();

    // A controller that has shown nothing yet is its body and panel alone.
    Layout empty;
    empty.size = QSizeF(480, 220);
    const Built3D bare = buildScene(empty, MidiController);
    EXPECT_EQ(bare.parts.size(), 2);
    EXPECT_TRUE(bare.controlTops.isEmpty());
    EXPECT_TRUE(bare.controlRects.isEmpty());
    // The other kinds still have a body to show.
    for (int kind : {AudioInterface, Speakers, Microphone})
        EXPECT_GE(buildScene(empty, kind).parts.size(), 2) << kind;
    const Built3D speakers = buildScene(empty, Speakers);
    EXPECT_FALSE(speakers.parts[0].upright) << "the pad under the cabinet";
    EXPECT_TRUE(speakers.parts[2].upright) << "the baffle faces the front";
    EXPECT_FALSE(speakers.parts[4].label.isNull()) << "the cone is printed on the front";
}

TEST(HardwareScene, ScrewAndStripDecalsArePaintedToTheirMeasures)
{
    // A screw head of 5.2 units at 24 pixels a unit: an upright cross.
    const QImage screw = paintLabelSized(QSizeF(5.2, 5.2), 24, paintScrewHead);
    ASSERT_EQ(screw.size(), QSize(124, 124));
    EXPECT_EQ(screw.format(), QImage::Format_RGBA8888_Premultiplied);
    const QColor ink(26, 28, 30);
    EXPECT_EQ(screw.pixelColor(62, 62), ink);
    EXPECT_EQ(screw.pixelColor(62, 62 - 28), ink);  // up the vertical stroke
    EXPECT_EQ(screw.pixelColor(62 + 28, 62), ink);  // along the horizontal one
    EXPECT_EQ(screw.pixelColor(62 + 28, 62 + 28).alpha(), 0); // no diagonal
    EXPECT_EQ(screw.pixelColor(2, 2).alpha(), 0);
    EXPECT_EQ(screw.pixelColor(62, 62 - 0.26 * 124 - 0.07 * 124 - 3).alpha(), 0); // the stroke's end with its cap

    // A strip's line through the centre, 4 units short of each end.
    const QImage strip = paintLabelSized(QSizeF(6, 40), 24, paintStripLine);
    ASSERT_EQ(strip.size(), QSize(144, 960));
    const QColor mid = strip.pixelColor(72, 480);
    EXPECT_NEAR(mid.alpha(), 120, 2);
    EXPECT_NEAR(mid.red(), 90, 3);
    EXPECT_NEAR(mid.green(), 156, 3);
    EXPECT_NEAR(mid.blue(), 200, 3);
    EXPECT_EQ(strip.pixelColor(72, 2 * 24).alpha(), 0);
    EXPECT_EQ(strip.pixelColor(72, 960 - 2 * 24).alpha(), 0);
    EXPECT_EQ(strip.pixelColor(20, 480).alpha(), 0);

    // A decal under 5 pixels is 4 on a side.
    EXPECT_EQ(paintLabelSized(QSizeF(0.1, 0.1), 24, paintScrewHead).size(), QSize(4, 4));

    QImage sheet(144 + 124 + 30, 960, QImage::Format_ARGB32_Premultiplied);
    sheet.fill(QColor(60, 64, 70));
    QPainter p(&sheet);
    p.drawImage(10, 10, screw);
    p.drawImage(124 + 20, 0, strip);
    p.end();
    const QString dir = QStringLiteral(MORVELLAN_ARTEFACTS_DIR);
    QDir().mkpath(dir);
    EXPECT_TRUE(sheet.save(dir + QStringLiteral("/hw-decals.png")));
}
