/*
 * Lists the entries of a ZIP archive held in memory without unpacking any of them. It searches
 * backwards for the end record, takes the directory's position and entry count from it, then steps
 * from record to record by each one's own length. The first broken rule ends the walk with false
 * and one sentence; entries may by then hold the records read so far, so callers must go by the
 * return value.
 */
#include "extensions/packages/PackageArchive.h"

// The central directory read straight from the bytes: every position is checked
// against the directory's end, which lies inside the file.

namespace PackageInstall {
namespace {

// ZIP numbers are little-endian. Building them byte by byte works at unaligned positions and on a
// host of either byte order.
quint32 le32(const char* p)
{
    // Plain char may be signed, and a byte of 0xFF would then widen to all ones and spoil the
    // other bytes.
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return quint32(u[0]) | quint32(u[1]) << 8 | quint32(u[2]) << 16 | quint32(u[3]) << 24;
}

quint16 le16(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return quint16(u[0] | u[1] << 8);
}

bool fail(QString* message, const QString& text)
{
    if (message)
        *message = text;
    return false;
}

} // namespace

bool listArchiveEntries(const QByteArray& bytes, QList<ArchiveEntry>& entries, QString* message)
{
    const qint64 size = bytes.size();
    const char* d = bytes.constData();
    qint64 eocd = -1;
    // The record is the last signature whose comment runs exactly to the end of the file; the
    // comment itself may hold the four signature bytes.
    for (qint64 at = size - 22; at >= 0 && at >= size - 65557; --at) {
        // The fixed part is 22 bytes and the comment at most 65535, hence the search limit of
        // 65557. A signature at 100 with a comment length of 8 is accepted only in a file of
        // exactly 130 bytes.
        if (d[at] == 'P' && d[at + 1] == 'K' && d[at + 2] == 5 && d[at + 3] == 6 && at + 22 + le16(d + at + 20) == size) {
            eocd = at;
            break;
        }
    }
    if (eocd < 0)
        return fail(message, QStringLiteral("That file is not a ZIP archive (no end-of-directory record)."));
    const int count = le16(d + eocd + 10);
    const quint32 dirSize = le32(d + eocd + 12);
    const quint32 dirOffset = le32(d + eocd + 16);
    if (count > kMaxEntries)
        return fail(message, QStringLiteral("The package has %1 files; the limit is %2.").arg(count).arg(kMaxEntries));
    if (dirSize == 0xFFFFFFFFu || dirOffset == 0xFFFFFFFFu)
        return fail(message, QStringLiteral("ZIP64 archives are not supported."));
    // Added as 64-bit values, because the sum of two 32-bit numbers could wrap round and pass the
    // test.
    if (qint64(dirOffset) + qint64(dirSize) > size)
        return fail(message, QStringLiteral("The archive's directory is outside the file (it is corrupt)."));
    entries.clear();
    const qint64 end = qint64(dirOffset) + qint64(dirSize);
    qint64 at = dirOffset;
    for (int i = 0; i < count; ++i) {
        // The fixed part of a record is 46 bytes and must fit before any field is read.
        if (at + 46 > end)
            return fail(message, QStringLiteral("The archive's directory is truncated."));
        const char* r = d + at;
        if (!(r[0] == 'P' && r[1] == 'K' && r[2] == 1 && r[3] == 2))
            return fail(message, QStringLiteral("The archive's directory is corrupt."));
        const int nameLen = le16(r + 28);
        // Name, extra field and comment follow the fixed part: lengths 10, 0 and 4 give 60 bytes.
        const qint64 recordLen = 46 + nameLen + le16(r + 30) + le16(r + 32);
        if (at + recordLen > end)
            return fail(message, QStringLiteral("The archive's directory is truncated."));
        if (nameLen > 800)
            return fail(message, QStringLiteral("The archive contains an unreasonably long file name."));
        const QString name = QString::fromUtf8(r + 46, nameLen);
        // The top four bits of the external attributes hold the Unix file type, where 0xA is a
        // symbolic link.
        if ((le32(r + 38) >> 28) == 0xA)
            return fail(message,
                        QStringLiteral("The package contains a symbolic link (\"%1\"), which is not allowed.").arg(name));
        // All ones means that the real size stands in a ZIP64 extra field.
        if (le32(r + 24) == 0xFFFFFFFFu || le32(r + 20) == 0xFFFFFFFFu)
            return fail(message, QStringLiteral("ZIP64 archives are not supported."));
        ArchiveEntry e;
        e.name = name;
        e.uncompressedSize = le32(r + 24);
        e.compressedSize = le32(r + 20);
        e.isDir = name.endsWith(QLatin1Char('/'));
        entries << e;
        at += recordLen;
    }
    return true;
}

} // namespace PackageInstall
