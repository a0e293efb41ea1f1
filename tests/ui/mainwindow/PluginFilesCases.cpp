// Plug-in files dropped on the window (real VST2 and CLAP files copied into
// temporary folders), the catalogue's list items and the plug-in file lookups.

#include "plugins/scan/PluginCatalogue.h"
#include "plugins/scan/PluginPreferences.h"
#include "services/crash/Blackbox.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/browser/spotlight/PluginFileCatalogue.h"
#include "ui/mainwindow/plugins/PluginFileIndex.h"
#include "ui/mainwindow/plugins/PluginFileInstall.h"
#include "ui/plugins/PluginDialogWatcher.h"
#include "tests/support/WriteFile.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QMessageBox>
#include <QPixmap>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Source of most copies below; the last file index check also expects the real plug-in folders to
// yield exactly this path under the name "kars-vst".
const QString kKars = QStringLiteral("/usr/lib/vst/Kars-vst.so");

// Worked out afresh on each call, because on Linux GenericDataLocation follows XDG_DATA_HOME. A
// test that changes that variable moves this folder too, and with it the place the expectations
// look at.
QString vst2Folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Programs/Common/VST2");
}

QString clapFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Programs/Common/CLAP");
}

// Makes the parent folders first, since QFile::copy creates none. The result of mkpath is not
// looked at: a folder that could not be made shows up as a failed copy. QFile::copy does not
// overwrite, so a second copy to the same path returns false.
bool copyInto(const QString& from, const QString& to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    return QFile::copy(from, to);
}

/** Two plug-ins in one folder: Kars with its notes beside it, and ZamComp. */
void fillSharedFolder(const QString& shared)
{
    // ASSERT_TRUE leaves just this helper, not the test that called it, so the callers wrap the
    // call in ASSERT_NO_FATAL_FAILURE to stop there as well.
    ASSERT_TRUE(copyInto(kKars, shared + QStringLiteral("/Kars-vst.so")));
    ASSERT_TRUE(copyInto(QStringLiteral("/usr/lib/vst/ZamComp-vst.so"), shared + QStringLiteral("/ZamComp-vst.so")));
    writeFile(shared + QStringLiteral("/Kars-vst.txt"), "notes");
}

/** Every entry below the folder whose name starts as a staging copy. */
QStringList stagingLeft(const QString& folder)
{
    QStringList out;
    // Hidden is needed because staging names start with a dot, and System lets broken links and
    // sockets through. A folder that does not exist gives an empty list, so the result is also
    // empty when nothing was ever installed.
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (it.fileName().startsWith(QStringLiteral(".morvellan-partial-")))
            out << it.filePath();
    }
    return out;
}

/** A window with a controller whose rescan is counted and whose boxes are answered. */
struct DropRig {
    // Declared before the window and so destroyed after it: the dropped files stay on disk for as
    // long as the window lives.
    QTemporaryDir files;
    MainWindow w;
    int rescans = 0;
    QStringList boxTitles;
    QStringList boxTexts;
    QString answer = QStringLiteral("Replace"); // the button the Replace question gets

    DropRig()
    {
        // Opened before the first drop so that the line the drop writes can be read back through
        // blackbox::lines().
        blackbox::open();
        // Takes the place of the real folder scan, so a drop costs no scan and the tests can check
        // how often one was asked for.
        w.pluginController()->scanFolders = [this] { ++rescans; };
        // Runs for a box the window shows. It notes title and text, saves a picture, then clicks
        // the button whose text equals answer; a box without such a button gets no click from
        // here. The answer is read when the box appears, so a test can change it between two
        // drops.
        w.modalBoxShown = [this](QMessageBox* box) {
            boxTitles << box->windowTitle();
            boxTexts << box->text();
            // The boxes as the user sees them.
            QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
            box->adjustSize();
            // The title becomes part of the file name: "Replace Plug-in?" is lowered, loses its
            // question mark and has its space turned into a dash, which gives
            // plugin-drop-replace-plug-in.png.
            box->grab().save(QStringLiteral(UI_ARTEFACT_DIR "/plugin-drop-%1.png")
                                 .arg(box->windowTitle().toLower().remove(QLatin1Char('?')).replace(u' ', u'-')));
            for (QAbstractButton* b : box->buttons())
                if (b->text() == answer)
                    b->click();
        };
    }
    QString file(const QString& name) const { return files.filePath(name); }
};

} // namespace

