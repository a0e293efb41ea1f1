// The transport display: position texts in both modes and looks, the tempo
// readout and its inline editor, metre and pips, the stored mode, the widths
// from the font metrics, the skin's digits and the two looks on screen.
#include "ui/topbar/AudioLCDDisplay.h"

#include "TopbarTestSupport.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemePalette.h"
#include "ui/topbar/HoverButton.h"
#include "ui/topbar/LCDWaveformOverview.h"
#include "ui/topbar/LcdSkin.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Writes a choice into the look of the shared current palette, finding the option by its key. A
// key that matches no table entry changes nothing and gives no sign of it. The tests call this
// before they build a display, so that the display is constructed under the wanted look.
void setLook(const char* key, int choice)
{
    for (const LookOption& option : lookOptionTable())
        if (qstrcmp(option.key, key) == 0)
            option.set(currentPalette().look, choice);
}

// Some readouts hold rich text, with a font size around each run, so comparing text() directly
// would compare markup. Parsing it as HTML and reading it back leaves the characters on screen;
// non-breaking spaces come back as ordinary ones.
QString plainText(const QLabel* label)
{
    QTextDocument doc;
    doc.setHtml(label->text());
    return doc.toPlainText();
}

// The look and the stored mode outlive a single test, so each test here declares a guard as its
// first local. Locals are destroyed in reverse order, which means the displays are gone before the
// look goes back to 0. The constructor loads the font but resets nothing: a test relies on the one
// before it having cleaned up.
struct LookGuard
{
    LookGuard() { topbartest::loadInter(); }
    ~LookGuard()
    {
        setLook("lcd.style", 0);
        setLook("lcd.captions", 0);
        // Without this, a test that switched to bars would make the next display start in bars
        // mode, because the setting is read at construction.
        QSettings().remove(QStringLiteral("transport/lcdShowsBars"));
    }
};

// Stands in for the project's tempo map. At 120 BPM a second holds 8 sixteenths and a 4/4 bar
// holds 16. For 4.75 s that is 38 sixteenths: bar 38 / 16 + 1 = 3, beat 9 % 4 + 1 = 2, sixteenth
// 38 % 4 + 1 = 3. The small addend keeps a product that lands just under a whole number from
// flooring to the previous sixteenth.
AudioLCDDisplay::BarPosition fourFour(double seconds)
{
    // 120 BPM in 4/4: a beat is half a second.
    const auto sixteenths = static_cast<std::int64_t>(std::floor(seconds * 8.0 + 1e-9));
    return { sixteenths / 16 + 1, int(sixteenths / 4 % 4) + 1, int(sixteenths % 4) + 1 };
}

} // namespace

TEST(LcdPosition, timeTextsInTheClassicLook)
{
    LookGuard guard;
    AudioLCDDisplay lcd;
    ASSERT_EQ(lcd.timeValue()->objectName(), QStringLiteral("LCDTime"));
    // The rows pin the rounding and the carry. 59.996 s rounds to 6000 centiseconds and has to
    // carry into the minutes, not read 0:60:00. 0.005 rounds up to one centisecond while 0.004
    // rounds down. There is no hour field, so an hour reads as 60 minutes, and negative times read
    // as zero.
    const struct
    {
        double seconds;
        const char* text;
    } rows[] = { { -1.0, "0:00:00" }, { 0.0, "0:00:00" }, { 65.07, "1:05:07" }, { 59.996, "1:00:00" },
                 { 3600.0, "60:00:00" }, { 0.004, "0:00:00" }, { 0.005, "0:00:01" } };
    for (const auto& row : rows) {
        lcd.setTimeSecondsSlot(row.seconds);
        EXPECT_EQ(lcd.timeValue()->text(), QLatin1String(row.text)) << row.seconds;
    }
}

