#include "interchange/presets/SoundFontPresets.h"

#include <QFile>
#include <QString>
#include <QtEndian>

#include <cstring>

namespace soundfont {

namespace {

constexpr std::uint64_t kRecord = 38;
constexpr std::uint64_t kMaxHeaders = 16777216;

struct Walk {
    QFile& file;
    std::vector<SoundFontPreset>& out;
    SoundFontPreset* terminal;
    bool done = false;

    bool readAt(std::uint64_t at, char* into, qint64 n)
    {
        return file.seek(qint64(at)) && file.read(into, n) == n;
    }

    void presets(std::uint64_t at, std::uint64_t n)
    {
        done = true;
        if (n % kRecord != 0 || n < kRecord || n > kMaxHeaders)
            return;
        QByteArray records(qsizetype(n), '\0');
        if (!readAt(at, records.data(), qint64(n)))
            return;
        const std::uint64_t count = n / kRecord;
        for (std::uint64_t i = 0; i + 1 < count; ++i) {
            const char* r = records.constData() + i * kRecord;
            const std::size_t length = strnlen(r, 20);
            out.push_back({std::string(r, length), qFromLittleEndian<quint16>(r + 22), qFromLittleEndian<quint16>(r + 20)});
        }
        if (terminal) {
            const char* last = records.constData() + (count - 1) * kRecord;
            terminal->preset = qFromLittleEndian<quint16>(last + 20);
            terminal->bank = qFromLittleEndian<quint16>(last + 22);
        }
    }

    /** Chunks from offset up to end; inside "pdta" only "phdr" is wanted. */
    void chunks(std::uint64_t offset, std::uint64_t end, bool inPresetData)
    {
        while (!done) {
            char header[8];
            if (!readAt(offset, header, 8))
                return;
            const std::uint64_t size = qFromLittleEndian<quint32>(header + 4);
            if (inPresetData && std::memcmp(header, "phdr", 4) == 0) {
                presets(offset + 8, size);
                return;
            }
            if (!inPresetData && std::memcmp(header, "LIST", 4) == 0) {
                char type[4];
                if (!readAt(offset + 8, type, 4))
                    return;
                if (std::memcmp(type, "pdta", 4) == 0)
                    chunks(offset + 12, offset + size + 8, true);
            }
            const std::uint64_t padded = size + (size & 1);
            if (done || end < offset + 16 + padded)
                return;
            offset += 8 + padded;
        }
    }
};

} // namespace

std::vector<SoundFontPreset> readPresets(const std::wstring& path, SoundFontPreset* terminal)
{
    std::vector<SoundFontPreset> out;
    QFile file(QString::fromStdWString(path));
    if (!file.open(QIODevice::ReadOnly))
        return out;
    char head[12];
    if (file.read(head, 12) != 12 || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "sfbk", 4) != 0)
        return out;
    const std::uint64_t end = std::uint64_t(qFromLittleEndian<quint32>(head + 4)) + 8;
    if (end < 20)
        return out;
    Walk walk {file, out, terminal};
    walk.chunks(12, end, false);
    return out;
}

} // namespace soundfont
