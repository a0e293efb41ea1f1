// libFuzzer target for instrument files: the bytes as the instrument beside one
// sample and a sub-folder; a file that reads gives at least one zone.
#include "fuzz/FuzzFiles.h"
#include "model/InstrumentFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString folder = fuzzfiles::scratch() + QStringLiteral("/kit");
    static const bool ready = [&] {
        fuzzfiles::write(folder + QStringLiteral("/a.wav"), "RIFF");
        fuzzfiles::write(folder + QStringLiteral("/sub/b.wav"), "RIFF");
        return true;
    }();
    (void)ready;
    const QString path = fuzzfiles::write(folder + QStringLiteral("/kit.json"), fuzzfiles::bytesOf(data, size));
    SamplerState state;
    QString name;
    QString message;
    if (readInstrumentFile(path, state, &name, &message) && state.zones.empty())
        std::abort();
    return 0;
}
