// The start screen's recent list, its first-run seed, rename and duplicate on
// real folders, the project card menu, the time texts and the pictures.
#include "app/core/SettingsStore.h"
#include "model/RecentProjects.h"
#include "plugins/scan/ProgramFolders.h"
#include "ui/startscreen/MorvellanDashboard.h"
#include "ui/startscreen/ProjectCards.h"
#include "ui/startscreen/ProjectFiles.h"
#include "ui/startscreen/ProjectPictures.h"
#include "ui/startscreen/StartCards.h"
#include "ui/startscreen/StartControls.h"
#include "ui/startscreen/StartTimeTexts.h"
#include "ui/theme/ThemePalette.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Returns the cleaned absolute path, the form in which the tests compare listed projects. It uses
// EXPECT_TRUE because the ASSERT macros can't be used in a function that returns a value. The
// default {} is the smallest JSON object a project file can hold.
QString write(const QString& path, const QByteArray& bytes = "{}")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Moves the modification time without touching the contents. Qt needs an open file for that, and
// ReadWrite doesn't empty it.
void age(const QString& path, const QDateTime& when)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
}

// A file that can't be opened, isn't a JSON object or has no metadata gives an empty name, so a
// damaged project fails the comparison instead of stopping the test.
QString projectNameIn(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object().value("metadata").toObject().value("projectName").toString();
}

// Sets just what ordering and display need; tempo, tracks and pictures keep their defaults.
RecentProjects::Entry entry(const QString& path, const QString& name, const QDateTime& opened, bool pinned = false)
{
    RecentProjects::Entry e;
    e.path = path;
    e.name = name;
    e.opened = opened;
    e.pinned = pinned;
    return e;
}

QStringList names(const RecentProjects::List& list)
{
    QStringList out;
    for (const auto& e : list)
        out << e.name;
    return out;
}

// The stored list and the dashboard's hooks outlive a single test, so the fixture resets them on
// both sides. Questions and messages are replaced by functions, which lets renaming and
// duplicating run without a dialog that waits for a user.
class Recent : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto store = app::openSettings();
        store->remove(QStringLiteral("recentProjects"));
        // Saving an empty list is not the same as having none: after the removal alone, the next
        // load would count as a first start and fill the list from the project folders.
        RecentProjects::save(*store, {});
        QDir().mkpath(projectThumbsFolder());
        MorvellanDashboard::nameAsker() = {};
        // Captures the fixture, so TearDown has to clear it before the fixture is destroyed.
        MorvellanDashboard::messenger() = [this](QWidget*, const QString& title, const QString& text) {
            messages << title + QStringLiteral(": ") + text;
        };
        // An empty hook means the real folder rename; the failure test puts in one that refuses.
        projectfiles::folderRename() = {};
    }
    void TearDown() override
    {
        MorvellanDashboard::nameAsker() = {};
        MorvellanDashboard::messenger() = {};
        projectfiles::folderRename() = {};
    }

    // Replaces the whole stored list; nothing of the earlier entries is kept.
    void list(const RecentProjects::List& entries) { RecentProjects::save(*app::openSettings(), entries); }

    QTemporaryDir dir;
    QStringList messages;
};

// Forty minutes past midnight on a Wednesday, so that something under an hour old can already
// belong to yesterday. Many expected texts below depend on this moment.
const QDateTime kNow(QDate(2026, 3, 11), QTime(0, 40));

} // namespace

TEST_F(Recent, theStoredListComesBackPinsFirstNewestFirstWithMissingOnesFlagged)
{
    const QString a = write(dir.filePath("a.morvellan"));
    const QString b = write(dir.filePath("b.morvellan"));
    // Is not written to disk, so it stands for a project that was moved or deleted.
    const QString gone = dir.filePath("gone.morvellan");
    // In the pins case A is the newest of all but comes last: G, pinned and two days old, goes
    // before B, pinned and three days old, and the unpinned A follows.
    const struct {
        const char* what;
        RecentProjects::List stored;
        QStringList shown;
    } cases[] = {
        { "newest first", { entry(a, "A", kNow.addDays(-2)), entry(b, "B", kNow.addDays(-1)) }, { "B", "A" } },
        { "pins first, newest pin first",
          { entry(a, "A", kNow.addDays(-1)), entry(b, "B", kNow.addDays(-3), true), entry(gone, "G", kNow.addDays(-2), true) },
          { "G", "B", "A" } },
        { "missing stays listed", { entry(gone, "G", kNow) }, { "G" } },
    };
    for (const auto& c : cases) {
        list(c.stored);
        const RecentProjects::List shown = RecentProjects::loadForStartScreen();
        EXPECT_EQ(names(shown), c.shown) << c.what;
        // A missing file changes the flag and not the place in the list.
        for (const RecentProject& e : shown)
            EXPECT_EQ(e.exists, e.path != gone) << c.what;
    }

    // Saving keeps 20, pins ahead of the cut.
    RecentProjects::List many;
    // Entry 24 is the oldest but pinned. It takes the first of the 20 places, and 0 to 18 fill the
    // other 19, so 18 is last and 19 to 23 are dropped.
    for (int i = 0; i < 25; ++i)
        many << entry(dir.filePath(QStringLiteral("%1.morvellan").arg(i)), QString::number(i), kNow.addSecs(-i), i == 24);
    list(many);
    const RecentProjects::List kept = RecentProjects::loadForStartScreen();
    ASSERT_EQ(kept.size(), 20);
    EXPECT_EQ(kept.first().name, QStringLiteral("24"));
    EXPECT_EQ(kept.last().name, QStringLiteral("18"));
}

