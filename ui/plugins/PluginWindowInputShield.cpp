/*
 * Covers shown plug-in container windows with invisible X child windows that swallow pointer and
 * key events while the input blocker is active. sync() is the centre: it drops shields whose
 * container is gone or hidden, creates missing ones and has place() size and stack each of them,
 * and the timer repeats this until blocking ends. The event filter on each container reacts to
 * hiding and resizing between ticks. m_shields is keyed by the container pointer and also holds a
 * QPointer, which tells whether that container still lives.
 */
#include "ui/plugins/PluginWindowInputShield.h"

#include "ui/plugins/PluginContainerWindow.h"
#include "ui/plugins/PluginWindowInputBlocker.h"
#include "ui/plugins/StretchPlatform.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

namespace {

xcb_connection_t* x11Connection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

bool blocking()
{
    // Before the first installOnce() there is no blocker, which counts as not blocking.
    const PluginWindowInputBlocker* blocker = PluginWindowInputBlocker::installed();
    return blocker && blocker->active();
}

// A scaled picture of a staged editor in the window: it already passes its
// clicks through the blocker, so the shield goes just below it.
std::uint32_t pictureIn(std::uint32_t window)
{
    for (const pluginui::PluginStretchStage* s : pluginui::stretchStages())
        if (s && s->window == window && s->thumbnail != 0)
            return s->thumbnail;
    return 0;
}

} // namespace

PluginWindowInputShield& PluginWindowInputShield::instance()
{
    static auto* shield = new PluginWindowInputShield;
    return *shield;
}

PluginWindowInputShield::PluginWindowInputShield()
{
    m_tick.setInterval(50);
    connect(&m_tick, &QTimer::timeout, this, &PluginWindowInputShield::sync);
}

std::uint32_t PluginWindowInputShield::shieldOf(const PluginContainerWindow* container) const
{
    // The cast only makes the pointer fit the key type; the container is not touched.
    const auto it = m_shields.constFind(const_cast<PluginContainerWindow*>(container));
    return it == m_shields.cend() ? 0 : it->window;
}

void PluginWindowInputShield::sync()
{
    xcb_connection_t* c = x11Connection();
    // Without X11 or once blocking has ended, all shields go and the timer stops, so it costs
    // nothing until sync() is called again.
    if (!c || !blocking()) {
        removeAll();
        m_tick.stop();
        return;
    }
    QList<PluginContainerWindow*> shown;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* container = qobject_cast<PluginContainerWindow*>(w);
        if (container && container->isVisible() && container->testAttribute(Qt::WA_WState_Created))
            shown << container;
    }
    for (auto it = m_shields.begin(); it != m_shields.end();) {
        if (!it->container || !shown.contains(it.key())) {
            if (it->container)
                it->container->removeEventFilter(this);
            // X destroys child windows along with their parent, so a container without a native
            // window has already taken its shield with it and the id must not be used again.
            if (it->container && it->container->testAttribute(Qt::WA_WState_Created))
                xcb_destroy_window(c, it->window);
            it = m_shields.erase(it);
        } else {
            ++it;
        }
    }
    for (PluginContainerWindow* container : shown) {
        // Indexing adds an empty record for a new container; its window of 0 is what leads to
        // creation below.
        Shield& s = m_shields[container];
        if (!s.window) {
            s.container = container;
            s.window = xcb_generate_id(c);
            // Pointer and key events stop at the shield instead of going on to the window.
            const std::uint32_t values[] = {XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE |
                                            XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                                            XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_BUTTON_MOTION};
            // An input-only window needs depth 0 and draws nothing. It starts at 1 by 1 because X
            // refuses empty windows; place() gives it the real size.
            xcb_create_window(c, 0, s.window, std::uint32_t(container->winId()), 0, 0, 1, 1, 0,
                              XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_DONT_PROPAGATE, values);
            xcb_map_window(c, s.window);
            container->installEventFilter(this);
            connect(container, &QObject::destroyed, this, [this, container] { m_shields.remove(container); },
                    Qt::UniqueConnection);
        }
        place(s);
    }
    // place() only queues requests, so its callers flush; otherwise a shield could sit unsent in
    // the buffer while clicks go through.
    xcb_flush(c);
    // While blocking lasts the timer runs even with no container shown, so a window opened in the
    // meantime is covered at the next tick.
    if (m_shields.isEmpty() && !blocking())
        m_tick.stop();
    else if (!m_tick.isActive())
        m_tick.start();
}

void PluginWindowInputShield::place(Shield& s)
{
    xcb_connection_t* c = x11Connection();
    if (!c || !s.container)
        return;
    // X counts device pixels and Qt logical ones: 400 by 300 at a ratio of 1.5 becomes 600 by 450.
    // An empty container still gives 1 by 1.
    const QSize size = (QSizeF(s.container->size()) * s.container->devicePixelRatioF()).toSize().expandedTo({1, 1});
    // A new record holds an invalid size, so the first call always configures; later ticks skip
    // the request unless the size changed. The stacking below is requested every time, since child
    // windows created later start on top.
    if (size != s.size) {
        const std::uint32_t wh[] = {std::uint32_t(size.width()), std::uint32_t(size.height())};
        xcb_configure_window(c, s.window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, wh);
        s.size = size;
    }
    // Above every other child of the window (editors opened later too), or just below a picture.
    if (const std::uint32_t picture = pictureIn(std::uint32_t(s.container->winId()))) {
        const std::uint32_t below[] = {picture, XCB_STACK_MODE_BELOW};
        xcb_configure_window(c, s.window, XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, below);
    } else {
        const std::uint32_t above[] = {XCB_STACK_MODE_ABOVE};
        xcb_configure_window(c, s.window, XCB_CONFIG_WINDOW_STACK_MODE, above);
    }
}

void PluginWindowInputShield::remove(PluginContainerWindow* container)
{
    const auto it = m_shields.find(container);
    if (it == m_shields.end())
        return;
    container->removeEventFilter(this);
    if (xcb_connection_t* c = x11Connection()) {
        xcb_destroy_window(c, it->window);
        xcb_flush(c);
    }
    m_shields.erase(it);
}

void PluginWindowInputShield::removeAll()
{
    // Containers already destroyed are skipped, as their shields went with them; clearing the
    // table afterwards drops those records too.
    xcb_connection_t* c = x11Connection();
    for (Shield& s : m_shields) {
        if (!s.container)
            continue;
        s.container->removeEventFilter(this);
        if (c && s.container->testAttribute(Qt::WA_WState_Created))
            xcb_destroy_window(c, s.window);
    }
    m_shields.clear();
    if (c)
        xcb_flush(c);
}

bool PluginWindowInputShield::eventFilter(QObject* watched, QEvent* event)
{
    // The cast holds because sync() installs this filter on container windows and nothing else.
    auto* container = static_cast<PluginContainerWindow*>(watched);
    switch (event->type()) {
    case QEvent::Hide:
        remove(container);
        break;
    case QEvent::Resize:
        if (auto it = m_shields.find(container); it != m_shields.end()) {
            place(*it);
            if (xcb_connection_t* c = x11Connection())
                xcb_flush(c);
        }
        break;
    default:
        break;
    }
    // Returning false lets the container handle the event as usual.
    return false;
}
