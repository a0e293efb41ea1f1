#pragma once
// Small helpers the roll's event lane, effects strip and pattern tests share:
// a note from its fields and a mouse event sent straight to a widget.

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

/** A press, move or release at a point: a move carries no button, a release holds none. */
inline void mouse(QWidget* w, QEvent::Type type, QPointF at, Qt::MouseButton button = Qt::LeftButton,
                  Qt::KeyboardModifiers mods = {})
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : button, held, mods);
    QApplication::sendEvent(w, &e);
}

} // namespace rolltest
