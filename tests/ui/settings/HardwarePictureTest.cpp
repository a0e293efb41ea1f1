// The device picture: the builders' models of keyboards, interfaces,
// speakers and microphones, their printed plates and glyphs, and the flat
// drawing of every kind with its default positions, written as PNGs.
#include "SettingsFixtures.h"

#include "ui/settings/HardwareLayouts.h"
#include "ui/settings/HardwarePage.h"
#include "ui/settings/HardwareScene.h"

#include <QDir>
#include <QPainter>
#include <QTemporaryDir>

#include "app/core/SettingsStore.h"
#include "ui/theme/ThemePalette.h"

#include <gtest/gtest.h>

using namespace hwpage;

namespace {

// The colour is fixed, so a test that needs the fallback for an unset colour must clear it
// afterwards, as the interface test does for its 48V spot.
Control control(int kind, QRectF rect, QString name = {})
{
    Control c;
    c.kind = kind;
    c.rect = rect;
    c.label = std::move(name);
    c.color = QColor(47, 160, 220);
    return c;
}

// Parts keep the order in which the builder appended them, so callers may index the result: [0] is
// the first solid built for the control. Body parts carry control -1 and never match a real index.
// A control without solids gives an empty list, so check the size before indexing.
QList<Part3D> partsOf(const Built3D& built, int control)
{
    QList<Part3D> out;
    for (const Part3D& p : built.parts)
        if (p.control == control)
            out << p;
    return out;
}

// Each comparison adds 0 or 1, and the threshold is strict: with the default, a pixel of alpha 40
// does not count and one of 41 does. This leaves out faint antialiased edges; pass 0 to count
// every pixel that is not fully transparent.
int inkedPixels(const QImage& image, int alpha = 40)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += qAlpha(image.pixel(x, y)) > alpha;
    return n;
}

// Creates the directory on each call, so a test can run alone and still save its picture. The
// directory is a string literal supplied as a macro at build time.
QString artefact(const QString& name)
{
    QDir().mkpath(QStringLiteral(MORVELLAN_ARTEFACTS_DIR));
    return QStringLiteral(MORVELLAN_ARTEFACTS_DIR) + QLatin1Char('/') + name;
}

/** A device of each kind, as the page would hold it. */
Device deviceOfKind(int kind)
{
    Device d;
    d.kind = kind;
    // Fields a case does not set keep the defaults of Device. There is no default branch, so a
    // kind added without a case here gives a nameless device.
    switch (kind) {
    case AudioInterface:
        d.name = QStringLiteral("Scarlett 2i2");
        d.inputs = {QStringLiteral("Input 1"), QStringLiteral("Input 2")};
        break;
    case Computer: d.name = QStringLiteral("Built-in Audio"); break;
    case Headphones: d.name = QStringLiteral("Headphones"); break;
    case FaderController:
        d.name = QStringLiteral("X-Touch");
        d.faderStrips = 8;
        d.transport = true;
        break;
    case Keyboard:
        d.name = QStringLiteral("KeyLab 49");
        d.keys = 49;
        d.knobs = 8;
        d.pads = 8;
        d.faders = 4;
        d.wheels = 2;
        break;
    case MidiController: d.name = QStringLiteral("Mystery"); break;
    case PadController:
        d.name = QStringLiteral("Pad grid");
        d.pads = 16;
        d.padColumns = 4;
        break;
    case Speakers:
        d.name = QStringLiteral("Monitors");
        d.wooferInches = 5;
        break;
    case Microphone:
        d.name = QStringLiteral("Mic");
        d.micType = 1;
        break;
    }
    return d;
}

const char* kindName(int kind)
{
    // Indexed directly by the kind number, so the order must follow the enum and a new kind needs
    // its own entry. Nothing checks the range.
    static const char* names[] = {"interface", "computer", "headphones", "faders", "keyboard",
                                  "controller", "pads", "speakers", "microphone"};
    return names[kind];
}

// Keeps the view on its flat drawing for the whole test, so the pictures do not depend on a
// renderer. The HardwareModels tests call the builders directly and do without this fixture.
class HardwarePicture : public settingstest::SettingsTest
{
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        // The environment belongs to the whole process, so TearDown has to remove the variable
        // again or later tests would also be held to the flat drawing.
        qputenv("MORVELLAN_HW_2D", "1");
    }
    void TearDown() override
    {
        qunsetenv("MORVELLAN_HW_2D");
        SettingsTest::TearDown();
    }
};

} // namespace

// ---------------------------------------------------------------- builders

