#pragma once

// The three interface preferences, read together and cached.

#include <QObject>

namespace uiprefs {

struct Prefs
{
    bool showTooltips = true;  // interface/showTooltips
    bool animatePanels = true; // interface/animatePanels
    bool hoverNames = true;    // interface/hoverNames
};

/** The cached preferences, read from the settings store on first use. [[ gui_thread ]] */
const Prefs& current();

/** Swallows tooltip events while tooltips are switched off; every other
    event passes. Installed on the application object. */
class TooltipGate : public QObject
{
public:
    explicit TooltipGate(QObject* parent = nullptr);
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace uiprefs
