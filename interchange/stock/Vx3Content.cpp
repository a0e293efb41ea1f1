/*
 * Finds instrument sample maps on disk and packs a chosen instrument into a state blob. vx3State
 * looks the name up in the catalogue, asks locateVx3Content for the full path of its sample map,
 * lays the entry's overrides over a set of base values and appends everything to one byte array.
 * locateVx3Content lets the host answer if it has a callback; otherwise it tries a list of folders
 * in order and takes the first that holds the file. An unknown name or an unlocated file ends in
 * an empty result.
 */
#include "interchange/stock/Vx3Content.h"
#include "interchange/stock/BlobBytes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <QtEndian>

#include <cstring>

namespace standin {

namespace {

using stockbytes::bitsOf;
using stockbytes::putFloat;
using stockbytes::putU32;

// Name, sample map, library, author, licence, web address, overrides, override count.
// No sample content ships with the program, so the four credit texts stay empty.
constexpr Vx3Instrument kCatalogue[kVx3InstrumentCount] = {
    {"Electric 200", "ElectricPiano/Wurlitzer/Wurlitzer.sfz", "", "", "", "", {6, 7, 12}, {0.2f, 0.15f, 0.18f}, 3},
    {"Trem 200", "ElectricPiano/Wurlitzer/Wurlitzer.sfz", "", "", "", "", {4, 3, 5, 6, 7, 12}, {0.55f, 5.5f, 0.0f, 0.2f, 0.15f, 0.18f}, 6},
    {"Stage Grand", "ElectricPiano/CP80/CP80.sfz", "", "", "", "", {6, 8, 11, 12}, {0.1f, 0.55f, 0.18f, 0.24f}, 4},
    {"Stage Chorus", "ElectricPiano/CP80/CP80.sfz", "", "", "", "", {1, 2, 4, 5, 6, 12}, {0.45f, 0.4f, 0.25f, 1.0f, 0.1f, 0.22f}, 6},
    {"Reed Piano", "ElectricPiano/Pianet/Pianet.sfz", "", "", "", "", {6, 7, 12}, {0.15f, 0.2f, 0.2f}, 3},
    {"Mellow Swell", "ElectricPiano/FM-Mellow/FM-Mellow.sfz", "", "", "", "", {17, 10, 12, 1, 2, 6}, {0.5f, 0.7f, 0.42f, 0.3f, 0.28f, -0.25f}, 6},
    {"Reed Grit", "ElectricPiano/Wurlitzer/Wurlitzer.sfz", "", "", "", "", {16, 7, 6, 8, 12}, {0.35f, 0.45f, -0.45f, 0.35f, 0.12f}, 5},
    {"Reed Wah", "ElectricPiano/Wurlitzer/Wurlitzer.sfz", "", "", "", "", {19, 20, 21, 22, 16, 18, 9, 12}, {0.75f, 0.12f, 0.35f, 0.25f, 0.45f, 0.55f, 0.4f, 0.14f}, 8},
    {"Stage Swell", "ElectricPiano/CP80/CP80.sfz", "", "", "", "", {17, 10, 12, 1, 2, 11}, {0.42f, 0.62f, 0.44f, 0.32f, 0.28f, 0.2f}, 6},
    {"Tape Stage", "ElectricPiano/CP80/CP80.sfz", "", "", "", "", {16, 7, 6, 8}, {0.32f, 0.4f, -0.5f, 0.35f}, 4},
    {"Warm Upright", "AcousticPiano/Upright/Upright.sfz", "", "", "", "", {6, 8, 11, 12}, {-0.1f, 0.5f, 0.35f, 0.3f}, 4},
    {"Pop Bright", "AcousticPiano/Upright/Upright.sfz", "", "", "", "", {6, 8, 7, 11, 12}, {0.35f, 0.6f, 0.1f, 0.28f, 0.26f}, 5},
    {"House Piano", "AcousticPiano/Upright/Upright.sfz", "", "", "", "", {6, 1, 2, 0, 8, 11, 12}, {0.55f, 0.35f, 0.3f, 0.7f, 0.65f, 0.22f, 0.24f}, 7},
    {"Upright Swell", "AcousticPiano/Upright/Upright.sfz", "", "", "", "", {17, 10, 12, 1, 2, 11, 6}, {0.48f, 0.68f, 0.45f, 0.3f, 0.26f, 0.3f, -0.15f}, 7},
    {"Tape Upright", "AcousticPiano/Upright/Upright.sfz", "", "", "", "", {16, 7, 6, 8, 11}, {0.34f, 0.38f, -0.48f, 0.35f, 0.15f}, 5},
    {"Wide Upright", "AcousticPiano/Upright/Upright.sfz", "", "", "", "", {1, 2, 4, 5, 28, 29, 26, 12}, {0.5f, 0.45f, 0.24f, 1.0f, 0.24f, 1.0f, 380.0f, 0.4f}, 8},
    {"Gospel Drawbar", "Organ/PercussiveOrganEmulation/PercussiveOrganEmulation.sfz", "", "", "", "", {13, 2, 7, 14, 15, 12}, {1.0f, 0.16f, 0.0f, -7.0f, 64.0f, 0.1f}, 6},
    {"Rock Organ", "Organ/RockOrganEmulation/RockOrganEmulation.sfz", "", "", "", "", {13, 2, 7, 14, 15, 6, 12}, {2.0f, 0.16f, 0.18f, -7.0f, 64.0f, 0.25f, 0.08f}, 7},
    {"Drawbar Soft", "Organ/DrawbarOrganEmulation/DrawbarOrganEmulation.sfz", "", "", "", "", {13, 2, 14, 15, 6, 12}, {0.0f, 0.12f, -7.0f, 64.0f, -0.15f, 0.12f}, 6},
    {"Organ Swell", "Organ/DrawbarOrganEmulation/DrawbarOrganEmulation.sfz", "", "", "", "", {14, 15, 17, 10, 12, 2, 6}, {-7.0f, 64.0f, 0.4f, 0.55f, 0.3f, 0.14f, -0.2f}, 7},
    {"Fuzz Organ", "Organ/RockOrganEmulation/RockOrganEmulation.sfz", "", "", "", "", {14, 15, 7, 16, 6, 2, 13}, {-7.0f, 64.0f, 0.55f, 0.55f, -0.2f, 0.14f, 2.0f}, 7},
    {"Perc Stab", "Organ/PercussiveOrganEmulation/PercussiveOrganEmulation.sfz", "", "", "", "", {14, 15, 25, 9, 6, 2, 13}, {-7.0f, 64.0f, 0.22f, 0.55f, 0.3f, 0.12f, 0.0f}, 7},
    {"Clavisynth", "Keys/Clavisynth/Clavisynth.sfz", "", "", "", "", {6, 7, 8, 12}, {0.3f, 0.12f, 0.6f, 0.16f}, 4},
    {"Funk Wah", "Keys/Clavisynth/Clavisynth.sfz", "", "", "", "", {19, 20, 21, 22, 16, 18, 9, 8}, {0.8f, 0.1f, 0.32f, 0.22f, 0.42f, 0.6f, 0.45f, 0.65f}, 8},
    {"Grit Pluck", "Keys/Clavisynth/Clavisynth.sfz", "", "", "", "", {16, 7, 6, 8, 12}, {0.38f, 0.5f, -0.35f, 0.4f, 0.1f}, 5},
    {"Struck Metal", "ElectricPiano/CP80/CP80.sfz", "", "", "", "", {9, 24, 25, 6, 7, 12}, {0.8f, 0.4f, 0.18f, 0.45f, 0.18f, 0.24f}, 6},
    {"Muted Reed", "ElectricPiano/Pianet/Pianet.sfz", "", "", "", "", {9, 25, 6, 8, 12}, {0.7f, 0.25f, 0.1f, 0.55f, 0.14f}, 5},
    {"Salamander Grand", "AcousticPiano/Salamander/Salamander.sfz", "", "", "", "", {15, 12}, {96.0f, 0.18f}, 2},
    {"Accurate Salamander", "AcousticPiano/AccurateSalamander/Accurate-SalamanderGrandPiano_flat.Recommended.sfz", "", "", "", "", {15, 12}, {96.0f, 0.18f}, 2},
    {"Concert Grand", "AcousticPiano/ConcertGrand/ConcertGrand.sfz", "", "", "", "", {15, 12}, {96.0f, 0.2f}, 2},
    {"Studio Grand", "AcousticPiano/StudioGrand/StudioGrand.sfz", "", "", "", "", {15, 12}, {96.0f, 0.15f}, 2},
    {"Recital Grand", "AcousticPiano/DisklavierGrand/DisklavierGrand.sfz", "", "", "", "", {15, 12}, {96.0f, 0.18f}, 2},
    {"Headroom Piano", "AcousticPiano/HeadroomPiano/Headroom Piano.sfz", "", "", "", "", {15}, {96.0f}, 1},
    {"Osiris Soft Grand", "AcousticPiano/Osiris/Programs/01-natural.sfz", "", "", "", "", {15}, {96.0f}, 1},
    {"Parlour Upright", "AcousticPiano/ParlourUpright/ParlourUpright.sfz", "", "", "", "", {15, 12}, {96.0f, 0.22f}, 2},
    {"Home Upright", "AcousticPiano/UprightKW/UprightKW.sfz", "", "", "", "", {15, 12}, {96.0f, 0.18f}, 2},
    {"Honky-Tonk", "AcousticPiano/HonkyTonk/HonkyTonk.sfz", "", "", "", "", {15}, {96.0f}, 1},
    {"Scary Piano", "AcousticPiano/Scarypiano/Programs/Scarypiano.sfz", "", "", "", "", {15}, {96.0f}, 1},
};

QString envValue(const char* name)
{
    return qEnvironmentVariableIsSet(name) ? qEnvironmentVariable(name) : QString();
}

// Order is priority: the environment variable, the folder beside the plug-in, per-user data, then
// a fixed path. A copy in an earlier folder hides those behind it.
QStringList vx3Folders(const QString& pluginPath)
{
    QStringList folders;
    if (qEnvironmentVariableIsSet("MORVELLAN_VX3_CONTENT"))
        folders << envValue("MORVELLAN_VX3_CONTENT");
    // A plug-in at C:/Plugins/VX3.dll gives C:/Plugins/VX-3 Content. Without a plug-in path there
    // is no such neighbour, so the step is skipped.
    if (!pluginPath.isEmpty())
        folders << QFileInfo(pluginPath).absolutePath() + QStringLiteral("/VX-3 Content");
#ifdef Q_OS_WIN
    if (qEnvironmentVariableIsSet("LOCALAPPDATA"))
        folders << envValue("LOCALAPPDATA") + QStringLiteral("/Morvellan/VX-3 Content");
#else
    // The per-user data folder stands where Windows has %LOCALAPPDATA%.
    const QString userData = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // An empty location means Qt could not determine one; adding to it would produce a path at the
    // file system root.
    if (!userData.isEmpty())
        folders << userData + QStringLiteral("/Morvellan/VX-3 Content");
#endif
    folders << QStringLiteral("C:/VX3-Samples/VX-3 Content");
    return folders;
}

QStringList stringsFolders()
{
    const QString s = QStringLiteral("/Instrument Content/Morvellan Strings");
    QStringList folders;
    if (qEnvironmentVariableIsSet("MORVELLAN_STRINGS_CONTENT"))
        folders << envValue("MORVELLAN_STRINGS_CONTENT");
    // applicationDirPath needs an application object, so without one these three candidates are
    // left out.
    if (QCoreApplication::instance()) {
        const QString app = QCoreApplication::applicationDirPath();
        folders << app + s;
        // cleanPath folds the parent step away: an application in /opt/app/bin yields
        // /opt/app/Resources here and /opt/app/share/morvellan on the next line.
        folders << QDir::cleanPath(app + QStringLiteral("/../Resources")) + s;
        folders << QDir::cleanPath(app + QStringLiteral("/../share/morvellan")) + s;
    }
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!data.isEmpty())
        folders << data + QStringLiteral("/Morvellan") + s;
    // In a 32-bit process on 64-bit Windows, ProgramFiles names the x86 folder while ProgramW6432
    // names the 64-bit one, which is tried first.
    for (const char* var : {"ProgramW6432", "ProgramFiles"})
        if (qEnvironmentVariableIsSet(var))
            folders << QDir::fromNativeSeparators(envValue(var)) + QStringLiteral("/Morvellan") + s;
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!docs.isEmpty())
        folders << docs + QStringLiteral("/Morvellan/Sound Packs/Morvellan Strings");
    return folders;
}

} // namespace

