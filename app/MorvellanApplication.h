#pragma once

// The program's application object and what main installs around it: the
// guarded event delivery, the native message probe of the performance log,
// the Qt message handler that copies warnings into the blackbox, the
// heartbeat the hang watchdog reads, and the session-end hook.
//
// Everything here runs on the GUI thread; the performance-log counters are
// atomic because the log's writer reads them from its own thread.

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QElapsedTimer>

/** An exception that escapes an event handler or slot is logged and the event
    counts as not handled; the program goes on. */
class MorvellanApplication : public QApplication
{
public:
    MorvellanApplication(int& argc, char** argv);
    ~MorvellanApplication() override;

    bool notify(QObject* receiver, QEvent* event) override;

private:
    int m_deliveryDepth = 0;
    QElapsedTimer m_deliveryTimer;
};

/** Counts native events for the performance log; never consumes one.
    Installed only when the log is on at start. */
class NativeMessageProbe : public QAbstractNativeEventFilter
{
public:
    ~NativeMessageProbe() override;
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    /** Counts one message with number `m` at `nowNs` on the log's clock. */
    static void countMessage(unsigned m, int64_t nowNs);
};

namespace app {

/** Copies warnings, critical and fatal messages (first 150 characters) into
    the blackbox, then passes every message to the previous handler. */
void qtMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message);

/** Installs qtMessageHandler, keeping the previous handler for chaining. */
void installQtMessageHandler();

/** Heartbeat of normal runs: stores the wall clock in the blackbox record. */
void heartbeatTick();

/** Heartbeat of developer runs: leaves the heartbeat field alone. */
void devHeartbeatTick();

/** The system ends the session: note it and mark a regular end. */
void sessionEndHook();

} // namespace app
