// The track header's level meter: two segmented columns at the right edge
// with a hold segment each and the clip latch on top.
#include "ui/timeline/TrackHeaderWidget.h"

#include "ui/theme/ThemePalette.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// 0 at or below -60 dB, 1 at or above +6 dB, linear in dB between.
double meterFraction(float level)
{
    // Written as a negated test so that NaN takes this branch too; the logarithm below then sees
    // only positive values.
    if (!(level > 1e-6f))
        return 0.0;
    const double db = 20.0 * std::log10(double(level));
    // Full scale, level 1.0, is 0 dB and gives 60 / 66, about 0.91; level 0.5 is about -6 dB and
    // gives about 0.82.
    return std::clamp((db + 60.0) / 66.0, 0.0, 1.0);
}

int segmentsLit(float level, int n)
{
    // Anything above the -60 dB floor lights at least one segment, even where rounding alone would
    // give 0. With n = 20, level 1.0 gives 18.18 and lights 18.
    const double f = meterFraction(level);
    return f <= 0.0 || n <= 0 ? 0 : std::clamp(int(std::lround(n * f)), 1, n);
}

constexpr int kClipHeight = 3;

} // namespace

QRect TrackHeaderWidget::meterRect() const
{
    return QRect(width() - 5, innerMargin, 5, std::max(0, height() - 2 * innerMargin));
}

void TrackHeaderWidget::setMeter(float left, float right, float peakLeft, float peakRight, bool clipLatched)
{
    // Segments repeat every 3 px below the clip strip: a meter 56 px high leaves 50 px, so 16
    // segments.
    const int n = std::max(0, (meterRect().height() - kClipHeight - 3) / 3);
    const float levels[2] = { left, right };
    const float peaks[2] = { peakLeft, peakRight };
    int lit[2], hold[2];
    for (int c = 0; c < 2; ++c) {
        lit[c] = segmentsLit(levels[c], n);
        hold[c] = segmentsLit(peaks[c], n);
        // Zeroing a covered hold also keeps peak changes beneath the lit column from counting as a
        // difference in the comparison below.
        if (lit[c] >= hold[c])
            hold[c] = 0;
    }
    if (!meterStale && std::equal(lit, lit + 2, meterLit) && std::equal(hold, hold + 2, meterHold)
        && clipLatched == meterClip)
        return;
    std::copy(lit, lit + 2, meterLit);
    std::copy(hold, hold + 2, meterHold);
    meterClip = clipLatched;
    meterStale = false;
    ++meterRepaints;
    update(meterRect());
}

void TrackHeaderWidget::paintMeter(QPainter& p) const
{
    const QRect r = meterRect();
    if (r.height() <= kClipHeight + 3)
        return;
    const ThemePalette& pal = currentPalette();
    p.fillRect(r, pal[PaletteRole::borderSubtle]);
    p.fillRect(r.left(), r.top(), r.width(), kClipHeight,
               meterClip ? pal[PaletteRole::armFill] : pal[PaletteRole::buttonBg]);
    const int bottom = r.bottom();
    for (int c = 0; c < 2; ++c) {
        // Two columns 2 px wide with a 1 px gap fill the 5 px of the meter exactly.
        const int x = r.left() + c * 3;
        for (int s = 0; s < meterLit[c]; ++s)
            p.fillRect(x, bottom - s * 3 - 1, 2, 2, pal[PaletteRole::accent]);
        if (meterHold[c] > 0)
            p.fillRect(x, bottom - (meterHold[c] - 1) * 3 - 1, 2, 2, pal[PaletteRole::textBright]);
    }
}
