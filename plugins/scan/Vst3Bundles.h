#pragma once
// VST3 bundles: the path rules that find a bundle's root and its program file,
// and the readers of its moduleinfo.json. None of them loads a plug-in; all may
// run on several threads at once.

#include <QString>
#include <QStringList>

namespace pluginscan {

/** The text before the first "/Contents/" (any case), else the path when it is a
    ".vst3" folder; empty for a single-file plug-in. */
QString vst3BundleRoot(const QString& path);

/** Ends with ".vst3" or contains "/Contents/" (any case); touches no file. */
bool isVst3BundlePath(const QString& path);

/** The path (native separators allowed) up to and including its first ".vst3"; empty when none. */
QString vst3BundlePrefix(const QString& path);

/** Program folders below a bundle's Contents. */
struct BundlePlatforms {
    bool otherWindows = false;
    bool x86Windows = false;
    bool linux = false;
    bool macos = false;
    bool operator==(const BundlePlatforms&) const = default;
};
BundlePlatforms bundlePlatformFolders(const QString& root);

/** For a bundle folder, the first program file of this system's 64-bit folder
    (the first ".so" file in Contents, folder x86_64-linux); the path unchanged otherwise. */
QString vst3LoadBinary(const QString& path);

/** A Windows program file of the bundle (x86_64-win, then x86-win) or the file
    itself, when it starts with "MZ"; empty otherwise. */
QString vst3WindowsBinary(const QString& path);

/** What moduleinfo.json says of a bundle's first audio class. */
struct ModuleSummary {
    QStringList subCategories;
    QString vendor;
};

/** The audio class with the wanted name (else the first audio class) and the vendor. */
struct ClassAndVendor {
    QString classId; // 32 upper-case hexadecimal digits, or empty
    QString vendor;
};

ClassAndVendor vst3ClassAndVendor(const QString& path, const QString& wantedName);

} // namespace pluginscan

/** "size-mtimeMs-b22" of the program file the plug-in loads. */
QString pluginFingerprint(const QString& path);

/** 1 when an audio class of the bundle's moduleinfo.json lists "Instrument",
    0 when it has audio classes without, -1 when there is no answer. */
int readVst3ModuleInfo(const QString& path);

namespace vst3bundle {

/** The sub-categories of the first audio class and the factory vendor,
    remembered per bundle until forgotten. [[ any_thread ]] */
pluginscan::ModuleSummary parseModuleInfo(const QString& path);
/** Forgets every remembered summary. [[ any_thread ]] */
void forgetModuleInfo();

} // namespace vst3bundle

/** Drops the cached module facts (module information and folder listings), so
    the next lookups read the modules again. [[ any_thread ]] */
void clearModuleInfoCache();
