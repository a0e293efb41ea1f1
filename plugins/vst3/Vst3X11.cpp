/*
 * Asks the X server about windows and resizes them over one private xcb connection. Each operation
 * turns the pointer into a window id, takes the connection's mutex, opens the connection if needed
 * and sends its request while holding the lock. Without a display, or for a null window, the
 * operations give false or 0 or do nothing. The queries wait for the server's reply, which the
 * function that got it frees.
 */
#include "plugins/vst3/Vst3X11.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <mutex>

namespace vst3host::x11 {

namespace {

struct Connection
{
    std::mutex lock;
    xcb_connection_t* c = nullptr;
    // Set at the first attempt, whether it succeeds or not, so a missing display is not tried
    // again on each call.
    bool tried = false;
};

Connection& connection()
{
    static Connection* conn = new Connection; // kept to the end of the process
    return *conn;
}

/** The open connection (lock held), or null when there is no display. */
xcb_connection_t* open(Connection& conn)
{
    if (!conn.tried) {
        conn.tried = true;
        // xcb_connect returns an object even when it fails, so the error has to be asked for and
        // the failed object given back.
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        if (c != nullptr && xcb_connection_has_error(c) == 0)
            conn.c = c;
        else if (c != nullptr)
            xcb_disconnect(c);
    }
    return conn.c;
}

xcb_window_t id(void* window)
{
    return static_cast<xcb_window_t>(reinterpret_cast<std::uintptr_t>(window));
}

} // namespace

bool isWindow(void* window)
{
    if (window == nullptr)
        return false;
    Connection& conn = connection();
    std::lock_guard<std::mutex> guard(conn.lock);
    xcb_connection_t* c = open(conn);
    if (c == nullptr)
        return false;
    xcb_generic_error_t* error = nullptr;
    xcb_get_window_attributes_reply_t* reply =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id(window)), &error);
    std::free(error);
    // The server answers an unknown id with an error and no reply, so the reply alone decides.
    const bool ok = reply != nullptr;
    std::free(reply);
    return ok;
}

int childCount(void* window)
{
    if (window == nullptr)
        return 0;
    Connection& conn = connection();
    std::lock_guard<std::mutex> guard(conn.lock);
    xcb_connection_t* c = open(conn);
    if (c == nullptr)
        return 0;
    xcb_query_tree_reply_t* reply = xcb_query_tree_reply(c, xcb_query_tree(c, id(window)), nullptr);
    if (reply == nullptr)
        return 0;
    const int n = xcb_query_tree_children_length(reply);
    std::free(reply);
    return n;
}

void resizeWindow(void* window, std::int32_t width, std::int32_t height)
{
    if (window == nullptr || width < 1 || height < 1)
        return;
    Connection& conn = connection();
    std::lock_guard<std::mutex> guard(conn.lock);
    xcb_connection_t* c = open(conn);
    if (c == nullptr)
        return;
    // The values have to follow the order of the mask bits, width before height.
    const std::uint32_t values[2] = {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
    xcb_configure_window(c, id(window), XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
    // No reply is awaited here, so the buffered request has to be pushed out.
    xcb_flush(c);
}

bool windowSize(void* window, std::int32_t& width, std::int32_t& height)
{
    width = height = 0;
    if (window == nullptr)
        return false;
    Connection& conn = connection();
    std::lock_guard<std::mutex> guard(conn.lock);
    xcb_connection_t* c = open(conn);
    if (c == nullptr)
        return false;
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, id(window)), nullptr);
    if (g == nullptr)
        return false;
    width = g->width;
    height = g->height;
    std::free(g);
    return true;
}

void firstChildSize(void* window, long& width, long& height)
{
    width = height = 0;
    if (window == nullptr)
        return;
    // The block below ends the lock before windowSize is called, which takes the same
    // non-recursive mutex and would deadlock otherwise. If the child vanishes in between, the size
    // stays 0x0.
    xcb_window_t child = 0;
    {
        Connection& conn = connection();
        std::lock_guard<std::mutex> guard(conn.lock);
        xcb_connection_t* c = open(conn);
        if (c == nullptr)
            return;
        xcb_query_tree_reply_t* reply = xcb_query_tree_reply(c, xcb_query_tree(c, id(window)), nullptr);
        if (reply == nullptr)
            return;
        if (xcb_query_tree_children_length(reply) > 0)
            child = xcb_query_tree_children(reply)[0];
        std::free(reply);
    }
    std::int32_t w = 0, h = 0;
    if (child != 0 && windowSize(reinterpret_cast<void*>(static_cast<std::uintptr_t>(child)), w, h)) {
        width = w;
        height = h;
    }
}

} // namespace vst3host::x11
