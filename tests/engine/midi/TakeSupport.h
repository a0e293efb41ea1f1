#pragma once
// Fixtures for take tests: a listener that collects results, an input-only
// PortAudio table for private streams, and WAV file checks through libsndfile.

#include "engine/devices/PortAudioApi.h"
#include "engine/devices/takes/TakeRecorder.h"

#include <sndfile.h>

#include <cstdio>
#include <cstring>

#include <mutex>
#include <string>
#include <vector>

namespace taketest {

struct Listener final : record::IRecorderListener {
    Listener() { audiodev::setRecorderListener(this); }
    ~Listener() override { audiodev::setRecorderListener(nullptr); }
    void takeFinished(const std::string& path, const audiodev::TakeResult& result, const std::vector<float>& overview) override
    {
        std::lock_guard g(lock);
        results.push_back(result);
        overviews.push_back(overview);
        (void)path;
    }
    void takeCopied(const std::string& oldPath, const std::string& newPath) override
    {
        std::lock_guard g(lock);
        copies.emplace_back(oldPath, newPath);
    }
    std::mutex lock;
    std::vector<audiodev::TakeResult> results;
    std::vector<std::vector<float>> overviews;
    std::vector<std::pair<std::string, std::string>> copies;
};

struct WavInfo {
    bool ok = false;
    int channels = 0;
    int rate = 0;
    int format = 0;
    long long frames = 0;
    std::vector<float> samples;
};

inline WavInfo readWav(const std::string& path)
{
    WavInfo w;
    SF_INFO info {};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f)
        return w;
    w.ok = true;
    w.channels = info.channels;
    w.rate = info.samplerate;
    w.format = info.format;
    // RF64 below 4 GiB is written as a RIFF WAVE file (read back as WAVEX): that is what lies on disk.
    if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_RF64 || (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAVEX) {
        char head[4] = {};
        if (FILE* raw = std::fopen(path.c_str(), "rb")) {
            if (std::fread(head, 1, 4, raw) == 4 && std::memcmp(head, "RIFF", 4) == 0)
                w.format = SF_FORMAT_WAV | (info.format & SF_FORMAT_SUBMASK);
            std::fclose(raw);
        }
    }
    w.frames = info.frames;
    w.samples.resize(static_cast<std::size_t>(info.frames) * info.channels);
    sf_readf_float(f, w.samples.data(), info.frames);
    sf_close(f);
    return w;
}

inline void writeWav(const std::string& path, int channels, int rate, const std::vector<float>& samples)
{
    SF_INFO info {};
    info.channels = channels;
    info.samplerate = rate;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    sf_writef_float(f, samples.data(), static_cast<sf_count_t>(samples.size() / channels));
    sf_close(f);
}

/** Input-only devices for private take streams; the stream callback is run by the test. */
struct InputWorld {
    struct Device {
        std::string name;
        int inputs = 2;
        double defaultRate = 48000.0;
        std::vector<double> rates; // empty = any
        bool failsOpen = false;
    };
    std::vector<Device> devices;
    std::vector<PaDeviceInfo> infos;
    bool initFails = false;
    PaError startError = paNoError;
    PaStreamCallback* callback = nullptr;
    void* user = nullptr;
    double openedRate = 0.0;
    int openedChannels = 0;
    bool running = false;
};

/** Installs the table over a fresh world; restore with audiodev::setPortAudioApi(nullptr). */
InputWorld& installInputWorld();
/** Builds the device records after the test filled `devices`. */
void syncInfos(InputWorld& world);

} // namespace taketest
