/*
 * Turns a plug-in name into a key that can be compared across formats, and ranks format labels so
 * a caller can choose between several. Both functions depend only on their arguments.
 */
#include "ui/browser/PluginNameRules.h"

QString cleanPluginName(const QString& name)
{
    QString base = name.trimmed().toLower();
    if (base.endsWith(QLatin1String(" (32-bit)")))
        base.chop(9);
    QString kept;
    kept.reserve(base.size());
    for (QChar c : base)
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            kept.append(c);
    // A name without any a-z or 0-9 keeps its lower-case text, or all such names would share one
    // empty key.
    if (kept.isEmpty())
        return base;
    static const char* const endings[] = { "x8664", "x64", "win64", "64bit", "x86", "win32",
                                           "32bit", "vsti", "vst3", "vst2", "vst", "clap" };
    // Passes repeat because endings stack: "synthx64vst3" loses "vst3" in the first pass and "x64"
    // only in the second.
    for (bool changed = true; changed;) {
        changed = false;
        for (const char* ending : endings) {
            const QLatin1String e(ending);
            if (kept.endsWith(e) && kept.size() - e.size() >= 2) {
                kept.chop(e.size());
                changed = true;
            }
        }
    }
    return kept;
}

int pluginFormatRank(const QString& label)
{
    static const char* const order[] = { "VST3", "CLAP", "AU", "VST2", "VST2, 32-bit" };
    for (int i = 0; i < 5; ++i)
        if (label == QLatin1String(order[i]))
            return i;
    return 5;
}
