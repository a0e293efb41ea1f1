// Rules of the scan: search folders and their merge, bundle paths and module
// information, classification by name, display names, preferences and the
// folder listing.
#include "plugins/scan/BinaryInspection.h"
#include "plugins/scan/FolderListing.h"
#include "plugins/scan/PluginCatalogue.h"
#include "plugins/scan/PluginClassification.h"
#include "plugins/scan/PluginPreferences.h"
#include "plugins/scan/SearchFolders.h"
#include "plugins/scan/TimingMarks.h"
#include "plugins/scan/Vst3Bundles.h"
#include "support/TestSandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDateTime>
#include <QRegularExpression>
#include <QSettings>

#include <cstdlib>

using namespace pluginscan;

namespace {

// This only joins strings and creates nothing, so a test can also name a file or folder that must
// not exist.
QString sandboxPath(const QString& name)
{
    return QString::fromStdString(testsupport::sandboxDir()) + QLatin1Char('/') + name;
}

// Makes the parent folders first, because opening a QFile does not create them. Opening for
// writing cuts off earlier content, and the local QFile closes on return, so the caller finds all
// the bytes on disk.
QString writeFile(const QString& name, const QByteArray& bytes)
{
    const QString path = sandboxPath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

// Each call opens its own object, which lives to the end of the calling expression. That is enough
// to read or write one key, since QSettings objects of the same names share their values within a
// process.
QSettings store()
{
    return QSettings(QStringLiteral("Morvellan"), QStringLiteral("Morvellan"));
}

} // namespace

TEST(SearchFolders, VariableWinsAndTheStandardFoldersAreTheDefault)
{
    ::setenv("MORVELLAN_PLUGIN_FOLDERS", "/a;;/b", 1);
    // The empty piece between the two semicolons is dropped: "/a;;/b" gives two folders, not
    // three.
    EXPECT_EQ(pluginSearchFolders(), (QStringList { QStringLiteral("/a"), QStringLiteral("/b") }));
    ::setenv("MORVELLAN_PLUGIN_FOLDERS", "", 1);
    // A variable that is set but empty counts as no choice and does not mean "search nowhere".
    EXPECT_EQ(pluginSearchFolders(), standardFolders());
    EXPECT_EQ(standardFolders().size(), 7);
    EXPECT_TRUE(standardFolders().contains(QStringLiteral("/usr/lib/vst3")));
    // A set past the newest one is empty and not an error.
    EXPECT_TRUE(standardFolderSet(3).isEmpty());
    // Answering with the defaults must not write the version key, which belongs to the merge into
    // a saved list tested below.
    EXPECT_FALSE(QSettings(QStringLiteral("Morvellan"), QStringLiteral("Morvellan")).contains(QStringLiteral("plugins/standardPathsVersion")));
}

// One call to pluginSearchFolders() does the whole merge: it reads the saved list, adds the
// standard folders of the sets not merged yet, writes the list and version 2 back, and returns
// what it saved. Each case starts from a cleared store and differs only in which marker key it
// holds.
TEST(SearchFolders, NewerGenerationsAreMergedOnceIntoASavedList)
{
    ::unsetenv("MORVELLAN_PLUGIN_FOLDERS");
    struct Case {
        const char* what;
        QVariant merged;       // "plugins/standardPathsMerged"
        QVariant version;      // "plugins/standardPathsVersion"
        // Counts the folders of the sets still to be merged, before the duplicate in the saved
        // list is taken off.
        int expectedExtra;
    };
    const QString mine = QStringLiteral("/home/me/plugins");
    for (const Case& c : { Case { "no version keys", {}, {}, 7 }, Case { "generation 1 merged", true, {}, 1 },
                           Case { "version 2", {}, 2, 0 } }) {
        SCOPED_TRACE(c.what);
        {
            // The block ends this object before the call under test, so its pending values are
            // written out by then.
            QSettings s(QStringLiteral("Morvellan"), QStringLiteral("Morvellan"));
            s.clear();
            // The capitals are deliberate: this entry must be recognised as the standard folder
            // "/usr/lib/vst" and not be added a second time.
            s.setValue(QStringLiteral("plugins/searchPaths"), QStringList { mine, QStringLiteral("/USR/LIB/VST") });
            // An empty QVariant is invalid and leaves its key out altogether, which is a different
            // case from a stored false or 0.
            if (c.merged.isValid())
                s.setValue(QStringLiteral("plugins/standardPathsMerged"), c.merged);
            if (c.version.isValid())
                s.setValue(QStringLiteral("plugins/standardPathsVersion"), c.version);
        }
        const QStringList folders = pluginSearchFolders();
        // With no keys, seven standard folders less the duplicate leave six, so the list has 2 + 6
        // = 8 entries. With the first set merged it has 2 + 1 = 3, and at version 2 it stays at 2.
        const int extra = c.expectedExtra == 7 ? 6 : c.expectedExtra; // "/usr/lib/vst" is there already
        EXPECT_EQ(folders.size(), 2 + extra);
        // The user's own folder keeps its place at the front, as merged folders must not come
        // before it.
        EXPECT_EQ(folders.first(), mine);
        QSettings s(QStringLiteral("Morvellan"), QStringLiteral("Morvellan"));
        EXPECT_EQ(s.value(QStringLiteral("plugins/standardPathsVersion")).toInt(), 2);
        // The saved list and the returned one must agree, or a folder would show up in one run and
        // be gone in the next.
        EXPECT_EQ(s.value(QStringLiteral("plugins/searchPaths")).toStringList(), folders);
        EXPECT_EQ(pluginSearchFolders(), folders); // never merged twice
    }
}

TEST(Vst3Bundles, RootsPrefixesAndPlatformFlags)
{
    // Nothing exists at these paths: for a path inside a bundle the text is enough. The next line
    // shows that both ".vst3" and "Contents" are matched without regard to case.
    EXPECT_EQ(vst3BundleRoot(QStringLiteral("/v/Foo.vst3/Contents/x86_64-linux/Foo.so")), QStringLiteral("/v/Foo.vst3"));
    EXPECT_EQ(vst3BundleRoot(QStringLiteral("C:/VST3/foo.VST3/contents/x")), QStringLiteral("C:/VST3/foo.VST3"));
    EXPECT_TRUE(vst3BundleRoot(QStringLiteral("/v/Old.vst3")).isEmpty()); // a single file, not a folder
    EXPECT_TRUE(isVst3BundlePath(QStringLiteral("/x/Y.VST3")));
    EXPECT_FALSE(isVst3BundlePath(QStringLiteral("/x/Y.so")));
    // The prefix is a plain text cut. Backslashes become slashes and everything after ".vst3"
    // goes, even the letters that follow directly, so "x.vst3stuff" still yields "x.vst3".
    EXPECT_EQ(vst3BundlePrefix(QStringLiteral("C:\\P\\x.vst3stuff\\y")), QStringLiteral("C:/P/x.vst3"));
    EXPECT_TRUE(vst3BundlePrefix(QStringLiteral("/a/b.so")).isEmpty());

    const QString root = sandboxPath(QStringLiteral("Flags.vst3"));
    for (const char* folder : { "x86-win", "arm64-win", "MacOS", "x86_64-linux" })
        QDir().mkpath(root + QStringLiteral("/Contents/") + QLatin1String(folder));
    // The braces fill the flags by position. The bundle with nothing but "x86-win" below sets the
    // second one, so changing the order of the members would change what these checks mean.
    EXPECT_EQ(bundlePlatformFolders(root), (BundlePlatforms { true, true, true, true }));
    const QString only = sandboxPath(QStringLiteral("Only.vst3"));
    QDir().mkpath(only + QStringLiteral("/Contents/x86-win"));
    EXPECT_EQ(bundlePlatformFolders(only), (BundlePlatforms { false, true, false, false }));
    // The path has the same form as "/v/Old.vst3" above, but it is a folder on disk and so is its
    // own root.
    EXPECT_EQ(vst3BundleRoot(root), root);

    // Three letters are no real module. The Linux binary is found by its place in the bundle,
    // without a look at its content.
    writeFile(QStringLiteral("Flags.vst3/Contents/x86_64-linux/Flags.so"), "ELF");
    EXPECT_EQ(vst3LoadBinary(root), root + QStringLiteral("/Contents/x86_64-linux/Flags.so"));
    // With no Linux module in the bundle, the path passed in comes back unchanged, so a caller
    // cannot take a non-empty answer as proof of a binary.
    EXPECT_EQ(vst3LoadBinary(only), only);
    // The check for a Windows binary is content with a file of six bytes that starts with "MZ".
    const QString win32 = writeFile(QStringLiteral("Only.vst3/Contents/x86-win/Only.vst3"), "MZ....");
    EXPECT_EQ(vst3WindowsBinary(only), win32);
    // This has to follow the check above, because the new file changes the answer for the same
    // bundle. Once the 64-bit file is there, a bad one does not make the search fall back to the
    // good 32-bit file.
    writeFile(QStringLiteral("Only.vst3/Contents/x86_64-win/Only.vst3"), "NOPE");
    EXPECT_TRUE(vst3WindowsBinary(only).isEmpty()); // the 64-bit file is taken first and is no PE
    EXPECT_TRUE(pluginFingerprint(root).endsWith(QStringLiteral("-b22")));
}

TEST(Vst3Bundles, ModuleInformationReadersOnStrictAndJson5Files)
{
    // The vendor stands only in the factory block and the class has none, so "Acme" in the summary
    // below must come from the factory.
    const QByteArray instrument = R"({"Factory Info":{"Vendor":"Acme"},"Classes":[
        {"CID":"0123456789ABCDEF0123456789ABCDEF","Category":"Audio Module Class","Name":"Lead","Sub Categories":["instrument","Synth"]}]})";
    const QByteArray effect = R"({"Classes":[{"CID":"00000000000000000000000000000001","Category":"Audio Module Class",
        "Name":"Comp","Vendor":"Zam","Sub Categories":["Fx","Dynamics"]}]})";
    // JSON5 as Steinberg writes it: a comment and trailing commas.
    const QByteArray json5 = R"({
        // generated
        "Name": "Dual",
        "Factory Info": { "Vendor": "Five", },
        "Classes": [
            { "CID": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "Category": "Component Controller Class", "Name": "Dual", },
            { "CID": "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb", "Category": "Audio Module Class", "Name": "Other", },
            { "CID": "cccccccccccccccccccccccccccccccc", "Category": "Audio Module Class", "Name": "Dual", "Vendor": "Class Five", },
        ],
    })";
    const QString lead = writeFile(QStringLiteral("Lead.vst3/Contents/moduleinfo.json"), instrument);
    // This one lies under Contents/Resources and the other two directly under Contents, so both
    // places have to be searched.
    const QString comp = writeFile(QStringLiteral("Comp.vst3/Contents/Resources/moduleinfo.json"), effect);
    const QString dual = writeFile(QStringLiteral("Dual.vst3/Contents/moduleinfo.json"), json5);
    // The readers are given module or bundle paths and find the JSON file themselves, so the paths
    // returned by writeFile are not needed.
    Q_UNUSED(lead);
    Q_UNUSED(comp);
    Q_UNUSED(dual);
    // This module is never written. The reader gets from its path to the bundle root and from
    // there to the module information.
    const QString leadModule = sandboxPath(QStringLiteral("Lead.vst3/Contents/x86_64-linux/Lead.so"));
    // Here 1 stands for an instrument, 0 for an effect and -1 for no answer. The kind field of a
    // catalogue entry runs the other way, with 0 for an instrument.
    EXPECT_EQ(readVst3ModuleInfo(leadModule), 1);
    EXPECT_EQ(readVst3ModuleInfo(sandboxPath(QStringLiteral("Comp.vst3/Contents/x"))), 0);
    EXPECT_EQ(readVst3ModuleInfo(sandboxPath(QStringLiteral("Dual.vst3/Contents/x"))), -1); // strict parser: nothing
    EXPECT_EQ(readVst3ModuleInfo(sandboxPath(QStringLiteral("Missing.vst3"))), -1);

    const ModuleSummary summary = vst3bundle::parseModuleInfo(leadModule);
    EXPECT_EQ(summary.vendor, QStringLiteral("Acme"));
    EXPECT_EQ(summary.subCategories, (QStringList { QStringLiteral("instrument"), QStringLiteral("Synth") }));
    // Removing the file after the first read proves that the second answer comes from memory: a
    // summary once read outlives its file.
    QFile::remove(sandboxPath(QStringLiteral("Lead.vst3/Contents/moduleinfo.json")));
    EXPECT_EQ(vst3bundle::parseModuleInfo(leadModule).vendor, QStringLiteral("Acme")); // remembered
    EXPECT_TRUE(vst3bundle::parseModuleInfo(sandboxPath(QStringLiteral("Dual.vst3/Contents/x"))).subCategories.isEmpty());

    // The pattern reader copes with JSON5 and prefers the wanted name.
    const ClassAndVendor named = vst3ClassAndVendor(sandboxPath(QStringLiteral("Dual.vst3/Contents/x")), QStringLiteral("dual"));
    // "dual" matches "Dual" without regard to case. The class with the a's has that name but is a
    // controller, the one with the b's has another name, so the third is taken, its id turned to
    // capitals.
    EXPECT_EQ(named.classId, QStringLiteral("CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC"));
    // The vendor of the class goes before "Five", the vendor of the factory.
    EXPECT_EQ(named.vendor, QStringLiteral("Class Five"));
    const ClassAndVendor first = vst3ClassAndVendor(sandboxPath(QStringLiteral("Dual.vst3")), QStringLiteral("None"));
    // No class is called "None", so the first audio module class is used. The controller in front
    // of it is passed over again.
    EXPECT_EQ(first.classId, QStringLiteral("BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB"));
    EXPECT_EQ(first.vendor, QStringLiteral("Five")); // the factory vendor
    EXPECT_TRUE(vst3ClassAndVendor(QStringLiteral("/v/Old.vst3"), QString()).classId.isEmpty());
}

