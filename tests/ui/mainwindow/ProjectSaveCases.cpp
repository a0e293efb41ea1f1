// Saving through the window: Save As names and folders, Save of a never-saved
// project, failed writes, the project's identity and lineage, and templates.

#include "app/core/SettingsStore.h"
#include "engine/devices/takes/TakeRecorder.h"
#include "model/AssetBin.h"
#include "model/ProjectState.h"
#include "model/ProjectVersionKeep.h"
#include "model/RecentProjects.h"
#include "model/SessionFolder.h"
#include "services/collab/CollabRecords.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/project/SaveCollab.h"
#include "ui/mainwindow/header/TopHeaderBar.h"
#include "ui/mainwindow/versions/VersionNames.h"
#include "ui/startscreen/ProjectPictures.h"
#include "ui/theme/InputSheet.h"
#include "ui/timeline/TimelineEditingToolbar.h"
#include "ui/timeline/TimelineView.h"

#include <QBuffer>
#include <QCheckBox>
#include <QDateTime>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QMessageBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <tuple>

namespace {

/** A window whose name sheet answers from a queue and whose boxes are recorded. */
struct Window {
    MainWindow w;
    QStringList boxes; // "title|text"
    QStringList asked; // "title|text|proposed"
    // Sheets take answers from the front, one per sheet. An empty queue gives nullopt, the same as
    // a queued nullopt, so a sheet the test did not plan for counts as cancelled.
    QList<std::optional<QString>> answers;
    // Goes into a box as its result when the box comes up, so a test sets it before the call that
    // raises the question.
    QMessageBox::StandardButton boxAnswer = QMessageBox::Ok;
    Window()
    {
        // Both hooks capture this, so they hold just as long as the struct stays at its address.
        // It cannot be copied or moved away, because MainWindow is a QObject.
        w.modalBoxShown = [this](QMessageBox* box) {
            boxes << box->windowTitle() + QLatin1Char('|') + box->text();
            // The box gets its result here without waiting for a click, so the code behind it goes
            // on as if a user had pressed boxAnswer.
            box->setResult(boxAnswer);
        };
        w.askNameSheet = [this](const QString& title, const QString& text, const QString& proposed) {
            asked << title + QLatin1Char('|') + text + QLatin1Char('|') + proposed;
            return answers.isEmpty() ? std::optional<QString>() : answers.takeFirst();
        };
    }
};

/** Lets the autosave round's writer finish (bounded at 20 s). */
void waitForAutosaveRound(MainWindow& w)
{
    // Turns the event loop while the record's guard is busy, so work the round posts to this
    // thread can run meanwhile. After 20 s it returns even if still busy, and the caller's checks
    // on the files decide the test.
    QElapsedTimer clock;
    clock.start();
    while (w.sessionRecord->guard()->busy.load() && clock.elapsed() < 20000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Gives an empty object when the file cannot be opened, is not JSON or has no metadata. A check
// that a key is missing would pass on that too, so the caller must first make sure that the object
// has something in it.
QJsonObject metadataOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("metadata")).toObject();
}

} // namespace

TEST(ProjectSave, SaveAsNamesOneFolderInsideTheProjectsFolder)
{
    const QString projects = app::projectsFolder();
    // Pairs what the user types with the path expected below the projects folder; an empty path
    // means that no save happens. The suffix goes whatever its case, even with a space after it,
    // and "../x" becomes "_x", so the name cannot climb out of the folder.
    const std::pair<std::optional<QString>, QString> cases[] = {
        {QStringLiteral("My Song.MORVELLAN "), QStringLiteral("My Song/My Song.morvellan")},
        {QStringLiteral("Beat.mvd"), QStringLiteral("Beat/Beat.morvellan")},
        {QStringLiteral("../x"), QStringLiteral("_x/_x.morvellan")},
        {QStringLiteral(" .morvellan"), QString()}, // nothing left: nothing happens
        {std::nullopt, QString()},                  // cancelled
    };
    for (const auto& [answer, expected] : cases) {
        Window win;
        win.answers = {answer};
        win.w.projectModified = true;
        win.w.saveProject(); // never saved: Save As
        // The sheet comes exactly once, so a name with nothing left in it is not asked for again.
        ASSERT_EQ(win.asked.size(), 1);
        EXPECT_TRUE(win.asked[0].startsWith(QStringLiteral("Save Project|Project name:|")));
        EXPECT_TRUE(win.boxes.isEmpty()) << win.boxes.join(u'\n').toStdString();
        if (expected.isEmpty()) {
            EXPECT_TRUE(win.w.currentProjectPath.isEmpty());
            // A cancelled or empty name must leave the changes marked as unsaved, or they could be
            // lost without a question later.
            EXPECT_TRUE(win.w.projectModified);
            continue;
        }
        const QString file = projects + QLatin1Char('/') + expected;
        EXPECT_EQ(win.w.currentProjectPath, file);
        EXPECT_TRUE(QFileInfo(file).isFile()) << file.toStdString();
        EXPECT_TRUE(QFileInfo(QFileInfo(file).absolutePath() + QStringLiteral("/Audio")).isDir());
        // Going up twice from the file must give the projects folder itself: from "My Song/My
        // Song.morvellan" to "My Song", then to the root. A separator left in the name would add a
        // level and fail here.
        EXPECT_EQ(QFileInfo(QFileInfo(file).absolutePath()).absolutePath(), QDir(projects).absolutePath());
        EXPECT_EQ(win.w.topHeaderBar()->projectTitle(), QFileInfo(file).completeBaseName());
        EXPECT_FALSE(win.w.projectModified);
        EXPECT_EQ(win.w.statusText, QStringLiteral("Version 1 kept"));
        // The file and the recent list know the project by the name it was saved under.
        EXPECT_EQ(metadataOf(file).value(QStringLiteral("projectName")).toString(), QFileInfo(file).completeBaseName());
        // Read afresh from the settings, so this checks what was stored and not a list held by the
        // window. The latest save stands first.
        const RecentProjects::List recent = RecentProjects::load(*app::openSettings());
        ASSERT_FALSE(recent.isEmpty());
        EXPECT_EQ(recent.first().name, QFileInfo(file).completeBaseName());
    }
}

