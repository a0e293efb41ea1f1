// Finding, checking and refusing in-house plug-in libraries.
#include "MvpHostFixture.h"

#include <QString>

#include <cstdlib>
#include <fstream>

using morvellan::plugins::InHousePluginHost;

// Runs an InHousePluginHost over a folder of fake libraries and reads back what it knows:
// descriptor rows, the module behind an id, new instances, log lines and the load report.
// Libraries enter by a folder scan or by openModule with one path, and a refused one leaves both a
// log line and an entry in the report. The report opens with the folder and names failures, not
// loaded modules, so a report of one line means nothing was refused. Log lines are compared whole,
// so their wording is part of what is tested.
TEST_F(MvpHostTest, ScanLoadsMvpFilesInAnyCaseAndNothingElse)
{
    const std::string upper = install("fake_mvp_good", "sub/deeper/Upper.MVP");
    install("fake_mvp_second", "Backup.mvp.bak");
    install("fake_mvp_second", "Other.mvpx");
    // A directory with the right extension must be passed over before any attempt to load it, or
    // it would show up as a failure in the report.
    std::filesystem::create_directories(folder / "Folder.mvp");
    InHousePluginHost host(folder.string());
    const auto rows = host.listDescriptors();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_STREQ(rows[0].descriptor.id, "test.probe");
    EXPECT_EQ(rows[0].modulePath, upper);
    EXPECT_TRUE(logged("Morvellan MVP: loaded " + upper + " (1 plugin(s))\n"));
    EXPECT_EQ(host.loadReport(), "folder: " + folder.string() + "\n");
}

// The refusal has to come from the version check alone. The environment variable hands the fake
// library a marker path, and a marker still absent after the scan shows that its query was not
// reached.
TEST_F(MvpHostTest, ModuleForAnotherInterfaceVersionIsRefusedBeforeAnyOtherCall)
{
    const std::string marker = (folder.parent_path() / "query-called").string();
    ::setenv("FAKE_MVP_QUERY_MARKER", marker.c_str(), 1);
    const std::string path = install("fake_mvp_abi5", "Old.mvp");
    InHousePluginHost host(folder.string());
    host.scanFolder();
    ::unsetenv("FAKE_MVP_QUERY_MARKER");
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_TRUE(logged("Morvellan MVP: ABI mismatch, skipping: " + path + "\n"));
    EXPECT_EQ(host.loadReport(), "folder: " + folder.string() + "\n" + path
                  + ": was built for a different version of Morvellan (rebuild it)\n");
    EXPECT_EQ(host.findModule("test.probe"), nullptr);

    // Replaced by a good build, it loads at the next scan and its failure goes.
    install("fake_mvp_good", "Old.mvp");
    // The path is the same as before, so the scan has to try a file again after it failed;
    // remembering the refusal would keep the good build out.
    host.scanFolder();
    EXPECT_NE(host.findModule("test.probe"), nullptr);
    EXPECT_EQ(host.loadReport(), "folder: " + folder.string() + "\n");
}

TEST_F(MvpHostTest, ModulesWithoutTheExportsOrNotLoadableAreRefused)
{
    const std::string noExports = install("fake_mvp_noexports", "NoExports.mvp");
    const std::string junk = (folder / "Junk.mvp").string();
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // openModule reads the file.
    std::ofstream(junk) << "not a library";
    InHousePluginHost host(folder.string());
    host.openModule(QString::fromStdString(noExports));
    host.openModule(QString::fromStdString(junk));
    EXPECT_TRUE(logged("Morvellan MVP: not a Morvellan stock module (missing exports): " + noExports + "\n"));
    const std::string report = host.loadReport();
    EXPECT_NE(report.find(noExports + ": is not a Morvellan plug-in module\n"), std::string::npos);
    EXPECT_NE(report.find(junk + ": could not be loaded (error "), std::string::npos);
    // The error number is not fixed by the test, so the line is matched by its beginning instead
    // of through logged().
    bool openFailed = false;
    for (const auto& l : lines)
        openFailed |= l.rfind("Morvellan MVP: module open failed: " + junk + ": error ", 0) == 0;
    EXPECT_TRUE(openFailed);
    // A second failure of the same path replaces its line.
    host.openModule(QString::fromStdString(junk));
    EXPECT_EQ(host.loadReport(), report);
}