TEST(Classification, NamesGuessAndDisplayNames)
{
    struct Case {
        const char* name;
        // 1 means an effect and 0 an instrument, the same scale as kind and the reverse of the
        // type answers used in the next test.
        int effect;
    };
    // The pairs mark the borders of the guess. "Serum" outweighs "FX" but not "Reverb"; "Gate" as
    // a word makes an effect while "Gated Pad" stays an instrument; "EQ" counts before a digit and
    // at the end of "SuperEQ". A name that says nothing, such as "libfoo.so", is taken as an
    // effect.
    for (const Case c : { Case { "Valhalla Room", 1 }, Case { "Serum FX", 0 }, Case { "Serum Reverb", 1 },
                          Case { "EQ8", 1 }, Case { "Noise Gate", 1 }, Case { "Gated Pad", 0 }, Case { "libfoo.so", 1 },
                          Case { "Grand Piano", 0 }, Case { "SuperEQ", 1 } }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(guessIsEffect(QString::fromLatin1(c.name)), c.effect);
    }
    // A leading "lib" is cut off only in small letters and only if something is left: "lib.so"
    // would otherwise have an empty name. The "-vst" ending stays.
    EXPECT_EQ(displayNameForFile(QStringLiteral("/x/libfoo.so")), QStringLiteral("foo"));
    EXPECT_EQ(displayNameForFile(QStringLiteral("/x/lib.so")), QStringLiteral("lib"));
    EXPECT_EQ(displayNameForFile(QStringLiteral("/x/LibFoo.so")), QStringLiteral("LibFoo"));
    EXPECT_EQ(displayNameForFile(QStringLiteral("/x/ZamComp-vst.so")), QStringLiteral("ZamComp-vst"));
}

