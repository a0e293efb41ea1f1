// Spotlight entries: folding one plug-in's formats, the preferred format, the
// cleaned names that recognise a plug-in, format labels and categories.
#include "plugins/scan/PluginPreferences.h"
#include "ui/browser/PluginNameRules.h"
#include "ui/browser/spotlight/SpotlightEntry.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

using spotlight::Entry;

namespace {

// Checks how several formats of one plug-in collapse into a single entry, how names are cleaned
// for that matching and how a category is picked. The fold tests build small lists, let the fold
// rewrite them in place, then inspect the surviving entries and the formats tucked under them.
// Preferences and category overrides travel through the application's QSettings store, not through
// arguments, so a value has to be written before the call that depends on it.
Entry entry(const QString& name, const QString& format, bool instrument = false)
{
    Entry e;
    e.name = name;
    e.format = format;
    e.isInstrument = instrument;
    e.path = QStringLiteral("/p/") + name + QLatin1Char('.') + format;
    return e;
}

// Turns entries into their display labels, so a 32-bit copy stays distinguishable from a plain one
// although both carry the format VST2.
QStringList formatsOf(const QList<Entry>& list)
{
    QStringList out;
    for (const Entry& e : list)
        out << plugins::formatLabel(e.format, e);
    return out;
}

// The order matters to the callers: index 0 is the VST3 entry, 1 the plain VST2 and 2 the 32-bit
// VST2, and the expected indices and label orders refer to these positions.
QList<Entry> novas()
{
    return { entry(QStringLiteral("Nova"), QStringLiteral("VST3")), entry(QStringLiteral("Nova"), QStringLiteral("VST2")),
             entry(QStringLiteral("Nova (32-bit)"), QStringLiteral("VST2")) };
}

} // namespace

TEST(SpotlightFold, NovaFoldsIntoItsVst3EntryUnlessVst2IsPreferred)
{
    QList<Entry> list = novas();
    spotlight::foldFormats(list);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].format, QStringLiteral("VST3"));
    EXPECT_EQ(formatsOf(list[0].otherFormats), (QStringList{ "VST2", "VST2, 32-bit" }));
    EXPECT_FALSE(list[0].offerFormats) << "the setting does not ask for every format";

    QSettings settings(QStringLiteral("Morvellan"), QStringLiteral("Morvellan"));
    // The map is keyed by the cleaned name, so the one key "nova" covers "Nova" as well as "Nova
    // (32-bit)".
    settings.setValue(QStringLiteral("plugins/preferredFormats"), QVariantMap{ { "nova", "VST2" } });
    settings.setValue(QStringLiteral("plugins/showEveryFormat"), true);
    settings.sync();
    list = novas();
    // Every position receives the index of its group's preferred entry. All three entries clean to
    // "nova" and VST2 is preferred, so each points at index 1, the plain copy rather than the
    // 32-bit one.
    EXPECT_EQ(spotlight::preferredIndices(list), (QList<int>{ 1, 1, 1 }));
    spotlight::foldFormats(list);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].name, QStringLiteral("Nova"));
    EXPECT_EQ(list[0].format, QStringLiteral("VST2"));
    // The remaining formats keep their list order once the chosen entry is taken out: index 0
    // first, then index 2.
    EXPECT_EQ(formatsOf(list[0].otherFormats), (QStringList{ "VST3", "VST2, 32-bit" }));
    EXPECT_TRUE(list[0].offerFormats);
    // Folding stays one level deep: an entry tucked under another carries no list of its own.
    EXPECT_TRUE(list[0].otherFormats[0].otherFormats.isEmpty());
}

TEST(SpotlightFold, NeverAcrossKindsNorOfBuiltInEntries)
{
    // Five entries become four. The last one, "Drift x64", cleans to the same name as the first
    // and is also an instrument, so it folds there; the CLAP effect named Drift and both built-in
    // Tuners stay separate.
    QList<Entry> list = { entry(QStringLiteral("Drift"), QStringLiteral("VST3"), true),
                          entry(QStringLiteral("Drift"), QStringLiteral("CLAP"), false),
                          entry(QStringLiteral("Tuner"), QStringLiteral("Built in")),
                          entry(QStringLiteral("Tuner"), QStringLiteral("Built in")),
                          entry(QStringLiteral("Drift x64"), QStringLiteral("VST2"), true) };
    spotlight::foldFormats(list);
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(formatsOf(list[0].otherFormats), QStringList{ "VST2" }) << "the instrument takes its x64 copy";
    EXPECT_TRUE(list[1].otherFormats.isEmpty());
    EXPECT_TRUE(list[2].otherFormats.isEmpty());
    EXPECT_TRUE(list[3].otherFormats.isEmpty());
}

