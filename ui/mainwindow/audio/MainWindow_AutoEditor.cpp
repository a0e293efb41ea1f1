// The automation editor in the bottom pane and the twenty hooks that bind it to
// the timeline, and the automation menus: a plug-in's parameter menus, the
// track picker and the master title's menu.
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/layout/BottomPanePages.h"

#include "ui/plugins/controller/AutoEditorMenus.h"

#include "model/AutomationCurve.h"
#include "model/ClipData.h"
#include "model/MeterMap.h"
#include "model/PatternInfo.h"
#include "model/TempoMap.h"
#include "plugins/vst3/Vst3HostContext.h"
#include "ui/editors/AutomationPicker.h"
#include "ui/editors/WaveformTint.h"
#include "ui/editors/automation/AutomationEditor.h"
#include "ui/shared/AutomationLanes.h"
#include "ui/mainwindow/plugins/PluginStateCommands.h"
#include "ui/mixer/MixerView.h"
#include "ui/plugins/InstanceNames.h"
#include "ui/plugins/PluginParameters.h"
#include "ui/plugins/StockPluginEditorHost.h"
#include "ui/theme/control_kit.h"
#include "ui/timeline/TimelineRuler.h"
#include "ui/timeline/TimelineView.h"

#include <QAction>
#include <QCursor>
#include <QListWidget>
#include <QMenu>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Connects the automation editor panel to the timeline and builds the menus and pickers that
// create automation lanes. The panel knows the window only through a set of callbacks, which look
// lanes up by id on each call and give neutral answers once the window or timeline is gone. The
// menus turn plug-in parameters into automation targets through one shared list and end in
// createAutomationLane. A target that already has a lane is shown as automated and not offered
// again. Plug-ins reach the window through a single handler and the remembered window behind it.
constexpr int kLaneRowRole = Qt::UserRole + 61;

// The plug-in side takes a plain function pointer that cannot carry a window, so the window is
// kept here. The QPointer turns null when the window is destroyed, and the callback then answers
// -1.
QPointer<MainWindow>& menuWindow()
{
    static QPointer<MainWindow> w;
    return w;
}

/** The engine's parameter menu callback: forwards to the window, -1 without one. */
int parameterMenuCallback(std::int32_t pluginId, std::uint32_t parameterId, const vst3host::PopupMenuItem* items,
                          std::int32_t count)
{
    MainWindow* w = menuWindow().data();
    return w ? w->showPluginParameterContextMenu(pluginId, parameterId, items, count) : -1;
}

// menu.exec returns only when the menu has closed. Callers rely on that: their menus live on the
// stack, and showPluginParameterContextMenu reads its result right after. A runMenu hook must
// finish with the menu before it returns as well.
void runAt(MainWindow& w, QMenu& menu, const QPoint& at)
{
    if (w.runMenu)
        w.runMenu(&menu, at);
    else
        menu.exec(at);
}

/** "Automate "name"" making the lane, or a greyed "already automated" when the timeline has it. */
void addAutomateAction(MainWindow& w, QMenu& menu, const Automation::Target& target, int track)
{
    // The timeline is used without a check, so callers must have made sure it exists; both do so
    // at their start.
    if (w.timeline->automationLaneFor(target)) {
        menu.addAction(QStringLiteral("\"%1\" is already automated").arg(target.paramName))->setEnabled(false);
        return;
    }
    QPointer<MainWindow> self(&w);
    QObject::connect(menu.addAction(QStringLiteral("Automate \"%1\"").arg(target.paramName)), &QAction::triggered,
                     &w, [self, target, track] {
                         if (self)
                             self->createAutomationLane(target, track, 0);
                     });
}

// One shape for both parameter sources. Rows from the window's own list carry the current value,
// rows from the backend list carry the parameter's default in the same field.
struct ParameterRow {
    std::uint32_t id = 0;
    QString name;
    double minimum = 0.0, maximum = 1.0, value = 0.0;
};

