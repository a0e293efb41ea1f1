// The clip menu: the panel that populate builds (header, level fields, quick
// buttons, the groups of rows and the footer), its submenus and the stretch
// dial, and the edits and actions its rows run.
#include "ui/timeline/ClipMenu.h"

#include "app/core/WorkflowState.h"
#include "app/core/ActionRegistry.h"
#include "app/core/Shortcuts.h"
#include "model/ClipProps.h"
#include "model/media/VideoFiles.h"
#include "ui/audiotools/ClipAudioTools.h"
#include "ui/timeline/ClipCommands.h"
#include "ui/pianoroll/PatternFxRegions.h"
#include "ui/shared/UndoCommands.h"
#include "ui/theme/InputSheet.h"
#include "ui/theme/KitUtilities.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/control_kit.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/ClipMenuKit.h"
#include "ui/timeline/ScrubField.h"
#include "ui/timeline/TimelineEditCommands.h"
#include "ui/timeline/TimelineView.h"

#include <QActionGroup>
#include <QColorDialog>
#include <QCursor>
#include <QDial>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QUndoStack>
#include <QVBoxLayout>
#include <QWidgetAction>

#include <algorithm>
#include <cmath>
#include <memory>

using morvellan::ClipData;
using clipmenu::Glyph;

// ---- Texts.

QString clipShortcutText(const QString& actionId)
{
    // An id that has no definition and an action with no key bound both give an empty string, so a
    // caller sees no difference between the two. The binding is parsed as portable text and
    // written out as native text, so the same binding reads the way the user's platform writes its
    // keys.
    if (!Shortcuts::findDefinition(actionId))
        return {};
    const QString bound = Shortcuts::bindingFor(actionId);
    if (bound.isEmpty())
        return {};
    return QKeySequence(bound, QKeySequence::PortableText).toString(QKeySequence::NativeText);
}

