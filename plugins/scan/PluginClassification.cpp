/*
 * Settles the kind of plug-in files, for the whole catalogue or for one path. Two opposite scales
 * meet here: answers use 1 for an instrument while kinds use 0, and kindFromAnswer turns the first
 * into the second. classifyCatalog takes one snapshot of the overrides, writes a kind into each
 * file entry, then derives and saves the lists again. The single-path queries load the catalogue
 * first; pluginKindForPath prefers a catalogue entry to the rules, while pluginTypeForFile asks
 * the rules first and the catalogue last.
 */
#include "plugins/scan/PluginClassification.h"

#include "plugins/scan/PluginCatalogue.h"
#include "plugins/scan/Vst3Bundles.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>

namespace pluginscan {

namespace {

// The added slash keeps out neighbours that merely share a prefix: "/p/Foo.vst3/Contents" lies in
// "/p/Foo.vst3", "/p/Foo.vst3x" does not.
bool startsWithFolder(const QString& path, const QString& folder)
{
    return path.startsWith(folder + QLatin1Char('/'), Qt::CaseInsensitive);
}

} // namespace

QVariantMap typeOverrides()
{
    QSettings settings(QStringLiteral("Morvellan"), QStringLiteral("Morvellan"));
    return settings.value(QStringLiteral("plugins/typeOverrides")).toMap();
}

int typeOverrideFor(const QVariantMap& overrides, const QString& path)
{
    if (path.isEmpty() || overrides.isEmpty())
        return -1;
    // Keys are stored cleaned, so the lookup has to clean the path in the same way to find them.
    const auto it = overrides.constFind(QDir::cleanPath(path));
    if (it == overrides.constEnd())
        return -1;
    bool ok = false;
    const int v = it->toInt(&ok);
    // A stored value that is no number, or a number other than 0 and 1, counts as no override.
    return ok && (v == 0 || v == 1) ? v : -1;
}

void setTypeOverride(const QString& path, int value)
{
    if (path.isEmpty())
        return;
    QSettings settings(QStringLiteral("Morvellan"), QStringLiteral("Morvellan"));
    // The overrides are one settings value, so a single change reads the whole map, edits it and
    // writes it back.
    QVariantMap map = settings.value(QStringLiteral("plugins/typeOverrides")).toMap();
    if (value == 0 || value == 1)
        map.insert(QDir::cleanPath(path), value);
    else
        map.remove(QDir::cleanPath(path));
    settings.setValue(QStringLiteral("plugins/typeOverrides"), map);
}

int guessIsEffect(const QString& name)
{
    // Effect words are tried before instrument words, so "Bass Distortion" is an effect although
    // "bass" is in the other list. The word boundary lets "Pro EQ8" match but not "Sequencer". A
    // name that fits neither list ends as an effect.
    static const QRegularExpression effect(QStringLiteral(
        "reverb|verb\\b|delay|echo|chorus|flang|phaser|compress|limiter|noise ?gate|\\bgate\\b|distort|overdrive|"
        "\\beq(\\d|\\b)|equali[sz]|de-?ess|tremolo|saturat|bitcrush"));
    static const char* const words[] = { "serum", "massive", "sylenth", "vital", "kontakt", "omnisphere", "nexus",
                                         "synth", "piano", "bass", "drum", "sampler", "zeno", "pigment",
                                         "phase plant", "operator", "harmor", "sytrus", "3xosc", "flex", "keys",
                                         "organ", "string", "pad", "instrument" };
    const QString lower = name.toLower();
    if (effect.match(lower).hasMatch())
        return 1;
    for (const char* word : words)
        if (lower.contains(QLatin1String(word)))
            return 0;
    return 1;
}

QString displayNameForFile(const QString& path)
{
    QString name = QFileInfo(path).completeBaseName();
    // The size test keeps "lib.so" from ending up with an empty name.
    if (path.endsWith(QLatin1String(".so"), Qt::CaseInsensitive) && name.size() > 3
        && name.startsWith(QLatin1String("lib")))
        name.remove(0, 3);
    return name;
}

std::uint32_t kindFromAnswer(int answer, const QString& name)
{
    if (answer == 1)
        return 0;
    if (answer == 0)
        return 1;
    return guessIsEffect(name) == 1 ? 1 : 0;
}

int typeAnswerForListedFile(const QVariantMap& overrides, const FileRecord& file)
{
    const int overridden = typeOverrideFor(overrides, file.path);
    if (overridden == 0 || overridden == 1)
        return overridden;
    if (isVst3BundlePath(file.path)) {
        // The value -2 marks a fact not read yet; it is read once here and stored, so later calls
        // for the same file can use the stored answer.
        int info = fileFact(file, Fact::I);
        if (info == -2) {
            info = readVst3ModuleInfo(file.path);
            setFileFact(file, Fact::I, info);
        }
        if (info != -1)
            return info;
    }
    const int probed = probedKindFor(file);
    return probed == 0 || probed == 1 ? probed : -1;
}

// There is no listed size and date to match a stored fact against, so module information is read
// again on each call that finds no override.
int typeAnswerForPath(const QVariantMap& overrides, const QString& path)
{
    const int overridden = typeOverrideFor(overrides, path);
    if (overridden == 0 || overridden == 1)
        return overridden;
    const int info = readVst3ModuleInfo(path);
    if (info == 0 || info == 1)
        return info;
    const int probed = cachedKind(path);
    return probed == 0 || probed == 1 ? probed : -1;
}

void classifyCatalog()
{
    // The catalogue must be loaded before the loop, because the save at the end writes whatever it
    // holds by then.
    loadPluginCatalogOnce();
    const QVariantMap overrides = typeOverrides();
    for (PluginDescriptor& entry : catalogue()) {
        if (!entry.isFileEntry())
            continue;
        FactRecord record;
        const bool hasFacts = factRecordFor(entry.path, record) && record.size >= 0;
        // For a bundle the guess uses the bundle folder's name, not that of the module inside:
        // "/p/Foo.vst3/Contents/x86_64-linux/bar.so" is guessed from "Foo".
        const QString root = vst3BundleRoot(entry.path);
        const QString guessName = root.isEmpty() ? displayNameForFile(entry.path) : QFileInfo(root).completeBaseName();
        const int answer = hasFacts ? typeAnswerForListedFile(overrides, { entry.path, record.size, record.modified })
                                    : typeAnswerForPath(overrides, QDir::cleanPath(entry.path));
        entry.kind = kindFromAnswer(answer, guessName);
    }
    // Both lists are derived from the kinds, so they are rebuilt only after the loop has set them.
    rebuildInstrumentAndEffectLists();
    saveCatalogCache();
}

} // namespace pluginscan