// The order of the openModule calls decides who owns a shared id. A negative count loads as 0
// plug-ins and a large one is cut to 64.
TEST_F(MvpHostTest, DescriptorCountsAreBoundedAndTheFirstModuleWins)
{
    const std::string many = install("fake_mvp_many", "Many.mvp");
    const std::string negative = install("fake_mvp_negative", "Negative.mvp");
    const std::string second = install("fake_mvp_second", "Second.mvp");
    InHousePluginHost host(folder.string());
    host.openModule(QString::fromStdString(negative));
    host.openModule(QString::fromStdString(second));
    host.openModule(QString::fromStdString(many));
    host.openModule(QString::fromStdString(second)); // already loaded: nothing
    EXPECT_TRUE(logged("Morvellan MVP: loaded " + negative + " (0 plugin(s))\n"));
    EXPECT_TRUE(logged("Morvellan MVP: loaded " + many + " (64 plugin(s))\n"));
    const auto rows = host.listDescriptors();
    // One row comes from Second.mvp and 63 from Many.mvp, whose own "test.probe" is left out: 1 +
    // 63 = 64.
    ASSERT_EQ(rows.size(), 64u); // "test.probe" once, from the first module offering it
    EXPECT_EQ(rows[0].modulePath, second);
    EXPECT_STREQ(rows[0].descriptor.name, "Probe B");
    EXPECT_EQ(host.findModule("test.probe")->path, second);
    EXPECT_EQ(host.findModule("test.probe.63")->path, many);
    // Indices run from 0 to 63, so the id numbered 64 lies just past the bound.
    EXPECT_EQ(host.findModule("test.probe.64"), nullptr);
    EXPECT_EQ(host.findModule(nullptr), nullptr);

    const auto id = host.createInstance("test.probe", 3);
    ASSERT_GE(id, InHousePluginHost::kFirstId);
    EXPECT_EQ(host.modulePath(id), second);
    EXPECT_EQ(host.classId(id), "test.probe");
}

TEST_F(MvpHostTest, WithoutAFolderNothingIsScanned)
{
    InHousePluginHost none("");
    EXPECT_TRUE(none.listDescriptors().empty());
    EXPECT_EQ(none.loadReport(), "folder: \n");
    // A folder that does not exist is treated like one with no modules: creation fails with -1 and
    // a log line.
    InHousePluginHost missing((folder / "absent").string());
    EXPECT_EQ(missing.createInstance("test.probe", 0), -1);
    EXPECT_TRUE(logged("Morvellan MVP: create: unknown uid test.probe\n"));
}

TEST_F(MvpHostTest, ProgramFolderIsBesideTheExecutable)
{
    EXPECT_EQ(InHousePluginHost::defaultPluginsFolder(),
              (std::filesystem::canonical("/proc/self/exe").parent_path() / "Morvellan Plugins").string());
    EXPECT_EQ(InHousePluginHost::instance().pluginsFolder(), InHousePluginHost::defaultPluginsFolder());
}

// The first listing finds an empty folder, so createInstance must look again for an id it does not
// know instead of trusting the earlier scan.
TEST_F(MvpHostTest, ALibraryCopiedInLaterIsFoundOnFirstRequest)
{
    InHousePluginHost host(folder.string());
    EXPECT_TRUE(host.listDescriptors().empty());
    install("fake_mvp_good", "Late.mvp");
    EXPECT_GE(host.createInstance("test.probe", 0), InHousePluginHost::kFirstId);
}
