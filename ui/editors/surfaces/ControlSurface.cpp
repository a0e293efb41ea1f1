// The surfaces: recognising ports, the devices and their bindings.
#include "ui/editors/surfaces/ControlSurface.h"

#include "app/core/SettingsStore.h"
#include "engine/devices/MidiIo.h"
#include "ui/kit/BigKnob.h"
#include "ui/settings/HardwareNames.h"

#include <QElapsedTimer>
#include <QSettings>

#include <algorithm>

namespace {

// Finds the MIDI inputs that belong to fader surfaces, pairs each with an output and builds a
// Device that knows which message stands for which control. detectModel does the pairing; the
// Device constructor loads the user's bindings, and the binding methods answer from those or from
// built-in defaults. Port access goes through ports(), so an installed SurfacePorts takes the
// place of the midiio adapter below. needsDetection compares stored generations with current ones,
// and detectModel stores them anew once the devices are rebuilt.
class MidiIoPorts final : public SurfacePorts
{
public:
    int inputPortCount() override { return midiio::inputPortCount(); }
    QString inputPortRawName(int index) override
    {
        char name[128] {};
        return midiio::inputPortRawName(index, name, sizeof name) ? QString::fromUtf8(name) : QString();
    }
    int outputPortCount() override { return midiio::outputPortCount(); }
    QString outputPortName(int index) override
    {
        char name[64] {};
        return midiio::outputPortName(index, name, sizeof name) ? QString::fromUtf8(name) : QString();
    }
    bool isOutputPortOpen(int index) override { return midiio::isOutputPortOpen(index); }
    bool openOutputPort(int index) override { return midiio::openOutputPort(index); }
    // Output ports open on first use.
    void ensureOutputOpen() override {}
    void sendShortMessage(int port, int status, int data1, int data2) override
    {
        midiio::sendShortMessage(port, status, data1, data2);
    }
    void markSurfacePort(int port, bool on) override { midiio::setPortExcludedFromPads(port, on); }
    std::uint32_t inputOpenGeneration() override { return midiio::inputOpenGeneration(); }
    bool isInputRunning() override { return midiio::isInputRunning(); }
};

// Borrowed, not owned: an installed object has to live until it is replaced or reset. Null selects
// the midiio adapter.
SurfacePorts* gPorts = nullptr;
ControlSurface::Clock gClock;

// The timer starts at 0 here, and copies of the returned function share it. Devices built at
// different moments therefore have different zero points, so their times can't be compared with
// each other.
ControlSurface::Clock steadyClock()
{
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return [timer] { return std::int64_t(timer->elapsed()); };
}

ControlSurface::Binding note(int number)
{
    return {0x90, number, -1};
}

// Reads base 10 with surrounding blanks allowed: "144" passes, "0x90" and an empty field fail. A
// failure leaves 0 in out, so callers have to test the result rather than the number.
bool isWhole(const QString& field, int& out)
{
    bool ok = false;
    out = field.trimmed().toInt(&ok, 10);
    return ok;
}

// Sends note-on with velocity 0 for the LEDs remembered as lit. The memory is cleared even when
// the output is closed, so the next syncFeedback that reaches the device sends its LED states
// again.
void darkenLeds(ControlSurface::Device& d, SurfacePorts& ports)
{
    if (d.outputPort >= 0 && ports.isOutputPortOpen(d.outputPort))
        for (auto it = d.ledState.cbegin(); it != d.ledState.cend(); ++it)
            if (it.value())
                ports.sendShortMessage(d.outputPort, 0x90, it.key(), 0);
    d.ledState.clear();
}

} // namespace

SurfacePorts& ControlSurface::ports()
{
    static MidiIoPorts midi;
    return gPorts ? *gPorts : midi;
}

void ControlSurface::paintKnob(QPainter& painter, const QRectF& rect, double position, const QColor& body,
                               const QColor& sweep, const QColor& pointer, bool hot, double halfRangeDegrees)
{
    paintSmallKnob(painter, rect, position, body, sweep, pointer, hot, halfRangeDegrees);
}

// Devices already built keep the port numbers they were given, so detectModel has to run before
// they match the new ports.
void ControlSurface::setPorts(SurfacePorts* ports)
{
    gPorts = ports;
}

void ControlSurface::setClock(Clock clock)
{
    gClock = std::move(clock);
}

ControlSurface& ControlSurface::instance()
{
    static ControlSurface surfaces;
    return surfaces;
}

// The listed names are tested first because they settle the matter alone. A name with "faderport"
// then needs an 8 or 16 in it to count as eight strips: "FaderPort" gives 1, "FaderPort 8" and
// "FaderPort 16" give 8. Names that match nothing here also give 8.
int surfaceKindForName(const QString& portName)
{
    const QString lower = portName.toLower();
    for (const char* single : {"fp2", "x-touch one", "xtouch one", "platform m", "uf1", "console 1"})
        if (lower.contains(QLatin1String(single)))
            return 1;
    if (!lower.contains(QLatin1String("faderport")))
        return 8;
    return lower.contains(QLatin1Char('8')) || lower.contains(QLatin1String("16")) ? 8 : 1;
}

