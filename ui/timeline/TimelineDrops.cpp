/*
 * Reads what a drag carries and works out how long a clip a dragged file would make. For the
 * length, expectedClipSeconds takes an already loaded duration or asks probeDurationSeconds, then
 * lets clipLength apply trim, window and stretch unless a remembered edit states a duration. The
 * probe answers from a cache and runs measure only for a file that is new or has changed; measure
 * picks a decoder by extension and, for .wav, by the content too. The cache, the open counter and
 * the replaceable drag test are function statics without a lock, so callers have to stay on one
 * thread.
 */
#include "ui/timeline/TimelineDrops.h"

#include "model/AssetState.h"
#include "model/media/AudioFiles.h"
#include "model/media/VideoFiles.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeData>
#include <QUrl>

#include <sndfile.h>
#include <wavpack/wavpack.h>

#define STB_VORBIS_HEADER_ONLY
#include <stb/stb_vorbis.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// A remembered length counts only while both the modification time (in milliseconds) and the size
// still match the file.
struct ProbeEntry {
    qint64 modified = 0;
    qint64 size = 0;
    // 0 is stored as well, so a file that could not be measured is not opened again until it
    // changes.
    double seconds = 0.0;
};

QHash<QString, ProbeEntry>& probeCache()
{
    static QHash<QString, ProbeEntry> cache;
    return cache;
}

// Gives 0 instead of dividing when either value is 0 or negative, which also covers a WavPack file
// whose sample count is unknown (-1). 88200 frames at 44100 give 2.0.
double framesOver(double frames, double rate) { return frames > 0 && rate > 0 ? frames / rate : 0.0; }

// Keeps two failures apart for measure: -1 means libsndfile could not open the file, 0 that it
// opened but has no usable length.
double sndfileSeconds(const QString& path)
{
    SF_INFO info {};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return -1.0;
    sf_close(file);
    return framesOver(double(info.frames), double(info.samplerate));
}

// The decoder reads straight from the given bytes without copying them, so they have to outlive
// the handle; here it is closed before returning.
double oggSeconds(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return 0.0;
    int error = 0;
    stb_vorbis* v = stb_vorbis_open_memory(reinterpret_cast<const unsigned char*>(bytes.constData()),
                                           int(bytes.size()), &error, nullptr);
    if (!v)
        return 0.0;
    const stb_vorbis_info info = stb_vorbis_get_info(v);
    const double samples = stb_vorbis_stream_length_in_samples(v);
    stb_vorbis_close(v);
    return framesOver(samples, info.sample_rate);
}

std::uint32_t le32(const char* p)
{
    // Goes through unsigned char because a plain char may be signed: a byte of 0x80 or more would
    // then spread ones over the higher bits. The bytes 10 01 00 00 (hex) give 272.
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return std::uint32_t(u[0]) | std::uint32_t(u[1]) << 8 | std::uint32_t(u[2]) << 16 | std::uint32_t(u[3]) << 24;
}

/** The format tag of a RIFF WAVE file (the sub-format's for an extensible one) and its
    data chunk; tag -1 when the file is no WAVE. */
int waveFormatTag(const QByteArray& bytes, QByteArray* data)
{
    if (bytes.size() < 12 || std::memcmp(bytes.constData(), "RIFF", 4) != 0
        || std::memcmp(bytes.constData() + 8, "WAVE", 4) != 0)
        return -1;
    // Stays -1 also for a WAVE file in whose given bytes no format chunk is found.
    int tag = -1;
    qsizetype at = 12;
    while (at + 8 <= bytes.size()) {
        const char* chunk = bytes.constData() + at;
        const qsizetype size = qsizetype(le32(chunk + 4));
        const qsizetype body = at + 8;
        // The stated size may run past the bytes at hand, as when only the start of a file was
        // read; the chunk is then cut to what is there.
        const qsizetype avail = std::min<qsizetype>(size, bytes.size() - body);
        if (std::memcmp(chunk, "fmt ", 4) == 0 && avail >= 2) {
            const auto* u = reinterpret_cast<const unsigned char*>(bytes.constData() + body);
            tag = int(u[0] | u[1] << 8);
            if (tag == 0xFFFE && avail >= 26)
                tag = int(u[24] | u[25] << 8);
        } else if (std::memcmp(chunk, "data", 4) == 0 && data) {
            *data = bytes.mid(body, avail);
        }
        // RIFF chunks are padded to an even length. A 5-byte chunk whose body starts at 20 is
        // followed by one at 26, not 25.
        at = body + size + (size & 1);
    }
    return tag;
}

// The tags for which measure passes the data chunk to the Vorbis decoder without trying libsndfile
// first.
bool oggInWaveTag(int tag)
{
    return tag == 0x674F || tag == 0x6750 || tag == 0x6751 || tag == 0x676F || tag == 0x6770 || tag == 0x6771;
}

