// The effect rack page as the window opens it from the mixer: the window's
// hooks, rack edits as undo steps, following mixer changes, and its picture.
// Before any Qt header: the shared-memory blocks have members named like Qt keywords.
#include "plugins/vst3/InProcHost.h"
#include "plugins/oopvst2/Vst2OopProcess.h"
#include "plugins/oop/Vst3OopProcess.h"
#include "support/InHouseBlock.h"
#include "support/PluginBackendsShutdown.h"

#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/plugins/PluginEditorRequest.h"
#include "ui/mixer/MixerView.h"
#include "ui/mixer/RackPage.h"
#include "ui/theme/UiPrefs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QUndoStack>

namespace {

// The mixer calls take this id in place of a strip index when they mean the master.
constexpr int kMaster = -1000;

/** A window whose mixer holds two tracks and the master, no track headers. */
struct RackWindow {
    MainWindow window;
    // Initialised from window, so it has to stay declared after it.
    MixerView* mixer = window.mixerViewWidget.data();
    RackWindow()
    {
        mixer->setTrackStripCount(2);
        window.trackHeaders.clear(); // track names fall back to "Track %1"
        window.undoStack->clear();
    }
    // Null as long as no rack page has been made, so tests check the result before they use it.
    rackpage::Page* page() const { return dynamic_cast<rackpage::Page*>(window.effectRackPage.data()); }
    // The shared pointer is dropped on return, so the rack lives only as long as the mixer keeps
    // it. Tests ask again after each edit or undo instead of storing the result.
    MixerRack* shownRack() const { return mixer->rackChainsAt(window.effectRackTrack, window.effectRackSlot).get(); }
};

} // namespace

TEST(EffectRackPage, TheMixerOpensItThroughItsHookOnRackSlotsOnly)
{
    RackWindow f;
    ASSERT_TRUE(f.mixer->openRackHook);
    // runRackMode works on the selected track, so the selection has to come first.
    f.mixer->selectedTrackId = 1;
    f.mixer->runRackMode(2); // "Mid / Side": added, then opened by the view
    rackpage::Page* page = f.page();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->objectName(), QStringLiteral("EffectRackPage"));
    EXPECT_TRUE(f.window.effectRackShown);
    EXPECT_FALSE(page->isHidden());
    EXPECT_FALSE(f.window.bottomPaneHost->isHidden());
    EXPECT_EQ(f.window.effectRackTrack, 1);
    EXPECT_EQ(f.window.effectRackSlot, 0);
    // The page's hook must give the mixer's own rack object, not a copy, or edits made through the
    // page would miss the mixer.
    EXPECT_EQ(page->hooks.rack(), f.shownRack());
    ASSERT_NE(f.shownRack(), nullptr);
    EXPECT_EQ(f.shownRack()->mode, 2);

    // Slots without a rack leave the page where it was; a later rack reuses the one page.
    f.mixer->strips[0].inserts.append(MixerInsert { QStringLiteral("Plain"), {}, 0, false, nullptr });
    // The four cases are a plain insert without a rack, a slot past the end of the chain, a
    // negative slot and a track that does not exist.
    for (const auto [track, slot] : { std::pair { 0, 0 }, std::pair { 0, 5 }, std::pair { 1, -1 }, std::pair { 7, 0 } }) {
        // Gives each case its own number in a failure message: 0, 5, 99 and 700.
        SCOPED_TRACE(track * 100 + slot);
        f.window.openEffectRack(track, slot);
        EXPECT_EQ(f.window.effectRackTrack, 1);
        EXPECT_EQ(f.window.effectRackSlot, 0);
    }
    const int masterSlot = f.mixer->addRack(kMaster, 0, QString());
    f.window.openEffectRack(kMaster, masterSlot);
    EXPECT_EQ(f.page(), page);
    EXPECT_EQ(f.window.effectRackTrack, kMaster);
}