// Drops the same file three times: a first install, a second drop answered with keeping the old
// one, and a third answered with Replace. The later steps build on the folder the first one left,
// so their order matters.
TEST(PluginFiles, AVst2InAFolderOfItsOwnIsInstalledWithItsFolder)
{
    DropRig rig;
    // The plug-in is alone in a folder named Kars, which is why the whole folder is expected at
    // the target as Kars/Kars-vst.so and not the bare file.
    const QString dropped = rig.file(QStringLiteral("Kars/Kars-vst.so"));
    ASSERT_TRUE(copyInto(kKars, dropped));
    rig.w.addDroppedPlugins({ dropped });

    const QString installed = vst2Folder() + QStringLiteral("/Kars/Kars-vst.so");
    EXPECT_TRUE(QFileInfo(installed).isFile());
    EXPECT_TRUE(stagingLeft(vst2Folder()).isEmpty());
    EXPECT_EQ(rig.w.lastToast, QStringLiteral("Added Kars-vst (VST2). It shows under Instruments or Effects once "
                                              "Morvellan has checked it."));
    EXPECT_EQ(rig.w.statusText, rig.w.lastToast);
    EXPECT_EQ(rig.rescans, 1);
    EXPECT_TRUE(rig.boxTitles.isEmpty());
    QSettings settings(QStringLiteral("Morvellan"), QStringLiteral("Morvellan"));
    // Counting the folder, rather than asking whether it is contained, also catches a second entry
    // for the same folder.
    EXPECT_EQ(settings.value(QStringLiteral("plugins/searchPaths")).toStringList().count(vst2Folder()), 1);
    EXPECT_EQ(settings.value(QStringLiteral("plugins/standardPathsVersion")).toInt(), 2);
    // The line names the folder that was installed, not the plug-in file in it, because this
    // plug-in travels with its folder.
    const std::string line = QStringLiteral("plugin drop: %1 -> %2").arg(dropped, vst2Folder() + "/Kars").toStdString();
    const std::vector<std::string> lines = blackbox::lines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;

    // Dropped again: the question; keeping the one there copies nothing but still rescans.
    const QString marker = vst2Folder() + QStringLiteral("/Kars/mine.txt");
    writeFile(marker, "kept");
    rig.answer = QStringLiteral("Keep the One There");
    // Emptied so that the toast of the first drop cannot be taken for one of the second, which
    // should show none.
    rig.w.lastToast.clear();
    rig.w.addDroppedPlugins({ dropped });
    ASSERT_EQ(rig.boxTitles, QStringList{ QStringLiteral("Replace Plug-in?") });
    EXPECT_EQ(rig.boxTexts[0], QStringLiteral("A plug-in named \"Kars\" is already in %1.").arg(vst2Folder()));
    EXPECT_TRUE(QFileInfo(marker).isFile());
    EXPECT_EQ(rig.rescans, 2);
    EXPECT_TRUE(rig.w.lastToast.isEmpty());

    // Replace: the old folder goes whole, the search folder is not added twice.
    rig.answer = QStringLiteral("Replace");
    rig.w.addDroppedPlugins({ dropped });
    EXPECT_FALSE(QFileInfo(marker).exists());
    EXPECT_TRUE(QFileInfo(installed).isFile());
    EXPECT_TRUE(stagingLeft(vst2Folder()).isEmpty());
    QSettings again(QStringLiteral("Morvellan"), QStringLiteral("Morvellan"));
    EXPECT_EQ(again.value(QStringLiteral("plugins/searchPaths")).toStringList().count(vst2Folder()), 1);
}

