/*
 * Draws and runs a preview strip for audio files: waveform, transport buttons, volume, sync and
 * status text, with playback itself left to the engine's preview functions. A request goes through
 * audition, which rewinds the loaded sound, takes a cached decode, or starts a worker thread whose
 * result is queued back to the GUI thread and handed to deliver. Each request or clear raises
 * generation, so a late result is cached but not played. The paths current, loaded and failed
 * together tell whether a sound is ready, loading or unreadable. Painting and mouse handling share
 * the same rectangle methods, so both must change together.
 */
#include "ui/browser/AuditionBar.h"

#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "engine/audition/Audition.h"
#include "model/media/AudioFiles.h"
#include "ui/browser/BeatGrid.h"
#include "ui/editors/cliprender/OnsetDetection.h"
#include "ui/shared/AudioLoader.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiPrefs.h"
#include "ui/theme/UiFonts.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace browsernav {
namespace {

constexpr int kHeight = 76;
// Counted in floats, not bytes or frames. The entry limit is a quarter of the cache limit, so the
// newest entry in the cache always fits and trimming removes only older ones.
constexpr std::size_t kMaxEntryFloats = 6'291'456;    // 24 MiB
constexpr std::size_t kMaxCacheFloats = 25'165'824;   // 96 MiB

// Counts worker threads over all bars and is lowered on the workers themselves, hence atomic. It
// is separate from decodesInFlight, which belongs to one bar and changes on the GUI thread.
std::atomic<int>& runningDecodes()
{
    static std::atomic<int> n { 0 };
    return n;
}

QColor role(PaletteRole r) { return currentPalette()[r]; }

// The list holds the map's keys, oldest write first, so the two must be changed together. Neither
// is locked; loadIntoEngine writes to them on the GUI thread.
struct TempoMemory {
    QHash<QString, double> map;
    QStringList order;
};

TempoMemory& tempoMemory()
{
    static TempoMemory m;
    return m;
}

// Cleaning and lower-casing make different spellings of a path share one entry:
// "Kits/../Loops/A.wav" and "loops/a.wav" give the same key.
QString tempoKey(const QString& path) { return QDir::cleanPath(path).toLower(); }

} // namespace

// The position of a label is the repeat mode number passed to the engine, and the label text is
// what gets saved in the settings. Reordering changes the modes, and rewording makes saved choices
// unrecognised.
const QStringList& repeatLabels()
{
    static const QStringList labels { QStringLiteral("1/16"),    QStringLiteral("1/8"),   QStringLiteral("1 beat"),
                                      QStringLiteral("2 beats"), QStringLiteral("1 bar"), QStringLiteral("2 bars") };
    return labels;
}

QString repeatLabel(int index) { return repeatLabels().at(std::clamp(index, 0, 5)); }

// A label that isn't in the list, such as the empty one when nothing was saved, gives -1 from
// indexOf, and the mode is then worked out from the stored bar count.
int repeatIndexFromStored(const QString& label, double bars)
{
    const int i = int(repeatLabels().indexOf(label));
    return i >= 0 ? i : engine::previewRepeatModeForBars(bars);
}

// Returns a reference so that the way a menu is shown can be replaced, for instance where a
// blocking exec is unwanted. The caller deletes the menu as soon as the runner returns, so a
// replacement must not keep it.
std::function<void(QMenu*, const QPoint&)>& AuditionBar::menuRunner()
{
    static std::function<void(QMenu*, const QPoint&)> runner = [](QMenu* menu, const QPoint& at) { menu->exec(at); };
    return runner;
}

// Gives one absolute peak from 0 to 1 per column, read from the first channel only. Empty samples
// or non-positive counts give an empty list, which paintEvent shows as a flat line.
QList<float> computePeaks(const std::vector<float>& samples, int channels, int columns)
{
    QList<float> out;
    if (samples.empty() || channels <= 0 || columns <= 0)
        return out;
    const std::int64_t frames = std::int64_t(samples.size()) / channels;
    if (frames <= 0)
        return out;
    out.resize(columns);
    for (int i = 0; i < columns; ++i) {
        // The end of one column is computed just as the start of the next, so no frame is skipped
        // or counted twice. Ten frames in four columns split at 0, 2, 5, 7 and 10.
        const std::int64_t a = std::int64_t(double(i) / columns * double(frames));
        const std::int64_t b = std::int64_t(double(i + 1) / columns * double(frames));
        float peak = 0.0f;
        for (std::int64_t f = a; f < b && f < frames; ++f)
            peak = std::max(peak, std::fabs(samples[std::size_t(f * channels)]));
        out[i] = std::min(peak, 1.0f);
    }
    return out;
}

// Returns the beat count if the tempo fits the file's length, or 0 if it shouldn't be treated as a
// loop. At 120 BPM, 4 s hold 8 beats and pass, while 4.1 s hold 8.2 and fail the 0.1 tolerance.
int acceptedLoopBeats(double tempo, double durationSeconds, int estimateBeats, bool exactLoop)
{
    if (tempo <= 0.0 || durationSeconds <= 0.0)
        return 0;
    const double heard = tempo * durationSeconds / 60.0;
    // The estimator's own count is used only for an exact loop, and it must still agree with the
    // length. Odd counts are refused except 3, so 90 BPM over 2 s passes as 3 beats but a 5-beat
    // result gives 0.
    const int beats = (exactLoop && estimateBeats > 0) ? estimateBeats : int(std::lround(heard));
    if (beats < 2 || std::fabs(heard - beats) > 0.1 || (beats % 2 != 0 && beats != 3))
        return 0;
    return beats;
}

