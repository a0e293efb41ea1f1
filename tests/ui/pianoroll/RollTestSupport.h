#pragma once
// Small helpers the roll's event lane, effects strip and pattern tests share:
// a note from its fields, a four-bar pattern clip and a mouse event sent
// straight to a widget.

#include "model/ClipData.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/pianoroll/NoteListOps.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace rolltest {

inline NoteData note(int pitch, double start, double length = 1.0, int velocity = 100)
{
    NoteData n;
    n.note = pitch;
    n.startStep = start;
    n.lengthSteps = length;
    n.velocity = velocity;
    return n;
}

/** A MIDI pattern clip on the first track at 0: 64 steps, 16 beats, 8 seconds, its length locked. */
inline morvellan::ClipData* addFourBarPattern(MainWindow& w)
{
    morvellan::ClipData* clip = patternclips::addMidiPatternClip(w, 0, 0.0, false);
    clip->patternSteps = 64;
    clip->patternBeats = 16;
    clip->clipLengthSeconds = 8;
    clip->patternLengthLocked = true;
    return clip;
}

/** A press, move or release at a point: a move carries no button, a release holds none. */
inline void mouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButton button = Qt::LeftButton,
                  Qt::KeyboardModifiers mods = {})
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, held, mods);
    QApplication::sendEvent(w, &e);
}

} // namespace rolltest