TEST(LcdPosition, barsModeNeedsAProviderAndIsStored)
{
    LookGuard guard;
    AudioLCDDisplay lcd;
    EXPECT_FALSE(lcd.showsBars);
    lcd.setShowsBars(true);
    EXPECT_TRUE(QSettings().value(QStringLiteral("transport/lcdShowsBars")).toBool());
    // The mode is already stored as bars, but without a provider there is nothing to turn seconds
    // into bars, so both the readout and its caption stay with time.
    lcd.setTimeSecondsSlot(12.0);
    EXPECT_EQ(lcd.timeValue()->text(), QStringLiteral("0:12:00")) << "no provider: time stays";
    EXPECT_EQ(lcd.modeCaption()->text(), QStringLiteral("M:S:CS"));

    lcd.setBarPositionProvider(fourFour);
    // 13.125 s is 105 sixteenths: 105 / 16 + 1 = 7, 26 % 4 + 1 = 3 and 105 % 4 + 1 = 2.
    lcd.setTimeSecondsSlot(12.0 + 1.0 + 0.125); // bar 7, beat 3, sixteenth 2
    EXPECT_EQ(lcd.timeValue()->text(), QStringLiteral("7.3.2"));
    EXPECT_EQ(lcd.modeCaption()->text(), QStringLiteral("BAR.BEAT.16"));
    // The clamp has to come before the provider is asked. Passing -3 on to fourFour would give -24
    // sixteenths and a readout of 0.-1.1.
    lcd.setTimeSecondsSlot(-3.0);
    EXPECT_EQ(lcd.timeValue()->text(), QStringLiteral("1.1.1")) << "negative times ask for 0";

    // A press on the mode caption switches back and stores it.
    QTest::mouseClick(lcd.modeCaption(), Qt::LeftButton);
    EXPECT_FALSE(lcd.showsBars);
    EXPECT_FALSE(QSettings().value(QStringLiteral("transport/lcdShowsBars")).toBool());
    AudioLCDDisplay second;
    EXPECT_FALSE(second.showsBars);
    // Written behind the back of the displays that already exist; the next one built picks it up.
    QSettings().setValue(QStringLiteral("transport/lcdShowsBars"), true);
    AudioLCDDisplay third;
    EXPECT_TRUE(third.showsBars) << "read at construction";
}

TEST(LcdPosition, captionsFollowLookAndMode)
{
    LookGuard guard;
    // With style 1 the captions are the short words. With style 0 the captions option chooses
    // between mixed case and capitals. Both options are set before the display is built, and the
    // provider is given first because bars mode falls back to time without one.
    const struct
    {
        int style, captions;
        bool bars;
        const char* caption;
    } rows[] = {
        { 1, 0, true, "Bars" },          { 1, 0, false, "Time" },       { 0, 1, true, "Bar.Beat.16th" },
        { 0, 1, false, "Min:Sec:Cs" },   { 0, 0, true, "BAR.BEAT.16" }, { 0, 0, false, "M:S:CS" },
    };
    for (const auto& row : rows) {
        setLook("lcd.style", row.style);
        setLook("lcd.captions", row.captions);
        AudioLCDDisplay lcd;
        lcd.setBarPositionProvider(fourFour);
        lcd.setShowsBars(row.bars);
        EXPECT_EQ(lcd.modeCaption()->text(), QLatin1String(row.caption)) << row.style << row.captions << row.bars;
    }
}

