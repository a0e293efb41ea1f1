/*
 * Works out where the panel's sliders, switches, keys, wheels and voice lamps sit, in picture
 * pixels. A table gives each row its kind, parameter, position count and label, and build() walks
 * it with a running x, so a row's place depends on the rows before it on its line. buildKeys()
 * spaces the white keys evenly and centres the black ones on their borders.
 */
#include "mvp/poly/editor/PanelLayout.h"

#include "mvp/poly/PolyParameters.h"

namespace mpoly {

namespace {

// Rectangles below are (x1, y1, x2, y2) corners held in QRect as
// left = x1, top = y1, right = x2, bottom = y2.
QRect corners(int x1, int y1, int x2, int y2)
{
    // QRect counts its right and bottom edges as inside, so width() of corners(279, 968, 391,
    // 1209) is 113, not 112. cornersToLogical subtracts the edges itself and gets 56 logical
    // units.
    QRect r;
    r.setCoords(x1, y1, x2, y2);
    return r;
}

// kind holds a PanelRow::Kind value. An entry's index in kSpecs is its row number, so inserting
// one also moves the section starts in startsSection and the line break at 34 in build().
struct Spec {
    int kind;
    int parameter;
    int positions;
    const char* label;
};

// Rows 0..33 on the upper line, 34..71 on the lower, in sections.
constexpr Spec kSpecs[kPanelRows] = {
    { 2, Arp, 0, "ON" },           { 2, ArpHold, 0, "HOLD" },       { 1, ArpMode, 5, "MODE" },
    { 1, ArpRange, 4, "OCT" },     { 1, ArpRate, 6, "RATE" },       { 0, ArpGate, 0, "GATE" },
    { 1, LfoWave, 7, "WAVE" },     { 0, LfoRate, 0, "RATE" },       { 0, LfoDelay, 0, "DELAY" },
    { 2, LfoRetrigger, 0, "KEY" }, { 0, Vibrato, 0, "VIB" },        { 0, Tremolo, 0, "TREM" },
    { 0, WheelVibrato, 0, "WHEEL" }, { 1, Osc1Range, 4, "FEET" },   { 2, Osc1Saw, 0, "SAW" },
    { 2, Osc1Pulse, 0, "PULSE" },  { 2, Osc1Triangle, 0, "TRI" },   { 0, Osc1Width, 0, "PW" },
    { 1, PwmSource, 3, "PWM" },    { 0, PwmDepth, 0, "DEPTH" },     { 1, Osc2Range, 4, "FEET" },
    { 2, Osc2Saw, 0, "SAW" },      { 2, Osc2Pulse, 0, "PULSE" },    { 2, Osc2Triangle, 0, "TRI" },
    { 0, Osc2Width, 0, "PW" },     { 1, Osc2Interval, 37, "TUNE" }, { 0, Osc2Fine, 0, "FINE" },
    { 2, Sync, 0, "SYNC" },        { 0, CrossMod, 0, "XMOD" },      { 0, PolyModEnv, 0, "ENV" },
    { 0, PolyModOsc2, 0, "OSC 2" }, { 2, PolyModToPitch, 0, "PITCH" }, { 2, PolyModToWidth, 0, "PW" },
    { 2, PolyModToFilter, 0, "FILT" },
    { 0, Osc1Level, 0, "OSC 1" },  { 0, Osc2Level, 0, "OSC 2" },    { 0, SubLevel, 0, "SUB" },
    { 2, SubOctave, 0, "2 OCT" },  { 0, NoiseLevel, 0, "NOISE" },   { 0, NoiseColour, 0, "COLOR" },
    { 1, FilterModel, 3, "MODEL" }, { 2, FilterSlope, 0, "12 DB" }, { 1, FilterMode, 4, "MODE" },
    { 0, HighPass, 0, "HPF" },     { 0, Cutoff, 0, "FREQ" },        { 0, Resonance, 0, "RESO" },
    { 0, FilterEnv, 0, "ENV" },    { 0, FilterLfo, 0, "LFO" },      { 0, KeyTrack, 0, "KEY" },
    { 0, Drive, 0, "DRIVE" },      { 0, VelocityToFilter, 0, "VEL" }, { 0, Env1Attack, 0, "A" },
    { 0, Env1Decay, 0, "D" },      { 0, Env1Sustain, 0, "S" },      { 0, Env1Release, 0, "R" },
    { 0, Env2Attack, 0, "A" },     { 0, Env2Decay, 0, "D" },        { 0, Env2Sustain, 0, "S" },
    { 0, Env2Release, 0, "R" },    { 2, AmpMode, 0, "GATE" },       { 0, VelocityToAmp, 0, "VEL" },
    { 1, VoiceMode, 4, "MODE" },   { 1, Voices, 16, "VOICE" },      { 0, UnisonDetune, 0, "SPRD" },
    { 0, Glide, 0, "GLIDE" },      { 2, Character, 0, "VCO" },      { 0, Age, 0, "AGE" },
    { 2, ChorusI, 0, "I" },        { 2, ChorusII, 0, "II" },        { 0, ChorusNoise, 0, "HISS" },
    { 0, Volume, 0, "VOL" },       { 0, Tune, 0, "TUNE" },
};

// First row of each section: a wider gap opens before it.
bool startsSection(int row)
{
    switch (row) {
    case 6: case 13: case 20: case 29: case 40: case 51: case 55: case 61: case 67: return true;
    default: return false;
    }
}

std::array<PanelRow, kPanelRows> build()
{
    std::array<PanelRow, kPanelRows> rows {};
    // Left edge of the current row. Row 5 stands at 362 + 5 * 76 = 742; row 6 starts a section and
    // stands at 742 + 76 + 40 = 858.
    int x = 362;
    for (int i = 0; i < kPanelRows; ++i) {
        const bool upper = i < 34;
        if (i == 34)
            x = 240;
        else if (i > 0 && startsSection(i))
            x += upper ? 40 : 30;
        const int top = upper ? 320 : 598; // the slot's top
        PanelRow& r = rows[std::size_t(i)];
        r.kind = kSpecs[i].kind;
        r.parameter = kSpecs[i].parameter;
        r.positions = kSpecs[i].positions;
        r.label = kSpecs[i].label;
        if (r.kind == PanelRow::Button) {
            const int by = top + 40; // button 66 high, lamp over its top
            r.capOrButton = corners(x, by, x + 50, by + 66);
            r.slotOrLamp = corners(x + 10, by - 7, x + 44, by + 27);
        } else {
            // Position 0 is the low end, so the value rises as y falls. The track leans 6.78
            // pixels to the right on its way up.
            r.travelStart = QPointF(x + 19.11, top + 153.57);
            r.travelEnd = QPointF(x + 25.89, top + 5.18);
            r.capOrButton = corners(x - 2, top + 69, x + 62, top + 118);
            r.slotOrLamp = corners(x, top, x + 52, top + 188);
        }
        x += upper ? 76 : 72;
    }
    return rows;
}

std::array<KeyRow, kKeyCount> buildKeys()
{
    std::array<KeyRow, kKeyCount> keys {};
    // Notes 36 to 96 hold 36 white keys of about 66.86 pixels. Each edge is rounded from its exact
    // place, so errors don't add up and neighbours share an edge: 543 to 610, then 610 to 677.
    constexpr double kWhite = (2950.0 - 543.0) / 36.0;
    int whiteIndex = 0;
    for (int i = 0; i < kKeyCount; ++i) {
        const int note = kFirstKey + i;
        const int pc = note % 12;
        const bool white = !(pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10);
        KeyRow& k = keys[std::size_t(i)];
        k.note = note;
        k.white = white;
        if (white) {
            const int x1 = int(543.0 + kWhite * whiteIndex + 0.5);
            const int x2 = int(543.0 + kWhite * (whiteIndex + 1) + 0.5);
            k.rect = corners(x1, 927, x2, 1284);
            ++whiteIndex;
        } else {
            // whiteIndex already counts the white key on the left, so this is the border between
            // two white keys. For note 37 it is 1, which gives centre 610 and a key from 590 to
            // 630.
            const int centre = int(543.0 + kWhite * whiteIndex + 0.5);
            k.rect = corners(centre - 20, 893, centre + 20, 1147);
        }
    }
    return keys;
}

} // namespace

const std::array<PanelRow, kPanelRows>& panelRows()
{
    static const std::array<PanelRow, kPanelRows> rows = build();
    return rows;
}

const std::array<KeyRow, kKeyCount>& keyRows()
{
    static const std::array<KeyRow, kKeyCount> keys = buildKeys();
    return keys;
}

QRect wheelRect(int wheel)
{
    return wheel == 0 ? corners(279, 968, 391, 1209) : corners(391, 968, 499, 1209);
}

QRect lampRect(int lamp)
{
    // Lamps are 32 pixels wide but 22 apart, so neighbours overlap. PolyEditor::frameTick repaints
    // the same places from its own logical numbers, which have to change along with these.
    return corners(2127 + 22 * lamp, 173, 2159 + 22 * lamp, 202);
}

} // namespace mpoly