TEST(ProjectSave, AFailedWriteSaysSoAndKeepsPathTitleAndChanges)
{
    // A folder where the project file should go makes the write fail.
    const QString folder = app::projectsFolder() + QStringLiteral("/Blocked");
    // The directory has the very name of the project file and is not empty, so a file can neither
    // be opened there nor renamed over it. The inner folder later shows that the failed save
    // removed nothing.
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/Blocked.morvellan/inside")));

    Window win;
    // A title unlike the typed name, so that a title changed before the write had succeeded would
    // show.
    win.w.topHeaderBar()->setProjectTitle(QStringLiteral("Before"));
    win.w.projectModified = true;
    win.answers = {QStringLiteral("Blocked")};
    win.w.saveProjectAs();
    EXPECT_TRUE(win.w.currentProjectPath.isEmpty());
    EXPECT_EQ(win.w.topHeaderBar()->projectTitle(), QStringLiteral("Before"));
    EXPECT_TRUE(win.w.projectModified);
    // The counter moves with saves that reached the disk, so a failed one leaves it at 0.
    EXPECT_EQ(win.w.saveCounter, 0u);
    // The text in the brackets is the reason for the failure; the test leaves its wording open and
    // checks just the part before it.
    EXPECT_TRUE(win.w.statusText.startsWith(QStringLiteral("Save Failed: Blocked.morvellan was left as it was (")))
        << win.w.statusText.toStdString();
    ASSERT_EQ(win.boxes.size(), 1);
    EXPECT_TRUE(win.boxes[0].startsWith(
        QStringLiteral("Save Failed|The project could not be saved. The file on disk was left exactly as it was.\n\n%1\n\n")
            .arg(folder + QStringLiteral("/Blocked.morvellan"))))
        << win.boxes[0].toStdString();
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/Blocked.morvellan/inside")).isDir());

    // Headless runs report the failure instead of asking.
    win.w.headless = true;
    // Calls the write directly, without the name sheet. The count of boxes stays at the 1 from the
    // failure above, and the message goes to harnessNotes instead.
    EXPECT_FALSE(win.w.writeProjectToDisk(folder + QStringLiteral("/Blocked.morvellan"), QString()));
    EXPECT_EQ(win.boxes.size(), 1);
    ASSERT_FALSE(win.w.harnessNotes.isEmpty());
    EXPECT_TRUE(win.w.harnessNotes.last().startsWith(
        QStringLiteral("save failed: %1: ").arg(folder + QStringLiteral("/Blocked.morvellan"))));
    EXPECT_TRUE(win.w.projectModified);
}

