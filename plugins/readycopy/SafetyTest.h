#pragma once
// The ready-copy safety test: a second instance of the program builds a ready
// copy of the plug-in, opens it from the copy, shows its editor and closes it,
// writing each phase into result.json; the runner watches that file and turns
// what happened into one result. The child runs on a private X display at
// nice 10 with throw-away settings. [[ gui_thread ]]

#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

namespace platform { class PrivateDisplay; }
class QTimer;

namespace readysafety {

struct Result
{
    bool answered = false;
    bool passed = false;
    QString reason;
    QString detail;
};

/** "build", "open", "window" and "close": the plug-in itself is being exercised. */
bool isTestPhase(const QString& phase);

/** Plug-ins that still need a test: always-ready, pinned, then recent slow loaders. */
QStringList pendingTests();

/** The build phase's limit: max(120,000, 4 × recorded load ms + 30,000). */
std::int64_t timeoutFor(const QString& path);

class Runner : public std::enable_shared_from_this<Runner>
{
public:
    using Completion = std::function<void(const Result&)>;

    /** Creates the runner and launches the child. */
    static std::shared_ptr<Runner> start(QObject* owner, const QString& pluginPath, std::int64_t timeoutMs,
                                         Completion completion);
    ~Runner();

    /** Ends the child without a result (the user got busy). */
    void cancel();
    /** Stops the progress timer and ends the child. */
    void stopProcess();

    // The runner's steps, public for the tests that drive them.
    void onTick();
    void onFinished(int exitCode);
    void onError(QProcess::ProcessError error);
    void finish(const Result& result);

    const QString& pluginPath() const { return m_pluginPath; }
    const QString& resultPath() const { return m_resultPath; }
    const QString& workFolder() const { return m_workFolder; }
    std::int64_t timeoutMs() const { return m_timeoutMs; }
    bool finished() const { return m_finished; }
    bool cancelled() const { return m_cancelled; }
    QProcess* process() const { return m_process; }
    /** The child's display (":N"), empty before the launch. */
    QString displayName() const;

    /** Tests: the child program (default: this program) and the clocks' source. */
    static void setProgramForTests(const QString& program);
    static void setClockForTests(std::function<std::int64_t()> nowMs);

private:
    Runner() = default;
    void launch();
    QJsonObject readResult() const;
    std::int64_t now() const;

    QPointer<QObject> m_owner;
    QString m_pluginPath;
    QString m_resultPath;
    QString m_lastPhase;
    QString m_workFolder;
    std::int64_t m_timeoutMs = 0;
    Completion m_completion;
    QProcess* m_process = nullptr;
    QTimer* m_timer = nullptr;
    std::int64_t m_totalStart = 0;
    std::int64_t m_phaseStart = 0;
    bool m_cancelled = false;
    bool m_finished = false;
    std::unique_ptr<platform::PrivateDisplay> m_display;
};

} // namespace readysafety
