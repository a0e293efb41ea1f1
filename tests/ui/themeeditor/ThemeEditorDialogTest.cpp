// The theme editor window with a recording start record: its pages, the
// search, the showing of the list, the edits, lighting, throttled applying
// and saving.
#include "ui/theme/Appearance.h"
#include "ui/theme/BuiltInThemes.h"
#include "ui/themeeditor/ThemeDerive.h"
#include "ui/themeeditor/ThemeEditorDialog.h"

#include <QColorDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace themeeditor;

namespace {

// What the dialog's callbacks were asked to do, in call order. The saves and savedPalettes lists
// grow together, so the same index means the same save.
struct Record
{
    QList<int> levels;
    // Milliseconds on the clock below, noted for level 0 calls alone. The drag test measures the
    // gaps between them.
    QList<qint64> level0At;
    QList<QJsonObject> saves;
    QList<ThemePalette> savedPalettes;
    int undos = 0;
    // The answer the save callback gives. A refused save is still recorded, so a test counting
    // saves counts failed attempts too.
    bool saveOk = true;
    // Handed back through the error pointer. Left empty, it lets a failed save show the dialog's
    // own fallback words.
    QString error;
    QElapsedTimer clock;
};

// Runs a real dialog against the global current palette, with callbacks that record. The callbacks
// capture the fixture and the palette outlives each test, so both are set up and cleared around
// every dialog.
class ThemeEditorWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fillDefaultPalette(currentPalette());
        // A copy, not a reference: the edits change the global palette, and this is what they are
        // compared with and undone to.
        opening = currentPalette();
        theme::currentThemeName() = QStringLiteral("Varazuv Odid");
        rec.clock.start();
    }

    void TearDown() override
    {
        // The dialog goes first, so anything it still does to the global palette while closing is
        // overwritten by the next line.
        editor.reset();
        currentPalette() = opening;
    }

    // Builds the dialog and keeps ownership; the returned pointer dies with the next make() or
    // reset(). Tests that build a second dialog reset first, because the assignment below would
    // otherwise destroy the old one after the new one had been constructed.
    ThemeEditorDialog* make(bool ownCopy = true, QJsonObject block = {})
    {
        ThemeEditorSetup s;
        // Records without touching any colour. When a test sees the current palette change, the
        // dialog itself has written it.
        s.apply = [this](int level) {
            rec.levels << level;
            if (level == 0)
                rec.level0At << rec.clock.elapsed();
        };
        s.save = [this](const QString&, const ThemePalette& p, const QJsonObject& b, QString* error) {
            rec.saves << b;
            rec.savedPalettes << p;
            if (error)
                *error = rec.error;
            return rec.saveOk;
        };
        // Plays the application's part in an undo: the palette and name go back first, then the
        // dialog is told to read them again. The reverse order would make it read the edited look.
        // It reaches the dialog through the fixture's pointer, so it works once make() has
        // returned.
        s.undoAll = [this] {
            ++rec.undos;
            currentPalette() = opening;
            theme::currentThemeName() = QStringLiteral("Varazuv Odid");
            editor->resetToCurrentLook(ThemeEditorSetup {});
        };
        s.reference = opening;
        s.editorBlock = block;
        s.inPlace = ownCopy;
        editor = std::make_unique<ThemeEditorDialog>(nullptr, std::move(s));
        return editor.get();
    }

    // Asks each row's own hidden flag, not whether it is on screen. A child of an unshown window
    // counts as not hidden, so the search can be tested without showing the dialog or opening the
    // list.
    QList<ColourRow*> shownRows() const
    {
        QList<ColourRow*> out;
        for (ColourRow* r : editor->rows)
            if (!r->isHidden())
                out << r;
        return out;
    }

    QStringList shownHeaders() const
    {
        QStringList out;
        for (QLabel* h : editor->headers)
            if (!h->isHidden())
                out << h->text();
        return out;
    }

    // Compares the text of the keys, not their addresses. Gives null when no row has the key.
    ColourRow* row(const char* key) const
    {
        for (ColourRow* r : editor->rows)
            if (qstrcmp(r->key, key) == 0)
                return r;
        return nullptr;
    }

    static void savePicture(QWidget* w, const QString& name)
    {
        theme::applyAppearance(); // the application's look, as the apply callback gives it
        // Lets the repaints and layout work caused by the new look run before the picture is
        // taken.
        QCoreApplication::processEvents();
        // The macro must expand to a string literal, since QStringLiteral accepts nothing else.
        const QString dir = QStringLiteral(MORVELLAN_ARTEFACTS_DIR);
        QDir().mkpath(dir);
        w->grab().save(dir + QLatin1Char('/') + name);
    }

    ThemePalette opening;
    Record rec;
    std::unique_ptr<ThemeEditorDialog> editor;
};

} // namespace

