#pragma once
// The comparison by ear of the project now (side A) and a kept version
// (side B). Each side's project document is rendered once by a child run of
// the program in its headless render mode and kept in the compare cache
// under the document's key; both renders are then read back, measured,
// analysed and played through the audition player, switching sides at the
// same position with the louder side turned down.
//
// Lives on the GUI thread; the children run as separate processes and report
// through QProcess signals. A side counts as rendered only after its child
// said it was done (or exited normally with code 0) and left a complete WAV
// file; anything else is deleted, never cached.

#include "ui/mainwindow/versions/CompareAnalysis.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>
#include <functional>
#include <vector>

namespace versionab {

enum class CompareState : int { Idle = 0, Rendering = 1, Ready = 2, Failed = 3, Identical = 4 };

struct CompareSlot
{
    QString key;
    QString cachePath;
    QByteArray projectBytes;
    std::vector<float> samples;       // interleaved
    int channels = 2;
    int rate = 44100;
    double loudness = 0.0;            // RMS over all samples
    bool loaded = false;
    QPointer<QProcess> process;
    QByteArray outputBuffer;          // standard output not yet ending in a newline
    double progress = 0.0;            // confirmed by the child, 0..1
    QString status;
    qint64 lastProgressMs = 0;        // clock when progress last changed
    double progressShown = 0.0;       // what the display moves towards
    qint64 renderStartMs = -1;        // -1 while the render stage has not begun
    double renderFraction = 0.0;
    QString tempProjectPath;
    QString partPath;
    bool failed = false;
};

/** The audition player calls the engine makes; tests put a fake in. */
struct PreviewCalls
{
    std::function<bool(const float* samples, int frames, int channels, double rate)> load;
    std::function<void(double seconds)> seek;
    std::function<void()> pause;
    std::function<void()> stop;
    std::function<void()> unload;
    std::function<double()> position;
    std::function<bool()> isPlaying;
    std::function<float()> volume;
    std::function<void(float)> setVolume;

    /** The engine's own audition player. */
    static PreviewCalls engine();
};

class ComparePanel : public QWidget
{
public:
    explicit ComparePanel(QWidget* parent = nullptr);
    ~ComparePanel() override;

    /** Reads a WAV file as interleaved float samples; false when it cannot. */
    std::function<bool(const QString& path, std::vector<float>& samples, int& channels, int& rate)> decoder;
    std::function<void()> beforePlay;    // before playback starts
    std::function<void()> changed;       // after every visible change

    QTimer* playPoll;                    // 50 ms, follows the player while playing
    QTimer* renderTick;                  // 500 ms, repaints while rendering
    QElapsedTimer renderClock;
    std::array<CompareSlot, 2> sides;    // A (now), B (the version)
    CompareAnalysis analysis;
    CompareState state = CompareState::Idle;
    QString status;
    int currentSide = 0;
    QString projectFolder;
    double resumeAt = 0.0;
    double position = 0.0;
    bool playing = false;
    bool previewInUse = false;
    bool matchLoudness = true;
    int pollCount = 0;
    float savedPreviewVolume = 1.0f;

    // Seams: the program run as the child (empty: this program), the cache
    // folder (empty: the diagnostics folder's), the clock in milliseconds
    // (empty: renderClock) and the audition player.
    QString childProgram;
    QString cacheFolder;
    std::function<qint64()> clockMs;
    PreviewCalls preview = PreviewCalls::engine();

    /** Compares the two documents; the same comparison again only repaints. */
    void start(const QString& folder, const QByteArray& aBytes, const QByteArray& bBytes, double songPosition);
    /** Starts a child for each side without a cache file, or reads back at once. */
    void startRenders();
    /** Kills the children, deletes their files, gives the audition player back; Idle. */
    void stopAll();

    void onProcessFinished(int side, int exitCode, QProcess::ExitStatus exitStatus);
    void onProcessError(int side, QProcess::ProcessError error);
    /** One side's child is through; `completed` when it said so or exited with 0. */
    void onRenderFinished(int side, bool completed);
    void readBackRenders();
    /** Updates a side's progress, status and timing from one progress line. */
    void parseProgress(int side, const QByteArray& line);

    double easedProgress(int side) const;
    QString progressText() const;
    double progressFraction() const;

    double durationOf(int side) const;
    void loadCurrentSide();
    void applyLoudnessMatch();
    void togglePlay();
    void onPlayPoll();
    void seek(double seconds);
    void selectSide(int side);
    void onRenderTick();

    /** Clock milliseconds since the renders started; 0 while it does not run. */
    qint64 nowMs() const;
    bool clockRuns() const;
    QString effectiveCacheFolder() const;

private:
    void notifyChanged();
    bool startChild(int side);
};

} // namespace versionab

namespace RenderProcess {

/** Reads a side's child output and hands each complete line on. */
void onOutput(versionab::ComparePanel& engine, int side);

} // namespace RenderProcess
