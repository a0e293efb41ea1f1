// Editor pictures taken by child processes: the harvester over stand-in shot
// programs (pictured, unusable, never loads, hung, crashed), its parallelism,
// the shot command lines, the choice of what to picture with its variants, the
// "Plug-in Pictures" dialog, the controller's harvest runs and messages, and
// its class listing of the installed VST3 bundles.
#include "plugins/scan/PluginCaches.h"
#include "plugins/scan/ShellLister.h"
#include "services/crash/Blackbox.h"
#include "ui/plugins/controller/MissingPicturesDialog.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/shared/PluginPictures.h"
#include "ui/plugins/controller/PluginShots.h"
#include "support/PictureFolders.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cstdlib>

namespace {

// Callers pass a different name per test, so no test reads pictures, logs or caches that another
// one left behind.
QString folderFor(const QString& name)
{
    return testsupport::freshSandboxFolder(QStringLiteral("harvest-"), name);
}

using testsupport::editorLike;

// A few bytes are enough: the file has to exist, and the shot script goes by its name and does not
// read it. A failed open ends this helper but not the test.
void touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("plug-in");
}

/** A fresh pictures folder and bookkeeping file; every index forgotten. */
struct Stores
{
    // The environment is pointed at the new folder before the indexes are marked as outdated, so
    // that whatever rebuilds them next reads this test's folder and not the one before.
    explicit Stores(const QString& name)
        : folder(folderFor(name))
    {
        pictures = folder + QStringLiteral("/pictures");
        QDir().mkpath(pictures);
        ::setenv("MORVELLAN_PLUGIN_PREVIEW_DIR", pictures.toUtf8().constData(), 1);
        ::setenv("MORVELLAN_PREVIEW_SHOT_SETTINGS", (folder + QStringLiteral("/shots.ini")).toUtf8().constData(), 1);
        // Assigns through the returned reference: the flag is shared by the whole process and
        // would otherwise keep the index of an earlier test in use.
        pictureIndexBuilt() = false;
        markHarvestPicturesStale();
    }
    // Drops the indexes once more after the variables are gone, so that a later test does not find
    // pictures from this folder in them.
    ~Stores()
    {
        ::unsetenv("MORVELLAN_PLUGIN_PREVIEW_DIR");
        ::unsetenv("MORVELLAN_PREVIEW_SHOT_SETTINGS");
        pictureIndexBuilt() = false;
        markHarvestPicturesStale();
    }
    /** A shot program that acts by the name of the plug-in file it is given. */
    QString shotProgram()
    {
        const QString good = folder + QStringLiteral("/good.bmp");
        const QString small = folder + QStringLiteral("/small.bmp");
        EXPECT_TRUE(editorLike(400, 200).save(good));
        // At 60 x 40 this picture is readable but too small to be accepted, which sets "small"
        // apart from a shot that writes no file.
        EXPECT_TRUE(editorLike(60, 40).save(small));
        const QString script = folder + QStringLiteral("/shot.sh");
        QFile f(script);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // $2 is the plug-in and $3 the file to write, as in the argument lists checked further
        // down. The first pattern that fits wins, so "good-noload" yields a picture. The patterns
        // see the whole path, so folder names must not contain these words. "exec" makes the sleep
        // the process that gets killed, instead of leaving it behind as an orphan of the shell.
        f.write(QStringLiteral("#!/bin/sh\n"
                               "echo \"start $2\" >> '%1/log'\n"
                               "case \"$2\" in\n"
                               "  *good*) cp '%2' \"$3\" ;;\n"
                               "  *small*) cp '%3' \"$3\" ;;\n"
                               "  *noload*) exit 2 ;;\n"
                               "  *hang*) exec sleep 60 ;;\n"
                               "  *crash*) kill -SEGV $$ ;;\n"
                               "  *slow*) sleep 0.4 ;;\n"
                               "esac\n"
                               "echo \"end $2\" >> '%1/log'\n"
                               "exit 0\n")
                    .arg(folder, good, small)
                    .toUtf8());
        // Closed before the script is run: this writes out what is still buffered, and Linux
        // refuses to execute a file that is open for writing.
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return script;
    }
    // Lines stand in the order the children wrote them. A child that exits early, hangs or crashes
    // leaves a "start" without an "end". Before the first child has run there is no file and the
    // list is empty.
    QStringList log() const
    {
        QFile f(folder + QStringLiteral("/log"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QString folder;
    QString pictures;
};

// The three empty fields are the CLAP id, the AU id and the VST3 class id, so this makes a target
// known by its file alone. waitMs is a time limit of its own; 0 sets none.
pluginshot::Target target(const QString& path, const QString& name, int waitMs = 0)
{
    return { path, name, {}, {}, {}, waitMs };
}

// qWait keeps the event loop running, without which the signals of child processes would not
// arrive. The condition is asked once more at the end, so one that comes true just at the limit
// still counts.
bool waitFor(const std::function<bool()>& condition, int ms = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < ms)
        QTest::qWait(10);
    return condition();
}

} // namespace

// Runs five targets that end in five different ways, two of them with another build waiting behind
// them, and then compares what was written to the bookkeeping for each.
TEST(PluginHarvester, OutcomesOfShotChildrenAndTheirBookkeeping)
{
    Stores s(QStringLiteral("outcomes"));
    pluginshot::Harvester harvester;
    const QString program = s.shotProgram();
    harvester.programFor = [&](const pluginshot::Target&) { return program; };
    // stamped means the failed shot is recorded with the file's stamp, and wait is the time limit
    // expected beside it, with 0 for no entry.
    struct Case { QString file; int waitMs; bool pictured; int wait; bool stamped; };
    const QList<Case> cases {
        { QStringLiteral("good.so"), 0, true, 0, false },
        { QStringLiteral("small.so"), 0, false, 0, true },   // 60 x 40: not pictured
        { QStringLiteral("noload.so"), 0, false, 0, true },
        { QStringLiteral("hang.so"), 400, false, 400, true }, // killed at its limit
        { QStringLiteral("crash.so"), 0, false, 0, true },
    };
    for (const Case& c : cases) {
        const QString path = s.folder + QLatin1Char('/') + c.file;
        touch(path);
        // Queue and table get the same order; the deferred builds below and the final loop rely on
        // it when they use one index for both.
        harvester.queue.append(target(path, QFileInfo(c.file).baseName() + QStringLiteral(" Plug"), c.waitMs));
    }
    // A build waiting behind the one that never loads is queued next; one behind the crash is settled with it.
    const QString noloadVst3 = s.folder + QStringLiteral("/good-noload.vst3");
    touch(noloadVst3);
    const QString crashSibling = s.folder + QStringLiteral("/crash-sibling.so");
    touch(crashSibling);
    // Keyed by the target in front: queue[2] is noload.so and queue[4] is crash.so. A build that
    // cannot be loaded says nothing about its sibling, which gets its own try, while a crash rules
    // the sibling out as well.
    harvester.deferred.insert(pluginshot::targetKey(harvester.queue[2]), { target(noloadVst3, QStringLiteral("Noload Plug 2")) });
    harvester.deferred.insert(pluginshot::targetKey(harvester.queue[4]), { target(crashSibling, QStringLiteral("Crash Plug 2")) });
    QStringList pictured;
    harvester.pictureCallback = [&](const QString&, const QString& name) { pictured << name; };
    int finished = 0;
    harvester.finishedCallback = [&](int captured, int attempted) {
        ++finished;
        // Pictured are good.so and the second build of noload. Tried are the five files and that
        // second build, which makes 6; the sibling of the crash is settled without a child and
        // does not count.
        EXPECT_EQ(captured, 2);
        EXPECT_EQ(attempted, 6);
    };
    harvester.maxParallel = 3;
    harvester.start();
    ASSERT_TRUE(waitFor([&] { return finished > 0; }));
    // Gives a second, unwanted finish the time to arrive before the count is checked.
    QTest::qWait(50);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(pictured, (QStringList { QStringLiteral("good Plug"), QStringLiteral("Noload Plug 2") }));

    auto settings = openShotSettings();
    // The harvester appends to its queue and removes nothing, so the first five entries still
    // match the table after the run.
    for (int i = 0; i < cases.size(); ++i) {
        const QString key = pluginshot::targetKey(harvester.queue[i]);
        EXPECT_EQ(settings->value(previewSeenKey(key)).toInt(), 2) << cases[i].file.toStdString();
        EXPECT_EQ(settings->contains(previewShotsKey(key)), cases[i].stamped) << cases[i].file.toStdString();
        if (cases[i].stamped)
            EXPECT_EQ(settings->value(previewShotsKey(key)).toString(), shotFileStamp(key));
        // A wait is kept for the one that ran into its limit and for none of the others. That
        // entry is what later tells a slow plug-in, worth a longer try, from one that failed
        // outright.
        EXPECT_EQ(settings->contains(previewShotWaitKey(key)), cases[i].wait > 0) << cases[i].file.toStdString();
        EXPECT_EQ(settings->value(previewShotWaitKey(key)).toInt(), cases[i].wait) << cases[i].file.toStdString();
    }
    // The sibling of the crash was not started, yet it carries the same marks as one that failed,
    // so a later choice will skip it too.
    const QString sibling = pluginshot::targetKey(target(crashSibling, QString()));
    EXPECT_EQ(settings->value(previewSeenKey(sibling)).toInt(), 2);
    EXPECT_EQ(settings->value(previewShotsKey(sibling)).toString(), shotFileStamp(sibling));
    EXPECT_EQ(harvester.queue.size(), 6) << "the other build of the one that never loads";
    EXPECT_TRUE(QFileInfo::exists(s.pictures + QStringLiteral("/good-plug.png")));
    EXPECT_TRUE(QDir(harvester.shotFolder).entryList(QDir::Files).isEmpty()) << "shot files are deleted";
    // Neither the group nor others may read the folder the children write their shots to.
    EXPECT_EQ(QFileInfo(harvester.shotFolder).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
}

TEST(PluginHarvester, AtMostMaxParallelChildrenAndOneFinish)
{
    Stores s(QStringLiteral("parallel"));
    pluginshot::Harvester harvester;
    const QString program = s.shotProgram();
    harvester.programFor = [&](const pluginshot::Target&) { return program; };
    // Three children of 0.4 seconds with room for two, so the third has to wait. "slow" writes no
    // picture, which is why only the number of tries is checked.
    for (const char* name : { "slow-a.so", "slow-b.so", "slow-c.so" })
        harvester.queue.append(target(s.folder + QLatin1Char('/') + QLatin1String(name), QLatin1String(name)));
    int finished = 0;
    int most = 0;
    harvester.progressCallback = [&](const QString&, bool, int) { most = std::max(most, harvester.running + 1); };
    harvester.finishedCallback = [&](int, int attempted) {
        ++finished;
        EXPECT_EQ(attempted, 3);
    };
    harvester.maxParallel = 2;
    harvester.start();
    ASSERT_TRUE(waitFor([&] { return finished > 0; }));
    QTest::qWait(50);
    EXPECT_EQ(finished, 1);
    EXPECT_LE(most, 2);
    const QStringList log = s.log();
    const auto at = [&](const QString& line) { return log.indexOf(line); };
    const QString c = QStringLiteral("start ") + s.folder + QStringLiteral("/slow-c.so");
    // Positions in the log show the order. With start a, start b, end a, start c the third start
    // is at 3 and the earlier of the two ends at 2. The smaller position is used because either of
    // the first two may end first.
    EXPECT_GT(at(c), std::min(at(QStringLiteral("end ") + s.folder + QStringLiteral("/slow-a.so")),
                              at(QStringLiteral("end ") + s.folder + QStringLiteral("/slow-b.so"))))
        << "the third starts only when one of the first two ends";
}

TEST(PluginHarvester, ShotCommandLines)
{
    struct Case { pluginshot::Target t; QStringList args; QString program; };
    const QString self = QCoreApplication::applicationFilePath();
    const QString vst3Host = QCoreApplication::applicationDirPath() + QStringLiteral("/MorvellanPluginHostVST3");
    // A CLAP or VST3 file can hold several plug-ins, so the one meant follows as --class. An AU
    // has no path and its id takes the path's place. CLAP shots run in this program, VST3 and AU
    // shots in the VST3 host beside it; an empty program means that it is not compared.
    const QList<Case> cases {
        { { QStringLiteral("/p/Two.clap"), QStringLiteral("A"), QStringLiteral("com.two.a"), {}, {}, 0 },
          { "--shot", "/p/Two.clap", "/t/shot", "1500", "--class", "com.two.a" }, self },
        { { QStringLiteral("/p/Shell.vst3"), QStringLiteral("B"), {}, {}, QStringLiteral("0123456789ABCDEF0123456789ABCDEF"), 0 },
          { "--shot", "/p/Shell.vst3", "/t/shot", "1500", "--class", "0123456789ABCDEF0123456789ABCDEF" }, vst3Host },
        { { {}, QStringLiteral("C"), {}, QStringLiteral("aumu:abcd:vend"), {}, 0 },
          { "--shot", "aumu:abcd:vend", "/t/shot", "1500" }, vst3Host },
        { { QStringLiteral("/p/Plain.so"), QStringLiteral("D"), {}, {}, {}, 0 },
          { "--shot", "/p/Plain.so", "/t/shot", "1500" }, QString() },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pluginshot::shotArguments(c.t, QStringLiteral("/t/shot")), c.args) << c.t.name.toStdString();
        if (!c.program.isEmpty())
            EXPECT_EQ(pluginshot::shotProgramFor(c.t), c.program) << c.t.name.toStdString();
    }
    const pluginshot::Target a { QStringLiteral("/p/Two.clap"), QStringLiteral("A"), QStringLiteral("com.two.a"), {}, {}, 0 };
    pluginshot::Target b = a;
    b.clapPluginId = QStringLiteral("com.two.b");
    // Same file, different plug-in: with equal keys, the result of one would be recorded for the
    // other and keep it from being pictured.
    EXPECT_NE(pluginshot::targetKey(a), pluginshot::targetKey(b));
}

TEST(PluginHarvester, TheChoiceSkipsCountsAndDefersVariants)
{
    Stores s(QStringLiteral("choice"));
    const auto file = [&](const char* name) {
        const QString path = s.folder + QLatin1Char('/') + QLatin1String(name);
        touch(path);
        return path;
    };
    // Creates a file for each rule of the choice. Gone.so is left out on purpose, so that the
    // target naming it counts as a missing file.
    const QString fresh = file("Fresh.so"), pictured = file("Pictured.so"), seen = file("Seen.so"),
                  tried = file("Tried.so"), slow = file("Slow.so"), text = file("Notes.txt"),
                  vst2 = file("Synth.so"), vst3 = file("Synth.vst3");
    // The picture is found by the plug-in's name in lower case, so this file belongs to the target
    // named "Pictured".
    ASSERT_TRUE(editorLike(200, 100).save(s.pictures + QStringLiteral("/pictured.png")));
    {
        auto settings = openShotSettings();
        settings->setValue(previewSeenKey(seen), 2);
        settings->setValue(previewShotsKey(tried), shotFileStamp(tried));
        // Tried and Slow carry the same kind of stamp. The extra wait of 30000 marks Slow as timed
        // out, so it is queued again where Tried is skipped.
        settings->setValue(previewShotsKey(slow), shotFileStamp(slow));
        settings->setValue(previewShotWaitKey(slow), 30000);
    }
    pluginshot::Harvester h;
    // Eleven targets go in. Seven are skipped for one reason each, among them the second Fresh,
    // Notes.txt and the empty target. Fresh, Slow and the VST3 Synth are queued, and the VST2
    // Synth is deferred behind the VST3, which accounts for all eleven.
    h.chooseTargets({ target(fresh, QStringLiteral("Fresh")), target(fresh, QStringLiteral("Fresh")),
                      target(s.folder + QStringLiteral("/Gone.so"), QStringLiteral("Gone")),
                      target(pictured, QStringLiteral("Pictured")), target(seen, QStringLiteral("Seen")),
                      target(tried, QStringLiteral("Tried")), target(slow, QStringLiteral("Slow")),
                      target(text, QStringLiteral("Notes")), target({}, {}),
                      target(vst2, QStringLiteral("Synth")), target(vst3, QStringLiteral("Synth VST3")) });
    EXPECT_EQ(h.statsText().toStdString(), "has picture 1, tried 1, seen 1, queued earlier 1, never loads 0, file missing 1, "
                                           "not hostable 1, no target 1, retried with a longer wait 1, copied from a sibling build 0");
    ASSERT_EQ(h.queue.size(), 3);
    EXPECT_EQ(h.queue[0].path, fresh);
    EXPECT_EQ(h.queue[1].waitMs, 60000) << "a timed-out shot is retried with the next limit";
    EXPECT_EQ(h.queue[2].path, vst3) << "the VST3 build takes the VST2's place";
    EXPECT_EQ(h.deferred.value(pluginshot::targetKey(h.queue[2])).value(0).path, vst2);

    // The VST3 is pictured: the VST2 gets a copy under its own key.
    ASSERT_TRUE(editorLike(300, 150).save(s.pictures + QStringLiteral("/synth-vst3.png")));
    // The picture was written straight to the folder, past the harvester, so the index has to be
    // told to look again.
    markHarvestPicturesStale();
    QStringList told;
    h.pictureCallback = [&](const QString&, const QString& name) { told << name; };
    const int triedBefore = h.attempted;
    // Reports the VST3 as pictured without running a child. The deferred VST2 then takes a copy of
    // synth-vst3.png as synth.png, is announced through the callback and counts as captured.
    h.settleSiblings(h.queue[2], true, false, 0);
    EXPECT_EQ(told, QStringList { QStringLiteral("Synth") });
    EXPECT_EQ(h.captured, 1);
    EXPECT_EQ(h.attempted, triedBefore + 1) << "a copied picture is counted as tried";
    EXPECT_TRUE(QFileInfo::exists(s.pictures + QStringLiteral("/synth.png")));
    EXPECT_EQ(openShotSettings()->value(previewSeenKey(vst2)).toInt(), 2);

    // Retake after the shots ended: the tried set forgets them, and slow plug-ins are allowed.
    h.settleSiblings(h.queue[0], false, false, 0);
    // Moves the position past the last entry, as if all shots had been started, which is the state
    // a retake meets after a run.
    h.next = int(h.queue.size());
    h.allowRetry({ target(fresh, QStringLiteral("Fresh")) });
    EXPECT_TRUE(h.allowSlow);
    h.chooseTargets({ target(fresh, QStringLiteral("Fresh")) });
    // Without allowRetry this Fresh would count as queued earlier, like the second one in the
    // first choice; now it is appended as the fourth entry.
    EXPECT_EQ(h.queue.size(), 4);
}

TEST(PluginPicturesDialog, TextsButtonsAndAnswers)
{
    QList<MissingPictureRow> rows;
    for (const char* name : { "ZamComp", "ZamEQ2", "Kars", "Nekobi", "ZynAddSubFX" })
        rows.append({ QLatin1String(name), QStringLiteral("VST2") });
    rows[0].label = QStringLiteral("CLAP");
    rows[1].label = QStringLiteral("VST3");
    QList<int> answered;
    // The call returns while the dialog is still open, and the answer comes later through the
    // callback as row numbers in the list.
    QDialog* dialog = showMissingPicturesDialog(nullptr, rows, [&](const QList<int>& chosen) { answered = chosen; });
    QPointer<QDialog> guard(dialog);
    auto* list = dialog->findChild<QListWidget*>(QStringLiteral("MissingPicturesList"));
    auto* take = dialog->findChild<QPushButton*>(QStringLiteral("TakePictures"));
    auto* toggle = dialog->findChild<QPushButton*>(QStringLiteral("SelectToggle"));
    ASSERT_TRUE(list && take && toggle);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Plug-in Pictures"));
    EXPECT_GE(dialog->width(), 460);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("ZamComp   (CLAP)"));
    EXPECT_EQ(take->text(), QStringLiteral("Take Pictures"));
    struct Case { int checked; QString text; };
    // The button shows a number when part of the rows is checked, with the singular for one. With
    // 5 of 5 checked the number is left out.
    for (const Case& c : QList<Case> { { 2, "Take 2 Pictures" }, { 1, "Take 1 Picture" }, { 5, "Take Pictures" } }) {
        for (int i = 0; i < list->count(); ++i)
            list->item(i)->setCheckState(i < c.checked ? Qt::Checked : Qt::Unchecked);
        EXPECT_EQ(take->text(), c.text);
    }
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(i == 1 || i == 3 ? Qt::Checked : Qt::Unchecked);
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    dialog->grab().save(QStringLiteral(UI_ARTEFACT_DIR "/plugin-pictures-dialog.png"));
    QTest::mouseClick(take, Qt::LeftButton);
    EXPECT_EQ(answered, (QList<int> { 1, 3 }));
    // A dialog deleted on close waits for a DeferredDelete event. It is delivered here by hand, as
    // the test does not return to an event loop; the guard then turns null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull()) << "deleted on close";

