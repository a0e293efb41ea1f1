// The roll's header choosers: the instrument list (built, chosen from, watched
// every 500 ms, groups folded), moving the pattern's notes onto the edited
// instrument, and the pattern chooser with its new-pattern entry.

#include "ui/pianoroll/PianoRollView.h"

#include "model/ClipData.h"
#include "ui/pianoroll/PianoRollHost.h"
#include "ui/plugins/controller/PluginController.h"
#include "ui/mixer/EnginePluginList.h"
#include "ui/pianoroll/InstrumentPickerList.h"
#include "ui/pianoroll/PianoRollChildren.h"
#include "ui/pianoroll/RollHeaderWidgets.h"
#include "ui/plugins/InstanceNames.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QTimer>

#include <algorithm>
#include <map>
#include <optional>

using morvellan::ClipData;

namespace {

// Marks the new-pattern row of the combo box. It can't be an empty string, because the row shown
// when there are no patterns carries that.
constexpr const char* kNewPatternKey = "morvellan.new-pattern";

} // namespace

// Lists the plugins the picker can offer. The livePlugins callback, if set, replaces the engine's
// list entirely. Without a controller to ask, every plugin counts as an instrument.
QList<instrpicker::LivePlugin> PianoRollView::loadedPlugins() const
{
    if (livePlugins)
        return livePlugins();
    QList<instrpicker::LivePlugin> out;
    if (!window)
        return out;
    PluginController* controller = window->pluginController();
    for (const auto& [id, name] : listEnginePlugins())
        out.append({ id, name, pluginui::formatLabelForInstance(id), !controller || controller->isInstrumentPlugin(id) });
    return out;
}

// Sums up what the list shows of the clip, namely its sound and the number of notes per plugin, as
// text that can be compared cheaply.
QString PianoRollView::currentInstrumentListSignature() const
{
    if (!clip)
        return {};
    // An ordered map, so the text doesn't depend on the order of the notes. Plugin 3 with no
    // sample, five notes on 3 and two on 7 gives "3||3:5;7:2;".
    std::map<std::int32_t, int> counts;
    for (const NoteData& n : clip->midiNotes)
        ++counts[n.pluginId];
    QString text = QString::number(clip->pluginId) + QLatin1Char('|') + clip->samplePath + QLatin1Char('|');
    for (const auto& [id, count] : counts)
        text += QStringLiteral("%1:%2;").arg(id).arg(count);
    return text;
}

// Refills the chooser from the loaded plugins, the samples and the clip, then selects the row the
// builder names. This can also change the clip, since the builder may ask for that row to be
// applied as a choice.
void PianoRollView::buildInstrumentList()
{
    if (!instrumentBox)
        return;
    auto* model = qobject_cast<QStandardItemModel*>(instrumentBox->model());
    if (!model)
        return;
    // Stays in force to the end of the method, so neither refilling the model nor setting the row
    // is taken for a choice by the user.
    const QSignalBlocker block(instrumentBox);
    instrumentBox->setPlaceholderText(QStringLiteral("No instrument"));
    // A clip that plays its track's one instrument shows every note as its own.
    if (grid)
        grid->setShowAllInstruments(window && window->isSingleInstrumentClip(clip));
    applyWorkflowHeader();

    instrpicker::Input in;
    in.plugins = loadedPlugins();
    in.haveController = livePlugins || (window && window->pluginController());
    in.givenNames = pluginui::instanceNames();
    in.samples = instrumentSamples ? instrumentSamples() : window ? window->rollSampleFiles() : QStringList();
    in.lastAdded = lastAddedPlugin ? lastAddedPlugin() : window ? window->latestAddedPluginId() : 0;
    in.hasWindow = window != nullptr;
    if (clip) {
        in.hasClip = true;
        in.clipPluginId = clip->pluginId;
        in.samplePath = clip->samplePath;
        for (const NoteData& n : clip->midiNotes)
            in.notePluginIds.append(n.pluginId);
        in.hasEvents = !clip->midiEvents.isEmpty();
        in.singleInstrument = clip->followsTrack;
    }
    const instrpicker::Result r = instrpicker::build(model, in, openInstrumentGroups);
    listedInstrumentGroups = r.listedGroups;
    instrumentListSignature = currentInstrumentListSignature();
    instrumentBox->setPlaceholderText(r.placeholder);

    // The popup is as wide as its widest row.
    if (QAbstractItemView* list = instrumentBox->view()) {
        QStyleOptionViewItem option;
        option.font = list->font();
        option.fontMetrics = QFontMetrics(list->font());
        int widest = 0;
        for (int row = 0; row < model->rowCount(); ++row)
            widest = std::max(widest, instrumentBox->itemDelegate()->sizeHint(option, model->index(row, 0)).width());
        // Adds 20 pixels to the widest row and keeps the result between 260 and 560: a widest row
        // of 300 gives 320, one of 100 gives 260.
        list->setMinimumWidth(std::clamp(widest + 20, 260, 560));
    }
    // The model has just been refilled, so which rows are hidden must be worked out again.
    applyInstrumentGroupExpansion();
    if (grid)
        grid->setLockedInstruments(r.liveIds);

    instrumentBox->setCurrentIndex(r.currentRow);
    // The box's signals are blocked, so the handler is called directly. The flag tells it when the
    // choice comes from the builder and not the user, and is cleared straight after so that the
    // next real choice counts.
    if (r.callChoice) {
        programmaticChoice = r.programmatic;
        onSampleSelectionChanged(r.currentRow);
        programmaticChoice = false;
        // A default given to an empty pattern stays provisional until the user chooses.
        if (r.programmatic && window && clip)
            window->rememberProvisionalSound(clip);
    }
    if (window && clip)
        window->rememberPatternInstrument(clip);
    updateEmptyHint();
    refreshEditorButton();
}

