// Pointer questions of stretched plug-ins in this process. A plug-in that asks
// the X server where the pointer is would hear the unscaled world while the
// user points at the scaled picture, so the entries of its modules' global
// offset tables for XQueryPointer, xcb_query_pointer_reply and
// xcb_input_xi_query_pointer_reply are pointed at functions that ask the real
// ones and translate the answer through the published stretch maps. Patches
// stay for the life of a module; with no stage, popup or own-corner drag
// matching, the answers are the real ones. Also the style sheet of menus shown
// at a stretched scale.
//
// The replacements run on whatever thread the plug-in asks from: they read the
// maps through `mapPointerQuestion` only (a shared lock, no allocation) and
// never call into Qt. Patching runs on the GUI thread.
#include "ui/plugins/StretchPlatform.h"

#include "ui/theme/ThemePalette.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontInfo>
#include <QLibraryInfo>
#include <QSet>

#include <xcb/xcb.h>
#include <xcb/xinput.h>

#include <dlfcn.h>
#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <vector>

namespace pluginui {

namespace {

// Xlib's types as its calls pass them; the program does not link Xlib.
using XDisplay = void;
using XWindow = unsigned long;
using XQueryPointerFn = int (*)(XDisplay*, XWindow, XWindow*, XWindow*, int*, int*, int*, int*, unsigned*);
using XTranslateCoordinatesFn = int (*)(XDisplay*, XWindow, XWindow, int, int, int*, int*, XWindow*);

// Found in the first patched module that links Xlib; one Xlib serves the process.
std::atomic<XQueryPointerFn> gRealXQueryPointer {nullptr};
std::atomic<XTranslateCoordinatesFn> gRealXTranslateCoordinates {nullptr};

extern "C" int stretchedXQueryPointer(XDisplay* display, XWindow window, XWindow* root, XWindow* child, int* rootX,
                                      int* rootY, int* winX, int* winY, unsigned* mask)
{
    const XQueryPointerFn real = gRealXQueryPointer.load(std::memory_order_acquire);
    if (!real)
        return 0;
    const int onScreen = real(display, window, root, child, rootX, rootY, winX, winY, mask);
    if (!onScreen || !rootX || !rootY || !winX || !winY)
        return onScreen;
    const std::optional<QPoint> to = mapPointerQuestion(QPoint(*rootX, *rootY));
    if (!to)
        return onScreen;
    *winX += to->x() - *rootX;
    *winY += to->y() - *rootY;
    *rootX = to->x();
    *rootY = to->y();
    // The child of the window asked about that holds the point the plug-in now hears.
    const XTranslateCoordinatesFn translate = gRealXTranslateCoordinates.load(std::memory_order_acquire);
    int x = 0;
    int y = 0;
    XWindow under = 0;
    if (child && translate && translate(display, window, window, *winX, *winY, &x, &y, &under))
        *child = under;
    return onScreen;
}

// The replies do not name the window asked about: the coordinates are
// translated, the child stays the server's.
extern "C" xcb_query_pointer_reply_t* stretchedXcbQueryPointerReply(xcb_connection_t* c,
                                                                    xcb_query_pointer_cookie_t cookie,
                                                                    xcb_generic_error_t** error)
{
    xcb_query_pointer_reply_t* r = xcb_query_pointer_reply(c, cookie, error);
    if (!r || !r->same_screen)
        return r;
    if (const std::optional<QPoint> to = mapPointerQuestion(QPoint(r->root_x, r->root_y))) {
        r->win_x = std::int16_t(r->win_x + to->x() - r->root_x);
        r->win_y = std::int16_t(r->win_y + to->y() - r->root_y);
        r->root_x = std::int16_t(to->x());
        r->root_y = std::int16_t(to->y());
    }
    return r;
}

extern "C" xcb_input_xi_query_pointer_reply_t* stretchedXiQueryPointerReply(xcb_connection_t* c,
                                                                            xcb_input_xi_query_pointer_cookie_t cookie,
                                                                            xcb_generic_error_t** error)
{
    xcb_input_xi_query_pointer_reply_t* r = xcb_input_xi_query_pointer_reply(c, cookie, error);
    if (!r || !r->same_screen)
        return r;
    // 16.16 fixed point: whole pixels move, the fraction stays.
    const QPoint at(r->root_x >> 16, r->root_y >> 16);
    if (const std::optional<QPoint> to = mapPointerQuestion(at)) {
        const std::int32_t dx = (to->x() - at.x()) * 65536;
        const std::int32_t dy = (to->y() - at.y()) * 65536;
        r->root_x += dx;
        r->root_y += dy;
        r->win_x += dx;
        r->win_y += dy;
    }
    return r;
}

struct Replacement
{
    const char* name;
    void* function;
};

const Replacement kReplacements[] = {
    {"XQueryPointer", reinterpret_cast<void*>(&stretchedXQueryPointer)},
    {"xcb_query_pointer_reply", reinterpret_cast<void*>(&stretchedXcbQueryPointerReply)},
    {"xcb_input_xi_query_pointer_reply", reinterpret_cast<void*>(&stretchedXiQueryPointerReply)},
};

struct LoadedModule
{
    QString path;
    ElfW(Addr) base = 0;
    const ElfW(Phdr)* headers = nullptr;
    ElfW(Half) headerCount = 0;
};

std::vector<LoadedModule> loadedModules()
{
    std::vector<LoadedModule> out;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            // The program itself has no name; the vdso's is not a path.
            if (info->dlpi_name && info->dlpi_name[0] == '/')
                static_cast<std::vector<LoadedModule>*>(data)->push_back(
                    {QString::fromLocal8Bit(info->dlpi_name), info->dlpi_addr, info->dlpi_phdr, info->dlpi_phnum});
            return 0;
        },
        &out);
    return out;
}

