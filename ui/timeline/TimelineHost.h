#pragma once
// What the timeline asks of the main window. The view holds one host (none in
// a bare view: it then refreshes its own scene and records no undo steps).

#include <QColor>
#include <QPointF>
#include <QString>

class QUndoStack;
namespace morvellan { struct ClipData; }

class TimelineHost
{
public:
    virtual ~TimelineHost() = default;
    /** The window's undo stack; null when it has none. */
    virtual QUndoStack* undoStack() = 0;
    /** Song length, minimum zoom and the view's scene from the clips. */
    virtual void refreshZoomLimits() = 0;
    /** Appends an ordinary track; its index, or -1. */
    virtual int addTrack() = 0;
    virtual void ensureTrackColorForClip(morvellan::ClipData* clip) = 0;
    /** A pattern clip joined the view. */
    virtual void notePatternClip(morvellan::ClipData* clip) = 0;
    virtual void onClipRemoved(morvellan::ClipData* clip) = 0;
    virtual void syncPatternToLibrary(morvellan::ClipData* clip) = 0;
    virtual void setPlayStartSeconds(double seconds) = 0;
    /** The real id of a plug-in still being restored; 0 when the table has none. */
    virtual int restoredPluginId(int placeholderId) = 0;
    /** A track's colour; invalid when it has none. */
    virtual QColor trackColor(int /*track*/) const { return {}; }

    // Calls of the clip gestures, the clipboard and the pencil; a bare host does nothing.
    /** A short message in the status area. */
    virtual void flashStatus(const QString& /*text*/) {}
    virtual void setActiveClip(morvellan::ClipData* /*clip*/) {}
    virtual bool isActiveClip(const morvellan::ClipData* /*clip*/) const { return false; }
    /** The clip becomes what the pencil places next. */
    virtual void armClipForPlacement(morvellan::ClipData* /*clip*/) {}
    /** Places the armed source at a lane and time; the new clip, or null when nothing is armed. */
    virtual morvellan::ClipData* placeArmedAt(int /*lane*/, double /*seconds*/) { return nullptr; }
    virtual bool hasArmedSource() const { return false; }
    /** Gives a copy of a shared pattern clip a pattern of its own. */
    virtual void forkPatternForCopy(morvellan::ClipData* /*copy*/) {}
    /** Whether the clip plays a pattern other clips share. */
    virtual bool countsAsSharedPattern(const morvellan::ClipData* /*clip*/) const { return false; }
    /** A clip now ends at this time: the arrangement reaches past it. */
    virtual void extendArrangementTo(double /*seconds*/) {}
    /** An edge drag of an audio clip ended: later clips of its file start with its processing. */
    virtual void rememberFileStretch(morvellan::ClipData* /*clip*/) {}
    /** The project changed outside the undo stack. */
    virtual void markChanged() {}
    /** The play-through track of a clip changed from previousChannel; false leaves the relayout to the view. */
    virtual bool routeClipToMixerChannel(morvellan::ClipData* /*clip*/, int /*previousChannel*/) { return false; }
    /** The track a pattern clip's instrument plays through (-1 sums to the master). */
    virtual void routePluginToTrack(morvellan::ClipData* /*clip*/, int /*track*/) {}
    /** The length of the clip a dragged file would make, for the drop box; 0 = unknown. */
    virtual double expectedClipSeconds(const QString& /*path*/) { return 0.0; }

    // Calls of the view's own pointer gestures; a bare host does nothing.
    /** A message shown for a while (ms); a bare host shows it in the status area. */
    virtual void showToast(const QString& text, int /*ms*/) { flashStatus(text); }
    /** Playback pauses while the playhead is dragged and resumes after. */
    virtual void pausePlaybackForScrub() {}
    virtual void resumePlaybackAfterScrub() {}
    /** The piano roll stops counting as the window in front. */
    virtual void clearRollInFront() {}
    /** A double-click on an empty place may make a clip there; true when it did. */
    virtual bool makeClipOnDoubleClick(QPointF /*scenePos*/) { return false; }
    /** Opens a plug-in's editor window. */
    virtual void showPluginEditor(int /*pluginId*/) {}
    /** A clip's processed sound changed through its sound edits: the window may remember it for its file. */
    virtual void rememberProcessedAudio(morvellan::ClipData* /*clip*/) {}
};

namespace timelinehooks {
// Script hooks the timeline raises, reached through callbacks the scripting
// host sets. A hook's payload is only built when `listens` says so.
enum Kind { SelectionChanged = 3, ClipAdded = 5, ClipRemoved = 6 };
}
