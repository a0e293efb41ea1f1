#pragma once
// Where the Splice desktop application keeps its settings and samples.

#include <QString>

/** The generic per-user data location joined with "/SpliceSettings" (existing or not). */
QString spliceSettingsRoot();

/** Documents/Splice when it is an existing folder, else empty. */
QString spliceDocumentsFolder();

/** The path with forward slashes, cleaned, when it names an existing folder; else empty. */
QString existingFolder(const QString& path);
