#pragma once

// Two small process-wide services of the interface:
//  - the interface preferences, read once from the settings and then changed
//    in place by the settings dialog;
//  - the change listeners: callbacks with an owner that run once per
//    interface tick (notifyChangeListeners) until unregistered or until the
//    owner is destroyed. Animations and polls of the kit widgets hang on it.
// GUI thread only, no locks.

#include <QObject>
#include <QPointer>

#include <functional>
#include <vector>

class QVariantAnimation;

struct UiPreferences
{
    bool showTooltips = true;  // "interface/showTooltips"
    bool animatePanels = true; // "interface/animatePanels"
    bool hoverNames = true;    // "interface/hoverNames"
};

struct ChangeListener
{
    int id = 0;                     // 1, 2, 3 ... never reused
    QPointer<QObject> guard;        // the owner; null when none was given
    std::function<void()> callback; // may be empty
};

namespace uiprefs {

/** The process-wide preferences, loaded on first use; writable. [[ gui_thread ]] */
UiPreferences& current();

/** Sets all three to true, then reads the three keys (true when missing). */
UiPreferences& load(UiPreferences& prefs);

/** Swallows tooltip events while tooltips are switched off; every other
    event passes. Installed on the application object. */
class TooltipGate : public QObject
{
public:
    explicit TooltipGate(QObject* parent = nullptr);
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace uiprefs

/** Appends a listener and returns its id; the callback is not called now.
    A listener without an owner is never called. [[ gui_thread ]] */
int registerChangeListener(QObject* owner, std::function<void()> callback);

/** Removes the listener with that id; an unknown id is ignored. [[ gui_thread ]] */
void unregisterChangeListener(int id);

/** The list itself, in registration order; only the notifier walks it. */
std::vector<ChangeListener>& changeListenerList();

/** One tick: drops listeners whose owner is gone, then calls every live one
    over a copy of the list, checking its owner at call time. A listener
    registered during the walk first runs at the next tick; one unregistered
    during the walk still runs in it. [[ gui_thread ]] */
void notifyChangeListeners();

/** Joins an animation to the animate-panels switch: stores `ms` in its
    property "morvellanNaturalMs" and sets its duration to `ms`, or to 0 while
    animation is off. A null animation is ignored. [[ gui_thread ]] */
void setNaturalDuration(QVariantAnimation* animation, int ms);
