// The hardware page's names and learning: kinds by name, fader-controller
// buttons, key counts, USB microphones, note names, what a controller's
// messages teach, the per-device settings and the gear list.
#include "SettingsFixtures.h"

#include "ui/settings/HardwareNames.h"

using namespace settingstest;
using namespace hwpage;

namespace {

// Each test builds its own Device values and keeps no state in the fixture. What learning stores
// is read back by key through native().
class HardwareNames : public SettingsTest
{
protected:
    // Sets the name and the kind alone, so every other field keeps its Device default. The tests
    // count on those defaults: one fader strip, and 25 keys from note 48.
    static Device device(const QString& name, int kind)
    {
        Device d;
        d.name = name;
        d.kind = kind;
        return d;
    }
};

} // namespace

TEST_F(HardwareNames, FaderControllerLearnsFadersButtonsAndJog)
{
    Device d = device(QStringLiteral("FaderPort 8"), FaderController);
    // The arguments are the status without its channel, the channel counted from 0, and the two
    // data bytes. 224 is pitch bend, where the channel itself says which fader moved.
    EXPECT_FALSE(learnFromMessage(d, 224, 9, 0, 64)) << "channel 9 and above change nothing";
    EXPECT_EQ(d.faderStrips, 1);
    // Channel index 8 is the ninth fader, so the count jumps from 1 to 9 at once. Index 3 needs
    // just four strips, and the count does not shrink.
    EXPECT_TRUE(learnFromMessage(d, 224, 8, 0, 64));
    EXPECT_EQ(d.faderStrips, 9);
    EXPECT_FALSE(learnFromMessage(d, 224, 3, 0, 64));
    struct Note
    {
        int note, value;
        bool changes;
    };
    // The order matters, because one device takes the whole list. Note 94 at velocity 0 is a
    // let-go and adds nothing, at 127 it is new, and the second press is already known. Notes 16
    // and 108 add no button even when pressed.
    for (const Note& n : {Note {16, 127, false}, Note {108, 127, false}, Note {94, 0, false}, Note {94, 127, true},
                          Note {94, 127, false}, Note {57, 127, true}})
        EXPECT_EQ(learnFromMessage(d, 144, 0, n.note, n.value), n.changes) << n.note;
    // Buttons stay in the order they were first pressed, not sorted by note.
    EXPECT_EQ(d.buttonNotes, (QList<int> {94, 57}));
    // Controller 60 marks the jog wheel. A second turn reports no change because the flag is
    // already set.
    EXPECT_TRUE(learnFromMessage(d, 176, 0, 60, 1));
    EXPECT_TRUE(d.hasJogWheel);
    EXPECT_FALSE(learnFromMessage(d, 176, 0, 60, 1));
}

TEST_F(HardwareNames, KeyboardGrowsToTheNotesItPlays)
{
    struct Step
    {
        int note;
        int keys, lowest;
    };
    // Each inner list is played on one keyboard in order. 25 keys from 48 reach note 72, so 84
    // needs 37 keys (48 to 84) and 100 needs 88 keys (21 to 108). Note 10 lies below even those
    // and changes nothing. In the second run note 30 moves the 25 keys down to start at 24 without
    // adding more.
    const QList<QList<Step>> runs {
        {{60, 25, 48}, {84, 37, 48}, {100, 88, 21}, {10, 88, 21}},
        {{30, 25, 24}},
    };
    for (const auto& run : runs) {
        Device d = device(QStringLiteral("Some Keys"), Keyboard);
        for (const Step& s : run) {
            learnFromMessage(d, 144, 0, s.note, 100);
            EXPECT_EQ(d.keys, s.keys) << s.note;
            EXPECT_EQ(d.lowestNote, s.lowest) << s.note;
        }
    }
    // A keyboard of a known model keeps its layout.
    Device known = device(QStringLiteral("Some Keys"), Keyboard);
    // A product name that is not empty marks the model as known. Note 100 would otherwise grow the
    // keyboard to 88 keys, as in the first run above.
    known.productName = QStringLiteral("m");
    EXPECT_FALSE(learnFromMessage(known, 144, 0, 100, 100));
    EXPECT_EQ(known.keys, 25);
}

