// The recovery area's scan, the session card and row texts, the Recover
// Unsaved Work dialog and the start-up step that runs it.
#include "model/ProjectState.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/startscreen/CrashOffer.h"
#include "ui/startscreen/RecoveryDialog.h"
#include "ui/startscreen/RecoveryPrompt.h"
#include "ui/startscreen/RecoveryScan.h"
#include "ui/mainwindow/startup/StartupFlowController.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// The folder is fixed at build time and created on first use. The dialog tests save their
// screenshots here; nothing compares them.
QString artefactDir()
{
    const QString dir = QStringLiteral(UI_ARTEFACT_DIR);
    QDir().mkpath(dir);
    return dir;
}

// Builds a project at 96 BPM in which each track holds one 4 s clip that starts 2 s after the one
// before: with three tracks the last clip runs from 4 s to 8 s. Track ids count from 0, clip ids
// from 1.
QByteArray projectBytes(const QString& name, int tracks = 0)
{
    morvellan::ProjectState s;
    s.metadata.projectName = name;
    s.metadata.tempo = 96.0;
    for (int i = 0; i < tracks; ++i) {
        morvellan::TrackState t;
        t.trackId = i;
        morvellan::ClipState c;
        c.clipId = i + 1;
        c.timelinePositionSeconds = i * 2.0;
        c.clipLengthSeconds = 4.0;
        t.clips.append(c);
        s.tracks.append(t);
    }
    return QJsonDocument(s.toJson()).toJson(QJsonDocument::Compact);
}

// Creates missing parent folders and replaces an existing file. A failed ASSERT only leaves this
// helper, so the calling test carries on with the failure recorded.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Moves the modification time into the past. Call it after the last write, since another write
// would make the file new again. ReadWrite is used because it keeps the content, where WriteOnly
// alone would truncate it.
void setAge(const QString& path, qint64 seconds)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-seconds), QFileDevice::FileModificationTime));
}

/** A session folder with a snapshot and a summary. */
QString writeSession(const QString& root, const QString& name, const QJsonObject& summary, int tracks = 0)
{
    const QString folder = root + QLatin1Char('/') + name;
    // The folder name also becomes the project name inside the snapshot, so a test can tell a name
    // read from the snapshot from one read from the summary.
    writeFile(folder + QStringLiteral("/snapshot.morvellan"), projectBytes(name, tracks));
    // An empty summary leaves session.json out altogether.
    if (!summary.isEmpty())
        writeFile(folder + QStringLiteral("/session.json"), QJsonDocument(summary).toJson());
    return folder;
}

QString isoAgo(qint64 seconds)
{
    return QDateTime::currentDateTime().addSecs(-seconds).toString(Qt::ISODate);
}

/** Runs `action` on the next modal widget that `match` accepts, from the event loop. */
void onModal(std::function<bool(QWidget*)> match, std::function<void(QWidget*)> action, int tries = 500)
{
    // A modal dialog blocks its caller, so this must be called before the dialog opens; the timer
    // then fires inside the dialog's own event loop. It looks every 10 ms, so 500 tries last about
    // 5 s, after which it gives up silently. Both functions are copied into the timer, but locals
    // they capture by reference must outlive the polling.
    QTimer::singleShot(10, qApp, [match, action, tries] {
        QWidget* w = QApplication::activeModalWidget();
        if (w && match(w)) {
            // The action runs once and polling ends. It may itself call onModal() for the dialog
            // that its click is about to open.
            action(w);
            return;
        }
        if (tries > 0)
            onModal(match, action, tries - 1);
    });
}

bool isMessageBox(QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; }
bool isRecovery(QWidget* w) { return dynamic_cast<recovery::RecoveryDialog*>(w) != nullptr; }

void pressBox(QWidget* w, QMessageBox::StandardButton which)
{
    // The widget must be a message box that offers this button: button() returns null for one it
    // does not have.
    auto* box = qobject_cast<QMessageBox*>(w);
    box->button(which)->click();
}

