#pragma once
// What the updater's signed manifest says of a release's installer, and where
// downloaded installers are kept.

#include <QByteArray>
#include <QStandardPaths>
#include <QString>

#include <cstdint>

namespace upd {

/** The manifest fields the installer lookup reads. */
struct Manifest {
    int build = 0;           // build number
    std::int64_t size = 0;   // installer size in bytes
    QByteArray sha256;       // 32 raw bytes
};

/** "Morvellan-build%1-Setup.exe" with the build number in decimal. */
inline QString installerFileName(const Manifest& manifest)
{
    return QStringLiteral("Morvellan-build%1-Setup.exe").arg(manifest.build);
}

} // namespace upd

/** The user's generic data folder followed by "Morvellan/Updates" (not created here). */
inline QString updatesFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Morvellan/Updates");
}
