// Input to plug-in windows is dropped while a project's plug-ins are restored
// across event-loop passes, and only then.
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/plugins/PluginRestore.h"
#include "ui/plugins/PluginContainerWindow.h"
#include "ui/plugins/PluginWindowInputBlocker.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <array>
#include <cstdint>
#include <cstring>

namespace {

// Hand-builds raw xcb events and passes them straight to nativeEventFilter, so what the blocker
// drops can be checked without an X server delivering anything. The first test owns its blocker
// and flips a local flag. The second lets MainWindow's stepped restore install the process-wide
// blocker, then runs the recorded steps by hand until the restore ends. The opcode here need not
// match a real server's, because the same constant goes into both the blocker and the events.
constexpr int kXinput = 131;

/** A core X11 input event (keys, buttons, motion, crossing) on the window. */
std::array<std::uint8_t, 32> coreEvent(std::uint8_t type, WId window)
{
    std::array<std::uint8_t, 32> e{};
    e[0] = type;
    const std::uint32_t w = std::uint32_t(window);
    // In core input events the event window sits at byte 12, after the type, detail, sequence,
    // time and root window. The other fields stay zero.
    std::memcpy(e.data() + 12, &w, 4);
    return e;
}

/** An XInput 2 device event of the extension on the window. */
std::array<std::uint8_t, 64> xinputEvent(std::uint8_t extension, std::uint16_t type, WId window)
{
    std::array<std::uint8_t, 64> e{};
    // Code 35 is X11's generic event. Byte 1 then names the extension, bytes 8 and 9 hold the
    // extension's own event type, and a device event has its window at byte 24.
    e[0] = 35;
    e[1] = extension;
    std::memcpy(e.data() + 8, &type, 2);
    const std::uint32_t w = std::uint32_t(window);
    std::memcpy(e.data() + 24, &w, 4);
    return e;
}

} // namespace

TEST(PluginWindowInputBlocker, DropsInputToShownPluginWindowsOnlyWhileRestoring)
{
    bool restoring = true;
    // Captured by reference, so the assignments to restoring further down change what the blocker
    // sees on its next call.
    PluginWindowInputBlocker blocker([&] { return restoring; });
    blocker.xinputOpcode = kXinput;
    PluginContainerWindow plugin(7);
    plugin.resize(200, 100);
    plugin.show();
    QWidget other;
    other.resize(200, 100);
    other.show();
    QWidget* inside = new QWidget(&plugin);
    // Forces the child to have an X window id of its own, so an event on it carries an id
    // different from the plug-in window's.
    inside->setAttribute(Qt::WA_NativeWindow);
    inside->show();
    const QByteArray x11 = "xcb_generic_event_t";

    struct Case {
        const char* what;
        std::uint8_t type;   // core type, or 0 for an XInput 2 event
        std::uint8_t extension;
        std::uint16_t xinputType;
        QWidget* window;
        bool blocked;
    };
    // The top bit of the type marks an event sent by another client: 4 | 0x80 is 132, and masking
    // with 0x7f gives button press 4 again.
    const Case cases[] = {
        { "button press on the plug-in", 4, 0, 0, &plugin, true },
        { "key press on the plug-in", 2, 0, 0, &plugin, true },
        { "motion in a native child", 6, 0, 0, inside, true },
        { "leave on the plug-in", 8, 0, 0, &plugin, true },
        { "sent button press", 4 | 0x80, 0, 0, &plugin, true },
        { "expose on the plug-in", 12, 0, 0, &plugin, false },
        { "button press elsewhere", 4, 0, 0, &other, false },
        { "xinput button press", 0, kXinput, 4, &plugin, true },
        { "xinput touch begin", 0, kXinput, 18, &plugin, true },
        { "xinput motion elsewhere", 0, kXinput, 6, &other, false },
        { "xinput hierarchy change", 0, kXinput, 11, &plugin, false },
        { "another extension's event", 0, kXinput + 1, 4, &plugin, false },
    };
    for (const Case& c : cases) {
        qintptr result = 0;
        bool blocked = false;
        if (c.type != 0) {
            auto e = coreEvent(c.type, c.window->winId());
            blocked = blocker.nativeEventFilter(x11, e.data(), &result);
        } else {
            auto e = xinputEvent(c.extension, c.xinputType, c.window->winId());
            blocked = blocker.nativeEventFilter(x11, e.data(), &result);
        }
        EXPECT_EQ(blocked, c.blocked) << c.what;
    }

    auto press = coreEvent(4, plugin.winId());
    qintptr result = 0;
    // Same bytes under a different platform's message name: they must not be read as an xcb event.
    EXPECT_FALSE(blocker.nativeEventFilter("windows_generic_MSG", press.data(), &result));
    restoring = false;
    EXPECT_FALSE(blocker.nativeEventFilter(x11, press.data(), &result));
    restoring = true;
    plugin.hide();
    // The event still carries the id taken while the window was shown, and restoring is true
    // again, so only the hiding can make the result false.
    EXPECT_FALSE(blocker.nativeEventFilter(x11, press.data(), &result)) << "a hidden plug-in window";
}

TEST(PluginWindowInputBlocker, TheWindowsSteppedRestoreSetsTheFlagUntilItEnds)
{
    MainWindow w;
    w.headless = true;
    w.loadingProject = true;
    w.backgroundRestoreAllowed = true;
    QList<qint64> steps;
    // Steps are recorded instead of run, which leaves the restore pending while the blocker is
    // examined.
    w.scheduleRestoreStep = [&](int, qint64 job) { steps.append(job); };
    // Every load reports -1, so the path in the state needs no file behind it.
    w.projectPluginLoader = [](const morvellan::PluginState&, QList<int>*) { return -1; };
    morvellan::PluginState p;
    p.refId = 3;
    p.path = QStringLiteral("/opt/x/Absent.vst3");
    p.name = QStringLiteral("Absent");
    morvellan::ProjectState state;
    state.plugins = { p };
    w.applyProjectState(state);
    ASSERT_TRUE(w.pendingRestore);

    PluginWindowInputBlocker* blocker = PluginWindowInputBlocker::installed();
    ASSERT_NE(blocker, nullptr);
    // The call returns the existing blocker but leaves it with a callback that answers false,
    // hence the second applyProjectState.
    EXPECT_EQ(PluginWindowInputBlocker::installOnce([] { return false; }), blocker) << "one per process";
    w.applyProjectState(state); // the next restore gives the blocker its flag again
    PluginContainerWindow plugin(9);
    plugin.show();
    auto press = coreEvent(4, plugin.winId());
    qintptr result = 0;
    EXPECT_TRUE(blocker->nativeEventFilter("xcb_generic_event_t", press.data(), &result));

    // The bound of 20 keeps a restore that never finishes from hanging the test. The newest job
    // number is used because two restores have been started by now.
    for (int i = 0; i < 20 && w.pendingRestore; ++i)
        w.continueAsyncPluginRestore(steps.last());
    ASSERT_FALSE(w.pendingRestore);
    EXPECT_FALSE(blocker->nativeEventFilter("xcb_generic_event_t", press.data(), &result));
}
