#pragma once
// Which files the audio import takes, and why it refuses the others.

#include <QString>

namespace audioimport {

/** True when the lower-cased suffix is an audio or video suffix. */
bool isImportable(const QString& path);

/** "file has no extension", or "%1 files are not supported" with the suffix in capitals. */
QString unsupportedReason(const QString& path);

} // namespace audioimport