TEST(Classification, OverridesWinAndCanBeRemoved)
{
    const QString path = writeFile(QStringLiteral("Fx.vst3/Contents/moduleinfo.json"),
                                   R"({"Classes":[{"Category":"Audio Module Class","Sub Categories":["Fx"]}]})");
    const QString module = sandboxPath(QStringLiteral("Fx.vst3/Contents/x86_64-linux/Fx.so"));
    Q_UNUSED(path);
    // With no override in place, the "Fx" in the module information decides, giving 0 for an
    // effect.
    EXPECT_EQ(typeAnswerForPath(typeOverrides(), module), 0);
    // The detour "/../Fx.so" leads back to the same path. The override must be stored under the
    // cleaned path, or the lookup with the plain one would miss it.
    setTypeOverride(module + QStringLiteral("/../Fx.so"), 1);
    EXPECT_EQ(typeAnswerForPath(typeOverrides(), module), 1);
    // The override says 1 for an instrument, and as a kind that is 0. Code that passes one to the
    // other has to turn the value round.
    EXPECT_EQ(pluginKindForPath(module), 0u);
    // 255 is no type but the request to remove the override, after which the bundle's own
    // information counts again.
    setTypeOverride(module, 255);
    EXPECT_EQ(typeAnswerForPath(typeOverrides(), module), 0);
    EXPECT_EQ(pluginKindForPath(module), 1u);
    // An empty path still gets a kind, effect, because a kind has no value for "unknown". The type
    // has one, -1.
    EXPECT_EQ(pluginKindForPath(QString()), 1u);
    EXPECT_EQ(pluginTypeForFile(QString()), -1);
}

