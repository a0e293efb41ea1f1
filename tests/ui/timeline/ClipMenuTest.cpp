// The clip menu's painted panel: its rows for a table of clips against golden
// texts, the kit's fields, buttons, rows and help line, the edits it records
// (each through undo and redo), its actions, a clip that goes away while the
// menu lives, and its pictures.
#include "ClipMenuTestSupport.h"

#include "model/ClipProps.h"
#include "tests/support/MenuTexts.h"
#include "ui/timeline/ClipCommands.h"
#include "ui/pianoroll/PatternFxRegions.h"
#include "ui/theme/ThemePalette.h"

#include <QApplication>
#include <QDial>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QTextStream>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <gtest/gtest.h>

#include <memory>

using cmtest::FakeWindow;
using tltest::Fixture;

namespace {

// The id is assigned before the lookup because the clip's item is found by id. The caller owns the
// menu, which is never shown, so tests press its widgets directly and raise `aboutToHide` by hand
// to stand for closing. A null window gives the menu as it looks without a main window.
std::unique_ptr<QMenu> menuFor(Fixture& f, morvellan::ClipData* clip, ClipMenuWindow* w)
{
    auto menu = std::make_unique<QMenu>();
    MorvellanClipMenu::populateWith(menu.get(), clip, f.view->clipItemForId(f.view->assignClipId(clip)), f.view.get(), w);
    return menu;
}

/** Lays out the never-shown menu at its real size and saves it. */
void shoot(QMenu* menu, const QString& name)
{
    // A fatal assertion here leaves only this helper, not the test that called it, so a caller
    // carries on after a missing panel.
    QWidget* panel = cmtest::panelOf(menu);
    ASSERT_NE(panel, nullptr);
    panel->adjustSize();
    // The width is pinned to the panel's fixed 330 and the height is then read from the size hint,
    // so the picture has the real proportions although no layout pass for a visible window has
    // run.
    panel->resize(330, panel->sizeHint().height());
    EXPECT_TRUE(panel->grab().save(cmtest::artefact(name)));
}

// Makes tracks 1 and 2 take lanes under track 0 and leaves track 3 as it is. The tree's kinds and
// parents are written directly, so the order must be rebuilt afterwards, and only then is the view
// told. A clip added to track 1 or 2 later is therefore a take.
void takeLanes(Fixture& f)
{
    f.view->setTrackCount(4);
    f.view->tree.setKind(1, TrackTree::TakeLane);
    f.view->tree.parents[1] = 0;
    f.view->tree.setKind(2, TrackTree::TakeLane);
    f.view->tree.parents[2] = 0;
    f.view->tree.rebuildOrder();
    f.view->onTracksChanged();
}

// One catalogue row. `name` is also the golden file's name, so renaming a case needs a new golden.
// `make` gets the fake window even when `window` is false; the flag decides only whether the menu
// is given it.
struct MenuCase
{
    const char* name;
    bool window;
    std::function<morvellan::ClipData*(Fixture&, FakeWindow&)> make;
};

} // namespace

TEST(ClipMenuCatalogue, PanelsMatchTheirGoldenTexts)
{
    // The second and third arguments of `add` are the length in seconds and the track, the fifth
    // the kind of clip. Whatever a case sets on the fake window is in place before the menu is
    // built, because the menu is populated from that state once.
    const MenuCase cases[] = {
        { "muted_mono", true, [](Fixture& f, FakeWindow&) {
              morvellan::ClipData* c = f.add(0.0, 4.0, 0);
              c->name = "Kick loop";
              c->isMuted = true;
              c->gainDb = 1.5;
              c->pitchSemitones = -3.0;
              c->reversed = true;
              return c;
          } },
        { "take3", true, [](Fixture& f, FakeWindow&) {
              takeLanes(f);
              morvellan::ClipData* c = f.add(0.0, 4.0, 1);
              c->takeNumber = 3;
              c->takeFavorite = true;
              c->channels = 2;
              return c;
          } },
        { "take0", false, [](Fixture& f, FakeWindow&) {
              takeLanes(f);
              return f.add(0.0, 4.0, 2);
          } },
        { "comp", true, [](Fixture& f, FakeWindow&) {
              // The comp clip is not added by hand. Setting a comp range over the take on track 1
              // makes the view create it, so the case has to search the view's clips for it.
              takeLanes(f);
              f.add(0.0, 4.0, 1);
              f.view->setCompRanges(0, { { 0.0, 4.0, 1 } });
              for (morvellan::ClipData* c : f.view->clips)
                  if (f.view->isCompClip(c))
                      return c;
              // The cast gives both returns the same type, without which the lambda's return type
              // could not be deduced. A null result stops the test at the assertion in the loop
              // below.
              return static_cast<morvellan::ClipData*>(nullptr);
          } },
        { "video", true, [](Fixture& f, FakeWindow& w) {
              w.converting = true;
              morvellan::ClipData* c = f.add(0.0, 725.0, 0);
              // With no name the title has to come from the path, less its last suffix only:
              // `holiday.final`. The length of 725 s reads 12:05.
              c->name.clear();
              c->filePath = "/media/holiday.final.mp4";
              c->videoHidden = true;
              return c;
          } },
        { "bounce_changed", true, [](Fixture& f, FakeWindow& w) {
              w.changedBounce = true;
              w.model = true;
              morvellan::ClipData* c = f.add(2.0, 4.0, 0);
              c->bounceOfPattern = "p1";
              c->targetMixerChannel = 2;
              c->clipEffects.append(morvellan::ClipEffectEntry {});
              c->clipEffects.append(morvellan::ClipEffectEntry {});
              c->warp.on = true;
              // Two markers are the fewest that sync a clip. Each holds seconds, then beats, so
              // these say 4 beats in 2 s, which is 120 BPM.
              c->warp.markers = { { 0.0, 0.0 }, { 2.0, 4.0 } };
              return c;
          } },
        { "shared_pattern", true, [](Fixture& f, FakeWindow& w) {
              w.linear = true;
              w.effects = { { 7, "Chorus" }, { 9, "Filter" } };
              w.entries = { { "ext.humanize", "Humanize", "Groove Tools" } };
              morvellan::ClipData* c = f.add(0.0, 4.0, 0, 0, "pattern");
              c->name = "Pattern";
              c->patternId = "p1";
              c->pluginId = 3;
              // A pair of events forms one effect region: effect 7, the Chorus listed above, is
              // switched on at step 0 with level 100 and off at step 16 with level 0. Filter,
              // effect 9, has no events and so no region.
              c->midiEvents = { { -2, 0.0, 100, 7 }, { -2, 16.0, 0, 7 } };
              // A second clip with the same pattern id, on another track, is what makes the
              // pattern shared. The clip returned for the menu is still the first.
              f.add(8.0, 4.0, 1, 0, "pattern")->patternId = "p1";
              return c;
          } },
        { "no_window_audio", false, [](Fixture& f, FakeWindow&) { return f.add(0.0, 4.0, 0); } },
        { "no_window_pattern", false, [](Fixture& f, FakeWindow&) {
              morvellan::ClipData* c = f.add(0.0, 2.0, 0, 0, "pattern");
              c->name.clear();
              c->patternLoops = false;
              return c;
          } },
    };
    // Each case gets its own fixture and window, so clips, lanes and flags from one case cannot
    // reach the next golden text.
    for (const MenuCase& c : cases) {
        Fixture f;
        FakeWindow w;
        morvellan::ClipData* clip = c.make(f, w);
        ASSERT_NE(clip, nullptr) << c.name;
        auto menu = menuFor(f, clip, c.window ? &w : nullptr);
        const QStringList rows = cmtest::dump(menu.get());
        const QString path = cmtest::goldenPath(c.name);
        // With this variable set the run rewrites the goldens and skips the comparison, so a pass
        // in that mode proves nothing about the rows. Run again without it, and read the changed
        // files, before relying on the result.
        if (qEnvironmentVariableIsSet("MORVELLAN_WRITE_GOLDEN")) {
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write((rows.join('\n') + '\n').toUtf8());
            continue;
        }
        QFile in(path);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly)) << path.toStdString();
        // The written file ends in a newline, which would otherwise yield an extra empty row.
        // Skipping empty parts also means that an empty row in the dump could never match its
        // golden.
        const QStringList golden = QString::fromUtf8(in.readAll()).split('\n', Qt::SkipEmptyParts);
        EXPECT_EQ(rows, golden) << c.name;
        // The whole painted panel sits in one widget action. A second action would mean a plain
        // menu entry had been added beside it, which the row dump alone might not reveal.
        EXPECT_EQ(menu->actions().size(), 1) << c.name;
    }
}

