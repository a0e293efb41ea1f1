// Control surfaces over a fake port layer that records every byte sent, a
// toy mixer behind the actions and a clock the test moves: which ports become
// surfaces, how bindings resolve, and the bytes in and out as tables.
#include "ui/editors/surfaces/ControlSurface.h"

#include "app/core/SettingsStore.h"
#include "ui/settings/HardwareNames.h"

#include <QSettings>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>

namespace {

using Bytes = std::array<int, 3>;

struct FakePorts final : SurfacePorts
{
    QStringList inputs, outputs;
    std::map<int, bool> open;
    std::vector<std::pair<int, Bytes>> sent; // port and bytes
    std::map<int, bool> marks;
    std::uint32_t generation = 1;
    bool running = false;
    int ensured = 0;

    int inputPortCount() override { return int(inputs.size()); }
    QString inputPortRawName(int i) override { return inputs.value(i); }
    int outputPortCount() override { return int(outputs.size()); }
    QString outputPortName(int i) override { return outputs.value(i); }
    bool isOutputPortOpen(int i) override { return open[i]; }
    bool openOutputPort(int i) override { return i >= 0 && i < outputs.size() && (open[i] = true); }
    void ensureOutputOpen() override { ++ensured; }
    void sendShortMessage(int port, int s, int d1, int d2) override { sent.push_back({port, {s, d1, d2}}); }
    void markSurfacePort(int port, bool on) override { marks[port] = on; }
    std::uint32_t inputOpenGeneration() override { return generation; }
    bool isInputRunning() override { return running; }

    std::vector<Bytes> bytes()
    {
        std::vector<Bytes> out;
        for (const auto& s : sent)
            out.push_back(s.second);
        sent.clear();
        return out;
    }
};

// A toy mixer of five tracks, 10 to 14.
struct Mixer
{
    QList<std::int32_t> trackList {10, 11, 12, 13, 14};
    std::map<std::int32_t, float> gain, pan;
    std::map<std::int32_t, bool> solo, mute, arm;
    std::int32_t selected = -1;
    bool playing = false;
    double position = 10.0;
    QStringList triggered;

    ControlSurface::Actions actions()
    {
        ControlSurface::Actions a;
        a.tracks = [this] { return trackList; };
        a.selectedTrack = [this] { return selected; };
        a.selectTrack = [this](std::int32_t t) { selected = t; };
        a.gainOf = [this](std::int32_t t) { return gain.count(t) ? gain[t] : 1.0f; };
        a.setGain = [this](std::int32_t t, float g) { gain[t] = g; };
        a.panOf = [this](std::int32_t t) { return pan[t]; };
        a.setPan = [this](std::int32_t t, float p) { pan[t] = p; };
        a.isMuted = [this](std::int32_t t) { return mute[t]; };
        a.isSoloed = [this](std::int32_t t) { return solo[t]; };
        a.isArmed = [this](std::int32_t t) { return arm[t]; };
        a.toggleMute = [this](std::int32_t t) { mute[t] = !mute[t]; };
        a.toggleSolo = [this](std::int32_t t) { solo[t] = !solo[t]; };
        a.toggleArm = [this](std::int32_t t) { arm[t] = !arm[t]; };
        a.isPlaying = [this] { return playing; };
        a.triggerAction = [this](const QString& id) { triggered.append(id); };
        a.position = [this] { return position; };
        a.seek = [this](double s) { position = s; };
        a.seekStep = [] { return 1.0; };
        return a;
    }
};

class Surfaces : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ControlSurface::setPorts(&ports);
        ControlSurface::setClock([this] { return now; });
        app::openNativeSettings()->clear();
    }
    void TearDown() override
    {
        ControlSurface::instance().devices.clear();
        ControlSurface::setPorts(nullptr);
        ControlSurface::setClock({});
    }

    ControlSurface::Device& only(const char* input, const char* output = nullptr)
    {
        ports.inputs = {QString::fromLatin1(input)};
        ports.outputs = {QString::fromLatin1(output ? output : input)};
        ControlSurface::instance().detectModel();
        EXPECT_EQ(ControlSurface::instance().devices.size(), 1u);
        return *ControlSurface::instance().devices.front();
    }

    void mapEntries(const QString& device, const QStringList& entries)
    {
        app::openNativeSettings()->setValue(QStringLiteral("hardware/map/") + hwpage::settingsKeyPart(device), entries);
    }

    FakePorts ports;
    Mixer mixer;
    std::int64_t now = 0;
};

} // namespace

