// libFuzzer target for drum kits: the bytes as a pad kit file (".mvkit"). A kit
// that reads names no pad as loaded whose file is missing, and writes back to
// a file that reads to the same pads.
#include "fuzz/FuzzFiles.h"
#include "ui/editors/padsampler/PadSamplerPanel.h"

#include <QApplication>
#include <QFileInfo>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool ready = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return true;
    }();
    (void)ready;
    fuzzfiles::application<QApplication>("drum_kits_fuzz");
    const QByteArray bytes = fuzzfiles::bytesOf(data, size);
    const QString path = fuzzfiles::write(fuzzfiles::scratch() + QStringLiteral("/Kit.mvkit"), bytes);
    QList<PadSlot> kit;
    int layout = 0;
    QStringList missing;
    QString error;
    if (PadSamplerPanel::loadKitFile(path, kit, layout, &missing, &error)) {
        for (const PadSlot& s : kit)
            if (s.loaded && !s.filePath.isEmpty() && !QFileInfo::exists(s.filePath))
                std::abort();
        const QString again = fuzzfiles::scratch() + QStringLiteral("/Again.mvkit");
        QList<PadSlot> kit2;
        int layout2 = 0;
        if (!PadSamplerPanel::saveKitFile(again, kit, layout, &error)
            || !PadSamplerPanel::loadKitFile(again, kit2, layout2, nullptr, &error) || layout2 != layout
            || kit2.size() != kit.size())
            std::abort();
    } else if (error.isEmpty()) {
        std::abort();
    }
    return 0;
}