TEST(EffectRackPage, TitleSubtitleAndChooserTitleFollowTheRememberedSlot)
{
    RackWindow f;
    // Three racks are needed for slot index 2 to exist. The subtitle counts from one, so that
    // index reads "slot 3".
    for (int i = 0; i < 3; ++i)
        f.mixer->addRack(kMaster, 0, QStringLiteral("Bus Rack"));
    f.mixer->addRack(1, 0, QString());
    // With the name empty the title falls back to "Effect Rack".
    f.mixer->strips[1].inserts[0].name.clear();
    struct Case {
        int track, slot;
        const char* title;
        const char* subtitle;
    };
    // The order matters: the last case leaves the rack of track 1 open, and the chain names below
    // are set on that one through shownRack().
    for (const Case c : { Case { kMaster, 2, "Bus Rack", "on Master, slot 3" },
                          Case { 1, 0, "Effect Rack", "on Track 2, slot 1" } }) {
        SCOPED_TRACE(c.subtitle);
        f.window.openEffectRack(c.track, c.slot);
        ASSERT_NE(f.page(), nullptr);
        EXPECT_EQ(f.page()->hooks.title(), QString::fromLatin1(c.title));
        EXPECT_EQ(f.page()->hooks.subtitle(), QString::fromLatin1(c.subtitle));
    }

    f.shownRack()->chains[0].name = QStringLiteral("Wet");
    f.shownRack()->chains[1].name.clear();
    // U+203A is the small right-pointing angle mark between the rack's title and the chain's
    // label. The first part is the fallback title, as this rack has no name.
    const QString head = QStringLiteral("Effect Rack  ") + QChar(0x203A) + QStringLiteral("  ");
    QList<PluginEditorRequest> asked;
    f.window.pluginRequestHandler = [&asked](const PluginEditorRequest& r) {
        asked.append(r);
        return true;
    };
    // A chain without a name is labelled by its position counted from one, so index 1 gives "Chain
    // 2".
    for (const auto [chain, label] : { std::pair { 0, "Wet" }, std::pair { 1, "Chain 2" } }) {
        asked.clear();
        f.page()->hooks.addEffect(chain);
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(asked[0].mode, 1);
        EXPECT_EQ(asked[0].targetTrack, -1);
        EXPECT_EQ(asked[0].title, head + QString::fromLatin1(label));
    }
}

TEST(EffectRackPage, RackChangesAreUndoStepsAndADragMergesIntoOne)
{
    RackWindow f;
    QUndoStack& undo = *f.window.undoStack;
    f.mixer->selectedTrackId = 0;
    f.mixer->runRackMode(0);
    rackpage::Page* page = f.page();
    ASSERT_NE(page, nullptr);
    // Adding the rack may have recorded steps already, so the later counts are taken relative to
    // this one.
    const int start = undo.count();
    ASSERT_EQ(f.shownRack()->chains.size(), 2);

    // The edit works on the rack it is handed and returns whether it changed anything. The 0 is
    // the merge id of an edit that stands alone.
    page->hooks.applyEdit(QStringLiteral("Add Chain"), 0, [](MixerRack& r) { return rackpage::addChain(r); });
    EXPECT_EQ(f.shownRack()->chains.size(), 3);
    EXPECT_EQ(undo.count(), start + 1);
    const int merge = page->levelMergeId(1);
    // Zero is what stand-alone edits pass, so a drag with that id could not be told from them.
    ASSERT_NE(merge, 0);
    // Three edits with the same merge id fold into one step, so the count ends at start + 2 and
    // not start + 4. The step holds the last gain, 0.25.
    for (float gain : { 0.8f, 0.5f, 0.25f })
        page->hooks.applyEdit(QStringLiteral("Chain Level"), merge,
                              [gain](MixerRack& r) { return rackpage::setLevel(r, 1, gain); });
    EXPECT_EQ(undo.count(), start + 2); // the drag is one step
    EXPECT_FLOAT_EQ(f.shownRack()->chains[1].gain, 0.25f);
    // A change that finds nothing to do records nothing.
    page->hooks.applyEdit(QStringLiteral("Nothing"), 0, [](MixerRack&) { return false; });
    EXPECT_EQ(undo.count(), start + 2);

    // Undoing the merged step goes back to the gain before the drag, 1.0, and not to the 0.5 that
    // came just before the last move. The added chain is a step of its own and is still there.
    undo.undo();
    EXPECT_FLOAT_EQ(f.shownRack()->chains[1].gain, 1.0f);
    EXPECT_EQ(f.shownRack()->chains.size(), 3);
    undo.undo();
    EXPECT_EQ(f.shownRack()->chains.size(), 2);
    EXPECT_EQ(page->hooks.rack(), f.shownRack()); // the page reads the rack put back
    // The two redos replay the added chain and then the whole drag, so the gain is 0.25 again.
    undo.redo();
    undo.redo();
    ASSERT_EQ(f.shownRack()->chains.size(), 3);
    EXPECT_FLOAT_EQ(f.shownRack()->chains[1].gain, 0.25f);
}