// The backend is asked only when the window's own list is empty; the two are never mixed. The
// order of the rows matters, because showParameterAutomationMenu takes a position in this list.
QList<ParameterRow> parametersOf(const MainWindow& w, std::int32_t pluginId)
{
    QList<ParameterRow> rows;
    const QList<MainWindow::PluginParameter> own = w.pluginParameterList(pluginId);
    for (const MainWindow::PluginParameter& p : own)
        rows.append({ p.id, p.name, p.minimum, p.maximum, p.value });
    if (rows.isEmpty())
        for (const pluginui::ParameterEntry& p : pluginui::backendParameterList(pluginId))
            rows.append({ p.id, p.name, p.minimum, p.maximum, p.defaultValue });
    return rows;
}

} // namespace

QString pluginMenuItemName(const char* name, std::size_t size)
{
    // The name ends at the first zero byte; it is cut at a character boundary within 127 bytes.
    std::size_t n = strnlen(name, std::min<std::size_t>(size, 128));
    if (n > 127) {
        n = 127;
        // Bytes of the form 10xxxxxx continue a UTF-8 character. If a two-byte character sits at
        // bytes 126 and 127, the cut at 127 would split it; n steps back to 126 and the whole
        // character is left out.
        while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80)
            --n;
    }
    return QString::fromUtf8(name, qsizetype(n));
}

// ---- The editor and its hooks.

