/*
 * Turns a workflow name into a number and passes it to setActiveState, from the first source with
 * a known name. The flag is true for the argument and the environment and false for the saved
 * setting.
 */
#include "app/Workflow.h"

#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"

namespace workflow {

bool parseName(const QString& name, int& number)
{
    const QString n = name.trimmed().toLower();
    if (n == QLatin1String("morvellan"))
        number = kDefault;
    else if (n == QLatin1String("linear") || n == QLatin1String("standard"))
        number = kLinear;
    else if (n == QLatin1String("simple"))
        number = kSimple;
    else
        return false;
    return true;
}

void readActive(const QStringList& arguments)
{
    int number = kDefault;
    const qsizetype at = arguments.indexOf(QStringLiteral("--workflow"));
    // An unknown name here does not stop the search; the environment is tried next.
    if (at >= 0 && at + 1 < arguments.size() && parseName(arguments.at(at + 1), number)) {
        setActiveState(number, true);
        return;
    }
    if (parseName(qEnvironmentVariable("MORVELLAN_WORKFLOW"), number)) {
        setActiveState(number, true);
        return;
    }
    // The saved choice follows the settings folder (default way of opening).
    number = kDefault;
    // The result is ignored: an unknown saved name leaves kDefault.
    parseName(QSettings().value(settingskey::workflowActive).toString(), number);
    setActiveState(number, false);
}

} // namespace workflow
