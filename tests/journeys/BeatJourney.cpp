// A blank song given MorvPoly from the browser, its pattern opened in the piano
// roll from the timeline and four notes drawn with the pencil, played and
// heard; ZamComp dragged from the browser onto the synthesizer's track, two of
// its settings and the synthesizer's cutoff turned; saved, closed and opened
// again from the start screen's recent list: notes, clips, plug-ins and
// settings are back and the song sounds the same.
// The host headers come before any Qt header (Qt defines "slots").
#include "plugins/oopvst2/Vst2OopProcess.h"
#include "plugins/vst3/InProcHost.h"
#include "support/PluginBackendsShutdown.h"

#include "JourneyRig.h"

#include "engine/EngineSettings.h"
#include "engine/devices/DeviceState.h"
#include "engine/graph/PluginBackend.h"
#include "engine/instances/PluginId.h"
#include "engine/sequencer/SeqSnapshots.h"
#include "engine/sequencer/SequencerProgress.h"
#include "engine/sequencer/SequencerThread.h"
#include "engine/transport/TransportControl.h"
#include "plugins/router/BackendRouter.h"
#include "plugins/scan/PluginCatalogue.h"
#include "support/PictureFolders.h"
#include "support/WaitFor.h"
#include "ui/audiotools/PluginStateBytes.h"
#include "ui/browser/ActivePluginWidgets.h"
#include "ui/browser/BrowserPanel.h"
#include "ui/browser/NavCards.h"
#include "ui/browser/NavStack.h"
#include "ui/browser/PluginCatalogue.h"
#include "ui/browser/PluginListPanel.h"
#include "ui/browser/PluginsTab.h"
#include "ui/mixer/MixerView.h"
#include "ui/pianoroll/PianoRollGridWidget.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/theme/UiPrefs.h"
#include "ui/timeline/TimelineDrops.h"
#include "ui/timeline/TimelineEditingToolbar.h"
#include "ui/timeline/TrackHeaderWidget.h"
#include "ui/topbar/HoverButton.h"

#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTreeView>

namespace {

using namespace journey;

constexpr const char* kZamComp = "/usr/lib/vst3/ZamComp.vst3";
// Must equal the length and tail that played() passes to the renderer, as the size checks and the
// quiet window at the end are worked out from it.
constexpr double kSeconds = 2.5; // two seconds of song, half a second of tail

QString polyPath() { return QString::fromUtf8(MVP_PLUGIN_DIR) + QStringLiteral("/MorvPoly.mvp"); }

/** Clicks the visible browser card of that title. */
bool clickCard(BrowserPanel& browser, const QString& title)
{
    // The back card is left out so that a title it shares with a wanted card cannot send the
    // browser the wrong way. The first match is clicked, and false means that no visible card has
    // the title.
    for (browsernav::NavCard* card : browser.findChildren<browsernav::NavCard*>())
        if (card->title == title && card->isVisible() && card != browser.backCard) {
            QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(24, card->height() / 2));
            loadrig::settle();
            return true;
        }
    return false;
}

/** The plug-in list on top of the browser's stack, once its slide has ended. */
browsernav::PluginListPanel* listOnTop(BrowserPanel& browser)
{
    browsernav::NavStack* stack = browser.navStack;
    // While the slide runs, the stack's canvas is visible, so its hiding marks the end. Null comes
    // back on a timeout and also when the top page is not a plug-in list, which the test uses
    // later to tell that the browser is back at its root.
    if (!stack || !loadrig::waitFor([&] { return !stack->canvas || !stack->canvas->isVisible(); }, 5000))
        return nullptr;
    loadrig::settle();
    return dynamic_cast<browsernav::PluginListPanel*>(stack->top());
}

QModelIndex rowNamed(QStandardItemModel* model, const QString& name)
{
    // Searches below the top level as well, since a plug-in's row may sit under a group, and stops
    // at the first exact hit. An invalid index means not found.
    const QModelIndexList hits = model->match(model->index(0, 0), Qt::DisplayRole, name, 1,
                                              Qt::MatchExactly | Qt::MatchRecursive);
    return hits.isEmpty() ? QModelIndex() : hits.first();
}

QPoint rowPoint(browsernav::PluginListPanel& list, const QModelIndex& index)
{
    auto* tree = static_cast<QTreeView*>(list.tree);
    // Scrolling comes first because visualRect answers in viewport coordinates, which change with
    // the scroll position. Clicks at the returned point must go to the tree's viewport, not to the
    // tree.
    tree->scrollTo(index);
    loadrig::settle();
    return tree->visualRect(index).center();
}

