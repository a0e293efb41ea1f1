#pragma once

// Opening a folder or file with the system's default handler.

#include <QString>

namespace shell {

/** False for an empty path; else opens the cleaned path's file URL with
    the desktop's handler and returns its answer. */
bool openFolder(const QString& path);

} // namespace shell
