#pragma once
// The stem of a plug-in file or name: what stays of it without folder, suffix,
// punctuation and trailing architecture or format words, so the builds of one
// plug-in ("Synth_x64.dll", "Synth.vst3", "Synth VSTi") share it.

#include <QString>

/** Lower-case letters and digits of the last path part, suffix and trailing format words cut; may be empty. */
QString pluginFileStem(const QString& pathOrName);