TEST_F(ThemeEditorWindow, opensAtItsSizeWithTheStatusOfItsCopy)
{
    // Not an own copy yet, which is what the status line below has to announce.
    ThemeEditorDialog* e = make(false);
    EXPECT_EQ(e->windowTitle(), QStringLiteral("Edit Theme"));
    EXPECT_EQ(e->size(), QSize(470, 760));
    EXPECT_FALSE(e->isModal());
    EXPECT_EQ(e->statusLabel->text(), QStringLiteral("Your first change makes your own copy"));
    EXPECT_EQ(e->themeName, QStringLiteral("Varazuv Odid"));
    EXPECT_EQ(e->rows.size(), kPaletteRoleCount);
    EXPECT_TRUE(e->listPanel->isHidden());
    // The number in this sentence is the count of roles, so adding a role changes the expected
    // text here and in the hand change test.
    EXPECT_EQ(e->listToggle->summary, QStringLiteral("All 101 colours follow the choices above."));
    e->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(e));
    savePicture(e, QStringLiteral("theme-editor-470x760-dark.png"));

    // The first dialog is destroyed before the second is built, so that two never work on the
    // global palette together.
    editor.reset();
    EXPECT_EQ(make(true)->statusLabel->text(), QStringLiteral("Saves as you go"));
}

TEST_F(ThemeEditorWindow, theSearchMatchesLabelsDescriptionsKeysAndGroups)
{
    make();
    editor->listSearch->setText(QStringLiteral("meter"));
    QStringList keys;
    for (ColourRow* r : shownRows())
        keys << QString::fromLatin1(r->key);
    // The last two keys do not hold the word themselves; such rows can still be found through
    // their label, description or group.
    for (const char* k : {"meterLow", "meterMid", "meterHigh", "trackMeterWell", "meterGhost", "ledActive", "ledGold"})
        EXPECT_TRUE(keys.contains(QLatin1String(k))) << k;
    // The other direction: no row may be shown without a reason. The match is worked out again
    // here, and a row without the word is accepted in group 5 alone.
    for (ColourRow* r : shownRows()) {
        const bool matches = r->label.contains(QStringLiteral("meter"), Qt::CaseInsensitive)
            || r->description.contains(QStringLiteral("meter"), Qt::CaseInsensitive)
            || QString::fromLatin1(r->key).contains(QStringLiteral("meter"), Qt::CaseInsensitive);
        const bool inGroup = editor->rowGroups[editor->rows.indexOf(r)] == 5;
        EXPECT_TRUE(matches || inGroup) << r->key;
    }
    EXPECT_TRUE(shownHeaders().contains(QStringLiteral("Meters and lights")));
    EXPECT_FALSE(shownHeaders().contains(QStringLiteral("Icons")));

    editor->listSearch->setText(QStringLiteral("arrangement"));
    // The word is a group title, so the whole group is listed under its one header. A role added
    // to that group changes the 19.
    EXPECT_EQ(shownRows().size(), 19);
    EXPECT_EQ(shownHeaders(), QStringList {QStringLiteral("Arrangement")});

    editor->listSearch->setText(QStringLiteral("text"));
    // The lists hold pointers, so the comparison below asks for the same rows in the same order,
    // whatever the case of the letters.
    const QList<ColourRow*> lower = shownRows();
    editor->listSearch->setText(QStringLiteral("TEXT"));
    EXPECT_EQ(shownRows(), lower);
    // Without this, two empty results would pass as equal.
    EXPECT_FALSE(lower.isEmpty());

    // Blanks alone count as no search, so every row and all 12 headers return.
    editor->listSearch->setText(QStringLiteral("   "));
    EXPECT_EQ(shownRows().size(), kPaletteRoleCount);
    EXPECT_EQ(shownHeaders().size(), 12);
}

