#pragma once

// The hardware page's built-in catalogues: known MIDI controllers, studio
// speakers and microphones, compiled in, with their lookups. Row order
// decides which controller wins when several match.

#include <QString>

#include <span>

namespace hwpage {

/** A known keyboard, pad or grid controller. Words are lower case; a missing one is null. */
struct ControllerProfile
{
    const char* id;
    const char* productName;
    const char* required[2];
    const char* excluded[2];
    int padController;
    int fixedKeys;   // the key count of a one-size model, else 0
    int defaultKeys; // when the name does not tell the size
    int pads;
    int padColumns;
    int knobs;
    int faders;
    int fadersFromKeys; // above 0: the faders exist only with at least this many keys
    int wheels;         // 1 wheels, 2 touch strips, 3 joystick, other none
    int clipGrid;
    int buttonRows;
    int transport;
};

struct SpeakerModel
{
    const char* key;
    const char* maker;
    const char* model;
    double wooferInches;
    int lowestHz;
};

struct MicModel
{
    const char* key;
    const char* maker;
    const char* model;
    int type; // 0 dynamic, 1 condenser, 2 ribbon
    bool quiet;
    bool usb;
    const char* words[2]; // how a USB model names its capture device
};

std::span<const ControllerProfile> controllerProfiles();
std::span<const SpeakerModel> speakerModels();
std::span<const MicModel> micModels();

/** The first profile whose required words all occur in the lower-cased name and no excluded word does. */
const ControllerProfile* findControllerProfile(const QString& name);
/** Exact, case-sensitive key lookups; null when absent. */
const SpeakerModel* findSpeaker(const QString& key);
const MicModel* findMic(const QString& key);
/** The first USB microphone one of whose words occurs in the lower-cased label. */
const MicModel* findUsbMic(const QString& label);

} // namespace hwpage
