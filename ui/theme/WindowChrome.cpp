/*
 * Tells the X11 window manager whether a window's title bar should be dark or light, and works out
 * frame colours from the palette. The title bar variant is written to the X server, while frame
 * colours are only stored as a property on the widget, where frameColourOf reads them back. Calls
 * that change a window first require an existing native one.
 */
#include "ui/theme/WindowChrome.h"

#include "ui/theme/ThemePalette.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <cstring>

#include <xcb/xcb.h>

namespace windowchrome {

namespace {

constexpr const char* kFrameColour = "morvellanFrameColour";

// The native window when it exists; never creates one.
bool hasNativeWindow(const QWidget* window)
{
    // Testing the state matters because winId() on a widget without a native window would create
    // one.
    return window && window->isWindow() && window->testAttribute(Qt::WA_WState_Created) && window->windowHandle();
}

xcb_connection_t* x11Connection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    // xcb allocates the reply with malloc and leaves it to the caller to free.
    std::free(reply);
    return atom;
}

void rememberFrameColour(QWidget* window, const QColor& colour)
{
    window->setProperty(kFrameColour, colour);
}

} // namespace

const char* titleBarVariant()
{
    return isLightTheme() ? "light" : "dark";
}

void applyTitleBarMode(QWidget* window, bool)
{
    if (!hasNativeWindow(window))
        return;
    xcb_connection_t* connection = x11Connection();
    if (!connection)
        return;
    // Interned once per process, as atoms stay the same for the connection. A failed first lookup
    // is kept too, so later calls then do nothing.
    static const xcb_atom_t variant = internAtom(connection, "_GTK_THEME_VARIANT");
    static const xcb_atom_t utf8 = internAtom(connection, "UTF8_STRING");
    if (variant == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE)
        return;
    const char* value = titleBarVariant();
    // Format 8 means the length counts bytes, without the closing zero: 4 for "dark", 5 for
    // "light".
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xcb_window_t(window->winId()), variant, utf8, 8,
                        std::uint32_t(std::strlen(value)), value);
    // xcb buffers requests; without the flush the change could wait until something else is sent.
    xcb_flush(connection);
}

QColor toolFrameColour(bool active)
{
    const ThemePalette& p = currentPalette();
    if (active)
        return p[PaletteRole::accent];
    const QColor a = p[PaletteRole::border];
    const QColor b = p[PaletteRole::textSecondary];
    // Multiplied before dividing, since 2 / 5 alone is 0 in integers: from 50 to 150 gives 50 +
    // 200 / 5 = 90.
    return QColor(a.red() + (b.red() - a.red()) * 2 / 5, a.green() + (b.green() - a.green()) * 2 / 5,
                  a.blue() + (b.blue() - a.blue()) * 2 / 5);
}

void tintToolFrame(QWidget* window)
{
    if (!hasNativeWindow(window) || window->windowType() != Qt::Tool
        || !(window->windowFlags() & Qt::FramelessWindowHint) || window->property("morvellanThemeFade").toBool())
        return;
    // Captures the active state of this moment, so it must be called again when activation
    // changes.
    rememberFrameColour(window, toolFrameColour(window->isActiveWindow()));
}

void roundCorners(QWidget* window, bool)
{
    if (!hasNativeWindow(window))
        return;
    rememberFrameColour(window, currentPalette()[PaletteRole::border]);
}

QColor frameColourOf(const QWidget* window)
{
    return window ? window->property(kFrameColour).value<QColor>() : QColor();
}

} // namespace windowchrome
