// Look options, shape tokens and clip tones: tables, readers, writers and
// the two template tests that read them.
#include "ui/theme/LookOptions.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

namespace {

// Text that does not parse gives an empty object, which the readers treat as no keys set.
QJsonObject object(const char* json)
{
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

// -1 marks a token as unset. Valid values run from 0 to 64, so the mark cannot be mistaken for
// one, and 0 stays usable as a real value.
ShapeValues unsetShape()
{
    ShapeValues v;
    v.fill(-1.0f);
    return v;
}

} // namespace

TEST(LookOptions, theTablesHoldTheKeysInBlockOrder)
{
    const auto& look = lookOptionTable();
    ASSERT_EQ(look.size(), 23u);
    for (std::size_t i = 0; i < look.size(); ++i) {
        // The blocks are plain arrays indexed by position, so a row out of place would read
        // another option's choice.
        EXPECT_EQ(look[i].position, int(i));
        EXPECT_GE(look[i].choices.size(), 2u);
    }
    EXPECT_STREQ(look[0].key, "browserCard.style");
    EXPECT_EQ(look[0].choices.size(), 3u);
    EXPECT_STREQ(look[13].key, "clip.style");
    EXPECT_STREQ(look[13].choices[1], "banded");
    EXPECT_STREQ(look[22].key, "mixerFader.cap");
    EXPECT_STREQ(look[22].choices[1], "artwork");
    EXPECT_STREQ(shapeTokenTable()[6].key, "radius.clip");
    EXPECT_STREQ(clipToneTable()[17].key, "warm.chroma");
    // Each tone's default must lie within its own limits, both ends included, or the fallback
    // would be a value the reader itself refuses.
    for (const ClipTone& tone : clipToneTable())
        EXPECT_TRUE(kDefaultClipTones[tone.index] >= tone.low && kDefaultClipTones[tone.index] <= tone.high)
            << tone.key;
}

TEST(LookOptions, choicesAreTakenByExactWordOnly)
{
    // The block stores a choice's place in its list: "banded" is choices[1], so clip.style gives
    // 1. A number, a capitalised word and an unknown key change nothing.
    const LookBlock look = readLookOptions(
        object(R"({"clip.style":"banded","status.style":"well","icons.set":1,"tray.style":"Recessed",
                   "no.such":"flat","scrollThumb.style":"flat"})"),
        LookBlock {});
    EXPECT_EQ(look[13], 1);
    EXPECT_EQ(look[3], 2);
    EXPECT_EQ(look[7], 0);
    EXPECT_EQ(look[9], 0);
    EXPECT_EQ(look[2], 1);
    EXPECT_EQ(readLookOptions(object(R"({"clip.style":"Banded"})"), LookBlock {})[13], 0);

    LookBlock defaults {};
    // A default other than 0 shows that an unknown word keeps the value passed in and does not
    // fall to the first choice.
    defaults[5] = 1;
    EXPECT_EQ(readLookOptions(object(R"({"stateCap.glow":"bright"})"), defaults)[5], 1);
    EXPECT_EQ(lookOptionsFromJsonText(QStringLiteral("{\"lcd.style\":\"well\"}"))[18], 1);
    // Valid JSON with an array at its root has no options to read, so the default block comes
    // back.
    EXPECT_EQ(lookOptionsFromJsonText(QStringLiteral("[\"well\"]")), LookBlock {});
}

