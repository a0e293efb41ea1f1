// The catalogues and what a device row learns from them and from the
// settings: profiles, descriptions, saved maps, custom controls and seen
// messages, in a sandboxed store.
#include "SettingsFixtures.h"

#include "ui/settings/HardwareNames.h"

using namespace settingstest;
using namespace hwpage;

namespace {

// Runs applyDeviceProfile and the catalogue lookups on hand-built devices and compares the
// resulting fields with fixed tables. A device starts with little more than a name, a kind and
// sometimes a model key, and the profile call fills in the rest from the catalogues and the
// settings store. The last test follows the opposite direction too: bindings are saved or raw
// lists planted first, and a fresh device then has to read them back. Expected values depend on
// the catalogues' contents, so a catalogue edit usually means an edit here.
class HardwareProfiles : public SettingsTest
{
protected:
    // The name, kind and model key have to be set before applyDeviceProfile runs, because it picks
    // the profile from them. Every other field keeps its default until then, so what a test sees
    // in the result came from the profile or the store.
    static Device profiled(const QString& name, int kind, const QString& modelKey = {})
    {
        Device d;
        d.name = name;
        d.kind = kind;
        d.modelKey = modelKey;
        applyDeviceProfile(d);
        return d;
    }
    // Writes the raw list straight to the settings instead of going through saveDeviceBindings,
    // which lets a test plant malformed lines. Call it before profiled, since the store is read
    // while the profile is applied.
    static void store(const QString& key, const QStringList& items) { app::openNativeSettings()->setValue(key, items); }
};

// Built from the code point, so the separator in the expected descriptions does not depend on the
// encoding of the source.
const QString dot = QString(QChar(0x00B7));

} // namespace

TEST_F(HardwareProfiles, CataloguesAndTheirLookups)
{
    // The sizes are pinned along with the row numbers below. Inserting a controller profile in the
    // middle shifts every later row, so both need updating together.
    EXPECT_EQ(controllerProfiles().size(), 35u);
    EXPECT_EQ(speakerModels().size(), 17u);
    EXPECT_EQ(micModels().size(), 26u);
    struct Case
    {
        const char* name;
        int row; // 1-based, 0 none
    };
    // Neighbouring names check that the narrower profile wins: "Launchkey Mini MK3" must land on
    // row 12, and "Launchkey 25" on row 13. "Komplete Audio 6" shares its first word with a listed
    // keyboard and must still find nothing.
    for (const Case& c : {Case {"MPK mini Plus", 1}, Case {"MPK mini 3", 2}, Case {"Arturia MiniLab mkII", 19},
                          Case {"Minilab3 MIDI", 18}, Case {"LPMiniMK3 MIDI", 15}, Case {"X-TOUCH MINI", 34},
                          Case {"Behringer xtouch mini", 35}, Case {"Launchkey Mini MK3", 12}, Case {"Launchkey 25", 13},
                          Case {"Komplete Kontrol M32", 22}, Case {"Komplete Audio 6", 0}, Case {"Oxygen Pro 61", 26},
                          Case {"KeyLab Essential 61", 20}, Case {"Keystation Mini 32", 28}, Case {"Some Synth", 0}}) {
        const ControllerProfile* p = findControllerProfile(QString::fromLatin1(c.name));
        // The subtraction is valid only while the lookup returns a pointer into the same
        // contiguous storage that controllerProfiles() exposes. A hit at index 1, as for "MPK mini
        // 3", gives row 2, and null gives 0.
        const int row = p ? int(p - controllerProfiles().data()) + 1 : 0;
        EXPECT_EQ(row, c.row) << c.name;
    }
    EXPECT_STREQ(findControllerProfile(QStringLiteral("LPMiniMK3 MIDI"))->id, "launchpad");
    EXPECT_NE(findSpeaker(QStringLiteral("yamaha-hs5")), nullptr);
    EXPECT_EQ(findSpeaker(QStringLiteral("Yamaha-HS5")), nullptr) << "keys are compared exactly";
    EXPECT_EQ(findMic(QString()), nullptr);
    // The model name sits inside a longer system device name, so this lookup cannot be an exact
    // comparison like the one for speaker keys.
    EXPECT_STREQ(findUsbMic(QStringLiteral("Microphone (Yeti Stereo Microphone) (Windows WASAPI)"))->key, "blue-yeti");
    EXPECT_EQ(findUsbMic(QStringLiteral("Shure SM7B")), nullptr) << "only USB rows are matched";
}