// Folds the list to match openInstrumentGroups. Each row is set to hidden or shown, so rows of a
// group opened since the last call come back.
void PianoRollView::applyInstrumentGroupExpansion()
{
    auto* model = instrumentBox ? qobject_cast<QStandardItemModel*>(instrumentBox->model()) : nullptr;
    auto* list = instrumentBox ? qobject_cast<QListView*>(instrumentBox->view()) : nullptr;
    if (!model)
        return;
    const QSignalBlocker block(instrumentBox);
    const QList<int> hidden = instrpicker::applyGroupExpansion(model, openInstrumentGroups);
    if (list)
        for (int row = 0; row < model->rowCount(); ++row)
            list->setRowHidden(row, hidden.contains(row));
}

void PianoRollView::toggleInstrumentGroup(const QString& group)
{
    // remove() returns false if the group wasn't open, and in that case it is opened.
    if (!openInstrumentGroups.remove(group))
        openInstrumentGroups.insert(group);
    applyInstrumentGroupExpansion();
    QPointer<PianoRollView> self(this);
    // Runs once the current event is done, because the popup is closed and reopened here to be
    // laid out for the new number of rows. By then the view may be gone or the popup closed, hence
    // the checks. The heading is then found by its key and made current, so keyboard use carries
    // on from it.
    QTimer::singleShot(0, this, [self, group] {
        if (!self || !self->instrumentBox || !self->instrumentBox->view()->isVisible())
            return;
        self->instrumentBox->hidePopup();
        self->instrumentBox->showPopup();
        const int row = self->instrumentBox->findData(QStringLiteral("group:") + group, Qt::UserRole);
        if (row >= 0) {
            QAbstractItemView* list = self->instrumentBox->view();
            list->setCurrentIndex(list->model()->index(row, 0));
            list->scrollTo(list->model()->index(row, 0));
        }
    });
}