/** Writes one table entry; the entry may lie in the part made read-only after relocation. */
bool writeEntry(void** entry, void* function, const LoadedModule& m)
{
    bool readOnly = false;
    for (ElfW(Half) i = 0; i < m.headerCount; ++i) {
        const ElfW(Phdr)& h = m.headers[i];
        const ElfW(Addr) from = m.base + h.p_vaddr;
        if (h.p_type == PT_GNU_RELRO && ElfW(Addr)(entry) >= from && ElfW(Addr)(entry) < from + h.p_memsz)
            readOnly = true;
    }
    const long page = sysconf(_SC_PAGESIZE);
    void* start = reinterpret_cast<void*>(ElfW(Addr)(entry) & ~ElfW(Addr)(page - 1));
    if (readOnly && mprotect(start, size_t(page), PROT_READ | PROT_WRITE) != 0)
        return false;
    __atomic_store_n(entry, function, __ATOMIC_RELEASE);
    if (readOnly)
        mprotect(start, size_t(page), PROT_READ);
    return true;
}

/** Points the module's entries for the replaced functions at the replacements;
    how many of its entries answer now (patched before included). */
int patchPointerImports(const LoadedModule& m)
{
    const ElfW(Dyn)* dynamic = nullptr;
    for (ElfW(Half) i = 0; i < m.headerCount; ++i)
        if (m.headers[i].p_type == PT_DYNAMIC)
            dynamic = reinterpret_cast<const ElfW(Dyn)*>(m.base + m.headers[i].p_vaddr);
    if (!dynamic)
        return 0;
    ElfW(Addr) symbols = 0, strings = 0, pltRelocs = 0, relocs = 0;
    ElfW(Xword) pltSize = 0, relocSize = 0;
    for (const ElfW(Dyn)* d = dynamic; d->d_tag != DT_NULL; ++d) {
        switch (d->d_tag) {
        case DT_SYMTAB: symbols = d->d_un.d_ptr; break;
        case DT_STRTAB: strings = d->d_un.d_ptr; break;
        case DT_JMPREL: pltRelocs = d->d_un.d_ptr; break;
        case DT_PLTRELSZ: pltSize = d->d_un.d_val; break;
        case DT_RELA: relocs = d->d_un.d_ptr; break;
        case DT_RELASZ: relocSize = d->d_un.d_val; break;
        default: break;
        }
    }
    // The loader relocates these addresses in place on most systems; not everywhere.
    const auto absolute = [&m](ElfW(Addr) a) { return a && a < m.base ? a + m.base : a; };
    symbols = absolute(symbols);
    strings = absolute(strings);
    if (!symbols || !strings)
        return 0;
    const auto* symbolTable = reinterpret_cast<const ElfW(Sym)*>(symbols);
    const char* stringTable = reinterpret_cast<const char*>(strings);

    void* handle = nullptr;
    int answering = 0;
    QStringList names;
    const auto walk = [&](ElfW(Addr) table, ElfW(Xword) bytes) {
        const auto* r = reinterpret_cast<const ElfW(Rela)*>(absolute(table));
        for (ElfW(Xword) i = 0; table && i < bytes / sizeof(ElfW(Rela)); ++i) {
            // The program is built for x86-64 only.
            const auto type = ELF64_R_TYPE(r[i].r_info);
            if (type != R_X86_64_JUMP_SLOT && type != R_X86_64_GLOB_DAT)
                continue;
            const ElfW(Sym)& symbol = symbolTable[ELF64_R_SYM(r[i].r_info)];
            if (symbol.st_shndx != SHN_UNDEF)
                continue; // its own copy, not the library's
            const char* name = stringTable + symbol.st_name;
            for (const Replacement& rep : kReplacements) {
                if (std::strcmp(name, rep.name) != 0)
                    continue;
                auto** entry = reinterpret_cast<void**>(m.base + r[i].r_offset);
                if (*entry == rep.function) {
                    ++answering;
                    continue;
                }
                if (rep.function == reinterpret_cast<void*>(&stretchedXQueryPointer)) {
                    // Xlib is the module's own: its functions are looked up in its scope.
                    if (!handle)
                        handle = dlopen(m.path.toLocal8Bit().constData(), RTLD_LAZY | RTLD_NOLOAD);
                    if (!handle)
                        continue;
                    if (!gRealXQueryPointer.load())
                        gRealXQueryPointer.store(reinterpret_cast<XQueryPointerFn>(dlsym(handle, "XQueryPointer")));
                    if (!gRealXTranslateCoordinates.load())
                        gRealXTranslateCoordinates.store(
                            reinterpret_cast<XTranslateCoordinatesFn>(dlsym(handle, "XTranslateCoordinates")));
                    if (!gRealXQueryPointer.load())
                        continue;
                }
                if (writeEntry(entry, rep.function, m)) {
                    ++answering;
                    if (!names.contains(QLatin1String(rep.name)))
                        names << QLatin1String(rep.name);
                }
            }
        }
    };
    walk(pltRelocs, pltSize);
    walk(relocs, relocSize);
    if (handle)
        dlclose(handle);
    if (!names.isEmpty())
        stretchLogLine(QStringLiteral("pointer questions answered for %1 (%2)").arg(m.path, names.join(QLatin1Char(' '))));
    return answering;
}

