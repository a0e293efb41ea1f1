// The main window as the plug-in controller's host: accessors over tracks,
// mixer and timeline, and the editor of in-house plug-ins docked in the bottom pane.
#include "plugins/mvphost/InHousePluginHost.h"
#include "ui/audiotools/PluginStateBytes.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mixer/MixerView.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackHeaderWidget.h"
#include "ui/theme/UiPrefs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QStackedWidget>

#include <vector>

using morvellan::plugins::InHousePluginHost;

namespace {

/** A window with a mixer of three tracks and a master, and a timeline of four rows. */
struct WindowFixture {
    MainWindow window;
    // Both views are made with the window as their parent, and Qt deletes children with their
    // parent, so the fixture holds plain pointers and must not delete them itself.
    MixerView* mixer = new MixerView(&window);
    TimelineView* timeline = new TimelineView(&window);
    WindowFixture()
    {
        // Plug-in ids appear both as the third argument and inside the braces, so the channel
        // look-ups can be tried on either place. Vox has no plug-in, and the last strip is the
        // master, which the track count of 3 leaves out.
        mixer->strips = { makeStripRecord(0, QStringLiteral("Bass"), 900100),
                          makeStripRecord(1, QStringLiteral("Keys"), 900101, { 900200 }),
                          makeStripRecord(2, QStringLiteral("Vox")),
                          makeStripRecord(3, QStringLiteral("Master"), 0, { 900300 }, 1.0f, true) };
        // The window's accessors answer through these fields, so the fixture's views take effect
        // only once they are assigned here.
        window.mixerViewWidget = mixer;
        window.timeline = timeline;
        window.trackHeaders.clear(); // the fixture's own headers stand for the window's
        // One row more than there are track headers: row 3 exists in the timeline but has no
        // header to take a name from.
        timeline->setRowCount(4);
        // Rows 0 and 3 keep the default kind and can take an instrument; rows 1 and 2 are set to
        // the two kinds that cannot.
        timeline->setTrackKind(1, TimelineView::Vca);
        timeline->setTrackKind(2, TimelineView::NoPlugins);
        // The empty second name makes the window fall back to the header's label. The label number
        // is the list's size before the append, so the headers are "Label 0", "Label 1" and "Label
        // 2".
        for (const char* name : { "Bass", "", "Vox" }) {
            auto* header = new TrackHeaderWidget(&window);
            header->label = QStringLiteral("Label %1").arg(window.trackHeaders.size());
            header->modelName = QString::fromLatin1(name);
            window.trackHeaders.append(header);
        }
        // Two colours for four rows, so that index 2 is a real row without a colour.
        window.trackColors = { Qt::red, Qt::green };
    }
};

/** The dynamic EQs of one case, removed with it (declared before its window, so after the
    window goes): instances left in the process-wide host would give later cases' names a " #n". */
struct DynEqs {
    std::vector<std::int32_t> ids;
    std::int32_t make()
    {
        // A failed creation is handed back to the caller but not recorded, so the destructor
        // removes only instances that exist. Callers assert the id before they use it.
        const std::int32_t id = InHousePluginHost::instance().createInstance("morvellan.dynamiceq", -1);
        if (id > 0)
            ids.push_back(id);
        return id;
    }
    DynEqs() = default;
    // A copy would remove the same instances a second time. Deleting the copy constructor also
    // suppresses the implicit default one, hence the explicit default above.
    DynEqs(const DynEqs&) = delete;
    DynEqs& operator=(const DynEqs&) = delete;
    ~DynEqs()
    {
        for (const std::int32_t id : ids)
            InHousePluginHost::instance().removeInstance(id);
    }
};

/** Moves the DynEQ's output parameter away from where it is. */
void changeOutput(std::int32_t id)
{
    InHousePluginHost& host = InHousePluginHost::instance();
    morvellan::mvp::ParameterInfo info {};
    // A fatal assertion in a helper returns from the helper only. The calling test goes on, so it
    // has to check for itself that the state really changed.
    ASSERT_TRUE(host.parameterInfo(id, 88, info));
    const float now = host.getParameter(id, info.id);
    // Goes to the maximum, or to the minimum when the value is already there, so the value moves
    // whatever it was, as long as the two limits differ.
    host.setParameter(id, info.id, now == info.max ? info.min : info.max);
}

} // namespace