double measure(const QString& path)
{
    ++media::probeFileOpens();
    const QString lower = path.toLower();
    if (lower.endsWith(QLatin1String(".wav"))) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return 0.0;
        // Peeking leaves the read position at 0, so the reads below still get the file from its
        // first byte.
        const QByteArray head = file.peek(4);
        if (head == "fLaC")
            return std::max(sndfileSeconds(path), 0.0);
        if (head == "OggS")
            return oggSeconds(file.readAll());
        // The first 64 KiB serve to find the format tag, so an ordinary WAV is not read into
        // memory whole.
        QByteArray header = file.read(1 << 16);
        QByteArray data;
        int tag = waveFormatTag(header, nullptr);
        if (oggInWaveTag(tag)) {
            // Reading goes on where the first 64 KiB ended, so header now holds the complete file
            // and the data chunk can be cut out in full.
            header += file.readAll();
            waveFormatTag(header, &data);
            return oggSeconds(data);
        }
        // Only -1 leads on to the Ogg attempt below; a length of 0 is taken as the answer. Without
        // a data chunk that attempt gets empty bytes and gives 0.
        const double seconds = sndfileSeconds(path);
        if (seconds >= 0.0)
            return seconds;
        header += file.readAll();
        waveFormatTag(header, &data);
        return oggSeconds(data);
    }
    if (lower.endsWith(QLatin1String(".flac")))
        return std::max(sndfileSeconds(path), 0.0);
    if (lower.endsWith(QLatin1String(".wv"))) {
        char error[80] = {};
        WavpackContext* wv = WavpackOpenFileInput(path.toUtf8().constData(), error, OPEN_FILE_UTF8, 0);
        if (!wv)
            return 0.0;
        const double samples = double(WavpackGetNumSamples64(wv));
        const double rate = double(WavpackGetSampleRate(wv));
        WavpackCloseFile(wv);
        return framesOver(samples, rate);
    }
    return 0.0;
}

} // namespace

namespace media {

int& probeFileOpens()
{
    static int opens = 0;
    return opens;
}

double probeDurationSeconds(const QString& path)
{
    // A missing file gives 0 and is not cached, so it is measured as soon as it exists.
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile())
        return 0.0;
    const qint64 modified = info.lastModified().toMSecsSinceEpoch();
    const qint64 size = info.size();
    auto& cache = probeCache();
    const auto it = cache.constFind(path);
    if (it != cache.constEnd() && it->modified == modified && it->size == size)
        return it->seconds;
    const double seconds = measure(path);
    cache.insert(path, ProbeEntry { modified, size, seconds });
    return seconds;
}

} // namespace media

namespace timelinedrops {

bool isInstrumentFile(const QString& path) { return path.endsWith(QLatin1String(".mvinst"), Qt::CaseInsensitive); }

bool isMediaFile(const QString& path) { return media::isAudioFile(path) || media::isVideoFileName(path); }

QStringList localFiles(const QMimeData* mime)
{
    QStringList files;
    if (!mime || !mime->hasUrls())
        return files;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            files.append(url.toLocalFile());
    return files;
}

QString firstKnownFile(const QMimeData* mime)
{
    for (const QString& file : localFiles(mime))
        if (isMediaFile(file) || media::isMidiFileName(file) || isInstrumentFile(file))
            return file;
    return {};
}

QString firstDroppableFile(const QMimeData* mime)
{
    for (const QString& file : localFiles(mime))
        if (isMediaFile(file) || isInstrumentFile(file))
            return file;
    return {};
}

std::function<bool(const QDropEvent*)>& startedHereTest()
{
    static std::function<bool(const QDropEvent*)> test;
    return test;
}

bool startedHere(const QDropEvent* event)
{
    if (!event)
        return false;
    // An empty function tests as false, so the event's source decides until a test is assigned. Qt
    // gives a null source for drags from another application.
    if (const auto& test = startedHereTest())
        return test(event);
    return event->source() != nullptr;
}

bool carriesPlugin(const QDropEvent* event)
{
    return event && event->mimeData() && event->mimeData()->hasFormat(QLatin1String(kPluginType))
           && startedHere(event);
}

double clipLength(double d, double trim, double window, double ratio)
{
    // The trim is held to 0..d. With d 10, trim 2, window 5 and ratio 2, rest is 8, length 5 and
    // the result 10. A trim of 12 leaves rest 0, so the whole 10 seconds count before stretching.
    const double rest = d - std::max(std::min(trim, d), 0.0);
    double length = window > 0.0 ? std::min(window, rest) : rest;
    if (length <= 0.0)
        length = d;
    return std::max(length * (ratio > 0.0 ? ratio : 1.0), 0.0);
}

double expectedClipSeconds(const QString& path, double loadedSeconds, const morvellan::AssetEditState* edit,
                           const morvellan::AssetState* binEntry)
{
    if (path.isEmpty())
        return 0.0;
    // Cleaning the path lets different spellings of one file share a cache entry.
    const double d = loadedSeconds > 0.0 ? loadedSeconds : media::probeDurationSeconds(QDir::cleanPath(path));
    if (d <= 0.0)
        return 0.0;
    // An edit wins over the bin entry even when it states no duration. Its stated duration is
    // returned as it is, without trim, window or stretch, but only once the file's own length is
    // known.
    if (edit) {
        if (edit->durationSeconds > 0.0)
            return edit->durationSeconds;
        return clipLength(d, edit->trimStartSeconds, edit->sourceWindowSeconds, edit->timeStretchRatio);
    }
    if (binEntry)
        return clipLength(d, binEntry->trimStartSeconds, binEntry->sourceWindowSeconds, binEntry->timeStretchRatio);
    return clipLength(d, 0.0, 0.0, 1.0);
}

} // namespace timelinedrops
