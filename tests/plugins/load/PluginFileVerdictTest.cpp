// Verdicts on files dropped to be added as plug-ins: Debian's zam-plugins and
// DPF's ProM bundle where installed, and module files made here for Windows
// plug-ins, bundles, a foreign Linux library and files that are no plug-in.
#include "plugins/load/PluginFileVerdict.h"
#include "plugins/load/FixtureModules.h"
#include "support/TestSandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

using fixturemodules::elf;
using fixturemodules::pe;
using fixturemodules::PeOptions;
using fixturemodules::writeFile;
using pluginui::explainLoadFailure;

namespace {

QString sandbox(const QString& rel)
{
    return QString::fromStdString(testsupport::sandboxDir()) + QLatin1Char('/') + rel;
}

// Keeps the optional header layout and the machine number in step: 0x014C with the 32-bit layout,
// 0x8664 with PE32+. The names count as part of the export directory, so its size reaches to the
// end of the last string.
QByteArray peWith(const QStringList& names, bool x86 = false)
{
    PeOptions o;
    o.plus = !x86;
    o.machine = x86 ? 0x014C : 0x8664;
    o.names = names;
    o.namesInsideDirectory = true;
    return pe(o);
}

struct Row {
    const char* what;
    QString path;
    // Stays 0 in these rows, since none of the files can be used here; the installed plug-ins
    // further down give 1 for VST2 and 2 for VST3.
    int format;
    // The expected values are 1 for a Windows plug-in, 2 for Linux and 3 for macOS bundles. 0
    // means none was set, as for the plain Old.vst file, though its sentence names macOS.
    int platform;
    bool is32;
    QString message;
};

} // namespace

