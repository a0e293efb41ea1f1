// libFuzzer target for the MIDI-effect text forms: a chain that parses writes a
// text that parses to the same chain text again, and the note and controller
// lists stay within their limits.
#include "model/edits/MidiFxText.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    midifx::Chain chain;
    QString error;
    if (midifx::parseChain(text, chain, &error)) {
        const QByteArray written = midifx::chainToText(chain);
        midifx::Chain again;
        if (!midifx::parseChain(written, again) || midifx::chainToText(again) != written)
            std::abort();
    } else if (error.isEmpty()) {
        std::abort();
    }
    const QString line = QString::fromUtf8(text);
    QList<int> notes;
    if (parseNoteList(line, notes)) {
        if (notes.size() > 4)
            std::abort();
        for (const int n : notes)
            if (n < 0 || n > 127)
                std::abort();
    }
    QList<std::pair<int, int>> controllers;
    if (parseControllerList(line, controllers) && controllers.size() > 4)
        std::abort();
    return 0;
}
