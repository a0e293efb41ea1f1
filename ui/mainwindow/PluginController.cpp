/*
 * Holds saved plug-in states until their instances are ready, and records caught plug-in faults as
 * crash suspects. A timer started by the constructor makes a pass over the queue every 100 ms and
 * then emits the overlay tick, whether or not anything is waiting.
 */
#include "ui/mainwindow/PluginController.h"

#include "engine/instances/PluginInstances.h"
#include "plugins/PluginStateEntries.h"
#include "plugins/load/CrashKeys.h"
#include "services/crash/Blackbox.h"
#include "services/crash/CrashReports.h"

#include <QDateTime>
#include <QFileInfo>

void recordCaughtPluginFault(const QString& path, const QString& operation, const QString& displayName)
{
    CrashGuard::Suspect s;
    s.module = QFileInfo(path).fileName();
    s.name = displayName;
    s.format = crash::pluginFormat(path, QString(), QString());
    s.operation = operation;
    s.kind = QStringLiteral("caught");
    s.time = QDateTime::currentMSecsSinceEpoch();
    CrashGuard::addSuspect(s);
    blackbox::noteText(QStringLiteral("crash guard: caught %1").arg(s.module).toStdString());
}

PluginController::PluginController(QObject* parent)
    : QObject(parent)
{
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        applyPendingStates();
        emit projectLoadOverlayTick();
    });
    m_timer.start();
}

// Ids of zero or below and empty states are dropped. Two states for one id both stay queued and
// are applied in the order they came.
void PluginController::queuePendingState(std::int32_t id, const QByteArray& state, qint64 deadlineMs)
{
    if (id <= 0 || state.isEmpty())
        return;
    m_pending.append({id, state, deadlineMs});
}

void PluginController::applyPendingStates()
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // The index advances only past an entry that stays, because removal slides the next one into
    // its place.
    for (qsizetype i = 0; i < m_pending.size();) {
        const Pending& p = m_pending[i];
        const bool ready = instanceReady ? instanceReady(p.id) : engine::pluginExists(p.id);
        // Readiness is tested before the deadline, so an instance that is ready late still gets
        // its state if no earlier pass dropped it.
        if (ready) {
            if (applyState)
                applyState(p.id, p.state);
            else
                engine::applyPluginState(p.id, reinterpret_cast<const std::uint8_t*>(p.state.constData()),
                                         std::int32_t(p.state.size()));
            m_pending.removeAt(i);
        } else if (now > p.deadlineMs) {
            m_pending.removeAt(i);
        } else {
            ++i;
        }
    }
}