TEST_F(HardwareNames, KeyboardKnobsAndPads)
{
    Device d = device(QStringLiteral("Knobby"), Keyboard);
    EXPECT_FALSE(learnFromMessage(d, 176, 0, 1, 10)) << "modulation never counts";
    EXPECT_FALSE(learnFromMessage(d, 176, 0, 64, 127)) << "sustain never counts";
    // The first controller that counts gives four knobs. Controllers 7, 10 and 74 are three
    // different ones and still fit, and the six below bring the total to nine.
    EXPECT_TRUE(learnFromMessage(d, 176, 0, 7, 10));
    EXPECT_EQ(d.knobs, 4);
    learnFromMessage(d, 176, 0, 10, 10);
    learnFromMessage(d, 176, 0, 74, 10);
    EXPECT_EQ(d.knobs, 4);
    for (int cc : {20, 21, 22, 23, 24, 25})
        learnFromMessage(d, 176, 0, cc, 10);
    EXPECT_EQ(d.knobs, 16) << "nine controls";

    // Channel index 9 is MIDI channel 10, the usual drum channel, so the note adds pads instead of
    // stretching the keys. Note 38 then fits the eight pads already there.
    EXPECT_TRUE(learnFromMessage(d, 144, 9, 36, 100));
    EXPECT_EQ(d.pads, 8);
    EXPECT_FALSE(learnFromMessage(d, 144, 9, 38, 100));
}

TEST_F(HardwareNames, SeenMessagesAreStoredOnceAsHexAndReplayed)
{
    Device d = device(QStringLiteral("Desk/Left\\1"), MidiController);
    // The name holds a slash and a backslash on purpose. Qt settings split keys at "/", so a raw
    // name would put the entry in a nested group.
    EXPECT_TRUE(learnFromMessage(d, 176, 0, 7, 10));
    EXPECT_FALSE(learnFromMessage(d, 176, 5, 7, 11)) << "a known type on another channel is not new";
    // For pitch bend the channel takes the place of the number, since it tells the faders apart:
    // channel index 2 is stored as e002.
    EXPECT_TRUE(learnFromMessage(d, 224, 2, 0, 0));
    EXPECT_TRUE(learnFromMessage(d, 144, 0, 60, 100));
    EXPECT_EQ(settingsKeyPart(d.name), QStringLiteral("Desk_Left_1"));
    // An entry is the status and the number, two hex digits each: 176 and 7 give b007, and 144 and
    // 60 give 903c. The repeat on channel 5 left no second entry.
    EXPECT_EQ(native(QStringLiteral("hardware/seen/Desk_Left_1")).toStringList(),
              (QStringList {QStringLiteral("b007"), QStringLiteral("e002"), QStringLiteral("903c")}));

    Device keys = device(QStringLiteral("Replay Keys"), Keyboard);
    learnFromMessage(keys, 144, 0, 84, 100);
    learnFromMessage(keys, 176, 0, 7, 100);
    // A fresh Device of the same name knows nothing until the stored messages are replayed. Note
    // 84 gives 37 keys again and controller 7 gives four knobs.
    Device again = device(QStringLiteral("Replay Keys"), Keyboard);
    applyDeviceProfile(again);
    replaySeenMessages(again);
    EXPECT_EQ(again.keys, 37);
    EXPECT_EQ(again.knobs, 4);
    EXPECT_EQ(again.seenMessages, keys.seenMessages);
}

