// The extension host's event, menu and bridge side as the window uses it.

#include "extensions/scripting/SkinScriptHost.h"

#include "ui/mainwindow/MainWindowProjectBridge.h"

#include <gtest/gtest.h>

TEST(ExtensionHost, SendsOnlyTheKindsItListensTo)
{
    Scripts::Host host;
    host.runHook(Scripts::TransportStarted, { { QStringLiteral("mode"), QStringLiteral("song") } });
    EXPECT_TRUE(host.hookCalls.isEmpty());
    host.setHookMask((1u << Scripts::TransportStarted) | (1u << Scripts::MarkersChanged));
    host.runHook(Scripts::TransportStarted, { { QStringLiteral("mode"), QStringLiteral("song") } });
    host.runHook(Scripts::TransportStopped, {});
    host.runHook(Scripts::MarkersChanged, {});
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
    host.addMenuEntry(QStringLiteral("clip"), QStringLiteral("audio"), { QStringLiteral("ext.a"), QStringLiteral("Slice") });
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
}

TEST(ExtensionHost, InstallMakesItTheWindowsHostWithTheBridge)
{
    Scripts::Host::install();
    EXPECT_EQ(Scripts::extensions(), &Scripts::Host::instance());
    EXPECT_EQ(Scripts::Host::instance().projectBridge(), &MainWindowProjectBridge::instance());
    // Without a window the bridge gives its empty answers.
    EXPECT_EQ(Scripts::Host::instance().projectBridge()->trackCount(), 0);
    Scripts::setExtensions(nullptr);
}
