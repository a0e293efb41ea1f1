#pragma once

// The user's editing conventions: the tool each editor starts with, snapping,
// following the playhead and right-click deleting, kept in six settings and
// shown by the timeline's editing toolbar and the timeline view. The main
// window keeps the store, the preset name and the controls in step through
// the operations of EditingConventionsHost, which it inherits.

#include "ui/timeline/TimelineEditingToolbar.h"
#include "ui/timeline/TimelineView.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>

struct EditingConventions
{
    std::int32_t arrangerTool = 0;       // conventions/arrangerTool, an editing-tool id
    std::int32_t pianoRollTool = 4;      // conventions/pianoRollTool
    bool snapEnabled = true;             // conventions/snapEnabled
    QString snapDivision = QStringLiteral("Line"); // conventions/snapDivision, a box entry's text
    bool autoScroll = false;             // timeline/autoScroll
    bool rightClickDeletes = false;      // conventions/rightClickDeletes

    bool operator==(const EditingConventions&) const = default;
};

struct ConventionsPreset
{
    QString name;
    QString description;
    EditingConventions conventions;
};

/** The built-in presets, made on first use. */
const QList<ConventionsPreset>& conventionsPresets();

/** Stores the preset name under conventions/preset, or removes the key for
    an empty name. [[ gui_thread ]] */
void setConventionsPreset(const QString& name);

/** The part of the main window that keeps the editing conventions. */
class EditingConventionsHost
{
public:
    virtual ~EditingConventionsHost() = default;

    /** The six settings, each with its default. Only reads. [[ gui_thread ]] */
    static EditingConventions loadEditingConventions();
    /** Writes the six settings in field order. [[ gui_thread ]] */
    static void saveEditingConventions(const EditingConventions& conventions);

    /** Puts the conventions into the controls with the applying-controls flag
        set, so the toolbar's own signals store nothing. [[ gui_thread ]] */
    void applyEditingControls(const EditingConventions& conventions);
    /** After a change on the toolbar: stores the controls' values when they
        differ from the store and then drops the preset name. [[ gui_thread ]] */
    void syncEditingConventions();
    /** The settings dialog changed a convention: drops the preset name and
        brings the controls to the store. [[ gui_thread ]] */
    void onConventionsChanged();

    /** Takes the window's toolbar and view (either may be absent), applies
        the stored conventions and, with a toolbar, connects its three signals
        to the sync. [[ gui_thread ]] */
    void installEditingControls(QObject* context, TimelineEditingToolbar* toolbar, TimelineView* view);

    QPointer<TimelineEditingToolbar> editingToolbar;
    QPointer<TimelineView> timelineView;
    bool applyingControls = false;
};

/** Applies, saves and names a built-in preset; false for an empty name or one
    that equals no preset exactly. [[ gui_thread ]] */
bool applyConventionsPreset(EditingConventionsHost* window, const QString& name);