TEST_F(HardwareNames, MapsRoundTripAndStartOverForgets)
{
    Device d = device(QStringLiteral("Map Me"), FaderController);
    // A binding reads status, number, channel.
    d.bindings.insert(QStringLiteral("Fader 1"), {224, 0, 0});
    d.customControls.append({QStringLiteral("Knob 7"), {176, 7, 0}});
    const int revision = controllerMapRevision;
    // One save writes both the bindings and the custom controls, yet moves the revision counter by
    // one.
    saveDeviceBindings(d);
    EXPECT_EQ(controllerMapRevision, revision + 1);
    EXPECT_EQ(native(QStringLiteral("hardware/map/Map Me")).toStringList(), QStringList {QStringLiteral("Fader 1\t224,0,0")});
    EXPECT_EQ(native(QStringLiteral("hardware/custom/Map Me")).toStringList(), QStringList {QStringLiteral("Knob 7\t176,7,0")});

    // Damaged entries are mixed in with a good one. A line without a tab and a line with an empty
    // name are dropped, while "Odd", with two numbers instead of three, keeps its name and gets a
    // default binding.
    app::openNativeSettings()->setValue(QStringLiteral("hardware/custom/Map Me"),
                                        QStringList {QStringLiteral("Knob 7\t176,7,0"), QStringLiteral("no tab"),
                                                     QStringLiteral("\tfirst"), QStringLiteral("Odd\t1,2")});
    Device read = device(QStringLiteral("Map Me"), FaderController);
    applyDeviceProfile(read);
    EXPECT_EQ(read.bindings.value(QStringLiteral("Fader 1")), (ControlBinding {224, 0, 0}));
    ASSERT_EQ(read.customControls.size(), 2);
    EXPECT_EQ(read.customControls[0].binding, (ControlBinding {176, 7, 0}));
    EXPECT_EQ(read.customControls[1].name, QStringLiteral("Odd"));
    EXPECT_EQ(read.customControls[1].binding, ControlBinding {});

    read.customControls.clear();
    read.bindings.clear();
    // Saving empty lists removes both keys instead of storing empty values, which is why the
    // checks ask for isValid().
    saveDeviceBindings(read);
    EXPECT_FALSE(native(QStringLiteral("hardware/map/Map Me")).isValid());
    EXPECT_FALSE(native(QStringLiteral("hardware/custom/Map Me")).isValid());

    Device keys = device(QStringLiteral("Forget Keys"), Keyboard);
    app::openNativeSettings()->setValue(QStringLiteral("hardware/photo/Forget Keys"), QStringLiteral("/p.png"));
    // Note 100 grows the keyboard to 88 keys from 21, so the return to 25 keys from 48 shows that
    // forgetDevice() resets the Device too and not just the settings.
    learnFromMessage(keys, 144, 0, 100, 100);
    keys.customControls.append({QStringLiteral("Pad"), {144, 36, 9}});
    saveDeviceBindings(keys);
    forgetDevice(keys);
    EXPECT_EQ(keys.keys, 25);
    EXPECT_EQ(keys.lowestNote, 48);
    EXPECT_TRUE(keys.customControls.isEmpty());
    EXPECT_FALSE(native(QStringLiteral("hardware/seen/Forget Keys")).isValid());
    EXPECT_FALSE(native(QStringLiteral("hardware/custom/Forget Keys")).isValid());
    // The photo is the user's choice of picture, not something learned, and it outlives the reset.
    EXPECT_TRUE(native(QStringLiteral("hardware/photo/Forget Keys")).isValid());
}

TEST_F(HardwareNames, KindsByName)
{
    struct Case
    {
        QString name;
        int pads;
        int kind;
    };
    // "Mini" turns an X-Touch from a fader controller into a pad controller, in either case and
    // with or without the hyphen. "Drum Brain" shows the pad count deciding: 16 pads make it a
    // Keyboard, none a plain MidiController.
    const Case cases[] = {
        {QStringLiteral("PreSonus FaderPort"), 0, FaderController},
        {QStringLiteral("Behringer X-Touch"), 0, FaderController},
        {QStringLiteral("Behringer X-TOUCH MINI"), 0, PadController},
        {QStringLiteral("XTouch Mini"), 0, PadController},
        {QStringLiteral("Keystation 61 MK3"), 0, Keyboard},
        {QStringLiteral("Drum Brain"), 16, Keyboard},
        {QStringLiteral("Drum Brain"), 0, MidiController},
        {QStringLiteral("Launchpad X"), 0, PadController},
        {QStringLiteral("Nektar Impact LX25"), 0, Keyboard},
    };
    for (const Case& c : cases)
        EXPECT_EQ(classifyMidiName(c.name, c.pads), c.kind) << c.name.toStdString();
    EXPECT_FALSE(isControlSurfaceName(QStringLiteral("x-touch mini")));
    EXPECT_TRUE(isControlSurfaceName(QStringLiteral("x-touch")));
}