TEST_F(Recent, removingAndPinningWriteOnlyWhenSomethingChanged)
{
    const QString a = write(dir.filePath("a.morvellan"));
    list({ entry(a, "A", kNow), entry(dir.filePath("b.morvellan"), "B", kNow.addDays(-1)) });
    auto store = app::openSettings();
    store->setValue(QStringLiteral("recentProjects/marker"), 7); // a save rewrites the group's items only
    store->sync();
    // The sync writes out what is pending, so the time read here is a baseline that a later write
    // would move.
    const QDateTime before = QFileInfo(store->fileName()).lastModified();
    // A write in the same instant could carry the same file time; the pause makes a needless one
    // visible.
    QTest::qWait(20);
    EXPECT_FALSE(RecentProjects::remove(*store, dir.filePath("unlisted.morvellan")));
    EXPECT_FALSE(RecentProjects::remove(*store, QString()));
    // An unlisted path, an empty path and a pin state that already holds are all no change, and
    // return false.
    EXPECT_FALSE(RecentProjects::setPinned(*store, a, false)); // already unpinned
    store->sync();
    EXPECT_EQ(QFileInfo(store->fileName()).lastModified(), before);

    EXPECT_TRUE(RecentProjects::setPinned(*store, dir.filePath("b.morvellan"), true));
    EXPECT_EQ(names(RecentProjects::loadForStartScreen()), QStringList({ "B", "A" }));
    // The path is cleaned before it is compared, so ./sub/../b.morvellan finds b.morvellan
    // although no folder sub exists.
    EXPECT_TRUE(RecentProjects::remove(*store, dir.filePath("./sub/../b.morvellan")));
    EXPECT_EQ(names(RecentProjects::loadForStartScreen()), QStringList({ "A" }));
    // Paths differing in letter case are two projects here.
    RecentProjects::add(*store, dir.filePath("A.morvellan"), "Upper", 0, 0, {});
    EXPECT_TRUE(RecentProjects::remove(*store, a));
    EXPECT_EQ(names(RecentProjects::loadForStartScreen()), QStringList({ "Upper" }));
}

// Needs project folders that hold no newer project files of their own, since the expected order
// goes by file time alone.
TEST_F(Recent, theFirstStartSeedsTheListFromTheProjectFoldersOnlyOnce)
{
    // Undoes the empty list SetUp saved, which would otherwise count as an earlier start.
    app::openSettings()->remove(QStringLiteral("recentProjects"));
    const QString songs = app::projectsFolder();
    QStringList made;
    // The files are made a minute apart, with s0 the newest. Odd ones lie two folders down and
    // every third has its ending in capitals, so the scan has to go into subfolders and ignore the
    // letter case of endings.
    for (int i = 0; i < 22; ++i) {
        const QString sub = i % 2 ? QStringLiteral("/deep/er/") : QStringLiteral("/");
        const QString p = write(songs + sub + QStringLiteral("s%1.%2").arg(i).arg(i % 3 ? "morvellan" : "MRV"));
        age(p, kNow.addSecs(-60 * i));
        made << p;
    }
    write(songs + "/notes.txt");
    write(songs + "/.hidden.morvellan");
    // Lies outside the projects folder, has the other ending and is 30 seconds newer than s0, so
    // it has to come first.
    const QString top = write(documentsRoot() + "/Top.morvproj");
    age(top, kNow.addSecs(30));
    const RecentProjects::List seeded = RecentProjects::loadForStartScreen();
    // 23 projects qualify and 20 are kept: Top, then s0 to s18. The text file and the dot file
    // must not take a place.
    ASSERT_EQ(seeded.size(), 20);
    EXPECT_EQ(seeded[0].path, top);
    EXPECT_EQ(seeded[1].path, made[0]);
    EXPECT_EQ(seeded[1].name, QStringLiteral("s0"));
    EXPECT_EQ(seeded[19].path, made[18]);
    // A project reached through more than one scanned folder may still be listed just once.
    QSet<QString> once;
    for (const auto& e : seeded)
        once.insert(e.path);
    EXPECT_EQ(once.size(), 20);
    EXPECT_EQ(app::openSettings()->value(QStringLiteral("recentProjects/schema")).toInt(), 1);

    list({});
    EXPECT_TRUE(RecentProjects::loadForStartScreen().isEmpty()); // not scanned again
}

