/*
 * Checks and reads version data at the byte level: it finds a project id by text search without
 * parsing the JSON, expands compressed bytes after a look at their claimed size, and tests whether
 * an identity uses only a small set of characters.
 */
#include "model/VersionFileBytes.h"

#include <cstdint>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

constexpr qsizetype kMaxIdentityBytes = 64;
constexpr int64_t kMaxExpandedBytes = int64_t(1) << 30;
constexpr int64_t kMaxExpansion = 100;

} // namespace

QString readProjectIdFromBytes(const QByteArray& bytes)
{
    static const QByteArray key = QByteArrayLiteral("\"projectId\"");
    const qsizetype n = bytes.size();
    // A match counts only when a colon and a quoted value follow, so the same text used as a value
    // is passed over.
    for (qsizetype at = bytes.indexOf(key); at >= 0; at = bytes.indexOf(key, at + key.size())) {
        qsizetype i = at + key.size();
        while (i < n && isBlank(bytes[i]))
            ++i;
        if (i >= n || bytes[i] != ':')
            continue;
        ++i;
        while (i < n && isBlank(bytes[i]))
            ++i;
        if (i >= n || bytes[i] != '"')
            continue;
        const qsizetype start = i + 1;
        const qsizetype end = bytes.indexOf('"', start);
        if (end < 0)
            return {};
        const QByteArrayView value(bytes.constData() + start, end - start);
        // Escapes are not decoded here, so a value that contains a backslash is skipped, as is an
        // overlong one, and the search goes on.
        if (value.size() > kMaxIdentityBytes || value.contains('\\'))
            continue;
        return QString::fromLatin1(value);
    }
    return {};
}

QByteArray expandVersionBytes(const QByteArray& compressed)
{
    if (compressed.size() < 4)
        return {};
    const auto* p = reinterpret_cast<const unsigned char*>(compressed.constData());
    // qCompress puts the expanded length in front as four big-endian bytes: 00 01 00 00 means
    // 65536.
    const int64_t claimed = (int64_t(p[0]) << 24) | (int64_t(p[1]) << 16) | (int64_t(p[2]) << 8) | int64_t(p[3]);
    // Tested before qUncompress sees the data; 1000 compressed bytes may claim at most 100000.
    if (claimed > kMaxExpandedBytes || claimed > kMaxExpansion * int64_t(compressed.size()))
        return {};
    return qUncompress(compressed);
}

bool isFolderIdentity(const QString& identity)
{
    if (identity.isEmpty() || identity.size() > kMaxIdentityBytes)
        return false;
    for (const QChar c : identity) {
        const char16_t u = c.unicode();
        // Plain ASCII only, so dots, slashes, spaces and accented letters are refused.
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_'
            || u == '-';
        if (!ok)
            return false;
    }
    return true;
}
