// The song key, metre and tempo through the window, and their rules.

#include "ui/timeline/SongSettings.h"

#include "ui/shared/SongKey.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/tracks/ModeTrack.h"
#include "ui/mainwindow/layout/ShellWidgets.h"
#include "ui/timeline/FrameDialogs.h"
#include "ui/timeline/TimelineRuler.h"
#include "ui/timeline/TimelineView.h"

#include <QDialog>
#include <QDir>
#include <QMenu>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

// Checks the song's key, metre and tempo rules on their own, with tables of inputs and expected
// results, and then through a MainWindow by way of its fields, status text, undo stack and menus.
// Hooks answer in place of the dialogs, so no test waits for a user. The metre is also kept
// outside the window and read through the timeline functions, so a change has to reach both
// places.
TEST(SongSettingsRules, TypedTimeSignatures)
{
    struct Case { const char* text; int n, d; bool accepted; };
    // The parser returns what it could read and leaves the judging to the validity check: 33/4 and
    // 7/6 are read in full, then refused for 33 beats and for a 6 below the line. A side that is
    // not a number becomes 0, and text without exactly one slash gives 0 for both.
    const Case cases[] = {
        { "7/8", 7, 8, true },      { " 7 / 8 ", 7, 8, true }, { "11/8", 11, 8, true }, { "32/32", 32, 32, true },
        { "7/8/2", 0, 0, false },   { "78", 0, 0, false },     { "x/8", 0, 8, false },  { "7/", 7, 0, false },
        { "33/4", 33, 4, false },   { "7/6", 7, 6, false },    { "0/4", 0, 4, false },  { "", 0, 0, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto [n, d] = songsettings::parseTimeSignature(QString::fromLatin1(c.text));
        EXPECT_EQ(n, c.n);
        EXPECT_EQ(d, c.d);
        EXPECT_EQ(songsettings::validTimeSignature(n, d), c.accepted);
    }
}

TEST(SongSettingsRules, TheKeyFinderBreaksNearTiesByTheKeyProfile)
{
    // Weights by pitch class C .. B; expected root, minor, share and correlation.
    struct Case { const char* name; std::array<double, 12> w; int root; bool minor; double share, correlation; };
    // The share is the weight on the key's seven notes divided by the whole weight, so the flat
    // profile gives 7/12. C major and A minor have the same notes and both reach 1.0 in the first
    // two cases; only the correlation with the key profile separates them. Equal weights have no
    // shape to compare, hence the correlation of 0.
    const Case cases[] = {
        { "C major scale", { 1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1 }, 0, false, 1.0, 0.7564 },
        { "A minor, same notes", { 2, 0, 1, 0, 3, 1, 0, 1, 0, 4, 0, 1 }, 9, true, 1.0, 0.9471 },
        { "G major", { 1, 0, 2, 0, 1, 0, 1, 3, 0, 1, 0, 2 }, 7, false, 1.0, 0.9679 },
        { "E alone", { 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0 }, 4, false, 1.0, 0.6845 },
        { "flat", { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 }, 0, false, 7.0 / 12.0, 0.0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const songsettings::KeyMatch m = songsettings::findKeyForProfile(c.w);
        ASSERT_TRUE(m.found);
        EXPECT_EQ(m.root, c.root);
        EXPECT_EQ(m.minor, c.minor);
        EXPECT_NEAR(m.share, c.share, 1e-4);
        EXPECT_NEAR(m.correlation, c.correlation, 1e-4);
    }
    // Twelve zero weights hold nothing to match, so no key is reported.
    EXPECT_FALSE(songsettings::findKeyForProfile({}).found);

    // The window's suggestion needs a total weight of 2 and names the minor scale 2.
    std::array<double, 13> profile {};
    // The thirteenth slot carries the total of the other twelve. Here it is 1.5, under the 2 that
    // is needed; in the next profile it is 2 + 1 + 3 + 1 + 1 + 4 + 1 = 13.
    profile[9] = 1.5;
    profile[12] = 1.5;
    EXPECT_FALSE(songsettings::keyForProfile(profile).found);
    profile = { 2, 0, 1, 0, 3, 1, 0, 1, 0, 4, 0, 1, 13 };
    const songsettings::KeyFit fit = songsettings::keyForProfile(profile);
    ASSERT_TRUE(fit.found);
    EXPECT_EQ(fit.root, 9);
    EXPECT_EQ(fit.scale, 2);
    EXPECT_DOUBLE_EQ(fit.fit, 1.0);
}

TEST(SongSettingsRules, TempoIsHeldTo20Through999)
{
    struct Case { double in, out; };
    // NaN compares false with everything, so a plain test against the lower and upper limit would
    // pass it on unchanged. It must come out as 20 like any tempo that is too low.
    for (const Case c : { Case { 1000.0, 999.0 }, Case { 5.0, 20.0 }, Case { 133.5, 133.5 }, Case { NAN, 20.0 },
                          Case { INFINITY, 999.0 }, Case { -INFINITY, 20.0 } })
        EXPECT_EQ(songsettings::clampProjectTempo(c.in), c.out) << c.in;
}

TEST(SongSettingsRules, DivisionLengths)
{
    struct Case { const char* what; int kind; int num, den; double pxPerBeat; int steps; double expected; };
    // Lengths are in quarter notes: a 6/8 bar is 6 * 4/8 = 3 and its beat 4/8 = 0.5. A cell is the
    // bar divided by its steps, 4/16 or 3/12, both 0.25.
    const Case cases[] = {
        { "bar 4/4", 0, 4, 4, 40, 16, 4.0 },
        { "beat 6/8", 1, 6, 8, 40, 12, 0.5 },
        { "bar 6/8", 0, 6, 8, 40, 12, 3.0 },
        { "1/4 step", 3, 4, 4, 40, 16, 0.25 },
        // "Line": the finest of bar, beat, 1, 1/2, 1/4, 1/8 still 12 px wide.
        { "line at 60 px", 5, 4, 4, 60, 16, 0.25 },
        { "line at 48 px", 5, 4, 4, 48, 16, 0.25 },
        { "line at 2 px", 5, 4, 4, 2, 16, 4.0 },
        { "cell", 6, 4, 4, 40, 16, 0.25 },
        { "cell 6/8", 6, 6, 8, 40, 12, 0.25 },
        { "none", 7, 4, 4, 40, 16, 0.0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        songsettings::DivisionContext ctx = songsettings::metreContext(c.num, c.den);
        ctx.pixelsPerBeat = c.pxPerBeat;
        ctx.stepsPerBar = c.steps;
        // At 60 px per beat a quarter of a beat is 15 px and an eighth 7.5, so the line is 0.25.
        // At 48 px the quarter is exactly 12 and still counts. At 2 px even the bar is only 8 px
        // wide, and the bar is used all the same.
        ctx.minimumPixels = 12.0;
        EXPECT_DOUBLE_EQ(songsettings::divisionBeats(c.kind, ctx), c.expected);
    }
}

TEST(SongSettingsRules, ToolNames)
{
    struct Case { const char* name; int timeline; int roll; };
    // Case matters: "select" is unknown and gives the fallback, which is the 9 passed in for the
    // timeline and 0 for the roll. SLIP, STRETCH, CUT and DRAW give 0 for the roll too, so a 0
    // there does not tell them from an unknown name.
    const Case cases[] = { { "SELECT", 0, 1 }, { "SLIP", 1, 0 }, { "STRETCH", 2, 0 }, { "CUT", 3, 0 },
                           { "DRAW", 4, 0 },   { "ERASE", 5, 2 }, { "MUTE", 6, 3 },    { "select", 9, 0 } };
    for (const Case& c : cases) {
        EXPECT_EQ(songsettings::timelineToolFromName(QString::fromLatin1(c.name), 9), c.timeline) << c.name;
        EXPECT_EQ(songsettings::rollToolFromName(QString::fromLatin1(c.name)), c.roll) << c.name;
    }
}

TEST(SongSettingsWindow, TheTypedTimeSignatureIsSetOrRefusedWithTheMessage)
{
    MainWindow w;
    struct Case { const char* typed; int n, d; const char* status; };
    // The cases run in order on one window. A refused entry keeps the metre set before it, so
    // "7/8/2" still expects 7/8 and "eleven/8" expects 11/8.
    const Case cases[] = {
        { " 7 / 8 ", 7, 8, "Time signature: 7/8" },
        { "7/8/2", 7, 8, "Not a time signature: use 1-32 beats over 1, 2, 4, 8, 16 or 32" },
        { "11/8", 11, 8, "Time signature: 11/8" },
        { "eleven/8", 11, 8, "Not a time signature: use 1-32 beats over 1, 2, 4, 8, 16 or 32" },
    };
    QString shown;
    w.askTimeSignatureText = [&](const QString& current) {
        shown = current;
        return std::optional<QString>(QString());
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Taken before the call, because the question must offer the metre as it stood and not the
        // one about to be typed.
        const QString before = QStringLiteral("%1/%2").arg(w.timeSigNumerator).arg(w.timeSigDenominator);
        w.askTimeSignatureText = [&](const QString& current) {
            shown = current;
            return std::optional<QString>(QString::fromLatin1(c.typed));
        };
        w.askTimeSignature();
        EXPECT_EQ(shown, before);
        EXPECT_EQ(w.timeSigNumerator, c.n);
        EXPECT_EQ(w.timeSigDenominator, c.d);
        EXPECT_EQ(timeline::songNumerator(), c.n);
        EXPECT_EQ(w.statusText, c.status);
    }
    // Cancelled: nothing.
    w.statusText.clear();
    // An optional without a value means the question was cancelled, which must not be reported as
    // a bad entry.
    w.askTimeSignatureText = [](const QString&) { return std::optional<QString>(); };
    w.askTimeSignature();
    EXPECT_TRUE(w.statusText.isEmpty());
    // Returns the metre kept outside the window to 4/4, so later tests do not start in 11/8.
    EXPECT_TRUE(w.setTimeSignature(4, 4, false));
}

TEST(SongSettingsWindow, ProjectTempoIsClampedAndMarksTheProjectChanged)
{
    MainWindow w;
    struct Case { double in, out; bool dirty; };
    // Each case starts from the tempo the last one left. 1000 is held to 999, so asking for 999
    // next changes nothing and must not mark the project.
    for (const Case c : { Case { 1000.0, 999.0, true }, Case { 999.0, 999.0, false }, Case { 5.0, 20.0, true } }) {
        w.dirty = false;
        w.setProjectTempo(c.in);
        EXPECT_EQ(w.songTempo, c.out);
        EXPECT_EQ(w.timeline->tempoBpm(), c.out);
        EXPECT_EQ(w.dirty, c.dirty) << c.in;
    }
}

TEST(SongSettingsWindow, SongKeyMessagesAndUndo)
{
    MainWindow w;
    w.setSongKey(0, 0);
    // Drops any step made by setting the starting key, so the undo further down can only take back
    // changes made by this test.
    w.undoStack->clear();
    w.statusText.clear();
    // Root E with no key set gives E major.
    QMenu* menu = w.buildProjectKeyMenu();
    QMenu* roots = nullptr;
    for (QAction* a : menu->actions())
        if (a->menu() && a->text() == "Root")
            roots = a->menu();
    ASSERT_TRUE(roots);
    ASSERT_EQ(roots->actions().size(), 12);
    // The entries go up in semitones from C, so entry 4 is E.
    roots->actions()[4]->trigger();
    EXPECT_EQ(w.songKeyRoot, 4);
    EXPECT_EQ(w.songKeyMode, 1);
    EXPECT_EQ(w.statusText, "Song key: " + formatMusicalKey(4, 1));
    EXPECT_EQ(formatSongKey(), formatMusicalKey(4, 1));
    delete menu;
    // The same key again: no message, no step.
    w.statusText.clear();
    const int steps = w.undoStack->count();
    // Roots wrap at the octave: 16 - 12 = 4, so this is E major once more.
    w.setSongKey(16, 1);
    EXPECT_TRUE(w.statusText.isEmpty());
    EXPECT_EQ(w.undoStack->count(), steps);
    // Scale 0 means no key, even when a root is passed with it.
    w.setSongKey(4, 0);
    EXPECT_EQ(w.statusText, "Song key cleared");
    // Clearing the key is a single step, so one undo brings back the major scale and one redo
    // clears it again.
    w.undoStack->undo();
    EXPECT_EQ(w.songKeyMode, 1);
    w.undoStack->redo();
    EXPECT_EQ(w.songKeyMode, 0);
    // The menu checks "No Key" and offers "More Scales" with the ten other scales.
    menu = w.buildProjectKeyMenu();
    QStringList texts;
    QMenu* more = nullptr;
    for (QAction* a : menu->actions()) {
        texts << a->text();
        if (a->text() == "More Scales")
            more = a->menu();
        if (a->text() == "No Key")
            EXPECT_TRUE(a->isChecked());
    }
    EXPECT_TRUE(texts.contains("Major") && texts.contains("Minor") && texts.contains("Detect from the Notes"));
    ASSERT_TRUE(more);
    EXPECT_EQ(more->actions().size(), 10);
    EXPECT_EQ(more->actions().last()->text(), "Blues");
    delete menu;
}

TEST(SongSettingsWindow, DetectFromTheNotesReportsTheKeyOrTooFewNotes)
{
    MainWindow w;
    ASSERT_TRUE(w.timeline);
    w.timeline->setTrackCount(2);
    w.setSongKey(0, 0);
    // Finds the entry by its text in a freshly built menu. The result is kept by the window, so
    // the menu can be deleted at once.
    auto detect = [&w] {
        QMenu* menu = w.buildProjectKeyMenu();
        for (QAction* a : menu->actions())
            if (a->text() == "Detect from the Notes")
                a->trigger();
        delete menu;
    };
    detect();
    EXPECT_EQ(w.statusText, "Song key: not enough notes to tell (play or draw a few bars)");
    EXPECT_FALSE(w.keySuggestion.found);

    // A minor by its weights: the same notes as C major, its tonic and fifth held longest.
    morvellan::ClipData clip;
    clip.kind = QStringLiteral("pattern");
    clip.trackIndex = 0;
    clip.clipLengthSeconds = 4.0;
    // Weights by pitch class from C, the same as the A minor case of the key finder test. Note
    // length carries the weight, at 8 steps per unit: A gets 32 steps, E 24 and C 16. Every note
    // has the same velocity, so that does not shift the balance.
    const int steps[12] = { 2, 0, 1, 0, 3, 1, 0, 1, 0, 4, 0, 1 };
    for (int pc = 0; pc < 12; ++pc)
        if (steps[pc] > 0) {
            morvellan::Note n;
            n.note = 60 + pc;
            n.velocity = 127;
            n.lengthSteps = 8.0 * steps[pc];
            clip.midiNotes.append(n);
        }
    ASSERT_TRUE(w.timeline->createClipFromData(clip, false));
    detect();
    // All the notes belong to A minor, hence the 100%. They belong to C major as well, so the
    // lengths decide between the two.
    EXPECT_EQ(w.statusText, "Song key: the notes say " + formatMusicalKey(9, 2) + " (fits 100% of the notes)");
    ASSERT_TRUE(w.keySuggestion.found);
    EXPECT_EQ(w.keySuggestion.root, 9);
    EXPECT_EQ(w.keySuggestion.scale, 2);
    EXPECT_EQ(w.keySuggestion.source, 1);
}

TEST(SongSettingsWindow, TheTimeSignatureMenuOffersNineAndOther)
{
    MainWindow w;
    // 11/8 is not among the nine metres on offer, so no entry may be checked, not even "Other...".
    ASSERT_TRUE(w.setTimeSignature(11, 8, false));
    QMenu* menu = w.buildTimeSignatureMenu();
    QStringList texts, checked;
    for (QAction* a : menu->actions()) {
        // Separators are written as a dash so that their place in the menu is compared too.
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
        if (a->isChecked())
            checked << a->text();
    }
    EXPECT_EQ(texts, (QStringList { "4/4", "3/4", "2/4", "5/4", "6/8", "7/8", "9/8", "12/8", "2/2", "-", "Other..." }));
    EXPECT_TRUE(checked.isEmpty());
    menu->adjustSize();
    // Saving a picture does not create missing directories, so the directory is made first.
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    EXPECT_TRUE(menu->grab().save(QStringLiteral(UI_ARTEFACT_DIR "/time-signature-menu.png")));
    // "Other..." asks; choosing an entry sets it with its report.
    int asked = 0;
    w.askTimeSignatureText = [&](const QString& current) {
        ++asked;
        EXPECT_EQ(current, "11/8");
        return std::optional<QString>(QStringLiteral("5/16"));
    };
    menu->actions().last()->trigger();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(w.timeSigDenominator, 16);
    // Counted from 0, entry 4 is 6/8. The menu was built while the metre was 11/8 and must still
    // work after the change to 5/16.
    menu->actions()[4]->trigger();
    EXPECT_EQ(w.statusText, "Time signature: 6/8");
    EXPECT_EQ(timeline::songDenominator(), 8);
    delete menu;
    // A new window starts the song metre at its own 4/4.
    MainWindow next;
    // The first window still exists and was last set to 6/8, so the 4/4 read here comes from
    // building the second one.
    EXPECT_EQ(timeline::songNumerator(), 4);
    EXPECT_EQ(timeline::songDenominator(), 4);
}

TEST(SongSettingsWindow, TheTempoLaneMenuOpensTheRulersDialogsAtThePlayhead)
{
    MainWindow w;
    ASSERT_NE(qobject_cast<TimelineRuler*>(w.ruler), nullptr);
    QStringList titles;
    // The hook takes the place of showing the dialog: it notes the title and answers as if the
    // user had cancelled.
    framedlg::execHook() = [&](QWidget* dialog) {
        titles << dialog->windowTitle();
        return int(QDialog::Rejected);
    };
    QMenu* menu = w.buildTempoLaneMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 2);
    for (QAction* a : menu->actions())
        a->trigger();
    // The hook refers to the local titles list but is kept outside this test, so it must be
    // cleared before the list goes out of scope.
    framedlg::execHook() = nullptr;
    delete menu;
    EXPECT_EQ(titles, (QStringList { "Tempo Change", "Time Signature Change" }));
}

TEST(TransportPieces, AnEmptyModeHalfAndTheNewPatternButton)
{
    transportmode::ModeTrack track;
    QPushButton half(QStringLiteral(""));
    // A null button is accepted and gives 34, even with both labels filled in.
    EXPECT_EQ(track.halfMinimum(nullptr, QStringLiteral("Arr"), QStringLiteral("Arrange")), 34);
    EXPECT_EQ(track.halfMinimum(&half, QString(), QString()), 34);

    QWidget zone;
    // The size hint depends on where the button sits: inside a parent with this object name it is
    // 160 by 32, while elsewhere it equals that of an ordinary push button.
    zone.setObjectName(QStringLiteral("PatternsHeaderZone"));
    PatternNewStripButton inZone(&zone);
    EXPECT_EQ(inZone.sizeHint(), QSize(160, 32));
    QWidget elsewhere;
    PatternNewStripButton outside(&elsewhere);
    // The plain button has the same parent as the one it is compared with, so both hints come from
    // the same style and font.
    QPushButton plain(QStringLiteral("New Pattern"), &elsewhere);
    EXPECT_EQ(outside.sizeHint(), plain.sizeHint());
}

TEST(SongSettingsWindow, EditingToolsByName)
{
    MainWindow w;
    // With roll mode off the name is looked up among the timeline's tools, where CUT is 3.
    w.editingToolbarRollMode = false;
    w.selectEditingTool("CUT");
    EXPECT_EQ(w.timeline->editingTool(), 3);
    // An unknown name keeps the current tool and does not fall back to SELECT, which is 0.
    w.selectEditingTool("nonsense");
    EXPECT_EQ(w.timeline->editingTool(), 3);
}

} // namespace
