#pragma once
// The automation targets a clip offers to the picker and the reduction that
// drawn and recorded automation points go through.

#include "model/AutomationState.h"

#include <QList>
#include <QString>

namespace automationlanes {

/** A pattern clip's "Velocity" and "Pattern Mute", an audio clip's "Gain" and
    "Clip Pan", then "Pitch", then the track's own targets bound to the clip
    (an empty group becomes "Track"). */
QList<AutomationChoice> clipAutomationTargets(int trackIndex, int clipUid, bool isPatternClip,
                                              const QList<AutomationChoice>& trackTargets, const QString& patternId);

/** Ramer-Douglas-Peucker on x = timeScale * t, y = valueScale * v: points closer
    than tolerance to the line of their range are dropped; the kept ones keep time
    and value only. Fewer than three points come back unchanged. */
QList<Automation::Point> simplifyAutomationPoints(const QList<Automation::Point>& points, double timeScale,
                                                  double valueScale, double tolerance);

} // namespace automationlanes
