// Undo steps the main window records for plug-in settings, and the pattern
// library's edits.
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/patterns/PatternNames.h"

#include "plugins/mvphost/InHousePluginHost.h"
#include "ui/audiotools/PluginStateBytes.h"
#include "ui/mainwindow/plugins/PluginStateCommands.h"
#include "ui/plugins/InstanceNames.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineEditCommands.h"
#include "ui/timeline/TimelineView.h"

#include <QMessageBox>

namespace {

// Tries three sources in turn: the name from instanceDisplayName, then the host's instance list,
// then the bare number, so an unknown id 7 reads "Plugin 7" and the result is never empty.
QString pluginDisplayName(std::int32_t id)
{
    QString name = pluginui::instanceDisplayName(id);
    if (name.isEmpty())
        for (const auto& [instance, text] : morvellan::plugins::InHousePluginHost::instance().instanceList())
            if (instance == id)
                name = QString::fromStdString(text);
    return name.isEmpty() ? QStringLiteral("Plugin %1").arg(id) : name;
}

} // namespace

// Records one undo step from the last baseline to the plug-in's present state. Without a baseline
// for the id there is nothing to compare with, and unchanged bytes add no step.
void MainWindow::commitPluginStateChange(std::int32_t id)
{
    const auto baseline = stateBaselines.find(id);
    if (baseline == stateBaselines.end())
        return;
    QByteArray after = pluginStateBytes(id);
    if (after == baseline->bytes)
        return;
    undoStack->push(new PluginStateChangeCommand(id, pluginDisplayName(id), baseline->bytes, after));
    // Moves the baseline on only after the command was given the old bytes. The next commit then
    // starts from this state, so successive steps join up: A to B, then B to C.
    baseline->bytes = after;
}

// ---- Pattern library

namespace {

// Lets the undo commands reach the window through the PatternLibraryHost interface. It forwards
// each call and keeps a plain pointer; the window owns this object, so the pointer does not
// outlive its target.
class WindowPatternHost : public PatternLibraryHost
{
public:
    explicit WindowPatternHost(MainWindow* w) : m_window(w) {}
    const morvellan::PatternLibraryEntry* patternEntry(const QString& id) const override
    {
        return m_window->patternBook.find(id);
    }
    void restorePattern(const morvellan::PatternLibraryEntry& entry) override { m_window->restorePattern(entry); }
    bool removeUnplacedPattern(const QString& id) override { return m_window->deletePatternIfUnused(id); }
    void setPatternOrder(const QStringList& order) override { m_window->setPatternOrder(order); }

private:
    MainWindow* m_window;
};

} // namespace

// Builds the host on first use and returns the same one afterwards. The window keeps ownership, so
// callers must not delete it.
PatternLibraryHost* MainWindow::patternLibraryHost()
{
    if (!patternHost)
        patternHost = std::make_unique<WindowPatternHost>(this);
    return patternHost.get();
}

// Makes, names and selects a pattern but records no undo step; createAndRecordPattern adds that
// for its callers.
QString MainWindow::createPattern(const QColor& colour, const QString& afterId)
{
    const int steps = morvellan::newPatternSteps(songMetreNumerator, songMetreDenominator);
    // Without a timeline a beat counts as half a second, which is 120 beats per minute.
    const double secondsPerBeat = timeline ? timeline->secondsPerBeat() : 0.5;
    // The sound chosen last in the roll, a sample or an instrument, plays new patterns.
    const std::int32_t instrument = defaultInstrumentId();
    // Read before create() runs, so the default name is built from the counter as it stood before
    // this pattern was added.
    const int number = patternBook.libraryCounter;
    const QString id = patternBook.create(colour, afterId, steps, secondsPerBeat, pickedSamplePath, instrument);
    if (const auto made = patterns.find(id); made != patterns.end())
        made->second.name = patternnames::freeDefaultName(*this, number, id);
    // A picked sample is noted only when no instrument is chosen, that is when the id is zero or
    // below.
    if (instrument <= 0 && !pickedSamplePath.isEmpty())
        patternInstruments.insert(id, { 0, pickedSamplePath });
    refreshPatternBin();
    selectPatternInBin(id);
    return id;
}

QString MainWindow::createAndRecordPattern()
{
    const QString id = createPattern(QColor(), QString());
    if (!id.isEmpty()) {
        recordPatternCreation(id, QStringLiteral("New Pattern"));
        openPatternById(id);
    }
    return id;
}