QString formatMinSec(double seconds)
{
    // Rounding comes before the split into minutes, so 59.6 s shows as 1:00 and not 0:60. Negative
    // times show as 0:00.
    const long s = std::max(0L, std::lround(seconds));
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

// Keeps the 256 most recently written tempos. Removing the key first moves a repeated path to the
// new end of the list, and a tempo of 0 or less forgets the path.
void rememberLoopTempo(const QString& path, double tempo)
{
    TempoMemory& m = tempoMemory();
    const QString key = tempoKey(path);
    m.order.removeAll(key);
    if (tempo <= 0.0) {
        m.map.remove(key);
        return;
    }
    m.map.insert(key, tempo);
    m.order.append(key);
    while (m.order.size() > 256)
        m.map.remove(m.order.takeFirst());
}

// Returns 0 for an unknown path. Reading doesn't refresh an entry's place in the eviction order.
double rememberedLoopTempo(const QString& path) { return tempoMemory().map.value(tempoKey(path), 0.0); }

// Runs on the decode thread and touches only this object and its arguments. When a test fails it
// leaves loopTempo and loopBeats as they were, and the sound is then handled as one without a
// tempo.
void AuditionBar::Decoded::findLoopTempo(const QString& path)
{
    const int ch = std::max(1, channels);
    const std::int64_t frames = std::int64_t(samples.size()) / ch;
    const double seconds = sampleRate > 0 ? double(frames) / sampleRate : 0.0;
    // The lower bound also turns away empty samples and a missing sample rate, both of which give
    // 0 seconds, so the analysis below has frames to work on.
    if (seconds < 1.0 || seconds > 64.0)
        return;
    std::vector<float> mono(static_cast<std::size_t>(frames));
    for (std::int64_t f = 0; f < frames; ++f) {
        float sum = 0.0f;
        for (int c = 0; c < ch; ++c)
            sum += samples[std::size_t(f * ch + c)];
        // Averaging instead of summing keeps the mix within the range of the input channels.
        mono[std::size_t(f)] = sum / float(ch);
    }
    beatgrid::BeatGridOptions o;
    o.minBpm = 50;
    o.maxBpm = 220;
    o.songBpm = 0;
    o.hintBpm = beatgrid::tempoHintFromPath(path);
    o.loopAware = true;
    o.maxLoopSeconds = 64;
    const beatgrid::BeatGridResult r = beatgrid::estimateBeatGrid(mono.data(), frames, sampleRate, o);
    // Onsets are counted only once the grid estimate has succeeded, which saves that pass for
    // files already refused. Fewer than four onsets is taken as too little rhythm to trust a
    // tempo.
    if (!r.ok || r.bpm <= 0.0 || detectOnsets(mono.data(), frames, sampleRate).size() < 4)
        return;
    const int beats = acceptedLoopBeats(r.bpm, seconds, r.loopBeats, r.exactLoop);
    if (beats > 0) {
        loopTempo = r.bpm;
        loopBeats = beats;
    }
}

// Restores the saved sync, repeat and volume choices into the engine before any sound is loaded.
// The timer is only configured here; playback and decoding start it.
AuditionBar::AuditionBar(QWidget* parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kHeight);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    tick.setInterval(33);
    connect(&tick, &QTimer::timeout, this, &AuditionBar::onTick);
    // The callback captures this, so the destructor must unregister it. It repaints just the
    // waveform and the bottom strip, and nothing while the bar is hidden or silent.
    listenerId = registerChangeListener(this, [this] {
        if (isVisible() && engine::isPreviewPlaying()) {
            update(waveRect().adjusted(-1, -1, 1, 1));
            update(0, height() - 30, width(), 30);
        }
    });
    const auto settings = app::openSettings();
    engine::setPreviewFollowTransport(settings->value(settingskey::auditionSync, true).toBool());
    engine::setPreviewRepeatMode(repeatIndexFromStored(settings->value(settingskey::auditionRepeat).toString(),
                                                       settings->value(settingskey::auditionRepeatBars, 0.25).toDouble()));
    levelValue = std::clamp(settings->value(settingskey::auditionVolume, 1.0).toDouble(), 0.0, 1.0);
    // The slider level is squared to get the gain, so level 0.5 plays at 0.25. Settings and
    // drawing use the level, not the gain.
    engine::setPreviewVolume(float(levelValue * levelValue));
}

AuditionBar::~AuditionBar()
{
    unregisterChangeListener(listenerId);
    engine::stopPreview();
    engine::unloadPreview();
}