TEST_F(Recent, theMetaLineNamesTempoAndTracks)
{
    // A tempo of 99.5 keeps its decimal while 100.4 is shown as 100. A tempo or track count of
    // zero drops its part and the separator with it, and a single track is written without the
    // plural s.
    const struct {
        double tempo;
        int tracks;
        const char* line;
    } cases[] = {
        { 99.5, 0, "99.5 BPM" }, { 128, 3, "128 BPM  \u00B7  3 tracks" }, { 0, 1, "1 track" }, { 0, 0, "" },
        { 100.4, 0, "100 BPM" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(recentMetaLine(c.tempo, c.tracks, QStringLiteral("  \u00B7  ")), QString::fromUtf8(c.line));
}

// The project's path is the key to its list entry, its pictures and the dashboard's selection, so
// a rename that changed the disk alone would leave all of them pointing at nothing.
TEST_F(Recent, renamingAProjectInItsOwnFolderMovesFolderFileNameEntryAndPictures)
{
    // File and folder share the name Song, and that is what makes the rename take the folder
    // along.
    const QString song = write(dir.filePath("Projects/Song/Song.morvellan"), R"({"metadata":{"projectName":"Song"},"tracks":[]})");
    write(dir.filePath("Projects/Song/Audio/take.wav"), "wav");
    RecentProjects::add(*app::openSettings(), song, "Song", 120, 2, "1|1|0,0,500,0");
    // The picture files are named after the project's path and so have to be moved when it
    // changes.
    const QString thumb = write(projectThumbPath(song), "png");
    const QString cover = write(projectCoverPath(song), "cover");
    MorvellanDashboard d;
    d.selectedPath = song;
    // The asker gets the old name to offer and returns the answer with blanks around it, which
    // must be trimmed to Demo.
    MorvellanDashboard::nameAsker() = [](QWidget*, const QString& old) {
        EXPECT_EQ(old, QStringLiteral("Song"));
        return QStringLiteral("  Demo ");
    };
    d.renameProject(song);
    const QString demo = QDir::cleanPath(dir.filePath("Projects/Demo/Demo.morvellan"));
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    EXPECT_TRUE(QFileInfo::exists(demo));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("Projects/Song")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("Projects/Demo/Audio/take.wav")));
    EXPECT_EQ(projectNameIn(demo), QStringLiteral("Demo"));
    const RecentProjects::List now = RecentProjects::loadForStartScreen();
    // One entry, not two: the old one is rewritten in place of adding another, and it keeps the
    // tempo of 120.
    ASSERT_EQ(now.size(), 1);
    EXPECT_EQ(now[0].path, demo);
    EXPECT_EQ(now[0].name, QStringLiteral("Demo"));
    EXPECT_EQ(now[0].tempo, 120.0);
    EXPECT_EQ(now[0].thumbnailPath, projectThumbPath(demo));
    EXPECT_EQ(now[0].coverPath, projectCoverPath(demo));
    EXPECT_FALSE(QFileInfo::exists(thumb));
    EXPECT_FALSE(QFileInfo::exists(cover));
    EXPECT_EQ(d.selectedPath, demo);
    EXPECT_EQ(d.recentFiles, QStringList({ demo }));

    // A file in a shared folder: only the file is renamed.
    const QString beat = write(dir.filePath("Projects/Beat.morvellan"));
    // The folder is called Projects, not Beat, so it belongs to other projects as well and must
    // keep its name. The empty last argument means that no project is open.
    auto out = projectfiles::renameProject(beat, "Groove", {});
    EXPECT_EQ(out.kind, projectfiles::Outcome::Done);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("Projects/Groove.morvellan")));
    // Letter case only.
    out = projectfiles::renameProject(dir.filePath("Projects/Groove.morvellan"), "groove", {});
    // Changing Groove to groove has to count as a real rename, not as a clash with the file
    // itself.
    EXPECT_EQ(out.kind, projectfiles::Outcome::Done);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("Projects/groove.morvellan")));
}

// File, folder and the name inside the JSON have to agree after every outcome, so each refusal is
// followed by a look at the disk.
TEST_F(Recent, aRefusedOrFailedRenameLeavesTheDiskAsItWas)
{
    // The new name is needed twice, for the file and for its folder. Other.morvellan blocks the
    // first and the folder Taken the second, although Taken holds no project.
    const QString song = write(dir.filePath("P/Song/Song.morvellan"), R"({"metadata":{"projectName":"Song"}})");
    write(dir.filePath("P/Song/Other.morvellan"));
    write(dir.filePath("P/Taken/x.txt"));
    const QString nameRule = "A project name cannot be empty or contain any of these: \\ / : * ? \" < > |";
    // The open field is the path of the project the DAW has open; when it is the one being
    // renamed, even a valid name is refused.
    const struct {
        const char* name;
        QString open;
        QString message;
    } cases[] = {
        { "Demo.", {}, nameRule },
        { "a:b", {}, nameRule },
        { "   ", {}, nameRule },
        { "Other", {}, "There is already a project called \"Other\" there." },
        { "Taken", {}, "There is already a project called \"Taken\" there." },
        { "Demo", song, "This project is open in the DAW. Use File > Save As there to give it a new name." },
    };
    for (const auto& c : cases) {
        const auto out = projectfiles::renameProject(song, QString::fromUtf8(c.name), c.open);
        EXPECT_NE(out.kind, projectfiles::Outcome::Done) << c.name;
        EXPECT_EQ(out.message, c.message) << c.name;
        EXPECT_TRUE(QFileInfo::exists(song)) << c.name;
        EXPECT_EQ(projectNameIn(song), QStringLiteral("Song")) << c.name;
    }
    // The same name again is neither a success nor an error, so a caller has nothing to update and
    // nothing to report.
    EXPECT_EQ(projectfiles::renameProject(song, "Song", {}).kind, projectfiles::Outcome::Nothing);

    // The folder cannot be renamed: the file gets its old name back.
    projectfiles::folderRename() = [](const QString&, const QString&) { return false; };
    // The folder is refused after the file has already been renamed, so the file name and the name
    // in the JSON both have to be put back.
    const auto out = projectfiles::renameProject(song, "Demo", {});
    EXPECT_EQ(out.kind, projectfiles::Outcome::Failed);
    EXPECT_EQ(out.message,
              QStringLiteral("The project's folder could not be renamed. A file in it may be open in another program."));
    EXPECT_TRUE(QFileInfo::exists(song));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("P/Song/Demo.morvellan")));
    EXPECT_EQ(projectNameIn(song), QStringLiteral("Song"));

    // The dashboard shows the refusal under its title and asks nothing for the open project.
    MorvellanDashboard d;
    d.currentWorkspaceProject = [song] { return song; };
    bool asked = false;
    MorvellanDashboard::nameAsker() = [&](QWidget*, const QString&) {
        asked = true;
        return QStringLiteral("x");
    };
    d.renameProject(song);
    // The refusal comes before the question, so the user doesn't type a name that can't be used.
    EXPECT_FALSE(asked);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Rename Project: This project is open in the DAW."));
}

