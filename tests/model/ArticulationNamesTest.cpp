// Articulation names to playing techniques, by the first keyword found.
#include "model/ArticulationNames.h"

#include <gtest/gtest.h>

TEST(ArticulationNames, TheFirstKeywordInTheFixedOrderDecides)
{
    const std::pair<const char*, int> cases[] = {
        { "", 0 }, { "Sustain", 0 }, { "Long", 0 },
        { "Staccato", 1 }, { "STACCATO", 1 }, { "Short", 1 }, { "short trill", 1 },
        { "Staccatissimo", 2 },
        { "Legato", 3 }, { "Slurred", 3 }, { "legato accent", 3 },
        { "Tenuto", 4 }, { "Portato", 4 },
        { "Accent", 5 }, { "sfz hit", 5 },
        { "Marcato", 6 }, { "marcato accent", 6 },
        { "Tremolo", 7 }, { "Trill", 8 },
        { "Pizz. short", 9 }, { "Pizzicato Staccato", 9 },
        { "Harmonics", 10 }, { "Muted", 11 }, { "Con Sordino", 11 },
        { "Spiccato", 12 }, { "spiccato staccato", 12 },
        // Only A to Z are lowered: "É" stays, the ASCII keyword still counts.
        { "\xc3\x89STACCATO", 1 }, { "\xc3\x89T\xc3\x89", 0 },
    };
    for (const auto& [name, kind] : cases)
        EXPECT_EQ(artic::classifyName(QByteArray(name)), kind) << name;
}
