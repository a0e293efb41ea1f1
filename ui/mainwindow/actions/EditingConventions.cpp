/*
 * Carries one set of editing conventions between the settings, the toolbar and the timeline view,
 * and offers named presets of it. Installing loads the stored values into the controls and then
 * connects the toolbar's signals to a sync that writes later changes back. While controls are
 * being set, a shared flag makes that sync return early, so a half-applied state is not stored. A
 * change made by hand drops the preset name, since the values may no longer be that preset's.
 */
#include "ui/mainwindow/actions/EditingConventions.h"

#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"

#include <QComboBox>
#include <QPushButton>

#include <functional>

namespace {

// Starts from the struct's defaults, so a preset names just the fields in which it differs.
EditingConventions withChanges(std::function<void(EditingConventions&)> change)
{
    EditingConventions c;
    change(c);
    return c;
}

// Clears the flag however the apply is left.
struct FlagGuard
{
    // The destructor writes false instead of the earlier value, so two guards on one flag must not
    // nest: the inner one would end the outer one's protection.
    bool& flag;
    explicit FlagGuard(bool& f) : flag(f) { flag = true; }
    ~FlagGuard() { flag = false; }
};

} // namespace

const QList<ConventionsPreset>& conventionsPresets()
{
    static const QList<ConventionsPreset> presets {
        { QStringLiteral("Morvellan (default)"), QStringLiteral("Morvellan's own editing behaviour."), {} },
        { QStringLiteral("FL Studio style"), QStringLiteral("Draw tool, right-click deletes."),
          withChanges([](EditingConventions& c) {
              // The same tool id that the piano roll has by default, so under this preset both
              // editors start with tool 4.
              c.arrangerTool = 4;
              c.autoScroll = true;
              c.rightClickDeletes = true;
          }) },
        { QStringLiteral("Ableton Live style"), QStringLiteral("Select tool, follow playback on."),
          withChanges([](EditingConventions& c) { c.autoScroll = true; }) },
        { QStringLiteral("Pro Tools style"), QStringLiteral("Free positioning: snap off."),
          withChanges([](EditingConventions& c) { c.snapEnabled = false; }) },
        { QStringLiteral("Studio One style"), QStringLiteral("Adaptive snap, follow playback on."),
          withChanges([](EditingConventions& c) { c.autoScroll = true; }) },
        { QStringLiteral("REAPER style"), QStringLiteral("Close to Morvellan's defaults."),
          withChanges([](EditingConventions& c) { c.autoScroll = true; }) },
    };
    return presets;
}

void setConventionsPreset(const QString& name)
{
    auto settings = app::openSettings();
    if (name.isEmpty())
        settings->remove(settingskey::conventionsPreset);
    else
        settings->setValue(settingskey::conventionsPreset, name);
}

EditingConventions EditingConventionsHost::loadEditingConventions()
{
    auto settings = app::openSettings();
    EditingConventions c;
    // Each fallback repeats the struct's own initialiser. The two must stay equal, or a user with
    // empty settings would start with other values than the default preset gives.
    c.arrangerTool = settings->value(settingskey::conventionsArrangerTool, 0).toInt();
    c.pianoRollTool = settings->value(settingskey::conventionsPianoRollTool, 4).toInt();
    c.snapEnabled = settings->value(settingskey::conventionsSnapEnabled, true).toBool();
    c.snapDivision = settings->value(settingskey::conventionsSnapDivision, QStringLiteral("Line")).toString();
    c.autoScroll = settings->value(settingskey::timelineAutoScroll, false).toBool();
    c.rightClickDeletes = settings->value(settingskey::conventionsRightClickDeletes, false).toBool();
    return c;
}

void EditingConventionsHost::saveEditingConventions(const EditingConventions& c)
{
    auto settings = app::openSettings();
    settings->setValue(settingskey::conventionsArrangerTool, c.arrangerTool);
    settings->setValue(settingskey::conventionsPianoRollTool, c.pianoRollTool);
    settings->setValue(settingskey::conventionsSnapEnabled, c.snapEnabled);
    settings->setValue(settingskey::conventionsSnapDivision, c.snapDivision);
    settings->setValue(settingskey::timelineAutoScroll, c.autoScroll);
    settings->setValue(settingskey::conventionsRightClickDeletes, c.rightClickDeletes);
}