TEST_F(Recent, duplicatingCopiesBesideTheOriginalWithAFreeNameAndNoVersions)
{
    // The files stand for what a project folder can hold: the project, an old version, audio and a
    // dot file. Just the versions stay behind in a copy.
    const QString song = write(dir.filePath("P/Song/Song.morvellan"), R"({"metadata":{"projectName":"Song"}})");
    write(dir.filePath("P/Song/Versions/v1.mvv"));
    write(dir.filePath("P/Song/Audio/take.wav"));
    write(dir.filePath("P/Song/.settings"));
    RecentProjects::add(*app::openSettings(), song, "Song", 91.5, 6, "1|2|0,0,900,1");
    write(projectThumbPath(song), "thumb");
    MorvellanDashboard d;
    d.duplicateProject(song);
    // The second copy finds Song copy taken and becomes Song copy 2.
    d.duplicateProject(song);
    EXPECT_TRUE(messages.isEmpty());
    const QString first = QDir::cleanPath(dir.filePath("P/Song copy/Song copy.morvellan"));
    const QString second = QDir::cleanPath(dir.filePath("P/Song copy 2/Song copy 2.morvellan"));
    for (const QString& copy : { first, second }) {
        EXPECT_TRUE(QFileInfo::exists(copy)) << copy.toStdString();
        const QString folder = QFileInfo(copy).absolutePath();
        // The project file is renamed within the copy; one still called Song.morvellan would leave
        // two projects in the folder.
        EXPECT_FALSE(QFileInfo::exists(folder + "/Song.morvellan"));
        EXPECT_FALSE(QFileInfo::exists(folder + "/Versions"));
        EXPECT_TRUE(QFileInfo::exists(folder + "/Audio/take.wav"));
        EXPECT_TRUE(QFileInfo::exists(folder + "/.settings"));
        EXPECT_EQ(projectNameIn(copy), QFileInfo(copy).completeBaseName());
        // The thumbnail needs a copy of its own under the new path's key.
        EXPECT_TRUE(QFileInfo::exists(projectThumbPath(copy)));
    }
    const RecentProjects::List now = RecentProjects::loadForStartScreen();
    ASSERT_EQ(now.size(), 3);
    // The later copy is the newest entry, and it takes tempo, tracks and sketch from the
    // original's entry, as the project file here holds none of them.
    EXPECT_EQ(now[0].path, second);
    EXPECT_EQ(now[0].tempo, 91.5);
    EXPECT_EQ(now[0].tracks, 6);
    EXPECT_EQ(now[0].sketch, QStringLiteral("1|2|0,0,900,1"));
    EXPECT_TRUE(QFileInfo::exists(song));

    // A single file is copied beside itself; one that is not listed gets no entry.
    const QString beat = write(dir.filePath("P/Beat.morvellan"));
    // P is not named after Beat, so the file is copied alone and the rest of P is not.
    const auto out = projectfiles::duplicateProject(beat);
    EXPECT_EQ(out.kind, projectfiles::Outcome::Done);
    EXPECT_EQ(out.path, QDir::cleanPath(dir.filePath("P/Beat copy.morvellan")));
    EXPECT_EQ(RecentProjects::loadForStartScreen().size(), 3);
}

TEST_F(Recent, copyFolderTreeRefusesToOverwriteAndSkipsTheNamedFolderInAnyCase)
{
    write(dir.filePath("S/a.txt"));
    write(dir.filePath("S/versions/old.mvv"));
    write(dir.filePath("S/VersionsKeep/k.txt"));
    // The folder to skip is matched by its whole name in any letter case: versions stays behind,
    // VersionsKeep is copied.
    EXPECT_TRUE(copyFolderTree(dir.filePath("S"), dir.filePath("T"), "Versions"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("T/versions")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("T/VersionsKeep/k.txt")));
    EXPECT_FALSE(copyFolderTree(dir.filePath("S"), dir.filePath("T"), "Versions")); // a.txt exists there
    // Valid JSON isn't enough: an array has no place for metadata, so the name can't be set.
    EXPECT_FALSE(setProjectNameInFile(write(dir.filePath("bad.morvellan"), "[1,2]"), "x"));
    EXPECT_FALSE(setProjectNameInFile(dir.filePath("none.morvellan"), "x"));
}