    // One row: singular text; unchecking disables the take button. "Take All" takes all whatever is checked.
    dialog = showMissingPicturesDialog(nullptr, { rows[0] }, [&](const QList<int>& chosen) { answered = chosen; });
    list = dialog->findChild<QListWidget*>(QStringLiteral("MissingPicturesList"));
    take = dialog->findChild<QPushButton*>(QStringLiteral("TakePictures"));
    toggle = dialog->findChild<QPushButton*>(QStringLiteral("SelectToggle"));
    bool singular = false;
    for (QLabel* label : dialog->findChildren<QLabel*>())
        singular = singular || label->text().startsWith(QStringLiteral("1 plug-in shows its name"));
    EXPECT_TRUE(singular);
    EXPECT_GE(list->minimumHeight(), 80);
    EXPECT_EQ(toggle->text(), QStringLiteral("Select None"));
    QTest::mouseClick(toggle, Qt::LeftButton);
    EXPECT_FALSE(take->isEnabled());
    EXPECT_EQ(toggle->text(), QStringLiteral("Select All"));
    // Holds the rows of the first dialog until here. Emptied, it shows that the { 0 } below comes
    // from this click, made while no row is checked.
    answered.clear();
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("TakeAll")), Qt::LeftButton);
    EXPECT_EQ(answered, QList<int> { 0 });

    QList<MissingPictureRow> twenty(20, rows[2]);
    dialog = showMissingPicturesDialog(nullptr, twenty, {});
    // The list grows with its rows within bounds: at least 80 for a single row, and 300 for
    // twenty.
    EXPECT_EQ(dialog->findChild<QListWidget*>(QStringLiteral("MissingPicturesList"))->minimumHeight(), 300);
    dialog->close();
}