TEST(PluginHostOperations, TrackAccessorsAnswerInsideTheirRangesOnly)
{
    WindowFixture f;
    EXPECT_EQ(f.window.trackCount(), 3); // the mixer's track strips before the timeline's four rows
    struct Case {
        int row;
        const char* name;
        bool takesInstrument;
    };
    // Rows -1 and 4 lie just outside the four rows. Row 1 shows its label because its model name
    // is empty, and row 3 has no name yet still takes an instrument, because that depends on the
    // timeline and not on the headers.
    for (const Case c : { Case { -1, "", false }, Case { 0, "Bass", true }, Case { 1, "Label 1", false },
                          Case { 2, "Vox", false }, Case { 3, "", true }, Case { 4, "", false } }) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(f.window.trackName(c.row), QString::fromLatin1(c.name));
        EXPECT_EQ(f.window.canTakeInstrument(c.row), c.takesInstrument);
    }
    // The entry stays in the list after the delete, so the accessor has to notice that its header
    // is gone and answer with an empty name.
    delete f.window.trackHeaders[2].data(); // a header that went away
    EXPECT_EQ(f.window.trackName(2), QString());

    EXPECT_EQ(f.window.trackColorAt(1), QColor(Qt::green));
    EXPECT_FALSE(f.window.trackColorAt(2).isValid());
    EXPECT_FALSE(f.window.trackColorAt(-1).isValid());
    ASSERT_NE(f.window.timelineClips(), nullptr);
    // Comparing addresses proves that callers get the timeline's own clips and not a copy.
    EXPECT_EQ(f.window.timelineClips(), &f.timeline->clips);
    EXPECT_EQ(f.window.mixerView(), f.mixer);
    EXPECT_EQ(f.window.hostWidget(), &f.window);

    // 900100 is the id given directly to strip 0, 900200 comes from the list of strip 1. A plug-in
    // on the master gives -1000 and not its strip index 3, and an id on no strip gives -1, so
    // callers must not treat every negative answer as "not found".
    EXPECT_EQ(f.window.mixerChannelOfPlugin(900100), 0);
    EXPECT_EQ(f.window.mixerChannelOfPlugin(900200), 1);
    EXPECT_EQ(f.window.mixerChannelOfPlugin(900300), -1000);
    EXPECT_EQ(f.window.mixerChannelOfPlugin(900400), -1);
}

TEST(PluginHostOperations, WithoutATimelineTheTrackAccessorsAreEmpty)
{
    MainWindow window;
    // Cleared explicitly, so that the result does not depend on what the window's constructor puts
    // there.
    window.mixerViewWidget = nullptr;
    window.timeline = nullptr;
    EXPECT_EQ(window.trackCount(), 16); // neither a mixer nor a timeline
    // The fallback count of 16 does not make row 0 usable: without a timeline no row takes an
    // instrument.
    EXPECT_FALSE(window.canTakeInstrument(0));
    EXPECT_EQ(window.timelineClips(), nullptr);
    EXPECT_EQ(window.mixerView(), nullptr);
    EXPECT_EQ(window.mixerChannelOfPlugin(900100), -1);
}

TEST(PluginHostOperations, InputMonitoringStateFollowsArmingAndMonitoringMode)
{
    WindowFixture f;
    // No device stream is open in a test: "could monitor" turns into 1.
    EXPECT_EQ(f.window.inputMonitorStateFor(900100), 1);
    // Armed tracks are held by track index, and 0 is the strip that carries 900100.
    f.window.armedTracks.insert(0);
    EXPECT_EQ(f.window.inputMonitorStateFor(900100), 1); // armed, monitoring mode 0
    f.window.trackMonitoring[0].mode = 2;
    // The answer 3 needs both conditions: arming alone left it at 1 above, and mode 2 on the armed
    // track raises it.
    EXPECT_EQ(f.window.inputMonitorStateFor(900100), 3);
    EXPECT_EQ(f.window.inputMonitorStateFor(900101), 1); // its track is not armed
    EXPECT_EQ(f.window.inputMonitorStateFor(777), 1);    // on no track
    f.window.mixerViewWidget = nullptr;
    // A missing mixer is told apart from a plug-in that is on no track: the first gives 2, the
    // second gives 1, although the track is still armed here.
    EXPECT_EQ(f.window.inputMonitorStateFor(900100), 2);
}

