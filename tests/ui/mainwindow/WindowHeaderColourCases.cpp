// A colour picked in a track header reaches the window's track colours, the
// timeline, the song map and the mixer; the patterns bin renames a pattern
// through its sheet (each one undo step, the window's setters none); a theme
// refresh restyles headers and map.

#include "AudioLoadRig.h"

#include "model/MarkerState.h"
#include "ui/mainwindow/layout/LeftSidebar.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/mixer/InsertChainMap.h"
#include "ui/mixer/MixerStrip.h"
#include "ui/mixer/MixerView.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemePalette.h"
#include "ui/timeline/TimelineScrollExtendBar.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackHeaderList.h"
#include "ui/timeline/TrackColorPopup.h"
#include "ui/timeline/TrackColorStrip.h"
#include "ui/timeline/TrackHeaderWidget.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFrame>
#include <QImage>
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QUndoStack>

namespace {

using loadrig::settle;

/** Answers the next modal sheet: types the text and presses Return, or Escape when cancel. */
void answerSheet(const QString& text, bool cancel, QString* seenTitle, QImage* picture = nullptr, int tries = 500)
{
    // Must be called before the sheet is opened, because opening it blocks the caller. The first
    // try comes at once, later ones 10 ms apart, so a sheet that never shows is given up after
    // about five seconds. The pointers are copied into the timer, so what they point at must live
    // until the sheet is answered.
    QTimer::singleShot(tries == 500 ? 0 : 10, [=] {
        QWidget* sheet = QApplication::activeModalWidget();
        if (!sheet) {
            if (tries > 0)
                answerSheet(text, cancel, seenTitle, picture, tries - 1); // not shown yet
            return;
        }
        if (seenTitle)
            *seenTitle = sheet->windowTitle();
        auto* edit = sheet->findChild<QLineEdit*>();
        if (edit && !cancel) {
            // Selecting everything first makes the typed text replace the old name instead of
            // adding to it.
            edit->selectAll();
            QTest::keyClicks(edit, text);
        }
        // Taken before the key press, which closes the sheet.
        if (picture)
            *picture = sheet->grab().toImage();
        // A sheet without a line edit gets the key itself.
        QTest::keyClick(edit ? static_cast<QWidget*>(edit) : sheet, cancel ? Qt::Key_Escape : Qt::Key_Return);
    });
}

/** The shown menu's action with the text, null when none. */
QAction* menuAction(const QString& text)
{
    // Hidden menus are passed over, since they can stay among the top-level widgets after use.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(top); menu && menu->isVisible())
            for (QAction* a : menu->actions())
                if (a->text() == text)
                    return a;
    return nullptr;
}

/** The colour popup on screen, null when none. */
TrackColorPopup* shownPopup()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* popup = qobject_cast<TrackColorPopup*>(top); popup && popup->isVisible())
            return popup;
    return nullptr;
}

void closeMenus()
{
    // Settles afterwards, so a closed menu is dealt with before the next one is searched for.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(top); menu && menu->isVisible())
            menu->close();
    settle();
}

} // namespace

