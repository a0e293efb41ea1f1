/*
 * Holds the geometry and colours that the step grid's painting and hit testing share, so both
 * agree on where a cell lies. stepLeftX maps a step to its x position and seqStepAtX maps back;
 * both read the same metrics, and a change to the spacing in one must be matched in the other.
 * Every 16 steps form a bar, followed by an extra gap.
 */
#include "ui/stepseq/StepLane.h"

#include "ui/theme/ThemePalette.h"

#include <algorithm>
#include <array>
#include <cmath>

const LaneMetrics& LaneMetrics::of(bool compact)
{
    // The values are positional and follow the field order of LaneMetrics.
    static const LaneMetrics regular { 232, 48, 58, 8, 12, 24, 6, 12 };
    static const LaneMetrics small { 181, 30, 40, 6, 6, 18, 4, 6 };
    return compact ? small : regular;
}

std::uint64_t& stepGestureCounter()
{
    static std::uint64_t counter = 0;
    return counter;
}

QColor laneTableColour(int index)
{
    static const std::array<QRgb, 8> table { 0x00f2ff, 0xa878ff, 0x3dd68c, 0xffb347,
                                             0xff6b9d, 0x5aa9ff, 0xffd166, 0x7cf5c8 };
    // The double modulo keeps negative indexes inside the table: -1 gives 7.
    return QColor(table[std::size_t(((index % 8) + 8) % 8)]);
}

QColor soundLaneColour(const InstrumentSound& sound)
{
    if (sound.colour.isValid())
        return sound.colour;
    return laneTableColour(sound.note >= 1 ? sound.note % 8 : 0);
}

namespace {

// Integer division rounds towards zero, which would put step -1 into bar 0; here it lands in bar
// -1.
int floorDiv(int a, int b)
{
    int q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

} // namespace

double stepLeftX(int step, double scrollX, bool compact)
{
    const LaneMetrics& m = LaneMetrics::of(compact);
    // In the regular grid step 16 starts at 8 + 30 * 16 + 12 = 500 when unscrolled.
    return m.leftInset + double(m.cellWidth + m.gap) * step + double(floorDiv(step, 16)) * m.barGap - scrollX;
}

int seqStepAtX(double x, double scrollX, int count, bool compact)
{
    const LaneMetrics& m = LaneMetrics::of(compact);
    const double a = x + scrollX - m.leftInset;
    const double pitch = m.cellWidth + m.gap;
    const double barWidth = 16 * pitch + m.barGap;
    const double bar = std::floor(a / barWidth);
    // The clamp gives the bar gap to the bar's last cell: regular x = 495 gives 487 / 30, so 16,
    // held at 15.
    const int within = std::clamp(int(std::floor((a - bar * barWidth) / pitch)), 0, 15);
    const double step = 16.0 * bar + within;
    const int last = std::max(count, 1) - 1;
    return int(std::clamp(step, 0.0, double(last)));
}

QRectF seqColumnRect(int step, double scrollX, bool compact, int height)
{
    const LaneMetrics& m = LaneMetrics::of(compact);
    // Rounded so that the tint sits on whole pixels even while scrollX is fractional.
    const double x = std::round(stepLeftX(step, scrollX, compact)) - 3;
    return QRectF(x, m.topInset - 4, m.cellWidth + 6, height - 2 * m.topInset + 8);
}

int seqContentWidth(int steps, bool compact)
{
    const LaneMetrics& m = LaneMetrics::of(compact);
    // Counts the steps before the last one. For 17 regular steps the width is 16 + 24 + 480 + 12 =
    // 532.
    const int n = steps >= 2 ? steps - 1 : 0;
    return 2 * m.leftInset + m.cellWidth + (m.cellWidth + m.gap) * n + (n / 16) * m.barGap;
}

QColor seqMix(const QColor& a, const QColor& b, double t)
{
    return mixColorsWithAlpha(a, b, t);
}

SeqColours& seqColours()
{
    static SeqColours colours;
    return colours;
}

void refreshSeqColours()
{
    const ThemePalette& p = currentPalette();
    const bool light = isLightTheme();
    const QColor ws = p[PaletteRole::workspaceBg];
    const QColor bright = p[PaletteRole::textBright];
    SeqColours& c = seqColours();
    c.seqBackground = ws;
    c.seqSubBackground = ws;
    c.seqCellEvenBar = seqMix(ws, bright, light ? 0.07 : 0.055);
    c.seqCellOddBar = seqMix(ws, bright, light ? 0.13 : 0.10);
    c.seqSubLaneTint = seqMix(ws, bright, light ? 0.16 : 0.09);
    c.seqCellBeyond = seqMix(ws, bright, light ? 0.14 : 0.08);
    c.seqPlayhead = p[PaletteRole::accentCyan];
}

PatternStepLane toPatternLane(const InstrumentLane& lane, int count)
{
    PatternStepLane out;
    out.assetPath = lane.path;
    // A lane shorter than count is copied as it is, without padding.
    out.steps = lane.steps.mid(0, std::min<qsizetype>(count, lane.steps.size()));
    out.volume = lane.volume;
    out.pan = lane.pan;
    out.muted = lane.muted;
    out.soloed = lane.soloed;
    out.mixerChannel = lane.mixerChannel;
    out.pitchCents = lane.pitchCents;
    out.flLevel = lane.flLevel;
    return out;
}
