/*
 * Builds small binary images in memory, field by field, and saves them to disk for readers to
 * open. Both builders start from zeroed bytes and fill in the header fields that lead a reader
 * from the file header to the symbol or export names. They share one little-endian writer. A
 * caller picks the names, hands the returned bytes to the file writer and passes on the path it
 * returns.
 */
#pragma once
// Module files made by the tests: ELF shared objects with a chosen dynamic
// symbol table and PE images with a chosen export table, so that readers and
// verdicts can be checked without real plug-ins of every kind.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <utility>

namespace fixturemodules {

// Stores the low size bytes of v in little-endian order, growing the array with zeros when the
// field ends past it; put(b, 60, 64, 4) writes 40 00 00 00.
inline void put(QByteArray& b, qsizetype at, std::uint64_t v, int size)
{
    if (b.size() < at + size)
        b.resize(at + size, '\0');
    for (int i = 0; i < size; ++i)
        b[at + i] = char((v >> (8 * i)) & 0xFF);
}

/** An ELF shared object with a .dynsym of the given symbols (defined unless named "U:..."). */
inline QByteArray elf(bool is32, const QStringList& symbols)
{
    // ELF reserves offset 0 for the empty name, so the table opens with a zero byte and the first
    // symbol's name starts at 1.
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
        // The section index sits at 14 in a 32-bit symbol and at 6 in a 64-bit one. Index 0 means
        // undefined in ELF, so "U:" names get 0.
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
    // Section 0 stays all zero, as ELF requires. The symbol table links to section 2, which holds
    // its names. For a 64-bit file with only helper_init the symbols start at 64, the strings at
    // 112 and the section table at 125.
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
    // When true, the directory's size covers the name pointers and strings as well, and exportSize
    // is ignored.
    bool namesInsideDirectory = false;
};

/** A PE image with one section at RVA 0x1000 (file offset 0x400) holding the export directory. */
inline QByteArray pe(const PeOptions& o)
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
    // The directory count sits 92 bytes into a 32-bit optional header and 108 into a PE32+ one;
    // the export entry comes right after it.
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
    // The strings follow the pointer array, so a single name has its pointer at 0x1028 and its
    // text at 0x102C.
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
    // Pads the section to 512 bytes. Directory, pointers and names must fit in that, as the resize
    // would cut off the rest.
    b.resize(0x400 + 0x200, '\0');
    return b;
}


/** Writes the bytes to the path, making its folder; the path. */
inline QString writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

} // namespace fixturemodules