TEST_F(HardwareProfiles, ControllersTakeTheirProfileFacts)
{
    struct Case
    {
        QString name;
        int kind;
        QString modelKey, description;
        int keys, lowest, pads, knobs, faders;
    };
    // One model key can cover several sizes, with the size taken from the name: "Launchkey 25"
    // gives 25 keys from note 48 and no faders, while "Launchkey 49" gives 49 keys from note 36
    // and 9 faders. The last three rows match no profile; there the name alone supplies 61 or 37
    // keys, or 8 pads.
    const Case cases[] = {
        {QStringLiteral("Keystation 49 MK3"), Keyboard, QStringLiteral("keystation"),
         QStringLiteral("M-Audio Keystation 49 ") + dot + QStringLiteral(" 49 keys"), 49, 36, 0, 0, 1},
        {QStringLiteral("MPK mini 3"), Keyboard, QStringLiteral("mpkmini"),
         QStringLiteral("Akai MPK mini ") + dot + QStringLiteral(" 25 keys"), 25, 48, 8, 8, 0},
        {QStringLiteral("Arturia MiniLab mkII"), Keyboard, QStringLiteral("minilabmk2"),
         QStringLiteral("Arturia MiniLab mkII ") + dot + QStringLiteral(" 25 keys"), 25, 48, 8, 16, 0},
        {QStringLiteral("Launchkey Mini"), Keyboard, QStringLiteral("launchkeymini"), {}, 25, 48, 16, 8, 0},
        {QStringLiteral("Launchkey 25"), Keyboard, QStringLiteral("launchkey"), {}, 25, 48, 16, 8, 0},
        {QStringLiteral("Launchkey 49"), Keyboard, QStringLiteral("launchkey"),
         QStringLiteral("Novation Launchkey 49 ") + dot + QStringLiteral(" 49 keys"), 49, 36, 16, 8, 9},
        {QStringLiteral("Launchkey 88"), Keyboard, QStringLiteral("launchkey"), {}, 88, 21, 16, 8, 9},
        {QStringLiteral("Launchpad X"), PadController, QStringLiteral("launchpad"),
         QStringLiteral("Novation Launchpad ") + dot + QStringLiteral(" Pad controller"), 0, 48, 64, 0, 0},
        {QStringLiteral("Generic 61 Key"), Keyboard, QString(), QStringLiteral("Keyboard"), 61, 36, 0, 0, 0},
        {QStringLiteral("Cheap 37 keys"), Keyboard, QString(), QStringLiteral("Keyboard"), 37, 48, 0, 0, 0},
        {QStringLiteral("Some Pad Thing"), Keyboard, QString(), QStringLiteral("Keyboard"), 25, 48, 8, 0, 0},
    };
    for (const Case& c : cases) {
        Device d;
        d.name = c.name;
        d.kind = c.kind;
        // Preset so that the rows without a profile can show that their description is left alone,
        // while a matched profile has to replace it.
        d.description = QStringLiteral("Keyboard");
        applyDeviceProfile(d);
        const std::string what = c.name.toStdString();
        EXPECT_EQ(d.modelKey, c.modelKey) << what;
        // An empty expected description means the row does not check it, not that the device's
        // description must be empty.
        if (!c.description.isEmpty()) {
            EXPECT_EQ(d.description, c.description) << what;
        }
        // The key count is compared for keyboards only, so the 0 in the Launchpad row is never
        // tested.
        if (d.kind == Keyboard) {
            EXPECT_EQ(d.keys, c.keys) << what;
        }
        EXPECT_EQ(d.lowestNote, c.lowest) << what;
        EXPECT_EQ(d.pads, c.pads) << what;
        EXPECT_EQ(d.knobs, c.knobs) << what;
        EXPECT_EQ(d.faders, c.faders) << what;
    }
    EXPECT_EQ(profiled(QStringLiteral("Keystation 49 MK3"), Keyboard).productName, QStringLiteral("M-Audio Keystation 49"));
    EXPECT_EQ(profiled(QStringLiteral("MPK mini 3"), Keyboard).productName, QStringLiteral("Akai MPK mini"))
        << "a one-size model shows no key count";
    EXPECT_EQ(profiled(QStringLiteral("MPK mini 3"), Keyboard).wheels, 3);
}

