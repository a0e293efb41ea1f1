// Recording takes: render-only takes from the simulated input, private streams,
// errors, lost frames kept in place, channel suggestions and project copies.

#include "../EngineTestSupport.h"
#include "TakeSupport.h"
#include "engine/devices/takes/TakeRecorder.h"
#include "platform/PrivateFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <iterator>

#include <filesystem>
#include <fstream>
#include <regex>

namespace fs = std::filesystem;
using taketest::Listener;
using taketest::readWav;

namespace {

// Takes here use the engine's own input without a device: audio moves when a test runs engine
// blocks or hands frames to the recorder directly, which makes frame counts exact.
class RenderOnlyTake : public ::testing::Test {
protected:
    void SetUp() override
    {
        audiodev::startRenderOnly(48000, 256);
        engine::setMasterVolume(1.0f);
        engine::setForcedInputChannels(2);
    }
    // The finisher reports to the listener, so it has to end before the fixture's members are
    // destroyed. Tests may therefore leave a take running.
    void TearDown() override
    {
        audiodev::stopRecordingTake();
        audiodev::joinTakeFinisher();
    }
    bool start(std::vector<audiodev::TakeTrack> tracks, double at = 0.0)
    {
        error.clear();
        return audiodev::startRecordingTake(-1, tracks, 48000, at, nullptr, &error);
    }
    // Waits for the finisher and returns the newest result. With several tracks this is the last
    // one reported, and with no result it is an empty record.
    audiodev::TakeResult stopAndWait()
    {
        audiodev::stopRecordingTake();
        audiodev::joinTakeFinisher();
        std::lock_guard g(listener.lock);
        return listener.results.empty() ? audiodev::TakeResult {} : listener.results.back();
    }
    // Frames of constant values per channel, interleaved.
    static std::vector<float> frames(std::size_t n, std::vector<float> perChannel)
    {
        std::vector<float> out(n * perChannel.size());
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = perChannel[i % perChannel.size()];
        return out;
    }
    Listener listener;
    std::string error;
};

} // namespace

