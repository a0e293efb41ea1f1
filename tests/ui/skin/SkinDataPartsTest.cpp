// The skin slot catalogue, part requests, and data parts: parsing with its
// messages and drawing by rules.
#include "ui/skin/SkinDataParts.h"
#include "ui/skin/SkinRuntime.h"
#include "ui/skin/SlotCatalogue.h"
#include "ui/theme/BuiltInThemes.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QPainter>

#include <cmath>
#include <limits>

using namespace skinparts;

namespace {

// Checks the skin slot catalogue, the requests that ask for a slot's picture, and the data parts
// that draw one from JSON rules. A test usually builds a Request with facts, parses a rule list
// for the same slot with parseDataPart(), renders both with renderDataPart() and reads single
// pixels. Other tests cover cache keys, the size cap, nine-slice painting and the meter scale. The
// current palette and the table of mark painters are shared by all tests, so those that need a
// certain theme apply it first.
constexpr int kCap = 0;
constexpr int kAction = 2;
constexpr int kClipBody = 18;

// Malformed text gives an empty object, so a typo in a test's JSON shows up as the message about a
// missing "rules" list.
QJsonObject object(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

Request request(int slot, int w, int h, double ratio = 1.0)
{
    Request r;
    r.slot = slot;
    r.width = w;
    r.height = h;
    r.ratio = ratio;
    return r;
}

// Works in device pixels, so the ratio does not shift the point: 30 x 10 at ratio 2 is a 60 x 20
// image, read at (30, 10).
QColor centre(const QPixmap& pm)
{
    const QImage image = pm.toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// recordMark() draws nothing and leaves the two colours it was given here for the test to compare.
QList<QColor> g_marks;
void recordMark(QPainter&, const Request&, const QColor& ink, const QColor& lamp)
{
    g_marks = { ink, lamp };
}

} // namespace

TEST(SlotCatalogue, thirtyOneRowsWithTheirFactsInRequestOrder)
{
    const auto& rows = slotCatalogue();
    ASSERT_EQ(rows.size(), 31u);
    const auto& names = slotNames(); // the runtime's list names them the same way
    // Slots without the four inset facts at the end of their list. The other 23 must finish with
    // "insetBottom".
    const QSet<int> unsliced { 0, 1, 15, 16, 17, 20, 27, 30 };
    for (int i = 0; i < 31; ++i) {
        EXPECT_EQ(rows[std::size_t(i)].index, i);
        EXPECT_STREQ(rows[std::size_t(i)].name, names[std::size_t(i)]);
        EXPECT_NE(QByteArray(rows[std::size_t(i)].picture), QByteArray()) << i;
        const auto& facts = rows[std::size_t(i)].facts;
        // The size test comes first because back() on an empty list is undefined.
        const bool insets = facts.size() >= 4 && QByteArray(facts.back().name) == "insetBottom";
        EXPECT_EQ(insets, !unsliced.contains(i)) << rows[std::size_t(i)].name;
    }
    EXPECT_EQ(rows[kCap].facts.size(), 4u);
    EXPECT_STREQ(rows[kCap].facts[3].name, "fxHas");
    EXPECT_EQ(rows[kClipBody].facts.size(), 14u);
    EXPECT_TRUE(isColourFact(*slotFact(kClipBody, "body")));
    EXPECT_FALSE(isColourFact(*slotFact(kClipBody, "bandHeight")));
    EXPECT_EQ(slotFact(kCap, "body"), nullptr);
    // Slots run from 0 to 30, so 31 is one past the end and must give null, not a read beyond the
    // table.
    EXPECT_EQ(slotFact(31, "state"), nullptr);
}

TEST(SkinRequest, factsKeepTheirOrderAndTheFirstOfANameAnswers)
{
    Request r = request(kCap, 22, 20, 1.5);
    r.setText("kind", "mute");
    r.setNumber("n", 3.5);
    r.setFlag("fxHas", true);
    r.setText("kind", "solo");
    // A repeated name is appended, not replaced: "kind" is held twice, and the lookup stops at the
    // first, "mute".
    EXPECT_EQ(r.facts.size(), 4);
    EXPECT_EQ(r.textOf("kind"), QByteArray("mute"));
    // Asking for text from a number fact gives an empty array, while a flag is kept as the number
    // 1.0.
    EXPECT_EQ(r.textOf("n"), QByteArray());
    EXPECT_EQ(r.fact("fxHas")->number, 1.0);
    EXPECT_EQ(r.fact("none"), nullptr);
    const QPixmap blank = r.blankPixmap();
    // 22 x 20 at ratio 1.5 gives 33 x 30 device pixels.
    EXPECT_EQ(blank.size(), QSize(33, 30));
    EXPECT_DOUBLE_EQ(blank.devicePixelRatio(), 1.5);
    // A size that comes to nothing is raised to one pixel a side, so the pixmap is never null.
    EXPECT_EQ(request(kCap, 0, 0, 0.2).blankPixmap().size(), QSize(1, 1));
}

TEST(SkinDataParts, parseMessagesAreExact)
{
    struct Case { int slot; const char* json; const char* error; };
    // One fault per entry. "@body" on kCap names a fact the slot lacks, and "@bandHeight" on
    // kClipBody one that is no colour; both give the same wording.
    const Case cases[] = {
        { kAction, R"({"radius":"radius.nope","rules":[]})", "this build has no shape token \"radius.nope\"" },
        { kAction, R"({"radius":null,"rules":[]})", "\"radius\" must be a shape token or a number" },
        { kAction, R"({"inset":[1,2,3],"rules":[]})", "\"inset\" must be a number or [left, top, right, bottom]" },
        { kAction, R"({"inset":"3","rules":[]})", "\"inset\" must be a number or [left, top, right, bottom]" },
        { kAction, R"({"glyph":"Host","rules":[]})", "\"glyph\" must be \"host\" or \"none\"" },
        { kAction, R"({"rules":{}})", "a data part needs a \"rules\" list" },
        { kAction, R"({})", "a data part needs a \"rules\" list" },
        { kAction, R"({"rules":[3]})", "each rule must be an object" },
        { kAction, R"({"rules":[{"set":{"fill":5}}]})", "a colour must be a role name, \"#rrggbb\", \"#aarrggbb\", \"@<fact>\" or \"none\"" },
        { kAction, R"({"rules":[{"set":{"edge":"#abc"}}]})", "\"#abc\" is not a colour (use #rrggbb or #aarrggbb)" },
        { kAction, R"({"rules":[{"set":{"ink":"#gg0000"}}]})", "\"#gg0000\" is not a colour (use #rrggbb or #aarrggbb)" },
        { kCap, R"({"rules":[{"set":{"fill":"@body"}}]})", "this slot has no colour fact \"body\"" },
        { kClipBody, R"({"rules":[{"set":{"fill":"@bandHeight"}}]})", "this slot has no colour fact \"bandHeight\"" },
        { kAction, R"({"rules":[{"set":{"lamp":"Accent"}}]})", "this build has no colour role \"Accent\"" },
        { kAction, R"({"rules":[{"set":{"radius":"radius.x"}}]})", "this build has no shape token \"radius.x\"" },
        { kAction, R"({"rules":[{"set":{"radius":[1]}}]})", "a rule's \"radius\" must be a shape token or a number" },
    };
    for (const Case& c : cases) {
        DataPart part;
        QString error;
        // The null last argument shows that the warning list is optional.
        EXPECT_FALSE(parseDataPart(c.slot, object(c.json), part, error, nullptr)) << c.json;
        EXPECT_EQ(error, QString::fromUtf8(c.error)) << c.json;
    }
}

TEST(SkinDataParts, aGoodPartWithItsDefaultsAndWarnings)
{
    DataPart part;
    QString error;
    QStringList warnings;
    // One entry that is not an object fails the whole part, even after a good rule. The same JSON
    // without that entry parses below.
    ASSERT_TRUE(parseDataPart(kAction, object(R"({"radius":"radius.control","radiusDefault":"x","inset":3,
        "edgeWidth":"wide","glyph":true,"rules":[{"when":{"state":["on","onHover"],"w":24,"dpr":[]},
        "set":{"fill":" accent ","edge":"none","ink":"#80ff0000","lighter":1.5,"darker":120,"radius":4}},"not a rule?"]})"),
                              part, error, &warnings) == false);
    EXPECT_EQ(error, QStringLiteral("each rule must be an object"));

    // The failed parse may already have added warnings; clearing them lets the exact list below
    // count one parse only.
    warnings.clear();
    ASSERT_TRUE(parseDataPart(kAction, object(R"({"radius":"radius.control","radiusDefault":"x","inset":3,
        "edgeWidth":"wide","glyph":true,"rules":[{"when":{"state":["on","onHover"],"w":24,"dpr":[]},
        "set":{"fill":" accent ","edge":"none","ink":"#80ff0000","lighter":1.5,"darker":120,"radius":4}}]})"),
                              part, error, &warnings)) << error.toStdString();
    EXPECT_TRUE(part.present);
    EXPECT_EQ(part.radiusToken, 0);
    // Unusable optional values fall back without an error: the "x" becomes 0, "wide" becomes an
    // edge width of 1, and a glyph of true means no host mark.
    EXPECT_EQ(part.radiusDefault, 0.0);
    EXPECT_EQ(part.inset, (std::array<double, 4> { 3, 3, 3, 3 }));
    EXPECT_EQ(part.edgeWidth, 1.0);
    EXPECT_FALSE(part.glyphHost);
    ASSERT_EQ(part.rules.size(), 1);
    const DataRule& rule = part.rules[0];
    EXPECT_EQ(rule.tests.size(), 3);
    EXPECT_EQ(rule.tests[0].name, QByteArray("dpr")); // the object's key order
    EXPECT_EQ(rule.tests[0].values.size(), 0);
    EXPECT_EQ(rule.tests[1].values.size(), 2);
    // Kind 2 is a palette role, found here although the name has spaces round it; kind 1 is "none"
    // and kind 3 a literal colour.
    EXPECT_EQ(rule.fill.kind, 2);
    EXPECT_EQ(rule.fill.role, static_cast<int>(PaletteRole::accent));
    EXPECT_EQ(rule.edge.kind, 1);
    EXPECT_EQ(rule.ink.kind, 3);
    // 1.5 is not taken as a strength and leaves 0, while 120 is kept as given.
    EXPECT_EQ(rule.lighter, 0);
    EXPECT_EQ(rule.darker, 120);
    // The rule's radius is the plain number 4, so no token is named and the index stays -1.
    EXPECT_EQ(rule.radiusToken, -1);
    EXPECT_EQ(warnings, (QStringList {
        QStringLiteral("slot \"control.action\" has no fact \"dpr\" in this build; a rule that asks for it never applies"),
        QStringLiteral("slot \"control.action\" has no fact \"w\" in this build; a rule that asks for it never applies") }));
}

TEST(SkinDataParts, rulesPickColoursAndTheLaterOnesWin)
{
    theme::applyBuiltInTheme(1);
    DataPart part;
    QString error;
    // Rules apply from top to bottom, and a match overwrites only what it sets. Hover takes the
    // green fill but keeps the red edge of the first rule; pressed matches the second and then the
    // third, which ends with no fill. The last rule has an empty list of states, which matches
    // nothing, or every plate would be blue.
    ASSERT_TRUE(parseDataPart(kAction, object(R"({"rules":[
        {"set":{"fill":"#ff0000","edge":"#ff0000"}},
        {"when":{"state":["hover","pressed"]},"set":{"fill":"#00ff00"}},
        {"when":{"state":"pressed"},"set":{"fill":"none"}},
        {"when":{"state":[]},"set":{"fill":"#0000ff"}}]})"), part, error, nullptr));
    Request rest = request(kAction, 24, 24);
    rest.setText("state", "rest");
    EXPECT_EQ(centre(renderDataPart(part, rest)), QColor(255, 0, 0));
    Request hover = request(kAction, 24, 24);
    hover.setText("state", "hover");
    EXPECT_EQ(centre(renderDataPart(part, hover)), QColor(0, 255, 0));
    Request pressed = request(kAction, 24, 24);
    pressed.setText("state", "pressed");
    EXPECT_EQ(centre(renderDataPart(part, pressed)).alpha(), 0);
    // Hovered, the red edge differs from the green fill and is drawn round it.
    EXPECT_EQ(renderDataPart(part, hover).toImage().pixelColor(0, 12), QColor(255, 0, 0));

    // An edge equal to the fill is dropped before "lighter" changes the fill.
    DataPart grey;
    // The pixel at (0, 12) lies on the left border. Were the edge compared after the lightening,
    // grey 128 would differ from the lit 192 and show there as a line.
    ASSERT_TRUE(parseDataPart(kAction, object(R"({"rules":[{"set":{"fill":"#808080","edge":"#808080","lighter":150}}]})"),
                              grey, error, nullptr));
    const QColor lit = QColor(0x80, 0x80, 0x80).lighter(150);
    EXPECT_EQ(renderDataPart(grey, rest).toImage().pixelColor(0, 12).rgb(), lit.rgb());

    DataPart empty;
    ASSERT_TRUE(parseDataPart(kAction, object(R"({"rules":[]})"), empty, error, nullptr));
    // With no rules nothing is painted, but the pixmap still has its full size of 60 x 20 for a 30
    // x 10 request at ratio 2.
    const QPixmap blank = renderDataPart(empty, request(kAction, 30, 10, 2.0));
    EXPECT_EQ(blank.size(), QSize(60, 20));
    EXPECT_EQ(centre(blank).alpha(), 0);
}

TEST(SkinDataParts, lighterThenDarkerAndColourFactsFromTheirLowBits)
{
    DataPart part;
    QString error;
    ASSERT_TRUE(parseDataPart(kClipBody, object(R"({"rules":[{"set":{"fill":"@body","lighter":150}},
        {"when":{"selected":true},"set":{"darker":200}}]})"), part, error, nullptr));
    Request r = request(kClipBody, 24, 24);
    r.setFlag("selected", true);
    // The value is below 2^53, so a double holds it exactly. Its low 24 bits are 0x123456, which
    // give the base colour below.
    r.setNumber("body", double(0x7F123456)); // high bits ignored
    const QColor base(0x12, 0x34, 0x56);
    // The two strengths come from different rules and both hold, lighter first. The blue of 0x56
    // goes from 86 to 129 and then to 64.
    EXPECT_EQ(centre(renderDataPart(part, r)).rgb(), base.lighter(150).darker(200).rgb());

    // Converting infinity or NaN to an integer is undefined in C++, so such a fact must count as
    // no colour and draw nothing.
    for (double bad : { std::numeric_limits<double>::infinity(), std::nan("") }) {
        Request odd = request(kClipBody, 24, 24);
        odd.setNumber("body", bad);
        EXPECT_EQ(centre(renderDataPart(part, odd)).alpha(), 0);
    }
    Request text = request(kClipBody, 24, 24);
    // Text under the name of a colour fact is not read as a colour name; the fill stays empty.
    text.setText("body", "red");
    EXPECT_EQ(centre(renderDataPart(part, text)).alpha(), 0);
}

TEST(SkinDataParts, theHostsMarkGetsTheInkAndTheLamp)
{
    theme::applyBuiltInTheme(1);
    // The table outlives this test, so the entry is set back to null at the end; otherwise later
    // parts for this slot would still call recordMark().
    markPainters()[kCap] = &recordMark;
    DataPart part;
    QString error;
    ASSERT_TRUE(parseDataPart(kCap, object(R"({"glyph":"host","rules":[{"set":{"ink":"textBright"}},
        {"when":{"kind":"arm"},"set":{"lamp":"#ff0000"}}]})"), part, error, nullptr));
    Request mute = request(kCap, 22, 20);
    mute.setText("kind", "mute");
    renderDataPart(part, mute);
    const QColor bright = currentPalette()[PaletteRole::textBright];
    // No rule sets a lamp for "mute", so the lamp takes the ink colour. For "arm" the second rule
    // adds red and the ink stays.
    EXPECT_EQ(g_marks, (QList<QColor> { bright, bright }));
    Request arm = request(kCap, 22, 20);
    arm.setText("kind", "arm");
    renderDataPart(part, arm);
    EXPECT_EQ(g_marks, (QList<QColor> { bright, QColor(255, 0, 0) }));
    markPainters()[kCap] = nullptr;
}

TEST(SkinDataParts, aTokenRadiusFallsBackToItsDefaultWhenUnset)
{
    DataPart part;
    QString error;
    // Relies on shape[0], the slot of "radius.control", being unset in the current palette, so
    // that the default of 12 applies.
    ASSERT_TRUE(parseDataPart(kAction, object(R"({"radius":"radius.control","radiusDefault":12,"inset":0,
        "rules":[{"set":{"fill":"#ffffff"}}]})"), part, error, nullptr));
    // A radius of 12 on a 24 x 24 plate leaves the corner pixel empty; a set token of 0 fills it.
    EXPECT_EQ(renderDataPart(part, request(kAction, 24, 24)).toImage().pixelColor(0, 0).alpha(), 0);
    // Zero counts as a set value, so it replaces the default and gives square corners. The write
    // goes straight into the shared palette.
    currentPalette().shape[0] = 0.0f;
    EXPECT_EQ(renderDataPart(part, request(kAction, 24, 24)).toImage().pixelColor(0, 0), QColor(255, 255, 255));
}

TEST(SkinRequest, keysFollowTheFactsInTheirOrderAndTheTheme)
{
    theme::applyBuiltInTheme(1);
    Request cap = request(kCap, 22, 20, 1.25);
    cap.setText("kind", "mute");
    cap.setText("state", "rest");
    cap.setText("wear", "normal");
    cap.setFlag("fxHas", false);
    const QByteArray key = cap.cacheKey();
    // The key starts with the slot, the size and the ratio in percent, 1.25 becoming 125, followed
    // by each fact in the order it was added.
    EXPECT_TRUE(key.startsWith("0|22x20@125|kind=mute;state=rest;wear=normal;fxHas=0;")) << key.constData();
    EXPECT_TRUE(key.endsWith(QByteArray::number(qulonglong(themeHash())) + "|0"));

    Request swapped = request(kCap, 22, 20, 1.25);
    swapped.setText("state", "rest");
    swapped.setText("kind", "mute");
    swapped.setText("wear", "normal");
    swapped.setFlag("fxHas", false);
    // The same facts in another order give another key, so a caller that varies the order would
    // have one picture cached under several keys.
    EXPECT_NE(swapped.cacheKey(), key);
    Request half = request(kAction, 24, 24);
    half.setNumber("x", 0.5);
    EXPECT_TRUE(half.cacheKey().contains("x=0.5;"));

    const std::uint64_t before = themeHash();
    currentPalette().shape[2] = 3.0f;
    // The hash covers the shape values and is part of the key, so a theme edit leads to new keys
    // instead of old pictures.
    EXPECT_NE(themeHash(), before);
    theme::applyBuiltInTheme(1);
    // The hash depends on the theme's values and not on how often it changed: applying the same
    // theme again gives the old number.
    EXPECT_EQ(themeHash(), before);
}

TEST(SkinRequest, theSizeCap)
{
    struct Case { int w; int h; double ratio; bool fits; const char* message; };
    // Both limits count. 4096 x 256 is exactly 1048576 pixels and fits; 1025 x 1024 is 1049600 and
    // does not, though each side is short enough. Sizes of zero or less are refused as well, and
    // the message shows them raised to 1.
    const Case cases[] = {
        { 4096, 256, 1.0, true, "" }, { 4097, 1, 1.0, false, "a 4097 x 1 px picture is over the size cap (4096 px a side, 1048576 pixels)" },
        { 1025, 1024, 1.0, false, "a 1025 x 1024 px picture is over the size cap (4096 px a side, 1048576 pixels)" },
        { 0, 10, 1.0, false, "a 1 x 10 px picture is over the size cap (4096 px a side, 1048576 pixels)" },
        { -3, -3, 1.0, false, "a 1 x 1 px picture is over the size cap (4096 px a side, 1048576 pixels)" },
        { 22, 20, 1.5, true, "" },
    };
    for (const Case& c : cases) {
        QString message;
        EXPECT_EQ(request(kAction, c.w, c.h, c.ratio).fitsSizeCap(message), c.fits) << c.w;
        EXPECT_EQ(message, QString::fromLatin1(c.message));
    }
}

TEST(SkinRequest, nineSlicesAndTheMeterMapping)
{
    // A 24 x 24 picture: red 8 px frame, blue middle.
    QImage source(24, 24, QImage::Format_ARGB32_Premultiplied);
    source.fill(Qt::red);
    for (int y = 8; y < 16; ++y)
        for (int x = 8; x < 16; ++x)
            source.setPixelColor(x, y, Qt::blue);
    const QPixmap pm = QPixmap::fromImage(source);
    QImage wide(100, 24, QImage::Format_ARGB32_Premultiplied);
    // A new QImage starts with undefined pixels, so it is cleared before painting. The inner scope
    // then ends the painter before the pixels are read.
    wide.fill(Qt::transparent);
    {
        QPainter p(&wide);
        paintNineSlice(p, pm, QRectF(0, 0, 100, 24), 8, 8, 8, 8);
    }
    // The ends keep their 8 px and the middle stretches from x 8 to 92, so 50 falls in the blue, 4
    // and 95 in the red ends, and y 2 in the top frame.
    EXPECT_EQ(wide.pixelColor(50, 12), QColor(Qt::blue));
    EXPECT_EQ(wide.pixelColor(4, 12), QColor(Qt::red));
    EXPECT_EQ(wide.pixelColor(95, 12), QColor(Qt::red));
    EXPECT_EQ(wide.pixelColor(50, 2), QColor(Qt::red));

    // Insets 8 + 8 into 10 px: two 5 px ends, no middle.
    QImage narrow(10, 24, QImage::Format_ARGB32_Premultiplied);
    narrow.fill(Qt::transparent);
    {
        QPainter p(&narrow);
        paintNineSlice(p, pm, QRectF(0, 0, 10, 24), 8, 8, 8, 8);
    }
    // 16 px of insets do not fit into 10, so each end shrinks in proportion to 8 * 10 / 16 = 5 px.
    // A blue pixel would mean that the middle was still drawn.
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(narrow.pixelColor(x, 12), QColor(Qt::red)) << x;

    // The scale is (20 * log10(v) + 60) / 66, held between 0 and 1. Silence must give 0 although
    // its logarithm is minus infinity; 0.001 is -60 dB and also gives 0. At 2.0 the level is about
    // 6.02 dB, which would pass 1 and is cut, while 0.5 is about -6.02 dB and gives 0.818.
    EXPECT_EQ(meterFraction(0.0f), 0.0f);
    EXPECT_EQ(meterFraction(0.001f), 0.0f);
    EXPECT_EQ(meterFraction(2.0f), 1.0f);
    EXPECT_NEAR(meterFraction(1.0f), 60.0 / 66.0, 1e-6);
    EXPECT_NEAR(meterFraction(0.5f), (20.0 * std::log10(0.5) + 60.0) / 66.0, 1e-6);
}
