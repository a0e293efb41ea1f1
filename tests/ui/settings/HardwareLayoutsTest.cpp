// The flat plans of devices: audio kinds, the MIDI controller of unknown
// shape, fader controllers, keyboards, pad controllers and the fixed plan,
// then bindings, "Not mapped yet" marks and the user's own controls.
#include "ui/settings/HardwareLayouts.h"

#include <gtest/gtest.h>

using namespace hwpage;

namespace {

// Only the kind is set. The tests below lean on the other fields' defaults, such as no inputs, no
// woofer size and no bindings.
Device device(int kind)
{
    Device d;
    d.kind = kind;
    return d;
}

// Returns the first control with exactly this label, or null. The pointer reaches into the layout
// passed in, so it is valid only until that layout is changed, assigned again or destroyed.
const Control* byLabel(const Layout& l, const QString& label)
{
    for (const Control& c : l.controls)
        if (c.label == label)
            return &c;
    return nullptr;
}

// The kind here is a control's, such as Input or WhiteKey, not a device's.
int countKind(const Layout& l, int kind)
{
    return int(std::count_if(l.controls.begin(), l.controls.end(), [kind](const Control& c) { return c.kind == kind; }));
}

} // namespace

TEST(HardwareLayouts, AudioKinds)
{
    Device box = device(AudioInterface);
    Layout l = deviceLayout(AudioInterface, box);
    EXPECT_EQ(l.size, QSizeF(180, 160));
    // A device without named inputs is drawn with one, "Input 1". Being alone it gets no group
    // name.
    ASSERT_EQ(l.controls.size(), 5);
    EXPECT_EQ(l.controls[0].kind, Input);
    EXPECT_EQ(l.controls[0].label, QStringLiteral("Input 1"));
    EXPECT_TRUE(l.controls[0].group.isEmpty());
    EXPECT_EQ(l.controls[1].label, QStringLiteral("Gain 1"));
    EXPECT_EQ(l.controls[2].label, QStringLiteral("48V"));
    EXPECT_EQ(l.controls[2].hint, QStringLiteral("Power for condenser mics"));
    EXPECT_EQ(l.controls[3].hint, QStringLiteral("Speaker volume, on the box itself"));
    EXPECT_EQ(l.controls[3].mapState, 0) << "audio kinds get no marks";

    for (int i = 1; i <= 9; ++i)
        box.inputs << QStringLiteral("Mic %1").arg(i);
    l = kindLayout(AudioInterface, box);
    // Inputs stand in rows of eight: 8 columns of 54, plus 26 and 100 beside them, make 558. The
    // ninth input needs a second row.
    EXPECT_EQ(l.size, QSizeF(8 * 54 + 26 + 100, 272));
    EXPECT_EQ(l.controls[0].label, QStringLiteral("Mic 1"));
    EXPECT_EQ(l.controls[0].group, QStringLiteral("Inputs 1-8"));
    // Each input is followed by its gain knob, so the first row takes controls 0 to 15 and input 9
    // is control 16. Its group holds that input alone, hence "9-9", and it starts again at the
    // left edge.
    EXPECT_EQ(l.controls[16].group, QStringLiteral("Inputs 9-9"));
    EXPECT_EQ(l.controls[16].rect, QRectF(26, 176, 44, 44));
    // Fills the list up to 40 names to go past the limit of 32 drawn inputs.
    while (box.inputs.size() < 40)
        box.inputs << QStringLiteral("More");
    EXPECT_EQ(countKind(kindLayout(AudioInterface, box), Input), 32);

    l = kindLayout(Headphones, device(Headphones));
    EXPECT_EQ(l.size, QSizeF(320, 240));
    EXPECT_EQ(l.controls.size(), 2);
    l = kindLayout(Computer, device(Computer));
    EXPECT_EQ(l.size, QSizeF(360, 230));
    EXPECT_EQ(l.controls[0].hint, QStringLiteral("Built into the computer"));

    Device pair = device(Speakers);
    l = deviceLayout(Speakers, pair);
    // With no woofer size given, 5 inches are assumed, and the hint says so without a lowest
    // frequency.
    EXPECT_DOUBLE_EQ(l.speakerInches, 5);
    EXPECT_EQ(l.controls[0].hint, QStringLiteral("5 inch"));
    // One cabinet's width for a 5 inch woofer: 170 / 0.47, about 361.7. Two cabinets and the space
    // around and between them make 3.5 times that, about 1266, compared with a small tolerance
    // because the sums are not exact in floating point.
    const double w = (22 * 5 + 60) / 0.47;
    EXPECT_NEAR(l.size.width(), 2 * w + 0.6 * w + 0.9 * w, 1e-9);
    pair.wooferInches = 6.5;
    pair.lowestHz = 43;
    l = deviceLayout(Speakers, pair);
    EXPECT_EQ(l.controls[0].hint, QStringLiteral("6.5 inch, down to about 43 Hz"));
    EXPECT_EQ(l.controls[1].hint, QStringLiteral("The highs"));
    EXPECT_NEAR(l.controls[1].rect.width(), 34 / 0.47, 1e-9);

    Device mic = device(Microphone);
    mic.usbMic = true;
    l = deviceLayout(Microphone, mic);
    // With no type set the code is 9, and with type 1 it is 11. The hint likewise gives USB alone
    // first, then the type before it.
    EXPECT_EQ(l.micCode, 9);
    EXPECT_EQ(l.controls[0].hint, QStringLiteral("USB"));
    mic.micType = 1;
    l = deviceLayout(Microphone, mic);
    EXPECT_EQ(l.micCode, 11);
    EXPECT_EQ(l.controls[0].hint, QStringLiteral("Condenser, USB"));
    EXPECT_EQ(l.size, QSizeF(720, 640));
}

