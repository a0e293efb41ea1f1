#pragma once
// An installer left from an earlier download, used only when it is complete
// and unchanged. [[ gui_thread ]]

#include "extensions/updates/UpdateManifest.h"

#include <QString>

namespace upd {

/** The installer's path when its size and SHA-256 digest equal the manifest's;
    empty otherwise. A file of the right size whose digest differs (or that
    cannot be read to the end) is deleted; a file of another size is left
    alone, since it may be a download in progress. */
QString cachedInstallerPath(const Manifest& manifest);

/** The updater's name for the same lookup. */
inline QString findVerifiedInstaller(const Manifest& manifest)
{
    return cachedInstallerPath(manifest);
}

} // namespace upd