TEST(ClipMenuCatalogue, FrameHeaderAndTexts)
{
    Fixture f;
    morvellan::ClipData* clip = f.add(0.0, 4.0, 0, 0, "pattern");
    clip->name = "Pattern";
    auto menu = menuFor(f, clip, nullptr);
    const ThemePalette& pal = currentPalette();
    // The style sheet selects the menu by this object name, so the name and the selector below
    // have to change together or the frame loses its colours.
    EXPECT_EQ(menu->objectName(), "clipCtxMenu");
    EXPECT_EQ(menu->styleSheet(), QStringLiteral("QMenu#clipCtxMenu{background:%1;border:1px solid %2;padding:0px;}")
                                      .arg(pal[PaletteRole::panelBg].name(), pal[PaletteRole::border].name()));
    QWidget* panel = cmtest::panelOf(menu.get());
    ASSERT_NE(panel, nullptr);
    // Equal minimum and maximum widths fix the panel at 330, so long titles or rows cannot widen
    // the menu.
    EXPECT_EQ(panel->minimumWidth(), 330);
    EXPECT_EQ(panel->maximumWidth(), 330);
    ASSERT_EQ(menu->actions().size(), 1);
    auto* holder = qobject_cast<QWidgetAction*>(menu->actions().first());
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->defaultWidget(), panel);
    auto* header = cmtest::kitWidgets<clipmenu::Header>(panel).value(0);
    ASSERT_NE(header, nullptr);
    // At 120 BPM in 4/4 a bar lasts 2 s, so the 4 s clip reads 2 bars and 0:04.
    EXPECT_EQ(header->subtitle, QStringLiteral("Pattern  \u00B7  2 bars  \u00B7  0:04"));
    EXPECT_FALSE(header->colour.isValid()) << "no window, no track colour";

    // Bars rounded to a quarter, one bar singular; durations in m:ss.
    struct Bars { double seconds; const char* text; };
    // With 2 s to the bar, 4.8 s is 2.4 bars and goes to the nearest quarter, 2.5. A clip of 0.2 s
    // is 0.1 bar, nearer to 0 than to 0.25, so it reads 0 bars, in the plural.
    for (const Bars b : { Bars { 2.0, "1 bar" }, { 3.0, "1.5 bars" }, { 4.8, "2.5 bars" }, { 0.2, "0 bars" } }) {
        clip->clipLengthSeconds = b.seconds;
        // The subtitle's parts are joined by a spaced middle dot, and section 1 is the second
        // part, the bars. The function reads the clip directly, so no new menu is needed after the
        // length changes.
        EXPECT_EQ(clipMenuSubtitle(*clip, true, false, *f.view).section(QStringLiteral("  \u00B7  "), 1, 1), b.text) << b.seconds;
    }
    EXPECT_EQ(clipDurationText(4.0), "0:04");
    EXPECT_EQ(clipDurationText(725.0), "12:05");
    // A negative length is held at zero and does not print a minus sign.
    EXPECT_EQ(clipDurationText(-3.0), "0:00");
    morvellan::ClipData named;
    // The clip starts with neither name nor path, which is the last fallback of the title. Giving
    // it a path then shows the step before that, where only the final suffix is removed.
    EXPECT_EQ(clipMenuTitle(named), "Untitled clip");
    named.filePath = "/x/kick.final.wav";
    EXPECT_EQ(clipMenuTitle(named), "kick.final");
    named.warp.on = true;
    named.warp.markers = { { 0.0, 0.0 } };
    EXPECT_FALSE(clipMenuSubtitle(named, false, false, *f.view).contains("synced")) << "one marker does not sync";
}

TEST(ClipMenuCatalogue, SubmenuEntriesAndTheirStates)
{
    Fixture f;
    FakeWindow w;
    takeLanes(f);
    morvellan::ClipData* clip = f.add(0.0, 4.0, 1);
    // The rating is also the index in the Rate Take submenu, because entry 0 is Unrated. A rating
    // of 2 therefore has to tick entry 2, the one with two stars.
    clip->takeRating = 2;
    clip->filePath = "/tmp/clipmenu-shared.wav";
    clip->stretchMode = 5;
    // A ratio of 8 would be 800 on the dial, which works in percent, so the dial is expected to
    // stop at its top, 400.
    clip->timeStretchRatio = 8.0;
    // This clip and the menu's own clip make the count of 2 in the Select All entry. The pattern
    // clip added next has the same path but is not counted.
    f.add(5.0, 1.0, 0)->filePath = clip->filePath;
    f.add(7.0, 1.0, 0, 0, "pattern")->filePath = clip->filePath;
    auto menu = menuFor(f, clip, nullptr);
    QMenu* rate = cmtest::row(menu.get(), "Rate Take")->submenu;
    ASSERT_NE(rate, nullptr);
    EXPECT_EQ(menuTexts(*rate), QStringList({ "Unrated", "\u2605", "\u2605\u2605", "\u2605\u2605\u2605",
                                              "\u2605\u2605\u2605\u2605", "\u2605\u2605\u2605\u2605\u2605" }));
    EXPECT_TRUE(rate->actions()[2]->isChecked());
    QMenu* fades = cmtest::row(menu.get(), "Fades")->submenu;
    EXPECT_EQ(menuTexts(*fades), QStringList({ "Fade In", "Fade Out", "-", "Remove Fades" }));
    EXPECT_EQ(menuTexts(*fades->actions()[0]->menu()),
              QStringList({ "Linear", "Equal Power", "Exponential", "Logarithmic", "S-Curve", "-", "No Fade", "10 ms",
                            "50 ms", "100 ms", "250 ms", "500 ms", "1 s" }));
    EXPECT_EQ(menuTexts(*cmtest::row(menu.get(), "More")->submenu),
              QStringList({ "Paste at Playhead", "Invert Phase", "Normalize", "Select All Using This Sample (2)", "-",
                            "Properties..." }));
    QMenu* stretch = cmtest::row(menu.get(), "Sync Tempo and Stretch")->submenu;
    EXPECT_TRUE(cmtest::entry(menu.get(), "Tape - Pitch Follows Speed")->isChecked()) << "mode 5 shows as Tape";
    auto* dial = stretch->findChild<QDial*>("timeStretchKnob");
    ASSERT_NE(dial, nullptr);
    EXPECT_EQ(dial->value(), 400);
    EXPECT_EQ(dial->size(), QSize(66, 66));
    EXPECT_EQ(dial->pageStep(), 25);
    EXPECT_EQ(menuTexts(*cmtest::row(menu.get(), "Play Through Track")->submenu),
              QStringList({ "Its Own Track", "-", "Track 1", "Track 2", "Track 3", "Track 4", "Track 5", "Track 6",
                            "Track 7", "Track 8" }));
    EXPECT_EQ(cmtest::entry(menu.get(), "Clip Tempo: 120.00 BPM"), nullptr) << "not warped";

    // A two-bar clip at a stretch of 1 reads 100% and 2.00 bars; ratio 0.1 shows the dial at 25.
    morvellan::ClipData* plain = f.add(0.0, 4.0, 0);
    // A ratio of 0.1 is 10 percent, below the dial's range, so the dial shows its lowest value of
    // 25. Together with the 400 above this fixes both ends.
    plain->timeStretchRatio = 0.1;
    auto second = menuFor(f, plain, nullptr);
    EXPECT_EQ(cmtest::row(second.get(), "Sync Tempo and Stretch")->submenu->findChild<QDial*>()->value(), 25);
    EXPECT_EQ(stretchValueLabel(100, 0.0, 2.0), "100%   2.00 bars");
    plain->warp.on = true;
    // Both markers lie at 1.0 s, so the four beats between them span no time and no tempo can be
    // divided out. The entry has to read 120.00 and not an infinite or undefined number.
    plain->warp.markers = { { 1.0, 0.0 }, { 1.0, 4.0 } };
    auto warped = menuFor(f, plain, nullptr);
    ASSERT_NE(cmtest::entry(warped.get(), "Clip Tempo: 120.00 BPM"), nullptr) << "markers spanning no time";
    // A synced clip gets its tempo entry in this submenu and no stretch dial, so code that looks
    // for the dial has to cope with null.
    EXPECT_EQ(cmtest::row(warped.get(), "Sync Tempo and Stretch")->submenu->findChild<QDial*>(), nullptr);
    // Only the outer markers count: from beat 1 at 0.5 s to beat 5 at 2.0 s is 4 beats in 1.5 s,
    // or 160 BPM. The first pair alone would give 120 and the second pair 180, so a reading from
    // neighbouring markers would fail here.
    plain->warp.markers = { { 0.5, 1.0 }, { 1.0, 2.0 }, { 2.0, 5.0 } };
    auto measured = menuFor(f, plain, nullptr);
    EXPECT_NE(cmtest::entry(measured.get(), "Clip Tempo: 160.00 BPM"), nullptr) << "four beats over 1.5 s, first to last";
}

