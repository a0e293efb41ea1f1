#pragma once
// The browser's audition strip: decodes a sound file off the GUI thread,
// plays it through the engine's audition player, draws its waveform with the
// play position, transport buttons, volume and a status line. Loops found by
// their tempo are remembered for placing the file later. [[ gui_thread ]]

#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QMenu;

namespace browsernav {

/** The repeat lengths in menu order: "1/16", "1/8", "1 beat", "2 beats", "1 bar", "2 bars". */
const QStringList& repeatLabels();
/** The label of a repeat index, clamped to 0..5. */
QString repeatLabel(int index);
/** The repeat index of a stored label, else of the stored length in bars. */
int repeatIndexFromStored(const QString& label, double bars);

class AuditionBar : public QWidget {
    Q_OBJECT
public:
    struct Decoded {
        bool ok = false;
        std::vector<float> samples; // interleaved, -1..1
        int channels = 1;
        int sampleRate = 44100;
        double loopTempo = 0.0;
        double loopBeats = 0.0;
        QList<float> peaks;
        std::int64_t fileSize = -1;
        std::int64_t fileTime = 0;
        /** Sets loopTempo and loopBeats when the sound is a loop of 2..64 s. */
        void findLoopTempo(const QString& path);
    };

    explicit AuditionBar(QWidget* parent = nullptr);
    ~AuditionBar() override;

    void audition(const QString& path);
    void setSiblings(const QStringList& paths);
    /** Stops the player and forgets the sound (late decodes are dropped); the siblings stay. */
    void clearSound();
    QStringList siblingPaths() const { return siblings; }
    int siblingIndex() const { return currentIndex; }

    std::function<void(const QString& path, float fraction)> onProgress;
    std::function<void(const QString& path)> onStarted;

    QString statusText() const;
    /** The pill and the length apply: the loaded sound is a loop, or a sound of at most 8 s. */
    bool syncApplies() const;
    QRect syncPillRect() const;
    QRect repeatChipRect() const;
    QRect statusRect() const;
    /** Runs the repeat menu at a global point; tests replace it. */
    static std::function<void(QMenu*, const QPoint&)>& menuRunner();
    QString currentPath() const { return current; }
    QString loadedPath() const { return loaded; }
    double loopTempoOfLoaded() const { return loopTempo; }
    int decodesRunning() const { return decodesInFlight; }
    QString pendingPath() const { return pending; }
    double level() const { return levelValue; }
    void setLevel(double level);

    /** Waits up to timeoutMs for every running decode of every bar to end; true when none runs. */
    static bool waitForDecodes(int timeoutMs);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    bool event(QEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void leaveEvent(QEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QRect waveRect() const;
    QRect buttonRect(int index) const;
    QRect volumeTrack() const;
    QRect speakerRect() const;
    int buttonAt(QPoint p) const;
    void startDecode(const QString& path);
    void deliver(const QString& path, std::uint64_t gen, std::shared_ptr<const Decoded> d);
    void loadIntoEngine(const QString& path, const std::shared_ptr<const Decoded>& d);
    void startPending();
    std::shared_ptr<const Decoded> cacheLookup(const QString& path);
    void cacheStore(const QString& path, const std::shared_ptr<const Decoded>& d);
    void step(int delta);
    void seekFromX(int x);
    void onTick();
    void openRepeatMenu();
    void storeVolume();

    QString current, loaded, pending, failed;
    QStringList siblings;
    QList<float> peaks;
    std::vector<std::pair<QString, std::shared_ptr<const Decoded>>> cache;
    int decodesInFlight = 0;
    int currentIndex = -1;
    bool paused = false;
    double duration = 0.0;
    double loopTempo = 0.0;
    std::uint64_t generation = 0;
    int hoverButton = -1, pressedButton = -1;
    bool scrubbing = false, draggingVolume = false;
    double levelValue = 1.0, levelBeforeMute = 1.0;
    QTimer tick;
    QPixmap unplayedWave, playedWave;
    std::uint64_t waveKey = 0;
    int listenerId = -1;
};

/** 600 column peaks of the first channel, capped at 1; empty without samples. */
QList<float> computePeaks(const std::vector<float>& samples, int channels, int columns = 600);

/** The beats of a loop heard at tempo over duration seconds, or 0 when it is no loop. */
int acceptedLoopBeats(double tempo, double durationSeconds, int estimateBeats, bool exactLoop);

/** "1:15" for 75.4 seconds; negative values read 0:00. */
QString formatMinSec(double seconds);

/** The tempo remembered for a path (cleaned, lower-cased), 0 when none; at most 256 paths. */
void rememberLoopTempo(const QString& path, double tempo);
double rememberedLoopTempo(const QString& path);

} // namespace browsernav
