#pragma once

// The flat plan of a device's face: one control per physical control, each
// with the MIDI message it sends, built from the device row. Layout units.

#include "ui/settings/HardwareNames.h"
#include "ui/settings/HardwareScene.h"

namespace hwpage {

/** The plan the device view shows: the kind's plan with the saved bindings,
    "Not mapped yet" marks and the user's own controls. */
Layout deviceLayout(int kind, const Device& device);
/** The plan of a kind before bindings and custom controls. */
Layout kindLayout(int kind, const Device& device);
/** The fixed plan of the one-fader controller ("faderport2018"). */
Layout faderPortLayout();

/** The pair of speakers' box sizes from the woofer size (5 inch when 0 or less). */
struct SpeakerGeometry
{
    double inches;
    double width;
    double height;
    double gap;
    double margin;
    double plinth;
};
SpeakerGeometry speakerGeometry(double wooferInches);

bool isBlackKey(int note);

} // namespace hwpage