// The catalogue entry names the module file, while callers may ask with the bundle or a folder in
// between. Several entries can also share one file, and then a type is given only if they agree.
TEST(Classification, CatalogueLookupsByFolderAndModule)
{
    PluginDescriptor synth;
    synth.name = QStringLiteral("Lead");
    synth.path = QStringLiteral("/v/Lead.vst3/Contents/x86_64-linux/Lead.so");
    synth.kind = 0;
    PluginDescriptor a, b;
    a.name = QStringLiteral("A");
    a.path = QStringLiteral("/m/Both.mvp");
    a.inHouseId = QStringLiteral("x.a");
    a.kind = 0;
    // The copy keeps the path, so both entries stand for one file and differ in name, in-house id
    // and kind.
    b = a;
    b.name = QStringLiteral("B");
    b.inHouseId = QStringLiteral("x.b");
    b.kind = 1;
    // The list is filled by hand here, so both flags are set by hand too. The later catalogue
    // tests do the same before they assign their entries.
    catalogueFlags().loaded = true;
    catalogueFlags().lazyAdded = true;
    catalogue() = { a, b, synth };
    EXPECT_EQ(pluginKindForPath(QStringLiteral("/v/Lead.vst3")), 0u);      // a folder above the entry
    // Neither the capitals nor the extra "Contents" level may hide the entry.
    EXPECT_EQ(pluginKindForPath(QStringLiteral("/V/LEAD.vst3/Contents")), 0u);
    EXPECT_EQ(pluginTypeForFile(QStringLiteral("/m/Both.mvp")), -1);       // an instrument and an effect
    // Index 1 is the effect. Only the instrument is left for the file, so the answer goes from -1
    // to 1.
    catalogue().removeAt(1);
    EXPECT_EQ(pluginTypeForFile(QStringLiteral("/m/Both.mvp")), 1);
}

