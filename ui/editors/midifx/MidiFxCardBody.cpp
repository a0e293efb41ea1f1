// The rows of a MIDI effect card's body, per kind, and the sync that brings
// the effect's settings back into them.
#include "ui/editors/midifx/MidiFxCard.h"

#include "model/edits/MidiFxProcess.h"

#include <algorithm>
#include <cmath>

namespace midifxui {

namespace {

// Rounds half away from zero, so 2.5 gives 3 and -2.5 gives -3. NaN and infinities become 0 first,
// because lround has no usable result for them.
long n(double v)
{
    return std::isfinite(v) ? std::lround(v) : 0;
}

// The setting value behind each rate segment, in the order of the labels in rateRow: segment 3
// stores 11. Labels, table and the loops over 6 entries must change together.
constexpr int kRates[] = { 5, 8, 9, 11, 12, 14 };
// The setting value behind each order segment. The value 3 is left out, so segment 3 stores 4, and
// an effect holding 3 shows no segment selected.
constexpr int kArpOrders[] = { 0, 1, 2, 4, 5 };

QStringList pitchNames()
{
    QStringList names;
    for (const char* name : midifx::pitchClassNames())
        names.append(QString::fromLatin1(name));
    return names;
}

QStringList scaleNames()
{
    QStringList names;
    for (const midifx::ScaleRow& row : midifx::ScaleTable())
        names.append(QString::fromLatin1(row.name));
    return names;
}

QStringList chordNames()
{
    QStringList names;
    for (const midifx::ChordRow& row : midifx::ChordTable())
        names.append(QString::fromLatin1(row.name));
    return names;
}

// Turns a scale row into the mask the setting holds. A row outside the table gives 4095, the low
// twelve bits all set; a float holds such a value exactly.
float maskOfRow(int row)
{
    const auto table = midifx::ScaleTable();
    return row >= 0 && row < int(table.size()) ? float(table[std::size_t(row)].mask) : 4095.0f;
}

// 1 and -1 stay singular while 0 counts as plural. With the flag off the result is empty for any
// number.
QString plural(long v, bool pluralUnlessOne)
{
    return pluralUnlessOne && v != 1 && v != -1 ? QStringLiteral("s") : QString();
}

} // namespace

// The inverse of the mapping in rateRow: 11 gives segment 3. A value with no segment, such as 10,
// gives -1, which clears the selection instead of showing a wrong rate.
int rateSegmentForSetting(double rate)
{
    const long r = n(rate);
    for (int i = 0; i < 6; ++i)
        if (kRates[i] == r)
            return i;
    return -1;
}

namespace valuetext {

// Adds a plus sign to positive values by hand, as a negative number brings its own sign: 1.2 reads
// "+1 semitone" and -3 reads "-3 semitones".
QString semitones(double v)
{
    const long k = n(v);
    if (k == 0)
        return QStringLiteral("0 semitones");
    return QStringLiteral("%1%2 semitone%3").arg(k > 0 ? QStringLiteral("+") : QString()).arg(k).arg(plural(k, true));
}

QString wholeNumber(double v)
{
    return QString::number(n(v));
}

// Scales before rounding, so 0.125 becomes 12.5 and reads 13%.
QString percent(double v)
{
    return QStringLiteral("%1%").arg(n(v * 100));
}

// 0.005 is half a percent, the point below which the rounded text would be 0%. Such values, and
// negative ones, read "Off" instead.
QString percentOrOff(double v)
{
    return v < 0.005 ? QStringLiteral("Off") : percent(v);
}

QString signedNumber(double v)
{
    const long k = n(v);
    return QStringLiteral("%1%2").arg(k > 0 ? QStringLiteral("+") : QString()).arg(k);
}

QString spread(double v)
{
    const long k = n(v);
    return k == 0 ? QStringLiteral("Off") : QStringLiteral("\u00B1%1").arg(k);
}

// Uses the same half-percent limit as percentOrOff, so a chance that would round to 0% reads
// "Never".
QString chance(double v)
{
    return v < 0.005 ? QStringLiteral("Never") : QStringLiteral("%1% of notes").arg(n(v * 100));
}

// The test is on the rounded value, so 0.4 already reads "Off".
QString pitchRange(double v)
{
    const long k = n(v);
    if (k == 0)
        return QStringLiteral("Off");
    return QStringLiteral("up to %1 semitone%2").arg(k).arg(k != 1 ? QStringLiteral("s") : QString());
}

} // namespace valuetext

// Puts a fixed-width label beside a control that takes the remaining width. Reparenting makes the
// row own the control, and the row belongs to the card. syncControls asks for controls by this
// same label text, so a label changed in buildBody must change there too.
QWidget* Card::addRow(const QString& label, QWidget* control)
{
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* rowLabel = new RowLabel(label, row);
    rowLabel->setFixedSize(58, 22);
    layout->addWidget(rowLabel);
    control->setParent(row);
    layout->addWidget(control, 1);
    m_body->addWidget(row);
    m_rows.append({ label, control });
    ++m_rowCount;
    return row;
}

// Builds a bar whose changes go to one settings slot. The drag key is handed on to setSetting, so
// all reports of one drag carry the same key. The bar gets no current value here; syncControls
// supplies it afterwards.
ValueBar* Card::bar(double minimum, double maximum, double resetValue, bool centred,
                    std::function<QString(double)> format, int slot, const QString& undoText)
{
    auto* b = new ValueBar(minimum, maximum, this);
    b->resetValue = resetValue;
    b->centred = centred;
    // The fill grows from the origin: from zero in a centred bar such as -24 to 24, from the left
    // end otherwise.
    b->origin = centred ? 0.0 : minimum;
    b->format = std::move(format);
    b->changed = [this, slot, undoText](double value, std::uint64_t key) {
        setSetting(slot, float(value), undoText, key);
    };
    return b;
}

Segmented* Card::segments(const QStringList& labels, std::function<void(int)> chosen)
{
    auto* s = new Segmented(labels, this);
    s->chosen = std::move(chosen);
    return s;
}

Picker* Card::picker(const QStringList& items, std::function<void(int)> chosen)
{
    auto* p = new Picker(items, this);
    p->chosen = std::move(chosen);
    return p;
}

// Stores the table value, not the segment index: "1/16" is index 3 and stores 11. A click is no
// drag, so the key is 0.
Segmented* Card::rateRow(int slot, const QString& undoText)
{
    return segments({ "1/4", "1/8", "1/8T", "1/16", "1/16T", "1/32" }, [this, slot, undoText](int i) {
        if (i >= 0 && i < 6)
            setSetting(slot, float(kRates[i]), undoText, 0);
    });
}

// Writes the chord straight into the settings and reports once at the end, so picking a chord is
// one change and not one per slot. A row outside the table leaves the effect untouched. The
// inversion in slot 12 is kept.
void Card::chooseChord(int row)
{
    const auto table = midifx::ChordTable();
    if (row < 0 || row >= int(table.size()))
        return;
    for (int v = 0; v < 4; ++v)
        m_effect.settings[std::size_t(v)] = float(table[std::size_t(row)].intervals[std::size_t(v)]);
    // The table row fills slots 0 to 3; these two are cleared so that values of an earlier chord
    // do not linger beside it.
    m_effect.settings[4] = 0.0f;
    m_effect.settings[5] = 0.0f;
    // The controls are brought up to date before the report goes out, so whoever receives it finds
    // the card already showing the new chord.
    syncControls();
    update();
    if (m_changed)
        m_changed(m_effect, QStringLiteral("Chord Type"), 0);
}

// Adds the rows of the effect's kind and then fills them in. The slot numbers and labels used here
// must agree with the same case in syncControls. A kind without a case gets no rows.
void Card::buildBody()
{
    using namespace valuetext;
    // For choices whose index is itself the stored value. Choices that need an offset, a table or
    // a reversed order bring their own lambda.
    auto set = [this](int slot, const QString& text) {
        return [this, slot, text](int index) { setSetting(slot, float(index), text, 0); };
    };
    switch (m_effect.kind) {
    case 1:
        addRow("Semitones", bar(-24, 24, 0, true, semitones, 0, "Transpose Semitones"));
        // Index 0 to 4 maps to -2 to +2, so "+1" at index 3 stores 1.
        addRow("Octaves", segments({ "-2", "-1", "0", "+1", "+2" }, [this](int i) {
                   setSetting(1, float(i - 2), "Transpose Octaves", 0);
               }));
        break;
    case 2:
        // The setting is 1 for following the song key, but that choice comes first, so index 0
        // stores 1 and index 1 stores 0.
        addRow("Key from", segments({ "Song key", "Its own" }, [this](int i) {
                   setSetting(3, i == 0 ? 1.0f : 0.0f, "Scale: Follow Song Key", 0);
               }));
        addRow("Key", picker(pitchNames(), set(0, "Scale Key")));
        // Stores the mask of the chosen scale, not its row, so syncControls has to look the row up
        // again from the mask.
        addRow("Scale", picker(scaleNames(), [this](int row) { setSetting(1, maskOfRow(row), "Scale", 0); }));
        addRow("Outside", segments({ "Nearest", "Up", "Down", "Drop" }, set(2, "Scale: Notes Outside")));
        break;
    case 3:
        addRow("Start from", segments({ "As played", "Fixed" }, set(0, "Velocity Mode")));
        addRow("Fixed", bar(1, 127, 100, false, wholeNumber, 1, "Velocity Fixed Value"));
        // The rows follow reading order and not slot order: Scale and Offset use slots 4 and 5,
        // Compress and Toward use 2 and 3.
        addRow("Scale", bar(0, 2, 1, false, percent, 4, "Velocity Scale"));
        addRow("Offset", bar(-127, 127, 0, true, signedNumber, 5, "Velocity Offset"));
        addRow("Compress", bar(0, 1, 0, false, percentOrOff, 2, "Velocity Compress"));
        addRow("Toward", bar(1, 127, 100, false, wholeNumber, 3, "Velocity Compress Toward"));
        addRow("Random", bar(0, 127, 0, false, spread, 6, "Velocity Random"));
        break;
    case 4:
        addRow("Chord", picker(chordNames(), [this](int row) { chooseChord(row); }));
        addRow("Inversion", segments({ "Root", "1st", "2nd", "3rd" }, set(12, "Chord Inversion")));
        break;
    case 5:
        addRow("Mode", segments({ "Percent", "Fixed", "On release" }, set(0, "Note Length Mode")));
        addRow("Percent", bar(0.05, 4, 1, false, percent, 1, "Note Length Percent"));
        addRow("Length", rateRow(2, "Note Length"));
        break;
    case 6:
        addRow("Drop", bar(0, 1, 0, false, chance, 0, "Random Drop Chance"));
        addRow("Pitch", bar(0, 24, 0, false, pitchRange, 1, "Random Pitch Range"));
        addRow("Direction", segments({ "Both", "Up", "Down" }, set(2, "Random Direction")));
        addRow("Key", picker(pitchNames(), set(3, "Random Key")));
        addRow("Scale", picker(scaleNames(), [this](int row) { setSetting(4, maskOfRow(row), "Random Scale", 0); }));
        break;
    case 7:
        addRow("Order", segments({ "Up", "Down", "Up-Down", "Played", "Random" }, [this](int i) {
                   if (i >= 0 && i < 5)
                       setSetting(0, float(kArpOrders[i]), "Arpeggiator Order", 0);
               }));
        addRow("Rate", rateRow(1, "Arpeggiator Rate"));
        addRow("Gate", bar(0.05, 2, 0.8, false, percent, 2, "Arpeggiator Gate"));
        addRow("Octaves", segments({ "1", "2", "3", "4" }, [this](int i) {
                   setSetting(3, float(i + 1), "Arpeggiator Octaves", 0);
               }));
        addRow("Swing", bar(0, 0.5, 0, false, percentOrOff, 4, "Arpeggiator Swing"));
        break;
    case 8:
        addRow("Rate", rateRow(0, "Note Repeat Rate"));
        addRow("Gate", bar(0.05, 1, 0.5, false, percent, 1, "Note Repeat Gate"));
        addRow("Swing", bar(0, 0.5, 0, false, percentOrOff, 2, "Note Repeat Swing"));
        break;
    default:
        break;
    }
    // Comes last because it looks up the rows just added. It does nothing while m_open is false,
    // so that flag must be set beforehand for the values to appear.
    syncControls();
}

// Copies the settings into the controls through showValue and setCurrent, which report nothing, so
// a sync cannot set off another change. The casts let a lookup that yields null or another control
// type pass silently.
void Card::syncControls()
{
    if (!m_open)
        return;
    const auto& s = m_effect.settings;
    auto barAt = [this](const char* label, double value) {
        if (auto* b = dynamic_cast<ValueBar*>(control(QString::fromLatin1(label))))
            b->showValue(value);
    };
    auto segAt = [this](const char* label, long index) {
        if (auto* g = dynamic_cast<Segmented*>(control(QString::fromLatin1(label))))
            g->setCurrent(int(index));
    };
    auto pickAt = [this](const char* label, long index, const QString& fallback, bool enabled = true) {
        if (auto* p = dynamic_cast<Picker*>(control(QString::fromLatin1(label)))) {
            p->setCurrent(int(index), fallback);
            p->setEnabled(enabled);
        }
    };
    switch (m_effect.kind) {
    case 1: {
        barAt("Semitones", s[0]);
        const long oct = n(s[1]);
        // Shifts -2..2 to index 0..4: one octave up gives 3. A value outside that range, such as
        // 5, selects nothing.
        segAt("Octaves", oct >= -2 && oct <= 2 ? oct + 2 : -1);
        break;
    }
    case 2: {
        // While the song key is followed, the effect's own key and scale stay visible but their
        // pickers are disabled.
        const bool follows = n(s[3]) == 1;
        segAt("Key from", follows ? 0 : 1);
        pickAt("Key", n(s[0]), QString(), !follows);
        // An index outside the list makes the picker show "Custom", which covers masks that match
        // no row.
        pickAt("Scale", midifx::scaleIndexForMask(int(n(s[1]))), QStringLiteral("Custom"), !follows);
        segAt("Outside", n(s[2]));
        break;
    }
    case 3:
        segAt("Start from", n(s[0]));
        barAt("Fixed", s[1]);
        barAt("Scale", s[4]);
        barAt("Offset", s[5]);
        barAt("Compress", s[2]);
        barAt("Toward", s[3]);
        barAt("Random", s[6]);
        break;
    case 4: {
        pickAt("Chord", midifx::chordIndexOf(m_effect), QStringLiteral("Custom"));
        const long inv = n(s[12]);
        // Inversions above 3 show as "3rd", so 5 still selects the last segment, while a negative
        // value selects none.
        segAt("Inversion", inv < 0 ? -1 : std::min(inv, 3L));
        break;
    }
    case 5:
        segAt("Mode", n(s[0]));
        barAt("Percent", s[1]);
        segAt("Length", rateSegmentForSetting(s[2]));
        break;
    case 6:
        barAt("Drop", s[0]);
        barAt("Pitch", s[1]);
        segAt("Direction", n(s[2]));
        pickAt("Key", n(s[3]), QString());
        pickAt("Scale", midifx::scaleIndexForMask(int(n(s[4]))), QStringLiteral("Custom"));
        break;
    case 7: {
        const long order = n(s[0]);
        long segment = -1;
        // Finds the segment by its stored value: 4 gives segment 3. Without a match the -1 stays
        // and nothing is selected.
        for (int i = 0; i < 5; ++i)
            if (kArpOrders[i] == order)
                segment = i;
        segAt("Order", segment);
        segAt("Rate", rateSegmentForSetting(s[1]));
        barAt("Gate", s[2]);
        // The count starts at 1 and the index at 0, so 1 octave selects segment 0, and a stored 0
        // becomes -1, no selection.
        segAt("Octaves", n(s[3]) - 1);
        barAt("Swing", s[4]);
        break;
    }
    case 8:
        segAt("Rate", rateSegmentForSetting(s[0]));
        barAt("Gate", s[1]);
        barAt("Swing", s[2]);
        break;
    default:
        break;
    }
}

} // namespace midifxui