autoeditor::Hooks MainWindow::automationEditorHooks()
{
    // The hooks hold the window weakly and go through it to the timeline every time, so the panel
    // may call them while the window is closing. Each one has an answer for that case: null, an
    // empty value, a default or nothing done.
    QPointer<MainWindow> self(this);
    auto view = [self]() -> TimelineView* { return self ? self->timeline.data() : nullptr; };
    autoeditor::Hooks h;
    h.laneById = [view](int id) -> const Automation::Lane* {
        TimelineView* v = view();
        return v ? v->laneForId(id) : nullptr;
    };
    h.siblingLanes = [view](int id) {
        QList<int> out;
        TimelineView* v = view();
        const Automation::Lane* lane = v ? v->laneForId(id) : nullptr;
        if (!lane)
            return out;
        // The lane asked about is in its own result, in the order of the timeline's lane list. An
        // unknown id gives an empty list.
        for (const Automation::Lane& l : std::as_const(v->automationLanes))
            if (l.parentTrack == lane->parentTrack)
                out.append(l.laneId);
        return out;
    };
    h.ownerName = [self, view](int id) {
        TimelineView* v = view();
        const Automation::Lane* lane = v ? v->laneForId(id) : nullptr;
        if (!lane || !self)
            return QString();
        if (lane->parentTrack == Automation::kGlobalTrackIndex)
            return QStringLiteral("Project");
        return self->trackName(lane->parentTrack);
    };
    h.targetDetail = [view](int id) {
        TimelineView* v = view();
        const Automation::Lane* lane = v ? v->laneForId(id) : nullptr;
        if (!lane || lane->target.kind != Automation::PluginParam)
            return QString();
        return pluginui::instanceDisplayName(lane->target.pluginId);
    };
    // The lane's own colour comes first, then its track's. A lane with no track and no colour
    // gives an invalid QColor, which is passed on untinted.
    h.laneColor = [self, view](int id) {
        TimelineView* v = view();
        const Automation::Lane* lane = v ? v->laneForId(id) : nullptr;
        if (!lane || !self)
            return QColor();
        QColor c = lane->color;
        if (!c.isValid() && lane->parentTrack >= 0)
            c = self->trackColorAt(lane->parentTrack);
        return c.isValid() ? waveformTint(c) : QColor();
    };
    h.setClipPoints = [view](int id, int clip, const QList<Automation::Point>& points) {
        if (TimelineView* v = view())
            v->setAutomationPoints(id, clip, points);
    };
    // Unlike setClipPoints, which carries only the new points, this passes the points before and
    // after along with a text for the edit.
    h.commitClipPoints = [view](int id, int clip, const QList<Automation::Point>& before,
                                const QList<Automation::Point>& after, const QString& text) {
        if (TimelineView* v = view())
            v->pushAutomationEdit(id, clip, before, after, text);
    };
    h.playheadSeconds = [view] {
        TimelineView* v = view();
        return v ? v->playheadSeconds() : 0.0;
    };
    // Without a timeline the fallbacks assume 120 beats a minute and four beats to a bar: 10 s is
    // 20 beats or 5 bars. The four conversions must agree on this, or a value would not survive
    // the way there and back.
    h.secondsToBeats = [view](double s) {
        TimelineView* v = view();
        return v ? v->tempoMap().beatsAt(s) : s * 2.0;
    };
    h.beatsToSeconds = [view](double b) {
        TimelineView* v = view();
        return v ? v->tempoMap().secondsAt(b) : b * 0.5;
    };
    h.secondsToBars = [view](double s) {
        TimelineView* v = view();
        if (!v)
            return s * 0.5;
        const double beats = v->tempoMap().beatsAt(s);
        const BarInfo bar = v->meterMap().barAt(beats);
        // The bar's number plus the part of it already passed: beat 10 in a four-beat bar that
        // starts at beat 8 adds 0.5. The lower limit on the length keeps an empty bar from
        // dividing by zero.
        return double(bar.number) + (beats - bar.startBeats) / std::max(bar.lengthBeats, 1e-9);
    };
    h.barsToSeconds = [view](double bars) {
        TimelineView* v = view();
        return v ? barsToSeconds(v->tempoMap(), v->meterMap(), bars) : bars * 2.0;
    };
    h.contentEndSeconds = [view] {
        TimelineView* v = view();
        return v ? v->contentEndSeconds() : -1.0;
    };
    h.ghostClips = [self](int id) { return self ? self->ghostClipsForLane(id) : QList<autoeditor::GhostClip>(); };
    h.openLane = [self](int id) {
        if (self)
            self->openAutomationEditor(id);
    };
    h.openPicker = [self, view](int id, const QPoint& at) {
        TimelineView* v = view();
        const Automation::Lane* lane = v ? v->laneForId(id) : nullptr;
        if (!lane || !self)
            return;
        if (lane->parentTrack == Automation::kGlobalTrackIndex)
            self->openGlobalAutomationPicker(at);
        else
            self->openAutomationPicker(at, lane->parentTrack, 0, false);
    };
    // A lane can record only if its target has a value that can be read at this moment.
    h.canRecord = [self, view](int id) {
        TimelineView* v = view();
        const Automation::Lane* lane = v ? v->laneForId(id) : nullptr;
        return lane && self && self->automationTargetValue(lane->target).has_value();
    };
    // 0 stands for no armed lane, as in openAutomationEditor and closeAutomationEditor.
    h.recordingLane = [self] { return self ? int(self->automationWriter.armedLane) : 0; };
    h.setRecordArmed = [self](int id, bool on) {
        if (!self)
            return;
        self->armAutomationRecording(id, on);
        self->refreshAutomationEditor();
    };
    h.closeEditor = [self] {
        if (self)
            self->closeAutomationEditor();
    };
    return h;
}