TEST(ProjectSave, IdentityStaysWithTheFileAndTheLineageGrowsOnChange)
{
    Window win;
    win.answers = {QStringLiteral("Ident")};
    win.w.saveProjectAs();
    const QString first = win.w.currentProjectPath;
    const QJsonObject a = metadataOf(first);
    const QString id = a.value(QStringLiteral("projectId")).toString();
    // A UUID in text form has 32 hex digits and 4 hyphens, so 36 characters. With braces it would
    // be 38, which the next check also rules out.
    ASSERT_EQ(id.size(), 36);
    EXPECT_FALSE(id.startsWith(QLatin1Char('{')));
    EXPECT_EQ(a.value(QStringLiteral("lineage")).toArray().size(), 1);
    // The settings map the identity to the path of its file, apart from the copy inside the
    // project.
    EXPECT_EQ(app::openSettings()->value(QStringLiteral("projectIdentity/") + id).toString(), first);

    // An unchanged save adds nothing to the lineage and keeps no version.
    win.w.saveProject();
    // Compares the whole metadata object, so any value in it that changed with every save, such as
    // a time, would fail here.
    EXPECT_EQ(metadataOf(first), a);
    // The counter rises for an unchanged save too, because the file is written again; it is the
    // kept versions that stay at one.
    EXPECT_EQ(win.w.saveCounter, 2u);
    EXPECT_EQ(win.w.statusText, QStringLiteral("Saved Ident.morvellan"));
    // Versions lie beside the project file in a folder named by its identity, so a new identity
    // means a new folder.
    const QString versions = QFileInfo(first).absolutePath() + QStringLiteral("/Versions/") + id;
    EXPECT_EQ(QDir(versions).entryList({QStringLiteral("*.mvv")}, QDir::Files).size(), 1);

    // Save As to the same file keeps the identity.
    win.answers = {QStringLiteral("Ident")};
    win.w.saveProjectAs();
    EXPECT_EQ(metadataOf(first).value(QStringLiteral("projectId")).toString(), id);

    // Save As elsewhere: a new identity, the lineage carried with the new fingerprint.
    win.answers = {QStringLiteral("Other")};
    win.w.saveProjectAs();
    // From here on the file is "Other", while a still holds the metadata of "Ident" for
    // comparison.
    const QJsonObject b = metadataOf(win.w.currentProjectPath);
    const QString other = b.value(QStringLiteral("projectId")).toString();
    EXPECT_EQ(other.size(), 36);
    EXPECT_NE(other, id);
    const QJsonArray lineage = b.value(QStringLiteral("lineage")).toArray();
    ASSERT_EQ(lineage.size(), 2);
    // The lineage runs from oldest to newest: the entry of the first project stays at index 0 and
    // the new fingerprint is added after it.
    EXPECT_EQ(lineage[0], a.value(QStringLiteral("lineage")).toArray()[0]);
    // The state in memory must take the new identity as well, or the next save would write the old
    // one back into the copy.
    EXPECT_EQ(win.w.lastSavedState.metadata.projectId, other);
    // The old project's versions came along, and the copy kept its own.
    const QString carried = QFileInfo(win.w.currentProjectPath).absolutePath() + QStringLiteral("/Versions/") + other;
    // One version carried over and one kept by this save make 2, and the numbering goes on from
    // the carried one, hence "Version 2" in the status line.
    EXPECT_EQ(QDir(carried).entryList({QStringLiteral("*.mvv")}, QDir::Files).size(), 2);
    EXPECT_EQ(win.w.statusText, QStringLiteral("Version 2 kept"));
    EXPECT_TRUE(win.w.hasLastSavedState);
}

TEST(ProjectSave, TemplatesAreCleanCopiesThatLeaveTheProjectAlone)
{
    Window win;
    win.w.topHeaderBar()->setProjectTitle(QStringLiteral("Untitled"));
    win.w.projectModified = true;
    // Each of the three characters that cannot stand in a file name turns into an underscore:
    // "a:b/c?d" gives "a_b_c_d". The slash must not make a folder.
    win.answers = {QStringLiteral("a:b/c?d")};
    win.w.saveAsTemplate();
    ASSERT_EQ(win.asked.size(), 1);
    EXPECT_EQ(win.asked[0],
              QStringLiteral("Save as Template|Template name (it appears on the start screen under New Project > "
                             "Templates):|My Template"));
    const QString file = MainWindow::templatesFolder() + QStringLiteral("/a_b_c_d/a_b_c_d.morvellan");
    const QJsonObject m = metadataOf(file);
    // Has to come before the two checks for missing keys, which an unreadable file would pass as
    // well.
    ASSERT_FALSE(m.isEmpty()) << file.toStdString();
    // A template carries neither identity nor lineage, unlike a saved project, so it does not pass
    // for the project it was made from.
    EXPECT_FALSE(m.contains(QStringLiteral("projectId")));
    EXPECT_FALSE(m.contains(QStringLiteral("lineage")));
    EXPECT_EQ(m.value(QStringLiteral("projectName")).toString(), QStringLiteral("a_b_c_d"));
    EXPECT_TRUE(QFileInfo(QFileInfo(file).absolutePath() + QStringLiteral("/Audio")).isDir());
    EXPECT_EQ(win.w.statusText,
              QStringLiteral("Saved template \"a_b_c_d\" - it is on the start screen under Templates"));
    // Unlike Save As, a template does not become the open project: the path stays empty, the
    // changes stay unsaved and the title stays as it was.
    EXPECT_TRUE(win.w.currentProjectPath.isEmpty());
    EXPECT_TRUE(win.w.projectModified);
    EXPECT_EQ(win.w.topHeaderBar()->projectTitle(), QStringLiteral("Untitled"));

    // The same name asks first; No writes nothing.
    QFile::resize(file, 3);
    win.boxAnswer = QMessageBox::No;
    win.answers = {QStringLiteral("a_b_c_d")};
    win.w.saveAsTemplate();
    // The whole list is compared, so this also proves that the first save, when no such template
    // existed, raised no box.
    EXPECT_EQ(win.boxes, QStringList{QStringLiteral("Save as Template|A template named \"a_b_c_d\" already exists. "
                                                    "Replace it?")});
    EXPECT_EQ(QFileInfo(file).size(), 3);
}

TEST(ProjectSave, AutosaveRoundsComeEveryIntervalOfAtLeast15Seconds)
{
    // Elapsed time is in milliseconds, the interval in seconds, held between 15 and 3600. So 5 and
    // -1 both count as 15 s (15000 ms), 120 is due at 120000 ms, and 99999 is cut to 3600 s, due
    // at 3600000 ms but not one millisecond earlier.
    const std::tuple<qint64, int, bool> cases[] = {
        {14999, 5, false}, {15000, 5, true}, {119999, 120, false}, {120000, 120, true},
        {3599999, 99999, false}, {3600000, 99999, true}, {15000, -1, true},
    };
    for (const auto& [elapsed, interval, due] : cases)
        EXPECT_EQ(MainWindow::autosaveDue(elapsed, interval), due) << elapsed << " " << interval;
}