TEST(LcdPosition, wellLookSplitsCentisecondsIntoTheSmallRun)
{
    LookGuard guard;
    setLook("lcd.style", 1);
    AudioLCDDisplay lcd;
    ASSERT_TRUE(lcd.wellLook);
    // 725.37 s is 12 minutes and 5.37 seconds. This look puts a dot before the centiseconds, where
    // the classic one has a colon, so that they can form a run of their own in the smaller size.
    lcd.setTimeSecondsSlot(725.37);
    EXPECT_EQ(plainText(lcd.timeValue()), QStringLiteral("12:05.37"));
    EXPECT_TRUE(lcd.timeValue()->text().contains(QStringLiteral("font-size:30pt")));
    EXPECT_TRUE(lcd.timeValue()->text().contains(QStringLiteral("font-size:14pt")));
    // The label's markup and the skin's runs are two forms of the same readout. They have to split
    // at the same place, or the skinned digits would differ from the text they replace.
    const auto& runs = lcd.skinCache()->timeRuns;
    ASSERT_EQ(runs.size(), 2);
    EXPECT_EQ(runs[0].text, QStringLiteral("12:05"));
    EXPECT_EQ(runs[1].text, QStringLiteral(".37"));
    lcd.setBarPositionProvider(fourFour);
    // The position is still in time mode here, yet the provider is used: it supplies the bar
    // caption and the beat for the pips.
    lcd.setTimeSecondsSlot(4.75); // bar 3, beat 2
    EXPECT_EQ(lcd.barCaption, QStringLiteral("Bar 3.2"));
    EXPECT_EQ(lcd.currentBeat, 2);
    // No new time is set after the switch, so the mode change itself has to clear the caption
    // while leaving the beat alone.
    lcd.setShowsBars(true);
    EXPECT_EQ(lcd.barCaption, QString()) << "the bar caption shows in time mode only";
    EXPECT_EQ(lcd.currentBeat, 2) << "the pips still follow the beat";
    // The provider had put the beat at 2; a beat set from outside replaces it.
    lcd.setCurrentBeat(4);
    EXPECT_EQ(lcd.currentBeat, 4) << "the window's beat wins";
}

TEST(LcdTempo, setTempoClampsAndThePlayheadTempoShowsWhenItDiffers)
{
    LookGuard guard;
    AudioLCDDisplay lcd;
    QSignalSpy changed(&lcd, &AudioLCDDisplay::tempoChanged);
    // The accepted range is 20 to 999, and values beyond it are moved to the nearer end instead of
    // being refused. The rows run in order and the last one leaves 128.5 for the checks below.
    const struct
    {
        double in, stored;
    } rows[] = { { 10.0, 20.0 }, { 1500.0, 999.0 }, { 128.5, 128.5 } };
    for (const auto& row : rows) {
        lcd.setTempo(row.in);
        EXPECT_DOUBLE_EQ(lcd.tempo, row.stored);
    }
    // The signal is for edits made by the user. If setTempo emitted it as well, an owner that
    // answers the signal by calling setTempo would be called back by its own update.
    EXPECT_EQ(changed.count(), 0) << "setTempo never emits";
    EXPECT_EQ(plainText(lcd.tempoValue()), QStringLiteral("128.50"));
    ASSERT_EQ(lcd.skinCache()->tempoRuns.size(), 2);
    EXPECT_EQ(lcd.skinCache()->tempoRuns[0].text, QStringLiteral("128"));
    EXPECT_EQ(lcd.skinCache()->tempoRuns[1].text, QStringLiteral(".50"));

    // The difference is 0.004, less than the two decimals of the readout can show. A negative
    // playheadTempo stands for having none.
    lcd.setPlayheadTempo(128.504);
    EXPECT_LT(lcd.playheadTempo, 0.0) << "within 0.005 of the tempo means none";
    lcd.setPlayheadTempo(130.0);
    EXPECT_EQ(plainText(lcd.tempoValue()), QStringLiteral("130.00"));
    // The value equals the stored tempo, so this also shows that an unchanged tempo still drops
    // the playhead's.
    lcd.setTempo(128.5);
    EXPECT_LT(lcd.playheadTempo, 0.0) << "setTempo clears the playhead tempo";
}