// The position in this array is the instrument number that vx3State writes.
const Vx3Instrument* vx3Instruments()
{
    return kCatalogue;
}

QString locateVx3Content(const Host& host, const QString& id, const QString& fileName,
                         const QString& pluginPath)
{
    // A host callback has the last word: its answer is returned even if empty, and no folder is
    // searched.
    if (host.contentFile)
        return host.contentFile(id, fileName);
    // An id other than morvellan.vx3 is searched for in the strings folders, and pluginPath then
    // plays no part.
    const QStringList folders =
        id == QLatin1String("morvellan.vx3") ? vx3Folders(pluginPath) : stringsFolders();
    for (const QString& folder : folders) {
        const QFileInfo candidate(folder + QLatin1Char('/') + fileName);
        // isFile turns down a folder of the same name, which a plain existence test would accept.
        if (candidate.isFile())
            return QDir::toNativeSeparators(QDir::cleanPath(candidate.filePath()));
    }
    return {};
}

QByteArray vx3State(const Host& host, const QString& name, const QString& pluginPath)
{
    int index = -1;
    // Names must match exactly, including case; the loop stops at the first hit because index is
    // then no longer negative.
    for (int i = 0; i < kVx3InstrumentCount && index < 0; ++i)
        if (name == QString::fromUtf8(kCatalogue[i].name))
            index = i;
    if (index < 0)
        return {};
    const Vx3Instrument& entry = kCatalogue[index];
    const QByteArray path = locateVx3Content(host, QStringLiteral("morvellan.vx3"),
                                             QString::fromUtf8(entry.sampleMap), pluginPath)
                                .toUtf8();
    // The size is counted in UTF-8 bytes, so letters outside ASCII weigh more than one; 1023 bytes
    // is the longest path accepted. The test comes before any output, so no partial state is
    // returned.
    if (path.isEmpty() || path.size() >= 1024)
        return {};

    // Slots not set below stay at 0. The base values come first and the overrides after them, so
    // an entry wins where both name a slot: "Wide Upright" raises slot 26 from 320 to 380 but
    // keeps 0.5 in slot 8.
    float values[kVx3ParamCount] = {};
    values[0] = 0.6f;
    values[3] = 5.0f;
    values[8] = 0.5f;
    values[15] = 32.0f;
    values[16] = 1.0f;
    values[22] = 1.0f;
    values[25] = 1.0f;
    values[26] = 320.0f;
    values[27] = 0.35f;
    // Two limits apply: at most eight overrides are read, and an index beyond the values is
    // skipped instead of written.
    for (std::uint32_t k = 0; k < entry.overrideCount && k < 8; ++k)
        if (entry.overrideIndex[k] < std::uint32_t(kVx3ParamCount))
            values[entry.overrideIndex[k]] = entry.overrideValue[k];

    QByteArray out;
    // A size hint only: tag, two numbers, 30 values, index and length would take 12 + 120 + 8 =
    // 140 bytes, and the path follows.
    out.reserve(140 + path.size());
    out.append("MVX3", 4);
    putU32(out, 2);
    putU32(out, kVx3ParamCount);
    for (float v : values) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        putU32(out, bits);
    }
    // Ties the blob to catalogue order: a new entry anywhere but at the end would make stored
    // numbers point at other instruments.
    putU32(out, std::uint32_t(index));
    // The length in bytes goes before the path, which is written without a terminating zero.
    putU32(out, std::uint32_t(path.size()));
    out.append(path);
    return out;
}

} // namespace standin
