#pragma once
// The plug-in controller as a project's plug-in loads use it: the queue of saved
// states waiting for their instance, the class-id and data-missing tables, and
// the tick that drives the project-load overlay. [[ gui_thread ]]

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>

/** Records a fault caught in a guarded plug-in call as a crash-guard suspect
    (kind "caught", no hash), first in the list. */
void recordCaughtPluginFault(const QString& path, const QString& operation, const QString& displayName);

class PluginController : public QObject
{
    Q_OBJECT
public:
    explicit PluginController(QObject* parent = nullptr);

    /** Applies the state once the instance has loaded, until the deadline (ms since 1970). */
    void queuePendingState(std::int32_t id, const QByteArray& state, qint64 deadlineMs);
    int pendingStateCount() const { return int(m_pending.size()); }
    bool hasNoPendingStates() const { return m_pending.isEmpty(); }
    /** One pass over the queue: applies the states whose instance is ready, drops the expired. */
    void applyPendingStates();
    /** The list of active plug-ins comes with the plug-in manager; nothing to refresh yet. */
    void refreshActivePluginsAccordion() {}
    /** The track's plug-in container windows take its new name; they come with the plug-in windows. */
    void renameTrackWindows(int /*track*/, const QString& /*name*/) {}

    QHash<std::int32_t, QString> classIds;     // plug-in id to vst3ClassId
    QHash<std::int32_t, QString> dataMissing;  // plug-in id to its missing data

    /** Tests: what "ready" and "apply" mean (default: the engine's instance and state entries). */
    std::function<bool(std::int32_t)> instanceReady;
    std::function<bool(std::int32_t, const QByteArray&)> applyState;

signals:
    void projectLoadOverlayTick();
    /** Effects that take sound in and let none out. */
    void pluginsSwallowAudio(const QList<std::int32_t>& ids);

private:
    struct Pending
    {
        std::int32_t id = 0;
        QByteArray state;
        qint64 deadlineMs = 0;
    };
    QList<Pending> m_pending;
    QTimer m_timer;
};