TEST(LcdTempo, theEditorCommitsRealChangesOnly)
{
    LookGuard guard;
    AudioLCDDisplay lcd;
    lcd.resize(lcd.sizeHint());
    // isVisible() is false for a child of a hidden window, so the display has to be shown before
    // the editor can be checked.
    lcd.show();
    QSignalSpy changed(&lcd, &AudioLCDDisplay::tempoChanged);
    QLineEdit* editor = lcd.tempoEditor();
    EXPECT_EQ(editor->objectName(), QStringLiteral("LCDTempoEdit"));

    QTest::mouseClick(lcd.tempoValue(), Qt::LeftButton);
    ASSERT_TRUE(editor->isVisible());
    // The editor covers exactly the area that takes the press, and its text opens fully selected,
    // so typing replaces the old tempo.
    EXPECT_EQ(editor->geometry(), lcd.tempoHitRect());
    EXPECT_EQ(editor->selectedText(), QStringLiteral("120.00"));
    // A playhead moving through tempo changes during an edit must not alter the readout under the
    // open editor.
    lcd.setPlayheadTempo(140.0);
    EXPECT_LT(lcd.playheadTempo, 0.0) << "ignored while the editor is open";

    // The rows depend on their order, because each starts from the tempo the one before it left:
    // the last row expects 120.55 from the third. "19" could still grow into 190, so the validator
    // lets it be typed, but it is below 20 and Return is not passed on.
    const struct
    {
        const char* typed;
        const char* kept;  // what the validator lets into the field
        bool accepted;     // Return gets through
        int emitted;
        double tempo;
    } rows[] = {
        { "120", "120", true, 0, 120.0 }, // no change
        { "133.25", "133.25", true, 1, 133.25 },
        { "120.555", "120.55", true, 1, 120.55 }, // the third decimal is held back
        { "19", "19", false, 0, 120.55 },         // below the range: Return does nothing
    };
    for (const auto& row : rows) {
        changed.clear();
        // An accepted Return closes the editor, so the next row has to press the readout again.
        // The first row finds it open from the press above.
        if (!editor->isVisible())
            QTest::mouseClick(lcd.tempoValue(), Qt::LeftButton);
        editor->selectAll();
        QTest::keyClicks(editor, QLatin1String(row.typed));
        EXPECT_EQ(editor->text(), QLatin1String(row.kept)) << row.typed;
        QTest::keyClick(editor, Qt::Key_Return);
        // An accepted value closes the editor even when nothing changed, as with "120"; a refused
        // one leaves it open.
        EXPECT_EQ(editor->isHidden(), row.accepted) << row.typed;
        EXPECT_EQ(changed.count(), row.emitted) << row.typed;
        EXPECT_DOUBLE_EQ(lcd.tempo, row.tempo) << row.typed;
    }
}

TEST(LcdTempo, escapeAndLeavingWithHeldBackTextGiveTheTempoBack)
{
    LookGuard guard;
    AudioLCDDisplay lcd;
    lcd.setTempo(128.5);
    lcd.resize(lcd.sizeHint());
    lcd.show();
    QLineEdit* editor = lcd.tempoEditor();
    QSignalSpy changed(&lcd, &AudioLCDDisplay::tempoChanged);

    QTest::mouseClick(lcd.tempoValue(), Qt::LeftButton);
    // The text is selected on opening, so this one key replaces "128.50" with "9". Escape then has
    // to restore the field as well as hide it.
    QTest::keyClicks(editor, QStringLiteral("9"));
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_TRUE(editor->isHidden());
    EXPECT_EQ(editor->text(), QStringLiteral("128.50"));
    // Playhead tempos are ignored while the editor is open. Accepting one here proves that Escape
    // ended that state and did not just hide the field.
    lcd.setPlayheadTempo(140.0);
    EXPECT_DOUBLE_EQ(lcd.playheadTempo, 140.0) << "the readout follows the playhead again";
    // Back to no playhead tempo, so that the next edit starts from the project's 128.50.
    lcd.setPlayheadTempo(-1.0);

    QTest::mouseClick(lcd.tempoValue(), Qt::LeftButton);
    ASSERT_TRUE(editor->isVisible());
    editor->selectAll();
    // 5 is below the range. QLineEdit does not emit editingFinished for text its validator
    // rejects, so the display cannot rely on that signal to close the editor here.
    QTest::keyClicks(editor, QStringLiteral("5"));
    ASSERT_FALSE(editor->hasAcceptableInput());
    // Sent by hand, because a test window may not receive real focus. The reason matters:
    // QLineEdit treats a focus change by mouse as leaving the field, but not one caused by a popup
    // or a window switch.
    QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
    QCoreApplication::sendEvent(editor, &out);
    EXPECT_TRUE(editor->isHidden());
    EXPECT_EQ(changed.count(), 0);
    EXPECT_DOUBLE_EQ(lcd.tempo, 128.5);
    EXPECT_EQ(plainText(lcd.tempoValue()), QStringLiteral("128.50"));
}

