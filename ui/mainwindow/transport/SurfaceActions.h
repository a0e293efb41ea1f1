#pragma once
// What the control surfaces reach of the window: the mixer's strips and the
// transport, as ControlSurface::Actions. [[ gui_thread ]]

#include "ui/editors/surfaces/ControlSurface.h"

#include <QList>

#include <cstdint>

class MainWindow;

/** The window's mixer and transport as the surfaces' actions; the toggles change
    the mixer, republish playback and mark the project changed. */
ControlSurface::Actions surfaceActionsFor(MainWindow& window);

/** The timeline's tracks in display order, without those inside folded folders or groups. */
QList<std::int32_t> surfaceTrackList(const MainWindow& window);

namespace surfacefocus {
/** What the focus remembers between asks (-2: never seen). */
struct Memory {
    int lastSelection = -2;
    int lastStrip = -2;
    int lastResult = -1;
};
/** The surfaces' focused track: whichever of the timeline's selected track and the mixer's
    selected strip changed last, kept only while `tracks` holds it; -1 when none. */
int focusedTrack(Memory& memory, int selected, int strip, const QList<std::int32_t>& tracks);
} // namespace surfacefocus

/** Whether a message of this input port goes to a surface instead of the live MIDI path. */
ControlSurface::Device* surfaceForPort(int port);