// Blocks the calling thread until the workers of all bars have finished, or returns false on
// timeout. A true result means the results have been posted; deliver still needs the GUI event
// loop to run before they take effect.
bool AuditionBar::waitForDecodes(int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (runningDecodes().load() > 0) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Finds the current sound again in the new list. If it isn't there the index becomes -1, which
// step treats as having no position.
void AuditionBar::setSiblings(const QStringList& paths)
{
    siblings = paths;
    currentIndex = siblings.indexOf(current);
}

void AuditionBar::clearSound()
{
    engine::stopPreview();
    // Makes results still being decoded out of date, so they can't bring a sound back after the
    // clear. Clearing pending stops a waiting request from starting when one of them arrives.
    ++generation;
    pending.clear();
    tick.stop();
    current.clear();
    loaded.clear();
    failed.clear();
    peaks.clear();
    loopTempo = 0.0;
    duration = 0.0;
    paused = false;
    currentIndex = -1;
    if (height() != kHeight)
        setFixedHeight(kHeight);
    if (onProgress)
        onProgress(QString(), -1.0f);
    update();
    hide();
}

// An empty path or a file that isn't audio is ignored and leaves the present sound alone.
// Otherwise the latest request wins: the generation is raised and any waiting path dropped before
// one of the four routes below is chosen.
void AuditionBar::audition(const QString& path)
{
    if (path.isEmpty() || !media::isAudioFile(path))
        return;
    current = path;
    currentIndex = siblings.indexOf(path);
    paused = false;
    duration = 0.0;
    failed.clear();
    update();
    ++generation;
    pending.clear();
    if (path == loaded) {
        duration = engine::previewDurationSeconds();
        engine::rewindPreview();
        tick.start();
    } else if (auto hit = cacheLookup(path)) {
        // A cached sound is loaded before this method returns, so onStarted is called with the
        // sound already in the engine. On the decode route it is called while the file is still
        // loading.
        loadIntoEngine(path, hit);
    } else if (decodesInFlight > 5) {
        // With six decodes running, the path waits in a single slot that a newer request
        // overwrites. The early return leaves onStarted to startPending, so it isn't called twice.
        pending = path;
        return;
    } else {
        startDecode(path);
    }
    if (onStarted)
        onStarted(current);
}

// Both counters are raised before the thread exists, so neither waitForDecodes nor the limit of
// six can miss it. The timer runs during loading too, to keep the status fresh.
void AuditionBar::startDecode(const QString& path)
{
    ++decodesInFlight;
    ++runningDecodes();
    tick.start();
    QPointer<AuditionBar> self(this);
    // Copied by value, so the result carries the number of the request that asked for it even if
    // the user has moved on.
    const std::uint64_t gen = generation;
    std::thread([self, path, gen] {
        auto d = std::make_shared<Decoded>();
        const QFileInfo info(path);
        // Size and time are read before the file is decoded. If it changes during the read, the
        // stored stamp no longer matches and cacheLookup decodes it again.
        d->fileSize = info.exists() ? info.size() : -1;
        d->fileTime = info.lastModified().toMSecsSinceEpoch();
        std::vector<float> raw;
        const AudioFile file = audio::loadFile(path, raw);
        if (file.ok && !raw.empty()) {
            d->samples = std::move(raw);
            d->channels = std::max(1, file.channels);
            d->sampleRate = file.sampleRate;
            d->ok = true;
            d->findLoopTempo(path);
            d->peaks = computePeaks(d->samples, d->channels, 600);
        }
        // The bar may go while this runs: its pointer is read on the GUI thread only.
        std::shared_ptr<const Decoded> result = std::move(d);
        QMetaObject::invokeMethod(
            qApp, [self, path, gen, result] {
                if (self)
                    self->deliver(path, gen, result);
            },
            Qt::QueuedConnection);
        // Lowered only after the result is posted, which lets waitForDecodes promise that nothing
        // is left to be queued.
        --runningDecodes();
    }).detach();
}

// Runs on the GUI thread for every finished decode, failed or out of date ones included. The count
// is lowered first so that startPending, called at the end in all cases, sees the free place.
void AuditionBar::deliver(const QString& path, std::uint64_t gen, std::shared_ptr<const Decoded> d)
{
    if (decodesInFlight > 0)
        --decodesInFlight;
    // Results nobody is waiting for any more are cached too, so going back to that file needs no
    // second decode. Failed decodes are turned away inside cacheStore.
    cacheStore(path, d);
    if (gen == generation) {
        if (!d->samples.empty()) {
            loadIntoEngine(path, d);
        } else {
            // Clearing loaded while failed takes the path makes statusText report an unreadable
            // file. The timer has to be stopped here, because onTick stops it only when current
            // equals loaded.
            loaded.clear();
            failed = path;
            loopTempo = 0.0;
            peaks.clear();
            tick.stop();
            if (onProgress)
                onProgress(path, -1.0f);
            update();
        }
    }
    startPending();
}

// The single place where a decoded sound becomes the loaded one, used by both fresh and cached
// results. A sound with no whole frame returns early and changes nothing.
void AuditionBar::loadIntoEngine(const QString& path, const std::shared_ptr<const Decoded>& d)
{
    const int ch = std::max(1, d->channels);
    const std::int64_t frames = std::int64_t(d->samples.size()) / ch;
    if (frames <= 0)
        return;
    engine::loadPreviewLoop(d->samples.data(), int(frames), ch, d->sampleRate, d->loopTempo, d->loopBeats);
    engine::rewindPreview();
    loopTempo = d->loopTempo;
    // A tempo of 0 is passed on as well, which removes an older tempo remembered for the same
    // path.
    rememberLoopTempo(path, loopTempo);
    peaks = d->peaks;
    loaded = path;
    failed.clear();
    duration = engine::previewDurationSeconds();
    // The engine's duration comes first; the length from frames and rate is used only when the
    // engine gives none. 96000 frames at 48000 Hz then give 2 s.
    if (duration <= 0.0 && d->sampleRate > 0)
        duration = double(frames) / d->sampleRate;
    tick.start();
    update();
}

// Takes up the waiting path once fewer than six decodes run. The generation hasn't changed since
// that path was stored, so its decode still counts as the current request.
void AuditionBar::startPending()
{
    if (pending.isEmpty() || decodesInFlight > 5)
        return;
    const QString path = pending;
    pending.clear();
    if (path == loaded) {
        engine::rewindPreview();
        tick.start();
    } else if (auto hit = cacheLookup(path)) {
        loadIntoEngine(path, hit);
    } else {
        startDecode(path);
    }
    if (onStarted)
        onStarted(current);
}

// Matches the exact path and then checks size and modification time, so a file that was changed or
// deleted is dropped and reported as a miss.
std::shared_ptr<const AuditionBar::Decoded> AuditionBar::cacheLookup(const QString& path)
{
    for (auto it = cache.begin(); it != cache.end(); ++it) {
        if (it->first != path)
            continue;
        const QFileInfo info(path);
        const std::int64_t size = info.exists() ? info.size() : -1;
        if (size != it->second->fileSize || info.lastModified().toMSecsSinceEpoch() != it->second->fileTime) {
            cache.erase(it);
            return nullptr;
        }
        // The entry is copied before erase, which invalidates the iterator. Putting it back at the
        // front keeps the cache ordered from newest use to oldest, as cacheStore relies on.
        auto entry = *it;
        cache.erase(it);
        cache.insert(cache.begin(), entry);
        return entry.second;
    }
    return nullptr;
}

void AuditionBar::cacheStore(const QString& path, const std::shared_ptr<const Decoded>& d)
{
    if (!d || !d->ok || d->samples.size() > kMaxEntryFloats)
        return;
    cache.erase(std::remove_if(cache.begin(), cache.end(), [&](const auto& e) { return e.first == path; }),
                cache.end());
    cache.insert(cache.begin(), { path, d });
    std::size_t total = 0;
    // Adds up sizes from the newest entry and cuts the list where the total passes the limit. With
    // five sounds of 20 MiB each the fifth brings it to 100 MiB, so the newest four stay. Samples
    // still held by another shared pointer outlive the cut.
    for (std::size_t i = 0; i < cache.size(); ++i) {
        total += cache[i].second->samples.size();
        if (total > kMaxCacheFloats) {
            cache.resize(i);
            break;
        }
    }
}

// The order of the tests decides which state shows: nothing chosen, loading or failed, loop tempo,
// repeating in time, then plain position. paintEvent trims the leading spaces.
QString AuditionBar::statusText() const
{
    if (current.isEmpty())
        return QStringLiteral("No preview");
    if (current != loaded)
        return current == failed ? QStringLiteral("   could not be read") : QStringLiteral("   loading...");
    if (loopTempo > 0.0) {
        // Whole tempos lose their decimal: 120.0 shows as 120 and 92.5 as 92.5.
        const bool whole = std::fabs(loopTempo - std::round(loopTempo)) < 1e-9;
        QString text = QStringLiteral("   %1 BPM loop").arg(whole ? QString::number(std::lround(loopTempo))
                                                                 : QString::number(loopTempo, 'f', 1));
        if (engine::isPreviewSynced())
            text += QStringLiteral(", in time with the song");
        return text;
    }
    if (syncApplies() && engine::isPreviewSynced())
        return QStringLiteral("   repeating in time");
    if (duration > 0.0) {
        const double pos = std::max(0.0, engine::previewPositionSeconds());
        // Short sounds show hundredths, such as "1.25 / 3.50 s", and from 10 s on minutes are
        // used, such as "0:05 / 1:15".
        if (duration < 10.0)
            return QStringLiteral("   %1 / %2 s").arg(pos, 0, 'f', 2).arg(duration, 0, 'f', 2);
        return QStringLiteral("   %1 / %2").arg(formatMinSec(pos), formatMinSec(duration));
    }
    return QString();
}

QRect AuditionBar::waveRect() const { return QRect(54, 4, width() < 69 ? 0 : width() - 68, 38); }

// Index 0 is previous, 1 play or pause, 2 stop and 3 next; the mouse and paint code use these
// numbers directly. Play sits beside the waveform, the others in the 30-pixel bottom strip.
QRect AuditionBar::buttonRect(int index) const
{
    const int stripTop = height() - 30;
    if (index == 1)
        return QRect(14, 8, 30, 30);
    const int x = index == 0 ? 10 : (index == 2 ? 36 : 62);
    return QRect(x, stripTop + (30 - 22) / 2, 22, 22);
}

QRect AuditionBar::volumeTrack() const { return QRect(width() - 74, height() - 30 + 13, 56, 4); }

QRect AuditionBar::speakerRect() const
{
    return QRect(volumeTrack().left() - 24, height() - 30 + (30 - 18) / 2, 18, 18);
}

// Sync is offered only for the loaded sound, and only if it has a loop tempo or lasts at most 8 s.
// The pill, the repeat chip and the status text all depend on this.
bool AuditionBar::syncApplies() const
{
    return !current.isEmpty() && current == loaded && (loopTempo > 0.0 || (duration > 0.0 && duration <= 8.0));
}

QRect AuditionBar::syncPillRect() const
{
    if (!syncApplies())
        return {};
    return QRect(speakerRect().left() - 54, height() - 30 + (30 - 20) / 2, 46, 20);
}

// A sound with its own loop tempo has no repeat choice, so its chip is null and can be neither
// drawn nor clicked.
QRect AuditionBar::repeatChipRect() const
{
    if (!syncApplies() || loopTempo > 0.0)
        return {};
    const QRect pill = syncPillRect();
    return QRect(pill.left() - 62, pill.top(), 56, pill.height());
}

// Takes the space left of the leftmost visible control. In a bar 400 wide the speaker starts at
// 302, the pill at 248 and the chip at 186, so the text gets 85 pixels from 93 and ends 8 short of
// the chip. With less than 40 pixels nothing is drawn.
QRect AuditionBar::statusRect() const
{
    const QRect chip = repeatChipRect(), pill = syncPillRect();
    const int right = !chip.isNull() ? chip.left() : !pill.isNull() ? pill.left() : speakerRect().left();
    const int w = right - 101;
    return w > 39 ? QRect(93, height() - 30, w, 30) : QRect();
}

int AuditionBar::buttonAt(QPoint p) const
{
    for (int i = 0; i < 4; ++i)
        if (buttonRect(i).contains(p))
            return i;
    return -1;
}

// Applies the level but doesn't save it, so a drag writes the setting once, on release, and not
// for every mouse move.
void AuditionBar::setLevel(double level)
{
    levelValue = std::clamp(level, 0.0, 1.0);
    engine::setPreviewVolume(float(levelValue * levelValue));
    update(0, height() - 30, width(), 30);
}

// Positions outside the waveform clamp to its ends, which keeps a drag past the edge valid. In a
// bar 400 wide the wave starts at 54 and is 332 wide, so x = 220 seeks to the middle. Without a
// duration, as during loading, the call does nothing.
void AuditionBar::seekFromX(int x)
{
    const QRect w = waveRect();
    if (w.width() < 2 || duration <= 0.0)
        return;
    const double f = std::clamp(double(x - w.left()) / w.width(), 0.0, 1.0);
    engine::seekPreview(f * duration);
    paused = false;
    tick.start();
    update();
}

// Stops at both ends of the list without wrapping, and doesn't restart the sound there. With no
// current position, a step back picks the last entry and a step forward the first.
void AuditionBar::step(int delta)
{
    if (siblings.isEmpty())
        return;
    const int target = currentIndex < 0 ? (delta < 0 ? int(siblings.size()) - 1 : 0)
                                        : std::clamp(currentIndex + delta, 0, int(siblings.size()) - 1);
    if (target != currentIndex || currentIndex < 0)
        audition(siblings.at(target));
}

void AuditionBar::onTick()
{
    const bool playing = engine::isPreviewPlaying();
    if (onProgress)
        onProgress(current, playing ? engine::previewProgress() : -1.0f);
    update();
    // Silence alone isn't enough to stop, because a sound still being decoded is silent too. The
    // progress call above has by then already reported -1 for the end of playback.
    if (!playing && current == loaded)
        tick.stop();
}

void AuditionBar::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(e);
    const QPoint p = e->position().toPoint();
    // The 4-pixel track gets a 62 by 20 target so that it's easy to hit. The double-click and
    // tooltip code use the same margins.
    const QRect vol = volumeTrack().adjusted(-3, -8, 3, 8);
    if (!waveRect().isEmpty() && waveRect().contains(p)) {
        seekFromX(p.x());
        scrubbing = true;
    } else if (speakerRect().contains(p)) {
        if (levelValue > 0.0) {
            // Keeps the level for the next click on the speaker. Unmuting goes to full volume if
            // no level above 0 has been kept. Neither step saves the setting.
            levelBeforeMute = levelValue;
            setLevel(0.0);
        } else {
            setLevel(levelBeforeMute > 0.0 ? levelBeforeMute : 1.0);
        }
    } else if (vol.contains(p)) {
        draggingVolume = true;
        const QRect t = volumeTrack();
        setLevel(double(p.x() - t.left()) / std::max(2, t.width()));
    } else if (!repeatChipRect().isNull() && repeatChipRect().contains(p)) {
        openRepeatMenu();
    } else if (!syncPillRect().isNull() && syncPillRect().contains(p)) {
        const bool on = !engine::previewFollowsTransport();
        engine::setPreviewFollowTransport(on);
        app::openSettings()->setValue(settingskey::auditionSync, on);
    } else {
        // A button only becomes pressed here; its action waits for mouseReleaseEvent.
        pressedButton = buttonAt(p);
    }
    update();
}