TEST(ClipMenuCatalogue, RegionStartsAndTheMidPatternEffectRoundTrip)
{
    using E = morvellan::MidiCcPoint;
    // A region starts where the level rises from zero. Step 0 has level 0 and starts nothing, step
    // 2 starts one, step 4 is still inside it, step 6 ends it and step 8 starts another at level
    // 90. The last event has a different controller number, 1, and must be ignored.
    const QList<E> events { { -2, 0, 0, 4 }, { -2, 2, 100, 4 }, { -2, 4, 100, 4 }, { -2, 6, 0, 4 }, { -2, 8, 90, 4 },
                            { 1, 1, 64, 4 } };
    const QList<PatternFxRegions::Start> starts = PatternFxRegions::regionStarts(events);
    ASSERT_EQ(starts.size(), 2);
    EXPECT_EQ(starts[0].step, 2);
    EXPECT_EQ(starts[1].step, 8);
    EXPECT_EQ(starts[1].level, 90);

    // `steps` is one bar in sixteenths, 16 * n / d: 16 for 4/4, 12 for 3/4 and 12 for 6/8. The 4 s
    // clip stays the same in all three rows, so the region's end is shown to follow the metre and
    // not the clip's length.
    struct Metre { int n, d, steps; };
    for (const Metre m : { Metre { 4, 4, 16 }, { 3, 4, 12 }, { 6, 8, 12 } }) {
        Fixture f;
        FakeWindow w;
        w.effects = { { 7, "Chorus" } };
        f.view->setTimeSignature(m.n, m.d);
        morvellan::ClipData* clip = f.add(0.0, 4.0, 0, 0, "pattern");
        clip->patternId = "p1";
        auto menu = menuFor(f, clip, &w);
        QAction* chorus = cmtest::entry(menu.get(), "Chorus");
        ASSERT_NE(chorus, nullptr);
        EXPECT_FALSE(chorus->isChecked());
        // The entry toggles. Triggered while unticked, it writes two events, the start at step 0
        // and the end one bar later, as a single undo step.
        chorus->trigger();
        ASSERT_EQ(PatternFxRegions::regionsOf(clip->midiEvents, 7).size(), 1u);
        EXPECT_EQ(PatternFxRegions::regionsOf(clip->midiEvents, 7)[0].end, m.steps) << m.n << "/" << m.d;
        EXPECT_EQ(f.host.texts(), QStringList { "Add Effect Region" });
        f.host.stack.undo();
        EXPECT_TRUE(clip->midiEvents.isEmpty());
        f.host.stack.redo();
        EXPECT_EQ(clip->midiEvents.size(), 2);
        // Ticks are set while the menu is being filled, so a fresh menu is needed to see the
        // region that redo has just put back.
        auto again = menuFor(f, clip, &w);
        ASSERT_TRUE(cmtest::entry(again.get(), "Chorus")->isChecked());
        cmtest::entry(again.get(), "Chorus")->trigger();
        EXPECT_TRUE(clip->midiEvents.isEmpty());
        EXPECT_EQ(f.host.texts().last(), "Remove Effect From Pattern");
        // The recorded call carries the range offered for the new effect, from step 0 to the end
        // of the bar, which again depends on the metre.
        cmtest::entry(again.get(), "Add Effect...")->trigger();
        EXPECT_EQ(w.calls.last(), QStringLiteral("findPatternEffect 0 %1").arg(m.steps));
    }
}

// ---- The kit.

TEST(ClipMenuKit, ScrubFieldValuesDragsTypingAndReset)
{
    // The field runs from -60 to 12, resets to 0, moves 0.1 for each pixel dragged and keeps one
    // decimal. Both the rounding and the limits apply to values set from code as well as to
    // dragged and typed ones.
    clipmenu::ScrubField gain(nullptr, "Gain", 1.0, -60, 12, 0, 0.1, 0.5, 1, "dB");
    gain.resize(150, 28);
    QList<double> changes;
    gain.onChange = [&changes](double v) { changes.append(v); };
    struct Set { double in, out; bool called; };
    // The rows run in order, each starting from the value the previous one left. 1.04 rounds to
    // the 1.0 already held, so no change is reported. 1.05 and -1.05 round away from zero to 1.1
    // and -1.1. -60.01 is held at -60, where the row before had left the field, so again nothing
    // is reported.
    for (const Set s : { Set { 1.04, 1.0, false }, { 1.05, 1.1, true }, { -1.05, -1.1, true }, { 99, 12, true },
                         { -99, -60, true }, { -60.01, -60, false } }) {
        const int before = int(changes.size());
        gain.setValue(s.in);
        EXPECT_DOUBLE_EQ(gain.value(), s.out) << s.in;
        EXPECT_EQ(int(changes.size()) > before, s.called) << s.in;
    }
    gain.setValue(1.5);
    EXPECT_EQ(gain.valueText(), "+1.5 dB");
    clipmenu::ScrubField pitch(nullptr, "Pitch", -3, -24, 24, 0, 0.05, 1, 2, "st");
    EXPECT_EQ(pitch.valueText(), "-3.00 st");

    // 2 px is a click: the editor opens; 3 px drags 0.3 dB; Shift makes 10 px 0.1 dB.
    gain.setValue(0.0);
    QTest::mousePress(&gain, Qt::LeftButton, {}, QPoint(40, 14));
    QTest::mouseMove(&gain, QPoint(42, 14));
    QTest::mouseRelease(&gain, Qt::LeftButton, {}, QPoint(42, 14));
    ASSERT_NE(gain.editor(), nullptr);
    EXPECT_EQ(gain.value(), 0.0);
    // Typed text may carry a sign and the unit, which are read past to get 6. Passing true to
    // `finishTyping` takes the text as the new value.
    gain.editor()->setText("+6 dB");
    gain.finishTyping(true);
    EXPECT_EQ(gain.value(), 6.0);
    gain.beginTyping();
    // Typing obeys the same limits as dragging, so 20 becomes 12.
    gain.editor()->setText("20");
    gain.finishTyping(true);
    EXPECT_EQ(gain.value(), 12.0);
    gain.setValue(0.0);
    QTest::mousePress(&gain, Qt::LeftButton, {}, QPoint(40, 14));
    QTest::mouseMove(&gain, QPoint(43, 14));
    QTest::mouseRelease(&gain, Qt::LeftButton, {}, QPoint(43, 14));
    EXPECT_DOUBLE_EQ(gain.value(), 0.3);
    EXPECT_EQ(gain.editor(), nullptr) << "a drag does not open the editor";
    gain.setValue(0.0);
    QTest::mousePress(&gain, Qt::LeftButton, {}, QPoint(40, 14));
    // The move event is built by hand because the test library's mouse move takes no modifier
    // keys. The left button goes in the held buttons, not as the button that caused the event, as
    // it does in a real drag. With Shift each pixel is worth a tenth of the usual amount: 10 *
    // 0.01 = 0.1.
    QMouseEvent move(QEvent::MouseMove, QPointF(50, 14), gain.mapToGlobal(QPointF(50, 14)), Qt::NoButton,
                     Qt::LeftButton, Qt::ShiftModifier);
    QApplication::sendEvent(&gain, &move);
    QTest::mouseRelease(&gain, Qt::LeftButton, Qt::ShiftModifier, QPoint(50, 14));
    EXPECT_DOUBLE_EQ(gain.value(), 0.1);
    // A double-click begins with an ordinary click, which by itself opens the editor. The field
    // therefore has to close that editor again as well as reset the value from 0.1 to 0.
    QTest::mouseDClick(&gain, Qt::LeftButton, {}, QPoint(40, 14));
    EXPECT_EQ(gain.value(), 0.0);
    EXPECT_EQ(gain.editor(), nullptr) << "a double-click drops the editor";
}

