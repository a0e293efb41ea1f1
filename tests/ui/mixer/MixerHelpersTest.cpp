// The mixer's small helpers: pan and gain readouts, the send slider scale,
// skin padding, the kit switch, the song key and the diagnostics folder.
#include "ui/mixer/MixerHelpers.h"
#include "ui/mixer/MixerSends.h"
#include "ui/theme/control_kit.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QMouseEvent>
#include <QTemporaryDir>

// Checks the mixer's free helper functions against tables of inputs and expected results, mostly
// without a mixer view. Two of them depend on the process environment: the diagnostics folder
// follows its variable on each call, while the kit switch is settled once per process. The last
// two tests therefore exclude each other, and one of them skips itself in any run.
TEST(MixerHelpers, PanAndGainReadouts)
{
    struct Pan { double pan; const char* text; };
    // Pan is rounded to whole percent before the side is chosen: 0.004 gives 0 and reads "Center",
    // -0.006 gives -0.6 and reads "1 Left".
    for (const Pan c : { Pan { 0.004, "Center" }, Pan { -0.25, "25 Left" }, Pan { 1.0, "100 Right" }, Pan { 0.0, "Center" },
                         Pan { -0.006, "1 Left" } })
        EXPECT_EQ(panText(c.pan), QString::fromLatin1(c.text)) << c.pan;
    struct Gain { double linear; const char* text; int slider; };
    // The slider has 10 steps per dB around 600: a gain of 2.0 is 6.02 dB and lands on 660. Zero
    // and negative gains have no logarithm and go to "-inf" and 0. 0.9999 is just below 0 dB and
    // must not read "-0.0".
    for (const Gain c : { Gain { 0.0, "-inf", 0 }, Gain { -1.0, "-inf", 0 }, Gain { 1.0, "0.0", 600 }, Gain { 2.0, "+6.0", 660 },
                          Gain { 0.5, "-6.0", 540 }, Gain { 4.0, "+12.0", 720 }, Gain { 0.9999, "0.0", 600 } }) {
        EXPECT_EQ(formatGainDb(c.linear), QString::fromLatin1(c.text)) << c.linear;
        EXPECT_EQ(sendSliderValue(c.linear), c.slider) << c.linear;
    }
    SendLevelSlider slider;
    // Away from 600, so that the reset by double-click shows.
    slider.setValue(100);
    QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(3, 3), QPointF(3, 3), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&slider, &twice);
    EXPECT_EQ(slider.value(), 600);
    EXPECT_TRUE(twice.isAccepted());
}

TEST(MixerHelpers, SkinPadding)
{
    struct Case { const char* text; QMargins m; }; // QMargins: left, top, right, bottom
    // Values come in CSS order, top, right, bottom, left, and a fifth is ignored. Later
    // declarations win, so the last "padding: 1" also replaces the bottom 6. An unreadable value
    // such as "wide" sets its side to 0.
    const Case cases[] = {
        { "padding: 4px 8px", QMargins(8, 4, 8, 4) },
        { "padding: 1 2 3", QMargins(2, 1, 2, 3) },
        { "padding: 5", QMargins(5, 5, 5, 5) },
        { "padding: 1px 2px 3px 4px 9px", QMargins(4, 1, 2, 3) },
        { "padding: 2; padding-left: wide", QMargins(0, 2, 2, 2) },
        { "PADDING-TOP : 7px;;color: red; padding-right:3", QMargins(0, 7, 3, 0) },
        { "padding-bottom: 6px; padding: 1", QMargins(1, 1, 1, 1) },
        { "", QMargins() },
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseSkinPadding(QString::fromLatin1(c.text)), c.m) << c.text;
}

TEST(MixerHelpers, SongKeyWordsOutsideTheTableGiveNone)
{
    EXPECT_EQ(songScaleTable()[1].mask, 0xab5);
    EXPECT_STREQ(songScaleTable()[12].name, "Blues");
    struct Case { int word; int scale; int root; };
    // Both the mask and its place in the table matter: 0xfff with root 3 has a root but matches no
    // scale, so there is no key.
    for (const Case c : { Case { 0xab5 | (2 << 12), 1, 2 }, Case { 0x4e9 | (11 << 12), 12, 11 }, Case { 0xfff | (3 << 12), -1, 0 },
                          Case { 0, -1, 0 }, Case { 0x001, -1, 0 } }) {
        const auto key = songKeyFromWord(c.word);
        if (c.scale < 0) {
            EXPECT_FALSE(key.has_value()) << std::hex << c.word;
        } else {
            ASSERT_TRUE(key.has_value()) << std::hex << c.word;
            EXPECT_EQ(key->first, c.scale);
            EXPECT_EQ(key->second, c.root);
        }
    }
}

TEST(MixerHelpers, TheDiagnosticsFolderComesFromTheVariableFirst)
{
    QTemporaryDir base;
    const QString wanted = base.path() + QStringLiteral("/deep/diag");
    qputenv("MORVELLAN_DIAGNOSTICS_DIR", wanted.toUtf8());
    // Neither "deep" nor "diag" exists yet, so the call has to create the whole path.
    EXPECT_EQ(diag::resolveDiagnosticsFolder(), wanted);
    EXPECT_TRUE(QDir(wanted).exists());
    qunsetenv("MORVELLAN_DIAGNOSTICS_DIR");
    // The build folder of the test program is writable, so that is the answer; no probe is left.
    const QString app = QCoreApplication::applicationDirPath();
    EXPECT_EQ(diag::resolveDiagnosticsFolder(), app);
    EXPECT_TRUE(QDir(app).entryList({ QStringLiteral("morvellan-*.probe") }).isEmpty());
}

TEST(MixerHelpers, TheKitSwitchWrapsBothVariantsUnlessTheKitIsOff)
{
    // The kit switch reads MORVELLAN_KIT_OFF once per process.
    if (kitStyleDisabled())
        GTEST_SKIP() << "the kit is off in this process";
    EXPECT_EQ(controlsKitSwitch(QStringLiteral("K"), QStringLiteral("P")),
              QStringLiteral("${if controls.style=kit}K${else}P${end}"));
}

TEST(MixerHelpersKitOff, ThePlainVariantAlone)
{
    if (!kitStyleDisabled())
        GTEST_SKIP() << "run with MORVELLAN_KIT_OFF=1 (its own test entry)";
    EXPECT_EQ(controlsKitSwitch(QStringLiteral("K"), QStringLiteral("P")), QStringLiteral("P"));
}