TEST(LcdTempo, underADifferentPlayheadTempoTheEditLeavesTheProjectTempo)
{
    LookGuard guard;
    AudioLCDDisplay lcd;
    lcd.resize(lcd.sizeHint());
    lcd.show();
    // The readout now shows 140 while the project tempo is still the initial 120, and the editor
    // opens with the value on show.
    lcd.setPlayheadTempo(140.0);
    QSignalSpy changed(&lcd, &AudioLCDDisplay::tempoChanged);
    QTest::mouseClick(lcd.tempoValue(), Qt::LeftButton);
    EXPECT_EQ(lcd.tempoEditor()->text(), QStringLiteral("140.00"));
    lcd.tempoEditor()->selectAll();
    QTest::keyClicks(lcd.tempoEditor(), QStringLiteral("150"));
    QTest::keyClick(lcd.tempoEditor(), Qt::Key_Return);
    ASSERT_EQ(changed.count(), 1);
    EXPECT_DOUBLE_EQ(changed.at(0).at(0).toDouble(), 150.0);
    // The edit belongs to the tempo at the playhead, so the display reports 150 and leaves it to
    // the receiver to decide what changes. Writing it into tempo would overwrite the project's
    // 120.
    EXPECT_DOUBLE_EQ(lcd.tempo, 120.0);
}

TEST(LcdMetre, pipsClampAndPressesAskForTheMenu)
{
    LookGuard guard;
    AudioLCDDisplay lcd;
    lcd.resize(lcd.sizeHint());
    lcd.show();
    // setMeter returns the number of pips, the numerator held between 1 and 16. The label keeps
    // the metre as given, so 32/16 shows in full above 16 pips and 0/4 above one.
    const struct
    {
        int n, d, pips;
    } rows[] = { { 7, 8, 7 }, { 32, 16, 16 }, { 0, 4, 1 }, { 4, 4, 4 } };
    for (const auto& row : rows) {
        EXPECT_EQ(lcd.setMeter(row.n, row.d), row.pips);
        EXPECT_EQ(lcd.meterLabel()->text(), QStringLiteral("%1/%2").arg(row.n).arg(row.d));
    }
    QSignalSpy menu(&lcd, &AudioLCDDisplay::timeSignatureMenuRequested);
    QTest::mouseClick(lcd.meterLabel(), Qt::LeftButton);
    QTest::mouseClick(lcd.meterLabel(), Qt::RightButton);
    ASSERT_EQ(menu.count(), 2);
    // The menu position is in screen coordinates, at the label's lower left corner, so a menu
    // opened there hangs below the metre.
    EXPECT_EQ(menu.at(0).at(0).toPoint(), lcd.meterLabel()->mapToGlobal(lcd.meterLabel()->rect().bottomLeft()));

    QSignalSpy metronome(&lcd, &AudioLCDDisplay::metronomeToggled);
    QTest::mouseClick(lcd.metronomeButton(), Qt::LeftButton);
    ASSERT_EQ(metronome.count(), 1);
    EXPECT_TRUE(metronome.at(0).at(0).toBool());
    EXPECT_TRUE(lcd.metronomeButton()->lit);
    // Used when the state comes from elsewhere. The lamp follows, but a signal here would send the
    // change back to its source.
    lcd.setMetronomeOn(false);
    EXPECT_EQ(metronome.count(), 1) << "setMetronomeOn is silent";
    EXPECT_FALSE(lcd.metronomeButton()->lit);
}

