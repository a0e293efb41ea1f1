// morvpoly-render: plays notes of a MorvPoly sound through the in-house host
// and writes the result as a 32-bit float WAV file.
//
//   morvpoly-render [--preset NAME] [--state FILE] [--notes 60,64,67]
//                   [--seconds 4] [--rate 48000] [--block 512] out.wav
#include "mvp/poly/FactorySounds.h"
#include "plugins/mvphost/InHousePluginHost.h"

#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using morvellan::plugins::InHousePluginHost;

namespace {

// Renders a fixed set of notes offline: main reads the options, sets up one instance in the shared
// host, pulls audio from it block by block, and keeps the whole result in memory until it is
// written in one go. Setup order matters: preset values go in first, then the state file, then the
// sample rate, transport and notes. Failures after parsing starts end in fail, whose return value
// of 1 becomes the exit code.
int fail(const std::string& message)
{
    std::fprintf(stderr, "morvpoly-render: %s\n", message.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    std::string preset, stateFile, out;
    std::vector<int> notes { 60, 64, 67 };
    double seconds = 4.0, rate = 48000.0;
    int block = 512;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--preset" && hasValue) {
            preset = argv[++i];
        } else if (a == "--state" && hasValue) {
            stateFile = argv[++i];
        } else if (a == "--notes" && hasValue) {
            notes.clear();
            // "60,64" is read as 60, a skip over the comma, then 64 up to the terminator. In "60x"
            // strtol stops at the x, which is neither comma nor end, so the list is refused.
            for (const char* p = argv[++i]; *p;) {
                char* end = nullptr;
                notes.push_back(int(std::strtol(p, &end, 10)));
                p = *end == ',' ? end + 1 : end;
                if (end == p && *p)
                    return fail("bad note list");
            }
        } else if (a == "--seconds" && hasValue) {
            seconds = std::atof(argv[++i]);
        } else if (a == "--rate" && hasValue) {
            rate = std::atof(argv[++i]);
        } else if (a == "--block" && hasValue) {
            block = std::atoi(argv[++i]);
        } else if (!a.empty() && a[0] != '-' && out.empty()) {
            // Only the first bare argument becomes the output path. A second one, or an option
            // whose value is absent, falls through to the error below.
            out = a;
        } else {
            return fail("unknown argument " + a);
        }
    }
    // Written as !(x > 0) so that NaN, which atof can return, is refused along with zero and
    // negatives.
    if (out.empty() || !(seconds > 0) || !(rate > 0) || block < 1 || block > InHousePluginHost::kMaxBlock)
        return fail("usage: morvpoly-render [--preset NAME] [--state FILE] [--notes 60,64,67] [--seconds S] "
                    "[--rate HZ] [--block N] out.wav");

    InHousePluginHost& host = InHousePluginHost::instance();
    const auto id = host.createInstance("morvellan.poly", 0);
    if (id <= 0)
        return fail("MorvPoly did not load: " + host.loadReport());
    if (!preset.empty()) {
        int row = -1;
        for (int r = 0; r < mpoly::kFactorySoundCount; ++r)
            if (preset == mpoly::factorySounds()[std::size_t(r)].name)
                row = r;
        if (row < 0)
            return fail("no factory sound named " + preset);
        const auto values = mpoly::factorySoundValues(row);
        for (int p = 0; p < mpoly::kParamCount; ++p)
            host.setParameter(id, p, values[std::size_t(p)]);
    }
    // Loaded after the preset, so with both options given the state has the last word on whatever
    // it sets.
    if (!stateFile.empty()) {
        std::ifstream in(stateFile, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!host.setState(id, bytes))
            return fail("state refused: " + stateFile);
    }
    host.setSampleRate(rate); // prepares, so the render starts from rest
    host.setTransport(rate, 120.0, 0.0, true);
    // Queued before the first block so that the notes start together; no note-off follows, so they
    // stay held to the end.
    for (int note : notes)
        host.queueNoteOn(id, note, 100);

    // Adding 0.5 rounds to the nearest frame instead of cutting one off when the product lands
    // just below a whole number.
    const long total = long(seconds * rate + 0.5);
    std::vector<float> interleaved(std::size_t(total) * 2);
    const std::size_t blockSize = std::size_t(block);
    std::vector<float> silence(blockSize), left(blockSize), right(blockSize);
    for (long at = 0; at < total; at += block) {
        // The last block may be short: 4 s at 44100 Hz is 176400 frames, which makes 344 blocks of
        // 512 and one of 272.
        const int n = int(std::min<long>(block, total - at));
        host.setBlockPosition(std::uint64_t(at), std::uint32_t(n));
        float* in[2] = { silence.data(), silence.data() };
        float* io[2] = { left.data(), right.data() };
        host.processInChain(id, in, io, nullptr, n, false);
        for (int i = 0; i < n; ++i) {
            interleaved[std::size_t(at + i) * 2] = left[std::size_t(i)];
            interleaved[std::size_t(at + i) * 2 + 1] = right[std::size_t(i)];
        }
    }
    host.removeInstance(id);

    SF_INFO info {};
    info.samplerate = int(rate);
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(out.c_str(), SFM_WRITE, &info);
    if (!file)
        return fail(std::string("cannot write ") + out + ": " + sf_strerror(nullptr));
    // sf_writef_float counts frames, not single floats, so its result compares directly with
    // total.
    const sf_count_t written = sf_writef_float(file, interleaved.data(), total);
    sf_close(file);
    return written == total ? 0 : fail("short write");
}
