#pragma once
// Separate stems from an audio clip: choose the stems, separate on the window's
// stem thread with a banner and a 100 ms progress tick, write each stem as a
// WAV file in a fresh folder and place it as a clip on a track of its own under
// the clip, one undo step. One separation per window. [[ gui_thread ]]

#include "model/AudioFile.h"
#include "model/Pcm16Buffer.h"
#include "tools/stems/Separation.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class MainWindow;
namespace morvellan {
struct ClipData;
}
namespace stemsep {
class StemDialog;
}

namespace stemflow {

struct StemJob {
    morvellan::Pcm16Buffer audio;
    int channels = 2;
    int sampleRate = 44100;
    QString clipName;
    QString baseName;
    QString modelPath;
    QString outputDir;
    std::vector<int> kinds;
    bool muteOriginal = true;
    int clipId = 0;
    std::uint64_t generation = 0;
    QElapsedTimer timer;
    std::atomic<double> progress { 0.0 };
    std::atomic<int> stage { 0 }; // 0 loading, 1 separating, 2 writing
    std::atomic<bool> cancelRequested { false };
    std::vector<QString> writtenPaths;
    std::vector<AudioFile> stems;
    QString error;
    bool cancelled = false;
    double seconds = 0.0;
};

/** The flow's outside calls; a null member takes the real one. Tests replace them. */
struct Seams {
    std::function<QString()> findModel;
    std::function<void(stemsep::StemDialog&)> runDialog;
    /** Loads the model; false with the message. */
    std::function<bool(sepscnet::Model&, const QString& path, std::string* error)> loadModel;
    std::function<sepscnet::Result(sepscnet::Model&, const float* samples, std::int64_t frames, int channels,
                                   double rate, const sepscnet::Progress& progress)>
        separate;
    std::function<QDateTime()> now;
};
Seams& seams();

/** MORVELLAN_SEP_MODEL when it names a file, else the data folder's separator checkpoint; empty without one. */
QString findModelForStems();

/** The kinds an answer chooses: empty or "all" all four; else items split at commas
    (kept as they are) that equal a settings name. */
std::vector<int> kindsFromAnswer(const QString& answer);

/** The display name made safe for a file name: <>:"/\|?* as _, trimmed, 80 characters; "Clip" when empty. */
QString safeBaseName(const QString& displayName);

/** "<base> stems yyyyMMdd-hhmmss", with " 2", " 3" ... while that exists in the parent. */
QString freshFolderName(const QString& parent, const QString& base, const std::function<QDateTime()>& now);

/** The banner's detail while separating: "%1%", and the time left once known. */
QString progressText(double fraction, double elapsedSeconds);

/** The gain in dB a normalized clip plays its audio with (0 otherwise), at most 64 times. */
double normalisationGainDb(const morvellan::ClipData& clip);

bool separationRunning(MainWindow& window);
void separateStemsFromClip(MainWindow& window, morvellan::ClipData* clip);

/** The running job's tick (tests call it instead of waiting for the timer). */
void updateStemProgress(MainWindow& window);

} // namespace stemflow
