/*
 * Judges a plug-in file by its extension first and then by its header, exported entry points or
 * bundle folders. The path is normalised and checked for existence, then one branch per extension
 * either writes a message saying why the file cannot be used or sets `runs`. A message clears the
 * format at the end, while a runnable file goes on to place(), which works out its install folder
 * and companions. The helpers share the one verdict object and rely on its path and format being
 * set before they are called.
 */
#include "plugins/load/PluginFileVerdict.h"

#include "plugins/scan/BinaryInspection.h"
#include "plugins/scan/PlacementChecks.h"
#include "plugins/scan/PluginNames.h"
#include "plugins/scan/Vst3Bundles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

bool startsWith(const QString& path, const QByteArray& magic)
{
    // A file shorter than the magic yields fewer bytes, which compare unequal, so it fails the
    // test just like a file that cannot be opened.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(magic.size()) == magic;
}

QString normalised(const QString& path)
{
    // Outside Windows cleanPath takes a backslash for an ordinary character, so the separators are
    // changed first: "a\b\..\c" becomes "a/c".
    QString p = QDir::cleanPath(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')));
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

const QStringList& vst3Entry()
{
    static const QStringList names { QStringLiteral("GetPluginFactory") };
    return names;
}

const QStringList& clapEntry()
{
    static const QStringList names { QStringLiteral("clap_entry") };
    return names;
}

/** The first ELF file of a ".vst" folder (top level or Contents/x86_64-linux) with a VST2 entry. */
QString vst2ModuleInFolder(const QString& folder)
{
    for (const QString& sub : { QString(), QStringLiteral("/Contents/x86_64-linux") }) {
        const QDir dir(folder + sub);
        // Sorting by name makes the choice repeatable when several modules in the folder would
        // qualify.
        for (const QString& name : dir.entryList({ QStringLiteral("*.so") }, QDir::Files, QDir::Name)) {
            const QString file = dir.absoluteFilePath(name);
            if (isElfFile(file) && pluginscan::inspectElfFile(file, pluginscan::vst2EntryNames()).hasExport)
                return file;
        }
    }
    return QString();
}

void place(pluginui::PluginFileVerdict& v)
{
    // Needs the final format and path: for a ".vst" folder the path must already be that of the
    // module inside it.
    v.userFolder = pluginscan::userPluginFolder(v.format);
    v.insideFolder = pluginscan::isInsidePluginFolder(v.path);
    if (!v.insideFolder && v.format == 1)
        v.ownFolder = pluginscan::folderHoldsOnlyPlugin(v.path);
    // Companions are gathered only when the plug-in lies outside the plug-in folders and does not
    // have a folder of its own; otherwise the list stays empty.
    if (!v.insideFolder && !v.ownFolder)
        v.companions = pluginscan::companionFiles(v.path);
}

void elsewhere(pluginui::PluginFileVerdict& v, const QString& fileName, const QString& computer)
{
    // The wording reads format and is32Bit, so callers must set both beforehand. The message
    // written here later makes explainLoadFailure reset the format to 0.
    v.message = QStringLiteral("%1 is a %2 plug-in for %3, so it cannot run on this computer.")
                    .arg(fileName, pluginscan::describePluginFile(v.format, v.is32Bit), computer);
}

QString windowsFile(const QString& fileName)
{
    return QStringLiteral("%1 is a Windows file, so it cannot run on this computer.").arg(fileName);
}

/** One module file of a VST3 or CLAP plug-in, judged by its entry point: an
    ELF one runs here (`runs`), a PE one is a Windows plug-in. */
void judgeModuleFile(pluginui::PluginFileVerdict& v, const QString& fileName, const QStringList& entry,
                     const QString& format, bool& runs)
{
    if (isElfFile(v.path)) {
        // The same result type serves ELF and PE files; its x86 flag becomes is32Bit.
        const pluginscan::PeInspection e = pluginscan::inspectElfFile(v.path, entry);
        if (e.hasExport) {
            v.platform = 2;
            v.is32Bit = e.x86;
            runs = true;
        } else {
            v.message = QStringLiteral("%1 is not a %2 plug-in (it has no %2 entry point).").arg(fileName, format);
        }
    } else if (isPeFile(v.path)) {
        const pluginscan::PeInspection e = pluginscan::inspectPeFile(v.path, entry);
        if (e.hasExport) {
            v.platform = 1;
            v.is32Bit = e.x86;
            elsewhere(v, fileName, QStringLiteral("Windows"));
        } else {
            v.message = windowsFile(fileName);
        }
    } else {
        v.message = QStringLiteral("%1 is not a %2 plug-in.").arg(fileName, format);
    }
}

} // namespace

bool isElfFile(const QString& path)
{
    // The literal is split because E is a hex digit: written as one piece, the escape would read
    // on into it and no longer mean the byte 0x7F.
    return startsWith(path, QByteArray("\x7f" "ELF", 4));
}

bool isPeFile(const QString& path)
{
    return startsWith(path, QByteArrayLiteral("MZ"));
}

namespace pluginui {

PluginFileVerdict explainLoadFailure(const QString& path)
{
    PluginFileVerdict v;
    // Removing a trailing "/" matters here: QFileInfo gives an empty fileName for
    // "/a/Synth.vst3/", and no extension branch would match.
    v.path = normalised(path);
    const QFileInfo info(v.path);
    const QString fileName = info.fileName();
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // Only the last extension goes, so "Synth.v2.vst3" becomes "Synth.v2". A name whose only dot
    // comes first, such as ".vst3", is kept whole.
    v.name = dot > 0 ? fileName.left(dot) : fileName;
    const QString lower = fileName.toLower();

    // A symbolic link whose target is gone counts as not existing too.
    if (!info.exists()) {
        v.message = QStringLiteral("%1 could not be found.").arg(fileName);
        return v;
    }
    const bool folder = info.isDir();
    bool runs = false; // continue with the placement of a plug-in this computer runs

    if (lower.endsWith(QLatin1String(".aaxplugin"))) {
        v.message = QStringLiteral("%1 is an AAX plug-in (Pro Tools only). Morvellan runs VST3, CLAP%2 plug-ins.")
                        .arg(fileName, QStringLiteral(" and VST2"));
    } else if (lower.endsWith(QLatin1String(".dll")) || lower.endsWith(QLatin1String(".so"))) {
        if (folder) {
            // From here on the content decides, not the extension: an ELF file named ".dll" is
            // inspected just like a ".so".
            v.message = QStringLiteral("%1 is a folder, not a plug-in file.").arg(fileName);
        } else if (isElfFile(v.path)) {
            // VST2 entry points are tried first, so a module that exports both kinds is taken as a
            // VST2 plug-in. The VST3 test after it only picks a more helpful message.
            const pluginscan::PeInspection vst2 = pluginscan::inspectElfFile(v.path, pluginscan::vst2EntryNames());
            if (vst2.hasExport) {
                v.format = 1;
                v.platform = 2;
                v.is32Bit = vst2.x86;
                runs = true;
            } else if (pluginscan::inspectElfFile(v.path, vst3Entry()).hasExport) {
                v.message = QStringLiteral("%1 is the inside of a VST3 plug-in, not a plug-in by itself. Drop the "
                                           "whole .vst3 instead.")
                                .arg(fileName);
            } else {
                v.message = QStringLiteral("%1 is not a plug-in: it is a %2 file, but not a VST2 plug-in (it has "
                                           "none of the entry points a VST2 has).")
                                .arg(fileName, QStringLiteral("Linux program"));
            }
        } else if (isPeFile(v.path)) {
            const pluginscan::PeInspection vst2 = pluginscan::inspectPeFile(v.path, pluginscan::vst2EntryNames());
            if (vst2.hasExport) {
                v.format = 1;
                v.platform = 1;
                v.is32Bit = vst2.x86;
                elsewhere(v, fileName, QStringLiteral("Windows"));
            } else {
                v.message = windowsFile(fileName);
            }
        } else {
            v.message = QStringLiteral("%1 is not a program file, so it is not a plug-in.").arg(fileName);
        }
    } else if (lower.endsWith(QLatin1String(".vst3"))) {
        v.format = 2;
        if (folder) {
            const pluginscan::BundlePlatforms p = pluginscan::bundlePlatformFolders(v.path);
            // Linux is asked first because a bundle may carry modules for several computers; one
            // with Linux and Windows folders runs here and gets no message.
            if (p.linux) {
                v.platform = 2;
                runs = true;
            } else if (p.x86Windows || p.otherWindows) {
                v.platform = 1;
                // Counts as 32-bit only when x86 is the sole kind of Windows folder; with another
                // one beside it the flag stays false.
                v.is32Bit = p.x86Windows && !p.otherWindows;
                elsewhere(v, fileName, QStringLiteral("Windows"));
            } else if (p.macos) {
                v.platform = 3;
                elsewhere(v, fileName, QStringLiteral("macOS"));
            } else {
                v.message = QStringLiteral("%1 has no plug-in inside it for any computer.").arg(fileName);
            }
        } else {
            judgeModuleFile(v, fileName, vst3Entry(), QStringLiteral("VST3"), runs);
        }
    } else if (lower.endsWith(QLatin1String(".clap"))) {
        v.format = 3;
        if (folder) {
            // A CLAP folder is recognised only as a macOS bundle; any other folder is turned down
            // without looking inside further.
            if (QFileInfo(v.path + QStringLiteral("/Contents/MacOS")).isDir()) {
                v.platform = 3;
                elsewhere(v, fileName, QStringLiteral("macOS"));
            } else {
                v.message = QStringLiteral("%1 is not a CLAP plug-in.").arg(fileName);
            }
        } else {
            judgeModuleFile(v, fileName, clapEntry(), QStringLiteral("CLAP"), runs);
        }
    } else if (lower.endsWith(QLatin1String(".component"))) {
        if (folder && QFileInfo(v.path + QStringLiteral("/Contents/MacOS")).isDir()) {
            v.format = 4;
            v.platform = 3;
            elsewhere(v, fileName, QStringLiteral("macOS"));
        } else {
            v.message = QStringLiteral("%1 is not an Audio Unit plug-in.").arg(fileName);
        }
    } else if (lower.endsWith(QLatin1String(".vst"))) {
        // A ".vst" folder on this system may hold a VST2 module: the verdict is that module.
        const QString module = folder ? vst2ModuleInFolder(v.path) : QString();
        if (!module.isEmpty()) {
            // The path moves to the module while the name stays that of the folder, so "Synth.vst"
            // holding "core.so" is still called "Synth".
            v.path = module;
            v.format = 1;
            v.platform = 2;
            // The folder search returns only a path, so the module is inspected once more for its
            // bitness.
            v.is32Bit = pluginscan::inspectElfFile(module, pluginscan::vst2EntryNames()).x86;
            runs = true;
        } else {
            v.message = QStringLiteral("%1 is a macOS VST2 plug-in, which only runs on a Mac.").arg(fileName);
        }
    } else {
        v.message = QStringLiteral("%1 is not a plug-in file.").arg(fileName);
    }

    // Some branches set a format just to word their message, and it is cleared here. Platform and
    // is32Bit stay, so a caller can still tell a 32-bit Windows plug-in from an unknown file.
    if (!v.message.isEmpty()) {
        v.format = 0;
        return v;
    }
    // Each branch above writes a message or sets `runs`. A new branch must do the same, since a
    // verdict with an empty message reads as usable.
    if (runs)
        place(v);
    return v;
}

} // namespace pluginui
