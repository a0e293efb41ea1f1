// The pattern bin's texts: clock times and the properties box.
#include "LibraryFixtures.h"

#include "ui/browser/library/PatternBin.h"

TEST(PatternBin, ClockTimes)
{
    // The time is rounded to hundredths before it is split into minutes and seconds: 599.999
    // becomes 600.00 and so 10:00.00, where splitting first could show 9:60.00. Negative times
    // show as zero.
    const QList<QPair<double, QString>> cases { { 65.5, "1:05.50" }, { -3, "0:00.00" }, { 599.999, "10:00.00" },
                                                { 0.004, "0:00.00" }, { 3599.99, "59:59.99" } };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(patternbin::formatClockTime(seconds), text) << seconds;
}

TEST(PatternBin, PropertiesText)
{
    // A null clip is allowed and gives an empty text.
    EXPECT_TRUE(patternbin::patternPropertiesText(nullptr, {}).isEmpty());
    morvellan::ClipData clip;
    clip.kind = "pattern";
    clip.name = "Bass <line>";
    clip.patternId = "p1";
    // Counted from zero; the box shows it as track 3.
    clip.trackIndex = 2;
    clip.timelinePositionSeconds = 65.5;
    clip.clipLengthSeconds = 2;
    clip.patternSteps = 16;
    clip.patternBeats = 4;
    clip.midiNotes.resize(3);
    clip.isMuted = true;
    patternbin::PropertiesFacts facts;
    facts.patternName = "Bass";
    facts.placed = 3;
    // The pattern has 4 beats, and a 3/4 bar holds 3, hence 1.333 bars in the text.
    facts.metreNumerator = 3;
    facts.metreDenominator = 4;
    // The text is HTML, so the angle brackets in the clip's name have to come out escaped.
    EXPECT_EQ(patternbin::patternPropertiesText(&clip, facts),
              "<b>Bass &lt;line&gt;</b><hr>Pattern: Bass<br>Instrument: None<br>Track: 3<br>Starts at: 1:05.50<br>"
              "Length: 1.333 bars (16 steps, 0:02.00)<br>Notes: 3<br>Placed: 3 times<br>Loops: yes<br>Muted: yes");

    // In 4/4 one bar has no plural; the pattern's own name is not repeated; step lanes are counted.
    clip.name = "Bass";
    clip.isMuted = false;
    clip.patternLoops = false;
    clip.stepLanes.resize(2);
    facts.metreNumerator = 4;
    // A count of zero is shown as "1 time", in the singular; the instrument name below is escaped
    // like the clip's.
    facts.placed = 0;
    facts.instrument = "Poly <1>";
    EXPECT_EQ(patternbin::patternPropertiesText(&clip, facts),
              "<b>Bass</b><hr>Instrument: Poly &lt;1&gt;<br>Track: 3<br>Starts at: 1:05.50<br>"
              "Length: 1 bar (16 steps, 0:02.00)<br>Notes: 3<br>Step lanes: 2<br>Placed: 1 time<br>Loops: no<br>Muted: no");
}