TEST(WindowHeaderColour, AColourFromTheHeaderPopupRecoloursTheTrackAsOneUndoStep)
{
    loadrig::Rig rig;
    MainWindow& w = *rig.w;
    w.resize(1200, 800);
    w.show();
    settle();
    ASSERT_FALSE(w.trackHeaders.isEmpty());
    // A volume lane of the track, whose stripe takes the colour too.
    Automation::Lane volume;
    // Target and parent both name track 0, which ties the lane to the colour of that track.
    volume.target.kind = Automation::TrackVolume;
    volume.target.trackIndex = 0;
    volume.parentTrack = 0;
    volume.name = QStringLiteral("Volume");
    const int laneId = w.timeline->addAutomationLane(volume);
    ASSERT_GT(laneId, 0);
    // The lane was added on the timeline directly, so the header rows have to be brought in line
    // before a stripe can be found.
    w.syncAutomationHeaders();
    settle();
    // Searches the row at each call instead of keeping a pointer, so it also holds if the rows are
    // rebuilt. The fallback text can't be mistaken for a style.
    const auto stripeStyle = [&w, laneId] {
        for (QWidget* row : w.trackHeaderList->findChildren<QWidget*>(QStringLiteral("AutomationLaneRow")))
            if (row->property("laneId").toInt() == laneId)
                if (auto* stripe = row->findChild<QFrame*>(QStringLiteral("AutomationLaneStripe")))
                    return stripe->styleSheet();
        return QStringLiteral("no stripe");
    };
    ASSERT_NE(stripeStyle(), QStringLiteral("no stripe"));
    TrackHeaderWidget* header = w.trackHeaders[0];
    ASSERT_TRUE(header && header->colorStrip);
    const int steps = w.undoStack->count();
    const quint64 revision = w.trackColourRevision();
    const QColor five = markers::paletteColors()[5];
    const QColor before = w.trackColors.value(0);
    const QColor laneBefore = w.timeline->laneForId(laneId)->color;
    const QString stripeBefore = stripeStyle();
    // If the track already had this colour, the pick would change nothing and the checks below
    // would prove nothing.
    ASSERT_NE(before, five);

    QTest::mouseClick(header->colorStrip, Qt::LeftButton, {}, QPoint(3, 10));
    TrackColorPopup* popup = shownPopup();
    ASSERT_TRUE(popup);
    // The popup does not block, so the test can click its swatch directly. Swatch 5 has to match
    // entry 5 of the palette.
    QTest::mouseClick(popup, Qt::LeftButton, {}, TrackColorPopup::swatchRect(5).center());
    EXPECT_EQ(w.trackColors.value(0), five);
    EXPECT_EQ(w.timeline->trackColour(0), five);
    EXPECT_EQ(header->colorStrip->color, five);
    EXPECT_EQ(w.timeline->laneForId(laneId)->color, five);
    EXPECT_EQ(stripeStyle(), QStringLiteral("background:%1;border:none;").arg(five.name()));
    EXPECT_NE(w.trackColourRevision(), revision) << "the song map draws anew";
    // One pick changes track, strip, lane and stripe, yet must leave a single step, or one undo
    // would restore only part of it.
    ASSERT_EQ(w.undoStack->count(), steps + 1);
    EXPECT_EQ(w.undoStack->text(steps), QStringLiteral("Recolor Track"));

    // Undo gives the track (and its lane) the colours it had, redo the picked one.
    w.undoStack->undo();
    EXPECT_EQ(w.trackColors.value(0), before);
    EXPECT_EQ(w.timeline->trackColour(0), before);
    EXPECT_EQ(header->colorStrip->color, before);
    EXPECT_EQ(w.timeline->laneForId(laneId)->color, laneBefore);
    EXPECT_EQ(stripeStyle(), stripeBefore);
    // The revision returns to its old value with the old colours, so it can't be treated as a
    // counter that only goes up.
    EXPECT_EQ(w.trackColourRevision(), revision);
    w.undoStack->redo();
    EXPECT_EQ(w.trackColors.value(0), five);
    EXPECT_EQ(w.timeline->trackColour(0), five);
    EXPECT_EQ(header->colorStrip->color, five);
    EXPECT_EQ(w.timeline->laneForId(laneId)->color, five);
    EXPECT_EQ(stripeStyle(), QStringLiteral("background:%1;border:none;").arg(five.name()));
    EXPECT_EQ(w.undoStack->count(), steps + 1);

    // The painted look opens the popup where it was pressed; the same colour changes nothing.
    header->setPaintedLook(true);
    settle();
    // Objects released with deleteLater are removed now, so that nothing of the first popup is
    // left when the next one is looked for.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const quint64 after = w.trackColourRevision();
    // In the painted look the header draws its swatch itself, so the click goes to the header at
    // the swatch's place and not to the strip widget.
    const QPoint at = header->partRect(trackhdr::Swatch).center();
    QTest::mouseClick(header, Qt::LeftButton, {}, at);
    popup = shownPopup();
    ASSERT_TRUE(popup);
    QTest::mouseClick(popup, Qt::LeftButton, {}, TrackColorPopup::swatchRect(5).center());
    EXPECT_EQ(w.trackColourRevision(), after);
    EXPECT_EQ(w.undoStack->count(), steps + 1) << "the same colour is no step";
    // A second pick from the painted look: its own step, undone back to the first pick.
    QTest::mouseClick(header, Qt::LeftButton, {}, at);
    popup = shownPopup();
    ASSERT_TRUE(popup);
    const QColor nine = markers::paletteColors()[9];
    QTest::mouseClick(popup, Qt::LeftButton, {}, TrackColorPopup::swatchRect(9).center());
    EXPECT_EQ(w.trackColors.value(0), nine);
    EXPECT_EQ(w.undoStack->count(), steps + 2);
    // Goes back to colour 5, not to the colour from before the test: the two picks are separate
    // steps, with the ignored one leaving no trace between them.
    w.undoStack->undo();
    EXPECT_EQ(w.trackColors.value(0), five);
    EXPECT_EQ(w.timeline->laneForId(laneId)->color, five);
    // The window's setter, as automatic colouring calls it, records nothing.
    w.setTrackColor(1, nine);
    EXPECT_EQ(w.trackColors.value(1), nine);
    EXPECT_EQ(w.undoStack->count(), steps + 2);
    const quint64 plain = w.trackColourRevision();
    // Three calls that must do nothing: an invalid colour, an index below the range, and one just
    // past the end, where size() is the first index not in use.
    w.setTrackColor(0, QColor());
    w.setTrackColor(-1, QColor(Qt::red));
    w.setTrackColor(int(w.trackColors.size()), QColor(Qt::red));
    EXPECT_EQ(w.trackColourRevision(), plain) << "invalid colours and tracks are ignored";
    EXPECT_EQ(w.trackColors.value(0), five);
}

