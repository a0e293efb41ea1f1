// libFuzzer target for the user's templates: the bytes as a template file read
// into a start-card offer and a project state.
#include "engine/devices/takes/TakeRecorder.h"
#include "fuzz/FuzzFiles.h"
#include "ui/startscreen/ProjectFiles.h"
#include "ui/startscreen/StartTemplates.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Only the folder opener and the Temp clean-up use these; the target calls neither.
bool openLocalPath(const QString&) { std::abort(); }
std::string audiodev::takesFolder() { std::abort(); }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzzfiles::application("templates_fuzz");
    const QString path = fuzzfiles::write(fuzzfiles::scratch() + QStringLiteral("/Song.morvellan"),
                                          fuzzfiles::bytesOf(data, size));
    morvellan::ProjectState state;
    const startpage::StartEntry entry = startpage::readUserTemplate(path, &state);
    if (!entry.id.isEmpty() && (entry.tempo < 20.0 || entry.tempo > 999.0 || entry.title != QStringLiteral("Song")))
        std::abort();
    return 0;
}
