// A session killed with SIGKILL after edits and an autosave: this program
// runs itself again as the session (same home folder, a window with an
// imported tone moved by mouse, a fader pulled, ZamComp on the track with a
// turned control), waits for the autosave and is killed; started again, the
// start screen offers the session in the recovery dialog, and Recover brings
// back what was there, plug-ins included.
// The host headers come before any Qt header (Qt defines "slots").
#include "plugins/oopvst2/Vst2OopProcess.h"
#include "plugins/vst3/InProcHost.h"
#include "support/PluginBackendsShutdown.h"

#include "JourneyRig.h"

#include "engine/EngineSettings.h"
#include "engine/Vst3EngineHooks.h"
#include "engine/devices/DeviceState.h"
#include "engine/transport/TransportControl.h"
#include "engine/graph/PluginBackend.h"
#include "engine/instances/PluginInstances.h"
#include "model/locations/RecoveryFolder.h"
#include "plugins/PluginStateEntries.h"
#include "plugins/router/BackendRouter.h"
#include "plugins/scan/PluginCatalogue.h"
#include "ui/mixer/MixerStrip.h"
#include "ui/mixer/MixerView.h"
#include "ui/mixer/StripControls.h"
#include "ui/topbar/HoverButton.h"
#include "ui/startscreen/CrashOffer.h"
#include "ui/startscreen/RecoveryDialog.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QTimer>

#include <iostream>

