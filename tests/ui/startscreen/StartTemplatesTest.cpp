// The user's templates read into offers, a new project made from one, and
// the Temp folder clean-up.
#include "model/ProjectState.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/startscreen/MorvellanDashboard.h"
#include "ui/startscreen/StartTemplates.h"
#include "engine/devices/takes/TakeRecorder.h"
#include "ui/mainwindow/startup/StartupFlowController.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Writes real project files to disk, has the start page's template and clean-up functions act on
// them, and checks the entries, windows and files that result. A template goes from a filled
// ProjectState through JSON to an offer and then to a dashboard card or a window's applied state.
// The metadata written here is deliberately non-default, so a field that should be reset shows up
// if it survives. Some tests work in folders shared by the whole process, so the templates folder
// is emptied before and after use.
QString writeTemplate(const QString& path, double tempo, int tracks, int withClips)
{
    morvellan::ProjectState state;
    state.metadata.projectName = QStringLiteral("Kept Name");
    state.metadata.projectId = QStringLiteral("id-123");
    state.metadata.lineage = { QStringLiteral("older") };
    state.metadata.playheadPositionSeconds = 12.5;
    state.metadata.tempo = tempo;
    state.metadata.timeSignatureNumerator = 3;
    state.metadata.timeSignatureDenominator = 4;
    for (int i = 0; i < tracks; ++i) {
        morvellan::TrackState t;
        t.trackId = i;
        t.trackName = QStringLiteral("T%1").arg(i);
        // The first `withClips` tracks get one clip each: with 3 tracks and 2, T0 and T1 have
        // clips and T2 stays empty.
        if (i < withClips) {
            morvellan::ClipState c;
            c.clipId = i + 1;
            c.clipLengthSeconds = 2.0;
            t.clips.append(c);
        }
        state.tracks.append(t);
    }
    // QFile does not create missing parent folders, so a nested path would fail to open without
    // this.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(QJsonDocument(state.toJson()).toJson());
    // Callers compare this path as text with entry ids, so it is returned in its cleaned form.
    return QDir::cleanPath(path);
}

// Leaves a file last modified `days` days and one minute ago. The extra minute puts it just past
// the day boundary, so 0 gives a file one minute old. The parent folder must exist, and a failed
// ASSERT here leaves this helper but not the calling test.
void age(const QString& path, int days)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.write("x");
    // A buffered write reaching the disk later would set the modification time back to now, so it
    // is flushed first.
    f.flush();
    ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addDays(-days).addSecs(-60), QFileDevice::FileModificationTime));
}

} // namespace

TEST(Templates, theTemplatesFolderIsReadIntoOffers)
{
    const QString folder = startpage::templatesFolder();
    QDir(folder).removeRecursively();
    EXPECT_TRUE(startpage::listUserTemplates().isEmpty());
    const QString song = writeTemplate(folder + "/Song.morvellan", 1500, 3, 2);
    writeTemplate(folder + "/Slow.morvellan", 5, 1, 1);
    writeTemplate(folder + "/Live Set/Live Set.morvellan", 120, 2, 0);
    // A project in a subfolder is offered when it shares the folder's name, as Live Set does; this
    // one does not match and is left out, like the unreadable file below.
    writeTemplate(folder + "/Loose/Other.morvellan", 120, 1, 1);
    QFile bad(folder + "/Broken.morvellan");
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not json");
    bad.close();
    QList<morvellan::ProjectState> states;
    const QList<startpage::StartEntry> offers = startpage::listUserTemplates(&states);
    ASSERT_EQ(offers.size(), 3);
    ASSERT_EQ(states.size(), 3);
    const struct {
        // Tempos are clamped, 5 to 20 and 1500 to 999. Files directly in the folder come first by
        // name, then those in subfolders, and tracks without clips are not counted in the
        // description.
        const char* title;
        double tempo;
        const char* description;
    } expected[] = { { "Slow", 20, "Your template, 1 track with clips" },
                     { "Song", 999, "Your template, 2 tracks with clips" },
                     { "Live Set", 120, "Your template" } };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(offers[i].title, QString::fromUtf8(expected[i].title));
        EXPECT_EQ(offers[i].tempo, expected[i].tempo) << expected[i].title;
        EXPECT_EQ(offers[i].description, QString::fromUtf8(expected[i].description));
        EXPECT_EQ(offers[i].actionText, QStringLiteral("Create from %1").arg(offers[i].title));
        EXPECT_EQ(offers[i].numerator, 3);
        EXPECT_FALSE(offers[i].clickOn);
    }
    EXPECT_EQ(offers[1].id, "file:" + song);
    EXPECT_EQ(offers[1].templatePath, song);
    // The states run parallel to the offers and keep the track that has no clips.
    EXPECT_EQ(states[1].tracks.size(), 3);

    // The templates page offers them after the two built-ins.
    MorvellanDashboard d;
    d.showSection(QStringLiteral("templates"));
    // Two built-ins plus three offers make five cards, so Song moves from offer 1 to card 3.
    ASSERT_EQ(d.templatesFlow->cards().size(), 5);
    EXPECT_EQ(d.templatesFlow->cards()[3]->entry().title, QStringLiteral("Song"));
    ASSERT_TRUE(d.templateStates);
    EXPECT_EQ(d.templateStates->value("file:" + song).tracks.size(), 3);
    QDir(folder).removeRecursively();
}

