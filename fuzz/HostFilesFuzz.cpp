// libFuzzer target for what passes between the program and its plug-in host
// programs: the bytes as a state file read back whole and as the command pipe
// cut into lines.
#include "hosts/common/HostCommon.h"
#include "hosts/common/HostProtocol.h"
#include "hosts/common/StateFile.h"

#include "fuzz/FuzzFiles.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::uint8_t> bytes(data, data + size);
    static const std::string path = (fuzzfiles::scratch() + QStringLiteral("/state.bin")).toStdString();
    if (!hostproto::writeStateFile(path, bytes))
        std::abort();
    std::vector<std::uint8_t> back;
    std::uint64_t fileSize = 0;
    if (!hostproto::readStateFile(path, back, &fileSize) || back != bytes || fileSize != size)
        std::abort();

    hostcommon::PipeLineReader reader;
    std::size_t at = 0;
    std::string line;
    std::size_t kept = 0;
    while (reader.readLineFrom([&] { return int(size - at); },
                               [&] { return at < size ? int(data[at++]) : -1; }, &line)) {
        if (line.size() > hostcommon::PipeLineReader::kCutAfter || line.find('\n') != std::string::npos)
            std::abort();
        kept += line.size();
        (void)hostproto::isSafeLineText(line);
    }
    if (at != size || kept > size)
        std::abort();
    return 0;
}
