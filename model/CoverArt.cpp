/*
 * Extracts an embedded cover picture by walking the container's headers and leaves the decoding to
 * QImage. audioFileCoverImage picks the reader by extension; each reader returns raw picture
 * bytes, or an empty array as soon as a size or marker does not fit. The ID3 and FLAC readers
 * start at the device's current position, while the MP4 reader searches from offset 0. Declared
 * sizes are checked against a limit or against the bytes really read before a picture is cut out.
 */
#include "model/CoverArt.h"

#include "model/media/Mp4Box.h"

#include <QFile>
#include <QtEndian>

#include <cstdint>

namespace {

constexpr std::int64_t kId3MaxTag = 67108864;   // 64 MiB declared
// A tag of 20 MiB is accepted but only its first 13 MiB are searched, so a picture frame that ends
// later is not found.
constexpr std::int64_t kId3MaxRead = 13631488;  // 13 MiB read
constexpr std::int64_t kFlacMaxPicture = 12582912;
// 12 MiB of picture plus the 8 bytes that precede it in the data box.
constexpr std::int64_t kMp4MaxData = 12582920;

quint32 syncSafe(const uchar* p)
{
    return (quint32(p[0] & 0x7f) << 21) | (quint32(p[1] & 0x7f) << 14) | (quint32(p[2] & 0x7f) << 7)
         | quint32(p[3] & 0x7f);
}

// Returns 0 outside the array, so callers still need their own size check. The 64-bit offset lets
// them add several 32-bit lengths without wrapping.
quint32 be32(const QByteArray& b, std::int64_t at)
{
    if (at < 0 || at + 4 > b.size())
        return 0;
    return qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(b.constData()) + at);
}

QByteArray apicPicture(const QByteArray& f, int version)
{
    if (f.size() < 6)
        return {};
    const char encoding = f[0];
    qsizetype pos;
    if (version == 2) {
        // Version 2.2 has a three-letter image format at 1 to 3 and the picture type at 4, so the
        // description starts at 5.
        pos = 5;
    } else {
        const qsizetype mimeEnd = f.indexOf('\0', 1);
        if (mimeEnd < 0)
            return {};
        // Skips the terminator and the picture type byte. With "image/png" at 1 to 9 the
        // terminator is at 10 and the description starts at 12.
        pos = mimeEnd + 2;
    }
    if (encoding == 1 || encoding == 2) {
        // UTF-16 text is walked in whole units: in 41 00 00 01 the two middle zeros belong to
        // different characters and must not end the description.
        for (;;) {
            if (pos + 1 >= f.size())
                return {};
            const bool end = f[pos] == '\0' && f[pos + 1] == '\0';
            pos += 2;
            if (end)
                break;
        }
    } else {
        if (pos >= f.size())
            return {};
        const qsizetype end = f.indexOf('\0', pos);
        if (end < 0)
            return {};
        pos = end + 1;
    }
    if (pos >= f.size())
        return {};
    return f.mid(pos);
}

QByteArray readMp4Picture(QIODevice& d)
{
    const std::int64_t size = d.size();
    std::int64_t off = 0;
    std::int64_t len = 0;
    // Each box found becomes the range searched for the next. The children of meta start after 4
    // bytes of version and flags, hence off + 4 and the check of len.
    if (!findMp4Box(d, 0, size, "moov", off, len) || !findMp4Box(d, off, off + len, "udta", off, len)
        || !findMp4Box(d, off, off + len, "meta", off, len) || len < 4
        || !findMp4Box(d, off + 4, off + len, "ilst", off, len) || !findMp4Box(d, off, off + len, "covr", off, len)
        || !findMp4Box(d, off, off + len, "data", off, len))
        return {};
    // At least one picture byte has to follow the 8 bytes of type and locale.
    if (len < 9 || len > kMp4MaxData || !d.seek(off + 8))
        return {};
    const QByteArray bytes = d.read(len - 8);
    return bytes.size() == len - 8 ? bytes : QByteArray();
}

} // namespace

