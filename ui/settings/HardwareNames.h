#pragma once

// The hardware page's devices and what it learns about them: the device
// record, the per-device settings under "hardware/", learning a controller's
// layout from the messages it sends, and the name rules (kind of a MIDI
// device, fader-controller button names, key counts, USB microphones, note
// names). GUI thread only.

#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace hwpage {

/** Device kinds, stored as ints in the record. */
enum Kind : int {
    AudioInterface = 0,
    ComputerSound = 1,
    Headphones = 2,
    FaderController = 3,
    Keyboard = 4,
    MidiController = 5,
    PadController = 6,
    StudioSpeakers = 7,
    Microphone = 8,
};

/** The label shown for a kind ("Microphone" for 8; USB models say "USB microphone"). */
QString kindLabel(int kind);

/** Status without channel (144, 176, 224), note or controller number (the
    channel for pitch bend), channel 0 to 15; -1 everywhere when unknown. */
struct Binding
{
    int status = -1;
    int number = -1;
    int channel = -1;
    bool operator==(const Binding&) const = default;
};

struct Device
{
    QString name;
    int kind = MidiController;
    QString label;
    QList<int> midiPorts;
    int audioDevice = -1;
    bool inUse = false;
    bool hasControlPanel = false;
    bool userGear = false;
    int gearIndex = -1;
    // The learned part, down to the end.
    int faderCount = 1;
    QList<int> buttonNotes;
    bool jogWheel = false;
    int keyCount = 25;
    int lowestKey = 48;
    int padCount = 0;
    int knobCount = 0;
    int keyboardFaderCount = 0;
    int wheelStyle = 1;
    int padsPerRow = 0;
    bool topButtonRow = false;
    int modelValue = 0;
    bool modelFlag = false;
    QString modelId;
    double speakerSize = 0.0;
    int lowFrequencyLimit = 0;
    int microphoneType = -1;
    bool usbMicrophone = false;
    bool quietMicrophone = false;
    QList<int> seenMessages;
    QStringList inputNames;
    QString gearModelId;
    QHash<QString, Binding> controlMap;
    QList<QPair<QString, Binding>> ownControls;

    /** Puts every learned field back to the values of a new record. */
    void resetLearnedPart();
};

/** A known keyboard or pad controller. */
struct KnownController
{
    const char* id;
    const char* name; // lower case, as it appears in a port name
    bool padController;
    int fixedKeyCount; // 0 when not fixed
    int defaultKeyCount;
};

/** The known keyboards and pad controllers whose lower-cased name the device
    name contains; none when nothing matches. */
const KnownController* findKnownController(const QString& name);
/** A fader controller speaking the Mackie Control protocol, by its name. */
bool isControlSurfaceName(const QString& name);

/** The device name without a trailing ALSA "NN:NN" address, "/" and "\" made "_": the end of its settings keys. */
QString settingsKeyPart(const QString& name);

/** Message identity: status x 256 + (the channel for pitch bend, else the number). */
inline int messageIdentity(int status, int channel, int number)
{
    return status * 256 + (status == 224 ? channel : number);
}

/** Records the message and grows the learned layout; true when it changed
    (for a MIDI controller of unknown layout: when the message type was new). */
bool learnFromMessage(Device& device, int status, int channel, int number, int value);
/** Plays every stored identity through learnFromMessage with value 127. */
void replaySeenMessages(Device& device);

/** Writes the device's control map and own controls; bumps the map revision. */
void saveDeviceMap(const Device& device);
/** Reads the saved map, own controls and seen messages and derives the
    known-model values from the name. */
void loadDeviceSettings(Device& device);
/** Start Over: removes the seen, map and custom keys, resets what was
    learned and loads the settings again (the photo stays). */
void forgetDevice(Device& device);

/** 3 fader controller, 4 keyboard, 5 unknown layout or 6 pad controller. */
int classifyMidiDevice(const QString& portName, int padCount);
/** The button of a fader controller on a note: "F4" for 57, else "Button %1". */
QString mackieButtonName(int note);
/** Key count from the model, else from numbers in the name, else the model's default. */
int keyCountFor(const KnownController* model, const QString& name);

struct MicrophoneModel
{
    const char* id;
    const char* maker;
    const char* model;
    int type; // 0 dynamic, 1 condenser, 2 ribbon
    bool quiet;
    bool usb;
    const char* patterns[2];
};
const QList<MicrophoneModel>& microphoneModels();
/** The USB microphone row whose name pattern the lower-cased name contains. */
const MicrophoneModel* findUsbMicrophone(const QString& name);

/** "C4" for 60, "A0" for 21. */
QString noteName(int note);

// ---- The user's gear list ("hardware/gear") ----

/** "m||%1|%2": an own microphone, its name without "|" and its type code. */
QString microphoneGearEntry(const QString& name, int typeCode);
/** Type code of the kind question's answer: condenser 1, dynamic 0, ribbon 2, else -1. */
int microphoneTypeCode(const QString& answer);
/** Appends an entry; returns the new list size. */
int appendGearEntry(const QString& entry);
/** Removes entry index when it exists; the key goes when the list is empty. */
void removeGearEntry(int index);

} // namespace hwpage

/** Counts every change of a saved controller map; the MIDI input drain
    reloads the control surfaces' maps when it moved. [[ gui_thread ]] */
extern int controllerMapRevision;
/** True while the hardware page is shown and maps or adds a control. [[ gui_thread ]] */
extern bool hardwarePageCapturing;
