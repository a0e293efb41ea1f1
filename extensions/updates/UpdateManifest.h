#pragma once
// One published release as the signed update feed describes it, the constants
// this build compares against, and where downloaded installers are kept.

#include <QByteArray>
#include <QStandardPaths>
#include <QString>
#include <QUrl>

#include <cstdint>

namespace upd {

/** This build's number; a feed build at or below it is not newer. */
inline constexpr int kOwnBuild = 22;
/** The release channel this build follows. */
inline constexpr char kChannel[] = "beta";
/** The platform word of feeds and of the User-Agent. */
inline constexpr char kPlatform[] = "linux-x64";

/** One published release. */
struct Manifest {
    int build = 0;         // build number
    QString version;       // version text
    QString display;       // shown to the user; the version when the feed has none
    QString channel;
    QString platform;
    QString published;     // as the feed writes it
    QString notes;         // release notes
    QUrl url;              // installer address, resolved against the feed's
    std::int64_t size = 0; // installer size in bytes
    QByteArray sha256;     // 32 raw bytes
    bool required = false; // fixes a problem that can damage projects
    int minBuild = 0;      // oldest build that can update in place
    QString keyId;         // the key that signed the feed
};

/** What the feed reader answers. */
struct FeedResult {
    bool ok = false;
    QString error;     // set when not ok
    Manifest manifest; // filled when ok
};

/** "Morvellan-build%1-Setup.exe" with the build number in decimal. */
inline QString installerFileName(const Manifest& manifest)
{
    return QStringLiteral("Morvellan-build%1-Setup.exe").arg(manifest.build);
}

/** Deletes the files of the updates folder named "Morvellan-build*-Setup.exe*"
    other than this release's installer name. Failures are not reported. */
void removeOldInstallers(const Manifest& manifest);

} // namespace upd

/** The user's generic data folder followed by "Morvellan/Updates" (not created here). */
inline QString updatesFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Morvellan/Updates");
}
