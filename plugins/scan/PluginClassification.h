#pragma once
// Instrument or effect: the user's override, the VST3 module information, a
// probe's answer and last a guess from the name, tried in that order.
// Type answers: 1 instrument, 0 effect, -1 none; kinds: 0 instrument, 1 effect.

#include "plugins/scan/PluginCaches.h"

#include <QString>
#include <QVariantMap>

namespace pluginscan {

/** "plugins/typeOverrides": cleaned path to 1 (instrument) or 0 (effect). */
QVariantMap typeOverrides();
int typeOverrideFor(const QVariantMap& overrides, const QString& path);
/** Stores 0 or 1 under the cleaned path; any other value removes it. */
void setTypeOverride(const QString& path, int value);

/** 1 effect, 0 instrument, from the name alone. */
int guessIsEffect(const QString& name);

/** The complete base name; "lib" dropped from "libfoo.so". */
QString displayNameForFile(const QString& path);

/** Answer to kind; without an answer the name guess decides. */
std::uint32_t kindFromAnswer(int answer, const QString& name);

/** Override, stored (or freshly read) module information, probe matched against the listed file. */
int typeAnswerForListedFile(const QVariantMap& overrides, const FileRecord& file);
/** Override, module information read now, probe checked against the file on disk. */
int typeAnswerForPath(const QVariantMap& overrides, const QString& path);

/** Re-decides the kind of every file entry, re-derives the lists and saves the catalogue. */
void classifyCatalog();

} // namespace pluginscan

/** The kind of the catalogue entry at, above or below the path; else from the rules. */
std::uint32_t pluginKindForPath(const QString& path);

/** The type answer for a file, -1 also for a module whose entries disagree. */
int pluginTypeForFile(const QString& path);
