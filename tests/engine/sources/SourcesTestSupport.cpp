/*
 * Makes test sounds by running sox through the shell, where an exit status of 0 counts as success,
 * and reads sound files back as floats with libsndfile.
 */
#include "SourcesTestSupport.h"

#include "support/TestSandbox.h"

#include <sndfile.h>

#include <cstdlib>
#include <filesystem>

namespace sourcestest {

bool haveSox() { return std::system("sox --version > /dev/null 2>&1") == 0; }

bool sox(const std::string& arguments) { return std::system(("sox " + arguments + " 2>/dev/null").c_str()) == 0; }

std::string freshFolder(const std::string& name)
{
    const std::string dir = testsupport::sandboxDir() + "/" + name;
    std::filesystem::create_directories(dir);
    return dir;
}

std::vector<float> readFrames(const std::string& path, int* channels, int* rate)
{
    // libsndfile wants the format field zero when it opens a file for reading.
    SF_INFO info {};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f)
        return {};
    // The read below counts in frames, so 1000 stereo frames need room for 2000 floats.
    std::vector<float> out(static_cast<std::size_t>(info.frames) * info.channels);
    sf_readf_float(f, out.data(), info.frames);
    sf_close(f);
    if (channels)
        *channels = info.channels;
    if (rate)
        *rate = info.samplerate;
    return out;
}

} // namespace sourcestest
