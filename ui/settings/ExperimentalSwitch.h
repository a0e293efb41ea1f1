#pragma once

// The plug-in window stretch experiment's switch: "experimental/stretchPluginWindows",
// read once and cached for the plug-in windows. GUI thread only.

bool pluginStretchEnabled();
/** Stores the switch and updates the cached value at once. */
void setStretchPluginWindows(bool on);
