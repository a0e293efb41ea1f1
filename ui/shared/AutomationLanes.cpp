/*
 * Builds the list of automation targets for a clip and works out the size and place of the popup
 * that picks among them. The clip's own targets come from clipChoice() and are followed by copies
 * of the track's targets. Everything here is computed from the arguments, with no state kept
 * between calls.
 */
#include "ui/shared/AutomationLanes.h"

#include "model/AutomationCurve.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace automationlanes {

namespace {

// These targets belong to the clip and not to a plugin, hence the zero ids and the index of -1.
// The label doubles as the parameter name.
AutomationChoice clipChoice(int kind, const char* label, double minimum, double maximum, double def, int track,
                            int clipUid, const QString& patternId)
{
    AutomationChoice c;
    c.label = QString::fromLatin1(label);
    c.target.kind = kind;
    c.target.trackIndex = track;
    c.target.clipUid = clipUid;
    c.target.patternId = patternId;
    c.target.paramName = c.label;
    c.target.minimum = minimum;
    c.target.maximum = maximum;
    c.target.defaultValue = def;
    c.target.pluginId = 0;
    c.target.paramId = 0;
    c.target.paramIndex = -1;
    return c;
}

} // namespace

QList<AutomationChoice> clipAutomationTargets(int trackIndex, int clipUid, bool isPatternClip,
                                              const QList<AutomationChoice>& trackTargets, const QString& patternId)
{
    QList<AutomationChoice> out;
    if (isPatternClip) {
        out.append(clipChoice(Automation::PatternVelocity, "Velocity", 0.0, 2.0, 1.0, trackIndex, clipUid, patternId));
        out.append(clipChoice(Automation::PatternMute, "Pattern Mute", 0.0, 1.0, 0.0, trackIndex, clipUid, patternId));
    } else {
        out.append(clipChoice(Automation::ClipGain, "Gain", -60.0, 12.0, 0.0, trackIndex, clipUid, QString()));
        out.append(clipChoice(Automation::ClipPan, "Clip Pan", -1.0, 1.0, 0.0, trackIndex, clipUid, QString()));
    }
    // Offered for both kinds of clip, and without a pattern id even on a pattern clip.
    out.append(clipChoice(Automation::ClipPitch, "Pitch", -24.0, 24.0, 0.0, trackIndex, clipUid, QString()));
    // Taken by value, so binding the target to the clip leaves the caller's list unchanged.
    for (AutomationChoice c : trackTargets) {
        c.target.clipUid = clipUid;
        if (c.ownerName.isEmpty())
            c.ownerName = QStringLiteral("Track");
        out.append(c);
    }
    return out;
}

QList<Automation::Point> simplifyAutomationPoints(const QList<Automation::Point>& points, double timeScale,
                                                  double valueScale, double tolerance)
{
    return reduceAutomationPoints(points, timeScale, valueScale, tolerance);
}

int pickerListHeight(int largestRowCount)
{
    // One row gives 32, and twelve or more give 318.
    return std::min(std::max(largestRowCount, 1), 12) * 26 + 6;
}

QRect pickerGeometry(const QPoint& at, const QRect& area, int columns, int spacing, int hintHeight)
{
    const int c = std::clamp(columns, 1, 6);
    // Three columns with spacing 8 want 570 + 16 + 20 = 606; an area 600 wide allows only 510.
    const int width = std::min(int(std::floor(0.85 * area.width())), 190 * c + spacing * (c - 1) + 20);
    const int height = std::min(int(std::floor(0.85 * area.height())), hintHeight);
    // The far edge is applied first and the near edge last, so the left side wins. left() +
    // width() is used because QRect::right() lies one pixel short of it.
    const int x = std::max(area.left(), std::min(at.x(), area.left() + area.width() - width));
    const int y = std::max(area.top(), std::min(at.y(), area.top() + area.height() - height));
    return { x, y, width, height };
}

} // namespace automationlanes