TEST_F(Recent, theNameRuleRefusesWhatNoFileSystemTakes)
{
    // Outer blanks are refused here and not trimmed, so a caller has to trim first, as the rename
    // does with "  Demo ". A dot is fine inside a name, as in v1.2, but not at its end.
    const struct {
        const char* name;
        bool ok;
    } cases[] = {
        { "Demo", true }, { "Song 2 (final)", true }, { "", false }, { " Demo", false }, { "Demo ", false },
        { "Demo.", false }, { "a/b", false }, { "a\\b", false }, { "a?b", false }, { "a|b", false },
        { "a\"b", false }, { "tab\there", false }, { "v1.2", true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(isValidProjectName(QString::fromUtf8(c.name)), c.ok) << c.name;
}

TEST_F(Recent, theCardMenuEnablesWhatAppliesToTheProject)
{
    const QString song = write(dir.filePath("Song/Song.morvellan"));
    for (int i = 0; i < 3; ++i)
        write(dir.filePath(QStringLiteral("Song/Versions/v%1.mvv").arg(i)));
    const QString plain = write(dir.filePath("Plain.morvellan"));
    const QString gone = dir.filePath("Gone.morvellan");
    list({ entry(song, "Song", kNow), entry(plain, "Plain", kNow.addDays(-1), true), entry(gone, "Gone", kNow.addDays(-2)) });
    // Four states of one menu. Three version files put (3) in the text, and none disables that
    // item. A missing file leaves pin and remove, which touch the list alone. The open project
    // loses just Rename, since the DAW still writes to the old path.
    const struct {
        QString path;
        QString open;
        QStringList texts;
        QList<bool> enabled;
    } cases[] = {
        { song, {},
          { "Open", "Open a Version... (3)", "Rename...", "Duplicate", "Show in File Manager", "Pin to Top", "Remove from Recent" },
          { true, true, true, true, true, true, true } },
        { plain, {},
          { "Open", "Open a Version...", "Rename...", "Duplicate", "Show in File Manager", "Unpin", "Remove from Recent" },
          { true, false, true, true, true, true, true } },
        { gone, {},
          { "Open", "Open a Version...", "Rename...", "Duplicate", "Show in File Manager", "Pin to Top", "Remove from Recent" },
          { false, false, false, false, false, true, true } },
        { song, song,
          { "Open", "Open a Version... (3)", "Rename...", "Duplicate", "Show in File Manager", "Pin to Top", "Remove from Recent" },
          { true, true, false, true, true, true, true } },
    };
    MorvellanDashboard d;
    for (const auto& c : cases) {
        d.currentWorkspaceProject = [open = c.open] { return open; };
        // The caller owns the menu, so each round deletes its own.
        std::unique_ptr<QMenu> menu(d.makeProjectMenu(c.path));
        ASSERT_TRUE(menu);
        QStringList texts;
        QList<bool> enabled;
        for (QAction* a : menu->actions())
            if (!a->isSeparator()) {
                texts << a->text();
                enabled << a->isEnabled();
            }
        EXPECT_EQ(texts, c.texts) << c.path.toStdString();
        EXPECT_EQ(enabled, c.enabled) << c.path.toStdString();
        // Index 3 among the actions is Rename, though it is third among the texts: a separator
        // comes before it and was skipped above.
        const QString renameTip = menu->actions()[3]->toolTip();
        EXPECT_EQ(renameTip == "This project is open. Rename it from the DAW with File > Save As.", !c.open.isEmpty());
    }
    // The menu is built from the list entry, so a path that isn't listed gets none.
    EXPECT_EQ(d.makeProjectMenu(dir.filePath("unlisted.morvellan")), nullptr);

    // Pin, remove and open act on the list and the selection.
    d.runProjectMenuChoice(song, MorvellanDashboard::MenuPin);
    // Plain was pinned before, and Song now goes ahead of it as the more recently opened of the
    // two.
    EXPECT_EQ(names(RecentProjects::loadForStartScreen()).first(), QStringLiteral("Song"));
    EXPECT_TRUE(RecentProjects::loadForStartScreen().first().pinned);
    d.runProjectMenuChoice(plain, MorvellanDashboard::MenuRemove);
    EXPECT_EQ(names(RecentProjects::loadForStartScreen()), QStringList({ "Song", "Gone" }));
    // Removing takes the entry off the list and leaves the file alone.
    EXPECT_TRUE(QFileInfo::exists(plain));
    QSignalSpy proceed(&d, &MorvellanDashboard::proceed);
    // A version path left from an earlier choice must be dropped by a plain Open, or the old
    // version would go along with the project.
    d.pendingVersionPath = "stale.mvv";
    d.runProjectMenuChoice(song, MorvellanDashboard::MenuOpen);
    EXPECT_EQ(proceed.size(), 1);
    EXPECT_EQ(d.selectedPath, song);
    EXPECT_TRUE(d.pendingVersionPath.isEmpty());
}

TEST(StartTimeTexts, readTheClockTheyAreGiven)
{
    // A second clock is needed because three hours before 00:40 already lies in the day before.
    const QDateTime evening(QDate(2026, 3, 11), QTime(18, 0));
    // Minutes are rounded, so 90 seconds make 2 and 2999 make 50; from 3000 on it is an hour. The
    // day text goes by calendar date: 2999 seconds before 00:40 is 23:50 the day before, hence "50
    // minutes ago" beside "Yesterday". Three days back gives the weekday, eight the date. A time
    // in the future reads "just now", and an invalid one gives empty texts.
    const struct {
        QDateTime when;
        QDateTime now;
        const char* relative;
        const char* shortDay;
    } cases[] = {
        { kNow.addSecs(-89), kNow, "just now", "Today" },
        { kNow.addSecs(-90), kNow, "2 minutes ago", "Today" },
        { kNow.addSecs(-2999), kNow, "50 minutes ago", "Yesterday" },
        { kNow.addSecs(-3000), kNow, "an hour ago", "Yesterday" },
        { evening.addSecs(-3 * 3600), evening, "3 hours ago", "Today" },
        { QDateTime(QDate(2026, 3, 10), QTime(23, 0)), kNow, "yesterday", "Yesterday" },
        { kNow.addDays(-3), kNow, "on Sunday", "Sun" },
        { kNow.addDays(-8), kNow, "on Mar 3", "Mar 3" },
        { kNow.addDays(1), kNow, "just now", "Mar 12" },
        { QDateTime(), kNow, "", "" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(relativeOpenedText(c.when, c.now), QString::fromUtf8(c.relative)) << c.relative;
        EXPECT_EQ(shortDayText(c.when, c.now), QString::fromUtf8(c.shortDay)) << c.relative;
    }
    const QDateTime late(QDate(2026, 3, 10), QTime(23, 0));
    // Only the start is compared, as the clock time follows it; the older date below has no time
    // and is compared whole.
    EXPECT_TRUE(lastOpenedText(late, kNow).startsWith("Last opened yesterday, "));
    EXPECT_TRUE(lastOpenedText(kNow.addSecs(-60), kNow).startsWith("Last opened today, "));
    EXPECT_EQ(lastOpenedText(kNow.addDays(-8), kNow), QStringLiteral("Last opened Mar 3"));
    EXPECT_EQ(dayAndTimeText(kNow.addSecs(-60), kNow), QStringLiteral("Today 00:39"));
    EXPECT_EQ(dayAndTimeText(late, kNow), QStringLiteral("Yesterday 23:00"));
    EXPECT_EQ(dayAndTimeText(kNow.addDays(-8), kNow), QStringLiteral("Mar 3"));
    // Another year adds the year to the date.
    EXPECT_EQ(dayAndTimeText(QDateTime(QDate(2025, 1, 2), QTime(9, 0)), kNow), QStringLiteral("Jan 2, 2025"));
    EXPECT_EQ(recoveryTimeText(QDateTime(QDate(2026, 3, 8), QTime(14, 5)), kNow), QStringLiteral("Sun 8 Mar, 14:05"));
    EXPECT_EQ(recoveryTimeText(late, kNow), QStringLiteral("Yesterday 23:00"));
}

TEST(ProjectPictures, oneProjectHasOneKeyWhateverFormItsPathTakes)
{
    // Works out the expected key separately: the MD5 of the path's UTF-8 bytes in hex.
    const auto md5 = [](const QString& s) {
        return QString::fromLatin1(QCryptographicHash::hash(s.toUtf8(), QCryptographicHash::Md5).toHex());
    };
    // A path with a drive letter is compared without letter case and with its backslashes turned,
    // on whatever system the test runs. Other paths keep their case, so Song and song are two
    // projects.
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        { "/music/Song.morvellan", "/music/./Song.morvellan", true },
        { "/music/Song.morvellan", "/music/x/../Song.morvellan", true },
        { "/music/Song.morvellan", "/music/song.morvellan", false },
        { "C:\\Music\\Song.morvellan", "c:/music/SONG.morvellan", true },
    };
    for (const auto& c : cases)
        EXPECT_EQ(projectPictureKey(c.a) == projectPictureKey(c.b), c.same) << c.a << " " << c.b;
    EXPECT_EQ(projectPictureKey("/music/Song.morvellan"), md5("/music/Song.morvellan"));
    EXPECT_EQ(projectPictureKey("C:/Music/Song.morvellan"), md5("c:/music/song.morvellan"));
    // An empty path must have no key; otherwise all unsaved projects would share one picture.
    EXPECT_TRUE(projectPictureKey("").isEmpty());
    EXPECT_TRUE(projectThumbPath("").isEmpty());
    EXPECT_EQ(projectThumbPath("/m/a.morvellan"), projectThumbsFolder() + "/" + md5("/m/a.morvellan") + ".png");
    EXPECT_EQ(projectCoverPath("/m/a.morvellan"), projectThumbsFolder() + "/" + md5("/m/a.morvellan") + "-cover.png");
}

TEST(ProjectPictures, theSongSketchIsReadStrictlyAndDrawnOnItsRows)
{
    // The text is a version, a row count and clips of row, start, end and a pattern flag, with
    // times in thousandths of the song. An unknown version, zero rows or a missing third part
    // rejects the whole text. A bad clip is dropped by itself: 500 to 500 has no length, 600 to
    // 100 runs backwards and 0,100,200 lacks its flag, while the row count stays.
    const struct {
        const char* text;
        int rows;
        int clips;
    } cases[] = {
        { "1|4|0,0,500,1;1,500,1000,0", 4, 2 }, { "2|4|0,0,500,1", 0, 0 },       { "1|0|0,0,500,1", 0, 0 },
        { "1|4|0,500,500,0;0,600,100,0", 4, 0 }, { "1|4|0,100,200;;1,0,10,0", 4, 1 }, { "1|4", 0, 0 },
    };
    for (const auto& c : cases) {
        const SongSketch s = parseSongSketch(c.text);
        EXPECT_EQ(s.rows, c.rows) << c.text;
        EXPECT_EQ(s.clips.size(), c.clips) << c.text;
    }
    // Values out of range are pulled in and the clip is kept: row 7 becomes 3, the last of four,
    // and -20 to 1500 becomes 0.0 to 1.0.
    const SongSketch clamped = parseSongSketch("1|4|7,-20,1500,1");
    ASSERT_EQ(clamped.clips.size(), 1);
    EXPECT_EQ(clamped.clips[0].row, 3);
    EXPECT_EQ(clamped.clips[0].start, 0.0);
    EXPECT_EQ(clamped.clips[0].end, 1.0);
    EXPECT_TRUE(clamped.clips[0].pattern);

    auto draw = [](const QString& sketch) {
        // Filled with black, so any other colour at a pixel was drawn by the sketch.
        QImage img(200, 100, QImage::Format_ARGB32);
        img.fill(Qt::black);
        QPainter p(&img);
        drawSongSketch(p, QRectF(0, 0, 200, 100), sketch, true);
        return img;
    };
    // Two rows: pitch 41, bars 10 high, centred at 29.5 and 70.5.
    const QImage top = draw("1|2|0,0,1000,0");
    EXPECT_NE(top.pixel(100, 29), qRgb(0, 0, 0));
    EXPECT_EQ(top.pixel(100, 70), qRgb(0, 0, 0));
    // Row 5 of two becomes the last row, so the bar appears at 70 and not at 29.
    const QImage clampedRow = draw("1|2|5,0,1000,0");
    EXPECT_EQ(clampedRow.pixel(100, 29), qRgb(0, 0, 0));
    EXPECT_NE(clampedRow.pixel(100, 70), qRgb(0, 0, 0));
    // No clips: the text, nowhere near the bar rows' edges.
    const QImage none = draw("2|2|0,0,1000,0");
    // Version 2 can't be read, so a text is drawn in place of bars. Its letters depend on the
    // font, so the middle is searched for any drawn pixel and no single one is expected.
    bool inked = false;
    for (int x = 40; x < 160; ++x)
        for (int y = 40; y < 60; ++y)
            inked = inked || none.pixel(x, y) != qRgb(0, 0, 0);
    EXPECT_TRUE(inked);
    EXPECT_EQ(none.pixel(100, 29), qRgb(0, 0, 0));
}

// Sizes are whole numbers: 209 / 3 gives 69. Badges of 10 and 40 are both inset by 4, and the one
// of 69 by 7, so the inset has a lower limit and grows with larger badges.
TEST(ProjectPictures, theCoverBadgeIsAThirdOfThePictureInsetFromItsCorner)
{
    const struct {
        int height;
        int size;
        int inset;
    } cases[] = { { 209, 69, 7 }, { 30, 10, 4 }, { 120, 40, 4 } };
    for (const auto& c : cases) {
        const QRectF area(10, 20, 300, c.height);
        const QRectF badge = coverBadgeRect(area, c.height / 3);
        EXPECT_EQ(badge.width(), c.size);
        EXPECT_EQ(area.right() - badge.right(), c.inset) << c.height;
        EXPECT_EQ(area.bottom() - badge.bottom(), c.inset) << c.height;
    }
}

// A turned picture would leave the corners of its target bare unless it is drawn larger than the
// target, so the corners are what gets checked.
TEST(ProjectPictures, aWarpedThumbnailCoversItsWholeTarget)
{
    QImage source(400, 300, QImage::Format_RGB32);
    source.fill(QColor(200, 60, 40));
    for (const QSize size : { QSize(372, 209), QSize(369, 209), QSize(120, 90) }) {
        const QImage out = warpThumbnail(source, size, 1.5);
        // The image is made in device pixels and rounded: 372 x 209 at 1.5 is 558 x 313.5 and
        // becomes 558 x 314.
        ASSERT_EQ(out.size(), QSize(qRound(size.width() * 1.5), qRound(size.height() * 1.5)));
        EXPECT_EQ(out.devicePixelRatio(), 1.5);
        for (const QPoint c : { QPoint(0, 0), QPoint(out.width() - 1, 0), QPoint(0, out.height() - 1),
                                QPoint(out.width() - 1, out.height() - 1) })
            EXPECT_EQ(qAlpha(out.pixel(c)), 255) << size.width() << " " << c.x() << "," << c.y();
        // The quad is turned: its corners are not the rectangle's, and it holds every target corner.
        const QPolygonF quad = warpTargetQuad(size);
        ASSERT_EQ(quad.size(), 4);
        EXPECT_LT(quad[0].x(), 0.0);
        EXPECT_NE(quad[0].y(), quad[1].y());
        // If the quad holds all four corners of the target it covers the whole of it, as the quad
        // is convex.
        for (const QPointF t : { QPointF(0, 0), QPointF(size.width(), 0), QPointF(size.width(), size.height()),
                                 QPointF(0, size.height()) })
            EXPECT_TRUE(quad.containsPoint(t, Qt::OddEvenFill));
    }
    // Nothing to draw gives a null image, while an empty target gives back a picture of the
    // source's size.
    EXPECT_TRUE(warpThumbnail(QImage(), QSize(10, 10), 1).isNull());
    EXPECT_EQ(warpThumbnail(source, QSize(0, 10), 1).size(), source.size());
}

TEST_F(Recent, cardPicturesAreDecodedAgainOnlyAfterTheirFileChanged)
{
    QImage img(400, 240, QImage::Format_RGB32);
    img.fill(Qt::darkCyan);
    const QString thumb = dir.filePath("t.png");
    ASSERT_TRUE(img.save(thumb));
    age(thumb, kNow.addDays(-1));
    QListWidget list;
    projectcard::CardDelegate delegate(&list);
    auto* item = new QListWidgetItem(&list);
    item->setData(projectcard::ThumbRole, thumb);
    // Has to be the key the pictures are stored under. The entry is asserted with contains first,
    // because reading through [] would insert an empty one.
    const QString key = thumb + "\n";
    CardPictures::prefetch(&delegate, &list);
    ASSERT_TRUE(delegate.pictures.contains(key));
    // prefetch returns with the entry marked and the decoding still to come; the result is
    // delivered while qWaitFor processes events.
    EXPECT_TRUE(delegate.pictures[key].pending);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate.pictures[key].pending; }, 10000));
    EXPECT_EQ(delegate.pictures[key].thumb.size(), QSize(369, 209));
    const QString signature = delegate.pictures[key].signature;

    CardPictures::prefetch(&delegate, &list); // unchanged: kept as it is
    EXPECT_FALSE(delegate.pictures[key].pending);
    // The contents stay the same and only the file time moves, which is enough to give a new
    // signature.
    age(thumb, kNow);
    CardPictures::prefetch(&delegate, &list);
    EXPECT_TRUE(delegate.pictures[key].pending);
    EXPECT_NE(delegate.pictures[key].signature, signature);
    // A late result of the old file is dropped.
    CardPictures::deliver(&delegate, key, signature, QImage(5, 5, QImage::Format_RGB32), {});
    EXPECT_TRUE(delegate.pictures[key].pending);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !delegate.pictures[key].pending; }, 10000));

    // A row that is gone takes its entry along.
    list.clear();
    CardPictures::prefetch(&delegate, &list);
    EXPECT_TRUE(delegate.pictures.isEmpty());
}

