// The extension host's event, menu and bridge side as the window uses it.

#include "extensions/scripting/SkinScriptHost.h"

#include "app/core/ActionRegistry.h"
#include "ui/mainwindow/project/MainWindowProjectBridge.h"

#include <gtest/gtest.h>

// Checks what the host keeps and answers for the window, without running a script. Hook calls pass
// through a mask with one bit per kind before they are stored, menu entries are filtered by menu,
// clip kind and registered action, and install() makes the shared instance the current extension
// host. The first two tests use a host of their own, but actions and the current host are global,
// so the tests that set them also undo that.
TEST(ExtensionHost, SendsOnlyTheKindsItListensTo)
{
    Scripts::Host host;
    host.runHook(Scripts::TransportStarted, { { QStringLiteral("mode"), QStringLiteral("song") } });
    EXPECT_TRUE(host.hookCalls.isEmpty());
    host.setHookMask((1u << Scripts::TransportStarted) | (1u << Scripts::MarkersChanged));
    host.runHook(Scripts::TransportStarted, { { QStringLiteral("mode"), QStringLiteral("song") } });
    host.runHook(Scripts::TransportStopped, {});
    host.runHook(Scripts::MarkersChanged, {});
    // A number past the known kinds must be dropped without testing its bit, because shifting a
    // 32-bit value by 40 is undefined in C++.
    host.runHook(40, {});
    ASSERT_EQ(host.hookCalls.size(), 2);
    EXPECT_EQ(host.hookCalls[0].name, QStringLiteral("transportStarted"));
    EXPECT_EQ(host.hookCalls[0].payload.value(QStringLiteral("mode")).toString(), QStringLiteral("song"));
    EXPECT_EQ(host.hookCalls[1].name, QStringLiteral("markersChanged"));
    EXPECT_EQ(Scripts::hookName(17), QStringLiteral("markersChanged"));
    EXPECT_TRUE(Scripts::hookName(18).isEmpty());
}

TEST(ExtensionHost, MenuEntriesByMenuAndClipKind)
{
    Scripts::Host host;
    // Entries list only actions that are registered.
    for (const char* id : { "ext.a", "ext.b", "ext.c" }) {
        Actions::Action action;
        action.id = QString::fromLatin1(id);
        action.label = action.id;
        action.handler = [](const QVariantMap&) { return true; };
        Actions::registerAction(std::move(action));
    }
    // No action named ext.gone is registered, so this entry must not appear, although its empty
    // kind would fit both clip cases below.
    host.addMenuEntry(QStringLiteral("clip"), QString(), { QStringLiteral("ext.gone"), QStringLiteral("Gone") });
    host.addMenuEntry(QStringLiteral("clip"), QStringLiteral("audio"), { QStringLiteral("ext.a"), QStringLiteral("Slice") });
    // An empty kind fits any clip, so Tag is expected for audio and for pattern, while Slice is
    // limited to audio. Matching entries come back in the order they were added.
    host.addMenuEntry(QStringLiteral("clip"), QString(), { QStringLiteral("ext.b"), QStringLiteral("Tag") });
    host.addMenuEntry(QStringLiteral("track"), QString(), { QStringLiteral("ext.c"), QStringLiteral("Colour") });
    const struct {
        const char* menu;
        const char* kind;
        QStringList titles;
    } cases[] = {
        { "clip", "audio", { QStringLiteral("Slice"), QStringLiteral("Tag") } },
        { "clip", "pattern", { QStringLiteral("Tag") } },
        { "track", "", { QStringLiteral("Colour") } },
        { "mixer", "", {} },
    };
    for (const auto& c : cases) {
        QStringList titles;
        for (const Scripts::MenuEntry& e :
             host.menuEntriesFor(QString::fromLatin1(c.menu), QString::fromLatin1(c.kind)))
            titles << e.title;
        EXPECT_EQ(titles, c.titles) << c.menu << " " << c.kind;
    }
    // The action registry outlives this host, so the three actions are taken out again for the
    // tests that follow.
    for (const char* id : { "ext.a", "ext.b", "ext.c" })
        Actions::unregisterAction(QString::fromLatin1(id));
}

TEST(ExtensionHost, InstallMakesItTheWindowsHostWithTheBridge)
{
    Scripts::Host::install();
    EXPECT_EQ(Scripts::extensions(), &Scripts::Host::instance());
    EXPECT_EQ(Scripts::Host::instance().projectBridge(), &MainWindowProjectBridge::instance());
    // Without a window the bridge gives its empty answers.
    EXPECT_EQ(Scripts::Host::instance().projectBridge()->trackCount(), 0);
    // Clears the global pointer so that later tests do not find an installed host.
    Scripts::setExtensions(nullptr);
}
