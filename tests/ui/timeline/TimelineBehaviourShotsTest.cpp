// Screenshots of an 8-track arrangement of sox-made clips with a selection and
// an automation lane, of the empty pattern bin, and the "Clip Properties" text.
#include "SoxTone.h"
#include "TimelineTestSupport.h"

#include "ui/timeline/ClipItem.h"
#include "ui/timeline/PatternsBin.h"

#include <QApplication>
#include <QDir>
#include <QImage>

#include <gtest/gtest.h>

using tltest::Fixture;

namespace {

// Draws timeline widgets into images, checks that they are not blank or unchanged, and saves them
// as PNG files for people to look at; it also checks the text of the clip properties. A picture
// test fills the widget, shows it, lets Qt handle its pending events and only then grabs it. The
// saved name takes an optional suffix from the environment, so that runs with different suffixes
// can keep their pictures side by side in one folder.
QString artefact(const QString& name)
{
    QDir().mkpath(MORVELLAN_ARTEFACTS_DIR);
    return QString(MORVELLAN_ARTEFACTS_DIR) + "/" + name + qEnvironmentVariable("MORVELLAN_SHOT_SUFFIX") + ".png";
}

/** How many distinct colours a picture has, up to a limit (a blank picture has one). */
int colourCount(const QImage& img, int limit = 64)
{
    // Samples every third pixel in both directions and stops at the limit, so the result never
    // exceeds it. Thresholds used with this count must stay below the limit, as 20 and 4 do with
    // 64.
    QSet<QRgb> seen;
    for (int y = 0; y < img.height() && seen.size() < limit; y += 3)
        for (int x = 0; x < img.width() && seen.size() < limit; x += 3)
            seen.insert(img.pixel(x, y));
    return int(seen.size());
}

} // namespace

TEST(TimelineBehaviourShots, EightTracksOfSoxClips)
{
    Fixture f;
    f.view->resize(1600, 600);
    f.view->setTrackCount(8);
    f.view->setTrackHeight(60);
    const QStringList synths[] = {
        { "sine", "220" }, { "square", "110" }, { "pinknoise" }, { "sine", "440", "fade", "q", "0.5" },
        { "sawtooth", "80" }, { "triangle", "330" }, { "brownnoise" }, { "pluck", "196" },
    };
    // Take one of track t starts at 0.5 + 0.7 * t s and take two 6 s later, so the takes of a
    // track do not overlap. The last clip runs from 11.4 to 13.9 s, inside the 14 s of the
    // automation. Odd tracks are stereo, and each file has its own name because they all share the
    // sandbox folder.
    for (int t = 0; t < 8; ++t) {
        for (int k = 0; k < 2; ++k) {
            morvellan::ClipData* c = f.add(0.5 + 6.0 * k + 0.7 * t, 2.0 + 0.5 * k, t);
            ASSERT_TRUE(tltest::loadSoxTone(*c, QStringLiteral("t%1_%2.wav").arg(t).arg(k), 1 + (t % 2),
                                            c->clipLengthSeconds, synths[t] + QStringList { "vol", "0.6" }));
            c->sourceAudio = c->playingAudio;
            c->name = QStringLiteral("Track %1 take %2").arg(t + 1).arg(k + 1);
            c->fadeInSeconds = 0.2 * k;
            c->fadeOutSeconds = 0.4;
        }
    }
    Automation::Lane vol;
    vol.target.kind = Automation::TrackVolume;
    vol.target.trackIndex = 1;
    vol.parentTrack = 1;
    vol.color = QColor(90, 200, 140);
    Automation::Clip ride;
    ride.name = QStringLiteral("Volume ride");
    ride.durationSeconds = 14.0;
    // The first number of a point is its time; the times rise and span the clip's whole duration.
    ride.points = { { 0.0, 0.3 }, { 3.0, 0.8, 0.6 }, { 6.0, 0.5, 0.0, 1 }, { 9.0, 0.9 }, { 14.0, 0.2 } };
    vol.clips.append(ride);
    f.view->addAutomationLane(vol);
    // The items were made before their clips got audio, names and fades, so each one has to read
    // its clip again before the picture is taken.
    for (ClipItem* item : f.view->clipItems()) {
        item->refreshContent();
        item->resync();
        if (item->clip->trackIndex == 2 || item->clip->trackIndex == 3)
            item->setSelected(true);
    }
    // This call takes pixels, so the time is divided by the seconds per pixel.
    f.view->setPlayheadX(4.2 / f.view->secondsPerPixel());
    f.view->show();
    QApplication::processEvents();
    const QImage shot = f.view->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_GT(colourCount(shot), 20) << "clips, waveforms and the lane are drawn";
    EXPECT_TRUE(shot.save(artefact("timeline_8tracks")));
}

TEST(TimelineBehaviourShots, EmptyPatternBinShowsItsPlaceholder)
{
    PatternBinList list;
    list.resize(260, 320);
    list.show();
    QApplication::processEvents();
    const QImage empty = list.grab().toImage();
    EXPECT_TRUE(empty.save(artefact("pattern_bin_empty")));
    EXPECT_GT(colourCount(empty), 4) << "cards and texts";

    // With rows the placeholder goes.
    list.addItem(QStringLiteral("Pattern 1"));
    QApplication::processEvents();
    EXPECT_NE(list.grab().toImage(), empty);
}

// The text is HTML, so markup in a name or path must come out as plain characters. Numbers are
// rounded per field: 2.34567 s shows as 2.346, -3.26 dB as -3.3 and 1.004 semitones as 1.00.
TEST(ClipPropertiesText, FieldsHaveTheirDecimalsAndProjectTextIsEscaped)
{
    morvellan::ClipData c;
    c.name = QStringLiteral("<img src=x>Kick & \"Snare\"");
    c.filePath = QStringLiteral("/tmp/<b>loud</b>.wav");
    c.clipLengthSeconds = 2.34567;
    c.channels = 2;
    c.sampleRate = 48000;
    c.gainDb = -3.26;
    c.pitchSemitones = 1.004;
    c.timeStretchRatio = 1.5;
    c.isMuted = true;
    EXPECT_EQ(ClipItem::propertiesText(c, false),
              QStringLiteral("<b>&lt;img src=x&gt;Kick &amp; &quot;Snare&quot;</b><hr>Type: Audio<br>"
                             "Source: /tmp/&lt;b&gt;loud&lt;/b&gt;.wav<br>Length: 2.346 s<br>Channels: 2<br>"
                             "Sample rate: 48000 Hz<br>Gain: -3.3 dB<br>Pitch: 1.00 st<br>Stretch: 1.500x<br>Muted: yes"));
    morvellan::ClipData p;
    p.kind = QStringLiteral("pattern");
    const QString text = ClipItem::propertiesText(p, true);
    EXPECT_TRUE(text.startsWith(QStringLiteral("<b>(unnamed)</b><hr>Type: Pattern<br>Source: (internal)<br>")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("Muted: no")));
}