// Gives the clips on the lane's track as a backdrop for the editor, in seconds. Lanes without a
// track get none, detached clips are left out, and pattern clips also bring their notes.
QList<autoeditor::GhostClip> MainWindow::ghostClipsForLane(int laneId) const
{
    QList<autoeditor::GhostClip> out;
    const Automation::Lane* lane = timeline ? timeline->laneForId(laneId) : nullptr;
    if (!lane || lane->parentTrack < 0)
        return out;
    for (const morvellan::ClipData* clip : std::as_const(timeline->clips)) {
        if (!clip || clip->trackIndex != lane->parentTrack || clip->detached)
            continue;
        autoeditor::GhostClip g;
        g.start = clip->timelinePositionSeconds;
        g.end = clip->timelinePositionSeconds + clip->clipLengthSeconds;
        g.name = clip->name;
        g.pattern = clip->kind == QLatin1String("pattern");
        // Audio clips take the end iterator and so bring no notes. A pattern without steps would
        // divide by zero below, and one without beats would never move the loop forward.
        const auto found = g.pattern ? patterns.find(clip->patternId) : patterns.end();
        if (found != patterns.end() && found->second.steps > 0 && found->second.beats > 0.0) {
            // The pattern's notes at the song's tempo, repeated while it loops, cut to the clip.
            const morvellan::PatternInfo& pattern = found->second;
            const TempoMap& tempo = timeline->tempoMap();
            const double stepBeats = pattern.beats / pattern.steps;
            // The first pass starts before the clip by its offset. With 16 steps over 4 beats a
            // step is 0.25 beats, so an offset of 4 steps puts the pattern's start one beat before
            // the clip.
            const double first = tempo.beatsAt(g.start) - clip->patternOffsetSteps * stepBeats;
            const double last = tempo.beatsAt(g.end);
            // The passes are counted in beats and each note is turned into seconds on its own, so
            // tempo changes inside the clip move the notes correctly. The limit of 4000 notes
            // covers all passes of the clip together and bounds the work for a long loop.
            for (double loop = first; loop < last && g.notes.size() < 4000; loop += pattern.beats) {
                for (const morvellan::Note& n : pattern.notes) {
                    const double a = tempo.secondsAt(loop + n.startStep * stepBeats);
                    const double b = tempo.secondsAt(loop + (n.startStep + n.lengthSteps) * stepBeats);
                    // Notes that lie wholly outside the clip are dropped; those that cross an edge
                    // are shortened to it.
                    if (b > g.start && a < g.end && g.notes.size() < 4000)
                        g.notes.append({ std::max(a, g.start), std::min(b, g.end), n.note });
                }
                if (!clip->patternLoops)
                    break;
            }
        }
        out.append(g);
    }
    return out;
}

// Null until openAutomationEditor has built the panel for the first time, so callers have to
// check.
autoeditor::Panel* MainWindow::automationEditor() const
{
    return dynamic_cast<autoeditor::Panel*>(automationEditorPage.data());
}

// A hidden panel is skipped; it is brought up to date by setLane when it is opened again.
void MainWindow::refreshAutomationEditor()
{
    autoeditor::Panel* panel = automationEditor();
    if (panel && panel->isVisible())
        panel->refresh();
}

// Does nothing for an unknown lane. Otherwise it brings the editor page to the front, builds the
// panel if needed, and shows it before giving it the lane.
void MainWindow::openAutomationEditor(int laneId)
{
    if (!bottomPaneLayout || !timeline || !timeline->laneForId(laneId))
        return;
    if (bottomPaneStack && bottomEditorPage && bottomPaneStack->currentWidget() != bottomEditorPage) {
        bottomPaneStack->setCurrentWidget(bottomEditorPage);
        attachExtendBar();
    }
    autoeditor::Panel* panel = automationEditor();
    // The panel is built once and then reused. The two connections belong in this branch, because
    // making them on every opening would refresh the panel several times for one change.
    if (!panel) {
        panel = new autoeditor::Panel(automationEditorHooks(), bottomPaneHost);
        bottomPaneLayout->addWidget(panel, 1);
        automationEditorPage = panel;
        connect(undoStack, &QUndoStack::indexChanged, this, [this] { refreshAutomationEditor(); });
        connect(timeline, &TimelineView::automationLanesChanged, this, [this] { refreshAutomationEditor(); });
    }
    // Recording belongs to the lane on view: opening another lane disarms the one armed before,
    // while opening the same lane again leaves it armed.
    if (automationWriter.armedLane != 0 && automationWriter.armedLane != laneId)
        armAutomationRecording(automationWriter.armedLane, false);
    hideBottomPanePagesBesides(*this, panel);
    panel->show();
    automationEditorShown = true;
    panel->setLane(laneId);
    openBottomPane(panel);
    pianoRollWorkspaceInFront = false;
    updateEditingToolbar();
}

