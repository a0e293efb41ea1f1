#include "ui/theme/UiPrefs.h"

#include "app/core/SettingsKeys.h"

#include <QEvent>
#include <QSettings>

namespace uiprefs {

const Prefs& current()
{
    static const Prefs prefs = [] {
        QSettings s;
        Prefs p;
        p.showTooltips = settingsread::boolValue(s.value(settingskey::showTooltips), true);
        p.animatePanels = settingsread::boolValue(s.value(settingskey::animatePanels), true);
        p.hoverNames = settingsread::boolValue(s.value(settingskey::hoverNames), true);
        return p;
    }();
    return prefs;
}

TooltipGate::TooltipGate(QObject* parent)
    : QObject(parent)
{
}

bool TooltipGate::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ToolTip && !current().showTooltips)
        return true;
    return QObject::eventFilter(watched, event);
}

} // namespace uiprefs
