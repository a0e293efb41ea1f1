#include "ui/settings/HardwareNames.h"

#include "app/core/SettingsStore.h"

#include <QRegularExpression>

#include <algorithm>

int controllerMapRevision = 0;
bool hardwarePageCapturing = false;

namespace hwpage {

namespace {

const QString kGear = QStringLiteral("hardware/gear");

QString seenKey(const QString& name) { return QStringLiteral("hardware/seen/") + settingsKeyPart(name); }
QString mapKey(const QString& name) { return QStringLiteral("hardware/map/") + settingsKeyPart(name); }
QString customKey(const QString& name) { return QStringLiteral("hardware/custom/") + settingsKeyPart(name); }

QString bindingLine(const QString& name, const Binding& b)
{
    return name + QLatin1Char('\t') + QStringLiteral("%1,%2,%3").arg(b.status).arg(b.number).arg(b.channel);
}

/** Splits "name<TAB>s,n,c"; false for lines without a tab or with the tab first. */
bool parseBindingLine(const QString& line, QString* name, Binding* binding)
{
    const int tab = line.indexOf(QLatin1Char('\t'));
    if (tab <= 0)
        return false;
    *name = line.left(tab);
    *binding = Binding {};
    const QStringList parts = line.mid(tab + 1).split(QLatin1Char(','));
    if (parts.size() == 3) {
        bool a = false, b = false, c = false;
        const Binding read {parts[0].toInt(&a), parts[1].toInt(&b), parts[2].toInt(&c)};
        if (a && b && c)
            *binding = read;
    }
    return true;
}

const KnownController kKnownControllers[] = {
    {"akai-mpk-mini", "mpk mini", false, 25, 25},
    {"akai-mpd218", "mpd218", true, 0, 0},
    {"arturia-keystep", "keystep", false, 32, 32},
    {"novation-launchkey", "launchkey", false, 0, 49},
    {"novation-launchpad", "launchpad", true, 0, 0},
    {"m-audio-keystation", "keystation", false, 0, 49},
};

} // namespace

QString kindLabel(int kind)
{
    switch (kind) {
    case AudioInterface: return QStringLiteral("Audio interface");
    case ComputerSound: return QStringLiteral("This computer's sound");
    case Headphones: return QStringLiteral("Headphones");
    case FaderController: return QStringLiteral("Fader controller");
    case Keyboard: return QStringLiteral("Keyboard");
    case PadController: return QStringLiteral("Pad controller");
    case StudioSpeakers: return QStringLiteral("Studio speakers");
    case Microphone: return QStringLiteral("Microphone");
    default: return QStringLiteral("MIDI controller");
    }
}

void Device::resetLearnedPart()
{
    const Device fresh;
    faderCount = fresh.faderCount;
    buttonNotes = fresh.buttonNotes;
    jogWheel = fresh.jogWheel;
    keyCount = fresh.keyCount;
    lowestKey = fresh.lowestKey;
    padCount = fresh.padCount;
    knobCount = fresh.knobCount;
    keyboardFaderCount = fresh.keyboardFaderCount;
    wheelStyle = fresh.wheelStyle;
    padsPerRow = fresh.padsPerRow;
    topButtonRow = fresh.topButtonRow;
    modelValue = fresh.modelValue;
    modelFlag = fresh.modelFlag;
    modelId = fresh.modelId;
    speakerSize = fresh.speakerSize;
    lowFrequencyLimit = fresh.lowFrequencyLimit;
    microphoneType = fresh.microphoneType;
    usbMicrophone = fresh.usbMicrophone;
    quietMicrophone = fresh.quietMicrophone;
    seenMessages = fresh.seenMessages;
    inputNames = fresh.inputNames;
    gearModelId = fresh.gearModelId;
    controlMap = fresh.controlMap;
    ownControls = fresh.ownControls;
}

const KnownController* findKnownController(const QString& name)
{
    const QString lower = name.toLower();
    for (const KnownController& model : kKnownControllers)
        if (lower.contains(QLatin1String(model.name)))
            return &model;
    return nullptr;
}

bool isControlSurfaceName(const QString& name)
{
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
    part.replace(QLatin1Char('/'), QLatin1Char('_'));
    part.replace(QLatin1Char('\\'), QLatin1Char('_'));
    return part;
}

bool learnFromMessage(Device& device, int status, int channel, int number, int value)
{
    const int identity = messageIdentity(status, channel, number);
    const bool fresh = !device.seenMessages.contains(identity);
    if (fresh) {
        device.seenMessages.append(identity);
        QStringList hex;
        for (int id : device.seenMessages)
            hex << QString::number(id, 16);
        app::openNativeSettings()->setValue(seenKey(device.name), hex);
    }

    if (device.kind == FaderController) {
        if (status == 224) {
            if (channel < 9 && channel + 1 > device.faderCount) {
                device.faderCount = channel + 1;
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
        if (status == 176 && number == 60 && !device.jogWheel) {
            device.jogWheel = true;
            return true;
        }
        return false;
    }

    if (device.kind == Keyboard && device.modelId.isEmpty()) {
        if (status == 144 && value > 0 && channel == 9) {
            if (device.padCount < 8) {
                device.padCount = 8;
                return true;
            }
            return false;
        }
        if (status == 144 && value > 0) {
            if (number >= device.lowestKey && number < device.lowestKey + device.keyCount)
                return false;
            for (int size : {25, 37, 49, 61, 88}) {
                int base = device.lowestKey;
                if (size == 88)
                    base = 21;
                else if (size == 61)
                    base = 36;
                else if (number < device.lowestKey)
                    base = number - number % 12;
                if (number >= base && number < base + size && size >= device.keyCount) {
                    device.keyCount = size;
                    device.lowestKey = base;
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
            const int current = device.knobCount == 0 ? 4 : device.knobCount;
            const int next = knobs > 8 ? 16 : std::max(knobs, current);
            if (next != device.knobCount) {
                device.knobCount = next;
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
    const QList<int> seen = device.seenMessages;
    for (int id : seen) {
        const int status = id / 256;
        const bool bend = status == 224;
        learnFromMessage(device, status, bend ? id % 256 : 0, bend ? 0 : id % 256, 127);
    }
}

void saveDeviceMap(const Device& device)
{
    QStringList map;
    for (auto it = device.controlMap.cbegin(); it != device.controlMap.cend(); ++it)
        map << bindingLine(it.key(), it.value());
    QStringList own;
    for (const auto& control : device.ownControls)
        own << bindingLine(control.first, control.second);
    const auto store = app::openNativeSettings();
    if (map.isEmpty())
        store->remove(mapKey(device.name));
    else
        store->setValue(mapKey(device.name), map);
    if (own.isEmpty())
        store->remove(customKey(device.name));
    else
        store->setValue(customKey(device.name), own);
    ++controllerMapRevision;
}

void loadDeviceSettings(Device& device)
{
    const auto store = app::openNativeSettings();
    device.controlMap.clear();
    device.ownControls.clear();
    QString name;
    Binding binding;
    for (const QString& line : store->value(mapKey(device.name)).toStringList())
        if (parseBindingLine(line, &name, &binding))
            device.controlMap.insert(name, binding);
    for (const QString& line : store->value(customKey(device.name)).toStringList())
        if (parseBindingLine(line, &name, &binding))
            device.ownControls.append({name, binding});
    device.seenMessages.clear();
    for (const QString& hex : store->value(seenKey(device.name)).toStringList()) {
        bool ok = false;
        const int id = hex.toInt(&ok, 16);
        if (ok && !device.seenMessages.contains(id))
            device.seenMessages.append(id);
    }
    if (device.kind == Keyboard || device.kind == PadController) {
        if (const KnownController* model = findKnownController(device.name)) {
            device.modelId = QString::fromLatin1(model->id);
            device.keyCount = keyCountFor(model, device.name);
            device.lowestKey = device.keyCount == 88 ? 21 : device.keyCount >= 37 ? 36 : 48;
            if (model->padController)
                device.padCount = std::max(device.padCount, 16);
        }
    }
    if (device.kind == Microphone || device.kind == AudioInterface)
        if (const MicrophoneModel* mic = findUsbMicrophone(device.name)) {
            device.microphoneType = mic->type;
            device.usbMicrophone = true;
            device.quietMicrophone = mic->quiet;
        }
}

void forgetDevice(Device& device)
{
    const auto store = app::openNativeSettings();
    store->remove(seenKey(device.name));
    store->remove(mapKey(device.name));
    store->remove(customKey(device.name));
    device.resetLearnedPart();
    loadDeviceSettings(device);
}

int classifyMidiDevice(const QString& portName, int padCount)
{
    if (const KnownController* model = findKnownController(portName))
        return model->padController ? PadController : Keyboard;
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

QString mackieButtonName(int note)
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

int keyCountFor(const KnownController* model, const QString& name)
{
    if (model && model->padController)
        return 0;
    if (model && model->fixedKeyCount > 0)
        return model->fixedKeyCount;
    const QString lower = name.toLower();
    for (const char* number : {"88", "73", "61", "49", "37", "32", "25"}) {
        const QLatin1String text(number);
        for (int at = lower.indexOf(text); at >= 0; at = lower.indexOf(text, at + 1)) {
            const bool digitBefore = at > 0 && lower.at(at - 1).isDigit();
            const bool digitAfter = at + 2 < lower.size() && lower.at(at + 2).isDigit();
            if (!digitBefore && !digitAfter)
                return QString::fromLatin1(number).toInt();
        }
    }
    return model ? model->defaultKeyCount : 25;
}

const QList<MicrophoneModel>& microphoneModels()
{
    static const QList<MicrophoneModel> models {
        {"shure-sm58", "Shure", "SM58", 0, false, false, {nullptr, nullptr}},
        {"shure-sm57", "Shure", "SM57", 0, false, false, {nullptr, nullptr}},
        {"shure-sm7b", "Shure", "SM7B", 0, true, false, {nullptr, nullptr}},
        {"ev-re20", "Electro-Voice", "RE20", 0, true, false, {nullptr, nullptr}},
        {"sennheiser-md421", "Sennheiser", "MD 421", 0, false, false, {nullptr, nullptr}},
        {"sennheiser-e835", "Sennheiser", "e835", 0, false, false, {nullptr, nullptr}},
        {"rode-podmic", "Rode", "PodMic", 0, true, false, {nullptr, nullptr}},
        {"rode-nt1", "Rode", "NT1", 1, false, false, {nullptr, nullptr}},
        {"rode-nt1a", "Rode", "NT1-A", 1, false, false, {nullptr, nullptr}},
        {"at-at2020", "Audio-Technica", "AT2020", 1, false, false, {nullptr, nullptr}},
        {"at-at2035", "Audio-Technica", "AT2035", 1, false, false, {nullptr, nullptr}},
        {"at-at4040", "Audio-Technica", "AT4040", 1, false, false, {nullptr, nullptr}},
        {"akg-c214", "AKG", "C214", 1, false, false, {nullptr, nullptr}},
        {"neumann-tlm102", "Neumann", "TLM 102", 1, false, false, {nullptr, nullptr}},
        {"neumann-tlm103", "Neumann", "TLM 103", 1, false, false, {nullptr, nullptr}},
        {"neumann-u87", "Neumann", "U 87 Ai", 1, false, false, {nullptr, nullptr}},
        {"royer-r121", "Royer", "R-121", 2, true, false, {nullptr, nullptr}},
        {"blue-yeti", "Blue", "Yeti", 1, false, true, {"yeti", nullptr}},
        {"rode-ntusb", "Rode", "NT-USB", 1, false, true, {"nt-usb", nullptr}},
        {"rode-podmicusb", "Rode", "PodMic USB", 0, false, true, {"podmic usb", nullptr}},
        {"shure-mv7", "Shure", "MV7", 0, false, true, {"mv7", nullptr}},
        {"at-at2020usb", "Audio-Technica", "AT2020USB", 1, false, true, {"at2020usb", "at2020 usb"}},
        {"hyperx-quadcast", "HyperX", "QuadCast", 1, false, true, {"quadcast", nullptr}},
        {"elgato-wave", "Elgato", "Wave", 1, false, true, {"elgato wave", "wave:3"}},
        {"razer-seiren", "Razer", "Seiren", 1, false, true, {"seiren", nullptr}},
        {"samson-q2u", "Samson", "Q2U", 0, false, true, {"q2u", nullptr}},
    };
    return models;
}

const MicrophoneModel* findUsbMicrophone(const QString& name)
{
    const QString lower = name.toLower();
    for (const MicrophoneModel& mic : microphoneModels()) {
        if (!mic.usb)
            continue;
        for (const char* pattern : mic.patterns)
            if (pattern && lower.contains(QLatin1String(pattern)))
                return &mic;
    }
    return nullptr;
}

QString noteName(int note)
{
    static const char* const names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    return QString::fromLatin1(names[((note % 12) + 12) % 12]) + QString::number(note / 12 - 1);
}

QString microphoneGearEntry(const QString& name, int typeCode)
{
    QString clean = name;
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
