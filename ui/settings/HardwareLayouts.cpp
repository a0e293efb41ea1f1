/*
 * Turns a Device into a Layout: labelled rectangles, the MIDI message of each control where it is
 * known, and the size of the drawing. deviceLayout is the way in. It has kindLayout or the fixed
 * faderPortLayout build the controls, which go in through add; for MIDI kinds it then applies the
 * device's bindings by label, marks what is still unmapped and puts the user's own controls
 * underneath. A label is therefore also a lookup key, and changing one detaches the bindings
 * stored under it. Statuses are MIDI's in decimal: 144 note on, 176 control change, 224 pitch
 * bend.
 */
#include "ui/settings/HardwareLayouts.h"

#include <algorithm>
#include <cmath>

namespace hwpage {

namespace {

const QColor green(79, 209, 139);
const QColor amber(232, 176, 74);
const QColor red(255, 90, 79);
const QColor blue(123, 204, 247);
const QColor grey(176, 182, 186);
const QColor padBlue(58, 168, 224);

// One layout unit is 0.47 mm, so 34 mm comes to about 72 units.
constexpr double kPerMm = 1.0 / 0.47;

// Rounds up: 9 items in rows of 4 need 3 rows. No items, or a b of 0 or less, give 0.
int ceilDiv(int a, int b) { return b > 0 ? (a + b - 1) / b : 0; }

// The returned reference points into l.controls and may dangle after the next append, so callers
// set the hint, glyph or other fields at once. A status or number of -1 means that the message is
// not known, which is how deviceLayout finds unmapped controls.
Control& add(Layout& l, int kind, const QRectF& rect, const QString& label, const QColor& color = {},
             const QString& group = {}, int status = -1, int number = -1)
{
    Control c;
    c.kind = kind;
    c.rect = rect;
    c.label = label;
    c.group = group;
    c.color = color;
    c.midiStatus = status;
    c.midiNumber = number;
    l.controls.append(c);
    return l.controls.last();
}

Layout audioInterfaceLayout(const Device& d)
{
    Layout l;
    const int n = std::clamp(int(d.inputs.size()), 1, 32);
    const int cols = std::min(n, 8);
    const int rows = ceilDiv(n, cols);
    for (int a = 0; a < n; ++a) {
        const int r = a / cols, k = a % cols;
        // With 10 inputs the rows are grouped as "Inputs 1-8" and "Inputs 9-10". Up to 8 inputs
        // fit in one row and need no group.
        const QString group = n <= 8 ? QString()
                                     : QStringLiteral("Inputs %1-%2").arg(r * cols + 1).arg(std::min(r * cols + cols, n));
        const QString name = a < d.inputs.size() ? d.inputs[a] : QStringLiteral("Input %1").arg(a + 1);
        add(l, Input, QRectF(26 + 54 * k, 64 + 112 * r, 44, 44), name, green, group);
        add(l, Knob, QRectF(35 + 54 * k, 24 + 112 * r, 26, 26), QStringLiteral("Gain %1").arg(a + 1), green,
            QStringLiteral("Gain"));
    }
    // The height is 160 for one row and 112 more for each further row. S is half of the extra, 56
    // for two rows, which keeps the monitor knob and the jack at mid-height as the box grows.
    const double B = (rows - 1) * 112 + 160;
    const double X = cols * 54 + 26;
    const double S = (B - 160) / 2;
    add(l, Spot, QRectF(26, B - 38, 18, 7), QStringLiteral("48V"), red).hint = QStringLiteral("Power for condenser mics");
    add(l, Knob, QRectF(X + 14, S + 46, 64, 64), QStringLiteral("Monitor knob"), blue).hint
        = QStringLiteral("Speaker volume, on the box itself");
    add(l, Jack, QRectF(X + 34, S + 120, 22, 22), QStringLiteral("Headphones"), blue);
    l.size = QSizeF(X + 100, B);
    return l;
}

Layout midiControllerLayout(const Device& d)
{
    Layout l;
    const int t = std::min(int(d.seenMessages.size()), 30);
    for (int i = 0; i < t; ++i) {
        // A code holds the status above the low byte and the number in it: 36924 is 144 * 256 +
        // 60, so note on for note 60. Only the first 30 messages are shown.
        const int code = d.seenMessages[i];
        const int kind = code >> 8, number = code & 0xff;
        const QString label = kind == 144 ? noteName(number)
            : kind == 176                 ? QStringLiteral("CC %1").arg(number)
            : kind == 224                 ? QStringLiteral("Bend")
                                          : QStringLiteral("Message");
        add(l, Learned, QRectF(24 + 62 * (i % 6), 56 + 34 * (i / 6), 56, 26), label, blue, QStringLiteral("Seen on it"),
            kind, number);
    }
    l.size = QSizeF(414, std::max(2, (t + 5) / 6) * 34 + 80);
    return l;
}

Layout speakersLayout(const Device& d)
{
    Layout l;
    const SpeakerGeometry g = speakerGeometry(d.wooferInches);
    l.size = QSizeF(2 * g.width + 2 * g.margin + g.gap, g.margin + g.height + g.plinth);
    l.speakerInches = g.inches;
    const QString inches = QString::number(g.inches, 'g', -1);
    const QString sizeText = d.lowestHz > 0 ? QStringLiteral("%1 inch, down to about %2 Hz").arg(inches).arg(d.lowestHz)
                                            : QStringLiteral("%1 inch").arg(inches);
    // Half the width of the woofer in layout units: inches to millimetres, times 0.86, at 0.47 mm
    // per unit. For 5 inches that is 127 mm, 109.2 mm, 232.4 units and so r of about 116.
    const double r = g.inches * 25.4 * 0.86 / 0.47 / 2;
    for (int k = 0; k < 2; ++k) {
        const double x = g.margin + k * (g.width + g.gap) + g.width / 2;
        const double y = g.height + g.margin - 8;
        add(l, Spot, QRectF(x - r, y, 2 * r, 8), QStringLiteral("Woofer"), blue, QStringLiteral("Woofers")).hint = sizeText;
        add(l, Spot, QRectF(x - 17 * kPerMm, y, 34 * kPerMm, 8), QStringLiteral("Tweeter"), blue,
            QStringLiteral("Tweeters"))
            .hint
            = QStringLiteral("The highs");
    }
    return l;
}

Layout microphoneLayout(const Device& d)
{
    Layout l;
    l.size = QSizeF(720, 640);
    // USB adds 10, so a USB condenser (type 1) has code 11. A type outside 0 to 2 leaves the hint
    // empty, or just "USB".
    l.micCode = d.usbMic ? d.micType + 10 : d.micType;
    QString type = d.micType == 1 ? QStringLiteral("Condenser")
        : d.micType == 2          ? QStringLiteral("Ribbon")
        : d.micType == 0          ? QStringLiteral("Dynamic")
                                  : QString();
    if (d.usbMic)
        type = type.isEmpty() ? QStringLiteral("USB") : type + QStringLiteral(", USB");
    add(l, Spot, QRectF(310, 280, 100, 100), QStringLiteral("Capsule"), blue).hint = type;
    return l;
}

// ---- Fader controllers

void addNoteGroup(Layout& l, const Device& d, const QString& group, const QColor& color, const QList<int>& candidates,
                  double x0, double& y)
{
    // Only notes the device has take a cell, so the four-column grid has no holes. y is the
    // caller's running position: five buttons fill two rows and move it by 70, while an empty
    // group leaves it alone and the next one closes up.
    int kept = 0;
    for (int note : candidates) {
        if (!d.buttonNotes.contains(note))
            continue;
        add(l, Button, QRectF(x0 + 66 * (kept % 4), y + 30 * (kept / 4), 58, 22), surfaceButtonName(note), color, group,
            144, note);
        ++kept;
    }
    if (kept > 0)
        y += ceilDiv(kept, 4) * 30 + 10;
}

Layout faderControllerLayout(const Device& d)
{
    Layout l;
    const int n = std::clamp(d.faderStrips, 1, 9);
    double W = 22;
    static const char* const rowNames[] = {"Record arm", "Solo", "Mute", "Select"};
    const QColor rowColours[] = {red, green, amber, blue};
    for (int s = 0; s < n; ++s) {
        // A single strip gets no number, so its label is "Fader" and not "Fader 1". Bindings are
        // looked up under exactly that text.
        const QString suffix = n < 2 ? QString() : QStringLiteral(" %1").arg(s + 1);
        add(l, Knob, QRectF(W + 15, 24, 36, 36), QStringLiteral("Knob") + suffix, blue, QStringLiteral("Knob"), 176,
            16 + s);
        // Row j counts its notes from 8 * j: Mute (j = 2) on the third strip (s = 2) is note 18.
        for (int j = 0; j < 4; ++j)
            add(l, Button, QRectF(W + 9, 74 + 26 * j, 48, 18), QLatin1String(rowNames[j]) + suffix, rowColours[j],
                QStringLiteral("Track buttons"), 144, 8 * j + s);
        add(l, Fader, QRectF(W + 13, 184, 40, 150), QStringLiteral("Fader") + suffix, blue,
            n < 2 ? QString() : QStringLiteral("Faders"), 224, s);
        W += 66;
    }
    add(l, Display, QRectF(W + 14, 24, 262, 40), QStringLiteral("Display"), blue);
    const double x0 = W + 14;
    double y = 78;
    const QList<int> automation {74, 75, 77, 78, 76};
    const QList<int> bank {46, 47, 48, 49, 50};
    static const QList<int> grouped {74, 75, 77, 78, 76, 46, 47, 48, 49, 50, 91, 92, 93, 94, 95, 86};
    QList<int> other;
    // Notes below 32 belong to the strip buttons above, and the grouped ones have places of their
    // own; 104 to 112 are left out altogether. Repeats are dropped here because addNoteGroup draws
    // one button per matching candidate.
    for (int note : d.buttonNotes)
        if (note >= 32 && !(note >= 104 && note <= 112) && !grouped.contains(note) && !other.contains(note))
            other << note;
    std::sort(other.begin(), other.end());
    addNoteGroup(l, d, QStringLiteral("Automation"), blue, automation, x0, y);
    addNoteGroup(l, d, QStringLiteral("Bank and channel"), blue, bank, x0, y);
    addNoteGroup(l, d, QStringLiteral("Other buttons"), amber, other, x0, y);
    if (d.hasJogWheel) {
        add(l, Knob, QRectF(x0 + 101, y, 60, 60), QStringLiteral("Jog wheel"), blue, {}, 176, 60);
        y += 70;
    }
    QList<int> transport;
    for (int note : {91, 92, 93, 94, 95, 86})
        if (d.buttonNotes.contains(note))
            transport << note;
    const int k = int(transport.size());
    // The buttons share a width of 262 whatever their number: six with gaps of 6 are about 38.7
    // wide each, and one alone takes it all. The max avoids dividing by zero when there are none.
    const double b = (262.0 - 6 * (k - 1)) / std::max(k, 1);
    const double t = std::max(294.0, y + 6);
    for (int i = 0; i < k; ++i) {
        const int note = transport[i];
        add(l, Button, QRectF(x0 + (b + 6) * i, t, b, 32), surfaceButtonName(note),
            note == 94 ? green : note == 95 ? red : blue, QStringLiteral("Transport"), 144, note)
            .glyph
            = note;
    }
    l.size = QSizeF(x0 + 284, std::max(356.0, t + 54));
    return l;
}

// ---- Keyboards

Layout keyboardLayout(const Device& d)
{
    Layout l;
    // 25 keys from note 48 include 15 white ones. The count is kept at 1 or more because the key
    // width is divided by it.
    int whites = 0;
    for (int j = d.lowestNote; j < d.lowestNote + d.keys; ++j)
        whites += isBlackKey(j) ? 0 : 1;
    whites = std::max(whites, 1);
    const int o = std::clamp(d.knobs, 0, 16);
    const int kc = o > 8 ? 8 : 4;
    const int kr = ceilDiv(o, kc);
    const int p = std::clamp(d.pads, 0, 64);
    const int pc = d.padColumns > 0 ? d.padColumns : p > 8 ? 8 : 4;
    const int pr = ceilDiv(p, pc);
    const int f = std::clamp(d.faders, 0, 16);

    const bool small = pr >= 3;
    const double padW = small ? 30 : 46, padH = small ? 24 : 40, acrossGap = small ? 5 : 7, downGap = small ? 5 : 8;
    const double kA = o > 0 ? 40.0 * kc : 0;
    const double pA = p > 0 ? (padW + acrossGap) * pc - acrossGap : 0;
    const double fA = 24.0 * f;
    const double g1 = o > 0 && p > 0 ? 28 : 0;
    const double g2 = f > 0 && (o > 0 || p > 0) ? 28 : 0;
    const double T = kA + g1 + pA + g2 + fA;
    // White keys widen towards the width of the controls, within 24 to 30. With 15 white keys, 8
    // knobs (160), 8 pads (205) and the gap of 28, T is 393 and a key is 26.2 wide. KW is the
    // wider of the two rows, and the controls are centred if the keys are wider.
    const double kw = std::clamp(T / whites, 24.0, 30.0);
    const double KW = std::max(T, kw * whites);
    // The top edge of the keys: the tallest block above them plus 42. Two knob rows need 86 and
    // two rows of large pads 88, so K is 130.
    const double K = std::max({40.0 * kr + 6, (padH + 8) * pr - 8, 60.0, f > 0 ? 82.0 : 0.0}) + 42;

    // Two passes put the white keys into the list before the black ones that overlap them, so code
    // that goes through the list in order reaches the black keys last.
    for (const bool black : {false, true}) {
        int w = 0;
        for (int j = d.lowestNote; j < d.lowestNote + d.keys; ++j) {
            const bool isBlack = isBlackKey(j);
            if (isBlack == black) {
                // w is the number of white keys passed so far, so 112 + w * kw is the line where
                // two white keys meet. A black key is centred on it, reaching 0.29 of a white
                // key's width to either side.
                const QRectF rect = black ? QRectF(112 + w * kw - 0.29 * kw, K, 0.58 * kw, 73.16)
                                          : QRectF(112 + w * kw + 0.8, K, kw - 1.6, 118);
                add(l, black ? BlackKey : WhiteKey, rect, noteName(j), blue, QStringLiteral("Keys"), 144, j);
            }
            if (!isBlack)
                ++w;
        }
    }

    if (d.wheels == 1 || d.wheels == 2) {
        const bool strips = d.wheels == 2;
        const QRectF pitch = strips ? QRectF(34, K + 8, 14, 108) : QRectF(28, K + 14, 26, 96);
        Control& bend = add(l, Fader, pitch, strips ? QStringLiteral("Pitch strip") : QStringLiteral("Pitch wheel"), blue,
                            {}, 224, 0);
        // These fields are set before the mod control is added, since that append may move the
        // list and leave bend dangling.
        bend.wheel = true;
        bend.strip = strips;
        Control& mod = add(l, Fader, pitch.translated(strips ? 38 : 38, 0),
                           strips ? QStringLiteral("Mod strip") : QStringLiteral("Mod wheel"), green, {}, 176, 1);
        mod.wheel = true;
        mod.strip = strips;
    } else if (d.wheels == 3) {
        add(l, Knob, QRectF(40, K + 34, 40, 40), QStringLiteral("Joystick"), blue, {}, 224, 0).hint
            = QStringLiteral("Pitch left and right, mod up");
    }
    add(l, Button, QRectF(22, K - 36, 36, 20), QStringLiteral("Octave down"), amber, QStringLiteral("Octave"));
    add(l, Button, QRectF(62, K - 36, 36, 20), QStringLiteral("Octave up"), amber, QStringLiteral("Octave"));
    add(l, Display, QRectF(22, 26, 76, std::max(30.0, K - 74)), QStringLiteral("Screen"), blue);

    const double x = 112 + std::max(0.0, (KW - T) / 2);
    // The status is given but the number is not, so deviceLayout marks these knobs, and the faders
    // below, as unmapped unless it finds a binding. Pads lack a number too, but are not marked.
    for (int i = 0; i < o; ++i)
        add(l, Knob, QRectF(x + 6 + 40 * (i % kc), 30 + 40 * (i / kc), 28, 28), QStringLiteral("Knob %1").arg(i + 1), blue,
            QStringLiteral("Knobs"), 176);
    const double px = x + kA + g1;
    for (int i = 0; i < p; ++i)
        add(l, Pad, QRectF(px + (padW + acrossGap) * (i % pc), 26 + (padH + downGap) * (i / pc), padW, padH),
            QStringLiteral("Pad %1").arg(i + 1), padBlue, QStringLiteral("Pads"), 144);
    const double fx = px + pA + g2;
    for (int i = 0; i < f; ++i)
        add(l, Fader, QRectF(fx + 3 + 24 * i, 24, 18, 78), QStringLiteral("Fader %1").arg(i + 1), blue,
            QStringLiteral("Faders"), 176);
    l.size = QSizeF(KW + 130, K + 132);
    return l;
}

// ---- Pad controllers

Layout padControllerLayout(const Device& d)
{
    Layout l;
    const int p = std::clamp(d.pads, 0, 64);
    const int o = std::clamp(d.knobs, 0, 16);
    const int f = std::clamp(d.faders, 0, 16);
    // With pads, their own column count or 4; without them, one column per knob or fader,
    // whichever are more. It must be at least 1 because the pad positions are divided by it.
    const int u = std::max(1, p > 0 ? (d.padColumns > 0 ? d.padColumns : 4) : std::max(d.knobs, d.faders));
    const int r = p > 0 ? ceilDiv(p, u) : 0;
    const double c = p > 16 ? 34 : 52;
    const double e = p > 16 ? 5 : 8;
    const double q = p > 16 ? 34 : p >= 1 ? 52 : 40;
    const double kw = std::max(36.0, q);
    // Z is the right edge and Y the running top for the next block. Each block starts at Y and
    // then moves it on, so their order in the code is their order from top to bottom.
    double Z = u * q + 22;
    double Y = 22;

    if (o > 0) {
        // 8 knobs over 4 pad columns make 2 rows, and Y becomes 22 + 80 + 8 = 110. With fewer than
        // 4 pad columns the knobs still use up to 4.
        const int v = std::min(std::max(u, 4), o);
        for (int i = 0; i < o; ++i)
            add(l, Knob, QRectF(22 + kw * (i % v) + (kw - 26) / 2, 22 + 40 * (i / v), 26, 26),
                QStringLiteral("Knob %1").arg(i + 1), blue, QStringLiteral("Knobs"), 176);
        Y = 22 + 40 * ceilDiv(o, v) + 8;
    }
    if (p > 0) {
        if (d.clipGrid) {
            for (int k = 0; k < u; ++k)
                add(l, Button, QRectF(22 + c * k + (c - 16) / 2, Y, 16, 16), QStringLiteral("Top %1").arg(k + 1), amber,
                    QStringLiteral("Top buttons"))
                    .round
                    = true;
            Y += 24;
        }
        for (int i = 0; i < p; ++i)
            add(l, Pad, QRectF(22 + c * (i % u), Y + c * (i / u), c - e, c - e), QStringLiteral("Pad %1").arg(i + 1),
                padBlue, QStringLiteral("Pads"), 144);
        if (d.clipGrid) {
            for (int k = 0; k < r; ++k)
                add(l, Button, QRectF(26 + u * c, Y + c * k + (c - e - 16) / 2, 16, 16),
                    QStringLiteral("Side %1").arg(k + 1), green, QStringLiteral("Side buttons"))
                    .round
                    = true;
            Z += 28;
        }
        Y += r * c + 6;
    }
    const int b = std::max(0, d.buttonRows);
    static const char* const stripNames[] = {"Solo", "Mute", "Record"};
    for (int fi = 0; fi < f; ++fi) {
        for (int j = 0; j < b; ++j)
            add(l, Button, QRectF((kw - 28) / 2 + fi * kw + 22, Y + 22 * j, 28, 16),
                QStringLiteral("%1 %2").arg(QLatin1String(stripNames[j % 3])).arg(fi + 1),
                j == 1 ? amber : j == 2 ? red : green, QStringLiteral("Strip buttons"));
        add(l, Fader, QRectF((kw - 22) / 2 + fi * kw + 22, Y + 22 * b + (b > 0 ? 4 : 0), 22, 120),
            QStringLiteral("Fader %1").arg(fi + 1), blue, QStringLiteral("Faders"), 176);
    }
    if (f > 0) {
        Z = std::max(Z, f * kw + 22);
        // Two button rows take 44, followed by a gap of 4, the 120 of the fader and 8 below it:
        // 176, which is 22 * 2 + 132. Without buttons it is 120 + 8.
        Y += b > 0 ? 22 * b + 132 : 128;
    }
    if (d.transport) {
        static const char* const names[] = {"Rewind", "Forward", "Stop", "Play", "Record"};
        // The order matters: glyphs 91 to 95 are counted off along these names, and they are the
        // same codes the other layouts use for these buttons. No message is given, so the buttons
        // stay unmapped until bound.
        for (int i = 0; i < 5; ++i)
            add(l, Button, QRectF(22 + 38 * i, Y + 2, 32, 20), QLatin1String(names[i]),
                i == 3 ? green : i == 4 ? red : blue, QStringLiteral("Transport"))
                .glyph
                = 91 + i;
        Z = std::max(212.0, Z);
        Y += 30;
    }
    l.size = QSizeF(std::max(200.0, Z + 22), Y + 16);
    return l;
}

// A negative note means that the message is unknown, so the status becomes -1 as well.
void addSurfaceButton(Layout& l, double x, double y, const QString& label, const QString& group, int note,
                      const QColor& color)
{
    add(l, Button, QRectF(x, y, 42, 22), label, color, group, note >= 0 ? 144 : -1, note);
}

void addTransportButton(Layout& l, const QString& label, double cx, double cy, double diameter, int note,
                        const QColor& color)
{
    Control& c = add(l, Button, QRectF(cx - diameter / 2, cy - diameter / 2, diameter, diameter), label, color,
                     QStringLiteral("Transport"), 144, note);
    c.glyph = note;
    c.round = true;
}

} // namespace

bool isBlackKey(int note)
{
    // The second modulo is for negative notes, whose remainder is negative in C++: -2 becomes 10,
    // a black key.
    const int pc = ((note % 12) + 12) % 12;
    return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
}

// A size of 0 or less becomes 5 inches, and g.inches reports the size used so that the caller's
// text agrees with the drawing. At 5 inches the cabinet is 170 mm, or about 362 units, wide and
// 1.3 times that, about 470, high.
SpeakerGeometry speakerGeometry(double wooferInches)
{
    SpeakerGeometry g;
    g.inches = wooferInches > 0 ? wooferInches : 5;
    g.width = (22 * g.inches + 60) * kPerMm;
    g.height = 1.3 * (22 * g.inches + 60) * kPerMm;
    g.gap = 0.9 * g.width;
    g.margin = 0.3 * g.width;
    g.plinth = 0.45 * g.height;
    return g;
}

// Fixed positions for one model. Arm 0, Solo 8, Mute 16 and controller 16 are the same messages
// that faderControllerLayout gives its first strip. Buttons passed -1 show as unmapped until a
// binding supplies their message.
Layout faderPortLayout()
{
    Layout l;
    l.size = QSizeF(300, 390);
    add(l, Fader, QRectF(22, 66, 40, 300), QStringLiteral("Fader"), blue, {}, 224, 0);
    const QString track = QStringLiteral("Track buttons"), automation = QStringLiteral("Automation");
    addSurfaceButton(l, 96, 66, QStringLiteral("Solo"), track, 8, green);
    addSurfaceButton(l, 146, 66, QStringLiteral("Mute"), track, 16, amber);
    addSurfaceButton(l, 196, 66, QStringLiteral("Arm"), track, 0, red);
    addSurfaceButton(l, 246, 66, QStringLiteral("Shift"), {}, 70, grey);
    addSurfaceButton(l, 96, 102, QStringLiteral("Bypass"), track, -1, blue);
    addSurfaceButton(l, 146, 102, QStringLiteral("Touch"), automation, 77, red);
    addSurfaceButton(l, 196, 102, QStringLiteral("Write"), automation, 75, red);
    addSurfaceButton(l, 246, 102, QStringLiteral("Read"), automation, 74, green);
    add(l, Knob, QRectF(170, 136, 50, 50), QStringLiteral("Encoder"), blue, {}, 176, 16);
    const QString nav = QStringLiteral("Navigation"), session = QStringLiteral("Session buttons");
    addSurfaceButton(l, 98, 150, QStringLiteral("Prev"), nav, 48, blue);
    addSurfaceButton(l, 248, 150, QStringLiteral("Next"), nav, 49, blue);
    addSurfaceButton(l, 96, 202, QStringLiteral("Link"), session, -1, blue);
    addSurfaceButton(l, 146, 202, QStringLiteral("Pan"), session, 42, blue);
    addSurfaceButton(l, 196, 202, QStringLiteral("Channel"), session, -1, blue);
    addSurfaceButton(l, 246, 202, QStringLiteral("Scroll"), session, -1, blue);
    addSurfaceButton(l, 96, 236, QStringLiteral("Master"), session, -1, amber);
    addSurfaceButton(l, 146, 236, QStringLiteral("Click"), session, 89, green);
    addSurfaceButton(l, 196, 236, QStringLiteral("Section"), session, -1, blue);
    addSurfaceButton(l, 246, 236, QStringLiteral("Marker"), session, 84, blue);
    addTransportButton(l, QStringLiteral("Loop"), 132, 290, 30, 86, blue);
    addTransportButton(l, QStringLiteral("Rewind"), 182, 290, 30, 91, blue);
    addTransportButton(l, QStringLiteral("Forward"), 232, 290, 30, 92, blue);
    addTransportButton(l, QStringLiteral("Stop"), 120, 334, 32, 93, grey);
    addTransportButton(l, QStringLiteral("Play"), 182, 342, 46, 94, green);
    addTransportButton(l, QStringLiteral("Record"), 246, 334, 32, 95, red);
    return l;
}

Layout kindLayout(int kind, const Device& device)
{
    switch (kind) {
    case AudioInterface: return audioInterfaceLayout(device);
    case Headphones: {
        Layout l;
        add(l, Jack, QRectF(60, 150, 30, 30), QStringLiteral("Left"), blue);
        add(l, Jack, QRectF(230, 150, 30, 30), QStringLiteral("Right"), blue);
        l.size = QSizeF(320, 240);
        return l;
    }
    case FaderController: return faderControllerLayout(device);
    case Keyboard: return keyboardLayout(device);
    case MidiController: return midiControllerLayout(device);
    case PadController: return padControllerLayout(device);
    case Speakers: return speakersLayout(device);
    case Microphone: return microphoneLayout(device);
    default: {
        Layout l;
        add(l, Spot, QRectF(40, 196, 70, 14), QStringLiteral("Speakers"), blue).hint
            = QStringLiteral("Built into the computer");
        l.size = QSizeF(360, 230);
        return l;
    }
    }
}

Layout deviceLayout(int kind, const Device& device)
{
    Layout l = kind == FaderController && device.modelKey == QLatin1String("faderport2018") ? faderPortLayout()
                                                                                             : kindLayout(kind, device);
    // These kinds leave before bindings and custom controls are looked at, so they keep exactly
    // what their builder made.
    if (kind == AudioInterface || kind == Computer || kind == Headphones || kind == Speakers || kind == Microphone)
        return l;
    for (Control& c : l.controls) {
        // A binding replaces the message the builder assumed and adds the channel. The continue
        // keeps a bound control from being marked as unmapped below.
        const auto bound = device.bindings.constFind(c.label);
        if (!device.bindings.isEmpty() && bound != device.bindings.cend()) {
            c.midiStatus = bound->kind;
            c.midiNumber = bound->number;
            c.channel = bound->channel;
            c.mapState = 1;
            continue;
        }
        // A control whose message is not known in full (a keyboard's knob sends some controller) is unmapped.
        if ((c.midiStatus < 0 || c.midiNumber < 0) && (c.kind == Fader || c.kind == Knob || c.kind == Button)) {
            c.mapState = 2;
            if (c.hint.isEmpty())
                c.hint = QStringLiteral("Not mapped yet");
        }
    }
    const int n = int(device.customControls.size());
    if (n > 0) {
        // Tiles start at the old height H, in four columns with 20 left free at each side: a width
        // of 300 gives cells of 65 and tiles of 57. Five custom controls need two rows and add 82
        // to the height.
        const double W = l.size.width(), H = l.size.height();
        const double c = (W - 40) / 4;
        for (int i = 0; i < n; ++i) {
            const CustomControl& custom = device.customControls[i];
            // Added after the loop above, so these tiles are not looked up in the bindings and
            // have to set their own channel and mapState.
            Control& tile = add(l, Learned, QRectF(20 + (i % 4) * c, H + (i / 4) * 34, c - 8, 26), custom.name, blue,
                                QStringLiteral("Your controls"), custom.binding.kind, custom.binding.number);
            tile.channel = custom.binding.channel;
            tile.mapState = 1;
        }
        l.size.setHeight(H + ceilDiv(n, 4) * 34 + 14);
    }
    return l;
}

} // namespace hwpage
