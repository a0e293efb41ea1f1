// Clips read from WAV files on the reader thread render exactly as the same
// clips held in memory; files that cannot be read give no data, and a file
// shorter than its header ends the reading without stalling a render.
#include "EngineTestSupport.h"

#include "engine/clips/ClipReader.h"
#include "support/TestSandbox.h"

#include <gtest/gtest.h>

#include <sndfile.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

using namespace engine;

namespace {

// Describes one test signal. samplesOf and writeWav both work from it, so a file and its in-memory
// twin hold the same samples. A frame is one sample per channel, so the sample count is frames *
// channels.
struct Source {
    int rate;
    int channels;
    int frames;
    double hz;
};

// Sample c of frame i goes to index i * channels + c. Each further channel is 50 Hz higher, so the
// 330 Hz stereo source has 330 Hz on the left and 380 Hz on the right, and swapped or merged
// channels would change the render.
std::vector<std::int16_t> samplesOf(const Source& s)
{
    std::vector<std::int16_t> v(static_cast<std::size_t>(s.frames) * s.channels);
    for (int i = 0; i < s.frames; ++i)
        for (int c = 0; c < s.channels; ++c)
            v[static_cast<std::size_t>(i) * s.channels + c] =
                static_cast<std::int16_t>(8000.0 * std::sin(2.0 * M_PI * (s.hz + 50.0 * c) * i / s.rate));
    return v;
}

// Returns the path even when the file could not be opened. ASSERT macros need a void function, so
// a failure is recorded with EXPECT and the caller goes on with a path that may not exist.
std::string writeWav(const std::string& name, const Source& s)
{
    const std::string path = testsupport::sandboxDir() + "/" + name;
    SF_INFO info {};
    info.samplerate = s.rate;
    info.channels = s.channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // In write mode libsndfile takes rate, channels and format from info, so they must be filled
    // in before this call.
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(f, nullptr) << path;
    if (!f)
        return path;
    const std::vector<std::int16_t> v = samplesOf(s);
    // The writef call counts frames, not samples. Passing v.size() would read past the end of a
    // stereo buffer.
    sf_writef_short(f, v.data(), s.frames);
    // Closing completes the file and its header, so it has to happen before the path is opened for
    // reading.
    sf_close(f);
    return path;
}

// Long enough that the reader works through several chunks per file while the render runs.
const Source kSources[] = { { 48000, 1, 96000, 220.0 }, { 44100, 2, 88200, 330.0 }, { 48000, 2, 60000, 110.0 } };

// Both the memory pass and the file pass go through here, so the two renders differ in where the
// samples come from and not in placement, fades or gains. data must point to three entries, in the
// order of kSources.
void stageSources(const std::shared_ptr<const ClipSampleData>* data)
{
    beginClipListUpdate();
    ClipSettings s;
    s.fadeInSeconds = 0.01;
    s.fadeOutSeconds = 0.1;
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 2; ++k) // each file twice: at its start and 0.7 s later
            stageArrangementClip(i, 0.1 * i + 0.7 * k, data[i], kSources[i].channels, kSources[i].rate, -1, s, 1.0,
                                 0.2 * k, 10 * i + k + 1, nullptr);
    commitClipList();
}

// Pulls the range from the offline renderer in pieces of up to 4096 frames until it returns less
// than 1, and gives back interleaved stereo. The call blocks while the renderer waits for clip
// data, so a caller that holds the reader must run it on another thread.
std::vector<float> renderRange(double start, double end)
{
    // A stopped block first, so every render starts from a silent transport.
    enginetest::runCallback(512);
    EXPECT_TRUE(beginOfflineRender(start, end, 0.0, false));
    std::vector<float> out;
    std::vector<float> chunk(2 * 4096);
    for (;;) {
        const int n = renderOffline(chunk.data(), 4096);
        if (n < 1)
            break;
        // The last piece can be shorter than the buffer, so just the 2 * n floats of this call are
        // taken; the rest is left over from an earlier one.
        out.insert(out.end(), chunk.begin(), chunk.begin() + 2 * n);
    }
    finishOfflineRender();
    return out;
}

// Has to run before the engine starts, so that state files placed by the XDG convention land in
// the sandbox and not in the user's home.
void useSandboxLogs() { ::setenv("XDG_STATE_HOME", (testsupport::sandboxDir() + "/state").c_str(), 1); }

} // namespace

