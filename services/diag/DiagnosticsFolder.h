#pragma once
// Where diagnostic files go.

#include <QString>

namespace diag {

/** MORVELLAN_DIAGNOSTICS_DIR, else the user data folder; made and checked
    writable once, then cached. Empty when neither can be written. [[ gui_thread ]] */
QString diagnosticsFolder();

} // namespace diag
