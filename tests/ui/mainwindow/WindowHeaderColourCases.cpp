// A colour picked in a track header reaches the window's track colours, the
// timeline and the song map; the patterns bin renames a pattern through its
// sheet (neither is an undo step); a theme refresh restyles headers and map.

#include "AudioLoadRig.h"

#include "model/MarkerState.h"
#include "ui/mainwindow/LeftSidebar.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/PatternClips.h"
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
            edit->selectAll();
            QTest::keyClicks(edit, text);
        }
        if (picture)
            *picture = sheet->grab().toImage();
        QTest::keyClick(edit ? static_cast<QWidget*>(edit) : sheet, cancel ? Qt::Key_Escape : Qt::Key_Return);
    });
}

/** The shown menu's action with the text, null when none. */
QAction* menuAction(const QString& text)
{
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
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(top); menu && menu->isVisible())
            menu->close();
    settle();
}

} // namespace

TEST(WindowHeaderColour, AColourFromTheHeaderPopupRecoloursTheTrackWithoutAnUndoStep)
{
    loadrig::Rig rig;
    MainWindow& w = *rig.w;
    w.resize(1200, 800);
    w.show();
    settle();
    ASSERT_FALSE(w.trackHeaders.isEmpty());
    // A volume lane of the track, whose stripe takes the colour too.
    Automation::Lane volume;
    volume.target.kind = Automation::TrackVolume;
    volume.target.trackIndex = 0;
    volume.parentTrack = 0;
    volume.name = QStringLiteral("Volume");
    const int laneId = w.timeline->addAutomationLane(volume);
    ASSERT_GT(laneId, 0);
    w.syncAutomationHeaders();
    settle();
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
    ASSERT_NE(w.trackColors.value(0), five);

    QTest::mouseClick(header->colorStrip, Qt::LeftButton, {}, QPoint(3, 10));
    TrackColorPopup* popup = shownPopup();
    ASSERT_TRUE(popup);
    QTest::mouseClick(popup, Qt::LeftButton, {}, TrackColorPopup::swatchRect(5).center());
    EXPECT_EQ(w.trackColors.value(0), five);
    EXPECT_EQ(w.timeline->trackColour(0), five);
    EXPECT_EQ(header->colorStrip->color, five);
    EXPECT_EQ(w.timeline->laneForId(laneId)->color, five);
    EXPECT_EQ(stripeStyle(), QStringLiteral("background:%1;border:none;").arg(five.name()));
    EXPECT_NE(w.trackColourRevision(), revision) << "the song map draws anew";
    EXPECT_EQ(w.undoStack->count(), steps);

    // The painted look opens the popup where it was pressed; the same colour changes nothing.
    header->setPaintedLook(true);
    settle();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const quint64 after = w.trackColourRevision();
    const QPoint at = header->partRect(trackhdr::Swatch).center();
    QTest::mouseClick(header, Qt::LeftButton, {}, at);
    popup = shownPopup();
    ASSERT_TRUE(popup);
    QTest::mouseClick(popup, Qt::LeftButton, {}, TrackColorPopup::swatchRect(5).center());
    EXPECT_EQ(w.trackColourRevision(), after);
    w.setTrackColor(0, QColor());
    w.setTrackColor(-1, QColor(Qt::red));
    w.setTrackColor(int(w.trackColors.size()), QColor(Qt::red));
    EXPECT_EQ(w.trackColourRevision(), after) << "invalid colours and tracks are ignored";
    EXPECT_EQ(w.trackColors.value(0), five);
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
        EXPECT_TRUE(entry);
        if (!entry)
            return QString();
        QString title;
        answerSheet(text, cancel, &title, cancel ? nullptr : &sheetPicture);
        entry->trigger();
        closeMenus();
        return title;
    };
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
    for (int r = 0; r < bin->count(); ++r)
        listed = listed || (bin->item(r)->data(Qt::UserRole).toString() == id
                            && bin->item(r)->text() == QStringLiteral("Lead Hook"));
    EXPECT_TRUE(listed);
    EXPECT_EQ(w.undoStack->count(), steps) << "renaming is not recorded for undo";

    rename(QStringLiteral("Other"), true);
    EXPECT_EQ(w.patterns[id].name, QStringLiteral("Lead Hook")) << "cancelled";
    rename(QStringLiteral("   "), false);
    EXPECT_EQ(w.patterns[id].name, QStringLiteral("Lead Hook")) << "blank";
    EXPECT_EQ(w.undoStack->count(), steps);
    // The placement itself stays one undoable step.
    w.undoStack->undo();
    EXPECT_FALSE(patternclips::firstClipOfPattern(w, id));
    w.undoStack->redo();
    EXPECT_TRUE(patternclips::firstClipOfPattern(w, id));
    EXPECT_EQ(w.patterns[id].name, QStringLiteral("Lead Hook"));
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
    const auto position = [](const char* key) {
        for (const LookOption& o : lookOptionTable())
            if (qstrcmp(o.key, key) == 0)
                return std::size_t(o.position);
        return std::size_t(0);
    };
    const std::size_t headers = position("trackHeader.style"), map = position("scrollBar.songMap");
    const LookBlock saved = currentPalette().look;
    w.trackHeaders[0]->setName(QStringLiteral("Drums"));
    for (const int choice : { 1, 0 }) {
        currentPalette().look[headers] = std::uint8_t(choice);
        currentPalette().look[map] = std::uint8_t(choice);
        w.refreshTheme();
        EXPECT_EQ(bar->songMapShown(), choice == 1);
        for (const QPointer<TrackHeaderWidget>& h : w.trackHeaders)
            if (h)
                EXPECT_EQ(h->paintedLook(), choice == 1);
        EXPECT_EQ(w.trackHeaders[0]->displayName(), QStringLiteral("Drums"));
        if (choice == 1) {
            w.setTrackColor(0, markers::paletteColors()[20]);
            patternclips::placeClipAt(w, w.createPattern(QColor(), QString()), 0, 2.0, false);
            settle();
            QDir().mkpath(UI_ARTEFACT_DIR);
            EXPECT_TRUE(w.grab().save(QStringLiteral(UI_ARTEFACT_DIR "/window-painted-headers.png")));
        }
    }
    currentPalette().look = saved;
}