// The scanned root is a subfolder of the temporary directory, so tests can put project files
// beside it without the scan seeing them.
class Recovery : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        root = tmp.path() + QStringLiteral("/recovery");
        QDir().mkpath(root);
    }

    QTemporaryDir tmp;
    QString root;
};

TEST_F(Recovery, TheScanTidiesTheAreaAndListsNewestFirst)
{
    const QString older = writeSession(root, QStringLiteral("older"),
                                       {{"projectName", "Older"}, {"savedAt", isoAgo(7200)}, {"tempo", 128}, {"tracks", 5}});
    const QString newer = writeSession(root, QStringLiteral("newer"), {{"savedAt", isoAgo(60)}});
    // The snapshot file is brand new and only savedAt lies 40 days back, so it is the summary's
    // time that makes this folder too old.
    writeSession(root, QStringLiteral("aged"), {{"projectName", "Aged"}, {"savedAt", isoAgo(40 * 86400)}});
    writeFile(root + QStringLiteral("/empty/snapshot.morvellan"), QByteArray());
    QDir().mkpath(root + QStringLiteral("/nosnapshot"));
    // No summary is written at first, then a broken one. With the snapshot set to an hour old, the
    // folder must sort between newer (60 s) and older (7200 s).
    const QString badSummary = writeSession(root, QStringLiteral("bad"), {});
    writeFile(badSummary + QStringLiteral("/session.json"), "{ not json");
    setAge(badSummary + QStringLiteral("/snapshot.morvellan"), 3600);
    writeFile(newer + QStringLiteral("/snapshot.png"), "png");
    const QString own = writeSession(root, QStringLiteral("own"), {{"savedAt", isoAgo(10)}});
    // A folder on this list belongs to a session of the running process, and the scan must neither
    // offer nor delete it.
    liveSessionFolders().append(own);

    const QList<recovery::Candidate> found = recovery::findCandidates(root);
    // The list is shared by the process, so the entry is taken out before the first ASSERT could
    // end the test early.
    liveSessionFolders().removeAll(own);
    ASSERT_EQ(found.size(), 3);
    EXPECT_EQ(found[0].folder, newer);
    // The snapshot calls this project "newer" but the summary has no name: the scan does not look
    // into the snapshot for one.
    EXPECT_EQ(found[0].projectName, QStringLiteral("Untitled"));
    EXPECT_EQ(found[0].tempo, 0.0);
    EXPECT_EQ(found[0].tracks, 0);
    EXPECT_EQ(found[0].previewPath, newer + QStringLiteral("/snapshot.png"));
    EXPECT_GT(found[0].snapshotBytes, 0);
    // An unreadable summary keeps the snapshot's time.
    EXPECT_EQ(found[1].folder, badSummary);
    EXPECT_EQ(found[1].projectName, QStringLiteral("Untitled"));
    EXPECT_LT(std::abs(found[1].savedAt.secsTo(QDateTime::currentDateTime()) - 3600), 60);
    EXPECT_EQ(found[2].folder, older);
    EXPECT_EQ(found[2].projectName, QStringLiteral("Older"));
    EXPECT_EQ(found[2].tempo, 128.0);
    EXPECT_EQ(found[2].tracks, 5);
    EXPECT_TRUE(found[2].previewPath.isEmpty());
    for (const char* gone : {"aged", "empty", "nosnapshot"})
        EXPECT_FALSE(QFileInfo::exists(root + QLatin1Char('/') + QLatin1String(gone))) << gone;
    EXPECT_TRUE(QFileInfo::exists(own));
}

