#pragma once
// Clips and step lanes that follow the mixer when a channel is re-routed.
// Pure functions over the window's clip list and pattern tables, so they run
// without a window. [[ gui_thread ]]

#include "model/ClipData.h"
#include "model/PatternInfo.h"
#include "model/PatternState.h"

#include <QList>
#include <QString>

#include <map>

namespace seqrouting {

/** Every step lane of the clips and library entries on the channel gets -1; false for a
    negative channel or when no lane changed. */
bool unrouteStepLanes(const QList<morvellan::ClipData*>& clips, morvellan::PatternTable& patterns,
                      std::map<QString, morvellan::PatternState>& library, int channel);

/** Clips routed to the channel go back to their track's channel; true when any changed. */
bool clearClipRouting(const QList<morvellan::ClipData*>& clips, int channel);

/** The clips of the file go to the channel and the clips of other files leave it. */
struct FileRouting {
    bool changed = false;
    QList<int> previousChannels; // 0 or more, in the order found, without repeats
};
FileRouting routeFileToChannel(const QList<morvellan::ClipData*>& clips, int channel, const QString& path);

/** The previous channels that no clip targets any more. */
QList<int> channelsLeftBehind(const QList<morvellan::ClipData*>& clips, const QList<int>& previous);

} // namespace seqrouting

class MainWindow;
class MixerView;
class StepSequencerPanel;
struct InstrumentLane;
class QPoint;

namespace seqrouting {

/** The window's handlers of the mixer's routing signals and of a lane's effects request. */
void channelRoutingCleared(MainWindow& w, int channel);
void channelClipRouted(MainWindow& w, int channel, const QString& path);
/** A clip's play-through channel changed from previous: the clips relayout, the new channel's strip
    plays the clip's file, and a previous channel no clip targets any more stops playing it. */
void clipChannelChanged(MainWindow& w, morvellan::ClipData* clip, int previous);
void laneFxRequested(MainWindow& w, InstrumentLane* lane, const QPoint& position);
void connectReactions(MainWindow& w, MixerView* mixer, StepSequencerPanel* panel);

} // namespace seqrouting