TEST(ShapeTokens, valuesFromZeroToSixtyFourByExactKey)
{
    // Pairs one JSON text with the value expected at index 3, radius.popup. Both ends of the range
    // are accepted, 7.6 is kept unrounded, and anything refused leaves the -1 of the unset block.
    struct Case { const char* json; float want; };
    const Case cases[] = {
        { R"({"radius.popup":64})", 64.0f }, { R"({"radius.popup":0})", 0.0f }, { R"({"radius.popup":64.5})", -1.0f },
        { R"({"radius.popup":-1})", -1.0f }, { R"({"radius.Popup":5})", -1.0f }, { R"({"radius.popup":"5"})", -1.0f },
        { R"({"radius.popup":1e300})", -1.0f }, { R"({"radius.popup":7.6})", 7.6f },
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(readShapeTokens(object(c.json), unsetShape())[3], c.want) << c.json;
    EXPECT_EQ(shapeTokenIndex(u"border.width"), 5);
    // The whole key has to match; the start of one gives -1.
    EXPECT_EQ(shapeTokenIndex(u"border"), -1);
    EXPECT_EQ(shapeTokensFromJsonText(QStringLiteral("not json")), unsetShape());
}

TEST(ShapeTokens, onlySetTokensAreWritten)
{
    EXPECT_TRUE(shapeTokensToJson(unsetShape()).isEmpty());
    ShapeValues v = unsetShape();
    // Zero is a set value and has to be written, so the writer cannot skip tokens merely because
    // they are 0.
    v[5] = 0.0f;
    const QJsonObject o = shapeTokensToJson(v);
    ASSERT_EQ(o.size(), 1);
    EXPECT_EQ(o.value(QStringLiteral("border.width")).toDouble(), 0.0);
}

// The reader refuses a value outside its limits and does not clamp it: band.light takes -0.6, but
// -0.61 gives the default -0.12 and not -0.6. Text and huge numbers fall back in the same way.
TEST(ClipTones, aValueOutsideItsRangeKeepsTheDefault)
{
    const ClipToneNumbers t = readClipTones(object(R"({"band.light":-0.6,"body.chroma":0.41,"warm.lift":0.2,
                                                 "map.light":"0.5","muted.light":1e300})"),
                                      kDefaultClipTones);
    EXPECT_FLOAT_EQ(t[3], -0.6f);
    EXPECT_FLOAT_EQ(t[2], 0.16f);
    EXPECT_FLOAT_EQ(t[14], 0.2f);
    EXPECT_FLOAT_EQ(t[15], 0.66f);
    EXPECT_FLOAT_EQ(t[11], 0.34f);
    EXPECT_FLOAT_EQ(readClipTones(object(R"({"band.light":-0.61})"), kDefaultClipTones)[3], -0.12f);
}

// Both functions read the shared current palette at the moment of the call, so the order of the
// assignments matters. The first checks need clip.style still at its default of 0, "classic".
TEST(TemplateLookTests, conditionsAndShapeValuesReadTheCurrentPalette)
{
    EXPECT_FALSE(theme::lookTestHolds(u"clip.style=banded"));
    EXPECT_TRUE(theme::lookTestHolds(u"clip.style=classic"));
    currentPalette().look[13] = 1;
    EXPECT_TRUE(theme::lookTestHolds(u"clip.style=banded"));
    // Spaces around the key and the word are ignored, but case is not, as the next check shows.
    EXPECT_TRUE(theme::lookTestHolds(u"  clip.style =  banded "));
    EXPECT_FALSE(theme::lookTestHolds(u"clip.style=Banded"));
    EXPECT_FALSE(theme::lookTestHolds(u"clip.styles=banded"));
    // An empty key, an unknown key or a missing equals sign makes the condition false and is not
    // an error.
    EXPECT_FALSE(theme::lookTestHolds(u"=banded"));
    EXPECT_FALSE(theme::lookTestHolds(u"clip.style"));

    // The token is unset here, so the text after the bar is used.
    EXPECT_EQ(theme::shapeTokenText(u"radius.popup|5px"), QStringLiteral("5px"));
    currentPalette().shape[3] = 7.6f;
    EXPECT_EQ(theme::shapeTokenText(u"radius.popup|5px"), QStringLiteral("8px"));
    currentPalette().shape[3] = 4.5f;
    // Halves round up: 4.5 gives 5px, where rounding to the even number would give 4px. The key is
    // trimmed before the lookup.
    EXPECT_EQ(theme::shapeTokenText(u" radius.popup |9px"), QStringLiteral("5px"));
    EXPECT_EQ(theme::shapeTokenText(u"accent|#fff"), QStringLiteral("#fff"));
    // The fallback is returned exactly as written, with its leading space.
    EXPECT_EQ(theme::shapeTokenText(u"radius.chip| 3px"), QStringLiteral(" 3px"));
}