TEST(HardwareLayouts, MidiControllerTiles)
{
    Device d = device(MidiController);
    Layout l = deviceLayout(MidiController, d);
    EXPECT_EQ(l.size, QSizeF(414, 148));
    EXPECT_TRUE(l.controls.isEmpty());
    // Each message is packed as status times 256 plus number: 176 * 256 + 21 is control change 21,
    // and 144 * 256 + 60 is note 60, shown as C4. Status 160 has no label of its own and falls
    // back to "Message".
    d.seenMessages = {144 * 256 + 60, 176 * 256 + 21, 224 * 256 + 1, 160 * 256 + 5};
    l = deviceLayout(MidiController, d);
    ASSERT_EQ(l.controls.size(), 4);
    EXPECT_EQ(l.controls[0].label, QStringLiteral("C4"));
    EXPECT_EQ(l.controls[1].label, QStringLiteral("CC 21"));
    EXPECT_EQ(l.controls[1].midiStatus, 176);
    EXPECT_EQ(l.controls[1].midiNumber, 21);
    EXPECT_EQ(l.controls[2].label, QStringLiteral("Bend"));
    EXPECT_EQ(l.controls[3].label, QStringLiteral("Message"));
    EXPECT_EQ(l.controls[3].group, QStringLiteral("Seen on it"));
    EXPECT_EQ(l.controls[3].mapState, 0) << "a learned tile is never marked";
    while (d.seenMessages.size() < 31)
        d.seenMessages << 176 * 256 + int(d.seenMessages.size());
    l = deviceLayout(MidiController, d);
    EXPECT_EQ(l.controls.size(), 30);
    EXPECT_EQ(l.size.height(), 250);
}