// The files and folders are made first, then each path is judged by itself. The sentences repeat
// the file name as written, so Synth.DLL keeps its capitals while its suffix is still recognised.
TEST(PluginFileVerdict, MadeFilesGetTheirSentence)
{
    const QString win64 = writeFile(sandbox("drop/Synth.DLL"), peWith({ "main" }));
    const QString win32 = writeFile(sandbox("drop/Old32.dll"), peWith({ "VSTPluginMain" }, true));
    // DllMain is no plug-in entry point, so the verdict goes no further than a Windows file and
    // names no format.
    const QString winLib = writeFile(sandbox("drop/helper.dll"), peWith({ "DllMain" }));
    // GetPluginFactory belongs to VST3, yet in a bare .dll it earns only the general Windows
    // sentence; the same bytes inside a .vst3 bundle are named as VST3.
    const QString winInner = writeFile(sandbox("drop/Inner.dll"), peWith({ "GetPluginFactory" }));
    const QString winClap = writeFile(sandbox("drop/Thing.clap"), peWith({ "clap_entry" }));
    writeFile(sandbox("drop/WinOnly.vst3/Contents/x86_64-win/WinOnly.vst3"), peWith({ "GetPluginFactory" }));
    writeFile(sandbox("drop/Win32.vst3/Contents/x86-win/Win32.vst3"), peWith({ "GetPluginFactory" }, true));
    // An empty MacOS folder is enough for the macOS verdict, while Empty.vst3, with only
    // Resources, counts as holding nothing for any computer.
    QDir().mkpath(sandbox("drop/Mac.vst3/Contents/MacOS"));
    QDir().mkpath(sandbox("drop/Empty.vst3/Contents/Resources"));
    QDir().mkpath(sandbox("drop/Unit.component/Contents/MacOS"));
    QDir().mkpath(sandbox("drop/Folder.dll"));
    // The library's one symbol is no VST2 entry point. The notes.so file has the same suffix but
    // is not an ELF file, and gets a different sentence.
    const QString linuxLib = writeFile(sandbox("drop/libhelper.so"), elf(false, { "helper_init" }));
    const QString text = writeFile(sandbox("drop/notes.so"), "just text");
    const QString aax = writeFile(sandbox("drop/Pro.aaxplugin"), "x");
    const QString mac = writeFile(sandbox("drop/Old.vst"), "x");
    const QString other = writeFile(sandbox("drop/readme.txt"), "x");

    // The three-argument arg() fills all the places in one pass, so a percent sign in a file name
    // is not expanded again.
    const QString vst2For = QStringLiteral("%1 is a %2 plug-in for %3, so it cannot run on this computer.");
    const QList<Row> rows = {
        { "64-bit Windows VST2, suffix in capitals", win64, 0, 1, false,
          vst2For.arg("Synth.DLL", "VST2", "Windows") },
        { "32-bit Windows VST2", win32, 0, 1, true, vst2For.arg("Old32.dll", "VST2 (32-bit)", "Windows") },
        { "Windows library", winLib, 0, 0, false, "helper.dll is a Windows file, so it cannot run on this computer." },
        { "inside of a Windows VST3", winInner, 0, 0, false,
          "Inner.dll is a Windows file, so it cannot run on this computer." },
        { "Windows CLAP", winClap, 0, 1, false, vst2For.arg("Thing.clap", "CLAP", "Windows") },
        { "Windows-only bundle", sandbox("drop/WinOnly.vst3"), 0, 1, false,
          vst2For.arg("WinOnly.vst3", "VST3", "Windows") },
        { "32-bit Windows bundle", sandbox("drop/Win32.vst3"), 0, 1, true,
          vst2For.arg("Win32.vst3", "VST3 (32-bit)", "Windows") },
        { "macOS bundle", sandbox("drop/Mac.vst3"), 0, 3, false, vst2For.arg("Mac.vst3", "VST3", "macOS") },
        { "bundle for no computer", sandbox("drop/Empty.vst3"), 0, 0, false,
          "Empty.vst3 has no plug-in inside it for any computer." },
        { "Audio Unit", sandbox("drop/Unit.component"), 0, 3, false,
          vst2For.arg("Unit.component", "Audio Unit", "macOS") },
        { "folder named .dll", sandbox("drop/Folder.dll"), 0, 0, false, "Folder.dll is a folder, not a plug-in file." },
        { "Linux library", linuxLib, 0, 0, false,
          "libhelper.so is not a plug-in: it is a Linux program file, but not a VST2 plug-in (it has none of the "
          "entry points a VST2 has)." },
        { "text named .so", text, 0, 0, false, "notes.so is not a program file, so it is not a plug-in." },
        { "AAX", aax, 0, 0, false, "Pro.aaxplugin is an AAX plug-in (Pro Tools only). Morvellan runs VST3, CLAP and "
                                   "VST2 plug-ins." },
        { "macOS VST2 file", mac, 0, 0, false, "Old.vst is a macOS VST2 plug-in, which only runs on a Mac." },
        { "other file", other, 0, 0, false, "readme.txt is not a plug-in file." },
        { "missing file", sandbox("drop/Gone.vst3"), 0, 0, false, "Gone.vst3 could not be found." },
    };
    for (const Row& r : rows) {
        const pluginui::PluginFileVerdict v = explainLoadFailure(r.path);
        EXPECT_EQ(v.message, r.message) << r.what;
        EXPECT_EQ(v.format, r.format) << r.what;
        EXPECT_EQ(v.platform, r.platform) << r.what;
        EXPECT_EQ(v.is32Bit, r.is32) << r.what;
        EXPECT_TRUE(v.companions.isEmpty()) << r.what;
    }
    EXPECT_EQ(explainLoadFailure(sandbox("drop/Gone.vst3")).name, QStringLiteral("Gone"));
}

