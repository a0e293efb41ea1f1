// The hardware page's device list: audio interfaces merged across their
// drivers, USB microphones, MIDI devices merged across their ports, pretend
// devices (MORVELLAN_HW_PRETEND) and the user's gear list.

#include "ui/settings/HardwareNames.h"

#include "app/core/SettingsStore.h"
#include "engine/devices/AudioDevices.h"
#include "engine/devices/MidiIo.h"

#include <QRegularExpression>

#include <algorithm>
#include <vector>

namespace hwpage {

namespace {

constexpr int kMaxDevices = 96;
constexpr int kLabelBytes = 128;
constexpr int kMaxInputs = 32;

bool containsAny(const QString& lower, std::initializer_list<const char*> words)
{
    for (const char* w : words)
        if (lower.contains(QLatin1String(w)))
            return true;
    return false;
}

/** Channel names that carry the computer's own playback rather than an input. */
bool looksLikeLoopback(const QString& name)
{
    return containsAny(name.toLower(), {"loopback", "loop-back", "loop back", "virtual", "playback", "stream", "mix"});
}

/** ALSA's direct hardware devices carry their card address, "(hw:1,0)". */
bool isDirectHardware(const QString& label) { return label.contains(QLatin1String("(hw:")); }

/** The label without the ALSA card address, so that the name rules see the device's name. */
QString withoutCardAddress(const QString& label)
{
    static const QRegularExpression address(QStringLiteral("\\s*\\(hw:[^)]*\\)"));
    QString out = label;
    out.remove(address);
    return out;
}

QString describeKind(int kind)
{
    switch (kind) {
    case AudioInterface: return QStringLiteral("Audio interface");
    case FaderController: return QStringLiteral("Fader controller");
    case Keyboard: return QStringLiteral("Keyboard");
    case PadController: return QStringLiteral("Pad controller");
    case MidiController: return QStringLiteral("MIDI controller");
    default: return {};
    }
}

// Slot i begins at i * 128, so label 2 starts at byte 256. The length search stops at the end of
// the slot, which keeps a label that fills it without a terminator from running into the next one.
QString labelAt(const std::vector<char>& labels, int i)
{
    const char* text = labels.data() + std::size_t(i) * kLabelBytes;
    return QString::fromUtf8(text, int(qstrnlen(text, kLabelBytes)));
}

QStringList numberedInputs(int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << QStringLiteral("Input %1").arg(i + 1);
    return out;
}

// "Box:8" gives a device called Box with 8 inputs, and "Box" alone gives 2. A count that is not a
// number, as in "Box:x", becomes 1, and the clamp turns "Box:0" into 1 and "Box:99" into 32.
Device pretendInterface(const QString& rest)
{
    const QStringList parts = rest.split(QLatin1Char(':'));
    Device d;
    d.name = parts.value(0);
    d.kind = AudioInterface;
    d.description = describeKind(AudioInterface);
    bool ok = false;
    int count = parts.size() > 1 ? parts[1].toInt(&ok) : 2;
    if (parts.size() > 1 && !ok)
        count = 1;
    d.inputs = numberedInputs(std::clamp(count, 1, kMaxInputs));
    return d;
}

// Needs row.audioDevice and row.inUse filled in first. The device in use takes its channel names
// from the engine, and channels beyond the live ones get plain numbers. A row not in use is
// numbered from 1 throughout.
QStringList interfaceInputs(const Device& row)
{
    QStringList inputs;
    const int available = std::min(audiodev::deviceInputChannels(row.audioDevice), 64);
    int from = 0;
    if (row.inUse) {
        const int live = audiodev::inputChannelCount();
        for (int i = 0; i < live && i < kMaxInputs; ++i) {
            char text[96] = {};
            QString name;
            if (audiodev::inputChannelName(i, text, sizeof text))
                name = QString::fromUtf8(text, int(qstrnlen(text, sizeof text)));
            if (name.isEmpty())
                name = QStringLiteral("Input %1").arg(i + 1);
            if (!looksLikeLoopback(name))
                inputs << name;
        }
        // Continues from the live count, not from the number of names kept, so a loopback channel
        // dropped above does not come back as a numbered input. With 2 live and 4 available
        // channels, Input 3 and Input 4 are added.
        from = std::max(live, 0);
    }
    for (int i = from; i < available && i < kMaxInputs; ++i)
        inputs << QStringLiteral("Input %1").arg(i + 1);
    if (inputs.isEmpty())
        inputs = numberedInputs(2);
    return inputs;
}

// Labels are merged by family key. The first label opens the row and fixes its kind and place; a
// later direct one takes over the device index and the name, so the last direct entry wins.
// Marking the row in use has to come before the filter, the input names and the sort, because all
// three read that flag.
QList<Device> audioInterfaces()
{
    const QString output = QString::fromStdString(audiodev::outputDeviceLabel());
    const QString outputKey = deviceFamilyKey(cleanDeviceName(withoutCardAddress(output)));

    std::vector<int> indices(kMaxDevices), asio(kMaxDevices);
    std::vector<char> labels(std::size_t(kMaxDevices) * kLabelBytes, 0);
    const int n = std::clamp(audiodev::listDevices(indices.data(), labels.data(), kLabelBytes, asio.data(), nullptr,
                                                   kMaxDevices, false),
                             0, kMaxDevices);
    QList<Device> rows;
    QHash<QString, int> rowOfKey;
    for (int i = 0; i < n; ++i) {
        const QString label = labelAt(labels, i);
        if (label.isEmpty() || isVirtualAudioDriver(label))
            continue;
        const bool direct = asio[i] != 0 || isDirectHardware(label);
        const QString clean = cleanDeviceName(withoutCardAddress(label));
        // The raw label is checked along with the clean name because cleaning can drop the telling
        // word: "Speakers (HD Audio)" is cleaned to "Speakers", and only the raw text still shows
        // that it is the computer's own output.
        const int kind = classifyAudioName(clean + QLatin1Char(' ') + label);
        const QString key = kind == Computer ? QStringLiteral("~computer") : deviceFamilyKey(clean);
        const auto found = rowOfKey.constFind(key);
        if (found == rowOfKey.cend()) {
            Device d;
            d.name = clean;
            d.kind = kind;
            d.audioDevice = indices[i];
            d.hasAsio = direct;
            rowOfKey.insert(key, int(rows.size()));
            rows.append(d);
        } else if (direct) {
            Device& d = rows[*found];
            d.audioDevice = indices[i];
            d.name = clean;
            d.hasAsio = true;
        }
    }
    for (Device& d : rows)
        d.inUse = !outputKey.isEmpty() && outputKey == deviceFamilyKey(d.name);
    // An interface stays if it has a direct driver entry or is the current output. Computer and
    // headphone rows are dropped here.
    rows.removeIf([](const Device& d) { return d.kind != AudioInterface || (!d.hasAsio && !d.inUse); });
    for (Device& d : rows) {
        d.description = describeKind(AudioInterface);
        d.inputs = interfaceInputs(d);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Device& a, const Device& b) { return a.inUse && !b.inUse; });
    return rows;
}

QList<Device> usbMicrophones()
{
    std::vector<int> indices(kMaxDevices);
    std::vector<char> labels(std::size_t(kMaxDevices) * kLabelBytes, 0);
    const int n = std::clamp(
        audiodev::listCaptureDevices(indices.data(), labels.data(), kLabelBytes, nullptr, nullptr, kMaxDevices), 0,
        kMaxDevices);
    QList<Device> rows;
    QStringList listed;
    for (int i = 0; i < n; ++i) {
        const QString label = labelAt(labels, i);
        const MicModel* mic = findUsbMic(label);
        // One row per catalogue model, so a microphone listed several times appears once, with the
        // index of its first entry. Two units of the same model share that row as well.
        if (!mic || listed.contains(QLatin1String(mic->key)))
            continue;
        listed << QLatin1String(mic->key);
        Device d;
        d.name = cleanDeviceName(withoutCardAddress(label));
        d.kind = Microphone;
        d.modelKey = QLatin1String(mic->key);
        d.description = QStringLiteral("USB microphone");
        d.audioDevice = indices[i];
        rows.append(d);
    }
    return rows;
}

QList<Device> midiDevices(int ports)
{
    QList<Device> rows;
    QHash<QString, int> rowOfName;
    for (int j = 0; j < ports; ++j) {
        char text[64] = {};
        if (!midiio::inputPortName(j, text, sizeof text))
            continue;
        const QString name = QString::fromUtf8(text, int(qstrnlen(text, sizeof text)));
        auto found = rowOfName.constFind(name);
        if (found == rowOfName.cend()) {
            Device d;
            d.name = name;
            d.kind = classifyMidiName(name, midiio::inputPortController(j));
            d.description = describeKind(d.kind);
            found = rowOfName.insert(name, int(rows.size()));
            rows.append(d);
        }
        QList<int>& portsOfRow = rows[*found].midiPorts;
        // Ports not flagged as duplicates go to the front, so midiPorts starts with such a port if
        // the row has one. When port 0 is flagged and port 3 is not, the list is {3, 0}.
        if (midiio::isDuplicatePortName(j))
            portsOfRow.append(j);
        else
            portsOfRow.prepend(j);
    }
    return rows;
}

// An entry is split at its bars into "s" or "m", a model key, a name and, for a microphone, a
// type. A catalogue match supplies the name and otherwise the entry's own is used. An entry left
// without a name is dropped, which is what happens to a pretend one whose key is unknown.
QList<Device> gearDevices(const QStringList& pretendGear)
{
    QStringList gear = app::openNativeSettings()->value(QStringLiteral("hardware/gear")).toStringList();
    const int stored = int(gear.size());
    gear += pretendGear;
    QList<Device> rows;
    for (int j = 0; j < gear.size(); ++j) {
        const QStringList parts = gear[j].split(QLatin1Char('|'));
        if (parts.size() < 3)
            continue;
        Device d;
        d.addedByUser = true;
        // Stored entries keep their position in the settings list, and skipped ones still count,
        // so the index points at the right entry. Pretend entries come after them and get -1.
        d.gearIndex = j < stored ? j : -1;
        d.modelKey = parts[1];
        if (parts[0] == QLatin1String("s")) {
            d.kind = Speakers;
            const SpeakerModel* s = findSpeaker(parts[1]);
            d.name = s ? QStringLiteral("%1 %2").arg(QLatin1String(s->maker), QLatin1String(s->model)) : parts[2];
        } else if (parts[0] == QLatin1String("m")) {
            d.kind = Microphone;
            if (const MicModel* m = findMic(parts[1])) {
                d.name = QStringLiteral("%1 %2").arg(QLatin1String(m->maker), QLatin1String(m->model));
            } else {
                d.name = parts[2];
                d.micType = parts.value(3).toInt();
            }
        } else {
            continue;
        }
        if (!d.name.isEmpty())
            rows.append(d);
    }
    return rows;
}

} // namespace