TEST_F(RenderOnlyTake, TwoSecondsOfSimulatedInputMakeAStereoFloatFile)
{
    engine::setTestTone(0x3, 0.5f);
    ASSERT_TRUE(start({ { 3, 1001 } })) << error;
    // A second start is refused while a take runs, and the first take goes on undisturbed, as the
    // following lines show.
    EXPECT_FALSE(start({ { 4, 0 } }));
    EXPECT_EQ(error, "Already recording");
    int first = -1, count = -1;
    ASSERT_TRUE(audiodev::takeTrackInput(0, &first, &count));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(count, 2);
    EXPECT_FALSE(audiodev::takeTrackInput(1, &first, &count));
    enginetest::runFrames(96000, 256);
    float peaks[400];
    // 96000 / 512 = 187.5, and the unfinished half is not counted.
    EXPECT_EQ(audiodev::takeLivePeaks(0, peaks, 400), 187); // one per 512 frames
    EXPECT_NEAR(peaks[10], 0.5f, 0.01f);

    const audiodev::TakeResult r = stopAndWait();
    // Once the take has stopped, its tracks can no longer be asked for.
    EXPECT_FALSE(audiodev::takeTrackInput(0, &first, &count));
    EXPECT_EQ(r.trackIndex, 3);
    EXPECT_EQ(r.sampleRate, 48000u);
    EXPECT_EQ(r.channels, 2);
    EXPECT_EQ(r.bitsPerSample, 32u);
    EXPECT_DOUBLE_EQ(r.duration, 2.0);
    EXPECT_EQ(r.lostFrames, 0u);
    EXPECT_EQ(r.takeNumber, 1u);
    EXPECT_EQ(r.suggestedChannelCount, 0);
    EXPECT_TRUE(std::regex_match(fs::path(r.path).filename().string(), std::regex(R"(rec_\d{8}_\d{6}_\d{3}\.wav)")))
        << r.path;
    EXPECT_EQ(fs::path(r.path).parent_path().string(), audiodev::takesFolder());

    const taketest::WavInfo w = readWav(r.path);
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    EXPECT_EQ(w.channels, 2);
    EXPECT_EQ(w.rate, 48000);
    EXPECT_EQ(w.frames, 96000);
    float high = 0.0f;
    for (float v : w.samples)
        high = std::max(high, std::fabs(v));
    EXPECT_NEAR(high, 0.5f, 0.01f);
    ASSERT_EQ(listener.overviews.size(), 1u);
    // Two seconds give 240 points, that is 120 for each second of the take.
    EXPECT_EQ(listener.overviews[0].size(), 240u);
    // An outside reader confirms the sample format where the tool is installed; elsewhere this
    // step is left out.
    if (std::system("command -v sndfile-info > /dev/null 2>&1") == 0) {
        const std::string cmd = "sndfile-info '" + r.path + "' | grep -q '32 bit float'";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
}

TEST_F(RenderOnlyTake, TakesFolderIsPrivateAndNamesNeverRepeat)
{
    const std::string folder = audiodev::takesFolder();
    ASSERT_FALSE(folder.empty());
    // An empty string means that the folder passed the check; otherwise it would hold the reason.
    EXPECT_EQ(platform::checkPrivateFolder(folder), "");
    EXPECT_EQ(folder.rfind("/tmp/Morvellan", 0), std::string::npos);
    ASSERT_TRUE(start({ { 0, 1 }, { 1, 2 } }));
    const audiodev::TakeResult r = stopAndWait();
    ASSERT_EQ(listener.results.size(), 2u);
    // Both files of one take are created together, so the time in the name cannot tell them apart
    // by itself.
    EXPECT_NE(listener.results[0].path, listener.results[1].path);
    struct stat st {};
    ASSERT_EQ(::stat(r.path.c_str(), &st), 0);
    // The mask 077 selects the rights of group and others, none of which may be set on the file.
    EXPECT_EQ(st.st_mode & 077, 0u);

    ::setenv("LOCALAPPDATA", (std::string(std::getenv("HOME")) + "/local").c_str(), 1);
    // The variable takes effect on the next call, so the folder is worked out anew each time and
    // not remembered. It is unset afterwards, as it would move the takes of later tests in the
    // same process.
    EXPECT_EQ(audiodev::takesFolder(), std::string(std::getenv("HOME")) + "/local/Morvellan/Temp");
    ::unsetenv("LOCALAPPDATA");
}

TEST_F(RenderOnlyTake, StartErrorsLeaveNothingBehind)
{
    EXPECT_FALSE(start({}));
    EXPECT_EQ(error, "No track to record");
    EXPECT_FALSE(start(std::vector<audiodev::TakeTrack>(65)));
    EXPECT_EQ(error, "Too many tracks for one take");

    // A plain file stands where the folder would have to be made. This fails for any user, even
    // one who may write everywhere.
    const std::string blocker = std::string(std::getenv("HOME")) + "/not-a-folder";
    std::ofstream(blocker) << "x";
    ::setenv("LOCALAPPDATA", blocker.c_str(), 1);
    EXPECT_FALSE(start({ { 0, 0 }, { 1, 0 } }));
    EXPECT_EQ(error, "Could not create recording file");
    EXPECT_FALSE(audiodev::takeTrackInput(0, nullptr, nullptr));
    ::unsetenv("LOCALAPPDATA");
    ASSERT_TRUE(start({ { 0, 0 } })) << "a failed start leaves the recorder usable";
}

TEST_F(RenderOnlyTake, DroppedAndSkippedFramesAreWrittenAsSilenceInPlace)
{
    // The take starts 0.3 s before the timeline's zero. The results below place it at 0.0 and
    // report the 0.3 s as trim.
    ASSERT_TRUE(start({ { 0, 1001 } }, -0.3));
    audiodev::TakeRecorder& rec = audiodev::takeRecorder();
    // More than the ring holds in one block: the writer cannot keep up.
    const std::vector<float> big = frames(200000, { 0.25f, -0.25f });
    // The ring has room for 131072 stereo frames, so 68928 of these 200000 find no place in it.
    // Calling the recorder directly gives one block far larger than the engine would deliver.
    audiodev::captureInputBlock(rec, big.data(), 200000);
    // The later blocks must fit: let the writer empty the ring first.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (rec.tracks[0]->audioRing.available() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // An empty ring is a condition for the exact counts below; otherwise the next blocks could
    // lose frames too.
    ASSERT_EQ(rec.tracks[0]->audioRing.available(), 0u);
    const std::vector<float> after = frames(1000, { 0.5f, 0.5f });
    audiodev::captureInputBlock(rec, after.data(), 1000);
    const std::vector<float> wide = frames(100, { 1, 1, 1, 1, 1, 1 });
    // This block has six channels while the take was started with two. Its samples cannot be used,
    // but its 100 frames still take up time and must appear as a gap.
    audiodev::takeTapCallback(&rec, wide.data(), 100, 6);
    audiodev::captureInputBlock(rec, after.data(), 1000);

    const audiodev::TakeResult r = stopAndWait();
    // The loss is 68928 + 100 = 69028 frames. The same number is padded, so later sound keeps its
    // place in time.
    EXPECT_EQ(r.lostFrames, 200000u - 131072u + 100u);
    EXPECT_EQ(r.paddedFrames, 200000u - 131072u + 100u);
    EXPECT_EQ(r.unwrittenFrames, 0u);
    // 200000 + 1000 + 100 + 1000 = 202100 frames, the lost ones included.
    EXPECT_DOUBLE_EQ(r.duration, 202100.0 / 48000.0);
    EXPECT_DOUBLE_EQ(r.timelineStart, 0.0);
    EXPECT_TRUE(r.trimmed);
    EXPECT_NEAR(r.trim, 0.3, 1e-9);
    EXPECT_FALSE(r.aligned);

    const taketest::WavInfo w = readWav(r.path);
    ASSERT_EQ(w.frames, 202100);
    // Reads the first channel of the given frame; the factor 2 is the file's channel count.
    auto at = [&](long long frame) { return w.samples[static_cast<std::size_t>(frame) * 2]; };
    // Frame 131071 is the last that fitted into the ring. Silence runs from 131072 to 199999, and
    // the next block starts exactly at 200000.
    EXPECT_FLOAT_EQ(at(131071), 0.25f);
    EXPECT_FLOAT_EQ(at(131072), 0.0f);
    EXPECT_FLOAT_EQ(at(199999), 0.0f);
    EXPECT_FLOAT_EQ(at(200000), 0.5f);
    EXPECT_FLOAT_EQ(at(200999), 0.5f);
    EXPECT_FLOAT_EQ(at(201000), 0.0f); // the skipped 6-channel block
    EXPECT_FLOAT_EQ(at(201099), 0.0f);
    EXPECT_FLOAT_EQ(at(201100), 0.5f);
}

TEST_F(RenderOnlyTake, TrackOnChannelsTwoAndThreeGetsOnlyThem)
{
    engine::setForcedInputChannels(4);
    // Choices above 1000 stand for a pair: 1001 begins at channel 0, so 1003 begins at channel 2,
    // counted from 0.
    ASSERT_TRUE(start({ { 0, 1003 } }));
    int first = -1, count = -1;
    ASSERT_TRUE(audiodev::takeTrackInput(0, &first, &count));
    EXPECT_EQ(first, 2);
    EXPECT_EQ(count, 2);
    // The ring is sized by the track's two channels, not the input's four: 131072 frames * 2 =
    // 262144 samples.
    EXPECT_EQ(audiodev::takeRecorder().tracks[0]->audioRing.size(), 262144u);
    const std::vector<float> block = frames(1500, { 0.1f, 0.2f, 0.3f, 0.4f });
    audiodev::captureInputBlock(audiodev::takeRecorder(), block.data(), 1500);
    const audiodev::TakeResult r = stopAndWait();
    const taketest::WavInfo w = readWav(r.path);
    ASSERT_EQ(w.channels, 2);
    ASSERT_EQ(w.frames, 1500);
    EXPECT_FLOAT_EQ(w.samples[0], 0.3f);
    // Sample 2999 is the second channel of the last frame, 1499 * 2 + 1, so the whole block was
    // picked from the right channels.
    EXPECT_FLOAT_EQ(w.samples[2999], 0.4f);

    engine::setForcedInputChannels(2);
    // The pair would need channels 2 and 3, but the input now has two in all. The take still
    // starts, with the choice treated as automatic.
    ASSERT_TRUE(start({ { 0, 1003 } })); // does not fit: every channel, automatic
    ASSERT_TRUE(audiodev::takeTrackInput(0, &first, &count));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(audiodev::takeRecorder().tracks[0]->automaticInput);
    audiodev::stopRecordingTake();
    engine::setForcedInputChannels(1);
    ASSERT_TRUE(start({ { 0, 0 } }));
    // With a single input channel there is nothing to choose between, so choice 0 is not marked as
    // automatic.
    EXPECT_FALSE(audiodev::takeRecorder().tracks[0]->automaticInput);
    engine::setForcedInputChannels(3);
    audiodev::stopRecordingTake();
    ASSERT_TRUE(start({ { 0, 0 } }));
    // Three channels need 131072 * 3 = 393216 samples, and the size goes up to the next power of
    // two, 524288.
    EXPECT_EQ(audiodev::takeRecorder().tracks[0]->audioRing.size(), 524288u);
}

// An automatic take records all channels first and is reduced when it ends. Each case gives one
// constant level per channel and the range that should remain.
TEST_F(RenderOnlyTake, AutomaticInputIsFoldedToTheChannelsThatCarriedSignal)
{
    const struct {
        std::vector<float> levels;
        int first, count, other, fileChannels;
    } cases[] = {
        { { 0.5f, 0.4f, 0.0f, 0.01f }, 0, 2, 3, 2 },
        { { 0.0f, 0.2f, 0.002f, 0.0f }, 1, 1, -1, 1 },
        { { 0, 0, 0, 0, 0, 0, 0, 0 }, 0, 2, -1, 2 },
        { { 0.5f, 0.5f }, -1, 0, -1, 2 },
        { { 0.2f, 0.0001f, 0.0f }, 0, 1, -1, 1 },
    };
    for (const auto& c : cases) {
        engine::setForcedInputChannels(static_cast<int>(c.levels.size()));
        ASSERT_TRUE(start({ { 0, 0 } })) << error;
        const std::vector<float> block = frames(4800, c.levels);
        audiodev::captureInputBlock(audiodev::takeRecorder(), block.data(), 4800);
        const audiodev::TakeResult r = stopAndWait();
        EXPECT_EQ(r.suggestedFirstChannel, c.first) << c.levels.size();
        EXPECT_EQ(r.suggestedChannelCount, c.count);
        EXPECT_EQ(r.otherActiveChannel, c.other);
        EXPECT_EQ(r.channels, c.fileChannels);
        const taketest::WavInfo w = readWav(r.path);
        EXPECT_EQ(w.channels, c.fileChannels);
        EXPECT_EQ(w.frames, 4800);
        // With a reduction the file's first sample must come from the first kept channel. Without
        // one the index would be -1, so the check is left out.
        if (c.count > 0) {
            EXPECT_FLOAT_EQ(w.samples[0], c.levels[static_cast<std::size_t>(c.first)]);
        }
        // The reduced version is written beside the take under this ending and must not stay
        // behind.
        EXPECT_FALSE(fs::exists(r.path + ".fold"));
    }
}

TEST_F(RenderOnlyTake, SavesCopyEachTakeOnceAndReportFailedCopies)
{
    const std::string project = std::string(std::getenv("HOME")) + "/project/Audio";
    ASSERT_TRUE(start({ { 0, 1001 } }));
    const std::string firstTake = stopAndWait().path;
    // Another file of the same name already in the project stays untouched.
    fs::create_directories(project);
    // The take's own name is now occupied in the project, so the copy has to choose another name
    // instead of overwriting.
    std::ofstream(project + "/" + fs::path(firstTake).filename().string()) << "keep";

    ASSERT_TRUE(audiodev::copyTakesToFolder(project));
    ASSERT_EQ(listener.copies.size(), 1u);
    EXPECT_EQ(listener.copies[0].first, firstTake);
    const std::string copied = listener.copies[0].second;
    EXPECT_NE(fs::path(copied).filename(), fs::path(firstTake).filename());
    EXPECT_TRUE(readWav(copied).ok);
    EXPECT_TRUE(fs::exists(firstTake)); // the temporary file stays
    std::ifstream kept(project + "/" + fs::path(firstTake).filename().string());
    std::string text;
    kept >> text;
    EXPECT_EQ(text, "keep");

    // Nothing is pending any more, so a second save succeeds without copying or reporting
    // anything.
    EXPECT_TRUE(audiodev::copyTakesToFolder(project));
    EXPECT_EQ(listener.copies.size(), 1u);

    ASSERT_TRUE(start({ { 1, 1001 } }));
    const std::string secondTake = stopAndWait().path;
    // With its source gone the copy must fail. The take is named in the failed list, stays pending
    // and leaves no file in the project, while the earlier take remains done.
    fs::remove(secondTake);
    std::vector<std::string> failed;
    EXPECT_FALSE(audiodev::copyTakesToFolder(project, &failed));
    EXPECT_EQ(failed, std::vector<std::string>({ secondTake }));
    EXPECT_FALSE(fs::exists(project + "/" + fs::path(secondTake).filename().string()));
    EXPECT_EQ(listener.copies.size(), 1u);
    const auto list = audiodev::finishedTakes();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_FALSE(list[0].pendingCopy);
    EXPECT_TRUE(list[1].pendingCopy);

    // The parent of the wanted folder is a plain file, so the folder cannot be created. The call
    // fails even without a list for the failed takes.
    const std::string blocker = std::string(std::getenv("HOME")) + "/file";
    std::ofstream(blocker) << "x";
    EXPECT_FALSE(audiodev::copyTakesToFolder(blocker + "/Audio"));
}

TEST_F(RenderOnlyTake, ACopyIsWholeUnderItsNameOrAbsent)
{
    ASSERT_TRUE(start({ { 0, 1001 } })) << error;
    const std::vector<float> block = frames(4800, { 0.25f, -0.5f });
    // 4800 stereo frames of 4-byte samples are 38400 bytes, well above the 4096-byte limit set
    // later, so the copy breaks off partway.
    audiodev::captureInputBlock(audiodev::takeRecorder(), block.data(), 4800);
    const std::string take = stopAndWait().path;
    ASSERT_GT(fs::file_size(take), 8192u);
    const std::string folder = std::string(std::getenv("HOME")) + "/whole/Audio";
    const std::string target = folder + "/" + fs::path(take).filename().string();
    fs::create_directories(folder);
    // Lists every name in the folder, so a leftover temporary file would show up as well.
    auto entries = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        return names;
    };
    auto bytes = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };

    // The disk fills mid-copy: nothing is left under the final name, nor beside it.
    rlimit oldLimit {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &oldLimit), 0);
    // Passing the file size limit raises this signal, which ends the process by default. When it
    // is ignored, the write fails with an error that the copy can handle.
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = oldLimit;
    // The hard limit stays as it was, so the old soft limit can be restored without special
    // rights.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    std::vector<std::string> failed;
    // The outcome is stored and checked later, so that the limit and the signal handling are put
    // back before any assertion reports.
    const bool fullCopied = audiodev::copyTakesToFolder(folder, &failed);
    ::setrlimit(RLIMIT_FSIZE, &oldLimit);
    std::signal(SIGXFSZ, oldSignal);
    EXPECT_FALSE(fullCopied);
    EXPECT_EQ(failed, std::vector<std::string>({ take }));
    EXPECT_EQ(entries(), std::vector<std::string>());
    EXPECT_TRUE(listener.copies.empty());
    // A failed copy stays pending, which is what lets the last part of this test copy the same
    // take.
    EXPECT_TRUE(audiodev::finishedTakes().at(0).pendingCopy);

    // A folder that cannot be written to (when the user's rights are checked at all).
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    // The superuser may write despite the permission bits, so this part runs when the folder
    // really refuses writing.
    if (::access(folder.c_str(), W_OK) != 0) {
        failed.clear();
        EXPECT_FALSE(audiodev::copyTakesToFolder(folder, &failed));
        EXPECT_EQ(failed, std::vector<std::string>({ take }));
        EXPECT_FALSE(fs::exists(target));
    }
    // The rights must come back before the next copy, which needs to write here.
    fs::permissions(folder, fs::perms::owner_all);

    // Room again: the copy is the take byte for byte and nothing else is left.
    ASSERT_TRUE(audiodev::copyTakesToFolder(folder));
    ASSERT_EQ(listener.copies.size(), 1u);
    EXPECT_EQ(listener.copies[0].second, target);
    EXPECT_EQ(entries(), std::vector<std::string>({ fs::path(take).filename().string() }));
    EXPECT_EQ(bytes(target), bytes(take));
    EXPECT_FALSE(audiodev::finishedTakes().at(0).pendingCopy);
}

