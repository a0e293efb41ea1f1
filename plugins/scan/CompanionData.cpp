/*
 * Recognises two kinds of sample or script player by texts inside their program file, then checks
 * whether the data file or folder they need is there. missingCompanionDataText gets the file to
 * search from companionProgramFile, and an empty result there means nothing is reported. The data
 * names are built from the program file's stem, while the places searched include both the
 * program's folder and the plug-in's, which differ for a bundle.
 */
#include "plugins/scan/CompanionData.h"

#include "plugins/scan/Vst3Bundles.h"
#include "interchange/common/FileProbes.h"

#include <QByteArrayView>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// A file shorter than the magic gives fewer bytes and so compares unequal.
bool startsWith(const QString& path, const char* magic, int size)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(size) == QByteArray(magic, size);
}

QString stemOf(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // Covers both no dot (-1) and a leading one (0): ".vst3" stays whole, and "Synth.v2.dll"
    // becomes "Synth.v2".
    return dot <= 0 ? fileName : fileName.left(dot);
}

} // namespace

bool fileContainsAllTexts(const QString& path, const QStringList& texts)
{
    QList<QByteArray> needles;
    needles.reserve(texts.size());
    for (const QString& text : texts)
        needles.append(text.toUtf8());
    return fileContainsAll(path, needles);
}

QString programDataFolderFor(const QString& path)
{
    return programDataFolder(path);
}

namespace fsutil {

QString stripLastSuffix(const QString& path)
{
    // The folder part goes too: "/p/Synth.vst3" gives "Synth".
    return stemOf(QFileInfo(path).fileName());
}

} // namespace fsutil

namespace pluginscan {

QString companionProgramFile(const QString& pluginPath)
{
    // The Windows program comes first, so a bundle that also has a Linux module is judged by the
    // Windows one.
    const QString windows = vst3WindowsBinary(pluginPath);
    if (!windows.isEmpty())
        return windows;
    // This system's module: the bundle's x86_64-linux file, or the file itself.
    const QString module = QFileInfo(vst3LoadBinary(pluginPath)).absoluteFilePath();
    if (QFileInfo(module).isFile() && startsWith(module, "\x7f" "ELF", 4))
        return module;
    return QString();
}

QString missingCompanionDataText(const QString& pluginPath, const QString& displayName)
{
    const QString program = companionProgramFile(pluginPath);
    if (program.isEmpty())
        return QString();
    const QFileInfo plugin(pluginPath);
    const QString name = displayName.isEmpty() ? fsutil::stripLastSuffix(pluginPath) : displayName;
    const QString programFolder = QFileInfo(program).absolutePath();
    const QString pluginFolder = plugin.absolutePath();
    const QString pluginFile = plugin.fileName();
    const QString stem = stemOf(QFileInfo(program).fileName());

    // Both texts must occur; a program that merely mentions one of them is not reported.
    if (fileContainsAllTexts(program, { QStringLiteral("Could not find .csd file"),
                                        QStringLiteral("<CsoundSynthesizer>") })) {
        const QString csd = stem + QStringLiteral(".csd");
        // Inside a bundle the program's folder lies deep in Contents, while the plug-in's folder
        // is the one beside the bundle; either place will do.
        if (QFileInfo::exists(programFolder + QLatin1Char('/') + csd) ||
            QFileInfo::exists(pluginFolder + QLatin1Char('/') + csd))
            return QString();
        const QString programData = programDataFolderFor(pluginPath);
        if (!programData.isEmpty()) {
            const QDir data(programData);
            // The maker's name is not known here, so each subfolder is tried, as in
            // ProgramData/Maker/Synth/Synth.csd.
            for (const QString& maker : data.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted))
                if (QFileInfo::exists(data.filePath(maker) + QLatin1Char('/') + stem + QLatin1Char('/') + csd))
                    return QString();
        }
        // Passing the texts in one arg call replaces the markers together, so a "%2" within a
        // plug-in's name is left alone.
        return QStringLiteral("%1 cannot make sound: it is a Csound program, kept in its file \"%2\", and that file "
                              "is not where %1 looks for it (beside %3, or in ProgramData\\<maker>\\%4). The download "
                              "it came from did not include it: install %1 from its maker's own download, or put %2 "
                              "in the same folder as %3.")
            .arg(name, csd, pluginFile, stem);
    }
    if (fileContainsAllTexts(program, { QStringLiteral("Maize Sampler"), QStringLiteral("Cannot find any instruments."),
                                        QStringLiteral(".instruments") })) {
        const QString instruments = stem + QStringLiteral(".instruments");
        for (const QString& base : { programFolder, pluginFolder }) {
            const QDir folder(base + QLatin1Char('/') + instruments);
            // A folder that does not exist lists as empty, so a missing folder and one without
            // .mse files are treated alike.
            if (!folder.entryList({ QStringLiteral("*.mse") }, QDir::Files).isEmpty())
                return QString();
        }
        return QStringLiteral("%1 cannot play: its samples are in a folder named \"%2\" that must be in the same "
                              "folder as %3, and it is not there, so %1 fails as soon as a note plays. Copy %2 from "
                              "%1's download into that folder, or drop %3 on Morvellan again from the folder that "
                              "holds both (the folder then comes with it).")
            .arg(name, instruments, pluginFile);
    }
    return QString();
}

} // namespace pluginscan
