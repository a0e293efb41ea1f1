/*
 * Loads a test library, calls its entry points behind the fault guard and checks the loader's
 * error text. callEntry adapts an entry point to the guard's single context pointer: EntryCall
 * carries the function in and its result out. The error text follows the latest operation, so a
 * failure fills it and a later success empties it.
 */
#include "platform/DynamicLibrary.h"
#include "platform/FaultGuard.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "support/TestSandbox.h"

using namespace platform;

namespace {

struct EntryCall
{
    int (*entry)() = nullptr;
    int result = 0;
};

void callEntry(void* context)
{
    auto* call = static_cast<EntryCall*>(context);
    // A fault skips this assignment, leaving result at 0.
    call->result = call->entry();
}

} // namespace

TEST(DynamicLibrary, LoadsASharedObjectAndSurvivesItsFaultingEntryPoint)
{
    DynamicLibrary library;
    ASSERT_TRUE(library.open(PLATFORM_TEST_FAULTLIB)) << library.errorText();
    EXPECT_TRUE(library.errorText().empty());
    EXPECT_TRUE(DynamicLibrary::isLoaded(PLATFORM_TEST_FAULTLIB));

    EntryCall answer{reinterpret_cast<int (*)()>(library.symbol("faultlib_answer"))};
    ASSERT_NE(answer.entry, nullptr) << library.errorText();
    EntryCall crash{reinterpret_cast<int (*)()>(library.symbol("faultlib_crash"))};
    ASSERT_NE(crash.entry, nullptr) << library.errorText();

    std::uint32_t code = 0;
    // The crash goes first, so the answer of 42 shows that the library and the thread still work
    // afterwards.
    EXPECT_FALSE(callGuarded(callEntry, &crash, &code));
    EXPECT_EQ(code, EXCEPTION_ACCESS_VIOLATION);
    EXPECT_TRUE(callGuarded(callEntry, &answer, &code));
    EXPECT_EQ(answer.result, 42);

    // The entry pointers in answer and crash must not be called after this.
    library.close();
    EXPECT_FALSE(library.isOpen());
}

TEST(DynamicLibrary, FailuresCarryTheLoadersText)
{
    DynamicLibrary missing;
    EXPECT_FALSE(missing.open("/nonexistent/folder/plugin.so"));
    EXPECT_NE(missing.errorText().find("/nonexistent/folder/plugin.so"), std::string::npos) << missing.errorText();
    EXPECT_NE(missing.errorText().find("No such file"), std::string::npos) << missing.errorText();
    EXPECT_FALSE(DynamicLibrary::isLoaded("/nonexistent/folder/plugin.so"));

    // This file exists, so the refusal comes from its content, not its path.
    const std::string textFile = testsupport::sandboxDir() + "/notes.so";
    {
        std::ofstream out(textFile);
        out << "not a shared object\n";
    }
    DynamicLibrary notALibrary;
    EXPECT_FALSE(notALibrary.open(textFile));
    EXPECT_NE(notALibrary.errorText().find(textFile), std::string::npos) << notALibrary.errorText();

    DynamicLibrary library;
    ASSERT_TRUE(library.open(PLATFORM_TEST_FAULTLIB));
    // A failed lookup leaves the library open: the next one succeeds and clears the text.
    EXPECT_EQ(library.symbol("GetPluginFactory"), nullptr);
    EXPECT_NE(library.errorText().find("GetPluginFactory"), std::string::npos) << library.errorText();
    EXPECT_NE(library.symbol("faultlib_answer"), nullptr);
    EXPECT_TRUE(library.errorText().empty());
}