TEST(PluginFiles, APlugInAlreadyInAScannedFolderIsOnlyListed)
{
    DropRig rig;
    rig.w.addDroppedPlugins({ QStringLiteral("/usr/lib/vst/ZamComp-vst.so") });
    EXPECT_EQ(rig.w.lastToast, QStringLiteral("Added ZamComp-vst (VST2, already in a plug-in folder). It shows under "
                                              "Instruments or Effects once Morvellan has checked it."));
    EXPECT_EQ(rig.rescans, 1);
    EXPECT_TRUE(rig.boxTitles.isEmpty());
    // Nothing is copied, so the user's VST2 folder is not even created. The check relies on that
    // folder being absent when the test begins.
    EXPECT_FALSE(QFileInfo::exists(vst2Folder()));
}

TEST(PluginFiles, FilesThatAreNotAddedAreReportedInOneBox)
{
    struct Case {
        const char* what;
        QStringList names; // "mz" a Windows file, "gone" a missing file, "kars" a good plug-in
        QString title;
        // Number of report lines expected in the box, not of files dropped: { "kars", "gone" }
        // drops two files but reports one, so it is 1 and no heading is expected.
        int lines;         // 1: the line alone, else the heading and the lines
    };
    // The title depends on whether anything was added: with "kars" in the list it is "Some Files
    // Not Added", otherwise "Not Added". The heading depends on the number of failures alone, so
    // the two are varied independently.
    const Case cases[] = {
        { "one Windows file", { "mz" }, "Not Added", 1 },
        { "one of two fails", { "kars", "gone" }, "Some Files Not Added", 1 },
        { "two of three fail", { "mz", "kars", "gone" }, "Some Files Not Added", 2 },
        { "both fail", { "mz", "gone" }, "Not Added", 2 },
    };
    for (const Case& c : cases) {
        // Two rows install Kars into the same folder. Without this the second of them would raise
        // the Replace question, and the check for exactly one box would fail.
        QDir(vst2Folder()).removeRecursively();
        DropRig rig;
        QStringList paths;
        for (const QString& name : c.names) {
            if (name == QLatin1String("mz")) {
                // 202 bytes that begin with MZ, the signature of Windows executables, so the file
                // is told by its content as well as its suffix.
                writeFile(rig.file(QStringLiteral("win/Synth.dll")), QByteArray("MZ") + QByteArray(200, '\0'));
                paths << rig.file(QStringLiteral("win/Synth.dll"));
            } else if (name == QLatin1String("gone")) {
                paths << rig.file(QStringLiteral("Gone.so"));
            } else {
                ASSERT_TRUE(copyInto(kKars, rig.file(QStringLiteral("Kars/Kars-vst.so"))));
                paths << rig.file(QStringLiteral("Kars/Kars-vst.so"));
            }
        }
        rig.w.addDroppedPlugins(paths);
        ASSERT_EQ(rig.boxTitles.size(), 1) << c.what;
        EXPECT_EQ(rig.boxTitles[0], c.title) << c.what;
        const QString& text = rig.boxTexts[0];
        EXPECT_EQ(text.startsWith(QStringLiteral("These were not added:\n\n")), c.lines > 1) << c.what;
        if (c.names.contains(QStringLiteral("mz")))
            EXPECT_TRUE(text.contains(QStringLiteral("Synth.dll is a Windows file, so it cannot run on this computer.")))
                << text.toStdString();
        // A rescan follows as soon as one file was added, however many others failed; with nothing
        // added there is none.
        EXPECT_EQ(rig.rescans, c.names.contains(QStringLiteral("kars")) ? 1 : 0) << c.what;
    }
}

