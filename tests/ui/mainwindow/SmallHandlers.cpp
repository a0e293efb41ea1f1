// The plug-in output target hand-over, the clip menu's unlink handler, the
// track header list's sideways pin, the attachment bar's Remove and the end
// of the window's toast fade.
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/plugins/PluginOutputTargets.h"

#include "engine/graph/PluginBackend.h"
#include "support/TestSandbox.h"
#include "ui/browser/library/AttachmentBar.h"
#include "ui/theme/UiPrefs.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/ClipMenu.h"
#include "ui/timeline/TrackHeaderList.h"
#include "ui/timeline/TimelineView.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

#include <vector>

using morvellan::ClipData;

namespace {

// Checks small window handlers by calling them or by acting on their widgets, then reading the
// state they leave. Output targets go through the window's helper and are read back from the
// engine. Unlinking is tried on clips with and without an item on the timeline. The header list,
// the attachment bar and the toast are shown, so scrolling, clicking and fading run as in use. The
// engine's route and the animation preference outlive a test, so the tests that change them put
// them back.
QList<int> routed(std::int32_t id)
{
    // There is room for 31 targets; n is how many were filled in, so the slots past it are not
    // read.
    std::int32_t buffer[31];
    const int n = engine::pluginOutputTargets(id, buffer, 31);
    return QList<int>(buffer, buffer + n);
}

// Builds count targets whose last unassignedTail entries are -1. The others count up from 0 and
// wrap at 100, so series(40, 10) holds 0 to 29 and then ten times -1.
QList<int> series(int count, int unassignedTail)
{
    QList<int> out;
    for (int i = 0; i < count; ++i)
        out.append(i < count - unassignedTail ? i % 100 : -1);
    return out;
}

} // namespace

TEST(PluginOutputTargets, trailingUnassignedDroppedAndCut)
{
    struct Case {
        const char* what;
        QList<int> sent;
        QList<int> reaches;
    };
    // With 40 assigned targets only 0 to 30 come back; with the last ten unassigned, 0 to 29 come
    // back, which fits in 31. A -1 between two assigned targets must stay, or the 5 in { 3, -1, 5
    // } would move from output 2 to output 1.
    const Case cases[] = {
        { "only unassigned", { -1, -5, -1 }, {} },
        { "empty", {}, {} },
        { "unassigned tail dropped", { 3, -1, -1 }, { 3 } },
        { "unassigned inside kept", { 3, -1, 5 }, { 3, -1, 5 } },
        { "40 with the last assigned", series(40, 0), series(31, 0) },
        { "40 with the last 10 unassigned", series(40, 10), series(30, 0) },
    };
    for (const Case& c : cases) {
        // A stale route first, so an empty hand-over must clear it.
        engine::setPluginOutputRoutes(7101, std::vector<std::int32_t>{ 9, 9 }.data(), 2);
        sendPluginOutputTargets(7101, c.sent);
        EXPECT_EQ(routed(7101), c.reaches) << c.what;
    }
    // The route is kept by the engine under its id and not by an object of this test, so it is
    // cleared here.
    engine::setPluginOutputRoutes(7101, nullptr, 0);
}

