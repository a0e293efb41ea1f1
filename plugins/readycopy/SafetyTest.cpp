/*
 * Picks the plug-ins that still need a test and runs one test in a child process, turning its
 * progress file and exit into a single result. launch prepares a private folder, a hidden display
 * and the environment, then starts the child and a 500 ms timer. onTick watches for stalled phases
 * and onFinished judges an ended child; both go through finish, which stops the child, cleans up
 * and posts the completion. cancel does the same clean-up but reports nothing. Signal handlers
 * hold weak pointers, so the caller must keep the pointer from start for the test to go on.
 */
#include "plugins/readycopy/SafetyTest.h"

#include "platform/PrivateDisplay.h"
#include "platform/PrivateFolder.h"
#include "plugins/readycopy/ReadyCopyRecords.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace readysafety {

namespace {

QString& programOverride()
{
    static QString p;
    return p;
}

std::function<std::int64_t()>& clockOverride()
{
    static std::function<std::int64_t()> f;
    return f;
}

// Runs f from the event loop instead of in place, so start has returned its pointer before a
// completion can arrive. The context object cancels the call if it is destroyed first. With
// neither an owner nor an application, f is dropped.
void post(QObject* owner, std::function<void()> f)
{
    QObject* context = owner ? owner : QCoreApplication::instance();
    if (context)
        QTimer::singleShot(0, context, std::move(f));
}

// The process id keeps two running instances apart, but runners in one process share the folder.
// launch empties it, so a second runner must not start while the first is still working. Empty
// when there is no private runtime folder.
QString workFolderPath()
{
    const std::string base = platform::privateRuntimeFolder();
    if (base.empty())
        return QString();
    return QString::fromStdString(base) + QStringLiteral("/morvellan-ready-safety-%1").arg(qint64(getpid()));
}

} // namespace

bool isTestPhase(const QString& phase)
{
    return phase == QLatin1String("build") || phase == QLatin1String("open") || phase == QLatin1String("window") ||
           phase == QLatin1String("close");
}

std::int64_t timeoutFor(const QString& path)
{
    // A recorded load of 40,000 ms gives 190,000 ms. Records of 22,500 ms or less end at the
    // 120,000 ms floor.
    return std::max<std::int64_t>(120000, 4 * readycopy::slowLoadMs(path) + 30000);
}

QStringList pendingTests()
{
    // Merge the spellings first, so the lists and the map read below hold the merged entries.
    readycopy::normalizeSettings();
    QSettings settings;
    const QStringList removed = settings.value(QStringLiteral("plugins/readyRemoved")).toStringList();
    const QStringList excluded = settings.value(QStringLiteral("plugins/readyExcluded")).toStringList();
    QStringList out;
    // Sees out by reference, so a plug-in already taken from an earlier list fails here. A verdict
    // of either kind, passed or failed, ends the need for a test, and built-in slow loaders are
    // left out. The existence check also accepts a VST3 bundle that is a folder.
    auto qualifies = [&](const QString& p) {
        return !readycopy::listHasPath(out, p) && !readycopy::listHasPath(removed, p) &&
               !readycopy::findSlowLoadEntry(p) && readycopy::safetyVerdict(p) == 0 && QFileInfo::exists(p) &&
               QFileInfo(p).suffix().compare(QStringLiteral("vst3"), Qt::CaseInsensitive) == 0;
    };
    for (const QString& p : settings.value(QStringLiteral("plugins/readyAlways")).toStringList()) {
        if (qualifies(p))
            out << p;
    }
    // The excluded list holds back pinned and recent plug-ins, but not the always-ready ones
    // above.
    for (const QString& p : settings.value(QStringLiteral("plugins/readyPinned")).toStringList()) {
        if (!readycopy::listHasPath(excluded, p) && qualifies(p))
            out << p;
    }
    const QVariantMap slow = settings.value(QStringLiteral("plugins/slowLoads")).toMap();
    // Fourteen days in ms. The map's values are the times of the recorded loads; one that is not a
    // number reads as 0 and drops out as too old.
    const qint64 since = QDateTime::currentMSecsSinceEpoch() - 1209600000ll;
    std::vector<std::pair<qint64, QString>> recent;
    for (auto it = slow.constBegin(); it != slow.constEnd(); ++it) {
        const qint64 when = it.value().toLongLong();
        if (when < since || readycopy::listHasPath(excluded, it.key()))
            continue;
        // Only these candidates must fit the memory budget; the two lists above are taken without
        // asking.
        if (qualifies(it.key()) && readycopy::fitsRamBudget(it.key()))
            recent.emplace_back(when, it.key());
    }
    // Newest first, with equal times staying in the map's key order.
    std::stable_sort(recent.begin(), recent.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& r : recent) {
        // Nothing was added to out while recent was being filled, so two keys naming one plug-in
        // can both be in it. This second look keeps the newer one.
        if (!readycopy::listHasPath(out, r.second))
            out << r.second;
    }
    return out;
}