TEST(PluginFiles, ACopyThatFailsLeavesNoStagingCopy)
{
    DropRig rig;
    const QString dropped = rig.file(QStringLiteral("Kars/Kars-vst.so"));
    ASSERT_TRUE(copyInto(kKars, dropped));
    // Permission bits do not hold root back, so the failure has to be brought about differently
    // for root and for an ordinary user.
    if (::geteuid() != 0) {
        // A folder that cannot be written.
        ASSERT_TRUE(QDir().mkpath(vst2Folder()));
        // Mode 0555 takes the write bits but leaves reading and entering, so the folder can still
        // be listed. The write bit is given back right after the drop.
        ASSERT_EQ(::chmod(vst2Folder().toLocal8Bit().constData(), 0555), 0);
    } else {
        // Root writes anywhere: a data folder so deep that the plug-in's inner folder
        // cannot be made under it fails the copy half way instead.
        QString deep = rig.file(QStringLiteral("data"));
        // Each round adds 61 characters, so the path ends between 3860 and 3920. With 21 for
        // /Programs/Common/VST2, 20 for a slash and the staging prefix, and 201 for a slash and
        // the inner folder, even the shortest comes to 4102, past Linux's limit of 4096, while the
        // VST2 folder itself still fits.
        while (deep.size() < 3860)
            deep += QLatin1Char('/') + QString(60, QLatin1Char('d'));
        ASSERT_TRUE(QDir().mkpath(deep));
        // Has to be set before the drop: from here on vst2Folder() lies below the deep path, for
        // the window and for the checks alike.
        qputenv("XDG_DATA_HOME", deep.toLocal8Bit());
        writeFile(rig.file(QStringLiteral("Kars/") + QString(200, QLatin1Char('r')) + QStringLiteral("/x.txt")), "x");
    }
    rig.w.addDroppedPlugins({ dropped });
    ::chmod(vst2Folder().toLocal8Bit().constData(), 0755);
    // A single box, so the failed copy is reported without the Replace question having come first.
    ASSERT_EQ(rig.boxTitles, QStringList{ QStringLiteral("Not Added") });
    EXPECT_EQ(rig.boxTexts[0], QStringLiteral("Kars-vst: It could not be copied into %1.").arg(vst2Folder()));
    EXPECT_TRUE(stagingLeft(vst2Folder()).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(vst2Folder() + QStringLiteral("/Kars")));
    EXPECT_EQ(rig.rescans, 0);
}

// Calls the inspection and the install directly, without the window, so the refusal is seen in the
// returned result and not in a box.
TEST(PluginFiles, AnExistingTargetStaysWithoutReplace)
{
    DropRig rig;
    const QString dropped = rig.file(QStringLiteral("Kars/Kars-vst.so"));
    ASSERT_TRUE(copyInto(kKars, dropped));
    DroppedPluginFile file = pluginui::inspectDroppedPluginFile(dropped);
    ASSERT_TRUE(file.problem.isEmpty()) << file.problem.toStdString();
    ASSERT_TRUE(file.ownsFolder);
    // Puts a file into the place the plug-in would go to, which makes that folder exist and lets
    // the test see afterwards that its content was left alone.
    writeFile(file.installTarget() + QStringLiteral("/old.so"), "old");
    const PluginInstallResult kept = installDroppedPlugin(file, false);
    EXPECT_FALSE(kept.ok);
    EXPECT_EQ(kept.error, QStringLiteral("A plug-in of that name is already there."));
    // The path is filled in on refusal too and names the folder already there, so it alone does
    // not mean that something was installed.
    EXPECT_EQ(kept.installedPath, vst2Folder() + QStringLiteral("/Kars"));
    EXPECT_TRUE(QFileInfo(file.installTarget() + QStringLiteral("/old.so")).isFile());
    EXPECT_TRUE(stagingLeft(vst2Folder()).isEmpty());
}

