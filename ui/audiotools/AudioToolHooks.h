#pragma once
// The clip menu's audio tools whose engines live after the window: the start-up
// fills these, and the window's members hand the clip on when one is there.
// [[ gui_thread ]]

#include <functional>

class MainWindow;
namespace morvellan {
struct ClipData;
}

namespace audiotools {

struct ToolHooks {
    std::function<void(MainWindow&, morvellan::ClipData*)> extractMidi;
    std::function<void(MainWindow&, morvellan::ClipData*)> separateStems;
    /** A separation model is on this computer. */
    std::function<bool(MainWindow&)> stemsModelAvailable;
    /** The window runs a separation now. */
    std::function<bool(MainWindow&)> separationRunning;
};

ToolHooks& toolHooks();

} // namespace audiotools