TEST(Templates, aNewProjectFromATemplateIsUntitledWithANewIdentity)
{
    QTemporaryDir dir;
    const QString path = writeTemplate(dir.filePath("Band/Band.morvellan"), 90, 2, 1);
    MainWindow window;
    TemplateRequest request;
    request.id = "file:" + path;
    request.templatePath = path;
    // The request overrides the file: 1200 replaces the stored 90 and is clamped to 999, and 6/8
    // replaces 3/4.
    request.tempo = 1200;
    request.numerator = 6;
    request.denominator = 8;
    request.name = "Band";
    ASSERT_TRUE(newProjectFromTemplate(&window, request));
    const morvellan::ProjectMetadata& meta = window.appliedState.metadata;
    EXPECT_EQ(meta.projectName, QStringLiteral("Untitled"));
    EXPECT_TRUE(meta.projectId.isEmpty());
    EXPECT_TRUE(meta.lineage.isEmpty());
    EXPECT_EQ(meta.playheadPositionSeconds, 0.0);
    EXPECT_EQ(meta.tempo, 999.0);
    EXPECT_EQ(meta.timeSignatureNumerator, 6);
    EXPECT_EQ(window.appliedState.tracks.size(), 2);
    EXPECT_TRUE(window.currentProjectPath.isEmpty());
    EXPECT_TRUE(window.mediaBaseFolder.isEmpty());
    EXPECT_EQ(window.statusText, QStringLiteral("New project from the Band template"));

    // A template gone since its card was made: the warning, and the window keeps its project.
    QString warned;
    // Queued before the call because the message box blocks in its own event loop, where this
    // timer fires and closes it. With no box, `warned` stays empty and the comparison below fails.
    QTimer::singleShot(0, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            warned = box->windowTitle() + "|" + box->text();
            box->accept();
        }
    });
    request.templatePath = dir.filePath("gone.morvellan");
    EXPECT_FALSE(newProjectFromTemplate(&window, request));
    EXPECT_EQ(warned, "Template Not Available|The template could not be read:\n" + request.templatePath);
    EXPECT_EQ(window.appliedState.tracks.size(), 2);
}

TEST(Templates, theTempCleanUpRemovesOnlyOldPlainFilesOneFolderDeep)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("takes/deeper"));
    QDir().mkpath(dir.filePath("pads"));
    age(dir.filePath("takes/old.wav"), 3);
    age(dir.filePath("takes/new.wav"), 0);
    age(dir.filePath("takes/deeper/old.wav"), 40);
    age(dir.filePath("pads/.old"), 2);
    age(dir.filePath("top-level.wav"), 40);
    // With a true limit of zero, takes/new.wav at one minute old would go too and the count would
    // be three.
    EXPECT_EQ(startpage::cleanTempFolder(dir.path(), 0), 2); // 0 days counts as one
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("takes/old.wav")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("pads/.old")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("takes/new.wav")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("takes/deeper/old.wav")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("top-level.wav")));
    // The 40-day-old files are still there but lie too deep or too high to be considered; a
    // missing folder also gives 0.
    EXPECT_EQ(startpage::cleanTempFolder(dir.path(), 30), 0);
    EXPECT_EQ(startpage::cleanTempFolder(dir.filePath("none"), 30), 0);
}

TEST(Templates, theRecoveryStepCleansThePrivateTempFolderOncePerStart)
{
    const QString temp = QString::fromStdString(audiodev::takesFolder());
    QDir().mkpath(temp + "/takes");
    age(temp + "/takes/month-old.wav", 31);
    age(temp + "/takes/week-old.wav", 7);
    // The once-per-process guard may already be spent by an earlier test, which would make the
    // first offer below do nothing.
    StartupFlowController::resetProcessGuards();
    int steps = 0;
    StartupFlowController::recoveryStep() = [&](StartupFlowController&) { ++steps; };
    {
        StartupFlowController flow;
        flow.offerRecovery();
        // Same age as the file just removed, so its survival shows that the second offer cleaned
        // nothing.
        age(temp + "/takes/month-old-2.wav", 31);
        flow.offerRecovery();
    }
    // The step captures the local `steps` by reference, so it must not stay installed after this
    // test.
    StartupFlowController::recoveryStep() = {};
    EXPECT_EQ(steps, 1);
    EXPECT_FALSE(QFileInfo::exists(temp + "/takes/month-old.wav"));
    EXPECT_TRUE(QFileInfo::exists(temp + "/takes/month-old-2.wav")); // once per process
    EXPECT_TRUE(QFileInfo::exists(temp + "/takes/week-old.wav"));
}
