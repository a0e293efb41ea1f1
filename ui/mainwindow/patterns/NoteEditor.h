#pragma once
// Naming an instrument for lists and titles. [[ gui_thread ]]

#include <QString>

#include <cstdint>

class MainWindow;
namespace morvellan { struct ClipData; }

/** An instance's display name ("Instrument %1" without one); for 0 the clip's sample's
    base name, else "Sampler". */
QString instrumentLabel(const MainWindow& window, std::int32_t pluginId, const morvellan::ClipData* clip);
