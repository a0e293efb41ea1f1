// Parameter lists of plug-in instances and the automation menu built from them.
#include "ui/plugins/PluginParameters.h"

#include "plugins/clap/ClapHost.h"
#include "plugins/router/BackendRouter.h"
#include "plugins/router/ProjectLoads.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFileInfo>
#include <QMenu>

using namespace pluginui;

namespace {

// Separators become "---", so that one list comparison checks order, sections and texts together.
QStringList texts(const QMenu& menu)
{
    QStringList out;
    for (QAction* a : menu.actions())
        out << (a->isSeparator() ? QStringLiteral("---") : a->text());
    return out;
}

/** A fake CLAP-like instance of 45 parameters: 3 hidden, 1 read-only. */
QList<ParameterEntry> fortyFive()
{
    QList<ParameterEntry> list;
    for (std::uint32_t i = 0; i < 45; ++i) {
        // Parameters 0 to 2 are hidden and 3 is read-only, so 41 of the 45 remain. The first one
        // listed is "P4" with id 104, which is why ids and positions differ in the tests below.
        const std::uint32_t flags = i < 3 ? 0x4 : i == 3 ? 0x8 : 0x1;
        if (!clapParameterListed(flags, 0.0, 1.0))
            continue;
        list.append({100 + i, parameterName(QStringLiteral("P%1").arg(i), int(list.size()) + 1), 0.0, 1.0, 0.5});
    }
    return list;
}

// The hooks are shared by the whole program, and the tests fill them with lambdas that refer to
// their own locals. TearDown clears them even after a failed ASSERT, so that no later test calls
// into a finished one.
struct LastTouched : ::testing::Test
{
    void TearDown() override
    {
        lastTouchedHook() = nullptr;
        parameterSearchDialog() = nullptr;
    }
};

} // namespace

TEST(PluginParameters, WhichParametersAreListed)
{
    // Flags of 0 are enough to be listed: only the hidden (0x4) and read-only (0x8) bits exclude.
    // The maximum also has to lie above the minimum, so 1 to 1 and 2 to 1 are both dropped.
    struct Clap
    {
        std::uint32_t flags;
        double minimum, maximum;
        bool listed;
    } claps[] = {
        {0, 0, 10, true}, {0x1, 0, 1, true}, {0x4, 0, 1, false}, {0x8, 0, 1, false}, {0, 1, 1, false}, {0, 2, 1, false},
    };
    for (const Clap& c : claps)
        EXPECT_EQ(clapParameterListed(c.flags, c.minimum, c.maximum), c.listed) << c.flags;

    // Automatable (bit 0) and list (bit 3) parameters stay; read-only, hidden and program change go.
    const std::pair<std::int32_t, bool> vst3[] = {
        {0x1, true}, {0x8, true}, {0x20, true}, {0x2, false}, {0x10, false}, {0x8000, false}, {0x8001, false},
    };
    // An excluding bit outweighs the automatable one: 0x8001 has bit 0 set and still goes. 0x20
    // has neither kind of bit and stays.
    for (const auto& [flags, listed] : vst3)
        EXPECT_EQ(vst3ParameterListed(flags), listed) << flags;

    EXPECT_EQ(parameterName(QStringLiteral("  Gain "), 1), QStringLiteral("Gain"));
    // A name of blanks is empty once trimmed, so the number passed in stands in for it.
    EXPECT_EQ(parameterName(QStringLiteral("   "), 3), QStringLiteral("Param 3"));
}

TEST(PluginParameters, ChoicesCarryTheTargetAndSection)
{
    // Negative track indices mark places that are not tracks, -1000 for the master bus and -1 for
    // the global one, and add a suffix. An empty name becomes "Plugin".
    EXPECT_EQ(automationSectionTitle(QString(), 2), QStringLiteral("Plugin"));
    EXPECT_EQ(automationSectionTitle(QStringLiteral("Comp"), -1000), QStringLiteral("Comp  (master bus)"));
    EXPECT_EQ(automationSectionTitle(QStringLiteral("Comp"), -1), QStringLiteral("Comp  (global)"));
    const QList<AutomationChoice> choices =
        automationChoicesForPlugin(2, 810004, QStringLiteral("Comp"), {{7, QStringLiteral("Ratio"), 1.0, 20.0, 4.0}});
    ASSERT_EQ(choices.size(), 1);
    const Automation::Target& t = choices[0].target;
    EXPECT_EQ(choices[0].label, QStringLiteral("Ratio"));
    EXPECT_EQ(choices[0].ownerName, QStringLiteral("Comp"));
    EXPECT_EQ(t.kind, 2);
    EXPECT_EQ(t.trackIndex, 2);
    EXPECT_EQ(t.pluginId, 810004);
    EXPECT_EQ(t.paramId, 7u);
    // The target finds its parameter by id; -1 leaves the index unset.
    EXPECT_EQ(t.paramIndex, -1);
    EXPECT_EQ(t.paramName, QStringLiteral("Ratio"));
    EXPECT_DOUBLE_EQ(t.maximum, 20.0);
    EXPECT_DOUBLE_EQ(t.defaultValue, 4.0);
}