TEST_F(Recent, theGreetingFollowsTheClockAndTheLastProject)
{
    QDateTime now(QDate(2026, 3, 11), QTime(4, 59));
    // The clock refers to the local variable, so changing that moves the dashboard's time. The
    // hook has to be emptied at the end of the test, because TearDown doesn't do it and the
    // variable is gone by then.
    MorvellanDashboard::greetingClock() = [&now] { return now; };
    // Each time is the first minute of its greeting, except 04:59, the last one that still counts
    // as evening.
    const struct {
        QTime at;
        const char* greeting;
    } cases[] = { { QTime(4, 59), "Good evening." }, { QTime(5, 0), "Good morning." }, { QTime(12, 0), "Good afternoon." },
                  { QTime(18, 0), "Good evening." } };
    MorvellanDashboard d;
    for (const auto& c : cases) {
        now.setTime(c.at);
        d.refreshGreeting();
        EXPECT_EQ(d.greetingTitle->text(), QString::fromUtf8(c.greeting)) << c.greeting;
    }
    EXPECT_EQ(d.greetLine->text(), QStringLiteral("Start something new, or open a project from another DAW."));
    EXPECT_TRUE(d.openItButton->isHidden());

    const QString long42 = QString(42, QLatin1Char('n'));
    const QString path = write(dir.filePath("a.morvellan"));
    // Gone is the more recent entry, but its file doesn't exist, so the greeting falls back to the
    // one opened 3000 seconds ago, which reads as an hour.
    list({ entry(path, long42, now.addSecs(-3000)), entry(dir.filePath("gone.morvellan"), "Gone", now) });
    d.refreshGreeting();
    EXPECT_EQ(d.greetLine->text(), QStringLiteral("You were working on %1 an hour ago.").arg(long42));
    EXPECT_EQ(d.openItButton->text(), QStringLiteral("Open it"));
    // At 42 letters the name was shown whole; with 43 it is cut to 40 and an ellipsis.
    list({ entry(path, long42 + "x", now.addSecs(-30)) });
    d.currentWorkspaceProject = [path] { return path; };
    d.refreshGreeting();
    EXPECT_EQ(d.greetLine->text(), QString(40, QLatin1Char('n')) + QChar(0x2026) + QStringLiteral(" is still open."));
    EXPECT_EQ(d.openItButton->text(), QStringLiteral("Back to it"));
    MorvellanDashboard::greetingClock() = {};
}