TEST(HardwareLayouts, FaderControllerStrips)
{
    Device d = device(FaderController);
    Layout l = kindLayout(FaderController, d);
    // A width of 320 plus 66 for each strip: 386 with one strip, 914 with nine. A single strip has
    // no number in its labels and no group.
    EXPECT_EQ(l.size, QSizeF(320 + 66, 356));
    ASSERT_TRUE(byLabel(l, QStringLiteral("Knob")) && byLabel(l, QStringLiteral("Record arm")) && byLabel(l, QStringLiteral("Fader")));
    EXPECT_TRUE(byLabel(l, QStringLiteral("Fader"))->group.isEmpty());

    d.faderStrips = 12;
    l = kindLayout(FaderController, d);
    EXPECT_EQ(l.size, QSizeF(320 + 66 * 9, 356)) << "nine strips at most";
    // Numbers count strips from zero: the ninth fader is pitch bend (status 224) number 8, and the
    // ninth select button is note 24 + 8 = 32. Twelve strips were asked for, so the missing "Knob
    // 10" confirms the limit.
    EXPECT_EQ(byLabel(l, QStringLiteral("Knob 9"))->midiNumber, 24);
    const Control* last = byLabel(l, QStringLiteral("Fader 9"));
    EXPECT_EQ(last->midiStatus, 224);
    EXPECT_EQ(last->midiNumber, 8);
    EXPECT_EQ(last->group, QStringLiteral("Faders"));
    EXPECT_EQ(byLabel(l, QStringLiteral("Select 9"))->midiNumber, 24 + 8);
    EXPECT_FALSE(byLabel(l, QStringLiteral("Knob 10")));

    d.faderStrips = 1;
    // Notes with a known job go to named groups, such as 74 and 75 to Automation. Of these eight,
    // 53 and 60 are left for "Other buttons": 60 is known as F7, while 53 has no name and is shown
    // by its number.
    d.buttonNotes = {74, 75, 91, 94, 20, 108, 53, 60};
    l = kindLayout(FaderController, d);
    EXPECT_EQ(byLabel(l, QStringLiteral("Read"))->group, QStringLiteral("Automation"));
    EXPECT_EQ(byLabel(l, QStringLiteral("Write"))->group, QStringLiteral("Automation"));
    const Control* rewind = byLabel(l, QStringLiteral("Rewind"));
    const Control* play = byLabel(l, QStringLiteral("Play"));
    ASSERT_TRUE(rewind && play);
    EXPECT_DOUBLE_EQ(rewind->rect.width(), 128);
    EXPECT_EQ(play->color, QColor(79, 209, 139));
    // The glyph is the play button's own note number, 94.
    EXPECT_EQ(play->glyph, 94);
    QStringList others;
    for (const Control& c : l.controls)
        if (c.group == QLatin1String("Other buttons"))
            others << c.label;
    EXPECT_EQ(others, (QStringList {QStringLiteral("Button 53"), QStringLiteral("F7")}));

    d.hasJogWheel = true;
    // The layout made here lives until the end of the full expression, so the pointer from
    // byLabel() is still good when its number is read. It must not be kept for a later line.
    EXPECT_EQ(byLabel(kindLayout(FaderController, d), QStringLiteral("Jog wheel"))->midiNumber, 60);
}

TEST(HardwareLayouts, Keyboards)
{
    Device d = device(Keyboard);
    d.wheels = 0;
    Layout l = kindLayout(Keyboard, d);
    // 15 white and 10 black keys make 25, two octaves and the closing C, which is what a keyboard
    // gets when its key count is not set.
    EXPECT_EQ(countKind(l, WhiteKey), 15);
    EXPECT_EQ(countKind(l, BlackKey), 10);
    EXPECT_EQ(l.size.width(), 490);
    // White keys stand 24 apart and are drawn 1.6 narrower, at 22.4, which leaves a gap between
    // neighbours.
    EXPECT_DOUBLE_EQ(l.controls[0].rect.width(), 24 - 1.6);
    EXPECT_EQ(l.controls[0].label, QStringLiteral("C3"));
    // The 15 white keys fill indexes 0 to 14, so index 15 is the first black one.
    EXPECT_EQ(l.controls[15].kind, BlackKey) << "whites first, then blacks";
    EXPECT_FALSE(byLabel(l, QStringLiteral("Pitch wheel")));
    EXPECT_FALSE(byLabel(l, QStringLiteral("Joystick")));

    // The value is a code for the shape, not a count: 0 gives none, 2 gives touch strips and 3
    // gives a joystick.
    d.wheels = 3;
    EXPECT_TRUE(byLabel(kindLayout(Keyboard, d), QStringLiteral("Joystick")));
    d.wheels = 2;
    l = kindLayout(Keyboard, d);
    ASSERT_TRUE(byLabel(l, QStringLiteral("Mod strip")));
    EXPECT_TRUE(byLabel(l, QStringLiteral("Mod strip"))->strip);
    EXPECT_EQ(byLabel(l, QStringLiteral("Mod strip"))->rect.x(), 72);

    d.knobs = 12;
    d.pads = 24;
    d.padColumns = 8;
    l = kindLayout(Keyboard, d);
    // Twelve knobs do not fit in eight columns, so knob 9 is the first of the second row.
    EXPECT_EQ(byLabel(l, QStringLiteral("Knob 9"))->rect.y(), 70) << "eight columns, two rows";
    EXPECT_EQ(byLabel(l, QStringLiteral("Pad 1"))->rect.size(), QSizeF(30, 24));
    EXPECT_EQ(byLabel(l, QStringLiteral("Pad 1"))->midiStatus, 144);
    // Pads send notes (status 144), but which note is not known from the profile, so the number
    // stays -1.
    EXPECT_EQ(byLabel(l, QStringLiteral("Pad 1"))->midiNumber, -1);

    // A knob without a binding is marked; a pad or a key is not.
    l = deviceLayout(Keyboard, d);
    EXPECT_EQ(byLabel(l, QStringLiteral("Knob 1"))->hint, QStringLiteral("Not mapped yet"));
    // mapState is 0 for no mark, 1 for bound and 2 for not mapped yet. The marks come from
    // deviceLayout(); kindLayout() gives the bare plan.
    EXPECT_EQ(byLabel(l, QStringLiteral("Knob 1"))->mapState, 2);
    EXPECT_EQ(byLabel(l, QStringLiteral("Pad 1"))->mapState, 0);
    EXPECT_EQ(byLabel(l, QStringLiteral("C3"))->mapState, 0);
}