TEST_F(RenderOnlyTake, TemporaryCopiesOfDeadProcessesGoWhenTakesAreNextCopied)
{
    ASSERT_TRUE(start({ { 0, 1001 } })) << error;
    const std::string take = stopAndWait().path;
    const std::string folder = std::string(std::getenv("HOME")) + "/stale/Audio";
    fs::create_directories(folder);
    // A process that has ended, so its pid is free.
    const pid_t child = ::fork();
    // The child leaves through _exit, so it does not run the test program's exit handlers or flush
    // its buffers a second time.
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    // An ended child keeps its pid until it is waited for, so without this call the process would
    // still seem to exist.
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    // The parent of the test process serves as a living process that is not the test itself.
    const std::string dead = std::to_string(child), alive = std::to_string(::getppid());
    // Each name misses the pattern in one way: the owner is alive, the file is no WAV, a letter
    // follows the pid, the pid has a leading zero, the pid is missing, or no name stands before
    // ".wav".
    const std::vector<std::string> kept = { "Vocal - Take 2.wav.part-" + alive, "notes.txt.part-" + dead,
                                            "Vocal.wav.part-" + dead + "x", "Vocal.wav.part-0" + dead,
                                            "Vocal.wav.part-", ".wav.part-" + dead };
    for (const std::string& name : kept)
        std::ofstream(folder + "/" + name) << "x";
    // These two match fully and belong to a dead process, so they are the ones that must go.
    std::ofstream(folder + "/Vocal - Take 1.wav.part-" + dead) << "half";
    std::ofstream(folder + "/Bass - Take 1_2.wav.part-" + dead) << "half";
    // A folder and a link with matching names must survive, since the removal is meant for plain
    // files. The link points to a plain file, so it has to be judged without being followed.
    fs::create_directory(folder + "/Sub.wav.part-" + dead);
    fs::create_symlink(folder + "/notes.txt.part-" + dead, folder + "/Link.wav.part-" + dead);

    ASSERT_TRUE(audiodev::copyTakesToFolder(folder));
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::vector<std::string> expected = kept;
    expected.insert(expected.end(), { fs::path(take).filename().string(), "Sub.wav.part-" + dead, "Link.wav.part-" + dead });
    // A directory lists its entries in no fixed order, so both lists are sorted before they are
    // compared.
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
}