TEST_F(Recent, jumpBackInShowsTheNewestEightThatExistAndCardsSizeByWidth)
{
    RecentProjects::List twelve;
    // Entry 2 has no file. The cards are therefore 0, 1 and 3 to 8, and the third card shows
    // project 3: a missing project is passed over and leaves no gap.
    for (int i = 0; i < 12; ++i)
        twelve << entry(i == 2 ? dir.filePath("gone.morvellan") : write(dir.filePath(QStringLiteral("%1.morvellan").arg(i))),
                        QString::number(i), kNow.addSecs(-i));
    list(twelve);
    // Made after the list is saved, because its cards are read when it is built.
    MorvellanDashboard d;
    const QList<startpage::StartCard*> cards = d.jumpBackFlow->cards();
    ASSERT_EQ(cards.size(), 8);
    EXPECT_EQ(QFileInfo(cards[1]->projectFile()).completeBaseName(), QStringLiteral("1"));
    EXPECT_EQ(QFileInfo(cards[2]->projectFile()).completeBaseName(), QStringLiteral("3"));
    // At the same width of 100 the three rows of cards have their own heights, so a width alone
    // doesn't tell the height.
    EXPECT_EQ(d.startCardsFlow->cardHeight(100), 86);
    EXPECT_EQ(d.jumpBackFlow->cardHeight(100), 98);
    EXPECT_EQ(d.templatesFlow->cardHeight(100), 121);
}
