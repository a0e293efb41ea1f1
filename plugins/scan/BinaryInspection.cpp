/*
 * Reads a plug-in binary's headers to learn whether it is 32-bit and whether it exports a wanted
 * name, and stores the answers as facts. inspectPluginBinary picks the ELF or PE reader by the
 * first four bytes. Both readers fetch bytes through readAt and numbers through le, which answer
 * empty or 0 when out of range, so a truncated file ends in an early return with the fields found
 * so far. inspectAndStore turns the result into the x and v facts. The workers claim files from a
 * FactsJob by its atomic counter, and runFactsJob returns after its threads have joined.
 */
#include "plugins/scan/BinaryInspection.h"

#include "plugins/scan/Vst3Bundles.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

namespace pluginscan {

namespace {

// Raised from several worker threads, hence atomic. It counts opens in inspectPeFile and
// inspectElfFile, not the short magic or machine checks elsewhere.
std::atomic<std::int64_t> g_reads { 0 };

// Byte limit for one export directory, symbol table or string table, so that a size field in a
// damaged file cannot ask for a huge buffer.
constexpr std::int64_t kMaxDirectory = 16777216;
// With 4 bytes per entry, the PE name table read stays at or below 16,000,000 bytes.
constexpr std::uint32_t kMaxNames = 4000000;

// Reads a little-endian number by starting at its highest byte: 4C 01 gives 0x01 first, then
// 0x014C. A field that does not fit in the buffer gives 0, which callers treat as absent.
std::uint64_t le(const QByteArray& b, qsizetype at, int size)
{
    if (at < 0 || at + size > b.size())
        return 0;
    std::uint64_t v = 0;
    for (int i = size - 1; i >= 0; --i)
        v = (v << 8) | std::uint8_t(b.at(at + i));
    return v;
}

// Returns fewer bytes than asked when the file ends first, and none for a bad offset or count, so
// callers check the size of the result.
QByteArray readAt(QFile& file, std::int64_t offset, std::int64_t count)
{
    if (offset < 0 || count <= 0 || offset >= file.size() || !file.seek(offset))
        return {};
    return file.read(std::min<std::int64_t>(count, std::int64_t(file.size()) - offset));
}

// The name must be followed by a zero byte, so "main" does not match "mainloop". The length test
// comes first and keeps both the compare and the terminator read inside the buffer.
bool matchesWanted(const QByteArray& bytes, qsizetype at, const QStringList& wanted)
{
    for (const QString& w : wanted) {
        const QByteArray name = w.toLatin1();
        if (at + name.size() + 1 <= bytes.size() && std::memcmp(bytes.constData() + at, name.constData(), name.size()) == 0
            && bytes.at(at + name.size()) == '\0')
            return true;
    }
    return false;
}

int longestWanted(const QStringList& wanted)
{
    int n = 0;
    for (const QString& w : wanted)
        n = std::max(n, int(w.toLatin1().size()));
    return n;
}

struct Section {
    std::uint32_t virtualSize, virtualAddress, rawSize, rawPointer;
};

// Translates an address in the loaded image to a file offset, or -1 when no section holds it or
// the file has no bytes for it. With address 0x1000, raw size 0x200 and raw pointer 0x400, 0x1010
// becomes 0x410, while 0x1300 gives -1 even if the virtual size covers it.
std::int64_t rvaToOffset(const std::vector<Section>& sections, std::uint32_t rva)
{
    for (const Section& s : sections) {
        const std::uint32_t span = std::max(s.virtualSize, s.rawSize);
        // The sum is made in 64 bits because a section near the top of the 32-bit range would
        // otherwise wrap to a small end address.
        if (s.virtualAddress <= rva && std::uint64_t(rva) < std::uint64_t(s.virtualAddress) + span)
            return rva - s.virtualAddress < s.rawSize ? std::int64_t(rva - s.virtualAddress) + s.rawPointer : -1;
    }
    return -1;
}

} // namespace

// The local static is built once, even when several workers make the first call together.
const QStringList& vst2EntryNames()
{
    static const QStringList names { QStringLiteral("VSTPluginMain"), QStringLiteral("main"), QStringLiteral("MAIN") };
    return names;
}

// Goes from the DOS header to the PE header, section table, export directory and name table. Each
// step needs the one before it; x86 is set early, so it stays valid when a later step gives up.
PeInspection inspectPeFile(const QString& path, const QStringList& wanted)
{
    PeInspection r;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return r;
    ++g_reads;
    r.readable = true;
    const std::int64_t size = file.size();
    const QByteArray dos = file.read(std::min<std::int64_t>(size, 64));
    if (dos.size() < 64 || dos.at(0) != 'M' || dos.at(1) != 'Z')
        return r;
    const std::int64_t lfanew = std::int64_t(le(dos, 60, 4));
    // The block reaches past the furthest field used below, exportSize at bytes 140 to 143 in the
    // 0x020B layout.
    const QByteArray pe = lfanew < size ? readAt(file, lfanew, std::min<std::int64_t>(size - lfanew, 152)) : QByteArray();
    if (pe.size() < 26 || !pe.startsWith(QByteArray("PE\0\0", 4)))
        return r;
    r.x86 = le(pe, 4, 2) == 0x014C;
    const auto sectionCount = std::uint32_t(le(pe, 6, 2));
    const auto optionalSize = std::uint32_t(le(pe, 20, 2));
    const auto magic = std::uint32_t(le(pe, 24, 2));
    if (magic != 0x010B && magic != 0x020B)
        return r;
    const int n = magic == 0x010B ? 92 : 108;
    std::uint32_t exportRva = 0, exportSize = 0;
    // The optional header starts at byte 24 of pe, and n leads to its count of data directories.
    // The export entry follows that count: bytes 120 and 124 for magic 0x010B, 136 and 140 for
    // 0x020B.
    if (optionalSize >= std::uint32_t(n + 12) && pe.size() >= n + 28 && le(pe, 24 + n, 4) != 0) {
        exportRva = std::uint32_t(le(pe, 28 + n, 4));
        exportSize = std::uint32_t(le(pe, 32 + n, 4));
    }
    if (exportRva == 0 || exportSize < 40)
        return r;

    // The section table follows the optional header, whose size varies: lfanew 128 and
    // optionalSize 224 put it at 376.
    const QByteArray table = readAt(file, 24 + lfanew + optionalSize, std::int64_t(sectionCount) * 40);
    std::vector<Section> sections;
    for (qsizetype at = 0; at + 40 <= table.size(); at += 40)
        sections.push_back({ std::uint32_t(le(table, at + 8, 4)), std::uint32_t(le(table, at + 12, 4)),
                             std::uint32_t(le(table, at + 16, 4)), std::uint32_t(le(table, at + 20, 4)) });
    const std::int64_t directoryOffset = rvaToOffset(sections, exportRva);
    if (directoryOffset < 0)
        return r;
    const QByteArray directory = readAt(file, directoryOffset, std::min<std::int64_t>(exportSize, kMaxDirectory));
    if (directory.size() < 40)
        return r;
    const auto nameCount = std::uint32_t(le(directory, 24, 4));
    const auto namesRva = std::uint32_t(le(directory, 32, 4));
    if (nameCount == 0 || namesRva == 0 || nameCount > kMaxNames)
        return r;
    const std::int64_t namesOffset = rvaToOffset(sections, namesRva);
    if (namesOffset < 0)
        return r;
    const QByteArray names = readAt(file, namesOffset, std::int64_t(nameCount) * 4);
    // One byte more than the longest name, for the terminator: 14 for the VST2 names, as
    // "VSTPluginMain" has 13 letters.
    const int probe = longestWanted(wanted) + 1;
    for (qsizetype at = 0; at + 4 <= names.size(); at += 4) {
        const auto rva = std::uint32_t(le(names, at, 4));
        // Names usually lie inside the directory block already in memory and need no further read.
        // The bound is the number of bytes read, not exportSize, so names past a shortened block
        // take the file path below.
        if (rva >= exportRva && std::uint64_t(rva) < std::uint64_t(exportRva) + std::uint64_t(directory.size())) {
            if (matchesWanted(directory, qsizetype(rva - exportRva), wanted)) {
                r.hasExport = true;
                return r;
            }
            continue;
        }
        const std::int64_t offset = rvaToOffset(sections, rva);
        if (offset >= 0 && matchesWanted(readAt(file, offset, probe), 0, wanted)) {
            r.hasExport = true;
            return r;
        }
    }
    return r;
}

// Finds the dynamic symbol table through the section headers and looks up its defined names in the
// linked string table. The two classes hold the same fields at different offsets and widths, hence
// the is32 choices.
PeInspection inspectElfFile(const QString& path, const QStringList& wanted)
{
    PeInspection r;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return r;
    ++g_reads;
    r.readable = true;
    const QByteArray head = file.read(64);
    if (head.size() < 52 || !head.startsWith("\x7f" "ELF"))
        return r;
    const bool is32 = head.at(4) == 1;
    if (!is32 && (head.at(4) != 2 || head.size() < 64))
        return r;
    r.x86 = is32;
    if (head.at(5) != 1) // little-endian only
        return r;
    const std::int64_t shoff = std::int64_t(is32 ? le(head, 32, 4) : le(head, 40, 8));
    const int shentsize = int(le(head, is32 ? 46 : 58, 2));
    const int shnum = int(le(head, is32 ? 48 : 60, 2));
    // Entries larger than the minimum are accepted, since section() steps by shentsize.
    if (shoff <= 0 || shnum <= 0 || shentsize < (is32 ? 40 : 64))
        return r;
    const QByteArray sections = readAt(file, shoff, std::int64_t(shnum) * shentsize);
    struct Sh {
        std::uint32_t type, link;
        std::int64_t offset, size, entsize;
    };
    auto section = [&](int i) {
        const qsizetype at = qsizetype(i) * shentsize;
        if (is32)
            return Sh { std::uint32_t(le(sections, at + 4, 4)), std::uint32_t(le(sections, at + 24, 4)),
                        std::int64_t(le(sections, at + 16, 4)), std::int64_t(le(sections, at + 20, 4)),
                        std::int64_t(le(sections, at + 36, 4)) };
        return Sh { std::uint32_t(le(sections, at + 4, 4)), std::uint32_t(le(sections, at + 40, 4)),
                    std::int64_t(le(sections, at + 24, 8)), std::int64_t(le(sections, at + 32, 8)),
                    std::int64_t(le(sections, at + 56, 8)) };
    };
    // Counts complete headers that were really read, so a truncated table yields fewer sections
    // rather than zero-filled ones.
    const int available = int(sections.size() / shentsize);
    for (int i = 0; i < available; ++i) {
        const Sh dynsym = section(i);
        if (dynsym.type != 11 || dynsym.link >= std::uint32_t(available)) // SHT_DYNSYM
            continue;
        const Sh strtab = section(int(dynsym.link));
        // A missing entry size would divide by zero below; the standard symbol size of the class
        // takes its place.
        const std::int64_t entsize = dynsym.entsize > 0 ? dynsym.entsize : (is32 ? 16 : 24);
        const std::int64_t count = std::min<std::int64_t>(dynsym.size / entsize, kMaxNames);
        const QByteArray symbols = readAt(file, dynsym.offset, std::min<std::int64_t>(count * entsize, kMaxDirectory));
        const QByteArray strings = readAt(file, strtab.offset, std::min<std::int64_t>(strtab.size, kMaxDirectory));
        for (qsizetype at = 0; at + entsize <= symbols.size(); at += entsize) {
            const auto name = std::uint32_t(le(symbols, at, 4));
            const auto shndx = std::uint32_t(le(symbols, at + (is32 ? 14 : 6), 2));
            if (name == 0 || shndx == 0) // undefined symbols are imports
                continue;
            if (matchesWanted(strings, qsizetype(name), wanted)) {
                r.hasExport = true;
                return r;
            }
        }
        // The first usable dynamic symbol table decides; later sections are not looked at.
        break;
    }
    return r;
}

// A file that cannot be opened also goes to inspectPeFile, which then reports readable as false.
PeInspection inspectPluginBinary(const QString& path, const QStringList& wanted)
{
    QFile file(path);
    if (file.open(QIODevice::ReadOnly) && file.read(4) == QByteArray("\x7f" "ELF")) {
        file.close();
        return inspectElfFile(path, wanted);
    }
    return inspectPeFile(path, wanted);
}

bool peMachineIsX86(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(60))
        return false;
    const QByteArray offset = file.read(4);
    // The machine field comes right after the 4-byte signature, hence the + 4.
    if (offset.size() != 4 || !file.seek(std::int64_t(le(offset, 0, 4)) + 4))
        return false;
    const QByteArray machine = file.read(2);
    return machine.size() == 2 && std::uint8_t(machine[0]) == 0x4C && std::uint8_t(machine[1]) == 0x01;
}