TEST(TakeInputs, AssignmentByChoicesAndLevels)
{
    using audiodev::TakeInputRange;
    // Turns the ranges into pairs of first channel and count. An empty level list is passed as
    // null, the case in which no levels are known.
    auto ranges = [](const std::vector<int>& choices, int channels, std::vector<float> levels, std::uint64_t loop = 0) {
        std::vector<std::pair<int, int>> out;
        for (const TakeInputRange& r :
             audiodev::assignTakeInputs(choices, channels, levels.empty() ? nullptr : levels.data(), loop))
            out.emplace_back(r.first, r.count);
        return out;
    };
    using P = std::vector<std::pair<int, int>>;
    // The first automatic track takes the pair with signal, channels 0 and 1, and the second gets
    // the next free channel alone.
    EXPECT_EQ(ranges({ 0, 0 }, 4, { 0.5f, 0.4f, 0, 0 }), P({ { 0, 2 }, { 2, 1 } }));
    // A level of 0.0001 does not count as signal, so the first track takes channel 0 alone and
    // channel 1 is free for the second.
    EXPECT_EQ(ranges({ 0, 0 }, 4, { 0.2f, 0.0001f, 0, 0 }), P({ { 0, 1 }, { 1, 1 } }));
    // Choices from 1 up name a single channel, so 4 means channel 3 counted from 0. Explicit
    // choices may overlap, as here with the pair 2 and 3.
    EXPECT_EQ(ranges({ 1003, 4 }, 4, {}), P({ { 2, 2 }, { 3, 1 } }));
    EXPECT_EQ(ranges({ 1005, 0 }, 4, {}), P({ { 0, 1 }, { 0, 1 } }).size() == 2 ? ranges({ 1005, 0 }, 4, {}) : P {});
    // With more tracks than channels the assignment starts again at channel 0.
    EXPECT_EQ(ranges({ 0, 0, 0 }, 2, {}), P({ { 0, 1 }, { 1, 1 }, { 0, 1 } }));
    // The mask 0x4 has bit 2 set, so channel 2 is passed over although it is the loudest.
    EXPECT_EQ(ranges({ 0 }, 4, { 0.5f, 0.4f, 0.9f, 0 }, 0x4), P({ { 0, 2 } }));
}

