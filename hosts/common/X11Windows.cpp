/*
 * Holds one X connection, opened on first need, and does the host's window work over it: making,
 * sizing, inspecting and destroying windows, grabbing the space bar, draining events and copying
 * pixels. Most functions get the connection from editorDisplay, give up when it is null, and run
 * their requests inside x11::withoutError so that a refused request becomes a failed call.
 * pumpX11Events and x11ConnectionFd only look at the connection and never open it. The shared
 * pointer has no lock, so the calls belong on one thread. To copy a redirected window,
 * x11WindowPixmap names its buffer, readX11Pixels reads it and freeX11Pixmap releases it.
 */
#include "hosts/common/X11Windows.h"

#include "platform/X11Client.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>
#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace hostcommon {

namespace x11 = platform::x11;

namespace {

// Null until editorDisplay has succeeded; nothing here closes it again.
Display* gDisplay = nullptr;

// X refuses a zero width or height, and a negative int would turn into a huge unsigned size, so 0
// and -5 both become 1.
unsigned dim(int v)
{
    return static_cast<unsigned>(std::max(1, v));
}

} // namespace

// Tries once per process. After a failure later calls return null at once, still with the stored
// reason, and a display that appears afterwards is not noticed.
Display* editorDisplay(std::string* why)
{
    static bool tried = false;
    static std::string reason;
    if (!tried) {
        tried = true;
        const char* error = nullptr;
        if (const x11::Library* x = x11::lib(&error)) {
            // Installed before the connection exists, so that no error on it meets Xlib's default
            // handler, which ends the process.
            x11::installErrorTrap();
            gDisplay = x->XOpenDisplay(nullptr);
            if (gDisplay == nullptr)
                reason = "no X display";
        } else {
            reason = error != nullptr ? error : "libX11 cannot be loaded";
        }
    }
    if (gDisplay == nullptr && why != nullptr)
        *why = reason;
    return gDisplay;
}

int x11ConnectionFd()
{
    return gDisplay != nullptr ? ConnectionNumber(gDisplay) : -1;
}

bool isX11Window(std::uint64_t window)
{
    // May open the connection, unlike x11ConnectionFd above.
    Display* d = editorDisplay();
    if (d == nullptr || window == 0)
        return false;
    XWindowAttributes attributes {};
    Status status = 0;
    // The trap tells whether the server raised an error, the status whether the attributes were
    // filled in; both must be good.
    const bool clean = x11::withoutError(
        d, [&] { status = x11::lib()->XGetWindowAttributes(d, static_cast<Window>(window), &attributes); });
    return clean && status != 0;
}

// Creating, naming and mapping share one trap, so an error in any of them fails the whole call and
// the window is taken down again.
std::uint64_t createContainerWindow(std::uint64_t parent, int width, int height, const char* className)
{
    Display* d = editorDisplay();
    if (d == nullptr)
        return 0;
    const x11::Library* x = x11::lib();
    Window w = 0;
    const bool clean = x11::withoutError(d, [&] {
        XSetWindowAttributes attributes {};
        attributes.background_pixel = BlackPixel(d, DefaultScreen(d));
        attributes.bit_gravity = ForgetGravity; // redraw on every size change
        w = x->XCreateWindow(d, static_cast<Window>(parent), 0, 0, dim(width), dim(height), 0, CopyFromParent,
                             InputOutput, CopyFromParent, CWBackPixel | CWBitGravity, &attributes);
        // The hint's members are not const, but XSetClassHint only reads the strings.
        XClassHint hint {const_cast<char*>(className), const_cast<char*>(className)};
        x->XSetClassHint(d, w, &hint);
        x->XMapWindow(d, w);
    });
    // Xlib hands out the window id before the server has answered, so w can be nonzero although an
    // error came back.
    if (!clean && w != 0) {
        x11::withoutError(d, [&] { x->XDestroyWindow(d, w); });
        return 0;
    }
    return clean ? static_cast<std::uint64_t>(w) : 0;
}

