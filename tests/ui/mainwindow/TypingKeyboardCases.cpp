// The typing keyboard offscreen: keys sent to the shown window play notes
// through the live routing, change octave and velocity, and stay silent with
// modifiers, in text fields and under a modal window.
#include "ui/mainwindow/MainWindow.h"

#include "LiveNotesLog.h"

#include "ui/mainwindow/transport/LiveMidi.h"
#include "ui/workflow/chain/TrackChainPage.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Tests note input from the computer keyboard at two levels: the lookup table and the velocity and
// range helpers as plain functions, then a shown window that receives synthetic key events. The
// fixture hooks the window's live notes to a string log, where "on 5 60 100" means pitch 60
// started at velocity 100 and "off 5 60" means it ended. The tests compare that whole log, so a
// stray or missing note fails them. Octave base, velocity and held keys live in the window's
// liveMidi, which some tests set directly. The flag for the one-time hint lives in QSettings and
// outlasts a window, so the hint tests clear it themselves.
TEST(TypingKeyTable, ScanCodeFirstThenTheQtKey)
{
    struct Case {
        int scan;
        int key;
        int offset; // -1: no row
        // Tells which lookup matched: a scan code hit gives the code plus 65536 (0x1E gives 30 +
        // 65536 = 65566), a character hit gives the plain Qt key.
        int keyId;
    };
    const Case cases[] = {
        { 0x1E, Qt::Key_Q, 0, 0x1E + 65536 },      // the A position on a layout that types Q there
        { 0x10, Qt::Key_A, 0, Qt::Key_A },         // no row for the scan code: the character decides
        { 0, Qt::Key_Apostrophe, 17, Qt::Key_Apostrophe },
        { 0x18, Qt::Key_O, 13, 0x18 + 65536 },
        { 0, Qt::Key_B, -1, 0 },
    };
    for (const Case& c : cases) {
        int id = 0;
        const livemidi::TypingKey* row = livemidi::findTypingKey(c.scan, c.key, &id);
        // A miss must return null; the id is not compared for such a row.
        if (c.offset < 0) {
            EXPECT_EQ(row, nullptr) << c.key;
            continue;
        }
        // Fatal on purpose, because the row is dereferenced next.
        ASSERT_NE(row, nullptr) << c.key;
        EXPECT_EQ(row->offset, c.offset) << c.key;
        EXPECT_EQ(id, c.keyId) << c.key;
    }
    EXPECT_EQ(livemidi::typingKeys().size(), 22);
}

// Steps are 20 wide and clamped to 1..127: 120 + 20 is cut to 127, and 20 - 20 is raised to 1.
// Going down from 127 lands on 120, not 107, so the cut top step can be reversed.
TEST(TypingKeyTable, VelocityStepsAndRangeText)
{
    const std::pair<int, int> down[] = { { 127, 120 }, { 120, 100 }, { 20, 1 }, { 1, 1 } };
    for (auto [from, to] : down)
        EXPECT_EQ(livemidi::nextTypingVelocity(from, false), to) << from;
    EXPECT_EQ(livemidi::nextTypingVelocity(1, true), 21);
    EXPECT_EQ(livemidi::nextTypingVelocity(120, true), 127);
    // The range spans 17 semitones above the base: 60 + 17 = 77, which is F5, and 108 + 17 = 125,
    // which is F9.
    EXPECT_EQ(livemidi::typingRangeText(60), QStringLiteral("C4-F5"));
    EXPECT_EQ(livemidi::typingRangeText(108), QStringLiteral("C8-F9"));
}

class TypingKeyboard : public ::testing::Test {
protected:
    void SetUp() override
    {
        logLiveNotes(w, log, 5);
        w.typingKeyboard = true;
        w.resize(900, 600);
        w.show();
        // focusWidget() needs an active window, and press() and release() pick their target
        // through it.
        QApplication::setActiveWindow(&w);
        w.setFocus();
    }
    void press(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // Goes to the focused widget, as a real key would, and falls back to the window. QTest
        // events carry no native scan code, so these tests match keys by character; the scan code
        // lookup is covered by the table test.
        QTest::keyPress(QApplication::focusWidget() ? QApplication::focusWidget() : &w, Qt::Key(key), mods);
    }
    void release(int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::keyRelease(QApplication::focusWidget() ? QApplication::focusWidget() : &w, Qt::Key(key), mods);
    }