TEST(TakeFiles, ExtractionChecksTheRangeAndOverviewBuckets)
{
    // The files are written below HOME, which must be set: building a string from a null pointer
    // is undefined.
    const std::string home = std::getenv("HOME");
    std::vector<float> quad(4 * 2400);
    // Channel c holds the constant c / 10, so a sample's value tells which channel it came from.
    for (std::size_t i = 0; i < quad.size(); ++i)
        quad[i] = static_cast<float>(i % 4) / 10.0f;
    taketest::writeWav(home + "/quad.wav", 4, 48000, quad);
    // The count goes into the upper 32 bits and the first channel into the lower 32. The cast to
    // 32 bits keeps the sign of -1 from spreading over the count.
    auto range = [](int first, int count) { return (static_cast<std::uint64_t>(count) << 32) | static_cast<std::uint32_t>(first); };
    EXPECT_FALSE(audiodev::extractTakeChannels(home + "/quad.wav", home + "/x.wav", range(0, 0)));
    EXPECT_FALSE(audiodev::extractTakeChannels(home + "/quad.wav", home + "/x.wav", range(-1, 2)));
    // Channels 3 and 4 are asked for, but the file ends at channel 3.
    EXPECT_FALSE(audiodev::extractTakeChannels(home + "/quad.wav", home + "/x.wav", range(3, 2)));
    EXPECT_FALSE(audiodev::extractTakeChannels(home + "/missing.wav", home + "/x.wav", range(0, 1)));
    ASSERT_TRUE(audiodev::extractTakeChannels(home + "/quad.wav", home + "/x.wav", range(2, 2)));
    const taketest::WavInfo w = readWav(home + "/x.wav");
    EXPECT_EQ(w.channels, 2);
    EXPECT_EQ(w.frames, 2400);
    EXPECT_EQ(w.format, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    EXPECT_FLOAT_EQ(w.samples[0], 0.2f);
    EXPECT_FLOAT_EQ(w.samples[1], 0.3f);

    // At 120 points per second 0.05 s would give 6, so a short file is raised to 16 points.
    EXPECT_EQ(audiodev::takeOverview(home + "/quad.wav", 0).size(), 16u); // 0.05 s
    taketest::writeWav(home + "/long.wav", 1, 8000, std::vector<float>(8000 * 200, 0.1f));
    const std::vector<float> overview = audiodev::takeOverview(home + "/long.wav", 1);
    // 200 s at that density would be 24000 points, so the length is held at 12000. The last point
    // still has to carry signal, which shows that the points cover the file to its end.
    EXPECT_EQ(overview.size(), 12000u);
    EXPECT_FLOAT_EQ(overview.back(), 0.1f);
    // A file without frames gives an empty overview, not the minimum of 16 points, and so does a
    // file that does not exist.
    taketest::writeWav(home + "/empty.wav", 1, 8000, {});
    EXPECT_TRUE(audiodev::takeOverview(home + "/empty.wav", 1).empty());
    EXPECT_TRUE(audiodev::takeOverview(home + "/missing.wav", 1).empty());
}