// A lock that names another machine cannot be taken; its folder goes only
// once its files are over 30 days old.
TEST_F(Recovery, AnotherHostsHeldLockIsSweptOnlyWhenOld)
{
    // The two ages sit a day either side of the 30 day limit.
    struct Case { const char* name; int days; bool kept; };
    const Case cases[] = { {"fresh", 29, true}, {"stale", 31, false} };
    for (const Case& c : cases) {
        const QString folder = writeSession(root, QLatin1String(c.name), {{"savedAt", isoAgo(3600)}});
        // The host name gets a prefix, so it cannot match this machine whatever that is called.
        writeFile(folder + QStringLiteral("/session.lock"),
                  QByteArray("4242\nMorvellan\nsome-other-host-") + QSysInfo::machineHostName().toUtf8() + "\n");
        // Only the snapshot is aged. The summary says one hour in both cases, so savedAt cannot be
        // what decides here.
        setAge(folder + QStringLiteral("/snapshot.morvellan"), qint64(c.days) * 86400);
    }
    // A lock of this host whose process is gone is taken over and offered.
    const QString here = writeSession(root, QStringLiteral("here"), {{"savedAt", isoAgo(120)}});
    writeFile(here + QStringLiteral("/session.lock"),
              QByteArray("999999\nMorvellan\n") + QSysInfo::machineHostName().toUtf8() + "\n");

    // The 29 day folder stays on disk but is not offered either, as its lock cannot be taken.
    const QList<recovery::Candidate> found = recovery::findCandidates(root);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].folder, here);
    for (const Case& c : cases)
        EXPECT_EQ(QFileInfo::exists(root + QLatin1Char('/') + QLatin1String(c.name)), c.kept) << c.name;
}

TEST_F(Recovery, DurationsAndTheComparisonWithTheSavedProject)
{
    // Minutes are rounded to the nearest: 89 s gives 1, while 90 s is 1.5 and gives 2. 50 hours
    // come out as 2 days. The short form abbreviates minutes but not hours.
    struct Dur { qint64 s; bool shortForm; const char* text; };
    const Dur durs[] = {
        {89, true, "1 min"}, {90, true, "2 min"}, {600, true, "10 min"}, {60, false, "1 minute"},
        {600, false, "10 minutes"}, {3 * 3600, false, "3 hours"}, {3600, true, "1 hour"}, {50 * 3600, false, "2 days"},
    };
    for (const Dur& d : durs)
        EXPECT_EQ(recovery::prompt::durationText(d.s, d.shortForm), QLatin1String(d.text)) << d.s;

    const QString project = tmp.path() + QStringLiteral("/songs/Song.morvellan");
    writeFile(project, projectBytes(QStringLiteral("Song")));
    setAge(project, 3600);
    // The time is read back from the file, so the offsets below are exact even if the file system
    // stored it more coarsely.
    const QDateTime saved = QFileInfo(project).lastModified();
    // `after` is how many seconds the autosave is later than the project file. Either delta or
    // status is filled, not both: 600 s later gives a delta, 30 s either way counts as the same,
    // and 100 s earlier counts as older.
    struct Cmp { qint64 after; bool shortWording; const char* delta; const char* status; };
    const Cmp cmps[] = {
        {600, false, "10 minutes of work after your last save", ""},
        {600, true, "10 min after last save", ""},
        {30, false, "", "about the same as your last save"},
        {-30, true, "", "about the same as your last save"},
        {-100, false, "", "older than your last save"},
    };
    for (const Cmp& c : cmps) {
        recovery::Candidate cand;
        cand.projectPath = project;
        cand.savedAt = saved.addSecs(c.after);
        // These candidates have no folder to read from; a sketch given up front spares the card
        // from needing the snapshot.
        cand.thumb = QStringLiteral("1|1|0,0,500,0");
        const auto info = recovery::prompt::describeCandidate(cand, c.shortWording, false);
        EXPECT_EQ(info.delta, QLatin1String(c.delta)) << c.after;
        EXPECT_EQ(info.status, QLatin1String(c.status)) << c.after;
    }
    // An empty project path means the work was never saved, whereas a path without a file behind
    // it means the project has gone. The two get different texts.
    recovery::Candidate never;
    never.thumb = QStringLiteral("1|1|0,0,500,0");
    EXPECT_EQ(recovery::prompt::describeCandidate(never, false, false).status, QStringLiteral("never saved to a project"));
    never.projectPath = tmp.path() + QStringLiteral("/gone.morvellan");
    EXPECT_EQ(recovery::prompt::describeCandidate(never, false, false).status,
              QStringLiteral("its project file is missing"));
}