/** The song rendered offline, the sequencer's snapshot published after the render begins as Play does. */
Stereo played(MainWindow& w)
{
    if (!engine::beginOfflineRender(0.0, 2.0, 0.5, false))
        return {};
    // The count is read before the snapshot is published. Waiting for three more passes leaves
    // room for one already under way, so the sequencer has run with this song before the first
    // block is pulled.
    const std::uint64_t passes = engine::sequencerProgress().passCount.load();
    w.publishSequencerSnapshot();
    // A timeout must still end the render, or the engine would stay in offline mode. The empty
    // result then fails the caller's size check.
    if (!waitForEvents([&] { return engine::sequencerProgress().passCount.load() >= passes + 3; }, 10000)) {
        engine::finishOfflineRender();
        return {};
    }
    std::vector<float> block(2 * 512);
    Stereo out;
    // The renderer answers in frames, and zero or less ends the loop. A frame is two floats, so n
    // frames add 2 * n values, and a short last block adds only what was filled.
    for (int n; (n = engine::renderOffline(block.data(), 512)) > 0;)
        out.insert(out.end(), block.begin(), block.begin() + 2 * n);
    engine::finishOfflineRender();
    return out;
}

/** The song's loudness, one RMS value per step (0.125 s) of both channels. */
std::vector<double> loudness(const Stereo& song)
{
    // An eighth of a second in frames. A remainder shorter than a step is dropped; the 2.5 s
    // render gives 20 values.
    const std::size_t step = kRate / 8;
    std::vector<double> out;
    for (std::size_t from = 0; from + step <= song.size() / 2; from += step) {
        double sum = 0.0;
        for (std::size_t i = 2 * from; i < 2 * (from + step); ++i)
            sum += double(song[i]) * song[i];
        out.push_back(std::sqrt(sum / double(2 * step)));
    }
    return out;
}

/** The largest difference of two loudness curves, in dB, over steps louder than -60 dB in either. */
double loudnessDifferenceDb(const Stereo& a, const Stereo& b)
{
    const std::vector<double> la = loudness(a), lb = loudness(b);
    // Curves of different length cannot be compared step by step, so the result is one that fails
    // every limit.
    if (la.size() != lb.size())
        return INFINITY;
    double worst = 0.0;
    // One loud side is enough, so a note missing from one render counts. The 1e-6 floor keeps the
    // logarithm finite: 0.1 against silence gives 20 * log10(0.1 / 1e-6) = 100 dB.
    for (std::size_t i = 0; i < la.size(); ++i)
        if (std::max(la[i], lb[i]) > 1e-3)
            worst = std::max(worst, std::fabs(20.0 * std::log10(std::max(la[i], 1e-6) / std::max(lb[i], 1e-6))));
    return worst;
}

/** The song's pattern clips. */
QList<morvellan::ClipData*> patternClips(const MainWindow& w)
{
    QList<morvellan::ClipData*> out;
    for (morvellan::ClipData* c : std::as_const(w.timeline->clips))
        if (c && c->kind == QLatin1String("pattern"))
            out.append(c);
    return out;
}

/** Pitch, start and length of each note, in steps. */
QString notesOf(const QList<NoteData>& notes)
{
    QStringList out;
    for (const NoteData& n : notes)
        out << QStringLiteral("%1@%2+%3").arg(n.note).arg(n.startStep, 0, 'f', 3).arg(n.lengthSteps, 0, 'f', 3);
    out.sort();
    return out.join(u' ');
}

/** A parameter's present value: the controller's normalised one for an in-process VST3, else the host's. */
double parameterValue(std::int32_t id, std::uint32_t param)
{
    // Ids from 1 to 99999 belong to the VST3 host. Its values run from 0 to 1, so -1 stands for a
    // failed read and cannot be taken for a setting. Other ids go to the in-house host, which
    // answers in the parameter's own units.
    if (id > 0 && id < 100000) {
        double v = -1.0;
        return vst3host::parameterNormalized(vst3host::host(), id, param, &v) ? v : -1.0;
    }
    return morvellan::plugins::InHousePluginHost::instance().getParameter(id, std::int32_t(param));
}

