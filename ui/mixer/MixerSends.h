#pragma once
// A strip's sends as the inspector shows them, and the send level slider.

#include "ui/mixer/MixerStripState.h"

#include <QSlider>
#include <QString>

#include <cstdint>


/** "-inf" at or below 0; else the level in dB to 0.1, "+" before positive values. */
QString formatSendLevel(double level);

/** "Track %1" with the 1-based track number. */
QString defaultTrackName(std::int32_t trackId);

/** round((20 log10 level + 60) x 10) clamped to 0..720; 0 for no level. */
int sendSliderValue(double level);

/** 10^((v/10 - 60)/20); 0 at 0. */
double sendLevelForSlider(int value);

/** The key of a send in the feedback set: source x 2^32 + target. */
inline std::uint64_t sendKey(std::int32_t source, std::int32_t target)
{
    return (std::uint64_t(std::uint32_t(source)) << 32) + std::uint32_t(target);
}

/** Tenths of a decibel above -60 dB (600 = 0 dB, 720 = +12 dB). */
class SendLevelSlider : public QSlider
{
public:
    explicit SendLevelSlider(QWidget* parent = nullptr);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};
