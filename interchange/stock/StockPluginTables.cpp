/*
 * Answers two kinds of question about stock devices: which category word an id carries, and what
 * name and range a parameter row holds. The category look-up goes through a hash built on the
 * first call. The row look-ups walk raw 84-byte rows, compare ids through rowId and hand a match
 * to fillFacts, which copies the fields out at fixed offsets. Without a match the caller's facts
 * stay as they were, so found must be false beforehand to mean anything.
 */
#include "interchange/stock/StockPluginTables.h"

#include <QHash>

#include <cstring>

namespace stockplugins {

QString categoryForId(const QString& id)
{
    // Built once; static initialisation is thread-safe.
    static const QHash<QString, QString> table = [] {
        static const char* const rows[][2] = {
            { "amp", "drive" },           { "autopan", "modulation" },   { "autotune", "pitch" },
            { "bitcrush", "drive" },      { "chorus", "modulation" },    { "comp", "dynamics" },
            { "compressor", "dynamics" }, { "convolution", "reverb" },   { "deesser", "dynamics" },
            { "delay", "delay" },         { "eq", "eq" },                { "filter", "filter" },
            { "flanger", "modulation" },  { "gate", "dynamics" },        { "imager", "utility" },
            { "limiter", "dynamics" },    { "meter", "meter" },          { "multiband", "dynamics" },
            { "phaser", "modulation" },   { "pump", "dynamics" },        { "reverb", "reverb" },
            { "saturation", "drive" },    { "shuffle", "modulation" },   { "transient", "dynamics" },
            { "utility", "utility" },     { "vocoder", "pitch" },        { "drummachine", "drums" },
            { "drumcomputer", "drums" },  { "fm", "synth" },             { "sampler", "sampler" },
            { "soundfont", "sampler" },   { "strings", "orchestral" },   { "vx3", "keys" },
            { "organ", "keys" },          { "morvbass", "bass" },        { "morvsynth", "synth" },
            { "mvsynth", "synth" },       { "triosynth", "synth" },
        };
        QHash<QString, QString> t;
        for (const auto& row : rows)
            t.insert(QStringLiteral("morvellan.") + QLatin1String(row[0]), QLatin1String(row[1]));
        return t;
    }();
    // An unknown id yields a null QString, since value() returns a default-constructed entry and
    // inserts nothing.
    return table.value(id);
}

} // namespace stockplugins

namespace {

constexpr int kRowSize = 84;

std::int32_t rowId(const unsigned char* row)
{
    // Copied bytewise because the rows arrive as untyped memory with no promise of alignment.
    std::int32_t id;
    std::memcpy(&id, row, 4);
    return id;
}

void fillFacts(const unsigned char* row, ParamRowFacts& facts)
{
    const char* name = reinterpret_cast<const char*>(row + 4);
    // A name of 48 bytes fills its field without a terminator, so the length is capped there.
    facts.name = QString::fromUtf8(name, qsizetype(strnlen(name, 48)));
    float minimum, maximum;
    std::int32_t stepped;
    std::memcpy(&minimum, row + 68, 4);
    std::memcpy(&maximum, row + 72, 4);
    std::memcpy(&stepped, row + 80, 4);
    facts.minimum = minimum;
    facts.maximum = maximum;
    // Only bit 0 counts: a kind of 1 is stepped, while 0 and 2 are not.
    facts.stepped = (stepped & 1) != 0;
    facts.found = true;
}

} // namespace

void findParamRowFirst(std::int32_t wanted, ParamRowFacts& facts, const void* rows, int count)
{
    const auto* bytes = static_cast<const unsigned char*>(rows);
    for (int i = 0; bytes && i < count; ++i)
        if (rowId(bytes + i * kRowSize) == wanted) {
            fillFacts(bytes + i * kRowSize, facts);
            return;
        }
}

void findParamRowLast(std::int32_t wanted, ParamRowFacts& facts, const void* rows, int count)
{
    // There is no early return: with ids 5, 7, 5 a search for 5 ends with the third row's facts.
    const auto* bytes = static_cast<const unsigned char*>(rows);
    for (int i = 0; bytes && i < count; ++i)
        if (rowId(bytes + i * kRowSize) == wanted)
            fillFacts(bytes + i * kRowSize, facts);
}