TEST_F(Recovery, DetailsAndRecordingsLines)
{
    recovery::Candidate c;
    recovery::prompt::CardInfo info;
    // With nothing known, both texts are empty, without zeros or stray separators.
    EXPECT_TRUE(recovery::prompt::detailsLine(c, info).isEmpty());
    EXPECT_TRUE(recovery::prompt::recordedFilesText(c).isEmpty());
    info.tempo = 123.456;
    info.tracks = 1;
    // The tempo is rounded to one decimal, 123.456 to 123.5, and a single track takes the
    // singular.
    EXPECT_EQ(recovery::prompt::detailsLine(c, info), QStringLiteral("123.5 BPM \u00b7 1 track"));
    info.tracks = 3;
    c.projectPath = QStringLiteral("/songs/a/Song.morvellan");
    // The folder of the project is shown, not its file name.
    EXPECT_EQ(recovery::prompt::detailsLine(c, info), QStringLiteral("123.5 BPM \u00b7 3 tracks \u00b7 /songs/a"));
    c.mediaFiles = {QStringLiteral("a.wav")};
    EXPECT_EQ(recovery::prompt::recordedFilesText(c), QStringLiteral("+1 recorded file"));
    c.mediaFiles.append(QStringLiteral("b.wav"));
    EXPECT_EQ(recovery::prompt::recordedFilesText(c), QStringLiteral("+2 recorded files"));
}

// Without a screenshot or a sketch, and without tempo and tracks in the
// summary, the card reads the snapshot itself.
TEST_F(Recovery, ACardWithoutFactsReadsTheSnapshot)
{
    writeSession(root, QStringLiteral("s"), {{"savedAt", isoAgo(30)}}, 3);
    const auto found = recovery::findCandidates(root);
    ASSERT_EQ(found.size(), 1);
    // The summary holds only savedAt, so the 96 BPM and the 3 tracks can come only from the
    // snapshot that projectBytes() made.
    const auto info = recovery::prompt::describeCandidate(found[0], false, true);
    EXPECT_EQ(info.tempo, 96.0);
    EXPECT_EQ(info.tracks, 3);
    EXPECT_TRUE(info.sketch.startsWith(QStringLiteral("1|3|"))) << info.sketch.toStdString();
    EXPECT_TRUE(info.stamp.startsWith(QStringLiteral("Today "))) << info.stamp.toStdString();
}

TEST_F(Recovery, OneSessionIsACard)
{
    const QString project = tmp.path() + QStringLiteral("/songs/Night Drive.morvellan");
    writeFile(project, projectBytes(QStringLiteral("Night Drive")));
    // The project was saved 1200 s ago and the autosave 600 s ago, which gives the 10 minutes the
    // card must show.
    setAge(project, 1200);
    writeSession(root, QStringLiteral("one"),
                 {{"projectName", "Night Drive"}, {"projectPath", project}, {"savedAt", isoAgo(600)},
                  {"mediaFiles", QJsonArray{"take1.wav", "take2.wav"}}},
                 4);
    const auto list = recovery::findCandidates(root);
    ASSERT_EQ(list.size(), 1);
    // One candidate gives a card instead of rows, and the discard link needs no tick to be there.
    recovery::RecoveryDialog dialog(nullptr, list);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Recover Unsaved Work"));
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("RecTitle"))->text(),
              QStringLiteral("Your last session didn't close properly"));
    EXPECT_EQ(dialog.discardLink->text(), QStringLiteral("Discard this autosave"));
    ASSERT_NE(dialog.card, nullptr);
    EXPECT_EQ(dialog.card->height(), 304); // with the recordings chip
    EXPECT_EQ(dialog.card->info.delta, QStringLiteral("10 minutes of work after your last save"));
    dialog.show();
    // Lets the dialog be laid out and painted before its state is read and the picture taken.
    QTest::qWait(30);
    EXPECT_FALSE(dialog.discardLink->isHidden());
    dialog.grab().save(artefactDir() + QStringLiteral("/recover-card.png"));
    // The dialog was shown with show(), not exec(), so the click returns here and the result can
    // be read directly.
    dialog.recoverButton->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.chosen.folder, list[0].folder);
}