TEST_F(Surfaces, portNamesDecideWhatIsASurfaceAndHowManyStripsItHas)
{
    struct Row { const char* name; bool surface; int strips; };
    const Row rows[] = {
        {"X-Touch Mini", false, 8},     {"XTOUCH MINI MIDI 1", false, 8}, {"X-Touch", true, 8},
        {"X-Touch Compact", true, 8},   {"X-Touch One", true, 1},         {"FP2", true, 1},
        {"PreSonus FaderPort", true, 1}, {"FaderPort 8", true, 8},        {"FaderPort 16", true, 8},
        {"FP8", true, 8},               {"FP16", true, 8},                {"Mackie Control", true, 8},
        {"Platform M+", true, 1},       {"Softube Console 1", true, 1},   {"Launchkey 49", false, 8},
    };
    for (const Row& r : rows) {
        ports.inputs = {QString::fromLatin1(r.name)};
        ports.outputs = {};
        ControlSurface::instance().detectModel();
        const auto& devices = ControlSurface::instance().devices;
        ASSERT_EQ(devices.size(), r.surface ? 1u : 0u) << r.name;
        EXPECT_EQ(ports.marks[0], r.surface) << r.name;
        EXPECT_EQ(surfaceKindForName(QString::fromLatin1(r.name)), r.strips) << r.name;
        if (r.surface) {
            EXPECT_EQ(devices.front()->outputPort, -1);
            EXPECT_EQ(devices.front()->stripCount, r.strips) << r.name;
        }
    }
}

TEST_F(Surfaces, detectionMatchesOutputsSkipsSwitchedOffUnitsAndStoresTheGenerations)
{
    ports.inputs = {QStringLiteral("Keys"), QStringLiteral("MCU Pro"), QStringLiteral("X-Touch:X-Touch MIDI 1 20:0"),
                    QStringLiteral("FaderPort 8")};
    ports.outputs = {QStringLiteral("MCU Pro Port 2"), QStringLiteral("mcu pro"), QStringLiteral("X-Touch"),
                     QStringLiteral("Synth")};
    // Switched off under the name without its ALSA address: a re-plugged unit keeps the switch.
    app::openNativeSettings()->setValue(QStringLiteral("hardware/surface/FaderPort 8"), false);
    ControlSurface& s = ControlSurface::instance();
    ports.generation = 7;
    s.detectModel();
    ASSERT_EQ(s.devices.size(), 2u);
    EXPECT_EQ(s.devices[0]->name, "MCU Pro");
    EXPECT_EQ(s.devices[0]->inputPort, 1);
    EXPECT_EQ(s.devices[0]->outputPort, 1); // equal ignoring case wins over containment
    EXPECT_EQ(s.devices[1]->outputPort, 2); // the output's name is inside the input's
    EXPECT_TRUE(ports.marks[1] && ports.marks[2] && !ports.marks[0] && !ports.marks[3]);
    EXPECT_EQ(ports.marks.size(), 32u); // every mark cleared first
    EXPECT_EQ(ports.ensured, 1);
    EXPECT_FALSE(s.needsDetection());
    ports.generation = 8;
    EXPECT_TRUE(s.needsDetection());
    ports.running = true; // inputs being opened again: wait
    EXPECT_FALSE(s.needsDetection());
    ports.running = false;
    ++controllerMapRevision;
    s.detectModel();
    EXPECT_FALSE(s.needsDetection());
    EXPECT_EQ(hwpage::settingsKeyPart(QStringLiteral("X-Touch:X-Touch MIDI 1 20:0")), "X-Touch:X-Touch MIDI 1");

    // Lit LEDs go dark before the devices are rebuilt, straight to the port.
    ports.open[1] = true;
    s.devices[0]->setLed({0x90, 94, -1}, true);
    ports.bytes();
    s.detectModel();
    EXPECT_EQ(ports.bytes(), (std::vector<Bytes> {{0x90, 94, 0}}));
    s.devices[0]->setLed({0x90, 8, -1}, true);
    ports.bytes();
    s.lightsOff();
    EXPECT_EQ(ports.bytes(), (std::vector<Bytes> {{0x90, 8, 0}}));
    s.lightsOff();
    EXPECT_TRUE(ports.bytes().empty());
}