using namespace pluginscan;

std::uint32_t pluginKindForPath(const QString& path)
{
    if (path.isEmpty())
        return 1;
    loadPluginCatalogOnce();
    const QString clean = QDir::cleanPath(path);
    for (const PluginDescriptor& entry : catalogue()) {
        if (entry.path.isEmpty())
            continue;
        const QString other = QDir::cleanPath(entry.path);
        // An entry matches when it is the path itself, lies below it (a bundle asked for, its
        // inner module listed) or lies above it. The first match in catalogue order wins.
        if (other.compare(clean, Qt::CaseInsensitive) == 0 || startsWithFolder(other, clean)
            || startsWithFolder(clean, other))
            return entry.kind;
    }
    return kindFromAnswer(typeAnswerForPath(typeOverrides(), clean), QFileInfo(path).completeBaseName());
}

int pluginTypeForFile(const QString& path)
{
    if (path.isEmpty())
        return -1;
    loadPluginCatalogOnce();
    const QString clean = QDir::cleanPath(path);
    const int answer = typeAnswerForPath(typeOverrides(), clean);
    if (answer == 0 || answer == 1)
        return answer;
    // In-house entries join the catalogue late, so they are merged before the search below.
    if (path.endsWith(QLatin1String(".mvp"), Qt::CaseInsensitive))
        addLazyCatalogEntries();
    int common = -1;
    for (const PluginDescriptor& entry : catalogue()) {
        // File entries are passed over: their kind may be only a name guess, which would be
        // returned here as a firm answer.
        if (entry.path.isEmpty() || (entry.inHouseId.isEmpty() && entry.clapId.isEmpty()))
            continue;
        if (QDir::cleanPath(entry.path).compare(clean, Qt::CaseInsensitive) != 0)
            continue;
        // Turns the kind back into an answer, so kind 0 becomes 1.
        const int value = entry.kind == 0 ? 1 : 0;
        if (common != -1 && common != value)
            return -1; // a module with both instruments and effects
        common = value;
    }
    return common;
}
