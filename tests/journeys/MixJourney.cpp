// Three tones on three tracks mixed: a fader pulled down, a pan knob turned,
// a mute pressed, a send added, an effect rack with ZamComp on one track and
// a parameter of it automated with the automation editor's pencil; saved,
// closed and opened again from the start screen's recent list: the mix reads
// back equal and the song renders the same.
// The host headers come before any Qt header (Qt defines "slots").
#include "plugins/oopvst2/Vst2OopProcess.h"
#include "plugins/vst3/InProcHost.h"
#include "support/PluginBackendsShutdown.h"

#include "JourneyRig.h"

#include "engine/EngineSettings.h"
#include "engine/devices/DeviceState.h"
#include "engine/transport/TransportControl.h"
#include "model/ProjectState.h"
#include "plugins/router/BackendRouter.h"
#include "plugins/scan/PluginCatalogue.h"
#include "ui/editors/automation/AutomationEditor.h"
#include "ui/mixer/MixerStrip.h"
#include "ui/mixer/MixerView.h"
#include "ui/mixer/StripControls.h"
#include "ui/topbar/HoverButton.h"
#include "ui/plugins/controller/PluginControllerHost.h"

#include <QToolButton>
#include <QVariantAnimation>

namespace {

using namespace journey;

constexpr const char* kZamComp = "/usr/lib/vst3/ZamComp.vst3";
constexpr double kSeconds = 2.5;

/** The level of one frequency in a channel of the song (Goertzel), 0..1 of full scale. */
double toneLevel(const Stereo& song, double hz, int channel)
{
    const std::size_t frames = song.size() / 2;
    const double k = 2.0 * std::cos(2.0 * M_PI * hz / kRate);
    double s1 = 0.0, s2 = 0.0;
    for (std::size_t i = 0; i < frames; ++i) {
        const double s = song[2 * i + std::size_t(channel)] + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double power = s1 * s1 + s2 * s2 - k * s1 * s2;
    return frames ? 2.0 * std::sqrt(std::max(0.0, power)) / double(frames) : 0.0;
}

/** The track strip widget of a track in the shown mixer. */
MixerStrip* stripOf(MainWindow& w, int track)
{
    for (MixerStrip* s : w.mixerViewWidget->stripWidgets())
        if (s && s->channelIndex() == track)
            return s;
    return nullptr;
}

/** A vertical drag on a control, from its middle by dy pixels, in small steps. */
void dragControl(QWidget* control, int dy)
{
    const QPoint from(control->width() / 2, control->height() / 2);
    QTest::mousePress(control, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 6; ++i)
        QTest::mouseMove(control, from + QPoint(0, dy * i / 6));
    QTest::mouseRelease(control, Qt::LeftButton, {}, from + QPoint(0, dy));
    loadrig::settle();
}

class MixJourney : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!QFileInfo::exists(kZamComp))
            GTEST_SKIP() << "zam-plugins missing";
        engine::setSampleRate(kRate);
        morvellan::plugins::InHousePluginHost::instance().setSampleRate(kRate);
        morvellan::plugins::registerPluginBackends();
        audiodev::startRenderOnly(kRate, 512);
    }
    void TearDown() override
    {
        if (engine::isOfflineRendering())
            engine::finishOfflineRender();
        testsupport::shutdownPluginBackends();
    }
};

} // namespace

