/*
 * Turns effect chains into text and back, and turns typed note and controller lists into numbers.
 * Writing and reading a chain both go through settingsOf, so the same keys serve both directions;
 * rates and arp modes are stored as indices but written by name. The chain reader builds its
 * result aside and hands it over once the whole text has parsed, which environmentChain relies on
 * to stay empty after an error. The two list readers fill their output as they go, so a false
 * result can leave part of a list behind.
 */
#include "model/edits/MidiFxText.h"

#include "model/edits/MidiFxProcess.h"

#include <QRegularExpression>
#include <QStringList>
#include <QtGlobal>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace midifx {

namespace {

// The place in this array is the stored value of the mode setting of kind 7, so reordering it
// would change what stored numbers mean.
constexpr const char* kArpModes[] = {"up", "down", "updown", "downup", "played", "random"};

bool isDelimiter(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',';
}

// Runs of delimiters collapse, so "arp,, off" gives two tokens. A blank segment gives an empty
// list, which parseChain skips.
QList<QByteArray> tokens(const QByteArray& segment)
{
    QList<QByteArray> out;
    qsizetype i = 0;
    while (i < segment.size()) {
        while (i < segment.size() && isDelimiter(segment[i]))
            ++i;
        const qsizetype from = i;
        while (i < segment.size() && !isDelimiter(segment[i]))
            ++i;
        if (i > from)
            out.append(segment.mid(from, i - from));
    }
    return out;
}

// A number filling the whole value, read the same whatever the program's locale.
bool parseNumber(const QByteArray& value, double& out)
{
    if (value.isEmpty())
        return false;
    // Created once and kept. Plain strtod follows the process locale, and one with a decimal comma
    // would stop reading "0.5" after the 0.
    static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
    const char* begin = value.constData();
    char* end = nullptr;
    const double d = strtod_l(begin, &end, c);
    // strtod_l skips leading white space and stops at the first character it cannot use, so both
    // ends are checked: "3x" fails because the end falls short. "inf" and "nan" do pass, hence the
    // isfinite test in parseChain.
    if (end != begin + value.size() || std::isspace(static_cast<unsigned char>(value[0])))
        return false;
    out = d;
    return true;
}

int rateIndexOf(const QByteArray& value)
{
    const auto& rows = rateTable();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (value == rows[i].name)
            return int(i);
    return -1;
}

int arpModeOf(const QByteArray& value)
{
    for (int i = 0; i < 6; ++i)
        if (value == kArpModes[i])
            return i;
    return -1;
}

int clampedIndex(float v, int last)
{
    // fmax turns NaN into 0, and limiting comes before rounding so that lround gets a small
    // number. With last = 5, 2.6 gives 3 and 7.2 gives 5.
    return int(std::lround(std::fmin(std::fmax(v, 0.0f), float(last))));
}

// Six significant digits in the general form, whatever the program's locale.
QByteArray general(double v)
{
    return QByteArray::number(v, 'g', 6);
}

} // namespace

QByteArray chainToText(const Chain& chain)
{
    QByteArray text;
    for (const Effect& e : chain) {
        const auto specs = settingsOf(e.kind);
        // Skipped ahead of the separator, so a kind without settings leaves no stray "; ".
        if (specs.empty())
            continue;
        if (!text.isEmpty())
            text += "; ";
        text += kindId(e.kind).toLatin1();
        if (!e.on)
            text += " off";
        for (std::size_t i = 0; i < specs.size(); ++i) {
            const float v = e.settings[i];
            // An exact comparison. A setting left out here is read back as the value makeEffect
            // starts it with.
            if (v == specs[i].defaultValue)
                continue;
            text += ' ';
            text += specs[i].key;
            text += '=';
            const bool rate = std::strcmp(specs[i].key, "rate") == 0;
            const bool arpMode = e.kind == 7 && std::strcmp(specs[i].key, "mode") == 0;
            // Tested before the names: clampedIndex would turn NaN into the first name, and
            // llround has no defined result for NaN or infinity.
            if (!std::isfinite(v))
                text += general(double(v));
            else if (rate)
                text += rateTable()[std::size_t(clampedIndex(v, 16))].name;
            else if (arpMode)
                text += kArpModes[clampedIndex(v, 5)];
            else if (specs[i].integer)
                text += QByteArray::number(qlonglong(std::llround(double(v))));
            else
                text += general(double(v));
        }
    }
    return text;
}