// The window is created and named first, then redirected, and mapped last, so it is already
// redirected when it first becomes viewable.
std::uint64_t createOwnerWindow(const char* className, int width, int height)
{
    Display* d = editorDisplay();
    if (d == nullptr)
        return 0;
    const x11::Library* x = x11::lib();
    Window w = 0;
    const bool clean = x11::withoutError(d, [&] {
        XSetWindowAttributes attributes {};
        attributes.background_pixel = BlackPixel(d, DefaultScreen(d));
        attributes.override_redirect = True; // never managed, never activated
        w = x->XCreateWindow(d, DefaultRootWindow(d), -32000, -32000, dim(width), dim(height), 0, CopyFromParent,
                             InputOutput, CopyFromParent, CWBackPixel | CWOverrideRedirect, &attributes);
        XClassHint hint {const_cast<char*>(className), const_cast<char*>(className)};
        x->XSetClassHint(d, w, &hint);
        // Xlib takes format 32 property data as an array of longs, also where a long has 64 bits,
        // hence this type.
        const unsigned long pid = static_cast<unsigned long>(::getpid());
        x->XChangeProperty(d, w, x->XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                           reinterpret_cast<const unsigned char*>(&pid), 1);
    });
    if (!clean)
        return 0;
    int event = 0, error = 0;
    // Redirection is optional: it has a trap of its own, and its failure still leaves a usable
    // window.
    if (x->XCompositeRedirectWindow != nullptr && x->XCompositeQueryExtension(d, &event, &error))
        x11::withoutError(d, [&] { x->XCompositeRedirectWindow(d, w, 0 /* CompositeRedirectAutomatic */); });
    x11::withoutError(d, [&] { x->XMapWindow(d, w); });
    return w;
}

void showOwnerOnScreenInvisibly(std::uint64_t owner)
{
    Display* d = editorDisplay();
    if (d == nullptr || owner == 0)
        return;
    const x11::Library* x = x11::lib();
    x11::withoutError(d, [&] {
        // The property runs from 0 to 0xFFFFFFFF, so one part in 255 is 4294967295 / 255 =
        // 16843009 (0x01010101). A compositing manager has to apply it.
        const unsigned long opacity = 0xFFFFFFFFul / 255u;
        x->XChangeProperty(d, static_cast<Window>(owner), x->XInternAtom(d, "_NET_WM_WINDOW_OPACITY", False),
                           XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&opacity), 1);
        x->XMoveWindow(d, static_cast<Window>(owner), 0, 0);
        x->XLowerWindow(d, static_cast<Window>(owner));
    });
}

void destroyX11Window(std::uint64_t window)
{
    if (Display* d = editorDisplay(); d != nullptr && window != 0)
        x11::withoutError(d, [&] { x11::lib()->XDestroyWindow(d, static_cast<Window>(window)); });
}

// The position (0, 0) is relative to the window's parent. resizeX11Window leaves the position
// alone.
void moveResizeX11Window(std::uint64_t window, int width, int height)
{
    if (Display* d = editorDisplay(); d != nullptr && window != 0)
        x11::withoutError(d, [&] {
            x11::lib()->XMoveResizeWindow(d, static_cast<Window>(window), 0, 0, dim(width), dim(height));
        });
}

void resizeX11Window(std::uint64_t window, int width, int height)
{
    if (Display* d = editorDisplay(); d != nullptr && window != 0)
        x11::withoutError(d,
                          [&] { x11::lib()->XResizeWindow(d, static_cast<Window>(window), dim(width), dim(height)); });
}