TEST(PluginHarvestRuns, MessagesParallelismAndTestSwitches)
{
    Stores s(QStringLiteral("runs"));
    PluginController controller;
    QStringList messages;
    QObject::connect(&controller, &PluginController::statusMessage, [&](const QString& m) { messages << m; });
    struct Finish { int captured; int attempted; QString message; };
    // The four outcomes: all pictured, some, none, and nothing tried. In the second the text names
    // the difference, 5 - 3 = 2. The last gives no message, but the done signal is still expected,
    // hence four signals for four runs.
    const QList<Finish> finishes {
        { 5, 5, QStringLiteral("Took pictures of 5 plug-ins for the browser") },
        { 3, 5, QStringLiteral("Took pictures of 3 plug-ins. 2 couldn't be pictured and show their name instead") },
        { 0, 1, QStringLiteral("Couldn't take pictures of 1 plug-in. They show their name instead") },
        { 0, 0, QString() },
    };
    QSignalSpy done(&controller, &PluginController::previewHarvestDone);
    for (const Finish& f : finishes) {
        messages.clear();
        controller.onHarvestFinished(f.captured, f.attempted);
        EXPECT_EQ(messages, f.message.isEmpty() ? QStringList() : QStringList { f.message });
    }
    EXPECT_EQ(done.size(), 4);

    struct Threads { int ideal; int parallel; };
    controller.harvester = new pluginshot::Harvester(&controller);
    // With an empty program no child can be started, so a run is over quickly and the test sees
    // just the number of children it would have allowed.
    controller.harvester->programFor = [](const pluginshot::Target&) { return QString(); };
    // Part of the threads is left free for the program itself. The rows fit (ideal - 1) / 2 in
    // whole numbers: 8 gives 3, 6 and 5 give 2, and 4 gives 1.
    for (const Threads& t : QList<Threads> { { 8, 3 }, { 6, 2 }, { 5, 2 }, { 4, 1 } }) {
        controller.idealThreads = [&] { return t.ideal; };
        controller.harvester->queue.append(target(QStringLiteral("/nowhere/A.so"), QStringLiteral("A")));
        controller.runHarvester();
        EXPECT_EQ(controller.harvester->maxParallel, t.parallel) << t.ideal;
        // The next round changes the thread count and starts again, so the run before it has to be
        // over first.
        ASSERT_TRUE(waitFor([&] { return !controller.harvesting; }));
    }

    // A developer mode skips the harvest; an ordinary option does not.
    ::setenv("MORVELLAN_PLUGIN_FOLDERS", (s.folder + QStringLiteral("/none")).toUtf8().constData(), 1);
    // Forgets the four signals from above, so that what is counted from here on belongs to the two
    // launch lines.
    done.clear();
    controller.launchArguments = [] { return QStringList { "morvellan", "--window-shot", "/tmp/x.png" }; };
    controller.queuePreviewHarvest(false);
    EXPECT_EQ(done.size(), 0);
    controller.launchArguments = [] { return QStringList { "morvellan", "--language", "de" }; };
    controller.queuePreviewHarvest(false);
    ASSERT_TRUE(waitFor([&] { return done.size() >= 1; }));
    ::unsetenv("MORVELLAN_PLUGIN_FOLDERS");
}