TEST(EffectRackPage, TheChosenEffectLandsInItsChainAsOneUndoStep)
{
    // The test needs the real plug-in module, so it is skipped where that has not been built.
    if (!QFileInfo::exists(QString::fromUtf8(MVP_PLUGIN_DIR) + QStringLiteral("/MorvellanDynamicEq.mvp")))
        GTEST_SKIP() << "the dynamic equaliser is not built";
    morvellan::plugins::InHousePluginHost::instance().setSampleRate(48000.0);
    morvellan::plugins::registerPluginBackends();
    PluginDescriptor eq;
    eq.name = QStringLiteral("Morvellan Dynamic EQ");
    eq.inHouseId = QStringLiteral("morvellan.dynamiceq");
    uiprefs::current().animatePanels = false; // the pane stands open, without its slide
    // Declared outside the block so that the request outlives the window it came from and can be
    // answered after the window has gone.
    PluginEditorRequest late;
    {
        RackWindow f;
        f.window.resize(1400, 900);
        f.window.show();
        // What the shown page lays out when it next paints.
        auto shownCards = [&f](int chain) {
            // Handling one round of events can post new ones, such as a layout that asks for a
            // repaint, so several rounds run before the layout is read.
            for (int i = 0; i < 5; ++i)
                QApplication::processEvents();
            const rackpage::Layout& l = f.page()->hitCache;
            // A chain that is not laid out gives -1, which keeps it apart from a chain shown
            // without cards, which gives 0.
            return chain < l.chains.size() ? int(l.chains[chain].effectRects.size()) : -1;
        };
        QUndoStack& undo = *f.window.undoStack;
        f.mixer->selectedTrackId = 1;
        f.mixer->runRackMode(0);
        rackpage::Page* page = f.page();
        ASSERT_NE(page, nullptr);
        QList<PluginEditorRequest> requests;
        f.window.pluginRequestHandler = [&requests](const PluginEditorRequest& r) {
            requests.append(r);
            return true;
        };
        page->hooks.addEffect(1);
        ASSERT_EQ(requests.size(), 1);
        ASSERT_TRUE(requests[0].chosen);
        // The index and not the count, because the undo loop near the end walks back to this
        // position.
        const int start = undo.index();
        auto members = [](const MixerRack& r) {
            QList<QList<std::int32_t>> out;
            for (const MixerRackChain& c : r.chains) {
                // An empty chain still adds an empty list, so an effect that lands in the wrong
                // chain makes the comparison fail.
                out.append(QList<std::int32_t>());
                for (const MixerInsert& m : c.inserts)
                    out.last().append(m.pluginId);
            }
            return out;
        };
        const QList<QList<std::int32_t>> before = members(*f.shownRack());

        // The answer lands on the rack it was asked for, though another rack is shown by then;
        // that rack is bypassed, so its new member is too.
        const int other = f.mixer->addRack(1, 0, QStringLiteral("Other"));
        f.window.openEffectRack(1, other);
        f.mixer->setInsertBypassed(1, 0, true);
        // Adding the other rack and the bypass may record steps too, so the count is taken after
        // both. The check below then sees only what the answer adds.
        const int afterOther = undo.count();
        // The request came from chain 1 of the rack in slot 0, and its callback has to remember
        // that place, as the page now shows the other rack.
        requests[0].chosen(eq);
        const std::shared_ptr<MixerRack> rack = f.mixer->rackChainsAt(1, 0);
        ASSERT_EQ(rack->chains[1].inserts.size(), 1);
        EXPECT_TRUE(rack->chains[0].inserts.isEmpty());
        EXPECT_TRUE(f.mixer->rackChainsAt(1, other)->chains[1].inserts.isEmpty());
        const std::int32_t id = rack->chains[1].inserts[0].pluginId;
        ASSERT_GT(id, 0);
        EXPECT_TRUE(f.mixer->bypassedIds.contains(id));
        // Being listed as bypassed is not enough: the processing block of the new instance must be
        // stopped as well.
        EXPECT_FALSE(testsupport::inHouseBlockRuns(id)) << "a bypassed rack's new member runs";
        EXPECT_EQ(rack->chains[1].inserts[0].name, eq.name);
        ASSERT_EQ(undo.count(), afterOther + 1) << "the added effect is one step";
        EXPECT_TRUE(undo.undoText().startsWith(QStringLiteral("Add "))) << undo.undoText().toStdString();
        EXPECT_TRUE(undo.undoText().endsWith(QStringLiteral(" to Track 2"))) << undo.undoText().toStdString();
        // Copied as plain ids now, so the state after the redo can be compared with it whatever
        // happens to the rack objects in between.
        const QList<QList<std::int32_t>> added = members(*rack);

        // The page still shows the other rack, so it has to be turned back before its cards can be
        // counted.
        f.window.openEffectRack(1, 0);
        EXPECT_EQ(shownCards(1), 1) << "the page shows the card";
        undo.undo();
        EXPECT_EQ(members(*f.mixer->rackChainsAt(1, 0)), before);
        EXPECT_EQ(shownCards(1), 0) << "the page follows the undo";
        undo.redo();
        EXPECT_EQ(shownCards(1), 1);
        // Fetched again and not read through rack, since undo and redo may put a different rack
        // object into the slot.
        const std::shared_ptr<MixerRack> again = f.mixer->rackChainsAt(1, 0);
        EXPECT_EQ(members(*again), added);
        ASSERT_EQ(again->chains[1].inserts.size(), 1);
        EXPECT_EQ(again->chains[1].inserts[0].pluginId, id) << "the same instance comes back";
        // Each undo lowers the index by one, so the loop ends exactly at start. That takes back
        // the effect, the bypass and the other rack, but not the first rack, which was added
        // before start was read.
        while (undo.index() > start)
            undo.undo();
        ASSERT_NE(f.mixer->rackChainsAt(1, 0), nullptr);
        EXPECT_EQ(members(*f.mixer->rackChainsAt(1, 0)), before);
        EXPECT_EQ(f.mixer->rackChainsAt(1, other), nullptr);

        // This request stays unanswered while the window lives. Its copy in late is answered after
        // the block.
        page->hooks.addEffect(0);
        ASSERT_EQ(requests.size(), 2);
        late = requests[1];
    }
    late.chosen(eq); // the window has gone: nothing happens
    // Called once the window and its inserts are gone, so nothing that still holds a plug-in
    // instance outlives the backends.
    testsupport::shutdownPluginBackends();
}