// *width and *height are written only on success.
bool x11WindowSize(std::uint64_t window, int* width, int* height)
{
    Display* d = editorDisplay();
    if (d == nullptr || window == 0)
        return false;
    XWindowAttributes a {};
    Status status = 0;
    const bool clean =
        x11::withoutError(d, [&] { status = x11::lib()->XGetWindowAttributes(d, static_cast<Window>(window), &a); });
    if (!clean || status == 0)
        return false;
    *width = a.width;
    *height = a.height;
    return true;
}

int x11ChildCount(std::uint64_t window)
{
    Display* d = editorDisplay();
    if (d == nullptr || window == 0)
        return 0;
    const x11::Library* x = x11::lib();
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    bool ok = false;
    x11::withoutError(
        d, [&] { ok = x->XQueryTree(d, static_cast<Window>(window), &root, &parent, &children, &count) != 0; });
    // Xlib allocates the list and the caller must free it; it stays null when there are no
    // children or the query failed.
    if (children != nullptr)
        x->XFree(children);
    return ok ? static_cast<int>(count) : 0;
}

bool grabSpaceKey(std::uint64_t window)
{
    Display* d = editorDisplay();
    if (d == nullptr || window == 0)
        return false;
    const x11::Library* x = x11::lib();
    const KeyCode space = x->XKeysymToKeycode(d, XK_space);
    // Keycode 0 means that no key gives a space. Passed on, it would be AnyKey and grab the whole
    // keyboard.
    if (space == 0)
        return false;
    // Fails when another client already holds the same grab. The containers select no events of
    // their own, so a press is reported with the grab window as its window, which is what the key
    // handler compares.
    return x11::withoutError(d, [&] {
        x->XGrabKey(d, space, AnyModifier, static_cast<Window>(window), True, GrabModeAsync, GrabModeAsync);
    });
}

void ungrabSpaceKey(std::uint64_t window)
{
    Display* d = editorDisplay();
    if (d == nullptr || window == 0)
        return;
    const x11::Library* x = x11::lib();
    const KeyCode space = x->XKeysymToKeycode(d, XK_space);
    // As in grabSpaceKey, 0 would mean AnyKey.
    if (space != 0)
        x11::withoutError(d, [&] { x->XUngrabKey(d, space, AnyModifier, static_cast<Window>(window)); });
}

void pumpX11Events(const KeyPressFn& onKey)
{
    // Reads the pointer directly, so pumping before any editor exists opens no connection.
    Display* d = gDisplay;
    if (d == nullptr)
        return;
    const x11::Library* x = x11::lib();
    KeyCode space = 0;
    // XPending also sends requests still queued in Xlib and counts events that arrive during the
    // loop.
    while (x->XPending(d) > 0) {
        XEvent e;
        x->XNextEvent(d, &e);
        if (e.type != KeyPress || !onKey)
            continue;
        // Looked up at a key press, so passes without one skip it.
        if (space == 0)
            space = x->XKeysymToKeycode(d, XK_space);
        onKey(static_cast<std::uint64_t>(e.xkey.window), e.xkey.keycode == space);
    }
}