// The candidates exist only in memory and their folders are not on disk. That is enough here,
// because the one discard attempted below is answered with No.
TEST_F(Recovery, SixSessionsAreRowsWithTickBoxes)
{
    QList<recovery::Candidate> list;
    for (int i = 0; i < 6; ++i) {
        recovery::Candidate c;
        c.folder = root + QStringLiteral("/s%1").arg(i);
        c.projectName = i == 2 ? QStringLiteral("A rather long project name that will not fit the row at all") : QStringLiteral("Song %1").arg(i + 1);
        c.savedAt = QDateTime::currentDateTime().addSecs(-600 * (i + 1));
        c.thumb = QStringLiteral("1|3|0,0,400,0;1,200,900,1;2,500,1000,0");
        if (i == 1)
            c.mediaFiles = {QStringLiteral("a.wav")};
        list.append(c);
    }
    recovery::RecoveryDialog dialog(nullptr, list);
    EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("RecTitle"))->text(), QStringLiteral("6 sessions have unsaved work"));
    ASSERT_EQ(dialog.rows.size(), 6);
    EXPECT_EQ(dialog.findChild<QScrollArea*>(QStringLiteral("RecScroll"))->height(), 376);
    // The newest session starts out selected, and only the bottom row is marked as last.
    EXPECT_TRUE(dialog.rows[0]->selected);
    EXPECT_TRUE(dialog.rows[5]->last);
    EXPECT_FALSE(dialog.rows[4]->last);
    dialog.show();
    QTest::qWait(30);
    // With several rows the discard link acts on ticks, so it stays hidden until there is one.
    EXPECT_TRUE(dialog.discardLink->isHidden());

    // The tick area reaches 10 px left of the box; the picture selects.
    auto* row = dialog.rows[1];
    // The box is 18 px wide, starts 36 px from the right edge and is centred vertically. The click
    // lands 8 px to its left, outside the box but inside the 10 px margin, and must still tick the
    // row.
    const QRectF box(row->width() - 36, (row->height() - 18) / 2.0, 18, 18);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(int(box.left()) - 8, int(box.center().y())));
    // The second tick uses the row's own hit area, so both ways of finding it are covered.
    QTest::mouseClick(dialog.rows[2], Qt::LeftButton, {}, dialog.rows[2]->tickHitRect().center());
    EXPECT_EQ(dialog.tickedRows(), (QList<int>{1, 2}));
    EXPECT_EQ(dialog.discardLink->text(), QStringLiteral("Discard 2 ticked"));
    EXPECT_FALSE(dialog.discardLink->isHidden());
    // Selecting and ticking are separate: this click moves the selection to row 3 but adds no
    // tick, as the count falling to 1 below confirms.
    QTest::mouseClick(dialog.rows[3], Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_EQ(dialog.selectedIndex, 3);
    EXPECT_TRUE(dialog.rows[3]->selected);
    EXPECT_FALSE(dialog.rows[0]->selected);
    dialog.grab().save(artefactDir() + QStringLiteral("/recover-list-6.png"));
    // A second click takes the tick away again. The link counts down from 2 to 1 and disappears at
    // none.
    QTest::mouseClick(dialog.rows[1], Qt::LeftButton, {}, dialog.rows[1]->tickHitRect().center());
    EXPECT_EQ(dialog.discardLink->text(), QStringLiteral("Discard 1 ticked"));
    QTest::mouseClick(dialog.rows[2], Qt::LeftButton, {}, dialog.rows[2]->tickHitRect().center());
    EXPECT_TRUE(dialog.discardLink->isHidden());

    // No in the warning keeps everything and the dialog.
    QTest::mouseClick(dialog.rows[4], Qt::LeftButton, {}, dialog.rows[4]->tickHitRect().center());
    // Armed first, because discardChosen() does not return until the warning has been answered.
    onModal(isMessageBox, [](QWidget* w) { pressBox(w, QMessageBox::No); });
    dialog.discardChosen();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.remaining.isEmpty());
}

