#pragma once
// A restored plug-in state as the settings watch's baseline. [[ gui_thread ]]

#include <QByteArray>

#include <cstdint>

class MainWindow;

/** The instance's settings baseline (and the watch's) becomes the state, with no touch pending. */
void rebaseWindowPluginEdit(MainWindow& window, std::int32_t id, const QByteArray& state);
