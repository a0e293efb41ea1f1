/*
 * Tests the parsing of workflow names, the choice of the active workflow and the calling of
 * listeners when it changes. In memory a workflow is a number, 0 for morvellan, 1 for linear and 2
 * for simple; names are used in the settings, the environment and the command line. readActive
 * settles the number at start, and runOverride tells whether it came from outside the settings.
 * Number, flag, listeners and change counter belong to the whole process, so what one case leaves
 * behind can reach the next.
 */
#include "app/core/SettingsKeys.h"
#include "app/Workflow.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSettings>

#include <cstdint>
#include <vector>

TEST(Workflow, parseNameAcceptsTheThreeNamesAndTheLinearAlias)
{
    // A refused name must leave the caller's variable alone, so the 7 put in beforehand has to
    // survive. Outer blanks and letter case are ignored, but a blank inside, as in "sim ple", is
    // not.
    const struct
    {
        const char* name;
        bool ok;
        int number;
    } cases[] = {
        { "morvellan", true, 0 }, { "linear", true, 1 }, { "standard", true, 1 }, { "simple", true, 2 },
        { " Simple ", true, 2 },  { "LINEAR", true, 1 }, { "", false, 7 },        { "bogus", false, 7 },
        { "sim ple", false, 7 },
    };
    for (const auto& c : cases) {
        int number = 7;
        EXPECT_EQ(workflow::parseName(QString::fromUtf8(c.name), number), c.ok) << c.name;
        EXPECT_EQ(number, c.number) << c.name;
    }
}

class WorkflowChoice : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Morvellan"));
        QCoreApplication::setApplicationName(QStringLiteral("Morvellan"));
        qunsetenv("MORVELLAN_WORKFLOW");
    }
    static void save(const char* name) { QSettings().setValue(settingskey::workflowActive, QString::fromUtf8(name)); }
};

TEST_F(WorkflowChoice, theSwitchBeatsTheEnvironmentWhichBeatsTheSavedSetting)
{
    save("simple");
    qputenv("MORVELLAN_WORKFLOW", "linear");
    // The switch value is parsed like other names, so " Simple " gives 2 although the environment
    // asks for 1.
    workflow::readActive({ QStringLiteral("Morvellan"), QStringLiteral("--workflow"), QStringLiteral(" Simple ") });
    EXPECT_EQ(workflow::active(), 2);
    EXPECT_TRUE(workflow::runOverride());

    save("morvellan");
    // An unusable switch value does not end the search: "linear", still in the environment, gives
    // 1 instead of the saved 0, and that too is an override.
    workflow::readActive({ QStringLiteral("Morvellan"), QStringLiteral("--workflow"), QStringLiteral("bogus") });
    EXPECT_EQ(workflow::active(), 1);
    EXPECT_TRUE(workflow::runOverride());

    // An option given last counts as absent.
    qputenv("MORVELLAN_WORKFLOW", "nonsense");
    // The unusable environment value is passed over as well, which leaves the saved name to
    // decide.
    save("simple");
    workflow::readActive({ QStringLiteral("Morvellan"), QStringLiteral("--workflow") });
    EXPECT_EQ(workflow::active(), 2);
    EXPECT_FALSE(workflow::runOverride());
}

TEST_F(WorkflowChoice, theSavedSettingDecidesWithoutOverride)
{
    // Saved names know the same alias, so "standard" gives 1. The null entry means that the key is
    // removed, a different state from a stored empty text, yet both give 0.
    const struct
    {
        const char* saved;
        int number;
    } cases[] = { { "standard", 1 }, { "simple", 2 }, { "unknown", 0 }, { "", 0 }, { nullptr, 0 } };
    for (const auto& c : cases) {
        if (c.saved)
            save(c.saved);
        else
            QSettings().remove(settingskey::workflowActive);
        workflow::readActive({ QStringLiteral("Morvellan") });
        EXPECT_EQ(workflow::active(), c.number) << (c.saved ? c.saved : "(absent)");
        EXPECT_FALSE(workflow::runOverride());
    }
}

