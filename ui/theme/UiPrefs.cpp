/*
 * Holds the interface preferences and the list of change listeners, both created on first use and
 * shared without locks. Preferences are read from the settings once and then used live, by the
 * tooltip filter at each tooltip event and by setNaturalDuration when it is called.
 */
#include "ui/theme/UiPrefs.h"

#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"

#include <QEvent>
#include <QVariantAnimation>

namespace uiprefs {

UiPreferences& current()
{
    static UiPreferences prefs = [] {
        UiPreferences p;
        // Fills the local object; calling current() from here would re-enter the initialisation of
        // the static.
        load(p);
        return p;
    }();
    return prefs;
}

UiPreferences& load(UiPreferences& prefs)
{
    prefs = UiPreferences {};
    // The same store the settings dialog writes these keys to.
    const auto store = app::openSettings();
    prefs.showTooltips = settingsread::boolValue(store->value(settingskey::showTooltips), true);
    prefs.animatePanels = settingsread::boolValue(store->value(settingskey::animatePanels), true);
    prefs.hoverNames = settingsread::boolValue(store->value(settingskey::hoverNames), true);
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

namespace {

int g_lastListenerId = 0;

} // namespace

std::vector<ChangeListener>& changeListenerList()
{
    static std::vector<ChangeListener> list;
    return list;
}

int registerChangeListener(QObject* owner, std::function<void()> callback)
{
    const int id = ++g_lastListenerId;
    // Without an owner the guard is null from the start, so the next tick drops the entry although
    // an id was returned.
    changeListenerList().push_back({ id, QPointer<QObject>(owner), std::move(callback) });
    return id;
}

void unregisterChangeListener(int id)
{
    auto& list = changeListenerList();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->id == id) {
            list.erase(it);
            return;
        }
    }
}

void notifyChangeListeners()
{
    auto& list = changeListenerList();
    // Walks from the back so that an erase shifts only entries already checked.
    for (auto i = list.size(); i-- > 0;)
        if (list[i].guard.isNull())
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    // A copy, so callbacks may register, unregister or notify again.
    const std::vector<ChangeListener> snapshot = list;
    // The owner is tested again because an earlier callback in this walk may have destroyed it.
    for (const ChangeListener& entry : snapshot)
        if (!entry.guard.isNull() && entry.callback)
            entry.callback();
}

void setNaturalDuration(QVariantAnimation* animation, int ms)
{
    if (!animation)
        return;
    // The property keeps the real length even when the duration below becomes 0.
    animation->setProperty("morvellanNaturalMs", ms);
    animation->setDuration(uiprefs::current().animatePanels ? ms : 0);
}
