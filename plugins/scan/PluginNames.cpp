/*
 * Derives comparison keys, vendor names and labels from paths and type texts without opening a
 * plug-in. The functions do not call one another and keep no state. Type texts are compared
 * exactly, case included, and an unknown one gets the widest choice.
 */
#include "plugins/scan/PluginNames.h"

#include <QDir>
#include <QFileInfo>

namespace pluginscan {

QString pluginNameKey(const QString& pathOrName)
{
    // Backslashes are turned first, so a Windows path gives its file name on other systems too.
    // Without a slash lastIndexOf gives -1, and the whole text is kept.
    QString text = QString(pathOrName).replace(QLatin1Char('\\'), QLatin1Char('/'));
    text = text.mid(text.lastIndexOf(QLatin1Char('/')) + 1).toLower();
    for (const char* suffix : { ".dll", ".vst3", ".vst", ".so", ".dylib", ".component", ".clap" })
        if (text.endsWith(QLatin1String(suffix))) {
            text.chop(qsizetype(qstrlen(suffix)));
            break;
        }
    QString key;
    // Only ASCII letters and digits survive, so a name written wholly in another script gives an
    // empty key.
    for (const QChar c : text)
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            key.append(c);
    static const char* const words[] = { "x8664", "x64", "win64", "64bit", "x86", "win32", "32bit", "vsti", "vst3",
                                         "vst2", "vst" };
    // Passes repeat until nothing is removed, since one word can hide another: "foox64vst3" loses
    // "vst3" in the first pass and "x64" in the second.
    for (bool removed = true; removed;) {
        removed = false;
        for (const char* word : words) {
            const qsizetype n = qsizetype(qstrlen(word));
            // At least two characters must remain: "abx64" becomes "ab", but "ax64" stays whole.
            if (key.size() >= n + 2 && key.endsWith(QLatin1String(word))) {
                key.chop(n);
                removed = true;
            }
        }
    }
    return key;
}

QString vendorFromFolder(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (folder.isEmpty())
        return {};
    const QString name = QFileInfo(folder).fileName();
    if (name.isEmpty())
        return {};
    // Only the nearest folder is judged, and its whole name must match: "/vst3/Acme/foo.so" gives
    // "Acme", "/vst3/foo.so" gives nothing.
    static const char* const generic[] = { "vst3", "vst2", "vst", "vstplugins", "clap", "common files",
                                           "program files", "program files (x86)", "morvellan plugins", "plugins",
                                           "steinberg" };
    const QString lower = name.toLower();
    for (const char* g : generic)
        if (lower == QLatin1String(g))
            return {};
    const QString lowerFolder = folder.toLower();
    if (lowerFolder.contains(QLatin1String(".vst3/")) || lowerFolder.contains(QLatin1String(".vst3\\")))
        return {};
    return name;
}

bool fileFitsPluginType(const QString& path, const QString& type)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (type == QLatin1String("VST3"))
        return suffix == QLatin1String("vst3");
    if (type == QLatin1String("CLAP"))
        return suffix == QLatin1String("clap");
    if (type == QLatin1String("VST2"))
        return suffix == QLatin1String("dll") || suffix == QLatin1String("vst") || suffix == QLatin1String("so");
    return true;
}

QString pluginFileFilter(const QString& type)
{
    if (type == QLatin1String("VST3"))
        return QStringLiteral("VST3 plugins (*.vst3)");
    if (type == QLatin1String("CLAP"))
        return QStringLiteral("CLAP plugins (*.clap)");
    if (type == QLatin1String("VST2"))
        return QStringLiteral("VST2 plugins (*.so)");
    return QStringLiteral("Plugins (*.vst3 *.clap *.dll *.so *.vst)");
}

QString describePluginFile(int formatKind, bool is32Bit)
{
    static const char* const names[] = { "VST2", "VST3", "CLAP", "Audio Unit" };
    // Kinds count from 1 and the table from 0; the range check keeps the index within its four
    // names.
    if (formatKind < 1 || formatKind > 4)
        return QStringLiteral("not a plug-in");
    const QString name = QLatin1String(names[formatKind - 1]);
    return is32Bit ? QStringLiteral("%1 (%2)").arg(name, QStringLiteral("32-bit")) : name;
}

} // namespace pluginscan
