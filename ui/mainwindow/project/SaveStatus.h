#pragma once
// How much of the project is unsaved, in the words of the info strip and the
// history popup.

#include <QString>

class QUndoStack;

/** "Not saved yet" without a file; empty with nothing unsaved; else "1 change
    not saved", "%1 changes not saved", or "Changes not saved" for a count of 0
    or less. */
QString saveStatusText(bool hasProjectFile, bool hasUnsavedChanges, int changeCount);

/** Steps between the stack's clean index and its index; -1 without a clean index
    (or without a stack). */
int unsavedChangeCount(const QUndoStack* stack);