void EditingConventionsHost::applyEditingControls(const EditingConventions& c)
{
    // Setting a control can emit the toolbar's change signals. Without the flag the sync would run
    // midway, store a mix of old and new values and drop the preset name.
    FlagGuard guard(applyingControls);
    if (TimelineEditingToolbar* toolbar = editingToolbar.data()) {
        // Editor 0 is the arranger and 1 the piano roll, the same numbering the sync relies on.
        toolbar->setToolForEditor(0, c.arrangerTool);
        toolbar->setToolForEditor(1, c.pianoRollTool);
        if (toolbar->snapButton)
            toolbar->snapButton->setChecked(c.snapEnabled);
        if (QComboBox* box = toolbar->snapDivisionBox) {
            // A stored text that equals no entry, even by case alone ("line" against "Line"),
            // gives -1, and the box keeps its present entry.
            const int index = box->findText(c.snapDivision, Qt::MatchExactly | Qt::MatchCaseSensitive);
            if (index >= 0)
                box->setCurrentIndex(index);
        }
        toolbar->applyAutoScroll(c.autoScroll);
    }
    if (TimelineView* view = timelineView.data())
        view->setRightClickDeletes(c.rightClickDeletes);
}

void EditingConventionsHost::syncEditingConventions()
{
    TimelineEditingToolbar* toolbar = editingToolbar.data();
    if (applyingControls || !toolbar)
        return;
    const EditingConventions stored = loadEditingConventions();
    // Starting from the stored values keeps what the controls cannot tell at this moment: the tool
    // of the editor not in front, and the right-click setting when there is no view.
    EditingConventions current = stored;
    if (toolbar->editor() == 1)
        current.pianoRollTool = toolbar->currentTool();
    else
        current.arrangerTool = toolbar->currentTool();
    current.snapEnabled = toolbar->snapEnabled();
    if (toolbar->snapDivisionBox)
        current.snapDivision = toolbar->snapDivisionBox->currentText();
    current.autoScroll = toolbar->autoScrollEnabled();
    if (TimelineView* view = timelineView.data())
        current.rightClickDeletes = view->rightClickDeletes();
    // A signal that leaves the values as stored ends here, so it does not cost the user the preset
    // name. With the piano roll in front, tool 4 shown and 4 stored, for instance, nothing is
    // written.
    if (current == stored)
        return;
    saveEditingConventions(current);
    setConventionsPreset(QString());
}

void EditingConventionsHost::onConventionsChanged()
{
    // The controls are set under the flag below, so the sync will not drop the name; it has to
    // happen here.
    setConventionsPreset(QString());
    applyEditingControls(loadEditingConventions());
}

void EditingConventionsHost::installEditingControls(QObject* context, TimelineEditingToolbar* toolbar,
                                                    TimelineView* view)
{
    // Both pointers are kept before the apply, which reads them from the members.
    editingToolbar = toolbar;
    timelineView = view;
    applyEditingControls(loadEditingConventions());
    if (!toolbar)
        return;
    // The lambdas hold a plain pointer to this host, so the context, whose end cuts the
    // connections, must not outlive it.
    QObject::connect(toolbar, &TimelineEditingToolbar::toolChanged, context,
                     [this](const QString&) { syncEditingConventions(); });
    QObject::connect(toolbar, &TimelineEditingToolbar::snapSettingsChanged, context,
                     [this] { syncEditingConventions(); });
    QObject::connect(toolbar, &TimelineEditingToolbar::autoScrollChanged, context,
                     [this](bool) { syncEditingConventions(); });
}

bool applyConventionsPreset(EditingConventionsHost* window, const QString& name)
{
    if (!window || name.isEmpty())
        return false;
    for (const ConventionsPreset& preset : conventionsPresets()) {
        if (preset.name != name)
            continue;
        // The controls change under the flag, so their signals neither save nor clear the name.
        // Saving the values does not touch the name either, which is why it is written separately
        // at the end. "FL Studio style" thus stores arranger tool 4, follow and right-click
        // deleting on, and defaults for the other three.
        window->applyEditingControls(preset.conventions);
        EditingConventionsHost::saveEditingConventions(preset.conventions);
        setConventionsPreset(preset.name);
        return true;
    }
    return false;
}
