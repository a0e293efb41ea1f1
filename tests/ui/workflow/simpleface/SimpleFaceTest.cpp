#include "ui/mainwindow/MainWindow.h"

#include "app/core/WorkflowState.h"
#include "ui/workflow/simpleface/SimpleFaceButtons.h"
#include "ui/workflow/simpleface/TutorialGuide.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QUndoStack>

namespace {

QString artefact(const QString& name)
{
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    return QStringLiteral(UI_ARTEFACT_DIR "/") + name;
}

TEST(SimpleFaceButtons, WidthsFollowTextIconAndDot)
{
    simpleface::PillButton pill;
    pill.setTextMuted(QStringLiteral("Add Track"), false);
    const int plain = pill.sizeHint().width();
    pill.icon = QStringLiteral("ui.add");
    EXPECT_EQ(pill.sizeHint().width(), plain + 22);
    const int width = pill.width();
    pill.setTextMuted(QStringLiteral("Add Track"), false);
    EXPECT_EQ(pill.width(), width);

    EXPECT_EQ(simpleface::SongButton::widthFor(QString(500, QLatin1Char('W')), QString(), false), 358);
    const int saved = simpleface::SongButton::widthFor(QStringLiteral("a"), QStringLiteral("Not saved yet"), false);
    EXPECT_EQ(simpleface::SongButton::widthFor(QStringLiteral("a"), QStringLiteral("Not saved yet"), true), saved + 12);
}

TEST(SimpleFaceButtons, EveryStatePaints)
{
    QWidget sheet;
    sheet.resize(520, 200);
    sheet.setStyleSheet(QStringLiteral("background:#1b1f24;"));
    auto* accent = new simpleface::AccentButton(&sheet);
    accent->setText(QStringLiteral("Export"));
    accent->setGeometry(QRect(QPoint(10, 10), accent->sizeHint()));
    auto* accentDown = new simpleface::AccentButton(&sheet);
    accentDown->setText(QStringLiteral("Export"));
    accentDown->setDown(true);
    accentDown->setGeometry(QRect(QPoint(120, 10), accentDown->sizeHint()));
    auto* key = new simpleface::PillButton(&sheet);
    key->setTextMuted(QStringLiteral("Key?"), true);
    key->move(10, 60);
    auto* keySet = new simpleface::PillButton(&sheet);
    keySet->setTextMuted(QStringLiteral("C major"), false);
    keySet->move(100, 60);
    auto* add = new simpleface::PillButton(&sheet);
    add->icon = QStringLiteral("ui.add");
    add->setTextMuted(QStringLiteral("Add Track"), false);
    add->setDown(true);
    add->move(220, 60);
    auto* song = new simpleface::SongButton(&sheet);
    song->title = QStringLiteral("Untitled");
    song->caption = QStringLiteral("Not saved yet");
    song->unsaved = true;
    song->setGeometry(10, 110, song->sizeHint().width(), 48);
    auto* songSaved = new simpleface::SongButton(&sheet);
    songSaved->title = QStringLiteral("A long song title that will not fit in the button at all, not even close to it");
    songSaved->caption = QStringLiteral("Saved just now");
    songSaved->setGeometry(200, 110, songSaved->sizeHint().width(), 48);
    EXPECT_EQ(songSaved->width(), 358);
    EXPECT_TRUE(sheet.grab().save(artefact(QStringLiteral("simple-buttons.png"))));
}

struct Dump {
    QMap<QString, QString> rows;
    bool operator==(const Dump&) const = default;
};

Dump dumpWindow(MainWindow& w)
{
    Dump d;
    for (QWidget* c : w.findChildren<QWidget*>())
        if (!c->objectName().isEmpty() && !c->objectName().startsWith(QLatin1String("Simple"))
            && c != w.simpleUndoRedo
            && !(w.pianoRollDock && (c == w.pianoRollDock || w.pianoRollDock->isAncestorOf(c)))
            && !c->objectName().startsWith(QLatin1String("qt_")))
            d.rows[c->objectName()] += QStringLiteral("%1 ").arg(c->isVisibleTo(&w));
    if (w.workspaceSplitter)
        for (int s : w.workspaceSplitter->sizes())
            d.rows[QStringLiteral("splitter")] += QString::number(s) + QLatin1Char(' ');
    return d;
}

class SimpleFaceWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window.activeWorkflow = [this] { return flow; };
        window.resize(1280, 800);
        window.show();
        QTest::qWait(50);
    }
    int flow = 0;
    MainWindow window;
};