TEST(LcdLayout, widthsComeFromTheFontMetrics)
{
    LookGuard guard;
    // Classic comes a second time to show that nothing from the well look, such as its fonts or
    // sizes, lingers after switching back.
    for (int style : { 0, 1, 0 }) {
        setLook("lcd.style", style);
        AudioLCDDisplay lcd;
        lcd.refreshTheme();
        const bool well = style == 1;
        const QFont big = lcdReadoutFont(well ? 30 : 28, false, well);
        const QFont small = lcdReadoutFont(well ? 14 : 15, false, well);
        // Digits can differ in width in a proportional font. Reserving the widest for every place
        // keeps the readout from changing size as the numbers run.
        auto widest = [](const QFont& f) {
            double w = 0;
            for (char d = '0'; d <= '9'; ++d)
                w = std::max(w, QFontMetricsF(f).horizontalAdvance(QLatin1Char(d)));
            return w;
        };
        // Room for three big digits, the dot and two small digits, as in 999.00, plus 3 px.
        const int tempoWidth
            = int(std::ceil(QFontMetricsF(small).horizontalAdvance(QLatin1Char('.')) + 3 * widest(big) + 2 * widest(small) + 3));
        // Room for six digits and two colons, as in 60:00:00. The well look keeps this full width
        // although its centiseconds are drawn smaller.
        const int timeWidth = int(std::ceil(2 * QFontMetricsF(big).horizontalAdvance(QLatin1Char(':')) + 6 * widest(big) + 3));
        EXPECT_EQ(lcd.tempoValue()->width(), tempoWidth) << style;
        EXPECT_EQ(lcd.timeValue()->width(), timeWidth) << style;
        EXPECT_EQ(lcd.height(), 80);
        if (well) {
            EXPECT_EQ(lcd.overview()->size(), QSize(129, 64));
            EXPECT_EQ(lcd.metronomeButton()->size(), QSize(26, 26));
            EXPECT_EQ(lcd.width(), lcd.leftScreen()->width() + 162);
        } else {
            EXPECT_EQ(lcd.overview()->size(), QSize(129, 50));
            EXPECT_EQ(lcd.metronomeButton()->size(), QSize(19, 52));
            EXPECT_EQ(lcd.leftScreen()->width(), tempoWidth + timeWidth + 48);
            EXPECT_EQ(lcd.width(), lcd.leftScreen()->width() + 135);
        }
    }
}

TEST(LcdSkinDigits, allTwentyFourGlyphsOrTheDisplaysOwnText)
{
    LookGuard guard;
    setLook("lcd.style", 1);
    // The override below captures these two by reference, which lets each pass of the loop set its
    // own limit without installing it again.
    int answered = 0;
    int limit = 24;
    LcdSkin::skinnedOverride() = [] { return true; };
    // Plays the part of a skin: it hands out pictures until the limit is reached and then refuses.
    // The picture carries the requested pixel ratio, without which its logical size would be wrong
    // on a scaled screen.
    LcdSkin::sourceOverride() = [&](int glyph, int size, const QFont&, double ratio, QPixmap& out) {
        if (answered >= limit)
            return false;
        ++answered;
        out = QPixmap(10, 20);
        out.setDevicePixelRatio(ratio);
        out.fill(QColor(glyph * 20, size * 200, 50));
        return true;
    };
    // The overrides are process-wide and hold references to locals of this test. Declared after
    // those locals, this object is destroyed before them, also when an assertion ends the test
    // early.
    struct Reset
    {
        ~Reset()
        {
            LcdSkin::skinnedOverride() = nullptr;
            LcdSkin::sourceOverride() = nullptr;
        }
    } reset;
    // With 23 pictures one glyph is missing, and the display has to fall back to its own text for
    // the whole readout, not mix the two kinds of digit.
    for (int answers : { 23, 24 }) {
        answered = 0;
        limit = answers;
        AudioLCDDisplay lcd;
        lcd.resize(lcd.sizeHint());
        lcd.setTimeSecondsSlot(725.37);
        lcd.show();
        (void)topbartest::shoot(lcd, QStringLiteral("lcd_skin_%1.png").arg(answers));
        EXPECT_EQ(lcd.readoutDrewSkin(false), answers == 24) << answers;
        // Showing and capturing paint the display, yet the glyphs are fetched once and kept. This
        // holds for the incomplete set too, so a skin with a gap is not asked again at each
        // repaint.
        EXPECT_EQ(lcd.skinCache()->preparations, 1) << "repaints only blit";
    }
}