TEST_F(Recovery, DiscardingTwoOfThreeAsksAgainWithACard)
{
    QStringList folders;
    // The ages are 60, 120 and 180 s, so the newest-first rows have the same indices as `folders`.
    for (int i = 0; i < 3; ++i)
        folders.append(writeSession(root, QStringLiteral("s%1").arg(i),
                                    {{"projectName", QStringLiteral("Song %1").arg(i)}, {"savedAt", isoAgo(60 * (i + 1))}}));
    bool sawCard = false;
    QString warning;
    // The handlers are nested in the order the dialogs appear: rows, warning, then the card for
    // what is left. Each is armed just before the click that opens its dialog. Capturing locals by
    // reference works because askToRecover() blocks until the last dialog closes.
    onModal(isRecovery, [&](QWidget* w) {
        auto* d = dynamic_cast<recovery::RecoveryDialog*>(w);
        for (int i : {0, 2})
            QTest::mouseClick(d->rows[i], Qt::LeftButton, {}, d->rows[i]->tickHitRect().center());
        onModal(isMessageBox, [&](QWidget* box) {
            warning = qobject_cast<QMessageBox*>(box)->text();
            // The first dialog is a RecoveryDialog too and may be the active one again while the
            // warning closes. Asking for a card keeps this handler from acting on it.
            onModal([](QWidget* x) { return isRecovery(x) && dynamic_cast<recovery::RecoveryDialog*>(x)->card; },
                    [&](QWidget* again) {
                        auto* d2 = dynamic_cast<recovery::RecoveryDialog*>(again);
                        sawCard = d2->candidates.size() == 1 && d2->candidates[0].folder == folders[1];
                        d2->notNowButton->click();
                    });
            pressBox(box, QMessageBox::Yes);
        });
        d->discardLink->click();
    });
    const recovery::Candidate chosen = recovery::askToRecover(nullptr, recovery::findCandidates(root));
    // Not now returns a candidate with an empty folder, which means that nothing is to be
    // recovered.
    EXPECT_TRUE(chosen.folder.isEmpty());
    EXPECT_TRUE(sawCard);
    // The warning names just the ticked sessions, in row order.
    EXPECT_TRUE(warning.startsWith(QStringLiteral("Permanently discard 2 autosaves:\n\"Song 0\"\n\"Song 2\"?")))
        << warning.toStdString();
    EXPECT_FALSE(QFileInfo::exists(folders[0]));
    EXPECT_TRUE(QFileInfo::exists(folders[1]));
    EXPECT_FALSE(QFileInfo::exists(folders[2]));
}