bool controlSurfaceEnabled(const QString& portName)
{
    return app::openNativeSettings()
        ->value(QStringLiteral("hardware/surface/") + hwpage::settingsKeyPart(portName), true)
        .toBool();
}

// A step in either counter changes the sum. needsDetection only asks whether it differs from the
// stored value, so unsigned wrap-around does no harm.
std::uint32_t surfaceSettingsGeneration()
{
    return std::uint32_t(controllerMapRevision) + std::uint32_t(surfaceGeneration);
}

// Destroys and recreates the Device objects, so pointers to them, their bank and their shift state
// don't survive a call.
void ControlSurface::detectModel()
{
    SurfacePorts& p = ports();
    // Has to come before devices.clear(), because the memory of which LEDs are lit lives in the
    // devices.
    for (const auto& d : devices)
        darkenLeds(*d, p);
    // Port indices may stand for other hardware after a change, so old marks are dropped before
    // the recognised inputs are marked again.
    for (int i = 0; i < 32; ++i)
        p.markSurfacePort(i, false);
    devices.clear();
    bool outputReady = false;
    const int inputs = p.inputPortCount();
    for (int i = 0; i < inputs; ++i) {
        const QString name = p.inputPortRawName(i);
        if (!hwpage::isControlSurfaceName(name) || !controlSurfaceEnabled(name))
            continue;
        // Outputs are requested once, and only if an enabled surface was found.
        if (!outputReady) {
            p.ensureOutputOpen();
            outputReady = true;
        }
        int output = -1;
        const int outputs = p.outputPortCount();
        QStringList names;
        for (int o = 0; o < outputs; ++o)
            names.append(p.outputPortName(o));
        // A full match on the name, ignoring case, wins over the looser search below, whatever the
        // port order.
        for (int o = 0; o < outputs && output < 0; ++o)
            if (names[o].compare(name, Qt::CaseInsensitive) == 0)
                output = o;
        // Input and output names of one unit can differ by a prefix or suffix, so either may
        // contain the other. Empty names are excluded because every string contains the empty one.
        // With no match output stays -1: the device still takes input but gets no feedback through
        // the ports.
        for (int o = 0; o < outputs && output < 0; ++o)
            if (!names[o].isEmpty() && !name.isEmpty()
                && (names[o].contains(name, Qt::CaseInsensitive) || name.contains(names[o], Qt::CaseInsensitive)))
                output = o;
        devices.push_back(std::make_unique<Device>(name, i, output));
        p.markSurfacePort(i, true);
    }
    portGeneration = std::int32_t(p.inputOpenGeneration());
    settingsGeneration = surfaceSettingsGeneration();
}

// While input is running the answer is false, but the stored generations stay as they are, so the
// change is still seen by a later call.
bool ControlSurface::needsDetection()
{
    SurfacePorts& p = ports();
    const bool moved = portGeneration != std::int32_t(p.inputOpenGeneration())
                       || settingsGeneration != surfaceSettingsGeneration();
    return moved && !p.isInputRunning();
}

// The devices stay in place, so a later syncFeedback lights their LEDs again.
void ControlSurface::lightsOff()
{
    for (const auto& d : devices)
        darkenLeds(*d, ports());
}

ControlSurface::Device::Device(const QString& name_, int inputPort_, int outputPort_)
    : name(name_), inputPort(inputPort_), outputPort(outputPort_), stripCount(surfaceKindForName(name_))
{
    loadMap();
    // -1 makes the first syncFeedback send the fader position. -2 differs from any result of
    // trackForStrip for a missing track, which is -1, so even an empty strip counts as changed the
    // first time.
    lastFaderValue.assign(std::size_t(stripCount), -1);
    lastTrack.assign(std::size_t(stripCount), -2);
    clock = gClock ? gClock : steadyClock();
}

// An entry is a role, a tab and three decimal numbers for status, number and channel. "Solo 3",
// tab, "144,10,-1" binds the third strip's solo to note 10 (144 is 0x90) on any channel. If a role
// occurs twice, the later entry replaces the earlier one.
void ControlSurface::Device::loadMap()
{
    userBindings.clear();
    const QStringList entries = app::openNativeSettings()
                                    ->value(QStringLiteral("hardware/map/") + hwpage::settingsKeyPart(name))
                                    .toStringList();
    for (const QString& entry : entries) {
        const qsizetype tab = entry.indexOf(QLatin1Char('\t'));
        // Skips entries without a tab as well as those with an empty role.
        if (tab <= 0)
            continue;
        const QStringList fields = entry.mid(tab + 1).split(QLatin1Char(','));
        if (fields.size() != 3)
            continue;
        // Only a whole, well-formed binding is live; anything else leaves the role
        // unbound, so a damaged entry never turns into note 0 of channel any.
        Binding b;
        int status = 0, number = 0, channel = 0;
        if (isWhole(fields[0], status) && isWhole(fields[1], number) && isWhole(fields[2], channel)
            && (status == 0x90 || status == 0xB0 || status == 0xE0) && number >= 0 && number <= 127
            && channel >= -1 && channel <= 15)
            b = {status, number, channel};
        userBindings.insert(entry.left(tab), b);
    }
}