TEST(HardwareLayouts, PadControllers)
{
    Device d = device(PadController);
    Layout l = kindLayout(PadController, d);
    // With no pads or other parts there is still a small plan of fixed size, so the view has
    // something to fit.
    EXPECT_EQ(l.size, QSizeF(200, 38));
    EXPECT_TRUE(l.controls.isEmpty());

    d.pads = 64;
    d.padColumns = 8;
    l = kindLayout(PadController, d);
    // Eight columns put the pads 34 apart; the 4 by 4 box further down puts them 52 apart, with
    // pads 44 wide and a gap of 8.
    EXPECT_EQ(byLabel(l, QStringLiteral("Pad 2"))->rect.x() - byLabel(l, QStringLiteral("Pad 1"))->rect.x(), 34);
    d.clipGrid = true;
    l = kindLayout(PadController, d);
    int top = 0, side = 0;
    for (const Control& c : l.controls) {
        // Each comparison adds 1 when true. A grid of 64 pads in eight columns gets one top button
        // for each column and one side button for each row.
        top += c.group == QLatin1String("Top buttons");
        side += c.group == QLatin1String("Side buttons");
    }
    EXPECT_EQ(top, 8);
    EXPECT_EQ(side, 8);
    d.pads = 16;
    d.padColumns = 4;
    d.clipGrid = false;
    l = kindLayout(PadController, d);
    EXPECT_EQ(byLabel(l, QStringLiteral("Pad 2"))->rect.x() - byLabel(l, QStringLiteral("Pad 1"))->rect.x(), 52);
    EXPECT_EQ(byLabel(l, QStringLiteral("Pad 1"))->rect.width(), 44);

    d.pads = 0;
    d.faders = 1;
    d.buttonRows = 4;
    l = kindLayout(PadController, d);
    QStringList strip;
    for (const Control& c : l.controls)
        if (c.group == QLatin1String("Strip buttons"))
            strip << c.label;
    // The names run through Solo, Mute and Record and then start over, so a fourth row is called
    // Solo again and the label is no longer unique.
    EXPECT_EQ(strip, (QStringList {QStringLiteral("Solo 1"), QStringLiteral("Mute 1"), QStringLiteral("Record 1"),
                                   QStringLiteral("Solo 1")}));
    // Taken by index because byLabel() would stop at the first "Solo 1"; the color is what sets
    // the fourth button apart.
    EXPECT_EQ(l.controls[3].color, QColor(79, 209, 139)) << "the fourth is green";
    d.transport = true;
    l = kindLayout(PadController, d);
    EXPECT_EQ(byLabel(l, QStringLiteral("Play"))->glyph, 94);
    // The transport buttons need room of their own, so the plan grows to at least 234 even with a
    // single strip.
    EXPECT_GE(l.size.width(), 234);
}

