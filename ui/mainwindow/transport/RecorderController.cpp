/*
 * Wraps the process-wide take recorder in a QObject that starts and stops takes and turns its
 * reports into signals. A start fills m_ghosts with one entry per row, hands the rows over and
 * runs a timer whose ticks append live peaks to those entries. Finished and copied files come back
 * through takeFinished and takeCopied, which build their values at once and queue the rest onto
 * this object's thread. The recorder keeps a pointer to this object as its listener, so the
 * destructor must detach it before the members go.
 */
#include "ui/mainwindow/transport/RecorderController.h"

#include "engine/devices/DeviceState.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

RecordedClipInfo recordedClipInfo(const std::string& path, const audiodev::TakeResult& r, const std::vector<float>& peaks)
{
    RecordedClipInfo c;
    c.path = QString::fromUtf8(path.data(), qsizetype(path.size()));
    c.sampleRate = int(r.sampleRate);
    c.channels = r.channels;
    c.bitsPerSample = int(r.bitsPerSample);
    c.durationSeconds = r.duration;
    c.startSeconds = r.timelineStart;
    c.track = r.trackIndex;
    c.peaks = QList<float>(peaks.begin(), peaks.end());
    c.latencySeconds = r.latency;
    c.headTrimmed = r.trimmed != 0;
    // The trim is forced to zero unless the take was flagged as trimmed, so readers can use
    // trimSeconds without looking at headTrimmed first.
    c.trimSeconds = r.trimmed ? r.trim : 0.0;
    c.strayInput = r.otherActiveChannel;
    c.latencyCompensated = r.aligned != 0;
    c.takeGroup = qint64(r.takeNumber);
    c.indexInGroup = r.position;
    c.groupSize = int(r.tracksInTake);
    c.firstInput = int(r.firstInputChannel);
    c.inputCount = int(r.inputChannelCount);
    c.droppedFrames = qint64(r.lostFrames);
    return c;
}

RecorderController::RecorderController(QObject* parent)
    : QObject(parent)
{
    // Registering the names lets these types travel as arguments of queued connections.
    qRegisterMetaType<RecordedClipInfo>("RecordedClipInfo");
    qRegisterMetaType<RecordTakeTrack>("RecordTakeTrack");
    qRegisterMetaType<QList<RecordTakeTrack>>("QList<RecordTakeTrack>");
    audiodev::setRecorderListener(this);
    m_peaksTimer = new QTimer(this);
    m_peaksTimer->setInterval(1000);
    connect(m_peaksTimer, &QTimer::timeout, this, &RecorderController::pollLivePeaks);
}

RecorderController::~RecorderController()
{
    // No call of ours runs once the listener is cleared; then the finisher may end.
    if (audiodev::takeRecorder().listener.load() == this)
        audiodev::setRecorderListener(nullptr);
    // The recorder is stopped directly rather than through stopRecording, so no recordingStopped
    // signal leaves a half-destroyed object.
    if (isActive())
        audiodev::stopRecordingTake();
    audiodev::joinTakeFinisher();
    m_ghosts.clear();
}

int RecorderController::rate() const
{
    return sampleRate ? sampleRate() : engine::sampleRate();
}

bool RecorderController::isActive() const
{
    return audiodev::takeRecorder().recording.load();
}

bool RecorderController::usesEngineInput() const
{
    return audiodev::takeRecorder().sharedInput;
}

void RecorderController::setCrossDriverCapture(bool on)
{
    audiodev::takeRecorder().crossDriverCapture = on;
}

qint64 RecorderController::runNumber() const
{
    return qint64(audiodev::takeRecorder().takeNumber);
}

bool RecorderController::startRecording(int paDeviceIndex, int channelCount, double startSeconds, int trackIndex)
{
    if (isActive())
        return false;
    // The ghost entry exists before the recorder runs, because pollLivePeaks asks for peaks by
    // position in m_ghosts.
    m_ghosts = { GhostTake { trackIndex, {} } };
    if (!audiodev::startSingleTrackTake(paDeviceIndex, channelCount, rate(), startSeconds, trackIndex, nullptr))
        return false;
    m_peaksTimer->start();
    emit recordingStarted(trackIndex, startSeconds);
    return true;
}

