#pragma once
// The song-wide settings as rules: the scale names, the typed time signature,
// the tempo range, snap lengths and the editing tools by name. [[ gui_thread ]]

#include <QString>

#include <array>
#include <utility>

class MainWindow;

/** Makes (root, scale) the window's song key: root taken modulo 12, a scale outside
    1..12 as none; stored, published, shown by the piano roll and the header, playback
    republished when a Scale effect follows it; `markModified` marks the project changed. */
void applyProjectKey(MainWindow& window, std::pair<int, int> key, bool markModified);

namespace songsettings {

/** The scale table's name of a scale 0..12 ("Chromatic (off)" ... "Blues"); empty beyond it. */
QString scaleName(int scale);
/** The 12-bit pitch-class mask of a scale (bit k: k semitones above the root); 0xFFF beyond the table. */
unsigned scaleMask(int scale);
/** The twelve pitch-class names C .. B. */
const std::array<const char*, 12>& pitchClassNames();

/** 1..32 beats over 1, 2, 4, 8, 16 or 32. */
bool validTimeSignature(int numerator, int denominator);
/** A typed "n/d" (spaces allowed around both): exactly two parts read as decimal
    integers, a part that is not a number 0; any other text gives 0 and 0. */
std::pair<int, int> parseTimeSignature(const QString& text);
inline constexpr const char* kBadTimeSignature = "Not a time signature: use 1-32 beats over 1, 2, 4, 8, 16 or 32";

/** The project tempo held to 20..999 BPM; not a number gives 20. */
double clampProjectTempo(double bpm);

/** What a snap length depends on; beats are quarter notes. */
struct DivisionContext {
    double pixelsPerBeat = 0.0;
    int stepsPerBar = 16;
    double minimumPixels = 12.0;
    double fixedBeats = 0.0;
    double barBeats = 4.0;
    double beatBeats = 1.0;
};
/** Bar and beat of a metre in quarter notes. */
DivisionContext metreContext(int numerator, int denominator);
/** The snap length in beats of a division kind (0 "Bar" .. 6 "Cell"; any other 0). */
double divisionBeats(int kind, const DivisionContext& context);

/** The timeline's tool of a name ("SELECT" 0 ... "MUTE" 6); `unchanged` for any other name. */
int timelineToolFromName(const QString& name, int unchanged);
/** The piano roll grid's tool: 1 "SELECT", 2 "ERASE", 3 "MUTE", else 0. */
int rollToolFromName(const QString& name);

/** The best major (1) or minor (2) key of twelve pitch-class weights: root, scale and
    the share of the weight inside the scale; found only with a total of at least 2. */
struct KeyFit {
    bool found = false;
    int root = 0;
    int scale = 0;
    double fit = 0.0;
};
KeyFit keyForProfile(const std::array<double, 13>& profile);

/** The best of the 24 major and natural-minor keys of twelve pitch-class weights:
    by the share of the weight inside the key's scale, a near tie (within 0.005)
    going to the higher correlation with the Krumhansl-Kessler key profile. */
struct KeyMatch {
    bool found = false;
    int root = 0;
    bool minor = false;
    double share = 0.0;
    double correlation = 0.0;
};
KeyMatch findKeyForProfile(const std::array<double, 12>& weights);
/** Pearson correlation of two twelve-value series; 0 when either is flat. */
double profileCorrelation(const std::array<double, 12>& a, const std::array<double, 12>& b);

} // namespace songsettings