// "Line (2- Studio Box) (WASAPI)" first loses its last bracket, is then reduced to the text inside
// the remaining one, "2- Studio Box", and finally loses the number prefix, giving "Studio Box".
// With a single bracket the text before it is kept: "Studio Box (WASAPI)" also gives "Studio Box".
QString cleanDeviceName(const QString& text)
{
    QString name = text.trimmed();
    if (name.endsWith(QLatin1Char(')'))) {
        int depth = 0;
        // Walks back counting brackets, so the whole last group is removed even when others are
        // nested in it. Stopping at index 1 keeps a name that consists of one bracket from
        // becoming empty.
        for (int i = int(name.size()) - 1; i >= 1; --i) {
            if (name[i] == QLatin1Char(')'))
                ++depth;
            else if (name[i] == QLatin1Char('(') && --depth == 0) {
                name = name.left(i).trimmed();
                break;
            }
        }
    }
    // An opening bracket that is never closed, as in a cut-off label, ends the name there: "Line
    // (Studio Bo" gives "Line".
    const int open = int(name.indexOf(QLatin1Char('(')));
    if (name.endsWith(QLatin1Char(')')) && open >= 1)
        name = name.mid(open + 1, name.size() - open - 2).trimmed();
    else if (open >= 0 && !name.contains(QLatin1Char(')')))
        name = name.left(open).trimmed();
    if (name.endsWith(QLatin1String(" ASIO"), Qt::CaseInsensitive))
        name.chop(5);
    if (name.startsWith(QLatin1String("ASIO "), Qt::CaseInsensitive))
        name.remove(0, 5);
    static const QRegularExpression index(QStringLiteral("^\\d+-\\s*"));
    name.remove(index);
    return name.trimmed();
}