// Disarming comes first and happens even if the panel is not visible, so no lane goes on recording
// without its editor. The pane is hidden only when this editor is the page on view.
void MainWindow::closeAutomationEditor()
{
    if (automationWriter.armedLane != 0 && timeline) {
        armAutomationRecording(automationWriter.armedLane, false);
        timeline->syncFromModel();
        refreshAutomationEditor();
    }
    autoeditor::Panel* panel = automationEditor();
    if (automationEditorShown && panel && panel->isVisible())
        hideBottomPane();
}

// ---- Pickers and menus.

void MainWindow::promptTempoChangeAtPlayhead()
{
    auto* r = dynamic_cast<TimelineRuler*>(ruler);
    if (!r || !timeline)
        return;
    // The ruler works in beats, so the playhead is converted through the tempo map, after a
    // position before the start has been raised to 0.
    r->editTempoAt(0, timeline->tempoMap().beatsAt(std::max(timeline->playheadSeconds(), 0.0)));
}

// Collects the track's own controls and the parameters of its inserts, then opens the picker on
// them. A clipUid of 0 means the track itself; any other value swaps the list for that clip's
// targets.
void MainWindow::openAutomationPicker(const QPoint& globalPos, int track, int clipUid, bool pattern)
{
    if (!timeline || track < 0 || track >= trackCount())
        return;
    QList<AutomationChoice> trackChoices;
    const char* const names[] = { "Volume", "Pan", "Width", "Mute", "Solo" };
    // The three tables are read with the same index and must stay in step. Each range is minimum,
    // maximum, default: Pan, at index 1, is kind 1 and runs from -1 to 1 with a default of 0.
    const int kinds[] = { 0, 1, 11, 5, 6 };
    const double ranges[][3] = { { 0, 2, 1 }, { -1, 1, 0 }, { 0, 2, 1 }, { 0, 1, 0 }, { 0, 1, 0 } };
    for (int i = 0; i < 5; ++i) {
        AutomationChoice c;
        c.label = QString::fromLatin1(names[i]);
        c.target.kind = kinds[i];
        c.target.trackIndex = track;
        c.target.paramName = c.label;
        c.target.minimum = ranges[i][0];
        c.target.maximum = ranges[i][1];
        c.target.defaultValue = ranges[i][2];
        trackChoices.append(c);
    }
    if (mixerViewWidget)
        for (const auto& [id, name] : mixerViewWidget->insertNames(track)) {
            // Only inserts with a positive id stand for a plug-in that has parameters to list.
            if (id <= 0)
                continue;
            QList<pluginui::ParameterEntry> entries;
            for (const ParameterRow& p : parametersOf(*this, id))
                entries.append({ p.id, p.name, p.minimum, p.maximum, p.value });
            const QString title = pluginui::automationSectionTitle(
                pluginui::instanceDisplayName(id).isEmpty() ? name : pluginui::instanceDisplayName(id), track);
            trackChoices += pluginui::automationChoicesForPlugin(track, id, title, entries);
        }
    QList<AutomationChoice> choices = trackChoices;
    QString title = trackName(track).isEmpty() ? QStringLiteral("Track %1").arg(track + 1) : trackName(track);
    if (clipUid != 0) {
        // Stays empty when no clip with this id is on the timeline; the targets are then built
        // without a pattern.
        QString patternId;
        if (timeline->clips.size() > 0)
            for (const morvellan::ClipData* c : std::as_const(timeline->clips))
                if (c && c->id == clipUid)
                    patternId = c->patternId;
        choices = automationlanes::clipAutomationTargets(track, clipUid, pattern, trackChoices, patternId);
        title = pattern ? QStringLiteral("Pattern") : QStringLiteral("Audio Clip");
    }
    QPointer<MainWindow> self(this);
    // The callbacks may run after this method has returned, so they hold the window weakly and
    // keep track and clip by value. The second one tells the picker which targets already have a
    // lane.
    openPickerPopup(
        globalPos, choices, title,
        [self, track, clipUid](const Automation::Target& target) {
            if (self)
                self->createAutomationLane(target, track, clipUid);
        },
        [self](const Automation::Target& target) {
            return self && self->timeline && self->timeline->automationLaneFor(target) != nullptr;
        });
}

