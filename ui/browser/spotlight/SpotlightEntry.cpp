/*
 * Decides which format of a plug-in stands for the others, and which category a plug-in belongs
 * to. foldFormats takes a representative per plug-in from preferredIndices and moves the other
 * formats inside it. pluginCategory tries its sources from the most to the least specific, ending
 * with words in the name. The category keys it returns are the ones categoryTable and
 * categoryWords are keyed by, so a new key has to be added in step. The rest are small lookups and
 * wrappers over the plug-in preferences.
 */
#include "ui/browser/spotlight/SpotlightEntry.h"

#include "app/core/SettingsStore.h"
#include "interchange/stock/StockPluginTables.h"
#include "plugins/scan/PluginPreferences.h"
#include "plugins/scan/Vst3Bundles.h"
#include "ui/browser/PluginNameRules.h"
#include "ui/plugins/controller/PluginController.h"

#include <QDir>
#include <QHash>
#include <QSettings>
#include <QVariantMap>

#include <algorithm>

namespace spotlight {

namespace {

// Maps a cleaned plug-in name to the format label chosen for it. It is read from the settings once
// per preferredIndices call, so a changed choice takes effect at the next one.
QVariantMap readPreferredFormats()
{
    const QSettings settings(QStringLiteral("Morvellan"), QStringLiteral("Morvellan"));
    return settings.value(QStringLiteral("plugins/preferredFormats")).toMap();
}

// The lower rank wins. A stored choice for this name gives -1, ahead of ranks from zero up.
int rankOf(const Entry& e, const QVariantMap& preferred)
{
    const QString label = plugins::formatLabel(e.format, e);
    const auto found = preferred.constFind(cleanPluginName(e.name));
    if (found != preferred.constEnd() && found.value().toString() == label)
        return -1;
    return pluginFormatRank(label);
}

struct WordList {
    const char* category;
    std::initializer_list<const char*> words;
};

// Lists are tried in order and a word may match anywhere in the text, so the order of the lists
// settles names that fit several. The text must already be lower case, as the words are.
QString firstMatch(const QString& lower, std::initializer_list<WordList> lists, const char* fallback)
{
    for (const WordList& list : lists)
        for (const char* w : list.words)
            if (lower.contains(QLatin1String(w)))
                return QString::fromLatin1(list.category);
    return QString::fromLatin1(fallback);
}

} // namespace

// Brings spellings of one path to one key: "C:\VST\Foo.dll" and "c:/vst//foo.dll" both give
// "path:c:/vst/foo.dll". An empty path gives an empty key, not a bare prefix.
QString pathKeyFor(const QString& path)
{
    if (path.isEmpty())
        return QString();
    return QStringLiteral("path:") + QDir::cleanPath(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'))).toLower();
}

// Gives, for each entry, the index of the entry that represents it. If entries 0 and 1 are two
// formats of one plug-in and entry 1 ranks lower, the result is 1, 1. An entry that represents
// itself holds its own index.
QList<int> preferredIndices(const QList<Entry>& entries)
{
    const QVariantMap preferred = readPreferredFormats();
    QList<int> out(entries.size());
    QHash<QString, int> representative;
    QList<int> ranks(entries.size());
    for (int j = 0; j < entries.size(); ++j) {
        const Entry& e = entries[j];
        // Built-in plug-ins stay out of the groups, so one sharing a name with an external plug-in
        // neither hides it nor is hidden by it.
        if (e.format == QLatin1String("Built in"))
            continue;
        ranks[j] = rankOf(e, preferred);
        // The suffix keeps an instrument and an effect of the same name apart.
        const QString foldKey = cleanPluginName(e.name) + (e.isInstrument ? QLatin1String("|i") : QLatin1String("|e"));
        auto it = representative.find(foldKey);
        // The strict comparison leaves the earlier entry in place when ranks are equal.
        if (it == representative.end())
            representative.insert(foldKey, j);
        else if (ranks[j] < ranks[*it])
            *it = j;
    }
    // A second pass is needed because a better format may come after the entries it represents.
    for (int j = 0; j < entries.size(); ++j) {
        const Entry& e = entries[j];
        if (e.format == QLatin1String("Built in")) {
            out[j] = j;
            continue;
        }
        // This key must be built exactly as in the first pass. A key that is not found would yield
        // 0 and file the entry under the first one.
        out[j] = representative.value(cleanPluginName(e.name) + (e.isInstrument ? QLatin1String("|i") : QLatin1String("|e")));
    }
    return out;
}

void foldFormats(QList<Entry>& entries)
{
    const QList<int> preferred = preferredIndices(entries);
    QList<QList<Entry>> others(entries.size());
    // The other formats are copied out before the loop below starts moving entries away. A
    // representative has its own index, so no entry is lost by being folded into one that is
    // itself dropped.
    for (int j = 0; j < entries.size(); ++j)
        if (preferred[j] != j)
            others[preferred[j]].append(entries[j]);
    const bool offer = pluginscan::hidesDuplicateFormats();
    QList<Entry> kept;
    kept.reserve(entries.size());
    for (int j = 0; j < entries.size(); ++j) {
        if (preferred[j] != j)
            continue;
        Entry e = std::move(entries[j]);
        // Appends, so formats the entry already carried are kept.
        e.otherFormats += others[j];
        // Sorted by the general format rank, without the stored choice; equal ranks keep their
        // list order.
        std::stable_sort(e.otherFormats.begin(), e.otherFormats.end(), [](const Entry& a, const Entry& b) {
            return pluginFormatRank(plugins::formatLabel(a.format, a)) < pluginFormatRank(plugins::formatLabel(b.format, b));
        });
        e.offerFormats = offer && !e.otherFormats.isEmpty();
        kept.append(std::move(e));
    }
    entries = std::move(kept);
}

// The flag is true for the instrument categories. A key that is not in this table gets an empty
// label from categoryLabel.
const QList<Category>& categoryTable()
{
    static const QList<Category> table = {
        { "eq", "EQ", false },
        { "dynamics", "Dynamics", false },
        { "reverb", "Reverb", false },
        { "delay", "Delay", false },
        { "modulation", "Modulation", false },
        { "drive", "Drive", false },
        { "filter", "Filter", false },
        { "pitch", "Pitch & Vocal", false },
        { "utility", "Stereo & Utility", false },
        { "meter", "Meters", false },
        { "other", "Other effects", false },
        { "synth", "Synths", true },
        { "keys", "Keys & Pianos", true },
        { "drums", "Drums", true },
        { "sampler", "Samplers", true },
        { "bass", "Bass", true },
        { "orchestral", "Orchestral", true },
        { "otherInst", "Other instruments", true },
    };
    return table;
}

// Search words for a category key. Keys without a list here, such as "other", give an empty one.
QStringList categoryWords(const QString& key)
{
    static const QHash<QString, QStringList> words = {
        { "eq", { "eq", "equalizer", "equaliser", "tone" } },
        { "dynamics", { "dynamics", "compressor", "compression", "limiter", "gate", "expander", "transient",
                        "de-esser", "deesser", "sidechain", "ducking" } },
        { "reverb", { "reverb", "verb", "room", "hall", "plate", "space", "ambience" } },
        { "delay", { "delay", "echo" } },
        { "modulation", { "modulation", "chorus", "flanger", "phaser", "tremolo", "vibrato", "autopan", "pan" } },
        { "drive", { "drive", "distortion", "saturation", "saturator", "overdrive", "fuzz", "bitcrush", "amp", "tape",
                     "warm" } },
        { "filter", { "filter", "lowpass", "highpass", "wah" } },
        { "pitch", { "pitch", "tune", "autotune", "vocal", "vocoder", "harmony", "formant" } },
        { "utility", { "utility", "stereo", "width", "imager", "gain", "mono" } },
        { "meter", { "meter", "analyzer", "analyser", "loudness", "spectrum", "scope" } },
        { "synth", { "synth", "synthesizer", "synthesiser", "lead", "pad" } },
        { "keys", { "keys", "piano", "organ", "rhodes", "electric piano" } },
        { "drums", { "drums", "drum", "beat", "808", "kit", "percussion" } },
        { "sampler", { "sampler", "sample", "soundfont" } },
        { "bass", { "bass" } },
        { "orchestral", { "orchestral", "strings", "orchestra" } },
    };
    return words.value(key);
}

QString categoryLabel(const QString& key)
{
    for (const Category& c : categoryTable())
        if (c.key == key)
            return c.label;
    return QString();
}

QString categoryOverride(const QString& key)
{
    if (key.isEmpty())
        return QString();
    return pluginscan::kindOverrides().value(key);
}

// Each source is asked only while the ones before it gave nothing: the override, the built-in
// table, the given sub-categories, the VST3 bundle's module info, then the name. The name step has
// a fallback, so the result is not empty.
QString pluginCategory(const QString& key, const QString& name, const QString& path, const QString& builtInId,
                       bool isInstrument, const QStringList& subCategories)
{
    QString c = categoryOverride(key);
    if (c.isEmpty() && !builtInId.isEmpty())
        c = stockplugins::categoryForId(builtInId);
    if (c.isEmpty() && !subCategories.isEmpty())
        c = categoryFromSubCategories(subCategories, isInstrument);
    if (c.isEmpty()) {
        // Despite its name this call returns the bundle's path, which is empty for other formats.
        // Parsing comes this late so that it is skipped when the record itself has a usable
        // sub-category.
        const QString bundle = pluginscan::isVst3Path(path);
        if (!bundle.isEmpty())
            c = categoryFromSubCategories(vst3bundle::parseModuleInfo(bundle).subCategories, isInstrument);
    }
    if (c.isEmpty())
        c = categoryFromName(name, isInstrument);
    return c;
}

// Compares whole sub-categories, ignoring case, and the first one with a match decides. For an
// effect, "Fx" then "Reverb" gives reverb because "Fx" is not in the table, while "Delay" then
// "Reverb" gives delay. No match gives an empty string, which sends pluginCategory on to its next
// source.
QString categoryFromSubCategories(const QStringList& subCategories, bool isInstrument)
{
    static const QList<QPair<QString, QString>> effects = {
        { "eq", "eq" }, { "dynamics", "dynamics" }, { "reverb", "reverb" }, { "delay", "delay" },
        { "modulation", "modulation" }, { "distortion", "drive" }, { "filter", "filter" }, { "pitch shift", "pitch" },
        { "analyzer", "meter" }, { "spatial", "utility" }, { "tools", "utility" }, { "up-downmix", "utility" },
        { "surround", "utility" },
    };
    static const QList<QPair<QString, QString>> instruments = {
        { "drum", "drums" }, { "piano", "keys" }, { "sampler", "sampler" }, { "synth", "synth" },
    };
    const auto& table = isInstrument ? instruments : effects;
    for (const QString& sub : subCategories) {
        const QString lower = sub.toLower();
        for (const auto& [text, category] : table)
            if (lower == text)
                return category;
    }
    return QString();
}

// List order matters here: "Tape Delay" becomes a delay because that list comes before drive,
// which has "tape", and an instrument called "Bass Kit" lands in drums. A short word added to an
// early list can take names away from the lists after it. Names without a match become "synth" or
// "other".
QString categoryFromName(const QString& name, bool isInstrument)
{
    const QString n = name.toLower();
    if (isInstrument)
        return firstMatch(n,
                          { { "drums", { "drum", "808", "909", "kit", "beat", "perc", "battery" } },
                            { "keys", { "piano", "keys", "rhodes", "ep-1", "organ", "wurli", "clav", "harpsi", "grand" } },
                            { "sampler", { "sampler", "sforzando", "kontakt", "soundfont", "sfz", "sample" } },
                            { "bass", { "bass" } },
                            { "orchestral", { "string", "orchestra", "violin", "cello", "choir", "brass" } } },
                          "synth");
    return firstMatch(n,
                      { { "eq", { "pro-q", "eq", "equal" } },
                        { "dynamics", { "comp", "limit", "gate", "ott", "dynamic", "transient", "pump", "de-ess", "deess",
                                        "pro-c", "pro-l", "pro-g", "pro-mb", "pro-ds", "maximi", "multiband" } },
                        { "reverb", { "verb", "pro-r", "room", "hall", "space", "convol" } },
                        { "delay", { "delay", "echo", "timeless", "tape delay" } },
                        { "modulation", { "chorus", "flang", "phase", "trem", "vibrato", "rotary", "autopan", "micro" } },
                        { "drive", { "dist", "satur", "drive", "crush", "amp", "tape", "saturn", "fuzz", "clip" } },
                        { "filter", { "filter", "simplon", "volcano", "wah" } },
                        { "pitch", { "tune", "pitch", "melodyne", "vocod", "graillon", "harmon", "vocal", "formant",
                                     "neuralnote" } },
                        { "meter", { "meter", "analy", "scope", "spectrum", "loud" } },
                        { "utility", { "imager", "width", "stereo", "utility", "gain", "mono", "trim" } } },
                      "other");
}

QString libraryKindLabel(int kind)
{
    switch (kind) {
    case 0: return QStringLiteral("Audio");
    case 1: return QStringLiteral("Pattern");
    case 2: return QStringLiteral("MIDI");
    case 3: return QStringLiteral("Automation");
    default: return QString();
    }
}

} // namespace spotlight

// A VST2 entry whose name ends in " (32-bit)" gets a label of its own. rankOf compares this label
// with the stored choice, so the choice can tell the two VST2 kinds apart.
QString plugins::formatLabel(const QString& format, const spotlight::Entry& entry)
{
    if (format == QLatin1String("VST2") && entry.name.endsWith(QLatin1String(" (32-bit)")))
        return QStringLiteral("VST2, 32-bit");
    return format;
}

bool pluginscan::hidesDuplicateFormats()
{
    return plugins::showsEveryFormat();
}

// Returns the path up to and including the first ".vst3", with forward slashes, or an empty string
// without one. "C:\V\Foo.VST3\Contents\Foo.vst3" gives "C:/V/Foo.VST3", the outer bundle. The
// search runs on a lower-case copy, so the result keeps its own case; the 5 is the length of
// ".vst3".
QString pluginscan::isVst3Path(const QString& path)
{
    const QString slashed = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
    const qsizetype at = slashed.toLower().indexOf(QLatin1String(".vst3"));
    return at < 0 ? QString() : slashed.left(at + 5);
}

void pluginscan::setFavoritePlugin(const QString& key, bool on)
{
    plugins::setFavorite(key, on);
}

void notePluginUsed(const QString& key)
{
    rememberRecentPlugin(key);
}