TEST_F(Recovery, DiscardingEveryRowClosesWithNothing)
{
    for (int i = 0; i < 2; ++i)
        writeSession(root, QStringLiteral("s%1").arg(i), {{"savedAt", isoAgo(60 * (i + 1))}});
    // No handler is armed for a second dialog, so askToRecover() has to return on its own once no
    // sessions are left.
    onModal(isRecovery, [](QWidget* w) {
        auto* d = dynamic_cast<recovery::RecoveryDialog*>(w);
        for (auto* r : d->rows)
            QTest::mouseClick(r, Qt::LeftButton, {}, r->tickHitRect().center());
        onModal(isMessageBox, [](QWidget* box) { pressBox(box, QMessageBox::Yes); });
        d->discardLink->click();
    });
    EXPECT_TRUE(recovery::askToRecover(nullptr, recovery::findCandidates(root)).folder.isEmpty());
    EXPECT_TRUE(QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
}

// The start-up step with the real recovery area.
class RecoveryStep : public Recovery
{
protected:
    void SetUp() override
    {
        // The base must run first, since it sets the root that the environment variable needs.
        Recovery::SetUp();
        qputenv("MORVELLAN_DEV_RECOVERY_DIR", root.toLocal8Bit());
        // A failed ASSERT in SetUp keeps the test body from running, so the step cannot scan and
        // tidy some other recovery area.
        ASSERT_EQ(recovery::sessionsRoot(), root);
        StartupFlowController::resetProcessGuards();
        // An empty hook leaves the built-in recovery step in place, where a function that does
        // nothing would switch it off.
        StartupFlowController::recoveryStep() = {};
        crashreports::offerHooks() = {};
        crashreports::offerHooks().uploadConfigured = [] { return true; };
        crashreports::offerHooks().installedCopy = [] { return true; };
        // The review only counts its calls, so tests can tell whether the crash offer was reached
        // without a dialog opening.
        crashreports::offerHooks().review = [this] { ++crashOffers; };
        crashreports::offerHooks().pending = [] { return QList<crashreports::Pending>(); };
    }
    // The review hook captures `this`, so it must be gone before the fixture is destroyed.
    void TearDown() override { crashreports::offerHooks() = {}; }

    int crashOffers = 0;
};

TEST_F(RecoveryStep, ADamagedSnapshotIsReportedAndKept)
{
    const QString folder = root + QStringLiteral("/damaged");
    // The file is not empty, so the scan still offers it; that it cannot be read comes out only
    // when it is opened.
    writeFile(folder + QStringLiteral("/snapshot.morvellan"), "this is no project");
    StartupFlowController flow;
    QString failure;
    // The inner handler is armed before the click, because the failure message opens while the
    // click is still being handled.
    onModal(isRecovery, [&](QWidget* w) {
        onModal(isMessageBox, [&](QWidget* box) {
            failure = box->windowTitle() + QLatin1Char('|') + qobject_cast<QMessageBox*>(box)->text();
            pressBox(box, QMessageBox::Ok);
        });
        dynamic_cast<recovery::RecoveryDialog*>(w)->recoverButton->click();
    });
    flow.offerRecovery();
    // The crash offer is still made once although the recovery failed.
    EXPECT_EQ(crashOffers, 1);
    EXPECT_TRUE(failure.startsWith(QStringLiteral("Recovery Failed|The recovered session could not be read.")));
    EXPECT_TRUE(failure.endsWith(QStringLiteral("It has been left in place:\n") + folder)) << failure.toStdString();
    EXPECT_TRUE(QFileInfo::exists(folder));
    EXPECT_TRUE(flow.mainWindow == nullptr || !flow.mainWindow->isVisible());
    // Offered again at the next start.
    EXPECT_EQ(recovery::findCandidates(root).size(), 1);
}

TEST_F(RecoveryStep, RecoverOpensTheSnapshotInTheMainWindow)
{
    writeSession(root, QStringLiteral("good"), {{"projectName", "Good Song"}, {"savedAt", isoAgo(60)}}, 2);
    StartupFlowController flow;
    onModal(isRecovery, [](QWidget* w) { dynamic_cast<recovery::RecoveryDialog*>(w)->recoverButton->click(); });
    flow.offerRecovery();
    ASSERT_NE(flow.mainWindow, nullptr);
    EXPECT_TRUE(flow.mainWindow->isVisible());
    // The two tracks come from the snapshot; the summary does not mention any.
    EXPECT_EQ(flow.mainWindow->appliedState.tracks.size(), 2);
    EXPECT_FALSE(flow.prewarmed);
    // A second call does nothing.
    flow.offerRecovery();
    // The count staying at 1 shows that the second call did not reach the crash offer again.
    EXPECT_EQ(crashOffers, 1);
}

TEST_F(RecoveryStep, AProjectFromTheCommandLineShowsNeitherOffer)
{
    writeSession(root, QStringLiteral("left"), {{"savedAt", isoAgo(60)}});
    StartupFlowController flow;
    // Has to come before offerRecovery(), as it is the pending project that holds back both
    // offers.
    flow.openProject(tmp.path() + QStringLiteral("/given.morvellan"));
    bool asked = false;
    // Accepts whatever modal widget appears and closes it, so an unwanted dialog fails the test
    // instead of hanging it.
    onModal([](QWidget*) { return true; }, [&](QWidget* w) { asked = true; w->close(); }, 20);
    flow.offerRecovery();
    // 20 retries at 10 ms end after about 200 ms. Waiting 300 ms gives the polling time to finish
    // while `asked` still exists.
    QTest::qWait(300);
    EXPECT_FALSE(asked);
    EXPECT_EQ(crashOffers, 0);
    // The session is left on disk, neither recovered nor discarded.
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/left")));
}

} // namespace