TEST(WindowHeaderColour, TheMixerStripsAndInsertMapTakeTheTrackColour)
{
    loadrig::Rig rig;
    MainWindow& w = *rig.w;
    w.resize(1400, 900);
    w.show();
    w.openMixer(0);
    settle();
    MixerView* mixer = w.mixerViewWidget;
    ASSERT_TRUE(mixer && mixer->trackColourHook) << "the window installs the provider";
    // The inspector's chain map follows the selected strip, so track 1 is selected before its
    // colour is checked there.
    mixer->selectStrip(1);
    settle();
    // The master is left out, so a match on the track id can only be a track's own strip.
    const auto stripOf = [mixer](int track) -> MixerStrip* {
        for (MixerStrip* s : mixer->findChildren<MixerStrip*>())
            if (s->stripRecord() && !s->stripRecord()->isMaster && s->stripRecord()->trackId == track)
                return s;
        return nullptr;
    };
    MixerStrip* strip = stripOf(1);
    ASSERT_TRUE(strip && strip->isVisible());
    const QColor colour = markers::paletteColors()[12];
    // Pixels of the strip within a small distance of the colour.
    const auto tinted = [&colour](const QImage& picture) {
        // Adds up the differences of the three channels and counts the pixel when the sum is below
        // 30: 9 off in each gives 27 and counts, 10 off in each gives 30 and does not.
        int n = 0;
        const QImage img = picture.convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const QColor p = img.pixelColor(x, y);
                n += std::abs(p.red() - colour.red()) + std::abs(p.green() - colour.green())
                             + std::abs(p.blue() - colour.blue()) < 30;
            }
        return n;
    };
    // The picture before the pick is the yardstick, as some pixels may resemble the colour anyway.
    const QImage plain = strip->grab().toImage();
    const int steps = w.undoStack->count();

    TrackHeaderWidget* header = w.trackHeaders.value(1);
    ASSERT_TRUE(header && header->colorStrip);
    QTest::mouseClick(header->colorStrip, Qt::LeftButton, {}, QPoint(3, 10));
    TrackColorPopup* popup = shownPopup();
    ASSERT_TRUE(popup);
    QTest::mouseClick(popup, Qt::LeftButton, {}, TrackColorPopup::swatchRect(12).center());
    settle();
    EXPECT_EQ(mixer->trackColourHook(1), colour);
    // The strip has its own hook; when it is unset an invalid colour takes its place, so the check
    // fails instead of calling an empty function.
    EXPECT_EQ(strip->trackColourHook ? strip->trackColourHook(1) : QColor(), colour);
    const QImage painted = strip->grab().toImage();
    QDir().mkpath(UI_ARTEFACT_DIR);
    EXPECT_TRUE(painted.save(QStringLiteral(UI_ARTEFACT_DIR "/mixer-strip-track-colour.png")));
    // A margin of 20 pixels keeps stray matches from passing as the coloured bar.
    EXPECT_GT(tinted(painted), tinted(plain) + 20) << "the strip's bar shows the colour";
    InsertChainMap* map = mixer->inspector.chainMap;
    ASSERT_TRUE(map);
    EXPECT_EQ(map->colour, colour);
    EXPECT_EQ(w.undoStack->count(), steps + 1);

    w.undoStack->undo();
    settle();
    // A track without a colour of its own answers with an invalid one, and the map then falls back
    // to the accent.
    EXPECT_FALSE(mixer->trackColourHook(1).isValid());
    EXPECT_LE(tinted(strip->grab().toImage()), tinted(plain));
    EXPECT_EQ(map->colour, currentPalette()[PaletteRole::accent]) << "back to the accent";
    w.undoStack->redo();
    settle();
    EXPECT_EQ(mixer->trackColourHook(1), colour);
    EXPECT_EQ(map->colour, colour);
}

