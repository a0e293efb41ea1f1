#include "app/core/SettingsKeys.h"
#include "app/Workflow.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSettings>

TEST(Workflow, parseNameAcceptsTheThreeNamesAndTheLinearAlias)
{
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
    workflow::readActive({ QStringLiteral("Morvellan"), QStringLiteral("--workflow"), QStringLiteral(" Simple ") });
    EXPECT_EQ(workflow::active(), 2);
    EXPECT_TRUE(workflow::runOverride());

    save("morvellan");
    workflow::readActive({ QStringLiteral("Morvellan"), QStringLiteral("--workflow"), QStringLiteral("bogus") });
    EXPECT_EQ(workflow::active(), 1);
    EXPECT_TRUE(workflow::runOverride());

    // An option given last counts as absent.
    qputenv("MORVELLAN_WORKFLOW", "nonsense");
    save("simple");
    workflow::readActive({ QStringLiteral("Morvellan"), QStringLiteral("--workflow") });
    EXPECT_EQ(workflow::active(), 2);
    EXPECT_FALSE(workflow::runOverride());
}

TEST_F(WorkflowChoice, theSavedSettingDecidesWithoutOverride)
{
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