// The time is rounded to whole seconds before it is split into minutes and seconds, so 59.6 s
// becomes 60 and shows as "1:00"; rounding the seconds part alone could show "0:60". Negative
// input counts as 0. Minutes are not carried into hours: 3725 s shows as "62:05".
QString clipDurationText(double seconds)
{
    const qint64 s = std::llround(std::max(0.0, seconds));
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

// The clip's own name wins, then its file name without the last suffix ("kick.v2.wav" gives
// "kick.v2"), then a fixed text, so the header is not left blank.
QString clipMenuTitle(const ClipData& clip)
{
    if (!clip.name.isEmpty())
        return clip.name;
    if (!clip.filePath.isEmpty())
        return QFileInfo(clip.filePath).completeBaseName();
    return QStringLiteral("Untitled clip");
}

QString clipMenuSubtitle(const ClipData& clip, bool pattern, bool comp, const TimelineView& view)
{
    QStringList parts;
    if (pattern) {
        // The length in bars is the distance between two bar positions and not seconds divided by
        // a bar length, so tempo or meter changes under the clip are counted in. It is then
        // rounded to quarter bars: 1.9 bars gives 7.6 quarters, rounded to 8, shown as "2 bars";
        // 1.7 gives 6.8, rounded to 7, shown as "1.75 bars".
        const double start = clip.timelinePositionSeconds;
        const double diff = view.barsAtSeconds(start + clip.clipLengthSeconds) - view.barsAtSeconds(start);
        const double bars = std::round(4.0 * diff) / 4.0;
        parts << QStringLiteral("Pattern")
              << QString::number(bars, 'g', 4) + (std::abs(bars - 1.0) < 1e-9 ? QStringLiteral(" bar") : QStringLiteral(" bars"))
              << clipDurationText(clip.clipLengthSeconds);
    } else {
        // A comp clip is named "Comp" even when it carries a take number. A take number below 1
        // means the clip is no numbered take, and it is called "Audio clip".
        parts << (comp ? QStringLiteral("Comp")
                       : clip.takeNumber >= 1 ? QStringLiteral("Take %1").arg(clip.takeNumber) : QStringLiteral("Audio clip"))
              << clipDurationText(clip.clipLengthSeconds)
              << (clip.channels < 2 ? QStringLiteral("mono") : QStringLiteral("stereo"));
        if (clip.warp.isActive())
            parts << QStringLiteral("synced to tempo");
    }
    if (clip.isMuted)
        parts << QStringLiteral("muted");
    return parts.join(QStringLiteral("  \u00B7  "));
}

// Both bar arguments are positions on the timeline, and the label shows their difference. A clip
// that starts at bar position 4 and would end at 7 with 150 percent gives "150%   3.00 bars".
QString stretchValueLabel(int percent, double startBars, double bars)
{
    return QStringLiteral("%1%   %2 bars").arg(percent).arg(bars - startBars, 0, 'f', 2);
}

// Turns a flat list of events into the places where an effect is switched on. The switch events
// are filtered out and sorted by plug-in and then by step, so that neighbours in the list are
// consecutive switches of one plug-in, which the edge test below depends on. The result is sorted
// by step across the plug-ins. Both sorts are stable, so switches of one plug-in on the same step
// keep the order they had in the list.
QList<PatternFxRegions::Start> PatternFxRegions::regionStarts(const QList<morvellan::MidiCcPoint>& events)
{
    QList<morvellan::MidiCcPoint> sw;
    for (const morvellan::MidiCcPoint& e : events)
        if (e.param == kSwitchKind && e.pluginId > 0)
            sw.append(e);
    std::stable_sort(sw.begin(), sw.end(), [](const auto& a, const auto& b) {
        return a.pluginId != b.pluginId ? a.pluginId < b.pluginId : a.step < b.step;
    });
    QList<Start> out;
    for (int i = 0; i < sw.size(); ++i) {
        // A start is a step from off to on. With switches 127 at step 0, 100 at 16, 0 at 32 and
        // 127 at 48 for one plug-in, the starts are 0 and 48: the one at 16 is skipped because the
        // switch before it was already on. The first switch of each plug-in counts as coming from
        // off.
        const bool prevOn = i > 0 && sw[i - 1].pluginId == sw[i].pluginId && sw[i - 1].value > 0;
        if (sw[i].value > 0 && !prevOn)
            out.append({ sw[i].pluginId, int(std::lround(sw[i].step)), sw[i].value });
    }
    std::stable_sort(out.begin(), out.end(), [](const Start& a, const Start& b) { return a.step < b.step; });
    return out;
}

// ---- The window's side, as a window without those services answers.

bool ClipMenuWindow::isLinearOrSimple() const { return workflow::isLinearOrSimple(); }

bool ClipMenuWindow::triggerAction(const QString& id, const QVariantMap& context) { return Actions::trigger(id, context); }

// The name is escaped because showPatternProperties displays the text as rich text, where a name
// holding "<" would otherwise be read as markup. A null clip gives a null string.
QString ClipMenuWindow::patternPropertiesText(const ClipData* clip) const
{
    return clip ? QStringLiteral("<b>%1</b><hr>").arg(clip->name.isEmpty() ? QStringLiteral("(unnamed)") : clip->name.toHtmlEscaped())
                : QString();
}

void ClipMenuWindow::showPatternProperties(const QString& richText)
{
    QMessageBox box(QMessageBox::Information, QStringLiteral("Pattern Properties"), richText, QMessageBox::Ok);
    box.setTextFormat(Qt::RichText);
    box.exec();
}

// An empty bounceOfPattern is what the rest of the code reads as "not a bounce": the menu leaves
// out its Bounce row, and applyPendingBounceLinks may link the clip again. The hash and the needs
// describe the same link, so they are emptied with it.
void ClipMenuWindow::unlinkBounce(ClipData* clip)
{
    if (!clip)
        return;
    clip->bounceOfPattern.clear();
    clip->bounceHash.clear();
    clip->bounceNeeds.clear();
}

// Reads the plug-in's present regions out of the events, appends one and writes the whole set
// back, so regions already there are handed on and not lost. A negative start becomes 0. A length
// of 0 or less stores -1 as the end; otherwise start 0 with length 16 stores an end of 16.
void ClipMenuWindow::addPatternFxRegion(ClipData* clip, int pluginId, int startStep, int lengthSteps)
{
    if (!clip || pluginId <= 0)
        return;
    std::vector<effecttabs::Region> regions = PatternFxRegions::regionsOf(clip->midiEvents, pluginId);
    const int start = std::max(0, startStep);
    regions.push_back({ pluginId, start, lengthSteps > 0 ? start + lengthSteps : -1, 127 });
    PatternFxRegions::setRegions(clip->midiEvents, pluginId, std::move(regions));
}

void ClipMenuWindow::removePatternFxRegions(ClipData* clip, int pluginId)
{
    if (clip && pluginId > 0)
        PatternFxRegions::clear(clip->midiEvents, pluginId);
}

// The path is cleaned here and again when it is looked up, so that "a//b.wav" and "a/b.wav" meet
// under one key.
void ClipMenuWindow::notePendingBounce(const QString& path, const audiotools::PendingBounce& link)
{
    m_pendingBounces.insert(QDir::cleanPath(path), link);
}

// Matches clips to the links left by notePendingBounce, by file path. An entry is used up by the
// first clip that matches, so a second clip playing the same file stays unlinked. The ids of the
// newly linked clips are returned so that the caller can record an undo step for each.
QList<int> ClipMenuWindow::applyPendingBounceLinks(TimelineView* view)
{
    QList<int> linked;
    if (!view)
        return linked;
    for (ClipData* c : std::as_const(view->clips)) {
        if (m_pendingBounces.isEmpty())
            break;
        // Pattern clips cannot be the audio of a bounce, and a clip that already has a link keeps
        // it.
        if (!c || c->kind == QLatin1String("pattern") || !c->bounceOfPattern.isEmpty())
            continue;
        const auto found = m_pendingBounces.constFind(QDir::cleanPath(c->filePath));
        if (found == m_pendingBounces.constEnd())
            continue;
        c->bounceOfPattern = found->patternId;
        c->bounceHash = found->fingerprint;
        c->bounceNeeds = found->needs;
        // A route below 0 means none was noted. A clip that already plays through a chosen track
        // keeps that choice.
        if (found->mixerRoute >= 0 && c->targetMixerChannel < 0)
            c->targetMixerChannel = found->mixerRoute;
        // Erasing ends the life of the iterator, so the link's values are copied into the clip
        // before this.
        m_pendingBounces.erase(found);
        linked.append(view->assignClipId(c));
    }
    return linked;
}

// Renders the pattern to a file, places that file on the first track without clips, links the new
// clip to the pattern and mutes the pattern clip. The work is split around two points where other
// events can run, the render and the placement, so after each one the view or the clip is looked
// up again instead of using the old pointer.
void ClipMenuWindow::renderPatternClipToAudio(TimelineView* view, ClipData* clip)
{
    if (!clip || !view)
        return;
    if (clip->patternId.isEmpty()) {
        const QString text = QStringLiteral("That clip is not a pattern.");
        setStatusText(text);
        showToast(text, 4500);
        return;
    }
    // The id, pattern id and start are copied now because the clip pointer is not to be relied on
    // once the render has let events run. From here on the clip is reached through its id.
    const int clipId = view->assignClipId(clip);
    const QString patternId = clip->patternId;
    const double start = clip->timelinePositionSeconds;
    // Goes null when the view is destroyed during the render or the tempo question, which the
    // checks on it below catch.
    QPointer<TimelineView> guard = view;
    const Render r = renderPatternToAudio(patternId); // events run while it renders
    if (!r.ok || !guard)
        return;
    noteAssetFile(r.path, QStringLiteral("Pattern bounce - %1").arg(r.patternName));
    const int track = firstTrackWithoutClips();
    // The link has to be noted before the placement, because the callback below picks it up
    // through applyPendingBounceLinks. The -1 leaves the new clip's own track routing as it is.
    notePendingBounce(r.path, { patternId, r.fingerprint, r.needs, -1 });
    // The placement (after any tempo question, which is modal), the link and the mute are one step.
    QUndoStack* stack = view->undoStack();
    // Compared after the macro has ended, to tell whether the stack really moved on by a step.
    // When a macro from further out is still open the index does not move, and the undo below is
    // skipped.
    const int indexBefore = stack ? stack->index() : 0;
    if (stack)
        stack->beginMacro(QStringLiteral("Render to Audio Clip"));
    bool placedOne = false;
    // placedOne is captured by reference, so this callback has to run before the method returns.
    // The view is captured as a guarded pointer and the pattern clip as an id, since either may
    // have gone by then.
    placeAudioWithTempoCheck(r.path, track, start, [this, &placedOne, guard, clipId](ClipData* placed) {
        if (!guard || !placed)
            return;
        QUndoStack* s = guard->undoStack();
        for (int id : applyPendingBounceLinks(guard))
            if (ClipItem* linked = guard->clipItemForId(id); linked && linked->clip) {
                const ClipData& c = *linked->clip;
                linked->update();
                // The command is given the link as it now stands on the clip, route included, so
                // undo and redo can work without the pending entry, which has been used up.
                if (s)
                    s->push(new audiotools::BounceLinkCommand(
                        guard, id, { c.bounceOfPattern, c.bounceHash, c.bounceNeeds, c.targetMixerChannel }, -1));
            }
        // The pattern clip may have gone while the tempo was asked.
        ClipItem* item = guard->clipItemForId(clipId);
        if (!item || !item->clip || !guard->clips.contains(item->clip))
            return;
        // The snapshot has to be taken before the mute flag changes, since the command is built
        // from the state before and the state after.
        const morvellan::ClipProps before = morvellan::ClipProps::capture(*item->clip);
        item->clip->isMuted = true;
        item->update();
        guard->relayoutClips();
        if (s)
            s->push(new ClipPropsCommand(guard, clipId, before, morvellan::ClipProps::capture(*item->clip),
                                         QStringLiteral("Mute Clip")));
        // Set once the mute is done. A callback that returned earlier, for instance because the
        // pattern clip had gone, leaves it false, and the step is then undone below.
        placedOne = true;
    });
    if (stack) {
        stack->endMacro();
        if (!placedOne && stack->index() > indexBefore) {
            // Nothing was placed: the empty step goes again.
            const_cast<QUndoCommand*>(stack->command(stack->index() - 1))->setObsolete(true);
            // An obsolete command is deleted by QUndoStack when it is undone, so it does not stay
            // behind as a redo step. After endMacro the index points just past the macro, hence
            // the -1 when it is fetched, and command() hands out a const pointer, hence the cast.
            stack->undo();
        }
    }
    // Without a status label both the status text and the toast are left out.
    if (!placedOne || !hasStatusLabel())
        return;
    // Track indexes count from 0 and the names shown to the user from 1, so index 4 reads "Track
    // 5".
    QString text = QStringLiteral("Rendered \"%1\" to audio on Track %2 - the pattern clip is muted").arg(r.patternName).arg(track + 1);
    if (r.lateBlocks > 0)
        text += QStringLiteral(" (%1 late block(s) - check the render)").arg(r.lateBlocks);
    setStatusText(text);
    showToast(text, 4500);
}

namespace clipmenu {

// The three dialogs the menu uses, held as replaceable functions: the caller gets a reference to
// the one shared object and can put another function in place of a dialog. The text function reads
// its start value from the string it is given and writes the answer back to it. A cancelled colour
// dialog returns an invalid colour.
Asks& asks()
{
    static Asks a {
        uisheet::detail::askTextSheet,
        [](QWidget* parent, const QColor& initial, const QString& title) {
            return QColorDialog::getColor(initial, parent, title, QColorDialog::DontUseNativeDialog);
        },
        [](QWidget* parent, const QString& title, const QString& text) {
            // "No" is the default button, so pressing Enter does not confirm, and closing the box
            // without an answer counts as no.
            return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
                   == QMessageBox::Yes;
        },
    };
    return a;
}

} // namespace clipmenu

// ---- The menu's clip, found again at each use.

namespace {

// The callbacks keep a copy of this in place of a bare clip pointer, because the clip can be
// deleted or replaced while the menu or one of its dialogs is open. The guarded pointers go null
// with their objects, the id catches an item that now shows another clip, and the list check
// catches a clip taken out of the view. Call live() or clip() again after anything that may run
// events or rebuild items.
struct ClipRef
{
    QPointer<TimelineView> view;
    QPointer<ClipItem> item;
    int id = 0;
    /** The item while it still shows the menu's clip in the view; else null. */
    ClipItem* live() const
    {
        if (!view || !item || !item->clip || item->clip->id != id || !view->clips.contains(item->clip))
            return nullptr;
        return item;
    }
    ClipData* clip() const
    {
        ClipItem* it = live();
        return it ? it->clip : nullptr;
    }
};

/** What the menu's callbacks share while the menu lives. */
struct Session
{
    ClipRef ref;
    // May be null. Rows that need a window are left out then, and the shared helpers test it
    // before use.
    ClipMenuWindow* window = nullptr;
    bool pattern = false;
};

// The bookkeeping of a control that changes the clip many times before one undo step is made. The
// change handlers set changed; commitPendingClipEdits clears it and moves before forward to the
// state it has just recorded.
struct Pending
{
    bool changed = false;
    morvellan::ClipProps before;
};

void refreshItem(TimelineView* view, ClipItem* item)
{
    item->refreshContent();
    item->syncGeometry();
    view->relayoutClips();
    item->update();
}

/** After a speed change: the clip takes its content's new length. */
void refitItem(TimelineView* view, ClipItem* item)
{
    // The length is fitted first so that the geometry and the layout that follow work from the new
    // length.
    item->fitLengthToContent();
    item->syncGeometry();
    view->relayoutClips();
    item->update();
}

void markChanged(TimelineView* view)
{
    if (view && view->host())
        view->host()->markChanged();
}

/** The deferred step of continuous changes: one command from the snapshot to now. */
void commitPendingClipEdits(const ClipRef& ref, Pending& pending, const QString& text)
{
    // Called when a menu closes, whether or not a control was touched, so without a change it
    // leaves at once. When the clip has gone there is nothing left to record.
    if (!pending.changed)
        return;
    ClipItem* it = ref.live();
    if (!it)
        return;
    refreshItem(ref.view, it);
    pending.changed = false;
    const morvellan::ClipProps after = morvellan::ClipProps::capture(*it->clip);
    // A control moved away and back again ends with equal snapshots and adds no step. The edit
    // itself is already on the clip, so a view without an undo stack keeps it and just has no step
    // for it.
    if (!(after == pending.before))
        if (QUndoStack* stack = ref.view->undoStack())
            stack->push(new ClipPropsCommand(ref.view, ref.id, pending.before, after, text));
    // The next commit starts from here, so that a later step does not take back what this one
    // recorded.
    pending.before = after;
}

/** Edits of the clip's sound or looks: one step when anything changed. */
void applyClipEdit(const ClipRef& ref, const QString& text, const std::function<void(ClipData*)>& edit, bool refresh)
{
    ClipItem* it = ref.live();
    if (!it)
        return;
    ClipData* c = it->clip;
    editClipWithUndo(c, it, ref.view, text, [c, &edit] { edit(c); }, refresh);
    // The clip is looked up a second time because the edit may have changed the view's items.
    // Mute, renames and fades pass refresh as false and skip this layout.
    if (refresh && ref.live())
        ref.view->relayoutClips();
}

/** Edits of the clip's timing: re-placed, not rebuilt. */
void recordClipEdit(const ClipRef& ref, const QString& text, const std::function<void(ClipItem*)>& edit)
{
    ClipItem* it = ref.live();
    if (!it)
        return;
    // Snapshots are taken on both sides of the edit and compared at the end, so an edit that
    // changes nothing, such as resetting a stretch that is already 1.0, adds no undo step.
    const morvellan::ClipProps before = morvellan::ClipProps::capture(*it->clip);
    edit(it);
    // The edit gets the item itself and may replace or remove it, so the pointer is fetched again
    // before it is used further.
    if (!(it = ref.live()))
        return;
    it->syncGeometry();
    it->update();
    ref.view->relayoutClips();
    const morvellan::ClipProps after = morvellan::ClipProps::capture(*it->clip);
    if (!(after == before))
        if (QUndoStack* stack = ref.view->undoStack())
            stack->push(new ClipPropsCommand(ref.view, ref.id, before, after, text));
}

// The colours are written into the sheet as it is built, so a menu shows the palette of the moment
// it was opened. The border colour, %3, is used twice: for the frame and for the separator line.
QString clipMenuSubmenuStyle()
{
    const ThemePalette& p = currentPalette();
    auto c = [&p](PaletteRole r) { return p[r].name(); };
    return QStringLiteral("QMenu{background:%1;color:%2;border:1px solid %3;padding:6px;}"
                          "QMenu::item{padding:6px 30px 6px 24px;border-radius:5px;margin:1px 4px;}"
                          "QMenu::item:selected{background:%4;color:%5;}QMenu::item:disabled{color:%6;}"
                          "QMenu::separator{height:1px;background:%3;margin:5px 10px;}"
                          "QMenu::indicator{width:15px;height:15px;left:6px;}")
        .arg(c(PaletteRole::panelBg), c(PaletteRole::textStandard), c(PaletteRole::border), c(PaletteRole::selectionBg),
             c(PaletteRole::textActive), c(PaletteRole::textMuted));
}

// The submenu is a child of the main menu and is deleted with it. It takes the kit's style when
// that is enabled and the look asks for it, else the style built from the palette.
QMenu* clipMenuSubmenu(QMenu* menu, const QString& title)
{
    auto* sub = new QMenu(title, menu);
    if (!kitStyleDisabled() && theme::lookTestHolds(u"popups.style=kit"))
        sub->setStyleSheet(expandThemeTemplate(kit::menu()));
    else
        sub->setStyleSheet(clipMenuSubmenuStyle());
    // QMenu does not show the tooltips of its actions unless told to, and the sync and stretch
    // mode entries explain themselves there.
    sub->setToolTipsVisible(true);
    return sub;
}

// The connection is tied to context and ends when that object is destroyed. The callback is not
// told the new check state: Qt has already toggled a checkable entry when it fires, so the
// callbacks go by the clip or by a value captured when the menu was built.
QAction* addEntry(QMenu* menu, const QString& text, QObject* context, std::function<void()> run, bool checkable = false,
                  bool checked = false)
{
    QAction* a = menu->addAction(text);
    if (checkable) {
        a->setCheckable(true);
        a->setChecked(checked);
    }
    QObject::connect(a, &QAction::triggered, context, [run = std::move(run)] { run(); });
    return a;
}

/** A pattern clip's events before and after an edit already made. */
class PatternEventsCommand : public QUndoCommand
{
public:
    PatternEventsCommand(TimelineView* view, int id, QList<morvellan::MidiCcPoint> before,
                         QList<morvellan::MidiCcPoint> after, const QString& text)
        : QUndoCommand(text), m_view(view), m_id(id), m_before(std::move(before)), m_after(std::move(after))
    {
    }
    void redo() override
    {
        // QUndoStack calls redo as soon as a command is pushed, but the edit has been made by
        // then. The first call therefore just clears the flag, and later calls put the events
        // back.
        if (!std::exchange(m_skip, false))
            apply(m_after);
    }
    void undo() override { apply(m_before); }

private:
    void apply(const QList<morvellan::MidiCcPoint>& events)
    {
        // The item is found by id at each undo and redo, because the one that was edited may have
        // been replaced since. If the clip is not in the view the command does nothing.
        ClipItem* it = m_view ? m_view->clipItemForId(m_id) : nullptr;
        if (!it || !it->clip)
            return;
        it->clip->midiEvents = events;
        // Comes after the events are assigned, so that the library is handed the clip with the
        // restored events.
        if (m_view->host())
            m_view->host()->syncPatternToLibrary(it->clip);
        it->refreshContent();
        it->update();
    }
    QPointer<TimelineView> m_view;
    int m_id = 0;
    QList<morvellan::MidiCcPoint> m_before;
    QList<morvellan::MidiCcPoint> m_after;
    bool m_skip = true;
};

// The edit has already been made on the clip; before is the caller's copy from ahead of it. Equal
// lists mean that nothing happened, and no step is made.
void recordPatternEdit(const ClipRef& ref, const QList<morvellan::MidiCcPoint>& before, const QString& text)
{
    ClipData* c = ref.clip();
    if (!c || c->midiEvents == before)
        return;
    if (QUndoStack* stack = ref.view->undoStack())
        stack->push(new PatternEventsCommand(ref.view, ref.id, before, c->midiEvents, text));
}

/** A comp change of one owner as one step. */
void setCompRangesWithUndo(TimelineView* view, int owner, const CompSegments& ranges)
{
    view->beginCompEdit(owner);
    view->setCompRanges(owner, ranges);
    view->commitCompEdit();
}

/** A take lane turned back into an ordinary row; undo makes it its owner's take lane again. */
class TakeLaneCommand : public QUndoCommand
{
public:
    TakeLaneCommand(TimelineView* view, int lane, int owner)
        : QUndoCommand(QStringLiteral("Delete Take")), m_view(view), m_lane(lane), m_owner(owner)
    {
    }
    void redo() override
    {
        // deleteTake has already cleared the lane when it pushes this command, so the first redo
        // is skipped.
        if (!std::exchange(m_skip, false) && m_view)
            m_view->clearTakeLane(m_lane);
    }
    void undo() override
    {
        // A lane that has left the tree since cannot be given its kind back, so undo stops here.
        // Otherwise kind and parent are both set before the order is rebuilt, and the views are
        // told after that, so they read a finished tree. The owner's comp is rebuilt last, when
        // the lane counts as one of its takes again.
        if (!m_view || !m_view->tree.contains(m_lane))
            return;
        m_view->tree.setKind(m_lane, TrackTree::TakeLane);
        m_view->tree.parents[m_lane] = m_owner;
        m_view->tree.rebuildOrder();
        m_view->onTracksChanged();
        emit m_view->trackHierarchyChanged();
        if (m_owner >= 0) {
            m_view->rebuildCompClips(m_owner);
            emit m_view->takesChanged(m_owner);
        }
    }

private:
    QPointer<TimelineView> m_view;
    int m_lane = -1;
    int m_owner = -1;
    bool m_skip = true;
};

// ---- Actions.

void duplicateClip(const Session& s)
{
    // Places a copy right behind the clip: one that starts at 4 s and lasts 2 s gets its copy at 6
    // s. The copy's id is set to 0 so that it does not carry the original's identity.
    ClipItem* it = s.ref.live();
    if (!it)
        return;
    TimelineView* view = s.ref.view;
    ClipData copy(*it->clip);
    copy.id = 0;
    copy.timelinePositionSeconds = it->clip->timelinePositionSeconds + it->clip->clipLengthSeconds;
    QUndoStack* stack = view->undoStack();
    // In the linear or simple workflow the copy of a pattern clip gets a pattern of its own, so
    // editing one leaves the other alone. In other cases the copy keeps the pattern id. The fork
    // and the added clip are wrapped in a macro to make one undo step.
    const bool fork = s.window && copy.kind == QLatin1String("pattern") && !copy.patternId.isEmpty()
                      && s.window->isLinearOrSimple();
    if (fork && stack)
        stack->beginMacro(QStringLiteral("Duplicate Clip"));
    // Has to happen before the item is created, so that the item is built from the forked pattern.
    if (fork)
        s.window->forkPatternForCopy(&copy);
    if (ClipItem* added = view->createClipFromData(copy, true)) {
        added->syncGeometry();
        if (stack) {
            auto* cmd = new AddClipCommand(view, *added->clip);
            cmd->setText(QStringLiteral("Add Clip"));
            stack->push(cmd);
        }
    }
    if (fork && stack)
        stack->endMacro();
}

// Cuts one step off the front of the clip, then goes on with the remainder, asking step for a new
// length from the remainder's start each time. Piece lengths can therefore follow the tempo and
// meter. The cuts share one macro, and the loop ends after 1024 rounds at the latest.
void chopClip(const ClipRef& ref, const std::function<double(double)>& step)
{
    ClipItem* it = ref.live();
    if (!it || !step)
        return;
    TimelineView* view = ref.view;
    QUndoStack* stack = view->undoStack();
    if (stack)
        stack->beginMacro(QStringLiteral("Chop Clip"));
    for (int i = 0; i < 1024 && it && it->clip; ++i) {
        const double x = step(it->clip->timelinePositionSeconds);
        // A remainder of up to one and a half steps stays whole, which avoids a last piece shorter
        // than half a step. With a step of 1 s, a 4.3 s clip becomes 1, 1, 1 and 1.3 s, while a
        // 4.6 s clip becomes four pieces of 1 s and one of 0.6 s. A step of zero, as a lost view
        // gives, also ends the loop.
        if (x <= 0.000001 || it->clip->clipLengthSeconds <= 1.5 * x)
            break;
        const int before = int(view->clipItems().size());
        // The cut position is given in pixels from the clip's left edge: a step of 0.5 s at 0.01 s
        // per pixel cuts at 50.
        view->cutClipAt(it, x / view->secondsPerPixel());
        // When no item was added the cut was refused, and trying again would repeat the same cut
        // until the round limit.
        if (int(view->clipItems().size()) <= before)
            break;
        // Relies on cutClipAt adding the right-hand piece at the end of the item list. If that
        // order changes, this has to find the piece another way.
        it = view->clipItems().last();
    }
    if (stack)
        stack->endMacro();
}

// Returns a function that takes a time and gives the seconds from there to one step later: kind 1
// is a beat, kind 2 half a beat and the rest a bar. The way goes through beats and back, so a
// tempo change inside the step is counted in. The view is held weakly, and the step is 0 once it
// has gone.
std::function<double(double)> chopStep(TimelineView* view, int kind)
{
    QPointer<TimelineView> v = view;
    return [v, kind](double t) -> double {
        if (!v)
            return 0.0;
        const TempoMap& tm = v->tempoMap();
        const double b = tm.beatsAt(t);
        if (kind == 1)
            return tm.secondsAt(b + 1.0) - t;
        if (kind == 2)
            return tm.secondsAt(b + 0.5) - t;
        const MeterMap& mm = v->meterMap();
        const BarInfo bar = mm.barAt(b);
        // The target is the same fraction of the next bar. With bar number 3 starting at beat 12,
        // 4 beats long, and t at beat 13, q is 3 + 0.25 + 1 = 4.25, so n is 4; that bar starts at
        // beat 16, and the target is beat 17. If the next bar had 3 beats, the target would be
        // 16.75. A clip that starts inside a bar is thus cut at that place in each bar. The lower
        // limit on the length avoids a division by zero.
        const double q = double(bar.number) + (b - bar.startBeats) / std::max(bar.lengthBeats, 1e-12) + 1.0;
        const auto n = std::int64_t(std::floor(q));
        const BarInfo next = mm.barBounds(n);
        return tm.secondsAt(next.startBeats + (q - double(n)) * next.lengthBeats) - t;
    };
}

// Makes the take the whole comp by replacing the owner's ranges with one range from the start of
// the lane's earliest audio clip to the end of its latest. Clips at 2 to 5 s and 8 to 10 s give
// one range from 2 to 10, gap included. A lane without audio clips leaves the comp alone.
void promoteTakeLane(TimelineView* view, int lane)
{
    if (!view || view->tree.kind(lane) != TrackTree::TakeLane)
        return;
    const int owner = view->tree.takeLaneOwner(lane);
    if (owner < 0)
        return;
    double lo = 0.0, hi = 0.0;
    bool any = false;
    for (const ClipData* c : std::as_const(view->clips))
        if (c->trackIndex == lane && c->kind == QLatin1String("audio")) {
            const double a = c->timelinePositionSeconds, b = a + c->clipLengthSeconds;
            lo = any ? std::min(lo, a) : a;
            hi = any ? std::max(hi, b) : b;
            any = true;
        }
    if (!any)
        return;
    CompSegments ranges;
    // A span shorter than a millisecond is not made into a range, so the owner then gets an empty
    // set.
    if (hi - lo >= 0.001)
        ranges.append({ lo, hi, lane });
    setCompRangesWithUndo(view, owner, ranges);
}

/** Delete Take: the lane's clips and comp ranges go in one step; the lane turns ordinary. */
void deleteTake(TimelineView* view, int lane)
{
    if (!view || view->tree.kind(lane) != TrackTree::TakeLane)
        return;
    QUndoStack* stack = view->undoStack();
    if (stack)
        stack->beginMacro(QStringLiteral("Delete Take"));
    // The owner has to be read while the lane is still a take lane, since clearTakeLane below ends
    // that link. It is also what the undo command needs to restore it.
    const int owner = view->tree.takeLaneOwner(lane);
    if (owner >= 0) {
        CompSegments kept;
        for (const CompSegment& seg : view->compSegments(owner))
            if (seg.take != lane)
                kept.append(seg);
        // Skipped when the take had no part in the comp, so that no comp edit is recorded that
        // changes nothing.
        if (kept != view->compSegments(owner))
            setCompRangesWithUndo(view, owner, kept);
    }
    // The ids are collected first because deleteClip changes the view's clip list, which must not
    // happen while that list is being walked.
    QList<int> ids;
    for (ClipData* c : std::as_const(view->clips))
        if (c->trackIndex == lane)
            ids.append(view->assignClipId(c));
    for (int id : ids)
        if (ClipItem* it = view->clipItemForId(id))
            view->deleteClip(it);
    view->clearTakeLane(lane);
    if (stack) {
        // Pushed last so that undo runs it first: the lane is a take lane again before its clips
        // and the owner's comp ranges come back.
        stack->push(new TakeLaneCommand(view, lane, owner));
        stack->endMacro();
    }
}

void renameTake(const ClipRef& ref, QWidget* parent)
{
    ClipData* c = ref.clip();
    if (!c)
        return;
    // The text goes into the dialog as the start value and comes back as the answer. A cancelled
    // dialog or an empty name changes nothing. The clip pointer is not used after the dialog, as
    // applyClipEdit looks the clip up again.
    QString text = c->name;
    if (!clipmenu::asks().text(parent, QStringLiteral("Rename Take"), QStringLiteral("Take name:"), text) || text.isEmpty())
        return;
    applyClipEdit(ref, QStringLiteral("Rename Take"), [text](ClipData* clip) { clip->name = text; }, false);
    markChanged(ref.view);
}

// Asks for a name and then for a colour. The two answers are independent: cancelling the name
// still leads to the colour dialog. The clip is looked up again after the name dialog, and when it
// has gone the track is -1 and no colour is set.
void renameAndRecolourClip(const Session& s, QWidget* parent)
{
    ClipData* c = s.ref.clip();
    if (!c)
        return;
    QString text = c->name;
    const bool ok = clipmenu::asks().text(parent, QStringLiteral("Rename Clip"), QStringLiteral("Clip name:"), text);
    if (ok && !text.trimmed().isEmpty() && (c = s.ref.clip())) {
        const QString name = text.trimmed();
        // A pattern's name belongs to the pattern and not just to this clip, so it is changed
        // through the window. Other clips get an undoable edit of their own name.
        if (s.pattern && s.window && !c->patternId.isEmpty()) {
            s.window->renamePattern(c->patternId, name);
            c->name = name;
            s.ref.item->update();
        } else {
            applyClipEdit(s.ref, QStringLiteral("Rename Clip"), [name](ClipData* clip) { clip->name = name; }, false);
        }
        markChanged(s.ref.view);
        c = s.ref.clip();
    }
    const int track = c ? c->trackIndex : -1;
    QColor initial = s.window ? s.window->trackColor(track) : QColor();
    if (!initial.isValid())
        initial = QColor(QStringLiteral("#40B2E9"));
    // The colour is set on the track the clip lies on. An invalid colour means that the dialog was
    // cancelled.
    const QColor chosen = clipmenu::asks().colour(parent, initial, QStringLiteral("Recolor Track / Clip"));
    if (chosen.isValid() && s.window && track >= 0)
        s.window->setTrackColor(track, chosen);
}

// ---- Submenus.

QMenu* clipFadeMenu(QMenu* menu, const ClipData& clip, const ClipRef& ref, int side)
{
    // Side 0 is the fade in; the other value is the fade out. The curve that is in use is checked.
    QMenu* sub = clipMenuSubmenu(menu, side == 0 ? QStringLiteral("Fade In") : QStringLiteral("Fade Out"));
    const int current = side == 0 ? clip.fadeInCurve : clip.fadeOutCurve;
    for (int n = 0; n < fadeCurveNames().size(); ++n)
        addEntry(sub, fadeCurveNames()[n], menu, [ref, side, n] {
            // Picking a named curve also sets the bend to 0, so the fade takes the plain shape of
            // that curve and not one bent by hand earlier.
            applyClipEdit(ref, QStringLiteral("Change Fade Curve"), [side, n](ClipData* c) {
                (side == 0 ? c->fadeInCurve : c->fadeOutCurve) = n;
                (side == 0 ? c->fadeInBend : c->fadeOutBend) = 0.0;
            }, false);
        }, true, n == current);
    sub->addSeparator();
    const std::pair<const char*, double> lengths[] = { { "No Fade", 0.0 }, { "10 ms", 0.01 }, { "50 ms", 0.05 },
                                                       { "100 ms", 0.1 }, { "250 ms", 0.25 }, { "500 ms", 0.5 },
                                                       { "1 s", 1.0 } };
    // The length is captured with an initialiser because C++17 does not let a lambda capture a
    // structured binding by its bare name.
    for (const auto& [name, seconds] : lengths)
        addEntry(sub, QString::fromLatin1(name), menu, [ref, side, seconds = seconds] {
            applyClipEdit(ref, QStringLiteral("Set Fade"), [ref, side, seconds](ClipData* c) {
                const double other = side == 0 ? c->fadeOutSeconds : c->fadeInSeconds;
                // The two fades may not overlap, so a length is cut to the room the other one
                // leaves: in a 1 s clip with a fade out of 0.6 s, a fade in of 500 ms becomes 0.4
                // s. If the other fade fills the clip, the result is 0.
                const double room = std::max(0.0, c->clipLengthSeconds - other);
                (side == 0 ? c->fadeInSeconds : c->fadeOutSeconds) = std::max(0.0, std::min(seconds, room));
                (side == 0 ? c->fadeInAuto : c->fadeOutAuto) = false;
                // Called after the new length and the cleared auto flag are on the clip, so that
                // the matching works from the final values.
                if (ref.view)
                    ref.view->matchCrossfade(c, side);
            }, false);
        });
    return sub;
}

/** The stretch dial and its submenu's deferred step. */
void addStretchDial(QMenu* sub, const ClipData& clip, const ClipRef& ref, TimelineView* view)
{
    // The length without any stretch is worked out once and kept: a 6 s clip at ratio 1.5 gives 4
    // s, and the dial at 200 percent then gives 8 s. Computing from this base at each move,
    // instead of from the current length, keeps rounding errors from adding up while the dial is
    // turned.
    const double ratio = std::clamp(clip.timeStretchRatio, 0.05, 20.0);
    const double unstretched = std::max(clip.clipLengthSeconds / ratio, 1e-6);
    const double start = clip.timelinePositionSeconds;
    const double startBars = view->barsAtSeconds(start);
    auto pending = std::make_shared<Pending>();
    // The state to go back to, taken before the dial can change anything.
    pending->before = morvellan::ClipProps::capture(clip);

    const ThemePalette& p = currentPalette();
    auto* box = new QWidget(sub);
    box->setObjectName(QStringLiteral("stretchKnob"));
    box->setStyleSheet(QStringLiteral("#stretchKnob{background:%1;}QLabel#skTitle{color:%2;font-size:11px;font-weight:500;}"
                                      "QLabel#skValue{color:%3;font-size:11px;font-weight:600;}")
                           .arg(p[PaletteRole::panelBg].name(), p[PaletteRole::textMuted].name(),
                                p[PaletteRole::accentCyan].name()));
    auto* holder = new QWidgetAction(sub); // joins while empty, as the panel does
    holder->setDefaultWidget(box);
    sub->addAction(holder);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(14, 8, 14, 6);
    column->setSpacing(3);
    auto* title = new QLabel(QStringLiteral("Time stretch"), box);
    title->setObjectName(QStringLiteral("skTitle"));
    title->setAlignment(Qt::AlignCenter);
    auto* dial = new QDial(box);
    dial->setObjectName(QStringLiteral("timeStretchKnob"));
    dial->setRange(25, 400);
    dial->setSingleStep(1);
    dial->setPageStep(25);
    dial->setNotchTarget(25);
    dial->setNotchesVisible(true);
    dial->setWrapping(false);
    dial->setFixedSize(66, 66);
    dial->setCursor(Qt::PointingHandCursor);
    dial->setToolTip(QStringLiteral("Drag to time-stretch (100% = original length)"));
    // The dial covers 25 to 400 percent, less than the ratio's own range of 0.05 to 20, so a ratio
    // of 5 is shown as 400. The signal is connected further down, so setting the dial here does
    // not change the clip.
    dial->setValue(std::clamp(int(std::lround(ratio * 100.0)), 25, 400));
    auto* value = new QLabel(box);
    value->setObjectName(QStringLiteral("skValue"));
    value->setAlignment(Qt::AlignCenter);
    QPointer<TimelineView> v = view;
    // The label works out where the clip would end from the start and the unstretched length, so
    // it needs neither the clip nor its item.
    auto label = [v, value, start, unstretched, startBars](int percent) {
        if (v)
            value->setText(stretchValueLabel(percent, startBars, v->barsAtSeconds(start + unstretched * percent / 100.0)));
    };
    label(dial->value());
    column->addWidget(title);
    column->addWidget(dial, 0, Qt::AlignHCenter);
    column->addWidget(value);
    // Restarted at each move of the dial, so the content is refreshed once the dial has rested for
    // 70 ms and not at each value it passes.
    auto* timer = new QTimer(box);
    timer->setSingleShot(true);
    timer->setInterval(70);

    // The cheap part runs at once: the ratio, the length, the geometry and the label. Nothing is
    // recorded here; the changed flag makes the closing of the submenu record it.
    QObject::connect(dial, &QDial::valueChanged, box, [ref, pending, unstretched, timer, label](int percent) {
        ClipItem* it = ref.live();
        if (!it)
            return;
        const double r = std::clamp(percent / 100.0, 0.05, 20.0);
        it->clip->timeStretchRatio = r;
        it->clip->clipLengthSeconds = r * unstretched;
        it->syncGeometry();
        pending->changed = true;
        label(percent);
        timer->start();
    });
    QObject::connect(timer, &QTimer::timeout, box, [ref, pending] {
        if (ClipItem* it = ref.live(); it && pending->changed) {
            it->refreshContent();
            it->syncGeometry();
            ref.view->relayoutClips();
            it->update();
        }
    });
    // The timer is stopped because the commit refreshes the item itself. However often the dial
    // moved, one opening of the submenu gives at most one "Time Stretch" step.
    QObject::connect(sub, &QMenu::aboutToHide, box, [ref, pending, timer] {
        timer->stop();
        commitPendingClipEdits(ref, *pending, QStringLiteral("Time Stretch"));
    });
}

QMenu* stretchSubmenu(QMenu* menu, const ClipData& clip, const Session& s)
{
    const ClipRef ref = s.ref;
    QMenu* sub = clipMenuSubmenu(menu, QStringLiteral("Sync Tempo and Stretch"));
    // Read as the menu is built; the sync entry then switches to the opposite of this value.
    const bool warped = clip.warp.isActive();
    QAction* sync = addEntry(sub, QStringLiteral("Sync Tempo (Follow the Song)"), menu, [ref, warped] {
        recordClipEdit(ref, warped ? QStringLiteral("Sync Tempo Off") : QStringLiteral("Sync Tempo On"),
                       [warped](ClipItem* it) { it->setSyncTempo(!warped); });
    }, true, warped);
    sync->setToolTip(QStringLiteral("On: the clip is locked to the beats it covers, so it stays in time when the tempo changes.\n"
                                    "Off: the clip is real time - a tempo change moves where it starts, not how fast it plays."));
    if (warped)
        sub->addAction(QStringLiteral("Clip Tempo: %1 BPM").arg(clip.beatMarkerTempo(), 0, 'f', 2))->setEnabled(false);
    sub->addSeparator();
    // The dial works on the stretch ratio, while the speed of a warped clip is changed through its
    // tempo, as the presets below do, so a warped clip gets no dial.
    if (!warped) {
        addStretchDial(sub, clip, ref, s.ref.view);
        sub->addSeparator();
    }
    // The presets run after the submenu has closed, so each records its own "Time Stretch" step.
    auto stretch = [ref](const std::function<void(ClipItem*)>& edit) {
        if (!ref.live())
            return;
        // The edit can be captured by reference because recordClipEdit calls it before returning.
        // The refit runs inside the recorded edit, so the new length is part of the snapshot taken
        // afterwards and undo restores ratio and length together.
        recordClipEdit(ref, QStringLiteral("Time Stretch"), [ref, &edit](ClipItem* it) {
            edit(it);
            refitItem(ref.view, it);
        });
        markChanged(ref.view);
    };
    // The factor multiplies the length, not the speed, so 2.0 is half speed. For a warped clip it
    // is applied to the clip's tempo, 120 BPM becoming 240; for others to the stretch ratio, 1.5
    // becoming 3.0, held between 0.05 and 20.
    auto speed = [ref, stretch](double factor) {
        stretch([factor](ClipItem* it) {
            ClipData* c = it->clip;
            if (c->warp.isActive())
                it->setClipTempo(factor * c->beatMarkerTempo());
            else
                c->timeStretchRatio = std::clamp(factor * c->timeStretchRatio, 0.05, 20.0);
        });
    };
    addEntry(sub, QStringLiteral("Fit to Nearest Bar"), menu, [ref, stretch] {
        stretch([ref](ClipItem* it) {
            ClipData* c = it->clip;
            const double length = c->clipLengthSeconds;
            // A clip of practically no length cannot be scaled, and the length is a divisor below.
            if (length <= 0.000001)
                return;
            const double start = c->timelinePositionSeconds;
            const double b0 = ref.view->barsAtSeconds(start);
            // Rounds the length to whole bars with one bar as the least. At 2 s a bar, a clip of
            // 6.8 s is 3.4 bars long and is fitted to 3 bars, or 6 s, so a ratio of 1.0 becomes 6
            // / 6.8, about 0.88. The end is found through bar positions, so tempo changes on the
            // way count.
            const double n = std::max(1.0, std::round(ref.view->barsAtSeconds(start + length) - b0));
            const double fitted = ref.view->secondsAtBars(b0 + n) - start;
            if (fitted <= 0.000001)
                return;
            if (c->warp.isActive())
                it->rescaleWarpToLength(fitted);
            else
                c->timeStretchRatio = std::clamp(fitted / length * c->timeStretchRatio, 0.05, 20.0);
        });
    });
    addEntry(sub, QStringLiteral("Halve Speed (2x longer)"), menu, [speed] { speed(2.0); });
    addEntry(sub, QStringLiteral("Double Speed (1/2 length)"), menu, [speed] { speed(0.5); });
    addEntry(sub, QStringLiteral("Reset Stretch (1.0x)"), menu, [ref, stretch] {
        stretch([ref](ClipItem* it) {
            // For a warped clip, no stretch means that its own tempo equals the song's tempo where
            // the clip starts. For the others it is simply a ratio of 1.
            if (it->clip->warp.isActive())
                it->setClipTempo(ref.view->tempoMap().bpmAt(it->clip->timelinePositionSeconds));
            else
                it->clip->timeStretchRatio = 1.0;
        });
    });
    sub->addSeparator();
    sub->addAction(QStringLiteral("Stretch Mode"))->setEnabled(false);
    auto* modes = new QActionGroup(sub);
    // A mode number that is not valid is shown as mode 0. The clip keeps its number until a mode
    // is picked.
    const int shown = isValidStretchMode(clip.stretchMode) ? clip.stretchMode : 0;
    for (const StretchMode& mode : stretchModeTable()) {
        const int number = mode.number;
        // The first word of the mode's name is enough for the text of the undo step.
        const QString word = mode.name.section(QLatin1Char(' '), 0, 0);
        QAction* a = addEntry(sub, mode.name, menu, [ref, number, word] {
            recordClipEdit(ref, QStringLiteral("Stretch Mode: ") + word, [number](ClipItem* it) {
                it->clip->stretchMode = number;
                it->refreshContent();
            });
        }, true, mode.number == shown);
        a->setToolTip(mode.tooltip);
        // The group makes the modes exclusive, so one is checked at a time.
        modes->addAction(a);
    }
    return sub;
}

QMenu* playThroughSubmenu(QMenu* menu, const ClipData& clip, const Session& s)
{
    const ClipRef ref = s.ref;
    QMenu* sub = clipMenuSubmenu(menu, QStringLiteral("Play Through Track"));
    // Track -1 stands for the clip's own track. Picking the route that is already set does nothing
    // and adds no step.
    auto route = [ref](int track) {
        ClipItem* it = ref.live();
        if (!it || it->clip->targetMixerChannel == track)
            return;
        const int previous = it->clip->targetMixerChannel;
        const morvellan::ClipProps before = morvellan::ClipProps::capture(*it->clip);
        it->clip->targetMixerChannel = track;
        // The host gets the previous route along with the clip, as the clip itself already holds
        // the new one. The layout is redone here when there is no host or the host reports that it
        // did not handle the change.
        if (!ref.view->host() || !ref.view->host()->routeClipToMixerChannel(it->clip, previous))
            ref.view->relayoutClips();
        it->update();
        markChanged(ref.view);
        if (QUndoStack* stack = ref.view->undoStack())
            stack->push(new ClipPropsCommand(ref.view, ref.id, before, morvellan::ClipProps::capture(*it->clip),
                                             QStringLiteral("Play Through Track")));
    };
    addEntry(sub, QStringLiteral("Its Own Track"), menu, [route] { route(-1); }, true, clip.targetMixerChannel < 0);
    sub->addSeparator();
    // Without a window to ask, eight tracks are offered.
    const int n = s.window ? s.window->mixerTrackCount() : 8;
    for (int i = 0; i < n; ++i) {
        // Skipped lanes keep their place in the count, so the number shown is still the track's
        // index plus one: with index 2 skipped, the list goes from Track 2 to Track 4.
        if (s.window && s.window->isKind4Lane(i))
            continue;
        addEntry(sub, QStringLiteral("Track %1").arg(i + 1), menu, [route, i] { route(i); }, true,
                 clip.targetMixerChannel == i);
    }
    return sub;
}

// ---- The panel.

void buildLevelStrip(QWidget* panel, QVBoxLayout* column, clipmenu::Footer* footer, QMenu* menu, ClipData* clip,
                     const ClipRef& ref)
{
    // Gain and pitch share this one record, so changing both while the menu is open gives a single
    // "Edit Clip" step when it closes.
    auto pending = std::make_shared<Pending>();
    pending->before = morvellan::ClipProps::capture(*clip);
    auto* strip = new QWidget(panel);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(14, 0, 14, 5);
    row->setSpacing(8);
    auto* gain = new clipmenu::ScrubField(strip, QStringLiteral("Gain"), clip->gainDb, -60, 12, 0, 0.1, 0.5, 1,
                                          QStringLiteral("dB"));
    gain->setObjectName(QStringLiteral("clipGainField"));
    auto* pitch = new clipmenu::ScrubField(strip, QStringLiteral("Pitch"), clip->pitchSemitones, -24, 24, 0, 0.05, 1, 2,
                                           QStringLiteral("st"));
    pitch->setObjectName(QStringLiteral("clipPitchField"));
    // The value goes straight onto the clip, so it takes effect while the field is dragged. The
    // undo step is left to the hide handler below.
    gain->onChange = [ref, pending](double v) {
        if (ClipItem* it = ref.live()) {
            it->clip->gainDb = v;
            pending->changed = true;
            it->update();
        }
    };
    pitch->onChange = [ref, pending](double v) {
        if (ClipItem* it = ref.live()) {
            it->clip->pitchSemitones = v;
            pending->changed = true;
            it->update();
        }
    };
    gain->onHover = [footer](bool in) {
        if (in)
            clipmenu::showCommandHelp(footer, QStringLiteral("Gain"),
                                      QStringLiteral("the clip's own level, before its track's fader. Drag, scroll, or click to type."));
        else
            clipmenu::showIdleHelp(footer);
    };
    pitch->onHover = [footer](bool in) {
        if (in)
            clipmenu::showCommandHelp(footer, QStringLiteral("Pitch"),
                                      QStringLiteral("semitones up or down, keeping the length. Double-click puts it back to 0."));
        else
            clipmenu::showIdleHelp(footer);
    };
    row->addWidget(gain, 1);
    row->addWidget(pitch, 1);
    column->addWidget(strip);
    // Tied to the strip, so the connection ends with the widgets of the panel.
    QObject::connect(menu, &QMenu::aboutToHide, strip, [ref, pending] {
        commitPendingClipEdits(ref, *pending, QStringLiteral("Edit Clip"));
    });
}

// The text carries a %1 that is replaced by the action's shortcut as it is bound at the moment the
// menu is built.
QString quickHelp(const char* text, const char* actionId)
{
    return QString::fromUtf8(text).arg(clipShortcutText(QString::fromLatin1(actionId)));
}

} // namespace

// ---- populate.

void MorvellanClipMenu::populate(QMenu* menu, ClipData* clip, ClipItem* item, TimelineView* view, MainWindow* window)
{
    // Turns the main window into the interface that the menu works with. The menu itself is built
    // in populateWith, which can also be called with another implementation or with none.
    populateWith(menu, clip, item, view, clipMenuWindowFor(window));
}

void MorvellanClipMenu::populate(QMenu* menu, ClipData* clip, ClipItem* item, TimelineView* view, MainWindow* window,
                                 QPoint)
{
    // The point is accepted but has no influence on the menu.
    populate(menu, clip, item, view, window);
}

// Builds the whole menu from top to bottom. Values read from the clip here, such as labels, check
// marks and which rows exist, are those of the moment of opening. The callbacks run later and
// reach the clip through ref. The first four objects are required; w may be null, and the rows
// that need it are then left out.
void MorvellanClipMenu::populateWith(QMenu* menu, ClipData* clip, ClipItem* item, TimelineView* view, ClipMenuWindow* w)
{
    if (!menu || !clip || !item || !view)
        return;
    const ThemePalette& pal = currentPalette();
    menu->setObjectName(QStringLiteral("clipCtxMenu"));
    menu->setStyleSheet(QStringLiteral("QMenu#clipCtxMenu{background:%1;border:1px solid %2;padding:0px;}")
                            .arg(pal[PaletteRole::panelBg].name(), pal[PaletteRole::border].name()));
    auto* panel = new QWidget(menu);
    panel->setObjectName(QStringLiteral("clipMenuPanel"));
    panel->setAttribute(Qt::WA_StyledBackground, true);
    panel->setStyleSheet(QStringLiteral("#clipMenuPanel{background:%1;}").arg(pal[PaletteRole::panelBg].name()));
    panel->setFixedWidth(330);
    // The panel joins the menu while it is empty: moving a filled panel restyles every widget in it twice.
    auto* holder = new QWidgetAction(menu);
    // The menu takes the panel over through this action, so the panel lives as long as the menu
    // does.
    holder->setDefaultWidget(panel);
    menu->addAction(holder);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* footer = new clipmenu::Footer(panel);
    clipmenu::Builder b(menu, panel, column, footer);

    Session s;
    // assignClipId makes sure that the clip has an id before any callback copies the reference;
    // live() compares against it.
    s.ref = { view, item, view->assignClipId(clip) };
    s.window = w;
    s.pattern = item->isPattern;
    const bool pattern = s.pattern;
    const ClipRef ref = s.ref;
    const bool comp = view->isCompClip(clip);
    const int lane = clip->trackIndex;
    // A take lane without an owner is treated as an ordinary lane, since promoting a take needs an
    // owner's comp to write to.
    const bool takeLane = view->tree.kind(lane) == TrackTree::TakeLane && view->tree.takeLaneOwner(lane) >= 0;
    const bool video = !pattern && media::isVideoFileName(clip->filePath);

    column->addWidget(new clipmenu::Header(panel, w ? w->trackColor(lane) : QColor(), clipMenuTitle(*clip),
                                           clipMenuSubtitle(*clip, pattern, comp, *view)));
    if (!pattern)
        buildLevelStrip(panel, column, footer, menu, clip, ref);

    // Quick buttons.
    auto* quick = new QWidget(panel);
    auto* quickRow = new QHBoxLayout(quick);
    quickRow->setContentsMargins(14, 2, 14, 8);
    quickRow->setSpacing(6);
    b.setQuickRow(quickRow);
    column->addWidget(quick);
    b.addQuickButton(Glyph::Cut, QStringLiteral("Cut"), quickHelp("takes the clip out and keeps it to paste (%1).", "edit.cut"), [ref] {
        if (ClipItem* it = ref.live()) {
            // The copy has to come first, as the clip is gone from the view after deleteClip.
            ref.view->copyClipToClipboard(it->clip);
            ref.view->deleteClip(it);
        }
    });
    b.addQuickButton(Glyph::Copy, QStringLiteral("Copy"), quickHelp("keeps a copy to paste at the playhead (%1).", "edit.copy"), [ref] {
        if (ClipItem* it = ref.live())
            ref.view->copyClipToClipboard(it->clip);
    });
    b.addQuickButton(Glyph::Duplicate, QStringLiteral("Duplicate"), QStringLiteral("puts a copy straight after this one."),
                     [s] { duplicateClip(s); });
    const bool muted = clip->isMuted;
    clipmenu::QuickButton* mute = b.addQuickButton(
        Glyph::Mute, muted ? QStringLiteral("Unmute") : QStringLiteral("Mute"),
        muted ? QStringLiteral("lets the clip play again.") : QStringLiteral("silences the clip without removing it."), [ref, muted] {
            // Sets the opposite of the state shown when the menu was opened, so the action does
            // what the button said. Choosing by hand also drops mutedUntilInstrument, whichever
            // way the button goes.
            applyClipEdit(ref, muted ? QStringLiteral("Unmute Clip") : QStringLiteral("Mute Clip"), [muted](ClipData* c) {
                c->isMuted = !muted;
                c->mutedUntilInstrument = false;
            }, false);
        });
    mute->on = muted;
    clipmenu::QuickButton* del = b.addQuickButton(Glyph::Delete, QStringLiteral("Delete"),
                                                  quickHelp("removes the clip (%1). Undo brings it back.", "edit.delete"), [ref] {
        if (ClipItem* it = ref.live())
            ref.view->deleteClip(it);
    });
    del->danger = true;

    // Take.
    if (takeLane) {
        b.beginGroup(clip->takeNumber >= 1 ? QStringLiteral("Take %1").arg(clip->takeNumber) : QStringLiteral("Take"));
        b.addRow(Glyph::Rename, QStringLiteral("Rename Take..."), QStringLiteral("gives this take a name of its own."),
                 [ref, view] { renameTake(ref, view); });
        b.addCheckRow(Glyph::Star, QStringLiteral("Favourite"), QStringLiteral("marks this as the take you are keeping."),
                      clip->takeFavorite, [ref] {
            // Favourite and rating are written straight onto the clip and reported as a change of
            // the project; they add no undo step.
            if (ClipItem* it = ref.live()) {
                it->clip->takeFavorite = !it->clip->takeFavorite;
                it->update();
                markChanged(ref.view);
            }
        });
        QMenu* rate = clipMenuSubmenu(menu, QStringLiteral("Rate Take"));
        // The constructor repeats the star character n times, so 3 gives three stars. Zero would
        // give an empty text, hence the word "Unrated".
        for (int n = 0; n <= 5; ++n)
            addEntry(rate, n == 0 ? QStringLiteral("Unrated") : QString(n, QChar(0x2605)), menu, [ref, n] {
                if (ClipItem* it = ref.live()) {
                    it->clip->takeRating = n;
                    it->update();
                    markChanged(ref.view);
                }
            }, true, clip->takeRating == n);
        b.addSubmenuRow(Glyph::Star, QStringLiteral("Rate Take"), QStringLiteral("gives the take one to five stars."), rate);
        b.addRow(Glyph::Promote, QStringLiteral("Promote to Main Lane"), QStringLiteral("makes this take the whole comp."), [ref] {
            // The lane is read from the clip at the click, so a clip that has moved since the menu
            // opened is still followed.
            if (ClipData* c = ref.clip())
                promoteTakeLane(ref.view, c->trackIndex);
        });
        b.addRow(Glyph::Delete, QStringLiteral("Delete Take"), QStringLiteral("removes this take's lane."), [ref] {
            if (ClipData* c = ref.clip())
                deleteTake(ref.view, c->trackIndex);
        })->danger = true;
    }

    // Comp.
    if (comp) {
        b.beginGroup(QStringLiteral("Comp"));
        b.addRow(Glyph::Delete, QStringLiteral("Clear Comp"), QStringLiteral("forgets which parts of which takes make the comp."), [ref] {
            ClipData* c = ref.clip();
            if (!c || c->trackIndex < 0)
                return;
            const int t = c->trackIndex;
            // An empty comp is left alone, so no undo step is made that clears nothing.
            if (!ref.view->compSegments(t).isEmpty())
                setCompRangesWithUndo(ref.view, t, {});
        });
        b.addRow(Glyph::Flatten, QStringLiteral("Flatten Comp"),
                 QStringLiteral("turns the comp into ordinary clips and removes the take lanes."), [ref, w, view] {
            ClipData* c = ref.clip();
            if (!c)
                return;
            // The track is copied before the question is asked, because the clip may have gone by
            // the time it is answered. After the question just the view is tested and used.
            // Without a window the comp is flattened without asking.
            const int t = c->trackIndex;
            if (w && !clipmenu::asks().yesNo(view, QStringLiteral("Flatten Comp"), QStringLiteral("Flatten this comp into ordinary clips?")))
                return;
            if (ref.view)
                ref.view->flattenComp(t);
        })->danger = true;
    }

    // Video.
    if (video) {
        b.beginGroup(QStringLiteral("Video"));
        const bool shown = view->isVideoShown(clip);
        b.addCheckRow(Glyph::Video, QStringLiteral("Show Video"),
                      QStringLiteral("shows the video's picture by the clip. Every piece cut from this video shares it."), shown,
                      [ref, shown] {
            // The call takes the new hidden state, which is the same as the old shown state: a
            // video that is shown (true) is set to hidden (true).
            if (ClipData* c = ref.clip())
                ref.view->setVideoHiddenForFile(c, shown);
        });
        // A hidden picture cannot follow the view, so the check mark is off and the row disabled
        // while the video is not shown. The callback passes the old following state as the new
        // still state, by the same inversion as above.
        const bool following = shown && view->isVideoFollowing(clip);
        clipmenu::Row* follow = b.addCheckRow(Glyph::Video, QStringLiteral("Video Follows the View"),
                                              QStringLiteral("keeps the picture in sight while you scroll the arrangement."),
                                              following, [ref, following] {
            if (ClipData* c = ref.clip())
                ref.view->setVideoStillForFile(c, following);
        });
        clipmenu::setRowEnabled(follow, shown);
        if (w) {
            // One conversion runs at a time. While one does, the row says so in its title and is
            // disabled.
            const bool running = w->conversionRunning();
            QMenu* convert = clipMenuSubmenu(menu, QStringLiteral("Convert to Audio"));
            const std::pair<const char*, const char*> formats[] = { { "MP3", "mp3" }, { "WAV", "wav" }, { "FLAC", "flac" },
                                                                    { "AIFF", "aiff" }, { "M4A (AAC)", "m4a" } };
            for (const auto& [name, suffix] : formats)
                addEntry(convert, QString::fromLatin1(name) + QStringLiteral("..."), menu, [ref, w, sfx = QString::fromLatin1(suffix)] {
                    if (ClipData* c = ref.clip())
                        w->convertVideoAudio(c, sfx);
                });
            clipmenu::Row* row = b.addSubmenuRow(
                Glyph::Video, running ? QStringLiteral("Convert to Audio (one is running)") : QStringLiteral("Convert to Audio"),
                QStringLiteral("saves the video's sound as an MP3, WAV, FLAC, AIFF or M4A file, and the clip plays that file from then on."),
                convert);
            clipmenu::setRowEnabled(row, !running);
        }
    }

    // Edit.
    b.beginGroup(QStringLiteral("Edit"));
    if (pattern) {
        clipmenu::Row* open = b.addRow(Glyph::Notes, QStringLiteral("Open in Piano Roll"), QStringLiteral("opens the pattern's notes."), [ref] {
            if (ref.view && ref.item && ref.item->clip)
                emit ref.view->openPatternEditor(ref.item->clip);
        });
        open->trailing = clipmenu::Row::Hint;
        open->hint = QStringLiteral("Double-click");
        b.addRow(Glyph::Rename, QStringLiteral("Rename and Colour..."), QStringLiteral("names the clip, then colours its track."),
                 [s, view] { renameAndRecolourClip(s, view); });
        // In this workflow the ordinary Duplicate gives the copy its own pattern, so the linked
        // copy is offered as a separate row.
        if (w && w->isLinearOrSimple()) {
            b.addRow(Glyph::Duplicate, QStringLiteral("Duplicate as Linked Copy"),
                     QStringLiteral("puts a copy after this one that shares its notes: editing either changes both."), [ref] {
                ClipItem* it = ref.live();
                if (!it)
                    return;
                // The copy keeps the pattern id and is not forked, which is what makes the two
                // clips share their notes.
                ClipData copy(*it->clip);
                copy.id = 0;
                copy.timelinePositionSeconds = it->clip->timelinePositionSeconds + it->clip->clipLengthSeconds;
                ClipItem* added = ref.view->createClipFromData(copy, true);
                if (!added)
                    return;
                added->syncGeometry();
                if (QUndoStack* stack = ref.view->undoStack()) {
                    auto* cmd = new AddClipCommand(ref.view, *added->clip);
                    cmd->setText(QStringLiteral("Duplicate as Linked Copy"));
                    stack->push(cmd);
                }
            });
            // Offered when the pattern is in use by more than this clip; a clip that shares its
            // notes with no other is already unique.
            if (view->isPatternShared(clip->patternId)) {
                b.addRow(Glyph::Duplicate, QStringLiteral("Make Unique"),
                         QStringLiteral("gives this clip notes of its own: editing it no longer changes the clips linked to it."), [ref, w] {
                    if (ClipData* c = ref.clip())
                        w->makePatternClipUnique(c);
                });
                b.addRow(Glyph::Duplicate, QStringLiteral("Make Every Clip Unique"),
                         QStringLiteral("does that to every clip in the song that shares its notes."), [w] { w->makeEveryClipUnique(); });
            }
        }
        if (w)
            b.addRow(Glyph::Info, QStringLiteral("Properties..."), QStringLiteral("the pattern's instrument, length, notes and placements."), [ref, w] {
                if (ClipData* c = ref.clip())
                    w->showPatternProperties(w->patternPropertiesText(c));
            });
    } else {
        clipmenu::Row* open = b.addRow(Glyph::Waveform, QStringLiteral("Open in Audio Editor"),
                                       QStringLiteral("opens the clip's editor: speed, pitch, fades and the waveform."), [ref] {
            if (ref.view && ref.item && ref.item->clip)
                emit ref.view->openClipEditor(ref.item->clip);
        });
        open->trailing = clipmenu::Row::Hint;
        open->hint = QStringLiteral("Double-click");
        b.addRow(Glyph::Rename, QStringLiteral("Rename and Colour..."), QStringLiteral("names the clip, then colours its track."),
                 [s, view] { renameAndRecolourClip(s, view); });
        QMenu* fades = clipMenuSubmenu(menu, QStringLiteral("Fades"));
        fades->addMenu(clipFadeMenu(menu, *clip, ref, 0));
        fades->addMenu(clipFadeMenu(menu, *clip, ref, 1));
        fades->addSeparator();
        addEntry(fades, QStringLiteral("Remove Fades"), menu, [ref] {
            applyClipEdit(ref, QStringLiteral("Remove Fades"), [](ClipData* c) {
                // Lengths and auto flags are reset; the chosen curves and bends stay on the clip
                // and apply again when a fade gets a new length.
                c->fadeInSeconds = c->fadeOutSeconds = 0.0;
                c->fadeInAuto = c->fadeOutAuto = false;
            }, false);
        });
        b.addSubmenuRow(Glyph::Fades, QStringLiteral("Fades"), QStringLiteral("the shape and length of the fade in and out."), fades);
        b.addCheckRow(Glyph::Reverse, QStringLiteral("Reverse"), QStringLiteral("plays the clip backwards."), clip->reversed, [ref] {
            // Reverse, phase and normalize pass refresh as true, so the view is also laid out
            // again after the edit.
            applyClipEdit(ref, QStringLiteral("Reverse Clip"), [](ClipData* c) { c->reversed = !c->reversed; }, true);
        });
        if (w) {
            b.addRow(Glyph::PitchEdit, QStringLiteral("Edit Pitch..."),
                     QStringLiteral("shows the sung notes on a pitch grid: drag one to move it."), [ref, w] {
                if (ClipData* c = ref.clip())
                    w->editClipPitch(c);
            });
            clipmenu::Row* unique = b.addRow(Glyph::Duplicate, QStringLiteral("Make Unique"),
                     QStringLiteral("gives this clip its own copy of the audio file, so its edits stay out of everything else using that file."),
                     [ref, w] {
                if (ClipData* c = ref.clip())
                    w->makeAudioClipUnique(c);
            });
            clipmenu::setRowEnabled(unique, !comp);
        }
        QMenu* more = clipMenuSubmenu(menu, QStringLiteral("More"));
        // Disabled, as the view's own paste is, while the clipboard is empty.
        addEntry(more, QStringLiteral("Paste at Playhead"), menu, [ref] {
            if (ref.view)
                ref.view->pasteAtPlayhead();
        })->setEnabled(!view->clipboard().isEmpty());
        addEntry(more, QStringLiteral("Invert Phase"), menu, [ref] {
            applyClipEdit(ref, QStringLiteral("Invert Phase"), [](ClipData* c) { c->phaseInverted = !c->phaseInverted; }, true);
        }, true, clip->phaseInverted);
        addEntry(more, QStringLiteral("Normalize"), menu, [ref] {
            applyClipEdit(ref, QStringLiteral("Normalize Clip"), [](ClipData* c) { c->normalized = !c->normalized; }, true);
        }, true, clip->normalized);
        if (!clip->filePath.isEmpty()) {
            // Counts the clips that play the same file, this one included, so 2 means that there
            // is one other. Paths are compared as they are written, and pattern clips are left
            // out.
            int users = 0;
            for (const ClipData* c : std::as_const(view->clips))
                if (c->kind != QLatin1String("pattern") && c->filePath == clip->filePath)
                    ++users;
            if (users >= 2) {
                const QString path = clip->filePath;
                addEntry(more, QStringLiteral("Select All Using This Sample (%1)").arg(users), menu, [ref, path] {
                    if (ref.view)
                        ref.view->selectClipsUsingFile(path);
                });
            }
            // Checked when the menu is built: the entry is missing when the file is no longer on
            // the disk.
            if (QFileInfo::exists(clip->filePath)) {
                const QString path = clip->filePath;
                addEntry(more, showInFileManagerText(), menu, [path] { shell::revealInExplorer(path); });
            }
        }
        more->addSeparator();
        addEntry(more, QStringLiteral("Properties..."), menu, [ref, view] {
            if (ClipItem* it = ref.live())
                it->showPropertiesBox(view);
        });
        b.addSubmenuRow(Glyph::More, QStringLiteral("More"), QStringLiteral("paste, invert phase, normalize, find the file, properties."), more);
    }

    // Timing.
    b.beginGroup(QStringLiteral("Timing"));
    if (pattern) {
        b.addCheckRow(Glyph::Loop, QStringLiteral("Loop Pattern"),
                      QStringLiteral("repeats the pattern to fill the clip when it is longer than the pattern."), clip->patternLoops, [ref] {
            ClipItem* it = ref.live();
            if (!it)
                return;
            // The undo command outlives this menu, so its functions hold the view weakly together
            // with the clip's id, and look the item up at each run.
            const QPointer<TimelineView> view = ref.view;
            const int id = ref.id;
            // Puts a given value instead of toggling, so running it again with the same value
            // leaves the clip as it is. That matters because it is called directly below and then
            // also handed to the undo command.
            auto put = [view, id](bool loops) {
                ClipItem* item = view ? view->clipItemForId(id) : nullptr;
                if (!item || !item->clip)
                    return;
                item->clip->patternLoops = loops;
                view->relayoutClips();
                item->update();
                markChanged(view);
            };
            const bool loops = !it->clip->patternLoops;
            put(loops);
            if (QUndoStack* stack = ref.view->undoStack())
                stack->push(new FnCommand([put, loops] { put(loops); }, [put, loops] { put(!loops); },
                                          QStringLiteral("Loop Pattern")));
        });
        if (w) {
            // The length of a bar in steps, at four steps to a quarter note: 4/4 gives 16, 6/8
            // gives 12, and 7/8 has 3.5 quarters and gives 14. It is at least 1, because a length
            // of 0 would make addPatternFxRegion store an end of -1.
            const int barSteps = std::max(1, int(std::lround(view->meterNumerator() * 4.0 / view->meterDenominator() * 4.0)));
            QMenu* fx = clipMenuSubmenu(menu, QStringLiteral("Mid-Pattern Effect"));
            const QList<PatternFxRegions::Start> starts = PatternFxRegions::regionStarts(clip->midiEvents);
            const QList<std::pair<int, QString>> choices = w->patternEffects(*clip);
            for (const auto& [id, name] : choices) {
                // An effect counts as present when it is switched on anywhere in the pattern. Its
                // entry is then checked, and picking it removes its regions instead of adding one.
                const bool has = std::any_of(starts.begin(), starts.end(), [id = id](const auto& st) { return st.pluginId == id; });
                addEntry(fx, name, menu, [ref, w, id = id, has, barSteps] {
                    ClipData* c = ref.clip();
                    if (!c)
                        return;
                    // Recorded like a pattern edit, so undo takes the events back.
                    const QList<morvellan::MidiCcPoint> before = c->midiEvents;
                    if (has)
                        w->removePatternFxRegions(c, id);
                    else
                        w->addPatternFxRegion(c, id, 0, barSteps);
                    recordPatternEdit(ref, before, has ? QStringLiteral("Remove Effect From Pattern")
                                                       : QStringLiteral("Add Effect Region"));
                }, true, has);
            }
            if (!choices.isEmpty())
                fx->addSeparator();
            addEntry(fx, QStringLiteral("Add Effect..."), menu, [ref, w, barSteps] {
                if (ClipData* c = ref.clip())
                    w->findPatternEffect(c, 0, barSteps);
            });
            b.addSubmenuRow(Glyph::Effects, QStringLiteral("Mid-Pattern Effect"),
                            QStringLiteral("brings an effect in over the pattern's first bar; drag its bar in the piano roll to move it."), fx);
        }
    } else {
        b.addSubmenuRow(Glyph::Stretch, QStringLiteral("Sync Tempo and Stretch"),
                        clip->warp.isActive()
                            ? QStringLiteral("the clip follows the song's tempo; change its speed or how the stretch sounds.")
                            : QStringLiteral("make the clip follow the song's tempo, or change its speed."),
                        stretchSubmenu(menu, *clip, s));
        if (w)
            b.addRow(Glyph::Tempo, QStringLiteral("Detect Tempo"), QStringLiteral("finds the clip's tempo and makes it follow the song."), [ref, w] {
                if (ClipData* c = ref.clip())
                    w->detectClipTempo(c);
            });
        QMenu* chop = clipMenuSubmenu(menu, QStringLiteral("Chop Into Pieces"));
        const char* chops[] = { "Bars", "Beats", "Half-Beats" };
        // The index is also the kind that chopStep expects, so the order of the names is fixed:
        // bars 0, beats 1, half-beats 2.
        for (int k = 0; k < 3; ++k)
            addEntry(chop, QString::fromLatin1(chops[k]), menu, [ref, k] {
                if (ref.live())
                    chopClip(ref, chopStep(ref.view, k));
            });
        b.addSubmenuRow(Glyph::Chop, QStringLiteral("Chop Into Pieces"), QStringLiteral("cuts the clip at every bar, beat or half beat."), chop);
    }

    // Turn into.
    b.beginGroup(QStringLiteral("Turn into"));
    if (w && pattern) {
        b.addRow(Glyph::Render, QStringLiteral("Render to Audio Clip"),
                 QStringLiteral("records the pattern as audio on a free track and mutes the notes."), [ref, w] {
            ClipData* c = ref.clip();
            if (!c)
                return;
            w->renderPatternClipToAudio(ref.view, c);
        });
    } else if (w) {
        const bool model = w->stemsModelAvailable();
        // A running separation takes precedence in the title. The row can be used when the model
        // is there and nothing is running.
        const bool separating = w->separationRunning();
        clipmenu::Row* stems = b.addRow(
            Glyph::Stems,
            separating ? QStringLiteral("Separate Stems (one is running)")
                       : model ? QStringLiteral("Separate Stems...") : QStringLiteral("Separate Stems (coming soon)"),
            model ? QStringLiteral("splits the clip into vocals, drums, bass and instruments, each on its own track under it.")
                  : QStringLiteral("will split the clip into vocals, drums, bass and instruments. Coming in a later update."),
            [ref, w] {
                if (ClipData* c = ref.clip())
                    w->separateStemsFromClip(c);
            });
        clipmenu::setRowEnabled(stems, model && !separating);
        b.addRow(Glyph::Notes, QStringLiteral("Extract MIDI..."), QStringLiteral("writes the notes it hears as a pattern on a new track."), [ref, w] {
            if (ClipData* c = ref.clip())
                w->transcribeClipToMidi(c);
        });
        b.addRow(Glyph::Instrument, QStringLiteral("Convert to Instrument..."),
                 QStringLiteral("makes an instrument that sounds like this clip, on a new track under it."), [ref, w] {
            if (ClipData* c = ref.clip())
                w->turnClipIntoSynthPatch(c);
        });
        b.addRow(Glyph::Flatten, QStringLiteral("Consolidate to One File"), QStringLiteral("bakes every edit on the clip into a new audio file."),
                 [ref, w] {
            if (ref.item && ref.item->clip)
                w->consolidateClip(ref.item->clip);
        });
        // Shown for audio that carries a link to the pattern it was rendered from; unlinkBounce
        // removes that link and so this row.
        if (!clip->bounceOfPattern.isEmpty()) {
            const bool changed = w->bounceChanged(clip);
            const QString blocker = w->bounceRefreshBlocker(clip);
            QMenu* bounce = clipMenuSubmenu(menu, QStringLiteral("Bounce"));
            addEntry(bounce, QStringLiteral("Show Pattern Notes"), menu, [ref, w] {
                if (ClipData* c = ref.clip())
                    w->showBouncePattern(c);
            });
            // A blocker is the reason why the audio cannot be rendered again. When there is one it
            // becomes the title and the entry is disabled; when it is empty the title tells
            // whether the pattern has changed.
            QAction* update = addEntry(bounce,
                                       blocker.isEmpty() ? (changed ? QStringLiteral("Update from Pattern (notes changed)")
                                                                    : QStringLiteral("Render Again from Pattern"))
                                                         : QStringLiteral("Cannot Update Here: %1").arg(blocker),
                                       menu, [ref, w] {
                if (ClipData* c = ref.clip())
                    w->updateBounceFromPattern(c);
            });
            update->setEnabled(blocker.isEmpty());
            bounce->addSeparator();
            addEntry(bounce, QStringLiteral("Unlink from Pattern"), menu, [ref, w] {
                if (ClipData* c = ref.clip()) {
                    w->unlinkBounce(c);
                    // clip() has just found the item alive, so it can be redrawn here. The
                    // unlinking is reported as a change and adds no undo step.
                    ref.item->update();
                    markChanged(ref.view);
                }
            });
            b.addSubmenuRow(Glyph::Link, QStringLiteral("Bounce of \"%1\"").arg(w->patternDisplayName(clip->bounceOfPattern)),
                            changed ? QStringLiteral("the pattern has changed since this audio was rendered from it.")
                                    : QStringLiteral("this audio was rendered from a pattern; show it, render it again or unlink."),
                            bounce);
        }
    }

    // Mix.
    b.beginGroup(QStringLiteral("Mix"));
    b.addSubmenuRow(Glyph::Route, QStringLiteral("Play Through Track"),
                    clip->targetMixerChannel < 0
                        ? QStringLiteral("sends this clip through another track's fader and effects instead of its own.")
                        : QStringLiteral("this clip plays through Track %1's fader and effects; pick another, or its own.")
                              .arg(clip->targetMixerChannel + 1),
                    playThroughSubmenu(menu, *clip, s));
    if (w && !pattern) {
        QMenu* effects = clipMenuSubmenu(menu, QStringLiteral("Clip Effects"));
        w->populateClipEffectsMenu(effects, clip);
        b.addSubmenuRow(Glyph::Effects,
                        clip->clipEffects.isEmpty() ? QStringLiteral("Clip Effects")
                                                    : QStringLiteral("Clip Effects (%1)").arg(clip->clipEffects.size()),
                        QStringLiteral("runs effects on this clip alone, before its track's own."), effects);
    }
    // A pattern clip without a plug-in has no instrument to route, so the row is left out.
    if (w && pattern && clip->pluginId > 0) {
        QMenu* inst = clipMenuSubmenu(menu, QStringLiteral("Instrument Plays Through"));
        const int t = w->instrumentRouteTrack(clip);
        // -1 is the value for no route. It is checked when the window reports a track below 0, and
        // otherwise the entry of the matching track is.
        addEntry(inst, QStringLiteral("Not routed (sums to Master)"), menu, [ref, w] {
            if (ClipData* c = ref.clip())
                w->routePluginToTrack(c, -1);
        }, true, t < 0);
        inst->addSeparator();
        for (int i = 0; i < w->mixerTrackCount(); ++i)
            if (!w->isKind4Lane(i))
                addEntry(inst, QStringLiteral("Track %1").arg(i + 1), menu, [ref, w, i] {
                    if (ClipData* c = ref.clip())
                        w->routePluginToTrack(c, i);
                }, true, t == i);
        b.addSubmenuRow(Glyph::Instrument, QStringLiteral("Instrument Plays Through"),
                        QStringLiteral("which track's fader and effects the pattern's instrument goes through."), inst);
    }
    if (w)
        b.addRow(Glyph::Automation, QStringLiteral("Add Automation..."),
                 QStringLiteral("draws a control's changes over this clip, such as its volume or a plug-in knob."),
                 [w, track = clip->trackIndex, id = ref.id, pattern] { w->openAutomationPicker(QCursor::pos(), track, id, pattern); });

    // Extensions.
    const QList<Scripts::MenuEntry> entries =
        w ? w->menuEntriesFor(QStringLiteral("clip"), pattern ? QStringLiteral("pattern") : QStringLiteral("audio"))
          : QList<Scripts::MenuEntry>();
    if (!entries.isEmpty()) {
        b.beginGroup(QStringLiteral("Extensions"));
        // The facts handed to the extension's action, fixed when the menu is opened. A pattern
        // clip gives its pattern id and an audio clip its file path, so an action should look at
        // "pattern" before it reads either.
        QVariantMap context { { QStringLiteral("clip"), ref.id }, { QStringLiteral("track"), clip->trackIndex },
                              { QStringLiteral("pattern"), pattern } };
        if (pattern)
            context.insert(QStringLiteral("patternId"), clip->patternId);
        else
            context.insert(QStringLiteral("path"), clip->filePath);
        for (const Scripts::MenuEntry& e : entries)
            b.addRow(Glyph::Extension, e.title, QStringLiteral("added by the extension %1.").arg(e.owner),
                     [w, id = e.actionId, context] { QTimer::singleShot(0, [w, id, context] { w->triggerAction(id, context); }); });
    }

    // The footer was created before the rows because they need it for their help texts, but it
    // joins the column last so that it sits at the bottom of the panel.
    column->addWidget(footer);
}