/** The parameter whose name holds `part`. */
std::optional<MainWindow::PluginParameter> parameterNamed(const MainWindow& w, std::int32_t id, const QString& part)
{
    // The first match in the plug-in's own order wins, so the part must be distinctive enough to
    // pick out one parameter.
    for (const MainWindow::PluginParameter& p : w.pluginParameterList(id))
        if (p.name.contains(part, Qt::CaseInsensitive))
            return p;
    return std::nullopt;
}

// Brings up the engine, the plug-in backends and a private set of scan files, and takes them down
// again. These are process-wide settings, so anything changed in SetUp has its counterpart in
// TearDown.
class BeatJourney : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip here still runs TearDown, so TearDown has to cope with nothing having been
        // started.
        if (!QFileInfo::exists(polyPath()))
            GTEST_SKIP() << "the built MorvPoly missing";
        uiprefs::current().animatePanels = false;
        // The engine, the in-house host and the audio device must all run at kRate, because the
        // checks turn seconds into frames with it.
        engine::setSampleRate(kRate);
        morvellan::plugins::InHousePluginHost::instance().setSampleRate(kRate);
        morvellan::plugins::registerPluginBackends();
        audiodev::startRenderOnly(kRate, 512);
        // A first start whose scan knows only the system's VST3 folder.
        const QString folder = testsupport::freshSandboxFolder(QStringLiteral("beat-"), QStringLiteral("scan"));
        for (const auto& [name, value] : scanPlaces(folder))
            ::setenv(name, value.toUtf8().constData(), 1);
    }
    // SetUp and TearDown share this list so that each variable set is also unset; TearDown uses
    // only the names and passes an empty folder.
    static QList<QPair<const char*, QString>> scanPlaces(const QString& folder)
    {
        return { { "MORVELLAN_PLUGIN_SCAN_CACHE", folder + QStringLiteral("/plugin-scan.json") },
                 { "MORVELLAN_PLUGIN_SHELL_CACHE", folder + QStringLiteral("/plugin-shells.json") },
                 { "MORVELLAN_PLUGIN_CATALOG_CACHE", folder + QStringLiteral("/plugin-catalog.json") },
                 { "MORVELLAN_PLUGIN_FOLDERS", QStringLiteral("/usr/lib/vst3") } };
    }
    void TearDown() override
    {
        // A render left open by a test that stopped early would carry over into whatever runs
        // next.
        if (engine::isOfflineRendering())
            engine::finishOfflineRender();
        timelinedrops::startedHereTest() = nullptr;
        for (const auto& entry : scanPlaces(QString()))
            ::unsetenv(entry.first);
        uiprefs::current().animatePanels = true;
        // The sequencer thread stops before the plug-in backends go, so that it is not running
        // while they shut down.
        engine::stopSequencerThread();
        testsupport::shutdownPluginBackends();
    }
};

} // namespace