// Adds nothing for a track out of range. The picker opens where the cursor is when the entry is
// chosen, not where the menu was built.
void MainWindow::attachAutomationMenu(QMenu* menu, int track, int clipUid, bool pattern)
{
    if (!menu || track < 0 || track >= trackCount())
        return;
    QAction* add = menu->addAction(QStringLiteral("Add Automation..."));
    QPointer<MainWindow> self(this);
    connect(add, &QAction::triggered, this, [self, track, clipUid, pattern] {
        if (self)
            self->openAutomationPicker(QCursor::pos(), track, clipUid, pattern);
    });
}

void MainWindow::attachPluginAutomationMenu(QMenu* menu, std::int32_t pluginId)
{
    if (!menu || !timeline || pluginId <= 0)
        return;
    int track = mixerChannelOfPlugin(pluginId);
    // A channel beyond the track list is treated as global. -1 is kept for now, because the
    // section title below is made from it; only the lane's own track is then switched to global.
    if (track != -1 && (track < 0 || track >= trackCount()))
        track = Automation::kGlobalTrackIndex;
    const QList<ParameterRow> rows = parametersOf(*this, pluginId);
    // A greyed line instead of an empty submenu tells the user that the plug-in was asked and
    // listed nothing.
    if (rows.isEmpty()) {
        menu->addAction(QStringLiteral("(no automatable parameters reported)"))->setEnabled(false);
        return;
    }
    QList<pluginui::ParameterEntry> entries;
    for (const ParameterRow& p : rows)
        entries.append({ p.id, p.name, p.minimum, p.maximum, p.value });
    const int laneTrack = track == -1 ? Automation::kGlobalTrackIndex : track;
    const QString group = pluginui::automationSectionTitle(pluginui::instanceDisplayName(pluginId), track);
    const QList<AutomationChoice> choices = pluginui::automationChoicesForPlugin(laneTrack, pluginId, group, entries);
    QPointer<MainWindow> self(this);
    auto exists = [self](const Automation::Target& t) {
        return self && self->timeline && self->timeline->automationLaneFor(t) != nullptr;
    };
    auto create = [self, laneTrack](const Automation::Target& t) {
        if (self)
            self->createAutomationLane(t, laneTrack, 0);
    };
    std::uint32_t touched = 0;
    // Puts the parameter moved last at the top, as a shortcut to the long list below. If it
    // already has a lane, the entry is ticked and disabled; if it is not among the choices, no
    // shortcut appears.
    if (pluginui::lastTouchedPluginParameter(pluginId, &touched))
        for (const AutomationChoice& c : choices)
            if (c.target.paramId == touched) {
                QAction* a = menu->addAction(QStringLiteral("Automate \"%1\"   (last touched)").arg(c.label));
                if (exists(c.target)) {
                    a->setCheckable(true);
                    a->setChecked(true);
                    a->setEnabled(false);
                } else {
                    // The target is copied into the handler, since the list of choices is gone by
                    // the time the entry is clicked.
                    connect(a, &QAction::triggered, this, [create, t = c.target] { create(t); });
                }
                menu->addSeparator();
                break;
            }
    pluginui::fillAutomationTargetMenu(menu, choices, exists, create);
}