bool mayCarryCoverImage(const QString& path)
{
    // An extension added here goes to the MP4 reader unless audioFileCoverImage gets a branch for
    // it.
    for (const char* ext : {".mp3", ".flac", ".m4a", ".mp4", ".aac"})
        if (path.endsWith(QLatin1String(ext), Qt::CaseInsensitive))
            return true;
    return false;
}

QImage audioFileCoverImage(const QString& path)
{
    if (!mayCarryCoverImage(path))
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes;
    if (path.endsWith(QLatin1String(".mp3"), Qt::CaseInsensitive))
        bytes = readId3Picture(file);
    else if (path.endsWith(QLatin1String(".flac"), Qt::CaseInsensitive))
        bytes = readFlacPicture(file);
    else
        bytes = readMp4Picture(file);
    QImage image;
    if (!bytes.isEmpty())
        image.loadFromData(bytes);
    return image;
}

QByteArray readId3Picture(QIODevice& d)
{
    const QByteArray head = d.read(10);
    if (head.size() < 10 || !head.startsWith("ID3"))
        return {};
    const auto* h = reinterpret_cast<const uchar*>(head.constData());
    const int version = h[3];
    const std::int64_t tagSize = syncSafe(h + 6);
    if (version < 2 || version > 4 || tagSize < 1 || tagSize > kId3MaxTag)
        return {};
    const QByteArray body = d.read(std::min(tagSize, kId3MaxRead));
    const std::int64_t n = body.size();
    const auto* b = reinterpret_cast<const uchar*>(body.constData());

    std::int64_t pos = 0;
    if (version >= 3 && (h[5] & 0x40)) {
        // The extended header's size includes its own 4 bytes in version 2.4 but not in 2.3, hence
        // the + 4.
        if (version == 4)
            pos = n >= 4 ? syncSafe(b) : 0;
        else
            pos = (n >= 4 ? std::int64_t(be32(body, 0)) : 0) + 4;
    }
    const int idLen = version == 2 ? 3 : 4;
    const int headerLen = version == 2 ? 6 : 10;
    while (pos >= 0 && pos + headerLen <= n) {
        const uchar* fh = b + pos;
        // A zero instead of a frame id is the start of the padding, so no frames follow.
        if (fh[0] == 0)
            return {};
        std::int64_t size;
        // The size coding depends on the version: 00 00 02 01 is 513 in version 2.3 but 257 in
        // 2.4, which uses 7 bits per byte.
        if (version == 2)
            size = (std::int64_t(fh[3]) << 16) | (std::int64_t(fh[4]) << 8) | fh[5];
        else if (version == 3)
            size = be32(body, pos + 4);
        else
            size = syncSafe(fh + 4);
        if (size == 0 || pos + headerLen + size > n)
            return {};
        const QByteArray id(reinterpret_cast<const char*>(fh), idLen);
        if ((version == 2 && id == "PIC") || (version != 2 && id == "APIC"))
            return apicPicture(body.mid(pos + headerLen, size), version);
        pos += headerLen + size;
    }
    return {};
}

QByteArray readFlacPicture(QIODevice& d)
{
    if (d.read(4) != "fLaC")
        return {};
    for (int block = 0; block < 64; ++block) {
        const QByteArray h = d.read(4);
        if (h.size() < 4)
            return {};
        const auto* p = reinterpret_cast<const uchar*>(h.constData());
        const int type = p[0] & 0x7f;
        const bool last = p[0] & 0x80;
        const std::int64_t len = (std::int64_t(p[1]) << 16) | (std::int64_t(p[2]) << 8) | p[3];
        // A larger picture is skipped like any other block, and the search goes on.
        if (type == 6 && len <= kFlacMaxPicture) {
            const QByteArray blk = d.read(len);
            // L and D are the lengths of the MIME type and the description. With L = 9 and D = 0,
            // D is read at 17, the picture length at 37 and the picture at 41.
            const std::int64_t L = be32(blk, 4);
            const std::int64_t D = be32(blk, 8 + L);
            const std::int64_t N = be32(blk, L + D + 28);
            if (blk.size() < L + D + 32 + N)
                return {};
            return blk.mid(L + D + 32, N);
        }
        if (last || !d.seek(d.pos() + len))
            return {};
    }
    return {};
}