TEST(PluginHostOperations, ChainsMapsFlagsAndTheStockSamplerTest)
{
    DynEqs eqs;
    MainWindow window;
    midifx::Chain chain { midifx::makeEffect(0) };
    window.midiFxChains.insert(900000, chain);
    EXPECT_EQ(window.midiFxFor(900000), chain);
    EXPECT_TRUE(window.midiFxFor(5).isEmpty());
    // An id without a map gets a fresh empty one, whose next id starts at 1 while the default id
    // is 0.
    const artic::Map none = window.articulationMapFor(5);
    EXPECT_TRUE(none.name.isEmpty());
    EXPECT_EQ(none.defaultId, 0);
    EXPECT_EQ(none.nextId, 1);
    EXPECT_TRUE(none.items.isEmpty());

    // Sets the modified flag without pushing an undo step, so the stack stays empty.
    window.markProjectModified();
    EXPECT_TRUE(window.projectModified);
    EXPECT_EQ(window.undoStack->count(), 0);
    EXPECT_FALSE(window.isHeadlessRender());
    window.headlessRender = true;
    EXPECT_TRUE(window.isHeadlessRender());

    const std::int32_t eq = eqs.make();
    ASSERT_GE(eq, 900000);
    EXPECT_FALSE(window.isStockSampler(eq));       // another in-house plug-in
    EXPECT_FALSE(window.isStockSampler(150000));   // out of process: never the stock sampler
    EXPECT_FALSE(window.isStockSampler(0));
}

TEST(DockedEditor, ShowsTheDynamicEqInTheBottomPane)
{
    DynEqs eqs;
    MainWindow window;
    window.resize(1280, 800);
    // A child widget counts as visible only when its window is shown, so the visibility checks
    // below need this.
    window.show();
    const std::int32_t id = eqs.make();
    ASSERT_GE(id, 900000) << "the shipped dynamic EQ is needed in " MVP_PLUGIN_DIR;
    window.showDockedPluginEditor(id);
    // Lets pending show and layout events run before the editor's height is read and the window is
    // grabbed.
    QApplication::processEvents();

    ASSERT_NE(window.dockedEditorContainer, nullptr);
    EXPECT_EQ(window.dockedEditorContainer->objectName(), QStringLiteral("DockedPluginEditor"));
    EXPECT_EQ(window.dockedPluginId, id);
    EXPECT_EQ(window.frontPluginId, id);
    ASSERT_TRUE(window.dockedEditor);
    EXPECT_TRUE(window.dockedEditor->isVisible());
    EXPECT_TRUE(window.dockedEditorShown);
    EXPECT_TRUE(window.bottomPaneHost->isVisible());
    EXPECT_EQ(window.bottomPaneStack->currentWidget(), window.bottomEditorPage);
    // Docking records the plug-in's state as a baseline, which later edits are measured against.
    EXPECT_TRUE(window.stateBaselines.contains(id));
    EXPECT_GT(window.dockedEditor->height(), 200);

    // Saving an image does not create missing folders, so the path is made first.
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    EXPECT_TRUE(window.grab().save(QStringLiteral(UI_ARTEFACT_DIR "/docked-dynamic-eq.png")));
}