TEST(WindowHeaderColour, ThePatternsBinRenamesAPatternThroughItsSheet)
{
    loadrig::Rig rig;
    MainWindow& w = *rig.w;
    w.resize(1200, 800);
    w.show();
    settle();
    const QString id = w.createPattern(QColor(), QString());
    ASSERT_FALSE(id.isEmpty());
    // Placed before the steps are counted, so the placement lies just below the rename on the undo
    // stack; the end of the test depends on that order.
    morvellan::ClipData* placed = patternclips::placeClipAt(w, id, 0, 0.0, false);
    ASSERT_TRUE(placed);
    w.refreshPatternBin();
    ASSERT_TRUE(w.leftSidebar && w.leftSidebar->patternMenu);
    const QString before = w.patterns[id].name;
    ASSERT_FALSE(before.isEmpty());
    const int steps = w.undoStack->count();

    QImage sheetPicture;
    const auto rename = [&](const QString& text, bool cancel) {
        w.leftSidebar->patternMenu(id, w.mapToGlobal(QPoint(100, 100)));
        settle();
        QAction* entry = menuAction(QStringLiteral("Rename..."));
        // ASSERT can't be used in a lambda that returns a value, so the failure is recorded and an
        // empty title returned.
        EXPECT_TRUE(entry);
        if (!entry)
            return QString();
        QString title;
        // Arranged before the trigger, which blocks while the sheet is open. The title is a local,
        // and it is still alive then because the sheet is answered inside that call.
        answerSheet(text, cancel, &title, cancel ? nullptr : &sheetPicture);
        entry->trigger();
        closeMenus();
        return title;
    };
    // The blanks around the typed name are cut off.
    EXPECT_EQ(rename(QStringLiteral("  Lead Hook "), false), QStringLiteral("Rename Pattern"));
    EXPECT_EQ(w.patterns[id].name, QStringLiteral("Lead Hook"));
    ASSERT_FALSE(sheetPicture.isNull());
    QDir().mkpath(UI_ARTEFACT_DIR);
    EXPECT_TRUE(sheetPicture.save(QStringLiteral(UI_ARTEFACT_DIR "/rename-pattern-sheet.png")));
    EXPECT_EQ(placed->name, QStringLiteral("Lead Hook")) << "placements named as before follow";
    EXPECT_EQ(w.statusText, QStringLiteral("Renamed pattern to \"Lead Hook\""));
    QListWidget* bin = w.leftSidebar->patternList;
    ASSERT_TRUE(bin);
    bool listed = false;
    // Id and text must match on the same row, so another pattern with that name would not do.
    for (int r = 0; r < bin->count(); ++r)
        listed = listed || (bin->item(r)->data(Qt::UserRole).toString() == id
                            && bin->item(r)->text() == QStringLiteral("Lead Hook"));
    EXPECT_TRUE(listed);
    ASSERT_EQ(w.undoStack->count(), steps + 1);
    EXPECT_EQ(w.undoStack->text(steps), QStringLiteral("Rename Pattern"));

    // Three renames that must leave no step: a cancelled one, one of blanks only, and one to the
    // name it already has.
    rename(QStringLiteral("Other"), true);
    EXPECT_EQ(w.patterns[id].name, QStringLiteral("Lead Hook")) << "cancelled";
    rename(QStringLiteral("   "), false);
    EXPECT_EQ(w.patterns[id].name, QStringLiteral("Lead Hook")) << "blank";
    rename(QStringLiteral("Lead Hook"), false);
    EXPECT_EQ(w.undoStack->count(), steps + 1) << "no change, no step";

    // Undone past the placement and redone, the names come back in their order.
    const auto placedName = [&w, &id] {
        morvellan::ClipData* c = patternclips::firstClipOfPattern(w, id);
        return c ? c->name : QStringLiteral("no placement");
    };
    w.undoStack->undo();
    EXPECT_EQ(w.patterns[id].name, before);
    EXPECT_EQ(placedName(), before);
    // Reaches below the rename and removes the placement.
    w.undoStack->undo();
    EXPECT_FALSE(patternclips::firstClipOfPattern(w, id));
    w.undoStack->redo();
    EXPECT_EQ(placedName(), before);
    EXPECT_EQ(w.patterns[id].name, before);
    // The rename has to find the clip that the redo just put back, not the one it changed the
    // first time.
    w.undoStack->redo();
    EXPECT_EQ(placedName(), QStringLiteral("Lead Hook"));
    EXPECT_EQ(w.patterns[id].name, QStringLiteral("Lead Hook"));
    // The window's setter records nothing.
    w.renamePattern(id, QStringLiteral("Plain"));
    EXPECT_EQ(placedName(), QStringLiteral("Plain"));
    EXPECT_EQ(w.undoStack->count(), steps + 1);
}