/** The folders whose modules were answered, so that modules they load later are too. */
QSet<QString>& answeredFolders()
{
    static QSet<QString> folders;
    return folders;
}

/** The folders of what the program runs on (its own, xcb's, Qt's and Qt's
    plug-ins'), each ending with "/": their modules are never plug-ins. */
const QStringList& programFolders()
{
    static const QStringList folders = [] {
        QStringList out;
        const auto add = [&out](const QString& folder) {
            const QString canonical = QFileInfo(folder).canonicalFilePath();
            if (!canonical.isEmpty())
                out << canonical + QLatin1Char('/');
        };
        add(QCoreApplication::applicationDirPath());
        for (void* symbol : {reinterpret_cast<void*>(&xcb_connect), reinterpret_cast<void*>(&qVersion)}) {
            Dl_info info {};
            if (dladdr(symbol, &info) && info.dli_fname)
                add(QFileInfo(QString::fromLocal8Bit(info.dli_fname)).path());
        }
        add(QLibraryInfo::path(QLibraryInfo::PluginsPath));
        return out;
    }();
    return folders;
}

/** Patches every loaded plug-in module under the folder (ending with "/"); how
    many lie there. `answering` tells whether one of them answers now. */
int patchModulesUnder(const QString& folder, bool* answering)
{
    int under = 0;
    for (const LoadedModule& m : loadedModules()) {
        const QString canonical = QFileInfo(m.path).canonicalFilePath();
        if (!m.path.startsWith(folder) && (canonical.isEmpty() || !canonical.startsWith(folder)))
            continue;
        const auto inProgram = [&canonical](const QString& programFolder) { return canonical.startsWith(programFolder); };
        if (std::any_of(programFolders().begin(), programFolders().end(), inProgram))
            continue;
        ++under;
        if (patchPointerImports(m) > 0)
            *answering = true;
    }
    return under;
}