void AuditionBar::openRepeatMenu()
{
    auto* menu = new QMenu(QStringLiteral("Repeat every"), this);
    const int now = engine::previewRepeatMode();
    for (int i = 0; i < 6; ++i) {
        QAction* a = menu->addAction(repeatLabel(i));
        a->setCheckable(true);
        a->setData(i);
        a->setChecked(i == now);
    }
    QPointer<AuditionBar> self(this);
    connect(menu, &QMenu::triggered, this, [self](QAction* a) {
        if (!self)
            return;
        const int i = a->data().toInt();
        engine::setPreviewRepeatMode(i);
        // Saves the label, which repeatIndexFromStored turns back into a mode in the constructor.
        app::openSettings()->setValue(settingskey::auditionRepeat, repeatLabel(i));
        self->update();
    });
    menuRunner()(menu, mapToGlobal(repeatChipRect().bottomLeft() + QPoint(0, 3)));
    delete menu;
}

void AuditionBar::storeVolume() { app::openSettings()->setValue(settingskey::auditionVolume, levelValue); }

// Qt sends this event in place of the second press, so no volume drag is under way and the level
// is stored at once. Elsewhere the base class passes the event to mousePressEvent, so quick
// repeated clicks on a button all count.
void AuditionBar::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (!volumeTrack().adjusted(-3, -8, 3, 8).contains(e->position().toPoint()))
        return QWidget::mouseDoubleClickEvent(e);
    setLevel(1.0);
    storeVolume();
}