TEST(PluginFiles, CompanionsTravelAndClapFoldersAreScannedOncePerFile)
{
    DropRig rig;
    // Two plug-ins share a folder: Kars brings its companion, not the folder.
    const QString shared = rig.file(QStringLiteral("Shared"));
    ASSERT_NO_FATAL_FAILURE(fillSharedFolder(shared));
    QStringList scanned;
    rig.w.clapFolderScan = [&](const QString& folder) {
        // The watcher is expected to be held once during each folder scan and released by the end
        // of the drop, where the count is checked to be 0 again.
        EXPECT_EQ(pluginDialogWatcherHolders(), 1);
        scanned << folder;
    };
    ASSERT_TRUE(copyInto(QStringLiteral("/usr/lib/clap/ZamComp.clap"), rig.file(QStringLiteral("c/ZamComp.clap"))));
    ASSERT_TRUE(copyInto(QStringLiteral("/usr/lib/clap/ZamEQ2.clap"), rig.file(QStringLiteral("c/ZamEQ2.clap"))));
    rig.w.addDroppedPlugins({ shared + QStringLiteral("/Kars-vst.so"), rig.file(QStringLiteral("c/ZamComp.clap")),
                              rig.file(QStringLiteral("c/ZamEQ2.clap")) });
    // With several plug-ins the toast lists them in the order dropped, with their format and
    // companions, and leaves out the sentence about where they will show.
    EXPECT_EQ(rig.w.lastToast, QStringLiteral("Added 3 plug-ins: Kars-vst (VST2, with Kars-vst.txt), ZamComp (CLAP), "
                                              "ZamEQ2 (CLAP)."));
    EXPECT_TRUE(QFileInfo(vst2Folder() + QStringLiteral("/Kars-vst.so")).isFile());
    EXPECT_TRUE(QFileInfo(vst2Folder() + QStringLiteral("/Kars-vst.txt")).isFile());
    // ZamComp shares the folder but not the base name Kars-vst, so it is no companion and must
    // stay behind.
    EXPECT_FALSE(QFileInfo::exists(vst2Folder() + QStringLiteral("/ZamComp-vst.so")));
    EXPECT_TRUE(QFileInfo(clapFolder() + QStringLiteral("/ZamEQ2.clap")).isFile());
    // Two CLAP files went into the same folder, and the folder is scanned once for each of them.
    EXPECT_EQ(scanned, (QStringList{ clapFolder(), clapFolder() }));
    EXPECT_EQ(pluginDialogWatcherHolders(), 0);
    EXPECT_TRUE(rig.boxTitles.isEmpty());
    QSettings settings(QStringLiteral("Morvellan"), QStringLiteral("Morvellan"));
    EXPECT_FALSE(settings.value(QStringLiteral("plugins/searchPaths")).toStringList().contains(clapFolder()));
}

TEST(PluginFiles, SearchFoldersAreAddedOnlyWhenNotCovered)
{
    QTemporaryDir dir;
    const QString top = dir.filePath(QStringLiteral("Plugins"));
    struct Case {
        QString folder;
        bool added;
    };
    // The rows run in order and build on each other: the first adds the folder that covers the
    // next three. "Plugins-two" begins with the same text but is a sibling, so comparing prefixes
    // without the separator would wrongly treat it as covered. The test creates none of these
    // folders.
    const Case cases[] = {
        { top, true },
        { top + QStringLiteral("/"), false },
        { top + QStringLiteral("/Inner/.."), false },
        { top + QStringLiteral("/Inner"), false },
        { top + QStringLiteral("-two"), true },
        { dir.filePath(QStringLiteral("plugins")), true }, // names differ in case on this system
        { QStringLiteral("/usr/lib/vst/Sub"), false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(addPluginSearchFolder(c.folder), c.added) << c.folder.toStdString();
    QSettings settings(QStringLiteral("Morvellan"), QStringLiteral("Morvellan"));
    EXPECT_EQ(settings.value(QStringLiteral("plugins/searchPaths")).toStringList().count(top), 1);
}

TEST(PluginFiles, CopiedTreesRecreateLinks)
{
    QTemporaryDir dir;
    writeFile(dir.filePath(QStringLiteral("src/a/data.bin")), "data");
    // One link with a target and one without. A copy that followed links would turn the first into
    // a plain file and fail on the second.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("src/a/data.bin")), dir.filePath(QStringLiteral("src/link"))));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("nowhere")), dir.filePath(QStringLiteral("src/broken"))));
    writeFile(dir.filePath(QStringLiteral("src/.hidden")), "h");
    ASSERT_TRUE(copyTree(dir.filePath(QStringLiteral("src")), dir.filePath(QStringLiteral("dst"))));
    const QFileInfo link(dir.filePath(QStringLiteral("dst/link")));
    EXPECT_TRUE(link.isSymLink());
    // The recreated link still points into src, although the copy has its own a/data.bin: targets
    // are carried over as they are, not moved to the new tree.
    EXPECT_EQ(link.symLinkTarget(), dir.filePath(QStringLiteral("src/a/data.bin")));
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("dst/broken"))).isSymLink());
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("dst/.hidden"))).isFile());
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("dst/a/data.bin"))).isFile());

    DroppedPluginFile file;
    file.path = dir.filePath(QStringLiteral("x/Thing.so"));
    file.targetFolder = dir.filePath(QStringLiteral("dst"));
    file.name = QStringLiteral("Thing");
    EXPECT_TRUE(existingInstallTarget(file).isEmpty());
    file.path = dir.filePath(QStringLiteral("x/broken"));
    // The link in dst points nowhere, so a plain existence check, which follows links, would miss
    // it. It still occupies the name and has to count as an existing target.
    EXPECT_EQ(existingInstallTarget(file), dir.filePath(QStringLiteral("dst/broken")));
}