// Order in names is priority. A stored binding with status -1, as loadMap leaves for a damaged
// entry, is passed over, so the next name or the fallback applies.
ControlSurface::Binding ControlSurface::Device::mappedControl(const QStringList& names, const Binding& fallback) const
{
    for (const QString& n : names) {
        const auto it = userBindings.constFind(n);
        if (it != userBindings.cend() && it->status >= 0)
            return *it;
    }
    return fallback;
}

// Strips count from 0 in code and from 1 in role names. A single-strip unit accepts the bare role
// first and then the numbered one, "Fader" before "Fader 1".
ControlSurface::Binding ControlSurface::Device::stripBinding(const QString& role, int strip,
                                                             const Binding& fallback) const
{
    if (stripCount == 1)
        return mappedControl({role, role + QStringLiteral(" 1")}, fallback);
    return mappedControl({role + QStringLiteral(" %1").arg(strip + 1)}, fallback);
}

ControlSurface::Binding ControlSurface::Device::buttonBinding(int kind) const
{
    struct Row { const char* first; const char* second; int note; };
    // Indexed by ButtonKind, so the rows must keep the order of that enum: Play is 3 and finds
    // note 94. The second name is an alternative role, tried after the first.
    static constexpr Row rows[] = {
        {"Rewind", nullptr, 91},      {"Forward", nullptr, 92},         {"Stop", nullptr, 93},
        {"Play", nullptr, 94},        {"Record", nullptr, 95},          {"Loop", nullptr, 86},
        {"Click", nullptr, 89},       {"Marker", nullptr, 84},          {"Bank left", nullptr, 46},
        {"Bank right", nullptr, 47},  {"Prev", "Channel left", 48},     {"Next", "Channel right", 49},
        {"Shift", nullptr, 70},       {"Undo", nullptr, 81},            {"Save", nullptr, 80},
    };
    // The unbound result has status -1, which setLed and handleInput both skip.
    if (kind < 0 || kind >= int(std::size(rows)))
        return {};
    QStringList names {QString::fromLatin1(rows[kind].first)};
    if (rows[kind].second)
        names.append(QString::fromLatin1(rows[kind].second));
    return mappedControl(names, note(rows[kind].note));
}

// Pitch bend carries no control number, so the channel tells the faders apart: strip 2 listens on
// channel 2, counted from 0.
ControlSurface::Binding ControlSurface::Device::faderBinding(int strip) const
{
    return stripBinding(QStringLiteral("Fader"), strip, {0xE0, strip, strip});
}

ControlSurface::Binding ControlSurface::Device::touchBinding(int strip) const
{
    return stripBinding(QStringLiteral("Fader touch"), strip, note(104 + strip));
}

ControlSurface::Binding ControlSurface::Device::encoderBinding(int strip) const
{
    return stripBinding(stripCount == 1 ? QStringLiteral("Encoder") : QStringLiteral("Knob"), strip,
                        {0xB0, 16 + strip, -1});
}

ControlSurface::Binding ControlSurface::Device::soloBinding(int strip) const
{
    return stripBinding(QStringLiteral("Solo"), strip, note(8 + strip));
}

ControlSurface::Binding ControlSurface::Device::muteBinding(int strip) const
{
    return stripBinding(QStringLiteral("Mute"), strip, note(16 + strip));
}

ControlSurface::Binding ControlSurface::Device::armBinding(int strip) const
{
    return stripBinding(stripCount == 1 ? QStringLiteral("Arm") : QStringLiteral("Record arm"), strip, note(strip));
}

ControlSurface::Binding ControlSurface::Device::selectBinding(int strip) const
{
    return stripBinding(QStringLiteral("Select"), strip, note(24 + strip));
}

// A single-strip unit follows the selected track and falls back to the first one. On larger units
// bank is the list index of the leftmost strip: bank 8 and strip 2 show tracks[10], or -1 if the
// list has only 10 entries.
std::int32_t ControlSurface::Device::trackForStrip(int strip, const Actions& actions) const
{
    const QList<std::int32_t> tracks = actions.tracks ? actions.tracks() : QList<std::int32_t>();
    if (stripCount == 1) {
        if (actions.selectedTrack)
            if (const std::int32_t selected = actions.selectedTrack(); selected >= 0)
                return selected;
        return tracks.isEmpty() ? -1 : tracks.first();
    }
    const qsizetype index = qsizetype(bank) + strip;
    return index >= 0 && index < tracks.size() ? tracks[index] : -1;
}