// The pictures dialog can outlive the controller that opened it. Its answer must then find the
// controller gone and do nothing, rather than reach into a deleted object.
TEST(PluginHarvestRuns, TheAnswerOfAGoneControllerDoesNothing)
{
    Stores s(QStringLiteral("gone"));
    const QString path = s.folder + QStringLiteral("/Lonely.so");
    touch(path);
    auto* controller = new PluginController;
    controller->askAboutMissingPictures({ target(path, QStringLiteral("Lonely")) });
    QDialog* dialog = nullptr;
    // The controller does not hand out its dialog, so it is looked up among the open windows by
    // title. The check for visibility passes over one that is closed but not yet deleted.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QDialog*>(w); d && d->windowTitle() == QStringLiteral("Plug-in Pictures") && d->isVisible())
            dialog = d;
    ASSERT_TRUE(dialog);
    QPointer<QDialog> guard(dialog);
    delete controller;
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("TakeAll")), Qt::LeftButton);
    // Either outcome is fine: the dialog is already deleted, or it is closed and waits for its
    // deletion, which the next line carries out.
    EXPECT_TRUE(!guard || !guard->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // Nothing missing: the status line says so.
    PluginController other;
    QStringList messages;
    QObject::connect(&other, &PluginController::statusMessage, [&](const QString& m) { messages << m; });
    other.askAboutMissingPictures({});
    EXPECT_EQ(messages, QStringList { QStringLiteral("All plug-ins are scanned, and every one has a picture") });
}

