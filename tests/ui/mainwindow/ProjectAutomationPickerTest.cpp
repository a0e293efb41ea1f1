// The automation picker of the project-level lane.
#include "plugins/mvphost/InHousePluginHost.h"
#include "ui/editors/AutomationPicker.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mixer/MixerView.h"
#include "ui/plugins/InstanceNames.h"
#include "ui/timeline/TimelineView.h"

#include <gtest/gtest.h>

using morvellan::plugins::InHousePluginHost;

namespace {

// Opens the picker at a fixed point and reads it back from the window. The cast gives null both
// when nothing opened and when the window holds some other widget, so callers check the result
// before they use it.
AutomationPicker::Popup* openPicker(MainWindow& window)
{
    window.openGlobalAutomationPicker(QPoint(100, 100));
    return dynamic_cast<AutomationPicker::Popup*>(window.automationPicker.data());
}

} // namespace

TEST(ProjectAutomationPicker, WithoutPluginsOffersTempoThenMasterVolumeWithinTheirRanges)
{
    // The first two fields go into the window and the last two are what the picker must offer as
    // defaults. Tempo is held to 60..180 and gain to 0..2.
    struct Case {
        double tempo;
        double gain;
        double shownTempo;
        double shownGain;
    };
    // 200 BPM with gain 3 comes back as 180 and 2, 20 BPM with gain -1 as 60 and 0, and 95 with
    // 0.5 passes unchanged. The gains convert to float and back without rounding, so exact
    // comparison holds.
    for (const Case c : { Case { 200, 3, 180, 2 }, Case { 95, 0.5, 95, 0.5 }, Case { 20, -1, 60, 0 } }) {
        SCOPED_TRACE(c.tempo);
        MainWindow window;
        TimelineView timeline;
        MixerView mixer;
        mixer.strips = { makeStripRecord(0, QStringLiteral("Master"), 0, {}, float(c.gain), true) };
        window.timeline = &timeline;
        window.mixerViewWidget = &mixer;
        // The tempo is written straight into the applied state, so no project has to be opened for
        // the picker to read it.
        window.appliedState.metadata.tempo = c.tempo;
        AutomationPicker::Popup* popup = openPicker(window);
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(popup->title(), QStringLiteral("Project"));
        // A fatal check, because the two index accesses below would run past the end of a shorter
        // list.
        ASSERT_EQ(popup->choices().size(), 2);
        const AutomationChoice& tempo = popup->choices()[0];
        EXPECT_EQ(tempo.label, QStringLiteral("Tempo Change at Playhead"));
        EXPECT_EQ(tempo.target.kind, Automation::Tempo);
        EXPECT_EQ(tempo.target.trackIndex, -1000);
        EXPECT_EQ(tempo.target.minimum, 60.0);
        EXPECT_EQ(tempo.target.maximum, 180.0);
        EXPECT_EQ(tempo.target.defaultValue, c.shownTempo);
        const AutomationChoice& master = popup->choices()[1];
        EXPECT_EQ(master.label, QStringLiteral("Master Volume"));
        EXPECT_EQ(master.target.kind, Automation::MasterVolume);
        EXPECT_EQ(master.target.maximum, 2.0);
        EXPECT_EQ(master.target.defaultValue, c.shownGain);
        EXPECT_TRUE(master.ownerName.isEmpty());
    }
}

// The same window is asked twice. With no timeline nothing opens; adding just a timeline is
// enough, and with the mixer still null the master volume at index 1 defaults to 1.0.
TEST(ProjectAutomationPicker, NothingOpensWithoutATimelineAndNoMixerMeansUnityGain)
{
    MainWindow window;
    window.timeline = nullptr;
    window.mixerViewWidget = nullptr;
    EXPECT_EQ(openPicker(window), nullptr);
    TimelineView timeline;
    window.timeline = &timeline;
    AutomationPicker::Popup* popup = openPicker(window);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->choices()[1].target.defaultValue, 1.0);
}