TEST(HardwareModels, KeyboardCaseKeysAndControls)
{
    Device keys = deviceOfKind(Keyboard);
    const Layout layout = deviceLayout(Keyboard, keys);
    // The result holds a flat list of parts, plus one outline rect and one top height per control.
    // Those two lists are indexed like layout.controls, which is why the loop below uses the same
    // i for all of them.
    const Built3D built = buildScene(layout, Keyboard);
    int white = 0, black = 0;
    for (int i = 0; i < layout.controls.size(); ++i) {
        const Control& c = layout.controls[i];
        if (c.kind != WhiteKey && c.kind != BlackKey)
            continue;
        const QList<Part3D> solids = partsOf(built, i);
        ASSERT_FALSE(solids.isEmpty());
        if (c.kind == WhiteKey) {
            ++white;
            // A white key stands from 13 to 22.7, so it is 9.7 high. Base and top are checked
            // rather than the height, because the top is what has to clear the case.
            EXPECT_FLOAT_EQ(solids[0].base, 13.0f);
            EXPECT_FLOAT_EQ(solids[0].base + solids[0].height, 22.7f);
            EXPECT_EQ(solids[0].color, QColor(242, 241, 236));
            // The outline starts 6 units below the control's top edge while its bottom edge stays:
            // the top moves down by 6 and the height loses the same 6.
            EXPECT_EQ(built.controlRects[i], QRectF(c.rect.left(), c.rect.top() + 6, c.rect.width(), c.rect.height() - 6));
        } else {
            ++black;
            // This has to be an ASSERT, because solids[1] is read below and a single solid would
            // put that index out of range.
            ASSERT_EQ(solids.size(), 2) << "body and top";
            EXPECT_EQ(solids[0].color, QColor(16, 17, 19)) << "black keys have their own colour, not the case's";
            EXPECT_FLOAT_EQ(solids[1].base + solids[1].height, 29.1f);
            EXPECT_FLOAT_EQ(built.controlTops[i], 29.1f);
        }
    }
    // Four octaves and a closing C make 49 keys: 4 * 7 + 1 = 29 white and 4 * 5 = 20 black.
    EXPECT_EQ(white, 29);
    EXPECT_EQ(black, 20);
    // Foot, seam, case with its print, plate, well and lip come first.
    ASSERT_GE(built.parts.size(), 6);
    // Part 2 is the case, standing from 6 to 22. The white keys at 22.7 therefore rise 0.7 above
    // it, and the black ones at 29.1 rise 7.1.
    EXPECT_FLOAT_EQ(built.parts[2].base, 6.0f);
    EXPECT_FLOAT_EQ(built.parts[2].height, 16.0f);
    EXPECT_FALSE(built.parts[2].label.isNull());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(built.parts[i].control, -1) << i;
}

TEST(HardwareModels, KeyboardEdgeCases)
{
    // Button texts: the octave buttons' short names, else the first 6 characters.
    struct Text
    {
        const char* label;
        int inked; // compared with the 6-character cut of "Octave"
    };
    // Builds a scene with a single button and returns the picture printed on its first solid.
    // Comparing pictures shows whether two labels print the same text without having to read it.
    // value(0) yields a default part instead of failing when the button has no solids.
    auto buttonLabel = [](const QString& text) {
        Layout l;
        l.size = QSizeF(400, 200);
        l.controls = {control(Button, QRectF(20, 20, 40, 14), text)};
        return partsOf(buildScene(l, Keyboard), 0).value(0).label;
    };
    EXPECT_EQ(buttonLabel(QStringLiteral("Octave down")), buttonLabel(QStringLiteral("Shift down")))
        << "both print \"Oct \u2212\"";
    EXPECT_EQ(buttonLabel(QStringLiteral("Octave up")), buttonLabel(QStringLiteral("Step up")));
    // The two directions must differ. This also rules out that the equalities around it hold
    // merely because every print is empty.
    EXPECT_NE(buttonLabel(QStringLiteral("Octave up")), buttonLabel(QStringLiteral("Octave down")));
    EXPECT_EQ(buttonLabel(QStringLiteral("Octave Down")), buttonLabel(QStringLiteral("Octave")))
        << "a capital D is not recognised and is cut to 6 characters";
    EXPECT_EQ(buttonLabel(QStringLiteral("Record arm")), buttonLabel(QStringLiteral("Record")));

    // Without white keys the fallback key bed still gets a well and a lip; short ones a plate of depth 20.
    struct Case
    {
        QSizeF size;
        double density; // of the case print
    };
    // The print gets coarser as the case gets wider: 400 units at 6 pixels each give 2400 pixels,
    // 1000 at 3 give 3000, and 1800 at 2 give 3600.
    for (const Case c : {Case {{400, 60}, 6}, Case {{1000, 300}, 3}, Case {{1800, 300}, 2}}) {
        Layout l;
        l.size = c.size;
        const Built3D b = buildScene(l, Keyboard);
        ASSERT_EQ(b.parts.size(), 6) << "no controls: the case and plate alone";
        EXPECT_EQ(b.parts[2].label.width(), int(c.size.width() * c.density)) << c.size.width();
        // With no white keys to measure, the key bed starts at half the height. For the 60 high
        // case that is 30, and the plate would be 30 - 20 = 10 deep, so the minimum of 20 applies.
        // For 300 it is 150 - 20 = 130.
        const double bedTop = c.size.height() * 0.5;
        EXPECT_DOUBLE_EQ(b.parts[3].rect.height(), std::max(bedTop - 20, 20.0));
        // The well reaches 4 units beyond the bed at the top and on both sides. For the 400 by 60
        // case it begins at y = 26 and measures 368 by 22.
        EXPECT_EQ(b.parts[4].rect, QRectF(16, bedTop - 4, c.size.width() - 40 + 8, c.size.height() - 14 - bedTop + 6));
        EXPECT_EQ(b.parts[5].rect, QRectF(16, bedTop - 8, c.size.width() - 40 + 8, 10));
    }

    // A wheel's marker slides and is its outline; a strip has no moving part.
    Layout l;
    l.size = QSizeF(400, 200);
    Control wheel = control(Fader, QRectF(20, 60, 26, 96), QStringLiteral("Pitch wheel"));
    wheel.wheel = true;
    // The copy keeps its wheel flag, so the strip flag has to win when both are set.
    Control strip = wheel;
    strip.strip = true;
    strip.rect.translate(40, 0);
    l.controls = {wheel, strip};
    const Built3D b = buildScene(l, Keyboard);
    const QList<Part3D> w = partsOf(b, 0);
    ASSERT_EQ(w.size(), 2);
    EXPECT_EQ(w[1].motion, 1);
    // The marker can slide 84 of the wheel's 96 units. The flat drawing uses the same 12 unit
    // allowance, 6 at each end.
    EXPECT_FLOAT_EQ(w[1].travel, 96 - 12);
    EXPECT_EQ(b.controlRects[0], w[1].rect);
    for (const Part3D& p : partsOf(b, 1))
        EXPECT_EQ(p.motion, 0);
}