TEST(PluginCatalogue, ItemsTakeTheirKeyLabelMakerAndCategoryByPrecedence)
{
    struct Case {
        const char* what;
        PluginDescriptor entry;
        bool listed;
        // Left empty in the row that is not listed, because the loop moves on before it compares
        // them.
        QString key, label, vendor, identity, category;
    };
    auto entry = [](QString name, QString path, QString inHouse, QString clap, QString au, QString classId,
                    QString tags, QString vendor) {
        PluginDescriptor d;
        d.name = name;
        d.path = path;
        d.inHouseId = inHouse;
        d.clapId = clap;
        d.auId = au;
        d.vst3ClassId = classId;
        d.subCategories = tags;
        d.vendor = vendor;
        return d;
    };
    const QString cls = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
    // Each row sets one source against others. The "Drive" row has a VST3 path and the maker
    // "Other", yet its in-house id makes it "Built in" by "Morvellan". In the AU row the reference
    // is the CLAP id while the identity uses the AU id, so the two follow different orders.
    // Without an id, the identity is the path in lower case.
    const Case cases[] = {
        { "class id only", entry("Ghost", "", "", "", "", cls, "", ""), false },
        { "built in with a VST3 path", entry("Drive", "/x/Drive.vst3", "morvellan.drive", "", "", "", "", "Other"), true,
          "morvellan.drive", "Built in", "Morvellan", "id:morvellan.drive", "drive" },
        { "CLAP", entry("Comp", "/usr/lib/clap/ZamComp.clap", "", "com.zam.comp", "", "", "Compressor", ""), true,
          "com.zam.comp", "CLAP", "", "id:com.zam.comp", "dynamics" },
        { "AU before CLAP", entry("Big Reverb", "/Lib/Verb.component", "", "c.id", "aufx:verb", "", "", "Acme"), true,
          "c.id", "AU", "Acme", "id:aufx:verb", "reverb" },
        { "VST3 bundle module", entry("EQ Two", "/usr/lib/vst3/Z.vst3/Contents/x86_64-linux/Z.so", "", "", "", cls,
                                      "Fx|EQ", "Zam"), true,
          "vst3:" + cls, "VST3", "Zam", "path:/usr/lib/vst3/z.vst3/contents/x86_64-linux/z.so", "eq" },
        { "VST2 by suffix, maker from folder", entry("Mystery", "/opt/Acme Audio/Mystery.so", "", "", "", "", "", ""),
          true, "", "VST2", "Acme Audio", "path:/opt/acme audio/mystery.so", "other" },
        { "stock .mvp", entry("Tuner", "/x/Tuner.mvp", "", "", "", "", "", ""), true, "", "Built in", "Morvellan",
          "path:/x/tuner.mvp", "pitch" },
    };
    for (const Case& c : cases) {
        spotlight::Entry item;
        ASSERT_EQ(catalogItemFor(c.entry, false, &item), c.listed) << c.what;
        if (!c.listed)
            continue;
        EXPECT_EQ(item.pluginRef, c.key) << c.what;
        EXPECT_EQ(item.format, c.label) << c.what;
        EXPECT_EQ(item.maker, c.vendor) << c.what;
        EXPECT_EQ(item.key, c.identity) << c.what;
        EXPECT_EQ(item.category, c.category) << c.what;
        EXPECT_FALSE(item.isInstrument) << c.what;
    }
    // The user's "File Under" wins over every other source.
    pluginscan::setKindOverride(QStringLiteral("id:com.zam.comp"), QStringLiteral("delay"));
    spotlight::Entry filed;
    // Index 2 is the CLAP row, which came out as "dynamics" from its tag above. The override is
    // stored under the identity, "id:" included, not under the bare reference. A row inserted
    // before it would shift the index.
    ASSERT_TRUE(catalogItemFor(cases[2].entry, false, &filed));
    EXPECT_EQ(filed.category, QStringLiteral("delay"));
}