TEST_F(LastTouched, MenuOfAFortyFiveParameterInstance)
{
    const QList<ParameterEntry> params = fortyFive();
    ASSERT_EQ(params.size(), 41);
    // The id is written even for another instance, so the menu has to go by the return value.
    lastTouchedHook() = [](std::int32_t id, std::uint32_t* p) {
        *p = 120;
        return id == 810001;
    };
    QList<AutomationChoice> remaining;
    // Takes the place of the search dialog and keeps the list it would have been given.
    parameterSearchDialog() = [&](const QList<AutomationChoice>& rest, AutomatedPredicate, ChosenCallback) {
        remaining = rest;
    };
    const QList<AutomationChoice> choices = automationChoicesForPlugin(2, 810001, QStringLiteral("Synth"), params);
    std::vector<std::uint32_t> picked;
    QMenu menu;
    fillAutomationTargetMenu(
        &menu, choices, [](const Automation::Target& t) { return t.paramId == 105; },
        [&](const Automation::Target& t) { picked.push_back(t.paramId); });
    const QStringList all = texts(menu);
    // A separator, the title, the last touched entry and another separator make 4; 30 parameters
    // follow, then a separator and the search entry: 36. The 30 run from P4 to P34, because P20
    // has already been shown at the top.
    ASSERT_EQ(all.size(), 36);
    EXPECT_EQ(all.mid(0, 4), (QStringList {"---", "Synth", "P20   (last touched)", "---"}));
    EXPECT_EQ(all.at(4), QStringLiteral("P4"));
    EXPECT_EQ(all.at(33), QStringLiteral("P34"));
    // The search counts all listed parameters but the last touched one: 41 - 1 = 40. It includes
    // the 30 that the menu already shows.
    EXPECT_EQ(all.mid(34), (QStringList {"---", "Search All Parameters...  (40)"}));
    EXPECT_FALSE(menu.actions().at(1)->isEnabled()); // the title
    // Id 105 is the one the predicate reports as automated. Its entry is ticked and disabled, so
    // it cannot be picked a second time.
    QAction* automated = menu.actions().at(5);        // P5
    EXPECT_TRUE(automated->isChecked());
    EXPECT_FALSE(automated->isEnabled());

    menu.actions().at(2)->trigger();
    menu.actions().at(4)->trigger();
    // Position 2 is the last touched P20 with id 120, and position 4 is P4 with id 104.
    EXPECT_EQ(picked, (std::vector<std::uint32_t> {120, 104}));
    menu.actions().last()->trigger();
    ASSERT_EQ(remaining.size(), 40);
    for (const AutomationChoice& c : remaining)
        EXPECT_NE(c.target.paramId, 120u);
}

TEST_F(LastTouched, SectionSizesAroundThirty)
{
    // The limit of 30 does not count the last touched entry. With 31 parameters and one touched, 1
    // + 30 are shown and no search is needed; with 32, one is left over and the search offers the
    // other 31.
    struct Case
    {
        int count;
        bool touchedInside;
        int entries;
        const char* search; // empty: none
    } cases[] = {
        {30, false, 30, ""},
        {31, false, 30, "Search All Parameters...  (31)"},
        {31, true, 31, ""},
        {32, true, 31, "Search All Parameters...  (31)"},
    };
    for (const Case& c : cases) {
        QList<ParameterEntry> params;
        for (int i = 0; i < c.count; ++i)
            params.append({std::uint32_t(i), QStringLiteral("p%1").arg(i)});
        // No parameter here has id 999, so the hook says yes but names one outside the section. No
        // last touched entry may appear then.
        lastTouchedHook() = [&](std::int32_t, std::uint32_t* p) {
            *p = c.touchedInside ? 3 : 999;
            return true;
        };
        QMenu menu;
        // The predicate and the callback are left empty, so filling the menu must work without
        // them.
        fillAutomationTargetMenu(&menu, automationChoicesForPlugin(0, 5, QStringLiteral("S"), params), {}, {});
        const QStringList all = texts(menu);
        // Parameter names start with a small p, while the title "S" and the search entry do not,
        // so only parameters are counted.
        const int entries = int(std::count_if(all.begin(), all.end(), [](const QString& t) {
            return t.startsWith(QLatin1Char('p'));
        }));
        EXPECT_EQ(entries, c.entries) << c.count;
        EXPECT_EQ(all.contains(QStringLiteral("p3   (last touched)")), c.touchedInside);
        EXPECT_EQ(all.last().startsWith(QLatin1String("Search")) ? all.last() : QString(), QString::fromUtf8(c.search));
    }
    QMenu empty;
    // Without choices the menu still gets one disabled line, so that it does not open empty.
    fillAutomationTargetMenu(&empty, {}, {}, {});
    EXPECT_EQ(texts(empty), QStringList {"(no automatable parameters)"});
    EXPECT_FALSE(empty.actions().at(0)->isEnabled());
}