// For each range the memory render gives the reference, then the same clips are opened from files
// and rendered under one of three reading speeds. The outputs must match bit for bit, whatever the
// thread count and however late the frames arrive.
TEST(ClipReader, clipsReadFromFilesRenderAsTheSameClipsInMemory)
{
    useSandboxLogs();
    audiodev::startRenderOnly(48000, 512);
    setMasterVolume(1.0f);
    std::string paths[3];
    std::shared_ptr<const ClipSampleData> memory[3];
    for (int i = 0; i < 3; ++i) {
        paths[i] = writeWav("clip" + std::to_string(i) + ".wav", kSources[i]);
        auto d = std::make_shared<ClipSampleData>();
        d->samples = samplesOf(kSources[i]);
        memory[i] = d;
    }
    enum class Disk { fast, heldAtStart, trickle };
    struct Range {
        double start;
        double end;
        Disk disk; // held: until the render has had time to run ahead; trickle: a chunk now and then
    };
    // From the start, and from inside the clips (the reader has to catch up to the position first).
    for (const Range r : { Range { 0.0, 2.6, Disk::fast }, Range { 1.1, 2.2, Disk::fast },
                           Range { 0.0, 1.5, Disk::heldAtStart }, Range { 0.0, 2.6, Disk::trickle },
                           Range { 0.5, 2.6, Disk::trickle }, Range { 0.0, 2.6, Disk::trickle } }) {
        SCOPED_TRACE(r.start);
        SCOPED_TRACE(static_cast<int>(r.disk));
        // From memory on one thread; from the files on eight, which render blocks ahead
        // only as far as the reader has come.
        ::setenv("MORVELLAN_MIX_THREADS", "1", 1);
        stageSources(memory);
        const std::vector<float> expected = renderRange(r.start, r.end);
        ::setenv("MORVELLAN_MIX_THREADS", "8", 1);
        // The hold is set before the files are opened. Set later, the reader could already have
        // delivered chunks, and the render would not meet missing frames.
        holdClipReading(r.disk != Disk::fast);
        std::shared_ptr<const ClipSampleData> files[3];
        for (int i = 0; i < 3; ++i) {
            const ClipFile f = openClipFile(paths[i]);
            ASSERT_TRUE(f.data) << paths[i];
            EXPECT_EQ(f.channels, kSources[i].channels);
            EXPECT_EQ(f.sampleRate, kSources[i].rate);
            EXPECT_EQ(f.frames, static_cast<std::uint64_t>(kSources[i].frames));
            files[i] = f.data;
        }
        stageSources(files);
        std::vector<float> fromFiles;
        std::atomic<bool> rendered { false };
        // The render needs its own thread because it waits for the reader, while this thread works
        // the hold that lets the reader go on. fromFiles is not touched here until the join.
        std::thread render([&] {
            fromFiles = renderRange(r.start, r.end);
            rendered = true;
        });
        if (r.disk == Disk::trickle) {
            // The blocks ahead of the render meet frames the reader has not reached yet.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            // The deadline keeps a stuck render from looping here forever; the loop normally ends
            // through the rendered flag.
            while (!rendered && std::chrono::steady_clock::now() < until) {
                // Reading is let go for about 10 microseconds and then held for about 2
                // milliseconds, so frames arrive in small, irregular steps.
                holdClipReading(false);
                std::this_thread::sleep_for(std::chrono::microseconds(10));
                holdClipReading(true);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            // The loop leaves the hold on. Without this release a render that ran into the
            // deadline could never be joined, and the reader could not finish the files.
            holdClipReading(false);
        }
        if (r.disk == Disk::heldAtStart) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            // Waits for the render to begin. Otherwise the zero frame count checked below could
            // just mean that the thread had not started yet.
            while (!transportState().offlineRendering.load() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_EQ(offlineRenderedFrames(), 0u) << "the render waits for frames not read yet";
            holdClipReading(false);
        }
        render.join();
        ::unsetenv("MORVELLAN_MIX_THREADS");
        // memcmp reads expected.size() floats from both buffers, so a length mismatch has to stop
        // the test first.
        ASSERT_EQ(fromFiles.size(), expected.size());
        // Compares bits, not values: there is no tolerance, and even 0.0 against -0.0 would fail.
        EXPECT_EQ(std::memcmp(fromFiles.data(), expected.data(), sizeof(float) * expected.size()), 0);
        float peak = 0.0f;
        for (float s : expected)
            peak = std::max(peak, std::fabs(s));
        // Two silent renders would also be equal, so the reference must contain audible signal.
        EXPECT_GT(peak, 0.1f);
        // The reader finishes the files and lets them go with the clips.
        clearArrangementClips();
        for (auto& f : files)
            f.reset();
        // The count drops on the reader's side at its own pace, so it is polled with a deadline.
        // Waiting here also keeps one round's files from still being read in the next.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (clipFilesReading() > 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(clipFilesReading(), 0);
    }
}

TEST(ClipReader, unreadableFilesGiveNoDataAndAShortFileEndsItsReading)
{
    useSandboxLogs();
    audiodev::startRenderOnly(48000, 512);
    setMasterVolume(1.0f);
    const std::string dir = testsupport::sandboxDir();
    {
        std::ofstream text(dir + "/notes.wav");
        text << "not a sound file\n";
    }
    // Three ways to fail: no such file, a file without a WAV header, and a directory.
    for (const std::string& bad : { dir + "/missing.wav", dir + "/notes.wav", dir })
        EXPECT_FALSE(openClipFile(bad).data) << bad;

    // A WAV cut short after its header was written: the header promises 48000 frames.
    const std::string full = writeWav("full.wav", { 48000, 1, 48000, 440.0 });
    std::ifstream in(full, std::ios::binary);
    // The extra parentheses around the first iterator keep this line from being parsed as a
    // function declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string cut = dir + "/cut.wav";
    // 48000 mono 16-bit frames are 96000 bytes, so half the file keeps the header and slightly
    // fewer than 24000 frames. The temporary stream closes at the end of the statement, before the
    // file is opened again.
    std::ofstream(cut, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size() / 2));
    const ClipFile f = openClipFile(cut);
    // Opening succeeds because the header is intact; the shortage shows up when the reader reaches
    // the end of the data.
    ASSERT_TRUE(f.data);
    beginClipListUpdate();
    stageArrangementClip(0, 0.0, f.data, 1, 48000, -1, {}, 1.0, 0.0, 1, nullptr);
    commitClipList();
    // This returns only if the end of reading releases a render that waits for frames which will
    // never come.
    const std::vector<float> out = renderRange(0.0, 1.0);
    ASSERT_EQ(out.size(), 2u * 48000u);
    float early = 0.0f; // well inside the half that is in the file
    float late = 0.0f;  // well past it
    for (std::size_t i = 0; i < out.size() / 2; ++i) {
        // Frames 20000 to 25999 go into neither peak, which keeps the cut near frame 24000 away
        // from both checks. Left samples alone are enough for a mono clip.
        if (i < 20000)
            early = std::max(early, std::fabs(out[2 * i]));
        else if (i >= 26000)
            late = std::max(late, std::fabs(out[2 * i]));
    }
    EXPECT_GT(early, 0.1f) << "the frames that are in the file play";
    EXPECT_EQ(late, 0.0f) << "the missing rest is silence";
}

