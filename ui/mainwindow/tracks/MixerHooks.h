#pragma once
// The window's hooks on the mixer view that need only the undo stack and the
// engine: insert layouts recorded as undo steps and the usable-instance test.
// [[ gui_thread ]]

#include <functional>

class MixerView;
class QUndoStack;

/** Installs insertLayoutHook (one undo step per layout edit, whose first redo
    does nothing) and pluginUsableHook on the view; `changed` runs after every
    recorded edit, undo and redo. */
void installMixerUndoHooks(MixerView* view, QUndoStack* stack, std::function<void()> changed);