TEST(PluginCatalogue, ARescanReportsNewIdentitiesAlsoWhenOthersWent)
{
    DropRig rig;
    // The rescan swaps one plug-in for another: the total stays, one is new.
    QList<PluginDescriptor>& list = pluginscan::catalogue();
    // Both calls come before the rescan so that the entries they bring are already known and
    // cannot be counted as new by it.
    loadPluginCatalogOnce();
    addLazyCatalogEntries();
    PluginDescriptor gone;
    gone.name = QStringLiteral("Gone");
    gone.path = QStringLiteral("/x/Gone.so");
    list.append(gone);
    pluginscan::rebuildInstrumentAndEffectLists();
    // Replaces the counter set up by DropRig, so it has to count the call itself.
    rig.w.pluginController()->scanFolders = [&] {
        ++rig.rescans;
        list.removeIf([](const PluginDescriptor& d) { return d.name == QLatin1String("Gone"); });
        PluginDescriptor fresh;
        fresh.name = QStringLiteral("Fresh");
        fresh.path = QStringLiteral("/x/Fresh.so");
        list.append(fresh);
        pluginscan::rebuildInstrumentAndEffectLists();
    };
    rig.w.finishSpotlightRescan();
    EXPECT_EQ(rig.rescans, 1);
    EXPECT_EQ(rig.w.lastToast, QStringLiteral("Found 1 new plug-in"));
    // The swap runs again and appends a second "Fresh". The list is one entry longer than before,
    // but its identity is already known, so nothing new may be reported. Comparing totals would
    // get both runs wrong.
    rig.w.finishSpotlightRescan();
    EXPECT_EQ(rig.w.lastToast,
              QStringLiteral("No new plug-ins. Installed somewhere else? Add its folder in Settings > Plugins"));
}

