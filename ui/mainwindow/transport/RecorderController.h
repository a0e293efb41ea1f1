#pragma once
// The window's owner of the audio take recorder: starts and stops takes for a
// list of timeline rows, brings the recorder's finishing-thread reports back to
// the GUI thread as queued signals, gathers the live ghost peaks, and copies the
// take files into a project folder on save. Also the window's recording state
// (capture rows, loop passes, the punch watch, take groups waiting to land).
// [[ gui_thread ]] unless marked otherwise.

#include "engine/devices/takes/TakeRecorder.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QSet>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QTimer;

/** One row of a take: the timeline row and the input choice of the track that owns it. */
struct RecordTakeTrack {
    int track = 0;
    int inputChoice = 0;
};
Q_DECLARE_METATYPE(RecordTakeTrack)

/** One finished take file. */
struct RecordedClipInfo {
    QString path;
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 32;
    double durationSeconds = 0.0;
    double startSeconds = 0.0;
    int track = 0;
    QList<float> peaks;
    double latencySeconds = 0.0;
    bool headTrimmed = false;
    double trimSeconds = 0.0;
    int strayInput = -1;
    bool latencyCompensated = false;
    qint64 takeGroup = 0;
    int indexInGroup = 0;
    int groupSize = 1;
    int firstInput = 0;
    int inputCount = 0;
    qint64 droppedFrames = 0;
};
Q_DECLARE_METATYPE(RecordedClipInfo)

/** The record of a take result as the window reads it. */
RecordedClipInfo recordedClipInfo(const std::string& path, const audiodev::TakeResult& result,
                                  const std::vector<float>& peaks);

class RecorderController : public QObject, public record::IRecorderListener
{
    Q_OBJECT
public:
    struct GhostTake {
        int row = 0;
        QList<float> peaks;
    };

    explicit RecorderController(QObject* parent = nullptr);
    ~RecorderController() override;

    /** A one-row take with an explicit channel count; false while a take runs or when it cannot start. */
    Q_INVOKABLE bool startRecording(int paDeviceIndex, int channelCount, double startSeconds, int trackIndex);
    /** The take of one or more rows; inputPeaks holds the 64 input levels (several rows only).
        The recorder's message reaches error only for several rows. */
    bool startTake(int paDeviceIndex, const QList<RecordTakeTrack>& tracks, double startSeconds,
                   const QList<float>& inputPeaks = {}, QString* error = nullptr);
    /** The device channels the running take records for its row number; false without that row. */
    bool takeRoute(int track, int* firstInput, int* inputCount) const;
    Q_INVOKABLE void stopRecording();
    /** Copies the takes still in the temporary folder into the project folder; false when
        the folder cannot be made. */
    Q_INVOKABLE bool saveProjectResources(const QString& projectFolder);

    bool isActive() const;
    /** The running take records through the engine's own input stream. */
    bool usesEngineInput() const;
    void setCrossDriverCapture(bool on);
    /** The number of the run last started (0 before the first). */
    qint64 runNumber() const;
    const QList<GhostTake>& ghosts() const { return m_ghosts; }
    /** The sample rate given to a start; the engine's by default. */
    std::function<int()> sampleRate;

signals:
    void recordingStarted(int track, double startSeconds);
    void recordingStopped();
    void ghostPeaksUpdated();
    void clipReady(const RecordedClipInfo& clip);
    void clipRelocated(const QString& oldPath, const QString& newPath);

public slots:
    void pollLivePeaks();

public:
    /** [[ finisher_thread ]] */
    void takeFinished(const std::string& path, const audiodev::TakeResult& result,
                      const std::vector<float>& overview) override;
    /** [[ any_thread ]] */
    void takeCopied(const std::string& oldPath, const std::string& newPath) override;

private:
    void deliver(const RecordedClipInfo& clip);
    int rate() const;

    QTimer* m_peaksTimer = nullptr;
    QList<GhostTake> m_ghosts;
};