namespace {

using namespace journey;

constexpr const char* kZamComp = "/usr/lib/vst3/ZamComp.vst3";
constexpr const char* kSessionVariable = "MORVELLAN_JOURNEY_SESSION"; // the folder the two halves share
constexpr const char* kHomeVariable = "MORVELLAN_JOURNEY_HOME";       // the first run's sandbox

/** Takes the home, data and settings folders of the first run, as the same user starting again. */
void useHomeOf(const QString& sandbox)
{
    const std::pair<const char*, const char*> vars[] = {
        { "HOME", "/home" },           { "XDG_CONFIG_HOME", "/config" }, { "XDG_DATA_HOME", "/data" },
        { "XDG_CACHE_HOME", "/cache" }, { "MORVELLAN_SETTINGS_DIR", "/settings" },
    };
    for (const auto& [name, sub] : vars)
        qputenv(name, (sandbox + QLatin1String(sub)).toLocal8Bit());
}

/** The snapshots written under the recovery folder. */
QStringList snapshots()
{
    QStringList out;
    QDirIterator it(recoveryFolder(), { QStringLiteral("snapshot.morvellan") }, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out << it.next();
    return out;
}

void startEngine()
{
    engine::setSampleRate(kRate);
    morvellan::plugins::InHousePluginHost::instance().setSampleRate(kRate);
    morvellan::plugins::registerPluginBackends();
    audiodev::startRenderOnly(kRate, 512);
}

/** Runs quiet blocks through an instance so that its processor takes an edit. */
void runBlocks(std::int32_t id)
{
    constexpr int kFrames = 256;
    std::vector<float> l(kFrames, 0.01f), r(kFrames, 0.01f), ol(kFrames), orr(kFrames);
    const float* in[2] = { l.data(), r.data() };
    float* out[2] = { ol.data(), orr.data() };
    const engine::PluginBackend* b = engine::backendFor(id);
    for (int i = 0; b && b->process && i < 8; ++i) {
        b->process(b->user, id, in, out, kFrames, i == 0, nullptr, nullptr);
        engine::countProcessedBlock();
    }
}

/** Answers every recovery dialog that opens until it goes away: `answer` gets the dialog. */
struct RecoveryWatch {
    std::shared_ptr<bool> on = std::make_shared<bool>(true);
    std::shared_ptr<int> seen = std::make_shared<int>(0);

    explicit RecoveryWatch(std::function<void(recovery::RecoveryDialog&)> answer) { poll(on, seen, std::move(answer)); }
    ~RecoveryWatch() { *on = false; }

    static void poll(std::shared_ptr<bool> on, std::shared_ptr<int> seen, std::function<void(recovery::RecoveryDialog&)> answer)
    {
        QTimer::singleShot(20, qApp, [on, seen, answer] {
            if (!*on)
                return;
            if (auto* dialog = dynamic_cast<recovery::RecoveryDialog*>(QApplication::activeModalWidget());
                dialog && dialog->isVisible()) {
                ++*seen;
                answer(*dialog);
            }
            poll(on, seen, answer);
        });
    }
};

} // namespace

// The killed session: runs only when started by the journey below, until it is killed.
TEST(RecoveryJourney, KilledSession)
{
    const QString dir = qEnvironmentVariable(kSessionVariable);
    if (dir.isEmpty())
        GTEST_SKIP() << "runs as the session that AKilledSessionIsOfferedAndRecoveredWithItsPlugins kills";
    useHomeOf(qEnvironmentVariable(kHomeVariable));
    startEngine();
    Answers answers;
    answers.imports = { dir + QStringLiteral("/take.wav") };
    ASSERT_TRUE(soxTone(answers.imports[0], 1.5, { "sine", "330", "gain", "-12" }));
    MainWindow w;
    answer(w, &answers);
    w.autosaveIntervalSeconds = 15; // the shortest interval the preferences offer
    showWindow(w, 4);

    // The take imported, dragged onto track 1 and moved half a second later by mouse.
    ASSERT_TRUE(runMenuEntry(w, QStringLiteral("Audio File...")));
    ASSERT_TRUE(loadrig::waitForLoads(w));
    ASSERT_TRUE(dragCardToTimeline(w, answers.imports[0], 0, 0.5));
    ASSERT_TRUE(loadrig::waitFor([&] { return audioClips(w).size() == 1; }, 15000));
    morvellan::ClipData* clip = audioClips(w).first();
    const double at = clip->timelinePositionSeconds;
    dragOnTimeline(w, timelinePoint(w, at + 0.75, 0, 30), timelinePoint(w, at + 1.25, 0, 30));
    ASSERT_NEAR(clip->timelinePositionSeconds, at + 0.5, 2 * w.timeline->secondsPerPixel());

    // The fader pulled down and ZamComp put on the track with its threshold turned.
    QTest::mouseClick(w.mixerButton, Qt::LeftButton);
    loadrig::settle();
    MixerView* mixer = w.mixerViewWidget;
    ASSERT_TRUE(mixer);
    MixerStrip* strip = nullptr;
    for (MixerStrip* s : mixer->stripWidgets())
        if (s && s->channelIndex() == 0)
            strip = s;
    ASSERT_TRUE(strip);
    MixerFader* fader = strip->faderWidget;
    const QPoint from(fader->width() / 2, fader->height() / 2);
    QTest::mousePress(fader, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 6; ++i)
        QTest::mouseMove(fader, from + QPoint(0, 8 * i));
    QTest::mouseRelease(fader, Qt::LeftButton, {}, from + QPoint(0, 48));
    ASSERT_LT(mixer->stripFor(0)->gain, 0.95f);
    PluginDescriptor zam;
    zam.name = QStringLiteral("ZamComp");
    zam.path = QString::fromUtf8(kZamComp);
    const int comp = mixer->addInsert(0, zam);
    ASSERT_GT(comp, 0);
    std::optional<MainWindow::PluginParameter> threshold;
    ASSERT_TRUE(loadrig::waitFor([&] {
        for (const MainWindow::PluginParameter& p : w.pluginParameterList(comp))
            if (p.name.contains(QStringLiteral("Threshold"), Qt::CaseInsensitive))
                threshold = p;
        return threshold.has_value();
    }, 20000));
    // As the plug-in's own knob sets it.
    ASSERT_TRUE(engine::setPluginParamNormalized(comp, std::int32_t(threshold->id), 0.3));
    runBlocks(comp);

    // The autosave comes round on its own.
    ASSERT_TRUE(loadrig::waitFor([] { return !snapshots().isEmpty(); }, 40000)) << "no autosave";
    ASSERT_TRUE(loadrig::waitFor([&] { return !w.sessionRecord || !w.sessionRecord->guard()
                                             || !w.sessionRecord->guard()->busy.load(); }, 10000));
    QFile expected(dir + QStringLiteral("/expected.txt"));
    ASSERT_TRUE(expected.open(QIODevice::WriteOnly));
    expected.write(described(w.buildProjectState(), 4).toUtf8());
    expected.close();
    std::cout << "autosaved" << std::endl;
    for (;;)
        loadrig::settle();
}

TEST(RecoveryJourney, AKilledSessionIsOfferedAndRecoveredWithItsPlugins)
{
    if (!QFileInfo::exists(kZamComp))
        GTEST_SKIP() << "zam-plugins missing";
    QTemporaryDir dir;
    QProcess session;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kSessionVariable), dir.path());
    env.insert(QString::fromLatin1(kHomeVariable), QString::fromStdString(testsupport::sandboxDir()));
    session.setProcessEnvironment(env);
    session.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    session.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--gtest_filter=RecoveryJourney.KilledSession") });
    ASSERT_TRUE(session.waitForStarted(30000));
    QElapsedTimer clock;
    clock.start();
    QByteArray said;
    while (!said.contains("autosaved")) {
        ASSERT_EQ(session.state(), QProcess::Running) << said.toStdString();
        ASSERT_LT(clock.elapsed(), 90000) << said.toStdString();
        session.waitForReadyRead(100);
        said += session.readAllStandardOutput();
    }
    session.kill(); // SIGKILL
    ASSERT_TRUE(session.waitForFinished(30000));
    QFile file(dir.filePath(QStringLiteral("expected.txt")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString expected = QString::fromUtf8(file.readAll());
    ASSERT_TRUE(expected.contains(QStringLiteral("ZamComp"))) << expected.toStdString();

    // Started again: the start screen's recovery dialog offers the session; Recover is clicked.
    startEngine();
    crashreports::offerHooks() = {};
    crashreports::offerHooks().uploadConfigured = [] { return true; };
    crashreports::offerHooks().installedCopy = [] { return true; };
    crashreports::offerHooks().pending = [] { return QList<crashreports::Pending>(); };
    StartupFlowController::recoveryStep() = {};
    Answers answers;
    answers.songName = QStringLiteral("Recovered Song");
    const auto factory = [&] {
        auto* made = new MainWindow();
        answer(*made, &answers);
        return made;
    };
    QString saved;
    {
        int offered = 0;
        RecoveryWatch recover([&](recovery::RecoveryDialog& dialog) {
            offered = int(dialog.candidates.size());
            shoot(dialog, QStringLiteral("recovery-offer"));
            QTest::mouseClick(dialog.recoverButton, Qt::LeftButton);
        });
        StartScreen start(factory);
        start.flow->presentCentred();
        ASSERT_TRUE(loadrig::waitFor([&] { return start.flow->mainWindow && start.flow->mainWindow->isVisible(); },
                                     30000))
            << "the recovered session opens";
        EXPECT_EQ(*recover.seen, 1);
        EXPECT_EQ(offered, 1) << "the dialog offers the killed session";
        MainWindow& w = *start.flow->mainWindow;
        ASSERT_TRUE(loadrig::waitForLoads(w));
        ASSERT_TRUE(loadrig::waitFor([&] { return !w.projectPluginsLoading(); }, 30000)) << "the plug-ins load";
        loadrig::settle();
        shoot(w, QStringLiteral("recovery-restored"));
        EXPECT_EQ(described(w.buildProjectState(), 4).toStdString(), expected.toStdString());

        // Kept with Save As and the window closed.
        ASSERT_TRUE(runMenuEntry(w, QStringLiteral("Save As")));
        saved = w.currentProjectPath;
        ASSERT_FALSE(saved.isEmpty()) << answers.boxes.join(u'\n').toStdString();
        w.close();
        loadrig::settle();
    }

    // The next start offers nothing more to recover; the recent list opens the saved song.
    RecoveryWatch none([](recovery::RecoveryDialog& dialog) { QTest::mouseClick(dialog.notNowButton, Qt::LeftButton); });
    {
        StartScreen start(factory);
        ASSERT_TRUE(start.present());
        MainWindow* again = start.openFromRecent(saved);
        ASSERT_TRUE(again) << answers.boxes.join(u'\n').toStdString();
        ASSERT_TRUE(loadrig::waitForLoads(*again));
        ASSERT_TRUE(loadrig::waitFor([&] { return !again->projectPluginsLoading(); }, 30000)) << "the plug-ins load";
        loadrig::settle();
        shoot(*again, QStringLiteral("recovery-reopened"));
        EXPECT_EQ(described(again->buildProjectState(), 4).toStdString(), expected.toStdString());
    }
    EXPECT_EQ(*none.seen, 0) << "the recovered session is not offered again";
    EXPECT_TRUE(answers.boxes.isEmpty()) << answers.boxes.join(u'\n').toStdString();
    crashreports::offerHooks() = {};
    testsupport::shutdownPluginBackends();
}
