/*
 * Keeps the workflow number in force, a mark for a number from outside the saved setting, and a
 * change counter. The start-up setter changes them without running listeners; the other two
 * setters update all three first, so the listeners they run read the new state.
 */
#include "app/core/WorkflowState.h"

#include "app/core/SettingsKeys.h"

#include <QSettings>

namespace workflow {
namespace {

int g_active = 0;
std::atomic<bool> g_runOverride{false};

} // namespace

int active()
{
    return g_active;
}

bool runOverride()
{
    return g_runOverride.load();
}

std::atomic<int>& changeCounter()
{
    static std::atomic<int> counter{0};
    return counter;
}

void setActiveState(int number, bool fromOutside)
{
    if (number != g_active)
        changeCounter().fetch_add(1);
    g_active = number;
    g_runOverride.store(fromOutside);
}

std::vector<std::function<void()>>& listeners()
{
    static std::vector<std::function<void()>> list;
    return list;
}

QString settingName(int number)
{
    switch (number) {
    case 1:
        return QStringLiteral("linear");
    case 2:
        return QStringLiteral("simple");
    default:
        return QStringLiteral("morvellan");
    }
}

namespace {

void runListeners()
{
    // Over a copy: a listener may register another.
    const auto calls = listeners();
    for (const auto& call : calls)
        if (call)
            call();
}

} // namespace

void setActive(int number)
{
    // Returning here also leaves the outside mark as it was.
    if (number == g_active)
        return;
    g_active = number;
    g_runOverride.store(true);
    changeCounter().fetch_add(1);
    runListeners();
}

void storeAndActivate(int number)
{
    // The old mark is remembered while it is cleared, so storing an unchanged number can still
    // count as a change: 2 set from outside, then stored as 2, raises the counter and runs the
    // listeners.
    const bool wasOutside = g_runOverride.exchange(false);
    if (!linearOrSimple(number))
        number = kDefault;
    QSettings().setValue(settingskey::workflowActive, settingName(number));
    if (number == g_active && !wasOutside)
        return;
    g_active = number;
    changeCounter().fetch_add(1);
    runListeners();
}

} // namespace workflow
