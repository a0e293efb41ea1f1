/*
 * Renders a plan of timeline pictures and a finished sound file into one MP4. run lets encode
 * write to a part file beside the target and renames it only on success, so a failed or cancelled
 * export leaves no half-written video under the target name. encode goes through the pictures by
 * index: it feeds sound ahead of the picture, fetches the source picture from a FrameSource, puts
 * it over black where needed and passes it to the Mp4Writer. The remaining sound follows after the
 * last picture, then the writer is finished.
 */
#include "ui/timeline/video/VideoExport.h"

#include "ui/timeline/video/Mp4Writer.h"
#include "ui/timeline/video/VideoFrameReader.h"

#include <QFile>
#include <QImage>
#include <QPainter>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace videoexport {

std::int64_t pictureBitRate(int width, int height, int fps)
{
    // 0.15 bits per pixel, held between 1 and 40 Mbit/s: 1920 x 1080 at 30 fps gives 9,331,200,
    // while 3840 x 2160 at 60 fps would give 74.6 million and is cut to 40.
    const double bits = std::clamp(double(width) * height * fps * 0.15, 1000000.0, 40000000.0);
    return static_cast<std::int64_t>(bits);
}

} // namespace videoexport

namespace {

/** One plan source: opened on first use at native size, its last picture kept. */
struct FrameSource {
    QString path;
    std::unique_ptr<VideoFrameReader> reader;
    bool attempted = false;
    bool failed = false;
    QImage picture;
    double pictureSeconds = -1.0;

    // The returned pointer refers to the picture member, whose content the next call may replace.
    // A source that could not be opened is not tried again, and its plan entries stay black.
    const QImage* pictureAt(double t)
    {
        if (failed)
            return nullptr;
        if (!attempted) {
            attempted = true;
            reader = std::make_unique<VideoFrameReader>();
            reader->maxSide = 0;
            // GPU decoding is tried first where allowed; if it is not, or that open fails, the
            // same reader opens the file without it.
            if (!(VideoFrameReader::gpuAllowed() && reader->open(path, true)) && !reader->open(path, false)) {
                failed = true;
                return nullptr;
            }
        }
        // Plan entries that repeat a source time, as when the output rate is above the source's,
        // reuse the picture without another read.
        if (!picture.isNull() && std::abs(t - pictureSeconds) < 1e-6)
            return &picture;
        VideoFrame frame;
        if (reader->readFrame(t, frame, false) && !frame.empty()) {
            // The picture takes the frame's pixels over instead of copying them.
            auto* pixels = new std::vector<std::uint8_t>(std::move(frame.pixels));
            // QImage does not own outside memory, so the cleanup function deletes the vector once
            // the last image sharing these pixels is gone.
            picture = QImage(pixels->data(), frame.width, frame.height, frame.width * 4, QImage::Format_RGB32,
                             [](void* owned) { delete static_cast<std::vector<std::uint8_t>*>(owned); }, pixels);
            pictureSeconds = t;
        }
        // After a failed read the last good picture is shown on. pictureSeconds keeps its old
        // value then, so a new time is read again.
        return picture.isNull() ? nullptr : &picture;
    }
};

/** The rendered sound, fed to the writer in blocks of 1024 frames. */
struct SoundFeed {
    SNDFILE* file = nullptr;
    SF_INFO info {};
    int channels = 1;
    long long written = 0;
    bool done = false;
    std::vector<float> block;
    std::vector<std::int16_t> stereo;

    ~SoundFeed()
    {
        if (file)
            sf_close(file);
    }

    static std::int16_t sample(float v)
    {
        // Clamped before the cast, since a value above 1.0 would not fit 16 bits. 0.5 becomes
        // 16384.
        return static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
    }