TEST(HardwareModels, AudioInterfaceKnobsSocketsAndPlate)
{
    Layout l;
    l.size = QSizeF(400, 160);
    l.controls = {control(Knob, QRectF(100, 40, 40, 40), QStringLiteral("Gain 1")),
                  control(Knob, QRectF(200, 40, 40.5, 40.5), QStringLiteral("Monitor knob")),
                  control(Input, QRectF(40, 90, 36, 36), QStringLiteral("Input 1")),
                  control(Spot, QRectF(300, 40, 10, 10), QStringLiteral("48V")),
                  control(Jack, QRectF(330, 100, 22, 22), QStringLiteral("Headphones"))};
    // An invalid QColor stands for no colour of its own and makes the builder use its fallback,
    // checked further down.
    l.controls[3].color = QColor();
    const Built3D b = buildScene(l, AudioInterface);
    struct Expect
    {
        int control;
        float top;
        int solids;
        double outlineSide;
    };
    // Each row names a control by its index. The outline is smaller than the control's rect but
    // shares its centre: the 40 unit gain knob gets 0.66 * 40 = 26.4, the 36 unit socket 0.84 * 36
    // = 30.24, while the spot's is 6 across on a rect of 10.
    for (const Expect e : {Expect {0, 41.8f, 3, 0.66 * 40}, Expect {1, 46.0f, 2, 0.8 * 40.5},
                           Expect {2, 32.8f, 2, 0.84 * 36}, Expect {3, 32.3f, 1, 6}, Expect {4, 33.1f, 2, 0.66 * 22}}) {
        EXPECT_FLOAT_EQ(b.controlTops[e.control], e.top) << e.control;
        EXPECT_EQ(partsOf(b, e.control).size(), e.solids) << e.control;
        EXPECT_NEAR(b.controlRects[e.control].width(), e.outlineSide, 1e-9) << e.control;
        EXPECT_EQ(b.controlRects[e.control].center(), l.controls[e.control].rect.center());
    }
    // 40 units is a small knob (30 ridges), 40.5 the big one (64).
    EXPECT_EQ(partsOf(b, 0)[1].ridges, 30);
    // The ridged solid is the first part of the big knob but the second of the small one, so the
    // index changes along with the ridge count.
    EXPECT_EQ(partsOf(b, 1)[0].ridges, 64);
    EXPECT_FLOAT_EQ(partsOf(b, 1)[0].taper, 0.05f);
    EXPECT_EQ(partsOf(b, 3)[0].color, QColor(74, 19, 16)) << "a spot without a colour glows dark red";
    // Shell, plate print and four screws.
    EXPECT_EQ(b.parts[2].color, QColor(74, 79, 85));
    // The plate is the 400 by 160 layout drawn in by 4 units on every side.
    EXPECT_EQ(b.parts[3].rect, QRectF(4, 4, 392, 152));
    // 4096 / 392 is about 10.4 pixels per unit, which the clamp lowers to 9, so the print is 3528
    // pixels wide.
    EXPECT_EQ(b.parts[3].label.width(), int(392 * std::clamp(4096.0 / 392, 3.0, 9.0)));
    // Parts 4 to 7 are the screws. Their prints measure 5.2 * 24 = 124.8 pixels a side, cut to 124
    // by the conversion to int.
    for (int i = 4; i < 8; ++i)
        EXPECT_EQ(b.parts[i].label.size(), QSize(int(5.2 * 24), int(5.2 * 24)));

    struct Density
    {
        QSizeF plate;
        double perUnit;
    };
    // The density aims at a print 4096 pixels wide, held between 3 and 9 per unit. 300 units would
    // give 13.7 and get 9; 1024 give exactly 4; 1365 give just over 3 and are not rounded; 2000
    // would give 2.05 and get 3, so such a print does exceed 4096.
    for (const Density d : {Density {{300, 120}, 9}, Density {{1024, 300}, 4}, Density {{1365, 200}, 4096.0 / 1365},
                            Density {{2000, 300}, 3}})
        EXPECT_DOUBLE_EQ(interfacePrintDensity(d.plate), d.perUnit) << d.plate.width();
}

