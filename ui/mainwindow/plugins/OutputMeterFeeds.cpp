// Level-to-segment mapping, the output cell's level feed and the spectrum feed.
#include "ui/mainwindow/plugins/OutputMeterFeeds.h"

#include "ui/mainwindow/header/StatusOutputCell.h"
#include "ui/mixer/MixerSpectrumDisplay.h"

#include <algorithm>
#include <cmath>

double meterUnit(double level)
{
    // Written as a negation so that NaN gives 0 too; log10 is then never asked for 0 or a negative
    // level.
    if (!(level > 0.001))
        return 0.0;
    // Level 1.0 is 0 dB and gives 60 / 66, about 0.91; level 0.1 is -20 dB and gives 40 / 66,
    // about 0.61.
    return std::clamp((20.0 * std::log10(level) + 60.0) / 66.0, 0.0, 1.0);
}

int meterSegments(double level, int n)
{
    const double unit = meterUnit(level);
    if (unit <= 0.0)
        return 0;
    // With 20 segments, level 1.0 gives 18.18 and lights 18. A very small unit would round to 0
    // and is lifted to 1.
    return std::clamp(int(std::lround(unit * n)), 1, n);
}

namespace {

QString peakTextFor(double peak)
{
    if (!(peak > 0.001))
        return {};
    const double db = 20.0 * std::log10(peak);
    QString text = QString::number(db, 'f', 1);
    // A value such as -0.04 dB is formatted as "-0.0" and loses its sign here.
    if (text == QLatin1String("-0.0"))
        text = QStringLiteral("0.0");
    // The limit fits the one decimal shown: 0.04 dB reads "0.0" without a plus, 0.06 dB reads
    // "+0.1".
    if (db >= 0.05)
        text.prepend(QLatin1Char('+'));
    return text;
}

} // namespace

void StatusOutputCell::setLevels(float leftPeak, float rightPeak, float hold, float secondHold, bool clipLatch)
{
    const int n = segmentCount();
    const int left = meterSegments(leftPeak, n);
    const int right = meterSegments(rightPeak, n);
    const QString text = peakTextFor(std::max(hold, secondHold));
    // Compared before the fields are overwritten below; afterwards no difference would be left to
    // trigger a repaint.
    const bool barsChanged = left != leftLit || right != rightLit || clipLatch != clipped;

    const std::int64_t now = clock();
    // New text waits until 100 clock units have passed since the last one, so the digits stay
    // readable. A change of the clip latch lets it through at once, as does a negative time, which
    // marks that none has been shown.
    if (text != peakText
        && (m_textChangedAt < 0 || now - m_textChangedAt >= 100 || clipLatch != clipped)) {
        peakText = text;
        leftLit = left;
        rightLit = right;
        clipped = clipLatch;
        m_textChangedAt = now;
        ++repaints;
        update();
        return;
    }
    // The shown text stays; the bars and the latch follow every call.
    leftLit = left;
    rightLit = right;
    clipped = clipLatch;
    if (barsChanged) {
        ++repaints;
        update();
    }
}

void setSpectrumBands(MixerSpectrumDisplay* display, const float* curveA, const float* curveB, int bandCount,
                      const float* extra1, const float* extra2)
{
    if (!display)
        return;
    if (!curveA || !curveB) {
        display->hasMain = false;
        display->hasExtra = false;
        return;
    }
    display->hasMain = true;
    display->hasExtra = extra1 && extra2;
    // Clears old values, so bands from n up and extra curves that were not given read 0.
    for (auto& curve : display->curves)
        curve.fill(0.0f);
    const int n = std::clamp(bandCount, 0, MixerSpectrumDisplay::kBands);
    std::copy(curveA, curveA + n, display->curves[0].begin());
    std::copy(curveB, curveB + n, display->curves[1].begin());
    if (display->hasExtra) {
        std::copy(extra1, extra1 + n, display->curves[2].begin());
        std::copy(extra2, extra2 + n, display->curves[3].begin());
    }
}
