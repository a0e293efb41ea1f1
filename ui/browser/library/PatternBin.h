#pragma once
// Texts of the pattern bin: clock times and the "Pattern Properties" box.
// [[ gui_thread ]]

#include "model/ClipData.h"

#include <QString>

namespace patternbin {

/** "m:ss.hh" from seconds rounded to hundredths; below one second counts as 0 when negative. */
QString formatClockTime(double seconds);

/** What the properties box needs besides the clip. */
struct PropertiesFacts
{
    QString instrument;  // instance name, "<file> (sample)", "Step sequencer samples" or empty
    QString patternName; // empty without pattern id
    int placed = 1;      // clips that play the pattern
    int metreNumerator = 4;
    int metreDenominator = 4;
};

/** The HTML text of the "Pattern Properties" box; empty for a null clip. */
QString patternPropertiesText(const morvellan::ClipData* clip, const PropertiesFacts& facts);

} // namespace patternbin