TEST(ClipMenuKit, ButtonsRowsAndTheFooterHelp)
{
    QWidget panel;
    auto* footer = new clipmenu::Footer(&panel);
    const ThemePalette& pal = currentPalette();
    EXPECT_EQ(footer->text(), QStringLiteral("<span style='color:%1'>Point at a command to see what it does.</span>")
                                  .arg(pal[PaletteRole::textMuted].name()));
    // The footer shows rich text, so angle brackets and ampersands in labels and help must be
    // escaped or they would be taken for markup. The trailing dots of a command are dropped here
    // too.
    clipmenu::showCommandHelp(footer, "Rename <Take>...", "a & b");
    EXPECT_EQ(footer->text(), QStringLiteral("<span style='color:%1;font-weight:500'>Rename &lt;Take&gt;</span>"
                                             "<span style='color:%2'> | a &amp; b</span>")
                                  .arg(pal[PaletteRole::textStandard].name(), pal[PaletteRole::textSecondary].name()));

    int clicks = 0;
    clipmenu::QuickButton button(&panel, clipmenu::Glyph::Cut, "Cut", "help");
    button.resize(50, 44);
    button.onClick = [&clicks] { ++clicks; };
    // The button is 50 wide, so a release at x = 80 is outside it. Sliding off before letting go
    // must cancel the click.
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(80, 10));
    QTest::mouseClick(&button, Qt::RightButton, {}, QPoint(10, 10));
    EXPECT_EQ(clicks, 0) << "released outside, or the right button";
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(clicks, 1);

    clipmenu::Row row(&panel, clipmenu::Glyph::Stems, "Separate Stems...", "splits");
    row.resize(300, 22);
    row.onClick = [&clicks] { ++clicks; };
    row.onHover = [footer](clipmenu::Row* r, bool in) {
        if (in)
            clipmenu::showCommandHelp(footer, r->label, r->help);
    };
    // Disabling a row this way stops its clicks but not its hover, so a user can still read what
    // an unavailable command does.
    clipmenu::setRowEnabled(&row, false);
    QTest::mouseClick(&row, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(clicks, 1) << "a disabled row ignores clicks";
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&row, &enter);
    // The opening bracket looked for here begins the closing tag straight after the label, so the
    // match fails if the three dots are still there.
    EXPECT_TRUE(footer->text().contains("Separate Stems<")) << "its help still shows, without the dots";

    QImage image(32, 32, QImage::Format_ARGB32);
    QPainter p(&image);
    p.setPen(QPen(Qt::red, 3));
    p.setBrush(Qt::blue);
    // Drawing a glyph must hand the painter back with the caller's pen and brush. Only that state
    // is checked; the image is never filled, so its pixels mean nothing.
    clipmenu::paintGlyph(&p, clipmenu::Glyph::None, QRectF(0, 0, 16, 16), Qt::white, 1.5);
    EXPECT_EQ(p.pen().color(), QColor(Qt::red));
    EXPECT_EQ(p.brush().color(), QColor(Qt::blue));
}