TEST(WorkflowValue, onlyOneAndTwoCountAsLinearOrSimple)
{
    const struct
    {
        int number;
        bool linearOrSimple;
    } cases[] = { { -1, false }, { 0, false }, { 1, true }, { 2, true }, { 3, false }, { INT32_MIN, false } };
    for (const auto& c : cases) {
        EXPECT_EQ(workflow::linearOrSimple(c.number), c.linearOrSimple) << c.number;
        // setActiveState keeps odd numbers such as -1 as they are, so isLinearOrSimple itself has
        // to treat them as neither.
        workflow::setActiveState(c.number, false);
        EXPECT_EQ(workflow::isLinearOrSimple(), c.linearOrSimple) << c.number;
    }
    workflow::setActiveState(0, false);
}

TEST(WorkflowValue, setActiveRunsEachListenerOnceInOrderAndOnlyOnAChange)
{
    workflow::setActiveState(0, false);
    // Listeners without captures reach the vector through this static pointer. They stay
    // registered after the case, and the null check then turns them into calls without effect.
    static std::vector<int>* heard = nullptr;
    std::vector<int> calls;
    heard = &calls;
    workflow::listeners().push_back([] {
        if (heard)
            heard->push_back(1);
    });
    workflow::listeners().push_back([] {
        if (heard)
            heard->push_back(2);
    });
    // Compared with its starting value, since earlier changes in the process may have raised it.
    const int counted = workflow::changeCounter().load();

    workflow::setActive(1);
    workflow::setActive(1);
    EXPECT_EQ(calls, (std::vector<int> { 1, 2 })) << "the same value twice runs the listeners once";
    EXPECT_EQ(workflow::active(), 1);
    EXPECT_TRUE(workflow::runOverride()) << "a value set from outside the settings";
    EXPECT_EQ(workflow::changeCounter().load(), counted + 1);

    workflow::setActive(3); // kept as given; behaves like the default
    EXPECT_EQ(workflow::active(), 3);
    EXPECT_FALSE(workflow::isLinearOrSimple());
    // Two listeners and two real changes, 0 to 1 and 1 to 3, make four calls.
    EXPECT_EQ(calls.size(), 4u);
    // Cleared before calls goes out of scope; otherwise a later change would write into a
    // destroyed vector.
    heard = nullptr;
    workflow::setActiveState(0, false);
}

TEST_F(WorkflowChoice, storeAndActivateWritesTheNameAndRunsListenersOnAChangeOrAfterAnOutsideChoice)
{
    static int runs = 0;
    workflow::listeners().push_back([] { ++runs; });
    workflow::setActiveState(0, false);
    // The repeated 2 leaves the count at 2 because nothing changed. 3 and -1 are stored as
    // "morvellan" and become 0, which is already active, so the count stays at 3.
    const struct
    {
        int number;
        const char* stored;
        int active;
        int runsAfter; // listener runs counted from the start of the table
    } cases[] = { { 1, "linear", 1, 1 }, { 2, "simple", 2, 2 }, { 2, "simple", 2, 2 },
                  { 0, "morvellan", 0, 3 }, { 3, "morvellan", 0, 3 }, { -1, "morvellan", 0, 3 } };
    runs = 0;
    for (const auto& c : cases) {
        workflow::storeAndActivate(c.number);
        EXPECT_EQ(QSettings().value(settingskey::workflowActive).toString(), QString::fromUtf8(c.stored)) << c.number;
        EXPECT_EQ(workflow::active(), c.active) << c.number;
        EXPECT_EQ(runs, c.runsAfter) << c.number;
        EXPECT_FALSE(workflow::runOverride());
    }
    // An unchanged value chosen from outside the settings still runs the listeners once.
    workflow::setActiveState(0, true);
    workflow::storeAndActivate(0);
    EXPECT_EQ(runs, 4);
    workflow::storeAndActivate(0);
    EXPECT_EQ(runs, 4);
}