TEST(HardwareLayouts, FixedPlanBindingsAndCustomControls)
{
    const Layout fixed = faderPortLayout();
    EXPECT_EQ(fixed.controls.size(), 26);
    EXPECT_EQ(fixed.size, QSizeF(300, 390));
    EXPECT_EQ(countKind(fixed, Button), 24);
    EXPECT_TRUE(fixed.controls.last().round);
    EXPECT_EQ(fixed.controls.last().label, QStringLiteral("Record"));

    Device port = device(FaderController);
    // This key swaps the strips built from the device's fields for the fixed plan, which has the
    // same 26 controls as above.
    port.modelKey = QStringLiteral("faderport2018");
    Layout l = deviceLayout(FaderController, port);
    EXPECT_EQ(l.controls.size(), 26);
    EXPECT_EQ(byLabel(l, QStringLiteral("Bypass"))->hint, QStringLiteral("Not mapped yet"));
    // Even on the fixed plan some buttons, such as Solo, are not marked when unbound, while Bypass
    // is.
    EXPECT_EQ(byLabel(l, QStringLiteral("Solo"))->mapState, 0);
    EXPECT_NE(deviceLayout(Keyboard, port).controls.size(), 26) << "the model key counts only for fader controllers";

    // A binding under the exact label binds; one differing in case does not.
    port.bindings.insert(QStringLiteral("Bypass"), {176, 7, 2});
    // Lower case on purpose: it does not match "Link", so that button keeps its mark.
    port.bindings.insert(QStringLiteral("link"), {176, 8, 2});
    l = deviceLayout(FaderController, port);
    const Control* bypass = byLabel(l, QStringLiteral("Bypass"));
    EXPECT_EQ(bypass->mapState, 1);
    EXPECT_EQ(bypass->midiStatus, 176);
    EXPECT_EQ(bypass->midiNumber, 7);
    EXPECT_EQ(bypass->channel, 2);
    // Binding a control also removes its "Not mapped yet" hint.
    EXPECT_TRUE(bypass->hint.isEmpty());
    EXPECT_EQ(byLabel(l, QStringLiteral("Link"))->mapState, 2);

    // Five custom controls: tiles a quarter of the width less 40, in rows of four, under the plan.
    Device custom = device(MidiController);
    for (int i = 0; i < 5; ++i)
        custom.customControls << CustomControl {QStringLiteral("Own %1").arg(i), {176, 40 + i, 0}};
    // One seen message gives one learned tile at index 0, so the custom controls start at index 1.
    custom.seenMessages = {176 * 256 + 1};
    l = deviceLayout(MidiController, custom);
    // The step between tiles is (414 - 40) / 4 = 93.5, and a tile is 8 narrower, 85.5. The fourth
    // starts at 20 + 3 * 93.5 = 300.5, and the fifth goes back to 20, one row of 34 lower.
    const double c = (414 - 40) / 4.0;
    ASSERT_EQ(l.controls.size(), 6);
    EXPECT_EQ(l.controls[1].rect, QRectF(20, 148, c - 8, 26));
    EXPECT_EQ(l.controls[4].rect, QRectF(20 + 3 * c, 148, c - 8, 26));
    EXPECT_EQ(l.controls[5].rect, QRectF(20, 148 + 34, c - 8, 26));
    EXPECT_EQ(l.controls[5].group, QStringLiteral("Your controls"));
    EXPECT_EQ(l.controls[5].midiNumber, 44);
    EXPECT_EQ(l.controls[5].mapState, 1);
    EXPECT_TRUE(l.controls[5].hint.isEmpty()) << "custom tiles are never marked";
    // Two rows of 34 and a margin of 14 are added below the plan: 148 + 68 + 14 = 230. The width
    // does not change.
    EXPECT_EQ(l.size, QSizeF(414, 148 + 2 * 34 + 14));
    // On a pad controller 252 wide the tiles are 45 wide.
    Device pads = device(PadController);
    pads.pads = 4;
    pads.padColumns = 4;
    pads.customControls = custom.customControls;
    l = deviceLayout(PadController, pads);
    // (252 - 40) / 4 = 53, less the gap of 8, gives 45, so the tiles follow the width of the plan
    // they stand under.
    EXPECT_DOUBLE_EQ(l.controls.last().rect.width(), 45);
}