TEST(ProjectSave, AnAutosaveRoundLeavesTheSnapshotAndItsSummary)
{
    // Declared before the window, so the folder is removed after the window and its session record
    // are gone.
    QTemporaryDir root;
    Window win;
    win.w.sessionRecord = std::make_unique<SessionSnapshot>(root.path());
    win.w.topHeaderBar()->setProjectTitle(QStringLiteral("Sketch"));
    win.w.projectModified = true;
    // True says that the round was started; the files come from a writer that may still be
    // running, so the test waits before it opens them.
    ASSERT_TRUE(win.w.writeAutosaveRound());
    const QString folder = win.w.sessionRecord->folder();
    waitForAutosaveRound(win.w);
    QFile summary(folder + QStringLiteral("/session.json"));
    ASSERT_TRUE(summary.open(QIODevice::ReadOnly));
    const QJsonObject o = QJsonDocument::fromJson(summary.readAll()).object();
    EXPECT_EQ(o.value(QStringLiteral("schema")).toInt(), 1);
    EXPECT_EQ(o.value(QStringLiteral("projectName")).toString(), QStringLiteral("Sketch"));
    EXPECT_TRUE(o.value(QStringLiteral("mediaFiles")).isArray());
    QFile snapshot(folder + QStringLiteral("/snapshot.morvellan"));
    ASSERT_TRUE(snapshot.open(QIODevice::ReadOnly));
    bool ok = false;
    // Read back with the project reader itself, so the snapshot must be a whole project document
    // and not just a file that exists.
    morvellan::readProjectDocument(snapshot.readAll(), &ok);
    EXPECT_TRUE(ok);
    // A save drops the snapshot.
    win.answers = {QStringLiteral("Sketch")};
    // Once the work is in a project file of its own, the snapshot has nothing left to restore and
    // must be gone.
    win.w.saveProjectAs();
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/snapshot.morvellan")));
    win.w.sessionRecord->drop();
}

TEST(ProjectSave, TheAutosaveSummaryKeepsItsKeyOrderAndTheMediaKinds)
{
    QTemporaryDir root;
    // The bin is one object shared by the whole test process. Files noted by an earlier test would
    // turn up in the summary and break the exact lists below, so it is cleared here and again at
    // the end.
    AssetBin::instance().clear();
    const QString take = root.path() + QStringLiteral("/take.wav");
    QFile f(take);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Four bytes are enough, as the file just has to exist; nothing here plays it.
    f.write("RIFF");
    f.close();
    AssetBin::instance().noteFile(take, AssetBin::Stem, QStringLiteral("Stem"));
    // This file is never created, so it must be missing from both media lists in the summary.
    AssetBin::instance().noteFile(root.path() + QStringLiteral("/gone.wav"), AssetBin::Recording, {});

    Window win;
    win.w.sessionRecord = std::make_unique<SessionSnapshot>(root.path());
    win.w.topHeaderBar()->setProjectTitle(QStringLiteral("Ordered"));
    win.w.projectModified = true;
    ASSERT_TRUE(win.w.writeAutosaveRound());
    waitForAutosaveRound(win.w);
    QFile summary(win.w.sessionRecord->folder() + QStringLiteral("/session.json"));
    ASSERT_TRUE(summary.open(QIODevice::ReadOnly));
    // The order is checked on the raw bytes, because a parsed QJsonObject sorts its keys and would
    // hide the order in which they were written.
    const QByteArray bytes = summary.readAll();
    QStringList keys;
    for (const char* key : {"schema", "appVersion", "savedAt", "projectPath", "projectName", "tempo", "tracks",
                            "thumb", "mediaFiles", "mediaKinds"}) {
        // Keys the summary leaves out are skipped, so the test fixes the order of those present
        // and does not demand all ten. The quotes and the colon keep a key from matching inside a
        // value.
        if (bytes.contains(QByteArray("\"") + key + "\":"))
            keys << QString::fromLatin1(key);
    }
    // Starts below any valid position: "schema" is found at 1, right after the brace, and every
    // later key must stand further on.
    qsizetype last = -1;
    for (const QString& key : keys) {
        const qsizetype at = bytes.indexOf(("\"" + key + "\":").toUtf8());
        EXPECT_GT(at, last) << key.toStdString() << " in " << bytes.toStdString();
        last = at;
    }
    EXPECT_TRUE(bytes.startsWith("{\"schema\":1,\"appVersion\":")) << bytes.toStdString();
    // The summary is compact JSON on a single line.
    EXPECT_FALSE(bytes.contains('\n'));
    const QJsonObject o = QJsonDocument::fromJson(bytes).object();
    // The two arrays run in parallel: the kind at an index belongs to the file at the same index.
    // With the missing recording left out, each holds one entry.
    EXPECT_EQ(o.value(QStringLiteral("mediaFiles")).toArray(), QJsonArray{QDir::cleanPath(take)});
    EXPECT_EQ(o.value(QStringLiteral("mediaKinds")).toArray(), QJsonArray{int(AssetBin::Stem)});
    EXPECT_TRUE(bytes.indexOf("\"mediaKinds\"") > bytes.indexOf("\"mediaFiles\""));
    win.w.sessionRecord->drop();
    AssetBin::instance().clear();
}