TEST(CatalogueLists, MultiClassModulesExpandWithoutChannelLayouts)
{
    ::setenv("MORVELLAN_PLUGIN_SHELL_CACHE", sandboxPath(QStringLiteral("shells.json")).toUtf8().constData(), 1);
    const QString module = writeFile(QStringLiteral("Multi.vst3/Contents/x86_64-linux/Multi.so"), "m");
    const QString single = writeFile(QStringLiteral("One.vst3/Contents/x86_64-linux/One.so"), "o");
    // Of these four classes two survive. "Synth" goes to the instruments and "Verb" to the
    // effects, while "Synth 5.1" and "Synth/Quad" are channel layouts of "Synth" and are left out.
    storeShellClasses(module, { { QStringLiteral("1"), QStringLiteral("Synth"), QStringLiteral("Instrument|Synth"), QStringLiteral("V") },
                                { QStringLiteral("2"), QStringLiteral("Synth 5.1"), QStringLiteral("Instrument"), QStringLiteral("V") },
                                { QStringLiteral("3"), QStringLiteral("Synth/Quad"), QStringLiteral("Instrument"), QStringLiteral("V") },
                                { QStringLiteral("4"), QStringLiteral("Verb"), QStringLiteral("Fx|Reverb"), QStringLiteral("V") } });
    // A file with a single class is not expanded, so neither the name "Renamed" nor the category
    // "Instrument" reaches the lists. "One" is found among the effects below.
    storeShellClasses(single, { { QStringLiteral("5"), QStringLiteral("Renamed"), QStringLiteral("Instrument"), QStringLiteral("V") } });
    PluginDescriptor mvp;
    mvp.name = QStringLiteral("Zed");
    mvp.path = QStringLiteral("/m/z.mvp");
    mvp.inHouseId = QStringLiteral("morvellan.z");
    PluginDescriptor multi;
    multi.name = QStringLiteral("Multi");
    multi.path = module;
    PluginDescriptor one;
    one.name = QStringLiteral("One");
    one.path = single;
    PluginDescriptor alpha;
    alpha.name = QStringLiteral("alpha");
    alpha.path = QStringLiteral("/v/alpha.so");
    catalogueFlags().loaded = true;
    catalogueFlags().lazyAdded = true;
    catalogue() = { mvp, multi, one, alpha };
    // Both lists are derived from the catalogue, so they are rebuilt after it was replaced and
    // before anything reads them.
    rebuildInstrumentAndEffectLists();
    const QList<PluginDescriptor>& instruments = pluginCatalogInstruments();
    const QList<PluginDescriptor>& effects = pluginCatalogEffects();
    ASSERT_EQ(instruments.size(), 1);
    EXPECT_EQ(instruments[0].name, QStringLiteral("Synth"));
    // The class id tells the expanded entry from its siblings, as they all share the path of the
    // module.
    EXPECT_EQ(instruments[0].vst3ClassId, QStringLiteral("1"));
    ASSERT_EQ(effects.size(), 4);
    EXPECT_EQ(effects[0].name, QStringLiteral("Zed")); // in-house entries stay in front
    // Entries behind the in-house ones are sorted without regard to case: by plain character codes
    // "One" would come before "alpha".
    EXPECT_EQ(effects[1].name, QStringLiteral("alpha"));
    EXPECT_EQ(effects[2].name, QStringLiteral("One")); // one class: the file entry as it is
    EXPECT_EQ(effects[3].name, QStringLiteral("Verb"));
}