// parameterIndex is a position in parametersOf, not a parameter id. An index out of range, such as
// -1 for a parameter that was not found, leaves out the direct entry but still offers the submenu
// with all parameters.
void MainWindow::showParameterAutomationMenu(std::int32_t pluginId, int parameterIndex, const QString& displayName,
                                             const QPoint& globalPos)
{
    if (!timeline || pluginId <= 0)
        return;
    QMenu menu(this);
    menu.setStyleSheet(uikit::menuStyleSheet());
    const QList<ParameterRow> rows = parametersOf(*this, pluginId);
    if (parameterIndex >= 0 && parameterIndex < rows.size()) {
        int track = mixerChannelOfPlugin(pluginId);
        if (track < 0 || track >= trackCount())
            track = Automation::kGlobalTrackIndex;
        const ParameterRow& p = rows[parameterIndex];
        // Passing a one-entry list through the shared builder gives the same target as the full
        // menu would, so an existing lane is recognised either way. It relies on one entry
        // yielding at least one choice.
        const QList<AutomationChoice> one = pluginui::automationChoicesForPlugin(
            track, pluginId, QString(), { { p.id, p.name, p.minimum, p.maximum, p.value } });
        Automation::Target target = one.first().target;
        // Only the label changes; the target still points at the same parameter.
        if (!displayName.isEmpty())
            target.paramName = displayName;
        addAutomateAction(*this, menu, target, track);
        menu.addSeparator();
    }
    QMenu* create = menu.addMenu(QStringLiteral("Create Automation"));
    create->setStyleSheet(uikit::menuStyleSheet());
    attachPluginAutomationMenu(create, pluginId);
    runAt(*this, menu, globalPos);
}

// Returns the position in items of the plug-in's entry the user chose. It is -1 when the menu is
// closed without a choice or when one of the window's own entries is taken.
int MainWindow::showPluginParameterContextMenu(std::int32_t pluginId, std::uint32_t parameterId,
                                               const vst3host::PopupMenuItem* items, int count)
{
    if (!timeline)
        return -1;
    QMenu menu(this);
    menu.setStyleSheet(uikit::menuStyleSheet());
    int chosen = -1;
    for (int i = 0; i < count && items; ++i) {
        const vst3host::PopupMenuItem& item = items[i];
        // Three bits of the flags are read: 1 makes a separator, 2 disables the entry and 4 ticks
        // it.
        if (item.flags & 1) {
            menu.addSeparator();
            continue;
        }
        QAction* a = menu.addAction(pluginMenuItemName(item.name, sizeof item.name));
        a->setEnabled(!(item.flags & 2));
        if (item.flags & 4) {
            a->setCheckable(true);
            a->setChecked(true);
        }
        // The position counts separators too: in an entry, separator, entry list the last one
        // answers 2. Capturing chosen by reference holds because the menu is done before this
        // method returns.
        connect(a, &QAction::triggered, &menu, [&chosen, i] { chosen = i; });
    }
    if (count > 0)
        menu.addSeparator();
    const QList<ParameterRow> rows = parametersOf(*this, pluginId);
    const int index = int(parameterId);
    if (index >= 0 && index < rows.size()) {
        int track = mixerChannelOfPlugin(pluginId);
        if (track < 0 || track >= trackCount())
            track = Automation::kGlobalTrackIndex;
        const ParameterRow& p = rows[index];
        const Automation::Target target = pluginui::automationChoicesForPlugin(
                                              track, pluginId, QString(), { { p.id, p.name, p.minimum, p.maximum, p.value } })
                                              .first()
                                              .target;
        addAutomateAction(*this, menu, target, track);
    }
    QMenu* create = menu.addMenu(QStringLiteral("Create Automation"));
    create->setStyleSheet(uikit::menuStyleSheet());
    attachPluginAutomationMenu(create, pluginId);
    runAt(*this, menu, QCursor::pos());
    return chosen;
}

