#pragma once
// The window's plug-in state operations: applying a saved state with feedback,
// and copying a state to the twins of a pattern effect. [[ gui_thread ]]

#include <QByteArray>

#include <cstdint>
#include <functional>

class MainWindow;

namespace windowstate {

/** Writes a state into an instance; null: the engine. Tests replace it. */
std::function<bool(std::int32_t id, const QByteArray& state)>& stateWriter();

/** Applies the state to the instance with the window's feedback; true when the back end took it. */
bool applyPluginSettings(MainWindow& window, std::int32_t id, const QByteArray& state);

/** Copies the state to the instance's twins; how many got it. */
int syncPatchState(MainWindow& window, std::int32_t id, const QByteArray& state);

} // namespace windowstate