TEST(PluginShellListingRuns, TheInstalledVst3BundlesThroughTheController)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/lib/vst3/ZamComp.vst3")))
        GTEST_SKIP() << "the zam plug-ins are not installed";
    const QString folder = folderFor(QStringLiteral("shells"));
    ::setenv("MORVELLAN_PLUGIN_SHELL_CACHE", (folder + QStringLiteral("/plugin-shells.json")).toUtf8().constData(), 1);
    ::setenv("MORVELLAN_PLUGIN_FOLDERS", "/usr/lib/vst3", 1);
    // The cache in memory outlives a single test. Without emptying it, bundles listed earlier
    // would not be listed again and the counts below would not hold.
    pluginscan::shellsCache() = {};
    blackbox::open();
    PluginController controller;
    controller.startShellListing();
    ASSERT_NE(controller.shellLister, nullptr);
    EXPECT_TRUE(controller.shellLister->busy());
    // Called a second time while the lister is busy; it must neither start over nor queue another
    // run.
    controller.startShellListing(); // under way: nothing more
    // Allows four minutes in place of the usual 30 seconds, because real plug-in bundles are
    // opened here.
    ASSERT_TRUE(waitFor([&] { return !controller.shellLister->busy(); }, 240000));
    const std::vector<std::string> lines = blackbox::lines();
    // 17 is the number of bundles expected in /usr/lib/vst3, so this test depends on the set of
    // installed plug-ins and needs a new number when that changes.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "vst3 shells: listing 17 files"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "vst3 shells: 17 files listed, shells changed 0"), lines.end());
    QFile file(folder + QStringLiteral("/plugin-shells.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The cache holds an entry for each listed file, also for those that turned out to be no
    // shell; otherwise they would be listed again at the next start.
    EXPECT_EQ(QJsonDocument::fromJson(file.readAll()).object().size(), 17);

    // Nothing left to list: no second run.
    vst3shell::Lister* lister = controller.shellLister;
    controller.startShellListing();
    EXPECT_FALSE(lister->busy());
    ::unsetenv("MORVELLAN_PLUGIN_FOLDERS");
    ::unsetenv("MORVELLAN_PLUGIN_SHELL_CACHE");
}

TEST(PluginProbePasses, AProbePassOverTheInstalledVst2PluginsAndARescanDuringIt)
{
    if (!QFileInfo::exists(QStringLiteral("/usr/lib/vst/Kars-vst.so")))
        GTEST_SKIP() << "the installed plug-ins are missing";
    const QString folder = folderFor(QStringLiteral("probes"));
    ::setenv("MORVELLAN_PLUGIN_SCAN_CACHE", (folder + QStringLiteral("/plugin-scan.json")).toUtf8().constData(), 1);
    ::setenv("MORVELLAN_PLUGIN_FACTS_CACHE", (folder + QStringLiteral("/plugin-facts.json")).toUtf8().constData(), 1);
    ::setenv("MORVELLAN_PLUGIN_SHELL_CACHE", (folder + QStringLiteral("/plugin-shells.json")).toUtf8().constData(), 1);
    ::setenv("MORVELLAN_PLUGIN_FOLDERS", "/usr/lib/vst", 1);
    // With an empty cache, and the cache files in a new folder, the plug-ins found all count as
    // new and get a probe.
    pluginscan::scanCache() = {};
    blackbox::open();
    PluginController controller;
    QStringList messages;
    QObject::connect(&controller, &PluginController::statusMessage, [&](const QString& m) { messages << m; });
    controller.rescanPlugins(false);
    // The pass is already marked as active when rescanPlugins returns, while the probes go on in
    // the background. This is what lets the next call arrive in the middle of it.
    ASSERT_TRUE(controller.probePassActive);
    EXPECT_GT(controller.probesLaunched, 20);
    EXPECT_TRUE(messages.value(0).startsWith(QStringLiteral("Checking %1 new plug-ins in the background").arg(controller.probesLaunched)));
    controller.rescanPlugins(true); // during the pass: runs after it
    EXPECT_TRUE(controller.rescanPending);
    // Waits for both flags: the end of the first pass alone could leave the postponed rescan still
    // to run.
    ASSERT_TRUE(waitFor([&] { return !controller.probePassActive && !controller.rescanPending; }, 240000));
    QTest::qWait(50);
    // value(0) gives an empty text when no such message came, so the check below fails with a
    // report instead of reading past the end of the list.
    const QString done = messages.filter(QStringLiteral("Plug-in check done: ")).value(0);
    EXPECT_TRUE(done.startsWith(QStringLiteral("Plug-in check done: %1 instruments, ").arg(controller.probeInstruments)))
        << done.toStdString();
    EXPECT_GE(controller.probeInstruments, 3) << "Kars, Nekobi and ZynAddSubFX";
    // 1 is the kind of Nekobi, which counts among the instruments above, and 0 that of ZamComp,
    // which is an effect.
    EXPECT_EQ(pluginscan::cachedKind(QStringLiteral("/usr/lib/vst/Nekobi-vst.so")), 1);
    EXPECT_EQ(pluginscan::cachedKind(QStringLiteral("/usr/lib/vst/ZamComp-vst.so")), 0);
    const std::vector<std::string> lines = blackbox::lines();
    // rfind with position 0 can match at the very start and nowhere else, so this looks for a line
    // that begins with the text, whatever numbers follow.
    EXPECT_NE(std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("rescan probes: ", 0) == 0; }),
              lines.end());
    QFile file(folder + QStringLiteral("/plugin-scan.json"));
    EXPECT_TRUE(file.exists());
    for (const char* name : { "MORVELLAN_PLUGIN_SCAN_CACHE", "MORVELLAN_PLUGIN_FACTS_CACHE", "MORVELLAN_PLUGIN_SHELL_CACHE",
                              "MORVELLAN_PLUGIN_FOLDERS" })
        ::unsetenv(name);
}

TEST(PluginProbePasses, ADeepRescanLoadsTheErroredPluginsAgain)
{
    PluginController controller;
    QStringList messages;
    QObject::connect(&controller, &PluginController::statusMessage, [&](const QString& m) { messages << m; });
    controller.deepRescanErrored();
    EXPECT_EQ(messages, QStringList { QStringLiteral("No errored plug-ins to rescan.") });
    // Two files that do not exist are enough, since the load stops before it would reach them.
    controller.failedPluginPaths = { QStringLiteral("/nowhere/Broken.so"), QStringLiteral("/nowhere/Other.so") };
    messages.clear();
    // Expects one line for the whole run and then one status line per plug-in.
    controller.deepRescanErrored();
    // Without a window each load stops at once, with its own status line.
    EXPECT_EQ(messages, (QStringList { QStringLiteral("Deep-rescanning 2 errored plug-in(s)..."),
                                       QStringLiteral("Status: Engine not ready for plugin host"),
                                       QStringLiteral("Status: Engine not ready for plugin host") }));
    // The list is emptied by the run even though neither load worked, so calling it again would
    // report nothing to rescan.
    EXPECT_TRUE(controller.failedPluginPaths.isEmpty());
}