TEST(DockedEditor, DockingAnotherInstanceTurnsTheEditsIntoOneUndoStep)
{
    DynEqs eqs;
    MainWindow window;
    window.resize(1280, 800);
    window.show();
    const std::int32_t first = eqs.make();
    const std::int32_t second = eqs.make();
    ASSERT_GE(first, 900000);
    window.showDockedPluginEditor(first);
    // Read after docking and before the edit, so it is the state that undo has to bring back.
    const QByteArray before = pluginStateBytes(first);
    ASSERT_FALSE(before.isEmpty());

    // Docking the same instance again only shows the pane again.
    window.showDockedPluginEditor(first);
    EXPECT_EQ(window.undoStack->count(), 0);

    // The edit goes straight to the host and pushes no command; the window turns it into an undo
    // step only when another instance is docked.
    changeOutput(first);
    const QByteArray after = pluginStateBytes(first);
    ASSERT_NE(after, before);
    window.showDockedPluginEditor(first);
    EXPECT_EQ(window.undoStack->count(), 0); // still the same instance: no step yet

    // A guarded pointer, taken before the switch. No events are processed before it is checked, so
    // the old editor must be gone by the time the call returns.
    QPointer<QWidget> firstEditor = window.dockedEditor;
    window.showDockedPluginEditor(second);
    EXPECT_TRUE(firstEditor.isNull());
    EXPECT_EQ(window.dockedPluginId, second);
    EXPECT_FALSE(window.stateBaselines.contains(first));
    EXPECT_TRUE(window.stateBaselines.contains(second));
    ASSERT_EQ(window.undoStack->count(), 1);
    QString name;
    // The step's text uses the host's name for the instance, which can carry a number, so the
    // expected name is looked up and not written out.
    for (const auto& [instance, text] : InHousePluginHost::instance().instanceList())
        if (instance == first)
            name = QString::fromStdString(text);
    ASSERT_FALSE(name.isEmpty());
    EXPECT_EQ(window.undoStack->text(0), QStringLiteral("Change %1 Settings").arg(name));
    // QUndoStack runs a command's redo as soon as it is pushed, so redo must leave a plug-in that
    // already holds the new state as it is.
    EXPECT_EQ(pluginStateBytes(first), after); // pushing changes nothing

    window.undoStack->undo();
    EXPECT_EQ(pluginStateBytes(first), before);
    window.undoStack->redo();
    EXPECT_EQ(pluginStateBytes(first), after);
    window.undoStack->undo();
    EXPECT_EQ(pluginStateBytes(first), before);

    // An unchanged instance leaves no step when another is docked.
    window.showDockedPluginEditor(first);
    EXPECT_EQ(window.undoStack->count(), 1);
}

TEST(DockedEditor, AnEditorThatCannotBeMadeLeavesNoDockedState)
{
    MainWindow window;
    window.show();
    window.showDockedPluginEditor(0); // nothing at all for ids of 0 or less
    // Ids of 0 or less return before the container is even created.
    EXPECT_EQ(window.dockedEditorContainer, nullptr);

    window.showDockedPluginEditor(912345); // no such instance
    EXPECT_EQ(window.statusText, QStringLiteral("The plug-in's editor could not be opened"));
    EXPECT_EQ(window.lastToast, window.statusText);
    // An unknown positive id gets as far as trying and reports the failure, but has to end with 0,
    // the value for "nothing docked".
    EXPECT_EQ(window.dockedPluginId, 0);
    EXPECT_FALSE(window.dockedEditorShown);
    EXPECT_FALSE(window.dockedEditor);
}

TEST(DockedEditor, EditorDestroyedByItsPluginHidesThePane)
{
    struct KeepAnimation {
        // The preferences are shared by the whole process. Restoring them in a destructor also
        // covers the early return of a failed assertion.
        bool was = uiprefs::current().animatePanels;
        ~KeepAnimation() { uiprefs::current().animatePanels = was; }
    } keepAnimation;
    uiprefs::current().animatePanels = false; // the pane closes at once, without its slide
    DynEqs eqs;
    MainWindow window;
    window.show();
    auto* pianoRoll = new QWidget(&window);
    window.pianoRollPage = pianoRoll;
    // These flags pretend that other content occupies the window, so that docking has something to
    // clear.
    window.pianoRollInBottomPane = true;
    window.effectRackShown = true;
    window.pianoRollWorkspaceInFront = true;
    const std::int32_t id = eqs.make();
    ASSERT_GE(id, 900000);
    window.showDockedPluginEditor(id);
    EXPECT_FALSE(window.pianoRollInBottomPane);
    EXPECT_TRUE(pianoRoll->isHidden());
    EXPECT_FALSE(window.effectRackShown);
    EXPECT_FALSE(window.pianoRollWorkspaceInFront);

    // Stands for a plug-in that destroys its own editor. The checks follow without any event
    // processing, so the window has to react during the deletion itself.
    delete window.dockedEditor.data();
    EXPECT_EQ(window.dockedPluginId, 0);
    EXPECT_FALSE(window.dockedEditorShown);
    EXPECT_TRUE(window.bottomPaneHost->isHidden());
}