TEST(ClipMenuKit, TheThirtyTwoGlyphs)
{
    QWidget sheet;
    sheet.setFixedSize(8 * 56, 4 * 56);
    // The image has twice the pixels and a device pixel ratio of 2, so the cells below are still
    // laid out in 56-unit squares while the saved sheet is sharp.
    QImage image(sheet.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(currentPalette()[PaletteRole::panelBg]);
    QPainter p(&image);
    // Glyph numbers start at 1, hence the g - 1 in the cell sums. Glyph 10, for instance, falls in
    // column 1 of row 1, with its corner at 68, 68. The 12-unit margin on each side of a 32-unit
    // glyph fills the 56-unit cell.
    for (int g = 1; g <= clipmenu::kGlyphCount; ++g) {
        const QRectF cell(((g - 1) % 8) * 56 + 12, ((g - 1) / 8) * 56 + 12, 32, 32);
        clipmenu::paintGlyph(&p, clipmenu::Glyph(g), cell, currentPalette()[PaletteRole::textStandard], 1.5);
    }
    p.end();
    EXPECT_TRUE(image.save(cmtest::artefact("clipmenu_glyphs")));
    // Every glyph draws something inside its own cell.
    for (int g = 1; g <= clipmenu::kGlyphCount; ++g) {
        QImage one(32, 32, QImage::Format_ARGB32_Premultiplied);
        one.fill(Qt::transparent);
        QPainter q(&one);
        clipmenu::paintGlyph(&q, clipmenu::Glyph(g), QRectF(0, 0, 32, 32), Qt::white, 1.5);
        // Painting has to end before the pixels are read.
        q.end();
        int inked = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                inked += qAlpha(one.pixel(x, y)) > 0;
        // A pixel counts as soon as it is not fully transparent, soft edges included. More than 6
        // of the 1024 is a low bar that catches a glyph with no drawing code without tying the
        // test to its shape.
        EXPECT_GT(inked, 6) << g;
    }
}

// ---- Edits.

TEST(ClipMenuEdits, GainScrubIsOneEditClipWhenTheMenuCloses)
{
    Fixture f;
    morvellan::ClipData* clip = f.add(0.0, 2.0, 0);
    auto menu = menuFor(f, clip, nullptr);
    auto* gain = menu->findChild<clipmenu::ScrubField*>("clipGainField");
    auto* pitch = menu->findChild<clipmenu::ScrubField*>("clipPitchField");
    ASSERT_TRUE(gain && pitch);
    gain->resize(150, 28);
    QTest::mousePress(gain, Qt::LeftButton, {}, QPoint(40, 14));
    QTest::mouseMove(gain, QPoint(43, 14));
    QTest::mouseRelease(gain, Qt::LeftButton, {}, QPoint(43, 14));
    // The drag of 3 px reaches the clip at once, so the change is heard while scrubbing. Only the
    // undo step waits for the menu to close.
    EXPECT_DOUBLE_EQ(clip->gainDb, 0.3);
    gain->setValue(2.0);
    pitch->setValue(1.5);
    EXPECT_EQ(f.host.stack.count(), 0) << "nothing while the menu is open";
    // The menu was never shown and so cannot really hide. Raising the signal by name runs the code
    // that compares the clip with its state at opening and records the difference.
    QMetaObject::invokeMethod(menu.get(), "aboutToHide");
    // One drag and two direct changes over two fields must collapse into a single step that undo
    // takes back together.
    EXPECT_EQ(f.host.texts(), QStringList { "Edit Clip" });
    f.host.stack.undo();
    EXPECT_EQ(clip->gainDb, 0.0);
    EXPECT_EQ(clip->pitchSemitones, 0.0);
    f.host.stack.redo();
    EXPECT_DOUBLE_EQ(clip->gainDb, 2.0);
    EXPECT_DOUBLE_EQ(clip->pitchSemitones, 1.5);

    // Scrubbing back to where it began, or not at all, records nothing.
    auto again = menuFor(f, clip, nullptr);
    auto* g2 = again->findChild<clipmenu::ScrubField*>("clipGainField");
    // The clip's gain is 2.0 when this menu opens, so going to 5.0 and back leaves no difference
    // at closing. It is the end state that counts, not whether anything moved in between.
    g2->setValue(5.0);
    g2->setValue(2.0);
    QMetaObject::invokeMethod(again.get(), "aboutToHide");
    auto third = menuFor(f, clip, nullptr);
    QMetaObject::invokeMethod(third.get(), "aboutToHide");
    EXPECT_EQ(f.host.stack.count(), 1);
}

TEST(ClipMenuEdits, TheDialIsOneTimeStretchWhenItsSubmenuCloses)
{
    Fixture f;
    morvellan::ClipData* clip = f.add(0.0, 2.0, 0);
    // A gain other than the default shows that undoing the stretch puts back the clip's earlier
    // properties and does not reset unrelated ones.
    clip->gainDb = -2.0;
    auto menu = menuFor(f, clip, nullptr);
    QMenu* stretch = cmtest::row(menu.get(), "Sync Tempo and Stretch")->submenu;
    auto* dial = stretch->findChild<QDial*>("timeStretchKnob");
    ASSERT_NE(dial, nullptr);
    // Each dial value is applied to the clip as it was at the start, not to the last result. After
    // 120 and then 150 the length is 2.0 * 1.5 = 3.0 s; stretching the stretched clip would give
    // 3.6 s.
    dial->setValue(120);
    dial->setValue(150);
    EXPECT_DOUBLE_EQ(clip->timeStretchRatio, 1.5);
    EXPECT_DOUBLE_EQ(clip->clipLengthSeconds, 3.0);
    // The label's bars follow the new length: 3 s at 2 s to the bar is 1.50.
    EXPECT_EQ(stretch->findChild<QLabel*>("skValue")->text(), "150%   1.50 bars");
    QTest::qWait(120); // the refresh timer runs; still no step
    EXPECT_EQ(f.host.stack.count(), 0);
    // The stretch is recorded when its own submenu closes, separately from the gain and pitch
    // fields, which wait for the whole menu.
    QMetaObject::invokeMethod(stretch, "aboutToHide");
    EXPECT_EQ(f.host.texts(), QStringList { "Time Stretch" });
    f.host.stack.undo();
    EXPECT_DOUBLE_EQ(clip->clipLengthSeconds, 2.0);
    EXPECT_DOUBLE_EQ(clip->gainDb, -2.0);
    f.host.stack.redo();
    EXPECT_DOUBLE_EQ(clip->clipLengthSeconds, 3.0);
    QMetaObject::invokeMethod(stretch, "aboutToHide");
    EXPECT_EQ(f.host.stack.count(), 1) << "opening and closing again adds nothing";
}

TEST(ClipMenuEdits, PropertyEditsAreOneStepEachThroughUndoAndRedo)
{
    Fixture f;
    morvellan::ClipData* clip = f.add(0.0, 2.0, 0);
    // The long fade-out is there to limit the fade-in. On a 2 s clip it leaves 0.5 s, so choosing
    // 1 s below must give 0.5. Setting a fade by hand must also clear the automatic flag.
    clip->fadeOutSeconds = 1.5;
    clip->fadeInAuto = true;
    clip->isMuted = true;
    clip->mutedUntilInstrument = true;
    struct Step
    {
        const char* entry;
        const char* text;
        std::function<bool()> done;
    };
    // The steps build on one another, since each is redone before the next starts. Remove Fades
    // relies on the fade-in set by the first step, and the repeated S-Curve after the loop relies
    // on the curve chosen here. Keep that in mind when changing the order.
    const Step steps[] = {
        { "1 s", "Set Fade", [clip] { return std::abs(clip->fadeInSeconds - 0.5) < 1e-9 && !clip->fadeInAuto; } },
        { "S-Curve", "Change Fade Curve", [clip] { return clip->fadeInCurve == 4; } },
        { "Remove Fades", "Remove Fades", [clip] { return clip->fadeInSeconds == 0 && clip->fadeOutSeconds == 0; } },
        { "Invert Phase", "Invert Phase", [clip] { return clip->phaseInverted; } },
        { "Normalize", "Normalize Clip", [clip] { return clip->normalized; } },
        { "Beats - Keep Pitch, Crisp Attacks", "Stretch Mode: Beats", [clip] { return clip->stretchMode == 1; } },
        { "Sync Tempo (Follow the Song)", "Sync Tempo On", [clip] { return clip->warp.on; } },
    };
    for (const Step& s : steps) {
        auto menu = menuFor(f, clip, nullptr);
        // The snapshot is taken after the menu is built, so only the triggered entry lies between
        // the two. Comparing all captured properties also catches an edit whose undo restores the
        // named field but leaves another one changed.
        const morvellan::ClipProps before = morvellan::ClipProps::capture(*clip);
        QAction* a = cmtest::entry(menu.get(), s.entry);
        ASSERT_NE(a, nullptr) << s.entry;
        a->trigger();
        ASSERT_TRUE(s.done()) << s.entry;
        EXPECT_EQ(f.host.texts().last(), s.text);
        const morvellan::ClipProps after = morvellan::ClipProps::capture(*clip);
        f.host.stack.undo();
        EXPECT_TRUE(morvellan::ClipProps::capture(*clip) == before) << s.entry;
        f.host.stack.redo();
        EXPECT_TRUE(morvellan::ClipProps::capture(*clip) == after) << s.entry;
    }
    // The curve the side already has, with no bend, records nothing.
    const int count = f.host.stack.count();
    auto menu = menuFor(f, clip, nullptr);
    cmtest::entry(menu.get(), "S-Curve")->trigger();
    EXPECT_EQ(f.host.stack.count(), count);

    // The mute button unmutes a clip muted until its instrument loads, clearing both.
    cmtest::quick(menu.get(), "Unmute")->onClick();
    // Both flags were set at the top of the test and one press has to clear both; a leftover
    // second flag would still mark the clip as waiting for its instrument.
    EXPECT_FALSE(clip->isMuted);
    EXPECT_FALSE(clip->mutedUntilInstrument);
    EXPECT_EQ(f.host.texts().last(), "Unmute Clip");
    f.host.stack.undo();
    EXPECT_TRUE(clip->isMuted);
    f.host.stack.redo();
    EXPECT_FALSE(clip->isMuted);

    // Reverse twice: two steps, the clip back as it was.
    for (int i = 0; i < 2; ++i) {
        // Each press gets a menu of its own, built from the clip as the previous press left it.
        auto m = menuFor(f, clip, nullptr);
        cmtest::row(m.get(), "Reverse")->onClick();
    }
    EXPECT_FALSE(clip->reversed);
    EXPECT_EQ(f.host.texts().mid(f.host.texts().size() - 2), QStringList({ "Reverse Clip", "Reverse Clip" }));
}

TEST(ClipMenuEdits, RenamesOfAudioClipsAndTakesAreOneStepThroughUndoAndRedo)
{
    Fixture f;
    takeLanes(f);
    struct Case
    {
        const char* row;
        const char* text;
        int track;
    };
    const Case cases[] = { { "Rename and Colour...", "Rename Clip", 0 }, { "Rename Take...", "Rename Take", 1 } };
    // The questions are shared by the whole process, so the originals are kept and put back at the
    // end. Otherwise later tests would get these canned answers.
    clipmenu::Asks saved = clipmenu::asks();
    // The last argument carries the old name in and the new one out, and returning true means the
    // user accepted it.
    clipmenu::asks().text = [](QWidget*, const QString&, const QString&, QString& text) {
        text = QStringLiteral("Vocal Take");
        return true;
    };
    // An invalid colour stands for a cancelled colour question, so the rename has to go through by
    // itself, without a colour change in the same step.
    clipmenu::asks().colour = [](QWidget*, const QColor&, const QString&) { return QColor(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        morvellan::ClipData* clip = f.add(8.0 * c.track, 2.0, c.track);
        clip->name = QStringLiteral("Old");
        // The id is kept because undo and redo may replace the clip object. From here on the clip
        // is looked up by id and the old pointer is not followed.
        const int id = f.view->assignClipId(clip);
        // The stack is shared by both cases, so each one measures from the count it finds.
        const int count = f.host.stack.count();
        auto menu = menuFor(f, clip, nullptr);
        cmtest::row(menu.get(), c.row)->onClick();
        EXPECT_EQ(clip->name, QStringLiteral("Vocal Take"));
        ASSERT_EQ(f.host.stack.count(), count + 1);
        EXPECT_EQ(f.host.texts().last(), c.text);
        f.host.stack.undo();
        EXPECT_EQ(f.view->clipItemForId(id)->clip->name, QStringLiteral("Old"));
        f.host.stack.redo();
        EXPECT_EQ(f.view->clipItemForId(id)->clip->name, QStringLiteral("Vocal Take"));
        // The same name again records nothing.
        auto again = menuFor(f, f.view->clipItemForId(id)->clip, nullptr);
        cmtest::row(again.get(), c.row)->onClick();
        EXPECT_EQ(f.host.stack.count(), count + 1);
    }
    clipmenu::asks() = saved;
}

// ---- Actions.

TEST(ClipMenuActions, DuplicateAndChopThroughUndo)
{
    Fixture f;
    // Snapping is turned off so that the copy's position comes from the clip's own end and not
    // from the grid.
    f.view->setSnapEnabled(false);
    morvellan::ClipData* clip = f.add(4.0, 2.0, 0);
    auto menu = menuFor(f, clip, nullptr);
    cmtest::quick(menu.get(), "Duplicate")->onClick();
    ASSERT_EQ(f.view->clips.size(), 2);
    // The copy starts where the original ends: 4.0 + 2.0 = 6.0 s.
    EXPECT_NEAR(f.view->clips.last()->timelinePositionSeconds, 6.0, 1e-9);
    EXPECT_NEAR(f.view->clips.last()->clipLengthSeconds, 2.0, 1e-9);
    EXPECT_EQ(f.host.texts(), QStringList { "Add Clip" });
    f.host.stack.undo();
    EXPECT_EQ(f.view->clips.size(), 1);
    f.host.stack.redo();
    EXPECT_EQ(f.view->clips.size(), 2);

    // At 120 BPM a beat is 0.5 s: 2.4 beats give 1 + 1.4; 1.5 beats stay whole.
    struct Chop { double beats; QList<double> pieces; };
    // A cut is made only where at least a whole beat remains. Cutting 2.4 beats at beat 2 would
    // leave 0.4, so that tail stays with the second piece. Cutting 1.5 at beat 1 would leave 0.5,
    // so nothing is cut.
    for (const Chop& c : { Chop { 2.4, { 1.0, 1.4 } }, Chop { 1.5, { 1.5 } } }) {
        Fixture g;
        g.view->setSnapEnabled(false);
        morvellan::ClipData* piece = g.add(0.0, c.beats * 0.5, 0);
        auto m = menuFor(g, piece, nullptr);
        cmtest::entry(m.get(), "Beats")->trigger();
        // Lengths are turned back into beats and rounded to thousandths, so that the exact
        // comparison is not upset by floating-point error. Both lists are then sorted, which
        // leaves the order of clips in the view out of the test.
        QList<double> lengths;
        for (const morvellan::ClipData* x : g.view->clips)
            lengths.append(std::round(x->clipLengthSeconds / 0.5 * 1000) / 1000);
        std::sort(lengths.begin(), lengths.end(), std::greater<>());
        QList<double> want = c.pieces;
        std::sort(want.begin(), want.end(), std::greater<>());
        EXPECT_EQ(lengths, want) << c.beats;
        if (c.pieces.size() > 1) {
            EXPECT_EQ(g.host.texts(), QStringList { "Chop Clip" });
            g.host.stack.undo();
            EXPECT_EQ(g.view->clips.size(), 1);
            g.host.stack.redo();
            EXPECT_EQ(g.view->clips.size(), 2);
        }
    }
}

TEST(ClipMenuActions, RenderToAudioPlacesMutesAndUndoesAsOne)
{
    Fixture f;
    f.view->setTrackCount(3);
    FakeWindow w;
    morvellan::ClipData* pattern = f.add(8.0, 4.0, 0, 0, "pattern");
    pattern->patternId = "p1";
    // The last two values are the plug-ins the render needed, which end up in `bounceNeeds`, and
    // the number of late blocks.
    w.render = { true, "/tmp/beat.wav", "Beat", "fp", { "synth" }, 0 };
    w.freeTrack = 2;
    // Stands in for the window's placing of the audio file. It pushes an add step of its own, so
    // the single step expected below shows that the render groups this placement with the muting
    // of the pattern.
    w.place = [&f](const QString& path, int track, double seconds) -> morvellan::ClipData* {
        morvellan::ClipData c;
        c.filePath = path;
        c.trackIndex = track;
        c.timelinePositionSeconds = seconds;
        c.clipLengthSeconds = 4.0;
        ClipItem* item = f.view->createClipFromData(c, true);
        f.host.stack.push(new AddClipCommand(f.view.get(), *item->clip));
        return item->clip;
    };
    auto menu = menuFor(f, pattern, &w);
    cmtest::row(menu.get(), "Render to Audio Clip")->onClick();
    ASSERT_EQ(f.view->clips.size(), 2);
    morvellan::ClipData* audio = f.view->clips.last();
    EXPECT_NEAR(audio->timelinePositionSeconds, 8.0, 1e-9);
    EXPECT_EQ(audio->trackIndex, 2);
    EXPECT_EQ(audio->bounceOfPattern, "p1");
    EXPECT_TRUE(pattern->isMuted);
    ASSERT_EQ(w.toasts.size(), 1);
    // Tracks count from 0 in the code and from 1 in messages, so free track 2 is announced as
    // Track 3.
    EXPECT_EQ(w.toasts[0].first, "Rendered \"Beat\" to audio on Track 3 - the pattern clip is muted");
    EXPECT_EQ(w.toasts[0].second, 4500);
    EXPECT_EQ(f.host.stack.count(), 1) << "one step";
    // One undo must both remove the audio clip and unmute the pattern. Undoing only half would
    // leave either a silent passage or both clips sounding.
    f.host.stack.undo();
    EXPECT_EQ(f.view->clips.size(), 1);
    EXPECT_FALSE(pattern->isMuted);
    f.host.stack.redo();
    ASSERT_EQ(f.view->clips.size(), 2);
    EXPECT_TRUE(pattern->isMuted);
    EXPECT_EQ(f.view->clips.last()->bounceOfPattern, "p1") << "the redone clip keeps its link";
    EXPECT_EQ(f.view->clips.last()->bounceNeeds, QStringList { "synth" });

    // Late blocks are told; nothing placed leaves no step, no mute and no message.
    w.render.lateBlocks = 2;
    // This menu is built while the first render is still in place, and the undo on the next line
    // then takes that render away. The second render thus starts with one unmuted pattern clip
    // again.
    auto second = menuFor(f, pattern, &w);
    f.host.stack.undo();
    cmtest::row(second.get(), "Render to Audio Clip")->onClick();
    EXPECT_TRUE(w.toasts.last().first.endsWith(" (2 late block(s) - check the render)"));
    w.place = nullptr;
    f.host.stack.undo();
    // The index is compared and not the count, because the undone render still sits on the stack
    // for redo and is part of the count.
    const int steps = f.host.stack.index();
    auto third = menuFor(f, pattern, &w);
    cmtest::row(third.get(), "Render to Audio Clip")->onClick();
    EXPECT_EQ(f.host.stack.index(), steps);
    EXPECT_FALSE(pattern->isMuted);
    // Without a pattern id there is nothing to render, and the row answers with a message where it
    // would otherwise start.
    pattern->patternId.clear();
    auto fourth = menuFor(f, pattern, &w);
    cmtest::row(fourth.get(), "Render to Audio Clip")->onClick();
    EXPECT_EQ(w.toasts.last().first, "That clip is not a pattern.");
}

TEST(ClipMenuActions, PendingBounceLinksWaitForTheirClips)
{
    Fixture f;
    f.view->setTrackCount(3);
    FakeWindow w;
    morvellan::ClipData* pattern = f.add(0.0, 2.0, 0, 0, "pattern");
    pattern->patternId = "p1";
    // The pattern clip has the very path of the first pending link, so only its kind keeps it from
    // being linked.
    pattern->filePath = "/tmp/a.wav";
    morvellan::ClipData* routed = f.add(0.0, 2.0, 1);
    // The same file spelled with an extra dot segment. Paths have to be compared in cleaned form,
    // or this link would never find its clip.
    routed->filePath = "/tmp/./a.wav";
    routed->targetMixerChannel = 5;
    // Each link holds the pattern, its hash, the needed plug-ins and the mixer channel to use if
    // the clip has no route yet. The link for the second file has no clip so far and must stay
    // pending through the first call.
    w.notePendingBounce("/tmp/a.wav", { "p1", "fp", { "synth" }, 2 });
    w.notePendingBounce("/tmp/b.wav", { "p2", "fq", {}, 3 });
    const int routedId = f.view->assignClipId(routed);
    EXPECT_EQ(w.applyPendingBounceLinks(f.view.get()), QList<int> { routedId }) << "a pattern clip is never linked";
    EXPECT_TRUE(pattern->bounceOfPattern.isEmpty());
    EXPECT_EQ(routed->bounceOfPattern, "p1");
    EXPECT_EQ(routed->targetMixerChannel, 5) << "a clip with a route keeps it";
    EXPECT_TRUE(w.applyPendingBounceLinks(f.view.get()).isEmpty()) << "each link is used once";

    // The file arrives later: its clip takes the link and the route.
    morvellan::ClipData* late = f.add(4.0, 2.0, 2);
    late->filePath = "/tmp/b.wav";
    const int lateId = f.view->assignClipId(late);
    EXPECT_EQ(w.applyPendingBounceLinks(f.view.get()), QList<int> { lateId });
    EXPECT_EQ(late->bounceHash, "fq");
    EXPECT_EQ(late->targetMixerChannel, 3);
}

TEST(ClipMenuActions, BounceBlockerTexts)
{
    struct Case { QString pattern; bool exists; QStringList needs, loaded; QString text; };
    // The order of the checks shows in the second row: its plug-in is missing too, but the missing
    // pattern is the reason given. Plug-in names match without regard to case, so in the fourth
    // row only the two that are really absent are listed.
    const Case cases[] = {
        { "", true, {}, {}, "This clip is not linked to a pattern" },
        { "p1", false, { "Kars" }, {}, "The pattern it was rendered from is no longer in this project" },
        { "p1", true, { "kars" }, { "Kars" }, "" },
        { "p1", true, { "Kars", "Surge", "Dexed" }, { "KARS" }, "Needs Surge, Dexed, which is not loaded here" },
        { "p1", true, {}, {}, "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(audiotools::bounceBlocker(c.pattern, c.exists, c.needs, c.loaded), c.text) << c.needs.join(",").toStdString();
}

TEST(ClipMenuActions, QuestionsExtensionsAndTakes)
{
    Fixture f;
    FakeWindow w;
    takeLanes(f);
    morvellan::ClipData* take = f.add(0.0, 4.0, 1);
    // A second clip on the same lane makes Delete Take remove more than the clip whose menu was
    // used.
    f.add(5.0, 2.0, 1);
    f.view->setCompRanges(0, { { 0.0, 4.0, 1 } });
    morvellan::ClipData* comp = nullptr;
    for (morvellan::ClipData* c : f.view->clips)
        if (f.view->isCompClip(c))
            comp = c;
    ASSERT_NE(comp, nullptr);
    clipmenu::Asks saved = clipmenu::asks();
    QStringList asked;
    // Each question is written down and answered No, so the test can check both the wording and
    // that a refusal changes nothing.
    clipmenu::asks().yesNo = [&asked](QWidget*, const QString& title, const QString& text) {
        asked << title + ": " + text;
        return false;
    };
    clipmenu::asks().text = [](QWidget*, const QString&, const QString&, QString& text) {
        // A single blank is the edge case between the two rename commands: the clip command treats
        // it as no name, while the take command stores it as given.
        text = " ";
        return true;
    };
    QColor offered;
    clipmenu::asks().colour = [&offered](QWidget*, const QColor& initial, const QString&) {
        // The colour offered first is kept for checking, and the invalid colour returned counts as
        // a cancelled question.
        offered = initial;
        return QColor();
    };
    auto menu = menuFor(f, comp, &w);
    const int clips = int(f.view->clips.size());
    cmtest::row(menu.get(), "Flatten Comp")->onClick();
    EXPECT_EQ(asked, QStringList { "Flatten Comp: Flatten this comp into ordinary clips?" });
    EXPECT_EQ(int(f.view->clips.size()), clips) << "answered No";
    EXPECT_FALSE(cmtest::row(menu.get(), "Make Unique")->enabled) << "not for a comp clip";

    // A take keeps a lone blank as its name; a clip named blanks keeps its name, the colour still asked.
    auto takeMenu = menuFor(f, take, nullptr);
    const QString name = take->name;
    cmtest::row(takeMenu.get(), "Rename and Colour...")->onClick();
    EXPECT_EQ(take->name, name);
    EXPECT_EQ(offered, QColor("#40B2E9")) << "no window";
    cmtest::row(takeMenu.get(), "Rename Take...")->onClick();
    EXPECT_EQ(take->name, " ");

    // Delete Take removes every clip of the lane in one step.
    cmtest::row(takeMenu.get(), "Delete Take")->onClick();
    for (const morvellan::ClipData* c : f.view->clips)
        EXPECT_NE(c->trackIndex, 1);
    EXPECT_EQ(f.host.texts().last(), "Delete Take");
    EXPECT_NE(f.view->tree.kind(1), TrackTree::TakeLane);
    f.host.stack.undo();
    // Undo has to bring back both clips of the lane, the one at 0 s and the one at 5 s, together
    // with the lane itself and the comp segment that referred to it.
    EXPECT_EQ(std::count_if(f.view->clips.begin(), f.view->clips.end(), [](auto* c) { return c->trackIndex == 1; }), 2);
    EXPECT_EQ(f.view->tree.kind(1), TrackTree::TakeLane) << "undo brings the lane back";
    EXPECT_EQ(f.view->compSegments(0).size(), 1);
    f.host.stack.redo();
    EXPECT_NE(f.view->tree.kind(1), TrackTree::TakeLane);
    // This last undo is needed by what follows: it leaves the lane and its comp in place for Clear
    // Comp to work on.
    f.host.stack.undo();

    // Clear Comp is a step of its own.
    for (morvellan::ClipData* c : f.view->clips)
        if (f.view->isCompClip(c))
            comp = c;
    // The comp clip was searched for again just before this, because deleting and restoring the
    // lane may have made a new object and the earlier pointer could be stale.
    auto again = menuFor(f, comp, &w);
    cmtest::row(again.get(), "Clear Comp")->onClick();
    EXPECT_TRUE(f.view->compSegments(0).isEmpty());
    f.host.stack.undo();
    EXPECT_EQ(f.view->compSegments(0).size(), 1);
    clipmenu::asks() = saved;

    // Extension rows run after the menu closed, with the clip's context.
    w.entries = { { "ext.tidy", "Tidy Up", "Tools" } };
    // Added last, after the shared questions have been restored; the extension rows need none of
    // them.
    morvellan::ClipData* audio = f.add(10.0, 1.0, 0);
    audio->filePath = "/a/b.wav";
    auto ext = menuFor(f, audio, &w);
    EXPECT_EQ(w.lastKind, "audio");
    cmtest::row(ext.get(), "Tidy Up")->onClick();
    EXPECT_TRUE(w.triggered.isEmpty()) << "not inside the click";
    // The extension is started from the event loop and not from inside the click, so that it
    // cannot disturb a menu still handling that click. Processing events lets the queued call run.
    QCoreApplication::processEvents();
    ASSERT_EQ(w.triggered.size(), 1);
    EXPECT_EQ(w.triggered[0].first, "ext.tidy");
    EXPECT_EQ(w.triggered[0].second.value("path").toString(), "/a/b.wav");
    EXPECT_EQ(w.triggered[0].second.value("clip").toInt(), audio->id);
    EXPECT_EQ(w.triggered[0].second.value("pattern").toBool(), false);
}

TEST(ClipMenuActions, AClipDeletedWhileItsMenuLivesIsLeftAlone)
{
    // Audio and pattern clips get different panels, so both are needed to reach the rows and
    // submenus of each.
    for (const QString kind : { QStringLiteral("audio"), QStringLiteral("pattern") }) {
        SCOPED_TRACE(kind.toStdString());
        Fixture f;
        FakeWindow w;
        w.model = true;
        w.render = { true, "/tmp/beat.wav", "Beat", "fp", {}, 0 };
        morvellan::ClipData* clip = f.add(0.0, 2.0, 0, 0, kind);
        clip->filePath = kind == "audio" ? "/tmp/none.mp4" : "";
        clip->patternId = kind == "pattern" ? "p1" : "";
        clip->bounceOfPattern = kind == "audio" ? "p1" : "";
        // The menu and its controls are fetched while the clip still exists, because building the
        // menu reads it. From the deletion on, the menu must find its clip gone each time and do
        // nothing.
        auto menu = menuFor(f, clip, &w);
        auto* gain = menu->findChild<clipmenu::ScrubField*>("clipGainField");
        QMenu* stretch = kind == "audio" ? cmtest::row(menu.get(), "Sync Tempo and Stretch")->submenu : nullptr;
        auto* dial = stretch ? stretch->findChild<QDial*>() : nullptr;
        f.view->deleteClip(f.view->clipItemForId(clip->id));
        ASSERT_TRUE(f.view->clips.isEmpty());
        // A new clip may take the old one's place: it is not the menu's clip.
        morvellan::ClipData* other = f.add(0.0, 2.0, 0, 0, kind);
        // The baseline is taken after the deletion and the replacement, so only what the stale
        // menu does can change the properties or the step count.
        const morvellan::ClipProps untouched = morvellan::ClipProps::capture(*other);
        const int steps = f.host.stack.count();
        const clipmenu::Asks saved = clipmenu::asks();
        // Questions are answered Yes here, so that an action guarded by one cannot pass merely by
        // being refused.
        clipmenu::asks().yesNo = [](QWidget*, const QString&, const QString&) { return true; };
        if (gain)
            gain->setValue(6.0);
        if (dial)
            dial->setValue(200);
        // Gives the dial's delayed refresh time to fire after the clip is gone.
        QTest::qWait(100);
        // Rows with a chevron open a submenu and are left out; their entries are triggered one by
        // one further down.
        for (clipmenu::Row* r : cmtest::kitWidgets<clipmenu::Row>(menu.get()))
            if (r->trailing != clipmenu::Row::Chevron && r->onClick)
                r->onClick();
        for (clipmenu::QuickButton* b : cmtest::kitWidgets<clipmenu::QuickButton>(menu.get()))
            b->onClick();
        // The search goes through nested menus, so the entries under Fade In and Fade Out are
        // reached as well. Parents of submenus and separators do nothing themselves. Paste at
        // Playhead is skipped because it does not depend on the deleted clip and may rightly add
        // one.
        for (QMenu* sub : menu->findChildren<QMenu*>())
            for (QAction* a : sub->actions())
                if (!a->menu() && !a->isSeparator() && a->text() != "Paste at Playhead")
                    a->trigger();
        if (stretch)
            QMetaObject::invokeMethod(stretch, "aboutToHide");
        // Closing is the last chance for a stale gain or pitch edit to be recorded, so it comes
        // after the fields have been moved. The events processed next flush any action put off
        // until after the click.
        QMetaObject::invokeMethod(menu.get(), "aboutToHide");
        QCoreApplication::processEvents();
        EXPECT_EQ(f.host.stack.count(), steps);
        EXPECT_EQ(f.view->clips.size(), 1);
        EXPECT_TRUE(morvellan::ClipProps::capture(*other) == untouched);
        // The window must not be asked for anything either: a call made for a dead clip could
        // render or open something without ever touching the undo stack.
        EXPECT_TRUE(w.calls.isEmpty()) << w.calls.join(", ").toStdString();
        clipmenu::asks() = saved;
    }
}

TEST(ClipMenuShots, AudioPatternAndTakePanels)
{
    struct Shot { const char* name; std::function<morvellan::ClipData*(Fixture&, FakeWindow&)> make; };
    const Shot shots[] = {
        { "clipmenu_audio", [](Fixture& f, FakeWindow&) {
              morvellan::ClipData* c = f.add(0.0, 4.0, 0);
              c->name = "Lead vocal, verse two";
              c->gainDb = 1.5;
              c->pitchSemitones = -3.0;
              c->isMuted = true;
              return c;
          } },
        { "clipmenu_pattern", [](Fixture& f, FakeWindow& w) {
              w.linear = true;
              w.effects = { { 7, "Chorus" } };
              morvellan::ClipData* c = f.add(0.0, 4.0, 0, 0, "pattern");
              c->name = "Pattern";
              c->patternId = "p1";
              c->pluginId = 3;
              f.add(8.0, 4.0, 1, 0, "pattern")->patternId = "p1";
              return c;
          } },
        { "clipmenu_take", [](Fixture& f, FakeWindow&) {
              takeLanes(f);
              morvellan::ClipData* c = f.add(0.0, 4.0, 1);
              c->takeNumber = 3;
              c->takeFavorite = true;
              return c;
          } },
    };
    // Pictures are saved for looking at and are not compared with anything; the checks here are
    // that the save succeeds and that the hover text arrives.
    for (const Shot& s : shots) {
        Fixture f;
        FakeWindow w;
        auto menu = menuFor(f, s.make(f, w), &w);
        shoot(menu.get(), s.name);
        // Hovering a row lights it and explains it in the footer.
        if (clipmenu::Row* r = cmtest::kitWidgets<clipmenu::Row>(menu.get()).value(1)) {
            QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
            QApplication::sendEvent(r, &enter);
            // The help is escaped before the search because the footer holds it as markup. A raw
            // ampersand or bracket would not be found.
            EXPECT_TRUE(cmtest::kitWidgets<clipmenu::Footer>(menu.get()).value(0)->text().contains(r->help.toHtmlEscaped()));
            shoot(menu.get(), QString::fromLatin1(s.name) + "_hover");
        }
    }
}