bool isPlugin32Bit(const QString& path)
{
    FactRecord record;
    // A stored -2 means not known, so the file itself is asked. This path stores nothing.
    if (factRecordFor(path, record) && record.x != -2)
        return record.x == 1;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly) && file.read(5) == QByteArray("\x7f" "ELF\x01"))
        return true;
    return peMachineIsX86(path);
}

namespace {

PeInspection inspectAndStore(const FileRecord& file)
{
    const PeInspection r = inspectPluginBinary(file.path, vst2EntryNames());
    setFileFact(file, Fact::X, r.x86 ? 1 : 0);
    // Without a v fact an unreadable file is not taken for one without an entry point, and
    // listPluginFiles can try it again later.
    if (r.readable)
        setFileFact(file, Fact::V, r.hasExport ? 1 : 0);
    return r;
}

} // namespace

bool isPe32Bit(const FileRecord& file, bool force)
{
    if (!force) {
        const int x = fileFact(file, Fact::X);
        if (x != -2)
            return x == 1;
    }
    return inspectAndStore(file).x86;
}

void primeFileFactsWorker(FactsJob& job)
{
    for (;;) {
        // fetch_add gives each worker a different index. The counter runs past the end of the
        // list, so a used job cannot be run again without resetting it.
        const std::int64_t i = job.next.fetch_add(1);
        if (i >= job.files.size())
            return;
        const FileRecord& file = job.files[qsizetype(i)];
        if (isVst3BundlePath(file.path))
            setFileFact(file, Fact::I, readVst3ModuleInfo(file.path));
        else
            inspectAndStore(file);
    }
}

void dllFactsWorker(FactsJob& job)
{
    for (;;) {
        const std::int64_t i = job.next.fetch_add(1);
        if (i >= job.files.size())
            return;
        inspectAndStore(job.files[qsizetype(i)]);
    }
}

void runFactsJob(FactsJob& job, void (*worker)(FactsJob&))
{
    // The loop below starts at 1 because the caller is a worker too: 3 files start 2 threads, 20
    // files start 7, and 1 file starts none.
    const int workers = int(std::min<qsizetype>(job.files.size(), 8));
    std::vector<std::thread> threads;
    for (int i = 1; i < workers; ++i)
        threads.emplace_back([&job, worker] { worker(job); });
    worker(job);
    // The threads hold a reference to the caller's job, so they must end before this returns.
    for (std::thread& t : threads)
        t.join();
}

std::int64_t binaryReadCount()
{
    return g_reads.load();
}

} // namespace pluginscan