TEST(PluginLookups, Vst3ClassIdsForVst2PlugIns)
{
    const std::uint32_t vita = 0x56697461; // 'Vita'
    struct Case {
        std::uint32_t id;
        QStringList names;
        QString ids;
    };
    // An id is 16 bytes in hex: 565354 for "VST", the four bytes of the plug-in id, then nine
    // bytes of the lower-case name, padded with zeros. "ABCDEFGHIJKL" is therefore cut after the
    // i. Names that give the same id count once, whichever slash their path uses; an id of 0 or a
    // blank name gives nothing.
    const Case cases[] = {
        { vita, { "Vital.dll", "C:\\x\\VITAL.dll", "vital" }, "56535456697461766974616C00000000" },
        { 0, { "Vital.dll" }, "" },
        { vita, { "  ", "C:/x/.dll" }, "" },
        { vita, { "ABCDEFGHIJKL" }, "56535456697461616263646566676869" },
        { vita, { "Vital", "Other" }, "56535456697461766974616C00000000,565354566974616F7468657200000000" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImportedPlugin::vst3ClassIdsForVst2(c.id, c.names), c.ids) << c.names.join(u'|').toStdString();
}

TEST(PluginLookups, TheFileIndexKeepsTheFirstBundleAndThisSystemsProgram)
{
    PluginFileIndex index;
    // The order is part of the test. The .so inside the first bundle stands for /a/Synth.vst3,
    // which then wins over the one in /b. For plain files the .so wins on both sides: Synth.so
    // replaces an earlier .dll, and Kars.so is not replaced by a later one.
    index.addFiles({ "/a/Synth.vst3/Contents/x86_64-linux/Synth.so", "/b/Synth.vst3", "/a/Solo.vst3",
                     "/a/Synth.dll", "/c/Synth.so", "/a/Kars.so", "/b/Kars.dll", "/a/readme.txt" });
    EXPECT_EQ(index.vst3.value("synth"), QStringLiteral("/a/Synth.vst3"));
    EXPECT_EQ(index.vst3.value("solo"), QStringLiteral("/a/Solo.vst3"));
    EXPECT_EQ(index.dll.value("synth"), QStringLiteral("/c/Synth.so"));
    EXPECT_EQ(index.dll.value("kars"), QStringLiteral("/a/Kars.so"));
    EXPECT_EQ(index.dll.size(), 2);
    QHash<QString, QString> table;
    PluginFileIndex::addDll(table, QString(), "/x.so");
    EXPECT_TRUE(table.isEmpty());

    // Built from the real folders: the Debian plug-ins are found by name.
    PluginFileIndex real;
    real.build();
    EXPECT_EQ(real.dll.value("kars-vst"), kKars);
    // Emptied by hand so that a second build that did fill the table would show.
    real.dll.clear();
    real.build();
    EXPECT_TRUE(real.dll.isEmpty()) << "a second build does nothing";
}

TEST(PluginLookups, LoadCostFromTheSettingElseTwoGiB)
{
    // The cast comes before the shift because 1 << 31 does not fit a 32-bit int; the result is
    // 2147483648, which is 2 GiB.
    EXPECT_EQ(pluginLoadCostBytes(QStringLiteral("/x/Nothing.so")), std::int64_t(1) << 31);
    QSettings settings;
    settings.setValue(QStringLiteral("plugins/slowLoadBytes"),
                      QVariantMap{ { QStringLiteral("/x/Big.so"), qlonglong(123456789) } });
    // The doubled slash has to be cleaned before the lookup, since the setting is stored under
    // "/x/Big.so".
    EXPECT_EQ(pluginLoadCostBytes(QStringLiteral("/x//Big.so")), 123456789);
}

TEST(PluginFiles, ACompanionThatCannotBeCopiedIsReportedBesideTheAddedPlugIn)
{
    DropRig rig;
    const QString shared = rig.file(QStringLiteral("Shared"));
    ASSERT_NO_FATAL_FAILURE(fillSharedFolder(shared));
    // A socket beside it: named as a companion, but no file copy can read it.
    QLocalServer socket;
    ASSERT_TRUE(socket.listen(shared + QStringLiteral("/Kars-vst.sock")));
    rig.w.addDroppedPlugins({ shared + QStringLiteral("/Kars-vst.so") });
    EXPECT_EQ(rig.w.lastToast, QStringLiteral("Added Kars-vst (VST2, with Kars-vst.txt). It shows under Instruments or "
                                              "Effects once Morvellan has checked it."));
    // The failed companion does not undo the install: the toast names the plug-in with the
    // companion that was copied, and the box reports the other one.
    ASSERT_EQ(rig.boxTitles, QStringList{ QStringLiteral("Some Files Not Added") });
    EXPECT_EQ(rig.boxTexts[0], QStringLiteral("Kars-vst: Kars-vst.sock could not be copied beside it, and it may need it."));
    EXPECT_TRUE(QFileInfo(vst2Folder() + QStringLiteral("/Kars-vst.so")).isFile());
    EXPECT_TRUE(stagingLeft(vst2Folder()).isEmpty());
}