TEST(ProjectSave, NamingAVersionKeepsItForGood)
{
    Window win;
    win.answers = {QStringLiteral("Named")};
    win.w.saveProjectAs();
    ASSERT_EQ(win.w.statusText, QStringLiteral("Version 1 kept"));
    ASSERT_TRUE(bool(win.w.toastAction)); // the "Name it" link
    const QString id = win.w.appliedState.metadata.projectId;
    // The path of the kept state identifies the version from here on; its name is read and written
    // through this path.
    const QString state = keptversions::listVersions(win.w.currentProjectPath, id).first().stateFile;

    // The spaces and the line break around the name must be trimmed before it is stored.
    win.answers = {QStringLiteral("  Chorus idea \n")};
    win.w.toastAction();
    // The first sheet was that of Save As, the second comes from the toast link. It proposes
    // nothing, as the version has no name yet.
    ASSERT_EQ(win.asked.size(), 2);
    EXPECT_EQ(win.asked[1], QStringLiteral("Name This Version|A named version is kept for good, however old it "
                                           "gets.\n\nName for version 1:|"));
    // Read back through the state's path, so this checks the name on disk and not what the window
    // remembers.
    EXPECT_EQ(readVersionName(state), QStringLiteral("Chorus idea"));
    EXPECT_EQ(win.w.statusText, QStringLiteral("Version 1 is now \"Chorus idea\" and will be kept for good"));
    const keptversions::Version listed = keptversions::listVersions(win.w.currentProjectPath, id).first();
    EXPECT_EQ(listed.name, QStringLiteral("Chorus idea"));
    // Named versions survive thinning far past the budget.
    EXPECT_TRUE(chooseVersionsToDrop({listed, listed}, QDateTime::currentDateTime().addYears(3), {}, 0).isEmpty());

    // The sheet shows the name; a blank answer or a cancel changes nothing.
    for (const std::optional<QString>& answer : {std::optional<QString>(QStringLiteral("   ")), std::optional<QString>()}) {
        // The first turn gives three spaces, the second a cancel. In neither case may the stored
        // name be cleared, as opposed to setVersionName below, where a blank name does clear it.
        win.answers = {answer};
        win.w.nameProjectVersion(state, 1);
        // The list of sheets keeps growing, so the last entry is the one just shown.
        EXPECT_TRUE(win.asked.last().endsWith(QStringLiteral("|Chorus idea")));
        EXPECT_EQ(readVersionName(state), QStringLiteral("Chorus idea"));
    }
    // A read-only name file still goes when the name is cleared.
    const QString side = QFileInfo(state).absolutePath() + QLatin1Char('/') + QFileInfo(state).completeBaseName() +
                         QStringLiteral(".name");
    // On Windows a read-only file cannot be deleted until that mark is taken off. On Unix the
    // rights of the folder decide, so there this step asks less.
    QFile::setPermissions(side, QFileDevice::ReadOwner);
    EXPECT_TRUE(versions::setVersionName(state, QStringLiteral(" ")));
    EXPECT_FALSE(QFileInfo::exists(side));
    // No state file exists at that path, so the call must refuse instead of leaving a name that
    // belongs to nothing.
    EXPECT_FALSE(versions::setVersionName(state + QStringLiteral(".gone"), QStringLiteral("x")));

    // Stands for a version that was removed while its link was still on screen: naming it reports
    // this in the status line.
    QFile::remove(state);
    win.w.nameProjectVersion(state, 1);
    EXPECT_EQ(win.w.statusText, QStringLiteral("That version is no longer kept"));
}

TEST(ProjectSave, TheCoverPictureFollowsTheCoverArt)
{
    Window win;
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // The metadata holds the picture as base64 text, while the cover file holds the decoded bytes.
    win.w.appliedState.metadata.coverArt = png.toBase64();
    win.answers = {QStringLiteral("Covered")};
    win.w.saveProjectAs();
    const QString cover = projectCoverPath(win.w.currentProjectPath);
    ASSERT_FALSE(cover.isEmpty());
    QFile file(cover);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Equal byte for byte, so the picture is written as it came and not encoded again.
    EXPECT_EQ(file.readAll(), png);
    file.close();

    win.w.appliedState.metadata.coverArt.clear(); // no cover art: the file goes at the next save
    // The art was cleared directly in the state, past any edit that would mark the project, so the
    // flag is set by hand.
    win.w.projectModified = true;
    win.w.saveProject();
    EXPECT_FALSE(QFileInfo::exists(cover));
}

