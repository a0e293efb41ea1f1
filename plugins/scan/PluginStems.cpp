/*
 * Reduces a path or name to a comparison key: one file suffix goes first, then everything but a-z
 * and 0-9, then trailing format words.
 */
#include "plugins/scan/PluginStems.h"

#include <QStringList>

QString pluginFileStem(const QString& pathOrName)
{
    QString text = QString(pathOrName).replace(QLatin1Char('\\'), QLatin1Char('/'));
    text = text.mid(text.lastIndexOf(QLatin1Char('/')) + 1).toLower();
    static const char* const suffixes[] = { ".dll", ".vst3", ".vst", ".so", ".dylib", ".component", ".clap" };
    for (const char* suffix : suffixes) {
        if (text.endsWith(QLatin1String(suffix))) {
            text.chop(qsizetype(qstrlen(suffix)));
            break;
        }
    }
    QString stem;
    stem.reserve(text.size());
    // A name without ASCII letters or digits ends up empty here.
    for (const QChar c : text)
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            stem += c;
    static const char* const words[] = { "x8664", "x64", "win64", "64bit", "x86", "win32",
                                         "32bit", "vsti",  "vst3",  "vst2",  "vst" };
    // Repeats because one cut can expose another word: "synthx64vst3" becomes "synthx64", then
    // "synth". At least two characters must remain, so "avst" stays whole.
    for (bool cut = true; cut;) {
        cut = false;
        for (const char* word : words) {
            const qsizetype n = qsizetype(qstrlen(word));
            if (stem.endsWith(QLatin1String(word)) && stem.size() > n + 1) {
                stem.chop(n);
                cut = true;
            }
        }
    }
    return stem;
}