// The number of played() calls matters: dry and wet are the first and second renders of this song,
// and warmUp and replayed take the same places after reopening. An extra render in one half needs
// one in the other. Everything compared across the save is kept as a copied value, not as a
// pointer into the first window.
TEST_F(BeatJourney, APolyBeatDrawnInTheRollWithACompressorComesBackFromTheRecentListAndPlaysTheSame)
{
    Answers answers;
    answers.songName = QStringLiteral("Beat Song");
    auto w = std::make_unique<MainWindow>();
    answer(*w, &answers);
    showWindow(*w, 4);
    // At 120 beats a minute a beat lasts 0.5 s and a step, a quarter of it, 0.125 s. Sixteen steps
    // fill the two seconds rendered.
    w->timeline->setTempo(120.0);
    w->pluginController()->startBackgroundProbe(); // the window's deferred start

    // MorvPoly double-clicked in the browser's instruments.
    BrowserPanel& browser = *w->browserPanel;
    ASSERT_TRUE(clickCard(browser, QStringLiteral("Audio Plugins")));
    ASSERT_TRUE(clickCard(browser, QStringLiteral("Instruments")));
    browsernav::PluginListPanel* instruments = listOnTop(browser);
    ASSERT_TRUE(instruments) << "the browser lists instruments";
    const QModelIndex polyRow = rowNamed(instruments->model, QStringLiteral("MorvPoly"));
    ASSERT_TRUE(polyRow.isValid()) << "the instruments list MorvPoly";
    {
        auto* tree = static_cast<QTreeView*>(instruments->tree);
        const QPoint at = rowPoint(*instruments, polyRow);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
        loadrig::settle();
    }
    // The clip appears only once the plug-in has loaded, so the test waits for both the clip and
    // an in-house id on it.
    ASSERT_TRUE(loadrig::waitFor([&] {
        const QList<morvellan::ClipData*> clips = patternClips(*w);
        return clips.size() == 1 && engine::isInHousePluginId(clips[0]->pluginId);
    }, 15000)) << "MorvPoly plays a pattern clip on the timeline";
    morvellan::ClipData* clip = patternClips(*w).first();
    const std::int32_t poly = clip->pluginId;
    const int track = clip->trackIndex;
    loadrig::settle();

    // The clip double-clicked on the timeline opens it in the piano roll.
    ClipItem* item = w->timeline->clipItemForId(clip->id);
    ASSERT_TRUE(item);
    const QRectF onScene = item->mapRectToScene(item->clipRect());
    // The clip is scrolled into view before its centre is mapped to the viewport, because
    // scrolling changes that mapping.
    w->timeline->ensureVisible(onScene);
    loadrig::settle();
    const QPoint onClip = w->timeline->mapFromScene(onScene.center());
    QTest::mouseDClick(w->timeline->viewport(), Qt::LeftButton, {}, onClip);
    loadrig::settle();
    PianoRollView* roll = w->pianoRollView;
    ASSERT_TRUE(roll && roll->isVisible() && roll->clip == clip) << "the roll shows the clip";
    PianoRollGridWidget& grid = *roll->grid;

    // The pencil from the editing toolbar (the roll's own tool first set to Select, so the click shows).
    auto* tools = qobject_cast<TimelineEditingToolbar*>(w->editingToolbar);
    ASSERT_TRUE(tools && tools->toolButton(4) && tools->toolButton(4)->isVisible()) << "the toolbar shows the pencil";
    grid.setTool(PianoRollGridWidget::Select);
    QTest::mouseClick(tools->toolButton(4), Qt::LeftButton);
    loadrig::settle();
    ASSERT_EQ(grid.tool(), PianoRollGridWidget::Draw) << "the pencil is chosen";

    // Four notes: three clicks and one press-drag-release that draws its length.
    const auto cell = [&](double step, int pitch) {
        // Three pixels to the right keeps the point inside the step and off its left border. Rows
        // count down from pitch 127 at the top, so pitch 60 is row 67 and its middle is 67.5 row
        // heights down.
        return QPoint(int(step * grid.pixelsPerStep()) + 3, int((127 - pitch + 0.5) * grid.rowHeight()));
    };
    const auto drawn = [&] { return notesOf(clip->midiNotes); };
    struct Stroke {
        double step, toStep;
        int pitch;
    };
    // Equal steps mean a plain click; only the third stroke is a drag, from step 8 to step 11.
    const Stroke strokes[] = { { 0, 0, 48 }, { 4, 4, 55 }, { 8, 11, 60 }, { 12, 12, 64 } };
    // Starts with the state before any note, so its size is always the note count expected after
    // the next stroke: one entry when the first note is drawn, two for the second.
    QStringList shown { drawn() };
    for (const Stroke& s : strokes) {
        if (s.toStep == s.step) {
            QTest::mouseClick(&grid, Qt::LeftButton, {}, cell(s.step, s.pitch));
        } else {
            QTest::mousePress(&grid, Qt::LeftButton, {}, cell(s.step, s.pitch));
            // The drag goes in six moves of half a step each, 8.5, 9 and so on up to 11, as a hand
            // would move rather than in one jump.
            for (int i = 1; i <= 6; ++i)
                QTest::mouseMove(&grid, cell(s.step + (s.toStep - s.step) * i / 6.0, s.pitch));
            QTest::mouseRelease(&grid, Qt::LeftButton, {}, cell(s.toStep, s.pitch));
        }
        loadrig::settle();
        ASSERT_EQ(clip->midiNotes.size(), shown.size()) << "a note drawn at step " << s.step;
        shown << drawn();
        const QString before = shown[shown.size() - 2], after = shown.last();
        // The whole note list is compared, so an undo that also disturbed an earlier note would be
        // caught.
        undoRedo(*w, [&] { EXPECT_EQ(drawn(), before) << "undone at step " << s.step; },
                 [&] { EXPECT_EQ(drawn(), after) << "redone at step " << s.step; });
        EXPECT_EQ(notesOf(grid.notes()), drawn()) << "the grid shows the clip's notes";
    }
    // Pitch 60 belongs to the dragged note alone. If it is missing, the length stays 0 and the
    // check fails.
    double longest = 0.0;
    for (const NoteData& n : clip->midiNotes)
        if (n.note == 60)
            longest = n.lengthSteps;
    EXPECT_NEAR(longest, 3.0, 0.6) << "the dragged note lasts to where it was let go";
    const QString notes = drawn();
    shoot(*w, QStringLiteral("beat-drawn"));

    // Heard where each note starts (a step is 0.125 s), quiet once the last has died away.
    const Stereo dry = played(*w);
    ASSERT_EQ(dry.size(), std::size_t(2 * kSeconds * kRate)) << "the render ran";
    // Each window opens 10 ms after the note's start and closes before the next step: for step 4
    // that is 0.51 s to 0.6 s.
    for (const Stroke& s : strokes)
        EXPECT_GT(peak(dry, s.step * 0.125 + 0.01, s.step * 0.125 + 0.1), 0.01f) << "the note at step " << s.step;
    EXPECT_LT(peak(dry, 2.4, kSeconds), 1e-3f) << "quiet after the last note's tail";

    // ZamComp dragged from the browser's effects onto the track's header.
    if (!QFileInfo::exists(QString::fromUtf8(kZamComp)))
        GTEST_SKIP() << "zam-plugins missing";
    // The timeline brought back by its button; in the browser, back from the instruments to the effects.
    QTest::mouseClick(w->timelineButton, Qt::LeftButton);
    loadrig::settle();
    ASSERT_TRUE(w->timeline->isVisible() && browser.isVisible()) << "the timeline and the browser show";
    ASSERT_TRUE(browser.backCard && browser.backCard->isVisible());
    QTest::mouseClick(browser.backCard, Qt::LeftButton, {}, QPoint(24, browser.backCard->height() / 2));
    // listOnTop is called first because it also waits for the slide to end; only then is the count
    // of titles settled. Null is the wanted answer here: no list is on top, and one title is left.
    ASSERT_TRUE(listOnTop(browser) == nullptr && browser.navStack->titles.size() == 1)
        << browser.navStack->titles.join(" > ").toStdString();
    ASSERT_TRUE(clickCard(browser, QStringLiteral("Effects")));
    browsernav::PluginListPanel* effects = listOnTop(browser);
    ASSERT_TRUE(effects) << "the browser lists effects";
    ASSERT_TRUE(loadrig::waitFor([&] { return !pluginCatalogNeedsScan(); }, 30000)) << "the start-up scan ends";
    // Fetched anew after the scan, in case the list was replaced while the scan ran.
    effects = listOnTop(browser);
    ASSERT_TRUE(effects);
    const QModelIndex zamRow = rowNamed(effects->model, QStringLiteral("ZamComp"));
    ASSERT_TRUE(zamRow.isValid()) << "the effects list ZamComp";
    auto* effectTree = static_cast<pluginbrowser::PluginTreeView*>(effects->tree);
    QMimeData carried;
    // The formats are copied one by one into carried, since the drop further down needs the data
    // after the drag's own object is gone.
    effectTree->dragObserver = [&](QMimeData* mime, const QPixmap&, const QPoint&) {
        for (const QString& format : mime->formats())
            carried.setData(format, mime->data(format));
    };
    {
        const QPoint from = rowPoint(*effects, zamRow);
        QTest::mousePress(effectTree->viewport(), Qt::LeftButton, {}, from);
        QTest::mouseMove(effectTree->viewport(), from + QPoint(1, 0));
        // The pointer has to travel past the platform's drag distance before the tree starts a
        // drag; the one-pixel move before it is too short.
        QTest::mouseMove(effectTree->viewport(), from + QPoint(QApplication::startDragDistance() + 6, 0));
        QTest::mouseRelease(effectTree->viewport(), Qt::LeftButton, {}, from);
        // The observer refers to the local carried, so it is removed as soon as the drag is over.
        effectTree->dragObserver = {};
    }
    ASSERT_TRUE(carried.hasFormat(QLatin1String(timelinedrops::kPluginType))) << "the row starts a plug-in drag";
    MixerView& mixer = *w->mixerViewWidget;
    // Taken before the drop, as the new insert is recognised by the list having grown by exactly
    // one.
    const QList<std::int32_t> insertsBefore = mixer.stripInsertIds(track);
    const int steps = w->undoStack->count();
    {
        // The drag began in this window; the offscreen platform has no drag to name its source.
        timelinedrops::startedHereTest() = [](const QDropEvent*) { return true; };
        TrackHeaderWidget* header = w->trackHeaders.value(track);
        ASSERT_TRUE(header);
        const QPoint at(header->width() / 2, header->height() / 2);
        QDragEnterEvent enter(at, Qt::CopyAction, &carried, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(header, &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &carried, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(header, &drop);
        // Reset ahead of the assertion, so that a refused drop does not leave the hook in place.
        // TearDown covers the earlier exit on a missing header.
        timelinedrops::startedHereTest() = nullptr;
        ASSERT_TRUE(enter.isAccepted() && drop.isAccepted()) << "the track header takes the plug-in";
    }
    std::int32_t comp = 0;
    ASSERT_TRUE(loadrig::waitFor([&] {
        const QList<std::int32_t> now = mixer.stripInsertIds(track);
        if (now.size() == insertsBefore.size() + 1)
            comp = now.last();
        return comp > 0;
    }, 20000)) << "ZamComp goes on MorvPoly's track";
    loadrig::settle();
    EXPECT_EQ(w->undoStack->count(), steps + 1) << "one undo step";
    undoRedo(*w, [&] { EXPECT_EQ(mixer.stripInsertIds(track), insertsBefore) << "the insert undone"; },
             [&] { EXPECT_EQ(mixer.stripInsertIds(track).size(), insertsBefore.size() + 1) << "the insert redone"; });
    // The redo may have made the plug-in again under another id, so the id is read afresh from the
    // place after the earlier inserts.
    comp = mixer.stripInsertIds(track).value(insertsBefore.size());
    ASSERT_TRUE(loadrig::waitFor([&] {
        // Both conditions matter: the parameters must be listed to be looked up by name, and a
        // state still on its way could overwrite the values set below.
        return !w->pluginParameterList(comp).isEmpty() && w->pluginController()->hasNoPendingStates();
    }, 20000)) << "the redone ZamComp answers with its state";

    // Two of ZamComp's settings and MorvPoly's cutoff turned as a knob's automation sets them.
    const auto threshold = parameterNamed(*w, comp, QStringLiteral("Threshold"));
    const auto makeup = parameterNamed(*w, comp, QStringLiteral("Makeup"));
    const auto cutoff = parameterNamed(*w, poly, QStringLiteral("Cutoff"));
    ASSERT_TRUE(threshold && makeup && cutoff) << "the parameters are listed";
    // The compressor's values are normalised from 0 to 1, while the cutoff is in its own units and
    // so is worked out as 30% of its range: a range of 0 to 10 would give 3.
    const struct Turn {
        const char* what;
        std::int32_t id;
        std::uint32_t param;
        double value;
    } turns[] = { { "threshold", comp, threshold->id, 0.25 },
                  { "make-up", comp, makeup->id, 0.6 },
                  { "cutoff", poly, cutoff->id, cutoff->minimum + 0.3 * (cutoff->maximum - cutoff->minimum) } };
    const QByteArray compStateBefore = pluginStateBytes(comp);
    for (const Turn& t : turns) {
        engine::setPluginParameterValue(t.id, std::int32_t(t.param), t.value);
        // The value is polled rather than read once, since the plug-in may take it up a little
        // later than the call returns.
        EXPECT_TRUE(loadrig::waitFor([&] { return std::fabs(parameterValue(t.id, t.param) - t.value) < 1e-3; }, 3000))
            << t.what << " reads " << parameterValue(t.id, t.param);
    }
    loadrig::settle();
    const Stereo wet = played(*w);
    ASSERT_EQ(wet.size(), dry.size()) << "the render ran";
    EXPECT_GT(peak(wet), 1.5f * peak(dry)) << "the compressor's make-up gain is heard";
    // Taken after the last edit and before the save, so that it can be held against the reopened
    // song's description, made with the same second argument.
    const QString song = described(w->buildProjectState(), 4);
    const QByteArray savedComp = pluginStateBytes(comp);
    EXPECT_NE(savedComp, compStateBefore) << "ZamComp keeps its settings in its state";
    shoot(*w, QStringLiteral("beat-edited"));

    ASSERT_TRUE(runMenuEntry(*w, QStringLiteral("Save As")));
    const QString saved = w->currentProjectPath;
    ASSERT_FALSE(saved.isEmpty()) << answers.boxes.join(u'\n').toStdString();
    // Ends the first window. The clip, roll, browser and mixer taken from it are not to be used
    // past this point.
    closeWindow(w);

    StartScreen start([&] {
        auto* made = new MainWindow();
        answer(*made, &answers);
        return made;
    });
    ASSERT_TRUE(start.present());
    MainWindow* again = start.openFromRecent(saved);
    ASSERT_TRUE(again) << answers.boxes.join(u'\n').toStdString();
    QString cardName;
    // Paths are cleaned on both sides so that a different spelling of the same file still matches.
    // With no dashboard or no matching entry the name stays empty and the check below fails.
    if (recentshelf::Shelf* shelf = start.flow->dashboard ? start.flow->dashboard->recentShelf : nullptr)
        for (const recentshelf::Entry& e : shelf->entries())
            if (QDir::cleanPath(e.path) == QDir::cleanPath(saved))
                cardName = e.name;
    EXPECT_EQ(cardName, answers.songName) << "the recent card shows the song's name";
    ASSERT_TRUE(loadrig::waitForLoads(*again));
    // The plug-ins must be loaded before pending states are asked about: with none loaded yet
    // there might be none pending, and the next wait would pass too soon.
    ASSERT_TRUE(loadrig::waitFor([&] { return !again->projectPluginsLoading(); }, 30000)) << "the plug-ins load";
    ASSERT_TRUE(loadrig::waitFor([&] { return again->pluginController()->hasNoPendingStates(); }, 10000))
        << "the plug-ins take their saved states";
    loadrig::settle();

    EXPECT_EQ(described(again->buildProjectState(), 4).toStdString(), song.toStdString());
    const QList<morvellan::ClipData*> back = patternClips(*again);
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back[0]->trackIndex, track);
    EXPECT_EQ(notesOf(back[0]->midiNotes), notes);
    // Plug-in ids need not survive a reload, so both are looked up again, MorvPoly through its
    // clip and ZamComp as the last insert.
    const std::int32_t polyBack = back[0]->pluginId;
    const QList<std::int32_t> insertsBack = again->mixerViewWidget->stripInsertIds(track);
    ASSERT_EQ(insertsBack.size(), insertsBefore.size() + 1) << "ZamComp is back on the track";
    const std::int32_t compBack = insertsBack.last();
    PluginsTab* active = again->pluginController()->pluginsTab;
    ASSERT_TRUE(active);
    const auto rowShown = [&](std::int32_t id) {
        // A missing id gives a null row, so the wait simply goes on until the row exists and
        // shows.
        ActivePluginRow* row = active->activeRows.value(id);
        return row && row->isVisible();
    };
    EXPECT_TRUE(loadrig::waitFor([&] { return rowShown(compBack) && rowShown(polyBack); }, 3000))
        << "the browser's active plug-ins show both";
    loadrig::settle();
    shoot(*again, QStringLiteral("beat-reopened"));
    EXPECT_EQ(pluginStateBytes(compBack), savedComp) << "ZamComp has its saved state";
    for (const Turn& t : turns) {
        // The turns still hold the old ids. The old MorvPoly id maps to the new one and the rest
        // to the new ZamComp, while parameter ids carry over as they are.
        const std::int32_t id = t.id == poly ? polyBack : compBack;
        EXPECT_NEAR(parameterValue(id, t.param), t.value, 1e-3) << t.what << " is back";
    }

    // MorvPoly's voices carry their state (phases, drift, which voice takes a note) from one
    // render into the next, so renders match only at the same place in that history: the one
    // before the save was the song's second, so is this one. Heard the same: each step within 0.5 dB.
    const Stereo warmUp = played(*again);
    const Stereo replayed = played(*again);
    ASSERT_EQ(warmUp.size(), wet.size()) << "the render ran";
    ASSERT_EQ(replayed.size(), wet.size()) << "the render ran";
    EXPECT_LT(loudnessDifferenceDb(replayed, wet), 0.5) << "the song sounds as before the save";
    // Boxes shown in either window are gathered in answers, so an empty list at the end means that
    // none came up on the way.
    EXPECT_TRUE(answers.boxes.isEmpty()) << answers.boxes.join(u'\n').toStdString();
}