TEST(HardwareModels, SpeakersAndMicrophones)
{
    struct Speaker
    {
        double inches;
        double width, height, cone, bevel;
    };
    // Sizes of zero or less fall back to a five inch speaker: 0.86 * 25.4 * 5 = 109.22 for the
    // cone. The widths fit 60 + 22 per inch and the heights 1.6 times the width. The bevel is 0.07
    // of the width but stops at 18, where the ten inch box would reach 19.6.
    for (const Speaker s : {Speaker {0, 170, 272, 109.22, 11.9}, Speaker {-2, 170, 272, 109.22, 11.9},
                            Speaker {8, 236, 377.6, 0.86 * 25.4 * 8, 16.52}, Speaker {10, 280, 448, 0.86 * 254, 18}}) {
        const SpeakerSize z = speakerSize(s.inches);
        EXPECT_NEAR(z.width, s.width, 1e-9) << s.inches;
        EXPECT_NEAR(z.height, s.height, 1e-9) << s.inches;
        EXPECT_NEAR(z.cone, s.cone, 1e-9) << s.inches;
        EXPECT_NEAR(z.bevel, s.bevel, 1e-9) << s.inches;
    }
    Layout pair;
    pair.size = QSizeF(900, 500);
    pair.speakerInches = 8;
    pair.controls = {control(Spot, QRectF(100, 100, 60, 60), QStringLiteral("Woofer")),
                     control(Spot, QRectF(100, 40, 30, 30), QStringLiteral("Tweeter")),
                     control(Spot, QRectF(400, 100, 60, 60), QStringLiteral("Woofers"))};
    const Built3D b = buildScene(pair, Speakers);
    // Each speaker takes nine parts, the left one first, so a part of the right speaker is found
    // at its left counterpart's index plus 9.
    EXPECT_EQ(b.parts.size(), 2 * 9);
    // Tops are elevations in millimetres: 377.6 * 0.34 + 4 is about 132.4 for the woofer, and
    // 377.6 * 0.76 + 4 about 291 for every other label.
    EXPECT_FLOAT_EQ(b.controlTops[0], float(377.6 * 0.34 + 4));
    EXPECT_FLOAT_EQ(b.controlTops[1], float(377.6 * 0.76 + 4));
    EXPECT_FLOAT_EQ(b.controlTops[2], float(377.6 * 0.76 + 4)) << "only exactly \"Woofer\" is the woofer";
    const Part3D cone = b.parts[4];
    EXPECT_TRUE(cone.upright);
    EXPECT_EQ(cone.control, 0);
    EXPECT_EQ(cone.label.size(), QSize(512, 512));
    // The cone's centre stands at the woofer's elevation, 2.4 mm before the front.
    EXPECT_NEAR(cone.base + cone.rect.height() * 0.47 / 2, 377.6 * 0.34 + 4, 1e-3);
    // Elevations are in millimetres, plan positions in layout units of 0.47 mm, hence the
    // divisions. The box is 236 / 0.47, about 502.1 units wide, and 1.3 times as deep. Its front
    // lies 0.3 w + d from the origin, and the cone stands 2.4 mm, about 5.1 units, further out.
    const double w = 236 / 0.47, d = 1.3 * 236 / 0.47;
    EXPECT_NEAR(cone.uprightDepth, 0.3 * w + d + 2.4 / 0.47, 1e-9);
    // The right speaker starts 1.9 widths after the left one, leaving a gap of 0.9 widths. Its
    // centre is at 0.3 w + 1.9 w + 0.5 w = 2.7 w, about 1355.7 units.
    EXPECT_NEAR(b.parts[9 + 4].rect.center().x(), 0.3 * w + 1.9 * w + w / 2, 1e-9) << "the right speaker";
    EXPECT_EQ(b.parts[9 + 7].control, 3) << "the right tweeter";

    struct Mic
    {
        int code;
        bool usb;
        QColor body;
        float metallic, taper;
        double radius, grille;
    };
    // Codes -1 and 9 must look just like 3, so numbers outside the known shapes end in the same
    // fallback. Code 10 has the body colour and taper of 0 but the wider radii it shares with 12,
    // the other USB one.
    for (const Mic m : {Mic {12, true, QColor(142, 147, 152), 0.9f, 0.02f, 30, 31},
                        Mic {3, false, QColor(42, 44, 47), 0.5f, 0.02f, 22, 24},
                        Mic {-1, false, QColor(42, 44, 47), 0.5f, 0.02f, 22, 24},
                        Mic {9, false, QColor(42, 44, 47), 0.5f, 0.02f, 22, 24},
                        Mic {0, false, QColor(34, 35, 37), 0.5f, 0.0f, 17, 26},
                        Mic {10, true, QColor(34, 35, 37), 0.5f, 0.0f, 30, 31}}) {
        EXPECT_EQ(micShape(m.code).usb, m.usb) << m.code;
        Layout l;
        l.size = QSizeF(720, 560);
        l.micCode = m.code;
        l.controls = {control(Spot, QRectF(300, 300, 40, 40), QStringLiteral("Capsule"))};
        const Built3D mic = buildScene(l, Microphone);
        ASSERT_EQ(mic.parts.size(), 5) << m.code;
        EXPECT_EQ(mic.parts[3].color, m.body) << m.code;
        EXPECT_FLOAT_EQ(mic.parts[3].metallic, m.metallic) << m.code;
        EXPECT_FLOAT_EQ(mic.parts[3].taper, m.taper) << m.code;
        // The table gives radii in millimetres and the rects hold diameters in layout units: a
        // radius of 30 becomes 60 / 0.47, about 127.7 units.
        EXPECT_NEAR(mic.parts[3].rect.width(), 2 * m.radius / 0.47, 1e-9) << m.code;
        EXPECT_NEAR(mic.parts[4].rect.width(), 2 * m.grille / 0.47, 1e-9) << m.code;
        // The grille does not follow the control's rect, whose centre is (320, 320). It is placed
        // by the model, and only its tag of 0 ties it to the capsule.
        EXPECT_EQ(mic.parts[4].rect.center(), QPointF(360, 330));
        EXPECT_EQ(mic.parts[4].control, 0);
        EXPECT_FLOAT_EQ(mic.controlTops[0], mic.parts[4].base + mic.parts[4].height);
    }
}

