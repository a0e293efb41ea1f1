#pragma once
// A take played on the pad sampler's pads: the recording mode, the hits of a
// take bounced to one clip, the tracks the pads' clips go to, and the mix of
// the hits into one stereo buffer. [[ gui_thread ]]

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

namespace padtake {

/** 1 notes in a pattern, 2 one audio clip bounced at the end, 3 an audio clip per hit. */
enum Mode { PatternNotes = 1, OneClip = 2, ClipPerHit = 3 };

struct PadTakeHit {
    double time = 0.0; // seconds from the take's start
    int pad = 0;
    int velocity = 100;
};

/** A pad's sound as the bounce reads it. */
struct PadSound {
    std::vector<float> samples; // interleaved
    int channels = 1;
    int rate = 44100;
    double level = 1.0; // 0 for a muted pad
    std::int64_t frames() const { return channels > 0 ? std::int64_t(samples.size()) / channels : 0; }
};

/** What a note plays on the pads: its pad (-1 none), the sound file cut to the slice and the pad's name. */
struct PadNote {
    int pad = -1;
    QString file;
    QString name;
};

/** A take that ended and waits for the loader to answer for its pad samples. */
struct WaitingBounce {
    std::vector<PadTakeHit> hits; // moved to start at the first hit
    double takeStart = 0.0;
    int droppedHits = 0;
    std::map<int, QString> files; // pad -> clean path of its sample
    std::map<int, double> levels; // pad -> level when the take ended
};

struct State {
    int mode = ClipPerHit;
    std::vector<PadTakeHit> hits;
    double takeStart = 0.0;
    int droppedHits = 0; // hits past the bounce limit, told when the take is bounced
    std::map<int, int> padTracks; // pad -> track of this take
    std::vector<WaitingBounce> waitingBounces; // oldest first
    // The pad sampler's side (null: the window asks the pad sampler itself).
    std::function<int(int currentMode)> askMode; // 0 when cancelled
    std::function<PadNote(int note)> padForNote;
    std::function<QString(int pad)> padFile;
    std::function<double(int pad)> padLevel;
    std::function<QDateTime()> clock;
};

/** The longest pad take bounced to one clip: seconds from its first hit. */
inline constexpr double kBounceLimitSeconds = 1800.0;

/** What moving a take to its first hit did: that hit's old time and the hits left out past the limit. */
struct FirstHit {
    double offset = 0.0;
    int dropped = 0;
};
/** Moves the hits so that the first lies at 0 and drops those that start past `limitSeconds`. */
FirstHit startAtFirstHit(std::vector<PadTakeHit>& hits, double limitSeconds);

/** The mix's rate (the highest of the pads, 44100 when none is set) and frames (the last sound's
    end plus a tenth of a second); false when nothing sounds. */
bool padTakeLength(const std::map<int, PadSound>& pads, const std::vector<PadTakeHit>& hits, int& rate,
                   std::int64_t& frames);
/** Frames [first, first + count) of the take's stereo mix into out (2 x count floats), clamped to -1..1;
    nothing sounds at or past `frames`. No interpolation. */
void mixPadBlock(const std::map<int, PadSound>& pads, const std::vector<PadTakeHit>& hits, int rate,
                 std::int64_t frames, std::int64_t first, std::int64_t count, float* out);
/** The whole mix in one buffer; false when nothing sounds. */
bool mixPadTake(const std::map<int, PadSound>& pads, const std::vector<PadTakeHit>& hits, std::vector<float>& out,
                std::int64_t& frames, int& rate);
/** Mixes the take block by block into a 2-channel float WAV file; false when nothing sounds or the
    file cannot be written (no file is left then). */
bool writePadTake(const QString& path, const std::map<int, PadSound>& pads, const std::vector<PadTakeHit>& hits);
/** "<folder>/Pad Take yyyy-MM-dd HH-mm-ss.wav", with " (2)", " (3)" ... when that file exists. */
QString padTakePath(const QString& folder, const QDateTime& now);

} // namespace padtake