TEST(SpotlightNames, CleanedNamesAndFormatLabels)
{
    const struct {
        const char* name;
        const char* cleaned;
    } names[] = {
        { "Nova x64 (VST3)", "nova" }, { "Nova (32-bit)", "nova" }, { "X64", "x64" }, { " -- ", "--" },
        { "LSP Compressor Stereo", "lspcompressorstereo" }, { "ZamComp", "zamcomp" }, { "Kars VSTi", "kars" },
    };
    // Suffixes for format and bitness vanish, but a name consisting of nothing else must not end
    // up empty: "X64" stays "x64" and " -- " is merely trimmed. "Stereo" is part of the name and
    // survives.
    for (const auto& n : names)
        EXPECT_EQ(cleanPluginName(QString::fromUtf8(n.name)), QString::fromUtf8(n.cleaned)) << n.name;

    Entry e = entry(QStringLiteral("Nova (32-bit)"), QStringLiteral("VST2"));
    EXPECT_EQ(plugins::formatLabel(e.format, e), QStringLiteral("VST2, 32-bit"));
    // The format comes from the first argument, so the "(32-bit)" in the entry's name adds nothing
    // to a VST3 label.
    EXPECT_EQ(plugins::formatLabel(QStringLiteral("VST3"), e), QStringLiteral("VST3"));
    EXPECT_EQ(pluginFormatRank(QStringLiteral("Built in")), 5);
    // Despite its name the function returns a path, not a flag: the bundle folder, cut after the
    // .vst3 part, matched in upper case too and with forward slashes.
    EXPECT_EQ(pluginscan::isVst3Path(QStringLiteral("C:\\P\\Big.VST3\\Contents\\x.so")), QStringLiteral("C:/P/Big.VST3"));
    EXPECT_EQ(spotlight::libraryKindLabel(2), QStringLiteral("MIDI"));
    EXPECT_TRUE(spotlight::libraryKindLabel(4).isEmpty());
}

TEST(SpotlightCategories, RulesInOrder)
{
    const struct {
        const char* name;
        bool instrument;
        QStringList subs;
        const char* category;
    } cases[] = {
        { "Bright EQ Filter", false, {}, "eq" },   { "Big Room", false, {}, "reverb" },
        { "Tape Delay", false, {}, "delay" },      { "Sequencer", false, {}, "eq" },
        { "Bass Drum Kit", true, {}, "drums" },    { "Nothing", true, {}, "synth" },
        { "Nothing", false, {}, "other" },         { "Nothing", false, { "Fx", "Dynamics" }, "dynamics" },
        { "Nothing", true, { "Instrument", "Synth" }, "synth" },
        { "Nothing", false, { "Instrument", "Synth" }, "other" },
        { "Harpsichord", true, {}, "keys" },
    };
    // The rows pin which rule wins. "Bright EQ Filter" gives eq, and "Sequencer" does too because
    // its letters contain "eq". The Synth subcategory counts for an instrument, whereas the same
    // list on an effect ends as "other".
    for (const auto& c : cases)
        EXPECT_EQ(spotlight::pluginCategory(QString(), QString::fromUtf8(c.name), QString(), QString(), c.instrument, c.subs),
                  QString::fromUtf8(c.category))
            << c.name;

    // A VST3 bundle's module information decides before the name.
    QTemporaryDir dir;
    const QString bundle = dir.filePath(QStringLiteral("Verb.vst3"));
    // QFile does not create missing folders, so the bundle's Contents folder has to exist before
    // the file is opened.
    QDir().mkpath(bundle + QStringLiteral("/Contents"));
    QFile info(bundle + QStringLiteral("/Contents/moduleinfo.json"));
    ASSERT_TRUE(info.open(QIODevice::WriteOnly));
    info.write(R"({ "Classes": [ { "Category": "Audio Module Class", "Sub Categories": [ "Fx", "Delay" ] } ] })");
    // Closing flushes the JSON to disk, so the category lookup below can read it.
    info.close();
    // The path names a binary inside the bundle that was never created. The lookup has to climb to
    // the bundle folder and read "Delay" from its module information.
    EXPECT_EQ(spotlight::pluginCategory(QString(), QStringLiteral("Verb"), bundle + QStringLiteral("/Contents/x.so"),
                                        QString(), false, {}),
              QStringLiteral("delay"));

    // The user's override wins over everything, a stock id over the name.
    EXPECT_EQ(spotlight::categoryOverride(QString()), QString());
    // The id must equal the one passed to the category call. There the name, the stock id and the
    // subcategory all compete with the override.
    pluginscan::setKindOverride(QStringLiteral("id:x"), QStringLiteral("meter"));
    EXPECT_EQ(spotlight::pluginCategory(QStringLiteral("id:x"), QStringLiteral("Big Room"), QString(),
                                        QStringLiteral("morvellan.drive"), false, { "Reverb" }),
              QStringLiteral("meter"));
    // A fresh QSettings object reads the map back, which shows that the override was stored and
    // not just held in memory.
    EXPECT_EQ(QSettings(QStringLiteral("Morvellan"), QStringLiteral("Morvellan"))
                  .value(QStringLiteral("plugins/kindOverrides"))
                  .toMap()
                  .value(QStringLiteral("id:x")),
              QStringLiteral("meter"));

    // Adding or removing a category changes this count, so the number has to move with the table.
    EXPECT_EQ(spotlight::categoryTable().size(), 18);
    EXPECT_EQ(spotlight::categoryLabel(QStringLiteral("pitch")), QStringLiteral("Pitch & Vocal"));
    EXPECT_EQ(spotlight::categoryWords(QStringLiteral("dynamics")).value(1), QStringLiteral("compressor"));
    EXPECT_TRUE(spotlight::categoryWords(QStringLiteral("otherInst")).isEmpty());
}
