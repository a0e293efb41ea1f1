// libFuzzer target for kept versions: the bytes as a compressed ".mvv" state
// file, as a plain state file, and deflated so that the document behind a sound
// stream is read too; and the project id scan of the raw bytes.
#include "fuzz/FuzzFiles.h"
#include "model/ProjectState.h"
#include "model/ProjectVersionKeep.h"
#include "model/VersionFileBytes.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes = fuzzfiles::bytesOf(data, size);
    const QString id = readProjectIdFromBytes(bytes);
    if (id.size() > 64 || id.contains(QLatin1Char('\\')))
        std::abort();
    const QByteArray expanded = expandVersionBytes(bytes);
    if (expanded.size() > 100 * bytes.size())
        std::abort();
    const QString folder = fuzzfiles::scratch();
    for (const auto& [name, content] : {std::pair{QStringLiteral("/a.mvv"), bytes},
                                        std::pair{QStringLiteral("/b.mvv"), qCompress(bytes)},
                                        std::pair{QStringLiteral("/c.morvellan"), bytes}}) {
        const QString path = fuzzfiles::write(folder + name, content);
        morvellan::ProjectState state;
        (void)loadProjectFile(path, state);
    }
    return 0;
}
