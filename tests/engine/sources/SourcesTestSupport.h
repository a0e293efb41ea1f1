#pragma once
// Audio fixtures made with sox at test time, read back with libsndfile.

#include <string>
#include <vector>

namespace sourcestest {

/** True when the sox program can be run. */
bool haveSox();

/** Runs sox with the given arguments; the output file is `path`. False on failure. */
bool sox(const std::string& arguments);

/** A fresh folder inside the test's sandbox. */
std::string freshFolder(const std::string& name);

/** Interleaved float frames of a sound file (empty when unreadable). */
std::vector<float> readFrames(const std::string& path, int* channels = nullptr, int* rate = nullptr);

} // namespace sourcestest

#define REQUIRE_SOX()                                                                                                  \
    do {                                                                                                               \
        if (!sourcestest::haveSox())                                                                                   \
            GTEST_SKIP() << "sox is not installed";                                                                    \
    } while (0)