// Opening the list adds 471 to the width, 470 + 471 = 941. Where there is room, the window also
// moves left by 471, so its right edge stays where it was.
TEST_F(ThemeEditorWindow, showingTheListKeepsTheMainPageInPlace)
{
    ThemeEditorDialog* e = make();
    e->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(e));
    const QRect area = e->screen()->availableGeometry();
    // At 600 from the left edge the move fits: 600 - 471 = 129, still inside the screen.
    e->move(area.left() + 600, area.top() + 20);
    // Read back after the move, so the checks start from the position the window really has.
    const int x = e->pos().x();
    e->showList(true);
    EXPECT_EQ(e->width(), 941);
    EXPECT_EQ(e->pos().x(), x - 471);
    EXPECT_TRUE(e->listToggle->open);
    // Opening an open list must not move the window a second time.
    e->showList(true);
    EXPECT_EQ(e->pos().x(), x - 471);
    savePicture(e, QStringLiteral("theme-editor-941x760.png"));
    e->showList(false);
    EXPECT_EQ(e->width(), 470);
    EXPECT_EQ(e->pos().x(), x);

    // Here the move would end at 100 - 471 = -371, off the screen, so the position has to stay.
    e->move(area.left() + 100, area.top() + 20);
    const int near = e->pos().x();
    e->showList(true);
    EXPECT_EQ(e->width(), 941);
    EXPECT_EQ(e->pos().x(), near); // grows to the right
}

TEST_F(ThemeEditorWindow, seedsComeFromTheEditorObjectOrAreInferred)
{
    // No "seeds": inferred from the palette, nothing changed by hand.
    make(true, QJsonObject {{QStringLiteral("handChanged"), QJsonArray {QStringLiteral("panelBg")}}});
    // The expected seeds, inferred with the opening palette in both roles, as the dialog has it as
    // current look and as reference. The block's hand change must be gone as well, since it came
    // without seeds.
    const themederive::Seeds inferred = themederive::inferSeeds(opening, opening);
    EXPECT_EQ(themederive::seedsToJson(editor->seeds), themederive::seedsToJson(inferred));
    EXPECT_TRUE(editor->handChanged.isEmpty());
    editor.reset();

    // Seeds without "tint" are not accepted either.
    make(true, QJsonObject {{QStringLiteral("seeds"), QJsonObject {{QStringLiteral("light"), true}}}});
    // The block said light, but the whole object is refused and the seeds come from the dark
    // opening palette.
    EXPECT_FALSE(editor->seeds.light);
    editor.reset();

    // An unknown role name is ignored and dropped at the next save.
    themederive::Seeds stored;
    stored.tint = 33;
    make(true, QJsonObject {{QStringLiteral("seeds"), themederive::seedsToJson(stored)},
                            {QStringLiteral("handChanged"), QJsonArray {QStringLiteral("panelBg"), QStringLiteral("nope")}}});
    EXPECT_EQ(editor->seeds.tint, 33);
    EXPECT_EQ(editor->handChanged.keys(), QStringList {QStringLiteral("panelBg")});
    EXPECT_TRUE(row("panelBg")->changed);
    EXPECT_EQ(editor->changeCount->text(), QStringLiteral("1 changed"));
    // A save needs a pending change, and a finished drag makes one. The timer is then stopped and
    // save() called directly, which spares the wait and rules out a second, timed save.
    editor->contrastSlider->dragTo(40, true);
    editor->saveTimer.stop();
    editor->save();
    ASSERT_EQ(rec.saves.size(), 1);
    EXPECT_EQ(rec.saves[0].value(QStringLiteral("handChanged")).toArray(), QJsonArray {QStringLiteral("panelBg")});
    EXPECT_TRUE(rec.saves[0].value(QStringLiteral("seeds")).isObject());
}