TEST(ProjectSave, TheNameSheetsAsTheyLook)
{
    MainWindow w;
    w.resize(900, 600);
    const std::tuple<const char*, QString, QString, QString> sheets[] = {
        {"save-as-sheet.png", QStringLiteral("Save Project"), QStringLiteral("Project name:"),
         QStringLiteral("Untitled")},
        {"name-version.png", QStringLiteral("Name This Version"),
         QStringLiteral("A named version is kept for good, however old it gets.\n\nName for version 3:"),
         QStringLiteral("Chorus idea")},
    };
    for (const auto& [file, title, text, proposed] : sheets) {
        // The pointer deletes the sheet at the end of each turn, before the window it was made for
        // goes away.
        std::unique_ptr<uisheet::detail::InputSheet> sheet(newNameSheet(&w, title, text, proposed));
        sheet->show();
        // Lets the pending layout and paint events run, so that the picture shows the finished
        // sheet.
        QApplication::processEvents();
        EXPECT_EQ(nameSheetText(sheet.get()), proposed);
        // The macro is a string literal and joins with "/" at compile time. The pictures are there
        // to be looked at: the test checks that they can be saved, not how they look.
        const QString out = QStringLiteral(UI_ARTEFACT_DIR "/") + QString::fromLatin1(file);
        QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
        EXPECT_TRUE(sheet->grab().save(out)) << out.toStdString();
        sheet->hide();
    }
}

TEST(ProjectSave, VersionsAndSnapshotsCarryAPictureOfTheView)
{
    QTemporaryDir root;
    Window win;
    win.w.resize(1000, 640);
    win.w.show(); // a hidden window gives no picture
    win.answers = {QStringLiteral("Pictured")};
    win.w.saveProjectAs();
    // Looked up by path and identity together, as the versions folder is named by the identity.
    const QList<keptversions::Version> kept =
        keptversions::listVersions(win.w.currentProjectPath, win.w.appliedState.metadata.projectId);
    ASSERT_EQ(kept.size(), 1);
    const QImage picture(kept.first().pictureFile);
    ASSERT_FALSE(picture.isNull()) << kept.first().pictureFile.toStdString();
    // The window is 1000 wide, so a picture of at most 800 shows that it was scaled down or covers
    // less than the whole width.
    EXPECT_LE(picture.width(), 800);

    win.w.sessionRecord = std::make_unique<SessionSnapshot>(root.path());
    win.w.projectModified = true;
    ASSERT_TRUE(win.w.writeAutosaveRound());
    waitForAutosaveRound(win.w);
    // A missing or damaged file gives a null image, so this checks both that the picture exists
    // and that it can be decoded.
    EXPECT_FALSE(QImage(win.w.sessionRecord->folder() + QStringLiteral("/snapshot.png")).isNull());
    win.w.sessionRecord->drop();
}

TEST(ProjectSave, EachSaveRendersTheStartScreenThumbnailWhole)
{
    auto clip = std::make_unique<morvellan::ClipData>(); // outlives the window that shows it
    Window win;
    clip->kind = QStringLiteral("audio");
    // No such file exists, so the thumbnail has to come out even when the audio of a clip cannot
    // be read.
    clip->filePath = QStringLiteral("/nowhere/loop.wav");
    // Starting at 2 s and lasting 4 s, the clip covers the timeline from 2 s to 6 s.
    clip->timelinePositionSeconds = 2.0;
    clip->clipLengthSeconds = 4.0;
    win.w.timeline->addClipItem(clip.get(), false);
    win.answers = {QStringLiteral("Thumbed")};
    win.w.saveProjectAs();
    const QString thumb = projectThumbPath(win.w.currentProjectPath);
    ASSERT_FALSE(thumb.isEmpty());
    const QImage first(thumb);
    ASSERT_FALSE(first.isNull()) << thumb.toStdString();
    EXPECT_GE(first.width(), 740);
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    first.save(QStringLiteral(UI_ARTEFACT_DIR "/save-thumbnail.png"));
    // Taken before the second save as the mark that its file must not be older than.
    const QDateTime written = QFileInfo(thumb).lastModified();

    // The next save replaces it through a file of its own; none is left beside it.
    win.w.projectModified = true;
    win.w.saveProject();
    EXPECT_FALSE(QImage(thumb).isNull());
    // Equal times are allowed, because two quick saves can fall within one tick of the file
    // system's clock.
    EXPECT_GE(QFileInfo(thumb).lastModified(), written);
    // The new picture is first written under a ".part-" name, and a leftover would mean that the
    // replacing step did not finish.
    EXPECT_TRUE(QDir(projectThumbsFolder()).entryList({QStringLiteral("*.part-*")}, QDir::Files).isEmpty());
}