TEST_F(Surfaces, bindingsComeFromTheMapOrTheMackieDefaults)
{
    mapEntries(QStringLiteral("X-Touch"), {
        QStringLiteral("Play\t144,-1,-1"),      // unbound: the default stays
        QStringLiteral("Record\tx,y,z"),        // damaged: unbound, never note 0
        QStringLiteral("Stop\t144,60"),         // two fields: ignored
        QStringLiteral("Loop\t144,61,0,0"),     // four fields: ignored
        QStringLiteral("\tMarker\t144,62,0"),   // tab first: ignored
        QStringLiteral("Click\t128,63,0"),      // a note-off binding: unbound
        QStringLiteral("Undo\t144,200,0"),      // number out of range: unbound
        QStringLiteral("Save\t176,20,16"),      // channel out of range: unbound
        QStringLiteral("Channel left\t144,30,0"),
        QStringLiteral("Prev\t144,31,2"),       // Prev first
        QStringLiteral("Fader 3\t224,0,9"),
        QStringLiteral("Knob 1\t176,70,-1"),
        QStringLiteral("Shift\t144,71,0"),
        QStringLiteral("Shift\t144,72,0"),      // a later entry wins
    });
    ControlSurface::Device& d = only("X-Touch");
    using B = ControlSurface::Binding;
    struct Row { int kind; B binding; };
    const Row buttons[] = {
        {0, {0x90, 91, -1}}, {1, {0x90, 92, -1}}, {2, {0x90, 93, -1}}, {3, {0x90, 94, -1}}, {4, {0x90, 95, -1}},
        {5, {0x90, 86, -1}}, {6, {0x90, 89, -1}}, {7, {0x90, 84, -1}}, {8, {0x90, 46, -1}}, {9, {0x90, 47, -1}},
        {10, {0x90, 31, 2}}, {11, {0x90, 49, -1}}, {12, {0x90, 72, 0}}, {13, {0x90, 81, -1}}, {14, {0x90, 80, -1}},
        {15, {-1, -1, -1}},
    };
    for (const Row& r : buttons)
        EXPECT_EQ(d.buttonBinding(r.kind), r.binding) << r.kind;
    EXPECT_EQ(d.faderBinding(2), (B {0xE0, 0, 9}));
    EXPECT_EQ(d.faderBinding(1), (B {0xE0, 1, 1}));
    EXPECT_EQ(d.encoderBinding(0), (B {0xB0, 70, -1}));
    EXPECT_EQ(d.encoderBinding(3), (B {0xB0, 19, -1}));
    EXPECT_EQ(d.touchBinding(5), (B {0x90, 109, -1}));
    EXPECT_EQ(d.soloBinding(2), (B {0x90, 10, -1}));
    EXPECT_EQ(d.muteBinding(2), (B {0x90, 18, -1}));
    EXPECT_EQ(d.armBinding(0), (B {0x90, 0, -1}));
    EXPECT_EQ(d.selectBinding(7), (B {0x90, 31, -1}));

    // A damaged "Record" never answers note 0: strip 0's record-arm does.
    d.handleInput({0x90, 0, 0, 127}, mixer.actions());
    EXPECT_TRUE(mixer.arm[10]);
    EXPECT_TRUE(mixer.triggered.isEmpty());

    // A single-strip unit looks up the role alone, then "<role> 1".
    mapEntries(QStringLiteral("FaderPort"), {QStringLiteral("Fader 1\t224,0,4"), QStringLiteral("Arm\t144,5,-1")});
    ControlSurface::Device& one = only("FaderPort");
    EXPECT_EQ(one.faderBinding(0), (B {0xE0, 0, 4}));
    EXPECT_EQ(one.armBinding(0), (B {0x90, 5, -1}));
    EXPECT_EQ(one.encoderBinding(0), (B {0xB0, 16, -1}));
}