TEST(EffectRackPage, FollowsTheTracksFirstRackAndClosesOnlyWhenShown)
{
    uiprefs::current().animatePanels = false; // the pane closes at once, without its slide
    RackWindow f;
    f.mixer->addRack(0, 0, QStringLiteral("First"));
    f.mixer->addRack(0, 0, QStringLiteral("Second"));
    // Slot 1 is opened, so the page has somewhere to go when that rack disappears.
    f.window.openEffectRack(0, 1);
    ASSERT_NE(f.page(), nullptr);
    // The shown slot goes away: the page moves to the track's first rack.
    f.mixer->editInsertChain(0, QStringLiteral("Remove"), 0, [](QList<MixerInsert>& chain, int&) {
        // The entry is replaced and not erased, so slot 1 still exists but holds no rack. A check
        // of the slot's range alone would leave the page there.
        chain[1] = MixerInsert { QStringLiteral("Plain"), {}, 0, false, nullptr };
        return true;
    });
    EXPECT_EQ(f.window.effectRackSlot, 0);
    EXPECT_EQ(f.page()->hooks.title(), QStringLiteral("First"));

    f.page()->hooks.closePage();
    EXPECT_FALSE(f.window.effectRackShown);
    EXPECT_TRUE(f.window.bottomPaneHost->isHidden());
    // With the rack page no longer shown, closePage must leave the pane to whatever is in it now.
    f.window.openBottomPane(nullptr); // something else in the pane
    f.page()->hooks.closePage();
    EXPECT_FALSE(f.window.bottomPaneHost->isHidden());
}

