// libFuzzer target for package archives: the bytes as an ".mvpkg" checked and
// installed into a packages home of the run's own; nothing is ever written
// outside the temporary folder and the home.
#include "extensions/packages/PackageArchive.h"
#include "extensions/packages/PackageRecord.h"
#include "extensions/scripting/SkinScriptHost.h"
#include "fuzz/FuzzFiles.h"

#include <QDirIterator>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// The script host is not part of this target: an install keeps no script state
// and starts nothing.
QString Scripts::stateFilePath(const QString&) { return {}; }
Scripts::LoadResult Scripts::activatePackageScripts(const Packages::Package&, bool) { std::abort(); }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const QString home = [] {
        const QString folder = fuzzfiles::scratch() + QStringLiteral("/home");
        qputenv("MORVELLAN_PACKAGES_HOME", folder.toUtf8());
        return folder;
    }();
    fuzzfiles::application("package_archive_fuzz");
    const QByteArray bytes = fuzzfiles::bytesOf(data, size);
    QList<PackageInstall::ArchiveEntry> entries;
    bool code = false;
    QString message;
    if (PackageInstall::checkArchive(bytes, entries, code, &message)) {
        for (const PackageInstall::ArchiveEntry& e : entries)
            if (!PackageInstall::checkEntryPath(e.name, nullptr))
                std::abort();
    }
    const QString path = fuzzfiles::write(fuzzfiles::scratch() + QStringLiteral("/in.mvpkg"), bytes);
    const PackageInstall::Result r =
        PackageInstall::installFromArchive(path, [](const Packages::Package&) { return true; });
    if (r.ok == r.id.isEmpty())
        std::abort();
    QDir(home).removeRecursively();
    return 0;
}
