#pragma once
// Runs part of a test in a fresh run of the test program, for what a process decides or
// keeps only once (a switch read once, an id space used up, a module left loaded for good).

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace testsupport {

/** Runs body, printing its failures to stderr; answers how many there were. */
inline int failuresOf(const std::function<void()>& body)
{
    ::testing::TestPartResultArray results;
    {
        const ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &results);
        body();
    }
    int failed = 0;
    for (int i = 0; i < results.size(); ++i) {
        const ::testing::TestPartResult& r = results.GetTestPartResult(i);
        if (!r.failed())
            continue;
        ++failed;
        std::fprintf(stderr, "%s:%d: %s\n", r.file_name() ? r.file_name() : "?", r.line_number(), r.message());
    }
    return failed;
}

/** Runs body in a fresh run of this test program (only this test, up to here); the body's
    failures fail the test here and are shown with it. */
inline void inFreshProcess(const std::function<void()>& body)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(failuresOf(body) == 0 ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

} // namespace testsupport
