/*
 * Finds a category word by looking for lower-case substrings in one fixed table, with no stored
 * state. The tag search and the name search lower-case their text and share match(), so both
 * follow the same table order.
 */
#include "ui/browser/PluginCategoryWords.h"

namespace {

struct Word {
    const char* needle; // lower case
    const char* category;
    bool instrument;
};

// Checked in order; the first whose kind fits and whose needle occurs wins.
constexpr Word kWords[] = {
    { "reverb", "reverb", false },   { "delay", "delay", false },         { "echo", "delay", false },
    { "comp", "dynamics", false },   { "dynamics", "dynamics", false },   { "limit", "dynamics", false },
    { "gate", "dynamics", false },   { "eq", "eq", false },               { "filter", "filter", false },
    { "distortion", "drive", false }, { "drive", "drive", false },        { "chorus", "modulation", false },
    { "flanger", "modulation", false }, { "phaser", "modulation", false }, { "modulation", "modulation", false },
    { "pitch", "pitch", false },     { "analy", "analyzer", false },     { "drum", "drums", true },
    { "sampler", "sampler", true },  { "piano", "keys", true },           { "organ", "keys", true },
    { "synth", "synth", true },      { "bass", "bass", true },
};

// Table order settles a text with several needles: the instrument "Bass Synth" gives "synth",
// because that entry stands before "bass".
QString match(const QString& lower, bool instrument)
{
    for (const Word& w : kWords)
        if (w.instrument == instrument && lower.contains(QLatin1String(w.needle)))
            return QString::fromLatin1(w.category);
    return QString();
}

} // namespace

QString pluginCategoryFromTags(const QStringList& tags, bool instrument)
{
    // Tag order comes before table order: { "Delay", "Reverb" } for an effect gives "delay",
    // though "reverb" is listed first.
    for (const QString& tag : tags) {
        const QString found = match(tag.toLower(), instrument);
        if (!found.isEmpty())
            return found;
    }
    return QString();
}

QString pluginCategoryFromName(const QString& name, bool instrument)
{
    return match(name.toLower(), instrument);
}