void Runner::setProgramForTests(const QString& program)
{
    programOverride() = program;
}

void Runner::setClockForTests(std::function<std::int64_t()> nowMs)
{
    clockOverride() = std::move(nowMs);
}

std::int64_t Runner::now() const
{
    if (clockOverride())
        return clockOverride()();
    // A steady clock, so setting the system time neither stretches nor cuts a limit.
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::shared_ptr<Runner> Runner::start(QObject* owner, const QString& pluginPath, std::int64_t timeoutMs,
                                      Completion completion)
{
    // The constructor is private, which rules out make_shared. launch has to wait until the shared
    // pointer owns the object, because weak_from_this is empty before that.
    std::shared_ptr<Runner> r(new Runner());
    r->m_owner = owner;
    r->m_pluginPath = pluginPath;
    r->m_timeoutMs = timeoutMs;
    r->m_completion = std::move(completion);
    r->launch();
    return r;
}

// finish and cancel leave both pointers null, so this acts on a runner dropped in mid-run. The
// child is killed, which can block for up to 5 s, and no completion is called.
Runner::~Runner()
{
    if (m_timer) {
        m_timer->stop();
        m_timer->deleteLater();
    }
    if (m_process) {
        m_process->disconnect();
        if (m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
        m_process->deleteLater();
    }
}

QString Runner::displayName() const
{
    return m_display && m_display->isRunning() ? QString::fromStdString(m_display->name()) : QString();
}

void Runner::launch()
{
    // A fresh folder of our own inside the per-user private folder.
    m_workFolder = workFolderPath();
    if (!m_workFolder.isEmpty()) {
        // A folder left by an earlier run could hold an old result.json, which onTick would read
        // as this child's progress.
        QDir(m_workFolder).removeRecursively();
        if (!platform::ensurePrivateFolder(m_workFolder.toStdString()))
            m_workFolder.clear();
    }
    m_resultPath = m_workFolder.isEmpty() ? QString() : m_workFolder + QStringLiteral("/result.json");

    std::weak_ptr<Runner> weak = weak_from_this();
    // For failures before the child exists. The completion is posted, and skipped if the caller
    // has let go of the runner by then. These results leave answered false, since they say nothing
    // about the plug-in.
    auto deliver = [this, weak](Result result) {
        Completion completion = m_completion;
        post(m_owner, [weak, completion, result] {
            if (auto self = weak.lock(); self && completion)
                completion(result);
        });
    };
    if (m_workFolder.isEmpty()) {
        m_finished = true;
        deliver({false, false, QString(), QStringLiteral("did not start")});
        return;
    }
    m_display = std::make_unique<platform::PrivateDisplay>();
    if (!m_display->start()) {
        m_display.reset();
        m_finished = true;
        if (!qEnvironmentVariableIsSet("MORVELLAN_READY_SAFETY_KEEP"))
            QDir(m_workFolder).removeRecursively();
        deliver({false, false, QString(), QStringLiteral("no hidden desktop")});
        return;
    }

    // The child starts from this process's environment. The paths set here lie in the work folder,
    // so they go when it is removed.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MORVELLAN_CRASHLOG"), QStringLiteral("0"));
    env.insert(QStringLiteral("MORVELLAN_CRASH_DIR"), m_workFolder + QStringLiteral("/crash"));
    env.insert(QStringLiteral("MORVELLAN_SETTINGS_DIR"), m_workFolder + QStringLiteral("/settings"));
    env.insert(QStringLiteral("MORVELLAN_DEV_RECOVERY_DIR"), m_workFolder + QStringLiteral("/recovery"));
    env.insert(QStringLiteral("MORVELLAN_READY_COPIES"), QStringLiteral("off"));
    env.insert(QStringLiteral("MORVELLAN_VSYNC_TICK"), QStringLiteral("0"));
    env.insert(QStringLiteral("MORVELLAN_LOAD_TIMING"), m_workFolder + QStringLiteral("/load_timing.txt"));
    // These would otherwise be inherited from a developer's session and reach the child.
    env.remove(QStringLiteral("MORVELLAN_DEV_OPEN_PROJECT"));
    env.remove(QStringLiteral("MORVELLAN_DEV_ADD_PLUGIN"));
    env.remove(QStringLiteral("MORVELLAN_DEV_QUIT_AFTER_MS"));
    // Replaces the inherited display, so the child's X windows open on the private one and not on
    // the user's desktop.
    env.insert(QStringLiteral("DISPLAY"), displayName());

    QObject* parent = m_owner ? m_owner.data() : QCoreApplication::instance();
    m_process = new QProcess(parent);
    m_process->setProcessEnvironment(env);
    m_process->setWorkingDirectory(m_workFolder);
    m_process->setProgram(programOverride().isEmpty() ? QCoreApplication::applicationFilePath() : programOverride());
    m_process->setArguments({QStringLiteral("--ready-copy-safety"), m_pluginPath, m_resultPath,
                             QStringLiteral("--deviceless-rate"), QStringLiteral("44100"),
                             QStringLiteral("--parent-pid"), QString::number(qint64(getpid()))});
    // Below-normal priority.
    m_process->setChildProcessModifier([] { (void)!nice(10); });
    // Follows the shell's convention: a child ended by signal 11 is reported as exit code 139.
    QObject::connect(m_process, &QProcess::finished, m_process, [weak](int code, QProcess::ExitStatus status) {
        if (auto self = weak.lock())
            self->onFinished(status == QProcess::CrashExit ? 128 + code : code);
    });
    QObject::connect(m_process, &QProcess::errorOccurred, m_process, [weak](QProcess::ProcessError e) {
        if (auto self = weak.lock())
            self->onError(e);
    });
    // Both clocks start before the process does, so the child's start-up time counts towards its
    // first limit.
    m_totalStart = now();
    m_phaseStart = m_totalStart;
    m_timer = new QTimer(parent);
    m_timer->setInterval(500);
    QObject::connect(m_timer, &QTimer::timeout, m_timer, [weak] {
        if (auto self = weak.lock())
            self->onTick();
    });
    m_timer->start();
    m_process->start(QIODevice::ReadWrite);
}

// A missing, unreadable or malformed file gives an empty object. The callers then see an empty
// phase and done as false, the same as for a child that has not written yet.
QJsonObject Runner::readResult() const
{
    QFile f(m_resultPath);
    if (m_resultPath.isEmpty() || !f.open(QIODevice::ReadOnly))
        return QJsonObject();
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    return doc.isObject() ? doc.object() : QJsonObject();
}

void Runner::onTick()
{
    if (m_finished || m_cancelled)
        return;
    const QString phase = readResult().value(QStringLiteral("phase")).toString();
    // Only a change of name restarts the phase clock; writing the same phase again does not buy
    // more time.
    if (phase != m_lastPhase) {
        m_lastPhase = phase;
        m_phaseStart = now();
    }
    const std::int64_t t = now();
    const std::int64_t phaseMs = t - m_phaseStart;
    // The build gets the caller's limit, start-up 90 s and each other phase 30 s. If "window"
    // appeared at 40,000 ms, a tick at 70,500 ms finds 30,500 ms and reports no progress for 30 s.
    // Whatever the phase, the whole run ends after 900 s.
    const std::int64_t allowed = phase == QLatin1String("build")                      ? m_timeoutMs
                                 : (phase.isEmpty() || phase == QLatin1String("start")) ? 90000
                                                                                        : 30000;
    if (phaseMs > allowed || t - m_totalStart > 900000) {
        // A stall counts as an answer only while the plug-in is being exercised. One during
        // start-up leaves the plug-in unjudged.
        finish({isTestPhase(phase), false, phase.isEmpty() ? QStringLiteral("start") : phase,
                QStringLiteral("no progress for %1 s").arg(phaseMs / 1000)});
    }
}

void Runner::onFinished(int exitCode)
{
    const QJsonObject o = readResult();
    const QString phase = o.value(QStringLiteral("phase")).toString();
    const QString note = o.value(QStringLiteral("note")).toString();
    const bool done = o.value(QStringLiteral("done")).toBool();
    const bool ok = o.value(QStringLiteral("ok")).toBool();
    // A child that said done is taken at its word, though a failure outside the test phases stays
    // unanswered. An exit without done during "open" becomes the failure "crash-open", even with
    // exit code 0. An exit before the test phases blames nothing on the plug-in.
    if (done)
        finish({ok || isTestPhase(phase), ok, phase, note});
    else if (isTestPhase(phase))
        finish({true, false, QStringLiteral("crash-") + phase, QStringLiteral("exit code %1").arg(exitCode)});
    else
        finish({false, false, phase, QStringLiteral("ended before the test began (exit code %1)").arg(exitCode)});
}

void Runner::onError(QProcess::ProcessError error)
{
    // Other errors need no handling here: a crash also emits finished, which onFinished judges.
    if (error == QProcess::FailedToStart)
        finish({false, false, QString(), QStringLiteral("did not start")});
}

// Disconnecting comes before the kill, or the kill would return through onFinished as a crash of
// the plug-in. deleteLater is needed because this can run inside a signal of the same timer or
// process. The null pointers make a second call harmless.
void Runner::stopProcess()
{
    if (m_timer) {
        m_timer->stop();
        m_timer->deleteLater();
        m_timer = nullptr;
    }
    if (m_process) {
        m_process->disconnect();
        if (m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
        m_process->deleteLater();
        m_process = nullptr;
    }
}

// The flag is set first, so a later finish or tick reports nothing. The child goes before its
// display, so it does not lose the X server while still running.
void Runner::cancel()
{
    m_cancelled = true;
    stopProcess();
    if (m_display)
        m_display->stop();
    if (!qEnvironmentVariableIsSet("MORVELLAN_READY_SAFETY_KEEP") && !m_workFolder.isEmpty())
        QDir(m_workFolder).removeRecursively();
}

void Runner::finish(const Result& result)
{
    stopProcess();
    if (m_display)
        m_display->stop();
    if (!qEnvironmentVariableIsSet("MORVELLAN_READY_SAFETY_KEEP") && !m_workFolder.isEmpty())
        QDir(m_workFolder).removeRecursively();
    // Clean-up may run again, but the completion is posted at most once and not after cancel.
    if (m_finished || m_cancelled)
        return;
    m_finished = true;
    if (!m_completion)
        return;
    std::weak_ptr<Runner> weak = weak_from_this();
    Completion completion = m_completion;
    // The lambda owns copies of the completion and the result, so the runner may be released
    // before it runs or from inside it.
    post(m_owner, [weak, completion, result] {
        (void)weak;
        completion(result);
    });
}

} // namespace readysafety