TEST_F(Surfaces, inputBytesMoveTheMixerAndTheTransport)
{
    ControlSurface::Device& d = only("X-Touch");
    const ControlSurface::Actions a = mixer.actions();
    struct Row { std::array<int, 4> message; std::int32_t track; float gain; };
    const Row faders[] = {
        {{0xE0, 0, 0x2E, 0x74}, 10, 1.0f},  // 14894: about 0 dB
        {{0xE0, 0, 0x00, 0x00}, 10, 0.0f},
        {{0xE0, 0, 0x7F, 0x7F}, 10, 1.9953f},
        {{0xE0, 0, 0x10, 0x00}, 10, 0.0f},  // 16 of 16383: inside the silent thousandth
        {{0xE0, 4, 0x2E, 0x74}, 14, 1.0f},  // strip 4 listens on channel 4
    };
    for (const Row& r : faders) {
        now += 10;
        d.handleInput({std::uint8_t(r.message[0]), std::uint8_t(r.message[1]), std::uint8_t(r.message[2]),
                       std::uint8_t(r.message[3])}, a);
        EXPECT_NEAR(mixer.gain[r.track], r.gain, 2e-3) << r.message[2];
        EXPECT_EQ(d.lastFaderMove, now);
    }
    d.handleInput({0xE0, 6, 0x2E, 0x74}, a); // strip 6 has no track: only remembered
    EXPECT_EQ(d.lastFaderValue[6], 14894);

    struct Pan { int data2; float from, to; };
    const Pan pans[] = {{0x41, 0.0f, -0.02f}, {0x05, 0.0f, 0.1f}, {0x05, 0.99f, 1.0f}, {0x7F, -0.5f, -1.0f}};
    for (const Pan& p : pans) {
        mixer.pan[11] = p.from;
        d.handleInput({0xB0, 9, 17, std::uint8_t(p.data2)}, a); // strip 1's V-pot, any channel
        EXPECT_NEAR(mixer.pan[11], p.to, 1e-6) << p.data2;
    }

    struct Note { int status, number, velocity; };
    const Note notes[] = {{0x90, 8, 127}, {0x80, 8, 0}, {0x90, 8, 0}, {0x90, 17, 1}, {0x90, 26, 127}, {0x90, 15, 127}};
    for (const Note& n : notes)
        d.handleInput({std::uint8_t(n.status), 0, std::uint8_t(n.number), std::uint8_t(n.velocity)}, a);
    EXPECT_TRUE(mixer.solo[10]);   // one press; its note-offs do nothing
    EXPECT_TRUE(mixer.mute[11]);
    EXPECT_EQ(mixer.selected, 12);
    EXPECT_FALSE(mixer.solo[17]);  // strip 7 has no track

    d.handleInput({0x90, 0, 104, 127}, a);
    EXPECT_TRUE(d.touched[0]);
    d.handleInput({0x80, 0, 104, 0}, a);
    EXPECT_FALSE(d.touched[0]);
    EXPECT_EQ(d.lastFaderValue[0], -1);

    // Buttons: play, Shift, rewind four times as far with Shift, undo becomes redo, banks.
    const std::array<int, 7> presses {94, 70, 91, 81, 70, 92, 47};
    for (int note : presses)
        d.handleInput({0x90, 0, std::uint8_t(note), 127}, a);
    EXPECT_EQ(mixer.triggered, (QStringList {"transport.play", "edit.redo"}));
    EXPECT_DOUBLE_EQ(mixer.position, 7.0); // 10 - 4 x 1 + 1
    EXPECT_FALSE(d.shift);
    EXPECT_EQ(d.bank, 4); // 8 along, held to the last track
    d.handleInput({0x90, 0, 48, 127}, a);
    EXPECT_EQ(d.bank, 3);
}