// Needs the real plug-ins, so it is skipped without them; ProM is looked for separately, and its
// absence does not skip the rest. An empty message means the plug-in can run here.
TEST(PluginFileVerdict, DebianPluginsRunHere)
{
    const QString vst2 = QStringLiteral("/usr/lib/vst/ZamComp-vst.so");
    const QString vst3 = QStringLiteral("/usr/lib/vst3/ZamComp.vst3");
    const QString prom = QStringLiteral("/usr/lib/vst/ProM.vst");
    if (!QFileInfo::exists(vst2) || !QFileInfo::exists(vst3))
        GTEST_SKIP() << "zam-plugins not installed";

    pluginui::PluginFileVerdict v = explainLoadFailure(vst2);
    EXPECT_EQ(v.message, QString());
    EXPECT_EQ(v.format, 1);
    EXPECT_EQ(v.platform, 2);
    EXPECT_FALSE(v.is32Bit);
    EXPECT_TRUE(v.insideFolder);
    EXPECT_FALSE(v.ownFolder);
    EXPECT_TRUE(v.companions.isEmpty());
    EXPECT_EQ(v.userFolder, QDir::homePath() + QStringLiteral("/.vst"));
    EXPECT_EQ(v.name, QStringLiteral("ZamComp-vst"));

    // A trailing slash must be dropped from the reported path, so both spellings give the same
    // verdict.
    for (const QString& path : { vst3, vst3 + QStringLiteral("/") }) {
        v = explainLoadFailure(path);
        EXPECT_EQ(v.path, vst3) << path.toStdString();
        EXPECT_EQ(v.message, QString());
        EXPECT_EQ(v.format, 2);
        EXPECT_EQ(v.platform, 2);
        EXPECT_TRUE(v.insideFolder);
        EXPECT_EQ(v.userFolder, QDir::homePath() + QStringLiteral("/.vst3"));
    }

    v = explainLoadFailure(vst3 + QStringLiteral("/Contents/x86_64-linux/ZamComp.so"));
    EXPECT_EQ(v.message, QStringLiteral("ZamComp.so is the inside of a VST3 plug-in, not a plug-in by itself. Drop "
                                        "the whole .vst3 instead."));
    EXPECT_EQ(v.format, 0);

    // A .vst folder is a bundle here and resolves to the .so inside it, unlike the plain Old.vst
    // file, which is taken for a macOS plug-in.
    if (QFileInfo(prom).isDir()) {
        v = explainLoadFailure(prom);
        EXPECT_EQ(v.message, QString());
        EXPECT_EQ(v.format, 1);
        EXPECT_EQ(v.platform, 2);
        EXPECT_EQ(v.path, prom + QStringLiteral("/ProM.so"));
        EXPECT_TRUE(v.insideFolder);
    }
}

TEST(PluginFileVerdict, VstOutsideThePluginFoldersListsWhatTravelsWithIt)
{
    const QString vst2 = QStringLiteral("/usr/lib/vst/ZamComp-vst.so");
    if (!QFileInfo::exists(vst2))
        GTEST_SKIP() << "zam-plugins not installed";
    // Alone in its folder: the whole folder goes with it.
    const QString own = sandbox("unpacked/ZamComp/ZamComp-vst.so");
    // QFile::copy neither makes folders nor replaces a file, so the folder comes first and the
    // target must not exist yet.
    QDir().mkpath(QFileInfo(own).absolutePath());
    ASSERT_TRUE(QFile::copy(vst2, own));
    writeFile(sandbox("unpacked/ZamComp/ZamComp-vst.txt"), "read me");
    pluginui::PluginFileVerdict v = explainLoadFailure(own);
    EXPECT_EQ(v.message, QString());
    EXPECT_FALSE(v.insideFolder);
    // The text file beside the plug-in is not reported as a companion, because the whole folder
    // already goes.
    EXPECT_TRUE(v.ownFolder);
    EXPECT_TRUE(v.companions.isEmpty());

    // Beside another plug-in: only its companions go.
    const QString shared = sandbox("unpacked/Mixed/ZamComp-vst.so");
    QDir().mkpath(QFileInfo(shared).absolutePath());
    ASSERT_TRUE(QFile::copy(vst2, shared));
    // A second plug-in makes the folder a shared one, which turns ownFolder off.
    ASSERT_TRUE(QFile::copy(vst2, sandbox("unpacked/Mixed/Other-vst.so")));
    writeFile(sandbox("unpacked/Mixed/ZamComp-vst.ini"), "[a]");
    writeFile(sandbox("unpacked/Mixed/ZamComp-vst/preset.fxp"), "p");
    writeFile(sandbox("unpacked/Mixed/Other-vst.ini"), "[b]");
    v = explainLoadFailure(shared);
    EXPECT_EQ(v.message, QString());
    EXPECT_FALSE(v.ownFolder);
    // Sorted so that the order of the list does not matter. The folder and the .ini share the
    // plug-in's base name and are listed; Other-vst.ini is not, nor is the plug-in itself.
    QStringList companions = v.companions;
    companions.sort();
    EXPECT_EQ(companions, QStringList({ sandbox("unpacked/Mixed/ZamComp-vst"), sandbox("unpacked/Mixed/ZamComp-vst.ini") }));
}
