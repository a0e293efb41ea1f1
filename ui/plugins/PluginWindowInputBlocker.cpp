/*
 * Decides for each native X event whether the application gets to see it. While the restore
 * callback answers true, nativeEventFilter reads the event window from the raw bytes and
 * containerOf climbs from it towards a shown plug-in container; a hit makes the filter return
 * true, which drops the event. installOnce keeps a single blocker in g_blocker, swaps in the
 * latest callback and then syncs the shield, which reads that callback through installed().
 */
#include "ui/plugins/PluginWindowInputBlocker.h"

#include "ui/plugins/PluginContainerWindow.h"
#include "ui/plugins/PluginWindowInputShield.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <xcb/xcb.h>

namespace {

constexpr std::uint8_t kGenericEvent = 35;

xcb_connection_t* x11Connection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The server hands out extension opcodes at run time, so the number has to be asked for. A missing
// reply or an absent extension gives 0.
int queryXinputOpcode()
{
    xcb_connection_t* c = x11Connection();
    if (!c)
        return 0;
    static const char name[] = "XInputExtension";
    xcb_query_extension_reply_t* reply =
        xcb_query_extension_reply(c, xcb_query_extension(c, std::uint16_t(std::strlen(name)), name), nullptr);
    const int opcode = reply && reply->present ? reply->major_opcode : 0;
    std::free(reply);
    return opcode;
}

std::uint32_t read32(const std::uint8_t* bytes, int offset)
{
    std::uint32_t v = 0;
    std::memcpy(&v, bytes + offset, 4);
    return v;
}

// A shown plug-in container window that owns the X window, itself or through
// its ancestors; null otherwise.
PluginContainerWindow* containerOf(std::uint32_t window)
{
    xcb_connection_t* c = x11Connection();
    // The climb ends after 16 levels, which also bounds the server round trips: each window Qt
    // does not know costs one.
    for (int depth = 0; depth < 16 && window != 0; ++depth) {
        if (QWidget* w = QWidget::find(WId(window))) {
            auto* container = qobject_cast<PluginContainerWindow*>(w->window());
            return container && container->testAttribute(Qt::WA_WState_Created) && container->isVisible() ? container
                                                                                                          : nullptr;
        }
        if (!c)
            return nullptr;
        // A window of another connection (a plug-in's own editor): ask for its parent.
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
        if (!tree)
            return nullptr;
        // A direct child of the root has no container above it, so the parent becomes 0 and the
        // loop ends.
        const std::uint32_t parent = tree->parent == tree->root ? 0 : tree->parent;
        std::free(tree);
        window = parent;
    }
    return nullptr;
}

} // namespace

PluginWindowInputBlocker::PluginWindowInputBlocker(std::function<bool()> restoring)
    : m_restoring(std::move(restoring))
{
}

PluginWindowInputBlocker::~PluginWindowInputBlocker() = default;

bool PluginWindowInputBlocker::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (!message || !m_restoring || !m_restoring() || eventType != "xcb_generic_event_t")
        return false;
    const auto* bytes = static_cast<const std::uint8_t*>(message);
    // The top bit marks events sent by another client and is cut off: 0x84 becomes 4, a button
    // press.
    const std::uint8_t type = bytes[0] & 0x7f;
    std::uint32_t window = 0;
    if (type >= XCB_KEY_PRESS && type <= XCB_LEAVE_NOTIFY) {
        // Keys, buttons (the wheel too), motion, enter and leave: the event window follows time and root.
        window = read32(bytes, 12);
    } else if (type == kGenericEvent) {
        if (xinputOpcode < 0)
            xinputOpcode = queryXinputOpcode();
        std::uint16_t inputType = 0;
        std::memcpy(&inputType, bytes + 8, 2);
        // XInput 2 device events: key, button, motion, enter, leave and touch.
        const bool input = (inputType >= 2 && inputType <= 8) || (inputType >= 18 && inputType <= 20);
        // Other extensions share type 35, so the opcode in byte 1 must match before the input type
        // means anything. Raw XInput events (13 to 17) fall outside the ranges and carry no event
        // window to test.
        if (xinputOpcode <= 0 || bytes[1] != xinputOpcode || !input)
            return false;
        window = read32(bytes, 24);
    } else {
        return false;
    }
    return containerOf(window) != nullptr;
}

namespace {
PluginWindowInputBlocker* g_blocker = nullptr;
} // namespace

PluginWindowInputBlocker* PluginWindowInputBlocker::installed()
{
    return g_blocker;
}

PluginWindowInputBlocker* PluginWindowInputBlocker::installOnce(std::function<bool()> restoring)
{
    // A later call replaces the callback in the same object, so the filter is not installed twice.
    // The callback must be in place before sync(), which asks active() through installed().
    PluginWindowInputBlocker*& blocker = g_blocker;
    if (!blocker) {
        blocker = new PluginWindowInputBlocker(nullptr);
        if (QCoreApplication* app = QCoreApplication::instance())
            app->installNativeEventFilter(blocker);
    }
    blocker->m_restoring = std::move(restoring);
    // Windows of other programs inside plug-in windows see no events of ours: they get a shield.
    PluginWindowInputShield::instance().sync();
    return blocker;
}