TEST(ProjectSave, TheContextToolbarRowFirstHoldsTheEditingToolbar)
{
    MainWindow w;
    auto* row = w.findChild<QWidget*>(QStringLiteral("ContextToolbarRow"));
    ASSERT_NE(row, nullptr);
    // The member and the child found by name must be one and the same widget, so style rules aimed
    // at the name reach the row the window uses.
    EXPECT_EQ(row, w.contextToolbarRow);
    EXPECT_EQ(row->parentWidget(), &w);
    // Equal minimum and maximum heights pin the row to 36 pixels, whatever the layout around it
    // asks for.
    EXPECT_EQ(row->minimumHeight(), 36);
    EXPECT_EQ(row->maximumHeight(), 36);
    EXPECT_EQ(row->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(row->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(row->property("morvellanThemeTemplate").toString(),
              QStringLiteral("#ContextToolbarRow { background: transparent; }"));
    // An unset property reads as an invalid QVariant, so this says that no theme refresh is still
    // owed to the row.
    EXPECT_FALSE(row->property("morvellanThemeStale").isValid());
    auto* layout = qobject_cast<QHBoxLayout*>(row->layout());
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->spacing(), 0);
    EXPECT_EQ(layout->contentsMargins(), QMargins());
    // One toolbar, made in the row; the header layout has moved it into the header since.
    ASSERT_NE(w.editingToolbar, nullptr);
    // The search goes through the whole window at any depth, so a second toolbar would be found
    // wherever it was placed.
    EXPECT_EQ(w.findChildren<TimelineEditingToolbar*>().size(), 1);
    // Which of the three places holds the toolbar depends on the header layout, so any of them
    // will do; outside them it would be lost to the user.
    EXPECT_TRUE(w.topBar->isAncestorOf(w.editingToolbar) || w.headerParking->isAncestorOf(w.editingToolbar)
                || row->isAncestorOf(w.editingToolbar));
    // The row lies under the header: a click at the top left reaches the menus, not the row.
    w.resize(900, 600);
    w.show();
    QApplication::processEvents();
    // childAt gives the deepest visible child at the point. Both checks are needed, because a
    // widget is not its own ancestor: the first catches something inside the row, the second the
    // row itself.
    EXPECT_FALSE(row->isAncestorOf(w.childAt(5, 5)) || w.childAt(5, 5) == row);
}

namespace {

// The defaults describe an editor who has not chosen yet and whose link is still valid. In
// sendBack, -1 means not decided, 0 no and 1 yes; a negative daysLeft gives a link that has run
// out.
struct Received {
    QString id = QStringLiteral("share-r");
    QString role = QStringLiteral("editor");
    int sendBack = -1;
    int daysLeft = 3;
};

void keepRecord(const Received& r, const QString& path)
{
    collab::ShareRecord record;
    record.id = r.id;
    record.role = r.role;
    // Differs from the name the test saves under, so the question can be seen to use the project's
    // own title and not this one.
    record.name = QStringLiteral("Their Song");
    record.path = path;
    record.other = QStringLiteral("Ada");
    record.sendBack = r.sendBack;
    // Counted from now in UTC: 3 gives a link good for three more days, -1 one that ran out
    // yesterday.
    record.expires = QDateTime::currentDateTimeUtc().addDays(r.daysLeft);
    collab::saveRecords({record});
}

} // namespace

TEST(ProjectSave, AReceivedProjectAsksOnceWhetherSavesGoBack)
{
    struct Case {
        const char* name;
        Received record;
        // What the question hook returns: -1 cancels the save, 0 saves without sending, 1 saves
        // and sends. A 0 or 1 is also stored in the record.
        int answer;         // of the question; -2: it must not come
        bool written;
        // Stays -1 after a cancel, so the question is still open, and for the sender, who is not
        // asked at all.
        int sendBackAfter;
        // A send needs an editor's record, a yes and a link still valid. The expired case has the
        // yes but sends nothing, although the save itself goes through.
        int sends;
    } cases[] = {
        {"cancelled", {}, -1, false, -1, 0},
        {"save, box cleared", {}, 0, true, 0, 0},
        {"save, box ticked", {}, 1, true, 1, 1},
        {"already chosen", {QStringLiteral("share-r"), QStringLiteral("editor"), 1, 3}, -2, true, 1, 1},
        {"a project this user sent", {QStringLiteral("share-r"), QStringLiteral("sender"), -1, 3}, -2, true, -1, 0},
        {"an expired link", {QStringLiteral("share-r"), QStringLiteral("editor"), 1, -1}, -2, true, 1, 0},
    };
    QStringList sent;
    // A reference to the table the application itself uses, so hooks set here take effect in the
    // window. The copy on the next line is what gets put back at the end.
    collab::SendBackCalls& calls = collab::sendBackCalls();
    const collab::SendBackCalls saved = calls;
    bool running = false;
    calls.running = [&] { return running; };
    calls.send = [&](const QString& id, const QString& file) { sent << id + QLatin1Char('|') + file; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sent.clear();
        Window win;
        win.answers = {QStringLiteral("Received")};
        // The record is looked up by path, so the project needs a file before the record can point
        // to it.
        win.w.saveProjectAs(); // a first file; the record names it from now on
        const QString path = win.w.currentProjectPath;
        ASSERT_FALSE(path.isEmpty());
        keepRecord(c.record, path);
        QStringList asked;
        win.w.askSendBackQuestion = [&](const QString& project, const QString& other) {
            asked << project + QLatin1Char('|') + other;
            return c.answer;
        };
        // Taken after the first save, so the check below measures the second one alone: up by 1
        // when written, unchanged when cancelled.
        const std::uint64_t before = win.w.saveCounter;
        win.w.projectModified = true;
        win.w.saveProject();
        // The two parts are the project's title and the other person's name from the record.
        // Comparing the whole list also catches a question that comes twice.
        EXPECT_EQ(asked, c.answer == -2 ? QStringList() : QStringList{QStringLiteral("Received|Ada")});
        EXPECT_EQ(win.w.saveCounter, before + (c.written ? 1 : 0));
        EXPECT_EQ(win.w.projectModified, !c.written);
        collab::ShareRecord record;
        // Fetched again from the stored records, so the choice must have been saved and not just
        // kept in the window.
        ASSERT_TRUE(collab::findRecordByPath(path, c.record.role, &record));
        EXPECT_EQ(record.sendBack, c.sendBackAfter);
        EXPECT_TRUE(sent.isEmpty()); // never inside the save itself
        // The send is queued on the event loop and not made during the save, so it shows up once
        // the events have run.
        QApplication::processEvents();
        EXPECT_EQ(sent.size(), c.sends);
        if (c.sends)
            EXPECT_EQ(sent.first(), QStringLiteral("share-r|") + path);

        // The question comes no more once answered; a send still running is said instead of queued.
        if (c.sendBackAfter == 1 && c.sends) {
            // Pretends that the earlier send is still under way while the project is saved again.
            // The save itself succeeds, but nothing is queued, and the status line says that this
            // state goes out with the next save.
            running = true;
            sent.clear();
            asked.clear();
            win.w.projectModified = true;
            win.w.saveProject();
            QApplication::processEvents();
            EXPECT_TRUE(asked.isEmpty());
            EXPECT_TRUE(sent.isEmpty());
            EXPECT_EQ(win.w.statusText,
                      QStringLiteral("Saved. The last save is still being sent; this one goes with the next save."));
            // The flag is shared by all cases, so it has to be down again before the next one
            // expects a send.
            running = false;
        }
    }
    // The hooks refer to local variables of this test, so the old table must be back before those
    // go out of scope.
    calls = saved;
    // Leaves no record behind that a later test saving to the same path could run into.
    collab::saveRecords({});
}

TEST(ProjectSave, TheSendBackQuestionAsItLooks)
{
    MainWindow w;
    // The other person's name is a single space, which counts as no name: the title and the box
    // must then say "your collaborator".
    std::unique_ptr<QDialog> dialog(collabui::newSendBackDialog(&w, QStringLiteral("Their Song"), QStringLiteral(" ")));
    dialog->show();
    QApplication::processEvents();
    const auto* title = dialog->findChild<QLabel*>(QStringLiteral("Title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), QStringLiteral("Send your changes back to your collaborator?"));
    const auto* box = dialog->findChild<QCheckBox*>();
    ASSERT_NE(box, nullptr);
    // Ticked from the start, so a user who just confirms the dialog agrees to send; keeping the
    // changes back takes a click.
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(box->text(), QStringLiteral("Send back to your collaborator when I save"));
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Save"));
    EXPECT_GE(dialog->width(), 460);
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    EXPECT_TRUE(dialog->grab().save(QStringLiteral(UI_ARTEFACT_DIR "/send-back-question.png")));
}

TEST(ProjectSave, RecordedTakesMoveIntoTheProjectBeforeItIsWritten)
{
    QTemporaryDir temp;
    const QString take = temp.filePath(QStringLiteral("Take 1.wav"));
    {
        QFile f(take);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The content is no real audio, as the test follows the file and not its sound. The QFile
        // closes at the end of the block, so the bytes are on disk before the save looks for them.
        f.write(QByteArray(64, 'x'));
    }
    auto clip = std::make_unique<morvellan::ClipData>();
    clip->kind = QStringLiteral("audio");
    clip->filePath = take;
    clip->clipLengthSeconds = 1.0;
    Window win;
    ASSERT_NE(win.w.recorder, nullptr);
    win.w.timeline->addClipItem(clip.get(), false);
    {
        audiodev::TakeRecorder& r = audiodev::takeRecorder();
        // The lock guards the list of finished takes. The block ends before the save, because code
        // that takes the same lock on this thread could never get it while the guard is held.
        std::lock_guard g(r.finishedLock);
        r.finished.push_back({take.toStdString(), take.toStdString(), true});
    }
    win.answers = {QStringLiteral("Recorded")};
    win.w.saveProjectAs();
    const QString audio = QFileInfo(win.w.currentProjectPath).absolutePath() + QStringLiteral("/Audio");
    // The recorder's copy is the one the window plays and the file names; no second copy.
    EXPECT_EQ(clip->filePath, audio + QStringLiteral("/Take 1.wav"));
    // The exact listing rules out a second copy, which could arise if the save collected the
    // clip's file again after the take had been moved in.
    EXPECT_EQ(QDir(audio).entryList(QDir::Files), QStringList{QStringLiteral("Take 1.wav")});
    // Gathers the clip paths from the state last saved. They are relative to the project folder,
    // "Audio/Take 1.wav", while the clip in the window holds the full path, so the project can be
    // moved as a whole.
    QStringList saved;
    for (const morvellan::TrackState& t : win.w.lastSavedState.tracks)
        for (const morvellan::ClipState& c : t.clips)
            saved << c.filePath;
    EXPECT_EQ(saved, QStringList{QStringLiteral("Audio/Take 1.wav")});
    EXPECT_TRUE(QFileInfo::exists(take)); // the temporary take stays
    audiodev::TakeRecorder& r = audiodev::takeRecorder();
    std::lock_guard g(r.finishedLock);
    // The recorder lives as long as the process, so the list is emptied for the tests that follow.
    r.finished.clear();
}
