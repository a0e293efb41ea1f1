/*
 * Converts a send's linear level to dB text and to a slider position and back, the slider counting
 * tenths of a dB above -60 dB.
 */
#include "ui/mixer/MixerSends.h"

#include <QMouseEvent>

#include <algorithm>
#include <cmath>

QString formatSendLevel(double level)
{
    // The negated test also sends NaN here.
    if (!(level > 0))
        return QStringLiteral("-inf");
    double d = std::round(200.0 * std::log10(level)) / 10.0;
    if (d == 0.0)
        d = 0.0; // no "-0.0"
    const QString text = QString::number(d, 'f', 1);
    return d > 0 ? QLatin1Char('+') + text : text;
}

QString defaultTrackName(std::int32_t trackId)
{
    return QStringLiteral("Track %1").arg(trackId + 1);
}

int sendSliderValue(double level)
{
    if (!(level > 0))
        return 0;
    // Level 0.5 is about -6.02 dB, so (-6.02 + 60) x 10 rounds to 540.
    return std::clamp(int(std::lround((20.0 * std::log10(level) + 60.0) * 10.0)), 0, 720);
}

double sendLevelForSlider(int value)
{
    return value == 0 ? 0.0 : std::pow(10.0, (value / 10.0 - 60.0) / 20.0);
}

SendLevelSlider::SendLevelSlider(QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
{
    setRange(0, 720);
}

void SendLevelSlider::mouseDoubleClickEvent(QMouseEvent* event)
{
    setValue(600);
    event->accept();
}