TEST(Preferences, FavouritesCategoriesAndTheFormatChoice)
{
    plugins::setFavorite(QStringLiteral("b"), true);
    plugins::setFavorite(QStringLiteral("a"), true);
    // Taken after both additions, so the checks below count from here and do not depend on earlier
    // changes.
    const auto revision = plugins::favorites().revision;
    plugins::setFavorite(QStringLiteral("a"), true); // already one: nothing changes
    EXPECT_EQ(plugins::favorites().revision, revision);
    // "b" was added first, yet the saved list is sorted.
    EXPECT_EQ(store().value(QStringLiteral("plugins/favorites")).toStringList(),
              (QStringList { QStringLiteral("a"), QStringLiteral("b") }));
    plugins::setFavorite(QStringLiteral("a"), false);
    plugins::setFavorite(QStringLiteral("b"), false);
    EXPECT_TRUE(store().value(QStringLiteral("plugins/favorites")).toStringList().isEmpty());
    // The revision goes up by one for each real change: the two removals count, the repeated
    // addition did not.
    EXPECT_EQ(plugins::favorites().revision, revision + 2);

    setKindOverride(QStringLiteral("id:x"), QStringLiteral("Drums"));
    setKindOverride(QStringLiteral("id:y"), QStringLiteral("Keys"));
    // An empty kind removes the entry from the saved map instead of storing an empty text.
    setKindOverride(QStringLiteral("id:y"), QString());
    EXPECT_EQ(store().value(QStringLiteral("plugins/kindOverrides")).toMap(),
              (QVariantMap { { QStringLiteral("id:x"), QStringLiteral("Drums") } }));

    EXPECT_FALSE(plugins::showsEveryFormat());
    // As long as "showEveryFormat" is not saved, these two older keys decide together. Once it is
    // saved, it wins, as the last check shows with the two keys still in place.
    store().setValue(QStringLiteral("plugins/spotlightHideDuplicates"), false);
    store().setValue(QStringLiteral("plugins/spotlightDuplicatesAsked"), true);
    EXPECT_TRUE(plugins::showsEveryFormat());
    store().setValue(QStringLiteral("plugins/showEveryFormat"), false);
    EXPECT_FALSE(plugins::showsEveryFormat());
}

