/*
 * Wraps Qt's event delivery, native messages, log messages and heartbeat with crash and
 * performance bookkeeping. Each event passes through notify, which stops exceptions and, while the
 * performance log is on, times the outermost delivery. The native probe counts messages and sums
 * the gaps between them in the same log object. Qt's own messages go to the blackbox and then on
 * to the handler that was installed before.
 */
#include "app/MorvellanApplication.h"

#include "app/AppState.h"
#include "services/crash/Blackbox.h"
#include "services/crash/CrashHandling.h"
#include "services/crash/PerfLog.h"

#include <QDateTime>

#include <exception>

namespace {

constexpr unsigned kXcbExpose = 12;
constexpr unsigned kTimerMessage = 275; // X11 has no timer messages: never counted here

QtMessageHandler g_previousHandler = nullptr;
int g_heartbeatTicks = 0;
int g_devHeartbeatTicks = 0;

const char* messageTypeName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg: return "debug";
    case QtWarningMsg: return "warning";
    case QtCriticalMsg: return "critical";
    case QtFatalMsg: return "fatal";
    case QtInfoMsg: return "info";
    }
    return "unknown";
}

} // namespace

MorvellanApplication::MorvellanApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

MorvellanApplication::~MorvellanApplication() = default;

bool MorvellanApplication::notify(QObject* receiver, QEvent* event)
{
    // An exception skips the decrement below. Without putting this value back, the depth would
    // stay above 0, no later delivery would count as outermost and the timing would stop.
    const int depthOnEntry = m_deliveryDepth;
    try {
        PerfLog& log = perfLog();
        if (!log.enabled.load(std::memory_order_relaxed))
            return QApplication::notify(receiver, event);

        // Only the outermost delivery is timed, because events sent from inside a handler already
        // lie within its time. An outer delivery of 5 ms holding an inner one of 2 ms adds 5 ms
        // and one count.
        const bool outermost = m_deliveryDepth++ == 0;
        if (outermost)
            m_deliveryTimer.start();
        const bool result = QApplication::notify(receiver, event);
        --m_deliveryDepth;
        if (outermost) {
            const qint64 ns = m_deliveryTimer.nsecsElapsed();
            // The log can be switched off while the event is being handled; that delivery is then
            // left out.
            if (log.enabled.load(std::memory_order_relaxed)) {
                log.deliveryNs.fetch_add(static_cast<uint64_t>(ns), std::memory_order_relaxed);
                log.deliveryCount.fetch_add(1, std::memory_order_relaxed);
            }
        }
        return result;
    } catch (const std::exception& e) {
        m_deliveryDepth = depthOnEntry;
        logEventDeliveryException(receiver, event, e.what());
    } catch (...) {
        m_deliveryDepth = depthOnEntry;
        logEventDeliveryException(receiver, event, "an exception that is not a std::exception");
    }
    return false;
}

NativeMessageProbe::~NativeMessageProbe() = default;

bool NativeMessageProbe::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (!message || eventType != "xcb_generic_event_t")
        return false;
    if (!perfLog().enabled.load(std::memory_order_relaxed))
        return false;
    // The first byte of an xcb event is its response type; the top bit marks
    // events sent by another client.
    const unsigned m = *static_cast<const uint8_t*>(message) & 0x7f;
    countMessage(m, perfLog().nowNs());
    return false;
}

void NativeMessageProbe::countMessage(unsigned m, int64_t nowNs)
{
    PerfLog& log = perfLog();
    log.messageCount.fetch_add(1, std::memory_order_relaxed);
    // The caller has masked the top bit, so an expose event sent by another client, 0x8C, also
    // arrives here as 12.
    if (m == kXcbExpose)
        log.paintMessageCount.fetch_add(1, std::memory_order_relaxed);
    if (m == kTimerMessage)
        log.timerMessageCount.fetch_add(1, std::memory_order_relaxed);

    const int64_t last = log.lastMessageNs.load(std::memory_order_relaxed);
    // A negative time means that no message has been seen yet, so the first one has no gap to add.
    if (last >= 0) {
        const int64_t gap = nowNs - last;
        // Gaps of 200 ms or more are left out of the sums, as are zero and backward steps.
        // Messages at 1,000,000 ns and 5,000,000 ns add 4,000,000.
        if (gap >= 1 && gap <= 199'999'999) {
            // The gap belongs to the message that opened it, not to m. That is why the flag is
            // read here, before it is overwritten below.
            auto& sum = log.lastWasTimer.load(std::memory_order_relaxed) ? log.gapAfterTimerNs : log.gapAfterOtherNs;
            sum.fetch_add(static_cast<uint64_t>(gap), std::memory_order_relaxed);
        }
    }
    log.lastMessageNs.store(nowNs, std::memory_order_relaxed);
    log.lastWasTimer.store(m == kTimerMessage, std::memory_order_relaxed);
}

namespace app {

void qtMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) {
        // The cut is made in UTF-16 units before the conversion, so the UTF-8 text can be longer
        // than 150 bytes. The named array keeps the pointer valid during the call to note.
        const QByteArray text = message.left(150).toUtf8();
        blackbox::note("qt %s: %s", messageTypeName(type), text.constData());
    }
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

void installQtMessageHandler()
{
    QtMessageHandler previous = qInstallMessageHandler(qtMessageHandler);
    // On a second installation Qt returns this same handler as the previous one. Storing it would
    // make the handler call itself without end.
    if (previous != qtMessageHandler)
        g_previousHandler = previous;
}

void heartbeatTick()
{
    blackbox::heartbeat();
    // The crash filter is put back on every 20th tick only, while the heartbeat is written on
    // each.
    if (++g_heartbeatTicks % 20 == 0)
        reassertCrashFilter();
}

void devHeartbeatTick()
{
    if (++g_devHeartbeatTicks % 20 == 0)
        reassertCrashFilter();
}

void sessionEndHook()
{
    markQuit();
    crash::onSessionEnd();
}

} // namespace app
