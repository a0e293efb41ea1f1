/*
 * Walks sibling boxes from the range start, skipping from one to the next by size until the type
 * matches. The outputs are written on a match alone.
 */
#include "model/media/Mp4Box.h"

#include <QByteArray>
#include <QtEndian>

#include <cstring>

bool findMp4Box(QIODevice& device, std::int64_t rangeStart, std::int64_t rangeEnd, const char type[4],
                std::int64_t& payloadOffset, std::int64_t& payloadSize)
{
    if (rangeEnd - rangeStart < 8)
        return false;
    std::int64_t pos = rangeStart;
    for (;;) {
        if (!device.seek(pos))
            return false;
        const QByteArray h = device.read(16);
        if (h.size() < 8)
            return false;
        const auto* p = reinterpret_cast<const uchar*>(h.constData());
        std::int64_t size = qFromBigEndian<quint32>(p);
        std::int64_t header = 8;
        if (size == 1) {
            if (h.size() < 16)
                return false;
            const quint64 big = qFromBigEndian<quint64>(p + 8);
            // Anything larger would turn negative in the signed type.
            if (big > static_cast<quint64>(INT64_MAX))
                return false;
            size = static_cast<std::int64_t>(big);
            header = 16;
        } else if (size == 0) {
            size = rangeEnd - pos;
        }
        // A size below the header could stall the walk, and one past the range would leave the
        // parent. A 20-byte box with an 8-byte header has a 12-byte payload.
        if (size < header || size > rangeEnd - pos)
            return false;
        if (std::memcmp(p + 4, type, 4) == 0) {
            payloadOffset = pos + header;
            payloadSize = size - header;
            return true;
        }
        pos += size;
        if (rangeEnd - pos < 8)
            return false;
    }
}
