#pragma once
// What the control surfaces reach of the window: the mixer's strips and the
// transport, as ControlSurface::Actions. [[ gui_thread ]]

#include "ui/editors/surfaces/ControlSurface.h"

class MainWindow;

/** The window's mixer and transport as the surfaces' actions; the toggles change
    the mixer, republish playback and mark the project changed. */
ControlSurface::Actions surfaceActionsFor(MainWindow& window);

/** Whether a message of this input port goes to a surface instead of the live MIDI path. */
ControlSurface::Device* surfaceForPort(int port);
