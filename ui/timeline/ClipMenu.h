#pragma once
// The timeline's two popup menus: the view's own for an empty place, and the
// clip menu, one painted panel with a header, level fields, quick buttons and
// groups of rows. The clip menu keeps its clip's id and a guarded pointer to
// its item and finds them again at each use, so a clip deleted while the menu
// is open (or a new one at its address) is never edited. [[ gui_thread ]]

#include "ui/audiotools/BounceLinks.h"
#include "ui/shared/ScriptBridge.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPoint>
#include <QString>

#include <functional>
#include <utility>

class ClipItem;
class MainWindow;
class QMenu;
class QUndoStack;
class QWidget;
class TimelineView;
namespace morvellan { struct ClipData; struct MidiCcPoint; }

struct StretchMode
{
    int number;
    QString name;
    QString tooltip;
};
/** Tape, Beats and Tones, in menu order. */
const QList<StretchMode>& stretchModeTable();
/** 1 and 2; any other stored number shows as Tape. */
bool isValidStretchMode(int n);
/** The names of the fade curves 0..4. */
const QList<QString>& fadeCurveNames();
/** The entry that shows a clip's file in the file manager. */
QString showInFileManagerText();

/** The shared look of the timeline's menus. */
void styleTimelineMenu(QMenu* menu);

/** What the clip menu asks of the main window. The base answers as a window
    without those services would: nothing runs, nothing is found. */
class ClipMenuWindow
{
public:
    virtual ~ClipMenuWindow() = default;
    virtual QColor trackColor(int /*track*/) const { return {}; }
    virtual int mixerTrackCount() const { return 8; }
    virtual bool isKind4Lane(int /*track*/) const { return false; }
    virtual void showToast(const QString& /*text*/, int /*ms*/) {}
    virtual QString statusText() const { return m_status; }
    virtual void setStatusText(const QString& text) { m_status = text; }
    virtual bool hasStatusLabel() const { return true; }
    virtual bool isLinearOrSimple() const;
    virtual bool stemsModelAvailable() const { return false; }
    virtual bool separationRunning() const { return false; }
    virtual bool conversionRunning() const { return false; }
    virtual QList<Scripts::MenuEntry> menuEntriesFor(const QString& /*menu*/, const QString& /*kind*/) const { return {}; }
    virtual bool triggerAction(const QString& id, const QVariantMap& context);

    virtual void convertVideoAudio(morvellan::ClipData* /*clip*/, const QString& /*suffix*/) {}
    virtual void showClipEditor(morvellan::ClipData* /*clip*/) {}
    virtual void editClipPitch(morvellan::ClipData* clip) { showClipEditor(clip); }
    virtual void detectClipTempo(morvellan::ClipData* clip) { showClipEditor(clip); }
    virtual void makeAudioClipUnique(morvellan::ClipData* /*clip*/) {}
    virtual void makePatternClipUnique(morvellan::ClipData* /*clip*/) {}
    virtual void makeEveryClipUnique() {}
    virtual void forkPatternForCopy(morvellan::ClipData* /*copy*/) {}
    virtual QString patternPropertiesText(const morvellan::ClipData* clip) const;
    virtual void showPatternProperties(const QString& richText);
    virtual void separateStemsFromClip(morvellan::ClipData* /*clip*/) {}
    virtual void transcribeClipToMidi(morvellan::ClipData* /*clip*/) {}
    virtual void turnClipIntoSynthPatch(morvellan::ClipData* /*clip*/) {}
    virtual void consolidateClip(morvellan::ClipData* /*clip*/) {}
    virtual QString patternDisplayName(const QString& id) const { return id; }
    virtual bool bounceChanged(const morvellan::ClipData* /*clip*/) const { return false; }
    virtual QString bounceRefreshBlocker(const morvellan::ClipData* /*clip*/) const { return {}; }
    virtual void showBouncePattern(morvellan::ClipData* /*clip*/) {}
    virtual void updateBounceFromPattern(morvellan::ClipData* /*clip*/) {}
    virtual void unlinkBounce(morvellan::ClipData* clip);
    virtual void renamePattern(const QString& /*id*/, const QString& /*name*/) {}
    virtual void setTrackColor(int /*track*/, const QColor& /*colour*/) {}
    virtual QList<std::pair<int, QString>> patternEffects(const morvellan::ClipData& /*clip*/) const { return {}; }
    virtual void addPatternFxRegion(morvellan::ClipData* clip, int pluginId, int startStep, int lengthSteps);
    virtual void removePatternFxRegions(morvellan::ClipData* clip, int pluginId);
    virtual void findPatternEffect(morvellan::ClipData* /*clip*/, int /*startStep*/, int /*lengthSteps*/) {}
    virtual int instrumentRouteTrack(const morvellan::ClipData* /*clip*/) const { return -1; }
    virtual void routePluginToTrack(morvellan::ClipData* /*clip*/, int /*track*/) {}
    virtual void populateClipEffectsMenu(QMenu* /*menu*/, morvellan::ClipData* /*clip*/) {}
    virtual void openAutomationPicker(QPoint /*at*/, int /*track*/, int /*clipId*/, bool /*pattern*/) {}