TEST(LcdSkinDigits, runsLayOutBigThenSmallGlyphsAndSpacesOnlyMove)
{
    LcdSkin skin;
    skin.pixelRatio = 1.0;
    // Indexes 0 to 11 are the big glyphs and 12 to 23 the small ones; within each size the digits
    // come first, then the dot at 10 and the colon at 11. Each picture is one pixel whose red
    // value is its index, so a pixel read back names the glyph drawn there.
    for (int i = 0; i < 24; ++i) {
        skin.advances[i] = i < 12 ? 20.0 : 10.0;
        skin.glyphs[i] = QPixmap(1, 1);
        skin.glyphs[i].fill(QColor(i, 0, 0));
    }
    // Glyphs hang from the baseline by their ascent. With the baseline at 40, big ones start at y
    // 40 - 30 = 10 and small ones at 40 - 14 = 26.
    skin.ascent = { 30.0, 14.0 };
    QImage target(400, 60, QImage::Format_ARGB32);
    target.fill(Qt::black);
    {
        // The inner scope ends the painter before the pixels are read.
        QPainter p(&target);
        drawLcdSkinDigits(p, skin, { { QStringLiteral("12:05"), 0 }, { QStringLiteral(".37"), 1 } }, 0, 40);
    }
    // Big glyphs every 20 px from x 0, small ones every 10 px after them.
    const int expected[][3] = { { 0, 1, 10 }, { 20, 2, 10 }, { 40, 11, 10 }, { 60, 0, 10 }, { 80, 5, 10 },
                                { 100, 12 + 10, 26 }, { 110, 12 + 3, 26 }, { 120, 12 + 7, 26 } };
    for (const auto& e : expected)
        EXPECT_EQ(target.pixelColor(e[0], e[2]).red(), e[1]) << "x " << e[0];
    target.fill(Qt::black);
    {
        QPainter p(&target);
        // The big run ends at x 60. The space adds half of the small 0's advance, 10 / 2 = 5, and
        // the x has no glyph and adds nothing, so the 1 lands at x 65.
        drawLcdSkinDigits(p, skin, { { QStringLiteral("7.3"), 0 }, { QStringLiteral(" "), 1 }, { QStringLiteral("x1"), 1 } },
                          0, 40);
    }
    EXPECT_EQ(target.pixelColor(40, 10).red(), 3);
    EXPECT_EQ(target.pixelColor(65, 26).red(), 12 + 1) << "a space moves half a small 0, a letter nothing";
}

TEST(LcdLooks, classicTimeAndWellBarsScreenshots)
{
    LookGuard guard;
    {
        AudioLCDDisplay lcd;
        lcd.setTempo(128.5);
        lcd.setMeter(7, 8);
        lcd.setTimeSecondsSlot(130.0);
        lcd.resize(lcd.sizeHint());
        lcd.show();
        const QImage image = topbartest::shoot(lcd, QStringLiteral("lcd_classic_time.png"));
        EXPECT_EQ(image.height(), 80);
        EXPECT_EQ(lcd.timeValue()->text(), QStringLiteral("2:10:00"));
    }
    setLook("lcd.style", 1);
    {
        AudioLCDDisplay lcd;
        lcd.setTempo(128.5);
        lcd.setMeter(7, 8);
        lcd.setBarPositionProvider([](double seconds) {
            // 128.5 BPM in 7/8: an eighth is 60 / 128.5 / 2 s.
            const double eighths = seconds * 128.5 * 2 / 60;
            const auto e = static_cast<std::int64_t>(eighths);
            return AudioLCDDisplay::BarPosition { e / 7 + 1, int(e % 7) + 1, int((eighths - e) * 2) + 1 };
        });
        lcd.setShowsBars(true);
        lcd.setTimeSecondsSlot(130.0);
        // Differs from the provider's beat 4 on purpose: the pips take this beat, while the
        // readout keeps the position's own 4.
        lcd.setCurrentBeat(3);
        lcd.resize(lcd.sizeHint());
        lcd.show();
        const QImage image = topbartest::shoot(lcd, QStringLiteral("lcd_well_bars.png"));
        // The trailing space is part of the readout in this look.
        EXPECT_EQ(plainText(lcd.timeValue()), QStringLiteral("80.4.2 "));
        // The well is filled with fieldBg.
        EXPECT_EQ(image.pixelColor(40, 40).rgb() != QColor(Qt::transparent).rgb(), true);
    }
}