TEST(EffectRackPage, PictureOfTheOpenedPage)
{
    uiprefs::current().animatePanels = false; // the pane stands open, without its slide
    RackWindow f;
    f.window.resize(1400, 900);
    f.window.show();
    f.mixer->selectedTrackId = 1;
    f.mixer->runRackMode(0);
    rackpage::Page* page = f.page();
    ASSERT_NE(page, nullptr);
    // The rack starts with two chains. This third one has to come first, because the edit below
    // writes to chains[2].
    page->hooks.applyEdit(QStringLiteral("Add Chain"), 0, [](MixerRack& r) { return rackpage::addChain(r); });
    page->hooks.applyEdit(QStringLiteral("Solo"), 0, [](MixerRack& r) { return rackpage::toggleSolo(r, 1); });
    page->hooks.applyEdit(QStringLiteral("Add Effects"), 0, [](MixerRack& r) {
        r.chains[0].inserts.append(MixerInsert { QStringLiteral("ZamComp"), {}, 0, false, nullptr });
        r.chains[0].inserts.append(MixerInsert { QStringLiteral("Dynamic EQ"), {}, 0, true, nullptr });
        r.chains[2].inserts.append(MixerInsert { QStringLiteral("ZamDelay"), {}, 0, false, nullptr });
        return true;
    });
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    ASSERT_TRUE(page->isVisible());
    EXPECT_GT(page->width(), 400);
    // Saving a picture does not create missing folders, so the folder is made first.
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    EXPECT_TRUE(page->grab().save(QStringLiteral(UI_ARTEFACT_DIR "/effect_rack_opened.png")));
    EXPECT_TRUE(f.window.grab().save(QStringLiteral(UI_ARTEFACT_DIR "/effect_rack_window.png")));

    // The window with the rack in its bottom pane, at the sizes that matter: the
    // smallest it takes, a laptop's and a full HD screen's.
    const QSize smallest = QSize(1024, 640).expandedTo(f.window.minimumSizeHint()).expandedTo(f.window.minimumSize());
    // The smallest size is 1024 x 640, raised in each direction where the window's own minimum is
    // larger. Without that the window would refuse the resize and the size check below would fail.
    // A minimum of 1100 x 600, for instance, would give 1100 x 640.
    const std::pair<QSize, const char*> shots[] = { { smallest, "bottom-pane-rack-smallest.png" },
                                                    { QSize(1280, 800), "bottom-pane-rack.png" },
                                                    { QSize(1920, 1080), "bottom-pane-rack-1920x1080.png" } };
    for (const auto& [size, name] : shots) {
        SCOPED_TRACE(size.width());
        for (int pass = 0; pass < 2; ++pass) { // the splitters give way after the first resize
            f.window.resize(size);
            for (int i = 0; i < 5; ++i)
                QApplication::processEvents();
        }
        EXPECT_EQ(f.window.size(), size);
        ASSERT_TRUE(page->isVisible());
        EXPECT_FALSE(f.window.bottomPaneHost->isHidden());
        // Even at the smallest window size the page must keep more than 120 pixels of height.
        EXPECT_GT(page->height(), 120);
        EXPECT_TRUE(f.window.grab().save(QStringLiteral(UI_ARTEFACT_DIR "/") + QLatin1String(name)));
    }
}