TEST_F(LastTouched, UnsectionedChoicesComeFirst)
{
    // With a false return nothing may be read from the pointer, which is left unset here.
    lastTouchedHook() = [](std::int32_t, std::uint32_t*) { return false; };
    QList<AutomationChoice> choices = automationChoicesForPlugin(0, 5, QStringLiteral("B"), {{1, QStringLiteral("b1")}});
    // This choice has no owner name and is placed between the two sections on purpose: it moves to
    // the top without a separator or title. The sections keep the order they came in, B before A.
    AutomationChoice volume;
    volume.label = QStringLiteral("Volume");
    choices.append(volume);
    choices += automationChoicesForPlugin(0, 6, QStringLiteral("A"), {{1, QStringLiteral("a1")}});
    QMenu menu;
    fillAutomationTargetMenu(&menu, choices, {}, {});
    EXPECT_EQ(texts(menu), (QStringList {"Volume", "---", "B", "b1", "---", "A", "a1"}));
}

TEST(PluginParameters, ZamCompClapListsItsParameters)
{
    const char* path = "/usr/lib/clap/ZamComp.clap";
    if (!QFileInfo::exists(QString::fromLatin1(path)))
        GTEST_SKIP() << "zam-plugins is not installed";
    using morvellan::plugins::ClapHost;
    // Rate, block size and back ends have to be in place before the plug-in is loaded.
    ClapHost::setSampleRate(48000.0);
    ClapHost::setMaxBlockSize(512);
    morvellan::plugins::registerPluginBackends();
    const std::int32_t id = morvellan::plugins::loadClap(path, "com.zamaudio.ZamComp", 0);
    ASSERT_GT(id, 0);
    const QList<ParameterEntry> params = backendParameterList(id);
    ASSERT_GE(params.size(), 5);
    EXPECT_EQ(pluginParameterList(id).size(), params.size()); // no in-house rows: the back end answers
    EXPECT_EQ(pluginTitle(id), QString::fromLatin1(path));
    for (const ParameterEntry& p : params) {
        EXPECT_FALSE(p.name.isEmpty());
        EXPECT_GT(p.maximum, p.minimum) << p.name.toStdString();
        EXPECT_GE(p.defaultValue, p.minimum) << p.name.toStdString();
        EXPECT_LE(p.defaultValue, p.maximum) << p.name.toStdString();
    }
    QMenu menu;
    fillAutomationTargetMenu(&menu,
                             automationChoicesForPlugin(2, id, automationSectionTitle(QStringLiteral("ZamComp"), 2), params),
                             {}, {});
    const QStringList all = texts(menu);
    EXPECT_EQ(all.mid(0, 2), (QStringList {"---", "ZamComp"}));
    // Separator and title make 2, parameters stop at 30, and a longer list adds a separator and
    // the search entry: 12 parameters give 14 lines, 45 give 34.
    EXPECT_EQ(all.size(), 2 + std::min<int>(int(params.size()), 30) + (params.size() > 30 ? 2 : 0));
    // The instance goes while its back end is still registered.
    EXPECT_TRUE(morvellan::plugins::removePluginInstance(id));
    morvellan::plugins::unregisterPluginBackends();
}

TEST(PluginParameters, TheFirstAutomationClipHoldsTheDefaultAcrossItsLength)
{
    // The level is the default's place within the range, held between 0 and 1: 0 in -24 to 24 is
    // 24 / 48 = 0.5, and a default of 2 in 0 to 1 becomes 1. An empty range gives 0 instead of
    // dividing by zero.
    const struct
    {
        double minimum, maximum, defaultValue, level;
    } cases[] = {
        {0.0, 10.0, 5.0, 0.5}, {-24.0, 24.0, 0.0, 0.5}, {0.0, 1.0, 2.0, 1.0}, {0.0, 1.0, -1.0, 0.0},
        {3.0, 3.0, 3.0, 0.0}, // an empty range
    };
    for (const auto& c : cases) {
        Automation::Target target;
        target.paramName = QStringLiteral("Cutoff");
        target.minimum = c.minimum;
        target.maximum = c.maximum;
        target.defaultValue = c.defaultValue;
        const Automation::Clip clip = makeAutomationClip(target, 2.0, 8.0, 17);
        EXPECT_EQ(clip.name, QStringLiteral("Cutoff"));
        EXPECT_DOUBLE_EQ(clip.startSeconds, 2.0);
        EXPECT_DOUBLE_EQ(clip.durationSeconds, 8.0);
        EXPECT_EQ(clip.sourceClipUid, 17);
        ASSERT_EQ(clip.points.size(), 2);
        // Points lie on the project's time line and not relative to the clip: a start of 2 and a
        // length of 8 put the second one at 10.
        EXPECT_DOUBLE_EQ(clip.points[0].t, 2.0);
        EXPECT_DOUBLE_EQ(clip.points[1].t, 10.0);
        for (const Automation::Point& p : clip.points) {
            EXPECT_DOUBLE_EQ(p.v, c.level) << c.defaultValue;
            EXPECT_EQ(p.s, 0);
            EXPECT_DOUBLE_EQ(p.c, 0.0);
        }
    }
    // Ids of 0 and below are no instances, and they give empty results.
    EXPECT_TRUE(pluginTitle(0).isEmpty());
    EXPECT_TRUE(pluginParameterList(-3).isEmpty());
}