TEST_F(HardwareNames, ButtonNamesKeyCountsMicrophonesAndNotes)
{
    struct Button
    {
        int note;
        QString name;
    };
    // Notes 54 to 61 are F1 to F8, so 57 is F4. A note without a name of its own, such as 102,
    // falls back to "Button" and its number.
    for (const Button& b : {Button {57, QStringLiteral("F4")}, Button {54, QStringLiteral("F1")}, Button {61, QStringLiteral("F8")},
                            Button {46, QStringLiteral("Bank left")}, Button {95, QStringLiteral("Record")},
                            Button {101, QStringLiteral("Scrub")}, Button {102, QStringLiteral("Button 102")}})
        EXPECT_EQ(surfaceButtonName(b.note), b.name) << b.note;

    // Copies the first catalogue entry so that the fields not under test hold real values, then
    // replaces the three that decide the key count.
    auto profile = [](int padController, int fixedKeys, int defaultKeys) {
        ControllerProfile p = controllerProfiles()[0];
        p.padController = padController;
        p.fixedKeys = fixedKeys;
        p.defaultKeys = defaultKeys;
        return p;
    };
    const ControllerProfile loose = profile(0, 0, 49);
    const ControllerProfile fixed = profile(0, 32, 32);
    const ControllerProfile pads = profile(1, 0, 0);
    struct Keys
    {
        const ControllerProfile* model;
        QString name;
        int keys;
    };
    // A fixed count beats the name, and a pad controller has no keys whatever its name says.
    // Otherwise a keyboard size in the name wins: 625 is none, so the default 49 stands, and "25 /
    // 88" gives 88. Without a model the count is 25.
    for (const Keys& k : {Keys {&loose, QStringLiteral("Keystation 61 MK3"), 61}, Keys {&loose, QStringLiteral("Oxygen MK-625"), 49},
                          Keys {&loose, QStringLiteral("Board 25 / 88"), 88}, Keys {&fixed, QStringLiteral("Keys 61"), 32},
                          Keys {&pads, QStringLiteral("Pads 61"), 0}, Keys {nullptr, QStringLiteral("Nothing"), 25}})
        EXPECT_EQ(profileKeyCount(k.model, k.name), k.keys) << k.name.toStdString();

    EXPECT_EQ(micModels().size(), 26u);
    struct Mic
    {
        QString name;
        const char* id;
    };
    for (const Mic& m : {Mic {QStringLiteral("Blue YETI Stereo"), "blue-yeti"}, Mic {QStringLiteral("Elgato Wave:3"), "elgato-wave"},
                         Mic {QStringLiteral("AT2020 USB+"), "at-at2020usb"}, Mic {QStringLiteral("Shure SM7B"), nullptr}}) {
        const MicModel* found = findUsbMic(m.name);
        // fromLatin1(nullptr) gives a null string, which equals the empty one used when nothing
        // was found, so one comparison serves hits and misses.
        EXPECT_EQ(found ? QString::fromLatin1(found->key) : QString(), QString::fromLatin1(m.id)) << m.name.toStdString();
    }

    // The octave is note / 12 - 1: 60 gives 4, 127 gives 9 with remainder 7, a G, and 0 gives -1.
    EXPECT_EQ(noteName(60), QStringLiteral("C4"));
    EXPECT_EQ(noteName(21), QStringLiteral("A0"));
    EXPECT_EQ(noteName(127), QStringLiteral("G9"));
    EXPECT_EQ(noteName(0), QStringLiteral("C-1"));
}

TEST_F(HardwareNames, GearEntries)
{
    // A bar separates the fields of an entry, so it is taken out of the name. Left in, it would
    // shift the type into another field.
    EXPECT_EQ(microphoneGearEntry(QStringLiteral("A|B"), 1), QStringLiteral("m||AB|1"));
    struct Kind
    {
        QString answer;
        int code;
    };
    for (const Kind& k : {Kind {QStringLiteral("Condenser (needs 48V)"), 1}, Kind {QStringLiteral("Dynamic"), 0},
                          Kind {QStringLiteral("Ribbon"), 2}, Kind {QStringLiteral("I don't know"), -1}})
        EXPECT_EQ(microphoneTypeCode(k.answer), k.code);

    // The return value is the length of the list after appending.
    EXPECT_EQ(appendGearEntry(QStringLiteral("s|genelec-8030|")), 1);
    EXPECT_EQ(appendGearEntry(microphoneGearEntry(QStringLiteral("A|B"), -1)), 2);
    EXPECT_EQ(native(QStringLiteral("hardware/gear")).toStringList(),
              (QStringList {QStringLiteral("s|genelec-8030|"), QStringLiteral("m||AB|-1")}));
    // An index past the end is ignored.
    removeGearEntry(5);
    EXPECT_EQ(native(QStringLiteral("hardware/gear")).toStringList().size(), 2);
    removeGearEntry(0);
    // Index 0 again, because the second entry moved up when the first went.
    removeGearEntry(0);
    EXPECT_FALSE(native(QStringLiteral("hardware/gear")).isValid()) << "the last entry removes the key";
}