    /** Writes sound up to limit (100-ns units; negative: all of it). */
    bool writeUpTo(Mp4Writer& writer, long long limit)
    {
        // Converts frames written to 100-ns units: 48000 frames at 48 kHz are 10,000,000, one
        // second. Whole blocks are written, so the sound may run past the limit by less than one
        // block.
        while (!done && (limit < 0 || written * 10000000LL / info.samplerate < limit)) {
            const sf_count_t count = sf_readf_float(file, block.data(), 1024);
            // The end of the sound counts as success, and done makes later calls return at once.
            if (count <= 0) {
                done = true;
                return true;
            }
            for (sf_count_t i = 0; i < count; ++i) {
                const float* f = block.data() + i * channels;
                stereo[2 * i] = sample(f[0]);
                // Mono goes to both sides; channels after the second are dropped.
                stereo[2 * i + 1] = sample(channels > 1 ? f[1] : f[0]);
            }
            if (!writer.writeSound(stereo.data(), int(count)))
                return false;
            written += count;
        }
        return true;
    }
};

QString faultText(Mp4Writer::Fault fault)
{
    switch (fault) {
    case Mp4Writer::Fault::NoMuxer: return QStringLiteral("Windows Media Foundation is not available.");
    case Mp4Writer::Fault::NoFile:
        return QStringLiteral("Could not create the video file. Check the folder and free space.");
    case Mp4Writer::Fault::NoVideoEncoder: return QStringLiteral("Windows could not start an H.264 encoder.");
    case Mp4Writer::Fault::NoVideoInput:
        return QStringLiteral("Windows could not feed pictures to the H.264 encoder.");
    case Mp4Writer::Fault::NoAudioEncoder: return QStringLiteral("Windows could not start an AAC encoder.");
    case Mp4Writer::Fault::NoAudioInput: return QStringLiteral("Windows could not feed sound to the AAC encoder.");
    case Mp4Writer::Fault::NoStart: return QStringLiteral("Could not start writing the video.");
    case Mp4Writer::Fault::Picture: return QStringLiteral("Could not write a picture into the video.");
    case Mp4Writer::Fault::Sound: return QStringLiteral("Could not write the sound into the video.");
    case Mp4Writer::Fault::Finish: return QStringLiteral("Could not finish the video file.");
    case Mp4Writer::Fault::None: break;
    }
    return QString();
}

bool encode(const videoexport::Plan& plan, const QString& soundPath, const QString& target,
            const std::atomic<bool>* cancel, std::atomic<double>* progress, QString& error)
{
    if (plan.frames.empty() || plan.sources.isEmpty() || plan.width < 2 || plan.height < 2) {
        error = QStringLiteral("There is no video in this song.");
        return false;
    }
    SoundFeed sound;
    sound.file = sf_open(QFile::encodeName(soundPath).constData(), SFM_READ, &sound.info);
    if (!sound.file) {
        error = QStringLiteral("Could not read the rendered sound.");
        return false;
    }
    const int rate = sound.info.samplerate;
    // This check also guarantees a rate above zero before writeUpTo divides by it.
    if (rate != 44100 && rate != 48000) {
        error = QStringLiteral("The sound must be 44.1 or 48 kHz for a video.");
        return false;
    }
    sound.channels = std::max(1, sound.info.channels);
    // Both buffers are sized for the 1024 frames writeUpTo reads at a time: one with the file's
    // channels, the other with two. The three numbers have to change together.
    sound.block.resize(std::size_t(1024) * sound.channels);
    sound.stereo.resize(2048);

    const int f = plan.framesPerSecond < 2 ? 1 : plan.framesPerSecond;
    const int w = plan.width, h = plan.height;
    Mp4Writer writer;
    // Reads the fault at the moment of the call, so it fits only right after a writer call has
    // failed.
    auto failed = [&] {
        error = faultText(writer.fault);
        return false;
    };
    if (!writer.create(target) || !writer.addVideo(w, h, f, videoexport::pictureBitRate(w, h, f), 0, nullptr)
        || !writer.addAudio(rate, 192000) || !writer.start())
        return failed();

    std::vector<FrameSource> sources(std::size_t(plan.sources.size()));
    for (int i = 0; i < plan.sources.size(); ++i)
        sources[std::size_t(i)].path = plan.sources.at(i);
    QImage picture(w, h, QImage::Format_RGB32);
    // Rounded up so that the pictures cover the whole sound: 10.01 s at 30 fps is 300.3, so 301.
    // The longer of plan and sound sets the total, and pictures beyond the plan are black.
    const long long soundPictures = static_cast<long long>(std::ceil(double(sound.info.frames) / rate * f));
    const long long total = std::max<long long>(static_cast<long long>(plan.frames.size()), soundPictures);
    const long long d = 10000000LL / f;
    for (long long i = 0; i < total; ++i) {
        if (cancel && cancel->load()) {
            error = QStringLiteral("Cancelled.");
            return false;
        }
        // Keeps the sound about a second ahead, so the muxer need not hold back many pictures
        // while it waits for sound to interleave. For picture 60 at 30 fps the limit is 60 *
        // 333333 + 10000000, just under 3 s.
        if (!sound.writeUpTo(writer, i * d + 10000000LL)) {
            error = QStringLiteral("Could not write the sound into the video.");
            return false;
        }
        const QImage* shown = &picture;
        bool composed = false;
        if (i < static_cast<long long>(plan.frames.size())) {
            const videoexport::PlanFrame& entry = plan.frames[std::size_t(i)];
            if (entry.source >= 0 && entry.source < int(sources.size()) && entry.opacity > 0.0f) {
                const QImage* src = sources[std::size_t(entry.source)].pictureAt(entry.sourceSeconds);
                if (src && src->width() == w && src->height() == h && entry.opacity >= 0.999f) {
                    shown = src; // a full-size picture at full strength goes out as it is
                } else if (src) {
                    composed = true;
                    picture.fill(QColor(0, 0, 0));
                    // The smaller factor fits the whole source in and leaves black bars: 640 x 480
                    // in 1920 x 1080 scales by 2.25 to 1440 x 1080, at x = 240.
                    const double s = std::min(double(h) / src->height(), double(w) / src->width());
                    const QRectF rect((w - src->width() * s) / 2.0, (h - src->height() * s) / 2.0,
                                      src->width() * s, src->height() * s);
                    QPainter painter(&picture);
                    if (src->width() == w && src->height() == h) {
                        painter.drawImage(QPointF(0, 0), *src);
                    } else {
                        painter.setRenderHint(QPainter::SmoothPixmapTransform);
                        painter.drawImage(rect, *src);
                    }
                    // Fading is done by laying black over the picture: opacity 0.75 gives an alpha
                    // of 64. The bars are black already, so the rectangle is enough.
                    if (entry.opacity < 0.999f)
                        painter.fillRect(rect, QColor(0, 0, 0, int(std::lround((1.0 - entry.opacity) * 255.0))));
                }
            }
        }
        // The picture is reused from turn to turn and may still hold an earlier composition, so it
        // is blacked out when nothing was drawn.
        if (shown == &picture && !composed)
            picture.fill(QColor(0, 0, 0));
        // The index becomes the timestamp, which is why black pictures are written too instead of
        // being skipped.
        if (!writer.writePicture(shown->constBits(), int(shown->bytesPerLine()), i))
            return failed();
        if (progress)
            progress->store(double(i + 1) / double(total));
    }
    // A negative limit writes all that is left; it has to come before finish, which flushes the
    // sound encoder.
    if (!sound.writeUpTo(writer, -1)) {
        error = QStringLiteral("Could not write the sound into the video.");
        return false;
    }
    if (!writer.finish())
        return failed();
    return true;
}

} // namespace

bool VideoExport::run(const videoexport::Plan& plan, const QString& soundPath, const QString& targetPath,
                      const std::atomic<bool>* cancel, std::atomic<double>* progress, QString* error)
{
    // The part file lies in the target's folder, so the rename does not have to move data between
    // volumes.
    const QString part = targetPath + QStringLiteral(".part.mp4");
    QFile::remove(part);
    QString text;
    bool ok = encode(plan, soundPath, part, cancel, progress, text);
    if (ok && std::rename(QFile::encodeName(part).constData(), QFile::encodeName(targetPath).constData()) != 0) {
        ok = false;
        text = QStringLiteral("Could not finish the video file.");
    }
    // Covers cancelling and a failed rename as well as encoding errors. The caller's error text is
    // touched only on failure.
    if (!ok) {
        QFile::remove(part);
        if (error)
            *error = text;
    }
    return ok;
}