int rounded(double v)
{
    return std::max(1, int(std::lround(v)));
}

} // namespace

bool answerPointerQuestionsUnder(const QString& modulePath)
{
    QString path = QDir::cleanPath(modulePath);
    if (modulePath.isEmpty() || path.isEmpty())
        return false;
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    // A bundle is a folder: its own; a file answers with its neighbours.
    QString folder = info.isDir() ? info.canonicalFilePath() : info.canonicalPath();
    if (folder.isEmpty())
        return false;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    answeredFolders().insert(folder);
    bool answering = false;
    if (patchModulesUnder(folder, &answering) == 0)
        stretchLogLine(QStringLiteral("no loaded module under %1").arg(folder));
    return answering;
}

bool answerPointerQuestionsBehind(std::uint32_t page)
{
    StretchPlatform& p = stretchPlatform();
    if (!p.isWindow(page))
        return false;
    // X11 does not tell which module made a window: the editors of this process
    // come from the plug-in folders answered before.
    int under = 0;
    bool answering = false;
    if (!p.pageHasForeignChild(page))
        for (const QString& folder : std::as_const(answeredFolders()))
            under += patchModulesUnder(folder, &answering);
    if (under == 0)
        stretchLogLine(QStringLiteral("no plug-in module found behind its windows"));
    return answering;
}

QString nativeMenuStyleSheet(double s)
{
    const ThemePalette& pal = currentPalette();
    const auto colour = [&pal](PaletteRole r) { return pal[r].name(QColor::HexRgb); };
    const int font = std::max(8, rounded(QFontInfo(QApplication::font()).pixelSize() * s));
    return QStringLiteral("QMenu{background:%1;color:%2;border:1px solid %3;padding:%7px;font-size:%8px;}"
                          "QMenu::item{padding:%9px %10px %9px %11px;border-radius:%12px;margin:1px %12px;}"
                          "QMenu::item:selected{background:%4;color:%5;}QMenu::item:disabled{color:%6;}"
                          "QMenu::separator{height:1px;background:%3;margin:%12px %13px;}"
                          "QMenu::indicator{width:%14px;height:%14px;left:%15px;}"
                          "QMenu::right-arrow{width:%14px;height:%14px;}")
        .arg(colour(PaletteRole::panelBg), colour(PaletteRole::textStandard), colour(PaletteRole::border),
             colour(PaletteRole::selectionBg), colour(PaletteRole::textActive), colour(PaletteRole::textMuted))
        .arg(rounded(5 * s))
        .arg(font)
        .arg(rounded(5 * s))
        .arg(rounded(28 * s))
        .arg(rounded(24 * s))
        .arg(rounded(4 * s))
        .arg(rounded(10 * s))
        .arg(rounded(14 * s))
        .arg(rounded(6 * s));
}

} // namespace pluginui
