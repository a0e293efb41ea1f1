#pragma once

// What a control surface's transport buttons do, and the picture table of
// the top-bar, transport, tool and glyph buttons.

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <vector>

/** The surface's own state, kept between presses. */
struct ControlSurfaceState
{
    int bankSize = 8;     // channel strips
    bool shift = false;
    int mode = 0;         // 1 follows the selected track, else shows a bank
    int bankOffset = 0;
};

/** What the surface reaches of the program; a missing callable makes its step do nothing. */
struct ControlSurfaceHost
{
    std::function<bool()> isPlaying;
    std::function<void(const QString& actionId)> trigger;
    std::function<QStringList()> trackIds;
    std::function<QString()> selectedTrack;
    std::function<void(const QString& trackId)> selectTrack;
    std::function<double()> playhead;
    std::function<void(double seconds)> setPlayhead;
    std::function<double()> jogStep;
};

/** One button press of kind 0..14; larger kinds do nothing. */
void controlSurfaceButton(ControlSurfaceState& surface, int kind, const ControlSurfaceHost& host);

/** A button's pictures and how it is tinted when lit. */
struct ButtonIcon
{
    QString id;
    QString icon;       // rest picture, may be empty
    QString hoverIcon;  // hover picture (the metronome's "on" picture), may be empty
    std::uint8_t group = 0;
    std::uint8_t litTint = 0; // 2: a lit button fills with the arm colour
};

/** The 62 button pictures in their fixed order. */
const std::vector<ButtonIcon>& transportButtonTable();