// Takes the first word of three or more letters or digits that is not on the stop list: "USB
// Studio Box 4" gives "studio". Names that yield the same word share a row in audioInterfaces. If
// no word qualifies, the whole lower-cased name is the key, so "USB Audio" gives "usb audio".
QString deviceFamilyKey(const QString& name)
{
    static const QRegularExpression separators(QStringLiteral("[^a-z0-9]+"));
    static const QStringList stop {QStringLiteral("usb"),      QStringLiteral("audio"),      QStringLiteral("the"),
                                   QStringLiteral("speakers"), QStringLiteral("headphones"), QStringLiteral("digital"),
                                   QStringLiteral("output")};
    const QString lower = name.toLower();
    for (const QString& piece : lower.split(separators, Qt::SkipEmptyParts))
        if (piece.size() >= 3 && !stop.contains(piece))
            return piece;
    return lower;
}

// Headphones are tested first, so "Headphones (HD Audio)" is not taken for the computer's output.
// A name that matches neither list counts as an interface, and audioInterfaces then drops it if it
// is neither direct nor in use.
int classifyAudioName(const QString& name)
{
    const QString lower = name.toLower();
    if (containsAny(lower, {"headphone", "headset", "airpods", "buds", "wh-1000", "bose", "beats"}))
        return Headphones;
    if (containsAny(lower, {"realtek", "high definition audio", "hd audio", "s/pdif", "spdif", "built-in", "macbook",
                            "conexant", "intel", "nvidia", "amd high", "display audio", "hdmi", "displayport"}))
        return Computer;
    return AudioInterface;
}

