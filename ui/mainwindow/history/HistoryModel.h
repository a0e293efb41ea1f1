#pragma once
// What the history views show of the window's undo stack: the snapshot the
// history popup paints, the relative age texts, the blackbox note of every
// undo and redo, and the close-then-run step of the popups. [[ gui_thread ]]

#include "model/VersionEntry.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

class QUndoStack;
class QWidget;

/** "just now", "%1 min ago", "%1 h ago" (same day), "yesterday %1" (HH:mm),
    "MMM d" (same year) or "MMM d, yyyy"; empty for an invalid time. */
QString ageText(const QDateTime& time, const QDateTime& now);

namespace historypopup {

/** One undo step as the popup lists it. */
struct StepEntry
{
    QString text;
    int number = 0; // the stack index a jump to this step sets (position + 1)
    int state = 0;  // 0 earlier, 1 current, 2 undone (can be redone)
};

struct Model
{
    bool hasFile = false;
    bool unsaved = false;
    int changesSinceSave = -1;
    QString savedText;
    QList<StepEntry> steps; // undone steps, the current one, earlier ones
    int earlierCount = 0;   // applied steps older than the listed ones
    QList<projectversions::Entry> versions; // the newest three
    int versionCount = 0;
    QString versionsShortcut;
};

/** What the model is built from; the window fills it, tests fill it by hand. */
struct ModelInputs
{
    const QUndoStack* stack = nullptr;
    QString projectPath;
    bool forcedUnsaved = false;
    QDateTime fileTime; // the project file's last modification
    QDateTime now;
    QList<projectversions::Entry> versions; // all kept versions, newest first
    QString versionsShortcut;
};

Model buildModel(const ModelInputs& in);

/** Copies the action, closes the popup (which may delete it), then runs the copy. */
void closeThenRun(QWidget* popup, const std::function<void()>& action);

} // namespace historypopup

/** The blackbox lines of undo steps: one line per step passed between the
    index seen last and the new one, at most 64 per change. */
class UndoStepNotes
{
public:
    static constexpr int kMaxLines = 64;
    /** The lines for a move of the stack to index k; remembers k. */
    QStringList linesFor(const QUndoStack* stack, int k);
    /** linesFor, written to the blackbox when it records. */
    void note(const QUndoStack* stack, int k);
    int lastIndex = 0;
};
