#pragma once
// Audio file writers: WAV, AIFF, FLAC and MP3 (constant bit rate) through
// libsndfile, M4A as AAC in an iPod-style MP4 through FFmpeg. The frames are
// converted to the target rate and channel count on the way.

#include <QString>

#include <memory>
#include <vector>

namespace audioenc {

struct Options {
    int format = 0;        // 0 WAV, 1 AIFF, 2 FLAC, 3 MP3, 4 M4A
    int depth = 1;         // 0 16-bit, 1 24-bit, 2 32-bit float
    int sampleRate = 44100;
    int channels = 2;
    int bitRate = 320;     // kbit/s
    bool dither = true;    // 16-bit output only
    double level = -0.3;
};

class BaseEncoder {
public:
    virtual ~BaseEncoder() = default;
    /** False with a text when the file cannot be created. */
    virtual bool open(const QString& path, const Options& options, int sourceRate, QString& error) = 0;
    /** Interleaved frames of options.channels channels at the source rate; false on a write failure. */
    virtual bool write(const float* frames, int count) = 0;
    /** Converts, writes and closes; false with a text on failure. */
    virtual bool finish(QString* error) = 0;
};

/** 0 WAV, 1 AIFF, 2 FLAC, 3 MP3, 4 M4A; any other index gives a WAV encoder. */
std::unique_ptr<BaseEncoder> makeEncoder(int format);

} // namespace audioenc