    /** A pattern rendered to an audio file. */
    struct Render
    {
        bool ok = false;
        QString path;
        QString patternName;
        QString fingerprint;
        QStringList needs;
        int lateBlocks = 0;
    };
    virtual Render renderPatternToAudio(const QString& /*patternId*/) { return {}; }
    virtual void noteAssetFile(const QString& /*path*/, const QString& /*name*/) {}
    virtual int firstTrackWithoutClips() const { return 0; }
    /** A render waits for the clip of its file; linking gives the clips placed since their links. */
    virtual void notePendingBounce(const QString& path, const audiotools::PendingBounce& link);
    /** The ids of the clips linked. */
    virtual QList<int> applyPendingBounceLinks(TimelineView* view);
    /** Places an audio file; `placed` runs with the new clip once it is placed (null when it was not). */
    virtual void placeAudioWithTempoCheck(const QString& /*path*/, int /*track*/, double /*seconds*/,
                                          std::function<void(morvellan::ClipData*)> placed)
    {
        placed(nullptr);
    }
    /** The render of a pattern clip placed as audio on a free track; the pattern clip muted. */
    void renderPatternClipToAudio(TimelineView* view, morvellan::ClipData* clip);

private:
    QString m_status;
    QHash<QString, audiotools::PendingBounce> m_pendingBounces;
};

/** The main window's side of the clip menu; null without a window. */
ClipMenuWindow* clipMenuWindowFor(MainWindow* window);
/** The main window a widget sits in; null when it sits in none. */
MainWindow* clipMenuMainWindowOf(QWidget* widget);

/** The native text of the key bound to an action; empty when unknown or unbound. */
QString clipShortcutText(const QString& actionId);
/** "m:ss" of a length rounded to whole seconds; a negative length counts as 0. */
QString clipDurationText(double seconds);
/** The header's title and subtitle of a clip. */
QString clipMenuTitle(const morvellan::ClipData& clip);
QString clipMenuSubtitle(const morvellan::ClipData& clip, bool pattern, bool comp, const TimelineView& view);
/** The dial's value text: "%1%   %2 bars". */
QString stretchValueLabel(int percent, double startBars, double bars);

namespace PatternFxRegions {
struct Start
{
    int pluginId = 0;
    int step = 0;
    int level = 0;
};
/** Where each effect region of the switch events starts, by start. */
QList<Start> regionStarts(const QList<morvellan::MidiCcPoint>& events);
} // namespace PatternFxRegions

namespace clipmenu {
/** Modal questions of the menu's actions; tests answer them. */
struct Asks
{
    /** A text: false when cancelled. */
    std::function<bool(QWidget*, const QString& title, const QString& body, QString& text)> text;
    /** A colour: invalid when cancelled. */
    std::function<QColor(QWidget*, const QColor& initial, const QString& title)> colour;
    /** Yes (true) or No. */
    std::function<bool(QWidget*, const QString& title, const QString& text)> yesNo;
};
Asks& asks();
} // namespace clipmenu

namespace MorvellanClipMenu {
/** Fills the menu with the clip's panel; nothing without a clip, an item or a view. */
void populate(QMenu* menu, morvellan::ClipData* clip, ClipItem* item, TimelineView* view, MainWindow* window);
/** The same with the window's calls given directly (null: no window). */
void populateWith(QMenu* menu, morvellan::ClipData* clip, ClipItem* item, TimelineView* view, ClipMenuWindow* window);
/** Older callers passed the click position; it has no effect on the content. */
void populate(QMenu* menu, morvellan::ClipData* clip, ClipItem* item, TimelineView* view, MainWindow* window,
              QPoint position);
} // namespace MorvellanClipMenu
