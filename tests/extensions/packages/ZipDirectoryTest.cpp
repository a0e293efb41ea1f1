// The archive directory reader on zips written by python3's zipfile, some of
// them patched afterwards.
#include "extensions/packages/PackageArchive.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// Python prelude put before each script; sys.argv[1] is the path of the archive to write.
// patch_end overwrites a field at an offset counted from the end record's signature, in place, so
// the file keeps its length. entry stores the Unix mode in the upper 16 bits of external_attr,
// where 0o120777 marks a link, and create_system tells which system the mode belongs to.
const char* kHelpers = R"(
import struct, sys, zipfile
out = sys.argv[1]
def z():
    return zipfile.ZipFile(out, 'w')
def end(data):
    return data.rfind(b'PK\x05\x06')
def patch_end(offset, fmt, value):
    data = bytearray(open(out, 'rb').read())
    struct.pack_into(fmt, data, end(data) + offset, value)
    open(out, 'wb').write(bytes(data))
def entry(name, attr, system=3):
    i = zipfile.ZipInfo(name)
    i.external_attr = attr << 16
    i.create_system = system
    return i
)";

// Runs the helpers followed by `body` in python3 and returns the bytes of the archive it wrote. An
// empty array means that the run failed or the file could not be opened. The bytes are read before
// returning because the temporary folder goes away with `dir`.
QByteArray pythonZip(const QString& body)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.zip"));
    QProcess p;
    p.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(kHelpers) + body, path});
    // waitForFinished also gives false when python3 could not be started, not just after 60
    // seconds.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(ZipDirectory, LimitsLinksAndDamage)
{
    struct Case {
        const char* name;
        const char* script;
        const char* error; // null: accepted
        int entries;
    };
    // The patched offsets are fields of the end record: 10 is the total entry count, 12 the
    // directory size and 16 the directory offset. The record is 22 bytes plus its comment and must
    // end where the file ends. The false signature in the comment would make a 22-byte record
    // ending 2 bytes early, so the reader has to pass over it. In the 'abcdefgh' case the
    // directory is 46 + 8 = 54 bytes; cut to 50, it holds the fixed header but half the name.
    const Case cases[] = {
        {"empty", "a = z(); a.close()", nullptr, 0},
        {"4,096 entries", "a = z()\nfor i in range(4096): a.writestr('f%d' % i, b'')\na.close()", nullptr, 4096},
        {"4,097 entries", "a = z()\nfor i in range(4097): a.writestr('f%d' % i, b'')\na.close()",
         "The package has 4097 files; the limit is 4096.", 0},
        {"65,535 announced", "a = z(); a.writestr('x', b''); a.close(); patch_end(10, '<H', 65535)",
         "The package has 65535 files; the limit is 4096.", 0},
        {"an 800-byte name", "a = z(); a.writestr('n' * 800, b'x'); a.close()", nullptr, 1},
        {"an 801-byte name", "a = z(); a.writestr('n' * 801, b'x'); a.close()",
         "The archive contains an unreasonably long file name.", 0},
        {"a Unix link", "a = z(); a.writestr(entry('link', 0o120777), b'target'); a.close()",
         "The package contains a symbolic link (\"link\"), which is not allowed.", 0},
        {"a Unix file", "a = z(); a.writestr(entry('file', 0o100644), b'x'); a.close()", nullptr, 1},
        {"a Windows entry", "a = z(); a.writestr(entry('file', 0, 0), b'x'); a.close()", nullptr, 1},
        {"a 65,535-byte comment", "a = z(); a.writestr('x', b'x'); a.comment = b'c' * 65535; a.close()", nullptr, 1},
        {"a signature inside the comment",
         "a = z(); a.writestr('x', b'x'); a.comment = b'PK\\x05\\x06' + b'\\0' * 20; a.close()", nullptr, 1},
        {"bytes after the comment", "a = z(); a.writestr('x', b'x'); a.close()\nopen(out, 'ab').write(b'tail')",
         "That file is not a ZIP archive (no end-of-directory record).", 0},
        {"an end record too far back",
         "a = z(); a.writestr('x', b'x'); a.close()\nopen(out, 'ab').write(b'\\0' * 65536)",
         "That file is not a ZIP archive (no end-of-directory record).", 0},
        {"directory at 0xFFFFFFFF", "a = z(); a.writestr('x', b'x'); a.close(); patch_end(16, '<I', 0xFFFFFFFF)",
         "ZIP64 archives are not supported.", 0},
        {"directory past the end", "a = z(); a.writestr('x', b'x'); a.close(); patch_end(12, '<I', 4096)",
         "The archive's directory is outside the file (it is corrupt).", 0},
        {"last header cut short",
         "a = z(); a.writestr('first', b'x'); a.writestr('second', b'y'); a.close()\n"
         "data = open(out, 'rb').read(); size = struct.unpack_from('<I', data, end(data) + 12)[0]\n"
         "patch_end(12, '<I', size - 60)",
         "The archive's directory is truncated.", 0},
        {"a name past the directory",
         "a = z(); a.writestr('abcdefgh', b'x'); a.close()\n"
         "data = open(out, 'rb').read(); size = struct.unpack_from('<I', data, end(data) + 12)[0]\n"
         "patch_end(12, '<I', size - 4)",
         "The archive's directory is truncated.", 0},
        {"not a header", "a = z(); a.writestr('x', b'x'); a.close()\n"
                         "data = bytearray(open(out, 'rb').read()); at = struct.unpack_from('<I', data, end(data) + 16)[0]\n"
                         "data[at + 2] = 9; open(out, 'wb').write(bytes(data))",
         "The archive's directory is corrupt.", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray zip = pythonZip(QString::fromLatin1(c.script));
        // Separates a failed Python run from an archive the reader refused.
        ASSERT_FALSE(zip.isEmpty());
        // A new list for each case, because an early refusal leaves the old entries in place, as
        // the next test shows.
        QList<PackageInstall::ArchiveEntry> entries;
        QString message;
        const bool ok = PackageInstall::listArchiveEntries(zip, entries, &message);
        EXPECT_EQ(ok, c.error == nullptr);
        EXPECT_EQ(message, c.error ? QString::fromUtf8(c.error) : QString());
        if (ok) {
            EXPECT_EQ(entries.size(), c.entries);
        }
    }
}

// The list is filled by a good archive and then passed again with 21 bytes, one fewer than the
// smallest end record. The null message pointer in the first call shows that the error text is
// optional.
TEST(ZipDirectory, EntriesCarrySizesAndFoldersAndEarlyRefusalsKeepTheList)
{
    const QByteArray zip = pythonZip(QStringLiteral(
        "a = zipfile.ZipFile(out, 'w', zipfile.ZIP_DEFLATED); a.writestr('d/', b''); a.writestr('d/f', b'z' * 1000); a.close()"));
    ASSERT_FALSE(zip.isEmpty());
    QList<PackageInstall::ArchiveEntry> entries;
    ASSERT_TRUE(PackageInstall::listArchiveEntries(zip, entries, nullptr));
    ASSERT_EQ(entries.size(), 2);
    EXPECT_TRUE(entries[0].isDir);
    EXPECT_FALSE(entries[1].isDir);
    EXPECT_EQ(entries[1].name, QStringLiteral("d/f"));
    EXPECT_EQ(entries[1].uncompressedSize, 1000);
    // A thousand equal bytes deflate to very little, so a size under 100 shows that the two size
    // fields are not mixed up.
    EXPECT_LT(entries[1].compressedSize, 100);
    // Too short to hold an end record: the entries read before stay.
    QString message;
    EXPECT_FALSE(PackageInstall::listArchiveEntries(zip.left(21), entries, &message));
    EXPECT_EQ(message, QStringLiteral("That file is not a ZIP archive (no end-of-directory record)."));
    EXPECT_EQ(entries.size(), 2);
}
