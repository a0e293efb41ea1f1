// One note replaced from outside the grid's own gestures (the note editor dialog).
#include "ui/pianoroll/PianoRollGridWidget.h"

void PianoRollGridWidget::replaceNote(int index, const NoteData& note)
{
    if (index < 0 || index >= m_notes.size())
        return;
    const QRectF before = noteRect(m_notes[index]);
    NoteData edited = note;
    edited.id = m_notes[index].id;
    m_notes[index] = edited;
    setNewNoteTemplate(edited.velocity, edited.expression);
    repaintUnion(before, noteRect(edited));
    emit notesEdited(QStringLiteral("Edit Note"));
}
