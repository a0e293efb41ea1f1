// libFuzzer target for the package archive directory reader. Whatever the bytes,
// it answers without reading outside them, and what it accepts stays in bounds.
#include "extensions/packages/PackageArchive.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QList<PackageInstall::ArchiveEntry> entries;
    QString message;
    const bool ok = PackageInstall::listArchiveEntries(bytes, entries, &message);
    if (ok != message.isEmpty() || entries.size() > PackageInstall::kMaxEntries)
        std::abort();
    for (const PackageInstall::ArchiveEntry& e : entries)
        if (e.name.toUtf8().size() > 800 * 3)
            std::abort();
    return 0;
}
