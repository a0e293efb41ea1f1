/*
 * Turns a device's name and the MIDI messages it sends into facts the hardware page can show.
 * learnFromMessage stores a new message identity in the device and in the settings, then grows the
 * layout fields that fit the device's kind; replaySeenMessages sends stored identities down the
 * same path, so a rebuilt row gets its learned layout back. The name rules work from their
 * arguments and fixed tables and change nothing. The gear functions read one string list, change
 * it and write it back whole, so an entry is known by its position and later positions move down
 * after a removal.
 */
#include "ui/settings/HardwareNames.h"

#include "app/core/SettingsStore.h"

#include <QRegularExpression>

#include <algorithm>

int controllerMapRevision = 0;
int surfaceGeneration = 0;

namespace hwpage {

bool capturingMidi = false;

namespace {

const QString kGear = QStringLiteral("hardware/gear");

QString seenKey(const QString& name) { return QStringLiteral("hardware/seen/") + settingsKeyPart(name); }

} // namespace

QString kindLabel(int kind)
{
    switch (kind) {
    case AudioInterface: return QStringLiteral("Audio interface");
    case Computer: return QStringLiteral("This computer's sound");
    case Headphones: return QStringLiteral("Headphones");
    case FaderController: return QStringLiteral("Fader controller");
    case Keyboard: return QStringLiteral("Keyboard");
    case PadController: return QStringLiteral("Pad controller");
    case Speakers: return QStringLiteral("Studio speakers");
    case Microphone: return QStringLiteral("Microphone");
    default: return QStringLiteral("MIDI controller");
    }
}

void Device::resetLearnedPart()
{
    // The values come from a default-constructed record, so the defaults stay in the header alone.
    // A new learned field needs a line here too, or Start Over leaves its old value. The name,
    // kind, ports and gear index are not touched.
    const Device fresh;
    faderStrips = fresh.faderStrips;
    buttonNotes = fresh.buttonNotes;
    hasJogWheel = fresh.hasJogWheel;
    keys = fresh.keys;
    lowestNote = fresh.lowestNote;
    pads = fresh.pads;
    knobs = fresh.knobs;
    faders = fresh.faders;
    wheels = fresh.wheels;
    padColumns = fresh.padColumns;
    clipGrid = fresh.clipGrid;
    buttonRows = fresh.buttonRows;
    transport = fresh.transport;
    productName = fresh.productName;
    wooferInches = fresh.wooferInches;
    lowestHz = fresh.lowestHz;
    micType = fresh.micType;
    usbMic = fresh.usbMic;
    quietMic = fresh.quietMic;
    seenMessages = fresh.seenMessages;
    inputs = fresh.inputs;
    modelKey = fresh.modelKey;
    bindings = fresh.bindings;
    customControls = fresh.customControls;
}

bool isControlSurfaceName(const QString& name)
{
    // Matching is by lower-case substring. The two "mini" spellings have to be turned away first,
    // because they contain words from the list below and would otherwise count as control
    // surfaces.
    const QString lower = name.toLower();
    if (lower.contains(QLatin1String("x-touch mini")) || lower.contains(QLatin1String("xtouch mini")))
        return false;
    static const char* const words[] = {"faderport", "fader port", "x-touch", "xtouch", "mackie", "mcu",
                                        "platform m", "icon p", "qcon", "nektar panorama", "control universal",
                                        "fp2", "fp8", "fp16", "behringer bcf", "softube console", "uf8", "uf1"};
    return std::any_of(std::begin(words), std::end(words), [&](const char* w) { return lower.contains(QLatin1String(w)); });
}

QString settingsKeyPart(const QString& name)
{
    // ALSA ends a port name with its "client:port" numbers, which change when a
    // unit is plugged in again; the key leaves them out so its settings stay.
    static const QRegularExpression address(QStringLiteral("\\s+\\d+:\\d+$"));
    QString part = name;
    part.remove(address);
    // QSettings reads a slash as a group separator, so a name holding one would split the key into
    // an extra level.
    part.replace(QLatin1Char('/'), QLatin1Char('_'));
    part.replace(QLatin1Char('\\'), QLatin1Char('_'));
    return part;
}

bool learnFromMessage(Device& device, int status, int channel, int number, int value)
{
    // The identity leaves out the value, so turning one knob through its range stores one entry.
    const int identity = messageIdentity(status, channel, number);
    const bool fresh = !device.seenMessages.contains(identity);
    // The whole list is written again for a new identity, in hexadecimal: controller 21 gives 176
    // * 256 + 21 = 45077, saved as "b015". Appending comes before the layout rules because the
    // knob count below reads the list with this message in it.
    if (fresh) {
        device.seenMessages.append(identity);
        QStringList hex;
        for (int id : device.seenMessages)
            hex << QString::number(id, 16);
        app::openNativeSettings()->setValue(seenKey(device.name), hex);
    }

    if (device.kind == FaderController) {
        if (status == 224) {
            // The strip count grows to the highest bend channel seen plus one and does not shrink:
            // channel 7 gives 8 strips, and a later message on channel 2 changes nothing.
            if (channel < 9 && channel + 1 > device.faderStrips) {
                device.faderStrips = channel + 1;
                return true;
            }
            return false;
        }
        if (status == 144 && value > 0) {
            if ((number >= 0 && number <= 31) || (number >= 104 && number <= 112) || device.buttonNotes.contains(number))
                return false;
            device.buttonNotes.append(number);
            return true;
        }
        if (status == 176 && number == 60 && !device.hasJogWheel) {
            device.hasJogWheel = true;
            return true;
        }
        return false;
    }

    // A keyboard that already has a product name keeps the layout it has; the guesses below are
    // for one without.
    if (device.kind == Keyboard && device.productName.isEmpty()) {
        if (status == 144 && value > 0 && channel == 9) {
            if (device.pads < 8) {
                device.pads = 8;
                return true;
            }
            return false;
        }
        if (status == 144 && value > 0) {
            if (number >= device.lowestNote && number < device.lowestNote + device.keys)
                return false;
            // Sizes are tried from small to large, and one below the present size is passed over.
            // From 25 keys at 48 (48 to 72), note 76 fits 37 keys (48 to 84). Note 40 lies below
            // 48, so the base drops to the C under it, 36. Note 100 is past 49 keys (96) and past
            // 61 keys from 36 (96), so it ends at 88 keys from 21.
            for (int size : {25, 37, 49, 61, 88}) {
                int base = device.lowestNote;
                if (size == 88)
                    base = 21;
                else if (size == 61)
                    base = 36;
                else if (number < device.lowestNote)
                    base = number - number % 12;
                if (number >= base && number < base + size && size >= device.keys) {
                    device.keys = size;
                    device.lowestNote = base;
                    return true;
                }
            }
            return false;
        }
        if (status == 176 && number != 64 && number != 1) {
            const int knobs = int(std::count_if(device.seenMessages.begin(), device.seenMessages.end(), [](int id) {
                const int n = id % 256;
                return id / 256 == 176 && n != 64 && n != 1;
            }));
            // The first controller shows 4 knobs at once, the fifth makes 5, and the ninth jumps
            // to 16. Controllers 1 and 64 are not counted as knobs.
            const int current = device.knobs == 0 ? 4 : device.knobs;
            const int next = knobs > 8 ? 16 : std::max(knobs, current);
            if (next != device.knobs) {
                device.knobs = next;
                return true;
            }
            return false;
        }
        return false;
    }

    if (device.kind == MidiController)
        return fresh;
    return false;
}

void replaySeenMessages(Device& device)
{
    // The loop walks its own copy, since the call in it takes the device for writing. An identity
    // holds either a channel or a number, so the other one is passed as 0; the value 127 makes a
    // note count as pressed.
    const QList<int> seen = device.seenMessages;
    for (int id : seen) {
        const int status = id / 256;
        const bool bend = status == 224;
        learnFromMessage(device, status, bend ? id % 256 : 0, bend ? 0 : id % 256, 127);
    }
}

int classifyMidiName(const QString& portName, int padCount)
{
    // The order decides: a known profile wins over the word lists, a control surface name over the
    // pad count, and the loose words such as "key" or "mini" come last because they match many
    // names.
    if (const ControllerProfile* profile = findControllerProfile(portName))
        return profile->padController ? PadController : Keyboard;
    if (isControlSurfaceName(portName))
        return FaderController;
    if (padCount > 0)
        return Keyboard;
    const QString lower = portName.toLower();
    static const char* const words[] = {"key", "mpk", "mini", "launchkey", "oxygen", "piano", "keystation",
                                        "komplete kontrol", "minilab", "arturia", "nanokey", "impact", "code",
                                        "a-series", "m-audio"};
    for (const char* w : words)
        if (lower.contains(QLatin1String(w)))
            return Keyboard;
    return MidiController;
}

QString surfaceButtonName(int note)
{
    if (note >= 54 && note <= 61)
        return QStringLiteral("F%1").arg(note - 53);
    static const QHash<int, QString> names {
        {46, QStringLiteral("Bank left")}, {47, QStringLiteral("Bank right")}, {48, QStringLiteral("Channel left")},
        {49, QStringLiteral("Channel right")}, {50, QStringLiteral("Flip")}, {70, QStringLiteral("Shift")},
        {74, QStringLiteral("Read")}, {75, QStringLiteral("Write")}, {76, QStringLiteral("Trim")},
        {77, QStringLiteral("Touch")}, {78, QStringLiteral("Latch")}, {80, QStringLiteral("Save")},
        {81, QStringLiteral("Undo")}, {84, QStringLiteral("Marker")}, {86, QStringLiteral("Loop")},
        {89, QStringLiteral("Click")}, {91, QStringLiteral("Rewind")}, {92, QStringLiteral("Forward")},
        {93, QStringLiteral("Stop")}, {94, QStringLiteral("Play")}, {95, QStringLiteral("Record")},
        {96, QStringLiteral("Up")}, {97, QStringLiteral("Down")}, {98, QStringLiteral("Left")},
        {99, QStringLiteral("Right")}, {100, QStringLiteral("Zoom")}, {101, QStringLiteral("Scrub")},
    };
    return names.value(note, QStringLiteral("Button %1").arg(note));
}

int profileKeyCount(const ControllerProfile* model, const QString& name)
{
    if (model && model->padController)
        return 0;
    // A model with a fixed size ignores digits in the name; a model with a default only falls back
    // to it when the name gives no size.
    if (model && model->fixedKeys > 0)
        return model->fixedKeys;
    const QString lower = name.toLower();
    for (const char* number : {"88", "73", "61", "49", "37", "32", "25"}) {
        const QLatin1String text(number);
        // The size must stand alone between non-digits: "49" inside "2490" is refused because a
        // digit comes before it. The search then goes on behind the refused place, so a later "49"
        // in the same name still counts.
        for (int at = lower.indexOf(text); at >= 0; at = lower.indexOf(text, at + 1)) {
            const bool digitBefore = at > 0 && lower.at(at - 1).isDigit();
            const bool digitAfter = at + 2 < lower.size() && lower.at(at + 2).isDigit();
            if (!digitBefore && !digitAfter)
                return QString::fromLatin1(number).toInt();
        }
    }
    return model ? model->defaultKeys : 25;
}

QString noteName(int note)
{
    static const char* const names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // The second modulo keeps the table index between 0 and 11 for a negative note too. Note 61
    // gives index 1 and octave 61 / 12 - 1 = 4, so "C#4".
    return QString::fromLatin1(names[((note % 12) + 12) % 12]) + QString::number(note / 12 - 1);
}

QString microphoneGearEntry(const QString& name, int typeCode)
{
    QString clean = name;
    // The bar separates the fields of an entry, so one inside the name would shift the type code.
    // "My|Mic" with code 0 becomes "m||MyMic|0".
    clean.remove(QLatin1Char('|'));
    return QStringLiteral("m||%1|%2").arg(clean).arg(typeCode);
}

int microphoneTypeCode(const QString& answer)
{
    if (answer == QLatin1String("Condenser (needs 48V)"))
        return 1;
    if (answer == QLatin1String("Dynamic"))
        return 0;
    if (answer == QLatin1String("Ribbon"))
        return 2;
    return -1;
}

int appendGearEntry(const QString& entry)
{
    const auto store = app::openNativeSettings();
    QStringList gear = store->value(kGear).toStringList();
    gear.append(entry);
    store->setValue(kGear, gear);
    // The new entry's index is this size minus one, which is how Page::addGear finds its row.
    return int(gear.size());
}

void removeGearEntry(int index)
{
    const auto store = app::openNativeSettings();
    QStringList gear = store->value(kGear).toStringList();
    if (index >= 0 && index < gear.size())
        gear.removeAt(index);
    if (gear.isEmpty())
        store->remove(kGear);
    else
        store->setValue(kGear, gear);
}

} // namespace hwpage