bool AuditionBar::event(QEvent* e)
{
    if (e->type() != QEvent::ToolTip)
        return QWidget::event(e);
    auto* help = static_cast<QHelpEvent*>(e);
    const QPoint p = help->pos();
    if (speakerRect().contains(p)) {
        QToolTip::showText(help->globalPos(), levelValue > 0.0 ? QStringLiteral("Mute the preview")
                                                               : QStringLiteral("Unmute the preview"), this);
    } else if (volumeTrack().adjusted(-3, -8, 3, 8).contains(p)) {
        QToolTip::showText(help->globalPos(),
                           QStringLiteral("Preview volume: %1%  (double-click for 100%)").arg(std::lround(levelValue * 100)),
                           this);
    } else {
        QToolTip::hideText();
        e->ignore();
    }
    return true;
}

// Ends a drag first, so letting go over a button after scrubbing or changing the volume doesn't
// trigger it. A button acts only if press and release hit the same one.
void AuditionBar::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(e);
    if (scrubbing) {
        scrubbing = false;
        return;
    }
    if (draggingVolume) {
        draggingVolume = false;
        storeVolume();
        return;
    }
    const int b = buttonAt(e->position().toPoint());
    const int pressed = pressedButton;
    pressedButton = -1;
    update();
    if (b < 0 || b != pressed)
        return;
    if (b == 0) {
        step(-1);
    } else if (b == 3) {
        step(1);
    } else if (b == 2) {
        engine::stopPreview();
        paused = false;
        tick.stop();
        // Stop reports 0, the start of the sound, whereas -1 elsewhere means that there is no
        // progress to show.
        if (onProgress)
            onProgress(current, 0.0f);
    } else if (engine::isPreviewPlaying()) {
        engine::pausePreview();
        paused = true;
        tick.stop();
    } else if (!current.isEmpty()) {
        // A paused sound continues from where it stands, and a stopped or finished one begins at
        // 0. This is why stopping and seeking both clear paused.
        engine::seekPreview(paused ? engine::previewPositionSeconds() : 0.0);
        paused = false;
        tick.start();
    } else if (!siblings.isEmpty()) {
        audition(siblings.first());
    }
}