TEST(FolderListing, ListsOnceWithinThirtySecondsUnderOneKey)
{
    ::setenv("MORVELLAN_PLUGIN_FACTS_CACHE", sandboxPath(QStringLiteral("facts.json")).toUtf8().constData(), 1);
    writeFile(QStringLiteral("vst/sub/notes.so"), "just text");
    writeFile(QStringLiteral("vst/B.vst3/Contents/x86_64-linux/B.so"), "module");
    writeFile(QStringLiteral("vst/B.vst3/Contents/i386-linux/B.so"), "module");
    const QString folder = sandboxPath(QStringLiteral("vst"));
    // The counter runs on through the whole process, so the test compares with its value at the
    // start.
    const std::int64_t walks = folderWalkCount();
    const QList<FileRecord> files = listPluginFiles(folder);
    EXPECT_EQ(folderWalkCount(), walks + 1);
    // The text file has no VST2 entry point; the bundle gives its 64-bit module only.
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].path.endsWith(QStringLiteral("x86_64-linux/B.so")));
    // The raw listing has all three files, the text file and the 32-bit module included.
    // listPluginFiles() filters that same remembered listing, so no second walk is made, and the
    // closing slash must not lead to a new key.
    EXPECT_EQ(listFolderFiles(folder + QStringLiteral("/")).size(), 3); // the same key
    EXPECT_EQ(folderWalkCount(), walks + 1);
    // Forgetting the listings is what forces the next call to walk the folder again within the
    // thirty seconds.
    dropFolderListings();
    listPluginFiles(folder);
    EXPECT_EQ(folderWalkCount(), walks + 2);
    EXPECT_TRUE(listPluginFiles(sandboxPath(QStringLiteral("missing"))).isEmpty());
}