TEST_F(MixJourney, VolumePanMuteASendARackAndDrawnAutomationReopenEqualAndRenderTheSame)
{
    QTemporaryDir sounds;
    const struct {
        const char* name;
        const char* hz;
    } tones[] = { { "low.wav", "220" }, { "mid.wav", "440" }, { "high.wav", "880" } };
    Answers answers;
    answers.songName = QStringLiteral("Mix Song");
    for (const auto& t : tones) {
        answers.imports << sounds.filePath(QString::fromLatin1(t.name));
        ASSERT_TRUE(soxTone(answers.imports.last(), 2.0, { "sine", t.hz, "gain", "-14" }));
    }
    auto w = std::make_unique<MainWindow>();
    answer(*w, &answers);
    showWindow(*w, 4);

    // Each tone onto its own track at 0 s.
    ASSERT_TRUE(runMenuEntry(*w, QStringLiteral("Audio File...")));
    ASSERT_TRUE(loadrig::waitForLoads(*w));
    for (int t = 0; t < 3; ++t) {
        ASSERT_TRUE(dragCardToTimeline(*w, answers.imports[t], t, 0.02)) << t;
        ASSERT_TRUE(loadrig::waitFor([&] { return audioClips(*w).size() == t + 1; }, 15000));
        loadrig::settle();
    }
    for (int t = 0; t < 3; ++t) {
        morvellan::ClipData* c = clipOfFile(*w, QString::fromLatin1(tones[t].name));
        ASSERT_TRUE(c);
        EXPECT_EQ(c->trackIndex, t);
    }
    const Stereo dry = render(kSeconds);
    ASSERT_EQ(dry.size(), std::size_t(2 * kSeconds * kRate)) << "the render ran";

    // The mixer opened from its button.
    ASSERT_TRUE(w->mixerButton);
    QTest::mouseClick(w->mixerButton, Qt::LeftButton);
    loadrig::settle();
    MixerView* mixer = w->mixerViewWidget;
    ASSERT_TRUE(mixer && mixer->isVisible()) << "the mixer shows";
    MixerStrip* low = stripOf(*w, 0);
    MixerStrip* mid = stripOf(*w, 1);
    MixerStrip* high = stripOf(*w, 2);
    ASSERT_TRUE(low && mid && high);

    // Track 1's fader pulled down.
    dragControl(low->faderWidget, low->faderWidget->height() / 5);
    const float lowGain = mixer->stripFor(0)->gain;
    EXPECT_LT(lowGain, 0.9f) << "the fader lowers the gain";
    undoRedo(*w, [&] { EXPECT_FLOAT_EQ(mixer->stripFor(0)->gain, 1.0f) << "fader undone"; },
             [&] { EXPECT_FLOAT_EQ(mixer->stripFor(0)->gain, lowGain) << "fader redone"; });

    // Track 2's pan knob turned.
    dragControl(mid->panWidget, -30);
    const float midPan = mixer->stripFor(1)->pan;
    EXPECT_GT(std::fabs(midPan), 0.2f) << "the knob pans the track";
    undoRedo(*w, [&] { EXPECT_FLOAT_EQ(mixer->stripFor(1)->pan, 0.0f) << "pan undone"; },
             [&] { EXPECT_FLOAT_EQ(mixer->stripFor(1)->pan, midPan) << "pan redone"; });

    // Track 3 muted.
    QTest::mouseClick(high->muteButton, Qt::LeftButton);
    loadrig::settle();
    EXPECT_TRUE(mixer->stripFor(2)->muted);
    undoRedo(*w, [&] { EXPECT_FALSE(mixer->stripFor(2)->muted) << "mute undone"; },
             [&] { EXPECT_TRUE(mixer->stripFor(2)->muted) << "mute redone"; });

    // A send from track 1 to track 2: its strip selected, then Add Send in the inspector.
    QTest::mouseClick(low, Qt::LeftButton, {}, QPoint(low->width() / 2, 12));
    loadrig::settle();
    QToolButton* addSend = nullptr;
    for (QToolButton* b : mixer->findChildren<QToolButton*>())
        if (b->text().contains(QStringLiteral("Add Send")) && b->isVisible())
            addSend = b;
    ASSERT_TRUE(addSend) << "the inspector shows Add Send";
    auto sendPicked = std::make_shared<bool>(false);
    pickFromNextPopup(QStringLiteral("Track 2"), sendPicked);
    QTest::mouseClick(addSend, Qt::LeftButton);
    loadrig::settle();
    ASSERT_TRUE(*sendPicked) << "the send menu offers Track 2";
    ASSERT_EQ(mixer->stripFor(0)->sends.size(), 1);
    EXPECT_EQ(mixer->stripFor(0)->sends[0].dest, 1);
    // A new send marks the song changed and is no undo step.

    // An effect rack on track 2 holding ZamComp, as the insert menu builds it.
    const int rackSlot = mixer->addRack(1, 0, QStringLiteral("Glue"));
    ASSERT_GE(rackSlot, 0);
    PluginDescriptor zam;
    zam.name = QStringLiteral("ZamComp");
    zam.path = QString::fromUtf8(kZamComp);
    mixer->addToRackChain(1, rackSlot, 0, zam);
    std::int32_t comp = 0;
    ASSERT_TRUE(loadrig::waitFor([&] {
        const std::shared_ptr<MixerRack> rack = mixer->rackChainsAt(1, rackSlot);
        if (rack && !rack->chains.isEmpty() && !rack->chains[0].inserts.isEmpty())
            comp = rack->chains[0].inserts[0].pluginId;
        return comp > 0;
    }, 20000)) << "ZamComp loads into the rack";

    // Its make-up gain automated: the parameter's menu, then the pencil in the automation editor.
    const QList<MainWindow::PluginParameter> params = w->pluginParameterList(comp);
    int index = -1;
    for (int i = 0; i < params.size() && index < 0; ++i)
        if (params[i].name.contains(QStringLiteral("Makeup"), Qt::CaseInsensitive))
            index = i;
    ASSERT_GE(index, 0) << "ZamComp has a make-up gain";
    const QString pick = QStringLiteral("Automate \"%1\"").arg(params[index].name);
    bool picked = false;
    w->runMenu = [&](QMenu* menu, const QPoint&) {
        if (QAction* a = menuAction(*menu, pick)) {
            picked = true;
            a->trigger();
        }
    };
    static_cast<PluginControllerHost&>(*w).showParameterAutomationMenu(comp, index, QString(), QPoint(5, 5));
    w->runMenu = {};
    ASSERT_TRUE(picked) << "the menu offers " << pick.toStdString();
    ASSERT_EQ(w->timeline->automationLanes.size(), 1);
    // A double-click on the lane's row in the timeline opens it in the automation editor.
    const int lane = w->timeline->automationLanes.first().laneId;
    loadrig::settle();
    const TimelineRows::Row* laneRow = nullptr;
    for (const TimelineRows::Row& row : std::as_const(w->timeline->trackRows.rows))
        if (row.kind == TimelineRows::LaneRow && row.laneId == lane && !row.hidden)
            laneRow = &row;
    ASSERT_TRUE(laneRow) << "the lane shows in the timeline";
    w->timeline->ensureVisible(QRectF(0.0, laneRow->top, 10.0, laneRow->height));
    loadrig::settle();
    const QPoint onLane = w->timeline->mapFromScene(QPointF(1.0 / w->timeline->secondsPerPixel(), laneRow->top + laneRow->height / 2.0));
    QTest::mouseDClick(w->timeline->viewport(), Qt::LeftButton, {}, onLane);
    // The bottom pane slides open before the editor takes strokes.
    ASSERT_TRUE(loadrig::waitFor([&] {
        return !w->dockAnimation || w->dockAnimation->state() != QAbstractAnimation::Running;
    }, 5000));
    loadrig::settle();
    autoeditor::Panel* editor = w->automationEditor();
    ASSERT_TRUE(editor && editor->isVisible()) << "the editor opens in the bottom pane";
    editor->setView(0.0, kSeconds);
    editor->repaint();
    loadrig::settle();
    for (const autoeditor::HitRegion& r : editor->hitRegions)
        if (r.id == 101) // the Pencil
            QTest::mouseClick(editor, Qt::LeftButton, {}, r.rect.center().toPoint());
    ASSERT_EQ(editor->tool, 1) << "the Pencil is chosen";
    const auto at = [&](double t, double v) { return QPointF(editor->timeToX(t), editor->valueToY(v)).toPoint(); };
    const QList<Automation::Point> before = w->timeline->automationLanes.first().clips.value(0).points;
    QTest::mousePress(editor, Qt::LeftButton, {}, at(0.4, 0.2));
    for (int i = 1; i <= 12; ++i)
        QTest::mouseMove(editor, at(0.4 + 1.4 * i / 12.0, 0.2 + 0.6 * i / 12.0));
    QTest::mouseRelease(editor, Qt::LeftButton, {}, at(1.8, 0.8));
    loadrig::settle();
    const QList<Automation::Point> drawn = w->timeline->automationLanes.first().clips.value(0).points;
    ASSERT_GE(drawn.size(), 2) << "the stroke leaves points";
    EXPECT_NE(drawn, before);
    shoot(*w, QStringLiteral("mix-automation-drawn"));
    undoRedo(*w, [&] { EXPECT_EQ(w->timeline->automationLanes.first().clips.value(0).points, before) << "drawing undone"; },
             [&] { EXPECT_EQ(w->timeline->automationLanes.first().clips.value(0).points, drawn) << "drawing redone"; });

    // What the mix sounds like: the low tone quieter, the middle one off centre, the high one gone.
    const Stereo mixed = render(kSeconds);
    ASSERT_EQ(mixed.size(), dry.size()) << "the render ran";
    EXPECT_LT(toneLevel(mixed, 220, 0) + toneLevel(mixed, 220, 1), 0.95 * (toneLevel(dry, 220, 0) + toneLevel(dry, 220, 1)));
    const double midLeft = toneLevel(mixed, 440, 0), midRight = toneLevel(mixed, 440, 1);
    EXPECT_GT(std::fabs(midLeft - midRight), 0.1 * std::max(midLeft, midRight)) << "panned";
    EXPECT_LT(toneLevel(mixed, 880, 0) + toneLevel(mixed, 880, 1), 0.01 * (toneLevel(dry, 880, 0) + toneLevel(dry, 880, 1)))
        << "muted";
    // The drawn make-up gain rises from 0.2 to 0.8 between 0.4 s and 1.8 s: the compressed track grows louder.
    const auto part = [&](const Stereo& song, double from, double to) {
        return Stereo(song.begin() + std::ptrdiff_t(2 * from * kRate), song.begin() + std::ptrdiff_t(2 * to * kRate));
    };
    const double early = toneLevel(part(mixed, 0.05, 0.35), 440, 0) + toneLevel(part(mixed, 0.05, 0.35), 440, 1);
    const double late = toneLevel(part(mixed, 1.85, 1.95), 440, 0) + toneLevel(part(mixed, 1.85, 1.95), 440, 1);
    EXPECT_GT(late, 2.0 * early) << "the automated make-up gain is heard";
    shoot(*w, QStringLiteral("mix-edited"));
    const QString mix = described(w->buildProjectState(), 3);

    ASSERT_TRUE(runMenuEntry(*w, QStringLiteral("Save As")));
    const QString saved = w->currentProjectPath;
    ASSERT_FALSE(saved.isEmpty()) << answers.boxes.join(u'\n').toStdString();
    closeWindow(w);

    StartScreen start([&] {
        auto* made = new MainWindow();
        answer(*made, &answers);
        return made;
    });
    ASSERT_TRUE(start.present());
    MainWindow* again = start.openFromRecent(saved);
    ASSERT_TRUE(again) << answers.boxes.join(u'\n').toStdString();
    ASSERT_TRUE(loadrig::waitForLoads(*again));
    ASSERT_TRUE(loadrig::waitFor([&] { return !again->projectPluginsLoading(); }, 30000)) << "the plug-ins load";
    loadrig::settle();
    QTest::mouseClick(again->mixerButton, Qt::LeftButton);
    shoot(*again, QStringLiteral("mix-reopened"));
    EXPECT_EQ(described(again->buildProjectState(), 3).toStdString(), mix.toStdString());

    const Stereo back = render(kSeconds);
    ASSERT_EQ(back.size(), mixed.size()) << "the render ran";
    EXPECT_LT(largestDifference(back, mixed), 1e-3f) << "the song renders as before the save";
    EXPECT_TRUE(answers.boxes.isEmpty()) << answers.boxes.join(u'\n').toStdString();
}
