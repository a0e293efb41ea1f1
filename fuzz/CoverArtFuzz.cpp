// libFuzzer target for embedded cover pictures: the bytes as an ID3v2 tag, as a
// FLAC stream and as MP4, M4A and MP3 files. Whatever they hold, the readers
// answer without reading outside them and a picture is never larger than its file.
#include "model/CoverArt.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir folder;
    QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    for (QByteArray (*read)(QIODevice&) : {readId3Picture, readFlacPicture}) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        if (read(buffer).size() > bytes.size())
            std::abort();
    }
    for (const char* name : {"a.m4a", "a.mp3", "a.flac"}) {
        QFile file(folder.filePath(QLatin1String(name)));
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            std::abort();
        file.close();
        (void)audioFileCoverImage(file.fileName());
    }
    return 0;
}
