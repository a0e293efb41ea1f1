// The header readers over fixture files written here: 32- and 64-bit ELF with
// and without a VST2 entry point, PE32 and PE32+ with their export names.
#include "plugins/scan/BinaryInspection.h"
#include "support/TestSandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using pluginscan::PeInspection;

namespace {

void put(QByteArray& b, qsizetype at, std::uint64_t v, int size)
{
    if (b.size() < at + size)
        b.resize(at + size, '\0');
    for (int i = 0; i < size; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

QString save(const QString& name, const QByteArray& bytes)
{
    const QString path = QString::fromStdString(testsupport::sandboxDir()) + QLatin1Char('/') + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

/** An ELF shared object with a .dynsym of the given symbols (defined unless named "U:..."). */
QByteArray elf(bool is32, const QStringList& symbols)
{
    QByteArray strings(1, '\0');
    QList<std::pair<std::uint32_t, bool>> entries;
    for (QString s : symbols) {
        const bool undefined = s.startsWith(QLatin1String("U:"));
        if (undefined)
            s.remove(0, 2);
        entries.append({ std::uint32_t(strings.size()), !undefined });
        strings += s.toLatin1() + '\0';
    }
    const int entsize = is32 ? 16 : 24;
    const int shentsize = is32 ? 40 : 64;
    QByteArray b(is32 ? 52 : 64, '\0');
    b[0] = 0x7f;
    b[1] = 'E';
    b[2] = 'L';
    b[3] = 'F';
    b[4] = char(is32 ? 1 : 2);
    b[5] = 1;
    b[6] = 1;
    const qsizetype symOffset = b.size();
    QByteArray syms(entsize * (entries.size() + 1), '\0');
    for (qsizetype i = 0; i < entries.size(); ++i) {
        put(syms, (i + 1) * entsize, entries[i].first, 4);
        put(syms, (i + 1) * entsize + (is32 ? 14 : 6), entries[i].second ? 7 : 0, 2);
    }
    b += syms;
    const qsizetype strOffset = b.size();
    b += strings;
    const qsizetype shoff = b.size();
    QByteArray sh(shentsize * 3, '\0');
    auto section = [&](int i, std::uint32_t type, std::uint32_t link, std::uint64_t offset, std::uint64_t size,
                       std::uint64_t es) {
        const qsizetype at = qsizetype(i) * shentsize;
        put(sh, at + 4, type, 4);
        if (is32) {
            put(sh, at + 16, offset, 4);
            put(sh, at + 20, size, 4);
            put(sh, at + 24, link, 4);
            put(sh, at + 36, es, 4);
        } else {
            put(sh, at + 24, offset, 8);
            put(sh, at + 32, size, 8);
            put(sh, at + 40, link, 4);
            put(sh, at + 56, es, 8);
        }
    };
    section(1, 11, 2, std::uint64_t(symOffset), std::uint64_t(syms.size()), std::uint64_t(entsize));
    section(2, 3, 0, std::uint64_t(strOffset), std::uint64_t(strings.size()), 0);
    b += sh;
    if (is32) {
        put(b, 32, std::uint64_t(shoff), 4);
        put(b, 46, std::uint64_t(shentsize), 2);
        put(b, 48, 3, 2);
    } else {
        put(b, 40, std::uint64_t(shoff), 8);
        put(b, 58, std::uint64_t(shentsize), 2);
        put(b, 60, 3, 2);
    }
    return b;
}

struct PeOptions {
    bool plus = false;
    std::uint16_t machine = 0x8664;
    QStringList names;
    std::uint32_t exportSize = 40;
    std::uint32_t nameCount = 0xFFFFFFFF; // the real count unless set
    bool namesInsideDirectory = false;
};

/** A PE image with one section at RVA 0x1000 (file offset 0x400) holding the export directory. */
QByteArray pe(const PeOptions& o)
{
    QByteArray b(0x400, '\0');
    b[0] = 'M';
    b[1] = 'Z';
    put(b, 60, 64, 4);
    b[64] = 'P';
    b[65] = 'E';
    put(b, 68, o.machine, 2);
    put(b, 70, 1, 2);
    const int optionalSize = o.plus ? 240 : 224;
    put(b, 84, std::uint64_t(optionalSize), 2);
    put(b, 88, o.plus ? 0x020B : 0x010B, 2);
    const int n = o.plus ? 108 : 92;
    put(b, 64 + 24 + n, 16, 4);
    put(b, 64 + 28 + n, 0x1000, 4);
    const qsizetype table = 64 + 24 + optionalSize;
    put(b, table + 8, 0x10000, 4);
    put(b, table + 12, 0x1000, 4);
    put(b, table + 16, 0x10000, 4);
    put(b, table + 20, 0x400, 4);

    QByteArray section(40, '\0');
    const std::uint32_t namesRva = 0x1000 + 40;
    QByteArray pointers;
    QByteArray strings;
    const std::uint32_t stringsRva = namesRva + std::uint32_t(o.names.size()) * 4;
    for (const QString& name : o.names) {
        QByteArray p;
        put(p, 0, stringsRva + std::uint32_t(strings.size()), 4);
        pointers += p;
        strings += name.toLatin1() + '\0';
    }
    put(section, 24, o.nameCount == 0xFFFFFFFF ? std::uint32_t(o.names.size()) : o.nameCount, 4);
    put(section, 32, namesRva, 4);
    section += pointers + strings;
    const std::uint32_t size = o.namesInsideDirectory ? std::uint32_t(section.size()) : o.exportSize;
    put(b, 64 + 32 + n, size, 4);
    b += section;
    b.resize(0x400 + 0x200, '\0');
    return b;
}

} // namespace

TEST(BinaryReaders, ElfClassAndDefinedDynamicSymbols)
{
    struct Case {
        const char* what;
        bool is32;
        QStringList symbols;
        bool entry;
    };
    for (const Case& c : { Case { "64-bit with VSTPluginMain", false, { "foo", "VSTPluginMain" }, true },
                           Case { "32-bit with main", true, { "main" }, true },
                           Case { "64-bit without", false, { "mainfunc", "MAINX" }, false },
                           Case { "32-bit importing main", true, { "U:main", "other" }, false } }) {
        SCOPED_TRACE(c.what);
        const QString path = save(QStringLiteral("fixture.so"), elf(c.is32, c.symbols));
        const PeInspection r = pluginscan::inspectPluginBinary(path, pluginscan::vst2EntryNames());
        EXPECT_EQ(r, (PeInspection { true, c.is32, c.entry }));
        EXPECT_EQ(pluginscan::isPlugin32Bit(path), c.is32);
    }
}

TEST(BinaryReaders, PeHeadersAndExportNames)
{
    struct Case {
        const char* what;
        PeOptions options;
        PeInspection expected;
    };
    PeOptions x86Main { false, 0x014C, { "a", "VSTPluginMain" } };
    PeOptions plusMain { true, 0x8664, { "main" } };
    PeOptions mainfunc { true, 0x8664, { "mainfunc" } };
    PeOptions smallDirectory { true, 0x8664, { "main" }, 39 };
    PeOptions tooMany { true, 0x8664, { "main" }, 40, 4000001 };
    PeOptions inside { false, 0x014C, { "MAIN" }, 40, 0xFFFFFFFF, true };
    for (const Case& c : { Case { "PE32 x86 exporting VSTPluginMain", x86Main, { true, true, true } },
                           Case { "PE32+ exporting main", plusMain, { true, false, true } },
                           Case { "mainfunc is not main", mainfunc, { true, false, false } },
                           Case { "export directory under 40 bytes", smallDirectory, { true, false, false } },
                           Case { "4,000,001 names", tooMany, { true, false, false } },
                           Case { "names inside the directory", inside, { true, true, true } } }) {
        SCOPED_TRACE(c.what);
        const QString path = save(QStringLiteral("fixture.dll"), pe(c.options));
        EXPECT_EQ(pluginscan::inspectPluginBinary(path, pluginscan::vst2EntryNames()), c.expected);
        EXPECT_EQ(pluginscan::peMachineIsX86(path), c.expected.x86);
    }
}

TEST(BinaryReaders, EmptyTextAndMissingFiles)
{
    const QString empty = save(QStringLiteral("empty.dll"), QByteArray());
    const QString text = save(QStringLiteral("text.so"), QByteArray("not a program at all, just words\n"));
    EXPECT_EQ(pluginscan::inspectPluginBinary(empty, pluginscan::vst2EntryNames()), (PeInspection { true, false, false }));
    EXPECT_EQ(pluginscan::inspectPluginBinary(text, pluginscan::vst2EntryNames()), (PeInspection { true, false, false }));
    EXPECT_EQ(pluginscan::inspectPluginBinary(QStringLiteral("/nonexistent/x.so"), pluginscan::vst2EntryNames()),
              (PeInspection {}));

    // A file that cannot be read stores x = 0 and no v.
    const pluginscan::FileRecord missing { QStringLiteral("/nonexistent/y.so"), 1, 2 };
    EXPECT_FALSE(pluginscan::isPe32Bit(missing, false));
    EXPECT_EQ(pluginscan::fileFact(missing, pluginscan::Fact::X), 0);
    EXPECT_EQ(pluginscan::fileFact(missing, pluginscan::Fact::V), -2);
}