TEST_F(SimpleFaceWindow, ApplyThenRemoveRestoresTheWindow)
{
    window.reapplyHeaderLayout();
    QTest::qWait(20);
    window.resize(1920, 1080);
    QTest::qWait(50);
    const QRect geometry = window.geometry();
    const Dump before = dumpWindow(window);
    const bool browserBefore = window.simpleBrowserShown();
    QLabel* title = window.findChild<QLabel*>(QStringLiteral("TrackHeadersTitle"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text(), QStringLiteral("Master"));

    flow = 2;
    window.applySimpleFace(false);
    QTest::qWait(80);
    EXPECT_TRUE(window.simpleFaceOn);
    EXPECT_TRUE(window.simpleBrowserShown());
    EXPECT_TRUE(title->text().isEmpty());
    ASSERT_TRUE(window.simpleAddTrackPill);
    EXPECT_TRUE(window.simpleAddTrackPill->isVisibleTo(&window));
    EXPECT_FALSE(window.addTrackButton && window.addTrackButton->isVisibleTo(&window));
    ASSERT_TRUE(window.simpleSongButton && window.simpleKeyPill);
    EXPECT_EQ(window.simpleSongButton->caption, QStringLiteral("Not saved yet"));
    EXPECT_EQ(window.simpleKeyPill->text(), QStringLiteral("Key?"));
    EXPECT_TRUE(window.simpleKeyPill->muted);
    window.songKeyRoot = 0;
    window.songKeyMode = 1;
    window.refreshKeyLabel();
    EXPECT_FALSE(window.simpleKeyPill->muted);
    EXPECT_FALSE(window.simpleKeyPill->text().isEmpty());
    EXPECT_TRUE(window.grab().save(artefact(QStringLiteral("simple-face-empty-1920.png"))));
    window.resize(1280, 800);
    QTest::qWait(50);
    EXPECT_TRUE(window.grab().save(artefact(QStringLiteral("simple-face-empty.png"))));
    window.resize(1920, 1080);
    QTest::qWait(50);

    flow = 0;
    window.applySimpleFace(false);
    QTest::qWait(400);
    EXPECT_FALSE(window.simpleFaceOn);
    EXPECT_EQ(title->text(), QStringLiteral("Master"));
    EXPECT_FALSE(window.simpleAddTrackPill->isVisibleTo(&window));
    EXPECT_EQ(window.simpleBrowserShown(), browserBefore);
    EXPECT_EQ(window.geometry(), geometry);
    const Dump after = dumpWindow(window);
    for (auto it = before.rows.begin(); it != before.rows.end(); ++it)
        EXPECT_EQ(after.rows.value(it.key()).toStdString(), it.value().toStdString()) << it.key().toStdString();
    EXPECT_TRUE(window.grab().save(artefact(QStringLiteral("after-simple-face.png"))));
}

TEST_F(SimpleFaceWindow, AddTrackPillAddsAnUndoableTrack)
{
    flow = 2;
    window.applySimpleFace(false);
    QTest::qWait(50);
    ASSERT_TRUE(window.simpleAddTrackPill);
    // The pill adds a track; undo takes it away.
    const int tracks = window.trackCount();
    QTest::mouseClick(window.simpleAddTrackPill, Qt::LeftButton);
    EXPECT_EQ(window.trackCount(), tracks + 1);
    window.undoStack->undo();
    QTest::qWait(20);
    EXPECT_EQ(window.undoStack->undoText(), QString());
    EXPECT_EQ(window.undoStack->redoText(), QStringLiteral("Add Track"));

}

TEST_F(SimpleFaceWindow, TutorialStepsFollowTheWorkflow)
{
    for (const auto& [workflowNumber, count] : { std::pair { 0, 7 }, std::pair { 1, 6 }, std::pair { 2, 6 } }) {
        flow = workflowNumber;
        window.showFirstSoundTutorial();
        ASSERT_TRUE(window.tutorialGuide);
        TutorialGuide* guide = window.tutorialGuide;
        EXPECT_EQ(guide->steps.size(), count);
        EXPECT_FALSE(guide->backButton->isEnabled());
        if (workflowNumber == 1)
            EXPECT_TRUE(guide->grab().save(artefact(QStringLiteral("tutorial-first-linear.png"))));
        guide->showStep(count - 1);
        EXPECT_EQ(guide->nextButton->text(), QStringLiteral("Done"));
        if (workflowNumber == 0)
            EXPECT_TRUE(window.grab().save(artefact(QStringLiteral("tutorial-last-default.png"))));
        guide->nextButton->click();
        EXPECT_FALSE(guide->isVisible());
    }
}

TEST_F(SimpleFaceWindow, ResizeBurstRepositionsOnce)
{
    window.showFirstSoundTutorial();
    TutorialGuide* guide = window.tutorialGuide;
    ASSERT_TRUE(guide && guide->isVisible());
    const int before = guide->repositionCount;
    for (int i = 0; i < 5; ++i)
        window.resize(1200 + i * 10, 800);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(guide->repositionCount, before + 1);
    guide->finish();
}

} // namespace
