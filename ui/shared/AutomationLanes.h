#pragma once
// The automation targets a clip offers to the picker and the reduction that
// drawn and recorded automation points go through.

#include "model/AutomationState.h"

#include <QList>
#include <QPoint>
#include <QRect>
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

/** The fixed height of each column list of the automation picker: min(rows, 12) x 26 + 6 (rows at least 1). */
int pickerListHeight(int largestRowCount);
/** Where the automation picker goes: columns held to 1..6 set the width (at most 85 % of the
    area), the height is the popup's hint (at most 85 %), the point kept inside the area. */
QRect pickerGeometry(const QPoint& at, const QRect& area, int columns, int spacing, int hintHeight);

} // namespace automationlanes