// Three instances of one plug-in differ in a single respect each: one has no given name, one is
// named, one sits on a strip. The picker must offer the first two and leave out the third.
TEST(ProjectAutomationPicker, OffersTheParametersOfUnplacedPluginsAndAddsTheChosenLane)
{
    InHousePluginHost& host = InHousePluginHost::instance();
    const std::int32_t unplaced = host.createInstance("morvellan.dynamiceq", -1);
    const std::int32_t named = host.createInstance("morvellan.dynamiceq", -1);
    const std::int32_t onTrack = host.createInstance("morvellan.dynamiceq", -1);
    // The host outlives the test: its instances go with it, so no later test
    // (or a repeat) sees them as unplaced plug-ins.
    struct Remove {
        InHousePluginHost& host;
        std::int32_t ids[3];
        ~Remove()
        {
            for (std::int32_t id : ids)
                host.removeInstance(id);
        }
    } remove { host, { unplaced, named, onTrack } };
    // The guard above is built before this first fatal check, so the instances are removed even
    // when an assertion returns early. It also stands before the window, so the window is
    // destroyed while they still exist.
    ASSERT_GE(unplaced, 900000);
    pluginui::instanceNames().insert(named, QStringLiteral("Bus EQ"));

    MainWindow window;
    TimelineView timeline;
    MixerView mixer;
    mixer.strips = { makeStripRecord(0, QStringLiteral("Keys"), 0, { onTrack }) };
    window.timeline = &timeline;
    window.mixerViewWidget = &mixer;
    AutomationPicker::Popup* popup = openPicker(window);
    ASSERT_NE(popup, nullptr);

    const int parameters = host.parameterCount(unplaced);
    ASSERT_GT(parameters, 0);
    // Tempo and master volume take indexes 0 and 1, then come the parameters of the two unplaced
    // instances. With 5 parameters per plug-in that would be 12 choices: 2 to 6 for the unnamed
    // one and 7 to 11 for the named one.
    ASSERT_EQ(popup->choices().size(), 2 + 2 * parameters);
    QString engineName;
    // An instance without an entry in instanceNames is labelled with the host's own name for it,
    // which is looked up here by id.
    for (const auto& [id, name] : host.instanceList())
        if (id == unplaced)
            engineName = QString::fromStdString(name);
    const AutomationChoice& firstParam = popup->choices()[2];
    EXPECT_EQ(firstParam.target.kind, Automation::PluginParam);
    EXPECT_EQ(firstParam.target.trackIndex, -1000);
    EXPECT_EQ(firstParam.ownerName, engineName);
    for (const AutomationChoice& c : popup->choices().mid(2))
        EXPECT_NE(c.target.pluginId, onTrack);
    EXPECT_EQ(popup->choices()[2 + parameters].ownerName, QStringLiteral("Bus EQ"));
    morvellan::mvp::ParameterInfo info {};
    ASSERT_TRUE(host.parameterInfo(unplaced, 0, info));
    EXPECT_EQ(firstParam.label, QString::fromUtf8(info.name));
    EXPECT_EQ(firstParam.target.paramId, std::uint32_t(info.id));
    EXPECT_EQ(firstParam.target.minimum, double(info.min));
    EXPECT_EQ(firstParam.target.maximum, double(info.max));

    // Picking adds a project lane through one undo step; the picker then sees it as present.
    EXPECT_FALSE(popup->isPresent(firstParam.target));
    // The argument is an index into choices, so 2 picks the first parameter of the unnamed
    // instance.
    popup->choose(2);
    ASSERT_EQ(timeline.automationLanes.size(), 1);
    EXPECT_EQ(timeline.automationLanes[0].parentTrack, -1000);
    EXPECT_EQ(window.undoStack->count(), 1);
    EXPECT_EQ(window.undoStack->text(0), QStringLiteral("Add automation: %1").arg(firstParam.label));
    AutomationPicker::Popup* again = openPicker(window);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->isPresent(firstParam.target));
    again->choose(2); // a duplicate lane is refused
    EXPECT_EQ(timeline.automationLanes.size(), 1);
    // Had the refused duplicate pushed an undo step, this undo would take back that step and the
    // lane would still be there.
    window.undoStack->undo();
    EXPECT_TRUE(timeline.automationLanes.isEmpty());
    window.undoStack->redo();
    EXPECT_EQ(timeline.automationLanes.size(), 1);
}