/** A run of several rows collecting its files before it lands as one step. */
struct PendingTakeGroup {
    int expectedTakes = 1;
    QList<RecordedClipInfo> takes;
    bool punch = false;
    double punchInSeconds = 0.0;
    double punchOutSeconds = 0.0;
    int deleted = 0;   // files of a discarded run actually removed
};

/** Overloads since the last reset and who was most expensive in them. */
struct OverloadStats {
    struct Cost {
        int blames = 0;
        double usedUs = 0.0;
        double bufferUs = 0.0;
    };
    int count = 0;
    QMap<std::int32_t, Cost> plugins;          // by plug-in id, in id order
    Cost backEnds[6];                          // instruments on no track, per back end
};

/** What the overload text needs to know of a plug-in. */
struct OverloadLookups {
    std::function<QString(std::int32_t)> name;      // empty when unknown
    std::function<QString(std::int32_t)> place;     // "on the master", "on Track 2", or empty
    std::function<int(std::int32_t)> track;         // -1 when on no track
    std::function<bool(int)> canFreeze;
};

/** The overload explanation: one plug-in blamed in more than half, else a back end, else empty. */
QString describeOverload(const OverloadStats& stats, const OverloadLookups& lookups);

namespace engine { struct OverrunRecord; }
/** Counts one overrun of the callback: its slowest plug-in is blamed; when that one is on no
    track (`trackOf` below 0), its back end is blamed with the back end's whole time. */
void countOverrun(OverloadStats& stats, const engine::OverrunRecord& record, double sampleRate,
                  const std::function<int(std::int32_t)>& trackOf);

/** The window's recording state. */
struct RecordFlowState {
    QList<int> captureRows;
    bool discardPending = false;
    bool playbackSeen = false;
    // Runs the user discarded or punched: their files are deleted or trimmed when they land.
    QSet<qint64> discardedRuns;
    QSet<qint64> silentDiscards;               // discarded without a message (punch region passed)
    struct PunchRange { double in = 0.0; double out = 0.0; };
    QHash<qint64, PunchRange> punchRuns;
    // Loop recording.
    bool loopOn = false;
    int loopDevice = -1;
    int loopTakeCount = 0;
    std::uint32_t loopWrapBaseline = 0;
    QList<int> currentLanes;
    QList<int> preparedLanes;
    QMap<int, int> laneTakeNumbers;
    QTimer* loopTimer = nullptr;
    // The punch watch.
    int punchDevice = -1;
    int punchTrack = -1;
    double punchIn = 0.0;
    double punchOut = 0.0;
    bool punchedIn = false;
    bool punchTakePending = false;
    qint64 punchRun = 0;
    QTimer* punchTimer = nullptr;
    // Landing.
    QHash<qint64, std::shared_ptr<PendingTakeGroup>> pendingTakeGroups;
    QSet<qint64> discardedTakeGroups;
    /** Clean path to placements {row, start, piano roll, snap, source offset}. */
    QMap<QString, QList<QList<double>>> pendingPlacements;
    QSet<QString> failedLoads;
    /** Takes the window's audio loader decodes now; they land when it answers. */
    QSet<QString> decodingTakes;
    const void* chainedLoader = nullptr;  // the loader whose answers reach the takes
    /** Path of a landed punch take to its run's range (the clip is trimmed to it). */
    QHash<QString, PunchRange> punchTrims;
    // Device following.
    QString pendingDefaultDevice;
    std::uint64_t lastHandledDeviceEvent = 0;
    qint64 lastReconnectAttemptMs = 0;
    OverloadStats overloads;
};

namespace morvellan {
struct ProjectState;
}

/** A fresh project for a built-in template id ("builtin:blank", "builtin:recording"). */
morvellan::ProjectState buildProjectFromTemplate(const QString& templateId, double tempo, int timeSignatureNumerator,
                                                 int timeSignatureDenominator);

/** One line about the open audio stream. */
QString audioDeviceSummary();

/** Microseconds as milliseconds: one decimal below 10000 us, else none. */
QString overloadMilliseconds(double microseconds);

/** True when a device label is the name, or the name followed by " (". */
bool deviceLabelMatches(const QString& label, const QString& name);