    // Declared before the window so that it is destroyed after it: the hooked window may write
    // here for as long as it lives.
    std::vector<std::string> log;
    MainWindow w;
};

using Log = std::vector<std::string>;

// The release must end the pitch that was started, not the one the key would play now. A starts
// 60, X moves the base to 72, and releasing A still has to end 60; otherwise that note would hang.
// The next press plays 72.
TEST_F(TypingKeyboard, HeldNoteKeepsItsPitchAcrossAnOctaveChange)
{
    press(Qt::Key_A);
    press(Qt::Key_X);
    EXPECT_EQ(w.statusText, QStringLiteral("Computer keyboard: C5-F6"));
    release(Qt::Key_A);
    press(Qt::Key_A);
    release(Qt::Key_A);
    EXPECT_EQ(log, Log({ "on 5 60 100", "off 5 60", "on 5 72 100", "off 5 72" }));
}

// The base moves by 12 within 0..108. One more octave above 108 would put the top key at 120 + 17
// = 137, past MIDI's 127. At either end the value stays and the status says so.
TEST_F(TypingKeyboard, OctaveAndVelocityKeys)
{
    struct Case {
        int key;
        int base;    // the octave base before
        int velocity;
        const char* status;
        int baseAfter;
        int velocityAfter;
    };
    const Case cases[] = {
        { Qt::Key_X, 96, 100, "Computer keyboard: C8-F9", 108, 100 },
        { Qt::Key_X, 108, 100, "Computer keyboard: already at the highest octave", 108, 100 },
        { Qt::Key_Z, 0, 100, "Computer keyboard: already at the lowest octave", 0, 100 },
        { Qt::Key_Z, 12, 100, "Computer keyboard: C-1-F0", 0, 100 },
        { Qt::Key_C, 60, 127, "Computer keyboard: velocity 120", 60, 120 },
        { Qt::Key_V, 60, 1, "Computer keyboard: velocity 21", 60, 21 },
    };
    for (const Case& c : cases) {
        // Base and velocity are set anew for every row, so the rows do not depend on their order.
        w.liveMidi.typingOctaveBase = c.base;
        w.liveMidi.typingVelocity = c.velocity;
        press(c.key);
        release(c.key);
        EXPECT_EQ(w.statusText, QString::fromLatin1(c.status)) << c.key;
        EXPECT_EQ(w.liveMidi.typingOctaveBase, c.baseAfter) << c.key;
        EXPECT_EQ(w.liveMidi.typingVelocity, c.velocityAfter) << c.key;
    }
    // The octave and velocity keys themselves must not sound.
    EXPECT_TRUE(log.empty());

    // At base 108 the highest key plays 125.
    w.liveMidi.typingOctaveBase = 108;
    w.liveMidi.typingVelocity = 100;
    press(Qt::Key_Apostrophe);
    EXPECT_EQ(log, Log({ "on 5 125 100" }));
}

// The log is checked once at the end, so a note from any of the phases fails the test.
TEST_F(TypingKeyboard, SilentWithModifiersTextFocusOrWhenOff)
{
    press(Qt::Key_A, Qt::ControlModifier);
    release(Qt::Key_A, Qt::ControlModifier);
    press(Qt::Key_S, Qt::ShiftModifier);
    release(Qt::Key_S, Qt::ShiftModifier);

    auto* field = new QLineEdit(&w);
    field->show();
    field->setFocus();
    QApplication::processEvents();
    press(Qt::Key_D);
    release(Qt::Key_D);
    EXPECT_EQ(field->text(), QStringLiteral("d")) << "the field gets its letter";
    delete field;

    auto* owner = new QWidget(&w);
    owner->setFocusPolicy(Qt::StrongFocus);
    // The window looks for this dynamic property on the focused widget and leaves the keys to it.
    owner->setProperty("morvellanOwnsEditKeys", true);
    owner->show();
    owner->setFocus();
    press(Qt::Key_F);
    release(Qt::Key_F);
    delete owner;

    w.setFocus();
    w.setTypingKeyboardEnabled(false, false);
    press(Qt::Key_G);
    release(Qt::Key_G);
    EXPECT_TRUE(log.empty());
}