// Handles clicks and keys on group headings in the open popup. Returning true means the event is
// used up; false lets it go on to the list as usual.
bool PianoRollView::instrumentPopupEvent(QEvent* event)
{
    QAbstractItemView* list = instrumentBox ? instrumentBox->view() : nullptr;
    if (!list)
        return false;
    const auto groupOf = [](const QModelIndex& index) {
        const QString key = index.data(Qt::UserRole).toString();
        // The prefix is six characters long, so "group:Synths" yields "Synths". Other rows yield
        // no group.
        return key.startsWith(QLatin1String("group:")) ? std::optional<QString>(key.mid(6)) : std::nullopt;
    };
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const auto group = groupOf(list->indexAt(mouse->position().toPoint()));
        if (!group)
            return false;
        // Presses and double-clicks on a heading are used up as well, but only the release
        // toggles, so one click folds or unfolds once.
        if (event->type() == QEvent::MouseButtonRelease)
            toggleInstrumentGroup(*group);
        return true;
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const QModelIndex current = list->currentIndex();
        if (const auto group = groupOf(current)) {
            const bool open = openInstrumentGroups.contains(*group);
            // Space and Enter toggle in either state, while Right only opens and Left only closes.
            // Right on an open heading is therefore passed on.
            if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter
                || (key == Qt::Key_Right && !open) || (key == Qt::Key_Left && open)) {
                toggleInstrumentGroup(*group);
                return true;
            }
            return false;
        }
        const QString member = current.data(instrpicker::GroupKeyRole).toString();
        // Left on a row inside an open group closes that group.
        if (key == Qt::Key_Left && !member.isEmpty() && openInstrumentGroups.contains(member)) {
            toggleInstrumentGroup(member);
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

// Applies the row at this index as the pattern's sound. A "plugin:" key with a positive number
// selects a plugin; other keys, apart from the find entry, are taken as a sample path, which may
// be empty. It runs for user choices and for the builder's own, which programmaticChoice tells
// apart.
void PianoRollView::onSampleSelectionChanged(int index)
{
    if (!instrumentBox || index < 0 || index >= instrumentBox->count())
        return;
    const QString key = instrumentBox->itemData(index, Qt::UserRole).toString();
    // This row starts a search and names no sound, so the clip stays as it is;
    // onInstrumentActivated does the work.
    if (key == QLatin1String("find:instrument"))
        return;
    const std::int32_t previous = clip ? clip->pluginId : 0;
    bool ok = false;
    // "plugin:12" gives 12 and sets ok; a sample key leaves ok false.
    const std::int32_t n = key.startsWith(QLatin1String("plugin:")) ? key.mid(7).toInt(&ok, 10) : 0;
    const auto setGridInstrument = [this](std::int32_t id) {
        instrumentId = id;
        if (grid)
            grid->setCurrentInstrument(std::uint32_t(id));
        rebuildArticulationCombo();
    };
    if (ok && n > 0) {
        std::int32_t placed = 0;
        // The window may answer a user's new choice with a different plugin id, which is then used
        // in place of n. Zero or less means it placed nothing, and the plain path below applies.
        if (clip && n != previous && !programmaticChoice && window)
            placed = window->pickPatternInstrument(clip, n);
        if (placed > 0) {
            clip->pluginId = placed;
            clip->samplePath.clear();
            setGridInstrument(placed);
            window->noteChosenInstrument(placed);
            window->forgetProvisionalSound(clip->patternId);
            emit pluginSelectionChanged(placed);
            emit sampleSelectionChanged(QString());
            // The box shows the row for n while the clip now plays another id, so the list is
            // rebuilt. This waits for the event loop, since the model shouldn't be replaced while
            // its own selection change is being handled.
            if (placed != n)
                QTimer::singleShot(0, this, [self = QPointer<PianoRollView>(this)] {
                    if (self)
                        self->buildInstrumentList();
                });
            return;
        }
        if (clip) {
            // Must be read before the clip is changed below, or the pattern would never look
            // unassigned.
            const bool unassigned = clip->pluginId <= 0 && clip->samplePath.isEmpty();
            clip->pluginId = n;
            clip->samplePath.clear();
            setGridInstrument(n);
            // Decides who gets the notes that carry id 0. In a pattern that had no sound they take
            // the new plugin. When switching from plugin 3 to 5 they are bound to 3, so they stay
            // with the old instrument. When switching from a sample, the result is 0 and they are
            // left alone.
            const std::int32_t bindTo = unassigned ? n : (previous > 0 && previous != n ? previous : 0);
            int changed = 0;
            if (bindTo > 0) {
                for (NoteData& note : clip->midiNotes)
                    if (note.pluginId == 0) {
                        note.pluginId = bindTo;
                        ++changed;
                    }
                for (morvellan::MidiCcPoint& e : clip->midiEvents)
                    if (e.pluginId == 0)
                        e.pluginId = bindTo;
            }
            if (changed > 0) {
                if (grid)
                    grid->setNotes(gridNotesFor(clip));
                captureEditBaseline(); // the binding is no edit step of its own
                emit noteStructuralChange();
                if (window)
                    window->notifyRollNotesChanged(false);
            }
            if (window && previous > 0 && previous != n) {
                // Choosing an instrument doesn't move notes bound to the previous one, so the user
                // is told how many remain and how to move them.
                const auto stay = std::count_if(clip->midiNotes.cbegin(), clip->midiNotes.cend(),
                                                [previous](const NoteData& note) { return note.pluginId == previous; });
                if (stay > 0)
                    window->flashStatus(QStringLiteral("%1 note(s) stay with the previous instrument - right-click "
                                                       "the Sample box to move them here")
                                            .arg(stay));
            }
            if (window && n != previous && !programmaticChoice) {
                window->noteChosenInstrument(n);
                window->forgetProvisionalSound(clip->patternId);
            }
        } else {
            setGridInstrument(n);
        }
        emit pluginSelectionChanged(n);
        emit sampleSelectionChanged(QString());
        return;
    }
    // A rebuilt list stating the pattern's own sample again is no choice: nothing to load.
    const bool restated = clip && previous <= 0 && key == clip->samplePath;
    if (clip) {
        // Compared before the clip is overwritten below; afterwards the key would always equal the
        // clip's path.
        if (window && !programmaticChoice && (previous > 0 || key != clip->samplePath))
            window->forgetProvisionalSound(clip->patternId);
        clip->pluginId = 0;
        clip->samplePath = key;
    }
    setGridInstrument(0);
    emit pluginSelectionChanged(0);
    emit sampleSelectionChanged(key);
    if (!key.isEmpty() && window) {
        // Only a user's choice is noted as such, but a sample picked by the builder is still
        // loaded unless it merely restates the pattern's own.
        if (!programmaticChoice)
            window->noteChosenSample(key);
        if (!restated)
            window->useSongSamplerSample(key);
    }
}

void PianoRollView::onInstrumentActivated(int index)
{
    if (!window || !instrumentBox || index < 0 || index >= instrumentBox->count())
        return;
    const QString key = instrumentBox->itemData(index, Qt::UserRole).toString();
    if (key == QLatin1String("find:instrument")) {
        // Rebuilding first puts the box back on the pattern's own sound, as the find entry isn't
        // one that can stay selected.
        buildInstrumentList();
        window->findInstrumentForPattern();
    } else if (key.startsWith(QLatin1String("plugin:"))) {
        window->releaseKeyboardFromSample();
    }
}

// Rebuilds the chooser only when the set of loaded plugins has changed, so it is cheap to call
// repeatedly. An open popup is left alone; the new signature isn't stored then, so the change is
// picked up by a later call.
void PianoRollView::syncPluginDropdown()
{
    if (instrumentBox && instrumentBox->view() && instrumentBox->view()->isVisible())
        return;
    const QList<instrpicker::LivePlugin> plugins = loadedPlugins();
    const QString text = instrpicker::pluginSignature(plugins);
    if (text == pluginDropdownSignature)
        return;
    pluginDropdownSignature = text;
    // An empty plugin list is remembered but leaves the rows as they are. When plugins appear
    // again the signature differs and the list is rebuilt.
    if (!plugins.isEmpty())
        buildInstrumentList();
}

// Selects a plugin by id as if its row had been chosen. The list is rebuilt first so that a plugin
// loaded a moment ago has a row; false means it has none.
bool PianoRollView::selectPluginInstrument(int pluginId)
{
    buildInstrumentList();
    const int row = instrumentBox ? instrumentBox->findData(QStringLiteral("plugin:%1").arg(pluginId), Qt::UserRole) : -1;
    if (row < 0)
        return false;
    // Setting a combo box to the row it already shows emits no change signal, so the handler is
    // called directly.
    if (instrumentBox->currentIndex() == row)
        onSampleSelectionChanged(row);
    else
        instrumentBox->setCurrentIndex(row);
    return true;
}

// Counts the notes bound to an instrument other than the edited one. Notes with id 0 are left out:
// with instrument 4 and notes on 0, 4, 7 and 7, the result is 2.
int PianoRollView::otherInstrumentNoteCount() const
{
    const std::int32_t a = grid ? instrumentId : 0;
    if (!clip)
        return 0;
    return int(std::count_if(clip->midiNotes.cbegin(), clip->midiNotes.cend(),
                             [a](const NoteData& n) { return n.pluginId != 0 && n.pluginId != a; }));
}

void PianoRollView::showMoveNotesMenu(const QPoint& at)
{
    if (!clip || !instrumentBox)
        return;
    const int n = otherInstrumentNoteCount();
    const std::int32_t a = grid ? instrumentId : 0;
    QMenu menu(instrumentBox);
    QAction* move = menu.addAction(n == 0 ? QStringLiteral("Move all notes to this instrument")
                                          : QStringLiteral("Move all %1 other note(s) to this instrument").arg(n));
    // Needs at least one note to move and a plugin to receive it; a sample, with id 0, can't take
    // them.
    move->setEnabled(n >= 1 && a >= 1);
    if (moveNotesMenuShown)
        moveNotesMenuShown(&menu);
    // exec() blocks until the menu closes and returns null if it is dismissed, so nothing moves in
    // that case.
    if (menu.exec(instrumentBox->mapToGlobal(at)) == move)
        moveAllNotesToInstrument();
}

// Binds all notes and controller events of the clip to the edited instrument. Unlike the menu's
// count this includes notes with id 0, so notes on 0, 4, 7 and 7 with instrument 4 make three
// moves.
void PianoRollView::moveAllNotesToInstrument()
{
    if (!clip || !grid)
        return;
    const std::int32_t a = instrumentId;
    if (a <= 0)
        return;
    int moved = 0;
    for (NoteData& n : clip->midiNotes)
        if (n.pluginId != a) {
            n.pluginId = a;
            ++moved;
        }
    bool eventsMoved = false;
    for (morvellan::MidiCcPoint& e : clip->midiEvents)
        if (e.pluginId != a) {
            e.pluginId = a;
            eventsMoved = true;
        }
    // Rebound controller events alone are a change too, recorded the same way.
    if (moved == 0 && !eventsMoved)
        return;
    // The clip was changed directly, so the grid is refilled from it before the edit is committed
    // and listeners are told.
    grid->setNotes(gridNotesFor(clip));
    commitEdit(QStringLiteral("Move Notes to Instrument"));
    emit noteStructuralChange();
    if (window) {
        window->notifyRollNotesChanged(false);
        window->flashStatus(QStringLiteral("Moved %1 note(s) to this instrument").arg(moved));
    }
}

// Refills both pattern choosers, the side list and the combo box, either of which may be absent.
// Signals are blocked throughout, so marking the current pattern doesn't open it again.
void PianoRollView::fillPatternChoosers(const QList<QPair<QString, QString>>& patterns, const QString& currentId)
{
    if (patternColumn && patternColumn->list) {
        QListWidget* list = patternColumn->list;
        const QSignalBlocker block(list);
        list->clear();
        for (const auto& [id, name] : patterns) {
            auto* item = new QListWidgetItem(name, list);
            item->setData(Qt::UserRole, id);
            if (id == currentId)
                list->setCurrentItem(item);
        }
        auto* add = new QListWidgetItem(QStringLiteral("+ New Pattern"), list);
        // In this list an empty id marks the new-pattern entry, whereas the combo box uses its own
        // key.
        add->setData(Qt::UserRole, QString());
        add->setToolTip(QStringLiteral("Create a new pattern"));
        // Enabled but not selectable, so the entry can be clicked without becoming the selected
        // pattern.
        add->setFlags(Qt::ItemIsEnabled);
    }
    if (!patternBox)
        return;
    const QSignalBlocker block(patternBox);
    patternBox->clear();
    // If currentId isn't among the patterns, the box falls back to its first row.
    int current = 0;
    for (int i = 0; i < patterns.size(); ++i) {
        patternBox->addItem(patterns[i].second, patterns[i].first);
        if (patterns[i].first == currentId)
            current = i;
    }
    if (patterns.isEmpty())
        patternBox->addItem(QStringLiteral("(No patterns)"), QString());
    patternBox->setCurrentIndex(current);
    patternBox->insertSeparator(patternBox->count());
    patternBox->addItem(QStringLiteral("+ New Pattern"), QString::fromLatin1(kNewPatternKey));
    // Kept so that onPatternChosen can return to this row when no new pattern is made.
    shownPatternId = currentId;
}

void PianoRollView::onPatternChosen(int index)
{
    if (!window || !patternBox)
        return;
    const QString key = patternBox->itemData(index, Qt::UserRole).toString();
    if (key == QLatin1String(kNewPatternKey)) {
        const QString made = makePattern ? makePattern() : window->createAndRecordPattern();
        // Without a new pattern the box would stay on the "+ New Pattern" row, so it goes back to
        // the pattern shown, or to no row if there is none. Signals are blocked so that this
        // doesn't count as another choice.
        if (made.isEmpty()) {
            const QSignalBlocker block(patternBox);
            patternBox->setCurrentIndex(shownPatternId.isEmpty() ? -1 : patternBox->findData(shownPatternId, Qt::UserRole));
        }
        return;
    }
    // The "(No patterns)" row has an empty key and opens nothing.
    if (!key.isEmpty())
        window->openPatternById(key);
}