TEST(WindowHeaderColour, AThemeRefreshGivesTheHeadersAndTheSongMapTheLookOfTheTheme)
{
    loadrig::Rig rig;
    MainWindow& w = *rig.w;
    w.resize(1200, 800);
    w.show();
    settle();
    auto* bar = qobject_cast<TimelineScrollExtendBar*>(w.scrollExtendBar);
    ASSERT_TRUE(bar);
    ASSERT_FALSE(w.trackHeaders.isEmpty() || !w.trackHeaders[0]);
    // Finds an option's place in the look block by its key. An unknown key gives 0, the place of
    // another option, so the keys must match the table.
    const auto position = [](const char* key) {
        for (const LookOption& o : lookOptionTable())
            if (qstrcmp(o.key, key) == 0)
                return std::size_t(o.position);
        return std::size_t(0);
    };
    const std::size_t headers = position("trackHeader.style"), map = position("scrollBar.songMap");
    // The palette is shared by the whole process, so the look is kept here and put back at the
    // end. No ASSERT may come between, as it would leave the test before the look is restored.
    const LookBlock saved = currentPalette().look;
    w.trackHeaders[0]->setName(QStringLiteral("Drums"));
    // Turns the painted look on and then off, so a refresh is shown to work in both directions.
    for (const int choice : { 1, 0 }) {
        currentPalette().look[headers] = std::uint8_t(choice);
        currentPalette().look[map] = std::uint8_t(choice);
        w.refreshTheme();
        EXPECT_EQ(bar->songMapShown(), choice == 1);
        // The list holds guarded pointers, which turn null when a header is deleted; those are
        // skipped.
        for (const QPointer<TrackHeaderWidget>& h : w.trackHeaders)
            if (h)
                EXPECT_EQ(h->paintedLook(), choice == 1);
        // The name was set on the widget itself and has to survive the restyling.
        EXPECT_EQ(w.trackHeaders[0]->displayName(), QStringLiteral("Drums"));
        if (choice == 1) {
            // A strong colour and a clip give the saved picture something to show in headers and
            // map.
            w.setTrackColor(0, markers::paletteColors()[20]);
            patternclips::placeClipAt(w, w.createPattern(QColor(), QString()), 0, 2.0, false);
            settle();
            QDir().mkpath(UI_ARTEFACT_DIR);
            EXPECT_TRUE(w.grab().save(QStringLiteral(UI_ARTEFACT_DIR "/window-painted-headers.png")));
        }
    }
    currentPalette().look = saved;
}
