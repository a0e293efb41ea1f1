#pragma once
// Two developer self-checks that drive the clip control strip through its
// knobs and switches as a user would and report, in JSON, what happened to
// the clips, the undo stack and the background renders. Each undoes its own
// steps at the end. [[ gui_thread ]]

#include <QJsonObject>

#include <functional>

class ClipEditControls;
class TransportKnob;

namespace clipcheck {

/** Keeps the event loop running for about that many milliseconds. */
using Wait = std::function<void(int ms)>;

/** A knob drag and release: the value, its value callback, then its release callback. */
void turnKnob(TransportKnob* knob, double value);
/** Whether one change reaches every copy of the edit and undoes as one step. */
QJsonObject clipCopiesCheck(ClipEditControls* strip, const Wait& wait);
/** Tape pitch, kept-speed renders, a held knob, fine pitch, undo and tempo sync; the clip's props
    are put back as they were at the end. */
QJsonObject clipPitchCheck(ClipEditControls* strip, const Wait& wait);
/** Waits for the edited clip's pending render; fills "renderMs", "firstHeardMs", "pending". */
void waitForRender(ClipEditControls* strip, const Wait& wait, QJsonObject& record);

} // namespace clipcheck
