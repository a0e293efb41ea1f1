#pragma once
// Removing a recovered session folder without reaching anything else.

#include <QString>

namespace recovery {

/** Deletes a session folder once its work is recovered: only a real folder
    (not a link) that holds nothing but plain files, among them the session's
    snapshot; links inside are removed, never followed. False, with nothing
    removed, for anything else. */
bool removeSessionFolder(const QString& folder);

} // namespace recovery