bool isVirtualAudioDriver(const QString& name)
{
    return containsAny(name.toLower(),
                       {"asio4all", "fl studio asio", "generic low latency", "asio2wasapi", "voicemeeter", "vb-audio",
                        "cable input", "cable output", "built-in asio", "asio link", "sound mapper", "primary sound",
                        "steam streaming", "virtual", "oculus", "vad wave", "nvidia broadcast", "krisp", "discord",
                        "zoom audio", "teams audio"});
}

QList<Device> describeAudioDevice()
{
    QList<Device> out = audioInterfaces();
    out += usbMicrophones();
    const int ports = midiio::inputPortCount();

    QStringList pretendGear;
    int front = 0;
    for (QString piece : qEnvironmentVariable("MORVELLAN_HW_PRETEND").split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        piece = piece.trimmed();
        if (piece.isEmpty())
            continue;
        if (piece.startsWith(QLatin1String("speakers:"))) {
            // The trailing bar adds an empty name field, since gearDevices skips entries with
            // fewer than three fields.
            pretendGear << QStringLiteral("s|") + piece.mid(9) + QLatin1Char('|');
            continue;
        }
        if (piece.startsWith(QLatin1String("mic:"))) {
            pretendGear << QStringLiteral("m|") + piece.mid(4) + QStringLiteral("||");
            continue;
        }
        Device d;
        if (piece.startsWith(QLatin1String("audio:"))) {
            d = pretendInterface(piece.mid(6));
        } else {
            d.name = piece;
            d.kind = classifyMidiName(piece, 0);
            d.description = describeKind(d.kind);
            d.midiPorts = {-1};
        }
        // front advances with each insert, so pretend devices stand ahead of the real ones in the
        // order they were written.
        out.insert(front++, d);
    }

    out += midiDevices(ports);
    out += gearDevices(pretendGear);
    return out;
}

} // namespace hwpage
