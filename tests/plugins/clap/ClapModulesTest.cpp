// CLAP modules: search folders, scanning, opening rules, descriptors, faults while starting.

#include "ClapTestFixture.h"
#include "tests/support/TestSandbox.h"

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

// Drives ClapHost through folder search, scanning, opening and shutdown, and judges the result by
// its log lines, its module and descriptor lists and the counters a test module keeps about
// itself. Modules are copied or linked into the HOME folder, so one library can be met under
// several paths. The counters are read through probe() and show how often a module's entry really
// ran, which the host's own answers alone would not prove. The last test goes on using a module
// after its entry has faulted.
TEST_F(ClapTest, SearchFoldersAreTheStandardOnesThenEveryPieceOfClapPath)
{
    const std::string home = testsupport::sandboxDir() + "/tester";
    const ScopedEnv homeVar("HOME", home.c_str());
    // Empty pieces name no folder: this splits into four pieces, two of them empty, and adds two
    // folders.
    const ScopedEnv clapPath("CLAP_PATH", "/opt/a::/opt/b:");
    const std::vector<std::string> want = {home + "/.clap", "/usr/lib/clap", "/opt/a", "/opt/b"};
    EXPECT_EQ(ClapHost::searchFolders(), want);
    clapPath.set(nullptr);
    EXPECT_EQ(ClapHost::searchFolders().size(), 2u);
    clapPath.set(std::string(40000, 'x').c_str()); // too long: counts as unset
    EXPECT_EQ(ClapHost::searchFolders().size(), 2u);
}

TEST_F(ClapTest, ScanOpensEachModuleOnceAndReadsItsDescriptors)
{
    const fs::path dir = fs::path(std::getenv("HOME")) / "scan";
    // A folder whose name ends in .clap is itself tried as a module and fails. The nested level
    // shows that the scan goes down into subfolders, and Synth.CLAP that the ending counts in
    // capitals too.
    fs::create_directories(dir / "nested" / "Folder.clap" / "inner");
    fs::copy_file(synthPath(), dir / "nested" / "Synth.CLAP");
    fs::copy_file(modulePath("TestClapV0.clap"), dir / "Old.clap");
    fs::copy_file(synthPath(), dir / "Folder.clap.txt"); // not a .clap name
    ClapHost::scanFolder(dir.c_str());
    ClapHost::scanFolder(dir.c_str());

    const std::string synth = (dir / "nested" / "Synth.CLAP").string();
    EXPECT_EQ(linesWith("Morvellan CLAP: loaded " + synth + " (5 plugin(s))"), 1);
    EXPECT_EQ(linesWith("Morvellan CLAP: open failed: " + (dir / "nested" / "Folder.clap").string() +
                        ": LoadLibrary failed (error "),
              2); // not in the list: tried again by each scan
    EXPECT_TRUE(hasLine("Morvellan CLAP: incompatible CLAP version, skipping: " + (dir / "Old.clap").string()));
    EXPECT_EQ(ClapHost::findModule((dir / "Old.clap").string()), nullptr);
    EXPECT_EQ(linesWith("Folder.clap.txt"), 0);

    std::vector<morvellan::plugins::ClapDescriptorInfo> list;
    ClapHost::listPluginDescriptors(list);
    std::vector<morvellan::plugins::ClapDescriptorInfo> ours;
    // Filtered by path, so that descriptors of other modules cannot shift the indexes checked
    // below.
    for (const auto& d : list)
        if (d.modulePath == synth)
            ours.push_back(d);
    ASSERT_EQ(ours.size(), 5u); // the descriptor without an id is skipped
    EXPECT_EQ(ours[0].id, "org.morvellan.test.synth");
    EXPECT_EQ(ours[0].name, "Test Synth");
    EXPECT_EQ(ours[0].vendor, "Morvellan Tests");
    EXPECT_TRUE(ours[0].isInstrument);
    EXPECT_FALSE(ours[2].isInstrument); // effect features
    EXPECT_EQ(ours[4].name, "org.morvellan.test.nameless"); // null name: named by its id
    EXPECT_FALSE(ours[4].isInstrument);                    // null features: an effect
}

// Both paths end up registered, yet the entry is initialised once and undone once, because the two
// names lead to one library.
TEST_F(ClapTest, AnotherSpellingOfTheSameLibraryIsInitialisedOnlyOnce)
{
    const fs::path link = fs::path(std::getenv("HOME")) / "Alias.clap";
    fs::create_symlink(synthPath(), link);
    TestClapProbe& p = probe(synthPath());
    {
        std::lock_guard<std::mutex> lock(ClapHost::registryMutex());
        ClapHost::openModule(synthPath());
        ClapHost::openModule(link.string());
        ClapHost::openModule(synthPath());
    }
    EXPECT_NE(ClapHost::findModule(synthPath()), nullptr);
    EXPECT_NE(ClapHost::findModule(link.string()), nullptr);
    EXPECT_EQ(linesWith("loaded " + synthPath() + " "), 1);
    EXPECT_EQ(p.entryInits, 1);
    EXPECT_GT(ClapHost::createInstance(link.c_str(), kSynth, 0), 0);
    ClapHost::shutdown();
    EXPECT_EQ(p.entryDeinits, 1);
}

// The first create reports the fault itself with -9. The second answers -1, as for an unknown
// class, without entering the module again: its init counter is still 1 at the end.
TEST_F(ClapTest, ModuleFaultingInItsEntryGivesMinus9AndIsRefusedAfterwards)
{
    const ScopedEnv entryFault("TESTCLAP_ENTRY_FAULT", "1");
    EXPECT_EQ(ClapHost::createInstance(faultPath().c_str(), "", 0), -9);
    EXPECT_EQ(lastLoadFaultCode(), 0xC0000005u);
    EXPECT_TRUE(hasLine("Morvellan CLAP: CRASHED while starting (caught; left loaded, never called again): " +
                        faultPath()));
    EXPECT_TRUE(hasLine("Morvellan CLAP: create: the module CRASHED while starting (caught): " + faultPath()));
    EXPECT_TRUE(ClapHost::moduleCrashed(faultPath()));

    EXPECT_EQ(ClapHost::createInstance(faultPath().c_str(), "", 0), -1);
    EXPECT_TRUE(hasLine("Morvellan CLAP: create: unknown class '' in " + faultPath()));
    std::vector<morvellan::plugins::ClapDescriptorInfo> list;
    ClapHost::listPluginDescriptors(list);
    for (const auto& d : list)
        EXPECT_NE(d.modulePath, faultPath());
    EXPECT_EQ(probe(faultPath()).entryInits, 1);
}
