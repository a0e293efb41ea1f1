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

class QSettings;

#include "ui/settings/HardwareCatalogues.h"

namespace hwpage {

/** Device kinds, stored as ints in the record. */
enum Kind : int {
    AudioInterface = 0,
    Computer = 1,
    Headphones = 2,
    FaderController = 3,
    Keyboard = 4,
    MidiController = 5,
    PadController = 6,
    Speakers = 7,
    Microphone = 8,
};

/** The label shown for a kind ("Microphone" for 8; USB models say "USB microphone"). */
QString kindLabel(int kind);

/** Message kind without channel (144, 176, 224), note or controller number
    (the channel for pitch bend), channel 0 to 15; -1 everywhere when unknown. */
struct ControlBinding
{
    int kind = -1;
    int number = -1;
    int channel = -1;
    bool operator==(const ControlBinding&) const = default;
};

/** A control the user added to a device. */
struct CustomControl
{
    QString name;
    ControlBinding binding;
    bool operator==(const CustomControl&) const = default;
};

/** One row of the hardware page's device list. */
struct Device
{
    QString name;
    int kind = MidiController;
    QString description;
    QList<int> midiPorts; // input port indexes; a pretend device holds -1
    int audioDevice = -1;
    bool inUse = false;
    bool hasAsio = false; // here: the direct hardware driver was listed
    bool addedByUser = false;
    int gearIndex = -1;
    // Filled by the profile and by learning, down to the end.
    int faderStrips = 1;
    QList<int> buttonNotes;
    bool hasJogWheel = false;
    int keys = 25;
    int lowestNote = 48;
    int pads = 0;
    int knobs = 0;
    int faders = 0;
    int wheels = 1;
    int padColumns = 0;
    bool clipGrid = false;
    int buttonRows = 0;
    bool transport = false;
    QString productName;
    double wooferInches = 0.0;
    int lowestHz = 0;
    int micType = -1;
    bool usbMic = false;
    bool quietMic = false;
    QList<int> seenMessages;
    QStringList inputs;
    QString modelKey;
    QHash<QString, ControlBinding> bindings;
    QList<CustomControl> customControls;

    /** Puts every learned field back to the values of a new record. */
    void resetLearnedPart();
};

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

/** Writes the bindings to "hardware/map/" and the custom controls to
    "hardware/custom/" + key (an empty list removes its key); bumps the map
    change counter. */
void saveDeviceBindings(const Device& device);
/** Completes a detected row: the known model's facts, the description, the
    saved bindings, custom controls and seen messages. Reads the settings only:
    the given store, else one opened for this call. */
void applyDeviceProfile(Device& device, const QSettings* store = nullptr);
/** Start Over: removes the seen, map and custom keys, resets what was
    learned and completes the row again (the photo stays). */
void forgetDevice(Device& device);

/** The kind of a MIDI device by its name and the MIDI layer's pad count. */
int classifyMidiName(const QString& name, int padCount);
/** The button of a fader controller on a note: "F4" for 57, else "Button %1". */
QString surfaceButtonName(int note);
/** Key count: 0 for a pad controller, the fixed size, a size in the name, else the default. */
int profileKeyCount(const ControllerProfile* profile, const QString& name);

// ---- Names of audio devices ----

/** A driver's device label made friendly: no host API or endpoint brackets,
    no "ASIO" word, no leading "NN-" index. */
QString cleanDeviceName(const QString& name);
/** The merge key: the first significant word of 3 or more letters and digits. */
QString deviceFamilyKey(const QString& name);
/** 2 headphones, 1 the computer's own sound, 0 other. */
int classifyAudioName(const QString& name);
bool isVirtualAudioDriver(const QString& name);

/** The whole device list: pretend devices, audio interfaces (the one in use
    first), USB microphones, MIDI devices in port order, then the gear list. */
QList<Device> describeAudioDevice();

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

/** True while the hardware page is shown and maps or adds a control: control
    surfaces' messages then drive nothing. [[ gui_thread ]] */
extern bool capturingMidi;

} // namespace hwpage

/** Counts every change of a saved controller map; the MIDI input drain
    reloads the control surfaces' maps when it moved. [[ gui_thread ]] */
extern int controllerMapRevision;
/** Counts every change of a fader controller's listening switch; the control
    surfaces are found again when it moved. [[ gui_thread ]] */
extern int surfaceGeneration;