TEST_F(Surfaces, feedbackSendsOnlyWhatChanged)
{
    ControlSurface::Device& d = only("X-Touch");
    const ControlSurface::Actions a = mixer.actions();
    mixer.trackList = {10};
    d.syncFeedback(a);
    std::vector<Bytes> first = ports.bytes();
    // Strip 0: fader at 0 dB, dark LEDs sent once, the ring centred; strips without a track sit at the bottom.
    ASSERT_GE(first.size(), 5u);
    EXPECT_EQ(first[0], (Bytes {0xE0, 0x2E, 0x74}));
    EXPECT_EQ(first[1], (Bytes {0x90, 8, 0}));
    EXPECT_EQ(first[5], (Bytes {0xB0, 48, 6}));
    EXPECT_EQ(first[6], (Bytes {0xE1, 0, 0}));
    d.syncFeedback(a);
    EXPECT_TRUE(ports.bytes().empty());

    mixer.solo[10] = true;
    mixer.pan[10] = 1.0f;
    d.syncFeedback(a);
    EXPECT_EQ(ports.bytes(), (std::vector<Bytes> {{0x90, 0x08, 0x7F}, {0xB0, 48, 11}}));

    // The motor fader: only past 6 steps, and not within 120 ms of the user's own move.
    struct Step { std::int64_t at; float gain; bool userMove; bool sends; };
    const Step steps[] = {
        {1000, 1.0f, true, false},      // the user moved it
        {1050, 0.5f, false, false},     // 50 ms later: held
        {1121, 0.5f, false, true},      // past 120 ms
        {1200, 0.5003f, false, false},  // within 6 steps
        {1300, 0.25f, false, true},
    };
    for (const Step& s : steps) {
        now = s.at;
        if (s.userMove)
            d.handleInput({0xE0, 0, 0x2E, 0x74}, a);
        mixer.gain[10] = s.gain;
        d.syncFeedback(a);
        EXPECT_EQ(!ports.bytes().empty(), s.sends) << s.at;
    }
    // A touched fader stays where the hand holds it; letting go moves it once.
    d.handleInput({0x90, 0, 104, 127}, a);
    mixer.gain[10] = 1.0f;
    now += 500;
    d.syncFeedback(a);
    EXPECT_TRUE(ports.bytes().empty());
    d.handleInput({0x90, 0, 104, 0}, a);
    d.syncFeedback(a);
    EXPECT_EQ(ports.bytes(), (std::vector<Bytes> {{0xE0, 0x2E, 0x74}}));

    // Another track on the strip: its fader and every LED of the device again.
    mixer.trackList = {12, 10};
    d.syncFeedback(a);
    const std::vector<Bytes> moved = ports.bytes();
    EXPECT_EQ(moved.front(), (Bytes {0xE0, 0x2E, 0x74}));
    EXPECT_GT(moved.size(), 10u);

    // Transport LEDs, and a mapped fader channel.
    mixer.playing = true;
    d.syncFeedback(a);
    EXPECT_EQ(ports.bytes(), (std::vector<Bytes> {{0x90, 94, 127}}));
}

TEST_F(Surfaces, aSingleStripUnitFollowsTheSelectionWithoutSelectOrRing)
{
    ControlSurface::Device& d = only("FP2");
    const ControlSurface::Actions a = mixer.actions();
    EXPECT_EQ(d.trackForStrip(0, a), 10);
    mixer.selected = 13;
    EXPECT_EQ(d.trackForStrip(0, a), 13);
    d.syncFeedback(a);
    for (const Bytes& b : ports.bytes()) {
        EXPECT_NE(b[0], 0xB0);         // no ring
        EXPECT_NE(b[1], 24);           // no select LED
    }
    d.handleInput({0x90, 0, 24, 127}, a); // Select is not read
    EXPECT_EQ(mixer.selected, 13);
    d.handleInput({0x90, 0, 49, 127}, a); // Channel right moves the selection
    EXPECT_EQ(mixer.selected, 14);
    d.handleInput({0x90, 0, 46, 127}, a); // Bank left too, by one
    EXPECT_EQ(mixer.selected, 13);

    // The send hook takes the output instead of the port.
    std::vector<Bytes> hooked;
    d.sendHook = [&](int s, int d1, int d2) { hooked.push_back({s, d1, d2}); };
    mixer.solo[13] = true;
    d.syncFeedback(a);
    EXPECT_EQ(hooked, (std::vector<Bytes> {{0x90, 8, 127}}));
    EXPECT_TRUE(ports.bytes().empty());
    // Without a hook and without an output, nothing at all.
    d.sendHook = {};
    d.outputPort = -1;
    mixer.solo[13] = false;
    d.syncFeedback(a);
    EXPECT_TRUE(ports.bytes().empty());
}