void MainWindow::recordPatternCreation(const QString& id, const QString& text)
{
    // Looks the entry up afresh, so the step holds the pattern as it is now, including the name
    // createPattern gave it. Call this after the pattern exists; an unknown id records nothing.
    const morvellan::PatternLibraryEntry* entry = patternBook.find(id);
    if (undoStack && entry)
        undoStack->push(new PatternCreateCommand(this, patternLibraryHost(), *entry, text));
}

void MainWindow::restorePattern(const morvellan::PatternLibraryEntry& entry)
{
    // An id already present is left as it is, so restoring a pattern that still exists cannot
    // overwrite later edits to it.
    if (entry.id.isEmpty() || patterns.count(entry.id))
        return;
    patterns[entry.id] = entry;
}

void MainWindow::setPatternOrder(const QStringList& order)
{
    patternBook.order = order;
    markDirty();
}

void MainWindow::movePattern(const QString& id, int index)
{
    // The old order must be read before setPatternOrder replaces it, or undo would have nothing to
    // go back to.
    const QStringList before = patternBook.orderedIds();
    const std::optional<QStringList> after = patternBook.movedOrder(id, index);
    if (!after)
        return;
    setPatternOrder(*after);
    if (undoStack)
        undoStack->push(new PatternOrderCommand(this, patternLibraryHost(), before, *after,
                                                QStringLiteral("Move Pattern \"%1\"").arg(patternDisplayName(id))));
}

QString MainWindow::patternDisplayName(const QString& id) const
{
    const morvellan::PatternLibraryEntry* entry = patternBook.find(id);
    return entry && !entry->name.isEmpty() ? entry->name : QStringLiteral("Pattern");
}

QList<int> MainWindow::clipIdsUsingPattern(const QString& id) const
{
    QList<int> out;
    // An empty id would otherwise match pattern clips that carry no pattern id. Without a timeline
    // the list is empty too, so deletePatternIfUnused then treats the pattern as unplaced.
    if (!timeline || id.isEmpty())
        return out;
    for (const morvellan::ClipData* clip : timeline->clips)
        if (clip && clip->kind == QStringLiteral("pattern") && clip->patternId == id)
            out.append(clip->id);
    return out;
}

// Returns false both for an unknown id and for a pattern that clips still use; true means the
// entry was removed.
bool MainWindow::deletePatternIfUnused(const QString& id)
{
    if (!patterns.count(id) || !clipIdsUsingPattern(id).isEmpty())
        return false;
    patterns.erase(id);
    return true;
}

void MainWindow::deletePattern(const QString& id)
{
    if (!patterns.count(id))
        return;
    // Name and placements are gathered first: the name is gone once the entry is erased, and the
    // delete commands may change the clip list that clipIdsUsingPattern walks.
    const QString name = patternDisplayName(id);
    const QList<int> placements = clipIdsUsingPattern(id);
    // Several placements are grouped so that one undo brings them all back: three clips give one
    // macro, while a single clip needs only its own command.
    const bool macro = undoStack && placements.size() > 1;
    if (macro)
        undoStack->beginMacro(QStringLiteral("Delete Pattern \"%1\"").arg(name));
    for (int clipId : placements) {
        ClipItem* item = timeline ? timeline->clipItemForId(clipId) : nullptr;
        if (!item || !item->clip)
            continue;
        auto* command = new DeleteClipCommand(timeline, *item->clip);
        if (undoStack)
            undoStack->push(command);
        else {
            // QUndoStack::push would run redo() and take ownership. With no stack, both the run
            // and the delete have to be done here.
            command->redo();
            delete command;
        }
    }
    if (macro)
        undoStack->endMacro();
    patterns.erase(id);
    refreshPatternBin();
    flashStatus(morvellan::deletedPatternMessage(name, int(placements.size())));
}

void MainWindow::confirmDeletePattern(const QString& id, const QString& name, int placements)
{
    const QString text = morvellan::deletePatternQuestion(name, placements);
    const QString title = QStringLiteral("Delete Pattern");
    // A set askDeletePattern hook answers in place of the message box. In the box, No is the
    // default button, so a stray Enter deletes nothing.
    const bool yes = askDeletePattern
        ? askDeletePattern(title, text)
        : QMessageBox::question(this, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
              == QMessageBox::Yes;
    if (yes)
        deletePattern(id);
}