void MainWindow::showMasterHeaderMenu(const QPoint& globalPos)
{
    if (!timeline)
        return;
    QMenu menu(this);
    menu.setStyleSheet(uikit::menuStyleSheet());
    QPointer<MainWindow> self(this);
    connect(menu.addAction(QStringLiteral("Add Automation...")), &QAction::triggered, this, [self, globalPos] {
        if (self)
            self->openGlobalAutomationPicker(globalPos);
    });
    bool hasGlobal = false;
    // The show or hide entry appears only if at least one global lane has a row on the timeline.
    for (const TimelineRows::Row& row : timeline->trackRows.rows)
        hasGlobal |= row.laneId > 0 && row.track == Automation::kGlobalTrackIndex;
    if (hasGlobal) {
        refreshGlobalAutomationToggle();
        // Read after the refresh, and captured by value below, so the entry does what its label
        // said even if the flag changes while the menu is open.
        const bool allHidden = globalLanesCollapsed;
        menu.addSeparator();
        QAction* toggle = menu.addAction(allHidden ? QStringLiteral("Show Global Automation")
                                                   : QStringLiteral("Hide Global Automation"));
        connect(toggle, &QAction::triggered, this, [self, allHidden] {
            if (!self)
                return;
            // The rows slide; the toggle follows the flag at once, as its own click does.
            self->globalLanesCollapsed = !allHidden;
            self->collapseLanesAnimated(Automation::kGlobalTrackIndex, !allHidden);
            if (QToolButton* toggle = self->globalLanesToggle) {
                // The arrow and the tip describe the new state: lanes that were hidden are now
                // shown, so the arrow points down and the tip offers to hide them.
                toggle->setArrowType(allHidden ? Qt::DownArrow : Qt::RightArrow);
                toggle->setToolTip(allHidden ? QStringLiteral("Hide global automation lanes")
                                             : QStringLiteral("Show global automation lanes"));
            }
        });
    }
    runAt(*this, menu, globalPos);
}

// Finds the header row whose item carries this lane id. Rows without one read as 0, which is why
// ids of 0 or less are turned away first: they would match an ordinary track row.
int MainWindow::headerRowOfLane(int laneId) const
{
    if (!trackHeaderList || laneId <= 0)
        return -1;
    for (int i = 0; i < trackHeaderList->count(); ++i)
        if (trackHeaderList->item(i)->data(kLaneRowRole).toInt() == laneId)
            return i;
    return -1;
}

/** Installs the window as the receiver of VST3 plug-ins' parameter menus. */
void installParameterMenuCallback(MainWindow* window)
{
    // There is one receiver for the whole process; a later call with another window replaces the
    // earlier one.
    menuWindow() = window;
    vst3host::setParameterMenuHandler(&parameterMenuCallback);
    // Set only if nothing is there yet, so a dialog installed earlier is kept.
    if (!pluginui::parameterSearchDialog())
        pluginui::parameterSearchDialog() = [](const QList<AutomationChoice>& remaining,
                                               pluginui::AutomatedPredicate automated, pluginui::ChosenCallback chosen) {
            openParameterSearchDialog(remaining, std::move(chosen), std::move(automated));
        };
}

void connectParameterAutomationMenu(StockPluginEditorHost& editor, PluginControllerHost* host)
{
    if (!host)
        return;
    // The host is captured as a bare pointer, so the handler first checks through this guarded one
    // that the window still exists, and only then touches the host.
    QPointer<QWidget> window(host->hostWidget());
    editor.parameterMenu = [host, window](int pluginId, unsigned parameterId, const QString& name, const QPoint& at) {
        auto* w = qobject_cast<MainWindow*>(window.data());
        if (!w)
            return;
        const QList<ParameterRow> list = parametersOf(*w, pluginId);
        int index = -1;
        // The editor reports a parameter id, while the menu wants a position in the list. The list
        // is fetched anew on each call, and an id that is not in it stays at -1, which opens the
        // menu without its direct entry.
        for (int i = 0; i < list.size() && index < 0; ++i)
            if (list[i].id == parameterId)
                index = i;
        host->showParameterAutomationMenu(pluginId, index, name, at);
    };
}
