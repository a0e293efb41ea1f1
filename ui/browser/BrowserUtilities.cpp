/*
 * Gives layout miniatures their strip cutter and the order of the main panels.
 */
#include "ui/browser/BrowserUtilities.h"

#include "ui/theme/LayoutIO.h"

#include <algorithm>

QRectF LayoutPictureCutter::cutFromBottom(double fraction)
{
    // The inner max keeps the upper bound from going negative; height 100, minimum 40 and fraction
    // 0.8 cut 60, not 80.
    const double h = std::clamp(rect.height() * fraction, 0.0, std::max(0.0, rect.height() - minimumHeight));
    const QRectF strip(rect.left(), rect.bottom() - h, rect.width(), h);
    rect.setHeight(rect.height() - h);
    return strip;
}

QStringList layoutPanelOrder(const LayoutIO::State& state)
{
    if (!state.mainSplitterOrder.isEmpty())
        return state.mainSplitterOrder;
    return { QStringLiteral("assets"), QStringLiteral("trackHeaders"), QStringLiteral("timeline"), QStringLiteral("browser") };
}
