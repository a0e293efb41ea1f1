// Start-up to the event loop: the real program, offscreen, quitting at once.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

// Each pass launches the program as a child process and times it until it exits. Home, settings,
// config and data paths point into one scratch folder, which keeps the user's own files out of it.
// The five launches share that folder, so later ones find whatever the first left there.
static void BM_StartupToEventLoop(benchmark::State& state)
{
    QTemporaryDir sandbox;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("MORVELLAN_DEV_QUIT_AFTER_MS"), QStringLiteral("1"));
    env.insert(QStringLiteral("MORVELLAN_SETTINGS_DIR"), sandbox.path() + QStringLiteral("/settings"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), sandbox.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), sandbox.path() + QStringLiteral("/data"));
    env.insert(QStringLiteral("HOME"), sandbox.path());
    const QString program = QStringLiteral(MORVELLAN_BIN_DIR "/Morvellan");
    for (auto _ : state) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(program, {});
        // False covers both a failed launch and 30 s without an exit.
        if (!p.waitForFinished(30000) || p.exitCode() != 0) {
            state.SkipWithError("Morvellan did not start and quit cleanly");
            break;
        }
    }
}
BENCHMARK(BM_StartupToEventLoop)->Unit(benchmark::kMillisecond)->Iterations(5);