TEST_F(ThemeEditorWindow, aPresetKeepsTheTrackChoiceAndShowsSelected)
{
    make();
    // Set directly, so that a preset overwriting all the seeds would show as a lost track choice.
    editor->seeds.tracks = 2;
    PresetChip* chip = editor->presetChips[2];
    QTest::mouseClick(chip, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(editor->seeds.tracks, 2);
    EXPECT_EQ(editor->seeds.tint, editor->presetList[2].seeds.tint);
    EXPECT_TRUE(chip->selected);
    EXPECT_FALSE(editor->presetChips[1]->selected);
    // A click is a finished choice and applies at level 2, while a drag in progress applies at
    // level 0.
    EXPECT_EQ(rec.levels.last(), 2);
    EXPECT_TRUE(editor->changed);
    // The words appear as soon as a save is due, before the callback has been called.
    EXPECT_EQ(editor->statusLabel->text(), QStringLiteral("Saving..."));
}

TEST_F(ThemeEditorWindow, aDragAppliesAtMostOncePerFrameAndEndsOnItsLastState)
{
    make();
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    GradientSlider* s = editor->tintSlider;
    QTest::mousePress(s, Qt::LeftButton, {}, QPoint(20, 11));
    QElapsedTimer t;
    t.start();
    int x = 20;
    // Moves about every 3 ms, far more often than a frame, while qWait lets the dialog's timers
    // run. The position follows the time: after 100 ms it is 20 + 50 = 70.
    while (t.elapsed() < 200) {
        x = 20 + int(t.elapsed() / 2) % 200;
        QTest::mouseMove(s, QPoint(x, 11));
        QTest::qWait(3);
    }
    const qint64 lastMove = rec.clock.elapsed();
    // The edited palette as the last move left it. The wait after it gives a held back apply time
    // to arrive.
    const ThemePalette last = editor->editedPalette;
    QTest::qWait(60);
    ASSERT_GE(rec.level0At.size(), 2);
    for (qsizetype i = 1; i < rec.level0At.size(); ++i)
        EXPECT_GE(rec.level0At[i] - rec.level0At[i - 1], 15) << i;
    // The last apply may not be older than one frame before the end, or the final position would
    // have been lost.
    EXPECT_GE(rec.level0At.last(), lastMove - 16);
    EXPECT_EQ(currentPalette().colors, last.colors);
    // Level 2 is kept for the release; while the button is down it must not occur.
    EXPECT_EQ(rec.levels.count(2), 0);
    QTest::mouseRelease(s, Qt::LeftButton, {}, QPoint(x, 11));
    EXPECT_EQ(rec.levels.last(), 2);
}

// The second change starts the half second again. At 600 ms the first change is old enough to save
// but the second is only 300 ms old, so nothing is written; 350 ms later one save covers both.
TEST_F(ThemeEditorWindow, savesHalfASecondAfterTheLastChange)
{
    make();
    editor->brightnessSlider->dragTo(60, true);
    QTest::qWait(300);
    editor->brightnessSlider->dragTo(80, true);
    QTest::qWait(300);
    EXPECT_TRUE(rec.saves.isEmpty());
    QTest::qWait(350);
    ASSERT_EQ(rec.saves.size(), 1);
    EXPECT_TRUE(rec.saves[0].contains(QStringLiteral("seeds")));
    EXPECT_TRUE(rec.saves[0].contains(QStringLiteral("handChanged")));
    EXPECT_FALSE(editor->changed);
    EXPECT_TRUE(editor->statusLabel->text().endsWith(QStringLiteral("</span> Saved")));
    EXPECT_TRUE(editor->setup.inPlace);
}

TEST_F(ThemeEditorWindow, aFailedSaveSaysSoAndTheNextChangeTriesAgain)
{
    make();
    rec.saveOk = false;
    editor->accentHueSlider->dragTo(50, true);
    editor->saveTimer.stop();
    editor->save();
    // The callback failed with an empty error text, so the dialog fills in its own words.
    EXPECT_EQ(editor->statusLabel->text(), QStringLiteral("Not saved: unknown error"));
    // The change stays marked as unsaved, so a later save still has it to write.
    EXPECT_TRUE(editor->changed);
    rec.saveOk = true;
    editor->accentHueSlider->dragTo(70, true);
    editor->saveTimer.stop();
    editor->save();
    // Two calls, the refused one included.
    EXPECT_EQ(rec.saves.size(), 2);
    EXPECT_FALSE(editor->changed);
    // Set by hand for the picture alone, to show the line with a message.
    editor->readLine->text = QStringLiteral("x");
    savePicture(editor.get(), QStringLiteral("theme-editor-warning.png"));
}

// Hovering a row changes its colour in the live palette for a while. The delay lies between the
// 100 ms that must not light it and the 300 ms that must.
TEST_F(ThemeEditorWindow, lightingWaitsForThePointerAndHoldsBackSaving)
{
    make();
    editor->showList(true);
    ColourRow* r = row("gridBar");
    ASSERT_NE(r, nullptr);
    const QColor was = currentPalette()[PaletteRole::gridBar];
    QEnterEvent enter(QPointF(20, 10), QPointF(20, 10), QPointF(20, 10));
    // Sent straight to the row, so the test does not depend on where the real pointer is.
    QCoreApplication::sendEvent(r, &enter);
    QTest::qWait(100);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(r, &leave);
    // Waits until 300 ms after the entry, to show that leaving cancelled the light and did not
    // merely come before it.
    QTest::qWait(200);
    EXPECT_TRUE(editor->litKey.isEmpty());
    EXPECT_EQ(currentPalette()[PaletteRole::gridBar], was);

    QCoreApplication::sendEvent(r, &enter);
    QTest::qWait(300);
    EXPECT_EQ(editor->litKey, QStringLiteral("gridBar"));
    EXPECT_NE(currentPalette()[PaletteRole::gridBar], was);
    EXPECT_TRUE(r->lit);
    EXPECT_EQ(rec.levels.last(), 1);

    // A change while lit waits for the light to go out.
    editor->changed = true;
    editor->save();
    EXPECT_TRUE(rec.saves.isEmpty());
    // The refused save is not dropped: the timer runs again to retry it.
    EXPECT_TRUE(editor->saveTimer.isActive());
    // Cleared so that the check below sees just the one apply caused by the light going out.
    rec.levels.clear();
    // Going out has no delay; colour, flag and key are back when sendEvent returns.
    QCoreApplication::sendEvent(r, &leave);
    EXPECT_TRUE(editor->litKey.isEmpty());
    EXPECT_FALSE(r->lit);
    EXPECT_EQ(currentPalette()[PaletteRole::gridBar], was);
    EXPECT_EQ(rec.levels, QList<int> {1});
    editor->save();
    EXPECT_EQ(rec.saves.size(), 1);
}

TEST_F(ThemeEditorWindow, cancellingTheColourPickerPutsTheRoleBackButStillSaves)
{
    make();
    const QColor was = editor->editedPalette[PaletteRole::panelBg];
    // pickColour() blocks in the picker's own event loop, so the answers must be scheduled before
    // the call and run inside that loop.
    QTimer::singleShot(50, [] {
        auto* picker = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->windowTitle(), QStringLiteral("Panels"));
        // Two colours are tried before cancelling, so the role has to return to its first colour
        // and not to the one before the last.
        picker->setCurrentColor(QColor(200, 10, 10));
        picker->setCurrentColor(QColor(10, 200, 10));
        picker->reject();
    });
    editor->pickColour(*roleByKey(QStringLiteral("panelBg")));
    EXPECT_FALSE(editor->handChanged.contains(QStringLiteral("panelBg")));
    EXPECT_EQ(editor->editedPalette[PaletteRole::panelBg], was);
    // The trial colours counted as a change, so ending the session still saves once; the second
    // finishSession() finds nothing left to write.
    EXPECT_TRUE(editor->changed);
    editor->finishSession();
    editor->finishSession();
    EXPECT_EQ(rec.saves.size(), 1);
}