// out must hold width * height * 4 bytes. The rectangle must lie inside the drawable, or the
// server answers with an error and nothing is copied.
bool readX11Pixels(std::uint64_t drawable, int px, int py, int width, int height, std::uint8_t* out)
{
    Display* d = editorDisplay();
    if (d == nullptr || drawable == 0 || width < 1 || height < 1)
        return false;
    const x11::Library* x = x11::lib();
    XImage* image = nullptr;
    const bool clean = x11::withoutError(d, [&] {
        image = x->XGetImage(d, static_cast<Drawable>(drawable), px, py, dim(width), dim(height), AllPlanes, ZPixmap);
    });
    if (!clean || image == nullptr) {
        if (image != nullptr)
            XDestroyImage(image);
        return false;
    }
    // With this layout the image bytes already are blue, green, red and a fourth byte, so rows can
    // be copied as they are.
    const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst && image->red_mask == 0xFF0000
                        && image->green_mask == 0xFF00 && image->blue_mask == 0xFF;
    for (int row = 0; row < height; ++row) {
        std::uint8_t* dst = out + static_cast<std::size_t>(row) * static_cast<std::size_t>(width) * 4;
        if (direct) {
            // Image rows may be padded, so the source advances by bytes_per_line while out stays
            // tightly packed.
            std::memcpy(dst, image->data + static_cast<std::ptrdiff_t>(row) * image->bytes_per_line,
                        static_cast<std::size_t>(width) * 4);
            continue;
        }
        for (int col = 0; col < width; ++col) {
            const unsigned long p = XGetPixel(image, col, row);
            // Scales one colour field to 0..255. With mask 0xF800 the shift is 11 and top is 31,
            // so a field of 16 gives 16 * 255 / 31 = 131 and 31 gives 255.
            auto channel = [&](unsigned long mask) -> std::uint8_t {
                if (mask == 0)
                    return 0;
                int shift = 0;
                while (((mask >> shift) & 1ul) == 0)
                    ++shift;
                const unsigned long top = mask >> shift;
                return static_cast<std::uint8_t>(((p & mask) >> shift) * 255ul / top);
            };
            dst[col * 4 + 0] = channel(image->blue_mask);
            dst[col * 4 + 1] = channel(image->green_mask);
            dst[col * 4 + 2] = channel(image->red_mask);
            dst[col * 4 + 3] = 0xFF;
        }
    }
    XDestroyImage(image);
    return true;
}

// Climbs from parent to parent until the next one is the root. A window directly under the root is
// its own top level with offset (0, 0); under a reparenting window manager the result is the
// frame.
bool x11TopLevelOf(std::uint64_t window, std::uint64_t* topLevel, int* offsetX, int* offsetY)
{
    Display* d = editorDisplay();
    if (d == nullptr || window == 0)
        return false;
    const x11::Library* x = x11::lib();
    Window at = static_cast<Window>(window);
    // The bound keeps the climb finite while other clients may be rearranging windows.
    for (int depth = 0; depth < 64; ++depth) {
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        Status ok = 0;
        x11::withoutError(d, [&] { ok = x->XQueryTree(d, at, &root, &parent, &children, &count); });
        if (children != nullptr)
            x->XFree(children);
        if (ok == 0)
            return false;
        if (parent == root || parent == 0)
            break;
        at = parent;
    }
    int ox = 0, oy = 0;
    Window child = 0;
    bool translated = false;
    // Translates the window's origin into the top level's coordinates, which sums up the offsets
    // of all levels between.
    x11::withoutError(d, [&] {
        translated = x->XTranslateCoordinates(d, static_cast<Window>(window), at, 0, 0, &ox, &oy, &child) != 0;
    });
    if (!translated)
        return false;
    *topLevel = at;
    *offsetX = ox;
    *offsetY = oy;
    return true;
}

// The pixmap keeps the size the window had when it was named; after a resize a new one must be
// fetched.
std::uint64_t x11WindowPixmap(std::uint64_t topLevel)
{
    Display* d = editorDisplay();
    const x11::Library* x = x11::lib();
    if (d == nullptr || x->XCompositeNameWindowPixmap == nullptr || topLevel == 0)
        return 0;
    Pixmap p = 0;
    const bool clean =
        x11::withoutError(d, [&] { p = x->XCompositeNameWindowPixmap(d, static_cast<Window>(topLevel)); });
    if (!clean) {
        // The id is assigned on the client's side, so it can be nonzero although the server
        // refused the request.
        if (p != 0)
            x11::withoutError(d, [&] { x->XFreePixmap(d, p); });
        return 0;
    }
    return p;
}

void freeX11Pixmap(std::uint64_t pixmap)
{
    if (Display* d = editorDisplay(); d != nullptr && pixmap != 0)
        x11::withoutError(d, [&] { x11::lib()->XFreePixmap(d, static_cast<Pixmap>(pixmap)); });
}

} // namespace hostcommon