// No key release is sent: the "off" must come from switching the feature off. H is 9 semitones
// above the base, 60 + 9 = 69.
TEST_F(TypingKeyboard, TurningOffReleasesHeldNotesAndAnnounces)
{
    press(Qt::Key_H);
    w.setTypingKeyboardEnabled(false, true);
    EXPECT_EQ(log, Log({ "on 5 69 100", "off 5 69" }));
    EXPECT_EQ(w.statusText, QStringLiteral("Computer keyboard no longer plays notes"));
    EXPECT_TRUE(w.liveMidi.typingHeldKeys.isEmpty());
}

TEST_F(TypingKeyboard, HintIsOfferedOnceWithoutAMidiInput)
{
    w.typingKeyboard = false;
    // Settings persist between tests, so the flag is removed before and after to keep the result
    // independent of test order.
    QSettings().remove(QStringLiteral("midi/typingKeyboardHinted"));
    w.lastToast.clear();
    w.maybeHintTypingKeyboard();
    EXPECT_EQ(w.lastToast, QStringLiteral("No MIDI keyboard? Turn on VIEW > Play Notes From Computer Keyboard "
                                          "(Ctrl+Shift+K) and play with A S D F G H J K."));
    EXPECT_TRUE(QSettings().value(QStringLiteral("midi/typingKeyboardHinted")).toBool());
    // Emptied so that a second hint could be told apart from the text of the first.
    w.lastToast.clear();
    w.maybeHintTypingKeyboard();
    EXPECT_TRUE(w.lastToast.isEmpty()) << "once only";
    QSettings().remove(QStringLiteral("midi/typingKeyboardHinted"));
}


// Checks that showing the roll hides the other pages and clears their three flags together, and
// that both ways of opening the roll offer the hint.
TEST_F(TypingKeyboard, TheRollInTheBottomPaneHidesTheOtherEditorsAndOffersTheHint)
{
    w.typingKeyboard = false;
    QSettings().remove(QStringLiteral("midi/typingKeyboardHinted"));
    auto* clipPage = new QWidget(&w);
    auto* chainPage = new trackchain::Page({}, &w);
    w.clipEditorPage = clipPage;
    w.trackChainPage = chainPage;
    clipPage->show();
    chainPage->show();
    // Set by hand so that the roll has something to switch off.
    w.clipEditorShown = w.trackChainShown = w.effectRackShown = true;
    w.lastToast.clear();
    w.showPianoRollPane();
    EXPECT_TRUE(w.lastToast.startsWith(QStringLiteral("No MIDI keyboard?"))) << w.lastToast.toStdString();
    EXPECT_FALSE(clipPage->isVisible());
    EXPECT_FALSE(chainPage->isVisible());
    EXPECT_FALSE(w.clipEditorShown || w.trackChainShown || w.effectRackShown);
    EXPECT_TRUE(w.bottomPaneShowing());

    // Opening the roll as the page in front offers it too, once only.
    QSettings().remove(QStringLiteral("midi/typingKeyboardHinted"));
    w.hideBottomPane();
    w.lastToast.clear();
    w.showPianoRollWorkspace(true);
    EXPECT_TRUE(w.lastToast.startsWith(QStringLiteral("No MIDI keyboard?")));
    w.lastToast.clear();
    // Leaves the roll first, so that the next call really opens it again.
    w.showSongWorkspace();
    w.showPianoRollWorkspace(true);
    EXPECT_TRUE(w.lastToast.isEmpty());
    QSettings().remove(QStringLiteral("midi/typingKeyboardHinted"));
}

} // namespace