namespace {

class UnlinkClip : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view = w.timeline.data();
        ASSERT_TRUE(view);
        w.undoStack->clear();
        w.dirty = false;
    }

    // Adds a two-second audio clip at second 1 of track 0, with the four link fields filled in
    // when rendered is true. The local ClipData ends with this call, so callers work on
    // item->clip. The result can be null, which callers must check before using it.
    ClipItem* addClip(bool rendered)
    {
        ClipData clip;
        clip.kind = QStringLiteral("audio");
        clip.name = QStringLiteral("Bounce");
        clip.trackIndex = 0;
        clip.timelinePositionSeconds = 1.0;
        clip.clipLengthSeconds = 2.0;
        if (rendered) {
            clip.bounceOfPattern = QStringLiteral("pattern_2");
            clip.bounceHash = QStringLiteral("a1b2");
            clip.bounceNeeds = { QStringLiteral("plugin:Synth") };
            clip.rebuildFlag = true;
        }
        ClipItem* item = view->createClipFromData(clip, false);
        if (item)
            item->patternChanged = rendered;
        return item;
    }

    // Covers only the fields of the clip. The patternChanged mark sits on the item and is checked
    // separately, since a loose clip has no item.
    static void expectPlain(const ClipData& c)
    {
        EXPECT_TRUE(c.bounceOfPattern.isEmpty());
        EXPECT_TRUE(c.bounceHash.isEmpty());
        EXPECT_TRUE(c.bounceNeeds.isEmpty());
        EXPECT_FALSE(c.rebuildFlag);
    }

    MainWindow w;
    // A second pointer to the timeline, so that a test can set w.timeline to null and put it back
    // afterwards.
    TimelineView* view = nullptr;
};

} // namespace

TEST_F(UnlinkClip, clearsTheLinkAndMarksTheProjectChanged)
{
    // Both kinds go through the same checks: a clip without a link has nothing to forget, yet
    // unlinking it still marks the project changed.
    for (const bool rendered : { true, false }) {
        ClipItem* item = addClip(rendered);
        ASSERT_TRUE(item && item->clip);
        ASSERT_EQ(item->clip->bounceOfPattern.isEmpty(), !rendered);
        ASSERT_EQ(item->clip->rebuildFlag, rendered);
        // Cleared after the clip is added, so the check below sees only what the unlinking did.
        // The undo count is taken here for the same reason.
        w.dirty = false;
        const int steps = w.undoStack->count();
        w.unlinkClipFromPattern(item->clip);
        expectPlain(*item->clip);
        EXPECT_FALSE(item->patternChanged) << rendered;
        EXPECT_TRUE(w.dirty) << rendered;
        // Forgetting the link records no undo step.
        EXPECT_EQ(w.undoStack->count(), steps) << rendered;
    }
}

TEST_F(UnlinkClip, theWindowsClipMenuUnlinksThroughTheWindow)
{
    ClipItem* item = addClip(true);
    ASSERT_TRUE(item && item->clip);
    // Goes through the interface the clip menu uses, so the connection from unlinkBounce to the
    // window is tested as well as the handler itself.
    ClipMenuWindow* calls = clipMenuWindowFor(&w);
    ASSERT_NE(calls, nullptr);
    calls->unlinkBounce(item->clip);
    expectPlain(*item->clip);
    EXPECT_FALSE(item->patternChanged);
    EXPECT_TRUE(w.dirty);
}

TEST_F(UnlinkClip, clipWithoutItemAndMissingPieces)
{
    ClipData loose;
    loose.id = 987654;
    loose.bounceOfPattern = QStringLiteral("pattern_9");
    loose.bounceHash = QStringLiteral("ff");
    loose.bounceNeeds = { QStringLiteral("x") };
    loose.rebuildFlag = true;
    // The case is only meaningful if the timeline has no item for this id. The link fields must be
    // cleared all the same.
    ASSERT_EQ(view->clipItemForId(loose.id), nullptr);
    w.unlinkClipFromPattern(&loose);
    expectPlain(loose);
    EXPECT_TRUE(w.dirty);

    w.dirty = false;
    w.unlinkClipFromPattern(nullptr);
    EXPECT_FALSE(w.dirty);

    // No arrangement view: nothing changes.
    ClipData kept;
    kept.bounceOfPattern = QStringLiteral("pattern_1");
    // Only the window's pointer is cleared. The view lives on and is put back right after the
    // call, before anything else needs it.
    w.timeline = nullptr;
    w.unlinkClipFromPattern(&kept);
    w.timeline = view;
    EXPECT_EQ(kept.bounceOfPattern, QStringLiteral("pattern_1"));
    EXPECT_FALSE(w.dirty);
}