void AuditionBar::mouseMoveEvent(QMouseEvent* e)
{
    const QPoint p = e->position().toPoint();
    if (scrubbing) {
        seekFromX(p.x());
        return;
    }
    if (draggingVolume) {
        const QRect t = volumeTrack();
        setLevel(double(p.x() - t.left()) / std::max(2, t.width()));
        return;
    }
    const int h = buttonAt(p);
    // Mouse tracking delivers moves with no button held, so the bar repaints only when the hovered
    // button changes.
    if (h != hoverButton) {
        hoverButton = h;
        update();
    }
}

void AuditionBar::wheelEvent(QWheelEvent* e)
{
    const QRect area = volumeTrack().adjusted(-7, -14, 7, 14);
    const QPoint p = e->position().toPoint();
    if (!area.contains(p) && !speakerRect().contains(p))
        return QWidget::wheelEvent(e);
    // A wheel notch is 120 units and moves the level by 0.05, so -240 lowers it by 0.10. The
    // setting is written only if the clamped level really changed.
    const int steps = e->angleDelta().y() / 120;
    if (steps != 0) {
        const double before = levelValue;
        setLevel(levelValue + 0.05 * steps);
        if (levelValue != before)
            storeVolume();
    }
    e->accept();
}

void AuditionBar::leaveEvent(QEvent* e)
{
    if (hoverButton >= 0 || pressedButton >= 0) {
        hoverButton = pressedButton = -1;
        update();
    }
    QWidget::leaveEvent(e);
}

// A hidden bar may not get the release that ends a drag, so drags and button states are dropped
// here and can't carry on when it's shown again.
void AuditionBar::hideEvent(QHideEvent* e)
{
    hoverButton = pressedButton = -1;
    scrubbing = draggingVolume = false;
    QWidget::hideEvent(e);
}

void AuditionBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), role(PaletteRole::panelBg));
    const QRect w = waveRect();
    // Stays at -1 until the current sound is the loaded one, so no playhead is drawn for a sound
    // that is still loading.
    const float fraction = current == loaded && !loaded.isEmpty() ? engine::previewProgress() : -1.0f;

    if (!w.isEmpty()) {
        if (peaks.isEmpty()) {
            p.fillRect(QRect(w.left(), w.center().y(), w.width(), 1), role(PaletteRole::border));
        } else {
            const qreal dpr = devicePixelRatioF();
            const QSize px(std::max(1, int(w.width() * dpr)), std::max(1, int(w.height() * dpr)));
            const QColor accent = role(PaletteRole::accent);
            QColor muted = role(PaletteRole::textMuted);
            // The two wave pixmaps are redrawn only when this key changes. It mixes the peak
            // buffer's address and length with size, colours and pixel ratio; copying a QList
            // shares its buffer, so replaying a cached sound keeps the same address.
            const std::uint64_t key = (std::uint64_t(peaks.size()) << 40) ^ std::uint64_t(quintptr(peaks.constData())) ^
                                      (std::uint64_t(w.width()) << 20) ^ std::uint64_t(w.height()) ^
                                      (std::uint64_t(accent.rgb()) << 8) ^ std::uint64_t(muted.rgb()) ^
                                      std::uint64_t(dpr * 1000);
            if (key != waveKey || unplayedWave.isNull()) {
                waveKey = key;
                muted.setAlpha(150);
                auto render = [&](const QColor& c) {
                    // The image is drawn in physical pixels, and the ratio is set on the pixmap
                    // only afterwards. At a ratio of 2 a wave of 332 by 38 is drawn at 664 by 76.
                    QImage img(px, QImage::Format_ARGB32_Premultiplied);
                    img.fill(Qt::transparent);
                    QPainter ip(&img);
                    const int W = px.width(), H = px.height();
                    const int n = int(peaks.size());
                    for (int i = 0; i < W; ++i) {
                        const int a = int(double(i) / W * n);
                        const int b = std::min(n - 1, int(double(i + 1) / W * n));
                        float peak = 0.0f;
                        // The range includes both ends, so an image wider than the peak list still
                        // finds one peak for each column, and a narrower one takes the highest of
                        // several.
                        for (int k = a; k <= b; ++k)
                            peak = std::max(peak, peaks[k]);
                        // The lower limit keeps silence visible as a line one logical pixel thick,
                        // and a full peak stops one such pixel short of the edge.
                        const double half = std::max(peak * (H / 2.0 - dpr), dpr / 2.0);
                        ip.fillRect(QRectF(i, H / 2.0 - half, 1, 2 * half), c);
                    }
                    ip.end();
                    QPixmap pm = QPixmap::fromImage(img);
                    pm.setDevicePixelRatio(dpr);
                    return pm;
                };
                unplayedWave = render(muted);
                playedWave = render(accent);
            }
            p.drawPixmap(w.topLeft(), unplayedWave);
            if (fraction >= 0.0f) {
                p.save();
                // The played part is the same wave in the accent colour, clipped to the progress,
                // so playback needs no new rendering.
                p.setClipRect(QRect(w.left(), w.top(), int(fraction * w.width()), w.height()));
                p.drawPixmap(w.topLeft(), playedWave);
                p.restore();
                p.setRenderHint(QPainter::Antialiasing);
                const double x = w.left() + std::min(double(w.width() - 1), double(fraction) * w.width());
                p.setPen(QPen(role(PaletteRole::playhead), 1));
                p.drawLine(QPointF(x, w.top()), QPointF(x, w.bottom() + 1));
            }
        }
    }

    p.setRenderHint(QPainter::Antialiasing);
    // Play/pause.
    const bool playEnabled = !current.isEmpty() || !siblings.isEmpty();
    const QRectF play = QRectF(buttonRect(1)).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = !playEnabled ? role(PaletteRole::surfaceRaised)
                  : pressedButton == 1 ? role(PaletteRole::accentDim)
                  : hoverButton == 1 ? role(PaletteRole::accentBright)
                                     : role(PaletteRole::accent);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(play);
    const QColor glyph = playEnabled ? role(PaletteRole::panelBg) : role(PaletteRole::textMuted);
    const QPointF c = play.center();
    if (engine::isPreviewPlaying()) {
        p.setBrush(glyph);
        p.drawRoundedRect(QRectF(c.x() - 1.6 - 3.2, c.y() - 5.5, 3.2, 11), 1.2, 1.2);
        p.drawRoundedRect(QRectF(c.x() + 1.6, c.y() - 5.5, 3.2, 11), 1.2, 1.2);
    } else {
        QPainterPath tri;
        tri.moveTo(c.x() - 3.6, c.y() - 5.6);
        tri.lineTo(c.x() - 3.6, c.y() + 5.6);
        tri.lineTo(c.x() + 6, c.y());
        tri.closeSubpath();
        p.setPen(QPen(glyph, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(glyph);
        p.drawPath(tri);
    }

    // Previous, stop, next.
    for (int b : { 0, 2, 3 }) {
        const bool enabled = b == 2 ? !current.isEmpty() : !siblings.isEmpty();
        const QRectF r = buttonRect(b);
        p.setPen(Qt::NoPen);
        if (enabled && pressedButton == b) {
            p.setBrush(role(PaletteRole::selectionBg));
            p.drawRoundedRect(r, 4, 4);
        } else if (enabled && hoverButton == b) {
            p.setBrush(role(PaletteRole::hoverBg));
            p.drawRoundedRect(r, 4, 4);
        }
        const QColor g = !enabled ? role(PaletteRole::textMuted)
                         : hoverButton == b ? role(PaletteRole::textBright)
                                            : role(PaletteRole::textSecondary);
        p.setBrush(g);
        const QPointF m = r.center();
        if (b == 2) {
            p.drawRoundedRect(QRectF(m.x() - 4, m.y() - 4, 8, 8), 1, 1);
        } else {
            // The sign mirrors the arrow for the previous button. The bar at its tip needs the
            // extra 1.6 shift because a rectangle always grows to the right.
            const double s = b == 0 ? -1.0 : 1.0;
            QPainterPath t;
            t.moveTo(m.x() - s * 3.5, m.y() - 4.5);
            t.lineTo(m.x() - s * 3.5, m.y() + 4.5);
            t.lineTo(m.x() + s * 2.5, m.y());
            t.closeSubpath();
            p.drawPath(t);
            p.drawRect(QRectF(m.x() + s * 2.5 - (s < 0 ? 1.6 : 0), m.y() - 4.5, 1.6, 9));
        }
    }

    // Volume and speaker.
    const QRect t = volumeTrack();
    p.setPen(Qt::NoPen);
    p.setBrush(role(PaletteRole::border));
    p.drawRoundedRect(t, 2, 2);
    p.setBrush(role(PaletteRole::accent));
    p.drawRoundedRect(QRectF(t.left(), t.top(), levelValue * t.width(), t.height()), 2, 2);
    p.setBrush(draggingVolume ? role(PaletteRole::textBright) : role(PaletteRole::textSecondary));
    p.drawEllipse(QPointF(t.left() + levelValue * t.width(), t.center().y() + 0.5), 4.5, 4.5);
    const QPointF sc = QRectF(speakerRect()).center();
    const QColor sp = levelValue > 0.0 ? role(PaletteRole::textSecondary) : role(PaletteRole::textMuted);
    QPainterPath body;
    body.moveTo(sc.x() - 6, sc.y() - 2.5);
    body.lineTo(sc.x() - 3, sc.y() - 2.5);
    body.lineTo(sc.x() + 0.5, sc.y() - 5.5);
    body.lineTo(sc.x() + 0.5, sc.y() + 5.5);
    body.lineTo(sc.x() - 3, sc.y() + 2.5);
    body.lineTo(sc.x() - 6, sc.y() + 2.5);
    body.closeSubpath();
    p.setBrush(sp);
    p.drawPath(body);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(sp, 1.3, Qt::SolidLine, Qt::RoundCap));
    if (levelValue <= 0.0) {
        p.drawLine(QPointF(sc.x() + 3, sc.y() - 2.5), QPointF(sc.x() + 8, sc.y() + 2.5));
        p.drawLine(QPointF(sc.x() + 3, sc.y() + 2.5), QPointF(sc.x() + 8, sc.y() - 2.5));
    } else {
        // Qt measures arcs in sixteenths of a degree: this one runs from -50 to 50 degrees, facing
        // right. The wider second arc appears only above half level.
        p.drawArc(QRectF(sc.x() - 1.5, sc.y() - 3.5, 7, 7), -50 * 16, 100 * 16);
        if (levelValue > 0.5)
            p.drawArc(QRectF(sc.x() - 3, sc.y() - 6.5, 13, 13), -50 * 16, 100 * 16);
    }

    // Status line.
    // Sync pill and repeat chip.
    const QRect pill = syncPillRect();
    if (!pill.isNull()) {
        const bool on = engine::previewFollowsTransport();
        const QRectF r = QRectF(pill).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor accent = role(PaletteRole::accent);
        if (on) {
            QColor fillColour = accent;
            // The stronger fill shows that the preview is really running in sync; the weaker one
            // that sync is on but not in effect at the moment.
            fillColour.setAlpha(engine::isPreviewSynced() ? 90 : 45);
            p.setBrush(fillColour);
            p.setPen(QPen(accent, 1));
        } else {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(role(PaletteRole::border), 1));
        }
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        p.setFont(makeUiFont(9, 400, false));
        p.setPen(on ? role(PaletteRole::textBright) : role(PaletteRole::textMuted));
        p.drawText(pill, Qt::AlignCenter, QStringLiteral("Sync"));
        const QRect chip = repeatChipRect();
        if (!chip.isNull()) {
            const QRectF c = QRectF(chip).adjusted(0.5, 0.5, -0.5, -0.5);
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(role(PaletteRole::border), 1));
            p.drawRoundedRect(c, c.height() / 2, c.height() / 2);
            p.setPen(on ? role(PaletteRole::textSecondary) : role(PaletteRole::textMuted));
            p.drawText(chip, Qt::AlignCenter, repeatLabel(engine::previewRepeatMode()));
        }
    }

    const QRect sr = statusRect();
    if (!sr.isNull()) {
        p.setFont(makeUiFont(10, 400, false));
        p.setPen(current.isEmpty() ? role(PaletteRole::textMuted) : role(PaletteRole::textSecondary));
        const QString text = p.fontMetrics().elidedText(statusText().trimmed(), Qt::ElideRight, sr.width());
        p.drawText(sr, Qt::AlignLeft | Qt::AlignVCenter, text);
    }
}

} // namespace browsernav