// The first token of each segment names the effect, and the rest may come in any order; a repeated
// setting overwrites the earlier one. Empty text succeeds with an empty chain.
bool parseChain(const QByteArray& text, Chain& out, QString* error)
{
    const auto fail = [&](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    Chain result;
    for (const QByteArray& segment : text.split(';')) {
        const QList<QByteArray> parts = tokens(segment);
        if (parts.isEmpty())
            continue;
        int kind = 0;
        // The test on kind ends the loop at the first match, and 0 is left to mean that no name
        // fitted. The match is case-sensitive.
        for (int k = 1; k <= 8 && kind == 0; ++k)
            if (parts[0] == kindId(k).toLatin1())
                kind = k;
        if (kind == 0)
            return fail(QStringLiteral("unknown effect '%1'").arg(QString::fromLatin1(parts[0])));
        Effect e = makeEffect(kind);
        const auto specs = settingsOf(kind);
        for (qsizetype t = 1; t < parts.size(); ++t) {
            const QByteArray& token = parts[t];
            if (token == "off" || token == "on") {
                e.on = token == "on";
                continue;
            }
            const qsizetype eq = token.indexOf('=');
            if (eq < 0)
                return fail(QStringLiteral("expected key=value, got '%1'").arg(QString::fromLatin1(token)));
            const QByteArray key = token.left(eq), value = token.mid(eq + 1);
            // One past the last slot stands for "not found", so it must be ruled out before
            // e.settings is indexed.
            std::size_t slot = specs.size();
            for (std::size_t i = 0; i < specs.size(); ++i)
                if (key == specs[i].key)
                    slot = i;
            if (slot == specs.size())
                return fail(QStringLiteral("%1 has no setting '%2'").arg(kindId(kind), QString::fromLatin1(key)));
            // Names are tried before numbers: "rate=1/16" would fail as a number, since reading
            // stops at the slash. A value that is no name falls through, so "mode=2" selects index
            // 2, the same as "mode=updown".
            int named = -1;
            if (key == "rate")
                named = rateIndexOf(value);
            else if (kind == 7 && key == "mode")
                named = arpModeOf(value);
            double number = 0.0;
            if (named >= 0)
                number = named;
            else if (!parseNumber(value, number))
                return fail(QStringLiteral("'%1' is not a value for %2")
                                .arg(QString::fromLatin1(value), QString::fromLatin1(key)));
            // Held within the float range first: a larger double does not convert.
            e.settings[slot] = std::isfinite(number) ? float(std::fmax(std::fmin(number, 1e30), -1e30)) : float(number);
        }
        e.normalise();
        // Checked before appending, so a full chain is accepted and one effect more fails the
        // whole text. Effects switched off count too; blank segments do not.
        if (result.size() >= kMaxEffects)
            return fail(QStringLiteral("a chain holds at most 8 effects"));
        result.append(e);
    }
    out = std::move(result);
    return true;
}

const Chain& environmentChain()
{
    // The language runs this initialiser once even when several threads make the first call
    // together. Later changes to the variable go unnoticed.
    static const Chain chain = [] {
        Chain c;
        if (!qEnvironmentVariableIsSet("MORVELLAN_MIDI_FX"))
            return c;
        QString error;
        if (!parseChain(qgetenv("MORVELLAN_MIDI_FX"), c, &error))
            qWarning("MORVELLAN_MIDI_FX ignored: %s", qPrintable(error));
        return c;
    }();
    return chain;
}

} // namespace midifx

QString noteNamesText(const QList<int>& notes)
{
    QStringList names;
    const auto& classes = midifx::pitchClassNames();
    for (int n : notes) {
        const int k = std::clamp(n, 0, 127);
        // Octaves start at -1: 60 gives 60 / 12 - 1 = 4 with class 0, and 127 gives octave 9 with
        // class 7.
        names.append(QStringLiteral("%1%2").arg(QLatin1String(classes[std::size_t(k % 12)])).arg(k / 12 - 1));
    }
    return names.join(QStringLiteral(", "));
}

// Each part is tried as a decimal number first, then as a name. Empty text gives a valid empty
// list.
bool parseNoteList(const QString& text, QList<int>& out)
{
    out.clear();
    static const QRegularExpression split(QStringLiteral("[,;\\s]+"));
    static const QRegularExpression name(QStringLiteral("^([A-Ga-g])([#b]?)(-?\\d+)$"));
    static constexpr int kClass[7] = {9, 11, 0, 2, 4, 5, 7}; // A..G
    for (const QString& part : text.split(split, Qt::SkipEmptyParts)) {
        bool ok = false;
        int note = part.toInt(&ok, 10);
        if (!ok) {
            const QRegularExpressionMatch m = name.match(part);
            if (!m.hasMatch())
                return false;
            const int octave = m.captured(3).toInt(&ok, 10);
            // Bounded before the multiplication so that it cannot overflow. Octave -2 is let in
            // because "B#-2" comes to 11 - 24 + 12 + 1 = 0, a valid note.
            if (!ok || octave < -2 || octave > 11)
                return false;
            // The added 12 makes octave -1 start at 0: "C4" is 0 + 48 + 12 = 60, and "Bb3" is 11 +
            // 36 + 12 - 1 = 58.
            note = kClass[m.captured(1).toUpper().at(0).unicode() - 'A'] + 12 * octave + 12;
            if (m.captured(2) == QLatin1String("#"))
                ++note;
            else if (m.captured(2) == QLatin1String("b"))
                --note;
        }
        if (note < 0 || note > 127)
            return false;
        out.append(note);
    }
    // The limit is tested last, so a longer list returns false with all its notes in `out`.
    return out.size() <= 4;
}

bool parseControllerList(const QString& text, QList<std::pair<int, int>>& out)
{
    out.clear();
    // The pattern takes digits without a sign, so the upper limit of 127 is the one range test
    // needed below. toInt still reports numbers too large for an int.
    static const QRegularExpression pair(QStringLiteral("^\\s*(?:cc)?\\s*(\\d+)\\s*[=:]\\s*(\\d+)\\s*$"),
                                         QRegularExpression::CaseInsensitiveOption);
    // Commas alone separate the entries, because spaces may occur inside one, as in "CC 32 = 1".
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (part.trimmed().isEmpty())
            continue;
        const QRegularExpressionMatch m = pair.match(part);
        if (!m.hasMatch())
            return false;
        bool okNumber = false, okValue = false;
        const int number = m.captured(1).toInt(&okNumber, 10);
        const int value = m.captured(2).toInt(&okValue, 10);
        if (!okNumber || !okValue || number > 127 || value > 127)
            return false;
        out.append({number, value});
    }
    return out.size() <= 4;
}