TEST(TimingMarks, LineAtTheEndOfTheScopeEvenWhenLeftByAnException)
{
    QStringList marks;
    // The first hook fixes the number after the "@" at 3400. The measured milliseconds depend on
    // the machine, so the pattern below asks only for digits there.
    pluginscan::setTimingHooks([] { return std::int64_t(3400); }, [&marks](const QString& m) { marks.append(m); });
    try {
        // The mark needs a name: a temporary would end on this line and not when the exception
        // leaves the block.
        pluginscan::perfLogMark mark(QStringLiteral("cat-clap"));
        throw 1;
    } catch (int) {
    }
    // The second hook holds a reference to the local list, so the hooks are reset before the list
    // goes, and before the ASSERT, which can leave the test early.
    pluginscan::setTimingHooks({}, {});
    ASSERT_EQ(marks.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^cat-clap=\\d+ms@3400$")).match(marks[0]).hasMatch()) << marks[0].toStdString();
}

TEST(Classification, ClassifyingTheCatalogueAndDroppingFilesWithoutAnEntryPoint)
{
    ::setenv("MORVELLAN_PLUGIN_FACTS_CACHE", sandboxPath(QStringLiteral("facts2.json")).toUtf8().constData(), 1);
    ::setenv("MORVELLAN_PLUGIN_CATALOG_CACHE", sandboxPath(QStringLiteral("catalog2.json")).toUtf8().constData(), 1);
    ::setenv("MORVELLAN_PLUGIN_SCAN_CACHE", sandboxPath(QStringLiteral("scan2.json")).toUtf8().constData(), 1);
    const QString text = writeFile(QStringLiteral("cls/libGrand Piano.so"), "no program");
    const QString delay = writeFile(QStringLiteral("cls/Tape Delay.so"), "no program");
    const QFileInfo info(text);
    // A fact belongs to a path with its size and time, so these are read after the file was
    // written. The 0 says that there is no VST2 entry point. The second file gets no fact on
    // purpose.
    setFileFact({ text, info.size(), info.lastModified().toMSecsSinceEpoch() }, Fact::V, 0);
    PluginDescriptor a, b;
    a.name = QStringLiteral("Grand Piano");
    a.path = text;
    b.name = QStringLiteral("Tape Delay");
    b.path = delay;
    // Starts with the wrong kind, so that the 1 expected below can only come from the
    // classification.
    b.kind = 0;
    catalogueFlags().loaded = true;
    catalogueFlags().lazyAdded = true;
    catalogue() = { a, b };
    classifyCatalog();
    EXPECT_EQ(catalogue()[0].kind, 0u); // "Grand Piano" from "libGrand Piano.so"
    EXPECT_EQ(catalogue()[1].kind, 1u); // the name says delay
    // 1 is the type for an instrument and beats the guess from the name, so the kind changes from
    // 1 to 0.
    setTypeOverride(delay, 1);
    classifyCatalog();
    EXPECT_EQ(catalogue()[1].kind, 0u);
    EXPECT_TRUE(QFileInfo::exists(pluginCatalogCachePath()));

    // "Tape Delay.so" is no program either but has no stored fact, and an entry is not dropped on
    // missing knowledge.
    EXPECT_EQ(dropNonVstDlls(), 1); // the one whose facts say it has no entry point
    ASSERT_EQ(catalogue().size(), 1);
    EXPECT_EQ(catalogue()[0].path, delay);
}

TEST(Classification, PruningDropsOnlyVst2FilesWhoseFactsSayNoEntryPoint)
{
    ::setenv("MORVELLAN_PLUGIN_CATALOG_CACHE", sandboxPath(QStringLiteral("catalog3.json")).toUtf8().constData(), 1);
    const QString zam = QStringLiteral("/usr/lib/vst/ZaMultiComp-vst.so");
    if (!QFileInfo::exists(zam))
        GTEST_SKIP() << "zam-plugins VST2 modules are not installed";
    const QString bundle = writeFile(QStringLiteral("prune/Thing.vst3/Contents/x86_64-linux/Thing.so"), "no program");
    const QString noFacts = writeFile(QStringLiteral("prune/NoFacts.so"), "no program");
    // Builds the key under which facts are stored and looked up. Storing, the job and the check
    // all use it, so that they mean the same state of the file.
    auto record = [](const QString& path) {
        const QFileInfo info(path);
        return FileRecord { path, info.size(), info.lastModified().toMSecsSinceEpoch() };
    };
    // The module in the bundle gets the very fact that would condemn a VST2 file. It must be kept
    // all the same, since its place in a bundle exempts it.
    setFileFact(record(bundle), Fact::V, 0);
    // "inspect" puts the file into the facts job, and "kept" says whether its entry must survive
    // the pruning.
    struct Case { const char* name; QString path; QString clapId; QString inHouseId; bool inspect; bool kept; };
    const Case cases[] = {
        { "real VST2 module", zam, {}, {}, true, true },
        { "fake .so", writeFile(QStringLiteral("prune/Broken.so"), "no program"), {}, {}, true, false },
        { "fake .DLL", writeFile(QStringLiteral("prune/Broken.DLL"), "MZ no program"), {}, {}, true, false },
        { "never inspected", noFacts, {}, {}, false, true },
        { "VST3 bundle module", bundle, {}, {}, false, true },
        { "CLAP in a .so", writeFile(QStringLiteral("prune/Clap.so"), "no program"), QStringLiteral("org.x"), {}, true, true },
        { "CLAP file", QStringLiteral("/usr/lib/clap/ZaMultiComp.clap"), QStringLiteral("com.zam"), {}, false, true },
        { "in-house", {}, {}, QStringLiteral("morvellan.eq"), false, true },
    };
    FactsJob job;
    QList<PluginDescriptor> entries, expected;
    for (const Case& c : cases) {
        if (c.inspect)
            job.files.append(record(c.path));
        PluginDescriptor d;
        d.name = QString::fromLatin1(c.name);
        d.path = c.path;
        d.clapId = c.clapId;
        d.inHouseId = c.inHouseId;
        entries.append(d);
        if (c.kept)
            expected.append(d);
    }
    // The facts have to be there before the loop below, because isUnusableVst2Entry() judges by
    // them. Before this run the two broken files would count as never inspected.
    runFactsJob(job, &dllFactsWorker);
    EXPECT_EQ(fileFact(record(zam), Fact::V), 1); // the module exports its entry point
    for (const PluginDescriptor& d : entries) {
        const bool kept = expected.contains(d);
        EXPECT_EQ(isUnusableVst2Entry(d), !kept) << d.name.toStdString();
    }
    catalogueFlags().loaded = true;
    catalogueFlags().lazyAdded = true;
    catalogue() = entries;
    // The two removed are "Broken.so" and "Broken.DLL", so capitals in the ending make no
    // difference. "Clap.so" was inspected with the same result, but its CLAP id keeps it.
    EXPECT_EQ(pruneUnusableEntries(), 2);
    EXPECT_EQ(catalogue(), expected); // the rest in its order
    EXPECT_EQ(pruneUnusableEntries(), 0);
}
