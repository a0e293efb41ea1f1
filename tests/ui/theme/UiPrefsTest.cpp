// The interface preferences, the tooltip gate, the change listeners and the
// animate-panels switch of animations.
#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "ui/theme/UiPrefs.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHelpEvent>
#include <QVariantAnimation>

#include <memory>

namespace {

// The organisation and application names are set before applySettingsFolder() runs, and all of it
// before the test body, so that no test opens its settings under other names.
class StoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Morvellan"));
        QCoreApplication::setApplicationName(QStringLiteral("Morvellan"));
        app::applySettingsFolder();
    }
};

// Counts the events that get past the filters. An event filter that returns true ends delivery
// before event() is called, so a count that stays put shows that the event was swallowed.
class Target : public QObject
{
public:
    int toolTips = 0;
    int others = 0;
    bool event(QEvent* e) override
    {
        (e->type() == QEvent::ToolTip ? toolTips : others)++;
        return true;
    }
};

} // namespace

using UiPreferencesStore = StoreTest;

TEST_F(UiPreferencesStore, missingKeysGiveTrueAndStoredFalseIsFalseFromTheFirstCall)
{
    UiPreferences p { false, false, false };
    uiprefs::load(p);
    EXPECT_TRUE(p.showTooltips && p.animatePanels && p.hoverNames);

    {
        auto store = app::openSettings();
        // One false is stored as a bool and one as text, and both must read back as false.
        // animatePanels is left unset and keeps its default of true.
        store->setValue(settingskey::showTooltips, false);
        store->setValue(settingskey::hoverNames, QStringLiteral("false"));
    }
    const UiPreferences& current = uiprefs::current();
    EXPECT_FALSE(current.showTooltips);
    EXPECT_TRUE(current.animatePanels);
    EXPECT_FALSE(current.hoverNames);
    // current() hands out one shared object. Other tests rely on this when they write a switch
    // through it and expect the code under test to see the change.
    EXPECT_EQ(&uiprefs::current(), &current);
}

TEST_F(UiPreferencesStore, theTooltipGateSwallowsTooltipsOnlyWhileTheyAreOff)
{
    // The gate is installed once and the switch flipped afterwards, so it has to read showTooltips
    // for each event. The tooltip count goes 1, 1, 2.
    uiprefs::TooltipGate gate;
    Target target;
    target.installEventFilter(&gate);
    QHelpEvent tip(QEvent::ToolTip, QPoint(1, 1), QPoint(1, 1));
    QEvent other(QEvent::User);

    QCoreApplication::sendEvent(&target, &tip);
    EXPECT_EQ(target.toolTips, 1);
    uiprefs::current().showTooltips = false;
    QCoreApplication::sendEvent(&target, &tip);
    QCoreApplication::sendEvent(&target, &other);
    EXPECT_EQ(target.toolTips, 1);
    EXPECT_EQ(target.others, 1);
    uiprefs::current().showTooltips = true;
    QCoreApplication::sendEvent(&target, &tip);
    EXPECT_EQ(target.toolTips, 2);
}

TEST(ChangeListeners, idsRunInOrderAndAreNeverReused)
{
    QObject owner;
    notifyChangeListeners(); // an empty list: nothing happens
    // The literal ids need a counter that no earlier test has moved, so this test has to start
    // with fresh listener state.
    EXPECT_EQ(registerChangeListener(&owner, {}), 1);
    EXPECT_EQ(registerChangeListener(&owner, {}), 2);
    unregisterChangeListener(1);
    unregisterChangeListener(1);
    unregisterChangeListener(99);
    EXPECT_EQ(registerChangeListener(&owner, {}), 3);
    ASSERT_EQ(changeListenerList().size(), 2u);
    EXPECT_EQ(changeListenerList()[0].id, 2);
    EXPECT_EQ(changeListenerList()[1].id, 3);
    notifyChangeListeners(); // empty callbacks with a live owner stay
    EXPECT_EQ(changeListenerList().size(), 2u);
}

TEST(ChangeListeners, aPassRunsOverASnapshotAndChecksOwnersAtCallTime)
{
    QString calls;
    QObject ownerA;
    auto ownerB = std::make_unique<QObject>();
    QObject ownerC;
    // Captured by reference because idC is known only after A's callback has been registered; the
    // callback reads it when the pass runs.
    int idC = 0;
    int idD = 0;
    bool firstPass = true;
    registerChangeListener(&ownerA, [&] {
        calls += QLatin1Char('A');
        if (firstPass) {
            unregisterChangeListener(idC); // still runs in this pass
            ownerB.reset();                // stops B at once
            idD = registerChangeListener(&ownerA, [&] { calls += QLatin1Char('D'); }); // next pass
        }
    });
    registerChangeListener(ownerB.get(), [&] { calls += QLatin1Char('B'); });
    idC = registerChangeListener(&ownerC, [&] { calls += QLatin1Char('C'); });

    notifyChangeListeners();
    EXPECT_EQ(calls, QStringLiteral("AC"));
    firstPass = false;
    calls.clear();
    notifyChangeListeners();
    EXPECT_EQ(calls, QStringLiteral("AD"));
    ASSERT_EQ(changeListenerList().size(), 2u); // B's entry went with its owner
    EXPECT_EQ(changeListenerList()[1].id, idD);
}

TEST(ChangeListeners, ownerlessAndDeadOwnersAreNeverCalledAndArePruned)
{
    int calls = 0;
    registerChangeListener(nullptr, [&] { ++calls; });
    auto gone = std::make_unique<QObject>();
    registerChangeListener(gone.get(), [&] { ++calls; });
    QObject alive;
    registerChangeListener(&alive, [&] { calls += 10; });
    gone.reset();
    notifyChangeListeners();
    // Only the third callback may add its 10; a call to either of the others would show in the
    // last digit.
    EXPECT_EQ(calls, 10);
    ASSERT_EQ(changeListenerList().size(), 1u);
    EXPECT_EQ(changeListenerList()[0].id, 3);
}

TEST(ChangeListeners, aNestedNotificationGetsAFullPass)
{
    QObject owner;
    int outer = 0;
    int inner = 0;
    registerChangeListener(&owner, [&] {
        // Only the first call notifies again, which keeps the recursion finite. The nested pass
        // brings outer to 2 and inner to 1, then the outer pass reaches the second listener and
        // inner becomes 2.
        if (++outer == 1)
            notifyChangeListeners();
    });
    registerChangeListener(&owner, [&] { ++inner; });
    notifyChangeListeners();
    EXPECT_EQ(outer, 2);
    EXPECT_EQ(inner, 2);
}

TEST(NaturalDuration, animationsFollowTheAnimatePanelsSwitch)
{
    setNaturalDuration(nullptr, 240);
    QVariantAnimation on;
    setNaturalDuration(&on, 240);
    EXPECT_EQ(on.duration(), 240);
    EXPECT_EQ(on.property("morvellanNaturalMs").toInt(), 240);
    uiprefs::current().animatePanels = false;
    QVariantAnimation off;
    setNaturalDuration(&off, 240);
    EXPECT_EQ(off.duration(), 0);
    // The requested 240 ms stays in the property even when the duration is set to 0, so the length
    // can be restored once the switch is on again.
    EXPECT_EQ(off.property("morvellanNaturalMs").toInt(), 240);
    uiprefs::current().animatePanels = true;
    setNaturalDuration(&off, off.property("morvellanNaturalMs").toInt());
    EXPECT_EQ(off.duration(), 240);
}
