// libFuzzer target for package records: the bytes as the manifest.json of a
// package folder holding a theme, a skin with Lua and a script, read into a
// record that either reads or names its problem.
#include "extensions/packages/PackageRecord.h"
#include "fuzz/FuzzFiles.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzfiles::application("package_record_fuzz");
    const QString folder = fuzzfiles::scratch() + QStringLiteral("/org.example.fuzz");
    static const bool ready = [&] {
        fuzzfiles::write(folder + QStringLiteral("/theme/theme.json"), "{}");
        fuzzfiles::write(folder + QStringLiteral("/skin/skin.lua"), "return 1");
        fuzzfiles::write(folder + QStringLiteral("/scripts/main.lua"), "return 1");
        return true;
    }();
    (void)ready;
    fuzzfiles::write(folder + QStringLiteral("/manifest.json"), fuzzfiles::bytesOf(data, size));
    for (const bool bundled : {false, true}) {
        const Packages::Package p = Packages::readPackageFolder(folder, bundled);
        if (p.id.isEmpty() || p.name.isEmpty())
            std::abort();
    }
    return 0;
}