TEST(HardwareModels, SurfaceButtonsAndGlyphs)
{
    Layout l;
    l.size = QSizeF(300, 120);
    Control play = control(Button, QRectF(10, 10, 30, 30), QStringLiteral("Play"));
    play.glyph = '^';
    // Copied from the square button, so the round flag alone accounts for the other shape and for
    // a top 1.5 higher.
    Control round = play;
    round.round = true;
    round.rect.translate(40, 0);
    Control plain = control(Button, QRectF(90, 10, 30, 30));
    l.controls = {play, round, plain};
    const Built3D b = buildScene(l, FaderController);
    EXPECT_EQ(partsOf(b, 0)[0].shape, 0);
    EXPECT_FLOAT_EQ(b.controlTops[0], 24.4f);
    EXPECT_EQ(partsOf(b, 1)[0].shape, 1);
    EXPECT_FLOAT_EQ(b.controlTops[1], 25.9f);
    EXPECT_TRUE(partsOf(b, 2)[0].label.isNull()) << "no text, no glyph: no print";
    // The glyph replaces the text: the print is the same whatever the label says.
    Layout other = l;
    other.controls[0].label = QStringLiteral("Go");
    EXPECT_EQ(partsOf(buildScene(other, FaderController), 0)[0].label, partsOf(b, 0)[0].label);

    // Draws one glyph on a transparent square, with its centre at (30, 30) and a size of 10. White
    // and red are the two inks, so a pixel's colour tells which of them was used.
    auto glyphInk = [](int glyph) {
        QImage image(60, 60, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        drawGlyph(p, glyph, QPointF(30, 30), 10, Qt::white, Qt::red);
        // Painting has to be finished before the image is handed out, as no painter should still
        // be active on it then.
        p.end();
        return image;
    };
    for (int g : {'^', ']', '_', '[', '\\', 'V'})
        EXPECT_GT(inkedPixels(glyphInk(g)), 100) << char(g);
    // A character that is not a known glyph leaves the picture untouched.
    EXPECT_EQ(inkedPixels(glyphInk('x')), 0);
    EXPECT_EQ(glyphInk('_').pixelColor(30, 30), QColor(Qt::red)) << "the record dot takes the second colour";
    EXPECT_EQ(qAlpha(glyphInk('V').pixel(30, 30)), 0) << "the loop is an outline";
    // The stop square reaches 10 units from the centre, to 40, so pixel 39 is the last inside its
    // corner. Full alpha there means the corner is not rounded.
    EXPECT_EQ(qAlpha(glyphInk(']').pixel(39, 39)), 255);
}

TEST(HardwareModels, PanelPrints)
{
    // Prints at 4 pixels per unit, so positions in the layout must be multiplied by 4 to find them
    // in the image.
    auto print = [](const QSizeF& size, const std::function<void(QPainter&)>& paint) {
        return paintLabelSized(size, 4, [&](QPainter& p, const QRectF&) { paint(p); });
    };
    // A caption longer than its rect is elided: it inks no more than the rect.
    const QImage cut = print(QSizeF(60, 10), [](QPainter& p) {
        paintPanelText(p, QFont(QStringLiteral("Inter")), QRectF(0, 0, 20, 10),
                       QStringLiteral("A caption far too long"), 5, Qt::white, Qt::AlignLeft | Qt::AlignVCenter);
    });
    // The text rect ends at unit 20, which is pixel 80. The search starts one unit later, at pixel
    // 84, so that a soft edge on the last letter does not fail the test.
    EXPECT_EQ(inkedPixels(cut.copy(21 * 4, 0, cut.width() - 21 * 4, cut.height())), 0);
    EXPECT_GT(inkedPixels(cut), 20);

    const QRectF plate(4, 4, 392, 152);
    // An empty rect means the plate has no such element. The bare panel thus carries the input's
    // print without knob, jack or spot, and the full one must add clearly more ink.
    auto panel = [&](const QRectF& knob, const QRectF& jack, const QRectF& spot) {
        return print(plate.size(), [&](QPainter& p) {
            paintInterfacePanel(p, plate, {QRectF(40, 90, 36, 36)}, {QStringLiteral("Input 1")}, Qt::white, knob,
                                QColor(154, 160, 166), jack, spot, QRectF(382, 12, 4.5, 4.5));
        });
    };
    const QImage bare = panel({}, {}, {});
    const QImage full = panel(QRectF(200, 50, 60, 60), QRectF(330, 100, 22, 22), QRectF(300, 40, 10, 10));
    EXPECT_GT(inkedPixels(full), inkedPixels(bare) + 200);
    EXPECT_TRUE(full.save(artefact(QStringLiteral("hw-panel-interface.png"))));

    Device keys = deviceOfKind(Keyboard);
    const Layout layout = deviceLayout(Keyboard, keys);
    const QImage keyboard = print(layout.size, [&](QPainter& p) {
        p.fillRect(QRectF(QPointF(0, 0), layout.size), QColor(30, 32, 35));
        paintKeyboardPanel(p, layout);
    });
    EXPECT_TRUE(keyboard.save(artefact(QStringLiteral("hw-panel-keyboard.png"))));
    Layout plain = layout;
    // Only the wheel flag is cleared; rects and labels stay. The print below also has no
    // background fill, unlike the saved one, so any inked pixel would have to come from a caption.
    for (Control& c : plain.controls)
        c.wheel = false;
    const QImage noCaptions = print(layout.size, [&](QPainter& p) { paintKeyboardPanel(p, plain); });
    EXPECT_EQ(inkedPixels(noCaptions), 0) << "a fader without the wheel flag gets no caption";
}

// ---------------------------------------------------------------- flat drawing

TEST_F(HardwarePicture, EveryKindDrawsFlat)
{
    // Runs over the kind numbers themselves, which requires them to be contiguous from 0 with
    // Microphone as the last.
    for (int kind = 0; kind <= Microphone; ++kind) {
        Device device = deviceOfKind(kind);
        ModelView view;
        view.setDevice(&device);
        EXPECT_FALSE(view.ensure3D());
        for (const QSize size : {QSize(900, 500), QSize(480, 300)}) {
            view.resize(size);
            const QImage shot = view.grab().toImage();
            // At least a twentieth of the view must be painted: 22500 pixels at 900 by 500, 7200
            // at 480 by 300. The threshold of 0 lets faint pixels count too.
            EXPECT_GT(inkedPixels(shot, 0), size.width() * size.height() / 20) << kindName(kind);
            const QString suffix = size.width() == 900 ? QString() : QStringLiteral("-small");
            EXPECT_TRUE(shot.save(artefact(QStringLiteral("hwflat-%1%2.png").arg(kindName(kind), suffix))));
        }
    }
}

TEST_F(HardwarePicture, ARedrawOfChangedControlsMatchesAWholeOne)
{
    for (const int kind : {int(Keyboard), int(FaderController), int(PadController), int(AudioInterface)}) {
        Device device = deviceOfKind(kind);
        ModelView view;
        view.resize(900, 500);
        view.setDevice(&device);
        // This first drawing gives the loop a finished picture to update; the frames after it
        // change single controls on top of that.
        view.drawFlatDevice();
        const int count = int(view.layout.controls.size());
        ASSERT_GT(count, 4) << kindName(kind);
        // Light, move, hover and let go of controls spread over the picture, a frame at a time.
        for (int step = 0; step < 6; ++step) {
            // The different strides keep the changes on separate controls. With enough controls,
            // step 2 lights 14, lets go of 17, sets 11 to 0.4, hovers 8 and touches 2. The modulo
            // keeps every index valid in smaller layouts.
            view.activity[(step * 7) % count] = 1.0;
            view.activity.remove((step * 7 + 3) % count);
            view.values[(step * 5 + 1) % count] = step / 5.0;
            view.hoverIndex = (step * 3 + 2) % count;
            view.touchedIndex = step % count;
            // The test writes the members directly, so it has to mark the picture as stale itself.
            view.flatDirty = true;
            view.drawFlatDevice();
        }
        const QImage partial = view.flatImage.copy();
        // Dropping the base picture forces everything to be drawn anew. If the partial updates had
        // left a stale pixel behind, the two images would differ.
        view.flatBase = QImage();
        view.flatDirty = true;
        view.drawFlatDevice();
        EXPECT_EQ(partial, view.flatImage) << kindName(kind);
        // Nothing changed: the picture is left as it is.
        const qint64 key = view.flatImage.cacheKey();
        view.flatDirty = true;
        view.drawFlatDevice();
        EXPECT_EQ(view.flatImage.cacheKey(), key) << kindName(kind);
    }
}

TEST_F(HardwarePicture, FlatDefaultsAndLights)
{
    Layout l;
    l.size = QSizeF(300, 200);
    Control fader = control(Fader, QRectF(20, 20, 20, 150), QStringLiteral("Fader 1"));
    Control pitch = control(Fader, QRectF(60, 40, 26, 96), QStringLiteral("Pitch wheel"));
    pitch.wheel = true;
    // 224 is the MIDI status of pitch bend and 176 that of a control change. The two wheels are
    // otherwise alike apart from their place, so the status decides whether the marker rests in
    // the middle or at the bottom.
    pitch.midiStatus = 224;
    Control mod = pitch;
    mod.midiStatus = 176;
    mod.rect.translate(40, 0);
    Control knob = control(Knob, QRectF(160, 40, 40, 40), QStringLiteral("Knob 1"));
    l.controls = {fader, pitch, mod, knob, control(11, QRectF(220, 40, 40, 40))};
    Device d = deviceOfKind(FaderController);
    ModelView view;
    view.setDevice(&d);
    // setDevice makes a layout from the device, so the test's own layout must be put in after it.
    view.layout = l;
    view.flatDirty = true;
    view.drawFlatDevice();
    const QImage& img = view.flatImage;
    // The flat image has 3 pixels per layout unit. img refers to the view's member, so this lambda
    // reads the latest drawing, and a state to be kept needs a copy.
    auto at = [&img](double x, double y) { return img.pixelColor(int(x * 3), int(y * 3)); };
    auto near = [](const QColor& a, const QColor& b) {
        return std::abs(a.red() - b.red()) < 10 && std::abs(a.green() - b.green()) < 10 &&
            std::abs(a.blue() - b.blue()) < 10;
    };
    // The fader cap's centre line rests at 0.72 of the travel.
    const double slotBottom = 20 + 6 + 138.0, travel = 138;
    EXPECT_TRUE(near(at(24, slotBottom - travel * 0.72), QColor(44, 50, 54)));
    EXPECT_FALSE(near(at(24, slotBottom), QColor(44, 50, 54)));
    // The pitch wheel's marker in the middle, the mod wheel's at the bottom.
    const QColor marker(210, 214, 218);
    // The wheel ends at 40 + 96 = 136 and the marker's lowest position is 130. Half of the 84 unit
    // travel puts it at 88; x = 73 is the wheel's centre.
    EXPECT_TRUE(near(at(73, 136 - 6 - 84 * 0.5), marker));
    EXPECT_TRUE(near(at(113, 136 - 6), marker));
    EXPECT_FALSE(near(at(113, 136 - 6 - 84 * 0.5), marker));
    // The knob at its middle without a value arc; a stored value draws the arc's dark ring.
    const QPointF ring(180 + 1.22 * 20, 60); // on the dark ring, past the value arc
    const QColor ringInk(10, 12, 13);
    EXPECT_FALSE(near(at(ring.x(), ring.y()), ringInk));
    const QImage before = img.copy();
    view.values[3] = 0.5;
    view.flatDirty = true;
    view.drawFlatDevice();
    EXPECT_TRUE(near(view.flatImage.pixelColor(int(ring.x() * 3), int(ring.y() * 3)), ringInk));
    // A kind above 10 draws nothing.
    view.layout.controls.removeLast();
    view.values.clear();
    view.flatDirty = true;
    view.drawFlatDevice();
    EXPECT_EQ(view.flatImage, before);

    // A message lights its control and moves it.
    view.layout.controls[0].midiStatus = 176;
    view.layout.controls[0].midiNumber = 7;
    view.activity.clear();
    // The arguments are status, channel, number and value; 127 is the highest MIDI value and
    // becomes 1.0. No flag is raised before the next drawing, because the message itself has to
    // make the picture stale.
    view.feedMidi(176, 0, 7, 127);
    EXPECT_DOUBLE_EQ(view.values.value(0), 1.0);
    EXPECT_EQ(view.touchedIndex, 0);
    view.drawFlatDevice();
    EXPECT_EQ(view.flatImage.pixelColor(24 * 3, int((slotBottom - travel) * 3)), QColor(47, 160, 220))
        << "the lit cap's line in the accent, at the top";
}

TEST_F(HardwarePicture, ComputerInterfaceAndButtons)
{
    Device computer = deviceOfKind(Computer);
    ModelView view;
    view.resize(480, 300);
    view.setDevice(&computer);
    ASSERT_FALSE(view.layout.controls.isEmpty());
    // A deliberately wrong rect: drawing the computer must replace it with the grille's place, so
    // that hover and highlight agree with the picture.
    view.layout.controls[0].rect = QRectF(1, 1, 2, 2);
    view.flatDirty = true;
    view.drawFlatDevice();
    const QSizeF s = view.layout.size;
    EXPECT_EQ(view.layout.controls[0].rect, QRectF(0.19 * s.width(), 0.74 * s.height(), 0.62 * s.width(), 0.1 * s.height()))
        << "the grille is the speakers' highlight";
    const QImage dark = view.flatImage.copy();
    view.hoverIndex = 0;
    view.flatDirty = true;
    view.drawFlatDevice();
    // The sample lies just inside the grille's upper left corner, which is at 0.19 of the width
    // and 0.74 of the height.
    EXPECT_EQ(view.flatImage.pixelColor(int(0.2 * s.width() * 3), int(0.76 * s.height() * 3)), QColor(123, 204, 247));
    EXPECT_NE(view.flatImage, dark);

    // The interface's sockets are discs with no caption over them: no text is cut by its cap.
    Device audio = deviceOfKind(AudioInterface);
    view.setDevice(&audio);
    // The hover set for the computer would otherwise light the first control of the interface.
    view.hoverIndex = -1;
    view.flatDirty = true;
    view.drawFlatDevice();
    for (const Control& c : view.layout.controls)
        if (c.kind == Input) {
            const QPointF m = c.rect.center();
            const double r = c.rect.width() / 2;
            EXPECT_EQ(view.flatImage.pixelColor(int(m.x() * 3), int(m.y() * 3)), QColor(5, 6, 7)) << "the centre hole";
            EXPECT_EQ(view.flatImage.pixelColor(int((m.x() + 0.84 * r) * 3), int(m.y() * 3)), QColor(154, 161, 166));
        }

    // A glyph turns dark only above glow 0.5; hover alone (0.35) keeps it light.
    Layout l;
    l.size = QSizeF(100, 60);
    Control stop = control(Button, QRectF(20, 10, 40, 40), QStringLiteral("Stop"));
    stop.glyph = ']';
    l.controls = {stop};
    Device faders = deviceOfKind(FaderController);
    view.setDevice(&faders);
    view.layout = l;
    view.activity.clear();
    // Draws again on each call and samples (40, 30), the middle of the button and therefore of its
    // stop glyph.
    auto centre = [&view] {
        view.flatDirty = true;
        view.drawFlatDevice();
        return view.flatImage.pixelColor(40 * 3, 30 * 3);
    };
    EXPECT_EQ(centre(), QColor(201, 208, 212));
    view.hoverIndex = 0;
    EXPECT_EQ(centre(), QColor(201, 208, 212));
    view.activity = {{0, 0.6}};
    EXPECT_EQ(centre(), QColor(15, 18, 20));
}

// ---------------------------------------------------------------- callouts

TEST_F(HardwarePicture, CalloutsOfGroupsTouchAndHover)
{
    Device device = deviceOfKind(PadController);
    ModelView view;
    view.resize(900, 500);
    view.setDevice(&device);
    Layout l;
    l.size = QSizeF(400, 200);
    for (int i = 0; i < 8; ++i) {
        Control pad = control(Pad, QRectF(20 + 40 * i, 100, 30, 30), QStringLiteral("Pad %1").arg(i + 1));
        pad.group = QStringLiteral("Pads");
        pad.midiStatus = 144;
        // The notes run from 36 to 43, so pad 7, at index 6, answers to note 42.
        pad.midiNumber = 36 + i;
        l.controls << pad;
    }
    Control play = control(Button, QRectF(20, 20, 30, 20), QStringLiteral("Play"));
    play.hint = QStringLiteral("Starts the song");
    l.controls << play;
    view.layout = l;
    view.activity.clear();
    // The callouts are worked out while painting, so the view has to be grabbed after each change
    // before they are read.
    view.grab();
    ASSERT_EQ(view.callouts.size(), 2);
    EXPECT_EQ(view.callouts[0].title, QStringLiteral("Pads"));
    EXPECT_EQ(view.callouts[0].detail, QStringLiteral("Pad 1, Pad 2, Pad 3, Pad 4 ..."));
    EXPECT_FALSE(view.callouts[0].active);
    EXPECT_EQ(view.callouts[1].detail, QStringLiteral("Starts the song"));

    // Pad 7 lights the group's callout, points it there and reads out the touch for 4000 ms.
    view.feedMidi(144, 0, 42, 100);
    view.grab();
    // Maps layout units to view coordinates, the space in which the anchors are kept.
    const QPointF pad7 = view.plateTransform().map(l.controls[6].rect.center());
    EXPECT_TRUE(view.callouts[0].active);
    EXPECT_EQ(view.callouts[0].anchor, pad7);
    EXPECT_EQ(view.callouts[0].detail, QStringLiteral("Pad 7 \u00b7 note ") + noteName(42) + QStringLiteral(" \u00b7 velocity 100"));
    EXPECT_TRUE(view.grab().toImage().save(artefact(QStringLiteral("hw-callouts-touched.png"))));
    view.touchedAt = view.clock.elapsed() - 3000; // well inside, however slow the paint
    view.grab();
    EXPECT_TRUE(view.callouts[0].active);
    // The time of the touch is moved back instead of waiting: 4001 ms is the first whole
    // millisecond past the limit, and the callout returns to its resting text.
    view.touchedAt = view.clock.elapsed() - 4001;
    view.grab();
    EXPECT_FALSE(view.callouts[0].active);
    EXPECT_EQ(view.callouts[0].detail, QStringLiteral("Pad 1, Pad 2, Pad 3, Pad 4 ..."));

    // Hovering a control without a group lights its own callout and keeps its hint.
    view.hoverIndex = 8;
    view.grab();
    EXPECT_TRUE(view.callouts[1].active);
    EXPECT_EQ(view.callouts[1].detail, QStringLiteral("Starts the song"));

    // Fourteen ungrouped controls: the first ten only.
    Layout many;
    many.size = QSizeF(400, 200);
    for (int i = 0; i < 14; ++i)
        many.controls << control(Knob, QRectF(10 + 27 * i, 50, 20, 20), QStringLiteral("Knob %1").arg(i + 1));
    view.layout = many;
    view.hoverIndex = -1;
    // Touch and hover are indices into the layout. Left over from the old one, they would mark
    // unrelated knobs as active.
    view.touchedIndex = -1;
    view.activity.clear();
    view.flatDirty = true;
    view.grab();
    ASSERT_EQ(view.callouts.size(), 10);
    EXPECT_EQ(view.callouts.last().title, QStringLiteral("Knob 10"));
}

TEST_F(HardwarePicture, CalloutsInAShortViewAndOnKeys)
{
    Device keys = deviceOfKind(Keyboard);
    ModelView view;
    view.resize(600, 500);
    view.setDevice(&keys);
    view.grab();
    int keyCallouts = 0;
    // Counts the callouts with that title; each match adds 1. One per key would give 49 of them.
    for (const Callout& c : view.callouts)
        keyCallouts += c.title == QStringLiteral("Keys");
    EXPECT_EQ(keyCallouts, 1) << "every key under one callout";

    // Too short for every box: inactive details go first, the gap shrinks, the active keeps its detail.
    Device pads = deviceOfKind(PadController);
    view.setDevice(&pads);
    Layout l;
    l.size = QSizeF(400, 200);
    for (int i = 0; i < 6; ++i) {
        Control k = control(Knob, QRectF(20, 20 + 30 * i, 20, 20), QStringLiteral("Knob %1").arg(i + 1));
        k.hint = QStringLiteral("Turns");
        l.controls << k;
    }
    view.layout = l;
    view.activity.clear();
    view.hoverIndex = 2;
    // Six boxes with details do not fit into 260 pixels. Only Knob 3, hovered at index 2, may keep
    // its hint.
    view.resize(600, 260);
    view.grab();
    ASSERT_EQ(view.callouts.size(), 6);
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(view.callouts[k].detail.isEmpty(), k != 2) << k;
    QList<QRectF> boxes = view.calloutBoxes;
    // The gap is measured between vertical neighbours, so the copied boxes are put in order from
    // the top first.
    std::sort(boxes.begin(), boxes.end(), [](const QRectF& a, const QRectF& b) { return a.top() < b.top(); });
    EXPECT_GE(boxes.first().top(), 70);
    EXPECT_NEAR(boxes[1].top() - boxes[0].bottom(), 2, 1e-9) << "the gap shrank to 2";
    EXPECT_TRUE(view.grab().toImage().save(artefact(QStringLiteral("hw-callouts-short.png"))));
}

// ---------------------------------------------------------------- the view

TEST_F(HardwarePicture, EmptyViewAndPhotos)
{
    ModelView empty;
    empty.resize(480, 300);
    const QImage shot = empty.grab().toImage();
    const QColor muted = currentPalette()[PaletteRole::textMuted];
    int text = 0;
    // The message is drawn as antialiased text, so the test counts pixels near the muted colour in
    // a 40 pixel band around the middle, with a tolerance of 20 per channel.
    for (int y = 130; y < 170; ++y)
        for (int x = 0; x < 480; ++x) {
            const QColor c = shot.pixelColor(x, y);
            text += std::abs(c.red() - muted.red()) < 20 && std::abs(c.green() - muted.green()) < 20
                && std::abs(c.blue() - muted.blue()) < 20;
        }
    EXPECT_GT(text, 40) << "\"Nothing plugged in that Morvellan can see.\" is written in the middle";
    EXPECT_TRUE(shot.save(artefact(QStringLiteral("hw-view-empty.png"))));

    // A device with its own photo never starts a renderer.
    qunsetenv("MORVELLAN_HW_2D");
    int made = 0;
    auto previous = rendererFactory();
    rendererFactory() = [&made] {
        ++made;
        return std::unique_ptr<Renderer>();
    };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("photo.png"));
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(path));
    Device keys = deviceOfKind(Keyboard);
    // The path is stored under the device's name before setDevice, since the photo is expected to
    // be loaded as soon as that call returns.
    app::openNativeSettings()->setValue(QStringLiteral("hardware/photo/") + settingsKeyPart(keys.name), path);
    ModelView view;
    view.resize(480, 300);
    view.setDevice(&keys);
    ASSERT_FALSE(view.photo.isNull());
    EXPECT_FALSE(view.ensure3D());
    const QImage photoShot = view.grab().toImage();
    EXPECT_EQ(photoShot.pixelColor(240, 170), QColor(Qt::red));
    EXPECT_EQ(made, 0);
    rendererFactory() = previous;
    // This flag is shared by all views, so it is reset for the tests that follow.
    ModelView::unavailable3D() = false;
}