TEST_F(HardwareProfiles, FaderControllersSpeakersAndMicrophones)
{
    struct Fader
    {
        const char* name;
        const char* key;
    };
    // The names with an empty key guard against matching too widely: "PreSonus FaderPort 8" begins
    // with the full name of a recognised model but must not take its key.
    for (const Fader& f : {Fader {"PreSonus FaderPort", "faderport2018"}, Fader {"PreSonus FP2", "faderport2018"},
                           Fader {"PreSonus FaderPort 8", ""}, Fader {"PreSonus FaderPort 16", ""},
                           Fader {"FaderPort Classic", ""}, Fader {"Behringer X-Touch", ""}}) {
        const Device d = profiled(QString::fromLatin1(f.name), FaderController);
        EXPECT_EQ(d.modelKey, QString::fromLatin1(f.key)) << f.name;
        // The same button notes are expected whether or not a model key was found, so they come
        // with the kind rather than the model.
        EXPECT_EQ(d.buttonNotes, (QList<int> {74, 75, 46, 47, 91, 92, 93, 94, 95})) << f.name;
    }
    EXPECT_TRUE(profiled(QStringLiteral("FaderPort"), Keyboard).modelKey.isEmpty()) << "only for fader controllers";

    const Device eris = profiled(QStringLiteral("PreSonus Eris E5"), Speakers, QStringLiteral("presonus-eris5"));
    EXPECT_EQ(eris.description, QStringLiteral("Studio speakers ") + dot + QStringLiteral(" 5.25 inch"));
    EXPECT_EQ(eris.lowestHz, 53);
    EXPECT_DOUBLE_EQ(eris.wooferInches, 5.25);
    EXPECT_EQ(profiled(QStringLiteral("HS7"), Speakers, QStringLiteral("yamaha-hs7")).description,
              QStringLiteral("Studio speakers ") + dot + QStringLiteral(" 6.5 inch"));
    // A key missing from the catalogue is not an error: the description loses its size part and
    // lowestHz stays 0.
    const Device mine = profiled(QStringLiteral("My monitors"), Speakers, QStringLiteral("unknown-key"));
    EXPECT_EQ(mine.description, QStringLiteral("Studio speakers"));
    EXPECT_EQ(mine.lowestHz, 0);

    struct Mic
    {
        const char* key;
        int presetType;
        QString description;
        bool usb, quiet;
    };
    // With a known key the type comes from the catalogue although micType starts at -1. Without a
    // key, micType decides: -1 gives plain "Microphone" and 0 adds "Dynamic".
    for (const Mic& m : {Mic {"shure-sm7b", -1, QStringLiteral("Microphone ") + dot + QStringLiteral(" Dynamic"), false, true},
                         Mic {"rode-nt1", -1, QStringLiteral("Microphone ") + dot + QStringLiteral(" Condenser"), false, false},
                         Mic {"royer-r121", -1, QStringLiteral("Microphone ") + dot + QStringLiteral(" Ribbon"), false, true},
                         Mic {"blue-yeti", -1, QStringLiteral("USB microphone ") + dot + QStringLiteral(" Condenser"), true, false},
                         Mic {"", -1, QStringLiteral("Microphone"), false, false},
                         Mic {"", 0, QStringLiteral("Microphone ") + dot + QStringLiteral(" Dynamic"), false, false}}) {
        Device d;
        d.name = QStringLiteral("Mic");
        d.kind = Microphone;
        d.modelKey = QString::fromLatin1(m.key);
        d.micType = m.presetType;
        applyDeviceProfile(d);
        EXPECT_EQ(d.description, m.description) << m.key;
        EXPECT_EQ(d.usbMic, m.usb) << m.key;
        EXPECT_EQ(d.quietMic, m.quiet) << m.key;
    }
}