bool RecorderController::startTake(int paDeviceIndex, const QList<RecordTakeTrack>& tracks, double startSeconds,
                                   const QList<float>& inputPeaks, QString* error)
{
    if (isActive() || tracks.isEmpty())
        return false;
    // A single row takes the simpler route: its input choice is stored first, then the start is
    // made with a channel count of 0. inputPeaks is not used here.
    if (tracks.size() == 1) {
        audiodev::setSingleTrackChoice(tracks.first().inputChoice);
        return startRecording(paDeviceIndex, 0, startSeconds, tracks.first().track);
    }
    std::vector<audiodev::TakeTrack> rows;
    m_ghosts.clear();
    // Rows and ghosts are filled in the same order, so index i means the same row in the recorder
    // and in m_ghosts.
    for (const RecordTakeTrack& t : tracks) {
        rows.push_back({ t.track, t.inputChoice });
        m_ghosts.append(GhostTake { t.track, {} });
    }
    std::vector<float> peaks(inputPeaks.begin(), inputPeaks.end());
    std::string message;
    if (!audiodev::startRecordingTake(paDeviceIndex, rows, rate(), startSeconds, peaks.empty() ? nullptr : peaks.data(),
                                      &message)) {
        m_ghosts.clear();
        if (error)
            *error = QString::fromStdString(message);
        return false;
    }
    m_peaksTimer->start();
    emit recordingStarted(tracks.first().track, startSeconds);
    return true;
}

bool RecorderController::takeRoute(int track, int* firstInput, int* inputCount) const
{
    // The outputs are written only on success, and either pointer may be null.
    int first = 0, count = 0;
    if (!audiodev::takeTrackInput(track, &first, &count))
        return false;
    if (firstInput)
        *firstInput = first;
    if (inputCount)
        *inputCount = count;
    return true;
}

void RecorderController::stopRecording()
{
    if (!isActive())
        return;
    // The ghosts stay after the stop; deliver removes them once the take's last file has landed.
    m_peaksTimer->stop();
    audiodev::stopRecordingTake();
    emit recordingStopped();
}

void RecorderController::pollLivePeaks()
{
    if (m_ghosts.isEmpty())
        return;
    bool any = false;
    float buffer[256];
    for (int i = 0; i < m_ghosts.size(); ++i) {
        // Drains the row in blocks of 256. With 600 peaks waiting, the calls give 256, 256 and 88,
        // and the short block ends the loop; with exactly 512, a third call returning 0 ends it.
        for (;;) {
            const int got = audiodev::takeLivePeaks(i, buffer, 256);
            if (got <= 0)
                break;
            any = true;
            m_ghosts[i].peaks.append(QList<float>(buffer, buffer + got));
            if (got != 256)
                break;
        }
    }
    if (any)
        emit ghostPeaksUpdated();
}

bool RecorderController::saveProjectResources(const QString& projectFolder)
{
    return audiodev::copyTakesToFolder(projectFolder.toUtf8().toStdString());
}

void RecorderController::takeFinished(const std::string& path, const audiodev::TakeResult& result,
                                      const std::vector<float>& overview)
{
    RecordedClipInfo clip = recordedClipInfo(path, result, overview);
    // The record is moved into the closure because the references belong to the calling thread.
    // With this object as context, Qt drops the call if the object is destroyed first.
    QMetaObject::invokeMethod(this, [this, clip = std::move(clip)] { deliver(clip); }, Qt::QueuedConnection);
}

void RecorderController::takeCopied(const std::string& oldPath, const std::string& newPath)
{
    const QString from = QString::fromUtf8(oldPath.data(), qsizetype(oldPath.size()));
    const QString to = QString::fromUtf8(newPath.data(), qsizetype(newPath.size()));
    QMetaObject::invokeMethod(this, [this, from, to] { emit clipRelocated(from, to); }, Qt::QueuedConnection);
}

void RecorderController::deliver(const RecordedClipInfo& clip)
{
    // Positions count from 0, so the last file of a group of 3 has index 2. While a newer take
    // runs, the ghosts belong to that take and are left alone.
    if (!isActive() && clip.indexInGroup == clip.groupSize - 1) {
        m_ghosts.clear();
        emit ghostPeaksUpdated();
    }
    emit clipReady(clip);
}