TEST(TrackHeaderList, neverScrollsSideways)
{
    TrackHeaderList list;
    list.resize(200, 300);
    for (int i = 0; i < 4; ++i)
        list.addItem(QStringLiteral("A track header with a name far wider than the list %1").arg(i));
    list.show();
    QScrollBar* h = list.horizontalScrollBar();
    // A touchpad's sideways drag moves the bar; the list puts it back.
    h->setRange(0, 400);
    // The values are one inside the range, the smallest step and the far end. Each is read
    // straight after setValue, so the bar must be put back within that call and not in a later
    // turn of the event loop.
    for (const int value : { 40, 1, 400 }) {
        h->setValue(value);
        EXPECT_EQ(h->value(), 0) << value;
    }
    // The contents must be back in place too, not only the bar: the first row still starts at the
    // left edge.
    EXPECT_EQ(list.indexAt(QPoint(2, 2)).row(), 0);
    EXPECT_EQ(list.visualRect(list.model()->index(0, 0)).left(), 0);
}

TEST(AttachmentBar, removingTheLastFileLeavesAnEmptyBarWithItsHint)
{
    const QString dir = QString::fromStdString(testsupport::sandboxDir()) + QStringLiteral("/attachments");
    // Starts from an empty directory, so the file checks at the end speak only of this run.
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
    const QString source = dir + QStringLiteral("/shot.png");
    {
        // The inner block closes the file, which writes out its bytes before the bar takes it in.
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(2048, 'x'));
    }
    helpui::AttachmentBar bar(dir + QStringLiteral("/staged"));
    bar.resize(520, 200);
    bar.show();
    ASSERT_TRUE(bar.addFile(source));
    ASSERT_EQ(bar.paths.size(), 1);
    const QString staged = bar.paths[0];
    // Another status is set first, so the default hint found at the end must come from the
    // removal.
    bar.setStatusText(QStringLiteral("A status of the moment"));
    QPushButton* remove = nullptr;
    for (QPushButton* b : bar.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Remove"))
            remove = b;
    ASSERT_NE(remove, nullptr);
    // A QPointer turns null when its widget is deleted, which lets the checks tell hidden from
    // deleted.
    QPointer<QWidget> chip = remove->parentWidget();
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_TRUE(chip && chip->isHidden()) << "hidden at once";
    // deleteLater waits for an event loop to take over and none runs here, so the pending
    // deletions are delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(chip.isNull()) << "deleted later";
    EXPECT_TRUE(bar.paths.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(staged)) << "the bar's own copy goes";
    EXPECT_TRUE(QFileInfo::exists(source)) << "the user's file stays";
    EXPECT_EQ(bar.hint->text(), helpui::AttachmentBar::defaultHint());
}

TEST(ToastFade, theEndHidesThePanelAndPutsTheEffectBack)
{
    const bool was = uiprefs::current().animatePanels;
    MainWindow w;
    w.resize(900, 600);
    w.show();
    // With panel animation off the toast must end in the same state; only the check made during
    // the fade is left out.
    for (const bool animate : { true, false }) {
        uiprefs::current().animatePanels = animate;
        w.showToast(QStringLiteral("Saved"), 5000);
        ASSERT_TRUE(w.toastLabel && w.toastLabel->isVisible()) << animate;
        w.fadeOutToast();
        ASSERT_TRUE(w.toastOpacity) << animate;
        if (animate)
            EXPECT_TRUE(w.toastOpacity->isEnabled()) << "enabled while fading";
        QElapsedTimer clock;
        clock.start();
        // Runs events until the label hides, for at most five seconds, so a fade that does not end
        // fails the next check and does not hang the test.
        while (w.toastLabel->isVisible() && clock.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        EXPECT_FALSE(w.toastLabel->isVisible()) << animate;
        // Full opacity and a disabled effect mean that the next toast does not start out faded.
        EXPECT_DOUBLE_EQ(w.toastOpacity->opacity(), 1.0) << animate;
        EXPECT_FALSE(w.toastOpacity->isEnabled()) << animate;
        EXPECT_TRUE(w.toastFade.isNull()) << animate;
    }
    uiprefs::current().animatePanels = was;
}
