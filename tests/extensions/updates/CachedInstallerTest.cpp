// An installer on disk is used only when its size and digest match the manifest.
#include "extensions/updates/CachedInstaller.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// 31 is odd, so the bytes run through all 256 values before they repeat.
QByteArray installerBytes()
{
    QByteArray bytes;
    for (int i = 0; i < 5000; ++i)
        bytes.append(char(i * 31 + 7));
    return bytes;
}

upd::Manifest manifestFor(const QByteArray& bytes, int build)
{
    upd::Manifest m;
    m.build = build;
    m.size = bytes.size();
    m.sha256 = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256);
    return m;
}

// The build number is part of the file name, so build 4242 is written to
// Morvellan-build4242-Setup.exe. WriteOnly truncates, so a second call for the same build replaces
// the first file.
QString writeInstaller(const QByteArray& bytes, int build)
{
    QDir().mkpath(updatesFolder());
    const QString path = updatesFolder() + QStringLiteral("/Morvellan-build%1-Setup.exe").arg(build);
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

} // namespace

TEST(CachedInstaller, CompleteInstallerWithTheRightDigestIsFoundAndKept)
{
    const QByteArray bytes = installerBytes();
    const QString path = writeInstaller(bytes, 4242);
    EXPECT_EQ(upd::cachedInstallerPath(manifestFor(bytes, 4242)), path);
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_TRUE(path.contains(QStringLiteral("/Morvellan/Updates/")));
}

TEST(CachedInstaller, RightSizeWithOneByteChangedIsDeleted)
{
    const QByteArray bytes = installerBytes();
    QByteArray damaged = bytes;
    // Flipping the lowest bit keeps the length at 5000, so only the digest can tell this file from
    // the real one.
    damaged[2500] = char(damaged[2500] ^ 0x01);
    const QString path = writeInstaller(damaged, 4242);
    EXPECT_TRUE(upd::cachedInstallerPath(manifestFor(bytes, 4242)).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(CachedInstaller, ShortFileOrOtherBuildIsLeftAlone)
{
    const QByteArray bytes = installerBytes();
    // 4999 bytes against a manifest that says 5000: a wrong size gives no path, but unlike a wrong
    // digest it must not delete the file.
    const QString path = writeInstaller(bytes.left(bytes.size() - 1), 4242);
    EXPECT_TRUE(upd::cachedInstallerPath(manifestFor(bytes, 4242)).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(path)); // may be a download in progress

    // The same path now holds the complete build 4242. Asking for build 4243 must neither return
    // it nor remove it.
    writeInstaller(bytes, 4242);
    EXPECT_TRUE(upd::cachedInstallerPath(manifestFor(bytes, 4243)).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(path));
}