TEST_F(HardwareProfiles, SavedMapsCustomControlsAndSeenMessages)
{
    Device d;
    // The slash comes back as an underscore in the storage keys below, so a device name cannot add
    // a level to the settings path.
    d.name = QStringLiteral("Behringer/X-Touch");
    d.kind = FaderController;
    d.bindings.insert(QStringLiteral("Knob 1"), {176, 21, 0});
    d.customControls = {{QStringLiteral("Cutoff"), {176, 74, 2}}, {QStringLiteral("Cutoff"), {224, 3, 3}}};
    // The counter is shared beyond this test, so only differences from this starting value are
    // compared.
    const int before = controllerMapRevision;
    saveDeviceBindings(d);
    EXPECT_EQ(controllerMapRevision, before + 1) << "saving raises the counter";
    // Each stored line is the control's name, a tab, and the three numbers of its binding joined
    // by commas.
    EXPECT_EQ(native(QStringLiteral("hardware/map/Behringer_X-Touch")).toStringList(),
              QStringList {QStringLiteral("Knob 1\t176,21,0")});
    EXPECT_EQ(native(QStringLiteral("hardware/custom/Behringer_X-Touch")).toStringList(),
              (QStringList {QStringLiteral("Cutoff\t176,74,2"), QStringLiteral("Cutoff\t224,3,3")}));

    Device back = profiled(d.name, FaderController);
    EXPECT_EQ(back.bindings, d.bindings) << "round trip";
    EXPECT_EQ(back.customControls, d.customControls) << "names may repeat, order kept";

    // Seven lines leave four bindings. The line without a tab and the one with no name before it
    // are dropped, a wrong count of numbers keeps the name with -1 in each part, and the second
    // "Later" replaces the first.
    store(QStringLiteral("hardware/map/Odd"),
          {QStringLiteral("Two\t176,21"), QStringLiteral("Words\tcc,21,0"), QStringLiteral("Four\t1,2,3,4"),
           QStringLiteral("no tab"), QStringLiteral("\tLeading"), QStringLiteral("Later\t1,1,1"), QStringLiteral("Later\t2,2,2")});
    store(QStringLiteral("hardware/seen/Odd"), {QStringLiteral("b015"), QStringLiteral("e001"), QStringLiteral("zz"),
                                                QStringLiteral("b015")});
    const Device odd = profiled(QStringLiteral("Odd"), MidiController);
    EXPECT_EQ(odd.bindings.size(), 4);
    EXPECT_EQ(odd.bindings.value(QStringLiteral("Two")), (ControlBinding {-1, -1, -1}));
    EXPECT_EQ(odd.bindings.value(QStringLiteral("Words")), (ControlBinding {0, 21, 0})) << "a part that is no number reads 0";
    EXPECT_EQ(odd.bindings.value(QStringLiteral("Four")), (ControlBinding {-1, -1, -1}));
    EXPECT_EQ(odd.bindings.value(QStringLiteral("Later")), (ControlBinding {2, 2, 2}));
    // Each code packs two bytes: hexadecimal b015 is 176 * 256 + 21. The unreadable "zz" and the
    // repeated b015 are skipped, and first-seen order is kept.
    EXPECT_EQ(odd.seenMessages, (QList<int> {176 * 256 + 21, 224 * 256 + 1}));
    EXPECT_EQ(native(QStringLiteral("hardware/seen/Odd")).toStringList().size(), 4) << "the stored list is not cleaned";

    // Seen codes are written as lower-case hexadecimal.
    Device seen;
    seen.name = QStringLiteral("Seen");
    // The low byte of the code comes from a different argument per message: for 176 it is the 21
    // in third place, and for 224 it is the 1 in second place.
    learnFromMessage(seen, 176, 0, 21, 64);
    learnFromMessage(seen, 224, 1, 0, 64);
    EXPECT_EQ(native(QStringLiteral("hardware/seen/Seen")).toStringList(),
              (QStringList {QStringLiteral("b015"), QStringLiteral("e001")}));

    // An empty list removes its key.
    back.bindings.clear();
    // The two lists are stored independently, so emptying the bindings removes the map key while
    // the custom controls stay.
    saveDeviceBindings(back);
    EXPECT_FALSE(native(QStringLiteral("hardware/map/Behringer_X-Touch")).isValid());
    EXPECT_TRUE(native(QStringLiteral("hardware/custom/Behringer_X-Touch")).isValid());
    back.customControls.clear();
    saveDeviceBindings(back);
    EXPECT_FALSE(native(QStringLiteral("hardware/custom/Behringer_X-Touch")).isValid());
    // Three saves, three steps: each call counts once however many keys it touches, even when it
    // only removes one. The profile reads and learned messages in between leave the counter alone.
    EXPECT_EQ(controllerMapRevision, before + 3);

    // Speakers and microphones read their maps but not their seen messages.
    store(QStringLiteral("hardware/seen/My monitors"), {QStringLiteral("b015")});
    // The planted code is well formed and was accepted for a MidiController above, so the empty
    // result is due to the kind.
    EXPECT_TRUE(profiled(QStringLiteral("My monitors"), Speakers).seenMessages.isEmpty());
}