// Writes the same kind of signal in three sample formats, reads each file once directly through
// libsndfile as the reference, and requires the reader thread to arrive at identical 16-bit
// samples.
TEST(ClipReader, floatFilesReadScaledAsSixteenBitLikeAPlainRead)
{
    struct Case {
        const char* name;
        int format;
        double amplitude;
    };
    const Case cases[] = { { "pcm16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.5 },
                           { "float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0.25 },
                           { "double.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 1.5 } };
    constexpr int kFrames = 30000; // several reader chunks
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = testsupport::sandboxDir() + "/" + c.name;
        SF_INFO info {};
        info.samplerate = 48000;
        info.channels = 2;
        info.format = c.format;
        SNDFILE* out = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_NE(out, nullptr);
        std::vector<double> frames(2 * kFrames);
        for (int i = 0; i < kFrames; ++i) {
            frames[2 * static_cast<std::size_t>(i)] = c.amplitude * std::sin(i * 0.01);
            frames[2 * static_cast<std::size_t>(i) + 1] = c.amplitude * std::cos(i * 0.003);
        }
        // Makes out-of-range values clip instead of wrapping when they are stored as integers. The
        // 1.5 amplitude goes to a floating-point file, which keeps it as it is.
        sf_command(out, SFC_SET_CLIPPING, nullptr, SF_TRUE);
        sf_writef_double(out, frames.data(), kFrames);
        sf_close(out);

        // What a plain read with float scaling gives.
        SF_INFO readInfo {};
        SNDFILE* in = sf_open(path.c_str(), SFM_READ, &readInfo);
        ASSERT_NE(in, nullptr);
        // Scales floating-point data to the 16-bit range. Without it, samples between -1 and 1
        // would be converted unscaled and end up as -1, 0 or 1.
        sf_command(in, SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_TRUE);
        std::vector<std::int16_t> expected(2 * kFrames);
        ASSERT_EQ(sf_readf_short(in, expected.data(), kFrames), kFrames);
        sf_close(in);

        const ClipFile f = openClipFile(path);
        ASSERT_TRUE(f.data);
        ASSERT_EQ(f.frames, static_cast<std::uint64_t>(kFrames));
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // The reader fills samples on its own thread, so they are compared after finished is seen,
        // not before.
        while (!f.data->reading->finished.load() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_TRUE(f.data->reading->finished.load());
        // finished alone does not prove a full read, since a short file ends its reading too; the
        // frame count does.
        EXPECT_EQ(f.data->reading->readyFrames.load(), static_cast<std::uint64_t>(kFrames));
        EXPECT_TRUE(f.data->samples == expected);
        std::int16_t peak = 0;
        for (std::int16_t v : f.data->samples)
            peak = std::max<std::int16_t>(peak, static_cast<std::int16_t>(std::abs(v)));
        EXPECT_GT(peak, 1000) << "the file's signal arrived";
    }
}
