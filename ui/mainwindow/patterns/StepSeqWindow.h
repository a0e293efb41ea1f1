#pragma once
// The window's side of the step sequencer: building its dock, feeding it the
// Samples bin and the active pattern, and turning its reports into pattern
// edits and undo steps.

#include "model/StepLanes.h"

#include <QList>
#include <QString>

class ChannelRackWindow;
class MainWindow;
class QWidget;
class StepSequencerDock;
class StepSequencerPanel;

namespace stepseqwin {

/** Creates the dock (collapsed) with every connection. */
StepSequencerDock* buildDock(MainWindow& w);
/** Creates the hidden channel rack once, under the start-up timing mark "channelrack". */
void buildChannelRack(MainWindow& w);
/** The window's dock; null before it is built. */
StepSequencerDock* dockOf(const MainWindow& w);
StepSequencerPanel* panelOf(const MainWindow& w);
ChannelRackWindow* channelRackOf(const MainWindow& w);

/** Makes a pattern clip active when none is, fills the panel and toggles the dock. */
void toggle(MainWindow& w);
/** The Samples bin, the active pattern's lanes and its step count handed to the panel. */
void refreshLanes(MainWindow& w);
/** The active pattern's instrument sounds as sound lanes (its note names, at most 128),
    with their steps from the pattern's notes; a new pattern and instrument pair shows them. */
void refreshSounds(MainWindow& w);
/** On the UI tick: the playing step while the dock shows or floats. */
void tick(MainWindow& w);
/** Whether the layout should record the dock as shown, and as floating. */
bool dockShown(const MainWindow& w);
bool dockFloating(const MainWindow& w);
/** A saved layout's two flags put back. */
void applyLayoutFlags(MainWindow& w, bool shown, bool floating);

/** The panel's reports. */
void onLaneEdited(MainWindow& w);
void onBulkEdited(MainWindow& w, const QString& actionName, const QList<morvellan::PatternStepLane>& before,
                  const QList<morvellan::PatternStepLane>& after);
void onNoteLanesEdited(MainWindow& w, const QString& actionName);
void onSamplesDropped(MainWindow& w, const QStringList& paths);
void openPattern(MainWindow& w, const QString& patternId);
/** After an undo step: the panel takes the active pattern's lanes again, quietly, when they differ. */
void followPattern(MainWindow& w);

} // namespace stepseqwin