TEST_F(ThemeEditorWindow, aHandChangeIsPutBackByItsArrow)
{
    make();
    QTimer::singleShot(50, [] {
        auto* picker = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(picker, nullptr);
        picker->setCurrentColor(QColor(1, 2, 3));
        picker->accept();
    });
    editor->pickColour(*roleByKey(QStringLiteral("textMuted")));
    EXPECT_EQ(editor->handChanged.value(QStringLiteral("textMuted")), QColor(1, 2, 3));
    // The two numbers add up to the 101 roles: 100 + 1.
    EXPECT_EQ(editor->listToggle->summary, QStringLiteral("100 follow the choices above. 1 changed by hand."));
    ColourRow* r = row("textMuted");
    EXPECT_TRUE(r->changed);
    // The dialog is not shown in this test, so the row gets a definite size before the arrow's
    // place is asked for.
    r->resize(440, 32);
    QTest::mouseClick(r, Qt::LeftButton, {}, r->arrowRect().center());
    EXPECT_FALSE(editor->handChanged.contains(QStringLiteral("textMuted")));
    EXPECT_FALSE(r->changed);
}

TEST_F(ThemeEditorWindow, undoAllRightAfterAChangeSavesNothingAndGivesTheOpeningLookBack)
{
    make();
    const QString name = editor->themeName;
    editor->rename(QStringLiteral("Another"));
    editor->accentStrengthSlider->dragTo(30, true);
    // Makes sure there is something to undo, or the checks after it would prove nothing.
    EXPECT_NE(currentPalette().colors, opening.colors);
    editor->undoAll();
    EXPECT_EQ(rec.undos, 1);
    // Ending the session would write a pending change, so the empty list shows that undo also
    // dropped the rename and the drag.
    editor->finishSession();
    EXPECT_TRUE(rec.saves.isEmpty());
    EXPECT_EQ(currentPalette().colors, opening.colors);
    EXPECT_EQ(editor->themeName, name);
    EXPECT_TRUE(editor->untouched);
}

TEST_F(ThemeEditorWindow, theLightBackgroundIsPictured)
{
    make();
    editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(editor.get()));
    // Segment 1 is the light one; the click goes through the same path as a user's choice.
    QTest::mouseClick(editor->background, Qt::LeftButton, {}, editor->background->segments[1].center());
    EXPECT_TRUE(editor->seeds.light);
    EXPECT_EQ(editor->background->current, 1);
    EXPECT_EQ(currentPalette().dark, 0);
    savePicture(editor.get(), QStringLiteral("theme-editor-470x760-light.png"));
    // The change above left a timed save waiting, which this test has no use for.
    editor->saveTimer.stop();
}
