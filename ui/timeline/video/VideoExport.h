#pragma once
// The song as one MP4 video: the plan of pictures the timeline fills, and the
// writer that encodes it with the rendered sound (H.264 picture, AAC sound).

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <vector>

namespace videoexport {

/** One output picture: a source's picture at a time, darkened towards black by opacity. */
struct PlanFrame {
    int source = -1;          // index into Plan::sources; -1 black
    double sourceSeconds = 0.0;
    float opacity = 0.0f;
};

struct Plan {
    QStringList sources;
    int width = 0, height = 0; // even
    int framesPerSecond = 30;
    std::vector<PlanFrame> frames;

    void reset() { *this = Plan{}; }
};

/** Bits per second of the picture stream: 0.15 bit per pixel and frame, 1..40 Mbit/s. */
std::int64_t pictureBitRate(int width, int height, int framesPerSecond);

} // namespace videoexport

class VideoExport
{
public:
    /** Encodes the plan with the sound of a 44.1 or 48 kHz WAV file into target. The file is written beside
        the target as "<target>.part.mp4" and moved over it only when finished; a failure removes only the
        part file. cancel is read before each picture, progress written after each. [[ any_thread ]] */
    static bool run(const videoexport::Plan& plan, const QString& soundPath, const QString& targetPath,
                    const std::atomic<bool>* cancel, std::atomic<double>* progress, QString* error);
};
